#!/bin/sh
# Strict AddressSanitizer + UndefinedBehaviorSanitizer: builds the project with OMBRINE_ASAN (UB
# stops the program), runs the whole test suite under it, then records the whole show at 4 frames a
# second under it. Any report fails the run. Leaks inside the system libraries listed in
# tests/sanitizer.supp (display client libraries, D-Bus, the OpenGL driver) are not reports.
# Usage: scripts/sanitize.sh [BUILD] (default build-asan)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-asan}
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMBRINE_ASAN=ON > /dev/null
cmake --build "$build" -j "$jobs"
build=$(cd "$build" && pwd)

export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizer.supp:print_suppressions=0"

echo "sanitize: the test suite"
(cd "$build" && ctest --output-on-failure -LE fuzz -j "$jobs" --timeout 900)

echo "sanitize: the whole show recorded at 4 fps"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0
(cd "$out" && "$build/run/intro" -render show.y4m -fps 4 -keys 20:pgdn,26:esc -logs > console.txt 2>&1) || status=$?
if [ "$status" -ne 0 ] || grep -Eq 'ERROR: (Address|Leak)Sanitizer|runtime error:|SUMMARY: ' "$out/console.txt"; then
    echo "sanitize: the recorded show reported (status $status):"
    grep -E 'ERROR|runtime error|SUMMARY|#[0-9]+ ' "$out/console.txt" | head -40
    exit 1
fi
grep -E '^render: ' "$out/console.txt" | tail -1 || true
echo "sanitize: no reports"
