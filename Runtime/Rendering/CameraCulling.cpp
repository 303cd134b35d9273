/*
 * Works out which renderers a camera sees and gathers the data needed to draw them. Camera::Cull
 * and Camera::CustomCull both lead to CullScene, which sends the pre-cull message, has
 * PrepareSceneCullingParameters collect renderer lists, planes and LOD masks, and then runs
 * CullSceneRenderers. That step picks node indices by occlusion query or frustum planes, filters
 * them by layer, LOD and distance, and turns the survivors into visible nodes. All stages share
 * one CullResults, whose parameters point into arrays owned by the scene and the camera. Scripts
 * can run partway through, which dictates much of the order of steps.
 */
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/PrePassRenderLoop.h"
#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/LightmapSettings.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraUtil.h"
#include "Runtime/Rendering/CullingLanes.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Transform/Transform.h"
#include "substitutes/occlusionkit/OcclusionKit.h"

namespace
{
// The refresh has to come first, because getters such as GetCachedWorldAABB hand out stored values
// and would otherwise give the state from before the last move.
void CopyRendererTransformData(VisibleNode& node)
{
    BaseRenderer& renderer = *node.renderer;
    renderer.UpdateTransformInfoIfDirty();
    node.worldMatrix = renderer.GetWorldMatrix();
    node.worldAABB = renderer.GetCachedWorldAABB();
    node.localAABB = renderer.GetLocalAABB();
    node.inverseScale = renderer.GetInverseScale();
    node.transformType = renderer.GetTransformType();
}

// Takes the scene's copy of the node's transform data when it is current, which keeps the
// cull off the renderer objects. A node moved since its bounds were taken (also by a script
// during this cull), or waiting for removal, is read from its renderer; a node whose copy was
// only out of date is read from its renderer once and copied back.
inline void CopyTransformData(VisibleNode& visible, const RendererCullData& data, int index)
{
    // The intermediate and tree lists are set up without transform copies, so their data comes
    // from the renderer each time.
    if (data.transforms == nullptr)
    {
        CopyRendererTransformData(visible);
        return;
    }
    const SceneNode& node = data.nodes[index];
    SceneNodeTransform& transform = data.transforms[index];
    if (node.dirtyBounds || node.removalPending)
    {
        CopyRendererTransformData(visible);
        return;
    }
    if (!data.transformCopied[index])
    {
        CopyRendererTransformData(visible);
        // The world box is not stored along with the rest: the fast path below takes it from
        // data.bounds, which the scene keeps up to date separately.
        transform.worldMatrix = visible.worldMatrix;
        transform.localAABB = visible.localAABB;
        transform.inverseScale = visible.inverseScale;
        transform.transformType = visible.transformType;
        // Set only after the copy is complete. The flag array belongs to the scene, so later culls
        // can use the copy too.
        data.transformCopied[index] = 1;
        return;
    }
    visible.worldMatrix = transform.worldMatrix;
    visible.worldAABB = data.bounds[index];
    visible.localAABB = transform.localAABB;
    visible.inverseScale = transform.inverseScale;
    visible.transformType = transform.transformType;
}

// Stores pointers only, so the arrays must outlive the cull. Leaving out the last two arguments
// marks a list as having no transform copies, which CopyTransformData and the prefetching in
// CullSceneRenderers test for.
void SetCullListFromScene(RendererCullData& list, const SceneNode* nodes, const AABB* bounds, int count,
                          SceneNodeTransform* transforms = nullptr, uint8_t* transformCopied = nullptr)
{
    list.nodes = nodes;
    list.bounds = bounds;
    list.rendererCount = count;
    list.transforms = transforms;
    list.transformCopied = transformCopied;
}

// Counted in entries of the visible list, not in node indices.
const int kPrefetchDistance = 8;

// Tells the scene's own nodes from the intermediate and tree lists. CullSceneRenderers may put off
// filling visible nodes for the former, and looks for cleared renderer pointers only there.
bool IsSceneList(int list)
{
    return list == kStaticRenderers || list == kDynamicRenderers;
}

// Renderers whose materials include one the pre-pass cannot draw must get forward lights.
bool MarkNeedsForward(BaseRenderer& renderer)
{
    // The flag stays on the renderer between culls, so it is cleared first; otherwise a renderer
    // whose materials have changed would keep its old answer.
    renderer.SetNeedsForward(false);
    const int count = renderer.GetMaterialCount();
    for (int slot = 0; slot < count; slot++)
    {
        Material* material = renderer.GetMaterial(slot).Get();
        if (material == nullptr)
            continue;
        Shader* shader = material->GetShader();
        Tintforge::ParsedShader* parsed = shader != nullptr ? shader->GetParsedForm() : nullptr;
        // Here -1 means the shader has no subshader for the pre-pass. One such material is enough
        // to decide for the whole renderer, while a missing material, shader or parsed form does
        // not count.
        if (parsed != nullptr && parsed->pathSubShader[kSubShaderSlotPrePass] == -1)
        {
            renderer.SetNeedsForward(true);
            return true;
        }
    }
    return false;
}
} // namespace

