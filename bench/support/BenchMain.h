#pragma once
// Hooks a benchmark program may define; the shared main calls them around the run.
#include <string>
#include <vector>

void BenchSetUp();    // after the runtime has started
void BenchTearDown(); // after the benchmarks have run

// The program's own command line as it was started (for a benchmark that starts itself again
// as a child process).
std::vector<std::string> BenchOwnArguments();
// Runs this program again as a child with the arguments and environment, and waits for it:
// its exit status (1 when it could not start or did not exit).
int BenchRunSelf(const std::vector<std::string>& arguments, const std::vector<std::string>& environment);
