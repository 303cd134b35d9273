/*
 * Feeds the mesh of a simulated cloth to the GPU and draws it. A draw enters through Render or
 * RenderChannels, which calls UpdateFromCloth when the cloth reports new kit vertices, then
 * FillVertexBuffer to interleave the wanted channels into the VBO, and finally issues the draw.
 * The kit vertex count acts as the "new results" flag between cloth and renderer, and
 * m_BufferChannels remembers what the last fill wrote so that later draws can reuse it.
 * AwakeAfterLoad has to create the buffer before anything can be drawn, while bounds can be
 * computed without one.
 */
#include "Runtime/Physics/Module/ClothRenderer.h"
#include <cstring>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Physics/Module/InteractiveCloth.h"
#include "Runtime/Transform/Transform.h"

class MaterialPropertyBlock;
namespace meshRendererDetail
{
void ApplyRendererProperties(const MaterialPropertyBlock* block);
}

IMPLEMENT_CLASS(ClothRenderer)
KYREL_REGISTER_BUILT_CLASS(ClothRenderer)

namespace
{
// The channels a cloth buffer may hold, in stream order.
const int kClothChannels[] = {kShaderChannelVertex, kShaderChannelNormal, kShaderChannelColor,
                              kShaderChannelTexCoord0, kShaderChannelTexCoord1, kShaderChannelTangent};
} // namespace

ClothRenderer::ClothRenderer(MemLabel label, ObjectCreationMode mode)
    : Super(kRendererCloth, label, mode), m_VertexBuffer(nullptr), m_BufferChannels(0),
      m_ClothBounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), m_PauseWhenNotVisible(true), m_PausedByVisibility(false),
      m_BoundsDirty(true), m_FillCount(0)
{
}

ClothRenderer::~ClothRenderer()
{
    // The device may already be gone when the renderer is destroyed; the buffer can only be handed
    // back while a device exists.
    if (m_VertexBuffer != nullptr)
        if (GfxDevice* device = GetGfxDevicePtr())
            device->DeleteVBO(m_VertexBuffer);
}

// Restores the one setting this class serializes. The buffer, the bounds and the paused state are
// runtime data and stay as they are.
void ClothRenderer::ResetFields()
{
    Super::ResetFields();
    m_PauseWhenNotVisible = true;
}

void ClothRenderer::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Without a device (loading tools, data checks) the buffer waits for the next awake.
    GfxDevice* device = GetGfxDevicePtr();
    // Awake can run more than once on the same object; an existing buffer is kept, so a repeated
    // awake neither leaks it nor loses its contents.
    if (m_VertexBuffer != nullptr || device == nullptr)
        return;
    m_VertexBuffer = device->CreateVBO();
    if (m_VertexBuffer != nullptr)
    {
        m_VertexBuffer->SetVertexStreamMode(0, kStreamModeDynamic);
        m_VertexBuffer->SetIndicesDynamic(true);
    }
    // Zero means no channel has been filled yet, so the next RenderChannels that asks for any
    // channel finds it missing and fills the new buffer.
    m_BufferChannels = 0;
}

InteractiveCloth* ClothRenderer::FindCloth() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? static_cast<InteractiveCloth*>(FindComponentOfType(*gameObject, kClassID_InteractiveCloth, nullptr))
                                 : nullptr;
}

// Takes over the kit's latest results. Clearing the kit vertex count marks them as consumed:
// RenderChannels reads a nonzero count as new results and would otherwise process the same ones on
// every draw. The bounds come last because they are measured on the processed positions.
void ClothRenderer::UpdateFromCloth()
{
    InteractiveCloth* cloth = FindCloth();
    if (cloth == nullptr)
        return;
    cloth->ProcessSimulatedMesh();
    cloth->SetKitVertexCount(0);
    UpdateBounds();
}

