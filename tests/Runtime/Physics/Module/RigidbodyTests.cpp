// Rigid bodies in the engine: the fixed step's write-back, kinematic following, colliders on
// bodies, mass upkeep, deactivation, depth ordering and interpolation between steps.
#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Physics/PhysicsModuleInterface.h"
#include "tests/Runtime/Physics/Module/PhysicsTestSupport.h"

namespace
{
using namespace physicstest;

// Moves rigid bodies with fixed steps and compares their Transforms with the kit's actors or with
// values worked out by hand. The step writes simulated poses back to the Transforms, while
// InterpolateRigidbodies places them between steps from the times held here. Those times reach the
// module through ReadTestTimes, and PhysicsFixedStep does not advance them, so a test sets them
// itself before it interpolates. Other tests change colliders, parents or settings and read at
// once which actor holds the shape and where the centre of mass went.
PhysicsTimeValues s_TestTimes;
PhysicsTimeValues ReadTestTimes()
{
    return s_TestTimes;
}

class RigidbodyTest : public PhysicsTest
{
protected:
    // The times are global, so they are reset here, or one test's clock would carry over into the
    // next. The source is installed once the base class has started the module.
    void SetUp() override
    {
        PhysicsTest::SetUp();
        s_TestTimes = PhysicsTimeValues();
        SetPhysicsTimeSource(&ReadTestTimes);
    }
    void TearDown() override
    {
        // Taken out while the module still runs, so nothing during its shutdown or afterwards
        // reads the test's clock.
        SetPhysicsTimeSource(nullptr);
        PhysicsTest::TearDown();
    }

