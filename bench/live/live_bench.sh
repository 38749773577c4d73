#!/bin/bash
# The live show's cost: the intro in a 640 x 480 window under Xvfb for 30 s (logo, disco, a text
# page and back), measured from outside through /proc: CPU as a share of one core (user + system of
# the whole process, the presenter probe it starts included), the most threads it had, its peak
# resident memory (with the parts of the resident memory at the end: the process's own memory, the
# mapped code and data of the program and its libraries, memory shared with the display server), and
# from its log the frames it showed and the display refreshes it missed. Memory is printed in kB
# (1024 bytes, as /proc gives it) and MB (1,000,000 bytes).
# Each presenter runs in the same call, so the window-surface path is set against the renderer
# path (here an OpenGL drawn by the processor) on the same machine at the same moment.
#
#   bench/live/live_bench.sh [BUILD_FOLDER]     (default: build)
#   LIVE_SECONDS=30  LIVE_PRESENTERS="auto gpu"  (the first one is the one the targets are checked on)
#   LIVE_ARGS="..."  more arguments for the intro (say -music FILE, -fullscreen, -profile -fps)
#
# A benchmark, not a test: it prints figures and fails only when a run could not be made.
set -u
BUILD=${1:-build}
SECONDS_RUN=${LIVE_SECONDS:-30}
PRESENTERS=${LIVE_PRESENTERS:-auto gpu}
read -r -a EXTRA <<<"${LIVE_ARGS:-}"
INTRO=$(cd "$BUILD/run" 2>/dev/null && pwd)/intro
TARGET_CPU=10
# The peak memory's goal, 40 MB read as 40,000,000 bytes (the stricter reading: 39,062 kB).
TARGET_RSS_BYTES=40000000

if [ ! -x "$INTRO" ]; then
    echo "live_bench: no $BUILD/run/intro (build it first)" >&2
    exit 1
