// The disk cache: names, info files, expiry, eviction, the temporary folders and downloads
// written into the cache.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <chrono>
#include <ctime>
#include <thread>
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Utilities/DataFolders.h"
#include "Runtime/Web/CachingManager.h"
#include "Runtime/Web/WWW.h"
#include "Runtime/Web/WebStream.h"
#include "tests/Runtime/Web/HandDrivenWebRequest.h"
#include "platform/ios/PlatformInfo.h"
#include "platform/ios/PlatformPaths.h"
#include "tools/lib/WebFileWriter.h"

namespace
{
// A fresh library folder per test; the manager starts over in it.
class WebCacheTest : public ::testing::Test
{
protected:
    // The library path is set before the manager is reset, so the next manager can only start in
    // the new folder.
    void SetUp() override
    {
        char pattern[] = "/tmp/kyrel-webcache-XXXXXX";
        m_Library = mkdtemp(pattern);
        SetLibraryPath(m_Library);
        ResetCachingManagerForTests();
    }
    // The manager goes first, while its folder still exists; the folder is deleted last.
    void TearDown() override
    {
        ResetCachingManagerForTests();
        SetLibraryPath("");
        DeleteFileOrDirectory(m_Library);
    }
    std::string Shared() const { return m_Library + "/KyrelCache/Shared"; }
    // Leaves a folder as an earlier run would have: one data file and an info file with the given
    // time stamp. Call it before StartCache, so that the scan finds it.
    void MakeCachedFolder(const std::string& name, int64_t timeStamp, size_t bytes)
    {
        const std::string folder = Shared() + "/" + name;
        CreateDirectoryRecursive(folder);
        std::string data(bytes, 'x');
        WriteBytesToFile(data.data(), int(data.size()), folder + "/file");
        WriteCacheInfoFile(folder, {"file"}, timeStamp);
    }
    // Waits for the scan to end, since entries, sizes and deleted folders cannot be checked
    // reliably while it is still going on.
    WebCache& StartCache()
    {
        WebCache* cache = GetCachingManager()->GetCurrentCache();
        cache->WaitForScan();
        return *cache;
    }
    std::string m_Library;
};


// Plays the part of the main loop: streams are updated before each check, because finished work is
// only taken up there. Gives up with false after 4000 × 5 ms, about 20 seconds.
bool WebCacheRunUntilDone(WWW* request)
{
    for (int i = 0; i < 4000; ++i)
    {
        UpdateAllWebStreams();
        if (WWW::IsDone(request))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}
} // namespace

TEST(WebCacheNames, NameForURL)
{
    // Only the last part of the path counts, without the query. Version 3 appends "@3", version 0
    // appends nothing, and a negative version keeps its sign.
    struct Case
    {
        const char* url;
        int version;
        const char* hashed;
    } cases[] = {{"http://host/data/level1.dat?x=1", 3, "level1.dat@3"},
                 {"http://host/data/level1.dat?x=1", 0, "level1.dat"},
                 {"level1.dat", -2, "level1.dat@-2"},
                 {"http://host/dir/", 0, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(Sha1HexDigest(c.hashed, strlen(c.hashed)), WebCache::NameForURL(c.url, c.version)) << c.url;
}

TEST(WebCacheInfo, ParseCases)
{
    // The lines are a leading -1, the time, the name count and the names. A wrong first line fails
    // before the time is read, so it stays 0. Blank lines are skipped. A count of 2 with one name
    // fails but keeps what was read, while names beyond the count are ignored. A count of 0 is
    // only an error when names are asked for. 8000000000 does not fit in 32 bits, and a count of
    // 4000000000 must simply run out of lines.
    struct Case
    {
        const char* text;
        bool withNames;
        bool ok;
        int64_t time;
        size_t names;
    } cases[] = {
        {"-1\n100\n2\nname\n", true, false, 100, 1},
        {"-1\n100\n0\n", true, false, 100, 0},
        {"-1\n100\n0\n", false, true, 100, 0},
        {"5\n100\n0\nx\n", true, false, 0, 0},
        {"-1\n\n100\n\n1\n\nonly\n", true, true, 100, 1},
        {"-1\n100\n1\na\nb\n", true, true, 100, 1},
        {"-1\n8000000000\n0\n", false, true, 8000000000, 0},
        {"-1\n100\n4000000000\nx\n", true, false, 100, 1},
        {"", false, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        int64_t time = 0;
        std::vector<std::string> names;
        // A null names pointer means the caller does not want them; the outputs are checked for
        // failed parses too.
        EXPECT_EQ(c.ok, ParseCacheInfoText(c.text, &time, c.withNames ? &names : nullptr)) << c.text;
        EXPECT_EQ(c.time, time) << c.text;
        EXPECT_EQ(c.names, names.size()) << c.text;
    }
}

TEST_F(WebCacheTest, InfoFileRoundTrip)
{
    CreateDirectoryRecursive(m_Library + "/f");
    // The return value is the number of bytes written: 3 + 3 + 2 + 2 + 6 = 16.
    EXPECT_EQ(int32_t(strlen("-1\n42\n2\na\nsub/b\n")), WriteCacheInfoFile(m_Library + "/f", {"a", "sub/b"}, 42));
    int64_t time = 0;
    std::vector<std::string> names;
    EXPECT_TRUE(ReadCacheInfoFile(m_Library + "/f", &time, &names));
    EXPECT_EQ(42, time);
    EXPECT_EQ((std::vector<std::string>{"a", "sub/b"}), names);
    // The folder is not made on demand, so nothing is written.
    EXPECT_EQ(0, WriteCacheInfoFile(m_Library + "/missing/folder", {}, 1));
}

TEST_F(WebCacheTest, ScanExpiresOldFoldersAndCountsTheRest)
{
    // The two ages lie a day on either side of 150 days, so one folder expires and the other
    // stays.
    const int64_t now = int64_t(time(nullptr));
    MakeCachedFolder("old", now - 151LL * 86400, 10);
    MakeCachedFolder("recent@7", now - 149LL * 86400, 20);
    MakeCachedFolder("noinfo", 0, 5);
    // Data without an info file must survive the scan and be listed with time stamp 0.
    DeleteFileOrDirectory(Shared() + "/noinfo/__info");
    WebCache& cache = StartCache();
    EXPECT_FALSE(IsDirectoryCreated(Shared() + "/old"));
    EXPECT_TRUE(IsDirectoryCreated(Shared() + "/recent@7"));
    const std::vector<CachedFileEntry> entries = cache.GetEntries();
    // Entries come oldest first, which is also the order of eviction.
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(0, entries[0].timeStamp); // without info: first to go
    EXPECT_EQ(7, entries[1].version);
    // Info files count as used space. The fixed part of the text is 11 bytes and a ten-digit time
    // adds 10, so the sum is 5 + 20 + 21 = 46.
    EXPECT_EQ(uint64_t(5 + 20 + strlen("-1\n\n1\nfile\n") + std::to_string(now - 149LL * 86400).size()), cache.GetUsed());
    // The ten seconds are slack between the clock reading above and the cache's own.
    EXPECT_GT(cache.GetExpiration(), now + kWebCacheExpirationDelay - 10);
}

TEST_F(WebCacheTest, EvictionOldestFirstKeepsFoldersInUse)
{
    const int64_t now = int64_t(time(nullptr));
    MakeCachedFolder("a", now - 300, 1000);
    MakeCachedFolder("b", now - 200, 1000);
    MakeCachedFolder("c", now - 100, 1000);
    // "a" is being read by someone: it stays.
    const int held = open((Shared() + "/a/file").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    // flock belongs to the open file, not to the process, so the cache's own attempt on a
    // separately opened descriptor conflicts with this one.
    ASSERT_EQ(0, flock(held, LOCK_EX));
    WebCache& cache = StartCache();
    EXPECT_TRUE(cache.FreeSpace(1u << 30)); // no limit: nothing goes
    EXPECT_EQ(3u, cache.GetEntries().size());
    const uint64_t used = cache.GetUsed();
    // This leaves 500 bytes of room and the next line asks for 1200, so at least 700 must go. "a"
    // is oldest but locked, so "b" goes with its 1000 bytes and its info file, which is enough for
    // "c" to stay.
    cache.SetMaximum(used + 500);
    EXPECT_TRUE(cache.FreeSpace(1200));
    EXPECT_TRUE(IsDirectoryCreated(Shared() + "/a"));
    EXPECT_FALSE(IsDirectoryCreated(Shared() + "/b"));
    EXPECT_TRUE(IsDirectoryCreated(Shared() + "/c"));
    // Used above the maximum: the room is 0, not a wrapped huge number.
    cache.SetMaximum(10);
    EXPECT_EQ(0u, cache.GetRoom());
    // A megabyte can never fit under a maximum of 10, so this fails whatever is evicted, and even
    // then the locked folder stays.
    EXPECT_FALSE(cache.FreeSpace(1u << 20));
    EXPECT_TRUE(IsDirectoryCreated(Shared() + "/a"));
    // Closing the only descriptor also drops the lock.
    close(held);
}

TEST_F(WebCacheTest, TempCleanedOnlyUnderTheRoot)
{
    const std::string temp = m_Library + "/KyrelCache/Temp";
    CreateDirectoryRecursive(temp + "/stale");
    CreateDirectoryRecursive(temp + "/running");
    WriteBytesToFile("", 0, temp + "/running/__lock");
    const int held = open((temp + "/running/__lock").c_str(), O_WRONLY);
    // The held lock marks the folder as in use by a running download; "stale" has none and is
    // removed when the cache starts.
    ASSERT_EQ(0, flock(held, LOCK_EX));
    StartCache();
    EXPECT_FALSE(IsDirectoryCreated(temp + "/stale"));
    EXPECT_TRUE(IsDirectoryCreated(temp + "/running"));
    close(held);

    // Without a library folder there is no cache, and no "Temp" anywhere else is touched.
    ResetCachingManagerForTests();
    SetLibraryPath("");
    // The documents path is kept and put back by hand, since it is process-wide and TearDown only
    // clears the library path.
    const std::string documents = GetDocumentsPath();
    SetDocumentsPath("/");
    EXPECT_EQ("", GetCacheRoot());
    EXPECT_EQ(nullptr, GetCachingManager());
    CleanTempCacheFolder();
    SetDocumentsPath(documents);
}

TEST_F(WebCacheTest, CachedDownloadsLandInShared)
{
    std::vector<uint8_t> big(250000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i % 251);
    // Covers a file large enough to arrive in many pieces (uncompressed, at least 63 of 4000
    // bytes), a file that needs a subfolder, and an empty file that receives no bytes but must
    // still be created.
    const std::vector<WebFileWriterEntry> files = {{"level0", big}, {"sub/shared.assets", {1, 2, 3}}, {"empty", {}}};
    for (bool compressed : {true, false})
    {
        for (int round = 0; round < 2; ++round) // the second replaces the first
        {
            WebFileWriterOptions options;
            options.compressed = compressed;
            options.lzmaPreset = 1;
            HandDrivenWebRequest* request = new HandDrivenWebRequest("http://127.0.0.1/bundles/pack.kyrel?t=1", true, 4);
            request->DeliverAll(WriteWebFile(files, options), 4000);
            ASSERT_TRUE(WebCacheRunUntilDone(request));
            ASSERT_EQ(nullptr, request->GetError()) << request->GetError();
            EXPECT_TRUE(request->IsCached());
            WWW::Release(request);
            // The name hashed is the last part of the URL without its query, plus "@4" for the
            // version: 12 characters.
            const std::string folder = Shared() + "/" + Sha1HexDigest("pack.kyrel@4", 12);
            EXPECT_EQ(int64_t(big.size()), GetFileLength(folder + "/level0"));
            EXPECT_EQ(3, GetFileLength(folder + "/sub/shared.assets"));
            EXPECT_TRUE(IsFileCreated(folder + "/empty"));
            // The lock file is only for the time of the download and must not end up among the
            // cached files.
            EXPECT_FALSE(IsFileCreated(folder + "/__lock"));
            std::vector<std::string> names;
            EXPECT_TRUE(ReadCacheInfoFile(folder, nullptr, &names));
            EXPECT_EQ((std::vector<std::string>{"level0", "sub/shared.assets", "empty"}), names);
            PathSet temp;
            // Nothing may stay behind in the temporary folder, also when the download replaced an
            // existing one.
            ListDirectory(m_Library + "/KyrelCache/Temp", temp);
            EXPECT_TRUE(temp.empty());
        }
    }
}

TEST_F(WebCacheTest, NoRoomFallsBackToMemory)
{
    WebCache& cache = StartCache();
    // Ten bytes cannot hold the 5000-byte file. That is not an error for the request: it completes
    // from memory and merely reports that it is not cached.
    cache.SetMaximum(10);
    HandDrivenWebRequest* request = new HandDrivenWebRequest("http://127.0.0.1/x.kyrel", true, 0);
    WebFileWriterOptions options;
    request->DeliverAll(WriteWebFile({{"a", std::vector<uint8_t>(5000, 1)}}, options), 4000);
    ASSERT_TRUE(WebCacheRunUntilDone(request));
    EXPECT_EQ(nullptr, request->GetError());
    EXPECT_FALSE(request->IsCached());
    EXPECT_EQ(kFileStreamCompressedMemory, request->GetWebStream()->GetFileStreamKind());
    WWW::Release(request);
}

TEST_F(WebCacheTest, FailedFileWriteIsNotCached)
{
    StartCache();
    // "a" is a file, so "a/b" cannot be made: the second chunk fails, nothing is cached.
    WebFileWriterOptions options;
    // Uncompressed, the 200000 bytes of "a" take at least 50 pieces, so the failure comes well
    // after the download has begun.
    options.compressed = false;
    HandDrivenWebRequest* request = new HandDrivenWebRequest("http://127.0.0.1/clash.kyrel", true, 0);
    request->DeliverAll(WriteWebFile({{"a", std::vector<uint8_t>(200000, 1)}, {"a/b", {2}}}, options), 4000);
    ASSERT_TRUE(WebCacheRunUntilDone(request));
    ASSERT_NE(nullptr, request->GetError());
    // Position 0 means the error starts with this text; whatever follows it is left open.
    EXPECT_EQ(0u, std::string(request->GetError()).find("Couldn't write to cache file!")) << request->GetError();
    WWW::Release(request);
    // The bare file name gives the same folder name as the full URL, because only the last part of
    // the path is hashed.
    EXPECT_FALSE(IsDirectoryCreated(Shared() + "/" + WebCache::NameForURL("clash.kyrel", 0)));
}
