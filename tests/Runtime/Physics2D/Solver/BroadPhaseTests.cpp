/*
 * Checks the broad phase and the dynamic tree beneath it with square boxes whose answers can be
 * worked out by hand. Addresses in one shared payload array serve as identities, and the recorder
 * keeps the pairs that CollectPairs reports. Inserting or shifting a proxy puts it in a move
 * buffer that CollectPairs empties, so a test must collect once before it can count new moves. The
 * tree tests then check node counts, height and queries directly.
 */
#include <gtest/gtest.h>
#include <utility>
#include <vector>
#include "Runtime/Physics2D/Solver/k2BroadPhase.h"

namespace
{
    struct PairRecorder
    {
        std::vector<std::pair<void*, void*>> pairs;
        void OnPairFound(void* a, void* b) { pairs.emplace_back(a, b); }
    };

    k2Bounds Box(float x, float y, float half = 0.5f)
    {
        k2Bounds b;
        b.lower = Vector2f(x - half, y - half);
        b.upper = Vector2f(x + half, y + half);
        return b;
    }

    int s_Payloads[64];
}

TEST(k2AabbBroadPhase, SmallMovesStayInsideTheFatBounds)
{
    k2AabbBroadPhase bp;
    const int id = bp.InsertProxy(Box(0, 0), &s_Payloads[0]);
    PairRecorder r;
    bp.CollectPairs(r);
    EXPECT_EQ(0, bp.GetMoveCount());
    // After insertion the fat box spans -0.6 to 0.6. The shifted box spans -0.45 to 0.55 in x,
    // still inside, so nothing is buffered and the fat bounds stay as they were.
    bp.ShiftProxy(id, Box(0.05f, -0.05f), Vector2f(0.05f, -0.05f));
    EXPECT_EQ(0, bp.GetMoveCount());
    EXPECT_NEAR(-0.6f, bp.GetFatBounds(id).lower.x, 1e-6f);

    bp.ShiftProxy(id, Box(1, -1), Vector2f(1, -1));
    EXPECT_EQ(1, bp.GetMoveCount());
    const k2Bounds& fat = bp.GetFatBounds(id);
    // The margin of 0.1 goes on both sides, while twice the displacement goes only on the side the
    // box moves towards: x runs from 0.4 to 3.6.
    EXPECT_NEAR(0.5f - 0.1f, fat.lower.x, 1e-6f);
    EXPECT_NEAR(1.5f + 0.1f + 2.0f, fat.upper.x, 1e-6f);
    EXPECT_NEAR(-1.5f - 0.1f - 2.0f, fat.lower.y, 1e-6f);
    EXPECT_NEAR(-0.5f + 0.1f, fat.upper.y, 1e-6f);
}

TEST(k2AabbBroadPhase, PairsAreReportedOnceSmallerIdFirst)
{
    k2AabbBroadPhase bp;
    const int a = bp.InsertProxy(Box(0, 0), &s_Payloads[0]);
    const int b = bp.InsertProxy(Box(0.5f, 0), &s_Payloads[1]);
    bp.InsertProxy(Box(10, 0), &s_Payloads[2]);
    PairRecorder r;
    bp.CollectPairs(r);
    ASSERT_EQ(1u, r.pairs.size()) << "both moved, found twice, reported once";
    EXPECT_LT(a, b);
    EXPECT_EQ(&s_Payloads[0], r.pairs[0].first);
    EXPECT_EQ(&s_Payloads[1], r.pairs[0].second);

    // An erased proxy in the move buffer is skipped.
    const int c = bp.InsertProxy(Box(0, 0.2f), &s_Payloads[3]);
    bp.EraseProxy(c);
    r.pairs.clear();
    bp.CollectPairs(r);
    EXPECT_TRUE(r.pairs.empty());
}

TEST(k2AabbTree, NinthProxyGrowsTheNodesAndTheTreeStaysBalanced)
{
    k2AabbTree tree;
    for (int i = 0; i < 8; i++)
        tree.InsertProxy(Box(float(i) * 2.0f, 0), &s_Payloads[i]);
    // A binary tree with n leaves has n - 1 inner nodes. Eight leaves make 15 nodes and fit in 16;
    // the ninth needs 17, so the capacity doubles.
    EXPECT_EQ(15, tree.GetNodeCount());
    EXPECT_EQ(16, tree.GetNodeCapacity());
    tree.InsertProxy(Box(16, 0), &s_Payloads[8]);
    EXPECT_EQ(17, tree.GetNodeCount());
    EXPECT_EQ(32, tree.GetNodeCapacity());

    for (int i = 9; i < 64; i++)
        tree.InsertProxy(Box(float(i) * 2.0f, 0), &s_Payloads[i]);
    EXPECT_LE(tree.GetHeight(), 10) << "64 leaves in a row stay in a shallow tree";

    int found = 0;
    // The query spans 18.5 to 21.5 in x, which meets the fat boxes centred at 18, 20 and 22.
    tree.Query(Box(20, 0, 1.5f), [&](int) {
        found++;
        return true;
    });
    EXPECT_EQ(3, found);
}

TEST(k2AabbTree, EmptyTreeAnswersNothing)
{
    k2AabbBroadPhase bp;
    PairRecorder r;
    bp.CollectPairs(r);
    EXPECT_TRUE(r.pairs.empty());
    int found = 0;
    bp.GetTree().Query(Box(0, 0, 100), [&](int) {
        found++;
        return true;
    });
    EXPECT_EQ(0, found);
}

TEST(k2AabbTree, RandomInsertEraseKeepsEveryLeafFindable)
{
    k2AabbTree tree;
    std::vector<int> ids;
    uint32_t state = 7;
    auto next = [&]() {
        // A fixed seed makes the sequence repeatable. Dropping 8 bits leaves 24, which a float
        // holds exactly, so the result stays below 1.
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / float(1 << 24);
    };
    for (int i = 0; i < 200; i++)
        ids.push_back(tree.InsertProxy(Box(next() * 50, next() * 50), nullptr));
    for (int i = 0; i < 200; i += 3)
        tree.EraseProxy(ids[i]);
    for (int i = 0; i < 200; i++)
    {
        if (i % 3 == 0)
            continue;
        const k2Bounds fat = tree.GetFatBounds(ids[i]);
        bool seen = false;
        tree.Query(fat, [&](int id) {
            seen = seen || id == ids[i];
            return true;
        });
        EXPECT_TRUE(seen) << i;
    }
    // Indices 0, 3, ... 198 are 67 erased proxies. The 133 remaining leaves need 265 nodes, so
    // erasing must have released inner nodes as well.
    EXPECT_EQ(2 * (200 - 67) - 1, tree.GetNodeCount());
}
