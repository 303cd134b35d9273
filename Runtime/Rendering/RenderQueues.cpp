/*
 * Turns a camera's culling results into two lists of queue entries, split at kOpaqueQueueLast, and
 * runs the drawing steps over them: opaque loop, skybox, opaque-only image effects, transparent
 * loop. RenderCameraQueues drives this; the loops are function pointers in the rendering modules
 * that receive a RenderLoopRequest, while RenderLoop carries the camera values, lists and
 * renderable range between steps. Objects the pre-pass leaves over are drawn forward and then go
 * through the replacement-shader functions, which sort records of their own, to complete the depth
 * textures. QueueRenderableWalk runs renderables such as projectors in between, by queue.
 */
#include "Runtime/Rendering/RenderQueues.h"
#include "Runtime/GfxDevice/BatchRenderer.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/PrePassRenderLoop.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
// Below 0 until GetLODFadeKeyword has created the keyword.
int s_LODFadeKeyword = -1;

// Infinity and NaN have all eight exponent bits set. Testing the bits needs no float comparison,
// which NaN would make false; 1.0 is 0x3F800000 and passes.
bool IsFiniteFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return (bits & 0x7F800000u) != 0x7F800000u;
}

// Only the z row of the transform is needed. The camera looks along -z, so a point 5 units ahead
// gives -5 and nearer points give larger values.
float CameraSpaceDepth(const Matrix4x4f& worldToCamera, const Vector3f& point)
{
    return worldToCamera.Get(2, 0) * point.x + worldToCamera.Get(2, 1) * point.y + worldToCamera.Get(2, 2) * point.z +
           worldToCamera.Get(2, 3);
}

// The replacement subshader for a material's shader: 0 without a tag; by the tag's value in
// the material shader's active subshader otherwise; -1 when the slot is to be skipped.
int ChooseReplacementSubShader(Shader& materialShader, Shader& replacement, bool hasTag, int tag)
{
    if (!hasTag)
        return 0;
    Tintforge::ParsedShader* parsed = materialShader.GetParsedForm();
    if (parsed == nullptr)
        return -1;
    const int value = parsed->GetTag(tag, true);
    // A material shader whose active subshader lacks the tag has nothing to match, so its slot is
    // skipped rather than drawn with subshader 0.
    if (value < 0)
        return -1;
    return replacement.FindSubShaderWithTagValue(tag, value);
}

// Saves the device's wireframe state and puts it back on every way out.
class WireframeScope
{
public:
    // A null device reads as wireframe off, and the destructor then restores nothing.
    explicit WireframeScope(GfxDevice* device) : m_Device(device), m_Wireframe(device != nullptr && device->GetWireframe()) {}
    ~WireframeScope()
    {
        if (m_Device != nullptr)
            m_Device->SetWireframe(m_Wireframe);
    }
    // A copy would put the state back a second time, at the end of its own life.
    WireframeScope(const WireframeScope&) = delete;
    WireframeScope& operator=(const WireframeScope&) = delete;

private:
    GfxDevice* m_Device;
    bool m_Wireframe;
};

// One material slot of one node, to be drawn with a replacement shader. The pointers are borrowed:
// the nodes must stay where they are until DrawReplacementShaderRecords is done, which holds as
// the lists live within one call.
struct ReplacementShaderRecord
{
    float sortDepth;
    int subShaderIndex;
    Material* material;
    const VisibleNode* node;
    Shader* shader;
    int materialSlot;
    uint32_t sortKey;
    uint16_t distanceSortingOrder;
};

