/*
 * Turns the fields of the 2D joint components into solver joints and takes those joints down
 * again. Joint2D drives the cycle: loading, AddToManager and anchor changes go through
 * RecreateSolverJoint, which destroys the old joint and then calls the subclass's
 * CreateSolverJoint. The subclass asks MayCreate, fills its own kind of definition and passes it
 * to CreateFromDefinition, which finds both bodies and stores the result in m_SolverJoint.
 * Destroying must come before creating, because the hinge and slider read the reference angle from
 * the old joint and give it to the new one.
 */
#include "Runtime/Physics2D/Joints2D.h"
#include <cmath>
#include <string>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Physics2D/Physics2DClamps.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Solver/k2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/k2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/k2WheelJoint.h"
#include "Runtime/Physics2D/Solver/k2World.h"
#include "Runtime/Physics2D/Points2DTransfer.h"
#include "Runtime/Transform/Transform.h"

IMPLEMENT_CLASS(Joint2D)
KYREL_REGISTER_BUILT_CLASS(Joint2D)
IMPLEMENT_CLASS(AnchoredJoint2D)
KYREL_REGISTER_BUILT_CLASS(AnchoredJoint2D)
IMPLEMENT_CLASS(DistanceJoint2D)
KYREL_REGISTER_BUILT_CLASS(DistanceJoint2D)
IMPLEMENT_CLASS(SpringJoint2D)
KYREL_REGISTER_BUILT_CLASS(SpringJoint2D)
IMPLEMENT_CLASS(HingeJoint2D)
KYREL_REGISTER_BUILT_CLASS(HingeJoint2D)
IMPLEMENT_CLASS(SliderJoint2D)
KYREL_REGISTER_BUILT_CLASS(SliderJoint2D)
IMPLEMENT_CLASS(WheelJoint2D)
KYREL_REGISTER_BUILT_CLASS(WheelJoint2D)

namespace
{
// Kinds of deactivation that destroy the component or its GameObject.
bool IsDestroying(int operation)
{
    // True makes Deactivate pass discard, so a hinge or slider forgets its angle; with other
    // operations it keeps the angle for the next build.
    return operation == 2 || operation == 3;
}

bool IsActive(const GameObject* gameObject)
{
    return gameObject != nullptr && gameObject->IsActive();
}

k2RigidBody* BodyOf(Rigidbody2D& rigidbody)
{
    // The body is built on demand, so a joint can be created before its Rigidbody2D has made one.
    // CreateFromDefinition still tests the result for null.
    if (rigidbody.GetBody() == nullptr)
        rigidbody.CreateBody();
    return rigidbody.GetBody();
}

void ClampMotor(JointMotor2D& motor)
{
    // A negative speed is allowed and runs the motor the other way, but the force has a lower
    // bound of 0. The fallbacks 0 and 10000 equal the initial values in JointMotor2D.
    motor.m_MotorSpeed = ClampOrDefault(motor.m_MotorSpeed, -kLargest, kLargest, 0.0f);
    motor.m_MaximumMotorForce = ClampOrDefault(motor.m_MaximumMotorForce, 0.0f, kLargest, 10000.0f);
}


} // namespace

template<class TransferFunction>
void JointMotor2D::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_MotorSpeed, "m_MotorSpeed");
    transfer.Transfer(m_MaximumMotorForce, "m_MaximumMotorForce");
}

template<class TransferFunction>
void JointAngleLimit2D::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_LowerAngle, "m_LowerAngle");
    transfer.Transfer(m_UpperAngle, "m_UpperAngle");
}

template<class TransferFunction>
void JointTranslationLimits2D::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_LowerTranslation, "m_LowerTranslation");
    transfer.Transfer(m_UpperTranslation, "m_UpperTranslation");
}

template<class TransferFunction>
void JointSuspension2D::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
    transfer.Transfer(m_Angle, "m_Angle");
}

void KeptReferenceAngle::Remember(bool discard, bool hasJoint, float jointAngle)
{
    if (discard)
    {
        // The old number stays in angle, but AngleOr ignores it while kept is false.
        kept = false;
        return;
    }
    // Without a joint the callers pass a placeholder 0, which must not replace an angle kept
    // earlier.
    if (!hasJoint)
        return;
    angle = jointAngle;
    kept = true;
}

// ---- Joint2D --------------------------------------------------------------------------------

Joint2D::Joint2D(MemLabel label, ObjectCreationMode mode) : Super(label, mode), m_SolverJoint(nullptr), m_CollideConnected(false) {}

