/*
 * Steps a particle system through time and keeps its particles, playback state and bounding box in
 * agreement. Update scales the frame time by the system's speed, cuts it into steps and, in each
 * step, ages and moves the living particles before it adds newborn ones, which advance only by
 * their own share of the step. Where the modules can be integrated, the steps may instead just
 * record emission batches, from which the particles are built once at the end. Simulate jumps to a
 * given time by running only the stretch that can still affect the result. PrepareUpdate stores
 * the emitter's transform and velocity, which the emission of a later Update reads. Bounds are
 * settled last, from a box gathered while moving, a scan of the positions or the ranges of the
 * curves.
 */
#include "Runtime/Particles/ParticleSimulation.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Log/LogAssert.h"
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace
{
// Update returns without simulating when its step is shorter than this, which also covers a speed
// of 0 and a NaN step.
const float kMinStep = 0.00001f;
// Caps the result of EstimateEmission and also ends its loop early, since a larger sum would be
// cut to this value anyway.
const int64_t kMaxEmissionEstimate = 1024;

// values[k] -= dt for the 16 values; whether any is then below 0 (a NaN is not).
inline bool AgeSixteenAnyBelowZero(float* values, float dt)
{
#if defined(__SSE__)
    // The loads and stores are unaligned because a block may start at any particle index. The
    // compare gives false for a NaN, as the scalar branch does, and movemask is nonzero as soon as
    // one lane of the merged masks is set.
    const __m128 zero = _mm_setzero_ps(), t = _mm_set1_ps(dt);
    const __m128 a = _mm_sub_ps(_mm_loadu_ps(values), t), b = _mm_sub_ps(_mm_loadu_ps(values + 4), t);
    const __m128 c = _mm_sub_ps(_mm_loadu_ps(values + 8), t), d = _mm_sub_ps(_mm_loadu_ps(values + 12), t);
    _mm_storeu_ps(values, a), _mm_storeu_ps(values + 4, b), _mm_storeu_ps(values + 8, c), _mm_storeu_ps(values + 12, d);
    const __m128 below = _mm_or_ps(_mm_or_ps(_mm_cmplt_ps(a, zero), _mm_cmplt_ps(b, zero)), _mm_or_ps(_mm_cmplt_ps(c, zero), _mm_cmplt_ps(d, zero)));
    return _mm_movemask_ps(below) != 0;
#else
    bool any = false;
    for (int k = 0; k < 16; ++k)
    {
        values[k] -= dt;
        // No early exit here: all 16 values must be aged even after a dead one is found, because
        // the caller counts the whole block as aged.
        any |= values[k] < 0.0f;
    }
    return any;
#endif
}
} // namespace

ParticleSimulation::ParticleSimulation()
{
    CheckConsistency();
}

void ParticleSimulation::CheckConsistency()
{
    settings.CheckConsistency();
    initialModule.CheckConsistency();
    shapeModule.CheckConsistency();
    emissionModule.CheckConsistency();
    colorBySpeedModule.CheckConsistency();
    rotationBySpeedModule.CheckConsistency();
    sizeBySpeedModule.CheckConsistency();
    clampVelocityModule.CheckConsistency();
    uvModule.CheckConsistency();
    collisionModule.CheckConsistency();
}

// Whether the particles can be computed directly from their birth data instead of step by step. A
// batch stores no emitter transform, so the particles must live in the emitter's space. A lifetime
// given by a scalar or a single curve is the same for all particles born at one time. Modules
// whose effect depends on the path taken so far, such as collisions or velocity clamping, rule it
// out, and the curves of rotation, velocity and force must be integrable.
bool ParticleSimulation::IsProceduralCapable() const
{
    const auto integrable = [](const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z) {
        return x.IsIntegrable() && y.IsIntegrable() && z.IsIntegrable();
    };
    const int lifetimeState = initialModule.startLifetime.minMaxState;
    return settings.moveWithTransform && (lifetimeState == kMMCScalar || lifetimeState == kMMCCurve) &&
           emissionModule.type == EmissionModule::kEmitOverTime && !externalForcesModule.enabled && !clampVelocityModule.enabled &&
           !rotationBySpeedModule.enabled && !collisionModule.enabled && !subModule.enabled &&
           (!rotationModule.enabled || rotationModule.curve.IsIntegrable()) &&
           (!velocityModule.enabled || integrable(velocityModule.x, velocityModule.y, velocityModule.z)) &&
           (!forceModule.enabled || (integrable(forceModule.x, forceModule.y, forceModule.z) && !forceModule.randomizePerFrame));
}

void ParticleSimulation::ResetSeeds()
{
    initialModule.ResetSeed(settings);
    shapeModule.ResetSeed(settings);
}

// ---- Playback --------------------------------------------------------------------------------

void ParticleSimulation::Play(bool autoPrewarm, float fixedStep)
{
    ParticleSystemState& s = m_State;
    // A sub-emitter is only marked as playing with a restart pending; its delay, clock and
    // emission state are not reset here. If it already plays, the call changes nothing.
    if (s.isSubEmitter)
    {
        if (!s.playing)
            s.playing = s.needRestart = true;
        return;
    }
    s.stopEmitting = false;
    s.playing = true;
    // Without a pending restart this is a resume: clock, loop count and accumulated time go on
    // from where they stood.
    if (s.needRestart)
    {
        if (!settings.prewarm)
            s.delayLeft = settings.startDelay;
        else if (autoPrewarm)
            Prewarm(fixedStep);
        // Set after the prewarm on purpose: its Simulate leaves playing false and the clock moved
        // on. The prewarmed particles stay in the buffer, while the clock and the emission state
        // begin anew.
        s.playing = true;
        s.time = 0.0f;
        s.numLoops = 0;
        s.accumulatedTime = 0.0f;
        s.emission = ParticleEmissionState();
        s.proceduralSuspended = false;
        // Only the end of a Simulate clears the pending restart.
        s.needRestart = true;
    }
}

// Asks for time 0 with a restart, which GetSimulateTime turns into a run over one longest lifetime
// that ends where a loop begins. The inner Simulate calls Play with autoPrewarm false, so the two
// do not recurse.
void ParticleSimulation::Prewarm(float fixedStep)
{
    if (settings.prewarm && settings.looping)
        Simulate(0.0f, true, fixedStep);
}

// Drops all particles and recorded batches. Playback ends only if emission had already stopped,
// because nothing is then left to show. Simulate relies on this: it sets stopEmitting first, so
// Clear also turns playing off and the Play that follows starts afresh.
void ParticleSimulation::Clear()
{
    m_Particles.Resize(0);
    m_SideParticles.Resize(0);
    m_State.emissionBatches.clear_dealloc();
    if (m_State.stopEmitting)
        m_State.playing = false;
}

