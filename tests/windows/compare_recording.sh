#!/bin/sh
# compare_recording.sh WINE64 HOST_RUN WINDOWS_RUN OUT: records the show with the Linux intro (HOST_RUN)
# and with intro.exe under Wine (WINDOWS_RUN), the same switches for both, and compares the two
# recordings and the two music WAV files byte for byte. Exits non-zero, naming the first difference,
# when they differ or a recording fails.
set -u
wine=$1
host_run=$2
windows_run=$3
out=$4
switches="-fps 10 -keys 20:pgdn,26:esc"
mkdir -p "$out"
rm -f "$out"/linux.y4m "$out"/linux.wav "$out"/windows.y4m "$out"/windows.wav

# shellcheck disable=SC2086
(cd "$host_run" && OMBRINE_NOBOXES=1 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
    ./intro -render "$out/linux.y4m" $switches </dev/null >"$out/linux.log" 2>&1)
status=$?
if [ $status -ne 0 ]; then
    echo "compare_recording: the Linux intro failed (status $status):" >&2
    cat "$out/linux.log" >&2
    exit 1
fi
# Wine hands the program a Windows path; Z: is the root of the Unix file system.
windows_out="Z:$(echo "$out" | tr / '\\')"
# shellcheck disable=SC2086
(cd "$windows_run" && OMBRINE_NOBOXES=1 "$wine" ./intro.exe -render "$windows_out\\windows.y4m" $switches \
    </dev/null >"$out/windows.log" 2>&1)
status=$?
if [ $status -ne 0 ]; then
    echo "compare_recording: intro.exe failed under Wine (status $status):" >&2
    cat "$out/windows.log" >&2
    exit 1
fi
failed=0
for f in y4m wav; do
    if [ ! -s "$out/linux.$f" ] || [ ! -s "$out/windows.$f" ]; then
        echo "compare_recording: a .$f file is missing or empty" >&2
        failed=1
    elif ! cmp "$out/linux.$f" "$out/windows.$f" >&2; then
        echo "compare_recording: the .$f files differ" >&2
        failed=1
    else
        echo "compare_recording: .$f identical ($(wc -c <"$out/linux.$f") bytes)"
    fi
done
exit $failed
