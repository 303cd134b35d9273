/*
 * Turns the joint components' fields into kit joint descriptors and keeps one kit joint per
 * component. Each Create starts from the live joint's descriptor, writes its own settings over it,
 * lets CompleteJointDesc add the actors, break limits and frames, and then loads or creates the
 * joint. Smaller changes save the live descriptor, edit it and load it back. Frames are computed
 * from the Transforms only when there is no usable earlier set, because doing so makes the current
 * pose the joint's rest pose. Angles are in degrees in the fields and in radians in the kit.
 */
#include "Runtime/Physics/Module/Joints.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Physics/Module/KitConversions.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "Runtime/Physics/Module/PrimitiveColliders.h"
#include "Runtime/Physics/Module/Rigidbody.h"
#include "Runtime/Serialize/FloatFields.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Transform/Transform.h"

using physicskit::D6JointDesc;
using physicskit::DistanceJointDesc;
using physicskit::JointDesc;
using physicskit::RevoluteJointDesc;
using physicskit::Vec3;

IMPLEMENT_CLASS(Joint)
KYREL_REGISTER_BUILT_CLASS(Joint)
IMPLEMENT_CLASS(HingeJoint)
KYREL_REGISTER_BUILT_CLASS(HingeJoint)
IMPLEMENT_CLASS(FixedJoint)
KYREL_REGISTER_BUILT_CLASS(FixedJoint)
IMPLEMENT_CLASS(SpringJoint)
KYREL_REGISTER_BUILT_CLASS(SpringJoint)
IMPLEMENT_CLASS(CharacterJoint)
KYREL_REGISTER_BUILT_CLASS(CharacterJoint)
IMPLEMENT_CLASS(ConfigurableJoint)
KYREL_REGISTER_BUILT_CLASS(ConfigurableJoint)

const char* const HingeJoint::kLimitsOutOfBoundsError =
    "Joint limits for hinge joint out of bounds. Limits need to be between -360 and 360 degrees.";

namespace
{
const float kInfinity = std::numeric_limits<float>::infinity();

// Infinity in a break field stands for a joint that never breaks; the kit is given its own largest
// number instead.
float KitBreakValue(float value)
{
    return value == kInfinity ? physicskit::kKitMaxReal : value;
}

// An axis too short to give a direction is replaced by X. The test is on the squared length, so it
// takes in lengths below about 0.003: (0.001, 0, 0) has a square of 1e-6 and is replaced.
Vector3f AxisOrDefault(const Vector3f& axis)
{
    return SqrMagnitude(axis) < 1e-5f ? Vector3f(1.0f, 0.0f, 0.0f) : axis;
}

// The world frame of an axis and a normal on the Transform.
void WorldFrameOf(const Transform& transform, const Vector3f& anchor, Vector3f axis, Vector3f normal, Vector3f& worldAnchor,
                  Vector3f& worldAxis, Vector3f& worldNormal)
{
    // Axis and normal are copies, so the caller's fields are not changed. They are made
    // perpendicular unit vectors here, before being turned into world space.
    OrthoNormalize(axis, normal);
    worldAnchor = transform.TransformPoint(anchor);
    worldAxis = transform.TransformDirection(axis);
    worldNormal = transform.TransformDirection(normal);
}

// Changes the one collision bit, so other joint flags saved from a live joint survive.
uint32_t WithCollisionFlag(uint32_t flags, bool enable)
{
    return enable ? (flags | physicskit::kJointCollisionEnabled) : (flags & ~uint32_t(physicskit::kJointCollisionEnabled));
}

// Shared by the character joint's Create and its live edits, so that the three angular motions are
// the same on both paths.
void SetD6AngularMotionsLimited(D6JointDesc& desc)
{
    desc.swing1Motion = desc.swing2Motion = desc.twistMotion = physicskit::kD6MotionLimited;
}
} // namespace

// ---- Records ---------------------------------------------------------------------------------

template<class TransferFunction>
void JointMotor::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(targetVelocity, "targetVelocity", kMetaFlag800);
    transfer.Transfer(force, "force");
    transfer.Transfer(freeSpin, "freeSpin", kToggleMask);
}

template<class TransferFunction>
void JointLimits::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(min, "min", kMetaFlag800);
    transfer.Transfer(max, "max", kMetaFlag800);
    transfer.Transfer(minBounce, "minBounce", kMetaFlag800);
    transfer.Transfer(maxBounce, "maxBounce", kMetaFlag800);
}

template<class TransferFunction>
void SoftJointLimit::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(limit, "limit", kMetaFlag800);
    transfer.Transfer(bounciness, "bounciness", kMetaFlag800);
    transfer.Transfer(spring, "spring", kMetaFlag800);
    transfer.Transfer(damper, "damper", kMetaFlag800);
}

// With angle set, the limit is converted from degrees, so 90 becomes about 1.571; without it the
// limit is a distance and goes through unchanged. The other three values are passed on as they are
// in both cases.
physicskit::SoftLimitDesc SoftJointLimit::ToKit(bool angle) const
{
    return physicskit::SoftLimitDesc{angle ? JointRadians(limit) : limit, bounciness, spring, damper};
}

template<class TransferFunction>
void JointDrive::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(mode, "mode", kMetaFlag800);
    transfer.Transfer(positionSpring, "positionSpring", kMetaFlag800);
    transfer.Transfer(positionDamper, "positionDamper", kMetaFlag800);
    transfer.Transfer(maximumForce, "maximumForce", kMetaFlag800);
}

physicskit::JointDriveDesc JointDrive::ToKit() const
{
    return physicskit::JointDriveDesc{uint32_t(mode), positionSpring, positionDamper, maximumForce};
}

