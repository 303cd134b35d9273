#pragma once
// Vertex descriptors by layout: the draw's channel assignment, the mesh's channel layout, the
// stream strides and the texgen masks in force select one cached entry, whose address is part
// of the pipeline key. A second cache serves the immediate-mode vertex.
#include <cstdint>
#include <map>
#include "Runtime/GfxDevice/GpuProgram.h"
#include "substitutes/metal/Metal.h"

struct MetalVertexLayoutEntry
{
    mtl::Ref<mtl::VertexDescriptor> descriptor;
    uint8_t usesConstantStream = 0;
};

struct MetalVertexLayoutKey
{
    ChannelAssigns channels;
    ChannelInfo channelInfo[kShaderChannelCount];
    uint32_t strides = 0; // byte j: stride of stream j
    uint32_t texGenPositionMask = 0;
    uint32_t texGenNormalMask = 0;
    bool operator<(const MetalVertexLayoutKey& o) const;
};

struct MetalImmediateLayoutKey
{
    int32_t texCoordCount = 0;
    uint32_t flags = 0; // bit 0 position, 1 normal, 2 colour, 3 texcoord0, 4 texcoord1, 5 constant colour
    uint32_t texGenPositionMask = 0;
    uint32_t texGenNormalMask = 0;
    bool operator<(const MetalImmediateLayoutKey& o) const;
};

// Vertex format of a channel (format, dimension); invalid for what Metal cannot read.
mtl::VertexFormat MetalVertexFormat(int format, int dimension);

class MetalVertexLayoutCache
{
public:
    const MetalVertexLayoutEntry* Get(const ChannelAssigns& channels, const ChannelInfo channelInfo[kShaderChannelCount], uint32_t strides,
                                      uint32_t texGenPositionMask, uint32_t texGenNormalMask);
    const MetalVertexLayoutEntry* GetForChannels(const ChannelAssigns& channels, uint32_t channelMask, uint32_t texGenPositionMask,
                                                 uint32_t texGenNormalMask);
    const MetalVertexLayoutEntry* GetImmediate(int texCoordCount, uint32_t flags, uint32_t texGenPositionMask, uint32_t texGenNormalMask);
    void Clear();
    size_t GetSize() const { return m_Layouts.size() + m_Immediate.size(); }

private:
    std::map<MetalVertexLayoutKey, MetalVertexLayoutEntry> m_Layouts;
    std::map<MetalImmediateLayoutKey, MetalVertexLayoutEntry> m_Immediate;
};
