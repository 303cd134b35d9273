// The revolute, prismatic and wheel joints: limits and their states, motors, fixed rotation,
// the spring and line of the wheel, and warm starting across a change of step.
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include "Runtime/Physics2D/Solver/k2PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/k2RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/k2Tunables.h"
#include "Runtime/Physics2D/Solver/k2WheelJoint.h"
#include "tests/Runtime/Physics2D/Solver/SolverTestWorld.h"

namespace
{
    // Every field except the two bodies keeps the value that Def's own constructor gives it. A
    // test that depends on a limit, motor or spring therefore has to set it on the returned
    // definition before Make.
    template<class Def>
    Def JointDef(k2RigidBody* a, k2RigidBody* b)
    {
        Def def;
        def.bodyA = a;
        def.bodyB = b;
        return def;
    }

    // The cast is unchecked: CreateJoint picks the joint class from the kind stored in the
    // definition, so Joint must be the class that belongs to Def. The world keeps ownership of the
    // returned pointer, which is therefore only good while t is alive.
    template<class Joint, class Def>
    Joint* Make(SolverTestWorld& t, const Def& def)
    {
        return static_cast<Joint*>(t.world->CreateJoint(&def));
    }

    // A dynamic disc of radius 0.25 that never sleeps.
    k2RigidBody* Disc(SolverTestWorld& t, Vector2f position, float angle = 0.0f)
    {
        k2RigidBody* body = t.Circle(k2Body_Dynamic, position, 0.25f);
        // Both the start and the end angle of the sweep are set, so the body begins at this angle
        // with no turn pending between the two. PoseFromSweep must follow, because the sweep was
        // written directly and the pose still holds the old angle.
        body->m_Sweep.a = body->m_Sweep.a0 = angle;
        body->PoseFromSweep();
        // The tests run up to 100 steps on bodies that may be at rest. A body that fell asleep
        // would stop being solved, and its joint would keep stale impulses and limit states.
        body->SetMaySleep(false);
        return body;
    }
}

// ---- revolute

TEST(k2RevoluteJoint, LimitsWithinFourDegreesLockTheAngleAsOneBlock)
{
    // An allowed range narrower than 0.069813177 rad (4 degrees) is treated as a fixed angle. The
    // range here is 0.06 rad, about 3.4 degrees, so the expected state is Equal rather than
    // AtLower or AtUpper.
    SolverTestWorld t;
    k2RigidBody* ground = t.Body(k2Body_Static, Vector2f(0, 0));
    k2RigidBody* bob = Disc(t, Vector2f(1, 0));
    k2RevoluteJointDef def = JointDef<k2RevoluteJointDef>(ground, bob);
    def.localAnchorB = Vector2f(-1, 0); // pivot at the origin, off the bob's centre
    def.enableLimit = true;
    def.lowerAngle = 0.0f;
    def.upperAngle = 0.06f; // below 0.069813177
    k2RevoluteJoint* joint = Make<k2RevoluteJoint>(t, def);
    // These speeds break both constraints at once. The anchor lies at (-1, 0) from the centre, so
    // before gravity it moves at (0.3, -2.0) + 1.5 x (-1, 0) = (0.3, -3.5), while the body also
    // spins at 1.5. Solving the point and the angle one after the other would leave an error after
    // a single iteration.
    bob->SetLinearVelocity(Vector2f(0.3f, -2.0f));
    bob->m_AngularVelocity = 1.5f;

    // One velocity iteration of the 3 x 3 block meets the point and the angle rows at once.
    t.world->Advance(0.02f, 1, 0);
    EXPECT_EQ(k2Limit_Equal, joint->m_LimitState);
    EXPECT_NEAR(0.0f, bob->m_AngularVelocity, 1e-5f);
    // The velocity of the body's point at the anchor is v + w x r. The ground is static, so the
    // pin holds exactly when this is zero.
    const Vector2f anchorVelocity = bob->m_LinearVelocity + k2Cross(bob->m_AngularVelocity, joint->m_rB);
    EXPECT_NEAR(0.0f, Magnitude(anchorVelocity), 1e-5f);
    // The z component belongs to the angle row. A nonzero value shows that the lock stopped the
    // spin, and not the point rows alone.
    EXPECT_NE(0.0f, joint->m_Impulse.z);

    // Gravity acts at the bob's centre, one unit from the pivot, so it tries to turn the bob
    // during all 50 steps (one second). Only the angle row can resist that.
    t.Step(50);
    EXPECT_NEAR(0.0f, bob->GetAngle(), 0.01f) << "held against gravity's turn";
}

