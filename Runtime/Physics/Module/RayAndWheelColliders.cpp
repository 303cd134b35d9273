/*
 * Provides a ray that reaches down from its centre, built as a very thin capsule, and a wheel with
 * suspension, spring and tire friction curves. Both scale their local sizes by the Transform's y
 * scale alone and keep them at 1e-5 or more. BuildShape creates the shape; later changes go
 * through setters that store the value and then push it to the shape if there is one. After a
 * load, AwakeAfterLoad sends the stored fields through those setters again. A wheel is attached
 * only when a body is found, and its setters also wake that body.
 */
#include "Runtime/Physics/Module/RayAndWheelColliders.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Physics/Module/PhysicsManager.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "Runtime/Physics/Module/PrimitiveColliders.h"
#include "Runtime/Physics/Module/Rigidbody.h"
#include "Runtime/Serialize/FloatFields.h"
#include "Runtime/Serialize/SerializationFlags.h"
#include "Runtime/Transform/Transform.h"

using physicskit::ShapeDesc;

IMPLEMENT_CLASS(RaycastCollider)
KYREL_REGISTER_BUILT_CLASS(RaycastCollider)
IMPLEMENT_CLASS(WheelCollider)
KYREL_REGISTER_BUILT_CLASS(WheelCollider)

const char* const WheelCollider::kNoRigidbodyError = "WheelCollider requires an attached Rigidbody to function.";

namespace
{
const float kMinimumRaySize = 1e-5f; // a ray or wheel never shrinks to nothing
// Must stay equal to kTransformScaleBit of the primitive colliders, since both are tested against
// the same kind of change mask.
const int kRayTransformScaleBit = 8;

float LossyScaleY(const Transform* transform)
{
    return transform != nullptr ? transform->GetLossyScale().y : 1.0f;
}

// Physics writing a body's pose leaves the shapes on it where they are.
bool WrittenByPhysics(const Collider& collider)
{
    // True only while transform messages are off and the shape sits on a dynamic actor. A static
    // shape gives false and so keeps following its Transform. The null test on the shape must
    // precede getActor.
    PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager != nullptr && !manager->GetTransformMessagesEnabled() && collider.GetShape() != nullptr &&
           collider.GetShape()->getActor().isDynamic();
}
} // namespace

// ---- RaycastCollider -------------------------------------------------------------------------

RaycastCollider::RaycastCollider(MemLabel label, ObjectCreationMode mode) : Super(label, mode), m_Center(0, 0, 0), m_Length(0.0f) {}

void RaycastCollider::ResetFields()
{
    Super::ResetFields();
    m_Center = Vector3f(0, 0, 0);
    m_Length = 1.0f;
}

// Bounds with centre y 1 and extent y 1 give a ray from y 1 down to y 0, the bottom of the object.
void RaycastCollider::ResetWithDefaults()
{
    Super::ResetWithDefaults();
    AABB bounds;
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && GetColliderLocalBounds(*gameObject, bounds))
    {
        // Length goes before centre because the re-pose started by SetCenter places the ray's
        // middle from m_Length.
        SetLength(bounds.m_Extent.y); // the half height
        SetCenter(bounds.m_Center);
    }
    else
    {
        SetLength(1.0f);
        SetCenter(Vector3f(0, 0, 0));
    }
}

// These setters do not skip equal values, so passing the fields back to themselves brings a live
// shape in line with what was loaded.
void RaycastCollider::AwakeAfterLoad(AwakeMode mode)
{
    if (m_Shape != nullptr)
    {
        SetLength(m_Length);
        SetCenter(m_Center);
    }
    Super::AwakeAfterLoad(mode);
}

// The absolute value handles a mirrored scale: length 2 under y scale -3 gives 6.
float RaycastCollider::GetWorldLength() const
{
    return std::max(std::fabs(m_Length * LossyScaleY(GetTransformPtr())), kMinimumRaySize);
}

void RaycastCollider::GetRayMatrix(Vector3f& position, Quaternionf& rotation) const
{
    GetRayMatrix(GetTransformPtr(), position, rotation);
}

