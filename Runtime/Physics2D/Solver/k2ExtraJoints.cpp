/*
 * Builds and solves six kinds of joint between rigid bodies. Within a step PrepareSolve has to run
 * first: it caches inverse masses, lever arms and effective masses in the joint and applies the
 * impulse kept from the previous step. SolveVelocity then reads that cache and adds its
 * corrections to the accumulated impulse. The SolvePosition methods work out arms and masses again
 * from the current positions and leave the accumulated impulse alone. Body state is loaded from
 * the solver data, changed locally and stored back, except in the gear, which writes straight into
 * the arrays.
 */
#include "Runtime/Physics2D/Solver/k2ExtraJoints.h"
#include <cstdio>
#include <new>
#include "Runtime/Physics2D/Solver/k2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/k2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/k2Tunables.h"

namespace k2ExtraJointDetail
{
    // Linear mass of the point constraint and angular mass of the relative rotation.
    inline void PointAngleMasses(const k2JointBodies& b, const Vector2f& rA, const Vector2f& rB, k2Mat22& linearMass, float& angularMass)
    {
        linearMass = k2InvertMat22(b.PointMass(rA, rB));
        angularMass = b.invIA + b.invIB;
        // Zero inverse inertia on both bodies gives a mass of 0, so the angular step then yields
        // no impulse instead of dividing by zero.
        angularMass = angularMass > 0.0f ? 1.0f / angularMass : 0.0f;
    }

    inline void WarmStartPointAngle(const k2JointSolverData& data, const k2JointBodies& b, k2JointBodyState& A, k2JointBodyState& B,
                                    const Vector2f& rA, const Vector2f& rB, Vector2f& linearImpulse, float& angularImpulse)
    {
        if (data.step.warmStarting)
        {
            // An impulse is force times step length, so scaling by dtRatio keeps the force the
            // same when the step length changes.
            linearImpulse *= data.step.dtRatio;
            angularImpulse *= data.step.dtRatio;
            b.PushVelocities(A, B, rA, rB, linearImpulse, angularImpulse);
        }
        else
        {
            // The totals must be cleared here because nothing was applied to the velocities; a
            // stale total would use up part of the force limit in the clamped solves.
            linearImpulse = Vector2f(0.0f, 0.0f);
            angularImpulse = 0.0f;
        }
    }

    // One angular step towards Cdot = 0 with the accumulated impulse held within ±maxImpulse.
    inline void SolveClampedAngular(const k2JointBodies& b, k2JointBodyState& A, k2JointBodyState& B, float Cdot, float mass,
                                    float maxImpulse, float& accumulated)
    {
        // The velocity error Cdot is cancelled by the opposite impulse, scaled by the effective
        // mass.
        float impulse = -mass * Cdot;
        const float old = accumulated;
        // The total is clamped, not the single step, so later iterations can take back what
        // earlier ones gave. With a total of 4, a limit of 5 and a step of 3, the total becomes 5
        // and only 1 is applied. maxImpulse must not be negative, since std::clamp needs its lower
        // bound at or below the upper one.
        accumulated = std::clamp(old + impulse, -maxImpulse, maxImpulse);
        impulse = accumulated - old;
        A.w -= b.invIA * impulse;
        B.w += b.invIB * impulse;
    }

    // One point step towards Cdot = 0 with the accumulated impulse held within a circle of radius maxImpulse.
    inline void SolveClampedLinear(const k2JointBodies& b, k2JointBodyState& A, k2JointBodyState& B, const Vector2f& rA,
                                   const Vector2f& rB, const Vector2f& Cdot, const k2Mat22& mass, float maxImpulse,
                                   Vector2f& accumulated)
    {
        Vector2f impulse = -k2Mul(mass, Cdot);
        const Vector2f old = accumulated;
        accumulated += impulse;
        // Clamping the length instead of x and y separately keeps the limit equal in all
        // directions. With old (3, 0), a step of (3, 8) and a limit of 5, the total (6, 8) has
        // length 10 and shrinks to (3, 4), so (0, 4) is applied. Comparing squares avoids a square
        // root while the limit is not reached.
        if (SqrMagnitude(accumulated) > maxImpulse * maxImpulse)
            accumulated = maxImpulse * k2Normalized(accumulated);
        impulse = accumulated - old;
        b.PushVelocities(A, B, rA, rB, impulse);
    }
}

// The sizes must match the types built in k2ConstructExtraJoint, so a new kind has to be added to
// both switches. A kind not handled here gives 0.
int k2ExtraJointRecordSize(k2JointKind kind)
{
    switch (kind)
    {
        case k2Joint_Pulley: return int(sizeof(k2PulleyJoint));
        case k2Joint_Mouse: return int(sizeof(k2MouseJoint));
        case k2Joint_Gear: return int(sizeof(k2GearJoint));
        case k2Joint_Weld: return int(sizeof(k2WeldJoint));
        case k2Joint_Friction: return int(sizeof(k2FrictionJoint));
        case k2Joint_Motor: return int(sizeof(k2MotorJoint));
        default: return 0;
    }
}

// Builds the joint in place without allocating: block must be suitably aligned and at least
// k2ExtraJointRecordSize(def->kind) bytes long, and its memory remains the caller's to release.
// The casts are unchecked, so def->kind must name the real type of the definition. Other kinds
// return nullptr and leave block untouched.
k2Joint* k2ConstructExtraJoint(const k2JointDefBase* def, void* block)
{
    switch (def->kind)
    {
        case k2Joint_Pulley: return new (block) k2PulleyJoint(static_cast<const k2PulleyJointDef*>(def));
        case k2Joint_Mouse: return new (block) k2MouseJoint(static_cast<const k2MouseJointDef*>(def));
        case k2Joint_Gear: return new (block) k2GearJoint(static_cast<const k2GearJointDef*>(def));
        case k2Joint_Weld: return new (block) k2WeldJoint(static_cast<const k2WeldJointDef*>(def));
        case k2Joint_Friction: return new (block) k2FrictionJoint(static_cast<const k2FrictionJointDef*>(def));
        case k2Joint_Motor: return new (block) k2MotorJoint(static_cast<const k2MotorJointDef*>(def));
        default: return nullptr;
    }
}

