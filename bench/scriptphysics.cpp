// A script's ray cast, Physics.Raycast(ray, out hit), against the internal call it ends in
// (goal: at most 1.3x), among the 10,000 static box colliders of the physics benchmark's grid.
//
//   BM_RaycastInternalCall   the bound internal call, called through its function pointer with
//                            origin, direction, hit record, +infinity and mask -5
//   BM_PhysicsRaycastManaged KyrelEngine.Physics.Raycast(ray, out hit) as a compiled script
//                            calls it: the short overloads, the slot, the same call
//   BM_PhysicsManagerRaycast the module's query alone, without the managed hit record (for
//                            reference)
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Physics/Module/PhysicsManager.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "Runtime/Physics/Module/PrimitiveColliders.h"
#include "bench/support/BenchMain.h"
#include "bench/support/BenchObjects.h"
#include "bench/support/BenchScripting.h"
#include "scripting/engine/Physics.h"
#include "talvex/TalvexRuntime.h"

namespace
{
const int kScriptRayGridSide = 100;

Vector3f ScriptRayGridBox(int i, int j)
{
    return Vector3f(float(i) * 3.0f, float((i * 7 + j * 3) % 5), float(j) * 3.0f);
}

// Rays from above, slanted, each ending on a box of the grid.
std::vector<KyrelEngine::Ray> MakeScriptRays()
{
    std::vector<KyrelEngine::Ray> rays;
    for (int k = 0; k < 1024; ++k)
    {
        const Vector3f target = ScriptRayGridBox((k * 37) % kScriptRayGridSide, (k * 61) % kScriptRayGridSide);
        const Vector3f origin = target + Vector3f(1.0f, 20.0f, 0.5f);
        const Vector3f direction = Normalize(target - origin);
        rays.push_back({{origin.x, origin.y, origin.z}, {direction.x, direction.y, direction.z}});
    }
    return rays;
}

using RaycastCall = bool (*)(KyrelEngine::Vector3*, KyrelEngine::Vector3*, KyrelEngine::RaycastHit*, float, int32_t);

void BM_RaycastInternalCall(benchmark::State& state)
{
    const std::vector<KyrelEngine::Ray> rays = MakeScriptRays();
    const RaycastCall call = reinterpret_cast<RaycastCall>(const_cast<void*>(TalvexLookupInternalCall("KyrelEngine.Physics::INTERNAL_CALL_Internal_Raycast")));
    size_t next = 0;
    int hits = 0;
    for (auto _ : state)
    {
        KyrelEngine::Ray ray = rays[next++ & 1023];
        KyrelEngine::RaycastHit hit;
        hits += call(&ray.m_Origin, &ray.m_Direction, &hit, INFINITY, -5) ? 1 : 0;
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hit share"] = state.iterations() > 0 ? float(hits) / float(state.iterations()) : 0.0f;
}
BENCHMARK(BM_RaycastInternalCall);

void BM_PhysicsRaycastManaged(benchmark::State& state)
{
    const std::vector<KyrelEngine::Ray> rays = MakeScriptRays();
    size_t next = 0;
    int hits = 0;
    for (auto _ : state)
    {
        KyrelEngine::RaycastHit hit;
        hits += KyrelEngine::Physics_Raycast(rays[next++ & 1023], hit) ? 1 : 0;
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hit share"] = state.iterations() > 0 ? float(hits) / float(state.iterations()) : 0.0f;
}
BENCHMARK(BM_PhysicsRaycastManaged);

void BM_PhysicsManagerRaycast(benchmark::State& state)
{
    const std::vector<KyrelEngine::Ray> rays = MakeScriptRays();
    PhysicsManager* manager = GetPhysicsManagerPtr();
    size_t next = 0;
    int hits = 0;
    for (auto _ : state)
    {
        const KyrelEngine::Ray& ray = rays[next++ & 1023];
        PhysicsRaycastHit hit;
        hits += manager->Raycast(Vector3f(ray.m_Origin.x, ray.m_Origin.y, ray.m_Origin.z),
                                 Vector3f(ray.m_Direction.x, ray.m_Direction.y, ray.m_Direction.z), hit, uint32_t(-5), INFINITY)
                    ? 1
                    : 0;
        benchmark::DoNotOptimize(hit);
    }
    state.counters["hit share"] = state.iterations() > 0 ? float(hits) / float(state.iterations()) : 0.0f;
}
BENCHMARK(BM_PhysicsManagerRaycast);
} // namespace

// The scripting start-up (engine, internal calls, the KyrelEngine image), the physics manager
// and the 10,000 box colliders.
void BenchSetUp()
{
    StartBenchScripting({"KyrelEngine.dll"});
    if (GetPhysicsManagerPtr() == nullptr)
    {
        Object* manager = CreateObjectByClassId(PhysicsManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
        manager->ResetFields();
        SetManagerByIndex(ManagerContext::kPhysicsManager, manager);
        manager->AwakeAfterLoad(kDefaultAwake);
    }
    for (int i = 0; i < kScriptRayGridSide; ++i)
        for (int j = 0; j < kScriptRayGridSide; ++j)
            AddBenchComponent(MakeBenchGameObject(ScriptRayGridBox(i, j)), BoxCollider::kClassID);
}
