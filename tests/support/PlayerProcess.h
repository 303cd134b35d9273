#pragma once
// Runs the built kyrel-player (the tests' working directory is the build folder) and collects
// its exit status and everything it printed.
#include <string>

struct PlayerRunResult
{
    int exitCode = -1; // -1 when the program could not be started or did not exit normally
    std::string output;
};

PlayerRunResult RunPlayerProgram(const std::string& arguments);
