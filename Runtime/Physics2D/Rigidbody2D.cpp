/*
 * Ties a GameObject's Transform to one solver body. CreateBody builds the body from the serialized
 * fields and Deactivate removes it; in between, the setters store a value in the field and pass it
 * on when a body exists. Poses travel both ways: TransformChanged teleports the body after an
 * outside move, and WriteBodyPoseToTransform carries the simulated pose back, with
 * m_WritingTransform marking the component's own writes. Around a step the order is
 * SavePreviousPose, world advance, write-back, then InterpolateTransform between steps.
 * RotateTowards borrows the angular velocity and damping until RestoreAngularOverride returns
 * them.
 */
#include "Runtime/Physics2D/Rigidbody2D.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Physics/Interface/RootMotionData.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/Physics2DClamps.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Solver/k2Body.h"
#include "Runtime/Physics2D/Solver/k2World.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS_WITH_CALLBACKS(Rigidbody2D, &Rigidbody2D::InitializeClass, nullptr, nullptr)
KYREL_REGISTER_BUILT_CLASS(Rigidbody2D)

namespace
{
const float kDefaultMass = 1.0f;
const float kDefaultAngularDrag = 0.05f;
void HandleRigidbody2DTransformChanged(Object* receiver, int, const MessagePayload& payload)
{
    // The cast is unchecked and relies on InitializeClass registering this handler for the
    // Rigidbody2D class id only.
    static_cast<Rigidbody2D*>(receiver)->TransformChanged(int(payload.GetInt()));
}

void HandleRigidbody2DAnimatorMove(Object* receiver, int, const MessagePayload& payload)
{
    if (RootMotionData* motion = payload.GetRootMotion())
        static_cast<Rigidbody2D*>(receiver)->AnimatorMove(*motion);
}

// The joint components behind the body's solver joints, in link order (a joint made without a
// component has none).
void CollectJointOwners(const k2RigidBody& body, DynamicArray<Joint2DOwner*>& owners)
{
    // Callers gather the owners first and act on them afterwards, because dropping or remaking a
    // joint can change the link list that this loop walks.
    for (const k2JointLink* link = body.m_JointList; link != nullptr; link = link->next)
        if (Joint2DOwner* owner = static_cast<Joint2DOwner*>(link->joint->m_UserData))
            owners.push_back(owner);
}
} // namespace

void Rigidbody2D::InitializeClass()
{
    RegisterMessageHandler(kClassID, kOnTransformChanged, &HandleRigidbody2DTransformChanged, kMessageArgInt);
    RegisterMessageHandler(kClassID, kOnAnimatorMoveBuiltin, &HandleRigidbody2DAnimatorMove, kMessageArgRootMotion);
}

float BodyAngleOfRotation(const Quaternionf& q)
{
    // A quarter turn has z = w = 0.7071, so atan2 gives pi/4 and the result is pi/2. The negated
    // quaternion is the same rotation but gives -3pi/2, so two angles may differ by a full turn;
    // RotateTowards wraps its difference for that reason.
    return 2.0f * std::atan2(q.z, q.w);
}

void Rigidbody2DLink::InsertBefore(Rigidbody2DLink& sentinel)
{
    // The sentinel's old prev has to be read before the last line overwrites it. The list is
    // circular, so the sentinel of an empty list must point to itself, and the link must not be in
    // a list already or its old neighbours would keep pointing to it.
    prev = sentinel.prev;
    next = &sentinel;
    prev->next = this;
    sentinel.prev = this;
}

void Rigidbody2DLink::Unlink()
{
    // Unlinking twice is harmless, since a null next marks a link that is in no list.
    if (!IsLinked())
        return;
    prev->next = next;
    next->prev = prev;
    prev = next = nullptr;
}