// ---- pulley: lengthA + ratio × lengthB stays at its initial value

k2PulleyJoint::k2PulleyJoint(const k2PulleyJointDef* def) : k2Joint(def)
{
    m_GroundAnchorA = def->groundAnchorA;
    m_GroundAnchorB = def->groundAnchorB;
    m_LocalAnchorA = def->localAnchorA;
    m_LocalAnchorB = def->localAnchorB;
    m_LengthA = def->lengthA;
    m_LengthB = def->lengthB;
    m_Ratio = def->ratio;
    // The sum the solver holds. With lengths 3 and 2 and ratio 2 it is 7, so if side A grows to 4,
    // side B must shrink to 1.5.
    m_Constant = def->lengthA + m_Ratio * def->lengthB;
    m_Impulse = 0.0f;
    m_Solve = k2JointBodies{};
    m_uA = m_uB = m_rA = m_rB = Vector2f(0.0f, 0.0f);
    m_Mass = 0.0f;
}

Vector2f k2PulleyJoint::AnchorPointA() const { return k2Apply(m_BodyA->m_Pose, m_LocalAnchorA); }
Vector2f k2PulleyJoint::AnchorPointB() const { return k2Apply(m_BodyB->m_Pose, m_LocalAnchorB); }

void k2PulleyJoint::Dump()
{
    DumpHeader("k2PulleyJointDef");
    DumpVec("groundAnchorA", m_GroundAnchorA);
    DumpVec("groundAnchorB", m_GroundAnchorB);
    DumpVec("localAnchorA", m_LocalAnchorA);
    DumpVec("localAnchorB", m_LocalAnchorB);
    DumpFloat("lengthA", m_LengthA);
    DumpFloat("lengthB", m_LengthB);
    DumpFloat("ratio", m_Ratio);
    DumpFooter();
}

// Computes the unit rope directions, from ground anchor to body anchor, and the rope lengths, and
// returns the effective mass along the combined rope. It reads the inverse masses in m_Solve, so
// Capture must have run before.
inline float k2PulleyJoint::Ropes(const k2JointBodyState& A, const k2JointBodyState& B, const Vector2f& rA, const Vector2f& rB,
                                 Vector2f& uA, Vector2f& uB, float& lengthA, float& lengthB) const
{
    uA = A.c + rA - m_GroundAnchorA;
    uB = B.c + rB - m_GroundAnchorB;
    lengthA = Magnitude(uA);
    lengthB = Magnitude(uB);
    // A rope of nearly zero length has no reliable direction. The zero vector makes that side
    // exert no force and avoids dividing by a tiny length.
    uA = lengthA > 10.0f * k2LinearSlop ? uA * (1.0f / lengthA) : Vector2f(0.0f, 0.0f);
    uB = lengthB > 10.0f * k2LinearSlop ? uB * (1.0f / lengthB) : Vector2f(0.0f, 0.0f);
    const float ruA = k2Cross(rA, uA), ruB = k2Cross(rB, uB);
    const float mA = m_Solve.invMassA + m_Solve.invIA * ruA * ruA;
    const float mB = m_Solve.invMassB + m_Solve.invIB * ruB * ruB;
    // The ratio enters squared because it scales both the speed of side B and the impulse applied
    // there. With mA = 1, mB = 0.5 and ratio 2 the sum is 3 and the returned mass 1/3.
    const float mass = mA + m_Ratio * m_Ratio * mB;
    return mass > 0.0f ? 1.0f / mass : 0.0f;
}

// A positive impulse pulls both bodies towards their ground anchors, side B with the ratio times
// the force of side A. It uses the directions and arms cached by PrepareSolve.
inline void k2PulleyJoint::PushVelocities(k2JointBodyState& A, k2JointBodyState& B, float impulse) const
{
    const Vector2f PA = -impulse * m_uA;
    const Vector2f PB = (-m_Ratio * impulse) * m_uB;
    A.v += m_Solve.invMassA * PA;
    A.w += m_Solve.invIA * k2Cross(m_rA, PA);
    B.v += m_Solve.invMassB * PB;
    B.w += m_Solve.invIB * k2Cross(m_rB, PB);
}

void k2PulleyJoint::PrepareSolve(const k2JointSolverData& data)
{
    m_Solve.Capture(*this);
    k2JointBodyState A, B;
    m_Solve.Load(data, A, B);
    m_Solve.Arms(A, B, m_LocalAnchorA, m_LocalAnchorB, m_rA, m_rB);
    float lengthA, lengthB;
    // Arms has to fill m_rA and m_rB first, since Ropes measures the lengths from them.
    m_Mass = Ropes(A, B, m_rA, m_rB, m_uA, m_uB, lengthA, lengthB);

    if (data.step.warmStarting)
    {
        m_Impulse *= data.step.dtRatio;
        PushVelocities(A, B, m_Impulse);
    }
    else
    {
        m_Impulse = 0.0f;
    }
    m_Solve.StoreVelocities(data, A, B);
}

void k2PulleyJoint::SolveVelocity(const k2JointSolverData& data)
{
    k2JointBodyState A, B;
    m_Solve.Load(data, A, B);
    const Vector2f vpA = A.v + k2Cross(A.w, m_rA);
    const Vector2f vpB = B.v + k2Cross(B.w, m_rB);
    // This is the rate of change of m_Constant - lengthA - ratio × lengthB, negative while the
    // ropes lengthen. Example without rotation: both directions (0, -1), A falling at 2, B at
    // rest, ratio 2 and mass 1/3 give Cdot = -2 and impulse 2/3. With inverse masses 1 and 0.5, A
    // then falls at 4/3 and B rises at 2/3, so Cdot is 0.
    const float Cdot = -Dot(m_uA, vpA) - m_Ratio * Dot(m_uB, vpB);
    const float impulse = -m_Mass * Cdot;
    // The total is not clamped, so the joint can push as well as pull: it holds the sum of the
    // lengths in both directions.
    m_Impulse += impulse;
    PushVelocities(A, B, impulse);
    m_Solve.StoreVelocities(data, A, B);
}

