#include "Runtime/GfxDevice/GLES20/VBOGLES20.h"
#include "Runtime/GfxDevice/GLES20/GLES2Headers.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GLES/FixedFunctionProgramGLES.h"
#include "Runtime/GfxDevice/GLES/GLESDeviceShared.h"
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Log/LogAssert.h"

namespace
{
// Quad (a, b, c, d) -> triangles (a, b, c) and (a, c, d).
void ExpandGLES2Quads(const uint16_t* quads, uint32_t quadCount, uint16_t* out)
{
    for (uint32_t q = 0; q < quadCount; q++)
    {
        const uint16_t* s = quads + q * 4;
        uint16_t* d = out + q * 6;
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = s[0];
        d[4] = s[2];
        d[5] = s[3];
    }
}

// Draws from the bound buffers with the channel layout given; the shared tail of every
// buffer draw path.
void DrawGLES2Elements(GfxDeviceGLES20& device, const ChannelAssigns& channels, const uintptr_t pointers[kShaderChannelCount],
                       const int strides[kShaderChannelCount], const int counts[kShaderChannelCount], const uint32_t types[kShaderChannelCount],
                       uint32_t availableChannels, GLenum mode, const void* indices, uint32_t count, bool indexed, int primitives,
                       int vertexCount)
{
    const uint32_t missing = channels.GetSourceMap() & ~availableChannels;
    device.SetVertexColorFlag(channels.GetSourceForTarget(2 /* colour target */) == kShaderChannelColor);
    device.BindAttributes(channels, pointers, strides, counts, types, missing);
    device.BeforeDrawCall(false);
    if (indexed)
        gGL.DrawElements(mode, GLsizei(count), GL_UNSIGNED_SHORT, indices);
    else
        gGL.DrawArrays(mode, 0, GLsizei(count));
    device.GetStats().AddDrawCall(primitives, vertexCount);
}
} // namespace

bool GLES2ChannelType(int format, uint32_t& outType)
{
    switch (format)
    {
    case 0: outType = GL_FLOAT; return true;
    case 1: outType = GL_HALF_FLOAT_OES; return true;
    case 2: outType = GL_UNSIGNED_BYTE; return true;
    case 3: outType = GL_BYTE; return true;
    default: outType = 0; return false;
    }
}

// ---- GLES2VBO ----

GLES2VBO::GLES2VBO() = default;

GLES2VBO::~GLES2VBO()
{
    ReleaseDeviceStorage();
}

int GLES2VBO::GetVertexBufferCount() const
{
    int count = 0;
    for (uint32_t name : m_VertexBuffers)
        count += name != 0 ? 1 : 0;
    return count;
}

void GLES2VBO::UpdateVertexData(const VertexBufferData& data)
{
    StoreVertexData(data);
    m_Lost = false;
    UploadVertices();
}

void GLES2VBO::UploadVertices()
{
    const bool dynamic = GetVertexStreamMode(0) == kStreamModeDynamic;
    m_ClientVertices = dynamic && GetDataSize() <= kGLES2ClientVertexLimit;
    if (m_ClientVertices)
    {
        for (uint32_t& name : m_VertexBuffers)
            if (name != 0)
            {
                gGL.DeleteBuffers(1, &name);
                name = 0;
            }
        return;
    }
    const int wanted = dynamic ? kGLES2DynamicBufferCount : 1;
    for (int i = 0; i < wanted; i++)
    {
        if (m_VertexBuffers[i] == 0)
            gGL.GenBuffers(1, &m_VertexBuffers[i]);
        gGL.BindBuffer(GL_ARRAY_BUFFER, m_VertexBuffers[i]);
        gGL.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(GetDataSize()), m_Data, dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW);
    }
    gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
    m_CurrentVertexBuffer = 0;
}

void GLES2VBO::UpdateIndexData(const IndexBufferData& data)
{
    m_Indices.assign(data.indices, data.indices + std::max(data.count, 0));
    m_ClientIndices = GetIndicesDynamic() && data.count <= kGLES2ClientIndexLimit;
    if (!m_ClientIndices && !m_Indices.empty())
    {
        if (m_IndexBuffer == 0)
            gGL.GenBuffers(1, &m_IndexBuffer);
        gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_IndexBuffer);
        gGL.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(m_Indices.size() * 2), m_Indices.data(),
                       GetIndicesDynamic() ? GL_STREAM_DRAW : GL_STATIC_DRAW);
        gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    else if (m_IndexBuffer != 0)
    {
        gGL.DeleteBuffers(1, &m_IndexBuffer);
        m_IndexBuffer = 0;
    }
}

