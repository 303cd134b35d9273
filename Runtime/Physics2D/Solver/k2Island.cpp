/*
 * Advances one island of bodies by a time step: forces become velocities, contacts and joints
 * correct those velocities with impulses, velocities become positions, and leftover overlap is
 * pushed out of the positions. The contact solver and the joints work on the same position and
 * velocity arrays, indexed by each body's m_IslandIndex, so a correction by one is seen by the
 * next. SolveStep runs the full sequence and may put the island to sleep. SolveImpact runs a
 * shorter one that corrects positions first, lets just two bodies move in that part, and leaves
 * out forces and joints. Scratch memory comes from a k2FrameStack, so blocks are popped in the
 * reverse of the order in which they were pushed.
 */
#include "Runtime/Physics2D/Solver/k2Island.h"
#include "Runtime/Physics2D/Solver/k2Contact.h"
#include "Runtime/Physics2D/Solver/k2Joint.h"
#include "Runtime/Physics2D/Solver/k2Memory.h"
#include "Runtime/Physics2D/Solver/k2Tunables.h"

namespace
{
    // Bounds how close to singular a two-point contact matrix may be before PrepareVelocityTerms
    // gives up inverting it.
    const float kBlockSolverConditionLimit = 1000.0f;

    // Finds the body origin from its centre of mass: the solver moves centres, while shapes and
    // anchors are stated relative to the origin. Applying the result to localCenter gives c back.
    k2Pose PoseOf(const Vector2f& c, float a, const Vector2f& localCenter)
    {
        k2Pose pose;
        pose.q.Set(a);
        pose.p = c - k2Rotate(pose.q, localCenter);
        return pose;
    }

    // Clamps the motion of one step and integrates the positions.
    void IntegratePositions(k2SolverPosition* positions, k2SolverVelocity* velocities, int count, float h)
    {
        const Solver2DTunables& tunables = g_Solver2DTunables;
        for (int i = 0; i < count; i++)
        {
            Vector2f c = positions[i].c;
            float a = positions[i].a;
            Vector2f v = velocities[i].v;
            float w = velocities[i].w;

            // Limits travel per step by scaling the velocity, which keeps its direction. With a
            // limit of 2, a step of length 4 halves v and the body moves 2. The squared test
            // avoids a square root when nothing is clamped, so maxTranslation and
            // maxTranslationSquared must agree.
            const Vector2f translation = h * v;
            if (Dot(translation, translation) > tunables.maxTranslationSquared)
                v *= tunables.maxTranslation / Magnitude(translation);
            const float rotation = h * w;
            if (rotation * rotation > tunables.maxRotationSquared)
                w *= tunables.maxRotation / std::fabs(rotation);

            c += h * v;
            a += h * w;
            positions[i].c = c;
            positions[i].a = a;
            // The clamped velocity is stored too, so the body leaves the step with the speed it
            // really moved at.
            velocities[i].v = v;
            velocities[i].w = w;
        }
    }
}

// ---- contact solver

