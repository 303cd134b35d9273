#include "Runtime/Rendering/LightCulling.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <immintrin.h>
#include <limits>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Geometry/BoundingUtils.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Geometry/Sphere.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/CameraUtil.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightCullingOcclusion.h"
#include "Runtime/Rendering/LightManager.h"
#include "Runtime/Rendering/LightProbes.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Rendering/ShadowCulling.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Simd/SimdLevel.h"
#include "Runtime/Transform/Transform.h"

namespace lightCullingDetail
{
const float kInfinity = std::numeric_limits<float>::infinity();

struct LocalLight
{
    Light* light;
    Vector3f center;
    float radius;
    float fade;
};

Matrix4x4f LightToWorld(const Light& light)
{
    GameObject* gameObject = light.GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform != nullptr)
        return transform->GetLocalToWorldMatrixNoScale();
    Matrix4x4f identity;
    identity.SetIdentity();
    return identity;
}

int LightLightmapMode(const Light& light)
{
    if (light.GetType() == kLightKindArea)
        return 2;
    return light.GetActuallyLightmapped() ? light.GetLightmappingMode() : 0;
}

// The light's screen rectangle (viewport-relative), empty when nothing of its volume lies in
// front of the near plane.
Rectf LightScreenRect(const Light& light, const LightCullView& view, const Matrix4x4f& worldToClip, const Vector3f* pyramid)
{
    const float range = light.GetRange();
    const float f = Dot(view.viewDirection, view.position) + view.nearDistance;
    const Plane plane(view.viewDirection, -(f + 1e-4f * (range + std::fabs(f))));
    Vector3f vertices[24];
    uint8_t counts[6];
    int polygons = 0;
    int v = 0;
    if (light.GetType() == kLightKindSpot)
    {
        for (int i = 1; i <= 4; i++)
            vertices[v++] = pyramid[i];
        counts[polygons++] = 4;
        for (int i = 1; i <= 4; i++)
        {
            vertices[v++] = pyramid[0];
            vertices[v++] = pyramid[i];
            vertices[v++] = pyramid[i == 4 ? 1 : i + 1];
            counts[polygons++] = 3;
        }
    }
    else
    {
        Vector3f corners[8];
        GetAABBCorners(AABB(light.GetWorldPosition(), Vector3f(range, range, range)), corners);
        // Corner i has bit 0 for +x, bit 1 for +y, bit 2 for +z (see GetAABBCorners).
        static const int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (const auto& face : kFaces)
        {
            for (int i = 0; i < 4; i++)
                vertices[v++] = corners[face[i]];
            counts[polygons++] = 4;
        }
    }
    MinMaxAABB bounds;
    CalculateProjectedBounds(vertices, counts, polygons, plane, worldToClip, bounds);
    if (!(bounds.m_Max.x > bounds.m_Min.x || bounds.m_Max.y > bounds.m_Min.y))
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    return Rectf((bounds.m_Min.x + 1.0f) * 0.5f, (bounds.m_Min.y + 1.0f) * 0.5f, (bounds.m_Max.x - bounds.m_Min.x) * 0.5f,
                 (bounds.m_Max.y - bounds.m_Min.y) * 0.5f);
}

void FillLocalEntry(ActiveLight& entry, const LocalLight& local, const LightCullView& view, const Vector3f* pyramid, bool hasPyramid)
{
    const Light& light = *local.light;
    const float range = light.GetRange();
    const float t = Dot(view.viewDirection, local.center - view.position);
    float nearest = t - range;
    if (light.GetType() == kLightKindPoint || !hasPyramid)
    {
        entry.bounds = AABB(local.center, Vector3f(range, range, range));
        entry.touchesNearPlane = t - 1.27f * range <= view.nearDistance * 1.001f;
        entry.touchesFarPlane = t + 1.27f * range >= view.farDistance * 0.999f;
    }
    else
    {
        MinMaxAABB box;
        float minDepth = kInfinity, maxDepth = -kInfinity;
        for (int i = 0; i < 5; i++)
        {
            box.Encapsulate(pyramid[i]);
            const float depth = Dot(view.viewDirection, pyramid[i] - view.position);
            minDepth = std::min(minDepth, depth);
            maxDepth = std::max(maxDepth, depth);
        }
        entry.bounds = AABB(box.GetCenter(), box.GetExtent());
        entry.touchesNearPlane = minDepth <= view.nearDistance * 1.001f;
        entry.touchesFarPlane = maxDepth >= view.farDistance * 0.999f;
        nearest = std::max(t - range, minDepth);
        if (nearest > view.farDistance)
        {
            entry.onScreen = false;
            entry.screenRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
        }
    }
    entry.shadowsVisible = nearest < view.shadowDistance && view.shadowDistance > view.nearDistance;
    if (entry.lightmapMode == 1 && !entry.shadowsVisible)
    {
        entry.onScreen = false;
        entry.screenRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    }
}

ActiveLight MakeEntry(Light& light)
{
    ActiveLight entry;
    entry.light = &light;
    entry.lightmapMode = LightLightmapMode(light);
    entry.cullingMask = light.GetCullingMask();
    entry.hasCookie = light.GetCookie() != nullptr;
    entry.renderMode = light.GetRenderMode();
    entry.type = light.GetType();
    entry.baseImportance = GetLightImportance(light);
    if (entry.type == kLightKindDirectional && light.GetShadowSettings().m_Type != 0)
        entry.baseImportance *= 16.0f;
    entry.position = light.GetWorldPosition();
    const float range = light.GetRange();
    entry.attenuationFactor = 25.0f / (range * range);
    return entry;
}

float RenderModeBias(int renderMode)
{
    return renderMode == kLightRenderImportant ? 1000.0f : renderMode == kLightRenderNotImportant ? -1000.0f : 0.0f;
}

uint32_t RankedFlags(const ActiveLight& entry)
{
    uint32_t flags = 0;
    if (entry.type == kLightKindDirectional)
        flags |= kRankedDirectional;
    if (entry.hasCookie)
        flags |= kRankedCookie;
    if (entry.renderMode == kLightRenderImportant)
        flags |= kRankedImportant;
    if (entry.renderMode == kLightRenderNotImportant)
        flags |= kRankedNotImportant;
    if (entry.lightmapMode == 0)
        flags |= kRankedNotLightmapped;
    if (entry.offScreen)
        flags |= kRankedOffScreen;
    return flags;
}

float AttenuationAt(float range, float distanceSqr)
{
    return 1.0f / (1.0f + (25.0f / (range * range)) * distanceSqr);
}

// Scratch arrays of the per-renderer selection, reused between calls (main thread only).
DynamicArray<LightImportance>& SelectionScratch()
{
    static DynamicArray<LightImportance> scratch(kMemTempAlloc);
    return scratch;
}

int s_VertexLightKeyword = -1;

int VertexLightKeyword()
{
    if (s_VertexLightKeyword < 0)
        s_VertexLightKeyword = ShaderKeywordMap::Create("VERTEXLIGHT_ON");
    return s_VertexLightKeyword;
}

// A built-in vector found by name once: the per-draw set-up must not search the name table.
struct BuiltinVectorSlot
{
    const char* name;
    int index = -2; // -2 not looked up yet, -1 not a built-in
};

int ResolveBuiltinVectorSlot(BuiltinVectorSlot& slot)
{
    if (!FindBuiltinVectorParam(slot.name, slot.index))
        slot.index = -1;
    return slot.index;
}

// Called for every draw's lights: the caller fetches the device's values once.
inline void SetBuiltinVectorSlot(BuiltinShaderParamValues& params, BuiltinVectorSlot& slot, const Vector4f& value)
{
    const int index = slot.index != -2 ? slot.index : ResolveBuiltinVectorSlot(slot);
    if (index >= 0)
        params.SetVectorParam(index, value);
}

// The forward-base constants found by name: SH (A rgb, B rgb, C), then the four vertex lights'
// positions and attenuations.
BuiltinVectorSlot s_SHSlots[7] = {{"kyrel_SHAr"}, {"kyrel_SHAg"}, {"kyrel_SHAb"}, {"kyrel_SHBr"}, {"kyrel_SHBg"}, {"kyrel_SHBb"}, {"kyrel_SHC"}};
BuiltinVectorSlot s_VertexLightSlots[4] = {{"kyrel_4LightPosX0"}, {"kyrel_4LightPosY0"}, {"kyrel_4LightPosZ0"}, {"kyrel_4LightAtten0"}};

int LightMatrixIndex()
{
    static int s_Index = -2;
    if (s_Index == -2 && !FindBuiltinMatrixParam("_LightMatrix0", s_Index))
        s_Index = -1;
    return s_Index;
}

ColorRGBA ActiveSpaceColor(const ColorRGBA& color)
{
    return GetProjectColorSpace() == 1 ? GammaToLinearSpace(color) : color;
}
} // namespace lightCullingDetail

using namespace lightCullingDetail;

void ActiveLights::Clear()
{
    lights.clear();
    ranked.clear();
    rankedFrom = nullptr;
    hasMainLight = false;
    directionalCount = spotCount = pointCount = offScreenSpotCount = offScreenPointCount = 0;
}

float GetLightImportance(const Light& light)
{
    return light.GetImportance();
}

