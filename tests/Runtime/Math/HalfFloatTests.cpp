#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include "Runtime/Math/FloatToHalfConverter.h"

static float FloatFromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
}

// Exact value of a finite half, built independently of the converter.
static float HalfToFloat(uint16_t h)
{
    const int exponent = (h >> 10) & 0x1f;
    const int mantissa = h & 0x3ff;
    // Exponent 31 gives 65536 here: the threshold of overflow to infinity.
    const float magnitude = exponent == 0 ? std::ldexp((float)mantissa, -24) : std::ldexp((float)(mantissa | 0x400), exponent - 25);
    return (h & 0x8000) ? -magnitude : magnitude;
}

TEST(FloatToHalf, Table)
{
    struct Case
    {
        float value;
        uint16_t expected;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {1.0f, 0x3c00},
        {-2.0f, 0xc000},
        {0.0f, 0x0000},
        {-0.0f, 0x8000},
        {65504.0f, 0x7bff},     // largest half
        {65520.0f, 0x7bff},     // truncated, not rounded up to infinity
        {65536.0f, 0x7c00},     // overflow
        {-1e10f, 0xfc00},
        {infinity, 0x7c00},
        {-infinity, 0xfc00},
        {1e-8f, 0x0000},        // below the smallest denormal
        {-1e-8f, 0x8000},
        {6.0e-8f, 0x0001},      // smallest denormal
        {std::ldexp(1.0f, -15), 0x0200},
        {std::ldexp(1023.0f, -24), 0x03ff}, // largest denormal
        {std::ldexp(1.0f, -14), 0x0400},    // smallest normal
        {FloatFromBits(0x00000001), 0x0000}, // float denormal
        {1.0f + std::ldexp(1.0f, -10), 0x3c01},
        {1.0f + std::ldexp(1.0f, -11), 0x3c00}, // the half-way case truncates
        {0.1f, 0x2e66},
        {-3.14159265f, 0xc248},
    };
    FloatToHalfConverter converter;
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, converter.Convert(c.value)) << c.value;
}

TEST(FloatToHalf, NaNStaysNaN)
{
    FloatToHalfConverter converter;
    EXPECT_EQ(0x7e00, converter.Convert(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(0xfe00, converter.Convert(FloatFromBits(0xffc00000)));
    // Payload only in the low 13 bits: truncation alone would make this infinity.
    EXPECT_EQ(0x7e00, converter.Convert(FloatFromBits(0x7f800001)));
    EXPECT_EQ(0xfe00, converter.Convert(FloatFromBits(0xff801fff)));
    // The top payload bits are kept.
    EXPECT_EQ(0x7e01, converter.Convert(FloatFromBits(0x7fc02000)));
}

// Every finite half converts back to itself, and every float between it and the next half
// further from zero truncates to it.
TEST(FloatToHalf, EveryHalfValueTruncates)
{
    FloatToHalfConverter converter;
    for (uint32_t h = 0; h < 0x10000; ++h)
    {
        if ((h & 0x7c00) == 0x7c00)
            continue; // infinities and NaN
        const float value = HalfToFloat((uint16_t)h);
        ASSERT_EQ(h, converter.Convert(value)) << std::hex << h;
        // The next half up in magnitude; after the largest finite half that is 65536, where
        // infinity starts.
        const float awayFromZero = std::nextafter(value, (h & 0x8000) ? -1e9f : 1e9f);
        const float beforeNext = std::nextafter(HalfToFloat((uint16_t)(h + 1)), 0.0f);
        ASSERT_EQ(h, converter.Convert(awayFromZero)) << std::hex << h;
        ASSERT_EQ(h, converter.Convert(beforeNext)) << std::hex << h;
    }
}

TEST(FloatToHalf, TablesFillOnFirstUseAndArraysConvert)
{
    FloatToHalfConverter converter;
    EXPECT_EQ(0, converter.m_Initialized);
    const float in[5] = {1.0f, -2.0f, 65520.0f, 6.0e-8f, 0.5f};
    uint16_t out[6] = {0, 0, 0, 0, 0, 0xbeef};
    converter.ConvertArray(5, in, out);
    EXPECT_EQ(1, converter.m_Initialized);
    const uint16_t expected[6] = {0x3c00, 0xc000, 0x7bff, 0x0001, 0x3800, 0xbeef};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], out[i]) << i;

    FloatToHalfConverter prepared;
    prepared.InitTables();
    EXPECT_EQ(24, prepared.m_ShiftTable[0]);
    EXPECT_EQ(23, prepared.m_ShiftTable[127 - 24]);
    EXPECT_EQ(14, prepared.m_ShiftTable[127 - 15]);
    EXPECT_EQ(13, prepared.m_ShiftTable[255]);
    EXPECT_EQ(0x7c00, prepared.m_BaseTable[127 + 16]);
}
