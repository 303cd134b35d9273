// The particle update. One system of 10,000 particles (initial module with gravity, cone
// shape, colour over lifetime at draw time) against a plain loop that integrates 10,000
// positions and velocities under gravity in the same arrays: the system should cost at most
// three times the loop. And a frame of 100 systems of 100 particles on four workers against
// the same frame on one thread: the workers should be at least 2.5 times faster. And the
// analytic catch-up of a culled system against simulating it particle by particle. And the
// legacy particles: the emitter update of 16,250 particles with an animator against a plain
// loop that ages, damps and moves the same records (at most twice the loop), and the quads of a
// sorted draw of 5,000 particles already in depth order against an unsorted draw (at most 1.3
// times).
//
// Pinning the frame: five processors that nothing else is pinned to (9-13 on the shared
// machine), one for this thread and one per worker. The machine is a virtual one; a busy loop
// beside a timed integer loop, for every pair of processors 8-14 and taking the fastest of
// several runs, found no pair that slows each other in both directions beyond the noise of
// other tenants (about 10%), so 9-13 are not hyper-threads of shared host cores as far as can
// be seen from inside, and they stay. The figure with workers depends on those processors being
// free far more than the one-thread figure: every thread must run for the frame to end early,
// and a signal that wakes a sleeping worker there costs the signalling thread 10 to 20
// microseconds and the sleeper 20 to 70 before it runs. Note `uptime` with every figure.
#include <benchmark/benchmark.h>
#include <cmath>
#include <memory>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Particles/LegacyParticleAnimator.h"
#include "Runtime/Particles/LegacyParticleRenderer.h"
#include "Runtime/Particles/LegacyShapeEmitters.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleFrameUpdate.h"
#include "Runtime/Particles/ParticleGeometry.h"
#include "Runtime/Particles/ParticleSimulation.h"
#include "Runtime/Physics/PhysicsModuleInterface.h"
#include "bench/support/BenchObjects.h"

namespace
{
const float kFrame = 1.0f / 60.0f;

class BenchGravity : public IPhysics
{
public:
    PhysicsKitMesh* CreateMeshFromMesh(Mesh&, int, const Matrix4x4f&, int) override { return nullptr; }
    PhysicsCookedStream* CookMeshToStream(Mesh&, int) override { return nullptr; }
    PhysicsKitMesh* CreateMeshFromStream(int, PhysicsCookedStream*) override { return nullptr; }
    void DeleteStream(PhysicsCookedStream*) override {}
    void ReleaseTriangleMesh(PhysicsKitMesh*) override {}
    void ReleaseConvexMesh(PhysicsKitMesh*) override {}
    void SetCapsuleHeight(Component&, float) override {}
    Vector3f GetGravity() override { return Vector3f(0, -9.81f, 0); }
};
BenchGravity s_Gravity;

// A playing system that holds about `count` particles from frame to frame.
std::unique_ptr<ParticleSimulation> MakeSystem(int count, uint32_t seed)
{
    std::unique_ptr<ParticleSimulation> system = std::make_unique<ParticleSimulation>();
    system->settings.randomSeed = seed;
    system->initialModule.maxNumParticles = count;
    system->initialModule.gravityModifier = 1.0f;
    system->initialModule.startSpeed.scalar = 5.0f;
    system->emissionModule.rate.scalar = float(count) * 1.2f; // lifetime 1: the limit holds it full
    system->colorModule.enabled = true;
    system->colorModule.gradient.minMaxState = kMMGGradient;
    system->CheckConsistency();
    system->ResetSeeds();
    system->Play(true, 0.02f);
    for (int i = 0; i < 90; ++i)
        system->Update(false, 0.02f, 0, kFrame);
    return system;
}

void BM_ParticleSystemUpdate(benchmark::State& state)
{
    SetPhysicsModuleInterface(&s_Gravity);
    std::unique_ptr<ParticleSimulation> system = MakeSystem(10000, 7);
    std::vector<ColorRGBA32> colors(10000);
    for (auto _ : state)
    {
        system->Update(false, 0.02f, 0, kFrame);
        colors.resize(system->GetParticleCount());
        system->ComputeRenderColors(colors.data());
        benchmark::DoNotOptimize(colors.data());
    }
    state.counters["particles"] = double(system->GetParticleCount());
    SetPhysicsModuleInterface(nullptr);
}
BENCHMARK(BM_ParticleSystemUpdate);

void BM_PlainParticleIntegration(benchmark::State& state)
{
    std::unique_ptr<ParticleSimulation> system = MakeSystem(10000, 7);
    ParticleBuffer& particles = system->GetParticles();
    const size_t count = particles.GetCount();
    const Vector3f dv = Vector3f(0, -9.81f, 0) * kFrame;
    for (auto _ : state)
    {
        Vector3f* position = particles.position.data();
        Vector3f* velocity = particles.velocity.data();
        for (size_t i = 0; i < count; ++i)
        {
            velocity[i] += dv;
            position[i] += velocity[i] * kFrame;
        }
        benchmark::DoNotOptimize(position);
    }
}
BENCHMARK(BM_PlainParticleIntegration);

// One frame of 100 systems; arguments: worker count (0 runs on this thread) and particles per
// system (the goal is for 100; 1,000 shows how the jobs scale once each has more to do).
void BM_ParticleFrame(benchmark::State& state)
{
    SetPhysicsModuleInterface(&s_Gravity);
    JobScheduler scheduler(int(state.range(0)), 4, -1);
    ParticleUpdateList list;
    std::vector<std::unique_ptr<ParticleSimulation>> systems;
    for (int i = 0; i < 100; ++i)
    {
        systems.push_back(MakeSystem(int(state.range(1)), uint32_t(i + 1)));
        list.Add(*systems.back());
    }
    for (auto _ : state)
    {
        list.BeginUpdateAll(&scheduler, kFrame, 0);
        list.EndUpdateAll();
    }
    SetPhysicsModuleInterface(nullptr);
}
BENCHMARK(BM_ParticleFrame)->Args({0, 100})->Args({4, 100})->Args({0, 1000})->Args({4, 1000})->UseRealTime();
} // namespace

