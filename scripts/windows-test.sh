#!/bin/sh
# The whole Windows build and its tests under Wine, timing each step:
#   scripts/windows-test.sh [BUILD]    (BUILD defaults to build-windows; JOBS to the usable cores)
# Installs the cross packages and Wine when missing, builds libopenmpt, libsndfile, libpng and libsoxr for
# MinGW (once per build folder), configures and builds BUILD with cmake/mingw-w64.cmake, then runs
# its tests with ctest (the tests start and end their own Wine session). Exits non-zero when a step fails.
set -u
cd "$(dirname "$0")/.."
BUILD=${1:-build-windows}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
SUMMARY=""
TOTAL_START=$(date +%s)

# step NAME COMMAND...: runs COMMAND, adds "NAME N s" to the summary, stops everything on failure.
step() {
    name=$1
    shift
    begin=$(date +%s)
    "$@"
    status=$?
    SUMMARY="$SUMMARY $name $(($(date +%s) - begin)) s,"
    if [ $status -ne 0 ]; then
        echo "windows-test: $name failed (status $status);$SUMMARY total $(($(date +%s) - TOTAL_START)) s" >&2
        exit 1
    fi
}

ctest_run() {
    (cd "$BUILD" && ctest --output-on-failure -j "$JOBS" --timeout 600)
}

step packages ./scripts/deps.sh --windows
step libopenmpt ./scripts/build-lib-mingw.sh openmpt "$BUILD"
step libsndfile ./scripts/build-lib-mingw.sh sndfile "$BUILD"
step libpng ./scripts/build-lib-mingw.sh png "$BUILD"
step libsoxr ./scripts/build-lib-mingw.sh soxr "$BUILD"
step configure cmake -S . -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$(pwd)/cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
step build cmake --build "$BUILD" -j "$JOBS"
step tests ctest_run
echo "windows-test: passed ($JOBS jobs);$SUMMARY total $(($(date +%s) - TOTAL_START)) s"
