/*
 * Decides how many particles each listed emitter gives birth to per frame and gives them their
 * shared starting values. UpdateAllParticleEmitters walks a circular list; for each emitter
 * UpdateEmitter fills the shared info, EmitPerFrame works out a count and Emit appends zeroed
 * records that the shape's InitNewParticles completes through the InitParticle helpers. The shared
 * info has to be written first, because the animator, collider and renderer then read it along
 * with the same particle array. Collision handlers may destroy emitters during the walk, so both
 * the walk and UpdateEmitter check before going on.
 */
#include "Runtime/Particles/LegacyParticleEmitter.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Particles/LegacyParticleAnimator.h"
#include "Runtime/Particles/LegacyParticleCollider.h"
#include "Runtime/Particles/LegacyParticleRenderer.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Player/Interface/PlayerLoopHooks.h"
#include "Runtime/Serialize/FloatFields.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(ParticleEmitter, &ParticleEmitter::InitializeClass, nullptr, &ParticleEmitter::CleanupClass)
KYREL_REGISTER_BUILT_CLASS(ParticleEmitter)
IMPLEMENT_CLASS(Pipeline)
KYREL_REGISTER_BUILT_CLASS(Pipeline)

namespace
{
const float kLegacyTwoPi = 6.2831855f;
const uint32_t kEmitterSeed = 5;

ParticleEmitterLink& EmitterListHead()
{
    static ParticleEmitterLink head;
    return head;
}

// The refresh after a level load: the emitter generator restarts (the shapes' and the
// animator's callbacks, registered by classes of lower IDs, ran before), then one update.
void ReseedEmittersAndUpdate()
{
    ParticleEmitter::GetEmitterRand().SetSeed(kEmitterSeed);
    UpdateAllParticleEmitters();
}

// Turns a step into a rate factor: 0.02 s gives 50. Steps of 1e-5 or less give 1, which avoids
// dividing by zero.
float LegacyInvDeltaTime(float deltaTime)
{
    return deltaTime > 1e-5f ? 1.0f / deltaTime : 1.0f;
}
} // namespace

Rand& ParticleEmitter::GetEmitterRand()
{
    static Rand rand(kEmitterSeed);
    return rand;
}

void ParticleEmitter::InitializeClass()
{
    GetGlobalCallbacks().levelLoaded.Register(&ReseedEmittersAndUpdate);
}

void ParticleEmitter::CleanupClass()
{
    GetGlobalCallbacks().levelLoaded.Unregister(&ReseedEmittersAndUpdate);
}

ParticleEmitter::ParticleEmitter(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_Enabled(true), m_Emit(true), m_MinSize(0.1f), m_MaxSize(0.1f), m_MinEnergy(3.0f), m_MaxEnergy(3.0f),
      m_MinEmission(50.0f), m_MaxEmission(50.0f), m_WorldVelocity(0, 0, 0), m_LocalVelocity(0, 0, 0), m_RndVelocity(0, 0, 0),
      m_EmitterVelocityScale(0.05f), m_TangentVelocity(0, 0, 0), m_AngularVelocity(0.0f), m_RndAngularVelocity(0.0f), m_RndRotation(false),
      m_UseWorldSpace(true), m_OneShot(false), m_Particles(kMemParticles), m_EmitterPosition(0, 0, 0), m_PreviousEmitterPosition(0, 0, 0),
      m_EmissionAccumulator(0.0f), m_FirstEmission(true)
{
    m_Link.owner = this;
}

ParticleEmitter::~ParticleEmitter()
{
    // The neighbours in the list point into this object, so it has to leave before its memory
    // goes.
    SetInEmitterList(false);
    m_Particles.clear_dealloc();
}

template<class TransferFunction>
void ParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferFields(transfer);
}

