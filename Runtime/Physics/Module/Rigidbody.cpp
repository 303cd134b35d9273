/*
 * Ties each Rigidbody to an actor of the physics kit and carries poses both ways between that
 * actor and the Transform. Settings live in fields and are mirrored to the actor when there is
 * one, so a body can be configured before its actor exists. The actor sits in the main scene while
 * the object is active and in the inactive scene otherwise. The fixed step simulates, copies awake
 * actors' poses to their Transforms with parents first, then dispatches messages; the
 * interpolation pass writes smoothed poses in between. The lists shared by these passes hold raw
 * pointers, so a body must leave them before it dies.
 */
#include "Runtime/Physics/Module/Rigidbody.h"
#include <algorithm>
#include <iterator>
#include <cmath>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Physics/Module/Collider.h"
#include "Runtime/Physics/Module/KitConversions.h"
#include "Runtime/Physics/Module/PhysicsManager.h"
#include "Runtime/Physics/Module/PhysicsMessages.h"
#include "Runtime/Physics/Module/PhysicsMessages.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "Runtime/Player/Interface/PlayerLoopHooks.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Transform/Transform.h"

using physicskit::Actor;
using physicskit::ActorDesc;
using physicskit::BodyDesc;
using physicskit::Mat34;
using physicskit::Quat;
using physicskit::Scene;
using physicskit::Shape;
using physicskit::Vec3;

IMPLEMENT_CLASS_WITH_CALLBACKS(Rigidbody, &Rigidbody::InitializeClass, nullptr, nullptr)
KYREL_REGISTER_BUILT_CLASS(Rigidbody)

namespace
{
// Depths 0 to 62 have a list each; 63 and anything deeper share the last one, where parents are no
// longer sure to come first.
const int kDepthListCount = 64;
const float kBodyWakeTime = 0.39999998f;
// Bits 1 to 6. The stored constraints use the same bit positions as the kit's body flags, so they
// are copied across without translation, and this mask keeps them from touching other flags.
const uint32_t kConstraintBits = 0x7E;

// Bodies by hierarchy depth, parents before children; the interpolated bodies, newest first.
std::vector<Rigidbody*> s_DepthLists[kDepthListCount];
// Each record is owned by its body, which has to erase the pointer here before deleting the
// record.
std::vector<RigidbodyInterpolationRecord*> s_InterpolatedBodies;
// While this is null, GetPhysicsTimeValues hands out default-constructed values.
PhysicsTimeSource s_PhysicsTimeSource = nullptr;

void HandleRigidbodyTransformChanged(Object* receiver, int, const MessagePayload& payload)
{
    static_cast<Rigidbody*>(receiver)->OnTransformChanged(payload.GetInt());
}

// The payload carries the address of the sender's RootMotionData as an integer. The body works on
// that struct in place, so setting its handled flag is visible to the sender.
void HandleRigidbodyAnimatorMove(Object* receiver, int, const MessagePayload& payload)
{
    if (payload.data != 0)
        static_cast<Rigidbody*>(receiver)->OnAnimatorMove(*reinterpret_cast<RootMotionData*>(payload.data));
}


Scene* RigidbodySceneFor(bool mainScene)
{
    return mainScene ? GetPhysicsScene() : GetInactivePhysicsScene();
}

void SetTransformMessagesEnabledOnManager(bool enabled)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->SetTransformMessagesEnabled(enabled);
}
} // namespace

void SetPhysicsTimeSource(PhysicsTimeSource source)
{
    s_PhysicsTimeSource = source;
}

PhysicsTimeValues GetPhysicsTimeValues()
{
    return s_PhysicsTimeSource != nullptr ? s_PhysicsTimeSource() : PhysicsTimeValues();
}

// No actor is made here: AwakeAfterLoad creates it once the fields have their values.
Rigidbody::Rigidbody(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_Actor(nullptr), m_Mass(1.0f), m_Drag(0.0f), m_AngularDrag(0.05f), m_InMainScene(true), m_UseGravity(true),
      m_IsKinematic(false), m_Constraints(0), m_CollisionDetection(0), m_AppliedCollisionDetection(0), m_Interpolate(0),
      m_MovedAsKinematic(0), m_Interpolation(nullptr)
{
}

// The colliders lose their shapes without getting new ones, since the body they would attach to is
// going away.
Rigidbody::~Rigidbody()
{
    ReleaseActor(false);
    UnlinkRigidbodyDepth(*this);
    ForgetPhysicsReportsOf(this);
}

void Rigidbody::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnTransformChanged, &HandleRigidbodyTransformChanged, kMessageArgInt);
    RegisterMessageHandler(kClassID, kOnAnimatorMoveBuiltin, &HandleRigidbodyAnimatorMove, kMessageArgRootMotion);
}

Transform* Rigidbody::GetTransformPtr() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

Rigidbody* FindAttachedBody(const Component& collider)
{
    GameObject* gameObject = collider.GetGameObject();
    if (gameObject == nullptr)
        return nullptr;
    return static_cast<Rigidbody*>(FindComponentInParents(*gameObject, kClassID_Rigidbody));
}

// ---- Actor life ------------------------------------------------------------------------------

