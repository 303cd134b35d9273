/*
 * Feeds vertex and index data to OpenGL ES 3.0 draws in two ways. Mesh data is uploaded into
 * pooled buffers with CPU copies beside them, and a draw resolves shader channels to attribute
 * slots, binds them, issues the GL call and records the render on the buffers used. Rewriting a
 * stream moves on to another of its three buffers when the current one is in flight. Per-frame
 * geometry goes through a strict sequence instead: allocate a chunk, let the caller fill it,
 * submit the real counts, then draw. Both paths leave the element array binding at 0, which draws
 * from client memory depend on.
 */
#include "Runtime/GfxDevice/GLES30/VBOGLES30.h"
#include <cstring>
#include "Runtime/GfxDevice/GLES/GLESCapabilities.h"
#include "Runtime/GfxDevice/GLES/GLESDeviceShared.h"
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/GLES30/DataBufferGLES30.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Utilities/TimeBase.h"

namespace
{
// Indexed by attribute slot, giving the ChannelAssigns component that feeds it. Slot 1 is the one
// ColorFedFromColor tests, and slots from 3 on are the ones AddTexGenFeeds overwrites for texture
// units, so reordering entries breaks both.
const int kAttributeComponentsGLES3[kGLES3MaxAttributes] = {1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12};
const uint32_t kMapStreamAccess = 0x2A;  // write, invalidate buffer, unsynchronized
const uint32_t kMapChunkAccess = 0x3A;   // the same with explicit flushes
const int kQuadChunkVertexLimit = 65536; // quad indices are 16 bits

uint32_t RoundUp64(uint32_t bytes)
{
    // Adding 63 and clearing the low six bits gives the next multiple of 64: 0 stays 0, 1 becomes
    // 64, 64 stays 64 and 65 becomes 128.
    return (bytes + 63u) & ~63u;
}

// Strips of fewer than three elements draw nothing, so they count nothing.
int GLES3PrimitiveCount(int topology, int count)
{
    switch (topology)
    {
    case kPrimitiveTriangles: return count / 3;
    case kPrimitiveTriangleStrip: return count >= 3 ? count - 2 : 0;
    // The division comes first so that an incomplete quad is dropped: 7 indices make 1 quad, hence
    // 2 triangles.
    case kPrimitiveQuads: return count / 4 * 2;
    case kPrimitiveLines: return count / 2;
    case kPrimitiveLineStrip: return count >= 2 ? count - 1 : 0;
    case kPrimitivePoints: return count;
    default: return 0;
    }
}

uint8_t AttributeTypeOf(const ChannelInfo& channel)
{
    // Colours get type code 2 whatever their numeric format is. Other formats up to 3 pass through
    // as their own code, and anything above falls back to 0.
    return channel.format == kVertexChannelFormatColor ? 2 : (channel.format <= 3 ? channel.format : 0);
}

uint8_t AttributeComponentsOf(const ChannelInfo& channel)
{
    // A colour counts as four components regardless of the dimension stored in the channel.
    return channel.format == kVertexChannelFormatColor ? 4 : channel.dimension;
}

bool ColorFedFromColor(const ChannelAssigns& channels)
{
    // True when slot 1 really reads the colour channel, not when some other channel has been
    // assigned to it.
    return channels.GetSourceForTarget(kAttributeComponentsGLES3[1]) == kShaderChannelColor;
}

// Texture-coordinate generation on the fixed-function path reads positions or normals.
void AddTexGenFeeds(const GfxDeviceGLES30& device, VertexAttributeSetupGLES3& setup, uint32_t availableChannels, int positionSlot, int normalSlot)
{
    int units = device.GetTextureUnitCount();
    // Unit i feeds slot 3 + i, so eight units reach slots 3 to 10. The check against
    // kGLES3MaxAttributes below guards the array bounds separately.
    if (units > 8)
        units = 8;
    if ((availableChannels & (1u << kShaderChannelVertex)) && device.IsPositionRequiredForTexGenAny())
        for (int i = 0; i < units; i++)
            if (device.IsPositionRequiredForTexGen(i) && 3 + i < kGLES3MaxAttributes)
            {
                // The whole attribute is copied, buffer name, offset and stride included, so the
                // slot reads the same memory as the position. Whatever FillAttributes or
                // DrawSubmittedChunk had put in the slot is replaced.
                setup.enabledMask |= 1u << (3 + i);
                setup.buffers[3 + i] = setup.buffers[positionSlot];
                setup.attributes[3 + i] = setup.attributes[positionSlot];
            }
    // This pass runs after the position pass, so a unit that asks for both ends up with the
    // normal.
    if ((availableChannels & (1u << kShaderChannelNormal)) && device.IsNormalRequiredForTexGenAny())
        for (int i = 0; i < units; i++)
            if (device.IsNormalRequiredForTexGen(i) && 3 + i < kGLES3MaxAttributes)
            {
                setup.enabledMask |= 1u << (3 + i);
                setup.buffers[3 + i] = setup.buffers[normalSlot];
                setup.attributes[3 + i] = setup.attributes[normalSlot];
            }
}
} // namespace

