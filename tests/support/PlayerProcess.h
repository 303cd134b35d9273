#pragma once
// Runs the built kyrel-player (by the absolute path the build gives, from any working
// directory) and collects its exit status and everything it printed.
#include <string>

struct PlayerRunResult
{
    int exitCode = -1; // -1 when the program could not be started or did not exit normally
    std::string output;
};

// Runs a shell command, its standard error joined to its standard output.
PlayerRunResult RunShellCommand(const std::string& command);

// The player program's absolute path.
const char* PlayerProgramPath();

PlayerRunResult RunPlayerProgram(const std::string& arguments);
// The same with the given working directory.
PlayerRunResult RunPlayerProgramIn(const std::string& workingDirectory, const std::string& arguments);
