/*
 * Follows contacts through their life in a stepped world: creation, touching, solving, sleep and
 * removal. Each test builds its own world, places shapes so that the outcome is known, steps it,
 * and then reads the contact list or the events that a recording listener stored as letters. The
 * listener has to be attached before the first step, or early events are missed. The resting boxes
 * start 0.015 above the ground, within the combined skins of 0.02, so they touch from the first
 * step.
 */
#include <gtest/gtest.h>
#include "tests/Runtime/Physics2D/Solver/SolverTestWorld.h"

TEST(k2Contact, EdgesAndChainsNeverMeetEachOther)
{
    SolverTestWorld t(Vector2f(0, 0));
    RecordingListener listener;
    t.world->AttachContactListener(&listener);
    // Both bodies share one position and gravity is zero, so the edges coincide and the chain
    // crosses them for the whole test. The absence of contacts must then come from the shape kinds
    // and not from distance.
    k2RigidBody* a = t.Body(k2Body_Dynamic, Vector2f(0, 0));
    k2RigidBody* b = t.Body(k2Body_Dynamic, Vector2f(0, 0));
    k2EdgeShape edge;
    edge.Set(Vector2f(-1, 0), Vector2f(1, 0));
    k2ChainShape chain;
    const Vector2f points[] = {{0, -1}, {0, 1}, {1, 1}};
    chain.SetOpenChain(points, 3);
    t.AddShape(a, edge);
    t.AddShape(b, edge);
    t.AddShape(b, chain);
    t.Step(3);
    EXPECT_EQ(0, t.world->GetContactCount());
    EXPECT_TRUE(listener.events.empty());
}

TEST(k2Contact, PolygonComesFirstAndMaterialsMix)
{
    // Swapping which body holds the circle shows that the order of A and B follows the shape kinds
    // and not the order of creation.
    for (bool circleFirst : {true, false})
    {
        SolverTestWorld t(Vector2f(0, 0));
        k2CircleShape circle;
        circle.m_Radius = 0.5f;
        k2PolygonShape box;
        box.SetAsBox(0.5f, 0.5f);
        k2RigidBody* first = t.Body(k2Body_Dynamic, Vector2f(0, 0));
        k2RigidBody* second = t.Body(k2Body_Dynamic, Vector2f(0.9f, 0));
        k2ShapeInstance* c = t.AddShape(circleFirst ? first : second, circle, 0.4f, 0.0f);
        k2ShapeInstance* p = t.AddShape(circleFirst ? second : first, box, 0.9f, 0.5f);
        t.Step();
        ASSERT_EQ(1, t.world->GetContactCount());
        k2Contact* contact = t.world->GetContactList();
        EXPECT_EQ(p, contact->GetShapeA());
        EXPECT_EQ(c, contact->GetShapeB());
        // Friction mixes as the geometric mean, sqrt(0.4 * 0.9) = 0.6, while restitution takes the
        // larger value, 0.5 over 0.
        EXPECT_NEAR(0.6f, contact->m_Friction, 1e-6f);
        EXPECT_EQ(0.5f, contact->m_Restitution);
    }
}

TEST(k2Contact, SensorReportsBeginAndEndOnceAndIsNeverSolved)
{
    SolverTestWorld t(Vector2f(0, 0));
    RecordingListener listener;
    t.world->AttachContactListener(&listener);
    k2RigidBody* ground = t.Box(k2Body_Static, Vector2f(0, 0), 1, 1);
    (void)ground;
    k2RigidBody* probe = t.Body(k2Body_Dynamic, Vector2f(-3, 0));
    k2CircleShape circle;
    circle.m_Radius = 0.25f;
    t.AddShape(probe, circle, 0.4f, 0.0f, true);
    probe->SetLinearVelocity(Vector2f(5, 0));
    probe->SetMaySleep(false);
    // At speed 5 and a step of 0.02 the probe travels 10 units, from x = -3 to 7. It enters and
    // fully leaves the box that spans -1 to 1, so one begin and one end are due.
    t.Step(100);
    EXPECT_EQ(1, listener.Count('B'));
    EXPECT_EQ(1, listener.Count('E'));
    EXPECT_EQ(0, listener.Count('P'));
    EXPECT_EQ(0, listener.Count('A'));
    EXPECT_NEAR(5.0f, probe->m_LinearVelocity.x, 1e-5f) << "passed through untouched";
}