// ---- Joint -----------------------------------------------------------------------------------

Joint::Joint(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_KitJoint(nullptr), m_AutoConfigureConnectedAnchor(true), m_Anchor(0.0f, 0.0f, 0.0f),
      m_ConnectedAnchor(0.0f, 0.0f, 0.0f), m_Axis(1.0f, 0.0f, 0.0f), m_FramesComputed(false), m_BreakForce(kInfinity),
      m_BreakTorque(kInfinity), m_EnableCollision(false)
{
}

Joint::~Joint()
{
    // After Deactivate the pointer is already null and this does nothing.
    ReleaseNxJoint();
}

Transform* Joint::GetTransformPtr() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

bool Joint::IsGameObjectActive() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr && gameObject->IsActive();
}

// A broken joint still has its pointer, so the pointer alone doesn't tell whether the joint can be
// edited. The live edits ask here first.
bool Joint::IsKitJointSimulating() const
{
    return m_KitJoint != nullptr && m_KitJoint->getState() == physicskit::kJointSimulating;
}

Rigidbody* Joint::GetOwnBody() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? static_cast<Rigidbody*>(FindComponentOfType(*gameObject, kClassID_Rigidbody, nullptr)) : nullptr;
}

// Null means that the joint is tied to the world: CompleteJointDesc then leaves the other actor
// null, and FillLocalFrames gives the second frame in world space. A connected body on an inactive
// game object counts as the world as well.
Rigidbody* Joint::GetActiveConnectedBody() const
{
    Rigidbody* connected = m_ConnectedBody.Get();
    // The own body as the connected one stands for the world: a joint never joins an actor to
    // itself.
    if (connected == nullptr || connected == GetOwnBody())
        return nullptr;
    GameObject* gameObject = connected->GetGameObject();
    return gameObject != nullptr && gameObject->IsActive() ? connected : nullptr;
}

void Joint::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    // Loading into an active object builds or updates the joint; on an inactive one no kit joint
    // may remain.
    if (IsGameObjectActive())
        Create();
    else
        ReleaseNxJoint();
}

void Joint::CheckConsistency()
{
    Super::CheckConsistency();
    // Removes a stored reference to the own body. SetConnectedBody doesn't make this check, which
    // is why GetActiveConnectedBody ignores such a reference too.
    if (m_ConnectedBody.Get() != nullptr && m_ConnectedBody.Get() == GetOwnBody())
        m_ConnectedBody = PPtr<Rigidbody>();
}

void Joint::ResetFields()
{
    Super::ResetFields();
    AABB bounds;
    GameObject* gameObject = GetGameObject();
    // The default anchor is the middle of the top of the colliders' bounds: a centre at y 0.5 with
    // an extent of 1 gives (0, 1.5, 0). The x and z of the centre are not used.
    if (gameObject != nullptr && GetColliderLocalBounds(*gameObject, bounds))
        m_Anchor = Vector3f(0.0f, bounds.m_Center.y + bounds.m_Extent.y, 0.0f);
    else
        m_Anchor = Vector3f(0.0f, 0.0f, 0.0f);
    // The connected body, the break limits and the collision setting are not reset here.
    m_ConnectedAnchor = Vector3f(0.0f, 0.0f, 0.0f);
    m_AutoConfigureConnectedAnchor = true;
    m_Axis = Vector3f(1.0f, 0.0f, 0.0f);
}

void Joint::Deactivate(int operation)
{
    Super::Deactivate(operation);
    ReleaseNxJoint();
}

void Joint::ReleaseNxJoint()
{
    if (m_KitJoint == nullptr)
        return;
    // The member is cleared before the release, so anything that looks at this component meanwhile
    // finds no joint. The scene is asked from the joint itself, so the joint goes back to the
    // scene that made it.
    physicskit::Joint* joint = m_KitJoint;
    m_KitJoint = nullptr;
    joint->getScene().releaseJoint(*joint);
}

void Joint::SetConnectedBody(PPtr<Rigidbody> body)
{
    m_ConnectedBody = body;
    // Create decides whether the live joint can stay: a different actor makes CompleteJointDesc
    // release it and compute new frames.
    if (IsGameObjectActive())
        Create();
}

void Joint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    // The argument is a bit mask read by FillLocalFrames: 1 rewrites axes and normals, 2 the
    // anchors, 3 both.
    UpdateJointFrames(1);
}

void Joint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    UpdateJointFrames(2);
}

void Joint::SetConnectedAnchor(const Vector3f& anchor)
{
    // With auto-configuration on, a frame update computes m_ConnectedAnchor anew and replaces the
    // value stored here.
    m_ConnectedAnchor = anchor;
    UpdateJointFrames(2);
}

void Joint::SetAutoConfigureConnectedAnchor(bool autoConfigure)
{
    m_AutoConfigureConnectedAnchor = autoConfigure;
    UpdateJointFrames(3);
}

void Joint::SetBreakForce(float force)
{
    m_BreakForce = force;
    // The break limits reach the kit through CompleteJointDesc, so the whole Create runs; a live
    // joint with unchanged actors keeps its frames.
    if (IsGameObjectActive())
        Create();
}

void Joint::SetBreakTorque(float torque)
{
    m_BreakTorque = torque;
    if (IsGameObjectActive())
        Create();
}

// The normal comes from the cross product of axis and anchor, so it is perpendicular to both: axis
// (1, 0, 0) with anchor (0, 1, 0) gives (0, 0, 1). Without a Transform the outputs keep what the
// caller put in them.
void Joint::ComputeWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    const Vector3f localAxis = AxisOrDefault(m_Axis);
    Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return;
    WorldFrameOf(*transform, m_Anchor, localAxis, Cross(localAxis, m_Anchor), anchor, axis, normal);
}