void Rigidbody::CreateActor(bool active)
{
    // An actor already in the requested scene is left alone, so repeated calls neither recreate it
    // nor push settings to it.
    if (m_Actor != nullptr && m_InMainScene == active)
        return;
    // Without the SDK or the target scene nothing changes: an existing actor stays where it is and
    // m_InMainScene keeps describing it.
    Scene* scene = RigidbodySceneFor(active);
    if (GetPhysicsSDK() == nullptr || scene == nullptr)
        return;
    BodyDesc body;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // Kept within 1 to 255: a setting of 0 becomes 1 and 300 becomes 255.
    if (manager != nullptr)
        body.solverIterationCount = std::clamp(manager->GetSolverIterationCount(), 1, 255);
    if (m_Actor != nullptr)
    {
        // Moving between scenes keeps the body's velocities, mass and flags.
        const Mat34 pose = m_Actor->getGlobalPose();
        // The pose and body state have to be read before ReleaseActor destroys the actor. That
        // call also drops the interpolation record and the depth link; the record is remade at the
        // end of this method, the link by AwakeAfterLoad.
        m_Actor->saveBodyToDesc(body);
        ReleaseActor(true);
        ActorDesc desc;
        desc.globalPose = pose;
        desc.body = &body;
        desc.userData = this;
        m_Actor = scene->createActor(desc);
        WakePhysicsSteps();
    }
    else
    {
        // This descriptor has no shapes to derive an inertia from, so it is given outright, with
        // the same unit value that UpdateMassDistribution falls back to. The pose stays at its
        // default until SyncActorPoseFromTransform sets it.
        body.massSpaceInertia = Vec3{1, 1, 1};
        body.mass = std::max(m_Mass, kMinimumMass);
        body.linearDamping = m_Drag;
        body.angularDamping = m_AngularDrag;
        // The kit stores gravity the other way round, as a disable bit, so m_UseGravity true
        // leaves that bit clear.
        body.flags = (m_UseGravity ? 0u : uint32_t(physicskit::kBodyDisableGravity)) |
                     (m_IsKinematic ? uint32_t(physicskit::kBodyKinematic) : 0u) | (uint32_t(m_Constraints) & kConstraintBits);
        ActorDesc desc;
        desc.body = &body;
        desc.userData = this;
        m_Actor = scene->createActor(desc);
        WakePhysicsSteps();
    }
    m_InMainScene = active;
    // The collision group belongs to the actor, so a new one needs it worked out again from the
    // object's message mask.
    if (m_Actor != nullptr && active)
    {
        GameObject* gameObject = GetGameObject();
        SupportedMessagesChanged(gameObject != nullptr ? gameObject->GetSupportedMessages() : 0);
    }
    UpdateInterpolationRecord();
}

// Takes down all that hangs on the actor: shapes first, then the actor, then the interpolation
// record and the depth link. The last two are handled even when there is no actor.
void Rigidbody::ReleaseActor(bool reattachColliders)
{
    if (m_Actor != nullptr)
    {
        // The colliders are gathered before the first release, because releasing shapes may alter
        // the array being walked. Shapes without an owning collider are passed over.
        std::vector<Collider*> colliders;
        for (int i = 0; i < m_Actor->getNbShapes(); ++i)
            if (Collider* collider = static_cast<Collider*>(m_Actor->getShapes()[i]->userData))
                colliders.push_back(collider);
        for (Collider* collider : colliders)
            collider->ReleaseShape();
        // m_Actor is cleared before the kit destroys the actor, so nothing that runs from here on
        // can reach the dying actor through this body.
        Actor* actor = m_Actor;
        m_Actor = nullptr;
        actor->getScene().releaseActor(*actor);
        if (reattachColliders)
            for (Collider* collider : colliders)
            {
                GameObject* gameObject = collider->GetGameObject();
                // Colliders that are disabled or on an inactive object stay without a shape.
                if (gameObject != nullptr && gameObject->IsActive() && collider->GetEnabled())
                    collider->EnsureShape();
            }
    }
    if (m_Interpolation != nullptr)
    {
        s_InterpolatedBodies.erase(std::remove(s_InterpolatedBodies.begin(), s_InterpolatedBodies.end(), m_Interpolation),
                                   s_InterpolatedBodies.end());
        delete m_Interpolation;
        m_Interpolation = nullptr;
    }
    m_AppliedCollisionDetection = m_CollisionDetection;
    UnlinkRigidbodyDepth(*this);
}

// Keeps one rule: a record exists exactly while interpolation is chosen and the actor is in the
// main scene. It must therefore be called after a change to the mode, the scene or the actor.
void Rigidbody::UpdateInterpolationRecord()
{
    const bool wanted = m_Interpolate != kNoInterpolation && m_InMainScene && m_Actor != nullptr;
    if (wanted && m_Interpolation == nullptr)
    {
        // The record starts with pending set to 1 because its previous pose is only a placeholder;
        // InterpolateRigidbodies skips it until a fixed step has stored a real pose.
        m_Interpolation = new RigidbodyInterpolationRecord{Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), this, 1};
        s_InterpolatedBodies.insert(s_InterpolatedBodies.begin(), m_Interpolation);
        WakePhysicsSteps();
    }
    else if (!wanted && m_Interpolation != nullptr)
    {
        s_InterpolatedBodies.erase(std::remove(s_InterpolatedBodies.begin(), s_InterpolatedBodies.end(), m_Interpolation),
                                   s_InterpolatedBodies.end());
        delete m_Interpolation;
        m_Interpolation = nullptr;
    }
}

