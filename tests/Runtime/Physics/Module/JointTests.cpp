// Joints and constant force in the engine: trajectories at the fixed step of 0.02 s, the frames
// handed to the kit, breaking with its message, the joint types' settings and the two mends (a
// connected body equal to the own body is the world; a body releasing its actor leaves its
// joints broken, never dangling).
#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Physics/Module/ConstantForce.h"
#include "Runtime/Physics/Module/Joints.h"
#include "Runtime/Physics/Module/PhysicsMessages.h"
#include "Runtime/Physics/Module/RayAndWheelColliders.h"
#include "Runtime/Serialize/TypeTree.h"
#include "tests/Runtime/Physics/Module/PhysicsTestSupport.h"

namespace
{
using namespace physicstest;

// Compared exactly, not within a tolerance, against the kit's motor target in the hinge test, so
// it has to be the float that 180 degrees converts to.
const float kPi = 3.1415927f;
// One entry for each break message delivered, holding the force that came with it. It sits at file
// level because the handler is a free function with no access to the fixture.
std::vector<float> s_Breaks;

// Counts matches that do not overlap, since the search resumes behind the whole match. The text
// must not be empty: the step would then be zero and the search would find the same place forever.
int CountOf(const ConsoleCapture& console, const std::string& text)
{
    int count = 0;
    for (size_t at = console.Text().find(text); at != std::string::npos; at = console.Text().find(text, at + text.size()))
        ++count;
    return count;
}

// Stores the float argument of the message. The tests check only how many arrive, so a second
// message for the same joint shows up as a second entry.
void RecordBreak(Object*, int, const MessagePayload& payload)
{
    s_Breaks.push_back(payload.GetFloat());
}

class JointTest : public PhysicsTest
{
protected:
    // Ties the break message to the Recorder class. A test that wants to see a break must
    // therefore put a Recorder component on the joint's own object; without one, nothing reaches
    // s_Breaks.
    void RegisterTestHandlers() override
    {
        RegisterMessageHandler(xformtest::Recorder::kClassID, kOnJointBreak, &RecordBreak, kMessageArgFloat);
    }
    void SetUp() override
    {
        PhysicsTest::SetUp();
        // The vector outlives each fixture object, so entries from an earlier test in the same
        // process would otherwise spoil the counts.
        s_Breaks.clear();
        CreateBehaviourManagers(); // ConstantForce joins the fixed-update pass
    }

