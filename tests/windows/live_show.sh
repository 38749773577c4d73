#!/bin/sh
# live_show.sh WINE64 WINDOWS_RUN OUT: runs intro.exe live in a window on the session's X display
# (DISPLAY, an Xvfb of the Wine session), with the music as the capture source (no sound device under
# the test's Wine). One ESC goes through the window's message queue after 90 shown frames, the second
# comes from the key script; the program must end with status 0. While it runs, a screenshot of the
# whole screen must show the show (not a black screen), and the presenter's own screenshot must exist.
# Exits 77 (skipped) without an X display.
set -u
wine=$1
windows_run=$2
out=$3
if [ -z "${DISPLAY:-}" ] || ! command -v import >/dev/null; then
    echo "live_show: no X display or no ImageMagick import: skipped"
    exit 77
fi
mkdir -p "$out"
rm -f "$out/root.png" "$out/presented.png" "$out/status"
windows_out="Z:$(echo "$out" | tr / '\\')"
(cd "$windows_run" && OMBRINE_NOBOXES=1 OMBRINE_TEST_ESCAPE=90 OMBRINE_SCREENSHOT="$windows_out\\presented.png" \
    OMBRINE_SCREENSHOT_FRAME=10 "$wine" ./intro.exe -capture music -keys 6:esc </dev/null >"$out/live.log" 2>&1;
    echo $? >"$out/status") &
runner=$!
# Screenshots of the whole screen while it runs, one after the other (each takes about half a second
# under load, and the show is on the screen for only a second or two after the processor test's
# black window); the brightest one is kept.
best=0
shots=0
while kill -0 $runner 2>/dev/null && [ $shots -lt 100 ]; do
    sleep 0.1
    shots=$((shots + 1))
    import -window root "$out/shot.png" 2>/dev/null || continue
    mean=$(convert "$out/shot.png" -format '%[fx:mean]' info: 2>/dev/null || echo 0)
    if awk -v m="$mean" -v b="$best" 'BEGIN { exit !(m > b) }'; then
        best=$mean
        mv "$out/shot.png" "$out/root.png"
    fi
done
# The show ends itself within seconds; one that still runs after two minutes hangs.
waited=0
while kill -0 $runner 2>/dev/null && [ $waited -lt 240 ]; do
    sleep 0.5
    waited=$((waited + 1))
done
if kill -0 $runner 2>/dev/null; then
    echo "live_show: intro.exe still runs after two minutes" >&2
    pkill -f "intro.exe -capture music -keys 6:esc" 2>/dev/null
    sleep 1
    echo hung >"$out/status"
fi
wait $runner
status=$(cat "$out/status")
mean=$best
failed=0
if [ "$status" != 0 ]; then
    echo "live_show: intro.exe ended with status $status:" >&2
    cat "$out/live.log" >&2
    failed=1
fi
if ! awk -v m="$mean" 'BEGIN { exit !(m > 0.05) }'; then
    echo "live_show: the screen shows nothing of the show (mean brightness $mean)" >&2
    failed=1
fi
if [ ! -s "$out/presented.png" ]; then
    echo "live_show: the presenter wrote no screenshot" >&2
    failed=1
fi
[ $failed -eq 0 ] && echo "live_show: status 0, screen mean brightness $mean"
exit $failed
