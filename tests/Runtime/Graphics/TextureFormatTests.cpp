/*
 * Pins the arithmetic on texture format numbers: image sizes, mip counts, chain sizes and the
 * yes-or-no questions about a format. The tests pass plain integers and compare the answers with
 * fixed values, so they need no fixture or device. Numbers that name no format are inputs too, and
 * they get neutral answers.
 */
#include <gtest/gtest.h>
#include "Runtime/Graphics/TextureFormat.h"

TEST(TextureFormat, ImageSizesOfEveryFamily)
{
    struct Case
    {
        int width, height, format, bytes;
    };
    // DXT and ASTC sizes round up to whole blocks: 5 x 5 in DXT1 is 2 x 2 blocks of 8 bytes, 32,
    // and 13 x 13 in ASTC 12x12 is 2 x 2 blocks of 16, 64. ETC raises 2 x 2 to one 4 x 4 block,
    // but 6 x 6 at 4 bits stays 36 / 2 = 18.
    const Case cases[] = {
        {1, 1, kTexFormatDXT1, 8},
        {1, 1, kTexFormatDXT5, 16},
        {5, 5, kTexFormatDXT1, 32},
        {8, 8, kTexFormatPVRTC_RGB2, 32}, // counted as 16x8 at 2 bits
        {4, 4, kTexFormatPVRTC_RGB4, 32}, // counted as 8x8 at 4 bits
        {2, 2, kTexFormatETC_RGB4, 8},
        {6, 6, kTexFormatETC_RGB4, 18}, // not taken up to whole blocks
        {6, 6, kTexFormatEAC_RG, 36},
        {13, 13, kTexFormatASTC_RGB_12x12, 64},
        {13, 13, kTexFormatASTC_RGBA_4x4, 256},
        {64, 64, kTexFormatATF_RGB_DXT1, 0},
        {64, 64, 37, 0},
        {4, 4, kTexFormatRGB24, 48},
        {3, 2, kTexFormatARGBFloat, 96},
        {3, 2, kTexFormatRGBAHalf, 48},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, CalculateImageSize(c.width, c.height, c.format)) << c.width << "x" << c.height << " format " << c.format;
    // A 24-bit pixel counts as 4 bytes here, giving 4 * 4 * 4 = 64 instead of 48.
    EXPECT_EQ(64, CalculateImageSizeNo24Bit(4, 4, kTexFormatRGB24));
    EXPECT_EQ(64, CalculateImageSizeNo24Bit(4, 4, kTexFormatBGR24));
    EXPECT_EQ(8, CalculateImageSizeNo24Bit(1, 1, kTexFormatDXT1));
}

TEST(TextureFormat, MipCountsChainSizesAndLevelsForASize)
{
    EXPECT_EQ(1, CalculateMipMapCount(1, 1, 1));
    EXPECT_EQ(9, CalculateMipMapCount(256, 64, 1));
    // Sides halve rounding down: 300, 150, 75, 37, 18, 9, 4, 2, 1 makes nine levels.
    EXPECT_EQ(9, CalculateMipMapCount(300, 200, 1));
    EXPECT_EQ(0, CalculateMipMapCount(0, 0, 0));
    EXPECT_EQ(6, CalculateMipMapCount(4, 4, 32)); // the depth counts too

    const uint32_t full = 4u * (65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 + 4 + 1);
    EXPECT_EQ(349524u, full);
    EXPECT_EQ(full, CalculateMipMapsSize(256, 256, kTexFormatRGBA32, 9));
    EXPECT_EQ(full, CalculateFullMipMapsSize(256, 256, kTexFormatRGBA32));
    EXPECT_EQ(0u, CalculateMipMapsSize(256, 256, kTexFormatRGBA32, 0));
    EXPECT_EQ(0u, CalculateMipMapsSize(0, 256, kTexFormatRGBA32, 3));
    EXPECT_EQ(12u, CalculateMipMapsSize(1, 1, kTexFormatRGBA32, 3)); // three 1x1 levels

    // The width needs two halvings to reach 64 and the height one; the answer is 2.
    EXPECT_EQ(2, CalculateMipLevelForSize(256, 128, 64, 64));
    EXPECT_EQ(1, CalculateMipLevelForSize(256, 128, 100, 40)); // wanted sizes count as 128 x 64
    EXPECT_EQ(0, CalculateMipLevelForSize(64, 64, 256, 256));
}

