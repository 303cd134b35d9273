/*
 * Creates joints in pool blocks and gives the blocks back, builds the mass matrices for point
 * constraints, and solves the distance and rope joints. In a solve, PrepareSolve must come first:
 * it captures body data and fixes the axis, arms and effective mass that SolveVelocity then reuses
 * on every iteration. SolvePosition measures the axis and arms afresh but keeps the prepared mass.
 * m_Impulse gathers the total over the iterations and survives to seed the next step. Body state
 * is loaded into local copies, changed there and stored back, so a solve that skips the store has
 * no effect.
 */
#include "Runtime/Physics2D/Solver/k2Joint.h"
#include <cstdio>
#include <new>
#include "Runtime/Physics2D/Solver/k2ExtraJoints.h"
#include "Runtime/Physics2D/Solver/k2Memory.h"
#include "Runtime/Physics2D/Solver/k2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/k2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/k2Tunables.h"
#include "Runtime/Physics2D/Solver/k2WheelJoint.h"

k2Joint::k2Joint(const k2JointDefBase* def)
{
    m_Kind = def->kind;
    m_Prev = m_Next = nullptr;
    m_BodyA = def->bodyA;
    m_BodyB = def->bodyB;
    m_Index = 0;
    m_CollideConnected = def->collideConnected;
    m_IslandFlag = false;
    m_UserData = def->userData;
    // Null links: the joint starts outside its bodies' joint lists, and the constructor does not
    // touch the bodies.
    m_LinkA = k2JointLink{nullptr, nullptr, nullptr, nullptr};
    m_LinkB = k2JointLink{nullptr, nullptr, nullptr, nullptr};
}

// Fallback for joint kinds that do not override Dump.
void k2Joint::Dump()
{
    std::printf("// Dump is not supported for this joint type.\n");
}

void k2Joint::DumpHeader(const char* defName) const
{
    std::printf("  %s jd;\n", defName);
    // The number printed is the same m_IslandIndex that Capture uses as a solver slot, so it must
    // hold the body's place in the dumped array when this runs.
    std::printf("  jd.bodyA = bodies[%d];\n", m_BodyA->m_IslandIndex);
    std::printf("  jd.bodyB = bodies[%d];\n", m_BodyB->m_IslandIndex);
    std::printf("  jd.collideConnected = bool(%d);\n", int(m_CollideConnected));
}

void k2Joint::DumpVec(const char* name, const Vector2f& v)
{
    // The format is %.15le followed by a literal f, which prints a C++ float literal: 0.5 becomes
    // 5.000000000000000e-01f. Fifteen decimals are more than a float needs to read back exactly.
    std::printf("  jd.%s.Set(%.15lef, %.15lef);\n", name, double(v.x), double(v.y));
}

void k2Joint::DumpFloat(const char* name, float f)
{
    std::printf("  jd.%s = %.15lef;\n", name, double(f));
}

void k2Joint::DumpBool(const char* name, bool b)
{
    std::printf("  jd.%s = bool(%d);\n", name, int(b));
}

void k2Joint::DumpFooter() const
{
    std::printf("  joints[%d] = m_world->CreateJoint(&jd);\n", m_Index);
}

// SpawnJoint and DisposeJoint both size the block through this switch, so a block goes back with
// the size it was taken with. A kind added here needs its matching case in SpawnJoint.
int k2Joint::RecordSize(k2JointKind kind)
{
    switch (kind)
    {
        case k2Joint_Revolute: return int(sizeof(k2RevoluteJoint));
        case k2Joint_Prismatic: return int(sizeof(k2PrismaticJoint));
        case k2Joint_Distance: return int(sizeof(k2DistanceJoint));
        case k2Joint_Wheel: return int(sizeof(k2WheelJoint));
        case k2Joint_Rope: return int(sizeof(k2RopeJoint));
        default: return k2ExtraJointRecordSize(kind);
    }
}

