/*
 * Solves the wheel joint with three accumulated impulses: one holding the anchor on the line, one
 * for the spring along the axis and one for the motor. PrepareSolve must run first in a step,
 * since it computes the axes, arms and effective masses that SolveVelocity reuses on each pass;
 * SolvePosition then reduces the drift that is left. The impulses survive from step to step so
 * that the next PrepareSolve can start from them.
 */
#include "Runtime/Physics2D/Solver/k2WheelJoint.h"

k2WheelJoint::k2WheelJoint(const k2WheelJointDef* def) : k2AnchoredJoint(def, def->localAnchorA, def->localAnchorB)
{
    m_FrequencyHz = def->frequencyHz;
    m_DampingRatio = def->dampingRatio;
    m_LocalXAxisA = def->localAxisA;
    // The axis turned a quarter counter-clockwise: (1, 0) gives (0, 1). localAxisA is not
    // normalised here, so the definition has to supply a unit vector.
    m_LocalYAxisA = Vector2f(-m_LocalXAxisA.y, m_LocalXAxisA.x);
    m_Impulse = m_MotorImpulse = m_SpringImpulse = 0.0f;
    m_MaxMotorTorque = def->maxMotorTorque;
    m_MotorSpeed = def->motorSpeed;
    m_EnableMotor = def->enableMotor;
    m_Solve = k2JointBodies{};
    m_ax = m_ay = Vector2f(0.0f, 0.0f);
    m_sAx = m_sBx = m_sAy = m_sBy = 0.0f;
    m_Mass = m_MotorMass = m_SpringMass = 0.0f;
    m_Bias = m_Gamma = 0.0f;
}

void k2WheelJoint::Dump()
{
    DumpAnchors("k2WheelJointDef");
    DumpVec("localAxisA", m_LocalXAxisA);
    DumpBool("enableMotor", m_EnableMotor);
    DumpFloat("maxMotorTorque", m_MaxMotorTorque);
    DumpFloat("motorSpeed", m_MotorSpeed);
    DumpFloat("frequencyHz", m_FrequencyHz);
    DumpFloat("dampingRatio", m_DampingRatio);
    DumpFooter();
}

void k2WheelJoint::PrepareSolve(const k2JointSolverData& data)
{
    m_Solve.Capture(*this);
    k2JointBodyState A, B;
    m_Solve.Load(data, A, B);
    const float mA = m_Solve.invMassA, mB = m_Solve.invMassB, iA = m_Solve.invIA, iB = m_Solve.invIB;
    const float h = data.step.dt;
    Vector2f rA, rB;
    m_Solve.Arms(A, B, m_LocalAnchorA, m_LocalAnchorB, rA, rB);
    const Vector2f d = B.c + rB - A.c - rA;
    const k2Rotation qA(A.a);

    m_ay = k2Rotate(qA, m_LocalYAxisA);
    // The arm on A reaches to B's anchor and not to A's own, because the line's force acts where
    // B's anchor currently is.
    m_sAy = k2Cross(d + rA, m_ay);
    m_sBy = k2Cross(rB, m_ay);
    // Holds the inverse mass first and is inverted just after; it stays 0 when neither body can
    // move, which makes the impulse 0 too.
    m_Mass = mA + mB + iA * m_sAy * m_sAy + iB * m_sBy * m_sBy;
    if (m_Mass > 0.0f)
        m_Mass = 1.0f / m_Mass;

    m_SpringMass = 0.0f;
    m_Bias = 0.0f;
    m_Gamma = 0.0f;
    if (m_FrequencyHz > 0.0f)
    {
        m_ax = k2Rotate(qA, m_LocalXAxisA);
        m_sAx = k2Cross(d + rA, m_ax);
        m_sBx = k2Cross(rB, m_ax);
        const float invMass = mA + mB + iA * m_sAx * m_sAx + iB * m_sBx * m_sBx;
        if (invMass > 0.0f)
        {
            m_SpringMass = 1.0f / invMass;
            const float C = Dot(d, m_ax);
            const float omega = 6.2831855f * m_FrequencyHz;
            const float k = m_SpringMass * omega * omega;
            // Softness of an implicit spring, 1 / (h * (damping + h * k)). With spring mass 1,
            // omega 2, ratio 0.5 and h = 0.1: k = 4 and damping = 2, so m_Gamma = 1 / 0.24 = 4.17,
            // m_Bias = 1.67 * C and the final m_SpringMass = 1 / 5.17.
            m_Gamma = h * (omega * 2.0f * m_SpringMass * m_DampingRatio + h * k);
            if (m_Gamma > 0.0f)
                m_Gamma = 1.0f / m_Gamma;
            m_Bias = C * h * k * m_Gamma;
            m_SpringMass = invMass + m_Gamma;
            if (m_SpringMass > 0.0f)
                m_SpringMass = 1.0f / m_SpringMass;
        }
    }
    else
    {
        // No suspension: the old axis stays and acts with no mass.
        m_SpringImpulse = 0.0f;
    }

    if (m_EnableMotor)
    {
        m_MotorMass = iA + iB;
        if (m_MotorMass > 0.0f)
            m_MotorMass = 1.0f / m_MotorMass;
    }
    else
    {
        m_MotorMass = 0.0f;
        m_MotorImpulse = 0.0f;
    }

    if (data.step.warmStarting)
    {
        // An impulse is force times time, so the stored ones are rescaled to the new step length.
        m_Impulse *= data.step.dtRatio;
        m_SpringImpulse *= data.step.dtRatio;
        m_MotorImpulse *= data.step.dtRatio;
        const Vector2f P = m_Impulse * m_ay + m_SpringImpulse * m_ax;
        const float LA = m_Impulse * m_sAy + m_SpringImpulse * m_sAx + m_MotorImpulse;
        const float LB = m_Impulse * m_sBy + m_SpringImpulse * m_sBx + m_MotorImpulse;
        m_Solve.PushVelocities(A, B, P, LA, LB);
    }
    else
    {
        m_Impulse = m_SpringImpulse = m_MotorImpulse = 0.0f;
    }
    m_Solve.StoreVelocities(data, A, B);
}