Rigidbody2D::Rigidbody2D(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_Mass(kDefaultMass), m_LinearDrag(0.0f), m_AngularDrag(kDefaultAngularDrag), m_GravityScale(1.0f),
      m_FixedAngle(false), m_IsKinematic(false), m_Interpolate(kInterpolateNone), m_SleepingMode(kStartAwake),
      m_CollisionDetection(0), m_Body(nullptr), m_PreviousPosition(0.0f, 0.0f, 0.0f), m_PreviousRotation(0.0f, 0.0f, 0.0f, 1.0f),
      m_LastWrittenPosition(0.0f, 0.0f, 0.0f),
      m_LastWrittenRotation(0.0f, 0.0f, 0.0f, 1.0f), m_CurrentPosition(0.0f, 0.0f, 0.0f), m_CurrentRotation(0.0f, 0.0f, 0.0f, 1.0f),
      m_SavedAngularVelocity(0.0f), m_WritingTransform(false), m_PreviousPoseValid(false), m_AngularOverridePending(false)
{
    // The lists hold bare links, so the owner pointer is the way back from a link to its body.
    m_DepthLink.owner = this;
    m_InterpolationLink.owner = this;
}

Rigidbody2D::~Rigidbody2D()
{
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->RemoveRigidbody(*this);
    // Done even when there is no manager: a neighbour still pointing to these links would point
    // into freed memory.
    m_DepthLink.Unlink();
    m_InterpolationLink.Unlink();
    GetCollisionListener2D().ForgetRigidbody(this);
    if (m_Body != nullptr && GetPhysics2DWorld() != nullptr)
    {
        // Joints still on the body (freed without a deactivation) let go of their solver
        // joints before the body takes them along.
        DynamicArray<Joint2DOwner*> joints(kMemTempAlloc);
        CollectJointOwners(*m_Body, joints);
        for (Joint2DOwner* joint : joints)
            joint->DestroySolverJoint(true);
        // Colliders still on the body let go of their shapes.
        while (m_Body->m_ShapeList != nullptr)
        {
            // The head is read again on each round, because one DestroyShapes call may take
            // several instances off the list.
            k2ShapeInstance* instance = m_Body->m_ShapeList;
            if (Collider2D* collider = static_cast<Collider2D*>(instance->m_Owner))
                collider->DestroyShapes(false);
            // An instance without an owner, or one its collider left in place, is removed here, so
            // that every round shortens the list and the loop ends.
            if (m_Body->m_ShapeList == instance)
                m_Body->RemoveShape(instance);
        }
        GetPhysics2DWorld()->RemoveBody(m_Body);
    }
}

void Rigidbody2D::ResetFields()
{
    Super::ResetFields();
    // Only the fields are reset. An existing body keeps its old values until they are applied
    // again, as AwakeAfterLoad does.
    m_Mass = kDefaultMass;
    m_LinearDrag = 0.0f;
    m_AngularDrag = kDefaultAngularDrag;
    m_GravityScale = 1.0f;
    m_FixedAngle = false;
    m_IsKinematic = false;
    m_Interpolate = kInterpolateNone;
    m_SleepingMode = kStartAwake;
    m_CollisionDetection = 0;
}

void Rigidbody2D::CheckConsistency()
{
    Super::CheckConsistency();
    // The lower bound is above zero, so the mass stays positive, while both drags may be exactly
    // zero.
    m_Mass = ClampOrDefault(m_Mass, 0.0001f, kLargest, kDefaultMass);
    m_LinearDrag = ClampOrDefault(m_LinearDrag, 0.0f, kLargest, 0.0f);
    m_AngularDrag = ClampOrDefault(m_AngularDrag, 0.0f, kLargest, kDefaultAngularDrag);
    m_GravityScale = ClampOrDefault(m_GravityScale, -kLargest, kLargest, 1.0f);
    // The mode is stored as a plain byte, so loaded data can hold a value outside the enum; a 7,
    // for example, becomes kInterpolateNone.
    if (m_Interpolate > kExtrapolate)
        m_Interpolate = kInterpolateNone;
    if (m_SleepingMode > kStartAsleep)
        m_SleepingMode = kStartAwake;
    if (m_CollisionDetection > 1)
        m_CollisionDetection = 0;
}

void Rigidbody2D::CreateBody()
{
    k2SimWorld* world = GetPhysics2DWorld();
    // An existing body is kept, so calling this again changes nothing.
    if (m_Body != nullptr || world == nullptr)
        return;
    k2BodySetup setup;
    setup.kind = m_IsKinematic ? k2Body_Kinematic : k2Body_Dynamic;
    GameObject* gameObject = GetGameObject();
    // Without an active GameObject the Transform is not read and the setup keeps its own starting
    // pose.
    if (gameObject != nullptr && gameObject->IsActive())
    {
        Transform* transform = gameObject->GetTransform();
        m_LastWrittenPosition = transform->GetPosition();
        m_LastWrittenRotation = transform->GetRotation();
        setup.position = Vector2f(m_LastWrittenPosition.x, m_LastWrittenPosition.y);
        setup.angle = BodyAngleOfRotation(m_LastWrittenRotation);
    }
    setup.linearDamping = m_LinearDrag;
    setup.angularDamping = m_AngularDrag;
    setup.gravityScale = m_GravityScale;
    setup.fixedRotation = m_FixedAngle;
    setup.bullet = m_CollisionDetection == 1;
    setup.maySleep = m_SleepingMode != kNeverSleep;
    // This is where kStartAsleep takes effect; SetSleepingMode does not put a body to sleep later.
    setup.awake = m_SleepingMode != kStartAsleep;
    setup.owner = this;
    m_Body = world->AddBody(setup);
    m_Body->RecomputeMass();
    // A new body has no earlier pose to blend from, so InterpolateTransform does nothing until
    // SavePreviousPose has run.
    m_PreviousPoseValid = false;
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->UpdateRigidbodyDepth(*this);
}

void Rigidbody2D::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && gameObject->IsActive() && m_Body == nullptr)
        CreateBody();
    if ((mode & kDidLoadFromSerializedCopy) != 0)
        RebuildColliders();
    if ((mode & (kDidLoadFromDisk | kDidLoadFromSerializedCopy)) != 0)
        return;
    // Added to a GameObject or activated: the fields are applied again.
    CheckConsistency();
    if (m_Body != nullptr)
    {
        m_Body->RecomputeMass();
        m_Body->m_LinearDamping = m_LinearDrag;
        // A pending override holds the damping at zero so that the turn reaches its target.
        // RestoreAngularOverride applies m_AngularDrag afterwards, so nothing is lost by skipping
        // it here.
        if (!m_AngularOverridePending)
            m_Body->m_AngularDamping = m_AngularDrag;
    }
    // The setters are called with the fields' own values because they also push them into the
    // body, with the waking and stopping that go with a change.
    SetGravityScale(m_GravityScale);
    SetIsKinematic(m_IsKinematic);
    if (m_Body != nullptr)
    {
        m_Body->ChangeFixedRotation(m_FixedAngle);
        m_Body->SetBullet(m_CollisionDetection == 1);
    }
    m_PreviousPoseValid = false;
    SetSleepingMode(m_SleepingMode);
}

