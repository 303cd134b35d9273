#include "Runtime/Rendering/ForwardRenderLoop.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/BatchRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/GfxDevice/RenderingSeams.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/CameraUtil.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Rendering/PrePassRenderLoop.h"
#include "Runtime/Rendering/RenderQueues.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Rendering/ShadowCulling.h"
#include "Runtime/Rendering/ShadowKeywords.h"
#include "Runtime/Rendering/ShadowMaps.h"
#include "Runtime/Rendering/VertexLitRenderLoop.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace forwardLoopDetail
{
struct ForwardObjectData
{
    float inverseScale;
    uint64_t lightBlockOffset;
    int32_t subShaderIndex;
    // The sort reads these for every comparison: kept here, not behind the material pointers.
    int32_t shaderID;
    int32_t materialID;
};

struct ForwardStateKey
{
    int rendererType = -1;
    int transformType = 0;
    float inverseScale = 0.0f;
    const Material* material = nullptr;
    const Shader* shader = nullptr;
    int subShaderIndex = -1;
    int lightMode = -1;
    int passIndex = -1;
    const ForwardLightsBlock* lights = nullptr;
    bool receivesMainShadows = false;
    int lightmapIndex = -1;
    Vector4f lightmapScaleOffset;
    uint32_t customPropertiesHash = 0;

    bool Equals(const ForwardStateKey& o) const
    {
        if (this == &o)
            return true;
        if (rendererType != o.rendererType || transformType != o.transformType || material != o.material || shader != o.shader)
            return false;
        if (lights == nullptr || o.lights == nullptr)
            return false;
        const ForwardLightsBlock& a = *lights;
        const ForwardLightsBlock& b = *o.lights;
        if (a.mainLight != b.mainLight || a.pixelLightCount != b.pixelLightCount || a.vertexLightCount != b.vertexLightCount)
            return false;
        const int count = a.pixelLightCount + a.vertexLightCount;
        for (int i = 0; i < count; i++)
            if (a.GetLights()[i] != b.GetLights()[i])
                return false;
        if (std::memcmp(a.sh, b.sh, sizeof(a.sh)) != 0)
            return false;
        if (std::fabs(a.lastPixelLightFade - b.lastPixelLightFade) > 1e-6f || std::fabs(a.lastVertexLightFade - b.lastVertexLightFade) > 1e-6f)
            return false;
        if (subShaderIndex != o.subShaderIndex || lightMode != o.lightMode || passIndex != o.passIndex)
            return false;
        if (std::fabs(inverseScale - o.inverseScale) > 1e-6f)
            return false;
        return receivesMainShadows == o.receivesMainShadows && lightmapIndex == o.lightmapIndex &&
               std::memcmp(&lightmapScaleOffset, &o.lightmapScaleOffset, sizeof(Vector4f)) == 0 &&
               customPropertiesHash == o.customPropertiesHash;
    }
};

int ShaderID(const Shader* shader)
{
    return shader != nullptr ? shader->GetInstanceID() : 0;
}

int MaterialID(const Material* material)
{
    return material != nullptr ? material->GetInstanceID() : 0;
}

int CompareState(const RenderQueueEntry& a, const RenderQueueEntry& b, uint32_t wordA, uint32_t wordB, const ForwardObjectData& objectA,
                 const ForwardObjectData& objectB)
{
    const bool firstA = (wordA & kForwardPassFirst) != 0;
    const bool firstB = (wordB & kForwardPassFirst) != 0;
    if (firstA != firstB)
        return firstA ? -1 : 1;
    if (a.lightmapIndex != b.lightmapIndex)
        return a.lightmapIndex < b.lightmapIndex ? -1 : 1;
    if (a.staticBatchIndex != b.staticBatchIndex)
        return a.staticBatchIndex > b.staticBatchIndex ? -1 : 1;
    if (a.staticBatchIndex == 0 && a.materialSlot != b.materialSlot)
        return a.materialSlot < b.materialSlot ? -1 : 1;
    if (a.shader != b.shader && objectA.shaderID != objectB.shaderID)
        return objectA.shaderID < objectB.shaderID ? -1 : 1;
    if (a.material != b.material && objectA.materialID != objectB.materialID)
        return objectA.materialID < objectB.materialID ? -1 : 1;
    const uint32_t passA = wordA & 0xFF, passB = wordB & 0xFF;
    if (passA != passB)
        return passA < passB ? -1 : 1;
    return 0;
}

// A light whose shadow map the loop draws, with the bounds of the receivers it lights.
struct ShadowedLight
{
    const ActiveLight* light = nullptr;
    RenderTexture* texture = nullptr;
    Matrix4x4f worldToShadow;
    MinMaxAABB receiverBounds;
};

void GrowBounds(MinMaxAABB& bounds, const AABB& box)
{
    bounds.Encapsulate(box.GetMin());
    bounds.Encapsulate(box.GetMax());
}

ShadowedLight* FindShadowedLight(DynamicArray<ShadowedLight>& lights, const ActiveLight* light)
{
    for (ShadowedLight& shadowed : lights)
        if (shadowed.light == light)
            return &shadowed;
    return nullptr;
}

void RenderForwardLightShadows(ShadowedLight& record, ShadowCullData& cullData, const RenderLoop& loop, bool soft)
{
    const Light& light = *record.light->light;
    SetShadowKeywords(record.light->type, light.GetShadowSettings().m_Type, false, soft);
    GetGfxDevice().SetViewMatrix(loop.worldToCamera);
    ShadowSplitSetup setup;
    Matrix4x4f matrices[4];
    matrices[0].SetIdentity();
    record.receiverBounds.m_Min -= Vector3f(0.01f, 0.01f, 0.01f);
    record.receiverBounds.m_Max += Vector3f(0.01f, 0.01f, 0.01f);
    record.texture = RenderShadowMaps(cullData, setup, *record.light, record.receiverBounds, matrices);
    record.worldToShadow = matrices[0];
    SetNoShadowKeywords();
}

void SetLightScissor(GfxDevice& device, const Rectf& screenRect, const Rectf& viewport)
{
    Rectf rect(screenRect.x * viewport.width + viewport.x, screenRect.y * viewport.height + viewport.y, screenRect.width * viewport.width,
               screenRect.height * viewport.height);
    PixelRect pixels = RectToPixelRect(rect);
    FlipScreenRectY(device, pixels);
    device.SetScissorRect(pixels.x, pixels.y, pixels.width, pixels.height);
}

void RestoreScissor(GfxDevice& device, bool wasEnabled, const int saved[4])
{
    if (wasEnabled)
        device.SetScissorRect(saved[0], saved[1], saved[2], saved[3]);
    else
        device.DisableScissor();
}

} // namespace forwardLoopDetail

