// The physics module's ray queries, each beside the work it should match.
// Closest hit: PhysicsManager::Raycast among 10,000 static box colliders against Bullet's closest
// rayTest on the same world, the one behind the main scene (goal: at most 1.3x).
// Batch: IRaycast::RaycastBatch of 1,000 short segments in one corner of the grid (a particle
// system's frame) against 1,000 IRaycast::Raycast calls over the same segments (goal: at most 1x).
// Fixed step: PhysicsFixedStep with 500 active boxes (rigid bodies drifting above the grid: the
// kit's step, the write-back of their Transforms, the message dispatch) against Bullet's own step
// of the same world alone (goal: at most 1.5x).
// Controller: CharacterController::Move walking back and forth in a room (a floor and four walls,
// the step offset and a little gravity in every move) against one capsule convexSweepTest of the
// same displacement from the same place (goal: at most 4x).
#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Physics/Interface/RaycastInterface.h"
#include "Runtime/Physics/Module/CharacterController.h"
#include "Runtime/Physics/Module/PhysicsManager.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "Runtime/Physics/Module/PrimitiveColliders.h"
#include "Runtime/Physics/Module/Rigidbody.h"
#include "Runtime/Player/RegisterCoreClasses.h"
#include "Runtime/Transform/Transform.h"
#include "bench/support/BenchMain.h"
#include "bench/support/BenchPhysics.h"
#include "bench/support/BenchObjects.h"