bool CompareReplacementShaderRecords(const ReplacementShaderRecord& a, const ReplacementShaderRecord& b)
{
    // The key packs two signed 16-bit numbers, layer low and order high. The casts bring the sign
    // back: 0xFFFF0001 is layer 1 with order -1 and sorts before 0x00000001, layer 1 with order 0.
    const int16_t layerA = int16_t(a.sortKey & 0xFFFFu);
    const int16_t layerB = int16_t(b.sortKey & 0xFFFFu);
    if (layerA != layerB)
        return layerA < layerB;
    const int16_t orderA = int16_t(a.sortKey >> 16);
    const int16_t orderB = int16_t(b.sortKey >> 16);
    if (orderA != orderB)
        return orderA < orderB;
    if (a.subShaderIndex != b.subShaderIndex)
        return a.subShaderIndex < b.subShaderIndex;
    // Larger means nearer in both callers' depth values, so this draws front to back within a
    // subshader.
    if (a.sortDepth != b.sortDepth)
        return a.sortDepth > b.sortDepth;
    return a.distanceSortingOrder > b.distanceSortingOrder;
}

// Adds at most one record. An empty slot falls back to the default material, while a missing
// shader or an unmatched tag drops the slot.
void AddReplacementShaderRecord(DynamicArray<ReplacementShaderRecord>& records, const VisibleNode& node, int slot, float depth,
                                Shader& shader, const char* tagName)
{
    BaseRenderer& renderer = *node.renderer;
    Material* material = renderer.GetMaterial(slot).Get();
    if (material == nullptr)
        material = Material::GetDefault();
    if (material == nullptr)
        return;
    // Without a tag name, everything is drawn with the replacement's first subshader.
    int subShader = 0;
    if (tagName != nullptr && tagName[0] != '\0')
    {
        Shader* materialShader = material->GetShader();
        if (materialShader == nullptr)
            return;
        subShader = ChooseReplacementSubShader(*materialShader, shader, true, GetShaderTagID(tagName));
        if (subShader < 0)
            return;
    }
    ReplacementShaderRecord record;
    record.sortDepth = depth;
    record.subShaderIndex = subShader;
    record.material = material;
    record.node = &node;
    record.shader = &shader;
    record.materialSlot = slot;
    record.sortKey = renderer.GetSortKey();
    record.distanceSortingOrder = renderer.GetDistanceSortingOrder();
    records.push_back(record);
}

void DrawReplacementShaderRecords(Camera& camera, DynamicArray<ReplacementShaderRecord>& records)
{
    // Stable, so records that compare equal keep the order they were added in.
    std::stable_sort(records.begin(), records.end(), &CompareReplacementShaderRecords);
    GfxDevice& device = GetGfxDevice();
    device.SetViewMatrix(camera.GetWorldToCameraMatrix());
    for (const ReplacementShaderRecord& record : records)
    {
        device.SetInverseScale(1.0f);
        record.node->renderer->ApplyCustomProperties(*record.material, record.shader, record.subShaderIndex);
        Tintforge::ParsedShader* parsed = record.shader->GetParsedForm();
        // Subshader 0 is chosen above without looking at the replacement's parsed form, so its
        // existence is checked here.
        if (parsed == nullptr || record.subShaderIndex >= parsed->GetSubShaderCount())
            continue;
        const int passes = parsed->GetSubShader(record.subShaderIndex).GetPassCount();
        for (int pass = 0; pass < passes; pass++)
        {
            const ChannelAssigns* channels = record.material->SetPassWithShader(pass, record.shader, record.subShaderIndex);
            if (channels == nullptr)
                continue;
            device.SetWorldMatrixAndType(record.node->worldMatrix, record.node->transformType);
            record.node->renderer->Render(record.node->renderer->GetSubsetIndex(record.materialSlot), channels);
        }
    }
}

// The loop pointers come from the rendering modules and may be null.
void RunRenderLoop(void (*loopFunction)(const RenderLoopRequest&), const RenderLoopRequest& request)
{
    if (loopFunction != nullptr)
    {
        loopFunction(request);
        return;
    }
    // No render loop built: nothing is drawn, but the camera target is still cleared.
    if (request.clearTarget)
        request.loop->camera.ClearTarget(false);
}
} // namespace

