// The rendering calls of scripts against the engine work under them:
// - Mesh.vertices of 10,000 vertices through its internal call (a new managed Vector3[] filled
//   from the interleaved vertex stream) against a strided copy of the same channel into a new
//   buffer of the same size (goal: at most 1.5x); BM_MeshVerticesStridedCopyKeptBuffer copies
//   into one kept buffer, to show what fresh memory costs;
// - Camera.WorldToScreenPoint through its internal call against Camera::WorldToScreenPoint
//   (goal: at most 2x);
// - Light.intensity set and read back through the wrappers against calling the registered
//   natives directly, through pointers looked up once (goal: at most 1.5x).
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "bench/support/BenchMain.h"
#include "bench/support/BenchObjects.h"
#include "bench/support/BenchScripting.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/Light.h"
#include "scripting/engine/Mesh.h"

namespace
{
const int kVertexCount = 10000;
Mesh* s_Mesh = nullptr;
KyrelEngine::Mesh* s_ManagedMesh = nullptr;
Camera* s_Camera = nullptr;
KyrelEngine::Camera* s_ManagedCamera = nullptr;
KyrelEngine::Light* s_ManagedLight = nullptr;

// Positions, normals and texture coordinates in one interleaved stream, as imported meshes have.
void MakeScriptBenchMesh()
{
    s_Mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    std::vector<Vector3f> positions(kVertexCount), normals(kVertexCount, Vector3f(0, 0, 1));
    std::vector<Vector2f> uvs(kVertexCount);
    for (int i = 0; i < kVertexCount; ++i)
    {
        positions[size_t(i)] = Vector3f(float(i % 100), float(i / 100), 0.0f);
        uvs[size_t(i)] = Vector2f(float(i % 100) / 100.0f, float(i / 100) / 100.0f);
    }
    s_Mesh->SetVertices(positions.data(), kVertexCount);
    s_Mesh->SetNormals(normals.data(), kVertexCount);
    s_Mesh->SetUv(0, uvs.data(), kVertexCount);
    s_ManagedMesh = static_cast<KyrelEngine::Mesh*>(ObjectToScriptingObject(s_Mesh));
}
} // namespace

// The channel copied element by element into a new buffer, as the call hands out a new array.
static void BM_MeshVerticesStridedCopy(benchmark::State& state)
{
    const VertexData& data = s_Mesh->GetVertexData();
    for (auto _ : state)
    {
        std::vector<Vector3f> out(kVertexCount);
        const uint8_t* source = data.GetChannelPointer(kShaderChannelVertex);
        const size_t stride = size_t(data.GetChannelStride(kShaderChannelVertex));
        for (int i = 0; i < kVertexCount; ++i, source += stride)
            std::memcpy(&out[size_t(i)], source, sizeof(Vector3f));
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_MeshVerticesStridedCopy);

// The same copy into one buffer kept across iterations: the copy alone, without fresh memory.
static void BM_MeshVerticesStridedCopyKeptBuffer(benchmark::State& state)
{
    const VertexData& data = s_Mesh->GetVertexData();
    std::vector<Vector3f> out(kVertexCount);
    for (auto _ : state)
    {
        const uint8_t* source = data.GetChannelPointer(kShaderChannelVertex);
        const size_t stride = size_t(data.GetChannelStride(kShaderChannelVertex));
        for (int i = 0; i < kVertexCount; ++i, source += stride)
            std::memcpy(&out[size_t(i)], source, sizeof(Vector3f));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MeshVerticesStridedCopyKeptBuffer);

static void BM_MeshGetVerticesManaged(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(KyrelEngine::Mesh_get_vertices(s_ManagedMesh));
}
BENCHMARK(BM_MeshGetVerticesManaged);

static void BM_WorldToScreenPointNative(benchmark::State& state)
{
    Vector3f point(1.0f, 2.0f, 10.0f);
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(point);
        benchmark::DoNotOptimize(s_Camera->WorldToScreenPoint(point));
    }
}
BENCHMARK(BM_WorldToScreenPointNative);

static void BM_WorldToScreenPointManaged(benchmark::State& state)
{
    KyrelEngine::Vector3 point{1.0f, 2.0f, 10.0f};
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(point);
        benchmark::DoNotOptimize(KyrelEngine::Camera_WorldToScreenPoint(s_ManagedCamera, point));
    }
}
BENCHMARK(BM_WorldToScreenPointManaged);

static void BM_LightIntensityRegistered(benchmark::State& state)
{
    using SetIntensity = void (*)(TalvexObject*, float);
    using GetIntensity = float (*)(TalvexObject*);
    const SetIntensity set = reinterpret_cast<SetIntensity>(const_cast<void*>(TalvexLookupInternalCall("KyrelEngine.Light::set_intensity")));
    const GetIntensity get = reinterpret_cast<GetIntensity>(const_cast<void*>(TalvexLookupInternalCall("KyrelEngine.Light::get_intensity")));
    float value = 0.5f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(value);
        set(s_ManagedLight, value);
        benchmark::DoNotOptimize(get(s_ManagedLight));
    }
}
BENCHMARK(BM_LightIntensityRegistered);

static void BM_LightIntensityManaged(benchmark::State& state)
{
    float value = 0.5f;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(value);
        KyrelEngine::Light_set_intensity(s_ManagedLight, value);
        benchmark::DoNotOptimize(KyrelEngine::Light_get_intensity(s_ManagedLight));
    }
}
BENCHMARK(BM_LightIntensityManaged);

void BenchSetUp()
{
    StartBenchScripting({"KyrelEngine.dll"});
    MakeScriptBenchMesh();
    GameObject& cameraObject = MakeBenchGameObject(Vector3f(0, 0, 0));
    s_Camera = static_cast<Camera*>(&AddBenchComponent(cameraObject, Camera::kClassID));
    s_ManagedCamera = static_cast<KyrelEngine::Camera*>(ObjectToScriptingObject(s_Camera));
    s_ManagedLight = static_cast<KyrelEngine::Light*>(ObjectToScriptingObject(&AddBenchComponent(cameraObject, Light::kClassID)));
    if (s_ManagedLight == nullptr || TalvexLookupInternalCall("KyrelEngine.Light::set_intensity") == nullptr)
        std::abort();
    if (s_ManagedMesh == nullptr || s_ManagedCamera == nullptr || KyrelEngine::Mesh_get_vertices(s_ManagedMesh)->length != uintptr_t(kVertexCount))
        std::abort();
}

void BenchTearDown() {}

