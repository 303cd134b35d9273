/*
 * Draws a camera's visible objects in forward lighting, where each object is lit as it is drawn.
 * The work runs in three steps: gathering picks a subshader and a set of lights for each queue
 * entry and writes one record per usable pass, sorting orders those records, and drawing renders
 * the shadow maps and then walks the records. The steps share arrays indexed by queue entry, so a
 * record needs just an entry index and a packed pass word. Gathering must be complete before
 * drawing starts, because the shadow maps are fitted to the bounds of all the receivers found. At
 * the end the file hooks the loop and its batching helpers into the engine's function tables.
 */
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
#include "Runtime/Rendering/RenderLoopPasses.h"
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
// One per queue entry, at the same index. The slots of entries that gathering skips stay
// uninitialized, so read a slot only through a pass record, which exists only for a filled one.
struct ForwardObjectData
{
    float inverseScale;
    // A byte offset and not a pointer, because the block array can move while later entries append
    // to it.
    uint64_t lightBlockOffset;
    int32_t subShaderIndex;
    // The sort reads these for every comparison: kept here, not behind the material pointers.
    int32_t shaderID;
    int32_t materialID;
};

// The state that consecutive draws must share to go out without a new setup. A default-made key
// has no lights and so equals no other key, which is how the drawing loop forces a full setup.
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
    // Points into the gathered block array, so a key is valid only while that array no longer
    // grows.
    const ForwardLightsBlock* lights = nullptr;
    bool receivesMainShadows = false;
    int lightmapIndex = -1;
    Vector4f lightmapScaleOffset;
    // Property blocks are compared by this hash alone, not by their contents.
    uint32_t customPropertiesHash = 0;

    // Cheap and often differing fields come first, the light lists after them. A false answer
    // costs an extra setup, while a wrong true would draw an object with its neighbour's state, so
    // any new per-object state must be compared here too.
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
        // Lights are compared by pointer and position: the same two lights in swapped order count
        // as different. Pixel lights come first in the list and vertex lights after them, so equal
        // counts make the positions comparable.
        for (int i = 0; i < count; i++)
            if (a.GetLights()[i] != b.GetLights()[i])
                return false;
        if (std::memcmp(a.sh, b.sh, sizeof(a.sh)) != 0)
            return false;
        // The fades and the inverse scale are computed floats, so a difference of up to 0.000001
        // still counts as equal.
        if (std::fabs(a.lastPixelLightFade - b.lastPixelLightFade) > 1e-6f || std::fabs(a.lastVertexLightFade - b.lastVertexLightFade) > 1e-6f)
            return false;
        if (subShaderIndex != o.subShaderIndex || lightMode != o.lightMode || passIndex != o.passIndex)
            return false;
        if (std::fabs(inverseScale - o.inverseScale) > 1e-6f)
            return false;
        // A bitwise comparison, so 0 and -0 differ here. That costs at most a missed merge.
        return receivesMainShadows == o.receivesMainShadows && lightmapIndex == o.lightmapIndex &&
               std::memcmp(&lightmapScaleOffset, &o.lightmapScaleOffset, sizeof(Vector4f)) == 0 &&
               customPropertiesHash == o.customPropertiesHash;
    }
};

// A missing shader gets 0, which gives null entries a fixed place in the order.
int ShaderID(const Shader* shader)
{
    return shader != nullptr ? shader->GetInstanceID() : 0;
}

int MaterialID(const Material* material)
{
    return material != nullptr ? material->GetInstanceID() : 0;
}

// Orders two records by state, negative when a goes first, for the queues that are not opaque. Its
// keys have to stay in step with MakeOpaqueSortItem, which packs the same ones into integers.
int CompareState(const RenderQueueEntry& a, const RenderQueueEntry& b, uint32_t wordA, uint32_t wordB, const ForwardObjectData& objectA,
                 const ForwardObjectData& objectB)
{
    const bool firstA = (wordA & kForwardPassFirst) != 0;
    const bool firstB = (wordB & kForwardPassFirst) != 0;
    if (firstA != firstB)
        return firstA ? -1 : 1;
    if (a.lightmapIndex != b.lightmapIndex)
        return a.lightmapIndex < b.lightmapIndex ? -1 : 1;
    // Higher static batch indices go first, so entries with a positive index come before the
    // unbatched ones, whose index is 0.
    if (a.staticBatchIndex != b.staticBatchIndex)
        return a.staticBatchIndex > b.staticBatchIndex ? -1 : 1;
    // Both indices are equal by now, so testing one for 0 covers both. Inside a static batch the
    // slot is ignored and the shader and material decide.
    if (a.staticBatchIndex == 0 && a.materialSlot != b.materialSlot)
        return a.materialSlot < b.materialSlot ? -1 : 1;
    if (a.shader != b.shader && objectA.shaderID != objectB.shaderID)
        return objectA.shaderID < objectB.shaderID ? -1 : 1;
    if (a.material != b.material && objectA.materialID != objectB.materialID)
        return objectA.materialID < objectB.materialID ? -1 : 1;
    const uint32_t passA = wordA & 0xFF, passB = wordB & 0xFF;
    if (passA != passB)
        return passA < passB ? -1 : 1;
    // A tie in state, which the sort calling this has to settle.
    return 0;
}