// Returns the connected anchor in world space and, when configuring, also stores it in the
// connected body's space. With unrotated, unscaled bodies, the own one at (2, 0, 0) with anchor
// (0, 1, 0) and the other at (5, 0, 0), it stores (-3, 1, 0) and returns (2, 1, 0). With no
// connected body the stored anchor is itself a world position.
Vector3f Joint::WorldConnectedAnchor(bool autoConfigure)
{
    Rigidbody* connected = GetActiveConnectedBody();
    Transform* other = connected != nullptr ? connected->GetTransformPtr() : nullptr;
    Transform* own = GetTransformPtr();
    if (autoConfigure && own != nullptr)
    {
        const Vector3f world = own->TransformPoint(m_Anchor);
        m_ConnectedAnchor = other != nullptr ? other->InverseTransformPoint(world) : world;
    }
    return other != nullptr ? other->TransformPoint(m_ConnectedAnchor) : m_ConnectedAnchor;
}

// Writes the own body's frame into slot 0 and the connected one into slot 1, whatever slots the
// actors use. ConfigurableJoint reorders them afterwards when its bodies are swapped. The bits
// missing from the mask leave their part of the descriptor as it was.
void Joint::FillLocalFrames(JointDesc& desc, int which)
{
    Transform* own = GetTransformPtr();
    if (own == nullptr)
        return;
    Vector3f anchor(0, 0, 0), axis(1, 0, 0), normal(0, 1, 0);
    ComputeWorldFrame(anchor, axis, normal);
    const Vector3f connectedAnchor = WorldConnectedAnchor(m_AutoConfigureConnectedAnchor);
    // The kit's frames are relative to each actor's pose, which has no scale.
    auto local = [](const Transform& t, const Vector3f& v) { return RotateVectorByQuat(Conjugate(t.GetRotation()), v); };
    // Only position and rotation are undone, so scale stays in the result: an anchor of (0, 1, 0)
    // on an unrotated body scaled by 2 reaches the kit as (0, 2, 0).
    if ((which & 2) != 0)
        desc.localAnchor[0] = ToKit(local(*own, anchor - own->GetPosition()));
    if ((which & 1) != 0)
    {
        desc.localNormal[0] = ToKit(local(*own, normal));
        desc.localAxis[0] = ToKit(local(*own, axis));
    }
    // Both bodies get the same world axis and normal, each seen from its own pose. The two frames
    // therefore line up at this moment, and later angles are measured from here.
    Rigidbody* connected = GetActiveConnectedBody();
    Transform* other = connected != nullptr ? connected->GetTransformPtr() : nullptr;
    if (other != nullptr)
    {
        if ((which & 2) != 0)
            desc.localAnchor[1] = ToKit(local(*other, connectedAnchor - other->GetPosition()));
        if ((which & 1) != 0)
        {
            desc.localAxis[1] = ToKit(local(*other, axis));
            desc.localNormal[1] = ToKit(local(*other, normal));
        }
    }
    else
    {
        if ((which & 2) != 0)
            desc.localAnchor[1] = ToKit(connectedAnchor);
        if ((which & 1) != 0)
        {
            desc.localAxis[1] = ToKit(axis);
            desc.localNormal[1] = ToKit(normal);
        }
    }
}

// Fills in what the joint types have in common and prepares both bodies. ownSlot is the actor slot
// of the own body: 0, or 1 for a ConfigurableJoint with swapped bodies. freshFrames reports
// whether the frames were computed now or came along from the live joint. False means there is no
// Rigidbody or no actor, and the caller then creates nothing.
bool Joint::CompleteJointDesc(JointDesc& desc, int ownSlot, bool* freshFrames)
{
    if (freshFrames != nullptr)
        *freshFrames = false;
    desc.maxForce = KitBreakValue(m_BreakForce);
    desc.maxTorque = KitBreakValue(m_BreakTorque);
    desc.userData = this;
    desc.jointFlags = WithCollisionFlag(desc.jointFlags, m_EnableCollision);
    Rigidbody* own = GetOwnBody();
    if (own == nullptr)
        return false;
    // The actors must exist and stand where their Transforms are before the frames are filled: the
    // frames are worked out from the Transforms, but the kit applies them to the actors' poses.
    own->CreateActor(true);
    own->SyncActorPoseFromTransform();
    physicskit::Actor* ownActor = own->GetActor();
    // The descriptor still holds the live joint's actors here, so the comparison must come before
    // the slot is overwritten. Swapping the bodies also counts as a change, since each actor then
    // sits in the other slot.
    bool changed = desc.actor[ownSlot] != ownActor;
    desc.actor[ownSlot] = ownActor;
    Rigidbody* connected = GetActiveConnectedBody();
    physicskit::Actor* otherActor = nullptr;
    if (connected != nullptr)
    {
        connected->CreateActor(true);
        connected->SyncActorPoseFromTransform();
        otherActor = connected->GetActor();
    }
    changed = changed || desc.actor[1 - ownSlot] != otherActor;
    desc.actor[1 - ownSlot] = otherActor;
    if (changed)
        ReleaseNxJoint(); // a kit joint cannot change its actors
    // Must follow the release above, which clears m_KitJoint and so brings a joint with new actors
    // here. A joint that stays alive keeps its saved frames: by now the bodies may have swung
    // away, and new frames would make that pose the rest pose.
    if (!m_FramesComputed || m_KitJoint == nullptr)
    {
        FillLocalFrames(desc, 3);
        m_FramesComputed = true;
        if (freshFrames != nullptr)
            *freshFrames = true;
    }
    return ownActor != nullptr;
}