TEST(k2Contact, SleepingPairKeepsItsManifold)
{
    SolverTestWorld t;
    t.Box(k2Body_Static, Vector2f(0, -0.5f), 5, 0.5f);
    k2RigidBody* box = t.Box(k2Body_Dynamic, Vector2f(0, 0.515f), 0.5f, 0.5f);
    // The limit keeps the test from hanging if the box never falls asleep; the assertion that
    // follows tells the two ways out of the loop apart.
    for (int i = 0; i < 200 && box->IsAwake(); i++)
        t.Step();
    ASSERT_FALSE(box->IsAwake());
    k2Contact* contact = t.world->GetContactList();
    ASSERT_NE(nullptr, contact);
    // This must be a copy, since a reference would show the later state and the comparison would
    // prove nothing.
    const k2ContactManifold before = contact->GetManifold();
    ASSERT_TRUE(contact->IsTouching());
    // Move the box away behind the solver's back: a sleeping pair is not refreshed.
    box->m_Pose.p.y = 5.0f;
    t.Step(3);
    EXPECT_TRUE(contact->IsTouching());
    EXPECT_EQ(before.pointCount, contact->GetManifold().pointCount);
    EXPECT_EQ(before.points[0].normalImpulse, contact->GetManifold().points[0].normalImpulse);
}

TEST(k2Contact, RemovingABodyEndsItsTouchingContactsFirst)
{
    SolverTestWorld t;
    struct EndChecker : RecordingListener
    {
        // Starting at -1 tells a callback that never ran from one that saw zero contacts.
        int contactsAtEnd = -1;
        k2SimWorld* world = nullptr;
        void ContactEnded(k2Contact* c) override
        {
            // The base class still has to record the event, because Count('E') is read later.
            RecordingListener::ContactEnded(c);
            contactsAtEnd = world->GetContactCount();
        }
    } listener;
    // Set before any step, since ContactEnded dereferences it.
    listener.world = t.world.get();
    t.world->AttachContactListener(&listener);
    t.Box(k2Body_Static, Vector2f(0, -0.5f), 5, 0.5f);
    k2RigidBody* box = t.Box(k2Body_Dynamic, Vector2f(0, 0.515f), 0.5f, 0.5f);
    t.Step(2);
    ASSERT_EQ(1, t.world->GetContactCount());
    t.world->RemoveBody(box);
    EXPECT_EQ(1, listener.Count('E'));
    EXPECT_EQ(1, listener.contactsAtEnd) << "the contact still exists when its end is reported";
    EXPECT_EQ(0, t.world->GetContactCount());
    EXPECT_EQ(1, t.world->GetBodyCount());
}

TEST(k2Contact, ImpulsesCarryOverByFeatureKey)
{
    SolverTestWorld t;
    t.Box(k2Body_Static, Vector2f(0, -0.5f), 5, 0.5f);
    k2RigidBody* box = t.Box(k2Body_Dynamic, Vector2f(0, 0.515f), 0.5f, 0.5f);
    box->SetMaySleep(false);
    t.Step(10);
    k2Contact* contact = t.world->GetContactList();
    ASSERT_EQ(2, contact->GetManifold().pointCount);
    const float impulse = contact->GetManifold().points[0].normalImpulse;
    // For mass 1 the weight adds 9.81 * 0.02 = 0.196 of impulse per step, so each of the two
    // points holds about 0.098.
    EXPECT_NEAR(9.81f * 0.02f * 0.5f, impulse, 0.02f) << "each point carries half the weight";

    // Refresh by hand: the same features keep their impulses; a changed key starts at zero.
    contact->RefreshContact(nullptr);
    EXPECT_EQ(impulse, contact->GetManifold().points[0].normalImpulse);
    // Both stored keys are altered, so a recomputed point cannot find its old impulse under either
    // of them.
    contact->m_Manifold.points[0].id.key ^= 0xFF000000u;
    contact->m_Manifold.points[1].id.key ^= 0xFF000000u;
    contact->RefreshContact(nullptr);
    EXPECT_EQ(0.0f, contact->GetManifold().points[0].normalImpulse);
}

TEST(k2Contact, FilterGroupsAndMasks)
{
    k2ContactFilter filter;
    k2ShapeInstance a, b;
    EXPECT_TRUE(filter.AcceptsPair(&a, &b));
    // A shared negative group rejects the pair before the masks are considered.
    a.m_Filter.groupIndex = b.m_Filter.groupIndex = -2;
    EXPECT_FALSE(filter.AcceptsPair(&a, &b));
    a.m_Filter.groupIndex = b.m_Filter.groupIndex = 3;
    a.m_Filter.maskBits = 0;
    EXPECT_TRUE(filter.AcceptsPair(&a, &b)) << "a shared positive group overrides the masks";
    // The groups now differ, 3 against 0, so the masks decide, and a's empty mask rejects the
    // pair.
    b.m_Filter.groupIndex = 0;
    EXPECT_FALSE(filter.AcceptsPair(&a, &b));
}