template<class TransferFunction>
void ParticleEmitter::TransferFields(TransferFunction& transfer)
{
    if constexpr (TransferFunction::kIsRemapping)
        return;
    else
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Enabled, "m_Enabled", kHideInEditorMask);
        transfer.Transfer(m_Emit, "m_Emit", kMetaFlag800);
        transfer.Align();
        transfer.Transfer(m_MinSize, "minSize", kMetaFlag800);
        transfer.Transfer(m_MaxSize, "maxSize", kMetaFlag800);
        transfer.Transfer(m_MinEnergy, "minEnergy", kMetaFlag800);
        transfer.Transfer(m_MaxEnergy, "maxEnergy", kMetaFlag800);
        transfer.Transfer(m_MinEmission, "minEmission", kMetaFlag800);
        transfer.Transfer(m_MaxEmission, "maxEmission", kMetaFlag800);
        TransferVectorField(transfer, "worldVelocity", m_WorldVelocity, kVectorFieldMetaFlag | kMetaFlag800);
        TransferVectorField(transfer, "localVelocity", m_LocalVelocity, kVectorFieldMetaFlag | kMetaFlag800);
        TransferVectorField(transfer, "rndVelocity", m_RndVelocity, kVectorFieldMetaFlag | kMetaFlag800);
        transfer.Transfer(m_EmitterVelocityScale, "emitterVelocityScale");
        TransferVectorField(transfer, "tangentVelocity", m_TangentVelocity);
        transfer.Transfer(m_AngularVelocity, "angularVelocity", kMetaFlag800);
        transfer.Transfer(m_RndAngularVelocity, "rndAngularVelocity", kMetaFlag800);
        transfer.Transfer(m_RndRotation, "rndRotation", kMetaFlag800);
        transfer.Transfer(m_UseWorldSpace, "Simulate in Worldspace?");
        transfer.Transfer(m_OneShot, "m_OneShot");
    }
}

IMPLEMENT_OBJECT_SERIALIZE(ParticleEmitter)
template void ParticleEmitter::TransferFields(BinaryReadTransfer&);
template void ParticleEmitter::TransferFields(BinaryWriteTransfer&);
// The shapes run the base's fields in every backend.
template void ParticleEmitter::TransferFields(RemapReferencesTransfer&);
template void ParticleEmitter::TransferFields(TypeTreeBuilder&);

bool ParticleEmitter::HasActiveGameObject() const
{
    const GameObject* go = GetGameObject();
    return go != nullptr && go->IsActive();
}

Vector3f ParticleEmitter::GetWorldPosition() const
{
    const GameObject* go = GetGameObject();
    const Transform* transform = go != nullptr ? go->GetTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
}

// An active emitter starts with zero movement, since both positions are set to where it stands
// now. A one-shot is emptied because EmitPerFrame fires its burst only into an empty array, so
// waking lets it fire again.
void ParticleEmitter::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    const bool active = HasActiveGameObject();
    if (active)
        ResetEmitterPosition();
    if (m_OneShot)
        ClearParticles();
    SetInEmitterList(active);
}

void ParticleEmitter::Deactivate(int mode)
{
    Super::Deactivate(mode);
    m_SharedInfo.hadEverEmitted = false;
    SetInEmitterList(false);
}

void ParticleEmitter::SetInEmitterList(bool inList)
{
    if (inList == m_Link.IsLinked())
        return;
    if (inList)
    {
        ParticleEmitterLink& head = EmitterListHead();
        m_Link.previous = head.previous;
        m_Link.next = &head;
        head.previous->next = &m_Link;
        head.previous = &m_Link;
        // Cancels the idle mark that UpdateAllParticleEmitters leaves when the list is empty;
        // without this the frame would go on skipping the new emitter.
        GetIdlePlayerLoopHooks().updateParticleEmitters = nullptr;
    }
    else
    {
        m_Link.previous->next = m_Link.next;
        m_Link.next->previous = m_Link.previous;
        m_Link.next = m_Link.previous = &m_Link;
    }
}

void ParticleEmitter::ResetEmitterPosition()
{
    m_EmitterPosition = m_UseWorldSpace ? GetWorldPosition() : Vector3f(0, 0, 0);
    m_PreviousEmitterPosition = m_EmitterPosition;
}

