/*
 * Tests vertex and index buffers of the device: where their data is kept, what they draw, what a
 * context loss does to them and how their GPU memory is accounted for. A typical test fills a
 * buffer, clears the display to blue, draws in red and reads a pixel, so a missing draw shows up
 * as blue. DrawElements is replaced by a recorder that logs index counts before it forwards the
 * call. The second fixture turns client memory off, so the same kinds of draws go through rings of
 * GL buffers instead.
 */
#include <GLES3/gl3.h>
#include <memory>
#include <vector>
#include "Runtime/GfxDevice/GLES20/GLES2Extensions.h"
#include "Runtime/GfxDevice/GLES20/VBOGLES20.h"
#include "Runtime/Memory/MemoryManager.h"
#include "tests/Runtime/GfxDevice/GLES20/GLES2DeviceFixture.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// Index counts of the DrawElements calls in order. Draws without indices do not pass through this
// entry and leave no trace here.
std::vector<GLsizei> s_DrawElementCounts;
decltype(gGL.DrawElements) s_RealDrawElements = nullptr;
void RecordingDrawElements(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    s_DrawElementCounts.push_back(count);
    s_RealDrawElements(mode, count, type, indices);
}

// Positions only (three floats), one stream.
VertexBufferData PositionData(std::vector<float>& positions)
{
    // The result points into the caller's vector, which therefore has to stay alive and keep its
    // size until the upload is done. Twelve floats give 4 vertices and 48 bytes.
    VertexBufferData data;
    data.channels[kShaderChannelVertex] = ChannelInfo{0, 0, 0, 3};
    data.streams[0].channelMask = 1u << kShaderChannelVertex;
    data.streams[0].stride = 12;
    data.buffer = reinterpret_cast<uint8_t*>(positions.data());
    data.vertexCount = int(positions.size() / 3);
    data.bufferSize = int(positions.size() * sizeof(float));
    return data;
}

// One float a vertex: `bytes` / 4 vertices.
VertexBufferData ScalarData(std::vector<float>& values)
{
    // Four bytes a vertex let a test choose the buffer size closely: 250 values are 1,000 bytes.
    // The data points into the caller's vector here as well.
    VertexBufferData data;
    data.channels[kShaderChannelVertex] = ChannelInfo{0, 0, 0, 1};
    data.streams[0].channelMask = 1u << kShaderChannelVertex;
    data.streams[0].stride = 4;
    data.buffer = reinterpret_cast<uint8_t*>(values.data());
    data.vertexCount = int(values.size());
    data.bufferSize = int(values.size() * sizeof(float));
    return data;
}
// Positions in stream 0 and colours in stream 1; `count` vertices, the first four a full-screen
// quad, the rest parked at a corner (they make the mesh big enough for GL buffers).
struct TwoStreamMesh
{
    // Sixteen bytes a vertex in two blocks: all positions, then all colours. With 100 vertices the
    // colours start at byte 1,200 and the whole takes 1,600. The data member points into this
    // object's own bytes, so a copy of the mesh would still refer to the original's storage.
    explicit TwoStreamMesh(int count) : bytes(size_t(count) * 16, 0)
    {
        const float corners[4][3] = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        // Vertices from the fifth on repeat corner 0. The tests' indices do not use them, so they
        // add size without changing the picture.
        for (int v = 0; v < count; v++)
            std::memcpy(&bytes[size_t(v) * 12], corners[v < 4 ? v : 0], 12);
        for (int v = 0; v < count; v++)
        {
            const uint8_t red[4] = {255, 0, 0, 255};
            std::memcpy(&bytes[size_t(count) * 12 + size_t(v) * 4], red, 4);
        }
        data.channels[kShaderChannelVertex] = ChannelInfo{0, 0, 0, 3};
        data.channels[kShaderChannelColor] = ChannelInfo{1, 0, 2, 4};
        data.streams[0].channelMask = 1u << kShaderChannelVertex;
        data.streams[0].stride = 12;
        data.streams[1].channelMask = 1u << kShaderChannelColor;
        // Stream 1 begins right after the count * 12 bytes of positions; a channel's own offset is
        // counted from there and is 0.
        data.streams[1].offset = uint32_t(count) * 12;
        data.streams[1].stride = 4;
        data.buffer = bytes.data();
        data.vertexCount = count;
        data.bufferSize = int(bytes.size());
    }
    std::vector<uint8_t> bytes;
    VertexBufferData data;
};
} // namespace

