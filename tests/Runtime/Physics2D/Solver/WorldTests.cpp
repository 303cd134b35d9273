/*
 * Drives whole worlds through stepping, body and joint changes, ray casts and bounds queries, and
 * checks the bookkeeping around the solver rather than exact motion. Listeners and callbacks
 * defined here record what the world reports or call back into it while it is locked. Several
 * tests step first so that contacts exist, make one change, then look both before and after the
 * next step, because some effects are immediate and others wait for a step.
 */
#include <gtest/gtest.h>
#include "tests/Runtime/Physics2D/Solver/SolverTestWorld.h"

TEST(k2SimWorld, ZeroStepUpdatesContactsButSolvesNothing)
{
    SolverTestWorld t;
    RecordingListener listener;
    t.world->AttachContactListener(&listener);
    t.Box(k2Body_Static, Vector2f(0, -0.5f), 5, 0.5f);
    k2RigidBody* box = t.Box(k2Body_Dynamic, Vector2f(0, 0.5f), 0.5f, 0.5f);
    // The first step makes the contact and leaves an inverse step of 1 / 0.02 = 50 for the zero
    // step to preserve.
    t.Step();
    const float inverseStep = t.world->GetPreviousInverseStep();
    EXPECT_EQ(50.0f, inverseStep);
    box->ApplyForceToCenter(Vector2f(100, 0));
    const Vector2f before = box->GetPosition();
    // Dropping the first step's events makes the counts below belong to the zero step alone.
    listener.events.clear();
    t.world->Advance(0.0f, 8, 3);
    EXPECT_EQ(before, box->GetPosition());
    // A zero step has no usable inverse, so the last real one is kept.
    EXPECT_EQ(inverseStep, t.world->GetPreviousInverseStep());
    EXPECT_EQ(Vector2f(0, 0), box->m_Force) << "forces are cleared whatever the step";
    EXPECT_EQ(0, listener.Count('A'));
    EXPECT_EQ(1, listener.Count('P')) << "the contact was refreshed";
}

TEST(k2SimWorld, AWorldOfStaticBodiesStepsAsASolvedOne)
{
    SolverTestWorld t;
    k2RigidBody* ground = t.Box(k2Body_Static, Vector2f(0, -0.5f), 5, 0.5f);
    // The block is created away from the ground and then moved, so its proxy has to follow the
    // teleport even though no body here is ever solved.
    k2RigidBody* block = t.Box(k2Body_Static, Vector2f(20, 0), 0.5f, 0.5f);
    block->Teleport(Vector2f(0, 0.5f), 0.0f); // onto the ground: static shapes never pair
    t.Step(3, 0.01f);
    // The inverse step is recorded as 1 / 0.01 although there was nothing to solve.
    EXPECT_EQ(100.0f, t.world->GetPreviousInverseStep());
    EXPECT_EQ(0, t.world->GetContactCount());
    EXPECT_FALSE(t.world->IsLocked());
    // An island mark left behind on the ground would keep it out of islands built in later steps.
    EXPECT_EQ(0u, ground->m_Flags & k2RigidBody::kIslandFlag);
    // A body added afterwards meets the static shapes where they now are.
    k2RigidBody* box = t.Box(k2Body_Dynamic, Vector2f(0, 1.5f), 0.25f, 0.25f);
    ASSERT_NE(nullptr, box);
    t.Step(60);
    EXPECT_EQ(1, t.world->GetContactCount());
    // The block's top is now at y = 1 and the box is 0.25 above its own base, so it rests near
    // 1.25. Had the block's old place been used, it would have dropped towards the ground.
    EXPECT_NEAR(1.25f, box->GetPosition().y, 0.02f) << "resting on the moved block";
}