void GLES2VBO::DrawIndexed(const ChannelAssigns& channels, const void* indices, uint32_t indexBuffer, uint32_t count, GfxPrimitiveType topology,
                           uint32_t vertexCount)
{
    GfxDeviceGLES20* device = GetGfxDeviceGLES20();
    if (device == nullptr)
        return;
    // Nothing uploaded yet, or lost with the context: the offsets would be read as addresses.
    if (m_Data == nullptr || (!m_ClientVertices && m_VertexBuffers[m_CurrentVertexBuffer] == 0))
        return;
    const uint32_t vertexBuffer = m_ClientVertices ? 0 : m_VertexBuffers[m_CurrentVertexBuffer];
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    gGL.BindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    uintptr_t pointers[kShaderChannelCount] = {};
    int strides[kShaderChannelCount] = {};
    int counts[kShaderChannelCount] = {};
    uint32_t types[kShaderChannelCount] = {};
    uint32_t offsets[kShaderChannelCount] = {};
    GetChannelOffsets(offsets, strides);
    uint32_t available = 0;
    for (int c = 0; c < kShaderChannelCount; c++)
    {
        const ChannelInfo& info = GetChannel(c);
        if (!info.IsValid())
            continue;
        available |= 1u << c;
        pointers[c] = (m_ClientVertices ? uintptr_t(m_Data) : 0) + offsets[c];
        counts[c] = c == kShaderChannelColor ? 4 : info.dimension;
        if (!GLES2ChannelType(info.format, types[c]))
            ErrorString("Vertex channel has invalid type for GLES");
    }
    device->SetTopology(topology);
    DrawGLES2Elements(*device, channels, pointers, strides, counts, types, available, GLESPrimitiveMode(topology), indices, count, true,
                      GetPrimitiveCount(int(count), topology), int(vertexCount));
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
}

void GLES2VBO::DrawVBO(const ChannelAssigns& channels, uint32_t firstIndexByte, uint32_t indexCount, GfxPrimitiveType topology, uint32_t,
                       uint32_t vertexCount)
{
    const uint32_t firstIndex = firstIndexByte / 2;
    if (firstIndex > m_Indices.size() || indexCount > m_Indices.size() - firstIndex)
    {
        ErrorString("Mesh draw reads past its indices; skipped");
        return;
    }
    if (topology == kPrimitiveQuads)
    {
        const uint32_t quads = indexCount / 4;
        std::vector<uint16_t> triangles(size_t(quads) * 6);
        ExpandGLES2Quads(m_Indices.data() + firstIndex, quads, triangles.data());
        DrawIndexed(channels, triangles.data(), 0, quads * 6, kPrimitiveTriangles, vertexCount);
        return;
    }
    if (m_IndexBuffer != 0)
        DrawIndexed(channels, reinterpret_cast<const void*>(uintptr_t(firstIndexByte)), m_IndexBuffer, indexCount, topology, vertexCount);
    else
        DrawIndexed(channels, m_Indices.data() + firstIndex, 0, indexCount, topology, vertexCount);
}

void GLES2VBO::DrawCustomIndexed(const ChannelAssigns& channels, const uint16_t* indices, uint32_t indexCount, GfxPrimitiveType topology,
                                 uint32_t, uint32_t, uint32_t drawVertexCount)
{
    DrawIndexed(channels, indices, 0, indexCount, topology, drawVertexCount);
}

bool GLES2VBO::MapVertexStream(VertexStreamData& outData, unsigned stream)
{
    // Writes go to the CPU copy; Unmap uploads it to the next buffer in turn.
    if (GetVertexStreamMode(stream) == kStreamModeDynamic && !m_ClientVertices)
        m_CurrentVertexBuffer = (m_CurrentVertexBuffer + 1) % kGLES2DynamicBufferCount;
    return BufferedVBO::MapVertexStream(outData, stream);
}

void GLES2VBO::UnmapVertexStream(unsigned stream)
{
    BufferedVBO::UnmapVertexStream(stream);
    if (m_ClientVertices || m_Data == nullptr)
        return;
    const uint32_t name = m_VertexBuffers[m_CurrentVertexBuffer];
    if (name == 0)
        return;
    gGL.BindBuffer(GL_ARRAY_BUFFER, name);
    gGL.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(GetDataSize()), m_Data, GL_STREAM_DRAW);
    gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
}

void GLES2VBO::Recreate()
{
    // The old context took the names with it; the owner uploads again.
    for (uint32_t& name : m_VertexBuffers)
        name = 0;
    m_IndexBuffer = 0;
    m_Lost = true;
}

void GLES2VBO::ReleaseDeviceStorage()
{
    for (uint32_t& name : m_VertexBuffers)
        if (name != 0)
        {
            gGL.DeleteBuffers(1, &name);
            name = 0;
        }
    if (m_IndexBuffer != 0)
    {
        gGL.DeleteBuffers(1, &m_IndexBuffer);
        m_IndexBuffer = 0;
    }
}

// ---- DynamicGLES2VBO ----

DynamicGLES2VBO::~DynamicGLES2VBO()
{
    if (m_QuadIndexBuffer != 0)
        gGL.DeleteBuffers(1, &m_QuadIndexBuffer);
}