int GetGLES3AttributeComponent(int attribute)
{
    // Out-of-range slots, negative ones included, give -1 instead of reading outside the table.
    return attribute >= 0 && attribute < kGLES3MaxAttributes ? kAttributeComponentsGLES3[attribute] : -1;
}

// ---- GLES3VBO ----

GLES3VBO::~GLES3VBO()
{
    // This covers the vertex streams alone, so the index buffer has to be released separately
    // below.
    ReleaseDeviceStorage();
    if (m_IndexBuffer != nullptr)
        GetDataBufferPoolGLES30().Release(m_IndexBuffer);
    m_IndexBuffer = nullptr;
    if (m_ListNode.IsLinked())
        m_ListNode.Unlink();
}

void GLES3VBO::FreeStreams()
{
    for (Stream& stream : m_VertexStreams)
    {
        for (DataBufferGLES30*& buffer : stream.buffers)
        {
            GetDataBufferPoolGLES30().Release(buffer);
            buffer = nullptr;
        }
        stream.current = 0;
        // Swapping with an empty vector gives the memory back, whereas clear() would keep the
        // capacity.
        std::vector<uint8_t>().swap(stream.cpuCopy);
    }
}

void GLES3VBO::ReleaseDeviceStorage()
{
    // The index buffer and its CPU copy survive this call, as do the channel masks and strides of
    // the streams.
    FreeStreams();
}

void GLES3VBO::UpdateVertexData(const VertexBufferData& data)
{
    // Everything old goes first, so a stream missing from the new data keeps no buffer and the
    // rotation starts again at index 0.
    FreeStreams();
    for (int s = 0; s < kMaxVertexStreams; s++)
    {
        Stream& stream = m_VertexStreams[s];
        const StreamInfo& info = data.streams[s];
        // The mask is stored even when it is 0, because FillAttributes and MapVertexStream use it
        // to tell that the stream is absent.
        stream.channelMask = info.channelMask;
        stream.stride = info.stride;
        if (info.channelMask == 0)
            continue;
        const int size = data.vertexCount * info.stride;
        const int usage = m_StreamModes[s] == kStreamModeDynamic ? kDataBufferDynamicVertex : kDataBufferStaticVertex;
        DataBufferGLES30* buffer = GetDataBufferPoolGLES30().Acquire(size, usage);
        stream.buffers[stream.current] = buffer;
        const uint8_t* bytes = data.buffer != nullptr ? data.buffer + info.offset : nullptr;
        // A stream described past the end of the data is not read: it gets storage only.
        if (bytes != nullptr && uint64_t(info.offset) + uint64_t(size) > uint64_t(data.bufferSize < 0 ? 0 : data.bufferSize))
        {
            ErrorString("GLES3VBO: vertex stream outside the vertex data ignored");
            bytes = nullptr;
        }
        // The CPU copy made next has the full stream size even without source bytes, zero-filled
        // in that case. MapVertexStream may hand it out as the area to write, and Recreate takes
        // the size of the new buffer from it.
        buffer->Upload(size, bytes);
        if (bytes != nullptr)
            stream.cpuCopy.assign(bytes, bytes + size);
        else
            stream.cpuCopy.assign(size_t(size), 0);
    }
    m_VertexCount = data.vertexCount;
    for (int c = 0; c < kShaderChannelCount; c++)
        m_ChannelLayout[c] = data.channels[c];
}

void GLES3VBO::UpdateIndexData(const IndexBufferData& data)
{
    // A null pointer or a negative count is treated as zero indices, which also keeps the pointer
    // range given to assign() below valid.
    const int count = data.indices != nullptr && data.count > 0 ? data.count : 0;
    // A buffer in flight is exchanged for another from the pool instead of being overwritten;
    // otherwise the existing one is reused.
    if (m_IndexBuffer != nullptr && m_IndexBuffer->IsInFlight())
    {
        GetDataBufferPoolGLES30().Release(m_IndexBuffer);
        m_IndexBuffer = nullptr;
    }
    if (m_IndexBuffer == nullptr)
        m_IndexBuffer = GetDataBufferPoolGLES30().Acquire(count * 2, m_IndicesDynamic ? kDataBufferDynamicIndex : kDataBufferStaticIndex);
    m_IndexBuffer->Upload(count * 2, data.indices);
    // Besides serving Recreate, this copy sets the range limit in DrawVBO and is the source for
    // its quad expansion.
    m_CPUIndices.assign(data.indices, data.indices + count);
}

