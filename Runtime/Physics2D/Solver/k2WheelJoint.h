#pragma once
// The wheel joint: body B's anchor stays on a line through body A's anchor along an axis fixed in
// body A, a spring along that axis pulls the anchors together, and body B turns freely or under
// a motor of bounded torque.
#include "Runtime/Physics2D/Solver/k2Joint.h"

struct k2WheelJointDef : k2JointDefBase
{
    k2WheelJointDef() { kind = k2Joint_Wheel; }
    Vector2f localAnchorA = Vector2f(0.0f, 0.0f);
    Vector2f localAnchorB = Vector2f(0.0f, 0.0f);
    Vector2f localAxisA = Vector2f(0.0f, 0.0f);
    bool enableMotor = false;
    float maxMotorTorque = 0.0f;
    float motorSpeed = 0.0f;
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

class k2WheelJoint : public k2AnchoredJoint
{
public:
    explicit k2WheelJoint(const k2WheelJointDef* def);

    Vector2f ReactionForceAt(float inv_dt) const override { return inv_dt * (m_Impulse * m_ay + m_SpringImpulse * m_ax); }
    float ReactionTorqueAt(float inv_dt) const override { return inv_dt * m_MotorImpulse; }
    void Dump() override;
    void PrepareSolve(const k2JointSolverData& data) override;
    void SolveVelocity(const k2JointSolverData& data) override;
    bool SolvePosition(const k2JointSolverData& data) override;

    float m_FrequencyHz, m_DampingRatio;
    Vector2f m_LocalXAxisA;
    Vector2f m_LocalYAxisA;
    float m_Impulse; // point on the line
    float m_MotorImpulse;
    float m_SpringImpulse;
    float m_MaxMotorTorque, m_MotorSpeed;
    bool m_EnableMotor;
    k2JointBodies m_Solve;
    Vector2f m_ax, m_ay; // world spring axis and line normal
    float m_sAx, m_sBx, m_sAy, m_sBy;
    float m_Mass, m_MotorMass, m_SpringMass;
    float m_Bias, m_Gamma;
};