bool k2PulleyJoint::SolvePosition(const k2JointSolverData& data)
{
    k2JointBodyState A, B;
    m_Solve.Load(data, A, B);
    Vector2f rA, rB;
    // Local arms and directions are used because position corrections move the bodies, while the
    // cached members belong to the velocity solve.
    m_Solve.Arms(A, B, m_LocalAnchorA, m_LocalAnchorB, rA, rB);
    Vector2f uA, uB;
    float lengthA, lengthB;
    const float mass = Ropes(A, B, rA, rB, uA, uB, lengthA, lengthB);
    const float C = m_Constant - lengthA - m_Ratio * lengthB;
    const float impulse = -mass * C;
    const Vector2f PA = -impulse * uA;
    const Vector2f PB = (-m_Ratio * impulse) * uB;
    A.c += m_Solve.invMassA * PA;
    A.a += m_Solve.invIA * k2Cross(rA, PA);
    B.c += m_Solve.invMassB * PB;
    B.a += m_Solve.invIB * k2Cross(rB, PB);
    m_Solve.StorePositions(data, A, B);
    // C was measured before this correction, so true means the pass already started within
    // tolerance.
    return std::fabs(C) < k2LinearSlop;
}

// ---- mouse: soft, force-limited pull of body B's grabbed point towards the target

k2MouseJoint::k2MouseJoint(const k2MouseJointDef* def) : k2Joint(def)
{
    m_Target = def->target;
    // The body point lying under the target at creation becomes the grabbed anchor, so the joint
    // starts without a position error.
    m_LocalAnchorB = k2ApplyBack(m_BodyB->m_Pose, m_Target);
    m_MaxForce = def->maxForce;
    m_FrequencyHz = def->frequencyHz;
    m_DampingRatio = def->dampingRatio;
    m_Impulse = Vector2f(0.0f, 0.0f);
    m_Beta = m_Gamma = 0.0f;
    m_Solve = k2JointBodies{};
    m_rB = m_C = Vector2f(0.0f, 0.0f);
    m_Mass = k2Mat22();
}

Vector2f k2MouseJoint::AnchorPointB() const { return k2Apply(m_BodyB->m_Pose, m_LocalAnchorB); }

void k2MouseJoint::Dump()
{
    std::printf("Mouse joint dumping is not supported.\n");
}

void k2MouseJoint::PrepareSolve(const k2JointSolverData& data)
{
    m_Solve.Capture(*this);
    k2JointBodyState B;
    B.Load(data, m_Solve.indexB);

    const float mass = m_BodyB->m_Mass;
    // The frequency in cycles per second becomes an angular frequency, from which the damping d
    // and stiffness k of a spring for this body's mass follow.
    const float omega = 6.2831855f * m_FrequencyHz;
    const float d = 2.0f * mass * m_DampingRatio * omega;
    const float k = mass * omega * omega;
    const float h = data.step.dt;
    // Gamma softens the constraint and beta turns position error into velocity. Mass 2, 5 Hz,
    // damping ratio 0.7 and h = 0.02 give d ≈ 88 and k ≈ 1974, hence gamma ≈ 0.39 and beta ≈ 15.5.
    // At zero frequency both become 0, and the joint only brakes the grabbed point without pulling
    // it to the target.
    m_Gamma = h * (d + h * k);
    m_Gamma = m_Gamma != 0.0f ? 1.0f / m_Gamma : 0.0f;
    m_Beta = h * k * m_Gamma;

    m_rB = k2Rotate(k2Rotation(B.a), m_LocalAnchorB - m_Solve.localCenterB);
    const float mB = m_Solve.invMassB, iB = m_Solve.invIB;
    k2Mat22 K;
    // K is the response of the anchor velocity to an impulse there; gamma on the diagonal makes
    // the spring yield. Only body B enters, since the target is a fixed point without mass.
    K.ex.x = mB + iB * m_rB.y * m_rB.y + m_Gamma;
    K.ex.y = -iB * m_rB.x * m_rB.y;
    K.ey.x = K.ex.y;
    K.ey.y = mB + iB * m_rB.x * m_rB.x + m_Gamma;
    m_Mass = k2InvertMat22(K);
    // The error is already multiplied by beta here, so it is a velocity that SolveVelocity can add
    // directly. It stays fixed for all iterations of the step.
    m_C = m_Beta * (B.c + m_rB - m_Target);

    // A little rotational damping keeps a dragged body from spinning up.
    B.w *= 0.98f;

    if (data.step.warmStarting)
    {
        m_Impulse *= data.step.dtRatio;
        B.v += mB * m_Impulse;
        B.w += iB * k2Cross(m_rB, m_Impulse);
    }
    else
    {
        m_Impulse = Vector2f(0.0f, 0.0f);
    }
    B.StoreVelocity(data);
}

void k2MouseJoint::SolveVelocity(const k2JointSolverData& data)
{
    k2JointBodyState B;
    B.Load(data, m_Solve.indexB);
    const Vector2f Cdot = B.v + k2Cross(B.w, m_rB);
    // Solves for Cdot + m_C + gamma × total impulse = 0. The gamma term has to use the accumulated
    // impulse, because the spring's yield depends on the whole force and not on one iteration's
    // part.
    Vector2f impulse = k2Mul(m_Mass, -(Cdot + m_C + m_Gamma * m_Impulse));
    const Vector2f old = m_Impulse;
    m_Impulse += impulse;
    const float maxImpulse = data.step.dt * m_MaxForce;
    // The force limit applies to the step's total: a maxForce of 500 and dt of 0.02 allow an
    // impulse of 10. The division is only reached when the magnitude exceeds the limit, so it
    // cannot be zero.
    if (SqrMagnitude(m_Impulse) > maxImpulse * maxImpulse)
        m_Impulse *= maxImpulse / Magnitude(m_Impulse);
    impulse = m_Impulse - old;
    B.v += m_Solve.invMassB * impulse;
    B.w += m_Solve.invIB * k2Cross(m_rB, impulse);
    B.StoreVelocity(data);
}

