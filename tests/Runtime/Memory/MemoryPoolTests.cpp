/*
 * Checks a pool of fixed-size blocks that are carved out of larger bubbles, with freed blocks
 * handed out again last in, first out. Each test builds its own pool with sizes small enough to
 * work out by hand, then compares addresses, bubble counts and free counts after a run of Allocate
 * and Deallocate calls. Reported misuse is read back through a ConsoleCapture, which has to exist
 * before the call that reports. The clean-up test also changes the process-wide pool list, so it
 * has to put that list back before it ends.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/MemoryPool.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
char* AsBytes(void* p)
{
    return static_cast<char*>(p);
}
}

TEST(MemoryPool, SmallBlockSizesAreRaisedToHoldTheLink)
{
    // Four bytes cannot hold the free-list link, so the block size becomes 8 and the 64-byte
    // bubble holds 64 / 8 = 8 blocks.
    MemoryPool pool(false, "test", 4, 64, kMemPoolAlloc);
    EXPECT_EQ(8u, pool.GetBlockSize());
    EXPECT_EQ(8u, pool.GetBlocksPerBubble());
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    EXPECT_EQ(AsBytes(a) + 8, AsBytes(b));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(a) % 16) << "the first block of a bubble is 16-byte aligned";
}

TEST(MemoryPool, FreshBlocksComeInAddressOrderAndFreedOnesComeBackLastInFirstOut)
{
    MemoryPool pool(false, "test", 24, 4096, kMemPoolAlloc);
    void* a = pool.Allocate();
    void* b = pool.Allocate();
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(AsBytes(a) + 24, AsBytes(b));

    pool.Deallocate(a);
    pool.Deallocate(b);
    EXPECT_EQ(b, pool.Allocate());
    EXPECT_EQ(a, pool.Allocate());

    pool.Deallocate(nullptr); // ignored: the free list is unchanged
    // Both freed blocks are in use again, so this request must come from fresh memory: the third
    // block, 24 bytes after b.
    EXPECT_EQ(AsBytes(b) + 24, AsBytes(pool.Allocate()));
}

TEST(MemoryPool, OneBubbleHoldsBubbleSizeOverBlockSizeBlocks)
{
    MemoryPool pool(false, "test", 24, 4096, kMemPoolAlloc);
    // 4096 / 24 gives 170 whole blocks (4080 bytes); the last 16 bytes are too few for another.
    EXPECT_EQ(170u, pool.GetBlocksPerBubble());
    EXPECT_EQ(0u, pool.GetBubbleCount()) << "a new pool takes no bubble until asked";

    std::set<void*> blocks;
    char* first = nullptr;
    for (int i = 0; i < 170; i++)
    {
        void* block = pool.Allocate();
        ASSERT_NE(nullptr, block);
        if (first == nullptr)
            first = AsBytes(block);
        // Every block lies inside the first bubble and can be written in full.
        EXPECT_GE(AsBytes(block), first);
        EXPECT_LE(AsBytes(block) + 24, first + 4096);
        // Filling all 24 bytes wipes any link stored in the block, so later allocations succeed
        // only if the pool does not depend on the contents of blocks in use.
        memset(block, 0xAB, 24);
        blocks.insert(block);
    }
    // The set drops repeats, so 170 entries prove that no block was handed out twice.
    EXPECT_EQ(170u, blocks.size());
    EXPECT_EQ(1u, pool.GetBubbleCount());

    void* extra = pool.Allocate();
    ASSERT_NE(nullptr, extra);
    EXPECT_EQ(0u, blocks.count(extra));
    EXPECT_EQ(2u, pool.GetBubbleCount());

    // Everything returned and taken again: no new bubble.
    for (void* block : blocks)
        pool.Deallocate(block);
    pool.Deallocate(extra);
    // The second bubble has just 169 untouched blocks, so 171 requests would need a third bubble
    // if the returned blocks were lost.
    for (int i = 0; i < 171; i++)
        pool.Allocate();
    EXPECT_EQ(2u, pool.GetBubbleCount());

    // After the bubbles are gone the pool starts over.
    pool.FreeAllBubbles();
    EXPECT_EQ(0u, pool.GetBubbleCount());
    EXPECT_NE(nullptr, pool.Allocate());
    EXPECT_EQ(1u, pool.GetBubbleCount());
}

TEST(MemoryPool, RequestLargerThanABlockIsReportedAndChangesNothing)
{
    MemoryPool pool(false, "test", 24, 4096, kMemPoolAlloc);
    // Taking and returning one block leaves a at the head of the free list, where the last check
    // can see whether the refused request disturbed it.
    void* a = pool.Allocate(24);
    pool.Deallocate(a);

    ConsoleCapture console;
    EXPECT_EQ(nullptr, pool.Allocate(25));
    // A find result of 0 means the output starts with this text, not merely that it contains it.
    EXPECT_EQ(0u, console.Text().find("requested larger amount than block size! requested: 25, blocksize: 24\n \n(Filename:  Line: "))
        << console.Text();
    ASSERT_EQ(1u, console.Chunks().size());

    EXPECT_EQ(a, pool.Allocate(16)) << "the free list was left as it was";
}

TEST(MemoryPool, UnalignedBlockSizesKeepWorkingLinks)
{
    // 12-byte blocks put every other link at an address that is not 8-byte aligned.
    MemoryPool pool(false, "test", 12, 120, kMemPoolAlloc);
    // A bubble holds 120 / 12 = 10 blocks, so 25 allocations need three bubbles.
    std::vector<void*> blocks;
    for (int i = 0; i < 25; i++)
        blocks.push_back(pool.Allocate());
    EXPECT_EQ(3u, pool.GetBubbleCount());
    for (size_t i = 0; i < blocks.size(); i += 2)
        pool.Deallocate(blocks[i]);
    // The 13 even-numbered blocks were freed in the order 0, 2, ... 24, so they must come back
    // from 24 down to 0. The condition compares before it decrements, which lets the unsigned
    // index stop after 0.
    for (size_t i = blocks.size(); i-- > 0;)
    {
        if (i % 2 == 0)
        {
            EXPECT_EQ(blocks[i], pool.Allocate());
        }
    }
}

TEST(MemoryPool, BubbleSmallerThanABlockIsReportedAndRaised)
{
    ConsoleCapture console;
    // The constructor itself reports, hence the capture above it. With the bubble raised to 64
    // bytes it holds one block, so the two allocations below take two bubbles.
    MemoryPool pool(false, "test", 64, 32, kMemPoolAlloc);
    EXPECT_TRUE(console.Contains("memory pool bubble size 32 is smaller than its block size 64")) << console.Text();
    EXPECT_EQ(64u, pool.GetBubbleSize());
    EXPECT_NE(nullptr, pool.Allocate());
    EXPECT_NE(nullptr, pool.Allocate());
    EXPECT_EQ(2u, pool.GetBubbleCount());
}

TEST(MemoryPool, CleanupDestroysRegisteredContainerPools)
{
    // The test main ran the start-up callbacks, so the list exists.
    const size_t before = GetRegisteredMemoryPoolCount();
    // The pool is made on the heap because clean-up destroys registered pools; the pointer is dead
    // after that call. The allocation below gives the pool a bubble, so there is one to free as
    // well.
    MemoryPool* pool = KYREL_NEW(MemoryPool, kMemPoolAlloc)(false, "mempoolalloc", 48, 32768, kMemPoolAlloc);
    RegisterMemoryPool(pool);
    EXPECT_EQ(before + 1, GetRegisteredMemoryPoolCount());
    ASSERT_NE(nullptr, pool->Allocate());

    // Clean-up frees the pool and its bubbles (the sanitizer build would catch a double free
    // or a leak of the list); the list is made again for the rest of the process.
    CleanupMemoryPools();
    EXPECT_EQ(0u, GetRegisteredMemoryPoolCount());
    {
        ConsoleCapture console;
        MemoryPool unlisted(false, "test", 8, 64, kMemPoolAlloc);
        RegisterMemoryPool(&unlisted);
        EXPECT_TRUE(console.Contains("RegisterMemoryPool: the memory pool list does not exist")) << console.Text();
    }
    InitializeMemoryPools();
    EXPECT_EQ(0u, GetRegisteredMemoryPoolCount());
}

TEST(MemoryPool, ReservedBlocksAreTakenUpFrontAndServeThatManyAllocationsWithoutANewBubble)
{
    MemoryPool pool(false, "test", 24, 4096, kMemPoolAlloc);
    // 400 blocks at 170 a bubble round up to three bubbles, which gives 3 * 170 = 510 free blocks.
    pool.ReserveBlocks(400);
    EXPECT_EQ(3u, pool.GetBubbleCount()) << "170 blocks a bubble";
    EXPECT_EQ(510u, pool.GetFreeBlockCount());
    std::set<void*> blocks;
    for (int i = 0; i < 510; i++)
        blocks.insert(pool.Allocate());
    EXPECT_EQ(510u, blocks.size());
    EXPECT_EQ(3u, pool.GetBubbleCount()) << "the reserve served every allocation";
    EXPECT_EQ(0u, pool.GetFreeBlockCount());

    // Blocks given back count towards the next reserve; only the shortfall takes bubbles.
    for (int i = 0; i < 100; i++)
    {
        pool.Deallocate(*blocks.begin());
        blocks.erase(blocks.begin());
    }
    pool.ReserveBlocks(100);
    EXPECT_EQ(3u, pool.GetBubbleCount());
    // With 100 blocks free the request is one short, and a shortfall is met by a whole bubble: 100
    // + 170 = 270.
    pool.ReserveBlocks(101);
    EXPECT_EQ(4u, pool.GetBubbleCount());
    EXPECT_EQ(270u, pool.GetFreeBlockCount());
    pool.FreeAllBubbles();
    EXPECT_EQ(0u, pool.GetFreeBlockCount());
}
