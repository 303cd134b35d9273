/*
 * Exercises the File stream class and the free file functions against a real POSIX file system.
 * The fixture gives a test its own temporary folder, PathOf builds absolute paths inside it, and
 * WriteText and ReadText seed and check contents, so the File tests also lean on WriteBytesToFile
 * and ReadStringFromFile. Where messages matter, a ConsoleCapture records what was logged and how
 * often. The current directory is state shared between tests, so tear-down resets it before it
 * deletes the folder.
 */
#include <gtest/gtest.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <thread>
#include <unistd.h>
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileUtilities.h"
#include "tests/support/ConsoleCapture.h"

// Copies by explicit size, so zero bytes inside the text survive the conversion.
static std::string Str(const EngineString& text)
{
    return std::string(text.c_str(), text.size());
}

// Each test works in a fresh folder under /tmp, removed afterwards.
class FilesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/kyrel-files-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Dir = pattern;
    }
    void TearDown() override
    {
        // Undoes SetCurrentDirectory even when a test stopped early at a failed ASSERT; otherwise
        // later tests would resolve relative paths against a deleted folder.
        ResetCurrentDirectory();
        EXPECT_TRUE(DeleteFileOrDirectory(m_Dir));
        EXPECT_FALSE(IsDirectoryCreated(m_Dir));
    }
    std::string PathOf(const char* name) const { return m_Dir + "/" + name; }
    // A failed ASSERT returns from this helper only: the test is marked as failed but its body
    // goes on. The name may contain a folder, which must exist already.
    void WriteText(const char* name, const std::string& text)
    {
        ASSERT_TRUE(WriteBytesToFile(text.data(), int(text.size()), PathOf(name)));
    }
    // Uses EXPECT because ASSERT cannot return from a function with a result. After a failed read
    // the caller still gets a string to compare.
    std::string ReadText(const char* name)
    {
        EngineString text;
        EXPECT_TRUE(ReadStringFromFile(&text, PathOf(name)));
        return Str(text);
    }

    std::string m_Dir;
};

TEST_F(FilesTest, ReadAtOffsetsTracksPosition)
{
    WriteText("a.txt", "hello world");
    File file;
    ASSERT_TRUE(file.Open(PathOf("a.txt"), kFileRead));
    EXPECT_EQ(0, file.GetPosition());

    char buffer[16] = {};
    EXPECT_EQ(5, file.Read(buffer, 5));
    EXPECT_EQ("hello", std::string(buffer, 5));
    EXPECT_EQ(5, file.GetPosition());

    EXPECT_EQ(5, file.ReadAt(6, buffer, 5));
    EXPECT_EQ("world", std::string(buffer, 5));
    // A positioned read leaves the position at offset plus bytes read, 6 + 5 = 11, which is also
    // the length of the file.
    EXPECT_EQ(11, file.GetPosition());

    // At the end: nothing read, position kept.
    EXPECT_EQ(0, file.Read(buffer, 4));
    EXPECT_EQ(11, file.GetPosition());

    // A short read at the end is no error.
    EXPECT_EQ(3, file.ReadAt(8, buffer, 10));
    EXPECT_EQ("rld", std::string(buffer, 3));
    // The position moves by the bytes delivered, 8 + 3 = 11, and not by the 10 requested.
    EXPECT_EQ(11, file.GetPosition());

    // Seeking back after the end was reached must work, so an end-of-file state may not stick to
    // the stream.
    EXPECT_EQ(3, file.ReadAt(0, buffer, 3));
    EXPECT_EQ("hel", std::string(buffer, 3));
    EXPECT_TRUE(file.Close());
    EXPECT_EQ("", file.GetPath());
}