// Puts the device in the state the buffer draws share: red as the current colour, no texture
// stages, and the position channel bound. A mesh with positions alone therefore comes out red over
// the blue clear. The real DrawElements is saved first, for the recorder to call and for TearDown
// to restore.
class GLES2Buffers : public GLES2DeviceFixture
{
protected:
    void SetUp() override
    {
        GLES2DeviceFixture::SetUp();
        s_RealDrawElements = gGL.DrawElements;
        gGL.DrawElements = &RecordingDrawElements;
        s_DrawElementCounts.clear();
        m_Channels.Bind(kShaderChannelVertex, 1);
        const float red[4] = {1, 0, 0, 1};
        m_Device->SetColor(red);
        // The same empty stage list that DrawRect sets, needed here because these tests draw
        // through buffers and do not call DrawRect.
        TextureCombiners* none = m_Device->CreateTextureCombiners(0, nullptr, nullptr);
        m_Device->SetTextureCombinersThreadable(none, nullptr, nullptr);
        m_Device->DeleteTextureCombiners(none);
    }
    void TearDown() override
    {
        gGL.DrawElements = s_RealDrawElements;
        GLES2DeviceFixture::TearDown();
    }
    void ClearToBlue()
    {
        const float blue[4] = {0, 0, 1, 1};
        m_Device->Clear(kGfxClearAll, blue, 1.0f, 0);
    }
    ChannelAssigns m_Channels;
};

TEST_F(GLES2Buffers, SmallDynamicMeshesStayInClientMemory)
{
    std::vector<float> small(250), large(275); // 1,000 and 1,100 bytes
    VBO* a = m_Device->CreateVBO();
    VBO* b = m_Device->CreateVBO();
    a->SetVertexStreamMode(0, kStreamModeDynamic);
    b->SetVertexStreamMode(0, kStreamModeDynamic);
    // The two sizes lie on either side of the limit for client memory: 1,000 bytes stay with the
    // CPU and 1,100 go to GL.
    a->UpdateVertexData(ScalarData(small));
    b->UpdateVertexData(ScalarData(large));
    EXPECT_TRUE(a->IsUsingCPUVertices());
    EXPECT_EQ(0, static_cast<GLES2VBO*>(a)->GetVertexBufferCount());
    EXPECT_FALSE(b->IsUsingCPUVertices());
    // A dynamic mesh in GL memory has three vertex buffers.
    EXPECT_EQ(3, static_cast<GLES2VBO*>(b)->GetVertexBufferCount());
    // After a context loss both report lost, the client-memory one too.
    ReleaseVBOs(*m_Device);
    EXPECT_TRUE(a->IsVertexBufferLost(1));
    EXPECT_TRUE(b->IsVertexBufferLost(1));
    EXPECT_TRUE(b->IsIndexBufferLost());
    m_Device->DeleteVBO(a);
    m_Device->DeleteVBO(b);
    // With a worker thread drawing later, client memory could change under it: GL buffers.
    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    VBO* c = m_Device->CreateVBO();
    c->SetVertexStreamMode(0, kStreamModeDynamic);
    c->UpdateVertexData(ScalarData(small));
    SetGfxThreadingMode(kGfxThreadingModeDirect);
    EXPECT_FALSE(c->IsUsingCPUVertices());
    m_Device->DeleteVBO(c);
}

