/*
 * Draws a camera's queue entries with deferred lighting in three steps. The base step writes
 * normals, depth and a stencil tag for each drawn entry, the lighting step adds the lights up in a
 * light buffer where the tags allow it, and the final step draws the entries again with that
 * buffer as input. RenderPrePassLoop runs the steps in this order and shares their state through
 * PrePassContext. The normals and light buffers are bound with the camera target's own depth
 * surface, which is how the lights see the tags. Entries without a usable pre-pass subshader are
 * returned as leftovers for the forward loop.
 */
#include "Runtime/Rendering/PrePassRenderLoop.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/BatchRenderer.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DrawFunctions.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/CameraUtil.h"
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Rendering/LightManager.h"
#include "Runtime/Rendering/LightProbes.h"
#include "Runtime/Rendering/RenderQueues.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Rendering/ShadowCulling.h"
#include "Runtime/Rendering/ShadowKeywords.h"
#include "Runtime/Rendering/ShadowMaps.h"
#include "Runtime/Settings/ResourceManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Transform/Transform.h"

// Finds the layers that at least one light leaves out and gives the first four of them a stencil
// bit. map[0] holds the set of these layers, map[1 + layer] the bit number or -1, and map[33] how
// many there are, including those beyond four. If one light leaves out layer 8 and the others take
// every layer, map[0] is 1 << 8, map[9] is 3 and map[33] is 1. Without lights no layer is left
// out.
void BuildLightLayerStencilMap(const uint32_t* cullingMasks, int lightCount, int map[kLightLayerStencilMapSize])
{
    uint32_t all = ~0u;
    // A light with an empty mask is skipped. Counting it would mark all 32 layers as left out and
    // spend the four bits on the lowest ones.
    for (int i = 0; i < lightCount; i++)
        if (cullingMasks[i] != 0)
            all &= cullingMasks[i];
    const uint32_t excluded = ~all;
    map[0] = int(excluded);
    int count = 0;
    for (int layer = 0; layer < 32; layer++)
    {
        map[1 + layer] = -1;
        if ((excluded & (1u << layer)) == 0)
            continue;
        // Four stencil bits: the first four excluded layers get 3, 2, 1, 0.
        if (count < 4)
            map[1 + layer] = 3 - count;
        count++;
    }
    map[33] = count;
}

// Collects the stencil bits of the layers this light must not touch. With map[9] == 3, a mask
// lacking layer 8 gives 1 << 3 = 8. The caller adds the result to the read mask but not to the
// reference, so a pixel carrying one of these bits fails the equality test. Layers without a bit
// add nothing.
int LightLayerStencilBits(uint32_t cullingMask, const int map[kLightLayerStencilMapSize])
{
    int bits = 0;
    for (int layer = 0; layer < 32; layer++)
        if ((cullingMask & (1u << layer)) == 0 && map[1 + layer] >= 0)
            bits |= 1 << map[1 + layer];
    return bits;
}

// Chooses what the base pass writes to the stencil, which later decides which light passes reach
// the surface. Lightmapped surfaces get the drawn bit alone. So do surfaces lit by probes, but
// only when probeDistinction is set and the renderer is not an intermediate one; the rest also get
// the realtime-only bit. Being beyond the shadow distance adds one more bit in any of these cases.
int PrePassBaseStencilTag(bool lightmapped, bool probeDistinction, bool intermediate, bool usesProbes, bool beyondShadowDistance)
{
    int tag;
    if (lightmapped)
        tag = kPrePassStencilDrawn;
    else if (probeDistinction)
        tag = intermediate ? (kPrePassStencilDrawn | kPrePassStencilRealtimeOnly)
                           : (usesProbes ? kPrePassStencilDrawn : (kPrePassStencilDrawn | kPrePassStencilRealtimeOnly));
    else
        tag = kPrePassStencilDrawn | kPrePassStencilRealtimeOnly;
    return beyondShadowDistance ? (tag | kPrePassStencilBeyondShadows) : tag;
}

// Gives the stencil tests for one light. A pass draws where (stencil & readMask) == reference. A
// light in mode 0 reaches each tagged surface: with layerBits 8 the test is (stencil & 136) ==
// 128, so 128 and 192 pass while 136 fails. Mode 1 without dual lightmaps needs bit 64 as well.
// The remaining cases take two passes, the second for surfaces with bits 64 and 32 both clear. The
// two never overlap, as they disagree on bit 64.
PrePassLightPasses CalculatePrePassLightPasses(int lightmapMode, bool dualLightmaps, int layerBits)
{
    PrePassLightPasses passes = {};
    if (lightmapMode == 0)
    {
        passes.count = 1;
        passes.reference[0] = 128;
        passes.readMask[0] = layerBits | 128;
    }
    else if (lightmapMode == 1 && !dualLightmaps)
    {
        passes.count = 1;
        passes.reference[0] = 64 + 128;
        passes.readMask[0] = layerBits | 192;
    }
    else
    {
        passes.count = 2;
        passes.reference[0] = 64 + 128;
        passes.readMask[0] = layerBits | 192;
        passes.reference[1] = 128;
        passes.readMask[1] = layerBits | 224;
    }
    return passes;
}

// A light that is set to be baked but has not actually been baked counts as mode 0, so it is still
// drawn in full. Area lights are put in mode 2 whatever their settings say.
int GetPrePassLightmapMode(const Light& light)
{
    if (light.GetType() == kLightKindArea)
        return 2;
    return light.GetActuallyLightmapped() ? light.GetLightmappingMode() : 0;
}

// The choice from the light's data alone; whether the built-in meshes exist is checked in
// PrePassLightAsQuad. The screen rectangle is in viewport units, so a point light taller than a
// quarter of the screen gets the finer sphere. DrawLightShape tests the same 0.25, and the two
// places have to stay in step.
PrePassLightShape ChoosePrePassLightShape(const ActiveLight& light)
{
    const bool asQuad = (light.touchesNearPlane && light.touchesFarPlane) || light.type == kLightKindDirectional;
    if (asQuad || (light.type != kLightKindPoint && light.type != kLightKindSpot))
        return kPrePassShapeQuad;
    if (light.type == kLightKindSpot)
        return kPrePassShapePyramid;
    return light.screenRect.height > 0.25f ? kPrePassShapeIcosphere : kPrePassShapeIcosahedron;
}

// ---- The loop --------------------------------------------------------------------------------

