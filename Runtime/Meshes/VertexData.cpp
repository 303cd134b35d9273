/*
 * Computes where the channels of a mesh sit in one memory block, and moves, converts and
 * serializes the bytes when that arrangement changes. BuildLayout writes the channel and stream
 * records without touching the block, so its callers save the old records first if they still need
 * the old bytes, then allocate or resize to match. Resize keeps and converts surviving channels
 * through CopyChannels, while ResizeForOverwrite discards them. Transfer rebuilds the layout from
 * stored masks and formats instead of adopting stored offsets and strides. A channel's address is
 * the block, plus its stream's start, plus its offset within the vertex.
 */
#include "Runtime/Meshes/VertexData.h"
#include <cstring>
#include <vector>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Serialize/TransferFunctions.h"

namespace
{
// Bytes after the data that every block carries, so that code reading whole vectors past the
// last used component stays inside the block.
const uint32_t kVertexBlockPadding = 16;
const size_t kVertexBlockAlignment = 32;

// Indexed by format code. A colour counts as one four-byte component, which is why colour channels
// have dimension 1 in the format sets below.
const int kVertexFormatSizes[kChannelFormatCount] = {4, 2, 4, 1};

// The serialized forms of the layout records (the stream record's field order differs from
// its memory order).
struct SerializedChannelInfo
{
    uint8_t stream = 0;
    uint8_t offset = 0;
    uint8_t format = 0;
    uint8_t dimension = 0;
    static const char* GetTypeString() { return "ChannelInfo"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(stream);
        TRANSFER(offset);
        TRANSFER(format);
        TRANSFER(dimension);
    }
};

struct SerializedStreamInfo
{
    // Transfer fills these records by position with brace lists, so reordering the fields here
    // means changing those lists too.
    uint32_t channelMask = 0;
    uint32_t offset = 0;
    uint8_t stride = 0;
    uint8_t dividerOp = 0;
    uint16_t frequency = 0;
    static const char* GetTypeString() { return "StreamInfo"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        TRANSFER(channelMask);
        TRANSFER(offset);
        TRANSFER(stride);
        TRANSFER(dividerOp);
        TRANSFER(frequency);
    }
};
} // namespace

// With all six channels present a vertex takes 12 + 12 + 4 + 8 + 8 + 16 = 60 bytes.
const ChannelFormatSet FloatChannelFormats = {{{kChannelFormatFloat, 3}, {kChannelFormatFloat, 3}, {kChannelFormatColor, 1},
                                               {kChannelFormatFloat, 2}, {kChannelFormatFloat, 2}, {kChannelFormatFloat, 4}}};
// Half normals use four components, 8 bytes instead of 6, which keeps the following channels on
// four-byte offsets. A full vertex takes 40 bytes.
const ChannelFormatSet HalfChannelFormats = {{{kChannelFormatFloat, 3}, {kChannelFormatHalf, 4}, {kChannelFormatColor, 1},
                                              {kChannelFormatHalf, 2}, {kChannelFormatHalf, 2}, {kChannelFormatHalf, 4}}};
// Normals and tangents shrink to four bytes each, so a full vertex takes 32 bytes.
const ChannelFormatSet ByteNormalChannelFormats = {{{kChannelFormatFloat, 3}, {kChannelFormatByte, 4}, {kChannelFormatColor, 1},
                                                    {kChannelFormatHalf, 2}, {kChannelFormatHalf, 2}, {kChannelFormatByte, 4}}};
const StreamLayout DefaultStreamLayout = {{kAllShaderChannelBits, 0, 0, 0}};
// With float formats and all channels present, stream 0 has a stride of 12 + 12 + 16 = 40 bytes
// and stream 1 a stride of 4 + 8 + 8 = 20.
const StreamLayout SplitStreamLayout = {{kVertexChannelBit | kNormalChannelBit | kTangentChannelBit,
                                         kColorChannelBit | kUVChannelBit | kUV2ChannelBit, 0, 0}};

int GetVertexFormatSize(int format)
{
    // The range check matters because format codes read from a file reach this table unchecked; an
    // unknown code adds nothing to a stride.
    return format >= 0 && format < kChannelFormatCount ? kVertexFormatSizes[format] : 0;
}

