/*
 * Draws the shadow map of one light and hands shaders what they need to read it. The main path
 * picks a size, shrinks it to the memory left, takes a pooled texture, gathers the casters, fits
 * the light's matrices and draws the casters sorted by state. Directional lights get one
 * orthographic split fitted to the camera, spot lights one perspective view and point lights six
 * cube faces. The camera's part of a directional fit is worked out before the casters are
 * collected and completed after, because the depth range depends on their bounds. Receiver
 * constants are set afterwards by a separate call.
 */
#include "Runtime/Rendering/ShadowMaps.h"
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "Runtime/GfxDevice/BatchRenderer.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/GfxDevice/RenderingSeams.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Geometry/BoundingUtils.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Rendering/BaseRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraUtil.h"
#include "Runtime/Rendering/CullingLanes.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightCulling.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Rendering/ShadowKeywords.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();

// Scales x, y and z by 0.5 and adds 0.5: clip space to texture space.
Matrix4x4f TextureSpaceMatrix()
{
    Matrix4x4f t;
    t.SetIdentity();
    t.Get(0, 0) = t.Get(1, 1) = t.Get(2, 2) = 0.5f;
    t.Get(0, 3) = t.Get(1, 3) = t.Get(2, 3) = 0.5f;
    return t;
}

// The right-hand matrix acts on a point first, so projection times view is written
// Product(projection, view). The result goes into a local of its own, which lets calls be nested.
Matrix4x4f Product(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    MultiplyMatrices4x4(a, b, out);
    return out;
}

// Transforms a point and divides by w. When w is too close to zero to divide by, the result is the
// origin; CalculateShadowedFraction then sees a corner of length zero and falls back to its linear
// formula.
Vector3f ProjectPoint(const Matrix4x4f& m, const Vector3f& v)
{
    const Vector4f p = m.MultiplyVector4(Vector4f(v, 1.0f));
    if (std::fabs(p.w) <= 1e-7f)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return Vector3f(p.x / p.w, p.y / p.w, p.z / p.w);
}

void SetGlobalVector(int name, const Vector4f& value)
{
    Tintforge::GetGlobalPropertySheet().SetVector(name, value);
}

// "kyrel_LightShadowBias", its builtin index looked up once: every map sets it.
void SetLightShadowBias(const Vector4f& value)
{
    // The index stays at -1 until a lookup succeeds, so a failed lookup leaves the bias unset for
    // this map and is tried again on the next call.
    static int s_Index = -1;
    if (s_Index < 0)
    {
        int index = -1;
        if (!FindBuiltinVectorParam("kyrel_LightShadowBias", index))
            return;
        s_Index = index;
    }
    GetGfxDevice().GetBuiltinParamValues().SetVectorParam(s_Index, value);
}

// Depth 1 is the far end of the range, so texels that no caster covers compare as lying behind
// everything and cast no shadow.
void ClearMap()
{
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    GetGfxDevice().Clear(kGfxClearAll, white, 1.0f, 0);
}

// SetCameraClipPlanes receives only the device, so both matrices are put there before it runs.
void SetMatricesAndClipPlanes(const Matrix4x4f& projection, const Matrix4x4f& view)
{
    GfxDevice& device = GetGfxDevice();
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    SetCameraClipPlanes(device);
}

// Holds wireframe mode off for as long as the object lives and puts the previous mode back in the
// destructor, so every way out of the enclosing scope restores it.
struct WireframeOff
{
    WireframeOff() : wireframe(GetGfxDevice().GetWireframe()) { GetGfxDevice().SetWireframe(false); }
    ~WireframeOff() { GetGfxDevice().SetWireframe(wireframe); }
    bool wireframe;
};

// The camera's part of a directional light's split, made once per map before the casters are
// known: the shadowed fraction, the slice of the frustum it covers (with the stable fit in the
// camera's space, otherwise in the world) and, with the stable fit, the sphere around the slice.
struct DirectionalSplitShape
{
    // The value of GetShadowProjection when the shape was made: 0 clips the slice to the
    // receivers, 1 is the stable fit around a sphere, and other values fit the slice's eight
    // corners as they are.
    int projection = 0;
    float fraction = 0.0f;
    Vector3f slice[8];
    Vector3f sphereCenter = Vector3f(0.0f, 0.0f, 0.0f);
    float sphereRadius = 0.0f;
    // The depth of the sphere's centre in the camera's space.
    float centerDepth = 0.0f;

    // Whether the split is drawn at all.
    bool Drawn() const { return fraction > 1e-5f; }
};

// Works out how much of the view is shadowed and cuts that slice from the frustum. When the
// fraction is too small to draw, it returns before the slice is filled, so users of the shape must
// check Drawn() before reading the slice or the sphere.
void CalculateDirectionalSplitShape(const ShadowCullData& data, const ShadowSplitSetup& setup, DirectionalSplitShape& shape)
{
    const Camera& camera = *data.camera;
    shape.projection = GetShadowProjection();
    shape.fraction = CalculateShadowedFraction(data, shape.projection, camera.GetFieldOfView());
    if (!shape.Drawn())
        return;
    Matrix4x4f implicitProjection, inverseProjection;
    camera.GetProjectionWithNearFar(implicitProjection, data.projectionNear, data.projectionFar);
    InvertMatrix4x4Full(implicitProjection, inverseProjection);
    Vector3f corners[8];
    // Unprojecting with the inverse projection alone leaves the corners in the camera's space. The
    // stable fit's radius then depends on the lens and the shadow range but not on where the
    // camera stands or looks, which keeps the texel size constant as it moves.
    ExtractFrustumCorners(shape.projection == 1 ? inverseProjection : data.clipToWorld, corners);
    // The ratios are 0 and 1 for the single split, so the slice runs from the near plane to the
    // shadowed fraction. With near 1, far 101 and range 11, the linear fraction is 10 / 100 = 0.1
    // and the slice is the first tenth of the frustum.
    LerpFrustumSlice(corners, shape.fraction * setup.splitRatios[0], shape.fraction * setup.splitRatios[1], shape.slice);
    if (shape.projection != 1)
        return;
    Vector3f center;
    CalculateBoundingSphereOfCorners(shape.slice, center, shape.sphereRadius);
    // Taking the absolute value gives a distance in front of the camera whichever way its z axis
    // points. It has to be read before the centre is moved to world space.
    shape.centerDepth = std::fabs(center.z);
    shape.sphereCenter = camera.GetCameraToWorldMatrix().MultiplyPoint3(center);
}

