/*
 * Builds the Metal vertex descriptors that say where each shader attribute lies in the vertex
 * buffers, and keeps one per distinct layout. A request is packed into a key and looked up in a
 * map; only a miss builds a descriptor, adding attributes first and then the layouts of the
 * buffers they read. Mesh stream j is read from buffer j + 1, and attributes without vertex data
 * read one constant value from buffer 5. Entries belong to the cache and keep their address until
 * Clear. If no descriptor can be made the result is null and nothing is cached, so the next
 * request tries again.
 */
#include "Runtime/GfxDevice/Metal/MetalVertexLayout.h"
#include <cstring>
#include "Runtime/GfxDevice/Metal/MetalContext.h"
#include "Runtime/GfxDevice/VBO.h"

namespace
{
// A buffer index is the stream number plus one, for the constant stream as for the mesh streams:
// stream 4 is read from buffer 5.
enum { kConstantStreamIndex = 5, kConstantStream = 4 };

// Named input slots 5-12 are texture coordinates 0-7; 13-28 the generic inputs.
enum { kFirstNamedSlot = 1, kLastNamedSlot = 12, kFirstTexCoordSlot = 5, kFirstGenericSlot = 13, kLastGenericSlot = 28 };

// Returns -1, 0 or 1 rather than a bool, so that the key's operator< can tell a tie and go on to
// its next field.
int CompareChannelAssigns(const ChannelAssigns& a, const ChannelAssigns& b)
{
    // Field by field: the record's padding is not part of the layout.
    if (a.GetTargetMap() != b.GetTargetMap())
        return a.GetTargetMap() < b.GetTargetMap() ? -1 : 1;
    if (a.GetSourceMap() != b.GetSourceMap())
        return a.GetSourceMap() < b.GetSourceMap() ? -1 : 1;
    for (int slot = 0; slot < kVertexCompCount; slot++)
    {
        const int x = a.GetSourceForTarget(slot), y = b.GetSourceForTarget(slot);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

// Packs the four fields into one word for a single equality test: stream 1, offset 12, format 0,
// dimension 3 gives 0x03000C01.
uint32_t ChannelWord(const ChannelInfo& c)
{
    return uint32_t(c.stream) | (uint32_t(c.offset) << 8) | (uint32_t(c.format) << 16) | (uint32_t(c.dimension) << 24);
}

const mtl::DescriptorClass* LayoutClass(int which)
{
    return GetMetalContext().descriptorClasses[which];
}

mtl::Ref<mtl::VertexDescriptor> NewVertexDescriptor()
{
    // The class method of the looked-up class; the stand-in's class gives the same object.
    if (LayoutClass(kMTLVertexDescriptor) == nullptr)
        return nullptr;
    return mtl::NewDescriptor<mtl::VertexDescriptor>(LayoutClass(kMTLVertexDescriptor));
}

// Drops the attribute silently when its descriptor can't be made or the index is past the
// attribute limit. bufferIndex uses the same numbering as the index passed to AddLayout.
void AddAttribute(mtl::VertexDescriptor& d, int index, mtl::VertexFormat format, uint32_t offset, uint32_t bufferIndex)
{
    mtl::Ref<mtl::VertexAttributeDescriptor> a = mtl::NewDescriptor<mtl::VertexAttributeDescriptor>(LayoutClass(kMTLVertexAttributeDescriptor));
    if (!a || index >= mtl::kMaxVertexAttributes)
        return;
    a->format = format;
    a->offset = offset;
    a->bufferIndex = bufferIndex;
    d.attributes[index] = a;
}

void AddLayout(mtl::VertexDescriptor& d, int index, uint32_t stride, mtl::VertexStepFunction step, uint32_t rate)
{
    mtl::Ref<mtl::VertexBufferLayoutDescriptor> l = mtl::NewDescriptor<mtl::VertexBufferLayoutDescriptor>(LayoutClass(kMTLVertexBufferLayoutDescriptor));
    if (!l)
        return;
    l->stride = stride;
    l->stepFunction = step;
    l->stepRate = rate;
    d.layouts[index] = l;
}
} // namespace

// Has to compare every field that shapes the descriptor. Two keys that differ only in a field left
// out here would count as equal and share one entry.
bool MetalVertexLayoutKey::operator<(const MetalVertexLayoutKey& o) const
{
    if (strides != o.strides)
        return strides < o.strides;
    if (int c = CompareChannelAssigns(channels, o.channels))
        return c < 0;
    for (int i = 0; i < kShaderChannelCount; i++)
    {
        const uint32_t a = ChannelWord(channelInfo[i]), b = ChannelWord(o.channelInfo[i]);
        // The packed word only detects the difference; the order comes from the bytes in memory.
        // The map needs no particular order, just a consistent one.
        if (a != b)
            return std::memcmp(&channelInfo[i], &o.channelInfo[i], 4) < 0;
    }
    if (texGenPositionMask != o.texGenPositionMask)
        return texGenPositionMask < o.texGenPositionMask;
    return texGenNormalMask < o.texGenNormalMask;
}

bool MetalImmediateLayoutKey::operator<(const MetalImmediateLayoutKey& o) const
{
    if (texCoordCount != o.texCoordCount)
        return texCoordCount < o.texCoordCount;
    if (flags != o.flags)
        return flags < o.flags;
    if (texGenPositionMask != o.texGenPositionMask)
        return texGenPositionMask < o.texGenPositionMask;
    return texGenNormalMask < o.texGenNormalMask;
}

// Format 0 is float, 1 half, 2 a normalized four-byte value and 3 plain bytes. For example (0, 3)
// gives Float3, while (1, 1) and (3, 1) are invalid because the half and byte tables have no
// one-component entry.
mtl::VertexFormat MetalVertexFormat(int format, int dimension)
{
    using namespace mtl;
    // Tested before the dimension check, so format 2 gives four normalized bytes whatever
    // dimension is stored with it.
    if (format == 2)
        return VertexFormatUChar4Normalized;
    if (dimension < 1 || dimension > 4)
        return VertexFormatInvalid;
    static const VertexFormat kFloat[4] = {VertexFormatFloat, VertexFormatFloat2, VertexFormatFloat3, VertexFormatFloat4};
    static const VertexFormat kHalf[4] = {VertexFormatInvalid, VertexFormatHalf2, VertexFormatHalf3, VertexFormatHalf4};
    static const VertexFormat kByte[4] = {VertexFormatInvalid, VertexFormatUChar2, VertexFormatUChar3, VertexFormatUChar4};
    switch (format)
    {
    case 0: return kFloat[dimension - 1];
    case 1: return kHalf[dimension - 1];
    case 3: return kByte[dimension - 1];
    default: return VertexFormatInvalid;
    }
}

const MetalVertexLayoutEntry* MetalVertexLayoutCache::Get(const ChannelAssigns& channels, const ChannelInfo channelInfo[kShaderChannelCount],
                                                          uint32_t strides, uint32_t texGenPositionMask, uint32_t texGenNormalMask)
{
    MetalVertexLayoutKey key;
    key.channels = channels;
    for (int i = 0; i < kShaderChannelCount; i++)
        key.channelInfo[i] = channelInfo[i];
    key.strides = strides;
    key.texGenPositionMask = texGenPositionMask;
    key.texGenNormalMask = texGenNormalMask;
    auto it = m_Layouts.find(key);
    if (it != m_Layouts.end())
        return &it->second;

    mtl::Ref<mtl::VertexDescriptor> d = NewVertexDescriptor();
    if (!d)
        return nullptr;
    // One valid source in slots 1-12 puts the whole layout in named mode, and the generic slots
    // 13-28 are then not looked at.
    bool named = false;
    for (int slot = kFirstNamedSlot; slot <= kLastNamedSlot; slot++)
    {
        const int source = channels.GetSourceForTarget(slot);
        if (source >= 0 && source < kShaderChannelCount)
            named = true;
    }
    // Four floats at offset 0 of the constant stream, standing in for a channel the mesh does not
    // have.
    const ChannelInfo constantWord = {kConstantStream, 0, 0, 4};
    bool usesConstant = false;
    bool streamUsed[kMaxVertexStreams] = {false, false, false, false};
    int attribute = 0;
    const int first = named ? kFirstNamedSlot : kFirstGenericSlot;
    const int last = named ? kLastNamedSlot : kLastGenericSlot;
    const uint32_t targets = channels.GetTargetMap();
    for (int slot = first; slot <= last; slot++)
    {
        int source;
        const int unit = slot - kFirstTexCoordSlot;
        // Texgen replaces the assigned source, even for a slot the target map leaves out, and
        // position wins when both masks name the unit. Slot 7 is unit 2, so bit 2 of the position
        // mask makes it read the vertex channel. The slot test must come first, since unit is
        // negative below slot 5 and can't be a shift count.
        if (named && slot >= kFirstTexCoordSlot && (texGenPositionMask & (1u << unit)))
            source = kShaderChannelVertex;
        else if (named && slot >= kFirstTexCoordSlot && (texGenNormalMask & (1u << unit)))
            source = kShaderChannelNormal;
        else
        {
            if (!(targets & (1u << slot)))
                continue;
            source = channels.GetSourceForTarget(slot);
        }
        ChannelInfo word = constantWord;
        if (source >= 0 && source < kShaderChannelCount && channelInfo[source].dimension != 0)
            word = channelInfo[source];
        else
            usesConstant = true;
        // Named attributes are numbered without gaps in slot order, so a skipped slot moves the
        // later ones down. Generic ones keep a fixed place: slot 15 is attribute 2 even if 13 and
        // 14 are unused.
        const int index = named ? attribute++ : slot - kFirstGenericSlot;
        AddAttribute(*d, index, MetalVertexFormat(word.format, word.dimension), word.offset, uint32_t(word.stream) + 1);
        if (word.stream < kMaxVertexStreams)
            streamUsed[word.stream] = true;
    }
    for (int j = 0; j < kMaxVertexStreams; j++)
    {
        // Strides 0x0C18 mean 24 bytes for stream 0 and 12 for stream 1. A stream that no
        // attribute reads gets no layout.
        const uint32_t stride = (strides >> (8 * j)) & 0xFF;
        if (stride != 0 && streamUsed[j])
            AddLayout(*d, j + 1, stride, mtl::VertexStepFunctionPerVertex, 1);
    }
    // Metal requires a step rate of 0 with the constant step function. The stride of 16 is the
    // size of the one Float4.
    if (usesConstant)
        AddLayout(*d, kConstantStreamIndex, 16, mtl::VertexStepFunctionConstant, 0);
    MetalVertexLayoutEntry& entry = m_Layouts[key];
    entry.descriptor = d;
    entry.usesConstantStream = usesConstant ? 1 : 0;
    return &entry;
}

// Describes vertices with the masked channels packed into stream 0 in channel order, each starting
// where the previous one ends, then goes through Get so that an equal mesh layout shares the
// entry.
const MetalVertexLayoutEntry* MetalVertexLayoutCache::GetForChannels(const ChannelAssigns& channels, uint32_t channelMask, uint32_t texGenPositionMask,
                                                                     uint32_t texGenNormalMask)
{
    ChannelInfo info[kShaderChannelCount];
    uint32_t offset = 0;
    for (int c = 0; c < kShaderChannelCount; c++)
    {
        if (!(channelMask & (1u << c)))
            continue;
        info[c].stream = 0;
        info[c].offset = uint8_t(offset);
        info[c].format = uint8_t(GetDefaultChannelFormat(c));
        info[c].dimension = uint8_t(GetDefaultChannelDimension(c));
        offset += uint32_t(GetDefaultChannelByteSize(c));
    }
    return Get(channels, info, offset & 0xFF, texGenPositionMask, texGenNormalMask);
}

const MetalVertexLayoutEntry* MetalVertexLayoutCache::GetImmediate(int texCoordCount, uint32_t flags, uint32_t texGenPositionMask,
                                                                   uint32_t texGenNormalMask)
{
    MetalImmediateLayoutKey key{texCoordCount, flags, texGenPositionMask, texGenNormalMask};
    auto it = m_Immediate.find(key);
    if (it != m_Immediate.end())
        return &it->second;
    mtl::Ref<mtl::VertexDescriptor> d = NewVertexDescriptor();
    if (!d)
        return nullptr;
    int index = 0;
    if (flags & 1)
        AddAttribute(*d, index++, mtl::VertexFormatFloat3, 0, 1);
    if (flags & 2)
        AddAttribute(*d, index++, mtl::VertexFormatFloat3, 12, 1);
    if (flags & 4)
        AddAttribute(*d, index++, mtl::VertexFormatUChar4Normalized, 24, 1);
    // Offsets in the 76-byte immediate vertex: position 0, normal 12, colour 24, then four texture
    // coordinates of 12 bytes from 28, so unit 3 starts at 64 and ends at 76. A texgen unit reads
    // the position or normal instead.
    auto texCoordOffset = [&](int unit) -> uint32_t {
        if (texGenPositionMask & (1u << unit))
            return 0;
        if (texGenNormalMask & (1u << unit))
            return 12;
        return uint32_t(28 + 12 * unit);
    };
    // A count of 1 or more decides alone, up to four units, and flag bits 3 and 4 are ignored.
    // With a count of 0, units 0 and 1 are added if flagged or generated by texgen.
    if (texCoordCount >= 1)
    {
        for (int unit = 0; unit < texCoordCount && unit < 4; unit++)
            AddAttribute(*d, index++, mtl::VertexFormatFloat3, texCoordOffset(unit), 1);
    }
    else
    {
        for (int unit = 0; unit < 2; unit++)
            if ((flags & (1u << (3 + unit))) || ((texGenPositionMask | texGenNormalMask) & (1u << unit)))
                AddAttribute(*d, index++, mtl::VertexFormatFloat3, texCoordOffset(unit), 1);
    }
    AddLayout(*d, 1, 76, mtl::VertexStepFunctionPerVertex, 1);
    if (flags & 32)
    {
        AddAttribute(*d, index++, mtl::VertexFormatFloat4, 0, kConstantStreamIndex);
        AddLayout(*d, kConstantStreamIndex, 16, mtl::VertexStepFunctionConstant, 0);
    }
    MetalVertexLayoutEntry& entry = m_Immediate[key];
    entry.descriptor = d;
    entry.usesConstantStream = (flags & 32) ? 1 : 0;
    return &entry;
}

// Ends the life of every entry handed out. Pipeline keys that hold an entry's address must not be
// used for lookups afterwards, as a new entry may get the same address.
void MetalVertexLayoutCache::Clear()
{
    m_Layouts.clear();
    m_Immediate.clear();
}
