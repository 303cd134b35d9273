/*
 * Solves a hinge as two rows that hold the anchors together and a third for the angle limit, with
 * the motor handled apart. PrepareSolve runs first: it caches the arms and masses, sets the limit
 * state and applies the impulses kept from the last step. SolveVelocity runs on that cache and
 * adds to the totals in m_Impulse and m_MotorImpulse. SolvePosition corrects the angle first and
 * the anchor gap second, and returns whether both errors were within tolerance.
 */
#include "Runtime/Physics2D/Solver/k2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/k2Tunables.h"

k2RevoluteJoint::k2RevoluteJoint(const k2RevoluteJointDef* def) : k2AnchoredJoint(def, def->localAnchorA, def->localAnchorB)
{
    m_ReferenceAngle = def->referenceAngle;
    m_Impulse = k2Vec3();
    m_MotorImpulse = 0.0f;
    m_LowerAngle = def->lowerAngle;
    m_UpperAngle = def->upperAngle;
    m_MaxMotorTorque = def->maxMotorTorque;
    m_MotorSpeed = def->motorSpeed;
    m_EnableLimit = def->enableLimit;
    m_EnableMotor = def->enableMotor;
    m_LimitState = k2Limit_Inactive;
    m_Solve = k2JointBodies{};
    m_rA = m_rB = Vector2f(0.0f, 0.0f);
    m_Mass = k2Mat33();
    m_MotorMass = 0.0f;
}

void k2RevoluteJoint::Dump()
{
    DumpAnchors("k2RevoluteJointDef");
    DumpFloat("referenceAngle", m_ReferenceAngle);
    DumpBool("enableLimit", m_EnableLimit);
    DumpFloat("lowerAngle", m_LowerAngle);
    DumpFloat("upperAngle", m_UpperAngle);
    DumpBool("enableMotor", m_EnableMotor);
    DumpFloat("motorSpeed", m_MotorSpeed);
    DumpFloat("maxMotorTorque", m_MaxMotorTorque);
    DumpFooter();
}

