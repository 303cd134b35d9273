/*
 * Checks pixel format descriptors and the blitter that converts, clips, scales, clears and flips
 * images in memory. Pixels are treated as little-endian words, so a channel is described by a mask
 * and its top bit, and integer conversion is largely a shift plus a mask. The blit calls take the
 * destination before the source. Scaling walks the source in 16.16 fixed point with point sampling
 * or filtering; the mode is a request, since some format pairs point sample anyway and some float
 * rescales are refused with a message. Expected values are literals or formulas restated in the
 * tests.
 */
#include <gtest/gtest.h>
#include <Imath/half.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/ImageBlitter.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/SimdLevels.h"

namespace
{
// Wraps the caller's memory as a surface with tightly packed rows: the pitch is width times bytes
// per pixel, so 3 RGBA32 pixels take 12 bytes. The buffer must hold at least the pitch times the
// height.
PixelBlitSurface Surface(int w, int h, int format, void* data)
{
    PixelBlitSurface s;
    const PixelFormatDescriptor d = GetPixelFormatDescriptor(format);
    s.Init(w, h, w * d.GetBytesPerPixel(), d, data);
    return s;
}

template<class T>
T Read(const std::vector<uint8_t>& bytes, size_t offset)
{
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof(T));
    return v;
}
} // namespace