namespace
{
const int kGridSide = 100; // 100 x 100 boxes
const float kSpacing = 3.0f;

// The box at grid cell (i, j): unit boxes on a plane at heights that vary, so rays from above
// meet different boxes.
Vector3f GridBoxPosition(int i, int j)
{
    return Vector3f(float(i) * kSpacing, float((i * 7 + j * 3) % 5), float(j) * kSpacing);
}

// Rays from above, slanted, each ending on a box of the grid.
struct BenchRay
{
    Vector3f origin, direction;
};
std::vector<BenchRay> MakeRays(int count)
{
    std::vector<BenchRay> rays;
    for (int k = 0; k < count; ++k)
    {
        const int i = (k * 37) % kGridSide, j = (k * 61) % kGridSide;
        const Vector3f target = GridBoxPosition(i, j);
        const Vector3f origin = target + Vector3f(1.0f, 20.0f, 0.5f);
        rays.push_back({origin, Normalize(target - origin)});
    }
    return rays;
}

void BM_PhysicsManagerRaycastAmong10000Boxes(benchmark::State& state)
{
    const std::vector<BenchRay> rays = MakeRays(1024);
    PhysicsManager* manager = GetPhysicsManagerPtr();
    size_t next = 0;
    int hits = 0;
    for (auto _ : state)
    {
        const BenchRay& ray = rays[next++ & 1023];
        PhysicsRaycastHit hit;
        hits += manager->Raycast(ray.origin, ray.direction, hit, 0xFFFFFFFFu, 1000.0f) ? 1 : 0;
    }
    state.counters["hit share"] = state.iterations() > 0 ? float(hits) / float(state.iterations()) : 0.0f;
}
BENCHMARK(BM_PhysicsManagerRaycastAmong10000Boxes);

void BM_BulletClosestRayTestAmong10000Boxes(benchmark::State& state)
{
    btCollisionWorld& world = *static_cast<btCollisionWorld*>(GetPhysicsScene()->getBackendWorld());
    const std::vector<BenchRay> rays = MakeRays(1024);
    size_t next = 0;
    int hits = 0;
    for (auto _ : state)
    {
        const BenchRay& ray = rays[next++ & 1023];
        const btVector3 from(ray.origin.x, ray.origin.y, ray.origin.z);
        const Vector3f end = ray.origin + ray.direction * 1000.0f;
        const btVector3 to(end.x, end.y, end.z);
        btCollisionWorld::ClosestRayResultCallback callback(from, to);
        world.rayTest(from, to, callback);
        hits += callback.hasHit() ? 1 : 0;
    }
    state.counters["hit share"] = state.iterations() > 0 ? float(hits) / float(state.iterations()) : 0.0f;
}
BENCHMARK(BM_BulletClosestRayTestAmong10000Boxes);

// What a particle system asks in one frame: 1,000 short moves (about two units) among the 100
// boxes of a 10 x 10 corner of the grid, most of them ending in a box.
std::vector<RaycastSegment> MakeSegments()
{
    std::vector<RaycastSegment> segments;
    for (int k = 0; k < 1000; ++k)
    {
        const Vector3f target = GridBoxPosition(k % 10, (k / 10) % 10);
        const Vector3f offset(float(k % 7) * 0.1f - 0.3f, 1.5f, float(k % 5) * 0.1f - 0.2f);
        const Vector3f start = target + offset;
        const Vector3f end = target + Vector3f(offset.x, -0.5f, offset.z);
        segments.push_back(RaycastSegment{0, {start.x, start.y, start.z}, {end.x, end.y, end.z}});
    }
    return segments;
}

void BM_RaycastBatchOf1000Segments(benchmark::State& state)
{
    const std::vector<RaycastSegment> segments = MakeSegments();
    std::vector<BatchRaycastHit> hits(segments.size());
    IRaycast* service = GetRaycastInterface();
    int found = 0;
    for (auto _ : state)
        found = service->RaycastBatch(segments.data(), int(segments.size()), hits.data(), 0xFFFFFFFFu, true);
    state.counters["hits"] = float(found);
}
BENCHMARK(BM_RaycastBatchOf1000Segments)->Unit(benchmark::kMicrosecond);

void BM_1000SingleRaycastsOverTheSameSegments(benchmark::State& state)
{
    const std::vector<RaycastSegment> segments = MakeSegments();
    IRaycast* service = GetRaycastInterface();
    int found = 0;
    for (auto _ : state)
    {
        found = 0;
        for (const RaycastSegment& segment : segments)
        {
            const Vector3f start(segment.start[0], segment.start[1], segment.start[2]);
            const Vector3f delta = Vector3f(segment.end[0], segment.end[1], segment.end[2]) - start;
            const float length = Magnitude(delta);
            RaycastHitInfo hit;
            found += service->Raycast(start, delta / length, 0xFFFFFFFFu, hit, length) ? 1 : 0;
        }
    }
    state.counters["hits"] = float(found);
}
BENCHMARK(BM_1000SingleRaycastsOverTheSameSegments)->Unit(benchmark::kMicrosecond);

// 500 unit boxes with rigid bodies, 20 x 25, well above the grid, without gravity, each drifting
// and spinning so that none falls asleep; made once, after the ray benchmarks ran.
void EnsureDriftingBoxes()
{
    static bool made = false;
    if (made)
        return;
    made = true;
    for (int k = 0; k < 500; ++k)
    {
        GameObject& box = MakeBenchGameObject(Vector3f(float(k % 20) * 3.0f, 200.0f, float(k / 20) * 3.0f));
        AddBenchComponent(box, BoxCollider::kClassID);
        Rigidbody& body = static_cast<Rigidbody&>(AddBenchComponent(box, Rigidbody::kClassID));
        body.SetUseGravity(false);
        body.SetAngularDrag(0.0f);
        body.SetVelocity(Vector3f(0.0f, 0.5f + float(k % 3) * 0.1f, 0.0f));
        body.SetAngularVelocity(Vector3f(0.0f, 1.0f, 0.0f));
    }
}

void BM_PhysicsFixedStepWith500ActiveBoxes(benchmark::State& state)
{
    EnsureDriftingBoxes();
    for (auto _ : state)
        PhysicsFixedStep();
    state.counters["dynamic shapes"] = float(GetPhysicsScene()->getNbDynamicShapes());
}
BENCHMARK(BM_PhysicsFixedStepWith500ActiveBoxes)->Unit(benchmark::kMicrosecond);

void BM_BulletStepOfTheSameWorld(benchmark::State& state)
{
    EnsureDriftingBoxes();
    btDiscreteDynamicsWorld& world = *static_cast<btDiscreteDynamicsWorld*>(GetPhysicsScene()->getBackendWorld());
    for (auto _ : state)
        world.stepSimulation(0.02f, 0, 0.02f);
    state.counters["dynamic shapes"] = float(GetPhysicsScene()->getNbDynamicShapes());
}
BENCHMARK(BM_BulletStepOfTheSameWorld)->Unit(benchmark::kMicrosecond);
// A room away from the grid: a floor (top at y = 0) and four walls around a 10 x 10 square
// centred on x = -100, z = 0, with a controller standing in its middle; made once.
CharacterController& EnsureControllerRoom()
{
    static CharacterController* controller = nullptr;
    if (controller != nullptr)
        return *controller;
    struct Slab
    {
        Vector3f position, size;
    };
    const Slab slabs[] = {{Vector3f(-100, -0.5f, 0), Vector3f(12, 1, 12)}, {Vector3f(-105.5f, 1.5f, 0), Vector3f(1, 3, 12)},
                          {Vector3f(-94.5f, 1.5f, 0), Vector3f(1, 3, 12)}, {Vector3f(-100, 1.5f, -5.5f), Vector3f(12, 3, 1)},
                          {Vector3f(-100, 1.5f, 5.5f), Vector3f(12, 3, 1)}};
    for (const Slab& slab : slabs)
        static_cast<BoxCollider&>(AddBenchComponent(MakeBenchGameObject(slab.position), BoxCollider::kClassID)).SetSize(slab.size);
    GameObject& player = MakeBenchGameObject(Vector3f(-100, 1.1f, 0));
    controller = static_cast<CharacterController*>(&AddBenchComponent(player, CharacterController::kClassID));
    controller->Move(Vector3f(0, -1, 0));
    return *controller;
}

// Walks 12 units one way and back across the 10-unit room, pressing against each wall a while.
Vector3f ControllerBenchMove(size_t k)
{
    return Vector3f((k / 120) % 2 == 0 ? 0.1f : -0.1f, -0.05f, 0.02f * float(int(k % 7) - 3));
}

void BM_CharacterControllerMoveInARoom(benchmark::State& state)
{
    CharacterController& controller = EnsureControllerRoom();
    size_t k = 0;
    int grounded = 0;
    for (auto _ : state)
        grounded += (controller.Move(ControllerBenchMove(k++)) & 4) != 0 ? 1 : 0;
    state.counters["grounded share"] = state.iterations() > 0 ? float(grounded) / float(state.iterations()) : 0.0f;
}
BENCHMARK(BM_CharacterControllerMoveInARoom);

// Bullet's closest sweep, not seeing the controller's own capsule (as the controller's sweeps do not).
struct BenchSweepCallback : btCollisionWorld::ClosestConvexResultCallback
{
    BenchSweepCallback(const btVector3& from, const btVector3& to, const physicskit::Actor* self)
        : ClosestConvexResultCallback(from, to), own(self)
    {
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const physicskit::Shape* shape = physicskit::Scene::getShapeOfBackendObject(proxy->m_clientObject, 0);
        return (shape == nullptr || &shape->getActor() != own) && ClosestConvexResultCallback::needsCollision(proxy);
    }
    const physicskit::Actor* own;
};

void BM_BulletCapsuleSweepInTheSameRoom(benchmark::State& state)
{
    CharacterController& controller = EnsureControllerRoom();
    btCollisionWorld& world = *static_cast<btCollisionWorld*>(GetPhysicsScene()->getBackendWorld());
    const physicskit::Controller& kit = *controller.GetController();
    btCapsuleShape capsule(kit.getRadius() + kit.getSkinWidth(), kit.getHeight());
    const physicskit::ExtendedVec3 position = kit.getPosition();
    btTransform from, to;
    from.setIdentity();
    to.setIdentity();
    size_t k = 0;
    int hits = 0;
    for (auto _ : state)
    {
        const Vector3f move = ControllerBenchMove(k++);
        const btVector3 start(btScalar(position.x), btScalar(position.y), btScalar(position.z));
        from.setOrigin(start);
        to.setOrigin(start + btVector3(move.x, move.y, move.z));
        BenchSweepCallback callback(from.getOrigin(), to.getOrigin(), kit.getActor());
        world.convexSweepTest(&capsule, from, to, callback, 0.0f);
        hits += callback.hasHit() ? 1 : 0;
    }
    state.counters["hit share"] = state.iterations() > 0 ? float(hits) / float(state.iterations()) : 0.0f;
}
BENCHMARK(BM_BulletCapsuleSweepInTheSameRoom);
} // namespace

// The engine's classes and message tables, the physics module started with its settings, and
// the 10,000 box colliders.
void BenchSetUp()
{
    StartBenchPhysics();
    for (int i = 0; i < kGridSide; ++i)
        for (int j = 0; j < kGridSide; ++j)
            AddBenchComponent(MakeBenchGameObject(GridBoxPosition(i, j)), BoxCollider::kClassID);
}