    Rigidbody& BodyOn(GameObject& gameObject)
    {
        return static_cast<Rigidbody&>(xformtest::AddComponent(gameObject, Rigidbody::kClassID));
    }
    // A sphere collider with a rigid body at the position.
    Rigidbody& BallAt(const char* name, const Vector3f& position, Transform* parent = nullptr)
    {
        // The position is set after parenting and is in world space. The collider goes on before
        // the body, which then has to pick up a shape that already exists.
        GameObject& gameObject = xformtest::MakeGameObject(name, parent);
        gameObject.GetTransform()->SetPosition(position);
        AddCollider<SphereCollider>(gameObject).SetRadius(0.5f);
        return BodyOn(gameObject);
    }
};

TEST_F(RigidbodyTest, AFallingBodyIsWrittenBackToItsTransformEachFixedStep)
{
    Rigidbody& ball = BallAt("Ball", Vector3f(0, 10, 0));
    ASSERT_NE(ball.GetActor(), nullptr);
    ASSERT_EQ(ball.GetActor()->getNbShapes(), 1) << "the collider's shape sits on the body";
    ball.SetAngularDrag(0.0f);
    Transform& transform = *ball.GetTransformPtr();
    for (int n = 1; n <= 50; ++n)
    {
        PhysicsFixedStep();
        // Each step adds gravity to the velocity first and then moves by the new velocity, so step
        // k falls 9.81 * 0.02 * 0.02 * k. The sum over n steps has the factor n(n + 1) / 2: y is
        // 9.996 after one step and about 4.997 after 50.
        const float expected = 10.0f - 9.81f * 0.02f * 0.02f * float(n * (n + 1)) / 2.0f;
        ASSERT_NEAR(transform.GetPosition().y, expected, 1e-4f) << "after step " << n;
    }
}

TEST_F(RigidbodyTest, AKinematicBodyFollowsItsTransformPushesAndIsNotWrittenBack)
{
    BoxAt("Ground", Vector3f(0, -5, 0), 0, 10.0f);
    GameObject& pusherObject = *BoxAt("Pusher", Vector3f(-2, 0.5f, 0)).GetGameObject();
    Rigidbody& pusher = BodyOn(pusherObject);
    pusher.SetIsKinematic(true);
    GameObject& pushedObject = *BoxAt("Pushed", Vector3f(0, 0.5f, 0)).GetGameObject();
    Rigidbody& pushed = BodyOn(pushedObject);
    for (int i = 0; i < 5; ++i)
        PhysicsFixedStep();
    for (int i = 1; i <= 50; ++i)
    {
        // The pusher advances 0.04 per step and ends at x 0, with its front face at 0.5. The unit
        // box it pushes must then have its centre near 1, hence the check for more than 0.9.
        const Vector3f target(-2.0f + 0.04f * float(i), 0.5f, 0);
        pusherObject.GetTransform()->SetPosition(target);
        // Setting the Transform marks the move at once, before the step that carries the actor
        // along.
        EXPECT_TRUE(pusher.GetMovedAsKinematic());
        PhysicsFixedStep();
        ASSERT_NEAR(pusherObject.GetTransform()->GetPosition().x, target.x, 1e-6f) << "the Transform is the script's";
    }
    EXPECT_GT(pushed.GetTransformPtr()->GetPosition().x, 0.9f);
    // Forces on a kinematic body do nothing.
    pusher.AddForce(Vector3f(0, 1000, 0), physicskit::kForceModeImpulse);
    EXPECT_FLOAT_EQ(pusher.GetVelocity().y, 0.0f);
}

TEST_F(RigidbodyTest, ChildCollidersJoinTheBodyInItsFrameAndTheMassIsKept)
{
    GameObject& root = xformtest::MakeGameObject("Root");
    root.GetTransform()->SetPosition(Vector3f(5, 0, 0));
    Rigidbody& body = BodyOn(root);
    body.SetMass(3.0f);
    GameObject& child = xformtest::MakeGameObject("Child", root.GetTransform());
    child.GetTransform()->SetLocalPosition(Vector3f(0, 2, 0));
    BoxCollider& box = AddCollider<BoxCollider>(child);
    ASSERT_NE(box.GetShape(), nullptr);
    EXPECT_EQ(&box.GetShape()->getActor(), body.GetActor());
    // The local pose is relative to the body at (5, 0, 0), so it is the child's offset of (0, 2,
    // 0) and holds nothing of the root's x.
    EXPECT_NEAR(box.GetShape()->getLocalPose().t.y, 2.0f, 1e-5f);
    EXPECT_NEAR(box.GetShape()->getLocalPose().t.x, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(body.GetMass(), 3.0f);
    // The box is the body's only shape, so the centre of mass moves to it while the total stays at
    // the 3 that was set.
    EXPECT_NEAR(body.GetCenterOfMass().y, 2.0f, 1e-5f);

    // A trigger bears no mass: the body falls back to its own mass at its origin, unit inertia.
    box.SetIsTrigger(true);
    body.UpdateMassDistribution();
    EXPECT_FLOAT_EQ(body.GetMass(), 3.0f);
    EXPECT_FLOAT_EQ(body.GetCenterOfMass().y, 0.0f);
    EXPECT_FLOAT_EQ(body.GetActor()->getMassSpaceInertiaTensor().x, 1.0f);

    // Without the body the collider's shape is static again.
    DestroyObjectChecked(&body);
    // Disabling drops the shape and enabling builds a new one, which now finds no body above it.
    box.SetEnabled(false);
    box.SetEnabled(true);
    ASSERT_NE(box.GetShape(), nullptr);
    EXPECT_FALSE(box.GetShape()->getActor().isDynamic());
}

TEST_F(RigidbodyTest, MassSettingsReachTheKitWithinItsLimits)
{
    Rigidbody& ball = BallAt("Ball", Vector3f(0, 0, 0));
    ball.SetMass(0.0f);
    EXPECT_FLOAT_EQ(ball.GetMass(), Rigidbody::kMinimumMass) << "a mass of 0 would make the kit body static";
    ball.CheckConsistency();
    ball.SetMass(2.0f);
    EXPECT_FLOAT_EQ(ball.GetMass(), 2.0f);

    // Freezing rotation and releasing it keeps frozen position axes.
    ball.SetConstraints(physicskit::kBodyFrozenPosX);
    ball.SetFreezeRotation(true);
    EXPECT_EQ(ball.GetConstraints(), physicskit::kBodyFrozenPosX | physicskit::kBodyFrozenRot);
    ball.SetFreezeRotation(false);
    EXPECT_EQ(ball.GetConstraints(), physicskit::kBodyFrozenPosX);
}

TEST_F(RigidbodyTest, ReleasingAConstraintWakesASleepingBodyAddingOneDoesNot)
{
    BoxAt("Ground", Vector3f(0, -5, 0), 0, 10.0f);
    GameObject& boxObject = *BoxAt("Box", Vector3f(0, 0.5f, 0)).GetGameObject();
    Rigidbody& body = BodyOn(boxObject);
    for (int i = 0; i < 200; ++i)
        PhysicsFixedStep();
    // The body must really be asleep here, or the checks on waking would say nothing.
    ASSERT_TRUE(body.GetActor()->isSleeping());
    body.SetConstraints(physicskit::kBodyFrozenPosY);
    EXPECT_TRUE(body.GetActor()->isSleeping());
    // A sleeping body is not simulated, so one whose axis is released has to be woken or it would
    // hang where it was frozen. Adding a constraint gives it no new way to move.
    body.SetConstraints(0);
    EXPECT_FALSE(body.GetActor()->isSleeping());
}

// Scripts set gravity every step: that keeps the body awake, and a body that slept through a
// change of the scene's gravity falls with the new one once gravity is set again.
TEST_F(RigidbodyTest, GravitySetEachStepKeepsTheBodyAwakeWithTheScenesGravity)
{
    BoxAt("Ground", Vector3f(0, -5, 0), 0, 10.0f);
    GameObject& boxObject = *BoxAt("Box", Vector3f(0, 0.5f, 0)).GetGameObject();
    Rigidbody& body = BodyOn(boxObject);
    // These are as many steps as the loop below needs to put the same box to sleep, so staying
    // awake here is due to the repeated setter.
    for (int i = 0; i < 200; ++i)
    {
        body.SetUseGravity(true);
        PhysicsFixedStep();
    }
    EXPECT_FALSE(body.GetActor()->isSleeping());
    for (int i = 0; i < 200; ++i)
        PhysicsFixedStep();
    ASSERT_TRUE(body.GetActor()->isSleeping());

    Rigidbody& ball = BallAt("Ball", Vector3f(20, 0, 0));
    // Asleep before gravity changes, so the ball can only pick up the new value through the setter
    // that follows.
    ball.GetActor()->putToSleep();
    GetPhysicsManagerPtr()->SetGravity(Vector3f(0, -20, 0));
    ball.SetUseGravity(true);
    EXPECT_FALSE(ball.GetActor()->isSleeping());
    PhysicsFixedStep();
    // One step from rest gives -20 * 0.02 = -0.4.
    EXPECT_NEAR(ball.GetVelocity().y, -20.0f * 0.02f, 1e-4f);

    // Off, then off again: no gravity, and no wake-up.
    ball.SetUseGravity(false);
    // Clears the speed gained above, so any velocity left after the step would have come from
    // gravity.
    ball.SetVelocity(Vector3f(0, 0, 0));
    ball.SetUseGravity(false);
    PhysicsFixedStep();
    EXPECT_NEAR(ball.GetVelocity().y, 0.0f, 1e-6f);
    ball.GetActor()->putToSleep();
    ball.SetUseGravity(false);
    EXPECT_TRUE(ball.GetActor()->isSleeping());
    GetPhysicsManagerPtr()->SetGravity(Vector3f(0, -9.81f, 0));
}

TEST_F(RigidbodyTest, DeactivationParksTheBodyAndKeepsItsVelocity)
{
    Rigidbody& ball = BallAt("Ball", Vector3f(0, 0, 0));
    ball.SetUseGravity(false);
    ball.SetVelocity(Vector3f(3, 0, 0));
    GameObject& gameObject = *ball.GetGameObject();
    gameObject.Deactivate();
    EXPECT_FALSE(ball.IsInMainScene());
    // The body still has an actor while inactive, only in the other scene, so there is a velocity
    // to bring back on activation.
    EXPECT_EQ(&ball.GetActor()->getScene(), GetInactivePhysicsScene());
    gameObject.Activate();
    ASSERT_TRUE(ball.IsInMainScene());
    EXPECT_NEAR(ball.GetVelocity().x, 3.0f, 1e-5f);
    EXPECT_EQ(ball.GetActor()->getNbShapes(), 1) << "the collider came back onto the body";
}

TEST_F(RigidbodyTest, TooDeepABodyIsWarnedAboutAndWrittenWithTheDeepest)
{
    // Each Transform becomes the parent of the next, so the ball ends up with 63 ancestors.
    Transform* parent = nullptr;
    for (int depth = 0; depth < 63; ++depth)
        parent = &xformtest::MakeTransform("Level", parent);
    // The capture starts before the ball is made because the warning is logged when its body is
    // added.
    ConsoleCapture console;
    Rigidbody& deep = BallAt("Deep", Vector3f(0, 0, 0), parent);
    EXPECT_TRUE(console.Contains("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange"));
    const float before = deep.GetTransformPtr()->GetPosition().y;
    PhysicsFixedStep();
    // A single step drops the body by only about 0.004, so any decrease counts.
    EXPECT_LT(deep.GetTransformPtr()->GetPosition().y, before) << "still written back";
}

TEST_F(RigidbodyTest, InterpolationBlendsThePreviousAndCurrentPoseAndExtrapolationRunsAhead)
{
    Rigidbody& ball = BallAt("Ball", Vector3f(0, 0, 0));
    ball.SetUseGravity(false);
    ball.SetVelocity(Vector3f(10, 0, 0));
    ball.SetInterpolation(Rigidbody::kInterpolate);
    // The record exists only while an interpolation mode is set; the end of the test sees it go.
    ASSERT_NE(ball.GetInterpolationRecord(), nullptr);
    Transform& transform = *ball.GetTransformPtr();
    s_TestTimes.fixedDeltaTime = 0.02f;
    s_TestTimes.fixedTime = 1.0;

    // Pending until a fixed step stored a previous pose.
    s_TestTimes.frameTime = 1.01;
    // The frame is half a step past the fixed time, yet nothing moves because there is no previous
    // pose to blend from.
    InterpolateRigidbodies();
    EXPECT_FLOAT_EQ(transform.GetPosition().x, 0.0f);

    PhysicsFixedStep(); // 0 -> 0.2
    for (float a : {0.25f, 0.5f, 1.0f, 1.5f})
    {
        // a is the part of a step that has passed since the fixed time: 0.25 puts the frame at
        // 1.005 and the ball at 0.05. At 1.5 the blend is held at 1, so the ball stays at 0.2.
        s_TestTimes.frameTime = 1.0 + double(a) * 0.02;
        InterpolateRigidbodies();
        EXPECT_NEAR(transform.GetPosition().x, 0.2f * std::min(a, 1.0f), 1e-3f) << "a = " << a;
    }
    ResetInterpolatedBodies();
    EXPECT_NEAR(transform.GetPosition().x, 0.2f, 1e-5f);

    // A teleport pends again.
    ball.SetPosition(Vector3f(5, 0, 0));
    // Without this, the next frames would slide the ball from its old place to 5 instead of
    // showing the jump.
    EXPECT_EQ(ball.GetInterpolationRecord()->pending, 1);

    // Extrapolation: by velocity over the whole time since the step, unclamped.
    ball.SetInterpolation(Rigidbody::kExtrapolate);
    PhysicsFixedStep(); // 5 -> 5.2
    s_TestTimes.frameTime = 1.04;
    InterpolateRigidbodies();
    // The frame is 0.04, or two whole steps, past the fixed time, so the ball is shown at 5.2 +
    // 0.4 = 5.6.
    EXPECT_NEAR(transform.GetPosition().x, 5.2f + 10.0f * 0.04f, 1e-3f);
    ball.SetInterpolation(Rigidbody::kNoInterpolation);
    EXPECT_EQ(ball.GetInterpolationRecord(), nullptr);
}

TEST_F(RigidbodyTest, ABodyTheKitRefusedTakesEveryCallQuietly)
{
    Rigidbody& ball = BallAt("Ball", Vector3f(0, 0, 0));
    // Leaves the component without an actor, the state it would be in had the kit not made one.
    // Each call below has to cope with the null actor.
    ball.ReleaseActor(false);
    ASSERT_EQ(ball.GetActor(), nullptr);
    ball.SetPosition(Vector3f(1, 2, 3));
    ball.SetRotation(Quaternionf(0, 0, 0, 1));
    ball.MovePosition(Vector3f(1, 2, 3));
    ball.MoveRotation(Quaternionf(0, 0, 0, 1));
    ball.AddForce(Vector3f(1, 0, 0), 0);
    ball.SetMass(4.0f);
    EXPECT_FLOAT_EQ(ball.GetMass(), 4.0f) << "the setter still stores its field";
    // The step has to pass over a body that has no actor to read a pose from.
    PhysicsFixedStep();
}
} // namespace

namespace
{
TEST_F(RigidbodyTest, ReparentingAColliderMovesItsShapeToTheBodyAboveIt)
{
    Rigidbody& first = BallAt("First", Vector3f(0, 0, 0));
    Rigidbody& second = BallAt("Second", Vector3f(10, 0, 0));
    first.SetUseGravity(false);
    second.SetUseGravity(false);
    GameObject& part = xformtest::MakeGameObject("Part", first.GetTransformPtr());
    part.GetTransform()->SetLocalPosition(Vector3f(0, 2, 0));
    BoxCollider& box = AddCollider<BoxCollider>(part);
    ASSERT_EQ(&box.GetShape()->getActor(), first.GetActor());
    ASSERT_EQ(first.GetActor()->getNbShapes(), 2);

    // Under the same body (one level deeper) the shape stays where it is.
    GameObject& holder = xformtest::MakeGameObject("Holder", first.GetTransformPtr());
    // Kept to compare identity: an equal pointer means the shape was neither moved to another
    // actor nor rebuilt.
    physicskit::Shape* before = box.GetShape();
    part.GetTransform()->SetParent(holder.GetTransform());
    EXPECT_EQ(box.GetShape(), before);

    part.GetTransform()->SetParent(second.GetTransformPtr());
    ASSERT_NE(box.GetShape(), nullptr);
    EXPECT_EQ(&box.GetShape()->getActor(), second.GetActor()) << "rebuilt on the new body";
    EXPECT_EQ(first.GetActor()->getNbShapes(), 1);
    EXPECT_EQ(second.GetActor()->getNbShapes(), 2);
    // Posed in the new body's frame: 2 above the part's world position, which stayed.
    EXPECT_NEAR(box.GetShape()->getGlobalPose().t.x, 0.0f, 1e-5f);
    // Reparenting keeps the world position, so under Second at (10, 0, 0) the part is at (-10, 2,
    // 0) locally, which gives (0, 2, 0) in the world again.
    EXPECT_NEAR(box.GetShape()->getGlobalPose().t.y, 2.0f, 1e-5f);

    part.GetTransform()->SetParent(nullptr);
    ASSERT_NE(box.GetShape(), nullptr);
    EXPECT_FALSE(box.GetShape()->getActor().isDynamic()) << "static again, on an actor of its own";
    // Only the ball's own sphere is left, so the box's shape was taken off the body and not just
    // copied to the new actor.
    EXPECT_EQ(second.GetActor()->getNbShapes(), 1);
}

// The module interface hands other areas a body's linear velocity (audio's Doppler); anything
// that is not a body has none.
TEST_F(RigidbodyTest, TheModuleInterfaceGivesABodysVelocity)
{
    Rigidbody& ball = BallAt("Ball", Vector3f(0, 0, 0));
    ball.SetUseGravity(false);
    ball.SetVelocity(Vector3f(1, -2, 3));
    IPhysics* physics = GetPhysicsModuleInterface();
    ASSERT_NE(nullptr, physics);
    const Vector3f velocity = physics->GetRigidbodyVelocity(ball);
    EXPECT_NEAR(1.0f, velocity.x, 1e-5f);
    EXPECT_NEAR(-2.0f, velocity.y, 1e-5f);
    EXPECT_NEAR(3.0f, velocity.z, 1e-5f);
    Component& notABody = *ball.GetGameObject()->GetTransform();
    EXPECT_EQ(Vector3f(0, 0, 0), physics->GetRigidbodyVelocity(notABody));
}
// A body's mass distribution follows its shapes wherever they change: a new centre, a child
// moved on the body, a new size. A trigger weighs nothing, attached as one or toggled.
TEST_F(RigidbodyTest, TheCentreOfMassFollowsItsShapesCentresPlacesSizesAndTriggers)
{
    GameObject& root = xformtest::MakeGameObject("Root");
    root.GetTransform()->SetPosition(Vector3f(5, 0, 0));
    Rigidbody& body = BodyOn(root);
    // Without gravity the root stays in place during the fixed step below, and only the shapes can
    // move the centre of mass.
    body.SetUseGravity(false);
    body.SetMass(2.0f);
    GameObject& child = xformtest::MakeGameObject("Child", root.GetTransform());
    child.GetTransform()->SetLocalPosition(Vector3f(0, 3, 0));
    BoxCollider& box = AddCollider<BoxCollider>(child);
    ASSERT_NEAR(body.GetCenterOfMass().y, 3.0f, 1e-5f);

    // The child's offset and the box's own centre add up: 3 + 1 = 4.
    box.SetCenter(Vector3f(0, 1, 0));
    EXPECT_NEAR(body.GetCenterOfMass().y, 4.0f, 1e-5f) << "a new centre";
    PhysicsFixedStep();
    // The step must keep the updated centre and not bring an earlier one back.
    EXPECT_NEAR(body.GetCenterOfMass().y, 4.0f, 1e-5f);
    child.GetTransform()->SetLocalPosition(Vector3f(0, 5, 0));
    EXPECT_NEAR(body.GetCenterOfMass().y, 6.0f, 1e-5f) << "the child moved on the body";
    // A unit box at the body's origin shares the mass; twice its edge, it outweighs the child 8 to 1.
    BoxCollider& own = AddCollider<BoxCollider>(root);
    // Two equal boxes at y 0 and y 6 balance halfway, at 3.
    EXPECT_NEAR(body.GetCenterOfMass().y, 3.0f, 1e-5f);
    own.SetSize(Vector3f(2, 2, 2));
    // Shapes weigh by volume: 8 at y 0 and 1 at y 6 give 6 / 9.
    EXPECT_NEAR(body.GetCenterOfMass().y, 6.0f / 9.0f, 1e-5f) << "a new size";

    GameObject& sensorObject = xformtest::MakeGameObject("Sensor", root.GetTransform());
    sensorObject.GetTransform()->SetLocalPosition(Vector3f(0, -30, 0));
    BoxCollider& sensor = AddCollider<BoxCollider>(sensorObject);
    // The volumes are now 8, 1 and 1 at y 0, 6 and -30, so the centre is (6 - 30) / 10 = -2.4.
    EXPECT_NEAR(body.GetCenterOfMass().y, -2.4f, 1e-5f) << "a solid third box";
    sensor.SetIsTrigger(true);
    EXPECT_NEAR(body.GetCenterOfMass().y, 6.0f / 9.0f, 1e-5f) << "made a trigger";
    // Toggling takes the shape off and attaches it anew, which tests the attach path; the trigger
    // setter above changed a shape already on the body.
    sensor.SetEnabled(false);
    sensor.SetEnabled(true);
    ASSERT_NE(sensor.GetShape(), nullptr);
    EXPECT_NEAR(body.GetCenterOfMass().y, 6.0f / 9.0f, 1e-5f) << "attached as a trigger";
    sensor.SetIsTrigger(false);
    EXPECT_NEAR(body.GetCenterOfMass().y, -2.4f, 1e-5f) << "solid again";
    // The distribution shifted many times, but the total is still the mass that was set.
    EXPECT_FLOAT_EQ(body.GetMass(), 2.0f);
}

// A shape whose pose is not finite is not made, on a body or static; a finite pose builds it
// at the next rebuild.
TEST_F(RigidbodyTest, AColliderWhosePoseIsNotFiniteMakesNoShape)
{
    for (bool onBody : {true, false})
    {
        SCOPED_TRACE(onBody);
        GameObject& root = xformtest::MakeGameObject("Root");
        Rigidbody* body = onBody ? &BodyOn(root) : nullptr;
        GameObject& child = xformtest::MakeGameObject("Child", root.GetTransform());
        BoxCollider& box = AddCollider<BoxCollider>(child);
        // The bad centre is set while the collider is disabled, so the shape is first built from
        // it when the collider is enabled under the capture.
        box.SetEnabled(false);
        box.SetCenter(Vector3f(std::numeric_limits<float>::quiet_NaN(), 0, 0));
        const int staticShapes = GetPhysicsScene()->getNbStaticShapes();
        ConsoleCapture console;
        box.SetEnabled(true);
        EXPECT_EQ(box.GetShape(), nullptr);
        EXPECT_TRUE(console.Contains("Invalid parameter because it was infinity or nan."));
        EXPECT_FALSE(console.Contains("illegal parameters"));
        // Holds in both rounds: a collider refused on a body must not end up as a static shape
        // either.
        EXPECT_EQ(GetPhysicsScene()->getNbStaticShapes(), staticShapes);
        if (body != nullptr)
        {
            EXPECT_EQ(body->GetActor()->getNbShapes(), 0);
        }
        // A finite centre is in place before the toggle, which then builds the shape that was
        // refused.
        box.SetCenter(Vector3f(0, 1, 0));
        box.SetEnabled(false);
        box.SetEnabled(true);
        ASSERT_NE(box.GetShape(), nullptr);
        EXPECT_NEAR(box.GetShape()->getGlobalPose().t.y, 1.0f, 1e-5f);
        // Removes the child and its collider along with the root, so the next round starts without
        // this one's shapes.
        DestroyGameObjectHierarchy(root);
    }
}
} // namespace