// Brings the actor in line with the fields, the Transform and the hierarchy. The order matters:
// the actor must exist before settings and pose are pushed to it, and before the colliders are
// told to rebuild on it.
void Rigidbody::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    GameObject* gameObject = GetGameObject();
    const bool active = gameObject != nullptr && gameObject->IsActive();
    const bool hadActor = m_Actor != nullptr;
    CreateActor(active);
    // The fields may have changed under an existing actor, so each one is sent through its setter
    // again. Right after a load from disk this is skipped, and a first actor takes mass, damping,
    // gravity, kinematic state and constraints from its descriptor.
    if ((mode & kDidLoadFromDisk) == 0)
    {
        SetIsKinematic(m_IsKinematic);
        SetMass(m_Mass);
        SetDrag(m_Drag);
        SetAngularDrag(m_AngularDrag);
        SetUseGravity(m_UseGravity);
        SetCollisionDetectionMode(m_CollisionDetection);
        SetConstraints(m_Constraints);
    }
    UpdateInterpolationRecord();
    // The actor of an inactive object is not moved; it takes the Transform's pose when the object
    // is activated.
    if (active)
        SyncActorPoseFromTransform();
    // The simulation drives a body that isn't kinematic, so the mark that makes PhysicsFixedStep
    // leave its Transform alone must not linger.
    if (m_Actor != nullptr && !m_Actor->readBodyFlag(physicskit::kBodyKinematic))
        m_MovedAsKinematic = 0;
    // Colliders need rebuilding on activation, or when this call gave the body its first actor in
    // the main scene. Other awakes, such as an edited setting, leave them as they are.
    if (((mode & kActivateAwake) != 0 || (!hadActor && m_Actor != nullptr && m_InMainScene)) && gameObject != nullptr)
    {
        // Colliders of the object and its children rebuild their shapes on this actor.
        std::vector<Transform*> pending{gameObject->GetTransform()};
        // Walks the whole subtree with an explicit stack instead of recursion. It does not stop at
        // nested bodies, so their colliders get the message too.
        while (!pending.empty())
        {
            Transform* transform = pending.back();
            pending.pop_back();
            if (transform == nullptr)
                continue;
            if (GameObject* child = transform->GetGameObject())
                child->SendMessageToComponents(kForceRecreateCollider, MessagePayload::None());
            for (int i = 0; i < transform->GetChildCount(); ++i)
                pending.push_back(transform->GetChild(i));
        }
    }
    // The depth is the number of ancestors: a root has 0, its grandchild 2. Only bodies with an
    // actor in the main scene are listed, so the fixed step never visits inactive ones.
    UnlinkRigidbodyDepth(*this);
    if (m_InMainScene && m_Actor != nullptr)
    {
        Transform* transform = GetTransformPtr();
        int depth = 0;
        for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr; parent = parent->GetParent())
            ++depth;
        SetRigidbodyDepth(*this, depth);
    }
}

void Rigidbody::Deactivate(int operation)
{
    Super::Deactivate(operation);
    // Operation 3: the object is being destroyed; the destructor releases the actor.
    if (operation != 3)
        CreateActor(false);
    // Still needed after CreateActor: that call is skipped on destruction and returns early when
    // the actor is already in the inactive scene.
    UnlinkRigidbodyDepth(*this);
}

void Rigidbody::CheckConsistency()
{
    Super::CheckConsistency();
    // Guards values that reached the field without SetMass. SetMass itself stores what it is
    // given, which is why the places that hand m_Mass to the kit apply the same floor again.
    m_Mass = std::max(m_Mass, kMinimumMass);
}

// With an actor the defaults go through the setters, so the actor changes along with the fields;
// without one, writing the fields is enough.
void Rigidbody::ResetFields()
{
    Super::ResetFields();
    if (m_Actor != nullptr)
    {
        SetMass(1.0f);
        SetAngularDrag(0.05f);
        SetDrag(0.0f);
        SetConstraints(0);
        SetIsKinematic(false);
        SetUseGravity(true);
        SetCollisionDetectionMode(0);
    }
    else
    {
        m_Mass = 1.0f;
        m_Drag = 0.0f;
        m_AngularDrag = 0.05f;
        m_Constraints = 0;
        m_IsKinematic = false;
        m_UseGravity = true;
        m_CollisionDetection = 0;
        m_AppliedCollisionDetection = 0;
    }
    m_MovedAsKinematic = 0;
    m_Interpolate = kNoInterpolation;
    UpdateInterpolationRecord();
}

// Picks the actor's group from the two lowest message bits, bit 0 winning: a mask of 3 gives group
// 2, a mask of 2 gives group 1, and a mask of 32 gives group 0.
void Rigidbody::SupportedMessagesChanged(uint32_t mask)
{
    Super::SupportedMessagesChanged(mask);
    if (m_Actor != nullptr)
        m_Actor->setGroup((mask & 1u) != 0 ? 2 : (mask & 2u) != 0 ? 1 : 0);
}

