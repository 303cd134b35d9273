/*
 * Lays out mesh vertex data in CPU memory and polices the lifecycle of streamed chunks.
 * BufferedVBO packs the selected streams of a mesh into one aligned allocation, from which its
 * pointer, offset and mapping queries are answered. DynamicVBO keeps the chunk bookkeeping and
 * leaves memory, submission and drawing to three device hooks, in the order GetChunk,
 * ReleaseChunk, DrawChunk. The free functions define the default interleaved vertex layout and the
 * primitive and quad arithmetic.
 */
#include "Runtime/GfxDevice/VBO.h"
#include <cstring>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Strings/StringUtility.h"

// A null next marks a node outside any list, so a second call, or a call on a node never inserted,
// does nothing.
void VBOListNode::Unlink()
{
    if (next == nullptr)
        return;
    next->prev = prev;
    prev->next = next;
    next = nullptr;
    prev = nullptr;
}

void VBOListNode::InsertAfter(VBOListNode& head)
{
    // Leaves the old list first, otherwise its neighbours would keep pointing at this node. In an
    // empty list head must link to itself, never to null, because head.next is dereferenced below.
    Unlink();
    next = head.next;
    prev = &head;
    head.next->prev = this;
    head.next = this;
}

VBO::VBO()
{
    m_ListNode.owner = this;
}

VBO::~VBO()
{
    // The registry must not keep a pointer to a destroyed buffer.
    m_ListNode.Unlink();
}

BufferedVBO::BufferedVBO() {}

BufferedVBO::~BufferedVBO()
{
    FreeCopy();
}

// Only the bytes go; channels and stream layouts stay. With m_AllocatedSize at 0 the next
// StoreVertexData allocates again, since it asks for at least 16 bytes.
void BufferedVBO::FreeCopy()
{
    KYREL_FREE(kMemVertexData, m_Data);
    m_Data = nullptr;
    m_DataSize = 0;
    m_AllocatedSize = 0;
}

// Works in two passes: the first gives each selected stream its place, the second copies the bytes
// once the allocation has its final size.
void BufferedVBO::StoreVertexData(const VertexBufferData& data, bool allStreams)
{
    for (int c = 0; c < kShaderChannelCount; c++)
        m_Channels[c] = data.channels[c];
    uint32_t length = 0;
    for (int s = 0; s < kMaxVertexStreams; s++)
    {
        const StreamInfo& stream = data.streams[s];
        const bool selected = allStreams || m_StreamModes[s] != kStreamModeStatic;
        // Recorded for skipped streams too, so GetStream describes the whole mesh while
        // m_StreamLayouts covers just what is copied.
        m_Streams[s] = stream;
        if (selected && stream.channelMask != 0)
        {
            m_StreamLayouts[s].channelMask = stream.channelMask;
            m_StreamLayouts[s].offset = length;
            m_StreamLayouts[s].stride = stream.stride;
            // Rounds the end up to 16 bytes so the next stream starts aligned: 10 vertices of
            // stride 12 take 120 bytes and advance length by 128.
            length += (uint32_t(data.vertexCount) * stream.stride + 15u) & ~15u;
        }
        else
        {
            m_StreamLayouts[s] = StreamLayout();
        }
    }
    // An unchanged size reuses the allocation; any other size, even a smaller one, replaces it and
    // invalidates pointers handed out earlier. The 16 extra bytes are not counted in m_DataSize.
    if (length + 16 != m_AllocatedSize)
    {
        FreeCopy();
        m_AllocatedSize = length + 16;
        m_Data = static_cast<uint8_t*>(KYREL_MALLOC_ALIGNED(kMemVertexData, m_AllocatedSize, 32));
    }
    m_DataSize = length;
    m_VertexCount = data.vertexCount;
    for (int s = 0; s < kMaxVertexStreams; s++)
    {
        const StreamLayout& layout = m_StreamLayouts[s];
        if (layout.channelMask == 0)
            continue;
        const size_t bytes = size_t(data.vertexCount) * layout.stride;
        // Never read past the source data, whatever its stream table says.
        const size_t sourceOffset = data.streams[s].offset;
        if (data.buffer == nullptr || sourceOffset + bytes > size_t(data.bufferSize))
        {
            ErrorString(FormatString("BufferedVBO: stream %d lies outside the vertex data (%d bytes)", s, data.bufferSize));
            // The stream keeps its place in the layout and reads as zeros, so its channel pointers
            // and offsets still hold.
            std::memset(m_Data + layout.offset, 0, bytes);
            continue;
        }
        std::memcpy(m_Data + layout.offset, data.buffer + sourceOffset, bytes);
    }
}

