// The 2D module's scene work, each beside the solver work under it.
// Fixed step: the manager's fixed step with 1,000 awake Rigidbody2Ds in a pile (the world's
// Advance, the write-back of the moved Transforms, the collision records and their dispatch)
// against Advance of the same world alone (goal: at most 1.3x).
// Ray: Physics2DRaycastAll across 10,000 box colliders, hitting 10, against CastRay over the same
// segment with a callback that always answers 1 (goal: at most 2x).
#include <benchmark/benchmark.h>
#include <limits>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Physics2D/Colliders2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DQueries.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/k2World.h"
#include "Runtime/Player/RegisterCoreClasses.h"
#include "Runtime/Transform/Transform.h"
#include "bench/support/BenchMain.h"
#include "bench/support/BenchObjects.h"

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();
// The ray grid lies far to the side of the pile: the two scenes share the world.
const float kGridOriginX = 1000.0f;
const int kGridSide = 100;
const float kGridSpacing = 2.0f;

// A box collider of the size on a new object at the position, with a body when asked.
void AddBox(const Vector3f& position, const Vector2f& size, bool body)
{
    GameObject& gameObject = MakeBenchGameObject(position);
    if (body)
    {
        Rigidbody2D& rigidbody = static_cast<Rigidbody2D&>(AddBenchComponent(gameObject, Rigidbody2D::kClassID));
        rigidbody.SetSleepingMode(Rigidbody2D::kNeverSleep);
    }
    static_cast<BoxCollider2D&>(AddBenchComponent(gameObject, BoxCollider2D::kClassID)).SetSize(size);
}

void BM_Physics2DFixedStepWith1000AwakeBodies(benchmark::State& state)
{
    Physics2DManager& manager = *GetPhysics2DManager();
    for (auto _ : state)
        manager.StepWorld(0.02f);
    state.counters["contacts"] = float(GetPhysics2DWorld()->GetContactCount());
}
BENCHMARK(BM_Physics2DFixedStepWith1000AwakeBodies)->Unit(benchmark::kMicrosecond);

void BM_AdvanceOfTheSameWorld(benchmark::State& state)
{
    k2SimWorld& world = *GetPhysics2DWorld();
    for (auto _ : state)
        world.Advance(0.02f, 8, 3);
}
BENCHMARK(BM_AdvanceOfTheSameWorld)->Unit(benchmark::kMicrosecond);

// Along row 50 of the grid from just before column 0, over ten boxes.
const Vector2f kRayOrigin(kGridOriginX - 1.0f, 50.0f * kGridSpacing);
const float kRayLength = 10.0f * kGridSpacing - 0.5f;

void BM_Physics2DRaycastAllAcross10000Colliders(benchmark::State& state)
{
    RaycastHits2D hits(kMemPhysics);
    int found = 0;
    for (auto _ : state)
        found = Physics2DRaycastAll(kRayOrigin, Vector2f(1.0f, 0.0f), -1, hits, kRayLength, -kInfinity, kInfinity);
    state.counters["hits"] = float(found);
}
BENCHMARK(BM_Physics2DRaycastAllAcross10000Colliders);

class AlwaysOne : public k2RayCastCallback
{
public:
    float OnRayHit(k2ShapeInstance*, const Vector2f&, const Vector2f&, float) override
    {
        ++hits;
        return 1.0f;
    }
    int hits = 0;
};

void BM_CastRayAcrossTheSameColliders(benchmark::State& state)
{
    const k2SimWorld& world = *GetPhysics2DWorld();
    AlwaysOne callback;
    for (auto _ : state)
    {
        callback.hits = 0;
        world.CastRay(&callback, kRayOrigin, kRayOrigin + Vector2f(kRayLength, 0.0f));
    }
    state.counters["hits"] = float(callback.hits);
}
BENCHMARK(BM_CastRayAcrossTheSameColliders);
} // namespace

// The engine's classes and message tables, the 2D module with its settings, a pile of 1,000
// never-sleeping boxes on a static floor, settled, and 10,000 static box colliders.
void BenchSetUp()
{
    StartBenchEngineClasses();
    Object* settings = CreateObjectByClassId(Physics2DSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    settings->ResetFields();
    SetManagerByIndex(ManagerContext::kPhysics2DSettings, settings);

    AddBox(Vector3f(0.0f, -0.5f, 0.0f), Vector2f(80.0f, 1.0f), false);
    // 25 rows of 40 unit boxes, every other row shifted by half a box.
    for (int row = 0; row < 25; ++row)
        for (int column = 0; column < 40; ++column)
            AddBox(Vector3f(float(column) * 1.015f + float(row % 2) * 0.5075f - 20.0f, 0.515f + float(row) * 1.015f, 0.0f), Vector2f(1.0f, 1.0f),
                   true);
    for (int i = 0; i < kGridSide; ++i)
        for (int j = 0; j < kGridSide; ++j)
            AddBox(Vector3f(kGridOriginX + float(i) * kGridSpacing, float(j) * kGridSpacing, 0.0f), Vector2f(0.5f, 0.5f), false);
    for (int i = 0; i < 60; ++i)
        GetPhysics2DManager()->StepWorld(0.02f);
}