TEST_F(FilesTest, ReadWriteModeSwitchesBetweenWritingAndReading)
{
    WriteText("rw.bin", "hello world");
    File file;
    ASSERT_TRUE(file.Open(PathOf("rw.bin"), kFileReadWrite));
    // Read-write mode keeps the existing contents: only the first two bytes change here.
    EXPECT_TRUE(file.WriteAt(0, "HE", 2));
    EXPECT_EQ(2, file.GetPosition());

    // Same offset as the position: no seek by the caller, the stream still reads the right bytes.
    char buffer[16] = {};
    EXPECT_EQ(3, file.ReadAt(2, buffer, 3));
    EXPECT_EQ("llo", std::string(buffer, 3));
    // The read ended at 5, so "XY" replaces the space and the "w" at offsets 5 and 6, and the
    // position becomes 7. The next read must deliver what follows the written bytes.
    EXPECT_TRUE(file.Write("XY", 2));
    EXPECT_EQ(7, file.GetPosition());
    EXPECT_EQ(4, file.Read(buffer, 4));
    EXPECT_EQ("orld", std::string(buffer, 4));

    // Offset 11 is just past the last byte, so this write makes the file grow to 12 bytes.
    EXPECT_TRUE(file.WriteAt(11, "!", 1));
    EXPECT_EQ(12, file.GetPosition());
    file.Close();
    EXPECT_EQ("HElloXYorld!", ReadText("rw.bin"));
}

TEST_F(FilesTest, WriteTruncatesAndAppendStartsAtTheEnd)
{
    WriteText("log.txt", "old contents");
    File file;
    // Opening for writing drops the old text. Without that the three new bytes would leave "abc
    // contents" behind.
    ASSERT_TRUE(file.Open(PathOf("log.txt"), kFileWrite));
    EXPECT_TRUE(file.Write("abc", 3));
    EXPECT_EQ(3, file.GetPosition());
    file.Close();
    EXPECT_EQ("abc", ReadText("log.txt"));

    ASSERT_TRUE(file.Open(PathOf("log.txt"), kFileAppend));
    // The position counts from the start of the file and already includes the existing three bytes
    // before anything is appended.
    EXPECT_EQ(3, file.GetPosition());
    EXPECT_TRUE(file.Write("def", 3));
    EXPECT_EQ(6, file.GetPosition());
    file.Close();
    EXPECT_EQ("abcdef", ReadText("log.txt"));
    EXPECT_EQ(6, GetFileLength(PathOf("log.txt")));
}

TEST_F(FilesTest, DestroyingAnOpenFileKeepsItsWrites)
{
    {
        // No Close call on purpose: leaving the scope runs the destructor, which must get the
        // written bytes to disk before ReadText opens the same path.
        File file;
        ASSERT_TRUE(file.Open(PathOf("kept.txt"), kFileWrite));
        EXPECT_TRUE(file.Write("buffered", 8));
    }
    EXPECT_EQ("buffered", ReadText("kept.txt"));
}

TEST_F(FilesTest, MisuseIsReportedAndHarmless)
{
    ConsoleCapture capture;
    File file;
    char buffer[4];
    EXPECT_EQ(0, file.Read(buffer, 4));
    EXPECT_EQ(0, file.ReadAt(0, buffer, 4));
    EXPECT_FALSE(file.Write("x", 1));
    EXPECT_FALSE(file.WriteAt(0, "x", 1));
    EXPECT_TRUE(file.Close());
    // Five calls but four messages: closing a file that was never opened succeeds silently, and
    // each positioned call logs once, not once for the seek and again for the transfer.
    ASSERT_EQ(4u, capture.Chunks().size());
    // Comparing find with 0 checks that the message starts with this text. The line number that
    // follows is left open, so edits to the file class do not break the test.
    EXPECT_EQ(0u, capture.Chunks()[0].find("Reading failed because the file was not opened\n \n(Filename:  Line: "));
    EXPECT_EQ(0u, capture.Chunks()[1].find("Reading failed because the file was not opened\n"));
    EXPECT_EQ(0u, capture.Chunks()[2].find("Writing failed because the file was not opened\n \n(Filename:  Line: "));
    EXPECT_EQ(0u, capture.Chunks()[3].find("Writing failed because the file was not opened\n"));

    WriteText("data.bin", "0123456789");
    ASSERT_TRUE(file.Open(PathOf("data.bin"), kFileReadWrite));
    // Drops the messages of the unopened-file calls, so the count of three below covers just the
    // bad arguments.
    capture.Clear();
    EXPECT_EQ(0, file.Read(buffer, -1));
    EXPECT_EQ(0, file.Read(nullptr, 4));
    EXPECT_FALSE(file.Write(nullptr, 2));
    EXPECT_EQ(3u, capture.Chunks().size());
    EXPECT_TRUE(capture.Contains("invalid buffer or length"));

    // A failed seek leaves the position unknown; the next positioned call seeks again.
    EXPECT_EQ(0, file.ReadAt(-1, buffer, 2));
    EXPECT_EQ(-1, file.GetPosition());
    // The offset now equals the -1 that marks an unknown position. A shortcut that skips the seek
    // when offset and position match must not let this write through.
    EXPECT_FALSE(file.WriteAt(-1, "z", 1));
    EXPECT_EQ(-1, file.GetPosition());
    // A valid offset recovers the stream: bytes 4 and 5 are read, so the position is known again
    // as 6.
    EXPECT_EQ(2, file.ReadAt(4, buffer, 2));
    EXPECT_EQ("45", std::string(buffer, 2));
    EXPECT_EQ(6, file.GetPosition());
    file.Close();
}