void Rigidbody2D::Deactivate(int operation)
{
    Super::Deactivate(operation);
    if (m_Body == nullptr)
        return;
    // The colliders on the body move to the next body up (or the ground), or lose their shapes
    // when the GameObject itself goes inactive.
    DynamicArray<Collider2D*> colliders(kMemTempAlloc);
    // A collider can own several shape instances, as a polygon does with one per convex piece, so
    // duplicates are skipped. The colliders are copied out first because rebuilding them changes
    // this list.
    for (const k2ShapeInstance* instance = m_Body->m_ShapeList; instance != nullptr; instance = instance->m_Next)
        if (Collider2D* collider = static_cast<Collider2D*>(instance->m_Owner))
            if (std::find(colliders.begin(), colliders.end(), collider) == colliders.end())
                colliders.push_back(collider);
    // The solver lists its newest shape first: the colliders in the order they attached.
    std::reverse(colliders.begin(), colliders.end());
    const GameObject* gameObject = GetGameObject();
    const bool active = gameObject != nullptr && gameObject->IsActive();
    for (Collider2D* collider : colliders)
    {
        // This body is passed as the one to skip: it is still in the world here, and shapes
        // attached to it again would go when it is removed below.
        if (active)
            collider->RebuildShapes(false, this);
        else
            collider->DestroyShapes(false);
    }
    GetCollisionListener2D().ForgetRigidbody(this);
    DynamicArray<Joint2DOwner*> joints(kMemTempAlloc);
    CollectJointOwners(*m_Body, joints);
    // Operations 2 and 3 discard the joints for good; with any other value the joint component is
    // told that the body may come back.
    for (Joint2DOwner* joint : joints)
        joint->DestroySolverJoint(operation == 2 || operation == 3);
    if (k2SimWorld* world = GetPhysics2DWorld())
        world->RemoveBody(m_Body);
    // From here the methods that need a body return early, and the destructor skips its own body
    // cleanup.
    m_Body = nullptr;
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->RemoveRigidbody(*this);
}

