#pragma once
// Joint kinds that no component creates: pulley, mouse, gear, weld, friction and motor. Each
// solves what its definition states and nothing more.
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

// Ties the coordinates of two revolute or prismatic joints (an angle or a translation along the
// axis): coordinate 1 + ratio x coordinate 2 keeps the value it had when the gear was made. The
// gear joins the two joints' bodies B; bodyA and bodyB of the definition are not read. Remove a
// gear before either of its joints.
struct k2GearJointDef : k2JointDefBase
{
    k2GearJointDef() { kind = k2Joint_Gear; }
    k2Joint* joint1 = nullptr;
    k2Joint* joint2 = nullptr;
    float ratio = 1.0f;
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

class k2GearJoint : public k2Joint
{
public:
    explicit k2GearJoint(const k2GearJointDef* def);
    Vector2f AnchorPointA() const override { return k2Apply(m_BodyA->m_Pose, m_LocalAnchorA); }
    Vector2f AnchorPointB() const override { return k2Apply(m_BodyB->m_Pose, m_LocalAnchorB); }
    Vector2f ReactionForceAt(float inv_dt) const override { return (inv_dt * m_Impulse) * m_JvAC; }
    float ReactionTorqueAt(float inv_dt) const override { return inv_dt * m_Impulse * m_JwA; }
    void Dump() override;
    void PrepareSolve(const k2JointSolverData& data) override;
    void SolveVelocity(const k2JointSolverData& data) override;
    bool SolvePosition(const k2JointSolverData& data) override;

    float GetRatio() const { return m_Ratio; }
    // Coordinate 1 + ratio x coordinate 2 at the bodies' current poses.
    float CurrentCoordinateSum() const;

    k2Joint* m_Joint1;
    k2Joint* m_Joint2;
    k2JointKind m_Kind1, m_Kind2;
    // Bodies C and D are the joints' bodies A (the frames the coordinates are measured in).
    k2RigidBody* m_BodyC;
    k2RigidBody* m_BodyD;
    // Each joint's anchors, axis and reference angle, copied when the gear is made.
    Vector2f m_LocalAnchorA, m_LocalAnchorB, m_LocalAnchorC, m_LocalAnchorD;
    Vector2f m_LocalAxisC, m_LocalAxisD;
    float m_ReferenceAngleA, m_ReferenceAngleB;
    float m_Constant, m_Ratio, m_Impulse;

    // PrepareSolve's cache, for bodies A, B, C and D in that order.
    int32_t m_Index[4];
    Vector2f m_LocalCenter[4];
    float m_InvMass[4], m_InvI[4];
    Vector2f m_JvAC, m_JvBD;
    float m_JwA, m_JwB, m_JwC, m_JwD;
    float m_Mass;

private:
    // The four bodies' state at indices A, B, C, D.
    struct Bodies
    {
        k2JointBodyState s[4];
    };
    void Load(const k2JointSolverData& data, Bodies& bodies) const;
    // Jacobians at the given angles and positions; returns the inverse effective mass.
    float Jacobians(const Bodies& bodies, Vector2f& JvAC, Vector2f& JvBD, float& JwA, float& JwB, float& JwC, float& JwD) const;
    // The coordinate sum at the given poses, the arms measured from the given centres of mass.
    float CoordinateSum(const Bodies& bodies, const Vector2f* localCenters) const;
    // The impulse on the island's velocities (or, for positions, its poses).
    void Push(const k2JointSolverData& data, float impulse, bool positions, const Vector2f& JvAC, const Vector2f& JvBD, float JwA,
              float JwB, float JwC, float JwD) const;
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

// Both joints exist, each revolute or prismatic with both bodies.
bool k2GearJointDefIsUsable(const k2GearJointDef& def);
int k2ExtraJointRecordSize(k2JointKind kind);
k2Joint* k2ConstructExtraJoint(const k2JointDefBase* def, void* block);
