// The kit's capsule controllers: sweep-and-slide moves, step offset, slope limit, groups, the
// collision flags and the hit report.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "substitutes/physicskit/Controller.h"
#include "substitutes/physicskit/PhysicsKit.h"
#include "tests/substitutes/physicskit/PhysicsKitTestSupport.h"

namespace
{
using namespace physicskit;
using namespace physicskittest;

// Drives capsule controllers through single moves in a small static scene and compares the
// position, collision flags and hit reports they leave behind. The fixture builds an SDK, a scene,
// a controller manager and a floor whose top is y = 0, and TearDown undoes this in reverse before
// counting live allocations. Tests add boxes with AddBox and controllers with Make, whose callback
// is the fixture's one hit report, so hits from several controllers or moves add up in the same
// record. A recorder that answers each hit with no action lets the sweep result alone decide where
// the capsule ends.
struct RecordingHitReport : UserControllerHitReport
{
    std::vector<ControllerShapeHit> shapeHits;
    int controllerHits = 0;
    int onShapeHit(const ControllerShapeHit& hit) override
    {
        shapeHits.push_back(hit);
        return kControllerActionNone;
    }
    int onControllerHit(const ControllersHit&) override
    {
        ++controllerHits;
        return kControllerActionNone;
    }
};

// googletest builds a new fixture object for each test, so the hit report and the allocation count
// start fresh. The allocator, stream and report are members because the kit holds their addresses
// until TearDown has released the manager, the scene and the SDK.
class ControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sdk = CreatePhysicsSDK(kSDKVersion, &allocator, &stream, SDKDesc());
        ASSERT_NE(sdk, nullptr);
        scene = sdk->createScene(SceneDesc());
        ASSERT_NE(scene, nullptr);
        manager = CreateControllerManager(&allocator);
        ASSERT_NE(manager, nullptr);
        // The floor: its top at y = 0.
        floor = AddBox(0, -0.5f, 0, 50, 0.5f, 50);
    }
    void TearDown() override
    {
        // Tests may leave controllers behind: releasing the manager must free them too, or the
        // live count below would not reach zero. It goes first, while the scene holding the
        // controllers' actors still exists.
        ReleaseControllerManager(*manager);
        sdk->releaseScene(*scene);
        sdk->release();
        EXPECT_EQ(allocator.live, 0) << "every kit allocation is given back";
    }

    // Creates a static box, since no body is set, centred at (x, y, z) with half extents hx, hy
    // and hz. Returns its shape, or null when the scene refuses the actor. The scene keeps the
    // actor, so a test that reuses the space releases it through getActor().
    Shape* AddBox(float x, float y, float z, float hx, float hy, float hz, uint16_t group = 0, const float* rotationZ = nullptr)
    {
        ShapeDesc box(kShapeBox);
        box.dimensions = Vec3{hx, hy, hz};
        box.group = group;
        ShapeDesc* shapes[1] = {&box};
        ActorDesc actor;
        actor.globalPose.t = Vec3{x, y, z};
        if (rotationZ != nullptr)
        {
            // Writes a turn about z into the upper left of a row-major 3x3 matrix. The other
            // entries keep the default pose, which therefore has to be the identity.
            const float c = std::cos(*rotationZ), s = std::sin(*rotationZ);
            actor.globalPose.m[0] = c;
            actor.globalPose.m[1] = -s;
            actor.globalPose.m[3] = s;
            actor.globalPose.m[4] = c;
        }
        // The array and the descriptions are locals, so the pointers handed over here are good
        // just for the createActor call below.
        actor.shapes = shapes;
        actor.shapeCount = 1;
        Actor* made = scene->createActor(actor);
        return made != nullptr ? made->getShapes()[0] : nullptr;
    }

    // A capsule of radius 0.5 and total height 2 standing on the floor (skin 0.08).
    Controller* Make(float stepOffset = 0.3f, float slopeLimit = 0.7071f, double x = 0.0)
    {
        // The capsule's height leaves out its round ends: 1.0 between the sphere centres plus two
        // radii of 0.5 gives a total of 2.
        CapsuleControllerDesc desc;
        desc.radius = 0.5f;
        desc.height = 1.0f;
        desc.skinWidth = 0.08f;
        desc.stepOffset = stepOffset;
        desc.slopeLimit = slopeLimit;
        desc.callback = &report;
        // x is a parameter so that two controllers can start side by side, or one can start
        // further from an obstacle.
        desc.position = ExtendedVec3{x, kStandY, 0.0};
        return manager->createController(scene, desc);
    }

    // Half the total height (1.0), the skin (0.08) and a gap of 0.001, so a new controller starts
    // just clear of the floor and a purely sideways move does not count as touching it.
    static constexpr double kStandY = 1.0 + 0.08 + 0.001;
    CountingAllocator allocator;
    RecordingStream stream;
    PhysicsSDK* sdk = nullptr;
    Scene* scene = nullptr;
    ControllerManager* manager = nullptr;
    Shape* floor = nullptr;
    RecordingHitReport report;
};