Joint2D::~Joint2D()
{
    // Freed without a deactivation first (objects freed at shut-down): no solver joint may keep
    // this component as its user data.
    if (m_SolverJoint != nullptr)
        if (k2SimWorld* world = GetPhysics2DWorld())
            world->RemoveJoint(m_SolverJoint);
}

// Only the fields are reset. A solver joint that already exists keeps its old settings until the
// next rebuild.
void Joint2D::ResetFields()
{
    Super::ResetFields();
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_CollideConnected = false;
}

// Rebuilds after a default awake or when the fields were loaded from a serialized copy, since the
// solver joint holds values taken from the old fields. Passing false lets a hinge or slider carry
// its reference angle over the rebuild.
void Joint2D::AwakeAfterLoad(AwakeMode mode)
{
    Super::AwakeAfterLoad(mode);
    if (mode == kDefaultAwake || (mode & kDidLoadFromSerializedCopy) != 0)
        RecreateSolverJoint(false);
}

void Joint2D::Deactivate(int operation)
{
    // The solver joint goes first, while the component is still fully set up.
    DestroySolverJoint(IsDestroying(operation));
    Super::Deactivate(operation);
}

void Joint2D::AddToManager()
{
    // Recreating rather than just creating means that a joint already built by AwakeAfterLoad is
    // replaced, not left behind in the world without an owner pointer.
    RecreateSolverJoint(false);
}

void Joint2D::RemoveFromManager()
{
    // Leaving the manager is not final, so the reference angle is kept and a later AddToManager
    // continues from it.
    DestroySolverJoint(false);
}

// Both calls are virtual: the destroy step lets a hinge or slider store its angle before
// CreateSolverJoint asks for it. On an inactive GameObject or a disabled component only the
// destroy step runs, and no joint is left.
void Joint2D::RecreateSolverJoint(bool discard)
{
    DestroySolverJoint(discard);
    if (IsActive(GetGameObject()) && GetEnabled())
        CreateSolverJoint();
}

// The base has no use for discard; the hinge and slider overrides act on it before they call this.
void Joint2D::DestroySolverJoint(bool)
{
    if (m_SolverJoint == nullptr)
        return;
    // Without a world there is nothing to remove the joint from, but the pointer is cleared all
    // the same so that it cannot dangle.
    if (k2SimWorld* world = GetPhysics2DWorld())
        world->RemoveJoint(m_SolverJoint);
    m_SolverJoint = nullptr;
}

// Although const, this can add a body to the world, because BodyOf creates one that is not there
// yet.
k2RigidBody* Joint2D::GetAttachedBody() const
{
    GameObject* gameObject = GetGameObject();
    Rigidbody2D* rigidbody = gameObject != nullptr ? static_cast<Rigidbody2D*>(gameObject->FindComponentExact(kClassID_Rigidbody2D)) : nullptr;
    return rigidbody != nullptr ? BodyOf(*rigidbody) : nullptr;
}

k2RigidBody* Joint2D::GetConnectedBody() const
{
    if (Rigidbody2D* connected = m_ConnectedRigidBody.Get())
        return BodyOf(*connected);
    // Reached when the reference is unset or no longer resolves to a Rigidbody2D; the joint is
    // then pinned to the world.
    return GetGroundBody();
}

// A connected Rigidbody2D on an inactive GameObject refuses the joint; it does not fall back to
// the ground. With no connected one, the answer depends on needsConnected: the wheel passes true
// and is refused, the other joints pass false and get the ground body.
bool Joint2D::MayCreate(Rigidbody2D*& connected, bool needsConnected) const
{
    // Callers pass an uninitialised pointer, so it is set before the first return.
    connected = nullptr;
    if (!IsActive(GetGameObject()))
        return false;
    connected = m_ConnectedRigidBody.Get();
    if (connected != nullptr)
        return IsActive(connected->GetGameObject());
    return !needsConnected;
}

// With A at 0.5 and B at 0.75 radians the result is 0.25. Asking for the bodies may build them,
// and this happens even when the caller ends up using a kept angle, since the argument of AngleOr
// is evaluated first.
float Joint2D::RelativeBodyAngle() const
{
    const k2RigidBody* bodyA = GetAttachedBody();
    const k2RigidBody* bodyB = GetConnectedBody();
    return bodyA != nullptr && bodyB != nullptr ? bodyB->GetAngle() - bodyA->GetAngle() : 0.0f;
}