TEST_F(GLES2Buffers, OwnerUploadsAgainAfterContextLossAndPixelsMatch)
{
    // The four corners of clip space; triangles 0-1-2 and 0-2-3 together cover the whole display,
    // so whichever pixel is read must be red.
    std::vector<float> positions = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3};
    VBO* vbo = m_Device->CreateVBO();
    vbo->UpdateVertexData(PositionData(positions));
    IndexBufferData indexData;
    indexData.indices = indices.data();
    indexData.count = 6;
    vbo->UpdateIndexData(indexData);
    ClearToBlue();
    vbo->DrawVBO(m_Channels, 0, 6, kPrimitiveTriangles, 0, 4);
    uint8_t before[4];
    ReadPixel(20, 40, before);
    // Full red with no blue means the quad covered the clear colour at this pixel.
    EXPECT_EQ(255, before[0]);
    EXPECT_EQ(0, before[2]);

    // After this the buffer reports its vertices lost, and it is the owner that has to supply
    // vertices and indices again before drawing.
    m_Device->RecreateContextObjects();
    ASSERT_TRUE(vbo->IsVertexBufferLost(1));
    // Render textures were released with the screen made active again: the viewport is the
    // screen's, which these tests do not size.
    m_Device->SetViewport(0, 0, 64, 64);
    vbo->UpdateVertexData(PositionData(positions));
    vbo->UpdateIndexData(indexData);
    EXPECT_FALSE(vbo->IsVertexBufferLost(1));
    // The device forgot its state with the context: the colour is set again, as a pass would.
    const float red[4] = {1, 0, 0, 1};
    m_Device->SetColor(red);
    ClearToBlue();
    vbo->DrawVBO(m_Channels, 0, 6, kPrimitiveTriangles, 0, 4);
    uint8_t after[4];
    ReadPixel(20, 40, after);
    // All four channels must equal those from before the loss, not just the red one.
    EXPECT_EQ(std::vector<uint8_t>(before, before + 4), std::vector<uint8_t>(after, after + 4));
    m_Device->DeleteVBO(vbo);
}

TEST_F(GLES2Buffers, QuadsDrawFromTheBuffersOwnIndexCopy)
{
    // The first four vertices are a full-screen quad. The last four all sit in one corner, so the
    // second quad has no area and serves to make the index count longer.
    std::vector<float> positions = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0, -1, -1, 0, -1, -1, 0, -1, -1, 0, -1, -1, 0};
    std::vector<uint16_t> indices = {0, 1, 2, 3, 4, 5, 6, 7};
    VBO* vbo = m_Device->CreateVBO();
    vbo->SetIndicesDynamic(true);
    vbo->UpdateVertexData(PositionData(positions));
    IndexBufferData indexData;
    indexData.indices = indices.data();
    indexData.count = 8;
    vbo->UpdateIndexData(indexData);
    EXPECT_TRUE(vbo->IsUsingCPUIndices());
    // The caller's array changes (or goes away) after the upload: the draw must not see it.
    std::fill(indices.begin(), indices.end(), uint16_t(7));
    ClearToBlue();
    vbo->DrawVBO(m_Channels, 0, 8, kPrimitiveQuads, 0, 8);
    ASSERT_EQ(1u, s_DrawElementCounts.size());
    // Each quad of four indices becomes two triangles of six, so eight indices draw as twelve.
    EXPECT_EQ(12, s_DrawElementCounts[0]);
    uint8_t pixel[4];
    // Had the draw read the caller's array, now filled with 7, the quads would have shrunk to a
    // single corner and this pixel would still be blue.
    ReadPixel(40, 20, pixel);
    EXPECT_EQ(255, pixel[0]);
    EXPECT_EQ(0, pixel[2]);
    // A range past the indices is refused.
    ConsoleCapture console;
    // Eight indices starting at 8 run past the eight that exist; the recorded call count stays at
    // 1.
    vbo->DrawVBO(m_Channels, 8, 8, kPrimitiveQuads, 0, 8);
    EXPECT_EQ(1u, s_DrawElementCounts.size());
    m_Device->DeleteVBO(vbo);
}