TEST_F(ControllerTest, FallsOntoTheFloorAndStandsThereGrounded)
{
    Controller* controller = Make();
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(controller->setPosition(ExtendedVec3{0.0, 3.0, 0.0}));
    // Starts at a value no result would give, so the zero expected below proves that move writes
    // the flags even when nothing is hit.
    uint32_t flags = 99;
    // From y = 3 the capsule's bottom goes from 2 to 1, well above the floor, so the whole move is
    // made and no hit is reported.
    EXPECT_EQ(controller->move(Vec3{0, -1, 0}, 0xFFFFFFFFu, 0.0f, flags), 0u);
    EXPECT_EQ(flags, 0u);
    EXPECT_NEAR(controller->getPosition().y, 2.0, 1e-6);
    EXPECT_TRUE(report.shapeHits.empty());

    EXPECT_EQ(controller->move(Vec3{0, -5, 0}, 0xFFFFFFFFu, 0.0f, flags), uint32_t(kControllerCollisionDown));
    // The capsule's bottom rests a skin width above the floor.
    EXPECT_NEAR(controller->getPosition().y, 1.08, 2e-3);
    ASSERT_EQ(report.shapeHits.size(), 1u);
    EXPECT_EQ(report.shapeHits[0].shape, floor);
    EXPECT_EQ(report.shapeHits[0].controller, controller);
    EXPECT_NEAR(report.shapeHits[0].worldNormal.y, 1.0f, 1e-3f);
    EXPECT_NEAR(report.shapeHits[0].worldPos.y, 0.0, 2e-3);
    // Direction and length describe the move that was asked for: 5 units down, though the capsule
    // travels just 0.92 from y = 2 to 1.08.
    EXPECT_NEAR(report.shapeHits[0].dir.y, -1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(report.shapeHits[0].length, 5.0f);
    // The kinematic actor follows, so rays see the character where it stands.
    EXPECT_NEAR(controller->getActor()->getGlobalPosition().y, 1.08f, 2e-3f);
    EXPECT_EQ(controller->getFilteredPosition().y, controller->getPosition().y);
}

TEST_F(ControllerTest, SlidesAlongAWallReportingSides)
{
    AddBox(2.0f, 2.0f, 0.0f, 0.5f, 2.0f, 10.0f); // a wall whose face is at x = 1.5
    // A step offset of zero keeps the stepping logic out of the result.
    Controller* controller = Make(0.0f);
    uint32_t flags = 0;
    controller->move(Vec3{3, 0, 1}, 0xFFFFFFFFu, 0.0f, flags);
    EXPECT_EQ(flags & kControllerCollisionSides, uint32_t(kControllerCollisionSides));
    // The centre stops a radius and a skin before the face: 1.5 - (0.5 + 0.08) = 0.92.
    EXPECT_NEAR(controller->getPosition().x, 1.5 - 0.58, 2e-3);
    // The sideways part along the wall is kept.
    EXPECT_NEAR(controller->getPosition().z, 1.0, 1e-3);
    EXPECT_NEAR(controller->getPosition().y, kStandY, 1e-6);
}

TEST_F(ControllerTest, ClimbsAStepNoHigherThanTheStepOffset)
{
    struct Case
    {
        float stepHeight;
        bool climbs;
    };
    // The heights lie on either side of the 0.3 offset given to Make, 0.05 away from it.
    const Case cases[] = {{0.25f, true}, {0.35f, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.stepHeight);
        Shape* step = AddBox(2.0f, c.stepHeight * 0.5f, 0.0f, 1.0f, c.stepHeight * 0.5f, 5.0f); // from x = 1
        Controller* controller = Make(0.3f);
        uint32_t flags = 0;
        // Twenty moves of 0.1 reach x = 2 when nothing blocks them, which is the middle of the
        // step's top (x from 1 to 3). The downward part of each move presses the capsule onto
        // whatever it stands on.
        for (int i = 0; i < 20; ++i)
            controller->move(Vec3{0.1f, -0.2f, 0}, 0xFFFFFFFFu, 0.0f, flags);
        if (c.climbs)
        {
            EXPECT_NEAR(controller->getPosition().y, kStandY + c.stepHeight, 3e-3);
            EXPECT_NEAR(controller->getPosition().x, 2.0, 1e-3);
        }
        else
        {
            EXPECT_NEAR(controller->getPosition().y, kStandY, 3e-3);
            EXPECT_LT(controller->getPosition().x, 1.0);
            // flags holds the result of the last move, so the capsule must still be pushing
            // against the step at the end.
            EXPECT_EQ(flags & kControllerCollisionSides, uint32_t(kControllerCollisionSides));
        }
        EXPECT_EQ(flags & kControllerCollisionDown, uint32_t(kControllerCollisionDown));
        // Both go before the next case, which puts its own controller and step in the same places.
        manager->releaseController(*controller);
        scene->releaseActor(step->getActor());
    }
}

TEST_F(ControllerTest, DoesNotStepOntoASlopeSteeperThanTheLimit)
{
    // A 60-degree ramp rising towards +x from x = 1, tall enough not to be stepped over.
    const float angle = 1.0471976f;
    // The centre is half the ramp's length up the slope: (1 + 2 * 0.5, 2 * 0.866) = (2, 1.732).
    // That puts the lower end at x = 1, y = 0.
    AddBox(1.0f + 2.0f * std::cos(angle), 2.0f * std::sin(angle), 0.0f, 2.0f, 0.01f, 3.0f, 0, &angle);
    struct Case
    {
        float slopeLimit;
        bool climbs;
    };
    // The limit is compared with the cosine of the slope. At 60 degrees that is 0.5, below 0.7071
    // (45 degrees), so the ramp is refused; a limit of 0 lets it through.
    const Case cases[] = {{0.7071f, false}, {0.0f, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.slopeLimit);
        Controller* controller = Make(0.3f, c.slopeLimit, -0.5);
        uint32_t flags = 0;
        // The thirty moves add up to 1.5, from x = -0.5 to x = 1 on open floor. The capsule's
        // round side meets the ramp before its centre gets there.
        for (int i = 0; i < 30; ++i)
            controller->move(Vec3{0.05f, -0.1f, 0}, 0xFFFFFFFFu, 0.0f, flags);
        if (c.climbs)
            EXPECT_GT(controller->getPosition().y, kStandY + 0.2);
        else
            EXPECT_LT(controller->getPosition().y, kStandY + 0.05);
        manager->releaseController(*controller);
    }
}

TEST_F(ControllerTest, IgnoresGroupsOutsideTheMaskTriggersAndItself)
{
    // A wall in group 5 that fills x from -2.5 to -1.5; the trigger below fills 1.5 to 2.5 on the
    // other side of the start.
    AddBox(-2.0f, 1.0f, 0.0f, 0.5f, 1.0f, 5.0f, 5);
    Shape* trigger = AddBox(2.0f, 1.0f, 0.0f, 0.5f, 1.0f, 5.0f);
    trigger->setFlag(kShapeTriggerEnable, true);
    Controller* controller = Make(0.0f);
    uint32_t flags = 0;
    controller->move(Vec3{4, 0, 0}, 0xFFFFFFFFu, 0.0f, flags);
    EXPECT_NEAR(controller->getPosition().x, 4.0, 1e-6) << "triggers do not stop it";
    EXPECT_EQ(flags, 0u);
    // The mask has a bit for each group, and this one clears bit 5, so the way from x = 4 to -4
    // passes through both boxes.
    controller->move(Vec3{-8, 0, 0}, ~(1u << 5), 0.0f, flags);
    EXPECT_NEAR(controller->getPosition().x, -4.0, 1e-6) << "group 5 is outside the mask";
    controller->move(Vec3{2, 0, 0}, 0xFFFFFFFFu, 0.0f, flags);
    EXPECT_NEAR(controller->getPosition().x, -2.5 - 0.58, 2e-3) << "group 5 in the mask stops it";
    EXPECT_EQ(flags, uint32_t(kControllerCollisionSides));
    // A single hit after three moves also shows that the trigger and the masked-out wall were not
    // reported.
    EXPECT_TRUE(report.shapeHits.size() == 1u && report.shapeHits[0].shape->getGroup() == 5);
}

TEST_F(ControllerTest, MinimumDistanceAndDisabledCollision)
{
    Controller* controller = Make(0.0f);
    uint32_t flags = 0;
    // The move of 0.01 is below the minimum of 0.05 and is dropped whole, hence the exact
    // comparison with 0.
    controller->move(Vec3{0.01f, 0, 0}, 0xFFFFFFFFu, 0.05f, flags);
    EXPECT_EQ(controller->getPosition().x, 0.0) << "shorter than the minimum distance";
    controller->setCollision(false);
    // With collision off the capsule goes straight through the floor, from 1.081 to -1.919, and
    // sets no flag.
    controller->move(Vec3{0, -3, 0}, 0xFFFFFFFFu, 0.0f, flags);
    EXPECT_EQ(flags, 0u);
    EXPECT_NEAR(controller->getPosition().y, kStandY - 3.0, 1e-6);
}

TEST_F(ControllerTest, AnotherControllerIsReportedAsAControllerHit)
{
    Controller* first = Make(0.0f, 0.7071f, 0.0);
    Controller* second = Make(0.0f, 0.7071f, 3.0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(manager->findControllerOfActor(second->getActor()), second);
    uint32_t flags = 0;
    first->move(Vec3{3, 0, 0}, 0xFFFFFFFFu, 0.0f, flags);
    EXPECT_EQ(flags, uint32_t(kControllerCollisionSides));
    // Two radii and a single skin keep the centres 1.08 apart, so the first stops at x = 1.92.
    EXPECT_NEAR(first->getPosition().x, 3.0 - 1.0 - 0.08, 3e-3) << "the other's capsule stops it at the skin width";
    EXPECT_EQ(report.controllerHits, 1);
    EXPECT_TRUE(report.shapeHits.empty());
    EXPECT_EQ(manager->getNbControllers(), 2);
}

TEST_F(ControllerTest, RefusesInvalidDescriptionsAndValues)
{
    CapsuleControllerDesc desc;
    desc.radius = 0.5f;
    desc.height = 1.0f;
    EXPECT_TRUE(desc.isValid());
    CapsuleControllerDesc bad = desc;
    bad.radius = 0.0f;
    EXPECT_EQ(manager->createController(scene, bad), nullptr);
    bad = desc;
    bad.position.x = INFINITY;
    // An infinite position passes a plain range check on the sizes, so it needs its own refusal.
    EXPECT_EQ(manager->createController(scene, bad), nullptr);
    EXPECT_EQ(manager->createController(nullptr, desc), nullptr);
    // A refused description must not leave a half-made controller in the manager's count.
    EXPECT_EQ(manager->getNbControllers(), 0);

    Controller* controller = manager->createController(scene, desc);
    ASSERT_NE(controller, nullptr);
    // Refused setters return false; the valid ones further down then show that the controller is
    // still usable.
    EXPECT_FALSE(controller->setRadius(-1.0f));
    EXPECT_FALSE(controller->setHeight(NAN));
    EXPECT_FALSE(controller->setPosition(ExtendedVec3{NAN, 0, 0}));
    uint32_t flags = 7;
    EXPECT_EQ(controller->move(Vec3{NAN, 0, 0}, 0xFFFFFFFFu, 0.0f, flags), 0u);
    EXPECT_TRUE(controller->setRadius(0.25f));
    EXPECT_TRUE(controller->setHeight(3.0f));
    // The new sizes must reach the actor's shape as well, since that is what scene queries meet.
    EXPECT_EQ(controller->getActor()->getShapes()[0]->getRadius(), 0.25f);
    EXPECT_EQ(controller->getActor()->getShapes()[0]->getHeight(), 3.0f);
    EXPECT_FALSE(stream.codes.empty());
}
} // namespace
