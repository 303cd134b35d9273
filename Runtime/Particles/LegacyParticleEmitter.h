#pragma once
// The legacy particle system: an emitter (a shape derived from ParticleEmitter, class 88) owns
// the particles of its game object and, once per frame, emits and then drives the animator, the
// world collider and the renderer of the same object, in that order. The emitters of active
// game objects sit in one global list, oldest link first. Also the inert Pipeline (class 17).
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Particles/ParticleCurves.h"

// One live legacy particle: world space, or the emitter's unscaled local space.
struct Particle
{
    Vector3f position;
    Vector3f velocity;
    float size;
    float rotation;        // radians
    float angularVelocity; // radians per second
    float energy;          // remaining life in seconds
    float startEnergy;
    ColorRGBA32 color;
};
static_assert(sizeof(Particle) == 48, "the legacy particle record is 48 bytes");

typedef DynamicArray<Particle> LegacyParticleArray;

// Removes particle i by moving the last record over it (the order is not kept).
inline void KillLegacyParticle(LegacyParticleArray& particles, size_t i)
{
    particles[i] = particles[particles.size() - 1];
    particles.pop_back();
}

// What an emitter shares with the animator, collider and renderer of its game object.
struct EmitterSharedInfo
{
    MinMaxAABB aabb; // empty: +inf min, -inf max
    float maxParticleSize = 0.0f;
    float maxEmitterParticleSize = 0.0f;
    float maxEnergy = 0.0f;
    bool useWorldSpace = true;
    bool hadEverEmitted = false;
    bool isEmitOn = false;
};

// The most particles one emitter holds, and the capacity an unbounded continuous target asks.
inline constexpr int kMaxLegacyParticles = 16250;

class ParticleEmitter;

// A link of the global emitter list; the head is a sentinel linked to itself when empty.
struct ParticleEmitterLink
{
    ParticleEmitterLink* next = this;
    ParticleEmitterLink* previous = this;
    ParticleEmitter* owner = nullptr;

    bool IsLinked() const { return next != this; }
};

class ParticleEmitter : public Component
{
    REGISTER_ABSTRACT_CLASS(ParticleEmitter, Component, kClassID_ParticleEmitter);
    DECLARE_OBJECT_SERIALIZE();
public:
    // The class's own fields (a shape's after its base's), without the Component part.
    template<class TransferFunction> void TransferFields(TransferFunction& transfer);
    ParticleEmitter(MemLabel label, ObjectCreationMode mode);
    ~ParticleEmitter() override;

    // Registers the re-seeding, followed by the update of the refresh after a level load, in the
    // did-load-level callbacks (the frame's update is a hook of the particle module's record).
    static void InitializeClass();
    static void CleanupClass();
    // The generator the emission counts draw from (seed 5).
    static Rand& GetEmitterRand();

    void AwakeAfterLoad(AwakeMode mode) override;
    void Deactivate(int mode) override;

    // One emitter's frame: emission, then its object's animator, collider and renderer.
    void UpdateEmitter(float deltaTime);
    void EmitPerFrame(float deltaTime);
    void Emit(int count, float invDeltaTime);
    void GetEmitVelocityAndRotation(float invDeltaTime, Vector3f& velocity, Matrix3x3f& rotation) const;
    // The shape initialises records first .. end and grows the shared bounds by each.
    virtual void InitNewParticles(LegacyParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, size_t first) = 0;

    // The initial values every shape shares, each drawing from the shape's generator: the
    // energy (step 1), the sub-frame and emitter-movement placement (2, 3), the random velocity,
    // rotation and angular velocity (6 to 8), and the white colour and size (10, 11).
    void InitParticleEnergy(Rand& rand, Particle& p, float deltaTime) const;
    void InitParticleStart(Rand& rand, Particle& p, const Vector3f& velocity, float deltaTime) const;
    void InitParticleMotion(Rand& rand, Particle& p, const Matrix3x3f& rotation) const;
    void InitParticleLook(Rand& rand, Particle& p) const;

    // Links at the end of the list or unlinks; a no-op when already so.
    void SetInEmitterList(bool inList);
    bool IsInEmitterList() const { return m_Link.IsLinked(); }
    void ResetEmitterPosition();
    void ClearParticles();

    LegacyParticleArray& GetParticles() { return m_Particles; }
    const LegacyParticleArray& GetParticles() const { return m_Particles; }
    EmitterSharedInfo& GetSharedInfo() { return m_SharedInfo; }
    const Vector3f& GetCurrentEmitterPosition() const { return m_EmitterPosition; }
    const Vector3f& GetPreviousEmitterPosition() const { return m_PreviousEmitterPosition; }

    bool m_Enabled;
    bool m_Emit;
    float m_MinSize;
    float m_MaxSize;
    float m_MinEnergy;
    float m_MaxEnergy;
    float m_MinEmission;
    float m_MaxEmission;
    Vector3f m_WorldVelocity;
    Vector3f m_LocalVelocity;
    Vector3f m_RndVelocity;
    float m_EmitterVelocityScale;
    Vector3f m_TangentVelocity;
    float m_AngularVelocity;    // degrees per second
    float m_RndAngularVelocity; // degrees per second
    bool m_RndRotation;
    bool m_UseWorldSpace;
    bool m_OneShot;

protected:
    bool HasActiveGameObject() const;
    // The Transform's world position, or the origin without one.
    Vector3f GetWorldPosition() const;

private:
    LegacyParticleArray m_Particles;
    EmitterSharedInfo m_SharedInfo;
    Vector3f m_EmitterPosition;
    Vector3f m_PreviousEmitterPosition;
    float m_EmissionAccumulator;
    bool m_FirstEmission;
    ParticleEmitterLink m_Link;
};

// The frame's update of every listed emitter (nothing when the frame is shorter than 1e-4 s).
void UpdateAllParticleEmitters();
// The listed emitters, oldest link first.
std::vector<ParticleEmitter*> ListedParticleEmitters();

// A component with no behaviour, loaded so that scenes holding one keep it.
class Pipeline : public Component
{
    REGISTER_CLASS(Pipeline, Component, kClassID_Pipeline);
    DECLARE_OBJECT_SERIALIZE();
public:
    Pipeline(MemLabel label, ObjectCreationMode mode);
};
