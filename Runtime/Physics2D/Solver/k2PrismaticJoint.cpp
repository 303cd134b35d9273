/*
 * Solves a sliding joint as three coupled rows: no drift across the axis, no relative turn, and an
 * optional limit along the axis, with the motor handled apart. PrepareSolve runs first: it caches
 * the world axes, arm factors and masses, picks the limit state and applies the impulses kept from
 * the last step. SolveVelocity reuses that cache and adds to the running totals in m_Impulse and
 * m_MotorImpulse, which also feed the reaction force. SolvePosition rebuilds the geometry from the
 * current positions, corrects the remaining drift and reports whether the error was within
 * tolerance.
 */
#include "Runtime/Physics2D/Solver/k2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/k2Tunables.h"

k2PrismaticJoint::k2PrismaticJoint(const k2PrismaticJointDef* def) : k2AnchoredJoint(def, def->localAnchorA, def->localAnchorB)
{
    // A zero axis stays zero: only the angle is then held.
    m_LocalXAxisA = def->localAxisA;
    k2Normalize(m_LocalXAxisA);
    // The axis turned a quarter turn counterclockwise: (1, 0) gives (0, 1).
    m_LocalYAxisA = Vector2f(-m_LocalXAxisA.y, m_LocalXAxisA.x);
    m_ReferenceAngle = def->referenceAngle;
    m_Impulse = k2Vec3();
    m_MotorImpulse = 0.0f;
    m_LowerTranslation = def->lowerTranslation;
    m_UpperTranslation = def->upperTranslation;
    m_MaxMotorForce = def->maxMotorForce;
    m_MotorSpeed = def->motorSpeed;
    m_EnableLimit = def->enableLimit;
    m_EnableMotor = def->enableMotor;
    m_LimitState = k2Limit_Inactive;
    m_Solve = k2JointBodies{};
    m_Axis = m_Perpendicular = Vector2f(0.0f, 0.0f);
    m_s1 = m_s2 = m_a1 = m_a2 = 0.0f;
    m_K = k2Mat33();
    m_MotorMass = 0.0f;
}

void k2PrismaticJoint::Dump()
{
    DumpAnchors("k2PrismaticJointDef");
    DumpVec("localAxisA", m_LocalXAxisA);
    DumpFloat("referenceAngle", m_ReferenceAngle);
    DumpBool("enableLimit", m_EnableLimit);
    DumpFloat("lowerTranslation", m_LowerTranslation);
    DumpFloat("upperTranslation", m_UpperTranslation);
    DumpBool("enableMotor", m_EnableMotor);
    DumpFloat("maxMotorForce", m_MaxMotorForce);
    DumpFloat("motorSpeed", m_MotorSpeed);
    DumpFooter();
}

void k2PrismaticJoint::AxisFrame(float aA, const Vector2f& rA, const Vector2f& rB, const Vector2f& d, Vector2f& axis,
                                 Vector2f& perpendicular, float& s1, float& s2, float& a1, float& a2) const
{
    const k2Rotation qA(aA);
    axis = k2Rotate(qA, m_LocalXAxisA);
    // d + rA reaches from the centre of A to the anchor on B, so A's lever arm grows as B slides
    // away. The impulse acts at B's anchor, and A must feel its turning effect from there.
    a1 = k2Cross(d + rA, axis);
    a2 = k2Cross(rB, axis);
    perpendicular = k2Rotate(qA, m_LocalYAxisA);
    s1 = k2Cross(d + rA, perpendicular);
    s2 = k2Cross(rB, perpendicular);
}

