/*
 * Draws the given queue entries in three stages: gather, sort and draw. Gathering picks a
 * subshader for each entry, packs its lights into one shared byte array and adds records for the
 * usable passes; an entry that cannot be drawn adds none. Sorting brings records with similar
 * state together. Drawing compares each record's state key with the previous one and flushes the
 * batch before changing state, because the draws already queued rely on the state they were added
 * under. Other queued renderables run in between, by render queue.
 */
#include "Runtime/Rendering/VertexLitRenderLoop.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/BatchRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/RenderLoopPasses.h"
#include "Runtime/Rendering/RenderQueues.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
// What gathering found for one entry, stored at the entry's own index. The lights are kept as an
// offset, not a pointer, because the shared array may move while it grows.
struct VertexLitObjectData
{
    float inverseScale;
    uint64_t lightBlockOffset;
    int32_t subShaderIndex;
};

// The light count of a block; the light pointers follow it.
int BlockCount(const uint8_t* block)
{
    int64_t count;
    std::memcpy(&count, block, sizeof(count));
    return int(count);
}

const ActiveLight* const* BlockLights(const uint8_t* block)
{
    // The pointers start 8 bytes into the block, right after the 64-bit count.
    return reinterpret_cast<const ActiveLight* const*>(block + sizeof(int64_t));
}

struct VertexLitStateKey
{
    int rendererType = -1;
    int transformType = 0;
    float inverseScale = 0.0f;
    const Material* material = nullptr;
    const Shader* shader = nullptr;
    int subShaderIndex = -1;
    int passIndex = -1;
    const uint8_t* lights = nullptr;
    int lightmapIndex = -1;
    Vector4f lightmapScaleOffset;
    uint32_t customPropertiesHash = 0;

    // True when two draws can share one state setup. Lights are compared as pointers in order, so
    // the same lights in a different order count as a change.
    bool Equals(const VertexLitStateKey& o) const
    {
        if (this == &o)
            return true;
        if (rendererType != o.rendererType || transformType != o.transformType || material != o.material || shader != o.shader)
            return false;
        // A key without lights matches no other key, so the first record, compared with a
        // default-built one, must set its state.
        if (lights == nullptr || o.lights == nullptr)
            return false;
        const int count = BlockCount(lights);
        if (count != BlockCount(o.lights) || std::memcmp(BlockLights(lights), BlockLights(o.lights), size_t(count) * sizeof(void*)) != 0)
            return false;
        // Scales are compared with a small tolerance, so rounding differences do not split a run.
        if (subShaderIndex != o.subShaderIndex || passIndex != o.passIndex || std::fabs(inverseScale - o.inverseScale) > 1e-6f)
            return false;
        return lightmapIndex == o.lightmapIndex && std::memcmp(&lightmapScaleOffset, &o.lightmapScaleOffset, sizeof(Vector4f)) == 0 &&
               customPropertiesHash == o.customPropertiesHash;
    }
};

int MaterialID(const Material* material)
{
    return material != nullptr ? material->GetInstanceID() : 0;
}

// Returns a negative, zero or positive order. Records flagged as first come before the others,
// whatever their material; after that, lightmap, static batch, material and pass group the draws
// that can share state.
int CompareState(const RenderQueueEntry& a, const RenderQueueEntry& b, uint32_t wordA, uint32_t wordB)
{
    const bool firstA = (wordA & kVertexLitPassFirst) != 0, firstB = (wordB & kVertexLitPassFirst) != 0;
    if (firstA != firstB)
        return firstA ? -1 : 1;
    if (a.lightmapIndex != b.lightmapIndex)
        return a.lightmapIndex < b.lightmapIndex ? -1 : 1;
    // Ascending here, unlike the forward loop.
    if (a.staticBatchIndex != b.staticBatchIndex)
        return a.staticBatchIndex < b.staticBatchIndex ? -1 : 1;
    // The batch indices are equal by now, so testing one side is enough. The slot counts only for
    // entries outside a static batch, which have index 0.
    if (a.staticBatchIndex == 0 && a.materialSlot != b.materialSlot)
        return a.materialSlot < b.materialSlot ? -1 : 1;
    // Comparing pointers first saves the ID lookup for a shared material. A null material sorts as
    // ID 0.
    if (a.material != b.material && MaterialID(a.material) != MaterialID(b.material))
        return MaterialID(a.material) < MaterialID(b.material) ? -1 : 1;
    const uint32_t passA = wordA & 0xFF, passB = wordB & 0xFF;
    if (passA != passB)
        return passA < passB ? -1 : 1;
    return 0;
}

