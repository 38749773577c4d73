#!/bin/sh
# setup_dialog.sh WINE64 WINDOWS_RUN OUT: intro.exe under Wine on the session's X display (DISPLAY, an
# Xvfb of the Wine session) as a viewer meets it, keys typed with xdotool:
#  1. The setup window (ombrine.dll's dialog template 3009) appears: a screenshot of the screen shows
#     its grey region with the line under the controls, nothing outside the region, the emblem and the
#     title strip pixel for pixel from the art at the places the template gives them, and white list
#     fields. Escape cancels it: intro.exe ends with status 0 without showing a frame of the show.
#  2. Enter runs it: the start menu (extra.dll's template 4000) appears, Enter starts the show (music
#     as the capture source: no sound device under the test's Wine), which shows frames for a few
#     seconds, and ESC ESC ends it with status 0.
# Exits 77 (skipped) without an X display, ImageMagick or xdotool.
set -u
wine=$1
windows_run=$2
out=$3
if [ -z "${DISPLAY:-}" ] || ! command -v import >/dev/null || ! command -v xdotool >/dev/null; then
    echo "setup_dialog: no X display, ImageMagick import or xdotool: skipped"
    exit 77
fi
failed=0
fail() {
    echo "setup_dialog: $*" >&2
    failed=1
}

# windows_path PATH: the Windows name of a path (Wine's Z: drive).
windows_path() {
    printf 'Z:%s\n' "$(printf '%s' "$1" | tr / '\\')"
}

# start CASE: runs intro.exe in OUT/CASE (its working folder, where the menu keeps extra.cfg); any
# frame it shows writes OUT/CASE/frame.png.
start() {
    dir="$out/$1"
    rm -rf "$dir"
    mkdir -p "$dir"
    (cd "$dir" && OMBRINE_SCREENSHOT="$(windows_path "$dir")\\frame.png" OMBRINE_SCREENSHOT_FRAME=1 \
        "$wine" "$windows_run/intro.exe" -v -capture music </dev/null >"$dir/intro.log" 2>&1;
        echo $? >"$dir/status") &
    runner=$!
}