// The opaque order as four integer keys and the entry index, compared in that order: the
// same order CompareRenderQueueLayers, CompareState and the distances give, read from one
// small record instead of two entries and two objects per comparison.
struct ForwardOpaqueSortItem
{
    uint64_t layers; // sorting layer, sorting order, render queue, then not-first
    uint64_t batching; // lightmap, static batch (descending), material slot when unbatched
    uint64_t identity; // shader, material
    uint64_t rest; // pass, distance (descending), distance order (descending)
    uint32_t entryIndex;
    uint32_t passWord;
};

// Flipping the sign bit makes signed values compare correctly as unsigned ones: -1 becomes 0x7FFF,
// 0 becomes 0x8000 and 1 becomes 0x8001. Values outside 16 bits wrap, so 32768 would sort as the
// lowest.
inline uint64_t BiasedInt16(int value)
{
    return uint64_t(uint16_t(value) ^ 0x8000u);
}

// The same sign flip for 32 bits. The result sits in the low half of the 64-bit value, ready to be
// shifted into place.
inline uint64_t BiasedInt32(int32_t value)
{
    return uint64_t(uint32_t(value) ^ 0x80000000u);
}

// Larger distances first; -0 and 0 are one distance.
inline uint64_t DescendingDistance(float value)
{
    // Adding 0 turns -0 into 0, so that both give the same bits.
    value += 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    // Float bits rise with the value when positive and fall when negative, so negatives are
    // inverted whole and positives get the top bit set. The final inversion puts far before near:
    // 1.0 (0x3F800000) ends as 0x407FFFFF and 2.0 (0x40000000) as 0x3FFFFFFF, which is smaller and
    // sorts first.
    const uint32_t ascending = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
    return uint64_t(~ascending);
}

// Packs the sort fields so that the most important one takes the highest bits. Each field must
// stay within its own bits, or it would disturb the one above it.
ForwardOpaqueSortItem MakeOpaqueSortItem(const RenderQueueEntry& entry, const RenderPassRecord& record, const ForwardObjectData& object)
{
    ForwardOpaqueSortItem item;
    // Four fields of 16 bits each. The last is 0 for an entry's first pass and 1 for the others,
    // so within one render queue all first passes are drawn before any later pass.
    item.layers = BiasedInt16(RenderQueueSortingLayer(entry.rendererSortKey)) << 48 |
                  BiasedInt16(RenderQueueSortingOrder(entry.rendererSortKey)) << 32 | BiasedInt16(entry.renderQueue) << 16 |
                  ((record.passWord & kForwardPassFirst) != 0 ? 0u : 1u);
    // The static batch index takes bits 16 to 47, inverted so that higher ones go first: index 5
    // gives 0x7FFFFFFA and index 0 gives 0x7FFFFFFF. The material slot is put in unmasked and has
    // to fit in the 16 bits below.
    item.batching = uint64_t(entry.lightmapIndex) << 48 | uint64_t(~uint32_t(BiasedInt32(entry.staticBatchIndex))) << 16 |
                    (entry.staticBatchIndex == 0 ? uint64_t(entry.materialSlot) : 0u);
    item.identity = BiasedInt32(object.shaderID) << 32 | BiasedInt32(object.materialID);
    // The pass takes the top byte, the distance bits 24 to 55 and the distance order bits 8 to 23,
    // with the low byte left 0. The inversion puts a higher distance order first: 3 becomes 0xFFFC
    // and 1 becomes 0xFFFE.
    item.rest = uint64_t(record.passWord & 0xFFu) << 56 | DescendingDistance(entry.sortDistance) << 24 |
                uint64_t(uint16_t(~entry.distanceSortingOrder)) << 8;
    item.entryIndex = record.entryIndex;
    item.passWord = record.passWord;
    return item;
}

// A function object, not a function pointer, so that the sort inlines it.
struct OpaqueSortItemLess
{
    // The entry index settles what is left. Two records of one entry already differ in their pass.
    bool operator()(const ForwardOpaqueSortItem& a, const ForwardOpaqueSortItem& b) const
    {
        if (a.layers != b.layers)
            return a.layers < b.layers;
        if (a.batching != b.batching)
            return a.batching < b.batching;
        if (a.identity != b.identity)
            return a.identity < b.identity;
        if (a.rest != b.rest)
            return a.rest < b.rest;
        return a.entryIndex < b.entryIndex;
    }
};