k2Mat33 k2PrismaticJoint::EffectiveMass(float s1, float s2, float a1, float a2) const
{
    const float mA = m_Solve.invMassA, mB = m_Solve.invMassB, iA = m_Solve.invIA, iB = m_Solve.invIB;
    const float k11 = mA + mB + iA * s1 * s1 + iB * s2 * s2;
    const float k12 = iA * s1 + iB * s2;
    const float k13 = iA * s1 * a1 + iB * s2 * a2;
    float k22 = iA + iB;
    // Bodies with fixed rotation keep a solvable matrix.
    if (k22 == 0.0f)
        k22 = 1.0f;
    // When both inverse inertias are zero, k12 and k23 are zero too, so the substituted 1 in k22
    // does not disturb the other two rows.
    const float k23 = iA * a1 + iB * a2;
    const float k33 = mA + mB + iA * a1 * a1 + iB * a2 * a2;
    k2Mat33 K;
    K.ex = k2Vec3(k11, k12, k13);
    K.ey = k2Vec3(k12, k22, k23);
    K.ez = k2Vec3(k13, k23, k33);
    return K;
}

void k2PrismaticJoint::PrepareSolve(const k2JointSolverData& data)
{
    // Must come before the mass terms below, which are read from m_Solve.
    m_Solve.Capture(*this);
    k2JointBodyState A, B;
    m_Solve.Load(data, A, B);
    Vector2f rA, rB;
    m_Solve.Arms(A, B, m_LocalAnchorA, m_LocalAnchorB, rA, rB);
    const Vector2f d = (B.c - A.c) + rB - rA;

    AxisFrame(A.a, rA, rB, d, m_Axis, m_Perpendicular, m_s1, m_s2, m_a1, m_a2);
    const float mA = m_Solve.invMassA, mB = m_Solve.invMassB, iA = m_Solve.invIA, iB = m_Solve.invIB;
    // The same sum as k33, inverted on its own for the motor. If it is zero it stays zero, and the
    // motor then yields no impulse instead of dividing by zero.
    m_MotorMass = mA + mB + iA * m_a1 * m_a1 + iB * m_a2 * m_a2;
    if (m_MotorMass > 0.0f)
        m_MotorMass = 1.0f / m_MotorMass;
    m_K = EffectiveMass(m_s1, m_s2, m_a1, m_a2);

    if (m_EnableLimit)
    {
        const float translation = Dot(m_Axis, d);
        // Limits closer together than two slops count as one fixed position. The axial impulse may
        // then have either sign, so it is kept from step to step.
        if (std::fabs(m_UpperTranslation - m_LowerTranslation) < 2.0f * k2LinearSlop)
        {
            m_LimitState = k2Limit_Equal;
        }
        else if (translation <= m_LowerTranslation)
        {
            // The stored impulse is dropped only on entering this state. While the limit stays
            // engaged it is kept as the starting guess for the next solve.
            if (m_LimitState != k2Limit_AtLower)
            {
                m_LimitState = k2Limit_AtLower;
                m_Impulse.z = 0.0f;
            }
        }
        else if (translation >= m_UpperTranslation)
        {
            // An impulse left from the lower limit would have the wrong sign here: the lower limit
            // holds a total of zero or more, the upper one zero or less.
            if (m_LimitState != k2Limit_AtUpper)
            {
                m_LimitState = k2Limit_AtUpper;
                m_Impulse.z = 0.0f;
            }
        }
        else
        {
            m_LimitState = k2Limit_Inactive;
            m_Impulse.z = 0.0f;
        }
    }
    else
    {
        m_LimitState = k2Limit_Inactive;
        m_Impulse.z = 0.0f;
    }

    // Without this, the warm start below would go on applying the impulse of a motor that has been
    // switched off.
    if (!m_EnableMotor)
        m_MotorImpulse = 0.0f;

    if (data.step.warmStarting)
    {
        // Impulses scale with the length of the step: with a dtRatio of 0.5, a stored impulse of 4
        // starts this step as 2.
        m_Impulse.x *= data.step.dtRatio;
        m_Impulse.y *= data.step.dtRatio;
        m_Impulse.z *= data.step.dtRatio;
        m_MotorImpulse *= data.step.dtRatio;
        const float axial = m_MotorImpulse + m_Impulse.z;
        const Vector2f P = m_Impulse.x * m_Perpendicular + axial * m_Axis;
        const float LA = m_Impulse.x * m_s1 + m_Impulse.y + axial * m_a1;
        const float LB = m_Impulse.x * m_s2 + m_Impulse.y + axial * m_a2;
        m_Solve.PushVelocities(A, B, P, LA, LB);
    }
    else
    {
        // The clamps in SolveVelocity act on running totals, so without a warm start the totals
        // must begin at zero.
        m_Impulse = k2Vec3();
        m_MotorImpulse = 0.0f;
    }
    m_Solve.StoreVelocities(data, A, B);
}