// Takes the Transform as a parameter so that ComputePoseInBody can pass the one it was given; the
// shorter overload uses the collider's own. Without a Transform the local values are used as they
// are.
void RaycastCollider::GetRayMatrix(const Transform* transform, Vector3f& position, Quaternionf& rotation) const
{
    // A capsule is placed by its middle but the ray starts at m_Center, so the middle lies half a
    // length lower: centre y 1 and length 2 put it at y 0, and the ray ends at y -1. This is in
    // local space, so TransformPoint applies the scale.
    const Vector3f middle(m_Center.x, m_Center.y - m_Length * 0.5f, m_Center.z);
    position = transform != nullptr ? transform->TransformPoint(middle) : middle;
    // A half turn about x, which makes the shape's y axis point down along the ray.
    const Quaternionf halfTurn(1.0f, 0.0f, 0.0f, -4.371139e-8f);
    rotation = (transform != nullptr ? transform->GetRotation() : Quaternionf(0, 0, 0, 1)) * halfTurn;
}

void RaycastCollider::BuildShape()
{
    ReleaseShape();
    ShapeDesc desc(physicskit::kShapeCapsule);
    // A trigger's segment is a little thicker, chosen at each build.
    desc.radius = m_IsTrigger ? 0.05f : 1e-5f;
    // Only the length follows the Transform's scale; the radius above is a fixed world value.
    desc.height = GetWorldLength();
    desc.capsuleFlags = physicskit::kCapsuleSweptShape;
    AttachShape(desc, true);
}

void RaycastCollider::ApplyScale()
{
    if (m_Shape != nullptr)
        m_Shape->setHeight(GetWorldLength());
}

bool RaycastCollider::ComputePoseInBody(const Transform& collider, const Transform* body, physicskit::Mat34& pose) const
{
    Vector3f position;
    Quaternionf rotation;
    GetRayMatrix(&collider, position, rotation);
    return ComputePoseInBodyFrame(body, position, rotation, pose);
}

void RaycastCollider::PlaceStaticShape()
{
    if (m_Shape == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    GetRayMatrix(position, rotation);
    PlaceStaticShapeAtPose(position, rotation);
}

// Unlike the box, sphere and capsule, the ray asks for no mass update here after moving or
// resizing.
void RaycastCollider::HandleTransformChange(int mask)
{
    // No parent check: a reparented ray stays on its old body until something rebuilds it.
    if (m_Shape == nullptr || WrittenByPhysics(*this))
        return;
    UpdateShapePose();
    if ((mask & kRayTransformScaleBit) != 0)
        ApplyScale();
}

void RaycastCollider::SetLength(float length)
{
    m_Length = length;
    ApplyScale();
}

// Mask 3 does not contain the scale bit 8, so the ray is re-posed without being resized.
void RaycastCollider::SetCenter(const Vector3f& centre)
{
    m_Center = centre;
    if (m_Shape != nullptr)
        HandleTransformChange(3);
}

template<class TransferFunction>
void RaycastCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TransferVectorField(transfer, "m_Center", m_Center, kVectorFieldMetaFlag | kMetaFlag800);
    transfer.Transfer(m_Length, "m_Length", kMetaFlag800);
}

IMPLEMENT_OBJECT_SERIALIZE(RaycastCollider)

// ---- WheelCollider ---------------------------------------------------------------------------

template<class TransferFunction>
void WheelFrictionCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(extremumSlip, "extremumSlip", kMetaFlag800);
    transfer.Transfer(extremumValue, "extremumValue", kMetaFlag800);
    transfer.Transfer(asymptoteSlip, "asymptoteSlip", kMetaFlag800);
    transfer.Transfer(asymptoteValue, "asymptoteValue", kMetaFlag800);
    transfer.Transfer(stiffnessFactor, "stiffnessFactor", kMetaFlag800);
}

// Copies field by field; anything else in the descriptor keeps the value its own constructor gives
// it.
physicskit::TireFunctionDesc WheelFrictionCurve::ToKit() const
{
    physicskit::TireFunctionDesc desc;
    desc.extremumSlip = extremumSlip;
    desc.extremumValue = extremumValue;
    desc.asymptoteSlip = asymptoteSlip;
    desc.asymptoteValue = asymptoteValue;
    desc.stiffnessFactor = stiffnessFactor;
    return desc;
}

namespace
{
// The first curve is what the constructor starts with; ResetFields and ResetWithDefaults both
// replace it with the second.
const WheelFrictionCurve kNewWheelCurve{1.0f, 0.02f, 2.0f, 0.01f, 1000000.0f};
const WheelFrictionCurve kResetWheelCurve{1.0f, 20000.0f, 2.0f, 10000.0f, 1.0f};
} // namespace

