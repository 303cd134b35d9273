#pragma once
// Shadow culling: once per camera cull the region in which shadows are drawn (the shadow
// range in front of the camera, optionally a bounding sphere for stable fitting), the tests
// the light selection and the render loops make against it, and per shadowed light the
// renderers that can throw a shadow into that region, as caster and caster-pass records for
// the shadow map renderer.
#include <cstdint>
#include <cstring>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/CameraCulling.h"

class Camera;
class Light;
class RendererScene;
class Material;
class Mesh;
class Shader;
struct ActiveLight;

enum
{
    kShadowCullPlaneCount = 6,
    kMaxShadowCasterPlanes = 10,
};

struct ShadowCullData
{
    Camera* camera = nullptr;
    Matrix4x4f clipToWorld;
    Matrix4x4f shadowWorldToClip;
    Matrix4x4f cameraWorldToClip;
    Vector3f eye = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f viewDirection = Vector3f(0.0f, 0.0f, 0.0f);
    float viewportWidth = 0.0f;
    float viewportHeight = 0.0f;
    float layerCullDistances[32] = {};
    bool layerCullSpherical = false;
    float baseFarDistance = 0.0f;
    Plane cameraCullPlanes[kShadowCullPlaneCount];
    Plane shadowCullPlanes[kShadowCullPlaneCount];
    Vector3f shadowSphereCenter = Vector3f(0.0f, 0.0f, 0.0f);
    float shadowSphereRadius = 1e15f;
    float shadowSphereRadiusSqr = 1e30f;
    int32_t useShadowSphere = 0;
    float shadowRange = 0.0f;
    float projectionNear = 0.0f;
    float projectionFar = 0.0f;
    float rangeRatio = 0.0f;
    CullResults* cullingOutput = nullptr;
    SceneCullingParameters* cullingParameters = nullptr;
    Shader* replacementShader = nullptr;
    int32_t replacementTag = 0;
    bool hasReplacementTag = false;
};

// A caster as collection leaves it: besides its passes, the renderer facts the sort keys and the
// draw loop need, read once here so those loops do not query the renderer again. A plain
// record: collection writes the array in place.
struct ShadowCaster
{
    SceneNode* node;
    const AABB* worldAABB;
    int32_t firstPass;
    int32_t endPass;
    int32_t splitMask;
    int32_t meshSortingID;
    // The sort key's low 32 bits: mesh sorting ID, transform type and the depth key of the
    // bounds centre under the cull data's shadow world-to-clip matrix.
    uint32_t rendererSortBits;
    BaseRenderer* renderer;
    // The draw facts from here to the end lie in 16 bytes without padding: the draw loop
    // compares them at once between neighbouring casters.
    // For a plain mesh without custom properties, the mesh its draw goes through: the draw loop
    // then draws from the buffer it resolved for that mesh instead of calling Render.
    Mesh* drawMesh;
    uint32_t customPropertiesHash;
    int16_t transformType;
    // A mesh renderer outside static batches: drawn directly unless dynamic batching is on.
    bool plainMesh;
    bool hasCustomProperties;
};

// One split as the shadow map renderer fits it; CalculateShadowCasterSplitMasks reads the
// enabled flag and the sphere.
struct ShadowSplitInfo
{
    bool enabled = false;
    Matrix4x4f lightMatrix;
    Matrix4x4f viewMatrix;
    Matrix4x4f projectionMatrix;
    Matrix4x4f viewProjectionMatrix;
    Matrix4x4f worldToShadow;
    Vector3f sphereCenter = Vector3f(0.0f, 0.0f, 0.0f);
    float sphereRadius = 0.0f;
    float splitNear = 0.0f;
    float splitFar = 0.0f;
    float projectionNear = 0.0f;
    float projectionFar = 0.0f;
};

// A sort record per pass of a caster: its key, and indices that the record's owner resolves (a
// caster and one of its passes, or a caster's renderer and its draw).
struct ShadowCasterSortRecord
{
    uint64_t key;
    int32_t casterIndex;
    int32_t passIndex;
};

// What a caster's pass draws with: the pass, and the renderer facts a draw depends on besides
// its world matrix. Casters whose draws differ only in their world matrix share one.
struct ShadowCasterDraw
{
    ShadowCasterPass pass;
    // For a plain mesh without custom properties, the mesh its draw goes through: the draw loop
    // then draws from the buffer it resolved for that mesh instead of calling Render.
    Mesh* drawMesh;
    uint32_t customPropertiesHash;
    int16_t transformType;
    // A mesh renderer outside static batches: drawn directly unless dynamic batching is on.
    bool plainMesh;
    bool hasCustomProperties;
    // The material's state key: the sort key's high half. Not part of what draws compare, as it
    // follows the material.
    uint32_t materialStateKey;
    // Which directional caster pass last looked the state key up (draws kept between maps).
    uint32_t stateKeyPass;
};