float HalfToFloat(uint16_t half)
{
    // Moves the sign from bit 15 to bit 31.
    const uint32_t sign = uint32_t(half & 0x8000) << 16;
    uint32_t exponent = (half >> 10) & 0x1f;
    uint32_t mantissa = half & 0x3ff;
    uint32_t bits;
    if (exponent == 0)
    {
        if (mantissa == 0)
        {
            bits = sign;
        }
        else
        {
            // A denormal: shift the mantissa up until its leading one becomes implicit.
            int e = -1;
            // For 0x200 one shift gives 0x400 with e = 0, so the exponent field is 112 and the
            // result 2^-15. For 0x001 ten shifts give e = 9 and the result 2^-24.
            do
            {
                e++;
                mantissa <<= 1;
            } while ((mantissa & 0x400) == 0);
            bits = sign | (uint32_t(127 - 15 - e) << 23) | ((mantissa & 0x3ff) << 13);
        }
    }
    else if (exponent == 31)
    {
        // An all-ones exponent stays all ones, and the kept mantissa separates infinity (zero)
        // from NaN (non-zero).
        bits = sign | 0x7f800000u | (mantissa << 13);
    }
    else
    {
        // Rebiases the exponent from 15 to 127: 0x3C00 has exponent 15, which becomes 127 and
        // yields 1.0.
        bits = sign | ((exponent + 127 - 15) << 23) | (mantissa << 13);
    }
    float result;
    memcpy(&result, &bits, sizeof(result));
    return result;
}

float SignedByteToFloat(int8_t value)
{
    const float f = float(value) / 127.0f;
    // -128 / 127 is about -1.008, so the lowest byte value is clamped and shares -1 with -127.
    return f < -1.0f ? -1.0f : f;
}

VertexData::VertexData()
    : m_VertexSize(0), m_Data(nullptr), m_CurrentChannels(0), m_VertexCount(0), m_DataSize(0)
{
}

VertexData::~VertexData()
{
    Deallocate();
}

// Zeroes the data as well as the padding, so channels that Resize adds start at zero. It
// overwrites m_Data without freeing it: the caller must hold or have released the old block.
void VertexData::AllocateBlock(uint32_t dataSize)
{
    m_Data = static_cast<uint8_t*>(KYREL_MALLOC_ALIGNED(kMemVertexData, size_t(dataSize) + kVertexBlockPadding, kVertexBlockAlignment));
    memset(m_Data, 0, size_t(dataSize) + kVertexBlockPadding);
}

void VertexData::Deallocate()
{
    if (m_Data != nullptr)
        KYREL_FREE(kMemVertexData, m_Data);
    m_Data = nullptr;
}

// Sets records, counts and m_DataSize, leaving m_Data as it was, so until the caller replaces the
// block the records don't describe it. The stream masks should not overlap: a channel named by two
// streams would be counted in both strides but recorded in the later one.
void VertexData::BuildLayout(uint32_t channelMask, uint32_t vertexCount, const StreamLayout& streams, const ChannelFormatSet& formats)
{
    m_CurrentChannels = 0;
    m_VertexCount = vertexCount;
    m_VertexSize = 0;
    uint64_t end = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        StreamInfo& stream = m_Streams[s];
        // Resetting before the mask test clears a stream that the new layout leaves empty, so no
        // stale offset or stride remains.
        stream = StreamInfo();
        stream.channelMask = channelMask & streams.masks[s];
        if (stream.channelMask == 0)
            continue;
        m_CurrentChannels |= stream.channelMask;
        uint32_t stride = 0;
        for (int c = 0; c < kShaderChannelCount; ++c)
        {
            if ((stream.channelMask & (1u << c)) == 0)
                continue;
            ChannelInfo& channel = m_Channels[c];
            channel.stream = uint8_t(s);
            // Channels are packed in index order without gaps, so the stride so far is this
            // channel's offset.
            channel.offset = uint8_t(stride);
            channel.format = formats.channels[c].format;
            channel.dimension = formats.channels[c].dimension;
            stride += uint32_t(GetVertexFormatSize(channel.format)) * channel.dimension;
        }
        stream.stride = uint8_t(stride);
        // Starts each used stream on a 16-byte boundary. Three vertices of stride 40 end at 120,
        // so the next stream begins at 128; with stride 20 it ends at 188, which becomes
        // m_DataSize.
        end = (end + 15u) & ~uint64_t(15);
        stream.offset = uint32_t(end);
        end += uint64_t(stream.stride) * vertexCount;
        m_VertexSize += stream.stride;
    }
    // HasChannel, GetChannelPointer and ConformsToChannelFormats take a zero dimension to mean
    // absent, so records left over from an earlier layout must be cleared.
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((m_CurrentChannels & (1u << c)) == 0)
            m_Channels[c] = ChannelInfo();
    }
    // 65535 vertices of a 255-byte stride in four streams stay far below 4 GiB.
    m_DataSize = uint32_t(end);
}

