/*
 * Checks how KyrelDefaultAllocator draws blocks from LoadRegion chunks while a load is open on the
 * calling thread. Blocks are made on a loader thread, then checked and freed on the test's own
 * thread. A chunk stays live until its raw blocks have come back, and the allocator may hold some
 * of them in free lists until FrameMaintenance(true) or its destructor returns them. Chunk counts
 * belong to the whole process, so tests compare them with the number taken in SetUp.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <thread>
#include <vector>
#include "Runtime/Memory/HeapBlockHeader.h"
#include "Runtime/Memory/KyrelDefaultAllocator.h"
#include "Runtime/Memory/LoadRegion.h"
#include "tests/Runtime/Memory/MemoryTestSupport.h"

namespace
{
    class LoadRegionTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            EnsureMemoryManagerSetUp();
            // Spare chunks left by earlier work would distort the spare byte checks, so they go
            // before the baseline is taken.
            LoadRegion::ReleaseSpareChunks();
            m_ChunksBefore = LoadRegion::GetLiveChunkCount();
        }
        void TearDown() override { LoadRegion::ReleaseSpareChunks(); }

        // The region knows raw blocks, so the caller's pointer is first turned into the raw
        // address behind its header.
        static bool InChunk(const void* block) { return LoadRegion::Contains(HeapBlockHeader::GetRaw(block)); }

        // Allocates count blocks of varied sizes on a thread of its own inside a load scope,
        // each filled with its index.
        static std::vector<void*> AllocateOnLoadingThread(KyrelDefaultAllocator& allocator, int count)
        {
            std::vector<void*> blocks;
            std::thread loader([&] {
                // The scope is opened inside the thread function because a load belongs to the
                // thread that begins it.
                ThreadLoadRegionScope scope(true);
                for (int i = 0; i < count; ++i)
                {
                    // Sizes cycle through 40, 100, 160 and so on up to 400, an average of about
                    // 220 bytes.
                    const size_t size = 40 + size_t(i % 7) * 60;
                    void* block = allocator.Allocate(size, 16);
                    memset(block, i & 0xFF, size);
                    blocks.push_back(block);
                }
            });
            // The loader writes to blocks by reference, so it must have finished before the vector
            // is returned.
            loader.join();
            return blocks;
        }

        int m_ChunksBefore = 0;
    };
}

TEST_F(LoadRegionTest, LoadBlocksComeFromChunksAndAreFreedOneByOneFromAnotherThread)
{
    KyrelDefaultAllocator allocator("TEST_LOAD");
    // About 1.6 MB: more than the first chunks hold.
    std::vector<void*> blocks = AllocateOnLoadingThread(allocator, 8000);
    EXPECT_GT(LoadRegion::GetLiveChunkCount(), m_ChunksBefore + 1);
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        ASSERT_TRUE(InChunk(blocks[i])) << i;
        ASSERT_EQ(uintptr_t(0), reinterpret_cast<uintptr_t>(blocks[i]) % 16);
        ASSERT_TRUE(allocator.Contains(blocks[i]));
        ASSERT_EQ(40 + (i % 7) * 60, allocator.GetBlockSize(blocks[i]));
    }
    EXPECT_EQ(8000u, allocator.GetAllocationCount());

    // Grown, a chunk's block moves out with its contents.
    void* grown = allocator.Reallocate(blocks[3], 5000, 16);
    ASSERT_NE(nullptr, grown);
    EXPECT_FALSE(InChunk(grown));
    // Block 3 was made with 40 + 3 * 60 = 220 bytes, all set to 3; only those are defined in the
    // larger block.
    for (size_t b = 0; b < 40 + 3 * 60; ++b)
        ASSERT_EQ(3, static_cast<unsigned char*>(grown)[b]) << b;
    // Reallocate gave up the old block, so the list must hold the new one for the freeing loop
    // below.
    blocks[3] = grown;

    // Blocks made outside a scope, or on the main thread, come from the system heap.
    void* outside = allocator.Allocate(64, 16);
    EXPECT_FALSE(InChunk(outside));
    allocator.Deallocate(outside);

    for (void* block : blocks)
        allocator.Deallocate(block);
    EXPECT_EQ(0u, allocator.GetAllocationCount());
    // The allocator's own free lists hold some raw blocks until its clean-up; then every
    // chunk is empty and goes.
    allocator.FrameMaintenance(true);
    EXPECT_EQ(m_ChunksBefore, LoadRegion::GetLiveChunkCount());
    // The forced maintenance leaves no spare memory either, unlike the allocator's destructor in
    // the next test.
    EXPECT_EQ(0u, LoadRegion::GetSpareBytes());
}

TEST_F(LoadRegionTest, EmptiedChunksAreKeptForTheNextLoadWithinABound)
{
    {
        KyrelDefaultAllocator allocator("TEST_LOAD");
        std::vector<void*> blocks = AllocateOnLoadingThread(allocator, 2000);
        for (void* block : blocks)
            allocator.Deallocate(block);
        // Its destructor hands its cached raw blocks back, emptying the chunks.
    }
    // Spare chunks are not counted as live: the count is back at its baseline although spare bytes
    // remain.
    EXPECT_EQ(m_ChunksBefore, LoadRegion::GetLiveChunkCount());
    const size_t spare = LoadRegion::GetSpareBytes();
    EXPECT_GT(spare, 0u);
    // The bound is 32 * 1048576 = 33554432 bytes.
    EXPECT_LE(spare, size_t(32) << 20);

    KyrelDefaultAllocator allocator("TEST_LOAD");
    std::vector<void*> blocks = AllocateOnLoadingThread(allocator, 100);
    // The new load took memory from the spare chunks, which lowers the spare total.
    EXPECT_LT(LoadRegion::GetSpareBytes(), spare);
    for (void* block : blocks)
        allocator.Deallocate(block);
    allocator.FrameMaintenance(true);
    EXPECT_EQ(0u, LoadRegion::GetSpareBytes());
}

TEST_F(LoadRegionTest, LargeRequestsNestedScopesAndForeignPointers)
{
    KyrelDefaultAllocator allocator("TEST_LOAD");
    void* large = nullptr;
    void* afterInner = nullptr;
    void* afterOuter = nullptr;
    std::thread loader([&] {
        LoadRegion::BeginThreadLoad();
        {
            ThreadLoadRegionScope inner(true);
            // One byte over the limit is enough to send a request past the chunks, even with a
            // load open.
            large = allocator.Allocate(size_t(LoadRegion::kMaxRawSize) + 1, 16);
        }
        // The inner scope's end leaves the outer one open.
        afterInner = allocator.Allocate(32, 16);
        {
            // A scope built with false must not begin a load; if it left one open, afterOuter
            // would still land in a chunk.
            ThreadLoadRegionScope inactive(false);
        }
        LoadRegion::EndThreadLoad();
        afterOuter = allocator.Allocate(32, 16);
        // An unmatched end is ignored.
        LoadRegion::EndThreadLoad();
    });
    loader.join();
    EXPECT_FALSE(InChunk(large));
    EXPECT_TRUE(InChunk(afterInner));
    EXPECT_FALSE(InChunk(afterOuter));

    int onStack = 0;
    // An address the region does not own is refused with false, which leaves the caller to release
    // it another way.
    EXPECT_FALSE(LoadRegion::TryReleaseRaw(&onStack));
    EXPECT_FALSE(LoadRegion::Contains(&onStack));

    allocator.Deallocate(large);
    allocator.Deallocate(afterInner);
    allocator.Deallocate(afterOuter);
    allocator.FrameMaintenance(true);
    EXPECT_EQ(m_ChunksBefore, LoadRegion::GetLiveChunkCount());
}

TEST_F(LoadRegionTest, WhenEveryChunkSlotIsTakenALoadFallsBackToTheSystemHeap)
{
    KyrelDefaultAllocator allocator("TEST_LOAD");
    std::vector<void*> kept;
    void* fallback = nullptr;
    void* fallbackAgain = nullptr;
    std::thread loader([&] {
        // Each load keeps one block, so its chunk stays.
        for (int load = 0; load < 200 && fallback == nullptr; ++load)
        {
            // Each pass opens a new load, and the single block kept from it pins that load's
            // chunk, so the next pass needs another slot.
            ThreadLoadRegionScope scope(true);
            void* block = allocator.Allocate(48, 16);
            if (InChunk(block))
                kept.push_back(block);
            else
            {
                fallback = block;
                // A second request in the same load checks that the fallback keeps working after
                // the first refusal.
                fallbackAgain = allocator.Allocate(48, 16);
            }
        }
    });
    loader.join();
    ASSERT_NE(nullptr, fallback);
    // Each kept block stands for one chunk, so together with those live beforehand they fill the
    // 128 slots; from a baseline of 0, the 129th load falls back.
    EXPECT_EQ(128u, kept.size() + size_t(m_ChunksBefore));
    EXPECT_FALSE(InChunk(fallbackAgain));

    allocator.Deallocate(fallback);
    allocator.Deallocate(fallbackAgain);
    for (void* block : kept)
        allocator.Deallocate(block);
    allocator.FrameMaintenance(true);
    EXPECT_EQ(m_ChunksBefore, LoadRegion::GetLiveChunkCount());
}
