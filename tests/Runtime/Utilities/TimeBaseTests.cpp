#include <gtest/gtest.h>
#include <cstdint>
#include "Runtime/Utilities/TimeBase.h"

TEST(TimeBase, TicksAreScaledByTheTimebase)
{
    struct Case
    {
        uint64_t numerator, denominator, ticks, nanoseconds;
    };
    const Case cases[] = {
        {125, 3, 24, 1000},
        {125, 3, 0, 0},
        {1, 1, 123456789, 123456789},
        // The product wraps in 64 bits before the division.
        {125, 3, uint64_t(1) << 62, (uint64_t(125) << 62) / 3},
        // A zero denominator counts as 1 rather than dividing by zero.
        {2, 0, 10, 20},
    };
    for (const Case& c : cases)
    {
        SetTimebaseForTests(c.numerator, c.denominator);
        EXPECT_EQ(c.nanoseconds, TicksToNanoseconds(c.ticks)) << c.numerator << "/" << c.denominator << " of " << c.ticks;
    }

    // Back to the platform's: the monotonic clock counts nanoseconds.
    SetTimebaseForTests(0, 0);
    EXPECT_EQ(5000u, TicksToNanoseconds(5000));
    uint64_t before = GetAbsoluteTimeTicks();
    EXPECT_GE(GetAbsoluteTimeTicks(), before);
}
