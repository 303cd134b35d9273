/*
 * Pins down how float colours become bytes, how a packed colour lies in memory and which edges
 * belong to a rectangle. Tables of inputs carry the boundary cases, including infinities and NaN.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <limits>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

TEST(Color, FromColorRGBAChannelRules)
{
    struct Case
    {
        float value;
        uint8_t expected;
    };
    // Values are clamped, scaled by 255 and rounded to nearest: 0.5 gives 127.5 and so 128, 0.0019
    // gives 0.48 and so 0, 0.002 gives 0.51 and so 1. NaN becomes 0.
    const Case cases[] = {
        {0.0f, 0},
        {1.0f, 255},
        {0.5f, 128},
        {-0.001f, 0},
        {1.001f, 255},
        {100.0f, 255},
        {-std::numeric_limits<float>::infinity(), 0},
        {std::numeric_limits<float>::infinity(), 255},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {1.0f / 255.0f, 1},
        {0.998f, 254},
        {0.0019f, 0},
        {0.002f, 1},
    };
    for (const Case& c : cases)
    {
        const ColorRGBA32 color = ColorRGBA32::FromColorRGBA(ColorRGBA(c.value, 0.0f, 1.0f, c.value));
        EXPECT_EQ(c.expected, color.r) << c.value;
        EXPECT_EQ(0, color.g);
        EXPECT_EQ(255, color.b);
        EXPECT_EQ(c.expected, color.a) << c.value;
    }
}

TEST(Color, ByteRoundTripAndWordLayout)
{
    for (int i = 0; i < 256; ++i)
    {
        // Each channel follows its own formula, so swapped channels would not go unnoticed.
        const ColorRGBA32 bytes((uint8_t)i, (uint8_t)(255 - i), (uint8_t)(i / 2), (uint8_t)(i ^ 0x5a));
        EXPECT_EQ(bytes, ColorRGBA32::FromColorRGBA(bytes.ToColorRGBA())) << i;
    }

    const ColorRGBA32 color(0x11, 0x22, 0x33, 0x44);
    // Red is the lowest byte of the word, which a little-endian machine stores first.
    EXPECT_EQ(0x44332211u, color.GetUInt32());
    EXPECT_EQ(color, ColorRGBA32(0x44332211u));
    unsigned char memory[4];
    std::memcpy(memory, &color, 4);
    EXPECT_EQ(0x11, memory[0]);
    EXPECT_EQ(0x44, memory[3]);
}

TEST(Rect, EdgesAndHalfOpenContains)
{
    const Rectf r(10.0f, 20.0f, 30.0f, 40.0f);
    EXPECT_EQ(40.0f, r.GetXMax());
    EXPECT_EQ(60.0f, r.GetYMax());
    struct Case
    {
        float x, y;
        bool inside;
    };
    // The rectangle spans x from 10 to 40 and y from 20 to 60. NaN is outside because comparisons
    // with it are false.
    const Case cases[] = {
        {10.0f, 20.0f, true},  // minimum corner
        {25.0f, 40.0f, true},
        {40.0f, 30.0f, false}, // maximum edges are outside
        {20.0f, 60.0f, false},
        {9.99f, 30.0f, false},
        {std::numeric_limits<float>::quiet_NaN(), 30.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.inside, r.Contains(c.x, c.y)) << c.x << ", " << c.y;
    EXPECT_FALSE(Rectf(0, 0, 0, 0).Contains(0, 0)); // an empty rect holds nothing
}