// The last step of each CreateSolverJoint. It overwrites m_SolverJoint without removing what was
// there, so the old joint must already be destroyed, as RecreateSolverJoint ensures. On each early
// return m_SolverJoint stays as it was.
void Joint2D::CreateFromDefinition(k2JointDefBase& def)
{
    GameObject* gameObject = GetGameObject();
    k2SimWorld* world = GetPhysics2DWorld();
    if (!IsActive(gameObject) || world == nullptr)
        return;
    k2RigidBody* bodyA = GetAttachedBody();
    k2RigidBody* bodyB = GetConnectedBody();
    // Without a Rigidbody2D of its own (a scene file may hold that) the joint has nothing to join.
    if (bodyA == nullptr || bodyB == nullptr)
        return;
    // Happens when the connected Rigidbody2D is the one on the joint's own GameObject. A joint
    // needs two different bodies, so a warning is logged and none is made.
    if (bodyA == bodyB)
    {
        const std::string message = std::string("Cannot create 2D joint on '") + gameObject->GetName() + "' as it connects to itself.\n";
        ReportMessage(message.c_str(), 0, "", 143, kLogModeWarning, GetInstanceID());
        return;
    }
    def.bodyA = bodyA;
    def.bodyB = bodyB;
    def.collideConnected = m_CollideConnected;
    // Joint2D has two bases, so the address of its Joint2DOwner part can differ from this. Whoever
    // reads the user data must take it back as a Joint2DOwner.
    def.userData = static_cast<Joint2DOwner*>(this);
    // Null while the world is locked: the next rebuild tries again.
    m_SolverJoint = world->CreateJoint(&def);
    // A sleeping body is not simulated and would not react to the new joint until something else
    // woke it.
    bodyA->Wake();
    bodyB->Wake();
}

template<class TransferFunction>
void Joint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CollideConnected, "m_CollideConnected");
    // A single bool has just been transferred; aligning puts the reference after it on an aligned
    // position.
    transfer.Align();
    transfer.Transfer(m_ConnectedRigidBody, "m_ConnectedRigidBody");
}

IMPLEMENT_OBJECT_SERIALIZE(Joint2D)

// ---- AnchoredJoint2D ------------------------------------------------------------------------

AnchoredJoint2D::AnchoredJoint2D(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_Anchor(0.0f, 0.0f), m_ConnectedAnchor(0.0f, 0.0f)
{
}

AnchoredJoint2D::~AnchoredJoint2D() {}

void AnchoredJoint2D::ResetFields()
{
    Super::ResetFields();
    m_Anchor = Vector2f(0.0f, 0.0f);
    m_ConnectedAnchor = Vector2f(0.0f, 0.0f);
}

void AnchoredJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    // One bad component resets the whole anchor: an x that is not finite also discards a good y.
    if (!IsFinite(m_Anchor))
        m_Anchor = Vector2f(0.0f, 0.0f);
    if (!IsFinite(m_ConnectedAnchor))
        m_ConnectedAnchor = Vector2f(0.0f, 0.0f);
}

// A component without a solver joint only stores the value, which the next build picks up. With
// one, the rebuild passes false, so moving the anchor of a hinge or slider does not change its
// reference angle.
void AnchoredJoint2D::SetAnchor(const Vector2f& anchor)
{
    m_Anchor = anchor;
    if (m_SolverJoint != nullptr)
        RecreateSolverJoint(false);
}

void AnchoredJoint2D::SetConnectedAnchor(const Vector2f& anchor)
{
    m_ConnectedAnchor = anchor;
    if (m_SolverJoint != nullptr)
        RecreateSolverJoint(false);
}

// The solver knows nothing of Transform scale, so it is multiplied into the anchors here: an
// anchor of (0.5, 1) under a scale of (2, 3, 1) becomes (1, 3). Scale z is not used. The
// GameObject is dereferenced unchecked, so MayCreate must have succeeded first.
void AnchoredJoint2D::ScaledAnchors(const Rigidbody2D* connected, Vector2f& localAnchorA, Vector2f& localAnchorB) const
{
    const Vector3f scaleA = GetGameObject()->GetTransform()->GetLossyScale();
    localAnchorA = Vector2f(m_Anchor.x * scaleA.x, m_Anchor.y * scaleA.y);
    // For the ground body this scale stays 1, so the connected anchor passes through unchanged.
    Vector3f scaleB(1.0f, 1.0f, 1.0f);
    if (connected != nullptr && connected->GetGameObject() != nullptr)
        scaleB = connected->GetGameObject()->GetTransform()->GetLossyScale();
    localAnchorB = Vector2f(m_ConnectedAnchor.x * scaleB.x, m_ConnectedAnchor.y * scaleB.y);
}

