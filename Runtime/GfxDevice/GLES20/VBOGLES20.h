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

// A streaming ring: several GL buffers used in turn so that a buffer the GPU may still read
// is not written again at once, or one buffer mapped for writing. Writes go to CPU storage
// (or the mapped pointer) and reach GL at Commit.
struct StreamRingGLES20
{
    StreamRingGLES20(uint32_t target, int count, size_t size, bool mapped);
    ~StreamRingGLES20();
    StreamRingGLES20(const StreamRingGLES20&) = delete;
    StreamRingGLES20& operator=(const StreamRingGLES20&) = delete;

    // Room for `bytes`; null when a map fails.
    uint8_t* Lock(size_t bytes);
    // The written bytes (0: those locked) reach the ring's next buffer.
    void Commit(size_t bytes);
    // After a context loss: new names, storage given again.
    void Recreate();
    uint32_t GetDrawBuffer() const { return buffers[lastPosition]; }
    size_t GetCurrentBufferSize() const { return size_t(sizes[currentPosition]); }

    uint32_t target;
    std::vector<uint32_t> buffers;
    std::vector<int64_t> sizes;
    bool mapped;
    size_t currentPosition = 0;
    size_t lastPosition = 0;
    uint8_t* storage = nullptr;
    size_t capacity = 0;
    size_t pending = 0;
    uint8_t* mappedPointer = nullptr;

private:
    void CreateBuffers();
    void ReleaseBuffers();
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
    // Lost: GL was to hold the data but the name is gone (after a context loss).
    bool IsVertexBufferLost(uint32_t) const override { return m_VerticesInBuffer && m_VertexBuffers[m_CurrentVertexBuffer] == 0; }
    bool IsIndexBufferLost() const override { return m_IndicesInBuffer && m_IndexBuffer == 0; }
    bool IsUsingCPUVertices() const override { return m_VertexBuffers[0] == 0; }
    bool IsUsingCPUIndices() const override { return m_IndexBuffer == 0; }
    int GetRuntimeMemorySize() const override { return 0; }
    // Uploads again from what the buffer still holds, after giving up the old names.
    void Recreate() override;
    // The context is gone: every name is forgotten (the owner uploads again).
    void ReleaseAPIObjects() override;
    void ReleaseDeviceStorage() override;

    int GetVertexBufferCount() const;
    uint32_t GetIndexBuffer() const { return m_IndexBuffer; }
    uint32_t GetCurrentVertexBuffer() const { return m_VertexBuffers[m_CurrentVertexBuffer]; }

private:
    bool IsDynamic() const;
    void UploadVertices(bool reallocate);
    void UploadIndices();
    void DrawIndexed(const ChannelAssigns& channels, const void* indices, uint32_t indexBuffer, uint32_t count, GfxPrimitiveType topology,
                     uint32_t vertexCount);

    uint32_t m_VertexBuffers[kGLES2DynamicBufferCount] = {0, 0, 0};
    int m_CurrentVertexBuffer = 0;
    uint32_t m_IndexBuffer = 0;
    uint32_t m_IndexBufferBytes = 0;
    uint32_t m_VertexBytes = 0;   // size of the vertex data GL (or client memory) holds
    std::vector<uint16_t> m_Indices; // our own copy
    bool m_VerticesInBuffer = false;
    bool m_IndicesInBuffer = false;
    bool m_HasVertices = false;
    bool m_MappedWhole = false;
};

// The device's streaming buffer. With client-memory vertices (always on here) chunks live in
// growing CPU areas and immediate geometry never touches a GL buffer; otherwise chunks stream
// through rings of GL buffers.
class DynamicGLES2VBO : public DynamicVBO
{
public:
    explicit DynamicGLES2VBO(GfxDeviceGLES20& device);
    ~DynamicGLES2VBO() override;
    void Recreate() override;

    // Room for `bytes` of stream data for the target (GL_ARRAY_BUFFER or GL_ELEMENT_ARRAY_BUFFER):
    // client memory unless `force` asks for a GL buffer or the device has none; then a ring.
    uint8_t* GetStreamChunk(uint32_t target, size_t bytes, bool force);
    // The chunk's bytes reach GL; the GL buffer to draw from (0: client memory).
    uint32_t CommitStreamChunk(size_t bytes, bool force);
    uint32_t GetQuadIndexBuffer() const { return m_QuadIndexBuffer; }
    bool UsesClientMemory() const { return m_ClientVertices != nullptr; }
    const StreamRingGLES20* GetRing(bool index, bool large) const;

protected:
    bool AllocateChunk(uint32_t maxVertices, uint32_t maxIndices, void** outVertices, void** outIndices) override;
    void SubmitChunk(uint32_t actualVertices, uint32_t actualIndices) override;
    void DrawSubmittedChunk(const ChannelAssigns& channels) override;

private:
    uint8_t* GrowArea(uint8_t*& area, size_t& capacity, size_t bytes);
    StreamRingGLES20* ChooseRing(bool index, size_t bytes);

    GfxDeviceGLES20& m_Device;
    uint8_t* m_ClientVertices = nullptr;
    size_t m_ClientVertexCapacity = 0;
    uint8_t* m_ClientIndices = nullptr;
    size_t m_ClientIndexCapacity = 0;
    StreamRingGLES20* m_Rings[2][2] = {{nullptr, nullptr}, {nullptr, nullptr}}; // [index][large]
    StreamRingGLES20* m_ChunkVertexRing = nullptr;
    StreamRingGLES20* m_ChunkIndexRing = nullptr;
    StreamRingGLES20* m_PendingRing = nullptr;
    uint32_t m_QuadIndexBuffer = 0;
    uint16_t* m_QuadIndices = nullptr;
};

// GL type and normalisation of a channel format (0 float, 1 half, 2 unsigned byte, 3 byte);
// false for a format GL ES 2.0 cannot express.
bool GLES2ChannelType(int format, uint32_t& outType);
// Key of a GL buffer in the memory statistics' registry: its name with a tag in the top bits.
const void* GLES2BufferRegistryKey(uint32_t name);
// Enter (leave) a GL buffer's memory in the registry; name 0 is ignored.
void RegisterGLES2Buffer(uint32_t name, size_t bytes, const void* owner);
void UnregisterGLES2Buffer(uint32_t name);
