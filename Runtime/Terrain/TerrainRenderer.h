#pragma once
// One camera's view of one terrain: the patch quadtree with the level each patch is drawn at,
// the edges stitched to coarser neighbours, and a device buffer per drawn patch. Each frame the
// terrain manager has it choose levels (SelectLOD), agree with the neighbouring terrains
// (EnforceLevelDifference) and submit one patch renderer per drawn patch and pass.
#include <cstdint>
#include <vector>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Meshes/IntermediateRenderer.h"
#include "Runtime/Terrain/Heightmap.h"

class Camera;
class Material;
class SplatMaterials;
class TerrainData;
class TerrainRenderer;
class VBO;

struct TerrainPatch
{
    enum State { kCovered = 0, kSplit = 1, kDrawn = 2 };
    enum Flags { kNear = 1, kVerticesDirty = 2, kIndicesDirty = 4 };

    VBO* buffer = nullptr;
    SubMesh subMesh;
    int edgeMask = -1;
    float error = 1.0f;
    int state = kCovered;
    int previousState = kCovered;
    int x = 0, z = 0, level = 0;
    AABB bounds = AABB::zero;
    uint8_t flags = 0;
};

// Draws one patch of one terrain renderer with one material; from its own fixed-size pool.
class QuadTreeNodeRenderer : public MeshIntermediateRenderer
{
public:
    static void* operator new(size_t size);
    static void operator delete(void* block);
    void Render(int subsetIndex, const void* channels) override;

    TerrainRenderer* terrain = nullptr;
    TerrainPatch* patch = nullptr;
};
// Blocks of the "QuadTreeNodeRenderer" pool in use; for tests.
int GetQuadTreeNodeRendererCount();

// The 16-bit triangle strip of a patch whose edges of mask `edgeMask` are full resolution
// (bit 0 -X, 1 +X, 2 +Z, 3 -Z); built once per mask. Empty when no single strip was made.
const std::vector<uint16_t>& GetPatchIndexStrip(int edgeMask);

class TerrainRenderer : public HeightmapNeighbors
{
public:
    // Directions of same-level neighbours and the edge-mask bits.
    enum Direction { kMinusX = 0, kPlusX = 1, kPlusZ = 2, kMinusZ = 3 };

    TerrainRenderer(int terrainDataID, const Vector3f& position, int lightmapIndex);
    virtual ~TerrainRenderer();
    TerrainRenderer(const TerrainRenderer&) = delete;
    TerrainRenderer& operator=(const TerrainRenderer&) = delete;

    void SetNeighbors(TerrainRenderer* left, TerrainRenderer* top, TerrainRenderer* right, TerrainRenderer* bottom);
    TerrainRenderer* GetNeighbor(int side) const; // HeightmapNeighbors sides

    void SelectLOD(Camera& camera, int maximumLOD, float pixelError, float baseMapDistance);
    // The same with the camera's values given: position and the factor that turns a patch's
    // error into the distance from which it may be drawn coarser.
    void SelectLOD(const Vector3f& cameraPosition, float lodFactor, int maximumLOD, float baseMapDistance);
    static float ComputeLODFactor(float fieldOfView, float nearClip, float pixelHeight, float pixelError);
    void EnforceLevelDifference();
    void RenderPatches(Camera* camera, int layer, bool castShadows, Material* materialTemplate);

    void RebuildPatches();
    void ReloadPrecomputedError();
    void ReloadBounds();
    void UnloadBuffers();
    void ReloadBuffers() {}

    // The edge mask of a drawn patch from its neighbours' states.
    int ComputeEdgeMask(const TerrainPatch& patch) const;
    // Builds the patch's mesh and indices into its buffer when they are dirty, and draws it.
    void RenderPatch(TerrainPatch& patch, const void* channels);
    // The 289 interleaved vertices (position, normal, texture coordinate) of a patch.
    void BuildPatchVertices(const TerrainPatch& patch, float* out) const;

    TerrainData* GetTerrainData() const;
    int GetTerrainDataID() const { return m_TerrainData; }
    int GetLevels() const { return m_Levels; }
    std::vector<TerrainPatch>& GetPatches() { return m_Patches; }
    TerrainPatch* GetPatch(int x, int z, int level);
    TerrainPatch& GetRoot() { return m_Patches.back(); }
    // The patch at (x, z, level), continuing into neighbouring terrains past the border.
    TerrainPatch* FindPatch(int x, int z, int level, TerrainRenderer*& owner);
    size_t GetFreeBufferCount() const { return m_FreeBuffers.size(); }
    const Vector3f& GetPosition() const { return m_Position; }
    void SetLightmapIndex(int index) { m_LightmapIndex = index; }
    int GetLightmapIndex() const { return m_LightmapIndex; }

    // HeightmapNeighbors
    const Heightmap* GetNeighborHeightmap() const override;
    const HeightmapNeighbors* GetHeightmapNeighbor(int side) const override { return GetNeighbor(side); }

private:
    void BuildPatches();
    void Mark(TerrainPatch& patch);
    void CoverDescendants(TerrainPatch& patch);
    void SetDrawn(TerrainPatch& patch);
    void Enforce(TerrainPatch& patch);
    void SplitDown(TerrainPatch& patch);
    void Visit(TerrainPatch& patch);
    void ClearPreviousSubtree(TerrainPatch& patch);
    void AddPatchRenderers(TerrainPatch& patch);
    void ReleaseBuffer(TerrainPatch& patch);
    float DistanceSquared(const TerrainPatch& patch) const;
    TerrainPatch* Child(const TerrainPatch& patch, int which);

    TerrainRenderer* m_Neighbors[4]; // HeightmapNeighbors sides
    Vector3f m_Scale;
    std::vector<TerrainPatch> m_Patches;
    std::vector<int> m_LevelOffsets;
    int m_Levels;
    SplatMaterials* m_SplatMaterials;
    Vector3f m_Position;
    bool m_CastShadows;
    Vector3f m_CameraPosition;
    int m_FinestLevel;
    float m_LODFactor;
    float m_BaseMapDistanceSquared;
    int m_Layer;
    Camera* m_Camera;
    Material* m_BaseMapMaterial;
    int m_PassCount;
    Material** m_PassMaterials;
    int m_TerrainData;
    int m_LightmapIndex;
    std::vector<VBO*> m_FreeBuffers;
};
