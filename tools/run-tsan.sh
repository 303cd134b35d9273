#!/usr/bin/env bash
# Builds the suites that start threads (ctest label "threads", listed in tests/CMakeLists.txt)
# and the player with clang's ThreadSanitizer, runs the suites in parallel and then the player
# for a few frames (-api none); any race report fails the run. Only those suites, the player
# and what they link are built, with line tables only (-gline-tables-only: enough for the
# reports' stacks, and a fifth faster to compile than full debug information) and without
# optimisation (-O0: a third less compile time; the suites run about a third longer). clang's
# runtime brings its own global new and delete, so the engine's are left out of this build
# (KYREL_REPLACE_GLOBAL_NEW=OFF; the memory suite's tests of them skip). Everything is unoptimised
# here, so the script libraries need no precompiled header of their own
# (KYREL_UNOPTIMISED_SCRIPTS=OFF gives them the engine's, built with the same flags). Extra arguments go to
# ctest (for example -R Jobs). A first argument --build-only stops after the build, --run-only
# starts from a build made so (the test command builds while its other suites run).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/tools/ci-env.sh"
build="$root/build/tsan"
jobs="$(nproc)"
# Twice as many suites at once as cores, as in the test command (KYREL_TEST_JOBS overrides):
# under ThreadSanitizer a threaded suite waits on its threads, sockets and timers about a third
# of its time (two suites a core took the run from 103 s to 62 s on two loaded cores).
test_jobs="${KYREL_TEST_JOBS:-$((2 * jobs))}"
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
step=all
case "${1:-}" in
    --build-only) step=build; shift ;;
    --run-only) step=run; shift ;;
esac

build_tsan() {
    local start=$SECONDS
    # CMake keeps a folder's first compiler: a build made with another one starts afresh.
    if [ -f "$build/CMakeCache.txt" ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang' "$build/CMakeCache.txt"; then
        rm -rf "$build"
    fi
    if ! CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DKYREL_TSAN=ON -DKYREL_REPLACE_GLOBAL_NEW=OFF \
             -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-gline-tables-only -O0" \
             -DCMAKE_C_FLAGS_DEBUG="-gline-tables-only -O0" -DKYREL_BUILD_BENCH=OFF -DKYREL_WERROR=ON "${kyrel_fast_build[@]}" \
             -DKYREL_UNOPTIMISED_SCRIPTS=OFF "${kyrel_test_shards[@]}" >"$log" 2>&1 ||
       ! cmake --build "$build" -j "$jobs" --target kyrel_threaded_tests kyrel-player >"$log" 2>&1; then
        cat "$log"
        echo "run-tsan: build failed" >&2
        exit 1
    fi
    echo "run-tsan: build $((SECONDS - start)) s"
}
[ "$step" != run ] && build_tsan
[ "$step" = build ] && exit 0

# halt_on_error: the first report ends the program with a failing status. A race inside a
# library that is not ours goes into the suppression file with the reason (none so far).
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tools/tsan.supp ${TSAN_OPTIONS:-}"
# Left out of this run, each with its reason:
# - a collection started on a worker thread while the main thread waits for it: the collector
#   stops the main thread with a signal, which ThreadSanitizer holds back, and after fifteen
#   seconds of resending the collector gives up ("Signals delivery fails constantly") in some
#   runs. The suite runs it in the instrumented build.
excluded='^TalvexCollectorTest\.FinalizersRunOnlyOnTheMainThreadWhenAsked$'
# Shards are whole processes of a suite: the same test is left out inside them.
export GTEST_FILTER="-TalvexCollectorTest.FinalizersRunOnlyOnTheMainThreadWhenAsked"
start=$SECONDS
if ! (cd "$build" && ctest -L threads -E "$excluded" -j "$test_jobs" --output-on-failure "$@") >"$log" 2>&1; then
    grep -v -E '^ *(Start|[0-9]+/[0-9]+ Test) ' "$log"
    echo "run-tsan: a threaded suite failed" >&2
    exit 1
fi
echo "run-tsan: $(grep -Eo 'out of [0-9]+' "$log" | tail -1 | grep -Eo '[0-9]+') ctest entries clean, $((SECONDS - start)) s"

# The player itself, on its bundled data with the null device, for a few frames: loading, the
# preload thread, the job workers and shutdown run as in a real start. Its folders are fresh.
folders="$(mktemp -d)"
trap 'rm -f "$log"; rm -rf "$folders"' EXIT
start=$SECONDS
if ! (cd "$build" && ./kyrel-player -batchmode -api none -frames 5 -documents "$folders/documents" \
          -caches "$folders/caches") >"$log" 2>&1; then
    cat "$log"
    echo "run-tsan: the player failed or raced" >&2
    exit 1
fi
echo "run-tsan: the player ran clean, $((SECONDS - start)) s"
