/*
 * Checks contact solving and islands at two levels. Some tests build a k2ContactImpulseSolver by
 * hand over a copy of two bodies' state and look at the terms it prepares; the others run whole
 * steps and look at positions, velocities and sleep. The hand-built ones first advance the world
 * by a step of 0, which yields a contact without moving anything, then call HandSolve::Load,
 * construct the solver and prepare its terms, in that order. The last test covers the small matrix
 * helpers.
 */
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Physics2D/Solver/k2Tunables.h"
#include "tests/Runtime/Physics2D/Solver/SolverTestWorld.h"

namespace
{
    // Builds a contact solver for the world's island-less contacts by hand: bodies at island
    // indexes 0 and 1, their current state in the arrays.
    struct HandSolve
    {
        // Indexed by m_IslandIndex, which Load sets to 0 and 1 to match. The solver works on these
        // arrays and not on the bodies.
        k2SolverPosition positions[2];
        k2SolverVelocity velocities[2];
        // Handed to the solvers as a plain pointer, so the HandSolve must be declared before them;
        // it is then destroyed after them.
        k2FrameStack* stack = new k2FrameStack;
        ~HandSolve() { delete stack; }

        // Overwrites both slots and the bodies' island indexes. Call it before constructing a
        // solver for a pair, and do not go on using a solver built for an earlier pair afterwards.
        void Load(k2RigidBody* a, k2RigidBody* b)
        {
            k2RigidBody* bodies[2] = {a, b};
            for (int i = 0; i < 2; i++)
            {
                bodies[i]->m_IslandIndex = i;
                positions[i].c = bodies[i]->m_Sweep.c;
                positions[i].a = bodies[i]->m_Sweep.a;
                velocities[i].v = bodies[i]->m_LinearVelocity;
                velocities[i].w = bodies[i]->m_AngularVelocity;
            }
        }
    };

    k2StepParams Step(float dt = 0.02f)
    {
        // Warm starting is off, so impulses left in the contact by earlier steps cannot influence
        // the prepared terms. The ratio of 1 stands for an unchanged step.
        k2StepParams step;
        step.dt = dt;
        step.inv_dt = 1.0f / dt;
        step.dtRatio = 1.0f;
        step.velocityIterations = 8;
        step.positionIterations = 3;
        step.warmStarting = false;
        return step;
    }
}

TEST(k2ContactImpulseSolver, RestitutionNeedsTheThresholdSpeed)
{
    // One speed on each side of the threshold of 1. At 2.0 the bias is the full approach speed,
    // 2.0; at 0.5 it is 0, so slow contacts come to rest instead of bouncing forever.
    for (float speed : {0.5f, 2.0f})
    {
        SolverTestWorld t(Vector2f(0, 0));
        k2RigidBody* ground = t.Box(k2Body_Static, Vector2f(0, -0.5f), 5, 0.5f);
        // With radius 0.5 and its centre at 0.49, the ball reaches 0.01 into the ground, whose top
        // is at y = 0, so the contact is touching from the start.
        k2RigidBody* ball = t.Body(k2Body_Dynamic, Vector2f(0, 0.49f));
        k2CircleShape circle;
        circle.m_Radius = 0.5f;
        t.AddShape(ball, circle, 0.4f, 1.0f);
        ball->SetLinearVelocity(Vector2f(0, -speed));
        t.world->Advance(0.0f, 8, 3); // creates and refreshes the contact, solves nothing
        k2Contact* contact = t.world->GetContactList();
        ASSERT_TRUE(contact->IsTouching());

        HandSolve hand;
        // The bodies are taken from the contact, since its order of A and B need not be the order
        // in which the test created them.
        hand.Load(contact->GetShapeA()->GetBody(), contact->GetShapeB()->GetBody());
        k2ContactImpulseSolver solver(Step(), &contact, 1, hand.positions, hand.velocities, hand.stack);
        solver.PrepareVelocityTerms();
        EXPECT_NEAR(speed > 1.0f ? speed : 0.0f, solver.m_VelocityTerms[0].points[0].velocityBias, 1e-5f) << speed;
        (void)ground;
    }
}