// Finds the shortest run that gives the state at time t. Particles born more than one longest
// lifetime L earlier are dead by then, so the run starts near t - L. The start is written to the
// state's time and emission accumulator, and the length to simulateTime. False means there is
// nothing to simulate: a system that does not loop has outlived its last particle, or the times
// are too large for float steps.
bool ParticleSimulation::GetSimulateTime(float t, float fixedStep, float& simulateTime)
{
    const float F = fixedStep;
    const float D = settings.lengthInSec;
    float L = initialModule.startLifetime.FindMinMax().second;
    // The negated test also turns a NaN lifetime into 0.
    if (!(L >= 0.0f))
        L = 0.0f;
    // Particles of the sub-emitter chain may outlive this system's own.
    if (subModule.enabled && subEmitterChainLifetime > L)
        L = subEmitterChainLifetime;
    if (!settings.looping && L + D < t)
        return false;

    // r is the part of t that fills no whole step, so the start S lies a whole number of steps
    // before t - L's end point. With t = 10.25, F = 0.5, L = 2 and D = 5, r is 0.25, the run T is
    // 2.25 and S is 8, which is time 3 within the loop. At speed 1 the run makes four steps and
    // leaves 0.25 accumulated.
    const float r = std::fmod(t, F);
    float T = r + L;
    float S = t - L - r;
    float h = 1.0f;
    float G = 0.0f;
    // The system is younger than one lifetime, so the run starts at 0 and lasts t: with t = 1 and
    // L = 3, S would be -2 and becomes 0, and T becomes 1.
    if (!settings.prewarm && S < 0.0f)
    {
        T = std::min(r + L, t);
        S = 0.0f;
    }
    else
    {
        if (!settings.prewarm)
            T = std::min(r + L, t);
        // A prewarmed system may have to start before time 0, which is moved up by whole durations
        // to a valid loop time. With t = 0, L = 3 and D = 5, S goes from -3 to 2, and 3 seconds of
        // simulation end at 5, the loop's start. h remembers that the start was negative, and G is
        // its distance from 0.
        h = S < 0.0f ? -1.0f : 1.0f;
        G = std::fabs(S);
        if (S < 0.0f)
            S += std::ceil(-S / D) * D;
        if (S < 0.0f)
            S += D;
    }
    m_State.time = std::fmod(S, D);
    const float E = S + G;
    // A step that no longer changes the float would keep the loop below from ending. Near 1e9
    // neighbouring floats lie 64 apart, so adding 0.02 gives the same number. The negated
    // comparisons catch NaN as well.
    if (!(S + F > S) || !(E + F > E))
    {
        ErrorStringObject("Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too large value.", logInstanceID);
        return false;
    }

    float m = 0.0f;
    // Dry run of the emission over G seconds, made only to learn the fraction of a particle left
    // in the accumulator. It works on a scratch state and ignores the counts, so no particle is
    // made. The small margins keep rounding from adding one more step.
    if (E > S + 0.0001f && emissionModule.enabled)
    {
        ParticleEmissionState scratch;
        for (float s = S;; s += F)
        {
            int total, continuous;
            emissionModule.Emit(scratch, total, continuous, m_State.emitterVelocity, std::fmod(s, D), std::fmod(s + F, D), F, D);
            if (!(s + F + 0.0001f < E))
                break;
        }
        m = scratch.accumulator;
    }
    // For a start before time 0 the fraction is complemented, since the dry run then covers the
    // time up to 0 and not the time already passed.
    m_State.emission.accumulator = (h > 0.0f ? m : 1.0f - m) + 0.0001f;
    simulateTime = T;
    return true;
}

// Jumps to time t after a restart, or without one runs t further from the present state. Either
// way the system ends up paused, with playing false and no restart pending, so a later Play
// resumes from the result.
void ParticleSimulation::Simulate(float t, bool restart, float fixedStep, bool procedural)
{
    ParticleSystemState& s = m_State;
    float T = t;
    if (restart)
    {
        ResetSeeds();
        // Both flags must be set before Clear and Play: stopEmitting lets Clear end playback, and
        // needRestart makes Play reset the clock. Play then clears stopEmitting again.
        s.needRestart = s.stopEmitting = true;
        Clear();
        UpdateBounds();
        Play(false, fixedStep);
        if (s.delayLeft > 0.0f)
        {
            // The start delay uses up time first. A delay of 2 with t = 5 leaves no delay and 3
            // seconds to simulate; with t = 1.5 it leaves a delay of 0.5 and nothing to simulate.
            // The new delay is computed before t changes, because it needs the old t.
            float left = std::max(0.0f, s.delayLeft - t);
            t = std::max(0.0f, t - s.delayLeft);
            s.delayLeft = left;
        }
        if (!GetSimulateTime(t, fixedStep, T))
        {
            // Nothing would be visible at this time, so the system is left empty and stopped, with
            // a restart pending for the next Play.
            s.needRestart = s.stopEmitting = true;
            Clear();
            UpdateBounds();
            return;
        }
    }
    else
    {
        s.playing = true;
    }
    // Only a restart qualifies: batches describe particles from their birth on, so the buffer has
    // to start empty, without particles that no batch accounts for.
    procedural = procedural && restart && s.supportsProcedural && !s.proceduralSuspended && IsProceduralCapable();
    s.deferSpawns = false;
    MergeSideBuffer();
    Update(true, fixedStep, 0, T, procedural);
    MergeSideBuffer();
    s.playing = false;
    s.needRestart = false;
}

void ParticleSimulation::PrepareUpdate(const Matrix4x4f& localToWorld, const Vector3f& lossyScale, float dt)
{
    ParticleSystemState& s = m_State;
    // The old position has to be read before the matrix is replaced, as the emitter's velocity is
    // the difference of the two over dt.
    const Vector3f previous = s.localToWorld.GetPosition();
    s.localToWorld = localToWorld;
    // A matrix without an inverse, such as one with a zero scale, falls back to the identity, so
    // worldToLocal is not left over from the previous transform.
    if (!InvertMatrix4x4Affine(localToWorld, s.worldToLocal))
        s.worldToLocal.SetIdentity();
    s.emitterScale = lossyScale;
    // Particles that live in the emitter's space move with it, so the emitter counts as still for
    // them. When not playing, or with a dt close to 0, the last velocity is kept rather than
    // dividing by almost nothing.
    if (s.playing && dt > 0.0001f)
        s.emitterVelocity = settings.moveWithTransform ? Vector3f(0, 0, 0) : (localToWorld.GetPosition() - previous) / dt;
    MergeSideBuffer();
    if (rotationModule.enabled || rotationBySpeedModule.enabled)
    {
        m_Particles.AddAngularVelocity();
        m_SideParticles.AddAngularVelocity();
    }
}

// ---- The update of one frame -----------------------------------------------------------------

Matrix4x4f ParticleSimulation::EmissionMatrix() const
{
    // Particles in the emitter's space are born in local coordinates; the others are carried into
    // the world by the transform at birth and then left there.
    return settings.moveWithTransform ? Matrix4x4f::identity : m_State.localToWorld;
}

// The emission state is the caller's, so the fraction of a particle left by one call carries into
// the next. A disabled module leaves that state alone and gives zero counts.
void ParticleSimulation::EmitCounts(ParticleEmissionState& emission, int& total, int& continuous, float previousTime, float currentTime, float step) const
{
    total = continuous = 0;
    if (emissionModule.enabled)
        emissionModule.Emit(emission, total, continuous, m_State.emitterVelocity, previousTime, currentTime, step, settings.lengthInSec);
}

