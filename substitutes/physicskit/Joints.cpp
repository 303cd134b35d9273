/*
 * Gives a scene revolute, distance and D6 joints on top of Bullet constraints. A descriptor is
 * checked, copied into the joint's JointImpl and turned into a constraint by Build; the stored
 * copy then serves rebuilds, saves and per-step work. KitJointsBeforeStep has to run before
 * Bullet's step, because it adds forces for that step, and KitJointsAfterStep after it, to close
 * anchor gaps and break overloaded joints. A simulating joint has a constraint in the world; a
 * broken one has none but stays in the scene's joint set until it is released.
 */
#include "substitutes/physicskit/Joints.h"
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <btBulletDynamicsCommon.h>
#include <algorithm>
#include <cmath>
#include <vector>

namespace physicskit
{
// A scene's joints and its break listener. JointSetOf makes it on first use and
// KitReleaseAllJoints deletes it, so a scene without joints may have none.
struct KitJointSet
{
    std::vector<Joint*> joints;
    UserNotify* notify = nullptr;
};

namespace
{
btVector3 ToBt(const Vec3& v)
{
    return btVector3(v.x, v.y, v.z);
}

bool FiniteVec(const Vec3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool UnitVec(const Vec3& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return FiniteVec(v) && std::fabs(length - 1.0f) < 1e-3f;
}

KitJointSet& JointSetOf(Scene& scene);

// The row along the anchors' line of the distance joint when it is out of its range.
class KitDistanceConstraint : public btTypedConstraint
{
public:
    // MAX_CONSTRAINT_TYPE matches none of Bullet's own constraint classes, so Bullet does not take
    // this one for a built-in type.
    KitDistanceConstraint(btRigidBody& a, btRigidBody& b) : btTypedConstraint(MAX_CONSTRAINT_TYPE, a, b) {}
    btVector3 pivotA{0, 0, 0}, pivotB{0, 0, 0}; // in the bodies' centre-of-mass frames
    float minDistance = 0.0f, maxDistance = 0.0f;
    bool useMin = false, useMax = false;

    // The anchors' distance, the line's unit direction (A towards B) and the lever arms.
    bool Measure(btScalar& distance, btVector3& direction, btVector3& armA, btVector3& armB) const
    {
        // The pivots are rotated but not moved, which gives world-oriented arms from the centres
        // of mass, as the angular rows and applyForce need them.
        armA = m_rbA.getCenterOfMassTransform().getBasis() * pivotA;
        armB = m_rbB.getCenterOfMassTransform().getBasis() * pivotB;
        const btVector3 delta = (m_rbB.getCenterOfMassPosition() + armB) - (m_rbA.getCenterOfMassPosition() + armA);
        distance = delta.length();
        // Anchors that coincide define no line. Callers must drop the direction on false; the test
        // also keeps the division below away from zero.
        if (distance < btScalar(1e-6))
            return false;
        direction = delta / distance;
        return true;
    }
    // One row per enabled end, always there: far from its end a row only keeps the anchors
    // from passing it within the step.
    void getInfo1(btConstraintInfo1* info) override
    {
        btScalar d;
        btVector3 n, a, b;
        // This count must agree with the rows getInfo2 writes. Both go through Measure and the
        // same two switches, so coinciding anchors give no rows in either.
        const int rows = Measure(d, n, a, b) ? int(useMax) + int(useMin) : 0;
        info->m_numConstraintRows = rows;
        info->nub = 6 - rows;
    }
    void getInfo2(btConstraintInfo2* info) override
    {
        btScalar d;
        btVector3 n, a, b;
        if (!Measure(d, n, a, b))
            return;
        // An anchor's speed along n is n.v + w.(arm x n), hence these lever terms. With the signs
        // below, a row measures the speed at which the anchors close.
        const btVector3 angularA = a.cross(n), angularB = -b.cross(n);
        const btScalar k = info->fps * info->erp;
        int row = 0;
        for (int end = 0; end < 2; ++end)
        {
            // Rows are packed: with the minimum alone enabled, its row is row 0, so the offset
            // follows row and not end.
            if (!(end == 0 ? useMax : useMin))
                continue;
            const int at = row * info->rowskip;
            for (int i = 0; i < 3; ++i)
            {
                info->m_J1linearAxis[at + i] = n[i];
                info->m_J1angularAxis[at + i] = angularA[i];
                info->m_J2linearAxis[at + i] = -n[i];
                info->m_J2angularAxis[at + i] = angularB[i];
            }
            // A positive impulse pulls the anchors together: the far end only pulls, the near
            // end only pushes. Past its end a row corrects the error, short of it it allows
            // the approach that just reaches the end within the step.
            const btScalar error = d - (end == 0 ? maxDistance : minDistance);
            const bool past = end == 0 ? error > 0 : error < 0;
            // With 50 steps a second, erp 0.2 and a maximum of 2: at distance 2.1 the row asks for
            // a closing speed of 50 x 0.2 x 0.1 = 1. At 1.9 it gets 50 x -0.1 = -5, so the anchors
            // may part at up to 5 and just reach 2 within the step.
            info->m_constraintError[at] = past ? k * error : info->fps * error;
            info->m_lowerLimit[at] = end == 0 ? btScalar(0) : -SIMD_INFINITY;
            info->m_upperLimit[at] = end == 0 ? SIMD_INFINITY : btScalar(0);
            ++row;
        }
    }
    void setParam(int, btScalar, int) override {}
    btScalar getParam(int, int) const override { return 0; }
};
} // namespace

// The Bullet side of one joint. Make and Free bracket its life, Build and Unbuild can alternate
// within it, and BeforeStep, Project and CarriedLoad expect a built constraint.
struct JointImpl
{
    static void SetState(Joint& joint, JointState state) { joint.m_State = state; }
    static Joint* Make(Scene& scene, JointType type, void* userData)
    {
        // The joint comes back without a constraint: the caller must store the descriptor before
        // Build, because Build reads it from here.
        Joint* joint = new Joint();
        joint->m_Type = type;
        joint->m_Scene = &scene;
        joint->m_Impl = new JointImpl();
        joint->m_Impl->owner = joint;
        joint->userData = userData;
        return joint;
    }
    static JointImpl& Of(const Joint& joint) { return *joint.m_Impl; }
    static void Free(Joint& joint)
    {
        // Unbuild comes first because it reaches the world through the owner, which is deleted
        // last.
        joint.m_Impl->Unbuild();
        delete joint.m_Impl;
        delete &joint;
    }