bool Rigidbody2D::IsBodyActive() const
{
    return m_Body != nullptr && m_Body->IsActive();
}

bool Rigidbody2D::IsAsleep() const
{
    // False also covers having no body, so it does not prove that a body is awake.
    return m_Body != nullptr && !m_Body->IsAwake();
}

void Rigidbody2D::SetGravityScale(float scale)
{
    // The value is kept even without a body, and CreateBody hands it over later.
    m_GravityScale = ClampOrDefault(scale, -kLargest, kLargest, 1.0f);
    if (m_Body == nullptr)
        return;
    m_Body->m_GravityScale = m_GravityScale;
    // With a scale of zero gravity gives a sleeping body no reason to move, so it is left asleep.
    if (m_GravityScale != 0.0f)
        m_Body->Wake();
}

void Rigidbody2D::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (m_Body == nullptr)
        return;
    m_Body->ChangeKind(kinematic ? k2Body_Kinematic : k2Body_Dynamic);
    m_Body->Wake();
    if (!kinematic)
        return;
    // A pending override keeps the body turning into its target; only the saved velocity stops.
    if (m_AngularOverridePending)
        m_SavedAngularVelocity = 0.0f;
    else if (m_Body->m_Kind != k2Body_Static)
    {
        m_Body->SetLinearVelocity(Vector2f(0.0f, 0.0f));
        m_Body->m_AngularVelocity = 0.0f;
    }
}

void Rigidbody2D::SetSleepingMode(uint8_t mode)
{
    m_SleepingMode = mode;
    if (m_Body == nullptr)
        return;
    m_Body->SetMaySleep(mode != kNeverSleep);
    // A body that is already asleep has to be woken as well, since this mode means it should not
    // be resting at all.
    if (mode == kNeverSleep)
        m_Body->Wake();
}

void Rigidbody2D::TransformChanged(int mask)
{
    GameObject* gameObject = GetGameObject();
    if (m_Body == nullptr || gameObject == nullptr)
        return;
    Physics2DManager* manager = GetPhysics2DManager();
    // Without a manager the messages count as enabled, so each change is treated as coming from
    // outside.
    const bool messagesOn = manager == nullptr || manager->GetTransformMessagesEnabled();
    // Inside the write-back: our own change, or an awake dynamic body the step writes itself.
    if (!messagesOn && (m_WritingTransform || (m_Body->m_Kind != k2Body_Kinematic && m_Body->IsAwake())))
        return;
    // A new parent can change the Transform depth that orders the manager's list, even when the
    // pose stays the same.
    if ((mask & kParentChanged) != 0 && manager != nullptr)
        manager->UpdateRigidbodyDepth(*this);
    if ((mask & kPoseChanged) == 0)
        return;
    // A pose change with neither the position nor the rotation bit leaves the body where it is,
    // and just the joints are made again.
    if ((mask & kPositionAndRotationChanged) == 0)
    {
        RecreateJoints();
        return;
    }
    Transform* transform = gameObject->GetTransform();
    const Vector3f p = transform->GetPosition();
    const Quaternionf q = transform->GetRotation();
    // An interpolating body put back where the interpolation left it has not moved.
    const bool backInPlace = m_PreviousPoseValid && m_Interpolate == kInterpolate && std::fabs(p.x - m_LastWrittenPosition.x) < 0.0001f &&
                             std::fabs(p.y - m_LastWrittenPosition.y) < 0.0001f;
    // The tolerance is 0.0001 on x and on y. With 2.0 written last, 2.00005 counts as back in
    // place and 2.001 as a move.
    const bool positionMoves = (mask & kPositionChanged) != 0 && !backInPlace;
    const bool rotates = (mask & kRotationChanged) != 0;
    // Stored after the comparison above; stored earlier, every position would look as if it were
    // back in place.
    m_LastWrittenPosition = p;
    m_LastWrittenRotation = q;
    if (rotates || positionMoves)
    {
        // A part whose bit is not set comes from the body, because the Transform of an
        // interpolated body may show a pose other than the simulated one.
        const Vector2f position = (mask & kPositionChanged) != 0 ? Vector2f(p.x, p.y) : m_Body->GetPosition();
        m_Body->Teleport(position, rotates ? BodyAngleOfRotation(q) : m_Body->GetAngle());
        m_Body->Wake();
        // The new pose becomes the simulated one, so that interpolation does not pull the
        // Transform back to where it was.
        m_CurrentPosition = p;
        m_CurrentRotation = q;
    }
    // After a jump the previous pose is dropped, or interpolation would sweep the Transform
    // visibly from the old place to the new one.
    if (messagesOn && positionMoves)
        m_PreviousPoseValid = false;
    // A rotation set from outside ends a pending turn; otherwise the override velocity would carry
    // the body away from the new angle.
    if (messagesOn && rotates)
        RestoreAngularOverride();
    RecreateJoints();
}

