#!/usr/bin/env bash
# The test command (CI runs it through .ci/run on a clean clone, as root). In stages, each
# timed: install the Debian packages; build the test configuration (line tables,
# AddressSanitizer and UndefinedBehaviorSanitizer) once for every suite (not the benchmarks);
# run every suite with ctest in parallel, LeakSanitizer on; run the suites that start threads
# under ThreadSanitizer (a build of just those, made at low priority beside the test build and
# the other suites); give the parsers of outside data a bounded libFuzzer run (their targets are part of the
# test build). Arguments go to ctest;
# KYREL_FUZZ_BUDGET sets the processor seconds all fuzz targets share, KYREL_JUMBO_BATCH the sources per batch.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tools/ci-env.sh"

stage_names=()
stage_seconds=()
# stage <name> <command...>: runs the command and records how long it took.
stage() {
    local name="$1"; shift
    local start=$SECONDS
    echo "== $name"
    local status=0
    "$@" || status=$?
    stage_names+=("$name")
    stage_seconds+=($((SECONDS - start)))
    echo "== $name: $((SECONDS - start)) s"
    return "$status"
}
# check <name> <command...>: a stage whose failure fails the run at the end, after the later
# checks have run too, so one run shows every check that fails.
failed_stages=()
check() {
    stage "$@" || failed_stages+=("$1")
}
report() {
    local total=0 i
    echo "== stage times (s) on $(nproc) cores"
    for i in "${!stage_names[@]}"; do
        printf '   %-22s %5d\n' "${stage_names[$i]}" "${stage_seconds[$i]}"
        total=$((total + stage_seconds[i]))
    done
    printf '   %-22s %5d\n' "total" "$total"
}
trap report EXIT

build="$root/build/test"
jobs="$(nproc)"
# Twice as many suites at once as cores (KYREL_TEST_JOBS overrides): the suites wait on their
# players' starts, shader compiles and frames about a third of the time, and the game's player
# runs step a fixed time with a seeded random, so their results don't depend on the load.
test_jobs="${KYREL_TEST_JOBS:-$((2 * jobs))}"

stage "install deps" "$root/tools/install-deps.sh"
# The test build is clang's: it compiles this code in about half the time GCC takes, and with
# KYREL_FUZZ=ON the same build holds the fuzz targets (the engine compiled once, with the
# fuzzer's coverage), so the fuzz stage builds nothing. Line tables (-gline-tables-only) are all
# the sanitizers' reports need. Developers' and benchmark builds stay with GCC; the talvex
# compile-fail checks use GCC whichever compiler builds the suites. The benchmarks are built
# only where they run (an optimised build: developers' and the merge's builds): compiling them
# here, to run nothing, took a seventh of this build.
configure_test_build() {
    # CMake keeps a folder's first compiler: a test build made with another one starts afresh.
    if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang' "$build/CMakeCache.txt"; then
        rm -rf "$build"
    fi
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG="-gline-tables-only -O1" -DCMAKE_C_FLAGS_DEBUG="-gline-tables-only -O1" \
        -DKYREL_SANITIZE=ON -DKYREL_FUZZ=ON -DKYREL_BUILD_TESTS=ON -DKYREL_BUILD_BENCH=OFF -DKYREL_WERROR=ON \
        "${kyrel_fast_build[@]}" "${kyrel_test_shards[@]}" >/dev/null
}
stage "configure" configure_test_build

# The ThreadSanitizer build goes on at the lowest priority beside the test build and the suites:
# it takes only the processor time they leave (the test build's waits on the disk, the suites'
# waits on their players' starts, shader compiles and frames).
# It runs in a session of its own, ended with the run if the run stops first (a failed test
# build). With the scheduler's autogroups a session competes as a whole, whatever its
# processes' nice values: the session's group is lowered to the same priority.
tsan_build_log="$(mktemp)"
tsan_build_pid=""
end_run() {
    if [ -n "$tsan_build_pid" ] && kill -0 "$tsan_build_pid" 2>/dev/null; then
        kill -- -"$tsan_build_pid" 2>/dev/null || true
    fi
    rm -f "$tsan_build_log"
    report
}
trap end_run EXIT
tsan_build_start=$SECONDS
setsid bash -c '{ echo 19 >/proc/self/autogroup; } 2>/dev/null; exec nice -n 19 bash "$0" --build-only' \
    "$root/tools/run-tsan.sh" >"$tsan_build_log" 2>&1 &
tsan_build_pid=$!

stage "build" cmake --build "$build" -j "$jobs"

run_suites() {
    (cd "$build" && ctest --output-on-failure -j "$test_jobs" "$@")
}
check "tests" run_suites "$@"
# The managed runtime suites and the sample script's again, with a full collection every 16
# allocations. Each suite runs as one shard a core, as many processes at once as cores (the
# runtime's own suite took 53 of the stage's 60 s alone; one of its tests takes 25 s, so more
# shards gain nothing); every test still runs once.
# (A stage runs in a condition, where set -e does not act: each process's status is kept by hand.
# A subshell, so that wait -n sees only these processes, not the ThreadSanitizer build.)
talvex_stress() (
    local suite shard status=0 running=0 outputs out shards=$jobs
    outputs="$(mktemp -d)"
    for suite in $(find "$build/tests" -maxdepth 1 -type f -executable \( -name 'test_talvex*' -o -name 'test_scripting_samples' \) | sort); do
        for ((shard = 0; shard < shards; shard++)); do
            if [ "$running" -ge "$jobs" ]; then
                wait -n || status=1
                running=$((running - 1))
            fi
            (cd "$build" && TALVEX_GC_STRESS=16 GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="$shard" \
                 "$suite" --gtest_brief=1) >"$outputs/$(basename "$suite").$shard" 2>&1 &
            running=$((running + 1))
        done
    done
    while [ "$running" -gt 0 ]; do
        wait -n || status=1
        running=$((running - 1))
    done
    for out in "$outputs"/*; do
        cat "$out"
    done
    rm -rf "$outputs"
    return "$status"
)
check "talvex stress" talvex_stress

# The suites under ThreadSanitizer once its build (started above) is done.
threadsanitizer() {
    local status=0
    wait "$tsan_build_pid" || status=$?
    cat "$tsan_build_log"
    echo "threadsanitizer build: done $((SECONDS - tsan_build_start)) s after it started, behind the suites"
    [ "$status" -eq 0 ] || return "$status"
    bash "$root/tools/run-tsan.sh" --run-only
}
check "threadsanitizer" threadsanitizer
check "fuzz" env KYREL_FUZZ_BUILD="$build" bash "$root/tools/run-fuzz.sh"

if [ ${#failed_stages[@]} -gt 0 ]; then
    echo "== failed: ${failed_stages[*]}" >&2
    exit 1
fi
