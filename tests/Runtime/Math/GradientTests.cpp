/*
 * Tests the colour gradient: how its separate colour and alpha keys are baked into one sorted list
 * of times, how it is stored in the stream, and how bad key counts are repaired on reading. Each
 * baking test fills a Gradient, calls BuildOptimizedGradient and compares only the used part of
 * the result. The transfer tests go through WriteField and ReadField and compare the 66 data
 * bytes, and the last test checks that the type tree gives the same sizes and offsets.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Math/Gradient.h"
#include "tests/Runtime/Serialize/SerializeTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
uint32_t Packed(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    // Shifts bind tighter than |, so no parentheses are needed. Each channel must be at most 255,
    // or it would spill into the next one.
    return r | g << 8 | b << 16 | a << 24;
}

std::vector<uint32_t> Times(const OptimizedGradient& baked)
{
    // Only the first count entries are meaningful, so the rest of the array is left out of the
    // comparison.
    return std::vector<uint32_t>(baked.times, baked.times + baked.count);
}

std::vector<uint32_t> Colors(const OptimizedGradient& baked)
{
    return std::vector<uint32_t>(baked.colors, baked.colors + baked.count);
}

// The 66 data bytes as the stream holds them.
std::vector<uint8_t> DataBytes(const Gradient& gradient)
{
    // Eight colour words take bytes 0 to 31, the colour times 32 to 47, the alpha times 48 to 63,
    // and the two counts bytes 64 and 65.
    std::vector<uint8_t> bytes(66);
    for (int i = 0; i < 8; i++)
    {
        uint32_t word = gradient.m_Keys[i].GetUInt32();
        memcpy(&bytes[i * 4], &word, 4);
    }
    memcpy(&bytes[32], gradient.m_ColorTimes, 16);
    memcpy(&bytes[48], gradient.m_AlphaTimes, 16);
    bytes[64] = gradient.m_NumColorKeys;
    bytes[65] = gradient.m_NumAlphaKeys;
    return bytes;
}

const TypeTree& ChildAt(const TypeTree& node, size_t index)
{
    TypeTree::Children::const_iterator i = node.m_Children.begin();
    // The index must be below the child count; nothing checks it.
    std::advance(i, index);
    return *i;
}
}

TEST(Gradient, DefaultIsOpaqueWhiteAndBakesToTwoKeys)
{
    Gradient gradient;
    EXPECT_EQ(2, gradient.m_NumColorKeys);
    EXPECT_EQ(2, gradient.m_NumAlphaKeys);
    EXPECT_EQ(0xFFFFFFFFu, gradient.m_Keys[1].GetUInt32());
    // Slots beyond the two keys in use are zero, not white.
    EXPECT_EQ(0u, gradient.m_Keys[2].GetUInt32());
    EXPECT_EQ(65535, gradient.m_ColorTimes[1]);
    EXPECT_EQ(65535, gradient.m_AlphaTimes[1]);

    OptimizedGradient baked;
    gradient.BuildOptimizedGradient(baked);
    EXPECT_EQ((std::vector<uint32_t>{0, 65535}), Times(baked)) << "colour and alpha keys at the same time appear once";
    EXPECT_EQ((std::vector<uint32_t>{0xFFFFFFFFu, 0xFFFFFFFFu}), Colors(baked));
    // Entry i belongs to the segment that ends at time i and holds 16777216 / length + 1. For the
    // full range that is 256 + 1.
    EXPECT_EQ(257u, baked.invLengths[1]);
}

TEST(Gradient, BakingBlendsColourAndAlphaOnTheirOwnTimes)
{
    // Black to white, alpha 255 to 0 by the middle.
    Gradient gradient;
    // One GradientKeyColor holds the colour of colour key i and the alpha of alpha key i, although
    // the two have separate times.
    gradient.m_Keys[0] = GradientKeyColor(0, 0, 0, 255);
    gradient.m_Keys[1] = GradientKeyColor(255, 255, 255, 0);
    gradient.m_AlphaTimes[1] = 32768;

    OptimizedGradient baked;
    gradient.BuildOptimizedGradient(baked);
    EXPECT_EQ((std::vector<uint32_t>{0, 32768, 65535}), Times(baked));
    // 255 x 128 / 256 = 127.5 rounds down; alpha stays at its last key past 32768.
    EXPECT_EQ((std::vector<uint32_t>{Packed(0, 0, 0, 255), Packed(127, 127, 127, 0), Packed(255, 255, 255, 0)}), Colors(baked));
    // Both halves come to 512 + 1 = 513, since 16777216 / 32767 also rounds down to 512.
    EXPECT_EQ(16777216u / 32768 + 1, baked.invLengths[1]);
    EXPECT_EQ(16777216u / 32767 + 1, baked.invLengths[2]);
}

TEST(Gradient, BlendingRoundsTowardsMinusInfinity)
{
    // Colour keys at 0, 100 and 200; an alpha key at 50 puts a merged time half way into the
    // first colour segment (blend factor 128).
    Gradient gradient;
    // Slot 2 supplies both the last colour and the last alpha, at times 200 and 65535.
    gradient.m_NumColorKeys = 3;
    gradient.m_Keys[0] = GradientKeyColor(201, 0, 10, 255);
    gradient.m_Keys[1] = GradientKeyColor(100, 101, 10, 255);
    gradient.m_Keys[2] = GradientKeyColor(0, 0, 0, 0);
    gradient.m_ColorTimes[0] = 0;
    gradient.m_ColorTimes[1] = 100;
    gradient.m_ColorTimes[2] = 200;
    gradient.m_NumAlphaKeys = 3;
    gradient.m_AlphaTimes[0] = 0;
    gradient.m_AlphaTimes[1] = 50;
    // Blend factors count in 256ths and round down. At time 200 alpha is 150 / 65485 of the way
    // along, about 0.59 of 256, so the factor is 0 and alpha is still 255 there.
    gradient.m_AlphaTimes[2] = 65535;

    OptimizedGradient baked;
    gradient.BuildOptimizedGradient(baked);
    // The result is the sorted union of both time lists, with the shared 0 kept once. The checks
    // below index into it, so a wrong list ends the test here.
    ASSERT_EQ((std::vector<uint32_t>{0, 50, 100, 200, 65535}), Times(baked));
    // At 50: red 201 -> 100 gives 201 + floor(-50.5) = 150 (truncation would give 151); green
    // 0 -> 101 gives floor(50.5) = 50.
    const uint32_t atFifty = baked.colors[1];
    EXPECT_EQ(150u, atFifty & 0xFF);
    EXPECT_EQ(50u, atFifty >> 8 & 0xFF);
    // Blue is 10 at both surrounding keys and must not drift. Alpha is 255 because time 50 is the
    // alpha key's own time.
    EXPECT_EQ(10u, atFifty >> 16 & 0xFF);
    EXPECT_EQ(255u, atFifty >> 24);
    // Past the last colour key its colour holds; alpha runs from 255 at 50 to 0 at 65535.
    EXPECT_EQ(Packed(0, 0, 0, 255), baked.colors[3]);
    EXPECT_EQ(Packed(0, 0, 0, 0), baked.colors[4]);
    // The added 1 makes up for the division rounding down: 335545 * 50 = 16777250, just over
    // 16777216, whereas 335544 * 50 would fall short.
    EXPECT_EQ(16777216u / 50 + 1, baked.invLengths[1]);
    // 65335 is the length of the last segment, from 200 to 65535.
    EXPECT_EQ(16777216u / 65335 + 1, baked.invLengths[4]);
}

TEST(Gradient, EightAndEightKeysMergeIntoSixteenTimes)
{
    Gradient gradient;
    gradient.m_NumColorKeys = 8;
    gradient.m_NumAlphaKeys = 8;
    for (int i = 0; i < 8; i++)
    {
        // The times interleave: colour keys at 0, 8000, up to 56000 and alpha keys halfway between
        // them, up to 60000.
        gradient.m_ColorTimes[i] = uint16_t(i * 8000);
        gradient.m_AlphaTimes[i] = uint16_t(i * 8000 + 4000);
        gradient.m_Keys[i] = GradientKeyColor(uint8_t(i * 30), uint8_t(255 - i * 30), 7, uint8_t(i * 20));
    }
    gradient.m_AlphaTimes[0] = 8000; // duplicates a colour time
    OptimizedGradient baked;
    gradient.BuildOptimizedGradient(baked);
    // Sixteen keys with one shared time leave 15 entries. The list begins 0, 8000, 12000, 16000,
    // so index 3 is the time of colour key 2.
    ASSERT_EQ(15u, baked.count);
    // Strictly rising times prove both the order and that no duplicate is left.
    for (uint32_t i = 1; i < baked.count; i++)
        EXPECT_LT(baked.times[i - 1], baked.times[i]);
    // At a colour key's own time the colour is that key's.
    EXPECT_EQ(Packed(60, 195, 7, 0) & 0xFFFFFF, baked.colors[3] & 0xFFFFFF) << "time 16000";
}

TEST(Gradient, WriteThenReadKeepsTheDataAndPadsToFourBytes)
{
    Gradient written;
    // Only five colour keys are in use, yet all eight slots get distinct values, because unused
    // slots are stored as well.
    written.m_NumColorKeys = 5;
    written.m_NumAlphaKeys = 8;
    for (int i = 0; i < 8; i++)
    {
        written.m_Keys[i] = GradientKeyColor(uint8_t(i + 1), uint8_t(i * 3), uint8_t(200 - i), uint8_t(i * 31));
        written.m_ColorTimes[i] = uint16_t(i * 8000 + 1);
        // Falling times show that the transfer stores the arrays as they are and does not sort
        // them.
        written.m_AlphaTimes[i] = uint16_t(65535 - i * 7000);
    }
    ByteArray bytes = WriteField(written);
    ASSERT_EQ(68u, bytes.size());
    // The 66 data bytes are rounded up to the next multiple of four with zeros.
    EXPECT_EQ(0, bytes[66]);
    EXPECT_EQ(0, bytes[67]);
    EXPECT_EQ(DataBytes(written), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 66));

    Gradient read;
    // The returned size includes the padding, so a following field would start at an aligned
    // position.
    EXPECT_EQ(68u, ReadField(read, bytes));
    EXPECT_EQ(DataBytes(written), DataBytes(read));
}

TEST(Gradient, ReadingRepairsKeyCounts)
{
    // The base for three damaged copies. Its times and alphas are unlike the defaults, so it shows
    // which parts a repair rewrites and which it leaves alone.
    Gradient original;
    original.m_Keys[0] = GradientKeyColor(10, 20, 30, 40);
    original.m_Keys[1] = GradientKeyColor(1, 2, 3, 99);
    original.m_ColorTimes[0] = 500;
    original.m_ColorTimes[1] = 600;
    original.m_AlphaTimes[1] = 700;

    // One colour key: a ramp of key 0's colour over the whole range; alpha keys untouched.
    Gradient oneColor = original;
    oneColor.m_NumColorKeys = 1;
    Gradient read;
    ReadField(read, WriteField(oneColor));
    EXPECT_EQ(2, read.m_NumColorKeys);
    // Key 1 takes the colour of key 0 but keeps its own alpha 99, because the two alpha keys were
    // valid.
    EXPECT_EQ(GradientKeyColor(10, 20, 30, 99), read.m_Keys[1]);
    EXPECT_EQ(0, read.m_ColorTimes[0]);
    EXPECT_EQ(65535, read.m_ColorTimes[1]);
    EXPECT_EQ(2, read.m_NumAlphaKeys);
    EXPECT_EQ(700, read.m_AlphaTimes[1]);

    // No alpha key: key 0's alpha.
    Gradient noAlpha = original;
    noAlpha.m_NumAlphaKeys = 0;
    ReadField(read, WriteField(noAlpha));
    EXPECT_EQ(2, read.m_NumAlphaKeys);
    // The mirror case: key 1 keeps its colour 1, 2, 3 and takes the alpha 40 of key 0.
    EXPECT_EQ(GradientKeyColor(1, 2, 3, 40), read.m_Keys[1]);
    EXPECT_EQ(65535, read.m_AlphaTimes[1]);
    EXPECT_EQ(600, read.m_ColorTimes[1]);

    // More keys than the arrays hold: reported and cut to 8, so baking stays inside them.
    Gradient corrupt = original;
    corrupt.m_NumColorKeys = 200;
    // 9 is the first count above the limit and 200 is far beyond it.
    corrupt.m_NumAlphaKeys = 9;
    // The capture has to exist before the read, which is what prints the messages.
    ConsoleCapture console;
    ReadField(read, WriteField(corrupt));
    EXPECT_EQ(8, read.m_NumColorKeys);
    EXPECT_EQ(8, read.m_NumAlphaKeys);
    EXPECT_TRUE(console.Contains("Gradient has 200 color keys; only 8 are kept")) << console.Text();
    EXPECT_TRUE(console.Contains("Gradient has 9 alpha keys; only 8 are kept")) << console.Text();
}

TEST(Gradient, TypeTree)
{
    Gradient gradient;
    TypeTree root;
    TypeTreeBuilder builder(root, 0, &gradient, int32_t(sizeof(gradient)));
    builder.Transfer(gradient, "maxGradient");

    EXPECT_EQ("GradientNEW", root.m_Type);
    EXPECT_EQ("maxGradient", root.m_Name);
    // The node size counts the data without the two padding bytes that bring the stream to 68.
    EXPECT_EQ(66, root.m_ByteSize);
    // Eight colours, eight colour times, eight alpha times and two counts.
    ASSERT_EQ(26u, root.m_Children.size());

    const TypeTree& key3 = ChildAt(root, 3);
    EXPECT_EQ("key3", key3.m_Name);
    EXPECT_EQ("ColorRGBA", key3.m_Type);
    EXPECT_EQ(2, key3.m_Version);
    EXPECT_EQ(4, key3.m_ByteSize);
    // Three colours of 4 bytes come before key3.
    EXPECT_EQ(12, key3.m_ByteOffset);
    ASSERT_EQ(1u, key3.m_Children.size());
    EXPECT_EQ("rgba", ChildAt(key3, 0).m_Name);
    EXPECT_EQ("unsigned int", ChildAt(key3, 0).m_Type);
    // Offsets count from the root object, not from the parent, so the only child shares the 12 of
    // key3.
    EXPECT_EQ(12, ChildAt(key3, 0).m_ByteOffset);

    struct Field
    {
        size_t index;
        const char* name;
        const char* type;
        int size;
        int offset;
    };
    // First and last of each run are enough to fix the spacing: colour time i is at 32 + 2 * i and
    // alpha time i at 48 + 2 * i.
    const Field fields[] = {
        {8, "ctime0", "UInt16", 2, 32},        {15, "ctime7", "UInt16", 2, 46}, {16, "atime0", "UInt16", 2, 48},
        {23, "atime7", "UInt16", 2, 62},       {24, "m_NumColorKeys", "UInt8", 1, 64},
        {25, "m_NumAlphaKeys", "UInt8", 1, 65},
    };
    for (const Field& f : fields)
    {
        const TypeTree& node = ChildAt(root, f.index);
        EXPECT_EQ(f.name, node.m_Name);
        EXPECT_EQ(f.type, node.m_Type) << f.name;
        EXPECT_EQ(f.size, node.m_ByteSize) << f.name;
        EXPECT_EQ(f.offset, node.m_ByteOffset) << f.name;
    }
    for (const TypeTree& child : root.m_Children)
        EXPECT_TRUE(child.m_MetaFlag & kHideInEditorMask) << child.m_Name;
    // The flag must sit on the last count alone. On child 24 it would push the last count from
    // stream offset 65 to 68.
    EXPECT_TRUE(ChildAt(root, 25).m_MetaFlag & kAlignAfterFieldFlag) << "the stream is aligned after the counts";
    EXPECT_FALSE(ChildAt(root, 24).m_MetaFlag & kAlignAfterFieldFlag);
}
