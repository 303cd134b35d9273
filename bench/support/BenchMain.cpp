// The benchmark programs' main: starts the engine runtime as the player does, lets the
// program set up what its benchmarks share, then runs them.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include "Runtime/Startup/RuntimeInitialize.h"
#include "bench/support/BenchMain.h"

// Weak defaults: a program that defines its own hook replaces the empty one at link time, and one
// that needs no hook can leave it out.
__attribute__((weak)) void BenchSetUp() {}
__attribute__((weak)) void BenchTearDown() {}

int main(int argc, char** argv)
{
    RuntimeInitialize();
    BenchSetUp();
    // Initialize takes the flags it knows out of argv, so whatever is left besides the program
    // name is reported as an error.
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
    // On Linux this holds the arguments separated by null characters, including the flags
    // Initialize has removed from argv.
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    std::string argument;
    while (std::getline(file, argument, '\0'))
        arguments.push_back(argument);
    return arguments;
}

int BenchRunSelf(const std::vector<std::string>& arguments, const std::vector<std::string>& environment)
{
    std::vector<char*> argv, envp;
    // The pointers borrow from the caller's strings, and each list must end in a null pointer.
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    // Flushed so that buffered output comes before the child's.
    fflush(stdout);
    pid_t child = 0;
    if (posix_spawn(&child, "/proc/self/exe", nullptr, nullptr, argv.data(), envp.data()) != 0)
        return 1;
    int status = 0;
    if (waitpid(child, &status, 0) != child)
        return 1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
