// The internal calls of KyrelEngine.ParticleSystem. Each waits for the frame's particle jobs
// before it reads or changes particles.
#include <algorithm>
#include <vector>
#include "Runtime/Particles/Bindings/ParticleSystemCalls.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "talvex/TalvexChecked.h"

namespace
{
// Raises when self does not convert to a ParticleSystem, so callers get a reference they need not
// check. Conversion comes before SyncJobs, so a bad self raises without waiting for the jobs.
ParticleSystem& ScriptSystem(TalvexObject* self)
{
    ParticleSystem& system = *ScriptingObjectToObjectOrRaise<ParticleSystem>(self);
    ParticleSystem::SyncJobs();
    return system;
}

// Views the script array as packed ParticleSystemParticle records, so the script-side struct must
// keep the same size and layout. It asks for element 0, which is why both callers handle an empty
// array first.
ParticleSystemParticle* Records(TalvexArray* array)
{
    return static_cast<ParticleSystemParticle*>(GetScriptingArrayElementAddress(array, 0, sizeof(ParticleSystemParticle)));
}
} // namespace

float KyrelEngine_ParticleSystem_get_duration(TalvexObject* self)
{
    return ScriptSystem(self).GetDuration();
}

int32_t KyrelEngine_ParticleSystem_get_particleCount(TalvexObject* self)
{
    // Clamped before the cast, so a count above INT32_MAX cannot turn negative.
    return int32_t(std::min<size_t>(ScriptSystem(self).GetParticleCount(), INT32_MAX));
}

// The first size records, or the whole array when size is negative or larger.
void KyrelEngine_ParticleSystem_SetParticles(TalvexObject* self, TalvexArray* particles, int32_t size)
{
    ParticleSystem& system = ScriptSystem(self);
    if (particles == nullptr)
        RaiseNullReferenceException("particles");
    const int length = GetScriptingArrayLength(particles);
    // With a length of 10, a size of -1 or 25 gives 10 and a size of 4 gives 4. A count of 0
    // passes null records.
    const int count = (size < 0 || size > length) ? length : size;
    system.SetParticles(count > 0 ? Records(particles) : nullptr, size_t(count));
}

int32_t KyrelEngine_ParticleSystem_GetParticles(TalvexObject* self, TalvexArray* particles)
{
    ParticleSystem& system = ScriptSystem(self);
    if (particles == nullptr)
        RaiseNullReferenceException("particles");
    const int length = GetScriptingArrayLength(particles);
    if (length <= 0)
        return 0;
    // The array length caps the copy: 100 particles and an array of 30 return 30.
    return int32_t(system.GetParticles(Records(particles), size_t(length)));
}

void KyrelEngine_ParticleSystem_Internal_Simulate(TalvexObject* self, float t, bool restart)
{
    ScriptSystem(self).Simulate(t, restart);
}

void KyrelEngine_ParticleSystem_Internal_Play(TalvexObject* self)
{
    ScriptSystem(self).Play(true);
}

void KyrelEngine_ParticleSystem_Internal_Clear(TalvexObject* self)
{
    ScriptSystem(self).Clear(true);
}

TALVEX_ICALL_BIND(KYRELENGINE_PARTICLESYSTEM_INTERNAL_CALLS)

void RegisterParticleSystemInternalCalls()
{
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_PARTICLESYSTEM_INTERNAL_CALLS));
}