TEST(k2ContactImpulseSolver, NearlySingularPairSolvesOnePoint)
{
    // A box that may not rotate, on static ground: neither body turns, so both points push the
    // same single degree of freedom and K is singular.
    SolverTestWorld t(Vector2f(0, 0));
    RecordingListener listener;
    t.world->AttachContactListener(&listener);
    t.Box(k2Body_Static, Vector2f(0, -0.5f), 5, 0.5f);
    k2RigidBody* sliver = t.Box(k2Body_Dynamic, Vector2f(0, 0.51f), 0.5f, 0.5f);
    // Without rotation both points see only the inverse mass, so the four entries of K are equal
    // and its determinant is 0. The pair cannot be solved as a block, and one point is dropped.
    sliver->ChangeFixedRotation(true);
    sliver->SetMaySleep(false);
    t.world->Advance(0.0f, 8, 3);
    k2Contact* contact = t.world->GetContactList();
    ASSERT_EQ(2, contact->GetManifold().pointCount);

    HandSolve hand;
    hand.Load(contact->GetShapeA()->GetBody(), contact->GetShapeB()->GetBody());
    k2ContactImpulseSolver solver(Step(), &contact, 1, hand.positions, hand.velocities, hand.stack);
    solver.PrepareVelocityTerms();
    EXPECT_EQ(1, solver.m_VelocityTerms[0].pointCount);

    // A normal box keeps both.
    SolverTestWorld u(Vector2f(0, 0));
    u.Box(k2Body_Static, Vector2f(0, -0.5f), 5, 0.5f);
    // This box can turn. Its points lie 0.5 to either side of the centre and its inertia is m / 6,
    // so K has 2.5 / m on the diagonal and -0.5 / m beside it. The determinant is 6 / m^2, well
    // away from 0.
    u.Box(k2Body_Dynamic, Vector2f(0, 0.51f), 0.5f, 0.5f);
    u.world->Advance(0.0f, 8, 3);
    k2Contact* boxContact = u.world->GetContactList();
    hand.Load(boxContact->GetShapeA()->GetBody(), boxContact->GetShapeB()->GetBody());
    k2ContactImpulseSolver boxSolver(Step(), &boxContact, 1, hand.positions, hand.velocities, hand.stack);
    boxSolver.PrepareVelocityTerms();
    EXPECT_EQ(2, boxSolver.m_VelocityTerms[0].pointCount);

    // Solved in a step, the report carries one point.
    t.Step();
    // An assertion that ends the test, because back() on an empty list of events would be
    // undefined.
    ASSERT_GT(listener.Count('A'), 0);
    EXPECT_EQ(1, listener.events.back().reportCount);
}

TEST(k2SolverIsland, MotionPerStepIsLimited)
{
    SolverTestWorld t(Vector2f(0, 0));
    k2RigidBody* fast = t.Box(k2Body_Dynamic, Vector2f(0, 0), 0.5f, 0.5f);
    fast->SetLinearVelocity(Vector2f(7500, 0)); // 150 units in a step of 0.02
    // The motion of 150 is cut to 100 by scaling the velocity with 100 / 150, which turns 7500
    // into 5000.
    t.Step();
    EXPECT_NEAR(100.0f, fast->GetPosition().x, 1e-3f);
    EXPECT_NEAR(5000.0f, fast->m_LinearVelocity.x, 1e-2f) << "the scaled velocity is written back";
}

TEST(k2SolverIsland, BodyThatMayNotSleepKeepsItsIslandAwake)
{
    SolverTestWorld t;
    t.Box(k2Body_Static, Vector2f(0, -0.5f), 5, 0.5f);
    // The boxes rest on one another and so share an island. Box a is allowed to sleep, and only
    // its neighbour b prevents it during these 200 steps, four seconds.
    k2RigidBody* a = t.Box(k2Body_Dynamic, Vector2f(0, 0.515f), 0.5f, 0.5f);
    k2RigidBody* b = t.Box(k2Body_Dynamic, Vector2f(0, 1.53f), 0.5f, 0.5f);
    b->SetMaySleep(false);
    t.Step(200);
    EXPECT_TRUE(a->IsAwake());
    EXPECT_TRUE(b->IsAwake());
}