void VertexData::Resize(uint32_t vertexCount, uint32_t channelMask, const StreamLayout& streams, const ChannelFormatSet& formats)
{
    // BuildLayout overwrites the members in place, and the old records are needed afterwards to
    // find the old bytes.
    ChannelInfo oldChannels[kShaderChannelCount];
    StreamInfo oldStreams[kMaxVertexStreams];
    memcpy(oldChannels, m_Channels, sizeof(oldChannels));
    memcpy(oldStreams, m_Streams, sizeof(oldStreams));
    const uint32_t oldMask = m_CurrentChannels;
    const uint32_t oldCount = m_VertexCount;
    const uint32_t oldSize = m_DataSize;
    uint8_t* oldData = m_Data;

    BuildLayout(channelMask, vertexCount, streams, formats);

    // Equal records mean that the existing bytes are already in the right place, whatever the
    // vertex count. This holds for a single stream, which starts at 0. With two streams a new
    // count usually moves the second one: at stride 40 it starts at 128 for three vertices and at
    // 160 for four, so the copying path is taken.
    if (oldData != nullptr && memcmp(oldChannels, m_Channels, sizeof(oldChannels)) == 0 && memcmp(oldStreams, m_Streams, sizeof(oldStreams)) == 0)
    {
        m_Data = static_cast<uint8_t*>(KYREL_REALLOC_ALIGNED(kMemVertexData, oldData, size_t(m_DataSize) + kVertexBlockPadding, kVertexBlockAlignment));
        // Clearing from the old size also covers the old padding, which now lies inside the data.
        // Growing a 60-byte vertex from three to four clears bytes 180 to 255: 60 new data bytes
        // and 16 of padding.
        if (m_DataSize > oldSize)
            memset(m_Data + oldSize, 0, size_t(m_DataSize - oldSize) + kVertexBlockPadding);
        else
            memset(m_Data + m_DataSize, 0, kVertexBlockPadding);
        return;
    }

    AllocateBlock(m_DataSize);
    if (oldData != nullptr)
    {
        // Copies the vertices and channels that both layouts have; the rest keeps the zeros from
        // AllocateBlock. The old block can be freed only after this copy.
        const uint32_t count = vertexCount < oldCount ? vertexCount : oldCount;
        CopyChannels(count, m_CurrentChannels & oldMask, oldStreams, oldChannels, oldData, m_Streams, m_Channels, m_Data);
        KYREL_FREE(kMemVertexData, oldData);
    }
}

void VertexData::ResizeForOverwrite(uint32_t vertexCount, uint32_t channelMask, const StreamLayout& streams, const ChannelFormatSet& formats)
{
    // Freeing before allocating means the old and new blocks don't exist at the same time.
    Deallocate();
    BuildLayout(channelMask, vertexCount, streams, formats);
    m_Data = static_cast<uint8_t*>(KYREL_MALLOC_ALIGNED(kMemVertexData, size_t(m_DataSize) + kVertexBlockPadding, kVertexBlockAlignment));
    uint32_t end = 0;
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        if (m_Streams[s].channelMask == 0)
            continue;
        // BuildLayout assigns offsets in stream order, so end never passes the next offset and the
        // difference can't wrap. For the first used stream, at offset 0, the length is zero.
        memset(m_Data + end, 0, m_Streams[s].offset - end);
        end = m_Streams[s].offset + uint32_t(m_Streams[s].stride) * vertexCount;
    }
    memset(m_Data + end, 0, size_t(m_DataSize - end) + kVertexBlockPadding);
}