template<class TransferFunction>
void AnchoredJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferVector2(transfer, m_Anchor, "m_Anchor");
    TransferVector2(transfer, m_ConnectedAnchor, "m_ConnectedAnchor");
}

IMPLEMENT_OBJECT_SERIALIZE(AnchoredJoint2D)

// ---- DistanceJoint2D ------------------------------------------------------------------------

DistanceJoint2D::DistanceJoint2D(MemLabel label, ObjectCreationMode mode) : Super(label, mode), m_Distance(1.0f), m_MaxDistanceOnly(false) {}

DistanceJoint2D::~DistanceJoint2D() {}

void DistanceJoint2D::ResetFields()
{
    Super::ResetFields();
    m_Distance = 1.0f;
    m_MaxDistanceOnly = false;
}

void DistanceJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    // The lower bound keeps the length above zero: a distance of 0 becomes 0.005.
    m_Distance = ClampOrDefault(m_Distance, 0.005f, kLargest, 1.0f);
}

void DistanceJoint2D::CreateSolverJoint()
{
    Rigidbody2D* connected;
    if (!MayCreate(connected, false))
        return;
    // A rope only limits how far apart the anchors may get. With a distance of 3 they can come as
    // close as 2 but not move out to 4, while the rod below holds them at 3.
    if (m_MaxDistanceOnly)
    {
        k2RopeJointDef def;
        def.maxLength = m_Distance;
        ScaledAnchors(connected, def.localAnchorA, def.localAnchorB);
        CreateFromDefinition(def);
        return;
    }
    k2DistanceJointDef def;
    def.length = m_Distance;
    // Zero frequency switches off the spring part of the distance joint, so the length is held as
    // a hard constraint.
    def.frequencyHz = 0.0f;
    def.dampingRatio = 1.0f; // a rigid rod
    ScaledAnchors(connected, def.localAnchorA, def.localAnchorB);
    CreateFromDefinition(def);
}

template<class TransferFunction>
void DistanceJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Distance, "m_Distance");
    transfer.Transfer(m_MaxDistanceOnly, "m_MaxDistanceOnly");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(DistanceJoint2D)

// ---- SpringJoint2D --------------------------------------------------------------------------

SpringJoint2D::SpringJoint2D(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_Distance(1.0f), m_DampingRatio(0.0f), m_Frequency(1.0f)
{
}

SpringJoint2D::~SpringJoint2D() {}

void SpringJoint2D::ResetFields()
{
    Super::ResetFields();
    m_Distance = 1.0f;
    m_DampingRatio = 0.0f;
    m_Frequency = 1.0f;
}

void SpringJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Distance = ClampOrDefault(m_Distance, 0.005f, kLargest, 1.0f);
    m_Frequency = ClampOrDefault(m_Frequency, 0.0f, kLargest, 1.0f);
    // A damping ratio of 0 lets the spring keep swinging, and 1 is critical damping, where it
    // settles without overshoot.
    m_DampingRatio = ClampOrDefault(m_DampingRatio, 0.0f, 1.0f, 0.0f);
}

// Uses the same solver definition as the rod of DistanceJoint2D, with frequency and damping taken
// from the fields. A frequency of 0 therefore gives a rigid rod here too.
void SpringJoint2D::CreateSolverJoint()
{
    Rigidbody2D* connected;
    if (!MayCreate(connected, false))
        return;
    k2DistanceJointDef def;
    def.length = m_Distance;
    def.frequencyHz = m_Frequency;
    def.dampingRatio = m_DampingRatio;
    ScaledAnchors(connected, def.localAnchorA, def.localAnchorB);
    CreateFromDefinition(def);
}

template<class TransferFunction>
void SpringJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Distance, "m_Distance");
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
}

IMPLEMENT_OBJECT_SERIALIZE(SpringJoint2D)

// ---- HingeJoint2D ---------------------------------------------------------------------------

HingeJoint2D::HingeJoint2D(MemLabel label, ObjectCreationMode mode) : Super(label, mode), m_UseMotor(false), m_UseLimits(false) {}

HingeJoint2D::~HingeJoint2D() {}

void HingeJoint2D::ResetFields()
{
    Super::ResetFields();
    m_Motor = JointMotor2D();
    m_AngleLimits = JointAngleLimit2D();
    m_UseMotor = false;
    m_UseLimits = false;
}

void HingeJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    ClampMotor(m_Motor);
    // Not ordered here: the definition exchanges them.
    m_AngleLimits.m_LowerAngle = ClampOrDefault(m_AngleLimits.m_LowerAngle, -kLargest, kLargest, 0.0f);
    m_AngleLimits.m_UpperAngle = ClampOrDefault(m_AngleLimits.m_UpperAngle, -kLargest, kLargest, 359.0f);
}

// The angle has to be read before the base call, which removes the joint and clears the pointer.
// The cast holds because this class's CreateSolverJoint builds nothing but revolute joints.
void HingeJoint2D::DestroySolverJoint(bool discard)
{
    const k2RevoluteJoint* joint = static_cast<const k2RevoluteJoint*>(m_SolverJoint);
    m_Reference.Remember(discard, joint != nullptr, joint != nullptr ? joint->GetReferenceAngle() : 0.0f);
    Super::DestroySolverJoint(discard);
}

void HingeJoint2D::CreateSolverJoint()
{
    Rigidbody2D* connected;
    if (!MayCreate(connected, false))
        return;
    k2RevoluteJointDef def;
    // Limits are measured from this angle. Say a hinge starts at a relative angle of 0 with an
    // upper limit of 45 degrees and is rebuilt after B has swung to 30. With the kept 0, B has 15
    // degrees left; starting afresh at 30 would allow another 45.
    def.referenceAngle = m_Reference.AngleOr(RelativeBodyAngle());
    def.enableLimit = m_UseLimits;
    def.lowerAngle = m_AngleLimits.m_LowerAngle * kDegreesToRadians;
    def.upperAngle = m_AngleLimits.m_UpperAngle * kDegreesToRadians;
    // The solver needs lower not above upper, so limits of 90 and 30 are used as 30 to 90. The
    // component's own fields keep their order.
    if (def.lowerAngle > def.upperAngle)
        std::swap(def.lowerAngle, def.upperAngle);
    def.enableMotor = m_UseMotor;
    // A speed of 180 degrees per second becomes about 3.14159 radians per second. The torque on
    // the next line is passed on unconverted.
    def.motorSpeed = m_Motor.m_MotorSpeed * kDegreesToRadians;
    def.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    ScaledAnchors(connected, def.localAnchorA, def.localAnchorB);
    CreateFromDefinition(def);
}

// The kept reference angle is not transferred, so a newly loaded hinge takes its first one from
// the poses of the bodies.
template<class TransferFunction>
void HingeJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_AngleLimits, "m_AngleLimits");
}

IMPLEMENT_OBJECT_SERIALIZE(HingeJoint2D)

// ---- SliderJoint2D --------------------------------------------------------------------------

SliderJoint2D::SliderJoint2D(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_Angle(0.0f), m_UseMotor(false), m_UseLimits(false)
{
}

SliderJoint2D::~SliderJoint2D() {}

void SliderJoint2D::ResetFields()
{
    Super::ResetFields();
    m_Angle = 0.0f;
    m_Motor = JointMotor2D();
    m_TranslationLimits = JointTranslationLimits2D();
    m_UseMotor = false;
    m_UseLimits = false;
}

void SliderJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    ClampMotor(m_Motor);
    JointTranslationLimits2D& limits = m_TranslationLimits;
    limits.m_LowerTranslation = ClampOrDefault(limits.m_LowerTranslation, -kLargest, kLargest, 0.0f);
    limits.m_UpperTranslation = ClampOrDefault(limits.m_UpperTranslation, -kLargest, kLargest, 0.0f);
    // Reversed limits are not exchanged here as they are for the hinge; the upper one is raised to
    // the lower. Limits of 2 and -1 become 2 and 2, which leaves no room to slide.
    limits.m_UpperTranslation = std::max(limits.m_UpperTranslation, limits.m_LowerTranslation);
    m_Angle = ClampOrDefault(m_Angle, -kLargest, kLargest, 0.0f);
    AnchoredJoint2D::CheckConsistency();
}

// Works as in the hinge: the angle is saved from the prismatic joint before the base call removes
// it.
void SliderJoint2D::DestroySolverJoint(bool discard)
{
    const k2PrismaticJoint* joint = static_cast<const k2PrismaticJoint*>(m_SolverJoint);
    m_Reference.Remember(discard, joint != nullptr, joint != nullptr ? joint->GetReferenceAngle() : 0.0f);
    Super::DestroySolverJoint(discard);
}

