#!/bin/sh
# Instruction counts per frame of every scene at its busiest, under callgrind: stable on a busy
# machine, so two builds can be compared. Only the measured frames are counted
# (--toggle-collect on ap_perf_frame in bench_scenes); set-up and loading are not.
#
#   tools/perf/callgrind.sh [BUILD_DIR] [FRAMES] [CASE...]
#     BUILD_DIR  default build-perf (a Release build with bench_scenes)
#     FRAMES     frames per case (default 50)
#     CASE       scene cases (default: all of them); the last case also gets its top functions
# AP_CALLGRIND_OUT=DIR keeps the callgrind.out files there.
set -eu
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build-perf}
FRAMES=${2:-50}
[ $# -ge 1 ] && shift
[ $# -ge 1 ] && shift
CASES=${*:-"loading home_panel selection_entering animal_list normal_eggs normal_eggs_4x3 hard_eggs hardest_eggs easy_bubbles easy_bubbles_4x3"}
BIN=$BUILD/bin/bench_scenes
[ -x "$BIN" ] || { echo "callgrind.sh: no $BIN (cmake --build $BUILD --target bench_scenes)" >&2; exit 1; }
command -v valgrind >/dev/null || { echo "callgrind.sh: valgrind is not installed" >&2; exit 1; }
OUT=${AP_CALLGRIND_OUT:-$(mktemp -d)}
mkdir -p "$OUT"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy

printf '%-20s %8s %16s %14s\n' case frames "Ir (all)" "Ir per frame"
last=
for c in $CASES; do
    f=$OUT/callgrind.$c.out
    # The case's own line tells how many frames it ran (a case's window may be shorter).
    n=$(valgrind --tool=callgrind --callgrind-out-file="$f" --toggle-collect=ap_perf_frame \
            "$BIN" --frames "$c" "$FRAMES" 2>/dev/null | sed -n "s/^$c: \([0-9]*\) frames.*/\1/p")
    if [ -z "$n" ]; then
        printf '%-20s %8s\n' "$c" "failed"
        continue
    fi
    ir=$(callgrind_annotate "$f" 2>/dev/null | sed -n 's/^ *\([0-9,]*\) .*PROGRAM TOTALS.*/\1/p' | tr -d ,)
    printf '%-20s %8d %16d %14d\n' "$c" "$n" "$ir" $((ir / n))
    last=$f
done
if [ -n "$last" ]; then
    echo
    echo "top functions (exclusive Ir), $(basename "$last" .out | sed 's/^callgrind\.//'):"
    callgrind_annotate "$last" 2>/dev/null | sed -n '/^ *[0-9,]* ([ 0-9.]*%)  [^P]/p' | head -15 |
        sed 's/\[[^]]*\]$//' | cut -c1-150
fi