uint8_t* BufferedVBO::GetStreamPointer(unsigned stream) const
{
    if (m_Data == nullptr || stream >= kMaxVertexStreams || m_StreamLayouts[stream].channelMask == 0)
        return nullptr;
    return m_Data + m_StreamLayouts[stream].offset;
}

// A channel that is absent or whose stream was not copied gets a null pointer and stride 0.
void BufferedVBO::GetChannelPointers(void* outPointers[kShaderChannelCount], int outStrides[kShaderChannelCount]) const
{
    for (int c = 0; c < kShaderChannelCount; c++)
    {
        const ChannelInfo& channel = m_Channels[c];
        uint8_t* stream = channel.IsValid() ? GetStreamPointer(channel.stream) : nullptr;
        outPointers[c] = stream != nullptr ? stream + channel.offset : nullptr;
        outStrides[c] = stream != nullptr ? int(m_StreamLayouts[channel.stream].stride) : 0;
    }
}

// Offsets count from the start of the copy. Since 0 is also a real offset, stride 0 is what marks
// an absent channel. Unlike GetChannelPointers, this still answers after the copy is released.
void BufferedVBO::GetChannelOffsets(uint32_t outOffsets[kShaderChannelCount], int outStrides[kShaderChannelCount]) const
{
    for (int c = 0; c < kShaderChannelCount; c++)
    {
        const ChannelInfo& channel = m_Channels[c];
        const bool present = channel.IsValid() && channel.stream < kMaxVertexStreams && m_StreamLayouts[channel.stream].channelMask != 0;
        outOffsets[c] = present ? m_StreamLayouts[channel.stream].offset + channel.offset : 0;
        outStrides[c] = present ? int(m_StreamLayouts[channel.stream].stride) : 0;
    }
}

// Hands out the CPU copy itself, so writes land there directly. Static streams are refused, and
// outData is left untouched on failure.
bool BufferedVBO::MapVertexStream(VertexStreamData& outData, unsigned stream)
{
    if (stream >= kMaxVertexStreams || m_StreamModes[stream] == kStreamModeStatic || m_Data == nullptr ||
        m_StreamLayouts[stream].channelMask == 0)
        return false;
    outData.buffer = m_Data + m_StreamLayouts[stream].offset;
    outData.channelMask = m_StreamLayouts[stream].channelMask;
    outData.stride = m_StreamLayouts[stream].stride;
    outData.vertexCount = uint32_t(m_VertexCount);
    m_IsStreamMapped[stream] = 1;
    return true;
}

void BufferedVBO::UnmapVertexStream(unsigned stream)
{
    if (stream < kMaxVertexStreams)
        m_IsStreamMapped[stream] = 0;
}

// Mapping and stream pointers fail from here until vertex data is stored again.
void BufferedVBO::ReleaseSourceCopy()
{
    FreeCopy();
}

bool IsIndexedRenderMode(int mode)
{
    return mode != kDrawTriangleStrip && mode != kDrawQuads;
}

int GetChunkPrimitiveCount(int mode, int vertexCount, int indexCount)
{
    switch (mode)
    {
    case kDrawIndexedTriangles: return indexCount / 3;
    case kDrawTriangleStrip: return vertexCount > 2 ? vertexCount - 2 : 0;
    // Counts triangles, two per quad: 8 vertices are 2 quads and give 4.
    case kDrawQuads: return vertexCount / 2;
    case kDrawIndexedTriangleStrip: return indexCount > 2 ? indexCount - 2 : 0;
    case kDrawIndexedLines: return indexCount / 2;
    case kDrawIndexedPoints: return indexCount;
    // The indices are already expanded to triangles: one quad is 6 indices and gives 2.
    case kDrawIndexedQuads: return indexCount / 3;
    }
    return 0;
}

bool DynamicVBO::GetChunk(uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, DynamicVBORenderMode mode,
                          void** outVertices, void** outIndices)
{
    m_LastChunkChannels = channelMask;
    m_LastRenderMode = mode;
    m_LastChunkStride = GetDefaultVertexStride(channelMask);
    m_LastChunkVertices = 0;
    m_LastChunkIndices = 0;
    // Without indices the capacity becomes 0, so ReleaseChunk refuses any index count above 0.
    const bool indexed = maxIndices > 0 && IsIndexedRenderMode(mode);
    m_ChunkMaxVertices = maxVertices;
    m_ChunkMaxIndices = indexed ? maxIndices : 0;
    *outVertices = nullptr;
    if (outIndices != nullptr)
        *outIndices = nullptr;
    void* indices = nullptr;
    if (!AllocateChunk(maxVertices, m_ChunkMaxIndices, outVertices, indexed ? &indices : nullptr))
    {
        // A zero mask makes a later DrawChunk return quietly.
        m_LastChunkChannels = 0;
        m_LendedChunk = false;
        *outVertices = nullptr;
        return false;
    }
    if (outIndices != nullptr)
        *outIndices = indices;
    m_LendedChunk = true;
    return true;
}

