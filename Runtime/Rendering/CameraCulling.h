#pragma once
// Camera culling: the renderer scene becomes one camera's CullResults: the visible renderers
// of five lists (static and dynamic scene nodes, the scene's and the camera's intermediate
// renderers, terrain renderers), their transform data, the lights and shadow data other
// modules add, and the LOD selection. Culling drives the scene's visibility notifications and
// sends "OnPreCull" and "OnWillRenderObject". A CullResults lives for one camera render.
#include <cstdint>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/RendererScene.h"

class BaseRenderer;
class Camera;
class Shader;
struct ShadowCullData;

enum CullingFlags
{
    kCullFlagForceEvenIfCameraIsNotActive = 1,
    kCullFlagOcclusionCull = 2,
    kCullFlagNeedsLighting = 4,
};

enum CullListIndex
{
    kStaticRenderers = 0,
    kDynamicRenderers = 1,
    kSceneIntermediate = 2,
    kCameraIntermediate = 3,
    kTreeRenderers = 4,
    kCullListCount = 5,
};

enum LayerCullType
{
    kLayerCullNone = 0,
    kLayerCullPlanar = 1,
    kLayerCullSpherical = 2,
};

struct CullingParameters
{
    Camera* camera = nullptr;
    Shader* replacementShader = nullptr;
    int32_t replacementTag = 0;
    bool hasReplacementTag = false;
    uint32_t flags = 0;
    void* occlusionPortalOverride = nullptr;
    int32_t occlusionQueryFlags = 0;
};

struct RendererCullData
{
    const AABB* bounds = nullptr;
    const SceneNode* nodes = nullptr;
    int32_t rendererCount = 0;
    // The scene's transform copies for its node lists and whether each is current; null
    // where the renderers are read. Culling fills in the copies it finds out of date.
    SceneNodeTransform* transforms = nullptr;
    uint8_t* transformCopied = nullptr;
};

struct CullResults;

struct SceneCullingParameters
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    float fieldOfView = 0.0f;
    float orthographicSize = 0.0f;
    int32_t pixelHeight = 0;
    Plane cullingPlanes[10];
    int32_t cullingPlaneCount = 0;
    uint32_t cullingMask = 0;
    float layerCullDistances[32] = {};
    int32_t layerCullType = kLayerCullNone;
    bool orthographic = false;
    Vector3f lightDirection = Vector3f(0.0f, 0.0f, 0.0f);
    Matrix4x4f worldToClip;
    Vector3f eyePosition = Vector3f(0.0f, 0.0f, 0.0f);
    RendererCullData renderers[kCullListCount];
    const uint8_t* lodMasks = nullptr;
    int32_t lodMaskCount = 0;
    bool useOcclusion = false;
    bool useOcclusionForShadowCasters = false;
    bool useOcclusionForLights = false;
    bool forwardWithoutDualLightmaps = false;
    bool needsPerObjectLights = false;
    bool cullLights = false;
    int32_t renderingPath = 1;
    // The camera culled for; light culling reads its view.
    Camera* camera = nullptr;
    CullResults* results = nullptr;
    OcclusionData* occlusionData = nullptr;
    void* occlusionPortalOverride = nullptr;
    void* occlusionQuery = nullptr;
    int32_t occlusionQueryFlags = 0;
    DynamicArray<uint8_t> lodMaskStorage;
    DynamicArray<float> lodFadeStorage;
    DynamicArray<SceneNode> terrainNodes;
    DynamicArray<AABB> terrainBounds;
};

struct VisibleNode
{
    Matrix4x4f worldMatrix;
    AABB worldAABB;
    AABB localAABB;
    float inverseScale;
    int32_t transformType;
    BaseRenderer* renderer;
    float lodFade;
    // The scene node's layer, so per-object light work need not ask the game object.
    int32_t layer;
};

struct CullResults
{
    CullResults();
    ~CullResults();
    CullResults(const CullResults&) = delete;
    CullResults& operator=(const CullResults&) = delete;

    // Sizes the five index lists to the renderer counts of the parameters.
    void AllocateIndexLists();

    CullIndexList visibleIndices[kCullListCount];
    DynamicArray<int32_t> indexStorage[kCullListCount];
    // The occlusion query's answer for this cull (visible static objects are list 0).
    bool hasOcclusionVisibility = false;
    DynamicArray<VisibleNode> visibleNodes;
    ActiveLights activeLights;
    DynamicArray<int32_t> perObjectLightIndices;
    DynamicArray<int32_t> perObjectLightOffsets;
    DynamicArray<int32_t> shadowedLights;
    SceneCullingParameters sceneCullParameters;
    ShadowCullData* shadowCullData = nullptr;
    void (*destroyShadowCullData)(ShadowCullData*) = nullptr;
    Shader* replacementShader = nullptr;
    int32_t replacementTag = 0;
    bool hasReplacementTag = false;
    bool culled = false;
};

void PrepareSceneCullingParameters(const CullingParameters& parameters, int renderingPath, CullResults& results);
void CullSceneRenderers(SceneCullingParameters& parameters, CullResults& results);
void FrustumCullRendererLists(SceneCullingParameters& parameters, CullIndexList* lists);
// FrustumCullRendererLists's plane test alone, for one list: the indices of the boxes that meet
// every plane (at most 10), ascending; returns their count. Callers that filter the survivors
// further apply IsNodeVisible's filter themselves, folded into their own pass.
int FrustumCullBoxIndices(const AABB* bounds, int boxCount, const Plane* planes, int planeCount, int32_t* indices);
void OcclusionCullRendererLists(SceneCullingParameters& parameters, CullIndexList* lists);
void FilterVisibleNodes(CullIndexList& list, const SceneNode* nodes, const AABB* bounds, const SceneCullingParameters& parameters);
bool IsNodeVisible(const SceneNode& node, const AABB& bounds, const SceneCullingParameters& parameters);
