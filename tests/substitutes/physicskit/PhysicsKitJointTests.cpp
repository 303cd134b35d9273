// The kit's joints: descriptors in and out, the motions of revolute, distance and D6 joints,
// breaking through the user notify, and joints left broken when an actor goes.
#include <cmath>
#include "substitutes/physicskit/Joints.h"
#include "tests/substitutes/physicskit/PhysicsKitTestSupport.h"

namespace
{
using namespace physicskittest;

// Ties boxes to each other or to the world with joints, steps the scene at 0.02 s and compares the
// motion with values worked out by hand. Box makes the bodies, ToWorldAbout fills in matching
// frames for a joint to the world, and Step advances the scene. Limits are checked after each
// step, so a brief overshoot counts as well as the final pose. BreakRecorder stands in for the
// game's side of a breaking joint, and its answer decides whether the kit or the test releases it.
const float kStep = 0.02f;

class PhysicsKitJointTest : public GravitySceneTest
{
protected:
    // A unit box body of 1 kg at the position.
    Actor* Box(const Vec3& position, float mass = 1.0f)
    {
        ShapeDesc shape(kShapeBox);
        // Half extents, which make a cube with sides of 1.
        shape.dimensions = Vec3{0.5f, 0.5f, 0.5f};
        ShapeDesc* shapes[1] = {&shape};
        BodyDesc body;
        body.mass = mass;
        // Damping would slow the motor and the pendulum and blur the expected speeds and angles.
        body.angularDamping = 0.0f;
        ActorDesc desc;
        desc.globalPose.t = position;
        desc.body = &body;
        desc.shapes = shapes;
        desc.shapeCount = 1;
        return scene->createActor(desc);
    }
    void Step(int count = 1)
    {
        for (int i = 0; i < count; ++i)
        {
            scene->simulate(kStep);
            scene->fetchResults();
        }
    }
    // A joint frame to the world about Z at the world point, for the body in slot 0.
    template<class Desc>
    void ToWorldAbout(Desc& desc, Actor* body, const Vec3& worldAnchor)
    {
        // Slot 1 stays empty, which means the world, so its anchor below is given in world
        // coordinates.
        desc.actor[0] = body;
        const Vec3 p = body->getGlobalPosition();
        // Subtracts the position only, so the body must not be rotated yet. A body at (5, -1, 0)
        // with its pivot at (5, 0, 0) gets the local anchor (0, 1, 0).
        desc.localAnchor[0] = Vec3{worldAnchor.x - p.x, worldAnchor.y - p.y, worldAnchor.z - p.z};
        desc.localAnchor[1] = worldAnchor;
        desc.localAxis[0] = desc.localAxis[1] = Vec3{0, 0, 1};
        // Axis and normal are the same on both sides, so the joint starts at angle zero. The
        // normal has to be perpendicular to the axis.
        desc.localNormal[0] = desc.localNormal[1] = Vec3{1, 0, 0};
    }
};

struct BreakRecorder : UserNotify
{
    int breaks = 0;
    float impulse = 0.0f;
    // True lets the kit release the joint inside the step, after which the test's pointer to it is
    // dead. False leaves the joint broken and in the caller's hands.
    bool release = true;
    bool onJointBreak(float breakingImpulse, Joint&) override
    {
        ++breaks;
        impulse = breakingImpulse;
        return release;
    }
};

TEST_F(PhysicsKitJointTest, DescriptorsGoInAndComeBackAndAreChecked)
{
    Actor* a = Box(Vec3{0, 0, 0});
    Actor* b = Box(Vec3{2, 0, 0});
    RevoluteJointDesc desc;
    desc.actor[0] = a;
    desc.actor[1] = b;
    desc.limit.low.value = -0.5f;
    desc.limit.high.value = 0.5f;
    desc.flags = kRevoluteLimitEnabled | kRevoluteMotorEnabled;
    desc.motor.velTarget = 1.0f;
    desc.userData = this;
    Joint* joint = scene->createJoint(desc);
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->getType(), kJointRevolute);
    EXPECT_EQ(joint->getState(), kJointSimulating);
    EXPECT_EQ(joint->userData, this);
    EXPECT_EQ(scene->getNbJoints(), 1);
    RevoluteJointDesc saved;
    // Saving into a new descriptor shows that the values come from the joint and not from desc.
    ASSERT_TRUE(joint->saveToDesc(saved));
    EXPECT_EQ(saved.flags, desc.flags);
    EXPECT_EQ(saved.limit.high.value, 0.5f);
    EXPECT_EQ(saved.actor[1], b);
    EXPECT_EQ(saved.jointFlags, uint32_t(kJointVisualization)) << "a defaulted descriptor's flags";
    EXPECT_EQ(saved.maxForce, kKitMaxReal);
    D6JointDesc wrong;
    EXPECT_FALSE(joint->saveToDesc(wrong)) << "another type's descriptor";
    saved.actor[1] = nullptr;
    EXPECT_FALSE(joint->loadFromDesc(saved)) << "a joint cannot change its actors";
    // The actor is put back first, so the next load differs from the joint in its limit alone.
    saved.actor[1] = b;
    saved.limit.high.value = 0.25f;
    EXPECT_TRUE(joint->loadFromDesc(saved));
    ASSERT_TRUE(joint->saveToDesc(desc));
    EXPECT_EQ(desc.limit.high.value, 0.25f);

