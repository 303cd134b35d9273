#pragma once
// A physics module that answers one gravity, registered for the fixture's lifetime.
#include "Runtime/Particles/ParticleSimulation.h"
#include "tests/support/NullPhysics.h"

class GravityPhysics : public NullPhysics
{
public:
    explicit GravityPhysics(const Vector3f& g) : gravity(g) { SetPhysicsModuleInterface(this); }
    ~GravityPhysics() override { SetPhysicsModuleInterface(nullptr); }
    Vector3f GetGravity() override
    {
        ++calls;
        return gravity;
    }

    Vector3f gravity;
    int calls = 0;
};

// A playing system that starts from a restart, with a fixed seed.
inline void StartPlaying(ParticleSimulation& system, float fixedStep = 0.02f)
{
    if (system.settings.randomSeed == 0)
        system.settings.randomSeed = 1;
    system.ResetSeeds();
    system.Play(true, fixedStep);
}