void Rigidbody2D::AnimatorMove(RootMotionData& motion)
{
    GameObject* gameObject = GetGameObject();
    // A record that is already marked handled is left alone, so the same motion is not applied
    // twice.
    if (m_Body == nullptr || gameObject == nullptr || motion.handled)
        return;
    const float targetAngle = BodyAngleOfRotation(motion.targetRotation);
    if (m_Body->m_Kind == k2Body_Kinematic)
    {
        const Vector2f position = m_Body->GetPosition();
        // The position moves by a delta, but the angle is the target itself and not an increment.
        m_Body->Teleport(Vector2f(position.x + motion.deltaPosition.x, position.y + motion.deltaPosition.y), targetAngle);
    }
    else
    {
        // With gravity -10, scale 1, mass 2 and a gravityWeight of 0.25, the force is -10 * (2 *
        // -0.75) = +15. Against a weight of -20 that leaves -5, the quarter the body keeps. A
        // scale of zero or less gets no such force.
        const Physics2DSettings* settings = GetPhysics2DSettings();
        // The animator keeps its share of gravity off the body for the next step.
        if (m_GravityScale > 0.0f && settings != nullptr)
            AddForce(settings->GetGravity() * (m_GravityScale * m_Mass * -(1.0f - motion.gravityWeight)));
        const TimeManager* time = GetTimeManagerPtr();
        const float fixedDelta = time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
        if (m_Body->m_Kind != k2Body_Static)
        {
            // The linear velocity uses the active time's inverse delta, while the turn below uses
            // the fixed delta. Without a time manager both rest on 0.02 seconds.
            const float inverseDelta = time != nullptr ? time->GetActiveTime().inverseDeltaTime : 1.0f / fixedDelta;
            const Quaternionf r = gameObject->GetTransform()->GetRotation();
            const Quaternionf inverse = Conjugate(r);
            const Vector3f wanted = RotateVectorByQuat(inverse, motion.deltaPosition * inverseDelta);
            const Vector2f v = m_Body->m_LinearVelocity;
            // Both velocities are turned into the Transform's local frame, so the blend works on
            // its own y axis even when it is tilted. With a gravityWeight of 0.25, a current y of
            // -4 and a wanted y of 2, the result is -1 + 1.5 = 0.5.
            const Vector3f current = RotateVectorByQuat(inverse, Vector3f(v.x, v.y, 0.0f));
            // Gravity's share of the vertical motion stays the body's own.
            const Vector3f local(wanted.x, motion.gravityWeight * current.y + (1.0f - motion.gravityWeight) * wanted.y, wanted.z);
            const Vector3f world = RotateVectorByQuat(r, local);
            m_Body->SetLinearVelocity(Vector2f(world.x, world.y));
            if (world.x != 0.0f || world.y != 0.0f)
                m_Body->Wake();
        }
        RotateTowards(targetAngle, fixedDelta);
    }
    m_Body->Wake();
    motion.handled = true;
}