template<class Desc>
void Joint::LoadOrCreate(Desc& desc)
{
    // A surviving joint is updated in place. Otherwise one is created, and the pointer stays null
    // when there is no SDK or no scene.
    if (m_KitJoint != nullptr)
    {
        m_KitJoint->loadFromDesc(desc);
        return;
    }
    physicskit::Scene* scene = GetPhysicsScene();
    if (GetPhysicsSDK() != nullptr && scene != nullptr)
        m_KitJoint = scene->createJoint(desc);
}

template<class Desc>
void Joint::UpdateFramesOf(int which, void (*afterSave)(Desc&))
{
    // Without a simulating joint there is nothing to edit; the changed fields are picked up when
    // Create next computes frames.
    if (!IsGameObjectActive() || !IsKitJointSimulating())
        return;
    Desc desc;
    // Saving first keeps the settings that are not touched here, since loading replaces the
    // joint's whole description. The optional afterSave step lets a joint type force values of its
    // own before the load.
    m_KitJoint->saveToDesc(desc);
    if (afterSave != nullptr)
        afterSave(desc);
    FillLocalFrames(desc, which);
    m_KitJoint->loadFromDesc(desc);
}

template<class Desc>
void Joint::SetCollisionOf(bool enable, void (*afterSave)(Desc&))
{
    // The live joint is edited in place, with no new frames and no new joint.
    if (IsKitJointSimulating())
    {
        Desc desc;
        m_KitJoint->saveToDesc(desc);
        if (afterSave != nullptr)
            afterSave(desc);
        desc.jointFlags = WithCollisionFlag(desc.jointFlags, enable);
        m_KitJoint->loadFromDesc(desc);
    }
    // Runs in either case, so the setting is kept for the next Create. The call names Joint's own
    // version; a virtual call would lead back into the override that called this function.
    Joint::SetEnableCollision(enable);
}

template<class TransferFunction>
void Joint::Transfer(TransferFunction& transfer)
{
    // Saves none of Joint's own fields: the concrete joints write them through TransferHead and
    // TransferTail, with their own fields in between.
    Super::Transfer(transfer);
}

template<class TransferFunction>
void Joint::TransferHead(TransferFunction& transfer, bool withAxis)
{
    // The base part is written here, so a joint type that uses TransferHead must not call
    // Super::Transfer as well.
    Super::Transfer(transfer);
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody", kMetaFlag800);
    TransferVectorField(transfer, "m_Anchor", m_Anchor, kVectorFieldMetaFlag | kMetaFlag800);
    // SpringJoint leaves the axis out, as a distance between two points has no use for one.
    if (withAxis)
        TransferVectorField(transfer, "m_Axis", m_Axis, kVectorFieldMetaFlag | kMetaFlag800);
    transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor", kMetaFlag800);
    // Pads after the single bool, so that the vector that follows starts aligned.
    transfer.Align();
    TransferVectorField(transfer, "m_ConnectedAnchor", m_ConnectedAnchor, kVectorFieldMetaFlag | kMetaFlag800);
}

template<class TransferFunction>
void Joint::TransferTail(TransferFunction& transfer)
{
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
    transfer.Transfer(m_EnableCollision, "m_EnableCollision");
}

IMPLEMENT_OBJECT_SERIALIZE(Joint)

// ---- HingeJoint ------------------------------------------------------------------------------

void HingeJoint::Refresh()
{
    // An inactive object only keeps the new fields; AwakeAfterLoad calls Create once it is active.
    if (IsGameObjectActive())
        Create();
}

void HingeJoint::SetEnableCollision(bool enable)
{
    SetCollisionOf<RevoluteJointDesc>(enable);
}

void HingeJoint::UpdateJointFrames(int which)
{
    UpdateFramesOf<RevoluteJointDesc>(which);
}

void HingeJoint::Create()
{
    RevoluteJointDesc desc;
    // Starting from the live joint brings its actors and frames along, which CompleteJointDesc
    // needs to tell whether the joint can stay.
    SaveLiveDesc(desc);
    desc.motor.velTarget = JointRadians(m_Motor.targetVelocity);
    desc.motor.maxForce = m_Motor.force;
    desc.motor.freeSpin = m_Motor.freeSpin != 0;
    // The clamping works on copies: a maximum of 400 is reported and sent as 360, while m_Limits
    // keeps 400, so the next Create reports it again.
    float ends[2] = {m_Limits.min, m_Limits.max};
    for (float& end : ends)
    {
        if (end < -360.0f || end > 360.0f)
        {
            ErrorString(kLimitsOutOfBoundsError);
            end = std::clamp(end, -360.0f, 360.0f);
        }
    }
    const float low = JointRadians(ends[0]), high = JointRadians(ends[1]);
    // Limits given the wrong way round are exchanged together with their bounce: min 90 and max
    // -30 become low -30 with maxBounce and high 90 with minBounce.
    if (low <= high)
    {
        desc.limit.low = physicskit::JointLimitDesc{low, m_Limits.minBounce, 0.0f};
        desc.limit.high = physicskit::JointLimitDesc{high, m_Limits.maxBounce, 0.0f};
    }
    else
    {
        desc.limit.low = physicskit::JointLimitDesc{high, m_Limits.maxBounce, 0.0f};
        desc.limit.high = physicskit::JointLimitDesc{low, m_Limits.minBounce, 0.0f};
    }
    desc.spring.spring = m_Spring.spring;
    desc.spring.damper = m_Spring.damper;
    desc.spring.targetValue = JointRadians(m_Spring.targetPosition);
    // Assigned and not added to the saved flags, so that a motor, limit or spring that was
    // switched off also goes off on the live joint.
    desc.flags = (m_UseMotor ? uint32_t(physicskit::kRevoluteMotorEnabled) : 0u) |
                 (m_UseLimits ? uint32_t(physicskit::kRevoluteLimitEnabled) : 0u) |
                 (m_UseSpring ? uint32_t(physicskit::kRevoluteSpringEnabled) : 0u);
    if (CompleteJointDesc(desc, 0))
        LoadOrCreate(desc);
}