TEST_F(FilesTest, OpenFailures)
{
    ConsoleCapture capture;
    File file;
    std::string missing = PathOf("missing.txt");
    EXPECT_FALSE(file.Open(missing, kFileRead));
    EXPECT_FALSE(file.IsOpen());
    // A failed open still keeps the path, whereas Close clears it.
    EXPECT_EQ(missing, Str(file.GetPath()));
    ASSERT_EQ(1u, capture.Chunks().size());
    EXPECT_EQ(0u, capture.Chunks()[0].find("Failed to open file at path: " + missing + "\n \n(Filename:  Line: "));
    EXPECT_EQ(0, capture.Levels()[0]);

    capture.Clear();
    EXPECT_FALSE(file.Open(missing, kFileRead, kFileFlagSilent));
    // Read-write mode does not create a missing file, unlike write mode.
    EXPECT_FALSE(file.Open(missing, kFileReadWrite, kFileFlagSilent));
    WriteText("exists.txt", "x");
    // The file exists, so the refusal can only come from the unknown mode value.
    EXPECT_FALSE(file.Open(PathOf("exists.txt"), 7, kFileFlagSilent));
    EXPECT_FALSE(file.Open(PathOf("no-such-folder/new.txt"), kFileWrite, kFileFlagSilent));
    EXPECT_TRUE(capture.Text().empty());

    // Opening again closes what was open before.
    ASSERT_TRUE(file.Open(PathOf("exists.txt"), kFileRead));
    ASSERT_TRUE(file.Open(PathOf("second.txt"), kFileWrite));
    EXPECT_EQ(PathOf("second.txt"), Str(file.GetPath()));
    file.Close();
}

TEST_F(FilesTest, RetryingOpenWaitsThenGivesUp)
{
    ConsoleCapture capture;
    File file;
    std::string missing = PathOf("never.txt");

    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(file.Open(missing, kFileRead, kFileFlagRetry));
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Only a lower bound is checked, so a slow machine cannot fail the test.
    EXPECT_GE(waited, 0.75);
    // The whole series of attempts logs one message, not one per attempt.
    ASSERT_EQ(1u, capture.Chunks().size());
    EXPECT_TRUE(capture.Contains("Failed to open file at path: " + missing));

    capture.Clear();
    EXPECT_FALSE(file.Open(missing, kFileRead, kFileFlagRetry | kFileFlagSilent));
    EXPECT_TRUE(capture.Text().empty());
}

TEST_F(FilesTest, RetryingOpenSucceedsWhenTheFileAppears)
{
    std::string later = PathOf("later.txt");
    std::thread writer([&] {
        // The delay of 300 ms is well below the 0.75 s that a retrying open waits at least, so the
        // file appears while Open is still trying.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        WriteBytesToFile("late", 4, later);
    });
    File file;
    bool opened = file.Open(later, kFileRead, kFileFlagRetry);
    // Join before the ASSERT: returning from the test with a joinable thread would terminate the
    // process.
    writer.join();
    ASSERT_TRUE(opened);
    char buffer[4];
    EXPECT_EQ(4, file.Read(buffer, 4));
    file.Close();
}

TEST_F(FilesTest, RelativePathsUseTheCurrentDirectory)
{
    SetCurrentDirectory(m_Dir);
    EXPECT_EQ(m_Dir + "/rel.txt", Str(PathToAbsolutePath("rel.txt")));
    // An empty path gives the folder itself, with no trailing "/".
    EXPECT_EQ(m_Dir, Str(PathToAbsolutePath("")));
    EXPECT_EQ("/abs/x", PathToAbsolutePath("/abs/x"));

    ASSERT_TRUE(WriteBytesToFile("rel", 3, "rel.txt"));
    // Written by relative path and looked up by absolute path, which proves where the file really
    // went.
    EXPECT_TRUE(IsFileCreated(PathOf("rel.txt")));
    File file;
    ASSERT_TRUE(file.Open("rel.txt", kFileRead));
    // The path is reported as the caller gave it, not in its resolved form.
    EXPECT_EQ("rel.txt", file.GetPath());
    file.Close();
    EXPECT_TRUE(CreateDirectory("sub"));
    EXPECT_TRUE(IsDirectoryCreated(PathOf("sub")));

    ResetCurrentDirectory();
    EXPECT_EQ("rel.txt", PathToAbsolutePath("rel.txt"));
}

