#pragma once
// KyrelEngine.Light, Gizmos and ParticleSystem as compiled scripts use them. Light's and Gizmos'
// members forward to their internal calls (Runtime/Rendering/Bindings/LightCalls.h and
// GraphicsCalls.h); ParticleSystem's to its calls (Runtime/Particles/Bindings/ParticleSystemCalls.h),
// and its helpers walk the particle systems under a system for the withChildren forms of Play,
// Clear and Simulate.
#include "scripting/engine/ScriptMemberLists.h"
#include "Runtime/Particles/Bindings/ParticleSystemCalls.h"
#include "Runtime/Rendering/Bindings/GraphicsCalls.h"
#include "Runtime/Rendering/Bindings/LightCalls.h"
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/ObjectModel.h"
#include "talvex/corlib/List.h"

namespace KyrelEngine
{
struct Light : Behaviour { TALVEX_MEMBERS_Light TALVEX_OBJECT(Light); };

inline void Light_INTERNAL_get_color(Light* self, Color& value) { TalvexICall::KyrelEngine_Light::INTERNAL_get_color(self, &value); }
inline void Light_INTERNAL_set_color(Light* self, Color& value) { TalvexICall::KyrelEngine_Light::INTERNAL_set_color(self, &value); }
inline Color Light_get_color(Light* self)
{
    Color color{};
    Light_INTERNAL_get_color(self, color);
    return color;
}
inline void Light_set_color(Light* self, Color value) { Light_INTERNAL_set_color(self, value); }
KYRELENGINE_LIGHT_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)

// ---- Gizmos: editor drawing, nothing in the player -------------------------------------------
struct Gizmos : TalvexObject { TALVEX_MEMBERS_Gizmos TALVEX_OBJECT(Gizmos); };

inline void Gizmos_INTERNAL_CALL_DrawLine(Vector3& from, Vector3& to) { TalvexICall::KyrelEngine_Gizmos::INTERNAL_CALL_DrawLine(&from, &to); }
inline void Gizmos_DrawLine(Vector3 from, Vector3 to) { Gizmos_INTERNAL_CALL_DrawLine(from, to); }
inline void Gizmos_INTERNAL_set_color(Color& value) { TalvexICall::KyrelEngine_Gizmos::INTERNAL_set_color(&value); }
inline void Gizmos_set_color(Color value) { Gizmos_INTERNAL_set_color(value); }
} // namespace KyrelEngine

// ---- ParticleSystem ------------------------------------------------------------------------

namespace KyrelEngine
{
struct ParticleSystem : Component { TALVEX_MEMBERS_ParticleSystem TALVEX_OBJECT(ParticleSystem); };

// ParticleSystem+Particle: one element of GetParticles and SetParticles, as the native side lays
// it out.
struct ParticleSystemParticle
{
    Vector3 m_Position, m_Velocity, m_AnimatedVelocity, m_AxisOfRotation;
    float m_Rotation, m_AngularVelocity, m_Size;
    Color32 m_Color;
    uint32_t m_RandomSeed;
    float m_Lifetime, m_StartLifetime, m_EmitAccumulator0, m_EmitAccumulator1;
    TALVEX_VALUE_TYPE(ParticleSystemParticle);
};

KYRELENGINE_PARTICLESYSTEM_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
inline void ParticleSystem_SetParticles(ParticleSystem* self, TalvexArrayOf<ParticleSystemParticle>* particles, int32_t size)
{
    TalvexICall::KyrelEngine_ParticleSystem::SetParticles(self, particles, size);
}
inline int32_t ParticleSystem_GetParticles(ParticleSystem* self, TalvexArrayOf<ParticleSystemParticle>* particles)
{
    return TalvexICall::KyrelEngine_ParticleSystem::GetParticles(self, particles);
}

// The system and, depth first, each system below it reached through transforms that all carry
// one; null when root is null or destroyed.
TalvexArrayOf<ParticleSystem*>* ParticleSystem_GetParticleSystems(ParticleSystem* root);
void ParticleSystem_GetDirectParticleSystemChildrenRecursive(Transform* transform, TalvexList<ParticleSystem*>* particleSystems);

void ParticleSystem_Simulate(ParticleSystem* self, float t, bool withChildren, bool restart);
inline void ParticleSystem_Simulate(ParticleSystem* self, float t) { ParticleSystem_Simulate(self, t, true, true); }
void ParticleSystem_Play(ParticleSystem* self, bool withChildren);
inline void ParticleSystem_Play(ParticleSystem* self) { ParticleSystem_Play(self, true); }
void ParticleSystem_Clear(ParticleSystem* self, bool withChildren);
inline void ParticleSystem_Clear(ParticleSystem* self) { ParticleSystem_Clear(self, true); }
} // namespace KyrelEngine