// The index lists stay null and empty until AllocateIndexLists runs. The parameters hold a pointer
// back to this object, so it should stay at one address while it is in use.
CullResults::CullResults()
{
    for (int i = 0; i < kCullListCount; i++)
    {
        visibleIndices[i].indices = nullptr;
        visibleIndices[i].size = 0;
        visibleIndices[i].reservedSize = 0;
        indexStorage[i] = DynamicArray<int32_t>(kMemTempAlloc);
    }
    visibleNodes = DynamicArray<VisibleNode>(kMemTempAlloc);
    sceneCullParameters.results = this;
}

// The shadow data is released through the function stored beside it. Whoever sets shadowCullData
// must set destroyShadowCullData as well, or nothing is released here.
CullResults::~CullResults()
{
    if (shadowCullData != nullptr && destroyShadowCullData != nullptr)
        destroyShadowCullData(shadowCullData);
    shadowCullData = nullptr;
}

// Gives each list room for all its renderers, the case where everything is visible.
// FrustumCullBoxes depends on this, as it writes an index before knowing whether to keep it. The
// renderer counts must be set before this call.
void CullResults::AllocateIndexLists()
{
    for (int i = 0; i < kCullListCount; i++)
    {
        const int count = sceneCullParameters.renderers[i].rendererCount;
        indexStorage[i].resize_uninitialized(size_t(std::max(count, 0)));
        visibleIndices[i].indices = indexStorage[i].data();
        visibleIndices[i].size = 0;
        visibleIndices[i].reservedSize = count;
    }
}

// Respects the camera's active state and passes no replacement shader, so CullScene falls back to
// the camera's own, if it has one.
void Camera::Cull(CullResults& results)
{
    CullingParameters parameters;
    parameters.camera = this;
    parameters.flags = kCullFlagNeedsLighting | (m_OcclusionCulling ? kCullFlagOcclusionCull : 0);
    CullScene(parameters, results);
}

// Unlike Cull, goes ahead for an inactive or disabled camera, and its replacement shader takes
// precedence over the camera's own.
void Camera::CustomCull(Shader* replacementShader, const char* replacementTag, CullResults& results)
{
    CullingParameters parameters;
    parameters.camera = this;
    parameters.replacementShader = replacementShader;
    // A null tag and an empty one both mean no tag. The separate flag carries that fact, so the ID
    // of 0 need not be read as a marker.
    const bool hasTag = replacementTag != nullptr && replacementTag[0] != '\0';
    parameters.replacementTag = hasTag ? GetShaderTagID(replacementTag) : 0;
    parameters.hasReplacementTag = hasTag;
    parameters.flags = kCullFlagForceEvenIfCameraIsNotActive | kCullFlagNeedsLighting | (m_OcclusionCulling ? kCullFlagOcclusionCull : 0);
    CullScene(parameters, results);
}

