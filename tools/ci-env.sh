# Shared by the test scripts (sourced): the sanitizer options of the test runs and the build
# settings that make a full build fast.

# ccache: paths under the clone are hashed relative to the build folder and the build folder's
# own path is left out, so a fresh clone (anywhere) reuses a warm cache; the compiler is known
# by its content; depend mode reads the headers from the compiler's dependency file, so a miss
# runs no preprocessor of its own. CMake's launcher sets the same for builds made without these
# scripts.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
export CCACHE_NOHASHDIR=1
export CCACHE_COMPILERCHECK=content
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_DEPEND=1

# Jumbo batches (the batch size was chosen by timing full builds; see the README), lld,
# GoogleTest's headers parsed once for all suites and the standard headers once for all engine
# areas (precompiled headers), the script libraries few suites run compiled without optimisation,
# and the engine linked once as a shared library rather than into every test program.
kyrel_fast_build=(-DKYREL_JUMBO=ON "-DKYREL_JUMBO_BATCH=${KYREL_JUMBO_BATCH:-32}" -DKYREL_LLD=ON -DKYREL_TEST_PCH=ON -DKYREL_ENGINE_PCH=ON
                  -DKYREL_UNOPTIMISED_SCRIPTS=ON -DKYREL_SHARED_RUNTIME=ON)
# The full runs start a process per shard of about this many tests, not one per test: an
# instrumented process costs about as much to start as an average test takes to run.
kyrel_test_shards=("-DKYREL_TEST_SHARD_SIZE=${KYREL_TEST_SHARD_SIZE:-16}")

# Leaks fail the run. Blocks held on purpose until the process ends are named, with the
# reason, in the one suppression file. The checker's record of the loaded GL driver's dynamic
# thread storage (kept by watching __tls_get_addr) goes wrong with this C library: at a player's
# exit it once walked a garbage range and crashed. The engine's own thread storage is static and
# still scanned.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0"
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
