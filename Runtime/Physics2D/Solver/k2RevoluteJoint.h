#pragma once
// The revolute joint: anchor A of body A stays on anchor B of body B and the bodies turn about
// it, within an optional range of relative angle and with an optional motor.
#include "Runtime/Physics2D/Solver/k2Joint.h"

struct k2RevoluteJointDef : k2JointDefBase
{
    k2RevoluteJointDef() { kind = k2Joint_Revolute; }
    Vector2f localAnchorA = Vector2f(0.0f, 0.0f);
    Vector2f localAnchorB = Vector2f(0.0f, 0.0f);
    float referenceAngle = 0.0f;
    bool enableLimit = false;
    float lowerAngle = 0.0f;
    float upperAngle = 0.0f;
    bool enableMotor = false;
    float motorSpeed = 0.0f;
    float maxMotorTorque = 0.0f;
};

class k2RevoluteJoint : public k2AnchoredJoint
{
public:
    explicit k2RevoluteJoint(const k2RevoluteJointDef* def);

    Vector2f ReactionForceAt(float inv_dt) const override { return inv_dt * Vector2f(m_Impulse.x, m_Impulse.y); }
    // The limit's share only: a motor's torque is not reported.
    float ReactionTorqueAt(float inv_dt) const override { return inv_dt * m_Impulse.z; }
    void Dump() override;
    void PrepareSolve(const k2JointSolverData& data) override;
    void SolveVelocity(const k2JointSolverData& data) override;
    bool SolvePosition(const k2JointSolverData& data) override;

    float GetReferenceAngle() const { return m_ReferenceAngle; }

    k2Vec3 m_Impulse; // point x, point y, limit
    float m_MotorImpulse;
    bool m_EnableMotor;
    float m_MaxMotorTorque;
    float m_MotorSpeed;
    bool m_EnableLimit;
    float m_ReferenceAngle;
    float m_LowerAngle, m_UpperAngle;
    k2JointBodies m_Solve;
    Vector2f m_rA, m_rB;
    k2Mat33 m_Mass; // point-and-angle effective mass, not inverted
    float m_MotorMass;
    k2LimitState m_LimitState;
};