void ParticleSimulation::Update(bool useFixedStep, float fixedStep, int64_t raycastBudget, float dt, bool procedural)
{
    ParticleSystemState& s = m_State;
    s.raycastBudget = raycastBudget;
    // A negative speed counts as 0: time does not run backwards.
    const float c = std::max(0.0f, settings.speed) * dt;
    float step;
    if (useFixedStep)
        step = fixedStep;
    else
        step = c <= kMaxStep ? c : c / std::ceil(c / kMaxStep);
    if (!(step >= kMinStep))
        return;

    m_StepBounds.valid = false;
    // The rotation modules write angular velocities: the buffers carry them from now on.
    if ((rotationModule.enabled || rotationBySpeedModule.enabled) && !m_Particles.usesAngularVelocity)
    {
        m_Particles.AddAngularVelocity();
        m_SideParticles.AddAngularVelocity();
    }
    const float D = settings.lengthInSec;
    if (s.playing)
    {
        s.accumulatedTime += c;
        // Emission by distance is done once for the whole frame, over the travel during c, and
        // before the steps, so its particles take part in them. Emission over time happens inside
        // each step instead.
        if (emissionModule.type != EmissionModule::kEmitOverTime)
        {
            float end = s.time + s.accumulatedTime;
            end = settings.looping ? std::fmod(end, D) : std::min(D, end);
            int total, continuous;
            EmitCounts(s.emission, total, continuous, s.time, end, c);
            EmitParticles(continuous, total, end, c, 0);
        }
        // In procedural mode the steps only age and add batches, so the particles are built after
        // the last one, when the ages are final.
        UpdateSteps(step, procedural);
        if (procedural)
            UpdateProcedural();
    }
    // Has to be stored before the bounds are computed, as SetAnalyticBounds uses it to widen the
    // fall by gravity.
    m_LastStep = step;
    // The last step's pass gathered the bounds of the particles it moved (those it then removed
    // only widen them a little); the particles born or merged after it are added here.
    if (IsProcedural() || drawsStretched)
        UpdateBounds();
    else if (m_StepBounds.valid && m_StepBounds.count > 0 && m_StepBounds.count <= m_Particles.GetCount())
        SetBounds(m_StepBounds.count, m_StepBounds.lo, m_StepBounds.hi);
    else
        UpdateBounds();
    m_StepBounds.valid = false;
}

void ParticleSimulation::UpdateSteps(float step, bool procedural)
{
    ParticleSystemState& s = m_State;
    if (s.delayLeft > 0.0f)
    {
        // The delay eats into the accumulated time and the surplus is kept: a delay of 0.3 with
        // 0.5 accumulated leaves -0.2, which becomes no delay and 0.2 to simulate. With only 0.1
        // accumulated, 0.2 of the delay remains and nothing is simulated.
        s.delayLeft -= s.accumulatedTime;
        s.accumulatedTime = std::max(0.0f, -s.delayLeft);
        s.delayLeft = std::max(0.0f, s.delayLeft);
    }
    if (!(s.accumulatedTime >= step))
        return;
    const float D = settings.lengthInSec;
    // Whole steps in the accumulated time; an absurd amount (bad data) is held to what an int64 counts.
    const int64_t N = int64_t(std::min(double(s.accumulatedTime) / double(step), 1e15));
    // N bounds the loop and tells newborn particles how many steps follow theirs. With 0.05
    // accumulated and a step of 0.02, N is 2: the first pass hands EmitParticles one remaining
    // step, the second none.
    for (int64_t k = 0; s.accumulatedTime >= step && k <= N; ++k)
    {
        const float t0 = s.time;
        s.AdvanceTime(settings, step);
        for (SubEmitterSpawnEvent& event : subEmitters.events)
            event.age += step;
        const float t1 = s.time;
        // Checked before the emission below, so the step that reaches the end of a system without
        // looping emits nothing more. Particles already alive go on until they die, and the next
        // Play starts over.
        if (!settings.looping && t1 >= D)
            s.needRestart = s.stopEmitting = true;
        if (procedural)
        {
            for (ParticleEmissionBatch& batch : s.emissionBatches)
                batch.age += step;
        }
        else
            SimulateParticles(m_Particles, 0, step);
        if (emissionModule.type == EmissionModule::kEmitOverTime && !s.stopEmitting)
        {
            int total, continuous;
            EmitCounts(s.emission, total, continuous, t0, t1, step);
            if (procedural)
                AddEmissionBatch(continuous, total, t1, step);
            else
                EmitParticles(continuous, total, t1, step, int(std::max<int64_t>(0, N - k - 1)));
        }
        const float before = s.accumulatedTime;
        s.accumulatedTime -= step;
        MergeSideBuffer();
        // The external forces read the bounds: another step gets them fresh.
        if (!procedural && externalForcesModule.enabled && s.accumulatedTime >= step)
            UpdateBounds();
        // So much time that a step no longer changes it (a huge speed from bad data): the rest
        // is dropped instead of spinning.
        if (!(s.accumulatedTime < before))
        {
            s.accumulatedTime = 0.0f;
            break;
        }
    }
    // What the whole steps leave carries to the next frame; a step count cut short by rounding
    // drops the rest rather than spinning.
    if (s.accumulatedTime >= step)
        s.accumulatedTime = std::fmod(s.accumulatedTime, step);
}

void ParticleSimulation::SimulateParticles(ParticleBuffer& ps, size_t first, float dt)
{
    // Only the initial module's step is built among the per-step modules. Gravity, the reset
    // and the ageing and moving run in one pass over every particle, then the dead are
    // removed: the same result as removing each as it is found (its replacement, moved from the
    // end, has had the same step), in a loop without branches. Animated and angular velocities
    // are reset and nothing adds to them yet, so the move uses the velocity alone, rotations
    // stay, and animated velocities already known to be 0 are not written again.
    if (HasStepModules())
        SimulateParticlesWithModules(ps, first, dt);
    else
        AgeAndMoveParticles(ps, first, dt);
    // Then the birth sub-emitters and the collisions of the step, which may move particles.
    if (subModule.enabled && !subEmitters.proxies[kSubEmitterBirth].empty())
        UpdateBirth(ps, first, ps.GetCount(), dt);
    if (collisionModule.enabled)
    {
        UpdateCollision(ps, first, dt);
        // The gathered box describes positions from before the collisions, so Update has to scan
        // the buffer instead.
        m_StepBounds.valid = false;
    }
}

