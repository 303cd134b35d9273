/*
 * Draws mesh geometry through Metal from two kinds of vertex buffer: long-lived ones owned by a
 * MetalVBO, and per-frame ring space that DynamicMetalVBO hands out for chunks and immediate
 * vertices. The ring functions underneath separate reserving from advancing: a reservation returns
 * a pointer at the write offset, and the caller moves the offset once it knows how much it used.
 * Draws follow one path: bind vertex buffers, look up a vertex layout, bind the constant colour
 * stream if the layout wants it, let the device prepare its state, then encode and count. Metal
 * has no quad primitive, so quads become indexed triangles on the way.
 */
#include "Runtime/GfxDevice/Metal/MetalVBO.h"
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
// One ring shared by the MetalVBO objects for converted quad indices and for caller-supplied index
// lists. It is created on first use and lives until ReleaseMetalQuadIndexRing. Access takes no
// lock, so its users must not run concurrently.
MetalQuadIndexRing* s_QuadIndexRing = nullptr;

mtl::Device* RingDevice()
{
    return GetMetalContext().device.Get();
}
} // namespace

// Selects the ring entry for a frame and rewinds it. An entry last used in frame 7 while the GPU
// has completed frame 6 gives 7 - 6 > 0, so its capacity drops to 0 and the next MetalRingReserve
// cannot fit into the old buffer; if frame 7 had completed, the buffer would be reused from its
// start.
void MetalRingStartFrame(MetalRingBuffer entries[kMetalRingEntries], MetalRingBuffer*& current, int frameIndex, int completedFrame)
{
    // The second modulo keeps the index in range for negative frame numbers: with 3 entries, frame
    // 7 picks entry 1 and frame -1 gives -1 + 3 = 2.
    MetalRingBuffer& entry = entries[((frameIndex % kMetalRingEntries) + kMetalRingEntries) % kMetalRingEntries];
    // The GPU may still read this entry's buffer: the next reservation makes a new one.
    if (entry.lastUseFrame - completedFrame > 0)
        entry.capacity = 0;
    // This must follow the busy test above, which needs the frame of the previous use.
    entry.lastUseFrame = frameIndex;
    entry.writeOffset = 0;
    current = &entry;
}

// Returns a write pointer for n bytes, or null when no buffer could be made. The write offset is
// not advanced here, so two reservations without an advance in between return the same space.
// Callers must read writeOffset after this call, because switching to a new buffer resets it to 0.
uint8_t* MetalRingReserve(MetalRingBuffer& entry, uint64_t n)
{
    const uint64_t padded = MetalRingStep(n);
    if (!entry.buffer || entry.writeOffset + padded > entry.capacity)
    {
        // The new buffer is sized for what this entry has already handed out plus the new request,
        // so an entry grows towards the need of a whole frame: with 1000 bytes used and a padded
        // request of 200, it becomes 1200 bytes long.
        const uint64_t size = entry.writeOffset + padded;
        mtl::Device* device = RingDevice();
        entry.buffer = device != nullptr ? device->newBufferWithLength(size_t(size), 0) : nullptr;
        // A failed allocation leaves capacity 0 and no buffer, so the next reservation tries
        // again.
        entry.capacity = entry.buffer ? size : 0;
        entry.writeOffset = 0;
    }
    if (!entry.buffer)
        return nullptr;
    return static_cast<uint8_t*>(entry.buffer->contents()) + entry.writeOffset;
}

MetalQuadIndexRing& GetMetalQuadIndexRing()
{
    if (s_QuadIndexRing == nullptr)
        s_QuadIndexRing = new MetalQuadIndexRing();
    return *s_QuadIndexRing;
}

// Deleting a null ring is harmless, and clearing the pointer lets a later GetMetalQuadIndexRing
// build a new one.
void ReleaseMetalQuadIndexRing()
{
    delete s_QuadIndexRing;
    s_QuadIndexRing = nullptr;
}

// ---- MetalVBO ----

MetalVBO::MetalVBO(GfxDeviceMetal& device) : m_Device(device) {}