// Every key ends in the entry index, so the order is total and matches SortPassRecords'.
void SortOpaqueForwardRecords(DynamicArray<RenderPassRecord>& records, const DynamicArray<RenderQueueEntry>& entries,
                              const DynamicArray<ForwardObjectData>& objects)
{
    const size_t count = records.size();
    DynamicArray<ForwardOpaqueSortItem> items(kMemTempAlloc);
    items.resize_uninitialized(count);
    for (size_t i = 0; i < count; i++)
        items[i] = MakeOpaqueSortItem(entries[records[i].entryIndex], records[i], objects[records[i].entryIndex]);
    std::sort(items.begin(), items.end(), OpaqueSortItemLess());
    // An item carries both the entry index and the pass word, so the records can be rewritten in
    // place without a copy of the old ones.
    for (size_t i = 0; i < count; i++)
        records[i] = RenderPassRecord{items[i].entryIndex, items[i].passWord};
}

// A light whose shadow map the loop draws, with the bounds of the receivers it lights.
struct ShadowedLight
{
    const ActiveLight* light = nullptr;
    // Null until the shadow map is drawn, and null afterwards if none was made. Whoever uses the
    // record has to test it.
    RenderTexture* texture = nullptr;
    Matrix4x4f worldToShadow;
    MinMaxAABB receiverBounds;
};

// The two opposite corners are enough, since both boxes are aligned to the axes.
void GrowBounds(MinMaxAABB& bounds, const AABB& box)
{
    bounds.Encapsulate(box.GetMin());
    bounds.Encapsulate(box.GetMax());
}

// Finds a light by pointer, with a linear search over the few shadowed lights. The result points
// into the array, so it must not be kept across a push_back.
ShadowedLight* FindShadowedLight(DynamicArray<ShadowedLight>& lights, const ActiveLight* light)
{
    for (ShadowedLight& shadowed : lights)
        if (shadowed.light == light)
            return &shadowed;
    return nullptr;
}

// Draws one light's shadow map and leaves the texture and its matrix in the record. The texture
// comes from a pool and stays in use until DrawForwardPasses releases it at its end.
void RenderForwardLightShadows(ShadowedLight& record, ShadowCullData& cullData, const RenderLoop& loop, bool soft)
{
    const Light& light = *record.light->light;
    SetShadowKeywords(record.light->type, light.GetShadowSettings().m_Type, false, soft);
    // Set again for every light, so that each map starts from the camera's view whatever the one
    // before it left behind.
    GetGfxDevice().SetViewMatrix(loop.worldToCamera);
    ShadowSplitSetup setup;
    // The call takes room for four matrices, but this loop keeps only the first. It starts as the
    // identity so that the copy below never reads an unset matrix.
    Matrix4x4f matrices[4];
    matrices[0].SetIdentity();
    // A small margin keeps flat receivers from giving a box without thickness: a floor from y 0 to
    // y 0 becomes -0.01 to 0.01.
    record.receiverBounds.m_Min -= Vector3f(0.01f, 0.01f, 0.01f);
    record.receiverBounds.m_Max += Vector3f(0.01f, 0.01f, 0.01f);
    record.texture = RenderShadowMaps(cullData, setup, *record.light, record.receiverBounds, matrices);
    record.worldToShadow = matrices[0];
    SetNoShadowKeywords();
}

// The light's rectangle is a fraction of the viewport. With a viewport at x 100 and 800 wide, a
// light at x 0.25 and 0.5 wide gives a scissor from x 300, 400 wide. The flip then adapts y to the
// device.
void SetLightScissor(GfxDevice& device, const Rectf& screenRect, const Rectf& viewport)
{
    Rectf rect(screenRect.x * viewport.width + viewport.x, screenRect.y * viewport.height + viewport.y, screenRect.width * viewport.width,
               screenRect.height * viewport.height);
    PixelRect pixels = RectToPixelRect(rect);
    FlipScreenRectY(device, pixels);
    device.SetScissorRect(pixels.x, pixels.y, pixels.width, pixels.height);
}

// The saved rectangle matters only when the scissor was on. Otherwise it is switched off and the
// values are ignored.
void RestoreScissor(GfxDevice& device, bool wasEnabled, const int saved[4])
{
    if (wasEnabled)
        device.SetScissorRect(saved[0], saved[1], saved[2], saved[3]);
    else
        device.DisableScissor();
}

} // namespace forwardLoopDetail

using namespace forwardLoopDetail;

