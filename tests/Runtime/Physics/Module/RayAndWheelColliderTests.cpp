// Raycast and wheel colliders: their kit shapes' sizes under scale, the segment's pose, no mass
// on the body, the wheel's setters reaching the kit and waking the vehicle, and a vehicle of
// 1,000 kg settling on four wheels.
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Physics/Module/RayAndWheelColliders.h"
#include "tests/Runtime/Physics/Module/PhysicsTestSupport.h"

namespace
{
using namespace physicstest;

// Builds raycast and wheel colliders on game objects and reads the result from their kit shapes
// and from the actor of the body above them. The usual path is to add the collider, reset its
// fields, use the setters and call RebuildShape, since some settings take effect only at a build.
// A wheel needs a rigid body in its hierarchy before it is added, or it gets no shape. The last
// test runs fixed steps and compares the springs' forces with the car's weight.
class RayAndWheelColliderTest : public PhysicsTest
{
protected:
    Rigidbody& BodyOn(GameObject& gameObject)
    {
        return static_cast<Rigidbody&>(xformtest::AddComponent(gameObject, Rigidbody::kClassID));
    }
};

TEST_F(RayAndWheelColliderTest, ARaySegmentScalesWithYAloneSitsBelowItsCentreAndCarriesNoMass)
{
    GameObject& gameObject = xformtest::MakeGameObject("Ray");
    gameObject.GetTransform()->SetPosition(Vector3f(1, 5, 0));
    // X and Z are scaled by other factors than Y, so a length that took either of them would come
    // out as 7 or 9 instead of 2.
    gameObject.GetTransform()->SetLocalScale(Vector3f(7, 2, 9));
    RaycastCollider& ray = AddCollider<RaycastCollider>(gameObject);
    ray.ResetFields();
    ray.SetLength(1.0f);
    ray.RebuildShape();
    ASSERT_NE(ray.GetShape(), nullptr);
    EXPECT_FLOAT_EQ(ray.GetShape()->getHeight(), 2.0f) << "length 1 under Y scale 2";
    EXPECT_EQ(ray.GetShape()->getCapsuleFlags(), uint32_t(physicskit::kCapsuleSweptShape));
    EXPECT_FLOAT_EQ(ray.GetShape()->getRadius(), 1e-5f);
    const physicskit::Mat34 pose = ray.GetShape()->getGlobalPose();
    // The segment starts at the collider's centre, y 5, and runs 2 down, so its middle is at 5 - 2
    // / 2 = 4.
    EXPECT_NEAR(pose.t.y, 4.0f, 1e-5f) << "the middle one world unit below the centre";
    EXPECT_NEAR(pose.m[4], -1.0f, 1e-5f) << "turned half a turn about X";

    ray.SetIsTrigger(true);
    EXPECT_FLOAT_EQ(ray.GetShape()->getRadius(), 1e-5f) << "the trigger radius only at the next build";
    ray.RebuildShape();
    EXPECT_FLOAT_EQ(ray.GetShape()->getRadius(), 0.05f);

    // On a body with a box, the ray changes neither mass nor centre of mass.
    GameObject& vehicle = *BoxAt("Body", Vector3f(0, 10, 0)).GetGameObject();
    Rigidbody& body = BodyOn(vehicle);
    body.SetMass(3.0f);
    // Read before the feeler exists. The feeler sits 4 along X, so any mass it had would pull the
    // centre's x away from this value.
    const physicskit::Vec3 centre = body.GetActor()->getCMassLocalPosition();
    GameObject& child = xformtest::MakeGameObject("Feeler", vehicle.GetTransform());
    child.GetTransform()->SetLocalPosition(Vector3f(4, 0, 0));
    RaycastCollider& feeler = AddCollider<RaycastCollider>(child);
    feeler.ResetFields();
    feeler.RebuildShape();
    // The box and the feeler. This shows that the ray did join the actor, without which the mass
    // checks below would prove nothing.
    EXPECT_EQ(body.GetActor()->getNbShapes(), 2);
    EXPECT_FLOAT_EQ(body.GetActor()->getMass(), 3.0f);
    EXPECT_FLOAT_EQ(body.GetActor()->getCMassLocalPosition().x, centre.x);
}

TEST_F(RayAndWheelColliderTest, WheelSettersReachTheKitAndWakeTheVehicle)
{
    GameObject& bare = xformtest::MakeGameObject("Bare");
    ConsoleCapture console;
    WheelCollider& lonely = AddCollider<WheelCollider>(bare);
    EXPECT_EQ(lonely.GetShape(), nullptr);
    EXPECT_TRUE(console.Contains(WheelCollider::kNoRigidbodyError));

    GameObject& vehicle = *BoxAt("Vehicle", Vector3f(0, 10, 0)).GetGameObject();
    Rigidbody& body = BodyOn(vehicle);
    GameObject& axle = xformtest::MakeGameObject("Axle", vehicle.GetTransform());
    axle.GetTransform()->SetLocalScale(Vector3f(2, 3, 4));
    WheelCollider& wheel = AddCollider<WheelCollider>(axle);
    wheel.ResetFields();
    wheel.RebuildShape();
    ASSERT_NE(wheel.GetShape(), nullptr);
    EXPECT_EQ(wheel.GetShape()->getType(), physicskit::kShapeWheel);
    EXPECT_EQ(wheel.GetShape()->getMaterial(), 2);
    EXPECT_EQ(wheel.GetShape()->getWheelFlags(), 6u);
    wheel.SetRadius(0.5f);
    EXPECT_FLOAT_EQ(wheel.GetShape()->getRadius(), 1.5f) << "0.5 under (2, 3, 4): Y alone";
    EXPECT_FLOAT_EQ(wheel.GetShape()->getSuspensionTravel(), 0.3f);
    // A mass of 0 is raised to 1e-5, which keeps the inverse finite: 1 / 1e-5 = 100000.
    wheel.SetMass(0.0f);
    EXPECT_FLOAT_EQ(wheel.GetMass(), 1e-5f);
    EXPECT_FLOAT_EQ(wheel.GetShape()->getInverseWheelMass(), 100000.0f);
    body.GetActor()->putToSleep();
    wheel.SetRadius(0.5f);
    EXPECT_FALSE(body.GetActor()->isSleeping()) << "the same radius still wakes the vehicle";
    EXPECT_FLOAT_EQ(body.GetActor()->getMass(), 1.0f) << "the wheel adds no mass";

    wheel.SetIsTrigger(true);
    EXPECT_TRUE(wheel.GetShape()->getFlag(physicskit::kShapeTriggerOnEnter));
    wheel.RebuildShape();
    EXPECT_FALSE(wheel.GetIsTrigger()) << "a wheel is never a trigger after a build";
}

TEST_F(RayAndWheelColliderTest, AVehicleOnFourWheelsSettlesWithAQuarterOfItsWeightOnEachSpring)
{
    BoxAt("Ground", Vector3f(0, -0.5f, 0), 0, 1.0f).SetSize(Vector3f(100, 1, 100));
    GameObject& vehicle = *BoxAt("Car", Vector3f(0, 1, 0)).GetGameObject();
    // Index 1 is the box, added right after the Transform. The cast is unchecked, so another
    // component added before the box would break it.
    static_cast<BoxCollider*>(vehicle.GetComponentAtIndex(1))->SetSize(Vector3f(2, 0.5f, 4));
    Rigidbody& body = BodyOn(vehicle);
    body.SetMass(1000.0f);
    std::vector<WheelCollider*> wheels;
    for (int i = 0; i < 4; ++i)
    {
        GameObject& corner = xformtest::MakeGameObject("Wheel", vehicle.GetTransform());
        // The parity of i picks the side and its half picks the end: 0 is (-0.9, -1.8) in X and Z,
        // 3 is (0.9, 1.8). The corners lie evenly around the box's centre, which is why each
        // spring bears the same share.
        corner.GetTransform()->SetLocalPosition(Vector3f(i % 2 == 0 ? -0.9f : 0.9f, -0.25f, i < 2 ? -1.8f : 1.8f));
        WheelCollider& wheel = AddCollider<WheelCollider>(corner);
        wheel.ResetFields();
        wheel.SetRadius(0.4f);
        wheel.SetSuspensionDistance(0.3f);
        wheel.SetSuspensionSpring(JointSpring{35000.0f, 4500.0f, 0.5f});
        wheel.RebuildShape();
        ASSERT_NE(wheel.GetShape(), nullptr);
        wheels.push_back(&wheel);
    }
    // The car starts above the ground, so the springs need these steps to stop bouncing before
    // their force equals the resting load.
    for (int i = 0; i < 250; ++i)
        PhysicsFixedStep();
    for (WheelCollider* wheel : wheels)
    {
        physicskit::WheelContactData contact;
        ASSERT_TRUE(wheel->GetShape()->getContact(contact));
        // 1000 * 9.81 / 4 = 2452.5 per wheel, with 5 percent (about 123) allowed either way.
        EXPECT_NEAR(contact.suspensionForce, 1000.0f * 9.81f / 4.0f, 1000.0f * 9.81f / 4.0f * 0.05f);
    }
}
} // namespace