RenderLoop::RenderLoop(Camera& owner)
    : camera(owner), opaqueEntries(kMemDynamicArray), transparentEntries(kMemDynamicArray)
{
    // Placeholder values; PrepareForCamera fills in the real ones for each render.
    worldToCamera.SetIdentity();
    renderRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    cameraPosition = Vector3f(0.0f, 0.0f, 0.0f);
}

RenderLoop::~RenderLoop()
{
    // Hands back temporary textures still held when the loop is deleted.
    ReleaseTemporaryTextures();
}

// Takes a snapshot of the camera and empties the lists. It must run before entries are built,
// since their depths and sort values are computed from these fields.
void RenderLoop::PrepareForCamera()
{
    worldToCamera = camera.GetWorldToCameraMatrix();
    renderRect = camera.GetRenderRectangle();
    cameraPosition = camera.GetPosition();
    const int mode = camera.GetTransparencySortMode();
    // Mode 2 sorts by depth along the view axis and mode 1 by distance from the camera position.
    // Other modes follow the projection: orthographic cameras use depth, perspective ones
    // distance.
    planeDepthSorting = mode == 2 ? true : mode == 1 ? false : camera.GetOrthographic();
    opaqueEntries.clear();
    transparentEntries.clear();
    // This only forgets the slots; handing the textures back is the work of
    // ReleaseTemporaryTextures, which has to come first.
    temporaryTextureCount = 0;
}

void RenderLoop::AddTemporaryTexture(RenderTexture* texture)
{
    // The array has eight slots. A texture beyond them is not recorded, so
    // ReleaseTemporaryTextures will not return it.
    if (temporaryTextureCount < 8)
        temporaryTextures[temporaryTextureCount++] = texture;
}

void RenderLoop::ReleaseTemporaryTextures()
{
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    for (int i = 0; i < temporaryTextureCount; i++)
    {
        if (pool != nullptr && temporaryTextures[i] != nullptr)
            pool->ReleaseTempBuffer(temporaryTextures[i]);
        // Clearing the slots and the count makes a second call do nothing, as when the destructor
        // follows an explicit release.
        temporaryTextures[i] = nullptr;
    }
    temporaryTextureCount = 0;
}

// The caller owns the result and ends it with DeleteRenderLoop. The loop keeps a reference to the
// camera, which must outlive it.
RenderLoop* CreateRenderLoop(Camera& camera)
{
    return new RenderLoop(camera);
}

void DeleteRenderLoop(RenderLoop* loop)
{
    delete loop;
}

int GetLODFadeKeyword()
{
    // Created on first use and cached, so later calls skip the lookup by name.
    if (s_LODFadeKeyword < 0)
        s_LODFadeKeyword = ShaderKeywordMap::Create("ENABLE_LOD_FADE");
    return s_LODFadeKeyword;
}

void SetInverseScaleAndLODFade(GfxDevice& device, float inverseScale)
{
    // The built-in vector becomes (0, 0, LOD fade, inverse scale); every fade is 0 here.
    device.SetInverseScale(inverseScale);
    GlobalKeywordSet.Enable(GetLODFadeKeyword());
}

// Draws only for cameras that clear to a skybox, and only when the modules supply both a material
// lookup and a draw function. A camera for which the lookup finds no material is left without one.
void RenderCameraSkybox(Camera& camera)
{
    if (camera.GetClearFlags() != kCameraClearSkybox)
        return;
    const RenderingModules& modules = GetRenderingModules();
    if (modules.getSkyboxMaterial == nullptr || modules.renderSkybox == nullptr)
        return;
    if (Material* material = modules.getSkyboxMaterial(camera))
        modules.renderSkybox(*material, camera);
}

