/*
 * Tests the container that keeps vertex channels interleaved in one or more streams inside a
 * single block of memory. A channel mask, a stream layout and a format set decide the offsets and
 * strides; building a layout only computes them, while resizing also provides the memory, carries
 * over the old contents channel by channel and zeroes the rest. Where the format changes on the
 * way, half and byte values are widened to floats, surplus components are cut and narrowing is
 * refused.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include "Runtime/Meshes/VertexData.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
TEST(VertexDataLayout, AllChannelsInOneStreamOfTenVertices)
{
    VertexData data;
    data.BuildLayout(63, 10, DefaultStreamLayout, FloatChannelFormats);
    // The sizes are 12 for position and normal, 4 for colour, 8 for each texture coordinate and 16
    // for the tangent, which adds up to the stride of 60.
    const int offsets[6] = {0, 12, 24, 28, 36, 44};
    for (int c = 0; c < 6; ++c)
    {
        EXPECT_EQ(offsets[c], data.GetChannel(c).offset) << "channel " << c;
        EXPECT_EQ(0, data.GetChannel(c).stream);
    }
    EXPECT_EQ(60, data.GetStream(0).stride);
    EXPECT_EQ(600u, data.GetDataSize());
    EXPECT_EQ(60u, data.GetVertexSize());
    EXPECT_EQ(nullptr, data.GetDataPtr()); // layout only
}

TEST(VertexDataLayout, SplitLayoutStartsTheSecondStreamOnSixteenBytes)
{
    VertexData data;
    data.BuildLayout(63, 3, SplitStreamLayout, FloatChannelFormats);
    EXPECT_EQ(35u, data.GetStream(0).channelMask);
    EXPECT_EQ(40, data.GetStream(0).stride);
    EXPECT_EQ(0u, data.GetStream(0).offset);
    EXPECT_EQ(0, data.GetChannel(kShaderChannelVertex).offset);
    EXPECT_EQ(12, data.GetChannel(kShaderChannelNormal).offset);
    EXPECT_EQ(24, data.GetChannel(kShaderChannelTangent).offset);
    EXPECT_EQ(28u, data.GetStream(1).channelMask);
    EXPECT_EQ(20, data.GetStream(1).stride);
    // Stream 0 takes 3 * 40 = 120 bytes, rounded up to the next multiple of 16. Stream 1 adds 3 *
    // 20 = 60 without padding at the end, hence 188 in all.
    EXPECT_EQ(128u, data.GetStream(1).offset);
    EXPECT_EQ(0, data.GetChannel(kShaderChannelColor).offset);
    EXPECT_EQ(4, data.GetChannel(kShaderChannelTexCoord0).offset);
    EXPECT_EQ(12, data.GetChannel(kShaderChannelTexCoord1).offset);
    EXPECT_EQ(188u, data.GetDataSize());
}

TEST(VertexDataLayout, NoVerticesAndChannelsInNoStream)
{
    VertexData data;
    data.Resize(0, 63, SplitStreamLayout, FloatChannelFormats);
    EXPECT_EQ(0u, data.GetStream(0).offset);
    EXPECT_EQ(0u, data.GetStream(1).offset);
    EXPECT_EQ(0u, data.GetDataSize());
    // Even without vertices there is a block, with at least 16 readable zero bytes.
    ASSERT_NE(nullptr, data.GetDataPtr());
    const uint8_t zeros[16] = {};
    EXPECT_EQ(0, memcmp(zeros, data.GetDataPtr(), 16));

    // A stream layout that holds no colour drops the colour bit.
    const StreamLayout noColor = {{kVertexChannelBit, 0, 0, 0}};
    data.BuildLayout(kVertexChannelBit | kColorChannelBit, 4, noColor, FloatChannelFormats);
    EXPECT_EQ(uint32_t(kVertexChannelBit), data.GetChannelMask());
    EXPECT_FALSE(data.HasChannel(kShaderChannelColor));
}

TEST(VertexDataResize, OneStreamGrowsInPlaceAndTwoStreamsCopy)
{
    VertexData single;
    single.Resize(2, kVertexChannelBit, DefaultStreamLayout, FloatChannelFormats);
    StrideIterator<Vector3f> p = single.GetVector3ChannelIterator(kShaderChannelVertex);
    p[0] = Vector3f(1, 2, 3);
    p[1] = Vector3f(4, 5, 6);
    single.Resize(4, kVertexChannelBit, DefaultStreamLayout, FloatChannelFormats);
    // Resize may move the block, so the iterator has to be fetched again.
    p = single.GetVector3ChannelIterator(kShaderChannelVertex);
    EXPECT_EQ(Vector3f(4, 5, 6), p[1]);
    EXPECT_EQ(Vector3f(0, 0, 0), p[2]); // new tail zeroed
    EXPECT_EQ(Vector3f(0, 0, 0), p[3]);

    VertexData split;
    split.Resize(2, kVertexChannelBit | kUVChannelBit, SplitStreamLayout, FloatChannelFormats);
    split.GetVector2ChannelIterator(kShaderChannelTexCoord0)[1] = Vector2f(7, 8);
    const uint32_t oldStreamOffset = split.GetStream(1).offset;
    split.Resize(5, kVertexChannelBit | kUVChannelBit, SplitStreamLayout, FloatChannelFormats);
    // Two positions take 24 bytes, rounded up to 32; five take 60, rounded up to 64. Merely
    // enlarging the block would leave the UVs at the old offset, so they have to be carried to the
    // new one.
    EXPECT_NE(oldStreamOffset, split.GetStream(1).offset); // the second stream moved
    EXPECT_EQ(Vector2f(7, 8), split.GetVector2ChannelIterator(kShaderChannelTexCoord0)[1]);
    EXPECT_EQ(Vector2f(0, 0), split.GetVector2ChannelIterator(kShaderChannelTexCoord0)[4]);
}

TEST(VertexDataResize, HalfAndByteChannelsWidenToFloats)
{
    VertexData data;
    data.Resize(1, kNormalChannelBit | kTangentChannelBit | kUVChannelBit, DefaultStreamLayout, HalfChannelFormats);
    // Half floats: 1.0 = 0x3C00, -2.0 = 0xC000, 0.5 = 0x3800, a denormal 0x0001 = 2^-24.
    const uint16_t normal[4] = {0x3C00, 0xC000, 0x3800, 0x3C00};
    // After the denormal come a negative zero, positive infinity and -1.0.
    const uint16_t tangent[4] = {0x0001, 0x8000, 0x7C00, 0xBC00};
    const uint16_t uv[2] = {0x3800, 0x3C00};
    memcpy(data.GetChannelPointer(kShaderChannelNormal), normal, 8);
    memcpy(data.GetChannelPointer(kShaderChannelTangent), tangent, 8);
    memcpy(data.GetChannelPointer(kShaderChannelTexCoord0), uv, 4);
    data.Resize(1, kNormalChannelBit | kTangentChannelBit | kUVChannelBit, DefaultStreamLayout, FloatChannelFormats);
    // Every finite half has an exact float, so the results are compared without a tolerance.
    EXPECT_EQ(Vector3f(1.0f, -2.0f, 0.5f), data.GetVector3ChannelIterator(kShaderChannelNormal)[0]); // fourth dropped
    const Vector4f t = data.GetVector4ChannelIterator(kShaderChannelTangent)[0];
    EXPECT_EQ(std::ldexp(1.0f, -24), t.x);
    // A comparison alone takes -0.0 for 0.0, so the sign bit is checked too.
    EXPECT_TRUE(t.y == 0.0f && std::signbit(t.y));
    EXPECT_TRUE(std::isinf(t.z) && t.z > 0);
    EXPECT_EQ(-1.0f, t.w);
    EXPECT_EQ(Vector2f(0.5f, 1.0f), data.GetVector2ChannelIterator(kShaderChannelTexCoord0)[0]);

    VertexData bytes;
    bytes.Resize(1, kNormalChannelBit, DefaultStreamLayout, ByteNormalChannelFormats);
    // Signed bytes are divided by 127: 127 gives 1.0, and -128 would give about -1.008.
    const int8_t n[4] = {127, -128, 0, 64};
    memcpy(bytes.GetChannelPointer(kShaderChannelNormal), n, 4);
    bytes.Resize(1, kNormalChannelBit, DefaultStreamLayout, FloatChannelFormats);
    const Vector3f widened = bytes.GetVector3ChannelIterator(kShaderChannelNormal)[0];
    EXPECT_EQ(1.0f, widened.x);
    EXPECT_EQ(-1.0f, widened.y); // -128 / 127 is held at -1
    EXPECT_EQ(0.0f, widened.z);
}

TEST(VertexDataResize, NarrowingIsRefusedPerChannelAndLeavesZeros)
{
    VertexData data;
    data.Resize(2, kVertexChannelBit | kNormalChannelBit, DefaultStreamLayout, FloatChannelFormats);
    data.GetVector3ChannelIterator(kShaderChannelVertex)[1] = Vector3f(1, 2, 3);
    data.GetVector3ChannelIterator(kShaderChannelNormal)[1] = Vector3f(0, 1, 0);
    ConsoleCapture console;
    data.Resize(2, kVertexChannelBit | kNormalChannelBit, DefaultStreamLayout, HalfChannelFormats);
    EXPECT_TRUE(console.Contains("Unsupported conversion of vertex formats"));
    EXPECT_EQ(Vector3f(1, 2, 3), data.GetVector3ChannelIterator(kShaderChannelVertex)[1]); // other channels still copied
    uint16_t half[4];
    // Reads the second vertex's normal, one stride in, as four raw halves of 2 bytes each. Nothing
    // of the old (0, 1, 0) may show up in them.
    memcpy(half, data.GetChannelPointer(kShaderChannelNormal) + data.GetChannelStride(kShaderChannelNormal), 8);
    EXPECT_EQ(0, half[0] | half[1] | half[2] | half[3]);
}

// A file may give a channel more components than the device's format set: the surplus is
// dropped, never written past the narrower slot.
TEST(VertexDataResize, WiderStoredChannelsAreCutToTheNewDimension)
{
    ChannelFormatSet wideNormals = FloatChannelFormats;
    wideNormals.channels[kShaderChannelNormal].dimension = 4;
    VertexData data;
    // With four floats for the normal the second vertex starts at byte 16 + 8 = 24; in the
    // narrower layout below it starts at 12 + 8 = 20.
    data.Resize(2, kNormalChannelBit | kUVChannelBit, DefaultStreamLayout, wideNormals);
    const float normal[4] = {1, 2, 3, 4};
    memcpy(data.GetChannelPointer(kShaderChannelNormal) + data.GetChannelStride(kShaderChannelNormal), normal, 16);
    data.Resize(2, kNormalChannelBit | kUVChannelBit, DefaultStreamLayout, FloatChannelFormats);
    EXPECT_EQ(Vector3f(1, 2, 3), data.GetVector3ChannelIterator(kShaderChannelNormal)[1]);
    // The stored fourth component, 4, would land in the UV right behind the 12-byte normal if it
    // were written, so this UV must still be zero.
    EXPECT_EQ(Vector2f(0, 0), data.GetVector2ChannelIterator(kShaderChannelTexCoord0)[1]);
}

TEST(VertexDataConformance, ComparesOnlyPresentChannels)
{
    VertexData data;
    data.BuildLayout(kVertexChannelBit | kColorChannelBit, 3, DefaultStreamLayout, FloatChannelFormats);
    // The half set has another normal format, but this data holds no normal, so the difference
    // does not count.
    EXPECT_TRUE(data.ConformsToChannelFormats(HalfChannelFormats)); // position and colour agree
    EXPECT_TRUE(data.ConformsToStreamLayout(DefaultStreamLayout));
    EXPECT_FALSE(data.ConformsToStreamLayout(SplitStreamLayout)); // colour belongs in stream 1
    data.BuildLayout(kNormalChannelBit, 3, DefaultStreamLayout, FloatChannelFormats);
    // Now the normal is present and laid out as floats, so the same set no longer fits.
    EXPECT_FALSE(data.ConformsToChannelFormats(HalfChannelFormats));
}
} // namespace
