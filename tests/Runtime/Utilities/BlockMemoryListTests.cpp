// The block memory list: bumping inside a block, blocks of their own for large requests, Clear
// keeping the first block, and alignment above the blocks' own in a new block.
#include <gtest/gtest.h>
#include <cstdint>
#include "Runtime/Utilities/BlockMemoryList.h"

namespace
{
uintptr_t Address(void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

TEST(BlockMemoryList, BumpsInsideABlockWithAlignmentGaps)
{
    BlockMemoryList list(1024, kMemTempAlloc);
    uint8_t* start = static_cast<uint8_t*>(list.Allocate(1, 1));
    EXPECT_EQ(static_cast<uint8_t*>(list.Allocate(4, 4)), start + 4);
    EXPECT_EQ(list.GetBlockCount(), 1u);
    EXPECT_EQ(Address(start) % 16, 0u);
}

TEST(BlockMemoryList, LargeRequestsGetABlockOfTheirOwnAndClearKeepsOne)
{
    BlockMemoryList list(1024, kMemTempAlloc);
    list.Allocate(10, 4);
    list.Allocate(2000, 4);
    list.Allocate(8, 4);
    ASSERT_EQ(list.GetBlockCount(), 3u);
    EXPECT_EQ(list.GetBlockCapacity(1), 2000u);
    EXPECT_EQ(list.GetBlockCapacity(2), 1024u);
    list.Clear(false);
    EXPECT_EQ(list.GetBlockCount(), 1u);
    void* again = list.Allocate(8, 4);
    list.Clear(false);
    EXPECT_EQ(list.Allocate(8, 4), again);
    list.Clear(true);
    EXPECT_EQ(list.GetBlockCount(), 0u);
}

TEST(BlockMemoryList, AnyPowerOfTwoAlignmentHoldsInANewBlock)
{
    for (size_t alignment : {32u, 64u, 256u, 4096u})
    {
        BlockMemoryList list(1024, kMemTempAlloc);
        void* first = list.Allocate(24, alignment);
        EXPECT_EQ(Address(first) % alignment, 0u) << alignment;
        // Fill the block so the next request opens another.
        list.Allocate(2048, alignment);
        void* p = list.Allocate(3000, alignment);
        EXPECT_EQ(Address(p) % alignment, 0u) << alignment;
        static_cast<uint8_t*>(p)[2999] = 1;  // the whole request lies inside its block
    }
}
}  // namespace
