/*
 * Runs whole frames of an update list over small particle systems and checks which systems stay on
 * it, how raycasts are shared out, and that worker threads do not change the result. The fixture's
 * Frame calls BeginUpdateAll and then EndUpdateAll, the order each frame needs. The prepare and
 * finish hooks are plain functions, so what they share with the tests sits in two globals that
 * SetUp resets before each test.
 */
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Particles/ParticleFrameUpdate.h"
#include "tests/Runtime/Particles/ParticleTestSupport.h"

namespace
{
// Systems the hooks treat as on an inactive game object.
std::vector<ParticleSimulation*> g_Inactive;
int g_Finished = 0;

// Returning false makes the list drop the system. An active one is prepared with the identity
// matrix and unit scale, so emitter transforms play no part in the results.
bool PrepareActive(ParticleSimulation& system, float dt)
{
    for (ParticleSimulation* inactive : g_Inactive)
        if (inactive == &system)
            return false;
    system.PrepareUpdate(Matrix4x4f::identity, Vector3f(1, 1, 1), dt);
    return true;
}

void CountFinished(ParticleSimulation&)
{
    ++g_Finished;
}

class ParticleFrameUpdate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Inactive.clear();
        g_Finished = 0;
        ParticleFrameHooks hooks;
        hooks.prepare = &PrepareActive;
        hooks.finish = &CountFinished;
        list.SetHooks(hooks);
    }

    ParticleSimulation& AddSystem(float rate = 10.0f)
    {
        // Held through unique_ptr because the list works with system addresses, which must survive
        // the vector growing. The returned reference stays valid for the same reason.
        systems.push_back(std::make_unique<ParticleSimulation>());
        ParticleSimulation& system = *systems.back();
        system.emissionModule.rate.scalar = rate;
        StartPlaying(system);
        list.Add(system);
        return system;
    }

    void Frame(float dt, JobScheduler* scheduler = nullptr, int budget = 0)
    {
        list.BeginUpdateAll(scheduler, dt, budget);
        list.EndUpdateAll();
    }

    ParticleUpdateList list;
    std::vector<std::unique_ptr<ParticleSimulation>> systems;
};
} // namespace

TEST_F(ParticleFrameUpdate, EmptyListAndPausedGameDoNothing)
{
    Frame(0.02f);
    EXPECT_EQ(list.GetCount(), 0u);
    ParticleSimulation& system = AddSystem(100.0f);
    Frame(0.1f);
    size_t count = system.GetParticleCount();
    ASSERT_GT(count, 0u);
    Vector3f before = system.GetParticles().position[0];
    // Cleared here so that the check below sees the paused frame alone.
    g_Finished = 0;
    Frame(0.0f);
    EXPECT_FALSE(list.JobsPending());
    EXPECT_EQ(g_Finished, 0);
    EXPECT_EQ(system.GetParticleCount(), count);
    EXPECT_EQ(system.GetParticles().position[0], before);
}

TEST_F(ParticleFrameUpdate, InactiveSystemsNextToEachOtherAreBothDropped)
{
    ParticleSimulation& a = AddSystem();
    ParticleSimulation& b = AddSystem();
    ParticleSimulation& c = AddSystem();
    ParticleSimulation& d = AddSystem();
    // The two sit side by side in the list: taking b out puts another system in its slot, and a
    // loop that stepped on regardless would skip that one. Afterwards each remaining listIndex
    // must still name the slot its system is in, and -1 means off the list.
    g_Inactive = {&b, &c};
    Frame(0.02f);
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(b.listIndex, -1);
    EXPECT_EQ(c.listIndex, -1);
    EXPECT_EQ(list.Get(size_t(a.listIndex)), &a);
    EXPECT_EQ(list.Get(size_t(d.listIndex)), &d);
    EXPECT_EQ(g_Finished, 2);
}