using namespace forwardLoopDetail;

bool IsPassUsableInForward(uint32_t availableOptions, uint32_t requiredOptions, int lightMode, bool lightmapped, bool rgbmCapable,
                           bool vertexLitMode, bool hasPixelLights)
{
    if ((requiredOptions & ~availableOptions) != 0)
        return false;
    if (vertexLitMode)
    {
        switch (lightMode)
        {
        case kLightModeAlways: return true;
        case kLightModeVertex: return !lightmapped;
        case kLightModeVertexLM: return lightmapped && !rgbmCapable;
        case kLightModeVertexLMRGBM: return lightmapped && rgbmCapable;
        default: return false;
        }
    }
    return lightMode == kLightModeAlways || lightMode == kLightModeForwardBase || (lightMode == kLightModeForwardAdd && hasPixelLights);
}

void RenderForwardLoop(const RenderLoopRequest& request)
{
    RenderLoop& loop = *request.loop;
    Camera& camera = loop.camera;
    const DynamicArray<RenderQueueEntry>& entries = *request.entries;
    CullResults* results = request.results;
    GfxDevice& device = GetGfxDevice();
    const RendererCapabilities& caps = GetGraphicsCaps();
    const RenderingQualityValues quality = GetRenderingQualityValues();

    const bool rgbmCapable = caps.maxTexUnits >= 3 && caps.useRGBMLightmapPasses;
    const uint32_t availableOptions = GetQualityPassOptions();
    const int pixelLightLimit = quality.pixelLightCount;
    const LightmapSettings* lightmapSettings = GetLightmapSettings();
    const bool dualLightmaps = lightmapSettings != nullptr && lightmapSettings->GetLightmapsMode() == kDualLightmapsMode;
    ShadowCullData* shadowCull = loop.shadowCullData;
    const bool shadowsOn = request.opaque && shadowCull != nullptr && quality.shadows != 0 && quality.shadowDistance > 0.0f &&
                           CheckPlatformSupportsShadows();
    const ActiveLight* mainShadowedLight = nullptr;
    MinMaxAABB mainReceiverBounds;
    DynamicArray<ShadowedLight> shadowedLights(kMemTempAlloc);

    RenderSettings* settings = GetRenderSettingsPtr();
    ColorRGBA ambient = settings != nullptr ? settings->GetAmbientLight() : ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
    if (request.linearColorSpace)
        ambient = GammaToLinearSpace(ambient);

    static ActiveLights s_NoLights;
    const ActiveLights& activeLights = results != nullptr ? results->activeLights : s_NoLights;

    const size_t entryCount = entries.size();
    DynamicArray<ForwardObjectData> objects(kMemTempAlloc);
    DynamicArray<uint8_t> lightBlocks(kMemTempAlloc);
    DynamicArray<ForwardPassRecord> records(kMemTempAlloc);
    objects.resize_uninitialized(entryCount);
    lightBlocks.reserve(entryCount * 160);
    records.reserve(entryCount);

    for (size_t e = 0; e < entryCount; e++)
    {
        const RenderQueueEntry& entry = entries[e];
        const VisibleNode& node = *entry.node;
        BaseRenderer* renderer = node.renderer;
        Shader* shader = entry.shader;
        Tintforge::ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
        if (renderer == nullptr || parsed == nullptr)
            continue;
        const bool lightmapped = renderer->IsLightmapped();
        int subShader = entry.subShaderIndex;
        bool vertexLitMode = false;
        if (subShader == -1)
        {
            subShader = parsed->pathSubShader[2];
            if (subShader == -1)
            {
                subShader = parsed->pathSubShader[lightmapped ? 1 : 0];
                vertexLitMode = true;
            }
        }
        else
            vertexLitMode = (parsed->GetSubShader(subShader).pathFlags & 4u) == 0 && (parsed->GetSubShader(subShader).pathFlags & 3u) != 0;
        if (subShader < 0 || subShader >= parsed->GetSubShaderCount())
            continue;
        const Tintforge::SubShader& sub = parsed->GetSubShader(subShader);
        const bool noAdditive = !vertexLitMode && !sub.hasForwardAddPass;

        ForwardObjectData& object = objects[e];
        object.inverseScale = node.inverseScale;
        object.lightBlockOffset = lightBlocks.size();
        object.subShaderIndex = subShader;
        object.shaderID = ShaderID(shader);
        object.materialID = MaterialID(entry.material);

        ForwardLightsRequest lights;
        const size_t visibleIndex = size_t(&node - (results != nullptr ? results->visibleNodes.data() : &node));
        if (results != nullptr && visibleIndex + 1 < results->perObjectLightOffsets.size())
        {
            const int32_t start = results->perObjectLightOffsets[visibleIndex];
            lights.indices = results->perObjectLightIndices.data() + start;
            lights.count = results->perObjectLightOffsets[visibleIndex + 1] - start;
        }
        lights.lights = &activeLights;
        lights.node = &node;
        lights.lightmapped = lightmapped;
        lights.dualLightmaps = dualLightmaps;
        lights.vertexLitOnly = vertexLitMode;
        lights.pixelLightLimit = pixelLightLimit;
        lights.noAdditiveLights = noAdditive;
        lights.ambient = ambient;
        SelectForwardLights(lights, lightBlocks);
        const ForwardLightsBlock& block = *reinterpret_cast<const ForwardLightsBlock*>(lightBlocks.data() + object.lightBlockOffset);
        const bool hasPixelLights = block.pixelLightCount > 0;

        if (shadowsOn && renderer->GetReceiveShadows() && IsWithinShadowRange(*shadowCull, node.worldAABB))
        {
            const ActiveLight* main = block.mainLight;
            if (main != nullptr && main->light->GetShadowSettings().m_Type != 0 && (mainShadowedLight == nullptr || mainShadowedLight == main))
            {
                mainShadowedLight = main;
                GrowBounds(mainReceiverBounds, node.worldAABB);
            }
            if (sub.forwardAddWantsShadows && hasPixelLights)
                for (int i = 0; i < block.pixelLightCount; i++)
                {
                    const ActiveLight* light = block.GetLights()[i];
                    if (light->light->GetShadowSettings().m_Type == 0)
                        continue;
                    if (ShadowedLight* shadowed = FindShadowedLight(shadowedLights, light))
                    {
                        GrowBounds(shadowed->receiverBounds, node.worldAABB);
                        continue;
                    }
                    if (light->type != kLightKindDirectional)
                    {
                        const float depth = -loop.worldToCamera.MultiplyPoint3(light->light->GetWorldPosition()).z;
                        if (depth - light->light->GetRange() > quality.shadowDistance)
                            continue;
                    }
                    ShadowedLight added;
                    added.light = light;
                    GrowBounds(added.receiverBounds, node.worldAABB);
                    shadowedLights.push_back(added);
                }
        }

        int accepted = 0;
        for (int p = 0; p < sub.GetPassCount() && accepted < 2; p++)
        {
            const uint32_t word = sub.GetPass(p)->lightModeWord;
            if (IsPassUsableInForward(availableOptions, word & 0xFFFFu, int(word >> 16), lightmapped, rgbmCapable, vertexLitMode, hasPixelLights))
                accepted++;
        }
        bool first = true;
        for (int p = 0; p < sub.GetPassCount(); p++)
        {
            const uint32_t word = sub.GetPass(p)->lightModeWord;
            const int lightMode = int(word >> 16);
            if (!IsPassUsableInForward(availableOptions, word & 0xFFFFu, lightMode, lightmapped, rgbmCapable, vertexLitMode, hasPixelLights))
                continue;
            ForwardPassRecord record;
            record.entryIndex = uint32_t(e);
            record.passWord = uint32_t(p & 0xFF) | (uint32_t(lightMode & 0xFF) << 8) | (first ? uint32_t(kForwardPassFirst) : 0u) |
                              (accepted >= 2 ? uint32_t(kForwardPassMultiple) : 0u);
            first = false;
            records.push_back(record);
        }
    }

    if (request.opaque)
        std::sort(records.begin(), records.end(), [&](const ForwardPassRecord& ra, const ForwardPassRecord& rb) {
            const RenderQueueEntry& a = entries[ra.entryIndex];
            const RenderQueueEntry& b = entries[rb.entryIndex];
            if (int c = CompareRenderQueueLayers(a, b))
                return c < 0;
            if (int c = CompareState(a, b, ra.passWord, rb.passWord, objects[ra.entryIndex], objects[rb.entryIndex]))
                return c < 0;
            if (a.sortDistance != b.sortDistance)
                return a.sortDistance > b.sortDistance;
            if (a.distanceSortingOrder != b.distanceSortingOrder)
                return a.distanceSortingOrder > b.distanceSortingOrder;
            return ra.entryIndex < rb.entryIndex;
        });
    else
        std::sort(records.begin(), records.end(), [&](const ForwardPassRecord& ra, const ForwardPassRecord& rb) {
            const RenderQueueEntry& a = entries[ra.entryIndex];
            const RenderQueueEntry& b = entries[rb.entryIndex];
            if (int c = CompareRenderQueueLayers(a, b))
                return c < 0;
            if (a.sortDistance != b.sortDistance)
                return a.sortDistance < b.sortDistance;
            if (a.distanceSortingOrder != b.distanceSortingOrder)
                return a.distanceSortingOrder < b.distanceSortingOrder;
            if (int c = CompareState(a, b, ra.passWord, rb.passWord, objects[ra.entryIndex], objects[rb.entryIndex]))
                return c < 0;
            return ra.entryIndex < rb.entryIndex;
        });

    RenderTexture* target = camera.GetCurrentTargetTexture();
    const bool srgbWrite = request.linearColorSpace && (target == nullptr || target->GetSRGBReadWrite());

    // Drawing.
    SetNoShadowKeywords();
    int savedScissor[4] = {0, 0, 0, 0};
    const bool scissorWasOn = device.IsScissorEnabled();
    device.GetScissorRect(savedScissor);
    const bool soft = IsSoftShadowsEnabled();
    ShadowedLight mainRecord;
    const bool anyShadows = mainShadowedLight != nullptr || !shadowedLights.empty();
    if (anyShadows)
    {
        ShadowCullData cullCopy = *shadowCull;
        if (mainShadowedLight != nullptr)
        {
            mainRecord.light = mainShadowedLight;
            mainRecord.receiverBounds = mainReceiverBounds;
            RenderForwardLightShadows(mainRecord, cullCopy, loop, soft);
        }
        for (ShadowedLight& shadowed : shadowedLights)
            RenderForwardLightShadows(shadowed, cullCopy, loop, soft);
        camera.SetupRender(kRenderFlagSetRenderTarget);
        SetNoShadowKeywords();
    }
    const bool mainShadowed = mainRecord.texture != nullptr;
    device.SetViewMatrix(loop.worldToCamera);
    device.SetSRGBWrite(srgbWrite);
    if (request.clearTarget)
        camera.ClearTarget(false);
    else
        device.NotifyTargetNotCleared();

    BatchRenderer batch;
    QueueRenderableWalk renderables(loop, results);
    ForwardStateKey previous;
    const ChannelAssigns* previousPass = nullptr;
    const Rectf renderRect = camera.GetRenderRectangle();
    Matrix4x4f identity;
    identity.SetIdentity();
    const LightmapStateSource lightmaps = lightmapSettings != nullptr ? lightmapSettings->GetLightmapStateSource() : LightmapStateSource();

    for (const ForwardPassRecord& record : records)
    {
        const RenderQueueEntry& entry = entries[record.entryIndex];
        renderables.RunUpTo(entry.renderQueue, batch);
        const ForwardObjectData& object = objects[record.entryIndex];
        const VisibleNode& node = *entry.node;
        BaseRenderer& renderer = *node.renderer;
        const ForwardLightsBlock& block = *reinterpret_cast<const ForwardLightsBlock*>(lightBlocks.data() + object.lightBlockOffset);
        const int passIndex = int(record.passWord & 0xFF);
        const int lightMode = int((record.passWord >> 8) & 0xFF);

        ForwardStateKey key;
        key.rendererType = renderer.GetRendererType();
        key.transformType = node.transformType;
        key.inverseScale = object.inverseScale;
        key.material = entry.material;
        key.shader = entry.shader;
        key.subShaderIndex = object.subShaderIndex;
        key.lightMode = lightMode;
        key.passIndex = passIndex;
        key.lights = &block;
        key.receivesMainShadows = anyShadows && renderer.GetReceiveShadows() && IsWithinShadowRange(*shadowCull, node.worldAABB);
        key.lightmapIndex = renderer.GetLightmapIndex();
        // The queue entry holds the renderer's static batch index from the queue build.
        const bool staticBatched = entry.staticBatchIndex != 0;
        key.lightmapScaleOffset = staticBatched ? Vector4f(1.0f, 1.0f, 0.0f, 0.0f) : renderer.GetLightmapTilingOffset();
        key.customPropertiesHash = renderer.GetCustomPropertiesHash();

        const bool mustBreak = !staticBatched && (request.afterPrePass || (record.passWord & kForwardPassMultiple) != 0);
        const bool breaksForShadows = !staticBatched && mainShadowed && renderer.GetCastShadows();
        bool setUp = true;
        if (lightMode != kLightModeForwardAdd && key.Equals(previous))
        {
            if (mustBreak || breaksForShadows)
                batch.Flush();
            setUp = false;
        }
        else
        {
            batch.Flush();
            previous = key;
        }

        if (settings != nullptr)
            settings->SetupAmbient();
        SetInverseScaleAndLODFade(device, object.inverseScale);
        if (entry.material != nullptr)
            renderer.ApplyCustomProperties(*entry.material, entry.shader, object.subShaderIndex);

        if (lightMode == kLightModeForwardAdd)
        {
            for (int i = 0; i < block.pixelLightCount; i++)
            {
                const ActiveLight& light = *block.GetLights()[i];
                light.light->SetupPixelLight(i == block.pixelLightCount - 1 ? block.lastPixelLightFade : 1.0f);
                const bool local = light.type != kLightKindDirectional;
                if (local)
                    SetLightScissor(device, light.screenRect, renderRect);
                bool shadowsSet = false;
                if (key.receivesMainShadows && light.light->GetShadowSettings().m_Type != 0)
                {
                    const ShadowedLight* shadowed = FindShadowedLight(shadowedLights, &light);
                    if (shadowed == nullptr && mainRecord.light == &light)
                        shadowed = &mainRecord;
                    if (shadowed != nullptr && shadowed->texture != nullptr)
                    {
                        SetupShadowReceiverConstants(camera, *light.light, shadowed->texture, shadowed->worldToShadow);
                        SetShadowKeywords(light.type, light.light->GetShadowSettings().m_Type, light.type == kLightKindDirectional, soft);
                        shadowsSet = true;
                    }
                }
                const ChannelAssigns* pass =
                    entry.material != nullptr ? entry.material->SetPassWithShader(passIndex, entry.shader, object.subShaderIndex) : nullptr;
                if (pass != nullptr)
                {
                    SetDeviceWorldMatrixAndType(node.worldMatrix, node.transformType);
                    renderer.Render(entry.subsetIndex, pass);
                }
                if (shadowsSet)
                    SetNoShadowKeywords();
                if (local)
                    RestoreScissor(device, scissorWasOn, savedScissor);
            }
            previous = ForwardStateKey();
            continue;
        }

        if (setUp)
        {
            switch (lightMode)
            {
            case kLightModeVertex:
            case kLightModeVertexLM:
            case kLightModeVertexLMRGBM:
                device.SetWorldMatrix(identity);
                SetupLightmapState(lightmaps, renderer.GetLightmapIndex(), key.lightmapScaleOffset, true);
                SetupVertexLights(block.vertexLightCount, block.GetLights() + block.pixelLightCount);
                break;
            case kLightModeForwardBase:
                device.SetWorldMatrix(identity);
                SetupForwardBaseLights(block);
                SetupLightmapState(lightmaps, renderer.GetLightmapIndex(), key.lightmapScaleOffset, false);
                if (key.receivesMainShadows && mainShadowed && block.mainLight == mainRecord.light)
                {
                    const Light& light = *mainRecord.light->light;
                    SetupShadowReceiverConstants(camera, light, mainRecord.texture, mainRecord.worldToShadow);
                    SetShadowKeywords(mainRecord.light->type, light.GetShadowSettings().m_Type, true, soft);
                }
                break;
            case kLightModeAlways:
            {
                device.DisableLights(0);
                const float zero[kSHCoefficientCount] = {};
                SetSHConstants(zero);
                SetupLightmapState(lightmaps, renderer.GetLightmapIndex(), key.lightmapScaleOffset, false);
                break;
            }
            default:
                break;
            }
            previousPass = entry.material != nullptr ? entry.material->SetPassWithShader(passIndex, entry.shader, object.subShaderIndex) : nullptr;
        }
        if (previousPass != nullptr)
            batch.Add(&renderer, entry.subsetIndex, previousPass, node.worldMatrix, node.transformType);
        if (lightMode == kLightModeForwardBase)
            SetNoShadowKeywords();
    }
    batch.Flush();
    SetNoShadowKeywords();
    RestoreScissor(device, scissorWasOn, savedScissor);
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
    {
        if (mainRecord.texture != nullptr)
            pool->ReleaseTempBuffer(mainRecord.texture);
        for (ShadowedLight& shadowed : shadowedLights)
            if (shadowed.texture != nullptr)
                pool->ReleaseTempBuffer(shadowed.texture);
    }
    renderables.RunRest();
    device.SetSRGBWrite(false);
    device.SetViewMatrix(loop.worldToCamera);
}

namespace forwardLoopDetail
{
int BatchKindOfRenderer(BaseRenderer* renderer)
{
    const int type = renderer->GetRendererType();
    return type == kRendererMesh || type == kRendererSprite || type == kRendererParticleSystem ? type : int(kBatchRendererNone);
}

void RenderRendererSubset(BaseRenderer* renderer, int subsetIndex, const ChannelAssigns& channels)
{
    renderer->Render(subsetIndex, &channels);
}
} // namespace forwardLoopDetail

void InstallForwardRenderLoop()
{
    GetRenderingModules().renderForwardLoop = &RenderForwardLoop;
    InstallShadowCulling();
    InstallVertexLitRenderLoop();
    InstallPrePassRenderLoop();
    RenderingHooks& hooks = GetRenderingHooks();
    if (hooks.getRendererKind == nullptr)
        hooks.getRendererKind = &BatchKindOfRenderer;
    if (hooks.renderSubset == nullptr)
        hooks.renderSubset = &RenderRendererSubset;
}
