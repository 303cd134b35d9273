// The physics kit over Bullet: descriptors, materials, groups, static actors and the queries.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>
#include "substitutes/physicskit/PhysicsKit.h"
#include "tests/substitutes/physicskit/PhysicsKitTestSupport.h"

namespace
{
using namespace physicskit;
using namespace physicskittest;

// Unlike GravitySceneTest, this fixture takes the scene description as it is by default. The tests
// place static boxes with AddBox and query them without stepping the simulation.
class PhysicsKitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sdk = CreatePhysicsSDK(kSDKVersion, &allocator, &stream, SDKDesc());
        ASSERT_NE(sdk, nullptr);
        scene = sdk->createScene(SceneDesc());
        ASSERT_NE(scene, nullptr);
    }
    void TearDown() override
    {
        sdk->releaseScene(*scene);
        sdk->release();
        EXPECT_EQ(allocator.live, 0) << "every kit allocation is given back";
    }

    // Makes an actor of one box shape; no body is set, so the actor is static. The size is a half
    // extent: a box at z = 10 with half = 1 spans z from 9 to 11. The descriptors are locals that
    // are gone once this returns, so tests reach the shape through the returned actor.
    Actor* AddBox(float x, float y, float z, float half, uint16_t group = 0, uint32_t flags = 0, void* userData = nullptr)
    {
        ShapeDesc shape(kShapeBox);
        shape.dimensions = Vec3{half, half, half};
        shape.group = group;
        shape.shapeFlags = flags;
        shape.userData = userData;
        ShapeDesc* shapes[1] = {&shape};
        ActorDesc actor;
        actor.globalPose.t = Vec3{x, y, z};
        actor.shapes = shapes;
        actor.shapeCount = 1;
        return scene->createActor(actor);
    }

    // The ray starts at z = 0 with a unit direction, so a hit's distance equals the z of the
    // surface it meets.
    static Ray AlongZ(float x = 0.0f, float y = 0.0f) { return Ray{Vec3{x, y, 0.0f}, Vec3{0.0f, 0.0f, 1.0f}}; }

    CountingAllocator allocator;
    RecordingStream stream;
    PhysicsSDK* sdk = nullptr;
    Scene* scene = nullptr;
};

