#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Particles/ParticleFrameUpdate.h"
#include "Runtime/Particles/ParticleSimulation.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Fifty systems of mixed sizes, some casting world rays (group A), the rest not.
std::vector<std::unique_ptr<ParticleSimulation>> MakeSystems(ParticleUpdateList& list)
{
    std::vector<std::unique_ptr<ParticleSimulation>> systems;
    for (int i = 0; i < 50; ++i)
    {
        systems.push_back(std::make_unique<ParticleSimulation>());
        ParticleSimulation& s = *systems.back();
        s.settings.randomSeed = uint32_t(i + 1);
        s.emissionModule.rate.scalar = i % 10 == 0 ? 3000.0f : 40.0f;
        s.colorModule.enabled = true;
        if (i % 7 == 0)
        {
            s.collisionModule.enabled = true;
            s.collisionModule.type = CollisionModule::kWorld;
        }
        s.ResetSeeds();
        s.Play(true, 0.02f);
        list.Add(s);
    }
    return systems;
}
} // namespace

// Fifty systems updated by four workers, frame after frame, in runs of systems per job: every
// system is updated once a frame, exactly as on one thread.
TEST(ParticleJobsThreaded, FiftySystemsOnFourWorkers)
{
    JobScheduler scheduler(4, 4, -1);
    ParticleUpdateList list, alone;
    std::vector<std::unique_ptr<ParticleSimulation>> systems = MakeSystems(list), reference = MakeSystems(alone);
    for (int frame = 0; frame < 40; ++frame)
    {
        list.BeginUpdateAll(&scheduler, 1.0f / 30.0f, 300);
        list.EndUpdateAll();
        alone.BeginUpdateAll(nullptr, 1.0f / 30.0f, 300);
        alone.EndUpdateAll();
    }
    ASSERT_EQ(list.GetCount(), 50u);
    for (size_t i = 0; i < systems.size(); ++i)
    {
        EXPECT_GT(systems[i]->GetParticleCount(), 30u) << i;
        EXPECT_EQ(systems[i]->GetParticleCount(), reference[i]->GetParticleCount()) << i;
        EXPECT_EQ(systems[i]->GetState().time, reference[i]->GetState().time) << i;
        EXPECT_EQ(systems[i]->GetParticles().position[0], reference[i]->GetParticles().position[0]) << i;
    }
}

// The batches of a frame are cut from the particle counts the last frame's jobs left, while the
// list and its split into raycasting and other systems stay the same: systems leaving, coming
// back, and moving between the two groups from frame to frame, with a frame too short to run
// in between, still update every system once a frame, as on one thread.
TEST(ParticleJobsThreaded, ListChangesBetweenFramesOnFourWorkers)
{
    JobScheduler scheduler(4, 4, -1);
    ParticleUpdateList list, alone;
    std::vector<std::unique_ptr<ParticleSimulation>> systems = MakeSystems(list), reference = MakeSystems(alone);
    for (int frame = 0; frame < 40; ++frame)
    {
        const size_t changed = size_t(frame * 7) % systems.size();
        for (ParticleUpdateList* each : {&list, &alone})
        {
            std::vector<std::unique_ptr<ParticleSimulation>>& own = each == &list ? systems : reference;
            switch (frame % 4)
            {
            case 1: // one system out for a frame
                each->Remove(*own[changed]);
                break;
            case 2:
                each->Add(*own[(changed + systems.size() - 7) % systems.size()]);
                break;
            case 3: // one system starts or stops casting rays
                own[changed]->collisionModule.enabled = !own[changed]->collisionModule.enabled;
                own[changed]->collisionModule.type = CollisionModule::kWorld;
                break;
            default:
                break;
            }
        }
        list.BeginUpdateAll(&scheduler, frame == 20 ? 0.00001f : 1.0f / 30.0f, 300);
        list.EndUpdateAll();
        alone.BeginUpdateAll(nullptr, frame == 20 ? 0.00001f : 1.0f / 30.0f, 300);
        alone.EndUpdateAll();
    }
    ASSERT_EQ(list.GetCount(), alone.GetCount());
    for (size_t i = 0; i < systems.size(); ++i)
    {
        EXPECT_EQ(systems[i]->GetParticleCount(), reference[i]->GetParticleCount()) << i;
        EXPECT_EQ(systems[i]->GetState().time, reference[i]->GetState().time) << i;
        if (reference[i]->GetParticleCount() > 0)
        {
            EXPECT_EQ(systems[i]->GetParticles().position[0], reference[i]->GetParticles().position[0]) << i;
        }
    }
}

namespace
{
void* KeepWorkerBusy(void*)
{
    Thread::Sleep(0.002);
    return nullptr;
}
} // namespace

// While the list stays the same, a thread's batch is what it ran in the last frame. Workers held
// by another group's long jobs on some frames (their systems go to the other threads, which keep
// them), and work that swings so that the number of batches changes, still update every system
// once a frame, as on one thread.
TEST(ParticleJobsThreaded, SystemsStayWithTheThreadsThatRanThem)
{
    JobScheduler scheduler(4, 4, -1);
    ParticleUpdateList list, alone;
    std::vector<std::unique_ptr<ParticleSimulation>> systems = MakeSystems(list), reference = MakeSystems(alone);
    // About 300 particles a system: enough work for a batch per thread.
    for (auto* own : {&systems, &reference})
        for (std::unique_ptr<ParticleSimulation>& s : *own)
        {
            s->initialModule.startLifetime.scalar = 0.2f;
            s->emissionModule.rate.scalar = 1500.0f;
        }
    for (int frame = 0; frame < 60; ++frame)
    {
        // Half the systems stop emitting for a few frames: fewer batches, then one per thread again.
        const float rate = frame % 12 < 4 ? 0.0f : 1500.0f;
        for (size_t i = 0; i < systems.size(); i += 2)
            systems[i]->emissionModule.rate.scalar = reference[i]->emissionModule.rate.scalar = rate;
        const int held = frame % 3 == 0 ? 1 + frame % 2 : 0;
        int other = -1;
        if (held > 0)
        {
            other = scheduler.BeginGroup(held);
            ASSERT_GE(other, 0);
            ASSERT_TRUE(scheduler.SubmitJobs(other, &KeepWorkerBusy, nullptr, held));
            Thread::Sleep(0.0002); // the workers take them before the frame's jobs come
        }
        list.BeginUpdateAll(&scheduler, 1.0f / 30.0f, 300);
        list.EndUpdateAll();
        if (other >= 0)
            scheduler.WaitForGroup(other);
        alone.BeginUpdateAll(nullptr, 1.0f / 30.0f, 300);
        alone.EndUpdateAll();
        ASSERT_EQ(list.GetCount(), alone.GetCount()) << "frame " << frame;
        for (size_t i = 0; i < systems.size(); ++i)
        {
            ASSERT_EQ(systems[i]->GetParticleCount(), reference[i]->GetParticleCount()) << "frame " << frame << ", system " << i;
            ASSERT_EQ(systems[i]->GetState().time, reference[i]->GetState().time) << "frame " << frame << ", system " << i;
        }
    }
    for (size_t i = 0; i < systems.size(); ++i)
        if (reference[i]->GetParticleCount() > 0)
        {
            EXPECT_EQ(systems[i]->GetParticles().position[0], reference[i]->GetParticles().position[0]) << i;
        }
}