void k2RevoluteJoint::PrepareSolve(const k2JointSolverData& data)
{
    m_Solve.Capture(*this);
    k2JointBodyState A, B;
    m_Solve.Load(data, A, B);
    m_Solve.Arms(A, B, m_LocalAnchorA, m_LocalAnchorB, m_rA, m_rB);

    m_Mass = m_Solve.PointAngleMass(m_rA, m_rB);
    // For a pure turn the effective mass is the inverse of the summed inverse inertias: 1 and 3
    // give 0.25. A sum of zero is left as it is, so nothing is divided by zero.
    m_MotorMass = m_Solve.invIA + m_Solve.invIB;
    if (m_MotorMass > 0.0f)
        m_MotorMass = 1.0f / m_MotorMass;
    // The motor and the limit act only through the relative angle, so both are switched off when
    // rotation is fixed.
    const bool fixedRotation = m_Solve.FixedRotation();

    if (!m_EnableMotor || fixedRotation)
        m_MotorImpulse = 0.0f;

    if (m_EnableLimit && !fixedRotation)
    {
        const float angle = B.a - A.a - m_ReferenceAngle;
        // A range narrower than two slops is held as a single angle, with an impulse of either
        // sign.
        if (std::fabs(m_UpperAngle - m_LowerAngle) < 2.0f * k2AngularSlop)
        {
            m_LimitState = k2Limit_Equal;
        }
        else if (angle <= m_LowerAngle)
        {
            // A limit that engages starts from no impulse.
            if (m_LimitState != k2Limit_AtLower)
                m_Impulse.z = 0.0f;
            m_LimitState = k2Limit_AtLower;
        }
        else if (angle >= m_UpperAngle)
        {
            if (m_LimitState != k2Limit_AtUpper)
                m_Impulse.z = 0.0f;
            m_LimitState = k2Limit_AtUpper;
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
    }

    if (data.step.warmStarting)
    {
        m_Impulse.x *= data.step.dtRatio;
        m_Impulse.y *= data.step.dtRatio;
        m_Impulse.z *= data.step.dtRatio;
        m_MotorImpulse *= data.step.dtRatio;
        // Motor and limit both act as a plain turning impulse, so they are applied as one sum.
        m_Solve.PushVelocities(A, B, m_rA, m_rB, Vector2f(m_Impulse.x, m_Impulse.y), m_MotorImpulse + m_Impulse.z);
    }
    else
    {
        m_Impulse = k2Vec3();
        m_MotorImpulse = 0.0f;
    }
    m_Solve.StoreVelocities(data, A, B);
}

void k2RevoluteJoint::SolveVelocity(const k2JointSolverData& data)
{
    k2JointBodyState A, B;
    m_Solve.Load(data, A, B);
    const bool fixedRotation = m_Solve.FixedRotation();

    // The motor first: within one iteration the limit may take back what it added.
    if (m_EnableMotor && m_LimitState != k2Limit_Equal && !fixedRotation)
    {
        const float Cdot = B.w - A.w - m_MotorSpeed;
        float impulse = -m_MotorMass * Cdot;
        const float old = m_MotorImpulse;
        const float maxImpulse = data.step.dt * m_MaxMotorTorque;
        // Clamping the total keeps the motor within its torque for the whole step, however many
        // iterations run. With a maximum of 6, an old total of 5 and a wanted 4, only 1 is
        // applied.
        m_MotorImpulse = std::clamp(old + impulse, -maxImpulse, maxImpulse);
        impulse = m_MotorImpulse - old;
        m_Solve.PushTurn(A, B, impulse);
    }

    // The velocity of B's anchor relative to A's, with the spin of each body included; the joint
    // drives it to zero.
    const Vector2f Cdot1 = B.v + k2Cross(B.w, m_rB) - A.v - k2Cross(A.w, m_rA);
    if (m_EnableLimit && m_LimitState != k2Limit_Inactive && !fixedRotation)
    {
        const float Cdot2 = B.w - A.w;
        k2Vec3 impulse = k2SolveMat33(m_Mass, k2Vec3(Cdot1.x, Cdot1.y, Cdot2));
        impulse = k2Vec3(-impulse.x, -impulse.y, -impulse.z);

        // The sign test applies to the accumulated impulse, so a single iteration may still reduce
        // what earlier ones built up.
        const float newLimit = m_Impulse.z + impulse.z;
        const bool pushesOut = (m_LimitState == k2Limit_AtLower && newLimit < 0.0f) || (m_LimitState == k2Limit_AtUpper && newLimit > 0.0f);
        if (pushesOut)
        {
            // A one-sided limit may not pull: drop its impulse and solve the point alone.
            const Vector2f rhs = -Cdot1 + m_Impulse.z * Vector2f(m_Mass.ez.x, m_Mass.ez.y);
            const Vector2f reduced = k2SolveMat33Block22(m_Mass, rhs);
            impulse = k2Vec3(reduced.x, reduced.y, -m_Impulse.z);
            m_Impulse.x += reduced.x;
            m_Impulse.y += reduced.y;
            m_Impulse.z = 0.0f;
        }
        else
        {
            m_Impulse.x += impulse.x;
            m_Impulse.y += impulse.y;
            m_Impulse.z += impulse.z;
        }
        m_Solve.PushVelocities(A, B, m_rA, m_rB, Vector2f(impulse.x, impulse.y), impulse.z);
    }
    else
    {
        const Vector2f impulse = k2SolveMat33Block22(m_Mass, -Cdot1);
        m_Impulse.x += impulse.x;
        m_Impulse.y += impulse.y;
        m_Solve.PushVelocities(A, B, m_rA, m_rB, impulse);
    }
    m_Solve.StoreVelocities(data, A, B);
}

bool k2RevoluteJoint::SolvePosition(const k2JointSolverData& data)
{
    k2JointBodyState A, B;
    m_Solve.Load(data, A, B);

    float angularError = 0.0f;
    // The limit state chosen in PrepareSolve still applies here. If the angle has since moved well
    // inside the range, the clamps below reduce the correction to zero.
    if (m_EnableLimit && m_LimitState != k2Limit_Inactive && !m_Solve.FixedRotation())
    {
        const float angle = B.a - A.a - m_ReferenceAngle;
        const float maxCorrection = g_Solver2DTunables.maxAngularCorrection;
        float C = 0.0f;
        if (m_LimitState == k2Limit_Equal)
        {
            C = std::clamp(angle - m_LowerAngle, -maxCorrection, maxCorrection);
            angularError = std::fabs(C);
        }
        else if (m_LimitState == k2Limit_AtLower)
        {
            C = angle - m_LowerAngle;
            // Positive only when the angle is past the limit: a lower limit of 0.5 and an angle of
            // 0.4 give 0.1. Inside the range it is negative and passes the tolerance test.
            angularError = -C;
            // Aim a slop inside the limit so that it stays engaged without jitter.
            C = std::clamp(C + k2AngularSlop, -maxCorrection, 0.0f);
        }
        else
        {
            C = angle - m_UpperAngle;
            angularError = C;
            // The mirror of the lower case: only an angle more than one slop past the upper limit
            // is turned back.
            C = std::clamp(C - k2AngularSlop, 0.0f, maxCorrection);
        }
        const float limitImpulse = -m_MotorMass * C;
        A.a -= m_Solve.invIA * limitImpulse;
        B.a += m_Solve.invIB * limitImpulse;
    }

    // The arms are taken after the angle correction, since turning the bodies moves their anchors.
    Vector2f rA, rB;
    m_Solve.Arms(A, B, m_LocalAnchorA, m_LocalAnchorB, rA, rB);
    const Vector2f C = B.c + rB - A.c - rA;
    const float positionError = Magnitude(C);
    // The mass matrix is built from the fresh arms, not from m_Mass, and the impulse is the one
    // that would close the gap C.
    const Vector2f impulse = -k2Mul(k2InvertMat22(m_Solve.PointMass(rA, rB)), C);
    m_Solve.PushPositions(A, B, rA, rB, impulse);

    m_Solve.StorePositions(data, A, B);
    // The gap was measured before the push above, so true describes the positions this pass
    // started from, after any turn by the limit.
    return positionError <= k2LinearSlop && angularError <= k2AngularSlop;
}