void ParticleEmitter::ClearParticles()
{
    m_Particles.clear();
    SetInEmitterList(HasActiveGameObject());
}

void ParticleEmitter::UpdateEmitter(float deltaTime)
{
    GameObject* go = GetGameObject();
    if (go == nullptr || !go->IsActive() || !m_Enabled)
        return;
    m_SharedInfo.maxParticleSize = m_SharedInfo.maxEmitterParticleSize = m_MaxSize;
    // Written so that NaN clamps to 0 too.
    m_SharedInfo.maxEnergy = m_MaxEnergy > 0.0f ? std::min(m_MaxEnergy, 1e20f) : 0.0f;
    m_SharedInfo.useWorldSpace = m_UseWorldSpace;
    if (m_Emit)
        m_SharedInfo.hadEverEmitted = true;
    m_SharedInfo.isEmitOn = m_Emit;

    ParticleAnimator* animator = static_cast<ParticleAnimator*>(go->FindComponentDerivedFrom(kClassID_ParticleAnimator));
    // A spent one-shot whose animator is ready to destroy the object must not emit: its array is
    // empty, so a new burst would start and keep the object going.
    if (m_Emit && !(animator != nullptr && m_OneShot && m_Particles.empty() && animator->ShouldAutoDestruct(m_SharedInfo)))
        EmitPerFrame(deltaTime);
    if (animator != nullptr)
        animator->Update(m_Particles, m_SharedInfo, deltaTime);
    if (WorldParticleCollider* collider = static_cast<WorldParticleCollider*>(go->FindComponentDerivedFrom(kClassID_WorldParticleCollider)))
    {
        // False means this emitter or the collider is gone, so not even a member may be read from
        // here on.
        if (!collider->Update(*this, m_Particles, m_SharedInfo, deltaTime))
            return;
    }
    if (ParticleRenderer* renderer = static_cast<ParticleRenderer*>(go->FindComponentDerivedFrom(kClassID_ParticleRenderer)))
        renderer->QueueSceneUpdate();
}

void ParticleEmitter::EmitPerFrame(float deltaTime)
{
    // The capacity target; a negative (or NaN) product counts as 0.
    int target;
    if (m_OneShot)
    {
        // The bound is tested before the conversion, since converting a float too large for int is
        // undefined.
        const float x = m_MaxEmission;
        target = x > float(kMaxLegacyParticles) ? kMaxLegacyParticles : x > 0.0f ? int(x + 0.5f) : 0;
    }
    else
    {
        // A steady stream holds about rate times life. Adding 0.99999994 makes room for a
        // fraction, so 2.5 becomes 3, while the default 50 * 3 = 150 becomes 151 because the float
        // sum rounds up. Above the limit the target is 16251, yet Emit still stops at 16250.
        const float x = m_MaxEmission * m_MaxEnergy;
        target = x > float(kMaxLegacyParticles) ? kMaxLegacyParticles + 1 : x > 0.0f ? int(x + 0.99999994f) : 0;
    }
    if (size_t(target) > m_Particles.capacity())
        m_Particles.reserve(size_t(target));

    // r weighs the minimum, so 0 gives m_MaxEmission. The draw happens even when a one-shot has
    // live particles and emits nothing, so the generator advances once per call.
    const float r = GetEmitterRand().GetFloat();
    float rate = m_MinEmission * r + m_MaxEmission * (1.0f - r);
    rate = std::min(rate, float(target));

    int count = 0;
    if (m_OneShot)
    {
        if (m_Particles.empty())
            count = rate > 0.0f ? int(rate + 0.5f) : 0;
    }
    else
    {
        // Carries the fraction between frames: 50 per second over 0.03 s gives 1.5, so one
        // particle now and 0.5 kept, and the next such frame reaches 2.
        const float a = rate * deltaTime + m_EmissionAccumulator;
        // A negative or NaN rate emits nothing and carries nothing.
        if (a > 0.0f)
        {
            count = int(a);
            m_EmissionAccumulator = a - float(count);
        }
        else
            m_EmissionAccumulator = 0.0f;
    }
    // Keeps the new particles within the capacity reserved above. What a stream has cut here is
    // lost, because the accumulator has already given it up.
    count = std::min<int64_t>(count, int64_t(m_Particles.capacity()) - int64_t(m_Particles.size()));

    if (m_UseWorldSpace)
    {
        // Shifted even when nothing is emitted, so the pair spans the path since the last call;
        // the inherited velocity and the start positions are worked out from it.
        m_PreviousEmitterPosition = m_EmitterPosition;
        m_EmitterPosition = GetWorldPosition();
    }
    else
        m_PreviousEmitterPosition = m_EmitterPosition = Vector3f(0, 0, 0);

    if (count >= 1)
        Emit(count, LegacyInvDeltaTime(deltaTime));
}

