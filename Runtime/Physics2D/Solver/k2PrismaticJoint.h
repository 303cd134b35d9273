#pragma once
// The prismatic joint: body B moves against body A only along an axis fixed in body A and keeps
// its relative angle, within an optional range of translation and with an optional motor.
#include "Runtime/Physics2D/Solver/k2Joint.h"

struct k2PrismaticJointDef : k2JointDefBase
{
    k2PrismaticJointDef() { kind = k2Joint_Prismatic; }
    Vector2f localAnchorA = Vector2f(0.0f, 0.0f);
    Vector2f localAnchorB = Vector2f(0.0f, 0.0f);
    Vector2f localAxisA = Vector2f(0.0f, 0.0f);
    float referenceAngle = 0.0f;
    bool enableLimit = false;
    float lowerTranslation = 0.0f;
    float upperTranslation = 0.0f;
    bool enableMotor = false;
    float maxMotorForce = 0.0f;
    float motorSpeed = 0.0f;
};

class k2PrismaticJoint : public k2AnchoredJoint
{
public:
    explicit k2PrismaticJoint(const k2PrismaticJointDef* def);

    Vector2f ReactionForceAt(float inv_dt) const override
    {
        return inv_dt * (m_Impulse.x * m_Perpendicular + (m_MotorImpulse + m_Impulse.z) * m_Axis);
    }
    float ReactionTorqueAt(float inv_dt) const override { return inv_dt * m_Impulse.y; }
    void Dump() override;
    void PrepareSolve(const k2JointSolverData& data) override;
    void SolveVelocity(const k2JointSolverData& data) override;
    bool SolvePosition(const k2JointSolverData& data) override;

    float GetReferenceAngle() const { return m_ReferenceAngle; }

    Vector2f m_LocalXAxisA;
    Vector2f m_LocalYAxisA;
    float m_ReferenceAngle;
    k2Vec3 m_Impulse; // perpendicular, angular, axial limit
    float m_MotorImpulse;
    float m_LowerTranslation, m_UpperTranslation;
    float m_MaxMotorForce, m_MotorSpeed;
    bool m_EnableLimit, m_EnableMotor;
    k2LimitState m_LimitState;
    k2JointBodies m_Solve;
    Vector2f m_Axis, m_Perpendicular;
    float m_s1, m_s2, m_a1, m_a2;
    k2Mat33 m_K;
    float m_MotorMass;

private:
    // The world axis and perpendicular with their arm factors for body A at angle aA, d being
    // the vector from anchor A to anchor B.
    void AxisFrame(float aA, const Vector2f& rA, const Vector2f& rB, const Vector2f& d, Vector2f& axis, Vector2f& perpendicular,
                   float& s1, float& s2, float& a1, float& a2) const;
    // The effective mass of (perpendicular, angle, axis) for those arm factors.
    k2Mat33 EffectiveMass(float s1, float s2, float a1, float a2) const;
};
