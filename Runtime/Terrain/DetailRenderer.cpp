/*
 * Keeps a cache of patch meshes for each detail render mode of one terrain and submits the visible
 * ones as intermediate mesh draws. Render advances the waving clock and frame counter, refreshes
 * the prototypes and atlas texture, picks patches by distance and frustum through FetchPatchMesh,
 * then draws the cached entries marked visible. Meshes are built on first request and stay cached
 * until they are dropped, found dirty or, in collecting mode, not fetched during a frame. The
 * frame counter ties fetching to eviction, so it has to advance before the first fetch of a frame.
 */
#include "Runtime/Terrain/DetailRenderer.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Graphics/MemPoolAlloc.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/IntermediateRenderer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraUtil.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Transform/Transform.h"

namespace
{
const char* const kDetailShaderNames[kDetailRenderModeCount] = {
    "Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
    "Hidden/TerrainEngine/Details/Vertexlit",
    "Hidden/TerrainEngine/Details/WavingDoublePass",
};

MemoryPool& DetailNodePool()
{
    // Held through a pointer so that no static destructor tears the pool down at exit; a cache
    // destroyed late can still return its nodes.
    static MemoryPool* const pool = MakeMemPoolAllocPool(64);
    return *pool;
}

// The camera's patch along one axis: floor-like, computed and clamped in floating point so that
// far cameras and huge or NaN inputs never reach an int conversion out of range.
float DetailCameraPatch(float value)
{
    // Plain truncation would round toward zero and put -0.25 in patch 0; subtracting almost one
    // first gives trunc(-1.25) = -1.
    return value < 0.0f ? std::trunc(value - 0.99999994f) : std::trunc(value);
}

int ClampDetailIndex(float value, int count)
{
    // Written as a negated comparison so that NaN also lands on 0. The upper bound is compared as
    // a float before the conversion, so infinity becomes count - 1.
    if (!(value >= 0.0f))
        return 0;
    return value > float(count - 1) ? count - 1 : int(value);
}

Vector3f NormalizedOrZero(const Vector3f& v)
{
    // Near-zero vectors give zero instead of a division that would blow up.
    const float length = Magnitude(v);
    return length > 0.00001f ? v / length : Vector3f(0, 0, 0);
}
} // namespace

void* AllocateDetailNode(size_t size)
{
    // FreeDetailNode repeats this size test to find out where a block came from, so both limits
    // must stay equal and a block must be freed with the size it was allocated with.
    if (size <= 64)
        return DetailNodePool().Allocate();
    return AllocateWithLabel(size, 16, kMemTerrain, 0, "", __LINE__);
}

void FreeDetailNode(void* block, size_t size)
{
    if (size <= 64)
        DetailNodePool().Deallocate(block);
    else
        FreeWithLabel(block, kMemTerrain);
}

DetailRenderer::DetailRenderer(int terrainData, int lightmapIndex, const Vector3f& position)
    : m_TerrainData(terrainData), m_TerrainSize(0, 0, 0), m_LightmapIndex(uint8_t(lightmapIndex)), m_Position(position), m_FrameCounter(0),
      m_WavingClock(0.0f)
{
    static const int cutoff = FastPropertyName().Init("_Cutoff");
    ScriptMapper* mapper = GetScriptMapperPtr();
    // Gathered over the loop so that several missing shaders produce one error message. A mode
    // whose own shader is missing falls back to "Diffuse"; if that is absent too, its material
    // stays null.
    bool missing = false;
    for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
    {
        Shader* shader = mapper != nullptr ? mapper->FindShader(EngineString(kDetailShaderNames[mode])) : nullptr;
        if (shader == nullptr)
        {
            missing = true;
            shader = mapper != nullptr ? mapper->FindShader(EngineString("Diffuse")) : nullptr;
        }
        Material* material = shader != nullptr ? Material::CreateMaterial(*shader, 13) : nullptr;
        if (material != nullptr)
            material->SetFloat(cutoff, 0.375f);
        m_Materials[mode] = PPtr<Material>(material);
    }
    if (missing)
        ErrorString("Unable to find shaders used for the terrain engine. Please include Nature/Terrain/Diffuse shader in Graphics settings.");
}