// Works purely on the records and bytes passed in, so Resize can read through its saved old
// records. Source and destination blocks must not overlap, and every masked channel must have
// valid records on both sides.
void VertexData::CopyChannels(uint32_t vertexCount, uint32_t channelMask, const StreamInfo* sourceStreams, const ChannelInfo* sourceChannels,
                              const uint8_t* sourceBytes, const StreamInfo* destStreams, const ChannelInfo* destChannels, uint8_t* destBytes)
{
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        if ((channelMask & (1u << c)) == 0)
            continue;
        const ChannelInfo& sc = sourceChannels[c];
        const ChannelInfo& dc = destChannels[c];
        const StreamInfo& ss = sourceStreams[sc.stream];
        const StreamInfo& ds = destStreams[dc.stream];
        const uint8_t* src = sourceBytes + ss.offset + sc.offset;
        uint8_t* dst = destBytes + ds.offset + dc.offset;
        const int srcStride = ss.stride;
        const int dstStride = ds.stride;
        if (sc.format == dc.format)
        {
            // Data read from a file may pair one format with two dimensions: never copy more
            // components than the destination holds (the rest of a fresh block stays zero).
            const int dimension = sc.dimension < dc.dimension ? sc.dimension : dc.dimension;
            // Interleaved data has to be copied vertex by vertex, stepping each side by its own
            // stride.
            const size_t bytes = size_t(GetVertexFormatSize(sc.format)) * dimension;
            for (uint32_t v = 0; v < vertexCount; ++v, src += srcStride, dst += dstStride)
                memcpy(dst, src, bytes);
        }
        else if (sc.format == kChannelFormatHalf && dc.format == kChannelFormatFloat)
        {
            const int n = sc.dimension < dc.dimension ? sc.dimension : dc.dimension;
            for (uint32_t v = 0; v < vertexCount; ++v, src += srcStride, dst += dstStride)
            {
                // The buffer holds four floats, so the destination dimension must be at most 4.
                // Components the source lacks are written as 0, and extra ones are dropped: a
                // four-half normal going to three floats loses its fourth value.
                float out[4] = {0, 0, 0, 0};
                for (int i = 0; i < n; ++i)
                {
                    uint16_t h;
                    // Copied through memcpy because the source address need not be aligned for a
                    // 16-bit read.
                    memcpy(&h, src + 2 * i, 2);
                    out[i] = HalfToFloat(h);
                }
                memcpy(dst, out, size_t(dc.dimension) * 4);
            }
        }
        else if (sc.format == kChannelFormatByte && dc.format == kChannelFormatFloat)
        {
            const int n = sc.dimension < dc.dimension ? sc.dimension : dc.dimension;
            for (uint32_t v = 0; v < vertexCount; ++v, src += srcStride, dst += dstStride)
            {
                float out[4] = {0, 0, 0, 0};
                for (int i = 0; i < n; ++i)
                    out[i] = SignedByteToFloat(int8_t(src[i]));
                memcpy(dst, out, size_t(dc.dimension) * 4);
            }
        }
        else
        {
            // Reached for pairs such as float to half, since narrowing isn't implemented. The
            // destination bytes stay as they were, which after Resize means zero.
            ErrorString("Unsupported conversion of vertex formats");
        }
    }
}

// Returns a copy, so the result can be passed to BuildLayout, which overwrites the channel records
// while reading the formats.
ChannelFormatSet VertexData::GetChannelFormats() const
{
    ChannelFormatSet set;
    for (int c = 0; c < kShaderChannelCount; ++c)
        set.channels[c] = {m_Channels[c].format, m_Channels[c].dimension};
    return set;
}

bool VertexData::ConformsToStreamLayout(const StreamLayout& layout) const
{
    for (int s = 0; s < kMaxVertexStreams; ++s)
    {
        // A subset is enough: a stream may lack channels that the layout allows, but may not hold
        // one the layout places elsewhere.
        if ((m_Streams[s].channelMask & ~layout.masks[s]) != 0)
            return false;
    }
    return true;
}

bool VertexData::ConformsToChannelFormats(const ChannelFormatSet& formats) const
{
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& channel = m_Channels[c];
        if (channel.dimension != 0 && (channel.format != formats.channels[c].format || channel.dimension != formats.channels[c].dimension))
            return false;
    }
    return true;
}

// Ownership of the block moves together with the records that describe it, without copying vertex
// data. Channel pointers taken earlier still point to the same bytes, now owned by the other
// object.
void VertexData::Swap(VertexData& other)
{
    ChannelInfo channels[kShaderChannelCount];
    StreamInfo streams[kMaxVertexStreams];
    memcpy(channels, m_Channels, sizeof(channels));
    memcpy(m_Channels, other.m_Channels, sizeof(channels));
    memcpy(other.m_Channels, channels, sizeof(channels));
    memcpy(streams, m_Streams, sizeof(streams));
    memcpy(m_Streams, other.m_Streams, sizeof(streams));
    memcpy(other.m_Streams, streams, sizeof(streams));
    std::swap(m_VertexSize, other.m_VertexSize);
    std::swap(m_Data, other.m_Data);
    std::swap(m_CurrentChannels, other.m_CurrentChannels);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_DataSize, other.m_DataSize);
}

