#pragma once
// The painted surface of a terrain: splat layers weighted by alpha maps (four splats per alpha
// texture, one per channel), and the base map, a pre-blended texture computed on the CPU for
// distant patches. SplatMaterials makes one renderer's materials: the base-map material and one
// material per pass of four splats.
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector2.h"

class Material;
class Shader;
class TerrainData;
class Texture2D;

struct SplatPrototype
{
    PPtr<Texture2D> texture;
    PPtr<Texture2D> normalMap;
    Vector2f tileSize = Vector2f(15, 15);
    Vector2f tileOffset = Vector2f(0, 0);

    static const char* GetTypeString() { return "SplatPrototype"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
};

class SplatDatabase
{
public:
    static constexpr int kDefaultResolution = 512;
    static constexpr int kMaxResolution = 4096;

    explicit SplatDatabase(TerrainData* owner);
    ~SplatDatabase();
    SplatDatabase(const SplatDatabase&) = delete;
    SplatDatabase& operator=(const SplatDatabase&) = delete;

    static const char* GetTypeString() { return "SplatDatabase"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // Resolutions outside 1..4096 are reported and replaced by 512.
    void ValidateResolutions();
    void AwakeAfterLoad(AwakeMode mode);
    bool UpdateBaseMapIfDirty();
    void RegenerateBaseMap(bool upload);
    void UploadBaseMap();
    // n weight bytes per alpha texel for n splats; missing alpha maps weigh 0.
    void GetInterleavedAlphaWeights(std::vector<uint8_t>& out);

    Texture2D* GetBaseMap() const;
    Texture2D* GetAlphaTexture(int index) const;
    int GetAlphaTextureCount() const { return int(m_AlphaTextures.size()); }
    std::vector<SplatPrototype>& GetSplatPrototypes() { return m_Splats; }
    const std::vector<SplatPrototype>& GetSplatPrototypes() const { return m_Splats; }
    std::vector<PPtr<Texture2D>>& GetAlphaTextures() { return m_AlphaTextures; }
    int GetAlphamapResolution() const { return m_AlphamapResolution; }
    void SetAlphamapResolution(int resolution) { m_AlphamapResolution = resolution; }
    int GetBaseMapResolution() const { return m_BaseMapResolution; }
    void SetBaseMapResolution(int resolution) { m_BaseMapResolution = resolution; }
    bool IsBaseMapDirty() const { return m_BaseMapDirty; }
    void SetBaseMapDirty() { m_BaseMapDirty = true; }

private:
    Texture2D* CreateAlphaTexture(int index);
    int ReportID() const;
    // The first step of the interleaved weights: each alpha map's presence and size checked
    // (a first map of another size sets the alpha-map resolution).
    void ValidateAlphaTextures();

    std::vector<SplatPrototype> m_Splats;
    std::vector<PPtr<Texture2D>> m_AlphaTextures;
    PPtr<Texture2D> m_BaseMap;
    TerrainData* m_Owner;
    int m_AlphamapResolution;
    int m_BaseMapResolution;
    bool m_BaseMapDirty;
};

class SplatMaterials
{
public:
    static constexpr int kMaxPasses = 32;

    explicit SplatMaterials(int terrainDataID);
    ~SplatMaterials();
    SplatMaterials(const SplatMaterials&) = delete;
    SplatMaterials& operator=(const SplatMaterials&) = delete;

    Material* GetBaseMapMaterial(Material* materialTemplate);
    // The pass materials; passCount of them are drawn (at most 32).
    Material** GetSplatMaterials(Material* materialTemplate, int& passCount);
    void Cleanup();

private:
    void LoadShaders(Material* materialTemplate);
    TerrainData* GetTerrainData() const;

    int m_TerrainData;
    PPtr<Shader> m_BaseMapShader;
    PPtr<Shader> m_FirstPassShader;
    PPtr<Shader> m_AddPassShader;
    PPtr<Material> m_PassMaterials[kMaxPasses];
    Material* m_Resolved[kMaxPasses];
    PPtr<Material> m_BaseMapMaterial;
    int m_LastTemplate;
    bool m_HasLastTemplate;
};
