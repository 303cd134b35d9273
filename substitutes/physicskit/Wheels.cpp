// The kit's wheels: each step a ray from the wheel's centre down its suspension over the radius
// plus the travel; on a hit, a spring-damper force towards the target position pushes the body
// up the suspension, and tire forces from the two friction curves act against the slip
// velocities at the contact (along the rolling direction and across it). The axle spins with
// the ground's pull, the motor and the brake through the inverse wheel mass.
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <btBulletDynamicsCommon.h>
#include <algorithm>
#include <cmath>
#include "substitutes/physicskit/PhysicsKit.h"

namespace physicskit
{
// What a wheel shape carries from step to step. KitMakeWheel fills the settings and the setters
// change them; KitWheels::Step writes axleSpeed, previousPosition and contact, which getAxleSpeed
// and getContact then report.
struct WheelState
{
    float suspensionTravel = 1.0f;
    SpringDesc suspension;
    float inverseWheelMass = 1.0f;
    uint32_t flags = 0;
    TireFunctionDesc longitudinal, lateral;
    float motorTorque = 0.0f, brakeTorque = 0.0f, steerAngle = 0.0f;
    float axleSpeed = 0.0f;
    float previousPosition = -1.0f; // the suspension position of the last step, -1 without contact
    WheelContactData contact;
};

namespace
{
bool Finite(float value)
{
    return std::isfinite(value);
}

// The closest hit along the suspension, skipping the wheel's own body and trigger shapes.
struct WheelRayCallback : btCollisionWorld::ClosestRayResultCallback
{
    WheelRayCallback(const btVector3& from, const btVector3& to, const btCollisionObject* own)
        : ClosestRayResultCallback(from, to), ownObject(own)
    {
    }
    const btCollisionObject* ownObject;
    // Set just before the base class records a hit, so it names the same hit as
    // m_closestHitFraction once the ray test ends.
    Shape* hitShape = nullptr;
    // Replaces Bullet's group and mask test, so the own body is the only object turned away here;
    // triggers and wheels are sorted out per hit in addSingleResult.
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        return static_cast<const btCollisionObject*>(proxy->m_clientObject) != ownObject;
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        // For a compound, Bullet reports the child's index in m_triangleIndex; without shape info
        // -1 stands for no particular child.
        const int child = result.m_localShapeInfo != nullptr ? result.m_localShapeInfo->m_triangleIndex : -1;
        Shape* shape = Scene::getShapeOfBackendObject(result.m_collisionObject, child);
        // Returning the old fraction leaves the ray's range as it was, so ground behind a trigger
        // or another wheel is still found.
        if (shape == nullptr || shape->getType() == kShapeWheel || shape->getFlag(kShapeTriggerOnEnter))
            return m_closestHitFraction;
        hitShape = shape;
        return ClosestRayResultCallback::addSingleResult(result, normalInWorldSpace);
    }
};

// The mass a force at the point along the direction moves.
btScalar EffectiveMass(const btRigidBody& body, const btVector3& arm, const btVector3& direction)
{
    // A unit force at arm gives the spin I^-1 (arm x direction); its share of motion along
    // direction adds to the inverse mass. With a zero arm and an inverse mass of 0.001 the result
    // is 1000.
    const btVector3 turn = body.getInvInertiaTensorWorld() * arm.cross(direction);
    const btScalar inverse = body.getInvMass() + turn.cross(arm).dot(direction);
    return inverse > 0 ? 1 / inverse : 0;
}
} // namespace

// Gives the size of the force only, the same for slip of either sign; Step puts the sign back.
// Each division is reached only when its divisor is above zero, because x is never negative and
// the branch tests order the bounds.
float TireFunctionDesc::evaluate(float slip) const
{
    const float x = std::fabs(slip);
    float value;
    if (x < extremumSlip)
    {
        // A parabola that starts steep and is flat at the extremum: with extremumSlip 1 and
        // extremumValue 0.02, a slip of 0.5 gives 0.02 * 0.5 * 1.5 = 0.015.
        const float t = x / extremumSlip;
        value = extremumValue * t * (2.0f - t);
    }
    else if (x < asymptoteSlip)
    {
        const float t = (x - extremumSlip) / (asymptoteSlip - extremumSlip);
        // A smoothstep blend that is flat at both ends, so the curve has no kink where the pieces
        // meet; halfway between the slips it is halfway between the values.
        value = extremumValue + (asymptoteValue - extremumValue) * t * t * (3.0f - 2.0f * t);
    }
    else
        value = asymptoteValue;
    return value * stiffnessFactor;
}