TEST(k2SimWorld, OperationsAreRefusedWhileLocked)
{
    SolverTestWorld t;
    // BeforeSolve is called in the middle of a step, when the world is locked. Each operation must
    // then return null or leave its target unchanged.
    struct LockedProbe : k2ContactListener
    {
        k2SimWorld* world;
        k2RigidBody* body;
        bool probed = false;
        void BeforeSolve(k2Contact*, const k2ContactManifold*) override
        {
            // The callback comes again for later contacts and steps, and one round of checks is
            // enough.
            if (probed)
                return;
            probed = true;
            k2BodySetup setup;
            EXPECT_EQ(nullptr, world->AddBody(setup));
            k2CircleShape circle;
            circle.m_Radius = 1.0f;
            k2ShapeInstanceSetup shape;
            shape.shape = &circle;
            EXPECT_EQ(nullptr, body->AddShape(shape));
            k2DistanceJointDef def;
            def.bodyA = def.bodyB = body;
            EXPECT_EQ(nullptr, world->CreateJoint(&def));
            world->RemoveBody(body);
            // Reading the body after RemoveBody works because the removal was refused.
            const Vector2f p = body->GetPosition();
            body->Teleport(Vector2f(100, 100), 0.0f);
            EXPECT_EQ(p, body->GetPosition());
            body->ChangeKind(k2Body_Static);
            EXPECT_EQ(k2Body_Dynamic, body->GetKind());
        }
    } probe;
    t.Box(k2Body_Static, Vector2f(0, -0.5f), 5, 0.5f);
    // The probe's world and body pointers have no initial values, so both are set before the step
    // that can call it.
    probe.body = t.Box(k2Body_Dynamic, Vector2f(0, 0.5f), 0.5f, 0.5f);
    probe.world = t.world.get();
    t.world->AttachContactListener(&probe);
    t.Step();
    EXPECT_TRUE(probe.probed);
    // Still the ground and the box: nothing was added or removed from inside the callback.
    EXPECT_EQ(2, t.world->GetBodyCount());
    EXPECT_EQ(1, probe.body->m_ShapeCount);
    EXPECT_FALSE(t.world->IsLocked());
}

TEST(k2SimWorld, StaticBodyJoinsTwoIslandsInOneStep)
{
    SolverTestWorld t;
    RecordingListener listener;
    t.world->AttachContactListener(&listener);
    // The ground spans x from -20 to 20 and carries both boxes, which are too far apart to touch.
    // Both islands therefore need the same static body within one step.
    t.Box(k2Body_Static, Vector2f(0, -0.5f), 20, 0.5f);
    k2RigidBody* left = t.Box(k2Body_Dynamic, Vector2f(-10, 0.515f), 0.5f, 0.5f);
    k2RigidBody* right = t.Box(k2Body_Dynamic, Vector2f(10, 0.515f), 0.5f, 0.5f);
    t.Step(20);
    EXPECT_NEAR(0.515f, left->GetPosition().y, 0.003f);
    // A box without support would fall about 0.8 in these 20 steps, so the small tolerance shows
    // clearly whether the ground took part in each island.
    EXPECT_NEAR(0.515f, right->GetPosition().y, 0.003f) << "both islands were supported by the ground";
}

TEST(k2SimWorld, StaticBodyNeverSeedsAnIslandButAnAwakeKinematicDoes)
{
    SolverTestWorld t;
    k2RigidBody* kinematic = t.Box(k2Body_Kinematic, Vector2f(0, 0), 1, 1);
    kinematic->SetLinearVelocity(Vector2f(1, 0));
    // With no sleeping allowed, the kinematic body stays awake and keeps seeding its island. It
    // covers 1 · 10 · 0.02 = 0.2 units.
    kinematic->SetMaySleep(false);
    k2RigidBody* wall = t.Box(k2Body_Static, Vector2f(0, 5), 1, 1);
    wall->SetLinearVelocity(Vector2f(1, 0));
    t.Step(10);
    EXPECT_NEAR(0.2f, kinematic->GetPosition().x, 1e-5f);
    // The velocity given to the static wall must not move it.
    EXPECT_EQ(0.0f, wall->GetPosition().x);
}

TEST(k2SimWorld, JointWithoutCollideConnectedDropsTheContact)
{
    SolverTestWorld t;
    t.Box(k2Body_Static, Vector2f(0, -0.5f), 5, 0.5f);
    k2RigidBody* a = t.Box(k2Body_Dynamic, Vector2f(0, 0.515f), 0.5f, 0.5f);
    k2RigidBody* b = t.Box(k2Body_Dynamic, Vector2f(0, 1.53f), 0.5f, 0.5f);
    t.Step(2);
    // One contact is between the ground and a, the other between a and b.
    ASSERT_EQ(2, t.world->GetContactCount());
    // A length of 3 leaves the rope slack for bodies about 1 apart, so the joint affects filtering
    // here, not the motion.
    k2RopeJointDef def = RopeJointDef(a, b, 3.0f);
    k2Joint* joint = t.world->CreateJoint(&def);
    ASSERT_NE(nullptr, joint);
    // The joint is reachable from both bodies, so the answer must not depend on which of them is
    // asked.
    EXPECT_FALSE(a->MayCollideWith(b));
    EXPECT_FALSE(b->MayCollideWith(a));
    t.Step();
    // The contact that existed before the joint is gone after the next step, and the one with the
    // ground stays.
    EXPECT_EQ(1, t.world->GetContactCount());
    t.world->RemoveJoint(joint);
    EXPECT_EQ(0, t.world->GetJointCount());
    EXPECT_TRUE(a->MayCollideWith(b));
    t.Step(3);
    EXPECT_EQ(1, t.world->GetContactCount()) << "resting proxies do not move, so nothing searches the pair";
    // Removing the joint allows the pair again but does not look for it. New pairs are searched
    // from proxies marked as moved, which this call does for b's shape.
    b->m_ShapeList->RequestRefilter();
    t.Step();
    EXPECT_EQ(2, t.world->GetContactCount()) << "a proxy marked moved finds the pair again";
}