// The early returns leave results.culled as it came in; only a cull that ran to the end sets it to
// true.
void Camera::CullScene(CullingParameters& parameters, CullResults& results)
{
    // Scripts called from CullSceneRenderers may ask this same camera to cull again; the flag
    // turns such a call away before it can start a second cull inside the first.
    if (m_IsCulling)
    {
        ErrorStringObject("Recursive culling with the same camera is not possible.", GetInstanceID());
        return;
    }
    if (!IsValidToRender())
        return;
    SendMessage(kOnPreCull, MessagePayload::None());
    GameObject* gameObject = GetGameObject();
    // Read after the pre-cull message, because a script may enable, disable or deactivate the
    // camera in it.
    const bool active = gameObject != nullptr && gameObject->IsActive() && GetEnabled();
    if (!active && (parameters.flags & kCullFlagForceEvenIfCameraIsNotActive) == 0)
        return;
    RendererScene* scene = GetRendererScenePtr();
    if (scene == nullptr)
        return;

    // No return follows until the flag is cleared at the end. An early exit added in between must
    // clear it too, or this camera would refuse later culls.
    m_IsCulling = true;
    const RenderingModules& modules = GetRenderingModules();
    // An empty mask can show nothing, so the terrain work is skipped. The call comes before the
    // list pointers and counts are taken below, so renderers that terrain may add are still
    // counted.
    if (m_CullingMask != 0 && modules.terrainCullAll != nullptr)
        modules.terrainCullAll(m_CullingMask);
    // The plane and distance tests read the scene's bounds array, so it must be current before
    // culling; otherwise moved objects would be tested where they used to be.
    scene->UpdateDirtyBounds();
    PrepareSceneCullingParameters(parameters, CalculateRenderingPath(), results);

    // A shader given by the caller wins over the one set on the camera. With neither, the
    // replacement fields of the results are left alone.
    if (parameters.replacementShader != nullptr)
    {
        results.replacementShader = parameters.replacementShader;
        results.replacementTag = parameters.replacementTag;
        results.hasReplacementTag = parameters.hasReplacementTag;
    }
    else if (Shader* shader = m_ReplacementShader.Get())
    {
        results.replacementShader = shader;
        results.hasReplacementTag = !m_ReplacementTag.empty();
        results.replacementTag = results.hasReplacementTag ? GetShaderTagID(m_ReplacementTag.c_str()) : 0;
    }

    // Needs the filled parameters, so it has to follow PrepareSceneCullingParameters.
    if ((parameters.flags & kCullFlagNeedsLighting) != 0 && modules.setupShadowCullData != nullptr)
        modules.setupShadowCullData(*this, results.sceneCullParameters, results);

    CullSceneRenderers(results.sceneCullParameters, results);
    results.culled = true;
    m_IsCulling = false;
}