void FindActiveLights(const SceneCullingParameters& parameters, const LightCullView& view, ActiveLights& out)
{
    out.Clear();
    LightManager* manager = GetLightManagerPtr();
    if (manager == nullptr)
        return;
    const int lightCount = manager->GetLightCount();
    DynamicArray<Light*> directional(kMemTempAlloc);
    DynamicArray<LocalLight> visible(kMemTempAlloc);
    DynamicArray<LocalLight> nearby(kMemTempAlloc);
    directional.reserve(lightCount);
    visible.reserve(lightCount);
    nearby.reserve(lightCount);

    for (LightListNode* node = manager->First(); node != manager->End(); node = node->next)
    {
        Light& light = *static_cast<Light*>(node);
        const int type = light.GetType();
        if (type == kLightKindArea)
            continue;
        if (light.GetActuallyLightmapped() && light.GetLightmappingMode() == 2)
            continue;
        if ((light.GetCullingMask() & parameters.cullingMask) == 0 || light.GetIntensity() < 0.01f || !light.IsValidToRender())
            continue;
        if (type == kLightKindDirectional)
        {
            directional.push_back(&light);
            continue;
        }
        if (type != kLightKindSpot && type != kLightKindPoint)
        {
            ErrorStringObject("Unsupported light type", light.GetInstanceID());
            continue;
        }
        LocalLight local{&light, light.GetWorldPosition(), light.GetRange(), 1.0f};
        if (type == kLightKindSpot)
            local.radius *= light.GetInvCosHalfSpotAngle();
        const float d = DistanceOutsidePlanes(local.center, parameters.cullingPlanes, parameters.cullingPlaneCount);
        if (d < local.radius)
            visible.push_back(local);
        else if (d < 2.0f * local.radius)
        {
            local.fade = 1.0f - (d - local.radius) / local.radius;
            nearby.push_back(local);
        }
    }

    // Visible lights whose light cannot reach what the camera sees through the baked occlusion
    // data are dropped.
    if (parameters.useOcclusionForLights && !visible.empty())
    {
        DynamicArray<OcclusionLightSphere> spheres(kMemTempAlloc);
        spheres.resize_uninitialized(visible.size());
        for (size_t i = 0; i < visible.size(); i++)
            spheres[i] = OcclusionLightSphere{visible[i].center, visible[i].radius};
        DynamicArray<uint8_t> keep(kMemTempAlloc);
        OcclusionCullLights(parameters, spheres.data(), int(spheres.size()), keep);
        size_t kept = 0;
        for (size_t i = 0; i < visible.size(); i++)
            if (keep[i] != 0)
                visible[kept++] = visible[i];
        visible.resize_uninitialized(kept);
    }

    out.lights.reserve(directional.size() + visible.size() + nearby.size());

    // The main light: the most important directional light, shadowed ones counting 16 times.
    int mainIndex = -1;
    float best = 0.0f;
    for (size_t i = 0; i < directional.size(); i++)
    {
        const Light& light = *directional[i];
        float importance = GetLightImportance(light);
        if (light.GetShadowSettings().m_Type != 0)
            importance *= 16.0f;
        if (light.GetRenderMode() == kLightRenderNotImportant || (light.GetActuallyLightmapped() && light.GetLightmappingMode() == 2))
            importance = 0.0f;
        if (importance > best)
        {
            best = importance;
            mainIndex = int(i);
        }
    }
    auto addDirectional = [&](Light& light) {
        ActiveLight entry = MakeEntry(light);
        entry.shadowsVisible = true;
        entry.onScreen = true;
        entry.bounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(kInfinity, kInfinity, kInfinity));
        entry.screenRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
        out.lights.push_back(entry);
    };
    if (mainIndex >= 0)
    {
        addDirectional(*directional[mainIndex]);
        out.hasMainLight = true;
    }
    for (size_t i = 0; i < directional.size(); i++)
        if (int(i) != mainIndex)
            addDirectional(*directional[i]);
    out.directionalCount = directional.size();

    for (int pass = 0; pass < 2; pass++)
    {
        const int wanted = pass == 0 ? kLightKindSpot : kLightKindPoint;
        uint64_t count = 0;
        for (const LocalLight& local : visible)
        {
            Light& light = *local.light;
            if (light.GetType() != wanted)
                continue;
            Vector3f pyramid[5];
            if (wanted == kLightKindSpot)
                CalculateSpotLightPyramid(LightToWorld(light), pyramid, light.GetRange(), light.GetCotanHalfSpotAngle());
            const Rectf rect = LightScreenRect(light, view, parameters.worldToClip, pyramid);
            if (rect.width == 0.0f && rect.height == 0.0f)
            {
                LocalLight moved = local;
                moved.fade = 1.0f;
                nearby.push_back(moved);
                continue;
            }
            if (rect.width <= 1e-5f || rect.height <= 1e-5f)
                continue;
            ActiveLight entry = MakeEntry(light);
            entry.onScreen = true;
            entry.screenRect = rect;
            FillLocalEntry(entry, local, view, pyramid, wanted == kLightKindSpot);
            out.lights.push_back(entry);
            count++;
        }
        (pass == 0 ? out.spotCount : out.pointCount) = count;
    }

    for (int pass = 0; pass < 2; pass++)
    {
        const int wanted = pass == 0 ? kLightKindSpot : kLightKindPoint;
        uint64_t count = 0;
        for (const LocalLight& local : nearby)
        {
            Light& light = *local.light;
            if (light.GetType() != wanted)
                continue;
            Vector3f pyramid[5];
            if (wanted == kLightKindSpot)
                CalculateSpotLightPyramid(LightToWorld(light), pyramid, light.GetRange(), light.GetCotanHalfSpotAngle());
            ActiveLight entry = MakeEntry(light);
            entry.offScreen = true;
            entry.fade = local.fade;
            entry.screenRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
            FillLocalEntry(entry, local, view, pyramid, wanted == kLightKindSpot);
            out.lights.push_back(entry);
            count++;
        }
        (pass == 0 ? out.offScreenSpotCount : out.offScreenPointCount) = count;
    }
    BuildRankedLights(out);
}

void BuildRankedLights(ActiveLights& lights)
{
    const size_t count = lights.lights.size();
    lights.ranked.resize_uninitialized(count);
    for (size_t i = 0; i < count; i++)
    {
        const ActiveLight& entry = lights.lights[i];
        RankedLight& ranked = lights.ranked[i];
        ranked.x = entry.position.x;
        ranked.y = entry.position.y;
        ranked.z = entry.position.z;
        ranked.attenuationFactor = entry.attenuationFactor;
        ranked.baseImportance = entry.baseImportance;
        ranked.renderModeBias = RenderModeBias(entry.renderMode);
        ranked.flags = RankedFlags(entry);
        ranked.fallsOffMask = entry.type != kLightKindDirectional ? ~0u : 0u;
    }
    lights.rankedFrom = lights.lights.data();
}

void CullPerObjectLights(const ActiveLights& lights, const VisibleNode& node, int rendererType, uint32_t layerMask, bool excludeMixed,
                         bool dualLightmaps, DynamicArray<int32_t>& indices)
{
    const int count = int(lights.lights.size());
    for (int i = 0; i < count; i++)
    {
        const ActiveLight& entry = lights.lights[i];
        if ((excludeMixed && entry.lightmapMode == 1 && !dualLightmaps) || (entry.cullingMask & layerMask) == 0)
            continue;
        if (entry.type == kLightKindSpot)
        {
            if (!IntersectAABBAABB(node.worldAABB, entry.bounds))
                continue;
            const Light& light = *entry.light;
            const float range = light.GetRange();
            Matrix4x4f projection;
            projection.SetPerspectiveCotan(light.GetCotanHalfSpotAngle(), std::max(range * 1e-5f, 1e-4f), range);
            Matrix4x4f flip;
            flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
            Matrix4x4f a, b, m;
            MultiplyMatrices4x4(projection, flip, a);
            MultiplyMatrices4x4(a, light.GetWorldToLightMatrix(), b);
            MultiplyMatrices4x4(b, node.worldMatrix, m);
            Plane planes[6];
            ExtractProjectionPlanes(m, planes);
            if (!IntersectAABBFrustum(node.localAABB, planes))
                continue;
        }
        else if (entry.type == kLightKindPoint)
        {
            if (!IntersectAABBAABB(node.worldAABB, entry.bounds))
                continue;
            if (rendererType != kRendererSprite)
            {
                const Light& light = *entry.light;
                const Vector3f offset = light.GetWorldPosition() - node.worldMatrix.GetPosition();
                const float s2 = node.inverseScale * node.inverseScale;
                const Vector3f center(Dot(offset, node.worldMatrix.GetAxisX()) * s2, Dot(offset, node.worldMatrix.GetAxisY()) * s2,
                                      Dot(offset, node.worldMatrix.GetAxisZ()) * s2);
                if (!IntersectAABBSphere(node.localAABB, Sphere(center, light.GetRange() * node.inverseScale)))
                    continue;
            }
        }
        indices.push_back(i);
    }
}

