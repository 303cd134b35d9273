#pragma once
// One particle system without its place in the scene: settings, modules, buffers and runtime
// state, and the update of one frame. The ParticleSystem component owns one and supplies the
// transform, the list of playing systems and the renderer; the update touches nothing but
// this record, so it can run as a job.
#include <cstdint>
#include "Runtime/Particles/ParticleBuffer.h"
#include "Runtime/Particles/ParticleCollision.h"
#include "Runtime/Particles/ParticleColors.h"
#include "Runtime/Particles/ParticleModules.h"
#include "Runtime/Particles/ParticleStepModules.h"
#include "Runtime/Particles/ParticleSubEmitters.h"
#include "Runtime/Particles/ParticleSystemState.h"

class ParticleSimulation
{
public:
    // The step length of the frame update: at most this, in equal sub-steps.
    static constexpr float kMaxStep = 0.03f;
    // The salt of the start speed's random factor.
    static constexpr uint32_t kStartSpeedSalt = uint32_t(-1767223837);

    ParticleSimulation();

    // Clamps the settings and every module's fields after a read.
    void CheckConsistency();
    // Whether the motion has a closed form: local simulation, one lifetime per emission, time
    // emission, no collisions, sub-emitters, wind, speed limits or rotation by speed, and the
    // rotation, velocity and force curves integrable (force not randomized per frame).
    bool IsProceduralCapable() const;
    // Capable, not suspended, and its renderer not drawing stretched billboards: the bounds are
    // then analytic, whichever form the update runs in.
    bool IsProcedural() const
    {
        return !drawsStretched && m_State.supportsProcedural && !m_State.proceduralSuspended && IsProceduralCapable();
    }
    // Seeds the initial and shape modules' generators (initial first, then shape).
    void ResetSeeds();

    // Starts or resumes playing (no game-object test here). Runs the prewarm when asked.
    void Play(bool autoPrewarm, float fixedStep);
    // Empties both buffers; a stopped system stops playing. Returns whether it still plays.
    void Clear();
    // Fast-forwards by t; leaves the system paused. fixedStep is the time manager's. With
    // procedural (a restart of a system whose motion has a closed form) the steps only record
    // emission batches and the living particles are rebuilt from them at the end.
    void Simulate(float t, bool restart, float fixedStep, bool procedural = false);
    // With prewarm and looping, one full particle lifetime is simulated.
    void Prewarm(float fixedStep);
    // The time to simulate for a fast-forward by t, and the loop time and emission
    // accumulator it starts from; false when nothing could be alive or the numbers are too
    // large for single precision.
    bool GetSimulateTime(float t, float fixedStep, float& simulateTime);

    // The update of one frame (useFixedStep: steps of fixedStep instead of the frame's
    // sub-steps; procedural: the analytic form).
    void Update(bool useFixedStep, float fixedStep, int64_t raycastBudget, float dt, bool procedural = false);
    // One batch of a procedural step: the new particles' counts, the step's end time and length.
    void AddEmissionBatch(int continuous, int total, float time, float step);
    // Rebuilds the living particles from the emission batches (batches that hold none go).
    void UpdateProcedural();
    // The side buffer joins the main buffer.
    void MergeSideBuffer() { m_Particles.Append(m_SideParticles); }
    // The state's bounds: analytic while the system is procedural, else those of the positions
    // (with the tails of stretched billboards).
    void UpdateBounds();

    // Replaces the particles with the records: lifetimes clamped to start lifetimes, negative
    // ones removed.
    void SetParticles(const ParticleSystemParticle* records, size_t count);
    // Copies the first count particles into the records; count must not exceed the particles.
    void GetParticles(ParticleSystemParticle* records, size_t count);

    // An upper estimate of the particles a frame of dt may emit (at most 1024 and never
    // negative).
    int64_t EstimateEmission(bool useFixedStep, float fixedStep, float dt);

    size_t GetParticleCount() const { return m_Particles.GetCount(); }
    ParticleBuffer& GetParticles() { return m_Particles; }
    ParticleBuffer& GetSideParticles() { return m_SideParticles; }
    ParticleSystemState& GetState() { return m_State; }
    const ParticleSystemState& GetState() const { return m_State; }

    // The colours the renderer draws: the stored colours modulated by the enabled colour
    // modules.
    void ComputeRenderColors(ColorRGBA32* colors) const;
    // The sizes the renderer draws: the stored sizes scaled by the enabled size modules.
    void ComputeRenderSizes(float* sizes) const;
    // Each particle's place in the texture sheet, [0, 1) (0 without the sheet module).
    void ComputeSheetPositions(float* positions) const;
    // The draw values of particles [first, end) of a buffer (this system's own, or its particles
    // gathered into another): colours and sizes copied and modulated by the enabled modules,
    // sheet positions when sheet is not null.
    void EvaluateDrawValues(const ParticleBuffer& ps, ColorRGBA32* colors, float* sizes, float* sheet, size_t first, size_t end) const;

    // Settings, then the sixteen modules in their serialized order.
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