void Rigidbody2D::RebuildColliders()
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        if (!IsDerivedFrom(gameObject->GetComponentClassIdAtIndex(i), kClassID_Collider2D))
            continue;
        Collider2D* collider = static_cast<Collider2D*>(gameObject->GetComponentAtIndex(i));
        // Null is passed because no body has to be skipped here, unlike in Deactivate. Disabled
        // colliders are left as they are.
        if (collider != nullptr && collider->GetEnabled())
            collider->RebuildShapes(false, nullptr);
    }
}

void Rigidbody2D::RecreateJoints()
{
    if (m_Body == nullptr)
        return;
    // The owners are copied out first, since remaking a joint can replace the links on the body.
    DynamicArray<Joint2DOwner*> joints(kMemTempAlloc);
    CollectJointOwners(*m_Body, joints);
    for (Joint2DOwner* joint : joints)
        joint->RecreateSolverJoint(false);
}

void Rigidbody2D::AddForce(const Vector2f& force)
{
    // Kinematic and static bodies ignore the force and are not woken by the call.
    if (m_Body == nullptr || m_Body->m_Kind != k2Body_Dynamic)
        return;
    m_Body->Wake();
    m_Body->ApplyForceToCenter(force);
}

void Rigidbody2D::RotateTowards(float targetAngle, float fixedDeltaTime)
{
    if (m_Body == nullptr)
        return;
    float d = targetAngle - m_Body->GetAngle();
    // Wraps the difference into -pi to pi, so the body takes the short way round. From -3.0 to 3.0
    // the raw difference is 6.0, which becomes -0.283; over 0.02 seconds that is about -14.2
    // radians per second. The step length must not be zero.
    d = std::atan2(std::sin(d), std::cos(d));
    // A second call before the restore keeps the first saved velocity; saving again would store
    // the override as if it were the body's own motion.
    if (!m_AngularOverridePending)
        m_SavedAngularVelocity = m_Body->m_AngularVelocity;
    if (m_Body->m_Kind != k2Body_Static)
    {
        m_Body->m_AngularVelocity = d / fixedDeltaTime;
        if (m_Body->m_AngularVelocity != 0.0f)
            m_Body->Wake();
    }
    // Damping would slow the turn during the step and leave it short of the target.
    m_Body->m_AngularDamping = 0.0f;
    m_AngularOverridePending = true;
}

void Rigidbody2D::RestoreAngularOverride()
{
    if (!m_AngularOverridePending)
        return;
    // Cleared before the body check, so an override whose body has gone does not stay pending for
    // the next one.
    m_AngularOverridePending = false;
    if (m_Body == nullptr)
        return;
    if (m_Body->m_Kind != k2Body_Static)
    {
        m_Body->m_AngularVelocity = m_SavedAngularVelocity;
        if (m_SavedAngularVelocity != 0.0f)
            m_Body->Wake();
    }
    // Taken from the field and not from a saved copy, so a drag changed during the override takes
    // effect here.
    m_Body->m_AngularDamping = m_AngularDrag;
}

float Rigidbody2D::GetAngularVelocityDegrees() const
{
    if (m_Body == nullptr)
        return 0.0f;
    // The factor is 180 / pi, so 2 radians per second gives about 114.6. During an override the
    // caller sees the motion the body will return to, not the temporary turn.
    return (m_AngularOverridePending ? m_SavedAngularVelocity : m_Body->m_AngularVelocity) * 57.29578f;
}

void Rigidbody2D::ResetNonFiniteBody()
{
    if (m_Body == nullptr)
        return;
    m_Body->Teleport(Vector2f(0.0f, 0.0f), 0.0f);
    if (m_Body->m_Kind != k2Body_Static)
    {
        m_Body->SetLinearVelocity(Vector2f(0.0f, 0.0f));
        m_Body->m_AngularVelocity = 0.0f;
    }
    // Comes last because the joints are made at the bodies' current poses, which must be finite by
    // then.
    RecreateJoints();
}