TEST(k2RevoluteJoint, BuiltBelowTheLowerLimitTurnsBackByTheCorrectionLimit)
{
    // With no gravity, no spin and the pivot at the wheel's centre, the velocity solver has
    // nothing to do. Each change of angle in this test comes from the position iterations, which
    // is what makes them countable.
    SolverTestWorld t(Vector2f(0, 0));
    k2RigidBody* ground = t.Body(k2Body_Static, Vector2f(0, 0));
    k2RigidBody* wheel = Disc(t, Vector2f(0, 0), -0.5f); // turning about its own centre
    k2RevoluteJointDef def = JointDef<k2RevoluteJointDef>(ground, wheel);
    def.enableLimit = true;
    def.lowerAngle = 0.0f;
    def.upperAngle = 1.0f;
    k2RevoluteJoint* joint = Make<k2RevoluteJoint>(t, def);

    // Read from the tunables rather than written as a number, so the expectations follow the
    // setting. They hold only while three corrections, 3 * M, still fall short of the limit's slop
    // zone.
    const float M = g_Solver2DTunables.maxAngularCorrection;
    t.world->Advance(0.02f, 8, 1);
    EXPECT_EQ(k2Limit_AtLower, joint->m_LimitState);
    EXPECT_NEAR(-0.5f + M, wheel->GetAngle(), 1e-5f) << "one iteration moves it by the limit";
    // Two position iterations here plus the one in the previous call make three corrections in
    // total, hence 3 * M.
    t.world->Advance(0.02f, 8, 2);
    EXPECT_NEAR(-0.5f + 3.0f * M, wheel->GetAngle(), 1e-5f);
    // The correction stops once the angle is within the angular slop of the limit.
    t.Step(20);
    // The wheel comes to rest at -k2AngularSlop and not at 0. The small remaining violation keeps
    // the limit engaged instead of letting it switch on and off.
    EXPECT_NEAR(-k2AngularSlop, wheel->GetAngle(), 1e-4f);
    // Position correction changes the angle directly and must leave no velocity behind, or the
    // wheel would go on turning past the limit.
    EXPECT_NEAR(0.0f, wheel->m_AngularVelocity, 1e-6f);
}

