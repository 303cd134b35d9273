#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "Runtime/Physics2D/Solver/k2ExtraJoints.h"
#include "tests/Runtime/Physics2D/Solver/SolverTestWorld.h"

// One test per kind that no component creates: each holds the constraint its definition states.

TEST(k2PulleyJoint, KeepsTheSumOfItsLengths)
{
    SolverTestWorld t;
    k2RigidBody* a = t.Box(k2Body_Dynamic, Vector2f(-2, 5), 0.5f, 0.5f);
    k2RigidBody* b = t.Box(k2Body_Dynamic, Vector2f(2, 4), 0.5f, 0.5f);
    b->m_ShapeList->m_Density = 2.0f; // heavier side, so the pulley moves
    b->RecomputeMass();
    k2PulleyJointDef def;
    def.bodyA = a;
    def.bodyB = b;
    def.groundAnchorA = Vector2f(-2, 10);
    def.groundAnchorB = Vector2f(2, 10);
    def.lengthA = 5.0f;
    def.lengthB = 6.0f;
    def.ratio = 1.0f;
    ASSERT_NE(nullptr, t.world->CreateJoint(&def));
    t.Step(50);
    const float lengthA = Magnitude(a->GetPosition() - def.groundAnchorA);
    const float lengthB = Magnitude(b->GetPosition() - def.groundAnchorB);
    EXPECT_NEAR(11.0f, lengthA + lengthB, 0.01f);
    EXPECT_GT(lengthB, 6.1f) << "the heavier side went down";
}

TEST(k2MouseJoint, PullsTheGrabbedPointToTheTarget)
{
    SolverTestWorld t(Vector2f(0, 0));
    k2RigidBody* ground = t.Body(k2Body_Static, Vector2f(0, 0));
    k2RigidBody* box = t.Box(k2Body_Dynamic, Vector2f(0, 0), 0.5f, 0.5f);
    k2MouseJointDef def;
    def.bodyA = ground;
    def.bodyB = box;
    def.target = Vector2f(0.5f, 0.5f); // grabs the corner
    def.maxForce = 1000.0f * box->m_Mass;
    k2Joint* joint = t.world->CreateJoint(&def);
    ASSERT_NE(nullptr, joint);
    static_cast<k2MouseJoint*>(joint)->m_Target = Vector2f(3, 2);
    t.Step(150);
    // A soft constraint: close to the target, not exactly on it.
    EXPECT_NEAR(3.0f, joint->AnchorPointB().x, 0.05f);
    EXPECT_NEAR(2.0f, joint->AnchorPointB().y, 0.05f);
    testing::internal::CaptureStdout();
    joint->Dump();
    EXPECT_EQ("Mouse joint dumping is not supported.\n", testing::internal::GetCapturedStdout());
}

TEST(k2WeldJoint, HoldsAnchorAndAngle)
{
    SolverTestWorld t;
    k2RigidBody* wall = t.Body(k2Body_Static, Vector2f(0, 0));
    k2RigidBody* beam = t.Box(k2Body_Dynamic, Vector2f(1, 0), 1.0f, 0.1f);
    k2WeldJointDef def;
    def.bodyA = wall;
    def.bodyB = beam;
    def.localAnchorB = Vector2f(-1, 0);
    ASSERT_NE(nullptr, t.world->CreateJoint(&def));
    t.Step(100);
    EXPECT_NEAR(0.0f, Magnitude(k2Apply(beam->GetPose(), Vector2f(-1, 0))), 0.01f);
    EXPECT_NEAR(0.0f, beam->GetAngle(), 0.02f) << "the cantilever does not droop";
}

TEST(k2FrictionJoint, BringsRelativeMotionToRest)
{
    SolverTestWorld t(Vector2f(0, 0));
    k2RigidBody* ground = t.Body(k2Body_Static, Vector2f(0, 0));
    k2RigidBody* puck = t.Circle(k2Body_Dynamic, Vector2f(0, 0), 0.5f);
    puck->SetLinearVelocity(Vector2f(2, 0));
    puck->m_AngularVelocity = 3.0f;
    k2FrictionJointDef def;
    def.bodyA = ground;
    def.bodyB = puck;
    def.maxForce = 2.0f * puck->m_Mass; // decelerates at 2 m/s²: stops after 1 s
    def.maxTorque = 10.0f;
    ASSERT_NE(nullptr, t.world->CreateJoint(&def));
    t.Step(25);
    EXPECT_NEAR(1.0f, puck->m_LinearVelocity.x, 0.05f) << "force limited";
    t.Step(30);
    EXPECT_NEAR(0.0f, puck->m_LinearVelocity.x, 1e-4f);
    EXPECT_NEAR(0.0f, puck->m_AngularVelocity, 1e-4f);
}

TEST(k2MotorJoint, DrivesBodyBToTheOffset)
{
    SolverTestWorld t(Vector2f(0, 0));
    k2RigidBody* a = t.Body(k2Body_Static, Vector2f(1, 1));
    k2RigidBody* b = t.Box(k2Body_Dynamic, Vector2f(0, 0), 0.5f, 0.5f);
    k2MotorJointDef def;
    def.bodyA = a;
    def.bodyB = b;
    def.linearOffset = Vector2f(2, 0);
    def.angularOffset = 0.5f;
    def.maxForce = 100.0f;
    def.maxTorque = 100.0f;
    ASSERT_NE(nullptr, t.world->CreateJoint(&def));
    t.Step(200);
    EXPECT_NEAR(3.0f, b->GetPosition().x, 0.01f);
    EXPECT_NEAR(1.0f, b->GetPosition().y, 0.01f);
    EXPECT_NEAR(0.5f, b->GetAngle(), 0.01f);
}

TEST(k2Joint, GearNeedsJointKindsThisBuildDoesNotHave)
{
    SolverTestWorld t;
    k2RigidBody* a = t.Body(k2Body_Static, Vector2f(0, 0));
    k2RigidBody* b = t.Circle(k2Body_Dynamic, Vector2f(0, 0), 0.5f);
    k2JointDefBase gear;
    gear.kind = k2Joint_Gear;
    gear.bodyA = a;
    gear.bodyB = b;
    EXPECT_EQ(nullptr, t.world->CreateJoint(&gear));
}
