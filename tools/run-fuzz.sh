#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs them within one fixed budget of processor
# seconds shared by all targets (KYREL_FUZZ_BUDGET, default 240), so the stage's time does not
# grow with the number of targets. A target whose code changed recently (its source, its seed
# corpus, or a folder of a header it includes, in the commits of the last day or since
# KYREL_FUZZ_BASE) gets four shares of the budget, the others one; each runs at least
# KYREL_FUZZ_MIN_SECONDS (5). One target runs per core. A finding fails the run; the
# reproducer is left in <build>/findings/. The build is build/fuzz, or the folder in
# KYREL_FUZZ_BUILD: one already configured with KYREL_FUZZ=ON (the test command passes its
# instrumented build, which holds the fuzz targets). A first argument, if given, is the
# budget in seconds.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
budget="${1:-${KYREL_FUZZ_BUDGET:-240}}"
min_seconds="${KYREL_FUZZ_MIN_SECONDS:-5}"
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
# Leaks are findings too: libFuzzer checks each input that allocates more than it frees
# (suppressions: tools/lsan.supp, through ci-env.sh).
export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1"

# What changed: the files the commits since the base touched (the base: KYREL_FUZZ_BASE, or
# the newest commit older than a day; in a clone without history, nothing counts as changed).
base="${KYREL_FUZZ_BASE:-$(git -C "$root" rev-list -1 --before='24 hours ago' HEAD 2>/dev/null || true)}"
changed_files=""
if [ -n "$base" ]; then
  changed_files="$(git -C "$root" diff --name-only "$base" HEAD 2>/dev/null || true)"
fi
# A target's code: its source, its corpus and the folders of the project headers it includes.
target_changed() {
  local name="$1" src="$root/tests/fuzz/$1.cpp" prefix header
  [ -n "$changed_files" ] || return 1
  local prefixes=("tests/fuzz/$name.cpp" "tests/fuzz/corpus/$name/")
  while read -r header; do
    prefixes+=("$(dirname "$header")/")
  done < <(sed -n 's/^#include "\(.*\)"/\1/p' "$src" 2>/dev/null)
  for prefix in "${prefixes[@]}"; do
    if awk -v p="$prefix" 'index($0, p) == 1 { found = 1 } END { exit !found }' <<<"$changed_files"; then
      return 0
    fi
  done
  return 1
}
names=()
weights=()
total_weight=0
for t in "${targets[@]}"; do
  name="$(basename "$t")"; name="${name#fuzz_}"
  weight=1
  if target_changed "$name"; then weight=4; fi
  names+=("$name")
  weights+=("$weight")
  total_weight=$((total_weight + weight))
done

# Each target is single-threaded: run as many at once as there are cores.
fuzz_one() {
  local t="$1" name="$2" seconds="$3" work seeds=()  # $4: a note for the log
  work="$build/corpus/$name"; mkdir -p "$work"
  [ -d "$root/tests/fuzz/corpus/$name" ] && seeds=("$root/tests/fuzz/corpus/$name")
  echo "fuzzing $name for ${seconds}s$4"
  # libFuzzer stops once the whole seconds since its start exceed -max_total_time, a second
  # after it: one less runs the target for its share (0 would mean no limit).
  local limit=$((seconds > 1 ? seconds - 1 : 1))
  "$t" -max_total_time="$limit" -rss_limit_mb=4096 -print_final_stats=0 \
       -artifact_prefix="$build/findings/$name-" "$work" "${seeds[@]}" >"$build/fuzz-$name.log" 2>&1 || {
    tail -40 "$build/fuzz-$name.log"; echo "fuzz target $name found a problem"; return 1; }
}
parallel="$(nproc)"
failed=0
running=0
for i in "${!targets[@]}"; do
  if [ "$running" -ge "$parallel" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  seconds=$((budget * weights[i] / total_weight))
  [ "$seconds" -ge "$min_seconds" ] || seconds="$min_seconds"
  note=""
  [ "${weights[$i]}" -eq 1 ] || note=" (its code changed)"
  fuzz_one "${targets[$i]}" "${names[$i]}" "$seconds" "$note" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
[ "$failed" -eq 0 ] || exit 1
echo "fuzzing passed (a budget of ${budget} processor seconds over ${#targets[@]} targets)"