void ClothRenderer::UpdateBounds()
{
    InteractiveCloth* cloth = FindCloth();
    const uint32_t n = cloth != nullptr ? cloth->GetSimulatedVertexCount() : 0;
    if (n != 0)
    {
        // The box starts at the first vertex rather than at the origin, which would otherwise be
        // enclosed even when the cloth is far from it. The loop stops at the simulated count or
        // the array's end, whichever comes first.
        const DynamicArray<Vector3f>& positions = cloth->GetActivePositions();
        MinMaxAABB box(positions[0], positions[0]);
        for (uint32_t i = 1; i < n && i < positions.size(); ++i)
            box.Encapsulate(positions[i]);
        // AABB takes a centre and half sizes. Corners (-1, 0, 0) and (3, 2, 0) give centre (1, 1,
        // 0) and extents (2, 1, 0).
        m_ClothBounds = AABB((box.m_Min + box.m_Max) * 0.5f, (box.m_Max - box.m_Min) * 0.5f);
    }
    else
    {
        m_ClothBounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    }
    BoundsChanged();
    m_BoundsDirty = false;
}

// Packs the cloth's separate arrays into one interleaved stream and uploads it with the indices.
// It returns false, leaving the buffer untouched, when there is no cloth or no buffer.
bool ClothRenderer::FillVertexBuffer(uint32_t requested)
{
    InteractiveCloth* cloth = FindCloth();
    if (cloth == nullptr || m_VertexBuffer == nullptr)
        return false;
    const DynamicArray<Vector3f>& positions = cloth->GetActivePositions();
    const DynamicArray<Vector3f>& normals = cloth->GetActiveNormals();
    const size_t n = positions.size();
    uint32_t available = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelColor);
    // Texture coordinates and tangents are optional. They count as available only with exactly one
    // entry per position, since the copy loop reads them with the position's index.
    if (cloth->GetUV().size() == n)
        available |= 1u << kShaderChannelTexCoord0;
    if (cloth->GetUV2().size() == n)
        available |= 1u << kShaderChannelTexCoord1;
    if (cloth->GetTangents().size() == n)
        available |= 1u << kShaderChannelTangent;
    // This is a reference to the cloth's own array, so the resize changes the cloth itself.
    // Entries it adds have every byte at 255, which is opaque white and leaves the material's
    // colour unchanged when multiplied in.
    DynamicArray<ColorRGBA32>& colors = cloth->GetColors();
    if (colors.size() != n)
        colors.resize(n, ColorRGBA32(0xFFFFFFFFu));
    const uint32_t used = requested & available;

    VertexBufferData data;
    uint32_t stride = 0;
    for (int channel : kClothChannels)
    {
        if ((used & (1u << channel)) == 0)
            continue;
        ChannelInfo& info = data.channels[channel];
        info.stream = 0;
        // A channel starts where the previous one ended. With positions, normals and the first
        // texture coordinates in use, and sizes equal to those copied below, the offsets are 0, 12
        // and 24 and the stride is 32.
        info.offset = uint8_t(stride);
        info.format = uint8_t(GetDefaultChannelFormat(channel));
        info.dimension = uint8_t(GetDefaultChannelDimension(channel));
        stride += uint32_t(GetDefaultChannelByteSize(channel));
    }
    const uint32_t vertexCount = std::min<uint32_t>(cloth->GetRenderVertexCount(), uint32_t(n));
    data.streams[0].channelMask = used;
    data.streams[0].offset = 0;
    data.streams[0].stride = uint8_t(stride);
    data.vertexCount = int(vertexCount);
    DynamicArray<uint8_t> bytes(kMemTempAlloc);
    bytes.resize_uninitialized(size_t(stride) * vertexCount);
    // The description points into the temporary array, so it must not be used after this function
    // returns.
    data.buffer = bytes.data();
    data.bufferSize = int(bytes.size());
    uint8_t* out = bytes.data();
    // The copies must follow the order of kClothChannels and write as many bytes as the layout
    // above reserved, because the out pointer simply advances. A channel added to one place must
    // be added to the other.
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        auto put = [&out](const void* value, size_t size) {
            std::memcpy(out, value, size);
            out += size;
        };
        if ((used & (1u << kShaderChannelVertex)) != 0)
            put(&positions[i], 12);
        if ((used & (1u << kShaderChannelNormal)) != 0)
            put(&normals[i], 12);
        if ((used & (1u << kShaderChannelColor)) != 0)
            put(&colors[i], 4);
        if ((used & (1u << kShaderChannelTexCoord0)) != 0)
            put(&cloth->GetUV()[i], 8);
        if ((used & (1u << kShaderChannelTexCoord1)) != 0)
            put(&cloth->GetUV2()[i], 8);
        if ((used & (1u << kShaderChannelTangent)) != 0)
            put(&cloth->GetTangents()[i], 16);
    }
    m_VertexBuffer->SetVertexStreamMode(0, kStreamModeStreamed);
    m_VertexBuffer->UpdateVertexData(data);
    // Records what was really written, not what was requested, so a channel the cloth lacks is not
    // taken as present.
    m_BufferChannels = used;
    IndexBufferData indices;
    indices.indices = cloth->GetActiveIndices().data();
    // The index count is capped by the array's size so that the upload does not read past its end.
    indices.count = int(std::min<size_t>(cloth->GetRenderIndexCount(), cloth->GetActiveIndices().size()));
    indices.topologyBits = 1u << kPrimitiveTriangles;
    m_VertexBuffer->UpdateIndexData(indices);
    ++m_FillCount;
    return true;
}

