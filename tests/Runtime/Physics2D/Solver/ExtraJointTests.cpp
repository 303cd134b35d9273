/*
 * Builds one small world per joint kind, disturbs the bodies, steps for a few seconds or less, and
 * compares the result with the constraint worked out by hand. Bodies come first, then the
 * definition that points to them, and CreateJoint returns the joint, or null when the definition
 * cannot be used. The gear is built on two joints that already exist, so its tests create those
 * before it. With a step of 0.02, 50 steps are one second, which is how the expected speeds and
 * positions are derived.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "Runtime/Physics2D/Solver/k2ExtraJoints.h"
#include "Runtime/Physics2D/Solver/k2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/k2RevoluteJoint.h"
#include "tests/Runtime/Physics2D/Solver/SolverTestWorld.h"

// The kinds that no component creates: each holds the constraint its definition states.

TEST(k2PulleyJoint, KeepsTheSumOfItsLengths)
{
    SolverTestWorld t;
    k2RigidBody* a = t.Box(k2Body_Dynamic, Vector2f(-2, 5), 0.5f, 0.5f);
    k2RigidBody* b = t.Box(k2Body_Dynamic, Vector2f(2, 4), 0.5f, 0.5f);
    b->m_ShapeList->m_Density = 2.0f; // heavier side, so the pulley moves
    // Changing the density does not touch the body's mass by itself, so it has to be recomputed
    // before the pulley is created.
    b->RecomputeMass();
    k2PulleyJointDef def;
    def.bodyA = a;
    def.bodyB = b;
    def.groundAnchorA = Vector2f(-2, 10);
    def.groundAnchorB = Vector2f(2, 10);
    // These are the starting distances from the bodies to their ground anchors, 10 - 5 and 10 - 4.
    // With ratio 1 the pulley keeps lengthA + lengthB at 11.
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
    // Scaling the limit by the mass allows the same acceleration whatever the box weighs.
    def.maxForce = 1000.0f * box->m_Mass;
    k2Joint* joint = t.world->CreateJoint(&def);
    ASSERT_NE(nullptr, joint);
    // The target in the definition fixes which point of the box is grabbed, so the pull has to be
    // started by moving the target afterwards. The cast is valid because the joint was made from a
    // mouse definition.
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
    // The beam is centred at x = 1 with half length 1, so this is its left end, which lies on the
    // wall's origin.
    def.localAnchorB = Vector2f(-1, 0);
    ASSERT_NE(nullptr, t.world->CreateJoint(&def));
    t.Step(100);
    // Two seconds of gravity act on the free beam. Its welded end, taken back to world space, must
    // still be at the origin.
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
    // 25 steps are 0.5 s, so the speed falls from 2 to 2 - 2 * 0.5 = 1. Friction that ignored its
    // limit would have stopped the puck by now.
    t.Step(25);
    EXPECT_NEAR(1.0f, puck->m_LinearVelocity.x, 0.05f) << "force limited";
    // The total is now 1.1 s, just past the stopping time of 1 s. A speed near 0 also shows that
    // friction does not push the puck backwards.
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
    // The offset is measured from body A, which stands at (1, 1) without rotation, so B should end
    // at (3, 1) with angle 0.5.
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

// Two wheels on hinges to the ground, or a wheel and a slider (a rack): the gear holds
// coordinate 1 + ratio x coordinate 2 where it was, whichever body is pushed.
TEST(k2GearJoint, TiesTheCoordinatesOfTwoJoints)
{
    // One row per combination: what names it in failure messages, slider picks the second joint's
    // kind, and ratio is passed to the gear.
    struct Case
    {
        const char* what;
        bool slider;
        float ratio;
    };
    const Case cases[] = {
        {"two hinges", false, 2.0f},
        {"two hinges, opposite", false, -0.5f},
        {"hinge and slider", true, 3.0f},
    };
    for (const Case& c : cases)
    {
        SolverTestWorld t(Vector2f(0, 0));
        k2RigidBody* ground = t.Body(k2Body_Static, Vector2f(0, 0));
        k2RigidBody* wheel = t.Circle(k2Body_Dynamic, Vector2f(-2, 0), 0.5f);
        k2RigidBody* other = c.slider ? t.Box(k2Body_Dynamic, Vector2f(2, 0), 0.5f, 0.25f) : t.Circle(k2Body_Dynamic, Vector2f(2, 0), 0.5f);
        k2RevoluteJointDef hinge;
        hinge.bodyA = ground;
        hinge.bodyB = wheel;
        // The anchor on the ground matches the wheel's centre, so the hinge starts satisfied and
        // its angle starts at 0.
        hinge.localAnchorA = Vector2f(-2, 0);
        k2Joint* first = t.world->CreateJoint(&hinge);
        k2Joint* second = nullptr;
        if (c.slider)
        {
            k2PrismaticJointDef slide;
            slide.bodyA = ground;
            slide.bodyB = other;
            slide.localAnchorA = Vector2f(2, 0);
            slide.localAxisA = Vector2f(1, 0);
            second = t.world->CreateJoint(&slide);
        }
        else
        {
            // Copying the first hinge keeps the ground as body A; the other body and its anchor
            // are then replaced.
            k2RevoluteJointDef hinge2 = hinge;
            hinge2.bodyB = other;
            hinge2.localAnchorA = Vector2f(2, 0);
            second = t.world->CreateJoint(&hinge2);
        }
        ASSERT_NE(nullptr, first);
        ASSERT_NE(nullptr, second);
        k2GearJointDef def;
        def.joint1 = first;
        def.joint2 = second;
        def.ratio = c.ratio;
        k2Joint* gear = t.world->CreateJoint(&def);
        ASSERT_NE(nullptr, gear) << c.what;
        // The definition names no bodies. The gear takes them from the two joints, using the body
        // B of each.
        EXPECT_EQ(wheel, gear->GetBodyA()) << c.what;
        EXPECT_EQ(other, gear->GetBodyB()) << c.what;

        // Just the wheel gets a push, so movement of the other body has to come through the gear.
        wheel->m_AngularVelocity = 1.0f;
        t.Step(50);
        // The slider starts at x = 2, so its coordinate is the distance from there; a hinge uses
        // the angle.
        const float coordinate2 = c.slider ? other->GetPosition().x - 2.0f : other->GetAngle();
        // Both coordinates start at 0, so the sum must stay 0. With ratio 2, for example, a wheel
        // angle of 0.4 needs the other at -0.2.
        EXPECT_NEAR(0.0f, wheel->GetAngle() + c.ratio * coordinate2, 1e-3f) << c.what;
        // Without these two checks a gear that locked both bodies would also satisfy the sum.
        EXPECT_GT(std::fabs(coordinate2), 0.05f) << c.what << ": the second body was driven";
        EXPECT_GT(std::fabs(wheel->GetAngle()), 0.05f) << c.what << ": the wheel kept turning";
        // The gear goes first, while the two joints it was built on still exist.
        t.world->RemoveJoint(gear);
    }
}

TEST(k2GearJoint, NeedsTwoHingesOrSlidersAndLeavesThePoolAsItWas)
{
    SolverTestWorld t;
    k2RigidBody* ground = t.Body(k2Body_Static, Vector2f(0, 0));
    k2RigidBody* a = t.Circle(k2Body_Dynamic, Vector2f(0, 0), 0.5f);
    k2RigidBody* b = t.Circle(k2Body_Dynamic, Vector2f(3, 0), 0.5f);
    k2RevoluteJointDef hinge;
    hinge.bodyA = ground;
    hinge.bodyB = a;
    k2Joint* first = t.world->CreateJoint(&hinge);
    hinge.bodyB = b;
    hinge.localAnchorA = Vector2f(3, 0);
    k2Joint* second = t.world->CreateJoint(&hinge);
    // A rope is a valid joint on its own, so the refusal below is due to its kind and not to a
    // failed creation.
    k2RopeJointDef rope = RopeJointDef(a, b, 5.0f);
    k2Joint* notGeared = t.world->CreateJoint(&rope);
    ASSERT_NE(nullptr, notGeared);

    k2GearJointDef def;
    // The bodies are set, which leaves the missing joints as the reason for the null result.
    def.bodyA = a;
    def.bodyB = b;
    EXPECT_EQ(nullptr, t.world->CreateJoint(&def)) << "no joints";
    def.joint1 = first;
    def.joint2 = notGeared;
    EXPECT_EQ(nullptr, t.world->CreateJoint(&def)) << "a rope has no coordinate to gear";

    def.joint2 = second;
    // One full cycle runs before the count is taken, so any chunk that a gear needs has already
    // been allocated. Growth after that would mean blocks are not being returned.
    t.world->RemoveJoint(t.world->CreateJoint(&def));
    const int chunks = t.world->m_Pool.GetChunkCount();
    for (int i = 0; i < 100; i++)
        t.world->RemoveJoint(t.world->CreateJoint(&def));
    EXPECT_EQ(chunks, t.world->m_Pool.GetChunkCount());
    // The two hinges and the rope remain; neither the refused gears nor the removed ones may be
    // counted.
    EXPECT_EQ(3, t.world->GetJointCount());
}