// The kind alone picks the cast, so def must really be the definition type that belongs to its
// kind. The result is null for an unknown kind or when the pool yields no block.
k2Joint* k2Joint::SpawnJoint(const k2JointDefBase* def, k2SmallBlockPool& pool)
{
    const int size = RecordSize(def->kind);
    // Tested before the pool is asked, so an unknown kind takes no block that would then have to
    // be given back.
    if (size == 0)
        return nullptr;
    void* block = pool.TakeBlock(size);
    if (block == nullptr)
        return nullptr;
    switch (def->kind)
    {
        case k2Joint_Revolute: return new (block) k2RevoluteJoint(static_cast<const k2RevoluteJointDef*>(def));
        case k2Joint_Prismatic: return new (block) k2PrismaticJoint(static_cast<const k2PrismaticJointDef*>(def));
        case k2Joint_Distance: return new (block) k2DistanceJoint(static_cast<const k2DistanceJointDef*>(def));
        case k2Joint_Wheel: return new (block) k2WheelJoint(static_cast<const k2WheelJointDef*>(def));
        case k2Joint_Rope: return new (block) k2RopeJoint(static_cast<const k2RopeJointDef*>(def));
        default: return k2ConstructExtraJoint(def, block);
    }
}

void k2Joint::DisposeJoint(k2Joint* joint, k2SmallBlockPool& pool)
{
    // The size has to be read before the destructor runs, since m_Kind may not be read once the
    // joint is destroyed. The joint must not be null.
    const int size = RecordSize(joint->m_Kind);
    joint->~k2Joint();
    if (size > 0)
        pool.GiveBlock(joint, size);
}

// Copies what the iterations need, so they do not have to go back to the bodies. The indices hold
// only for the current island arrays, which is why each PrepareSolve captures again.
void k2JointBodies::Capture(const k2Joint& joint)
{
    indexA = joint.m_BodyA->m_IslandIndex;
    indexB = joint.m_BodyB->m_IslandIndex;
    localCenterA = joint.m_BodyA->m_Sweep.localCenter;
    localCenterB = joint.m_BodyB->m_Sweep.localCenter;
    invMassA = joint.m_BodyA->m_InvMass;
    invMassB = joint.m_BodyB->m_InvMass;
    invIA = joint.m_BodyA->m_InvInertia;
    invIB = joint.m_BodyB->m_InvInertia;
}

// Shared by the distance and rope joints, which both act along the line between their anchors.
namespace k2AxialJointDetail
{
    // Sets the arms from the centres of mass to the anchors; returns the unnormalised axis from anchor A to anchor B.
    inline Vector2f AnchorAxis(const k2JointBodies& b, const k2JointBodyState& A, const k2JointBodyState& B,
                               const Vector2f& localAnchorA, const Vector2f& localAnchorB, Vector2f& rA, Vector2f& rB)
    {
        b.Arms(A, B, localAnchorA, localAnchorB, rA, rB);
        return B.c + rB - A.c - rA;
    }

    // Speed gained along u per unit of impulse; its reciprocal is the effective mass. With both
    // inverse masses 1 and arms parallel to u, the cross products vanish and the result is 2, so
    // the mass is 0.5. It is 0 when neither body can move or turn.
    inline float AxialInvMass(const k2JointBodies& b, const Vector2f& rA, const Vector2f& rB, const Vector2f& u)
    {
        const float crA = k2Cross(rA, u);
        const float crB = k2Cross(rB, u);
        return b.invMassA + b.invIA * crA * crA + b.invMassB + b.invIB * crB * crB;
    }

    // Relative speed of the anchors along u.
    inline float AxialSpeed(const k2JointBodyState& A, const k2JointBodyState& B, const Vector2f& rA, const Vector2f& rB,
                            const Vector2f& u)
    {
        // A point on a turning body moves with the centre's velocity plus the spin crossed with
        // the arm.
        const Vector2f vpA = A.v + k2Cross(A.w, rA);
        const Vector2f vpB = B.v + k2Cross(B.w, rB);
        return Dot(u, vpB - vpA);
    }

    inline void WarmStartAxial(const k2JointSolverData& data, const k2JointBodies& b, k2JointBodyState& A, k2JointBodyState& B,
                               const Vector2f& rA, const Vector2f& rB, const Vector2f& u, float& impulse)
    {
        if (data.step.warmStarting)
        {
            impulse *= data.step.dtRatio;
            b.PushVelocities(A, B, rA, rB, impulse * u);
        }
        else
        {
            // SolveVelocity adds to this total and reads it back, so an old value must not linger
            // when it was not applied to the bodies.
            impulse = 0.0f;
        }
    }
}