namespace lightCullingDetail
{
// A float's bits turned into an unsigned key that sorts highest importance first: the sign
// bit flipped for positive values, all bits for negative ones, then inverted. Negative zero is
// folded into zero first so that the two compare equal, as they do as floats.
inline uint64_t DescendingKey(float importance, uint32_t position)
{
    importance += 0.0f;
    uint32_t bits;
    std::memcpy(&bits, &importance, sizeof(bits));
    const uint32_t ascending = bits ^ (uint32_t(int32_t(bits) >> 31) | 0x80000000u);
    return (uint64_t(~ascending) << 32) | position;
}

inline void CompareSwap(uint64_t& a, uint64_t& b)
{
    const uint64_t low = a < b ? a : b;
    const uint64_t high = a < b ? b : a;
    a = low;
    b = high;
}

// Eight keys in 19 branch-free compare-exchanges; the position in the low bits keeps equal
// importances in list order.
inline void SortEightKeys(uint64_t* k)
{
    CompareSwap(k[0], k[2]);
    CompareSwap(k[1], k[3]);
    CompareSwap(k[4], k[6]);
    CompareSwap(k[5], k[7]);
    CompareSwap(k[0], k[4]);
    CompareSwap(k[1], k[5]);
    CompareSwap(k[2], k[6]);
    CompareSwap(k[3], k[7]);
    CompareSwap(k[0], k[1]);
    CompareSwap(k[2], k[3]);
    CompareSwap(k[4], k[5]);
    CompareSwap(k[6], k[7]);
    CompareSwap(k[2], k[4]);
    CompareSwap(k[3], k[5]);
    CompareSwap(k[1], k[4]);
    CompareSwap(k[3], k[6]);
    CompareSwap(k[1], k[2]);
    CompareSwap(k[3], k[4]);
    CompareSwap(k[5], k[6]);
}
} // namespace lightCullingDetail

void SortLightsByImportance(DynamicArray<LightImportance>& scratch, const int32_t* indices, int count, const ActiveLights& lights,
                            const Vector3f& objectPosition)
{
    scratch.resize_uninitialized(count);
    LightImportance* pairs = scratch.data();
    const ActiveLight* entries = lights.lights.data();
    if (count <= 8)
    {
        float importance[8];
        uint64_t keys[8];
        for (int i = 0; i < 8; i++)
        {
            keys[i] = ~uint64_t(0);
            if (i >= count)
                continue;
            const ActiveLight& entry = entries[indices[i]];
            float value = entry.baseImportance;
            if (entry.type != kLightKindDirectional)
                value *= 1.0f / (1.0f + entry.attenuationFactor * SqrMagnitude(entry.position - objectPosition));
            if (entry.renderMode == kLightRenderImportant)
                value += 1000.0f;
            else if (entry.renderMode == kLightRenderNotImportant)
                value -= 1000.0f;
            importance[i] = value;
            keys[i] = DescendingKey(value, uint32_t(i));
        }
        // Packed integer keys through a sorting network: no mispredicted branches, and the
        // position in the key keeps equal importances in list order.
        SortEightKeys(keys);
        for (int i = 0; i < count; i++)
        {
            const uint32_t from = uint32_t(keys[i]);
            pairs[i].index = indices[from];
            pairs[i].importance = importance[from];
        }
        return;
    }
    for (int i = 0; i < count; i++)
    {
        const ActiveLight& entry = entries[indices[i]];
        float importance = entry.baseImportance;
        if (entry.type != kLightKindDirectional)
            importance *= 1.0f / (1.0f + entry.attenuationFactor * SqrMagnitude(entry.position - objectPosition));
        if (entry.renderMode == kLightRenderImportant)
            importance += 1000.0f;
        else if (entry.renderMode == kLightRenderNotImportant)
            importance -= 1000.0f;
        pairs[i].index = indices[i];
        pairs[i].importance = importance;
    }
    if (count > 16)
    {
        std::sort(pairs, pairs + count, [](const LightImportance& a, const LightImportance& b) { return a.importance > b.importance; });
        return;
    }
    // A few more lights: a plain (stable) insertion sort beats the general one.
    for (int i = 1; i < count; i++)
    {
        const LightImportance moving = pairs[i];
        int j = i;
        for (; j > 0 && pairs[j - 1].importance < moving.importance; j--)
            pairs[j] = pairs[j - 1];
        pairs[j] = moving;
    }
}

void AddLightToSH(const VisibleNode& node, const Light& light, ForwardLightsBlock& block, float weight)
{
    const Vector3f center = node.worldAABB.GetCenter();
    Vector3f direction;
    float intensity = light.GetIntensity();
    if (light.GetType() == kLightKindDirectional)
        direction = light.GetCachedDirectionTowardsLight();
    else
    {
        const Vector3f toLight = light.GetWorldPosition() - center;
        const float length = Magnitude(toLight);
        direction = length < 1e-5f ? Vector3f(0.0f, 0.0f, 0.0f) : toLight / length;
        const float range = light.GetRange();
        const Vector3f extents = node.localAABB.GetExtent() / node.inverseScale;
        const float e2 = SqrMagnitude(extents);
        if (e2 > range * range)
            intensity *= range * range / e2;
        intensity *= AttenuationAt(range, std::max(e2, SqrMagnitude(toLight)));
    }
    const ColorRGBA color = ActiveSpaceColor(light.GetColor());
    const float x = direction.x, y = direction.y, z = direction.z;
    const float basis[9] = {0.2820948f, -0.4886025f * y, 0.4886025f * z, -0.4886025f * x, 1.0925485f * x * y, -1.0925485f * y * z,
                            0.9461747f * (z * z - 1.0f / 3.0f), -1.0925485f * x * z, 0.5462742f * (x * x - y * y)};
    const float channels[3] = {color.r, color.g, color.b};
    for (int c = 0; c < 3; c++)
    {
        const float s = 2.0f * weight * intensity * channels[c] * 2.956793f;
        for (int k = 0; k < 9; k++)
            block.sh[3 * k + c] += s * basis[k];
    }
}

namespace lightCullingDetail
{
// A renderer's lights ranked highest first: the ActiveLights index, entry, importance and
// kRanked* flags of the r-th light at r.
struct RankedLights
{
    const int32_t* index;
    const ActiveLight* const* entry;
    const float* importance;
    const uint32_t* flags;