// The node is unlinked here so that a list holding it does not keep a pointer into a destroyed
// object.
MetalVBO::~MetalVBO()
{
    m_ListNode.Unlink();
}

// Keeps the existing buffer when the length matches and overwrites it in place; otherwise replaces
// it. With null data a matching buffer keeps its old contents, and a new one is allocated without
// being filled from the caller.
void MetalVBO::UpdateBuffer(mtl::Ref<mtl::Buffer>& buffer, const void* data, size_t size)
{
    if (buffer && buffer->length() == size)
    {
        if (data != nullptr)
            std::memcpy(buffer->contents(), data, size);
        return;
    }
    mtl::Device* device = m_Device.GetMetalDevice();
    buffer = data != nullptr ? device->newBufferWithBytes(data, size, 0) : device->newBufferWithLength(size, 0);
}

// Splits one block of vertex data into a Metal buffer per stream. A stream that is empty or lies
// outside the block ends up with no buffer and a stride of 0, while the other streams are still
// loaded.
void MetalVBO::UpdateVertexData(const VertexBufferData& data)
{
    m_Strides = 0;
    for (int i = 0; i < kMaxVertexStreams; i++)
    {
        m_Streams[i] = data.streams[i];
        const size_t size = size_t(data.streams[i].stride) * size_t(data.vertexCount < 0 ? 0 : data.vertexCount);
        // The sum is done in 64 bits so that a large offset cannot wrap round and pass the test.
        // Negative sizes count as 0, and a null block fails for every stream that has a size.
        const bool inside = data.buffer != nullptr && uint64_t(data.streams[i].offset) + size <= uint64_t(data.bufferSize < 0 ? 0 : data.bufferSize);
        if (size != 0 && !inside)
            ErrorString(FormatString("metal: vertex stream %d (%zu bytes at %u) lies outside the %d bytes of vertex data", i, size, data.streams[i].offset,
                                     data.bufferSize));
        if (size != 0 && inside)
        {
            UpdateBuffer(m_VertexBuffers[i], data.buffer + data.streams[i].offset, size);
            // Strides are packed one byte per stream, with stream 0 lowest: strides of 32 and 16
            // give 0x1020. A stride must therefore fit in 8 bits, or it would spill into the next
            // stream's byte. The packed value goes into the layout lookup in Bind and into the
            // memory count.
            m_Strides |= uint32_t(data.streams[i].stride) << (8 * i);
        }
        else
            m_VertexBuffers[i] = nullptr;
    }
    for (int c = 0; c < kShaderChannelCount; c++)
        m_Channels[c] = data.channels[c];
    m_VertexCount = uint32_t(data.vertexCount < 0 ? 0 : data.vertexCount);
}

// Indices are 16 bits wide, hence two bytes each. A null or empty list drops the buffer and sets
// the size to 0, which DrawVBO takes as nothing to draw.
void MetalVBO::UpdateIndexData(const IndexBufferData& data)
{
    if (data.indices != nullptr && data.count > 0)
    {
        UpdateBuffer(m_IndexBuffer, data.indices, size_t(data.count) * 2);
        m_IndexBufferSize = uint64_t(data.count) * 2;
    }
    else
    {
        m_IndexBuffer = nullptr;
        m_IndexBufferSize = 0;
    }
}

// Hands out a pointer straight into the stream's buffer, so writes through it change the vertex
// data without a separate upload. On failure outData is left untouched.
bool MetalVBO::MapVertexStream(VertexStreamData& outData, unsigned stream)
{
    if (stream >= kMaxVertexStreams || !m_VertexBuffers[stream])
    {
        PrintToConsole("metal: attempt to map null vertex buffer\n");
        return false;
    }
    outData.buffer = static_cast<uint8_t*>(m_VertexBuffers[stream]->contents());
    outData.channelMask = m_Streams[stream].channelMask;
    outData.stride = m_Streams[stream].stride;
    outData.vertexCount = m_VertexCount;
    return true;
}