namespace
{
// The update alone: the colour modules run when the renderer draws, not in the update.
void BM_ParticleSystemUpdateOnly(benchmark::State& state)
{
    SetPhysicsModuleInterface(&s_Gravity);
    std::unique_ptr<ParticleSimulation> system = MakeSystem(10000, 7);
    for (auto _ : state)
        system->Update(false, 0.02f, 0, kFrame);
    state.counters["particles"] = double(system->GetParticleCount());
    SetPhysicsModuleInterface(nullptr);
}
BENCHMARK(BM_ParticleSystemUpdateOnly);
} // namespace

namespace
{
// Billboards: the draw-time colours and sizes (colour and size modules) and the quads of 10,000
// particles, against writing the same 40,000 vertices in a plain loop (goal: at most twice).
std::unique_ptr<ParticleSimulation> MakeDrawnSystem()
{
    std::unique_ptr<ParticleSimulation> system = MakeSystem(10000, 7);
    system->sizeModule.enabled = true;
    system->sizeModule.curve.minMaxState = kMMCCurve;
    system->sizeModule.curve.maxCurve = AnimationCurve();
    system->sizeModule.curve.maxCurve.AddKey(Keyframe(0.0f, 0.2f));
    system->sizeModule.curve.maxCurve.AddKey(Keyframe(1.0f, 1.0f));
    // As a load leaves it: the curve in its baked form.
    system->sizeModule.curve.isBaked = system->sizeModule.curve.Bake();
    return system;
}

void BM_ParticleBillboards(benchmark::State& state)
{
    std::unique_ptr<ParticleSimulation> system = MakeDrawnSystem();
    const size_t count = system->GetParticleCount();
    std::vector<ColorRGBA32> colors(count);
    std::vector<float> sizes(count);
    std::vector<ParticleVertex> vertices(4 * count);
    ParticleGeometryParams params;
    params.SetSizeLimit(false, 100.0f, 50.0f, 0.5f);
    params.simulationToView.SetTranslate(Vector3f(0, 0, -20));
    params.SetNormalBending(1.0f, Vector3f(0, 0, 1));
    for (auto _ : state)
    {
        system->ComputeRenderColors(colors.data());
        system->ComputeRenderSizes(sizes.data());
        WriteParticleQuads(params, system->GetParticles(), colors.data(), sizes.data(), nullptr, 0, count, vertices.data());
        benchmark::DoNotOptimize(vertices.data());
    }
    state.counters["particles"] = double(count);
}
BENCHMARK(BM_ParticleBillboards);

void BM_PlainBillboardVertices(benchmark::State& state)
{
    std::unique_ptr<ParticleSimulation> system = MakeDrawnSystem();
    const ParticleBuffer& particles = system->GetParticles();
    const size_t count = particles.GetCount();
    std::vector<ParticleVertex> vertices(4 * count);
    const float cornerX[4] = {-1, 1, 1, -1}, cornerY[4] = {1, 1, -1, -1}, cornerU[4] = {0, 1, 1, 0}, cornerV[4] = {1, 1, 0, 0};
    for (auto _ : state)
    {
        ParticleVertex* out = vertices.data();
        for (size_t i = 0; i < count; ++i)
        {
            const Vector3f p = particles.position[i];
            const float h = 0.5f * particles.size[i];
            for (int k = 0; k < 4; ++k, ++out)
            {
                out->position = Vector3f(p.x + cornerX[k] * h, p.y + cornerY[k] * h, p.z);
                out->normal = Vector3f(0, 0, 1);
                out->color = particles.color[i];
                out->uv[0] = out->tangent[0] = cornerU[k];
                out->uv[1] = out->tangent[1] = cornerV[k];
                out->tangent[2] = out->tangent[3] = 0.0f;
            }
        }
        benchmark::DoNotOptimize(vertices.data());
    }
}
BENCHMARK(BM_PlainBillboardVertices);
} // namespace