TEST(PixelFormat, DescriptorsAndChannelMasks)
{
    struct Case
    {
        int format;
        uint32_t flags, red, green, blue, alpha;
        uint8_t redTop, greenTop, blueTop, alphaTop, redBits, blueBits, alphaBits;
    };
    // Integer masks apply to the little-endian word: RGB24 stores red first, so red is 0xFF. For
    // float and half formats a mask is one bit per component position instead, as in ARGBFloat,
    // where alpha is stored first and gets 0x1. In the described formats the low byte of the flags
    // equals the bits per pixel, 0x18 for RGB24's 24. Alpha16 and DXT1 give an all-zero
    // descriptor.
    const Case cases[] = {
        {kTexFormatAlpha8, 0x88000008u, 0, 0, 0, 0xFF, 0, 0, 255, 7, 0, 0, 8},
        {kTexFormatARGB4444, 0x90000010u, 0x0F00, 0x00F0, 0x000F, 0xF000, 11, 7, 3, 15, 4, 4, 4},
        {kTexFormatRGB24, 0x90000018u, 0xFF, 0xFF00, 0xFF0000, 0, 7, 15, 23, 255, 8, 8, 0},
        {kTexFormatARGB32, 0x90000020u, 0xFF00, 0xFF0000, 0xFF000000u, 0xFF, 15, 23, 31, 7, 8, 8, 8},
        {kTexFormatARGBFloat, 0x30000080u, 0x2, 0x4, 0x8, 0x1, 1, 2, 3, 0, 1, 1, 1},
        {kTexFormatRGB565, 0x90000010u, 0xF800, 0x07E0, 0x001F, 0, 15, 10, 4, 255, 5, 5, 0},
        {kTexFormatBGRA32, 0x90000020u, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 23, 15, 7, 31, 8, 8, 8},
        {kTexFormatRGBAHalf, 0x50000040u, 0x1, 0x2, 0x4, 0x8, 0, 1, 2, 3, 1, 1, 1},
        {kTexFormatAlpha16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {kTexFormatDXT1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        const PixelFormatDescriptor d = GetPixelFormatDescriptor(c.format);
        SCOPED_TRACE(c.format);
        EXPECT_EQ(c.flags, d.flags);
        EXPECT_EQ(c.red, d.redMask);
        EXPECT_EQ(c.green, d.greenMask);
        EXPECT_EQ(c.blue, d.blueMask);
        EXPECT_EQ(c.alpha, d.alphaMask);
        EXPECT_EQ(c.redTop, d.redTop);
        EXPECT_EQ(c.greenTop, d.greenTop);
        EXPECT_EQ(c.blueTop, d.blueTop);
        EXPECT_EQ(c.alphaTop, d.alphaTop);
        EXPECT_EQ(c.redBits, d.redBits);
        EXPECT_EQ(c.blueBits, d.blueBits);
        EXPECT_EQ(c.alphaBits, d.alphaBits);
    }
    const struct
    {
        uint32_t mask;
        int count, top;
    } masks[] = {{0xF800, 5, 15}, {0x07E0, 6, 10}, {0x0F, 4, 3}, {0xFF000000u, 8, 31}, {0x8000, 1, 15}, {0x2, 1, 1}, {0, 0, 255}};
    for (const auto& m : masks)
    {
        uint8_t count, top;
        // Yields the number of set bits and the index of the highest: 0x07E0 covers bits 5 to 10,
        // so 6 and 10. An empty mask gives 0 and 255, the mark of an absent channel.
        AnalyzeChannelMask(m.mask, count, top);
        EXPECT_EQ(m.count, count) << std::hex << m.mask;
        EXPECT_EQ(m.top, top) << std::hex << m.mask;
    }
    PixelFormatDescriptor a = GetPixelFormatDescriptor(kTexFormatRGBA32), b = a;
    b.redTop = 3;
    b.alphaBits = 1;
    // Equality does not look at redTop or alphaBits, which follow from the masks.
    EXPECT_TRUE(a.Equals(b));
}

TEST(PixelFormat, ScratchImageAndClippedBlits)
{
    BlitScratchImage scratch(3, 2, GetPixelFormatDescriptor(kTexFormatRGBA32));
    EXPECT_EQ(12, scratch.rowBytes);
    EXPECT_NE(nullptr, scratch.data);

    uint8_t src[10], dst[5];
    for (int i = 0; i < 10; ++i)
        src[i] = uint8_t(i + 1);
    std::memset(dst, 0, sizeof(dst));
    // Placing the source at x = -3 drops its first three pixels, and the five-wide destination
    // cuts off the rest, leaving values 4 to 8.
    BlitImagePixelsAt(Surface(5, 1, kTexFormatAlpha8, dst), -3, 0, Surface(10, 1, kTexFormatAlpha8, src));
    EXPECT_EQ((std::vector<uint8_t>{4, 5, 6, 7, 8}), std::vector<uint8_t>(dst, dst + 5));
    std::memset(dst, 0, sizeof(dst));
    BlitImagePixelsAt(Surface(5, 1, kTexFormatAlpha8, dst), 5, 0, Surface(10, 1, kTexFormatAlpha8, src));
    EXPECT_EQ(std::vector<uint8_t>(5, 0), std::vector<uint8_t>(dst, dst + 5));
    PixelRect out;
    // Rectangles are x, y, width, height. Sharing only the edge x = 4 counts as no overlap.
    EXPECT_FALSE(IntersectPixelRects({0, 0, 4, 4}, {4, 0, 2, 2}, out));
    // x spans 0 to 2 and y spans 2 to 4, which gives 2 x 2 at (0, 2).
    ASSERT_TRUE(IntersectPixelRects({0, 0, 4, 4}, {-1, 2, 3, 5}, out));
    EXPECT_EQ(0, out.x);
    EXPECT_EQ(2, out.y);
    EXPECT_EQ(2, out.width);
    EXPECT_EQ(2, out.height);
}

TEST(Blitter, ConverterShiftsMasksAndOpaqueBits)
{
    BlitRowConverter c;
    // The destination descriptor comes first. Each shift is the distance between top bits: red
    // goes from 7 to 15, left 8; green from 15 to 10, right 5; blue from 23 to 4, right 19. The
    // masks are in destination position. RGB565 has no alpha, so there are no opaque bits to add.
    c.Init(GetPixelFormatDescriptor(kTexFormatRGB565), GetPixelFormatDescriptor(kTexFormatRGB24), kBlitKindConvert);
    EXPECT_EQ(8u, c.red.left);
    EXPECT_EQ(0xF800u, c.red.mask);
    EXPECT_EQ(5u, c.green.right);
    EXPECT_EQ(0x07E0u, c.green.mask);
    EXPECT_EQ(19u, c.blue.right);
    EXPECT_EQ(0x1Fu, c.blue.mask);
    EXPECT_EQ(0u, c.opaqueBits);

    // Going the other way the source lacks alpha, so opaqueBits fills the destination's alpha.
    // Masks keep as many bits as the narrower side has, six for green: 0xFC00.
    c.Init(GetPixelFormatDescriptor(kTexFormatRGBA32), GetPixelFormatDescriptor(kTexFormatRGB565), kBlitKindConvert);
    EXPECT_EQ(8u, c.red.right);
    EXPECT_EQ(0xF8u, c.red.mask);
    EXPECT_EQ(5u, c.green.left);
    EXPECT_EQ(0xFC00u, c.green.mask);
    EXPECT_EQ(19u, c.blue.left);
    EXPECT_EQ(0xF80000u, c.blue.mask);
    EXPECT_EQ(0xFF000000u, c.opaqueBits);
    EXPECT_NE(nullptr, c.rowFunction);

    c.Init(GetPixelFormatDescriptor(kTexFormatRGBA32), GetPixelFormatDescriptor(kTexFormatARGBFloat), kBlitKindConvert);
    EXPECT_EQ(nullptr, c.rowFunction); // wider than 32 bits

    uint32_t start, step;
    // Steps are 16.16 fixed point. Point sampling uses step = source / destination = 2.0 and
    // starts at half a step, 1.0, so it reads columns 1 and 3.
    ComputePointBlitSteps(4, 2, start, step);
    EXPECT_EQ(0x10000u, start);
    EXPECT_EQ(0x20000u, step);
    // Enlarging with a filter divides the gaps between pixels: (2 - 1) / (5 - 1) = 0.25, starting
    // at 0, so the last output lands exactly on the last source column.
    ComputeFilteredBlitSteps(2, 5, start, step);
    EXPECT_EQ(0u, start);
    EXPECT_EQ(0x4000u, step);
    // Shrinking uses step 5 / 2 = 2.5 and starts at (2.5 - 1) / 2 = 0.75, the middle of the first
    // source span.
    ComputeFilteredBlitSteps(5, 2, start, step);
    EXPECT_EQ(0xC000u, start);
    EXPECT_EQ(0x28000u, step);
    ComputePointBlitSteps(3, 1, start, step);
    EXPECT_EQ(3u * 65536u, step);
    EXPECT_EQ(3u * 32768u, start);
}

TEST(Blitter, PixelConversions)
{
    // One source pixel (as bytes in memory) converted into one destination pixel.
    struct Case
    {
        const char* what;
        int srcFormat;
        std::vector<uint8_t> src;
        int dstFormat;
        std::vector<uint8_t> expected;
    };
    // Multi-byte pixels are listed low byte first, so {0x23, 0xA1} is the word 0xA123 with alpha
    // A. Colours are shifted without filling the low bits (0xF8, not 0xFF). The alpha of ARGB4444
    // is repeated to 0xAA for BGRA32 but shifted to 0xA0 for RGBA32, so the destination format
    // matters.
    const Case cases[] = {
        {"RGB565 red to RGBA32", kTexFormatRGB565, {0x00, 0xF8}, kTexFormatRGBA32, {0xF8, 0x00, 0x00, 0xFF}},
        {"ARGB4444 to BGRA32 widens alpha", kTexFormatARGB4444, {0x23, 0xA1}, kTexFormatBGRA32, {0x30, 0x20, 0x10, 0xAA}},
        {"ARGB4444 to RGBA32 shifts alpha", kTexFormatARGB4444, {0x23, 0xA1}, kTexFormatRGBA32, {0x10, 0x20, 0x30, 0xA0}},
        {"RGB565 to BGRA32", kTexFormatRGB565, {0x00, 0xF8}, kTexFormatBGRA32, {0x00, 0x00, 0xF8, 0xFF}},
        {"white to Alpha8 grey masked away", kTexFormatRGB24, {0xFF, 0xFF, 0xFF}, kTexFormatAlpha8, {0xFF}},
        {"ARGB32 to Alpha8 keeps alpha", kTexFormatARGB32, {0x42, 0xFF, 0xFF, 0xFF}, kTexFormatAlpha8, {0x42}},
        {"Alpha8 to RGBA32", kTexFormatAlpha8, {0x42}, kTexFormatRGBA32, {0, 0, 0, 0x42}},
        {"RGB24 to RGB565", kTexFormatRGB24, {0xFF, 0x00, 0xFF}, kTexFormatRGB565, {0x1F, 0xF8}},
        {"BGR24 to RGB24 keeps channels", kTexFormatBGR24, {1, 2, 3}, kTexFormatRGB24, {3, 2, 1}},
        {"RGBA32 to RGBA4444", kTexFormatRGBA32, {0xF0, 0x80, 0x10, 0x20}, kTexFormatRGBA4444, {0x12, 0xF8}},
    };
    for (const Case& c : cases)
    {
        // Both buffers get four spare bytes, and the destination is cut back to the pixel before
        // comparing, so what lies beyond it is not checked.
        std::vector<uint8_t> dst(c.expected.size() + 4, 0);
        std::vector<uint8_t> src = c.src;
        src.resize(src.size() + 4);
        BlitImagePixels(Surface(1, 1, c.dstFormat, dst.data()), Surface(1, 1, c.srcFormat, src.data()), kBlitCopy);
        dst.resize(c.expected.size());
        EXPECT_EQ(c.expected, dst) << c.what;
    }
    // Grey levels truncate: the single-channel results 76, 149 and 29 add up to 254, which is also
    // what white gives instead of 255.
    EXPECT_EQ(254, GetGreyLevel(255, 255, 255));
    EXPECT_EQ(76, GetGreyLevel(255, 0, 0));
    EXPECT_EQ(149, GetGreyLevel(0, 255, 0));
    EXPECT_EQ(29, GetGreyLevel(0, 0, 255));
}

TEST(Blitter, RescalesAndFilters)
{
    // Point sampling 4x4 to 2x2 takes columns and rows 1 and 3.
    uint8_t grid[16], small[4] = {};
    for (int i = 0; i < 16; ++i)
        grid[i] = uint8_t(i);
    BlitImagePixels(Surface(2, 2, kTexFormatAlpha8, small), Surface(4, 4, kTexFormatAlpha8, grid), kBlitPointScale);
    EXPECT_EQ((std::vector<uint8_t>{5, 7, 13, 15}), std::vector<uint8_t>(small, small + 4));

    // Same format and size with mode 2 copies rows verbatim.
    uint8_t copy[16] = {};
    BlitImagePixels(Surface(4, 4, kTexFormatAlpha8, copy), Surface(4, 4, kTexFormatAlpha8, grid), kBlitBilinearScale);
    EXPECT_EQ(0, std::memcmp(copy, grid, 16));

    // Fast filter of RGB565 half way between black and red: red 15.
    uint16_t row565[2] = {0x0000, 0xF800}, out565[3] = {};
    // Step 0.5 puts the middle output half way: (0 + 31) / 2 truncates to 15, and 15 << 11 is
    // 0x7800.
    BlitImagePixels(Surface(3, 1, kTexFormatRGB565, out565), Surface(2, 1, kTexFormatRGB565, row565), kBlitBilinearScale);
    EXPECT_EQ(0x0000, out565[0]);
    EXPECT_EQ(0x7800, out565[1]);
    EXPECT_EQ(0xF800, out565[2]); // the last pixel lands on the last column

    // Generic filter of RGBA4444 half way between nibbles 0xF and 0x0 gives nibble 7.
    uint16_t row4444[2] = {0xFFFF, 0x0000}, out4444[3] = {};
    BlitImagePixels(Surface(3, 1, kTexFormatRGBA4444, out4444), Surface(2, 1, kTexFormatRGBA4444, row4444), kBlitBilinearScale);
    EXPECT_EQ(0x7777, out4444[1]);

    // Filtered shrink of BGRA32 averages neighbouring pixels; a different format point samples.
    const uint32_t bgra[4] = {0x00000000u, 0xFFFFFFFFu, 0x10101010u, 0x30303030u};
    uint32_t halfWidth[2] = {};
    // Each output sits between two columns, at 0.5 and 2.5: per byte (0x00 + 0xFF) / 2 truncates
    // to 0x7F, and (0x10 + 0x30) / 2 is 0x20.
    BlitImagePixels(Surface(2, 1, kTexFormatBGRA32, halfWidth), Surface(4, 1, kTexFormatBGRA32, const_cast<uint32_t*>(bgra)), kBlitBilinearScale);
    EXPECT_EQ(0x7F7F7F7Fu, halfWidth[0]);
    EXPECT_EQ(0x20202020u, halfWidth[1]);
    uint8_t rgba[8] = {};
    BlitImagePixels(Surface(2, 1, kTexFormatRGBA32, rgba), Surface(4, 1, kTexFormatBGRA32, const_cast<uint32_t*>(bgra)), kBlitBilinearScale);
    EXPECT_EQ(0xFF, rgba[0]); // column 1, not a blend
    EXPECT_EQ(0x30, rgba[4]);
}

TEST(Blitter, FastPairsAndAlphaExceptions)
{
    // ARGB1555 has no texture format: surfaces built from its descriptor directly.
    const PixelFormatDescriptor argb1555 = MakePixelFormatDescriptor(16, 0x7C00, 0x03E0, 0x001F, 0x8000, kPixelFlagInteger);
    const PixelFormatDescriptor argb4444 = GetPixelFormatDescriptor(kTexFormatARGB4444);
    const PixelFormatDescriptor argb8888 = GetPixelFormatDescriptor(kTexFormatBGRA32);
    // One alpha bit widens to full alpha, 0xF or 0xFF, while five-bit colours are only shifted:
    // 0x7FFF gives 0xF8 per byte, or 0xF per nibble.
    const struct
    {
        uint16_t source;
        uint16_t to4444;
        uint32_t to8888;
    } cases[] = {{0x8000, 0xF000, 0xFF000000u}, {0x7FFF, 0x0FFF, 0x00F8F8F8u}};
    for (const auto& c : cases)
    {
        uint16_t src[2] = {c.source, 0};
        uint16_t d16[2] = {};
        uint32_t d32[2] = {};
        PixelBlitSurface s, d;
        s.Init(1, 1, 2, argb1555, src);
        d.Init(1, 1, 2, argb4444, d16);
        BlitImagePixels(d, s, kBlitCopy);
        EXPECT_EQ(c.to4444, d16[0]);
        d.Init(1, 1, 4, argb8888, d32);
        BlitImagePixels(d, s, kBlitCopy);
        EXPECT_EQ(c.to8888, d32[0]);
    }
}

TEST(Blitter, EveryPairOfCPUFormatsRoundTripsThroughRGBA32)
{
    const int formats[] = {kTexFormatAlpha8, kTexFormatARGB4444, kTexFormatRGB24, kTexFormatRGBA32, kTexFormatARGBFloat, kTexFormatRGB565,
                           kTexFormatBGR24, kTexFormatRGBA4444, kTexFormatBGRA32, kTexFormatRGBAHalf};
    // Bits each format keeps per channel (red, green, blue, alpha); 0: the channel is absent.
    auto bitsOf = [](int f, int channel) {
        // Float and half formats hold more than the eight bits the RGBA32 original supplies, so
        // eight is the limit for them.
        const PixelFormatDescriptor d = GetPixelFormatDescriptor(f);
        if (d.IsFloat() || d.IsHalf())
            return 8;
        const uint32_t masks[4] = {d.IsLuminance() ? 0u : d.redMask, d.IsLuminance() ? 0u : d.greenMask, d.IsLuminance() ? 0u : d.blueMask,
                                   d.alphaMask};
        uint8_t count, top;
        AnalyzeChannelMask(masks[channel], count, top);
        return int(count);
    };
    const int w = 7, h = 5;
    std::vector<uint8_t> image(w * h * 4);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i * 37 + 11);
    const PixelBlitSurface original = Surface(w, h, kTexFormatRGBA32, image.data());
    for (int a : formats)
        for (int b : formats)
        {
            std::vector<uint8_t> inA(size_t(w) * h * 16 + 16), inB(size_t(w) * h * 16 + 16), back(size_t(w) * h * 4 + 16);
            // Three hops: RGBA32 to a, a to b, b back to RGBA32, so each of the 100 ordered pairs
            // is exercised in the middle.
            BlitImagePixels(Surface(w, h, a, inA.data()), original, kBlitCopy);
            BlitImagePixels(Surface(w, h, b, inB.data()), Surface(w, h, a, inA.data()), kBlitCopy);
            BlitImagePixels(Surface(w, h, kTexFormatRGBA32, back.data()), Surface(w, h, b, inB.data()), kBlitCopy);
            for (int ch = 0; ch < 4; ++ch)
            {
                const int bits = std::min(bitsOf(a, ch), bitsOf(b, ch));
                for (int p = 0; p < w * h; ++p)
                {
                    const int want = image[p * 4 + ch];
                    const int got = back[p * 4 + ch];
                    if (bits == 0)
                        continue; // a channel one side lacks carries nothing
                    // The narrower format of the pair decides what survives. Its step between
                    // values is 256 >> bits, and one more allows for rounding: 17 for four bits, 9
                    // for five, 5 for six and 2 for eight.
                    const int tolerance = (256 >> bits) + 1;
                    ASSERT_LE(std::abs(want - got), tolerance) << "formats " << a << " -> " << b << " channel " << ch << " pixel " << p;
                }
            }
        }
}

TEST(FloatBlit, ConversionsAndReports)
{
    // This is 1 / 255. The expectations multiply by the constant instead of dividing by 255,
    // because the comparisons are exact and the two can differ in the last bit.
    const float k = 0.003921569f;
    uint8_t rgba[4] = {255, 0, 128, 64};
    float argb[4] = {};
    BlitImagePixels(Surface(1, 1, kTexFormatARGBFloat, argb), Surface(1, 1, kTexFormatRGBA32, rgba), kBlitCopy);
    EXPECT_EQ(64 * k, argb[0]);
    EXPECT_EQ(255 * k, argb[1]);
    EXPECT_EQ(0.0f, argb[2]);
    EXPECT_EQ(128 * k, argb[3]);

    const float floats[4] = {0.25f, -0.5f, 1.7f, 0.5f}; // A, R, G, B
    uint8_t bytes[8] = {};
    BlitImagePixels(Surface(1, 1, kTexFormatRGBA32, bytes), Surface(1, 1, kTexFormatARGBFloat, const_cast<float*>(floats)), kBlitCopy);
    // Out-of-range values clamp: -0.5 to 0 and 1.7 to 255. The rest round to nearest, 0.5 * 255 =
    // 127.5 to 128 and 0.25 * 255 = 63.75 to 64.
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 128, 64}), std::vector<uint8_t>(bytes, bytes + 4));

    uint8_t rgb[3] = {1, 2, 3};
    BlitImagePixels(Surface(1, 1, kTexFormatARGBFloat, argb), Surface(1, 1, kTexFormatRGB24, rgb), kBlitCopy);
    EXPECT_EQ(255 * k, argb[0]); // a missing channel reads 255
    uint16_t red565[2] = {0xF800, 0};
    BlitImagePixels(Surface(1, 1, kTexFormatARGBFloat, argb), Surface(1, 1, kTexFormatRGB565, red565), kBlitCopy);
    // Five-bit red arrives as 248, shifted but not stretched to 255, so full red reads a little
    // under 1.
    EXPECT_EQ(248 * k, argb[1]);
    uint16_t out565[2] = {};
    const float green[4] = {1.0f, 0.0f, 1.0f, 0.0f};
    BlitImagePixels(Surface(1, 1, kTexFormatRGB565, out565), Surface(1, 1, kTexFormatARGBFloat, const_cast<float*>(green)), kBlitCopy);
    EXPECT_EQ(0x07E0, out565[0]);

    const uint16_t halves[4] = {Imath::half(0.5f).bits(), Imath::half(0.25f).bits(), Imath::half(2.0f).bits(), 0x3C00};
    BlitImagePixels(Surface(1, 1, kTexFormatARGBFloat, argb), Surface(1, 1, kTexFormatRGBAHalf, const_cast<uint16_t*>(halves)), kBlitCopy);
    // 0x3C00 is 1.0 in half precision, and alpha moves to the front. Nothing is clamped between
    // these float types, so 2.0 passes through.
    EXPECT_EQ((std::vector<float>{1.0f, 0.5f, 0.25f, 2.0f}), std::vector<float>(argb, argb + 4));

    // Float to float rescale is filtered even in mode 1.
    const float two[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    float three[12] = {};
    BlitImagePixels(Surface(3, 1, kTexFormatARGBFloat, three), Surface(2, 1, kTexFormatARGBFloat, const_cast<float*>(two)), kBlitPointScale);
    EXPECT_EQ(0.5f, three[4]);

    // Rescales the float blitter does not offer: the report and nothing written.
    const char* onlyRGBA = "Bilinear floating-point blitter is only supported for RGBA float formats";
    const char* different = "Bilinear floating-point blitter is not supported for different pixel formats";
    struct Refused
    {
        int dstFormat, srcFormat;
        const char* message;
    };
    // A pair of different float types is refused as different formats; the other rows, with
    // RGBAHalf on one or both sides, get the RGBA-only message.
    const Refused refused[] = {
        {kTexFormatRGBAHalf, kTexFormatRGBAHalf, onlyRGBA}, {kTexFormatRGBA32, kTexFormatRGBAHalf, onlyRGBA},
        {kTexFormatRGBAHalf, kTexFormatRGBA32, onlyRGBA},   {kTexFormatARGBFloat, kTexFormatRGBAHalf, different},
        {kTexFormatRGBAHalf, kTexFormatARGBFloat, different},
    };
    for (const Refused& r : refused)
    {
        // The 4 x 2 destination differs in size from the 2 x 2 source, which makes the blit a
        // rescale. Both buffers allow for 16-byte pixels.
        std::vector<uint8_t> src(64, 0x11), dst(64 * 4, 0xEE);
        ConsoleCapture capture;
        BlitImagePixels(Surface(4, 2, r.dstFormat, dst.data()), Surface(2, 2, r.srcFormat, src.data()), kBlitBilinearScale);
        EXPECT_TRUE(capture.Contains(r.message)) << r.dstFormat << " <- " << r.srcFormat;
        EXPECT_EQ(std::vector<uint8_t>(64 * 4, 0xEE), dst);
    }
}