void GLES3VBO::FillAttributes(const ChannelAssigns& channels, VertexAttributeSetupGLES3& setup) const
{
    // Union of the channels present in the streams; a slot whose source channel is not in it stays
    // disabled.
    uint32_t available = 0;
    for (const Stream& stream : m_VertexStreams)
        available |= stream.channelMask;
    int positionSlot = -1, normalSlot = -1;
    for (int a = 0; a < kGLES3MaxAttributes; a++)
    {
        // Resolution goes from slot to component to source channel, and then through the channel
        // layout to a stream and an offset in it.
        const int source = channels.GetSourceForTarget(kAttributeComponentsGLES3[a]);
        if (source < 0 || source >= kShaderChannelCount || !(available & (1u << source)))
            continue;
        const ChannelInfo& info = m_ChannelLayout[source];
        if (!info.IsValid() || info.stream >= kMaxVertexStreams)
            continue;
        const Stream& stream = m_VertexStreams[info.stream];
        // The current buffer is looked up for every draw, since MapVertexStream and
        // GetTransformFeedbackTarget may have rotated the stream since the last one.
        const DataBufferGLES30* buffer = stream.buffers[stream.current];
        setup.enabledMask |= 1u << a;
        setup.buffers[a] = buffer != nullptr ? buffer->GetName() : 0;
        // With a buffer bound the pointer is a byte offset into it, not an address.
        setup.attributes[a].pointer = info.offset;
        setup.attributes[a].type = AttributeTypeOf(info);
        setup.attributes[a].components = AttributeComponentsOf(info);
        setup.attributes[a].stride = uint16_t(stream.stride);
        if (source == kShaderChannelVertex)
            positionSlot = a;
        if (source == kShaderChannelNormal)
            normalSlot = a;
    }
    // Texgen feeds copy the position or normal attribute; without one bound they have no source.
    if (positionSlot < 0)
        available &= ~(1u << kShaderChannelVertex);
    if (normalSlot < 0)
        available &= ~(1u << kShaderChannelNormal);
    // Slot 0 stands in for a missing position or normal merely to keep the index valid. The
    // channel bit was cleared above, so that slot is not copied.
    AddTexGenFeeds(m_Device, setup, available, positionSlot < 0 ? 0 : positionSlot, normalSlot < 0 ? 0 : normalSlot);
}

void GLES3VBO::DrawIndexBuffer(const ChannelAssigns& channels, DataBufferGLES30* indices, uint32_t firstByte, uint32_t count, int topology,
                               uint32_t vertexCount)
{
    // Colour presence and topology are set on the device before BeforeDrawCall, and usability is
    // asked after it. A draw that is not usable leaves before any attribute or buffer is bound.
    m_Device.SetVertexColorsPresent(ColorFedFromColor(channels));
    m_Device.SetTopology(topology);
    m_Device.BeforeDrawCall(false);
    if (!m_Device.IsDrawUsable())
        return;
    VertexAttributeSetupGLES3 setup;
    FillAttributes(channels, setup);
    m_Device.BindVertexAttributes(setup);
    // Too few indices, such as 2 for a triangle list, give 0 here and skip the GL call and the
    // statistics, though the renders below are still recorded.
    const int primitives = GLES3PrimitiveCount(topology, int(count));
    if (primitives > 0)
    {
        // While an element buffer is bound, the last argument of DrawElements is an offset into
        // it, which is why firstByte is cast to a pointer.
        gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices->GetName());
        // The ticks measure the CPU time spent inside the GL call, not the time the GPU takes to
        // draw.
        const uint64_t start = GetAbsoluteTimeTicks();
        gGL.DrawElements(GLESPrimitiveMode(topology), GLsizei(count), GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(uintptr_t(firstByte)));
        m_Device.GetStats().AddDrawTicks(int64_t(GetAbsoluteTimeTicks() - start));
        // A binding left here would make GL read the client index pointers of DynamicGLES3VBO as
        // offsets into this buffer.
        gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        m_Device.GetStats().AddDrawCall(primitives, int(vertexCount));
    }
    // The current buffer of every stream is recorded, including streams that no attribute of this
    // draw read from.
    for (Stream& stream : m_VertexStreams)
        if (stream.buffers[stream.current] != nullptr)
            stream.buffers[stream.current]->RecordRender();
    indices->RecordRender();
}

