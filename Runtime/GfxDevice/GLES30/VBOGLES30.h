#pragma once
// The OpenGL ES 3.0 device's vertex buffers. GLES3VBO keeps a mesh's streams and indices in
// pooled GL buffers plus CPU copies (for rebuilding after a context loss), and rotates three
// buffers per stream for data rewritten every frame. DynamicGLES3VBO streams per-frame
// geometry: small chunks from client memory, larger ones through mapped pooled buffers.
#include <cstdint>
#include <vector>
#include "Runtime/GfxDevice/VBO.h"

class ChannelAssigns;
class DataBufferGLES30;
class GfxDeviceGLES30;
struct VertexAttributeSetupGLES3;

class GLES3VBO : public VBO
{
public:
    explicit GLES3VBO(GfxDeviceGLES30& device) : m_Device(device) {}
    ~GLES3VBO() override;

    void UpdateVertexData(const VertexBufferData& data) override;
    void UpdateIndexData(const IndexBufferData& data) override;
    void DrawVBO(const ChannelAssigns& channels, uint32_t firstIndexByte, uint32_t indexCount, GfxPrimitiveType topology, uint32_t firstVertex,
                 uint32_t vertexCount) override;
    void DrawCustomIndexed(const ChannelAssigns& channels, const uint16_t* indices, uint32_t indexCount, GfxPrimitiveType topology,
                           uint32_t vertexRangeBegin, uint32_t vertexRangeEnd, uint32_t drawVertexCount) override;
    void Recreate() override;
    bool MapVertexStream(VertexStreamData& outData, unsigned stream) override;
    void UnmapVertexStream(unsigned stream) override;
    bool IsVertexBufferLost(uint32_t) const override { return false; }
    bool IsUsingCPUVertices() const override { return false; }
    int GetRuntimeMemorySize() const override;
    void ReleaseDeviceStorage() override;

    int GetVertexCount() const { return m_VertexCount; }
    DataBufferGLES30* GetStreamBuffer(int stream) const { return m_VertexStreams[stream].buffers[m_VertexStreams[stream].current]; }
    int GetStreamBufferIndex(int stream) const { return m_VertexStreams[stream].current; }
    DataBufferGLES30* GetIndexBuffer() const { return m_IndexBuffer; }
    // The GL buffer the GPU is to write stream 0's vertices into (transform-feedback skinning);
    // 0 when the buffer has no stream 0.
    uint32_t GetTransformFeedbackTarget();

private:
    struct Stream
    {
        uint32_t channelMask = 0;
        int stride = 0;
        int current = 0;
        DataBufferGLES30* buffers[3] = {nullptr, nullptr, nullptr};
        std::vector<uint8_t> cpuCopy;
    };
    void FillAttributes(const ChannelAssigns& channels, VertexAttributeSetupGLES3& setup) const;
    void DrawIndexBuffer(const ChannelAssigns& channels, DataBufferGLES30* indices, uint32_t firstByte, uint32_t count, int topology,
                         uint32_t vertexCount);
    void FreeStreams();

    GfxDeviceGLES30& m_Device;
    Stream m_VertexStreams[kMaxVertexStreams];
    ChannelInfo m_ChannelLayout[kShaderChannelCount];
    int m_VertexCount = 0;
    DataBufferGLES30* m_IndexBuffer = nullptr;
    std::vector<uint16_t> m_CPUIndices;
    bool m_StreamUsesMap[kMaxVertexStreams] = {false, false, false, false};
};

class DynamicGLES3VBO : public DynamicVBO
{
public:
    explicit DynamicGLES3VBO(GfxDeviceGLES30& device) : m_Device(device) {}
    ~DynamicGLES3VBO() override;
    // Drops the chunk and the quad index buffer (after a context loss the pool forgot them).
    void Recreate() override;

    bool IsChunkMapped() const { return m_VertexBuffer != nullptr; }
    DataBufferGLES30* GetChunkVertexBuffer() const { return m_VertexBuffer; }

protected:
    bool AllocateChunk(uint32_t maxVertices, uint32_t maxIndices, void** outVertices, void** outIndices) override;
    void SubmitChunk(uint32_t actualVertices, uint32_t actualIndices) override;
    void DrawSubmittedChunk(const ChannelAssigns& channels) override;

private:
    void DropChunk();
    void EnsureQuadIndices(int vertexCount);

    GfxDeviceGLES30& m_Device;
    std::vector<uint8_t> m_CPUVertices;
    std::vector<uint16_t> m_CPUIndices;
    DataBufferGLES30* m_VertexBuffer = nullptr;
    DataBufferGLES30* m_IndexBuffer = nullptr;
    bool m_VerticesMapped = false;
    bool m_IndicesMapped = false;
    uint32_t m_VertexBytes = 0;
    uint32_t m_IndexBytes = 0;
    uint32_t m_Vertices = 0;
    uint32_t m_Indices = 0;
    DataBufferGLES30* m_QuadIndices = nullptr;
    int m_QuadIndexBytes = 0;
};

// The vertex component (of ChannelAssigns) that feeds attribute slot i.
int GetGLES3AttributeComponent(int attribute);
