// Mesh buffers, the streaming buffer and its rings, and immediate-mode geometry.
#include <vector>
#include "tests/Runtime/GfxDevice/Metal/MetalDeviceFixture.h"

namespace
{
const float kBufferClearColor[4] = {0, 0, 0, 1};

// A mesh of `quads` unit quads: positions only, one stream.
struct QuadMesh
{
    std::vector<float> positions;
    std::vector<uint16_t> indices;
    VertexBufferData data;

    explicit QuadMesh(int quads)
    {
        const int vertices = quads * 4 < 65536 ? quads * 4 : 65536;
        positions.resize(size_t(vertices) * 3, 0.0f);
        for (int q = 0; q < quads; q++)
            for (int k = 0; k < 4; k++)
                indices.push_back(uint16_t((q * 4 + k) % vertices));
        data.channels[kShaderChannelVertex].dimension = 3;
        data.streams[0].channelMask = 1;
        data.streams[0].stride = 12;
        data.buffer = reinterpret_cast<uint8_t*>(positions.data());
        data.bufferSize = int(positions.size() * 4);
        data.vertexCount = vertices;
    }
};
} // namespace

class MetalBufferTest : public MetalDeviceTest
{
protected:
    ChannelAssigns PositionOnly()
    {
        ChannelAssigns channels;
        channels.Bind(kShaderChannelVertex, 1);
        return channels;
    }
};

TEST_F(MetalBufferTest, StaticQuadsAreConvertedIntoTheRingAndOversizedDrawsAreRefused)
{
    QuadMesh mesh(11000);
    VBO* vbo = device->CreateVBO();
    vbo->UpdateVertexData(mesh.data);
    vbo->UpdateIndexData(IndexBufferData{mesh.indices.data(), int(mesh.indices.size())});
    BeginHostFrame();
    device->Clear(kGfxClearAll, kBufferClearColor, 1.0f, 0);
    MetalQuadIndexRing& ring = GetMetalQuadIndexRing();
    const uint64_t before = ring.current->writeOffset;
    vbo->DrawVBO(PositionOnly(), 0, 40000, kPrimitiveQuads, 0, 40000);
    EXPECT_EQ(ring.current->writeOffset - before, 120000u);
    EXPECT_GE(FindCommand(GetMetalFrameCommandBuffer()->commands(), "drawIndexedPrimitives Triangle count=60000"), 0);

    ConsoleCapture console;
    const uint64_t afterFirst = ring.current->writeOffset;
    vbo->DrawVBO(PositionOnly(), 0, 11000 * 4, kPrimitiveQuads, 0, 40000); // 11,000 quads: more than converted at once
    std::vector<uint16_t> many(64001, 0);
    vbo->DrawCustomIndexed(PositionOnly(), many.data(), uint32_t(many.size()), kPrimitiveTriangles, 0, 1, 1);
    EXPECT_EQ(ring.current->writeOffset, afterFirst);
    EXPECT_EQ(console.Chunks().size(), 2u) << console.Text();
    // Index ranges past the mesh's index buffer are refused too.
    vbo->DrawVBO(PositionOnly(), 2, uint32_t(mesh.indices.size()), kPrimitiveTriangles, 0, 1);
    EXPECT_EQ(console.Chunks().size(), 3u);
    EndHostFrame();
    device->DeleteVBO(vbo);
}