void k2WheelJoint::SolveVelocity(const k2JointSolverData& data)
{
    k2JointBodyState A, B;
    m_Solve.Load(data, A, B);

    // The suspension spring along the axis.
    {
        const float Cdot = Dot(m_ax, B.v - A.v) + m_sBx * B.w - m_sAx * A.w;
        // The m_Gamma term feeds back the impulse gathered so far, which lets the row yield like a
        // spring instead of holding rigidly.
        const float impulse = -m_SpringMass * (Cdot + m_Bias + m_Gamma * m_SpringImpulse);
        m_SpringImpulse += impulse;
        m_Solve.PushVelocities(A, B, impulse * m_ax, impulse * m_sAx, impulse * m_sBx);
    }
    // The motor; a disabled one has no mass and applies nothing.
    {
        const float Cdot = B.w - A.w - m_MotorSpeed;
        float impulse = -m_MotorMass * Cdot;
        const float old = m_MotorImpulse;
        const float maxImpulse = data.step.dt * m_MaxMotorTorque;
        // The running total is clamped, not the increment: with a limit of 0.2, an old total of
        // 0.15 and a wish for 0.1 more, the total stops at 0.2 and 0.05 is applied.
        m_MotorImpulse = std::clamp(old + impulse, -maxImpulse, maxImpulse);
        impulse = m_MotorImpulse - old;
        m_Solve.PushTurn(A, B, impulse);
    }
    // The point stays on the line.
    {
        // Solved after the spring and the motor, so that their effect on the line is cancelled
        // within the same pass.
        const float Cdot = Dot(m_ay, B.v - A.v) + m_sBy * B.w - m_sAy * A.w;
        const float impulse = -m_Mass * Cdot;
        m_Impulse += impulse;
        m_Solve.PushVelocities(A, B, impulse * m_ay, impulse * m_sAy, impulse * m_sBy);
    }
    m_Solve.StoreVelocities(data, A, B);
}

// The error is measured before the correction, so a pass that repairs a large error still answers
// false.
bool k2WheelJoint::SolvePosition(const k2JointSolverData& data)
{
    k2JointBodyState A, B;
    m_Solve.Load(data, A, B);
    Vector2f rA, rB;
    m_Solve.Arms(A, B, m_LocalAnchorA, m_LocalAnchorB, rA, rB);
    const Vector2f d = B.c + rB - A.c - rA;
    const Vector2f ay = k2Rotate(k2Rotation(A.a), m_LocalYAxisA);
    const float sAy = k2Cross(d + rA, ay);
    const float sBy = k2Cross(rB, ay);

    // Only the distance from the line is corrected, with the arms of the velocity step's mass.
    const float C = Dot(d, ay);
    const float k = m_Solve.invMassA + m_Solve.invMassB + m_Solve.invIA * m_sAy * m_sAy + m_Solve.invIB * m_sBy * m_sBy;
    const float impulse = k != 0.0f ? -C / k : 0.0f;
    m_Solve.PushPositions(A, B, impulse * ay, impulse * sAy, impulse * sBy);
    m_Solve.StorePositions(data, A, B);
    return std::fabs(C) <= k2LinearSlop;
}