TEST(PhysicsKitMaterials, CombineModesTakeTheLargerModeOfTheTwo)
{
    struct Case
    {
        int modeA, modeB;
        float expected;
    };
    // The first four rows pair a mode with itself: (0.2 + 0.8) / 2 = 0.5 for the average and 0.2 *
    // 0.8 = 0.16 for the product. The last two mix modes: maximum wins over average and gives 0.8,
    // and multiply wins over minimum and gives 0.16, not 0.2.
    const Case cases[] = {{kCombineAverage, kCombineAverage, 0.5f},  {kCombineMinimum, kCombineMinimum, 0.2f},
                          {kCombineMultiply, kCombineMultiply, 0.16f}, {kCombineMaximum, kCombineMaximum, 0.8f},
                          {kCombineAverage, kCombineMaximum, 0.8f},  {kCombineMinimum, kCombineMultiply, 0.16f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(CombineMaterialProperty(0.2f, c.modeA, 0.8f, c.modeB), c.expected) << c.modeA << " against " << c.modeB;
}

TEST(PhysicsKitDescriptors, ValidityOfShapesAndMaterials)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct BoxCase
    {
        Vec3 half;
        bool valid;
    };
    // Zero half extents are allowed, while one negative, NaN or infinite component is enough to
    // refuse the box.
    for (const BoxCase& c : {BoxCase{{0, 0, 0}, true}, BoxCase{{1, 2, 3}, true}, BoxCase{{-1, 1, 1}, false},
                             BoxCase{{1, nan, 1}, false}, BoxCase{{1, 1, INFINITY}, false}})
    {
        ShapeDesc box(kShapeBox);
        box.dimensions = c.half;
        EXPECT_EQ(box.isValid(), c.valid) << c.half.x << " " << c.half.y << " " << c.half.z;
    }
    ShapeDesc sphere(kShapeSphere);
    // A sphere is stricter than a box here: a size of zero is refused.
    sphere.radius = 0.0f;
    EXPECT_FALSE(sphere.isValid());
    ShapeDesc grouped(kShapeSphere);
    // Groups are tested as bits of a 32-bit mask in the queries, so 31 is the highest that has a
    // bit.
    grouped.group = 32;
    EXPECT_FALSE(grouped.isValid());

    MaterialDesc material;
    EXPECT_TRUE(material.isValid());
    material.frictionCombineMode = 9;
    EXPECT_FALSE(material.isValid());
    // Back to the defaults before the next bad value, so that each refusal can be blamed on the
    // one field just changed.
    material.setToDefault();
    material.dynamicFriction = -0.1f;
    EXPECT_FALSE(material.isValid());
    material.setToDefault();
    material.restitution = 1.5f;
    EXPECT_FALSE(material.isValid());
}

TEST_F(PhysicsKitTest, MaterialsTakeFreeIndicesAfterTheDefaultAndRefuseInvalidDescriptions)
{
    // The scene comes with a material at index 0, which is why the first one created below gets
    // index 1.
    EXPECT_NE(scene->getMaterialFromIndex(0), nullptr);
    Material* first = scene->createMaterial(MaterialDesc());
    Material* second = scene->createMaterial(MaterialDesc());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getMaterialIndex(), 1);
    EXPECT_EQ(second->getMaterialIndex(), 2);
    // Index 1 becomes a hole while index 2 stays in use. The next material fills the hole instead
    // of taking 3, so an index held after its release can come to mean another material.
    scene->releaseMaterial(*first);
    EXPECT_EQ(scene->getMaterialFromIndex(1), nullptr);
    EXPECT_EQ(scene->createMaterial(MaterialDesc())->getMaterialIndex(), 1);

    MaterialDesc bad;
    bad.staticFriction = -1.0f;
    EXPECT_EQ(scene->createMaterial(bad), nullptr);
    // Comparing the whole list also shows that nothing before the bad description reported an
    // error.
    EXPECT_EQ(stream.codes, std::vector<int>{kErrInvalidParameter});
}

TEST_F(PhysicsKitTest, ClosestRaycastFindsTheNearestShapeOfTheGroupsInReach)
{
    int nearTag = 1, farTag = 2;
    AddBox(0, 0, 10, 1, 0, 0, &nearTag);
    AddBox(0, 0, 20, 1, 8, 0, &farTag);
    RaycastHit hit;
    ASSERT_NE(scene->raycastClosestShape(AlongZ(), kAllShapes, hit, 0xFFFFFFFFu, 100.0f, kRaycastAll), nullptr);
    EXPECT_EQ(hit.shape->userData, &nearTag);
    // The near face is at 10 - 1 = 9, and its normal points back at the ray's origin, hence z =
    // -1.
    EXPECT_NEAR(hit.distance, 9.0f, 1e-4f);
    EXPECT_NEAR(hit.worldImpact.z, 9.0f, 1e-4f);
    EXPECT_NEAR(hit.worldNormal.z, -1.0f, 1e-4f);

    // Only group 8 in the mask: the far box.
    ASSERT_NE(scene->raycastClosestShape(AlongZ(), kAllShapes, hit, 1u << 8, 100.0f, kRaycastAll), nullptr);
    // The near box is in group 0, whose bit is clear in this mask, so the ray goes through it and
    // meets the far face at 20 - 1 = 19.
    EXPECT_EQ(hit.shape->userData, &farTag);
    EXPECT_NEAR(hit.distance, 19.0f, 1e-4f);

    // Three ways to miss: an empty mask, a reach of 8.5 that stops short of the face at 9, and a
    // ray at x = 5 that passes beside boxes spanning x from -1 to 1.
    EXPECT_EQ(scene->raycastClosestShape(AlongZ(), kAllShapes, hit, 0u, 100.0f, kRaycastAll), nullptr);
    EXPECT_EQ(scene->raycastClosestShape(AlongZ(), kAllShapes, hit, 0xFFFFFFFFu, 8.5f, kRaycastAll), nullptr);
    EXPECT_EQ(scene->raycastClosestShape(AlongZ(5.0f), kAllShapes, hit, 0xFFFFFFFFu, 100.0f, kRaycastAll), nullptr);
    // Rays that are not finite, or a negative reach, meet nothing.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(scene->raycastClosestShape(AlongZ(nan), kAllShapes, hit, 0xFFFFFFFFu, 100.0f, kRaycastAll), nullptr);
    EXPECT_EQ(scene->raycastClosestShape(Ray{Vec3{0, 0, 0}, Vec3{0, nan, 1}}, kAllShapes, hit, 0xFFFFFFFFu, 100.0f, kRaycastAll), nullptr);
    EXPECT_EQ(scene->raycastClosestShape(AlongZ(), kAllShapes, hit, 0xFFFFFFFFu, -1.0f, kRaycastAll), nullptr);
    EXPECT_EQ(scene->raycastClosestShape(AlongZ(), kAllShapes, hit, 0xFFFFFFFFu, nan, kRaycastAll), nullptr);
}