    // A unit box with a body of the mass at the position.
    Rigidbody& Body(const char* name, const Vector3f& position, float mass = 1.0f)
    {
        GameObject& gameObject = *BoxAt(name, position).GetGameObject();
        Rigidbody& body = static_cast<Rigidbody&>(xformtest::AddComponent(gameObject, Rigidbody::kClassID));
        body.SetMass(mass);
        // With no angular drag the spin changes only through joints, forces and contacts, which is
        // what lets the motor and swing tests compare against plain arithmetic.
        body.SetAngularDrag(0.0f);
        return body;
    }
    template<class JointClass>
    JointClass& AddJoint(Rigidbody& body)
    {
        // The cast is unchecked and relies on kClassID naming exactly JointClass. The joint comes
        // back as the component was added; a test that wants the documented defaults calls
        // ResetFields itself.
        return static_cast<JointClass&>(xformtest::AddComponent(*body.GetGameObject(), JointClass::kClassID));
    }
    // The anchor at the point above the body, the axis along Z, rebuilt.
    template<class JointClass>
    JointClass& PivotAbove(Rigidbody& body, float height)
    {
        // The height is in the body's local space. A body at y = -1 with height 1 turns about a
        // pivot at y = 0, and height 0 puts the pivot in its centre. Create comes last so that the
        // kit joint is built from both the anchor and the axis.
        JointClass& joint = AddJoint<JointClass>(body);
        joint.SetAnchor(Vector3f(0, height, 0));
        joint.SetAxis(Vector3f(0, 0, 1));
        joint.Create();
        return joint;
    }
    static void Steps(int count)
    {
        for (int i = 0; i < count; ++i)
            PhysicsFixedStep();
    }
    physicskit::D6JointDesc D6Of(Joint& joint)
    {
        // Reads the settings back from the kit, so the tests see what was really handed over and
        // not the engine's fields. The null check is an EXPECT because ASSERT cannot be used in a
        // function returning a value; a missing joint records a failure and yields a default
        // description.
        physicskit::D6JointDesc desc;
        EXPECT_NE(joint.GetKitJoint(), nullptr);
        if (joint.GetKitJoint() != nullptr)
            joint.GetKitJoint()->saveToDesc(desc);
        return desc;
    }
    physicskit::RevoluteJointDesc RevoluteOf(Joint& joint)
    {
        // The hinge counterpart of D6Of, with the same handling of a missing joint. The type of
        // the description passed to saveToDesc has to match the kind of kit joint, hence one
        // helper for each.
        physicskit::RevoluteJointDesc desc;
        EXPECT_NE(joint.GetKitJoint(), nullptr);
        if (joint.GetKitJoint() != nullptr)
            joint.GetKitJoint()->saveToDesc(desc);
        return desc;
    }
};

TEST_F(JointTest, AConstantForceAcceleratesItsBodyAndReportsAMissingOne)
{
    // Without gravity the constant force is the only thing that moves the body, so the final speed
    // follows from force and mass alone.
    manager->SetGravity(Vector3f(0, 0, 0));
    Rigidbody& body = Body("Pushed", Vector3f(0, 0, 0), 2.0f);
    ConstantForce& force = static_cast<ConstantForce&>(xformtest::AddComponent(*body.GetGameObject(), ConstantForce::kClassID));
    force.SetForce(Vector3f(10, 0, 0));
    EXPECT_TRUE(force.IsAddedToManager()) << "in the fixed-update pass while enabled";
    // FixedUpdate is called by hand once before each step, so each step sees the force once. 10
    // over a mass of 2 gives 5 m/s^2, and 50 steps of 0.02 s make one second, hence a speed of 5.
    for (int i = 0; i < 50; ++i)
    {
        force.FixedUpdate();
        PhysicsFixedStep();
    }
    EXPECT_NEAR(body.GetVelocity().x / 1.0f, 5.0f, 5.0f * 0.001f) << "5 m/s^2 over one second";
    force.SetEnabled(false);
    EXPECT_FALSE(force.IsAddedToManager());

    // A kinematic body is neither pushed nor woken.
    Rigidbody& still = Body("Still", Vector3f(5, 0, 0));
    // Made kinematic before the force component exists, so the torque never meets a dynamic body.
    // The result is compared with exactly zero: even a tiny spin would mean the torque got
    // through.
    still.SetIsKinematic(true);
    ConstantForce& onStill = static_cast<ConstantForce&>(xformtest::AddComponent(*still.GetGameObject(), ConstantForce::kClassID));
    onStill.SetRelativeTorque(Vector3f(0, 5, 0));
    onStill.FixedUpdate();
    PhysicsFixedStep();
    EXPECT_EQ(still.GetAngularVelocity().y, 0.0f);

    GameObject& bare = xformtest::MakeGameObject("Bare");
    ConstantForce& lonely = static_cast<ConstantForce&>(xformtest::AddComponent(bare, ConstantForce::kClassID));
    // Capturing starts after the component is added, so the two messages counted below come from
    // the two FixedUpdate calls, one each. The error is repeated, not reported once and then
    // suppressed.
    ConsoleCapture console;
    lonely.FixedUpdate();
    lonely.FixedUpdate();
    EXPECT_EQ(CountOf(console, ConstantForce::kNoRigidbodyError), 2) << "in every fixed step";
}

TEST_F(JointTest, AHingeMotorTurnsAtItsVelocityAndLimitsStopTheSwing)
{
    // No gravity and a pivot in the wheel's centre leave the motor as the only source of spin.
    manager->SetGravity(Vector3f(0, 0, 0));
    Rigidbody& wheel = Body("Wheel", Vector3f(0, 0, 0));
    HingeJoint& motor = PivotAbove<HingeJoint>(wheel, 0.0f);
    motor.SetMotor(JointMotor{180.0f, 1000.0f, 0});
    motor.SetUseMotor(true);
    ASSERT_NE(motor.GetKitJoint(), nullptr);
    EXPECT_EQ(RevoluteOf(motor).motor.velTarget, kPi) << "180 degrees per second";
    // 25 steps are half a second, enough for the motor to reach its speed. The absolute value is
    // taken because the test fixes the speed and not the direction of the turn.
    Steps(25);
    EXPECT_NEAR(std::fabs(wheel.GetAngularVelocity().z), kPi, kPi * 0.02f);

    manager->SetGravity(Vector3f(0, -9.81f, 0));
    // The bob hangs one unit below its pivot at (5, 0, 0), far enough from the wheel at the origin
    // that the two boxes do not touch.
    Rigidbody& bob = Body("Bob", Vector3f(5, -1, 0));
    HingeJoint& hinge = PivotAbove<HingeJoint>(bob, 1.0f);
    // Minimum and its bounce come first, then maximum and its bounce. Both bounces are zero, so
    // the bob should stop at the limit instead of springing back.
    hinge.SetLimits(JointLimits{-30.0f, 0.0f, 0.0f, 30.0f, 0.0f, 0.0f});
    hinge.SetUseLimits(true);
    // A speed of 3 at radius 1 matches a spin of 3 rad/s, so the bob starts in a motion the hinge
    // allows. Its 4.5 J of linear energy far exceeds the 1.3 J needed to climb to 30 degrees (9.81
    // times 0.134), so only the limit can stop it there.
    bob.SetVelocity(Vector3f(3, 0, 0));
    bob.SetAngularVelocity(Vector3f(0, 0, 3));
    // Keeps the widest angle of the two seconds. The check below works both ways: under 29 degrees
    // the swing never reached the limit, over 31 it broke through.
    float largest = 0.0f;
    for (int i = 0; i < 100; ++i)
    {
        PhysicsFixedStep();
        largest = std::max(largest, std::fabs(hinge.GetAngle()));
    }
    EXPECT_NEAR(largest, 30.0f, 1.0f);

    // A configurable joint with only angular X limited (the rest locked) swings as the hinge.
    Rigidbody& other = Body("Other", Vector3f(10, -1, 0));
    ConfigurableJoint& configurable = AddJoint<ConfigurableJoint>(other);
    // Resetting comes before the individual settings, as it would otherwise overwrite them with
    // the defaults.
    configurable.ResetFields();
    // In these fields 0 means locked and 1 means limited. They are written directly, without a
    // setter, so the kit joint takes them up only when it is built; that is why Create follows at
    // the end.
    configurable.m_XMotion = configurable.m_YMotion = configurable.m_ZMotion = 0;
    configurable.m_AngularYMotion = configurable.m_AngularZMotion = 0;
    configurable.m_AngularXMotion = 1;
    configurable.m_LowAngularXLimit.limit = -30.0f;
    configurable.m_HighAngularXLimit.limit = 30.0f;
    configurable.SetAnchor(Vector3f(0, 1, 0));
    // Angular X means rotation about the joint's own axis. With the axis along Z, the limited X
    // motion becomes a swing in the XY plane, the same plane the hinge used.
    configurable.SetAxis(Vector3f(0, 0, 1));
    configurable.Create();
    other.SetVelocity(Vector3f(3, 0, 0));
    other.SetAngularVelocity(Vector3f(0, 0, 3));
    largest = 0.0f;
    for (int i = 0; i < 100; ++i)
    {
        PhysicsFixedStep();
        const Vector3f p = other.GetTransformPtr()->GetPosition();
        // The angle is worked out from the position around the pivot at (10, 0, 0). At 30 degrees
        // the body is at about (10.5, -0.866), and atan2(0.5, 0.866) gives 30 again.
        largest = std::max(largest, std::atan2(std::fabs(p.x - 10.0f), -p.y) * 180.0f / kPi);
        // The locked motions must hold the body in the swing plane. ASSERT ends the test at the
        // first step that drifts instead of repeating the failure for the remaining ones.
        ASSERT_NEAR(p.z, 0.0f, 1e-3f);
    }
    EXPECT_NEAR(largest, 30.0f, 1.0f);
}

TEST_F(JointTest, ASpringJointKeepsItsRangeAndAFixedJointItsRelativePose)
{
    // Starts at distance 0.75 from the origin, inside the range of 0.5 to 1 set below, so the
    // joint has nothing to correct in its first step.
    Rigidbody& hanging = Body("Hanging", Vector3f(0, -0.75f, 0));
    SpringJoint& spring = AddJoint<SpringJoint>(hanging);
    spring.ResetFields();
    EXPECT_EQ(spring.GetMaxDistance(), 0.5f);
    EXPECT_EQ(spring.GetSpring(), 2.0f);
    EXPECT_EQ(spring.GetDamper(), 0.2f);
    // Minimum and maximum are deliberately the wrong way round. The kit description read back
    // further down must hold them in order, 0.5 and then 1.
    spring.SetMinDistance(1.0f);
    spring.SetMaxDistance(0.5f);
    spring.SetSpring(100000.0f);
    spring.SetDamper(2000.0f);
    // Automatic configuration has to be off first, as it would compute the connected anchor from
    // the body's own anchor. Switched off, the anchor stays at the world origin.
    spring.SetAutoConfigureConnectedAnchor(false);
    spring.SetConnectedAnchor(Vector3f(0, 0, 0));
    spring.Create();
    physicskit::DistanceJointDesc distance;
    ASSERT_TRUE(spring.GetKitJoint()->saveToDesc(distance));
    EXPECT_EQ(distance.minDistance, 0.5f) << "the distances in order";
    EXPECT_EQ(distance.maxDistance, 1.0f);
    EXPECT_EQ(distance.flags, 7u);
    for (int i = 0; i < 150; ++i)
    {
        PhysicsFixedStep();
        // The connected anchor is the world origin, so the length of the position serves as the
        // distance. Over three seconds it may leave the range by 0.01 at most, which the stiff
        // spring and strong damper make possible.
        const float d = Magnitude(hanging.GetTransformPtr()->GetPosition());
        ASSERT_LE(d, 1.01f) << "step " << i;
        ASSERT_GE(d, 0.49f) << "step " << i;
    }

    // Two bodies glued together fall and tumble as one.
    Rigidbody& base = Body("Base", Vector3f(10, 5, 0));
    Rigidbody& glued = Body("Glued", Vector3f(11, 5.5f, 0));
    FixedJoint& fixed = AddJoint<FixedJoint>(glued);
    // Connecting the body is enough to get a kit joint; no explicit Create call is needed, as the
    // next check confirms.
    fixed.SetConnectedBody(&base);
    ASSERT_NE(fixed.GetKitJoint(), nullptr);
    // Only the base is set spinning. The glued body can keep its place beside it only if the joint
    // passes the rotation on.
    base.SetAngularVelocity(Vector3f(0, 0, 1));
    // The offset is taken in the base's local space, which removes the common fall and turn. It
    // starts as (1, 0.5, 0) and may change by less than a millimetre in one second.
    const Vector3f start = base.GetTransformPtr()->InverseTransformPoint(glued.GetTransformPtr()->GetPosition());
    Steps(50);
    const Vector3f now = base.GetTransformPtr()->InverseTransformPoint(glued.GetTransformPtr()->GetPosition());
    EXPECT_LT(Magnitude(now - start), 1e-3f);
    // Guards against a pass where nothing moved at all: a second of free fall covers about 4.9
    // units, so the base should be well under 4.
    EXPECT_LT(base.GetTransformPtr()->GetPosition().y, 4.0f) << "they fell";
}

TEST_F(JointTest, AJointPastItsBreakForceBreaksInOneStepTellsItsObjectOnceAndGoes)
{
    // With gravity off, the joint carries no load until the test pushes the body.
    manager->SetGravity(Vector3f(0, 0, 0));
    Rigidbody& body = Body("Held", Vector3f(0, 0, 0));
    xformtest::AddComponent(*body.GetGameObject(), xformtest::Recorder::kClassID);
    FixedJoint& joint = AddJoint<FixedJoint>(body);
    joint.SetBreakForce(10.0f);
    // The id is taken while the joint lives. After the break the component is destroyed and the
    // reference must not be used, so its absence is checked by looking up the id.
    const int id = joint.GetInstanceID();
    ASSERT_NE(joint.GetKitJoint(), nullptr);
    // A fixed joint becomes a D6 joint in the kit, which is why its break limits are read with
    // D6Of. Only the force was set; the torque keeps its infinite default, replaced on the way to
    // the kit by the largest finite float.
    EXPECT_EQ(D6Of(joint).maxForce, 10.0f);
    EXPECT_EQ(D6Of(joint).maxTorque, 3.4028235e38f) << "an infinite break torque as the largest float";
    // No connected body was set, so the joint holds the body to the world and must counter the
    // full 20, twice its break force.
    body.AddForce(Vector3f(20, 0, 0), 0);
    PhysicsFixedStep();
    EXPECT_EQ(s_Breaks.size(), 1u);
    EXPECT_EQ(FindObjectById(id), nullptr) << "the component is gone";
    // The body itself survives the break. Pushing it again checks that a joint already gone sends
    // no second message.
    body.AddForce(Vector3f(20, 0, 0), 0);
    PhysicsFixedStep();
    EXPECT_EQ(s_Breaks.size(), 1u) << "once";
    EXPECT_EQ(GetPhysicsScene()->getNbJoints(), 0);
}

TEST_F(JointTest, FramesReachTheKitInActorSpaceWithScaleAppliedOnTheEngineSide)
{
    Rigidbody& body = Body("Scaled", Vector3f(1, 2, 3));
    // Scale and rotation make local, actor and world space differ, so a frame handed over in the
    // wrong space gives wrong numbers below.
    body.GetTransformPtr()->SetLocalScale(Vector3f(2, 2, 2));
    body.GetTransformPtr()->SetRotation(EulerToQuaternion(Vector3f(0, 0.7f, 0)));
    HingeJoint& hinge = AddJoint<HingeJoint>(body);
    hinge.SetAnchor(Vector3f(0, 1, 0));
    hinge.SetAxis(Vector3f(0, 0, 0));
    hinge.Create();
    physicskit::RevoluteJointDesc desc = RevoluteOf(hinge);
    // The kit's actors carry no scale, so the engine multiplies it into the anchor: (0, 1, 0)
    // arrives as (0, 2, 0).
    EXPECT_NEAR(desc.localAnchor[0].y, 2.0f, 1e-5f) << "(0, 1, 0) under scale 2";
    EXPECT_NEAR(desc.localAxis[0].x, 1.0f, 1e-5f) << "a zero axis acts as (1, 0, 0)";
    EXPECT_NEAR(desc.localNormal[0].x * desc.localAxis[0].x + desc.localNormal[0].y * desc.localAxis[0].y, 0.0f, 1e-5f);
    EXPECT_EQ(desc.actor[1], nullptr) << "the world";
    // Works out as (1, 4, 3): the position (1, 2, 3) plus the scaled anchor (0, 2, 0), which a
    // turn about Y leaves alone. With the world as second side, the kit's second anchor is this
    // same world point.
    const Vector3f world = body.GetTransformPtr()->TransformPoint(Vector3f(0, 1, 0));
    EXPECT_NEAR(Magnitude(hinge.GetConnectedAnchor() - world), 0.0f, 1e-5f) << "auto-configured: the anchor's world position";
    EXPECT_NEAR(desc.localAnchor[1].y, world.y, 1e-5f);

    // A new connected body gives a new kit joint with fresh frames.
    const physicskit::Joint* first = hinge.GetKitJoint();
    Rigidbody& other = Body("Other", Vector3f(5, 2, 3));
    // The automatic anchor is now expressed in the other body's space. From (5, 2, 3) the pivot
    // (1, 4, 3) is (-4, 2, 0), and transforming it back must give the unchanged world point.
    hinge.SetConnectedBody(&other);
    ASSERT_NE(hinge.GetKitJoint(), nullptr);
    EXPECT_EQ(GetPhysicsScene()->getNbJoints(), 1) << "the old one released";
    desc = RevoluteOf(hinge);
    EXPECT_EQ(desc.actor[1], other.GetActor());
    EXPECT_NEAR(Magnitude(other.GetTransformPtr()->TransformPoint(hinge.GetConnectedAnchor()) - world), 0.0f, 1e-4f);
    (void)first;

    // Mend: the own body as the connected body is the world, for the kit and after a check.
    hinge.SetConnectedBody(&body);
    EXPECT_EQ(RevoluteOf(hinge).actor[1], nullptr);
    // The kit already treats the own body as the world before this call. The check also clears the
    // stored reference, so the connected body reads as none, with id 0.
    hinge.CheckConsistency();
    EXPECT_EQ(hinge.GetConnectedBody().GetInstanceID(), 0);
}

TEST_F(JointTest, HingeLimitsAreClampedReportedAndOrdered)
{
    Rigidbody& body = Body("Limited", Vector3f(0, 0, 0));
    HingeJoint& hinge = AddJoint<HingeJoint>(body);
    struct Case
    {
        float min, max;
        int reports;
        float low, lowBounce, high, highBounce;
    };
    // The first row shows that 360 itself is allowed, with no report. In the second, -400 is
    // clamped to -360 and reported once. In the third, the reversed limits are exchanged together
    // with their bounces: -30 keeps 0.2 and 30 keeps 0.1.
    const Case cases[] = {
        {-360, 360, 0, -2 * kPi, 0.1f, 2 * kPi, 0.2f},
        {-400, 30, 1, -2 * kPi, 0.1f, JointRadians(30), 0.2f},
        {30, -30, 0, JointRadians(-30), 0.2f, JointRadians(30), 0.1f},
    };
    for (const Case& c : cases)
    {
        // A capture for each case keeps the reports of one row out of the next row's count.
        ConsoleCapture console;
        hinge.SetLimits(JointLimits{c.min, 0.1f, 0.0f, c.max, 0.2f, 0.0f});
        EXPECT_EQ(CountOf(console, HingeJoint::kLimitsOutOfBoundsError), c.reports) << c.min;
        const physicskit::RevoluteJointDesc desc = RevoluteOf(hinge);
        EXPECT_FLOAT_EQ(desc.limit.low.value, c.low) << c.min;
        EXPECT_FLOAT_EQ(desc.limit.low.restitution, c.lowBounce) << c.min;
        EXPECT_FLOAT_EQ(desc.limit.high.value, c.high) << c.min;
        EXPECT_FLOAT_EQ(desc.limit.high.restitution, c.highBounce) << c.min;
        EXPECT_EQ(desc.flags & physicskit::kRevoluteLimitEnabled, 0u) << "limits handed over with the flag clear";
    }
    // After the last row the minimum still reads 30 although the kit was given -30 as its low
    // limit. Ordering happens only on the way to the kit.
    EXPECT_EQ(hinge.GetLimits().min, 30.0f) << "the stored limits keep their values";
}

TEST_F(JointTest, CharacterAndConfigurableJointsSettings)
{
    Rigidbody& body = Body("Limb", Vector3f(0, 0, 0));
    CharacterJoint& character = AddJoint<CharacterJoint>(body);
    character.ResetFields();
    character.SetLowTwistLimit(SoftJointLimit{30.0f, 0.1f, 0, 0});
    character.SetHighTwistLimit(SoftJointLimit{-30.0f, 0.2f, 0, 0});
    // Swing limits are held between 0 and 180 by CheckConsistency, so 200 becomes 180 and -10
    // becomes 0. The reversed twist limits are put in order for the kit when the joint is built.
    character.SetSwing1Limit(SoftJointLimit{200.0f, 0, 0, 0});
    character.SetSwing2Limit(SoftJointLimit{-10.0f, 0, 0, 0});
    character.CheckConsistency();
    EXPECT_EQ(character.GetSwing1Limit().limit, 180.0f);
    EXPECT_EQ(character.GetSwing2Limit().limit, 0.0f);
    // Two parallel axes span no plane, so a second frame direction cannot be taken from them
    // directly. The kit must still receive a normal perpendicular to the axis.
    character.SetSwingAxis(Vector3f(1, 0, 0)); // parallel to the axis
    character.Create();
    physicskit::D6JointDesc desc = D6Of(character);
    EXPECT_FLOAT_EQ(desc.twistLimit.low.value, JointRadians(-30.0f));
    EXPECT_FLOAT_EQ(desc.twistLimit.low.restitution, 0.2f) << "exchanged whole";
    EXPECT_FLOAT_EQ(desc.twistLimit.high.restitution, 0.1f);
    EXPECT_EQ(desc.twistMotion, int(physicskit::kD6MotionLimited));
    EXPECT_EQ(desc.xMotion, int(physicskit::kD6MotionLocked));
    EXPECT_EQ(desc.slerpDrive.driveType, 0u) << "drive mode 0: no force";
    EXPECT_NEAR(desc.localNormal[0].x * desc.localAxis[0].x, 0.0f, 1e-5f) << "a valid frame from a parallel swing axis";

    Rigidbody& other = Body("Other", Vector3f(3, 0, 0));
    ConfigurableJoint& configurable = AddJoint<ConfigurableJoint>(body);
    configurable.ResetFields();
    // Set before the body is connected, because connecting builds the kit joint and the flag
    // decides which actor goes into which slot.
    configurable.m_SwapBodies = true;
    configurable.SetConnectedBody(&other);
    desc = D6Of(configurable);
    // The default projection angle of 5 degrees reaches the kit in radians, about 0.087.
    EXPECT_FLOAT_EQ(desc.projectionAngle, 5.0f * 2.0f * kPi / 360.0f);
    EXPECT_EQ(desc.actor[0], other.GetActor()) << "swapped: the connected body first";
    EXPECT_EQ(desc.actor[1], body.GetActor());
    EXPECT_NEAR(desc.localAnchor[0].x, -3.0f, 1e-5f) << "slot 0's frame is the connected body's";
    // With swapped bodies the joint's own frame is in slot 1. The new anchor must land there,
    // while slot 0 keeps the -3 that places the joint's origin as seen from the other body at x =
    // 3.
    configurable.SetAnchor(Vector3f(0, 1, 0));
    desc = D6Of(configurable);
    EXPECT_NEAR(desc.localAnchor[1].y, 1.0f, 1e-5f) << "and stays so after an anchor change";
    EXPECT_NEAR(desc.localAnchor[0].x, -3.0f, 1e-5f);
}

TEST_F(JointTest, ABodyReleasingItsActorLeavesItsJointsBrokenAndTheyComeBack)
{
    Rigidbody& body = Body("Arm", Vector3f(0, 0, 0));
    Rigidbody& other = Body("Other", Vector3f(2, 0, 0));
    ConfigurableJoint& joint = AddJoint<ConfigurableJoint>(body);
    joint.ResetFields();
    joint.SetConnectedBody(&other);
    physicskit::Joint* kit = joint.GetKitJoint();
    ASSERT_NE(kit, nullptr);
    // Moving the actor away breaks the kit joint but does not free it. The engine joint keeps the
    // same pointer and can still ask for its state.
    other.GetGameObject()->Deactivate(0); // the connected body's actor goes to the inactive scene
    EXPECT_EQ(joint.GetKitJoint(), kit) << "still owned by the engine joint";
    EXPECT_EQ(kit->getState(), physicskit::kJointBroken);
    // Setters and a step run here on a joint whose kit side is broken. They carry no check of
    // their own; the test has to come through them with the joint still usable.
    joint.SetAnchor(Vector3f(0, 1, 0));
    joint.SetEnableCollision(true);
    PhysicsFixedStep();
    // A reload finds the live joint broken and makes a fresh one (the world, the body being inactive).
    joint.AwakeAfterLoad(kDefaultAwake);
    ASSERT_NE(joint.GetKitJoint(), nullptr);
    EXPECT_EQ(joint.GetKitJoint()->getState(), physicskit::kJointSimulating);
    // One joint in the scene means the broken one was released when the fresh one was made, not
    // left beside it.
    EXPECT_EQ(GetPhysicsScene()->getNbJoints(), 1);
    other.GetGameObject()->Activate();
    // The body is already the stored one, yet after its reactivation this call must connect the
    // joint to its new actor.
    joint.SetConnectedBody(&other);
    EXPECT_EQ(D6Of(joint).actor[1], other.GetActor());
    DestroyObjectChecked(other.GetGameObject());
    ASSERT_NE(joint.GetKitJoint(), nullptr);
    EXPECT_EQ(joint.GetKitJoint()->getState(), physicskit::kJointBroken) << "the connected body's actor went with it";
    PhysicsFixedStep();
    // The kit joint is still owned although broken, so destroying the component has to release it;
    // the count of zero shows that it does.
    DestroyObjectChecked(&joint);
    EXPECT_EQ(GetPhysicsScene()->getNbJoints(), 0);
}
} // namespace

