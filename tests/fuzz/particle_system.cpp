// libFuzzer target: the input is read as a particle system's serialized settings and sixteen
// modules (the component's fields after its Component part), then the system plays for one
// second of 1/30 s frames against a ground plane (plane mode) or a ground of the world (world
// mode), feeding a child system read from the same bytes as its birth, collision and death
// sub-emitter; it is fast-forwarded in the analytic form when eligible, and its render colours,
// sizes, sheet tiles, the renderer's quads (every billboard and sort mode) and its mesh chunks
// are computed, so every value the read let through is used.
//
// The same bytes are also read as a legacy effect (the fields of an ellipsoid emitter, an
// animator, a world collider and a particle renderer, one after another, without their
// Component parts), which then runs for one second of 1/30 s frames against the ground, and
// whose quads are written in every render mode.
//
// KYREL_FUZZ_WRITE_SEEDS=<folder> makes the target write its seed files there at start-up
// (tests/fuzz/corpus/particle_system/ holds them): the particle-system writer's sample systems,
// and "legacy_smoke", the particle demo's legacy smoke puff.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Particles/LegacyParticleAnimator.h"
#include "Runtime/Particles/LegacyParticleCollider.h"
#include "Runtime/Particles/LegacyParticleRenderer.h"
#include "Runtime/Particles/LegacyShapeEmitters.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Startup/RuntimeInitialize.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Particles/ParticleGeometry.h"
#include "Runtime/Particles/ParticleTransfer.h"
#include "Runtime/Physics/Interface/RaycastInterface.h"
#include "tests/fuzz/FuzzRead.h"
#include "tools/lib/ParticleSystemWriter.h"

namespace
{
// Fuzzed limits could ask for billions of particles; the run keeps to what a test can hold.
const int kFuzzParticleLimit = 20000;
const float kFuzzPrewarmLifetime = 10.0f;
const float kFuzzSpeed = 20.0f;

int QuietParticleConsole(int, const char*, va_list)
{
    return 0;
}

// The world as a ground at y = 0.
class FuzzGround : public IRaycast
{
public:
    int RaycastBatch(const RaycastSegment* segments, int count, BatchRaycastHit* hits, uint32_t, bool) override
    {
        int n = 0;
        for (int i = 0; i < count; ++i)
        {
            const float a = segments[i].start[1], b = segments[i].end[1];
            if (!(a >= 0.0f && b < 0.0f))
                continue;
            hits[n].index = uint32_t(i);
            hits[n].hit.point = Vector3f(segments[i].end[0], 0.0f, segments[i].end[2]);
            hits[n].hit.normal = Vector3f(0, 1, 0);
            hits[n].hit.colliderInstanceID = 3;
            hits[n].hit.bodyInstanceID = 4;
            ++n;
        }
        return n;
    }
    bool Raycast(const Vector3f& origin, const Vector3f& direction, uint32_t, RaycastHitInfo& hit, float maxDistance) override
    {
        const float endY = origin.y + direction.y * maxDistance;
        if (!(origin.y >= 0.0f && endY < 0.0f))
            return false;
        hit.point = Vector3f(origin.x, 0.0f, origin.z);
        hit.normal = Vector3f(0, 1, 0);
        hit.colliderInstanceID = hit.bodyInstanceID = 0;
        return true;
    }
};
FuzzGround s_Ground;

void ReadFuzzedSystem(ParticleSimulation& system, const uint8_t* data, size_t size)
{
    ReadFuzzedBytes(data, size, [&](BinaryReadTransfer& transfer) { system.Transfer(transfer); });
    system.initialModule.maxNumParticles = std::min(system.initialModule.maxNumParticles, kFuzzParticleLimit);
    // Every frame runs (speed x frame time) / 0.03 steps: a huge speed would only be slow.
    system.settings.speed = std::min(system.settings.speed, kFuzzSpeed);
    // A prewarm simulates one whole lifetime in fixed steps: long lifetimes would only be slow.
    if (!(system.initialModule.startLifetime.FindMinMax().second <= kFuzzPrewarmLifetime))
        system.settings.prewarm = false;
}

ParticleTimeValues FuzzLegacyFrameTime()
{
    ParticleTimeValues time;
    time.deltaTime = 1.0f / 30.0f;
    return time;
}

template<class T>
T* NewFuzzObject(int classID)
{
    T* object = static_cast<T*>(CreateObjectByClassId(classID, 0, kMemBaseObject, kCreateObjectDefault));
    object->ResetFields();
    return object;
}

template<class T>
T& AttachFuzzComponent(GameObject& go, int classID)
{
    T* component = NewFuzzObject<T>(classID);
    go.AttachComponent(*component);
    component->AwakeAfterLoad(kDidLoadFromSerializedCopy);
    return *component;
}

// A legacy effect on an active game object: its emitter, animator and collider attached, the
// renderer standing alone (its draw needs a camera; its quads are written here instead).
struct FuzzLegacyEffect
{
    GameObject* go;
    EllipsoidParticleEmitter* emitter;
    ParticleAnimator* animator;
    WorldParticleCollider* collider;
    ParticleRenderer* renderer;

