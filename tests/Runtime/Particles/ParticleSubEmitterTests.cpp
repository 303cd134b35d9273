#include <gtest/gtest.h>
#include <cfloat>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Runtime/Particles/ParticleTestSupport.h"

namespace
{
// A parent particle record: at the origin, moving up, of the given age and lifetime.
ParticleSystemParticle SubEmitterParticle(float startLifetime, float age, const Vector3f& velocity = Vector3f(0, 1, 0))
{
    ParticleSystemParticle p = {};
    p.velocity = velocity;
    p.axisOfRotation = Vector3f(0, 0, 1);
    p.size = 1.0f;
    p.color = ColorRGBA32(255, 255, 255, 255);
    p.seed = 7;
    p.startLifetime = startLifetime;
    p.lifetime = startLifetime - age;
    return p;
}

// A child that emits only a burst of `burst` particles at time 0.
void MakeBurstChild(ParticleSimulation& child, int burst)
{
    child.settings.randomSeed = 3;
    child.ResetSeeds();
    child.emissionModule.rate.scalar = 0.0f;
    child.emissionModule.burstCount = 1;
    child.emissionModule.burstTimes[0] = 0.0f;
    child.emissionModule.burstCounts[0] = uint16_t(burst);
    child.shapeModule.enabled = false;
    child.initialModule.startLifetime.scalar = 5.0f;
}

SubEmitterProxy ProxyOf(ParticleSimulation& child, int kind)
{
    SubEmitterProxy proxy;
    proxy.emission = child.emissionModule;
    proxy.child = &child;
    if (kind == kSubEmitterBirth)
    {
        proxy.startDelay = child.settings.startDelay;
        proxy.duration = child.settings.looping ? FLT_MAX : child.settings.lengthInSec;
    }
    return proxy;
}

class SubEmitterComponents : public ParticleFrameTest
{
protected:
    ParticleSystem& MakeSystem(const char* name, Transform* parent = nullptr)
    {
        GameObject& go = xformtest::MakeGameObject(name, parent);
        return static_cast<ParticleSystem&>(xformtest::AddComponent(go, ParticleSystem::kClassID));
    }
};
} // namespace

// The module's queries skip empty and destroyed slots; the system itself is never its own
// child; one child in two lists gets a proxy in each, and the proxies mark it a sub-emitter.
TEST_F(SubEmitterComponents, SlotsResolveAndOneChildServesTwoTriggers)
{
    ParticleSystem& parent = MakeSystem("Rocket");
    ParticleSystem& sparks = MakeSystem("Sparks");
    ParticleSystem& gone = MakeSystem("Gone");
    SubModule& module = parent.GetSimulation().subModule;
    module.enabled = true;
    module.slots[kSubEmitterBirth][1] = PPtr<ParticleSystem>(&sparks);
    module.slots[kSubEmitterDeath][0] = PPtr<ParticleSystem>(&sparks);
    module.slots[kSubEmitterDeath][1] = PPtr<ParticleSystem>(&gone);
    module.slots[kSubEmitterCollision][0] = PPtr<ParticleSystem>(&parent);
    DestroyGameObjectHierarchy(*gone.GetGameObject());
    EXPECT_EQ(module.GetSubEmitterCount(kSubEmitterBirth), 1);
    EXPECT_EQ(module.GetSubEmitterCount(kSubEmitterDeath), 1);
    EXPECT_EQ(module.GetSubEmitterCount(7), 0);
    ParticleSystem* all[6];
    EXPECT_EQ(module.GetAllSubEmitters(all), 3);
    EXPECT_EQ(all[0], &sparks);
    EXPECT_EQ(all[1], &parent);

    // The proxies of a frame: one birth, one death, none for the system itself.
    parent.GetSimulation().GetParticles().Resize(0);
    parent.Simulate(0.02f, false);
    EXPECT_TRUE(sparks.GetSimulation().GetState().isSubEmitter);
    EXPECT_TRUE(sparks.GetSimulation().GetState().stopEmitting);
    EXPECT_TRUE(sparks.GetSimulation().GetState().proceduralSuspended);
    EXPECT_FALSE(parent.GetSimulation().GetState().isSubEmitter);
}

// Deaths during the frame's jobs are queued and delivered after them: a burst of 30 at time 0
// per dying parent particle; the child starts playing when it gets its first particles.
TEST_F(SubEmitterComponents, DeathsSpawnTheChildsBurstAfterTheJobs)
{
    ParticleSystem& parent = MakeSystem("Rocket");
    ParticleSystem& child = MakeSystem("Burst");
    child.GetSimulation().GetState().playing = false;
    ParticleSystem::GetUpdateList().Remove(child.GetSimulation());
    MakeBurstChild(child.GetSimulation(), 30);
    ParticleSimulation& sim = parent.GetSimulation();
    sim.emissionModule.rate.scalar = 0.0f;
    sim.subModule.enabled = true;
    sim.subModule.slots[kSubEmitterDeath][0] = PPtr<ParticleSystem>(&child);
    const ParticleSystemParticle dying[2] = {SubEmitterParticle(1.0f, 0.99f), SubEmitterParticle(1.0f, 0.995f)};
    parent.SetParticles(dying, 2);
    Frames(1);
    EXPECT_EQ(parent.GetParticleCount(), 0u);
    EXPECT_EQ(child.GetParticleCount(), 60u);
    EXPECT_TRUE(child.GetSimulation().GetState().playing);
    EXPECT_NE(child.GetSimulation().listIndex, -1);
    // The child's limit caps what it takes.
    child.GetSimulation().initialModule.maxNumParticles = 70;
    parent.SetParticles(dying, 2);
    Frames(1);
    EXPECT_EQ(child.GetParticleCount(), 70u);
}

