#include "tests/support/PlayerProcess.h"
#include <sys/wait.h>
#include <cstdio>

PlayerRunResult RunPlayerProgram(const std::string& arguments)
{
    PlayerRunResult result;
    std::string command = "./kyrel-player " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[512];
    size_t got;
    while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        result.output.append(buffer, got);
    int status = pclose(pipe);
    if (status != -1 && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}
