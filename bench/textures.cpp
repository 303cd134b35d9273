// Property lookups and the temporary render-texture pool.
//
// FindVector of a name that only the global sheet holds (a miss in the material's sheet, then a
// hit in the global one) against a single std::map::find in a map of the same size: the goal
// is at most twice the map's time.
//
// Getting and releasing a temporary render texture that the pool reuses, against making a new
// render texture (with its device surfaces) and destroying it every time, on the null device:
// the goal is at least ten times faster. Both go through the pool, so they differ only in the
// reuse.
#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "bench/support/BenchMain.h"

namespace
{
const int kPropertiesPerSheet = 24;

NullGfxDevice* s_Device = nullptr;

std::vector<int> InternNames(const char* prefix, int count)
{
    std::vector<int> ids;
    for (int i = 0; i < count; i++)
        ids.push_back(FastPropertyName().Init((prefix + std::to_string(i)).c_str()));
    return ids;
}

void BM_FindVectorFromGlobalSheet(benchmark::State& state)
{
    const std::vector<int> own = InternNames("_BenchOwn", kPropertiesPerSheet);
    const std::vector<int> global = InternNames("_BenchGlobal", kPropertiesPerSheet);
    Tintforge::PropertySheet sheet;
    for (int id : own)
        sheet.SetVector(id, Vector4f(1, 2, 3, 4));
    for (int id : global)
        Tintforge::GetGlobalPropertySheet().SetVector(id, Vector4f(5, 6, 7, 8));
    size_t i = 0;
    for (auto _ : state)
    {
        int source = 0;
        benchmark::DoNotOptimize(Tintforge::PropertySheet::FindVector(&sheet, global[i], source));
        i = (i + 1) % global.size();
    }
    Tintforge::ReleaseGlobalPropertySheet();
}
BENCHMARK(BM_FindVectorFromGlobalSheet);

void BM_StdMapFind(benchmark::State& state)
{
    const std::vector<int> ids = InternNames("_BenchGlobal", kPropertiesPerSheet);
    std::map<int, Vector4f> map;
    for (int id : ids)
        map[id] = Vector4f(5, 6, 7, 8);
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.find(ids[i]));
        i = (i + 1) % ids.size();
    }
}
BENCHMARK(BM_StdMapFind);

void BM_TempBufferReuse(benchmark::State& state)
{
    TempRenderTexturePool pool;
    for (auto _ : state)
    {
        RenderTexture* texture = pool.GetTempBuffer(256, 256, kDepthFormat24, kRTFormatARGB32, 0, kRTReadWriteDefault, 1);
        RenderTexture::EnsureCreated(texture);
        pool.ReleaseTempBuffer(texture);
        benchmark::DoNotOptimize(texture);
    }
    pool.DestroyAll();
}
BENCHMARK(BM_TempBufferReuse);

// The same requests through a pool that keeps nothing (every released texture is older than
// the maximum age of -1 at once): each request constructs a new render texture, which gets its
// surfaces on first use and is destroyed after its release.
void BM_RenderTextureMadeEachTime(benchmark::State& state)
{
    TempRenderTexturePool pool;
    for (auto _ : state)
    {
        RenderTexture* texture = pool.GetTempBuffer(256, 256, kDepthFormat24, kRTFormatARGB32, 0, kRTReadWriteDefault, 1);
        RenderTexture::EnsureCreated(texture);
        pool.ReleaseTempBuffer(texture);
        pool.ReleaseUnused(-1);
        benchmark::DoNotOptimize(texture);
    }
    pool.DestroyAll();
}
BENCHMARK(BM_RenderTextureMadeEachTime);
} // namespace

void BenchSetUp()
{
    s_Device = new NullGfxDevice();
    SetGfxDevice(s_Device);
    RendererCapabilities& caps = GetGraphicsCaps();
    caps.hasRenderToTexture = true;
    caps.maxRenderTextureSize = 4096;
    for (bool& supported : caps.supportsRenderTextureFormat)
        supported = true;
}

void BenchTearDown()
{
    SetGfxDevice(nullptr);
    delete s_Device;
    s_Device = nullptr;
}
