// KyrelEngine.Light, Gizmos and ParticleSystem: the class records, the particle-system walk and
// the members by name.
#include "scripting/engine/Light.h"

namespace KyrelEngine
{
// Collects the root first, then its descendants depth first. A missing root gives null instead of
// an empty array, so callers have to check the result.
TalvexArrayOf<ParticleSystem*>* ParticleSystem_GetParticleSystems(ParticleSystem* root)
{
    if (Object_op_Equality(root, nullptr))
        return nullptr;
    TalvexList<ParticleSystem*>* systems = TalvexList_New<ParticleSystem*>();
    TalvexList_Add(systems, root);
    // The recursion adds only what lies below the given transform, which is why the root was added
    // by hand just before.
    ParticleSystem_GetDirectParticleSystemChildrenRecursive(Component_get_transform(root), systems);
    return TalvexList_ToArray(systems);
}

// A child without a particle system cuts off everything below it.
void ParticleSystem_GetDirectParticleSystemChildrenRecursive(Transform* transform, TalvexList<ParticleSystem*>* particleSystems)
{
    // Checked explicitly so that a null transform raises the managed null-reference exception
    // before the enumerator is created.
    if (transform == nullptr)
        TalvexRaiseNullReference();
    TransformEnumerator* children = Transform_GetEnumerator(transform);
    while (TransformEnumerator_MoveNext(children))
    {
        Transform* child = TalvexCast<Transform>(TransformEnumerator_get_Current(children));
        ParticleSystem* system = GameObject_GetComponent<ParticleSystem>(Component_get_gameObject(child));
        if (Object_op_Equality(system, nullptr))
            continue;
        // Added before descending, so a parent precedes its children. If A has children B and D,
        // and B has child C, the array is A, B, C, D.
        TalvexList_Add(particleSystems, system);
        ParticleSystem_GetDirectParticleSystemChildrenRecursive(child, particleSystems);
    }
}

namespace
{
// Applies one operation to this system alone, or to it and every system below it.
template<typename Operation>
void ApplyToParticleSystems(ParticleSystem* self, bool withChildren, Operation operation)
{
    // The short path builds no list and leaves the null check to the operation itself.
    if (!withChildren)
    {
        operation(self);
        return;
    }
    // The whole list is taken before the first operation runs, so an operation that changes the
    // hierarchy doesn't disturb the loop.
    TalvexArrayOf<ParticleSystem*>* systems = ParticleSystem_GetParticleSystems(self);
    // Null means that self compared equal to null, which a script sees as a null-reference
    // exception, not as a call that quietly does nothing.
    if (systems == nullptr)
        TalvexRaiseNullReference();
    for (intptr_t i = 0; i < intptr_t(systems->length); ++i)
    {
        ParticleSystem* system = TalvexArrayGet(systems, i);
        if (system == nullptr)
            TalvexRaiseNullReference();
        operation(system);
    }
}
} // namespace

// Every system gets the same t and restart; nothing is accumulated from one to the next. The
// lambda copies both values.
void ParticleSystem_Simulate(ParticleSystem* self, float t, bool withChildren, bool restart)
{
    ApplyToParticleSystems(self, withChildren, [t, restart](ParticleSystem* system) { ParticleSystem_Internal_Simulate(system, t, restart); });
}

// With children, systems start in array order, the parent before those below it.
void ParticleSystem_Play(ParticleSystem* self, bool withChildren)
{
    ApplyToParticleSystems(self, withChildren, [](ParticleSystem* system) { ParticleSystem_Internal_Play(system); });
}

void ParticleSystem_Clear(ParticleSystem* self, bool withChildren)
{
    ApplyToParticleSystems(self, withChildren, [](ParticleSystem* system) { ParticleSystem_Internal_Clear(system); });
}

namespace
{
// The overloads under names of their own, for the member records.
void ParticleSystem_SimulateAll(ParticleSystem* self, float t) { ParticleSystem_Simulate(self, t); }
// A record refers to one function with a fixed parameter list, and a function pointer carries no
// default arguments. The "Chosen" wrappers therefore take every argument, while the "All" wrappers
// leave the rest to the declarations in Light.h.
void ParticleSystem_SimulateChosen(ParticleSystem* self, float t, bool withChildren, bool restart) { ParticleSystem_Simulate(self, t, withChildren, restart); }
void ParticleSystem_PlayAll(ParticleSystem* self) { ParticleSystem_Play(self); }
void ParticleSystem_PlayChosen(ParticleSystem* self, bool withChildren) { ParticleSystem_Play(self, withChildren); }
void ParticleSystem_ClearAll(ParticleSystem* self) { ParticleSystem_Clear(self); }
void ParticleSystem_ClearChosen(ParticleSystem* self, bool withChildren) { ParticleSystem_Clear(self, withChildren); }
} // namespace

TALVEX_CLASS(Light, Behaviour, KYREL_ENGINE_IMAGE, "KyrelEngine", "Light", kPublicClass | kTalvexTypeAttrSealed)
{
    TALVEX_METHOD("get_color", Light_get_color, kTalvexMethodPublic);
    TALVEX_METHOD("set_color", Light_set_color, kTalvexMethodPublic);
    // The INTERNAL_ entries are registered as private, so they can be found by name but are not
    // part of the class's public members.
    TALVEX_METHOD("INTERNAL_get_color", Light_INTERNAL_get_color, kTalvexMethodPrivate);
    TALVEX_METHOD("INTERNAL_set_color", Light_INTERNAL_set_color, kTalvexMethodPrivate);
    TALVEX_METHOD("get_intensity", Light_get_intensity, kTalvexMethodPublic);
    TALVEX_METHOD("set_intensity", Light_set_intensity, kTalvexMethodPublic);
    TALVEX_METHOD("set_range", Light_set_range, kTalvexMethodPublic);
}

TALVEX_CLASS(Gizmos, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "Gizmos", kSealedClass)
{
    TALVEX_STATIC_METHOD("DrawLine", Gizmos_DrawLine, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("INTERNAL_CALL_DrawLine", Gizmos_INTERNAL_CALL_DrawLine, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("set_color", Gizmos_set_color, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("INTERNAL_set_color", Gizmos_INTERNAL_set_color, kTalvexMethodPrivate);
}

// The plus sign is the reflection notation for a nested type: Particle inside ParticleSystem. It
// also keeps this record apart from the separate KyrelEngine Particle value.
TALVEX_VALUE_TYPE_CLASS(ParticleSystemParticle, KYREL_ENGINE_IMAGE, "KyrelEngine", "ParticleSystem+Particle", kValueClass)
{
    // All thirteen fields are registered as private, so managed code looking for public fields
    // finds none.
    TALVEX_FIELD(m_Position, kHiddenField); TALVEX_FIELD(m_Velocity, kHiddenField); TALVEX_FIELD(m_AnimatedVelocity, kHiddenField);
    TALVEX_FIELD(m_AxisOfRotation, kHiddenField); TALVEX_FIELD(m_Rotation, kHiddenField); TALVEX_FIELD(m_AngularVelocity, kHiddenField);
    TALVEX_FIELD(m_Size, kHiddenField); TALVEX_FIELD(m_Color, kHiddenField); TALVEX_FIELD(m_RandomSeed, kHiddenField);
    TALVEX_FIELD(m_Lifetime, kHiddenField); TALVEX_FIELD(m_StartLifetime, kHiddenField);
    TALVEX_FIELD(m_EmitAccumulator0, kHiddenField); TALVEX_FIELD(m_EmitAccumulator1, kHiddenField);
}

// Registered under Component, not Behaviour, so a particle system isn't found by code that looks
// for behaviours. The parent named here must agree with the struct's base.
TALVEX_CLASS(ParticleSystem, Component, KYREL_ENGINE_IMAGE, "KyrelEngine", "ParticleSystem", kPublicClass | kTalvexTypeAttrSealed)
{
    TALVEX_METHOD("get_duration", ParticleSystem_get_duration, kTalvexMethodPublic);
    TALVEX_METHOD("get_particleCount", ParticleSystem_get_particleCount, kTalvexMethodPublic);
    TALVEX_METHOD("SetParticles", ParticleSystem_SetParticles, kTalvexMethodPublic);
    TALVEX_METHOD("GetParticles", ParticleSystem_GetParticles, kTalvexMethodPublic);
    TALVEX_METHOD("Internal_Simulate", ParticleSystem_Internal_Simulate, kTalvexMethodPrivate);
    TALVEX_METHOD("Internal_Play", ParticleSystem_Internal_Play, kTalvexMethodPrivate);
    TALVEX_METHOD("Internal_Clear", ParticleSystem_Internal_Clear, kTalvexMethodPrivate);
    // Two records share this name and differ in their parameters, one against three. A lookup by
    // name alone can't choose between them; it needs the argument count as well. Play and Clear
    // are paired the same way, with none against one.
    TALVEX_METHOD("Simulate", ParticleSystem_SimulateAll, kTalvexMethodPublic);
    TALVEX_METHOD("Simulate", ParticleSystem_SimulateChosen, kTalvexMethodPublic);
    TALVEX_METHOD("Play", ParticleSystem_PlayAll, kTalvexMethodPublic);
    TALVEX_METHOD("Play", ParticleSystem_PlayChosen, kTalvexMethodPublic);
    TALVEX_METHOD("Clear", ParticleSystem_ClearAll, kTalvexMethodPublic);
    TALVEX_METHOD("Clear", ParticleSystem_ClearChosen, kTalvexMethodPublic);
    // The two steps of the walk are static and take their starting object as an ordinary argument,
    // so they are recorded without a self parameter.
    TALVEX_STATIC_METHOD("GetParticleSystems", ParticleSystem_GetParticleSystems, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("GetDirectParticleSystemChildrenRecursive", ParticleSystem_GetDirectParticleSystemChildrenRecursive, kTalvexMethodPrivate);
}
} // namespace KyrelEngine
