/*
 * Exercises static and dynamic batching on a recording device. A test begins a batch, adds meshes,
 * ends it, and then compares the recorded draw, its indices and the draw statistics. Static
 * batches are expected to keep the index values they are given, while dynamic ones renumber
 * indices to match vertices that are transformed and packed into one chunk. A refused mesh must
 * leave the open batch usable, so two tests go on adding after a refusal.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Math/Quaternion.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/GfxDeviceFakes.h"
#include "tests/support/RecordingGfxDevice.h"

namespace
{
ChannelAssigns PositionChannels()
{
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 1);
    return channels;
}

// Vertex layouts are given as one bit for each channel; this one holds only positions, which take
// 12 bytes a vertex.
const uint32_t kPositionMask = 1u << kShaderChannelVertex;

struct StaticBatchFixture : testing::Test
{
    RecordingGfxDevice device;
    VBO* vbo = nullptr;
    void SetUp() override { vbo = device.CreateVBO(); }
    void TearDown() override { device.DeleteVBO(vbo); }
    // The cast is unchecked and relies on the recording device creating RecordingVBO objects.
    const std::vector<uint16_t>& LastIndices() { return static_cast<RecordingVBO*>(vbo)->lastCustomIndices; }
};
} // namespace

TEST_F(StaticBatchFixture, StripBatchJoinsMeshesWithDegenerates)
{
    const uint16_t indices[7] = {0, 1, 2, 3, 10, 11, 12};
    device.BeginStaticBatching(PositionChannels(), kPrimitiveTriangleStrip);
    EXPECT_TRUE(device.StaticBatchMesh(0, 4, indices, 0, 4));
    // The fourth argument is a byte offset: four 16-bit indices take 8 bytes, so this mesh starts
    // at indices[4], which is 10.
    EXPECT_TRUE(device.StaticBatchMesh(10, 3, indices, 8, 3));
    device.EndStaticBatching(*vbo, Matrix4x4f::identity, 0, 0);
    // 4 + 2 joins + 3 + 1 to keep the winding.
    const std::vector<uint16_t> expected = {0, 1, 2, 3, 3, 10, 10, 11, 12, 12};
    EXPECT_EQ(expected, LastIndices());
    // The range ends at 10 + 3 = 13, one past the highest vertex, while the vertex count is the
    // sum 4 + 3 = 7 and ignores the gap.
    EXPECT_EQ("DrawCustomIndexed(indices=10, topology=1, range=0-13, vertices=7)", device.CallsNamed("DrawCustomIndexed")[0]);
    const GfxDeviceStats::DrawStats& s = device.GetStats().GetDrawStats();
    EXPECT_EQ(1, s.batches);
    EXPECT_EQ(2, s.batchedCalls);
    // A strip of 10 indices makes 10 - 2 = 8 triangles, with the degenerate ones counted.
    EXPECT_EQ(8, s.batchedTriangles);
    EXPECT_EQ(7, s.batchedVertices);
}

TEST_F(StaticBatchFixture, RefusesIndicesPastTheBatchBuffer)
{
    // Every index is 0, so one vertex is enough and only the index limit is tested.
    std::vector<uint16_t> indices(30000, 0);
    device.BeginStaticBatching(PositionChannels(), kPrimitiveTriangles);
    EXPECT_TRUE(device.StaticBatchMesh(0, 1, indices.data(), 0, 30000));
    ConsoleCapture capture;
    // 30000 + 30000 is over 49152. The refusal must not use up space, or the 19152 indices added
    // below would no longer fit.
    EXPECT_FALSE(device.StaticBatchMesh(0, 1, indices.data(), 0, 30000));
    EXPECT_TRUE(capture.Contains("Static batch: a mesh of 30000 indices does not fit (30000 of 49152 used)"));
    EXPECT_TRUE(device.StaticBatchMesh(0, 1, indices.data(), 0, 49152 - 30000)); // exactly full
    device.EndStaticBatching(*vbo, Matrix4x4f::identity, 0, 0);
    EXPECT_EQ(size_t(49152), LastIndices().size());
}

TEST(DynamicBatching, StripBatchOnTheRecordingDevice)
{
    RecordingGfxDevice device;
    TestMeshData a = MakeTestMeshData(4, 1.0f);
    TestMeshData b = MakeTestMeshData(3, 2.0f);
    const uint16_t stripA[4] = {0, 1, 2, 3};
    const uint16_t stripB[3] = {0, 1, 2};
    ASSERT_TRUE(device.BeginDynamicBatching(PositionChannels(), kPositionMask, 100, 100, kPrimitiveTriangleStrip));
    EXPECT_TRUE(device.DynamicBatchMesh(Matrix4x4f::identity, a.data, 0, 4, stripA, 0, 4));
    EXPECT_TRUE(device.DynamicBatchMesh(Matrix4x4f::identity, b.data, 0, 3, stripB, 0, 3));
    device.EndDynamicBatching(0);
    // The second mesh's indices rise by the 4 vertices already written, so 0, 1, 2 become 4, 5, 6.
    // The repeated 3 and 4 join the strips, and the last 6 makes the length even.
    const std::vector<uint16_t> expected = {0, 1, 2, 3, 3, 4, 4, 5, 6, 6};
    EXPECT_EQ(expected, device.GetRecordingDynamicVBO().lastDrawnIndices);
    EXPECT_EQ("DrawChunk(vertices=7, indices=10, mode=3, primitives=8)", device.CallsNamed("DrawChunk")[0]);
}

TEST(DynamicBatching, QuadBatchExpandsToTriangles)
{
    RecordingGfxDevice device;
    TestMeshData mesh = MakeTestMeshData(8, 1.0f);
    const uint16_t quads[8] = {0, 1, 2, 3, 4, 5, 6, 7};
    // The index limit counts quad indices before expansion: 8 are accepted here, though 12 are
    // drawn.
    ASSERT_TRUE(device.BeginDynamicBatching(PositionChannels(), kPositionMask, 8, 8, kPrimitiveQuads));
    EXPECT_TRUE(device.DynamicBatchMesh(Matrix4x4f::identity, mesh.data, 0, 8, quads, 0, 8));
    device.EndDynamicBatching(0);
    EXPECT_EQ("DrawChunk(vertices=8, indices=12, mode=6, primitives=4)", device.CallsNamed("DrawChunk")[0]);
    // Each quad a, b, c, d is split from its first corner into a, b, c and a, c, d.
    const std::vector<uint16_t> expected = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    EXPECT_EQ(expected, device.GetRecordingDynamicVBO().lastDrawnIndices);
    EXPECT_EQ(4, device.GetStats().GetDrawStats().batchedTriangles);
}

TEST(DynamicBatching, ThousandMeshesInOneChunk)
{
    RecordingGfxDevice device;
    // 1000 * 24 = 24000 vertices stay within the reach of 16-bit indices.
    const int kMeshes = 1000, kVertices = 24;
    // The mask sets the layout of the packed vertices even though channels binds only positions:
    // 12 bytes of position, 12 of normal and 4 of color give the stride of 28.
    const uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelColor);
    std::vector<TestMeshData> meshes;
    std::vector<Matrix4x4f> matrices(kMeshes);
    for (int m = 0; m < kMeshes; m++)
    {
        meshes.push_back(MakeTestMeshData(kVertices, float(m % 13)));
        matrices[m].SetTRS(Vector3f(float(m), 2.0f, -1.0f), Quaternionf(0, 0, 0, 1), Vector3f(2.0f, 1.0f, 0.5f));
    }
    std::vector<uint16_t> indices(36);
    for (int i = 0; i < 36; i++)
        indices[i] = uint16_t(i % kVertices);
    ChannelAssigns channels = PositionChannels();
    ASSERT_TRUE(device.BeginDynamicBatching(channels, mask, kMeshes * kVertices, kMeshes * 36, kPrimitiveTriangles));
    for (int m = 0; m < kMeshes; m++)
        ASSERT_TRUE(device.DynamicBatchMesh(matrices[m], meshes[m].data, 0, kVertices, indices.data(), 0, 36));
    device.EndDynamicBatching(0);
    ASSERT_EQ(1, device.CountCalls("DrawChunk"));
    const std::vector<uint8_t>& drawn = device.GetRecordingDynamicVBO().lastDrawnVertices;
    const int stride = 28;
    ASSERT_EQ(size_t(kMeshes * kVertices * stride), drawn.size());
    for (int m = 0; m < kMeshes; m++)
    {
        for (int v = 0; v < kVertices; v++)
        {
            const uint8_t* in = meshes[m].bytes.data() + v * stride;
            const uint8_t* out = drawn.data() + (size_t(m) * kVertices + v) * stride;
            Vector3f p;
            std::memcpy(&p, in, 12);
            Vector3f n;
            std::memcpy(&n, in + 12, 12);
            const Vector3f expectedPosition = matrices[m].MultiplyPoint3(p);
            // Normals go through MultiplyVector3 of the same matrix, and the result is expected as
            // it is, with no renormalizing step.
            const Vector3f expectedNormal = matrices[m].MultiplyVector3(n);
            Vector3f gotPosition, gotNormal;
            std::memcpy(&gotPosition, out, 12);
            std::memcpy(&gotNormal, out + 12, 12);
            ASSERT_EQ(expectedPosition, gotPosition) << m << " " << v;
            ASSERT_EQ(expectedNormal, gotNormal) << m << " " << v;
            ASSERT_EQ(0, std::memcmp(in + 24, out + 24, 4));
        }
    }
    const std::vector<uint16_t>& drawnIndices = device.GetRecordingDynamicVBO().lastDrawnIndices;
    // The last index is 999 * 24 + 35 % 24 = 23976 + 11 = 23987.
    EXPECT_EQ(uint16_t(999 * kVertices + 35 % kVertices), drawnIndices.back());
    const GfxDeviceStats::DrawStats& s = device.GetStats().GetDrawStats();
    EXPECT_EQ(1, s.batches);
    EXPECT_EQ(kMeshes, s.batchedCalls);
    EXPECT_EQ(kMeshes * 12, s.batchedTriangles);
    EXPECT_EQ(kMeshes * kVertices, s.batchedVertices);
}

TEST(DynamicBatching, MeshAboveTheWrittenVerticesGetsEachIndexItsOwnOffset)
{
    // The mesh's vertices start at 10 while only 2 were written: every index is lowered by 8.
    // Raising index pairs as one 32-bit word would borrow from the upper index.
    RecordingGfxDevice device;
    TestMeshData first = MakeTestMeshData(2, 0.0f);
    TestMeshData second = MakeTestMeshData(14, 3.0f);
    // The repeated 1 fills up a triangle from only two vertices, so the second mesh starts at
    // position 2.
    const uint16_t firstIndices[3] = {0, 1, 1};
    const uint16_t secondIndices[6] = {10, 11, 12, 12, 13, 10};
    ASSERT_TRUE(device.BeginDynamicBatching(PositionChannels(), kPositionMask, 100, 100, kPrimitiveTriangles));
    ASSERT_TRUE(device.DynamicBatchMesh(Matrix4x4f::identity, first.data, 0, 2, firstIndices, 0, 3));
    ASSERT_TRUE(device.DynamicBatchMesh(Matrix4x4f::identity, second.data, 10, 4, secondIndices, 0, 6));
    device.EndDynamicBatching(0);
    // 10-13 lowered by 8 become 2-5, the places right after the first mesh's two vertices.
    const std::vector<uint16_t> expected = {0, 1, 1, 2, 3, 4, 4, 5, 2};
    EXPECT_EQ(expected, device.GetRecordingDynamicVBO().lastDrawnIndices);
    // The second mesh's vertex 10 landed at position 2.
    Vector3f p;
    std::memcpy(&p, device.GetRecordingDynamicVBO().lastDrawnVertices.data() + 2 * 12, 12);
    EXPECT_EQ(Vector3f(13.0f, 1.5f - 10.0f, 3.0f), p);
}

TEST(DynamicBatching, MeshesThatDoNotFitAreRefused)
{
    RecordingGfxDevice device;
    TestMeshData mesh = MakeTestMeshData(40, 1.0f);
    std::vector<uint16_t> indices(60, 0);
    for (int i = 0; i < 60; i++)
        indices[i] = uint16_t(i % 40);
    ASSERT_TRUE(device.BeginDynamicBatching(PositionChannels(), kPositionMask, 50, 90, kPrimitiveTriangles));
    EXPECT_TRUE(device.DynamicBatchMesh(Matrix4x4f::identity, mesh.data, 0, 40, indices.data(), 0, 60));
    {
        ConsoleCapture capture;
        // 40 + 20 vertices exceed 50, though the indices would fit. The refusal takes no space, so
        // 10 vertices and 30 indices stay free for the last mesh.
        EXPECT_FALSE(device.DynamicBatchMesh(Matrix4x4f::identity, mesh.data, 0, 20, indices.data(), 0, 3)); // 60 vertices > 50
        EXPECT_TRUE(capture.Contains("does not fit (10 vertices and 30 indices left)")) << capture.Text();
    }
    {
        ConsoleCapture capture;
        EXPECT_FALSE(device.DynamicBatchMesh(Matrix4x4f::identity, mesh.data, 0, 5, indices.data(), 0, 33)); // 93 indices > 90
        EXPECT_TRUE(capture.Contains("does not fit"));
    }
    EXPECT_TRUE(device.DynamicBatchMesh(Matrix4x4f::identity, mesh.data, 0, 10, indices.data(), 0, 30)); // exactly full
    device.EndDynamicBatching(0);
    EXPECT_EQ("DrawChunk(vertices=50, indices=90, mode=0, primitives=30)", device.CallsNamed("DrawChunk")[0]);

    // An index raised past 65,535 is refused.
    TestMeshData big = MakeTestMeshData(2, 0.0f);
    const uint16_t high[3] = {0, 1, 65535};
    // The declared count is raised so that index 65535 lies inside the mesh and the failure comes
    // from the offset: two vertices are already written, and 65535 + 2 = 65537.
    big.data.vertexCount = 65536;
    ASSERT_TRUE(device.BeginDynamicBatching(PositionChannels(), kPositionMask, 100, 100, kPrimitiveTriangles));
    const uint16_t low[3] = {0, 1, 1};
    ASSERT_TRUE(device.DynamicBatchMesh(Matrix4x4f::identity, MakeTestMeshData(2, 0.0f).data, 0, 2, low, 0, 3));
    ConsoleCapture capture;
    EXPECT_FALSE(device.DynamicBatchMesh(Matrix4x4f::identity, big.data, 0, 2, high, 0, 3));
    EXPECT_TRUE(capture.Contains("would become 65537, outside 0-65535")) << capture.Text();
    device.EndDynamicBatching(0);
}

TEST(DynamicBatching, AfterAFailedBeginNothingIsAddedOrDrawn)
{
    RecordingGfxDevice device;
    // Makes the chunk request fail, which is why the begin below returns false.
    static_cast<NullDynamicVBO&>(device.GetDynamicVBO()).SetFailChunks(true);
    TestMeshData mesh = MakeTestMeshData(4, 1.0f);
    const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
    EXPECT_FALSE(device.BeginDynamicBatching(PositionChannels(), kPositionMask, 100, 100, kPrimitiveTriangles));
    EXPECT_FALSE(device.DynamicBatchMesh(Matrix4x4f::identity, mesh.data, 0, 4, indices, 0, 6));
    EXPECT_FALSE(device.DynamicBatchVertices(Matrix4x4f::identity, mesh.bytes.data(), 4, indices, 6));
    // Ending a batch that did not open must do nothing: there is no chunk to draw or release, and
    // the batch count stays at zero.
    device.EndDynamicBatching(0);
    EXPECT_EQ(0, device.CountCalls("ReleaseChunk"));
    EXPECT_EQ(0, device.CountCalls("DrawChunk"));
    EXPECT_EQ(0, device.GetStats().GetDrawStats().batches);
}

TEST(DynamicBatching, SpriteVerticesTransformedIntoTheChunk)
{
    RecordingGfxDevice device;
    const float vertices[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
    Matrix4x4f m;
    m.SetTranslate(Vector3f(5, 0, 0));
    ASSERT_TRUE(device.BeginDynamicBatching(PositionChannels(), kPositionMask, 8, 12, kPrimitiveTriangles));
    EXPECT_TRUE(device.DynamicBatchVertices(m, reinterpret_cast<const uint8_t*>(vertices), 4, indices, 6));
    EXPECT_TRUE(device.DynamicBatchVertices(m, reinterpret_cast<const uint8_t*>(vertices), 4, indices, 6));
    device.EndDynamicBatching(0);
    const std::vector<uint16_t>& drawn = device.GetRecordingDynamicVBO().lastDrawnIndices;
    // Entry 6 is the second quad's first index, 0 raised by 4.
    EXPECT_EQ(uint16_t(4), drawn[6]);
    Vector3f p;
    std::memcpy(&p, device.GetRecordingDynamicVBO().lastDrawnVertices.data() + 6 * 12, 12);
    // Vertex 6 is the second quad's vertex 2, and (1, 1, 0) moved by 5 along x gives (6, 1, 0).
    EXPECT_EQ(Vector3f(6, 1, 0), p);
}

