// The kit's wheel shapes and swept capsules: a vehicle settling on four suspensions, tire
// friction holding it on a slope, and shapes that carry no mass.
#include <cmath>
#include "tests/substitutes/physicskit/PhysicsKitTestSupport.h"

namespace
{
using namespace physicskittest;

// Adds a static slab to the gravity scene, which the base SetUp has to create first. The slab's
// centre is at y = -0.5 with a half height of 0.5, so the ground surface is y = 0.
class PhysicsKitWheelTest : public GravitySceneTest
{
protected:
    void SetUp() override
    {
        GravitySceneTest::SetUp();
        ShapeDesc ground(kShapeBox);
        ground.dimensions = Vec3{50, 0.5f, 50};
        ShapeDesc* shapes[1] = {&ground};
        ActorDesc desc;
        desc.globalPose.t = Vec3{0, -0.5f, 0};
        desc.shapes = shapes;
        desc.shapeCount = 1;
        ASSERT_NE(scene->createActor(desc), nullptr);
    }
    // A 1,000 kg box on four wheels.
    Actor* Vehicle()
    {
        ShapeDesc chassis(kShapeBox);
        chassis.dimensions = Vec3{1.0f, 0.25f, 2.0f};
        // All four descriptors exist before their addresses are taken; growing this vector inside
        // the loop could move them and leave dangling pointers in shapes.
        std::vector<ShapeDesc> wheels(4, ShapeDesc(kShapeWheel));
        std::vector<ShapeDesc*> shapes{&chassis};
        for (int i = 0; i < 4; ++i)
        {
            ShapeDesc& wheel = wheels[size_t(i)];
            // The lowest bit of i picks the side and i < 2 the end: wheel 0 is at x = -0.9, z =
            // -1.8 and wheel 3 at x = 0.9, z = 1.8.
            wheel.localPose.t = Vec3{i % 2 == 0 ? -0.9f : 0.9f, -0.25f, i < 2 ? -1.8f : 1.8f};
            wheel.radius = 0.4f;
            wheel.suspensionTravel = 0.3f;
            wheel.suspension = SpringDesc{35000.0f, 4500.0f, 0.5f};
            wheel.inverseWheelMass = 1.0f;
            wheel.wheelFlags = kWheelInputLateralSlipVelocity | kWheelInputLongitudinalSlipVelocity;
            wheel.materialIndex = 0;
            shapes.push_back(&wheel);
        }
        BodyDesc body;
        body.mass = 1000.0f;
        ActorDesc desc;
        desc.globalPose.t = Vec3{0, 1.0f, 0};
        desc.body = &body;
        desc.shapes = shapes.data();
        // The chassis is shape 0 and the wheels are shapes 1 to 4, the order in which the tests
        // index them.
        desc.shapeCount = 5;
        return scene->createActor(desc);
    }
    // Advances in steps of 0.02 s, fetching the results of one step before starting the next: 250
    // steps are 5 s and 25 are half a second.
    void Step(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            scene->simulate(0.02f);
            scene->fetchResults();
        }
    }
};

TEST_F(PhysicsKitWheelTest, AVehicleSettlesWithEachSpringCarryingAQuarterOfItsWeight)
{
    Actor* vehicle = Vehicle();
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ(vehicle->getMass(), 1000.0f);
    Step(250);
    for (int i = 1; i <= 4; ++i)
    {
        WheelContactData contact;
        ASSERT_TRUE(vehicle->getShapes()[i]->getContact(contact)) << "wheel " << i;
        // A quarter of the weight is 1000 * 9.81 / 4 = 2452.5, and 5 percent of that, about 123,
        // is tolerated.
        EXPECT_NEAR(contact.suspensionForce, 1000.0f * 9.81f / 4.0f, 1000.0f * 9.81f / 4.0f * 0.05f) << "wheel " << i;
        EXPECT_GT(contact.contactPosition, 0.0f);
        EXPECT_LT(contact.contactPosition, 0.3f) << "within the travel";
    }
    EXPECT_NEAR(vehicle->getLinearVelocity().y, 0.0f, 0.01f);
    // Subtracting the chassis half height of 0.25 gives the height of its underside.
    EXPECT_GT(vehicle->getGlobalPosition().y - 0.25f, 0.1f) << "the chassis rides above the ground";

    // Sideways the tires hold; along the rolling direction the vehicle rolls on.
    vehicle->wakeUp();
    // The push is 2 sideways and 3 along the rolling direction. Half a second later the sideways
    // part must be gone, while the forward part may lose less than 0.5.
    vehicle->setLinearVelocity(Vec3{2.0f, 0, 3.0f});
    Step(25);
    EXPECT_NEAR(vehicle->getLinearVelocity().x, 0.0f, 0.1f);
    EXPECT_GT(vehicle->getLinearVelocity().z, 2.5f);
    // Axle speed times the radius of 0.4 is the speed at the tread, so the axle has to turn faster
    // than 2.5 / 0.4 = 6.25.
    EXPECT_GT(vehicle->getShapes()[1]->getAxleSpeed() * 0.4f, 2.5f) << "the axle turns with the ground";
}