TEST(k2SimWorld, ChangingToStaticStopsAndDropsContacts)
{
    SolverTestWorld t;
    RecordingListener listener;
    t.world->AttachContactListener(&listener);
    t.Box(k2Body_Static, Vector2f(0, -0.5f), 5, 0.5f);
    k2RigidBody* box = t.Box(k2Body_Dynamic, Vector2f(0, 0.515f), 0.5f, 0.5f);
    box->SetLinearVelocity(Vector2f(1, 0));
    t.Step(2);
    box->ChangeKind(k2Body_Static);
    EXPECT_EQ(Vector2f(0, 0), box->m_LinearVelocity);
    EXPECT_EQ(0.0f, box->m_Mass);
    // The contact ends inside ChangeKind itself, with its event sent, and does not wait for a
    // step.
    EXPECT_EQ(1, listener.Count('E'));
    EXPECT_EQ(0, t.world->GetContactCount());
    box->ChangeKind(k2Body_Dynamic);
    // Turning dynamic again must also let the shape find its pairs anew, and one step is enough
    // for that.
    t.Step();
    EXPECT_EQ(1, t.world->GetContactCount());
}

TEST(k2SimWorld, TeleportNeitherWakesNorChangesVelocity)
{
    SolverTestWorld t(Vector2f(0, 0));
    k2RigidBody* box = t.Box(k2Body_Dynamic, Vector2f(0, 0), 0.5f, 0.5f);
    box->SetLinearVelocity(Vector2f(0, 0));
    // 40 steps are 0.8 s without motion, longer than the half second a body needs to be still
    // before it sleeps.
    for (int i = 0; i < 40; i++)
        t.Step();
    ASSERT_FALSE(box->IsAwake());
    box->Teleport(Vector2f(3, 4), 1.0f);
    EXPECT_FALSE(box->IsAwake());
    EXPECT_EQ(Vector2f(3, 4), box->GetPosition());
    EXPECT_EQ(Vector2f(0, 0), box->m_LinearVelocity);
    const k2Bounds& fat = t.world->m_Contacts.m_BroadPhase.GetFatBounds(box->m_ShapeList->m_Proxies[0].proxyId);
    // Turned by 1 radian, the unit box is about 1.38 wide and starts near x = 2.31. The limits
    // leave room for the margin of the fat bounds, but not for a stretch along the 3 units
    // travelled.
    EXPECT_GT(fat.lower.x, 2.0f);
    EXPECT_LT(fat.upper.x - fat.lower.x, 2.0f) << "no displacement stretch";
}

namespace
{
    struct RayRecorder : k2RayCastCallback
    {
        float answer; // < 0: ignore, 0: stop, 1: all, 2: clip to the hit
        std::vector<float> fractions;
        float OnRayHit(k2ShapeInstance*, const Vector2f&, const Vector2f&, float fraction) override
        {
            fractions.push_back(fraction);
            // The 2 is a marker private to this class. The cast receives the hit's own fraction
            // instead, which shortens the ray to that hit.
            return answer == 2.0f ? fraction : answer;
        }
    };
}