void ParticleEmitter::Emit(int count, float invDeltaTime)
{
    // Before the first particles the previous position may lie elsewhere, and the difference would
    // give them a false velocity.
    if (m_FirstEmission)
    {
        ResetEmitterPosition();
        m_FirstEmission = false;
    }
    const size_t live = m_Particles.size();
    // A negative count adds nothing and the sum stops at the limit: 16200 live plus 100 asked
    // gives 16250, so 50 new records.
    const size_t n = std::min<size_t>(live + size_t(std::max(count, 0)), kMaxLegacyParticles);
    if (n <= live)
        return;
    m_Particles.resize_uninitialized(n);
    // InitParticleMotion adds to the velocity rather than setting it, so the fresh records need a
    // defined zero start.
    memset(static_cast<void*>(m_Particles.data() + live), 0, (n - live) * sizeof(Particle));
    Vector3f velocity;
    Matrix3x3f rotation;
    GetEmitVelocityAndRotation(invDeltaTime, velocity, rotation);
    InitNewParticles(m_Particles, velocity, rotation, live);
}

void ParticleEmitter::GetEmitVelocityAndRotation(float invDeltaTime, Vector3f& velocity, Matrix3x3f& rotation) const
{
    const GameObject* go = GetGameObject();
    const Transform* transform = go != nullptr ? go->GetTransform() : nullptr;
    if (m_UseWorldSpace)
    {
        const Vector3f current = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
        if (transform != nullptr)
            QuaternionToMatrix3x3(transform->GetRotation(), rotation);
        else
            rotation = Matrix3x3f::identity;
        // Moving 1 unit in 0.02 s is 50 units per second, of which the default scale of 0.05
        // passes on 2.5. EmitPerFrame must have shifted the previous position before this.
        velocity = rotation.MultiplyVector3(m_LocalVelocity) + m_WorldVelocity +
                   (current - m_PreviousEmitterPosition) * invDeltaTime * m_EmitterVelocityScale;
    }
    else
    {
        // Local particles follow the emitter's transform, so the local velocity is used as it is,
        // the world velocity is brought into that space and the emitter's movement adds nothing.
        rotation = Matrix3x3f::identity;
        velocity = m_LocalVelocity + (transform != nullptr ? transform->InverseTransformDirection(m_WorldVelocity) : m_WorldVelocity);
    }
}

void ParticleEmitter::InitParticleEnergy(Rand& rand, Particle& p, float deltaTime) const
{
    const float r = rand.GetFloat();
    const float e = m_MinEnergy * r + m_MaxEnergy * (1.0f - r);
    p.startEnergy = e > 0.0f ? std::min(e, 1e20f) : 0.0f;
    // The extra step makes up for the ageing the animator applies in the same frame. startEnergy
    // leaves it out, so energy / startEnergy can begin slightly above 1, which LegacyTileFrame
    // clamps.
    p.energy = p.startEnergy + deltaTime + 0.001f;
}

