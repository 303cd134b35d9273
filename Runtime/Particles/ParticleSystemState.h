#pragma once
// The playback settings of a particle system and its runtime record, which is never
// serialized: time within the loop, play flags, the emitter's matrices, velocity and scale,
// the bounds and the emission remainder.
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/DynamicArray.h"

struct ParticleSystemSettings
{
    float lengthInSec = 5.0f;
    float startDelay = 0.0f;
    float speed = 1.0f;
    uint32_t randomSeed = 0;
    bool looping = true;
    bool prewarm = false;
    bool playOnAwake = true;
    bool moveWithTransform = true;

    // The limits applied after every read.
    void CheckConsistency();
    // Inline in the component: the four numbers, then the four flags (20 bytes).
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

};

// What the emission module carries between steps: the spacing of the last step's particles
// and the fraction of a particle not yet emitted.
struct ParticleEmissionState
{
    float interval = 0.0f;
    float accumulator = 0.0f;
};

// One wind zone as the external-forces module reads it during the job: world position, forward
// axis, mode (0 directional, 1 spherical), radius and strength with the pulse applied.
struct ParticleWindZone
{
    Vector3f position;
    Vector3f direction;
    int mode;
    float radius;
    float strength;
};

// What one step of a fast-forward emitted, from which the procedural mode rebuilds the living
// particles: when, how long ago, the emission phase and spacing, and the counts.
struct ParticleEmissionBatch
{
    float time;
    float age;
    float phase;
    float spacing;
    int64_t count;
    int64_t continuousCount;
};

struct ParticleSystemState
{
    // Three blocks, in this order: the flags the main thread reads every frame (the jobs write
    // them only when a system starts or stops), the emitter as the main thread leaves it before
    // the job, and the fields every job writes. The matrices between the first and the last
    // block keep them on different cache lines, so the main thread's reads of the flags do not
    // take the lines the workers write from them (nor the workers' writes take the flags).
    bool playing = false;
    bool needRestart = true;
    bool stopEmitting = false;
    bool isSubEmitter = false;
    bool deferSpawns = false;
    bool supportsProcedural = true;
    bool proceduralSuspended = false;
    bool culled = false;
    float delayLeft = 0.0f;
    double cullTime = 0.0;

    Matrix4x4f localToWorld = Matrix4x4f::identity;
    Matrix4x4f worldToLocal = Matrix4x4f::identity;
    Vector3f emitterVelocity = Vector3f(0, 0, 0);
    Vector3f emitterScale = Vector3f(1, 1, 1);
    float maxScriptSize = 0.0f;
    // Filled on the main thread before the job while the external-forces module is on.
    DynamicArray<ParticleWindZone> windZones;

    float accumulatedTime = 0.0f;
    float time = 0.0f;
    int64_t raycastBudget = 0;
    int64_t collisionRayStart = 0;
    int numLoops = 0;
    ParticleEmissionState emission;
    Vector3f minBounds = Vector3f(0, 0, 0);
    Vector3f maxBounds = Vector3f(0, 0, 0);
    DynamicArray<ParticleEmissionBatch> emissionBatches;

    // time += dt; a looping system past its length subtracts it once and counts a loop, a
    // non-looping one stops at its length.
    void AdvanceTime(const ParticleSystemSettings& settings, float dt);
};