void ParticleSimulation::AgeAndMoveParticles(ParticleBuffer& ps, size_t first, float dt)
{
    const Vector3f dv = initialModule.GetGravity(settings, m_State) * dt;
    // A change of speed under about 0.0001 is dropped: gravity of 9.81 over a step of 0.00001
    // gives 0.0000981 and has no effect. StartParticles uses the same limit for newborn particles.
    const bool addGravity = SqrMagnitude(dv) >= 9.999999e-9f;
    size_t count = ps.GetCount();
    if (!ps.animatedVelocityZero)
    {
        std::fill(ps.animatedVelocity.begin() + first, ps.animatedVelocity.end(), Vector3f(0, 0, 0));
        // The flag stands for the whole array, so it may be set only when the fill began at the
        // first particle.
        ps.animatedVelocityZero = first == 0;
    }
    // Treats the vectors as one run of floats, which needs Vector3f to be exactly three floats
    // without padding.
    float* __restrict position = reinterpret_cast<float*>(ps.position.data());
    float* __restrict velocity = reinterpret_cast<float*>(ps.velocity.data());
    float* __restrict lifetime = ps.lifetime.data();
    const float gx = addGravity ? dv.x : 0.0f, gy = addGravity ? dv.y : 0.0f, gz = addGravity ? dv.z : 0.0f;
    // Positions and velocities as streams of floats where place j holds axis j % 3: twelve
    // floats (four particles) take three vectors with the gravity lanes rotated to match.
    size_t j = 3 * first;
    const size_t floats = 3 * count;
    const float inf = std::numeric_limits<float>::infinity();
    float lo[3] = {inf, inf, inf}, hi[3] = {-inf, -inf, -inf};
    bool gathered = true;
#if defined(__SSE__)
    {
        // Twelve floats read x y z x, y z x y, z x y z, which is the order of the gravity lanes
        // here. The order holds in each round because j starts at a multiple of 3 and grows by 12.
        const __m128 g0 = _mm_setr_ps(gx, gy, gz, gx), g1 = _mm_setr_ps(gy, gz, gx, gy), g2 = _mm_setr_ps(gz, gx, gy, gz);
        const __m128 t = _mm_set1_ps(dt);
        __m128 lo0 = _mm_set1_ps(lo[0]), lo1 = lo0, lo2 = lo0, hi0 = _mm_set1_ps(hi[0]), hi1 = hi0, hi2 = hi0;
        // Analytic bounds need nothing of the positions: the pass then only moves them.
        if (IsProcedural() || drawsStretched)
        {
            // After this loop fewer than twelve floats remain, so the gathering loop below does
            // nothing and only the scalar tail runs. The box is then incomplete and is marked as
            // not gathered.
            gathered = false;
            for (; j + 12 <= floats; j += 12)
            {
                const __m128 v0 = _mm_add_ps(_mm_loadu_ps(velocity + j), g0);
                const __m128 v1 = _mm_add_ps(_mm_loadu_ps(velocity + j + 4), g1);
                const __m128 v2 = _mm_add_ps(_mm_loadu_ps(velocity + j + 8), g2);
                _mm_storeu_ps(velocity + j, v0), _mm_storeu_ps(velocity + j + 4, v1), _mm_storeu_ps(velocity + j + 8, v2);
                _mm_storeu_ps(position + j, _mm_add_ps(_mm_loadu_ps(position + j), _mm_mul_ps(v0, t)));
                _mm_storeu_ps(position + j + 4, _mm_add_ps(_mm_loadu_ps(position + j + 4), _mm_mul_ps(v1, t)));
                _mm_storeu_ps(position + j + 8, _mm_add_ps(_mm_loadu_ps(position + j + 8), _mm_mul_ps(v2, t)));
            }
        }
        for (; j + 12 <= floats; j += 12)
        {
            const __m128 v0 = _mm_add_ps(_mm_loadu_ps(velocity + j), g0);
            const __m128 v1 = _mm_add_ps(_mm_loadu_ps(velocity + j + 4), g1);
            const __m128 v2 = _mm_add_ps(_mm_loadu_ps(velocity + j + 8), g2);
            _mm_storeu_ps(velocity + j, v0), _mm_storeu_ps(velocity + j + 4, v1), _mm_storeu_ps(velocity + j + 8, v2);
            const __m128 p0 = _mm_add_ps(_mm_loadu_ps(position + j), _mm_mul_ps(v0, t));
            const __m128 p1 = _mm_add_ps(_mm_loadu_ps(position + j + 4), _mm_mul_ps(v1, t));
            const __m128 p2 = _mm_add_ps(_mm_loadu_ps(position + j + 8), _mm_mul_ps(v2, t));
            _mm_storeu_ps(position + j, p0), _mm_storeu_ps(position + j + 4, p1), _mm_storeu_ps(position + j + 8, p2);
            // The operand order matters: these instructions return the second operand when either
            // is a NaN, so a NaN position leaves the running value as it was. The scalar tail
            // behaves the same way.
            lo0 = _mm_min_ps(p0, lo0), lo1 = _mm_min_ps(p1, lo1), lo2 = _mm_min_ps(p2, lo2);
            hi0 = _mm_max_ps(p0, hi0), hi1 = _mm_max_ps(p1, hi1), hi2 = _mm_max_ps(p2, hi2);
        }
        float lo12[12], hi12[12];
        _mm_storeu_ps(lo12, lo0), _mm_storeu_ps(lo12 + 4, lo1), _mm_storeu_ps(lo12 + 8, lo2);
        _mm_storeu_ps(hi12, hi0), _mm_storeu_ps(hi12 + 4, hi1), _mm_storeu_ps(hi12 + 8, hi2);
        for (int k = 0; k < 12; ++k)
        {
            lo[k % 3] = std::min(lo[k % 3], lo12[k]);
            hi[k % 3] = std::max(hi[k % 3], hi12[k]);
        }
    }
#endif
    const float g[3] = {gx, gy, gz};
    // Takes the up to three particles that fill no group of four, or all of them without SSE.
    // Velocity changes before position, so a particle already moves by this step's gravity; that
    // is the lead SetAnalyticBounds allows for.
    for (; j < floats; ++j)
    {
        velocity[j] += g[j % 3];
        position[j] += velocity[j] * dt;
        lo[j % 3] = std::min(lo[j % 3], position[j]);
        hi[j % 3] = std::max(hi[j % 3], position[j]);
    }
    if (ps.usesAngularVelocity)
        std::fill(ps.angularVelocity.begin() + first, ps.angularVelocity.end(), 0.0f);
    // The lifetimes age a block of sixteen at a time just ahead of the search for the dead,
    // in the same pass. The dead are few and scattered: a block in which none died is passed
    // over, one holding a death is walked particle by particle (a particle moved in from the
    // end is examined in its new place, and aged first when its block was not reached yet).
    const size_t kBlock = 16;
    // Lifetimes below aged have had this step subtracted, those from aged on have not, and
    // everything before i is known to be alive.
    size_t i = first, aged = first;
    while (i < count)
    {
        if (i >= aged)
        {
            const size_t blockEnd = std::min(i + kBlock, count);
            aged = blockEnd;
            if (blockEnd - i == kBlock)
            {
                if (!AgeSixteenAnyBelowZero(lifetime + i, dt))
                {
                    i = blockEnd;
                    continue;
                }
            }
            else
            {
                for (size_t k = i; k < blockEnd; ++k)
                    lifetime[k] -= dt;
            }
        }
        // A lifetime of exactly 0 survives this step; only a value below 0 is a death.
        if (lifetime[i] < 0.0f)
        {
            KillParticle(ps, i, count);
            // The particle that took its place came from index count.
            if (count >= aged && i < count)
                lifetime[i] -= dt;
        }
        else
            ++i;
    }
    ps.Resize(count);
    // Update uses this box for the main buffer only, and only if the pass covered it from the
    // first particle on.
    m_StepBounds.valid = gathered && first == 0 && &ps == &m_Particles;
    m_StepBounds.count = count;
    m_StepBounds.lo = Vector3f(lo[0], lo[1], lo[2]);
    m_StepBounds.hi = Vector3f(hi[0], hi[1], hi[2]);
}

// Whether a module that changes velocities or rotations during a step is on. If none is, the
// single fast pass of AgeAndMoveParticles is enough. Collisions and sub-emitters are left out
// because they run after the move on either path.
bool ParticleSimulation::HasStepModules() const
{
    return rotationModule.enabled || velocityModule.enabled || forceModule.enabled || externalForcesModule.enabled ||
           clampVelocityModule.enabled || rotationBySpeedModule.enabled;
}

// The order matters. The initial module comes first because it resets the accumulators that later
// modules build on; the clamp follows the modules that change velocity, and rotation by speed
// comes last so that it sees the clamped speed. StartParticles calls this for one newborn particle
// at a time with its own share of the step.
void ParticleSimulation::RunStepModules(ParticleBuffer& ps, const Vector3f& gravity, size_t first, size_t end, float dt)
{
    InitialModule::Update(gravity, ps, first, end, dt);
    // Stored only on a change: the flag's line holds the side buffer's count, which the main
    // thread reads every frame.
    if (first == 0 && !ps.animatedVelocityZero)
        ps.animatedVelocityZero = true;
    if (rotationModule.enabled)
        rotationModule.Update(ps, first, end);
    if (velocityModule.enabled)
        velocityModule.Update(settings, m_State, ps, first, end);
    if (forceModule.enabled)
        forceModule.Update(settings, m_State, ps, first, end, dt);
    if (externalForcesModule.enabled)
        externalForcesModule.Update(settings, m_State, ps, first, end, dt);
    if (clampVelocityModule.enabled)
        clampVelocityModule.Update(settings, m_State, ps, first, end);
    if (rotationBySpeedModule.enabled)
        rotationBySpeedModule.Update(ps, first, end);
}