// Computes the size from the packed strides, so rejected streams add nothing. Strides of 32 and 16
// with 100 vertices and 300 indices give 48 * 100 + 600 = 5400 bytes.
int MetalVBO::GetRuntimeMemorySize() const
{
    uint32_t strideSum = 0;
    for (int i = 0; i < kMaxVertexStreams; i++)
        strideSum += (m_Strides >> (8 * i)) & 0xFF;
    return int(uint64_t(strideSum) * m_VertexCount + m_IndexBufferSize);
}

// Binds the streams that have a buffer, each at the slot of its stream number, and prepares the
// device state. The layout may be null and is passed on as it is. A false result means that the
// caller must not encode its draw.
bool MetalVBO::Bind(const ChannelAssigns& channels)
{
    for (int i = 0; i < kMaxVertexStreams; i++)
        if (m_VertexBuffers[i])
            m_Device.SetMetalVertexBuffer(i, m_VertexBuffers[i].Get(), 0);
    const MetalVertexLayoutEntry* layout =
        m_Device.GetVertexLayoutCache().Get(channels, m_Channels, m_Strides, m_Device.GetTexGenPositionMask(), m_Device.GetTexGenNormalMask());
    if (layout != nullptr && layout->usesConstantStream)
        m_Device.BindWhiteColorStream();
    return m_Device.PrepareMetalDraw(layout, channels);
}

void MetalVBO::DrawVBO(const ChannelAssigns& channels, uint32_t firstIndexByte, uint32_t indexCount, GfxPrimitiveType topology, uint32_t,
                       uint32_t vertexCount)
{
    if (m_IndexBufferSize == 0)
        return;
    // The size is recorded even when creating the index buffer failed, so a nonzero size does not
    // prove that the buffer exists.
    if (!m_VertexBuffers[0] || !m_IndexBuffer)
    {
        PrintToConsole("metal: VB or IB is null\n");
        return;
    }
    // The start is a byte offset and must be even for 16-bit indices. In a 600-byte buffer, 30
    // indices from byte 540 end exactly at 600 and pass; 31 are refused.
    if ((firstIndexByte & 1) || uint64_t(firstIndexByte) + uint64_t(indexCount) * 2 > m_IndexBufferSize)
    {
        ErrorString(FormatString("metal: %u indices from byte %u lie outside the %llu-byte index buffer", indexCount, firstIndexByte,
                                 (unsigned long long)m_IndexBufferSize));
        return;
    }
    if (topology == kPrimitiveQuads)
    {
        // Indices beyond the last full group of four are dropped.
        const uint32_t quads = indexCount / 4;
        if (uint64_t(quads) * 12 > kMetalMaxQuadIndexBytes)
        {
            // Converting only part would draw a partial mesh with no sign of it: refuse.
            ErrorString(FormatString("metal: a quad draw of %u quads exceeds the %d quads converted at once; it is not drawn", quads,
                                     int(kMetalMaxQuadIndexBytes / 12)));
            return;
        }
        // A quad becomes two triangles, which is six 16-bit indices or 12 bytes. 100 quads take
        // 1200 bytes and are drawn as bytes / 2 = 600 indices.
        const uint32_t bytes = quads * 12;
        if (bytes == 0)
            return;
        MetalQuadIndexRing& ring = GetMetalQuadIndexRing();
        uint8_t* dst = MetalRingReserve(*ring.current, bytes);
        if (dst == nullptr)
            return;
        // The offset is taken after the reservation, which may have reset it, and before the
        // advance below, which moves it past this draw's indices.
        const uint64_t offset = ring.current->writeOffset;
        // This reference keeps the buffer alive until the draw is encoded, whatever happens to the
        // ring entry during Bind.
        mtl::Ref<mtl::Buffer> ringBuffer = ring.current->buffer;
        const uint16_t* src = reinterpret_cast<const uint16_t*>(static_cast<const uint8_t*>(m_IndexBuffer->contents()) + firstIndexByte);
        ConvertQuadIndicesToTriangles(reinterpret_cast<uint16_t*>(dst), bytes, src, int(quads));
        ring.current->writeOffset += bytes;
        if (!Bind(channels))
            return;
        GetMetalContext().renderEncoder->drawIndexedPrimitives(mtl::PrimitiveTypeTriangle, bytes / 2, mtl::IndexTypeUInt16, ringBuffer.Get(),
                                                               size_t(offset));
    }
    else
    {
        if (!Bind(channels))
            return;
        GetMetalContext().renderEncoder->drawIndexedPrimitives(MetalPrimitiveType(topology), indexCount, mtl::IndexTypeUInt16, m_IndexBuffer.Get(),
                                                               firstIndexByte);
    }
    m_Device.CountDraw(int(MetalPrimitiveCount(topology, indexCount)), int(vertexCount));
}

