/*
 * Gets mesh and streamed geometry into OpenGL ES 2.0 buffers or client memory and issues the
 * draws. Uploads decide where the data lives, and each draw path then turns that into attribute
 * pointers and ends in DrawGLES2Elements. Data rebuilt at draw time goes through a lock, write,
 * commit, draw sequence, either over rings of GL buffers or over reusable client areas. A GL name
 * of 0 means "no buffer" throughout, and buffer sizes are mirrored in the memory registry, so a
 * name and its record must be created and dropped together. After a context loss, names are
 * forgotten rather than deleted, then rebuilt from the CPU data still held.
 */
#include "Runtime/GfxDevice/GLES20/VBOGLES20.h"
#include "Runtime/GfxDevice/GLES20/GLES2Headers.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GLES/FixedFunctionProgramGLES.h"
#include "Runtime/GfxDevice/GLES/GLESCapabilities.h"
#include "Runtime/GfxDevice/GLES/GLESDeviceShared.h"
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/GLES20/GLES2Extensions.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
// These must match the signatures of the extension entry points, because GLExtension looks them up
// at run time and the compiler cannot check the call.
typedef void* (*GLES2MapBufferFunction)(GLenum, GLenum);
typedef void* (*GLES2MapBufferRangeFunction)(GLenum, GLintptr, GLsizeiptr, GLbitfield);
typedef GLboolean (*GLES2UnmapBufferFunction)(GLenum);

// Maps whichever buffer is bound to target, for writing only. The result is null when the entry
// point is absent or GL refuses the mapping, so callers must test it before writing.
void* GLES2MapWholeBuffer(GLenum target)
{
    auto map = GLExtension<GLES2MapBufferFunction>(kGLExtMapBuffer);
    return map != nullptr ? map(target, GL_WRITE_ONLY_OES) : nullptr;
}

// Acts on the buffer currently bound to target, so the caller has to bind the one it mapped first.
void GLES2UnmapBuffer(GLenum target)
{
    if (auto unmap = GLExtension<GLES2UnmapBufferFunction>(kGLExtUnmapBuffer))
        unmap(target);
}

// Takes the name by reference and zeroes it, which makes a second call harmless and lets the
// upload code see that a buffer has to be generated again.
void DeleteGLES2Buffer(uint32_t& name)
{
    if (name == 0)
        return;
    // The record is keyed by the name, so it goes before GL is free to hand the same number out
    // again.
    UnregisterGLES2Buffer(name);
    gGL.DeleteBuffers(1, &name);
    name = 0;
}

// glBufferData when the vendor asks for it, else an update in place.
void UpdateGLES2Buffer(GLenum target, size_t bytes, const void* data)
{
    // BufferSubData can only write inside storage that already exists. Callers therefore come here
    // only when the data has not outgrown the buffer; BufferData replaces the storage and has no
    // such limit.
    if (GetGLESCaps().bufferUpdatesThroughMapRange)
        gGL.BufferData(target, GLsizeiptr(bytes), data, GL_STREAM_DRAW);
    else
        gGL.BufferSubData(target, 0, GLsizeiptr(bytes), data);
}

// The cast is unchecked: it holds only as long as the device's dynamic VBO is a DynamicGLES2VBO.
DynamicGLES2VBO& GLES2StreamBuffer(GfxDeviceGLES20& device)
{
    return static_cast<DynamicGLES2VBO&>(device.GetDynamicVBO());
}