// Maps an impulse at the anchors to the change in their relative velocity, so it must be inverted
// or solved to get an impulse from a velocity error. With inverse masses 1 and 1, invIA 0.5, rA
// (0, 2) and rB zero, ex.x is 2 + 0.5 * 4 = 4, ey.y is 2 and the off-diagonals are 0.
k2Mat22 k2JointBodies::PointMass(const Vector2f& rA, const Vector2f& rB) const
{
    k2Mat22 K;
    K.ex.x = invMassA + invMassB + invIA * rA.y * rA.y + invIB * rB.y * rB.y;
    K.ex.y = -invIA * rA.x * rA.y - invIB * rB.x * rB.y;
    K.ey.x = K.ex.y;
    K.ey.y = invMassA + invMassB + invIA * rA.x * rA.x + invIB * rB.x * rB.x;
    return K;
}

k2Mat33 k2JointBodies::PointAngleMass(const Vector2f& rA, const Vector2f& rB) const
{
    const float mA = invMassA, mB = invMassB, iA = invIA, iB = invIB;
    k2Mat33 K;
    K.ex.x = mA + mB + rA.y * rA.y * iA + rB.y * rB.y * iB;
    K.ey.x = -rA.y * rA.x * iA - rB.y * rB.x * iB;
    K.ez.x = -rA.y * iA - rB.y * iB;
    K.ex.y = K.ey.x;
    K.ey.y = mA + mB + rA.x * rA.x * iA + rB.x * rB.x * iB;
    K.ez.y = rA.x * iA + rB.x * iB;
    K.ex.z = K.ez.x;
    K.ey.z = K.ez.y;
    // This is 0 when neither body can turn, and so is the rest of the third row and column. The
    // full matrix is then singular, while its upper 2x2 block can still be solved.
    K.ez.z = iA + iB;
    return K;
}

k2AnchoredJoint::k2AnchoredJoint(const k2JointDefBase* def, const Vector2f& localAnchorA, const Vector2f& localAnchorB) : k2Joint(def)
{
    m_LocalAnchorA = localAnchorA;
    m_LocalAnchorB = localAnchorB;
}

// Anchors are stored relative to the body origin, so the pose applies directly. The solver instead
// subtracts the local centre, because its positions are those of the centres of mass.
Vector2f k2AnchoredJoint::AnchorPointA() const { return k2Apply(m_BodyA->m_Pose, m_LocalAnchorA); }
Vector2f k2AnchoredJoint::AnchorPointB() const { return k2Apply(m_BodyB->m_Pose, m_LocalAnchorB); }

void k2AnchoredJoint::DumpAnchors(const char* defName) const
{
    DumpHeader(defName);
    DumpVec("localAnchorA", m_LocalAnchorA);
    DumpVec("localAnchorB", m_LocalAnchorB);
}

k2AxialJoint::k2AxialJoint(const k2JointDefBase* def, const Vector2f& localAnchorA, const Vector2f& localAnchorB)
    : k2AnchoredJoint(def, localAnchorA, localAnchorB)
{
    // A zero total makes the first warm start push nothing.
    m_Impulse = 0.0f;
    m_Solve = k2JointBodies{};
    m_U = m_rA = m_rB = Vector2f(0.0f, 0.0f);
    m_Mass = 0.0f;
}

// ---- distance joint

k2DistanceJoint::k2DistanceJoint(const k2DistanceJointDef* def) : k2AxialJoint(def, def->localAnchorA, def->localAnchorB)
{
    m_Length = def->length;
    // Above 0 the joint acts as a damped spring; at 0 or below it is rigid.
    m_FrequencyHz = def->frequencyHz;
    m_DampingRatio = def->dampingRatio;
    m_Gamma = 0.0f;
    m_Bias = 0.0f;
}

void k2DistanceJoint::Dump()
{
    DumpAnchors("k2DistanceJointDef");
    DumpFloat("length", m_Length);
    DumpFloat("frequencyHz", m_FrequencyHz);
    DumpFloat("dampingRatio", m_DampingRatio);
    DumpFooter();
}