namespace
{
// Objects shared by every run of the loop and filled on first use. They are held by reference or
// ID and looked up again at each use, so a destroyed object shows up as missing and not as a
// dangling pointer.
struct PrePassResources
{
    // RenderPrePassLight reads this slot without filling it, so RenderPrePassLighting has to
    // create the material before it draws the first light.
    PPtr<Material> lighting;
    PPtr<Material> collect;
    PPtr<Material> combine;
    // The light meshes, kept by instance ID (the mesh class lives above this area).
    int icosahedron = 0;
    int icosphere = 0;
    int pyramid = 0;
};

PrePassResources s_PrePassResources;

// Built-in utility materials are made once from their shader; a missing shader leaves the
// feature without its material. A deleted material (the objects went away) is made again.
Material* PrePassUtilityMaterial(PPtr<Material>& slot, const char* shaderName)
{
    if (Material* existing = slot.Get())
        return existing;
    ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(EngineString(shaderName)) : nullptr;
    // Nothing is stored on failure, so the next call looks for the shader again.
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(*shader, 13);
    slot = PPtr<Material>(material);
    return material;
}

// The slot caches the instance ID, with 0 meaning not found yet. A cached ID whose object is gone
// leads to a new lookup by name.
Mesh* PrePassLightMesh(int& slot, const char* name)
{
    Object* found = slot != 0 ? FindObjectById(slot) : nullptr;
    if (found == nullptr)
    {
        found = GetBuiltinResourceTable().GetResource(kClassID_Mesh, name);
        // The class is checked before the ID is stored because the cast below is unchecked: an
        // object of another class under this name must not reach the draw functions.
        slot = found != nullptr && found->GetClassID() == kClassID_Mesh ? found->GetInstanceID() : 0;
        if (slot == 0)
            return nullptr;
    }
    // Mesh derives from Object through single non-virtual inheritance, so the object pointer
    // is the mesh pointer; the draw functions take it as an opaque handle.
    return reinterpret_cast<Mesh*>(found);
}

// An index already chosen for the entry wins. Otherwise the shader's pre-pass subshader is used,
// which is -1 when the shader has none or has no parsed form.
int PrePassSubShader(const RenderQueueEntry& entry)
{
    if (entry.subShaderIndex != -1)
        return entry.subShaderIndex;
    Tintforge::ParsedShader* parsed = entry.shader != nullptr ? entry.shader->GetParsedForm() : nullptr;
    return parsed != nullptr ? parsed->pathSubShader[kSubShaderSlotPrePass] : -1;
}

// The entry's pre-pass subshader when the loop can draw it (a material and a parsed shader
// with that subshader), else null.
const Tintforge::SubShader* PrePassDrawableSubShader(const RenderQueueEntry& entry, int& subShader)
{
    subShader = PrePassSubShader(entry);
    Tintforge::ParsedShader* parsed = entry.shader != nullptr ? entry.shader->GetParsedForm() : nullptr;
    // The index may come straight from the entry, so it is checked against the subshader count.
    // The base, depth and final steps all ask this function, which keeps them agreed on which
    // entries they draw and which are leftovers.
    if (subShader < 0 || parsed == nullptr || subShader >= parsed->GetSubShaderCount() || entry.material == nullptr)
        return nullptr;
    return &parsed->GetSubShader(subShader);
}


// Front and back faces get the same functions and operations, so the result does not depend on
// winding. The reference value is not part of the state; it is given with SetStencilState, which
// lets one state serve many tags.
DeviceStencilState* PrePassStencil(GfxDevice& device, int readMask, int writeMask, int compare, int pass, int fail, int depthFail)
{
    GfxStencilState state;
    state.stencilEnable = 1;
    state.readMask = uint8_t(readMask);
    state.writeMask = uint8_t(writeMask);
    state.stencilFuncFront = state.stencilFuncBack = compare;
    state.stencilPassOpFront = state.stencilPassOpBack = pass;
    state.stencilFailOpFront = state.stencilFailOpBack = fail;
    state.stencilZFailOpFront = state.stencilZFailOpBack = depthFail;
    return device.CreateStencilState(state);
}

// Sets the depth and raster states together. Settings not named here take the defaults of their
// state structs, so whatever the previous pass left in them is replaced.
void PrePassSetDepthAndCull(GfxDevice& device, bool depthWrite, int depthFunc, int cullMode)
{
    GfxDepthState depth;
    depth.depthWrite = depthWrite ? 1 : 0;
    depth.depthFunc = depthFunc;
    device.SetDepthState(device.CreateDepthState(depth));
    GfxRasterState raster;
    raster.cullMode = cullMode;
    device.SetRasterState(device.CreateRasterState(raster));
}

// The camera target's surfaces: its render texture's, or the back buffer's.
RenderSurfaceHandle PrePassTargetDepth(RenderTexture* target)
{
    return target != nullptr ? target->GetDepthSurface() : GetGfxDevice().GetBackBufferDepthSurface();
}

// Pairs a colour buffer of the loop's own with the depth surface of the camera target. Normals and
// lights are thus tested against the depth and stencil tags the base step wrote; a separate depth
// buffer would hold neither.
void PrePassBindColorWithTargetDepth(RenderTexture* color, RenderTexture* target, uint32_t flags)
{
    RenderSurfaceHandle surface = color->GetColorSurface();
    RenderTexture* textures[1] = {color};
    RenderTexture::SetActiveSurfaces(1, &surface, PrePassTargetDepth(target), textures, 0, -1, flags);
}

void PrePassBindTarget(RenderTexture* target)
{
    RenderTexture::SetActive(target, 0, -1, 0);
}

// State of one run of the loop. The base step fills receiverBounds and leftovers, the lighting
// step reads the bounds and creates lightBuffer, and the final step reads lightBuffer.
struct PrePassContext
{
    RenderLoop* loop = nullptr;
    Camera* camera = nullptr;
    DynamicArray<RenderQueueEntry>* entries = nullptr;
    const ActiveLights* lights = nullptr;
    // Null stands for the back buffer.
    RenderTexture* target = nullptr;
    int stencilMap[kLightLayerStencilMapSize] = {};
    MinMaxAABB receiverBounds;
    Vector4f lightmapFade;
    bool dualLightmaps = false;
    bool linear = false;
    bool hdr = false;
    RenderTexture* lightBuffer = nullptr;
    DynamicArray<RenderQueueEntry>* leftovers = nullptr;
};

bool PrePassDeviceIs(int renderer)
{
    return IsGfxDevice() && GetGfxDevice().GetRenderer() == renderer;
}

void PrePassGrow(MinMaxAABB& bounds, const AABB& box)
{
    bounds.Encapsulate(box.GetMin());
    bounds.Encapsulate(box.GetMax());
}

// The object lies wholly beyond the shadow distance along the view axis.
bool PrePassBeyondShadows(const RenderQueueEntry& entry, const Matrix4x4f& worldToCamera, float shadowDistance)
{
    const float distance = entry.negativeDepth;
    // The box can only bring the object nearer than this distance, so the exact test is not needed
    // here.
    if (distance <= shadowDistance)
        return false;
    const Vector3f extent = entry.node->worldAABB.GetExtent();
    // The third row of the view matrix is the view axis in world space, so this sum is half the
    // length of the box measured along that axis. With a shadow distance of 50, an object at 60
    // with a half length of 5 starts at 55 and lies beyond; with a half length of 12 it starts at
    // 48 and does not.
    const float along = std::fabs(worldToCamera.Get(2, 0)) * extent.x + std::fabs(worldToCamera.Get(2, 1)) * extent.y +
                        std::fabs(worldToCamera.Get(2, 2)) * extent.z;
    return distance - along > shadowDistance;
}

// The state that two entries must share to be drawn in one run. Anything that differs between
// entries and is set on the device or the material per run has to be part of this key, or later
// entries would be drawn with the first ones' values.
struct PrePassRunKey
{
    int transformType = -1;
    const Material* material = nullptr;
    const Shader* shader = nullptr;
    int subShader = -1;
    float inverseScale = 0.0f;
    uint32_t customHash = 0;
    int lightmapIndex = -1;
    Vector4f lightmapScaleOffset;

    bool Continues(const PrePassRunKey& o, bool withLightmaps) const
    {
        // The scale is compared with a tolerance, so rounding differences between transforms do
        // not break a run.
        if (transformType != o.transformType || material != o.material || shader != o.shader || subShader != o.subShader ||
            std::fabs(inverseScale - o.inverseScale) > 1e-6f || customHash != o.customHash)
            return false;
        // Lightmap index and tiling matter only to the final step. The base step passes false and
        // so gets longer runs.
        return !withLightmaps || (lightmapIndex == o.lightmapIndex && std::memcmp(&lightmapScaleOffset, &o.lightmapScaleOffset, sizeof(Vector4f)) == 0);
    }
};

// Consecutive statically batched entries with the same state form a run; anything else
// flushes the batch and starts a new one.
struct PrePassRun
{
    PrePassRunKey previous;
    bool hasPrevious = false;
    // Counts the entries that continued the run: 0 for its first entry, 1 for the second, 2 for
    // the third. The loops skip their state setup from 2 upwards.
    int count = 0;