TEST_F(GLES2Buffers, DynamicChunks)
{
    DynamicVBO& dynamic = m_Device->GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    {
        ConsoleCapture console;
        // 65,524 vertices, or 16,381 quads, are more than one chunk accepts, and GetChunk says so
        // by returning false.
        EXPECT_FALSE(dynamic.GetChunk(1u << kShaderChannelVertex, 4 * 16381, 0, kDrawQuads, &vertices, &indices));
    }
    // A strip chunk draws without indices; a strip of two vertices draws nothing.
    ASSERT_TRUE(dynamic.GetChunk(1u << kShaderChannelVertex, 4, 0, kDrawTriangleStrip, &vertices, &indices));
    // Strip order: bottom left, bottom right, top left, top right. The quads further down go round
    // the edge instead, so the two arrays cannot be exchanged.
    const float strip[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    std::memcpy(vertices, strip, sizeof(strip));
    dynamic.ReleaseChunk(4, 0);
    ClearToBlue();
    // Reset after the clear, so the numbers below belong to the chunk draw.
    m_Device->GetStats().ResetCounters();
    dynamic.DrawChunk(m_Channels);
    EXPECT_EQ(1, m_Device->GetStats().GetDrawStats().calls);
    // A strip gives its vertex count less two in triangles: 4 - 2 = 2.
    EXPECT_EQ(2, m_Device->GetStats().GetDrawStats().primitives);
    uint8_t pixel[4];
    ReadPixel(32, 32, pixel);
    EXPECT_EQ(255, pixel[0]);
    ASSERT_TRUE(dynamic.GetChunk(1u << kShaderChannelVertex, 4, 0, kDrawTriangleStrip, &vertices, &indices));
    // Fewer vertices are released than were asked for, and the released count decides. Two
    // vertices make no triangle, so the call counter stays at 1.
    dynamic.ReleaseChunk(2, 0);
    dynamic.DrawChunk(m_Channels);
    EXPECT_EQ(1, m_Device->GetStats().GetDrawStats().calls);
    // Quads through the chunk quad index buffer.
    ASSERT_TRUE(dynamic.GetChunk(1u << kShaderChannelVertex, 4, 0, kDrawQuads, &vertices, &indices));
    const float quad[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    std::memcpy(vertices, quad, sizeof(quad));
    dynamic.ReleaseChunk(4, 0);
    dynamic.DrawChunk(m_Channels);
    // The strips were drawn without indices, so the quad chunk is the first entry in the list: one
    // quad, six indices.
    ASSERT_EQ(1u, s_DrawElementCounts.size());
    EXPECT_EQ(6, s_DrawElementCounts[0]);
}

TEST_F(GLES2Buffers, ABufferWithoutDataOrLostDrawsNothing)
{
    VBO* vbo = m_Device->CreateVBO();
    std::vector<uint16_t> indices = {0, 1, 2};
    IndexBufferData indexData;
    indexData.indices = indices.data();
    indexData.count = 3;
    vbo->UpdateIndexData(indexData);
    // Indices have been uploaded but no vertices yet, so there is nothing to draw from.
    vbo->DrawVBO(m_Channels, 0, 3, kPrimitiveTriangles, 0, 3);
    std::vector<float> positions = {-1, -1, 0, 1, -1, 0, 1, 1, 0};
    vbo->UpdateVertexData(PositionData(positions));
    // Both kinds of data have been supplied by now; releasing the GL objects makes the buffer
    // lost, and the next draw must be skipped as well. One check at the end covers both draws.
    vbo->ReleaseAPIObjects();
    vbo->DrawVBO(m_Channels, 0, 3, kPrimitiveTriangles, 0, 3);
    EXPECT_TRUE(s_DrawElementCounts.empty());
    m_Device->DeleteVBO(vbo);
}

TEST_F(GLES2Buffers, MappedStreamsWriteWhereTheyAreDrawnFrom)
{
    // Stream 1 of a two-stream mesh in GL buffers: by range, the map starts at the stream; with
    // whole-buffer mapping only, a part of the buffer goes through the CPU copy and Unmap
    // uploads it.
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 1);
    channels.Bind(kShaderChannelColor, 2);
    std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3};
    IndexBufferData indexData;
    indexData.indices = indices.data();
    indexData.count = 6;
    GLES2DeviceCaps& caps = GetGLES2DeviceCaps();
    for (bool range : {true, false})
    {
        SCOPED_TRACE(range ? "range mapping" : "whole-buffer mapping only");
        caps.bufferRangeMapping = range;
        caps.bufferMapping = true;
        TwoStreamMesh mesh(100); // 1,600 bytes
        VBO* vbo = m_Device->CreateVBO();
        vbo->SetVertexStreamMode(0, kStreamModeDynamic);
        vbo->SetVertexStreamMode(1, kStreamModeDynamic);
        vbo->UpdateVertexData(mesh.data);
        vbo->UpdateIndexData(indexData);
        // The mapping paths under test apply to GL buffers, so the test stops here if the mesh
        // stayed in client memory.
        ASSERT_FALSE(vbo->IsUsingCPUVertices());
        VertexStreamData stream;
        // The returned pointer stands for the start of stream 1, byte 1,200 of the mesh, not for
        // the start of the whole buffer.
        ASSERT_TRUE(vbo->MapVertexStream(stream, 1));
        EXPECT_TRUE(vbo->IsVertexStreamMapped(1));
        EXPECT_EQ(4u, stream.stride);
        EXPECT_EQ(100u, stream.vertexCount);
        EXPECT_EQ(1u << kShaderChannelColor, stream.channelMask);
        for (uint32_t v = 0; v < stream.vertexCount; v++)
        {
            // Just the colours are rewritten, from red to green; the positions in stream 0 must
            // come through the map untouched.
            const uint8_t green[4] = {0, 255, 0, 255};
            std::memcpy(stream.buffer + v * 4, green, 4);
        }
        vbo->UnmapVertexStream(1);
        EXPECT_FALSE(vbo->IsVertexStreamMapped(1));
        ClearToBlue();
        vbo->DrawVBO(channels, 0, 6, kPrimitiveTriangles, 0, 100);
        uint8_t pixel[4];
        ReadPixel(32, 32, pixel);
        // Remaining red would mean the draw still used the old colours, and blue that it missed
        // the pixel. Writes that landed at the start of the buffer would have overwritten the
        // positions and spoilt the quad.
        EXPECT_EQ(0, pixel[0]);
        EXPECT_EQ(255, pixel[1]);
        EXPECT_EQ(0, pixel[2]);
        m_Device->DeleteVBO(vbo);
    }
}