// Decides whether a pass takes part in this loop for one object. In vertex-lit mode exactly one of
// the three vertex passes fits, chosen by whether the object is lightmapped and whether RGBM
// passes are in use. Otherwise the base pass is used, and the additive pass only with at least one
// pixel light.
bool IsPassUsableInForward(uint32_t availableOptions, uint32_t requiredOptions, int lightMode, bool lightmapped, bool rgbmCapable,
                           bool vertexLitMode, bool hasPixelLights)
{
    // Every option the pass requires must be available: requiring 6 with only 2 available leaves
    // bit 4 over, and the pass is refused.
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

namespace forwardLoopDetail
{
// What gathering and drawing both read.
struct ForwardLoopContext
{
    // A reference, like the loop and entries below, so the context must not outlive the call to
    // RenderForwardLoop that makes it.
    const RenderLoopRequest& request;
    RenderLoop& loop;
    const DynamicArray<RenderQueueEntry>& entries;
    CullResults* results;
    RenderingQualityValues quality;
    const LightmapSettings* lightmapSettings;
    RenderSettings* settings;
    // May be null. shadowsOn is true only when it is not, so test that flag before using this
    // pointer.
    ShadowCullData* shadowCull;
    bool shadowsOn;
};

// What gathering leaves for drawing: per queue entry its object data and lights, its pass
// records, and the shadowed lights with the bounds of their receivers.
struct ForwardGathered
{
    DynamicArray<ForwardObjectData> objects {kMemTempAlloc};
    // Blocks of varying length, one behind the other, found through each object's
    // lightBlockOffset.
    DynamicArray<uint8_t> lightBlocks {kMemTempAlloc};
    DynamicArray<RenderPassRecord> records {kMemTempAlloc};
    // The loop keeps one main shadow only: the first shadowed main light met in queue order, with
    // the bounds of the objects that have it as their main light.
    const ActiveLight* mainShadowedLight = nullptr;
    MinMaxAABB mainReceiverBounds;
    DynamicArray<ShadowedLight> shadowedLights {kMemTempAlloc};
};

// Chooses each entry's subshader and lights, notes the shadowed lights its bounds receive, and
// records the passes it draws.
void GatherForwardObjects(const ForwardLoopContext& context, ForwardGathered& gathered)
{
    const DynamicArray<RenderQueueEntry>& entries = context.entries;
    CullResults* results = context.results;
    const RenderingQualityValues& quality = context.quality;
    const RendererCapabilities& caps = GetGraphicsCaps();
    const bool rgbmCapable = caps.maxTexUnits >= 3 && caps.useRGBMLightmapPasses;
    const uint32_t availableOptions = GetQualityPassOptions();
    const int pixelLightLimit = quality.pixelLightCount;
    const bool dualLightmaps = context.lightmapSettings != nullptr && context.lightmapSettings->GetLightmapsMode() == kDualLightmapsMode;

    ColorRGBA ambient = context.settings != nullptr ? context.settings->GetAmbientLight() : ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
    if (context.request.linearColorSpace)
        ambient = GammaToLinearSpace(ambient);

    // An empty list to refer to when there are no cull results, so that the light selection gets a
    // valid reference either way.
    static ActiveLights s_NoLights;
    const ActiveLights& activeLights = results != nullptr ? results->activeLights : s_NoLights;

    const size_t entryCount = entries.size();
    DynamicArray<ForwardObjectData>& objects = gathered.objects;
    DynamicArray<uint8_t>& lightBlocks = gathered.lightBlocks;
    objects.resize_uninitialized(entryCount);
    // 160 bytes per entry is only a first guess to save on reallocation. The array still grows
    // when blocks need more.
    lightBlocks.reserve(entryCount * 160);
    gathered.records.reserve(entryCount);

    // What every entry's light choice shares; the loop sets the rest.
    ForwardLightsRequest lights;
    lights.lights = &activeLights;
    lights.dualLightmaps = dualLightmaps;
    lights.pixelLightLimit = pixelLightLimit;
    lights.ambient = ambient;

    // The materials and renderers are objects of their own, read once each here: asked for a few
    // entries ahead, their first lines are on the way when the entry comes up.
    const size_t kPrefetchAhead = 8;
    for (size_t e = 0; e < entryCount; e++)
    {
        if (e + kPrefetchAhead < entryCount)
        {
            const RenderQueueEntry& ahead = entries[e + kPrefetchAhead];
            // A prefetch does not fault on a bad address, so a null material is harmless here. The
            // node on the next line is really read and must not be null.
            __builtin_prefetch(ahead.material);
            __builtin_prefetch(ahead.node->renderer);
        }
        const RenderQueueEntry& entry = entries[e];
        const VisibleNode& node = *entry.node;
        BaseRenderer* renderer = node.renderer;
        Shader* shader = entry.shader;
        Tintforge::ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
        // No record is written for a skipped entry, so nothing reads its unset object data later.
        if (renderer == nullptr || parsed == nullptr)
            continue;
        const bool lightmapped = renderer->IsLightmapped();
        int subShader = entry.subShaderIndex;
        bool vertexLitMode = false;
        // With no subshader chosen yet, slot 2 of the path table is tried first, then slot 1 or 0
        // for lightmapped or not, and taking one of those means vertex-lit mode. For a chosen
        // subshader the path flags decide: flags 1 give vertex-lit mode, while flags 5 do not
        // because bit 4 is set.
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
        // Still -1 when the shader offers nothing for either path, and then the entry draws
        // nothing.
        if (subShader < 0 || subShader >= parsed->GetSubShaderCount())
            continue;
        const Tintforge::SubShader& sub = parsed->GetSubShader(subShader);
        // Without an additive pass, nothing would draw the extra pixel lights, so the light
        // selection has to know. In vertex-lit mode vertexLitOnly tells it what it needs.
        const bool noAdditive = !vertexLitMode && !sub.hasForwardAddPass;

        ForwardObjectData& object = objects[e];
        object.inverseScale = node.inverseScale;
        // Taken before the selection below, which appends this entry's block at the current end of
        // the array.
        object.lightBlockOffset = lightBlocks.size();
        object.subShaderIndex = subShader;
        object.shaderID = ShaderID(shader);
        object.materialID = MaterialID(entry.material);

        const ObjectLightRange range = GetObjectLightRange(results, node);
        lights.indices = range.indices;
        lights.count = range.count;
        lights.node = &node;
        lights.lightmapped = lightmapped;
        lights.vertexLitOnly = vertexLitMode;
        lights.noAdditiveLights = noAdditive;
        SelectForwardLights(lights, lightBlocks);
        // Has to be formed after the selection, because appending may have moved the array. It
        // holds only until the next entry appends its own block.
        const ForwardLightsBlock& block = *reinterpret_cast<const ForwardLightsBlock*>(lightBlocks.data() + object.lightBlockOffset);
        const bool hasPixelLights = block.pixelLightCount > 0;

        // shadowsOn comes first, since it guarantees that the cull data dereferenced here exists.
        // Objects out of shadow range do not widen the bounds, which keeps the maps fitted to what
        // can show shadows.
        if (context.shadowsOn && renderer->GetReceiveShadows() && IsWithinShadowRange(*context.shadowCull, node.worldAABB))
        {
            const ActiveLight* main = block.mainLight;
            // Once a main light is taken, objects with another one are passed over here, and their
            // base pass gets no shadow. A shadow type of 0 means that the light has none.
            if (main != nullptr && main->light->GetShadowSettings().m_Type != 0 &&
                (gathered.mainShadowedLight == nullptr || gathered.mainShadowedLight == main))
            {
                gathered.mainShadowedLight = main;
                GrowBounds(gathered.mainReceiverBounds, node.worldAABB);
            }
            if (sub.forwardAddWantsShadows && hasPixelLights)
                for (int i = 0; i < block.pixelLightCount; i++)
                {
                    const ActiveLight* light = block.GetLights()[i];
                    if (light->light->GetShadowSettings().m_Type == 0)
                        continue;
                    // A light already listed has passed the distance test below, so only its
                    // bounds grow.
                    if (ShadowedLight* shadowed = FindShadowedLight(gathered.shadowedLights, light))
                    {
                        GrowBounds(shadowed->receiverBounds, node.worldAABB);
                        continue;
                    }
                    if (light->type != kLightKindDirectional)
                    {
                        // The camera looks along negative z, so the negated z is the depth. A
                        // light is dropped when even its nearest reach lies past the shadow
                        // distance: depth 60 with range 15 starts at 45, beyond a distance of 40.
                        // Directional lights have no such reach and skip the test.
                        const float depth = -context.loop.worldToCamera.MultiplyPoint3(light->light->GetWorldPosition()).z;
                        if (depth - light->light->GetRange() > quality.shadowDistance)
                            continue;
                    }
                    ShadowedLight added;
                    added.light = light;
                    GrowBounds(added.receiverBounds, node.worldAABB);
                    gathered.shadowedLights.push_back(added);
                }
        }

        // The input word holds the required options in its low 16 bits and the light mode above
        // them. The stored pass word has the pass index in bits 0 to 7 and the light mode in bits
        // 8 to 15, so pass 3 with mode 2 gives 0x0203. The first and multiple flags share that
        // word and must stay clear of those bits.
        AppendPassRecords(
            sub, uint32_t(e), kForwardPassFirst, kForwardPassMultiple,
            [&](uint32_t word) {
                return IsPassUsableInForward(availableOptions, word & 0xFFFFu, int(word >> 16), lightmapped, rgbmCapable, vertexLitMode,
                                             hasPixelLights);
            },
            [](int pass, uint32_t word) { return uint32_t(pass & 0xFF) | (uint32_t(int(word >> 16) & 0xFF) << 8); }, gathered.records);
    }
}

// Draws the shadow maps the gathered lights need, then the records in their order: state is set
// only when it changes, and consecutive compatible draws go to the batch renderer.
void DrawForwardPasses(const ForwardLoopContext& context, ForwardGathered& gathered)
{
    const RenderLoopRequest& request = context.request;
    RenderLoop& loop = context.loop;
    Camera& camera = loop.camera;
    const DynamicArray<RenderQueueEntry>& entries = context.entries;
    CullResults* results = context.results;
    GfxDevice& device = GetGfxDevice();
    RenderSettings* settings = context.settings;
    ShadowCullData* shadowCull = context.shadowCull;
    const LightmapSettings* lightmapSettings = context.lightmapSettings;
    const DynamicArray<ForwardObjectData>& objects = gathered.objects;
    const DynamicArray<uint8_t>& lightBlocks = gathered.lightBlocks;
    DynamicArray<ShadowedLight>& shadowedLights = gathered.shadowedLights;
    const ActiveLight* mainShadowedLight = gathered.mainShadowedLight;

    RenderTexture* target = camera.GetCurrentTargetTexture();
    // Written colours are converted only in linear space, and then only for the screen or a
    // texture that is itself sRGB.
    const bool srgbWrite = request.linearColorSpace && (target == nullptr || target->GetSRGBReadWrite());

    // Drawing.
    SetNoShadowKeywords();
    // Local lights change the scissor while drawing, so the caller's state is kept here for
    // putting back after each of them.
    int savedScissor[4] = {0, 0, 0, 0};
    const bool scissorWasOn = device.IsScissorEnabled();
    device.GetScissorRect(savedScissor);
    const bool soft = IsSoftShadowsEnabled();
    ShadowedLight mainRecord;
    const bool anyShadows = mainShadowedLight != nullptr || !shadowedLights.empty();
    if (anyShadows)
    {
        // The shadow drawing takes the cull data as something it may change. A copy leaves the
        // original as it was for the range tests in the draw loop.
        ShadowCullData cullCopy = *shadowCull;
        if (mainShadowedLight != nullptr)
        {
            mainRecord.light = mainShadowedLight;
            mainRecord.receiverBounds = gathered.mainReceiverBounds;
            RenderForwardLightShadows(mainRecord, cullCopy, loop, soft);
        }
        for (ShadowedLight& shadowed : shadowedLights)
            RenderForwardLightShadows(shadowed, cullCopy, loop, soft);
        // The shadow maps were drawn into their own targets, so the camera's target has to be set
        // again before the clear and the draws.
        camera.SetupRender(kRenderFlagSetRenderTarget);
        SetNoShadowKeywords();
    }
    const bool mainShadowed = mainRecord.texture != nullptr;
    // The keywords as the last put-back of the shadow keywords left them: a base pass that
    // changed no keyword needs no put-back (it would change nothing).
    uint64_t keywordsAfterShadowReset = GlobalKeywordSet.GetMask();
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
    ForwardBaseLightsSetup baseLights;
    const Rectf renderRect = camera.GetRenderRectangle();
    Matrix4x4f identity;
    identity.SetIdentity();
    const LightmapStateSource lightmaps = lightmapSettings != nullptr ? lightmapSettings->GetLightmapStateSource() : LightmapStateSource();

    for (const RenderPassRecord& record : gathered.records)
    {
        const RenderQueueEntry& entry = entries[record.entryIndex];
        // A renderable may change anything, the lights among them.
        if (renderables.RunUpTo(entry.renderQueue, batch))
            baseLights.Forget();
        const ForwardObjectData& object = objects[record.entryIndex];
        const VisibleNode& node = *entry.node;
        BaseRenderer& renderer = *node.renderer;
        // The block array no longer grows, so this reference, and the pointer kept in the previous
        // key, stay valid through the loop.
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
        // anyShadows can be true only if shadows were on while gathering, so the cull data is not
        // null here. Despite its name, the field also decides whether additive lights get shadows.
        key.receivesMainShadows = anyShadows && renderer.GetReceiveShadows() && IsWithinShadowRange(*shadowCull, node.worldAABB);
        key.lightmapIndex = renderer.GetLightmapIndex();
        // The queue entry holds the renderer's static batch index from the queue build.
        const bool staticBatched = entry.staticBatchIndex != 0;
        // Static-batched parts all use the same neutral tiling, so a difference in their own
        // tiling does not split the batch.
        key.lightmapScaleOffset = staticBatched ? Vector4f(1.0f, 1.0f, 0.0f, 0.0f) : renderer.GetLightmapTilingOffset();
        key.customPropertiesHash = renderer.GetCustomPropertiesHash();

        // These draws may keep the state that is set but must not be merged with the ones waiting
        // in the batch, so below they cause a flush without a new setup.
        const bool mustBreak = !staticBatched && (request.afterPrePass || (record.passWord & kForwardPassMultiple) != 0);
        const bool breaksForShadows = !staticBatched && mainShadowed && renderer.GetCastShadows();
        bool setUp = true;
        // Additive passes never share a setup, since they go through their lights one at a time.
        if (lightMode != kLightModeForwardAdd && key.Equals(previous))
        {
            if (mustBreak || breaksForShadows)
                batch.Flush();
            setUp = false;
        }
        else
        {
            // The waiting draws belong to the old state, so they have to go out before anything
            // below changes it.
            batch.Flush();
            previous = key;
        }

        if (settings != nullptr)
            settings->SetupAmbient();
        // This also runs for draws that join a batch. The waiting draws are not disturbed, because
        // equal keys mean the same inverse scale, within the tolerance, and the same property
        // hash.
        SetInverseScaleAndLODFade(device, object.inverseScale);
        if (entry.material != nullptr)
            renderer.ApplyCustomProperties(*entry.material, entry.shader, object.subShaderIndex);

        // Draws the object once per pixel light, directly and without the batch, which was flushed
        // above.
        if (lightMode == kLightModeForwardAdd)
        {
            for (int i = 0; i < block.pixelLightCount; i++)
            {
                const ActiveLight& light = *block.GetLights()[i];
                // Only the last light in the list is faded: with three lights the factors are 1, 1
                // and lastPixelLightFade. This lets a light at the edge of the limit come in
                // gradually.
                light.light->SetupPixelLight(i == block.pixelLightCount - 1 ? block.lastPixelLightFade : 1.0f);
                const bool local = light.type != kLightKindDirectional;
                // Limits the draw to the part of the screen that the light can reach. Directional
                // lights reach everything and need no limit.
                if (local)
                    SetLightScissor(device, light.screenRect, renderRect);
                bool shadowsSet = false;
                if (key.receivesMainShadows && light.light->GetShadowSettings().m_Type != 0)
                {
                    const ShadowedLight* shadowed = FindShadowedLight(shadowedLights, &light);
                    // The main light's map is kept outside the list, so a light not found there
                    // may still have its shadow in the main record.
                    if (shadowed == nullptr && mainRecord.light == &light)
                        shadowed = &mainRecord;
                    if (shadowed != nullptr && shadowed->texture != nullptr)
                    {
                        SetupShadowReceiverConstants(camera, *light.light, shadowed->texture, shadowed->worldToShadow);
                        SetShadowKeywords(light.type, light.light->GetShadowSettings().m_Type, light.type == kLightKindDirectional, soft);
                        shadowsSet = true;
                    }
                }
                // Comes after the light and the shadow keywords, so that the pass is set with this
                // light's state in place.
                const ChannelAssigns* pass =
                    entry.material != nullptr ? entry.material->SetPassWithShader(passIndex, entry.shader, object.subShaderIndex) : nullptr;
                if (pass != nullptr)
                {
                    SetDeviceWorldMatrixAndType(node.worldMatrix, node.transformType);
                    renderer.Render(entry.subsetIndex, pass);
                }
                // Without this, the next light would be drawn with shadow keywords even if it has
                // no map.
                if (shadowsSet)
                    SetNoShadowKeywords();
                if (local)
                    RestoreScissor(device, scissorWasOn, savedScissor);
            }
            // The additive lights replaced the light and pass state, so the next record must do a
            // full setup. An empty key equals nothing and forces that.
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
                // The vertex lights lie behind the pixel lights in the block, hence the offset.
                SetupVertexLights(block.vertexLightCount, block.GetLights() + block.pixelLightCount);
                break;
            case kLightModeForwardBase:
                device.SetWorldMatrix(identity);
                baseLights.Set(block);
                SetupLightmapState(lightmaps, renderer.GetLightmapIndex(), key.lightmapScaleOffset, false);
                // The map fits only objects whose main light is the one it was drawn for. Others
                // are drawn without main shadows.
                if (key.receivesMainShadows && mainShadowed && block.mainLight == mainRecord.light)
                {
                    const Light& light = *mainRecord.light->light;
                    SetupShadowReceiverConstants(camera, light, mainRecord.texture, mainRecord.worldToShadow);
                    SetShadowKeywords(mainRecord.light->type, light.GetShadowSettings().m_Type, true, soft);
                }
                break;
            case kLightModeAlways:
            {
                // Switches off the lights and clears the ambient harmonics, so that an earlier
                // object's lighting does not carry over into a pass that takes none.
                device.DisableLights(0);
                const float zero[kSHCoefficientCount] = {};
                SetSHConstants(zero);
                SetupLightmapState(lightmaps, renderer.GetLightmapIndex(), key.lightmapScaleOffset, false);
                break;
            }
            default:
                break;
            }
            // Null without a material or when the pass cannot be set. Later draws that share the
            // key read the same value, so they are left out as well.
            previousPass = entry.material != nullptr ? entry.material->SetPassWithShader(passIndex, entry.shader, object.subShaderIndex) : nullptr;
        }
        if (previousPass != nullptr)
            batch.Add(&renderer, entry.subsetIndex, previousPass, node.worldMatrix, node.transformType);
        // The pass is already set with its shadow keywords, so they can come off before the next
        // record. Draws that joined a batch changed no keyword and skip this.
        if (lightMode == kLightModeForwardBase && GlobalKeywordSet.GetMask() != keywordsAfterShadowReset)
        {
            SetNoShadowKeywords();
            keywordsAfterShadowReset = GlobalKeywordSet.GetMask();
        }
    }
    // Waiting draws may still sample the shadow maps, so they have to go out before the textures
    // return to the pool.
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
    // Runs the renderables that belong after the last record. The sRGB and view state is put back
    // only then, since they may change it.
    renderables.RunRest();
    device.SetSRGBWrite(false);
    device.SetViewMatrix(loop.worldToCamera);
}
} // namespace forwardLoopDetail

