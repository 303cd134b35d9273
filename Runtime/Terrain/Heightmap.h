#pragma once
// The height field of a terrain: W x H 16-bit samples (0 to 32766) with a world scale, cut into
// a quadtree of 17 x 17-sample patches, with each patch's largest error against full
// resolution and its lowest and highest height. Columns x run along world X, rows z along Z;
// sample (x, z) is at x * H + z. A member of TerrainData, serialized with it.
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"

class TerrainData;
namespace physicskit
{
class HeightField;
}

// A terrain's view of its neighbours for lookups past its border: the renderer of each camera
// implements it. Sides: 0 left (-X), 1 right (+X), 2 bottom (-Z), 3 top (+Z).
class HeightmapNeighbors
{
public:
    enum Side { kLeft = 0, kRight = 1, kBottom = 2, kTop = 3 };
    virtual const class Heightmap* GetNeighborHeightmap() const = 0;
    virtual const HeightmapNeighbors* GetHeightmapNeighbor(int side) const = 0;

protected:
    ~HeightmapNeighbors() = default;
};

// A terrain collider whose shape uses a heightmap: told after the height field is rebuilt, and
// told to let its shape go (leaving the list) before the heightmap and its field go.
class HeightmapCollider
{
public:
    virtual void RecreateShape(int reason) = 0;
    virtual void HeightmapDestroyed() = 0;

protected:
    ~HeightmapCollider() = default;
};

// Normals of a region of samples kept while many points of it are asked for (one detail patch):
// the interpolated normal from it equals the uncached one.
struct HeightmapNormalCache
{
    int x0 = 0, z0 = 0, width = 0, height = 0;
    std::vector<Vector3f> normals;
    std::vector<uint8_t> known;
};

class Heightmap
{
public:
    static constexpr int kPatchSize = 17;
    static constexpr int kMaxLevels = 12;
    static constexpr float kMaxSample = 32766.0f;

    explicit Heightmap(TerrainData* owner);
    virtual ~Heightmap();
    Heightmap(const Heightmap&) = delete;
    Heightmap& operator=(const Heightmap&) = delete;

    static const char* GetTypeString() { return "Heightmap"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // Checks sizes, levels, array lengths and the scale against each other. A heightmap that
    // fails is reported (naming the asset) and answers as empty until it is valid again.
    bool Validate();
    bool IsValid() const { return m_Valid; }
    // Fills a flat heightmap of 16 * 2^levels + 1 samples a side with every patch computed.
    void Create(int levels, const Vector3f& scale);
    // Replaces the samples (W * H values, clamped to 0..32766) and recomputes every patch.
    void SetHeights(const std::vector<int16_t>& heights);
    // Marks every patch whose area touches sample (x, z) as invalid (error +infinity).
    void InvalidatePatchesAround(int x, int z);

    int GetWidth() const { return m_Valid ? m_Width : 0; }
    int GetHeight() const { return m_Valid ? m_Height : 0; }
    int GetLevels() const { return m_Valid ? m_Levels : 0; }
    // Patch records of all levels; 0 when empty or invalid.
    int GetPatchCount() const;
    const Vector3f& GetScale() const { return m_Scale; }
    Vector3f GetSize() const;
    TerrainData* GetOwner() const { return m_Owner; }

    // World height of a sample, coordinates clamped to the grid (0 when empty).
    float GetHeight(int x, int z) const;
    int GetRawHeight(int x, int z) const;
    // u and v across the terrain (clamped to 0..1, NaN as 0); height above the origin.
    float GetInterpolatedHeight(float u, float v) const;
    Vector3f ComputeNormal(int x, int z) const;
    Vector3f ComputeNormalAcrossNeighbors(int x, int z, const HeightmapNeighbors* neighbors) const;
    Vector3f GetInterpolatedNormal(float u, float v) const;
    // Readies the cache for points with u in u0..u1 and v in v0..v1 (empty, to be filled on use).
    void PrepareNormalCache(HeightmapNormalCache& cache, float u0, float v0, float u1, float v1) const;
    Vector3f GetInterpolatedNormal(float u, float v, HeightmapNormalCache& cache) const;

    int GetPatchIndex(int x, int z, int level) const;
    float GetPrecomputedError(int x, int z, int level) const;
    AABB GetPatchBounds(int x, int z, int level) const;
    float ComputeMaximumHeightError(int x, int z, int level) const;
    void RecalculateMinMaxHeight(int x, int z, int level);
    void RecomputeInvalidPatches(std::vector<int>& recomputed);

    // The physics height field: made on demand through the physics module (none without one).
    physicskit::HeightField* GetOrCreateHeightField();
    physicskit::HeightField* GetHeightField() const { return m_HeightField; }
    void UpdatePhysics();
    void AddCollider(HeightmapCollider* collider);
    void RemoveCollider(HeightmapCollider* collider);
    PPtr<Object>& GetDefaultPhysicMaterial() { return m_DefaultPhysicMaterial; }
    // The kit material index of the default physic material; 0 without one.
    uint32_t GetDefaultMaterialIndex() const;

    const std::vector<int16_t>& GetHeights() const { return m_Heights; }
    const std::vector<float>& GetPrecomputedErrors() const { return m_PrecomputedError; }
    const std::vector<float>& GetMinMaxPatchHeights() const { return m_MinMaxPatchHeights; }

private:
    // The cell under (u, v) across the terrain (clamped to 0..1) and the fractions inside it.
    struct CellPoint
    {
        int x0, z0;
        float tx, tz;
    };
    CellPoint CellAt(float u, float v) const;
    float SampleAcross(int x, int z, const HeightmapNeighbors* neighbors) const;
    void ComputeAllPatches();
    void BuildHeightField(bool replace);
    int ReportID() const;

    TerrainData* m_Owner;
    std::vector<int16_t> m_Heights;
    std::vector<float> m_PrecomputedError;
    std::vector<float> m_MinMaxPatchHeights;
    std::vector<HeightmapCollider*> m_Colliders;
    int m_Width;
    int m_Height;
    int m_Levels;
    Vector3f m_Scale;
    PPtr<Object> m_DefaultPhysicMaterial;
    physicskit::HeightField* m_HeightField;
    bool m_Valid;
};