    FuzzLegacyEffect()
    {
        go = NewFuzzObject<GameObject>(kClassID_GameObject);
        go->SetName("legacy");
        go->AwakeAfterLoad(kDidLoadFromSerializedCopy);
        go->Activate();
        AttachFuzzComponent<Transform>(*go, kClassID_Transform);
        emitter = &AttachFuzzComponent<EllipsoidParticleEmitter>(*go, kClassID_EllipsoidParticleEmitter);
        animator = &AttachFuzzComponent<ParticleAnimator>(*go, kClassID_ParticleAnimator);
        collider = &AttachFuzzComponent<WorldParticleCollider>(*go, kClassID_WorldParticleCollider);
        renderer = NewFuzzObject<ParticleRenderer>(kClassID_ParticleRenderer);
    }
    ~FuzzLegacyEffect()
    {
        DestroyObjectChecked(renderer);
        DestroyGameObjectHierarchy(*go);
    }
};

void RunFuzzedLegacyEffect(const uint8_t* data, size_t size)
{
    FuzzLegacyEffect effect;
    ReadFuzzedBytes(data, size, [&](BinaryReadTransfer& transfer) {
        effect.emitter->TransferFields(transfer);
        effect.animator->TransferFields(transfer);
        effect.collider->TransferFields(transfer);
        effect.renderer->TransferFields(transfer);
    });
    effect.renderer->CheckConsistency();
    effect.renderer->BuildUVTiles();
    ParticleEmitter::GetEmitterRand().SetSeed(5);
    EllipsoidParticleEmitter::GetShapeRand().SetSeed(3);
    ParticleAnimator::GetAnimatorRand().SetSeed(2);
    SetParticleTimeSource(&FuzzLegacyFrameTime);
    for (int frame = 0; frame < 30; ++frame)
        UpdateAllParticleEmitters();
    SetParticleTimeSource(nullptr);

    LegacyParticleArray& particles = effect.emitter->GetParticles();
    if (particles.size() > size_t(kMaxLegacyParticles))
        abort();
    MinMaxAABB box = effect.emitter->GetSharedInfo().aabb;
    effect.renderer->ExtendBoundsByStretch(*effect.emitter, box);
    for (const Particle& p : particles)
    {
        const int tile = LegacyTileFrame(p.energy, p.startEnergy, effect.renderer->GetTileCount(), effect.renderer->m_Cycles);
        if (tile < 0 || (effect.renderer->GetTileCount() > 0 && tile >= effect.renderer->GetTileCount()))
            abort();
    }
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0, 0, -5));
    std::vector<LegacyParticleVertex> vertices(4 * particles.size());
    DynamicArray<float> depths;
    for (int mode = kLegacyBillboard; mode <= kLegacyVerticalBillboard + 1; ++mode)
    {
        effect.renderer->m_StretchParticles = mode;
        const LegacyQuadParams params = effect.renderer->MakeQuadParams(view, Vector3f(1, 0, 0), mode == 4, 20.0f, 10.0f, Vector3f(0.3f, -0.9f, 0.3f));
        if (mode == kLegacySortedBillboard)
            SortLegacyParticlesByDepth(particles, view, depths);
        WriteLegacyParticleQuads(params, particles.data(), particles.size(), vertices.data());
    }
}

void WriteLegacySeed(const std::string& folder)
{
    FuzzLegacyEffect effect;
    particlewriter::SetLegacySmokePuff(*effect.emitter, *effect.animator, *effect.renderer);
    const std::vector<uint8_t> bytes = particlewriter::WriteLegacyEffectBytes(*effect.emitter, *effect.animator, *effect.collider, *effect.renderer);
    if (FILE* file = fopen((folder + "/legacy_smoke").c_str(), "wb"))
    {
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }
}