// Runs the three steps for one request. The loop and the entries must not be null, while the cull
// results may be.
void RenderForwardLoop(const RenderLoopRequest& request)
{
    RenderLoop& loop = *request.loop;
    // Filled by position, so the values must follow the order of the fields in ForwardLoopContext.
    // Shadows start as off because the test below needs the context's own quality values.
    ForwardLoopContext context {request, loop, *request.entries, request.results, GetRenderingQualityValues(), GetLightmapSettings(),
                                GetRenderSettingsPtr(), loop.shadowCullData, false};
    // Only opaque objects receive shadows here. The null test on the cull data is what lets
    // gathering and drawing use it without testing again.
    context.shadowsOn = request.opaque && context.shadowCull != nullptr && context.quality.shadows != 0 &&
                        context.quality.shadowDistance > 0.0f && CheckPlatformSupportsShadows();

    ForwardGathered gathered;
    GatherForwardObjects(context, gathered);
    // Opaque records take the packed integer sort. The rest go through the general sort, with
    // CompareState as its state comparison.
    if (request.opaque)
        SortOpaqueForwardRecords(gathered.records, context.entries, gathered.objects);
    else
        SortPassRecords(gathered.records, context.entries, false,
                    [&](const RenderQueueEntry& a, const RenderQueueEntry& b, const RenderPassRecord& ra, const RenderPassRecord& rb) {
                        return CompareState(a, b, ra.passWord, rb.passWord, gathered.objects[ra.entryIndex], gathered.objects[rb.entryIndex]);
                    });
    DrawForwardPasses(context, gathered);
}