TEST(ClearAndFlip, ClearsKeepOtherChannels)
{
    const uint8_t color1[4] = {0x12, 0x34, 0x56, 0x80};
    uint16_t p565[3] = {0, 0, 0};
    ImageReference(3, 1, 6, kTexFormatRGB565, p565).ClearImage(color1, kClearColorChannels);
    // 0x12 >> 3 = 2, 0x34 >> 2 = 13 and 0x56 >> 3 = 10 pack to 0x1000 | 0x01A0 | 0x000A.
    EXPECT_EQ(0x11AA, p565[2]);

    const uint8_t color2[4] = {0xFF, 0x80, 0x00, 0x40};
    uint16_t p4444[2] = {0x1234, 0x5678};
    ImageReference(2, 1, 4, kTexFormatARGB4444, p4444).ClearImage(color2, kClearColorChannels | kClearAlphaChannel);
    // High nibbles in alpha, red, green, blue order: 4, F, 8, 0.
    EXPECT_EQ(0x4F80, p4444[0]);
    EXPECT_EQ(0x4F80, p4444[1]);

    uint8_t p32[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ImageReference(2, 1, 8, kTexFormatRGBA32, p32).ClearImage(color1, kClearAlphaChannel);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 0x80, 5, 6, 7, 0x80}), std::vector<uint8_t>(p32, p32 + 8));

    uint8_t p24[3] = {1, 2, 3};
    // Clearing a channel the format does not have leaves the pixels as they were, here alpha in
    // RGB24 and further down colour in Alpha8.
    ImageReference(1, 1, 3, kTexFormatRGB24, p24).ClearImage(color1, kClearAlphaChannel);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), std::vector<uint8_t>(p24, p24 + 3));

    uint8_t a8[2] = {9, 9};
    ImageReference(2, 1, 2, kTexFormatAlpha8, a8).ClearImage(color1, kClearColorChannels);
    EXPECT_EQ(9, a8[0]);
    ImageReference(2, 1, 2, kTexFormatAlpha8, a8).ClearImage(color1, kClearAlphaChannel);
    EXPECT_EQ(0x80, a8[1]);

    float f[4] = {1, 2, 3, 4};
    ConsoleCapture capture;
    ImageReference(1, 1, 16, kTexFormatARGBFloat, f).ClearImage(color1, 3);
    EXPECT_TRUE(capture.Contains("Clearing float images not supported in player"));
    EXPECT_EQ(1.0f, f[0]);
}