// Draws this object's vertices with a caller's index list instead of the stored one. The list is
// copied into the shared ring, so the caller may reuse its array as soon as the call returns.
void MetalVBO::DrawCustomIndexed(const ChannelAssigns& channels, const uint16_t* indices, uint32_t indexCount, GfxPrimitiveType topology, uint32_t,
                                 uint32_t, uint32_t drawVertexCount)
{
    if (!m_VertexBuffers[0])
    {
        PrintToConsole("metal: VB is null\n");
        return;
    }
    if (indexCount > kMetalMaxCustomIndices || indices == nullptr)
    {
        ErrorString(FormatString("metal: an index list of %u indices exceeds the %d the device copies; it is not drawn", indexCount,
                                 int(kMetalMaxCustomIndices)));
        return;
    }
    if (indexCount == 0)
        return;
    const uint32_t bytes = indexCount * 2;
    MetalQuadIndexRing& ring = GetMetalQuadIndexRing();
    uint8_t* dst = MetalRingReserve(*ring.current, bytes);
    if (dst == nullptr)
        return;
    std::memcpy(dst, indices, bytes);
    const uint64_t offset = ring.current->writeOffset;
    mtl::Ref<mtl::Buffer> ringBuffer = ring.current->buffer;
    // The space is claimed before Bind, so a draw that Bind refuses still uses up its part of the
    // ring for this frame.
    ring.current->writeOffset += MetalRingStep(bytes);
    if (!Bind(channels))
        return;
    GetMetalContext().renderEncoder->drawIndexedPrimitives(MetalPrimitiveType(topology), indexCount, mtl::IndexTypeUInt16, ringBuffer.Get(),
                                                           size_t(offset));
    m_Device.CountDraw(int(MetalPrimitiveCount(topology, indexCount)), int(drawVertexCount));
}

// ---- DynamicMetalVBO ----

DynamicMetalVBO::DynamicMetalVBO(GfxDeviceMetal& device, uint32_t vertexBytes, uint32_t indexBytes)
    : m_Device(device), m_CurrentVertex(&m_VertexRing[0]), m_CurrentIndex(&m_IndexRing[0])
{
    // First capacities: a reservation below them makes a buffer of this size.
    m_FirstVertexBytes = vertexBytes;
    m_FirstIndexBytes = indexBytes;
}

DynamicMetalVBO::~DynamicMetalVBO() {}

// Both rings step with the same frame numbers, so the vertex and index entries of a frame stay
// paired. This has to run before the frame's first reservation, as it rewinds the write offsets.
void DynamicMetalVBO::StartFrame(int frameIndex, int completedFrame)
{
    MetalRingStartFrame(m_VertexRing, m_CurrentVertex, frameIndex, completedFrame);
    MetalRingStartFrame(m_IndexRing, m_CurrentIndex, frameIndex, completedFrame);
}

