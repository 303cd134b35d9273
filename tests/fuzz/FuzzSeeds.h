#pragma once
// Writes a target's seed files into the folder KYREL_FUZZ_WRITE_SEEDS names, once, when set.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

inline void WriteFuzzSeedFiles(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& seeds)
{
    const char* folder = std::getenv("KYREL_FUZZ_WRITE_SEEDS");
    if (folder == nullptr)
        return;
    for (const auto& [name, bytes] : seeds)
        if (FILE* file = std::fopen((std::string(folder) + "/" + name).c_str(), "wb"))
        {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
}