fi
if ! command -v Xvfb >/dev/null; then
    echo "live_bench: Xvfb is not installed (package xvfb): live bench skipped"
    exit 0
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/ombrine_live.XXXXXX")
XPID=""
IPID=""
cleanup() {
    [ -n "$IPID" ] && kill -KILL "$IPID" 2>/dev/null
    [ -n "$XPID" ] && kill "$XPID" 2>/dev/null && wait "$XPID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

HZ=$(getconf CLK_TCK)

# Fields of /proc/PID/stat after the command name (which may hold blanks): utime is field 14.
stat_fields() { sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null; }
cpu_ticks() { stat_fields "$1" | awk '{print $12 + $13 + $14 + $15}'; }  # utime stime cutime cstime
start_ticks() { stat_fields "$1" | awk '{print $20}'; }
uptime_ticks() { awk -v hz="$HZ" '{printf "%d", $1 * hz}' /proc/uptime; }

# run PRESENTER: one measured run; prints "cpu threads rss_kb anon_kb file_kb shmem_kb shown dropped
# xcpu presenter-line"
run() {
    local presenter=$1 dir="$WORK/$1"
    mkdir -p "$dir"
    : >"$dir/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.txt" &
    XPID=$!
    for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.05; done
    if [ ! -s "$dir/display" ]; then
        echo "live_bench: Xvfb did not start" >&2
        return 1
    fi
    local xstart
    xstart=$(cpu_ticks "$XPID")
    (cd "$dir" && exec env -u SDL_VIDEODRIVER DISPLAY=":$(cat display)" SDL_AUDIODRIVER=dummy OMBRINE_NOBOXES=1 \
        "$INTRO" -nomenu -logs -windowed -width 640 -height 480 -capture music -presenter "$presenter" \
        -keys 15:pgdn,20:pgdn,25:space "${EXTRA[@]}" >"$dir/out.txt" 2>&1) &
    IPID=$!
    local threads=0 t now start ticks end
    start=$(start_ticks "$IPID")
    end=$((start + SECONDS_RUN * HZ))
    while now=$(uptime_ticks) && [ "$now" -lt "$end" ]; do
        t=$(awk '/^Threads:/{print $2}' "/proc/$IPID/status" 2>/dev/null)
        if [ -z "$t" ]; then
            echo "live_bench: the intro ended early; its output:" >&2
            tail -5 "$dir/out.txt" >&2
            return 1
        fi
        [ "$t" -gt "$threads" ] && threads=$t
        sleep 0.2
    done
    ticks=$(cpu_ticks "$IPID")
    now=$(uptime_ticks)
    local rss parts xcpu
    rss=$(awk '/^VmHWM:/{print $2}' "/proc/$IPID/status")
    parts=$(awk '/^RssAnon:/{a=$2} /^RssFile:/{f=$2} /^RssShmem:/{s=$2} END{print a+0, f+0, s+0}' "/proc/$IPID/status")
    xcpu=$(( $(cpu_ticks "$XPID") - xstart ))
    kill -TERM "$IPID"  # ends the show at once; the log gets its counters
    for _ in $(seq 100); do kill -0 "$IPID" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$IPID" 2>/dev/null
    wait "$IPID" 2>/dev/null
    IPID=""
    kill "$XPID" 2>/dev/null
    wait "$XPID" 2>/dev/null
    XPID=""
    local counts shown dropped line
    counts=$(grep -o 'Frames shown [0-9]*, dropped [0-9]*' "$dir/log.txt" | tail -1)
    shown=$(echo "$counts" | awk '{print $3}' | tr -d ,)
    dropped=$(echo "$counts" | awk '{print $5}')
    line=$(grep -o 'Presenter: .*' "$dir/log.txt" | head -1)
    awk -v t="$ticks" -v hz="$HZ" -v el="$((now - start))" -v x="$xcpu" -v thr="$threads" -v rss="$rss" \
        -v parts="$parts" -v shown="${shown:-?}" -v dropped="${dropped:-?}" -v line="$line" \
        'BEGIN { printf "%.1f %d %d %s %s %s %.1f %s\n", 100 * t / el, thr, rss, parts, shown, dropped, 100 * x / el, line }'
}

echo "Live show, ${SECONDS_RUN} s in a 640x480 window under Xvfb (1024x768x24), -capture music ${LIVE_ARGS:-}"
printf '%-9s %12s %8s %22s %8s %8s %11s\n' presenter "CPU % core" threads "peak RSS" frames dropped "Xvfb CPU %"
first=""
for p in $PRESENTERS; do
    run "$p" >"$WORK/result" || exit 1
    read -r cpu thr rss anon file shmem shown dropped xcpu line <"$WORK/result"
    # kB of 1024 bytes, MB of 1,000,000 bytes
    awk -v p="$p" -v c="$cpu" -v t="$thr" -v r="$rss" -v s="$shown" -v d="$dropped" -v x="$xcpu" \
        'BEGIN { printf "%-9s %12s %8s %9d kB %6.2f MB %8s %8s %11s\n", p, c, t, r, r * 1024 / 1e6, s, d, x }'
    echo "          ${line}"
    awk -v a="$anon" -v f="$file" -v s="$shmem" 'BEGIN { printf "          resident at the end: %.1f MB own memory, %.1f MB program and library files, %.1f MB shared with the display\n", a * 1.024e-3, f * 1.024e-3, s * 1.024e-3 }'
    if [ -z "$first" ]; then
        first=$p first_cpu=$cpu first_rss=$rss
    else
        awk -v a="$first_cpu" -v b="$cpu" -v n="$first" -v m="$p" \
            'BEGIN { if (b > 0) printf "          %s / %s CPU: %.2f\n", n, m, a / b }'
    fi
done
awk -v c="$first_cpu" -v r="$first_rss" -v tc="$TARGET_CPU" -v tb="$TARGET_RSS_BYTES" -v n="$first" \
    'BEGIN { printf "Target (%s): <= %d%% of a core and peak RSS <= %.0f MB (%d bytes = %d kB; here %d kB = %.2f MB): %s\n",
             n, tc, tb / 1e6, tb, int(tb / 1024), r, r * 1024 / 1e6, (c <= tc && r * 1024 <= tb) ? "met" : "NOT met" }'
