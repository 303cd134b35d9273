// The Metal device on the stand-in (a frame per iteration: frame start, clear, the draws,
// present and commit):
// - 10,000 draws alternating two blend states against 10,000 draws with one; both are served
//   from the pipeline cache after the first frame, so alternating should cost at most 2 times;
// - 1,000 meshes dynamically batched into one chunk against 1,000 separate draws; batching
//   should be at least 2 times faster.
#include <benchmark/benchmark.h>
#include <vector>
#include "Classes/MetalHost.h"
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Math/Quaternion.h"
#include "tests/support/GfxDeviceFakes.h"

namespace
{
// Together the meshes come to 1,000 * 24 = 24,000 vertices and 1,000 * 36 = 36,000 indices, the
// totals the batched benchmark announces up front.
enum
{
    kStateDraws = 10000,
    kMeshes = 1000,
    kMeshVertices = 24,
    kMeshIndices = 36,
};
const float kBlack[4] = {0, 0, 0, 1};

// Owns the host and the device for one benchmark run. The host starts before the device is created
// and stops after it is destroyed, and resetting the capabilities last keeps this run's values
// from reaching the next benchmark. Anything made through the device has to be deleted before this
// object goes out of scope.
struct MetalBenchDevice
{
    GfxDeviceMetal* device = nullptr;
    MetalBenchDevice()
    {
        StartMetalHost(640, 480);
        device = static_cast<GfxDeviceMetal*>(CreateGfxDeviceMetal());
        SetGfxDevice(device);
    }
    ~MetalBenchDevice()
    {
        DestroyGfxDevice();
        StopMetalHost();
        ResetGraphicsCaps();
    }
    // The host's frame is prepared before the device opens its own. Each call needs a matching
    // EndFrame.
    void BeginFrame()
    {
        HostPrepareMetalFrame();
        device->BeginFrame();
        device->Clear(kGfxClearAll, kBlack, 1.0f, 0);
    }
    void EndFrame()
    {
        device->EndFrame();
        device->PresentToScreen();
    }
};

// Holds the same meshes in two forms, as CPU data for batching and as vertex buffers for separate
// draws. There is no destructor: the owner calls Release once, while the device still exists.
struct MeshScene
{
    std::vector<TestMeshData> meshes;
    std::vector<Matrix4x4f> matrices;
    std::vector<uint16_t> indices;
    std::vector<VBO*> vbos;
    ChannelAssigns channels;
    uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelColor);

    MeshScene(GfxDevice& device, int count)
    {
        channels.Bind(kShaderChannelVertex, 1);
        channels.Bind(kShaderChannelNormal, 3);
        channels.Bind(kShaderChannelColor, 2);
        // The 36 indices run 0 to 23 and then 0 to 11, which makes 12 triangles that stay inside
        // the 24 vertices. All meshes share this one list.
        for (int i = 0; i < kMeshIndices; i++)
            indices.push_back(uint16_t(i % kMeshVertices));
        for (int m = 0; m < count; m++)
        {
            meshes.push_back(MakeTestMeshData(kMeshVertices, float(m % 17)));
            Matrix4x4f matrix;
            matrix.SetTRS(Vector3f(float(m), 1.0f, 2.0f), Quaternionf(0, 0, 0, 1), Vector3f(1.0f, 2.0f, 1.0f));
            matrices.push_back(matrix);
            VBO* vbo = device.CreateVBO();
            vbo->UpdateVertexData(meshes.back().data);
            vbo->UpdateIndexData(IndexBufferData{indices.data(), kMeshIndices});
            vbos.push_back(vbo);
        }
    }
    void Release(GfxDevice& device)
    {
        for (VBO* vbo : vbos)
            device.DeleteVBO(vbo);
    }
};

// With an argument of 1, i % distinct is 0 for each draw, so only the opaque state is set. With 2,
// even draws are opaque and odd ones alpha blended. The argument must stay 1 or 2, as states has
// two entries.
void BM_Metal10000DrawsBlendStates(benchmark::State& state)
{
    MetalBenchDevice bench;
    GfxDeviceMetal& device = *bench.device;
    MeshScene scene(device, 1);
    GfxBlendState opaque;
    GfxBlendState alpha;
    alpha.srcBlend = kBlendSrcAlpha;
    alpha.dstBlend = kBlendOneMinusSrcAlpha;
    const DeviceBlendState* states[2] = {device.CreateBlendState(opaque), device.CreateBlendState(alpha)};
    const int distinct = int(state.range(0));
    for (auto _ : state)
    {
        bench.BeginFrame();
        for (int i = 0; i < kStateDraws; i++)
        {
            device.SetBlendState(states[i % distinct], 0.0f);
            scene.vbos[0]->DrawVBO(scene.channels, 0, kMeshIndices, kPrimitiveTriangles, 0, kMeshVertices);
        }
        bench.EndFrame();
    }
    // Read while the device is still alive, since bench destroys it on return.
    state.counters["pipelines"] = double(device.GetPipelineCacheSize());
    scene.Release(device);
}
BENCHMARK(BM_Metal10000DrawsBlendStates)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_Metal1000MeshesDynamicallyBatched(benchmark::State& state)
{
    MetalBenchDevice bench;
    GfxDeviceMetal& device = *bench.device;
    MeshScene scene(device, kMeshes);
    for (auto _ : state)
    {
        bench.BeginFrame();
        // The batch has to be opened inside the frame and closed before EndFrame, so that its draw
        // belongs to the frame being measured.
        device.BeginDynamicBatching(scene.channels, scene.mask, kMeshes * kMeshVertices, kMeshes * kMeshIndices, kPrimitiveTriangles);
        for (int m = 0; m < kMeshes; m++)
            device.DynamicBatchMesh(scene.matrices[m], scene.meshes[m].data, 0, kMeshVertices, scene.indices.data(), 0, kMeshIndices);
        device.EndDynamicBatching(0);
        bench.EndFrame();
    }
    scene.Release(device);
}
BENCHMARK(BM_Metal1000MeshesDynamicallyBatched)->Unit(benchmark::kMicrosecond);

void BM_Metal1000MeshesSeparateDraws(benchmark::State& state)
{
    MetalBenchDevice bench;
    GfxDeviceMetal& device = *bench.device;
    MeshScene scene(device, kMeshes);
    for (auto _ : state)
    {
        bench.BeginFrame();
        for (int m = 0; m < kMeshes; m++)
        {
            // DrawVBO takes no matrix, so the mesh's transform has to be set just before its draw;
            // the batched variant passes it along with the mesh instead.
            device.SetWorldMatrixAndType(scene.matrices[m], 0);
            scene.vbos[m]->DrawVBO(scene.channels, 0, kMeshIndices, kPrimitiveTriangles, 0, kMeshVertices);
        }
        bench.EndFrame();
    }
    scene.Release(device);
}
BENCHMARK(BM_Metal1000MeshesSeparateDraws)->Unit(benchmark::kMicrosecond);
} // namespace
