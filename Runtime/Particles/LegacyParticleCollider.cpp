/*
 * Collides an emitter's particles with the physics world, one pass per call over the array the
 * emitter hands in. Update casts each particle's last step as a ray in world space, writes the
 * bounced position and velocity back in the particles' own space, then takes off energy and kills.
 * It has to run after the particles have moved, because the ray is rebuilt by stepping back along
 * the velocity. Collision messages run other code in mid-pass, so the pass looks its objects up
 * again by ID afterwards.
 */
#include "Runtime/Particles/LegacyParticleCollider.h"
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Physics/Interface/RaycastInterface.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS(WorldParticleCollider)
KYREL_REGISTER_BUILT_CLASS(WorldParticleCollider)

namespace
{
GameObject* GameObjectOfCollider(int instanceID)
{
    Component* component = dynamic_cast<Component*>(FindObjectById(instanceID));
    return component != nullptr ? component->GetGameObject() : nullptr;
}
} // namespace

WorldParticleCollider::WorldParticleCollider(MemLabel label, ObjectCreationMode mode) : Super(label, mode)
{
    ResetFields();
}

void WorldParticleCollider::ResetFields()
{
    Super::ResetFields();
    m_BounceFactor = 0.5f;
    m_CollisionEnergyLoss = 0.0f;
    m_CollidesWith = 0xFFFFFFFFu;
    m_SendCollisionMessage = false;
    m_MinKillVelocity = 0.0f;
}

template<class TransferFunction>
void WorldParticleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferFields(transfer);
}

template<class TransferFunction>
void WorldParticleCollider::TransferFields(TransferFunction& transfer)
{
    if constexpr (!TransferFunction::kIsRemapping)
    {
        transfer.Transfer(m_BounceFactor, "m_BounceFactor");
        transfer.Transfer(m_CollisionEnergyLoss, "m_CollisionEnergyLoss");
        // The type tree shows the mask as a BitField holding m_Bits, while the other backends move
        // the bare value under the inner name.
        if constexpr (TransferFunction::kIsTypeTreeBuilder)
        {
            transfer.BeginField("m_CollidesWith", "BitField", &m_CollidesWith, 0);
            transfer.Transfer(m_CollidesWith, "m_Bits");
            transfer.EndField();
        }
        else
            transfer.Transfer(m_CollidesWith, "m_Bits");
        transfer.Transfer(m_SendCollisionMessage, "m_SendCollisionMessage");
        transfer.Align();
        transfer.Transfer(m_MinKillVelocity, "m_MinKillVelocity");
    }
}

IMPLEMENT_OBJECT_SERIALIZE(WorldParticleCollider)
template void WorldParticleCollider::TransferFields(BinaryReadTransfer&);
template void WorldParticleCollider::TransferFields(BinaryWriteTransfer&);

bool WorldParticleCollider::Update(ParticleEmitter& emitter, LegacyParticleArray& particles, EmitterSharedInfo& info, float deltaTime)
{
    const float dt = deltaTime;
    // Squared once so the loop can compare it with SqrMagnitude without a square root; at the
    // default 0 no speed is below it.
    const float killSpeed2 = m_MinKillVelocity * m_MinKillVelocity;
    GameObject* own = GetGameObject();
    const bool local = !info.useWorldSpace;
    Matrix4x4f toWorld = Matrix4x4f::identity;
    Matrix3x3f rotation = Matrix3x3f::identity;
    Vector3f translation(0, 0, 0);
    if (local && own != nullptr && own->GetTransform() != nullptr)
    {
        toWorld = own->GetTransform()->GetLocalToWorldMatrixNoScale();
        rotation.FromMatrix4x4(toWorld);
        translation = toWorld.GetPosition();
    }
    const int emitterID = emitter.GetInstanceID();
    const int colliderID = GetInstanceID();
    const int ownID = own != nullptr ? own->GetInstanceID() : 0;

    for (size_t i = 0; i < particles.size();)
    {
        Particle& p = particles[i];
        Vector3f position = p.position, velocity = p.velocity;
        if (local)
        {
            position = rotation.MultiplyVector3(position) + translation;
            velocity = rotation.MultiplyVector3(velocity);
        }
        const Vector3f d = velocity * dt;
        // The particle has already moved, so the ray starts one step back: at velocity (0, -10, 0)
        // and 0.02 s it starts 0.2 above the current position.
        const Vector3f origin = position - d;
        const float length = Magnitude(d);
        IRaycast* raycast = length < 1e-5f ? nullptr : GetRaycastInterface();
        RaycastHitInfo hit;
        // The reach adds half the size, so the particle's edge hits rather than its centre; a step
        // under 1e-5 has no usable direction and skips the cast.
        if (raycast == nullptr || !raycast->Raycast(origin, d / length, m_CollidesWith, hit, p.size * 0.5f + length))
        {
            ++i;
            continue;
        }
        // Damps, then mirrors about the surface: (0, -10, 0) with factor 0.5 becomes (0, -5, 0),
        // and on a floor with normal (0, 1, 0) the result is (0, 5, 0).
        Vector3f bounced = velocity * m_BounceFactor;
        bounced = bounced - hit.normal * (2.0f * Dot(bounced, hit.normal));
        Vector3f placed = hit.point + hit.normal * (p.size * 0.51f);
        if (local)
        {
            // The matrix has no scale, so the transpose of its rotation is the inverse that leads
            // back to local space.
            placed = rotation.MultiplyVector3Transpose(placed - translation);
            bounced = rotation.MultiplyVector3Transpose(bounced);
        }
        p.position = placed;
        p.velocity = bounced;
        if (m_SendCollisionMessage)
        {
            if (GameObject* other = GameObjectOfCollider(hit.colliderInstanceID))
            {
                const int otherID = other->GetInstanceID();
                own->SendMessageToComponents(kOnParticleCollision, MessagePayload::ObjectOfClass(kClassID_GameObject, other));
                // The handlers may have destroyed either object, the emitter or this collider.
                GameObject* stillOther = dynamic_cast<GameObject*>(FindObjectById(otherID));
                GameObject* stillOwn = dynamic_cast<GameObject*>(FindObjectById(ownID));
                if (stillOther != nullptr && stillOwn != nullptr)
                    stillOther->SendMessageToComponents(kOnParticleCollision, MessagePayload::ObjectOfClass(kClassID_GameObject, stillOwn));
                if (FindObjectById(emitterID) != &emitter || FindObjectById(colliderID) != this)
                    return false;
                if (i >= particles.size())
                    break;
            }
        }
        // Fetched again because a message handler may have changed the array, which could leave p
        // dangling.
        Particle& q = particles[i];
        q.energy -= m_CollisionEnergyLoss;
        if (!(q.energy > 0.0f) || SqrMagnitude(q.velocity) < killSpeed2)
        {
            // The last record now sits at i, so i stays put and that record is tested next.
            KillLegacyParticle(particles, i);
            continue;
        }
        info.aabb.Encapsulate(q.position);
        ++i;
    }
    return true;
}
