// The 2D joint components: the solver definitions they make, their clamps (NaN takes the
// default), the kept reference angle, rebuilds, self-connection, a joint without a body, and
// trajectories of a pendulum, a wheeled box and a slider on the fixed step.
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <iterator>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Solver/k2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/k2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/k2WheelJoint.h"
#include "Runtime/Physics2D/Solver/k2World.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
using physics2dtest::kNaN;

// The helpers are public because the case lambdas call AddJoint through a Joints2DTest reference,
// and a derived test class may not reach protected members of its base that way.
class Joints2DTest : public physics2dtest::Physics2DTest
{
public:
    // An active object with a Rigidbody2D at the position.
    Rigidbody2D& Body(const char* name, Vector2f position)
    {
        GameObject& gameObject = xformtest::MakeGameObject(name);
        gameObject.GetTransform()->SetPosition(Vector3f(position.x, position.y, 0.0f));
        return static_cast<Rigidbody2D&>(xformtest::AddComponent(gameObject, Rigidbody2D::kClassID));
    }

    // The component is created from the class id of the template argument, which is what makes the
    // static_cast to that type valid. The joint lands on the body's own object, so that body
    // becomes its body A.
    template<class Joint>
    Joint& AddJoint(Rigidbody2D& body)
    {
        return static_cast<Joint&>(xformtest::AddComponent(*body.GetGameObject(), Joint::kClassID));
    }

    // The tests ask for the solver body at each use instead of keeping the pointer, so a rebuilt
    // body cannot leave them with an old one.
    static k2RigidBody* Solver(Rigidbody2D& body) { return body.GetBody(); }

    static void AddCircle(Rigidbody2D& body, float radius)
    {
        CircleCollider2D& circle = static_cast<CircleCollider2D&>(xformtest::AddComponent(*body.GetGameObject(), CircleCollider2D::kClassID));
        circle.SetRadius(radius);
        circle.RebuildShapes(false, nullptr);
    }

    // Each step is 0.02 seconds, so Steps(25) covers half a second and Steps(100) two seconds.
    void Steps(int count)
    {
        for (int i = 0; i < count; i++)
            GetPhysics2DManager()->StepWorld(0.02f);
    }
};

