// The physics kit's bodies: one Bullet step per simulate/fetchResults, flags, forces, mass from
// shapes, kinematic moves and material combining in contacts.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <vector>
#include "substitutes/physicskit/PhysicsKit.h"
#include "tests/substitutes/physicskit/PhysicsKitTestSupport.h"

namespace
{
using namespace physicskit;
using namespace physicskittest;

// Steps small scenes of boxes and spheres under gravity and compares positions, velocities and
// reports with values worked out by hand. PoseAt and the fixture's helpers build actors and
// materials, and Step pairs each simulate with its fetchResults, so what a test reads afterwards
// is the state of a finished step. With the usual step of 0.02 s, 50 steps are one second. Later
// tests hand the scene a recorder of contacts and triggers, and check which events each step
// produces and in what order.
Mat34 PoseAt(float x, float y, float z, float angleZ = 0.0f)
{
    Mat34 pose;
    pose.setIdentity();
    const float c = std::cos(angleZ), s = std::sin(angleZ);
    pose.m[0] = c;
    pose.m[1] = -s;
    pose.m[3] = s;
    pose.m[4] = c;
    pose.t = Vec3{x, y, z};
    return pose;
}

class PhysicsKitBodyTest : public GravitySceneTest
{
protected:
    // A null body makes a static actor. The shape is taken by value because its material index is
    // overwritten here, so setting that index on the caller's description has no effect.
    Actor* Add(ShapeDesc shape, const Mat34& pose, const BodyDesc* body, uint16_t material = 0)
    {
        shape.materialIndex = material;
        ShapeDesc* shapes[1] = {&shape};
        ActorDesc actor;
        actor.globalPose = pose;
        actor.body = body;
        actor.shapes = shapes;
        actor.shapeCount = 1;
        return scene->createActor(actor);
    }
    static ShapeDesc Box(float hx, float hy, float hz)
    {
        ShapeDesc box(kShapeBox);
        box.dimensions = Vec3{hx, hy, hz};
        return box;
    }
    static ShapeDesc Sphere(float radius)
    {
        ShapeDesc sphere(kShapeSphere);
        sphere.radius = radius;
        return sphere;
    }
    // Uses one friction for static and dynamic and one combine mode for friction and restitution.
    // Returns the index that shapes refer to.
    uint16_t Material(float friction, float restitution, int combine)
    {
        MaterialDesc desc;
        desc.dynamicFriction = desc.staticFriction = friction;
        desc.restitution = restitution;
        desc.frictionCombineMode = desc.restitutionCombineMode = combine;
        return scene->createMaterial(desc)->getMaterialIndex();
    }
    // Results are fetched after each simulate, before the next begins. The fatal check leaves this
    // helper but not the calling test, which goes on to its own checks.
    void Step(int count = 1, float dt = 0.02f)
    {
        for (int i = 0; i < count; ++i)
        {
            scene->simulate(dt);
            ASSERT_TRUE(scene->fetchResults());
        }
    }
};

TEST_F(PhysicsKitBodyTest, AFallingSphereFollowsOneExactStepPerSimulate)
{
    BodyDesc body;
    body.mass = 1.0f;
    // Damping is cleared for rotation alone; the expected fall below also needs the default linear
    // damping to be zero.
    body.angularDamping = 0.0f;
    Actor* sphere = Add(Sphere(0.5f), PoseAt(0, 10, 0), &body);
    ASSERT_NE(sphere, nullptr);
    EXPECT_TRUE(sphere->isDynamic());
    EXPECT_EQ(scene->getNbDynamicShapes(), 1);
    EXPECT_FALSE(scene->fetchResults()) << "no step pending";
    for (int n = 1; n <= 50; ++n)
    {
        Step();
        // Each step updates the velocity first and moves by the new velocity, so step k falls k *
        // g * dt^2 and n steps add up to n(n + 1) / 2 of these. One step gives 10 - 0.003924;
        // fifty give 10 - 5.0031, slightly more than the 4.905 of continuous fall.
        const float expected = 10.0f - 9.81f * 0.02f * 0.02f * float(n * (n + 1)) / 2.0f;
        ASSERT_NEAR(sphere->getGlobalPosition().y, expected, 1e-4f) << "after step " << n;
    }
    EXPECT_NEAR(sphere->getLinearVelocity().y, -9.81f * 0.02f * 50.0f, 1e-3f);
}

TEST_F(PhysicsKitBodyTest, ABoxOnAThirtyDegreeSlopeSlidesWithoutFrictionAndRestsWithIt)
{
    const float angle = 3.14159265f / 6.0f;
    for (float friction : {0.0f, 0.6f})
    {
        // Slope and box share the material, so the combined friction is the value given here.
        const uint16_t material = Material(friction, 0.0f, kCombineMinimum);
        // The slope's surface passes through the origin; the box sits on it, 0.5 above.
        Actor* slope = Add(Box(20, 1, 2), PoseAt(0, 0, friction * 100.0f, angle), nullptr, material);
        // The slope's upward normal, (-0.5, 0.866) at 30 degrees. The slope box is centred on the
        // origin, so its half thickness of 1 and the box's 0.5 put the box's centre 1.5 along this
        // normal.
        const Vec3 normal{-std::sin(angle), std::cos(angle), 0.0f};
        BodyDesc body;
        body.mass = 1.0f;
        Actor* box = Add(Box(0.5f, 0.5f, 0.5f), PoseAt(normal.x * 1.5f, normal.y * 1.5f, friction * 100.0f, angle), &body, material);
        ASSERT_NE(box, nullptr);
        // Speeds are compared between two later moments, so what happens while contact is first
        // made does not disturb the measured acceleration.
        Step(10); // settle onto the surface
        const Vec3 v0 = box->getLinearVelocity();
        Step(25);
        const Vec3 v1 = box->getLinearVelocity();
        const float speed0 = std::sqrt(v0.x * v0.x + v0.y * v0.y), speed1 = std::sqrt(v1.x * v1.x + v1.y * v1.y);
        // Without friction the box gains g * sin(30) = 4.905 per second, measured over 25 steps or
        // 0.5 s. Friction holds it once it exceeds tan(30) = 0.577, which 0.6 does by a small
        // margin.
        if (friction == 0.0f)
            EXPECT_NEAR((speed1 - speed0) / 0.5f, 4.905f, 4.905f * 0.01f);
        else
            EXPECT_LT(speed1, 0.01f) << "friction 0.6 holds the box on 30 degrees";
        scene->releaseActor(*box);
        scene->releaseActor(*slope);
    }
}

TEST_F(PhysicsKitBodyTest, BouncinessOneWithCombineMaximumReturnsASphereNearlyToItsHeight)
{
    // Just the ball gets this material; the ground keeps material 0. The high bounce thus depends
    // on the ball's combine mode deciding for the pair.
    const uint16_t bouncy = Material(0.5f, 1.0f, kCombineMaximum);
    Add(Box(10, 1, 10), PoseAt(0, -1, 0), nullptr);
    BodyDesc body;
    body.mass = 1.0f;
    Actor* sphere = Add(Sphere(0.5f), PoseAt(0, 2.5f, 0), &body, bouncy);
    float lowest = 10.0f, peakAfterBounce = 0.0f;
    bool bounced = false;
    // Three seconds: the fall from a height of 2 takes about 0.64 s, which leaves ample time for
    // the way back up.
    for (int i = 0; i < 150; ++i)
    {
        Step();
        const float bottom = sphere->getGlobalPosition().y - 0.5f;
        lowest = std::min(lowest, bottom);
        if (sphere->getLinearVelocity().y > 0.0f)
            bounced = true;
        // The peak counts from the first upward motion on; otherwise the starting height of 2
        // would satisfy the check without a bounce.
        if (bounced)
            peakAfterBounce = std::max(peakAfterBounce, bottom);
    }
    EXPECT_TRUE(bounced);
    EXPECT_LT(lowest, 0.05f);
    EXPECT_GT(peakAfterBounce, 1.9f);
}

TEST_F(PhysicsKitBodyTest, ThreeStackedBoxesStayPutForTenSeconds)
{
    Add(Box(10, 1, 10), PoseAt(0, -1, 0), nullptr);
    BodyDesc body;
    body.mass = 1.0f;
    std::vector<Actor*> boxes;
    // The boxes start exactly touching, with centres at 0.5, 1.5 and 2.5, so any drift comes from
    // the solver and not from a drop.
    for (int i = 0; i < 3; ++i)
        boxes.push_back(Add(Box(0.5f, 0.5f, 0.5f), PoseAt(0, 0.5f + float(i), 0), &body));
    Step(500);
    for (int i = 0; i < 3; ++i)
    {
        const Vec3 p = boxes[size_t(i)]->getGlobalPosition();
        EXPECT_NEAR(p.x, 0.0f, 0.01f) << i;
        EXPECT_NEAR(p.y, 0.5f + float(i), 0.01f) << i;
        EXPECT_NEAR(p.z, 0.0f, 0.01f) << i;
    }
}

TEST_F(PhysicsKitBodyTest, FrozenAxesAndDisabledGravityHold)
{
    BodyDesc body;
    body.mass = 2.0f;
    body.flags = kBodyFrozenPosX | kBodyFrozenRotZ | kBodyDisableGravity;
    Actor* actor = Add(Box(0.5f, 0.5f, 0.5f), PoseAt(1, 5, 0), &body);
    // A velocity change ignores the mass of 2. Along z it gives 10 units per second, so ten steps
    // of 0.02 s cover 2.0; the equal push along x is held by the frozen axis.
    actor->addForce(Vec3{10, 0, 10}, kForceModeVelocityChange);
    actor->addTorque(Vec3{0, 0, 5}, kForceModeVelocityChange);
    Step(10);
    Vec3 p = actor->getGlobalPosition();
    EXPECT_FLOAT_EQ(p.x, 1.0f);
    EXPECT_FLOAT_EQ(p.y, 5.0f);
    EXPECT_NEAR(p.z, 2.0f, 1e-4f);
    EXPECT_FLOAT_EQ(actor->getAngularVelocity().z, 0.0f);
    // Gravity back on, position y not frozen: it falls; x stays.
    actor->clearBodyFlag(kBodyDisableGravity);
    // Five steps of gravity drop it by 9.81 * 0.0004 * 15 = 0.059, enough to tell from standing
    // still.
    Step(5);
    p = actor->getGlobalPosition();
    EXPECT_LT(p.y, 5.0f);
    EXPECT_FLOAT_EQ(p.x, 1.0f);
}

TEST_F(PhysicsKitBodyTest, ForceModesChangeVelocityByMassAndStep)
{
    struct Case
    {
        int mode;
        float expectedVelocity; // of a 2 kg body after one 0.02 s step under (4, 0, 0)
    };
    // The modes differ in whether they divide by mass and multiply by the step: force does both
    // (0.04), impulse divides by mass (2), velocity change does neither (4), acceleration
    // multiplies by the step (0.08). The smooth variants end at the same velocity as the plain
    // ones after a step.
    const Case cases[] = {{kForceModeForce, 4.0f / 2.0f * 0.02f},  {kForceModeImpulse, 2.0f},
                          {kForceModeVelocityChange, 4.0f},        {kForceModeSmoothImpulse, 2.0f},
                          {kForceModeSmoothVelocityChange, 4.0f}, {kForceModeAcceleration, 4.0f * 0.02f}};
    for (const Case& c : cases)
    {
        BodyDesc body;
        body.mass = 2.0f;
        body.flags = kBodyDisableGravity;
        Actor* actor = Add(Sphere(0.5f), PoseAt(0, 0, 0), &body);
        // The body is not rotated, so its local x is the world's x.
        actor->addLocalForce(Vec3{4, 0, 0}, c.mode);
        Step();
        EXPECT_NEAR(actor->getLinearVelocity().x, c.expectedVelocity, 1e-4f) << "mode " << c.mode;
        // Frees the origin for the next case's sphere, which would otherwise start inside this
        // one.
        scene->releaseActor(*actor);
    }
}

TEST_F(PhysicsKitBodyTest, AKinematicBodyMovedToATargetPushesADynamicOne)
{
    Add(Box(10, 1, 10), PoseAt(0, -1, 0), nullptr);
    BodyDesc kinematic;
    kinematic.mass = 1.0f;
    kinematic.flags = kBodyKinematic;
    Actor* pusher = Add(Box(0.5f, 0.5f, 0.5f), PoseAt(-2, 0.5f, 0), &kinematic);
    BodyDesc dynamic;
    dynamic.mass = 1.0f;
    Actor* pushed = Add(Box(0.5f, 0.5f, 0.5f), PoseAt(0, 0.5f, 0), &dynamic);
    Step(5);
    // The pusher moves 0.04 a step, from x = -2 to 0. The gap between the faces is 1.0, so contact
    // comes after about 25 steps. At the end its front face is at 0.5 and the pushed box's centre
    // must be near 1.0 or beyond.
    for (int i = 1; i <= 50; ++i)
    {
        Mat34 target = PoseAt(-2.0f + 0.04f * float(i), 0.5f, 0);
        // Sets a target for the coming step rather than moving at once, so it is given again
        // before each Step.
        pusher->moveGlobalPose(target);
        Step();
        ASSERT_NEAR(pusher->getGlobalPosition().x, target.t.x, 1e-5f) << "the kinematic body reaches each target";
    }
    EXPECT_GT(pushed->getGlobalPosition().x, 0.9f) << "pushed along, not passed through";
    // Moving a dynamic body as if kinematic is refused.
    const size_t errors = stream.codes.size();
    // Refusal means one error on the stream; the count is taken just before so that earlier
    // reports do not matter.
    pushed->moveGlobalPosition(Vec3{0, 5, 0});
    EXPECT_EQ(stream.codes.size(), errors + 1);
}

TEST_F(PhysicsKitBodyTest, MassFromShapesPlacesTheCentreAndHonoursTheTotal)
{
    BodyDesc body;
    body.mass = 3.0f;
    ActorDesc desc;
    desc.body = &body;
    Actor* actor = scene->createActor(desc);
    ASSERT_NE(actor, nullptr) << "a body needs no shape when its mass is given";
    EXPECT_FLOAT_EQ(actor->getMass(), 3.0f);
    ShapeDesc left = Box(0.5f, 0.5f, 0.5f);
    left.localPose.t = Vec3{-1, 0, 0};
    ShapeDesc right = Box(0.5f, 0.5f, 0.5f);
    right.localPose.t = Vec3{2, 0, 0};
    ASSERT_NE(actor->createShape(left), nullptr);
    Shape* second = actor->createShape(right);
    ASSERT_NE(second, nullptr);
    // With a density of 0 the total of 6 decides the mass. Equal boxes get 3 each, and the centre
    // lies midway between -1 and 2, at 0.5.
    ASSERT_TRUE(actor->updateMassFromShapes(0.0f, 6.0f));
    EXPECT_FLOAT_EQ(actor->getMass(), 6.0f);
    EXPECT_NEAR(actor->getCMassLocalPosition().x, 0.5f, 1e-5f);
    // Boxes of 3 kg each at 1.5 from the centre: 2 * (3 * (1 + 1) / 12 + 3 * 1.5^2) about y.
    EXPECT_NEAR(actor->getMassSpaceInertiaTensor().y, 2.0f * (0.5f + 6.75f), 1e-3f);
    // The actor's own pose is unchanged by moving its centre of mass.
    EXPECT_FLOAT_EQ(actor->getGlobalPosition().x, 0.0f);
    // The shape is released between steps; the next step must run on the remaining one, and the
    // scene's count must drop with it.
    actor->releaseShape(*second);
    EXPECT_EQ(actor->getNbShapes(), 1);
    Step();
    EXPECT_EQ(scene->getNbDynamicShapes(), 1);
}

TEST_F(PhysicsKitBodyTest, RaysMeetBodyShapesAndBodiesRefuseWhatIsInvalid)
{
    BodyDesc body;
    body.mass = 1.0f;
    body.flags = kBodyDisableGravity;
    ShapeDesc box = Box(0.5f, 0.5f, 0.5f);
    box.group = 3;
    Actor* actor = Add(box, PoseAt(0, 0, 5), &body);
    // No step runs between this move and the queries, so rays and overlaps must see the new pose
    // at once.
    actor->setGlobalPosition(Vec3{0, 0, 8});
    RaycastHit hit;
    const Ray ray{Vec3{0, 0, 0}, Vec3{0, 0, 1}};
    // The mask has a bit per group, and the box is in group 3. Its near face is at 8 - 0.5 = 7.5.
    EXPECT_EQ(scene->raycastClosestShape(ray, kAllShapes, hit, 1u << 3, 100.0f, kRaycastAll), actor->getShapes()[0]);
    EXPECT_NEAR(hit.distance, 7.5f, 1e-4f);
    // The same ray misses when it asks for static shapes, since an actor with a body counts as
    // dynamic, and again below when the mask names another group.
    EXPECT_EQ(scene->raycastClosestShape(ray, kStaticShapes, hit, 1u << 3, 100.0f, kRaycastAll), nullptr);
    EXPECT_EQ(scene->raycastClosestShape(ray, kAllShapes, hit, 1u << 2, 100.0f, kRaycastAll), nullptr);
    Shape* found[4];
    EXPECT_EQ(scene->overlapAABBShapes(Bounds3{{-1, -1, 7}, {1, 1, 9}}, kDynamicShapes, 4, found, 0xFFFFFFFFu), 1);

    const size_t errors = stream.codes.size();
    actor->setMass(0.0f);
    EXPECT_FLOAT_EQ(actor->getMass(), 1.0f) << "a body keeps a positive mass";
    BodyDesc massless;
    ActorDesc noMass;
    noMass.body = &massless;
    EXPECT_EQ(scene->createActor(noMass), nullptr) << "neither mass nor density";
    Actor* staticActor = Add(Box(1, 1, 1), PoseAt(5, 0, 0), nullptr);
    staticActor->addForce(Vec3{1, 0, 0});
    // One error each for the zero mass, the body without mass or density, and the force on a
    // static actor.
    EXPECT_EQ(stream.codes.size(), errors + 3);
    // A negative step is refused, so there is nothing to fetch afterwards.
    scene->simulate(-1.0f);
    EXPECT_FALSE(scene->fetchResults());
}

TEST_F(PhysicsKitBodyTest, ABodyAtRestFallsAsleepAndAForceWakesIt)
{
    Add(Box(10, 1, 10), PoseAt(0, -1, 0), nullptr);
    BodyDesc body;
    body.mass = 1.0f;
    Actor* box = Add(Box(0.5f, 0.5f, 0.5f), PoseAt(0, 0.5f, 0), &body);
    // Four seconds at rest, long enough for the wake-up counter to run down to zero.
    Step(200);
    EXPECT_TRUE(box->isSleeping());
    EXPECT_FLOAT_EQ(box->getWakeUpCounter(), 0.0f);
    // The last argument asks for no wake-up, so the body must stay asleep in spite of the force.
    box->addForce(Vec3{0, 100, 0}, kForceModeForce, false);
    EXPECT_TRUE(box->isSleeping()) << "no wake-up asked";
    // Waking is the default. An impulse of 100 on 1 kg gives about 100 units per second, so a
    // single step lifts the box by about 2, far past the 0.6 checked below.
    box->addForce(Vec3{0, 100, 0}, kForceModeImpulse);
    EXPECT_FALSE(box->isSleeping());
    Step();
    EXPECT_GT(box->getGlobalPosition().y, 0.6f);
}
} // namespace

