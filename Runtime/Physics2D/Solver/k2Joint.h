#pragma once
// Solver joints: the base every kind shares, the factory, and the joint kinds.
#include <cstdint>
#include "Runtime/Physics2D/Solver/k2Body.h"
#include "Runtime/Physics2D/Solver/k2Island.h"

class k2SmallBlockPool;

enum k2JointKind : int32_t
{
    k2Joint_Unknown = 0,
    k2Joint_Revolute = 1,
    k2Joint_Prismatic = 2,
    k2Joint_Distance = 3,
    k2Joint_Pulley = 4,
    k2Joint_Mouse = 5,
    k2Joint_Gear = 6,
    k2Joint_Wheel = 7,
    k2Joint_Weld = 8,
    k2Joint_Friction = 9,
    k2Joint_Rope = 10,
    k2Joint_Motor = 11
};

struct k2JointDefBase
{
    k2JointKind kind = k2Joint_Unknown;
    void* userData = nullptr;
    k2RigidBody* bodyA = nullptr;
    k2RigidBody* bodyB = nullptr;
    bool collideConnected = false;
};

struct k2DistanceJointDef : k2JointDefBase
{
    k2DistanceJointDef() { kind = k2Joint_Distance; }
    Vector2f localAnchorA = Vector2f(0.0f, 0.0f);
    Vector2f localAnchorB = Vector2f(0.0f, 0.0f);
    float length = 0.0f;
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

struct k2RopeJointDef : k2JointDefBase
{
    k2RopeJointDef() { kind = k2Joint_Rope; }
    Vector2f localAnchorA = Vector2f(0.0f, 0.0f);
    Vector2f localAnchorB = Vector2f(0.0f, 0.0f);
    float maxLength = 0.0f;
};

// Where a limited joint stands against its limits, decided anew by every PrepareSolve.
enum k2LimitState : int32_t
{
    k2Limit_Inactive = 0,
    k2Limit_AtLower = 1,
    k2Limit_AtUpper = 2,
    k2Limit_Equal = 3
};

class k2Joint
{
public:
    virtual Vector2f AnchorPointA() const = 0;
    virtual Vector2f AnchorPointB() const = 0;
    virtual Vector2f ReactionForceAt(float inv_dt) const = 0;
    virtual float ReactionTorqueAt(float inv_dt) const = 0;
    virtual void Dump();
    virtual void MoveOrigin(const Vector2f&) {}
    virtual ~k2Joint() {}
    virtual void PrepareSolve(const k2JointSolverData& data) = 0;
    virtual void SolveVelocity(const k2JointSolverData& data) = 0;
    virtual bool SolvePosition(const k2JointSolverData& data) = 0;

    k2JointKind m_Kind;
    k2Joint* m_Prev;
    k2Joint* m_Next;
    k2JointLink m_LinkA;
    k2JointLink m_LinkB;
    k2RigidBody* m_BodyA;
    k2RigidBody* m_BodyB;
    int32_t m_Index;
    bool m_IslandFlag;
    bool m_CollideConnected;
    void* m_UserData;

    k2JointKind GetKind() const { return m_Kind; }
    k2RigidBody* GetBodyA() const { return m_BodyA; }
    k2RigidBody* GetBodyB() const { return m_BodyB; }
    bool GetCollideConnected() const { return m_CollideConnected; }

    static k2Joint* SpawnJoint(const k2JointDefBase* def, k2SmallBlockPool& pool);
    static void DisposeJoint(k2Joint* joint, k2SmallBlockPool& pool);
    // Pool block size of a joint of this kind; 0 for an unknown kind.
    static int RecordSize(k2JointKind kind);

protected:
    explicit k2Joint(const k2JointDefBase* def);
    // Prints the lines every kind's dump starts with.
    void DumpHeader(const char* defName) const;
    static void DumpVec(const char* name, const Vector2f& v);
    static void DumpFloat(const char* name, float f);
    static void DumpBool(const char* name, bool b);
    // Prints the line every kind's dump ends with.
    void DumpFooter() const;
};

// One body's solver state, copied out of the island arrays and written back after a solve. It keeps
// its index so the store need not read it from the joint again after the arrays were written.
struct k2JointBodyState
{
    Vector2f c, v;
    float a, w;
    int index;

    void Load(const k2JointSolverData& data, int bodyIndex)
    {
        index = bodyIndex;
        c = data.positions[index].c;
        a = data.positions[index].a;
        v = data.velocities[index].v;
        w = data.velocities[index].w;
    }
    void StoreVelocity(const k2JointSolverData& data) const
    {
        data.velocities[index].v = v;
        data.velocities[index].w = w;
    }
    void StorePosition(const k2JointSolverData& data) const
    {
        data.positions[index].c = c;
        data.positions[index].a = a;
    }
};

// Values every joint caches at the start of a solve.
struct k2JointBodies
{
    int32_t indexA, indexB;
    Vector2f localCenterA, localCenterB;
    float invMassA, invMassB;
    float invIA, invIB;

    void Capture(const k2Joint& joint);

