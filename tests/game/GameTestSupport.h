#pragma once
// What the game's suites share: the live engine started once, and a fresh documents folder
// (the persistent data folder the saves go to) per test.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "platform/ios/PlatformInfo.h"
#include "tests/support/PNGTestSupport.h"
#include "tests/support/LiveEngine.h"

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