// The results are lent to the loop for the length of this call: the pointers set here are cleared
// at the end. results.visibleNodes must not be resized meanwhile, since the entries point into it.
void RenderCameraQueues(RenderLoop& loop, int renderingPath, CullResults& results)
{
    loop.cullResults = &results;
    loop.shadowCullData = results.shadowCullData;
    GfxDevice* device = GetGfxDevicePtr();
    WireframeScope wireframe(device);
    loop.PrepareForCamera();

    Shader* replacement = results.replacementShader;
    for (const VisibleNode& node : results.visibleNodes)
    {
        // A scale with no finite inverse, such as the infinity 1 / 0 gives, takes the whole node
        // out of both lists.
        if (!IsFiniteFloat(node.inverseScale))
            continue;
        BaseRenderer& renderer = *node.renderer;
        const Vector3f center = node.worldAABB.GetCenter();
        const float depth = CameraSpaceDepth(loop.worldToCamera, center);
        // Both measures grow towards the camera: at distances 3 and 5 the second gives -9 and -25.
        // That lets one comparison serve either mode, and the squared length saves a root.
        const float sortValue = loop.planeDepthSorting ? depth : -SqrMagnitude(loop.cameraPosition - center);
        const float fudge = renderer.GetSortingFudge();
        const int materialCount = renderer.GetMaterialCount();
        const int staticBatch = renderer.GetStaticBatchIndex();
        for (int slot = 0; slot < materialCount; slot++)
        {
            Material* material = renderer.GetMaterial(slot).Get();
            if (material == nullptr)
                material = Material::GetDefault();
            if (material == nullptr)
                continue;
            Shader* shader = material->GetShader();
            // Stays -1 when no replacement shader is in use, meaning no subshader was chosen here.
            int subShader = -1;
            if (replacement != nullptr)
            {
                if (shader == nullptr)
                    continue;
                subShader = ChooseReplacementSubShader(*shader, *replacement, results.hasReplacementTag, results.replacementTag);
                if (subShader < 0)
                    continue;
            }
            // A custom queue on the material wins even under a replacement shader. Otherwise the
            // queue comes from the replacement's chosen subshader, or from the material itself
            // when nothing is replaced.
            int queue = material->GetCustomRenderQueue();
            if (queue < 0)
            {
                if (replacement != nullptr)
                {
                    Tintforge::ParsedShader* parsed = replacement->GetParsedForm();
                    queue = parsed != nullptr ? parsed->GetSubShaderQueue(subShader) : kGeometryRenderQueue;
                }
                else
                    queue = material->GetActualRenderQueue();
            }
            RenderQueueEntry entry;
            entry.material = material;
            entry.renderQueue = int16_t(queue);
            entry.subsetIndex = uint16_t(renderer.GetSubsetIndex(slot));
            entry.subShaderIndex = int16_t(subShader);
            entry.materialSlot = uint16_t(slot);
            // Only the low 8 bits are kept, so an index of -1 is stored as 255.
            entry.lightmapIndex = uint16_t(renderer.GetLightmapIndex() & 0xFF);
            entry.distanceSortingOrder = renderer.GetDistanceSortingOrder();
            entry.staticBatchIndex = staticBatch;
            // A positive fudge makes the object count as farther away: -9 with a fudge of 2 sorts
            // as -11. In distance mode the fudge therefore works on squared units.
            entry.sortDistance = sortValue - fudge;
            // Plain view depth, positive ahead of the camera, with neither the sorting mode nor
            // the fudge in it.
            entry.negativeDepth = -depth;
            // This must be the element in visibleNodes and not a copy: GetObjectLightRange finds a
            // node's lights by subtracting the array's start from this address.
            entry.node = &node;
            entry.shader = replacement != nullptr ? replacement : shader;
            entry.rendererSortKey = renderer.GetSortKey();
            // kOpaqueQueueLast itself still counts as opaque, matching the renderable range below.
            if (queue <= kOpaqueQueueLast)
                loop.opaqueEntries.push_back(entry);
            else
                loop.transparentEntries.push_back(entry);
        }
    }

    const bool linear = GetProjectColorSpace() == 1;
    const RenderingModules& modules = GetRenderingModules();
    RenderLoopRequest request;
    request.loop = &loop;
    request.results = &results;
    request.linearColorSpace = linear;

    // The opaque step covers renderable queues from 0 up to kOpaqueQueueLast, and the transparent
    // step starts at the next one, so the two ranges neither overlap nor leave a gap.
    loop.renderableQueueFirst = 0;
    loop.renderableQueueEnd = kOpaqueQueueLast + 1;
    request.entries = &loop.opaqueEntries;
    request.opaque = true;
    // The depth textures the pre-pass made; none for the other paths.
    PrePassTextures prePassTextures;
    if (renderingPath == kRenderPathPrePass)
    {
        // Receives the entries the pre-pass cannot draw because their shader has no pre-pass
        // subshader. Without a pre-pass loop, the whole opaque list goes to the forward loop.
        DynamicArray<RenderQueueEntry> leftovers(kMemDynamicArray);
        request.prePassTextures = &prePassTextures;
        if (modules.renderPrePassLoop != nullptr)
            modules.renderPrePassLoop(request, leftovers);
        else
            leftovers = loop.opaqueEntries;
        // Only the pre-pass loop may fill the textures. The pointer is taken out before the
        // request is copied for the forward loop and reused for the transparent one.
        request.prePassTextures = nullptr;
        if (!leftovers.empty())
        {
            // A copy, so that the leftovers' settings do not carry over into the transparent
            // request. Clearing is off because the target already holds the pre-pass result.
            RenderLoopRequest forward = request;
            forward.entries = &leftovers;
            forward.afterPrePass = true;
            forward.clearTarget = false;
            RunRenderLoop(modules.renderForwardLoop, forward);
            RenderDepthTexturesForQueue(loop.camera, prePassTextures.depth, prePassTextures.depthNormals, leftovers,
                                        prePassTextures.depthHasOwnSurface, true, true);
        }
    }
    else if (renderingPath == kRenderPathForward)
    {
        request.clearTarget = true;
        RunRenderLoop(modules.renderForwardLoop, request);
    }
    else
    {
        request.clearTarget = true;
        RunRenderLoop(modules.renderVertexLitLoop, request);
    }

    // In linear color space the skybox is drawn with sRGB conversion on write; it is switched off
    // again before the image effects.
    if (device != nullptr)
        device->SetSRGBWrite(linear);
    RenderCameraSkybox(loop.camera);
    if (device != nullptr)
        device->SetSRGBWrite(false);

    // Opaque-only effects run here so that they see the opaque scene with its skybox but no
    // transparent objects.
    ApplyCameraImageEffects(loop, loop.camera.GetTargetTexture(), true);

    // The same request now serves the transparent list. It must not clear, or the opaque image
    // would be lost.
    loop.renderableQueueFirst = kOpaqueQueueLast + 1;
    loop.renderableQueueEnd = 5000;
    request.entries = &loop.transparentEntries;
    request.opaque = false;
    request.clearTarget = false;
    request.afterPrePass = false;
    // The pre-pass has no transparent loop of its own, so its cameras use the forward loop here,
    // just as forward cameras do.
    RunRenderLoop(renderingPath == kRenderPathVertexLit ? modules.renderVertexLitLoop : modules.renderForwardLoop, request);
    // For the other paths the depth texture is null and the call returns at once.
    RenderDepthTexturesForQueue(loop.camera, prePassTextures.depth, prePassTextures.depthNormals, loop.transparentEntries,
                                prePassTextures.depthHasOwnSurface, false, false);

    loop.cullResults = nullptr;
    loop.shadowCullData = nullptr;
}