namespace
{
// Appends each callback to a list in the order of arrival. Values are copied out of the pair
// during the call, so the checks after a step do not read the pair itself. A pair without points,
// as at the end of a touch, is stored with a zero normal instead of reading points[0].
struct RecordingReports : UserContactReport, UserTriggerReport
{
    struct Contact
    {
        Actor* a;
        Actor* b;
        uint32_t events;
        int points;
        Vec3 normal;
        Vec3 normalForce;
    };
    struct Trigger
    {
        Shape* trigger;
        Shape* other;
        int status;
    };
    std::vector<Contact> contacts;
    std::vector<Trigger> triggers;
    void onContactNotify(ContactPair& pair, uint32_t events) override
    {
        contacts.push_back({pair.actors[0], pair.actors[1], events, pair.pointCount,
                            pair.pointCount > 0 ? pair.points[0].normal : Vec3{0, 0, 0}, pair.sumNormalForce});
    }
    void onTrigger(Shape& trigger, Shape& other, int status) override { triggers.push_back({&trigger, &other, status}); }
};

TEST_F(PhysicsKitBodyTest, TouchesStartPersistAndEndPerTheActorGroupsPairFlags)
{
    RecordingReports reports;
    scene->setUserContactReport(&reports);
    // Contact reports are asked for per pair of actor groups. The ball joins group 1 below, and
    // the ground stays in the default group 0.
    scene->setActorGroupPairFlags(1, 0, kNotifyOnStartTouch | kNotifyOnEndTouch | kNotifyOnTouch);
    Actor* ground = Add(Box(10, 1, 10), PoseAt(0, -1, 0), nullptr);
    BodyDesc body;
    body.mass = 1.0f;
    // The ball's bottom starts 0.1 above the ground, so the touch begins within the 40 steps and
    // not at creation.
    Actor* ball = Add(Sphere(0.5f), PoseAt(0, 0.6f, 0), &body);
    ball->setGroup(1);
    Step(40);
    ASSERT_FALSE(reports.contacts.empty());
    // A copy, not a reference, because the list is cleared further down.
    const RecordingReports::Contact first = reports.contacts.front();
    EXPECT_EQ(first.events, uint32_t(kNotifyOnStartTouch));
    EXPECT_GT(first.points, 0);
    // The normal points from the second actor towards the first.
    const float sign = first.a == ball ? 1.0f : -1.0f;
    EXPECT_NEAR(first.normal.y * sign, 1.0f, 1e-3f);
    EXPECT_EQ(reports.contacts.back().events, uint32_t(kNotifyOnTouch));
    // At rest the force balances the weight of 1 kg, 9.81, with the sign following the order of
    // the pair.
    EXPECT_NEAR(reports.contacts.back().normalForce.y * sign, 9.81f, 0.5f) << "the ground carries the ball's weight";
    for (size_t i = 1; i < reports.contacts.size(); ++i)
        EXPECT_EQ(reports.contacts[i].a, first.a) << "the pair keeps its order";

    reports.contacts.clear();
    // Moving the ball away reports nothing by itself; the end of the touch appears in the next
    // step, once and without points.
    ball->setGlobalPosition(Vec3{0, 5, 0});
    Step();
    ASSERT_EQ(reports.contacts.size(), 1u);
    EXPECT_EQ(reports.contacts[0].events, uint32_t(kNotifyOnEndTouch));
    EXPECT_EQ(reports.contacts[0].points, 0);

    // A group pair without flags reports nothing.
    reports.contacts.clear();
    ball->setGroup(2);
    // At y = 0.5 the ball touches the ground again, so the empty list comes from the missing flags
    // for groups 2 and 0 and not from a missing contact.
    ball->setGlobalPosition(Vec3{0, 0.5f, 0});
    Step(3);
    EXPECT_TRUE(reports.contacts.empty());
    (void)ground;
}

TEST_F(PhysicsKitBodyTest, TriggersEnterStayAndLeavePerShapePairAndPushNothing)
{
    RecordingReports reports;
    scene->setUserTriggerReport(&reports);
    ShapeDesc zone = Box(1, 1, 1);
    zone.shapeFlags = kShapeTriggerEnable;
    Actor* trigger = Add(zone, PoseAt(0, 0, 0), nullptr);
    BodyDesc body;
    body.mass = 1.0f;
    body.flags = kBodyDisableGravity;
    // The ball starts inside the zone with gravity off, so it stays there unless something pushes
    // it.
    Actor* ball = Add(Sphere(0.25f), PoseAt(0, 0, 0), &body);
    Step(2);
    // One report per step for the pair: enter in the first, stay in the second.
    ASSERT_EQ(reports.triggers.size(), 2u);
    EXPECT_EQ(reports.triggers[0].trigger, trigger->getShapes()[0]);
    EXPECT_EQ(reports.triggers[0].other, ball->getShapes()[0]);
    EXPECT_EQ(reports.triggers[0].status, kTriggerOnEnter);
    EXPECT_EQ(reports.triggers[1].status, kTriggerOnStay);
    EXPECT_FLOAT_EQ(ball->getLinearVelocity().x, 0.0f) << "a trigger pushes nothing";
    reports.triggers.clear();
    // Well outside the zone, which ends at x = 1; the next step reports the leave.
    ball->setGlobalPosition(Vec3{10, 0, 0});
    Step();
    ASSERT_EQ(reports.triggers.size(), 1u);
    EXPECT_EQ(reports.triggers[0].status, kTriggerOnLeave);
    // Only the statuses the trigger's flags ask for.
    reports.triggers.clear();
    // Three steps inside would give one enter and two stays; with the stay flag off just the enter
    // is left.
    trigger->getShapes()[0]->setFlag(kShapeTriggerOnStay, false);
    ball->setGlobalPosition(Vec3{0, 0, 0});
    Step(3);
    ASSERT_EQ(reports.triggers.size(), 1u);
    EXPECT_EQ(reports.triggers[0].status, kTriggerOnEnter);
    // A released shape is forgotten, with no leave.
    reports.triggers.clear();
    // The ball is still inside the zone here, so a leave would be due if the pair were kept. The
    // report must not name a shape that is gone.
    scene->releaseActor(*ball);
    Step();
    EXPECT_TRUE(reports.triggers.empty());
}
// Two triggers meet as one pair, reported once with the static zone as its trigger; a trigger on
// a body lends it no mass.
TEST_F(PhysicsKitBodyTest, TwoTriggersMeetOnceAndATriggerBearsNoMass)
{
    RecordingReports reports;
    scene->setUserTriggerReport(&reports);
    ShapeDesc zone = Box(1, 1, 1);
    zone.shapeFlags = kShapeTriggerEnable;
    Actor* zoneActor = Add(zone, PoseAt(0, 0, 0), nullptr);
    BodyDesc body;
    body.mass = 1.0f;
    body.flags = kBodyDisableGravity;
    // The carrier's solid box stays at x = 5, clear of the zone, so that just the sensor can meet
    // it.
    Actor* carrier = Add(Box(0.25f, 0.25f, 0.25f), PoseAt(5, 0, 0), &body);
    ShapeDesc sensor = Sphere(0.25f);
    sensor.shapeFlags = kShapeTriggerEnable;
    // Five back from the carrier puts the sensor at the world origin, in the middle of the zone.
    sensor.localPose.t = Vec3{-5, 0, 0};
    Shape* sensorShape = carrier->createShape(sensor);
    ASSERT_NE(sensorShape, nullptr);
    // If the sensor counted by volume (0.065 against the box's 0.125), the centre would shift to
    // about x = -1.7. It must stay at 0.
    ASSERT_TRUE(carrier->updateMassFromShapes(0.0f, 1.0f));
    EXPECT_NEAR(carrier->getCMassLocalPosition().x, 0.0f, 1e-5f);
    Step(2);
    // Two steps give two reports. Reporting the pair once from each trigger's side would give
    // four.
    ASSERT_EQ(reports.triggers.size(), 2u);
    EXPECT_EQ(reports.triggers[0].trigger, zoneActor->getShapes()[0]);
    EXPECT_EQ(reports.triggers[0].other, sensorShape);
    EXPECT_EQ(reports.triggers[0].status, kTriggerOnEnter);
    EXPECT_EQ(reports.triggers[1].status, kTriggerOnStay);
}
} // namespace