void SliderJoint2D::CreateSolverJoint()
{
    Rigidbody2D* connected;
    if (!MayCreate(connected, false))
        return;
    k2PrismaticJointDef def;
    // The slide axis is a unit vector in body A's frame: 0 degrees gives (1, 0) and 90 degrees
    // gives (0, 1), up to rounding. It therefore turns with body A.
    const float angle = m_Angle * kDegreesToRadians;
    def.localAxisA = Vector2f(std::cos(angle), std::sin(angle));
    // A slider holds the bodies at this relative angle. Taking the current angle at every rebuild
    // would make any turn that happened while the joint was absent permanent.
    def.referenceAngle = m_Reference.AngleOr(RelativeBodyAngle());
    def.enableLimit = m_UseLimits;
    def.lowerTranslation = m_TranslationLimits.m_LowerTranslation;
    def.upperTranslation = m_TranslationLimits.m_UpperTranslation;
    // SetLimits stores its values as given, so they can still be reversed when they get here.
    // Limits of 3 and 1 are then used as 1 to 3.
    if (def.lowerTranslation > def.upperTranslation)
        std::swap(def.lowerTranslation, def.upperTranslation);
    def.enableMotor = m_UseMotor;
    def.maxMotorForce = m_Motor.m_MaximumMotorForce;
    // Degrees to radians although the solver takes a speed along the axis: stored scenes rely
    // on the factor (a speed of 100 slides 1.7453292 units per second).
    def.motorSpeed = m_Motor.m_MotorSpeed * kDegreesToRadians;
    ScaledAnchors(connected, def.localAnchorA, def.localAnchorB);
    CreateFromDefinition(def);
}

template<class TransferFunction>
void SliderJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Angle, "m_Angle");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_TranslationLimits, "m_TranslationLimits");
}

IMPLEMENT_OBJECT_SERIALIZE(SliderJoint2D)

// ---- WheelJoint2D ---------------------------------------------------------------------------

WheelJoint2D::WheelJoint2D(MemLabel label, ObjectCreationMode mode) : Super(label, mode), m_UseMotor(false) {}

WheelJoint2D::~WheelJoint2D() {}

void WheelJoint2D::ResetFields()
{
    Super::ResetFields();
    m_Suspension = JointSuspension2D();
    m_Motor = JointMotor2D();
    m_UseMotor = false;
}

void WheelJoint2D::CheckConsistency()
{
    Super::CheckConsistency();
    ClampMotor(m_Motor);
    // The three fallbacks equal the initial values in JointSuspension2D.
    m_Suspension.m_DampingRatio = ClampOrDefault(m_Suspension.m_DampingRatio, 0.0f, 1.0f, 0.7f);
    m_Suspension.m_Frequency = ClampOrDefault(m_Suspension.m_Frequency, 0.0f, kLargest, 2.0f);
    m_Suspension.m_Angle = ClampOrDefault(m_Suspension.m_Angle, -kLargest, kLargest, 90.0f);
}

// The wheel turns freely about its anchor and has no angle limits, so no reference angle is needed
// and DestroySolverJoint is not overridden.
void WheelJoint2D::CreateSolverJoint()
{
    // A wheel is never tied to the ground body.
    Rigidbody2D* connected;
    // Passing true refuses the joint when no Rigidbody2D is connected, so connected is not null
    // below.
    if (!MayCreate(connected, true))
        return;
    k2WheelJointDef def;
    // Degrees to radians by way of a fraction of a full turn: 90 / 360 is 0.25, times 2 pi is
    // about 1.5708, which makes the suspension axis (0, 1) up to rounding, the up direction of
    // body A.
    const float angle = m_Suspension.m_Angle / 360.0f * 2.0f * 3.14159274f;
    def.localAxisA = Vector2f(std::cos(angle), std::sin(angle));
    def.enableMotor = m_UseMotor;
    def.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    // The motor turns the wheel and does not push along the suspension axis, so the speed is an
    // angular one: 360 degrees per second is one turn per second, about 6.2832 radians.
    def.motorSpeed = m_Motor.m_MotorSpeed * kDegreesToRadians;
    // Frequency and damping shape the spring along the suspension axis; the motor settings above
    // do not affect them.
    def.frequencyHz = m_Suspension.m_Frequency;
    def.dampingRatio = m_Suspension.m_DampingRatio;
    ScaledAnchors(connected, def.localAnchorA, def.localAnchorB);
    CreateFromDefinition(def);
}

template<class TransferFunction>
void WheelJoint2D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Suspension, "m_Suspension");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
}

IMPLEMENT_OBJECT_SERIALIZE(WheelJoint2D)