TEST_F(PhysicsKitTest, AFarShapeIsFoundWithTheLargestDistanceAndRaycastingCanBeDisabled)
{
    // Near one million, neighbouring floats are 0.0625 apart, so the distance below is compared
    // with a tolerance of 1.
    Actor* far = AddBox(0, 0, 1e6f, 1);
    // This box is much nearer but starts with raycasting disabled, so the first query has to look
    // past it.
    Actor* hidden = AddBox(0, 0, 5, 1, 0, kShapeDisableRaycasting);
    RaycastHit hit;
    ASSERT_NE(scene->raycastClosestShape(AlongZ(), kAllShapes, hit, 0xFFFFFFFFu, std::numeric_limits<float>::max(), kRaycastAll), nullptr);
    EXPECT_EQ(&hit.shape->getActor(), far);
    EXPECT_NEAR(hit.distance, 1e6f - 1.0f, 1.0f);
    // Clearing the flag on a shape already in the scene takes effect at the next query, which now
    // stops at this nearer box.
    hidden->getShapes()[0]->setFlag(kShapeDisableRaycasting, false);
    ASSERT_NE(scene->raycastClosestShape(AlongZ(), kAllShapes, hit, 0xFFFFFFFFu, std::numeric_limits<float>::max(), kRaycastAll), nullptr);
    EXPECT_EQ(&hit.shape->getActor(), hidden);
}

TEST_F(PhysicsKitTest, RaycastAllReportsEveryShapeAlongTheRay)
{
    struct Collect : UserRaycastReport
    {
        std::vector<float> distances;
        bool onHit(const RaycastHit& hit) override
        {
            distances.push_back(hit.distance);
            return true;
        }
    } report;
    AddBox(0, 0, 10, 1);
    AddBox(0, 0, 20, 1);
    // This box spans y from 4 to 6, so a ray along y = 0 misses it and the count stays at 2.
    AddBox(0, 5, 15, 1);
    EXPECT_EQ(scene->raycastAllShapes(AlongZ(), report, kAllShapes, 0xFFFFFFFFu, 100.0f, kRaycastAll), 2);
    ASSERT_EQ(report.distances.size(), 2u);
    // The order in which hits are reported is not relied on: the smaller and the larger distance
    // are checked instead.
    EXPECT_NEAR(std::min(report.distances[0], report.distances[1]), 9.0f, 1e-4f);
    EXPECT_NEAR(std::max(report.distances[0], report.distances[1]), 19.0f, 1e-4f);
}

