/*
 * Packs sets of small textures into one atlas and checks the atlas size and format, the rectangles
 * handed back and the copied bytes. The fixture makes a new atlas for each test, and later packs
 * within a test reuse it. Source pixels encode their own coordinates and a seed, so a pixel found
 * in the atlas tells which texture and place it came from. Rectangles are fractions of the atlas,
 * and tests multiply them by its size to get back to pixels.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/TexturePacking.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/TextureTestSupport.h"

namespace
{
class TexturePackingTest : public TextureTest
{
protected:
    void SetUp() override
    {
        TextureTest::SetUp();
        // Above the default maximum of 2048 in Pack, so that argument sets the limit unless a test
        // lowers this one.
        caps.caps().maxTextureSize = 4096;
        atlas = NewTestTexture<Texture2D>("Atlas");
    }
    // An RGBA32 texture whose pixel (x, y) is (x, y, seed, 255).
    Texture2D* NewTexture(int width, int height, int seed = 0, int format = kTexFormatRGBA32, bool mips = false)
    {
        Texture2D* texture = NewTestTexture<Texture2D>();
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(texture->InitTexture(width, height, format, mips ? 1 : 0, 1));
        // Other formats keep whatever InitTexture left in them, so a test that compares their
        // bytes fills them itself.
        if (format == kTexFormatRGBA32)
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                {
                    uint8_t* p = texture->GetRawImageData() + (size_t(y) * width + x) * 4;
                    p[0] = uint8_t(x);
                    p[1] = uint8_t(y);
                    p[2] = uint8_t(seed);
                    p[3] = 255;
                }
        return texture;
    }
    bool Pack(std::vector<Texture2D*> textures, std::vector<Rectf>& rects, int maximum = 2048, int padding = 0)
    {
        // The -1 values mark rectangles that were not written, which lets a test see that a failed
        // pack left them alone.
        rects.assign(textures.size(), Rectf(-1, -1, -1, -1));
        // The two closing false values leave the atlas bytes in memory for the tests to read;
        // ApplyUploadsAndCanDropTheCopy passes true for both.
        return Texture2D::PackTextures(atlas, maximum, int(textures.size()), textures.data(), rects.data(), padding, false, false);
    }
    // The sum is the covered share of the atlas as long as no rectangles overlap; a texture listed
    // twice would count twice.
    static float FillRatio(const std::vector<Rectf>& rects)
    {
        float sum = 0;
        for (const Rectf& r : rects)
            sum += r.width * r.height;
        return sum;
    }
    Texture2D* atlas = nullptr;
};

// Atlas sides are powers of two. Five 64 x 64 textures cover 20480 pixels, more than 128 x 128 =
// 16384, so the width doubles first and 20480 / 32768 = 0.625 is filled.
TEST_F(TexturePackingTest, AtlasSizesAndPlacesOfTheExamples)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, int>> sizes;
        int width, height;
        float fill;
    } cases[] = {
        {"four 64 x 64", {{64, 64}, {64, 64}, {64, 64}, {64, 64}}, 128, 128, 1.0f},
        {"five 64 x 64", {{64, 64}, {64, 64}, {64, 64}, {64, 64}, {64, 64}}, 256, 128, 0.625f},
        {"one 100 x 10", {{100, 10}}, 128, 128, 1000.0f / 16384.0f},
    };
    for (const Case& c : cases)
    {
        std::vector<Texture2D*> textures;
        for (const auto& s : c.sizes)
            textures.push_back(NewTexture(s.first, s.second));
        std::vector<Rectf> rects;
        ASSERT_TRUE(Pack(textures, rects)) << c.what;
        EXPECT_EQ(c.width, atlas->GetDataWidth()) << c.what;
        EXPECT_EQ(c.height, atlas->GetDataHeight()) << c.what;
        EXPECT_FLOAT_EQ(c.fill, FillRatio(rects)) << c.what;
        EXPECT_EQ(kTexFormatARGB32, atlas->GetTextureFormat()) << c.what;
    }
    // The four quarters, largest-first order keeping the input order for equal areas.
    std::vector<Rectf> rects;
    ASSERT_TRUE(Pack({NewTexture(64, 64), NewTexture(64, 64), NewTexture(64, 64), NewTexture(64, 64)}, rects));
    EXPECT_EQ(Rectf(0, 0, 0.5f, 0.5f), rects[0]);
    EXPECT_EQ(Rectf(0.5f, 0, 0.5f, 0.5f), rects[1]);
    EXPECT_EQ(Rectf(0, 0.5f, 0.5f, 0.5f), rects[2]);
    EXPECT_EQ(Rectf(0.5f, 0.5f, 0.5f, 0.5f), rects[3]);
}

TEST_F(TexturePackingTest, DuplicatesShareARectangleAndNullsGetNone)
{
    Texture2D* a = NewTexture(16, 16);
    std::vector<Rectf> rects;
    // The same pointer at 0 and 2 is placed once. The null keeps its index, so rectangles still
    // line up with the input.
    ASSERT_TRUE(Pack({a, nullptr, a, NewTexture(8, 8)}, rects));
    EXPECT_EQ(rects[0], rects[2]);
    EXPECT_EQ(Rectf(0, 0, 0, 0), rects[1]);
    EXPECT_NE(rects[0], rects[3]);

    // A list with nothing to place still succeeds and overwrites the -1 marks with zeros.
    ASSERT_TRUE(Pack({nullptr}, rects));
    EXPECT_EQ(Rectf(0, 0, 0, 0), rects[0]);
}

TEST_F(TexturePackingTest, SeededSetPacksWithoutOverlapAndCopiesEveryPixel)
{
    uint32_t seed = 2024;
    // A linear congruential generator with a fixed seed gives the same sizes on each run. Its
    // upper 16 bits are used because the low bits repeat after short periods.
    auto next = [&seed](int range) { return int((seed = seed * 1664525u + 1013904223u) >> 16) % range; };
    std::vector<Texture2D*> textures;
    for (int i = 0; i < 64; ++i)
        textures.push_back(NewTexture(4 + next(60), 4 + next(60), i + 1));
    std::vector<Rectf> rects;
    ASSERT_TRUE(Pack(textures, rects));
    const int aw = atlas->GetDataWidth(), ah = atlas->GetDataHeight();
    // Holds the index of the texture that claimed each atlas pixel, with -1 for a free one.
    std::vector<int> owner(size_t(aw) * ah, -1);
    for (size_t i = 0; i < textures.size(); ++i)
    {
        const int x0 = int(rects[i].x * aw + 0.5f), y0 = int(rects[i].y * ah + 0.5f);
        const int w = textures[i]->GetDataWidth(), h = textures[i]->GetDataHeight();
        // Fractions are rounded back to whole pixels by adding 0.5; equal sizes also show that
        // nothing was shrunk to fit.
        ASSERT_EQ(w, int(rects[i].width * aw + 0.5f)) << i;
        ASSERT_EQ(h, int(rects[i].height * ah + 0.5f)) << i;
        // Has to pass before the loops below, which index owner and the atlas bytes without
        // another bounds check.
        ASSERT_TRUE(x0 >= 0 && y0 >= 0 && x0 + w <= aw && y0 + h <= ah) << i;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                int& o = owner[size_t(y0 + y) * aw + x0 + x];
                ASSERT_EQ(-1, o) << "textures " << o << " and " << i << " overlap";
                o = int(i);
                const uint8_t* p = atlas->GetRawImageData() + (size_t(y0 + y) * aw + x0 + x) * 4; // ARGB32
                // ARGB32 stores alpha first, so the source bytes (x, y, seed, 255) appear as 255,
                // x, y, seed. The extra parentheses keep the commas inside the braces from
                // splitting the macro arguments.
                ASSERT_EQ((std::vector<int>{255, x, y, int(i) + 1}), (std::vector<int>{p[0], p[1], p[2], p[3]})) << i << " at " << x << "," << y;
            }
    }
}

TEST_F(TexturePackingTest, BlockFormatsAreCopiedWithoutDecoding)
{
    Texture2D* dxt1 = NewTexture(8, 8, 0, kTexFormatDXT1);
    Texture2D* dxt5 = NewTexture(8, 8, 0, kTexFormatDXT5);
    for (int i = 0; i < 32; ++i)
        dxt1->GetRawImageData()[i] = uint8_t(i + 1);
    std::memset(dxt5->GetRawImageData(), 0x77, 64);
    std::vector<Rectf> rects;
    ASSERT_TRUE(Pack({dxt1, dxt5}, rects));
    // Mixed DXT1 and DXT5 sources give DXT5, where a 16-byte block is 8 bytes of alpha followed by
    // 8 bytes of colour laid out like a DXT1 block.
    ASSERT_EQ(kTexFormatDXT5, atlas->GetTextureFormat());
    ASSERT_EQ(16, atlas->GetDataWidth());
    ASSERT_EQ(8, atlas->GetDataHeight());
    // The first 8 x 8 (input order) sits at the left: its first block has an opaque alpha half.
    ASSERT_EQ(0.0f, rects[0].x);
    const uint8_t* block = atlas->GetRawImageData();
    // Both alpha end points are 255 and each 3-bit index is 7, which DXT5 decodes as 255 when the
    // first end point is not the larger.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(0xFF, block[i]) << i;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(i + 1, block[8 + i]) << i;
    // Two 16-byte blocks cover the 8 pixels of the DXT1 texture, so byte 32 starts the next
    // texture.
    EXPECT_EQ(0x77, block[32]); // the DXT5 blocks beside it

    // Both DXT1: a DXT1 atlas; only 4444 sources: a 4444 atlas where the device has one.
    ASSERT_TRUE(Pack({NewTexture(8, 8, 0, kTexFormatDXT1), NewTexture(4, 4, 0, kTexFormatDXT1)}, rects));
    EXPECT_EQ(kTexFormatDXT1, atlas->GetTextureFormat());
    caps.caps().supportsTextureFormat[kTexFormatARGB4444] = true;
    ASSERT_TRUE(Pack({NewTexture(8, 8, 0, kTexFormatARGB4444)}, rects));
    EXPECT_EQ(kTexFormatARGB4444, atlas->GetTextureFormat());
    // A texture larger than the maximum is halved, which switches the block copy off.
    ASSERT_TRUE(Pack({NewTexture(3000, 4, 0, kTexFormatDXT1)}, rects, 2048));
    EXPECT_EQ(kTexFormatARGB32, atlas->GetTextureFormat());
    // One halving takes 3000 to 1500, which fits the maximum of 2048.
    EXPECT_EQ(1500.0f / 2048.0f, rects[0].width);
}

TEST_F(TexturePackingTest, UnreadableSourcesLeaveTheirAreaZero)
{
    Texture2D* unreadable = NewTexture(8, 8, 0, kTexFormatDXT5);
    unreadable->SetIsReadable(false);
    unreadable->UploadTexture(true); // drops the CPU copy
    ASSERT_EQ(nullptr, unreadable->GetRawImageData());
    struct Case
    {
        const char* what;
        Texture2D* other;
    } cases[] = {{"block copy", NewTexture(8, 8, 0, kTexFormatDXT5)}, {"resampled copy", NewTexture(8, 8, 3)}};
    for (const Case& c : cases)
    {
        std::vector<Rectf> rects;
        ConsoleCapture capture;
        // An unreadable source does not fail the pack: it still gets a rectangle, and a message
        // names it.
        ASSERT_TRUE(Pack({unreadable, c.other}, rects)) << c.what;
        EXPECT_TRUE(capture.Contains("Could not read texture data for texture 'Tex'")) << c.what;
        // Zero marks the DXT5 atlas, which holds blocks and not rows of pixels, so the pixel loop
        // is skipped for it.
        const int bytesPerRow = atlas->GetTextureFormat() == kTexFormatDXT5 ? 0 : atlas->GetDataWidth() * 4;
        if (bytesPerRow != 0)
        {
            const int x0 = int(rects[0].x * atlas->GetDataWidth());
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8 * 4; ++x)
                    ASSERT_EQ(0, atlas->GetRawImageData()[size_t(y) * bytesPerRow + x0 * 4 + x]) << c.what;
        }
    }
}

TEST_F(TexturePackingTest, FullAtlasShrinksUntilItGivesUp)
{
    caps.caps().maxTextureSize = 8;
    // Gives the atlas a known size, so the failed pack below can be seen to leave it unchanged.
    ASSERT_TRUE(atlas->InitTexture(2, 2, kTexFormatRGBA32, 0, 1));
    std::vector<Rectf> rects;
    // Five 4 x 4 textures do not fit 8 x 8 and are too small to shrink.
    EXPECT_FALSE(Pack({NewTexture(4, 4), NewTexture(4, 4), NewTexture(4, 4), NewTexture(4, 4), NewTexture(4, 4)}, rects));
    EXPECT_EQ(2, atlas->GetDataWidth());
    EXPECT_EQ(Rectf(-1, -1, -1, -1), rects[0]);
    // Larger ones shrink to three quarters per round until they fit.
    ASSERT_TRUE(Pack({NewTexture(8, 8), NewTexture(8, 8)}, rects));
    // Two 8 x 8 textures need 128 pixels and the atlas has 64. One round makes them 6 x 6, still
    // 12 wide side by side, so a second round is needed.
    EXPECT_EQ(8, atlas->GetDataWidth());
    EXPECT_LT(rects[0].width, 1.0f);
    // A maximum of 4 is raised to 8.
    caps.caps().maxTextureSize = 4096;
    // With the device limit back at 4096, the argument of 4 is the only small limit.
    ASSERT_TRUE(Pack({NewTexture(8, 8)}, rects, 4));
    EXPECT_EQ(8, atlas->GetDataWidth());
}

TEST_F(TexturePackingTest, ApplyUploadsAndCanDropTheCopy)
{
    std::vector<Texture2D*> textures = {NewTexture(8, 8)};
    std::vector<Rectf> rects(1);
    // Called directly because Pack passes false for the last two arguments. With both true the
    // atlas is uploaded once and its bytes can no longer be read.
    ASSERT_TRUE(Texture2D::PackTextures(atlas, 64, 1, textures.data(), rects.data(), 0, true, true));
    EXPECT_EQ(1u, device.CallsNamed("UploadTexture2D").size());
    EXPECT_EQ(nullptr, atlas->GetRawImageData());
    EXPECT_FALSE(atlas->IsReadable());
}
} // namespace
