#include "Runtime/Rendering/ShadowCulling.h"
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/RenderingSeams.h"
#include "Runtime/Geometry/BoundingUtils.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Sphere.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraUtil.h"
#include "Runtime/Rendering/CullingLanes.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightCullingOcclusion.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/ShadowCasterTable.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Rendering/ShadowMaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"

namespace
{
Vector3f CameraForward(const Camera& camera)
{
    Vector3f axis = camera.GetCameraToWorldMatrix().GetAxisZ();
    const float length = Magnitude(axis);
    return length > 1e-5f ? -axis / length : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f ProjectClipPoint(const Matrix4x4f& clipToWorld, const Vector3f& clip)
{
    const Vector4f p = clipToWorld.MultiplyVector4(Vector4f(clip, 1.0f));
    if (std::fabs(p.w) <= 1e-7f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return Vector3f(p.x / p.w, p.y / p.w, p.z / p.w);
}

const Vector3f kClipNormals[6] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};

struct CasterPlaneBuilder
{
    const Plane* region;
    const Matrix4x4f* clipToWorld;
    Vector3f eye;
    bool directional;
    Vector3f lightVector;
    float nearFraction;
    float farFraction;
    Plane* out;
    int count;

    bool Full() const { return count >= kMaxShadowCasterPlanes; }

    Vector3f EdgePoint(const Vector3f& clip) const
    {
        const Vector3f world = ProjectClipPoint(*clipToWorld, clip);
        const float fraction = clip.z < 0.0f ? nearFraction : farFraction;
        return eye + (world - eye) * fraction;
    }

    void AddEdgePlane(int a, int b, int c)
    {
        if (Full())
            return;
        const Vector3f start = EdgePoint(kClipNormals[a] + kClipNormals[b] - kClipNormals[c]);
        const Vector3f end = EdgePoint(kClipNormals[a] + kClipNormals[b] + kClipNormals[c]);
        Vector3f normal;
        if (directional)
        {
            const Vector3f edge = end - start;
            const float edgeLength = Magnitude(edge);
            const Vector3f direction = edgeLength > 0.0f ? edge / edgeLength : Vector3f(0.0f, 0.0f, 0.0f);
            normal = Cross(direction, lightVector);
            const float length = Magnitude(normal);
            if (length < 0.001f)
                return;
            normal = normal / length;
        }
        else
        {
            normal = Cross(end - start, lightVector - start);
            const float length = Magnitude(normal);
            normal = length > 0.0f ? normal / length : Vector3f(0.0f, 0.0f, 0.0f);
        }
        const Vector3f sum = region[a].GetNormal() + region[b].GetNormal();
        if (Dot(normal, sum) < 0.0f)
            normal = -normal;
        out[count++] = Plane(normal, -Dot(normal, start));
    }
};

// The layer's cull distance as the cull data holds it (0 = none).
bool PassesLayerCullDistance(const ShadowCullData& data, const SceneNode& node, const AABB& bounds)
{
    const float distance = data.layerCullDistances[node.layer & 31];
    if (distance == 0.0f)
        return true;
    if (data.layerCullSpherical)
        return SqrMagnitude(bounds.GetCenter() - data.eye) <= distance * distance;
    const Plane plane(data.shadowCullPlanes[5].GetNormal(), data.baseFarDistance + distance);
    return IntersectAABBPlanes(bounds, &plane, 1);
}

void CopyCullingParameters(const SceneCullingParameters& from, SceneCullingParameters& to)
{
    to.position = from.position;
    to.fieldOfView = from.fieldOfView;
    to.orthographicSize = from.orthographicSize;
    to.pixelHeight = from.pixelHeight;
    to.cullingMask = from.cullingMask;
    for (int i = 0; i < 32; i++)
        to.layerCullDistances[i] = from.layerCullDistances[i];
    to.layerCullType = from.layerCullType;
    to.orthographic = from.orthographic;
    to.worldToClip = from.worldToClip;
    to.eyePosition = from.eyePosition;
    for (int l = 0; l < kCullListCount; l++)
        to.renderers[l] = from.renderers[l];
    to.lodMasks = from.lodMasks;
    to.lodMaskCount = from.lodMaskCount;
    to.useOcclusion = from.useOcclusion;
    to.useOcclusionForShadowCasters = from.useOcclusionForShadowCasters;
    to.forwardWithoutDualLightmaps = from.forwardWithoutDualLightmaps;
    to.renderingPath = from.renderingPath;
    to.camera = from.camera;
    to.results = from.results;
}

// The camera's six planes laid out plane-wise for a four-wide test, padded to eight with planes
// every box passes (normal 0, distance 1). Each plane keeps its normal's absolute values for
// the box's projected radius.
struct ShadowCameraPlaneSet
{
    alignas(16) float a[8], b[8], c[8], d[8], absA[8], absB[8], absC[8];

    explicit ShadowCameraPlaneSet(const Plane planes[6])
    {
        for (int p = 0; p < 8; p++)
        {
            const Plane plane = p < 6 ? planes[p] : Plane(0.0f, 0.0f, 0.0f, 1.0f);
            a[p] = plane.a;
            b[p] = plane.b;
            c[p] = plane.c;
            d[p] = plane.d;
            absA[p] = std::fabs(a[p]);
            absB[p] = std::fabs(b[p]);
            absC[p] = std::fabs(c[p]);
        }
    }

    // IntersectAABBFrustum's answer without an early exit per plane: the in-camera test runs
    // for every caster, and which plane rejects a box varies too much for the branches to pay.
    bool ContainsBox(const AABB& box) const
    {
        const Vector3f& center = box.m_Center;
        const Vector3f& extent = box.m_Extent;
#if defined(__SSE2__)
        const __m128 cx = _mm_set1_ps(center.x), cy = _mm_set1_ps(center.y), cz = _mm_set1_ps(center.z);
        const __m128 ex = _mm_set1_ps(extent.x), ey = _mm_set1_ps(extent.y), ez = _mm_set1_ps(extent.z);
        __m128 outside = _mm_setzero_ps();
        for (int g = 0; g < 8; g += 4)
        {
            const __m128 distance = _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(a + g), cx), _mm_mul_ps(_mm_load_ps(b + g), cy)), _mm_mul_ps(_mm_load_ps(c + g), cz)),
                _mm_load_ps(d + g));
            const __m128 radius = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_load_ps(absA + g), ex), _mm_mul_ps(_mm_load_ps(absB + g), ey)),
                                             _mm_mul_ps(_mm_load_ps(absC + g), ez));
            outside = _mm_or_ps(outside, _mm_cmplt_ps(_mm_add_ps(distance, radius), _mm_setzero_ps()));
        }
        return _mm_movemask_ps(outside) == 0;
#else
        bool outside = false;
        for (int p = 0; p < 6; p++)
        {
            const float distance = a[p] * center.x + b[p] * center.y + c[p] * center.z + d[p];
            const float radius = absA[p] * extent.x + absB[p] * extent.y + absC[p] * extent.z;
            outside |= distance + radius < 0.0f;
        }
        return !outside;
#endif
    }
};

// Min/max bounds grown by the boxes that pass a test, as MinMaxAABB::Encapsulate grows them by
// each box's minimum and maximum corner (the same comparisons, lane by lane).
struct ShadowCasterBoundsGrowth
{
#if defined(__SSE2__)
    __m128 low, high;
    explicit ShadowCasterBoundsGrowth(const MinMaxAABB& start)
        : low(_mm_setr_ps(start.m_Min.x, start.m_Min.y, start.m_Min.z, 0.0f)), high(_mm_setr_ps(start.m_Max.x, start.m_Max.y, start.m_Max.z, 0.0f))
    {
    }
    // Grows by the box when the test passes; a box already inside the bounds cannot grow
    // them, so the (costlier) test is skipped for it.
    template <typename Test>
    void AddIf(const AABB& box, const Test& test)
    {
        const __m128 center = _mm_setr_ps(box.m_Center.x, box.m_Center.y, box.m_Center.z, 0.0f);
        const __m128 extent = _mm_setr_ps(box.m_Extent.x, box.m_Extent.y, box.m_Extent.z, 0.0f);
        const __m128 boxMin = _mm_sub_ps(center, extent), boxMax = _mm_add_ps(center, extent);
        if ((_mm_movemask_ps(_mm_or_ps(_mm_cmplt_ps(boxMin, low), _mm_cmpgt_ps(boxMax, high))) & 7) == 0)
            return;
        if (!test(box))
            return;
        low = _mm_min_ps(_mm_min_ps(low, boxMin), boxMax);
        high = _mm_max_ps(_mm_max_ps(high, boxMin), boxMax);
    }
    void Store(MinMaxAABB& out) const
    {
        alignas(16) float l[4], h[4];
        _mm_store_ps(l, low);
        _mm_store_ps(h, high);
        out.m_Min = Vector3f(l[0], l[1], l[2]);
        out.m_Max = Vector3f(h[0], h[1], h[2]);
    }
#else
    MinMaxAABB bounds;
    explicit ShadowCasterBoundsGrowth(const MinMaxAABB& start) : bounds(start) {}
    template <typename Test>
    void AddIf(const AABB& box, const Test& test)
    {
        if (!test(box))
            return;
        bounds.Encapsulate(box.GetMin());
        bounds.Encapsulate(box.GetMax());
    }
    void Store(MinMaxAABB& out) const { out = bounds; }
#endif
};

// Grows bounds by the caster boxes in the camera's view, four boxes at a time: a lane keeps
// its own bounds (the start bounds grown by its boxes), which the per-box steps (skip a box
// already inside, IntersectAABBFrustum's test, the min/max growth) run against with the scalar
// arithmetic's order; minimum and maximum are exact, so the lanes merged at the end give the
// bounds a box-by-box walk gives.
#if defined(__SSE2__)
struct ShadowVisibleCasterLanes
{
    __m128 lowX, lowY, lowZ, highX, highY, highZ;

    explicit ShadowVisibleCasterLanes(const MinMaxAABB& start)
        : lowX(_mm_set1_ps(start.m_Min.x)), lowY(_mm_set1_ps(start.m_Min.y)), lowZ(_mm_set1_ps(start.m_Min.z)),
          highX(_mm_set1_ps(start.m_Max.x)), highY(_mm_set1_ps(start.m_Max.y)), highZ(_mm_set1_ps(start.m_Max.z))
    {
    }