// Runs the buffer tests with client memory switched off for vertices and indices. The dynamic
// buffer is dropped after the caps change, so the next request for it creates one that follows
// them.
class GLES2StreamingBuffers : public GLES2Buffers
{
protected:
    void SetUp() override
    {
        GLES2Buffers::SetUp();
        // A GPU for which client memory is not used: everything streams through GL buffers.
        GetGLES2DeviceCaps().clientVertices = false;
        GetGLES2DeviceCaps().clientIndices = false;
        m_Device->DropDynamicVBO();
    }
    DynamicGLES2VBO& Stream() { return static_cast<DynamicGLES2VBO&>(m_Device->GetDynamicVBO()); }
    // Red at full and blue at 0, so a pixel left at the clear colour fails.
    void ExpectRed(int x, int y)
    {
        uint8_t pixel[4];
        ReadPixel(x, y, pixel);
        EXPECT_EQ(255, pixel[0]);
        EXPECT_EQ(0, pixel[2]);
    }
};

// Sends each kind of streamed geometry through the rings in turn and checks the picture after each
// draw. The order matters for the position checks: the first expects both rings to have moved from
// 0 to 1, while the later one compares with a position noted just before.
TEST_F(GLES2StreamingBuffers, ChunksImmediateGeometryAndMeshIndicesGoThroughRings)
{
    DynamicGLES2VBO& dynamic = Stream();
    ASSERT_FALSE(dynamic.UsesClientMemory());
    // The first argument chooses between vertices and indices: the ring got with true is the index
    // ring, which holds 16 buffers against the vertex ring's 32.
    const StreamRingGLES20* vertexRing = dynamic.GetRing(false, false);
    const StreamRingGLES20* indexRing = dynamic.GetRing(true, false);
    ASSERT_NE(nullptr, vertexRing);
    ASSERT_NE(nullptr, dynamic.GetRing(false, true));
    EXPECT_EQ(32u, vertexRing->buffers.size());
    EXPECT_EQ(16u, indexRing->buffers.size());

    // An indexed chunk: vertices and indices each take the ring's next buffer.
    void* vertices = nullptr;
    void* indices = nullptr;
    ASSERT_TRUE(dynamic.GetChunk(1u << kShaderChannelVertex, 4, 6, kDrawIndexedTriangles, &vertices, &indices));
    const float quad[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(vertices, quad, sizeof(quad));
    std::memcpy(indices, triangles, sizeof(triangles));
    dynamic.ReleaseChunk(4, 6);
    // One chunk moves each ring on by a single buffer, whatever the number of vertices or indices
    // in it.
    EXPECT_EQ(1u, vertexRing->currentPosition);
    EXPECT_EQ(1u, indexRing->currentPosition);
    ClearToBlue();
    dynamic.DrawChunk(m_Channels);
    ExpectRed(32, 32);
    // The chunk draws again from the same buffers until the next GetChunk.
    ClearToBlue();
    dynamic.DrawChunk(m_Channels);
    ExpectRed(10, 50);

    // A quad chunk through the chunk quad index buffer; a chunk of no vertices draws nothing.
    ASSERT_TRUE(dynamic.GetChunk(1u << kShaderChannelVertex, 4, 0, kDrawQuads, &vertices, &indices));
    std::memcpy(vertices, quad, sizeof(quad));
    dynamic.ReleaseChunk(4, 0);
    ClearToBlue();
    // Emptied so that the count after the empty chunk below is that of the quad draw alone.
    s_DrawElementCounts.clear();
    dynamic.DrawChunk(m_Channels);
    ExpectRed(50, 10);
    // Non-zero once a quad chunk has been drawn, as that draw takes its indices from this buffer.
    EXPECT_NE(0u, dynamic.GetQuadIndexBuffer());
    ASSERT_TRUE(dynamic.GetChunk(1u << kShaderChannelVertex, 4, 0, kDrawTriangleStrip, &vertices, &indices));
    dynamic.ReleaseChunk(0, 0);
    dynamic.DrawChunk(m_Channels);
    EXPECT_EQ(1u, s_DrawElementCounts.size());

    // Immediate-mode quads stream their vertices through the vertex ring too.
    const size_t before = vertexRing->currentPosition;
    ClearToBlue();
    m_Device->ImmediateBegin(kPrimitiveQuads);
    m_Device->ImmediateColor(1, 0, 0, 1);
    for (const auto& c : {std::pair{-1.f, -1.f}, std::pair{1.f, -1.f}, std::pair{1.f, 1.f}, std::pair{-1.f, 1.f}})
        m_Device->ImmediateVertex(c.first, c.second, 0);
    m_Device->ImmediateEnd();
    ExpectRed(32, 32);
    // The four vertices take one buffer of the ring. The position wraps at 32, so from 31 the next
    // one is 0.
    EXPECT_EQ((before + 1) % 32, vertexRing->currentPosition);

    // A quad mesh expands its indices into the index ring; caller indices are streamed too.
    std::vector<float> positions(quad, quad + 12);
    std::vector<uint16_t> quadIndices = {0, 1, 2, 3};
    VBO* vbo = m_Device->CreateVBO();
    vbo->UpdateVertexData(PositionData(positions));
    IndexBufferData indexData;
    indexData.indices = quadIndices.data();
    indexData.count = 4;
    vbo->UpdateIndexData(indexData);
    s_DrawElementCounts.clear();
    ClearToBlue();
    vbo->DrawVBO(m_Channels, 0, 4, kPrimitiveQuads, 0, 4);
    ExpectRed(32, 32);
    ClearToBlue();
    vbo->DrawCustomIndexed(m_Channels, triangles, 6, kPrimitiveTriangles, 0, 4, 4);
    ExpectRed(32, 32);
    // The quad mesh turns its 4 indices into 6, and the caller's 6 triangle indices are drawn as
    // they are, so both calls record 6.
    EXPECT_EQ((std::vector<GLsizei>{6, 6}), s_DrawElementCounts);
    m_Device->DeleteVBO(vbo);

    // After a context loss the rings hold new names and still draw.
    m_Device->RecreateContextObjects();
    // The viewport, colour and empty stage list were set by the fixture before the context was
    // recreated, so they are set again before drawing; the chunk itself needs no more than a fresh
    // GetChunk.
    m_Device->SetViewport(0, 0, 64, 64);
    const float red[4] = {1, 0, 0, 1};
    m_Device->SetColor(red);
    TextureCombiners* none = m_Device->CreateTextureCombiners(0, nullptr, nullptr);
    m_Device->SetTextureCombinersThreadable(none, nullptr, nullptr);
    m_Device->DeleteTextureCombiners(none);
    ASSERT_TRUE(dynamic.GetChunk(1u << kShaderChannelVertex, 4, 0, kDrawTriangleStrip, &vertices, &indices));
    const float strip[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    std::memcpy(vertices, strip, sizeof(strip));
    dynamic.ReleaseChunk(4, 0);
    ClearToBlue();
    dynamic.DrawChunk(m_Channels);
    ExpectRed(32, 32);
}

TEST_F(GLES2StreamingBuffers, GPUMemoryIsRegisteredWhileItLives)
{
    MemoryManager& memory = GetMemoryManager();
    // The dynamic buffer goes first, so that the starting count holds none of its ring records.
    m_Device->DropDynamicVBO();
    const size_t start = memory.GetExternalAllocationCount();
    Stream();
    // One record for each GL buffer in the rings: 32 + 16 + 32 + 32 = 112.
    EXPECT_EQ(start + 32 + 16 + 32 + 32, memory.GetExternalAllocationCount());
    const size_t withRings = memory.GetExternalAllocationCount();

    // A static mesh: one vertex and one index buffer; a dynamic one three vertex buffers.
    std::vector<float> values(300);
    std::vector<uint16_t> indices = {0, 1, 2};
    IndexBufferData indexData;
    indexData.indices = indices.data();
    indexData.count = 3;
    VBO* fixed = m_Device->CreateVBO();
    fixed->UpdateVertexData(ScalarData(values));
    fixed->UpdateIndexData(indexData);
    EXPECT_EQ(withRings + 2, memory.GetExternalAllocationCount());
    VBO* dynamic = m_Device->CreateVBO();
    dynamic->SetVertexStreamMode(0, kStreamModeDynamic);
    dynamic->UpdateVertexData(ScalarData(values));
    // The static mesh's two records plus three for the dynamic mesh, which was given no indices.
    EXPECT_EQ(withRings + 5, memory.GetExternalAllocationCount());
    // Uploading again into the same names neither adds records nor reports duplicates.
    ConsoleCapture console;
    fixed->UpdateIndexData(indexData);
    dynamic->UpdateVertexData(ScalarData(values));
    EXPECT_EQ(withRings + 5, memory.GetExternalAllocationCount());
    EXPECT_EQ(std::string::npos, console.Text().find("already registered"));
    // A context loss forgets the names and their records; the owner's upload enters new ones.
    m_Device->RecreateContextObjects();
    // The five mesh records are gone, while the rings account for as many as they did before the
    // loss.
    EXPECT_EQ(withRings, memory.GetExternalAllocationCount());
    fixed->UpdateVertexData(ScalarData(values));
    // Vertices alone were uploaded again, so one record returns; the static mesh's indices and the
    // whole dynamic mesh are still without one.
    EXPECT_EQ(withRings + 1, memory.GetExternalAllocationCount());
    m_Device->DeleteVBO(fixed);
    m_Device->DeleteVBO(dynamic);
    // The static mesh's one record goes with it. The dynamic mesh had none left, so deleting it
    // must not lower the count further.
    EXPECT_EQ(withRings, memory.GetExternalAllocationCount());
    m_Device->DropDynamicVBO();
    // Dropping the dynamic buffer takes its 112 ring records away and brings the count back to
    // where it started.
    EXPECT_EQ(start, memory.GetExternalAllocationCount());
}
