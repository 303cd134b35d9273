#pragma once
// A physics module that answers one gravity, registered for the fixture's lifetime.
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Particles/LegacyParticleAnimator.h"
#include "Runtime/Particles/LegacyParticleCollider.h"
#include "Runtime/Particles/LegacyParticleRenderer.h"
#include "Runtime/Particles/LegacyShapeEmitters.h"
#include "Runtime/Particles/ParticleSimulation.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/WindZone.h"
#include "tests/support/NullPhysics.h"
#include "tests/support/TransformTestSupport.h"

// The particle area's component classes join the class tables the transform tests build, once
// per process and before the tables are built.
inline void EnsureParticleClasses()
{
    static const bool registered = [] {
        SetClassCallbacks(ParticleSystem::kClassID, &ParticleSystem::RegisterClass, nullptr, nullptr, nullptr);
        SetClassCallbacks(Behaviour::kClassID, &Behaviour::RegisterClass, nullptr, nullptr, nullptr);
        SetClassCallbacks(WindZone::kClassID, &WindZone::RegisterClass, nullptr, nullptr, nullptr);
        SetClassCallbacks(Renderer::kClassID, &Renderer::RegisterClass, nullptr, nullptr, nullptr);
        SetClassCallbacks(ParticleSystemRenderer::kClassID, &ParticleSystemRenderer::RegisterClass, nullptr, nullptr, nullptr);
        SetClassCallbacks(Mesh::kClassID, &Mesh::RegisterClass, nullptr, nullptr, nullptr);
        SetClassCallbacks(MeshFilter::kClassID, &MeshFilter::RegisterClass, nullptr, nullptr, nullptr);
        SetClassCallbacks(EllipsoidParticleEmitter::kClassID, &EllipsoidParticleEmitter::RegisterClass, nullptr, nullptr, nullptr);
        SetClassCallbacks(MeshParticleEmitter::kClassID, &MeshParticleEmitter::RegisterClass, nullptr, nullptr, nullptr);
        SetClassCallbacks(ParticleAnimator::kClassID, &ParticleAnimator::RegisterClass, nullptr, nullptr, nullptr);
        SetClassCallbacks(WorldParticleCollider::kClassID, &WorldParticleCollider::RegisterClass, nullptr, nullptr, nullptr);
        SetClassCallbacks(ParticleRenderer::kClassID, &ParticleRenderer::RegisterClass, nullptr, nullptr, nullptr);
        SetClassCallbacks(Pipeline::kClassID, &Pipeline::RegisterClass, nullptr, nullptr, nullptr);
        xformtest::EnsureTransformTestEnvironment();
        return true;
    }();
    (void)registered;
}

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

// A transform test with the particle classes registered.
class ParticleSceneTest : public xformtest::TransformTest
{
protected:
    void SetUp() override
    {
        EnsureParticleClasses();
        xformtest::TransformTest::SetUp();
    }
};

// The same with the particles' clocks set by the test (frames of 0.02 s to begin with), and
// whole frames of the playing systems.
class ParticleFrameTest : public ParticleSceneTest
{
protected:
    void SetUp() override
    {
        ParticleSceneTest::SetUp();
        Time() = ParticleTimeValues();
        Time().deltaTime = 0.02f;
        SetParticleTimeSource(&ReadTime);
    }
    void TearDown() override
    {
        SetParticleTimeSource(nullptr);
        ParticleSceneTest::TearDown();
    }
    static ParticleTimeValues& Time()
    {
        static ParticleTimeValues time;
        return time;
    }
    static ParticleTimeValues ReadTime() { return Time(); }
    static void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            ParticleSystem::BeginUpdateAll();
            ParticleSystem::EndUpdateAll();
        }
    }
};

// A playing system that starts from a restart, with a fixed seed.
inline void StartPlaying(ParticleSimulation& system, float fixedStep = 0.02f)
{
    if (system.settings.randomSeed == 0)
        system.settings.randomSeed = 1;
    system.ResetSeeds();
    system.Play(true, fixedStep);
}
