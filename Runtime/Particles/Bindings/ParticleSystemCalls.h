#pragma once
// The internal calls of KyrelEngine.ParticleSystem, called by the managed side
// (scripting/engine/Light.h). Arguments in the managed order. Bound by
// Runtime/Particles/ParticleSystemBindings.cpp; each waits for the frame's particle jobs first.
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

#define KYRELENGINE_PARTICLESYSTEM_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_ParticleSystem, "KyrelEngine.ParticleSystem", get_duration, float, (TalvexObject*), ParticleSystem) \
    CALL(KyrelEngine_ParticleSystem, "KyrelEngine.ParticleSystem", get_particleCount, int32_t, (TalvexObject*), ParticleSystem) \
    CALL(KyrelEngine_ParticleSystem, "KyrelEngine.ParticleSystem", SetParticles, void, (TalvexObject*, TalvexArray*, int32_t)) \
    CALL(KyrelEngine_ParticleSystem, "KyrelEngine.ParticleSystem", GetParticles, int32_t, (TalvexObject*, TalvexArray*)) \
    CALL(KyrelEngine_ParticleSystem, "KyrelEngine.ParticleSystem", Internal_Simulate, void, (TalvexObject*, float, bool), ParticleSystem) \
    CALL(KyrelEngine_ParticleSystem, "KyrelEngine.ParticleSystem", Internal_Play, void, (TalvexObject*), ParticleSystem) \
    CALL(KyrelEngine_ParticleSystem, "KyrelEngine.ParticleSystem", Internal_Clear, void, (TalvexObject*), ParticleSystem)
TALVEX_ICALL_DECLARE(KYRELENGINE_PARTICLESYSTEM_INTERNAL_CALLS)
