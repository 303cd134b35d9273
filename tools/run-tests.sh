#!/usr/bin/env bash
# Builds the test configuration (debug info, AddressSanitizer and UndefinedBehaviorSanitizer),
# gives the parsers of outside data a bounded libFuzzer run (clang build), runs the threading
# suites under ThreadSanitizer, then runs every suite with ctest. Arguments go to ctest;
# KYREL_FUZZ_SECONDS sets the fuzzing time per target.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh"
build="$root/build/test"
jobs="$(nproc)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
      -DKYREL_SANITIZE=ON -DKYREL_BUILD_TESTS=ON -DKYREL_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$jobs"

bash "$root/tools/run-fuzz.sh" "${KYREL_FUZZ_SECONDS:-30}"
# The threading suites once more under ThreadSanitizer (a build of just those suites).
bash "$root/tools/run-tsan.sh"

export ASAN_OPTIONS="detect_leaks=0:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build"
for suite in $(find "$build/tests" -maxdepth 1 -type f -executable -name 'test_talvex*'); do TALVEX_GC_STRESS=16 "$suite" --gtest_brief=1; done  # managed runtime suites, a full collection every 16 allocations
ctest --output-on-failure -j "$jobs" "$@"
