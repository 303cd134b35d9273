#pragma once
// A terrain manager that answers height samples from a table and records every sample asked
// for, for the modules that read terrain heights through the terrain interface.
#include <vector>
#include "Runtime/Terrain/Interface/TerrainInterface.h"

class RecordingTerrainManager : public ITerrainManager
{
public:
    struct Sample
    {
        Object* terrainData;
        Vector3f terrainPosition;
        Vector3f position;
    };

    physicskit::HeightField* GetOrCreateHeightField(Heightmap&) override { return nullptr; }
    uint32_t GetDefaultMaterialIndex(Heightmap&) override { return 0; }
    Vector3f GetHeightmapSize(Heightmap&) override { return Vector3f(0, 0, 0); }
    // A flat terrain at `height` (plus the corner's y) over the square of `size` from the corner.
    bool SampleTerrainHeight(Object* terrainData, const Vector3f& terrainPosition, const Vector3f& position, float& height) override
    {
        samples.push_back(Sample{terrainData, terrainPosition, position});
        if (terrainData == nullptr || position.x < terrainPosition.x || position.z < terrainPosition.z ||
            position.x > terrainPosition.x + size || position.z > terrainPosition.z + size)
            return false;
        height = terrainHeight + terrainPosition.y;
        return true;
    }
    void PrepareTerrainsForCamera(uint32_t) override {}
    void SetLightmapIndexForAll(int) override {}
    void RegisterTerrain(TerrainInstance*) override {}
    void UnregisterTerrain(TerrainInstance*) override {}
    TerrainInstance* GetActiveTerrain() override { return nullptr; }
    TerrainList& GetActiveTerrains() override { return terrains; }
    void ReleaseGpuBuffers() override {}
    void RestoreGpuBuffers() override {}
    void AddTreeSceneNodes(void*, void*) override {}

    float terrainHeight = 0.0f;
    float size = 100.0f;
    std::vector<Sample> samples;
    TerrainList terrains;
};