void ApplyCameraImageEffects(RenderLoop& loop, RenderTexture* targetTexture, bool opaqueOnly)
{
    ImageFilters& filters = loop.imageFilters;
    if (filters.GetFirstTarget() == nullptr)
        return; // no filters, or no render textures to run them in
    // Returning here leaves the active target alone, so transparent objects go on drawing where
    // the opaque ones did.
    if (opaqueOnly && filters.GetOpaqueFilters().empty())
        return;
    filters.DoRender(targetTexture, false, opaqueOnly, false, loop.camera.GetUsesHDR());
    // What follows (transparent objects after the opaque chain) draws where the chain ended.
    if (opaqueOnly)
        RenderTexture::SetActive(filters.GetCurrentTarget(), 0, -1, 0);
}

void RenderDepthTexturesForQueue(Camera& camera, RenderTexture* depthTexture, RenderTexture* depthNormalsTexture,
                                 DynamicArray<RenderQueueEntry>& entries, bool depthHasOwnSurface, bool opaque, bool fullSetup)
{
    // Only the pre-pass supplies these textures: what it could not draw itself (the forward
    // leftovers, the transparent list) is added to them here.
    if (depthTexture == nullptr || entries.empty())
        return;
    RenderTexture* target = camera.GetCurrentTargetTexture();
    // The depth surface the camera renders with: its target texture's, else the back buffer's, or
    // null without a device.
    RenderSurfaceHandle targetDepth = target != nullptr ? target->GetDepthSurface() : IsGfxDevice() ? GetGfxDevice().GetBackBufferDepthSurface() : nullptr;
    const uint32_t setup = fullSetup ? kRenderFlagSetRenderTarget : kRenderFlagSetRenderTarget | kRenderFlagSetRenderTargetFinal;
    // Bit 1 asks for the depth texture and bit 2 for depth with normals; both may be set.
    const uint32_t mode = camera.GetDepthTextureMode();
    ScriptMapper* mapper = GetScriptMapperPtr();

    // The opaque leftovers are in the depth texture already: the pre-pass drew them into it.
    if (PrePassSuppliesDepthTexture() && !opaque && (mode & 1u) != 0)
    {
        Shader* shader = mapper != nullptr ? mapper->FindShader(EngineString("Hidden/Camera-DepthTexture")) : nullptr;
        if (shader != nullptr)
        {
            // A texture with its own depth surface is used whole. Otherwise its color surface is
            // paired with the camera's depth surface, so these draws work against the depth the
            // scene has already written.
            if (depthHasOwnSurface)
                RenderTexture::SetActive(depthTexture, 0, -1, 0);
            else
            {
                RenderSurfaceHandle color = depthTexture->GetColorSurface();
                RenderTexture::SetActiveSurfaces(1, &color, targetDepth, &depthTexture, 0, -1, 0);
            }
            // The shader's subshader is picked by the material shader's RenderType value; objects
            // whose value it does not cover are left out of the texture.
            RenderQueueWithReplacementShader(camera, entries, *shader, "RenderType");
            // The output was pointed at the texture, so the camera's setup has to be run again
            // before anything else draws.
            camera.SetupRender(setup);
        }
    }
    // Unlike the depth block above, this runs for the opaque leftovers as well as for the
    // transparent list.
    if (depthNormalsTexture != nullptr && (mode & 2u) != 0)
    {
        Shader* shader = mapper != nullptr ? mapper->FindShader(EngineString("Hidden/Camera-DepthNormalTexture")) : nullptr;
        if (shader != nullptr)
        {
            RenderSurfaceHandle color = depthNormalsTexture->GetColorSurface();
            RenderTexture::SetActiveSurfaces(1, &color, targetDepth, &depthNormalsTexture, 0, -1, 0);
            RenderQueueWithReplacementShader(camera, entries, *shader, "RenderType");
            camera.SetupRender(setup);
        }
    }
}

