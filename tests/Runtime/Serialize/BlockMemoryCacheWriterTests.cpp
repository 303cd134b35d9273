/*
 * Checks the writer that keeps a stream in separate 256-byte memory blocks. Locking a block
 * creates it together with those before it, unlocking only lowers the lock count, and
 * CompleteWriting records the length and drops surplus blocks. A CachedWriter fills the blocks,
 * and MemoryCacherReadBlocks then lets a CachedReader read them where they lie.
 */
#include <cstdint>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/CachedReader.h"
#include "Runtime/Serialize/CachedWriter.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
TEST(BlockMemoryCacheWriter, LocksBlocksOnDemandAndTrimsToTheLength)
{
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    EXPECT_EQ(256u, writer.GetCacheSize());
    EXPECT_STREQ("MemoryStream", writer.GetPathName());
    EXPECT_EQ(0u, writer.GetBlockCount());

    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    writer.LockCacheBlock(3, &begin, &end);
    EXPECT_EQ(4u, writer.GetBlockCount()) << "every block up to the index";
    EXPECT_EQ(writer.GetBlocks()[3], begin);
    EXPECT_EQ(256, end - begin);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(begin) % 16);
    EXPECT_EQ(1, writer.GetLockCount());
    writer.UnlockCacheBlock(3);
    EXPECT_EQ(0, writer.GetLockCount());

    // (length / 256) + 1 blocks are kept.
    const struct
    {
        // A length that is an exact multiple keeps one block more than its data fills: 512 / 256 +
        // 1 is 3. For the same reason a length of 0 still keeps one block.
        size_t length;
        size_t blocks;
    } cases[] = {{700, 3}, {512, 3}, {255, 1}, {0, 1}};
    for (const auto& c : cases)
    {
        // Brings the list back to four blocks, so that each length is trimmed from the same state.
        writer.LockCacheBlock(3, &begin, &end);
        writer.UnlockCacheBlock(3);
        EXPECT_TRUE(writer.CompleteWriting(c.length));
        EXPECT_EQ(c.length, writer.GetFileLength());
        EXPECT_EQ(c.blocks, writer.GetBlockCount()) << "length " << c.length;
    }
}

TEST(BlockMemoryCacheWriter, BlocksNeverMoveWhenTheListGrows)
{
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    uint8_t* begin = nullptr;
    uint8_t* end = nullptr;
    writer.LockCacheBlock(0, &begin, &end);
    begin[0] = 42;
    // Kept across the growth of the list: the list may be reallocated, but the block itself has to
    // stay where it is while a caller holds its address.
    uint8_t* first = begin;
    // Well past the 256 slots reserved at construction.
    writer.LockCacheBlock(600, &begin, &end);
    EXPECT_EQ(601u, writer.GetBlockCount());
    EXPECT_EQ(first, writer.GetBlocks()[0]);
    EXPECT_EQ(42, first[0]);
    EXPECT_EQ(2, writer.GetLockCount());
}

// Streams written through a CachedWriter read back through the same blocks, also when the
// writer is reused for a shorter stream.
TEST(BlockMemoryCacheWriter, StreamsReadBackInPlace)
{
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    // The long stream comes first, so the second pass has to shrink a writer that already holds
    // four blocks to a single one.
    const size_t lengths[] = {1000, 10};
    for (size_t length : lengths)
    {
        std::vector<uint8_t> bytes(length);
        // The pattern depends on the length, so bytes left over from the longer stream would not
        // match.
        for (size_t i = 0; i < length; ++i)
            bytes[i] = uint8_t(i * 7 + length);
        CachedWriter cache;
        cache.InitWrite(writer);
        cache.Write(bytes.data(), bytes.size());
        EXPECT_TRUE(cache.CompleteWriting());
        EXPECT_EQ(length, writer.GetFileLength());
        EXPECT_EQ(length / 256 + 1, writer.GetBlockCount());
        EXPECT_EQ(0, writer.GetLockCount());

        // Refers to the writer's own blocks, so the writer must not be changed or destroyed while
        // they are being read.
        MemoryCacherReadBlocks blocks(writer.GetBlocks(), writer.GetFileLength(), BlockMemoryCacheWriter::kBlockSize);
        CachedReader reader;
        reader.InitRead(blocks, 0, length);
        std::vector<uint8_t> read(length);
        reader.Read(read.data(), read.size());
        EXPECT_EQ(length, reader.End());
        EXPECT_EQ(bytes, read) << "length " << length;
    }
}

TEST(BlockMemoryCacheWriter, AddressOfMemoryIsRefused)
{
    BlockMemoryCacheWriter writer(kMemTempAlloc);
    ConsoleCapture console;
    EXPECT_EQ(nullptr, writer.GetAddressOfMemory());
    EXPECT_TRUE(console.Contains("GetAddressOfMemory called on CacheWriterBase which does not support it"));
}
} // namespace