TEST(k2SolverIsland, StaticBodiesSleepWithTheIslandButAreNotMoved)
{
    SolverTestWorld t;
    k2RigidBody* ground = t.Box(k2Body_Static, Vector2f(0, -0.5f), 5, 0.5f);
    k2RigidBody* box = t.Box(k2Body_Dynamic, Vector2f(0, 0.515f), 0.5f, 0.5f);
    // Ends as soon as the box sleeps and gives up after 100 steps, so a box that stays awake fails
    // the test instead of hanging it.
    for (int i = 0; i < 100 && box->IsAwake(); i++)
        t.Step();
    EXPECT_FALSE(box->IsAwake());
    EXPECT_FALSE(ground->IsAwake());
    EXPECT_EQ(Vector2f(0, -0.5f), ground->GetPosition());
}

TEST(k2SolverIsland, OnePositionIterationCorrectsAtMostTheLimit)
{
    SolverTestWorld t(Vector2f(0, 0));
    t.Box(k2Body_Static, Vector2f(0, -0.5f), 5, 0.5f);
    // The box's lower face is at -0.5, an overlap of 0.5, which is more than one iteration may
    // correct. The bound below is that limit, 0.2, plus whatever the remaining velocity adds in
    // one step.
    k2RigidBody* box = t.Box(k2Body_Dynamic, Vector2f(0, 0.0f), 0.5f, 0.5f); // half sunk
    t.world->Advance(0.02f, 1, 1);
    EXPECT_LE(box->GetPosition().y, 0.2f + 0.02f * std::fabs(box->m_LinearVelocity.y) + 1e-4f);
    EXPECT_GT(box->GetPosition().y, 0.0f);
}

TEST(k2SolverIsland, UnsolvedPositionsKeepTheIslandAwake)
{
    // A box held half sunk (zero position iterations never succeed) never sleeps, although it
    // does not move.
    SolverTestWorld t(Vector2f(0, 0));
    t.Box(k2Body_Static, Vector2f(0, -0.5f), 5, 0.5f);
    k2RigidBody* box = t.Box(k2Body_Dynamic, Vector2f(0, 0.0f), 0.5f, 0.5f);
    // The box in the sleep test above is asleep within the same 100 steps, so the time at rest is
    // long enough here too; the unsolved overlap is what keeps this one awake.
    for (int i = 0; i < 100; i++)
        t.world->Advance(0.02f, 8, 0);
    EXPECT_TRUE(box->IsAwake());
}

TEST(k2SmallMatrices, SingularSystemsGiveZeros)
{
    // The second column is twice the first, so the determinant is 1 * 4 - 2 * 2 = 0. The inverse
    // must then be zeros and not infinities, which would spread through the solver.
    k2Mat22 singular;
    singular.ex = Vector2f(1, 2);
    singular.ey = Vector2f(2, 4);
    const k2Mat22 inverse = k2InvertMat22(singular);
    EXPECT_EQ(Vector2f(0, 0), inverse.ex);

    k2Mat33 m;
    m.ex = k2Vec3(2, 0, 0);
    m.ey = k2Vec3(0, 4, 0);
    m.ez = k2Vec3(0, 0, 8);
    // With 2, 4 and 8 on the diagonal, the right side (2, 4, 8) gives (1, 1, 1), and the inverses
    // are 1/4 = 0.25 and 1/8 = 0.125. The Block22 variants use only the upper left 2 x 2 part, so
    // the inverse has 0 in the third place.
    const k2Vec3 x = k2SolveMat33(m, k2Vec3(2, 4, 8));
    EXPECT_NEAR(1.0f, x.x, 1e-6f);
    EXPECT_NEAR(1.0f, x.z, 1e-6f);
    const Vector2f y = k2SolveMat33Block22(m, Vector2f(2, 4));
    EXPECT_EQ(Vector2f(1, 1), y);
    const k2Mat33 inv = k2InvertSymMat33(m);
    EXPECT_NEAR(0.125f, inv.ez.z, 1e-7f);
    const k2Mat33 block = k2InvertMat33Block22(m);
    EXPECT_NEAR(0.25f, block.ey.y, 1e-7f);
    EXPECT_EQ(0.0f, block.ez.z);
}