WheelCollider::WheelCollider(MemLabel label, ObjectCreationMode mode)
    : Super(label, mode), m_Center(0, 0, 0), m_Radius(1.0f), m_SuspensionDistance(0.1f), m_Mass(1.0f), m_ForwardFriction(kNewWheelCurve),
      m_SidewaysFriction(kNewWheelCurve)
{
    // Sets the spring strength only and leaves the other members as JointSpring initialises them,
    // whereas ResetFields writes all three.
    m_SuspensionSpring.spring = 1.0f;
}

void WheelCollider::ResetFields()
{
    Super::ResetFields();
    m_Center = Vector3f(0, 0, 0);
    m_Radius = 1.0f;
    m_SuspensionDistance = 0.1f;
    m_SuspensionSpring = JointSpring{1.0f, 0.0f, 0.0f};
    m_Mass = 1.0f;
    m_ForwardFriction = m_SidewaysFriction = kResetWheelCurve;
}

// The half height of the bounds becomes the radius and a tenth of it the suspension travel, so an
// extent y of 0.5 gives 0.5 and 0.05. The friction curves are reset whether or not there are
// bounds.
void WheelCollider::ResetWithDefaults()
{
    Super::ResetWithDefaults();
    AABB bounds;
    GameObject* gameObject = GetGameObject();
    if (gameObject != nullptr && GetColliderLocalBounds(*gameObject, bounds))
    {
        SetCenter(bounds.m_Center);
        SetRadius(bounds.m_Extent.y);
        SetSuspensionDistance(bounds.m_Extent.y * 0.1f);
    }
    else
    {
        SetCenter(Vector3f(0, 0, 0));
        SetRadius(1.0f);
        SetSuspensionDistance(0.1f);
    }
    SetForwardFriction(kResetWheelCurve);
    SetSidewaysFriction(kResetWheelCurve);
}

// Sends each loaded field through its setter, as loading alone does not reach the shape. Without a
// shape nothing is needed, because BuildShape reads the same fields.
void WheelCollider::AwakeAfterLoad(AwakeMode mode)
{
    if (m_Shape != nullptr)
    {
        SetCenter(m_Center);
        SetRadius(m_Radius);
        SetSuspensionDistance(m_SuspensionDistance);
        SetSuspensionSpring(m_SuspensionSpring);
        SetForwardFriction(m_ForwardFriction);
        SetSidewaysFriction(m_SidewaysFriction);
        SetMass(m_Mass);
    }
    Super::AwakeAfterLoad(mode);
}

float WheelCollider::GetWorldRadius() const
{
    return std::max(std::fabs(m_Radius * LossyScaleY(GetTransformPtr())), kMinimumRaySize);
}

// Uses the y scale like GetWorldRadius, so radius and travel keep their proportion above the
// floor, and scaling along x or z changes neither.
float WheelCollider::GetWorldSuspensionTravel() const
{
    return std::max(std::fabs(m_SuspensionDistance * LossyScaleY(GetTransformPtr())), kMinimumRaySize);
}

// Releases the old shape before looking for a body, so a wheel that has lost its body does not
// keep the earlier shape.
void WheelCollider::BuildShape()
{
    ReleaseShape();
    ShapeDesc desc(physicskit::kShapeWheel);
    desc.radius = GetWorldRadius();
    desc.suspensionTravel = GetWorldSuspensionTravel();
    desc.suspension = physicskit::SpringDesc{m_SuspensionSpring.spring, m_SuspensionSpring.damper, m_SuspensionSpring.targetPosition};
    desc.inverseWheelMass = GetInverseWheelMass();
    desc.wheelFlags = physicskit::kWheelInputLateralSlipVelocity | physicskit::kWheelInputLongitudinalSlipVelocity;
    desc.materialIndex = 2; // friction disabled: the curves make all of it
    desc.longitudalTireForceFunction = m_ForwardFriction.ToKit();
    desc.lateralTireForceFunction = m_SidewaysFriction.ToKit();
    // A wheel is never built as a trigger: the flag is cleared on each build, even when the
    // missing body then stops it.
    m_IsTrigger = false;
    if (FindAttachedBody(*this) == nullptr)
    {
        // Logged with the instance ID so that the message can be tied to this collider. Returning
        // here leaves the new description unattached.
        ErrorStringObject(kNoRigidbodyError, GetInstanceID());
        return;
    }
    AttachShape(desc, false);
}

// A sleeping body is not simulated, so without this a changed wheel would have no visible effect
// until something else woke the body. Does nothing without a shape or on a static actor.
void WheelCollider::WakeActor()
{
    if (m_Shape != nullptr && m_Shape->getActor().isDynamic())
        m_Shape->getActor().wakeUp(kWakeCounter);
}

