#!/usr/bin/env bash
# Builds the engine and game test suites under AddressSanitizer (+ UndefinedBehaviorSanitizer)
# and ThreadSanitizer and runs them (the asan and tsan test presets: the first report fails
# the test).
#   tools/sanitizers.sh [asan|tsan]...        both suites, every case (default: asan and tsan)
#   tools/sanitizers.sh --ci [asan|tsan]...   what .ci/run runs (asan-ci, tsan-ci presets):
#       ASan over both suites, TSan over the engine suite and the game's ads and reliability
#       areas (where the threads are), neither with the GateRate cases (a thousand attempts
#       at the parents' gate each, single-threaded, half of the sanitizers' test time)
# AP_SANITIZER_JOBS sets the build and test jobs (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${AP_SANITIZER_JOBS:-$(nproc)}"
ci=0
if [ "${1:-}" = --ci ]; then
  ci=1
  shift
fi
presets=("$@")
[ ${#presets[@]} -eq 0 ] && presets=(asan tsan)
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
# ThreadSanitizer's shadow memory needs the address space layout of a 47-bit user space; with
# high-entropy ASLR (vm.mmap_rnd_bits > 28) its programs fail with "unexpected memory mapping".
# setarch -R starts them without randomisation.
tsan_run=()
if [ -r /proc/sys/vm/mmap_rnd_bits ] && [ "$(cat /proc/sys/vm/mmap_rnd_bits)" -gt 28 ] &&
   command -v setarch >/dev/null; then
  tsan_run=(setarch "$(uname -m)" -R)
fi
for p in "${presets[@]}"; do
  case "$p" in asan|tsan) ;; *) echo "sanitizers: unknown preset $p (asan or tsan)" >&2; exit 2 ;; esac
  build="$p-tests" tests="$p"
  if [ $ci = 1 ]; then
    tests="$p-ci"
    [ "$p" = tsan ] && build=tsan-ci-tests
  fi
  start=$(date +%s)
  log="build/$p-build.log"
  mkdir -p build
  if ! { cmake --preset "$p" && cmake --build --preset "$build" -j"$jobs"; } >"$log" 2>&1; then
    tail -40 "$log" >&2
    echo "sanitizers: the $p build failed (all of it in $log)" >&2
    exit 1
  fi
  built=$(date +%s)
  run=()
  [ "$p" = tsan ] && run=("${tsan_run[@]}")
  "${run[@]}" ctest --preset "$tests" -j"$jobs"
  end=$(date +%s)
  echo "sanitizers: $tests passed (build $((built - start)) s, tests $((end - built)) s, $jobs jobs)"
done
