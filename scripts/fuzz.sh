#!/bin/sh
# Runs every fuzz target of a clang build for SECONDS each over its corpus in fuzz/corpus (read only;
# new inputs go to BUILD/fuzz-work/NAME), as many at once as there are cores, and prints one line per
# target: runs, coverage, speed. A crash, leak or undefined behaviour fails the run (status 1) and
# leaves its input in BUILD/fuzz-work/NAME.artifacts/.
# Usage: scripts/fuzz.sh BUILD SECONDS
set -eu
build=$1
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
work="$build/fuzz-work"
mkdir -p "$work"
jobs=$(nproc 2>/dev/null || echo 2)
targets=$(find "$build/fuzz" -maxdepth 2 -type f -name 'fuzz_*' -perm -u+x | sort)
[ -n "$targets" ] || { echo "fuzz: no fuzz targets in $build (configure with CC=clang CXX=clang++)" >&2; exit 1; }

run_one() {
    target=$1
    name=$(basename "$target" | sed 's/^fuzz_//')
    mkdir -p "$work/$name" "$work/$name.artifacts"
    log="$work/$name.log"
    if OMBRINE_NOBOXES=1 ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
        "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$work/$name.artifacts/" "$work/$name" "$root/fuzz/corpus/$name" > "$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
        speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
        cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | sed 's/cov: //')
        printf 'fuzz %-8s ok      %12s runs  %7s runs/s  coverage %s\n' "$name" "${runs:-?}" "${speed:-?}" "${cov:-?}"
    else
        printf 'fuzz %-8s FAILED  (log: %s)\n' "$name" "$log"
        grep -E 'ERROR|runtime error|SUMMARY|Test unit written' "$log" | head -5 | sed 's/^/    /'
        return 1
    fi
}

status=0
running=0
pids=""
for target in $targets; do
    run_one "$target" &
    pids="$pids $!"
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        for pid in $pids; do wait "$pid" || status=1; done
        pids=""
        running=0
    fi
done
for pid in $pids; do wait "$pid" || status=1; done
exit $status