// The order matters: the renderer lists come first, since AllocateIndexLists sizes its storage by
// their counts, and the LOD masks come last, since that module is handed the parameters filled so
// far.
void PrepareSceneCullingParameters(const CullingParameters& parameters, int renderingPath, CullResults& results)
{
    SceneCullingParameters& scene = results.sceneCullParameters;
    RendererScene& rendererScene = GetRendererScene();
    Camera& camera = *parameters.camera;
    scene.camera = &camera;

    // Occlusion needs the flag, the scene's data, a kit and a query. If one is missing this
    // pointer ends up null, and the occlusion switches below follow from it.
    OcclusionData* occlusionData = (parameters.flags & kCullFlagOcclusionCull) != 0 ? rendererScene.GetOcclusionData() : nullptr;
    // Without a kit the data cannot be queried.
    if (GetOcclusionKit() == nullptr || rendererScene.GetOcclusionQuery() == nullptr)
        occlusionData = nullptr;

    SetCullListFromScene(scene.renderers[kStaticRenderers], rendererScene.GetNodes(), rendererScene.GetBounds(),
                         rendererScene.GetStaticNodeCount(), rendererScene.GetTransforms(), rendererScene.GetTransformCopied());
    SetCullListFromScene(scene.renderers[kDynamicRenderers], rendererScene.GetDynamicNodes(), rendererScene.GetDynamicBounds(),
                         rendererScene.GetDynamicNodeCount(), rendererScene.GetDynamicTransforms(),
                         rendererScene.GetDynamicTransformCopied());
    IntermediateRenderers& sceneIntermediate = rendererScene.GetIntermediateRenderers();
    SetCullListFromScene(scene.renderers[kSceneIntermediate], sceneIntermediate.GetNodes(), sceneIntermediate.GetBounds(),
                         int(sceneIntermediate.GetRendererCount()));
    IntermediateRenderers& cameraIntermediate = camera.GetIntermediateRenderers();
    SetCullListFromScene(scene.renderers[kCameraIntermediate], cameraIntermediate.GetNodes(), cameraIntermediate.GetBounds(),
                         int(cameraIntermediate.GetRendererCount()));
    // Cleared because the results may be used again. These arrays live inside the parameters, so
    // they must not grow once SetCullListFromScene has taken their addresses.
    scene.terrainNodes.clear();
    scene.terrainBounds.clear();
    if (const auto collect = GetRenderingModules().collectTreeRenderers)
        collect(scene.terrainNodes, scene.terrainBounds);
    SetCullListFromScene(scene.renderers[kTreeRenderers], scene.terrainNodes.data(), scene.terrainBounds.data(),
                         int(scene.terrainNodes.size()));
    results.AllocateIndexLists();
    results.hasOcclusionVisibility = occlusionData != nullptr;

    camera.CalculateCullingParameters(scene);
    scene.useOcclusion = occlusionData != nullptr;
    scene.useOcclusionForShadowCasters = scene.useOcclusion;
    scene.useOcclusionForLights = scene.useOcclusion;
    scene.results = &results;
    scene.occlusionPortalOverride = parameters.occlusionPortalOverride;
    scene.occlusionQueryFlags = parameters.occlusionQueryFlags;
    scene.occlusionData = occlusionData;
    scene.occlusionQuery = occlusionData != nullptr ? rendererScene.GetOcclusionQuery() : nullptr;
    scene.cullLights = (parameters.flags & kCullFlagNeedsLighting) != 0;

    if (renderingPath == kRenderPathPrePass)
    {
        scene.forwardWithoutDualLightmaps = false;
        bool any = false;
        for (int list = 0; list < kCullListCount; list++)
        {
            const RendererCullData& data = scene.renderers[list];
            for (int i = 0; i < data.rendererCount; i++)
            {
                BaseRenderer* renderer = data.nodes[i].renderer;
                // The loop goes on after a hit, because MarkNeedsForward also updates the flag on
                // the renderer it is given. Per-object lights are then needed only if at least one
                // renderer must be drawn forward.
                if (renderer != nullptr && !data.nodes[i].removalPending && MarkNeedsForward(*renderer))
                    any = true;
            }
        }
        scene.needsPerObjectLights = any;
    }
    else
    {
        const LightmapSettings* lightmapSettings = GetLightmapSettings();
        // True on the forward path unless lightmap settings exist and ask for dual lightmaps
        // there; missing settings count as not asking.
        scene.forwardWithoutDualLightmaps =
            renderingPath == kRenderPathForward && !(lightmapSettings != nullptr && lightmapSettings->UseDualLightmapsInForward());
        scene.needsPerObjectLights = true;
    }
    scene.renderingPath = renderingPath;

    const RenderingModules& modules = GetRenderingModules();
    // If no module fills these in, the count stays 0 and IsNodeVisible rejects every node that has
    // a LOD mask.
    scene.lodMaskStorage.clear();
    scene.lodFadeStorage.clear();
    scene.lodMasks = nullptr;
    scene.lodMaskCount = 0;
    if (modules.calculateLODMasks != nullptr)
    {
        scene.lodMaskCount = modules.calculateLODMasks(scene, scene.lodMaskStorage, scene.lodFadeStorage);
        // Taken after the call, because filling the storage may have moved it.
        scene.lodMasks = scene.lodMaskStorage.data();
    }
}

// Planes 4 and 5 are near and far. baseFarDistance is the far plane's d for a distance of zero, so
// adding a distance to it gives the d of a plane that far from the camera;
// CalculateCullingParameters uses this for its layer distances.
void Camera::CalculateFrustumPlanes(Plane planes[6], const Matrix4x4f& worldToClip, float& baseFarDistance, bool rebuildNearFar,
                                    float farDistance) const
{
    ExtractProjectionPlanes(worldToClip, planes);
    // With an explicitly set view matrix the extracted planes are kept, and the base is found by
    // subtraction: a far d of 90 with a far distance of 100 gives -10.
    if (!m_ImplicitWorldToCamera && !rebuildNearFar)
    {
        baseFarDistance = planes[5].d - farDistance;
        return;
    }
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    const Vector3f position = cameraToWorld.GetPosition();
    Vector3f axis = cameraToWorld.GetAxisZ();
    const float length = Magnitude(axis);
    axis = length > 1e-5f ? axis / length : Vector3f(0.0f, 0.0f, 0.0f);
    const float pz = Dot(position, axis);
    // The camera looks along its negative z axis. At z = 10 with near 1 and far 100, pz is 10, so
    // the near d is 9 (z up to 9), the far d is 90 (z down to -90), and the base is -10.
    planes[4] = Plane(-axis, pz - m_NearClip);
    planes[5] = Plane(axis, -pz + farDistance);
    baseFarDistance = -pz;
}

