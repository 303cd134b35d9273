#pragma once
// The detail and tree records of a terrain asset as they are stored: detail layers and patches,
// tree prototypes and instances. The tree instances and prototypes are written inside the
// detail database's fields. Placing, drawing and colliding with them belong to the detail and
// tree renderers; the asset keeps the data and the few edits the terrain component makes.
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector3.h"

class GameObject;
class Material;
class Mesh;
class TerrainData;
class Texture2D;

struct DetailPatch
{
    AABB bounds = AABB::zero;
    std::vector<uint8_t> layerIndices;
    std::vector<uint8_t> numberOfObjects;
    bool dirty = false; // run-time only: the renderers drop the patch's cached meshes

    static const char* GetTypeString() { return "DetailPatch"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct DetailPrototype
{
    PPtr<GameObject> prototype;
    PPtr<Texture2D> prototypeTexture;
    float minWidth = 1, maxWidth = 2, minHeight = 1, maxHeight = 2;
    float noiseSpread = 10, bendFactor = 1;
    ColorRGBAf healthyColor = ColorRGBAf(67.0f / 255.0f, 249.0f / 255.0f, 42.0f / 255.0f, 1.0f);
    ColorRGBAf dryColor = ColorRGBAf(205.0f / 255.0f, 188.0f / 255.0f, 26.0f / 255.0f, 1.0f);
    float lightmapFactor = 1;
    int renderMode = 2;
    int usePrototypeMesh = 0;

    // Run-time source geometry (not stored): object-space vertices, the uvs (into the atlas
    // after a rebuild) and 16-bit triangles.
    std::vector<Vector3f> vertices;
    std::vector<Vector3f> normals;
    std::vector<Vector2f> uvs;
    std::vector<ColorRGBA32> colors;
    std::vector<uint16_t> triangles;

    static const char* GetTypeString() { return "DetailPrototype"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct TreeInstance
{
    Vector3f position = Vector3f(0, 0, 0); // normalized terrain coordinates
    float widthScale = 1;
    float heightScale = 1;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    ColorRGBA32 lightmapColor = ColorRGBA32(255, 255, 255, 255);
    int index = 0;
    float temporaryDistance = 0; // run-time only: squared distance to the camera

    static const char* GetTypeString() { return "TreeInstance"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

struct TreePrototype
{
    PPtr<GameObject> prefab;
    float bendFactor = 1;

    static const char* GetTypeString() { return "TreePrototype"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

// What the tree renderers use of a prototype's prefab, rebuilt as a whole after every load.
struct TreePrototypeData
{
    PPtr<GameObject> prefab;
    PPtr<Mesh> mesh;
    std::vector<float> halfOverCutoff;
    // Owned copies (hide flags 13), held by identifier so that a copy destroyed elsewhere first
    // is not destroyed twice.
    std::vector<PPtr<Material>> meshMaterials;
    std::vector<ColorRGBAf> materialColors;
    std::vector<PPtr<Material>> billboardMaterials; // on the billboard shader
    float treeHeight = 1, treeTop = 1, treeWidth = 1, aspectRatio = 1;
    AABB meshBounds = AABB::zero;
    float bendFactor = 0;

    TreePrototypeData() = default;
    ~TreePrototypeData();
    TreePrototypeData(const TreePrototypeData&) = delete;
    TreePrototypeData& operator=(const TreePrototypeData&) = delete;
};

class TreeDatabase
{
public:
    explicit TreeDatabase(TerrainData* owner) : m_Owner(owner) {}
    ~TreeDatabase();
    TreeDatabase(const TreeDatabase&) = delete;
    TreeDatabase& operator=(const TreeDatabase&) = delete;

    std::vector<TreeInstance>& GetInstances() { return m_Instances; }
    std::vector<TreePrototype>& GetPrototypes() { return m_Prototypes; }
    const std::vector<TreePrototypeData*>& GetPrototypeData() const { return m_PrototypeData; }
    TerrainData* GetOwner() const { return m_Owner; }

    void RebuildPrototypeData();
    // Appends the instance snapped to the heightmap; false (reported, nothing changed) for a
    // prototype index that names no prototype.
    bool InsertTree(const TreeInstance& tree);
    // Removes the trees of the prototype (any for -1) within radius of (x, z), all in
    // normalized terrain coordinates; the number removed.
    int EraseTreesInRadius(const Vector2f& center, int prototypeIndex, float radius);
    // Clamps positions to 0..1 (non-finite to 0) and drops instances with an invalid
    // prototype index, reporting each such index once, ascending.
    void RemoveInvalidTrees();
    void SnapTreesToHeightmap();

    std::vector<TreeInstance> m_Instances;
    std::vector<TreePrototype> m_Prototypes;

private:
    void ClearPrototypeData();
    void SetupPrototypeData(TreePrototypeData& data, const TreePrototype& prototype);
    static bool SetupPrototypeMaterial(TreePrototypeData& data, size_t index, Material& material);
    void NotifyOwnerUsers(int flags);

    TerrainData* m_Owner;
    std::vector<TreePrototypeData*> m_PrototypeData;
};

// The placement generator of detail objects: xorshift128 reseeded per sample.
struct DetailRandom
{
    uint32_t x = 0, y = 1, z = 1812433254u, w = 1900727103u;
    void Seed(uint32_t s)
    {
        x = s;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }
    uint32_t Next()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
    float NextFloat() { return float(Next() & 0x7FFFFFu) * 1.1920930e-07f; }
};

enum DetailRenderMode
{
    kDetailBillboard = 0,
    kDetailVertexLit = 1,
    kDetailWaving = 2,
    kDetailRenderModeCount = 3,
};

class DetailDatabase
{
public:
    static constexpr int kMaxPatchVertices = 50000;

    DetailDatabase(TerrainData* owner, TreeDatabase* trees) : m_Owner(owner), m_Trees(trees) {}
    ~DetailDatabase();
    DetailDatabase(const DetailDatabase&) = delete;
    DetailDatabase& operator=(const DetailDatabase&) = delete;

    static const char* GetTypeString() { return "DetailDatabase"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // Checks the patch grid against the counts, samples and prototypes; a grid that does not
    // fit is reported (naming the asset) and dropped, so nothing reads past its arrays.
    bool ValidateDetails();
    void MarkPrototypesChanged() { m_PrototypesChanged = true; }
    void RebuildPrototypesWhenChanged();
    void RebuildPrototypes();
    void PackPreloadedAtlas();

    bool PatchHasNoObjects(int x, int z) const;
    bool PatchNeedsRebuild(int x, int z) const;
    // The vertex and index totals of the patch and mode at the density (0 for a patch that
    // does not exist).
    void CountPatchGeometry(int x, int z, int mode, float density, int& vertices, int& indices) const;
    // A new run-time mesh (hide flags 13, owned by the caller) of every object of the mode in
    // the patch, or null when there is none.
    Mesh* CreatePatchMesh(int x, int z, int mode, float width, float length, float density);
    // The same, into a given mesh; false when there is nothing to place (the mesh untouched
    // when the count finds nothing, without geometry when placing does).
    bool FillPatchMesh(Mesh& mesh, int x, int z, int mode, float width, float length, float density);

    Texture2D* GetAtlasTexture() const;
    bool HasPendingAtlas() const { return m_PendingAtlas != nullptr; }
    bool GetPrototypesChanged() const { return m_PrototypesChanged; }

    std::vector<DetailPatch> m_Patches;
    std::vector<DetailPrototype> m_DetailPrototypes;
    int m_PatchCount = 0;
    int m_PatchSamples = 8;
    std::vector<Vector3f> m_RandomRotations;
    ColorRGBAf m_WavingGrassTint = ColorRGBAf(0.7f, 0.6f, 0.5f, 0.0f);
    float m_WavingGrassStrength = 0.5f;
    float m_WavingGrassAmount = 0.5f;
    float m_WavingGrassSpeed = 0.5f;
    std::vector<PPtr<Texture2D>> m_PreloadTextureAtlasData;

private:
    const DetailPatch* FindPatch(int x, int z) const;
    void ExtractPrototypeGeometry(std::vector<Texture2D*>& textures);

    bool m_PrototypesChanged = true;
    TerrainData* m_Owner;
    TreeDatabase* m_Trees;
    PPtr<Texture2D> m_Atlas;
    Texture2D* m_PendingAtlas = nullptr; // packed on the loading thread, not registered yet
    std::vector<Rectf> m_AtlasRects;
    DetailRandom m_Random;
};
