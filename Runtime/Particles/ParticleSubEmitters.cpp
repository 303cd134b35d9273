/*
 * Turns a moment in a parent particle's life into particles of child systems. SpawnSubEmitter asks
 * the proxy's emission module how many are due and packs the answer into an event. With
 * deferSpawns set, the event waits for DeliverSpawnEvents, which fills the children's main
 * buffers; otherwise it goes at once to a side buffer, and both routes end in EmitAtEvent. An
 * event names its child by kind and index, so proxies and delivered children must be listed in the
 * same slot order.
 */
#include "Runtime/Particles/ParticleSubEmitters.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Particles/ParticleSimulation.h"
#include "Runtime/Particles/ParticleSystem.h"

namespace
{
void (*s_StartHook)(ParticleSimulation& child) = nullptr;
// A catch-up longer than this many fixed steps (an age from a stalled frame) is cut short.
const int kMaxCatchUpSteps = 4096;
} // namespace

int SubModule::GetEmitters(int kind, ParticleSystem* out[kSlotsPerKind]) const
{
    if (kind < 0 || kind >= kSubEmitterKinds)
        return 0;
    int n = 0;
    // Results are packed: with slot 0 empty and slot 1 set, the system lands in out[0] and the
    // count is 1.
    for (const PPtr<ParticleSystem>& slot : slots[kind])
        if (ParticleSystem* system = slot)
            out[n++] = system;
    return n;
}

int SubModule::GetSubEmitterCount(int kind) const
{
    ParticleSystem* systems[kSlotsPerKind];
    return GetEmitters(kind, systems);
}

int SubModule::GetAllSubEmitters(ParticleSystem* out[kSubEmitterKinds * kSlotsPerKind]) const
{
    std::fill(out, out + kSubEmitterKinds * kSlotsPerKind, nullptr);
    int n = 0;
    for (int kind = 0; kind < kSubEmitterKinds; ++kind)
        n += GetEmitters(kind, out + n);
    return n;
}

void SubEmitterFrame::Free()
{
    for (DynamicArray<SubEmitterProxy>& list : proxies)
        list.clear_dealloc();
    events.clear_dealloc();
    // With capacity 0 a deferred SpawnSubEmitter queues nothing until the next frame's capacity is
    // set.
    eventCapacity = 0;
}

void ParticleSimulation::SetSubEmitterStartHook(void (*hook)(ParticleSimulation& child))
{
    s_StartHook = hook;
}

void ParticleSimulation::UpdateBirth(ParticleBuffer& ps, size_t first, size_t end, float dt)
{
    const DynamicArray<SubEmitterProxy>& births = subEmitters.proxies[kSubEmitterBirth];
    // Each birth proxy needs its own accumulator array, so the smaller count keeps both indexes
    // valid.
    const size_t n = std::min<size_t>(births.size(), size_t(ps.numEmitAccumulators));
    for (size_t i = 0; i < n; ++i)
    {
        const SubEmitterProxy& proxy = births[i];
        float* accumulators = ps.emitAccumulator[i].data();
        for (size_t j = first; j < end; ++j)
        {
            // The window counts from the parent particle's age at the start of the step.
            const float age = ps.startLifetime[j] - ps.lifetime[j] - dt;
            // lifetime counts down: startLifetime 5, lifetime 3.9 and dt 0.1 give age 1, and a
            // delay of 0.25 leaves t = 0.75. A particle born within this step has a negative age,
            // which counts as 0.
            const float t = std::max(age, 0.0f) - proxy.startDelay;
            if (!(t >= 0.0f && t < proxy.duration))
                continue;
            ParticleEmissionState emission;
            emission.accumulator = accumulators[j];
            SpawnSubEmitter(emission, proxy, ps, kSubEmitterBirth, int(i), j, t, dt, proxy.duration);
            // The remainder is stored per parent particle and birth child, even when nothing was
            // due, so fractions add up over the steps.
            accumulators[j] = emission.accumulator;
        }
    }
}