    int IndexAt(int r) const { return index[r]; }
    const ActiveLight* EntryAt(int r) const { return entry[r]; }
    float ImportanceAt(int r) const { return importance[r]; }
    uint32_t FlagsAt(int r) const { return flags[r]; }
};

// A short list's ranking (at most eight lights). The entries have room for the four vertex
// lights read from any start up to the eighth, so that the vertex run is copied as one block.
struct ShortRanking
{
    alignas(32) int32_t index[8];
    alignas(32) float importance[8];
    alignas(32) uint32_t flags[8];
    alignas(32) const ActiveLight* entry[8 + kMaxForwardVertexLights];
};

// The general path's arrays.
struct RankedScratchArrays
{
    DynamicArray<int32_t> index{kMemTempAlloc};
    DynamicArray<const ActiveLight*> entry{kMemTempAlloc};
    DynamicArray<float> importance{kMemTempAlloc};
    DynamicArray<uint32_t> flags{kMemTempAlloc};
};

RankedScratchArrays& RankedScratch()
{
    static RankedScratchArrays scratch;
    return scratch;
}

// Light J goes ahead of light i when its key is smaller, or equal with J < i (equal importances
// keep list order): adds 1 to the rank of every light it goes ahead of. Eight such steps give
// each light's place without a branch, and with the same order the packed keys give. The half
// without J is all before or all after it, so it needs one comparison: a light of the upper half
// counts J unless J's key is larger, which is 1 plus the all-ones of that test (the 1 is added
// once for the four J of the lower half, by the caller).
template <int J>
inline void CountLightsAhead(const __m128i* key, __m128i* rank)
{
    constexpr int own = J / 4;
    const __m128i k = _mm_shuffle_epi32(key[own], _MM_SHUFFLE(J % 4, J % 4, J % 4, J % 4));
    const __m128i later = _mm_setr_epi32(4 * own > J ? -1 : 0, 4 * own + 1 > J ? -1 : 0, 4 * own + 2 > J ? -1 : 0, 4 * own + 3 > J ? -1 : 0);
    rank[own] = _mm_sub_epi32(rank[own], _mm_or_si128(_mm_cmpgt_epi32(key[own], k), _mm_and_si128(_mm_cmpeq_epi32(key[own], k), later)));
    if constexpr (own == 0)
        rank[1] = _mm_add_epi32(rank[1], _mm_cmpgt_epi32(k, key[1]));
    else
        rank[0] = _mm_sub_epi32(rank[0], _mm_cmpgt_epi32(key[0], k));
}

static_assert(sizeof(RankedLight) == 32, "a ranked light is loaded as two 16-byte halves or one 32-byte row");

// Up to eight lights ranked from the camera's RankedLight table, four lanes at a time: the same
// arithmetic in the same order as SortLightsByImportance, so importances match it bit for bit,
// and the same key order (importance, then list position), so the order does too. The lanes are
// the list's positions: importance and flags are written per lane, order by rank. Returns the
// number of lights before the first off-screen one, which is how many are ranked; anyFlags gets
// the union of their flags.
int RankUpToEightLights(const RankedLight* table, const int32_t* indices, int count, const Vector3f& at, float* value, uint32_t* flags,
                        int32_t* order, uint32_t& anyFlags)
{
    static const RankedLight kPadding = {};
    const RankedLight* rows[8];
    if (count == 8)
    {
        for (int i = 0; i < 8; i++)
            rows[i] = &table[indices[i]];
    }
    else
    {
        for (int i = 0; i < 8; i++)
            rows[i] = i < count ? &table[indices[i]] : &kPadding;
    }

    alignas(16) uint32_t descending[8];
    const __m128 ox = _mm_set1_ps(at.x), oy = _mm_set1_ps(at.y), oz = _mm_set1_ps(at.z);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128i signBit = _mm_set1_epi32(int32_t(0x80000000u));
    const __m128i offScreen = _mm_set1_epi32(kRankedOffScreen);
    int offScreenLanes = 0;
    for (int h = 0; h < 2; h++)
    {
        const RankedLight* const* r = rows + 4 * h;
        __m128 x = _mm_loadu_ps(&r[0]->x), y = _mm_loadu_ps(&r[1]->x), z = _mm_loadu_ps(&r[2]->x), attenuation = _mm_loadu_ps(&r[3]->x);
        _MM_TRANSPOSE4_PS(x, y, z, attenuation);
        __m128 base = _mm_loadu_ps(&r[0]->baseImportance), bias = _mm_loadu_ps(&r[1]->baseImportance),
               flagBits = _mm_loadu_ps(&r[2]->baseImportance), fallsOff = _mm_loadu_ps(&r[3]->baseImportance);
        _MM_TRANSPOSE4_PS(base, bias, flagBits, fallsOff);
        const __m128 dx = _mm_sub_ps(x, ox), dy = _mm_sub_ps(y, oy), dz = _mm_sub_ps(z, oz);
        const __m128 d2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
        const __m128 falloff = _mm_div_ps(one, _mm_add_ps(one, _mm_mul_ps(attenuation, d2)));
        // Directional lights keep their base importance exactly (no multiply at all).
        const __m128 scaled = _mm_or_ps(_mm_and_ps(fallsOff, _mm_mul_ps(base, falloff)), _mm_andnot_ps(fallsOff, base));
        // Adding the bias (0 for automatic lights) also folds -0 into 0, as the keys need.
        const __m128 importance = _mm_add_ps(scaled, bias);
        _mm_storeu_ps(value + 4 * h, importance);
        const __m128i f = _mm_castps_si128(flagBits);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(flags + 4 * h), f);
        const __m128i bits = _mm_castps_si128(importance);
        const __m128i ascending = _mm_xor_si128(bits, _mm_or_si128(_mm_srai_epi32(bits, 31), signBit));
        _mm_store_si128(reinterpret_cast<__m128i*>(descending + 4 * h), _mm_xor_si128(ascending, _mm_set1_epi32(-1)));
        offScreenLanes |= _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_and_si128(f, offScreen), offScreen))) << (4 * h);
    }
    const int n = offScreenLanes != 0 ? std::min(count, __builtin_ctz(unsigned(offScreenLanes))) : count;

    // The descending keys with the sign bit flipped compare as signed integers; lanes from n on
    // take the largest key and, being last in the list, rank after every ranked light.
    const __m128i highest = _mm_set1_epi32(0x7FFFFFFF);
    const __m128i limit = _mm_set1_epi32(n);
    __m128i key[2];
    for (int h = 0; h < 2; h++)
    {
        const __m128i k = _mm_xor_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(descending + 4 * h)), signBit);
        const __m128i ranked = _mm_cmpgt_epi32(limit, _mm_setr_epi32(4 * h, 4 * h + 1, 4 * h + 2, 4 * h + 3));
        key[h] = _mm_or_si128(_mm_and_si128(ranked, k), _mm_andnot_si128(ranked, highest));
    }
    __m128i rank[2] = {_mm_setzero_si128(), _mm_set1_epi32(4)};
    CountLightsAhead<0>(key, rank);
    CountLightsAhead<1>(key, rank);
    CountLightsAhead<2>(key, rank);
    CountLightsAhead<3>(key, rank);
    CountLightsAhead<4>(key, rank);
    CountLightsAhead<5>(key, rank);
    CountLightsAhead<6>(key, rank);
    CountLightsAhead<7>(key, rank);
    alignas(16) int32_t position[8];
    uint32_t any = 0;
    _mm_store_si128(reinterpret_cast<__m128i*>(position), rank[0]);
    _mm_store_si128(reinterpret_cast<__m128i*>(position + 4), rank[1]);
    for (int i = 0; i < n; i++)
    {
        order[position[i]] = i;
        any |= flags[i];
    }
    anyFlags = any;
    return n;
}

// The same ranking eight lanes at a time, for processors with 256-bit integer vectors (chosen
// at run time; the build stays at the x86-64 baseline). Every lane does the same operations in
// the same order, so importances, order and flags match the four-lane version exactly.
// Lane i of the result holds lane (i + S) % 8 of x; swapped is x with its halves exchanged.
template <int S>
__attribute__((target("avx2"), always_inline)) inline __m256i RotateLanes(__m256i x, __m256i swapped)
{
    static_assert(S > 0 && S < 8, "a rotation by one to seven lanes");
    if constexpr (S < 4)
        return _mm256_alignr_epi8(swapped, x, 4 * S);
    else if constexpr (S == 4)
        return swapped;
    else
        return _mm256_alignr_epi8(x, swapped, 4 * (S - 4));
}

// All ones where the light S lanes on (other, the keys rotated by S) goes ahead of the lane's
// own: a smaller key, or an equal one earlier in the list (lanes from 8 - S meet earlier ones).
template <int S>
__attribute__((target("avx2"), always_inline)) inline __m256i OtherGoesAhead(__m256i key, __m256i other)
{
    const __m256i earlier = _mm256_setr_epi32(0 >= 8 - S ? -1 : 0, 1 >= 8 - S ? -1 : 0, 2 >= 8 - S ? -1 : 0, 3 >= 8 - S ? -1 : 0,
                                              4 >= 8 - S ? -1 : 0, 5 >= 8 - S ? -1 : 0, 6 >= 8 - S ? -1 : 0, -1);
    return _mm256_or_si256(_mm256_cmpgt_epi32(key, other), _mm256_and_si256(_mm256_cmpeq_epi32(key, other), earlier));
}

// A lane's rank: how many lights go ahead of it. Each pair is compared once: of two lights
// exactly one goes ahead, so the answer for the light S lanes on (S = 1..3), rotated back by S,
// gives the lane S places before its complement; S = 4 meets the remaining pairs.
// rank = 3 + sum over S of (ahead[i - S] - ahead[i]) - ahead4[i], the masks being -1 or 0.
template <int S>
__attribute__((target("avx2"), always_inline)) inline __m256i AddPairRanks(__m256i key, __m256i swappedKey, __m256i rank)
{
    const __m256i ahead = OtherGoesAhead<S>(key, RotateLanes<S>(key, swappedKey));
    const __m256i back = RotateLanes<8 - S>(ahead, _mm256_permute2x128_si256(ahead, ahead, 0x01));
    return _mm256_add_epi32(rank, _mm256_sub_epi32(back, ahead));
}

// What the eight-lane ranking computes before it writes anything: per lane the importance, the
// flags and the rank (a permutation of 0..7: lanes from n on rank after every ranked light, in
// list order), the number of ranked lights and the union of their flags.
struct EightLaneRanks
{
    __m256 importance;
    __m256i flags;
    __m256i rank;
    int n;
    uint32_t anyFlags;
};

