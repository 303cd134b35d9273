#pragma once
// What the game's suites share: the live engine started once, and a fresh documents folder
// (the persistent data folder the saves go to) per test.
#include <gtest/gtest.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <nlohmann/json.hpp>
#include "platform/ios/PlatformInfo.h"
#include "tests/support/PNGTestSupport.h"
#include "tests/support/BundledData.h"
#include "tests/support/LiveEngine.h"
#include "tests/support/LockHolder.h"

namespace gametest
{
inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The red, green and blue of a screen shot's pixel (x, y from the top left); empty outside it.
inline std::vector<int> ShotPixel(const std::string& path, int x, int y)
{
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    EXPECT_TRUE(ReadPNGFile(path, width, height, rgba)) << path;
    if (x < 0 || y < 0 || x >= width || y >= height)
        return {};
    const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
    return {p[0], p[1], p[2]};
}

// The save in the folder as kyrel-savedump prints it, parsed; null when there is none to read.
inline nlohmann::json SaveDump(const std::string& folder)
{
    const std::string output = folder + "/dump.txt";
    const int status = std::system(("'" + std::string(BuildFolder()) + "/kyrel-savedump' '" + folder + "/UserData.save' >'" + output + "'").c_str());
    EXPECT_TRUE(status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::ifstream in(output, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t start = text.find("{\n");
    return start == std::string::npos ? nlohmann::json() : nlohmann::json::parse(text.substr(start));
}

// A test on the live engine whose documents folder is a new empty folder, removed afterwards.
class GameLive : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        char pattern[] = "/tmp/kyrel-game-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
        SetDocumentsPath(m_Folder);
        liveengine::PassStartFrames();
    }
    void TearDown() override
    {
        SetDocumentsPath("");
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }
    const std::string& Folder() const { return m_Folder; }

private:
    std::string m_Folder;
};
} // namespace gametest
