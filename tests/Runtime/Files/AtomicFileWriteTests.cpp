/*
 * Checks on a real temporary folder that a file is replaced whole or not at all, with writers in
 * parallel, refused writes, leftovers of dead writers and a folder held by another process. The
 * tests write through WriteFileAtomically and read the file back, and a count of the folder's
 * entries shows any temporary file left behind. The later tests fork children to obtain the number
 * of an ended process or a lock held elsewhere, so they need POSIX.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Files/Atomic/AtomicFileWrite.h"
#include "Runtime/Files/Atomic/FolderLock.h"
#include "tests/support/LockHolder.h"

namespace
{
// Gives each test a new folder, removed afterwards with all it holds, so entry counts do not
// depend on other tests.
class AtomicFileWriteTest : public testing::Test
{
protected:
    std::string m_Folder;
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/kyrel-atomic-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_Folder); }
    // A missing file and an empty one both read as an empty string; a test that must tell them
    // apart also checks that the file exists.
    std::string ReadWhole(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // Counts files and folders directly inside m_Folder, not what lies deeper.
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
    // The texts differ in both letter and length, so a cut or mixed read equals neither of them.
    const std::string contents[2] = {std::string(6000, 'a'), std::string(9000, 'b')};
    // Written before the threads start, so the reader finds a file from its first pass on.
    ASSERT_TRUE(WriteFileAtomically(path, contents[0].data(), contents[0].size(), nullptr));
    int failures[2] = {0, 0};
    std::vector<std::thread> writers;
    for (int writer = 0; writer < 2; writer++)
    {
        // The writer number is captured by value because the loop changes it. Each thread counts
        // in its own slot, which is read only after the join, so no lock is needed.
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
    // Only the first case exceeds the 4096-byte limit set below, with 1 << 20 = 1048576 bytes. The
    // 4-byte cases fit and have to fail for their own cause.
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
        // Only the soft limit is lowered, so it can be raised back to the saved value without
        // privileges.
        limited.rlim_cur = 4096;
        ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &limited));
        std::string error;
        const bool written = WriteFileAtomically(c.path, bytes.data(), c.size, &error);
        // The limit and the signal handling belong to the whole process, so both are put back
        // before anything is checked.
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, savedHandler);
        EXPECT_FALSE(written);
        EXPECT_NE(std::string::npos, error.find(c.path)) << error;
        EXPECT_NE(std::string::npos, error.find(c.cause)) << error;
        EXPECT_EQ("previous", ReadWhole(kept));
        EXPECT_TRUE(std::filesystem::is_directory(m_Folder + "/folder/inside"));
        // These are kept and folder; a third entry would be a temporary file.
        EXPECT_EQ(2, CountEntries());
    }
}

TEST_F(AtomicFileWriteTest, ReplacesWithTheNewBytesAndAnEmptyFileIsAFile)
{
    const std::string path = m_Folder + "/file";
    ASSERT_TRUE(WriteFileAtomically(path, "first version", 13, nullptr));
    // Shorter than the 13 bytes before it, so a leftover tail would show.
    ASSERT_TRUE(WriteFileAtomically(path, "second", 6, nullptr));
    EXPECT_EQ("second", ReadWhole(path));
    // With size 0 the data pointer may be null.
    ASSERT_TRUE(WriteFileAtomically(path, nullptr, 0, nullptr));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(0u, std::filesystem::file_size(path));
    EXPECT_EQ(1, CountEntries());
}
// A process number no process has: one that ended.
long EndedProcessNumber()
{
    const pid_t child = fork();
    // _exit skips the exit handlers and the buffered output that the child inherited from the test
    // process.
    if (child == 0)
        _exit(0);
    // Until it is waited for, an ended child remains as a zombie and its number is still taken.
    waitpid(child, nullptr, 0);
    return long(child);
}

// The temporary files a killed writer leaves are removed by the next write of the same file;
// those of writers still writing, other files' and names of other shapes stay.
TEST_F(AtomicFileWriteTest, TheNextWriteRemovesTheTemporaryFilesOfWritersThatDied)
{
    const std::string path = m_Folder + "/save";
    // Joins the file, a dot, the process number and the rest: for number 1234, .3.1f2e.tmp gives
    // save.1234.3.1f2e.tmp.
    auto temporary = [&](const std::string& file, long pid, const char* rest) {
        const std::string name = file + "." + std::to_string(pid) + rest;
        std::ofstream(name) << "half";
        return name;
    };
    const std::string dead = temporary(path, EndedProcessNumber(), ".3.1f2e.tmp");
    // The process in this name is alive, so only age can mark the file as abandoned; its times are
    // set 60 seconds past the limit.
    const std::string old = temporary(path, long(getpid()), ".0.ab.tmp");
    const timespec longAgo[2] = {{time(nullptr) - kAbandonedTemporarySeconds - 60, 0}, {time(nullptr) - kAbandonedTemporarySeconds - 60, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, old.c_str(), longAgo, 0));
    const std::string fresh = temporary(path, long(getpid()), ".1.ab.tmp");
    // The process in this name has ended, but a live child holds the lock on the file, and the
    // lock is what counts.
    const std::string writing = temporary(path, EndedProcessNumber(), ".2.ab.tmp");
    const pid_t writer = lockholder::HoldLockInAChild(writing);
    const std::string otherFile = temporary(m_Folder + "/other", EndedProcessNumber(), ".0.ab.tmp");
    // Has an x where the names above have a number, so it stays although its process has ended.
    const std::string otherShape = temporary(path, EndedProcessNumber(), ".x.ab.tmp");
    ASSERT_TRUE(WriteFileAtomically(path, "whole", 5, nullptr));
    // The holder has to live until the write is over, or its lock would be free and the file would
    // be removed.
    lockholder::KillLockHolder(writer);
    EXPECT_FALSE(std::filesystem::exists(dead)) << "its writer is gone";
    EXPECT_FALSE(std::filesystem::exists(old)) << "older than any write, unlocked";
    EXPECT_TRUE(std::filesystem::exists(fresh)) << "its writer may still be at it";
    EXPECT_TRUE(std::filesystem::exists(writing)) << "its writer holds it";
    EXPECT_TRUE(std::filesystem::exists(otherFile));
    EXPECT_TRUE(std::filesystem::exists(otherShape));
    EXPECT_EQ("whole", ReadWhole(path));
}

// One process per folder: while another holds a folder's lock, this one writes nothing into it
// (nor below it) and says why; the lock of a killed holder is free at once, and no file of it is
// left in the folder.
TEST_F(AtomicFileWriteTest, AFolderHeldByAnotherProcessIsNotWrittenTo)
{
    const std::string inside = m_Folder + "/inside";
    const std::string below = m_Folder + "/Preferences/prefs";
    std::filesystem::create_directories(m_Folder + "/Preferences");
    ASSERT_TRUE(WriteFileAtomically(inside, "first", 5, nullptr));
    // Two entries, inside and Preferences. The same count later shows that neither the lock nor a
    // refused write adds a file.
    const int entries = CountEntries();
    const pid_t holder = lockholder::HoldLockInAChild(m_Folder);
    std::string message;
    // The trailing slash makes no difference, and the message names the folder without it.
    EXPECT_EQ(FolderLockResult::kHeldElsewhere, LockFolderForWriting(m_Folder + "/", &message));
    EXPECT_NE(std::string::npos, message.find("Another player uses the folder " + m_Folder)) << message;
    for (const std::string& path : {inside, below})
    {
        std::string error;
        EXPECT_FALSE(WriteFileAtomically(path, "second", 6, &error)) << path;
        EXPECT_NE(std::string::npos, error.find("another player uses the folder " + m_Folder)) << error;
    }
    EXPECT_FALSE(FolderWritesRefused(m_Folder + "-beside/file", nullptr)) << "a folder of a longer name is another folder";
    EXPECT_EQ("first", ReadWhole(inside));
    EXPECT_EQ(entries, CountEntries());

    lockholder::KillLockHolder(holder);
    // Drops this process's own record of the folder before it asks for the lock again.
    UnlockFolder(m_Folder);
    EXPECT_EQ(FolderLockResult::kHeld, LockFolderForWriting(m_Folder, &message)) << message;
    EXPECT_EQ(FolderLockResult::kHeld, LockFolderForWriting(m_Folder, nullptr)) << "held already";
    EXPECT_TRUE(WriteFileAtomically(inside, "second", 6, nullptr));
    EXPECT_EQ(entries, CountEntries()) << "the lock leaves no file behind";
    // Held here, the folder is refused to another process (the child drops the copy of this
    // process's records it was born with: closing its copy of the descriptor keeps the lock).
    const pid_t other = fork();
    if (other == 0)
    {
        UnlockFolder(m_Folder);
        // The result travels in the exit code, 0 meaning refused as expected, since a failed check
        // inside the child would not reach the parent's test result.
        _exit(LockFolderForWriting(m_Folder, nullptr) == FolderLockResult::kHeldElsewhere ? 0 : 1);
    }
    // -1 does not read as a normal exit, so a waitpid that fails cannot pass the check below.
    int status = -1;
    waitpid(other, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    UnlockFolder(m_Folder);
}
} // namespace