// ---- gear: coordinate 1 + ratio × coordinate 2 stays at its initial value

bool k2GearJointDefIsUsable(const k2GearJointDef& def)
{
    auto geared = [](const k2Joint* joint) {
        return joint != nullptr && (joint->m_Kind == k2Joint_Revolute || joint->m_Kind == k2Joint_Prismatic) && joint->m_BodyA != nullptr &&
               joint->m_BodyB != nullptr;
    };
    return geared(def.joint1) && geared(def.joint2);
}

namespace
{
// The anchors (in the joint's bodies A and B), the axis in body A and the reference angle of a
// revolute or prismatic joint.
void GearedJointFrame(const k2Joint& joint, Vector2f& anchorInA, Vector2f& anchorInB, Vector2f& axisInA, float& referenceAngle)
{
    if (joint.m_Kind == k2Joint_Revolute)
    {
        const k2RevoluteJoint& revolute = static_cast<const k2RevoluteJoint&>(joint);
        anchorInA = revolute.m_LocalAnchorA;
        anchorInB = revolute.m_LocalAnchorB;
        // A revolute joint is measured by angle alone, so its axis is a zero vector that the
        // coordinate and Jacobian code does not use for this kind.
        axisInA = Vector2f(0.0f, 0.0f);
        referenceAngle = revolute.m_ReferenceAngle;
        return;
    }
    const k2PrismaticJoint& prismatic = static_cast<const k2PrismaticJoint&>(joint);
    anchorInA = prismatic.m_LocalAnchorA;
    anchorInB = prismatic.m_LocalAnchorB;
    axisInA = prismatic.m_LocalXAxisA;
    referenceAngle = prismatic.m_ReferenceAngle;
}

// These indices fix the body order in m_Index, m_LocalCenter, m_InvMass, m_InvI and the local
// arrays built in CurrentCoordinateSum, PrepareSolve and Push. A change of order has to be made in
// all of them.
enum
{
    kGearA,
    kGearB,
    kGearC,
    kGearD
};
} // namespace

k2GearJoint::k2GearJoint(const k2GearJointDef* def) : k2Joint(def)
{
    m_Joint1 = def->joint1;
    m_Joint2 = def->joint2;
    m_Kind1 = m_Joint1->m_Kind;
    m_Kind2 = m_Joint2->m_Kind;
    // The gear turns the joints' bodies B against their bodies A.
    m_BodyC = m_Joint1->m_BodyA;
    // This replaces the bodies the base constructor was given: the gear's own A and B are the
    // moving bodies of joints 1 and 2.
    m_BodyA = m_Joint1->m_BodyB;
    m_BodyD = m_Joint2->m_BodyA;
    m_BodyB = m_Joint2->m_BodyB;
    // The anchors, axes and reference angles are copied here, so later changes to them in the
    // geared joints do not reach the gear.
    GearedJointFrame(*m_Joint1, m_LocalAnchorC, m_LocalAnchorA, m_LocalAxisC, m_ReferenceAngleA);
    GearedJointFrame(*m_Joint2, m_LocalAnchorD, m_LocalAnchorB, m_LocalAxisD, m_ReferenceAngleB);
    m_Ratio = def->ratio;
    m_Impulse = 0.0f;
    for (int i = 0; i < 4; ++i)
    {
        m_Index[i] = 0;
        m_LocalCenter[i] = Vector2f(0.0f, 0.0f);
        m_InvMass[i] = m_InvI[i] = 0.0f;
    }
    m_JvAC = m_JvBD = Vector2f(0.0f, 0.0f);
    m_JwA = m_JwB = m_JwC = m_JwD = 0.0f;
    m_Mass = 0.0f;
    m_Constant = 0.0f;
    // The present sum becomes the value to hold. An angle of 0.5 with a translation of 0.25 and
    // ratio 2 gives 1.0; if the angle grows to 0.7, the translation has to fall to 0.15. The
    // frames and the ratio must be set before this call.
    m_Constant = CurrentCoordinateSum();
}

void k2GearJoint::Dump()
{
    DumpHeader("k2GearJointDef");
    // The joint indices are read through the stored pointers, so both geared joints must still
    // exist.
    std::printf("  jd.joint1 = joints[%d];\n", m_Joint1->m_Index);
    std::printf("  jd.joint2 = joints[%d];\n", m_Joint2->m_Index);
    DumpFloat("ratio", m_Ratio);
    DumpFooter();
}

void k2GearJoint::Load(const k2JointSolverData& data, Bodies& bodies) const
{
    for (int i = 0; i < 4; ++i)
        bodies.s[i].Load(data, m_Index[i]);
}

