#include <gtest/gtest.h>
#include <sys/resource.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Files/Atomic/AtomicFileWrite.h"

namespace
{
class AtomicFileWriteTest : public testing::Test
{
protected:
    std::string m_Folder;
    void SetUp() override
    {
        char pattern[] = "/tmp/kyrel-atomic-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_Folder); }
    std::string ReadWhole(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    int CountEntries()
    {
        int count = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_Folder))
            count++;
        return count;
    }
};

TEST_F(AtomicFileWriteTest, TwoWritersOnOneFileNeverFailAndReadersOnlySeeWholeFiles)
{
    const std::string path = m_Folder + "/prefs";
    const std::string contents[2] = {std::string(6000, 'a'), std::string(9000, 'b')};
    ASSERT_TRUE(WriteFileAtomically(path, contents[0].data(), contents[0].size(), nullptr));
    int failures[2] = {0, 0};
    std::vector<std::thread> writers;
    for (int writer = 0; writer < 2; writer++)
    {
        writers.emplace_back([&, writer] {
            for (int i = 0; i < 100; i++)
            {
                if (!WriteFileAtomically(path, contents[writer].data(), contents[writer].size(), nullptr))
                    failures[writer]++;
            }
        });
    }
    int torn = 0;
    for (int i = 0; i < 300; i++)
    {
        const std::string seen = ReadWhole(path);
        if (seen != contents[0] && seen != contents[1])
            torn++;
    }
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_EQ(0, failures[0]);
    EXPECT_EQ(0, failures[1]);
    EXPECT_EQ(0, torn);
    // No temporary file stays behind.
    EXPECT_EQ(1, CountEntries());
}

// Each failure answers false with the path and the cause, keeps the previous file whole and
// leaves no temporary file.
TEST_F(AtomicFileWriteTest, AFailedWriteIsReportedAndKeepsThePreviousFile)
{
    struct Case
    {
        const char* what;
        std::string path;
        size_t size;
        const char* cause;
    };
    const std::string kept = m_Folder + "/kept";
    ASSERT_TRUE(WriteFileAtomically(kept, "previous", 8, nullptr));
    std::filesystem::create_directories(m_Folder + "/folder/inside");
    const Case cases[] = {
        {"the disk refuses the bytes (file size limit)", kept, 1 << 20, "File too large"},
        {"the name is a folder", m_Folder + "/folder", 4, "Is a directory"},
        {"the folder is missing", m_Folder + "/missing/file", 4, "No such file or directory"},
    };
    const std::vector<char> bytes(1 << 20, 'x');
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Past the limit, write fails with EFBIG instead of the signal ending the process.
        rlimit saved;
        ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &saved));
        void (*savedHandler)(int) = signal(SIGXFSZ, SIG_IGN);
        rlimit limited = saved;
        limited.rlim_cur = 4096;
        ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limited));
        std::string error;
        const bool written = WriteFileAtomically(c.path, bytes.data(), c.size, &error);
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, savedHandler);
        EXPECT_FALSE(written);
        EXPECT_NE(std::string::npos, error.find(c.path)) << error;
        EXPECT_NE(std::string::npos, error.find(c.cause)) << error;
        EXPECT_EQ("previous", ReadWhole(kept));
        EXPECT_TRUE(std::filesystem::is_directory(m_Folder + "/folder/inside"));
        EXPECT_EQ(2, CountEntries());
    }
}

TEST_F(AtomicFileWriteTest, ReplacesWithTheNewBytesAndAnEmptyFileIsAFile)
{
    const std::string path = m_Folder + "/file";
    ASSERT_TRUE(WriteFileAtomically(path, "first version", 13, nullptr));
    ASSERT_TRUE(WriteFileAtomically(path, "second", 6, nullptr));
    EXPECT_EQ("second", ReadWhole(path));
    ASSERT_TRUE(WriteFileAtomically(path, nullptr, 0, nullptr));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(0u, std::filesystem::file_size(path));
    EXPECT_EQ(1, CountEntries());
}
} // namespace
