#include <gtest/gtest.h>
#include <unistd.h>
#include <set>
#include "Runtime/Physics2D/Solver/k2Memory.h"

// Lets a refused allocation return null under AddressSanitizer, as malloc does without it.
extern "C" __attribute__((used, visibility("default"))) const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

TEST(k2SmallBlockPool, ServesFromTheSmallestClassAndCutsChunksIntoBlocks)
{
    EXPECT_EQ(128, k2SmallBlockPool::ClassSize(k2SmallBlockPool::ClassIndexFor(100)));
    EXPECT_EQ(16, k2SmallBlockPool::ClassSize(k2SmallBlockPool::ClassIndexFor(1)));
    EXPECT_EQ(640, k2SmallBlockPool::ClassSize(k2SmallBlockPool::ClassIndexFor(640)));
    EXPECT_EQ(160, k2SmallBlockPool::ClassSize(k2SmallBlockPool::ClassIndexFor(129)));

    k2SmallBlockPool pool;
    std::set<char*> blocks;
    char* first = static_cast<char*>(pool.TakeBlock(100));
    blocks.insert(first);
    for (int i = 1; i < 128; i++)
        blocks.insert(static_cast<char*>(pool.TakeBlock(100)));
    EXPECT_EQ(1, pool.GetChunkCount()) << "one 16384-byte chunk holds 128 blocks of 128 bytes";
    EXPECT_EQ(128u, blocks.size());
    EXPECT_EQ(first + 127 * 128, *blocks.rbegin()) << "blocks are handed out in address order";
    void* next = pool.TakeBlock(100);
    EXPECT_EQ(2, pool.GetChunkCount());

    // A returned block is the next one served from its class.
    pool.GiveBlock(first, 100);
    EXPECT_EQ(first, pool.TakeBlock(120));
    pool.GiveBlock(next, 100);
}

TEST(k2SmallBlockPool, LargeAndEmptyRequests)
{
    k2SmallBlockPool pool;
    EXPECT_EQ(nullptr, pool.TakeBlock(0));
    pool.GiveBlock(nullptr, 0);
    void* large = pool.TakeBlock(641);
    ASSERT_NE(nullptr, large);
    EXPECT_EQ(0, pool.GetChunkCount()) << "a block above 640 bytes comes from malloc, not a chunk";
    static_cast<char*>(large)[640] = 1;
    pool.GiveBlock(large, 641); // back to free; LeakSanitizer would report otherwise
}

TEST(k2SmallBlockPool, DirectoryGrowsPastOneHundredTwentyEightChunks)
{
    // 600 bytes come from the 640-byte class: 25 blocks per chunk, so 130 chunks' worth of blocks
    // needs a second stretch of the chunk directory.
    k2SmallBlockPool pool;
    for (int i = 0; i < 25 * 130; i++)
        ASSERT_NE(nullptr, pool.TakeBlock(600));
    EXPECT_EQ(130, pool.GetChunkCount());
}

TEST(k2FrameStack, OverflowGoesToTheHeapAndPopsRestoreTheIndex)
{
    k2FrameStack* stack = new k2FrameStack;
    void* a = stack->PushBlock(60000);
    EXPECT_EQ(60000, stack->GetIndex());
    void* b = stack->PushBlock(60000);
    EXPECT_EQ(60000, stack->GetIndex()) << "the second block does not fit and comes from the heap";
    EXPECT_EQ(2, stack->GetEntryCount());
    static_cast<char*>(b)[59999] = 1;
    stack->PopBlock(b);
    stack->PopBlock(a);
    EXPECT_EQ(0, stack->GetIndex());
    EXPECT_EQ(0, stack->GetEntryCount());
    delete stack;
}

// The pool and the frame stack cannot go on without their block: a refused request goes to the
// engine's out-of-memory report and ends the process instead of handing out null.
TEST(k2Alloc, RefusedRequestGoesToTheOutOfMemoryReport)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            dup2(2, 1); // the report goes to the console; let the death test see it
            k2Alloc(size_t(1) << 62);
        },
        "Could not allocate memory: System out of memory!");
}
