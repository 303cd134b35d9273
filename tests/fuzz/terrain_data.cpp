// libFuzzer target: a terrain asset read from fuzzed bytes (its binary serialized form) and
// woken: heightmap checks, alpha maps, the base map and the detail checks; then heights, normals,
// patch bounds, one camera's patch quadtree and the detail counts of two patches, and the asset
// deleted.
//
// KYREL_FUZZ_WRITE_SEEDS=<folder> makes the target write seed assets (from the project's
// writer) there at start-up (tests/fuzz/corpus/terrain_data/ holds them).
#include <cstdarg>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Serialize/BinaryWriteTransfer.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Startup/RuntimeInitialize.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "tests/fuzz/FuzzRead.h"
#include "tests/fuzz/FuzzSeeds.h"

namespace
{
int QuietConsole(int, const char*, va_list)
{
    return 0;
}

TerrainData* NewTerrain()
{
    return static_cast<TerrainData*>(CreateObjectByClassId(kClassID_TerrainData, 0, kMemTerrain, kCreateObjectDefault));
}

std::vector<uint8_t> Bytes(TerrainData& data)
{
    DynamicArray<uint8_t> bytes(kMemTempAlloc);
    MemoryCacherWrite cacher(bytes, MemoryCacherWrite::kDefaultBlockSize);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    data.WriteObject(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void WriteSeeds()
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    TerrainData* empty = NewTerrain();
    seeds.emplace_back("empty", Bytes(*empty));
    DeleteObject(empty);
    for (int levels : {0, 2})
    {
        TerrainData* data = NewTerrain();
        data->GetHeightmap().Create(levels, Vector3f(2, 50, 2));
        std::vector<int16_t> heights(data->GetHeightmap().GetHeights().size());
        for (size_t i = 0; i < heights.size(); ++i)
            heights[i] = int16_t((i * 7919) % 30000);
        data->GetHeightmap().SetHeights(heights);
        data->GetSplatDatabase().SetAlphamapResolution(8);
        data->GetSplatDatabase().SetBaseMapResolution(8);
        data->GetSplatDatabase().GetSplatPrototypes().resize(size_t(levels + 1));
        data->GetTreeDatabase().GetPrototypes().resize(1);
        data->GetTreeDatabase().InsertTree(TreeInstance());
        data->GetDetailDatabase().m_DetailPrototypes.resize(1);
        data->GetDetailDatabase().m_Patches.resize(1);
        seeds.emplace_back("levels" + std::to_string(levels), Bytes(*data));
        DeleteObject(data);
    }
    WriteFuzzSeedFiles(seeds);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RuntimeInitialize();
    SetConsolePrintCallback(&QuietConsole);
    Texture2D::RegisterClass();
    TerrainData::RegisterClass();
    BuildClassTables();
    WriteSeeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TerrainData* terrain = NewTerrain();
    if (terrain == nullptr)
        return 0;
    ReadFuzzedBytes(data, size, [&](BinaryReadTransfer& transfer) { terrain->ReadObject(transfer); });
    SplatDatabase& splats = terrain->GetSplatDatabase();
    // Waking makes alpha maps and a base map of the stored resolutions (up to 4096 a side each):
    // fuzzed runs keep them small so that each input stays within the fuzzer's memory limit.
    if (splats.GetAlphamapResolution() > 64)
        splats.SetAlphamapResolution(64);
    if (splats.GetBaseMapResolution() > 64)
        splats.SetBaseMapResolution(64);
    terrain->AwakeAfterLoad(kDidLoadFromDisk);
    terrain->CheckConsistency();

    Heightmap& map = terrain->GetHeightmap();
    map.GetHeight(3, map.GetHeight() + 2);
    map.GetInterpolatedHeight(0.3f, 0.9f);
    map.GetInterpolatedNormal(0.7f, 0.1f);
    map.ComputeNormal(-1, 1);
    std::vector<int> recomputed;
    map.RecomputeInvalidPatches(recomputed);
    if (map.GetPatchCount() > 0 && map.GetLevels() <= 4)
    {
        TerrainRenderer renderer(terrain->GetInstanceID(), Vector3f(0, 0, 0), -1);
        renderer.SelectLOD(Vector3f(1, 2, 3), 100.0f, 0, 10.0f);
        renderer.EnforceLevelDifference();
        std::vector<float> vertices(289 * 8);
        renderer.BuildPatchVertices(renderer.GetRoot(), vertices.data());
    }
    // The detail data that survived the checks is read in range.
    DetailDatabase& details = terrain->GetDetailDatabase();
    details.RebuildPrototypes();
    for (int mode = 0; mode < kDetailRenderModeCount; ++mode)
    {
        int vertices = 0, indices = 0;
        details.CountPatchGeometry(0, 0, mode, 1.0f, vertices, indices);
        details.CountPatchGeometry(details.m_PatchCount - 1, details.m_PatchCount - 1, mode, 0.5f, vertices, indices);
        details.PatchHasNoObjects(details.m_PatchCount - 1, 0);
    }
    for (int i = 0; i < splats.GetAlphaTextureCount(); ++i)
        DeleteObject(splats.GetAlphaTexture(i));
    DeleteObject(terrain);
    return 0;
}
