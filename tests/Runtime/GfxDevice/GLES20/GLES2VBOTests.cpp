#include <GLES3/gl3.h>
#include <memory>
#include <vector>
#include "Runtime/GfxDevice/GLES20/VBOGLES20.h"
#include "tests/Runtime/GfxDevice/GLES20/GLES2DeviceFixture.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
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
    VertexBufferData data;
    data.channels[kShaderChannelVertex] = ChannelInfo{0, 0, 0, 1};
    data.streams[0].channelMask = 1u << kShaderChannelVertex;
    data.streams[0].stride = 4;
    data.buffer = reinterpret_cast<uint8_t*>(values.data());
    data.vertexCount = int(values.size());
    data.bufferSize = int(values.size() * sizeof(float));
    return data;
}
} // namespace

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
    a->UpdateVertexData(ScalarData(small));
    b->UpdateVertexData(ScalarData(large));
    EXPECT_TRUE(a->IsUsingCPUVertices());
    EXPECT_EQ(0, static_cast<GLES2VBO*>(a)->GetVertexBufferCount());
    EXPECT_FALSE(b->IsUsingCPUVertices());
    EXPECT_EQ(3, static_cast<GLES2VBO*>(b)->GetVertexBufferCount());
    // After a context loss both report lost, the client-memory one too.
    ReleaseVBOs(*m_Device);
    EXPECT_TRUE(a->IsVertexBufferLost(1));
    EXPECT_TRUE(b->IsVertexBufferLost(1));
    EXPECT_TRUE(b->IsIndexBufferLost());
    m_Device->DeleteVBO(a);
    m_Device->DeleteVBO(b);
}

TEST_F(GLES2Buffers, OwnerUploadsAgainAfterContextLossAndPixelsMatch)
{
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
    EXPECT_EQ(255, before[0]);
    EXPECT_EQ(0, before[2]);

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
    EXPECT_EQ(std::vector<uint8_t>(before, before + 4), std::vector<uint8_t>(after, after + 4));
    m_Device->DeleteVBO(vbo);
}

TEST_F(GLES2Buffers, QuadsDrawFromTheBuffersOwnIndexCopy)
{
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
    EXPECT_EQ(12, s_DrawElementCounts[0]);
    uint8_t pixel[4];
    ReadPixel(40, 20, pixel);
    EXPECT_EQ(255, pixel[0]);
    EXPECT_EQ(0, pixel[2]);
    // A range past the indices is refused.
    ConsoleCapture console;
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
        EXPECT_FALSE(dynamic.GetChunk(1u << kShaderChannelVertex, 4 * 16381, 0, kDrawQuads, &vertices, &indices));
    }
    // A strip chunk draws without indices; a strip of two vertices draws nothing.
    ASSERT_TRUE(dynamic.GetChunk(1u << kShaderChannelVertex, 4, 0, kDrawTriangleStrip, &vertices, &indices));
    const float strip[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};
    std::memcpy(vertices, strip, sizeof(strip));
    dynamic.ReleaseChunk(4, 0);
    ClearToBlue();
    m_Device->GetStats().ResetCounters();
    dynamic.DrawChunk(m_Channels);
    EXPECT_EQ(1, m_Device->GetStats().GetDrawStats().calls);
    EXPECT_EQ(2, m_Device->GetStats().GetDrawStats().primitives);
    uint8_t pixel[4];
    ReadPixel(32, 32, pixel);
    EXPECT_EQ(255, pixel[0]);
    ASSERT_TRUE(dynamic.GetChunk(1u << kShaderChannelVertex, 4, 0, kDrawTriangleStrip, &vertices, &indices));
    dynamic.ReleaseChunk(2, 0);
    dynamic.DrawChunk(m_Channels);
    EXPECT_EQ(1, m_Device->GetStats().GetDrawStats().calls);
    // Quads through the chunk quad index buffer.
    ASSERT_TRUE(dynamic.GetChunk(1u << kShaderChannelVertex, 4, 0, kDrawQuads, &vertices, &indices));
    const float quad[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    std::memcpy(vertices, quad, sizeof(quad));
    dynamic.ReleaseChunk(4, 0);
    dynamic.DrawChunk(m_Channels);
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
    vbo->DrawVBO(m_Channels, 0, 3, kPrimitiveTriangles, 0, 3);
    std::vector<float> positions = {-1, -1, 0, 1, -1, 0, 1, 1, 0};
    vbo->UpdateVertexData(PositionData(positions));
    vbo->ReleaseAPIObjects();
    vbo->DrawVBO(m_Channels, 0, 3, kPrimitiveTriangles, 0, 3);
    EXPECT_TRUE(s_DrawElementCounts.empty());
    m_Device->DeleteVBO(vbo);
}
