#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, address + undefined sanitizers) and runs each one.
#   tools/fuzz.sh short        a few seconds per target (part of ./test)
#   tools/fuzz.sh long [RUNS]  RUNS executions per target (default 1000000)
# Seeds come from tests/fuzz/corpus/<target>/; new inputs go to a scratch copy, never back.
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-short}"
runs="${2:-1000000}"
if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ not installed; skipping the fuzz targets"
  exit 0
fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)" >/dev/null
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
passed=0 failed=0
for bin in build/fuzz/bin/fuzz_*; do
  name="$(basename "$bin")"
  corpus="$scratch/$name"
  mkdir -p "$corpus"
  [ -d "tests/fuzz/corpus/$name" ] && cp -r "tests/fuzz/corpus/$name/." "$corpus/"
  if [ "$mode" = long ]; then
    args=(-runs="$runs")
  else
    args=(-max_total_time="${AP_FUZZ_SECONDS:-4}")
  fi
  # Nesting-first dictionaries for the readers of JSON and property lists.
  case "$name" in
    # A picture may take 64 MiB (4096 x 4096 RGBA); one allocation well past that is a finding.
    fuzz_texarchive|fuzz_image) args+=(-malloc_limit_mb=160) ;;
    fuzz_manifest|fuzz_prefs|fuzz_nodefile|fuzz_skeleton|fuzz_game_strings|fuzz_game_automation)
      args+=(-dict=tests/fuzz/json.dict) ;;
    fuzz_plist|fuzz_particles|fuzz_framelist|fuzz_game_moregames|fuzz_game_gameinfo)
      args+=(-dict=tests/fuzz/plist.dict) ;;
  esac
  start=$(date +%s)
  if "$bin" "${args[@]}" -rss_limit_mb=2048 -artifact_prefix="$scratch/$name-" "$corpus" \
      >"$scratch/$name.log" 2>&1; then
    execs=$(grep -oE 'Done [0-9]+ runs' "$scratch/$name.log" | grep -oE '[0-9]+' | tail -1)
    echo "fuzz: $name ok (${execs:-?} runs in $(( $(date +%s) - start )) s)"
    passed=$((passed + 1))
  else
    echo "fuzz: $name FAILED"; tail -40 "$scratch/$name.log"
    mkdir -p build/fuzz/findings && cp "$scratch/$name-"* build/fuzz/findings/ 2>/dev/null || true
    failed=$((failed + 1))
  fi
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