    void Advance(const RenderQueueEntry& entry, const PrePassRunKey& key, bool withLightmaps, BatchRenderer& batch)
    {
        if (entry.staticBatchIndex != 0 && hasPrevious && key.Continues(previous, withLightmaps))
            count++;
        else
        {
            // The batch still holds draws that belong to the old state, so they must go out before
            // the caller changes it.
            batch.Flush();
            count = 0;
        }
        previous = key;
        hasPrevious = true;
    }
};

PrePassRunKey PrePassKeyOf(const RenderQueueEntry& entry, int subShader)
{
    const VisibleNode& node = *entry.node;
    PrePassRunKey key;
    key.transformType = node.transformType;
    key.material = entry.material;
    key.shader = entry.shader;
    key.subShader = subShader;
    key.inverseScale = node.inverseScale;
    key.customHash = node.renderer->GetCustomPropertiesHash();
    key.lightmapIndex = node.renderer->GetLightmapIndex();
    // Statically batched entries use a neutral tiling, so differences between their renderers' own
    // tilings do not split a run.
    key.lightmapScaleOffset = entry.staticBatchIndex != 0 ? Vector4f(1.0f, 1.0f, 0.0f, 0.0f) : node.renderer->GetLightmapTilingOffset();
    return key;
}

// The probes are reached through a module hook that may be unset; a scene without the hook,
// without probes or with zero probes counts as having none.
bool PrePassSceneHasProbes()
{
    const RenderingModules& modules = GetRenderingModules();
    LightProbes* probes = modules.getLightProbes != nullptr ? modules.getLightProbes() : nullptr;
    return probes != nullptr && probes->GetProbeCount() > 0;
}

bool PrePassUsesProbes(BaseRenderer& renderer)
{
    Vector3f position;
    int* tet = nullptr;
    return renderer.GetLightProbeUse(position, tet);
}

// Draws normals and stencil tags, sorts out the leftovers and gathers the bounds of the shadow
// receivers. Returns null, before any entry has been looked at, when no buffer could be had; the
// caller then sends all entries to the forward loop.
RenderTexture* RenderPrePassBase(PrePassContext& context)
{
    GfxDevice& device = GetGfxDevice();
    device.SetNormalizationBackface(0, false);
    // The tag replaces the stencil value only where the depth test passes, so a pixel ends up with
    // the tag of the surface visible there. Write mask 0xEF keeps bit 16 out of the tag write.
    DeviceStencilState* baseStencil = PrePassStencil(device, 0xFF, 0xEF, kFuncAlways, kStencilOpReplace, kStencilOpKeep, kStencilOpKeep);

    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    const Rectf pixels = context.camera->GetPixelRect(false);
    // The buffer needs no depth of its own since it is bound with the camera target's.
    RenderTexture* normals = pool != nullptr ? pool->GetTempBuffer(int(pixels.width), int(pixels.height), kDepthFormatNone, kRTFormatARGB32, 0, 1, 1) : nullptr;
    if (normals == nullptr)
        return nullptr;
    normals->SetFilterMode(kTexFilterNearest);
    if (!normals->IsCreated())
        normals->Create();
    const bool clearColorOnly = context.camera->GetClearFlags() == 4;
    PrePassBindColorWithTargetDepth(normals, context.target, clearColorOnly ? 4u : 12u);
    context.loop->AddTemporaryTexture(normals);
    const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Stencil is cleared to 0, so pixels that no entry covers carry no tag and fail the equality
    // test of the light passes. With clear flags 4 just the colour is cleared, and the target's
    // depth and stencil stay as they were.
    device.Clear(clearColorOnly ? kGfxClearColor : kGfxClearAll, black, 1.0f, 0);
    device.SetViewMatrix(context.loop->worldToCamera);

    // In dual lightmap mode surfaces lit by probes are not told apart from other realtime ones.
    const bool probeDistinction = PrePassSceneHasProbes() && !context.dualLightmaps;
    const ShadowCullData* shadowCull = context.loop->shadowCullData;
    // Without shadow cull data the distance is 0, so objects wholly in front of the camera are
    // tagged as beyond the shadows.
    const float shadowDistance = shadowCull != nullptr ? shadowCull->shadowRange : 0.0f;
    DynamicArray<RenderQueueEntry>& entries = *context.entries;

    BatchRenderer batch;
    PrePassRun run;
    int lastPass = -1, lastTag = -1;
    const ChannelAssigns* channels = nullptr;
    for (const RenderQueueEntry& entry : entries)
    {
        const VisibleNode& node = *entry.node;
        BaseRenderer& renderer = *node.renderer;
        const bool beyond = PrePassBeyondShadows(entry, context.loop->worldToCamera, shadowDistance);
        const bool receives = !beyond && renderer.GetReceiveShadows();
        int subShader = -1;
        const Tintforge::SubShader* drawable = PrePassDrawableSubShader(entry, subShader);
        if (drawable == nullptr)
        {
            // Leftovers receive shadows too, so they still widen the bounds for which the shadow
            // maps are rendered.
            if (receives)
                PrePassGrow(context.receiverBounds, node.worldAABB);
            if (context.leftovers->empty())
                context.leftovers->reserve(entries.size() / 16);
            context.leftovers->push_back(entry);
            continue;
        }

        // Lightmaps are left out of the comparison because this step sets no lightmap state.
        run.Advance(entry, PrePassKeyOf(entry, subShader), false, batch);
        SetInverseScaleAndLODFade(device, node.inverseScale);
        renderer.ApplyCustomProperties(*entry.material, entry.shader, subShader);
        const bool intermediate = renderer.GetRendererType() == kRendererIntermediate;
        // The probe query is skipped for intermediate renderers, which get the realtime tag in any
        // case.
        int tag = PrePassBaseStencilTag(renderer.IsLightmapped(), probeDistinction, intermediate, !intermediate && PrePassUsesProbes(renderer), beyond);

        const Tintforge::SubShader& sub = *drawable;
        for (int p = 0; p < sub.GetPassCount(); p++)
        {
            // The upper 16 bits of the word hold the light mode; passes for other modes belong to
            // other steps or loops.
            if (int(sub.GetPass(p)->lightModeWord >> 16) != kLightModePrePassBase)
                continue;
            const int layer = renderer.GetLayer();
            int passTag = tag;
            // The layer's bit goes into the tag here, and LightLayerStencilBits puts the same bit
            // into the read mask of the lights that leave the layer out. The range check keeps the
            // index inside the 32 layer entries of the map.
            if (layer >= 0 && layer < 32 && context.stencilMap[1 + layer] >= 0)
                passTag |= 1 << context.stencilMap[1 + layer];
            // The tag is the stencil reference, which is device state and holds for a whole batch.
            // Entries with another pass or tag therefore cannot share the pending one.
            if (p != lastPass || passTag != lastTag)
            {
                batch.Flush();
                run.count = 0;
            }
            // In a run of three equal entries the counts are 0, 1 and 2, so the first two set the
            // pass and the third reuses it. A shader with two base passes changes pass on each
            // step, which resets the count and sets the state each time.
            if (!(p == lastPass && passTag == lastTag && run.count > 1))
            {
                // After the pass: a pass with stencil state of its own would replace the tag.
                channels = entry.material->SetPassWithShader(p, entry.shader, subShader);
                device.SetStencilState(baseStencil, passTag);
            }
            lastPass = p;
            lastTag = passTag;
            if (receives)
                PrePassGrow(context.receiverBounds, node.worldAABB);
            if (channels != nullptr)
                batch.Add(&renderer, entry.subsetIndex, channels, node.worldMatrix, node.transformType);
        }
    }
    // Draws still pending have to go out under the base state, before the lighting step binds
    // other targets.
    batch.Flush();
    return normals;
}

// Resolves a shader property name on first use. The callers pass static names, so the lookup by
// text happens once and later calls just return the index.
int PrePassPropertyName(FastPropertyName& name, const char* text)
{
    if (!name.IsValid())
        name.Init(text);
    return name.index;
}

void PrePassSetMaterialVector(Material& material, FastPropertyName& name, const char* text, const Vector4f& value)
{
    material.SetColor(PrePassPropertyName(name, text), ColorRGBA(value.x, value.y, value.z, value.w));
}

// The immediate quad of a light drawn over its screen rectangle (or of the shadow collection
// over the whole screen): the normals carry the camera-space points through the corners at the
// given distance, for the shader to rebuild positions from depth.
// The camera-space point (z forward, the distance along the view axis) seen through a
// viewport point: the inverse projection of the near-plane point, scaled out to the distance.
Vector3f PrePassCameraRay(const Matrix4x4f& inverseProjection, float x, float y, float distance)
{
    // Viewport coordinates 0 to 1 become clip coordinates -1 to 1, so 0.5 maps to 0, the middle of
    // the view. A z of -1 is the near plane.
    const Vector4f h = inverseProjection.MultiplyVector4(Vector4f(2.0f * x - 1.0f, 2.0f * y - 1.0f, -1.0f, 1.0f));
    // A degenerate projection would lead to a division by zero in the two steps below; the ray
    // then points straight ahead.
    if (std::fabs(h.w) <= 1e-7f || std::fabs(h.z) <= 1e-7f * std::fabs(h.w))
        return Vector3f(0.0f, 0.0f, distance);
    const Vector3f p(h.x / h.w, h.y / h.w, -h.z / h.w);
    // Scales the near-plane point until its depth is the wanted distance. A point (0.1, 0, 0.3)
    // with distance 30 is multiplied by 100 and gives (10, 0, 30).
    return p * (distance / p.z);
}

void DrawPrePassScreenQuad(GfxDevice& device, const Camera& camera, const Rectf& rect, float rayDistance, float z)
{
    Matrix4x4f inverseProjection;
    InvertMatrix4x4Full(camera.GetProjectionMatrix(), inverseProjection);
    DeviceMatrixScope matrices(device);
    LoadOrthoProjection(false, device, -1.0f, camera.GetFar());
    device.SetWorldMatrix(Matrix4x4f::identity);
    const float corners[4][2] = {{rect.x, rect.y}, {rect.x, rect.y + rect.height}, {rect.x + rect.width, rect.y + rect.height}, {rect.x + rect.width, rect.y}};
    device.ImmediateBegin(kPrimitiveQuads);
    for (const auto& c : corners)
    {
        const Vector3f ray = PrePassCameraRay(inverseProjection, c[0], c[1], rayDistance);
        // In immediate mode the vertex call emits the corner with the attributes set so far, so
        // normal and texture coordinate have to come first.
        device.ImmediateNormal(ray.x, ray.y, ray.z);
        device.ImmediateTexCoordAll(c[0], c[1], 0.0f);
        device.ImmediateVertex(c[0], c[1], z);
    }
    device.ImmediateEnd();
}

// Draws the light's area of effect with whatever pass and device state the caller has set. A light
// is drawn up to three times, once for the stencil volume and once per lighting pass, and asQuad
// must be the same in all of them so that the stencil marks and the lit pixels match.
void DrawLightShape(const PrePassContext& context, const ActiveLight& active, const Vector3f& position, const Matrix4x4f& lightMatrix, bool asQuad)
{
    GfxDevice& device = GetGfxDevice();
    const Light& light = *active.light;
    if (!asQuad && (active.type == kLightKindPoint || active.type == kLightKindSpot))
    {
        Mesh* mesh = nullptr;
        Matrix4x4f matrix;
        if (active.type == kLightKindPoint)
        {
            mesh = active.screenRect.height > 0.25f ? PrePassLightMesh(s_PrePassResources.icosphere, "icosphere.mesh")
                                                    : PrePassLightMesh(s_PrePassResources.icosahedron, "icosahedron.mesh");
            const float range = light.GetRange();
            Matrix4x4f translate, scale;
            translate.SetTranslate(position);
            scale.SetScale(Vector3f(range, range, range));
            // The scale acts first and the translation second, so the sphere grows around its own
            // centre. A point light needs no rotation.
            MultiplyMatrices4x4(translate, scale, matrix);
        }
        else
        {
            mesh = PrePassLightMesh(s_PrePassResources.pyramid, "pyramid.mesh");
            const float cot = light.GetCotanHalfSpotAngle();
            // Range divided by the cotangent of the half angle is the cone's half width at its far
            // end. With a range of 10, a half angle of 45 degrees (cotangent 1) gives 10, and 30
            // degrees (cotangent 1.732) gives about 5.8. A cotangent of 0 would divide by zero, so
            // the range is used instead.
            const float side = cot != 0.0f ? light.GetRange() / cot : light.GetRange();
            Matrix4x4f scale;
            scale.SetScale(Vector3f(side, side, light.GetRange()));
            MultiplyMatrices4x4(lightMatrix, scale, matrix);
        }
        if (mesh != nullptr)
        {
            ChannelAssigns channels;
            // No normals are bound, so unlike the quad a mesh carries no view rays.
            channels.Bind(kShaderChannelVertex, 0); // position only
            DrawMeshNow(channels, mesh, matrix, -1);
            return;
        }
        // Without the built-in light meshes the light is drawn over its screen rectangle.
    }
    DrawPrePassScreenQuad(device, *context.camera, active.screenRect, context.camera->GetNear() * 1.001f, 0.0f);
}

// A light drawn as a mesh: one that touches a clip plane is drawn as a quad instead, and so is
// one whose mesh is missing (the stencil volume and the inside-out raster state need the mesh).
bool PrePassLightAsQuad(const ActiveLight& active)
{
    // Both planes have to be touched for a quad. A light that touches just the near plane stays a
    // mesh and is drawn inside out by RenderPrePassLight.
    if ((active.touchesNearPlane && active.touchesFarPlane) || active.type == kLightKindDirectional)
        return true;
    if (active.type == kLightKindPoint)
        return PrePassLightMesh(s_PrePassResources.icosahedron, "icosahedron.mesh") == nullptr ||
               PrePassLightMesh(s_PrePassResources.icosphere, "icosphere.mesh") == nullptr;
    if (active.type == kLightKindSpot)
        return PrePassLightMesh(s_PrePassResources.pyramid, "pyramid.mesh") == nullptr;
    return true;
}

// Adds one light to the light buffer: light constants and textures first, then its shadow map if
// it has one, then an optional stencil volume, then one or two lighting passes. The shadow texture
// is returned for the main light only, and the caller must then keep or release it; for other
// lights it goes back to the pool here.
RenderTexture* RenderPrePassLight(PrePassContext& context, const ActiveLight& active, ShadowCullData* cullCopy, bool isMain)
{
    GfxDevice& device = GetGfxDevice();
    Light& light = *active.light;
    Material* material = s_PrePassResources.lighting.Get();
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (material == nullptr || pool == nullptr)
        return nullptr;
    Camera& camera = *context.camera;

    const int lightmapMode = GetPrePassLightmapMode(light);
    // The matrix leaves out the transform's scale, so a scaled game object does not change the
    // light's range or cone.
    Matrix4x4f lightMatrix = light.GetGameObject() != nullptr && light.GetGameObject()->GetTransform() != nullptr
                                 ? light.GetGameObject()->GetTransform()->GetLocalToWorldMatrixNoScale()
                                 : Matrix4x4f::identity;
    const Vector3f position = lightMatrix.GetPosition();
    const Vector3f direction = lightMatrix.GetAxisZ();

    // The first light that gets here creates the buffer, and later ones add to it.
    if (context.lightBuffer == nullptr)
    {
        const Rectf pixels = camera.GetPixelRect(false);
        const int format = context.hdr ? device.GetDefaultHDRRTFormat() : kRTFormatARGB32;
        context.lightBuffer = pool->GetTempBuffer(int(pixels.width), int(pixels.height), kDepthFormatNone, format, 0, 1, 1);
        if (context.lightBuffer == nullptr)
            return nullptr;
        context.lightBuffer->SetFilterMode(kTexFilterNearest);
        if (!context.lightBuffer->IsCreated())
            context.lightBuffer->Create();
        PrePassBindColorWithTargetDepth(context.lightBuffer, context.target, 4);
        const float clear[4] = {context.hdr ? 0.0f : 1.0f, context.hdr ? 0.0f : 1.0f, context.hdr ? 0.0f : 1.0f, context.hdr ? 0.0f : 1.0f};
        device.Clear(kGfxClearColor, clear, 1.0f, 0);
    }

    light.ApplyKeyword();
    ColorRGBA color = light.GetColor();
    // The conversion is not linear, so it has to come before the intensity is multiplied in.
    if (context.linear)
        color = GammaToLinearSpace(color);
    const float scale = light.GetIntensity() * 2.0f;
    color = ColorRGBA(color.r * scale, color.g * scale, color.b * scale, color.a * scale);

    const Matrix4x4f& worldToLight = light.GetWorldToLightMatrix();
    if (active.type == kLightKindPoint)
        SetBuiltinMatrixByName("_LightMatrix0", worldToLight);
    else if (active.type == kLightKindDirectional)
    {
        Matrix4x4f translate, scaleM;
        // Maps light space to cookie coordinates with the light's axis in the middle of the
        // texture. With a cookie size of 10, x = 5 gives 5 * 0.1 + 0.5 = 1 and x = -5 gives 0. The
        // rightmost matrix acts first: world to light, then scale, then shift.
        translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        const float inverse = light.GetCookieSize() != 0.0f ? 1.0f / light.GetCookieSize() : 1.0f;
        scaleM.SetScale(Vector3f(inverse, inverse, 0.0f));
        Matrix4x4f ts, result;
        MultiplyMatrices4x4(translate, scaleM, ts);
        MultiplyMatrices4x4(ts, worldToLight, result);
        SetBuiltinMatrixByName("_LightMatrix0", result);
    }
    else if (active.type == kLightKindSpot)
    {
        Matrix4x4f translate, scaleM, perspective;
        // The half scale and half offset bring the projected cone from the range -1 to 1 into
        // texture coordinates 0 to 1. They are applied before the division by w, which the matrix
        // leaves to the shader.
        translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
        scaleM.SetScale(Vector3f(-0.5f, -0.5f, 1.0f));
        perspective.SetPerspectiveCotan(light.GetCotanHalfSpotAngle(), 0.0f, light.GetRange());
        Matrix4x4f ts, tsp, result;
        MultiplyMatrices4x4(translate, scaleM, ts);
        MultiplyMatrices4x4(ts, perspective, tsp);
        MultiplyMatrices4x4(tsp, worldToLight, result);
        SetBuiltinMatrixByName("_LightMatrix0", result);
    }

    static FastPropertyName s_LightTexture0, s_LightAsQuad, s_LightPos, s_LightDir, s_LightColor, s_LightTextureB0, s_ShadowMap;
    Texture* cookie = light.GetCookie();
    // A spot light without a cookie of its own takes the default one from the render settings.
    // Other light types pass null.
    if (cookie == nullptr && active.type == kLightKindSpot)
        if (RenderSettings* settings = GetRenderSettingsPtr())
            cookie = settings->GetDefaultSpotCookie();
    material->SetTexture(PrePassPropertyName(s_LightTexture0, "_LightTexture0"), cookie);
    const bool asQuad = PrePassLightAsQuad(active);
    // Tells the shader which kind of shape is drawn: a quad brings view rays in its normals, while
    // a mesh has positions alone.
    material->SetFloat(PrePassPropertyName(s_LightAsQuad, "_LightAsQuad"), asQuad ? 1.0f : 0.0f);
    const float range = light.GetRange();
    // The fourth component is one over the squared range, which turns a squared distance into a
    // value from 0 at the light to 1 at its range. For a range of 10 it is 0.01, so a point 5 away
    // gives 0.25. A zero range gives 0 instead of a division by zero.
    PrePassSetMaterialVector(*material, s_LightPos, "_LightPos", Vector4f(position.x, position.y, position.z, range != 0.0f ? 1.0f / (range * range) : 0.0f));
    PrePassSetMaterialVector(*material, s_LightDir, "_LightDir", Vector4f(direction.x, direction.y, direction.z, 0.0f));
    PrePassSetMaterialVector(*material, s_LightColor, "_LightColor", Vector4f(color.r, color.g, color.b, color.a));
    material->SetTexture(PrePassPropertyName(s_LightTextureB0, "_LightTextureB0"), GetBuiltinRenderingTexture(kBuiltinLightAttenuationTexture));

    // Shadows: only for a light that casts them, with receivers in range.
    const RenderingQualityValues quality = GetRenderingQualityValues();
    RenderTexture* shadowResult = nullptr;
    const bool wantsShadows = cullCopy != nullptr && active.shadowedLight != nullptr && context.receiverBounds.IsValid() &&
                              quality.shadows != 0 && quality.shadowDistance > 0.0f && CheckPlatformSupportsShadows();
    if (wantsShadows)
    {
        int shadowType = light.GetShadowSettings().m_Type;
        // Shadow quality 1 lowers any light to shadow type 1, which also rules out the blur below,
        // as that needs type 2.
        if (quality.shadows == 1)
            shadowType = 1;
        SetShadowKeywords(active.type, shadowType, false, true);
        device.SetViewMatrix(context.loop->worldToCamera);
        device.NotifyTargetNotCleared();
        ShadowSplitSetup setup;
        Matrix4x4f matrices[4];
        RenderTexture* map = RenderShadowMaps(*cullCopy, setup, active, context.receiverBounds, matrices);
        if (map != nullptr)
        {
            SetBuiltinVectorByName("_LightShadowData", Vector4f(1.0f - light.GetShadowSettings().m_Strength, 0.0f, 0.0f, 0.0f));
            shadowResult = map;
            // A directional light's map is first resolved into a screen-sized texture, using the
            // depth and the split constants. Spot and point lights hand the map itself to the
            // lighting material.
            if (active.type == kLightKindDirectional)
            {
                Material* collect = PrePassUtilityMaterial(s_PrePassResources.collect, "Hidden/Internal-PrePassCollectShadows");
                RenderTexture* screen = nullptr;
                if (collect != nullptr)
                {
                    device.GetBuiltinParamValues().SetMatrixParam(kShaderMatWorld2Shadow, matrices[0]);
                    SetShadowSplitConstants(matrices, setup.splitDistances, setup.splitSpheres);
                    SetShadowKeywords(active.type, shadowType, false, false);
                    const Rectf pixels = camera.GetPixelRect(false);
                    screen = pool->GetTempBuffer(int(pixels.width), int(pixels.height), kDepthFormatNone, kRTFormatARGB32, 0, 0, 1);
                }
                if (screen != nullptr)
                {
                    RenderTexture::SetActive(screen, 0, -1, 0);
                    const float magenta[4] = {1.0f, 0.0f, 1.0f, 0.0f};
                    device.Clear(kGfxClearColor, magenta, 1.0f, 0);
                    collect->SetTexture(PrePassPropertyName(s_ShadowMap, "_ShadowMapTexture"), map);
                    if (collect->SetPass(0) != nullptr)
                    {
                        // The test passes everywhere and changes nothing, so the collection covers
                        // the whole screen whatever stencil state was set before.
                        device.SetStencilState(PrePassStencil(device, 0xFF, 0xFF, kFuncAlways, kStencilOpKeep, kStencilOpKeep, kStencilOpKeep), 0);
                        DrawPrePassScreenQuad(device, camera, Rectf(0.0f, 0.0f, 1.0f, 1.0f), camera.GetFar(), 0.1f);
                    }
                    // Once collected, the map is no longer read, so it returns to the pool and the
                    // screen texture takes its place as the light's shadow result.
                    pool->ReleaseTempBuffer(map);
                    // The lighting pass will read the collected screen texture and not the map, so
                    // the keywords are set again with other flags.
                    SetShadowKeywords(active.type, shadowType, true, true);
                    shadowResult = screen;
                    if (shadowType == 2 && IsSoftShadowsEnabled())
                        shadowResult = BlurScreenShadowMap(screen, camera.GetFar(), light.GetShadowSettings().m_Softness,
                                                           light.GetShadowSettings().m_SoftnessFade);
                }
                else
                {
                    // Without the collect step no screen-space shadow can be made.
                    pool->ReleaseTempBuffer(map);
                    shadowResult = nullptr;
                    SetNoShadowKeywords();
                }
            }
            else if (active.type == kLightKindSpot)
                device.GetBuiltinParamValues().SetMatrixParam(kShaderMatWorld2Shadow, matrices[0]);
            if (shadowResult != nullptr)
            {
                const float w = float(shadowResult->GetWidth()), h = float(shadowResult->GetHeight());
                // Four offsets of half a texel towards the corners, for filtering around a sample.
                // At a width of 1024 the step is 0.5 / 1024, about 0.00049.
                SetBuiltinVectorByName("_ShadowOffsets0", Vector4f(-0.5f / w, -0.5f / h, 0.0f, 0.0f));
                SetBuiltinVectorByName("_ShadowOffsets1", Vector4f(0.5f / w, -0.5f / h, 0.0f, 0.0f));
                SetBuiltinVectorByName("_ShadowOffsets2", Vector4f(-0.5f / w, 0.5f / h, 0.0f, 0.0f));
                SetBuiltinVectorByName("_ShadowOffsets3", Vector4f(0.5f / w, 0.5f / h, 0.0f, 0.0f));
                material->SetTexture(PrePassPropertyName(s_ShadowMap, "_ShadowMapTexture"), shadowResult);
            }
        }
        else
            SetNoShadowKeywords();
        // Rendering the shadow map and collecting it changed the target, matrices and clip planes.
        // All of them are put back, or the light would be drawn into the wrong surface or from the
        // shadow's point of view.
        if (context.lightBuffer != nullptr)
            PrePassBindColorWithTargetDepth(context.lightBuffer, context.target, 4);
        else
            PrePassBindTarget(context.target);
        device.SetProjectionMatrix(camera.GetProjectionMatrix());
        device.SetViewMatrix(context.loop->worldToCamera);
        SetCameraClipPlanes(device);
        device.SetNormalizationBackface(0, false);
    }
    else
        SetNoShadowKeywords();

    const int layerBits = LightLayerStencilBits(light.GetCullingMask(), context.stencilMap);
    const PrePassLightPasses passes = CalculatePrePassLightPasses(lightmapMode, context.dualLightmaps, layerBits);
    const bool localLight = active.type == kLightKindSpot || active.type == kLightKindPoint;
    // The stencil volume needs a closed mesh that neither plane cuts, since it works by counting
    // faces. Mode 0 also means a single lighting pass, and that matters because this pass zeroes
    // the volume bit: a second one would find no marked pixels.
    const bool volumeTest = !active.touchesNearPlane && !active.touchesFarPlane && lightmapMode == 0 && localLight && !asQuad;
    device.SetWorldMatrix(Matrix4x4f::identity);

    if (volumeTest)
    {
        if (Material* plain = Material::GetDefault())
            plain->SetPass(0);
        GfxBlendState noColor;
        noColor.renderTargetWriteMask = 0;
        device.SetBlendState(device.CreateBlendState(noColor), 0.0f);
        PrePassSetDepthAndCull(device, false, kFuncLEqual, kCullOff);
        // Each face hidden by the scene inverts the volume bit. Where a surface lies inside the
        // light just the back face is hidden, so the bit is set. In front of the light both faces
        // are hidden and the bit flips twice; behind it none is. Culling is off so that both faces
        // are drawn, and the write mask leaves the tags alone.
        device.SetStencilState(PrePassStencil(device, 0xFF, kPrePassStencilLightVolume, layerBits != 0 ? kFuncNotEqual : kFuncAlways, kStencilOpKeep,
                                              kStencilOpKeep, kStencilOpInvert),
                               layerBits | 0xC0);
        DrawLightShape(context, active, position, lightMatrix, asQuad);
    }

    const Vector4f fade = context.lightmapFade;
    // The share of light left in full shadow: a shadow strength of 0.8 gives 0.2.
    const float strength = 1.0f - light.GetShadowSettings().m_Strength;
    const int lightingPass = material->GetPassCount() > 1 && context.hdr ? 1 : 0;
    // The near plane may cut away the front faces of such a light, so its back faces are drawn
    // instead, where they lie behind the scene's surface.
    const bool insideOut = active.touchesNearPlane && !active.touchesFarPlane && localLight && !asQuad;
    for (int i = 0; i < passes.count; i++)
    {
        const bool firstOrUnbaked = i == 0 || lightmapMode == 0;
        // The last two fade values go to the shadow data in the first pass and in mode 0, and to
        // the lightmap fade in the second pass; the other constant gets zeros in their place.
        SetBuiltinVectorByName("kyrel_LightmapFade", firstOrUnbaked ? Vector4f(fade.x, fade.y, 0.0f, 0.0f) : fade);
        SetBuiltinVectorByName("_LightShadowData", firstOrUnbaked ? Vector4f(strength, fade.y, fade.z, fade.w) : Vector4f(strength, fade.y, 0.0f, 0.0f));
        if (material->SetPass(lightingPass) == nullptr)
            continue;
        int readMask = passes.readMask[i];
        int reference = passes.reference[i];
        int writeMask = 0xFF;
        int operation = kStencilOpKeep;
        if (volumeTest)
        {
            // Limits the light to the pixels marked by the volume. The three operations are all
            // zero and the write mask is the volume bit alone, so each covered pixel is unmarked
            // for the next light whether it was lit or not.
            readMask |= kPrePassStencilLightVolume;
            reference |= kPrePassStencilLightVolume;
            writeMask = kPrePassStencilLightVolume;
            operation = kStencilOpZero;
        }
        // The stencil, depth and raster states follow SetPass because a pass may bring states of
        // its own that would replace them.
        device.SetStencilState(PrePassStencil(device, readMask, writeMask, kFuncEqual, operation, operation, operation), reference);
        // A screen quad faces the viewer whichever way the target flips it: no culling.
        if (insideOut)
            PrePassSetDepthAndCull(device, false, kFuncGreater, kCullFront);
        else
            PrePassSetDepthAndCull(device, false, kFuncLEqual, asQuad ? kCullOff : kCullBack);
        DrawLightShape(context, active, position, lightMatrix, asQuad);
    }

    // The next light does not need this texture, so it is returned at once and the pool can hand
    // it out again.
    if (shadowResult != nullptr && !isMain)
    {
        pool->ReleaseTempBuffer(shadowResult);
        shadowResult = nullptr;
    }
    return shadowResult;
}

// Draws all visible lights into the light buffer, the main light last. Before that it publishes
// the normals and, on devices where the loop supplies it, the depth as global textures, since the
// lighting shaders rebuild positions and normals from them.
void RenderPrePassLighting(PrePassContext& context, RenderTexture* normals, RenderTexture* depthTexture)
{
    GfxDevice& device = GetGfxDevice();
    if (context.receiverBounds.IsValid())
    {
        // Widens the bounds by 0.01 on each side. A flat receiver such as a ground plane would
        // otherwise have a box without thickness: a height from 0 to 0 becomes -0.01 to 0.01.
        context.receiverBounds.Encapsulate(context.receiverBounds.GetMin() - Vector3f(0.01f, 0.01f, 0.01f));
        context.receiverBounds.Encapsulate(context.receiverBounds.GetMax() + Vector3f(0.01f, 0.01f, 0.01f));
    }
    ShadowCullData cullCopy;
    const bool hasCull = context.loop->shadowCullData != nullptr;
    // The lights work on a copy, so whatever shadow rendering changes in it stays out of the
    // loop's own data.
    if (hasCull)
        cullCopy = *context.loop->shadowCullData;
    PrePassUtilityMaterial(s_PrePassResources.lighting, "Hidden/Internal-PrePassLighting");

    static FastPropertyName s_DepthName, s_NormalsName;
    if (PrePassSuppliesDepthTexture() && depthTexture != nullptr && normals != nullptr)
    {
        RenderTexture* target = context.target;
        const float texelX = target != nullptr ? target->GetTexelSizeX() : 1.0f / float(normals->GetWidth());
        const float texelY = target != nullptr ? target->GetTexelSizeY() : 1.0f / float(normals->GetHeight());
        Tintforge::GetGlobalPropertySheet().SetTextureId(PrePassPropertyName(s_DepthName, "_CameraDepthTexture"), depthTexture->GetTextureID(),
                                                         normals->GetWidth(), normals->GetHeight(), texelX, texelY, 1.0f, 1.0f);
    }
    if (normals != nullptr)
        SetGlobalTextureProperty(normals, PrePassPropertyName(s_NormalsName, "_CameraNormalsTexture"));

    const bool wireframe = device.GetWireframe();
    // In wireframe the light shapes would light just the pixels along their edges. The setting is
    // restored after the lights.
    device.SetWireframe(false);
    device.SetNormalizationBackface(0, false);
    DeviceStencilState* disabled = device.CreateStencilState(GfxStencilState());
    {
        DeviceMatrixScope matrices(device);
        device.SetWorldMatrix(Matrix4x4f::identity);
        const ActiveLights& lights = *context.lights;
        // When there is a main light it is entry 0; the loop skips it so that it is not drawn
        // twice.
        const size_t first = lights.hasMainLight ? 1 : 0;
        for (size_t i = first; i < lights.lights.size(); i++)
        {
            const ActiveLight& active = lights.lights[i];
            if (active.light == nullptr || !active.onScreen || active.offScreen)
                continue;
            RenderPrePassLight(context, active, hasCull ? &cullCopy : nullptr, false);
        }
        if (lights.hasMainLight && !lights.lights.empty() && lights.lights[0].light != nullptr)
            if (RenderTexture* shadow = RenderPrePassLight(context, lights.lights[0], hasCull ? &cullCopy : nullptr, true))
                context.loop->AddTemporaryTexture(shadow);
    }
    SetNoShadowKeywords();
    const Vector4f fade = context.lightmapFade;
    // The lights have overwritten this constant, so it is set again for the final step. Without
    // dual lightmaps the last two values are fixed at 1.
    SetBuiltinVectorByName("kyrel_LightmapFade", context.dualLightmaps ? fade : Vector4f(fade.x, fade.y, 1.0f, 1.0f));
    device.SetStencilState(disabled, 0);
    device.SetWireframe(wireframe);

    // No light was drawn, but the final shaders still sample a light buffer. A 16 by 16 one filled
    // with the no-light value does, as its content is the same everywhere.
    if (context.lightBuffer == nullptr)
    {
        TempRenderTexturePool* pool = GetTempRenderTexturePool();
        context.lightBuffer = pool != nullptr ? pool->GetTempBuffer(16, 16, kDepthFormatNone, kRTFormatARGB32, 0, 0, 1) : nullptr;
        if (context.lightBuffer != nullptr)
        {
            RenderTexture::SetActive(context.lightBuffer, 0, -1, 0);
            const float value = context.hdr ? 0.0f : 1.0f;
            const float clear[4] = {value, value, value, value};
            device.Clear(kGfxClearColor, clear, 1.0f, 0);
            device.NotifySurfaceRestored(PrePassTargetDepth(context.target));
        }
    }
}

int PrePassHDRKeyword()
{
    static int s_Keyword = -1;
    if (s_Keyword < 0)
        s_Keyword = ShaderKeywordMap::Create("HDR_LIGHT_PREPASS_ON");
    return s_Keyword;
}

// Draws the entries a second time into the camera target, now with the light buffer, lightmaps,
// probes and ambient light. It picks entries with the same test as the base step, so each surface
// drawn here has normals and light waiting for it.
void RenderPrePassFinal(PrePassContext& context)
{
    GfxDevice& device = GetGfxDevice();
    Camera& camera = *context.camera;
    device.SetNormalizationBackface(0, false);
    PrePassBindTarget(context.target);
    // The device converts to sRGB on writing only for linear lighting without HDR, and only if the
    // target accepts it; the back buffer is taken to accept it.
    const bool srgb = !context.hdr && context.linear && (context.target == nullptr || context.target->GetSRGBReadWrite());
    device.SetSRGBWrite(srgb);
    camera.ClearTarget(true);

    static FastPropertyName s_LightBufferName;
    Texture* lightBuffer = context.lightBuffer;
    if (lightBuffer == nullptr)
        lightBuffer = context.hdr ? static_cast<Texture*>(Texture2D::GetBlackTexture()) : static_cast<Texture*>(Texture2D::GetWhiteTexture());
    SetGlobalTextureProperty(lightBuffer, PrePassPropertyName(s_LightBufferName, "_LightBuffer"));
    // The keyword is global and outlives this camera, so it is switched off explicitly as well as
    // on.
    if (context.hdr)
        GlobalKeywordSet.Enable(PrePassHDRKeyword());
    else
        GlobalKeywordSet.Disable(PrePassHDRKeyword());

    RenderSettings* settings = GetRenderSettingsPtr();
    ColorRGBA ambient = settings != nullptr ? settings->GetAmbientLight() : ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
    if (context.linear)
        ambient = GammaToLinearSpace(ambient);
    const float ambientSH[3] = {ambient.r * 3.5449078f, ambient.g * 3.5449078f, ambient.b * 3.5449078f};

    const RenderingModules& modules = GetRenderingModules();
    LightProbes* probes = modules.getLightProbes != nullptr ? modules.getLightProbes() : nullptr;
    const bool sceneHasProbes = probes != nullptr && probes->GetProbeCount() > 0;
    const LightmapSettings* lightmapSettings = GetLightmapSettings();
    const LightmapStateSource lightmaps = lightmapSettings != nullptr ? lightmapSettings->GetLightmapStateSource() : LightmapStateSource();
    device.SetViewMatrix(context.loop->worldToCamera);

    BatchRenderer batch;
    PrePassRun run;
    int lastPass = -1;
    const ChannelAssigns* channels = nullptr;
    for (const RenderQueueEntry& entry : *context.entries)
    {
        int subShader = -1;
        const Tintforge::SubShader* drawable = PrePassDrawableSubShader(entry, subShader);
        if (drawable == nullptr)
            continue;
        const VisibleNode& node = *entry.node;
        BaseRenderer& renderer = *node.renderer;
        const PrePassRunKey key = PrePassKeyOf(entry, subShader);
        // Here lightmap index and tiling count too, because the lightmap state below is set per
        // run.
        run.Advance(entry, key, true, batch);
        SetInverseScaleAndLODFade(device, node.inverseScale);
        renderer.ApplyCustomProperties(*entry.material, entry.shader, subShader);

        const Tintforge::SubShader& sub = *drawable;
        for (int p = 0; p < sub.GetPassCount(); p++)
        {
            if (int(sub.GetPass(p)->lightModeWord >> 16) != kLightModePrePassFinal)
                continue;
            if (p != lastPass)
            {
                batch.Flush();
                run.count = 0;
            }
            // Lightmap, probe and pass state are set for the first two entries of a run and kept
            // for the others.
            if (!(p == lastPass && run.count >= 2))
            {
                SetupLightmapState(lightmaps, renderer.GetLightmapIndex(), key.lightmapScaleOffset, false);
                // Starting from zeros, an object without probes is left with just the ambient
                // light added below.
                float sh[kSHCoefficientCount] = {};
                Vector3f at;
                int* tet = nullptr;
                if (sceneHasProbes && renderer.GetRendererType() != kRendererIntermediate && renderer.GetLightProbeUse(at, tet))
                {
                    // The search starts at the cell in which the renderer was last found, or at -1
                    // if it stores none. InterpolateProbes writes the new cell back through tet,
                    // which keeps the walk short for slowly moving objects.
                    int tetIndex = tet != nullptr ? *tet : -1;
                    float weights[4];
                    float extrusion = 0.0f;
                    probes->InterpolateProbes(at, tet, sh, tetIndex, weights, extrusion);
                }
                // The first three values are the constant coefficient of red, green and blue, so
                // ambient light is added evenly in all directions on top of the probes.
                for (int c = 0; c < 3; c++)
                    sh[c] += ambientSH[c];
                SetSHConstants(sh);
                channels = entry.material->SetPassWithShader(p, entry.shader, subShader);
            }
            lastPass = p;
            if (channels != nullptr)
                batch.Add(&renderer, entry.subsetIndex, channels, node.worldMatrix, node.transformType);
        }
    }
    // The last draws must go out while sRGB writing is still set as they need it.
    batch.Flush();
    device.SetSRGBWrite(false);
}
} // namespace