// What the stable fit's split will drop casters by, known before the casters are.
ShadowCasterSplitTest MakeDirectionalSplitTest(const DirectionalSplitShape& shape, const Light& light)
{
    // Only the stable fit knows its extent across the light before the casters are found. The
    // other fits return the test as constructed, without enabling it.
    ShadowCasterSplitTest test;
    if (shape.projection != 1 || !shape.Drawn())
        return test;
    const Matrix4x4f& worldToLight = light.GetWorldToLightMatrix();
    // The first two rows of the world-to-light rotation are the light's right and up axes in world
    // space, so a dot product with them gives a position across the shadow map.
    // FitDirectionalSplit reads its axes the same way, and the two must agree.
    test.right = Vector3f(worldToLight.Get(0, 0), worldToLight.Get(0, 1), worldToLight.Get(0, 2));
    test.up = Vector3f(worldToLight.Get(1, 0), worldToLight.Get(1, 1), worldToLight.Get(1, 2));
    test.sphereCenter = shape.sphereCenter;
    test.sphereRadius = shape.sphereRadius;
    test.enabled = true;
    return test;
}

// Step 13: the one split of a directional light. Returns whether it is drawn.
bool FitDirectionalSplit(ShadowCullData& data, ShadowSplitSetup& setup, const DirectionalSplitShape& shape, const Light& light,
                         const MinMaxAABB& receiverBounds, const MinMaxAABB& visibleCasters, int mapWidth, int mapHeight, ShadowSplitInfo& split)
{
    // Start from a disabled split with an identity matrix, so that an early return leaves defined
    // values behind. The caller tests split.enabled before it draws.
    const int projection = shape.projection;
    split.enabled = false;
    split.worldToShadow.SetIdentity();
    split.sphereCenter = Vector3f(0.0f, 0.0f, 0.0f);
    split.sphereRadius = -1e9f;

    const float n = data.projectionNear, f = data.projectionFar, R = data.shadowRange;
    const float fraction = shape.fraction;
    if (!shape.Drawn())
        return false;

    const Vector3f* slice = shape.slice;
    split.splitNear = n + (f - n) * fraction * setup.splitRatios[0];
    split.splitFar = n + (f - n) * fraction * setup.splitRatios[1];

    const Matrix4x4f& worldToLight = light.GetWorldToLightMatrix();
    const Vector3f right(worldToLight.Get(0, 0), worldToLight.Get(0, 1), worldToLight.Get(0, 2));
    const Vector3f up(worldToLight.Get(1, 0), worldToLight.Get(1, 1), worldToLight.Get(1, 2));
    const Vector3f forward(worldToLight.Get(2, 0), worldToLight.Get(2, 1), worldToLight.Get(2, 2));

    DynamicArray<Vector3f> points(kMemTempAlloc);
    if (projection == 0)
    {
        // Keeps only the part of the slice that can matter to the receivers along the light's
        // direction, which spends the map's texels where shadows can land. No points left means no
        // receiver in the slice: plain placeholder matrices are stored and the split stays
        // disabled.
        ClipFrustumSliceByAABBAlongDirection(slice, forward, receiverBounds, points);
        if (points.empty())
        {
            split.lightMatrix.SetIdentity();
            split.projectionMatrix.SetOrtho(-1.0f, 1.0f, -1.0f, 1.0f, 0.1f, 10.0f);
            return false;
        }
    }

    const Vector3f casterCenter = visibleCasters.GetCenter();
    // A point behind the casters, used as the origin for measuring in the light's axes. Since the
    // depth and the sideways offsets are measured from it and later added back to it, its exact
    // distance cancels out of the centre C.
    const Vector3f eye0 = casterCenter - forward * (1.2f * Magnitude(visibleCasters.GetExtent()));
    // The depth range has to hold casters and receivers alike. Casters may stand between the light
    // and the visible slice, and receivers behind them need a depth that can be compared.
    MinMaxAABB all = visibleCasters;
    all.Encapsulate(receiverBounds.m_Min);
    all.Encapsulate(receiverBounds.m_Max);
    Vector3f allCorners[8];
    GetMinMaxAABBCorners(all, allCorners);
    float minDepth = kInfinity, maxDepth = -kInfinity;
    for (const Vector3f& corner : allCorners)
    {
        const float depth = Dot(forward, corner - eye0);
        minDepth = std::min(minDepth, depth);
        maxDepth = std::max(maxDepth, depth);
    }
    // K is half the depth range and D its middle, both along the light's direction and counted
    // from eye0.
    const float K = (maxDepth - minDepth) * 0.5f, D = (maxDepth + minDepth) * 0.5f;

    float xMin = kInfinity, xMax = -kInfinity, yMin = kInfinity, yMax = -kInfinity;
    if (projection == 1)
    {
        const Vector3f worldCenter = shape.sphereCenter;
        const float radius = shape.sphereRadius;
        // The sphere bulges past the end of the slice, so the split's far distance follows the
        // sphere but is capped at the shadow range.
        split.splitFar = std::min(R, shape.centerDepth + radius);
        split.sphereCenter = worldCenter;
        split.sphereRadius = radius;
        // The extent is the sphere's diameter both ways, so W and H stay the same while the camera
        // turns. Together with the snapping below this keeps each texel fixed to the same patch of
        // the world.
        const float x = Dot(right, worldCenter - eye0), y = Dot(up, worldCenter - eye0);
        xMin = x - radius, xMax = x + radius, yMin = y - radius, yMax = y + radius;
    }
    else
    {
        // With projection 0 the points are already the clipped ones; the remaining fits box the
        // whole slice.
        if (projection != 0)
            for (int corner = 0; corner < 8; corner++)
                points.push_back(slice[corner]);
        for (const Vector3f& p : points)
        {
            const float x = Dot(right, p - eye0), y = Dot(up, p - eye0);
            xMin = std::min(xMin, x), xMax = std::max(xMax, x);
            yMin = std::min(yMin, y), yMax = std::max(yMax, y);
        }
    }

    const float W = xMax - xMin, H = yMax - yMin;
    const Vector3f C = eye0 + forward * D + up * ((yMin + yMax) * 0.5f) + right * ((xMin + xMax) * 0.5f);
    // Snapping to whole texels keeps a still scene's shadow from crawling as the camera moves.
    const double sx = W > 0.0f ? std::fmod(double(Dot(right, C)), double(W) / mapWidth) : 0.0;
    const double sy = H > 0.0f ? std::fmod(double(Dot(up, C)), double(H) / mapHeight) : 0.0;
    // sx and sy are what is left over past a whole number of texels along each axis, and
    // subtracting them snaps the centre. With W 16 and a 1024 map a texel is 0.015625, so a
    // coordinate of 0.02 loses 0.004375. The eye then backs off 1.1 K, which puts the boxes at
    // depths 0.1 K to 2.1 K, within the planes set below. For K = 50 they fill 5 to 105 of a range
    // from 5 to 110.
    const Vector3f eye = C - right * float(sx) - up * float(sy) - forward * (1.1f * K);
    split.lightMatrix.SetPositionAndAxes(eye, right, up, forward);
    split.projectionNear = 0.1f * K;
    split.projectionFar = 2.2f * K;
    split.projectionMatrix.SetOrtho(-W * 0.5f, W * 0.5f, -H * 0.5f, H * 0.5f, split.projectionNear, split.projectionFar);
    Matrix4x4f flipped;
    // The projection looks down negative z while the light shines along its forward axis, so the
    // view is the inverse of a frame with forward negated. lightMatrix keeps the plain forward
    // axis, which the caster split test reads later.
    flipped.SetPositionAndAxes(eye, right, up, -forward);
    InvertMatrix4x4Full(flipped, split.viewMatrix);
    split.viewProjectionMatrix = Product(split.projectionMatrix, split.viewMatrix);
    // Leads from a world position through view and projection straight to texture coordinates, so
    // a receiver needs just this one matrix.
    split.worldToShadow = Product(TextureSpaceMatrix(), split.viewProjectionMatrix);
    split.enabled = true;
    return true;
}