bool IsLightmappedInScene(const LightmapStateSource& lightmaps, int index)
{
    return index >= 0 && index < lightmaps.lightmapCount && lightmaps.lightmaps != nullptr && lightmaps.lightmaps[index].first.m_ID != 0;
}
} // namespace

LightmapStateSource& GetVertexLitLightmaps()
{
    static LightmapStateSource s_Lightmaps;
    return s_Lightmaps;
}

// Rejects a pass that needs an option not available: required 3 with available 1 leaves bit 2
// unmet. A lightmapped object gets either the plain or the RGBM lightmap passes, never both, and
// modes without a case of their own pass regardless of lightmapping. The caller unpacks the
// options from the low 16 bits of a word and the light mode from the high bits.
bool IsPassUsableInVertexLit(uint32_t availableOptions, uint32_t requiredOptions, int lightMode, bool lightmapped, bool rgbmCapable)
{
    if ((requiredOptions & ~availableOptions) != 0 || lightMode > kLightModeVertexLMRGBM)
        return false;
    switch (lightMode)
    {
    case kLightModeVertex: return !lightmapped;
    case kLightModeVertexLM: return lightmapped && !rgbmCapable;
    case kLightModeVertexLMRGBM: return lightmapped && rgbmCapable;
    default: return true;
    }
}