// The local centres are a parameter because the constructor needs this sum before PrepareSolve has
// filled m_LocalCenter. SolvePosition passes the cached ones.
float k2GearJoint::CoordinateSum(const Bodies& bodies, const Vector2f* localCenters) const
{
    const k2JointBodyState& A = bodies.s[kGearA];
    const k2JointBodyState& B = bodies.s[kGearB];
    const k2JointBodyState& C = bodies.s[kGearC];
    const k2JointBodyState& D = bodies.s[kGearD];
    // An angle between the bodies, or the distance of body B's anchor from body A's along the axis.
    auto coordinate = [](k2JointKind kind, const k2JointBodyState& moving, const k2JointBodyState& frame, const Vector2f& movingArm,
                         const Vector2f& frameArm, const Vector2f& axis, float referenceAngle) {
        if (kind == k2Joint_Revolute)
            return moving.a - frame.a - referenceAngle;
        // Body positions are centres of mass, so the arms passed in are anchors relative to the
        // local centre, rotated into the world.
        const Vector2f d = moving.c + k2Rotate(k2Rotation(moving.a), movingArm) - frame.c - k2Rotate(k2Rotation(frame.a), frameArm);
        // The axis is fixed in the frame body and turns with it, so only the translation along the
        // rotated axis counts.
        return Dot(d, k2Rotate(k2Rotation(frame.a), axis));
    };
    const float coordinate1 = coordinate(m_Kind1, A, C, m_LocalAnchorA - localCenters[kGearA], m_LocalAnchorC - localCenters[kGearC],
                                         m_LocalAxisC, m_ReferenceAngleA);
    const float coordinate2 = coordinate(m_Kind2, B, D, m_LocalAnchorB - localCenters[kGearB], m_LocalAnchorD - localCenters[kGearD],
                                         m_LocalAxisD, m_ReferenceAngleB);
    return coordinate1 + m_Ratio * coordinate2;
}

// Reads the bodies' sweeps instead of the solver arrays, which makes it usable at construction,
// outside a step.
float k2GearJoint::CurrentCoordinateSum() const
{
    const k2RigidBody* bodies[4] = {m_BodyA, m_BodyB, m_BodyC, m_BodyD};
    Bodies state;
    Vector2f centers[4];
    for (int i = 0; i < 4; ++i)
    {
        state.s[i].c = bodies[i]->m_Sweep.c;
        state.s[i].a = bodies[i]->m_Sweep.a;
        // CoordinateSum uses only c and a; the velocities and the index just get defined values.
        state.s[i].v = Vector2f(0.0f, 0.0f);
        state.s[i].w = 0.0f;
        state.s[i].index = 0;
        centers[i] = bodies[i]->m_Sweep.localCenter;
    }
    return CoordinateSum(state, centers);
}

// Fills in how the coordinate sum reacts to motion of the four bodies and returns the inverse
// effective mass. The frame bodies' terms are stored with positive sign, and Push and
// SolveVelocity subtract them. m_InvMass, m_InvI and m_LocalCenter must already be filled by
// PrepareSolve.
float k2GearJoint::Jacobians(const Bodies& bodies, Vector2f& JvAC, Vector2f& JvBD, float& JwA, float& JwB, float& JwC, float& JwD) const
{
    float inverseMass = 0.0f;
    // One joint's part: its body B moves against its body A; scale is 1 or the ratio.
    auto part = [&](k2JointKind kind, int moving, int frame, const Vector2f& movingAnchor, const Vector2f& frameAnchor, const Vector2f& axis,
                    float scale, Vector2f& Jv, float& JwMoving, float& JwFrame) {
        const k2JointBodyState& M = bodies.s[moving];
        const k2JointBodyState& F = bodies.s[frame];
        if (kind == k2Joint_Revolute)
        {
            Jv = Vector2f(0.0f, 0.0f);
            JwMoving = scale;
            JwFrame = scale;
            // With a ratio of 2 and inverse inertias 0.5 and 0 this adds 4 × 0.5 = 2. Linear
            // masses play no part, since an angle does not depend on where the bodies are.
            inverseMass += scale * scale * (m_InvI[moving] + m_InvI[frame]);
            return;
        }
        const Vector2f u = k2Rotate(k2Rotation(F.a), axis);
        const Vector2f rM = k2Rotate(k2Rotation(M.a), movingAnchor - m_LocalCenter[moving]);
        const Vector2f rF = k2Rotate(k2Rotation(F.a), frameAnchor - m_LocalCenter[frame]);
        // Turning the frame body turns the axis too: its arm reaches to the moving anchor.
        const Vector2f d = M.c + rM - F.c - rF;
        Jv = scale * u;
        JwMoving = scale * k2Cross(rM, u);
        JwFrame = scale * k2Cross(rF + d, u);
        inverseMass += scale * scale * (m_InvMass[moving] + m_InvMass[frame]) + m_InvI[moving] * JwMoving * JwMoving +
                       m_InvI[frame] * JwFrame * JwFrame;
    };
    part(m_Kind1, kGearA, kGearC, m_LocalAnchorA, m_LocalAnchorC, m_LocalAxisC, 1.0f, JvAC, JwA, JwC);
    part(m_Kind2, kGearB, kGearD, m_LocalAnchorB, m_LocalAnchorD, m_LocalAxisD, m_Ratio, JvBD, JwB, JwD);
    return inverseMass;
}

// Applies one impulse to all four bodies, either to centres and angles or to velocities. The
// Jacobians are parameters so that SolvePosition can pass fresh ones without overwriting those
// cached for the velocity solve.
void k2GearJoint::Push(const k2JointSolverData& data, float impulse, bool positions, const Vector2f& JvAC, const Vector2f& JvBD, float JwA,
                       float JwB, float JwC, float JwD) const
{
    // A shares its linear direction with C and B with D; the opposite sign is applied in the loop.
    const Vector2f* Jv[4] = {&JvAC, &JvBD, &JvAC, &JvBD};
    const float Jw[4] = {JwA, JwB, JwC, JwD};
    // Straight into the island's arrays, one body after the other: two of the four may be the
    // same body (both joints on one ground body).
    for (int i = 0; i < 4; ++i)
    {
        // Bodies B of the joints take the impulse, bodies A its opposite.
        const float share = i == kGearA || i == kGearB ? impulse : -impulse;
        if (positions)
        {
            data.positions[m_Index[i]].c += (m_InvMass[i] * share) * *Jv[i];
            data.positions[m_Index[i]].a += m_InvI[i] * share * Jw[i];
        }
        else
        {
            data.velocities[m_Index[i]].v += (m_InvMass[i] * share) * *Jv[i];
            data.velocities[m_Index[i]].w += m_InvI[i] * share * Jw[i];
        }
    }
}