TEST(k2SimWorld, RayCallbackAnswersSteerTheCast)
{
    SolverTestWorld t(Vector2f(0, 0));
    // The boxes stand at x = 2, 5, 8, 11 and 14, so the near faces are at 1.5, 4.5 and so on along
    // a ray of 20 units.
    for (int i = 0; i < 5; i++)
        t.Box(k2Body_Static, Vector2f(float(i) * 3.0f + 2.0f, 0), 0.5f, 0.5f);
    auto cast = [&](float answer) {
        RayRecorder r;
        r.answer = answer;
        t.world->CastRay(&r, Vector2f(0, 0), Vector2f(20, 0));
        return r.fractions;
    };
    EXPECT_EQ(1u, cast(0.0f).size());
    EXPECT_EQ(5u, cast(1.0f).size());
    // Ignoring a hit leaves the ray at full length, so the count matches that of answer 1.
    EXPECT_EQ(5u, cast(-1.0f).size());
    const std::vector<float> clipped = cast(2.0f);
    ASSERT_FALSE(clipped.empty());
    // Hits need not arrive nearest first, so the number of reports is left open. After each clip a
    // further hit has to be closer than the one before.
    for (size_t i = 1; i < clipped.size(); i++)
        EXPECT_LT(clipped[i], clipped[i - 1]);
    EXPECT_NEAR(1.5f / 20.0f, clipped.back(), 1e-5f) << "the nearest box ends up reported";
}

TEST(k2SimWorld, QueryBoundsStopsWhenAsked)
{
    SolverTestWorld t(Vector2f(0, 0));
    for (int i = 0; i < 4; i++)
        t.Box(k2Body_Static, Vector2f(float(i), 0), 0.4f, 0.4f);
    struct Counter : k2QueryCallback
    {
        int found = 0;
        int stopAfter = 100;
        // Counting comes before the comparison, so a limit of 1 returns false on the first shape
        // and ends the query with found at 1.
        bool OnShapeFound(k2ShapeInstance*) override { return ++found < stopAfter; }
    } all, one;
    k2Bounds box;
    box.lower = Vector2f(-1, -1);
    box.upper = Vector2f(5, 1);
    t.world->QueryBounds(&all, box);
    EXPECT_EQ(4, all.found);
    one.stopAfter = 1;
    t.world->QueryBounds(&one, box);
    EXPECT_EQ(1, one.found);
}

TEST(k2RigidBody, MassComesFromTheOwnerAndTriggersCarryNone)
{
    // Bodies and shapes share this owner type because both accessors cast the untyped pointer to
    // it.
    struct Owner
    {
        float m_Mass;
        bool m_IsTrigger;
    };
    k2OwnerAccess access;
    access.bodyMass = [](const void* owner) { return static_cast<const Owner*>(owner)->m_Mass; };
    access.isTrigger = [](const void* owner) { return static_cast<const Owner*>(owner)->m_IsTrigger; };
    // The accessors are set globally, so they must be in place before the shapes are added, as
    // mass is worked out then.
    k2SetOwnerAccess(access);

    SolverTestWorld t;
    Owner bodyOwner{3.0f, false};
    Owner trigger{0.0f, true};
    Owner solid{0.0f, false};
    k2BodySetup setup;
    setup.kind = k2Body_Dynamic;
    setup.owner = &bodyOwner;
    k2RigidBody* body = t.world->AddBody(setup);

    k2CircleShape circle;
    circle.m_Radius = 2.0f;
    circle.m_Center = Vector2f(1, 0);
    k2ShapeInstanceSetup shape;
    shape.shape = &circle;
    shape.density = 1.0f;
    shape.owner = &trigger;
    body->AddShape(shape);
    // The mass comes from the body's owner: density 1 over an area of 4π would have given about
    // 12.6.
    EXPECT_EQ(3.0f, body->m_Mass);
    EXPECT_EQ(1.0f, body->m_Inertia) << "only a trigger: inertia 1";
    // The trigger sits at (1, 0), yet it does not pull the centre of mass away from the origin.
    EXPECT_EQ(Vector2f(0, 0), body->GetLocalCenter());

    // The setup holds a pointer to this circle, so the change applies to the next AddShape.
    circle.m_Center = Vector2f(0, 0);
    shape.owner = &solid;
    shape.density = 7.0f;
    body->AddShape(shape);
    EXPECT_EQ(3.0f, body->m_Mass);
    // With mass 3 and radius 2 this is 6. Density 7 would mean a mass of about 88, so here density
    // serves at most to share the owner's mass among shapes.
    EXPECT_NEAR(3.0f * 4.0f / 2.0f, body->m_Inertia, 1e-4f) << "m r² / 2 whatever the density";

    // Puts the default accessors back for tests that run later in the same process. The checks
    // above do not abort the test, so this is reached even when one fails.
    k2SetOwnerAccess(k2OwnerAccess());
}