// The body for a full list of eight (kFull: no padding rows to choose) or a shorter one.
template <bool kFull>
__attribute__((target("avx2"), always_inline)) inline EightLaneRanks RankEightLaneValues(const RankedLight* table, const int32_t* indices,
                                                                                          int count, const Vector3f& at)
{
    // Eight records of eight floats, then transposed: one vector per field. Each row is loaded
    // straight from its index (an array of row addresses would go through memory first).
    static const RankedLight kPadding = {};
    __m256 r[8];
    for (int i = 0; i < 8; i++)
        r[i] = _mm256_loadu_ps(kFull || i < count ? &table[indices[i]].x : &kPadding.x);
    __m256 t[8], u[8];
    for (int i = 0; i < 4; i++)
    {
        t[2 * i] = _mm256_unpacklo_ps(r[2 * i], r[2 * i + 1]);
        t[2 * i + 1] = _mm256_unpackhi_ps(r[2 * i], r[2 * i + 1]);
    }
    for (int i = 0; i < 2; i++)
    {
        u[4 * i] = _mm256_shuffle_ps(t[4 * i], t[4 * i + 2], 0x44);
        u[4 * i + 1] = _mm256_shuffle_ps(t[4 * i], t[4 * i + 2], 0xEE);
        u[4 * i + 2] = _mm256_shuffle_ps(t[4 * i + 1], t[4 * i + 3], 0x44);
        u[4 * i + 3] = _mm256_shuffle_ps(t[4 * i + 1], t[4 * i + 3], 0xEE);
    }
    const __m256 x = _mm256_permute2f128_ps(u[0], u[4], 0x20), base = _mm256_permute2f128_ps(u[0], u[4], 0x31);
    const __m256 y = _mm256_permute2f128_ps(u[1], u[5], 0x20), bias = _mm256_permute2f128_ps(u[1], u[5], 0x31);
    const __m256 z = _mm256_permute2f128_ps(u[2], u[6], 0x20), flagBits = _mm256_permute2f128_ps(u[2], u[6], 0x31);
    const __m256 attenuation = _mm256_permute2f128_ps(u[3], u[7], 0x20), fallsOff = _mm256_permute2f128_ps(u[3], u[7], 0x31);

    EightLaneRanks out;
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 dx = _mm256_sub_ps(x, _mm256_set1_ps(at.x)), dy = _mm256_sub_ps(y, _mm256_set1_ps(at.y)), dz = _mm256_sub_ps(z, _mm256_set1_ps(at.z));
    const __m256 d2 = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)), _mm256_mul_ps(dz, dz));
    const __m256 falloff = _mm256_div_ps(one, _mm256_add_ps(one, _mm256_mul_ps(attenuation, d2)));
    const __m256 scaled = _mm256_or_ps(_mm256_and_ps(fallsOff, _mm256_mul_ps(base, falloff)), _mm256_andnot_ps(fallsOff, base));
    out.importance = _mm256_add_ps(scaled, bias);
    out.flags = _mm256_castps_si256(flagBits);
    __m256i f = out.flags;
    const __m256i offScreen = _mm256_set1_epi32(kRankedOffScreen);
    const int offScreenLanes = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(f, offScreen), offScreen)));
    const int n = offScreenLanes != 0 ? std::min(count, __builtin_ctz(unsigned(offScreenLanes))) : count;
    out.n = n;

    const __m256i allButSign = _mm256_set1_epi32(0x7FFFFFFF);
    const __m256i bits = _mm256_castps_si256(out.importance);
    __m256i key = _mm256_xor_si256(_mm256_xor_si256(bits, _mm256_and_si256(_mm256_srai_epi32(bits, 31), allButSign)), _mm256_set1_epi32(-1));
    if (n < 8)
    {
        const __m256i ranked = _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        key = _mm256_or_si256(_mm256_and_si256(ranked, key), _mm256_andnot_si256(ranked, allButSign));
        f = _mm256_and_si256(ranked, f);
    }
    __m128i any = _mm_or_si128(_mm256_castsi256_si128(f), _mm256_extracti128_si256(f, 1));
    any = _mm_or_si128(any, _mm_shuffle_epi32(any, _MM_SHUFFLE(1, 0, 3, 2)));
    any = _mm_or_si128(any, _mm_shuffle_epi32(any, _MM_SHUFFLE(2, 3, 0, 1)));
    out.anyFlags = uint32_t(_mm_cvtsi128_si32(any));

    const __m256i swappedKey = _mm256_permute2x128_si256(key, key, 0x01);
    __m256i rank = _mm256_set1_epi32(3);
    rank = AddPairRanks<1>(key, swappedKey, rank);
    rank = AddPairRanks<2>(key, swappedKey, rank);
    rank = AddPairRanks<3>(key, swappedKey, rank);
    rank = _mm256_sub_epi32(rank, OtherGoesAhead<4>(key, swappedKey));
    out.rank = rank;
    return out;
}

template <bool kFull>
__attribute__((target("avx2"), always_inline)) inline int RankEightLanes(const RankedLight* table, const int32_t* indices, int count,
                                                                        const Vector3f& at, float* value, uint32_t* flags, int32_t* order,
                                                                        uint32_t& anyFlags)
{
    const EightLaneRanks ranks = RankEightLaneValues<kFull>(table, indices, count, at);
    _mm256_storeu_ps(value, ranks.importance);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(flags), ranks.flags);
    anyFlags = ranks.anyFlags;
    alignas(32) int32_t position[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(position), ranks.rank);
    for (int i = 0; i < ranks.n; i++)
        order[position[i]] = i;
    return ranks.n;
}

// The same ranking written in rank order (index, importance, flags and entry of the r-th light
// at r), which is what the light choice reads. The ranks are a permutation of 0..7, so its
// inverse is built in registers and the rows are permuted by it: no scatter through memory and
// no reload of a rank before each read. Each lane puts its number into the 4-bit field of its
// rank; the fields of all lanes, or-ed together, are the inverse.
template <bool kFull>
__attribute__((target("avx2"), always_inline)) inline int RankEightLanesInOrder(const RankedLight* table, const ActiveLight* entries,
                                                                               const int32_t* indices, int count, const Vector3f& at,
                                                                               ShortRanking& out, uint32_t& anyFlags)
{
    const EightLaneRanks ranks = RankEightLaneValues<kFull>(table, indices, count, at);
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i fields = _mm256_sllv_epi32(lanes, _mm256_slli_epi32(ranks.rank, 2));
    __m128i packed = _mm_or_si128(_mm256_castsi256_si128(fields), _mm256_extracti128_si256(fields, 1));
    packed = _mm_or_si128(packed, _mm_shuffle_epi32(packed, _MM_SHUFFLE(1, 0, 3, 2)));
    packed = _mm_or_si128(packed, _mm_shuffle_epi32(packed, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m256i inverse = _mm256_and_si256(_mm256_srlv_epi32(_mm256_broadcastd_epi32(packed), _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28)),
                                             _mm256_set1_epi32(15));
    const __m256i listed = kFull ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(indices))
                                 : _mm256_maskload_epi32(indices, _mm256_cmpgt_epi32(_mm256_set1_epi32(count), lanes));
    const __m256i ranked = _mm256_permutevar8x32_epi32(listed, inverse);
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.index), ranked);
    _mm256_store_ps(out.importance, _mm256_permutevar8x32_ps(ranks.importance, inverse));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.flags), _mm256_permutevar8x32_epi32(ranks.flags, inverse));
    // The entries' addresses, four at a time: entries + index * sizeof(ActiveLight).
    static_assert(sizeof(ActiveLight) < (1u << 16), "an entry's offset is an index times a 16-bit size");
    const __m256i base = _mm256_set1_epi64x(int64_t(reinterpret_cast<uintptr_t>(entries)));
    const __m256i size = _mm256_set1_epi64x(int64_t(sizeof(ActiveLight)));
    const __m256i low = _mm256_cvtepi32_epi64(_mm256_castsi256_si128(ranked));
    const __m256i high = _mm256_cvtepi32_epi64(_mm256_extracti128_si256(ranked, 1));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.entry), _mm256_add_epi64(base, _mm256_mul_epi32(low, size)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.entry + 4), _mm256_add_epi64(base, _mm256_mul_epi32(high, size)));
    anyFlags = ranks.anyFlags;
    return ranks.n;
}

__attribute__((target("avx2"))) inline int RankShortListWide(const RankedLight* table, const ActiveLight* entries, const int32_t* indices,
                                                             int count, const Vector3f& at, ShortRanking& out, uint32_t& anyFlags)
{
    return count == 8 ? RankEightLanesInOrder<true>(table, entries, indices, count, at, out, anyFlags)
                      : RankEightLanesInOrder<false>(table, entries, indices, count, at, out, anyFlags);
}

// Without 256-bit vectors: the four-lane ranking, then its lanes read in rank order.
inline int RankShortList(const RankedLight* table, const ActiveLight* entries, const int32_t* indices, int count, const Vector3f& at,
                         ShortRanking& out, uint32_t& anyFlags)
{
    alignas(16) float importance[8];
    alignas(16) uint32_t flags[8];
    int32_t order[8];
    const int n = RankUpToEightLights(table, indices, count, at, importance, flags, order, anyFlags);
    for (int r = 0; r < n; r++)
    {
        out.index[r] = indices[order[r]];
        out.entry[r] = &entries[out.index[r]];
        out.importance[r] = importance[order[r]];
        out.flags[r] = flags[order[r]];
    }
    return n;
}

__attribute__((target("avx2"))) int RankUpToEightLightsWide(const RankedLight* table, const int32_t* indices, int count, const Vector3f& at,
                                                            float* value, uint32_t* flags, int32_t* order, uint32_t& anyFlags)
{
    return count == 8 ? RankEightLanes<true>(table, indices, count, at, value, flags, order, anyFlags)
                      : RankEightLanes<false>(table, indices, count, at, value, flags, order, anyFlags);
}

// A list of one light (an object lit by the sun alone, say) needs no ranking: the same
// arithmetic as the lanes, in the same order, so the importance is the same to the bit.
inline int RankOneLight(const RankedLight& light, const ActiveLight* entries, int32_t index, const Vector3f& at, ShortRanking& out,
                        uint32_t& anyFlags)
{
    float* value = out.importance;
    uint32_t* flags = out.flags;
    flags[0] = light.flags;
    if ((light.flags & kRankedOffScreen) == kRankedOffScreen)
    {
        anyFlags = 0;
        return 0;
    }
    const float dx = light.x - at.x, dy = light.y - at.y, dz = light.z - at.z;
    const float d2 = (dx * dx + dy * dy) + dz * dz;
    const float falloff = 1.0f / (1.0f + light.attenuationFactor * d2);
    const float scaled = light.fallsOffMask != 0 ? light.baseImportance * falloff : light.baseImportance;
    value[0] = scaled + light.renderModeBias;
    out.index[0] = index;
    out.entry[0] = &entries[index];
    anyFlags = light.flags;
    return 1;
}