TEST(TextureFormat, FormatSets)
{
    EXPECT_FALSE(IsValidTextureFormat(37));
    EXPECT_FALSE(IsValidTextureFormat(15));
    EXPECT_FALSE(IsValidTextureFormat(0));
    EXPECT_TRUE(IsValidTextureFormat(kTexFormatRGBAHalf));
    EXPECT_TRUE(IsValidTextureFormat(59));
    EXPECT_TRUE(IsCompressedTextureFormat(38)); // although its size is 0
    EXPECT_FALSE(IsCompressedTextureFormat(kTexFormatRGBA32));
    EXPECT_TRUE(IsCPUImageFormat(kTexFormatRGBAHalf));
    EXPECT_FALSE(IsCPUImageFormat(kTexFormatAlpha16));
    // Block size and minimum size are separate answers: 4-bit PVRTC has a block size of 1 here but
    // a minimum side of 8 below.
    EXPECT_EQ(1, GetTextureFormatBlockSize(kTexFormatPVRTC_RGBA4));
    EXPECT_EQ(1, GetTextureFormatBlockSize(kTexFormatASTC_RGB_4x4));
    EXPECT_EQ(4, GetTextureFormatBlockSize(kTexFormatETC2_RGBA8));
    EXPECT_EQ(16, GetMinimumTextureSize(kTexFormatPVRTC_RGBA2));
    EXPECT_EQ(8, GetMinimumTextureSize(kTexFormatPVRTC_RGB4));
    EXPECT_EQ(4, GetMinimumTextureSize(kTexFormatDXT3));
    EXPECT_EQ(1, GetMinimumTextureSize(kTexFormatASTC_RGBA_12x12));
    EXPECT_TRUE(IsEightByteBlockFormat(kTexFormatETC2_RGBA1));
    EXPECT_FALSE(IsEightByteBlockFormat(kTexFormatETC2_RGBA8));
    EXPECT_TRUE(IsDepthRenderTextureFormat(3));
    EXPECT_FALSE(IsDepthRenderTextureFormat(2));
    // Render texture formats are numbered separately: 15 is accepted here and refused as a texture
    // format above.
    EXPECT_TRUE(IsHalfFloatOrDepthRenderTextureFormat(15));
    EXPECT_FALSE(IsHalfFloatOrDepthRenderTextureFormat(14));
}

TEST(TextureFormat, NumbersOutsideTheTablesAnswerZeroInsteadOfReadingPastThem)
{
    // 59 is accepted above, which makes 60 the first number past the end.
    for (int format : {-1, 60, 61, 1000, -100000})
    {
        SCOPED_TRACE(format);
        EXPECT_EQ(0, GetBytesPerPixel(format));
        EXPECT_EQ(0, GetRowBytesFromWidthAndFormat(64, format));
        EXPECT_EQ(0, CalculateImageSize(64, 64, format));
        EXPECT_EQ(0u, CalculateMipMapsSize(64, 64, format, 7));
        EXPECT_FALSE(IsValidTextureFormat(format));
        EXPECT_FALSE(IsCompressedTextureFormat(format));
        EXPECT_FALSE(IsCPUImageFormat(format));
        // With 1 instead of 0, rounding a side up to a multiple of the block size leaves it
        // unchanged and cannot divide by zero.
        EXPECT_EQ(1, GetTextureFormatBlockSize(format));
        EXPECT_EQ(1, GetMinimumTextureSize(format));
    }
}
