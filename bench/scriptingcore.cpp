// The core scripting interface against the engine it wraps:
// - transform.position read and written through the managed wrapper (lazy internal-call slot,
//   the value by address, self resolved to its native transform) against Transform::GetPosition
//   and SetPosition called directly (goal: at most 2x);
// - the same reads and writes, and a component's transform, in the member form scripts use
//   (transform->position()) against the free-function form it forwards to (goal: at most 1.05x);
// - 1,000,000 managed Vector3 additions and normalisations against the same on Vector3f
//   (goal: at most 1.2x). The managed normalisation tests its threshold; the engine's plain
//   Normalize divides by the magnitude without one, so the engine side guards the same way.
#include <benchmark/benchmark.h>
#include "bench/support/BenchMain.h"
#include "bench/support/BenchScripting.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Transform/Transform.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/ScriptMembers.h"

namespace
{
Transform* g_Transform = nullptr;
int g_TransformID = 0;
const int kVectorCount = 1000000;

// The managed twin, looked up afresh: a managed pointer is never kept in engine statics.
KyrelEngine::Transform* ManagedTransform()
{
    return static_cast<KyrelEngine::Transform*>(ObjectToScriptingObject(g_Transform));
}
} // namespace

static void BM_TransformPositionGetNative(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(g_Transform->GetPosition());
}
BENCHMARK(BM_TransformPositionGetNative);

static void BM_TransformPositionGetManaged(benchmark::State& state)
{
    KyrelEngine::Transform* transform = ManagedTransform();
    for (auto _ : state)
        benchmark::DoNotOptimize(KyrelEngine::Transform_get_position(transform));
}
BENCHMARK(BM_TransformPositionGetManaged);

static void BM_TransformPositionSetNative(benchmark::State& state)
{
    float x = 0.0f;
    for (auto _ : state)
    {
        x += 1.0f;
        g_Transform->SetPosition(Vector3f(x, 2.0f, 3.0f));
    }
}
BENCHMARK(BM_TransformPositionSetNative);

static void BM_TransformPositionSetManaged(benchmark::State& state)
{
    KyrelEngine::Transform* transform = ManagedTransform();
    float x = 0.0f;
    for (auto _ : state)
    {
        x += 1.0f;
        KyrelEngine::Transform_set_position(transform, KyrelEngine::Vector3{x, 2.0f, 3.0f});
    }
}
BENCHMARK(BM_TransformPositionSetManaged);

static void BM_TransformPositionGetMember(benchmark::State& state)
{
    auto transform = TalvexPtr<KyrelEngine::Transform>(ManagedTransform());
    for (auto _ : state)
        benchmark::DoNotOptimize(transform->position());
}
BENCHMARK(BM_TransformPositionGetMember);

static void BM_TransformPositionSetMember(benchmark::State& state)
{
    auto transform = TalvexPtr<KyrelEngine::Transform>(ManagedTransform());
    float x = 0.0f;
    for (auto _ : state)
    {
        x += 1.0f;
        transform->set_position(KyrelEngine::Vector3{x, 2.0f, 3.0f});
    }
}
BENCHMARK(BM_TransformPositionSetMember);

// component.transform.position: two calls, the first's result checked before the second.
static void BM_ComponentTransformPositionFree(benchmark::State& state)
{
    KyrelEngine::Component* component = ManagedTransform();
    for (auto _ : state)
        benchmark::DoNotOptimize(KyrelEngine::Transform_get_position(KyrelEngine::Component_get_transform(component)));
}
BENCHMARK(BM_ComponentTransformPositionFree);

static void BM_ComponentTransformPositionMember(benchmark::State& state)
{
    KyrelEngine::Component* component = ManagedTransform();
    for (auto _ : state)
        benchmark::DoNotOptimize(component->transform()->position());
}
BENCHMARK(BM_ComponentTransformPositionMember);

static void BM_Vector3fAddNormalize(benchmark::State& state)
{
    const Vector3f step(0.25f, -0.5f, 0.125f);
    for (auto _ : state)
    {
        Vector3f v(1.0f, 2.0f, 3.0f);
        for (int i = 0; i < kVectorCount; ++i)
        {
            v = v + step;
            const float magnitude = Magnitude(v);
            v = magnitude > 1e-5f ? v / magnitude : Vector3f(0.0f, 0.0f, 0.0f);
        }
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations() * kVectorCount);
}
BENCHMARK(BM_Vector3fAddNormalize)->Unit(benchmark::kMillisecond);

static void BM_ManagedVector3AddNormalize(benchmark::State& state)
{
    const KyrelEngine::Vector3 step {0.25f, -0.5f, 0.125f};
    for (auto _ : state)
    {
        KyrelEngine::Vector3 v {1.0f, 2.0f, 3.0f};
        for (int i = 0; i < kVectorCount; ++i)
            v = KyrelEngine::Vector3_Normalize(KyrelEngine::Vector3_op_Addition(v, step));
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations() * kVectorCount);
}
BENCHMARK(BM_ManagedVector3AddNormalize)->Unit(benchmark::kMillisecond);

static void BM_MemberVector3AddNormalize(benchmark::State& state)
{
    const KyrelEngine::Vector3 step {0.25f, -0.5f, 0.125f};
    for (auto _ : state)
    {
        KyrelEngine::Vector3 v {1.0f, 2.0f, 3.0f};
        for (int i = 0; i < kVectorCount; ++i)
            v = (v + step).normalized();
        benchmark::DoNotOptimize(v);
    }
    state.SetItemsProcessed(state.iterations() * kVectorCount);
}
BENCHMARK(BM_MemberVector3AddNormalize)->Unit(benchmark::kMillisecond);

void BenchSetUp()
{
    StartBenchScripting({"KyrelEngine.dll"});
    GameObject* gameObject = CreateGameObjectWithComponents("Bench", true, 0, "Transform", nullptr);
    g_Transform = gameObject->GetTransform();
    g_TransformID = gameObject->GetInstanceID();
}

void BenchTearDown()
{
    if (Object* gameObject = FindObjectById(g_TransformID))
        DestroyObjectChecked(gameObject);
}