// The buffer and submesh range a plain mesh caster draws, resolved once per run of casters that
// share mesh, subset and pass: what DrawMeshSubset looks up for every draw. Nothing edits a mesh
// while the casters draw, so the buffer stays current for the loop.
struct ShadowCasterMeshDraw
{
    Mesh* mesh = nullptr;
    int subset = -1;
    uint32_t channelMask = 0;
    // Null means the last lookup found nothing to draw. Setting mesh to null from outside forces a
    // new lookup, which works because Resolve is called only with a mesh that is not null.
    VBO* vbo = nullptr;
    SubMesh subMesh;

    // False when the mesh has nothing to draw for this subset.
    bool Resolve(Mesh* drawMesh, int subsetIndex, const ChannelAssigns& assigns)
    {
        const uint32_t sourceMap = assigns.GetSourceMap();
        // The three keys are stored before the lookup is tried, so a failure is remembered too and
        // a run of undrawable casters does not repeat it.
        if (drawMesh == mesh && subsetIndex == subset && sourceMap == channelMask)
            return vbo != nullptr;
        mesh = drawMesh;
        subset = subsetIndex;
        channelMask = sourceMap;
        vbo = nullptr;
        const RenderingHooks& hooks = GetRenderingHooks();
        if (hooks.getMeshVBO == nullptr || hooks.getSubMeshCount == nullptr || hooks.getSubMesh == nullptr)
            return false;
        VBO* buffer = hooks.getMeshVBO(drawMesh, sourceMap);
        const int count = hooks.getSubMeshCount(drawMesh);
        if (buffer == nullptr || count <= 0)
            return false;
        // A subset past the last submesh draws the last one, and a negative subset draws the
        // first.
        if (!hooks.getSubMesh(drawMesh, std::clamp(subsetIndex, 0, count - 1), subMesh))
            return false;
        vbo = buffer;
        return true;
    }
};

struct SortKeyLess
{
    bool operator()(const ShadowCasterSortRecord& a, const ShadowCasterSortRecord& b) const { return a.key < b.key; }
};

// The state key of the material keyed last: neighbouring casters mostly share materials.
struct ShadowMaterialKeyer
{
    const Material* keyed = nullptr;
    uint32_t key = 0;

    uint32_t Key(Material* material)
    {
        // The key is recomputed only when the material differs from the previous one. The keyer
        // lives for a single pass of the caster list, so a material edited between two passes gets
        // a fresh key.
        if (material != keyed)
        {
            key = GetShadowCasterMaterialStateKey(*material);
            keyed = material;
        }
        return key;
    }
};

} // namespace

uint32_t GetShadowCasterMaterialStateKey(Material& material)
{
    // The state key stands for the material's property values, so the sheet holding them is
    // brought into being before the key is read.
    material.GetOrBuildPropertySheet();
    return material.GetStateKey();
}

// Ascending by key. Casters mostly share material, mesh and transform type, so the keys differ
// in their low (depth) bytes only: a counting pass per byte that differs anywhere sorts a long
// list in a few linear passes. Short lists and keys differing in many bytes take the
// comparison sort.
void SortShadowCasterRecords(DynamicArray<ShadowCasterSortRecord>& records)
{
    const size_t count = records.size();
    if (count < 2)
        return;
    // Collects every bit in which some key differs from the first; a byte that stays zero here is
    // equal in all keys and needs no pass. Keys ending in 0x0102 and 0x0305 differ by 0x0207,
    // which means two passes.
    uint64_t differing = 0;
    const uint64_t first = records[0].key;
    for (size_t i = 1; i < count; i++)
        differing |= records[i].key ^ first;
    int byteCount = 0;
    for (int b = 0; b < 8; b++)
        byteCount += ((differing >> (8 * b)) & 0xFFu) != 0 ? 1 : 0;
    if (count < 64 || byteCount > 3)
    {
        // Records with equal keys may come out in another order here than from the counting
        // passes, which keep their order. Nothing after the sort should depend on the order of
        // equal keys.
        std::sort(records.begin(), records.end(), SortKeyLess());
        return;
    }
    DynamicArray<ShadowCasterSortRecord> scratch(kMemTempAlloc);
    scratch.resize_uninitialized(count);
    ShadowCasterSortRecord* from = records.data();
    ShadowCasterSortRecord* to = scratch.data();
    for (int b = 0; b < 8; b++)
    {
        const int shift = 8 * b;
        if (((differing >> shift) & 0xFFu) == 0)
            continue;
        uint32_t offsets[256] = {};
        for (size_t i = 0; i < count; i++)
            offsets[(from[i].key >> shift) & 0xFFu]++;
        // Turns the counts into the first output slot of each bucket: counts of 3, 0 and 2 become
        // 0, 3 and 3.
        uint32_t sum = 0;
        for (uint32_t& offset : offsets)
        {
            const uint32_t bucket = offset;
            offset = sum;
            sum += bucket;
        }
        // Records are read front to back and each takes the next slot of its bucket, so equal
        // bytes keep their order. Sorting from the lowest byte up relies on that: a later pass
        // must not disturb what the earlier ones arranged.
        for (size_t i = 0; i < count; i++)
            to[offsets[(from[i].key >> shift) & 0xFFu]++] = from[i];
        std::swap(from, to);
    }
    // Each pass swaps the two buffers, so after an odd number of passes the sorted records lie in
    // the scratch buffer and have to be copied back.
    if (from != records.data())
        std::copy(from, from + count, records.data());
}