void GLES3VBO::DrawVBO(const ChannelAssigns& channels, uint32_t firstIndexByte, uint32_t indexCount, GfxPrimitiveType topology, uint32_t,
                       uint32_t vertexCount)
{
    // The range must lie inside the uploaded indices: GL would read past the buffer otherwise.
    if (m_IndexBuffer == nullptr || (firstIndexByte & 1u) != 0 || uint64_t(firstIndexByte / 2) + indexCount > m_CPUIndices.size())
    {
        ErrorString("GLES3VBO: draw outside the uploaded indices refused");
        return;
    }
    // OpenGL ES has no quad primitive, so the quads are rewritten as triangle lists from the CPU
    // copy of the indices.
    if (topology == kPrimitiveQuads)
    {
        // One to three leftover indices are dropped, and a draw with no complete quad ends without
        // error.
        const uint32_t quads = indexCount / 4;
        if (quads == 0)
            return;
        std::vector<uint16_t> triangles(size_t(quads) * 6);
        const uint16_t* in = m_CPUIndices.data() + firstIndexByte / 2;
        for (uint32_t q = 0; q < quads; q++)
        {
            const uint16_t* quad = in + q * 4;
            uint16_t* out = &triangles[size_t(q) * 6];
            // The quad is split along the diagonal from its first to its third corner, keeping the
            // winding: 10, 11, 12, 13 becomes 10, 11, 12 and 10, 12, 13.
            out[0] = quad[0];
            out[1] = quad[1];
            out[2] = quad[2];
            out[3] = quad[0];
            out[4] = quad[2];
            out[5] = quad[3];
        }
        // Each quad takes 12 bytes, six indices of two bytes. The temporary buffer holds just the
        // requested range, so the draw starts at byte 0 of it.
        DataBufferGLES30* temporary = GetDataBufferPoolGLES30().Acquire(int(quads * 12), kDataBufferDynamicIndex);
        temporary->Upload(int(quads * 12), triangles.data());
        DrawIndexBuffer(channels, temporary, 0, quads * 6, kPrimitiveTriangles, vertexCount);
        // The buffer goes back after DrawIndexBuffer has recorded the render on it, so this order
        // must stay.
        GetDataBufferPoolGLES30().Release(temporary);
        return;
    }
    DrawIndexBuffer(channels, m_IndexBuffer, firstIndexByte, indexCount, topology, vertexCount);
}

void GLES3VBO::DrawCustomIndexed(const ChannelAssigns& channels, const uint16_t* indices, uint32_t indexCount, GfxPrimitiveType topology,
                                 uint32_t vertexRangeBegin, uint32_t vertexRangeEnd, uint32_t)
{
    if (indices == nullptr || indexCount == 0)
        return;
    DataBufferGLES30* temporary = GetDataBufferPoolGLES30().Acquire(int(indexCount * 2), kDataBufferDynamicIndex);
    temporary->Upload(int(indexCount * 2), indices);
    // The vertex range serves the draw statistics alone; the indices are not checked against it.
    DrawIndexBuffer(channels, temporary, 0, indexCount, topology, vertexRangeEnd - vertexRangeBegin);
    GetDataBufferPoolGLES30().Release(temporary);
}

void GLES3VBO::Recreate()
{
    DataBufferPoolGLES30& pool = GetDataBufferPoolGLES30();
    if (m_IndexBuffer != nullptr)
    {
        // The old GL name belongs to the lost context, so the object is abandoned and deleted
        // rather than released to the pool, where it could be handed out again.
        m_IndexBuffer->Abandon();
        delete m_IndexBuffer;
        m_IndexBuffer = pool.Acquire(int(m_CPUIndices.size() * 2), m_IndicesDynamic ? kDataBufferDynamicIndex : kDataBufferStaticIndex);
        m_IndexBuffer->Upload(int(m_CPUIndices.size() * 2), m_CPUIndices.data());
    }
    for (int s = 0; s < kMaxVertexStreams; s++)
    {
        Stream& stream = m_VertexStreams[s];
        for (DataBufferGLES30*& buffer : stream.buffers)
        {
            if (buffer != nullptr)
            {
                buffer->Abandon();
                delete buffer;
                buffer = nullptr;
            }
        }
        // One buffer is rebuilt per stream, in slot 0. The other two slots stay null until a
        // rotation needs them.
        stream.current = 0;
        const int size = int(stream.cpuCopy.size());
        if (size > 0)
        {
            const int usage = m_StreamModes[s] == kStreamModeDynamic ? kDataBufferDynamicVertex : kDataBufferStaticVertex;
            stream.buffers[0] = pool.Acquire(size, usage);
            stream.buffers[0]->Upload(size, stream.cpuCopy.data());
        }
    }
}

