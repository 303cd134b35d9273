#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Particles/ParticleFrameUpdate.h"
#include "Runtime/Particles/ParticleSimulation.h"

// Fifty systems updated by four workers, frame after frame: each job touches only its system.
TEST(ParticleJobsThreaded, FiftySystemsOnFourWorkers)
{
    JobScheduler scheduler(4, 4, -1);
    ParticleUpdateList list;
    std::vector<std::unique_ptr<ParticleSimulation>> systems;
    for (int i = 0; i < 50; ++i)
    {
        systems.push_back(std::make_unique<ParticleSimulation>());
        ParticleSimulation& s = *systems.back();
        s.settings.randomSeed = uint32_t(i + 1);
        s.emissionModule.rate.scalar = 40.0f;
        s.colorModule.enabled = true;
        s.ResetSeeds();
        s.Play(true, 0.02f);
        list.Add(s);
    }
    for (int frame = 0; frame < 40; ++frame)
    {
        list.BeginUpdateAll(&scheduler, 1.0f / 30.0f, 0);
        list.EndUpdateAll();
    }
    ASSERT_EQ(list.GetCount(), 50u);
    for (const auto& s : systems)
        EXPECT_GT(s->GetParticleCount(), 30u);
}