// Orders entries so that those sharing state stand next to each other, which is what lets
// PrePassRun form long runs. Within a layer they go by lightmap, then by static batch with
// unbatched entries (index 0) last, then by material, and finally by descending sort distance.
// Materials are compared by instance ID, so the order does not depend on where they lie in memory.
bool ComparePrePassEntries(const RenderQueueEntry& a, const RenderQueueEntry& b)
{
    if (const int layers = CompareRenderQueueLayers(a, b))
        return layers < 0;
    if (a.lightmapIndex != b.lightmapIndex)
        return a.lightmapIndex < b.lightmapIndex;
    if (a.staticBatchIndex != b.staticBatchIndex)
        return a.staticBatchIndex > b.staticBatchIndex;
    if (a.material != b.material)
    {
        const int idA = a.material != nullptr ? a.material->GetInstanceID() : 0;
        const int idB = b.material != nullptr ? b.material->GetInstanceID() : 0;
        if (idA != idB)
            return idA < idB;
    }
    if (a.sortDistance != b.sortDistance)
        return a.sortDistance > b.sortDistance;
    return a.distanceSortingOrder > b.distanceSortingOrder;
}

// On these devices the loop publishes its own depth texture for the lighting shaders; on others
// RenderPrePassLighting leaves that global alone.
bool PrePassSuppliesDepthTexture()
{
    return PrePassDeviceIs(kGfxRendererOpenGLES20) || PrePassDeviceIs(kGfxRendererOpenGLES30);
}