// Places the actor where the Transform is, without regard to what the simulation was doing.
void Rigidbody::SyncActorPoseFromTransform()
{
    Transform* transform = GetTransformPtr();
    if (m_Actor == nullptr || transform == nullptr)
        return;
    const Mat34 pose = MakeKitPose(transform->GetPosition(), transform->GetRotation());
    m_Actor->setGlobalPose(pose);
    if (m_Actor->readBodyFlag(physicskit::kBodyKinematic))
    {
        // A kinematic actor also gets the pose as its move target, so that it does not head for an
        // older one. The mark then tells the fixed step that the Transform is the source of this
        // pose and needs no writing back.
        m_Actor->moveGlobalPose(pose);
        m_MovedAsKinematic = 1;
    }
}

// ---- Settings --------------------------------------------------------------------------------

void Rigidbody::UpdateMassDistribution()
{
    // In the inactive scene the distribution is left alone, and SetMass sets the plain mass there
    // instead.
    if (m_Actor == nullptr || !m_InMainScene)
        return;
    // Looks for at least one shape that may carry mass. Triggers, ray colliders and wheels do not
    // count; a shape without an owner does, unless it is a trigger.
    bool massBearing = false;
    for (int i = 0; i < m_Actor->getNbShapes() && !massBearing; ++i)
    {
        const Shape* shape = m_Actor->getShapes()[i];
        const Object* owner = static_cast<const Object*>(shape->userData);
        const bool trigger = (shape->getFlags() & physicskit::kShapeTriggerEnable) != 0;
        massBearing = !trigger && (owner == nullptr || (owner->GetClassID() != kClassID_RaycastCollider && owner->GetClassID() != kClassID_WheelCollider));
    }
    if (massBearing && m_Actor->updateMassFromShapes(0.0f, std::max(m_Mass, kMinimumMass)))
        return;
    // Reached when no shape bears mass or the kit could not derive the distribution. A body with
    // nothing but wheels, for example, gets its centre of mass at the origin and an inertia of 1
    // about each axis.
    m_Actor->setMass(std::max(m_Mass, kMinimumMass));
    m_Actor->setCMassOffsetLocalPosition(Vec3{0, 0, 0});
    m_Actor->setMassSpaceInertiaTensor(Vec3{1, 1, 1});
}

void Rigidbody::SetMass(float mass)
{
    m_Mass = mass;
    if (m_Actor == nullptr)
        return;
    // A mass of 0 would make the kit body static: the smallest allowed mass stands in for it.
    if (m_InMainScene)
        UpdateMassDistribution();
    else
        m_Actor->setMass(std::max(mass, kMinimumMass));
}

// With an actor this is the kit's value, which can differ from m_Mass: the field keeps the mass as
// given, while the actor gets at least kMinimumMass.
float Rigidbody::GetMass() const
{
    return m_Actor != nullptr ? m_Actor->getMass() : m_Mass;
}

void Rigidbody::SetDrag(float drag)
{
    m_Drag = drag;
    if (m_Actor != nullptr)
        m_Actor->setLinearDamping(drag);
}

float Rigidbody::GetDrag() const
{
    return m_Actor != nullptr ? m_Actor->getLinearDamping() : m_Drag;
}

void Rigidbody::SetAngularDrag(float drag)
{
    m_AngularDrag = drag;
    if (m_Actor != nullptr)
        m_Actor->setAngularDamping(drag);
}

float Rigidbody::GetAngularDrag() const
{
    return m_Actor != nullptr ? m_Actor->getAngularDamping() : m_AngularDrag;
}

void Rigidbody::SetUseGravity(bool use)
{
    m_UseGravity = use;
    if (m_Actor == nullptr)
        return;
    // Scripts set gravity every step: the same setting again keeps the flags (writing them
    // recomputes the body's mass properties) and only refreshes the gravity and, when on,
    // keeps the body awake as a change would.
    const bool unchanged = m_Actor->readBodyFlag(physicskit::kBodyDisableGravity) != use;
    // The flag read above means gravity is off, so it differs from use exactly when nothing
    // changes: flag clear (false) and use true compare unequal, hence unchanged.
    if (unchanged)
        m_Actor->refreshGravity();
    else if (use)
        m_Actor->clearBodyFlag(physicskit::kBodyDisableGravity);
    else
        m_Actor->raiseBodyFlag(physicskit::kBodyDisableGravity);
    // Turning gravity off does not wake a resting body.
    if (use)
        m_Actor->wakeUp(kBodyWakeTime);
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (m_Actor != nullptr)
    {
        if (kinematic)
            m_Actor->raiseBodyFlag(physicskit::kBodyKinematic);
        else
            m_Actor->clearBodyFlag(physicskit::kBodyKinematic);
    }
    // A kinematic change does not affect whether a record is wanted, but clearing the mark below
    // does matter: the fixed step may write the actor's pose to the Transform again until the
    // Transform next drives it.
    UpdateInterpolationRecord();
    m_MovedAsKinematic = 0;
}

bool Rigidbody::GetIsKinematic() const
{
    return m_Actor != nullptr ? m_Actor->readBodyFlag(physicskit::kBodyKinematic) : m_IsKinematic;
}

void Rigidbody::SetConstraints(int constraints)
{
    const uint32_t next = uint32_t(constraints) & kConstraintBits;
    if (m_Actor != nullptr)
    {
        // Compares the actor's own bits with the new ones. Going from 0x70 to 0x10 leaves 0x60
        // released and wakes the body; going from 0x10 to 0x70 releases nothing and lets it rest.
        const uint32_t before = m_Actor->getBodyFlags() & kConstraintBits;
        // Releasing a constraint may let a resting body move again.
        if ((before & ~next) != 0)
            m_Actor->wakeUp(kBodyWakeTime);
        // All constraint bits are cleared before the new ones are raised, since raising alone
        // could only add to the old set.
        m_Actor->clearBodyFlag(kConstraintBits);
        m_Actor->raiseBodyFlag(next);
    }
    m_Constraints = int32_t(next);
}