// Takes every material slot of the nodes, whatever its queue, and sorts by plain view depth; the
// camera's sorting mode and the renderers' fudge play no part.
void RenderNodesWithReplacementShader(Camera& camera, const DynamicArray<VisibleNode>& nodes, Shader& shader, const char* tagName)
{
    DynamicArray<ReplacementShaderRecord> records(kMemTempAlloc);
    // Only a starting capacity; the list grows as needed.
    records.reserve(nodes.size() / 4);
    const Matrix4x4f& worldToCamera = camera.GetWorldToCameraMatrix();
    for (const VisibleNode& node : nodes)
    {
        const float depth = CameraSpaceDepth(worldToCamera, node.worldAABB.GetCenter());
        const int count = node.renderer->GetMaterialCount();
        for (int slot = 0; slot < count; slot++)
            AddReplacementShaderRecord(records, node, slot, depth, shader, tagName);
    }
    DrawReplacementShaderRecords(camera, records);
}

// Draws only the slots listed in the entries and reuses their sortDistance, so sorting mode and
// fudge do count here. The shader and subshader stored in an entry are ignored in favour of the
// given shader and tag.
void RenderQueueWithReplacementShader(Camera& camera, const DynamicArray<RenderQueueEntry>& entries, Shader& shader, const char* tagName)
{
    DynamicArray<ReplacementShaderRecord> records(kMemTempAlloc);
    records.reserve(entries.size() / 4);
    for (const RenderQueueEntry& entry : entries)
        AddReplacementShaderRecord(records, *entry.node, entry.materialSlot, entry.sortDistance, shader, tagName);
    DrawReplacementShaderRecords(camera, records);
}