void Camera::CalculateCustomCullingParameters(SceneCullingParameters& out, const Plane* planes, int planeCount) const
{
    out.position = GetPosition();
    out.eyePosition = out.position;
    out.fieldOfView = m_FieldOfView;
    out.orthographicSize = m_OrthographicSize;
    out.pixelHeight = int32_t(GetPixelRect(false).height);
    // Ten is also the size of the plane arrays in the frustum pass, so the limits have to change
    // together. Surplus planes are dropped.
    planeCount = std::min(std::max(planeCount, 0), 10);
    for (int i = 0; i < planeCount; i++)
        out.cullingPlanes[i] = planes[i];
    out.cullingPlaneCount = planeCount;
    // Turns the per-layer distance test off, so a caller that wants it must set the type after
    // this call, as CalculateCullingParameters does.
    out.layerCullType = kLayerCullNone;
    out.orthographic = m_Orthographic;
    out.cullingMask = m_CullingMask;
    out.worldToClip = GetWorldToClipMatrix();
}

void Camera::CalculateCullingParameters(SceneCullingParameters& out) const
{
    Plane planes[6];
    float base = 0.0f;
    CalculateFrustumPlanes(planes, GetWorldToClipMatrix(), base, false, m_FarClip);
    CalculateCustomCullingParameters(out, planes, 6);
    if (m_LayerCullSpherical)
    {
        // Plain radii around the eye; 0 means no limit for that layer.
        for (int i = 0; i < 32; i++)
            out.layerCullDistances[i] = m_LayerCullDistances[i];
        out.layerCullType = kLayerCullSpherical;
    }
    else
    {
        // Stored as the d of a far plane per layer, with 0 standing for the camera's far clip.
        // With a base of -10, a layer distance of 50 gives 40, a plane 50 units in front of the
        // camera.
        for (int i = 0; i < 32; i++)
            out.layerCullDistances[i] = base + (m_LayerCullDistances[i] != 0.0f ? m_LayerCullDistances[i] : m_FarClip);
        out.layerCullType = kLayerCullPlanar;
    }
}

bool IsNodeVisible(const SceneNode& node, const AABB& bounds, const SceneCullingParameters& parameters)
{
    // The layer is reduced to 0..31, which keeps the shift defined. Nodes without a renderer or
    // waiting for removal are rejected before anything else is read.
    if ((parameters.cullingMask & (1u << (uint32_t(node.layer) & 31u))) == 0 || node.renderer == nullptr || node.removalPending)
        return false;
    if (node.lodMask != 0)
    {
        // A mask of 0 means the node does not depend on LOD. A group index beyond the mask array
        // hides the node, and checking it first also keeps a null array from being read.
        if (node.lodGroupIndex >= uint32_t(parameters.lodMaskCount) || (parameters.lodMasks[node.lodGroupIndex] & node.lodMask) == 0)
            return false;
    }
    // What this number means depends on the cull type: a radius for spherical, a plane's d for
    // planar.
    const float distance = parameters.layerCullDistances[node.layer & 31];
    if (parameters.layerCullType == kLayerCullSpherical)
    {
        if (distance == 0.0f)
            return true;
        // Measures to the centre of the box, so a large renderer disappears as a whole once its
        // centre is too far. With a limit of 50, a centre offset by (30, 40, 0) gives 2500 <= 2500
        // and is still visible.
        return SqrMagnitude(bounds.GetCenter() - parameters.eyePosition) <= distance * distance;
    }
    if (parameters.layerCullType == kLayerCullPlanar)
    {
        // Takes the direction from plane 5, so planar culling needs the far plane in that slot.
        const Plane& far = parameters.cullingPlanes[5];
        const Plane plane(far.GetNormal(), distance);
        return IntersectAABBPlanes(bounds, &plane, 1);
    }
    return true;
}

// Compacts the list in place. The write position never passes the read position, so no unread
// index is overwritten, and the order is kept.
void FilterVisibleNodes(CullIndexList& list, const SceneNode* nodes, const AABB* bounds, const SceneCullingParameters& parameters)
{
    int kept = 0;
    for (int i = 0; i < list.size; i++)
    {
        const int index = list.indices[i];
        if (IsNodeVisible(nodes[index], bounds[index], parameters))
            list.indices[kept++] = index;
    }
    list.size = kept;
}

