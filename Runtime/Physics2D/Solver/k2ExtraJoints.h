#pragma once
// Joint kinds that no component creates: pulley, mouse, weld, friction and motor. Each solves
// what its definition states and nothing more.
#include "Runtime/Physics2D/Solver/k2Joint.h"

struct k2PulleyJointDef : k2JointDefBase
{
    k2PulleyJointDef() { kind = k2Joint_Pulley; }
    Vector2f groundAnchorA = Vector2f(0.0f, 0.0f);
    Vector2f groundAnchorB = Vector2f(0.0f, 0.0f);
    Vector2f localAnchorA = Vector2f(0.0f, 0.0f);
    Vector2f localAnchorB = Vector2f(0.0f, 0.0f);
    float lengthA = 0.0f;
    float lengthB = 0.0f;
    float ratio = 1.0f;
};

struct k2MouseJointDef : k2JointDefBase
{
    k2MouseJointDef() { kind = k2Joint_Mouse; }
    Vector2f target = Vector2f(0.0f, 0.0f);
    float maxForce = 0.0f;
    float frequencyHz = 5.0f;
    float dampingRatio = 0.7f;
};

struct k2WeldJointDef : k2JointDefBase
{
    k2WeldJointDef() { kind = k2Joint_Weld; }
    Vector2f localAnchorA = Vector2f(0.0f, 0.0f);
    Vector2f localAnchorB = Vector2f(0.0f, 0.0f);
    float referenceAngle = 0.0f;
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

struct k2FrictionJointDef : k2JointDefBase
{
    k2FrictionJointDef() { kind = k2Joint_Friction; }
    Vector2f localAnchorA = Vector2f(0.0f, 0.0f);
    Vector2f localAnchorB = Vector2f(0.0f, 0.0f);
    float maxForce = 0.0f;
    float maxTorque = 0.0f;
};

struct k2MotorJointDef : k2JointDefBase
{
    k2MotorJointDef() { kind = k2Joint_Motor; }
    Vector2f linearOffset = Vector2f(0.0f, 0.0f);
    float angularOffset = 0.0f;
    float maxForce = 1.0f;
    float maxTorque = 1.0f;
    float correctionFactor = 0.3f;
};

class k2PulleyJoint : public k2Joint
{
public:
    explicit k2PulleyJoint(const k2PulleyJointDef* def);
    Vector2f AnchorPointA() const override;
    Vector2f AnchorPointB() const override;
    Vector2f ReactionForceAt(float inv_dt) const override { return (inv_dt * m_Impulse) * m_uB; }
    float ReactionTorqueAt(float) const override { return 0.0f; }
    void Dump() override;
    void MoveOrigin(const Vector2f& origin) override
    {
        m_GroundAnchorA -= origin;
        m_GroundAnchorB -= origin;
    }
    void PrepareSolve(const k2JointSolverData& data) override;
    void SolveVelocity(const k2JointSolverData& data) override;
    bool SolvePosition(const k2JointSolverData& data) override;

    Vector2f m_GroundAnchorA, m_GroundAnchorB, m_LocalAnchorA, m_LocalAnchorB;
    float m_LengthA, m_LengthB, m_Ratio, m_Constant, m_Impulse;
    k2JointBodies m_Solve;
    Vector2f m_uA, m_uB, m_rA, m_rB;
    float m_Mass;
private:
    // Unit directions from the ground anchors to the body anchors at arms rA and rB, the rope
    // lengths, and the effective mass of the pulley constraint.
    float Ropes(const k2JointBodyState& A, const k2JointBodyState& B, const Vector2f& rA, const Vector2f& rB, Vector2f& uA,
                Vector2f& uB, float& lengthA, float& lengthB) const;
    // Velocity change of a pulley impulse: -impulse along uA on A, -ratio × impulse along uB on B.
    void PushVelocities(k2JointBodyState& A, k2JointBodyState& B, float impulse) const;
};

class k2MouseJoint : public k2Joint
{
public:
    explicit k2MouseJoint(const k2MouseJointDef* def);
    Vector2f AnchorPointA() const override { return m_Target; }
    Vector2f AnchorPointB() const override;
    Vector2f ReactionForceAt(float inv_dt) const override { return inv_dt * m_Impulse; }
    float ReactionTorqueAt(float) const override { return 0.0f; }
    void Dump() override;
    void MoveOrigin(const Vector2f& origin) override { m_Target -= origin; }
    void PrepareSolve(const k2JointSolverData& data) override;
    void SolveVelocity(const k2JointSolverData& data) override;
    bool SolvePosition(const k2JointSolverData&) override { return true; }