TEST(k2RevoluteJoint, MotorCases)
{
    // Each case runs the same wheel for 100 steps with a motor that wants -1 rad/s. The cases
    // differ in the torque allowed, in whether the limit 0 to 0.5 is on, and in the starting spin.
    struct Case
    {
        const char* name;
        float maxTorque;
        bool limit;
        float startSpin;
        float expectedSpin;
    } cases[] = {
        {"a motor of torque 0 does nothing", 0.0f, false, 2.0f, 2.0f},
        {"ample torque reaches the speed", 1000.0f, false, 2.0f, -1.0f},
        {"an engaged limit holds it", 1000.0f, true, 0.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SolverTestWorld t(Vector2f(0, 0));
        k2RigidBody* ground = t.Body(k2Body_Static, Vector2f(0, 0));
        // The start angle 0.1 lies inside the limits, so in the last case the limit is idle at
        // first. At -1 rad/s the wheel meets the lower limit after about 0.1 s, five steps, and
        // spends the rest of the two seconds pressed against it.
        k2RigidBody* wheel = Disc(t, Vector2f(0, 0), 0.1f);
        wheel->m_AngularVelocity = c.startSpin;
        k2RevoluteJointDef def = JointDef<k2RevoluteJointDef>(ground, wheel);
        def.enableMotor = true;
        def.motorSpeed = -1.0f; // towards the lower limit
        def.maxMotorTorque = c.maxTorque;
        def.enableLimit = c.limit;
        def.lowerAngle = 0.0f;
        def.upperAngle = 0.5f;
        k2RevoluteJoint* joint = Make<k2RevoluteJoint>(t, def);
        t.Step(100);
        EXPECT_NEAR(c.expectedSpin, wheel->m_AngularVelocity, 1e-4f);
        if (c.maxTorque == 0.0f)
        {
            // The motor impulse is clamped to plus or minus the maximum torque times the step.
            // With torque 0 that range is empty, so the result is exactly 0 and needs no
            // tolerance.
            EXPECT_EQ(0.0f, joint->m_MotorImpulse);
        }
        if (c.limit)
        {
            EXPECT_EQ(k2Limit_AtLower, joint->m_LimitState);
            // The angle may rest as far below the limit as the angular slop, since position
            // correction stops there; the extra 1e-3 covers rounding and the last step's motion.
            EXPECT_GT(wheel->GetAngle(), -k2AngularSlop - 1e-3f);
            EXPECT_GT(joint->m_Impulse.z, 0.0f) << "the limit pushes back against the motor";
        }
    }
}

TEST(k2RevoluteJoint, FixedRotationPinsOnlyTheAnchors)
{
    SolverTestWorld t;
    k2RigidBody* ground = t.Body(k2Body_Static, Vector2f(0, 0));
    // Set up by hand because Disc makes a body that can turn. Fixed rotation gives the bob no
    // response to torque, and the static ground has none either, so the joint has no angle left to
    // act on.
    k2BodySetup setup;
    setup.kind = k2Body_Dynamic;
    setup.position = Vector2f(1, 0);
    setup.fixedRotation = true;
    k2RigidBody* bob = t.world->AddBody(setup);
    bob->RecomputeMass();
    k2RevoluteJointDef def = JointDef<k2RevoluteJointDef>(ground, bob);
    def.localAnchorB = Vector2f(-1, 0);
    def.enableLimit = true;
    // The bob stays at angle 0, which is below this range, and the motor asks for 3 rad/s. If the
    // limit or the motor were still considered, the state would be AtLower or the motor impulse
    // nonzero, so the zeros checked below are meaningful.
    def.lowerAngle = 0.5f;
    def.upperAngle = 1.0f;
    def.enableMotor = true;
    def.motorSpeed = 3.0f;
    def.maxMotorTorque = 1000.0f;
    k2RevoluteJoint* joint = Make<k2RevoluteJoint>(t, def);
    for (int i = 0; i < 50; i++)
    {
        t.Step();
        EXPECT_EQ(0.0f, joint->m_MotorImpulse);
        EXPECT_EQ(k2Limit_Inactive, joint->m_LimitState);
        // Gravity pulls on the bob in each step, so this shows that the point rows still work
        // while the angle rows are left out.
        EXPECT_LT(Magnitude(joint->AnchorPointB() - joint->AnchorPointA()), 0.01f);
    }
    EXPECT_EQ(0.0f, bob->GetAngle());
}

TEST(k2RevoluteJoint, ReactionTorqueIsTheLimitsOnly)
{
    SolverTestWorld t(Vector2f(0, 0));
    k2RigidBody* ground = t.Body(k2Body_Static, Vector2f(0, 0));
    k2RigidBody* wheel = Disc(t, Vector2f(0, 0));
    // Damping takes away some spin in each step, and the motor has to put it back. Without it the
    // motor would have nothing left to do once at speed, and its impulse would fall to about 0.
    wheel->m_AngularDamping = 2.0f; // the motor keeps working against it
    k2RevoluteJointDef def = JointDef<k2RevoluteJointDef>(ground, wheel);
    def.enableMotor = true;
    def.motorSpeed = 2.0f;
    def.maxMotorTorque = 1000.0f;
    k2RevoluteJoint* joint = Make<k2RevoluteJoint>(t, def);
    t.Step(10);
    EXPECT_NE(0.0f, joint->m_MotorImpulse);
    // ReactionTorqueAt reports the limit's impulse only. The motor impulse is nonzero here, so a
    // result of 0 proves that it is not included.
    EXPECT_EQ(0.0f, joint->ReactionTorqueAt(50.0f)) << "driven by the motor alone";

    // The limit is switched on while the wheel is moving, with its upper end at the current angle.
    // After ten steps at 2 rad/s that is about 0.4, and the motor still drives upwards, so the
    // wheel pushes into the limit at once. The lower end at -1 keeps the range wide enough not to
    // count as locked.
    joint->m_EnableLimit = true;
    joint->m_LowerAngle = -1.0f;
    joint->m_UpperAngle = wheel->GetAngle();
    t.Step(5);
    ASSERT_EQ(k2Limit_AtUpper, joint->m_LimitState);
    EXPECT_NE(0.0f, joint->m_Impulse.z);
    // An impulse divided by the step is a torque: 50 is 1 / 0.02, the inverse of the step used by
    // t.Step.
    EXPECT_FLOAT_EQ(50.0f * joint->m_Impulse.z, joint->ReactionTorqueAt(50.0f));
}

// ---- prismatic

TEST(k2PrismaticJoint, EqualLimitsHoldBodyBThere)
{
    // Gravity points towards negative x, away from the target at 2. The slider starts at 1.5, so
    // the limit has to push it 0.5 outwards and then hold it there against a steady load. An
    // inactive limit would let x drop below 1.5.
    SolverTestWorld t(Vector2f(-9.81f, 0)); // pulling along the axis
    k2RigidBody* ground = t.Body(k2Body_Static, Vector2f(0, 0));
    k2RigidBody* slider = Disc(t, Vector2f(1.5f, 0));
    k2PrismaticJointDef def = JointDef<k2PrismaticJointDef>(ground, slider);
    def.localAxisA = Vector2f(1, 0);
    def.enableLimit = true;
    def.lowerTranslation = def.upperTranslation = 2.0f;
    k2PrismaticJoint* joint = Make<k2PrismaticJoint>(t, def);
    t.Step(50);
    EXPECT_EQ(k2Limit_Equal, joint->m_LimitState);
    EXPECT_NEAR(2.0f, slider->GetPosition().x, 0.005f);
    // The y check covers the other half of the joint, which keeps the slider on the axis.
    EXPECT_NEAR(0.0f, slider->GetPosition().y, 0.005f);
}

TEST(k2PrismaticJoint, LimitStates)
{
    // The anchors sit at the body centres and the axis is x, so the translation equals the
    // slider's x position, and start is the translation at which the limit is judged.
    struct Case
    {
        float lower, upper, start;
        bool motor;
        k2LimitState expected;
    } cases[] = {
        {1.0f, 3.0f, 1.0f, false, k2Limit_AtLower}, // exactly at the lower limit
        {1.0f, 3.0f, 0.5f, false, k2Limit_AtLower},
        {1.0f, 3.0f, 3.0f, false, k2Limit_AtUpper},
        {1.0f, 3.0f, 2.0f, false, k2Limit_Inactive},
        {1.0f, 1.009f, 1.0f, true, k2Limit_Equal}, // the motor does not act
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.start);
        SolverTestWorld t(Vector2f(0, 0));
        k2RigidBody* ground = t.Body(k2Body_Static, Vector2f(0, 0));
        k2RigidBody* slider = Disc(t, Vector2f(c.start, 0));
        k2PrismaticJointDef def = JointDef<k2PrismaticJointDef>(ground, slider);
        def.localAxisA = Vector2f(1, 0);
        def.enableLimit = true;
        def.lowerTranslation = c.lower;
        def.upperTranslation = c.upper;
        def.enableMotor = c.motor;
        def.motorSpeed = 5.0f;
        def.maxMotorForce = 1000.0f;
        k2PrismaticJoint* joint = Make<k2PrismaticJoint>(t, def);
        // One step only, so the state read afterwards is the one chosen for the starting
        // translation, before later corrections could bring the slider to another.
        t.world->Advance(0.02f, 8, 3);
        EXPECT_EQ(c.expected, joint->m_LimitState);
        if (c.motor)
        {
            // At 5 units per second the motor would move the slider 0.1 in this step. The limits
            // are only 0.009 apart, so the joint is locked, the motor impulse stays exactly 0 and
            // the position does not change.
            EXPECT_EQ(0.0f, joint->m_MotorImpulse);
            EXPECT_NEAR(c.start, slider->GetPosition().x, 1e-5f);
        }
    }
}

