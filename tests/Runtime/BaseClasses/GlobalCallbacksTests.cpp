/*
 * Checks a fixed-size array of function pointers that is filled, emptied and run as a unit, and
 * the global structure that lays several such arrays side by side. The registered functions each
 * append their own letter to one shared string, so that string shows which slots ran and in what
 * order. The fixture clears the string before each test.
 */
#include <gtest/gtest.h>
#include <string>
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
std::string gCalls;
void F() { gCalls += 'f'; }
void G() { gCalls += 'g'; }
void H() { gCalls += 'h'; }

struct CallbackArrays : ::testing::Test
{
    void SetUp() override { gCalls.clear(); }
    CallbackArray array{};
};
} // namespace

TEST_F(CallbackArrays, FreedSlotIsReusedAndInvokeRunsInSlotOrder)
{
    array.Invoke();
    EXPECT_EQ("", gCalls);

    array.Register(&F);
    array.Register(&G);
    array.Unregister(&F);
    // Unregistering F emptied slot 0 while G stayed in slot 1, so H goes into slot 0 and the run
    // gives "hg", not "gh".
    array.Register(&H);
    array.Invoke();
    EXPECT_EQ("hg", gCalls);
}

TEST_F(CallbackArrays, DuplicateRegistrationRunsTwiceAndOneUnregisterRemovesBoth)
{
    array.Register(&F);
    array.Register(&G);
    array.Register(&F);
    array.Invoke();
    EXPECT_EQ("fgf", gCalls);

    gCalls.clear();
    array.Unregister(&F);
    array.Invoke();
    EXPECT_EQ("g", gCalls);
}

TEST_F(CallbackArrays, SeventhRegistrationIsReportedAndDropped)
{
    ConsoleCapture capture;
    // Even indices take F and odd ones G, which fills slots 0 to 5 as "fgfgfg" without a report.
    for (int i = 0; i < CallbackArray::kSlotCount; ++i)
        array.Register(i % 2 == 0 ? &F : &G);
    EXPECT_EQ("", capture.Text());

    array.Register(&H);
    EXPECT_TRUE(capture.Contains("A callback array is full: all 6 slots are taken, the callback is not registered."))
        << capture.Text();
    array.Invoke();
    EXPECT_EQ("fgfgfg", gCalls);
}

TEST(GlobalCallbacks, ArraysKeepTheirFixedIndices)
{
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    EXPECT_EQ(&callbacks, &GetGlobalCallbacks());
    // Stepping a pointer from the first member pins each array's position, and the size check
    // proves that eight arrays fill the structure without padding.
    const CallbackArray* first = &callbacks.levelLoaded;
    EXPECT_EQ(first + 1, &callbacks.animationStartup);
    EXPECT_EQ(first + 2, &callbacks.levelObjectsUnloaded);
    EXPECT_EQ(first + 5, &callbacks.graphicsInitialized);
    EXPECT_EQ(8 * sizeof(CallbackArray), sizeof(GlobalCallbacks));
}