    // Grows by the boxes of the lanes set in `lanes` (all bits of a lane set or clear).
    void Add4(const ShadowCameraPlaneSet& planes, const BoxLanes& boxes, __m128 lanes)
    {
        const __m128 cx = boxes.cx, cy = boxes.cy, cz = boxes.cz, ex = boxes.ex, ey = boxes.ey, ez = boxes.ez;
        const __m128 minX = _mm_sub_ps(cx, ex), minY = _mm_sub_ps(cy, ey), minZ = _mm_sub_ps(cz, ez);
        const __m128 maxX = _mm_add_ps(cx, ex), maxY = _mm_add_ps(cy, ey), maxZ = _mm_add_ps(cz, ez);
        // Boxes inside their lane's bounds cannot grow them (NaN boxes compare false and stay out).
        const __m128 grows = _mm_and_ps(lanes, _mm_or_ps(_mm_or_ps(_mm_or_ps(_mm_cmplt_ps(minX, lowX), _mm_cmplt_ps(minY, lowY)), _mm_cmplt_ps(minZ, lowZ)),
                      _mm_or_ps(_mm_or_ps(_mm_cmpgt_ps(maxX, highX), _mm_cmpgt_ps(maxY, highY)), _mm_cmpgt_ps(maxZ, highZ))));
        if (_mm_movemask_ps(grows) == 0)
            return;
        const __m128 zero = _mm_setzero_ps();
        __m128 outside = zero;
        for (int p = 0; p < 6; p++)
        {
            const __m128 distance = _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(planes.a[p]), cx), _mm_mul_ps(_mm_set1_ps(planes.b[p]), cy)),
                           _mm_mul_ps(_mm_set1_ps(planes.c[p]), cz)),
                _mm_set1_ps(planes.d[p]));
            const __m128 radius = _mm_add_ps(
                _mm_add_ps(_mm_mul_ps(_mm_set1_ps(planes.absA[p]), ex), _mm_mul_ps(_mm_set1_ps(planes.absB[p]), ey)),
                _mm_mul_ps(_mm_set1_ps(planes.absC[p]), ez));
            outside = _mm_or_ps(outside, _mm_cmplt_ps(_mm_add_ps(distance, radius), zero));
        }
        const __m128 take = _mm_andnot_ps(outside, grows);
        const auto grow = [&take](__m128 current, __m128 grown) { return _mm_or_ps(_mm_and_ps(take, grown), _mm_andnot_ps(take, current)); };
        lowX = grow(lowX, _mm_min_ps(_mm_min_ps(lowX, minX), maxX));
        lowY = grow(lowY, _mm_min_ps(_mm_min_ps(lowY, minY), maxY));
        lowZ = grow(lowZ, _mm_min_ps(_mm_min_ps(lowZ, minZ), maxZ));
        highX = grow(highX, _mm_max_ps(_mm_max_ps(highX, minX), maxX));
        highY = grow(highY, _mm_max_ps(_mm_max_ps(highY, minY), maxY));
        highZ = grow(highZ, _mm_max_ps(_mm_max_ps(highZ, minZ), maxZ));
    }

    // Grows by bounds known to be visible.
    void Add(const MinMaxAABB& bounds)
    {
        lowX = _mm_min_ps(lowX, _mm_set1_ps(bounds.m_Min.x));
        lowY = _mm_min_ps(lowY, _mm_set1_ps(bounds.m_Min.y));
        lowZ = _mm_min_ps(lowZ, _mm_set1_ps(bounds.m_Min.z));
        highX = _mm_max_ps(highX, _mm_set1_ps(bounds.m_Max.x));
        highY = _mm_max_ps(highY, _mm_set1_ps(bounds.m_Max.y));
        highZ = _mm_max_ps(highZ, _mm_set1_ps(bounds.m_Max.z));
    }

    void Merge(MinMaxAABB& bounds) const
    {
        alignas(16) float lanes[6][4];
        _mm_store_ps(lanes[0], lowX);
        _mm_store_ps(lanes[1], lowY);
        _mm_store_ps(lanes[2], lowZ);
        _mm_store_ps(lanes[3], highX);
        _mm_store_ps(lanes[4], highY);
        _mm_store_ps(lanes[5], highZ);
        for (int k = 0; k < 4; k++)
        {
            bounds.m_Min = Vector3f(std::min(bounds.m_Min.x, lanes[0][k]), std::min(bounds.m_Min.y, lanes[1][k]), std::min(bounds.m_Min.z, lanes[2][k]));
            bounds.m_Max = Vector3f(std::max(bounds.m_Max.x, lanes[3][k]), std::max(bounds.m_Max.y, lanes[4][k]), std::max(bounds.m_Max.z, lanes[5][k]));
        }
    }
};
#endif

struct MaterialLookup
{
    int materialID = -1;
    Material* material = nullptr;
    Shader* shader = nullptr;
    int subShader = 0;
    bool usable = false;
};

// The shader and subshader whose caster pass the material draws with; false when there is none.
bool LookUpCasterPass(const ShadowCullData& data, MaterialLookup& lookup)
{
    if (lookup.material == nullptr)
        return false;
    Shader* shader = lookup.material->GetShader();
    if (shader == nullptr)
        return false;
    int subShader = 0;
    if (data.replacementShader != nullptr)
    {
        if (data.hasReplacementTag)
        {
            Tintforge::ParsedShader* parsed = shader->GetParsedForm();
            const int value = parsed != nullptr ? parsed->GetTag(data.replacementTag, true) : -1;
            if (value < 0)
                return false;
            subShader = data.replacementShader->FindSubShaderWithTagValue(data.replacementTag, value);
            if (subShader < 0)
                return false;
        }
        shader = data.replacementShader;
    }
    else
        subShader = shader->GetActiveSubShaderIndex();
    if (shader->GetShadowCasterPass(subShader) == nullptr)
        return false;
    lookup.shader = shader;
    lookup.subShader = subShader;
    return true;
}

void DestroyShadowCullData(ShadowCullData* data)
{
    delete data;
}

void SetupShadowCullDataForCamera(Camera& camera, SceneCullingParameters& parameters, CullResults& results)
{
    ShadowCullData* data = results.shadowCullData;
    if (data == nullptr)
    {
        data = new ShadowCullData();
        results.shadowCullData = data;
        results.destroyShadowCullData = &DestroyShadowCullData;
    }
    SetupShadowCullData(camera, camera.GetPosition(), results, parameters, *data);
}
} // namespace

ShadowCasterLists::ShadowCasterLists()
{
    for (int l = 0; l < kCullListCount; l++)
    {
        storage[l] = DynamicArray<int32_t>(kMemTempAlloc);
        lists[l] = CullIndexList{nullptr, 0, 0};
    }
}

void ShadowCasterLists::Allocate(const SceneCullingParameters& parameters)
{
    for (int l = 0; l < kCullListCount; l++)
    {
        const int count = std::max(parameters.renderers[l].rendererCount, 0);
        storage[l].resize_uninitialized(size_t(count));
        lists[l].indices = storage[l].data();
        lists[l].size = 0;
        lists[l].reservedSize = count;
    }
}

int GetShadowProjection()
{
    return GetRenderingQualityValues().shadowProjection;
}

float GetShadowRange(const Camera& camera)
{
    return std::min(camera.GetFar(), GetRenderingQualityValues().shadowDistance);
}

ShadowSphereOffset GetShadowSphereOffset(const Camera& camera)
{
    ShadowSphereOffset offset;
    offset.raw = 1.0f - camera.GetFieldOfView() / 180.0f;
    offset.fraction = offset.raw < 0.0f ? 0.0f : (offset.raw > 1.0f ? 0.4f : 0.4f * offset.raw);
    return offset;
}

bool CalculateShadowSphere(const Camera& camera, Vector3f& center, float& radius)
{
    if (GetShadowProjection() == 0)
        return false;
    center = camera.GetPosition();
    const float range = GetShadowRange(camera);
    const float s = GetShadowSphereOffset(camera).fraction;
    center += CameraForward(camera) * (s * range);
    radius = (1.0f - s) * range;
    return true;
}

void SetupShadowCullData(Camera& camera, const Vector3f& eye, CullResults& results, SceneCullingParameters& parameters, ShadowCullData& out)
{
    out.camera = &camera;
    out.cullingParameters = &parameters;
    out.cullingOutput = results.hasOcclusionVisibility && parameters.occlusionData != nullptr ? &results : nullptr;
    out.eye = eye;
    out.shadowRange = GetShadowRange(camera);
    out.projectionNear = camera.GetProjectionNear();
    out.projectionFar = camera.GetProjectionFar();
    out.rangeRatio = out.projectionFar != 0.0f ? out.shadowRange / out.projectionFar : 0.0f;
    const Rectf pixels = camera.GetPixelRect(false);
    out.viewportWidth = pixels.width;
    out.viewportHeight = pixels.height;
    out.viewDirection = CameraForward(camera);

    out.cameraWorldToClip = camera.GetWorldToClipMatrix();
    out.shadowWorldToClip = out.cameraWorldToClip;
    InvertMatrix4x4Full(out.cameraWorldToClip, out.clipToWorld);

    // An oblique or otherwise off-eye projection does not converge on the eye: shadows are
    // fitted to the camera's plain projection instead.
    Vector3f corners[8];
    ExtractFrustumCorners(out.clipToWorld, corners);
    const float n = out.projectionNear, f = out.projectionFar;
    for (int i = 0; i < 4; i++)
    {
        const Vector3f expected = eye + (corners[i] - eye) * (n != 0.0f ? f / n : 0.0f);
        if (SqrMagnitude(expected - corners[i + 4]) > 0.01f * SqrMagnitude(corners[i + 4] - corners[i]))
        {
            Matrix4x4f projection;
            camera.GetProjectionWithNearFar(projection, camera.GetNear(), camera.GetFar());
            MultiplyMatrices4x4(projection, camera.GetWorldToCameraMatrix(), out.shadowWorldToClip);
            InvertMatrix4x4Full(out.shadowWorldToClip, out.clipToWorld);
            break;
        }
    }

    camera.CalculateFrustumPlanes(out.shadowCullPlanes, out.shadowWorldToClip, out.baseFarDistance, true, out.shadowRange);
    for (int i = 0; i < kShadowCullPlaneCount; i++)
        out.cameraCullPlanes[i] = out.shadowCullPlanes[i];
    out.cameraCullPlanes[5].d = out.baseFarDistance + camera.GetFar();

    out.shadowSphereCenter = Vector3f(0.0f, 0.0f, 0.0f);
    out.shadowSphereRadius = 1e15f;
    out.useShadowSphere = CalculateShadowSphere(camera, out.shadowSphereCenter, out.shadowSphereRadius) ? 1 : 0;
    out.shadowSphereRadiusSqr = out.shadowSphereRadius * out.shadowSphereRadius;

    const float* distances = camera.GetLayerCullDistances();
    for (int i = 0; i < 32; i++)
        out.layerCullDistances[i] = distances[i];
    out.layerCullSpherical = camera.GetLayerCullSpherical();
    out.replacementShader = results.replacementShader;
    out.replacementTag = results.replacementTag;
    out.hasReplacementTag = results.hasReplacementTag;
}