void WriteParticleSeeds(const std::string& folder)
{
    WriteLegacySeed(folder);
    for (const std::string& kind : particlewriter::SampleSystemKinds())
    {
        ParticleSimulation system;
        particlewriter::SetSampleSystem(system, kind);
        const std::vector<uint8_t> bytes = particlewriter::WriteSystemBytes(system);
        if (FILE* file = fopen((folder + "/" + kind).c_str(), "wb"))
        {
            fwrite(bytes.data(), 1, bytes.size(), file);
            fclose(file);
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RuntimeInitialize();
    const ClassCallbackFunction registrations[] = {&GameObject::RegisterClass, &Transform::RegisterClass, &EllipsoidParticleEmitter::RegisterClass,
                                                   &ParticleAnimator::RegisterClass, &WorldParticleCollider::RegisterClass,
                                                   &ParticleRenderer::RegisterClass};
    const int classIDs[] = {kClassID_GameObject, kClassID_Transform, kClassID_EllipsoidParticleEmitter, kClassID_ParticleAnimator,
                            kClassID_WorldParticleCollider, kClassID_ParticleRenderer};
    for (int i = 0; i < 6; ++i)
        SetClassCallbacks(classIDs[i], registrations[i], nullptr, nullptr, nullptr);
    BuildClassTables();
    GameObject::InitializeClass();
    InitializeMessageHandler();
    BuildMessageHandlerTables();
    if (const char* folder = getenv("KYREL_FUZZ_WRITE_SEEDS"))
        WriteParticleSeeds(folder);
    SetConsolePrintCallback(&QuietParticleConsole);
    SetRaycastInterface(&s_Ground);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ParticleSimulation system, child;
    ReadFuzzedSystem(system, data, size);
    ReadFuzzedSystem(child, data, size);
    // The child takes spawns only: a child of its own would feed itself.
    child.subModule.enabled = false;
    child.initialModule.maxNumParticles = std::min(child.initialModule.maxNumParticles, kFuzzParticleLimit / 4);
    if (system.subModule.enabled)
    {
        SubEmitterProxy proxy;
        proxy.emission = child.emissionModule;
        proxy.startDelay = child.settings.startDelay;
        proxy.duration = child.settings.looping ? 3.4028235e38f : child.settings.lengthInSec;
        proxy.child = &child;
        for (DynamicArray<SubEmitterProxy>& list : system.subEmitters.proxies)
            list.push_back(proxy);
        system.GetParticles().SetEmitAccumulators(1);
        system.GetSideParticles().SetEmitAccumulators(1);
    }
    const Vector3f up(0, 1, 0), ground(0, -1, 0);
    system.collisionModule.SetFramePlanes(&up, &ground, 1, system.settings.moveWithTransform, Matrix4x4f::identity);
    system.GetState().emitterVelocity = Vector3f(3.0f, 0.0f, 0.0f);
    system.Play(true, 0.02f);
    for (int frame = 0; frame < 30; ++frame)
    {
        system.Update(false, 0.02f, 64, 1.0f / 30.0f);
        child.MergeSideBuffer();
    }
    // The analytic fast-forward of an eligible system, which must leave it sound.
    ParticleSimulation procedural;
    ReadFuzzedSystem(procedural, data, size);
    procedural.GetState().proceduralSuspended = false;
    procedural.Simulate(2.0f, true, 0.02f, true);
    std::vector<ColorRGBA32> colors(system.GetParticleCount());
    system.ComputeRenderColors(colors.data());
    std::vector<float> sizes(system.GetParticleCount()), sheet(system.GetParticleCount());
    system.ComputeRenderSizes(sizes.data());
    system.ComputeSheetPositions(sheet.data());
    for (float place : sheet)
        if (system.uvModule.GetTile(place) < 0)
            abort();
    // The renderer's geometry in every billboard mode and sort mode, from what the read let through.
    std::vector<ParticleVertex> vertices(4 * system.GetParticleCount());
    ParticleGeometryParams params;
    params.SetSizeLimit(false, 20.0f, 10.0f, 0.5f);
    params.simulationToView.SetTranslate(Vector3f(0, 0, -5));
    system.uvModule.GetNumTiles(params.columns, params.rows);
    for (int mode = kParticleRenderBillboard; mode <= kParticleRenderVertical; ++mode)
    {
        params.renderMode = mode;
        params.SetQuadAxes(Matrix4x4f::identity, Vector3f(0, 0, -1));
        params.SetNormalBending(0.5f, Vector3f(0, 0, 1));
        SortParticles(system.GetParticles(), mode, params.simulationToView, colors.data(), sizes.data(), sheet.data());
        WriteParticleQuads(params, system.GetParticles(), colors.data(), sizes.data(), system.uvModule.enabled ? sheet.data() : nullptr, 0,
                           system.GetParticleCount(), vertices.data());
    }
    // Mesh mode's chunks for two meshes, one too large for any chunk.
    const ParticleMeshCounts meshes[2] = {{24, 36}, {70000, 3}};
    std::vector<int> meshOf(system.GetParticleCount());
    for (size_t i = 0; i < meshOf.size(); ++i)
        meshOf[i] = PickParticleMesh(system.GetParticles().seed[i], 2);
    DynamicArray<ParticleMeshChunk> chunks;
    PlanParticleMeshChunks(meshOf.data(), meshOf.size(), meshes, 2, chunks);
    for (const ParticleMeshChunk& chunk : chunks)
        if (chunk.vertices > kMaxMeshChunkVertices || chunk.indices > kMaxMeshChunkIndices)
            abort();
    RunFuzzedLegacyEffect(data, size);
    return 0;
}