// The step with per-step modules: they run in their order over every particle, then the dead
// are removed and the living move by their velocity plus animated velocity.
void ParticleSimulation::SimulateParticlesWithModules(ParticleBuffer& ps, size_t first, float dt)
{
    size_t count = ps.GetCount();
    RunStepModules(ps, initialModule.GetGravity(settings, m_State), first, count, dt);
    for (size_t i = first; i < count;)
    {
        ps.lifetime[i] -= dt;
        if (ps.lifetime[i] < 0.0f)
        {
            // The replacement from the end has not aged yet: it is examined in this place.
            KillParticle(ps, i, count);
            continue;
        }
        ++i;
    }
    ps.Resize(count);
    const float inf = std::numeric_limits<float>::infinity();
    Vector3f lo(inf, inf, inf), hi(-inf, -inf, -inf);
    // Moving after the removal means that only survivors enter the box. Animated velocity moves
    // the particle but is not added to its velocity, so it does not build up from step to step.
    for (size_t i = first; i < count; ++i)
    {
        ps.position[i] += (ps.velocity[i] + ps.animatedVelocity[i]) * dt;
        for (int axis = 0; axis < 3; ++axis)
        {
            lo[axis] = std::min(lo[axis], ps.position[i][axis]);
            hi[axis] = std::max(hi[axis], ps.position[i][axis]);
        }
    }
    if (ps.usesAngularVelocity)
        for (size_t i = first; i < count; ++i)
            ps.rotation[i] += ps.angularVelocity[i] * dt;
    m_StepBounds.valid = first == 0 && &ps == &m_Particles;
    m_StepBounds.count = count;
    m_StepBounds.lo = lo;
    m_StepBounds.hi = hi;
}

// Removes one particle by moving the last one into its place, so a caller must look at index again
// rather than go on. The count is the caller's and shrinks here, while the buffer keeps its size
// until the caller resizes it. Death sub-emitters are spawned first because they read the dying
// particle. Each gets a fresh emission state, so no fraction carries from one death to the next.
void ParticleSimulation::KillParticle(ParticleBuffer& ps, size_t index, size_t& count)
{
    if (subModule.enabled)
    {
        const DynamicArray<SubEmitterProxy>& deaths = subEmitters.proxies[kSubEmitterDeath];
        for (size_t i = 0; i < deaths.size(); ++i)
        {
            ParticleEmissionState fresh;
            SpawnSubEmitter(fresh, deaths[i], ps, kSubEmitterDeath, int(i), index, 0.0f, 0.0001f, 1.0f);
        }
    }
    --count;
    ps.Kill(index, count);
}

void ParticleSimulation::EmitParticles(int rateCount, int total, float emissionTime, float step, int remainingSteps)
{
    if (total <= 0)
        return;
    const int64_t size = int64_t(m_Particles.GetCount());
    // With 95 particles, a limit of 100 and a total of 10, only 5 are added. The sum is taken in
    // 64 bits because the total may be saturated. Places are handed to rate particles first, so a
    // cut falls on the burst particles before them.
    const int64_t limit = std::min<int64_t>(initialModule.maxNumParticles, size + total);
    // A buffer that scripts made larger than the limit is never cut here.
    const int64_t newSize = std::max(size, limit);
    if (newSize == size)
        return;
    // A filling system grows its arrays by doubling (up to the limit), not by every frame's
    // emission, so it copies them a few times rather than once a frame.
    const size_t capacity = m_Particles.GetCapacity();
    // With a capacity of 64 and a limit of 1000, a need of 70 reserves 128 and a need of 200
    // reserves 200. Near the limit the doubling stops there.
    if (size_t(newSize) > capacity)
        m_Particles.Reserve(std::max<size_t>(size_t(newSize), std::min<size_t>(2 * capacity, size_t(std::max(initialModule.maxNumParticles, 0)))));
    m_Particles.Resize(size_t(newSize));
    StartParticles(m_Particles, size_t(size), EmissionMatrix(), m_State.emitterVelocity, m_State.emission, rateCount, step, emissionTime,
                   remainingSteps);
}

// Turns the fresh places [first, end) into particles and brings each from its birth to the end of
// the step. The initial module must run before the shape module, which redirects the velocities it
// set, and both before the start speed multiplies that direction. Particles that do not outlive
// their own first part of the step are removed again.
void ParticleSimulation::StartParticles(ParticleBuffer& ps, size_t first, const Matrix4x4f& E, const Vector3f& emitterVelocity,
                                        const ParticleEmissionState& emission, int rateCount, float step, float emissionTime,
                                        int remainingSteps)
{
    initialModule.Start(settings, ps, E, first, emissionTime);
    if (shapeModule.enabled)
        shapeModule.Start(m_State, ps, E, first);

    const Vector3f v = emitterVelocity;
    const float x = emissionTime / settings.lengthInSec;
    size_t end = ps.GetCount();
    // The arrays through local pointers, so that a store to one does not reload the others'
    // addresses. A kill only moves the last particle into a place; only sub-emitters could
    // reach this buffer again (through a chain that comes back), so after theirs the
    // addresses are taken anew.
    Vector3f* position = ps.position.data();
    Vector3f* velocity = ps.velocity.data();
    Vector3f* animated = ps.animatedVelocity.data();
    float* lifetime = ps.lifetime.data();
    const uint32_t* const seed = ps.seed.data();
    const auto reload = [&] {
        position = ps.position.data();
        velocity = ps.velocity.data();
        animated = ps.animatedVelocity.data();
        lifetime = ps.lifetime.data();
    };
    const MinMaxCurve& startSpeed = initialModule.startSpeed;
    const Vector3f inherited = initialModule.inheritVelocity * v;
    for (size_t i = first; i < end; ++i)
    {
        // The random part comes from the particle's seed and a fixed salt, not from a running
        // generator, so UpdateProcedural gets the same speed for the same seed and birth time.
        const float speed = startSpeed.Evaluate(x, ParticleRandom(seed[i], kStartSpeedSalt));
        velocity[i] = velocity[i] * speed + inherited;
    }

    const Vector3f gravity = initialModule.GetGravity(settings, m_State);
    const bool withModules = HasStepModules();
    const bool births = subModule.enabled && !subEmitters.proxies[kSubEmitterBirth].empty();
    const bool angular = ps.usesAngularVelocity;
    const float interval = emission.interval;
    const float accumulator = emission.accumulator;
    const size_t rated = size_t(std::max(rateCount, 0));
    for (size_t i = first; i < end;)
    {
        const size_t k = i - first;
        // The share of the step that the particle has already lived. With an interval of 0.25 and
        // an accumulator of 0.5, the first particles get 0.125, 0.375, 0.625 and 0.875, which
        // spreads them evenly instead of in clumps. Particles past the rate count belong to bursts
        // and get 0, so they are born at the end of the step.
        const float o = k < rated ? std::clamp((float(k) + accumulator) * interval, 0.0f, 1.0f) : 0.0f;
        const float d = o * step;
        if (withModules)
        {
            RunStepModules(ps, gravity, i, i + 1, d);
        }
        else
        {
            // The initial module's step for this one particle (InitialModule::Update), inline.
            const Vector3f dv = gravity * d;
            if (SqrMagnitude(dv) >= 9.999999e-9f)
                velocity[i] += dv;
            animated[i] = Vector3f(0, 0, 0);
            if (angular)
                ps.angularVelocity[i] = 0.0f;
        }
        // The transform is the one at the frame's end, so the birth place is moved back to where
        // the emitter was. With a step of 0.02, a share of 0.25, one step still to come and a
        // speed of 10, that is 1.25 * 0.02 * 10 = 0.25 units.
        position[i] -= (o + float(remainingSteps)) * step * v;
        lifetime[i] -= d;
        if (lifetime[i] < 0.0f)
        {
            // The last newborn, not yet advanced, moves into this place and is handled next, with
            // the share that belongs to the place.
            KillParticle(ps, i, end);
            if (subModule.enabled)
                reload();
            continue;
        }
        position[i] += d * (velocity[i] + animated[i]);
        if (angular)
            ps.rotation[i] += d * ps.angularVelocity[i];
        if (births)
        {
            UpdateBirth(ps, i, i + 1, d);
            reload();
        }
        ++i;
    }
    ps.Resize(end);
}

