/*
 * Pins down the image reference and buffer types and the raw-memory helpers with images small
 * enough to work out by hand. The first two tests follow the size, row bytes and data pointer
 * through clipping, resizing and reformatting. The last two hand plain byte arrays to the mip,
 * block copy and border functions, and compare the bytes they leave behind.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/TextureFormat.h"

TEST(ImageReference, InitAndClip)
{
    uint8_t pixels[8 * 8 * 4] = {};
    EXPECT_EQ(nullptr, ImageReference(4, 4, 8, kTexFormatDXT1, pixels).GetImageData());
    EXPECT_EQ(nullptr, ImageReference(0, 4, 0, kTexFormatRGBA32, pixels).GetImageData());

    const ImageReference image(8, 8, 32, kTexFormatRGBA32, pixels);
    // The origin is clamped before the size is cut: x goes from -5 to 0 and the width becomes
    // min(10, 8) = 8, not the 5 columns of a true intersection. Vertically 8 - 2 = 6 rows remain.
    const ImageReference a = image.ClipImage(-5, 2, 10, 10);
    EXPECT_EQ(8, a.GetWidth());
    EXPECT_EQ(6, a.GetHeight());
    EXPECT_EQ(pixels + 2 * 32, a.GetImageData());
    const ImageReference b = image.ClipImage(9, 0, 4, 4);
    EXPECT_EQ(0, b.GetWidth());
    EXPECT_EQ(nullptr, b.GetImageData());
    const ImageReference none = ImageReference(4, 4, 8, kTexFormatDXT1, nullptr).ClipImage(0, 0, 2, 2);
    EXPECT_EQ(0, none.GetRowBytes());
    EXPECT_EQ(kTexFormatDXT1, none.GetFormat());
}

TEST(ImageBuffer, SetDimensionsAndReformat)
{
    ImageBuffer buffer(4, 4, kTexFormatRGBA32);
    ASSERT_NE(nullptr, buffer.GetImageData());
    std::memset(buffer.GetImageData(), 0x5A, 64);
    uint8_t* before = buffer.GetImageData();
    // Without the last flag a smaller size keeps the same block of memory and its old bytes.
    buffer.SetDimensions(2, 2, kTexFormatRGBA32, false);
    EXPECT_EQ(before, buffer.GetImageData());
    EXPECT_EQ(0x5A, buffer.GetImageData()[0]);
    buffer.SetDimensions(2, 2, kTexFormatRGBA32, true); // 20 bytes needed, 20 held: kept
    EXPECT_EQ(before, buffer.GetImageData());
    buffer.SetDimensions(1, 2, kTexFormatRGBA32, true);
    EXPECT_EQ(8, buffer.GetRowBytes() * buffer.GetHeight());

    ImageBuffer image(2, 1, kTexFormatRGBA32);
    const uint8_t px[8] = {10, 20, 30, 40, 50, 60, 70, 80};
    std::memcpy(image.GetImageData(), px, 8);
    uint8_t* same = image.GetImageData();
    image.ReformatImage(2, 1, kTexFormatRGBA32, kBlitBilinearScale);
    EXPECT_EQ(same, image.GetImageData());
    // Alpha bytes 40 and 80 are dropped and the row shrinks to 2 x 3 = 6 bytes.
    image.ReformatImage(2, 1, kTexFormatRGB24, kBlitCopy);
    EXPECT_EQ(6, image.GetRowBytes());
    EXPECT_EQ((std::vector<uint8_t>{10, 20, 30, 50, 60, 70}), std::vector<uint8_t>(image.GetImageData(), image.GetImageData() + 6));

    ImageBuffer empty(0, 3, kTexFormatRGBA32);
    EXPECT_EQ(nullptr, empty.GetImageData());
}

TEST(ImageBuffer, MipMapsOfPlaneAndVolumeImages)
{
    // 4x1 RGBA32: levels 2x1 and 1x1.
    std::vector<uint8_t> chain(4 * (4 + 2 + 1), 0xEE);
    // Greys 0, 40, 80, 120. Level 1 starts at byte 16 with 20 and 100, and level 2 at byte 24 with
    // (20 + 100) / 2 = 60.
    for (int i = 0; i < 4; ++i)
        std::memset(&chain[i * 4], i * 40, 4);
    CreateMipMap(chain.data(), 4, 1, 1, kTexFormatRGBA32);
    EXPECT_EQ(20, chain[16]); // average of 0 and 40
    EXPECT_EQ(100, chain[20]);
    EXPECT_EQ(60, chain[24]);

    uint8_t single[4] = {1, 2, 3, 4};
    CreateMipMap(single, 1, 1, 1, kTexFormatRGBA32);
    EXPECT_EQ(1, single[0]);

    // A 4x4x3 Alpha8 volume: level 1 averages slices 0 and 1, slice 2 has no partner.
    std::vector<uint8_t> volume(48 + 4 + 1, 0);
    std::memset(volume.data(), 10, 16);
    std::memset(volume.data() + 16, 30, 16);
    // If slice 2 were mixed in, its 200 would lift the result above (10 + 30) / 2 = 20.
    std::memset(volume.data() + 32, 200, 16);
    CreateMipMap(volume.data(), 4, 4, 3, kTexFormatAlpha8);
    EXPECT_EQ((std::vector<uint8_t>(4, 20)), std::vector<uint8_t>(volume.begin() + 48, volume.begin() + 52));
}

TEST(ImageBuffer, BlockCopiesAndBorders)
{
    uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t grid[32];
    std::memset(grid, 0xEE, sizeof(grid));
    // One 4x4 block goes into an 8x8 grid of four; the three blocks without a source must end as
    // zeros, not as the 0xEE fill.
    CopyCompressedImageBlocks(kTexFormatDXT1, block, 4, 4, grid, 8, 8, true);
    EXPECT_EQ(0, std::memcmp(grid, block, 8));
    EXPECT_EQ(std::vector<uint8_t>(24, 0), std::vector<uint8_t>(grid + 8, grid + 32));

    uint8_t wide[32] = {};
    uint8_t two[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // Each 8-byte block grows to 16: eight 0xFF bytes, then the original block.
    ExpandEightByteBlocks(two, 8, 4, wide, 8);
    EXPECT_EQ(std::vector<uint8_t>(8, 0xFF), std::vector<uint8_t>(wide, wide + 8));
    EXPECT_EQ(0, std::memcmp(wide + 8, two, 8));
    EXPECT_EQ(0, std::memcmp(wide + 24, two + 8, 8));

    // 2x2 used corner of a 3x3 Alpha8 image.
    uint8_t img[9] = {1, 2, 0, 3, 4, 0, 0, 0, 0};
    ImageReference ref(3, 3, 3, kTexFormatAlpha8, img);
    // Column 2 repeats column 1, then row 2 repeats row 1 with its padded corner.
    PadImageBorder(ref, 2, 2);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 2, 3, 4, 4, 3, 4, 4}), std::vector<uint8_t>(img, img + 9));
}