// With the spawns not deferred (a fast-forward) they go to the children's side buffers, which
// join the children at their next update.
TEST_F(SubEmitterComponents, SimulateWritesIntoTheChildsSideBuffer)
{
    ParticleSystem& parent = MakeSystem("Rocket");
    ParticleSystem& child = MakeSystem("Trail");
    MakeBurstChild(child.GetSimulation(), 5);
    ParticleSimulation& sim = parent.GetSimulation();
    sim.emissionModule.rate.scalar = 0.0f;
    sim.subModule.enabled = true;
    sim.subModule.slots[kSubEmitterDeath][0] = PPtr<ParticleSystem>(&child);
    const ParticleSystemParticle dying = SubEmitterParticle(1.0f, 0.99f);
    parent.SetParticles(&dying, 1);
    parent.Simulate(0.02f, false);
    EXPECT_EQ(child.GetSimulation().GetSideParticles().GetCount(), 5u);
    EXPECT_EQ(child.GetParticleCount(), 0u);
    Frames(1);
    EXPECT_EQ(child.GetParticleCount(), 5u);
}

// A spawn event: its particles start where the parent particle was and are simulated for the
// event's age in fixed steps (0.04 s is two steps of 0.02 s).
TEST(SubEmitterSpawning, AnEventsAgeIsCaughtUpInFixedSteps)
{
    ParticleSimulation child;
    MakeBurstChild(child, 1);
    child.initialModule.startSpeed.scalar = 5.0f;
    SubEmitterSpawnEvent event = {};
    event.position = Vector3f(1, 2, 3);
    event.velocity = Vector3f(0, 0, 1);
    event.kind = kSubEmitterDeath;
    event.total = 1;
    event.step = 0.0001f;
    event.age = 0.04f;
    ParticleSimulation::EmitAtEvent(child, event, false, 0.02f);
    ASSERT_EQ(child.GetParticleCount(), 1u);
    const ParticleBuffer& ps = child.GetParticles();
    EXPECT_NEAR(ps.position[0].x, 1.0f, 1e-5f);
    EXPECT_NEAR(ps.position[0].z, 3.0f + 2 * 0.02f * 5.0f, 1e-4f) << "two steps along the parent's motion";
    EXPECT_NEAR(ps.lifetime[0], 5.0f - 0.04f, 1e-5f);

    // A child that simulates locally gets the particles in its own space.
    ParticleSimulation local;
    MakeBurstChild(local, 1);
    Matrix4x4f toWorld;
    toWorld.SetTranslate(Vector3f(10, 0, 0));
    local.PrepareUpdate(toWorld, Vector3f(1, 1, 1), 0.0f);
    event.age = 0.0f;
    event.position = Vector3f(10, 2, 0);
    ParticleSimulation::EmitAtEvent(local, event, false, 0.02f);
    ASSERT_EQ(local.GetParticleCount(), 1u);
    EXPECT_NEAR(local.GetParticles().position[0].x, 0.0f, 1e-5f);
    EXPECT_NEAR(local.GetParticles().position[0].y, 2.0f, 1e-5f);

    // A looping child takes an event's time within its loop: 7 s into a 5 s loop is 2 s, where
    // a start size growing over the loop is 0.4.
    ParticleSimulation looping;
    MakeBurstChild(looping, 1);
    looping.initialModule.startSize.minMaxState = kMMCCurve;
    looping.initialModule.startSize.maxCurve = AnimationCurve();
    Keyframe from(0.0f, 0.0f), to(1.0f, 1.0f);
    from.outSlope = to.inSlope = 1.0f;
    looping.initialModule.startSize.maxCurve.AddKey(from);
    looping.initialModule.startSize.maxCurve.AddKey(to);
    looping.initialModule.startSize.isBaked = looping.initialModule.startSize.Bake();
    event.previousTime = 7.0f;
    ParticleSimulation::EmitAtEvent(looping, event, false, 0.02f);
    ASSERT_EQ(looping.GetParticleCount(), 1u);
    EXPECT_NEAR(looping.GetParticles().size[0], 0.4f, 1e-4f);
    event.previousTime = 0.0f;

    // Nothing to emit, or a child at its limit: no particle.
    event.total = 0;
    ParticleSimulation::EmitAtEvent(local, event, false, 0.02f);
    local.initialModule.maxNumParticles = 1;
    event.total = 3;
    ParticleSimulation::EmitAtEvent(local, event, false, 0.02f);
    EXPECT_EQ(local.GetParticleCount(), 1u);
}

