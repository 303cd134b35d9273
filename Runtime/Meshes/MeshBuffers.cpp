// The mesh's device buffer: created, refreshed or deleted when a draw asks for it with the
// channels of its pass. Edits only set the dirty flags read here.
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/Mesh.h"

VBO* Mesh::GetVBO(uint32_t channelMask)
{
    if (channelMask == 0)
        channelMask = kVertexChannelBit;
    // A mesh that may have dropped its CPU data keeps the buffer it was given at load.
    if (!m_IsReadable && !m_KeepVertices && m_DeviceBuffer != nullptr)
        return m_DeviceBuffer;
    if (m_DynamicHint && m_DeviceBuffer != nullptr && m_DeviceBuffer->IsVertexBufferLost(m_UploadedChannels))
        m_VertexDataDirty = true;
    if ((channelMask & ~m_UploadedChannels) != 0 || m_VertexDataDirty || m_IndexDataDirty)
        UpdateVBO(channelMask);
    return m_DeviceBuffer;
}

VBO* Mesh::UpdateVBO(uint32_t channelMask)
{
    if (m_IndexBuffer.empty() && !(m_IndicesLiveOnlyInBuffer && m_DeviceBuffer != nullptr))
    {
        if (m_DeviceBuffer != nullptr && GetGfxDevicePtr() != nullptr)
        {
            GetGfxDevice().DeleteVBO(m_DeviceBuffer);
            m_DeviceBuffer = nullptr;
            // What the deleted buffer held is gone: a buffer made again later starts empty and
            // must receive everything.
            m_UploadedChannels = 0;
            m_VertexDataDirty = true;
            m_IndexDataDirty = true;
        }
        return nullptr;
    }
    if (m_DeviceBuffer == nullptr)
    {
        // Tools read meshes without a device: nothing to upload to.
        if (GetGfxDevicePtr() == nullptr)
            return nullptr;
        m_DeviceBuffer = GetGfxDevice().CreateVBO();
        if (m_DeviceBuffer == nullptr)
            return nullptr;
    }
    const uint32_t wanted = channelMask | m_UploadedChannels;
    if (m_VertexDataDirty || wanted != m_UploadedChannels)
    {
        if (m_DynamicHint)
            m_DeviceBuffer->SetVertexStreamMode(0, kStreamModeDynamic);
        VertexBufferData vertices;
        GetVertexBufferData(vertices, wanted);
        m_DeviceBuffer->UpdateVertexData(vertices);
    }
    if (m_IndexDataDirty)
    {
        if (m_DynamicHint)
            m_DeviceBuffer->SetIndicesDynamic(true);
        IndexBufferData indices;
        GetIndexBufferData(indices);
        m_DeviceBuffer->UpdateIndexData(indices);
    }
    m_VertexDataDirty = false;
    m_IndexDataDirty = false;
    m_UploadedChannels = wanted;
    return m_DeviceBuffer;
}

void Mesh::GetVertexBufferData(VertexBufferData& out, uint32_t channelMask)
{
    EnsureColorChannel(channelMask);
    memcpy(out.channels, m_VertexData.GetChannels(), sizeof(out.channels));
    memcpy(out.streams, m_VertexData.GetStreams(), sizeof(out.streams));
    // A pass that reads uv2 from a mesh without it gets the uv bytes.
    const ChannelInfo& uv = out.channels[kShaderChannelTexCoord0];
    if (uv.IsValid() && !out.channels[kShaderChannelTexCoord1].IsValid())
    {
        out.channels[kShaderChannelTexCoord1] = uv;
        out.streams[uv.stream].channelMask |= kUV2ChannelBit;
    }
    out.buffer = m_VertexData.GetDataPtr();
    out.bufferSize = int(m_VertexData.GetDataSize());
    out.vertexCount = int(m_VertexData.GetVertexCount());
}

void Mesh::GetIndexBufferData(IndexBufferData& out) const
{
    out.indices = m_IndexBuffer.empty() ? nullptr : reinterpret_cast<const uint16_t*>(m_IndexBuffer.data());
    out.count = int(m_IndexBuffer.size() / 2);
    out.topologyBits = 0;
    for (const SubMesh& s : m_SubMeshes)
    {
        if (s.topology >= 0 && s.topology < 32)
            out.topologyBits |= 1u << s.topology;
    }
}

void Mesh::EnsureColorChannel(uint32_t channelMask)
{
    if (m_VertexData.GetDataPtr() == nullptr || (channelMask & kColorChannelBit) == 0 || m_VertexData.HasChannel(kShaderChannelColor))
        return;
    ResizeVerticesDefault(GetVertexCount(), GetAvailableChannels() | kColorChannelBit);
    StrideIterator<ColorRGBA32> colors = m_VertexData.GetColorChannelIterator(kShaderChannelColor);
    if (colors.pointer == nullptr)
        return;
    for (uint32_t v = 0; v < GetVertexCount(); ++v)
        colors[v] = ColorRGBA32(255, 255, 255, 255);
}

bool Mesh::CopyToVBO(uint32_t channelMask, VBO& vbo)
{
    if (m_IndexBuffer.empty())
        return false;
    VertexBufferData vertices;
    GetVertexBufferData(vertices, channelMask);
    vbo.UpdateVertexData(vertices);
    IndexBufferData indices;
    GetIndexBufferData(indices);
    vbo.UpdateIndexData(indices);
    return true;
}
