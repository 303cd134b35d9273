#pragma once
// The demo data folders the build writes beside the player program, and counting the lines a
// demo logs.
#include <string>
#include "tests/support/PlayerProcess.h"

// "<the player's folder>/<name>", e.g. "physics-demo".
inline std::string DemoDataFolder(const char* name)
{
    const std::string player = PlayerProgramPath();
    return player.substr(0, player.rfind('/')) + "/" + name;
}

inline int CountOccurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}