// Rounds up by copying the highest set bit into all lower ones and adding one: 1000 becomes 999,
// then 1023, then 1024. Subtracting one first keeps exact powers, so 1024 stays 1024. Zero and
// negative values give 1, and 2^30 is the largest result an int can hold.
int NextPowerOfTwo(int value)
{
    if (value <= 1)
        return 1;
    uint32_t v = uint32_t(value) - 1u;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return int(v + 1u);
}

// Estimates the texels from the light's size on screen, rounds up to a power of two, then applies
// the quality shift and the limits. A directional light in a 1920 x 1080 view starts from about
// 7296, rounded to 8192; a shift of 2 makes it 2048. A spot light covering a quarter of each side
// starts from 2 x 480 = 960, rounded to 1024.
int CalculateShadowMapSize(const ShadowMapSizeRequest& request)
{
    const bool bigMemory = request.videoMemoryMB >= 480.0f;
    const float rectWidth = request.lightRectWidth * request.viewportWidth;
    const float rectHeight = request.lightRectHeight * request.viewportHeight;
    int raw, cap, minimum;
    switch (request.lightType)
    {
    case kLightKindDirectional:
        raw = NextPowerOfTwo(int(float(int(std::max(request.viewportWidth, request.viewportHeight))) * 3.8f));
        cap = std::min(bigMemory ? 4096 : 2048, request.maxRenderTextureSize);
        minimum = 32;
        break;
    case kLightKindSpot:
        raw = NextPowerOfTwo(int(2.0f * std::max(rectWidth, rectHeight)));
        cap = std::min(bigMemory ? 2048 : 1024, request.maxRenderTextureSize);
        minimum = 16;
        break;
    case kLightKindPoint:
        raw = NextPowerOfTwo(int(std::max(rectWidth, rectHeight)));
        cap = std::min(bigMemory ? 1024 : 512, request.maxCubeMapSize);
        minimum = 16;
        break;
    // Other light types get a fixed size that ignores the shift and the limits.
    default: return 128;
    }
    // Shifting by a negative count or by 32 and more is undefined, so the shift is clamped first.
    // The minimum is tested before the cap: a spot light 30 pixels across gives 64, which a shift
    // of 3 turns into 8, and the result is 16.
    const int shifted = raw >> std::clamp(request.resolutionShift, 0, 31);
    return shifted < minimum ? minimum : std::min(shifted, cap);
}

void ApplyShadowMapMemoryBudget(int& width, int& height, int colorFormat, bool cube, float videoMemoryMB, int64_t usedBytes)
{
    // A device that cannot tell its memory (0) gets no budget rather than no shadows.
    if (videoMemoryMB <= 0.0f)
        return;
    // The budget is 30 percent of the memory not yet used, in kilobytes. With 512 MB on the device
    // and 112 MB in use, 400 MB are left and the budget is about 120 MB. It goes negative when
    // more is in use than the device reports, and then no size fits.
    const int budget = int(0.3 * double(int64_t(videoMemoryMB * 1024.0f) - usedBytes / 1024));
    for (;;)
    {
        const int64_t kilobytes =
            CalculateRenderTextureMemorySize(width, height, 1, colorFormat, kDepthFormat16, cube ? kTexDimensionCube : kTexDimension2D, false) /
            1024;
        if (kilobytes < budget)
            return;
        // Decided before the halving, so a side below 10 is halved once more and the loop ends
        // whether or not it fits. A 16 x 16 map that does not fit becomes 8 and then 4, a size
        // RenderShadowMaps turns down.
        const bool last = width < 10 || height <= 9;
        width /= 2;
        height /= 2;
        if (last)
            return;
    }
}

// Point lights use a colour format for their cube whatever the device supports. The others prefer
// the native shadow map format and fall back to a plain depth texture where it is absent or, for
// spot lights, unusable.
int ChooseShadowMapFormat(int lightType)
{
    if (lightType == kLightKindPoint)
        return kRTFormatARGB32;
    if (!GetGraphicsCaps().hasNativeShadowMap)
        return kRTFormatDepth;
    if (lightType == kLightKindSpot && GetShadowDeviceTraits().nativeShadowMapsUnusableForSpotLights)
        return kRTFormatDepth;
    return kRTFormatShadowMap;
}

int ChooseShadowMapFilter(int colorFormat, int shadowType)
{
    // Bilinear filtering is kept to native shadow maps, where the hardware can blend comparison
    // results. Blending stored depths instead would yield a depth that belongs to no surface.
    const bool bilinear = colorFormat == kRTFormatShadowMap && shadowType == 2 && !GetShadowDeviceTraits().bilinearNativeShadowMapsUnusable;
    return bilinear ? kTexFilterBilinear : kTexFilterNearest;
}

// Writes only the two ends, at index 0 and at splitCount; entries between and beyond keep what the
// caller had. The arrays hold five values because four splits have five borders.
void CalculateShadowSplitDistances(int splitCount, float distances[5], float ratios[5], float nearDistance, float farDistance)
{
    splitCount = std::clamp(splitCount, 1, 4);
    distances[0] = nearDistance;
    distances[splitCount] = farDistance;
    ratios[0] = 0.0f;
    ratios[splitCount] = 1.0f;
}