void k2DistanceJoint::PrepareSolve(const k2JointSolverData& data)
{
    m_Solve.Capture(*this);
    using namespace k2AxialJointDetail;
    k2JointBodyState A, B;
    m_Solve.Load(data, A, B);
    m_U = AnchorAxis(m_Solve, A, B, m_LocalAnchorA, m_LocalAnchorB, m_rA, m_rB);

    const float length = Magnitude(m_U);
    // Anchors this close give no dependable direction. With a zero axis the joint applies no
    // linear or angular impulse in this step's velocity solve.
    if (length > k2LinearSlop)
        m_U *= 1.0f / length;
    else
        m_U = Vector2f(0.0f, 0.0f);

    float invMass = AxialInvMass(m_Solve, m_rA, m_rB, m_U);
    // The rigid mass is needed first, because the spring's stiffness and damping below are scaled
    // by it.
    m_Mass = invMass != 0.0f ? 1.0f / invMass : 0.0f;

    if (m_FrequencyHz > 0.0f)
    {
        // Folds the spring into the velocity constraint. With mass 1, omega 10, damping ratio 0.5,
        // h 0.1 and C 0.2: d = 10, k = 100, gamma = 1 / (0.1 * (10 + 10)) = 0.5, bias = 0.2 * 0.1
        // * 100 * 0.5 = 1, and the softened mass is 1 / 1.5 = 0.667.
        const float C = length - m_Length;
        const float omega = 6.2831855f * m_FrequencyHz;
        const float d = 2.0f * m_Mass * m_DampingRatio * omega;
        const float k = m_Mass * omega * omega;
        const float h = data.step.dt;
        m_Gamma = h * (d + h * k);
        m_Gamma = m_Gamma != 0.0f ? 1.0f / m_Gamma : 0.0f;
        m_Bias = C * h * k * m_Gamma;
        invMass += m_Gamma;
        m_Mass = invMass != 0.0f ? 1.0f / invMass : 0.0f;
    }
    else
    {
        // With both terms zero, SolveVelocity reduces to the rigid form that only cancels the
        // anchors' relative speed.
        m_Gamma = 0.0f;
        m_Bias = 0.0f;
    }

    WarmStartAxial(data, m_Solve, A, B, m_rA, m_rB, m_U, m_Impulse);
    m_Solve.StoreVelocities(data, A, B);
}

void k2DistanceJoint::SolveVelocity(const k2JointSolverData& data)
{
    using namespace k2AxialJointDetail;
    k2JointBodyState A, B;
    m_Solve.Load(data, A, B);
    const float Cdot = AxialSpeed(A, B, m_rA, m_rB, m_U);
    // Gamma multiplies the total impulse so far, not this increment, so repeated iterations settle
    // on one spring force. With the numbers from PrepareSolve and bodies at rest, the impulse is
    // -0.667; Cdot becomes -0.667 and -0.667 + 1 - 0.333 = 0. A negative impulse pulls the anchors
    // together.
    const float impulse = -m_Mass * (Cdot + m_Bias + m_Gamma * m_Impulse);
    m_Impulse += impulse;
    m_Solve.PushVelocities(A, B, m_rA, m_rB, impulse * m_U);

    m_Solve.StoreVelocities(data, A, B);
}

bool k2DistanceJoint::SolvePosition(const k2JointSolverData& data)
{
    // A spring's stretch is handled by the bias in the velocity solve; moving the positions as
    // well would make it rigid.
    if (m_FrequencyHz > 0.0f)
        return true;
    using namespace k2AxialJointDetail;
    k2JointBodyState A, B;
    m_Solve.Load(data, A, B);
    Vector2f rA, rB;
    // Measured again because the positions have moved since PrepareSolve, so m_U and the cached
    // arms no longer fit.
    Vector2f u = AnchorAxis(m_Solve, A, B, m_LocalAnchorA, m_LocalAnchorB, rA, rB);
    const float length = k2Normalize(u);
    const float maxCorrection = g_Solver2DTunables.maxLinearCorrection;
    const float C = std::clamp(length - m_Length, -maxCorrection, maxCorrection);

    const float impulse = -m_Mass * C;
    m_Solve.PushPositions(A, B, rA, rB, impulse * u);
    m_Solve.StorePositions(data, A, B);
    // Judges the error found before this correction. A length of 2.01 against 2 gives 0.01, which
    // is over the slop, so another pass is wanted even though this one has just moved the bodies.
    return std::fabs(C) < k2LinearSlop;
}