TEST_F(FilesTest, WholeFileOperations)
{
    // The zero byte in the middle shows that data is handled by length and not as a terminated
    // string.
    const char bytes[] = {'a', 'b', '\0', 'c'};
    ASSERT_TRUE(WriteBytesToFile(bytes, 4, PathOf("w.bin")));
    EXPECT_EQ(4, GetFileLength(PathOf("w.bin")));

    char buffer[8] = {};
    EXPECT_TRUE(ReadFromFile(PathOf("w.bin"), buffer, 4));
    EXPECT_EQ(0, memcmp(bytes, buffer, 4));
    EXPECT_TRUE(ReadFromFile(PathOf("w.bin"), buffer, 2));
    // A read of 5 from a 4-byte file fails as a whole, while asking for fewer bytes than the file
    // holds is fine.
    EXPECT_FALSE(ReadFromFile(PathOf("w.bin"), buffer, 5));
    EXPECT_FALSE(ReadFromFile(PathOf("w.bin"), buffer, -1));

    EngineString text("previous");
    EXPECT_TRUE(ReadStringFromFile(&text, PathOf("w.bin")));
    EXPECT_EQ(EngineString(bytes, 4), text);

    ASSERT_TRUE(WriteBytesToFile("", 0, PathOf("empty")));
    // The text still holds four bytes from the read above, so this also shows that an empty file
    // clears the old contents.
    EXPECT_TRUE(ReadStringFromFile(&text, PathOf("empty")));
    EXPECT_TRUE(text.empty());

    // Missing files and folders have no length and no contents.
    EXPECT_EQ(0, GetFileLength(PathOf("missing")));
    EXPECT_FALSE(ReadStringFromFile(&text, PathOf("missing")));
    EXPECT_FALSE(ReadFromFile(PathOf("missing"), buffer, 1));
    EXPECT_EQ(0, GetFileLength(m_Dir));
    EXPECT_FALSE(ReadStringFromFile(&text, m_Dir));

    ConsoleCapture capture;
    EXPECT_FALSE(WriteBytesToFile("x", 1, PathOf("nofolder/x")));
    EXPECT_TRUE(capture.Contains("Failed to open file at path: " + PathOf("nofolder/x")));
}

TEST_F(FilesTest, CreateDirectoryAndQueries)
{
    std::string sub = PathOf("sub");
    EXPECT_FALSE(IsDirectoryCreated(sub));
    EXPECT_TRUE(CreateDirectory(sub));
    EXPECT_TRUE(IsDirectoryCreated(sub));
    EXPECT_FALSE(IsFileCreated(sub));
    // Creating a folder that exists counts as success, so callers need not check first.
    EXPECT_TRUE(CreateDirectory(sub));

    // Parent folders are not created.
    EXPECT_FALSE(CreateDirectory(PathOf("x/y")));
    EXPECT_FALSE(IsDirectoryCreated(PathOf("x")));

    // A regular file in the way is left alone.
    WriteText("plain", "keep");
    EXPECT_FALSE(CreateDirectory(PathOf("plain")));
    EXPECT_TRUE(IsFileCreated(PathOf("plain")));
    EXPECT_EQ("keep", ReadText("plain"));
}