// Records what a step emitted in place of making particles: birth time, age 0, the accumulator,
// the spacing of births in seconds and the counts. The sum of the batches is held to the particle
// limit: with 90 recorded, a limit of 100 and 20 more wanted, the new batch gets 10.
void ParticleSimulation::AddEmissionBatch(int continuous, int total, float time, float step)
{
    DynamicArray<ParticleEmissionBatch>& batches = m_State.emissionBatches;
    int64_t sum = 0;
    for (const ParticleEmissionBatch& batch : batches)
        sum += batch.count;
    const int64_t m = std::min<int64_t>(std::max(initialModule.maxNumParticles, 0), sum + std::max(total, 0));
    if (m <= sum)
        return;
    const ParticleEmissionState& e = m_State.emission;
    batches.push_back(ParticleEmissionBatch{time, 0.0f, e.accumulator, e.interval * step, m - sum, int64_t(std::max(continuous, 0))});
}

// Rebuilds the whole buffer from the batches, so whatever it held before is dropped. Each batch
// gets its start values, then its directions, and then the position and velocity for each
// particle's age in closed form. The modules add their integrated share at the end, over all
// particles at once.
void ParticleSimulation::UpdateProcedural()
{
    ParticleBuffer& ps = m_Particles;
    ps.Resize(0);
    DynamicArray<ParticleEmissionBatch>& batches = m_State.emissionBatches;
    DynamicArray<float> ages(kMemTempAlloc);
    // Room for every batch at once (their sum is held to the particle limit).
    int64_t total = 0, largest = 0;
    for (const ParticleEmissionBatch& batch : batches)
    {
        total += std::max<int64_t>(batch.count, 0);
        largest = std::max(largest, batch.count);
    }
    ps.Reserve(size_t(total));
    ages.reserve(size_t(largest));
    const Vector3f g = initialModule.GetGravity(settings, m_State);
    for (size_t j = 0; j < batches.size();)
    {
        const size_t first = ps.GetCount();
        initialModule.StartBatch(settings, m_State, ps, batches[j], ages);
        const size_t end = ps.GetCount();
        if (end == first)
        {
            // Nothing of it lives any more: the last batch takes its place.
            batches[j] = batches.back();
            batches.pop_back();
            continue;
        }
        if (shapeModule.enabled)
            shapeModule.Start(m_State, ps, Matrix4x4f::identity, first);
        const float x = batches[j].time / settings.lengthInSec;
        for (size_t i = first; i < end; ++i)
        {
            const float u = ages[i - first];
            const float speed = initialModule.startSpeed.Evaluate(x, ParticleRandom(ps.seed[i], kStartSpeedSalt));
            const Vector3f v = ps.velocity[i] * speed;
            // Motion under constant gravity. On one axis, with a speed of 2, gravity of -10 and an
            // age of 0.5, the offset is 1 - 1.25 = -0.25 and the velocity becomes 2 - 5 = -3. The
            // position must use the start velocity v, not the updated one.
            ps.position[i] += v * u + 0.5f * g * (u * u);
            ps.velocity[i] = v + g * u;
        }
        ++j;
    }
    if (rotationModule.enabled)
        rotationModule.UpdateProcedural(ps);
    if (velocityModule.enabled)
        velocityModule.UpdateProcedural(settings, m_State, ps);
    if (forceModule.enabled)
        forceModule.UpdateProcedural(settings, m_State, ps);
}