// The strict order 0 < extremumSlip < asymptoteSlip keeps all three pieces of the curve. Zero
// values are allowed and mean no grip.
bool TireFunctionDesc::isValid() const
{
    return Finite(extremumSlip) && Finite(extremumValue) && Finite(asymptoteSlip) && Finite(asymptoteValue) && Finite(stiffnessFactor) &&
           extremumSlip > 0.0f && asymptoteSlip > extremumSlip && extremumValue >= 0.0f && asymptoteValue >= 0.0f &&
           stiffnessFactor >= 0.0f;
}

struct KitWheels
{
    static WheelState* Of(const Shape& shape) { return shape.m_Wheel; }
    // The cast is unchecked: an actor with wheels has to be backed by a btRigidBody. A null body
    // passes through, and Step tests for it.
    static btRigidBody* BodyOf(const Shape& shape) { return static_cast<btRigidBody*>(shape.m_Actor->m_Body); }
    static void Step(Shape& shape, float step);
    static void Attach(Shape& shape, WheelState* wheel) { shape.m_Wheel = wheel; }
};

// The shape holds the new state by raw pointer until KitFreeWheel deletes it, so call this on a
// shape without one. The descriptor's values are taken as given and must already lie in the ranges
// the setters test.
void KitMakeWheel(Shape& shape, const ShapeDesc& desc)
{
    WheelState* wheel = new WheelState();
    wheel->suspensionTravel = desc.suspensionTravel;
    wheel->suspension = desc.suspension;
    wheel->inverseWheelMass = desc.inverseWheelMass;
    wheel->flags = desc.wheelFlags;
    wheel->longitudinal = desc.longitudalTireForceFunction;
    wheel->lateral = desc.lateralTireForceFunction;
    wheel->motorTorque = desc.motorTorque;
    wheel->brakeTorque = desc.brakeTorque;
    wheel->steerAngle = desc.steerAngle;
    KitWheels::Attach(shape, wheel);
}

// Harmless on a shape without wheel state, and resetting the pointer makes the getters fall back
// to their defaults.
void KitFreeWheel(Shape& shape)
{
    delete KitWheels::Of(shape);
    KitWheels::Attach(shape, nullptr);
}

void KitStepWheel(Shape& shape, float step)
{
    KitWheels::Step(shape, step);
}

