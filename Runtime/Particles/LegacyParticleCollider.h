#pragma once
// WorldParticleCollider (class 76): called by the legacy emitter of its game object after the
// animator, it casts each moving particle's last step as a ray against the physics world; a hit
// reflects and damps the velocity, puts the particle just outside the surface, can send
// "OnParticleCollision" to both objects, takes energy off and may kill the particle.
#include <cstdint>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Particles/LegacyParticleEmitter.h"

class WorldParticleCollider : public Component
{
    REGISTER_CLASS(WorldParticleCollider, Component, kClassID_WorldParticleCollider);
    DECLARE_OBJECT_SERIALIZE();
public:
    // The class's own fields (a shape's after its base's), without the Component part.
    template<class TransferFunction> void TransferFields(TransferFunction& transfer);
    WorldParticleCollider(MemLabel label, ObjectCreationMode mode);
    void ResetFields() override;

    // False when a collision handler destroyed the emitter or this collider: the caller must
    // then touch neither (the pass stopped where it was).
    bool Update(ParticleEmitter& emitter, LegacyParticleArray& particles, EmitterSharedInfo& info, float deltaTime);

    float m_BounceFactor;
    float m_CollisionEnergyLoss;
    uint32_t m_CollidesWith;
    bool m_SendCollisionMessage;
    float m_MinKillVelocity;
};