TEST_F(PhysicsKitWheelTest, WheelsAndSweptCapsulesCarryNoMassAndWheelSettersAreChecked)
{
    ShapeDesc box(kShapeBox);
    box.dimensions = Vec3{0.5f, 0.5f, 0.5f};
    ShapeDesc ray(kShapeCapsule);
    ray.radius = 1e-5f;
    ray.height = 4.0f;
    ray.capsuleFlags = kCapsuleSweptShape;
    ray.localPose.t = Vec3{3, 0, 0};
    ShapeDesc wheel(kShapeWheel);
    wheel.radius = 0.5f;
    wheel.localPose.t = Vec3{-3, 0, 0};
    ShapeDesc* shapes[3] = {&box, &ray, &wheel};
    BodyDesc body;
    ActorDesc desc;
    desc.globalPose.t = Vec3{0, 5, 0};
    desc.body = &body;
    desc.density = 1.0f;
    desc.shapes = shapes;
    desc.shapeCount = 3;
    Actor* actor = scene->createActor(desc);
    ASSERT_NE(actor, nullptr);
    // The box measures 1 x 1 x 1, so at density 1 its mass is 1; volume from the other two shapes
    // would raise it.
    EXPECT_NEAR(actor->getMass(), 1.0f, 1e-5f) << "only the box's volume";
    EXPECT_NEAR(actor->getCMassLocalPosition().x, 0.0f, 1e-5f);
    // The mass is computed again, this time from a total of 10 instead of a density, and the wheel
    // at x = -3 must still not pull the centre sideways.
    ASSERT_TRUE(actor->updateMassFromShapes(0.0f, 10.0f));
    EXPECT_NEAR(actor->getCMassLocalPosition().x, 0.0f, 1e-5f) << "the mass sits in the box alone";
    EXPECT_EQ(actor->getShapes()[1]->getCapsuleFlags(), uint32_t(kCapsuleSweptShape));

    Shape& w = *actor->getShapes()[2];
    w.setInverseWheelMass(100000.0f);
    EXPECT_EQ(w.getInverseWheelMass(), 100000.0f);
    w.setRadius(1.5f);
    EXPECT_EQ(w.getRadius(), 1.5f);
    TireFunctionDesc bad;
    bad.asymptoteSlip = 0.5f; // before the extremum
    w.setLateralTireForceFunction(bad);
    EXPECT_EQ(w.getLateralTireForceFunction().asymptoteSlip, 2.0f) << "refused";
    // Emptied so that the comparison below sees just the code from the call on the box, whatever
    // the setters above reported.
    stream.codes.clear();
    actor->getShapes()[0]->setSuspensionTravel(1.0f);
    EXPECT_EQ(stream.codes, std::vector<int>{kErrInvalidOperation}) << "not a wheel";
    RaycastHit hit;
    // The ray drops from y = 10 at x = -3, through the wheel at y = 5, to the ground at distance
    // 10. The actor's own box spans x from -0.5 to 0.5, so a box hit here has to be the slab.
    EXPECT_EQ(scene->raycastClosestShape(Ray{{-3, 10, 0}, {0, -1, 0}}, kAllShapes, hit, 0xFFFFFFFFu, 20.0f, kRaycastAll)->getType(),
              kShapeBox) << "rays pass through a wheel to the ground";
}
} // namespace