k2ContactImpulseSolver::k2ContactImpulseSolver(const k2StepParams& step, k2Contact** contacts, int count, k2SolverPosition* positions,
                                               k2SolverVelocity* velocities, k2FrameStack* stack)
{
    m_Step = step;
    m_Stack = stack;
    m_Count = count;
    m_Positions = positions;
    m_Velocities = velocities;
    m_Contacts = contacts;
    // Position terms are pushed before velocity terms, and the destructor relies on that order.
    // The blocks are filled field by field below.
    m_PositionTerms = static_cast<k2ContactPositionTerm*>(stack->PushBlock(int(sizeof(k2ContactPositionTerm)) * count));
    m_VelocityTerms = static_cast<k2ContactVelocityTerm*>(stack->PushBlock(int(sizeof(k2ContactVelocityTerm)) * count));

    for (int i = 0; i < count; i++)
    {
        k2Contact* contact = contacts[i];
        const k2ShapeInstance* shapeA = contact->m_ShapeA;
        const k2ShapeInstance* shapeB = contact->m_ShapeB;
        const k2RigidBody* bodyA = shapeA->m_Body;
        const k2RigidBody* bodyB = shapeB->m_Body;
        const k2ContactManifold& manifold = contact->m_Manifold;
        const int pointCount = manifold.pointCount;

        k2ContactVelocityTerm& vc = m_VelocityTerms[i];
        vc.friction = contact->m_Friction;
        vc.restitution = contact->m_Restitution;
        // The indices are copied here, so both bodies must already have been added to the island
        // being solved.
        vc.indexA = bodyA->m_IslandIndex;
        vc.indexB = bodyB->m_IslandIndex;
        vc.invMassA = bodyA->m_InvMass;
        vc.invMassB = bodyB->m_InvMass;
        vc.invIA = bodyA->m_InvInertia;
        vc.invIB = bodyB->m_InvInertia;
        vc.contactIndex = i;
        vc.pointCount = pointCount;
        // K and normalMass get real values in PrepareVelocityTerms, and there just for contacts
        // that keep two points.
        vc.K = k2Mat22();
        vc.normalMass = k2Mat22();
        vc.normal = Vector2f(0.0f, 0.0f);

        k2ContactPositionTerm& pc = m_PositionTerms[i];
        pc.indexA = bodyA->m_IslandIndex;
        pc.indexB = bodyB->m_IslandIndex;
        pc.invMassA = bodyA->m_InvMass;
        pc.invMassB = bodyB->m_InvMass;
        pc.localCenterA = bodyA->m_Sweep.localCenter;
        pc.localCenterB = bodyB->m_Sweep.localCenter;
        pc.invIA = bodyA->m_InvInertia;
        pc.invIB = bodyB->m_InvInertia;
        pc.localNormal = manifold.localNormal;
        pc.localPoint = manifold.localPoint;
        pc.pointCount = pointCount;
        pc.radiusA = shapeA->m_Shape->m_Radius;
        pc.radiusB = shapeB->m_Shape->m_Radius;
        pc.kind = manifold.kind;

        for (int j = 0; j < pointCount; j++)
        {
            const k2ContactManifoldPoint& cp = manifold.points[j];
            k2ContactVelocityPoint& vcp = vc.points[j];
            if (m_Step.warmStarting)
            {
                // Starts from the impulses kept in the manifold, which saves iterations when
                // little has changed. They are scaled by dtRatio because an impulse grows with
                // step length: a stored 4 at a ratio of 0.5 starts as 2.
                vcp.normalImpulse = m_Step.dtRatio * cp.normalImpulse;
                vcp.tangentImpulse = m_Step.dtRatio * cp.tangentImpulse;
            }
            else
            {
                vcp.normalImpulse = 0.0f;
                vcp.tangentImpulse = 0.0f;
            }
            vcp.rA = vcp.rB = Vector2f(0.0f, 0.0f);
            vcp.normalMass = vcp.tangentMass = vcp.velocityBias = 0.0f;
            vcp.rnA = vcp.rnB = vcp.rtA = vcp.rtB = 0.0f;
            pc.localPoints[j] = cp.localPoint;
        }
    }
}

// Velocity terms were pushed last and so must be popped first.
k2ContactImpulseSolver::~k2ContactImpulseSolver()
{
    m_Stack->PopBlock(m_VelocityTerms);
    m_Stack->PopBlock(m_PositionTerms);
}

