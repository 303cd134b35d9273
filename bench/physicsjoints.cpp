// The physics module's joints and wheels, each beside the work it should match.
// Chains: PhysicsFixedStep with 100 chains of 10 bodies, each hinged to the one above (the first
// to the world), swinging, against Bullet's step of the same world (the same bodies and
// constraints) alone (goal: at most 1.3x). Each run starts the chains from the same pose and
// takes the same 150 steps, so both sides time the same motion.
// Wheels: the kit's wheel part of a step for 100 wheel colliders (25 vehicles of four) against
// 100 of the kit's closest ray tests along the same suspensions (goal: at most 2x).
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Physics/Module/Joints.h"
#include "Runtime/Physics/Module/PhysicsManager.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "Runtime/Physics/Module/PrimitiveColliders.h"
#include "Runtime/Physics/Module/RayAndWheelColliders.h"
#include "Runtime/Physics/Module/Rigidbody.h"
#include "Runtime/Player/RegisterCoreClasses.h"
#include "Runtime/Transform/Transform.h"
#include "bench/support/BenchMain.h"
#include "bench/support/BenchPhysics.h"
#include "bench/support/BenchObjects.h"

namespace
{
struct ChainLink
{
    Rigidbody* body;
    Vector3f start;
};
std::vector<ChainLink> s_Links;

// 100 chains of 10 links, 0.5 apart, hanging from pivots on a 10 x 10 grid, tilted out so they
// swing; made once, then put back at their start, at rest, before each run.
void EnsureChains()
{
    if (!s_Links.empty())
    {
        for (const ChainLink& link : s_Links)
        {
            link.body->SetPosition(link.start);
            link.body->SetRotation(Quaternionf(0, 0, 0, 1));
            link.body->SetVelocity(Vector3f(0, 0, 0));
            link.body->SetAngularVelocity(Vector3f(0, 0, 0));
        }
        return;
    }
    for (int c = 0; c < 100; ++c)
    {
        const Vector3f top(float(c % 10) * 4.0f, 100.0f, float(c / 10) * 4.0f);
        Rigidbody* previous = nullptr;
        for (int k = 0; k < 10; ++k)
        {
            const Vector3f position = top + Vector3f(0.35f * float(k + 1), -0.35f * float(k + 1), 0.0f);
            GameObject& link = MakeBenchGameObject(position);
            static_cast<BoxCollider&>(AddBenchComponent(link, BoxCollider::kClassID)).SetSize(Vector3f(0.2f, 0.2f, 0.2f));
            Rigidbody& body = static_cast<Rigidbody&>(AddBenchComponent(link, Rigidbody::kClassID));
            HingeJoint& hinge = static_cast<HingeJoint&>(AddBenchComponent(link, HingeJoint::kClassID));
            hinge.SetAnchor(Vector3f(-0.35f, 0.35f, 0.0f));
            hinge.SetAxis(Vector3f(0.0f, 0.0f, 1.0f));
            hinge.SetConnectedBody(previous);
            previous = &body;
            s_Links.push_back({&body, position});
        }
    }
}

void BM_PhysicsFixedStepWith100HingedChains(benchmark::State& state)
{
    EnsureChains();
    for (auto _ : state)
        PhysicsFixedStep();
    state.counters["joints"] = float(GetPhysicsScene()->getNbJoints());
}
BENCHMARK(BM_PhysicsFixedStepWith100HingedChains)->Unit(benchmark::kMicrosecond)->Iterations(150);

void BM_BulletStepOfTheSameConstraints(benchmark::State& state)
{
    EnsureChains();
    btDiscreteDynamicsWorld& world = *static_cast<btDiscreteDynamicsWorld*>(GetPhysicsScene()->getBackendWorld());
    for (auto _ : state)
        world.stepSimulation(0.02f, 0, 0.02f);
    state.counters["constraints"] = float(world.getNumConstraints());
}
BENCHMARK(BM_BulletStepOfTheSameConstraints)->Unit(benchmark::kMicrosecond)->Iterations(150);

// 25 vehicles of four wheels on a ground slab far from the chains.
std::vector<WheelCollider*>& EnsureVehicles()
{
    static std::vector<WheelCollider*> wheels;
    if (!wheels.empty())
        return wheels;
    static_cast<BoxCollider&>(AddBenchComponent(MakeBenchGameObject(Vector3f(-200, -0.5f, 0)), BoxCollider::kClassID))
        .SetSize(Vector3f(100, 1, 100));
    for (int v = 0; v < 25; ++v)
    {
        GameObject& car = MakeBenchGameObject(Vector3f(-240.0f + float(v % 5) * 12.0f, 0.75f, -40.0f + float(v / 5) * 12.0f));
        static_cast<BoxCollider&>(AddBenchComponent(car, BoxCollider::kClassID)).SetSize(Vector3f(2, 0.5f, 4));
        static_cast<Rigidbody&>(AddBenchComponent(car, Rigidbody::kClassID)).SetMass(1000.0f);
        for (int i = 0; i < 4; ++i)
        {
            GameObject& corner = MakeBenchGameObject(Vector3f(0, 0, 0));
            corner.GetTransform()->SetParent(car.GetTransform());
            corner.GetTransform()->SetLocalPosition(Vector3f(i % 2 == 0 ? -0.9f : 0.9f, -0.25f, i < 2 ? -1.8f : 1.8f));
            WheelCollider& wheel = static_cast<WheelCollider&>(AddBenchComponent(corner, WheelCollider::kClassID));
            wheel.SetRadius(0.4f);
            wheel.SetSuspensionDistance(0.3f);
            wheel.SetSuspensionSpring(JointSpring{35000.0f, 4500.0f, 0.5f});
            wheels.push_back(&wheel);
        }
    }
    return wheels;
}

void BM_KitStepOf100Wheels(benchmark::State& state)
{
    std::vector<WheelCollider*>& wheels = EnsureVehicles();
    int touching = 0;
    for (auto _ : state)
    {
        for (WheelCollider* wheel : wheels)
        {
            wheel->GetShape()->getActor().wakeUp();
            physicskit::KitStepWheel(*wheel->GetShape(), 0.02f);
        }
    }
    for (WheelCollider* wheel : wheels)
    {
        physicskit::WheelContactData contact;
        touching += wheel->GetShape()->getContact(contact) ? 1 : 0;
    }
    state.counters["touching"] = float(touching);
}
BENCHMARK(BM_KitStepOf100Wheels)->Unit(benchmark::kMicrosecond);

void BM_100KitRayTestsAlongTheSuspensions(benchmark::State& state)
{
    std::vector<WheelCollider*>& wheels = EnsureVehicles();
    physicskit::Scene& scene = *GetPhysicsScene();
    int hits = 0;
    for (auto _ : state)
    {
        hits = 0;
        for (WheelCollider* wheel : wheels)
        {
            const physicskit::Mat34 pose = wheel->GetShape()->getGlobalPose();
            const physicskit::Ray ray{pose.t, physicskit::Vec3{-pose.m[1], -pose.m[4], -pose.m[7]}};
            physicskit::RaycastHit hit;
            hits += scene.raycastClosestShape(ray, physicskit::kStaticShapes, hit, 0xFFFFFFFFu, 0.7f, physicskit::kRaycastAll) != nullptr;
        }
    }
    state.counters["hits"] = float(hits);
}
BENCHMARK(BM_100KitRayTestsAlongTheSuspensions)->Unit(benchmark::kMicrosecond);
} // namespace

// The engine's classes and message tables and the physics module started with its settings.
void BenchSetUp()
{
    StartBenchPhysics();
}