void ComputeShadowFadeParams(const Camera& camera, float fadeParams[4], float fadeCenter[4], float shadowStrength)
{
    const float range = GetShadowRange(camera);
    Vector3f center = camera.GetPosition();
    float radius = range;
    const bool sphere = CalculateShadowSphere(camera, center, radius);
    fadeParams[0] = 1.0f - shadowStrength;
    if (radius > 0.0f)
    {
        fadeParams[1] = range != 0.0f ? camera.GetFar() / range : std::numeric_limits<float>::infinity();
        const float start = radius - 0.2f * range;
        fadeParams[2] = 1.0f / (radius - start);
        fadeParams[3] = -start * fadeParams[2];
    }
    else
    {
        fadeParams[1] = std::numeric_limits<float>::infinity();
        fadeParams[2] = 0.0f;
        fadeParams[3] = 1.0f;
    }
    fadeCenter[0] = center.x;
    fadeCenter[1] = center.y;
    fadeCenter[2] = center.z;
    fadeCenter[3] = sphere ? 1.0f : 0.0f;
}

bool IsWithinShadowRange(const ShadowCullData& data, const AABB& bounds)
{
    if (data.useShadowSphere == 0)
        return IntersectAABBPlanes(bounds, &data.shadowCullPlanes[5], 1);
    if (SqrMagnitude(bounds.GetCenter() - data.shadowSphereCenter) < data.shadowSphereRadiusSqr)
        return true;
    return IntersectAABBSphere(bounds, Sphere(data.shadowSphereCenter, data.shadowSphereRadius));
}

int CalculateShadowCasterPlanes(const Plane regionPlanes[6], const Matrix4x4f& clipToWorld, const Vector3f& eye, int lightType,
                                const Vector3f& lightVector, Plane outPlanes[kMaxShadowCasterPlanes], const uint8_t skip[6],
                                float nearFraction, float farFraction)
{
    CasterPlaneBuilder builder{regionPlanes, &clipToWorld, eye, lightType == kLightKindDirectional, lightVector, nearFraction, farFraction,
                               outPlanes, 0};
    bool facing[6];
    bool valid[6];
    for (int i = 0; i < 6; i++)
    {
        const Plane& plane = regionPlanes[i];
        Plane candidate = plane;
        if (builder.directional)
        {
            facing[i] = Dot(plane.GetNormal(), lightVector) < 0.0f;
            valid[i] = true;
        }
        else
        {
            const float h = plane.GetDistanceToPoint(lightVector);
            if (h <= -0.01f)
            {
                facing[i] = false;
                valid[i] = true;
                continue;
            }
            facing[i] = true;
            valid[i] = h >= 0.01f;
            // A light just behind the plane moves the plane through the light.
            if (h < 0.0f)
                candidate.d = plane.d - h;
        }
        if (facing[i] && skip[i] == 0 && !builder.Full())
            outPlanes[builder.count++] = candidate;
    }

    static const int kSideEdges[4][2] = {{0, 2}, {2, 1}, {1, 3}, {3, 0}};
    for (const auto& edge : kSideEdges)
    {
        const int a = edge[0], b = edge[1];
        if (skip[a] == 0 && facing[a] != facing[b] && valid[a] && valid[b])
            builder.AddEdgePlane(a, b, 5);
    }
    static const int kSideOrder[4] = {0, 2, 1, 3};
    for (int p = 4; p <= 5; p++)
    {
        if (skip[p] != 0)
            continue;
        for (int k = 0; k < 4; k++)
        {
            const int b = kSideOrder[k];
            if (facing[p] != facing[b] && valid[p] && valid[b])
                builder.AddEdgePlane(p, b, kSideOrder[(k + 1) & 3]);
        }
    }
    return builder.count;
}

bool IsShadowCasterCandidate(const ShadowCullData& data, uint32_t layerMask, bool excludeLightmapped, const SceneNode& node,
                             const AABB& bounds)
{
    const BaseRenderer* renderer = node.renderer;
    if (renderer == nullptr || !renderer->GetCastShadows())
        return false;
    if (excludeLightmapped && renderer->HasLightmapIndex())
        return false;
    if ((layerMask & (1u << (uint32_t(node.layer) & 31u))) == 0)
        return false;
    return PassesLayerCullDistance(data, node, bounds);
}

namespace
{
// The plane test (FrustumCullBoxIndices's arithmetic) and a node filter in one pass: boxes four
// at a time against the planes, then the filter for each box inside. Out of line so that its
// loop state stays in registers.
// With Mark, each kept node's visibility byte is ORed with kVisibleThisFrame and due tells
// whether one of them then holds exactly that.
template <bool Mark, typename Filter>
__attribute__((noinline)) int ShadowCullFilteredBoxes(const AABB* bounds, const SceneNode* nodes, int boxCount, const Plane* planes, int planeCount,
                                                      int32_t* indices, const Filter& filter, uint8_t* visibility, bool& due)
{
    bool anyDue = false;
    int found = 0;
    const auto keep = [&](int index) {
        indices[found] = index;
        found++;
        if (Mark)
        {
            const uint8_t marked = uint8_t(visibility[index] | kVisibleThisFrame);
            visibility[index] = marked;
            anyDue |= marked == kVisibleThisFrame;
        }
    };
    planeCount = std::min(std::max(planeCount, 0), int(kMaxShadowCasterPlanes));
    int i = 0;
#if defined(__SSE2__)
    BoxPlaneLanes<kMaxShadowCasterPlanes> lanes;
    for (int p = 0; p < planeCount; p++)
        lanes.Set(p, planes[p].a, planes[p].b, planes[p].c, planes[p].d, std::fabs(planes[p].a), std::fabs(planes[p].b), std::fabs(planes[p].c));
    for (; i + 4 <= boxCount; i += 4)
    {
        const int inside = ~lanes.OutsideMask(bounds + i, planeCount) & 15;
        for (int k = 0; k < 4; k++)
        {
            if (((inside >> k) & 1) != 0 && filter(nodes[i + k]))
                keep(i + k);
        }
    }
#endif
    for (; i < boxCount; i++)
    {
        const bool outside = BoxOutsideAnyPlane(bounds[i], planes, planeCount, [](const Plane& plane) {
            return Vector3f(std::fabs(plane.a), std::fabs(plane.b), std::fabs(plane.c));
        });
        if (!outside && filter(nodes[i]))
            keep(i);
    }
    due = anyDue;
    return found;
}

// The node filter of caster culling: IsShadowCasterCandidate's filters with the distance test
// hoisted; before them, when folded, what IsNodeVisible adds to the layer test (with no layer
// cull type).
struct ShadowCasterNodeFilter
{
    // The light's mask within the camera's: the node filter's layer test is part of it.
    uint32_t layerMask;
    bool foldNodeFilter;
    bool excludeLightmapped;
    int lodMaskCount;
    const uint8_t* lodMasks;

    // The tests of the node itself: its layer and, when folded, removal and LOD level.
    bool PassesNode(const SceneNode& node) const
    {
        if ((layerMask & (1u << (uint32_t(node.layer) & 31u))) == 0)
            return false;
        return !(foldNodeFilter && (node.removalPending || (node.lodMask != 0 && (node.lodGroupIndex >= uint32_t(lodMaskCount) ||
                                                                                   (lodMasks[node.lodGroupIndex] & node.lodMask) == 0))));
    }