// Two draws alike: pass, draw mesh, custom properties hash, transform type and flags. The facts
// are compared one by one: a draw just written field by field is then read back as written.
inline bool ShadowCasterDrawsAlike(const ShadowCasterDraw& a, const ShadowCasterDraw& b)
{
    return std::memcmp(&a.pass, &b.pass, sizeof(ShadowCasterPass)) == 0 && a.drawMesh == b.drawMesh &&
           a.customPropertiesHash == b.customPropertiesHash && a.transformType == b.transformType && a.plainMesh == b.plainMesh &&
           a.hasCustomProperties == b.hasCustomProperties;
}

// A light's casters ready to draw: per caster its renderer, the draws of the casters' passes,
// and per pass a sort record naming the caster (its renderer) and the draw.
struct ShadowCasterDrawList
{
    DynamicArray<BaseRenderer*> renderers;
    DynamicArray<ShadowCasterSortRecord> records;
    // The draws the records name: the list's own, or draws kept elsewhere between maps.
    DynamicArray<ShadowCasterDraw> draws;
    const ShadowCasterDraw* keptDraws = nullptr;

    ShadowCasterDrawList() : renderers(kMemTempAlloc), records(kMemTempAlloc), draws(kMemTempAlloc) {}
    const ShadowCasterDraw* GetDraws() const { return keptDraws != nullptr ? keptDraws : draws.data(); }
};

// The stable fit's test of a caster against the split: the caster is left out when its bounds
// centre lies further from the split sphere's centre, across the light's right and up axes, than
// the sphere's radius plus the length of the bounds extent.
struct ShadowCasterSplitTest
{
    bool enabled = false;
    Vector3f right = Vector3f(1.0f, 0.0f, 0.0f);
    Vector3f up = Vector3f(0.0f, 1.0f, 0.0f);
    Vector3f sphereCenter = Vector3f(0.0f, 0.0f, 0.0f);
    float sphereRadius = 0.0f;
};

// The culled index lists of one light, one per renderer list.
struct ShadowCasterLists
{
    CullIndexList lists[kCullListCount];
    DynamicArray<int32_t> storage[kCullListCount];

    ShadowCasterLists();
    // Sized like the renderer lists of the parameters.
    void Allocate(const SceneCullingParameters& parameters);
};

struct ShadowSphereOffset
{
    float fraction;
    float raw;
};

void SetupShadowCullData(Camera& camera, const Vector3f& eye, CullResults& results, SceneCullingParameters& parameters, ShadowCullData& out);
bool CalculateShadowSphere(const Camera& camera, Vector3f& center, float& radius);
ShadowSphereOffset GetShadowSphereOffset(const Camera& camera);
void ComputeShadowFadeParams(const Camera& camera, float fadeParams[4], float fadeCenter[4], float shadowStrength);
bool IsWithinShadowRange(const ShadowCullData& data, const AABB& bounds);
// Returns the plane count (at most 10).
int CalculateShadowCasterPlanes(const Plane regionPlanes[6], const Matrix4x4f& clipToWorld, const Vector3f& eye, int lightType,
                                const Vector3f& lightVector, Plane outPlanes[kMaxShadowCasterPlanes], const uint8_t skip[6],
                                float nearFraction, float farFraction);
bool IsShadowCasterCandidate(const ShadowCullData& data, uint32_t layerMask, bool excludeLightmapped, const SceneNode& node,
                             const AABB& bounds);
void CullShadowCasters(const Light& light, const ShadowCullData& data, bool excludeLightmapped, ShadowCasterLists& lists);
// The same, then RendererScene::NotifyVisible with the result; a directional light without layer
// cull distances marks the scene's nodes as it filters them.
void CullShadowCastersAndNotifyVisible(const Light& light, const ShadowCullData& data, bool excludeLightmapped, ShadowCasterLists& lists,
                                       RendererScene& scene);
void CollectShadowCasters(const Light& light, const ShadowCullData& data, const ShadowCasterLists& lists, MinMaxAABB& visibleCasterBounds,
                          DynamicArray<ShadowCaster>& casters, DynamicArray<ShadowCasterPass>& passes);
// A directional light's casters in one pass over the scene: what CullShadowCastersAndNotifyVisible,
// CollectShadowCasters and the split test give, as a draw list (a renderer per caster, a record
// per pass of a caster in the split, keyed as for the map). False, with nothing done, where the
// light's casters need those steps one by one: a layer cull distance, occlusion culling of
// casters, a camera node filter beyond layers and LOD, a replacement shader, renderer lists that
// are not the scene's, or no four-wide lanes on this machine.
bool CollectDirectionalShadowCasters(const Light& light, const ShadowCullData& data, bool excludeLightmapped, RendererScene& scene,
                                     const ShadowCasterSplitTest& split, MinMaxAABB& visibleCasterBounds, ShadowCasterDrawList& out);
void CalculateShadowCasterSplitMasks(DynamicArray<ShadowCaster>& casters, const ShadowSplitInfo* splits, int splitCount,
                                     const Matrix4x4f& lightRotation, const Vector3f& lightDirection, const ShadowCullData& data);

// The quality values' shadowProjection: 0 close fit, 1 stable fit.
int GetShadowProjection();
// min(camera far, the quality shadow distance).
float GetShadowRange(const Camera& camera);

// Fills the rendering modules' shadow-culling entry.
void InstallShadowCulling();