// Computes what stays fixed during the velocity iterations: normals, arms, effective masses and
// bounce targets. It reads the positions and velocities as they are at the call, so both arrays
// must be loaded first, and ApplyWarmStart must come later because it needs the normal and arms
// set here.
void k2ContactImpulseSolver::PrepareVelocityTerms()
{
    const float threshold = g_Solver2DTunables.velocityThreshold;
    for (int i = 0; i < m_Count; i++)
    {
        k2ContactVelocityTerm& vc = m_VelocityTerms[i];
        const k2ContactPositionTerm& pc = m_PositionTerms[i];
        const k2ContactManifold& manifold = m_Contacts[vc.contactIndex]->m_Manifold;
        const int indexA = vc.indexA, indexB = vc.indexB;
        const float mA = vc.invMassA, mB = vc.invMassB, iA = vc.invIA, iB = vc.invIB;

        const Vector2f cA = m_Positions[indexA].c;
        const Vector2f vA = m_Velocities[indexA].v;
        const float wA = m_Velocities[indexA].w;
        const Vector2f cB = m_Positions[indexB].c;
        const Vector2f vB = m_Velocities[indexB].v;
        const float wB = m_Velocities[indexB].w;

        const k2Pose poseA = PoseOf(cA, m_Positions[indexA].a, pc.localCenterA);
        const k2Pose poseB = PoseOf(cB, m_Positions[indexB].a, pc.localCenterB);
        k2WorldContactManifold world;
        BuildWorldManifold(world, manifold, poseA, pc.radiusA, poseB, pc.radiusB);
        vc.normal = world.normal;
        // Must be the same direction as the tangent in SolveVelocityTerms, since the moments rtA
        // and rtB computed here are used there.
        const Vector2f tangent = k2Cross(vc.normal, 1.0f);

        for (int j = 0; j < vc.pointCount; j++)
        {
            k2ContactVelocityPoint& vcp = vc.points[j];
            vcp.rA = world.points[j] - cA;
            vcp.rB = world.points[j] - cB;
            const float rnA = k2Cross(vcp.rA, vc.normal);
            const float rnB = k2Cross(vcp.rB, vc.normal);
            // The change in relative normal speed caused by a unit impulse; its inverse turns a
            // speed error into an impulse. Two bodies of inverse mass 1 hit through their centres
            // give 2, so the mass is 0.5. If neither body can move or turn, it is 0 and the mass
            // stays 0 instead of dividing by zero.
            const float kNormal = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
            vcp.normalMass = kNormal > 0.0f ? 1.0f / kNormal : 0.0f;
            const float rtA = k2Cross(vcp.rA, tangent);
            const float rtB = k2Cross(vcp.rB, tangent);
            const float kTangent = mA + mB + iA * rtA * rtA + iB * rtB * rtB;
            vcp.tangentMass = kTangent > 0.0f ? 1.0f / kTangent : 0.0f;
            vcp.rnA = rnA;
            vcp.rnB = rnB;
            vcp.rtA = rtA;
            vcp.rtB = rtB;

            vcp.velocityBias = 0.0f;
            // Negative when the bodies approach. Above the threshold speed the contact gets a
            // rebound target: an approach of -4 with restitution 0.5 gives a bias of 2, and the
            // solver then aims for a separating speed of 2. Slower approaches get no rebound,
            // which lets resting contacts settle.
            const float vRel = Dot(vc.normal, vB + k2Cross(wB, vcp.rB) - vA - k2Cross(wA, vcp.rA));
            if (vRel < -threshold)
                vcp.velocityBias = -vc.restitution * vRel;
        }

        if (vc.pointCount == 2)
        {
            const k2ContactVelocityPoint& p1 = vc.points[0];
            const k2ContactVelocityPoint& p2 = vc.points[1];
            const float rn1A = k2Cross(p1.rA, vc.normal);
            const float rn1B = k2Cross(p1.rB, vc.normal);
            const float rn2A = k2Cross(p2.rA, vc.normal);
            const float rn2B = k2Cross(p2.rB, vc.normal);
            const float k11 = mA + mB + iA * rn1A * rn1A + iB * rn1B * rn1B;
            const float k22 = mA + mB + iA * rn2A * rn2A + iB * rn2B * rn2B;
            const float k12 = mA + mB + iA * rn1A * rn2A + iB * rn1B * rn2B;
            // The bracket is the determinant of K, which nears zero when both points resist motion
            // in almost the same way. With k11 = k22 = 2 and k12 = 1 the test is 4 < 3000 and the
            // matrix is inverted; with k12 = 1.9999 it is 4 < about 0.4, so the contact falls back
            // to one point.
            if (k11 * k11 < kBlockSolverConditionLimit * (k11 * k22 - k12 * k12))
            {
                vc.K.ex = Vector2f(k11, k12);
                vc.K.ey = Vector2f(k12, k22);
                vc.normalMass = k2InvertMat22(vc.K);
            }
            else
            {
                // Nearly redundant points: solve one and let the other follow.
                vc.pointCount = 1;
            }
        }
    }
}

// Applies the starting impulses to the velocities. SolveVelocityTerms applies just the change from
// the accumulated impulse, so whatever the accumulators start with in a step must already be in
// the velocities.
void k2ContactImpulseSolver::ApplyWarmStart()
{
    for (int i = 0; i < m_Count; i++)
    {
        const k2ContactVelocityTerm& vc = m_VelocityTerms[i];
        const int indexA = vc.indexA, indexB = vc.indexB;
        const float mA = vc.invMassA, iA = vc.invIA, mB = vc.invMassB, iB = vc.invIB;
        Vector2f vA = m_Velocities[indexA].v;
        float wA = m_Velocities[indexA].w;
        Vector2f vB = m_Velocities[indexB].v;
        float wB = m_Velocities[indexB].w;
        const Vector2f normal = vc.normal;
        const Vector2f tangent = k2Cross(normal, 1.0f);
        for (int j = 0; j < vc.pointCount; j++)
        {
            const k2ContactVelocityPoint& vcp = vc.points[j];
            const Vector2f P = vcp.normalImpulse * normal + vcp.tangentImpulse * tangent;
            // The normal points from A to B, so A receives the opposite of P and B receives P,
            // which conserves momentum.
            wA -= iA * k2Cross(vcp.rA, P);
            vA -= mA * P;
            wB += iB * k2Cross(vcp.rB, P);
            vB += mB * P;
        }
        m_Velocities[indexA].v = vA;
        m_Velocities[indexA].w = wA;
        m_Velocities[indexB].v = vB;
        m_Velocities[indexB].w = wB;
    }
}

