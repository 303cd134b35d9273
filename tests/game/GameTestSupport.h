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

// Another process holding the folder's lock, as a second player on it would: a child that takes
// the lock and waits until it is ended (EndChild).
inline pid_t HoldFolderInAChild(const std::string& folder)
{
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    const pid_t child = fork();
    if (child == 0)
    {
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        const char held = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 1 : 0;
        (void)!write(ready[1], &held, 1);
        pause();
        _exit(0);
    }
    char held = 0;
    close(ready[1]);
    const bool told = read(ready[0], &held, 1) == 1;
    close(ready[0]);
    EXPECT_TRUE(told && held == 1) << folder;
    return child;
}

// Ends the child as a kill does, and waits for it.
inline void EndChild(pid_t child)
{
    if (child <= 0)
        return;
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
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