    bool operator()(const SceneNode& node) const
    {
        const BaseRenderer* renderer = node.renderer;
        if (renderer == nullptr || !PassesNode(node))
            return false;
        return renderer->GetCastShadows() && !(excludeLightmapped && renderer->HasLightmapIndex());
    }
};

// What caster culling of one light works with: the caster planes within the camera's culling
// parameters, and how nodes are filtered.
struct ShadowCasterCullSetup
{
    int type = 0;
    // The travel direction: the light's forward axis.
    Vector3f forward;
    Vector3f position;
    SceneCullingParameters parameters;
    // With the camera's occlusion data a directional light's casters go through the kit, which
    // drops those whose shadows cannot fall where the camera sees (and filters the nodes as
    // camera culling does). Otherwise the plane test runs in caster culling and the node filter
    // of camera culling is folded into the caster filter.
    bool viaOcclusion = false;
    // Most cameras set no layer cull distance: the distance test is skipped for every node then.
    bool anyLayerCullDistance = false;
    ShadowCasterNodeFilter filter{};
};

void PrepareShadowCasterCulling(const Light& light, const ShadowCullData& data, bool excludeLightmapped, ShadowCasterCullSetup& setup)
{
    const int type = light.GetType();
    const Matrix4x4f& worldToLight = light.GetWorldToLightMatrix();
    setup.type = type;
    setup.forward = Vector3f(worldToLight.Get(2, 0), worldToLight.Get(2, 1), worldToLight.Get(2, 2));
    setup.position = light.GetWorldPosition();
    Plane planes[kMaxShadowCasterPlanes];
    const uint8_t noSkips[6] = {0, 0, 0, 0, 0, 0};
    const int planeCount = CalculateShadowCasterPlanes(data.shadowCullPlanes, data.clipToWorld, data.eye, type,
                                                       type == kLightKindDirectional ? setup.forward : setup.position, planes, noSkips, 1.0f,
                                                       data.rangeRatio);

    SceneCullingParameters& parameters = setup.parameters;
    if (data.cullingParameters != nullptr)
        CopyCullingParameters(*data.cullingParameters, parameters);
    if (data.camera != nullptr)
        data.camera->CalculateCustomCullingParameters(parameters, planes, planeCount);
    else
    {
        for (int i = 0; i < planeCount; i++)
            parameters.cullingPlanes[i] = planes[i];
        parameters.cullingPlaneCount = planeCount;
        parameters.layerCullType = kLayerCullNone;
    }
    setup.viaOcclusion = type == kLightKindDirectional && parameters.useOcclusionForShadowCasters;
    setup.anyLayerCullDistance = false;
    for (float distance : data.layerCullDistances)
        setup.anyLayerCullDistance |= distance != 0.0f;
    setup.filter = ShadowCasterNodeFilter{light.GetCullingMask() & parameters.cullingMask, !setup.viaOcclusion && parameters.layerCullType == kLayerCullNone,
                                          excludeLightmapped, parameters.lodMaskCount, parameters.lodMasks};
}

// With a scene, the casters are marked visible in it and its became-visible events sent.
void CullShadowCastersIn(const Light& light, const ShadowCullData& data, bool excludeLightmapped, ShadowCasterLists& lists, RendererScene* scene)
{
    ShadowCasterCullSetup setup;
    PrepareShadowCasterCulling(light, data, excludeLightmapped, setup);
    const int type = setup.type;
    const Matrix4x4f& worldToLight = light.GetWorldToLightMatrix();
    const Vector3f& forward = setup.forward;
    const Vector3f& position = setup.position;
    SceneCullingParameters& parameters = setup.parameters;
    lists.Allocate(parameters);
    const bool viaOcclusion = setup.viaOcclusion;
    const bool foldNodeFilter = setup.filter.foldNodeFilter;
    const bool anyLayerCullDistance = setup.anyLayerCullDistance;
    const ShadowCasterNodeFilter& passesNodeFilters = setup.filter;
    if (foldNodeFilter && type == kLightKindDirectional && !anyLayerCullDistance)
    {
        // The common case: plane test and filters in one pass over each list, which also marks
        // the scene's nodes visible when the lists are the scene's own.
        const bool mark = scene != nullptr && parameters.renderers[kStaticRenderers].nodes == scene->GetNodes() &&
                          parameters.renderers[kDynamicRenderers].nodes == scene->GetDynamicNodes();
        bool due = false;
        for (int l = 0; l < kCullListCount; l++)
        {
            const RendererCullData& cullData = parameters.renderers[l];
            if (cullData.rendererCount <= 0 || cullData.nodes == nullptr)
            {
                lists.lists[l].size = 0;
                continue;
            }
            bool listDue = false;
            if (mark && (l == kStaticRenderers || l == kDynamicRenderers))
            {
                uint8_t* visibility = scene->GetVisibilityBytesToMark() + (l == kStaticRenderers ? 0 : scene->GetStaticNodeCount());
                lists.lists[l].size = ShadowCullFilteredBoxes<true>(cullData.bounds, cullData.nodes, cullData.rendererCount, parameters.cullingPlanes,
                                                                    parameters.cullingPlaneCount, lists.lists[l].indices, passesNodeFilters, visibility,
                                                                    listDue);
            }
            else
                lists.lists[l].size = ShadowCullFilteredBoxes<false>(cullData.bounds, cullData.nodes, cullData.rendererCount, parameters.cullingPlanes,
                                                                     parameters.cullingPlaneCount, lists.lists[l].indices, passesNodeFilters, nullptr,
                                                                     listDue);
            due |= listDue;
        }
        if (mark)
            scene->NotifyMarkedVisible(lists.lists, due, true);
        else if (scene != nullptr)
            scene->NotifyVisible(lists.lists);
        return;
    }
    if (viaOcclusion)
    {
        parameters.lightDirection = -forward;
        OcclusionCullShadowCasters(parameters, lists.lists);
    }
    else if (foldNodeFilter)
    {
        for (int l = 0; l < kCullListCount; l++)
            lists.lists[l].size = FrustumCullBoxIndices(parameters.renderers[l].bounds, parameters.renderers[l].rendererCount,
                                                        parameters.cullingPlanes, parameters.cullingPlaneCount, lists.lists[l].indices);
    }
    else
        FrustumCullRendererLists(parameters, lists.lists);

    Plane spotPlanes[6];
    Matrix4x4f spotMatrix;
    if (type == kLightKindSpot)
    {
        Matrix4x4f projection;
        projection.SetPerspectiveCotan(light.GetCotanHalfSpotAngle(), 1e-4f, light.GetRange());
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        MultiplyMatrices4x4(projection, flip, spotMatrix);
        MultiplyMatrices4x4(spotMatrix, worldToLight, spotMatrix);
        ExtractProjectionPlanes(spotMatrix, spotPlanes);
    }
    const Sphere pointSphere(position, light.GetRange());
    if (type == kLightKindDirectional && !anyLayerCullDistance)
    {
        // The common case in a loop of its own, which keeps its state in registers.
        for (int l = 0; l < kCullListCount; l++)
        {
            const SceneNode* nodes = parameters.renderers[l].nodes;
            CullIndexList& list = lists.lists[l];
            int32_t* indices = list.indices;
            const int size = list.size;
            int kept = 0;
            for (int i = 0; i < size; i++)
            {
                const int index = indices[i];
                if (passesNodeFilters(nodes[index]))
                    indices[kept++] = index;
            }
            list.size = kept;
        }
        if (scene != nullptr)
            scene->NotifyVisible(lists.lists);
        return;
    }
    for (int l = 0; l < kCullListCount; l++)
    {
        const RendererCullData& cullData = parameters.renderers[l];
        CullIndexList& list = lists.lists[l];
        int kept = 0;
        for (int i = 0; i < list.size; i++)
        {
            const int index = list.indices[i];
            const SceneNode& node = cullData.nodes[index];
            const AABB& bounds = cullData.bounds[index];
            if (!passesNodeFilters(node))
                continue;
            if (anyLayerCullDistance && !PassesLayerCullDistance(data, node, bounds))
                continue;
            if (type == kLightKindPoint && !IntersectAABBSphere(bounds, pointSphere))
                continue;
            if (type == kLightKindSpot)
            {
                if (!IntersectAABBFrustum(bounds, spotPlanes))
                    continue;
                node.renderer->UpdateTransformInfoIfDirty();
                Matrix4x4f local;
                MultiplyMatrices4x4(spotMatrix, node.renderer->GetWorldMatrix(), local);
                Plane localPlanes[6];
                ExtractProjectionPlanes(local, localPlanes);
                if (!IntersectAABBFrustum(node.renderer->GetLocalAABB(), localPlanes))
                    continue;
            }
            list.indices[kept++] = index;
        }
        list.size = kept;
    }
    if (scene != nullptr)
        scene->NotifyVisible(lists.lists);
}
} // namespace

void CullShadowCasters(const Light& light, const ShadowCullData& data, bool excludeLightmapped, ShadowCasterLists& lists)
{
    CullShadowCastersIn(light, data, excludeLightmapped, lists, nullptr);
}

void CullShadowCastersAndNotifyVisible(const Light& light, const ShadowCullData& data, bool excludeLightmapped, ShadowCasterLists& lists,
                                       RendererScene& scene)
{
    CullShadowCastersIn(light, data, excludeLightmapped, lists, &scene);
}

