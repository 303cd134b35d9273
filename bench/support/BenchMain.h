#pragma once
// Hooks a benchmark program may define; the shared main calls them around the run.
void BenchSetUp();    // after the runtime has started
void BenchTearDown(); // after the benchmarks have run
