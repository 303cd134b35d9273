// Terrain: one camera's patch quadtree of a 1,025 x 1,025 terrain (SelectLOD, the level
// difference, submitting the patch renderers) against one pass over its 5,461 patch records;
// and the base map of four splats at 512 against four plain 512 x 512 RGBA copies.
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "bench/support/BenchMain.h"

namespace
{
const Vector3f kCamera(300, 80, 420);

int Quiet(int, const char*, va_list)
{
    return 0;
}

TerrainData& SharedTerrain()
{
    static TerrainData* data = [] {
        TerrainData* t = static_cast<TerrainData*>(CreateObjectByClassId(kClassID_TerrainData, 0, kMemTerrain, kCreateObjectDefault));
        t->GetHeightmap().Create(6, Vector3f(1, 200, 1));
        std::vector<int16_t> heights(t->GetHeightmap().GetHeights().size());
        for (size_t i = 0; i < heights.size(); ++i)
            heights[i] = int16_t((i % 1025) * 9 + (i / 1025) * 5 + int((i * 2654435761u >> 9) % 300));
        t->GetHeightmap().SetHeights(heights);
        return t;
    }();
    return *data;
}

float LODFactor()
{
    return TerrainRenderer::ComputeLODFactor(60.0f, 0.3f, 768.0f, 5.0f);
}

void BM_TerrainSelectLOD(benchmark::State& state)
{
    TerrainRenderer renderer(SharedTerrain().GetInstanceID(), Vector3f(0, 0, 0), -1);
    for (auto _ : state)
    {
        renderer.SelectLOD(kCamera, LODFactor(), 0, 1000.0f);
        benchmark::DoNotOptimize(renderer.GetRoot().state);
    }
}
BENCHMARK(BM_TerrainSelectLOD);

void BM_TerrainEnforceLevelDifference(benchmark::State& state)
{
    TerrainRenderer renderer(SharedTerrain().GetInstanceID(), Vector3f(0, 0, 0), -1);
    for (auto _ : state)
    {
        state.PauseTiming();
        renderer.SelectLOD(kCamera, LODFactor(), 0, 1000.0f);
        state.ResumeTiming();
        renderer.EnforceLevelDifference();
    }
}
BENCHMARK(BM_TerrainEnforceLevelDifference);

void BM_TerrainRenderPatches(benchmark::State& state)
{
    TerrainRenderer renderer(SharedTerrain().GetInstanceID(), Vector3f(0, 0, 0), -1);
    renderer.SelectLOD(kCamera, LODFactor(), 0, 1000.0f);
    renderer.EnforceLevelDifference();
    IntermediateRenderers& list = GetRendererScene().GetIntermediateRenderers();
    for (auto _ : state)
    {
        renderer.RenderPatches(nullptr, 0, true, nullptr);
        state.PauseTiming();
        list.Truncate(0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TerrainRenderPatches);

// The baseline: one visit of every patch record, its distance to the camera and a state write.
void BM_TerrainOnePassOverPatches(benchmark::State& state)
{
    TerrainRenderer renderer(SharedTerrain().GetInstanceID(), Vector3f(0, 0, 0), -1);
    std::vector<TerrainPatch>& patches = renderer.GetPatches();
    for (auto _ : state)
    {
        for (TerrainPatch& patch : patches)
        {
            float sum = 0;
            for (int axis = 0; axis < 3; ++axis)
            {
                const float d = kCamera[axis] - patch.bounds.m_Center[axis];
                const float outside = d > patch.bounds.m_Extent[axis] ? d - patch.bounds.m_Extent[axis] : 0.0f;
                sum += outside * outside;
            }
            patch.previousState = patch.state;
            patch.state = sum > patch.error ? 2 : 1;
        }
        benchmark::DoNotOptimize(patches.data());
    }
}
BENCHMARK(BM_TerrainOnePassOverPatches);

TerrainData& SplatTerrain()
{
    static TerrainData* data = [] {
        TerrainData* t = static_cast<TerrainData*>(CreateObjectByClassId(kClassID_TerrainData, 0, kMemTerrain, kCreateObjectDefault));
        t->GetHeightmap().Create(5, Vector3f(1, 200, 1));
        SplatDatabase& splats = t->GetSplatDatabase();
        for (int i = 0; i < 4; ++i)
        {
            Texture2D* texture = static_cast<Texture2D*>(CreateObjectByClassId(kClassID_Texture2D, 0, kMemTexture, kCreateObjectDefault));
            texture->ResetFields();
            texture->SetIsReadable(true);
            texture->InitTexture(256, 256, kTexFormatRGBA32, 1, 1);
            std::memset(texture->GetRawImageData(), 40 * (i + 1), size_t(texture->GetCompleteImageSize()));
            SplatPrototype splat;
            splat.texture = PPtr<Texture2D>(texture);
            splat.tileSize = Vector2f(float(10 + 5 * i), float(12 + 3 * i));
            splats.GetSplatPrototypes().push_back(splat);
        }
        splats.AwakeAfterLoad(kDidLoadFromDisk);
        return t;
    }();
    return *data;
}

void BM_TerrainRegenerateBaseMap4Splats512(benchmark::State& state)
{
    SplatDatabase& splats = SplatTerrain().GetSplatDatabase();
    for (auto _ : state)
    {
        splats.RegenerateBaseMap(false);
        benchmark::DoNotOptimize(splats.GetBaseMap()->GetRawImageData());
    }
}
BENCHMARK(BM_TerrainRegenerateBaseMap4Splats512);

void BM_TerrainFourRGBACopies512(benchmark::State& state)
{
    std::vector<uint32_t> source(512 * 512, 0x11223344u), target(512 * 512);
    for (auto _ : state)
        for (int i = 0; i < 4; ++i)
        {
            std::memcpy(target.data(), source.data(), source.size() * 4);
            benchmark::DoNotOptimize(target.data());
            benchmark::ClobberMemory();
        }
}
BENCHMARK(BM_TerrainFourRGBACopies512);
} // namespace

void BenchSetUp()
{
    SetConsolePrintCallback(&Quiet);
    Texture2D::RegisterClass();
    TerrainData::RegisterClass();
    BuildClassTables();
    CreateRendererScene();
}
