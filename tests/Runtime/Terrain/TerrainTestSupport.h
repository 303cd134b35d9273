#pragma once
// The terrain suites' fixture: the texture classes with TerrainData registered, a recording
// device, the terrain manager installed, and terrain assets made from code.
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainManager.h"
#include "tests/support/TextureTestSupport.h"
#include "tests/support/TransformTestSupport.h"

namespace terraintest
{
// The stored form of an asset whose heightmap (the last field) is replaced by the given fields:
// `asset` is the stored form of an asset with an empty heightmap.
inline std::vector<uint8_t> WithHeightmap(std::vector<uint8_t> asset, const std::vector<int16_t>& heights, const std::vector<float>& errors,
                                          const std::vector<float>& minMax, int width, int height, int levels, Vector3f scale)
{
    const size_t kEmptyHeightmapBytes = 44;
    asset.resize(asset.size() - kEmptyHeightmapBytes);
    auto put = [&asset](const void* data, size_t size) {
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        asset.insert(asset.end(), bytes, bytes + size);
    };
    auto putInt = [&put](int32_t value) { put(&value, 4); };
    putInt(int32_t(heights.size()));
    put(heights.data(), heights.size() * 2);
    if (heights.size() % 2 != 0)
        putInt(0), asset.resize(asset.size() - 2);
    putInt(int32_t(errors.size()));
    put(errors.data(), errors.size() * 4);
    putInt(int32_t(minMax.size()));
    put(minMax.data(), minMax.size() * 4);
    putInt(0);
    putInt(0);
    putInt(width);
    putInt(height);
    putInt(levels);
    put(&scale, 12);
    return asset;
}

inline void EnsureTerrainClasses()
{
    static const bool registered = [] {
        TerrainData::RegisterClass();
        xformtest::EnsureTransformTestEnvironment();
        EnsureTextureClassesRegistered();
        BuildClassTables();
        return true;
    }();
    (void)registered;
}

class TerrainTest : public TextureTest
{
protected:
    void SetUp() override
    {
        EnsureTerrainClasses();
        TextureTest::SetUp();
        InitializeTerrainManager();
    }
    void TearDown() override
    {
        CleanupTerrainManager();
        TextureTest::TearDown();
    }

    // A registered asset with a flat heightmap of 16 * 2^levels + 1 samples a side.
    TerrainData& NewTerrain(int levels = 0, Vector3f scale = Vector3f(1, 600, 1), const char* name = "Terrain")
    {
        TerrainData* data = static_cast<TerrainData*>(TerrainData::Produce(kMemTerrain, kCreateObjectDefault));
        AssignNewInstanceId(data);
        data->ResetFields();
        data->SetName(name);
        if (levels >= 0)
            data->GetHeightmap().Create(levels, scale);
        return *data;
    }

    // A readable RGBA32 texture filled by f(x, y).
    template<class F>
    Texture2D* NewColorTexture(int width, int height, F f, bool mips = false)
    {
        Texture2D* texture = NewTestTexture<Texture2D>("Splat");
        texture->SetIsReadable(true);
        texture->InitTexture(width, height, kTexFormatRGBA32, mips ? 1 : 0, 1);
        uint8_t* data = texture->GetRawImageData();
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const ColorRGBA32 c = f(x, y);
                std::memcpy(data + 4 * (size_t(y) * size_t(width) + size_t(x)), &c, 4);
            }
        if (mips)
            texture->RebuildMipMap();
        return texture;
    }
};
} // namespace terraintest