float HingeJoint::GetAngle() const
{
    // The kit's angle is in radians, so half of pi gives 90. Without a kit joint the angle reads
    // as 0.
    return m_KitJoint != nullptr ? m_KitJoint->getAngle() * 360.0f / (2.0f * 3.1415927f) : 0.0f;
}

template<class TransferFunction>
void HingeJoint::Transfer(TransferFunction& transfer)
{
    TransferHead(transfer, true);
    transfer.Transfer(m_UseSpring, "m_UseSpring");
    transfer.Align();
    transfer.Transfer(m_Spring, "m_Spring");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_Limits, "m_Limits");
    TransferTail(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(HingeJoint)

// ---- FixedJoint ------------------------------------------------------------------------------

void FixedJoint::SetEnableCollision(bool enable)
{
    SetCollisionOf<D6JointDesc>(enable);
}

void FixedJoint::UpdateJointFrames(int which)
{
    UpdateFramesOf<D6JointDesc>(which);
}

void FixedJoint::Create()
{
    D6JointDesc desc;
    SaveLiveDesc(desc);
    // With the three linear and three angular motions locked, the bodies keep the relative pose
    // they had when the frames were computed.
    desc.xMotion = desc.yMotion = desc.zMotion = physicskit::kD6MotionLocked;
    desc.swing1Motion = desc.swing2Motion = desc.twistMotion = physicskit::kD6MotionLocked;
    if (CompleteJointDesc(desc, 0))
        LoadOrCreate(desc);
}

template<class TransferFunction>
void FixedJoint::Transfer(TransferFunction& transfer)
{
    // Calls the Component version directly and skips TransferHead, so neither the anchors nor the
    // axis are saved for this joint.
    Component::Transfer(transfer);
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody", kMetaFlag800);
    TransferTail(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(FixedJoint)

// ---- SpringJoint -----------------------------------------------------------------------------

void SpringJoint::ResetFields()
{
    Super::ResetFields();
    m_MinDistance = 0.0f;
    m_MaxDistance = 0.5f;
    m_Spring = 2.0f;
    m_Damper = 0.2f;
}

void SpringJoint::SetEnableCollision(bool enable)
{
    SetCollisionOf<DistanceJointDesc>(enable);
}

void SpringJoint::UpdateJointFrames(int which)
{
    UpdateFramesOf<DistanceJointDesc>(which);
}

namespace
{
// Accepts the two distances in either order: 3 and 1 give the range 1 to 3. The component's fields
// keep the order they were set in.
void OrderedDistances(DistanceJointDesc& desc, float minimum, float maximum)
{
    desc.minDistance = std::min(minimum, maximum);
    desc.maxDistance = std::max(minimum, maximum);
}
} // namespace

void SpringJoint::Create()
{
    DistanceJointDesc desc;
    SaveLiveDesc(desc);
    desc.spring.spring = m_Spring;
    desc.spring.damper = m_Damper;
    OrderedDistances(desc, m_MinDistance, m_MaxDistance);
    // Both ends and the spring are always on, so equal distances hold the bodies around a single
    // length.
    desc.flags |= physicskit::kDistanceMaxEnabled | physicskit::kDistanceMinEnabled | physicskit::kDistanceSpringEnabled;
    if (CompleteJointDesc(desc, 0))
        LoadOrCreate(desc);
}

// Edits the live joint through a small function that changes the saved descriptor. Frames and
// actors come back unchanged, and without a simulating joint the caller's field alone carries the
// value until Create.
template<class Change>
void SpringJoint::ChangeLive(Change change)
{
    if (!IsKitJointSimulating())
        return;
    DistanceJointDesc desc;
    m_KitJoint->saveToDesc(desc);
    change(desc);
    m_KitJoint->loadFromDesc(desc);
}

void SpringJoint::SetSpring(float spring)
{
    m_Spring = spring;
    ChangeLive([&](DistanceJointDesc& desc) { desc.spring.spring = spring; });
}

void SpringJoint::SetDamper(float damper)
{
    m_Damper = damper;
    ChangeLive([&](DistanceJointDesc& desc) { desc.spring.damper = damper; });
}

void SpringJoint::SetMaxDistance(float distance)
{
    m_MaxDistance = distance;
    // Both distances are written, because the new maximum may be below the minimum: with a minimum
    // of 2, setting 1 gives the kit the range 1 to 2.
    ChangeLive([&](DistanceJointDesc& desc) { OrderedDistances(desc, m_MinDistance, m_MaxDistance); });
}

template<class TransferFunction>
void SpringJoint::Transfer(TransferFunction& transfer)
{
    TransferHead(transfer, false);
    transfer.Transfer(m_Spring, "m_Spring", kMetaFlag800);
    transfer.Transfer(m_Damper, "m_Damper", kMetaFlag800);
    transfer.Transfer(m_MinDistance, "m_MinDistance", kMetaFlag800);
    transfer.Transfer(m_MaxDistance, "m_MaxDistance", kMetaFlag800);
    TransferTail(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(SpringJoint)

// ---- CharacterJoint --------------------------------------------------------------------------

CharacterJoint::CharacterJoint(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_RotationDriveMode(0), m_TargetRotation(0, 0, 0, 1), m_TargetAngularVelocity(0, 0, 0),
      m_ConfigurationSpace(0, 0, 0, 1), m_SwingAxis(0, 1, 0), m_DriveSpring(50.0f), m_DriveDamper(5.0f), m_DriveMaximumForce(20.0f)
{
    // The second swing limit is not set here and keeps the default of its type; ResetFields sets
    // it to 0 explicitly.
    m_LowTwistLimit.limit = -20.0f;
    m_HighTwistLimit.limit = 70.0f;
    m_Swing1Limit.limit = 40.0f;
}

void CharacterJoint::ResetFields()
{
    Super::ResetFields();
    // m_ConfigurationSpace is left out because it is no setting: ComputeWorldFrame derives it from
    // the axes.
    m_RotationDriveMode = 0;
    m_TargetRotation = Quaternionf(0, 0, 0, 1);
    m_TargetAngularVelocity = Vector3f(0, 0, 0);
    m_SwingAxis = Vector3f(0, 1, 0);
    m_DriveSpring = 50.0f;
    m_DriveDamper = 5.0f;
    m_DriveMaximumForce = 20.0f;
    m_LowTwistLimit = SoftJointLimit{-20.0f, 0, 0, 0};
    m_HighTwistLimit = SoftJointLimit{70.0f, 0, 0, 0};
    m_Swing1Limit = SoftJointLimit{40.0f, 0, 0, 0};
    m_Swing2Limit = SoftJointLimit{0.0f, 0, 0, 0};
}

void CharacterJoint::CheckConsistency()
{
    Super::CheckConsistency();
    // Twist limits are signed and swing limits are not: -30 stays as a twist limit but becomes 0
    // as a swing limit. A low twist above the high one is let through here and put in order by
    // Create.
    m_LowTwistLimit.limit = std::clamp(m_LowTwistLimit.limit, -180.0f, 180.0f);
    m_HighTwistLimit.limit = std::clamp(m_HighTwistLimit.limit, -180.0f, 180.0f);
    m_Swing1Limit.limit = std::clamp(m_Swing1Limit.limit, 0.0f, 180.0f);
    m_Swing2Limit.limit = std::clamp(m_Swing2Limit.limit, 0.0f, 180.0f);
}

// The character joint's angular motions stay limited whatever the live joint holds.
void CharacterJoint::SetEnableCollision(bool enable)
{
    // The extra step runs on the saved descriptor before it is loaded back, so an edit of the
    // collision flag can't carry other angular motions along.
    SetCollisionOf<D6JointDesc>(enable, &SetD6AngularMotionsLimited);
}

void CharacterJoint::UpdateJointFrames(int which)
{
    UpdateFramesOf<D6JointDesc>(which, &SetD6AngularMotionsLimited);
}

void CharacterJoint::SetSwingAxis(const Vector3f& axis)
{
    m_SwingAxis = axis;
    // The swing axis serves as the normal of the frame, so only the axis part needs filling again.
    UpdateJointFrames(1);
}

void CharacterJoint::ComputeWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return;
    WorldFrameOf(*transform, m_Anchor, AxisOrDefault(m_Axis), m_SwingAxis, anchor, axis, normal);
    // The configuration space: the rotation whose rows are the axis, the normal and their
    // cross product, relative to the Transform's world rotation.
    const Vector3f third = Cross(axis, normal);
    Matrix3x3f rows;
    const Vector3f r[3] = {axis, normal, third};
    for (int row = 0; row < 3; ++row)
    {
        rows.Get(row, 0) = r[row].x;
        rows.Get(row, 1) = r[row].y;
        rows.Get(row, 2) = r[row].z;
    }
    // A const method with a side effect: the result is kept for Create, which needs it for the
    // drive target. It belongs to the frames computed last, and a Create that reuses the live
    // frames reuses this rotation with them.
    m_ConfigurationSpace = MatrixToQuaternion(rows) * Conjugate(transform->GetRotation());
}

void CharacterJoint::Create()
{
    D6JointDesc desc;
    SaveLiveDesc(desc);
    desc.xMotion = desc.yMotion = desc.zMotion = physicskit::kD6MotionLocked;
    desc.twistLimit.low = m_LowTwistLimit.ToKit(true);
    desc.twistLimit.high = m_HighTwistLimit.ToKit(true);
    // Whole limits are exchanged, so bounciness, spring and damper stay with their angle.
    if (desc.twistLimit.low.value > desc.twistLimit.high.value)
        std::swap(desc.twistLimit.low, desc.twistLimit.high);
    desc.swing1Limit = m_Swing1Limit.ToKit(true);
    desc.swing2Limit = m_Swing2Limit.ToKit(true);
    SetD6AngularMotionsLimited(desc);
    desc.driveAngularVelocity = ToKit(m_TargetAngularVelocity);
    desc.flags = physicskit::kD6SlerpDrive;
    const physicskit::JointDriveDesc drive{m_RotationDriveMode, m_DriveSpring, m_DriveDamper, m_DriveMaximumForce};
    // One drive fills the three angular slots, so its strength is the same whichever of them the
    // kit uses.
    desc.swingDrive = desc.twistDrive = desc.slerpDrive = drive;
    if (CompleteJointDesc(desc, 0))
        LoadOrCreate(desc);
    Transform* transform = GetTransformPtr();
    // The drive target is taken from the Transform's present rotation on every Create, replacing
    // the earlier m_TargetRotation, even when no joint could be made.
    Quaternionf target = transform != nullptr ? transform->GetRotation() : Quaternionf(0, 0, 0, 1);
    const float length = Magnitude(target);
    // A quaternion of almost no length can't be normalised by division, so the identity takes its
    // place.
    m_TargetRotation = length < 1e-5f ? Quaternionf(0, 0, 0, 1) : target / length;
    if (m_KitJoint != nullptr)
    {
        const Quaternionf& c = m_ConfigurationSpace;
        // Expresses the inverse of the target in the configuration space; an identity target gives
        // c times its conjugate, again the identity. This must come after CompleteJointDesc, which
        // may have computed a new configuration space, and it needs the kit joint to exist.
        m_KitJoint->setDriveOrientation(ToKitQuat(Normalize(c * Conjugate(m_TargetRotation) * Conjugate(c))));
    }
}

template<class TransferFunction>
void CharacterJoint::Transfer(TransferFunction& transfer)
{
    TransferHead(transfer, true);
    TransferVectorField(transfer, "m_SwingAxis", m_SwingAxis);
    transfer.Transfer(m_LowTwistLimit, "m_LowTwistLimit");
    transfer.Transfer(m_HighTwistLimit, "m_HighTwistLimit");
    transfer.Transfer(m_Swing1Limit, "m_Swing1Limit");
    transfer.Transfer(m_Swing2Limit, "m_Swing2Limit");
    TransferTail(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(CharacterJoint)

// ---- ConfigurableJoint -----------------------------------------------------------------------

ConfigurableJoint::ConfigurableJoint(MemLabel label, ObjectCreationMode mode) : Super(label, mode)
{
    // The defaults live in ResetFields alone, so a new component and a reset one start out the
    // same.
    ConfigurableJoint::ResetFields();
}

void ConfigurableJoint::ResetFields()
{
    Super::ResetFields();
    // With all six motions free, the joint holds nothing until some of them are limited or locked.
    m_XMotion = m_YMotion = m_ZMotion = physicskit::kD6MotionFree;
    m_AngularXMotion = m_AngularYMotion = m_AngularZMotion = physicskit::kD6MotionFree;
    m_LinearLimit = m_LowAngularXLimit = m_HighAngularXLimit = m_AngularYLimit = m_AngularZLimit = SoftJointLimit();
    m_XDrive = m_YDrive = m_ZDrive = m_AngularYZDrive = m_AngularXDrive = m_SlerpDrive = JointDrive();
    m_ProjectionMode = 0;
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 5.0f;
    m_RotationDriveMode = 0;
    m_ConfiguredInWorldSpace = false;
    m_SwapBodies = false;
    m_TargetPosition = Vector3f(0, 0, 0);
    m_TargetRotation = Quaternionf(0, 0, 0, 1);
    m_TargetVelocity = Vector3f(0, 0, 0);
    m_TargetAngularVelocity = Vector3f(0, 0, 0);
    m_SecondaryAxis = Vector3f(0, 1, 0);
}

void ConfigurableJoint::ComputeWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return;
    Vector3f localAxis = AxisOrDefault(m_Axis), localNormal = m_SecondaryAxis;
    OrthoNormalize(localAxis, localNormal);
    anchor = transform->TransformPoint(m_Anchor);
    // In world-space configuration the two axes are taken as world directions and the object's
    // rotation doesn't turn them. The anchor is a local point in both cases.
    axis = m_ConfiguredInWorldSpace ? localAxis : transform->TransformDirection(localAxis);
    normal = m_ConfiguredInWorldSpace ? localNormal : transform->TransformDirection(localNormal);
}

// Exchanges complete frames, normal, axis and anchor together. Doing it twice restores the order,
// which UpdateJointFrames relies on.
void ConfigurableJoint::SwapFrames(D6JointDesc& desc) const
{
    std::swap(desc.localNormal[0], desc.localNormal[1]);
    std::swap(desc.localAxis[0], desc.localAxis[1]);
    std::swap(desc.localAnchor[0], desc.localAnchor[1]);
}

void ConfigurableJoint::SetEnableCollision(bool enable)
{
    SetCollisionOf<D6JointDesc>(enable);
}

void ConfigurableJoint::UpdateJointFrames(int which)
{
    // Doesn't use UpdateFramesOf, because swapped bodies need a step after the filling as well as
    // before it. With a mask of 2 only the anchors are rewritten, and the saved axes must be in
    // own-first order too, or the second exchange would hand them to the wrong bodies.
    if (!IsGameObjectActive() || !IsKitJointSimulating())
        return;
    D6JointDesc desc;
    m_KitJoint->saveToDesc(desc);
    if (m_SwapBodies)
        SwapFrames(desc); // into own-first order, filled, and back
    FillLocalFrames(desc, which);
    if (m_SwapBodies)
        SwapFrames(desc);
    m_KitJoint->loadFromDesc(desc);
}

void ConfigurableJoint::SetSecondaryAxis(const Vector3f& axis)
{
    m_SecondaryAxis = axis;
    UpdateJointFrames(1);
}

void ConfigurableJoint::Create()
{
    D6JointDesc desc;
    SaveLiveDesc(desc);
    desc.xMotion = m_XMotion;
    desc.yMotion = m_YMotion;
    desc.zMotion = m_ZMotion;
    // The angular motion about X is the kit's twist, those about Y and Z are its two swings. The
    // limits and drives below follow the same mapping.
    desc.swing1Motion = m_AngularYMotion;
    desc.swing2Motion = m_AngularZMotion;
    desc.twistMotion = m_AngularXMotion;
    // The linear limit is a distance, so it is the one limit here that is not converted to
    // radians.
    desc.linearLimit = m_LinearLimit.ToKit(false);
    desc.swing1Limit = m_AngularYLimit.ToKit(true);
    desc.swing2Limit = m_AngularZLimit.ToKit(true);
    desc.twistLimit.low = m_LowAngularXLimit.ToKit(true);
    desc.twistLimit.high = m_HighAngularXLimit.ToKit(true);
    // The pair may have been entered the wrong way round; the complete limits are exchanged so
    // that low is not above high.
    if (desc.twistLimit.low.value > desc.twistLimit.high.value)
        std::swap(desc.twistLimit.low, desc.twistLimit.high);
    desc.xDrive = m_XDrive.ToKit();
    desc.yDrive = m_YDrive.ToKit();
    desc.zDrive = m_ZDrive.ToKit();
    desc.swingDrive = m_AngularYZDrive.ToKit();
    desc.twistDrive = m_AngularXDrive.ToKit();
    desc.slerpDrive = m_SlerpDrive.ToKit();
    desc.projectionMode = m_ProjectionMode;
    desc.projectionDistance = m_ProjectionDistance;
    desc.projectionAngle = JointRadians(m_ProjectionAngle);
    // Mode 0 leaves the swing and twist drives in charge; any other value selects the single slerp
    // drive. The assignment also clears a slerp flag saved from the live joint.
    desc.flags = m_RotationDriveMode != 0 ? uint32_t(physicskit::kD6SlerpDrive) : 0u;
    desc.drivePosition = ToKit(m_TargetPosition);
    desc.driveOrientation = ToKitQuat(m_TargetRotation);
    desc.driveLinearVelocity = ToKit(m_TargetVelocity);
    desc.driveAngularVelocity = ToKit(m_TargetAngularVelocity);
    const int ownSlot = m_SwapBodies ? 1 : 0;
    bool fresh = false;
    if (!CompleteJointDesc(desc, ownSlot, &fresh))
        return;
    // Fresh frames come own body first; frames from the live joint are already in slot order.
    if (fresh && m_SwapBodies)
        SwapFrames(desc);
    if (m_KitJoint != nullptr)
    {
        m_KitJoint->loadFromDesc(desc);
        // Loading a descriptor doesn't bring a broken joint back, so it is released and a new one
        // is made from the same descriptor. With the pointer cleared, LoadOrCreate takes its
        // creating path.
        if (m_KitJoint->getState() == physicskit::kJointBroken)
        {
            ReleaseNxJoint();
            LoadOrCreate(desc);
        }
        return;
    }
    LoadOrCreate(desc);
}

template<class TransferFunction>
void ConfigurableJoint::Transfer(TransferFunction& transfer)
{
    TransferHead(transfer, true);
    TransferVectorField(transfer, "m_SecondaryAxis", m_SecondaryAxis);
    transfer.Transfer(m_XMotion, "m_XMotion");
    transfer.Transfer(m_YMotion, "m_YMotion");
    transfer.Transfer(m_ZMotion, "m_ZMotion");
    transfer.Transfer(m_AngularXMotion, "m_AngularXMotion");
    transfer.Transfer(m_AngularYMotion, "m_AngularYMotion");
    transfer.Transfer(m_AngularZMotion, "m_AngularZMotion");
    transfer.Transfer(m_LinearLimit, "m_LinearLimit");
    transfer.Transfer(m_LowAngularXLimit, "m_LowAngularXLimit");
    transfer.Transfer(m_HighAngularXLimit, "m_HighAngularXLimit");
    transfer.Transfer(m_AngularYLimit, "m_AngularYLimit");
    transfer.Transfer(m_AngularZLimit, "m_AngularZLimit");
    TransferVectorField(transfer, "m_TargetPosition", m_TargetPosition);
    TransferVectorField(transfer, "m_TargetVelocity", m_TargetVelocity);
    transfer.Transfer(m_XDrive, "m_XDrive");
    transfer.Transfer(m_YDrive, "m_YDrive");
    transfer.Transfer(m_ZDrive, "m_ZDrive");
    // Written as four floats named x, y, z and w under the type name Quaternionf, since the vector
    // helper used for the other targets doesn't fit a quaternion.
    TransferFloatFields(transfer, "m_TargetRotation", "Quaternionf", FloatsOf(m_TargetRotation), FloatFieldNames::kXYZW, 4, kVectorFieldMetaFlag);
    TransferVectorField(transfer, "m_TargetAngularVelocity", m_TargetAngularVelocity);
    transfer.Transfer(m_RotationDriveMode, "m_RotationDriveMode");
    transfer.Transfer(m_AngularXDrive, "m_AngularXDrive");
    transfer.Transfer(m_AngularYZDrive, "m_AngularYZDrive");
    transfer.Transfer(m_SlerpDrive, "m_SlerpDrive");
    transfer.Transfer(m_ProjectionMode, "m_ProjectionMode");
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    transfer.Transfer(m_ConfiguredInWorldSpace, "m_ConfiguredInWorldSpace");
    transfer.Transfer(m_SwapBodies, "m_SwapBodies");
    // The two bools before this leave the stream unaligned, and the tail begins with floats.
    transfer.Align();
    TransferTail(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(ConfigurableJoint)

void RegisterJointClasses()
{
    Joint::RegisterClassCallbacks();
    HingeJoint::RegisterClassCallbacks();
    FixedJoint::RegisterClassCallbacks();
    CharacterJoint::RegisterClassCallbacks();
    SpringJoint::RegisterClassCallbacks();
    ConfigurableJoint::RegisterClassCallbacks();
}