// ---- rope joint

k2RopeJoint::k2RopeJoint(const k2RopeJointDef* def) : k2AxialJoint(def, def->localAnchorA, def->localAnchorB)
{
    m_MaxLength = def->maxLength;
    // Here this is the measured distance, refreshed by each PrepareSolve, whereas in the distance
    // joint it is the target length.
    m_Length = 0.0f;
}

void k2RopeJoint::Dump()
{
    DumpAnchors("k2RopeJointDef");
    DumpFloat("maxLength", m_MaxLength);
    DumpFooter();
}

void k2RopeJoint::PrepareSolve(const k2JointSolverData& data)
{
    m_Solve.Capture(*this);
    using namespace k2AxialJointDetail;
    k2JointBodyState A, B;
    m_Solve.Load(data, A, B);
    m_U = AnchorAxis(m_Solve, A, B, m_LocalAnchorA, m_LocalAnchorB, m_rA, m_rB);
    m_Length = Magnitude(m_U);

    if (m_Length > k2LinearSlop)
    {
        m_U *= 1.0f / m_Length;
    }
    else
    {
        m_U = Vector2f(0.0f, 0.0f);
        m_Mass = 0.0f;
        m_Impulse = 0.0f;
        // No velocity has changed yet, so there is nothing to store. Zero mass and impulse make
        // the later velocity and position solves push nothing.
        return;
    }

    const float invMass = AxialInvMass(m_Solve, m_rA, m_rB, m_U);
    m_Mass = invMass != 0.0f ? 1.0f / invMass : 0.0f;

    WarmStartAxial(data, m_Solve, A, B, m_rA, m_rB, m_U, m_Impulse);
    m_Solve.StoreVelocities(data, A, B);
}

void k2RopeJoint::SolveVelocity(const k2JointSolverData& data)
{
    using namespace k2AxialJointDetail;
    k2JointBodyState A, B;
    m_Solve.Load(data, A, B);
    const float C = m_Length - m_MaxLength;
    float Cdot = AxialSpeed(A, B, m_rA, m_rB, m_U);
    // While slack, let the gap close within this step but no further.
    if (C < 0.0f)
        Cdot += data.step.inv_dt * C;
    float impulse = -m_Mass * Cdot;
    const float oldImpulse = m_Impulse;
    // A rope can only pull, so the total is kept at or below 0. Clamping the total rather than the
    // increment lets a later iteration take back an earlier pull: from -3, an increment of 5 ends
    // at 0 and only 3 is applied.
    m_Impulse = std::min(0.0f, m_Impulse + impulse);
    impulse = m_Impulse - oldImpulse;

    m_Solve.PushVelocities(A, B, m_rA, m_rB, impulse * m_U);
    m_Solve.StoreVelocities(data, A, B);
}

bool k2RopeJoint::SolvePosition(const k2JointSolverData& data)
{
    using namespace k2AxialJointDetail;
    k2JointBodyState A, B;
    m_Solve.Load(data, A, B);
    Vector2f rA, rB;
    Vector2f u = AnchorAxis(m_Solve, A, B, m_LocalAnchorA, m_LocalAnchorB, rA, rB);
    const float length = k2Normalize(u);
    // The lower bound of 0 leaves a slack rope uncorrected.
    const float C = std::clamp(length - m_MaxLength, 0.0f, g_Solver2DTunables.maxLinearCorrection);

    const float impulse = -m_Mass * C;
    m_Solve.PushPositions(A, B, rA, rB, impulse * u);
    m_Solve.StorePositions(data, A, B);
    // Uses the unclamped excess, so a rope stretched far beyond one correction still reports
    // false, and a slack one reports true.
    return length - m_MaxLength < k2LinearSlop;
}
