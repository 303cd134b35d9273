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
#include "Runtime/Math/Vector3.h"

class GameObject;
class TerrainData;
class Texture2D;

struct DetailPatch
{
    AABB bounds = AABB::zero;
    std::vector<uint8_t> layerIndices;
    std::vector<uint8_t> numberOfObjects;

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

class TreeDatabase
{
public:
    explicit TreeDatabase(TerrainData* owner) : m_Owner(owner) {}

    std::vector<TreeInstance>& GetInstances() { return m_Instances; }
    std::vector<TreePrototype>& GetPrototypes() { return m_Prototypes; }
    // False (nothing added) for a prototype index that names no prototype.
    bool AddTree(const TreeInstance& tree);
    // Removes the trees of the prototype (any for -1) within radius of (x, z), both in
    // normalized terrain coordinates; the number removed.
    int RemoveTrees(const Vector2f& position, float radius, int prototypeIndex);
    // Clamps positions to 0..1 and drops instances with an invalid prototype index.
    void ValidateTrees();

    std::vector<TreeInstance> m_Instances;
    std::vector<TreePrototype> m_Prototypes;

private:
    TerrainData* m_Owner;
};

class DetailDatabase
{
public:
    DetailDatabase(TerrainData* owner, TreeDatabase* trees) : m_Owner(owner), m_Trees(trees) {}

    static const char* GetTypeString() { return "DetailDatabase"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    std::vector<DetailPatch> m_Patches;
    std::vector<DetailPrototype> m_DetailPrototypes;
    int m_PatchCount = 0;
    int m_PatchSamples = 16;
    std::vector<Vector3f> m_RandomRotations;
    ColorRGBAf m_WavingGrassTint = ColorRGBAf(0.7f, 0.6f, 0.5f, 0.0f);
    float m_WavingGrassStrength = 0.5f;
    float m_WavingGrassAmount = 0.5f;
    float m_WavingGrassSpeed = 0.5f;
    std::vector<PPtr<Texture2D>> m_PreloadTextureAtlasData;

private:
    TerrainData* m_Owner;
    TreeDatabase* m_Trees;
};