void ParticleSimulation::SpawnSubEmitter(ParticleEmissionState& emission, const SubEmitterProxy& proxy, const ParticleBuffer& ps, int kind,
                                         int proxyIndex, size_t index, float previousTime, float step, float duration)
{
    Vector3f p = ps.position[index];
    Vector3f v = ps.velocity[index] + ps.animatedVelocity[index];
    if (settings.moveWithTransform)
    {
        p = m_State.localToWorld.MultiplyPoint3(p);
        v = m_State.localToWorld.MultiplyVector3(v);
    }
    int total = 0, continuous = 0;
    // The window is cut at the duration: from 0.95 with step 0.1 and duration 1, it ends at 1, not
    // 1.05.
    if (proxy.emission.enabled)
        proxy.emission.Emit(emission, total, continuous, v, previousTime, std::min(duration, previousTime + step), step, duration);
    if (total <= 0)
        return;
    const SubEmitterSpawnEvent event{emission, p, v, kind, proxyIndex, total, continuous, step, previousTime, 0.0f};
    if (!m_State.deferSpawns)
    {
        if (proxy.child != nullptr)
            EmitAtEvent(*proxy.child, event, true, spawnFixedStep);
    }
    else if (subEmitters.events.size() < subEmitters.eventCapacity)
    {
        // Within the capacity reserved before the job: no allocation here.
        subEmitters.events.push_back(event);
    }
}

void ParticleSimulation::DeliverSpawnEvents(const SubEmitterChildren& children, float fixedStep)
{
    for (const SubEmitterSpawnEvent& event : subEmitters.events)
    {
        if (event.kind < 0 || event.kind >= kSubEmitterKinds || event.proxyIndex < 0 || event.proxyIndex >= children.counts[event.kind])
            continue;
        if (ParticleSimulation* child = children.children[event.kind][event.proxyIndex])
            EmitAtEvent(*child, event, false, fixedStep);
    }
    subEmitters.events.clear();
}

void ParticleSimulation::EmitAtEvent(ParticleSimulation& child, const SubEmitterSpawnEvent& event, bool toSideBuffer, float fixedStep)
{
    if (event.total <= 0)
        return;
    // The emission frame looks along the parent particle's motion.
    Vector3f forward(0, 0, 0);
    const float speed = Magnitude(event.velocity);
    if (speed > 0.00001f)
        forward = event.velocity / speed;
    // Up leans away from the motion: forward (0, 0, 1) gives up (0, 1, 0), and forward (0, 1, 0)
    // gives up (0, 0, 1).
    const float t = std::fabs(forward.z);
    Quaternionf rotation = Quaternionf::identity;
    if (!LookRotationToQuaternion(forward, Vector3f(0.0f, t, 1.0f - t), rotation))
        rotation = Quaternionf::identity;
    Matrix4x4f E;
    E.SetTRS(event.position, rotation, Vector3f(1, 1, 1));
    Vector3f velocity = event.velocity;
    // Events are in world space, so a child that simulates in its own space gets both frame and
    // velocity through its worldToLocal.
    if (child.settings.moveWithTransform)
    {
        Matrix4x4f local;
        MultiplyMatrices4x4(child.m_State.worldToLocal, E, local);
        E = local;
        velocity = child.m_State.worldToLocal.MultiplyVector3(velocity);
    }
    float time = event.previousTime;
    if (child.settings.looping)
        time = std::fmod(time, child.settings.lengthInSec);

    ParticleBuffer& target = toSideBuffer ? child.m_SideParticles : child.m_Particles;
    const size_t c = target.GetCount();
    // Summed in 64 bits so a large total cannot overflow. With a maximum of 100, 95 particles and
    // 10 due, the limit is 100 and five are started.
    const int64_t limit = std::min<int64_t>(std::max(child.initialModule.maxNumParticles, 0), int64_t(c) + event.total);
    // A buffer that scripts made larger than the limit is never cut here.
    const size_t newCount = std::max(c, size_t(limit));
    if (newCount == c)
        return;
    target.Resize(newCount);
    child.StartParticles(target, c, E, velocity, event.emission, event.continuous, event.step, time, 0);
    if (c == 0 && s_StartHook != nullptr)
        s_StartHook(child);
    if (fixedStep > 0.0001f)
    {
        int steps = 0;
        // Only the particles from c on catch up: age 0.05 with step 0.02 runs two steps and leaves
        // 0.01. The count is read again each time, so the loop ends once the new particles are
        // gone.
        for (float age = event.age; age >= fixedStep && steps < kMaxCatchUpSteps && c < target.GetCount(); age -= fixedStep, ++steps)
            child.SimulateParticles(target, c, fixedStep);
    }
}