void k2PrismaticJoint::SolveVelocity(const k2JointSolverData& data)
{
    k2JointBodyState A, B;
    m_Solve.Load(data, A, B);

    // Equal limits leave no travel along the axis, so the motor would only fight the limit row.
    if (m_EnableMotor && m_LimitState != k2Limit_Equal)
    {
        const float Cdot = Dot(m_Axis, B.v - A.v) + m_a2 * B.w - m_a1 * A.w;
        float impulse = m_MotorMass * (m_MotorSpeed - Cdot);
        const float old = m_MotorImpulse;
        const float maxImpulse = data.step.dt * m_MaxMotorForce;
        // The total is clamped, not the increment, so later iterations can take back what earlier
        // ones added. With a maximum of 10, an old total of 8 and a wanted 5, the total becomes 10
        // and only 2 is applied.
        m_MotorImpulse = std::clamp(old + impulse, -maxImpulse, maxImpulse);
        impulse = m_MotorImpulse - old;
        m_Solve.PushVelocities(A, B, impulse * m_Axis, impulse * m_a1, impulse * m_a2);
    }

    // The relative velocity across the axis and the relative spin, both of which the joint drives
    // to zero.
    const Vector2f Cdot1(Dot(m_Perpendicular, B.v - A.v) + m_s2 * B.w - m_s1 * A.w, B.w - A.w);
    k2Vec3 df;
    if (m_EnableLimit && m_LimitState != k2Limit_Inactive)
    {
        const float Cdot2 = Dot(m_Axis, B.v - A.v) + m_a2 * B.w - m_a1 * A.w;
        const k2Vec3 f1 = m_Impulse;
        df = k2SolveMat33(m_K, k2Vec3(-Cdot1.x, -Cdot1.y, -Cdot2));
        m_Impulse = k2Vec3(m_Impulse.x + df.x, m_Impulse.y + df.y, m_Impulse.z + df.z);
        // A one-sided limit only pushes; the other two rows are solved again for what it keeps.
        if (m_LimitState == k2Limit_AtLower)
            m_Impulse.z = std::max(m_Impulse.z, 0.0f);
        else if (m_LimitState == k2Limit_AtUpper)
            m_Impulse.z = std::min(m_Impulse.z, 0.0f);
        // The clamp may have changed the axial impulse, so the other two rows are solved against
        // the change that really remains. At the lower limit, a stored 1 and a solved -3 total -2,
        // which is clamped to 0; the change used here is then -1, not -3.
        const Vector2f b = -Cdot1 - (m_Impulse.z - f1.z) * Vector2f(m_K.ez.x, m_K.ez.y);
        const Vector2f f2 = k2SolveMat33Block22(m_K, b) + Vector2f(f1.x, f1.y);
        m_Impulse.x = f2.x;
        m_Impulse.y = f2.y;
        // The bodies have so far received only the old totals, so just the difference is applied.
        df = k2Vec3(m_Impulse.x - f1.x, m_Impulse.y - f1.y, m_Impulse.z - f1.z);
    }
    else
    {
        const Vector2f d2 = k2SolveMat33Block22(m_K, -Cdot1);
        m_Impulse.x += d2.x;
        m_Impulse.y += d2.y;
        df = k2Vec3(d2.x, d2.y, 0.0f);
    }
    const Vector2f P = df.x * m_Perpendicular + df.z * m_Axis;
    const float LA = df.x * m_s1 + df.y + df.z * m_a1;
    const float LB = df.x * m_s2 + df.y + df.z * m_a2;
    m_Solve.PushVelocities(A, B, P, LA, LB);
    m_Solve.StoreVelocities(data, A, B);
}