namespace
{
using namespace physicstest;

// The serialized forms: field order of each class, and a hinge and a configurable joint that
// come back with their settings.
TEST_F(JointTest, TheSerializedFormsListTheirFieldsInOrderAndRoundTrip)
{
    struct Case
    {
        // The expected fields are written as name and type. Whole lists are compared, so a
        // missing, extra, renamed or reordered field fails the class.
        int classID;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {HingeJoint::kClassID,
         {"m_GameObject:PPtr<GameObject>", "m_ConnectedBody:PPtr<Rigidbody>", "m_Anchor:Vector3f", "m_Axis:Vector3f",
          "m_AutoConfigureConnectedAnchor:bool", "m_ConnectedAnchor:Vector3f", "m_UseSpring:bool", "m_Spring:JointSpring",
          "m_UseMotor:bool", "m_Motor:JointMotor", "m_UseLimits:bool", "m_Limits:JointLimits", "m_BreakForce:float",
          "m_BreakTorque:float", "m_EnableCollision:bool"}},
        {FixedJoint::kClassID,
         {"m_GameObject:PPtr<GameObject>", "m_ConnectedBody:PPtr<Rigidbody>", "m_BreakForce:float", "m_BreakTorque:float",
          "m_EnableCollision:bool"}},
        {SpringJoint::kClassID,
         {"m_GameObject:PPtr<GameObject>", "m_ConnectedBody:PPtr<Rigidbody>", "m_Anchor:Vector3f", "m_AutoConfigureConnectedAnchor:bool",
          "m_ConnectedAnchor:Vector3f", "m_Spring:float", "m_Damper:float", "m_MinDistance:float", "m_MaxDistance:float",
          "m_BreakForce:float", "m_BreakTorque:float", "m_EnableCollision:bool"}},
        {ConstantForce::kClassID,
         {"m_GameObject:PPtr<GameObject>", "m_Enabled:UInt8", "m_Force:Vector3f", "m_RelativeForce:Vector3f", "m_Torque:Vector3f",
          "m_RelativeTorque:Vector3f"}},
        {WheelCollider::kClassID,
         {"m_GameObject:PPtr<GameObject>", "m_Center:Vector3f", "m_Radius:float", "m_SuspensionDistance:float",
          "m_SuspensionSpring:JointSpring", "m_Mass:float", "m_ForwardFriction:WheelFrictionCurve",
          "m_SidewaysFriction:WheelFrictionCurve", "m_Enabled:bool"}},
    };
    for (const Case& c : cases)
    {
        TypeTree tree;
        xformtest::BuildTypeTree(*xformtest::NewComponent(c.classID), tree);
        EXPECT_EQ(xformtest::ChildFields(tree), c.fields) << c.classID;
    }
    TypeTree ray;
    xformtest::BuildTypeTree(*xformtest::NewComponent(RaycastCollider::kClassID), ray);
    const std::vector<std::string> rayFields = xformtest::ChildFields(ray);
    // Only the last two fields are compared, the ones that follow whatever the collider lists
    // before them. The list must hold at least two entries for this range to be valid.
    EXPECT_EQ(std::vector<std::string>(rayFields.end() - 2, rayFields.end()),
              (std::vector<std::string>{"m_Center:Vector3f", "m_Length:float"}));

    Rigidbody& body = Body("Saved", Vector3f(0, 0, 0));
    HingeJoint& hinge = AddJoint<HingeJoint>(body);
    hinge.SetLimits(JointLimits{-20.0f, 0.5f, 0.0f, 40.0f, 0.25f, 0.0f});
    hinge.SetMotor(JointMotor{90.0f, 5.0f, 1});
    hinge.SetUseMotor(true);
    hinge.SetBreakTorque(7.0f);
    // The copy is a separate component with its own starting values, so the settings checked below
    // that differ from the defaults can only have come from the bytes.
    HingeJoint& hingeCopy = static_cast<HingeJoint&>(*xformtest::NewComponent(HingeJoint::kClassID));
    xformtest::ReadObjectBytes(hingeCopy, xformtest::WriteObjectBytes(hinge));
    EXPECT_EQ(hingeCopy.GetLimits().max, 40.0f);
    EXPECT_EQ(hingeCopy.GetLimits().minBounce, 0.5f);
    EXPECT_EQ(hingeCopy.GetMotor().freeSpin, 1);
    EXPECT_EQ(hingeCopy.GetBreakTorque(), 7.0f);
    // Never set on the original, so the infinite default itself must survive the round trip; the
    // largest float is used only towards the kit.
    EXPECT_EQ(hingeCopy.GetBreakForce(), std::numeric_limits<float>::infinity());

    ConfigurableJoint& configurable = AddJoint<ConfigurableJoint>(body);
    configurable.ResetFields();
    configurable.m_SwapBodies = true;
    // Already of unit length (0.36 + 0.64 = 1), so the expected 0.6 is a valid component of a
    // rotation.
    configurable.m_TargetRotation = Quaternionf(0, 0.6f, 0, 0.8f);
    configurable.m_SlerpDrive.positionSpring = 12.0f;
    configurable.m_AngularZLimit.bounciness = 0.3f;
    ConfigurableJoint& configurableCopy = static_cast<ConfigurableJoint&>(*xformtest::NewComponent(ConfigurableJoint::kClassID));
    xformtest::ReadObjectBytes(configurableCopy, xformtest::WriteObjectBytes(configurable));
    EXPECT_TRUE(configurableCopy.m_SwapBodies);
    EXPECT_EQ(configurableCopy.m_TargetRotation.y, 0.6f);
    EXPECT_EQ(configurableCopy.m_SlerpDrive.positionSpring, 12.0f);
    EXPECT_EQ(configurableCopy.m_AngularZLimit.bounciness, 0.3f);
    EXPECT_EQ(configurableCopy.m_ProjectionAngle, 5.0f);
}
} // namespace