namespace
{
// The catch-up of a system culled for 10 s: a fast-forward from a restart in the analytic form
// (one batch per step, one rebuild of the living particles) against simulating the 10 s
// particle by particle (goal: at least ten times faster).
std::unique_ptr<ParticleSimulation> MakeCatchUpSystem()
{
    std::unique_ptr<ParticleSimulation> system = std::make_unique<ParticleSimulation>();
    system->settings.randomSeed = 5;
    system->initialModule.maxNumParticles = 5000;
    system->initialModule.gravityModifier = 1.0f;
    system->initialModule.startLifetime.scalar = 3.0f;
    system->initialModule.startSpeed.scalar = 5.0f;
    system->emissionModule.rate.scalar = 1000.0f;
    system->colorModule.enabled = true;
    system->colorModule.gradient.minMaxState = kMMGGradient;
    system->CheckConsistency();
    return system;
}

void BM_ParticleCatchUp(benchmark::State& state)
{
    const bool procedural = state.range(0) != 0;
    std::unique_ptr<ParticleSimulation> system = MakeCatchUpSystem();
    for (auto _ : state)
    {
        if (procedural)
            system->Simulate(10.0f, true, 0.02f, true);
        else
        {
            // From a restart, every fixed step of the 10 s.
            system->Simulate(0.0f, true, 0.02f, false);
            system->Simulate(10.0f, false, 0.02f, false);
        }
        benchmark::DoNotOptimize(system->GetParticles().position.data());
    }
    state.counters["particles"] = double(system->GetParticleCount());
}
BENCHMARK(BM_ParticleCatchUp)->Arg(1)->Arg(0);
} // namespace

// ---- Legacy particles ------------------------------------------------------------------------

void BenchSetUp()
{
    StartBenchEngineClasses();
}

namespace
{
ParticleTimeValues LegacyBenchTime()
{
    ParticleTimeValues time;
    time.deltaTime = kFrame;
    return time;
}

// A full emitter (energies long enough that nothing dies) with a damping animator; with all
// terms, also force, random force, growth and a rotation axis.
EllipsoidParticleEmitter& MakeLegacyBenchEmitter(bool allTerms)
{
    SetParticleTimeSource(&LegacyBenchTime);
    GameObject& go = MakeBenchGameObject(Vector3f(0, 0, 0));
    EllipsoidParticleEmitter& emitter = static_cast<EllipsoidParticleEmitter&>(AddBenchComponent(go, kClassID_EllipsoidParticleEmitter));
    emitter.m_MinEnergy = emitter.m_MaxEnergy = 1e6f;
    emitter.m_MinEmission = emitter.m_MaxEmission = 1e6f;
    emitter.m_RndVelocity = Vector3f(1, 1, 1);
    emitter.m_RndAngularVelocity = 90.0f;
    ParticleAnimator& animator = static_cast<ParticleAnimator&>(AddBenchComponent(go, kClassID_ParticleAnimator));
    animator.m_Damping = 0.9f;
    if (allTerms)
    {
        animator.m_Force = Vector3f(0, -1, 0);
        animator.m_RndForce = Vector3f(0.5f, 0.5f, 0.5f);
        animator.m_SizeGrow = 0.1f;
        animator.m_WorldRotationAxis = Vector3f(0, 0.5f, 0);
    }
    while (emitter.GetParticles().size() < size_t(kMaxLegacyParticles))
        UpdateAllParticleEmitters();
    return emitter;
}
} // namespace

