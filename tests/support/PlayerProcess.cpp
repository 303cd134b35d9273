#include "tests/support/PlayerProcess.h"
#include <sys/wait.h>
#include <cstdio>
#include <string>

namespace
{
PlayerRunResult ReadCommand(const std::string& command)
{
    PlayerRunResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        result.output.append(buffer, got);
    int status = pclose(pipe);
    if (status != -1 && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

PlayerRunResult RunPlayerCommand(const std::string& command)
{
    // The players run without the GL driver's shader disk cache: a test process's home is
    // fresh, so the cache is always cold, and a player writing into a fresh one crashed the
    // leak checker's walk of its thread-local storage at exit.
    return ReadCommand("MESA_SHADER_CACHE_DISABLE=${MESA_SHADER_CACHE_DISABLE:-true}; export MESA_SHADER_CACHE_DISABLE; " + command);
}
} // namespace

PlayerRunResult RunShellCommand(const std::string& command)
{
    return ReadCommand(command + " 2>&1");
}

const char* PlayerProgramPath()
{
    return KYREL_PLAYER_PROGRAM;
}

PlayerRunResult RunPlayerProgram(const std::string& arguments)
{
    return RunPlayerCommand(std::string("'") + PlayerProgramPath() + "' " + arguments + " 2>&1");
}

PlayerRunResult RunPlayerProgramIn(const std::string& workingDirectory, const std::string& arguments)
{
    return RunPlayerCommand("cd '" + workingDirectory + "' && '" + PlayerProgramPath() + "' " + arguments + " 2>&1");
}