// Returns which part of the near to far range is shadowed, 0 when the range is empty. Most fits
// use the linear share of the shadow range; the stable fit with a camera shortens it so that a
// sphere around the slice still ends at the shadow range.
float CalculateShadowedFraction(const ShadowCullData& data, int shadowProjection, float fieldOfView)
{
    const float n = data.projectionNear, f = data.projectionFar, R = data.shadowRange;
    if (f - n == 0.0f)
        return 0.0f;
    if (shadowProjection != 1 || data.camera == nullptr)
        return (R - n) / (f - n);
    // The depth of that sphere's centre as a share of the shadow range: 0.2 at a field of view of
    // 90 degrees, sinking to 0 as the view widens to 180.
    const float c = 0.4f * std::clamp(1.0f - fieldOfView / 180.0f, 0.0f, 1.0f);
    Matrix4x4f projection, inverse;
    data.camera->GetProjectionWithNearFar(projection, n, f);
    InvertMatrix4x4Full(projection, inverse);
    const Vector3f corner = ProjectPoint(inverse, Vector3f(1.0f, 1.0f, 1.0f));
    // How far the far plane's corner lies from the camera, measured in far distances. It grows
    // with the field of view and the aspect, and a wider view shortens the slice more.
    const float ratio = Magnitude(corner) / f;
    const float q = ratio * ratio;
    if (q <= 0.0f)
        return (R - n) / (f - n);
    // Solves q b^2 - 2 c b + c^2 = (1 - c)^2 for b, the depth at which the slice's corners meet a
    // sphere centred at c with radius 1 - c. With 90 degrees and a square view, c is 0.2 and q is
    // 3, so b is (0.2 + 1.356) / 3, about 0.52: shadows reach just over half the shadow range. The
    // max keeps rounding from putting a negative number under the root.
    const float b = (c + std::sqrt(std::max(0.0f, c * c + q * (1.0f - c) * (1.0f - c) - q * c * c))) / q;
    return (R * b - n) / (f - n);
}

namespace
{
void DrawShadowCasterList(ShadowCasterDrawList& list);
}

void RenderShadowCasterPasses(int splitIndex, DynamicArray<ShadowCaster>& casters, const DynamicArray<ShadowCasterPass>& passes,
                              const ShadowCullData& data)
{
    (void)data;

    // A draw per pass, and a record per pass of every caster in the split; the renderer's part of
    // each key was computed at collection.
    ShadowCasterDrawList list;
    // The arrays start uninitialised. Draws are filled for every caster, in the split or not, so
    // that pass indices stay valid as they are; records are sized for the worst case and trimmed
    // to the number written.
    list.renderers.resize_uninitialized(casters.size());
    list.draws.resize_uninitialized(passes.size());
    list.records.resize_uninitialized(passes.size());
    ShadowCasterSortRecord* recordOut = list.records.data();
    size_t recordCount = 0;
    const int bit = 1 << splitIndex;
    ShadowMaterialKeyer keyer;
    for (size_t c = 0; c < casters.size(); c++)
    {
        const ShadowCaster& caster = casters[c];
        list.renderers[c] = caster.renderer;
        for (int p = caster.firstPass; p < caster.endPass; p++)
        {
            const ShadowCasterPass& pass = passes[size_t(p)];
            const uint32_t stateKey = keyer.Key(pass.material);
            list.draws[size_t(p)] = ShadowCasterDraw{pass, caster.drawMesh, caster.customPropertiesHash, caster.transformType, caster.plainMesh,
                                                     caster.hasCustomProperties, stateKey, 0};
            // The material's state sits in the upper half of the key, so sorting brings casters of
            // one state together and the renderer's bits order them within it. The lowest 14 bits
            // are masked off when states are compared, so they affect the order without breaking a
            // run.
            if ((caster.splitMask & bit) != 0)
                recordOut[recordCount++] = ShadowCasterSortRecord{(uint64_t(stateKey) << 32) | caster.rendererSortBits, int32_t(c), int32_t(p)};
        }
    }
    list.records.resize_uninitialized(recordCount);
    DrawShadowCasterList(list);
}