void DynamicVBO::ReleaseChunk(uint32_t actualVertices, uint32_t actualIndices)
{
    if (!m_LendedChunk)
    {
        ErrorString("DynamicVBO: ReleaseChunk without an open chunk");
        return;
    }
    // Closed before the counts are checked, so a refused release also ends the chunk.
    m_LendedChunk = false;
    if (actualVertices > m_ChunkMaxVertices || actualIndices > m_ChunkMaxIndices)
    {
        ErrorString(FormatString("DynamicVBO: ReleaseChunk with %u vertices and %u indices, but the chunk holds %u and %u; nothing is drawn",
                                 actualVertices, actualIndices, m_ChunkMaxVertices, m_ChunkMaxIndices));
        m_LastChunkChannels = 0;
        m_LastChunkVertices = 0;
        m_LastChunkIndices = 0;
        // The device still gets its submit call for the area it allocated, with nothing to hand
        // over.
        SubmitChunk(0, 0);
        return;
    }
    m_LastChunkVertices = actualVertices;
    m_LastChunkIndices = actualIndices;
    SubmitChunk(actualVertices, actualIndices);
}

void DynamicVBO::DrawChunk(const ChannelAssigns& channels)
{
    if (m_LendedChunk)
    {
        ErrorString("DynamicVBO: DrawChunk before ReleaseChunk");
        return;
    }
    // Only the mask is tested: a chunk released with zero vertices still reaches
    // DrawSubmittedChunk.
    if (m_LastChunkChannels == 0)
        return; // refused or empty chunk
    DrawSubmittedChunk(channels);
}

// Indexed by channel number, like the mask bits. Each size is the dimension below times 4 bytes,
// so both tables must change together.
static const int kDefaultChannelSizes[kShaderChannelCount] = {12, 12, 4, 8, 8, 16};
static const int kDefaultChannelDimensions[kShaderChannelCount] = {3, 3, 1, 2, 2, 4};

int GetDefaultChannelByteSize(int channel)
{
    return channel >= 0 && channel < kShaderChannelCount ? kDefaultChannelSizes[channel] : 0;
}

int GetDefaultChannelFormat(int channel)
{
    return channel == kShaderChannelColor ? kVertexChannelFormatColor : kVertexChannelFormatFloat;
}

int GetDefaultChannelDimension(int channel)
{
    return channel >= 0 && channel < kShaderChannelCount ? kDefaultChannelDimensions[channel] : 0;
}

// Mask 0x0B has channels 0, 1 and 3: 12 + 12 + 8 = 32 bytes. Bits beyond the last channel add
// nothing.
uint32_t GetDefaultVertexStride(uint32_t channelMask)
{
    uint32_t stride = 0;
    for (int c = 0; c < kShaderChannelCount; c++)
        if (channelMask & (1u << c))
            stride += kDefaultChannelSizes[c];
    return stride;
}

bool HasStreamWithMode(const VBO& vbo, VertexStreamMode mode)
{
    for (unsigned s = 0; s < kMaxVertexStreams; s++)
        if (vbo.GetVertexStreamMode(s) == mode && vbo.GetStream(s).channelMask != 0)
            return true;
    return false;
}

// The destination must hold vertexCount * stride bytes, and the stream must lie inside the source
// buffer.
void CopyVertexStream(const VertexBufferData& data, uint8_t* destination, unsigned stream)
{
    if (stream >= kMaxVertexStreams || data.buffer == nullptr)
        return;
    const StreamInfo& info = data.streams[stream];
    std::memcpy(destination, data.buffer + info.offset, size_t(data.vertexCount) * info.stride);
}

uint16_t* ConvertQuadIndicesToTriangles(uint16_t* destination, size_t byteCapacity, const uint16_t* quads, int quadCount)
{
    // A quad becomes 6 indices of 2 bytes, so 30 bytes hold 2 whole quads; quads that do not fit
    // are dropped.
    int count = int(byteCapacity / 12);
    if (quadCount < count)
        count = quadCount;
    // Corners 0, 1, 2, 3 become 0, 1, 2 and 0, 2, 3, sharing a diagonal and keeping the winding.
    // Output outgrows input, so the buffers must not overlap.
    for (int q = 0; q < count; q++)
    {
        const uint16_t* in = quads + q * 4;
        *destination++ = in[0];
        *destination++ = in[1];
        *destination++ = in[2];
        *destination++ = in[0];
        *destination++ = in[2];
        *destination++ = in[3];
    }
    return destination;
}