TEST_F(ParticleFrameUpdate, AFinishedRunLeavesTheListALoopingOneStays)
{
    ParticleSimulation& once = AddSystem(20.0f);
    once.settings.looping = false;
    once.settings.lengthInSec = 1.0f;
    once.initialModule.startLifetime.scalar = 0.5f;
    once.initialModule.CheckConsistency();
    ParticleSimulation& looping = AddSystem(20.0f);
    // 52 steps of 0.02 s reach 1.04 s, just past the 1 s length, so emission has ended while
    // particles born late still have up to 0.5 s to live. The next 30 steps reach 1.64 s, when the
    // last of them is gone and the system can leave.
    for (int i = 0; i < 52; ++i)
        Frame(0.02f);
    EXPECT_TRUE(once.GetState().stopEmitting);
    EXPECT_EQ(once.listIndex, 0); // its particles still live
    for (int i = 0; i < 30; ++i)
        Frame(0.02f);
    EXPECT_EQ(once.listIndex, -1);
    EXPECT_FALSE(once.GetState().playing);
    EXPECT_NE(looping.listIndex, -1);
}

TEST_F(ParticleFrameUpdate, RaycastBudgetIsShared)
{
    std::vector<ParticleSimulation*> world;
    for (int count : {10, 100, 1000})
    {
        ParticleSimulation& s = AddSystem(0.0f);
        std::vector<ParticleSystemParticle> records(static_cast<size_t>(count));
        for (auto& r : records)
            r = ParticleSystemParticle{Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0, 0, 1, ColorRGBA32(255, 255, 255, 255), 1, 5, 5, {0, 0}};
        s.SetParticles(records.data(), records.size());
        s.collisionModule.enabled = true;
        s.collisionModule.type = CollisionModule::kWorld;
        s.collisionModule.quality = 1;
        world.push_back(&s);
    }
    // An equal split would be 100 each, but the first system needs only 10 rays. What it leaves
    // over goes on to the others: 10 and 100 are met in full, and the largest gets 300 - 10 - 100
    // = 190 for its 1000 particles.
    ParticleUpdateList::SplitRaycastBudget(world.data(), world.size(), 300);
    EXPECT_EQ(world[0]->frameRaycastBudget, 10);
    EXPECT_EQ(world[1]->frameRaycastBudget, 100);
    EXPECT_EQ(world[2]->frameRaycastBudget, 190);

    // Quality 0 casts a ray per particle, whatever the budget.
    world[0]->collisionModule.quality = 0;
    ParticleUpdateList::SplitRaycastBudget(world.data(), 1, 3);
    EXPECT_EQ(world[0]->frameRaycastBudget, 10);

    // Quality 2 alone casts on one frame out of five.
    ParticleSimulation* coarse = world[1];
    coarse->collisionModule.quality = 2;
    int frames = 0;
    for (int i = 0; i < 20; ++i)
    {
        // The same call gives different answers from frame to frame, so the frames with rays are
        // counted: 20 / 5 = 4.
        ParticleUpdateList::SplitRaycastBudget(&coarse, 1, 300);
        frames += coarse->frameRaycastBudget > 0 ? 1 : 0;
    }
    EXPECT_EQ(frames, 4);
}

TEST_F(ParticleFrameUpdate, JobsOnWorkersMatchTheSynchronousRun)
{
    JobScheduler inline_(0, 4, -1);
    JobScheduler workers(2, 4, -1);
    ParticleUpdateList other;
    std::vector<std::unique_ptr<ParticleSimulation>> copies;
    for (int i = 0; i < 6; ++i)
    {
        ParticleSimulation& s = AddSystem(50.0f + float(i));
        // AddSystem has already started this system, so the new seed needs ResetSeeds to take
        // effect. The copy below gets its seed before StartPlaying.
        s.settings.randomSeed = uint32_t(100 + i);
        s.ResetSeeds();
        copies.push_back(std::make_unique<ParticleSimulation>());
        ParticleSimulation& c = *copies.back();
        c.emissionModule.rate.scalar = 50.0f + float(i);
        c.settings.randomSeed = uint32_t(100 + i);
        StartPlaying(c);
        other.Add(c);
    }
    for (int frame = 0; frame < 30; ++frame)
    {
        Frame(0.033f, &inline_);
        other.BeginUpdateAll(&workers, 0.033f, 0);
        other.EndUpdateAll();
    }
    for (size_t i = 0; i < copies.size(); ++i)
    {
        // The counts must agree first, as one of them bounds the index into both buffers.
        // Positions are then compared without a tolerance: they must not depend on which thread
        // ran a job or when.
        ASSERT_EQ(systems[i]->GetParticleCount(), copies[i]->GetParticleCount());
        for (size_t p = 0; p < copies[i]->GetParticleCount(); ++p)
            ASSERT_EQ(systems[i]->GetParticles().position[p], copies[i]->GetParticles().position[p]);
    }
}