// Wraps MetalRingReserve with a minimum size for an entry that has no buffer yet. Without it the
// first buffer would fit just the first request, and the next reservation would already need
// another. A first request above the minimum goes straight to MetalRingReserve. Changes of buffer
// are counted in m_BuffersCreated.
uint8_t* DynamicMetalVBO::Reserve(MetalRingBuffer& entry, uint64_t n, uint32_t firstCapacity)
{
    const mtl::Buffer* before = entry.buffer.Get();
    // The first buffer of an entry takes the ring's first capacity.
    if (!entry.buffer && MetalRingStep(n) <= firstCapacity && entry.capacity == 0)
    {
        mtl::Device* device = m_Device.GetMetalDevice();
        entry.buffer = device->newBufferWithLength(firstCapacity, 0);
        entry.capacity = entry.buffer ? firstCapacity : 0;
        entry.writeOffset = 0;
    }
    uint8_t* data = MetalRingReserve(entry, n);
    if (entry.buffer.Get() != before)
        m_BuffersCreated++;
    return data;
}

// Reserves room for the largest chunk the caller may write and remembers where it starts.
// m_LastChunkStride must be set beforehand. The write offsets stay put until SubmitChunk, so an
// abandoned chunk, or one whose index reservation fails, costs no ring space.
bool DynamicMetalVBO::AllocateChunk(uint32_t maxVertices, uint32_t maxIndices, void** outVertices, void** outIndices)
{
    const uint32_t stride = m_LastChunkStride;
    // A vertex count of 0 still gets room for 8 vertices, so the reservation is not empty.
    const uint32_t vertices = maxVertices == 0 ? 8 : maxVertices;
    uint8_t* v = Reserve(*m_CurrentVertex, uint64_t(stride) * vertices, m_FirstVertexBytes);
    if (v == nullptr)
        return false;
    *outVertices = v;
    m_ChunkVertexOffset = uint32_t(m_CurrentVertex->writeOffset);
    if (outIndices != nullptr && maxIndices != 0)
    {
        uint8_t* i = Reserve(*m_CurrentIndex, uint64_t(maxIndices) * 2, m_FirstIndexBytes);
        if (i == nullptr)
            return false;
        *outIndices = i;
        m_ChunkIndexOffset = uint32_t(m_CurrentIndex->writeOffset);
    }
    return true;
}

// Claims ring space by the counts really written rather than the maxima reserved. Triangle strips
// and quads are accepted without indices because they are drawn from vertices alone; the other
// modes need some. A chunk that does not qualify leaves both offsets alone, so its space is handed
// out again, and its channel mask is cleared.
void DynamicMetalVBO::SubmitChunk(uint32_t actualVertices, uint32_t actualIndices)
{
    const int mode = m_LastRenderMode;
    if (actualVertices != 0 && (mode == kDrawTriangleStrip || mode == kDrawQuads || actualIndices != 0))
    {
        m_CurrentVertex->writeOffset += (uint64_t(actualVertices) * m_LastChunkStride + 64) & ~uint64_t(64);
        m_CurrentIndex->writeOffset += (uint64_t(actualIndices) * 2 + 64) & ~uint64_t(64 | 1);
    }
    else
        m_LastChunkChannels = 0;
}

// Builds, on first use, a fixed index list that turns consecutive groups of four vertices into two
// triangles. Quad 1 becomes 5, 6, 4 and 6, 7, 4, which keeps the winding of the quad in both.
// Indices are 16 bits, so kMetalDynamicQuadCount must not exceed 16384, where the last index is
// 65535.
mtl::Buffer* DynamicMetalVBO::QuadIndexBuffer()
{
    if (!m_QuadIndexBuffer)
    {
        std::vector<uint16_t> indices(size_t(kMetalDynamicQuadCount) * 6);
        for (uint32_t q = 0; q < kMetalDynamicQuadCount; q++)
        {
            uint16_t* i = &indices[size_t(q) * 6];
            i[0] = uint16_t(4 * q + 1);
            i[1] = uint16_t(4 * q + 2);
            i[2] = uint16_t(4 * q);
            i[3] = uint16_t(4 * q + 2);
            i[4] = uint16_t(4 * q + 3);
            i[5] = uint16_t(4 * q);
        }
        m_QuadIndexBuffer = m_Device.GetMetalDevice()->newBufferWithBytes(indices.data(), indices.size() * 2, 0);
    }
    return m_QuadIndexBuffer.Get();
}