DetailRenderer::~DetailRenderer()
{
    // The materials were created by the constructor for this renderer alone, so they are deleted
    // here along with the cached meshes.
    for (PPtr<Material>& material : m_Materials)
        DeleteObject(static_cast<Material*>(material));
    DropAllPatchMeshes();
}

Material* DetailRenderer::GetMaterial(int mode) const
{
    return m_Materials[mode];
}

TerrainData* DetailRenderer::GetTerrainData() const
{
    // Only an instance ID is stored, and it is resolved again on each call, so callers test for
    // null instead of keeping a pointer that could go stale.
    return static_cast<TerrainData*>(PPtrBase::ResolveOfClass(m_TerrainData, kClassID_TerrainData));
}

void DetailRenderer::ErasePatch(PatchCache& cache, PatchCache::iterator it)
{
    // The mesh is a separate object that erasing the map node would leave behind, so it is deleted
    // while the entry can still name it.
    DeleteObject(static_cast<Mesh*>(it->second.mesh));
    cache.erase(it);
}

void DetailRenderer::DropAllPatchMeshes()
{
    for (PatchCache& cache : m_Caches)
    {
        for (auto& entry : cache)
        {
            entry.second.built = false;
            DeleteObject(static_cast<Mesh*>(entry.second.mesh));
            entry.second.mesh = PPtr<Mesh>();
        }
        cache.clear();
    }
}

void DetailRenderer::DropDirtyPatchMeshes()
{
    // Must run while the database still reports its patches as needing a rebuild. An erased patch
    // gets a new mesh the next time FetchPatchMesh asks for it; without terrain data the caches
    // stay as they are.
    TerrainData* data = GetTerrainData();
    if (data == nullptr)
        return;
    const DetailDatabase& details = data->GetDetailDatabase();
    for (PatchCache& cache : m_Caches)
        for (auto it = cache.begin(); it != cache.end();)
        {
            // Erasing invalidates the iterator, so its successor is taken first.
            auto next = std::next(it);
            if (details.PatchNeedsRebuild(it->second.x, it->second.z))
                ErasePatch(cache, it);
            it = next;
        }
}

DetailPatchCacheEntry& DetailRenderer::FetchPatchMesh(int x, int z, int mode, float density)
{
    TerrainData* data = GetTerrainData();
    const int count = data != nullptr ? data->GetDetailDatabase().m_PatchCount : 0;
    // Patches are keyed row by row: with 16 patches per side, x = 3 and z = 2 give key 35. The
    // lookup inserts an unbuilt entry when there is none, and map references stay valid while
    // other patches are added.
    DetailPatchCacheEntry& entry = m_Caches[mode][uint32_t(x + z * count)];
    // Size and density matter only at build time; a cached mesh is returned unchanged even if a
    // later call passes another density. A patch that yields no mesh is also marked built, so it
    // is not generated again on each fetch.
    if (!entry.built)
    {
        Mesh* mesh = data != nullptr ? data->GetDetailDatabase().CreatePatchMesh(x, z, mode, m_TerrainSize.x, m_TerrainSize.z, density) : nullptr;
        entry.mesh = PPtr<Mesh>(mesh);
        entry.empty = mesh == nullptr;
        // The coordinates are kept so that DropDirtyPatchMeshes can query the database without
        // decoding the key.
        entry.x = x;
        entry.z = z;
        entry.built = true;
    }
    // Render compares this stamp with the current counter when it evicts patches.
    entry.lastFrame = m_FrameCounter;
    return entry;
}