void Rigidbody2D::WriteBodyPoseToTransform()
{
    GameObject* gameObject = GetGameObject();
    if (m_Body == nullptr || gameObject == nullptr)
        return;
    Vector2f position = m_Body->GetPosition();
    float angle = m_Body->GetAngle();
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(angle))
    {
        // The pose is read again after the reset, so the Transform receives the origin and angle
        // zero instead of the non-finite values.
        ResetNonFiniteBody();
        position = m_Body->GetPosition();
        angle = m_Body->GetAngle();
    }
    Transform* transform = gameObject->GetTransform();
    const Vector3f current = transform->GetPosition();
    const Quaternionf q = transform->GetRotation();
    // Only the twist about z follows the body: a tilt out of the plane stays.
    const float turn = 0.5f * (angle - BodyAngleOfRotation(q));
    // The turn is half the missing angle, as a quaternion needs. With the body at 1.0 and the
    // Transform's twist at 0.4, turn is 0.3 and the product adds 0.6 about the world z axis.
    const Quaternionf rotation = Quaternionf(0.0f, 0.0f, std::sin(turn), std::cos(turn)) * q;
    // The solver has no depth, so z is kept from the Transform.
    const Vector3f written(position.x, position.y, current.z);
    // While this is set and the manager's transform messages are off, TransformChanged ignores the
    // change; otherwise the body would be teleported to its own pose and its joints remade.
    m_WritingTransform = true;
    transform->SetPositionAndRotation(written, rotation);
    m_CurrentPosition = m_LastWrittenPosition = written;
    m_CurrentRotation = m_LastWrittenRotation = rotation;
    m_WritingTransform = false;
}

void Rigidbody2D::SavePreviousPose()
{
    if (!IsBodyActive())
        return;
    // Evaluated on each step, so switching interpolation off also drops a pose saved earlier.
    m_PreviousPoseValid = m_Interpolate != kInterpolateNone;
    if (m_PreviousPoseValid)
    {
        // Must run before the step's write-back, which overwrites the current pose.
        m_PreviousPosition = m_CurrentPosition;
        m_PreviousRotation = m_CurrentRotation;
    }
}

void Rigidbody2D::InterpolateTransform(float t, float elapsed)
{
    GameObject* gameObject = GetGameObject();
    // A sleeping body is not moving, so its Transform stays as last written.
    if (!IsBodyActive() || gameObject == nullptr || m_Interpolate == kInterpolateNone || !m_PreviousPoseValid || !m_Body->IsAwake())
        return;
    Vector3f position;
    Quaternionf rotation;
    if (m_Interpolate == kInterpolate)
    {
        // With t = 0.25, a move from x = 1 to x = 3 shows x = 1.5; t = 1 shows the simulated pose
        // itself.
        position = m_CurrentPosition * t + m_PreviousPosition * (1.0f - t);
        rotation = Slerp(m_PreviousRotation, m_CurrentRotation, t);
    }
    else
    {
        const Vector2f velocity = m_Body->m_LinearVelocity;
        position = m_CurrentPosition + Vector3f(velocity.x, velocity.y, 0.0f) * elapsed;
        // Read through the getter so that a pending override does not enter the prediction.
        const float degreesPerSecond = GetAngularVelocityDegrees();
        rotation = m_CurrentRotation;
        if (std::fabs(degreesPerSecond) > 1e-5f)
        {
            // Half the angle in radians, with 0.017453292 being pi / 180. At 90 degrees per second
            // and 0.01 seconds the turn is 0.9 degrees, so half is about 0.00785.
            const float half = 0.5f * degreesPerSecond * elapsed * 0.017453292f;
            rotation = Normalize(Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half)) * m_CurrentRotation);
        }
    }
    m_WritingTransform = true;
    gameObject->GetTransform()->SetPositionAndRotation(position, rotation);
    // Only the last written pose is updated. The current pose stays the simulated one, so the next
    // frame blends from the real result, and TransformChanged can recognise a Transform put back
    // here.
    m_LastWrittenPosition = position;
    m_LastWrittenRotation = rotation;
    m_WritingTransform = false;
}

template<class TransferFunction>
void Rigidbody2D::Transfer(TransferFunction& transfer)
{
    // The base class goes first, and reading and writing share this one order, so moving a field
    // changes the layout of sequentially stored data.
    Super::Transfer(transfer);
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_LinearDrag, "m_LinearDrag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_GravityScale, "m_GravityScale");
    transfer.Transfer(m_FixedAngle, "m_FixedAngle");
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Transfer(m_SleepingMode, "m_SleepingMode");
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
    // The five fields before this are single bytes, so the stream is padded for whatever follows.
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(Rigidbody2D)