void ParticleEmitter::InitParticleStart(Rand& rand, Particle& p, const Vector3f& velocity, float deltaTime) const
{
    // Spreads the births over the frame: the first draw gives a flight time of up to one step, the
    // second a point on the emitter's path. Without them the particles would come out in clumps.
    p.position = m_PreviousEmitterPosition + velocity * ((1.0f - rand.GetFloat()) * deltaTime);
    p.position += (m_EmitterPosition - m_PreviousEmitterPosition) * rand.GetFloat();
}

// Adds a random velocity from a ball stretched per axis by m_RndVelocity and turned by the given
// rotation. Separate statements fix the order of the draws, which function arguments would leave
// open.
void ParticleEmitter::InitParticleMotion(Rand& rand, Particle& p, const Matrix3x3f& rotation) const
{
    const float u = 1.0f - 2.0f * rand.GetFloat();
    const float phi = (1.0f - rand.GetFloat()) * kLegacyTwoPi;
    // The cube root spreads points evenly through the ball: a draw of 0.125 gives radius 0.5, and
    // a ball of half the radius holds one eighth of the volume.
    const float rho = std::cbrt(rand.GetFloat());
    const float ring = std::sqrt(std::max(0.0f, 1.0f - u * u)) * rho;
    p.velocity += rotation.MultiplyVector3(Vector3f(ring * std::cos(phi) * m_RndVelocity.x, ring * std::sin(phi) * m_RndVelocity.y,
                                                    u * rho * m_RndVelocity.z));
    // No number is drawn when random rotation is off, so the flag shifts the sequence for the
    // draws that follow.
    p.rotation = m_RndRotation ? (1.0f - rand.GetFloat()) * kLegacyTwoPi : 0.0f;
    p.angularVelocity = (m_AngularVelocity + m_RndAngularVelocity * (1.0f - 2.0f * rand.GetFloat())) / 360.0f * 2.0f * 3.1415927f;
}

void ParticleEmitter::InitParticleLook(Rand& rand, Particle& p) const
{
    p.color = ColorRGBA32(255, 255, 255, 255);
    const float r = rand.GetFloat();
    p.size = m_MinSize * r + m_MaxSize * (1.0f - r);
}

void UpdateAllParticleEmitters()
{
    ParticleEmitterLink& head = EmitterListHead();
    // No emitter listed: the frame skips this until the first one joins.
    if (head.next == &head)
    {
        GetIdlePlayerLoopHooks().updateParticleEmitters = &UpdateAllParticleEmitters;
        return;
    }
    const float deltaTime = GetParticleTimeValues().deltaTime;
    if (!(deltaTime >= 1e-4f))
        return;
    for (ParticleEmitterLink* link = head.next; link != &head;)
    {
        ParticleEmitterLink* next = link->next;
        // A script called from this update (a collision message) may destroy or deactivate the
        // next emitter: the walk stops rather than follow a freed or unlinked link.
        ParticleEmitter* nextOwner = next != &head ? next->owner : nullptr;
        const int nextID = nextOwner != nullptr ? nextOwner->GetInstanceID() : 0;
        link->owner->UpdateEmitter(deltaTime);
        // The ID is checked first: only if the lookup still yields the same object may its link be
        // read.
        if (nextOwner != nullptr && (FindObjectById(nextID) != nextOwner || !next->IsLinked()))
            break;
        link = next;
    }
}

// A snapshot of borrowed pointers: later changes to the list do not reach it, and an emitter
// destroyed meanwhile leaves its entry dangling.
std::vector<ParticleEmitter*> ListedParticleEmitters()
{
    std::vector<ParticleEmitter*> emitters;
    ParticleEmitterLink& head = EmitterListHead();
    for (ParticleEmitterLink* link = head.next; link != &head; link = link->next)
        emitters.push_back(link->owner);
    return emitters;
}

Pipeline::Pipeline(MemLabel label, ObjectCreationMode mode) : Super(label, mode)
{
}

template<class TransferFunction>
void Pipeline::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(Pipeline)