void RenderVertexLitLoop(const RenderLoopRequest& request)
{
    RenderLoop& loop = *request.loop;
    Camera& camera = loop.camera;
    const DynamicArray<RenderQueueEntry>& entries = *request.entries;
    CullResults* results = request.results;
    GfxDevice& device = GetGfxDevice();
    const RendererCapabilities& caps = GetGraphicsCaps();
    const bool rgbmCapable = caps.maxTexUnits >= 3 && caps.useRGBMLightmapPasses;
    const uint32_t availableOptions = GetQualityPassOptions();
    const LightmapStateSource& lightmaps = GetVertexLitLightmaps();
    static ActiveLights s_NoLights;
    const ActiveLights& activeLights = results != nullptr ? results->activeLights : s_NoLights;

    const size_t entryCount = entries.size();
    DynamicArray<VertexLitObjectData> objects(kMemTempAlloc);
    DynamicArray<uint8_t> lightBlocks(kMemTempAlloc);
    DynamicArray<RenderPassRecord> records(kMemTempAlloc);
    // The elements start with undefined contents, so the loop below fills all three fields before
    // any of its early exits.
    objects.resize_uninitialized(entryCount);
    lightBlocks.reserve(entryCount * 28);
    records.reserve(entryCount);

    for (size_t e = 0; e < entryCount; e++)
    {
        const RenderQueueEntry& entry = entries[e];
        const VisibleNode& node = *entry.node;
        BaseRenderer* renderer = node.renderer;
        Shader* shader = entry.shader;
        Tintforge::ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
        VertexLitObjectData& object = objects[e];
        object.inverseScale = node.inverseScale;
        object.lightBlockOffset = lightBlocks.size();
        object.subShaderIndex = -1;
        if (renderer == nullptr || parsed == nullptr)
            continue;
        const bool lightmapped = IsLightmappedInScene(lightmaps, renderer->GetLightmapIndex());
        // An index of -1 means the entry made no choice, and the parsed shader's own pick for
        // lightmapped or plain objects is used.
        const int subShader = entry.subShaderIndex != -1 ? entry.subShaderIndex : parsed->pathSubShader[lightmapped ? 1 : 0];
        // Skipped entries get no records, which is why the draw loop can use the renderer without
        // a null test.
        if (subShader < 0 || subShader >= parsed->GetSubShaderCount())
            continue;

        const ObjectLightRange range = GetObjectLightRange(results, node);
        SelectVertexLights(range.indices, range.count, activeLights, node, lightBlocks);
        object.subShaderIndex = subShader;

        // A vertex-lit pass word: bits 0-7 pass index, then the first and multiple flags.
        AppendPassRecords(
            parsed->GetSubShader(subShader), uint32_t(e), kVertexLitPassFirst, kVertexLitPassMultiple,
            [&](uint32_t word) { return IsPassUsableInVertexLit(availableOptions, word & 0xFFFFu, int(word >> 16), lightmapped, rgbmCapable); },
            [](int pass, uint32_t) { return uint32_t(pass & 0xFF); }, records);
    }

    SortPassRecords(records, entries, request.opaque,
                    [](const RenderQueueEntry& a, const RenderQueueEntry& b, const RenderPassRecord& ra, const RenderPassRecord& rb) {
                        return CompareState(a, b, ra.passWord, rb.passWord);
                    });

    RenderTexture* target = camera.GetCurrentTargetTexture();
    const bool srgbWrite = request.linearColorSpace && (target == nullptr || target->GetSRGBReadWrite());
    device.SetViewMatrix(loop.worldToCamera);
    device.SetSRGBWrite(srgbWrite);
    if (request.clearTarget)
        camera.ClearTarget(false);

    RenderSettings* settings = GetRenderSettingsPtr();
    BatchRenderer batch;
    QueueRenderableWalk renderables(loop, results);
    VertexLitStateKey previous;
    const ChannelAssigns* pass = nullptr;
    int run = 0;
    for (const RenderPassRecord& record : records)
    {
        const RenderQueueEntry& entry = entries[record.entryIndex];
        renderables.RunUpTo(entry.renderQueue, batch);
        const VertexLitObjectData& object = objects[record.entryIndex];
        const VisibleNode& node = *entry.node;
        BaseRenderer& renderer = *node.renderer;
        const bool staticBatched = entry.staticBatchIndex != 0;

        VertexLitStateKey key;
        key.rendererType = renderer.GetRendererType();
        key.transformType = node.transformType;
        key.inverseScale = object.inverseScale;
        key.material = entry.material;
        key.shader = entry.shader;
        key.subShaderIndex = object.subShaderIndex;
        key.passIndex = int(record.passWord & 0xFF);
        // Pointers into the block array are fine from here on, since nothing is appended to it
        // after gathering. The previous key keeps such a pointer too.
        key.lights = lightBlocks.data() + object.lightBlockOffset;
        key.lightmapIndex = renderer.GetLightmapIndex();
        // Statically batched renderers all use the identity scale and offset, so differing values
        // of their own do not break up a run.
        key.lightmapScaleOffset = staticBatched ? Vector4f(1.0f, 1.0f, 0.0f, 0.0f) : renderer.GetLightmapTilingOffset();
        key.customPropertiesHash = renderer.GetCustomPropertiesHash();

        // An unbatched record with the multiple flag starts a new run even when its key equals the
        // previous one.
        if ((!staticBatched && (record.passWord & kVertexLitPassMultiple) != 0) || !key.Equals(previous))
        {
            batch.Flush();
            previous = key;
            run = 0;
        }
        else
            run++;

        device.SetWorldMatrix(Matrix4x4f::identity);
        if (settings != nullptr)
            settings->SetupAmbient();
        SetInverseScaleAndLODFade(device, object.inverseScale);
        if (entry.material != nullptr)
            renderer.ApplyCustomProperties(*entry.material, entry.shader, object.subShaderIndex);
        // Only the first draw of a run sets lightmap, lights and pass. Three records with equal
        // keys and no multiple flag get run 0, 1 and 2, and the last two reuse the stored pass; if
        // that pass is null, the whole run draws nothing.
        if (run < 1)
        {
            SetupLightmapState(lightmaps, renderer.GetLightmapIndex(), key.lightmapScaleOffset, true);
            SetupVertexLights(BlockCount(key.lights), BlockLights(key.lights));
            pass = entry.material != nullptr ? entry.material->SetPassWithShader(key.passIndex, entry.shader, object.subShaderIndex) : nullptr;
        }
        if (pass != nullptr)
            batch.Add(&renderer, entry.subsetIndex, pass, node.worldMatrix, node.transformType);
    }
    // The last run is still pending here and must be drawn before sRGB writing is turned off. The
    // view matrix is then set again for the renderables left over.
    batch.Flush();
    device.SetSRGBWrite(false);
    device.SetViewMatrix(loop.worldToCamera);
    renderables.RunRest();
}

void InstallVertexLitRenderLoop()
{
    GetRenderingModules().renderVertexLitLoop = &RenderVertexLitLoop;
}
