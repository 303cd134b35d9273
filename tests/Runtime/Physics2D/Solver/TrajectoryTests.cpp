/*
 * Runs whole simulations and compares the motion with results known from mechanics or from the
 * solver's own settings. Each test builds a fresh world, advances it in steps of 0.02 s and
 * samples bodies after the step, so event times are known to one step unless interpolated.
 * Tolerances leave room for the integrator's error, which makes step size and iteration counts
 * part of the expected values.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "tests/Runtime/Physics2D/Solver/SolverTestWorld.h"

TEST(k2Trajectory, FreeFallFollowsSemiImplicitEuler)
{
    // Velocity is updated before position, so after n steps the drop is g·dt²·n(n+1)/2. For 50
    // steps that is 9.81 · 0.0004 · 1275 = 5.0031, which leaves y = 4.9969. The continuous formula
    // would give 5.095, well outside the tolerance.
    SolverTestWorld t;
    k2RigidBody* box = t.Box(k2Body_Dynamic, Vector2f(0, 10), 0.5f, 0.5f);
    t.Step(50);
    EXPECT_NEAR(4.9969f, box->GetPosition().y, 0.0005f);
    EXPECT_NEAR(-9.81f, box->m_LinearVelocity.y, 0.001f);
}

TEST(k2Trajectory, BoxSettlesOnAStaticBoxAtTheSkinGapAndSleeps)
{
    SolverTestWorld t;
    t.Box(k2Body_Static, Vector2f(0, -0.5f), 5, 0.5f);
    k2RigidBody* box = t.Box(k2Body_Dynamic, Vector2f(0, 1.5f), 0.5f, 0.5f);
    float stoppedAt = -1.0f, asleepAt = -1.0f;
    for (int i = 1; i <= 250 && asleepAt < 0.0f; i++)
    {
        t.Step();
        // Low speed alone is not rest, so the box must also be near its resting height of about
        // 0.5.
        const bool still = std::fabs(box->m_LinearVelocity.y) <= 0.01f && box->GetPosition().y < 0.6f;
        if (still && stoppedAt < 0.0f)
            stoppedAt = i * 0.02f;
        // Any later movement restarts the measurement, so stoppedAt marks the start of the last
        // still spell, the one that leads to sleep.
        if (!still)
            stoppedAt = -1.0f;
        if (!box->IsAwake())
            asleepAt = i * 0.02f;
    }
    // The ground's top is at y = 0, so this is the space under the box's lower face.
    const float gap = box->GetPosition().y - 0.5f;
    EXPECT_NEAR(0.015f, gap, 0.002f);
    ASSERT_GT(asleepAt, 0.0f) << "the box falls asleep";
    ASSERT_GT(stoppedAt, 0.0f);
    EXPECT_NEAR(0.5f, asleepAt - stoppedAt, 0.1f);
}

// Ten unit boxes placed at their resting gap. The stack must not drift sideways or tip; it sags
// a little while the first, not yet warm-started steps propagate the support up a ten-body chain
// with 8 velocity iterations, and then holds and sleeps.
TEST(k2Trajectory, StackOfTenStaysPutAndSleeps)
{
    SolverTestWorld t;
    t.Box(k2Body_Static, Vector2f(0, -0.5f), 10, 0.5f);
    std::vector<k2RigidBody*> boxes;
    std::vector<Vector2f> start;
    for (int i = 0; i < 10; i++)
    {
        // Each level adds the box height of 1 and one gap of 0.015, which puts the tenth centre at
        // 9.65.
        const Vector2f p(0, 0.5f + 0.015f + float(i) * 1.015f);
        boxes.push_back(t.Box(k2Body_Dynamic, p, 0.5f, 0.5f, 0.6f));
        start.push_back(p);
    }
    float sideways = 0.0f, sag = 0.0f, turn = 0.0f;
    for (int step = 0; step < 500; step++)
    {
        t.Step();
        for (int i = 0; i < 10; i++)
        {
            // The peaks are taken over all 500 steps, since a stack that sways and comes back
            // would pass a check of the end state.
            sideways = std::max(sideways, std::fabs(boxes[i]->GetPosition().x - start[i].x));
            sag = std::max(sag, std::fabs(boxes[i]->GetPosition().y - start[i].y));
            turn = std::max(turn, std::fabs(boxes[i]->GetAngle()));
        }
    }
    EXPECT_LT(sideways, 0.02f);
    EXPECT_LT(turn, 0.02f);
    EXPECT_LT(sag, 0.04f);
    // The top box gathers the sag of all the levels below it, so it gets its own, tighter limit
    // once the stack has settled.
    const float finalSag = start[9].y - boxes[9]->GetPosition().y;
    EXPECT_LT(finalSag, 0.025f);
    for (k2RigidBody* b : boxes)
        EXPECT_FALSE(b->IsAwake());
}

TEST(k2Trajectory, RestitutionOneCircleBouncesBackToItsHeight)
{
    SolverTestWorld t;
    t.Box(k2Body_Static, Vector2f(0, -0.5f), 5, 0.5f);
    // The ball's lower point starts 2 m above the ground, and peak measures that same point, so
    // the two heights compare directly.
    k2RigidBody* ball = t.Circle(k2Body_Dynamic, Vector2f(0, 2.5f), 0.5f, 1.0f);
    bool bounced = false;
    float peak = 0.0f;
    for (int i = 0; i < 150; i++)
    {
        t.Step();
        if (ball->m_LinearVelocity.y > 0.0f)
            bounced = true;
        if (bounced)
            peak = std::max(peak, ball->GetPosition().y - 0.5f);
        // Moving down again after the bounce means the first peak has passed.
        if (bounced && ball->m_LinearVelocity.y < 0.0f)
            break;
    }
    ASSERT_TRUE(bounced);
    // The bounce is applied to the velocity at the end of the step in which the ball reached the
    // ground, so the ball gains about one step of travel at impact speed (0.13 m here).
    EXPECT_NEAR(2.0f, peak, 0.14f);
    EXPECT_GT(peak, 1.98f);
}

TEST(k2Trajectory, PendulumOnARigidDistanceJointSwingsWithTheSmallAnglePeriod)
{
    SolverTestWorld t;
    k2RigidBody* pivot = t.Body(k2Body_Static, Vector2f(0, 0));
    const float angle = 10.0f * 0.017453292f;
    k2RigidBody* bob = t.Circle(k2Body_Dynamic, Vector2f(std::sin(angle), -std::cos(angle)), 0.05f);
    k2DistanceJointDef def = DistanceJointDef(pivot, bob, 1.0f);
    ASSERT_NE(nullptr, t.world->CreateJoint(&def));

    // Time between the first and the third crossing of x = 0 is one period.
    std::vector<float> crossings;
    float previousX = bob->GetPosition().x;
    for (int i = 1; i <= 400 && crossings.size() < 3; i++)
    {
        t.Step();
        const float x = bob->GetPosition().x;
        // A sign change places the crossing inside this step, and a straight line between the
        // samples finds where: from 0.01 to -0.03 it is a quarter of the step. Without this the
        // times would be rounded to 0.02 s.
        if ((previousX > 0.0f) != (x > 0.0f))
            crossings.push_back((float(i - 1) + previousX / (previousX - x)) * 0.02f);
        previousX = x;
    }
    ASSERT_EQ(3u, crossings.size());
    // 2π·√(1/9.81) is about 2.006 s for a length of 1, and the tolerance is 2 percent.
    EXPECT_NEAR(2.006f, crossings[2] - crossings[0], 2.006f * 0.02f);
    EXPECT_NEAR(1.0f, Magnitude(bob->GetPosition()), 0.005f);
}

TEST(k2Trajectory, FastCircleTunnelsUnlessItIsABullet)
{
    for (bool bullet : {false, true})
    {
        SolverTestWorld t(Vector2f(0, 0));
        t.Box(k2Body_Static, Vector2f(0, 0), 0.05f, 5.0f);
        k2RigidBody* ball = t.Circle(k2Body_Dynamic, Vector2f(-4, 0), 0.1f);
        ball->SetBullet(bullet);
        // One step asks for 400 · 0.02 = 8 units of travel, from x = -4 to 4, so no step ends on
        // the 0.1 wide wall. Without gravity the path stays level.
        ball->SetLinearVelocity(Vector2f(400, 0));
        t.Step(5);
        if (bullet)
            EXPECT_LT(ball->GetPosition().x, -0.05f) << "the bullet stops in front of the wall";
        else
            EXPECT_GT(ball->GetPosition().x, 0.05f) << "a fast body that is not a bullet passes";
    }
}
