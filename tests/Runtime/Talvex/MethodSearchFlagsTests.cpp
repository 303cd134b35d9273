/*
 * Checks the method search filter against a table of flag values and method shapes, then checks
 * which flag values count as a filter at all.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include "Runtime/Talvex/MethodSearchFlags.h"

TEST(MethodSearchFlags, FilterTable)
{
    struct Case
    {
        int32_t flags;
        bool isInstance;
        int parameters;
        bool matches;
    };
    // Flags combine, and a method must pass each one set: 6 is 2 + 4, so a static method with one
    // parameter fails and one with none passes.
    const Case cases[] = {
        {0, true, 3, true},   {0, false, 0, true},
        {1, true, 0, true},   {1, false, 0, false}, // instance methods only
        {2, true, 0, false},  {2, false, 1, true},  // static methods only
        {4, true, 2, false},  {4, true, 0, true},   {4, false, 0, true},
        {3, true, 0, false},  {3, false, 0, false}, // nothing passes both
        {5, false, 0, false}, {6, false, 1, false}, {6, false, 0, true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.matches, MethodMatchesSearchFlags(c.flags, c.isInstance, c.parameters))
            << "flags " << c.flags << (c.isInstance ? " instance " : " static ") << c.parameters;
    }
    EXPECT_FALSE(MethodSearchHasFilter(0));
    // Bit 8 filters nothing by itself, yet 9 still counts below because it contains bit 1.
    EXPECT_FALSE(MethodSearchHasFilter(8));
    for (int32_t flags : {1, 2, 4, 7, 9})
        EXPECT_TRUE(MethodSearchHasFilter(flags)) << flags;
}