// Changes only the rotation bits and passes the rest through, so position constraints survive.
void Rigidbody::SetFreezeRotation(bool freeze)
{
    uint32_t flags = m_Actor != nullptr ? (m_Actor->getBodyFlags() & kConstraintBits) : uint32_t(m_Constraints);
    flags = freeze ? (flags | physicskit::kBodyFrozenRot) : (flags & ~uint32_t(physicskit::kBodyFrozenRot));
    SetConstraints(int(flags));
}

void Rigidbody::SetCollisionDetectionMode(int mode)
{
    // The comparison is with the applied mode, not the stored one. AwakeAfterLoad passes
    // m_CollisionDetection itself, so a test against that field would always match and a changed
    // mode would never reach the actor.
    if (mode == m_AppliedCollisionDetection)
        return;
    m_CollisionDetection = mode;
    m_AppliedCollisionDetection = mode;
    if (m_Actor == nullptr)
        return;
    // The colliders rebuild their shapes, which applies the continuous-collision settings.
    std::vector<Collider*> colliders;
    // Gathered first, because each rebuild may change the actor's shape array.
    for (int i = 0; i < m_Actor->getNbShapes(); ++i)
        if (Collider* collider = static_cast<Collider*>(m_Actor->getShapes()[i]->userData))
            colliders.push_back(collider);
    for (Collider* collider : colliders)
        collider->RebuildShape();
    // Any mode other than 0 uses the same motion threshold.
    m_Actor->setCCDMotionThreshold(mode != 0 ? 0.01f : 0.0f);
}

void Rigidbody::SetInterpolation(int mode)
{
    // Out-of-range modes are pulled in rather than refused: -1 becomes 0 and 5 becomes 2.
    m_Interpolate = uint8_t(std::clamp(mode, 0, 2));
    UpdateInterpolationRecord();
}

Vector3f Rigidbody::GetVelocity() const
{
    return m_Actor != nullptr ? FromKit(m_Actor->getLinearVelocity()) : Vector3f(0, 0, 0);
}

// Velocities have no field behind them: without an actor the value is dropped, and the getters
// return zero.
void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    if (m_Actor != nullptr)
        m_Actor->setLinearVelocity(ToKit(velocity));
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    return m_Actor != nullptr ? FromKit(m_Actor->getAngularVelocity()) : Vector3f(0, 0, 0);
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (m_Actor != nullptr)
        m_Actor->setAngularVelocity(ToKit(velocity));
}

// This is the simulated position, which can differ from the Transform's while interpolation is
// smoothing it. Without an actor the result is the origin, not the Transform's position.
Vector3f Rigidbody::GetPosition() const
{
    return m_Actor != nullptr ? FromKit(m_Actor->getGlobalPosition()) : Vector3f(0, 0, 0);
}

Quaternionf Rigidbody::GetRotation() const
{
    return m_Actor != nullptr ? FromKitQuat(m_Actor->getGlobalOrientationQuat()) : Quaternionf(0, 0, 0, 1);
}

Vector3f Rigidbody::GetCenterOfMass() const
{
    return m_Actor != nullptr ? FromKit(m_Actor->getCMassLocalPosition()) : Vector3f(0, 0, 0);
}

// This and the three methods after it ignore kinematic bodies, which are driven by poses and not
// by forces. The relative variants take their vector in the body's own axes.
void Rigidbody::AddForce(const Vector3f& force, int mode)
{
    if (m_Actor != nullptr && !m_Actor->readBodyFlag(physicskit::kBodyKinematic))
        m_Actor->addForce(ToKit(force), mode, true);
}

void Rigidbody::AddRelativeForce(const Vector3f& force, int mode)
{
    if (m_Actor != nullptr && !m_Actor->readBodyFlag(physicskit::kBodyKinematic))
        m_Actor->addLocalForce(ToKit(force), mode, true);
}

void Rigidbody::AddTorque(const Vector3f& torque, int mode)
{
    if (m_Actor != nullptr && !m_Actor->readBodyFlag(physicskit::kBodyKinematic))
        m_Actor->addTorque(ToKit(torque), mode, true);
}

void Rigidbody::AddRelativeTorque(const Vector3f& torque, int mode)
{
    if (m_Actor != nullptr && !m_Actor->readBodyFlag(physicskit::kBodyKinematic))
        m_Actor->addLocalTorque(ToKit(torque), mode, true);
}

// ---- Poses -----------------------------------------------------------------------------------

// Without an actor (the kit refused it) the pose setters do nothing.
void Rigidbody::SetPosition(const Vector3f& position)
{
    if (m_Actor == nullptr)
        return;
    // A kinematic actor is both placed and given the same move target, so the jump is complete at
    // once. The mark is cleared because the pose came from outside the Transform, and the fixed
    // step has to copy it there.
    if (m_Actor->readBodyFlag(physicskit::kBodyKinematic))
    {
        m_Actor->setGlobalPosition(ToKit(position));
        m_Actor->moveGlobalPosition(ToKit(position));
        m_MovedAsKinematic = 0;
        return;
    }
    // Holds interpolation off until the next fixed step, so the jump is not smeared into a glide
    // from the old position.
    if (m_Interpolation != nullptr)
        m_Interpolation->pending = 1;
    m_Actor->setGlobalPosition(ToKit(position));
}

