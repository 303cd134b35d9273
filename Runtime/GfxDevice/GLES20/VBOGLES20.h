#pragma once
// Mesh buffers of the OpenGL ES 2.0 device. Static vertex data goes to one GL buffer; dynamic
// data to three that take turns, or stays in client memory when it is small (1,024 bytes or
// less). Indices are always copied: quads are expanded and client-memory indices are drawn from
// that copy, never from the caller's memory.
#include <cstdint>
#include <vector>
#include "Runtime/GfxDevice/VBO.h"

class GfxDeviceGLES20;

enum
{
    kGLES2ClientVertexLimit = 1024,
    kGLES2ClientIndexLimit = 512,
    kGLES2DynamicBufferCount = 3,
    kGLES2ChunkQuadLimit = 16380,
};

class GLES2VBO : public BufferedVBO
{
public:
    GLES2VBO();
    ~GLES2VBO() override;

    void UpdateVertexData(const VertexBufferData& data) override;
    void UpdateIndexData(const IndexBufferData& data) override;
    void DrawVBO(const ChannelAssigns& channels, uint32_t firstIndexByte, uint32_t indexCount, GfxPrimitiveType topology, uint32_t firstVertex,
                 uint32_t vertexCount) override;
    void DrawCustomIndexed(const ChannelAssigns& channels, const uint16_t* indices, uint32_t indexCount, GfxPrimitiveType topology,
                           uint32_t vertexRangeBegin, uint32_t vertexRangeEnd, uint32_t drawVertexCount) override;
    bool MapVertexStream(VertexStreamData& outData, unsigned stream) override;
    void UnmapVertexStream(unsigned stream) override;
    bool IsVertexBufferLost(uint32_t) const override { return m_Lost; }
    bool IsIndexBufferLost() const override { return m_Lost; }
    bool IsUsingCPUVertices() const override { return m_ClientVertices; }
    bool IsUsingCPUIndices() const override { return m_ClientIndices; }
    void Recreate() override;
    void ReleaseDeviceStorage() override;

    int GetVertexBufferCount() const;
    uint32_t GetIndexBuffer() const { return m_IndexBuffer; }

private:
    void UploadVertices();
    void DrawIndexed(const ChannelAssigns& channels, const void* indices, uint32_t indexBuffer, uint32_t count, GfxPrimitiveType topology,
                     uint32_t vertexCount);

    uint32_t m_VertexBuffers[kGLES2DynamicBufferCount] = {0, 0, 0};
    int m_CurrentVertexBuffer = 0;
    uint32_t m_IndexBuffer = 0;
    std::vector<uint16_t> m_Indices; // our own copy
    bool m_ClientVertices = false;
    bool m_ClientIndices = false;
    bool m_Lost = false;
};

// The device's streaming buffer. With client-memory vertices (always on here) chunks live in
// growing CPU areas and immediate geometry never touches a GL buffer.
class DynamicGLES2VBO : public DynamicVBO
{
public:
    explicit DynamicGLES2VBO(GfxDeviceGLES20& device) : m_Device(device) {}
    ~DynamicGLES2VBO() override;
    void Recreate() override;

    // Room for `bytes` of client memory (grown as needed); the area stays valid until the next call.
    uint8_t* GetClientVertexArea(size_t bytes);
    uint32_t GetQuadIndexBuffer() const { return m_QuadIndexBuffer; }

protected:
    bool AllocateChunk(uint32_t maxVertices, uint32_t maxIndices, void** outVertices, void** outIndices) override;
    void SubmitChunk(uint32_t actualVertices, uint32_t actualIndices) override;
    void DrawSubmittedChunk(const ChannelAssigns& channels) override;

private:
    GfxDeviceGLES20& m_Device;
    std::vector<uint8_t> m_ClientVertices;
    std::vector<uint16_t> m_ClientIndices;
    uint32_t m_QuadIndexBuffer = 0;
};

// GL type and normalisation of a channel format (0 float, 1 half, 2 unsigned byte, 3 byte);
// false for a format GL ES 2.0 cannot express.
bool GLES2ChannelType(int format, uint32_t& outType);