TEST_F(MetalBufferTest, ChunksOfTheStreamingBuffer)
{
    DynamicVBO& vbo = device->GetDynamicVBO();
    DynamicMetalVBO& metal = static_cast<DynamicMetalVBO&>(vbo);
    BeginHostFrame();
    device->Clear(kGfxClearAll, kBufferClearColor, 1.0f, 0);
    void* vertices = nullptr;
    void* indices = nullptr;
    // No maximum vertex count reserves room for eight.
    const uint64_t start = metal.GetVertexEntry().writeOffset;
    ASSERT_TRUE(vbo.GetChunk(1, 0, 0, kDrawTriangleStrip, &vertices, &indices));
    EXPECT_EQ(indices, nullptr); // strips never take indices
    vbo.ReleaseChunk(0, 0);
    vbo.DrawChunk(PositionOnly()); // nothing was written: nothing is drawn
    EXPECT_EQ(metal.GetVertexEntry().writeOffset, start);
    ASSERT_TRUE(vbo.GetChunk(1, 3, 3, kDrawIndexedTriangles, &vertices, &indices));
    ASSERT_NE(indices, nullptr);
    float* v = static_cast<float*>(vertices);
    for (int i = 0; i < 9; i++)
        v[i] = float(i);
    uint16_t* idx = static_cast<uint16_t*>(indices);
    idx[0] = 0;
    idx[1] = 1;
    idx[2] = 2;
    vbo.ReleaseChunk(3, 3);
    vbo.DrawChunk(PositionOnly());
    EXPECT_EQ(metal.GetVertexEntry().writeOffset - start, MetalRingStep(36));
    EndHostFrame();
    const std::vector<mtl::RecordedCommand>& c = LastCommands();
    EXPECT_EQ(FindCommand(c, "drawPrimitives"), -1);
    EXPECT_GE(FindCommand(c, "drawIndexedPrimitives Triangle count=3"), 0);
}

TEST_F(MetalBufferTest, HeldBackCompletionsMakeTheVertexRingsTakeNewBuffers)
{
    DynamicVBO& vbo = device->GetDynamicVBO();
    DynamicMetalVBO& metal = static_cast<DynamicMetalVBO&>(vbo);
    mtl::HoldCompletions(true);
    auto frame = [&]() {
        BeginHostFrame();
        device->Clear(kGfxClearAll, kBufferClearColor, 1.0f, 0);
        void* vertices = nullptr;
        void* indices = nullptr;
        vbo.GetChunk(1, 4, 0, kDrawQuads, &vertices, &indices);
        std::memset(vertices, 0, 48);
        vbo.ReleaseChunk(4, 0);
        vbo.DrawChunk(PositionOnly());
        EndHostFrame();
    };
    for (int i = 0; i < 3; i++)
        frame();
    const int created = metal.GetBuffersCreated();
    frame(); // the entry of three frames ago is still in flight
    EXPECT_EQ(metal.GetBuffersCreated(), created + 1);
    mtl::ReleaseHeldCompletions();
    mtl::HoldCompletions(false);
    frame();
    frame();
    const int settled = metal.GetBuffersCreated();
    frame();
    EXPECT_EQ(metal.GetBuffersCreated(), settled);
}

TEST_F(MetalBufferTest, ImmediateBatchesSplitAtWholePrimitivesAndRefuseUnknownUnits)
{
    BeginHostFrame();
    device->Clear(kGfxClearAll, kBufferClearColor, 1.0f, 0);
    ConsoleCapture console;
    device->ImmediateTexCoord(4, 1, 2, 3);
    EXPECT_TRUE(console.Contains("Invalid unit for GL texcoord (got 4 but only 0..3 valid)"));
    device->ImmediateBegin(kPrimitiveTriangles);
    // Past 2,043 vertices the batch is drawn as soon as it holds whole triangles.
    for (int i = 0; i < 2049; i++)
        device->ImmediateVertex(float(i), 0, 0);
    device->ImmediateEnd();
    EndHostFrame();
    const std::vector<mtl::RecordedCommand>& c = LastCommands();
    const int first = FindCommand(c, "drawPrimitives Triangle start=0 count=2046");
    EXPECT_GE(first, 0) << committed.back()->DescribeCommands();
    EXPECT_GE(FindCommand(c, "drawPrimitives Triangle start=0 count=3", first + 1), 0);
    // The split draws and the validation of what they read passed (checked at tear-down).
    EXPECT_EQ(device->GetStats().GetDrawStats().calls, 2);
}