// Runs the whole loop for one camera: sorting, frame constants, base step, depth texture,
// lighting, final step and the optional depth-normals texture. The caller gets leftovers to draw
// by other means and, if it asked, the textures made here. Both outputs are reset first, so an
// early return leaves no values from a previous run.
void RenderPrePassLoop(const RenderLoopRequest& request, DynamicArray<RenderQueueEntry>& leftovers)
{
    leftovers.clear();
    // Takes the writes when the caller wants no textures, so the code below needs no null checks.
    PrePassTextures unused;
    PrePassTextures& textures = request.prePassTextures != nullptr ? *request.prePassTextures : unused;
    textures = PrePassTextures();
    if (request.loop == nullptr || request.entries == nullptr || !IsGfxDevice())
        return;
    RenderLoop& loop = *request.loop;
    Camera& camera = loop.camera;
    GfxDevice& device = GetGfxDevice();
    DynamicArray<RenderQueueEntry>& entries = *request.entries;
    // A stable sort keeps equal entries in the order they came in, so ties are not settled
    // differently from one frame to the next.
    std::stable_sort(entries.begin(), entries.end(), &ComparePrePassEntries);

    static ActiveLights s_NoPrePassLights;
    PrePassContext context;
    context.loop = &loop;
    context.camera = &camera;
    context.entries = &entries;
    context.leftovers = &leftovers;
    context.lights = request.results != nullptr ? &request.results->activeLights : &s_NoPrePassLights;
    context.linear = request.linearColorSpace;
    context.hdr = camera.GetUsesHDR();
    const LightmapSettings* lightmapSettings = GetLightmapSettings();
    context.dualLightmaps = lightmapSettings != nullptr && lightmapSettings->GetLightmapsMode() == kDualLightmapsMode;

    float fade[4], center[4];
    ComputeShadowFadeParams(camera, fade, center, 1.0f);
    context.lightmapFade = Vector4f(fade[0], fade[1], fade[2], fade[3]);
    SetBuiltinVectorByName("kyrel_LightmapFade", context.lightmapFade);
    SetBuiltinVectorByName("kyrel_ShadowFadeCenterAndType", Vector4f(center[0], center[1], center[2], center[3]));
    RenderSettings* settings = GetRenderSettingsPtr();
    ColorRGBA ambient = settings != nullptr ? settings->GetAmbientLight() : ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f);
    if (context.linear)
        ambient = GammaToLinearSpace(ambient);
    SetBuiltinVectorByName("kyrel_Ambient", Vector4f(ambient.r, ambient.g, ambient.b, ambient.a));

    context.target = camera.GetCurrentTargetTexture();
    if (context.target != nullptr && !context.target->IsCreated())
        context.target->Create();

    // The masks of all lights in the manager are used, visible or not, so the layers' stencil bits
    // do not change as lights enter or leave the view.
    DynamicArray<uint32_t> masks(kMemTempAlloc);
    if (LightManager* manager = GetLightManagerPtr())
        for (LightListNode* node = manager->First(); node != manager->End(); node = node->next)
            masks.push_back(static_cast<Light*>(node)->GetCullingMask());
    BuildLightLayerStencilMap(masks.data(), int(masks.size()), context.stencilMap);

    RenderTexture* normals = RenderPrePassBase(context);
    if (normals == nullptr)
    {
        // No buffer to draw normals into: everything goes to the forward loop.
        leftovers = entries;
        return;
    }
    // Where no separate depth texture is made below, the normals buffer is reported in its place
    // and depthHasOwnSurface stays unset.
    RenderTexture* depthTexture = normals;
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    const Rectf pixels = camera.GetPixelRect(false);
    const int renderer = device.GetRenderer();
    if (renderer == kGfxRendererOpenGLES20)
    {
        // A depth texture of its own, drawn with the base passes.
        RenderTexture* depth = pool->GetTempBuffer(-1, -1, kDepthFormat24, kRTFormatDepth, 0, 1, 1);
        if (depth != nullptr)
        {
            RenderTexture::SetActive(depth, 0, -1, 0);
            loop.AddTemporaryTexture(depth);
            const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            device.Clear(kGfxClearAll, black, 1.0f, 0);
            device.SetViewMatrix(loop.worldToCamera);
            for (const RenderQueueEntry& entry : entries)
            {
                int subShader = -1;
                const Tintforge::SubShader* drawable = PrePassDrawableSubShader(entry, subShader);
                if (drawable == nullptr)
                    continue;
                BaseRenderer& drawn = *entry.node->renderer;
                const Tintforge::SubShader& sub = *drawable;
                for (int p = 0; p < sub.GetPassCount(); p++)
                {
                    if (int(sub.GetPass(p)->lightModeWord >> 16) != kLightModePrePassBase)
                        continue;
                    // Entries are drawn one by one here, without batching, so scale, properties
                    // and pass are set afresh for each.
                    SetInverseScaleAndLODFade(device, entry.node->inverseScale);
                    drawn.ApplyCustomProperties(*entry.material, entry.shader, subShader);
                    const ChannelAssigns* channels = entry.material->SetPassWithShader(p, entry.shader, subShader);
                    if (channels == nullptr)
                        continue;
                    device.SetWorldMatrixAndType(entry.node->worldMatrix, entry.node->transformType);
                    drawn.Render(entry.subsetIndex, channels);
                }
            }
            depthTexture = depth;
            textures.depthHasOwnSurface = true;
        }
    }

    const ActiveLights& lights = *context.lights;
    const bool mainDirectionalShadows = lights.hasMainLight && !lights.lights.empty() && lights.lights[0].light != nullptr &&
                                        lights.lights[0].type == kLightKindDirectional && lights.lights[0].light->GetShadowSettings().m_Type != 0;
    const bool wantsDepth = (camera.GetDepthTextureMode() & 1u) != 0;
    // Leftovers are missing from the depth drawn so far. They are added when the camera wants a
    // depth texture, or when the main light's shadows will be collected from depth on the screen.
    if (PrePassSuppliesDepthTexture() && (mainDirectionalShadows || wantsDepth) && !leftovers.empty())
    {
        ScriptMapper* mapper = GetScriptMapperPtr();
        Shader* depthShader = mapper != nullptr ? mapper->FindShader(EngineString("Hidden/Camera-DepthTexture")) : nullptr;
        if (depthShader != nullptr)
        {
            if (wantsDepth)
                RenderQueueWithReplacementShader(camera, leftovers, *depthShader, "RenderType");
            else
            {
                // For shadows alone it is enough to draw the leftovers that receive them and that
                // the forward path can draw.
                DynamicArray<RenderQueueEntry> receivers(kMemTempAlloc);
                for (const RenderQueueEntry& entry : leftovers)
                {
                    Tintforge::ParsedShader* parsed = entry.shader != nullptr ? entry.shader->GetParsedForm() : nullptr;
                    if (entry.node->renderer->GetReceiveShadows() && parsed != nullptr && parsed->pathSubShader[kSubShaderSlotForward] != -1)
                        receivers.push_back(entry);
                }
                if (!receivers.empty())
                    RenderQueueWithReplacementShader(camera, receivers, *depthShader, "RenderType");
            }
        }
    }

    // This comes after the leftovers' depth was drawn, so that the copy includes them. The copy
    // takes the target's depth format so that both sides match; for the back buffer 24 bits are
    // assumed.
    if (renderer == kGfxRendererOpenGLES30 && pool != nullptr)
    {
        const int depthCode = context.target != nullptr ? context.target->GetDepthFormat() : kDepthFormat24;
        RenderTexture* depth = pool->GetTempBuffer(int(pixels.width), int(pixels.height), depthCode, kRTFormatDepth, 4, 1, 1);
        if (depth != nullptr)
        {
            if (!depth->IsCreated())
                depth->Create();
            loop.AddTemporaryTexture(depth);
            device.ResolveDepthIntoTexture(depth->GetColorSurface(), depth->GetDepthSurface());
            depthTexture = depth;
            textures.depthHasOwnSurface = true;
        }
    }
    textures.depth = depthTexture;

    RenderPrePassLighting(context, normals, depthTexture);
    // Lighting is the last step to read the tags, so the stencil can be cleared for cameras that
    // ask for it, but not sooner.
    if (camera.GetPrePassStencilFlag())
    {
        const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        device.Clear(kGfxClearStencil, none, 1.0f, 0);
    }
    RenderPrePassFinal(context);
    // The final step has read the buffer by now, so it can be passed to the loop with the other
    // temporaries.
    if (context.lightBuffer != nullptr)
    {
        device.SetSurfaceFlags(context.lightBuffer->GetColorSurface(), 0, uint32_t(-4));
        device.SetSurfaceFlags(context.lightBuffer->GetDepthSurface(), 0, uint32_t(-4));
        loop.AddTemporaryTexture(context.lightBuffer);
    }

    // The combined texture is optional: if its shader or buffer is missing, textures.depthNormals
    // stays unset and no global is published.
    if ((camera.GetDepthTextureMode() & 2u) != 0 && pool != nullptr)
    {
        Material* combine = PrePassUtilityMaterial(s_PrePassResources.combine, "Hidden/Internal-CombineDepthNormals");
        RenderTexture* depthNormals = combine != nullptr ? pool->GetTempBuffer(int(pixels.width), int(pixels.height), kDepthFormatNone, kRTFormatARGB32, 0, 0, 1)
                                                         : nullptr;
        if (depthNormals != nullptr)
        {
            depthNormals->SetFilterMode(kTexFilterNearest);
            RenderTexture::SetActive(depthNormals, 0, -1, 0);
            const float flat[4] = {0.5f, 0.5f, 1.0f, 1.0f};
            device.Clear(kGfxClearColor, flat, 1.0f, 0);
            ImageFilters::BlitWithMaterial(nullptr, depthNormals, combine, 0, true);
            loop.AddTemporaryTexture(depthNormals);
            textures.depthNormals = depthNormals;
            static FastPropertyName s_DepthNormalsName;
            SetGlobalTextureProperty(depthNormals, PrePassPropertyName(s_DepthNormalsName, "_CameraDepthNormalsTexture"));
        }
        // The blit bound another target, so the camera's is bound again for whatever is drawn
        // next.
        PrePassBindTarget(context.target);
    }

    device.SetViewMatrix(loop.worldToCamera);
    device.SetNormalizationBackface(0, false);
}

// Callers reach the loop through this hook, so it has to be installed before the first camera is
// to use it.
void InstallPrePassRenderLoop()
{
    GetRenderingModules().renderPrePassLoop = &RenderPrePassLoop;
}
