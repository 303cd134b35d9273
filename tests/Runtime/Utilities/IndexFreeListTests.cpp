/*
 * Checks the order in which indices are handed out: counting up from 1, with freed indices reused
 * last in, first out, before a new one is made. Freeing an index that was never handed out must be
 * reported and leave that order alone.
 */
#include <gtest/gtest.h>
#include "Runtime/Utilities/IndexFreeList.h"
#include "tests/support/ConsoleCapture.h"

TEST(IndexFreeListTest, HandsOutInOrderAndReusesLastFreedFirst)
{
    IndexFreeList list;
    EXPECT_EQ(1u, list.Allocate());
    EXPECT_EQ(2u, list.Allocate());
    EXPECT_EQ(3u, list.Allocate());
    // 1 is freed last, so it comes back first, then 2; only then does the count go on to 4.
    list.Free(2);
    list.Free(1);
    EXPECT_EQ(1u, list.Allocate());
    EXPECT_EQ(2u, list.Allocate());
    EXPECT_EQ(4u, list.Allocate());

    // A longer run: free every other index, then take them all back, newest first.
    for (uint32_t i = 5; i <= 20; ++i)
        EXPECT_EQ(i, list.Allocate());
    for (uint32_t i = 2; i <= 20; i += 2)
        list.Free(i);
    for (uint32_t i = 20; i >= 2; i -= 2)
        EXPECT_EQ(i, list.Allocate());
    EXPECT_EQ(21u, list.Allocate());
}

TEST(IndexFreeListTest, IndexNeverHandedOutIsRefused)
{
    IndexFreeList list;
    EXPECT_EQ(1u, list.Allocate());
    ConsoleCapture capture;
    list.Free(0);
    // 2 is the very next index to be handed out, so it tests the upper bound exactly.
    list.Free(2);
    list.Free(1000000);
    EXPECT_TRUE(capture.Contains("IndexFreeList::Free: index 0 was never handed out")) << capture.Text();
    EXPECT_TRUE(capture.Contains("IndexFreeList::Free: index 1000000 was never handed out")) << capture.Text();
    // The list is unchanged by the refused calls.
    EXPECT_EQ(2u, list.Allocate());
    list.Free(1);
    EXPECT_EQ(1u, list.Allocate());
    EXPECT_EQ(3u, list.Allocate());
}