namespace
{
// A culling plane with its normal's absolute values, for the box's projected radius.
struct FrustumPlane
{
    float a, b, c, d;
    float absA, absB, absC;
};

// IntersectAABBPlanes's test with the same arithmetic (per lane, in the same order, so the same
// answers), four boxes at a time with every plane evaluated and indices written without a
// branch: whether neighbouring boxes are in view varies too much for a branch per plane and
// per box to pay.
int FrustumCullBoxes(const AABB* bounds, int boxCount, const FrustumPlane* planes, int planeCount, int32_t* indices)
{
    int found = 0;
    int i = 0;
#if defined(__SSE2__)
    // Has room for ten planes; the callers clamp planeCount to that.
    BoxPlaneLanes<10> lanes;
    for (int p = 0; p < planeCount; p++)
        lanes.Set(p, planes[p].a, planes[p].b, planes[p].c, planes[p].d, planes[p].absA, planes[p].absB, planes[p].absC);
    // Takes whole groups of four only. Of 10 boxes, 0 to 7 are handled here and 8 and 9 by the
    // loop below, which does all the boxes when SSE2 is not available.
    for (; i + 4 <= boxCount; i += 4)
    {
        const int mask = lanes.OutsideMask(bounds + i, planeCount);
        for (int k = 0; k < 4; k++)
        {
            // The index is written every time, but the position advances only for a box in view,
            // so the next one overwrites a rejected one. With i = 4 and boxes 4 and 6 outside
            // (mask 0101), the list ends up holding 5 and 7.
            indices[found] = i + k;
            found += (mask >> k) & 1 ? 0 : 1;
        }
    }
#endif
    for (; i < boxCount; i++)
    {
        const bool outside =
            BoxOutsideAnyPlane(bounds[i], planes, planeCount, [](const FrustumPlane& plane) { return Vector3f(plane.absA, plane.absB, plane.absC); });
        indices[found] = i;
        found += outside ? 0 : 1;
    }
    return found;
}
} // namespace

namespace
{
// The frustum pass; with callbacks given, the node filter also collects the survivors that
// want "OnWillRenderObject", in list order, so culling need not read their nodes again.
void FrustumCullLists(SceneCullingParameters& parameters, CullIndexList* lists, DynamicArray<BaseRenderer*>* callbacks)
{
    FrustumPlane planes[10];
    const int planeCount = std::min(std::max(parameters.cullingPlaneCount, 0), 10);
    for (int p = 0; p < planeCount; p++)
    {
        const Plane& plane = parameters.cullingPlanes[p];
        planes[p] = FrustumPlane{plane.a, plane.b, plane.c, plane.d, std::fabs(plane.a), std::fabs(plane.b), std::fabs(plane.c)};
    }
    for (int l = 0; l < kCullListCount; l++)
    {
        const RendererCullData& data = parameters.renderers[l];
        CullIndexList& list = lists[l];
        if (data.rendererCount <= 0)
        {
            // The size must be reset, since the later passes loop over it.
            list.size = 0;
            continue;
        }
        list.size = FrustumCullBoxes(data.bounds, data.rendererCount, planes, planeCount, list.indices);
        // The node filter keeps the survivors' order.
        if (callbacks == nullptr)
        {
            FilterVisibleNodes(list, data.nodes, data.bounds, parameters);
            continue;
        }
        // The same compaction as FilterVisibleNodes with the callback collection added; a change
        // to one has to be made to the other.
        int kept = 0;
        for (int i = 0; i < list.size; i++)
        {
            const int index = list.indices[i];
            const SceneNode& node = data.nodes[index];
            if (!IsNodeVisible(node, data.bounds[index], parameters))
                continue;
            list.indices[kept++] = index;
            if (node.needsCullCallback)
                callbacks->push_back(node.renderer);
        }
        list.size = kept;
    }
}
} // namespace