namespace
{
// Writes the caster of the passes [firstPass, endPass). The mesh facts come from the renderer's
// kept record or from a query.
inline void ShadowWriteCaster(ShadowCaster& caster, SceneNode& node, const AABB& box, BaseRenderer* renderer, int32_t firstPass, int32_t endPass,
                              int meshSortingID, bool plainMesh, Mesh* plainDrawMesh)
{
    caster.node = &node;
    caster.worldAABB = &box;
    caster.firstPass = firstPass;
    caster.endPass = endPass;
    caster.splitMask = 1;
    caster.renderer = renderer;
    caster.meshSortingID = meshSortingID;
    const int transformType = renderer->GetTransformType();
    caster.transformType = int16_t(transformType);
    caster.plainMesh = plainMesh;
    const bool hasCustomProperties = renderer->GetCustomProperties() != nullptr;
    caster.hasCustomProperties = hasCustomProperties;
    caster.drawMesh = hasCustomProperties ? nullptr : plainDrawMesh;
    caster.customPropertiesHash = renderer->GetCustomPropertiesHash();
    caster.rendererSortBits = uint32_t(MakeShadowCasterSortKey(0, meshSortingID, int16_t(transformType), 0));
}

// Keeps what the collection resolved for a renderer of one material slot. Its draw facts
// version is read here, after the queries of the collection, which may refresh the mesh.
void KeepShadowCasterRecord(BaseRenderer& renderer, const ShadowCasterPass& pass, uint32_t generation, int meshSortingID, bool plainMesh,
                            Mesh* plainDrawMesh)
{
    RendererShadowCasterRecord& record = renderer.GetShadowCasterRecord();
    record.version = renderer.GetDrawFactsVersion();
    record.generation = generation;
    record.pass = pass;
    record.meshSortingID = meshSortingID;
    record.plainMesh = plainMesh;
    record.plainDrawMesh = plainDrawMesh;
}

// Where the kept-caster loop reads and writes; counts are read and written back.
struct ShadowKeptCasterCollect
{
    const int32_t* indices;
    SceneNode* nodes;
    const AABB* bounds;
    uint32_t generation;
    ShadowCaster* casters;
    size_t casterCount;
    ShadowCasterPass* passes;
    size_t passCount;
};

// The nodes from i on whose renderers' kept caster facts hold, up to end (room for a pass each
// is there); returns the first node it leaves (end, or one whose facts are not kept). Out of line
// so that the loop keeps its state in registers.
__attribute__((noinline)) int CollectKeptShadowCasters(ShadowKeptCasterCollect& state, int i, int end)
{
    const int32_t* const indices = state.indices;
    SceneNode* const nodes = state.nodes;
    const AABB* const bounds = state.bounds;
    const uint32_t generation = state.generation;
    ShadowCaster* const casters = state.casters;
    ShadowCasterPass* const passes = state.passes;
    size_t casterCount = state.casterCount;
    size_t passCount = state.passCount;
    for (; i < end; i++)
    {
        const int index = indices[i];
        SceneNode& node = nodes[index];
        BaseRenderer* renderer = node.renderer;
        if (renderer == nullptr)
            continue;
        const RendererShadowCasterRecord& record = renderer->GetShadowCasterRecord();
        if (record.version != renderer->GetDrawFactsVersion() || record.generation != generation)
            break;
        const AABB& box = bounds[index];
        const int32_t firstPass = int32_t(passCount);
        passes[passCount++] = record.pass;
        renderer->UpdateTransformInfoIfDirty();
        ShadowWriteCaster(casters[casterCount], node, box, renderer, firstPass, firstPass + 1, record.meshSortingID, record.plainMesh,
                          record.plainDrawMesh);
        casterCount++;
    }
    state.casterCount = casterCount;
    state.passCount = passCount;
    return i;
}

void CollectShadowCastersInto(const Light& light, const ShadowCullData& data, const ShadowCasterLists& lists, MinMaxAABB& visibleCasterBounds,
                              DynamicArray<ShadowCaster>& casters, DynamicArray<ShadowCasterPass>& passes)
{
    const bool directional = light.GetType() == kLightKindDirectional;
    const SceneCullingParameters* parameters = data.cullingParameters;
    if (parameters == nullptr)
        return;
    MaterialLookup cache;
    int (*const getRendererKind)(BaseRenderer*) = GetRenderingHooks().getRendererKind;
    // Renderers of one material slot keep what was resolved for them while nothing it depends
    // on moved; a replacement shader resolves per camera, so it always takes the full path.
    const bool useRecords = data.replacementShader == nullptr && getRendererKind != nullptr;
    const uint32_t generation = GetDrawBindingGeneration();
    const ShadowCameraPlaneSet cameraPlanes(data.cameraCullPlanes);
    // Only the clip depth is wanted for the sort key: the z and w rows of the shadow
    // world-to-clip matrix (the camera's).
    const Matrix4x4f& toClip = data.shadowWorldToClip;
    const float zx = toClip.Get(2, 0), zy = toClip.Get(2, 1), zz = toClip.Get(2, 2), zw = toClip.Get(2, 3);
    const float wx = toClip.Get(3, 0), wy = toClip.Get(3, 1), wz = toClip.Get(3, 2), ww = toClip.Get(3, 3);

    // One pass over the surviving nodes writes casters and passes in place: room for every
    // node with one pass up front, more passes only for renderers with several materials.
    size_t culledCount = 0;
    for (const CullIndexList& list : lists.lists)
        culledCount += size_t(std::max(list.size, 0));
    size_t casterCount = casters.size();
    const size_t firstNewCaster = casterCount;
    size_t passCount = passes.size();
    casters.resize_uninitialized(casterCount + culledCount);
    passes.resize_uninitialized(passCount + culledCount);
    for (int l = 0; l < kCullListCount; l++)
    {
        const RendererCullData& cullData = parameters->renderers[l];
        if (cullData.nodes == nullptr)
            continue;
        const CullIndexList& list = lists.lists[l];
        ShadowKeptCasterCollect kept{list.indices, const_cast<SceneNode*>(cullData.nodes), cullData.bounds, generation, nullptr, 0, nullptr, 0};
        for (int i = 0; i < list.size; i++)
        {
            if (useRecords)
            {
                // Runs of renderers with kept facts go through the tight loop, as far as there
                // is room for their passes.
                const int limit = int(std::min(size_t(list.size), size_t(i) + (passes.size() - passCount)));
                kept.casters = casters.data();
                kept.casterCount = casterCount;
                kept.passes = passes.data();
                kept.passCount = passCount;
                i = CollectKeptShadowCasters(kept, i, limit);
                casterCount = kept.casterCount;
                passCount = kept.passCount;
                if (i >= list.size)
                    break;
            }
            const int index = list.indices[i];
            SceneNode& node = const_cast<SceneNode&>(cullData.nodes[index]);
            BaseRenderer* renderer = node.renderer;
            if (renderer == nullptr)
                continue;
            const AABB& bounds = cullData.bounds[index];
            const int firstPass = int(passCount);
            RendererShadowCasterRecord& record = renderer->GetShadowCasterRecord();
            if (useRecords && record.version == renderer->GetDrawFactsVersion() && record.generation == generation)
            {
                if (passCount + 1 > passes.size())
                    passes.resize_uninitialized(std::max(passCount + 1, passes.size() * 2));
                passes.data()[passCount++] = record.pass;
                renderer->UpdateTransformInfoIfDirty();
                ShadowWriteCaster(casters[casterCount], node, bounds, renderer, int32_t(firstPass), int32_t(passCount), record.meshSortingID,
                                  record.plainMesh, record.plainDrawMesh);
                casterCount++;
                continue;
            }
            const int materialCount = renderer->GetMaterialCount();
            if (passCount + size_t(std::max(materialCount, 0)) > passes.size())
                passes.resize_uninitialized(std::max(passCount + size_t(materialCount), passes.size() * 2));
            ShadowCasterPass* passOut = passes.data();
            for (int slot = 0; slot < materialCount; slot++)
            {
                // Neighbouring renderers mostly share materials: the lookups of the last
                // material are reused while its identifier repeats.
                const int materialID = renderer->GetMaterial(slot).GetInstanceID();
                if (materialID != cache.materialID)
                {
                    cache = MaterialLookup();
                    cache.materialID = materialID;
                    cache.material = materialID != 0 ? static_cast<Material*>(PPtrBase::Resolve(materialID)) : nullptr;
                    cache.usable = LookUpCasterPass(data, cache);
                }
                if (!cache.usable)
                    continue;
                passOut[passCount++] = ShadowCasterPass{int32_t(renderer->GetSubsetIndex(slot)), int32_t(cache.subShader), cache.shader, cache.material};
            }
            if (int(passCount) == firstPass)
                continue;
            renderer->UpdateTransformInfoIfDirty();
            RendererMeshFacts facts;
            renderer->GetMeshFacts(facts);
            const bool plainMesh = getRendererKind != nullptr && facts.staticBatchIndex == 0 && getRendererKind(renderer) == kBatchRendererMesh;
            ShadowWriteCaster(casters[casterCount], node, bounds, renderer, int32_t(firstPass), int32_t(passCount), facts.meshSortingID, plainMesh,
                              plainMesh ? facts.plainDrawMesh : nullptr);
            const ShadowCaster& caster = casters[casterCount++];
            if (useRecords && materialCount == 1 && facts.followsVersion)
                KeepShadowCasterRecord(*renderer, passOut[firstPass], generation, facts.meshSortingID, caster.plainMesh,
                                       caster.plainMesh ? facts.plainDrawMesh : nullptr);
        }
    }
    casters.resize_uninitialized(casterCount);
    passes.resize_uninitialized(passCount);

    ShadowCaster* written = casters.data() + firstNewCaster;
    const size_t newCount = casterCount - firstNewCaster;

    // The sort key's low bits once every caster is known, and for a directional light the
    // visible-caster bounds: four casters at a time.
    size_t c = 0;
#if defined(__SSE2__)
    ShadowVisibleCasterLanes visibleLanes(visibleCasterBounds);
    const ShadowDepthKeyLanes depthKeys(toClip);
    for (; c + 4 <= newCount; c += 4)
    {
        const BoxLanes boxes(*written[c].worldAABB, *written[c + 1].worldAABB, *written[c + 2].worldAABB, *written[c + 3].worldAABB);
        if (directional)
            visibleLanes.Add4(cameraPlanes, boxes, _mm_castsi128_ps(_mm_set1_epi32(-1)));
        alignas(16) int32_t keys[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(keys), depthKeys.Keys(boxes.cx, boxes.cy, boxes.cz));
        for (int k = 0; k < 4; k++)
        {
            ShadowCaster& caster = written[c + size_t(k)];
            caster.rendererSortBits = uint32_t(MakeShadowCasterSortKey(0, caster.meshSortingID, caster.transformType, keys[k]));
        }
    }
    if (directional)
        visibleLanes.Merge(visibleCasterBounds);
#endif
    ShadowCasterBoundsGrowth visibleRest(visibleCasterBounds);
    for (; c < newCount; c++)
    {
        ShadowCaster& caster = written[c];
        if (directional)
            visibleRest.AddIf(*caster.worldAABB, [&cameraPlanes](const AABB& box) { return cameraPlanes.ContainsBox(box); });
        const Vector3f& center = caster.worldAABB->m_Center;
        const float z = zx * center.x + zy * center.y + zz * center.z + zw;
        const float w = wx * center.x + wy * center.y + wz * center.z + ww;
        caster.rendererSortBits =
            uint32_t(MakeShadowCasterSortKey(0, caster.meshSortingID, caster.transformType, ShadowCasterDepthKey(w != 0.0f ? z / w : 0.0f)));
    }
    if (directional)
        visibleRest.Store(visibleCasterBounds);
}

} // namespace

void CollectShadowCasters(const Light& light, const ShadowCullData& data, const ShadowCasterLists& lists, MinMaxAABB& visibleCasterBounds,
                          DynamicArray<ShadowCaster>& casters, DynamicArray<ShadowCasterPass>& passes)
{
    CollectShadowCastersInto(light, data, lists, visibleCasterBounds, casters, passes);
}

namespace
{
#if defined(__SSE2__)
// One directional light's caster pass over the scene: its inputs, and the draw list, visible
// caster bounds and visibility marks it writes. The out-of-line loops copy what they read often
// into locals, so that it stays in registers.
struct DirectionalCasterCollect
{
    const ShadowCullData* data;
    ShadowCasterNodeFilter filter;
    BoxPlaneLanes<kMaxShadowCasterPlanes> planes;
    int planeCount;
    ShadowCameraPlaneSet cameraPlanes;
    ShadowSplitLanes split;
    bool testSplit;
    ShadowDepthKeyLanes depthKeys;
    uint32_t generation;
    int (*getRendererKind)(BaseRenderer*);
    MaterialLookup cache;
    ShadowCasterTable* table;
    // Tells the draws whose state key this pass looked up already.
    uint32_t passStamp;
    // A caster's passes while they are resolved.
    DynamicArray<ShadowCasterPass> resolved;

    ShadowCasterDrawList* out;
    // The nodes of all lists: a bound on the casters.
    size_t nodeCount = 0;
    size_t rendererCount = 0;
    size_t recordCount = 0;
    ShadowVisibleCasterLanes visible;
    // Some mark left a visibility byte at exactly kVisibleThisFrame.
    bool due = false;

