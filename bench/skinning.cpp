// CPU skinning of one mesh on one worker against copying its vertices.
// Goal: skinning a 10,000-vertex mesh with 4 bones per vertex, normals and tangents, takes at
// most 8 times as long as a memcpy of its vertex bytes.
//
//   BM_MemcpySkinnedVertices   memcpy of the 10,000 x 40 vertex bytes
//   BM_SkinFourBonesPNT        DeformSkinnedMesh of the record (the device's skinning job, run
//                              inline); counter x_memcpy = skinning time / memcpy time of the
//                              same bytes, taken in the same iterations
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/SkinMeshInfo.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "bench/support/BenchMain.h"

namespace
{
typedef std::chrono::steady_clock SkinClock;
const int kVertices = 10000;
const int kBones = 32;
std::vector<float> s_Source;
std::vector<float> s_Target;
std::vector<BoneInfluence4> s_Influences;
std::vector<Matrix4x4f> s_Bones;

double Seconds(SkinClock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

SkinMeshInfo MakeRecord()
{
    SkinMeshInfo info;
    info.inVertices = reinterpret_cast<const uint8_t*>(s_Source.data());
    info.inStride = info.outStride = 40;
    info.vertexCount = kVertices;
    info.bonesPerVertex = 4;
    info.influences = s_Influences.data();
    info.cachedPose = s_Bones.data();
    info.boneCount = kBones;
    info.skinNormals = true;
    info.skinTangents = true;
    info.normalOffset = 12;
    info.tangentOffset = 24;
    info.outVertices = s_Target.data();
    return info;
}
} // namespace

void BenchSetUp()
{
    s_Source.resize(size_t(kVertices) * 10);
    s_Target.assign(s_Source.size(), 0.0f);
    s_Influences.resize(kVertices);
    for (int v = 0; v < kVertices; v++)
    {
        const float a = float(v) * 0.01f;
        float* p = &s_Source[size_t(v) * 10];
        const float values[10] = {std::cos(a), float(v % 100) * 0.1f, std::sin(a), std::cos(a), 0, std::sin(a), -std::sin(a), 0, std::cos(a), -1};
        std::memcpy(p, values, sizeof(values));
        s_Influences[size_t(v)] = BoneInfluence4{{0.4f, 0.3f, 0.2f, 0.1f}, {v % kBones, (v + 3) % kBones, (v + 7) % kBones, (v + 11) % kBones}};
    }
    s_Bones.resize(kBones);
    for (int b = 0; b < kBones; b++)
        s_Bones[size_t(b)].SetTRS(Vector3f(float(b), 0, 0), Quaternionf(0, std::sin(0.05f * b), 0, std::cos(0.05f * b)), Vector3f(1, 1, 1));
}

void BenchTearDown()
{
}

static void BM_MemcpySkinnedVertices(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::memcpy(s_Target.data(), s_Source.data(), s_Source.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s_Source.size() * 4));
}
BENCHMARK(BM_MemcpySkinnedVertices)->Unit(benchmark::kMicrosecond);

static void BM_SkinFourBonesPNT(benchmark::State& state)
{
    double skinSeconds = 0;
    double copySeconds = 0;
    for (auto _ : state)
    {
        SkinMeshInfo info = MakeRecord();
        const SkinClock::time_point start = SkinClock::now();
        DeformSkinnedMesh(info);
        benchmark::ClobberMemory();
        const double elapsed = Seconds(SkinClock::now() - start);
        state.SetIterationTime(elapsed);
        skinSeconds += elapsed;
        const SkinClock::time_point copyStart = SkinClock::now();
        std::memcpy(s_Target.data(), s_Source.data(), s_Source.size() * 4);
        benchmark::ClobberMemory();
        copySeconds += Seconds(SkinClock::now() - copyStart);
    }
    state.counters["x_memcpy"] = copySeconds > 0 ? skinSeconds / copySeconds : 0;
}
BENCHMARK(BM_SkinFourBonesPNT)->Unit(benchmark::kMicrosecond)->UseManualTime();