// Tests boxes against planes alone, without the layer, LOD or distance filter. The index array
// must hold boxCount entries even if few boxes are in view, planes beyond the tenth are ignored,
// and a count of zero or less gives 0.
int FrustumCullBoxIndices(const AABB* bounds, int boxCount, const Plane* planes, int planeCount, int32_t* indices)
{
    FrustumPlane frustum[10];
    planeCount = std::min(std::max(planeCount, 0), 10);
    for (int p = 0; p < planeCount; p++)
        frustum[p] = FrustumPlane{planes[p].a, planes[p].b, planes[p].c, planes[p].d, std::fabs(planes[p].a), std::fabs(planes[p].b),
                                  std::fabs(planes[p].c)};
    return boxCount > 0 ? FrustumCullBoxes(bounds, boxCount, frustum, planeCount, indices) : 0;
}

void FrustumCullRendererLists(SceneCullingParameters& parameters, CullIndexList* lists)
{
    FrustumCullLists(parameters, lists, nullptr);
}

void OcclusionCullRendererLists(SceneCullingParameters& parameters, CullIndexList* lists)
{
    IOcclusionKit* kit = GetOcclusionKit();
    int staticCount = 0;
    // The query writes visible static indices straight into the list, up to its reserved size. The
    // eye position is passed as the address of x, so x, y and z must lie next to each other. A
    // missing kit counts as a failed query.
    const int status = kit != nullptr ? kit->RunQuery(parameters.occlusionQuery, parameters.worldToClip.m_Data, &parameters.eyePosition.x,
                                                      lists[kStaticRenderers].indices, lists[kStaticRenderers].reservedSize, &staticCount)
                                      : kOcclusionQueryFailed;
    if (status == kOcclusionQueryFailed)
    {
        // Cleared in the shared parameters so that later stages do not rely on a query that
        // failed. The frustum pass then rebuilds all the lists.
        parameters.useOcclusion = false;
        parameters.useOcclusionForShadowCasters = false;
        FrustumCullRendererLists(parameters, lists);
        return;
    }
    CullIndexList& statics = lists[kStaticRenderers];
    // The reported count may exceed what fits in the list, and only entries within the reserved
    // size can be read.
    statics.size = std::min(staticCount, statics.reservedSize);
    const RendererCullData& staticData = parameters.renderers[kStaticRenderers];
    FilterVisibleNodes(statics, staticData.nodes, staticData.bounds, parameters);
    // Relies on the static list coming before all the others. These lists are not covered by
    // RunQuery, so each box is checked one at a time against the same query object, after it has
    // run for this camera.
    for (int l = kDynamicRenderers; l < kCullListCount; l++)
    {
        const RendererCullData& data = parameters.renderers[l];
        CullIndexList& list = lists[l];
        int count = 0;
        for (int i = 0; i < data.rendererCount; i++)
        {
            const Vector3f boxMin = data.bounds[i].GetMin();
            const Vector3f boxMax = data.bounds[i].GetMax();
            if (kit->IsBoxVisible(parameters.occlusionQuery, &boxMin.x, &boxMax.x))
                list.indices[count++] = i;
        }
        list.size = count;
        FilterVisibleNodes(list, data.nodes, data.bounds, parameters);
    }
}