TEST_F(PhysicsKitTest, PosesSizesAndBoundsOfStaticShapes)
{
    Actor* actor = AddBox(0, 0, 0, 0.5f);
    Shape& shape = *actor->getShapes()[0];
    Mat34 pose;
    pose.setIdentity();
    pose.t = Vec3{3, 4, 5};
    shape.setGlobalPose(pose);
    shape.setDimensions(Vec3{1, 2, 3});
    Bounds3 bounds;
    shape.getWorldBounds(bounds);
    // The bounds are the new position plus or minus the new half extents: 3 - 1 = 2, 4 + 2 = 6 and
    // 5 + 3 = 8.
    EXPECT_NEAR(bounds.min.x, 2.0f, 1e-5f);
    EXPECT_NEAR(bounds.max.y, 6.0f, 1e-5f);
    EXPECT_NEAR(bounds.max.z, 8.0f, 1e-5f);
    EXPECT_NEAR(shape.getGlobalPose().t.z, 5.0f, 1e-6f);

    // A zero box is a valid shape; a negative one is refused by the setter.
    shape.setDimensions(Vec3{0, 0, 0});
    shape.setDimensions(Vec3{-1, 1, 1});
    // The refused call leaves the earlier size of zero in place, and the single error code below
    // shows that the zero size itself was accepted silently.
    EXPECT_EQ(shape.getDimensions().x, 0.0f);
    EXPECT_EQ(stream.codes, std::vector<int>{kErrInvalidParameter});

    Shape* found[4];
    // The query box surrounds (3, 4, 5), where the shape now sits with zero size, so even a box
    // without volume is found. The second query's mask 0x2 has just the bit of group 1, and the
    // shape is in group 0.
    Bounds3 query{Vec3{2.5f, 3.5f, 4.5f}, Vec3{3.5f, 4.5f, 5.5f}};
    EXPECT_EQ(scene->overlapAABBShapes(query, kStaticShapes, 4, found, 0xFFFFFFFFu), 1);
    EXPECT_EQ(scene->overlapAABBShapes(query, kStaticShapes, 4, found, 0x2u), 0);
    EXPECT_EQ(scene->getNbActors(), 1);
    EXPECT_EQ(scene->getNbStaticShapes(), 1);
    scene->releaseActor(*actor);
    EXPECT_EQ(scene->getNbStaticShapes(), 0);
}

TEST_F(PhysicsKitTest, GroupFlagsAndSkeletonsAreKeptAsGiven)
{
    EXPECT_TRUE(scene->getGroupCollisionFlag(3, 7));
    // Group pairs have no order: switched off as (7, 3), the pair reads back as off for (3, 7).
    // The actor group flags below are checked the same way, set for (2, 1) and read for (1, 2).
    scene->setGroupCollisionFlag(7, 3, false);
    EXPECT_FALSE(scene->getGroupCollisionFlag(3, 7));
    scene->setActorGroupPairFlags(2, 1, 14);
    EXPECT_EQ(scene->getActorGroupPairFlags(1, 2), 14u);

    const float points[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint32_t triangles[] = {0, 1, 2};
    SimpleTriangleMesh mesh;
    mesh.numVertices = 3;
    mesh.numTriangles = 1;
    mesh.points = points;
    mesh.triangles = triangles;
    CCDSkeleton* skeleton = sdk->createCCDSkeleton(mesh);
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(skeleton->getVertexCount(), 3);
    EXPECT_EQ(skeleton->getTriangles()[2], 2u);
    // The skeleton was made by the SDK, not the scene, and has to go back while the SDK still
    // exists, so before TearDown.
    sdk->releaseCCDSkeleton(*skeleton);
}

TEST(PhysicsKitSDK, OnlyThisKitsVersionMakesAnSDK)
{
    CountingAllocator allocator;
    RecordingStream stream;
    int code = 0;
    // A foreign version gives no SDK and a nonzero code. The count checked at the end covers this
    // attempt too, so a refusal must not leave memory behind.
    EXPECT_EQ(CreatePhysicsSDK(0x02070000u, &allocator, &stream, SDKDesc(), &code), nullptr);
    EXPECT_NE(code, 0);
    PhysicsSDK* sdk = CreatePhysicsSDK(kSDKVersion, &allocator, &stream, SDKDesc(), &code);
    ASSERT_NE(sdk, nullptr);
    // The code was nonzero from the refused attempt, so success has to write 0 over it.
    EXPECT_EQ(code, 0);
    sdk->setParameter(kParamBounceThreshold, -3.0f);
    // Parameters are stored as given; a negative value is neither clamped nor refused.
    EXPECT_EQ(sdk->getParameter(kParamBounceThreshold), -3.0f);
    sdk->release();
    EXPECT_EQ(allocator.live, 0);
}
} // namespace