TEST_F(FilesTest, ListDirectoryLeavesOutIgnoredNames)
{
    // The mix shows that "CVS" and the tmp extension match in either case, while "a.tmpx" stays
    // because the extension must match as a whole.
    const char* names[] = {"CVS", "notes.TMP", "backup~", ".hidden", "a.tmpx", "b.txt", "cvs", ".tmp", "z"};
    for (const char* name : names)
        WriteText(name, "x");
    ASSERT_TRUE(CreateDirectory(PathOf("folder")));
    WriteText("folder/inner.txt", "x");

    PathSet entries;
    ASSERT_TRUE(ListDirectory(m_Dir, entries));
    // "folder" is listed but its inner.txt is not: the listing covers one level.
    PathSet expected = {EngineString((m_Dir + "/a.tmpx").c_str()), EngineString((m_Dir + "/b.txt").c_str()),
                        EngineString((m_Dir + "/folder").c_str()), EngineString((m_Dir + "/z").c_str())};
    EXPECT_EQ(expected, entries);

    // Joined with the path as given, a trailing "/" included.
    PathSet slashed;
    ASSERT_TRUE(ListDirectory(m_Dir + "/folder/", slashed));
    ASSERT_EQ(1u, slashed.size());
    EXPECT_EQ(m_Dir + "/folder/inner.txt", Str(*slashed.begin()));

    PathSet none;
    EXPECT_FALSE(ListDirectory(PathOf("missing"), none));
    EXPECT_TRUE(none.empty());
}

TEST_F(FilesTest, DeleteRemovesTreesWithoutFollowingLinks)
{
    ASSERT_TRUE(CreateDirectory(PathOf("outside")));
    WriteText("outside/keep.txt", "keep");
    ASSERT_TRUE(CreateDirectory(PathOf("tree")));
    ASSERT_TRUE(CreateDirectory(PathOf("tree/a")));
    ASSERT_TRUE(CreateDirectory(PathOf("tree/a/b")));
    WriteText("tree/a/b/deep.txt", "x");
    // ListDirectory leaves out such names, but deletion has to see them, or the folder would not
    // be empty when it is removed.
    WriteText("tree/.hidden", "x");
    // The link points to a folder outside the tree. Deletion must remove the link itself;
    // following it would destroy keep.txt.
    ASSERT_EQ(0, symlink(PathOf("outside").c_str(), PathOf("tree/a/link").c_str()));

    EXPECT_TRUE(DeleteFileOrDirectory(PathOf("tree")));
    EXPECT_FALSE(IsDirectoryCreated(PathOf("tree")));
    EXPECT_EQ("keep", ReadText("outside/keep.txt"));

    WriteText("single", "x");
    EXPECT_TRUE(DeleteFileOrDirectory(PathOf("single")));
    EXPECT_FALSE(IsFileCreated(PathOf("single")));
    EXPECT_FALSE(DeleteFileOrDirectory(PathOf("single")));
}

TEST_F(FilesTest, RenameFile)
{
    WriteText("from", "moved");
    EXPECT_TRUE(RenameFile(PathOf("from"), PathOf("to")));
    EXPECT_FALSE(IsFileCreated(PathOf("from")));
    EXPECT_EQ("moved", ReadText("to"));
    EXPECT_FALSE(RenameFile(PathOf("from"), PathOf("again")));
}

TEST_F(FilesTest, IsFileInUse)
{
    ASSERT_TRUE(CreateDirectory(PathOf("dir")));
    ASSERT_TRUE(CreateDirectory(PathOf("dir/sub")));
    WriteText("dir/sub/locked.bin", "x");
    WriteText("dir/free.bin", "x");
    ASSERT_TRUE(CreateDirectory(PathOf("empty")));

    EXPECT_FALSE(IsFileInUse(PathOf("dir/free.bin")));
    EXPECT_FALSE(IsFileInUse(PathOf("dir")));
    EXPECT_FALSE(IsFileInUse(PathOf("empty")));
    EXPECT_FALSE(IsFileInUse(PathOf("missing")));

    int fd = open(PathOf("dir/sub/locked.bin").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the open file description and not to the process, so a second open
    // in this same process can still run into it.
    ASSERT_EQ(0, flock(fd, LOCK_EX));
    EXPECT_TRUE(IsFileInUse(PathOf("dir/sub/locked.bin")));
    // A folder counts as in use when a file at any depth is, here two levels down.
    EXPECT_TRUE(IsFileInUse(PathOf("dir")));
    EXPECT_FALSE(IsFileInUse(PathOf("dir/free.bin")));
    // Closing the only descriptor releases the lock.
    close(fd);
    EXPECT_FALSE(IsFileInUse(PathOf("dir")));

    // A link back up inside the folder is not walked again and again.
    ASSERT_EQ(0, symlink(PathOf("dir").c_str(), PathOf("dir/sub/loop").c_str()));
    EXPECT_FALSE(IsFileInUse(PathOf("dir")));
}