    struct Case
    {
        const char* what;
        Actor* a0;
        Actor* a1;
        Vec3 axis;
        float maxForce;
    };
    // The entries vary the actors, the first axis and the break force; all other fields keep the
    // descriptor's defaults.
    const Case refused[] = {
        {"one actor in both slots", a, a, {0, 0, 1}, kKitMaxReal},
        {"the world in both slots", nullptr, nullptr, {0, 0, 1}, kKitMaxReal},
        {"an axis of zero length", a, nullptr, {0, 0, 0}, kKitMaxReal},
        {"a break force of zero", a, nullptr, {0, 0, 1}, 0.0f},
    };
    for (const Case& c : refused)
    {
        D6JointDesc d;
        d.actor[0] = c.a0;
        d.actor[1] = c.a1;
        d.localAxis[0] = c.axis;
        d.maxForce = c.maxForce;
        EXPECT_EQ(scene->createJoint(d), nullptr) << c.what;
    }
    scene->releaseJoint(*joint);
    EXPECT_EQ(scene->getNbJoints(), 0);
}

TEST_F(PhysicsKitJointTest, ARevoluteMotorTurnsAtItsVelocityAndALimitStopsTheSwing)
{
    scene->setGravity(Vec3{0, 0, 0});
    Actor* wheel = Box(Vec3{0, 0, 0});
    RevoluteJointDesc motorDesc;
    // The anchor is the body's centre, so the motor spins the wheel without moving it.
    ToWorldAbout(motorDesc, wheel, Vec3{0, 0, 0});
    motorDesc.flags = kRevoluteMotorEnabled;
    // Half a turn per second. The checks below allow two percent and compare magnitudes, leaving
    // the sign convention open.
    motorDesc.motor.velTarget = 3.1415927f;
    motorDesc.motor.maxForce = 1000.0f;
    Joint* motor = scene->createJoint(motorDesc);
    ASSERT_NE(motor, nullptr);
    Step(25);
    EXPECT_NEAR(std::fabs(wheel->getAngularVelocity().z), 3.1415927f, 3.1415927f * 0.02f);
    EXPECT_NEAR(std::fabs(motor->getVelocity()), 3.1415927f, 3.1415927f * 0.02f);

    // A pendulum hanging to the side, limited to +-30 degrees about its pivot.
    scene->setGravity(Vec3{0, -9.81f, 0});
    Actor* bob = Box(Vec3{5, -1, 0});
    RevoluteJointDesc limited;
    ToWorldAbout(limited, bob, Vec3{5, 0, 0});
    limited.flags = kRevoluteLimitEnabled;
    // 30 degrees in radians.
    limited.limit.low.value = -0.5235988f;
    limited.limit.high.value = 0.5235988f;
    Joint* hinge = scene->createJoint(limited);
    ASSERT_NE(hinge, nullptr);
    bob->setAngularVelocity(Vec3{0, 0, 3.0f});
    // Matches the spin: 3 rad/s at 1 m below the pivot is 3 m/s along x. Setting just one of the
    // two would have the joint correct the motion in the first step. Unlimited, this swing would
    // rise well past 30 degrees.
    bob->setLinearVelocity(Vec3{3.0f, 0, 0});
    float largest = 0.0f;
    for (int i = 0; i < 100; ++i)
    {
        Step();
        largest = std::max(largest, std::fabs(hinge->getAngle()));
    }
    // Checked from both sides: the swing must reach the limit and must not pass it by more than a
    // degree.
    EXPECT_NEAR(largest, 0.5235988f, 0.01745f) << "within a degree of 30";
}