// Returns -1, 0 or 1 instead of a bool, so that a caller like SortPassRecords can go on to its
// next criterion on 0. Layer outranks order, and order outranks queue: an entry at queue 3000 in
// layer 0 comes before one at 2000 in layer 1.
int CompareRenderQueueLayers(const RenderQueueEntry& a, const RenderQueueEntry& b)
{
    if (RenderQueueSortingLayer(a.rendererSortKey) != RenderQueueSortingLayer(b.rendererSortKey))
        return RenderQueueSortingLayer(a.rendererSortKey) < RenderQueueSortingLayer(b.rendererSortKey) ? -1 : 1;
    if (RenderQueueSortingOrder(a.rendererSortKey) != RenderQueueSortingOrder(b.rendererSortKey))
        return RenderQueueSortingOrder(a.rendererSortKey) < RenderQueueSortingOrder(b.rendererSortKey) ? -1 : 1;
    if (a.renderQueue != b.renderQueue)
        return a.renderQueue < b.renderQueue ? -1 : 1;
    return 0;
}

// Starts at the first renderable whose queue is not below the loop's range. With m_LastQueue at
// the range's first queue, RunUpTo for that same queue does nothing; renderables registered there
// run with the next higher queue or in RunRest.
QueueRenderableWalk::QueueRenderableWalk(const RenderLoop& loop, const CullResults* results)
    : m_Renderables(GetCameraManager().GetRenderables()), m_Results(results), m_RangeEnd(loop.renderableQueueEnd),
      m_LastQueue(loop.renderableQueueFirst)
{
    m_Position = m_Renderables.lower_bound(loop.renderableQueueFirst);
}

// Runs the renderables up to and including the given queue. Queues must be passed in rising order,
// as a repeated or lower one returns false at once. True means the batch was flushed and
// renderables may have drawn, so the device's pass state can differ from what the caller last set.
bool QueueRenderableWalk::RunUpTo(int queue, BatchRenderer& batch)
{
    if (queue <= m_LastQueue)
        return false;
    // Draws still waiting in the batch belong before the renderables, which set passes and
    // matrices on the device directly.
    batch.Flush();
    // Without results the position still advances, but nothing is drawn.
    for (; m_Position != m_Renderables.end() && m_Position->first <= queue; ++m_Position)
        if (m_Results != nullptr)
            m_Position->second->RenderRenderable(*m_Results);
    m_LastQueue = queue;
    return true;
}

// Runs what is left once the loop has no more entries, including everything when the list was
// empty. The end of the range is exclusive, while RunUpTo's queue is inclusive. There is no flush
// here, so the caller's batch must be flushed beforehand.
void QueueRenderableWalk::RunRest()
{
    for (; m_Position != m_Renderables.end() && m_Position->first < m_RangeEnd; ++m_Position)
        if (m_Results != nullptr)
            m_Position->second->RenderRenderable(*m_Results);
}