TEST(ClearAndFlip, FlipsRows)
{
    uint8_t one[3] = {1, 2, 3};
    ImageReference(3, 1, 3, kTexFormatAlpha8, one).FlipImageY();
    EXPECT_EQ(1, one[0]);
    uint8_t three[9] = {1, 1, 1, 2, 2, 2, 3, 3, 3};
    ImageReference(1, 3, 3, kTexFormatRGB24, three).FlipImageY();
    EXPECT_EQ((std::vector<uint8_t>{3, 3, 3, 2, 2, 2, 1, 1, 1}), std::vector<uint8_t>(three, three + 9));
    // Half rows of width 3 swap 12 halves; a row pitch beyond that is left alone.
    std::vector<uint16_t> halves(2 * 14);
    for (int i = 0; i < 14; ++i)
    {
        halves[i] = uint16_t(i);
        halves[14 + i] = uint16_t(100 + i);
    }
    // The pitch is 28 bytes, 14 halves, while three pixels of four halves use 12, so halves 12 and
    // 13 of each row are padding. Half 12 keeps its own value, while half 14, the start of row
    // two, receives row one's 0.
    ImageReference(3, 2, 28, kTexFormatRGBAHalf, halves.data()).FlipImageY();
    EXPECT_EQ(100, halves[0]);
    EXPECT_EQ(111, halves[11]);
    EXPECT_EQ(12, halves[12]); // padding stays
    EXPECT_EQ(0, halves[14]);
}