bool GLES3VBO::MapVertexStream(VertexStreamData& outData, unsigned s)
{
    // Streams that do not exist are refused, and outData is left untouched.
    if (s >= kMaxVertexStreams || m_VertexStreams[s].channelMask == 0)
        return false;
    Stream& stream = m_VertexStreams[s];
    const int size = m_VertexCount * stream.stride;
    DataBufferGLES30* current = stream.buffers[stream.current];
    // Stream mappings are unsynchronized, so GL does not wait for draws still reading the buffer.
    // Moving on from a buffer in flight, in the order 0, 1, 2, 0, keeps the write away from it.
    if (current != nullptr && current->IsInFlight())
    {
        stream.current = (stream.current + 1) % 3;
        if (stream.buffers[stream.current] == nullptr)
            stream.buffers[stream.current] =
                GetDataBufferPoolGLES30().Acquire(size, m_StreamModes[s] == kStreamModeDynamic ? kDataBufferDynamicVertex : kDataBufferStaticVertex);
    }
    // A failed map falls back to the CPU copy, uploaded at unmap: nothing writes through null.
    uint8_t* pointer = nullptr;
    if (m_Device.UsesMappedStreams())
        pointer = static_cast<uint8_t*>(stream.buffers[stream.current]->Map(0, size, kMapStreamAccess));
    // Remembered for UnmapVertexStream, which has to unmap in one case and upload the CPU copy in
    // the other.
    m_StreamUsesMap[s] = pointer != nullptr;
    if (pointer == nullptr)
        pointer = stream.cpuCopy.data();
    // The caller must write the whole stream: a mapped buffer was invalidated, so its former
    // contents cannot be relied on.
    outData.buffer = pointer;
    outData.channelMask = stream.channelMask;
    outData.stride = uint32_t(stream.stride);
    outData.vertexCount = uint32_t(m_VertexCount);
    m_IsStreamMapped[s] = 1;
    return true;
}

void GLES3VBO::UnmapVertexStream(unsigned s)
{
    // Unmapping a stream that is not mapped does nothing, so a second call is harmless.
    if (s >= kMaxVertexStreams || !m_IsStreamMapped[s])
        return;
    Stream& stream = m_VertexStreams[s];
    // This is still the buffer chosen by MapVertexStream, provided that nothing rotated the stream
    // in between.
    DataBufferGLES30* buffer = stream.buffers[stream.current];
    if (m_StreamUsesMap[s])
        buffer->Unmap();
    else
        buffer->Upload(int(stream.cpuCopy.size()), stream.cpuCopy.data());
    m_StreamUsesMap[s] = false;
    m_IsStreamMapped[s] = 0;
}

uint32_t GLES3VBO::GetTransformFeedbackTarget()
{
    Stream& stream = m_VertexStreams[0];
    if (stream.channelMask == 0 || stream.stride <= 0)
        return 0;
    const int size = m_VertexCount * stream.stride;
    DataBufferPoolGLES30& pool = GetDataBufferPoolGLES30();
    DataBufferGLES30*& current = stream.buffers[stream.current];
    // The slot may be empty or hold an ordinary vertex buffer from an upload. It is replaced by
    // one with transform-feedback usage, given storage but no data because the GPU is to fill it.
    if (current == nullptr || current->GetUsage() != kDataBufferTransformFeedback)
    {
        pool.Release(current);
        current = pool.Acquire(size, kDataBufferTransformFeedback);
        current->EnsureSize(size);
    }
    // The GPU should not write into a buffer in flight, so the stream advances as it does in
    // MapVertexStream.
    if (current->IsInFlight())
    {
        stream.current = (stream.current + 1) % 3;
        DataBufferGLES30*& next = stream.buffers[stream.current];
        // The next slot may hold a buffer of another usage, left by MapVertexStream for example,
        // which is exchanged here.
        if (next != nullptr && next->GetUsage() != kDataBufferTransformFeedback)
        {
            pool.Release(next);
            next = nullptr;
        }
        if (next == nullptr)
        {
            next = pool.Acquire(size, kDataBufferTransformFeedback);
            next->EnsureSize(size);
        }
    }
    // The returned buffer is now the current one, so draws issued afterwards read the vertices
    // written into it.
    return stream.buffers[stream.current]->GetName();
}

int GLES3VBO::GetRuntimeMemorySize() const
{
    // Counts the buffers in all three slots of each stream plus the index buffer; the CPU copies
    // are not included.
    int total = 0;
    for (const Stream& stream : m_VertexStreams)
        for (const DataBufferGLES30* buffer : stream.buffers)
            if (buffer != nullptr)
                total += buffer->GetSize();
    if (m_IndexBuffer != nullptr)
        total += m_IndexBuffer->GetSize();
    return total;
}

// ---- DynamicGLES3VBO ----

DynamicGLES3VBO::~DynamicGLES3VBO()
{
    DropChunk();
    GetDataBufferPoolGLES30().Release(m_QuadIndices);
    m_QuadIndices = nullptr;
}