    Vector2f m_LocalAnchorB, m_Target;
    float m_MaxForce, m_FrequencyHz, m_DampingRatio, m_Beta, m_Gamma;
    Vector2f m_Impulse;
    k2JointBodies m_Solve;
    Vector2f m_rB, m_C;
    k2Mat22 m_Mass;
};

class k2WeldJoint : public k2AnchoredJoint
{
public:
    explicit k2WeldJoint(const k2WeldJointDef* def);
    Vector2f ReactionForceAt(float inv_dt) const override { return inv_dt * Vector2f(m_Impulse.x, m_Impulse.y); }
    float ReactionTorqueAt(float inv_dt) const override { return inv_dt * m_Impulse.z; }
    void Dump() override;
    void PrepareSolve(const k2JointSolverData& data) override;
    void SolveVelocity(const k2JointSolverData& data) override;
    bool SolvePosition(const k2JointSolverData& data) override;

    float m_ReferenceAngle, m_FrequencyHz, m_DampingRatio, m_Bias, m_Gamma;
    k2Vec3 m_Impulse;
    k2JointBodies m_Solve;
    Vector2f m_rA, m_rB;
    k2Mat33 m_Mass;
};

class k2FrictionJoint : public k2AnchoredJoint
{
public:
    explicit k2FrictionJoint(const k2FrictionJointDef* def);
    Vector2f ReactionForceAt(float inv_dt) const override { return inv_dt * m_LinearImpulse; }
    float ReactionTorqueAt(float inv_dt) const override { return inv_dt * m_AngularImpulse; }
    void Dump() override;
    void PrepareSolve(const k2JointSolverData& data) override;
    void SolveVelocity(const k2JointSolverData& data) override;
    bool SolvePosition(const k2JointSolverData&) override { return true; }

    Vector2f m_LinearImpulse;
    float m_AngularImpulse, m_MaxForce, m_MaxTorque;
    k2JointBodies m_Solve;
    Vector2f m_rA, m_rB;
    k2Mat22 m_LinearMass;
    float m_AngularMass;
};

class k2MotorJoint : public k2Joint
{
public:
    explicit k2MotorJoint(const k2MotorJointDef* def);
    Vector2f AnchorPointA() const override { return m_BodyA->GetPosition(); }
    Vector2f AnchorPointB() const override { return m_BodyB->GetPosition(); }
    Vector2f ReactionForceAt(float inv_dt) const override { return inv_dt * m_LinearImpulse; }
    float ReactionTorqueAt(float inv_dt) const override { return inv_dt * m_AngularImpulse; }
    void Dump() override;
    void PrepareSolve(const k2JointSolverData& data) override;
    void SolveVelocity(const k2JointSolverData& data) override;
    bool SolvePosition(const k2JointSolverData&) override { return true; }

    Vector2f m_LinearOffset;
    float m_AngularOffset;
    Vector2f m_LinearImpulse;
    float m_AngularImpulse, m_MaxForce, m_MaxTorque, m_CorrectionFactor;
    k2JointBodies m_Solve;
    Vector2f m_rA, m_rB, m_LinearError;
    float m_AngularError;
    k2Mat22 m_LinearMass;
    float m_AngularMass;
};

int k2ExtraJointRecordSize(k2JointKind kind);
k2Joint* k2ConstructExtraJoint(const k2JointDefBase* def, void* block);