// Arg 0: the animator does what the plain loop does (damping, other terms at their defaults);
// arg 1: every term set.
void BM_LegacyEmitterWithAnimator(benchmark::State& state)
{
    EllipsoidParticleEmitter& emitter = MakeLegacyBenchEmitter(state.range(0) != 0);
    for (auto _ : state)
    {
        UpdateAllParticleEmitters();
        benchmark::DoNotOptimize(emitter.GetParticles().data());
    }
    state.counters["particles"] = double(emitter.GetParticles().size());
    emitter.GetGameObject()->Deactivate();
}
BENCHMARK(BM_LegacyEmitterWithAnimator)->Arg(0)->Arg(1);

void BM_PlainLegacyAgeing(benchmark::State& state)
{
    EllipsoidParticleEmitter& emitter = MakeLegacyBenchEmitter(false);
    emitter.GetGameObject()->Deactivate();
    LegacyParticleArray& particles = emitter.GetParticles();
    const float damping = std::pow(0.9f, kFrame);
    for (auto _ : state)
    {
        Particle* p = particles.data();
        const size_t count = particles.size();
        for (size_t i = 0; i < count; ++i)
        {
            p[i].energy -= kFrame;
            p[i].velocity = p[i].velocity * damping;
            p[i].position += p[i].velocity * kFrame;
        }
        benchmark::DoNotOptimize(p);
    }
    state.counters["particles"] = double(particles.size());
}
BENCHMARK(BM_PlainLegacyAgeing);

namespace
{
// 5,000 particles spread in front of the camera, ordered farthest first.
LegacyParticleArray MakeLegacyDrawParticles()
{
    LegacyParticleArray particles;
    for (int i = 0; i < 5000; ++i)
    {
        Particle p = {};
        p.position = Vector3f(float(i % 71) * 0.1f - 3.5f, float(i % 53) * 0.1f - 2.6f, -50.0f + float(i) * 0.009f);
        p.size = 0.2f;
        p.energy = p.startEnergy = 1.0f;
        p.color = ColorRGBA32(255, 255, 255, 255);
        particles.push_back(p);
    }
    return particles;
}
} // namespace

// Arg 2: the sorted billboard (sort then quads); arg 0: the plain billboard.
void BM_LegacyDraw(benchmark::State& state)
{
    LegacyParticleArray particles = MakeLegacyDrawParticles();
    LegacyQuadParams params;
    params.mode = int(state.range(0));
    params.limitWidth = 50.0f;
    params.farClip = 100.0f;
    std::vector<LegacyParticleVertex> vertices(4 * particles.size());
    DynamicArray<float> depths;
    for (auto _ : state)
    {
        if (params.mode == kLegacySortedBillboard)
            SortLegacyParticlesByDepth(particles, params.view, depths);
        WriteLegacyParticleQuads(params, particles.data(), particles.size(), vertices.data());
        benchmark::DoNotOptimize(vertices.data());
    }
}
BENCHMARK(BM_LegacyDraw)->Arg(0)->Arg(2);

// The depth sort of a full legacy emitter (16,250 particles) from inputs that defeat an
// exchange of neighbours: arg 0 nearest first, 1 an organ pipe (rising then falling), 2 random
// depths with many ties; against arg 3, the same particles already in order. Goal: each under a
// second (they took 20 to 26 s before), and near the sorted input.
void BM_LegacySortHardInputs(benchmark::State& state)
{
    const int n = kMaxLegacyParticles;
    LegacyParticleArray input;
    uint32_t x = 12345;
    for (int i = 0; i < n; ++i)
    {
        float z = 0.0f;
        switch (state.range(0))
        {
        case 0: z = -float(i); break;
        case 1: z = float(i < n / 2 ? i : n - i); break;
        case 2:
            x = x * 1664525u + 1013904223u;
            z = float(x >> 22);
            break;
        default: z = float(i); break;
        }
        Particle p = {};
        // Under the identity view the depth is z, which the sort makes increasing.
        p.position = Vector3f(float(i % 13), 0.0f, z);
        p.size = 0.1f;
        input.push_back(p);
    }
    LegacyParticleArray particles;
    DynamicArray<float> depths;
    for (auto _ : state)
    {
        particles = input;
        SortLegacyParticlesByDepth(particles, Matrix4x4f::identity, depths);
        benchmark::DoNotOptimize(particles.data());
    }
}
BENCHMARK(BM_LegacySortHardInputs)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