    void Load(const k2JointSolverData& data, k2JointBodyState& A, k2JointBodyState& B) const
    {
        A.Load(data, indexA);
        B.Load(data, indexB);
    }
    void StoreVelocities(const k2JointSolverData& data, const k2JointBodyState& A, const k2JointBodyState& B) const
    {
        A.StoreVelocity(data);
        B.StoreVelocity(data);
    }
    void StorePositions(const k2JointSolverData& data, const k2JointBodyState& A, const k2JointBodyState& B) const
    {
        A.StorePosition(data);
        B.StorePosition(data);
    }
    // The arms from the centres of mass to the anchors at the bodies' current angles.
    void Arms(const k2JointBodyState& A, const k2JointBodyState& B, const Vector2f& localAnchorA, const Vector2f& localAnchorB,
              Vector2f& rA, Vector2f& rB) const
    {
        rA = k2Rotate(k2Rotation(A.a), localAnchorA - localCenterA);
        rB = k2Rotate(k2Rotation(B.a), localAnchorB - localCenterB);
    }

    // Impulse P applied at arms rA and rB: A takes -P, B takes +P.
    void PushVelocities(k2JointBodyState& A, k2JointBodyState& B, const Vector2f& rA, const Vector2f& rB, const Vector2f& P) const
    {
        A.v -= invMassA * P;
        A.w -= invIA * k2Cross(rA, P);
        B.v += invMassB * P;
        B.w += invIB * k2Cross(rB, P);
    }
    // As above plus an angular impulse; the torque sum is scaled once to keep the rounding of the sum.
    void PushVelocities(k2JointBodyState& A, k2JointBodyState& B, const Vector2f& rA, const Vector2f& rB, const Vector2f& P, float angular) const
    {
        A.v -= invMassA * P;
        A.w -= invIA * (k2Cross(rA, P) + angular);
        B.v += invMassB * P;
        B.w += invIB * (k2Cross(rB, P) + angular);
    }
    // A linear impulse P with the angular impulses LA and LB it makes about each body's centre.
    void PushVelocities(k2JointBodyState& A, k2JointBodyState& B, const Vector2f& P, float LA, float LB) const
    {
        A.v -= invMassA * P;
        A.w -= invIA * LA;
        B.v += invMassB * P;
        B.w += invIB * LB;
    }
    void PushPositions(k2JointBodyState& A, k2JointBodyState& B, const Vector2f& rA, const Vector2f& rB, const Vector2f& P) const
    {
        A.c -= invMassA * P;
        A.a -= invIA * k2Cross(rA, P);
        B.c += invMassB * P;
        B.a += invIB * k2Cross(rB, P);
    }
    void PushPositions(k2JointBodyState& A, k2JointBodyState& B, const Vector2f& P, float LA, float LB) const
    {
        A.c -= invMassA * P;
        A.a -= invIA * LA;
        B.c += invMassB * P;
        B.a += invIB * LB;
    }
    // A pure angular impulse L: A takes -L, B takes +L.
    void PushTurn(k2JointBodyState& A, k2JointBodyState& B, float L) const
    {
        A.w -= invIA * L;
        B.w += invIB * L;
    }

    // The effective mass of a point-to-point constraint at arms rA and rB.
    k2Mat22 PointMass(const Vector2f& rA, const Vector2f& rB) const;
    // The same with the relative angle as a third row and column.
    k2Mat33 PointAngleMass(const Vector2f& rA, const Vector2f& rB) const;
    // Neither body can turn: no angular constraint has anything to act on.
    bool FixedRotation() const { return invIA + invIB == 0.0f; }
};

// A joint with an anchor fixed in each body.
class k2AnchoredJoint : public k2Joint
{
public:
    Vector2f AnchorPointA() const override;
    Vector2f AnchorPointB() const override;

    Vector2f m_LocalAnchorA;
    Vector2f m_LocalAnchorB;

protected:
    k2AnchoredJoint(const k2JointDefBase* def, const Vector2f& localAnchorA, const Vector2f& localAnchorB);
    // Prints the header and both anchors.
    void DumpAnchors(const char* defName) const;
};

// A joint acting along the line between its two anchors: the distance and rope joints.
class k2AxialJoint : public k2AnchoredJoint
{
public:
    Vector2f ReactionForceAt(float inv_dt) const override { return (inv_dt * m_Impulse) * m_U; }
    float ReactionTorqueAt(float) const override { return 0.0f; }

    float GetImpulse() const { return m_Impulse; }

    float m_Impulse;
    k2JointBodies m_Solve;
    Vector2f m_U, m_rA, m_rB;
    float m_Mass;

protected:
    k2AxialJoint(const k2JointDefBase* def, const Vector2f& localAnchorA, const Vector2f& localAnchorB);
};

class k2DistanceJoint : public k2AxialJoint
{
public:
    explicit k2DistanceJoint(const k2DistanceJointDef* def);

    void Dump() override;
    void PrepareSolve(const k2JointSolverData& data) override;
    void SolveVelocity(const k2JointSolverData& data) override;
    bool SolvePosition(const k2JointSolverData& data) override;

    float GetLength() const { return m_Length; }

    float m_FrequencyHz;
    float m_DampingRatio;
    float m_Bias;
    float m_Gamma;
    float m_Length;
};

class k2RopeJoint : public k2AxialJoint
{
public:
    explicit k2RopeJoint(const k2RopeJointDef* def);

    void Dump() override;
    void PrepareSolve(const k2JointSolverData& data) override;
    void SolveVelocity(const k2JointSolverData& data) override;
    bool SolvePosition(const k2JointSolverData& data) override;

    float m_MaxLength;
    float m_Length;
};
