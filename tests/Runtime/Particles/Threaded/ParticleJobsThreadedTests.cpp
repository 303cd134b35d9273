#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Particles/ParticleFrameUpdate.h"
#include "Runtime/Particles/ParticleSimulation.h"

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
