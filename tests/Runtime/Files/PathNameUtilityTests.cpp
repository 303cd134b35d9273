/*
 * Checks the path string functions with tables of inputs and expected results; no case needs a
 * file to exist. The tables run mostly through the edges: empty strings, leading and trailing
 * separators, dots in odd places and backslashes. On a mismatch the input is added to the output,
 * because the line number alone would not tell which row failed.
 */
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Files/PathNameUtility.h"

struct PathCase
{
    const char* input;
    const char* expected;
};

struct PathPairCase
{
    const char* a;
    const char* b;
    const char* expected;
};

TEST(PathNames, AppendPathName)
{
    // Exactly one "/" ends up between two non-empty parts: "a/" and "/b" share theirs, "a" and "b"
    // get one added. An empty side adds no separator.
    const PathPairCase cases[] = {
        {"a/", "/b", "a/b"}, {"a", "b", "a/b"}, {"", "b", "b"}, {"a", "", "a"},
        {"a/", "b", "a/b"},  {"a", "/b", "a/b"}, {"/", "/", "/"}, {"", "", ""},
    };
    for (const PathPairCase& c : cases)
        EXPECT_EQ(c.expected, AppendPathName(c.a, c.b)) << c.a << " + " << c.b;

    EXPECT_EQ("a.png", AppendPathNameExtension("a", "png"));
    // An empty extension adds no dot either.
    EXPECT_EQ("a", AppendPathNameExtension("a", ""));
}

TEST(PathNames, ExtensionsAndComponents)
{
    struct Case { const char* path; const char* extension; const char* withoutExtension; const char* last; const char* withoutLast; };
    // Only a dot in the last component counts, so "dir.x/file" has no extension, and of "b.tar.gz"
    // only "gz" is one. "/abs/f." has an empty extension but still loses its dot, and for
    // ".hidden" the whole name after the dot is the extension.
    const Case cases[] = {
        {"dir.x/file", "", "dir.x/file", "file", "dir.x"},
        {"a/b.tar.gz", "gz", "a/b.tar", "b.tar.gz", "a"},
        {"a/b.c", "c", "a/b", "b.c", "a"},
        {"noext", "", "noext", "noext", ""},
        {"a/", "", "a/", "", "a"},
        {"/abs/f.", "", "/abs/f", "f.", "/abs"},
        {".hidden", "hidden", "", ".hidden", ""},
        {"", "", "", "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.extension, GetPathNameExtension(c.path));
        EXPECT_EQ(c.withoutExtension, DeletePathNameExtension(c.path));
        EXPECT_EQ(c.last, GetLastPathNameComponent(c.path));
        EXPECT_EQ(c.withoutLast, DeleteLastPathNameComponent(c.path));
    }
}

TEST(PathNames, SplitStringLeavesOutEmptyPieces)
{
    std::string text = "//a/bc///d/";
    EngineVector<EngineString> parts = SplitString(text.data(), text.size(), '/');
    // Leading, repeated and trailing separators would give five empty pieces here; just the three
    // with text remain.
    ASSERT_EQ(3u, parts.size());
    EXPECT_EQ("a", parts[0]);
    EXPECT_EQ("bc", parts[1]);
    EXPECT_EQ("d", parts[2]);

    // Only length characters are read.
    EXPECT_EQ(1u, SplitString("ab/cd", 2, '/').size());
    EXPECT_TRUE(SplitString("", 0, '/').empty());
}

TEST(PathNames, StripPathPrefixes)
{
    // Results use "/" even when the input had backslashes. For the UNC forms both server and share
    // go, so "//server/share/a" becomes "/a".
    const PathCase cases[] = {
        {"C:\\a\\b", "/a/b"},
        {"//?/C:/a/b", "/a/b"},
        {"//?/UNC/server/share/a", "/a"},
        {"//?/UNC/s/share/a", "/a"},
        {"//server/share/a", "/a"},
        {"\\\\server\\share\\a\\b", "/a/b"},
        {"//./device/x", "/x"},
        {"/plain/path", "/plain/path"},
        {"relative/path", "relative/path"},
        // Too few separators: the removal stops at the last one found.
        {"//server/share", "/share"},
        {"//server", "//server"},
        {"//?/", "/"},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(c.expected, StripPathPrefixes(c.input)) << c.input;
}

TEST(PathNames, NormalizePath)
{
    struct Case { const char* input; int flags; const char* expected; };
    // A ".." cancels the folder before it; in "a/b/../../.." two of them use up b and a, and the
    // third stays. The relative flag also drops a leading "/" and any leading ".." that remains.
    // One trailing "/" is kept after a folder, but "/" alone becomes empty.
    const Case cases[] = {
        {"/a/./b/../c/", kNormalizePathDefault, "/a/c/"},
        {"../x", kNormalizePathDefault, "../x"},
        {"/", kNormalizePathDefault, ""},
        {"", kNormalizePathDefault, ""},
        {"/a//b", kNormalizePathRelative, "a/b"},
        {"../x", kNormalizePathRelative, "x"},
        {"a/b/../../..", kNormalizePathDefault, ".."},
        {"a/../../x", kNormalizePathDefault, "../x"},
        {"../../x", kNormalizePathDefault, "../../x"},
        {"../../x", kNormalizePathRelative, "x"},
        {"./a/.", kNormalizePathDefault, "a"},
        {"a///b////", kNormalizePathDefault, "a/b/"},
        {"C:\\dir\\..\\file.txt", kNormalizePathDefault, "/file.txt"},
        {"/a/b/", kNormalizePathRelative, "a/b/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, NormalizePath(c.input, c.flags)) << c.input << " flags " << c.flags;
}

TEST(PathNames, PathStartsWithFolder)
{
    struct Case { const char* path; const char* folder; bool expected; };
    // Case is ignored, but the match must end at a folder boundary: "Assets/Sprites2" is not
    // inside "Assets/Sprites". A folder given with a trailing "/" brings its own boundary, and the
    // empty folder contains every path.
    const Case cases[] = {
        {"Assets/Sprites/a.png", "assets/sprites", true},
        {"Assets/Sprites2/a.png", "Assets/Sprites", false},
        {"Assets/Sprites", "ASSETS/SPRITES", true},
        {"Assets/Sprites2", "Assets/", true},
        {"anything", "", true},
        {"Ass", "Assets", false},
        {"Assets", "Ass", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, PathStartsWithFolder(c.path, c.folder)) << c.path << " in " << c.folder;
}
