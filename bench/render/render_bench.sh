#!/bin/bash
# Render mode's speed: the whole show recorded (`intro -render FILE -keys 20:pgdn,26:esc`, 43 s of
# video at 60 fps) to a Y4M file, to a folder of PNG frames and, when ffmpeg is installed, to an MP4,
# each timed from outside from start to exit, as a multiple of real time (show time recorded over
# wall time). Each is set against the plain path measured in the same call (OMBRINE_RENDER_THREADS=0:
# every step on the show's thread, the reference the tests compare the pipeline with), and the MP4
# against ffmpeg alone encoding the same frames from a file of raw frames, which tells which side is
# the limit.
#
#   bench/render/render_bench.sh [BUILD_FOLDER]      (default: build)
#   RENDER_KEYS=20:pgdn,26:esc  RENDER_FPS=60  RENDER_PLAIN=1 (0 skips the plain runs)
#   RENDER_RUNS=2 (the pipeline's Y4M and PNG figures are the best of that many runs: other work on
#   the machine only ever slows a run down)
#
# A benchmark, not a test: it prints figures and fails only when a run could not be made. The files
# (1.2 GB of Y4M at 60 fps) go to a temporary folder under TMPDIR and are removed.
set -u
BUILD=${1:-build}
KEYS=${RENDER_KEYS:-20:pgdn,26:esc}
FPS=${RENDER_FPS:-60}
PLAIN=${RENDER_PLAIN:-1}
RUNS=${RENDER_RUNS:-2}
RUN_DIR=$(cd "$BUILD/run" 2>/dev/null && pwd)
INTRO=$RUN_DIR/intro
TARGET_Y4M=20
TARGET_PNG=6

if [ ! -x "$INTRO" ]; then
    echo "render_bench: no $BUILD/run/intro (build it first)" >&2
    exit 1
fi
WORK=$(mktemp -d "${TMPDIR:-/tmp}/ombrine_render.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
now() { date +%s.%N; }

# record NAME THREADS: one recording in a fresh folder; prints "wall_seconds show_seconds frames".
record() {
    local name=$1 threads=$2 dir="$WORK/run"
    rm -rf "$dir"
    mkdir -p "$dir"
    case "$name" in */) mkdir -p "$dir/$name" ;; esac
    local start end
    start=$(now)
    if ! (cd "$dir" && env OMBRINE_NOBOXES=1 ${threads:+OMBRINE_RENDER_THREADS=$threads} "$INTRO" \
        -render "$name" -fps "$FPS" -keys "$KEYS" >"$WORK/out.txt" 2>&1); then
        echo "render_bench: intro -render $name failed:" >&2
        tail -5 "$WORK/out.txt" >&2
        return 1
    fi
    end=$(now)
    # The last progress line: "render: N frames, S s of show, ...".
    local frames
    frames=$(tr '\r' '\n' <"$WORK/out.txt" | grep '^render: [0-9]* frames' | tail -1 | awk '{print $2}')
    [ -n "$frames" ] || { echo "render_bench: no progress line from intro" >&2; return 1; }
    awk -v s="$start" -v e="$end" -v f="$frames" -v fps="$FPS" 'BEGIN { printf "%.3f %.3f %d\n", e - s, f / fps, f }'
}

# best NAME: the fastest of RUNS pipeline recordings, as record prints it.
best() {
    local result="" r
    for _ in $(seq "$RUNS"); do
        r=$(record "$1" "") || return 1
        if [ -z "$result" ] || awk -v a="${r%% *}" -v b="${result%% *}" 'BEGIN { exit !(a < b) }'; then
            result=$r
        fi
    done
    echo "$result"
}

# line KIND WALL SHOW [PLAIN_WALL] [TARGET]
line() {
    awk -v k="$1" -v w="$2" -v s="$3" -v p="${4:-}" -v t="${5:-}" 'BEGIN {
        printf "  %-4s %7.2f s  %6.2fx real time", k, w, s / w
        if (p != "") printf "   plain path %6.2f s, %5.2fx (the pipeline %.2fx faster)", p, s / p, p / w
        if (t != "") printf "   %s", (s / w >= t ? "meets" : "below") " the target of " t "x"
        printf "\n" }'
}

echo "render bench: intro -render FILE -fps $FPS -keys $KEYS, $(nproc) cores"
read -r wall show frames < <(best show.y4m) || exit 1
echo "  show: $frames frames, $show s of video"
plain=""
[ "$PLAIN" = 1 ] && { read -r plain _ _ < <(record show.y4m 0) || exit 1; }
line y4m "$wall" "$show" "$plain" "$TARGET_Y4M"

read -r wall show frames < <(best frames/) || exit 1
plain=""
[ "$PLAIN" = 1 ] && { read -r plain _ _ < <(record frames/ 0) || exit 1; }
line png "$wall" "$show" "$plain" "$TARGET_PNG"

if ! command -v ffmpeg >/dev/null; then
    echo "  mp4  skipped: ffmpeg is not installed"
    exit 0
fi
read -r wall show frames < <(record show.mp4 "") || exit 1
line mp4 "$wall" "$show"
# ffmpeg alone, with the recorder's own arguments, on the same frames read from a file of raw frames
# (made from the Y4M file first; 1.2 MB a frame, in TMPDIR), then adding the same WAV as the
# recording does: how fast ffmpeg does the recording's work when nothing else hands it the frames.
record show.y4m "" >/dev/null || exit 1
size=$(head -c 100 "$WORK/run/show.y4m" | head -1 | awk '{ sub("W", "", $2); sub("H", "", $3); print $2 "x" $3 }')
if ! ffmpeg -hide_banner -loglevel error -nostdin -y -i "$WORK/run/show.y4m" -f rawvideo -pix_fmt bgr0 \
    "$WORK/frames.raw"; then
    echo "render_bench: ffmpeg could not convert the Y4M file" >&2
    exit 1
fi
mv "$WORK/run/show.wav" "$WORK/music.wav"
rm -rf "$WORK/run"
start=$(now)
if ! ffmpeg -hide_banner -loglevel error -nostats -nostdin -y -f rawvideo -pix_fmt bgr0 -video_size "$size" \
    -framerate "$FPS" -i "$WORK/frames.raw" -an -vf "pad=ceil(iw/2)*2:ceil(ih/2)*2" -c:v libx264 \
    -preset medium -crf 18 -pix_fmt yuv420p -map_metadata -1 -fflags +bitexact -flags +bitexact \
    -f matroska "$WORK/alone.mkv" ||
    ! ffmpeg -hide_banner -loglevel error -nostats -nostdin -y -i "$WORK/alone.mkv" -i "$WORK/music.wav" \
        -map 0:v -map 1:a -c:v copy -c:a aac -b:a 192k -map_metadata -1 -fflags +bitexact -flags +bitexact \
        -f mp4 "$WORK/alone.mp4"; then
    echo "render_bench: ffmpeg alone failed" >&2
    exit 1
fi
end=$(now)
alone=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }')
awk -v w="$wall" -v a="$alone" -v s="$show" 'BEGIN {
    printf "  mp4: ffmpeg alone does its part (encode from a file, add the music) in %.2f s (%.2fx real time); the recording takes %.2fx that: %s\n",
        a, s / a, w / a, (w / a < 1.25 ? "ffmpeg is the limit" : "the recorder is the limit") }'