TEST(k2PrismaticJoint, MotorDrivesAtItsSpeedAlongTheNormalisedAxis)
{
    // Both axes point the same way but differ in length. If the second were used as it is, the
    // speed measured along it would count double and the slider would reach only half the motor
    // speed.
    const Vector2f axes[] = {Vector2f(0, 1), Vector2f(0, 2)};
    for (const Vector2f& axis : axes)
    {
        SCOPED_TRACE(axis.y);
        SolverTestWorld t(Vector2f(0, 0));
        k2RigidBody* ground = t.Body(k2Body_Static, Vector2f(0, 0));
        k2RigidBody* slider = Disc(t, Vector2f(0, 0));
        k2PrismaticJointDef def = JointDef<k2PrismaticJointDef>(ground, slider);
        def.localAxisA = axis;
        def.enableMotor = true;
        def.motorSpeed = 1.7453292f;
        def.maxMotorForce = 10000.0f;
        k2PrismaticJoint* joint = Make<k2PrismaticJoint>(t, def);
        // Exact comparison is fine here, since (0, 2) divided by its length 2 gives (0, 1) without
        // rounding.
        EXPECT_EQ(Vector2f(0, 1), joint->m_LocalXAxisA);
        // Fifty steps of 0.02 make one second, so the distance covered has the same number as the
        // speed. The looser tolerance on the position allows for the start from rest.
        t.Step(50);
        EXPECT_NEAR(0.0f, slider->m_LinearVelocity.x, 1e-5f);
        EXPECT_NEAR(1.7453292f, slider->m_LinearVelocity.y, 1e-4f);
        EXPECT_NEAR(1.7453292f, slider->GetPosition().y, 0.01f);
    }
}