void ClothRenderer::Render(int, const void* channels)
{
    if (channels == nullptr)
        return;
    RenderChannels(static_cast<const ChannelAssigns*>(channels)->GetSourceMap(), channels);
}

// Refreshes the buffer if needed, then draws. With null channels the refresh still happens but
// nothing is drawn.
void ClothRenderer::RenderChannels(uint32_t requested, const void* channels)
{
    InteractiveCloth* cloth = FindCloth();
    // A simulated count of zero is not enough to give up: unprocessed kit vertices may be waiting,
    // and UpdateFromCloth below takes them over.
    if (cloth == nullptr || m_VertexBuffer == nullptr || (cloth->GetSimulatedVertexCount() == 0 && cloth->GetKitVertexCount() == 0))
        return;
    // Has to be read before UpdateFromCloth, which resets the count to zero.
    const bool newResults = cloth->GetKitVertexCount() != 0;
    // A refill is due when a requested channel is not in the buffer, when the kit has new
    // vertices, or when the buffer's contents were lost. A buffer holding more channels than
    // requested is reused.
    if ((requested & ~m_BufferChannels) != 0 || newResults || m_VertexBuffer->IsVertexBufferLost(m_BufferChannels))
    {
        if (newResults)
            UpdateFromCloth();
        FillVertexBuffer(requested);
    }
    meshRendererDetail::ApplyRendererProperties(GetCustomProperties());
    if (channels != nullptr)
        m_VertexBuffer->DrawVBO(*static_cast<const ChannelAssigns*>(channels), 0, cloth->GetSimulatedIndexCount(), kPrimitiveTriangles, 0,
                                cloth->GetRenderVertexCount());
}

void ClothRenderer::UpdateTransformInfo()
{
    m_WorldMatrix.SetIdentity();
    m_TransformType = 0;
    m_InverseScale = 1.0f;
    // The flag starts out true, so the first call measures the cloth before any draw has done so.
    // Without a cloth UpdateFromCloth returns early and the flag stays set, so the next call tries
    // again.
    if (m_BoundsDirty)
        UpdateFromCloth();
    m_WorldAABB = m_ClothBounds;
    GameObject* gameObject = GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    // The usual direction is reversed: the world box is the measured one, and the local box is
    // derived from it through the inverse transform.
    m_LocalAABB = transform != nullptr ? TransformAABBCorners(m_ClothBounds, transform->GetWorldToLocalMatrixNoScale()) : m_ClothBounds;
}

// m_PausedByVisibility records that this renderer suspended the cloth, so RendererBecameVisible
// resumes only what was suspended here. Repeated calls while invisible do nothing more.
void ClothRenderer::RendererBecameInvisible()
{
    Super::RendererBecameInvisible();
    InteractiveCloth* cloth = FindCloth();
    if (cloth == nullptr || !m_PauseWhenNotVisible || m_PausedByVisibility)
        return;
    m_PausedByVisibility = true;
    cloth->SetSuspended(true);
}

void ClothRenderer::RendererBecameVisible()
{
    Super::RendererBecameVisible();
    InteractiveCloth* cloth = FindCloth();
    // The pause setting is deliberately not tested: if it was switched off while the cloth was
    // paused, the cloth must still be resumed.
    if (cloth == nullptr || !m_PausedByVisibility)
        return;
    m_PausedByVisibility = false;
    cloth->SetSuspended(false);
}

template<class TransferFunction>
void ClothRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_PauseWhenNotVisible, "m_PauseWhenNotVisible");
}

IMPLEMENT_OBJECT_SERIALIZE(ClothRenderer)