// The light choice, compiled once for the x86-64 baseline and once for processors with 256-bit
// integer vectors (kWide), where the short-list ranking is inlined and the rest of the choice
// shares its registers. Both do the same arithmetic in the same order (no fused multiply-add in
// either), so their blocks are the same to the bit.
template <bool kWide>
__attribute__((always_inline)) inline size_t SelectForwardLightsBody(const ForwardLightsRequest& request, DynamicArray<uint8_t>& blocks)
{
    const ActiveLights& lights = *request.lights;
    const VisibleNode& node = *request.node;
    BaseRenderer* renderer = node.renderer;

    LightProbes* probes = GetLightProbes();
    Vector3f probePosition = node.worldAABB.GetCenter();
    int* probeTetIndex = nullptr;
    // The scene's probes first: without them the renderer itself is not touched.
    const bool useProbes = probes != nullptr && !probes->GetTetrahedra().empty() && renderer != nullptr &&
                           renderer->GetRendererType() != kRendererIntermediate && renderer->GetLightProbeUse(probePosition, probeTetIndex);

    // The ranked list. Short lists of the forward passes come straight from the camera's
    // RankedLight table; others go through SortLightsByImportance and the entries.
    const ActiveLight* const entries = lights.lights.data();
    ShortRanking shortList;
    RankedLights ranked{shortList.index, shortList.entry, shortList.importance, shortList.flags};
    uint32_t anyFlags = 0;
    int n;
    const bool shortRanked = request.count <= 8 && !request.vertexLitOnly && lights.HasRankedLights();
    if (shortRanked && request.count == 1)
        n = RankOneLight(lights.ranked[request.indices[0]], entries, request.indices[0], node.worldAABB.GetCenter(), shortList, anyFlags);
    else if (shortRanked)
    {
        if constexpr (kWide)
            n = RankShortListWide(lights.ranked.data(), entries, request.indices, request.count, node.worldAABB.GetCenter(), shortList, anyFlags);
        else
            n = RankShortList(lights.ranked.data(), entries, request.indices, request.count, node.worldAABB.GetCenter(), shortList, anyFlags);
    }
    else
    {
        n = request.count;
        if (!request.vertexLitOnly)
        {
            for (int i = 0; i < request.count; i++)
                if (lights.lights[request.indices[i]].offScreen)
                {
                    n = i;
                    break;
                }
        }
        DynamicArray<LightImportance>& sorted = SelectionScratch();
        SortLightsByImportance(sorted, request.indices, n, lights, node.worldAABB.GetCenter());
        RankedScratchArrays& scratch = RankedScratch();
        scratch.index.resize_uninitialized(n);
        scratch.entry.resize_uninitialized(n);
        scratch.importance.resize_uninitialized(n);
        scratch.flags.resize_uninitialized(n);
        for (int i = 0; i < n; i++)
        {
            scratch.index[i] = sorted[i].index;
            scratch.entry[i] = &entries[sorted[i].index];
            scratch.importance[i] = sorted[i].importance;
            scratch.flags[i] = RankedFlags(lights.lights[sorted[i].index]);
            anyFlags |= scratch.flags[i];
        }
        ranked = {scratch.index.data(), scratch.entry.data(), scratch.importance.data(), scratch.flags.data()};
    }

    // The block is written once, in place: room for it and every pointer it may get (a light is
    // per-pixel at most once; vertex lights are at most eight), trimmed to the real size at the end.
    const int pixelCapacity = 64;
    const int pixelRoom = request.vertexLitOnly ? 0 : std::min(n, pixelCapacity);
    const size_t offset = blocks.size();
    blocks.resize_uninitialized(offset + sizeof(ForwardLightsBlock) + size_t(pixelRoom + kMaxVertexLights) * sizeof(ActiveLight*));
    ForwardLightsBlock& block = *new (blocks.data() + offset) ForwardLightsBlock;
    const ActiveLight** pixel = reinterpret_cast<const ActiveLight**>(blocks.data() + offset + sizeof(ForwardLightsBlock));
    // 27 zeros as vector stores. The empty asm hides that the value is zero, or the compiler
    // turns the stores back into a string fill, whose start-up costs more than the stores.
    __m128 zero = _mm_setzero_ps();
    __asm__("" : "+x"(zero));
    for (int i = 0; i < 24; i += 4)
        _mm_storeu_ps(block.sh + i, zero);
    block.sh[24] = block.sh[25] = block.sh[26] = 0.0f;
    block.mainLight = nullptr;
    block.pixelLightCount = 0;
    block.vertexLightCount = 0;
    block.lastPixelLightFade = 1.0f;
    block.lastVertexLightFade = 1.0f;

    if (request.vertexLitOnly)
    {
        const int maxLights = std::min(std::min(GetGraphicsCaps().maxLights, int(kMaxVertexLights)), n);
        for (int i = 0; i < maxLights; i++)
            pixel[block.vertexLightCount++] = ranked.EntryAt(i);
    }
    else
    {
        // Everything the loop reads is copied to locals first: the block's stores could
        // otherwise alias it and force reloads.
        const bool hasMainLight = lights.hasMainLight;
        const bool lightmapped = request.lightmapped;
        const bool noAdditiveLights = request.noAdditiveLights;
        const ActiveLight* mainLight = nullptr;
        if (hasMainLight && !lights.lights.empty())
        {
            const ActiveLight& first = entries[0];
            const uint32_t layerMask = 1u << (uint32_t(node.layer) & 31u);
            if ((first.cullingMask & layerMask) != 0 && !first.hasCookie && !(useProbes && !request.dualLightmaps && first.lightmapMode == 1))
                mainLight = &first;
        }
        block.sh[0] = request.ambient.r * 3.5449078f;
        block.sh[1] = request.ambient.g * 3.5449078f;
        block.sh[2] = request.ambient.b * 3.5449078f;

        const int limit = request.pixelLightLimit;
        const uint32_t bakeMask = lightmapped ? uint32_t(kRankedNotLightmapped) : 0u;
        int pixelCount = 0;
        int vertexCount = 0;
        int fadeAt = -1;
        int lastVertex;
        float pixelFade = 1.0f;
        float vertexFade = 1.0f;
        auto importanceAt = [&](int i) { return ranked.ImportanceAt(i); };
        // The fade of the light at `at` between its neighbours' importances; false when they lie
        // too far apart to fade.
        auto fadeBetweenNeighbours = [&](int at, float& fade) {
            const float gap = importanceAt(at - 1) - importanceAt(at + 1);
            if (!(gap < 1000.0f))
                return false;
            fade = std::clamp((importanceAt(at) - importanceAt(at + 1)) / (gap + 0.001f), 0.0f, 1.0f);
            return true;
        };
        if ((anyFlags & (kRankedDirectional | kRankedImportant | kRankedNotImportant)) == 0)
        {
            // Only automatic spot and point lights (the common case): none can be the main light,
            // so the list splits into runs: per-pixel lights up to the limit, then up to four
            // vertex lights, then the rest into SH. The same result as the loop below. Both runs
            // are contiguous in rank order (the faded per-pixel light, pushed ahead of the vertex
            // lights, is the last per-pixel one), so they are copied as blocks.
            const int pixelEnd = noAdditiveLights ? 0 : std::clamp(limit, 0, std::min(n, pixelCapacity));
            pixelCount = pixelEnd;
            if (pixelEnd == limit && pixelEnd > 0)
                fadeAt = pixelEnd - 1;
            int vertexStart = pixelEnd;
            if (!lightmapped)
            {
                vertexCount = std::min(n - pixelEnd, int(kMaxForwardVertexLights));
                for (int i = pixelEnd + vertexCount; i < n; i++)
                    AddLightToSH(node, *ranked.EntryAt(i)->light, block, 1.0f);
            }
            lastVertex = pixelCount + vertexCount - 1;
            if (fadeAt >= 1 && fadeAt < n - 1)
            {
                if (fadeBetweenNeighbours(fadeAt, pixelFade))
                {
                    if (!lightmapped)
                    {
                        const bool dropped = vertexCount == kMaxForwardVertexLights;
                        vertexStart = pixelEnd - 1;
                        vertexCount = dropped ? kMaxForwardVertexLights : vertexCount + 1;
                        if (dropped)
                            lastVertex--;
                    }
                }
            }
            // The pointers as bytes: the copies may take slots past the runs (the room is there,
            // and the block is trimmed to the counts), whose values are never read.
            if (ranked.entry == shortList.entry)
            {
                std::memcpy(pixel, shortList.entry, 8 * sizeof(const ActiveLight*));
                std::memcpy(pixel + pixelEnd, shortList.entry + vertexStart, kMaxForwardVertexLights * sizeof(const ActiveLight*));
            }
            else
            {
                if (pixelEnd > 0)
                    std::memcpy(pixel, ranked.entry, size_t(pixelEnd) * sizeof(const ActiveLight*));
                if (vertexCount > 0)
                    std::memcpy(pixel + pixelEnd, ranked.entry + vertexStart, size_t(vertexCount) * sizeof(const ActiveLight*));
            }
        }
        else
        {
            // Vertex lights wait here until the per-pixel count is known; one spare slot for the
            // faded per-pixel light pushed in ahead of them.
            const ActiveLight* vertex[kMaxForwardVertexLights + 1] = {};
            for (int i = 0; i < n; i++)
            {
                const int k = ranked.IndexAt(i);
                const ActiveLight& entry = *ranked.EntryAt(i);
                const uint32_t flags = ranked.FlagsAt(i);
                const bool bake = (flags & bakeMask) != 0;
                if (mainLight != nullptr && k == 0 && !bake && hasMainLight)
                    continue;
                if (mainLight == nullptr && (flags & (kRankedDirectional | kRankedNotImportant | kRankedCookie)) == kRankedDirectional && !bake)
                {
                    mainLight = &entry;
                    continue;
                }
                const bool important = (flags & kRankedImportant) != 0;
                const bool perPixel = important || ((flags & kRankedNotImportant) == 0 && pixelCount < limit);
                if (perPixel && !noAdditiveLights && pixelCount < pixelCapacity)
                {
                    pixel[pixelCount++] = &entry;
                    if (pixelCount == limit && !important)
                        fadeAt = i;
                    continue;
                }
                if (lightmapped)
                    continue;
                if ((flags & kRankedDirectional) != 0 || vertexCount == kMaxForwardVertexLights)
                    AddLightToSH(node, *entry.light, block, 1.0f);
                else
                    vertex[vertexCount++] = &entry;
            }

            lastVertex = pixelCount + vertexCount - 1;
            if (fadeAt >= 1 && fadeAt < n - 1)
            {
                if (fadeBetweenNeighbours(fadeAt, pixelFade))
                {
                    if (!lightmapped)
                    {
                        const ActiveLight& faded = *pixel[pixelCount - 1];
                        if (faded.type == kLightKindDirectional)
                            AddLightToSH(node, *faded.light, block, 1.0f - pixelFade);
                        else
                        {
                            const bool dropped = vertexCount == kMaxForwardVertexLights;
                            for (int j = kMaxForwardVertexLights; j > 0; j--)
                                vertex[j] = vertex[j - 1];
                            vertex[0] = &faded;
                            vertexCount = dropped ? kMaxForwardVertexLights : vertexCount + 1;
                            if (dropped)
                                lastVertex--;
                        }
                    }
                }
            }
            // All four slots: the room is there, and a fixed copy needs no loop over the count.
            for (int j = 0; j < kMaxForwardVertexLights; j++)
                pixel[pixelCount + j] = vertex[j];
        }
        if (vertexCount > 0 && lastVertex >= 1 && lastVertex < n - 1)
            fadeBetweenNeighbours(lastVertex, vertexFade);
        block.mainLight = mainLight;
        block.pixelLightCount = pixelCount;
        block.vertexLightCount = vertexCount;
        block.lastPixelLightFade = pixelFade;
        block.lastVertexLightFade = vertexFade;

        if (useProbes)
        {
            float coefficients[kSHCoefficientCount];
            float weights[4];
            float extrusion = 0.0f;
            int tetIndex = -1;
            probes->InterpolateProbes(probePosition, probeTetIndex, coefficients, tetIndex, weights, extrusion);
            for (int i = 0; i < kSHCoefficientCount; i++)
                block.sh[i] += coefficients[i];
        }
    }

    blocks.resize_uninitialized(offset + sizeof(ForwardLightsBlock) + size_t(block.pixelLightCount + block.vertexLightCount) * sizeof(ActiveLight*));
    return offset;
}