// One pass over the contacts. Each contact reads the velocities left by the one before and writes
// its own back at once, so bodies shared by several contacts converge over repeated passes and the
// order of contacts affects the result. Friction is solved before the normal part, so the
// non-penetration result is the last one applied.
void k2ContactImpulseSolver::SolveVelocityTerms()
{
    // The relative velocity at a point along a direction d with arm moments (rA × d, rB × d) is
    // (vB − vA)·d + ωB (rB × d) − ωA (rA × d); an impulse λ d changes the angular velocities by
    // the same moments. Written this way each point needs no cross products.
    k2SolverVelocity* __restrict velocities = m_Velocities;
    for (int i = 0; i < m_Count; i++)
    {
        k2ContactVelocityTerm& vc = m_VelocityTerms[i];
        const int indexA = vc.indexA, indexB = vc.indexB;
        const float mA = vc.invMassA, iA = vc.invIA, mB = vc.invMassB, iB = vc.invIB;
        const int pointCount = vc.pointCount;
        Vector2f vA = velocities[indexA].v;
        float wA = velocities[indexA].w;
        Vector2f vB = velocities[indexB].v;
        float wB = velocities[indexB].w;
        const Vector2f normal = vc.normal;
        const Vector2f tangent(normal.y, -normal.x);
        const float friction = vc.friction;

        for (int j = 0; j < pointCount; j++)
        {
            k2ContactVelocityPoint& vcp = vc.points[j];
            const float vt = Dot(vB - vA, tangent) + wB * vcp.rtB - wA * vcp.rtA;
            const float oldImpulse = vcp.tangentImpulse;
            // The friction limit uses the normal impulse accumulated so far, so it is zero in a
            // first pass that starts from zero. With friction 0.5 and a normal impulse of 4 the
            // limit is 2: an old impulse of 1.5 that wants to become 2.5 stops at 2, and 0.5 is
            // applied.
            const float maxFriction = friction * vcp.normalImpulse;
            float newImpulse = oldImpulse - vcp.tangentMass * vt;
            newImpulse = newImpulse < -maxFriction ? -maxFriction : (newImpulse > maxFriction ? maxFriction : newImpulse);
            const float lambda = newImpulse - oldImpulse;
            vcp.tangentImpulse = newImpulse;
            vA -= (mA * lambda) * tangent;
            wA -= iA * lambda * vcp.rtA;
            vB += (mB * lambda) * tangent;
            wB += iB * lambda * vcp.rtB;
        }

        if (pointCount == 1)
        {
            k2ContactVelocityPoint& vcp = vc.points[0];
            const float vn = Dot(vB - vA, normal) + wB * vcp.rnB - wA * vcp.rnA;
            // The total is clamped, not the increment, so a later pass can take back an earlier
            // push that was too strong. From a total of 3, a correction of -1 leaves 2; a
            // correction of -5 leaves 0 and applies -3. The total itself cannot pull the bodies
            // together.
            const float newImpulse = std::max(vcp.normalImpulse - vcp.normalMass * (vn - vcp.velocityBias), 0.0f);
            const float lambda = newImpulse - vcp.normalImpulse;
            vcp.normalImpulse = newImpulse;
            vA -= (mA * lambda) * normal;
            wA -= iA * lambda * vcp.rnA;
            vB += (mB * lambda) * normal;
            wB += iB * lambda * vcp.rnB;
        }
        else if (pointCount == 2)
        {
            // Both points at once, as a small linear complementarity problem solved by trying
            // each combination of active points in turn.
            k2ContactVelocityPoint& cp1 = vc.points[0];
            k2ContactVelocityPoint& cp2 = vc.points[1];
            const float ax = cp1.normalImpulse, ay = cp2.normalImpulse;
            const float dvn = Dot(vB - vA, normal);
            const float vn1 = dvn + wB * cp1.rnB - wA * cp1.rnA;
            const float vn2 = dvn + wB * cp2.rnB - wA * cp2.rnA;
            const float k11 = vc.K.ex.x, k12 = vc.K.ex.y, k22 = vc.K.ey.y;
            // The velocity error that would remain if the accumulated impulses were taken away.
            // For new totals x the error becomes K x + b, which must not be negative at either
            // point, and must be zero at a point whose impulse is positive.
            const float bx = vn1 - cp1.velocityBias - (k11 * ax + k12 * ay);
            const float by = vn2 - cp2.velocityBias - (k12 * ax + k22 * ay);

            // First case, both points push: solve K x + b = 0. With k11 = k22 = 2, k12 = 1 and b =
            // (-3, -3) this gives x = (1, 1), which is accepted.
            float xx = -(vc.normalMass.ex.x * bx + vc.normalMass.ey.x * by);
            float xy = -(vc.normalMass.ex.y * bx + vc.normalMass.ey.y * by);
            bool solved = true;
            // Written as a negated test so that a NaN also fails and moves on to the next case.
            if (!(xx >= 0.0f && xy >= 0.0f))
            {
                // Second case, just the first point pushes, and the second must not be approaching
                // as a result. With the same K and b = (-4, 1) the first case gives (3, -2) and is
                // rejected; here xx = 2 and the second point's error is 1 × 2 + 1 = 3, so (2, 0)
                // is accepted.
                xx = -cp1.normalMass * bx;
                xy = 0.0f;
                if (!(xx >= 0.0f && k12 * xx + by >= 0.0f))
                {
                    // Third case, the mirror of the second: the second point pushes and the first
                    // is checked.
                    xx = 0.0f;
                    xy = -cp2.normalMass * by;
                    if (!(xy >= 0.0f && k12 * xy + bx >= 0.0f))
                    {
                        // Last case, no push at all, valid if both points already separate fast
                        // enough. If this fails too, the velocities and the accumulated impulses
                        // stay as they were.
                        xx = 0.0f;
                        xy = 0.0f;
                        solved = bx >= 0.0f && by >= 0.0f;
                    }
                }
            }
            if (solved)
            {
                // Both impulses act along the same normal, so the linear change needs just their
                // sum, while each point turns the bodies through its own moment.
                const float dx = xx - ax, dy = xy - ay;
                const float total = dx + dy;
                vA -= (mA * total) * normal;
                wA -= iA * (dx * cp1.rnA + dy * cp2.rnA);
                vB += (mB * total) * normal;
                wB += iB * (dx * cp1.rnB + dy * cp2.rnB);
                cp1.normalImpulse = xx;
                cp2.normalImpulse = xy;
            }
        }

        velocities[indexA].v = vA;
        velocities[indexA].w = wA;
        velocities[indexB].v = vB;
        velocities[indexB].w = wB;
    }
}