TEST_F(PhysicsKitJointTest, ADistanceJointKeepsItsRangeHardOrThroughItsSpring)
{
    Actor* hard = Box(Vec3{0, -0.5f, 0});
    DistanceJointDesc desc;
    ToWorldAbout(desc, hard, Vec3{0, 0, 0});
    // Replaces the helper's anchor, which lies on the pivot itself and would make the distance
    // zero. From the body's centre the distance starts at 0.5, the lower bound.
    desc.localAnchor[0] = Vec3{0, 0, 0};
    desc.minDistance = 0.5f;
    desc.maxDistance = 1.0f;
    desc.flags = kDistanceMinEnabled | kDistanceMaxEnabled;
    ASSERT_NE(scene->createJoint(desc), nullptr);
    Actor* sprung = Box(Vec3{5, -0.5f, 0});
    DistanceJointDesc springDesc;
    ToWorldAbout(springDesc, sprung, Vec3{5, 0, 0});
    springDesc.localAnchor[0] = Vec3{0, 0, 0};
    springDesc.minDistance = 0.5f;
    springDesc.maxDistance = 1.0f;
    springDesc.spring.spring = 10000.0f;
    // For 1 kg on a spring of 10000 the critical damping is 2 * sqrt(10000) = 200, so the body
    // settles without bouncing.
    springDesc.spring.damper = 200.0f;
    springDesc.flags = kDistanceMinEnabled | kDistanceMaxEnabled | kDistanceSpringEnabled;
    ASSERT_NE(scene->createJoint(springDesc), nullptr);
    for (int i = 0; i < 150; ++i)
    {
        Step();
        const float d = std::fabs(hard->getGlobalPosition().y);
        // Both bounds are checked at every step of the 3 s, with a centimetre to spare.
        ASSERT_LE(d, 1.01f) << "step " << i;
        ASSERT_GE(d, 0.49f) << "step " << i;
    }
    EXPECT_NEAR(hard->getGlobalPosition().y, -1.0f, 0.01f) << "hanging at the far end";
    // At rest the spring is stretched by weight over stiffness, 9.81 / 10000, or about a
    // millimetre beyond the maximum distance.
    EXPECT_NEAR(sprung->getGlobalPosition().y, -1.0f - 9.81f / 10000.0f, 0.01f) << "the spring carries the weight";
}

TEST_F(PhysicsKitJointTest, ALockedD6KeepsTheRelativePoseAndAD6FreeOnlyInTwistSwingsLikeAHinge)
{
    Actor* base = Box(Vec3{0, 0, 0});
    // A kinematic base is not moved by gravity or by the box fixed to it.
    base->raiseBodyFlag(kBodyKinematic);
    Actor* glued = Box(Vec3{1, 0, 0});
    D6JointDesc fixed;
    fixed.actor[0] = base;
    fixed.actor[1] = glued;
    // Seen from the glued box at x = 1, this point is the centre of the base, so the two anchors
    // coincide at the start.
    fixed.localAnchor[1] = Vec3{-1, 0, 0};
    fixed.xMotion = fixed.yMotion = fixed.zMotion = kD6MotionLocked;
    fixed.swing1Motion = fixed.swing2Motion = fixed.twistMotion = kD6MotionLocked;
    ASSERT_NE(scene->createJoint(fixed), nullptr);

    Actor* bob = Box(Vec3{5, -1, 0});
    D6JointDesc hingeLike;
    ToWorldAbout(hingeLike, bob, Vec3{5, 0, 0});
    hingeLike.xMotion = hingeLike.yMotion = hingeLike.zMotion = kD6MotionLocked;
    hingeLike.swing1Motion = hingeLike.swing2Motion = kD6MotionLocked;
    // The twist axis is the Z axis set by ToWorldAbout. With all else locked, the joint moves like
    // the limited hinge of the revolute test and gets the same push.
    hingeLike.twistMotion = kD6MotionLimited;
    hingeLike.twistLimit.low.value = -0.5235988f;
    hingeLike.twistLimit.high.value = 0.5235988f;
    ASSERT_NE(scene->createJoint(hingeLike), nullptr);
    bob->setAngularVelocity(Vec3{0, 0, 3.0f});
    bob->setLinearVelocity(Vec3{3.0f, 0, 0});
    float largest = 0.0f;
    for (int i = 0; i < 100; ++i)
    {
        Step();
        const Vec3 p = bob->getGlobalPosition();
        // The angle from straight down, taken from the position. At 30 degrees the bob is at x =
        // 5.5, y = -0.866, which gives 0.5236.
        largest = std::max(largest, std::atan2(std::fabs(p.x - 5.0f), -p.y));
        ASSERT_NEAR(p.z, 0.0f, 1e-3f) << "the swing stays in its plane";
        ASSERT_NEAR(std::hypot(p.x - 5.0f, p.y), 1.0f, 5e-3f) << "about its pivot";
    }
    EXPECT_NEAR(largest, 0.5235988f, 0.01745f);
    // Makes 200 steps in all, 4 s in which the glued box could sag.
    Step(100);
    const Vec3 g = glued->getGlobalPosition();
    EXPECT_NEAR(g.x, 1.0f, 1e-3f);
    EXPECT_NEAR(g.y, 0.0f, 2e-3f) << "a metre's lever sags about a millimetre";
}