# find_window PATTERN SECONDS: the first visible X window whose name matches PATTERN, asked again
# every half second until SECONDS have passed. One search is not enough: xdotool gives up at once
# when a window it is looking at goes away during the search (Wine makes and drops helper windows
# while a program starts), and then reports nothing.
find_window() {
    tries=$(($2 * 2))
    while [ $tries -gt 0 ]; do
        found=$(timeout 5 xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
        if [ -n "$found" ]; then
            echo "$found"
            return 0
        fi
        sleep 0.5
        tries=$((tries - 1))
    done
    return 1
}

# wait_window NAME: the X window of the visible Wine window named exactly NAME (within 120 s: a busy
# machine with two cores starts Wine's programs slowly), in $window.
wait_window() {
    window=$(find_window "^$1\$" 120)
    if [ -z "$window" ]; then
        fail "no window \"$1\" appeared"
        return 1
    fi
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # Wine maps the window before it has painted it.
    sleep 1
}

# key NAME: types the key into the window found last (the pointer over it: Xvfb has no window
# manager, so the keyboard goes to the window under the pointer).
key() {
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
    sleep 0.3
    xdotool key "$1"
}

# finish CASE SECONDS: waits for intro.exe to end, at most SECONDS; its status in $status.
finish() {
    waited=0
    while kill -0 $runner 2>/dev/null && [ $waited -lt $(($2 * 4)) ]; do
        sleep 0.25
        waited=$((waited + 1))
    done
    if kill -0 $runner 2>/dev/null; then
        fail "$1: intro.exe still runs after $2 s"
        cat "$out/$1/intro.log" >&2
        # The program itself, not only the shell that waits for it: a window left behind would take
        # the keys meant for the next case.
        pkill -f "$windows_run/intro.exe" 2>/dev/null
        kill $runner 2>/dev/null
        wait $runner 2>/dev/null
        status=none
        return
    fi
    wait $runner
    status=$(cat "$out/$1/status")
}

# pixels FILE X Y [X Y...]: the pixels of a picture as "r,g,b" lines.
pixels() {
    file=$1
    shift
    format=""
    while [ $# -ge 2 ]; do
        format="$format%[fx:int(255*p{$1,$2}.r+.5)],%[fx:int(255*p{$1,$2}.g+.5)],%[fx:int(255*p{$1,$2}.b+.5)]\n"
        shift 2
    done
    convert "$file" -format "$format" info:
}

# expect WHAT FILE X Y COLOUR: one pixel of a picture.
expect() {
    got=$(pixels "$2" "$3" "$4")
    [ "$got" = "$5" ] || fail "$1: pixel ($3, $4) is $got, not $5"
}

# units N BASE: dialog units to pixels for a base unit of BASE/4 (or /8) pixels, as MapDialogRect
# rounds (half away from zero); `units N BASE 8` for heights.
units() {
    awk -v n="$1" -v b="$2" -v d="${3:-4}" 'BEGIN { v = n * b / d; printf "%d\n", (v < 0 ? -int(-v + 0.5) : int(v + 0.5)) }'
}

# ---- 1. the setup window, and Escape ----
start cancel
if wait_window Ombrine; then
    shot="$out/cancel/setup.png"
    import -window root "$shot"
    # The template is 413 x 158 units; the region and the background were made for 620 x 257 pixels
    # (1.5 x 1.625 per unit) and are scaled to the real size.
    base_x=$(awk -v w="$WIDTH" 'BEGIN { printf "%.0f", w * 4 / 413 }')
    base_y=$(awk -v h="$HEIGHT" 'BEGIN { printf "%.0f", h * 8 / 158 }')
    sx() { awk -v x="$1" -v w="$WIDTH" -v X="$X" 'BEGIN { printf "%d", X + int((x + 0.5) * w / 620) }'; }
    sy() { awk -v y="$1" -v h="$HEIGHT" -v Y="$Y" 'BEGIN { printf "%d", Y + int((y + 0.5) * h / 257) }'; }
    # Grey 204 at free spots of the region, the line under the controls, and nothing outside.
    expect "grey region" "$shot" "$(sx 350)" "$(sy 180)" 204,204,204
    expect "grey region" "$shot" "$(sx 140)" "$(sy 12)" 204,204,204
    expect "grey region below the rectangle, in the emblem's ellipse" "$shot" "$(sx 128)" "$(sy 236)" 204,204,204
    expect "line under the controls" "$shot" "$(sx 400)" "$(sy 188)" 0,0,0
    expect "above the line" "$shot" "$(sx 400)" "$(sy 187)" 204,204,204
    expect "outside the region (right of the ellipse, below the rectangle)" "$shot" "$(sx 500)" "$(sy 230)" 0,0,0
    expect "outside the region (the slanted corner)" "$shot" "$(sx 615)" "$(sy 186)" 0,0,0
    expect "outside the region (left of the ellipse)" "$shot" "$(sx 2)" "$(sy 30)" 0,0,0
    # The pictures at their template places, pixel for pixel: the emblem at (-2, 5), the title strip
    # at (276, 5).
    ex=$((X + $(units -2 "$base_x"))); ey=$((Y + $(units 5 "$base_y" 8)))
    tx=$((X + $(units 276 "$base_x"))); ty=$((Y + $(units 5 "$base_y" 8)))
    for p in "132 108" "60 116" "128 40" "128 200" "200 150" "40 80"; do
        set -- $p
        want=$(pixels "$windows_run/setup_emblem.bmp" "$1" "$2")
        expect "emblem at ($1, $2)" "$shot" $((ex + $1)) $((ey + $2)) "$want"
    done
    for p in "2 2" "30 9" "60 9" "90 9" "120 9" "170 15"; do
        set -- $p
        want=$(pixels "$windows_run/setup_title.bmp" "$1" "$2")
        expect "title strip at ($1, $2)" "$shot" $((tx + $1)) $((ty + $2)) "$want"
    done
    # The drop-down lists' fields are white (the mode list: its right part, left of the button).
    mx=$((X + $(units 272 "$base_x") + $(units 83 "$base_x") - 24)); my=$((Y + $(units 45 "$base_y" 8) + 4))
    expect "mode list field" "$shot" "$mx" "$my" 255,255,255
    px=$((X + $(units 305 "$base_x") + $(units 84 "$base_x") - 24)); py=$((Y + $(units 94 "$base_y" 8) + 4))
    expect "priority list field" "$shot" "$px" "$py" 255,255,255
    key Escape
fi
finish cancel 90
if [ "$status" != 0 ]; then
    fail "Escape: intro.exe ended with status $status"
    cat "$out/cancel/intro.log" >&2
fi
[ -e "$out/cancel/frame.png" ] && fail "Escape: the show showed a frame"
grep -q "CANCELED Display Mode Selection" "$out/cancel/intro.log" ||
    fail "Escape: the log does not say the mode selection was cancelled"

# ---- 2. Enter, the start menu, the show, ESC ESC ----
start run
if wait_window Ombrine; then
    key Return
    if wait_window "Ombrine start menu"; then
        shot="$out/run/menu.png"
        import -window root "$shot"
        expect "menu's grey region" "$shot" $((X + WIDTH / 2)) $((Y + HEIGHT * 180 / 257)) 204,204,204
        key Return
        # The show: its first shown frame, then a few seconds of it.
        waited=0
        while [ ! -s "$out/run/frame.png" ] && [ $waited -lt 240 ] && kill -0 $runner 2>/dev/null; do
            sleep 0.5
            waited=$((waited + 1))
        done
        [ -s "$out/run/frame.png" ] || fail "Enter: the show showed no frame"
        sleep 3
        shown=$(find_window "Dovra-3" 30)
        if [ -n "$shown" ]; then
            window=$shown
            eval "$(xdotool getwindowgeometry --shell "$window")"
            key Escape
            sleep 0.5
            key Escape
        else
            fail "Enter: no show window"
        fi
    fi
fi
finish run 120
if [ "$status" != 0 ]; then
    fail "Enter, ESC ESC: intro.exe ended with status $status"
    cat "$out/run/intro.log" >&2
fi

[ $failed -eq 0 ] && echo "setup_dialog: the setup window and the start menu shown, Escape status 0, Enter then ESC ESC status 0"
exit $failed
