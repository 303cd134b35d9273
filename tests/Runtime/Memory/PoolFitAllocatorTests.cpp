/*
 * Checks an allocator that serves blocks of varying size from one caller-supplied memory range and
 * puts a 16-byte header before each block. The fixture builds a pool over a 1 MB vector and
 * records the total size of its blocks while nothing is allocated. Tests then allocate, free and
 * resize, and use a block walk to confirm that blocks still cover that same total without gaps. A
 * long random run repeats these checks while also verifying the contents of every live block.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>
#include "Runtime/Memory/PoolFitAllocator.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
    struct WalkSummary
    {
        size_t blocks = 0, used = 0, free = 0, bytes = 0;
        const char* previousEnd = nullptr;
        bool adjacent = true;
    };

    // Walk callback: ptr is the block's usable memory and size leaves out the header, so 16 is
    // added to count the whole block. Each header must start exactly where the previous block
    // ended; one gap or overlap clears adjacent for the rest of the walk.
    void Summarise(void* ptr, size_t size, bool used, void* userData)
    {
        WalkSummary* summary = static_cast<WalkSummary*>(userData);
        summary->blocks++;
        (used ? summary->used : summary->free)++;
        summary->bytes += size + 16;
        const char* header = static_cast<const char*>(ptr) - 16;
        if (summary->previousEnd != nullptr && header != summary->previousEnd)
            summary->adjacent = false;
        summary->previousEnd = static_cast<const char*>(ptr) + size;
    }

    WalkSummary Walk(const PoolFitAllocator* pool)
    {
        WalkSummary summary;
        pool->WalkBlocks(&Summarise, &summary);
        return summary;
    }

    class PoolFitTest : public testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Memory.resize(kPoolBytes);
            m_Pool = PoolFitAllocator::Create(m_Memory.data(), m_Memory.size());
            ASSERT_NE(nullptr, m_Pool);
            // Measured while the pool is empty. Splitting and merging only move bytes between
            // blocks and headers, so later walks must add up to this same number.
            m_Span = Walk(m_Pool).bytes;
        }
        void TearDown() override { m_Pool->Destroy(); }

        static const size_t kPoolBytes = 1 << 20;
        // Backs the pool, so it must not be resized or released before TearDown has destroyed the
        // pool.
        std::vector<char> m_Memory;
        PoolFitAllocator* m_Pool = nullptr;
        size_t m_Span = 0; // bytes of all blocks with their headers
    };
}

TEST_F(PoolFitTest, FreedNeighboursCoalesce)
{
    void* a = m_Pool->Allocate(100);
    void* b = m_Pool->Allocate(200);
    void* c = m_Pool->Allocate(300);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(a) % 16);
    EXPECT_EQ(112u, PoolFitAllocator::GetBlockSize(a));
    // Three used blocks plus the free rest. Sizes round up to a multiple of 16, which is why 100
    // became 112 above.
    EXPECT_EQ(4u, Walk(m_Pool).blocks);

    // Freeing the outer ones first, then the middle, must leave one free block.
    m_Pool->Free(a);
    m_Pool->Free(c);
    EXPECT_EQ(3u, Walk(m_Pool).blocks); // c merged with the free rest
    // b now has a free block on both sides, so this one call has to merge in both directions.
    m_Pool->Free(b);
    WalkSummary summary = Walk(m_Pool);
    EXPECT_EQ(1u, summary.blocks);
    EXPECT_EQ(1u, summary.free);
    EXPECT_EQ(m_Span, summary.bytes);
    EXPECT_TRUE(m_Pool->CheckConsistency());

    // The whole pool can be handed out again in one piece.
    void* all = m_Pool->Allocate(m_Span - 16);
    EXPECT_EQ(m_Pool->GetFirstAddress(), all);
    EXPECT_EQ(nullptr, m_Pool->Allocate(16));
    m_Pool->Free(all);
}

TEST_F(PoolFitTest, ResizeInPlace)
{
    char* a = static_cast<char*>(m_Pool->Allocate(1000));
    char* b = static_cast<char*>(m_Pool->Allocate(1000));
    memset(a, 'a', 1000);

    // Shrinking splits the tail off; growing takes the freed tail back.
    EXPECT_EQ(a, m_Pool->Resize(a, 100));
    EXPECT_EQ(112u, PoolFitAllocator::GetBlockSize(a));
    EXPECT_EQ(4u, Walk(m_Pool).blocks);
    EXPECT_EQ(a, m_Pool->Resize(a, 1008));
    EXPECT_EQ('a', a[99]);
    // No free neighbour big enough: refused, the block stays.
    EXPECT_EQ(nullptr, m_Pool->Resize(a, 5000));
    EXPECT_EQ(1008u, PoolFitAllocator::GetBlockSize(a));

    // The last used block grows into the free rest of the pool.
    EXPECT_EQ(b, m_Pool->Resize(b, 500000));
    EXPECT_TRUE(m_Pool->CheckConsistency());
    m_Pool->Free(a);
    m_Pool->Free(b);
    EXPECT_EQ(1u, Walk(m_Pool).blocks);
}

TEST_F(PoolFitTest, CorruptionIsDetected)
{
    char* a = static_cast<char*>(m_Pool->Allocate(64));
    char* b = static_cast<char*>(m_Pool->Allocate(64));
    m_Pool->Free(a);
    ASSERT_TRUE(m_Pool->CheckConsistency());
    // An overrun from a into b's boundary tag.
    memset(b - 16, 0x7F, 16);
    EXPECT_FALSE(m_Pool->CheckConsistency());
}

TEST(PoolFit, TooSmallRangeIsRefused)
{
    char memory[256];
    ConsoleCapture console;
    EXPECT_EQ(nullptr, PoolFitAllocator::Create(memory, sizeof(memory)));
    EXPECT_TRUE(console.Contains("PoolFitAllocator: a pool needs at least"));
    EXPECT_EQ(nullptr, PoolFitAllocator::Create(nullptr, 1 << 20));
}

TEST_F(PoolFitTest, RandomisedAllocateFreeResizeKeepsContentsAndConsistency)
{
    struct Live { unsigned char* ptr; size_t size; unsigned char fill; };
    std::vector<Live> live;
    // The fixed seed, used with plain remainders instead of library distributions, gives the same
    // sequence on every run.
    std::mt19937 random(12345);
    // Since 31 is odd, any 256 consecutive allocations get different fill bytes (7, 38, 69, ...),
    // so one block writing into another is likely to show.
    auto fillOf = [](size_t index) { return static_cast<unsigned char>(index * 31 + 7); };
    auto intact = [](const Live& block) {
        for (size_t i = 0; i < block.size; i++)
            if (block.ptr[i] != block.fill)
                return false;
        return true;
    };
    // About 60% of sizes are at most 256, 30% at most 4096 and 10% at most 65536, which mixes many
    // small blocks with a few that fragment the pool.
    auto randomSize = [&]() -> size_t {
        int kind = random() % 10;
        if (kind < 6) return 1 + random() % 256;
        if (kind < 9) return 1 + random() % 4096;
        return 1 + random() % 65536;
    };

    size_t counter = 0, failedAllocations = 0, inPlaceResizes = 0;
    for (int step = 0; step < 20000; step++)
    {
        int op = random() % 10;
        // Half the steps allocate, three in ten free and two in ten resize, so the pool tends to
        // fill up and refusals do occur.
        if (op < 5 || live.empty())
        {
            size_t size = randomSize();
            unsigned char* ptr = static_cast<unsigned char*>(m_Pool->Allocate(size));
            if (ptr == nullptr)
            {
                failedAllocations++;
                continue;
            }
            ASSERT_GE(PoolFitAllocator::GetBlockSize(ptr), size);
            Live block = {ptr, size, fillOf(counter++)};
            memset(ptr, block.fill, size);
            live.push_back(block);
        }
        else if (op < 8)
        {
            size_t index = random() % live.size();
            ASSERT_TRUE(intact(live[index])) << "step " << step;
            m_Pool->Free(live[index].ptr);
            // The last entry fills the hole, as the order of live blocks does not matter.
            live[index] = live.back();
            live.pop_back();
        }
        else
        {
            Live& block = live[random() % live.size()];
            size_t size = randomSize();
            if (m_Pool->Resize(block.ptr, size) == nullptr)
                continue;
            inPlaceResizes++;
            ASSERT_GE(PoolFitAllocator::GetBlockSize(block.ptr), size);
            // Only the smaller of the old and new sizes must survive a resize. The whole block is
            // then refilled, because bytes gained by growing hold no known value.
            size_t kept = block.size < size ? block.size : size;
            for (size_t i = 0; i < kept; i++)
                ASSERT_EQ(block.fill, block.ptr[i]) << "step " << step;
            block.size = size;
            memset(block.ptr, block.fill, size);
        }

        if (step % 500 == 0)
        {
            ASSERT_TRUE(m_Pool->CheckConsistency()) << "step " << step;
            WalkSummary summary = Walk(m_Pool);
            EXPECT_EQ(live.size(), summary.used);
            EXPECT_EQ(m_Span, summary.bytes);
            EXPECT_TRUE(summary.adjacent);
        }
    }
    EXPECT_GT(failedAllocations, 0u); // the run did fill the pool
    EXPECT_GT(inPlaceResizes, 100u);

    for (const Live& block : live)
    {
        ASSERT_TRUE(intact(block));
        m_Pool->Free(block.ptr);
    }
    EXPECT_TRUE(m_Pool->CheckConsistency());
    EXPECT_EQ(1u, Walk(m_Pool).blocks);
}
