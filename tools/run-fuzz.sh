#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time (seconds, default 30).
# A finding fails the run; the reproducer is left in <build>/findings/. The build is
# build/fuzz, or the folder in KYREL_FUZZ_BUILD: one already configured with KYREL_FUZZ=ON
# (the test command passes its instrumented build, which holds the fuzz targets).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-30}"
source "$root/tools/ci-env.sh"
start=$SECONDS
if [ -n "${KYREL_FUZZ_BUILD:-}" ]; then
  build="$KYREL_FUZZ_BUILD"
  if ! grep -q '^KYREL_FUZZ:BOOL=ON$' "$build/CMakeCache.txt" 2>/dev/null; then
    echo "run-fuzz: $build is not a build configured with KYREL_FUZZ=ON" >&2
    exit 1
  fi
else
  "$root/tools/install-deps.sh"
  build="$root/build/fuzz"
  # Only the fuzz targets and what they link are built.
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG="-gline-tables-only -O1" -DKYREL_FUZZ=ON "${kyrel_fast_build[@]}" >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target kyrel_fuzz_targets
echo "run-fuzz: build $((SECONDS - start)) s"
shopt -s nullglob
targets=("$build"/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets"
  exit 0
fi
mkdir -p "$build/findings"
export ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1"
# Each target is single-threaded: run as many at once as there are cores.
fuzz_one() {
  local t="$1" name work seeds=()
  name="$(basename "$t")"; name="${name#fuzz_}"
  work="$build/corpus/$name"; mkdir -p "$work"
  [ -d "$root/tests/fuzz/corpus/$name" ] && seeds=("$root/tests/fuzz/corpus/$name")
  echo "fuzzing $name for ${seconds}s"
  "$t" -max_total_time="$seconds" -rss_limit_mb=4096 -print_final_stats=0 \
       -artifact_prefix="$build/findings/$name-" "$work" "${seeds[@]}" >"$build/fuzz-$name.log" 2>&1 || {
    tail -40 "$build/fuzz-$name.log"; echo "fuzz target $name found a problem"; return 1; }
}
parallel="$(nproc)"
failed=0
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$parallel" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  fuzz_one "$t" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
[ "$failed" -eq 0 ] || exit 1
echo "fuzzing passed"