void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    if (m_Actor == nullptr)
        return;
    if (m_Actor->readBodyFlag(physicskit::kBodyKinematic))
    {
        m_Actor->setGlobalOrientationQuat(ToKitQuat(rotation));
        m_Actor->moveGlobalOrientationQuat(ToKitQuat(rotation));
        m_MovedAsKinematic = 0;
        return;
    }
    if (m_Interpolation != nullptr)
        m_Interpolation->pending = 1;
    m_Actor->setGlobalOrientationQuat(ToKitQuat(rotation));
}

// Unlike SetPosition, a kinematic actor gets only a move target and travels there during the next
// step. A dynamic one is placed at once, but pending stays untouched, so interpolation still
// blends towards the new position.
void Rigidbody::MovePosition(const Vector3f& position)
{
    if (m_Actor == nullptr)
        return;
    if (m_Actor->readBodyFlag(physicskit::kBodyKinematic))
    {
        m_Actor->moveGlobalPosition(ToKit(position));
        m_MovedAsKinematic = 0;
        return;
    }
    m_Actor->setGlobalPosition(ToKit(position));
}

// The rotation counterpart of MovePosition, with the same split between a move target and a direct
// placement.
void Rigidbody::MoveRotation(const Quaternionf& rotation)
{
    if (m_Actor == nullptr)
        return;
    if (m_Actor->readBodyFlag(physicskit::kBodyKinematic))
    {
        m_Actor->moveGlobalOrientationQuat(ToKitQuat(rotation));
        m_MovedAsKinematic = 0;
        return;
    }
    m_Actor->setGlobalOrientationQuat(ToKitQuat(rotation));
}

// Applies a pose that came from the Transform; the caller must have checked that there is an
// actor.
void Rigidbody::SetActorPose(const Mat34& pose, bool teleport)
{
    if (m_Actor->readBodyFlag(physicskit::kBodyKinematic))
    {
        // Without teleport a kinematic actor only gets the target and moves there through the
        // simulation. Either way the mark is set, as the Transform already holds this pose.
        if (teleport)
            m_Actor->setGlobalPose(pose);
        m_Actor->moveGlobalPose(pose);
        m_MovedAsKinematic = 1;
        return;
    }
    m_Actor->setGlobalPose(pose);
    if (m_Interpolation != nullptr)
        m_Interpolation->pending = 1;
}

void Rigidbody::OnTransformChanged(int mask)
{
    Transform* transform = GetTransformPtr();
    if (m_Actor == nullptr || transform == nullptr)
        return;
    // Kinematic and sleeping bodies get past the test below even while messages are off. The fixed
    // step doesn't write a sleeping body's own pose, so when its parent is moved its actor has to
    // follow from here.
    const bool kinematic = m_Actor->readBodyFlag(physicskit::kBodyKinematic);
    PhysicsManager* manager = GetPhysicsManagerPtr();
    // Physics itself is writing this pose.
    if (manager != nullptr && !manager->GetTransformMessagesEnabled() && !kinematic && !m_Actor->isSleeping())
        return;
    // Bit 0x10 asks for a move instead of a jump; it makes a difference only for kinematic bodies.
    const bool teleport = (mask & 0x10) == 0;
    // Starting from the actor's pose keeps the part that did not change. A position-only change
    // thus leaves the simulated rotation intact, even when the Transform shows an interpolated
    // one.
    Mat34 pose = m_Actor->getGlobalPose();
    // A scale change alone also takes the full pose from the Transform.
    const bool both = (mask & kPositionAndRotationChanged) == kPositionAndRotationChanged || (mask & kScaleChanged) != 0;
    if (both)
        pose = MakeKitPose(transform->GetPosition(), transform->GetRotation());
    else if ((mask & kRotationChanged) != 0)
        pose = MakeKitPose(FromKit(pose.t), transform->GetRotation());
    else if ((mask & kPositionChanged) != 0)
        pose.t = ToKit(transform->GetPosition());
    else
        return;
    SetActorPose(pose, teleport);
}

void Rigidbody::OnAnimatorMove(RootMotionData& rootMotion)
{
    // The first body to take the root motion marks it handled, and later receivers leave it alone.
    if (m_Actor == nullptr || rootMotion.handled)
        return;
    // A kinematic body takes the animated step as a direct placement, added to the actor's
    // position.
    if (m_Actor->readBodyFlag(physicskit::kBodyKinematic))
    {
        SetPosition(GetPosition() + rootMotion.deltaPosition);
        SetRotation(rootMotion.targetRotation);
        rootMotion.handled = true;
        return;
    }
    const float weight = rootMotion.gravityWeight;
    if (!m_Actor->readBodyFlag(physicskit::kBodyDisableGravity))
    {
        PhysicsManager* manager = GetPhysicsManagerPtr();
        const Vector3f gravity = manager != nullptr ? manager->GetGravity() : Vector3f(0, -9.81f, 0);
        m_Actor->addForce(ToKit(gravity * -(1.0f - weight)), physicskit::kForceModeForce, true);
    }
    const Quaternionf rotation = GetRotation();
    const Quaternionf inverse = Conjugate(rotation);
    // Turns the frame's displacement into a velocity: a step of 0.02 with an inverse delta of 50
    // gives 1 unit per second.
    const float inverseDelta = GetPhysicsTimeValues().inverseDeltaTime;
    const Vector3f l = RotateVectorByQuat(inverse, rootMotion.deltaPosition * inverseDelta);
    const Vector3f c = RotateVectorByQuat(inverse, GetVelocity());
    // In the body's own axes, x and z come wholly from the animation and y is blended by weight.
    // With weight 0.25, a current y of -4 and an animated y of 2, the result is -1 + 1.5 = 0.5.
    SetVelocity(RotateVectorByQuat(rotation, Vector3f(l.x, weight * c.y + (1.0f - weight) * l.y, l.z)));
    MoveRotation(rootMotion.targetRotation);
    rootMotion.handled = true;
}