bool k2PrismaticJoint::SolvePosition(const k2JointSolverData& data)
{
    k2JointBodyState A, B;
    m_Solve.Load(data, A, B);
    Vector2f rA, rB;
    // Positions move between iterations, so arms and axes are recomputed here. They go into
    // locals, leaving the cached members that SolveVelocity and the reaction force use untouched.
    m_Solve.Arms(A, B, m_LocalAnchorA, m_LocalAnchorB, rA, rB);
    const Vector2f d = B.c + rB - A.c - rA;
    Vector2f axis, perpendicular;
    float s1, s2, a1, a2;
    AxisFrame(A.a, rA, rB, d, axis, perpendicular, s1, s2, a1, a2);

    const Vector2f C1(Dot(perpendicular, d), B.a - A.a - m_ReferenceAngle);
    float linearError = std::fabs(C1.x);
    const float angularError = std::fabs(C1.y);
    float C2 = 0.0f;
    bool active = false;
    if (m_EnableLimit)
    {
        const float maxCorrection = g_Solver2DTunables.maxLinearCorrection;
        // The limit is judged afresh from the current translation rather than from m_LimitState,
        // which reflects the start of the step.
        const float translation = Dot(axis, d);
        if (std::fabs(m_UpperTranslation - m_LowerTranslation) < 2.0f * k2LinearSlop)
        {
            C2 = std::clamp(translation - m_LowerTranslation, -maxCorrection, maxCorrection);
            linearError = std::max(linearError, std::fabs(translation - m_LowerTranslation));
            active = true;
        }
        else if (translation <= m_LowerTranslation)
        {
            // The correction stops one slop short of the limit, so the limit stays engaged, and it
            // never pushes the wrong way. If the slop were 0.005, a translation 0.02 below the
            // limit would give a C2 of -0.015, while the reported error stays the full 0.02.
            C2 = std::clamp(translation - m_LowerTranslation + k2LinearSlop, -maxCorrection, 0.0f);
            linearError = std::max(linearError, m_LowerTranslation - translation);
            active = true;
        }
        else if (translation >= m_UpperTranslation)
        {
            C2 = std::clamp(translation - m_UpperTranslation - k2LinearSlop, 0.0f, maxCorrection);
            linearError = std::max(linearError, translation - m_UpperTranslation);
            active = true;
        }
    }

    const k2Mat33 K = EffectiveMass(s1, s2, a1, a2);
    k2Vec3 impulse;
    if (active)
    {
        impulse = k2SolveMat33(K, k2Vec3(-C1.x, -C1.y, -C2));
    }
    else
    {
        // With no limit engaged, the axial row is left out so that the bodies stay free to slide.
        k2Mat22 K2;
        K2.ex = Vector2f(K.ex.x, K.ex.y);
        K2.ey = Vector2f(K.ey.x, K.ey.y);
        const Vector2f i2 = k2Mul(k2InvertMat22(K2), -C1);
        impulse = k2Vec3(i2.x, i2.y, 0.0f);
    }

    const Vector2f P = impulse.x * perpendicular + impulse.z * axis;
    const float LA = impulse.x * s1 + impulse.y + impulse.z * a1;
    const float LB = impulse.x * s2 + impulse.y + impulse.z * a2;
    m_Solve.PushPositions(A, B, P, LA, LB);
    m_Solve.StorePositions(data, A, B);
    // Both errors were measured before this correction, so true means the positions were already
    // within tolerance when loaded.
    return linearError <= k2LinearSlop && angularError <= k2AngularSlop;
}