    ParticleSystemSettings settings;
    InitialModule initialModule;
    ShapeModule shapeModule;
    EmissionModule emissionModule;
    SizeModule sizeModule;
    RotationModule rotationModule;
    ColorModule colorModule;
    UVModule uvModule;
    VelocityModule velocityModule;
    ForceModule forceModule;
    ExternalForcesModule externalForcesModule;
    ClampVelocityModule clampVelocityModule;
    SizeBySpeedModule sizeBySpeedModule;
    RotationBySpeedModule rotationBySpeedModule;
    ColorBySpeedModule colorBySpeedModule;
    CollisionModule collisionModule;
    SubModule subModule;
    // The instance ID messages about this system name.
    int logInstanceID = 0;
    // Whoever owns this system (the component), for the frame update's hooks.
    void* owner = nullptr;
    // The renderer's stretched billboards, as the component last saw them (their tails reach
    // behind the particles: velocity scale plus length scale times size over speed).
    bool drawsStretched = false;
    float stretchVelocityScale = 0.0f;
    float stretchLengthScale = 2.0f;

    // The frame update's fields: the place in the list of playing systems (-1: absent), the
    // delta time of this frame's job and the share of the raycast budget.
    int listIndex = -1;
    float frameDeltaTime = 1.0f;
    int lastCollisionQuality = 0;
    int raycastSkipReload = 0;
    int raycastCountdown = 0;
    int frameRaycastBudget = 0;

    // Main thread, before the frame's job: the emitter's matrix (without scale) and lossy
    // scale, its velocity from the moved position, and the side buffer merged.
    void PrepareUpdate(const Matrix4x4f& localToWorld, const Vector3f& lossyScale, float dt);

    // ---- Sub-emitters ----
    // The frame's proxies of this system's children; the component builds them before the job
    // (marking each child a sub-emitter) and frees them after it.
    SubEmitterFrame subEmitters;
    // Emits the event into child: its side buffer (during a fast-forward) or its main buffer
    // (delivery after the jobs); the new particles are then simulated for the event's age in
    // steps of fixedStep. The child's first particles start it through the start hook.
    static void EmitAtEvent(ParticleSimulation& child, const SubEmitterSpawnEvent& event, bool toSideBuffer, float fixedStep);
    // Main thread, after the jobs: each queued event goes, in order, to the child its kind's list
    // names at its proxy index now (into the child's main buffer); events of an unknown kind or
    // beyond their list are skipped. The queue empties.
    void DeliverSpawnEvents(const SubEmitterChildren& children, float fixedStep);
    // Called when a child gets its first particles from a parent (the component starts it).
    static void SetSubEmitterStartHook(void (*hook)(ParticleSimulation& child));
    // The frame's fixed step, for the spawns emitted at once.
    float spawnFixedStep = 0.02f;
    // The longest a chain of sub-emitters below this system lives (each child's largest start
    // lifetime added along the chain), which a fast-forward must cover; the component sets it.
    float subEmitterChainLifetime = 0.0f;

private:
    void UpdateSteps(float step, bool procedural);
    void SimulateParticles(ParticleBuffer& ps, size_t first, float dt);
    void EmitParticles(int rateCount, int total, float emissionTime, float step, int remainingSteps);
    void StartParticles(ParticleBuffer& ps, size_t first, const Matrix4x4f& E, const Vector3f& emitterVelocity,
                        const ParticleEmissionState& emission, int rateCount, float step, float emissionTime, int remainingSteps);
    Matrix4x4f EmissionMatrix() const;
    void EmitCounts(ParticleEmissionState& emission, int& total, int& continuous, float previousTime, float currentTime, float step) const;
    // Fires the death sub-emitters of particle index, removes it (the last one takes its
    // place) and shrinks count.
    void KillParticle(ParticleBuffer& ps, size_t index, size_t& count);
    // Whether a per-step module besides the initial one is enabled.
    bool HasStepModules() const;
    // The initial module's step, then the enabled per-step modules, over [first, end).
    void RunStepModules(ParticleBuffer& ps, const Vector3f& gravity, size_t first, size_t end, float dt);
    void SimulateParticlesWithModules(ParticleBuffer& ps, size_t first, float dt);
    // The step without per-step modules besides the initial one.
    void AgeAndMoveParticles(ParticleBuffer& ps, size_t first, float dt);
    // Birth sub-emitters over [first, end) for a step of dt.
    void UpdateBirth(ParticleBuffer& ps, size_t first, size_t end, float dt);
    // One spawn of particle index into a proxy: queued while the update is a job, else emitted
    // into the child's side buffer.
    void SpawnSubEmitter(ParticleEmissionState& emission, const SubEmitterProxy& proxy, const ParticleBuffer& ps, int kind,
                         int proxyIndex, size_t index, float previousTime, float step, float duration);
    // The collision step over [first, end of buffer).
    void UpdateCollision(ParticleBuffer& ps, size_t first, float dt);
    // The bounds of particles [from, end) joined with a box already known for those before.
    void SetBounds(size_t from, const Vector3f& knownLow, const Vector3f& knownHigh);
    // The box where the particles can be, from the settings and modules alone.
    void SetAnalyticBounds();
    float BoundsGrowth() const;

    // What the last step's pass over the particles saw of their positions: the first `count`
    // particles lie within [lo, hi] until anything but appending changes the buffer.
    struct StepBounds
    {
        bool valid = false;
        size_t count = 0;
        Vector3f lo, hi;
    };
    StepBounds m_StepBounds;
    // The last update's step length: stepped integration runs ahead of the closed form.
    float m_LastStep = 0.0f;

    ParticleBuffer m_Particles;
    ParticleBuffer m_SideParticles;
    ParticleSystemState m_State;
};