TEST_F(Joints2DTest, DefinitionsFromTheFields)
{
    // A case is split in two because the solver joint is made in between: build sets the
    // component's fields, the loop below recreates the joint, and check reads the finished solver
    // joint.
    struct Case
    {
        const char* name;
        std::function<Joint2D&(Joints2DTest&, Rigidbody2D& own, Rigidbody2D& other)> build;
        std::function<void(Joint2D&, Rigidbody2D& own, Rigidbody2D& other)> check;
    } cases[] = {
        {"a hinge without a connected body pins body A to the world",
         [](Joints2DTest& t, Rigidbody2D& own, Rigidbody2D&) -> Joint2D& {
             // The rotation is set before the joint exists, so the reference angle is measured
             // with it: the ground's 0 minus the body's 30 degrees gives -0.5235988 radians.
             own.GetGameObject()->GetTransform()->SetLocalEulerAngles(Vector3f(0, 0, 30));
             HingeJoint2D& hinge = t.AddJoint<HingeJoint2D>(own);
             hinge.SetConnectedAnchor(Vector2f(1, 2));
             return hinge;
         },
         [](Joint2D& joint, Rigidbody2D& own, Rigidbody2D&) {
             const k2RevoluteJoint* solver = static_cast<const k2RevoluteJoint*>(joint.GetSolverJoint());
             EXPECT_EQ(GetGroundBody(), solver->GetBodyB());
             EXPECT_EQ(Solver(own), solver->GetBodyA());
             EXPECT_NEAR(-0.5235988f, solver->GetReferenceAngle(), 1e-5f);
             EXPECT_EQ(Vector2f(1, 2), solver->m_LocalAnchorB) << "a world position";
             // The user data is read as a Joint2DOwner first and then cast down to Joint2D. Going
             // straight to Joint2D could miss an address adjustment between the two types.
             EXPECT_EQ(&joint, static_cast<Joint2D*>(static_cast<Joint2DOwner*>(solver->m_UserData)));
         }},
        {"hinge limits 90 and 10 are exchanged into radians",
         [](Joints2DTest& t, Rigidbody2D& own, Rigidbody2D&) -> Joint2D& {
             HingeJoint2D& hinge = t.AddJoint<HingeJoint2D>(own);
             JointAngleLimit2D limits;
             limits.m_LowerAngle = 90.0f;
             limits.m_UpperAngle = 10.0f;
             hinge.SetLimits(limits);
             hinge.SetUseLimits(true);
             return hinge;
         },
         [](Joint2D& joint, Rigidbody2D&, Rigidbody2D&) {
             const k2RevoluteJoint* solver = static_cast<const k2RevoluteJoint*>(joint.GetSolverJoint());
             EXPECT_TRUE(solver->m_EnableLimit);
             // 10 degrees are 0.17453292 radians and 90 degrees are 1.5707963. The smaller one
             // ends up as the lower limit although it was given as the upper.
             EXPECT_FLOAT_EQ(0.17453292f, solver->m_LowerAngle);
             EXPECT_FLOAT_EQ(1.5707963f, solver->m_UpperAngle);
         }},
        {"a distance of 0 becomes 0.005 and a rod",
         [](Joints2DTest& t, Rigidbody2D& own, Rigidbody2D& other) -> Joint2D& {
             DistanceJoint2D& distance = t.AddJoint<DistanceJoint2D>(own);
             distance.SetConnectedRigidBody(&other);
             distance.SetDistance(0.0f);
             // The consistency check lifts the 0 to 0.005, so it has to run before the loop
             // recreates the solver joint.
             distance.CheckConsistency();
             return distance;
         },
         [](Joint2D& joint, Rigidbody2D&, Rigidbody2D& other) {
             // The same component makes either a distance or a rope joint, so the kind must be
             // settled before the static_cast.
             ASSERT_EQ(k2Joint_Distance, joint.GetSolverJoint()->GetKind());
             const k2DistanceJoint* solver = static_cast<const k2DistanceJoint*>(joint.GetSolverJoint());
             EXPECT_FLOAT_EQ(0.005f, solver->GetLength());
             // A frequency of 0 means no spring softness, which makes the joint a rigid rod.
             EXPECT_EQ(0.0f, solver->m_FrequencyHz);
             EXPECT_EQ(Solver(other), solver->GetBodyB());
         }},
        {"max distance only makes a rope",
         [](Joints2DTest& t, Rigidbody2D& own, Rigidbody2D&) -> Joint2D& {
             DistanceJoint2D& distance = t.AddJoint<DistanceJoint2D>(own);
             distance.SetMaxDistanceOnly(true);
             distance.SetDistance(2.5f);
             return distance;
         },
         [](Joint2D& joint, Rigidbody2D&, Rigidbody2D&) {
             ASSERT_EQ(k2Joint_Rope, joint.GetSolverJoint()->GetKind());
             EXPECT_EQ(2.5f, static_cast<const k2RopeJoint*>(joint.GetSolverJoint())->m_MaxLength);
         }},
        {"a spring of frequency 0 is a rod",
         [](Joints2DTest& t, Rigidbody2D& own, Rigidbody2D&) -> Joint2D& {
             SpringJoint2D& spring = t.AddJoint<SpringJoint2D>(own);
             spring.SetFrequency(0.0f);
             spring.SetDampingRatio(0.5f);
             return spring;
         },
         [](Joint2D& joint, Rigidbody2D&, Rigidbody2D&) {
             ASSERT_EQ(k2Joint_Distance, joint.GetSolverJoint()->GetKind());
             EXPECT_EQ(0.0f, static_cast<const k2DistanceJoint*>(joint.GetSolverJoint())->m_FrequencyHz);
         }},
        {"a wheel without a connected body makes nothing",
         [](Joints2DTest& t, Rigidbody2D& own, Rigidbody2D&) -> Joint2D& { return t.AddJoint<WheelJoint2D>(own); },
         [](Joint2D& joint, Rigidbody2D&, Rigidbody2D&) { EXPECT_EQ(nullptr, joint.GetSolverJoint()); }},
        {"a wheel's suspension and motor",
         [](Joints2DTest& t, Rigidbody2D& own, Rigidbody2D& other) -> Joint2D& {
             WheelJoint2D& wheel = t.AddJoint<WheelJoint2D>(own);
             wheel.SetConnectedRigidBody(&other);
             JointMotor2D motor;
             // 180 degrees per second become 3.1415927 radians per second. The torque, suspension
             // and axis checked below are not set here, so they show the component's defaults.
             motor.m_MotorSpeed = 180.0f;
             wheel.SetMotor(motor);
             wheel.SetUseMotor(true);
             return wheel;
         },
         [](Joint2D& joint, Rigidbody2D&, Rigidbody2D&) {
             const k2WheelJoint* solver = static_cast<const k2WheelJoint*>(joint.GetSolverJoint());
             ASSERT_NE(nullptr, solver);
             // The default suspension angle of 90 degrees gives the axis (cos 90, sin 90) = (0,
             // 1), up to rounding.
             EXPECT_NEAR(0.0f, solver->m_LocalXAxisA.x, 1e-6f);
             EXPECT_NEAR(1.0f, solver->m_LocalXAxisA.y, 1e-6f);
             EXPECT_FLOAT_EQ(3.1415927f, solver->m_MotorSpeed);
             EXPECT_EQ(10000.0f, solver->m_MaxMotorTorque);
             EXPECT_FLOAT_EQ(2.0f, solver->m_FrequencyHz);
             EXPECT_FLOAT_EQ(0.7f, solver->m_DampingRatio);
         }},
        {"a slider at 90 degrees slides along body A's y, its speed 100 at 1.7453292",
         [](Joints2DTest& t, Rigidbody2D& own, Rigidbody2D&) -> Joint2D& {
             SliderJoint2D& slider = t.AddJoint<SliderJoint2D>(own);
             slider.SetAngle(90.0f);
             JointMotor2D motor;
             motor.m_MotorSpeed = 100.0f;
             slider.SetMotor(motor);
             slider.SetUseMotor(true);
             return slider;
         },
         [](Joint2D& joint, Rigidbody2D&, Rigidbody2D&) {
             const k2PrismaticJoint* solver = static_cast<const k2PrismaticJoint*>(joint.GetSolverJoint());
             EXPECT_NEAR(0.0f, solver->m_LocalXAxisA.x, 1e-6f);
             EXPECT_NEAR(1.0f, solver->m_LocalXAxisA.y, 1e-6f);
             EXPECT_FLOAT_EQ(1.7453292f, solver->m_MotorSpeed);
         }},
        {"scale (2, 3) moves anchor (1, 1) to (2, 3)",
         [](Joints2DTest& t, Rigidbody2D& own, Rigidbody2D& other) -> Joint2D& {
             // The two bodies get different scales to show that each anchor uses its own body's:
             // (1, 1) times (2, 3) is (2, 3), and (1, -1) times (4, 5) is (4, -5).
             own.GetGameObject()->GetTransform()->SetLocalScale(Vector3f(2, 3, 1));
             other.GetGameObject()->GetTransform()->SetLocalScale(Vector3f(4, 5, 1));
             HingeJoint2D& hinge = t.AddJoint<HingeJoint2D>(own);
             hinge.SetConnectedRigidBody(&other);
             hinge.SetAnchor(Vector2f(1, 1));
             hinge.SetConnectedAnchor(Vector2f(1, -1));
             return hinge;
         },
         [](Joint2D& joint, Rigidbody2D&, Rigidbody2D&) {
             const k2RevoluteJoint* solver = static_cast<const k2RevoluteJoint*>(joint.GetSolverJoint());
             EXPECT_EQ(Vector2f(2, 3), solver->m_LocalAnchorA);
             EXPECT_EQ(Vector2f(4, -5), solver->m_LocalAnchorB);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh pair of bodies, so the scales and rotations set by one cannot
        // reach the next.
        Rigidbody2D& own = Body("own", Vector2f(0, 0));
        Rigidbody2D& other = Body("other", Vector2f(3, 0));
        Joint2D& joint = c.build(*this, own, other);
        // Recreating here makes the solver joint reflect the final fields, in whatever order build
        // set them.
        joint.RecreateSolverJoint(false);
        // Only the wheel case without a connected body may end up with no solver joint. For other
        // joint classes a null would crash the check, so the test stops here.
        ASSERT_TRUE(joint.GetSolverJoint() != nullptr || joint.GetClassID() == WheelJoint2D::kClassID);
        c.check(joint, own, other);
        DestroyObjectChecked(own.GetGameObject());
        DestroyObjectChecked(other.GetGameObject());
        // Destroying the object that holds the joint must also remove the solver joint, or the
        // next case would start with a leftover.
        EXPECT_EQ(0, GetPhysics2DWorld()->GetJointCount());
    }
}

TEST_F(Joints2DTest, ConsistencyClampsAndNaNTakesTheDefault)
{
    Rigidbody2D& body = Body("body", Vector2f(0, 0));
    DistanceJoint2D& distance = AddJoint<DistanceJoint2D>(body);
    SpringJoint2D& spring = AddJoint<SpringJoint2D>(body);
    HingeJoint2D& hinge = AddJoint<HingeJoint2D>(body);
    SliderJoint2D& slider = AddJoint<SliderJoint2D>(body);
    WheelJoint2D& wheel = AddJoint<WheelJoint2D>(body);
    struct Case
    {
        float in, expected;
    };
    // The distance is held between 0.005 and 1e6, NaN turns into 1, and a value inside the range
    // such as 3 passes unchanged.
    const Case distances[] = {{0.0f, 0.005f}, {2e6f, 1e6f}, {kNaN, 1.0f}, {3.0f, 3.0f}};
    for (const Case& c : distances)
    {
        distance.SetDistance(c.in);
        distance.CheckConsistency();
        // NaN compares unequal to everything, so a NaN that slipped through would fail here too.
        EXPECT_FLOAT_EQ(c.expected, distance.GetDistance()) << c.in;
        spring.SetDistance(c.in);
        spring.CheckConsistency();
        EXPECT_FLOAT_EQ(c.expected, spring.GetDistance()) << c.in;
    }

    // NaN and out-of-range values take different routes: NaN goes to the defaults, 1 for the
    // frequency and 0 for the damping, while -1 and 2 go to the nearest bound, 0 and 1.
    spring.SetFrequency(kNaN);
    spring.SetDampingRatio(kNaN);
    spring.CheckConsistency();
    EXPECT_EQ(1.0f, spring.GetFrequency());
    EXPECT_EQ(0.0f, spring.GetDampingRatio());
    spring.SetFrequency(-1.0f);
    spring.SetDampingRatio(2.0f);
    spring.CheckConsistency();
    EXPECT_EQ(0.0f, spring.GetFrequency());
    EXPECT_EQ(1.0f, spring.GetDampingRatio());

    JointMotor2D badMotor;
    badMotor.m_MotorSpeed = kNaN;
    badMotor.m_MaximumMotorForce = kNaN;
    hinge.SetMotor(badMotor);
    hinge.SetLimits(JointAngleLimit2D{kNaN, kNaN});
    // Only x is NaN, yet the whole anchor is reset: y comes back as 0, not as the valid 1 given
    // here.
    hinge.SetAnchor(Vector2f(kNaN, 1.0f));
    hinge.CheckConsistency();
    EXPECT_EQ(0.0f, hinge.GetMotor().m_MotorSpeed);
    EXPECT_EQ(10000.0f, hinge.GetMotor().m_MaximumMotorForce);
    EXPECT_EQ(0.0f, hinge.GetLimits().m_LowerAngle);
    EXPECT_EQ(359.0f, hinge.GetLimits().m_UpperAngle);
    EXPECT_EQ(Vector2f(0, 0), hinge.GetAnchor());
    hinge.SetLimits(JointAngleLimit2D{90.0f, 10.0f});
    hinge.CheckConsistency();
    EXPECT_EQ(90.0f, hinge.GetLimits().m_LowerAngle) << "the definition orders them, not the check";

    // Unlike the hinge, the slider's check changes reversed limits itself. It raises the upper
    // value from 1 to 2 and does not swap the two.
    slider.SetLimits(JointTranslationLimits2D{2.0f, 1.0f});
    slider.SetAngle(kNaN);
    // The speed comes first and the force second. The speed is cut from 2e6 to 1e6, and the
    // negative force becomes 0.
    slider.SetMotor(JointMotor2D{2e6f, -5.0f});
    slider.CheckConsistency();
    EXPECT_EQ(2.0f, slider.GetLimits().m_UpperTranslation) << "raised to the lower";
    EXPECT_EQ(0.0f, slider.GetAngle());
    EXPECT_EQ(1e6f, slider.GetMotor().m_MotorSpeed);
    EXPECT_EQ(0.0f, slider.GetMotor().m_MaximumMotorForce);

    wheel.SetSuspension(JointSuspension2D{kNaN, kNaN, kNaN});
    wheel.CheckConsistency();
    EXPECT_FLOAT_EQ(0.7f, wheel.GetSuspension().m_DampingRatio);
    EXPECT_EQ(2.0f, wheel.GetSuspension().m_Frequency);
    EXPECT_EQ(90.0f, wheel.GetSuspension().m_Angle);
}

TEST_F(Joints2DTest, TheReferenceAngleSurvivesDisablingButNotDestruction)
{
    Rigidbody2D& body = Body("door", Vector2f(0, 0));
    body.GetGameObject()->GetTransform()->SetLocalEulerAngles(Vector3f(0, 0, 90));
    HingeJoint2D& hinge = AddJoint<HingeJoint2D>(body);
    // The angle is the ground's minus the body's at the moment the joint is first made: 0 minus 90
    // degrees, or -1.5707964.
    const float first = static_cast<k2RevoluteJoint*>(hinge.GetSolverJoint())->GetReferenceAngle();
    EXPECT_NEAR(-1.5707964f, first, 1e-5f);

    body.GetGameObject()->GetTransform()->SetLocalEulerAngles(Vector3f(0, 0, 0)); // rebuilds the joint
    // The body now stands at 0 degrees, so a fresh measurement would give 0. Getting the first
    // value back shows that the component kept it through the rebuild.
    EXPECT_FLOAT_EQ(first, static_cast<k2RevoluteJoint*>(hinge.GetSolverJoint())->GetReferenceAngle());
    // Disabling frees the solver joint but not the kept angle, which the joint made on enabling
    // uses again.
    hinge.SetEnabled(false);
    EXPECT_EQ(nullptr, hinge.GetSolverJoint());
    hinge.SetEnabled(true);
    EXPECT_FLOAT_EQ(first, static_cast<k2RevoluteJoint*>(hinge.GetSolverJoint())->GetReferenceAngle());

    // The kept angle goes with the component. The new hinge finds the body at 0 degrees and
    // measures 0. The old reference must not be used after this line.
    DestroyObjectChecked(&hinge);
    EXPECT_EQ(0, GetPhysics2DWorld()->GetJointCount());
    HingeJoint2D& again = AddJoint<HingeJoint2D>(body);
    EXPECT_NEAR(0.0f, static_cast<k2RevoluteJoint*>(again.GetSolverJoint())->GetReferenceAngle(), 1e-5f) << "measured anew";

    // The slider keeps its angle the same way.
    SliderJoint2D& slider = AddJoint<SliderJoint2D>(body);
    // The slider was made at 0 degrees. Measured again after this turn, its angle would be about
    // -0.785 rather than 0.
    body.GetGameObject()->GetTransform()->SetLocalEulerAngles(Vector3f(0, 0, 45));
    EXPECT_NEAR(0.0f, static_cast<k2PrismaticJoint*>(slider.GetSolverJoint())->GetReferenceAngle(), 1e-5f);
}

TEST_F(Joints2DTest, RescalingRebuildsWithTheNewAnchor)
{
    Rigidbody2D& body = Body("body", Vector2f(0, 0));
    DistanceJoint2D& joint = AddJoint<DistanceJoint2D>(body);
    joint.SetAnchor(Vector2f(1, 1));
    // No rebuild is asked for in this test: changing the anchor or the scale must update the
    // solver joint by itself. The pointer is fetched again after the scale change, since a rebuild
    // may replace the joint.
    EXPECT_EQ(Vector2f(1, 1), static_cast<k2DistanceJoint*>(joint.GetSolverJoint())->m_LocalAnchorA);
    body.GetGameObject()->GetTransform()->SetLocalScale(Vector3f(2, 3, 1));
    EXPECT_EQ(Vector2f(2, 3), static_cast<k2DistanceJoint*>(joint.GetSolverJoint())->m_LocalAnchorA);
    // One joint, not two, shows that the rebuild released the old one.
    EXPECT_EQ(1, GetPhysics2DWorld()->GetJointCount());
}

TEST_F(Joints2DTest, ASelfConnectionWarnsOnEveryRebuildAndMakesNothing)
{
    Rigidbody2D& body = Body("Loop", Vector2f(0, 0));
    // The capture starts before the joint is added, so a warning from adding or connecting it
    // would be counted as well. Exactly three means that only the explicit rebuilds warn.
    ConsoleCapture capture;
    HingeJoint2D& hinge = AddJoint<HingeJoint2D>(body);
    hinge.SetConnectedRigidBody(&body);
    for (int i = 0; i < 3; i++)
        hinge.RecreateSolverJoint(false);
    EXPECT_EQ(nullptr, hinge.GetSolverJoint());
    const std::string text = capture.Text();
    const std::string warning = "Cannot create 2D joint on 'Loop' as it connects to itself.";
    int count = 0;
    // Searching on from one character past the last hit finds each further occurrence, until npos
    // ends the loop.
    for (size_t at = text.find(warning); at != std::string::npos; at = text.find(warning, at + 1))
        ++count;
    EXPECT_EQ(3, count) << text;
    EXPECT_EQ(0, GetPhysics2DWorld()->GetJointCount());
}

TEST_F(Joints2DTest, AJointWithoutARigidbody2DMakesNoSolverJoint)
{
    GameObject& gameObject = xformtest::MakeGameObject("loose");
    ConsoleCapture capture;
    HingeJoint2D& hinge = static_cast<HingeJoint2D&>(xformtest::AddComponent(gameObject, HingeJoint2D::kClassID));
    // Asking for the joint without a body is no error: nothing is made and, unlike a
    // self-connection, nothing is written to the console.
    hinge.RecreateSolverJoint(false);
    EXPECT_EQ(nullptr, hinge.GetSolverJoint());
    EXPECT_EQ(nullptr, hinge.GetAttachedBody());
    EXPECT_EQ(0, GetPhysics2DWorld()->GetJointCount());
    EXPECT_EQ(1, GetPhysics2DWorld()->GetBodyCount()) << "only the ground";
    EXPECT_EQ("", capture.Text());
}

TEST_F(Joints2DTest, ABodyGoingAwayTakesItsJointsFirst)
{
    Rigidbody2D& own = Body("own", Vector2f(0, 0));
    Rigidbody2D& other = Body("other", Vector2f(1, 0));
    HingeJoint2D& hinge = AddJoint<HingeJoint2D>(own);
    hinge.SetConnectedRigidBody(&other);
    hinge.RecreateSolverJoint(false);
    ASSERT_NE(nullptr, hinge.GetSolverJoint());
    // It is the connected object that goes inactive, not the one holding the joint. The solver
    // joint still has to go, because it refers to both bodies.
    other.GetGameObject()->SetActive(false);
    EXPECT_EQ(nullptr, hinge.GetSolverJoint());
    EXPECT_EQ(0, GetPhysics2DWorld()->GetJointCount());
    hinge.RecreateSolverJoint(false);
    EXPECT_EQ(nullptr, hinge.GetSolverJoint()) << "the connected object is inactive";
    other.GetGameObject()->SetActive(true);
    // Once the connected object is active again the same component can make its joint, so the
    // failed attempt before left nothing behind that blocks it.
    hinge.RecreateSolverJoint(false);
    EXPECT_NE(nullptr, hinge.GetSolverJoint());
    // Left for the fixture to free without a deactivation, in whatever order: neither the body
    // nor the joint may leave the other a stale solver joint.
}

TEST_F(Joints2DTest, RopeAndRodUnderApproach)
{
    GetPhysics2DWorld()->SetGravity(Vector2f(0, 0));
    const bool ropes[] = {true, false};
    for (bool rope : ropes)
    {
        SCOPED_TRACE(rope);
        Rigidbody2D& own = Body("own", Vector2f(0, 0));
        // The kinematic body stays at the origin, so the bob's x is the distance between the two.
        own.SetIsKinematic(true);
        Rigidbody2D& bob = Body("bob", Vector2f(2, 0));
        DistanceJoint2D& joint = AddJoint<DistanceJoint2D>(own);
        joint.SetConnectedRigidBody(&bob);
        joint.SetDistance(2.0f);
        joint.SetMaxDistanceOnly(rope);
        joint.RecreateSolverJoint(false);
        // At speed 1 towards the other body, 25 steps of 0.02 move a free bob by 0.5, from 2.0 to
        // 1.5. The rope allows this because it only limits the maximum, while the rod cancels the
        // motion.
        Solver(bob)->SetLinearVelocity(Vector2f(-1, 0));
        Steps(25);
        const float x = Solver(bob)->GetPosition().x;
        if (rope)
            EXPECT_NEAR(1.5f, x, 1e-3f) << "slack: it comes closer freely";
        else
            EXPECT_NEAR(2.0f, x, 0.005f) << "a rod holds the distance";
        // Both bodies go before the next round, so the rod is tested without the rope's pair in
        // the world.
        DestroyObjectChecked(own.GetGameObject());
        DestroyObjectChecked(bob.GetGameObject());
    }
}

TEST_F(Joints2DTest, HingePendulumSwingsWithItsPeriod)
{
    // The pivot is (0, 1) and the length 1. A swing of 10 degrees, 0.17453292 radians, puts the
    // bob at (sin, 1 - cos), about (0.174, 0.015).
    Rigidbody2D& bob = Body("bob", Vector2f(std::sin(0.17453292f), 1.0f - std::cos(0.17453292f)));
    AddCircle(bob, 0.05f);
    // A body that fell asleep near a turning point would stop swinging and spoil the timing.
    bob.SetSleepingMode(Rigidbody2D::kNeverSleep);
    HingeJoint2D& hinge = AddJoint<HingeJoint2D>(bob);
    // The body is not rotated, so adding this anchor to its position gives (0, 1), the same point
    // as the connected anchor. The joint therefore starts without an error to correct.
    hinge.SetAnchor(Vector2f(-std::sin(0.17453292f), std::cos(0.17453292f)));
    hinge.SetConnectedAnchor(Vector2f(0, 1));
    hinge.RecreateSolverJoint(false);
    ASSERT_NE(nullptr, hinge.GetSolverJoint());
    std::vector<float> crossings;
    float previous = Solver(bob)->GetPosition().x;
    // The limit of 400 steps, 8 seconds, ends the loop when the bob does not swing. Three
    // crossings normally end it much earlier.
    for (int i = 1; i <= 400 && crossings.size() < 3; i++)
    {
        Steps(1);
        const float x = Solver(bob)->GetPosition().x;
        // A change of sign marks a pass through the lowest point, and a straight line between the
        // two samples gives the time within the step. With i = 5, previous 0.01 and x -0.03, the
        // fraction is 0.25 and the time 4.25 * 0.02 = 0.085.
        if ((previous > 0.0f) != (x > 0.0f))
            crossings.push_back((float(i - 1) + previous / (previous - x)) * 0.02f);
        previous = x;
    }
    ASSERT_EQ(3u, crossings.size());
    // The first and third crossings go the same way, so they lie one full period apart. 2.006 is 2
    // * pi * sqrt(1 / 9.81), the small-swing period for length 1, and 2 percent is allowed for the
    // step and the swing's size.
    EXPECT_NEAR(2.006f, crossings[2] - crossings[0], 0.02f * 2.006f);
}

TEST_F(Joints2DTest, MotorisedWheelsSpinAtTheirSpeed)
{
    Rigidbody2D& box = Body("box", Vector2f(0, 1));
    static_cast<BoxCollider2D&>(xformtest::AddComponent(*box.GetGameObject(), BoxCollider2D::kClassID)).SetSize(Vector2f(2, 0.5f));
    std::vector<Rigidbody2D*> wheels;
    for (float x : {-0.8f, 0.8f})
    {
        Rigidbody2D& wheel = Body("wheel", Vector2f(x, 0.6f));
        AddCircle(wheel, 0.3f);
        WheelJoint2D& joint = AddJoint<WheelJoint2D>(box);
        joint.SetConnectedRigidBody(&wheel);
        // The box's centre is at y = 1, so an anchor of -0.4 lies at 0.6, right at the wheel's
        // centre, and the suspension starts at rest.
        joint.SetAnchor(Vector2f(x, -0.4f));
        JointMotor2D motor;
        motor.m_MotorSpeed = 360.0f;
        motor.m_MaximumMotorForce = 10000.0f;
        joint.SetMotor(motor);
        joint.SetUseMotor(true);
        joint.RecreateSolverJoint(false);
        ASSERT_NE(nullptr, joint.GetSolverJoint());
        wheels.push_back(&wheel);
    }
    Steps(100);
    for (Rigidbody2D* wheel : wheels)
    {
        // The motor governs the speed between the two bodies. The box is free and can turn the
        // other way, so its own speed must be subtracted. 360 degrees per second are 6.2831855
        // radians per second.
        const float relative = Solver(*wheel)->m_AngularVelocity - Solver(box)->m_AngularVelocity;
        EXPECT_NEAR(6.2831855f, relative, 0.01f * 6.2831855f);
    }
}

TEST_F(Joints2DTest, SliderLimitsStopTheBodyUnderGravity)
{
    Rigidbody2D& rail = Body("rail", Vector2f(0, 0));
    // The rail has to stay in place under gravity, so that the carriage's position can be read as
    // its travel along the slider.
    rail.SetIsKinematic(true);
    Rigidbody2D& carriage = Body("carriage", Vector2f(0, 0));
    SliderJoint2D& slider = AddJoint<SliderJoint2D>(rail);
    slider.SetConnectedRigidBody(&carriage);
    slider.SetAngle(-90.0f); // down the rail, along gravity
    // The axis at -90 degrees points to (0, -1), so the upper limit of 1 stops the carriage at y =
    // -1.
    slider.SetLimits(JointTranslationLimits2D{0.0f, 1.0f});
    slider.SetUseLimits(true);
    slider.RecreateSolverJoint(false);
    Steps(100);
    EXPECT_NEAR(-1.0f, Solver(carriage)->GetPosition().y, 0.01f);
    // The slider leaves no sideways freedom, so x must stay at 0 within a much tighter tolerance
    // than the limit.
    EXPECT_NEAR(0.0f, Solver(carriage)->GetPosition().x, 1e-4f);
}
} // namespace

namespace
{
TEST_F(Joints2DTest, SerializedFieldsInTheirOrder)
{
    Rigidbody2D& body = Body("body", Vector2f(0, 0));
    // The fields are compared as a whole list of name and type, so a renamed, retyped, added or
    // moved field fails the test.
    struct Case
    {
        int classID;
        int version;
        std::vector<std::string> fields;
    } cases[] = {
        {DistanceJoint2D::kClassID, 1,
         {"m_GameObject:PPtr<GameObject>", "m_Enabled:UInt8", "m_CollideConnected:bool", "m_ConnectedRigidBody:PPtr<Rigidbody2D>",
          "m_Anchor:Vector2f", "m_ConnectedAnchor:Vector2f", "m_Distance:float", "m_MaxDistanceOnly:bool"}},
        {SliderJoint2D::kClassID, 2,
         {"m_GameObject:PPtr<GameObject>", "m_Enabled:UInt8", "m_CollideConnected:bool", "m_ConnectedRigidBody:PPtr<Rigidbody2D>",
          "m_Anchor:Vector2f", "m_ConnectedAnchor:Vector2f", "m_Angle:float", "m_UseMotor:bool", "m_Motor:JointMotor2D",
          "m_UseLimits:bool", "m_TranslationLimits:JointTranslationLimits2D"}},
        {WheelJoint2D::kClassID, 1,
         {"m_GameObject:PPtr<GameObject>", "m_Enabled:UInt8", "m_CollideConnected:bool", "m_ConnectedRigidBody:PPtr<Rigidbody2D>",
          "m_Anchor:Vector2f", "m_ConnectedAnchor:Vector2f", "m_Suspension:JointSuspension2D", "m_UseMotor:bool",
          "m_Motor:JointMotor2D"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.classID);
        // The class is chosen at run time by its id, so the result is handled through the common
        // base Joint2D.
        Joint2D& joint = static_cast<Joint2D&>(xformtest::AddComponent(*body.GetGameObject(), c.classID));
        TypeTree root;
        xformtest::BuildTypeTree(joint, root);
        EXPECT_EQ(c.version, root.m_Version);
        EXPECT_EQ(c.fields, xformtest::ChildFields(root));
        if (c.classID == WheelJoint2D::kClassID)
        {
            // Index 6 is the wheel's seventh field, m_Suspension. This structure has a version of
            // its own, 2, while the wheel's is 1.
            const TypeTree& suspension = *std::next(root.m_Children.begin(), 6);
            EXPECT_EQ(2, suspension.m_Version);
            EXPECT_EQ((std::vector<std::string>{"m_DampingRatio:float", "m_Frequency:float", "m_Angle:float"}),
                      xformtest::ChildFields(suspension));
        }
    }

    // A hinge's fields come back as written.
    HingeJoint2D& hinge = AddJoint<HingeJoint2D>(body);
    // The values written differ from the defaults, such as limits of 0 and 359 and a force of
    // 10000, so a copy that read nothing would fail.
    hinge.SetUseLimits(true);
    hinge.SetLimits(JointAngleLimit2D{-30.0f, 45.0f});
    hinge.SetMotor(JointMotor2D{90.0f, 5.0f});
    hinge.SetAnchor(Vector2f(0.5f, -0.25f));
    hinge.SetCollideConnected(true);
    const xformtest::Bytes bytes = xformtest::WriteObjectBytes(hinge);
    HingeJoint2D& copy = AddJoint<HingeJoint2D>(body);
    xformtest::ReadObjectBytes(copy, bytes);
    EXPECT_TRUE(copy.GetUseLimits());
    // The motor has a speed and a force but was never switched on, and reading those values must
    // not switch it on in the copy.
    EXPECT_FALSE(copy.GetUseMotor());
    EXPECT_EQ(-30.0f, copy.GetLimits().m_LowerAngle);
    EXPECT_EQ(45.0f, copy.GetLimits().m_UpperAngle);
    EXPECT_EQ(90.0f, copy.GetMotor().m_MotorSpeed);
    EXPECT_EQ(5.0f, copy.GetMotor().m_MaximumMotorForce);
    EXPECT_EQ(Vector2f(0.5f, -0.25f), copy.GetAnchor());
    EXPECT_TRUE(copy.GetCollideConnected());
}
} // namespace