// Needs attached wheel state, a positive radius and a positive step, since it divides by both.
// Bullet only gathers the forces applied here until it next integrates, so the wheels of one body
// all see the same velocities in a step, whatever their order.
void KitWheels::Step(Shape& shape, float step)
{
    WheelState& wheel = *shape.m_Wheel;
    Actor& actor = *shape.m_Actor;
    btRigidBody* body = BodyOf(shape);
    // A sleeping vehicle keeps what its wheels last touched.
    if (body == nullptr || actor.readBodyFlag(kBodyKinematic) || actor.isSleeping())
        return;
    // Cleared before the ray test, so that the early return on a miss leaves no contact of an
    // earlier step behind.
    wheel.contact = WheelContactData();
    const Mat34 pose = shape.getGlobalPose();
    const btVector3 centre(pose.t.x, pose.t.y, pose.t.z);
    // The axes are the columns of the row-major rotation: y is up, x the side and z the rolling
    // direction.
    const btVector3 up(pose.m[1], pose.m[4], pose.m[7]);
    const btVector3 side0(pose.m[0], pose.m[3], pose.m[6]);
    const btVector3 forward0(pose.m[2], pose.m[5], pose.m[8]);
    // Steering turns the rolling direction about the suspension.
    const btQuaternion steer(up, wheel.steerAngle);
    // The angle is in radians; a positive one swings forward towards side, a quarter turn bringing
    // it onto side0.
    const btVector3 forward = quatRotate(steer, forward0), side = quatRotate(steer, side0);
    const float radius = shape.m_Radius;
    const float reach = radius + wheel.suspensionTravel;
    const btVector3 end = centre - up * reach;
    WheelRayCallback ray(centre, end, body);
    static_cast<btDiscreteDynamicsWorld*>(actor.getScene().getBackendWorld())->rayTest(centre, end, ray);
    // Turns torque into angular acceleration, with the wheel's inertia as mass times radius
    // squared. An inverse mass of 0.05 and a radius of 0.5 give 0.2, so a torque of 100 over 0.02
    // s adds 0.4 rad/s.
    const float inertiaScale = wheel.inverseWheelMass / (radius * radius);
    if (!ray.hasHit())
    {
        wheel.previousPosition = -1.0f;
        wheel.axleSpeed += step * wheel.motorTorque * inertiaScale;
        return;
    }
    const btVector3 point = ray.m_hitPointWorld;
    const btVector3 normal = ray.m_hitNormalWorld.normalized();
    // The wheel centre's place along the suspension: 0 at the shape, the travel at the bottom.
    const float position = std::max(0.0f, float(ray.m_closestHitFraction) * reach - radius);
    // A targetValue of 0 rests at full extension and 1 at the top: travel 0.2 and target 0.25 rest
    // at 0.15. For the position, radius 0.4 and a hit at 0.9 of the reach 0.6 give 0.14.
    const float rest = (1.0f - wheel.suspension.targetValue) * wheel.suspensionTravel;
    const btVector3 arm = point - body->getCenterOfMassPosition();
    btVector3 groundVelocity(0, 0, 0);
    const btRigidBody* ground = btRigidBody::upcast(ray.m_collisionObject);
    if (ground != nullptr)
        groundVelocity = ground->getVelocityInLocalPoint(point - ground->getCenterOfMassPosition());
    // Measured relative to the ground, so a wheel standing on a moving body has no slip.
    const btVector3 velocity = body->getVelocityInLocalPoint(arm) - groundVelocity;
    // The suspension extends while the body rises off the ground.
    const float extending = float(velocity.dot(up));
    // Spring 20000, rest 0.15 and position 0.1 push with 1000; a damper of 500 while closing at
    // 0.2 adds 100. The clamp that follows keeps the ground from pulling the body down.
    float force = wheel.suspension.spring * (rest - position) - wheel.suspension.damper * extending;
    force = std::max(force, 0.0f);
    body->applyForce(up * force, centre - body->getCenterOfMassPosition());

    // A free wheel (no motor, no brake) rolls with the ground; a driven or braked one slips.
    const float rolling = float(velocity.dot(forward)) / radius;
    const bool driven = wheel.motorTorque != 0.0f || wheel.brakeTorque != 0.0f;
    if (!driven)
        wheel.axleSpeed = rolling;
    // Tire forces against the slip velocities; together the body's wheels never push more than
    // stops the slip within the step.
    int wheels = 0;
    // Counted because each wheel may cancel only its share of the body's slip: with four wheels
    // each takes a quarter of the effective mass.
    for (int i = 0; i < actor.getNbShapes(); ++i)
        wheels += actor.getShapes()[i]->getType() == kShapeWheel ? 1 : 0;
    const float share = 1.0f / float(std::max(wheels, 1));
    // A speed, not a ratio, positive when the body outruns the tread: 10 forwards with an axle at
    // 18 and radius 0.5 is a slip of 1.
    const float longitudinalSlip = float(velocity.dot(forward)) - wheel.axleSpeed * radius;
    const float lateralSlip = float(velocity.dot(side));
    const btScalar forwardMass = EffectiveMass(*body, arm, forward) * share, sideMass = EffectiveMass(*body, arm, side) * share;
    // Mass times slip over step is the force that ends the slip within one step; without this cap
    // a stiff curve would overshoot and make the body jitter.
    const float longitudinalForce =
        std::min(wheel.longitudinal.evaluate(longitudinalSlip), float(forwardMass * std::fabs(longitudinalSlip) / step));
    const float lateralForce = std::min(wheel.lateral.evaluate(lateralSlip), float(sideMass * std::fabs(lateralSlip) / step));
    const float longitudinalSign = longitudinalSlip > 0.0f ? 1.0f : -1.0f, lateralSign = lateralSlip > 0.0f ? 1.0f : -1.0f;
    body->applyForce(-forward * (longitudinalForce * longitudinalSign) - side * (lateralForce * lateralSign), arm);

    if (driven)
    {
        // The axle: pulled towards rolling by the ground, driven by the motor, held by the brake.
        float spin = wheel.axleSpeed + step * (longitudinalForce * longitudinalSign * radius + wheel.motorTorque) * inertiaScale;
        // The axle has crossed the rolling speed within this step, so it is held there instead of
        // swinging around it: from 10, with rolling 20 and a computed 23, it becomes 20.
        if ((wheel.axleSpeed - rolling) * (spin - rolling) < 0.0f)
            spin = rolling;
        const float braking = step * wheel.brakeTorque * inertiaScale;
        // The brake takes speed off towards zero and stops there, so it can't turn the axle
        // backwards.
        spin = spin > 0.0f ? std::max(0.0f, spin - braking) : std::min(0.0f, spin + braking);
        wheel.axleSpeed = spin;
    }
    wheel.previousPosition = position;

    wheel.contact.touching = true;
    wheel.contact.contactPoint = Vec3{float(point.x()), float(point.y()), float(point.z())};
    wheel.contact.contactNormal = Vec3{float(normal.x()), float(normal.y()), float(normal.z())};
    wheel.contact.contactPosition = position;
    wheel.contact.suspensionForce = force;
    wheel.contact.longitudinalSlip = longitudinalSlip;
    wheel.contact.lateralSlip = lateralSlip;
    wheel.contact.otherShape = ray.hitShape;
}