void DynamicGLES2VBO::Recreate()
{
    m_QuadIndexBuffer = 0;
}

uint8_t* DynamicGLES2VBO::GetClientVertexArea(size_t bytes)
{
    if (m_ClientVertices.size() < bytes)
        m_ClientVertices.resize((bytes + 1023) & ~size_t(1023));
    return m_ClientVertices.data();
}

bool DynamicGLES2VBO::AllocateChunk(uint32_t maxVertices, uint32_t maxIndices, void** outVertices, void** outIndices)
{
    if (m_LastRenderMode == kDrawQuads && maxVertices / 4 > kGLES2ChunkQuadLimit)
    {
        ErrorString("Dynamic quad chunk larger than the quad index buffer; refused");
        return false;
    }
    const size_t stride = m_LastChunkStride;
    *outVertices = GetClientVertexArea(stride * (maxVertices != 0 ? maxVertices : 8));
    if (outIndices != nullptr)
    {
        if (m_ClientIndices.size() < maxIndices)
            m_ClientIndices.resize(maxIndices);
        *outIndices = m_ClientIndices.data();
    }
    return true;
}

void DynamicGLES2VBO::SubmitChunk(uint32_t actualVertices, uint32_t actualIndices)
{
    const int mode = m_LastRenderMode;
    if (actualVertices == 0 || !(mode == kDrawTriangleStrip || mode == kDrawQuads || actualIndices > 0))
        m_LastChunkChannels = 0;
}

void DynamicGLES2VBO::DrawSubmittedChunk(const ChannelAssigns& channels)
{
    const int mode = m_LastRenderMode;
    const uint32_t v = m_LastChunkVertices;
    const uint32_t i = m_LastChunkIndices;
    const void* indices = m_ClientIndices.data();
    uint32_t indexBuffer = 0;
    if (mode == kDrawQuads)
    {
        if (m_QuadIndexBuffer == 0)
        {
            std::vector<uint16_t> pattern(size_t(kGLES2ChunkQuadLimit) * 6);
            for (uint32_t q = 0; q < kGLES2ChunkQuadLimit; q++)
            {
                const uint16_t base = uint16_t(q * 4);
                const uint16_t quad[6] = {uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3), base};
                std::memcpy(&pattern[size_t(q) * 6], quad, sizeof(quad));
            }
            gGL.GenBuffers(1, &m_QuadIndexBuffer);
            gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_QuadIndexBuffer);
            gGL.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(pattern.size() * 2), pattern.data(), GL_STATIC_DRAW);
        }
        indexBuffer = m_QuadIndexBuffer;
        indices = nullptr;
    }
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
    uintptr_t pointers[kShaderChannelCount] = {};
    int strides[kShaderChannelCount] = {};
    int counts[kShaderChannelCount] = {};
    uint32_t types[kShaderChannelCount] = {};
    static const int kSizes[kShaderChannelCount] = {12, 12, 4, 8, 8, 16};
    static const int kCounts[kShaderChannelCount] = {3, 3, 4, 2, 2, 4};
    uintptr_t offset = uintptr_t(m_ClientVertices.data());
    for (int c = 0; c < kShaderChannelCount; c++)
    {
        if (!(m_LastChunkChannels & (1u << c)))
            continue;
        pointers[c] = offset;
        strides[c] = int(m_LastChunkStride);
        counts[c] = kCounts[c];
        types[c] = c == kShaderChannelColor ? GL_UNSIGNED_BYTE : GL_FLOAT;
        offset += kSizes[c];
    }
    GLenum glMode = GL_TRIANGLES;
    uint32_t count = i;
    bool indexed = true;
    int primitives = 0;
    GfxPrimitiveType topology = kPrimitiveTriangles;
    switch (mode)
    {
    case kDrawTriangleStrip: glMode = GL_TRIANGLE_STRIP; count = v; indexed = false; primitives = v >= 3 ? int(v) - 2 : 0; topology = kPrimitiveTriangleStrip; break;
    case kDrawQuads: count = (v / 4) * 6; primitives = int(v / 2); break;
    case kDrawIndexedTriangleStrip: glMode = GL_TRIANGLE_STRIP; primitives = i >= 3 ? int(i) - 2 : 0; topology = kPrimitiveTriangleStrip; break;
    case kDrawIndexedLines: glMode = GL_LINES; primitives = int(i / 2); topology = kPrimitiveLines; break;
    case kDrawIndexedPoints: glMode = GL_POINTS; primitives = int(i); topology = kPrimitivePoints; break;
    case kDrawIndexedTriangles:
    case kDrawIndexedQuads: primitives = int(i / 3); break;
    default: return;
    }
    // A strip of fewer than three vertices draws nothing and counts nothing.
    if (primitives <= 0)
        return;
    m_Device.SetTopology(topology);
    DrawGLES2Elements(m_Device, channels, pointers, strides, counts, types, m_LastChunkChannels, glMode, indices, count, indexed, primitives,
                      int(v));
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}