    DirectionalCasterCollect(const ShadowCullData& cullData, const ShadowCasterCullSetup& setup, const ShadowCasterSplitTest& splitTest,
                             int (*rendererKind)(BaseRenderer*), ShadowCasterTable& drawTable, uint32_t stamp, ShadowCasterDrawList& list,
                             const MinMaxAABB& visibleStart)
        : data(&cullData), filter(setup.filter), planeCount(std::min(std::max(setup.parameters.cullingPlaneCount, 0), int(kMaxShadowCasterPlanes))),
          cameraPlanes(cullData.cameraCullPlanes), split(splitTest.right, splitTest.up, splitTest.sphereCenter, splitTest.sphereRadius),
          testSplit(splitTest.enabled), depthKeys(cullData.shadowWorldToClip), generation(GetDrawBindingGeneration()), getRendererKind(rendererKind),
          table(&drawTable), passStamp(stamp), resolved(kMemTempAlloc), out(&list), visible(visibleStart)
    {
        for (int p = 0; p < planeCount; p++)
        {
            const Plane& plane = setup.parameters.cullingPlanes[p];
            planes.Set(p, plane.a, plane.b, plane.c, plane.d, std::fabs(plane.a), std::fabs(plane.b), std::fabs(plane.c));
        }
    }

    // The sort key's high half for the draw: its material's state key, looked up once per pass
    // (a material's property values may change between maps).
    uint64_t StateBits(int32_t drawIndex)
    {
        ShadowCasterDraw& draw = table->GetDraws()[drawIndex];
        if (draw.stateKeyPass != passStamp)
        {
            draw.materialStateKey = GetShadowCasterMaterialStateKey(*draw.pass.material);
            draw.stateKeyPass = passStamp;
        }
        return uint64_t(draw.materialStateKey) << 32;
    }
};

// Where a scene node's caster facts are kept: its block and lane, and its kept byte.
struct ShadowCasterNodeSlot
{
    ShadowCasterNodeBlock* block;
    int lane;
    uint8_t* kept;
};

// Resolves the caster passes of a renderer whose node keeps no facts (keeping them when they
// follow its draw facts version: one caster pass or none) and writes its sort records when it is
// in the split. Returns false for a renderer without caster passes.
__attribute__((noinline)) bool CollectResolvedDirectionalCaster(DirectionalCasterCollect& state, BaseRenderer& renderer, int transformType,
                                                               uint32_t depthKey, bool inSplit, const ShadowCasterNodeSlot* slot)
{
    const int materialCount = renderer.GetMaterialCount();
    MaterialLookup& cache = state.cache;
    state.resolved.clear();
    for (int materialSlot = 0; materialSlot < materialCount; materialSlot++)
    {
        // Neighbouring renderers mostly share materials: the lookups of the last material are
        // reused while its identifier repeats.
        const int materialID = renderer.GetMaterial(materialSlot).GetInstanceID();
        if (materialID != cache.materialID)
        {
            cache = MaterialLookup();
            cache.materialID = materialID;
            cache.material = materialID != 0 ? static_cast<Material*>(PPtrBase::Resolve(materialID)) : nullptr;
            cache.usable = LookUpCasterPass(*state.data, cache);
        }
        if (cache.usable)
            state.resolved.push_back(ShadowCasterPass{int32_t(renderer.GetSubsetIndex(materialSlot)), int32_t(cache.subShader), cache.shader, cache.material});
    }
    const size_t count = state.resolved.size();
    if (count == 0 && slot == nullptr)
        return false;
    RendererMeshFacts facts;
    renderer.GetMeshFacts(facts);
    const bool keep = slot != nullptr && count <= 1 && facts.followsVersion;
    if (count == 0)
    {
        if (keep)
        {
            slot->block->draw[slot->lane] = -1;
            slot->block->flags[slot->lane] = 0;
            *slot->kept = 1;
        }
        return false;
    }
    const bool plainMesh = facts.staticBatchIndex == 0 && state.getRendererKind(&renderer) == kBatchRendererMesh;
    Mesh* plainDrawMesh = plainMesh ? facts.plainDrawMesh : nullptr;
    const bool hasCustomProperties = renderer.GetCustomProperties() != nullptr;
    const uint32_t hash = renderer.GetCustomPropertiesHash();
    const uint32_t rendererBits = uint32_t(MakeShadowCasterSortKey(0, facts.meshSortingID, transformType, 0)) | depthKey;
    const int32_t casterIndex = int32_t(state.rendererCount);
    // Room for these records beyond the one per node the pass counts on.
    DynamicArray<ShadowCasterSortRecord>& records = state.out->records;
    if (state.recordCount + count + state.nodeCount + 1 > records.size())
        records.resize_uninitialized(std::max(state.recordCount + count + state.nodeCount + 1, 2 * records.size()));
    int32_t firstDraw = -1;
    for (const ShadowCasterPass& pass : state.resolved)
    {
        const ShadowCasterDraw draw{pass, hasCustomProperties ? nullptr : plainDrawMesh, hash, int16_t(transformType), plainMesh, hasCustomProperties, 0, 0};
        const int32_t drawIndex = state.table->Find(draw);
        if (firstDraw < 0)
            firstDraw = drawIndex;
        if (inSplit)
            records[state.recordCount++] = ShadowCasterSortRecord{state.StateBits(drawIndex) | rendererBits, casterIndex, drawIndex};
    }
    state.out->renderers[state.rendererCount++] = &renderer;
    if (materialCount == 1 && facts.followsVersion)
        KeepShadowCasterRecord(renderer, state.resolved[0], state.generation, facts.meshSortingID, plainMesh, plainDrawMesh);
    if (keep)
    {
        // Its bounds are in the block already.
        slot->block->sortBits[slot->lane] = rendererBits & ~0x3FFFu;
        slot->block->draw[slot->lane] = firstDraw;
        slot->block->flags[slot->lane] = uint8_t(kCasterNodeCasts | (renderer.HasLightmapIndex() ? kCasterNodeLightmapped : 0));
        *slot->kept = 1;
    }
    return true;
}

// The casters of a renderer list outside the scene, four nodes at a time: plane test, split test
// and depth keys for the four, then per node the node and caster filters, its passes and its sort
// records, and the visible bounds of the casters. Out of line so that its loop state stays in
// registers.
__attribute__((noinline)) void CollectDirectionalCasterList(DirectionalCasterCollect& state, const SceneNode* nodes, const AABB* bounds, int count)
{
    const ShadowCasterNodeFilter filter = state.filter;
    const int planeCount = state.planeCount;
    const bool testSplit = state.testSplit;
    const __m128i laneBits = _mm_setr_epi32(1, 2, 4, 8);
    for (int g = 0; g < count; g += 4)
    {
        const AABB* boxes = bounds + g;
        int valid = 15;
        AABB tail[4];
        if (count - g < 4)
        {
            // Past the list NaN boxes, which no test lets through; their lanes are masked off too.
            const float nan = std::numeric_limits<float>::quiet_NaN();
            for (int k = 0; k < 4; k++)
                tail[k] = k < count - g ? boxes[k] : AABB(Vector3f(nan, nan, nan), Vector3f(nan, nan, nan));
            boxes = tail;
            valid = (1 << (count - g)) - 1;
        }
        const BoxLanes lanes(boxes);
        const int inside = ~state.planes.OutsideMask(lanes, planeCount) & valid;
        if (inside == 0)
            continue;
        const int inSplit = testSplit ? ~state.split.OutsideMask(lanes) : 15;
        alignas(16) uint32_t keys[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(keys), state.depthKeys.Keys(lanes.cx, lanes.cy, lanes.cz));
        int keep = 0;
        for (int k = 0; k < 4; k++)
        {
            if (((inside >> k) & 1) == 0 || !filter(nodes[g + k]))
                continue;
            BaseRenderer* renderer = nodes[g + k].renderer;
            renderer->UpdateTransformInfoIfDirty();
            if (CollectResolvedDirectionalCaster(state, *renderer, renderer->GetTransformType(), keys[k], ((inSplit >> k) & 1) != 0, nullptr))
                keep |= 1 << k;
        }
        if (keep != 0)
        {
            const __m128i keepBits = _mm_set1_epi32(keep);
            state.visible.Add4(state.cameraPlanes, lanes, _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(keepBits, laneBits), laneBits)));
        }
    }
}

// 0xFF in the bytes of the lanes set in a four-lane mask.
const uint32_t kLaneBytes[16] = {0x00000000u, 0x000000FFu, 0x0000FF00u, 0x0000FFFFu, 0x00FF0000u, 0x00FF00FFu, 0x00FFFF00u, 0x00FFFFFFu,
                                 0xFF000000u, 0xFF0000FFu, 0xFF00FF00u, 0xFF00FFFFu, 0xFFFF0000u, 0xFFFF00FFu, 0xFFFFFF00u, 0xFFFFFFFFu};

// Whether a box lies inside the six camera planes by a margin of 1e-4 of the largest terms of
// each plane's sum: every box within it then passes ShadowCameraPlaneSet::ContainsBox, whose
// rounding stays far below that.
bool ShadowBoundsWellInside(const ShadowCameraPlaneSet& planes, const MinMaxAABB& bounds)
{
    const Vector3f size(std::max(std::fabs(bounds.m_Min.x), std::fabs(bounds.m_Max.x)), std::max(std::fabs(bounds.m_Min.y), std::fabs(bounds.m_Max.y)),
                        std::max(std::fabs(bounds.m_Min.z), std::fabs(bounds.m_Max.z)));
    for (int p = 0; p < 6; p++)
    {
        // The corner furthest down the plane's normal.
        const float x = planes.a[p] >= 0.0f ? bounds.m_Min.x : bounds.m_Max.x;
        const float y = planes.b[p] >= 0.0f ? bounds.m_Min.y : bounds.m_Max.y;
        const float z = planes.c[p] >= 0.0f ? bounds.m_Min.z : bounds.m_Max.z;
        const float distance = planes.a[p] * x + planes.b[p] * y + planes.c[p] * z + planes.d[p];
        const float terms = planes.absA[p] * size.x + planes.absB[p] * size.y + planes.absC[p] * size.z + std::fabs(planes.d[p]);
        if (!(distance > 1e-4f * terms))
            return false;
    }
    return true;
}