// The order, names and types of these calls define the stored layout, so changing them affects
// existing data. The applied collision mode is runtime state and is not stored.
template<class TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Mass, "m_Mass", kMetaFlag800);
    transfer.Transfer(m_Drag, "m_Drag", kMetaFlag800);
    transfer.Transfer(m_AngularDrag, "m_AngularDrag", kMetaFlag800);
    transfer.Transfer(m_UseGravity, "m_UseGravity", kMetaFlag800);
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    // The small fields before this point can end off a boundary; aligning puts the constraints
    // that follow back on one.
    transfer.Align();
    transfer.Transfer(m_Constraints, "m_Constraints", kMetaFlag400000 | 1);
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
}

IMPLEMENT_OBJECT_SERIALIZE(Rigidbody)

// ---- The fixed step --------------------------------------------------------------------------

void SetRigidbodyDepth(Rigidbody& body, int depth)
{
    if (depth >= kDepthListCount - 1)
    {
        ErrorString("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange");
        depth = kDepthListCount - 1;
    }
    // Unlinking first keeps each body in at most one list, which UnlinkRigidbodyDepth relies on
    // when it stops at the first match.
    UnlinkRigidbodyDepth(body);
    s_DepthLists[std::max(depth, 0)].push_back(&body);
    WakePhysicsSteps();
}

// Harmless for a body that is in no list.
void UnlinkRigidbodyDepth(Rigidbody& body)
{
    for (std::vector<Rigidbody*>& list : s_DepthLists)
    {
        auto found = std::find(list.begin(), list.end(), &body);
        if (found != list.end())
        {
            list.erase(found);
            return;
        }
    }
}

void PhysicsFixedStep()
{
    Scene* scene = GetPhysicsScene();
    if (GetPhysicsSDK() == nullptr || scene == nullptr)
        return;
    for (RigidbodyInterpolationRecord* record : s_InterpolatedBodies)
    {
        // Runs before the simulation, so the saved pose is the one the step starts from, and the
        // blend goes from there to the result. Clearing pending lets the record take part again.
        record->pending = 0;
        Actor* actor = record->owner->GetActor();
        if (record->owner->GetInterpolation() == Rigidbody::kInterpolate && actor != nullptr)
        {
            record->previousPosition = FromKit(actor->getGlobalPosition());
            record->previousRotation = FromKitQuat(actor->getGlobalOrientationQuat());
        }
    }
    // A scene with neither actors nor cloths has nothing a step could move or report: an
    // empty frame skips the backend's step (its bookkeeping and clock reads) altogether.
    if (scene->getNbActors() != 0 || scene->getNbCloths() != 0)
    {
        scene->simulate(GetPhysicsTimeValues().fixedDeltaTime);
        scene->fetchResults();
    }

    // With messages off, OnTransformChanged ignores the writes below for awake dynamic bodies;
    // otherwise each pose would be fed back into the actor it came from.
    SetTransformMessagesEnabledOnManager(false);
    // Writing a parent's pose carries its children along, so the children are written afterwards
    // and end up at their own simulated poses.
    for (const std::vector<Rigidbody*>& list : s_DepthLists)
    {
        // A write may not change the lists, but a copy keeps the walk safe if a handler does.
        const std::vector<Rigidbody*> bodies = list;
        for (Rigidbody* body : bodies)
        {
            Actor* actor = body->GetActor();
            Transform* transform = body->GetTransformPtr();
            // A sleeping actor has no new pose to copy, and a body marked as moved from its
            // Transform must not have that Transform overwritten.
            if (actor == nullptr || transform == nullptr || actor->isSleeping() || body->GetMovedAsKinematic())
                continue;
            transform->SetPositionAndRotation(FromKit(actor->getGlobalPosition()), FromKitQuat(actor->getGlobalOrientationQuat()));
            GameObject* gameObject = body->GetGameObject();
            // The velocity is fetched and sent only for objects whose mask says that something
            // listens for it.
            if (gameObject != nullptr && (gameObject->GetSupportedMessages() & 32u) != 0)
            {
                const Vec3 velocity = actor->getLinearVelocity();
                const float xyz[3] = {velocity.x, velocity.y, velocity.z};
                gameObject->SendMessageToComponents(kOnDidVelocityChange, MessagePayload::Velocity(xyz));
            }
        }
    }
    // Messages are on again before the dispatch, so a handler that moves a Transform also moves
    // the actor.
    SetTransformMessagesEnabledOnManager(true);
    DispatchPhysicsMessages();
    // Tested after the dispatch, since handlers may have created bodies. The three passes are
    // entered as idle only when there is nothing to simulate, interpolate, write back or report.
    if (scene->getNbActors() == 0 && scene->getNbCloths() == 0 && s_InterpolatedBodies.empty() && !HasPendingPhysicsMessages() &&
        std::all_of(std::begin(s_DepthLists), std::end(s_DepthLists), [](const std::vector<Rigidbody*>& list) { return list.empty(); }))
    {
        PlayerLoopHooks& idle = GetIdlePlayerLoopHooks();
        idle.physicsFixedStep = &PhysicsFixedStep;
        idle.physicsInterpolate = &InterpolateRigidbodies;
        idle.physicsResetInterpolation = &ResetInterpolatedBodies;
    }
}