    Joint* owner = nullptr;
    // Of the three descriptors just the one that matches the owner's type is in use; Base picks
    // it.
    RevoluteJointDesc revolute;
    DistanceJointDesc distance;
    D6JointDesc d6;
    btTypedConstraint* constraint = nullptr;
    // Bullet writes the applied loads here through a pointer, so this must outlive the constraint;
    // Free keeps that order.
    btJointFeedback feedback;
    // The centre-of-mass offsets the current constraint was built with. BeforeStep compares them
    // with the actors' present ones to see whether the frames are stale.
    Vec3 usedOffset[2] = {{0, 0, 0}, {0, 0, 0}};
    uint32_t offsetChanges = 0; // the scene's count of centre-of-mass changes the frames were checked at
    float softStep = 0.0f; // the step the soft limits were last set for

    JointDesc& Base()
    {
        // The result refers to the stored descriptor itself, so a write through it lasts:
        // KitBreakJointsOfActor clears the actors this way.
        return owner->m_Type == kJointRevolute ? static_cast<JointDesc&>(revolute)
               : owner->m_Type == kJointDistance ? static_cast<JointDesc&>(distance)
                                                 : static_cast<JointDesc&>(d6);
    }
    static btRigidBody& BodyOf(Actor* actor)
    {
        // A missing actor and one without a body both map to Bullet's shared fixed body. It stands
        // at the origin with no inverse mass, so frames given for it are world frames.
        return actor != nullptr && actor->m_Body != nullptr ? *static_cast<btRigidBody*>(actor->m_Body) : btTypedConstraint::getFixedBody();
    }
    static Vec3 OffsetOf(const Actor* actor) { return actor != nullptr && actor->m_Body != nullptr ? actor->m_MassOffset : Vec3{0, 0, 0}; }