// The scene's casters, four nodes at a time in blocks of kept facts: nodes whose facts are kept
// are tested from their block with no look at their renderer; the bounds of the others are laid
// into the block first, and they are filtered and resolved from their renderers (their facts
// kept where they can be). Marks the nodes that pass the filters visible, and grows `casterBounds`
// by every caster's bounds and lists the casters' nodes, from which the visible-caster bounds
// come. Out of line so that its loop state stays in registers.
__attribute__((noinline)) void CollectDirectionalSceneCasters(DirectionalCasterCollect& state, RendererScene& scene, MinMaxAABB& casterBounds,
                                                              DynamicArray<int32_t>& casterNodes)
{
    const int count = scene.GetNodeCount();
    const SceneNode* const nodes = scene.GetNodes();
    const AABB* const bounds = scene.GetBounds();
    uint8_t* const visibility = scene.GetVisibilityBytesToMark();
    uint8_t* const keptBytes = scene.GetCasterFactsKept();
    ShadowCasterNodeBlock* const blocks = state.table->GetNodeBlocks(size_t(count));
    casterNodes.resize_uninitialized(size_t(count));
    const ShadowCasterNodeFilter filter = state.filter;
    const uint32_t layerMask = filter.layerMask;
    // A kept caster is drawn when it casts and is not left out for its lightmap.
    const uint8_t castMask = uint8_t(kCasterNodeCasts | (filter.excludeLightmapped ? kCasterNodeLightmapped : 0));
    const int planeCount = state.planeCount;
    const bool testSplit = state.testSplit;
    const __m128i laneBits = _mm_setr_epi32(1, 2, 4, 8);
    const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
    // Every caster's bounds, lane by lane (no camera test: ShadowVisibleCasterLanes's lanes only).
    ShadowVisibleCasterLanes casterLanes{MinMaxAABB()};
    // The state bits of the draw looked up last: neighbouring casters mostly share draws.
    int32_t lastDraw = -1;
    uint64_t lastStateBits = 0;
    bool due = false;
    // Written through locals: the visibility stores could otherwise alias the state's fields.
    size_t recordCount = state.recordCount;
    size_t rendererCount = state.rendererCount;
    ShadowCasterSortRecord* records = state.out->records.data();
    BaseRenderer** renderers = state.out->renderers.data();
    int32_t* const casterNodeOut = casterNodes.data();
    // A caster of kept facts: its sort record (written in any case, counted when the caster is in
    // the split) and its renderer.
    const auto keptCaster = [&](const ShadowCasterNodeBlock& block, int k, int index, const uint32_t* keys, int inSplit) {
        const int32_t drawIndex = block.draw[k];
        if (drawIndex != lastDraw)
        {
            lastStateBits = state.StateBits(drawIndex);
            lastDraw = drawIndex;
        }
        records[recordCount] = ShadowCasterSortRecord{lastStateBits | block.sortBits[k] | keys[k], int32_t(rendererCount), drawIndex};
        recordCount += size_t((inSplit >> k) & 1);
        renderers[rendererCount] = nodes[index].renderer;
        casterNodeOut[rendererCount] = index;
        rendererCount++;
    };
    for (int g = 0; g < count; g += 4)
    {
        ShadowCasterNodeBlock& block = blocks[g / 4];
        const int valid = count - g < 4 ? (1 << (count - g)) - 1 : 15;
        int kept = 0;
        uint32_t keptWord = 0;
        if (valid == 15)
            std::memcpy(&keptWord, keptBytes + g, 4);
        if (keptWord == 0x01010101u)
            kept = 15;
        else
        {
            for (int k = 0; k < 4; k++)
            {
                if (((valid >> k) & 1) != 0 && keptBytes[g + k] != 0)
                {
                    kept |= 1 << k;
                    continue;
                }
                // Bounds of nodes without kept facts (NaN past the scene, which no test lets through).
                const float nan = std::numeric_limits<float>::quiet_NaN();
                const AABB box = ((valid >> k) & 1) != 0 ? bounds[g + k] : AABB(Vector3f(nan, nan, nan), Vector3f(nan, nan, nan));
                block.centerX[k] = box.m_Center.x;
                block.centerY[k] = box.m_Center.y;
                block.centerZ[k] = box.m_Center.z;
                block.extentX[k] = box.m_Extent.x;
                block.extentY[k] = box.m_Extent.y;
                block.extentZ[k] = box.m_Extent.z;
            }
            // Kept with the bounds: a kept lane's length is what this gives it again.
            _mm_store_ps(block.extentLength,
                         ShadowSplitLanes::ExtentLength(BoxLanes(_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_load_ps(block.extentX),
                                                                 _mm_load_ps(block.extentY), _mm_load_ps(block.extentZ))));
        }
        const BoxLanes lanes(_mm_load_ps(block.centerX), _mm_load_ps(block.centerY), _mm_load_ps(block.centerZ), _mm_load_ps(block.extentX),
                             _mm_load_ps(block.extentY), _mm_load_ps(block.extentZ));
        const int inside = ~state.planes.OutsideMask(lanes, planeCount) & valid;
        if (inside == 0)
            continue;
        const int inSplit = testSplit ? ~state.split.OutsideMask(lanes, _mm_load_ps(block.extentLength)) : 15;
        alignas(16) uint32_t keys[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(keys), state.depthKeys.Keys(lanes.cx, lanes.cy, lanes.cz));
        int keep = 0;
        // The visibility bytes of kept casters to mark, 0xFF each.
        uint32_t markBytes = 0;
        // The common block: four nodes with kept facts and no LOD group. Their filters without a
        // branch per node.
        int pending = inside;
        if (kept == 15 && (nodes[g].lodMask | nodes[g + 1].lodMask | nodes[g + 2].lodMask | nodes[g + 3].lodMask) == 0)
        {
            int passing = 0;
            for (int k = 0; k < 4; k++)
            {
                const SceneNode& node = nodes[g + k];
                const bool passes =
                    ((layerMask >> (uint32_t(node.layer) & 31u)) & 1u) != 0 && node.removalPending == 0 && (block.flags[k] & castMask) == kCasterNodeCasts;
                passing |= int(passes) << k;
            }
            keep = inside & passing;
            pending = 0;
            markBytes = kLaneBytes[keep];
            const __m128i draws = _mm_load_si128(reinterpret_cast<const __m128i*>(block.draw));
            int left = keep;
            if (keep == 15 && (inSplit & 15) == 15 && _mm_movemask_epi8(_mm_cmpeq_epi32(draws, _mm_set1_epi32(block.draw[0]))) == 0xFFFF)
            {
                // Four casters of one draw, all in the split: their records four at a time.
                static_assert(sizeof(ShadowCasterSortRecord) == 16 && offsetof(ShadowCasterSortRecord, casterIndex) == 8 &&
                                  offsetof(ShadowCasterSortRecord, passIndex) == 12,
                              "a record is its key's low and high words, caster and draw");
                if (block.draw[0] != lastDraw)
                {
                    lastStateBits = state.StateBits(block.draw[0]);
                    lastDraw = block.draw[0];
                }
                const __m128i low = _mm_or_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(block.sortBits)),
                                                 _mm_load_si128(reinterpret_cast<const __m128i*>(keys)));
                const __m128i high = _mm_set1_epi32(int32_t(lastStateBits >> 32));
                const __m128i casters = _mm_add_epi32(_mm_set1_epi32(int32_t(rendererCount)), _mm_setr_epi32(0, 1, 2, 3));
                const __m128i keys01 = _mm_unpacklo_epi32(low, high), keys23 = _mm_unpackhi_epi32(low, high);
                const __m128i names01 = _mm_unpacklo_epi32(casters, draws), names23 = _mm_unpackhi_epi32(casters, draws);
                __m128i* out = reinterpret_cast<__m128i*>(records + recordCount);
                _mm_storeu_si128(out, _mm_unpacklo_epi64(keys01, names01));
                _mm_storeu_si128(out + 1, _mm_unpackhi_epi64(keys01, names01));
                _mm_storeu_si128(out + 2, _mm_unpacklo_epi64(keys23, names23));
                _mm_storeu_si128(out + 3, _mm_unpackhi_epi64(keys23, names23));
                recordCount += 4;
                for (int k = 0; k < 4; k++)
                    renderers[rendererCount + size_t(k)] = nodes[g + k].renderer;
                _mm_storeu_si128(reinterpret_cast<__m128i*>(casterNodeOut + rendererCount), _mm_add_epi32(_mm_set1_epi32(g), _mm_setr_epi32(0, 1, 2, 3)));
                rendererCount += 4;
                left = 0;
            }
            for (; left != 0; left &= left - 1)
            {
                const int k = __builtin_ctz(unsigned(left));
                keptCaster(block, k, g + k, keys, inSplit);
            }
        }
        for (; pending != 0; pending &= pending - 1)
        {
            const int k = __builtin_ctz(unsigned(pending));
            const int index = g + k;
            const SceneNode& node = nodes[index];
            const size_t splitBit = size_t((inSplit >> k) & 1);
            if (((kept >> k) & 1) != 0)
            {
                // The node filter, and the caster filter from the kept flags.
                if (!filter.PassesNode(node) || (block.flags[k] & castMask) != kCasterNodeCasts)
                    continue;
                markBytes |= 0xFFu << (8 * k);
                keptCaster(block, k, index, keys, inSplit);
                keep |= 1 << k;
                continue;
            }
            if (node.renderer != nullptr && !node.renderer->GetCastShadows())
            {
                // Never a caster until its renderer casts again (which the scene learns).
                block.draw[k] = -1;
                block.flags[k] = 0;
                keptBytes[index] = 1;
                continue;
            }
            if (!filter(node))
                continue;
            const uint8_t marked = uint8_t(visibility[index] | kVisibleThisFrame);
            visibility[index] = marked;
            due |= marked == kVisibleThisFrame;
            BaseRenderer* renderer = node.renderer;
            renderer->UpdateTransformInfoIfDirty();
            const ShadowCasterNodeSlot slot{&block, k, keptBytes + index};
            state.recordCount = recordCount;
            state.rendererCount = rendererCount;
            const bool casts = CollectResolvedDirectionalCaster(state, *renderer, renderer->GetTransformType(), keys[k], splitBit != 0, &slot);
            recordCount = state.recordCount;
            rendererCount = state.rendererCount;
            records = state.out->records.data();
            if (casts)
            {
                casterNodeOut[rendererCount - 1] = index;
                keep |= 1 << k;
            }
        }
        if (markBytes != 0)
        {
            if (valid == 15)
            {
                uint32_t bytes;
                std::memcpy(&bytes, visibility + g, 4);
                bytes |= markBytes & 0x01010101u;
                std::memcpy(visibility + g, &bytes, 4);
                // A marked byte now exactly kVisibleThisFrame: a zero byte of this word.
                const uint32_t exact = (bytes ^ 0x01010101u) | ~markBytes;
                due |= ((exact - 0x01010101u) & ~exact & 0x80808080u) != 0;
            }
            else
            {
                for (int k = 0; k < 4; k++)
                {
                    if (((markBytes >> (8 * k)) & 1) == 0)
                        continue;
                    const uint8_t marked = uint8_t(visibility[g + k] | kVisibleThisFrame);
                    visibility[g + k] = marked;
                    due |= marked == kVisibleThisFrame;
                }
            }
        }
        if (keep != 0)
        {
            // Every caster's bounds: lanes of other nodes take no part.
            __m128 minX = _mm_sub_ps(lanes.cx, lanes.ex), minY = _mm_sub_ps(lanes.cy, lanes.ey), minZ = _mm_sub_ps(lanes.cz, lanes.ez);
            __m128 maxX = _mm_add_ps(lanes.cx, lanes.ex), maxY = _mm_add_ps(lanes.cy, lanes.ey), maxZ = _mm_add_ps(lanes.cz, lanes.ez);
            if (keep != 15)
            {
                const __m128 take = _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(_mm_set1_epi32(keep), laneBits), laneBits));
                const __m128 minusInfinity = _mm_sub_ps(_mm_setzero_ps(), infinity);
                const auto only = [&take](__m128 value, __m128 otherwise) { return _mm_or_ps(_mm_and_ps(take, value), _mm_andnot_ps(take, otherwise)); };
                minX = only(minX, infinity);
                minY = only(minY, infinity);
                minZ = only(minZ, infinity);
                maxX = only(maxX, minusInfinity);
                maxY = only(maxY, minusInfinity);
                maxZ = only(maxZ, minusInfinity);
            }
            casterLanes.lowX = _mm_min_ps(casterLanes.lowX, minX);
            casterLanes.lowY = _mm_min_ps(casterLanes.lowY, minY);
            casterLanes.lowZ = _mm_min_ps(casterLanes.lowZ, minZ);
            casterLanes.highX = _mm_max_ps(casterLanes.highX, maxX);
            casterLanes.highY = _mm_max_ps(casterLanes.highY, maxY);
            casterLanes.highZ = _mm_max_ps(casterLanes.highZ, maxZ);
        }
    }
    state.recordCount = recordCount;
    state.rendererCount = rendererCount;
    casterNodes.resize_uninitialized(rendererCount);
    casterLanes.Merge(casterBounds);
    state.due |= due;
}
#endif
} // namespace

