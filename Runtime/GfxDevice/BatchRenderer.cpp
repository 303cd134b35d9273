/*
 * Collects draws into m_BatchInstances while the channel pointer and renderer kind stay the same,
 * and draws them together once either changes. Add first settles which run a draw belongs to, then
 * records it or draws it directly; Flush picks the hook for the active kind and ends the run.
 * Recorded draws reach the device only through Flush, so callers must flush after their last Add.
 */
#include "Runtime/GfxDevice/BatchRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
RenderingHooks s_RenderingHooks;

int RendererKind(BaseRenderer* renderer)
{
    // Without the hook a renderer counts as kBatchRendererNone, a kind Add does not batch.
    return s_RenderingHooks.getRendererKind != nullptr ? s_RenderingHooks.getRendererKind(renderer) : kBatchRendererNone;
}

void RenderDirectly(const BatchInstanceData& instance, const ChannelAssigns& channels)
{
    // The renderSubset hook receives no transform, so the matrix must be on the device before the
    // call.
    GetGfxDevice().SetWorldMatrixAndType(instance.xform, instance.xformType);
    if (s_RenderingHooks.renderSubset != nullptr)
        s_RenderingHooks.renderSubset(instance.renderer, instance.subsetIndex, channels);
}
} // namespace

RenderingHooks& GetRenderingHooks()
{
    return s_RenderingHooks;
}

BatchRenderer::BatchRenderer() : m_BatchInstances(kMemRenderer), m_ActiveChannels(nullptr), m_ActiveType(kBatchRendererNone)
{
    m_BatchInstances.reserve(128);
}

void BatchRenderer::Add(BaseRenderer* renderer, int subsetIndex, const ChannelAssigns* channels, const Matrix4x4f& xform, int xformType)
{
    const int kind = RendererKind(renderer);
    // Channels are compared by address, so equal assignments stored in two places still split a
    // run. The object must stay alive until Flush, which dereferences the kept pointer.
    if (channels != m_ActiveChannels || kind != m_ActiveType)
    {
        // With nothing gathered there is nothing to draw first.
        if (!m_BatchInstances.empty())
            Flush();
        m_ActiveChannels = channels;
        m_ActiveType = kind;
    }
    GfxDevice& device = GetGfxDevice();
    // The null test comes first, so each recorded draw has channels and Flush can dereference
    // m_ActiveChannels.
    bool batchable = channels != nullptr && (channels->GetSourceMap() & (1u << kShaderChannelVertex)) != 0 &&
                     !device.IsPositionRequiredForTexGenAny() && !device.IsNormalRequiredForTexGenAny();
    if (batchable)
    {
        if (kind == kBatchRendererParticleSystem)
            batchable = s_RenderingHooks.getParticleRenderMode == nullptr ||
                        s_RenderingHooks.getParticleRenderMode(renderer) != kParticleRenderModeMesh;
        else
            batchable = kind == kBatchRendererMesh || kind == kBatchRendererSprite;
    }
    if (!batchable)
    {
        if (channels != nullptr)
            RenderDirectly(BatchInstanceData{xform, renderer, subsetIndex, xformType}, *channels);
        return;
    }
    // Filled in place (the matrix is the renderer's own, never one of these records).
    // Every field is written below, so the record is not cleared first (growing by doubling).
    const size_t used = m_BatchInstances.size();
    // Doubling keeps appends cheap: the 129th record of a run grows 128 slots to 256.
    if (used == m_BatchInstances.capacity())
        m_BatchInstances.reserve(used < 64 ? 128 : 2 * used);
    m_BatchInstances.resize_uninitialized(used + 1);
    BatchInstanceData& instance = m_BatchInstances.back();
    instance.xform = xform;
    instance.renderer = renderer;
    instance.subsetIndex = subsetIndex;
    instance.xformType = xformType;
}

void BatchRenderer::Flush()
{
    const size_t count = m_BatchInstances.size();
    // A lone record takes the same path as an unbatched draw; an empty run only resets the state
    // below.
    if (count == 1)
    {
        RenderDirectly(m_BatchInstances[0], *m_ActiveChannels);
    }
    else if (count > 1)
    {
        void (*renderMultiple)(const BatchInstanceData*, int, const ChannelAssigns&) = nullptr;
        if (m_ActiveType == kBatchRendererMesh)
            renderMultiple = s_RenderingHooks.meshRenderMultiple;
        else if (m_ActiveType == kBatchRendererSprite)
            renderMultiple = s_RenderingHooks.spriteRenderMultiple;
        else if (m_ActiveType == kBatchRendererParticleSystem)
            renderMultiple = s_RenderingHooks.particleRenderMultiple;
        if (renderMultiple != nullptr)
            renderMultiple(m_BatchInstances.data(), int(count), *m_ActiveChannels);
    }
    m_BatchInstances.clear();
    m_ActiveChannels = nullptr;
    m_ActiveType = kBatchRendererNone;
}