namespace
{
// Draws the records after r that continue the run of draw `drawIndex` under the state key (a
// world matrix and a draw each); returns the index of the run's last record. Out of line so that
// the loop keeps its state in registers.
__attribute__((noinline)) size_t DrawShadowCasterRun(GfxDevice& device, VBO& vbo, const ChannelAssigns& channels, const SubMesh& sub,
                                                     const ShadowCasterDrawList& list, int32_t drawIndex, uint64_t stateKey, size_t r)
{
    const uint32_t firstByte = sub.firstByte, indexCount = sub.indexCount, firstVertex = sub.firstVertex, vertexCount = sub.vertexCount;
    const GfxPrimitiveType topology = GfxPrimitiveType(sub.topology);
    const ShadowCasterSortRecord* const records = list.records.data();
    const size_t recordCount = list.records.size();
    BaseRenderer* const* const renderers = list.renderers.data();
    const ShadowCasterDraw* const draws = list.GetDraws();
    while (r + 1 < recordCount)
    {
        const ShadowCasterSortRecord& next = records[r + 1];
        if ((next.key & ~uint64_t(0x3FFF)) != stateKey || (next.passIndex != drawIndex && !ShadowCasterDrawsAlike(draws[next.passIndex], draws[drawIndex])))
            break;
        // Only the matrix is sent: the transform type, pass and buffer are still those of the
        // run's first draw, which the caller made.
        device.SetWorldMatrix(renderers[next.casterIndex]->GetWorldMatrix());
        vbo.DrawVBO(channels, firstByte, indexCount, topology, firstVertex, vertexCount);
        r++;
    }
    return r;
}

// Sorts the list's records and draws them in order.
void DrawShadowCasterList(ShadowCasterDrawList& list)
{
    // Drawing changes the device's world matrix and may change the view, so both are kept here and
    // put back after the last flush.
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    device.SetInverseScale(1.0f);
    SortShadowCasterRecords(list.records);
    const size_t recordCount = list.records.size();
    device.GetFrameStats().AddShadowCasters(int(recordCount));

    // Without dynamic batching the batch renderer would draw each mesh caster that is not
    // statically batched on its own anyway: those are drawn here directly, sparing the batch
    // bookkeeping per caster.
    const BuildSettings* buildSettings = GetBuildSettingsPtr();
    const bool dynamicBatching = buildSettings != nullptr && buildSettings->IsDynamicBatchingEnabled();
    BatchRenderer batch;
    const ChannelAssigns* channels = nullptr;
    uint64_t previousKey = 0;
    uint32_t previousHash = 0;
    // The key holds the material's property values, not its shader: materials of equal values
    // and different shaders share keys but not passes.
    const Shader* previousShader = nullptr;
    int previousSubShader = -1;
    // The transform type the device last received from a direct draw: consecutive casters
    // mostly share it, and then only the world matrix changes. Unknown (-1) after every pass
    // selection and batch flush.
    int sentTransformType = -1;
    ShadowCasterMeshDraw meshDraw;
    const ShadowCasterDraw* const draws = list.GetDraws();
    for (size_t r = 0; r < recordCount; r++)
    {
        const ShadowCasterSortRecord& record = list.records[r];
        const ShadowCasterDraw& draw = draws[record.passIndex];
        const ShadowCasterPass& pass = draw.pass;
        BaseRenderer* renderer = list.renderers[size_t(record.casterIndex)];
        // The caster's own properties go onto the material before the pass is chosen, so they are
        // in place if the selection below runs.
        if (draw.hasCustomProperties)
            renderer->ApplyCustomProperties(*pass.material, pass.shader, pass.subShaderIndex);
        const uint64_t stateKey = record.key & ~uint64_t(0x3FFF);
        const uint32_t hash = draw.customPropertiesHash;
        // The first record always selects a pass, whatever its key, because previousKey starts at
        // a value a real key might have. After that a change of state, property hash, shader or
        // subshader selects again.
        if (r == 0 || stateKey != previousKey || hash != previousHash || pass.shader != previousShader || pass.subShaderIndex != previousSubShader)
        {
            // Queued entries belong to the pass still active, so they must be drawn before another
            // replaces it.
            batch.Flush();
            channels = pass.material->SetShadowCasterPassWithShader(pass.shader, pass.subShaderIndex);
            sentTransformType = -1;
        }
        previousKey = stateKey;
        previousHash = hash;
        previousShader = pass.shader;
        previousSubShader = pass.subShaderIndex;
        // No channels means the material has no usable shadow pass. The previous values are
        // already updated, so the records that follow with the same state are skipped without
        // another selection.
        if (channels == nullptr)
            continue;
        if (!dynamicBatching && draw.plainMesh)
        {
            if (batch.GetEntryCount() != 0)
            {
                // Casters still queued are drawn before this direct one, which keeps the sorted
                // order.
                batch.Flush();
                sentTransformType = -1;
            }
            if (draw.transformType == sentTransformType)
                device.SetWorldMatrix(renderer->GetWorldMatrix());
            else
                device.SetWorldMatrixAndType(renderer->GetWorldMatrix(), draw.transformType);
            sentTransformType = draw.transformType;
            if (draw.drawMesh == nullptr)
            {
                // Without a mesh to draw directly, the renderer issues its own draw with the
                // selected channels.
                renderer->Render(pass.subsetIndex, channels);
                // Other draws may ask a mesh for more channels: resolve again after them.
                meshDraw.mesh = nullptr;
            }
            else if (meshDraw.Resolve(draw.drawMesh, pass.subsetIndex, *channels))
            {
                // The run that follows with the same state and draw (most casters of a scene of
                // one material and mesh) needs only a world matrix and a draw each: exactly what
                // the loop would send for them one by one.
                const SubMesh& sub = meshDraw.subMesh;
                meshDraw.vbo->DrawVBO(*channels, sub.firstByte, sub.indexCount, GfxPrimitiveType(sub.topology), sub.firstVertex, sub.vertexCount);
                // Continues from the last record the run drew, so the loop's increment moves on to
                // the first record that differs. The previous values still hold, since the run
                // shares this record's state.
                r = DrawShadowCasterRun(device, *meshDraw.vbo, *channels, sub, list, record.passIndex, stateKey, r);
            }
        }
        else
        {
            batch.Add(renderer, pass.subsetIndex, channels, renderer->GetWorldMatrix(), draw.transformType);
            meshDraw.mesh = nullptr;
        }
    }
    batch.Flush();
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}
} // namespace