void DynamicGLES3VBO::Recreate()
{
    // The pool abandoned every buffer it held; the ones held here are stale names too.
    for (DataBufferGLES30** buffer : {&m_VertexBuffer, &m_IndexBuffer, &m_QuadIndices})
    {
        if (*buffer != nullptr)
        {
            (*buffer)->Abandon();
            delete *buffer;
            *buffer = nullptr;
        }
    }
    m_QuadIndexBytes = 0;
    // This has to follow the loop above: the pointers are null by now, so no stale buffer is
    // released into the pool.
    DropChunk();
}

void DynamicGLES3VBO::DropChunk()
{
    GetDataBufferPoolGLES30().Release(m_VertexBuffer);
    GetDataBufferPoolGLES30().Release(m_IndexBuffer);
    m_VertexBuffer = nullptr;
    m_IndexBuffer = nullptr;
    m_VerticesMapped = false;
    m_IndicesMapped = false;
    // With zero vertices DrawSubmittedChunk returns at once, so a chunk that was dropped or
    // refused draws nothing.
    m_Vertices = 0;
    m_Indices = 0;
    // clear() keeps the capacity, so the next chunk in client memory can reuse the allocation.
    m_CPUVertices.clear();
    m_CPUIndices.clear();
}

bool DynamicGLES3VBO::AllocateChunk(uint32_t maxVertices, uint32_t maxIndices, void** outVertices, void** outIndices)
{
    // The previous chunk is gone even if this request is refused below.
    DropChunk();
    // With 65536 vertices the highest index is 65535, the largest a 16-bit index can hold.
    if (m_LastRenderMode == kDrawQuads && maxVertices > uint32_t(kQuadChunkVertexLimit))
    {
        ErrorString("DynamicGLES3VBO: a quad chunk holds at most 65536 vertices (16-bit quad indices)");
        return false;
    }
    uint32_t stride = 0;
    for (int c = 0; c < kShaderChannelCount; c++)
        if (m_LastChunkChannels & (1u << c))
            stride += uint32_t(GetDefaultChannelByteSize(c));
    // Sizes that do not fit 32 bits would wrap to a small area the caller then writes past.
    const uint64_t vertexBytes = uint64_t(maxVertices) * stride;
    const uint64_t indexBytes = uint64_t(maxIndices) * 2;
    // The limit of 1 GiB per area also leaves room for the rounding below and for the casts to
    // int.
    if (vertexBytes > 0x40000000u || indexBytes > 0x40000000u)
    {
        ErrorString("DynamicGLES3VBO: chunk too large refused");
        return false;
    }
    // SubmitChunk flushes rounded lengths, so the area is rounded the same way. If 1616 bytes are
    // requested, 1664 are reserved, and the flush of 1664 stays inside the mapping.
    m_VertexBytes = RoundUp64(uint32_t(vertexBytes));
    m_IndexBytes = RoundUp64(uint32_t(indexBytes));
    bool mapVertices = false, mapIndices = false;
    if (m_Device.UsesMappedStreams() && !m_Device.IsDynamicMappingOff())
    {
        // The test sees the rounded size: 961 bytes become 1024 and are mapped, while 960 stay 960
        // and go to client memory unless the capability flag is set. Indices are mapped at any
        // size but zero.
        mapVertices = m_VertexBytes >= 1024 || GetGLESCaps().bufferUpdatesThroughMapRange;
        mapIndices = m_IndexBytes != 0;
    }
    DataBufferPoolGLES30& pool = GetDataBufferPoolGLES30();
    void* vertices = nullptr;
    if (mapVertices && m_VertexBytes > 0)
    {
        m_VertexBuffer = pool.Acquire(int(m_VertexBytes), kDataBufferDynamicVertex);
        // Storage of the full size must exist before a range of it can be mapped.
        m_VertexBuffer->EnsureSize(int(m_VertexBytes));
        vertices = m_VertexBuffer->Map(0, int(m_VertexBytes), kMapChunkAccess);
        m_VerticesMapped = vertices != nullptr;
        if (vertices == nullptr)
        {
            // After a failed map the pointer must also become null, because DrawSubmittedChunk
            // takes a null buffer to mean that the vertices are in client memory.
            pool.Release(m_VertexBuffer);
            m_VertexBuffer = nullptr;
        }
    }
    if (vertices == nullptr)
    {
        m_CPUVertices.resize(m_VertexBytes);
        vertices = m_CPUVertices.data();
    }
    void* indices = nullptr;
    // A chunk without indices hands out a null index pointer.
    if (m_IndexBytes != 0)
    {
        if (mapIndices)
        {
            m_IndexBuffer = pool.Acquire(int(m_IndexBytes), kDataBufferDynamicIndex);
            m_IndexBuffer->EnsureSize(int(m_IndexBytes));
            indices = m_IndexBuffer->Map(0, int(m_IndexBytes), kMapChunkAccess);
            m_IndicesMapped = indices != nullptr;
            if (indices == nullptr)
            {
                pool.Release(m_IndexBuffer);
                m_IndexBuffer = nullptr;
            }
        }
        if (indices == nullptr)
        {
            m_CPUIndices.resize(m_IndexBytes / 2);
            indices = m_CPUIndices.data();
        }
    }
    *outVertices = vertices;
    // Callers that draw without indices may pass null for outIndices.
    if (outIndices != nullptr)
        *outIndices = indices;
    return true;
}

