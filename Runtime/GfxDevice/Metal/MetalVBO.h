#pragma once
// Geometry on the Metal device: mesh buffers (one shared buffer per stream and a 16-bit index
// buffer), the streaming buffer with its per-frame rings, and the ring that takes converted
// quad indices and caller index lists.
#include <cstdint>
#include "Runtime/GfxDevice/VBO.h"
#include "substitutes/metal/Metal.h"

class GfxDeviceMetal;

struct MetalRingBuffer
{
    mtl::Ref<mtl::Buffer> buffer;
    uint64_t capacity = 0;
    uint64_t writeOffset = 0;
    int32_t lastUseFrame = 0;
};

enum
{
    kMetalRingEntries = 3,
    kMetalMaxQuadIndexBytes = 128000,   // static quads converted per draw (10,666 quads)
    kMetalMaxCustomIndices = 64000,     // caller index lists
    kMetalDynamicQuadCount = 16380,     // quads of the streaming buffer's prebuilt index buffer
};

// The step a reservation of n bytes takes: n plus 64 with bit 6 cleared.
inline uint64_t MetalRingStep(uint64_t n)
{
    return (n + 64) & ~uint64_t(64);
}
void MetalRingStartFrame(MetalRingBuffer entries[kMetalRingEntries], MetalRingBuffer*& current, int frameIndex, int completedFrame);
// Room for n bytes in the entry; the data pointer, or null when no buffer could be made.
uint8_t* MetalRingReserve(MetalRingBuffer& entry, uint64_t n);

// The process-wide quad-index ring.
struct MetalQuadIndexRing
{
    MetalRingBuffer entries[kMetalRingEntries];
    MetalRingBuffer* current = &entries[0];
};
MetalQuadIndexRing& GetMetalQuadIndexRing();
void ReleaseMetalQuadIndexRing();

class MetalVBO : public VBO
{
public:
    explicit MetalVBO(GfxDeviceMetal& device);
    ~MetalVBO() override;
    void UpdateVertexData(const VertexBufferData& data) override;
    void UpdateIndexData(const IndexBufferData& data) override;
    void DrawVBO(const ChannelAssigns& channels, uint32_t firstIndexByte, uint32_t indexCount, GfxPrimitiveType topology, uint32_t firstVertex,
                 uint32_t vertexCount) override;
    void DrawCustomIndexed(const ChannelAssigns& channels, const uint16_t* indices, uint32_t indexCount, GfxPrimitiveType topology,
                           uint32_t vertexRangeBegin, uint32_t vertexRangeEnd, uint32_t drawVertexCount) override;
    bool MapVertexStream(VertexStreamData& outData, unsigned stream) override;
    void UnmapVertexStream(unsigned) override {}
    bool IsVertexBufferLost(uint32_t) const override { return false; }
    int GetRuntimeMemorySize() const override;
    void ReleaseDeviceStorage() override {}

    mtl::Buffer* GetVertexBuffer(int stream) const { return m_VertexBuffers[stream].Get(); }
    mtl::Buffer* GetIndexBuffer() const { return m_IndexBuffer.Get(); }

private:
    bool Bind(const ChannelAssigns& channels);
    void UpdateBuffer(mtl::Ref<mtl::Buffer>& buffer, const void* data, size_t size);

    GfxDeviceMetal& m_Device;
    mtl::Ref<mtl::Buffer> m_VertexBuffers[kMaxVertexStreams];
    mtl::Ref<mtl::Buffer> m_IndexBuffer;
    ChannelInfo m_Channels[kShaderChannelCount];
    uint64_t m_IndexBufferSize = 0;
    uint32_t m_VertexCount = 0;
    uint32_t m_Strides = 0;
};

class DynamicMetalVBO : public DynamicVBO
{
public:
    DynamicMetalVBO(GfxDeviceMetal& device, uint32_t vertexBytes, uint32_t indexBytes);
    ~DynamicMetalVBO() override;
    void StartFrame(int frameIndex, int completedFrame);
    // Immediate-mode geometry: vertices of 76 bytes in the given mode.
    void DrawImmediate(const uint8_t* vertices, uint32_t count, int mode, int texCoordCount, uint32_t channelFlags);

    const MetalRingBuffer& GetVertexEntry() const { return *m_CurrentVertex; }
    const MetalRingBuffer& GetIndexEntry() const { return *m_CurrentIndex; }
    int GetBuffersCreated() const { return m_BuffersCreated; }

protected:
    bool AllocateChunk(uint32_t maxVertices, uint32_t maxIndices, void** outVertices, void** outIndices) override;
    void SubmitChunk(uint32_t actualVertices, uint32_t actualIndices) override;
    void DrawSubmittedChunk(const ChannelAssigns& channels) override;

private:
    mtl::Buffer* QuadIndexBuffer();
    void CountDraw(int primitives, int vertices);
    uint8_t* Reserve(MetalRingBuffer& entry, uint64_t n, uint32_t firstCapacity);

    GfxDeviceMetal& m_Device;
    MetalRingBuffer m_IndexRing[kMetalRingEntries];
    MetalRingBuffer m_VertexRing[kMetalRingEntries];
    MetalRingBuffer* m_CurrentVertex;
    MetalRingBuffer* m_CurrentIndex;
    uint32_t m_ChunkVertexOffset = 0;
    uint32_t m_ChunkIndexOffset = 0;
    uint32_t m_FirstVertexBytes = 0;
    uint32_t m_FirstIndexBytes = 0;
    mtl::Ref<mtl::Buffer> m_QuadIndexBuffer;
    int m_BuffersCreated = 0;
};