TEST(Blitter, LongRowsAndExactHalvingMatchTheFormulas)
{
    // Rows long enough for the word-at-a-time paths, with an odd tail, and the shortest row the
    // 16-byte loads take, at every SIMD level; the source rows end where their last pixel does
    // (the sanitizers see a read past them).
    simdtest::ForEachSimdLevel([](SimdLevel) {
        for (int width : {6, 37})
        {
            // Exactly width * 3 bytes, 18 or 111, with no slack: a path that loads 16 bytes at a
            // time must stop early enough and finish the tail another way.
            std::vector<uint8_t> rgb(size_t(width) * 3);
            for (size_t i = 0; i < rgb.size(); ++i)
                rgb[i] = uint8_t(i * 7 + 3);
            for (int dstFormat : {kTexFormatRGBA32, kTexFormatBGRA32})
            {
                std::vector<uint8_t> out(width * 4 + 16, 0);
                BlitImagePixels(Surface(width, 1, dstFormat, out.data()), Surface(width, 1, kTexFormatRGB24, rgb.data()), kBlitCopy);
                for (int x = 0; x < width; ++x)
                {
                    const uint8_t* p = &out[x * 4];
                    const uint8_t* s = &rgb[x * 3];
                    if (dstFormat == kTexFormatRGBA32)
                    {
                        ASSERT_EQ((std::vector<uint8_t>{s[0], s[1], s[2], 255}), std::vector<uint8_t>(p, p + 4)) << width << ": " << x;
                    }
                    else
                    {
                        ASSERT_EQ((std::vector<uint8_t>{s[2], s[1], s[0], 255}), std::vector<uint8_t>(p, p + 4)) << width << ": " << x;
                    }
                }
                // The byte after the last pixel is still zero, so a wide store has not spilled
                // past the row.
                EXPECT_EQ(0, out[width * 4]);
            }
        }
    });

    // Halving a four-byte image: per channel the two truncated row averages, then their average.
    const int w = 6, h = 4;
    std::vector<uint8_t> image(w * h * 4);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = uint8_t(i * 53 + 17);
    for (int format : {kTexFormatRGBA32, kTexFormatBGRA32, kTexFormatARGB32})
    {
        std::vector<uint8_t> half(3 * 2 * 4);
        BlitImagePixels(Surface(3, 2, format, half.data()), Surface(w, h, format, image.data()), kBlitBilinearScale);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    auto at = [&](int sx, int sy) { return int(image[(sy * w + sx) * 4 + c]); };
                    // Truncating per row first is not the same as truncating the sum of four: 0, 1
                    // above 0, 3 gives 0 and 1, then (0 + 1) >> 1 = 0, but 4 >> 2 = 1. For the
                    // first byte of this image, 17 and 229 average to 123, 9 and 221 to 115, and
                    // the result is 119.
                    const int top = (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y)) >> 1;
                    const int bottom = (at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1)) >> 1;
                    ASSERT_EQ((top + bottom) >> 1, half[(y * 3 + x) * 4 + c]) << format << " " << x << "," << y << " channel " << c;
                }
    }
}