// Draws the chunk from the rings' current buffers and the offsets saved by AllocateChunk. It has
// to run before another reservation can replace those buffers, since the offsets mean nothing in a
// different one.
void DynamicMetalVBO::DrawSubmittedChunk(const ChannelAssigns& channels)
{
    const uint32_t vertices = m_LastChunkVertices;
    const uint32_t indices = m_LastChunkIndices;
    const int mode = m_LastRenderMode;
    if (mode == kDrawQuads && vertices / 4 > kMetalDynamicQuadCount)
    {
        ErrorString(FormatString("metal: a quad chunk of %u quads exceeds the %d the device draws at once; it is not drawn", vertices / 4,
                                 int(kMetalDynamicQuadCount)));
        return;
    }
    // Binding at the chunk's offset makes vertex 0 the chunk's first vertex, so chunk indices and
    // the fixed quad list both count from 0.
    m_Device.SetMetalVertexBuffer(0, m_CurrentVertex->buffer.Get(), m_ChunkVertexOffset);
    const MetalVertexLayoutEntry* layout = m_Device.GetVertexLayoutCache().GetForChannels(channels, m_LastChunkChannels, m_Device.GetTexGenPositionMask(),
                                                                                        m_Device.GetTexGenNormalMask());
    if (layout != nullptr && layout->usesConstantStream)
        m_Device.BindWhiteColorStream();
    mtl::Buffer* quadIndices = mode == kDrawQuads ? QuadIndexBuffer() : nullptr;
    if (!m_Device.PrepareMetalDraw(layout, channels))
        return;
    mtl::RenderCommandEncoder* encoder = GetMetalContext().renderEncoder.Get();
    mtl::Buffer* indexBuffer = m_CurrentIndex->buffer.Get();
    switch (mode)
    {
    case kDrawTriangleStrip:
        encoder->drawPrimitives(mtl::PrimitiveTypeTriangleStrip, 0, vertices);
        CountDraw(vertices >= 2 ? int(vertices - 2) : 0, int(vertices));
        return;
    case kDrawQuads:
        // Integer division comes first, so only full quads are drawn: 10 vertices give 2 quads and
        // 12 indices.
        encoder->drawIndexedPrimitives(mtl::PrimitiveTypeTriangle, vertices / 4 * 6, mtl::IndexTypeUInt16, quadIndices, 0);
        CountDraw(int(vertices / 2), int(vertices));
        return;
    case kDrawIndexedTriangleStrip:
        encoder->drawIndexedPrimitives(mtl::PrimitiveTypeTriangleStrip, indices, mtl::IndexTypeUInt16, indexBuffer, m_ChunkIndexOffset);
        CountDraw(indices >= 2 ? int(indices - 2) : 0, int(vertices));
        return;
    case kDrawIndexedLines:
        encoder->drawIndexedPrimitives(mtl::PrimitiveTypeLine, indices, mtl::IndexTypeUInt16, indexBuffer, m_ChunkIndexOffset);
        CountDraw(int(indices / 2), int(vertices));
        return;
    case kDrawIndexedPoints:
        encoder->drawIndexedPrimitives(mtl::PrimitiveTypePoint, indices, mtl::IndexTypeUInt16, indexBuffer, m_ChunkIndexOffset);
        CountDraw(int(indices), int(vertices));
        return;
    default:
        // Indexed quads also arrive here and are drawn as a triangle list, so their indices must
        // already describe triangles. For these and indexed triangles 300 indices count as 100
        // primitives; any other mode that falls through counts as 0.
        encoder->drawIndexedPrimitives(mtl::PrimitiveTypeTriangle, indices, mtl::IndexTypeUInt16, indexBuffer, m_ChunkIndexOffset);
        CountDraw(mode == kDrawIndexedTriangles || mode == kDrawIndexedQuads ? int(indices / 3) : 0, int(vertices));
        return;
    }
}

void DynamicMetalVBO::CountDraw(int primitives, int vertices)
{
    m_Device.CountDraw(primitives, vertices);
}

