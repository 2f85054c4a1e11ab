#!/bin/sh
# Every performance figure of docs/performance.md, from a Release build, into one folder of results.
#
#   tools/perf/run_all.sh [BUILD_DIR] [OUT_DIR]     (defaults: build-perf, BUILD_DIR/perf-results)
#
# The benchmarks use the assets of BUILD_DIR (or build/assets; AP_ASSETS_DIR overrides).
# Figures from a busy machine: the Google Benchmark programs repeat and report medians and
# minimums; the instruction counts of tools/perf/callgrind.sh do not depend on the load.
set -eu
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BUILD=${1:-$ROOT/build-perf}
OUT=${2:-$BUILD/perf-results}
mkdir -p "$OUT"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
B=$BUILD/bin
cmake --build "$BUILD" --target bench_scenes bench_window bench_changes bench_loading bench_memory \
    bench_engine animal-puzzle

{
    echo "nproc: $(nproc)"
    grep -m1 'model name' /proc/cpuinfo
    echo "load at start: $(cut -d' ' -f1-3 /proc/loadavg)"
} > "$OUT/machine.txt"

run() {  # name, command...
    name=$1
    shift
    echo "== $name (load $(cut -d' ' -f1 /proc/loadavg))"
    "$@" > "$OUT/$name.txt" 2>"$OUT/$name.err" || echo "   $name failed (see $OUT/$name.err)"
}
AGG="--benchmark_report_aggregates_only=true"
run scenes "$B/bench_scenes" --benchmark_repetitions=5 $AGG
run window "$B/bench_window"
run window_4x3 "$B/bench_window" --size 1334x1000
run window_1thread env LP_NUM_THREADS=1 "$B/bench_window" --no-tour
run changes "$B/bench_changes"
run loading "$B/bench_loading"
run startup /usr/bin/python3 "$ROOT/tools/perf/startup.py" --bin "$B/animal-puzzle" --runs 10
run memory "$B/bench_memory" --puzzles 200
run engine "$B/bench_engine" --benchmark_repetitions=5 $AGG
run callgrind "$ROOT/tools/perf/callgrind.sh" "$BUILD" 50
echo "load at end: $(cut -d' ' -f1-3 /proc/loadavg)" >> "$OUT/machine.txt"
echo "results in $OUT"
