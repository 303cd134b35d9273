/*
 * Exercises folder creation against the real file system: missing levels, a regular file in the
 * way, relative and absolute paths, and data paths that are made when they are first asked for.
 * The fixture gives each test its own root folder. The documents path, the caches path and the
 * current directory are process-wide settings, so the fixture puts them back after each test,
 * before it deletes the root.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Utilities/DataFolders.h"
#include "platform/ios/PlatformInfo.h"

namespace
{
bool IsDirectory(const std::string& path)
{
    // A path that does not exist makes stat fail and so counts as "not a folder". Links are
    // followed, so a link to a folder counts as one.
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// ASSERT_NE returns from the function it is in, so this helper must return void, and a failure
// here does not stop the calling test.
void WriteFile(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(nullptr, f);
    fputs("x", f);
    fclose(f);
}

// Every test works inside a fresh temporary folder, removed afterwards.
struct DataFoldersTest : testing::Test
{
    std::string root;
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/kyrel-datafolders-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        root = pattern;
    }
    void TearDown() override
    {
        SetDocumentsPath("");
        SetCachesPath("");
        ResetCurrentDirectory();
        DeleteFileOrDirectory(root);
    }
};
} // namespace

TEST_F(DataFoldersTest, CreatesEveryMissingLevel)
{
    ASSERT_EQ(0, mkdir((root + "/a").c_str(), 0755));
    EXPECT_TRUE(CreateDirectoryRecursive(root + "/a/b/c"));
    EXPECT_TRUE(IsDirectory(root + "/a/b"));
    EXPECT_TRUE(IsDirectory(root + "/a/b/c"));
    // Existing folders are fine, with or without a trailing "/".
    EXPECT_TRUE(CreateDirectoryRecursive(root + "/a/b/c"));
    EXPECT_TRUE(CreateDirectoryRecursive(root + "/a/b/"));
    EXPECT_TRUE(CreateDirectoryRecursive(root + "/x/y/z/"));
    EXPECT_TRUE(IsDirectory(root + "/x/y/z"));
    // The root has no parent and no name to make, yet it exists, so the call must succeed.
    EXPECT_TRUE(CreateDirectoryRecursive("/"));
}

TEST_F(DataFoldersTest, RegularFileInTheWayFails)
{
    ASSERT_EQ(0, mkdir((root + "/a").c_str(), 0755));
    WriteFile(root + "/a/b");
    EXPECT_FALSE(CreateDirectoryRecursive(root + "/a/b/c"));
    // Existing is not enough: the last level must be a folder too.
    EXPECT_FALSE(CreateDirectoryRecursive(root + "/a/b"));
    EXPECT_FALSE(IsDirectory(root + "/a/b/c"));
}

TEST_F(DataFoldersTest, PathWithoutSlashIsMadeInTheCurrentDirectory)
{
    SetCurrentDirectory(root);
    EXPECT_TRUE(CreateDirectoryRecursive("plain"));
    EXPECT_TRUE(IsDirectory(root + "/plain"));
    EXPECT_TRUE(CreateDirectoryRecursive("rel/deeper"));
    EXPECT_TRUE(IsDirectory(root + "/rel/deeper"));
}

TEST_F(DataFoldersTest, AbsolutePathsDoNotDependOnTheCurrentDirectory)
{
    ResetCurrentDirectory();
    EXPECT_TRUE(CreateDirectoryRecursive(root + "/abs/one"));
    EXPECT_TRUE(IsDirectory(root + "/abs/one"));
}

TEST_F(DataFoldersTest, DataPathsAreCreatedOnFirstUse)
{
    SetDocumentsPath(root + "/docs/kyrel");
    SetCachesPath(root + "/caches/kyrel");
    EXPECT_EQ(root + "/docs/kyrel", GetPersistentDataPath());
    EXPECT_EQ(root + "/caches/kyrel", GetCachesDataPath());
    EXPECT_TRUE(IsDirectory(root + "/docs/kyrel"));
    EXPECT_TRUE(IsDirectory(root + "/caches/kyrel"));
}

TEST_F(DataFoldersTest, DataPathThatCannotBeMadeIsEmpty)
{
    // The file blocks the two paths differently: it is a parent of the documents path, but it is
    // the caches path itself.
    WriteFile(root + "/file");
    SetDocumentsPath(root + "/file/docs");
    SetCachesPath(root + "/file");
    EXPECT_EQ("", GetPersistentDataPath());
    EXPECT_EQ("", GetCachesDataPath());
}
