#pragma once
// Sub-emitters: up to two child systems fed when a particle is born, collides or dies. The
// parent's update runs as a job and must not write into other systems, so the main thread
// copies what the job needs of each child (a proxy) before the jobs, the job queues spawn
// events, and the main thread hands the events to the children after the jobs. A fast-forward
// on the calling thread emits at once into the children's side buffers.
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Particles/ParticleModules.h"

class ParticleSystem;
class ParticleSimulation;

const int kSubEmitterBirth = 0;
const int kSubEmitterCollision = 1;
const int kSubEmitterDeath = 2;
const int kSubEmitterKinds = 3;

class SubModule : public ParticleSystemModule
{
public:
    static constexpr int kSlotsPerKind = 2;
    SubModule() : ParticleSystemModule(false) {}
    static const char* GetTypeString() { return "SubModule"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    // The kind's resolving systems in slot order (nulls and destroyed systems skipped); returns
    // how many were written (0 for an unknown kind).
    int GetEmitters(int kind, ParticleSystem* out[kSlotsPerKind]) const;
    int GetSubEmitterCount(int kind) const;
    // Births, then collisions, then deaths; returns the count.
    int GetAllSubEmitters(ParticleSystem* out[kSubEmitterKinds * kSlotsPerKind]) const;

    // Slot [kind][0] and [kind][1]: "subEmitterBirth", "subEmitterBirth1" and so on.
    PPtr<ParticleSystem> slots[kSubEmitterKinds][kSlotsPerKind];
};

// What a parent's job knows of one child for one trigger.
struct SubEmitterProxy
{
    EmissionModule emission;
    float startLifetime = 0.0f;
    float startDelay = 0.0f;
    // The child's length, or the largest float when it loops.
    float duration = 0.0f;
    ParticleSimulation* child = nullptr;
};

// One queued spawn: the emission state, where and how fast (world space), which trigger and
// proxy, the counts, the step and the time since it was queued.
struct SubEmitterSpawnEvent
{
    ParticleEmissionState emission;
    Vector3f position;
    Vector3f velocity;
    int kind;
    int proxyIndex;
    int total;
    int continuous;
    float step;
    float previousTime;
    float age;
};

// The children a parent's sub-emitter lists name when its spawn events are delivered, per kind
// in slot order: a child destroyed since the proxies were built is no longer listed.
struct SubEmitterChildren
{
    ParticleSimulation* children[kSubEmitterKinds][SubModule::kSlotsPerKind] = {};
    int counts[kSubEmitterKinds] = {};
};

// A parent's proxies and spawn events of one frame (or of one fast-forward).
struct SubEmitterFrame
{
    DynamicArray<SubEmitterProxy> proxies[kSubEmitterKinds];
    DynamicArray<SubEmitterSpawnEvent> events;
    size_t eventCapacity = 0;

    size_t GetProxyCount() const { return proxies[0].size() + proxies[1].size() + proxies[2].size(); }
    // Destroys the proxies and the events (counts and capacity 0).
    void Free();
};