void WheelCollider::ApplyScale()
{
    if (m_Shape == nullptr)
        return;
    m_Shape->setRadius(GetWorldRadius());
    m_Shape->setSuspensionTravel(GetWorldSuspensionTravel());
    WakeActor();
}

bool WheelCollider::ComputePoseInBody(const Transform& collider, const Transform* body, physicskit::Mat34& pose) const
{
    return ComputePoseInBodyWithCenter(collider, body, m_Center, pose);
}

void WheelCollider::PlaceStaticShape()
{
    PlaceStaticShapeAt(m_Center);
}

// The early return matters for sleep as well: if the simulation's own pose writes got through,
// each one would wake the body again.
void WheelCollider::HandleTransformChange(int mask)
{
    if (m_Shape == nullptr || WrittenByPhysics(*this))
        return;
    UpdateShapePose();
    if ((mask & kRayTransformScaleBit) != 0)
        ApplyScale();
    // ApplyScale has already woken the actor when the scale changed; this covers moves without a
    // scale bit.
    WakeActor();
}

// The second wake covers the case where HandleTransformChange returns early and never reaches its
// own.
void WheelCollider::SetCenter(const Vector3f& centre)
{
    m_Center = centre;
    if (m_Shape != nullptr)
    {
        HandleTransformChange(3);
        WakeActor();
    }
}

// Pushes the radius alone; ApplyScale would set the suspension travel as well, which has not
// changed.
void WheelCollider::SetRadius(float radius)
{
    m_Radius = radius;
    if (m_Shape != nullptr)
    {
        m_Shape->setRadius(GetWorldRadius());
        WakeActor();
    }
}

void WheelCollider::SetSuspensionDistance(float distance)
{
    m_SuspensionDistance = distance;
    if (m_Shape != nullptr)
    {
        m_Shape->setSuspensionTravel(GetWorldSuspensionTravel());
        WakeActor();
    }
}

// The spring values go to the kit unscaled, unlike the radius and the travel.
void WheelCollider::SetSuspensionSpring(const JointSpring& spring)
{
    m_SuspensionSpring = spring;
    if (m_Shape != nullptr)
    {
        m_Shape->setSuspension(physicskit::SpringDesc{spring.spring, spring.damper, spring.targetPosition});
        WakeActor();
    }
}

// Forward friction drives the kit's longitudinal function and SetSidewaysFriction the lateral one.
// AwakeAfterLoad passes the member itself as the argument, so the assignment must tolerate that.
void WheelCollider::SetForwardFriction(const WheelFrictionCurve& curve)
{
    m_ForwardFriction = curve;
    if (m_Shape != nullptr)
    {
        m_Shape->setLongitudalTireForceFunction(curve.ToKit());
        WakeActor();
    }
}

void WheelCollider::SetSidewaysFriction(const WheelFrictionCurve& curve)
{
    m_SidewaysFriction = curve;
    if (m_Shape != nullptr)
    {
        m_Shape->setLateralTireForceFunction(curve.ToKit());
        WakeActor();
    }
}

void WheelCollider::SetMass(float mass)
{
    // A new mass is raised to at least 1e-5 because the kit takes the inverse: setting 0 stores
    // 1e-5 and sends about 100000.
    if (mass != m_Mass)
        m_Mass = std::max(mass, 1e-5f);
    if (m_Shape != nullptr)
    {
        m_Shape->setInverseWheelMass(1.0f / m_Mass);
        WakeActor();
    }
}

template<class TransferFunction>
void WheelCollider::Transfer(TransferFunction& transfer)
{
    // Not the collider block: no material, the enabled flag at the end.
    Component::Transfer(transfer);
    TransferVectorField(transfer, "m_Center", m_Center);
    transfer.Transfer(m_Radius, "m_Radius", kMetaFlag800);
    transfer.Transfer(m_SuspensionDistance, "m_SuspensionDistance", kMetaFlag800);
    transfer.Transfer(m_SuspensionSpring, "m_SuspensionSpring", kMetaFlag800);
    transfer.Transfer(m_Mass, "m_Mass", kMetaFlag800);
    transfer.Transfer(m_ForwardFriction, "m_ForwardFriction");
    transfer.Transfer(m_SidewaysFriction, "m_SidewaysFriction");
    // Skipping the collider block means that a field of it which the wheel still needs must be
    // written by hand, as this flag is.
    transfer.Transfer(m_Enabled, "m_Enabled", kHideInEditorMask | kToggleMask);
    // Pads the stream after the flag so that whatever comes next starts on an aligned position.
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(WheelCollider)