// Leaves the totals in the manifolds, where the constructor picks them up for warm starting.
// SolveStep calls this after its last velocity pass; SolveImpact does not, so a sub-step leaves
// the stored impulses untouched.
void k2ContactImpulseSolver::StoreImpulsesBack()
{
    for (int i = 0; i < m_Count; i++)
    {
        const k2ContactVelocityTerm& vc = m_VelocityTerms[i];
        k2ContactManifold& manifold = m_Contacts[vc.contactIndex]->m_Manifold;
        for (int j = 0; j < vc.pointCount; j++)
        {
            manifold.points[j].normalImpulse = vc.points[j].normalImpulse;
            manifold.points[j].tangentImpulse = vc.points[j].tangentImpulse;
        }
    }
}

namespace
{
    // Separation, normal and point of one manifold point at the current positions.
    void PositionPoint(const k2ContactPositionTerm& pc, const k2Pose& poseA, const k2Pose& poseB, int index, Vector2f& normal,
                       Vector2f& point, float& separation)
    {
        switch (pc.kind)
        {
            case k2Manifold_Circles:
            {
                // The local points are the circle centres. Centres 1.5 apart with radii of 1 each
                // give a separation of -0.5.
                const Vector2f pA = k2Apply(poseA, pc.localPoint);
                const Vector2f pB = k2Apply(poseB, pc.localPoints[0]);
                normal = k2Normalized(pB - pA);
                point = 0.5f * (pA + pB);
                separation = Dot(pB - pA, normal) - pc.radiusA - pc.radiusB;
                break;
            }
            case k2Manifold_FaceA:
            {
                // The reference plane turns and moves with A, and the clip point with B, so the
                // separation follows both bodies as they are corrected.
                normal = k2Rotate(poseA.q, pc.localNormal);
                const Vector2f planePoint = k2Apply(poseA, pc.localPoint);
                const Vector2f clipPoint = k2Apply(poseB, pc.localPoints[index]);
                separation = Dot(clipPoint - planePoint, normal) - pc.radiusA - pc.radiusB;
                point = clipPoint;
                break;
            }
            default:
            {
                normal = k2Rotate(poseB.q, pc.localNormal);
                const Vector2f planePoint = k2Apply(poseB, pc.localPoint);
                const Vector2f clipPoint = k2Apply(poseA, pc.localPoints[index]);
                separation = Dot(clipPoint - planePoint, normal) - pc.radiusA - pc.radiusB;
                point = clipPoint;
                // The roles of A and B are swapped in this case. The separation needs the normal
                // pointing out of B's face, but the caller pushes A against the normal and B along
                // it, so it is turned round to point from A to B.
                normal = -normal;
                break;
            }
        }
    }

