/*
 * Checks single, bilinear and rectangle reads, then single and rectangle writes, on tiny images
 * whose expected values can be worked out by hand. Wrap argument 0 repeats coordinates and 1
 * clamps them. Refused single and bilinear reads return white, while refused rectangle calls
 * return false; the reason is looked up in the captured console text. Each entry point accepts its
 * own set of formats, so one format may pass in one test and be refused in another.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImagePixels.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// BGRA32 and DXT appear here but not in the write list below, as they can be read and not written.
const char* kReadFormats = "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8 or DXT";
const char* kWriteFormats = "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24 or Alpha8";

// A 4x4 RGBA32 level whose red byte is x and green byte is y.
std::vector<uint8_t> CoordinateLevel(int w = 4, int h = 4)
{
    std::vector<uint8_t> level(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            uint8_t* p = &level[(y * w + x) * 4];
            p[0] = uint8_t(x);
            p[1] = uint8_t(y);
            p[2] = 0;
            p[3] = 255;
        }
    return level;
}
} // namespace

TEST(ImagePixels, SinglePixelReadsWrapAndFormats)
{
    const std::vector<uint8_t> level = CoordinateLevel();
    // The packed result holds red in the lowest byte and alpha in the highest, so 0xFF000301 is
    // red 1, green 3, blue 0, alpha 255.
    EXPECT_EQ(0xFF000301u, GetImagePixel(level.data(), 4, 4, kTexFormatRGBA32, 0, 5, -1)); // repeat: (1, 3)
    EXPECT_EQ(0xFF000003u, GetImagePixel(level.data(), 4, 4, kTexFormatRGBA32, 1, 5, -1)); // clamp: (3, 0)

    struct Case
    {
        int format;
        std::vector<uint8_t> bytes;
        uint32_t packed;
    };
    // Bytes are in memory order: 0x1F, 0xF8 is the little-endian word 0xF81F, with red and blue
    // full and green 0. Alpha8 reads as white with its byte as alpha, and RGB24 gets alpha 255.
    const Case cases[] = {
        {kTexFormatAlpha8, {0x40}, 0x40FFFFFFu},
        {kTexFormatRGB24, {1, 2, 3}, 0xFF030201u},
        {kTexFormatARGB32, {4, 1, 2, 3}, 0x04030201u},
        {kTexFormatBGRA32, {3, 2, 1, 4}, 0x04030201u},
        {kTexFormatRGB565, {0x1F, 0xF8}, 0xFFFF00FFu},
        {kTexFormatARGB4444, {0xFF, 0xFF}, 0xF0FFF0FFu}, // red and blue x 17, green and alpha x 16
        {kTexFormatRGBA4444, {0xFF, 0xFF}, 0xFFF0FFF0u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.packed, GetImagePixel(c.bytes.data(), 1, 1, c.format, 0, 0, 0)) << c.format;

    ConsoleCapture capture;
    const float floats[4] = {};
    EXPECT_EQ(0xFFFFFFFFu, GetImagePixel(reinterpret_cast<const uint8_t*>(floats), 1, 1, kTexFormatARGBFloat, 0, 0, 0));
    EXPECT_EQ(0xFFFFFFFFu, GetImagePixel(level.data(), 4, 4, kTexFormatETC_RGB4, 0, 0, 0));
    // One capture spans both refused reads, so a message from either satisfies this.
    EXPECT_TRUE(capture.Contains(kReadFormats));
}

TEST(ImagePixels, DXTReadsAddressStoredBlocks)
{
    // 6x4 DXT1: two blocks per row (the stored layout), block 1 is blue, block 0 red.
    const uint8_t blocks[16] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0, 0x1F, 0x00, 0x1F, 0x00, 0, 0, 0, 0};
    // Columns 0-3 lie in block 0 and columns 4-5 in block 1. All index bits are zero, so every
    // pixel takes its block's first end point.
    EXPECT_EQ(0xFF0000FFu, GetImagePixel(blocks, 6, 4, kTexFormatDXT1, 0, 3, 2));
    EXPECT_EQ(0xFFFF0000u, GetImagePixel(blocks, 6, 4, kTexFormatDXT1, 0, 5, 3));
    ColorRGBAf out[4];
    // Columns 3 and 4 straddle the block edge, so each output row holds one red and one blue
    // pixel.
    ASSERT_TRUE(GetImagePixels(blocks, 6, 4, kTexFormatDXT1, 3, 1, 2, 2, out));
    EXPECT_EQ(ColorRGBAf(1, 0, 0, 1), out[0]);
    EXPECT_EQ(ColorRGBAf(0, 0, 1, 1), out[1]);
    // 3.5 / 6 x 6 = 3.5 lies midway between column 3 (red) and column 4 (blue).
    const ColorRGBAf mid = GetImagePixelBilinear(blocks, 6, 4, kTexFormatDXT1, 1, 3.5f / 6.0f, 0.25f);
    EXPECT_FLOAT_EQ(0.5f, mid.r);
    EXPECT_FLOAT_EQ(0.5f, mid.b);
}

TEST(ImagePixels, BilinearSamplesAndBadCoordinates)
{
    const uint8_t row[8] = {0, 0, 0, 255, 200, 0, 0, 255};
    // Coordinates scale by the width with no half-pixel shift: 0.25 x 2 = 0.5 weighs columns 0 and
    // 1 equally, giving 100.
    const ColorRGBAf quarter = GetImagePixelBilinear(row, 2, 1, kTexFormatRGBA32, 0, 0.25f, 0.0f);
    EXPECT_FLOAT_EQ(100.0f / 255.0f, quarter.r);
    const ColorRGBAf repeat = GetImagePixelBilinear(row, 2, 1, kTexFormatRGBA32, 0, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(200.0f / 255.0f, repeat.r); // column 2 wraps to 0 with weight 0
    const ColorRGBAf wrapped = GetImagePixelBilinear(row, 2, 1, kTexFormatRGBA32, 0, 0.75f, 0.0f);
    EXPECT_FLOAT_EQ(100.0f / 255.0f, wrapped.r); // half of column 1 and half of column 0
    const ColorRGBAf clamped = GetImagePixelBilinear(row, 2, 1, kTexFormatRGBA32, 1, 0.75f, 0.0f);
    EXPECT_FLOAT_EQ(200.0f / 255.0f, clamped.r);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN and infinity name no column or row, so the answer is white.
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), GetImagePixelBilinear(row, 2, 1, kTexFormatRGBA32, 0, nan, 0.0f));
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), GetImagePixelBilinear(row, 2, 1, kTexFormatRGBA32, 0, 0.0f, std::numeric_limits<float>::infinity()));
    // 3.0e9 x 2 exceeds a 32-bit int. Only the range is asserted here; the clamped read below must
    // land on the last column.
    const ColorRGBAf huge = GetImagePixelBilinear(row, 2, 1, kTexFormatRGBA32, 0, 3.0e9f, -4.0e12f);
    EXPECT_GE(huge.r, 0.0f);
    EXPECT_LE(huge.r, 200.0f / 255.0f);
    const ColorRGBAf hugeClamped = GetImagePixelBilinear(row, 2, 1, kTexFormatRGBA32, 1, 3.0e9f, 0.0f);
    EXPECT_FLOAT_EQ(200.0f / 255.0f, hugeClamped.r);

    ConsoleCapture capture;
    const uint16_t p565[2] = {};
    // Bilinear reads refuse RGB565, though GetImagePixel decodes it. The zeroed pixels would be
    // black, so white proves the refusal.
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), GetImagePixelBilinear(reinterpret_cast<const uint8_t*>(p565), 2, 1, kTexFormatRGB565, 0, 0, 0));
    EXPECT_TRUE(capture.Contains(kReadFormats));
}

TEST(ImagePixels, RectangleReadsAndTheirMessages)
{
    const std::vector<uint8_t> level = CoordinateLevel();
    std::vector<ColorRGBAf> out(16);
    ASSERT_TRUE(GetImagePixels(level.data(), 4, 4, kTexFormatRGBA32, 1, 2, 3, 2, out.data()));
    EXPECT_FLOAT_EQ(1.0f / 255.0f, out[0].r);
    EXPECT_FLOAT_EQ(2.0f / 255.0f, out[0].g);
    // Output is packed by the rectangle's width: index 5 = 1 x 3 + 2 is image pixel (3, 3).
    EXPECT_FLOAT_EQ(3.0f / 255.0f, out[5].g);

    struct Case
    {
        int x, y, w, h;
        const char* message;
    };
    // The upper bound is tested first: -1 + 6 = 5 > 4 is reported even though x is negative too.
    // With width 2 the sum is 1, so the lower bound is named.
    const Case cases[] = {
        {0, 0, 0, 2, "Width and height must be positive"},
        {-1, 0, 6, 1, "Texture rectangle is out of bounds (-1 + 6 > 4)"},
        {-1, 0, 2, 1, "Texture rectangle is out of bounds (-1 < 0)"},
        {0, 3, 1, 2, "Texture rectangle is out of bounds (3 + 2 > 4)"},
    };
    for (const Case& c : cases)
    {
        ConsoleCapture capture;
        EXPECT_FALSE(GetImagePixels(level.data(), 4, 4, kTexFormatRGBA32, c.x, c.y, c.w, c.h, out.data()));
        EXPECT_TRUE(capture.Contains(c.message)) << c.message << " / " << capture.Text();
    }
    ConsoleCapture capture;
    // ARGB4444 is readable one pixel at a time but not as a rectangle.
    EXPECT_FALSE(GetImagePixels(level.data(), 4, 4, kTexFormatARGB4444, 0, 0, 1, 1, out.data()));
    EXPECT_TRUE(capture.Contains(kReadFormats));
}

TEST(ImagePixels, WritesAndTheirChecks)
{
    std::vector<uint8_t> level(16 * 4, 0);
    ImageReference ref(4, 4, 16, kTexFormatRGBA32, level.data());
    // Channels are clamped to 0..1 and rounded to nearest: 0.5 x 255 = 127.5 becomes 128.
    SetImagePixel(ref, 0, 0, 0, ColorRGBAf(1.2f, -0.1f, 0.5f, 1.0f));
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 128, 255}), std::vector<uint8_t>(level.begin(), level.begin() + 4));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN channels are stored as 0.
    SetImagePixel(ref, 5, 0, 0, ColorRGBAf(nan, 1.0f, nan, nan)); // wraps to (1, 0)
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 0}), std::vector<uint8_t>(level.begin() + 4, level.begin() + 8));

    uint16_t row565[8] = {};
    const ColorRGBAf white[4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    // Only pixels 3 and 4 may change; the zeros on either side catch a wrong offset or width.
    ASSERT_TRUE(SetImagePixels(reinterpret_cast<uint8_t*>(row565), 8, 1, kTexFormatRGB565, 3, 0, 2, 1, 2, white));
    EXPECT_EQ(0, row565[2]);
    EXPECT_EQ(0xFFFF, row565[3]);
    EXPECT_EQ(0xFFFF, row565[4]);
    EXPECT_EQ(0, row565[5]);

    {
        ConsoleCapture capture;
        uint32_t bgra = 0;
        SetImagePixel(ImageReference(1, 1, 4, kTexFormatBGRA32, &bgra), 0, 0, 0, white[0]);
        EXPECT_EQ(0u, bgra);
        EXPECT_TRUE(capture.Contains(kWriteFormats));
    }
    struct Case
    {
        int format, x, w, h, count;
        const char* message;
    };
    // The order of checks shows in the third case: x = 9 is out of bounds as well, but 15 colours
    // for 4 x 4 = 16 pixels is reported first. The fourth has enough colours, so 2 + 4 > 4 is what
    // fails.
    const Case cases[] = {
        {kTexFormatDXT5, 0, 1, 1, 1, kWriteFormats},
        {kTexFormatRGBA32, 0, 0, 1, 1, "Width and height must be positive"},
        {kTexFormatRGBA32, 9, 4, 4, 15, "Array size must be at least width*height"},
        {kTexFormatRGBA32, 2, 4, 1, 4, "Texture rectangle is out of bounds"},
        {kTexFormatBGRA32, 0, 1, 1, 1, kWriteFormats},
    };
    std::vector<ColorRGBAf> colors(16, ColorRGBAf(1, 1, 1, 1));
    for (const Case& c : cases)
    {
        std::vector<uint8_t> before = level;
        ConsoleCapture capture;
        EXPECT_FALSE(SetImagePixels(level.data(), 4, 4, c.format, c.x, 0, c.w, c.h, c.count, colors.data()));
        EXPECT_TRUE(capture.Contains(c.message)) << c.message;
        // A refused write must leave the whole level as it was, with no partial rows.
        EXPECT_EQ(before, level);
    }
}