void k2GearJoint::PrepareSolve(const k2JointSolverData& data)
{
    const k2RigidBody* bodies[4] = {m_BodyA, m_BodyB, m_BodyC, m_BodyD};
    for (int i = 0; i < 4; ++i)
    {
        // The index is the body's place in the island's arrays and is read again on each
        // preparation, so all four bodies must belong to the island being solved.
        m_Index[i] = bodies[i]->m_IslandIndex;
        m_LocalCenter[i] = bodies[i]->m_Sweep.localCenter;
        m_InvMass[i] = bodies[i]->m_InvMass;
        m_InvI[i] = bodies[i]->m_InvInertia;
    }
    Bodies state;
    Load(data, state);
    const float inverseMass = Jacobians(state, m_JvAC, m_JvBD, m_JwA, m_JwB, m_JwC, m_JwD);
    // If none of the bodies can respond, the mass is 0 and the joint applies no impulse.
    m_Mass = inverseMass > 0.0f ? 1.0f / inverseMass : 0.0f;
    if (data.step.warmStarting)
    {
        m_Impulse *= data.step.dtRatio;
        Push(data, m_Impulse, false, m_JvAC, m_JvBD, m_JwA, m_JwB, m_JwC, m_JwD);
    }
    else
        m_Impulse = 0.0f;
}

void k2GearJoint::SolveVelocity(const k2JointSolverData& data)
{
    Bodies state;
    Load(data, state);
    const k2JointBodyState& A = state.s[kGearA];
    const k2JointBodyState& B = state.s[kGearB];
    const k2JointBodyState& C = state.s[kGearC];
    const k2JointBodyState& D = state.s[kGearD];
    // Joint 1's rate of change plus joint 2's, whose Jacobians already contain the ratio. Frame
    // bodies C and D are subtracted, matching the signs in Push.
    const float Cdot = Dot(m_JvAC, A.v - C.v) + Dot(m_JvBD, B.v - D.v) + (m_JwA * A.w - m_JwC * C.w) + (m_JwB * B.w - m_JwD * D.w);
    const float impulse = -m_Mass * Cdot;
    m_Impulse += impulse;
    Push(data, impulse, false, m_JvAC, m_JvBD, m_JwA, m_JwB, m_JwC, m_JwD);
}

bool k2GearJoint::SolvePosition(const k2JointSolverData& data)
{
    Bodies state;
    Load(data, state);
    Vector2f JvAC, JvBD;
    float JwA, JwB, JwC, JwD;
    const float inverseMass = Jacobians(state, JvAC, JvBD, JwA, JwB, JwC, JwD);
    // The error is taken from the loaded positions before Push moves them, and the result below
    // reports that earlier error.
    const float C = CoordinateSum(state, m_LocalCenter) - m_Constant;
    const float impulse = inverseMass > 0.0f ? -C / inverseMass : 0.0f;
    Push(data, impulse, true, JvAC, JvBD, JwA, JwB, JwC, JwD);
    // The gear tolerates what its joints do.
    return std::fabs(C) < k2LinearSlop;
}

// ---- weld: anchors coincide and the relative angle is fixed (soft when frequency > 0)

k2WeldJoint::k2WeldJoint(const k2WeldJointDef* def) : k2AnchoredJoint(def, def->localAnchorA, def->localAnchorB)
{
    m_ReferenceAngle = def->referenceAngle;
    m_FrequencyHz = def->frequencyHz;
    m_DampingRatio = def->dampingRatio;
    m_Bias = m_Gamma = 0.0f;
    m_Impulse = k2Vec3();
    m_Solve = k2JointBodies{};
    m_rA = m_rB = Vector2f(0.0f, 0.0f);
    m_Mass = k2Mat33();
}

void k2WeldJoint::Dump()
{
    DumpAnchors("k2WeldJointDef");
    DumpFloat("referenceAngle", m_ReferenceAngle);
    DumpFloat("frequencyHz", m_FrequencyHz);
    DumpFloat("dampingRatio", m_DampingRatio);
    DumpFooter();
}

void k2WeldJoint::PrepareSolve(const k2JointSolverData& data)
{
    using namespace k2ExtraJointDetail;
    m_Solve.Capture(*this);
    k2JointBodyState A, B;
    m_Solve.Load(data, A, B);
    m_Solve.Arms(A, B, m_LocalAnchorA, m_LocalAnchorB, m_rA, m_rB);
    const k2Mat33 K = m_Solve.PointAngleMass(m_rA, m_rB);
    const float iA = m_Solve.invIA, iB = m_Solve.invIB;

    if (m_FrequencyHz > 0.0f)
    {
        // In the soft case the point constraint stays rigid and uses only the 2×2 block; the angle
        // is solved on its own as a spring, with its mass put into ez.z below.
        m_Mass = k2InvertMat33Block22(K);
        float invM = iA + iB;
        // The spring constants are built on the effective inertia of the relative rotation, so the
        // chosen frequency holds for light and heavy pairs alike. If neither body can turn, m is
        // 0, and d, k and the bias vanish with it.
        const float m = invM > 0.0f ? 1.0f / invM : 0.0f;
        const float C = B.a - A.a - m_ReferenceAngle;
        const float omega = 6.2831855f * m_FrequencyHz;
        const float d = 2.0f * m * m_DampingRatio * omega;
        const float k = m * omega * omega;
        const float h = data.step.dt;
        m_Gamma = h * (d + h * k);
        m_Gamma = m_Gamma != 0.0f ? 1.0f / m_Gamma : 0.0f;
        // The bias is the angle error turned into an angular velocity that SolveVelocity aims to
        // remove, and gamma is the softness added to the inverse mass.
        m_Bias = C * h * k * m_Gamma;
        invM += m_Gamma;
        m_Mass.ez.z = invM != 0.0f ? 1.0f / invM : 0.0f;
    }
    else
    {
        // The rigid case couples point and angle in one matrix. Gamma and bias are reset so that
        // no spring values linger from a step with a positive frequency.
        m_Mass = k2InvertSymMat33(K);
        m_Gamma = 0.0f;
        m_Bias = 0.0f;
    }

    if (data.step.warmStarting)
    {
        // x and y hold the point impulse and z the angular one; all three scale with the step
        // length.
        m_Impulse.x *= data.step.dtRatio;
        m_Impulse.y *= data.step.dtRatio;
        m_Impulse.z *= data.step.dtRatio;
        const Vector2f P(m_Impulse.x, m_Impulse.y);
        m_Solve.PushVelocities(A, B, m_rA, m_rB, P, m_Impulse.z);
    }
    else
    {
        m_Impulse = k2Vec3();
    }
    m_Solve.StoreVelocities(data, A, B);
}

