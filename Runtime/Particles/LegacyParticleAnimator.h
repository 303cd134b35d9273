#pragma once
// ParticleAnimator (class 12): called by the legacy emitter of its game object right after the
// emission, it ages the particles and removes the dead, fades their colour through five keys
// over their life, applies force, random force, damping and a rotation about an axis, moves and
// grows them and recomputes the emitter's bounds. With autodestruct it destroys its game object
// once its particles are gone.
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Particles/LegacyParticleEmitter.h"

class ParticleAnimator : public Component
{
    REGISTER_CLASS(ParticleAnimator, Component, kClassID_ParticleAnimator);
    DECLARE_OBJECT_SERIALIZE();
public:
    // The class's own fields (a shape's after its base's), without the Component part.
    template<class TransferFunction> void TransferFields(TransferFunction& transfer);
    enum { kColorKeys = 5 };
    // The run-time state of autodestruct.
    enum { kAutodestructOff = 0, kAutodestructWaiting = 1, kAutodestructSeenParticles = 2 };

    ParticleAnimator(MemLabel label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();
    // The animator's generator (seed 2), shared by every animator.
    static Rand& GetAnimatorRand();

    void Update(LegacyParticleArray& particles, EmitterSharedInfo& info, float deltaTime);
    bool ShouldAutoDestruct(const EmitterSharedInfo& info) const;
    void UpdateParticles(LegacyParticleArray& particles, EmitterSharedInfo& info, float deltaTime);

    void SetAutodestruct(bool on);
    int GetAutodestructState() const { return m_Autodestruct; }

    bool m_DoesAnimateColor;
    ColorRGBA32 m_ColorAnimation[kColorKeys];
    Vector3f m_WorldRotationAxis;
    Vector3f m_LocalRotationAxis;
    float m_SizeGrow;
    Vector3f m_RndForce;
    Vector3f m_Force;
    float m_Damping;
    bool m_StopSimulation;

private:
    int m_Autodestruct;
};