    // Slot i's joint frame in its Bullet body's frame (the world's for the fixed body): the
    // anchor, with the axis along X and the normal along Y.
    btTransform Frame(int i) const
    {
        const JointDesc& desc = const_cast<JointImpl*>(this)->Base();
        const btVector3 x = ToBt(desc.localAxis[i]), y = ToBt(desc.localNormal[i]);
        // The third axis completes a right-handed basis. It comes out unit length because
        // FrameValid demands unit, perpendicular inputs.
        const btVector3 z = x.cross(y);
        btTransform frame;
        // setValue takes its numbers row by row, so this order makes x, y and z the columns of the
        // basis.
        frame.getBasis().setValue(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
        frame.setOrigin(ToBt(desc.localAnchor[i]));
        Actor* actor = desc.actor[i];
        if (actor == nullptr)
            return frame;
        if (actor->m_Body == nullptr)
        {
            // A static actor stands still: its frame is fixed in the world.
            btTransform pose;
            const Mat34& p = actor->m_Pose;
            pose.getBasis().setValue(p.m[0], p.m[1], p.m[2], p.m[3], p.m[4], p.m[5], p.m[6], p.m[7], p.m[8]);
            pose.setOrigin(ToBt(p.t));
            return pose * frame;
        }
        // Anchors are given in the actor's frame but Bullet's body origin is the centre of mass:
        // an anchor at x = 1 with a mass offset of 0.25 becomes 0.75. The rotation stays as it is.
        frame.setOrigin(frame.getOrigin() - ToBt(actor->m_MassOffset));
        return frame;
    }

    void ApplySoftLimits(btGeneric6DofSpring2Constraint& c, float step)
    {
        // The step is remembered because the values below depend on it; BeforeStep calls again
        // when the step's length changes.
        softStep = step;
        if (owner->m_Type != kJointD6)
            return;
        const SoftLimitDesc* limits[6] = {&d6.linearLimit, &d6.linearLimit, &d6.linearLimit, &d6.twistLimit.low, &d6.swing1Limit, &d6.swing2Limit};
        for (int axis = 0; axis < 6; ++axis)
        {
            const SoftLimitDesc& limit = *limits[axis];
            // A limit without a spring keeps the stiff error reduction that Build has set. The
            // negated test also skips a NaN spring, and past it the denominator is above zero for
            // a positive step.
            if (!(limit.spring > 0.0f))
                continue;
            // The spring-damper of a limit as the stop's error reduction and force mixing.
            const float hk = step * limit.spring, denominator = hk + std::max(limit.damping, 0.0f);
            // For a step of 0.02, spring 1000 and damping 5: hk is 20 and the denominator 25, so
            // the stop corrects 20 / 25 = 0.8 of its error per step with a softness of 1 / 25 =
            // 0.04.
            c.setParam(BT_CONSTRAINT_STOP_ERP, hk / denominator, axis);
            c.setParam(BT_CONSTRAINT_STOP_CFM, 1.0f / denominator, axis);
        }
    }

    static void SetMotion(btGeneric6DofSpring2Constraint& c, int axis, int motion, float low, float high)
    {
        // Bullet reads the pair itself: equal bounds lock the axis, low below high limits it, low
        // above high frees it. A limited motion whose value is 0 therefore acts as locked.
        if (motion == kD6MotionLocked)
            c.setLimit(axis, 0, 0);
        else if (motion == kD6MotionLimited)
            c.setLimit(axis, low, high);
        else
            c.setLimit(axis, 1, -1); // free
    }

    static void SetDrive(btGeneric6DofSpring2Constraint& c, int axis, const JointDriveDesc& drive, float target, float velocity)
    {
        // The two bits are independent: position turns on the axis's spring, velocity its motor.
        // Both switches are written even when off, because this also runs on a live constraint
        // that may have had them on.
        const bool position = (drive.driveType & kD6DrivePosition) != 0, speed = (drive.driveType & kD6DriveVelocity) != 0;
        c.enableSpring(axis, position);
        if (position)
        {
            c.setStiffness(axis, drive.spring);
            c.setDamping(axis, drive.damping);
            c.setEquilibriumPoint(axis, target);
        }
        c.enableMotor(axis, speed);
        if (speed)
        {
            c.setTargetVelocity(axis, velocity);
            c.setMaxMotorForce(axis, drive.forceLimit);
        }
    }

    void ApplyD6Drives(btGeneric6DofSpring2Constraint& c)
    {
        // The angular springs work on one angle per axis, so the target orientation is split into
        // three. Axis 3 is the twist; axes 4 and 5 share the swing drive.
        const btVector3 euler = EulerXYZ(d6.driveOrientation);
        // With the slerp drive on, the three angular axes get a default drive instead of their
        // own, and BeforeStep turns the body with a single torque. Driving both ways would count
        // the drive twice.
        const bool slerp = (d6.flags & kD6SlerpDrive) != 0;
        SetDrive(c, 0, d6.xDrive, d6.drivePosition.x, d6.driveLinearVelocity.x);
        SetDrive(c, 1, d6.yDrive, d6.drivePosition.y, d6.driveLinearVelocity.y);
        SetDrive(c, 2, d6.zDrive, d6.drivePosition.z, d6.driveLinearVelocity.z);
        const JointDriveDesc off;
        SetDrive(c, 3, slerp ? off : d6.twistDrive, float(euler.x()), d6.driveAngularVelocity.x);
        SetDrive(c, 4, slerp ? off : d6.swingDrive, float(euler.y()), d6.driveAngularVelocity.y);
        SetDrive(c, 5, slerp ? off : d6.swingDrive, float(euler.z()), d6.driveAngularVelocity.z);
    }

    static btVector3 EulerXYZ(const Quat& q)
    {
        btMatrix3x3 m(btQuaternion(q.x, q.y, q.z, q.w));
        // The rotation order of the constraint's angles (X, then Y, then Z).
        const btScalar y = std::asin(std::clamp(m[0][2], btScalar(-1), btScalar(1)));
        return btVector3(std::atan2(-m[1][2], m[2][2]), y, std::atan2(-m[0][1], m[0][0]));
    }

    // Makes the Bullet constraint from the descriptor and puts it in the world.
    void Build()
    {
        // Any earlier constraint must be gone through Unbuild first, because the pointer is
        // overwritten here.
        JointDesc& desc = Base();
        btRigidBody& a = BodyOf(desc.actor[0]);
        btRigidBody& b = BodyOf(desc.actor[1]);
        // Recorded together with the frames, so BeforeStep can tell later whether they still fit
        // the bodies.
        usedOffset[0] = OffsetOf(desc.actor[0]);
        usedOffset[1] = OffsetOf(desc.actor[1]);
        offsetChanges = owner->m_Scene->getMassOffsetChanges();
        if (owner->m_Type == kJointDistance)
        {
            KitDistanceConstraint* c = new KitDistanceConstraint(a, b);
            c->pivotA = Frame(0).getOrigin();
            c->pivotB = Frame(1).getOrigin();
            // With its spring on, the range is kept by the spring alone.
            const bool hard = (distance.flags & kDistanceSpringEnabled) == 0;
            // With both ends off the constraint yields no rows, yet it is still made: BeforeStep
            // uses its pivots and Measure for the spring.
            c->useMax = hard && (distance.flags & kDistanceMaxEnabled) != 0;
            c->useMin = hard && (distance.flags & kDistanceMinEnabled) != 0;
            c->maxDistance = distance.maxDistance;
            c->minDistance = distance.minDistance;
            constraint = c;
        }
        else
        {
            btGeneric6DofSpring2Constraint* c = new btGeneric6DofSpring2Constraint(a, b, Frame(0), Frame(1), RO_XYZ);
            // Locked and limited motions close most of their error in a step: a joint's drift
            // stays within millimetres under its load.
            for (int axis = 0; axis < 6; ++axis)
                c->setParam(BT_CONSTRAINT_STOP_ERP, 0.95f, axis);
            if (owner->m_Type == kJointRevolute)
            {
                // Counts 0 to 4 map to axes 0, 1, 2, 4 and 5, which locks everything but axis 3,
                // the turn about the joint frame's X.
                for (int axis = 0; axis < 5; ++axis)
                    c->setLimit(axis < 3 ? axis : axis + 1, 0, 0);
                const RevoluteJointDesc& r = revolute;
                if ((r.flags & kRevoluteLimitEnabled) != 0)
                {
                    c->setLimit(3, r.limit.low.value, r.limit.high.value);
                    // The axis takes one bounce value for both ends, so the livelier end decides.
                    c->setBounce(3, std::max(r.limit.low.restitution, r.limit.high.restitution));
                }
                else
                    c->setLimit(3, 1, -1);
                const bool motor = (r.flags & kRevoluteMotorEnabled) != 0;
                c->enableMotor(3, motor);
                if (motor)
                {
                    c->setTargetVelocity(3, r.motor.velTarget);
                    c->setMaxMotorForce(3, r.motor.maxForce);
                }
                const bool spring = (r.flags & kRevoluteSpringEnabled) != 0;
                c->enableSpring(3, spring);
                if (spring)
                {
                    c->setStiffness(3, r.spring.spring);
                    c->setDamping(3, r.spring.damper);
                    c->setEquilibriumPoint(3, r.spring.targetValue);
                }
            }
            else
            {
                const D6JointDesc& d = d6;
                // The value bounds each limited axis by itself, so the allowed region is a box:
                // with l = 1 and X and Y limited, the corner (1, 1) can be reached.
                const float l = d.linearLimit.value;
                SetMotion(*c, 0, d.xMotion, -l, l);
                SetMotion(*c, 1, d.yMotion, -l, l);
                SetMotion(*c, 2, d.zMotion, -l, l);
                SetMotion(*c, 3, d.twistMotion, d.twistLimit.low.value, d.twistLimit.high.value);
                SetMotion(*c, 4, d.swing1Motion, -d.swing1Limit.value, d.swing1Limit.value);
                SetMotion(*c, 5, d.swing2Motion, -d.swing2Limit.value, d.swing2Limit.value);
                for (int axis = 0; axis < 3; ++axis)
                    c->setBounce(axis, d.linearLimit.restitution);
                c->setBounce(3, std::max(d.twistLimit.low.restitution, d.twistLimit.high.restitution));
                c->setBounce(4, d.swing1Limit.restitution);
                c->setBounce(5, d.swing2Limit.restitution);
                ApplyD6Drives(*c);
                // Before the first step its length is unknown and 0.02 stands in until BeforeStep
                // sets the real one. A rebuild must reuse softStep: BeforeStep sees an unchanged
                // step and would not set the new constraint's soft limits.
                ApplySoftLimits(*c, softStep > 0.0f ? softStep : 0.02f);
            }
            constraint = c;
        }
        // A joint with neither maximum below kKitMaxReal gets no feedback, and KitJointsAfterStep
        // takes the missing feedback as its sign to skip the break test.
        if (desc.maxForce < kKitMaxReal || desc.maxTorque < kKitMaxReal)
            constraint->setJointFeedback(&feedback);
        // The last argument disables collision between the two bodies, hence the inverted flag.
        static_cast<btDiscreteDynamicsWorld*>(owner->m_Scene->getBackendWorld())
            ->addConstraint(constraint, (desc.jointFlags & kJointCollisionEnabled) == 0);
    }

    void Unbuild()
    {
        // Calling this without a constraint does nothing, so a joint that has already broken can
        // still go through Free.
        if (constraint == nullptr)
            return;
        // The world holds a plain pointer to the constraint, so it has to let go before the
        // delete.
        static_cast<btDiscreteDynamicsWorld*>(owner->m_Scene->getBackendWorld())->removeConstraint(constraint);
        delete constraint;
        constraint = nullptr;
    }

    // The world position of slot i's anchor.
    btVector3 WorldAnchor(int i) const
    {
        const JointDesc& desc = const_cast<JointImpl*>(this)->Base();
        btRigidBody& body = BodyOf(desc.actor[i]);
        // This also holds for a world or static slot: the fixed body's transform is the identity
        // and Frame is already in world space there.
        return body.getCenterOfMassTransform() * Frame(i).getOrigin();
    }

    // Kit-made forces before Bullet's step: the distance spring and the slerp drive.
    static bool SameOffset(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

    // Runs for a simulating joint ahead of the world's step. It first brings the frames and soft
    // limits up to date, then applies the forces that no Bullet row supplies. A revolute joint is
    // done after the frame check.
    void BeforeStep(float step)
    {
        JointDesc& desc = Base();
        // The scene-wide count is a cheap first test; the offsets are compared just when it has
        // changed.
        if (offsetChanges != owner->m_Scene->getMassOffsetChanges())
        {
            // Some body's centre of mass moved: when it is one of this joint's, the frames follow.
            offsetChanges = owner->m_Scene->getMassOffsetChanges();
            if (!SameOffset(OffsetOf(desc.actor[0]), usedOffset[0]) || !SameOffset(OffsetOf(desc.actor[1]), usedOffset[1]))
            {
                Unbuild();
                Build();
            }
        }
        const bool distanceSpring = owner->m_Type == kJointDistance && (distance.flags & kDistanceSpringEnabled) != 0;
        if (!distanceSpring && owner->m_Type != kJointD6)
            return;
        btRigidBody& a = BodyOf(desc.actor[0]);
        btRigidBody& b = BodyOf(desc.actor[1]);
        // The constraint is fetched from the member here and below because the rebuild above may
        // have replaced it.
        if (owner->m_Type == kJointD6 && softStep != step)
            ApplySoftLimits(*static_cast<btGeneric6DofSpring2Constraint*>(constraint), step);
        if (owner->m_Type == kJointDistance && (distance.flags & kDistanceSpringEnabled) != 0)
        {
            const KitDistanceConstraint& c = *static_cast<KitDistanceConstraint*>(constraint);
            btScalar d;
            btVector3 n, armA, armB;
            if (!c.Measure(d, n, armA, armB))
                return;
            // Signed stretch: positive beyond the maximum, negative short of the minimum. Between
            // enabled ends the spring is slack and nothing is applied.
            float excess = 0.0f;
            if ((distance.flags & kDistanceMaxEnabled) != 0 && d > distance.maxDistance)
                excess = float(d) - distance.maxDistance;
            else if ((distance.flags & kDistanceMinEnabled) != 0 && d < distance.minDistance)
                excess = float(d) - distance.minDistance;
            else
                return;
            // Its part along n is positive when the anchors move apart.
            const btVector3 relative = (b.getVelocityInLocalPoint(armB) - a.getVelocityInLocalPoint(armA));
            // Implicit in the step (a stiff spring stays stable): the inverse mass along the line,
            // then the force that the spring-damper reaches at the step's end.
            const btVector3 turnA = a.getInvInertiaTensorWorld() * armA.cross(n), turnB = b.getInvInertiaTensorWorld() * armB.cross(n);
            // The inverse of the mass felt along the line, turning included. For a fixed A and a B
            // of mass 2 whose arm lies along n, it is 0.5.
            const btScalar w = a.getInvMass() + b.getInvMass() + turnA.cross(armA).dot(n) + turnB.cross(armB).dot(n);
            const btScalar k = distance.spring.spring, damping = distance.spring.damper + step * k;
            // With k = 1000, damper 10, step 0.02, excess 0.1, no relative speed and w = 0.5:
            // damping becomes 30 and the force 100 / (1 + 0.02 x 30 x 0.5) = 76.9, where a plain
            // spring would give 100.
            const btScalar force = (k * excess + damping * relative.dot(n)) / (1 + step * damping * w);
            // A positive force draws the anchors together. Equal and opposite pushes add no net
            // momentum to the pair.
            a.applyForce(n * force, armA);
            b.applyForce(-n * force, armB);
        }
        else if (owner->m_Type == kJointD6 && (d6.flags & kD6SlerpDrive) != 0 && d6.slerpDrive.driveType != 0)
        {
            const btQuaternion frameA = (a.getCenterOfMassTransform() * Frame(0)).getRotation();
            const btQuaternion frameB = (b.getCenterOfMassTransform() * Frame(1)).getRotation();
            // The target is relative to A's joint frame, so it turns along with A.
            const btQuaternion desired = frameA * btQuaternion(d6.driveOrientation.x, d6.driveOrientation.y, d6.driveOrientation.z,
                                                               d6.driveOrientation.w);
            btVector3 torque(0, 0, 0);
            if ((d6.slerpDrive.driveType & kD6DrivePosition) != 0)
            {
                // This is the world-space rotation that carries B's joint frame onto the target.
                btQuaternion error = desired * frameB.inverse();
                // q and -q are the same rotation, but a negative w reads as the long way round: an
                // error of 350 degrees becomes 10 degrees about the opposite axis.
                if (error.w() < 0)
                    error = -error;
                const btScalar angle = error.getAngle();
                // Near zero the axis is ill-defined and the spring's share is negligible.
                if (angle > btScalar(1e-6))
                    torque += error.getAxis() * (angle * d6.slerpDrive.spring);
            }
            // The target velocity is given in A's joint frame, while Bullet's angular velocities
            // are in world space.
            const btVector3 targetVelocity = btMatrix3x3(frameA) * ToBt(d6.driveAngularVelocity);
            torque += (targetVelocity - (b.getAngularVelocity() - a.getAngularVelocity())) * d6.slerpDrive.damping;
            const btScalar length = torque.length();
            // Scaling keeps the direction: (30, 40, 0) has length 50, and a limit of 10 makes it
            // (6, 8, 0). The limit is not negative, so the length divided by is above zero.
            if (length > d6.slerpDrive.forceLimit)
                torque *= d6.slerpDrive.forceLimit / length;
            a.applyTorque(-torque);
            b.applyTorque(torque);
        }
    }

    // After Bullet's step: linear projection of a joint whose anchors drifted apart.
    void Project()
    {
        // Distance joints are not projected, and for the other two types any non-zero mode has the
        // same effect.
        const int mode = owner->m_Type == kJointRevolute ? revolute.projectionMode : owner->m_Type == kJointD6 ? d6.projectionMode : 0;
        if (mode == 0)
            return;
        const float limit = owner->m_Type == kJointRevolute ? revolute.projectionDistance : d6.projectionDistance;
        // With a limited or free linear axis the anchors may be apart on purpose, so pulling them
        // together would fight the joint.
        if (owner->m_Type == kJointD6 && (d6.xMotion != kD6MotionLocked || d6.yMotion != kD6MotionLocked || d6.zMotion != kD6MotionLocked))
            return;
        JointDesc& desc = Base();
        // B is the one moved when it has a body, otherwise A. A body without inverse mass stays
        // put, and then nothing is corrected.
        const int moved = desc.actor[1] != nullptr && desc.actor[1]->m_Body != nullptr ? 1 : 0;
        btRigidBody& body = BodyOf(desc.actor[moved]);
        if (body.getInvMass() == 0)
            return;
        const btVector3 gap = WorldAnchor(1 - moved) - WorldAnchor(moved);
        const btScalar length = gap.length();
        if (length <= limit)
            return;
        btTransform transform = body.getCenterOfMassTransform();
        // The body moves just far enough to leave the permitted gap: a gap of 0.5 with a limit of
        // 0.1 shifts it by 0.4. Its rotation is kept.
        transform.setOrigin(transform.getOrigin() + gap * ((length - limit) / length));
        body.setCenterOfMassTransform(transform);
    }

    // The force and torque (about the anchor) the joint carried in the step.
    void CarriedLoad(btScalar& force, btScalar& torque) const
    {
        const JointDesc& desc = const_cast<JointImpl*>(this)->Base();
        // The load is read at A's end unless A has no body, because the fixed body stands for no
        // actor of the joint.
        const bool useB = desc.actor[0] == nullptr || desc.actor[0]->m_Body == nullptr;
        const btVector3 f = useB ? feedback.m_appliedForceBodyB : feedback.m_appliedForceBodyA;
        const btVector3 t = useB ? feedback.m_appliedTorqueBodyB : feedback.m_appliedTorqueBodyA;
        btRigidBody& body = BodyOf(desc.actor[useB ? 1 : 0]);
        const btVector3 arm = WorldAnchor(useB ? 1 : 0) - body.getCenterOfMassPosition();
        force = f.length();
        // Bullet's torque is about the centre of mass, so the force's own moment is taken out.
        // With an arm of (1, 0, 0), a force of (0, 10, 0) and a torque of (0, 0, 10), nothing is
        // left at the anchor.
        torque = (t - arm.cross(f)).length();
    }
};

namespace
{
KitJointSet& JointSetOf(Scene& scene)
{
    // jointSet() gives the scene's pointer by reference, so the new set is stored in the scene.
    // Plain queries test the pointer instead and create nothing.
    if (scene.jointSet() == nullptr)
        scene.jointSet() = new KitJointSet();
    return *scene.jointSet();
}

bool FrameValid(const JointDesc& desc, int i)
{
    if (!FiniteVec(desc.localAnchor[i]) || !UnitVec(desc.localAxis[i]) || !UnitVec(desc.localNormal[i]))
        return false;
    const Vec3& a = desc.localAxis[i];
    const Vec3& n = desc.localNormal[i];
    // Frame builds its third axis from a cross product, so axis and normal must be perpendicular,
    // here to within about 0.06 degrees.
    return std::fabs(a.x * n.x + a.y * n.y + a.z * n.z) < 1e-3f;
}

bool SoftLimitValid(const SoftLimitDesc& limit)
{
    // The value may not be negative because Build mirrors it to -value..value. A NaN fails these
    // comparisons and is refused as well.
    return std::isfinite(limit.value) && limit.value >= 0.0f && limit.restitution >= 0.0f && limit.restitution <= 1.0f &&
           limit.spring >= 0.0f && limit.damping >= 0.0f;
}

bool DriveValid(const JointDriveDesc& drive)
{
    return drive.spring >= 0.0f && drive.damping >= 0.0f && drive.forceLimit >= 0.0f;
}
} // namespace

bool JointDesc::isValid() const
{
    // This also refuses two null slots, which would tie the world to itself.
    if (actor[0] == actor[1])
        return false;
    if ((actor[0] == nullptr || !actor[0]->isDynamic()) && (actor[1] == nullptr || !actor[1]->isDynamic()))
        return false; // something must move
    if (actor[0] != nullptr && actor[1] != nullptr && &actor[0]->getScene() != &actor[1]->getScene())
        return false;
    return FrameValid(*this, 0) && FrameValid(*this, 1) && maxForce > 0.0f && maxTorque > 0.0f;
}

bool RevoluteJointDesc::isValid() const
{
    // With the limit switched off the two values may be in any order, but they still have to be
    // finite. Equal values are allowed and lock the hinge.
    const bool limits = std::isfinite(limit.low.value) && std::isfinite(limit.high.value) &&
                        ((flags & kRevoluteLimitEnabled) == 0 || limit.low.value <= limit.high.value);
    return JointDesc::isValid() && limits && std::isfinite(motor.velTarget) && motor.maxForce >= 0.0f && spring.spring >= 0.0f &&
           spring.damper >= 0.0f && projectionDistance >= 0.0f;
}

bool DistanceJointDesc::isValid() const
{
    // The order of the two distances matters just when both ends are enabled; an unused one may
    // have any non-negative value.
    const bool both = (flags & kDistanceMaxEnabled) != 0 && (flags & kDistanceMinEnabled) != 0;
    return JointDesc::isValid() && maxDistance >= 0.0f && minDistance >= 0.0f && (!both || minDistance <= maxDistance) &&
           spring.spring >= 0.0f && spring.damper >= 0.0f;
}

bool D6JointDesc::isValid() const
{
    const int motions[6] = {xMotion, yMotion, zMotion, swing1Motion, swing2Motion, twistMotion};
    for (int motion : motions)
        if (motion < kD6MotionLocked || motion > kD6MotionFree)
            return false;
    const JointDriveDesc* drives[6] = {&xDrive, &yDrive, &zDrive, &swingDrive, &twistDrive, &slerpDrive};
    for (const JointDriveDesc* drive : drives)
        if (!DriveValid(*drive))
            return false;
    const float n = std::sqrt(driveOrientation.x * driveOrientation.x + driveOrientation.y * driveOrientation.y +
                              driveOrientation.z * driveOrientation.z + driveOrientation.w * driveOrientation.w);
    // The twist bounds may be negative, so they are checked for order instead of going through
    // SoftLimitValid; the order must hold even when the twist is not limited. The orientation has
    // to be a unit quaternion, as EulerXYZ and the slerp drive treat it as a pure rotation.
    return JointDesc::isValid() && SoftLimitValid(linearLimit) && SoftLimitValid(swing1Limit) && SoftLimitValid(swing2Limit) &&
           std::isfinite(twistLimit.low.value) && std::isfinite(twistLimit.high.value) && twistLimit.low.value <= twistLimit.high.value &&
           std::fabs(n - 1.0f) < 1e-3f && projectionDistance >= 0.0f && projectionAngle >= 0.0f;
}

// ---- Joint -----------------------------------------------------------------------------------

namespace
{
// Maps a descriptor type to its slot in JointImpl, which lets the save, load and create templates
// serve the three joint types. There is no general definition, so a new type needs its own
// specialization here and for TypeOf.
template<class Desc>
Desc& StoredDesc(JointImpl& impl);
template<>
RevoluteJointDesc& StoredDesc<RevoluteJointDesc>(JointImpl& impl)
{
    return impl.revolute;
}
template<>
DistanceJointDesc& StoredDesc<DistanceJointDesc>(JointImpl& impl)
{
    return impl.distance;
}
template<>
D6JointDesc& StoredDesc<D6JointDesc>(JointImpl& impl)
{
    return impl.d6;
}

template<class Desc>
JointType TypeOf();
template<>
JointType TypeOf<RevoluteJointDesc>()
{
    return kJointRevolute;
}
template<>
JointType TypeOf<DistanceJointDesc>()
{
    return kJointDistance;
}
template<>
JointType TypeOf<D6JointDesc>()
{
    return kJointD6;
}

template<class Desc>
bool SaveJoint(const Joint& joint, JointImpl& impl, Desc& desc)
{
    // On a mismatch the caller's descriptor is left untouched.
    if (joint.getType() != TypeOf<Desc>())
    {
        ReportKitError(kErrInvalidOperation, "Joint::saveToDesc: the descriptor is of another joint type", __FILE__, __LINE__);
        return false;
    }
    desc = StoredDesc<Desc>(impl);
    return true;
}

template<class Desc>
bool LoadJoint(Joint& joint, JointImpl& impl, const Desc& desc)
{
    Desc& stored = StoredDesc<Desc>(impl);
    // A joint keeps its actors for life. One whose actor has gone holds two null slots, which
    // isValid refuses, so it cannot be loaded again.
    if (joint.getType() != TypeOf<Desc>() || desc.actor[0] != stored.actor[0] || desc.actor[1] != stored.actor[1] || !desc.isValid())
    {
        ReportKitError(kErrInvalidParameter, "Joint::loadFromDesc: another type, other actors or an invalid description", __FILE__,
                       __LINE__);
        return false;
    }
    stored = desc;
    // A broken joint takes the new values but is not revived: it has no constraint, and its state
    // stays as it is.
    if (joint.getState() == kJointSimulating)
    {
        impl.Unbuild();
        impl.Build();
    }
    return true;
}

template<class Desc>
Joint* CreateJoint(Scene& scene, const Desc& desc)
{
    // isValid compares the two actors' scenes with each other; these tests tie them to this scene,
    // which also covers a joint with a single actor.
    if (!desc.isValid() || (desc.actor[0] != nullptr && &desc.actor[0]->getScene() != &scene) ||
        (desc.actor[1] != nullptr && &desc.actor[1]->getScene() != &scene))
    {
        ReportKitError(kErrInvalidParameter, "Scene::createJoint: the joint description is invalid", __FILE__, __LINE__);
        return nullptr;
    }
    Joint* joint = JointImpl::Make(scene, TypeOf<Desc>(), desc.userData);
    JointImpl& impl = JointImpl::Of(*joint);
    // The descriptor must be in place before Build, which reads the stored copy and not the
    // argument.
    StoredDesc<Desc>(impl) = desc;
    impl.Build();
    JointImpl::SetState(*joint, kJointSimulating);
    JointSetOf(scene).joints.push_back(joint);
    return joint;
}
} // namespace

void Joint::getActors(Actor** actor0, Actor** actor1) const
{
    // Both answers are null once KitBreakJointsOfActor has detached the joint.
    const JointDesc& desc = m_Impl->Base();
    if (actor0 != nullptr)
        *actor0 = desc.actor[0];
    if (actor1 != nullptr)
        *actor1 = desc.actor[1];
}

bool Joint::saveToDesc(RevoluteJointDesc& desc) const
{
    return SaveJoint(*this, *m_Impl, desc);
}
bool Joint::saveToDesc(DistanceJointDesc& desc) const
{
    return SaveJoint(*this, *m_Impl, desc);
}
bool Joint::saveToDesc(D6JointDesc& desc) const
{
    return SaveJoint(*this, *m_Impl, desc);
}
bool Joint::loadFromDesc(const RevoluteJointDesc& desc)
{
    return LoadJoint(*this, *m_Impl, desc);
}
bool Joint::loadFromDesc(const DistanceJointDesc& desc)
{
    return LoadJoint(*this, *m_Impl, desc);
}
bool Joint::loadFromDesc(const D6JointDesc& desc)
{
    return LoadJoint(*this, *m_Impl, desc);
}

void Joint::setDriveOrientation(const Quat& orientation)
{
    if (m_Type != kJointD6)
        return;
    // The stored value is what the slerp drive reads each step and what a rebuild uses. The axis
    // springs hold copies in the constraint, so these are refreshed in place.
    m_Impl->d6.driveOrientation = orientation;
    if (m_Impl->constraint != nullptr)
        m_Impl->ApplyD6Drives(*static_cast<btGeneric6DofSpring2Constraint*>(m_Impl->constraint));
}

float Joint::getAngle() const
{
    if (m_Type != kJointRevolute || m_Impl->constraint == nullptr)
        return 0.0f;
    btGeneric6DofSpring2Constraint& c = *static_cast<btGeneric6DofSpring2Constraint*>(m_Impl->constraint);
    // Bullet caches the angles, so they are recomputed from the bodies' present poses before
    // reading. getAngle counts rotations alone: its 0 is the axis that setLimit calls 3.
    c.calculateTransforms();
    return float(c.getAngle(0));
}

float Joint::getVelocity() const
{
    if (m_Type != kJointRevolute || m_Impl->constraint == nullptr)
        return 0.0f;
    btGeneric6DofSpring2Constraint& c = *static_cast<btGeneric6DofSpring2Constraint*>(m_Impl->constraint);
    c.calculateTransforms();
    // Column 0 is the hinge axis in world space, taken from A's side. The result is positive when
    // B turns about it faster than A.
    const btVector3 axis = c.getCalculatedTransformA().getBasis().getColumn(0);
    return float((c.getRigidBodyB().getAngularVelocity() - c.getRigidBodyA().getAngularVelocity()).dot(axis));
}

// ---- Scene -----------------------------------------------------------------------------------

Joint* Scene::createJoint(const RevoluteJointDesc& desc)
{
    return CreateJoint(*this, desc);
}
Joint* Scene::createJoint(const DistanceJointDesc& desc)
{
    return CreateJoint(*this, desc);
}
Joint* Scene::createJoint(const D6JointDesc& desc)
{
    return CreateJoint(*this, desc);
}

void Scene::releaseJoint(Joint& joint)
{
    std::vector<Joint*>& joints = JointSetOf(*this).joints;
    // The joint is looked up by address before anything in it is read, so a joint of another scene
    // is reported and left alone.
    auto found = std::find(joints.begin(), joints.end(), &joint);
    if (found == joints.end())
    {
        ReportKitError(kErrInvalidOperation, "Scene::releaseJoint: not a joint of this scene", __FILE__, __LINE__);
        return;
    }
    joints.erase(found);
    JointImpl::Free(joint);
}

int Scene::getNbJoints() const
{
    return m_Joints != nullptr ? int(m_Joints->joints.size()) : 0;
}

void Scene::setUserNotify(UserNotify* notify)
{
    // The listener lives in the joint set, so it may be set before any joint exists and goes away
    // with KitReleaseAllJoints.
    JointSetOf(*this).notify = notify;
}

UserNotify* Scene::getUserNotify() const
{
    return m_Joints != nullptr ? m_Joints->notify : nullptr;
}

void KitJointsBeforeStep(Scene& scene, float step)
{
    if (scene.jointSet() == nullptr)
        return;
    // Broken joints are skipped because they have no constraint for BeforeStep to work on.
    for (Joint* joint : scene.jointSet()->joints)
        if (joint->getState() == kJointSimulating)
            JointImpl::Of(*joint).BeforeStep(step);
}

void KitJointsAfterStep(Scene& scene, float step)
{
    if (scene.jointSet() == nullptr)
        return;
    // Breaks are gathered first and reported after the loop, because releaseJoint erases from the
    // vector being walked.
    std::vector<std::pair<Joint*, float>> broken;
    for (Joint* joint : scene.jointSet()->joints)
    {
        if (joint->getState() != kJointSimulating)
            continue;
        JointImpl& impl = JointImpl::Of(*joint);
        // Projection may come before the load is read: it shifts a body and its anchor alike, so
        // the arm used for the torque is unchanged.
        impl.Project();
        if (impl.constraint->getJointFeedback() == nullptr)
            continue;
        btScalar force, torque;
        impl.CarriedLoad(force, torque);
        const JointDesc& desc = impl.Base();
        if (force > desc.maxForce || torque > desc.maxTorque)
        {
            impl.Unbuild();
            JointImpl::SetState(*joint, kJointBroken);
            // The listener gets an impulse: a force of 500 against a maximum of 400 in a step of
            // 0.02 is reported as 10. The torque is used when it alone was exceeded.
            broken.push_back({joint, float((force > desc.maxForce ? force : torque) * step)});
        }
    }
    UserNotify* notify = scene.jointSet()->notify;
    // A true answer releases the joint. Otherwise, or without a listener, it stays in the set as
    // broken.
    for (const auto& entry : broken)
        if (notify != nullptr && notify->onJointBreak(entry.second, *entry.first))
            scene.releaseJoint(*entry.first);
}

// Detaches the joints of an actor so that neither a constraint nor a descriptor refers to it any
// longer. It must run while the actor's body still exists. The joints stay listed as broken, and
// the listener is not told.
void KitBreakJointsOfActor(Scene& scene, const Actor& actor)
{
    if (scene.jointSet() == nullptr)
        return;
    for (Joint* joint : scene.jointSet()->joints)
    {
        JointImpl& impl = JointImpl::Of(*joint);
        JointDesc& desc = impl.Base();
        if (desc.actor[0] != &actor && desc.actor[1] != &actor)
            continue;
        impl.Unbuild();
        // Both slots are cleared, the surviving actor's too, so the joint no longer names either.
        desc.actor[0] = desc.actor[1] = nullptr;
        JointImpl::SetState(*joint, kJointBroken);
    }
}

void KitReleaseAllJoints(Scene& scene)
{
    if (scene.jointSet() == nullptr)
        return;
    // Taking the last joint each time spares the vector any shifting. The Bullet world must still
    // exist, since releasing a joint removes its constraint there.
    while (!scene.jointSet()->joints.empty())
        scene.releaseJoint(*scene.jointSet()->joints.back());
    delete scene.jointSet();
    // With the pointer cleared, a later JointSetOf starts a fresh set.
    scene.jointSet() = nullptr;
}
} // namespace physicskit