// A procedural system gets its box from the curve ranges. Otherwise the scan starts from an
// inverted infinite box, which any position replaces, and an empty buffer ends up with a zero box
// in SetBounds.
void ParticleSimulation::UpdateBounds()
{
    if (m_Particles.GetCount() > 0 && IsProcedural())
    {
        SetAnalyticBounds();
        return;
    }
    const float inf = std::numeric_limits<float>::infinity();
    SetBounds(0, Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
}

namespace
{
// (low, high) of a curve's values; a constant is its scalar whatever its curves hold.
std::pair<float, float> ValueRange(const MinMaxCurve& curve)
{
    if (curve.minMaxState == kMMCScalar)
        return std::make_pair(curve.scalar, curve.scalar);
    return curve.FindMinMax();
}
} // namespace

// Builds a box for the whole life of any particle without reading positions: the start volume and
// travel, then gravity, then the reach of the velocity and force modules, then the particle size.
// It therefore depends on settings and the last step, not on the current time.
void ParticleSimulation::SetAnalyticBounds()
{
    ParticleSystemState& s = m_State;
    const float L = std::max(0.0f, ValueRange(initialModule.startLifetime).second);
    const std::pair<float, float> speed = ValueRange(initialModule.startSpeed);
    const float near = L * speed.first, far = L * speed.second;
    Vector3f lo, hi;
    if (shapeModule.enabled)
        shapeModule.GetBounds(lo, hi, s.emitterScale, near, far);
    else
    {
        // Without a shape, particles leave the origin along z, so the box is a segment. A life of
        // 3 and speeds from 2 to 5 give near 6 and far 15, hence 0 to 15. Taking both ends against
        // 0 keeps the origin inside and handles negative speeds.
        lo = Vector3f(0.0f, 0.0f, std::min(0.0f, std::min(near, far)));
        hi = Vector3f(0.0f, 0.0f, std::max(0.0f, std::max(near, far)));
    }
    // Gravity over the longest life; a stepped update runs ahead of 0.5 g t^2 by 0.5 g t x step.
    const Vector3f g = initialModule.GetGravity(settings, s);
    // With L = 2, a step of 0.02 and gravity of -10, fall is 0.5 * 2 * 2.02 = 2.02 and the box
    // grows down by 20.2. A hundred steps, each adding gravity before moving, fall the same 20.2,
    // against 20 for the exact curve.
    const float fall = 0.5f * L * (L + m_LastStep);
    for (int a = 0; a < 3; ++a)
    {
        if (g[a] > 0.0f)
            hi[a] += g[a] * fall;
        else
            lo[a] += g[a] * fall;
    }
    const bool inWorld = !settings.moveWithTransform;
    Vector3f low, high;
    if (velocityModule.enabled)
    {
        velocityModule.GetBounds(low, high, inWorld, s.localToWorld, L);
        lo += low, hi += high;
    }
    if (forceModule.enabled)
    {
        forceModule.GetBounds(low, high, inWorld, s.localToWorld, L);
        lo += low, hi += high;
    }
    const float grow = BoundsGrowth();
    s.minBounds = lo - Vector3f(grow, grow, grow);
    s.maxBounds = hi + Vector3f(grow, grow, grow);
}

// How far a particle's quad may reach past its centre: the largest start or script size, times
// the largest factor of the enabled size modules.
float ParticleSimulation::BoundsGrowth() const
{
    float grow = std::max(m_State.maxScriptSize, 0.71f * initialModule.startSize.FindMinMax().second);
    // A curve that stays below 0 counts as factor 0, so it cannot flip the sign of the growth.
    if (sizeModule.enabled)
        grow *= std::max(0.0f, sizeModule.curve.FindMinMax().second);
    if (sizeBySpeedModule.enabled)
        grow *= std::max(0.0f, sizeBySpeedModule.curve.FindMinMax().second);
    return grow;
}

// Sets the box from a known one for the particles before from and a scan of the rest. The caller
// vouches that the known box covers [0, from); with from at 0 it passes an inverted infinite box
// that has no influence.
void ParticleSimulation::SetBounds(size_t from, const Vector3f& knownLow, const Vector3f& knownHigh)
{
    ParticleSystemState& s = m_State;
    const ParticleBuffer& ps = m_Particles;
    const size_t count = ps.GetCount();
    if (count == 0)
    {
        s.minBounds = s.maxBounds = Vector3f(0, 0, 0);
        return;
    }
    // All particles are already covered. Update sends stretched systems through UpdateBounds,
    // which passes 0, so this shortcut does not skip their tails.
    if (from >= count)
    {
        const float grow = BoundsGrowth();
        s.minBounds = knownLow - Vector3f(grow, grow, grow);
        s.maxBounds = knownHigh + Vector3f(grow, grow, grow);
        return;
    }
    // Over the positions as one stream of floats, twelve at a time (four particles): the
    // running minimum and maximum of each of the twelve places are independent, and place j
    // holds axis j % 3.
    const float* p = &ps.position[from].x;
    const size_t floats = 3 * (count - from);
    float lo12[12], hi12[12];
    // Every place starts from the first scanned particle, which exists because from is below
    // count. The result is valid even if there is only that one.
    for (int j = 0; j < 12; ++j)
        lo12[j] = hi12[j] = p[j % 3];
    size_t i = 0;
#if defined(__SSE__)
    // Three vectors of four places each; the same as the portable loop below.
    if (floats >= 12)
    {
        __m128 lo0 = _mm_loadu_ps(p), lo1 = _mm_loadu_ps(p + 4), lo2 = _mm_loadu_ps(p + 8);
        __m128 hi0 = lo0, hi1 = lo1, hi2 = lo2;
        // Two sets of running values, so each minimum waits on the one two steps back.
        __m128 lo3 = lo0, lo4 = lo1, lo5 = lo2, hi3 = lo0, hi4 = lo1, hi5 = lo2;
        // The first twelve floats are already in the running values, so the loop begins at 12.
        // With 11 particles there are 33 floats: no round of 24 fits, one round of 12 brings i to
        // 24, and the last 9 go through the scalar tail.
        for (i = 12; i + 24 <= floats; i += 24)
        {
            const __m128 a = _mm_loadu_ps(p + i), b = _mm_loadu_ps(p + i + 4), c = _mm_loadu_ps(p + i + 8);
            const __m128 d = _mm_loadu_ps(p + i + 12), e = _mm_loadu_ps(p + i + 16), f = _mm_loadu_ps(p + i + 20);
            lo0 = _mm_min_ps(a, lo0), lo1 = _mm_min_ps(b, lo1), lo2 = _mm_min_ps(c, lo2);
            hi0 = _mm_max_ps(a, hi0), hi1 = _mm_max_ps(b, hi1), hi2 = _mm_max_ps(c, hi2);
            lo3 = _mm_min_ps(d, lo3), lo4 = _mm_min_ps(e, lo4), lo5 = _mm_min_ps(f, lo5);
            hi3 = _mm_max_ps(d, hi3), hi4 = _mm_max_ps(e, hi4), hi5 = _mm_max_ps(f, hi5);
        }
        lo0 = _mm_min_ps(lo3, lo0), lo1 = _mm_min_ps(lo4, lo1), lo2 = _mm_min_ps(lo5, lo2);
        hi0 = _mm_max_ps(hi3, hi0), hi1 = _mm_max_ps(hi4, hi1), hi2 = _mm_max_ps(hi5, hi2);
        for (; i + 12 <= floats; i += 12)
        {
            const __m128 a = _mm_loadu_ps(p + i), b = _mm_loadu_ps(p + i + 4), c = _mm_loadu_ps(p + i + 8);
            lo0 = _mm_min_ps(a, lo0), lo1 = _mm_min_ps(b, lo1), lo2 = _mm_min_ps(c, lo2);
            hi0 = _mm_max_ps(a, hi0), hi1 = _mm_max_ps(b, hi1), hi2 = _mm_max_ps(c, hi2);
        }
        _mm_storeu_ps(lo12, lo0), _mm_storeu_ps(lo12 + 4, lo1), _mm_storeu_ps(lo12 + 8, lo2);
        _mm_storeu_ps(hi12, hi0), _mm_storeu_ps(hi12 + 4, hi1), _mm_storeu_ps(hi12 + 8, hi2);
    }
#endif
    for (; i + 12 <= floats; i += 12)
    {
        for (int j = 0; j < 12; ++j)
        {
            const float v = p[i + size_t(j)];
            lo12[j] = v < lo12[j] ? v : lo12[j];
            hi12[j] = v > hi12[j] ? v : hi12[j];
        }
    }
    for (; i < floats; ++i)
    {
        const float v = p[i];
        // i is a multiple of 12 when this loop begins, so i % 3 is still the axis. The tail needs
        // only the first three places, which are merged with the others below.
        const size_t j = i % 3;
        lo12[j] = v < lo12[j] ? v : lo12[j];
        hi12[j] = v > hi12[j] ? v : hi12[j];
    }
    float lo[3] = {std::min(knownLow.x, lo12[0]), std::min(knownLow.y, lo12[1]), std::min(knownLow.z, lo12[2])};
    float hi[3] = {std::max(knownHigh.x, hi12[0]), std::max(knownHigh.y, hi12[1]), std::max(knownHigh.z, hi12[2])};
    for (int j = 3; j < 12; ++j)
    {
        lo[j % 3] = lo12[j] < lo[j % 3] ? lo12[j] : lo[j % 3];
        hi[j % 3] = hi12[j] > hi[j % 3] ? hi12[j] : hi[j % 3];
    }
    if (drawsStretched)
    {
        // A stretched billboard reaches back from its particle along the velocity.
        for (size_t k = 0; k < count; ++k)
        {
            const Vector3f v = ps.velocity[k] + ps.animatedVelocity[k];
            const float speed2 = SqrMagnitude(v);
            // Leaves out particles that hardly move, and NaN speeds, since the tail divides by the
            // speed.
            if (!(speed2 > 0.00001f))
                continue;
            // Without animated velocity the tail is the velocity scale times the speed plus the
            // length scale times the size. A speed of 4, scales of 0.1 and 2 and a size of 0.5
            // give (0.1 + 0.25) * 4 = 1.4 units.
            const Vector3f tail = ps.position[k] - (stretchVelocityScale + stretchLengthScale * ps.size[k] / std::sqrt(speed2)) * ps.velocity[k];
            for (int a = 0; a < 3; ++a)
            {
                lo[a] = std::min(lo[a], tail[a]);
                hi[a] = std::max(hi[a], tail[a]);
            }
        }
    }
    const float grow = BoundsGrowth();
    s.minBounds = Vector3f(lo[0] - grow, lo[1] - grow, lo[2] - grow);
    s.maxBounds = Vector3f(hi[0] + grow, hi[1] + grow, hi[2] + grow);
}

// Estimates the work of an update as the number of particles summed over its steps, plus the final
// count and 5. With 10 particles, no emission, a dt of 1 and a fixed step of 0.5, that is 10 + 10
// + 5 + 10 = 35. No particle is made or moved.
int64_t ParticleSimulation::EstimateEmission(bool useFixedStep, float fixedStep, float dt)
{
    const float D = settings.lengthInSec;
    float step = useFixedStep ? fixedStep : (dt <= kMaxStep ? dt : dt / std::ceil(dt / kMaxStep));
    int64_t n = int64_t(m_Particles.GetCount());
    // No whole step fits into dt, or the step is 0 or NaN, so only the present particles count.
    if (!(step > 0.0f) || step > dt)
        return std::min(kMaxEmissionEstimate, 5 + n);
    // Emit writes to the real emission state, which must be put back at the end, or the estimate
    // would shift the births of the update that follows.
    const ParticleEmissionState saved = m_State.emission;
    int64_t estimate = 0;
    float windowStart = m_State.time;
    float remaining = dt;
    for (int guard = 0; guard < 100000 && estimate < kMaxEmissionEstimate; ++guard)
    {
        remaining -= step;
        float end = windowStart + (dt - remaining);
        float length;
        if (settings.looping)
        {
            end = std::fmod(end, D);
            length = step;
        }
        else
        {
            end = std::min(D, end);
            length = end - windowStart;
        }
        if (emissionModule.enabled)
        {
            int total, continuous;
            emissionModule.Emit(m_State.emission, total, continuous, m_State.emitterVelocity, windowStart, end, length, D);
            n += total;
        }
        estimate += n;
        if (!(remaining >= step))
            break;
        windowStart = end;
    }
    m_State.emission = saved;
    return std::min(kMaxEmissionEstimate, estimate + 5 + n);
}

// ---- Script access ---------------------------------------------------------------------------

void ParticleSimulation::SetParticles(const ParticleSystemParticle* records, size_t count)
{
    ParticleBuffer& ps = m_Particles;
    // A procedural rebuild would replace the script's particles with those of the batches, so it
    // is held off until a restart in Play lifts it.
    m_State.proceduralSuspended = true;
    // The optional arrays have to exist before the loop below writes to them.
    ps.AddAxisOfRotation();
    ps.SetEmitAccumulators(ParticleBuffer::kMaxEmitAccumulators);
    ps.Resize(count);
    for (size_t i = 0; i < count; ++i)
    {
        const ParticleSystemParticle& r = records[i];
        // The remaining lifetime is held to the start lifetime. A NaN fails the comparison, stays
        // a NaN and is removed further down.
        float life = r.lifetime > r.startLifetime ? r.startLifetime : r.lifetime;
        if (r.size > m_State.maxScriptSize)
            m_State.maxScriptSize = r.size;
        ps.position[i] = r.position;
        ps.velocity[i] = r.velocity;
        ps.animatedVelocity[i] = r.animatedVelocity;
        // The flag promises that every animated velocity is 0. Left set, it would make the next
        // AgeAndMoveParticles skip the reset.
        if (!(r.animatedVelocity == Vector3f(0, 0, 0)))
            ps.animatedVelocityZero = false;
        ps.axisOfRotation[i] = r.axisOfRotation;
        ps.rotation[i] = r.rotation;
        if (ps.usesAngularVelocity)
            ps.angularVelocity[i] = r.angularVelocity;
        ps.size[i] = r.size;
        ps.color[i] = r.color;
        ps.seed[i] = r.seed;
        ps.lifetime[i] = life;
        ps.startLifetime[i] = r.startLifetime;
        ps.emitAccumulator[0][i] = r.emitAccumulator[0];
        ps.emitAccumulator[1][i] = r.emitAccumulator[1];
    }
    size_t left = count;
    for (size_t i = 0; i < left;)
    {
        // A NaN lifetime counts as dead too.
        if (!(ps.lifetime[i] >= 0.0f))
        {
            // Script records are not deaths: no sub-emitter fires.
            --left;
            ps.Kill(i, left);
        }
        else
            ++i;
    }
    ps.Resize(left);
    // While the system plays, the next Update sets the bounds; a paused one would otherwise keep
    // the old box.
    if (!m_State.playing)
        UpdateBounds();
}

// Copies out at most count particles; records beyond the present number stay untouched. The
// optional axis and accumulator arrays are created if needed, so this changes the buffer although
// it only reads particles. The angular velocity of a record is written only if the buffer carries
// one.
void ParticleSimulation::GetParticles(ParticleSystemParticle* records, size_t count)
{
    ParticleBuffer& ps = m_Particles;
    ps.AddAxisOfRotation();
    ps.SetEmitAccumulators(ParticleBuffer::kMaxEmitAccumulators);
    count = std::min(count, ps.GetCount());
    for (size_t i = 0; i < count; ++i)
    {
        ParticleSystemParticle& r = records[i];
        r.position = ps.position[i];
        r.velocity = ps.velocity[i];
        r.animatedVelocity = ps.animatedVelocity[i];
        r.axisOfRotation = ps.axisOfRotation[i];
        r.rotation = ps.rotation[i];
        if (ps.usesAngularVelocity)
            r.angularVelocity = ps.angularVelocity[i];
        r.size = ps.size[i];
        r.color = ps.color[i];
        r.seed = ps.seed[i];
        r.lifetime = ps.lifetime[i];
        r.startLifetime = ps.startLifetime[i];
        r.emitAccumulator[0] = ps.emitAccumulator[0][i];
        r.emitAccumulator[1] = ps.emitAccumulator[1][i];
    }
}

// The buffer keeps the start colours and the modules change only the copy, so calling this again
// does not apply them twice. colors needs room for every particle.
void ParticleSimulation::ComputeRenderColors(ColorRGBA32* colors) const
{
    const size_t count = m_Particles.GetCount();
    std::copy(m_Particles.color.begin(), m_Particles.color.end(), colors);
    if (colorModule.enabled)
        colorModule.Update(m_Particles, colors, 0, count);
    if (colorBySpeedModule.enabled)
        colorBySpeedModule.Update(m_Particles, colors, 0, count);
}

// Works like ComputeRenderColors: the size over lifetime acts on the copy first, then the size by
// speed on its result.
void ParticleSimulation::ComputeRenderSizes(float* sizes) const
{
    const size_t count = m_Particles.GetCount();
    std::copy(m_Particles.size.begin(), m_Particles.size.end(), sizes);
    if (sizeModule.enabled)
        sizeModule.Update(m_Particles, sizes, 0, count);
    if (sizeBySpeedModule.enabled)
        sizeBySpeedModule.Update(m_Particles, sizes, 0, count);
}

// Does the colours, sizes and sheet positions for part of a buffer. The outputs are indexed by
// particle and not from the start of the range, so they must reach up to end, and separate ranges
// fill separate parts of the same arrays. A null sheet skips the sheet positions.
void ParticleSimulation::EvaluateDrawValues(const ParticleBuffer& ps, ColorRGBA32* colors, float* sizes, float* sheet, size_t first,
                                            size_t end) const
{
    std::copy(ps.color.begin() + first, ps.color.begin() + end, colors + first);
    std::copy(ps.size.begin() + first, ps.size.begin() + end, sizes + first);
    if (colorModule.enabled)
        colorModule.Update(ps, colors, first, end);
    if (colorBySpeedModule.enabled)
        colorBySpeedModule.Update(ps, colors, first, end);
    if (sizeModule.enabled)
        sizeModule.Update(ps, sizes, first, end);
    if (sizeBySpeedModule.enabled)
        sizeBySpeedModule.Update(ps, sizes, first, end);
    if (sheet == nullptr)
        return;
    if (uvModule.enabled)
        uvModule.Update(ps, sheet, first, end);
    else
        std::fill(sheet + first, sheet + end, 0.0f);
}

// Without the sheet module every particle gets position 0, so the output is filled in either case.
void ParticleSimulation::ComputeSheetPositions(float* positions) const
{
    if (uvModule.enabled)
        uvModule.Update(m_Particles, positions, 0, m_Particles.GetCount());
    else
        std::fill(positions, positions + m_Particles.GetCount(), 0.0f);
}