void DynamicGLES3VBO::SubmitChunk(uint32_t actualVertices, uint32_t actualIndices)
{
    // The caller may have used less than it reserved, so sizes are computed again from the actual
    // counts, which must not exceed the maximums given to AllocateChunk.
    const uint32_t vertexBytes = actualVertices * m_LastChunkStride;
    const uint32_t indexBytes = actualIndices * 2;
    DataBufferPoolGLES30& pool = GetDataBufferPoolGLES30();
    if (m_VerticesMapped)
    {
        // The mapping uses explicit flushes, so written data is guaranteed to reach the buffer
        // only where it is flushed, and that must happen before the unmap.
        m_VertexBuffer->FlushMappedRange(0, int(RoundUp64(vertexBytes)));
        m_VertexBuffer->Unmap();
        m_VerticesMapped = false;
    }
    else if (vertexBytes >= 1024)
    {
        // Client data of 1024 bytes or more is copied into a pooled buffer. Anything smaller stays
        // in the CPU array and is drawn from there. The exact size is uploaded, since the rounded
        // length could pass the written data.
        m_VertexBuffer = pool.Acquire(int(RoundUp64(vertexBytes)), kDataBufferDynamicVertex);
        m_VertexBuffer->EnsureSize(int(RoundUp64(vertexBytes)));
        m_VertexBuffer->UploadRange(0, int(vertexBytes), m_CPUVertices.data());
    }
    if (m_IndicesMapped)
    {
        m_IndexBuffer->FlushMappedRange(0, int(RoundUp64(indexBytes)));
        m_IndexBuffer->Unmap();
        m_IndicesMapped = false;
    }
    else if (indexBytes >= 1024)
    {
        // Indices are decided independently of vertices, so a chunk may have its vertices in a
        // buffer and its indices in client memory, or the reverse.
        m_IndexBuffer = pool.Acquire(int(RoundUp64(indexBytes)), kDataBufferDynamicIndex);
        m_IndexBuffer->EnsureSize(int(RoundUp64(indexBytes)));
        m_IndexBuffer->UploadRange(0, int(indexBytes), m_CPUIndices.data());
    }
    m_Vertices = actualVertices;
    m_Indices = actualIndices;
}

void DynamicGLES3VBO::EnsureQuadIndices(int vertexCount)
{
    // Ten vertices give 2 complete quads, hence 12 indices in 24 bytes.
    const int quads = vertexCount / 4;
    const int bytes = quads * 12;
    // The buffer only grows. A smaller draw uses the beginning of it, so it is rebuilt just when
    // more quads are needed than it holds.
    if (m_QuadIndices != nullptr && m_QuadIndexBytes >= bytes)
        return;
    std::vector<uint16_t> indices(size_t(quads) * 6);
    FillGLESQuadIndices(indices.data(), quads);
    DataBufferPoolGLES30& pool = GetDataBufferPoolGLES30();
    pool.Release(m_QuadIndices);
    m_QuadIndices = pool.Acquire(bytes, kDataBufferStaticIndex);
    m_QuadIndices->Upload(bytes, indices.data());
    m_QuadIndexBytes = bytes;
}