    // Pushes overlapping bodies apart by changing positions directly, so the correction adds no
    // velocity. Returns the deepest separation met, measured before each point's own correction,
    // or 0 if nothing overlapped. When restricted is false, onlyA and onlyB are ignored.
    float SolvePositions(k2ContactPositionTerm* terms, int count, k2SolverPosition* positions, float baumgarte, int onlyA, int onlyB,
                         bool restricted)
    {
        const float maxCorrection = g_Solver2DTunables.maxLinearCorrection;
        float minSeparation = 0.0f;
        for (int i = 0; i < count; i++)
        {
            const k2ContactPositionTerm& pc = terms[i];
            const int indexA = pc.indexA, indexB = pc.indexB;
            float mA = pc.invMassA, iA = pc.invIA, mB = pc.invMassB, iB = pc.invIB;
            if (restricted)
            {
                // Zero inverse mass and inertia make a body immovable for this contact. When two
                // bodies are being resolved, their neighbours act as fixed obstacles and keep
                // their positions.
                if (indexA != onlyA && indexA != onlyB)
                    mA = iA = 0.0f;
                if (indexB != onlyA && indexB != onlyB)
                    mB = iB = 0.0f;
            }
            Vector2f cA = positions[indexA].c;
            float aA = positions[indexA].a;
            Vector2f cB = positions[indexB].c;
            float aB = positions[indexB].a;
            // Rotations are rebuilt only when a correction turned the body.
            k2Rotation qA(aA), qB(aB);
            float qAngleA = aA, qAngleB = aB;

            for (int j = 0; j < pc.pointCount; j++)
            {
                if (aA != qAngleA)
                {
                    qA.Set(aA);
                    qAngleA = aA;
                }
                if (aB != qAngleB)
                {
                    qB.Set(aB);
                    qAngleB = aB;
                }
                // Rebuilt for each point, so the second point sees the shift made for the first
                // and does not repeat it.
                const k2Pose poseA(cA - k2Rotate(qA, pc.localCenterA), qA);
                const k2Pose poseB(cB - k2Rotate(qB, pc.localCenterB), qB);
                Vector2f normal, point;
                float separation;
                PositionPoint(pc, poseA, poseB, j, normal, point, separation);
                const Vector2f rA = point - cA;
                const Vector2f rB = point - cB;
                minSeparation = std::min(minSeparation, separation);

                // Removes a fraction of the overlap beyond the slop, up to maxCorrection. With a
                // slop of 0.01, a factor of 0.2 and a separation of -0.11, C is 0.2 × -0.10 =
                // -0.02. Overlap within the slop gives 0, which keeps touching bodies in contact.
                // The limit must not be negative, as std::clamp needs ordered bounds.
                const float C = std::clamp(baumgarte * (separation + k2LinearSlop), -maxCorrection, 0.0f);
                const float rnA = k2Cross(rA, normal);
                const float rnB = k2Cross(rB, normal);
                const float K = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
                const float impulse = K > 0.0f ? -C / K : 0.0f;
                const Vector2f P = impulse * normal;
                cA -= mA * P;
                aA -= iA * k2Cross(rA, P);
                cB += mB * P;
                aB += iB * k2Cross(rB, P);
            }
            positions[indexA].c = cA;
            positions[indexA].a = aA;
            positions[indexB].c = cB;
            positions[indexB].a = aB;
        }
        return minSeparation;
    }
}

bool k2ContactImpulseSolver::SolvePositionTerms()
{
    const float minSeparation = SolvePositions(m_PositionTerms, m_Count, m_Positions, g_Solver2DTunables.baumgarte, -1, -1, false);
    // The passes aim for an overlap of one slop but approach it by fractions, so the accepted
    // depth is looser than the target; otherwise the early exit would seldom be reached.
    return minSeparation >= -3.0f * k2LinearSlop;
}

// The same pass with its own correction factor, moving just the two given bodies, and with a
// tighter limit on the depth it accepts.
bool k2ContactImpulseSolver::SolveImpactPositionTerms(int indexA, int indexB)
{
    const float minSeparation = SolvePositions(m_PositionTerms, m_Count, m_Positions, g_Solver2DTunables.toiBaumgarte, indexA, indexB, true);
    return minSeparation >= -1.5f * k2LinearSlop;
}

// ---- island

k2SolverIsland::k2SolverIsland(int bodyCapacity, int contactCapacity, int jointCapacity, k2FrameStack* stack, k2ContactListener* listener)
{
    m_BodyCapacity = bodyCapacity;
    m_ContactCapacity = contactCapacity;
    m_JointCapacity = jointCapacity;
    m_BodyCount = m_ContactCount = m_JointCount = 0;
    m_Stack = stack;
    m_Listener = listener;
    // The capacities fix the array sizes for the island's lifetime. Velocities and positions are
    // sized by bodies because they share the body's index.
    m_Bodies = static_cast<k2RigidBody**>(stack->PushBlock(bodyCapacity * int(sizeof(k2RigidBody*))));
    m_Contacts = static_cast<k2Contact**>(stack->PushBlock(contactCapacity * int(sizeof(k2Contact*))));
    m_Joints = static_cast<k2Joint**>(stack->PushBlock(jointCapacity * int(sizeof(k2Joint*))));
    m_Velocities = static_cast<k2SolverVelocity*>(stack->PushBlock(bodyCapacity * int(sizeof(k2SolverVelocity))));
    m_Positions = static_cast<k2SolverPosition*>(stack->PushBlock(bodyCapacity * int(sizeof(k2SolverPosition))));
}

