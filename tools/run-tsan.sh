#!/usr/bin/env bash
# Builds the threading suites (threaded loading, threads and locks) with ThreadSanitizer and
# runs them; any race report fails the run. Quiet unless something fails. Extra arguments go
# to both test programs (for example --gtest_filter=...).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/tsan"
targets=(test_Runtime_Serialize test_Runtime_Threads test_Runtime_GfxDevice_Threaded)
log="$(mktemp)"
trap 'rm -f "$log"' EXIT

if ! cmake -S "$root" -B "$build" -G Ninja -DKYREL_TSAN=ON -DCMAKE_BUILD_TYPE=Debug \
         -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DKYREL_BUILD_BENCH=OFF >"$log" 2>&1 ||
   ! cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >"$log" 2>&1; then
    cat "$log"
    echo "run-tsan: build failed" >&2
    exit 1
fi

# halt_on_error: the first report ends the program with a failing status.
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
status=0
cd "$build"
for target in "${targets[@]}"; do
    if ! "$build/tests/$target" --gtest_brief=1 "$@" >"$log" 2>&1; then
        cat "$log"
        echo "run-tsan: $target failed" >&2
        status=1
    fi
done
[ "$status" -eq 0 ] && echo "run-tsan: ${targets[*]} clean"
exit "$status"