void k2WeldJoint::SolveVelocity(const k2JointSolverData& data)
{
    k2JointBodyState A, B;
    m_Solve.Load(data, A, B);
    const float iA = m_Solve.invIA, iB = m_Solve.invIB;

    if (m_FrequencyHz > 0.0f)
    {
        const float Cdot2 = B.w - A.w;
        // Gamma multiplies the accumulated angular impulse, so the spring gives way in proportion
        // to the torque it already exerts.
        const float impulse2 = -m_Mass.ez.z * (Cdot2 + m_Bias + m_Gamma * m_Impulse.z);
        m_Impulse.z += impulse2;
        A.w -= iA * impulse2;
        B.w += iB * impulse2;

        // The angle is solved first and the point velocity is measured with the updated w, so the
        // rigid point constraint has the last word in the iteration.
        const Vector2f Cdot1 = B.v + k2Cross(B.w, m_rB) - A.v - k2Cross(A.w, m_rA);
        const Vector2f impulse1(-(m_Mass.ex.x * Cdot1.x + m_Mass.ey.x * Cdot1.y), -(m_Mass.ex.y * Cdot1.x + m_Mass.ey.y * Cdot1.y));
        m_Impulse.x += impulse1.x;
        m_Impulse.y += impulse1.y;
        m_Solve.PushVelocities(A, B, m_rA, m_rB, impulse1);
    }
    else
    {
        const Vector2f Cdot1 = B.v + k2Cross(B.w, m_rB) - A.v - k2Cross(A.w, m_rA);
        const float Cdot2 = B.w - A.w;
        const k2Vec3 Cdot(Cdot1.x, Cdot1.y, Cdot2);
        // Point and angle are solved together: an impulse at the anchors also turns the bodies,
        // and separate steps would partly undo each other.
        const k2Vec3 impulse(-(m_Mass.ex.x * Cdot.x + m_Mass.ey.x * Cdot.y + m_Mass.ez.x * Cdot.z),
                             -(m_Mass.ex.y * Cdot.x + m_Mass.ey.y * Cdot.y + m_Mass.ez.y * Cdot.z),
                             -(m_Mass.ex.z * Cdot.x + m_Mass.ey.z * Cdot.y + m_Mass.ez.z * Cdot.z));
        m_Impulse.x += impulse.x;
        m_Impulse.y += impulse.y;
        m_Impulse.z += impulse.z;
        const Vector2f P(impulse.x, impulse.y);
        m_Solve.PushVelocities(A, B, m_rA, m_rB, P, impulse.z);
    }
    m_Solve.StoreVelocities(data, A, B);
}

bool k2WeldJoint::SolvePosition(const k2JointSolverData& data)
{
    using namespace k2ExtraJointDetail;
    k2JointBodyState A, B;
    m_Solve.Load(data, A, B);
    const float mA = m_Solve.invMassA, mB = m_Solve.invMassB, iA = m_Solve.invIA, iB = m_Solve.invIB;
    Vector2f rA, rB;
    m_Solve.Arms(A, B, m_LocalAnchorA, m_LocalAnchorB, rA, rB);
    const k2Mat33 K = m_Solve.PointAngleMass(rA, rB);

    float positionError, angularError;
    const Vector2f C1 = B.c + rB - A.c - rA;
    if (m_FrequencyHz > 0.0f)
    {
        positionError = Magnitude(C1);
        // A soft weld may lawfully rest away from its reference angle, so the angle is neither
        // corrected here nor counted as an error.
        angularError = 0.0f;
        const Vector2f P = -k2SolveMat33Block22(K, C1);
        m_Solve.PushPositions(A, B, rA, rB, P);
    }
    else
    {
        const float C2 = B.a - A.a - m_ReferenceAngle;
        positionError = Magnitude(C1);
        angularError = std::fabs(C2);
        k2Vec3 impulse;
        // Without a positive angular term the full 3×3 system has no usable angular row, so only
        // the anchors are brought together and the angular part stays 0.
        if (K.ez.z > 0.0f)
        {
            const k2Vec3 solved = k2SolveMat33(K, k2Vec3(C1.x, C1.y, C2));
            impulse = k2Vec3(-solved.x, -solved.y, -solved.z);
        }
        else
        {
            const Vector2f solved = k2SolveMat33Block22(K, C1);
            impulse = k2Vec3(-solved.x, -solved.y, 0.0f);
        }
        const Vector2f P(impulse.x, impulse.y);
        A.c -= mA * P;
        A.a -= iA * (k2Cross(rA, P) + impulse.z);
        B.c += mB * P;
        B.a += iB * (k2Cross(rB, P) + impulse.z);
    }
    m_Solve.StorePositions(data, A, B);
    // Both errors date from before the correction, so the solver may run one more pass after the
    // joint has been brought into place.
    return positionError <= k2LinearSlop && angularError <= k2AngularSlop;
}

// ---- friction: relative motion driven to rest with limited force and torque