k2SolverIsland::~k2SolverIsland()
{
    m_Stack->PopBlock(m_Positions);
    m_Stack->PopBlock(m_Velocities);
    m_Stack->PopBlock(m_Joints);
    m_Stack->PopBlock(m_Contacts);
    m_Stack->PopBlock(m_Bodies);
}

// The index given here is how contacts find the body's position and velocity. Adding the body to
// another island overwrites it, so an island must be solved before its bodies are added elsewhere.
// The number of bodies must stay within the capacity given to the constructor.
void k2SolverIsland::Add(k2RigidBody* body)
{
    body->m_IslandIndex = m_BodyCount;
    m_Bodies[m_BodyCount++] = body;
}

void k2SolverIsland::SolveStep(const k2StepParams& step, const Vector2f& gravity, bool maySleep)
{
    const float h = step.dt;
    for (int i = 0; i < m_BodyCount; i++)
    {
        k2RigidBody* b = m_Bodies[i];
        const Vector2f c = b->m_Sweep.c;
        const float a = b->m_Sweep.a;
        Vector2f v = b->m_LinearVelocity;
        float w = b->m_AngularVelocity;
        // Records where the step begins, so that the sweep spans the motion from c0 and a0 to the
        // new c and a.
        b->m_Sweep.c0 = b->m_Sweep.c;
        b->m_Sweep.a0 = b->m_Sweep.a;
        if (b->m_Kind == k2Body_Dynamic)
        {
            v += h * (b->m_GravityScale * gravity + b->m_InvMass * b->m_Force);
            w += h * b->m_InvInertia * b->m_Torque;
            // Dividing by 1 + h × damping stays stable for large values: with h × damping = 3 the
            // velocity falls to a quarter, whereas multiplying by 1 - 3 would reverse it.
            v *= 1.0f / (1.0f + h * b->m_LinearDamping);
            w *= 1.0f / (1.0f + h * b->m_AngularDamping);
        }
        m_Positions[i].c = c;
        m_Positions[i].a = a;
        m_Velocities[i].v = v;
        m_Velocities[i].w = w;
    }

    k2JointSolverData data;
    data.step = step;
    data.positions = m_Positions;
    data.velocities = m_Velocities;

    // Pushes its terms on the island's own stack. As a local it is destroyed when the method
    // returns, before the island, which keeps the pops in order.
    k2ContactImpulseSolver solver(step, m_Contacts, m_ContactCount, m_Positions, m_Velocities, m_Stack);
    solver.PrepareVelocityTerms();
    if (step.warmStarting)
        solver.ApplyWarmStart();
    for (int i = 0; i < m_JointCount; i++)
        m_Joints[i]->PrepareSolve(data);

    for (int it = 0; it < step.velocityIterations; it++)
    {
        // Joints go before contacts, so each pass ends with the contacts' corrections in place.
        for (int j = 0; j < m_JointCount; j++)
            m_Joints[j]->SolveVelocity(data);
        solver.SolveVelocityTerms();
    }
    solver.StoreImpulsesBack();

    IntegratePositions(m_Positions, m_Velocities, m_BodyCount, h);

    bool positionSolved = false;
    for (int it = 0; it < step.positionIterations; it++)
    {
        const bool contactsOkay = solver.SolvePositionTerms();
        bool jointsOkay = true;
        for (int j = 0; j < m_JointCount; j++)
        {
            // The result goes into a variable first so that each joint is solved in each pass;
            // calling it on the right of the && would skip the joints after the first unfinished
            // one.
            const bool jointOkay = m_Joints[j]->SolvePosition(data);
            jointsOkay = jointsOkay && jointOkay;
        }
        if (contactsOkay && jointsOkay)
        {
            positionSolved = true;
            break;
        }
    }

    for (int i = 0; i < m_BodyCount; i++)
    {
        k2RigidBody* body = m_Bodies[i];
        // Static bodies keep their own state, while kinematic ones take the integrated position.
        if (body->m_Kind == k2Body_Static)
            continue;
        body->m_Sweep.c = m_Positions[i].c;
        body->m_Sweep.a = m_Positions[i].a;
        body->m_LinearVelocity = m_Velocities[i].v;
        body->m_AngularVelocity = m_Velocities[i].w;
        body->PoseFromSweep();
    }

    // Runs after the write-back, so the listener sees bodies at their new poses.
    ReportImpulses(solver.m_VelocityTerms);

    if (maySleep)
    {
        const Solver2DTunables& tunables = g_Solver2DTunables;
        float minSleepTime = 3.4028235e38f;
        const float linTolSqr = tunables.linearSleepTolerance * tunables.linearSleepTolerance;
        const float angTolSqr = tunables.angularSleepTolerance * tunables.angularSleepTolerance;
        for (int i = 0; i < m_BodyCount; i++)
        {
            k2RigidBody* b = m_Bodies[i];
            if (b->m_Kind == k2Body_Static)
                continue;
            // One body that moves too fast, or may not sleep, holds the whole island awake by
            // forcing the minimum to 0.
            if ((b->m_Flags & k2RigidBody::kMaySleepFlag) == 0 || b->m_AngularVelocity * b->m_AngularVelocity > angTolSqr ||
                Dot(b->m_LinearVelocity, b->m_LinearVelocity) > linTolSqr)
            {
                b->m_SleepTime = 0.0f;
                minSleepTime = 0.0f;
            }
            else
            {
                b->m_SleepTime += h;
                minSleepTime = std::min(minSleepTime, b->m_SleepTime);
            }
        }
        // The island sleeps as a unit, once its least rested body has been quiet long enough:
        // times of 0.6 and 0.1 against a limit of 0.5 keep both awake. Positions must have
        // converged as well, so remaining overlap is not frozen in; with no position iterations
        // the island stays awake.
        if (minSleepTime >= tunables.timeToSleep && positionSolved)
        {
            for (int i = 0; i < m_BodyCount; i++)
            {
                k2RigidBody* b = m_Bodies[i];
                b->m_Flags &= ~k2RigidBody::kAwakeFlag;
                b->m_SleepTime = 0.0f;
                b->m_LinearVelocity = Vector2f(0.0f, 0.0f);
                b->m_AngularVelocity = 0.0f;
                b->m_Force = Vector2f(0.0f, 0.0f);
                b->m_Torque = 0.0f;
            }
        }
    }
}

