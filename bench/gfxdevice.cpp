// Device-layer CPU costs on the recording device:
// - dynamic batching of 1,000 meshes of 24 vertices into one chunk against 1,000 separate
//   draws of the same meshes; batching should cost at most 3 times the separate draws. The
//   argument is the device's log: 1 as the recording device runs in tests (a line per call),
//   0 with the log off, where a draw does no work at all and only batching's own cost is left;
// - CPU skinning of 100 meshes of 1,000 vertices with 4 workers against 1 worker; 4 workers
//   should be at least 2.5 times faster.
#include <benchmark/benchmark.h>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SkinMeshInfo.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/Quaternion.h"
#include "tests/support/GfxDeviceFakes.h"
#include "tests/support/RecordingGfxDevice.h"

namespace
{
// One batch holds 1,000 x 24 = 24,000 vertices and 1,000 x 36 = 36,000 indices. The vertex total
// stays below 65,536, the reach of a 16-bit index.
enum
{
    kBatchMeshes = 1000,
    kBatchVertices = 24,
    kBatchIndices = 36,
    kSkinMeshes = 100,
    kSkinVertices = 1000,
};

// Both drawing benchmarks build this before their timed loop, so they draw the same meshes with
// the same matrices. It does not free its buffers: the benchmark hands them back to the device
// before the device goes out of scope.
struct BatchScene
{
    std::vector<TestMeshData> meshes;
    std::vector<Matrix4x4f> matrices;
    std::vector<uint16_t> indices;
    std::vector<VBO*> vbos;
    ChannelAssigns channels;
    // Names the same three channels the constructor binds, so a change to one has to be made in
    // the other.
    uint32_t mask = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelColor);

    explicit BatchScene(GfxDevice& device)
    {
        channels.Bind(kShaderChannelVertex, 1);
        channels.Bind(kShaderChannelNormal, 3);
        channels.Bind(kShaderChannelColor, 2);
        // Indices 24 to 35 wrap round to vertices 0 to 11, so none points past the mesh's 24
        // vertices.
        for (int i = 0; i < kBatchIndices; i++)
            indices.push_back(uint16_t(i % kBatchVertices));
        for (int m = 0; m < kBatchMeshes; m++)
        {
            meshes.push_back(MakeTestMeshData(kBatchVertices, float(m % 17)));
            Matrix4x4f matrix;
            matrix.SetTRS(Vector3f(float(m), 1.0f, 2.0f), Quaternionf(0, 0, 0, 1), Vector3f(1.0f, 2.0f, 1.0f));
            matrices.push_back(matrix);
            VBO* vbo = device.CreateVBO();
            vbo->UpdateVertexData(meshes.back().data);
            vbo->UpdateIndexData(IndexBufferData{indices.data(), kBatchIndices});
            vbos.push_back(vbo);
        }
    }
};

void BM_DynamicBatching1000Meshes(benchmark::State& state)
{
    RecordingGfxDevice device;
    device.SetLogging(state.range(0) != 0);
    BatchScene scene(device);
    for (auto _ : state)
    {
        // The limits are the exact totals of the loop below, which puts all the meshes into one
        // batch. More or larger meshes need larger limits.
        device.BeginDynamicBatching(scene.channels, scene.mask, kBatchMeshes * kBatchVertices, kBatchMeshes * kBatchIndices, kPrimitiveTriangles);
        for (int m = 0; m < kBatchMeshes; m++)
            device.DynamicBatchMesh(scene.matrices[m], scene.meshes[m].data, 0, kBatchVertices, scene.indices.data(), 0, kBatchIndices);
        device.EndDynamicBatching(0);
        // Drops the calls logged in this iteration, so the log does not grow with the iteration
        // count. The separate draws do the same inside their timed loop, which keeps the two sides
        // alike.
        device.ClearCalls();
    }
    for (VBO* vbo : scene.vbos)
        device.DeleteVBO(vbo);
}
BENCHMARK(BM_DynamicBatching1000Meshes)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_SeparateDraws1000Meshes(benchmark::State& state)
{
    RecordingGfxDevice device;
    device.SetLogging(state.range(0) != 0);
    BatchScene scene(device);
    for (auto _ : state)
    {
        for (int m = 0; m < kBatchMeshes; m++)
        {
            // The buffers hold untransformed vertices, so the matrix has to be set before the
            // draw, where batching takes it along with the mesh.
            device.SetWorldMatrixAndType(scene.matrices[m], 0);
            scene.vbos[m]->DrawVBO(scene.channels, 0, kBatchIndices, kPrimitiveTriangles, 0, kBatchVertices);
        }
        device.ClearCalls();
    }
    for (VBO* vbo : scene.vbos)
        device.DeleteVBO(vbo);
}
BENCHMARK(BM_SeparateDraws1000Meshes)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_CpuSkinning100Meshes(benchmark::State& state)
{
    const int workers = int(state.range(0));
    JobScheduler scheduler(workers, 4, -1);
    RecordingGfxDevice device;
    device.SetLogging(false);
    // The scheduler is a local held through a static of GfxDevice, so it has to be taken out again
    // before this function returns.
    GfxDevice::SetSkinningJobScheduler(&scheduler);
    SetSkinMeshJob(&FakeSkinMeshJob);
    std::vector<TestMeshData> sources;
    std::vector<std::vector<BoneInfluence4>> weights(kSkinMeshes);
    std::vector<VBO*> vbos;
    Matrix4x4f poses[4];
    for (int b = 0; b < 4; b++)
        poses[b].SetTRS(Vector3f(float(b), 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1 + b * 0.1f, 1));
    for (int m = 0; m < kSkinMeshes; m++)
    {
        sources.push_back(MakeTestMeshData(kSkinVertices, float(m)));
        // The weights add up to 1 and the four bones differ: vertex 5 takes bones 1, 2, 3 and 0.
        for (int v = 0; v < kSkinVertices; v++)
            weights[m].push_back(BoneInfluence4{{0.4f, 0.3f, 0.2f, 0.1f}, {v % 4, (v + 1) % 4, (v + 2) % 4, (v + 3) % 4}});
        VBO* vbo = device.CreateVBO();
        vbo->SetVertexStreamMode(0, kStreamModeDynamic);
        vbo->UpdateVertexData(sources.back().data);
        vbos.push_back(vbo);
    }
    for (auto _ : state)
    {
        // The skinning infos point into sources, weights and poses, which are filled before the
        // loop and left unchanged until it ends, so workers can read them without a lock.
        device.BeginSkinning(kSkinMeshes);
        for (int m = 0; m < kSkinMeshes; m++)
        {
            SkinMeshInfo info;
            info.inVertices = sources[m].bytes.data();
            info.inStride = 28;
            info.vertexCount = kSkinVertices;
            info.boneWeights = weights[m].data();
            info.cachedPose = poses;
            info.boneCount = 4;
            info.skinNormals = true;
            info.outStride = 28;
            device.SkinMesh(info, vbos[m]);
        }
        device.EndSkinning();
    }
    for (VBO* vbo : vbos)
        device.DeleteVBO(vbo);
    SetSkinMeshJob(nullptr);
    GfxDevice::SetSkinningJobScheduler(nullptr);
}
// Wall-clock time is needed here: the calling thread's CPU time would leave out the skinning done
// on the workers.
BENCHMARK(BM_CpuSkinning100Meshes)->Arg(0)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