// Quad (a, b, c, d) -> triangles (a, b, c) and (a, c, d).
void ExpandGLES2Quads(const uint16_t* quads, uint32_t quadCount, uint16_t* out)
{
    // Four indices in, six out, so out needs room for quadCount * 6 and must not overlap the
    // input. Indices 4, 5, 6, 7 become 4, 5, 6 and 4, 6, 7, which keeps the winding of the quad.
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
    // Channels the shader asks for that the vertex data does not have. With source map 0b1101 and
    // available 0b0101, missing is 0b1000, and BindAttributes is told about that channel
    // separately.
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

// Maps the channel format number of the mesh data to a GL component type. An unknown number gives
// false and type 0, and DrawIndexed reports it as an error.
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

// Turns a buffer name into a pointer-shaped registry key that is never dereferenced: name 5
// becomes 0xC0000005. Registering and unregistering must both go through here, or a record would
// not be found again.
const void* GLES2BufferRegistryKey(uint32_t name)
{
    return reinterpret_cast<const void*>(uintptr_t(name | 0xC0000000u));
}

// Name 0 is skipped here and in UnregisterGLES2Buffer, so callers can pass names that were never
// generated without checking them.
void RegisterGLES2Buffer(uint32_t name, size_t bytes, const void* owner)
{
    if (name != 0)
        GetMemoryManager().RegisterExternalAllocation(GLES2BufferRegistryKey(name), bytes, owner, "", __LINE__);
}

void UnregisterGLES2Buffer(uint32_t name)
{
    if (name != 0)
        GetMemoryManager().UnregisterExternalAllocation(GLES2BufferRegistryKey(name), "", __LINE__);
}

// ---- Streaming rings ----

StreamRingGLES20::StreamRingGLES20(uint32_t target_, int count, size_t size, bool mapped_) : target(target_), mapped(mapped_)
{
    buffers.assign(size_t(count), 0u);
    sizes.assign(size_t(count), int64_t(size));
    // A CPU-side staging block is needed unless the ring can hand out mapped GL memory directly.
    // Where storage stays null, Lock returns the mapped pointer instead.
    if (!mapped || !GetGLES2DeviceCaps().bufferMapping)
    {
        // Rounds up to a multiple of 8: 4097 becomes 4104, while 8096 stays as it is.
        capacity = (size + 7) & ~size_t(7);
        storage = static_cast<uint8_t*>(KYREL_MALLOC_ALIGNED(kMemDynamicGeometry, capacity, 32));
        // CreateBuffers uploads this block as the first contents of the buffers, so it must not
        // hold uninitialised bytes.
        std::memset(storage, 0, capacity);
    }
    CreateBuffers();
}

StreamRingGLES20::~StreamRingGLES20()
{
    ReleaseBuffers();
    KYREL_FREE(kMemDynamicGeometry, storage);
}

// Generates the names and registers each at its nominal size. It is also used after a context
// loss, when sizes may have grown; reading sizes[i] bytes from storage works because capacity
// never shrinks and covers each committed size, as long as no one commits more than was locked.
void StreamRingGLES20::CreateBuffers()
{
    gGL.GenBuffers(GLsizei(buffers.size()), buffers.data());
    for (size_t i = 0; i < buffers.size(); i++)
    {
        // Only a cycling ring gets GL storage up front. A mapped ring has its storage specified
        // again by each Lock or Commit, so filling it here would be wasted.
        if (storage != nullptr && !mapped)
        {
            gGL.BindBuffer(target, buffers[i]);
            gGL.BufferData(target, GLsizeiptr(sizes[i]), storage, GL_STREAM_DRAW);
        }
        RegisterGLES2Buffer(buffers[i], size_t(sizes[i]), this);
    }
    gGL.BindBuffer(target, 0);
}

void StreamRingGLES20::ReleaseBuffers()
{
    for (uint32_t& name : buffers)
        DeleteGLES2Buffer(name);
}

// Used after a context loss, so no glDeleteBuffers: in the new context these numbers could belong
// to other objects. Any pointer from an earlier Lock is dead afterwards.
void StreamRingGLES20::Recreate()
{
    // The old names went with the context; their records go too, as the new context may hand
    // out the same numbers.
    for (uint32_t& name : buffers)
    {
        UnregisterGLES2Buffer(name);
        name = 0;
    }
    currentPosition = lastPosition = 0;
    pending = 0;
    mappedPointer = nullptr;
    CreateBuffers();
}

// Returns memory for bytes bytes, valid until Commit. One lock can be open at a time, since
// pending and mappedPointer hold a single value. The result is null when mapping fails.
uint8_t* StreamRingGLES20::Lock(size_t bytes)
{
    pending = bytes;
    if (storage != nullptr && capacity < bytes)
    {
        capacity = (bytes + 7) & ~size_t(7);
        // The block may move, so a pointer from an earlier Lock must not be used after this.
        storage = static_cast<uint8_t*>(KYREL_REALLOC_ALIGNED(kMemDynamicGeometry, storage, capacity, 32));
    }
    if (mapped && GetGLES2DeviceCaps().bufferMapping)
    {
        gGL.BindBuffer(target, buffers[0]);
        // Specifying fresh storage with no data detaches the old contents, so the mapping does not
        // have to wait for draws that still read them.
        gGL.BufferData(target, GLsizeiptr(bytes), nullptr, GL_STREAM_DRAW);
        mappedPointer = static_cast<uint8_t*>(GLES2MapWholeBuffer(target));
        gGL.BindBuffer(target, 0);
        return mappedPointer;
    }
    if (mapped)
    {
        gGL.BindBuffer(target, buffers[0]);
        // Without mapping, the old contents are dropped here and the real data is sent from
        // storage in Commit.
        gGL.BufferData(target, 0, nullptr, GL_STREAM_DRAW);
        gGL.BindBuffer(target, 0);
    }
    return storage;
}

// Sends the locked bytes to GL and leaves the filled buffer as the one to draw from. A size of 0
// stands for everything that was locked, not for an empty upload.
void StreamRingGLES20::Commit(size_t bytes)
{
    if (bytes == 0)
        bytes = pending;
    if (mapped)
    {
        gGL.BindBuffer(target, buffers[0]);
        if (GetGLES2DeviceCaps().bufferMapping)
        {
            // A failed mapping left nothing to unmap. Data written through the mapping is already
            // in the buffer, so no upload follows.
            if (mappedPointer != nullptr)
                GLES2UnmapBuffer(target);
        }
        else
            gGL.BufferData(target, GLsizeiptr(bytes), storage, GL_STREAM_DRAW);
        gGL.BindBuffer(target, 0);
        mappedPointer = nullptr;
        currentPosition = lastPosition = 0;
    }
    else
    {
        // lastPosition names the buffer filled now and currentPosition the next one. With 32
        // buffers, position 31 wraps to 0, so a buffer is rewritten only after the other 31 have
        // had their turn, which keeps writes away from buffers recent draws may still be reading.
        lastPosition = currentPosition;
        currentPosition = (currentPosition + 1) % buffers.size();
        gGL.BindBuffer(target, buffers[lastPosition]);
        // The buffer is reallocated when it is too small, or when the caps ask for whole-buffer
        // updates. Otherwise the existing storage is kept and only its first bytes are
        // overwritten.
        if (sizes[lastPosition] < int64_t(bytes) || GetGLESCaps().bufferUpdatesThroughMapRange)
        {
            gGL.BufferData(target, GLsizeiptr(bytes), storage, GL_STREAM_DRAW);
            if (sizes[lastPosition] != int64_t(bytes))
            {
                // The registry holds the size given at registration, so a changed size means
                // dropping the record and adding it again.
                UnregisterGLES2Buffer(buffers[lastPosition]);
                RegisterGLES2Buffer(buffers[lastPosition], bytes, this);
            }
            sizes[lastPosition] = int64_t(bytes);
        }
        else
            gGL.BufferSubData(target, 0, GLsizeiptr(bytes), storage);
        gGL.BindBuffer(target, 0);
    }
    pending = 0;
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

// One dynamic stream makes the whole object dynamic, because all streams share the same buffer.
// Streams without channels carry no data and do not count.
bool GLES2VBO::IsDynamic() const
{
    for (unsigned s = 0; s < kMaxVertexStreams; s++)
        if (m_StreamLayouts[s].channelMask != 0 && GetVertexStreamMode(s) == kStreamModeDynamic)
            return true;
    return false;
}

void GLES2VBO::UpdateVertexData(const VertexBufferData& data)
{
    // Read before UploadVertices overwrites m_VertexBytes with the new size. Comparing the two
    // tells whether the existing GL storage is still large enough.
    const uint32_t previousBytes = m_VertexBytes;
    StoreVertexData(data);
    UploadVertices(GetDataSize() > previousBytes);
}

// Places the stored vertex data in GL buffers or leaves it in client memory. Dynamic data fills
// kGLES2DynamicBufferCount buffers with the same contents, so MapVertexStream can move on to
// another one; static data uses one. reallocate forces new GL storage instead of an update in
// place.
void GLES2VBO::UploadVertices(bool reallocate)
{
    const bool dynamic = IsDynamic();
    const int wanted = dynamic ? kGLES2DynamicBufferCount : 1;
    // Reconciles the buffers with the current mode. Missing names have no storage yet, so an
    // in-place update would fail: that covers the first upload, a return from client memory, and a
    // switch from static to dynamic. A switch to static deletes the extra copies.
    if (m_VertexBuffers[0] == 0)
        reallocate = true;
    else if (dynamic && m_VertexBuffers[1] == 0)
        reallocate = true;
    else if (!dynamic)
        for (int i = 1; i < kGLES2DynamicBufferCount; i++)
            DeleteGLES2Buffer(m_VertexBuffers[i]);
    const GLES2DeviceCaps& caps = GetGLES2DeviceCaps();
    // Client memory is read when the draw happens: never with a worker thread drawing later.
    const bool threaded = GetGfxThreadingMode() == kGfxThreadingModeThreaded;
    // Client memory is chosen only if every condition holds: dynamic data, no worker thread,
    // device support, buffers not forced, and a size within kGLES2ClientVertexLimit. Failing one
    // of them sends the data to buffers.
    m_VerticesInBuffer = !(dynamic && !threaded && caps.clientVertices && !GetGLESCaps().vertexBuffersForced &&
                           GetDataSize() <= kGLES2ClientVertexLimit);
    m_VertexBytes = GetDataSize();
    m_HasVertices = m_Data != nullptr && m_VertexBytes > 0;
    if (m_VerticesInBuffer)
    {
        GfxDeviceGLES20* device = GetGfxDeviceGLES20();
        for (int i = 0; i < wanted; i++)
        {
            if (m_VertexBuffers[i] == 0)
                gGL.GenBuffers(1, &m_VertexBuffers[i]);
            gGL.BindBuffer(GL_ARRAY_BUFFER, m_VertexBuffers[i]);
            if (reallocate)
            {
                gGL.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(m_VertexBytes), m_Data, dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
                // Replaces the record so that it carries the new size; for a name generated just
                // above there is nothing to remove yet.
                UnregisterGLES2Buffer(m_VertexBuffers[i]);
                RegisterGLES2Buffer(m_VertexBuffers[i], m_VertexBytes, this);
            }
            else
                UpdateGLES2Buffer(GL_ARRAY_BUFFER, m_VertexBytes, m_Data);
            if (device != nullptr)
                device->GetStats().AddUploadVBO(int(m_VertexBytes));
        }
        // Static data lives in GL now; nothing will write it again.
        if (!HasStreamWithMode(*this, kStreamModeDynamic) && !HasStreamWithMode(*this, kStreamModeStreamed) && !m_KeepCPUData)
            FreeCopy();
    }
    else
        for (uint32_t& name : m_VertexBuffers)
            DeleteGLES2Buffer(name);
    // While a buffer is bound, GL reads attribute pointers as offsets into it, so a leftover
    // binding would break a later draw from client memory.
    gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
    m_CurrentVertexBuffer = 0;
}

void GLES2VBO::UpdateIndexData(const IndexBufferData& data)
{
    // Copies the caller's indices, and a negative count is taken as none. The copy stays after the
    // upload, because DrawVBO checks ranges and expands quads from it and Recreate uploads it
    // again.
    m_Indices.assign(data.indices, data.indices + std::max(data.count, 0));
    UploadIndices();
}

void GLES2VBO::UploadIndices()
{
    const GLES2DeviceCaps& caps = GetGLES2DeviceCaps();
    const bool threaded = GetGfxThreadingMode() == kGfxThreadingModeThreaded;
    // The same kind of choice as for vertices, made separately: indices may sit in a buffer while
    // vertices are in client memory, or the other way round.
    m_IndicesInBuffer = !(GetIndicesDynamic() && !threaded && caps.clientVertices && m_Indices.size() <= kGLES2ClientIndexLimit);
    if (m_IndicesInBuffer)
    {
        const uint32_t bytes = uint32_t(m_Indices.size() * 2);
        if (m_IndexBuffer == 0)
            gGL.GenBuffers(1, &m_IndexBuffer);
        gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_IndexBuffer);
        // Indices are 16-bit, hence two bytes each. An empty list still gets a buffer, of zero
        // bytes, and a null pointer.
        gGL.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(bytes), m_Indices.empty() ? nullptr : m_Indices.data(),
                       GetIndicesDynamic() ? GL_STREAM_DRAW : GL_STATIC_DRAW);
        UnregisterGLES2Buffer(m_IndexBuffer);
        RegisterGLES2Buffer(m_IndexBuffer, bytes, this);
        if (GfxDeviceGLES20* device = GetGfxDeviceGLES20())
            device->GetStats().AddUploadIB(int(bytes));
        m_IndexBufferBytes = bytes;
        gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    else
        DeleteGLES2Buffer(m_IndexBuffer);
}

// The common path of mesh draws. With a non-zero indexBuffer, indices is a byte offset into that
// buffer; with 0 it is a real address that must stay readable until the call returns.
void GLES2VBO::DrawIndexed(const ChannelAssigns& channels, const void* indices, uint32_t indexBuffer, uint32_t count, GfxPrimitiveType topology,
                           uint32_t vertexCount)
{
    GfxDeviceGLES20* device = GetGfxDeviceGLES20();
    if (device == nullptr)
        return;
    // Nothing uploaded yet, or lost with the context: the offsets would be read as addresses.
    if (!m_HasVertices || (m_VerticesInBuffer ? m_VertexBuffers[m_CurrentVertexBuffer] == 0 : m_Data == nullptr))
        return;
    const uint32_t vertexBuffer = m_VerticesInBuffer ? m_VertexBuffers[m_CurrentVertexBuffer] : 0;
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
        // With a buffer bound, the pointer is just the channel's offset; otherwise it is the
        // address in m_Data. An offset of 12 stays 12 in the first case and becomes m_Data + 12 in
        // the second.
        pointers[c] = (m_VerticesInBuffer ? 0 : uintptr_t(m_Data)) + offsets[c];
        // Colour is bound as four components whatever dimension the channel states.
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

// Checks the range against the CPU copy of the indices, then picks the source: expanded triangles
// for quads, the index buffer, or the copy itself. vertexCount only feeds the draw statistics.
void GLES2VBO::DrawVBO(const ChannelAssigns& channels, uint32_t firstIndexByte, uint32_t indexCount, GfxPrimitiveType topology, uint32_t,
                       uint32_t vertexCount)
{
    const uint32_t firstIndex = firstIndexByte / 2;
    // firstIndex is tested first so the subtraction cannot wrap, and the count is compared without
    // an addition that could overflow. With 12 indices and a byte offset of 12, firstIndex is 6
    // and up to 6 indices may be drawn.
    if (firstIndex > m_Indices.size() || indexCount > m_Indices.size() - firstIndex)
    {
        ErrorString("Mesh draw reads past its indices; skipped");
        return;
    }
    // OpenGL ES has no quad primitive, so the indices are expanded on each draw. A quad takes six
    // 16-bit indices, 12 bytes; leftover indices that do not fill a quad are dropped.
    if (topology == kPrimitiveQuads)
    {
        const uint32_t quads = indexCount / 4;
        const size_t bytes = size_t(quads) * 12;
        GfxDeviceGLES20* device = GetGfxDeviceGLES20();
        if (device == nullptr || quads == 0)
            return;
        DynamicGLES2VBO& stream = GLES2StreamBuffer(*device);
        if (stream.UsesClientMemory())
        {
            // A local vector is enough here, because GL reads client indices during the draw call,
            // before the vector goes out of scope.
            std::vector<uint16_t> triangles(size_t(quads) * 6);
            ExpandGLES2Quads(m_Indices.data() + firstIndex, quads, triangles.data());
            DrawIndexed(channels, triangles.data(), 0, quads * 6, kPrimitiveTriangles, vertexCount);
            return;
        }
        uint8_t* chunk = stream.GetStreamChunk(GL_ELEMENT_ARRAY_BUFFER, bytes, false);
        if (chunk == nullptr)
            return;
        ExpandGLES2Quads(m_Indices.data() + firstIndex, quads, reinterpret_cast<uint16_t*>(chunk));
        // The commit has to come before the draw: it uploads or unmaps the chunk and tells which
        // buffer holds it. The null indices passed below then mean offset 0 in that buffer.
        const uint32_t buffer = stream.CommitStreamChunk(bytes, false);
        DrawIndexed(channels, nullptr, buffer, quads * 6, kPrimitiveTriangles, vertexCount);
        return;
    }
    // After a context loss m_IndexBuffer is 0 while m_IndicesInBuffer is true, so neither branch
    // runs and nothing is drawn until the indices are uploaded again.
    if (m_IndexBuffer != 0)
        DrawIndexed(channels, reinterpret_cast<const void*>(uintptr_t(firstIndexByte)), m_IndexBuffer, indexCount, topology, vertexCount);
    else if (!m_IndicesInBuffer)
        DrawIndexed(channels, m_Indices.data() + firstIndex, 0, indexCount, topology, vertexCount);
}

void GLES2VBO::DrawCustomIndexed(const ChannelAssigns& channels, const uint16_t* indices, uint32_t indexCount, GfxPrimitiveType topology,
                                 uint32_t, uint32_t, uint32_t drawVertexCount)
{
    GfxDeviceGLES20* device = GetGfxDeviceGLES20();
    if (device == nullptr || indices == nullptr)
        return;
    if (GetGLES2DeviceCaps().clientIndices)
    {
        DrawIndexed(channels, indices, 0, indexCount, topology, drawVertexCount);
        return;
    }
    // Without client-memory indices the caller's indices go through a stream buffer.
    DynamicGLES2VBO& stream = GLES2StreamBuffer(*device);
    const size_t bytes = size_t(indexCount) * 2;
    // Force is true because client vertices may be in use while client indices are not; without it
    // the chunk would land in client memory. The commit below must pass the same value.
    uint8_t* chunk = stream.GetStreamChunk(GL_ELEMENT_ARRAY_BUFFER, bytes, true);
    if (chunk == nullptr)
        return;
    std::memcpy(chunk, indices, bytes);
    const uint32_t buffer = stream.CommitStreamChunk(bytes, true);
    DrawIndexed(channels, nullptr, buffer, indexCount, topology, drawVertexCount);
}

// Gives the caller write access to one stream, straight into the GL buffer where the device can
// map it, else through the CPU copy of BufferedVBO. The buffer chosen here is also the one
// UnmapVertexStream finishes and later draws read.
bool GLES2VBO::MapVertexStream(VertexStreamData& outData, unsigned stream)
{
    if (stream >= kMaxVertexStreams)
        return false;
    const bool dynamic = GetVertexStreamMode(stream) == kStreamModeDynamic;
    // Dynamic data moves to the next copy, so the write does not have to wait for draws still
    // using the previous one.
    if (dynamic && m_VerticesInBuffer)
        m_CurrentVertexBuffer = (m_CurrentVertexBuffer + 1) % kGLES2DynamicBufferCount;
    else
        m_CurrentVertexBuffer = 0;
    const StreamLayout& layout = m_StreamLayouts[stream];
    const size_t size = size_t(layout.stride) * size_t(m_VertexCount);
    // True when this stream alone fills the buffer. Plain buffer mapping has no range, so it is
    // used only in that case; range mapping can also take a stream in the middle.
    const bool whole = layout.offset == 0 && size == m_VertexBytes;
    const GLES2DeviceCaps& caps = GetGLES2DeviceCaps();
    const uint32_t name = m_VertexBuffers[m_CurrentVertexBuffer];
    if (m_VerticesInBuffer && name != 0 && layout.channelMask != 0 && (caps.bufferRangeMapping || (whole && caps.bufferMapping)))
    {
        gGL.BindBuffer(GL_ARRAY_BUFFER, name);
        uint8_t* pointer = nullptr;
        if (caps.bufferRangeMapping)
        {
            auto mapRange = GLExtension<GLES2MapBufferRangeFunction>(kGLExtMapBufferRange);
            // Both flags let GL throw away the old contents, so the caller has to write everything
            // it maps. The whole-buffer flag is kept for a stream that covers all of it, as it
            // would discard the other streams too.
            const GLbitfield access = GL_MAP_WRITE_BIT | (whole ? GL_MAP_INVALIDATE_BUFFER_BIT : GL_MAP_INVALIDATE_RANGE_BIT);
            pointer = mapRange != nullptr ? static_cast<uint8_t*>(mapRange(GL_ARRAY_BUFFER, GLintptr(layout.offset), GLsizeiptr(size), access)) : nullptr;
        }
        else
        {
            pointer = static_cast<uint8_t*>(GLES2MapWholeBuffer(GL_ARRAY_BUFFER));
            if (pointer != nullptr)
                pointer += layout.offset;
        }
        gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
        if (pointer == nullptr)
            return false;
        outData.buffer = pointer;
        outData.channelMask = layout.channelMask;
        outData.stride = layout.stride;
        outData.vertexCount = uint32_t(m_VertexCount);
        // GL holds the data from now on; the copy would only go stale.
        FreeCopy();
        m_IsStreamMapped[stream] = 1;
        // Remembers that plain mapping was used. Without range mapping, UnmapVertexStream needs
        // this to tell a mapped buffer from a write into the CPU copy.
        m_MappedWhole = !caps.bufferRangeMapping;
        return true;
    }
    return BufferedVBO::MapVertexStream(outData, stream);
}

// Finishes what MapVertexStream began: a mapped buffer is unmapped, while a write into the CPU
// copy is uploaded to the current buffer. Client memory needs neither, since the draw reads it
// directly.
void GLES2VBO::UnmapVertexStream(unsigned stream)
{
    BufferedVBO::UnmapVertexStream(stream);
    if (!m_VerticesInBuffer)
        return;
    const uint32_t name = m_VertexBuffers[m_CurrentVertexBuffer];
    if (name == 0)
        return;
    const GLES2DeviceCaps& caps = GetGLES2DeviceCaps();
    gGL.BindBuffer(GL_ARRAY_BUFFER, name);
    if (caps.bufferRangeMapping || (caps.bufferMapping && m_MappedWhole))
        GLES2UnmapBuffer(GL_ARRAY_BUFFER);
    else if (m_Data != nullptr)
        UpdateGLES2Buffer(GL_ARRAY_BUFFER, m_VertexBytes, m_Data);
    gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
    m_MappedWhole = false;
}

void GLES2VBO::ReleaseAPIObjects()
{
    // The old context took the names with it; the records of them go too.
    for (uint32_t& name : m_VertexBuffers)
    {
        UnregisterGLES2Buffer(name);
        name = 0;
    }
    UnregisterGLES2Buffer(m_IndexBuffer);
    m_IndexBuffer = 0;
    // This test must run before m_VerticesInBuffer is set below, as it asks where the vertices
    // were until now.
    if (!m_VerticesInBuffer)
        FreeCopy();
    // Both report lost now, client memory too, so the owner uploads again.
    m_VerticesInBuffer = true;
    m_IndicesInBuffer = true;
    m_CurrentVertexBuffer = 0;
}

// Rebuilds in a new context from what the CPU still holds. Vertices whose copy was freed after the
// upload cannot come back here; DrawIndexed skips the mesh while its buffer name is 0, until the
// owner uploads again.
void GLES2VBO::Recreate()
{
    ReleaseAPIObjects();
    if (m_Data != nullptr && GetDataSize() > 0)
        UploadVertices(true);
    if (m_IndexBufferBytes > 0 || !m_Indices.empty())
        UploadIndices();
}

// For a context that is still alive: the names are really deleted, unlike in ReleaseAPIObjects,
// which only forgets them.
void GLES2VBO::ReleaseDeviceStorage()
{
    for (uint32_t& name : m_VertexBuffers)
        DeleteGLES2Buffer(name);
    DeleteGLES2Buffer(m_IndexBuffer);
    gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

// ---- DynamicGLES2VBO ----

DynamicGLES2VBO::DynamicGLES2VBO(GfxDeviceGLES20& device) : m_Device(device)
{
    const GLES2DeviceCaps& caps = GetGLES2DeviceCaps();
    // Starting sizes in bytes; GrowArea replaces an area when a larger chunk is asked for.
    if (caps.clientVertices)
    {
        GrowArea(m_ClientVertices, m_ClientVertexCapacity, 8096);
        GrowArea(m_ClientIndices, m_ClientIndexCapacity, 4096);
    }
    // Rings serve whatever client memory does not: every chunk without client vertices, and
    // forced index streams without client indices.
    if (caps.clientVertices && caps.clientIndices)
        return;
    // Mapped streaming needs one ring per kind, as each lock gives its buffer fresh storage. The
    // large slots stay unused, and ChooseRing then falls back to the small one.
    if (caps.mappedStreaming)
    {
        m_Rings[0][0] = new StreamRingGLES20(GL_ARRAY_BUFFER, 1, 32768, true);
        m_Rings[1][0] = new StreamRingGLES20(GL_ELEMENT_ARRAY_BUFFER, 1, 8096, true);
        return;
    }
    // The first index separates vertices from indices, the second small from large. Small chunks
    // thus do not use up the large buffers, and each ring cycles on its own.
    m_Rings[0][0] = new StreamRingGLES20(GL_ARRAY_BUFFER, 32, 8096, false);
    m_Rings[1][0] = new StreamRingGLES20(GL_ELEMENT_ARRAY_BUFFER, 16, 4096, false);
    m_Rings[0][1] = new StreamRingGLES20(GL_ARRAY_BUFFER, 32, 32768, false);
    m_Rings[1][1] = new StreamRingGLES20(GL_ELEMENT_ARRAY_BUFFER, 32, 16384, false);
}

DynamicGLES2VBO::~DynamicGLES2VBO()
{
    KYREL_FREE(kMemDynamicGeometry, m_ClientVertices);
    KYREL_FREE(kMemDynamicGeometry, m_ClientIndices);
    for (auto& pair : m_Rings)
        for (StreamRingGLES20*& ring : pair)
        {
            delete ring;
            ring = nullptr;
        }
    DeleteGLES2Buffer(m_QuadIndexBuffer);
    KYREL_FREE(kMemDynamicGeometry, m_QuadIndices);
}

const StreamRingGLES20* DynamicGLES2VBO::GetRing(bool index, bool large) const
{
    return m_Rings[index ? 1 : 0][large ? 1 : 0];
}

void DynamicGLES2VBO::Recreate()
{
    // Only the GL name is forgotten. m_QuadIndices stays, so the next quad draw fills a new buffer
    // without computing the indices again.
    UnregisterGLES2Buffer(m_QuadIndexBuffer);
    m_QuadIndexBuffer = 0;
    for (auto& pair : m_Rings)
        for (StreamRingGLES20* ring : pair)
            if (ring != nullptr)
                ring->Recreate();
}

// Makes the area at least bytes big and never shrinks it. Growing frees the old block without
// copying, so its contents and pointers to it are lost; each chunk must be written afresh.
uint8_t* DynamicGLES2VBO::GrowArea(uint8_t*& area, size_t& capacity, size_t bytes)
{
    if (area == nullptr || capacity < bytes)
    {
        KYREL_FREE(kMemDynamicGeometry, area);
        area = static_cast<uint8_t*>(KYREL_MALLOC_ALIGNED(kMemDynamicGeometry, bytes, 32));
        capacity = bytes;
    }
    return area;
}

StreamRingGLES20* DynamicGLES2VBO::ChooseRing(bool index, size_t bytes)
{
    StreamRingGLES20* small = m_Rings[index ? 1 : 0][0];
    StreamRingGLES20* large = m_Rings[index ? 1 : 0][1];
    // The large ring is taken when the chunk is over twice the small buffer or at least half the
    // large one. With vertex buffers at their starting sizes of 8096 and 32768, 10000 bytes stay
    // in the small ring, whose buffer grows, and 20000 go to the large one.
    if (large != nullptr && (small == nullptr || 2 * small->GetCurrentBufferSize() < bytes || bytes >= large->GetCurrentBufferSize() / 2))
        return large;
    return small;
}

// Hands out memory for one chunk, to be followed by CommitStreamChunk with the same force value. A
// single m_PendingRing links the two calls, so chunks cannot be nested.
uint8_t* DynamicGLES2VBO::GetStreamChunk(uint32_t target, size_t bytes, bool force)
{
    const bool index = target == GL_ELEMENT_ARRAY_BUFFER;
    if (m_ClientVertices != nullptr && !force)
        return index ? GrowArea(m_ClientIndices, m_ClientIndexCapacity, bytes) : GrowArea(m_ClientVertices, m_ClientVertexCapacity, bytes);
    m_PendingRing = ChooseRing(index, bytes);
    if (m_PendingRing == nullptr)
    {
        // No ring to force into (client memory serves everything): client memory it is.
        return index ? GrowArea(m_ClientIndices, m_ClientIndexCapacity, bytes) : GrowArea(m_ClientVertices, m_ClientVertexCapacity, bytes);
    }
    return m_PendingRing->Lock(bytes);
}

// Returns the buffer to draw from, or 0 when the chunk sits in client memory and is drawn by
// address. Clearing m_PendingRing keeps a second commit from uploading again.
uint32_t DynamicGLES2VBO::CommitStreamChunk(size_t bytes, bool force)
{
    if ((m_ClientVertices != nullptr && !force) || m_PendingRing == nullptr)
        return 0;
    StreamRingGLES20* ring = m_PendingRing;
    m_PendingRing = nullptr;
    ring->Commit(bytes);
    return ring->GetDrawBuffer();
}

// Reserves room for a chunk before its real size is known; SubmitChunk later commits what was
// used. m_LastRenderMode and m_LastChunkStride must already describe this chunk, since the quad
// check and the sizes depend on them.
bool DynamicGLES2VBO::AllocateChunk(uint32_t maxVertices, uint32_t maxIndices, void** outVertices, void** outIndices)
{
    // Quads are drawn with a shared index buffer that covers kGLES2ChunkQuadLimit quads; a larger
    // chunk would read past its end.
    if (m_LastRenderMode == kDrawQuads && maxVertices / 4 > kGLES2ChunkQuadLimit)
    {
        ErrorString("Dynamic quad chunk larger than the quad index buffer; refused");
        return false;
    }
    // Rounds up to whole kilobytes: 100 vertices of 24 bytes are 2400, reserved as 3072. An
    // unknown count of 0 reserves room for 8 vertices.
    const size_t vertexBytes = (size_t(m_LastChunkStride) * (maxVertices != 0 ? maxVertices : 8) + 1023) & ~size_t(1023);
    m_ChunkVertexRing = nullptr;
    m_ChunkIndexRing = nullptr;
    if (m_ClientVertices != nullptr)
        *outVertices = GrowArea(m_ClientVertices, m_ClientVertexCapacity, vertexBytes);
    else
    {
        m_ChunkVertexRing = ChooseRing(false, vertexBytes);
        *outVertices = m_ChunkVertexRing != nullptr ? m_ChunkVertexRing->Lock(vertexBytes) : nullptr;
        if (*outVertices == nullptr)
            return false;
    }
    if (outIndices == nullptr || maxIndices == 0)
        return true;
    const size_t indexBytes = (size_t(maxIndices) * 2 + 1023) & ~size_t(1023);
    if (m_ClientIndices != nullptr && m_ClientVertices != nullptr)
    {
        *outIndices = GrowArea(m_ClientIndices, m_ClientIndexCapacity, indexBytes);
        return true;
    }
    m_ChunkIndexRing = ChooseRing(true, indexBytes);
    *outIndices = m_ChunkIndexRing != nullptr ? m_ChunkIndexRing->Lock(indexBytes) : nullptr;
    return *outIndices != nullptr;
}

// Passes the sizes actually written to the rings; with client memory both ring pointers are null
// and there is nothing to send. The rings are committed even for an empty chunk, which also ends a
// mapping left open by Lock.
void DynamicGLES2VBO::SubmitChunk(uint32_t actualVertices, uint32_t actualIndices)
{
    if (m_ChunkVertexRing != nullptr)
        m_ChunkVertexRing->Commit(size_t(actualVertices) * m_LastChunkStride);
    if (m_ChunkIndexRing != nullptr)
        m_ChunkIndexRing->Commit(size_t(actualIndices) * 2);
    const int mode = m_LastRenderMode;
    // Strips and quads can be drawn from vertices alone; the other modes need indices. Clearing
    // the channel mask marks the chunk as having nothing to draw.
    if (actualVertices == 0 || !(mode == kDrawTriangleStrip || mode == kDrawQuads || actualIndices > 0))
        m_LastChunkChannels = 0;
}

// Draws the chunk last submitted, from its ring buffers or the client areas. It changes no chunk
// data, so the same chunk can be drawn again until the next allocation.
void DynamicGLES2VBO::DrawSubmittedChunk(const ChannelAssigns& channels)
{
    const int mode = m_LastRenderMode;
    const uint32_t v = m_LastChunkVertices;
    const uint32_t i = m_LastChunkIndices;
    // With a ring, null means offset 0 in the bound index buffer; otherwise this is the address of
    // the client indices.
    const void* indices = m_ChunkIndexRing != nullptr ? nullptr : m_ClientIndices;
    uint32_t indexBuffer = m_ChunkIndexRing != nullptr ? m_ChunkIndexRing->GetDrawBuffer() : 0;
    const uint32_t vertexBuffer = m_ChunkVertexRing != nullptr ? m_ChunkVertexRing->GetDrawBuffer() : 0;
    if (mode == kDrawQuads)
    {
        // Built on the first quad draw and kept, since the index pattern is the same for every
        // quad chunk. It is made again when Recreate has dropped the name.
        if (m_QuadIndexBuffer == 0)
        {
            const size_t bytes = size_t(kGLES2ChunkQuadLimit) * 12;
            if (m_QuadIndices == nullptr)
            {
                m_QuadIndices = static_cast<uint16_t*>(KYREL_MALLOC(kMemDynamicGeometry, bytes));
                FillGLESQuadIndices(m_QuadIndices, kGLES2ChunkQuadLimit);
            }
            gGL.GenBuffers(1, &m_QuadIndexBuffer);
            gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_QuadIndexBuffer);
            gGL.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(bytes), m_QuadIndices, GL_STATIC_DRAW);
            RegisterGLES2Buffer(m_QuadIndexBuffer, bytes, this);
        }
        indexBuffer = m_QuadIndexBuffer;
        indices = nullptr;
    }
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    gGL.BindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    uintptr_t pointers[kShaderChannelCount] = {};
    int strides[kShaderChannelCount] = {};
    int counts[kShaderChannelCount] = {};
    uint32_t types[kShaderChannelCount] = {};
    // Bytes and component counts per channel: 12 bytes are three floats, 8 are two, 16 are four,
    // and the 4-byte entry is four unsigned bytes.
    static const int kSizes[kShaderChannelCount] = {12, 12, 4, 8, 8, 16};
    static const int kCounts[kShaderChannelCount] = {3, 3, 4, 2, 2, 4};
    uintptr_t offset = vertexBuffer != 0 ? 0 : uintptr_t(m_ClientVertices);
    for (int c = 0; c < kShaderChannelCount; c++)
    {
        // Absent channels take no space, so the offsets depend on the mask. With bits 0, 2 and 3
        // set, the channels start at 0, 12 and 16 and a vertex takes 24 bytes. The writer must
        // pack them in this same order.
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
    // Four vertices give six indices and two triangles: 8 vertices are drawn with 12 indices and
    // counted as 4 triangles.
    case kDrawQuads: count = (v / 4) * 6; primitives = int(v / 2); break;
    case kDrawIndexedTriangleStrip: glMode = GL_TRIANGLE_STRIP; primitives = i >= 3 ? int(i) - 2 : 0; topology = kPrimitiveTriangleStrip; break;
    case kDrawIndexedLines: glMode = GL_LINES; primitives = int(i / 2); topology = kPrimitiveLines; break;
    case kDrawIndexedPoints: glMode = GL_POINTS; primitives = int(i); topology = kPrimitivePoints; break;
    // Both modes go to GL as a plain triangle list, so the index count is divided by three to get
    // the number of triangles.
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
    gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
}
