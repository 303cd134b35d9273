/*
 * Covers the cached reader and writer, which turn small reads and writes into access to locked
 * blocks, and the memory and file sources beneath them. A CachedReader is set up with InitRead for
 * a range of a stream, used, and closed with End, which returns the final position. Bounds are
 * checked against both the stream and the range, and failed reads give zeros. CachedWriter tests
 * look at the array behind it before and after CompleteWriting. The file tests watch which blocks
 * FileCacherRead keeps and how it copes with missing or shortened files.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/CachedWriter.h"
#include "Runtime/Serialize/FileCacherRead.h"
#include "tests/Runtime/Serialize/SerializeTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// Byte i of a pattern stream is i mod 251, so any misplaced byte shows.
ByteArray PatternBytes(size_t size)
{
    // A period of 256 would hide misplaced blocks, since 7168 is 28 times 256 and every block
    // would start with the same byte. With 251 neighbouring blocks differ.
    ByteArray bytes;
    for (size_t i = 0; i < size; i++)
        bytes.push_back(uint8_t(i % 251));
    return bytes;
}

// Serves another source and records the direct reads made past its cache.
class RecordingReader : public CacheReaderBase
{
public:
    // Keeps only a reference, so the wrapped source has to outlive this object.
    explicit RecordingReader(CacheReaderBase& inner) : m_Inner(inner) {}
    void DirectRead(void* destination, size_t position, size_t size) override
    {
        // Stores position and size of each direct read in call order, which lets a test compare
        // the whole sequence at once.
        directReads.push_back(std::make_pair(position, size));
        m_Inner.DirectRead(destination, position, size);
    }
    void LockCacheBlock(int blockIndex, const uint8_t** begin, const uint8_t** end) override
    {
        locks++;
        m_Inner.LockCacheBlock(blockIndex, begin, end);
    }
    void UnlockCacheBlock(int blockIndex) override
    {
        unlocks++;
        m_Inner.UnlockCacheBlock(blockIndex);
    }
    size_t GetCacheSize() const override { return m_Inner.GetCacheSize(); }
    const char* GetPathName() const override { return m_Inner.GetPathName(); }
    size_t GetFileLength() const override { return m_Inner.GetFileLength(); }

    std::vector<std::pair<size_t, size_t>> directReads;
    int locks = 0;
    int unlocks = 0;

private:
    CacheReaderBase& m_Inner;
};

// Builds the report up to the point where the source file name begins. The end argument is the
// offending position, the limit is the bound it broke, and the comparison tells which side was
// crossed.
std::string OutOfBounds(const char* path, size_t end, const char* comparison, size_t limit)
{
    return std::string("The file '") + path + "' is corrupted! Remove it and launch kyrel again!\n[Position out of bounds! " +
           std::to_string(end) + " " + comparison + " " + std::to_string(limit) + "]\n \n(Filename: ";
}

// Gives each test a directory of its own, so files of the same name in different tests cannot
// meet.
class FileCacherTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Has to be a writable array, because mkdtemp puts the name it chose in place of the X
        // characters.
        char pattern[] = "/tmp/kyrel-serialize-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_Dir = pattern;
    }
    void TearDown() override { EXPECT_TRUE(DeleteFileOrDirectory(m_Dir)); }
    std::string WriteFile(const char* name, const ByteArray& bytes)
    {
        std::string path = m_Dir + "/" + name;
        EXPECT_TRUE(WriteBytesToFile(bytes.data(), int(bytes.size()), path));
        return path;
    }
    std::string m_Dir;
};
}

TEST(CachedReader, ReadsCrossBlockEndsAndMatchTheStream)
{
    ByteArray bytes = PatternBytes(64);
    BlockStream stream(bytes, 16);
    CachedReader reader;
    reader.InitRead(stream.Cacher(), 0, 64);

    uint16_t first;
    reader.Read(first);
    reader.Skip(12);
    EXPECT_EQ(14u, reader.GetPosition());
    uint32_t crossing;
    reader.Read(crossing); // bytes 14..17 span blocks 0 and 1
    // Bytes 14 to 17 hold 0x0E to 0x11 and the lowest address is the lowest byte. Two of them come
    // from each block and must be joined in order.
    EXPECT_EQ(0x11100F0Eu, crossing);
    EXPECT_EQ(18u, reader.GetPosition());

    uint8_t large[40];
    reader.Read(large, sizeof(large)); // 18..57 over three block ends
    for (int i = 0; i < 40; i++)
        ASSERT_EQ(18 + i, large[i]) << i;
    // The large read ended at 58, so aligning moves to 60.
    reader.Align();
    EXPECT_EQ(60u, reader.GetPosition());
    EXPECT_EQ(60u, reader.End());
}

TEST(CachedReader, LargeReadsTakeWholeBlocksStraightFromTheStream)
{
    ByteArray bytes = PatternBytes(30000);
    BlockStream stream(bytes, 7168);
    struct Case
    {
        size_t position, size;
        std::vector<std::pair<size_t, size_t>> direct;
    };
    // A direct read skips the copy through the cache, but it is made only for whole blocks and
    // only from a block boundary. The rest before and after it goes through locked blocks, so the
    // recorded list shows exactly where the reader split the request.
    const Case cases[] = {
        // 6168 bytes to the block end, less than a whole block left: no direct read.
        {1000, 10000, {}},
        // 6168 through the cache, one whole block direct, 6664 through the cache.
        {1000, 20000, {{7168, 7168}}},
        // From a block start, two whole blocks direct and 1 through the cache.
        {7168, 14337, {{7168, 14336}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        RecordingReader recording(stream.Cacher());
        std::vector<uint8_t> out(c.size);
        CachedReader reader;
        reader.InitRead(recording, 0, bytes.size());
        reader.SetPosition(c.position);
        reader.Read(out.data(), out.size());
        EXPECT_EQ(c.direct, recording.directReads);
        EXPECT_EQ(c.position + c.size, reader.End());
        for (size_t i = 0; i < c.size; i++)
            ASSERT_EQ(uint8_t((c.position + i) % 251), out[i]) << i;
        // Once End has returned, no block may remain locked, or a source with limited room could
        // not let go of it.
        EXPECT_EQ(recording.locks, recording.unlocks);
    }
}

TEST(CachedReader, ReadPastTheRangeInTheFirstBlockReportsOnceAndGivesZeros)
{
    ByteArray bytes = PatternBytes(64);
    BlockStream stream(bytes, 16);
    CachedReader reader;
    // The range ends at 10 while block 0 holds 16 bytes. The bytes up to 12 are thus in memory,
    // and only the range check keeps them from being handed out.
    reader.InitRead(stream.Cacher(), 0, 10);
    reader.Skip(8);

    ConsoleCapture capture;
    uint32_t value = 0xFFFFFFFF;
    reader.Read(value); // 8..11 against the range end 10
    EXPECT_EQ(0u, value);
    ASSERT_EQ(1u, capture.Chunks().size());
    EXPECT_EQ(0u, capture.Chunks()[0].find(OutOfBounds("none", 12, ">", 10)));
    EXPECT_EQ(0, capture.Levels()[0]);

    // From here on the reader is in its failed state: further reads still clear their destination
    // but add no report.
    value = 0xFFFFFFFF;
    reader.Read(value);
    EXPECT_EQ(0u, value);
    uint8_t many[20];
    memset(many, 0xFF, sizeof(many));
    reader.Read(many, sizeof(many));
    EXPECT_EQ(0, many[19]);
    EXPECT_TRUE(reader.IsOutOfBounds());
    // A failed read does not advance, so the end is where the last good step, the skip to 8, left
    // it.
    EXPECT_EQ(8u, reader.End());
    EXPECT_EQ(1u, capture.Chunks().size());
}

TEST(CachedReader, OneCheckReportsEveryBoundItBreaks)
{
    ByteArray bytes = PatternBytes(150);
    BlockStream stream(bytes, 16);
    CachedReader reader;
    // The range would end at 155, beyond the 150 bytes of the stream. Reading 20 bytes from 140
    // ends at 160 and so breaks both bounds, with the stream reported first.
    reader.InitRead(stream.Cacher(), 100, 55);
    reader.SetPosition(140);

    ConsoleCapture capture;
    uint8_t out[20];
    reader.Read(out, sizeof(out));
    ASSERT_EQ(2u, capture.Chunks().size());
    EXPECT_EQ(0u, capture.Chunks()[0].find(OutOfBounds("none", 160, ">", 150)));
    EXPECT_EQ(0u, capture.Chunks()[1].find(OutOfBounds("none", 160, ">", 155)));
    for (uint8_t b : out)
        EXPECT_EQ(0, b);

    // Positions before the range start are reported with "<".
    CachedReader before;
    capture.Clear();
    before.InitRead(stream.Cacher(), 100, 20);
    before.SetPosition(96);
    ASSERT_EQ(1u, capture.Chunks().size());
    EXPECT_EQ(0u, capture.Chunks()[0].find(OutOfBounds("none", 96, "<", 100)));
    // The rejected position is not taken over; the reader stays at the start of its range.
    EXPECT_EQ(100u, before.End());
}

TEST(CachedReader, StartPastTheStreamIsReportedWithoutReading)
{
    ByteArray bytes = PatternBytes(32);
    BlockStream stream(bytes, 16);
    ConsoleCapture capture;
    CachedReader reader;
    reader.InitRead(stream.Cacher(), 100, 8);
    uint32_t value = 7;
    reader.Read(value);
    EXPECT_EQ(0u, value);
    ASSERT_EQ(1u, capture.Chunks().size());
    // The report names 100, where the range starts, and not 104, where the read would have ended.
    EXPECT_EQ(0u, capture.Chunks()[0].find(OutOfBounds("none", 100, ">", 32)));
    reader.End();

    // Sums of positions cannot wrap: a huge skip is a position past the stream.
    CachedReader skipping;
    skipping.InitRead(stream.Cacher(), 4, 8);
    capture.Clear();
    // Added to position 4 this would wrap around to 1 and look valid. The sum stops at SIZE_MAX
    // instead and breaks the stream's bound of 32 as well as the range's bound of 12.
    skipping.Skip(SIZE_MAX - 2);
    ASSERT_EQ(2u, capture.Chunks().size());
    EXPECT_EQ(0u, capture.Chunks()[0].find(OutOfBounds("none", SIZE_MAX, ">", 32)));
    EXPECT_EQ(0u, capture.Chunks()[1].find(OutOfBounds("none", SIZE_MAX, ">", 12)));
    EXPECT_EQ(4u, skipping.End());
}

TEST(CachedReader, CheckCountWeighsCountsAgainstTheBytesLeft)
{
    ByteArray bytes = PatternBytes(64);
    BlockStream stream(bytes, 16);
    CachedReader reader;
    reader.InitRead(stream.Cacher(), 8, 24);
    reader.Skip(4);
    // The range ends at 32 and the position is 12, which leaves 20.
    EXPECT_EQ(20u, reader.GetBytesLeft());
    EXPECT_TRUE(reader.CheckCount(0, 4));
    // Five elements of 4 bytes use up exactly what is left, and that still counts as fitting.
    EXPECT_TRUE(reader.CheckCount(5, 4));
    EXPECT_TRUE(reader.CheckCount(20, 1));

    ConsoleCapture capture;
    EXPECT_FALSE(reader.CheckCount(6, 4));
    // A negative count is refused as well, but silently, because this reader has already made its
    // one count report.
    EXPECT_FALSE(reader.CheckCount(-1, 1));
    EXPECT_EQ(1u, capture.Chunks().size());
    EXPECT_TRUE(capture.Contains("[Count out of bounds! 6 elements of 4 bytes, 20 bytes left]"));
    reader.End();
}

TEST(CachedReader, ResourceImageQueriesWithoutAnActiveImage)
{
    ByteArray bytes = PatternBytes(16);
    BlockStream stream(bytes, 16);
    CachedReader reader;
    reader.InitRead(stream.Cacher(), 0, 16);

    ConsoleCapture capture;
    EXPECT_EQ(nullptr, reader.GetResourceImageData(0, 4));
    ASSERT_EQ(1u, capture.Chunks().size());
    EXPECT_EQ(0u, capture.Chunks()[0].find("Resource image for 'none' couldn't be loaded!\n \n(Filename: "));

    ResourceImage streamed;
    streamed.path = "/data/level1.resS";
    // Only the path of the streamed image is set; the other slots are empty.
    ResourceImage* images[kResourceImageCount] = {nullptr, nullptr, &streamed};
    reader.InitResourceImages(images);
    reader.SetActiveResourceImage(kResourceImageStreamed);
    // Offset and size are handed back with the image's path, so the caller can load the data
    // later. No image bytes are needed for that.
    StreamedResource info = reader.GetStreamedResourceInfo(4096, 100);
    EXPECT_EQ(4096u, info.offset);
    EXPECT_EQ(100u, info.size);
    EXPECT_EQ("/data/level1.resS", info.path);
    // The streamed image has no bytes in memory to hand out.
    EXPECT_EQ(nullptr, reader.GetResourceImageData(0, 1));
    // Unlike corrupt counts, every failed image query adds a report of its own.
    EXPECT_EQ(2u, capture.Chunks().size());
    reader.End();
}

TEST(CachedWriter, WritingUpToTheBlockEndMovesToTheNextBlock)
{
    ByteArray array;
    MemoryCacherWrite cacher(array);
    CachedWriter writer;
    writer.InitWrite(cacher);
    // InitWrite already locks the first block, so the array has its full size before anything is
    // written.
    EXPECT_EQ(256u, array.size());

    std::vector<uint8_t> block(256, 0xAB);
    writer.Write(block.data(), block.size());
    // The position sits exactly on the boundary. The writer moves on at once instead of waiting
    // for the next byte, which is why the array has grown although block 1 is still empty.
    EXPECT_EQ(256u, writer.GetPosition());
    EXPECT_EQ(512u, array.size()); // block 1 is locked

    writer.WriteByte(1);
    // Goes from 257 to 260 and has to write zeros on the way; the gap is checked below.
    writer.Align();
    EXPECT_EQ(260u, writer.GetPosition());
    uint64_t wide = 0x0102030405060708ull;
    writer.Write(wide);
    EXPECT_TRUE(writer.CompleteWriting());
    // The array was 512 bytes for its two blocks. Completing cuts it to the 260 + 8 bytes written
    // and gives the spare capacity back too.
    ASSERT_EQ(268u, array.size());
    EXPECT_EQ(268u, array.capacity());
    EXPECT_EQ(0xAB, array[255]);
    EXPECT_EQ(1, array[256]);
    EXPECT_EQ(0, array[257]);
    EXPECT_EQ(0, array[259]);
    EXPECT_EQ(8, array[260]);
    EXPECT_EQ(1, array[267]);
}

TEST(CachedWriter, ValuesCrossingSmallBlocksLandInOrder)
{
    ByteArray array;
    // With blocks of 8 bytes and records of 5, the second record covers bytes 5 to 9, so its
    // integer is split between two blocks.
    MemoryCacherWrite cacher(array, 8);
    CachedWriter writer;
    writer.InitWrite(cacher);
    for (uint32_t i = 0; i < 10; i++)
    {
        writer.WriteByte(uint8_t(0xF0 + i));
        writer.Write(i * 0x01010101u);
    }
    EXPECT_TRUE(writer.CompleteWriting());
    ASSERT_EQ(50u, array.size());
    for (uint32_t i = 0; i < 10; i++)
    {
        EXPECT_EQ(0xF0 + i, array[i * 5]);
        uint32_t value;
        memcpy(&value, &array[i * 5 + 1], 4);
        EXPECT_EQ(i * 0x01010101u, value);
    }
}

TEST(MemoryCacher, BlocksAndAddresses)
{
    ByteArray bytes = PatternBytes(40);
    BlockStream stream(bytes, 16);
    const uint8_t* begin;
    const uint8_t* end;
    stream.Cacher().LockCacheBlock(2, &begin, &end);
    EXPECT_EQ(bytes.data() + 32, begin);
    EXPECT_EQ(8, end - begin); // the last block holds what is left
    stream.Cacher().LockCacheBlock(3, &begin, &end);
    EXPECT_EQ(begin, end); // past the stream: empty, no table entry read
    EXPECT_EQ(bytes.data(), stream.Cacher().GetAddressOfMemory());

    uint8_t out[20];
    // Covers bytes 14 to 33: the last two of block 0, the whole of block 1 and the first two of
    // block 2.
    ReadFileCache(stream.Cacher(), out, 14, sizeof(out));
    EXPECT_EQ(14, out[0]);
    EXPECT_EQ(33, out[19]);

    ByteArray array;
    MemoryCacherWrite writer(array);
    ConsoleCapture capture;
    EXPECT_EQ(nullptr, writer.GetAddressOfMemory());
    EXPECT_TRUE(capture.Contains("GetAddressOfMemory called on CacheWriterBase which does not support it"));
}

TEST_F(FileCacherTest, FileCacherKeepsTheMostRecentlyUsedBlocks)
{
    std::string path = WriteFile("data.bin", PatternBytes(100));
    const uint8_t* begin;
    const uint8_t* end;

    // Each block unlocked before the next: block 0 goes when block 2 comes.
    {
        // Room for two blocks of 32 bytes. The 100-byte file has four, so loading a third has to
        // push one out.
        FileCacherRead cacher(path, 32, 2);
        for (int b = 0; b < 3; b++)
        {
            cacher.LockCacheBlock(b, &begin, &end);
            cacher.UnlockCacheBlock(b);
        }
        EXPECT_EQ(2, cacher.GetCachedBlockCount());
        EXPECT_FALSE(cacher.IsBlockCached(0));
        EXPECT_TRUE(cacher.IsBlockCached(1));
        EXPECT_TRUE(cacher.IsBlockCached(2));
    }
    // Block 0 still locked: block 1 goes instead.
    {
        FileCacherRead cacher(path, 32, 2);
        cacher.LockCacheBlock(0, &begin, &end);
        cacher.LockCacheBlock(1, &begin, &end);
        cacher.UnlockCacheBlock(1);
        // Block 0 is older but locked, and its address is still in use by the caller, so the
        // unlocked block 1 has to make way.
        cacher.LockCacheBlock(2, &begin, &end);
        EXPECT_TRUE(cacher.IsBlockCached(0));
        EXPECT_FALSE(cacher.IsBlockCached(1));
        EXPECT_TRUE(cacher.IsBlockCached(2));
        cacher.UnlockCacheBlock(2);
        cacher.UnlockCacheBlock(0);
    }
    // Both locked: the map grows, and shrinks again as locks are released.
    {
        FileCacherRead cacher(path, 32, 2);
        cacher.LockCacheBlock(0, &begin, &end);
        cacher.LockCacheBlock(1, &begin, &end);
        cacher.LockCacheBlock(2, &begin, &end);
        EXPECT_EQ(3, cacher.GetCachedBlockCount());
        // The cache is one block over its limit, so this block is dropped as soon as its lock is
        // released instead of waiting for the next load.
        cacher.UnlockCacheBlock(1);
        EXPECT_EQ(2, cacher.GetCachedBlockCount());
        EXPECT_FALSE(cacher.IsBlockCached(1));
        cacher.UnlockCacheBlock(0);
        cacher.UnlockCacheBlock(2);
    }
}

TEST_F(FileCacherTest, FileCacherServesTheFileAndReportsItsProblems)
{
    std::string path = WriteFile("data.bin", PatternBytes(100));
    FileCacherRead cacher(path, 32, 2);
    EXPECT_EQ(100u, cacher.GetFileLength());
    EXPECT_EQ(path, std::string(cacher.GetPathName()));

    const uint8_t* begin;
    const uint8_t* end;
    cacher.LockCacheBlock(3, &begin, &end);
    // Block 3 starts at 96 and the file ends at 100.
    EXPECT_EQ(4, end - begin); // last block: the remaining bytes
    EXPECT_EQ(96, begin[0]);
    cacher.UnlockCacheBlock(3);

    // Objects of a file read through a reader over it, blocks crossing included.
    CachedReader reader;
    reader.InitRead(cacher, 30, 40);
    uint32_t value;
    reader.Read(value);
    // Bytes 30 to 33 cross the block end at 32, and their values 0x1E to 0x21 appear with the
    // lowest byte last.
    EXPECT_EQ(0x21201F1Eu, value);
    reader.SetPosition(66);
    reader.Read(value);
    EXPECT_EQ(0x45444342u, value);
    // The last read ends exactly at the range end, 30 + 40, which is allowed.
    EXPECT_EQ(70u, reader.End());

    ConsoleCapture capture;
    uint8_t out[16];
    memset(out, 0xFF, sizeof(out));
    // Asks for bytes 92 to 107 of a 100-byte file. The first eight are real, and the rest of the
    // buffer must be cleared, not left at 0xFF.
    cacher.DirectRead(out, 92, 16);
    EXPECT_EQ(99, out[7]);
    EXPECT_EQ(0, out[8]); // past the file: zeros
    ASSERT_EQ(1u, capture.Chunks().size());
    EXPECT_EQ(0u, capture.Chunks()[0].find("m_FileSize - position < size\n \n(Filename: "));

    capture.Clear();
    EXPECT_EQ(nullptr, cacher.GetAddressOfMemory());
    EXPECT_TRUE(capture.Contains("GetAddressOfMemory called on CacheReaderBase which does not support it"));
}

TEST_F(FileCacherTest, FileCacherBlocksAcrossReadWindowsAndAFileThatShrank)
{
    // Larger than the read-ahead window, with blocks that straddle its edges out of order.
    const ByteArray bytes = PatternBytes(300000);
    std::string path = WriteFile("large.bin", bytes);
    FileCacherRead cacher(path, 7168, 2);
    // Rounds up to count the partial block at the end: 42 blocks, of which the last holds 6112
    // bytes.
    const int blockCount = int((bytes.size() + 7167) / 7168);
    const uint8_t* begin;
    const uint8_t* end;
    // Jumps forwards and backwards so that a window filled for one block has to be replaced for
    // the next. The last index equals blockCount - 1, so that block is asked for twice in a row.
    for (int b : {0, 1, 18, 17, 19, 40, 2, blockCount - 1, 41})
    {
        cacher.LockCacheBlock(b, &begin, &end);
        const size_t start = size_t(b) * 7168;
        const size_t length = std::min<size_t>(7168, bytes.size() - start);
        ASSERT_EQ(ptrdiff_t(length), end - begin) << "block " << b;
        EXPECT_EQ(0, memcmp(bytes.data() + start, begin, length)) << "block " << b;
        cacher.UnlockCacheBlock(b);
    }

    // Cut short after the window was filled: blocks past the new end read as zeros.
    FileCacherRead shrinking(path, 7168, 2);
    shrinking.LockCacheBlock(0, &begin, &end);
    shrinking.UnlockCacheBlock(0);
    ASSERT_EQ(0, truncate(path.c_str(), 20000));
    shrinking.LockCacheBlock(30, &begin, &end);
    // The cacher goes by the length it found when it was opened. Block 30 starts at 215040, within
    // the old 300000 bytes, so it keeps its full size even though the file no longer reaches it.
    EXPECT_EQ(7168, end - begin);
    EXPECT_TRUE(std::all_of(begin, end, [](uint8_t value) { return value == 0; }));
    shrinking.UnlockCacheBlock(30);
}

TEST_F(FileCacherTest, FileCacherOverAMissingFileStaysUsable)
{
    std::string path = m_Dir + "/missing.bin";
    ConsoleCapture capture;
    FileCacherRead cacher(path, 32, 2);
    ASSERT_EQ(1u, capture.Chunks().size());
    EXPECT_EQ(0u, capture.Chunks()[0].find("Could not open file " + path + " for read\n \n(Filename: "));
    // A file that cannot be opened counts as empty, so later reads fail at the ordinary bounds
    // check and need no special handling.
    EXPECT_EQ(0u, cacher.GetFileLength());

    capture.Clear();
    CachedReader reader;
    reader.InitRead(cacher, 0, 8);
    uint32_t value = 5;
    reader.Read(value);
    EXPECT_EQ(0u, value);
    // The reader's report takes the path from its source: reading 4 bytes ends at 4, past a stream
    // of length 0.
    EXPECT_TRUE(capture.Contains(OutOfBounds(path.c_str(), 4, ">", 0)));
    reader.End();
}
