/*
 * Tests the distance and rope joints through whole steps of a small world, and the handling common
 * to joints: creating, removing, dumping and clearing impulses. Most tests tie a light disc to a
 * static body, so all visible motion is the disc's and the joint's accumulated impulse can be
 * predicted. Both joints report a pull as a negative impulse. Joints belong to the world, and the
 * tests hold plain pointers to them.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "tests/Runtime/Physics2D/Solver/SolverTestWorld.h"

namespace
{
    float AnchorDistance(const k2Joint* joint) { return Magnitude(joint->AnchorPointB() - joint->AnchorPointA()); }
}

TEST(k2DistanceJoint, RigidRodHoldsItsLength)
{
    SolverTestWorld t;
    k2RigidBody* pivot = t.Body(k2Body_Static, Vector2f(0, 0));
    // The bob starts 0.1 too far out. The first step already has to bring it within 0.005 of the
    // length, which is the work of the position iterations.
    k2RigidBody* bob = t.Circle(k2Body_Dynamic, Vector2f(1.1f, 0), 0.1f);
    k2DistanceJointDef def = DistanceJointDef(pivot, bob, 1.0f);
    k2Joint* joint = t.world->CreateJoint(&def);
    ASSERT_NE(nullptr, joint);
    EXPECT_EQ(k2Joint_Distance, joint->GetKind());
    t.Step();
    EXPECT_NEAR(1.0f, AnchorDistance(joint), 0.005f);
    for (int i = 0; i < 100; i++)
    {
        t.Step();
        EXPECT_NEAR(1.0f, AnchorDistance(joint), 0.005f);
    }
}

TEST(k2DistanceJoint, SpringOscillatesAtItsFrequency)
{
    SolverTestWorld t(Vector2f(0, 0));
    k2RigidBody* anchor = t.Body(k2Body_Static, Vector2f(0, 0));
    // Stretched by 0.2 and released at rest, the bob swings about x = 1. The loop records when it
    // passes that point.
    k2RigidBody* bob = t.Circle(k2Body_Dynamic, Vector2f(1.2f, 0), 0.1f);
    k2DistanceJointDef def = DistanceJointDef(anchor, bob, 1.0f);
    def.frequencyHz = 1.0f;
    k2Joint* joint = t.world->CreateJoint(&def);
    std::vector<float> crossings;
    float previous = bob->GetPosition().x - 1.0f;
    for (int i = 1; i <= 200 && crossings.size() < 3; i++)
    {
        t.Step();
        const float x = bob->GetPosition().x - 1.0f;
        // A change of sign means a crossing during this step. Its moment is found by linear
        // interpolation: going from 0.02 to -0.01 gives 0.02 / 0.03, two thirds of the step.
        // Without this, times would be exact only to 0.02 s.
        if ((previous > 0.0f) != (x > 0.0f))
            crossings.push_back((float(i - 1) + previous / (previous - x)) * 0.02f);
        previous = x;
    }
    ASSERT_EQ(3u, crossings.size());
    // Crossings are half a period apart, so the first and the third enclose one full period, 1 s
    // at 1 Hz.
    EXPECT_NEAR(1.0f, crossings[2] - crossings[0], 0.1f);
    // Blank data is enough, because a spring must report success before it looks at any body
    // state.
    k2JointSolverData data{};
    EXPECT_TRUE(joint->SolvePosition(data)) << "a spring has no position correction";
}

TEST(k2DistanceJoint, CoincidentAnchorsGiveNoImpulse)
{
    SolverTestWorld t(Vector2f(0, 0));
    k2RigidBody* a = t.Circle(k2Body_Dynamic, Vector2f(0, 0), 0.1f);
    // Anchors 0.001 apart give no reliable direction, so the joint uses none and applies nothing.
    // The speed set below would otherwise call for an impulse, as the length is also far from 1.
    k2RigidBody* b = t.Circle(k2Body_Dynamic, Vector2f(0.001f, 0), 0.1f);
    k2DistanceJointDef def = DistanceJointDef(a, b, 1.0f);
    def.collideConnected = true;
    k2DistanceJoint* joint = static_cast<k2DistanceJoint*>(t.world->CreateJoint(&def));
    b->SetLinearVelocity(Vector2f(1, 0));
    t.world->Advance(0.02f, 8, 0);
    EXPECT_EQ(0.0f, joint->GetImpulse());
}

TEST(k2RopeJoint, PullsOnlyWhenTaut)
{
    SolverTestWorld t(Vector2f(0, 0));
    k2RigidBody* anchor = t.Body(k2Body_Static, Vector2f(0, 0));
    k2RigidBody* bob = t.Circle(k2Body_Dynamic, Vector2f(1, 0), 0.1f);
    k2RopeJointDef def = RopeJointDef(anchor, bob, 2.0f);
    k2RopeJoint* rope = static_cast<k2RopeJoint*>(t.world->CreateJoint(&def));
    bob->SetLinearVelocity(Vector2f(-1, 0));
    // The bob moves from 1 to 0.8, well inside the rope's length of 2, so its velocity must stay
    // unchanged.
    t.Step(10);
    EXPECT_EQ(0.0f, rope->GetImpulse()) << "approaching: slack";
    EXPECT_NEAR(-1.0f, bob->m_LinearVelocity.x, 1e-6f);

    // Sent off sideways from x = 0.8, the bob reaches distance 2 at y of about 1.83, after some 18
    // steps. The loop therefore covers slack flight first and then the taut rope, and in both the
    // impulse must never turn into a push.
    bob->SetLinearVelocity(Vector2f(0, 5));
    for (int i = 0; i < 100; i++)
    {
        t.Step();
        EXPECT_LE(rope->GetImpulse(), 0.0f);
        EXPECT_LT(AnchorDistance(rope), 2.0f + 0.01f);
    }
}

TEST(k2RopeJoint, CoincidentAnchorsSwitchItOff)
{
    SolverTestWorld t(Vector2f(0, 0));
    k2RigidBody* a = t.Circle(k2Body_Dynamic, Vector2f(0, 0), 0.1f);
    k2RigidBody* b = t.Circle(k2Body_Dynamic, Vector2f(0.001f, 0), 0.1f);
    // With a maximum length of 0, even a distance of 0.001 is too long, so the rope counts as
    // taut. Only the check for coincident anchors can then keep the impulse at 0, by setting the
    // mass to 0.
    k2RopeJointDef def = RopeJointDef(a, b, 0.0f);
    def.collideConnected = true;
    k2RopeJoint* rope = static_cast<k2RopeJoint*>(t.world->CreateJoint(&def));
    t.world->Advance(0.02f, 8, 0);
    EXPECT_EQ(0.0f, rope->GetImpulse());
    EXPECT_EQ(0.0f, rope->m_Mass);
}

TEST(k2Joint, StepWithoutWarmStartClearsImpulses)
{
    SolverTestWorld t;
    k2RigidBody* pivot = t.Body(k2Body_Static, Vector2f(0, 0));
    k2RigidBody* bob = t.Circle(k2Body_Dynamic, Vector2f(0, -1), 0.1f);
    k2DistanceJointDef def = DistanceJointDef(pivot, bob, 1.0f);
    k2DistanceJoint* joint = static_cast<k2DistanceJoint*>(t.world->CreateJoint(&def));
    t.Step(5);
    const float held = joint->GetImpulse();
    // Hanging straight down, the rod has to cancel what gravity adds in one step: 9.81 * 0.02,
    // about 0.196 per unit of mass.
    EXPECT_NEAR(-9.81f * bob->m_Mass * 0.02f, held, 1e-4f) << "pulls the bob up against gravity";

    // Same step and a ratio of 1, with warm starting off as the last argument. The impulse was
    // just shown to be nonzero, so reading 0 afterwards proves that preparing cleared it.
    TwoBodySolve solve(pivot, bob, 0.02f, 1.0f, false);
    joint->PrepareSolve(solve.data);
    EXPECT_EQ(0.0f, joint->GetImpulse());
    EXPECT_EQ(Vector2f(0, 0), joint->ReactionForceAt(50.0f));
}

TEST(k2Joint, KindsComeAndGoWithoutGrowingThePool)
{
    SolverTestWorld t;
    k2RigidBody* a = t.Body(k2Body_Static, Vector2f(0, 0));
    k2RigidBody* b = t.Circle(k2Body_Dynamic, Vector2f(0, -1), 0.1f);
    k2DistanceJointDef distance = DistanceJointDef(a, b, 1.0f);
    k2RopeJointDef rope = RopeJointDef(a, b, 1.0f);
    k2JointDefBase unknown;
    // A kind that CreateJoint does not know. It must return null and register nothing, which the
    // joint count of 0 at the end confirms.
    unknown.kind = k2JointKind(12);
    unknown.bodyA = a;
    unknown.bodyB = b;
    EXPECT_EQ(nullptr, t.world->CreateJoint(&unknown));

    // Creates one joint of each kind before counting, so that the pool already has chunks for both
    // sizes.
    t.world->RemoveJoint(t.world->CreateJoint(&distance));
    t.world->RemoveJoint(t.world->CreateJoint(&rope));
    const int chunks = t.world->m_Pool.GetChunkCount();
    for (int i = 0; i < 1000; i++)
    {
        t.world->RemoveJoint(t.world->CreateJoint(&distance));
        t.world->RemoveJoint(t.world->CreateJoint(&rope));
    }
    EXPECT_EQ(chunks, t.world->m_Pool.GetChunkCount());
    EXPECT_EQ(0, t.world->GetJointCount());
    // Removing a joint must also unlink it from its bodies, or the list would point at memory
    // already given back to the pool.
    EXPECT_EQ(nullptr, a->m_JointList);
}

TEST(k2Joint, DumpPrintsTheDefinition)
{
    SolverTestWorld t;
    k2RigidBody* a = t.Body(k2Body_Static, Vector2f(0, 0));
    k2RigidBody* b = t.Circle(k2Body_Dynamic, Vector2f(0, -1), 0.1f);
    k2DistanceJointDef def = DistanceJointDef(a, b, 1.5f);
    def.localAnchorB = Vector2f(0.25f, 0);
    k2Joint* joint = t.world->CreateJoint(&def);
    // Dump writes the island indexes as positions in bodies[], so they are set by hand before it
    // runs.
    a->m_IslandIndex = 0;
    b->m_IslandIndex = 1;
    testing::internal::CaptureStdout();
    joint->Dump();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("  k2DistanceJointDef jd;\n"));
    EXPECT_NE(std::string::npos, out.find("  jd.bodyB = bodies[1];\n"));
    EXPECT_NE(std::string::npos, out.find("  jd.collideConnected = bool(0);\n"));
    EXPECT_NE(std::string::npos, out.find("  jd.localAnchorB.Set(2.500000000000000e-01f, 0.000000000000000e+00f);\n"));
    EXPECT_NE(std::string::npos, out.find("  jd.length = 1.500000000000000e+00f;\n"));
    EXPECT_NE(std::string::npos, out.find("  joints[0] = m_world->CreateJoint(&jd);\n"));
}
