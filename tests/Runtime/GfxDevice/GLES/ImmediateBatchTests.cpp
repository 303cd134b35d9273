// The immediate-mode vertex list both GL devices share: the vertex layout it hands to a draw,
// the colour packing and the texture-coordinate sets. Drawing and counting are checked on
// each device (ImmediateModeCases.h).
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GLES/ImmediateBatchGLES.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
struct LaidOutVertex
{
    float position[3];
    float normal[3];
    uint8_t color[4];
    std::vector<float> texCoords; // 3 a set
};

std::vector<LaidOutVertex> ReadImmediateVertices(GLESImmediateBatch& batch, int sets)
{
    const uint8_t* bytes = batch.VerticesWith(sets);
    const size_t stride = GLESImmediateStride(sets);
    std::vector<LaidOutVertex> out(size_t(batch.GetCount()));
    for (size_t i = 0; i < out.size(); i++)
    {
        const uint8_t* v = bytes + stride * i;
        std::memcpy(out[i].position, v, 12);
        std::memcpy(out[i].normal, v + 12, 12);
        std::memcpy(out[i].color, v + 24, 4);
        out[i].texCoords.resize(size_t(sets) * 3);
        if (sets > 0)
            std::memcpy(out[i].texCoords.data(), v + 28, size_t(sets) * 12);
    }
    return out;
}
} // namespace

TEST(GLESImmediateBatch, VerticesCarryTheCurrentValuesInTheDrawsLayout)
{
    GLESImmediateBatch batch;
    batch.Begin(kPrimitiveTriangles);
    batch.SetNormal(0, 0, 1);
    batch.SetColor(1.5f, -0.5f, 0.5f, 1.0f);
    batch.AddVertex(1, 2, 3);
    // A set first written mid-batch: the vertices before it have zero there.
    batch.SetTexCoord(1, 0.25f, 0.5f, 0.75f);
    batch.AddVertex(4, 5, 6);
    ASSERT_EQ(2, batch.GetCount());

    // Three sets: the third, never written, is zero; the colour is clamped and truncated.
    std::vector<LaidOutVertex> v = ReadImmediateVertices(batch, 3);
    EXPECT_EQ(1.0f, v[0].position[0]);
    EXPECT_EQ(6.0f, v[1].position[2]);
    EXPECT_EQ(1.0f, v[1].normal[2]);
    const uint8_t rgba[4] = {255, 0, 127, 255};
    EXPECT_EQ(0, std::memcmp(rgba, v[0].color, 4));
    EXPECT_EQ(std::vector<float>(9, 0.0f), v[0].texCoords);
    EXPECT_EQ((std::vector<float>{0, 0, 0, 0.25f, 0.5f, 0.75f, 0, 0, 0}), v[1].texCoords);
    // No sets: the 28-byte prefix alone, the same positions.
    v = ReadImmediateVertices(batch, 0);
    EXPECT_EQ(4.0f, v[1].position[0]);
    EXPECT_EQ(0, std::memcmp(rgba, v[1].color, 4));

    // Begin empties the list; the current vertex stays; Reset zeroes it.
    batch.Begin(kPrimitiveQuads);
    EXPECT_EQ(0, batch.GetCount());
    batch.AddVertex(0, 0, 0);
    EXPECT_EQ(0.5f, ReadImmediateVertices(batch, 2)[0].texCoords[4]);
    batch.Reset();
    batch.AddVertex(0, 0, 0);
    EXPECT_EQ(std::vector<float>(6, 0.0f), ReadImmediateVertices(batch, 2)[0].texCoords);
    EXPECT_EQ(0, ReadImmediateVertices(batch, 0)[0].color[3]);
}

TEST(GLESImmediateBatch, TextureCoordinateSets)
{
    GLESImmediateBatch batch;
    batch.Begin(kPrimitiveTriangles);
    {
        ConsoleCapture console;
        batch.SetTexCoord(8, 1, 1, 1);
        batch.SetTexCoord(-1, 1, 1, 1);
        EXPECT_EQ(2u, console.Chunks().size());
        EXPECT_TRUE(console.Contains("Invalid unit for texcoord"));
    }
    // All sets up to the count asked for (at most 8), none beyond.
    batch.SetTexCoordAll(2, 3, 4, 3);
    batch.AddVertex(0, 0, 0);
    batch.SetTexCoordAll(5, 6, 7, 32);
    batch.AddVertex(0, 0, 0);
    const std::vector<LaidOutVertex> v = ReadImmediateVertices(batch, 8);
    for (int set = 0; set < 8; set++)
    {
        EXPECT_EQ(set < 3 ? 2.0f : 0.0f, v[0].texCoords[size_t(set) * 3]) << set;
        EXPECT_EQ(7.0f, v[1].texCoords[size_t(set) * 3 + 2]) << set;
    }
}