// Works in stages: choose indices, record renderers and callbacks, cull lights, run the scripts,
// then compact the visible nodes and take their transforms. Anything that holds array pointers
// across the callbacks has to allow for what scripts may do.
void CullSceneRenderers(SceneCullingParameters& parameters, CullResults& results)
{
    DynamicArray<BaseRenderer*> callbacks(kMemTempAlloc);
    // Stays false after an occlusion cull, even one that fell back to the frustum pass, because
    // that path passes no callback list; the loop below then gathers them.
    bool callbacksCollected = false;
    if (parameters.useOcclusion)
        OcclusionCullRendererLists(parameters, results.visibleIndices);
    else
    {
        FrustumCullLists(parameters, results.visibleIndices, &callbacks);
        callbacksCollected = true;
    }

    // Nodes are copied before any callback runs: a renderer removed in "OnWillRenderObject"
    // is still drawn by this camera.
    const RenderingModules& modules = GetRenderingModules();
    const bool cullLights = parameters.cullLights && modules.cullLights != nullptr;
    size_t total = 0;
    for (int l = 0; l < kCullListCount; l++)
        total += size_t(results.visibleIndices[l].size);
    // Sized for all survivors but not initialised. Entries of the scene lists may remain unset
    // until the last pass.
    results.visibleNodes.resize_uninitialized(total);
    size_t out = 0;
    for (int l = 0; l < kCullListCount; l++)
    {
        const CullIndexList& list = results.visibleIndices[l];
        const RendererCullData& data = parameters.renderers[l];
        // Light culling reads the visible nodes before any callback runs. Without it the
        // scene's nodes are written once, in the last pass; the other lists' renderers are
        // taken now, as a callback may add intermediate renderers and move those arrays.
        const bool fill = cullLights || !IsSceneList(l);
        if (!fill && callbacksCollected)
        {
            // Skipped entries still take up their slots. With 3 static and 2 dynamic survivors put
            // off, the first entry of the next list goes to slot 5, where the last pass looks for
            // it.
            out += size_t(list.size);
            continue;
        }
        for (int i = 0; i < list.size; i++, out++)
        {
            const SceneNode& node = data.nodes[list.indices[i]];
            if (!callbacksCollected && node.needsCullCallback)
                callbacks.push_back(node.renderer);
            if (fill)
            {
                VisibleNode& visible = results.visibleNodes[out];
                visible.renderer = node.renderer;
                visible.lodFade = 0.0f;
                visible.layer = node.layer;
                // Only light culling needs transforms this early; otherwise they are taken once,
                // after the scripts have run.
                if (cullLights)
                    CopyTransformData(visible, data, list.indices[i]);
            }
        }
    }

    if (cullLights)
        modules.cullLights(parameters, results);

    RendererScene& scene = GetRendererScene();
    scene.NotifyVisible(results.visibleIndices);

    if (!callbacks.empty())
    {
        // The index lists and node pointers are used again after the callbacks, so the scene's
        // arrays must keep their positions while scripts run.
        scene.LockForCulling(true);
        for (BaseRenderer* renderer : callbacks)
        {
            // A renderer that is not a component has nothing to receive the message and is passed
            // over.
            if (Component* component = dynamic_cast<Component*>(renderer))
                component->SendMessage(kOnWillRenderObject, MessagePayload::None());
        }
        scene.LockForCulling(false);
    }

    // A scene renderer destroyed during the callbacks has left its node (the scene cleared the
    // node's pointer); its visible node is dropped instead of being read. The survivors get
    // their transform data in the same pass: scripts may have moved objects in the callbacks.
    size_t kept = 0;
    // Counts every entry, dropped ones included, while kept counts the survivors. If entry 1 is
    // dropped, entry 2 moves to slot 1; as kept never runs ahead, no unread entry is overwritten.
    size_t visibleIndex = 0;
    for (int l = 0; l < kCullListCount; l++)
    {
        CullIndexList& list = results.visibleIndices[l];
        const RendererCullData& data = parameters.renderers[l];
        const bool sceneList = IsSceneList(l);
        int keptInList = 0;
        for (int i = 0; i < list.size; i++, visibleIndex++)
        {
            const int index = list.indices[i];
            // The visible nodes are sparse in the scene's arrays: fetch a few ahead.
            if (data.transforms != nullptr && i + kPrefetchDistance < list.size)
            {
                const int ahead = list.indices[i + kPrefetchDistance];
                __builtin_prefetch(&data.transforms[ahead]);
                // The world matrix alone takes 64 bytes, so the rest of the transform lies beyond
                // the first cache line.
                __builtin_prefetch(reinterpret_cast<const char*>(&data.transforms[ahead]) + 64);
                __builtin_prefetch(&data.nodes[ahead]);
            }
            if (sceneList && data.nodes[index].renderer == nullptr)
                continue;
            list.indices[keptInList++] = index;
            VisibleNode& node = results.visibleNodes[kept++];
            // Without light culling the earlier loop left these entries unset, so they are filled
            // from the scene here.
            if (!cullLights && sceneList)
            {
                node.renderer = data.nodes[index].renderer;
                node.lodFade = 0.0f;
                node.layer = data.nodes[index].layer;
            }
            else if (kept - 1 != visibleIndex)
                node = results.visibleNodes[visibleIndex];
            // Repeated even if light culling has copied the transform, since scripts may have
            // moved the object. For lists without transform copies this reads only the node's
            // renderer pointer, not data.nodes, whose array may have moved during the callbacks.
            CopyTransformData(node, data, index);
        }
        list.size = keptInList;
    }
    // Cuts off the slots left over from dropped renderers, so the length matches the sum of the
    // list sizes.
    results.visibleNodes.resize_uninitialized(kept);
}