k2FrictionJoint::k2FrictionJoint(const k2FrictionJointDef* def) : k2AnchoredJoint(def, def->localAnchorA, def->localAnchorB)
{
    m_LinearImpulse = Vector2f(0.0f, 0.0f);
    m_AngularImpulse = 0.0f;
    m_MaxForce = def->maxForce;
    m_MaxTorque = def->maxTorque;
    m_Solve = k2JointBodies{};
    m_rA = m_rB = Vector2f(0.0f, 0.0f);
    m_LinearMass = k2Mat22();
    m_AngularMass = 0.0f;
}

void k2FrictionJoint::Dump()
{
    DumpAnchors("k2FrictionJointDef");
    DumpFloat("maxForce", m_MaxForce);
    DumpFloat("maxTorque", m_MaxTorque);
    DumpFooter();
}

void k2FrictionJoint::PrepareSolve(const k2JointSolverData& data)
{
    using namespace k2ExtraJointDetail;
    m_Solve.Capture(*this);
    k2JointBodyState A, B;
    m_Solve.Load(data, A, B);
    m_Solve.Arms(A, B, m_LocalAnchorA, m_LocalAnchorB, m_rA, m_rB);
    // Only the masses are prepared. There is no position error to measure, because friction
    // resists motion and does not restore a place.
    PointAngleMasses(m_Solve, m_rA, m_rB, m_LinearMass, m_AngularMass);

    WarmStartPointAngle(data, m_Solve, A, B, m_rA, m_rB, m_LinearImpulse, m_AngularImpulse);
    m_Solve.StoreVelocities(data, A, B);
}

void k2FrictionJoint::SolveVelocity(const k2JointSolverData& data)
{
    using namespace k2ExtraJointDetail;
    k2JointBodyState A, B;
    m_Solve.Load(data, A, B);
    const float h = data.step.dt;
    // The limits are impulses: a maxTorque of 10 with h = 0.02 allows 0.2 per step. The rotation
    // goes first, and because this call changes A.w and B.w, the point velocity in the next call
    // already includes the result.
    SolveClampedAngular(m_Solve, A, B, B.w - A.w, m_AngularMass, h * m_MaxTorque, m_AngularImpulse);
    SolveClampedLinear(m_Solve, A, B, m_rA, m_rB, B.v + k2Cross(B.w, m_rB) - A.v - k2Cross(A.w, m_rA), m_LinearMass, h * m_MaxForce, m_LinearImpulse);
    m_Solve.StoreVelocities(data, A, B);
}

// ---- motor: body B driven towards an offset from body A, force and torque limited

k2MotorJoint::k2MotorJoint(const k2MotorJointDef* def) : k2Joint(def)
{
    m_LinearOffset = def->linearOffset;
    m_AngularOffset = def->angularOffset;
    m_LinearImpulse = Vector2f(0.0f, 0.0f);
    m_AngularImpulse = 0.0f;
    m_MaxForce = def->maxForce;
    m_MaxTorque = def->maxTorque;
    m_CorrectionFactor = def->correctionFactor;
    m_Solve = k2JointBodies{};
    m_rA = m_rB = m_LinearError = Vector2f(0.0f, 0.0f);
    m_AngularError = 0.0f;
    m_LinearMass = k2Mat22();
    m_AngularMass = 0.0f;
}

void k2MotorJoint::Dump()
{
    DumpHeader("k2MotorJointDef");
    DumpVec("linearOffset", m_LinearOffset);
    DumpFloat("angularOffset", m_AngularOffset);
    DumpFloat("maxForce", m_MaxForce);
    DumpFloat("maxTorque", m_MaxTorque);
    DumpFloat("correctionFactor", m_CorrectionFactor);
    DumpFooter();
}

void k2MotorJoint::PrepareSolve(const k2JointSolverData& data)
{
    using namespace k2ExtraJointDetail;
    m_Solve.Capture(*this);
    k2JointBodyState A, B;
    m_Solve.Load(data, A, B);
    const k2Rotation qA(A.a), qB(B.a);
    // The joint acts at the body origins. Since the solver works with centres of mass, the arm is
    // the rotated vector from the centre back to the origin.
    m_rA = k2Rotate(qA, -m_Solve.localCenterA);
    m_rB = k2Rotate(qB, -m_Solve.localCenterB);
    PointAngleMasses(m_Solve, m_rA, m_rB, m_LinearMass, m_AngularMass);
    // The offset is given in body A's frame and is rotated with A. Both errors are measured once
    // per step and stay fixed through the velocity iterations.
    m_LinearError = B.c + m_rB - A.c - m_rA - k2Rotate(qA, m_LinearOffset);
    m_AngularError = B.a - A.a - m_AngularOffset;

    WarmStartPointAngle(data, m_Solve, A, B, m_rA, m_rB, m_LinearImpulse, m_AngularImpulse);
    m_Solve.StoreVelocities(data, A, B);
}

void k2MotorJoint::SolveVelocity(const k2JointSolverData& data)
{
    using namespace k2ExtraJointDetail;
    k2JointBodyState A, B;
    m_Solve.Load(data, A, B);
    const float h = data.step.dt;
    const float inv_h = data.step.inv_dt;
    // The error becomes a speed to be made up: with an angular error of 0.1, a factor of 0.3 and
    // inv_h = 50, the target rate is -1.5, which over h = 0.02 removes 0.03, or 30 % of the error.
    // A factor of 0 leaves pure friction.
    SolveClampedAngular(m_Solve, A, B, B.w - A.w + inv_h * m_CorrectionFactor * m_AngularError, m_AngularMass, h * m_MaxTorque, m_AngularImpulse);
    // Uses the angular velocities just changed above. When the force limit is reached, body B lags
    // behind its target, and the remaining error is measured anew in the next PrepareSolve.
    SolveClampedLinear(m_Solve, A, B, m_rA, m_rB, B.v + k2Cross(B.w, m_rB) - A.v - k2Cross(A.w, m_rA) + (inv_h * m_CorrectionFactor) * m_LinearError, m_LinearMass, h * m_MaxForce, m_LinearImpulse);
    m_Solve.StoreVelocities(data, A, B);
}
