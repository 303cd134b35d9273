#pragma once
// Device vertex buffers: a VBO per mesh (long-lived), a BufferedVBO that keeps a CPU copy of
// its vertex streams, and the device's single DynamicVBO into which transient geometry is
// streamed one chunk at a time.
#include <cstddef>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class ChannelAssigns;

enum VertexStreamMode
{
    kStreamModeStatic = 0,
    kStreamModeStreamed = 1,
    kStreamModeDynamic = 2,
};

// A mapped vertex stream: where to write, which channels, the stride and vertex count.
struct VertexStreamData
{
    uint8_t* buffer = nullptr;
    uint32_t channelMask = 0;
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
};

// 16-bit index data of a mesh.
struct IndexBufferData
{
    const uint16_t* indices = nullptr;
    int count = 0;
    uint32_t topologyBits = 0; // bit 1 << topology for each sub-mesh
};

class VBO;
// Link of a buffer in its device's registry of live buffers (circular, with a sentinel).
struct VBOListNode
{
    VBOListNode* next = nullptr;
    VBOListNode* prev = nullptr;
    VBO* owner = nullptr;
    bool IsLinked() const { return next != nullptr; }
    void Unlink();
    // Links this node right after `head`.
    void InsertAfter(VBOListNode& head);
};

class VBO
{
public:
    VBO();
    virtual ~VBO();
    VBO(const VBO&) = delete;
    VBO& operator=(const VBO&) = delete;

    virtual void UpdateVertexData(const VertexBufferData& data) = 0;
    virtual void UpdateIndexData(const IndexBufferData& data) = 0;
    // One sub-mesh draw (quads drawn as triangles).
    virtual void DrawVBO(const ChannelAssigns& channels, uint32_t firstIndexByte, uint32_t indexCount,
                         GfxPrimitiveType topology, uint32_t firstVertex, uint32_t vertexCount) = 0;
    // A draw with caller indices (static batching).
    virtual void DrawCustomIndexed(const ChannelAssigns& channels, const uint16_t* indices, uint32_t indexCount,
                                   GfxPrimitiveType topology, uint32_t vertexRangeBegin, uint32_t vertexRangeEnd,
                                   uint32_t drawVertexCount) = 0;
    virtual void Recreate() {}
    virtual bool MapVertexStream(VertexStreamData& outData, unsigned stream) = 0;
    virtual void UnmapVertexStream(unsigned stream) = 0;
    virtual bool IsVertexStreamMapped(unsigned stream) const { return stream < kMaxVertexStreams && m_IsStreamMapped[stream]; }
    virtual bool IsVertexBufferLost(uint32_t channelMask) const = 0;
    virtual bool IsIndexBufferLost() const { return false; }
    virtual bool IsUsingCPUVertices() const { return false; }
    virtual bool IsUsingCPUIndices() const { return false; }
    virtual void ReleaseSourceCopy() {}
    virtual void SetVertexStreamMode(unsigned stream, VertexStreamMode mode)
    {
        if (stream < kMaxVertexStreams)
            m_StreamModes[stream] = uint8_t(mode);
    }
    virtual void SetIndicesDynamic(bool dynamic) { m_IndicesDynamic = dynamic; }
    virtual int GetRuntimeMemorySize() const = 0;
    virtual void ReleaseAPIObjects() {}
    virtual void ReleaseDeviceStorage() = 0;

    VertexStreamMode GetVertexStreamMode(unsigned stream) const { return VertexStreamMode(m_StreamModes[stream]); }
    const StreamInfo& GetStream(unsigned stream) const { return m_Streams[stream]; }
    bool GetIndicesDynamic() const { return m_IndicesDynamic; }

    VBOListNode m_ListNode;
    bool m_KeepCPUData = false; // copied from the mesh: the device may keep vertex data on the CPU

protected:
    StreamInfo m_Streams[kMaxVertexStreams];
    uint8_t m_StreamModes[kMaxVertexStreams] = {0, 0, 0, 0};
    uint8_t m_IsStreamMapped[kMaxVertexStreams] = {0, 0, 0, 0};
    bool m_IndicesDynamic = false;
};

// A VBO with a CPU copy of its vertex streams (each stream 16-byte aligned inside the copy).
class BufferedVBO : public VBO
{
public:
    BufferedVBO();
    ~BufferedVBO() override;

    bool MapVertexStream(VertexStreamData& outData, unsigned stream) override;
    void UnmapVertexStream(unsigned stream) override;
    void ReleaseSourceCopy() override;
    int GetRuntimeMemorySize() const override { return int(m_AllocatedSize); }

