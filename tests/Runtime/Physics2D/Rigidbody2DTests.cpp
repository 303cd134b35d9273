// Rigidbody2D: its clamps (NaN takes the default), the body's life with its GameObject, the
// kinematic switch, and the fixed step's write-back (depth lists, tilt kept, NaN reset, sleep).
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Physics/Interface/RootMotionData.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Solver/k2Body.h"
#include "Runtime/Physics2D/Solver/k2World.h"
#include "Runtime/Player/Interface/PlayerLoopHooks.h"
#include "Runtime/Player/PlaceholderModules.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"
#include "tools/mkdata/Physics2DDemo.h"

namespace
{
using physics2dtest::kNaN;

class Rigidbody2DTest : public physics2dtest::Physics2DTest
{
protected:
    void SetUp() override
    {
        Physics2DTest::SetUp();
        // Without gravity a body moves only by what the test gives it, which keeps the expected
        // positions simple. The world exists only after the base SetUp, hence the order.
        GetPhysics2DWorld()->SetGravity(Vector2f(0.0f, 0.0f));
    }

    Rigidbody2D& BodyOn(GameObject& gameObject)
    {
        return static_cast<Rigidbody2D&>(xformtest::AddComponent(gameObject, Rigidbody2D::kClassID));
    }

    // Sleeping mode 2 as a scene load awakes it: the body starts asleep. (Attaching applies the
    // fields, which wakes it, so the attached body is dropped and made again as a load makes it.)
    Rigidbody2D& LoadedSleeperOn(GameObject& gameObject)
    {
        Rigidbody2D& body = BodyOn(gameObject);
        body.SetSleepingMode(Rigidbody2D::kStartAsleep);
        body.Deactivate(0);
        body.AwakeAfterLoad(kDidLoadFromDisk);
        return body;
    }

