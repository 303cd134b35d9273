#pragma once
// Draws one terrain's detail objects for one camera: one material per render mode, a cache of
// patch meshes per mode (nodes from a pool of 64-byte blocks), selected by distance and the
// view frustum, drawn as one-frame mesh draws with the waving-grass properties.
#include <cstdint>
#include <functional>
#include <map>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Terrain/TerrainDatabases.h"

class Camera;
class Material;
class Mesh;
class TerrainData;

struct DetailPatchCacheEntry
{
    PPtr<Mesh> mesh;
    bool visible = false;
    bool empty = false;
    bool built = false;
    int32_t lastFrame = 0;
    int32_t x = 0, z = 0;
};

// Map nodes from the terrain module's pool of 64-byte blocks; larger requests from the heap.
template<typename T>
class DetailNodeAllocator
{
public:
    using value_type = T;
    DetailNodeAllocator() noexcept = default;
    template<typename U> DetailNodeAllocator(const DetailNodeAllocator<U>&) noexcept {}
    T* allocate(size_t count);
    void deallocate(T* block, size_t count) noexcept;
    template<typename U> bool operator==(const DetailNodeAllocator<U>&) const noexcept { return true; }
    template<typename U> bool operator!=(const DetailNodeAllocator<U>&) const noexcept { return false; }
};
void* AllocateDetailNode(size_t size);
void FreeDetailNode(void* block, size_t size);
template<typename T> T* DetailNodeAllocator<T>::allocate(size_t count)
{
    return static_cast<T*>(AllocateDetailNode(count * sizeof(T)));
}
template<typename T> void DetailNodeAllocator<T>::deallocate(T* block, size_t count) noexcept
{
    FreeDetailNode(block, count * sizeof(T));
}

class DetailRenderer
{
public:
    typedef std::map<uint32_t, DetailPatchCacheEntry, std::less<uint32_t>, DetailNodeAllocator<std::pair<const uint32_t, DetailPatchCacheEntry>>>
        PatchCache;

    DetailRenderer(int terrainData, int lightmapIndex, const Vector3f& position);
    ~DetailRenderer();
    DetailRenderer(const DetailRenderer&) = delete;
    DetailRenderer& operator=(const DetailRenderer&) = delete;

    void DropAllPatchMeshes();
    void DropDirtyPatchMeshes();
    void Render(Camera* camera, int layer, bool collectDetailPatches, float detailDistance, float detailDensity);
    DetailPatchCacheEntry& FetchPatchMesh(int x, int z, int mode, float density);

    const PatchCache& GetCache(int mode) const { return m_Caches[mode]; }
    Material* GetMaterial(int mode) const;
    float GetWavingClock() const { return m_WavingClock; }
    int GetFrameCounter() const { return m_FrameCounter; }

private:
    void ErasePatch(PatchCache& cache, PatchCache::iterator it);
    TerrainData* GetTerrainData() const;

    PPtr<Material> m_Materials[kDetailRenderModeCount];
    int m_TerrainData;
    Vector3f m_TerrainSize;
    uint8_t m_LightmapIndex;
    PatchCache m_Caches[kDetailRenderModeCount];
    Vector3f m_Position;
    int32_t m_FrameCounter;
    float m_WavingClock;
};