// Copies vertices into the ring and draws them at once, without the chunk calls. The mode is a
// kPrimitive value here, not one of the kDraw modes that DrawSubmittedChunk switches on.
void DynamicMetalVBO::DrawImmediate(const uint8_t* vertices, uint32_t count, int mode, int texCoordCount, uint32_t channelFlags)
{
    if (count == 0)
        return;
    if (mode == kPrimitiveQuads && count / 4 > kMetalDynamicQuadCount)
    {
        ErrorString("metal: too many immediate quads for the quad index buffer; they are not drawn");
        return;
    }
    // Immediate vertices have a fixed size of 76 bytes, so the source must hold count * 76 bytes:
    // a single quad copies 304.
    const uint64_t bytes = uint64_t(count) * 76;
    uint8_t* dst = Reserve(*m_CurrentVertex, bytes, m_FirstVertexBytes);
    if (dst == nullptr)
        return;
    std::memcpy(dst, vertices, size_t(bytes));
    // Offset and buffer are saved as a pair before the advance, so the draw refers to the place
    // the vertices were copied to.
    const uint32_t offset = uint32_t(m_CurrentVertex->writeOffset);
    mtl::Ref<mtl::Buffer> buffer = m_CurrentVertex->buffer;
    m_CurrentVertex->writeOffset += (bytes + 64) & ~uint64_t(64 | 3);
    m_Device.SetMetalVertexBuffer(0, buffer.Get(), offset);
    const MetalVertexLayoutEntry* layout =
        m_Device.GetVertexLayoutCache().GetImmediate(texCoordCount, channelFlags, m_Device.GetTexGenPositionMask(), m_Device.GetTexGenNormalMask());
    if (layout != nullptr && layout->usesConstantStream)
        m_Device.BindWhiteColorStream();
    mtl::Buffer* quadIndices = mode == kPrimitiveQuads ? QuadIndexBuffer() : nullptr;
    if (!m_Device.PrepareMetalDraw(layout, m_Device.GetImmediateChannels()))
        return;
    mtl::RenderCommandEncoder* encoder = GetMetalContext().renderEncoder.Get();
    switch (mode)
    {
    case kPrimitiveTriangles:
        encoder->drawPrimitives(mtl::PrimitiveTypeTriangle, 0, count);
        CountDraw(int(count / 3), int(count));
        break;
    case kPrimitiveTriangleStrip:
        encoder->drawPrimitives(mtl::PrimitiveTypeTriangleStrip, 0, count);
        CountDraw(count >= 2 ? int(count - 2) : 0, int(count));
        break;
    case kPrimitiveQuads:
        encoder->drawIndexedPrimitives(mtl::PrimitiveTypeTriangle, count / 4 * 6, mtl::IndexTypeUInt16, quadIndices, 0);
        CountDraw(int(count / 2), int(count));
        break;
    case kPrimitiveLines:
        encoder->drawPrimitives(mtl::PrimitiveTypeLine, 0, count);
        CountDraw(int(count / 2), int(count));
        break;
    default: break;
    }
}

// ---- Device slots ----

VBO* GfxDeviceMetal::CreateVBO()
{
    MetalVBO* vbo = new MetalVBO(*this);
    RegisterVBO(*this, *vbo);
    return vbo;
}

void GfxDeviceMetal::DeleteVBO(VBO* vbo)
{
    if (vbo == nullptr)
        return;
    // The object must leave the device's register while it still exists, so this comes before the
    // delete.
    UnregisterVBO(*this, *vbo);
    delete vbo;
}

DynamicVBO& GfxDeviceMetal::GetDynamicVBO()
{
    if (m_DynamicVBO == nullptr)
    {
        m_DynamicVBO = new DynamicMetalVBO(*this, 1048576, 65536);
        // The object may be created in the middle of a frame, so it is started here at once.
        // Otherwise its first reservations would go into entry 0 without the current frame being
        // recorded as that entry's last use.
        m_DynamicVBO->StartFrame(m_FrameIndex, GetMetalContext().completedFrame);
    }
    return *m_DynamicVBO;
}