TEST_F(PhysicsKitJointTest, AJointPulledPastItsBreakForceBreaksInOneStepAndTheNotifyHearsOnce)
{
    scene->setGravity(Vec3{0, 0, 0});
    BreakRecorder recorder;
    scene->setUserNotify(&recorder);
    Actor* body = Box(Vec3{0, 0, 0}, 2.0f);
    D6JointDesc desc;
    ToWorldAbout(desc, body, Vec3{0, 0, 0});
    // Only the linear motions are locked, and the anchor is at the centre, so a force there loads
    // the joint without turning the body.
    desc.xMotion = desc.yMotion = desc.zMotion = kD6MotionLocked;
    desc.maxForce = 10.0f;
    Joint* joint = scene->createJoint(desc);
    ASSERT_NE(joint, nullptr);
    body->addForce(Vec3{5, 0, 0});
    Step();
    EXPECT_EQ(recorder.breaks, 0) << "5 N is carried";
    body->addForce(Vec3{20, 0, 0});
    Step();
    EXPECT_EQ(recorder.breaks, 1);
    // Force times step: 20 * 0.02 = 0.4.
    EXPECT_NEAR(recorder.impulse, 20.0f * kStep, 0.05f);
    EXPECT_EQ(scene->getNbJoints(), 0) << "the notify answered true: the kit released it";
    // The joint is gone, so the same force now moves the body: 20 N on 2 kg adds 0.2 m/s in one
    // step. The joint pointer must no longer be used.
    body->addForce(Vec3{20, 0, 0});
    Step();
    EXPECT_EQ(recorder.breaks, 1);
    EXPECT_GT(body->getLinearVelocity().x, 0.1f) << "the body is free";

    // Torque alone breaks a joint of finite break torque.
    Actor* turned = Box(Vec3{5, 0, 0});
    D6JointDesc locked;
    ToWorldAbout(locked, turned, Vec3{5, 0, 0});
    locked.xMotion = locked.yMotion = locked.zMotion = kD6MotionLocked;
    locked.swing1Motion = locked.swing2Motion = locked.twistMotion = kD6MotionLocked;
    // The torque of 3 applied below exceeds this, while the break force keeps its default.
    locked.maxTorque = 1.0f;
    recorder.release = false;
    Joint* kept = scene->createJoint(locked);
    turned->addTorque(Vec3{0, 0, 3});
    Step();
    // The recorder is shared with the first half of the test, so this is one further break.
    EXPECT_EQ(recorder.breaks, 2);
    EXPECT_EQ(kept->getState(), kJointBroken) << "answered false: the caller keeps it";
    scene->releaseJoint(*kept);
}

TEST_F(PhysicsKitJointTest, ReleasingAnActorLeavesItsJointsBrokenAndOwned)
{
    Actor* a = Box(Vec3{0, 0, 0});
    Actor* b = Box(Vec3{2, 0, 0});
    DistanceJointDesc desc;
    desc.actor[0] = a;
    desc.actor[1] = b;
    desc.maxDistance = 2.0f;
    desc.flags = kDistanceMaxEnabled;
    Joint* joint = scene->createJoint(desc);
    ASSERT_NE(joint, nullptr);
    scene->releaseActor(*b);
    EXPECT_EQ(joint->getState(), kJointBroken);
    // Filled with a live actor first, so the nulls below prove that getActors wrote both slots.
    // The surviving actor's slot is cleared too.
    Actor* left[2] = {a, a};
    joint->getActors(&left[0], &left[1]);
    EXPECT_EQ(left[0], nullptr);
    EXPECT_EQ(left[1], nullptr);
    Step(3);
    DistanceJointDesc saved;
    EXPECT_TRUE(joint->saveToDesc(saved));
    // A joint broken by a lost actor still counts and can be saved until it is released
    // explicitly.
    EXPECT_EQ(scene->getNbJoints(), 1);
    scene->releaseJoint(*joint);
    // A scene released with joints in it gives them back too (the fixture checks the memory).
    desc.actor[1] = Box(Vec3{4, 0, 0});
    // The descriptor still named the released actor, so its slot was given a new box before this
    // call. The joint is left in the scene on purpose.
    ASSERT_NE(scene->createJoint(desc), nullptr);
}
} // namespace
