/*
 * Checks how the chained allocator picks block sizes, aligns addresses and starts over after
 * Reset, and what default values two animation records carry. The allocator tests make a few
 * requests in a fixed order and then compare block count, block capacity and the tail and current
 * pointers, so inserting a request in the middle shifts the numbers expected after it.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include "Runtime/Animator/ChainedAllocator.h"
#include "Runtime/Animator/ClipMuscle.h"

using stridex::memory::ChainedAllocator;

namespace
{
uintptr_t Address(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}
} // namespace

TEST(ChainedAllocator, AllocateAddsBlocksOfTheBlockSizeOrTheRequest)
{
    ChainedAllocator allocator(4096);
    void* first = allocator.Allocate(100, 16);
    ASSERT_EQ(1u, allocator.GetBlockCount());
    EXPECT_EQ(4096u, allocator.GetBlockCapacity(0));
    EXPECT_EQ(0u, Address(first) % 16);
    EXPECT_EQ(allocator.GetTailStart(), first);

    // 5000 bytes exceed both what is left of the first block and the block size of 4096, so the
    // new block takes exactly the request.
    void* second = allocator.Allocate(5000, 16);
    ASSERT_EQ(2u, allocator.GetBlockCount());
    EXPECT_EQ(5000u, allocator.GetBlockCapacity(1));
    EXPECT_EQ(allocator.GetTailStart(), second);
    EXPECT_EQ(allocator.GetCurrent(), static_cast<uint8_t*>(second) + 5000);
}

TEST(ChainedAllocator, ReserveStartsTheFreeSpaceAtANewBlock)
{
    ChainedAllocator allocator(4096);
    allocator.Reserve(2000);
    ASSERT_EQ(1u, allocator.GetBlockCount());
    EXPECT_EQ(2000u, allocator.GetBlockCapacity(0));
    allocator.Allocate(8, 4);
    // The first block still has almost 2000 bytes free, yet Reserve adds another. That block takes
    // the default 4096 because the request of 10 is smaller.
    allocator.Reserve(10);
    ASSERT_EQ(2u, allocator.GetBlockCount());
    EXPECT_EQ(4096u, allocator.GetBlockCapacity(1));
    EXPECT_EQ(allocator.GetTailStart(), allocator.GetCurrent());

    ChainedAllocator empty(4096);
    // Reserving nothing adds no block, and the next allocation still gets one of the default size.
    empty.Reserve(0);
    EXPECT_EQ(0u, empty.GetBlockCount());
    empty.Allocate(1, 1);
    ASSERT_EQ(1u, empty.GetBlockCount());
    EXPECT_EQ(4096u, empty.GetBlockCapacity(0));
}

TEST(ChainedAllocator, AlignsFromTheCurrentAddress)
{
    ChainedAllocator allocator(4096);
    const uint8_t* start = static_cast<uint8_t*>(allocator.Allocate(4, 16));
    ASSERT_EQ(0u, Address(start) % 16);
    EXPECT_EQ(start + 4, allocator.GetCurrent());
    // The free space starts at offset 4, which alignment 8 rounds up to 8; the 8 bytes then end at
    // offset 16.
    void* aligned = allocator.Allocate(8, 8);
    EXPECT_EQ(start + 8, aligned);
    EXPECT_EQ(start + 16, allocator.GetCurrent());
}

// A request above the block size with an alignment above 16 gets its padding in the new block.
TEST(ChainedAllocator, LargeAlignmentsFitInTheBlockTheyAdd)
{
    ChainedAllocator allocator(64);
    allocator.Allocate(8, 16);
    uint8_t* big = static_cast<uint8_t*>(allocator.Allocate(1000, 256));
    EXPECT_EQ(0u, Address(big) % 256);
    ASSERT_EQ(2u, allocator.GetBlockCount());
    // Reaching a multiple of 256 can take up to 255 bytes of padding, so the block holds the
    // request plus that much.
    EXPECT_EQ(1000u + 255u, allocator.GetBlockCapacity(1));
    EXPECT_LE(Address(big + 1000), Address(allocator.GetTailStart()) + allocator.GetBlockCapacity(1));
    for (int i = 0; i < 1000; ++i)
        big[i] = uint8_t(i); // inside the block (AddressSanitizer)
}

TEST(ChainedAllocator, ResetFreesEveryBlockAndStartsAnewChain)
{
    ChainedAllocator allocator(4096);
    // Reset is allowed before anything was allocated.
    allocator.Reset();
    EXPECT_EQ(0u, allocator.GetBlockCount());
    allocator.Allocate(100, 16);
    allocator.Allocate(5000, 16);
    allocator.Reset();
    EXPECT_EQ(0u, allocator.GetBlockCount());
    EXPECT_EQ(nullptr, allocator.GetCurrent());
    // The configured block size survives Reset, so the new chain starts with 4096 again.
    allocator.Allocate(10, 4);
    ASSERT_EQ(1u, allocator.GetBlockCount());
    EXPECT_EQ(4096u, allocator.GetBlockCapacity(0));
}

TEST(AnimatorRecords, DefaultsAreTheNeutralOnes)
{
    stridex::animation::ClipMuscleConstant clip;
    EXPECT_EQ(0.0f, clip.m_StartTime);
    EXPECT_EQ(1.0f, clip.m_StopTime);
    EXPECT_TRUE(clip.m_KeepOriginalPositionY);
    EXPECT_FALSE(clip.m_KeepOriginalPositionXZ);
    EXPECT_FALSE(clip.m_LoopTime);
    EXPECT_TRUE(clip.m_Clip.IsNull());
    EXPECT_EQ(0u, clip.m_ValueArrayDeltaCount);
    // An index of -1 means that no curve drives the value.
    for (int32_t index : clip.m_IndexArray)
        EXPECT_EQ(-1, index);
    // The transforms start as the identity, with rotation w 1 and scale 1. A zeroed record would
    // instead hold a rotation of length 0 and a scale that collapses points.
    EXPECT_EQ(1.0f, clip.m_StartX.q.w);
    EXPECT_EQ(0.0f, clip.m_StartX.q.x);
    EXPECT_EQ(1.0f, clip.m_MotionStopX.s.y);
    EXPECT_EQ(0.0f, clip.m_MotionStopX.t.x);
    EXPECT_EQ(1.0f, clip.m_DeltaPose.m_GoalArray[3].m_X.q.w);
    EXPECT_EQ(0.0f, clip.m_DeltaPose.m_DoFArray[51]);

    stridex::ValueConstant value;
    EXPECT_EQ(10u, value.m_Type);
    EXPECT_EQ(0u, value.m_ID);
}
