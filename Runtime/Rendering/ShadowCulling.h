#pragma once
// Shadow culling: once per camera cull the region in which shadows are drawn (the shadow
// range in front of the camera, optionally a bounding sphere for stable fitting), the tests
// the light selection and the render loops make against it, and per shadowed light the
// renderers that can throw a shadow into that region, as caster and caster-pass records for
// the shadow map renderer.
#include <cstdint>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Rendering/CameraCulling.h"

class BaseRenderer;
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

struct ShadowCasterPass
{
    int32_t subsetIndex;
    int32_t subShaderIndex;
    Shader* shader;
    Material* material;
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

// The casters' bounds axis by axis: six runs of `stride` floats (centre x, y, z, extent x, y,
// z), one value per caster in caster order, the stride a multiple of four and the lanes past
// the casters filled with NaN, so that passes take four casters at a time with plain loads and
// no scalar remainder.
struct ShadowCasterBoundsLanes
{
    DynamicArray<float> values;
    size_t stride = 0;
    // Per caster (same stride, 0 past the casters): its sort bits and first pass; and whether
    // every caster has exactly one pass.
    DynamicArray<uint32_t> sortBits;
    DynamicArray<int32_t> firstPass;
    bool onePassEach = true;

    ShadowCasterBoundsLanes() : values(kMemTempAlloc), sortBits(kMemTempAlloc), firstPass(kMemTempAlloc) {}
    const float* Axis(int axis) const { return values.data() + size_t(axis) * stride; }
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
// The same into empty caster and pass arrays, with the casters' bounds also laid out in lanes;
// the casters' sort bits then lack the depth key, which the caller computes from the lanes.
void CollectShadowCasters(const Light& light, const ShadowCullData& data, const ShadowCasterLists& lists, MinMaxAABB& visibleCasterBounds,
                          DynamicArray<ShadowCaster>& casters, DynamicArray<ShadowCasterPass>& passes, ShadowCasterBoundsLanes& lanes);
void CalculateShadowCasterSplitMasks(DynamicArray<ShadowCaster>& casters, const ShadowSplitInfo* splits, int splitCount,
                                     const Matrix4x4f& lightRotation, const Vector3f& lightDirection, const ShadowCullData& data);

// The quality values' shadowProjection: 0 close fit, 1 stable fit.
int GetShadowProjection();
// min(camera far, the quality shadow distance).
float GetShadowRange(const Camera& camera);

// Fills the rendering modules' shadow-culling entry.
void InstallShadowCulling();