namespace forwardLoopDetail
{
// Tells the batch renderer which renderers it may merge. Types other than these three report none.
int BatchKindOfRenderer(BaseRenderer* renderer)
{
    const int type = renderer->GetRendererType();
    return type == kRendererMesh || type == kRendererSprite || type == kRendererParticleSystem ? type : int(kBatchRendererNone);
}

// Adapts the hook's signature, which passes the channels by reference, to Render, which takes a
// pointer.
void RenderRendererSubset(BaseRenderer* renderer, int subsetIndex, const ChannelAssigns& channels)
{
    renderer->Render(subsetIndex, &channels);
}
} // namespace forwardLoopDetail

// Puts the forward loop and the parts it depends on into the engine's tables. It has to run before
// the loop is called through them.
void InstallForwardRenderLoop()
{
    GetRenderingModules().renderForwardLoop = &RenderForwardLoop;
    InstallShadowCulling();
    InstallVertexLitRenderLoop();
    InstallPrePassRenderLoop();
    RenderingHooks& hooks = GetRenderingHooks();
    // The hooks are filled only when empty, so one set earlier stays in place. The loop's own
    // entry above is replaced every time.
    if (hooks.getRendererKind == nullptr)
        hooks.getRendererKind = &BatchKindOfRenderer;
    if (hooks.renderSubset == nullptr)
        hooks.renderSubset = &RenderRendererSubset;
}
