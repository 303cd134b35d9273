// The core benchmark program: every speed goal of the core runtime (labelled and temporary
// allocation, jobs, loading, instantiate, object lookup, the transform cache) measured with
// its baseline in the same process, so one run shows every ratio. See the README.
#include "bench/core/CoreBench.h"
#include "bench/support/BenchMain.h"

void BenchSetUp()
{
    SerializeBenchSetUp();
    InstantiateBenchSetUp();
}

void BenchTearDown()
{
    InstantiateBenchTearDown();
    SerializeBenchTearDown();
}