// Draws the map and fills setup and outMatrices. The texture comes from the temporary pool and the
// caller must give it back; null means the light has no shadow map. Matrix 0 is written for
// directional and spot lights only, and the other three are zeroed because there is a single
// split.
RenderTexture* RenderShadowMaps(ShadowCullData& data, ShadowSplitSetup& setup, const ActiveLight& activeLight, const MinMaxAABB& receiverBounds,
                                Matrix4x4f outMatrices[4])
{
    if (!receiverBounds.IsValid() || activeLight.light == nullptr || data.camera == nullptr || !IsGfxDevice())
        return nullptr;
    const Light& light = *activeLight.light;
    Camera& camera = *data.camera;
    GfxDevice& device = GetGfxDevice();
    const RendererCapabilities& caps = GetGraphicsCaps();
    const int type = light.GetType();

    // Resolution 3 keeps the full size and each step below it halves the map, down to an eighth at
    // 0.
    setup.resolutionShift = 3 - light.GetShadowResolution();
    setup.splitCount = 1;
    if (type == kLightKindDirectional && !camera.GetOrthographic())
    {
        CalculateShadowSplitDistances(1, setup.splitDistances, setup.splitRatios, camera.GetNear(), data.shadowRange);
        // Only the first split is drawn. The remaining borders continue past it by a tenth each: a
        // range of 100 is followed by 110, 121 and 133.1.
        for (int j = 1; j <= 3; j++)
        {
            setup.splitDistances[j + 1] = 1.1f * setup.splitDistances[j];
            setup.splitRatios[j + 1] = 1.1f * setup.splitRatios[j];
        }
    }
    else
    {
        setup.splitDistances[0] = camera.GetNear();
        setup.splitDistances[1] = data.shadowRange;
        setup.splitRatios[0] = 0.0f;
        setup.splitRatios[1] = 1.0f;
    }
    // The fourth component is a squared radius, and no squared distance lies below minus infinity,
    // so an unused sphere contains no point.
    for (int i = 0; i < 4; i++)
        setup.splitSpheres[i] = Vector4f(0.0f, 0.0f, 0.0f, -kInfinity);
    for (int i = 1; i < 4; i++)
        outMatrices[i].SetZero();

    ShadowMapSizeRequest request;
    request.lightType = type;
    request.viewportWidth = data.viewportWidth;
    request.viewportHeight = data.viewportHeight;
    request.lightRectWidth = activeLight.screenRect.width;
    request.lightRectHeight = activeLight.screenRect.height;
    request.resolutionShift = setup.resolutionShift;
    request.videoMemoryMB = caps.videoMemoryMB;
    request.maxRenderTextureSize = caps.maxRenderTextureSize;
    request.maxCubeMapSize = caps.maxCubeMapSize;
    const int size = CalculateShadowMapSize(request);

    const bool cube = type == kLightKindPoint;
    if (cube && !caps.hasRenderToCubemap)
        return nullptr;
    const int format = ChooseShadowMapFormat(type);
    int width = size, height = size;
    const GfxDeviceStats& stats = device.GetFrameStats();
    // The screen buffers and all render textures count as memory in use. A side of 4 or less
    // afterwards means no reasonable size fitted, and the light goes without shadows.
    ApplyShadowMapMemoryBudget(width, height, format, cube, caps.videoMemoryMB, int64_t(stats.GetScreenBytes()) + stats.GetRenderTextureBytes());
    if (width <= 4 || height <= 4)
        return nullptr;

    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return nullptr;
    // From here on every return without a map must hand the texture back to the pool first.
    RenderTexture* texture = pool->GetTempBuffer(width, height, kDepthFormat16, format, cube ? uint32_t(kTempBufferCube) : 0u, 0, 1);
    if (texture == nullptr)
        return nullptr;
    texture->SetFilterMode(ChooseShadowMapFilter(format, light.GetShadowSettings().m_Type));
    texture->ApplySettings();
    if (!texture->IsCreated() && !texture->Create())
    {
        pool->ReleaseTempBuffer(texture);
        return nullptr;
    }

    const bool excludeLightmapped = data.cullingParameters != nullptr && data.cullingParameters->forwardWithoutDualLightmaps;
    // A directional light's casters mostly come in one pass over the scene, split test and sort
    // records included; the steps one by one otherwise.
    RendererScene* scene = GetRendererScenePtr();
    ShadowCasterDrawList drawList;
    MinMaxAABB visibleCasters;
    DirectionalSplitShape splitShape;
    if (type == kLightKindDirectional)
        CalculateDirectionalSplitShape(data, setup, splitShape);
    // Collection in one pass needs the split test beforehand, which is why the split's shape is
    // calculated just above. If it reports false, the casters are culled and collected step by
    // step below.
    const bool collected = type == kLightKindDirectional && scene != nullptr &&
                           CollectDirectionalShadowCasters(light, data, excludeLightmapped, *scene, MakeDirectionalSplitTest(splitShape, light),
                                                           visibleCasters, drawList);
    DynamicArray<ShadowCaster> casters(kMemTempAlloc);
    DynamicArray<ShadowCasterPass> passes(kMemTempAlloc);
    if (!collected)
    {
        ShadowCasterLists lists;
        if (scene != nullptr)
            CullShadowCastersAndNotifyVisible(light, data, excludeLightmapped, lists, *scene);
        else
            CullShadowCasters(light, data, excludeLightmapped, lists);
        casters.reserve(64);
        passes.reserve(64);
        CollectShadowCasters(light, data, lists, visibleCasters, casters, passes);
    }
    // Without casters there is nothing to shadow, so the light is treated as unshadowed instead of
    // being given an empty map.
    if (collected ? drawList.renderers.empty() : casters.empty())
    {
        pool->ReleaseTempBuffer(texture);
        return nullptr;
    }

    WireframeOff wireframe;
    // The directional fit measures its depth range from this box, so an invalid one is replaced by
    // the receivers' bounds.
    if (!visibleCasters.IsValid())
        visibleCasters = receiverBounds;
    static FastPropertyName s_ProjectionParams;
    if (!s_ProjectionParams.IsValid())
        s_ProjectionParams.index = GetShadowProjectionParamsName();
    const float bias = light.GetShadowSettings().m_Bias;
    const Matrix4x4f T = TextureSpaceMatrix();

    if (type == kLightKindDirectional)
    {
        // The whole map is cleared before the viewport is narrowed further down, so the border
        // texels are cleared as well.
        RenderTexture::SetActive(texture, 0, -1, 0);
        ClearMap();
        ShadowSplitInfo split;
        FitDirectionalSplit(data, setup, splitShape, light, receiverBounds, visibleCasters, width, height, split);
        outMatrices[0] = split.worldToShadow;
        // The stable fit passes its sphere with a squared radius. The other cases get one of
        // radius 1e9 around the origin, large enough that it does not limit the shadows.
        if (split.enabled && GetShadowProjection() == 1)
            setup.splitSpheres[0] = Vector4f(split.sphereCenter.x, split.sphereCenter.y, split.sphereCenter.z, split.sphereRadius * split.sphereRadius);
        else
            setup.splitSpheres[0] = Vector4f(0.0f, 0.0f, 0.0f, 1e18f);
        if (split.enabled)
        {
            SetMatricesAndClipPlanes(split.projectionMatrix, split.viewMatrix);
            // Has to follow the matrices, because it reads the projection back as the device holds
            // it. Its depth scale turns the bias from world units into map depth: with a clip
            // depth of -1 to 1 and planes at 5 and 110, the scale is -2 / 105 and a bias of 0.05
            // becomes about 0.00095.
            SetLightShadowBias(Vector4f(-bias * device.GetDeviceProjectionMatrix().Get(2, 2), 1.0f, 0.0f, 0.0f));
            SetGlobalVector(s_ProjectionParams.index, Vector4f(0.0f, split.projectionNear, split.projectionFar, 0.0f));
            // Leaves a border of one texel at the cleared depth, so the edge of the map casts no
            // shadow.
            device.SetViewport(1, 1, width - 2, height - 2);
            if (collected)
                DrawShadowCasterList(drawList);
            else
            {
                // Casters gathered step by step have not been tested against the split, which is
                // known only now. The collected list went through its split test during
                // collection.
                CalculateShadowCasterSplitMasks(casters, &split, 1, split.lightMatrix, split.lightMatrix.GetAxisZ(), data);
                RenderShadowCasterPasses(0, casters, passes, data);
            }
        }
        else
            outMatrices[0].SetIdentity();
    }
    else if (type == kLightKindSpot)
    {
        RenderTexture::SetActive(texture, 0, -1, 0);
        ClearMap();
        Matrix4x4f flip;
        // The spot light shines along its positive z axis while the projection looks down negative
        // z, so z is mirrored after the world-to-light transform.
        flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        const Matrix4x4f view = Product(flip, light.GetWorldToLightMatrix());
        const float range = light.GetRange();
        Matrix4x4f projection;
        // The near plane is 4 percent of the range, so a light with range 10 covers 0.4 to 10;
        // anything nearer to the light is cut off.
        projection.SetPerspectiveCotan(light.GetCotanHalfSpotAngle(), 0.04f * range, range);
        SetMatricesAndClipPlanes(projection, view);
        // The bias goes in unscaled here, and the second component is 0 where the directional
        // light passes 1.
        SetLightShadowBias(Vector4f(bias, 0.0f, 0.0f, 0.0f));
        outMatrices[0] = Product(T, Product(projection, view));
        SetGlobalVector(s_ProjectionParams.index, Vector4f(0.0f, 0.04f * range, range, 0.0f));
        // Nothing changes the split masks for a spot light after collection, so bit 0 must have
        // been set there for a caster to be drawn.
        RenderShadowCasterPasses(0, casters, passes, data);
    }
    else if (type == kLightKindPoint)
    {
        const Vector3f position = light.GetWorldPosition();
        const float range = light.GetRange();
        // The reciprocal of the range spares the shader a division; a range of 0 gives 0 instead
        // of infinity.
        SetBuiltinVectorByName("_LightPositionRange", Vector4f(position.x, position.y, position.z, range != 0.0f ? 1.0f / range : 0.0f));
        // The rows of each face's view rotation. The view looks down negative z, so the negated
        // third row is the direction faced: +x, -x, +y, -y, +z and -z, the usual order of cube
        // faces.
        static const float kFaceRows[6][3][3] = {
            {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},  {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
            {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}, {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
        };
        // The near plane is 1 percent of the range but at most 0.01, so a range of 0.5 gives
        // 0.005. The far plane lies slightly past the range, so casters right at its end are not
        // clipped.
        const float nearPlane = std::min(0.01f * range, 0.01f), farPlane = 1.01f * range;
        Matrix4x4f projection;
        // Six square views of 90 degrees meet edge to edge and cover every direction around the
        // light.
        projection.SetPerspective(90.0f, 1.0f, nearPlane, farPlane);
        for (int face = 0; face < 6; face++)
        {
            RenderTexture::SetActive(texture, 0, face, 0);
            ClearMap();
            Matrix4x4f rotation, translation;
            rotation.SetBasisTransposed(Vector3f(kFaceRows[face][0][0], kFaceRows[face][0][1], kFaceRows[face][0][2]),
                                        Vector3f(kFaceRows[face][1][0], kFaceRows[face][1][1], kFaceRows[face][1][2]),
                                        Vector3f(kFaceRows[face][2][0], kFaceRows[face][2][1], kFaceRows[face][2][2]));
            translation.SetTranslate(-position);
            // The translation acts first and moves the light to the origin, so the rotation turns
            // the world about the light.
            const Matrix4x4f view = Product(rotation, translation);
            SetMatricesAndClipPlanes(projection, view);
            SetGlobalVector(s_ProjectionParams.index, Vector4f(0.0f, nearPlane, farPlane, 0.0f));
            Plane planes[6];
            ExtractProjectionPlanes(Product(projection, view), planes);
            // The mask is rewritten for every face, because each face is drawn as split 0. The
            // value 15 limits the test to the first four of the six planes. A caster that
            // straddles an edge passes for several faces and is drawn into each.
            for (ShadowCaster& caster : casters)
                caster.splitMask = IntersectAABBPlanesMasked(*caster.worldAABB, planes, 15) ? 1 : 0;
            RenderShadowCasterPasses(0, casters, passes, data);
        }
    }
    return texture;
}

// Publishes one light's map for the objects that receive its shadow: the matrix, the texture, the
// fade and the sampling offsets. These are global values, so they must be set again before
// receivers of another light are drawn.
void SetupShadowReceiverConstants(const Camera& camera, const Light& light, RenderTexture* shadowMap, const Matrix4x4f& worldToShadow)
{
    GfxDevice& device = GetGfxDevice();
    BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    params.SetMatrixParam(kShaderMatWorld2Shadow, worldToShadow);
    static FastPropertyName s_ShadowMapTexture;
    if (!s_ShadowMapTexture.IsValid())
        s_ShadowMapTexture.Init("_ShadowMapTexture");
    SetGlobalTextureProperty(shadowMap, s_ShadowMapTexture.index);
    if (light.GetType() == kLightKindPoint)
    {
        const Vector3f position = light.GetWorldPosition();
        const float range = light.GetRange();
        // The same value as when the cube was drawn; it is set again because another point light's
        // map may have replaced it since.
        SetBuiltinVectorByName("_LightPositionRange", Vector4f(position.x, position.y, position.z, range != 0.0f ? 1.0f / range : 0.0f));
    }
    float fade[4], center[4];
    ComputeShadowFadeParams(camera, fade, center, light.GetShadowSettings().m_Strength);
    const Vector4f fadeVector(fade[0], fade[1], fade[2], fade[3]);
    SetBuiltinVectorByName("kyrel_LightmapFade", fadeVector);
    SetBuiltinVectorByName("_LightShadowData", fadeVector);
    SetBuiltinVectorByName("kyrel_ShadowFadeCenterAndType", Vector4f(center[0], center[1], center[2], center[3]));
    // A null map counts as one texel wide and high, which keeps the divisions below defined.
    const float w = shadowMap != nullptr ? float(shadowMap->GetWidth()) : 1.0f;
    const float h = shadowMap != nullptr ? float(shadowMap->GetHeight()) : 1.0f;
    // The four offsets point half a texel towards each corner around a sample, so four reads cover
    // its neighbourhood. For a map 1024 wide the horizontal step is about 0.00049.
    SetBuiltinVectorByName("_ShadowOffsets0", Vector4f(-0.5f / w, -0.5f / h, 0.0f, 0.0f));
    SetBuiltinVectorByName("_ShadowOffsets1", Vector4f(0.5f / w, -0.5f / h, 0.0f, 0.0f));
    SetBuiltinVectorByName("_ShadowOffsets2", Vector4f(-0.5f / w, 0.5f / h, 0.0f, 0.0f));
    SetBuiltinVectorByName("_ShadowOffsets3", Vector4f(0.5f / w, 0.5f / h, 0.0f, 0.0f));
}