void DynamicGLES3VBO::DrawSubmittedChunk(const ChannelAssigns& channels)
{
    if (m_Vertices == 0)
        return;
    // One interleaved stream with the default channel formats.
    VertexAttributeSetupGLES3 setup;
    const uint32_t vertexBuffer = m_VertexBuffer != nullptr ? m_VertexBuffer->GetName() : 0;
    // With buffer name 0 GL takes attribute pointers as client addresses, so the base is the
    // address of the CPU array; with a real buffer it is offset 0. The array must not be resized
    // before the draw.
    const uint64_t base = m_VertexBuffer != nullptr ? 0 : uint64_t(uintptr_t(m_CPUVertices.data()));
    uint32_t offsets[kShaderChannelCount];
    uint32_t running = 0;
    for (int c = 0; c < kShaderChannelCount; c++)
    {
        // Channels are packed in channel order and absent ones take no space. If three present
        // channels take 12, 12 and 4 bytes, their offsets are 0, 12 and 24.
        offsets[c] = running;
        if (m_LastChunkChannels & (1u << c))
            running += uint32_t(GetDefaultChannelByteSize(c));
    }
    int positionSlot = 0, normalSlot = 0;
    uint32_t available = m_LastChunkChannels;
    bool hasPosition = false, hasNormal = false;
    for (int a = 0; a < kGLES3MaxAttributes; a++)
    {
        const int source = channels.GetSourceForTarget(kAttributeComponentsGLES3[a]);
        if (source < 0 || source >= kShaderChannelCount || !(m_LastChunkChannels & (1u << source)))
            continue;
        setup.enabledMask |= 1u << a;
        setup.buffers[a] = vertexBuffer;
        setup.attributes[a].pointer = base + offsets[source];
        // The same convention as in AttributeTypeOf and AttributeComponentsOf: type 2 with four
        // components for colours, type 0 for the rest.
        setup.attributes[a].type = source == kShaderChannelColor ? 2 : 0;
        setup.attributes[a].components = uint8_t(source == kShaderChannelColor ? 4 : GetDefaultChannelDimension(source));
        setup.attributes[a].stride = uint16_t(m_LastChunkStride);
        if (source == kShaderChannelVertex)
            positionSlot = a, hasPosition = true;
        if (source == kShaderChannelNormal)
            normalSlot = a, hasNormal = true;
    }
    // As in FillAttributes, a channel that no slot reads cannot be the source of a texgen copy.
    if (!hasPosition)
        available &= ~(1u << kShaderChannelVertex);
    if (!hasNormal)
        available &= ~(1u << kShaderChannelNormal);
    AddTexGenFeeds(m_Device, setup, available, positionSlot, normalSlot);

    const int mode = m_LastRenderMode;
    // Both quad modes keep this default, as they are drawn as triangles.
    int topology = kPrimitiveTriangles;
    if (mode == kDrawTriangleStrip || mode == kDrawIndexedTriangleStrip)
        topology = kPrimitiveTriangleStrip;
    else if (mode == kDrawIndexedLines)
        topology = kPrimitiveLines;
    else if (mode == kDrawIndexedPoints)
        topology = kPrimitivePoints;
    m_Device.SetTopology(topology);
    m_Device.SetVertexColorsPresent(ColorFedFromColor(channels));
    m_Device.BeforeDrawCall(false);
    if (!m_Device.IsDrawUsable())
        return;
    m_Device.BindVertexAttributes(setup);

    const void* indices = nullptr;
    // With a bound index buffer the pointer stays null, meaning offset 0. Otherwise it is a client
    // address, which is valid only while no element buffer is bound.
    if (m_IndexBuffer != nullptr)
        gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_IndexBuffer->GetName());
    else
        indices = m_CPUIndices.empty() ? nullptr : m_CPUIndices.data();
    const GLsizei vertices = GLsizei(m_Vertices);
    const GLsizei count = GLsizei(m_Indices);
    int primitives = GetChunkPrimitiveCount(mode, int(m_Vertices), int(m_Indices));
    switch (mode)
    {
    case kDrawTriangleStrip:
        if (vertices >= 3)
            gGL.DrawArrays(GL_TRIANGLE_STRIP, 0, vertices);
        break;
    case kDrawQuads:
        if (vertices >= 4)
        {
            // Quads come without indices of their own, so the shared quad index buffer supplies
            // them: 10 vertices draw 12 indices, and the last two vertices are ignored.
            EnsureQuadIndices(vertices);
            gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m_QuadIndices->GetName());
            gGL.DrawElements(GL_TRIANGLES, vertices / 4 * 6, GL_UNSIGNED_SHORT, nullptr);
            m_QuadIndices->RecordRender();
            // When the chunk has its own index buffer, the shared code after the switch resets the
            // binding instead.
            if (m_IndexBuffer == nullptr)
                gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        }
        break;
    case kDrawIndexedTriangleStrip:
        if (count >= 3)
            gGL.DrawElements(GL_TRIANGLE_STRIP, count, GL_UNSIGNED_SHORT, indices);
        break;
    case kDrawIndexedLines: gGL.DrawElements(GL_LINES, count, GL_UNSIGNED_SHORT, indices); break;
    case kDrawIndexedPoints: gGL.DrawElements(GL_POINTS, count, GL_UNSIGNED_SHORT, indices); break;
    case kDrawIndexedTriangles:
    case kDrawIndexedQuads: gGL.DrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, indices); break;
    // An unknown mode issues no GL draw, so its primitives are zeroed to keep it out of the
    // statistics.
    default: primitives = 0; break;
    }
    if (m_VertexBuffer != nullptr)
        m_VertexBuffer->RecordRender();
    if (m_IndexBuffer != nullptr)
    {
        m_IndexBuffer->RecordRender();
        gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    if (primitives > 0)
        m_Device.GetStats().AddDrawCall(primitives, int(m_Vertices));
}
