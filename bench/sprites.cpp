// Drawing 1,000 sprites on the recording device: batched against one by one.
// Goal: the batched run is at least 3 times as fast as drawing each sprite alone.
//
//   BM_SpritesOneByOne   SpriteRenderer::Render for each of the 1,000 sprites (a dynamic
//                        buffer chunk and a draw each)
//   BM_SpritesBatched    SpriteRenderer::RenderMultiple over the same run (CPU transform into
//                        batches of at most 2048 indices); counter x_faster = one-by-one time /
//                        batched time, taken in the same iterations
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/GfxDevice/BatchRenderer.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "bench/support/BenchMain.h"
#include "tests/support/RecordingGfxDevice.h"

namespace
{
typedef std::chrono::steady_clock SpriteClock;
const int kSprites = 1000;
RecordingGfxDevice* s_Device = nullptr;
std::vector<SpriteRenderer*> s_Renderers;
std::vector<BatchInstanceData> s_Instances;
ChannelAssigns s_Channels;

double Seconds(SpriteClock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

void DrawOneByOne()
{
    GfxDevice& device = GetGfxDevice();
    for (const BatchInstanceData& instance : s_Instances)
    {
        device.SetWorldMatrixAndType(instance.xform, instance.xformType);
        static_cast<SpriteRenderer*>(instance.renderer)->Render(0, &s_Channels);
    }
}
} // namespace

void BenchSetUp()
{
    SetClassCallbacks(Renderer::kClassID, &Renderer::RegisterClass, nullptr, nullptr, nullptr);
    SetClassCallbacks(Sprite::kClassID, &Sprite::RegisterClass, nullptr, nullptr, nullptr);
    SetClassCallbacks(SpriteRenderer::kClassID, &SpriteRenderer::RegisterClass, nullptr, nullptr, nullptr);
    BuildClassTables();
    s_Device = new RecordingGfxDevice();
    s_Device->SetLogging(false);
    SetGfxDevice(s_Device);
    SpriteRenderer::InitializeClass();
    // Quads of 4 vertices and 6 indices, as a tile map's sprites are.
    Sprite* sprite = static_cast<Sprite*>(CreateObjectByClassId(kClassID_Sprite, 0, kMemBaseObject, kCreateObjectDefault));
    sprite->m_RD.vertices.resize(4);
    sprite->m_RD.vertices[1].pos = Vector3f(1, 0, 0);
    sprite->m_RD.vertices[2].pos = Vector3f(1, 1, 0);
    sprite->m_RD.vertices[3].pos = Vector3f(0, 1, 0);
    sprite->m_RD.indices = {0, 1, 2, 0, 2, 3};
    for (int i = 0; i < kSprites; i++)
    {
        SpriteRenderer* renderer =
            static_cast<SpriteRenderer*>(CreateObjectByClassId(kClassID_SpriteRenderer, 0, kMemBaseObject, kCreateObjectDefault));
        renderer->SetSprite(PPtr<Sprite>(sprite));
        s_Renderers.push_back(renderer);
        BatchInstanceData instance;
        instance.xform.SetTranslate(Vector3f(float(i % 40), float(i / 40), 0));
        instance.renderer = renderer;
        instance.subsetIndex = 0;
        instance.xformType = 0;
        s_Instances.push_back(instance);
    }
}

void BenchTearDown()
{
}

static void BM_SpritesOneByOne(benchmark::State& state)
{
    for (auto _ : state)
        DrawOneByOne();
    state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
}
BENCHMARK(BM_SpritesOneByOne)->Unit(benchmark::kMicrosecond);

static void BM_SpritesBatched(benchmark::State& state)
{
    double batchedSeconds = 0;
    double singleSeconds = 0;
    for (auto _ : state)
    {
        const SpriteClock::time_point start = SpriteClock::now();
        SpriteRenderer::RenderMultiple(s_Instances.data(), int(s_Instances.size()), s_Channels);
        const double elapsed = Seconds(SpriteClock::now() - start);
        state.SetIterationTime(elapsed);
        batchedSeconds += elapsed;
        const SpriteClock::time_point singleStart = SpriteClock::now();
        DrawOneByOne();
        singleSeconds += Seconds(SpriteClock::now() - singleStart);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSprites);
    state.counters["x_faster"] = batchedSeconds > 0 ? singleSeconds / batchedSeconds : 0;
}
BENCHMARK(BM_SpritesBatched)->Unit(benchmark::kMicrosecond)->UseManualTime();