__attribute__((target("avx2"), flatten)) size_t SelectForwardLightsWide(const ForwardLightsRequest& request, DynamicArray<uint8_t>& blocks)
{
    return SelectForwardLightsBody<true>(request, blocks);
}

size_t SelectForwardLightsBaseline(const ForwardLightsRequest& request, DynamicArray<uint8_t>& blocks)
{
    return SelectForwardLightsBody<false>(request, blocks);
}
} // namespace lightCullingDetail

size_t SelectForwardLights(const ForwardLightsRequest& request, DynamicArray<uint8_t>& blocks)
{
    return SimdLevelAtLeast(SimdLevel::kAVX2) ? lightCullingDetail::SelectForwardLightsWide(request, blocks)
                                              : lightCullingDetail::SelectForwardLightsBaseline(request, blocks);
}

void SelectVertexLights(const int32_t* indices, int count, const ActiveLights& lights, const VisibleNode& node, DynamicArray<uint8_t>& blocks)
{
    DynamicArray<LightImportance>& sorted = SelectionScratch();
    SortLightsByImportance(sorted, indices, count, lights, node.worldAABB.GetCenter());
    const int used = std::min(std::min(GetGraphicsCaps().maxLights, int(kMaxVertexLights)), count);
    const size_t offset = blocks.size();
    blocks.resize_uninitialized(offset + sizeof(int64_t) + size_t(used) * sizeof(ActiveLight*));
    const int64_t stored = used;
    std::memcpy(blocks.data() + offset, &stored, sizeof(stored));
    const ActiveLight** out = reinterpret_cast<const ActiveLight**>(blocks.data() + offset + sizeof(int64_t));
    for (int i = 0; i < used; i++)
        out[i] = &lights.lights[sorted[i].index];
}

void SetSHConstants(const float sh[kSHCoefficientCount])
{
    const float s = std::sqrt(3.14159265f);
    const float c0 = 1.0f / (2.0f * s);
    const float c1 = std::sqrt(3.0f) / (3.0f * s);
    const float c2 = std::sqrt(5.0f) / (16.0f * s);
    const float c3 = std::sqrt(15.0f) / (8.0f * s);
    const float c4 = c3 / 2.0f;
    BuiltinVectorSlot* s_A = s_SHSlots;
    BuiltinVectorSlot* s_B = s_SHSlots + 3;
    BuiltinVectorSlot& s_C = s_SHSlots[6];
    BuiltinShaderParamValues& params = GetGfxDevice().GetBuiltinParamValues();
    for (int c = 0; c < 3; c++)
    {
        auto L = [&](int k) { return sh[3 * k + c]; };
        SetBuiltinVectorSlot(params, s_A[c], Vector4f(-c1 * L(3), -c1 * L(1), c1 * L(2), c0 * L(0) - c2 * L(6)));
        SetBuiltinVectorSlot(params, s_B[c], Vector4f(c3 * L(4), -c3 * L(5), 3.0f * c2 * L(6), -c3 * L(7)));
    }
    SetBuiltinVectorSlot(params, s_C, Vector4f(c4 * sh[24], c4 * sh[25], c4 * sh[26], 1.0f));
}

void SetupForwardBaseLights(const ForwardLightsBlock& block)
{
    SetSHConstants(block.sh);
    BuiltinShaderParamValues& params = GetGfxDevice().GetBuiltinParamValues();
    const ActiveLight* const* vertexLights = block.GetLights() + block.pixelLightCount;
    const int count = std::min(block.vertexLightCount, int(kMaxForwardVertexLights));
    Vector4f posX(0, 0, 0, 0), posY(0, 0, 0, 0), posZ(0, 0, 0, 0), atten(1, 1, 1, 1);
    for (int j = 0; j < kMaxForwardVertexLights; j++)
    {
        if (j >= count)
        {
            params.SetVectorParam(kShaderVecLightColor0 + j, Vector4f(0, 0, 0, 0));
            continue;
        }
        const Light& light = *vertexLights[j]->light;
        float factor = 2.0f * light.GetIntensity();
        if (j == 0 && block.lastPixelLightFade != 1.0f)
            factor *= 1.0f - block.lastPixelLightFade;
        else if (j == count - 1)
            factor *= block.lastVertexLightFade;
        const ColorRGBA color = ActiveSpaceColor(light.GetColor());
        params.SetVectorParam(kShaderVecLightColor0 + j, Vector4f(color.r * factor, color.g * factor, color.b * factor, light.GetColor().a * factor));
        const Vector3f p = light.GetWorldPosition();
        (&posX.x)[j] = p.x;
        (&posY.x)[j] = p.y;
        (&posZ.x)[j] = p.z;
        const float range = light.GetRange();
        (&atten.x)[j] = range > 0.0f ? 25.0f / (range * range) : 0.0f;
    }
    SetBuiltinVectorSlot(params, s_VertexLightSlots[0], posX);
    SetBuiltinVectorSlot(params, s_VertexLightSlots[1], posY);
    SetBuiltinVectorSlot(params, s_VertexLightSlots[2], posZ);
    SetBuiltinVectorSlot(params, s_VertexLightSlots[3], atten);
    if (count > 0)
        GlobalKeywordSet.Enable(VertexLightKeyword());
    else
        GlobalKeywordSet.Disable(VertexLightKeyword());

    if (block.mainLight != nullptr)
    {
        const Light& light = *block.mainLight->light;
        const Vector3f direction = light.GetCachedDirectionTowardsLight();
        params.SetVectorParam(kShaderVecWorldSpaceLightPos0, Vector4f(direction.x, direction.y, direction.z, 0.0f));
        const int matrixIndex = LightMatrixIndex();
        if (matrixIndex >= 0 && matrixIndex < kBuiltinMatrixParamCount)
            light.ComputeLightMatrix(light.GetWorldToLightMatrix(), params.GetWritableMatrixParam(matrixIndex));
        light.ApplyKeyword();
        light.ApplyColorAndTexture(1.0f);
    }
    else
        params.SetVectorParam(kShaderVecLightColor0Forward, Vector4f(0, 0, 0, 0));
}

namespace lightCullingDetail
{
// Whether count 16-byte values are the same bit for bit; no early exit, the common case is equal.
inline bool SameBits16(const void* a, const void* b, int count)
{
    const char* x = static_cast<const char*>(a);
    const char* y = static_cast<const char*>(b);
    __m128i difference = _mm_setzero_si128();
    for (int i = 0; i < count; i++)
        difference = _mm_or_si128(difference, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + 16 * i)),
                                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 16 * i))));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(difference, _mm_setzero_si128())) == 0xFFFF;
}

static_assert(sizeof(float) * kSHCoefficientCount == 108, "the SH block is six 16-byte rows and three floats");

inline bool SameSHBits(const float* a, const float* b)
{
    return SameBits16(a, b, 6) && std::memcmp(a + 24, b + 24, 3 * sizeof(float)) == 0;
}
} // namespace lightCullingDetail