uint8_t* VertexData::GetChannelPointer(int channel) const
{
    if (m_Data == nullptr || m_Channels[channel].dimension == 0)
        return nullptr;
    return m_Data + m_Streams[m_Channels[channel].stream].offset + m_Channels[channel].offset;
}

uint8_t* VertexData::GetChannelEnd(int channel) const
{
    uint8_t* begin = GetChannelPointer(channel);
    // Keeps the channel's offset within the vertex, so for a channel at offset 12 the result lies
    // 12 bytes past its stream's end. Use it to stop a strided loop, not as a limit on readable
    // bytes.
    return begin == nullptr ? nullptr : begin + size_t(m_VertexCount) * GetChannelStride(channel);
}

template<class TransferFunction>
void VertexData::Transfer(TransferFunction& transfer)
{
    // The mask and count come first because the layout rebuilt below depends on them when reading.
    TRANSFER(m_CurrentChannels);
    TRANSFER(m_VertexCount);
    std::vector<SerializedChannelInfo> channels;
    std::vector<SerializedStreamInfo> streams;
    if constexpr (!TransferFunction::kIsReading)
    {
        channels.resize(kShaderChannelCount);
        for (int c = 0; c < kShaderChannelCount; ++c)
            channels[c] = {m_Channels[c].stream, m_Channels[c].offset, m_Channels[c].format, m_Channels[c].dimension};
        streams.resize(kMaxVertexStreams);
        for (int s = 0; s < kMaxVertexStreams; ++s)
            streams[s] = {m_Streams[s].channelMask, m_Streams[s].offset, m_Streams[s].stride, m_Streams[s].dividerOp, m_Streams[s].frequency};
    }
    transfer.Transfer(channels, "m_Channels");
    transfer.Transfer(streams, "m_Streams");

    if constexpr (TransferFunction::kIsReading)
    {
        // With any other record count the stored channels are ignored and the current records
        // stay.
        if (channels.size() == kShaderChannelCount)
        {
            for (int c = 0; c < kShaderChannelCount; ++c)
                m_Channels[c] = {channels[c].stream, channels[c].offset, channels[c].format, channels[c].dimension};
        }
        // Only the masks are taken from the stored streams; BuildLayout recomputes offsets and
        // strides and resets the remaining stream fields.
        StreamLayout layout = {{0, 0, 0, 0}};
        if (streams.size() == kMaxVertexStreams)
        {
            for (int s = 0; s < kMaxVertexStreams; ++s)
                layout.masks[s] = streams[s].channelMask;
        }
        const uint32_t used = layout.masks[0] | layout.masks[1] | layout.masks[2] | layout.masks[3];
        if (used != 0)
        {
            // Formats come from the stored records; unknown codes and dimensions survive here
            // and are refused by the mesh's check after reading.
            BuildLayout(used, m_VertexCount, layout, GetChannelFormats());
        }
        else
        {
            for (int s = 0; s < kMaxVertexStreams; ++s)
                m_Streams[s] = StreamInfo();
            // Without usable stream masks, the channel mask read at the top is laid out as a
            // single stream of float formats.
            BuildLayout(m_CurrentChannels, m_VertexCount, DefaultStreamLayout, FloatChannelFormats);
        }
    }

    // A block dropped after upload is written as empty rather than read through null.
    uint32_t dataSize = m_Data != nullptr ? m_DataSize : 0;
    transfer.TransferTypelessData(dataSize, "m_DataSize");
    if constexpr (TransferFunction::kIsReading)
    {
        Deallocate();
        // From here m_DataSize is the stored count, replacing the value BuildLayout computed
        // above.
        m_DataSize = dataSize;
        // Every data byte is read (a short stream reads as zeros); only the padding needs
        // clearing.
        m_Data = static_cast<uint8_t*>(KYREL_MALLOC_ALIGNED(kMemVertexData, size_t(dataSize) + kVertexBlockPadding, kVertexBlockAlignment));
        memset(m_Data + dataSize, 0, kVertexBlockPadding);
        transfer.TransferTypelessDataBytes(dataSize, m_Data);
    }
    else
    {
        transfer.TransferTypelessDataBytes(dataSize, m_Data);
    }
}

// Transfer's body is visible only in this source file, so its instantiations have to be made here.
INSTANTIATE_TEMPLATE_TRANSFER(VertexData)