// ---- wheel

TEST(k2WheelJoint, TheLineTakesPushesAcrossTheAxisAndTheSpringPushesAlongIt)
{
    // A push is a starting velocity of size 1, either across the suspension axis or along it. The
    // two flags name the impulse expected to answer it.
    struct Case
    {
        const char* name;
        Vector2f push;
        bool lineTakesIt, springTakesIt;
    } cases[] = {
        {"along ay", Vector2f(-1, 0), true, false},
        {"along ax", Vector2f(0, 1), false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SolverTestWorld t(Vector2f(0, 0));
        k2RigidBody* car = t.Body(k2Body_Static, Vector2f(0, 0));
        k2RigidBody* wheel = Disc(t, Vector2f(0, 0));
        k2WheelJointDef def = JointDef<k2WheelJointDef>(car, wheel);
        def.localAxisA = Vector2f(0, 1); // suspension up, so ay = (-1, 0)
        def.frequencyHz = 2.0f;
        def.dampingRatio = 0.7f;
        k2WheelJoint* joint = Make<k2WheelJoint>(t, def);
        wheel->SetLinearVelocity(c.push);
        t.world->Advance(0.02f, 8, 3);
        // The comparisons with 0 are exact. Each push is perpendicular to the other direction and
        // the wheel starts at its rest point, so the row that is not concerned sees neither speed
        // nor displacement and must add nothing at all.
        EXPECT_EQ(c.lineTakesIt, joint->m_Impulse != 0.0f);
        EXPECT_EQ(c.springTakesIt, joint->m_SpringImpulse != 0.0f);
    }
}

TEST(k2WheelJoint, WithoutASpringTheWheelSlidesFreelyOnTheLine)
{
    SolverTestWorld t(Vector2f(0, 0));
    k2RigidBody* car = t.Body(k2Body_Static, Vector2f(0, 0));
    k2RigidBody* wheel = Disc(t, Vector2f(0, 0));
    // frequencyHz is left at its default of 0, which means no spring: the joint then keeps only
    // the line and, if enabled, the motor.
    k2WheelJointDef def = JointDef<k2WheelJointDef>(car, wheel);
    def.localAxisA = Vector2f(0, 1);
    k2WheelJoint* joint = Make<k2WheelJoint>(t, def);
    // The 0.5 across the axis must be removed, and the 1.0 along it must survive untouched. After
    // 50 steps, one second, that gives x = 0 and y = 1.
    wheel->SetLinearVelocity(Vector2f(0.5f, 1.0f));
    t.Step(50);
    EXPECT_NEAR(0.0f, wheel->GetPosition().x, 1e-4f);
    EXPECT_NEAR(1.0f, wheel->m_LinearVelocity.y, 1e-5f);
    EXPECT_NEAR(1.0f, wheel->GetPosition().y, 1e-4f);
    EXPECT_EQ(0.0f, joint->m_SpringImpulse);
}

TEST(k2WheelJoint, MotorTurnsTheWheelAndReportsItsTorque)
{
    struct Case
    {
        bool motor;
        float expectedSpin;
    } cases[] = {{true, 3.1415927f}, {false, 0.5f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.motor);
        SolverTestWorld t(Vector2f(0, 0));
        k2RigidBody* car = t.Body(k2Body_Static, Vector2f(0, 0));
        k2RigidBody* wheel = Disc(t, Vector2f(0, 0));
        wheel->m_AngularVelocity = 0.5f;
        k2WheelJointDef def = JointDef<k2WheelJointDef>(car, wheel);
        def.localAxisA = Vector2f(0, 1);
        def.frequencyHz = 2.0f;
        def.enableMotor = c.motor;
        def.motorSpeed = 3.1415927f;
        def.maxMotorTorque = 1000.0f;
        k2WheelJoint* joint = Make<k2WheelJoint>(t, def);
        // A single step, because the torque of the speed-up is visible only here. Once the wheel
        // is at speed the motor has next to nothing to do.
        t.Step();
        if (c.motor)
        {
            // Torque is inertia times change of spin over time: (3.1415927 - 0.5) * 50 is about
            // 132 per unit of inertia. The maximum of 1000 must stay above this, or the motor
            // would need more than one step and the formula would not hold.
            const float expectedTorque = 50.0f * (3.1415927f - 0.5f) * wheel->m_Inertia;
            EXPECT_NEAR(expectedTorque, joint->ReactionTorqueAt(50.0f), 1e-3f * expectedTorque);
        }
        else
        {
            EXPECT_EQ(0.0f, joint->m_MotorImpulse);
        }
        // Taken after the first step, when the spin has its final value. The next 50 steps last
        // one second, so the angle gained equals the spin in radians per second.
        const float startAngle = wheel->GetAngle();
        t.Step(50);
        EXPECT_NEAR(c.expectedSpin, wheel->m_AngularVelocity, 1e-5f);
        EXPECT_NEAR(c.expectedSpin, wheel->GetAngle() - startAngle, 1e-3f) << "turns per second";
        if (!c.motor)
        {
            EXPECT_EQ(0.0f, joint->m_MotorImpulse);
        }
    }
}

// ---- all three

TEST(k2Joint, WarmStartAfterAChangedStepScalesEveryImpulseByTheRatio)
{
    // Each case builds a joint in which all listed impulses are in use, because PrepareSolve
    // clears the impulse of a limit, motor or spring that is off. That is why motors, limits and
    // the wheel's frequency are set here.
    struct Case
    {
        const char* name;
        // A function per kind, so that the loop below can treat the joints alike through k2Joint
        // and leave the concrete types to the lambdas.
        std::function<k2Joint*(SolverTestWorld&, k2RigidBody*, k2RigidBody*)> make;
        // The joint's accumulated impulses, to seed and to read.
        std::function<std::vector<float*>(k2Joint*)> impulses;
    } cases[] = {
        {"revolute",
         [](SolverTestWorld& t, k2RigidBody* a, k2RigidBody* b) -> k2Joint* {
             k2RevoluteJointDef def = JointDef<k2RevoluteJointDef>(a, b);
             def.enableMotor = true;
             def.enableLimit = true;
             def.upperAngle = 0.01f; // locked: the limit impulse is kept
             return Make<k2RevoluteJoint>(t, def);
         },
         [](k2Joint* j) {
             k2RevoluteJoint* r = static_cast<k2RevoluteJoint*>(j);
             // Pointers into the joint itself: the test writes its seeds through them and reads
             // the results back, so they are valid only while the joint exists.
             return std::vector<float*>{&r->m_Impulse.x, &r->m_Impulse.y, &r->m_Impulse.z, &r->m_MotorImpulse};
         }},
        {"prismatic",
         [](SolverTestWorld& t, k2RigidBody* a, k2RigidBody* b) -> k2Joint* {
             k2PrismaticJointDef def = JointDef<k2PrismaticJointDef>(a, b);
             def.localAxisA = Vector2f(1, 0);
             def.enableMotor = true;
             def.enableLimit = true;
             return Make<k2PrismaticJoint>(t, def);
         },
         [](k2Joint* j) {
             k2PrismaticJoint* p = static_cast<k2PrismaticJoint*>(j);
             return std::vector<float*>{&p->m_Impulse.x, &p->m_Impulse.y, &p->m_Impulse.z, &p->m_MotorImpulse};
         }},
        {"wheel",
         [](SolverTestWorld& t, k2RigidBody* a, k2RigidBody* b) -> k2Joint* {
             k2WheelJointDef def = JointDef<k2WheelJointDef>(a, b);
             def.localAxisA = Vector2f(0, 1);
             def.frequencyHz = 2.0f;
             // The maximum torque stays 0. That does not disturb the seeded motor impulse, since
             // preparing only scales it, and clamping belongs to the velocity iterations, which
             // this test does not run.
             def.enableMotor = true;
             return Make<k2WheelJoint>(t, def);
         },
         [](k2Joint* j) {
             k2WheelJoint* w = static_cast<k2WheelJoint*>(j);
             return std::vector<float*>{&w->m_Impulse, &w->m_SpringImpulse, &w->m_MotorImpulse};
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SolverTestWorld t(Vector2f(0, 0));
        k2RigidBody* a = t.Body(k2Body_Static, Vector2f(0, 0));
        k2RigidBody* b = Disc(t, Vector2f(0, 0));
        k2Joint* joint = c.make(t, a, b);
        const std::vector<float*> impulses = c.impulses(joint);
        // The seeds 1, 2, 3 and so on differ, so a component that was skipped or mixed up with
        // another shows in its own value.
        for (size_t i = 0; i < impulses.size(); i++)
            *impulses[i] = float(i + 1);
        // The arguments are the step 0.01, the ratio 0.5 of new step to old, and warm starting on.
        // An impulse is force times step, so half the step needs half the impulse: 1, 2, 3, 4
        // become 0.5, 1, 1.5, 2.
        TwoBodySolve warm(a, b, 0.01f, 0.5f, true);
        joint->PrepareSolve(warm.data);
        for (size_t i = 0; i < impulses.size(); i++)
            EXPECT_FLOAT_EQ(0.5f * float(i + 1), *impulses[i]) << i;
        // The impulses are still nonzero from the warm pass, so the zeros below can only come from
        // clearing. The ratio is the same and must not matter.
        TwoBodySolve cold(a, b, 0.01f, 0.5f, false);
        joint->PrepareSolve(cold.data);
        for (size_t i = 0; i < impulses.size(); i++)
            EXPECT_EQ(0.0f, *impulses[i]) << i;
    }
}

TEST(k2Joint, NewKindsDumpTheirDefinitions)
{
    SolverTestWorld t;
    k2RigidBody* a = t.Body(k2Body_Static, Vector2f(0, 0));
    k2RigidBody* b = Disc(t, Vector2f(0, 0));
    // Dump names the bodies by island index, as in bodies[0], so both indexes are set by hand to
    // make the text predictable.
    a->m_IslandIndex = 0;
    b->m_IslandIndex = 1;
    k2RevoluteJointDef revolute = JointDef<k2RevoluteJointDef>(a, b);
    revolute.enableLimit = true;
    k2PrismaticJointDef prismatic = JointDef<k2PrismaticJointDef>(a, b);
    prismatic.upperTranslation = 2.0f;
    k2WheelJointDef wheel = JointDef<k2WheelJointDef>(a, b);
    wheel.localAxisA = Vector2f(0, 1);
    wheel.dampingRatio = 0.5f;
    const k2JointDefBase* defs[] = {&revolute, &prismatic, &wheel};
    // Each line is searched for in the joined output of the three dumps, in no particular order.
    // The chosen numbers are 0, 0.5, 1 and 2, which binary floats hold exactly, so their 15
    // printed decimals are certain.
    const char* expected[] = {"  k2RevoluteJointDef jd;\n  jd.bodyA = bodies[0];\n", "  jd.enableLimit = bool(1);\n",
                              "  k2PrismaticJointDef jd;\n", "  jd.upperTranslation = 2.000000000000000e+00f;\n",
                              "  jd.maxMotorForce = 0.000000000000000e+00f;\n", "  k2WheelJointDef jd;\n",
                              "  jd.localAxisA.Set(0.000000000000000e+00f, 1.000000000000000e+00f);\n",
                              "  jd.maxMotorTorque = 0.000000000000000e+00f;\n", "  jd.frequencyHz = 0.000000000000000e+00f;\n",
                              "  jd.dampingRatio = 5.000000000000000e-01f;\n"};
    testing::internal::CaptureStdout();
    for (const k2JointDefBase* def : defs)
        t.world->CreateJoint(def)->Dump();
    const std::string out = testing::internal::GetCapturedStdout();
    for (const char* line : expected)
        EXPECT_NE(std::string::npos, out.find(line)) << line;
}

TEST(k2Joint, NewKindsComeAndGoWithoutGrowingThePool)
{
    SolverTestWorld t;
    k2RigidBody* a = t.Body(k2Body_Static, Vector2f(0, 0));
    k2RigidBody* b = Disc(t, Vector2f(0, 0));
    const k2RevoluteJointDef revolute = JointDef<k2RevoluteJointDef>(a, b);
    const k2PrismaticJointDef prismatic = JointDef<k2PrismaticJointDef>(a, b);
    const k2WheelJointDef wheel = JointDef<k2WheelJointDef>(a, b);
    const k2JointDefBase* defs[] = {&revolute, &prismatic, &wheel};
    // One round before counting lets the pool fetch the chunks it needs for each size of joint.
    // Otherwise the first allocations would look like growth.
    for (const k2JointDefBase* def : defs)
        t.world->RemoveJoint(t.world->CreateJoint(def));
    const int chunks = t.world->m_Pool.GetChunkCount();
    // That makes 1500 joints, with never more than one alive at a time. The chunk count can stay
    // the same only if each removed joint's memory goes back to the pool and is used again.
    for (int i = 0; i < 500; i++)
        for (const k2JointDefBase* def : defs)
        {
            k2Joint* joint = t.world->CreateJoint(def);
            ASSERT_EQ(def->kind, joint->GetKind());
            t.world->RemoveJoint(joint);
        }
    EXPECT_EQ(chunks, t.world->m_Pool.GetChunkCount());
}
