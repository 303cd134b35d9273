#!/usr/bin/env bash
# The test command (CI runs it through .ci/run on a clean clone, as root). In stages, each
# timed: install the Debian packages; build the test configuration with clang (line tables,
# AddressSanitizer and UndefinedBehaviorSanitizer, the engine also with the fuzzer's coverage)
# once for every suite, tool, benchmark and fuzz target; run every suite with ctest in
# parallel, LeakSanitizer on; run the suites that start threads under ThreadSanitizer (a GCC
# build of just those); give the parsers of outside data a bounded libFuzzer run (the fuzz
# targets of the test build). Arguments go to ctest; KYREL_FUZZ_SECONDS sets the fuzzing time
# per target, KYREL_JUMBO_BATCH the sources per jumbo batch.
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

stage "install deps" "$root/tools/install-deps.sh"
# clang compiles this build in about half the time GCC takes, and builds the fuzz targets on
# the same engine objects (GCC still builds the engine and the threaded suites, for
# ThreadSanitizer). Line tables are all the sanitizers' reports need.
configure_test_build() {
    # A test build left by GCC (an older checkout) is started afresh: CMake keeps a
    # folder's first compiler.
    if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang' "$build/CMakeCache.txt"; then
        rm -rf "$build"
    fi
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG="-gline-tables-only -O1" -DCMAKE_C_FLAGS_DEBUG="-gline-tables-only -O1" \
        -DKYREL_SANITIZE=ON -DKYREL_FUZZ=ON -DKYREL_BUILD_TESTS=ON -DKYREL_BUILD_BENCH=ON \
        "${kyrel_fast_build[@]}" >/dev/null
}
stage "configure" configure_test_build
stage "build" cmake --build "$build" -j "$jobs"

run_suites() {
    (cd "$build" && ctest --output-on-failure -j "$jobs" "$@")
}
stage "tests" run_suites "$@"
# The managed runtime suites again, with a full collection every 16 allocations.
talvex_stress() {
    local suite
    for suite in $(find "$build/tests" -maxdepth 1 -type f -executable -name 'test_talvex*'); do
        (cd "$build" && TALVEX_GC_STRESS=16 "$suite" --gtest_brief=1)
    done
}
stage "talvex stress" talvex_stress

stage "threadsanitizer" bash "$root/tools/run-tsan.sh"
stage "fuzz" env KYREL_FUZZ_BUILD="$build" bash "$root/tools/run-fuzz.sh" "${KYREL_FUZZ_SECONDS:-30}"