    // Copies every non-empty stream, or only those whose mode is not static.
    void StoreVertexData(const VertexBufferData& data) { StoreVertexData(data, true); }
    void StoreNonStaticVertexData(const VertexBufferData& data) { StoreVertexData(data, false); }
    uint8_t* GetStreamPointer(unsigned stream) const;
    void GetChannelPointers(void* outPointers[kShaderChannelCount], int outStrides[kShaderChannelCount]) const;
    void GetChannelOffsets(uint32_t outOffsets[kShaderChannelCount], int outStrides[kShaderChannelCount]) const;
    int GetVertexCount() const { return m_VertexCount; }
    uint32_t GetDataSize() const { return m_DataSize; }
    const ChannelInfo& GetChannel(int channel) const { return m_Channels[channel]; }

protected:
    struct StreamLayout
    {
        uint32_t channelMask = 0;
        uint32_t offset = 0;
        uint32_t stride = 0;
    };
    void StoreVertexData(const VertexBufferData& data, bool allStreams);
    void FreeCopy();

    ChannelInfo m_Channels[kShaderChannelCount];
    StreamLayout m_StreamLayouts[kMaxVertexStreams];
    uint8_t* m_Data = nullptr;
    uint32_t m_DataSize = 0;
    int m_VertexCount = 0;
    uint32_t m_AllocatedSize = 0;
};

// Chunk render modes of the dynamic buffer.
enum DynamicVBORenderMode
{
    kDrawIndexedTriangles = 0,
    kDrawTriangleStrip = 1,
    kDrawQuads = 2,
    kDrawIndexedTriangleStrip = 3,
    kDrawIndexedLines = 4,
    kDrawIndexedPoints = 5,
    kDrawIndexedQuads = 6, // triangles whose indices were expanded from quads
};

bool IsIndexedRenderMode(int mode);
// Primitives a chunk of the mode draws.
int GetChunkPrimitiveCount(int mode, int vertexCount, int indexCount);

// The device's streaming buffer. One chunk is open at a time: GetChunk, write at most the
// capacities asked for, ReleaseChunk with what was written, DrawChunk.
class DynamicVBO
{
public:
    DynamicVBO() {}
    virtual ~DynamicVBO() {}
    DynamicVBO(const DynamicVBO&) = delete;
    DynamicVBO& operator=(const DynamicVBO&) = delete;

    // False when the device cannot provide memory; no chunk is open then.
    bool GetChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, DynamicVBORenderMode mode,
                  void** outVertices, void** outIndices);
    // Counts above the chunk's capacities are refused with an error and the chunk draws
    // nothing: the caller wrote past what it was given.
    void ReleaseChunk(uint32_t actualVertices, uint32_t actualIndices);
    void DrawChunk(const ChannelAssigns& channels);
    virtual void Recreate() {}

    uint32_t GetChannelMask() const { return m_LastChunkChannels; }
    uint32_t GetStride() const { return m_LastChunkStride; }
    uint32_t GetVertexCount() const { return m_LastChunkVertices; }
    uint32_t GetIndexCount() const { return m_LastChunkIndices; }
    int GetRenderMode() const { return m_LastRenderMode; }
    bool IsChunkOpen() const { return m_LendedChunk; }

protected:
    // The device's part: provide the areas, hand over the written bytes, draw.
    virtual bool AllocateChunk(uint32_t maxVertices, uint32_t maxIndices, void** outVertices, void** outIndices) = 0;
    virtual void SubmitChunk(uint32_t actualVertices, uint32_t actualIndices) = 0;
    virtual void DrawSubmittedChunk(const ChannelAssigns& channels) = 0;

    uint32_t m_LastChunkChannels = 0;
    uint32_t m_LastChunkStride = 0;
    uint32_t m_LastChunkVertices = 0;
    uint32_t m_LastChunkIndices = 0;
    int m_LastRenderMode = 0;
    bool m_LendedChunk = false;
    uint32_t m_ChunkMaxVertices = 0;
    uint32_t m_ChunkMaxIndices = 0;
};

int GetDefaultChannelByteSize(int channel);
int GetDefaultChannelFormat(int channel);
int GetDefaultChannelDimension(int channel);
// The interleaved stride of channels 0-5 present in the mask.
uint32_t GetDefaultVertexStride(uint32_t channelMask);
bool HasStreamWithMode(const VBO& vbo, VertexStreamMode mode);
void CopyVertexStream(const VertexBufferData& data, uint8_t* destination, unsigned stream);
// Writes min(byteCapacity / 12, quadCount) quads as two triangles each; returns the end.
uint16_t* ConvertQuadIndicesToTriangles(uint16_t* destination, size_t byteCapacity, const uint16_t* quads, int quadCount);