    // Counts the bodies linked at one Transform depth. The list is circular and its sentinel is
    // not a body: the walk ends on returning to it, and an empty list, whose sentinel points to
    // itself, gives 0.
    int DepthListLength(int depth) const
    {
        const Rigidbody2DLink& sentinel = GetPhysics2DManager()->GetDepthListSentinel(depth);
        int count = 0;
        for (const Rigidbody2DLink* link = sentinel.next; link != &sentinel; link = link->next)
            ++count;
        return count;
    }
};

TEST_F(Rigidbody2DTest, ConsistencyClampsTheFieldsAndNaNTakesTheDefault)
{
    GameObject& gameObject = xformtest::MakeGameObject("body");
    Rigidbody2D& body = BodyOn(gameObject);
    // Mass and gravity scale are clamped to the nearest bound, but an unknown mode falls back to a
    // fixed value: interpolate 3 becomes 0 and not 2, sleeping 7 becomes 1, detection 2 becomes 0.
    // The second row shows the highest modes that are kept.
    struct Case
    {
        float mass, gravityScale;
        uint8_t interpolate, sleeping, detection;
        float expectedMass, expectedGravityScale;
        uint8_t expectedInterpolate, expectedSleeping, expectedDetection;
    } cases[] = {
        {0.0f, 2.0f, 3, 7, 2, 0.0001f, 2.0f, 0, 1, 0},
        {2e6f, -2e6f, 2, 2, 1, 1000000.0f, -1000000.0f, 2, 2, 1},
        {kNaN, kNaN, 1, 0, 0, 1.0f, 1.0f, 1, 0, 0},
    };
    for (const Case& c : cases)
    {
        // One body serves all rows, and each row sets all five fields, so nothing is carried over
        // from the row before.
        body.SetMass(c.mass);
        body.SetGravityScale(c.gravityScale);
        body.SetInterpolate(c.interpolate);
        body.SetSleepingMode(c.sleeping);
        body.SetCollisionDetection(c.detection);
        body.CheckConsistency();
        EXPECT_FLOAT_EQ(body.GetMass(), c.expectedMass) << c.mass;
        EXPECT_FLOAT_EQ(body.GetGravityScale(), c.expectedGravityScale) << c.gravityScale;
        EXPECT_EQ(body.GetInterpolate(), c.expectedInterpolate);
        EXPECT_EQ(body.GetSleepingMode(), c.expectedSleeping);
        EXPECT_EQ(body.GetCollisionDetection(), c.expectedDetection);
    }
    // The body never takes a NaN gravity scale either.
    body.SetGravityScale(kNaN);
    // CheckConsistency is not called by the test here: the solver's body must hold 1 right after
    // the setter.
    EXPECT_EQ(body.GetBody()->m_GravityScale, 1.0f);
}

TEST_F(Rigidbody2DTest, TheBodyLivesWhileTheGameObjectIsActiveAndStartsAtTheTransformsPose)
{
    // The GameObject starts inactive, so attaching the component makes no solver body yet. Mass
    // and pose are set in that state and must be picked up on activation.
    GameObject& gameObject = xformtest::MakeGameObject("body", nullptr, false, false);
    Rigidbody2D& body = BodyOn(gameObject);
    EXPECT_EQ(body.GetBody(), nullptr);
    body.SetMass(3.0f);
    gameObject.GetTransform()->SetPosition(Vector3f(2.0f, 3.0f, 4.0f));
    // A quaternion holds the half angle, so 0.25 here is a turn of 0.5 about z.
    gameObject.GetTransform()->SetRotation(Quaternionf(0.0f, 0.0f, std::sin(0.25f), std::cos(0.25f)));
    gameObject.Activate();
    ASSERT_NE(body.GetBody(), nullptr);
    EXPECT_EQ(body.GetBody()->GetPosition(), Vector2f(2.0f, 3.0f));
    EXPECT_EQ(body.GetBody()->m_Mass, body.GetMass());
    EXPECT_NEAR(body.GetBody()->GetAngle(), 0.5f, 1e-6f);
    EXPECT_EQ(body.GetBody()->m_Kind, k2Body_Dynamic);
    // The GameObject has no parent, so its body is linked in the list for depth 0.
    EXPECT_EQ(DepthListLength(0), 1);
    gameObject.SetActive(false);
    EXPECT_EQ(body.GetBody(), nullptr);
    EXPECT_EQ(DepthListLength(0), 0);
    // What remains is the ground body, so deactivation has removed the solver body from the world
    // as well as from the list.
    EXPECT_EQ(GetPhysics2DWorld()->GetBodyCount(), 1);
}

TEST_F(Rigidbody2DTest, SleepingModeTwoStartsAsleepAndKinematicStopsTheBody)
{
    GameObject& sleeper = xformtest::MakeGameObject("sleeper");
    Rigidbody2D& asleep = LoadedSleeperOn(sleeper);
    ASSERT_NE(asleep.GetBody(), nullptr);
    EXPECT_TRUE(asleep.IsAsleep());

    GameObject& mover = xformtest::MakeGameObject("mover");
    Rigidbody2D& body = BodyOn(mover);
    // The velocities are written to the solver's body directly, so that the switch to kinematic
    // has something to stop.
    body.GetBody()->SetLinearVelocity(Vector2f(3.0f, 1.0f));
    body.GetBody()->m_AngularVelocity = 2.0f;
    body.SetIsKinematic(true);
    EXPECT_EQ(body.GetBody()->m_Kind, k2Body_Kinematic);
    EXPECT_EQ(body.GetBody()->m_LinearVelocity, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(body.GetBody()->m_AngularVelocity, 0.0f);
}

TEST_F(Rigidbody2DTest, DepthsPast63ShareTheLastListAndReparentingRelinks)
{
    Transform* parent = nullptr;
    // The links sit at depths 0 to 69, which puts the object below them at depth 70, well past the
    // last list.
    for (int i = 0; i < 70; ++i)
        parent = &xformtest::MakeTransform("link", parent);
    GameObject& deep = xformtest::MakeGameObject("deep", parent);
    BodyOn(deep);
    EXPECT_EQ(DepthListLength(63), 1);
    // Without a parent the depth drops from 70 to 0, so the body must leave list 63 and enter list
    // 0 with no step in between.
    deep.GetTransform()->SetParent(nullptr);
    EXPECT_EQ(DepthListLength(63), 0);
    EXPECT_EQ(DepthListLength(0), 1);
}

TEST_F(Rigidbody2DTest, TheStepWritesPositionAndTwistAndKeepsTiltAndDepth)
{
    GameObject& gameObject = xformtest::MakeGameObject("tilted");
    Transform& transform = *gameObject.GetTransform();
    const float tilt = 0.3f;
    transform.SetPosition(Vector3f(0.0f, 0.0f, 5.0f));
    // The value is the half angle, so this is a tilt of 0.6 about x, a rotation that the 2D body
    // cannot represent.
    transform.SetRotation(Quaternionf(std::sin(tilt), 0.0f, 0.0f, std::cos(tilt)));
    Rigidbody2D& body = BodyOn(gameObject);
    // Only the solver's body moves here; the Transform follows when the step writes back. With no
    // velocity and no gravity the pose is still the same after the step, and z = 5 can come only
    // from the Transform.
    body.GetBody()->Teleport(Vector2f(1.0f, -2.0f), 0.5f);
    GetPhysics2DManager()->StepWorld(0.02f);
    EXPECT_EQ(transform.GetPosition(), Vector3f(1.0f, -2.0f, 5.0f));
    const Quaternionf q = transform.GetRotation();
    EXPECT_NEAR(BodyAngleOfRotation(q), 0.5f, 1e-5f);
    // Undoing the twist leaves the tilt about x.
    const Quaternionf untwisted = Quaternionf(0.0f, 0.0f, -std::sin(0.25f), std::cos(0.25f)) * q;
    // The rotation is the twist applied after the tilt, so multiplying by the inverse twist on the
    // left cancels it. The half angle of the 0.5 twist is 0.25, and what is left must be the sine
    // and cosine of 0.3.
    EXPECT_NEAR(untwisted.x, std::sin(tilt), 1e-5f);
    EXPECT_NEAR(untwisted.w, std::cos(tilt), 1e-5f);
    // The flag has to be on again after the write-back, or later moves of the Transform would no
    // longer reach the body.
    EXPECT_TRUE(GetPhysics2DManager()->GetTransformMessagesEnabled());
}

// The step of an empty world marks the frame's 2D hooks idle; a body or a collider's shape on
// the ground wakes them.
TEST_F(Rigidbody2DTest, AnEmptyWorldsStepsStopUntilSomethingIsAdded)
{
    // This is a reference to the shared hook table, so the two lambdas see each change at once. An
    // entry that holds the module's function marks that hook idle, and null marks it busy.
    PlayerLoopHooks& idle = GetIdlePlayerLoopHooks();
    const auto stepsIdle = [&] { return idle.physics2DFixedStep == &Physics2DModuleFixedStep && idle.physics2DInterpolate == &Physics2DModuleInterpolate; };
    const auto stepsBusy = [&] { return idle.physics2DFixedStep == nullptr && idle.physics2DInterpolate == nullptr; };
    // The ground body alone, without shapes, counts as an empty world.
    GetPhysics2DManager()->StepWorld(0.02f);
    EXPECT_TRUE(stepsIdle());

    GameObject& gameObject = xformtest::MakeGameObject("body");
    BodyOn(gameObject);
    EXPECT_TRUE(stepsBusy());
    GetPhysics2DManager()->StepWorld(0.02f);
    EXPECT_TRUE(stepsBusy());
    gameObject.SetActive(false);
    // The step that finds the world empty again stops the steps.
    GetPhysics2DManager()->StepWorld(0.02f);
    EXPECT_TRUE(stepsIdle());

    // A collider without a rigid body puts its shape on the ground body. The body count stays at
    // one, yet the world is no longer empty.
    xformtest::AddComponent(xformtest::MakeGameObject("static"), BoxCollider2D::kClassID);
    EXPECT_TRUE(stepsBusy());
    // The fixture does not reset this table, so the test has to leave it clean for the next one.
    idle = PlayerLoopHooks();
}

TEST_F(Rigidbody2DTest, TheStepWritesTheBodiesLeftAsOthersComeAndGo)
{
    GameObject& stays = xformtest::MakeGameObject("stays");
    GameObject& leaves = xformtest::MakeGameObject("leaves");
    Rigidbody2D& kept = BodyOn(stays);
    Rigidbody2D& back = BodyOn(leaves);
    // Relinked by a new parent, switched off and on, and the other body gone.
    stays.GetTransform()->SetParent(&xformtest::MakeTransform("parent"));
    // Switching off drops the solver's body and switching on makes another, which is why GetBody
    // is called afresh below and no earlier pointer is kept.
    stays.SetActive(false);
    stays.SetActive(true);
    leaves.SetActive(false);
    // The new parent is a plain Transform at the origin, so the world position expected equals the
    // body's own.
    kept.GetBody()->Teleport(Vector2f(2.0f, 1.0f), 0.0f);
    GetPhysics2DManager()->StepWorld(0.02f);
    EXPECT_EQ(stays.GetTransform()->GetPosition(), Vector3f(2.0f, 1.0f, 0.0f));
    leaves.SetActive(true);
    // This destroys the component behind the reference kept, which must not be used afterwards.
    // The step then has to reach the remaining body through lists that have changed again.
    DestroyGameObjectHierarchy(stays);
    back.GetBody()->Teleport(Vector2f(-3.0f, 4.0f), 0.0f);
    GetPhysics2DManager()->StepWorld(0.02f);
    EXPECT_EQ(leaves.GetTransform()->GetPosition(), Vector3f(-3.0f, 4.0f, 0.0f));
}

TEST_F(Rigidbody2DTest, ANonFiniteBodyIsResetAndASleepingOneIsNotWritten)
{
    GameObject& lost = xformtest::MakeGameObject("lost");
    Rigidbody2D& body = BodyOn(lost);
    // The NaN is in x alone, but the whole position is expected to come back as zero, and the
    // velocity is stopped too. Otherwise NaN would spread into the Transform and the following
    // steps.
    body.GetBody()->Teleport(Vector2f(kNaN, 1.0f), 0.0f);
    body.GetBody()->SetLinearVelocity(Vector2f(4.0f, 0.0f));
    GetPhysics2DManager()->StepWorld(0.02f);
    EXPECT_EQ(lost.GetTransform()->GetPosition(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(body.GetBody()->m_LinearVelocity, Vector2f(0.0f, 0.0f));

    GameObject& sleeper = xformtest::MakeGameObject("sleeper");
    Rigidbody2D& asleep = LoadedSleeperOn(sleeper);
    ASSERT_TRUE(asleep.IsAsleep());
    // Set by hand after the load, this position must survive the step.
    sleeper.GetTransform()->SetPosition(Vector3f(7.0f, 7.0f, 0.0f));
    GetPhysics2DManager()->StepWorld(0.02f);
    EXPECT_EQ(sleeper.GetTransform()->GetPosition(), Vector3f(7.0f, 7.0f, 0.0f));
}

TEST_F(Rigidbody2DTest, MovingTheTransformTeleportsTheBodyButTheStepsOwnWritesDoNot)
{
    GameObject& gameObject = xformtest::MakeGameObject("moved");
    Rigidbody2D& body = BodyOn(gameObject);
    Transform& transform = *gameObject.GetTransform();
    // No step runs before the check, so the move must reach the body at once. Its x and y are
    // taken over; z has no counterpart in the solver.
    transform.SetPosition(Vector3f(3.0f, 4.0f, 1.0f));
    EXPECT_EQ(body.GetBody()->GetPosition(), Vector2f(3.0f, 4.0f));
    // The half angle 0.5 stands for a turn of 1 about z.
    transform.SetRotation(Quaternionf(0.0f, 0.0f, std::sin(0.5f), std::cos(0.5f)));
    EXPECT_NEAR(body.GetBody()->GetAngle(), 1.0f, 1e-5f);
    // The write-back sets the Transform without the body following its own pose back.
    body.GetBody()->SetLinearVelocity(Vector2f(10.0f, 0.0f));
    // The body moves from x = 3 by 10 * 0.1 to x = 4. The velocity checked below must come through
    // the write-back unchanged.
    GetPhysics2DManager()->StepWorld(0.1f);
    EXPECT_NEAR(transform.GetPosition().x, 4.0f, 1e-4f);
    EXPECT_EQ(body.GetBody()->m_LinearVelocity, Vector2f(10.0f, 0.0f));
    // Re-parenting moves it to its new depth list.
    Transform& parent = xformtest::MakeTransform("parent");
    transform.SetParent(&parent);
    // A child of a root object has depth 1, so the body has to change lists again.
    EXPECT_EQ(DepthListLength(1), 1);
    EXPECT_EQ(DepthListLength(0), 0);
}

TEST_F(Rigidbody2DTest, InterpolationBlendsTheLastTwoStepsAndExtrapolationRunsAhead)
{
    // After two steps of 0.1 s at speed 10 the previous pose is x = 1 and the current one x = 2.
    // Interpolating at 0.05 gives 1 + 0.5 * 1 = 1.5, and times before 0 or past 0.1 are held at
    // the two ends. Extrapolating at 0.05 gives 2 + 10 * 0.05 = 2.5.
    struct Case
    {
        uint8_t mode;
        float elapsed, expectedX;
    } cases[] = {
        // Exactly at the fixed time: the previous pose; past a whole step: the current one.
        {Rigidbody2D::kInterpolate, 0.0f, 1.0f},
        {Rigidbody2D::kInterpolate, 0.05f, 1.5f},
        {Rigidbody2D::kInterpolate, 0.2f, 2.0f},
        {Rigidbody2D::kInterpolate, -0.1f, 1.0f},
        {Rigidbody2D::kExtrapolate, 0.05f, 2.5f},
    };
    for (const Case& c : cases)
    {
        GameObject& gameObject = xformtest::MakeGameObject("smooth");
        Rigidbody2D& body = BodyOn(gameObject);
        // The mode is set before the steps, so that the body is in the interpolation list in time
        // for a previous pose to be kept.
        body.SetInterpolate(c.mode);
        body.GetBody()->SetLinearVelocity(Vector2f(10.0f, 0.0f));
        // The first step builds the interpolation list, the second gives a previous pose.
        GetPhysics2DManager()->StepWorld(0.1f);
        GetPhysics2DManager()->StepWorld(0.1f);
        // The step itself leaves the Transform at the current pose; the blended one appears only
        // with the next call.
        ASSERT_NEAR(gameObject.GetTransform()->GetPosition().x, 2.0f, 1e-4f);
        // The arguments are the time since the last fixed step and the length of that step.
        GetPhysics2DManager()->InterpolateBodies(c.elapsed, 0.1f);
        EXPECT_NEAR(gameObject.GetTransform()->GetPosition().x, c.expectedX, 1e-4f) << int(c.mode) << " at " << c.elapsed;
        // With no angular velocity the rotation stays the step's.
        EXPECT_EQ(gameObject.GetTransform()->GetRotation().w, 1.0f);
        // The body itself is not moved by the interpolation. (Bodies without shapes never meet:
        // the earlier cases' bodies stay.)
        EXPECT_NEAR(body.GetBody()->GetPosition().x, 2.0f, 1e-4f);
    }
}

TEST_F(Rigidbody2DTest, AnAngularOverrideReachesItsTargetInOneStepAndIsThenUndone)
{
    GameObject& gameObject = xformtest::MakeGameObject("turner");
    Rigidbody2D& body = BodyOn(gameObject);
    // This is the body's own velocity, which the override has to set aside and give back
    // afterwards.
    body.GetBody()->m_AngularVelocity = 0.5f;
    // The target 3 pi / 2 away is reached the short way round.
    body.RotateTowards(1.5f * 3.14159265f, 0.1f);
    // From angle 0 the turn of 3 pi / 2 is the same as one of -pi / 2, so the velocity needed for
    // 0.1 s is about -15.7 radians per second.
    EXPECT_NEAR(body.GetBody()->m_AngularVelocity, -0.5f * 3.14159265f / 0.1f, 1e-3f);
    // While the override is pending the getter reports the saved 0.5 radians per second, about
    // 28.65 degrees, and not the velocity that drives the turn.
    EXPECT_NEAR(body.GetAngularVelocityDegrees(), 0.5f * 57.29578f, 1e-3f);
    GetPhysics2DManager()->StepWorld(0.1f);
    // The body may end at -pi / 2 or at 3 pi / 2, which are the same direction. The remainder
    // folds the difference into -pi to pi, so both pass.
    EXPECT_NEAR(std::remainder(body.GetBody()->GetAngle() - 1.5f * 3.14159265f, 2.0f * 3.14159265f), 0.0f, 1e-4f);
    EXPECT_FALSE(body.IsAngularOverridePending());
    EXPECT_FLOAT_EQ(body.GetBody()->m_AngularVelocity, 0.5f);
    // The damping has to read 0.05 again after the step, like the velocity. Damping at work during
    // the turn would make it fall short of the target.
    EXPECT_FLOAT_EQ(body.GetBody()->m_AngularDamping, 0.05f);

    // Switching to kinematic with an override pending stops only the saved velocity.
    body.RotateTowards(0.0f, 0.1f);
    // The value is kept for comparison because the pending turn still needs it: unlike the plain
    // switch tested earlier, this one must leave the live velocity alone. The getter then shows
    // the saved velocity, now 0.
    const float overriding = body.GetBody()->m_AngularVelocity;
    body.SetIsKinematic(true);
    EXPECT_EQ(body.GetBody()->m_AngularVelocity, overriding);
    EXPECT_EQ(body.GetAngularVelocityDegrees(), 0.0f);
}

TEST_F(Rigidbody2DTest, ForcesReachOnlyDynamicBodies)
{
    GameObject& dynamicObject = xformtest::MakeGameObject("dynamic");
    Rigidbody2D& pushed = BodyOn(dynamicObject);
    GameObject& kinematicObject = xformtest::MakeGameObject("kinematic");
    Rigidbody2D& kept = BodyOn(kinematicObject);
    kept.SetIsKinematic(true);
    pushed.AddForce(Vector2f(2.0f, 0.0f));
    kept.AddForce(Vector2f(2.0f, 0.0f));
    // The effect of a force is looked for after a step. The dynamic body is checked for a positive
    // speed, not an exact one, so the test does not depend on how mass and damping enter.
    GetPhysics2DManager()->StepWorld(0.5f);
    EXPECT_GT(pushed.GetBody()->m_LinearVelocity.x, 0.0f);
    EXPECT_EQ(kept.GetBody()->m_LinearVelocity.x, 0.0f);
}
TEST_F(Rigidbody2DTest, RootMotionTeleportsKinematicBodiesAndDrivesDynamicOnesWithinAStep)
{
    // The half angle is pi / 4, so the whole turn is pi / 2 about z.
    const Quaternionf quarterTurn(0.0f, 0.0f, std::sin(0.25f * 3.14159265f), std::cos(0.25f * 3.14159265f));
    GameObject& kinematicObject = xformtest::MakeGameObject("kinematic");
    kinematicObject.GetTransform()->SetPosition(Vector3f(1.0f, 0.0f, 0.0f));
    Rigidbody2D& kinematic = BodyOn(kinematicObject);
    kinematic.SetIsKinematic(true);
    RootMotionData motion{Vector3f(2.0f, 3.0f, 0.0f), quarterTurn, 1.0f, false};
    // Sending the message also tests that the component's handler is in the tables which the
    // fixture has built. The kinematic body jumps without a step: x is 1 + 2 = 3, y is 0 + 3 = 3
    // and the angle is pi / 2.
    SendMessageToObject(kinematic, kOnAnimatorMoveBuiltin, MessagePayload::RootMotion(&motion));
    EXPECT_TRUE(motion.handled);
    EXPECT_FLOAT_EQ(kinematic.GetBody()->GetPosition().x, 3.0f);
    EXPECT_FLOAT_EQ(kinematic.GetBody()->GetPosition().y, 3.0f);
    EXPECT_NEAR(kinematic.GetBody()->GetAngle(), 0.5f * 3.14159265f, 1e-5f);
    // A handled record is left alone.
    kinematic.AnimatorMove(motion);
    // Applying the same record twice would have put x at 5.
    EXPECT_FLOAT_EQ(kinematic.GetBody()->GetPosition().x, 3.0f);

    // Without a time manager the step is the default 0.02 s: the move and the turn take one step.
    GameObject& dynamicObject = xformtest::MakeGameObject("dynamic");
    Rigidbody2D& dynamic = BodyOn(dynamicObject);
    RootMotionData drive{Vector3f(0.2f, 0.0f, 0.0f), quarterTurn, 1.0f, false};
    // For a dynamic body the motion becomes a velocity that covers it in one step: 0.2 / 0.02 =
    // 10. The pose itself changes only when the world steps, and then by 10 * 0.02 = 0.2.
    dynamic.AnimatorMove(drive);
    EXPECT_TRUE(drive.handled);
    EXPECT_NEAR(dynamic.GetBody()->m_LinearVelocity.x, 10.0f, 1e-4f);
    GetPhysics2DManager()->StepWorld(0.02f);
    EXPECT_NEAR(dynamic.GetBody()->GetPosition().x, 0.2f, 1e-4f);
    EXPECT_NEAR(dynamic.GetBody()->GetAngle(), 0.5f * 3.14159265f, 1e-4f);
}
} // namespace

namespace
{
// The 2D demo's level (tools/mkdata/Physics2DDemo.h) as the player runs it: 300 fixed steps
// under the default gravity leave every box asleep on the floor.
TEST_F(Rigidbody2DTest, TheDemoBoxesFallAndAllSleepOnTheFloorWithin300Steps)
{
    // This suite's SetUp has switched gravity off, so the test must bring it back for the boxes to
    // fall.
    GetPhysics2DWorld()->SetGravity(Vector2f(0.0f, -9.81f));
    GameObject& floor = xformtest::MakeGameObject("floor");
    EdgeCollider2D& edge = static_cast<EdgeCollider2D&>(xformtest::AddComponent(floor, EdgeCollider2D::kClassID));
    // The floor is one segment along y = 0, centred on x = 0.
    const Vector2f ends[2] = {Vector2f(-kPhysics2DDemoFloorHalfWidth, 0.0f), Vector2f(kPhysics2DDemoFloorHalfWidth, 0.0f)};
    edge.SetPoints(ends, 2);
    std::vector<Rigidbody2D*> boxes;
    for (int i = 0; i < kPhysics2DDemoBoxCount; ++i)
    {
        Vector3f position;
        float degrees;
        Physics2DDemoBoxStart(i, position, degrees);
        GameObject& box = xformtest::MakeGameObject("box");
        box.GetTransform()->SetPosition(position);
        // Converts degrees to the half angle in radians that the quaternion needs: 90 degrees give
        // about 0.785.
        const float half = 0.5f * degrees * 3.14159265f / 180.0f;
        box.GetTransform()->SetRotation(Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half)));
        // The rigid body is added before the collider, so that the collider's shape finds a body
        // to join. On its own it would end up on the ground body and the box would not fall.
        boxes.push_back(&BodyOn(box));
        xformtest::AddComponent(box, BoxCollider2D::kClassID);
    }
    // The loop covers 300 * 0.02 = 6 seconds of simulated time, within which the whole group must
    // have come to rest.
    for (int step = 0; step < 300; ++step)
        GetPhysics2DManager()->StepWorld(0.02f);
    for (Rigidbody2D* box : boxes)
    {
        // Being asleep shows that the box has settled, and the height check that follows tells
        // resting on the floor from having sunk into it or passed through.
        EXPECT_TRUE(box->IsAsleep());
        // A unit box resting on the floor has its centre at least 0.5 (less the skin) above it.
        EXPECT_GT(box->GetGameObject()->GetTransform()->GetPosition().y, 0.45f);
    }
}
} // namespace