// The birth window counts from the parent particle's age: a child with a start delay of 2 s is
// fed only by particles at least 2 s old, and a non-looping child only for its length after
// the delay.
// Delivery after the jobs: each event reaches the child its kind's list names at its index now,
// in order; an unknown kind, an index beyond its list or a child no longer listed gets nothing.
TEST(SubEmitterSpawning, DeliveryGivesEachEventToTheChildItsListNamesNow)
{
    ParticleSimulation parent, born, died;
    MakeBurstChild(born, 1);
    MakeBurstChild(died, 1);
    auto queued = [](int kind, int proxyIndex, int total) {
        SubEmitterSpawnEvent event = {};
        event.velocity = Vector3f(0, 0, 1);
        event.kind = kind;
        event.proxyIndex = proxyIndex;
        event.total = total;
        event.step = 0.0001f;
        return event;
    };
    parent.subEmitters.events.push_back(queued(kSubEmitterBirth, 0, 2));
    parent.subEmitters.events.push_back(queued(kSubEmitterDeath, 1, 3));
    parent.subEmitters.events.push_back(queued(kSubEmitterDeath, 2, 100));
    parent.subEmitters.events.push_back(queued(kSubEmitterCollision, 0, 100));
    parent.subEmitters.events.push_back(queued(7, 0, 100));
    parent.subEmitters.events.push_back(queued(kSubEmitterBirth, 0, 4));

    SubEmitterChildren children;
    children.children[kSubEmitterBirth][0] = &born;
    children.counts[kSubEmitterBirth] = 1;
    children.children[kSubEmitterDeath][0] = &born;
    children.children[kSubEmitterDeath][1] = &died;
    children.counts[kSubEmitterDeath] = 2;
    parent.DeliverSpawnEvents(children, 0.02f);

    EXPECT_EQ(born.GetParticleCount(), 6u);
    EXPECT_EQ(died.GetParticleCount(), 3u);
    EXPECT_EQ(born.GetSideParticles().GetCount(), 0u) << "delivered into the main buffers";
    EXPECT_TRUE(parent.subEmitters.events.empty());
}

TEST(SubEmitterSpawning, BirthWindowFollowsTheParentParticlesAge)
{
    struct Case
    {
        float age;
        bool looping;
        bool feeds;
    };
    const Case cases[] = {{1.0f, true, false}, {2.5f, true, true}, {8.0f, true, true}, {2.5f, false, true}, {8.0f, false, false}};
    for (const Case& c : cases)
    {
        ParticleSimulation parent;
        parent.emissionModule.rate.scalar = 0.0f;
        parent.subModule.enabled = true;
        ParticleSimulation child;
        child.settings.startDelay = 2.0f;
        child.settings.looping = c.looping;
        child.settings.lengthInSec = 5.0f;
        child.emissionModule.rate.scalar = 100.0f;
        parent.subEmitters.proxies[kSubEmitterBirth].push_back(ProxyOf(child, kSubEmitterBirth));
        StartPlaying(parent);
        const ParticleSystemParticle p = SubEmitterParticle(20.0f, c.age);
        parent.SetParticles(&p, 1);
        for (int i = 0; i < 5; ++i)
            parent.Update(true, 0.02f, 0, 0.02f);
        EXPECT_EQ(child.GetSideParticles().GetCount() > 0, c.feeds) << "age " << c.age << " looping " << c.looping;
    }
}

// A fast-forward covers the lifetimes down the sub-emitter chain: a non-looping parent of
// length 1 and lifetime 1 whose death child lives 3 s can still have particles 3.5 s on. A
// cycle through two systems ends.
TEST_F(SubEmitterComponents, FastForwardsCoverTheSubEmitterChain)
{
    ParticleSystem& parent = MakeSystem("Shell");
    ParticleSystem& child = MakeSystem("Smoke");
    ParticleSimulation& sim = parent.GetSimulation();
    sim.settings.looping = false;
    sim.settings.lengthInSec = 1.0f;
    sim.initialModule.startLifetime.scalar = 1.0f;
    child.GetSimulation().initialModule.startLifetime.scalar = 3.0f;
    parent.Simulate(3.5f, true);
    EXPECT_TRUE(sim.GetState().needRestart) << "nothing could be alive without the chain";

    sim.subModule.enabled = true;
    sim.subModule.slots[kSubEmitterDeath][0] = PPtr<ParticleSystem>(&child);
    child.GetSimulation().subModule.enabled = true;
    child.GetSimulation().subModule.slots[kSubEmitterBirth][0] = PPtr<ParticleSystem>(&parent);
    parent.Simulate(3.5f, true);
    EXPECT_FALSE(sim.GetState().needRestart);
    EXPECT_FLOAT_EQ(sim.subEmitterChainLifetime, 3.0f) << "the way back to the parent is not followed";
}