// Solves a sub-step around an impact between the bodies at indexA and indexB. Velocities are taken
// as they stand, without gravity, damping or a warm-start pass, and the island's joints are not
// solved.
void k2SolverIsland::SolveImpact(const k2StepParams& subStep, int indexA, int indexB)
{
    for (int i = 0; i < m_BodyCount; i++)
    {
        k2RigidBody* b = m_Bodies[i];
        m_Positions[i].c = b->m_Sweep.c;
        m_Positions[i].a = b->m_Sweep.a;
        m_Velocities[i].v = b->m_LinearVelocity;
        m_Velocities[i].w = b->m_AngularVelocity;
    }

    k2ContactImpulseSolver solver(subStep, m_Contacts, m_ContactCount, m_Positions, m_Velocities, m_Stack);
    for (int i = 0; i < subStep.positionIterations; i++)
    {
        if (solver.SolveImpactPositionTerms(indexA, indexB))
            break;
    }

    // The corrected positions become the start of these two bodies' sweeps. The other bodies were
    // held fixed above, so their positions have not changed.
    m_Bodies[indexA]->m_Sweep.c0 = m_Positions[indexA].c;
    m_Bodies[indexA]->m_Sweep.a0 = m_Positions[indexA].a;
    m_Bodies[indexB]->m_Sweep.c0 = m_Positions[indexB].c;
    m_Bodies[indexB]->m_Sweep.a0 = m_Positions[indexB].a;

    // Comes after the position passes so that normals and arms match the corrected poses.
    solver.PrepareVelocityTerms();
    for (int i = 0; i < subStep.velocityIterations; i++)
        solver.SolveVelocityTerms();

    IntegratePositions(m_Positions, m_Velocities, m_BodyCount, subStep.dt);
    for (int i = 0; i < m_BodyCount; i++)
    {
        k2RigidBody* body = m_Bodies[i];
        body->m_Sweep.c = m_Positions[i].c;
        body->m_Sweep.a = m_Positions[i].a;
        body->m_LinearVelocity = m_Velocities[i].v;
        body->m_AngularVelocity = m_Velocities[i].w;
        body->PoseFromSweep();
    }

    ReportImpulses(solver.m_VelocityTerms);
}

// The terms must be in the same order as m_Contacts, as the contact solver builds them. The count
// is the number of points solved, so a two-point contact reduced to one reports one. The report is
// a local, so a listener that wants the values later must copy them.
void k2SolverIsland::ReportImpulses(const k2ContactVelocityTerm* terms)
{
    if (m_Listener == nullptr)
        return;
    for (int i = 0; i < m_ContactCount; i++)
    {
        const k2ContactVelocityTerm& vc = terms[i];
        k2ImpulseReport report;
        report.count = vc.pointCount;
        for (int j = 0; j < vc.pointCount; j++)
        {
            report.normalImpulses[j] = vc.points[j].normalImpulse;
            report.tangentImpulses[j] = vc.points[j].tangentImpulse;
        }
        m_Listener->AfterSolve(m_Contacts[i], &report);
    }
}