// Withdraws the idle entries. Code that gives the passes new work has to call this, as
// CreateActor, UpdateInterpolationRecord and SetRigidbodyDepth do.
void WakePhysicsSteps()
{
    PlayerLoopHooks& idle = GetIdlePlayerLoopHooks();
    idle.physicsFixedStep = nullptr;
    idle.physicsInterpolate = nullptr;
    idle.physicsResetInterpolation = nullptr;
}

// Puts the actors' real poses back in place of the smoothed ones. It sends no notification, so the
// correction is not mistaken for a move made through the Transform.
void ResetInterpolatedBodies()
{
    for (RigidbodyInterpolationRecord* record : s_InterpolatedBodies)
    {
        Actor* actor = record->owner->GetActor();
        Transform* transform = record->owner->GetTransformPtr();
        if (actor != nullptr && transform != nullptr && !actor->isSleeping())
            transform->SetPositionAndRotationWithoutNotification(FromKit(actor->getGlobalPosition()),
                                                                 FromKitQuat(actor->getGlobalOrientationQuat()));
    }
}

void InterpolateRigidbodies()
{
    if (s_InterpolatedBodies.empty())
        return;
    const PhysicsTimeValues times = GetPhysicsTimeValues();
    const float h = times.fixedDeltaTime;
    // The time passed since the last fixed step. With h 0.02 and dt 0.005, a is 0.25; a step
    // length of 0 gives 1, which shows the latest pose.
    const float dt = float(times.frameTime) - float(times.fixedTime);
    const float a = h > 0.0f ? std::clamp(dt / h, 0.0f, 1.0f) : 1.0f;
    SetTransformMessagesEnabledOnManager(false);
    const std::vector<RigidbodyInterpolationRecord*> records = s_InterpolatedBodies;
    for (RigidbodyInterpolationRecord* record : records)
    {
        Rigidbody* body = record->owner;
        Actor* actor = body->GetActor();
        Transform* transform = body->GetTransformPtr();
        // A pending record has no usable previous pose, either because it is new or because the
        // body was placed since the last step.
        if (record->pending != 0 || actor == nullptr || transform == nullptr || actor->isSleeping())
            continue;
        const Vector3f position = FromKit(actor->getGlobalPosition());
        const Quaternionf rotation = FromKitQuat(actor->getGlobalOrientationQuat());
        if (body->GetInterpolation() == Rigidbody::kExtrapolate)
        {
            // Extrapolation uses dt itself, not the clamped a: at a velocity of 2 and a dt of 0.01
            // the body is shown 0.02 ahead of its simulated position.
            const Vector3f p = position + FromKit(actor->getLinearVelocity()) * dt;
            const Vector3f omega = FromKit(actor->getAngularVelocity());
            const float w = Magnitude(omega);
            Quaternionf q(0, 0, 0, 1);
            // Below this speed the division by w would be unreliable, so the rotation is left as
            // simulated.
            if (w > 1e-5f)
            {
                // A quaternion holds half the angle: 2 radians per second over 0.01 seconds turn
                // the body by 0.02, so theta is 0.01.
                const float theta = dt * w * 0.5f;
                const Vector3f axis = omega / w * std::sin(theta);
                q = Quaternionf(axis.x, axis.y, axis.z, std::cos(theta));
                const float norm = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
                q = norm < 1e-5f ? Quaternionf(0, 0, 0, 1) : Quaternionf(q.x / norm, q.y / norm, q.z / norm, q.w / norm);
            }
            // The extra turn multiplies from the left because the angular velocity is in world
            // axes.
            transform->SetPositionAndRotation(p, q * rotation);
        }
        else if (body->GetInterpolation() == Rigidbody::kInterpolate)
        {
            // With a at 0.25 this is a quarter of the current position and three quarters of the
            // previous one, so the shown pose trails the simulation by up to one step.
            const Vector3f p = position * a + record->previousPosition * (1.0f - a);
            transform->SetPositionAndRotation(p, Slerp(record->previousRotation, rotation, a));
        }
    }
    SetTransformMessagesEnabledOnManager(true);
}

// Runs a step of zero length and dispatches the messages. Unlike PhysicsFixedStep, it neither
// writes Transforms nor stores poses for interpolation.
void PausedPhysicsUpdate()
{
    Scene* scene = GetPhysicsScene();
    if (GetPhysicsSDK() == nullptr || scene == nullptr)
        return;
    scene->simulate(0.0f);
    scene->fetchResults();
    DispatchPhysicsMessages();
}
