/*
 * Exercises the allocators directly: the default one, the pooled heap, the stack with its
 * per-thread cursor, the new/delete one and the low-level heap beneath. The tests allocate, resize
 * and free blocks, then compare the counters, header words and ownership answers with values
 * worked out by hand. Fill patterns written into the blocks show whether a move or a neighbour's
 * change damaged them. The fixture sets up the memory manager before each test, while each test
 * makes its own allocators. The last test is the exception, as it changes heap settings of the
 * whole process.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Memory/DynamicHeapAllocator.h"
#include "Runtime/Memory/HeapBlockHeader.h"
#include "Runtime/Memory/IphoneNewLabelAllocator.h"
#include "Runtime/Memory/KyrelDefaultAllocator.h"
#include "Runtime/Memory/LowLevelAllocator.h"
#include "Runtime/Memory/StackAllocator.h"
#include "tests/Runtime/Memory/MemoryTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
    // Reads the 32-bit word that starts the given number of bytes before the block. memcpy avoids
    // reading it through a pointer of another type.
    uint32_t WordBefore(const void* block, int bytes)
    {
        uint32_t word;
        memcpy(&word, static_cast<const char*>(block) - bytes, sizeof(word));
        return word;
    }

    class AllocatorTest : public testing::Test
    {
    protected:
        void SetUp() override { EnsureMemoryManagerSetUp(); }
    };
}

TEST_F(AllocatorTest, DefaultAllocatorHeaderAndCounters)
{
    KyrelDefaultAllocator allocator("TEST_DEFAULT");
    void* block = allocator.Allocate(100, 16);
    ASSERT_NE(nullptr, block);
    void* raw = HeapBlockHeader::GetRaw(block);
    // The raw block is 19 bytes larger than the request, and the user's pointer lies 16 bytes into
    // it. The size must be read through the raw pointer, since that is what the low-level heap
    // handed out.
    EXPECT_EQ(119u, LowLevelAllocator::GetSize(raw));
    EXPECT_EQ(16, static_cast<char*>(block) - static_cast<char*>(raw));
    EXPECT_EQ(201u, WordBefore(block, 4));
    EXPECT_EQ(12u, WordBefore(block, 8));
    EXPECT_EQ(100u, allocator.GetBlockSize(block));
    EXPECT_EQ(block, allocator.GetBlockHeader(block));

    // These are the ownership tables that one block brings in, 2464 bytes together. With the 100
    // bytes of the block and its 19 bytes of overhead, the total below is 2583.
    const size_t tables = 1032 + 1032 + 264 + 136;
    EXPECT_EQ(100u, allocator.GetUsedBytes());
    EXPECT_EQ(119u, allocator.GetReservedBytes());
    EXPECT_EQ(100u + 19 + tables, allocator.GetUsedBytesWithOverhead());
    EXPECT_EQ(1u, allocator.GetAllocationCount());

    // A second block while the first is live lifts the peak to 100 + 10 = 110, which must survive
    // both frees.
    void* wide = allocator.Allocate(10, 64);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(wide) % 64);
    EXPECT_TRUE(allocator.Contains(wide));
    allocator.Deallocate(wide);

    allocator.Deallocate(block);
    EXPECT_FALSE(allocator.Contains(block));
    EXPECT_EQ(0u, allocator.GetUsedBytes());
    EXPECT_EQ(0u, allocator.GetReservedBytes());
    EXPECT_EQ(110u, allocator.GetPeakUsedBytes());
    EXPECT_EQ(0u, allocator.GetAllocationCount());
}

// A leaf whose last block goes leaves the overhead at once, and comes back with the next
// block in its span; ownership answers stay exact meanwhile.
TEST_F(AllocatorTest, DefaultAllocatorLeafOverheadFollowsItsBlocks)
{
    KyrelDefaultAllocator allocator("TEST_DEFAULT");
    // These 2328 bytes stay once they have appeared. Only the leaf's 136 bytes and the block's own
    // 19 come and go with each round, so the overhead swings between 2483 and 2328.
    const size_t upperTables = 1032 + 1032 + 264;
    for (int round = 0; round < 3; ++round)
    {
        void* block = allocator.Allocate(48, 16);
        EXPECT_EQ(19u + upperTables + 136, allocator.GetOverheadBytes()) << "round " << round;
        EXPECT_TRUE(allocator.Contains(block));
        EXPECT_TRUE(allocator.TryDeallocate(block));
        EXPECT_EQ(upperTables, allocator.GetOverheadBytes()) << "round " << round;
        EXPECT_FALSE(allocator.Contains(block));
        // A second free of the same pointer is refused and not counted twice, as the block left
        // the tables with the first one.
        EXPECT_FALSE(allocator.TryDeallocate(block));
    }
}

TEST_F(AllocatorTest, DefaultAllocatorOwnershipIsExact)
{
    KyrelDefaultAllocator allocator("TEST_DEFAULT");
    KyrelDefaultAllocator other("TEST_OTHER");
    char* mine = static_cast<char*>(allocator.Allocate(64, 16));
    void* theirs = other.Allocate(64, 16);
    size_t overhead = allocator.GetOverheadBytes();

    EXPECT_TRUE(allocator.Contains(mine));
    // Only the start of a block counts as owned. An address inside it does not.
    EXPECT_FALSE(allocator.Contains(mine + 16));
    EXPECT_FALSE(allocator.Contains(theirs));
    EXPECT_FALSE(allocator.TryDeallocate(theirs));
    {
        ConsoleCapture console;
        // Freeing another allocator's block writes to the console and changes nothing: the checks
        // below find this allocator's overhead as before and the block still owned by the other.
        allocator.Deallocate(theirs);
        EXPECT_FALSE(console.Text().empty());
    }
    EXPECT_EQ(overhead, allocator.GetOverheadBytes());
    EXPECT_TRUE(other.Contains(theirs));
    other.Deallocate(theirs);
    allocator.Deallocate(mine);
}

// Threads allocating and freeing through one allocator at once: the common paths only try
// the lock and fall back to the full path when another thread holds it; every block stays
// intact and owned, and the counters end exact.
TEST_F(AllocatorTest, DefaultAllocatorCountersStayExactAcrossThreads)
{
    KyrelDefaultAllocator allocator("TEST_DEFAULT");
    enum { kThreads = 4, kRounds = 300, kBatch = 32 };
    std::vector<std::thread> threads;
    // Sized before the threads start, so it never reallocates under them. Each thread writes its
    // own element only, and the main thread reads them after the joins, so no lock is needed.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&allocator, &failures, t] {
            unsigned char* blocks[kBatch];
            for (int round = 0; round < kRounds; ++round)
            {
                for (int i = 0; i < kBatch; ++i)
                {
                    // Sizes run from 16 to 256 and shift with the round, so freed memory is asked
                    // for again in other sizes. The same formula below recovers the size without
                    // storing it.
                    size_t size = 16 + (size_t(i * 37 + round) % 241);
                    blocks[i] = static_cast<unsigned char*>(allocator.Allocate(size, 16));
                    // The fill value holds the thread in its upper part and the block's index
                    // modulo 16 in the lower: thread 2, block 5 writes 37. A block handed to two
                    // threads at once would show the wrong value.
                    memset(blocks[i], t * 16 + i % 16, size);
                }
                for (int i = 0; i < kBatch; ++i)
                {
                    size_t size = 16 + (size_t(i * 37 + round) % 241);
                    if (allocator.GetBlockSize(blocks[i]) != size || blocks[i][size - 1] != t * 16 + i % 16 || !allocator.Contains(blocks[i]))
                        failures[t]++;
                    if (!allocator.TryDeallocate(blocks[i]))
                        failures[t]++;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(0, failures[t]) << "thread " << t;
    EXPECT_EQ(0u, allocator.GetUsedBytes());
    EXPECT_EQ(0u, allocator.GetAllocationCount());
    EXPECT_EQ(0u, allocator.GetReservedBytes());
    // At most 4 * 32 blocks of 256 bytes are live at once, 32768 bytes. At least one thread's full
    // batch of 32 blocks of 16 bytes is, which gives the lower bound of 512.
    EXPECT_LE(allocator.GetPeakUsedBytes(), size_t(kThreads) * kBatch * 256);
    EXPECT_GE(allocator.GetPeakUsedBytes(), size_t(kBatch) * 16);
}

TEST_F(AllocatorTest, DefaultAllocatorReallocateKeepsContents)
{
    KyrelDefaultAllocator allocator("TEST_DEFAULT");
    unsigned char* block = static_cast<unsigned char*>(allocator.Allocate(200, 64));
    for (int i = 0; i < 200; i++)
        block[i] = static_cast<unsigned char>(i);
    // A smaller alignment puts the block nearer the raw start: the contents must move.
    unsigned char* moved = static_cast<unsigned char*>(allocator.Reallocate(block, 5000, 16));
    ASSERT_NE(nullptr, moved);
    for (int i = 0; i < 200; i++)
        ASSERT_EQ(i, moved[i]);
    // This time the block shrinks while the alignment grows, so just the first 150 bytes have to
    // survive.
    unsigned char* wide = static_cast<unsigned char*>(allocator.Reallocate(moved, 150, 128));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(wide) % 128);
    for (int i = 0; i < 150; i++)
        ASSERT_EQ(i, wide[i]);
    EXPECT_EQ(150u, allocator.GetUsedBytes());
    // A request of 2^40 bytes is expected to fail. The old block must then stay owned, counted and
    // valid, because the caller still holds it and frees it below.
    EXPECT_EQ(nullptr, allocator.Reallocate(wide, size_t(1) << 40, 16));
    EXPECT_TRUE(allocator.Contains(wide));
    EXPECT_EQ(150u, allocator.GetUsedBytes());
    allocator.Deallocate(wide);
}

TEST_F(AllocatorTest, HeapPoolRequestSizes)
{
    struct Case { size_t size, alignment, request; };
    // Each row fits size + alignment + 3, rounded up to 1/32 of the power of two at or below it.
    // For 100 that is 119, between 64 and 128, so the step is 2 and the result 120. For 100000 it
    // is 100019, the step is 2048 and 49 * 2048 = 100352. Below 32 nothing is rounded, so 1 gives
    // 20.
    const Case cases[] = {
        {1000, 16, 1024}, // 1019 rounded to 16
        {16, 16, 35},     // 35 is above 32: granule 1
        {1, 16, 20},
        {100, 16, 120},   // 119 rounded to 2
        {100000, 16, 100352},
        {10, 64, 78},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.request, DynamicHeapAllocator::GetPoolRequestSize(c.size, c.alignment)) << c.size;
}

TEST_F(AllocatorTest, HeapCreatesAndReleasesPools)
{
    DynamicHeapAllocator heap(1048576, 0, true, "TEST_HEAP");
    void* block = heap.Allocate(100, 16);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(1, heap.GetPoolCount());
    // A pool is reserved whole, however small the first block in it.
    EXPECT_EQ(1048576u, heap.GetReservedBytes());
    EXPECT_TRUE(heap.Contains(block));
    EXPECT_EQ(100u, heap.GetBlockSize(block));

    // Freeing the only block of a pool releases the pool.
    heap.Deallocate(block);
    EXPECT_EQ(0, heap.GetPoolCount());
    EXPECT_EQ(0u, heap.GetReservedBytes());
    EXPECT_EQ(0u, heap.GetUsedBytes());
    EXPECT_TRUE(heap.CheckIntegrity());
}

TEST_F(AllocatorTest, HeapLargeRequests)
{
    DynamicHeapAllocator heap(1048576, 0, true, "TEST_HEAP");
    // Above half a pool: memory of its own.
    void* large = heap.Allocate(600000, 16);
    ASSERT_NE(nullptr, large);
    EXPECT_EQ(0, heap.GetPoolCount());
    EXPECT_EQ(1, heap.GetLargeAllocationCount());
    EXPECT_EQ(600000u, heap.GetReservedBytes());
    EXPECT_TRUE(heap.Contains(large));
    EXPECT_FALSE(heap.Contains(static_cast<char*>(large) + 16));

    // Above a quarter of a pool: the front pool first, no search of the others, then a new pool.
    std::vector<void*> blocks;
    for (int i = 0; i < 4; i++)
        blocks.push_back(heap.Allocate(300000, 16));
    EXPECT_EQ(2, heap.GetPoolCount());
    EXPECT_EQ(1, heap.GetLargeAllocationCount());
    EXPECT_EQ(600000u + 2 * 1048576u, heap.GetReservedBytes());

    // Growing past the pool moves the block to a large allocation.
    memset(blocks[3], 0x5A, 300000);
    void* moved = heap.Reallocate(blocks[3], 1100000, 16);
    ASSERT_NE(nullptr, moved);
    EXPECT_EQ(0x5A, static_cast<unsigned char*>(moved)[299999]);
    EXPECT_EQ(2, heap.GetLargeAllocationCount());
    // Block 3 was alone in its pool, so moving it out releases that pool. The first pool still
    // holds three blocks.
    EXPECT_EQ(1, heap.GetPoolCount());

    heap.Deallocate(moved);
    heap.Deallocate(large);
    for (int i = 0; i < 3; i++)
        heap.Deallocate(blocks[i]);
    EXPECT_EQ(0, heap.GetLargeAllocationCount());
    EXPECT_EQ(0, heap.GetPoolCount());
    EXPECT_EQ(0u, heap.GetReservedBytes());
    EXPECT_EQ(0u, heap.GetAllocationCount());
}

TEST_F(AllocatorTest, HeapReallocatesInPlaceAndReportsForeignFrees)
{
    DynamicHeapAllocator heap(1048576, 0, true, "TEST_HEAP");
    unsigned char* block = static_cast<unsigned char*>(heap.Allocate(1000, 16));
    for (int i = 0; i < 1000; i++)
        block[i] = static_cast<unsigned char>(i * 7);
    void* grown = heap.Reallocate(block, 3000, 16);
    // The space behind the only block in the pool is free, so it can grow without moving.
    // Shrinking then returns the tail.
    EXPECT_EQ(block, grown);
    EXPECT_EQ(3000u, heap.GetUsedBytes());
    void* shrunk = heap.Reallocate(grown, 10, 16);
    EXPECT_EQ(block, shrunk);
    EXPECT_EQ(static_cast<unsigned char>(9 * 7), block[9]);
    EXPECT_TRUE(heap.CheckIntegrity());

    uint32_t used[32] = {};
    uint32_t free[32] = {};
    heap.UsedBlockHistogram(used, 32);
    heap.FreeBlockHistogram(free, 32);
    uint32_t usedCount = 0, freeCount = 0;
    for (int i = 0; i < 32; i++)
    {
        usedCount += used[i];
        freeCount += free[i];
    }
    // One block is in use, and the rest of the pool must be a single free block. A second free
    // entry would mean the tail left by shrinking was not merged with the space after it.
    EXPECT_EQ(1u, usedCount);
    EXPECT_EQ(1u, freeCount);

    DynamicHeapAllocator other(1048576, 0, true, "TEST_OTHER");
    void* foreign = other.Allocate(64, 16);
    {
        ConsoleCapture console;
        heap.Deallocate(foreign);
        EXPECT_TRUE(console.Contains("Could not find reallocpointer in LargeAllocationlist"));
    }
    // The refused free must not touch this heap's own counters, which still show the block shrunk
    // to 10 bytes.
    EXPECT_EQ(10u, heap.GetUsedBytes());
    EXPECT_EQ(1u, heap.GetAllocationCount());
    other.Deallocate(foreign);
    heap.Deallocate(shrunk);
}

TEST_F(AllocatorTest, HeapSplitsSmallAndLargePools)
{
    // With 256 as the second argument, blocks of 100 and 1000 bytes fall on either side of it and
    // get separate pools. Each pool then goes with its own block.
    DynamicHeapAllocator heap(65536, 256, false, "TEST_SPLIT");
    void* small = heap.Allocate(100, 16);
    void* bigger = heap.Allocate(1000, 16);
    EXPECT_EQ(2, heap.GetPoolCount());
    heap.Deallocate(small);
    EXPECT_EQ(1, heap.GetPoolCount());
    heap.Deallocate(bigger);
    EXPECT_EQ(0, heap.GetPoolCount());
}

TEST_F(AllocatorTest, StackFreesInAnyOrder)
{
    StackAllocator stack(65536, "TEST_STACK");
    char* a = static_cast<char*>(stack.Allocate(100, 16));
    char* b = static_cast<char*>(stack.Allocate(100, 16));
    char* c = static_cast<char*>(stack.Allocate(100, 16));
    ASSERT_TRUE(stack.IsInStack(a) && stack.IsInStack(b) && stack.IsInStack(c));
    EXPECT_EQ(300u, stack.GetUsedBytes());
    // Each block adds 16 bytes of overhead, so three add 48.
    EXPECT_EQ(300u + 48, stack.GetUsedBytesWithOverhead());
    EXPECT_EQ(65536u, stack.GetReservedBytes());

    stack.Deallocate(b);
    // A block freed below the top cannot lower it: c is still live above. The used bytes drop at
    // once, though.
    EXPECT_EQ(c + 100, stack.GetTop());
    EXPECT_EQ(200u, stack.GetUsedBytes());
    stack.Deallocate(b); // again: ignored
    EXPECT_EQ(200u, stack.GetUsedBytes());
    stack.Deallocate(c);
    // Popping c also passes over b, which was already freed, so the top falls back to the end of
    // a.
    EXPECT_EQ(a + 100, stack.GetTop());
    EXPECT_EQ(a, stack.GetLastBlock());
    stack.Deallocate(a);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(0u, stack.GetUsedBytes());
    EXPECT_EQ(0u, stack.GetAllocationCount());
    EXPECT_EQ(300u, stack.GetPeakUsedBytes());
}

TEST_F(AllocatorTest, StackAlignmentHeaderAndResize)
{
    StackAllocator stack(65536, "TEST_STACK");
    char* first = static_cast<char*>(stack.Allocate(10, 16));
    char* wide = static_cast<char*>(stack.Allocate(10, 64));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(wide) % 64);
    // The header ends right at the block: a pointer to the block before it at 16 bytes back, and a
    // word at 8 bytes back that is 20 for a size of 10.
    EXPECT_EQ(first, *reinterpret_cast<char**>(wide - 16));
    EXPECT_EQ(20u, WordBefore(wide, 8));
    EXPECT_EQ(10u, stack.GetBlockSize(wide));

    // The last block grows in place; a block below it only shrinks in place.
    memset(wide, 0x33, 10);
    EXPECT_EQ(wide, stack.Reallocate(wide, 5000, 64));
    EXPECT_EQ(5000u, stack.GetBlockSize(wide));
    EXPECT_EQ(first, stack.Reallocate(first, 5, 16));
    // Growing first from 5 to 50 bytes cannot happen in place with wide above it, so it moves to
    // the top and the old place counts as freed. That is why just moved and wide are freed below.
    char* moved = static_cast<char*>(stack.Reallocate(first, 50, 16));
    EXPECT_NE(first, moved);
    EXPECT_EQ(moved, stack.GetLastBlock());
    EXPECT_EQ(0x33, wide[9]);
    stack.Deallocate(moved);
    stack.Deallocate(wide);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(0u, stack.GetUsedBytes());
}

// Popping puts the top back from the popped block's header; a block below that shrank in
// place in the meantime must still keep its bytes, and an emptied stack starts over at the
// beginning.
TEST_F(AllocatorTest, StackPopsAfterABlockBelowShrank)
{
    StackAllocator stack(65536, "TEST_STACK");
    char* a = static_cast<char*>(stack.Allocate(100, 16));
    char* b = static_cast<char*>(stack.Allocate(100, 16));
    memset(a, 0x11, 100);
    EXPECT_EQ(a, stack.Reallocate(a, 40, 16));
    stack.Deallocate(b);
    EXPECT_EQ(a, stack.GetLastBlock());
    char* c = static_cast<char*>(stack.Allocate(10, 16));
    // The new block may start anywhere after the 40 bytes that a still holds. Starting lower would
    // overwrite them, which the check of a[39] would show.
    EXPECT_GE(c, a + 40);
    memset(c, 0x22, 10);
    EXPECT_EQ(0x11, a[39]);
    EXPECT_EQ(50u, stack.GetUsedBytes());
    stack.Deallocate(c);
    stack.Deallocate(a);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(0u, stack.GetUsedBytes());
    EXPECT_EQ(a, stack.Allocate(8, 16));
}

// Pops take the top and the used bytes back from the popped block's own header; frees out
// of order, wider alignments and blocks below that shrank in place must still leave every
// counter exact, the live blocks intact and the stack reusable from its start.
TEST_F(AllocatorTest, StackCountersStayExactThroughAnyOrderOfFrees)
{
    struct Live { char* block; size_t size; unsigned char fill; };
    StackAllocator stack(1 << 20, "TEST_STACK");
    // Remembers where the first block of an empty stack lies, to compare with at the end.
    char* start = static_cast<char*>(stack.Allocate(1, 16));
    stack.Deallocate(start);
    std::vector<Live> live;
    // The trial block above already set the stack's peak to 1. That does no harm, because the
    // first step finds no live blocks, must allocate, and asks for at least 1 byte.
    size_t peak = 0;
    uint32_t state = 99;
    // A small generator with a fixed seed, so a failing step comes back in the same place on every
    // run. The low 8 bits are dropped because they repeat soonest in this kind of generator.
    auto next = [&state](uint32_t range) { state = state * 1664525u + 1013904223u; return (state >> 8) % range; };
    auto expectIntact = [&](const Live& entry) {
        for (size_t i = 0; i < entry.size; ++i)
            ASSERT_EQ(entry.fill, static_cast<unsigned char>(entry.block[i])) << "block of " << entry.size << " bytes, byte " << i;
    };
    for (int step = 0; step < 4000; ++step)
    {
        uint32_t action = next(10);
        // Half of the steps allocate and three in ten free, so the 4000 steps end with several
        // hundred live blocks and exercise a deep stack.
        if (action < 5 || live.empty())
        {
            static const size_t kAlignments[] = {16, 16, 16, 32, 64, 256};
            size_t alignment = kAlignments[next(6)];
            size_t size = 1 + next(300);
            char* block = static_cast<char*>(stack.Allocate(size, alignment));
            ASSERT_TRUE(stack.IsInStack(block));
            ASSERT_EQ(0u, reinterpret_cast<uintptr_t>(block) % alignment);
            unsigned char fill = static_cast<unsigned char>(step);
            memset(block, fill, size);
            live.push_back({block, size, fill});
        }
        else if (action < 8)
        {
            // Mostly the last block, sometimes one further down.
            size_t index = next(3) == 0 ? next(uint32_t(live.size())) : live.size() - 1;
            stack.Deallocate(live[index].block);
            // Erasing keeps the remaining entries in allocation order, which the check of the last
            // block below relies on.
            live.erase(live.begin() + index);
        }
        else
        {
            // Shrink a block below the top, or grow the last one.
            size_t index = next(uint32_t(live.size()));
            Live& entry = live[index];
            // The last entry grows by 0 to 199 bytes. The others go to half plus one, which is
            // never more than before: 1 stays 1, and 9 becomes 5. Both must stay in place, even
            // for blocks first allocated with a wider alignment.
            size_t size = index + 1 == live.size() ? entry.size + next(200) : entry.size / 2 + 1;
            ASSERT_EQ(entry.block, stack.Reallocate(entry.block, size, 16));
            // The added bytes get the old fill value, so that expectIntact can go on checking the
            // entry over its full new size.
            if (size > entry.size)
                memset(entry.block + entry.size, entry.fill, size - entry.size);
            entry.size = size;
        }
        // Works the totals out again from the live list on every step, so an error shows at the
        // step that caused it. The much slower scan of the contents runs only every 50 steps and
        // once after the loop.
        size_t used = 0;
        for (const Live& entry : live)
            used += entry.size;
        peak = used > peak ? used : peak;
        ASSERT_EQ(used, stack.GetUsedBytes()) << "step " << step;
        ASSERT_EQ(live.size(), stack.GetAllocationCount()) << "step " << step;
        ASSERT_EQ(used + 16 * live.size(), stack.GetUsedBytesWithOverhead());
        ASSERT_EQ(peak, stack.GetPeakUsedBytes());
        // Blocks freed out of order never stay on top of the stack.
        ASSERT_EQ(live.empty() ? nullptr : live.back().block, stack.GetLastBlock()) << "step " << step;
        if (step % 50 == 0)
        {
            for (const Live& entry : live)
                expectIntact(entry);
        }
    }
    for (const Live& entry : live)
        expectIntact(entry);
    while (!live.empty())
    {
        // Freeing the oldest first is the reverse of stack order: while later blocks live, the top
        // cannot fall to the start. Only after the last free may the stack be empty and begin at
        // start again.
        stack.Deallocate(live.front().block);
        live.erase(live.begin());
    }
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(0u, stack.GetUsedBytes());
    EXPECT_EQ(0u, stack.GetAllocationCount());
    EXPECT_EQ(start, stack.Allocate(8, 16));
}

// A stack bound to a thread keeps its state in that thread's cursor; a thread ending without
// its clean-up hands the state back, so the stack still answers (and frees) afterwards.
TEST_F(AllocatorTest, StackBoundToThreadOutlivesItsCursor)
{
    StackAllocator stack(65536, "TEST_STACK");
    void* kept = nullptr;
    std::thread worker([&] {
        stack.BindToCallingThread();
        kept = g_ThreadTempCursor.Push(40);
        void* popped = g_ThreadTempCursor.Push(24);
        EXPECT_TRUE(g_ThreadTempCursor.TryPop(popped));
        // The block was popped just before, so it is no longer the last one and a second pop is
        // refused.
        EXPECT_FALSE(g_ThreadTempCursor.TryPop(popped));
        EXPECT_EQ(1u, stack.GetAllocationCount());
    });
    worker.join();
    // The worker wrote kept before the join, so it can be read here without a lock.
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ(kept, stack.GetLastBlock());
    EXPECT_EQ(40u, stack.GetUsedBytes());
    // The peak was reached while both blocks were live, 40 + 24 = 64. It has to come back with the
    // rest of the state when the thread ends.
    EXPECT_EQ(64u, stack.GetPeakUsedBytes());
    EXPECT_EQ(1u, stack.GetAllocationCount());
    stack.Deallocate(kept);
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(0u, stack.GetAllocationCount());
    // A thread without a bound stack pushes nothing and pops nothing.
    std::thread([] {
        EXPECT_EQ(nullptr, g_ThreadTempCursor.Push(16));
        EXPECT_FALSE(g_ThreadTempCursor.TryPop(nullptr));
    }).join();
}

TEST_F(AllocatorTest, StackRefusesMoreThanTwoGigabytes)
{
    StackAllocator stack(65536, "TEST_STACK");
    // 3 * 2^30 bytes is over the limit. A refusal must leave the old memory block in place, so the
    // size is still 65536.
    EXPECT_FALSE(stack.Resize(size_t(3) << 30));
    EXPECT_EQ(65536u, stack.GetStackBlockSize());
}

TEST_F(AllocatorTest, StackOverflowAndContains)
{
    SKIP_IN_PLAIN_MALLOC_BUILD();
    StackAllocator stack(65536, "TEST_STACK");
    BaseAllocator* overflow = GetMemoryManager().GetAllocatorForLabel(kMemTempOverflow);
    char* inStack = static_cast<char*>(stack.Allocate(60000, 16));
    // 60000 bytes are already taken out of 65536, so these 10000 come from the overflow allocator.
    // The stack still answers for the block and frees it, though it does not lie in the stack's
    // memory.
    void* spilled = stack.Allocate(10000, 16);
    EXPECT_FALSE(stack.IsInStack(spilled));
    EXPECT_TRUE(overflow->Contains(spilled));
    EXPECT_EQ(10000u, stack.GetOverflowInUse());
    EXPECT_TRUE(stack.Contains(spilled));
    // Unlike the heaps above, the stack accepts an address in the middle of a block.
    EXPECT_TRUE(stack.Contains(inStack + 100));
    stack.Deallocate(spilled);
    EXPECT_EQ(0u, stack.GetOverflowInUse());
    stack.Deallocate(inStack);

    // An empty stack answers from the overflow allocator, even for its own addresses.
    EXPECT_FALSE(stack.Contains(inStack));

    // With nothing held, frame maintenance grows the stack to fit the peak seen.
    stack.FrameMaintenance(false);
    // The peak was 60000 + 10000 bytes, more than 65536, so the size doubles to 131072. The peak
    // of the overflow starts again from 0.
    EXPECT_EQ(131072u, stack.GetStackBlockSize());
    EXPECT_EQ(131072u, stack.GetReservedBytes());
    EXPECT_EQ(0u, stack.GetOverflowPeak());
}

TEST_F(AllocatorTest, NewDeleteAllocatorKnowsItsBlocks)
{
    IphoneNewLabelAllocator allocator;
    EXPECT_STREQ("IOS new_delete", allocator.GetName());
    char* block = static_cast<char*>(allocator.Allocate(40, 16));
    char* wide = static_cast<char*>(allocator.Allocate(40, 256));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(wide) % 256);
    EXPECT_TRUE(allocator.Contains(block));
    EXPECT_TRUE(allocator.Contains(wide));
    // Clears the block first, so the next check looks at an address inside it with known bytes
    // around it and not at leftovers.
    memset(block, 0, 40);
    EXPECT_FALSE(allocator.Contains(block + 16));
    EXPECT_EQ(40u, allocator.GetBlockSize(wide));
    // This allocator does not count its blocks: the sum is 0 while two of them are live.
    EXPECT_EQ(0u, allocator.GetUsedBytes());

    KyrelDefaultAllocator other("TEST_DEFAULT");
    void* foreign = other.Allocate(40, 16);
    EXPECT_FALSE(allocator.Contains(foreign));
    other.Deallocate(foreign);

    memset(wide, 0x11, 40);
    // The alignment falls from 256 to 16 as the block grows, so the contents must follow if the
    // distance to the raw start changes.
    char* grown = static_cast<char*>(allocator.Reallocate(wide, 4000, 16));
    EXPECT_EQ(0x11, grown[39]);
    allocator.Deallocate(grown);
    allocator.Deallocate(block);
}

namespace
{
    // The VmFlags line of the mapping of /proc/self/smaps that holds address, or "".
    std::string MappingFlagsOf(const void* address)
    {
        std::ifstream smaps("/proc/self/smaps");
        const uintptr_t target = reinterpret_cast<uintptr_t>(address);
        bool inside = false;
        for (std::string line; std::getline(smaps, line);)
        {
            uintptr_t start = 0, end = 0;
            // A mapping starts with a line such as "1000-2000 rw-p ...", followed by lines such as
            // "Size: 4 kB". In the first kind the space comes before any colon, in the second the
            // colon comes first. The end address is not part of the mapping.
            if (sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " ", &start, &end) == 2 && line.find(':') > line.find(' '))
                inside = start <= target && target < end;
            else if (inside && line.rfind("VmFlags:", 0) == 0)
                return line;
        }
        return "";
    }

    // The second number in statm is the resident size, counted in pages. If the file cannot be
    // read, the result is 0.
    long ResidentPages()
    {
        long size = 0, resident = 0;
        std::ifstream statm("/proc/self/statm");
        statm >> size >> resident;
        return resident;
    }
}

// The heap's growth is advised for huge pages as it appears, and the loading thread's heap
// reach (which touches a header per step) is skipped: those touches would put small pages into
// every huge page's range before its first use. Changes this process's heap settings for good.
TEST_F(AllocatorTest, HugeHeapPagesAdviseTheHeapsGrowthAndTouchNothingAhead)
{
    if (!LowLevelAllocator::UseHugeHeapPages(size_t(4) << 20))
        GTEST_SKIP() << "the kernel takes no huge-page advice";
    ASSERT_TRUE(LowLevelAllocator::UsesHugeHeapPages());
    // sbrk(0) returns the current end of the program's data without moving it. A later change of
    // this value therefore shows that the heap has grown.
    const void* const top = sbrk(0);
    std::vector<void*> blocks{LowLevelAllocator::Malloc(1000)};
    // The system heap's blocks lie just below the break; a sanitizer's heap is elsewhere.
    const uintptr_t first = reinterpret_cast<uintptr_t>(blocks[0]), breakAddress = reinterpret_cast<uintptr_t>(top);
    if (first > breakAddress || breakAddress - first > (uintptr_t(1) << 30))
    {
        // GTEST_SKIP leaves the test at once, so the block has to be freed before it.
        LowLevelAllocator::Free(blocks[0]);
        GTEST_SKIP() << "the system heap is not the program break here (a sanitizer's heap)";
    }
    // Uses up the memory the heap already had until the break moves. The limit of 65536 blocks,
    // about 65 MB, ends the loop if it never does.
    while (sbrk(0) == top && blocks.size() < 65536)
        blocks.push_back(LowLevelAllocator::Malloc(1000));
    ASSERT_NE(top, sbrk(0));
    // Allocated after the growth, so it should lie in the newly added range. The flag "hg" in its
    // mapping marks memory advised for huge pages.
    void* grown = LowLevelAllocator::Malloc(1000);
    blocks.push_back(grown);
    EXPECT_NE(std::string::npos, MappingFlagsOf(grown).find(" hg")) << MappingFlagsOf(grown);

    const long resident = ResidentPages();
    LowLevelAllocator::ExtendThreadHeap(size_t(32) << 20);
    // With 4 KiB pages, 32 MiB is 8192 pages, so touching them in steps would raise the resident
    // count well past 8. The small allowance covers pages touched by the measuring itself.
    EXPECT_LT(ResidentPages() - resident, 8);

    for (void* block : blocks)
        LowLevelAllocator::Free(block);
}