bool CollectDirectionalShadowCasters(const Light& light, const ShadowCullData& data, bool excludeLightmapped, RendererScene& scene,
                                     const ShadowCasterSplitTest& split, MinMaxAABB& visibleCasterBounds, ShadowCasterDrawList& out)
{
#if defined(__SSE2__)
    int (*const getRendererKind)(BaseRenderer*) = GetRenderingHooks().getRendererKind;
    if (light.GetType() != kLightKindDirectional || data.cullingParameters == nullptr || data.replacementShader != nullptr || getRendererKind == nullptr)
        return false;
    ShadowCasterCullSetup setup;
    PrepareShadowCasterCulling(light, data, excludeLightmapped, setup);
    const SceneCullingParameters& parameters = setup.parameters;
    if (setup.viaOcclusion || !setup.filter.foldNodeFilter || setup.anyLayerCullDistance ||
        parameters.renderers[kStaticRenderers].nodes != scene.GetNodes() || parameters.renderers[kDynamicRenderers].nodes != scene.GetDynamicNodes())
        return false;

    // The scene's two lists are its nodes, static ones first: walked as one.
    if (parameters.renderers[kStaticRenderers].rendererCount != scene.GetStaticNodeCount() ||
        parameters.renderers[kDynamicRenderers].rendererCount != scene.GetDynamicNodeCount())
        return false;

    const MinMaxAABB visibleStart = visibleCasterBounds;
    size_t nodeCount = 0;
    for (const RendererCullData& cullData : parameters.renderers)
        nodeCount += cullData.nodes != nullptr ? size_t(std::max(cullData.rendererCount, 0)) : 0;
    ShadowCasterTable& table = scene.GetShadowCasterTable();
    static uint32_t s_PassStamp = 0;
    DynamicArray<int32_t> casterNodes(kMemTempAlloc);
    // Became-visible events may change what casters draw with (or destroy it): when the pass sent
    // some, it runs again over what they left; the second pass marks no node anew.
    for (int attempt = 0; attempt < 2; attempt++)
    {
        // Distinct draws rarely outnumber the nodes; when they do (custom properties changing
        // every frame, say) the table starts again.
        if (table.Refresh(GetDrawBindingGeneration(), 4 * nodeCount + 1024))
            scene.ForgetAllCasterFacts();
        s_PassStamp = s_PassStamp + 1 == 0 ? 1 : s_PassStamp + 1;
        out.renderers.resize_uninitialized(nodeCount);
        // One spare: a caster outside the split writes a record it does not count.
        out.records.resize_uninitialized(nodeCount + 1);
        DirectionalCasterCollect state(data, setup, split, getRendererKind, table, s_PassStamp, out, visibleStart);
        state.nodeCount = nodeCount;
        MinMaxAABB sceneCasterBounds;
        CollectDirectionalSceneCasters(state, scene, sceneCasterBounds, casterNodes);
        // The visible casters are those in the camera's view: when the scene's casters all lie
        // well inside it, their bounds are the visible ones; otherwise each is tested.
        if (sceneCasterBounds.IsValid())
        {
            if (ShadowBoundsWellInside(state.cameraPlanes, sceneCasterBounds))
                state.visible.Add(sceneCasterBounds);
            else
            {
                const AABB* sceneBounds = scene.GetBounds();
                const float nan = std::numeric_limits<float>::quiet_NaN();
                const AABB none(Vector3f(nan, nan, nan), Vector3f(nan, nan, nan));
                for (size_t c = 0; c < casterNodes.size(); c += 4)
                {
                    const auto box = [&](size_t i) -> const AABB& { return i < casterNodes.size() ? sceneBounds[casterNodes[i]] : none; };
                    state.visible.Add4(state.cameraPlanes, BoxLanes(box(c), box(c + 1), box(c + 2), box(c + 3)),
                                       _mm_castsi128_ps(_mm_set1_epi32(-1)));
                }
            }
        }
        for (int l = 0; l < kCullListCount; l++)
        {
            const RendererCullData& cullData = parameters.renderers[l];
            if (l != kStaticRenderers && l != kDynamicRenderers && cullData.rendererCount > 0 && cullData.nodes != nullptr)
                CollectDirectionalCasterList(state, cullData.nodes, cullData.bounds, cullData.rendererCount);
        }
        out.renderers.resize_uninitialized(state.rendererCount);
        out.records.resize_uninitialized(state.recordCount);
        out.keptDraws = table.GetDraws();
        visibleCasterBounds = visibleStart;
        state.visible.Merge(visibleCasterBounds);
        if (!state.due)
            break;
        scene.NotifyMarkedVisible(nullptr, true, false);
    }
    return true;
#else
    (void)light;
    (void)data;
    (void)excludeLightmapped;
    (void)scene;
    (void)split;
    (void)visibleCasterBounds;
    (void)out;
    return false;
#endif
}

void CalculateShadowCasterSplitMasks(DynamicArray<ShadowCaster>& casters, const ShadowSplitInfo* splits, int splitCount,
                                     const Matrix4x4f& lightRotation, const Vector3f& lightDirection, const ShadowCullData& data)
{
    (void)lightDirection;
    (void)data;
    const int projection = GetShadowProjection();
    if (projection == 0 && splitCount == 1)
        return;
    const int allSplits = (1 << splitCount) - 1;
    if (projection != 1)
    {
        for (ShadowCaster& caster : casters)
            caster.splitMask = allSplits;
        return;
    }
    // Light space: x and y along the light's right and up axes.
    const Vector3f right = lightRotation.GetAxisX();
    const Vector3f up = lightRotation.GetAxisY();
    if (splitCount == 1)
    {
        // The one split the maps draw: its sphere read once, not per caster.
        if (!splits[0].enabled)
        {
            for (ShadowCaster& caster : casters)
                caster.splitMask = allSplits;
            return;
        }
        const Vector3f sphereCenter = splits[0].sphereCenter;
        const float sphereRadius = splits[0].sphereRadius;
        size_t first = 0;
#if defined(__SSE2__)
        // Four casters at a time, with the scalar loop's arithmetic in the same order per lane.
        const ShadowSplitLanes splitLanes(right, up, sphereCenter, sphereRadius);
        ShadowCaster* casterData = casters.data();
        for (; first + 4 <= casters.size(); first += 4)
        {
            const int outside = splitLanes.OutsideMask(BoxLanes(*casterData[first].worldAABB, *casterData[first + 1].worldAABB,
                                                                *casterData[first + 2].worldAABB, *casterData[first + 3].worldAABB));
            for (int k = 0; k < 4; k++)
                casterData[first + size_t(k)].splitMask = (outside >> k) & 1 ? 0 : 1;
        }
#endif
        for (size_t c = first; c < casters.size(); c++)
        {
            ShadowCaster& caster = casters[c];
            const AABB& bounds = *caster.worldAABB;
            const Vector3f offset = bounds.GetCenter() - sphereCenter;
            const float dx = Dot(right, offset);
            const float dy = Dot(up, offset);
            const float reach = Magnitude(bounds.GetExtent()) + sphereRadius;
            caster.splitMask = dx * dx + dy * dy > reach * reach ? 0 : 1;
        }
        return;
    }
    for (ShadowCaster& caster : casters)
    {
        int mask = allSplits;
        const Vector3f center = caster.worldAABB->GetCenter();
        const float extent = Magnitude(caster.worldAABB->GetExtent());
        for (int s = 0; s < splitCount; s++)
        {
            if (!splits[s].enabled)
                continue;
            const Vector3f offset = center - splits[s].sphereCenter;
            const float dx = Dot(right, offset);
            const float dy = Dot(up, offset);
            const float reach = extent + splits[s].sphereRadius;
            if (dx * dx + dy * dy > reach * reach)
                mask &= ~(1 << s);
        }
        caster.splitMask = mask;
    }
}

void InstallShadowCulling()
{
    GetRenderingModules().setupShadowCullData = &SetupShadowCullDataForCamera;
}