void DetailRenderer::Render(Camera* camera, int layer, bool collectDetailPatches, float detailDistance, float density)
{
    TerrainData* data = GetTerrainData();
    if (data == nullptr || camera == nullptr)
        return;
    // A NaN density fails the comparison and becomes 0.
    density = density > 0.0f ? std::min(density, 1.0f) : 0.0f;
    DetailDatabase& details = data->GetDetailDatabase();
    TimeManager* time = GetTimeManagerPtr();
    // The clock accumulates scaled time rather than being derived from absolute time, so changing
    // the strength alters its pace without a jump. At strength 0.5, a 0.02 second frame adds
    // 0.0005.
    m_WavingClock += (time != nullptr ? time->GetDeltaTime() : 0.0f) * details.m_WavingGrassStrength * 0.05f;
    ++m_FrameCounter;
    // Refreshed before patches are fetched, because FetchPatchMesh passes this size on to mesh
    // creation.
    m_TerrainSize = data->GetHeightmap().GetSize();
    const int P = details.m_PatchCount;
    if (P <= 0)
        return;
    details.RebuildPrototypesWhenChanged();
    static const int mainTex = FastPropertyName().Init("_MainTex");
    for (PPtr<Material>& pointer : m_Materials)
        if (Material* material = pointer; material != nullptr && material->HasProperty(mainTex))
            material->SetTexture(mainTex, details.GetAtlasTexture());

    // A NaN distance reaches nothing and draws nothing.
    const bool drawsAnything = !std::isnan(detailDistance);
    const Vector3f cameraPosition = camera->GetPosition();
    // Camera position relative to the terrain's origin, the space in which the patch mesh bounds
    // are expressed.
    const Vector3f rel = cameraPosition - m_Position;
    const float W = m_TerrainSize.x, L = m_TerrainSize.z;
    const float fx = DetailCameraPatch(float(P) * rel.x / W + 0.5f), fz = DetailCameraPatch(float(P) * rel.z / L + 0.5f);
    // The 0.5 offset above can name the patch after the one holding the camera, and the extra 1
    // covers that. With P = 16, W = 1000, distance 80 and rel.x = 500, fx is 8 and reachX is
    // ceil(1.28) + 1 = 3, so x runs from 5 to 11.
    const float reachX = std::ceil(float(P) * detailDistance / W) + 1.0f, reachZ = std::ceil(float(P) * detailDistance / L) + 1.0f;
    const int x0 = ClampDetailIndex(fx - reachX, P), x1 = ClampDetailIndex(fx + reachX, P);
    const int z0 = ClampDetailIndex(fz - reachZ, P), z1 = ClampDetailIndex(fz + reachZ, P);
    const float d2 = detailDistance * detailDistance;

    Plane planes[6];
    ExtractProjectionPlanes(camera->GetWorldToClipMatrix(), planes);
    Material* billboardMaterial = m_Materials[kDetailBillboard];
    const bool billboardUsable = billboardMaterial != nullptr && billboardMaterial->GetShader() != nullptr && billboardMaterial->GetShader()->IsSupported();
    auto visit = [&](int x, int z, bool inRange) {
        if (details.PatchHasNoObjects(x, z))
            return;
        for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
        {
            if (mode == kDetailBillboard && !billboardUsable)
                continue;
            DetailPatchCacheEntry& entry = FetchPatchMesh(x, z, mode, density);
            Mesh* mesh = entry.mesh;
            // Cleared first because a cached entry may still carry the result of an earlier frame.
            entry.visible = false;
            if (!inRange || !drawsAnything || mesh == nullptr)
                continue;
            const AABB& bounds = mesh->GetBounds();
            // Distance is measured in terrain space, while the frustum planes are in world space,
            // so the bounds are moved by m_Position for the second test.
            if (CalculateSqrDistance(rel, bounds) > d2)
                continue;
            entry.visible = IntersectAABBFrustum(AABB(bounds.GetCenter() + m_Position, bounds.GetExtent()), planes);
        }
    };
    if (collectDetailPatches)
    {
        // Only the window around the camera is fetched, so entries outside it keep an older stamp
        // and are evicted at the end.
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x)
                visit(x, z, true);
    }
    else
    {
        // Without collecting, patches are fetched over the whole terrain and their meshes stay
        // cached. Patches before x0 or z0 are not ruled out here; the distance test in visit
        // handles them.
        for (int z = 0; z < P; ++z)
            for (int x = 0; x < P; ++x)
                visit(x, z, x <= x1 && z <= z1);
    }

    // Camera vectors for the billboards.
    Transform* cameraTransform = camera->GetGameObject() != nullptr ? camera->GetGameObject()->GetTransform() : nullptr;
    Vector3f up(0, 1, 0), right(1, 0, 0);
    if (cameraTransform != nullptr)
    {
        // World up is flattened into the camera's view plane by dropping its local z, then turned
        // back to world space. An unrotated camera gets up (0, 1, 0), back (0, 0, -1) and right
        // (1, 0, 0). Looking straight down leaves nothing after flattening, so both vectors become
        // zero.
        const Vector3f upLocal = cameraTransform->InverseTransformDirection(Vector3f(0, 1, 0));
        up = NormalizedOrZero(cameraTransform->TransformDirection(Vector3f(upLocal.x, upLocal.y, 0)));
        const Vector3f back = cameraTransform->TransformDirection(Vector3f(0, 0, -1));
        right = NormalizedOrZero(Cross(back, up));
    }

    static const int maxDistanceSqr = FastPropertyName().Init("_maxDistanceSqr");
    static const int cameraPositionName = FastPropertyName().Init("_CameraPosition");
    static const int waveAndDistance = FastPropertyName().Init("_WaveAndDistance");
    static const int wavingTint = FastPropertyName().Init("_WavingTint");
    static const int cameraRight = FastPropertyName().Init("_CameraRight");
    static const int cameraUp = FastPropertyName().Init("_CameraUp");
    MaterialPropertyBlock block;
    Matrix4x4f matrix;
    matrix.SetTranslate(m_Position);
    for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
    {
        // The block is refilled for each mode, but only the wave amount differs: it is 0 for
        // vertex-lit details, which therefore receive no sway.
        block.Clear();
        block.AddPropertyFloat(maxDistanceSqr, d2);
        block.AddPropertyVector(cameraPositionName, Vector4f(rel.x, rel.y, rel.z, 1.0f / d2));
        block.AddPropertyVector(waveAndDistance, Vector4f(m_WavingClock, details.m_WavingGrassSpeed * 0.4f,
                                                          mode == kDetailVertexLit ? 0.0f : details.m_WavingGrassAmount * 6.0f, d2));
        block.AddPropertyColor(wavingTint, details.m_WavingGrassTint);
        block.AddPropertyVector(cameraRight, Vector4f(right.x, right.y, right.z, 0));
        block.AddPropertyVector(cameraUp, Vector4f(up.x, up.y, up.z, 0));
        for (auto& entry : m_Caches[mode])
        {
            Mesh* mesh = entry.second.mesh;
            if (!entry.second.visible || mesh == nullptr)
                continue;
            MeshIntermediateRenderer* renderer =
                DrawMeshIntermediate(matrix, mesh, m_Materials[mode], layer, false, true, 0, camera);
            if (renderer == nullptr)
                continue;
            renderer->GetPropertyBlock() = block;
            renderer->UsePropertyBlock();
            renderer->SetLightmapIndex(m_LightmapIndex);
        }
    }

    if (collectDetailPatches)
        for (PatchCache& cache : m_Caches)
            for (auto it = cache.begin(); it != cache.end();)
            {
                // As in DropDirtyPatchMeshes, the successor is saved before a possible erase.
                auto next = std::next(it);
                if (it->second.lastFrame < m_FrameCounter)
                    ErasePatch(cache, it);
                it = next;
            }
}