// Compared bit for bit: equal inputs give equal constants, and values in place are the ones a
// set-up would write again.
bool ForwardBaseLightsSetup::SameAsKept(const ForwardLightsBlock& block, const BuiltinShaderParamValues& params) const
{
    if (!m_Kept || &params != m_Params || block.mainLight != m_MainLight || block.pixelLightCount != m_PixelLightCount ||
        block.vertexLightCount != m_VertexLightCount || GlobalKeywordSet.GetMask() != m_Keywords)
        return false;
    if (std::memcmp(&block.lastPixelLightFade, &m_LastPixelLightFade, sizeof(float)) != 0 ||
        std::memcmp(&block.lastVertexLightFade, &m_LastVertexLightFade, sizeof(float)) != 0)
        return false;
    const ActiveLight* const* vertexLights = block.GetLights() + block.pixelLightCount;
    const int count = std::min(block.vertexLightCount, int(kMaxForwardVertexLights));
    for (int j = 0; j < count; j++)
        if (vertexLights[j] != m_VertexLights[j])
            return false;
    if (!SameSHBits(block.sh, m_SH))
        return false;
    __m128i difference = _mm_setzero_si128();
    auto compare = [&](int i) {
        difference = _mm_or_si128(difference, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(m_Where[i])),
                                                            _mm_loadu_si128(reinterpret_cast<const __m128i*>(&m_Values[i]))));
    };
#pragma GCC unroll 32
    for (int i = 0; i < kKeptVectors; i++)
        compare(i);
    if (m_KeptMatrix)
        for (int i = kKeptVectors; i < kMaxKeptValues; i++)
            compare(i);
    return _mm_movemask_epi8(_mm_cmpeq_epi8(difference, _mm_setzero_si128())) == 0xFFFF;
}

void ForwardBaseLightsSetup::Keep(const ForwardLightsBlock& block, BuiltinShaderParamValues& params)
{
    m_Kept = false;
    // A lighting texture goes to the global sheet, which this does not watch.
    if (block.mainLight != nullptr && block.mainLight->light->GetLightingTextureID() != 0)
        return;
    m_Params = &params;
    m_MainLight = block.mainLight;
    m_PixelLightCount = block.pixelLightCount;
    m_VertexLightCount = block.vertexLightCount;
    m_LastPixelLightFade = block.lastPixelLightFade;
    m_LastVertexLightFade = block.lastVertexLightFade;
    std::memcpy(m_SH, block.sh, sizeof(m_SH));
    const ActiveLight* const* vertexLights = block.GetLights() + block.pixelLightCount;
    const int count = std::min(block.vertexLightCount, int(kMaxForwardVertexLights));
    for (int j = 0; j < kMaxForwardVertexLights; j++)
        m_VertexLights[j] = j < count ? vertexLights[j] : nullptr;
    m_Keywords = GlobalKeywordSet.GetMask();

    // Every value the set-up writes.
    int n = 0;
    auto watch = [&](const Vector4f* where) {
        m_Where[n] = where;
        m_Values[n++] = *where;
    };
    auto watchVector = [&](int index) {
        if (index >= 0 && index < kBuiltinVectorParamCount)
            watch(&params.vectors[index]);
    };
    for (int j = 0; j < kMaxForwardVertexLights; j++)
        watchVector(kShaderVecLightColor0 + j);
    if (block.mainLight != nullptr)
        watchVector(kShaderVecWorldSpaceLightPos0);
    watchVector(kShaderVecLightColor0Forward);
    for (const BuiltinVectorSlot& slot : s_SHSlots)
        watchVector(slot.index);
    for (const BuiltinVectorSlot& slot : s_VertexLightSlots)
        watchVector(slot.index);
    for (; n < kKeptVectors; n++)
    {
        m_Values[n] = Vector4f(0, 0, 0, 0);
        m_Where[n] = &m_Values[n];
    }
    // The light matrix is written only for lights with a texture mode.
    m_KeptMatrix = false;
    if (block.mainLight != nullptr && block.mainLight->light->GetTextureMode() != kLightTextureNone)
    {
        const int matrixIndex = LightMatrixIndex();
        if (matrixIndex >= 0 && matrixIndex < kBuiltinMatrixParamCount)
        {
            for (int row = 0; row < 4; row++)
                watch(reinterpret_cast<const Vector4f*>(params.matrices[matrixIndex].m_Data + 4 * row));
            m_KeptMatrix = true;
        }
    }
    m_Kept = true;
}

void ForwardBaseLightsSetup::Set(const ForwardLightsBlock& block)
{
    BuiltinShaderParamValues& params = GetGfxDevice().GetBuiltinParamValues();
    if (SameAsKept(block, params))
        return;
    SetupForwardBaseLights(block);
    Keep(block, params);
}

void SetupVertexLights(int count, const ActiveLight* const* lights)
{
    GfxDevice& device = GetGfxDevice();
    const int used = std::min(count, GetGraphicsCaps().maxLights);
    for (int i = 0; i < used; i++)
        lights[i]->light->SetupVertexLight(i, lights[i]->fade);
    device.DisableLights(used);
}

namespace
{
// Lights whose volume misses the shadow sphere, or lies outside the shadow range, have no
// visible shadows after all; a mixed light without them is left to its lightmaps. Every
// on-screen light with visible shadows and a shadow type gets an entry in the shadowed-light
// list (its index among the active lights) when the quality level has shadows.
void MarkShadowedLights(const ShadowCullData* shadowCull, CullResults& results)
{
    results.shadowedLights.clear();
    ActiveLights& active = results.activeLights;
    for (ActiveLight& entry : active.lights)
    {
        entry.shadowedLight = nullptr;
        if (!entry.shadowsVisible || shadowCull == nullptr || entry.type == kLightKindDirectional)
            continue;
        if (shadowCull->useShadowSphere != 0)
        {
            const float range = entry.light != nullptr ? entry.light->GetRange() : 0.0f;
            const bool disjoint = Magnitude(entry.position - shadowCull->shadowSphereCenter) > range + shadowCull->shadowSphereRadius;
            if (disjoint || !IsWithinShadowRange(*shadowCull, entry.bounds))
            {
                entry.shadowsVisible = false;
                if (entry.lightmapMode == 1)
                {
                    entry.onScreen = false;
                    entry.screenRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
                }
            }
        }
    }
    if (shadowCull == nullptr || GetRenderingQualityValues().shadows == 0)
        return;
    // Sized first: the entries point into the list.
    size_t count = 0;
    for (const ActiveLight& entry : active.lights)
        if (entry.onScreen && entry.shadowsVisible && entry.light != nullptr && entry.light->GetShadowSettings().m_Type != 0)
            count++;
    results.shadowedLights.resize_uninitialized(count);
    size_t next = 0;
    for (size_t i = 0; i < active.lights.size(); i++)
    {
        ActiveLight& entry = active.lights[i];
        if (entry.onScreen && entry.shadowsVisible && entry.light != nullptr && entry.light->GetShadowSettings().m_Type != 0)
        {
            results.shadowedLights[next] = int32_t(i);
            entry.shadowedLight = &results.shadowedLights[next++];
        }
    }
}
} // namespace

void CullLights(SceneCullingParameters& parameters, CullResults& results)
{
    LightCullView view;
    view.position = parameters.position;
    view.viewDirection = Vector3f(0.0f, 0.0f, 1.0f);
    if (Camera* current = parameters.camera)
    {
        view.position = current->GetPosition();
        GameObject* gameObject = current->GetGameObject();
        Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        view.viewDirection = transform != nullptr ? transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)) : Vector3f(0.0f, 0.0f, 1.0f);
        view.nearDistance = current->GetProjectionNear();
        view.farDistance = current->GetProjectionFar();
    }
    // Shadows reach as far as the camera's shadow region (none without one).
    const ShadowCullData* shadowCull = results.shadowCullData;
    view.shadowDistance = shadowCull != nullptr ? shadowCull->shadowRange : 0.0f;
    FindActiveLights(parameters, view, results.activeLights);
    MarkShadowedLights(shadowCull, results);

    results.perObjectLightIndices.clear();
    results.perObjectLightOffsets.clear();
    if (!parameters.needsPerObjectLights)
        return;
    const size_t visibleCount = results.visibleNodes.size();
    results.perObjectLightIndices.reserve(visibleCount * 3);
    results.perObjectLightOffsets.resize_uninitialized(visibleCount + 1);
    for (size_t i = 0; i < visibleCount; i++)
    {
        const VisibleNode& node = results.visibleNodes[i];
        results.perObjectLightOffsets[i] = int32_t(results.perObjectLightIndices.size());
        BaseRenderer* renderer = node.renderer;
        if (renderer == nullptr)
            continue;
        if (parameters.renderingPath == 2 && !renderer->GetNeedsForward())
            continue;
        LightProbes* probes = GetLightProbes();
        Vector3f probePosition;
        int* slot = nullptr;
        const bool probesUsed = renderer->GetRendererType() != kRendererIntermediate && probes != nullptr && !probes->GetTetrahedra().empty() &&
                                renderer->GetLightProbeUse(probePosition, slot) && parameters.renderingPath != 0;
        const bool excludeMixed = renderer->IsLightmapped() || probesUsed;
        CullPerObjectLights(results.activeLights, node, renderer->GetRendererType(), 1u << (uint32_t(node.layer) & 31u), excludeMixed, false,
                            results.perObjectLightIndices);
    }
    results.perObjectLightOffsets[visibleCount] = int32_t(results.perObjectLightIndices.size());
}
