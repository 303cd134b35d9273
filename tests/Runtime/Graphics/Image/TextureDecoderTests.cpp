#include <gtest/gtest.h>
#include <array>
#include <cstring>
#include <initializer_list>
#include <random>
#include <vector>
#include "Runtime/Graphics/Image/TextureDecoder.h"
#include "Runtime/Graphics/TextureFormat.h"

namespace
{
typedef std::array<int, 4> RGBA;

// Sets bits high..low of an ETC block (bit 63 is the top bit of byte 0).
void SetBits(uint64_t& block, int high, int low, uint64_t value)
{
    const uint64_t mask = ((uint64_t(1) << (high - low + 1)) - 1) << low;
    block = (block & ~mask) | ((value << low) & mask);
}

// An ETC block from its fields, each {high bit, low bit, value}.
struct ETCField
{
    int high, low;
    uint64_t value;
};
uint64_t ETCBlockOf(std::initializer_list<ETCField> fields)
{
    uint64_t block = 0;
    for (const ETCField& field : fields)
        SetBits(block, field.high, field.low, field.value);
    return block;
}

// Pixel index (0..3) of the pixel at column x, row y (stored column-major, i = 4x + y).
void SetPixelIndex(uint64_t& block, int x, int y, int index)
{
    const int i = 4 * x + y;
    SetBits(block, 16 + i, 16 + i, uint64_t(index >> 1));
    SetBits(block, i, i, uint64_t(index & 1));
}

std::vector<uint8_t> BigEndian(uint64_t block)
{
    std::vector<uint8_t> bytes(8);
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(block >> (56 - 8 * i));
    return bytes;
}

// Decodes one 4x4 image of the format and answers pixel (x, y).
struct Decoded
{
    std::vector<uint8_t> pixels = std::vector<uint8_t>(64, 0xEE);
    RGBA At(int x, int y) const
    {
        const uint8_t* p = &pixels[(4 * y + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

Decoded Decode4x4(int format, const std::vector<uint8_t>& block)
{
    Decoded d;
    EXPECT_TRUE(DecompressTextureImage(format, 4, 4, block.data(), 4, 4, d.pixels.data()));
    return d;
}

Decoded DecodeETC(uint64_t block, bool punchThrough = false)
{
    return Decode4x4(punchThrough ? kTexFormatETC2_RGBA1 : kTexFormatETC2_RGB, BigEndian(block));
}

std::vector<uint8_t> DXTColorBlock(uint16_t c0, uint16_t c1, uint32_t indices)
{
    return {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8), uint8_t(indices), uint8_t(indices >> 8), uint8_t(indices >> 16),
            uint8_t(indices >> 24)};
}
} // namespace

TEST(DXTDecoder, ColorBlocksInBothModes)
{
    // Red and blue end points; pixels 0-3 take codes 0-3.
    const Decoded four = Decode4x4(kTexFormatDXT1, DXTColorBlock(0xF800, 0x001F, 0b11100100));
    EXPECT_EQ((RGBA{255, 0, 0, 255}), four.At(0, 0));
    EXPECT_EQ((RGBA{0, 0, 255, 255}), four.At(1, 0));
    EXPECT_EQ((RGBA{170, 0, 85, 255}), four.At(2, 0));  // (2 c0 + c1) / 3
    EXPECT_EQ((RGBA{85, 0, 170, 255}), four.At(3, 0));  // (c0 + 2 c1) / 3
    EXPECT_EQ((RGBA{255, 0, 0, 255}), four.At(3, 3));

    // c0 <= c1: three colours and transparent black.
    const Decoded three = Decode4x4(kTexFormatDXT1, DXTColorBlock(0x001F, 0xF800, 0b11100100));
    EXPECT_EQ((RGBA{127, 0, 127, 255}), three.At(2, 0));
    EXPECT_EQ((RGBA{0, 0, 0, 0}), three.At(3, 0));

    // DXT3: explicit 4-bit alpha; the colour block never takes the three-colour mode.
    std::vector<uint8_t> dxt3 = {0x10, 0x32, 0, 0, 0, 0, 0, 0xF0};
    const std::vector<uint8_t> colors = DXTColorBlock(0x001F, 0xF800, 0b11100100);
    dxt3.insert(dxt3.end(), colors.begin(), colors.end());
    const Decoded d3 = Decode4x4(kTexFormatDXT3, dxt3);
    EXPECT_EQ(0x00, d3.At(0, 0)[3]);
    EXPECT_EQ(0x11, d3.At(1, 0)[3]);
    EXPECT_EQ(0x22, d3.At(2, 0)[3]);
    EXPECT_EQ(0x33, d3.At(3, 0)[3]);
    EXPECT_EQ(0xFF, d3.At(3, 3)[3]);
    EXPECT_EQ((RGBA{170, 0, 85, 0x33}), d3.At(3, 0)); // four-colour code 3: (c0 + 2 c1) / 3
}

TEST(DXTDecoder, InterpolatedAlphaInEightAndSixSteps)
{
    // Codes 0..7 for pixels 0..7, code 0 elsewhere: 3-bit little-endian indices.
    uint64_t indices = 0;
    for (int i = 0; i < 8; ++i)
        indices |= uint64_t(i) << (3 * i);
    auto block = [&](uint8_t a0, uint8_t a1) {
        std::vector<uint8_t> b = {a0, a1};
        for (int k = 0; k < 6; ++k)
            b.push_back(uint8_t(indices >> (8 * k)));
        const std::vector<uint8_t> colors = DXTColorBlock(0xFFFF, 0xFFFF, 0);
        b.insert(b.end(), colors.begin(), colors.end());
        return b;
    };
    const Decoded eight = Decode4x4(kTexFormatDXT5, block(200, 100));
    const int eightSteps[8] = {200, 100, (6 * 200 + 100) / 7, (5 * 200 + 2 * 100) / 7, (4 * 200 + 3 * 100) / 7, (3 * 200 + 4 * 100) / 7,
                               (2 * 200 + 5 * 100) / 7, (200 + 6 * 100) / 7};
    const Decoded six = Decode4x4(kTexFormatDXT5, block(100, 200));
    const int sixSteps[8] = {100, 200, (4 * 100 + 200) / 5, (3 * 100 + 2 * 200) / 5, (2 * 100 + 3 * 200) / 5, (100 + 4 * 200) / 5, 0, 255};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(eightSteps[i], eight.At(i % 4, i / 4)[3]) << i;
        EXPECT_EQ(sixSteps[i], six.At(i % 4, i / 4)[3]) << i;
    }
    EXPECT_EQ((RGBA{255, 255, 255, 200}), eight.At(3, 3));
}

TEST(ETC2Decoder, IndividualAndDifferentialBlocks)
{
    uint64_t individual = ETCBlockOf({
        {63, 60, 15},
        {55, 52, 8},
        {43, 40, 15},
        {39, 37, 0}, // left half modifiers 2, 8
        {36, 34, 7} // right half 47, 183
    });
    SetPixelIndex(individual, 3, 1, 3);
    const Decoded a = DecodeETC(individual);
    EXPECT_EQ((RGBA{255, 138, 2, 255}), a.At(0, 0));
    EXPECT_EQ((RGBA{255, 138, 2, 255}), a.At(1, 3));
    EXPECT_EQ((RGBA{47, 47, 255, 255}), a.At(2, 0));
    EXPECT_EQ((RGBA{0, 0, 72, 255}), a.At(3, 1));

    uint64_t differential = ETCBlockOf({
        {63, 59, 16}, // red 132, second base 15 (123)
        {58, 56, 7}, // -1
        {47, 43, 31},
        {33, 33, 1},
        {32, 32, 1} // flipped: top and bottom halves
    });
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            SetPixelIndex(differential, x, y, 1); // +8
    const Decoded d = DecodeETC(differential);
    EXPECT_EQ((RGBA{140, 8, 255, 255}), d.At(3, 1));
    EXPECT_EQ((RGBA{131, 8, 255, 255}), d.At(0, 2));
}

TEST(ETC2Decoder, TAndHAndPlanarBlocks)
{
    // T: red overflows below zero (3 + (-4)); colours (68, 136, 0) and (170, 85, 0), distance 16.
    uint64_t t = ETCBlockOf({{60, 59, 1}, {58, 58, 1}, {57, 56, 0}, {55, 52, 8}, {47, 44, 10}, {43, 40, 5}, {35, 34, 1}, {33, 33, 1}, {32, 32, 1}});
    for (int x = 0; x < 4; ++x)
        SetPixelIndex(t, x, 0, x);
    const Decoded td = DecodeETC(t);
    EXPECT_EQ((RGBA{68, 136, 0, 255}), td.At(0, 0));
    EXPECT_EQ((RGBA{186, 101, 16, 255}), td.At(1, 0));
    EXPECT_EQ((RGBA{170, 85, 0, 255}), td.At(2, 0));
    EXPECT_EQ((RGBA{154, 69, 0, 255}), td.At(3, 0));

    // H: green overflows (31 + 1); colours (136, 51, 170) and (34, 68, 102); the first is larger,
    // so the distance index is 0b011 (16).
    uint64_t h = ETCBlockOf({{62, 59, 8}, {58, 56, 1}, {55, 53, 7}, {52, 52, 1}, {51, 51, 1}, {49, 47, 2},
                             {46, 43, 2}, {42, 39, 4}, {38, 35, 6}, {34, 34, 0}, {33, 33, 1}, {32, 32, 1}});
    for (int x = 0; x < 4; ++x)
        SetPixelIndex(h, x, 0, x);
    const Decoded hd = DecodeETC(h);
    EXPECT_EQ((RGBA{152, 67, 186, 255}), hd.At(0, 0));
    EXPECT_EQ((RGBA{120, 35, 154, 255}), hd.At(1, 0));
    EXPECT_EQ((RGBA{50, 84, 118, 255}), hd.At(2, 0));
    EXPECT_EQ((RGBA{18, 52, 86, 255}), hd.At(3, 0));

    // Planar: blue overflows (31 + 2). Origin (130, 32, 113), horizontal (255, 0, 0), vertical
    // (0, 255, 255).
    uint64_t p = ETCBlockOf({{62, 57, 32}, {54, 49, 16}, {47, 45, 7}, {44, 43, 3}, {41, 39, 4},
                             {38, 34, 31}, {33, 33, 1}, {32, 32, 1}, {12, 6, 127}, {5, 0, 63}});
    const Decoded pd = DecodeETC(p);
    EXPECT_EQ((RGBA{130, 32, 113, 255}), pd.At(0, 0));
    EXPECT_EQ((RGBA{224, 8, 28, 255}), pd.At(3, 0));
    EXPECT_EQ((RGBA{33, 199, 220, 255}), pd.At(0, 3));
}

TEST(ETC2Decoder, PunchThroughAndEACAlpha)
{
    uint64_t transparent = 0; // opaque flag clear, every index 2
    SetBits(transparent, 31, 16, 0xFFFF);
    const Decoded a = DecodeETC(transparent, true);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ((RGBA{0, 0, 0, 0}), a.At(i % 4, i / 4));

    // Opaque flag clear: index 0 has no modifier, index 1 keeps +b; opaque flag set: normal.
    uint64_t mixed = ETCBlockOf({{63, 59, 16}, {55, 51, 16}, {47, 43, 16}});
    SetPixelIndex(mixed, 1, 0, 1);
    const Decoded m = DecodeETC(mixed, true);
    EXPECT_EQ((RGBA{132, 132, 132, 255}), m.At(0, 0));
    EXPECT_EQ((RGBA{140, 140, 140, 255}), m.At(1, 0));
    SetBits(mixed, 33, 33, 1);
    EXPECT_EQ((RGBA{134, 134, 134, 255}), DecodeETC(mixed, true).At(0, 0));

    // ETC2_RGB alpha is always 255; EAC with multiplier 0 gives the base everywhere.
    EXPECT_EQ(255, DecodeETC(transparent).At(2, 2)[3]);
    std::vector<uint8_t> rgba8 = {77, 0x0B, 0xFF, 0x12, 0x34, 0x56, 0x78, 0x9A};
    const std::vector<uint8_t> color = BigEndian(mixed);
    rgba8.insert(rgba8.end(), color.begin(), color.end());
    const Decoded e = Decode4x4(kTexFormatETC2_RGBA8, rgba8);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(77, e.At(i % 4, i / 4)[3]);
    // Multiplier 2, table 0, every index 7 (+14 x 2); pixel (0, 0) index 0 (-3 x 2).
    uint8_t eac[8] = {100, 0x20, 0x1F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    uint8_t alphas[16];
    DecodeEACAlphaBlock(eac, alphas);
    EXPECT_EQ(94, alphas[0]);
    EXPECT_EQ(128, alphas[4]); // pixel (0, 1)
}

TEST(ETC2Decoder, PartialBlocksWriteOnlyInsideTheDestination)
{
    // 6x6: 2x2 blocks of distinct colours (individual mode, red from the block number).
    std::vector<uint8_t> blocks;
    for (int n = 0; n < 4; ++n)
    {
        uint64_t b = ETCBlockOf({{63, 60, uint64_t(n + 1)}, {59, 56, uint64_t(n + 1)}});
        const std::vector<uint8_t> bytes = BigEndian(b);
        blocks.insert(blocks.end(), bytes.begin(), bytes.end());
    }
    std::vector<uint8_t> out(6 * 6 * 4 + 16, 0xEE);
    ASSERT_TRUE(DecompressTextureImage(kTexFormatETC2_RGB, 6, 6, blocks.data(), 6, 6, out.data()));
    int written[4] = {};
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
        {
            const int n = (y / 4) * 2 + x / 4;
            EXPECT_EQ((n + 1) * 17 + 2, out[(y * 6 + x) * 4]) << x << "," << y;
            written[n]++;
        }
    EXPECT_EQ((std::array<int, 4>{16, 8, 8, 4}), (std::array<int, 4>{written[0], written[1], written[2], written[3]}));
    EXPECT_EQ(std::vector<uint8_t>(16, 0xEE), std::vector<uint8_t>(out.end() - 16, out.end()));
}

TEST(PVRTCDecoder, UniformBlocksNeighbourhoodsAndPunchThrough)
{
    auto block = [](uint32_t modulation, uint32_t word1) {
        std::vector<uint8_t> b(8);
        for (int k = 0; k < 4; ++k)
        {
            b[k] = uint8_t(modulation >> (8 * k));
            b[4 + k] = uint8_t(word1 >> (8 * k));
        }
        return b;
    };
    auto image = [&](const std::vector<uint8_t>& one, int count) {
        std::vector<uint8_t> all;
        for (int i = 0; i < count; ++i)
            all.insert(all.end(), one.begin(), one.end());
        return all;
    };
    // Opaque white A, all modulation 0: A everywhere, 255 in every channel, in both rates.
    const std::vector<uint8_t> white = block(0, 0xFFFFFFFEu);
    for (int format : {kTexFormatPVRTC_RGB4, kTexFormatPVRTC_RGB2})
    {
        std::vector<uint8_t> out(16 * 8 * 4, 0);
        ASSERT_TRUE(DecompressTextureImage(format, 16, 8, image(white, 8).data(), 16, 8, out.data()));
        EXPECT_EQ(std::vector<uint8_t>(out.size(), 255), out) << format;
    }

    // 8x8 at 4 bpp: 2x2 blocks, every neighbourhood wraps. Only block (0, 0) (twiddled offset 0)
    // has red 31 in A; pixel (1, 1) takes it as S with weight 9 of 16, pixel (1, 2) as Q.
    std::vector<uint8_t> four = image(block(0, 0x8000u), 4);
    const std::vector<uint8_t> red = block(0, 0x8000u | (31u << 10));
    std::copy(red.begin(), red.end(), four.begin());
    std::vector<uint8_t> out(8 * 8 * 4, 0);
    ASSERT_TRUE(DecompressTextureImage(kTexFormatPVRTC_RGB4, 8, 8, four.data(), 8, 8, out.data()));
    auto redAt = [&](int x, int y) { return int(out[(y * 8 + x) * 4]); };
    EXPECT_EQ(143, redAt(1, 1)); // 9 x 31 >> 1 = 139, + 139 >> 5
    EXPECT_EQ(191, redAt(1, 2)); // 2 x (3 x 31) = 186, + 186 >> 5
    EXPECT_EQ(255, redAt(2, 2)); // P alone

    // 4 bpp punch-through: mode 1 with modulation 2 gives alpha 0 and the midpoint of A and B.
    const std::vector<uint8_t> punch = block(0xAAAAAAAAu, (0xFFFFu << 16) | 0x8000u | 1u);
    ASSERT_TRUE(DecompressTextureImage(kTexFormatPVRTC_RGBA4, 8, 8, image(punch, 4).data(), 8, 8, out.data()));
    EXPECT_EQ(0, out[3]);
    EXPECT_EQ(127, out[0]); // (8 x 0 + 255 x 4) >> 3
}

TEST(TextureDecoder, RefusedFormatsSizesAndDestinationBounds)
{
    std::vector<uint8_t> source(256, 0x5C), out(64, 0xEE);
    EXPECT_FALSE(DecompressTextureImage(kTexFormatETC_RGB4, 4, 4, source.data(), 4, 4, out.data()));
    EXPECT_FALSE(DecompressTextureImage(kTexFormatRGBA32, 4, 4, source.data(), 4, 4, out.data()));
    EXPECT_FALSE(DecompressTextureImage(kTexFormatPVRTC_RGB4, 12, 8, source.data(), 12, 8, out.data())); // not a power of two
    EXPECT_EQ(std::vector<uint8_t>(64, 0xEE), out);

    // A destination wider than the image keeps the bytes after each row.
    std::vector<uint8_t> wide(16 * 8 * 4, 0xEE);
    ASSERT_TRUE(DecompressTextureImage(kTexFormatPVRTC_RGB4, 8, 8, source.data(), 16, 8, wide.data()));
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(0xEE, wide[(y * 16 + 8) * 4]);

    // A narrower, shorter destination gets only its own rectangle.
    std::vector<uint8_t> narrow(4 * 2 * 4 + 16, 0xEE);
    ASSERT_TRUE(DecompressTextureImage(kTexFormatPVRTC_RGB4, 8, 8, source.data(), 4, 2, narrow.data()));
    EXPECT_EQ(std::vector<uint8_t>(16, 0xEE), std::vector<uint8_t>(narrow.end() - 16, narrow.end()));
}

TEST(TextureDecoder, RandomBlocksStayInsideTheBuffers)
{
    std::mt19937 random(1234);
    const int formats[] = {kTexFormatDXT1, kTexFormatDXT3, kTexFormatDXT5, kTexFormatPVRTC_RGB2, kTexFormatPVRTC_RGBA4,
                           kTexFormatETC2_RGB, kTexFormatETC2_RGBA1, kTexFormatETC2_RGBA8};
    const int sizes[][2] = {{1, 1}, {5, 3}, {8, 8}, {16, 4}, {13, 17}, {32, 64}};
    for (int format : formats)
        for (const auto& size : sizes)
        {
            const int w = size[0], h = size[1];
            std::vector<uint8_t> source(GetCompressedImageSourceSize(format, w, h));
            for (uint8_t& b : source)
                b = uint8_t(random());
            std::vector<uint8_t> out(size_t(w) * h * 4 + 16, 0xEE);
            DecompressTextureImage(format, w, h, source.data(), w, h, out.data());
            EXPECT_EQ(std::vector<uint8_t>(16, 0xEE), std::vector<uint8_t>(out.end() - 16, out.end())) << format << " " << w << "x" << h;
        }
}
