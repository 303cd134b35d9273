// Unloading unused assets over a loaded scene of 20,000 objects with nothing to unload, against
// one walk of the instance-ID map (reading each object's identifier and class bits).
//
//   BM_WalkInstanceIdMap     the baseline walk alone
//   BM_UnloadUnusedAssets    the whole collection (console lines silenced); counter x_walk =
//                            its time / the time of one map walk, measured in the same iterations
//
// The scene: 4,000 game objects, each with a transform, a mesh filter and a mesh renderer, 2,000
// shared meshes and 2,000 materials (each referring to a mesh) read from a file.
//
// Goal: x_walk at most 10.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdarg>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/InstanceIdMap.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Player/GarbageCollectSharedAssets.h"
#include "Runtime/Threads/Thread.h"
#include "bench/support/BenchMain.h"
#include "bench/support/BenchObjects.h"
#include "bench/support/BenchRendererClasses.h"
#include "Runtime/Meshes/Mesh.h"
#include "tests/support/TestClassIDs.h"

// A material as far as the collector sees it: one reference, followed through its field list.
class CollectorBenchMaterial : public NamedObject
{
    REGISTER_CLASS(CollectorBenchMaterial, NamedObject, kTestClassID_BenchItem);
    DECLARE_OBJECT_SERIALIZE()
public:
    CollectorBenchMaterial(MemLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    // Despite its name this holds a mesh in the bench scene; PPtr<Object> accepts the ID of an
    // object of any class.
    PPtr<Object> m_Texture;
};
template<class TransferFunction>
void CollectorBenchMaterial::Transfer(TransferFunction& transfer)
{
    // The base class's fields go first, then the single reference. This is the field list through
    // which a material leads to its mesh.
    Super::Transfer(transfer);
    TRANSFER(m_Texture);
}
IMPLEMENT_OBJECT_SERIALIZE(CollectorBenchMaterial)
IMPLEMENT_CLASS(CollectorBenchMaterial)

namespace
{
// A steady clock never runs backwards, so the differences taken from it cannot be negative.
typedef std::chrono::steady_clock CollectorBenchClock;

const int kCollectorBenchGameObjects = 4000;
const int kCollectorBenchAssets = 2000;
// IDs start here and go up in steps of 2: the meshes get 2 to 4000 and the materials 4002 to 8000,
// so the two ranges do not overlap.
const int kCollectorBenchFirstFileID = 2;

// Swallows each console line, so that the cost of printing stays out of the collection's time.
int CollectorBenchSilentConsole(int, const char*, va_list)
{
    return 0;
}

// Makes an asset under an ID chosen by the caller and marks it persistent, as if it had been read
// from a file. IDs must not repeat between calls.
Object& MakeCollectorBenchAsset(int classID, int instanceID)
{
    Object* object = CreateObjectByClassId(classID, instanceID, kMemBaseObject, kCreateObjectDefault);
    if (object == nullptr)
        abort();
    object->SetIsPersistent(true);
    return *object;
}

int64_t WalkInstanceIdMapOnce()
{
    int64_t sum = 0;
    const InstanceIdMap* map = GetInstanceIdMap();
    // Each term reads from the object itself, so the walk touches every object's memory and not
    // just the map's entries. The sum means nothing; it only keeps the reads from being optimized
    // away.
    for (InstanceIdMap::const_iterator it = map->begin(); it != map->end(); ++it)
        sum += it->second->GetInstanceID() + it->second->GetCachedClassID() + (it->second->IsPersistent() ? 1 : 0);
    return sum;
}

void BM_WalkInstanceIdMap(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(WalkInstanceIdMapOnce());
    state.counters["objects"] = double(GetInstanceIdMap()->size());
}
BENCHMARK(BM_WalkInstanceIdMap)->Unit(benchmark::kMicrosecond);

void BM_UnloadUnusedAssets(benchmark::State& state)
{
    SetConsolePrintCallback(&CollectorBenchSilentConsole);
    // Taken before the first collection and compared after the last one, so a loss in any
    // iteration shows up.
    const size_t before = GetInstanceIdMap()->size();
    double collectSeconds = 0.0;
    double walkSeconds = 0.0;
    for (auto _ : state)
    {
        const auto start = CollectorBenchClock::now();
        UnloadUnusedAssets(false);
        const auto middle = CollectorBenchClock::now();
        // The baseline walk runs right after each collection, so both times come from the same map
        // under the same machine load.
        benchmark::DoNotOptimize(WalkInstanceIdMapOnce());
        const auto end = CollectorBenchClock::now();
        const double collect = std::chrono::duration<double>(middle - start).count();
        collectSeconds += collect;
        walkSeconds += std::chrono::duration<double>(end - middle).count();
        // Only the collection is reported as the iteration's time; the walk enters x_walk alone.
        // This works together with UseManualTime at the registration below.
        state.SetIterationTime(collect);
    }
    SetConsolePrintCallback(nullptr);
    if (GetInstanceIdMap()->size() != before)
        state.SkipWithError("the collection unloaded objects of the scene");
    state.counters["objects"] = double(before);
    // A ratio of the totals, not a mean of ratios per iteration: 30 ms of collecting against 4 ms
    // of walking gives 7.5. A total walk time of zero gives 0 instead of a division by zero.
    state.counters["x_walk"] = walkSeconds > 0.0 ? collectSeconds / walkSeconds : 0.0;
}
BENCHMARK(BM_UnloadUnusedAssets)->UseManualTime()->Unit(benchmark::kMicrosecond);
} // namespace

void BenchSetUp()
{
    // The order matters: the main thread is set and the classes are registered and initialized
    // before the first object is made. NamedObject is registered ahead of CollectorBenchMaterial,
    // which derives from it.
    Thread::SetCurrentThreadAsMain();
    SetClassCallbacks(NamedObject::kClassID, &NamedObject::RegisterClass, nullptr, nullptr, nullptr);
    SetClassCallbacks(Mesh::kClassID, &Mesh::RegisterClass, nullptr, nullptr, nullptr);
    SetClassCallbacks(MeshFilter::kClassID, &MeshFilter::RegisterClass, nullptr, nullptr, nullptr);
    SetClassCallbacks(CollectorBenchMaterial::kClassID, &CollectorBenchMaterial::RegisterClass, nullptr, nullptr, nullptr);
    SetUpBenchRendererClasses(MeshRenderer::kClassID, &MeshRenderer::RegisterClass);
    Mesh::InitializeClass();
    MeshFilter::InitializeClass();
    MeshRenderer::InitializeClass();

    // IDs are kept instead of pointers, because the PPtr references below are set by instance ID.
    std::vector<int> meshes;
    std::vector<int> materials;
    int fileID = kCollectorBenchFirstFileID;
    for (int i = 0; i < kCollectorBenchAssets; ++i)
    {
        meshes.push_back(MakeCollectorBenchAsset(kClassID_Mesh, fileID).GetInstanceID());
        fileID += 2;
    }
    for (int i = 0; i < kCollectorBenchAssets; ++i)
    {
        CollectorBenchMaterial& material = static_cast<CollectorBenchMaterial&>(MakeCollectorBenchAsset(CollectorBenchMaterial::kClassID, fileID));
        // Material i refers to mesh i, so a mesh can be reached through a material as well as
        // straight from a mesh filter.
        material.m_Texture.SetInstanceID(meshes[size_t(i)]);
        materials.push_back(material.GetInstanceID());
        fileID += 2;
    }
    // With the transforms this makes 4,000 x 4 = 16,000 objects, which the 4,000 assets bring to
    // 20,000.
    for (int i = 0; i < kCollectorBenchGameObjects; ++i)
    {
        GameObject& gameObject = MakeBenchGameObject(Vector3f(float(i), 0.0f, 0.0f));
        MeshFilter& filter = static_cast<MeshFilter&>(AddBenchComponent(gameObject, kClassID_MeshFilter));
        MeshRenderer& renderer = static_cast<MeshRenderer&>(AddBenchComponent(gameObject, kClassID_MeshRenderer));
        PPtr<Mesh> mesh;
        // The remainder shares each asset between two game objects: 0 and 2000 both take mesh 0
        // and material 0. Every asset is therefore in use, and the collection should find nothing
        // to unload.
        mesh.SetInstanceID(meshes[size_t(i % kCollectorBenchAssets)]);
        filter.SetSharedMesh(mesh);
        PPtr<Material> material;
        material.SetInstanceID(materials[size_t(i % kCollectorBenchAssets)]);
        // The slot has to exist before material 0 is set.
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(material, 0);
    }
}