// ---- Shape's wheel setters -------------------------------------------------------------------

namespace
{
// Reports the error for a shape that is not a wheel and hands the pointer back, so a setter can
// test it in the same condition. Values out of range are dropped without a report and the old
// setting stays.
WheelState* RequireWheel(const Shape& shape, WheelState* wheel, const char* what)
{
    if (wheel == nullptr)
        ReportKitError(kErrInvalidOperation, what, __FILE__, __LINE__);
    (void)shape;
    return wheel;
}
} // namespace

// The name must be a string literal, because it is joined to its neighbours at compile time.
#define KIT_WHEEL(what) RequireWheel(*this, m_Wheel, "Shape::" what ": not a wheel shape")

void Shape::setSuspensionTravel(float travel)
{
    if (WheelState* wheel = KIT_WHEEL("setSuspensionTravel"); wheel != nullptr && Finite(travel) && travel >= 0.0f)
        wheel->suspensionTravel = travel;
}
float Shape::getSuspensionTravel() const
{
    return m_Wheel != nullptr ? m_Wheel->suspensionTravel : 0.0f;
}
void Shape::setSuspension(const SpringDesc& spring)
{
    if (WheelState* wheel = KIT_WHEEL("setSuspension"); wheel != nullptr && spring.spring >= 0.0f && spring.damper >= 0.0f)
        wheel->suspension = spring;
}
SpringDesc Shape::getSuspension() const
{
    return m_Wheel != nullptr ? m_Wheel->suspension : SpringDesc();
}
void Shape::setInverseWheelMass(float inverseMass)
{
    // Zero is refused because no torque could then turn the axle.
    if (WheelState* wheel = KIT_WHEEL("setInverseWheelMass"); wheel != nullptr && Finite(inverseMass) && inverseMass > 0.0f)
        wheel->inverseWheelMass = inverseMass;
}
float Shape::getInverseWheelMass() const
{
    return m_Wheel != nullptr ? m_Wheel->inverseWheelMass : 0.0f;
}
void Shape::setLongitudalTireForceFunction(const TireFunctionDesc& function)
{
    if (WheelState* wheel = KIT_WHEEL("setLongitudalTireForceFunction"); wheel != nullptr && function.isValid())
        wheel->longitudinal = function;
}
void Shape::setLateralTireForceFunction(const TireFunctionDesc& function)
{
    if (WheelState* wheel = KIT_WHEEL("setLateralTireForceFunction"); wheel != nullptr && function.isValid())
        wheel->lateral = function;
}
TireFunctionDesc Shape::getLongitudalTireForceFunction() const
{
    return m_Wheel != nullptr ? m_Wheel->longitudinal : TireFunctionDesc();
}
TireFunctionDesc Shape::getLateralTireForceFunction() const
{
    return m_Wheel != nullptr ? m_Wheel->lateral : TireFunctionDesc();
}
void Shape::setMotorTorque(float torque)
{
    if (WheelState* wheel = KIT_WHEEL("setMotorTorque"); wheel != nullptr && Finite(torque))
        wheel->motorTorque = torque;
}
void Shape::setBrakeTorque(float torque)
{
    // Only a size: Step applies it against whichever way the axle turns.
    if (WheelState* wheel = KIT_WHEEL("setBrakeTorque"); wheel != nullptr && Finite(torque) && torque >= 0.0f)
        wheel->brakeTorque = torque;
}
void Shape::setSteerAngle(float angle)
{
    if (WheelState* wheel = KIT_WHEEL("setSteerAngle"); wheel != nullptr && Finite(angle))
        wheel->steerAngle = angle;
}
float Shape::getAxleSpeed() const
{
    return m_Wheel != nullptr ? m_Wheel->axleSpeed : 0.0f;
}
void Shape::setAxleSpeed(float speed)
{
    // Lasts on a driven or airborne wheel; a free one on the ground takes the rolling speed again
    // in the next step.
    if (WheelState* wheel = KIT_WHEEL("setAxleSpeed"); wheel != nullptr && Finite(speed))
        wheel->axleSpeed = speed;
}
uint32_t Shape::getWheelFlags() const
{
    return m_Wheel != nullptr ? m_Wheel->flags : 0u;
}
// False either for a shape that is no wheel, with contact left untouched, or for a wheel in the
// air, with contact overwritten by the cleared record.
bool Shape::getContact(WheelContactData& contact) const
{
    if (m_Wheel == nullptr)
        return false;
    contact = m_Wheel->contact;
    return contact.touching;
}
} // namespace physicskit
