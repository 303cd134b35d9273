// The benchmark programs' main: starts the engine runtime as the player does, lets the
// program set up what its benchmarks share, then runs them.
#include <benchmark/benchmark.h>
#include <fstream>
#include <string>
#include <vector>
#include "Runtime/Startup/RuntimeInitialize.h"
#include "bench/support/BenchMain.h"

__attribute__((weak)) void BenchSetUp() {}
__attribute__((weak)) void BenchTearDown() {}

int main(int argc, char** argv)
{
    RuntimeInitialize();
    BenchSetUp();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    BenchTearDown();
    return 0;
}

std::vector<std::string> BenchOwnArguments()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    std::string argument;
    while (std::getline(file, argument, '\0'))
        arguments.push_back(argument);
    return arguments;
}
