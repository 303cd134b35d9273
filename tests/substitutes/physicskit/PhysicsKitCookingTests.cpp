// The kit's cooking: triangle meshes and convex hulls into cooked streams, meshes made from them
// (refusing damaged streams), mesh and convex shapes, and meshes released while shapes hold them.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "substitutes/physicskit/Cooking.h"
#include "tests/substitutes/physicskit/PhysicsKitTestSupport.h"

namespace
{
using namespace physicskit;
using namespace physicskittest;

// A 10 x 10 floor at y = 0 facing up (two triangles).
const float kFloorPoints[] = {-5, 0, -5, -5, 0, 5, 5, 0, 5, 5, 0, -5};
// Both triangles share the edge 0-2, the floor's diagonal. Their winding makes (b - a) x (c - a)
// point up: the first has edges (0, 0, 10) and (10, 0, 10), which gives a y of 100.
const uint16_t kFloorTriangles[] = {0, 1, 2, 0, 2, 3};

// A 2 x 2 x 2 cube's corners and its centre (inside the hull).
const float kCubePoints[] = {-1, -1, -1, 1, -1, -1, -1, 1, -1, 1, 1, -1, -1, -1, 1, 1, -1, 1, -1, 1, 1, 1, 1, 1, 0, 0, 0};

// Points at constants of this file, so the returned copy stays usable and each test can change its
// own. The strides keep their defaults.
TriangleMeshDesc FloorDesc()
{
    TriangleMeshDesc desc;
    desc.numVertices = 4;
    desc.numTriangles = 2;
    desc.points = kFloorPoints;
    desc.triangles = kFloorTriangles;
    desc.flags = kMesh16BitIndices;
    return desc;
}

ConvexMeshDesc CubeDesc()
{
    ConvexMeshDesc desc;
    // Eight corners plus the centre. No triangles are given; kMeshComputeConvex has the hull
    // worked out from the points alone.
    desc.numVertices = 9;
    desc.points = kCubePoints;
    desc.flags = kMeshComputeConvex;
    return desc;
}

// The normal's y of the stored triangle (unnormalised).
float TriangleNormalY(const TriangleMesh& mesh, int triangle)
{
    // Three indices per triangle and three floats per point.
    const uint16_t* t = mesh.getTriangles() + triangle * 3;
    const float* a = mesh.getPoints() + t[0] * 3;
    const float* b = mesh.getPoints() + t[1] * 3;
    const float* c = mesh.getPoints() + t[2] * 3;
    const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float e2[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    // The y part of (b - a) x (c - a). Swapping two corners turns its sign, which is how the tests
    // tell a flipped triangle: 100 for the floor's first one becomes -100.
    return e1[2] * e2[0] - e1[0] * e2[2];
}

// Cooks the shared floor and cube and places shapes in the scene. The fixture keeps no list of
// meshes, so a test must release what CookFloor and CookCube return, while the actors live in the
// inherited scene.
class PhysicsKitCookingTest : public GravitySceneTest
{
protected:
    TriangleMesh* CookFloor(uint32_t extraFlags = 0)
    {
        ByteStream cooked;
        TriangleMeshDesc desc = FloorDesc();
        // Added to the 16-bit flag, which has to stay because the floor's indices are uint16_t.
        desc.flags |= extraFlags;
        // A failed expectation does not stop the helper, so callers that need the mesh check the
        // returned pointer themselves.
        EXPECT_TRUE(CookTriangleMesh(desc, cooked));
        return sdk->createTriangleMesh(cooked);
    }
    ConvexMesh* CookCube()
    {
        ByteStream cooked;
        EXPECT_TRUE(CookConvexMesh(CubeDesc(), cooked));
        return sdk->createConvexMesh(cooked);
    }
    // A static actor of the shape, or (with a body) a dynamic one at the height of the density.
    Actor* AddStatic(ShapeDesc& shape) { return AddActor(shape, 0.0f, 0.0f, nullptr); }
    // The body's mass is left alone and a density is passed, so the mass comes from the shape's
    // volume. The cube test depends on this.
    Actor* AddBody(ShapeDesc& shape, float height, float density)
    {
        BodyDesc body;
        return AddActor(shape, height, density, &body);
    }
    Actor* AddActor(ShapeDesc& shape, float height, float density, const BodyDesc* body)
    {
        ShapeDesc* shapes[1] = {&shape};
        ActorDesc actor;
        actor.globalPose.t = Vec3{0, height, 0};
        // Null makes the actor static; AddStatic passes it together with a density of 0.
        actor.body = body;
        actor.density = density;
        actor.shapes = shapes;
        actor.shapeCount = 1;
        return scene->createActor(actor);
    }
};

TEST_F(PhysicsKitCookingTest, ATriangleMeshCooksLoadsAndHoldsASphereAndRays)
{
    TriangleMesh* mesh = CookFloor();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getNbVertices(), 4);
    EXPECT_EQ(mesh->getNbTriangles(), 2);
    // Cooking without flags must keep the order and winding of the indices, byte for byte.
    EXPECT_EQ(0, std::memcmp(mesh->getTriangles(), kFloorTriangles, sizeof(kFloorTriangles)));
    EXPECT_GT(TriangleNormalY(*mesh, 0), 0.0f);
    EXPECT_EQ(sdk->getNbTriangleMeshes(), 1);

    ShapeDesc floor(kShapeMesh);
    floor.triangleMesh = mesh;
    floor.meshFlags = kMeshSmoothSphereCollisions;
    Actor* ground = AddStatic(floor);
    ASSERT_NE(ground, nullptr);
    EXPECT_EQ(ground->getShapes()[0]->getTriangleMesh(), mesh);
    EXPECT_EQ(ground->getShapes()[0]->getMeshFlags(), uint32_t(kMeshSmoothSphereCollisions));

    RaycastHit hit;
    // Starts at height 3, hence the expected distance of 3. The point x = 1, z = 1 lies on the
    // diagonal shared by the two triangles, so a gap between them would let the ray through.
    const Ray down{Vec3{1, 3, 1}, Vec3{0, -1, 0}};
    ASSERT_NE(scene->raycastClosestShape(down, kAllShapes, hit, 0xFFFFFFFFu, 10.0f, kRaycastAll), nullptr);
    EXPECT_NEAR(hit.distance, 3.0f, 1e-4f);

    ShapeDesc ball(kShapeSphere);
    ball.radius = 0.5f;
    // The centre starts at 2 and comes to rest one radius, 0.5, above the floor. The drop of 1.5 m
    // takes about 0.55 s of the 3 s simulated, which leaves time to settle.
    Actor* sphere = AddBody(ball, 2.0f, 1.0f);
    for (int i = 0; i < 150; ++i)
    {
        scene->simulate(0.02f);
        scene->fetchResults();
    }
    EXPECT_NEAR(sphere->getGlobalPosition().y, 0.5f, 0.05f);
    // The actor goes first, so no shape holds the mesh when it is released.
    scene->releaseActor(*ground);
    sdk->releaseTriangleMesh(*mesh);
    EXPECT_EQ(sdk->getNbTriangleMeshes(), 0);
    // No error was reported at any point of the test.
    EXPECT_TRUE(stream.codes.empty());
}

TEST_F(PhysicsKitCookingTest, FlippedNormalsReverseTheStoredWinding)
{
    TriangleMesh* mesh = CookFloor(kMeshFlipNormals);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getFlags(), uint32_t(kMeshFlipNormals | kMesh16BitIndices));
    EXPECT_LT(TriangleNormalY(*mesh, 0), 0.0f);
    // Both triangles are checked, since a flip of just the first would pass the line above.
    EXPECT_LT(TriangleNormalY(*mesh, 1), 0.0f);
    sdk->releaseTriangleMesh(*mesh);
}

TEST_F(PhysicsKitCookingTest, AConvexHullDropsInnerPointsAndGivesItsBodyAMass)
{
    ConvexMesh* hull = CookCube();
    ASSERT_NE(hull, nullptr);
    // Nine points went in and the centre was dropped. The cube's six faces of two triangles make
    // the 12 below.
    EXPECT_EQ(hull->getNbVertices(), 8);
    EXPECT_EQ(hull->getNbTriangles(), 12);
    EXPECT_NEAR(hull->getVolume(), 8.0f, 1e-4f);

    ShapeDesc convex(kShapeConvex);
    convex.convexMesh = hull;
    Actor* actor = AddBody(convex, 5.0f, 2.0f);
    ASSERT_NE(actor, nullptr);
    // Volume 8 times density 2.
    EXPECT_NEAR(actor->getMass(), 16.0f, 1e-3f);
    // The one shape holds the mesh. Releasing its actor drops the count to 0, yet the hull stays
    // until the sdk is told to release it.
    EXPECT_EQ(hull->getReferenceCount(), 1);
    scene->releaseActor(*actor);
    EXPECT_EQ(hull->getReferenceCount(), 0);
    sdk->releaseConvexMesh(*hull);
}

TEST_F(PhysicsKitCookingTest, CookingRefusesWhatCannotBeAMesh)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The NaN is the y of the third point.
    const float nanPoints[] = {0, 0, 0, 1, 0, 0, 0, nan, 1};
    const float linePoints[] = {0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0};
    // The floor has four vertices, so 4 is the first index out of range.
    const uint16_t outOfRange[] = {0, 1, 4};
    const uint32_t wideTriangles[] = {0, 1, 2};
    // Real storage behind the oversized count, one vertex above the limit, so reading the points
    // would stay within memory.
    std::vector<float> many(size_t(kMaxCookedVertices + 1) * 3, 0.0f);

    struct Case
    {
        const char* what;
        // A plain function pointer, which only a lambda without captures converts to. That is why
        // the lambdas reach the test's local arrays through the static pointers below.
        void (*change)(TriangleMeshDesc&, ConvexMeshDesc&);
        bool triangleCooks, convexCooks;
    };
    static const float* s_NanPoints;
    static const float* s_LinePoints;
    static const uint16_t* s_OutOfRange;
    static const uint32_t* s_WideTriangles;
    static const float* s_Many;
    // Set on every run, because the arrays live on this call's stack and the statics would
    // otherwise keep stale addresses.
    s_NanPoints = nanPoints;
    s_LinePoints = linePoints;
    s_OutOfRange = outOfRange;
    s_WideTriangles = wideTriangles;
    s_Many = many.data();
    const Case cases[] = {
        {"as given", [](TriangleMeshDesc&, ConvexMeshDesc&) {}, true, true},
        {"two vertices", [](TriangleMeshDesc& t, ConvexMeshDesc& c) { t.numVertices = c.numVertices = 2; }, false, false},
        {"too many vertices for 16-bit indices", [](TriangleMeshDesc& t, ConvexMeshDesc& c) {
             t.numVertices = c.numVertices = kMaxCookedVertices + 1;
             t.points = c.points = s_Many;
         }, false, false},
        {"point stride", [](TriangleMeshDesc& t, ConvexMeshDesc& c) { t.pointStrideBytes = c.pointStrideBytes = 8; }, false, false},
        {"triangle stride", [](TriangleMeshDesc& t, ConvexMeshDesc&) { t.triangleStrideBytes = 4; }, false, true},
        {"index out of range", [](TriangleMeshDesc& t, ConvexMeshDesc&) {
             // The array holds a single triangle, so the count must come down from the floor's
             // two.
             t.numTriangles = 1;
             t.triangles = s_OutOfRange;
         }, false, true},
        {"32-bit indices", [](TriangleMeshDesc& t, ConvexMeshDesc&) {
             t.flags = 0;
             t.numTriangles = 1;
             // Three 4-byte indices. With the flags cleared the indices are read as 32-bit.
             t.triangleStrideBytes = 12;
             t.triangles = s_WideTriangles;
         }, true, true},
        {"a point not finite", [](TriangleMeshDesc& t, ConvexMeshDesc& c) {
             t.numVertices = c.numVertices = 3;
             // Only the floor's first triangle, 0,1,2, fits three vertices; the second uses index
             // 3 and would be refused for that instead of the NaN.
             t.numTriangles = 1;
             t.points = c.points = s_NanPoints;
         }, false, false},
        {"points on a line", [](TriangleMeshDesc&, ConvexMeshDesc& c) { c.points = s_LinePoints, c.numVertices = 4; }, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Fresh descriptors for each case, so changes do not add up.
        TriangleMeshDesc triangles = FloorDesc();
        ConvexMeshDesc convex = CubeDesc();
        convex.numVertices = 4;
        // The hull case starts from the floor's four points, which lie in one plane. That is
        // accepted as given, whereas points on one line are not.
        convex.points = kFloorPoints;
        c.change(triangles, convex);
        ByteStream a, b;
        EXPECT_EQ(CookTriangleMesh(triangles, a), c.triangleCooks);
        EXPECT_EQ(CookConvexMesh(convex, b), c.convexCooks);
    }
}

TEST_F(PhysicsKitCookingTest, DamagedStreamsMakeNoMesh)
{
    ByteStream cooked;
    ASSERT_TRUE(CookTriangleMesh(FloorDesc(), cooked));
    ByteStream hull;
    ASSERT_TRUE(CookConvexMesh(CubeDesc(), hull));

    // Of the other kind, or cut short anywhere.
    EXPECT_EQ(sdk->createConvexMesh(cooked), nullptr);
    // Rewound after the attempt above, which was handed this very stream.
    cooked.position = 0;
    EXPECT_EQ(sdk->createTriangleMesh(hull), nullptr);
    // Starts at 0, so the empty stream is included, and stops one byte short of the whole.
    for (size_t length = 0; length < cooked.bytes.size(); ++length)
    {
        ByteStream cut;
        cut.bytes.assign(cooked.bytes.begin(), cooked.bytes.begin() + std::ptrdiff_t(length));
        EXPECT_EQ(sdk->createTriangleMesh(cut), nullptr) << "cut at " << length;
    }
    // Any single bit flipped.
    for (size_t byte = 0; byte < cooked.bytes.size(); ++byte)
    {
        // The lowest and the highest bit of every byte.
        for (int bit : {0, 7})
        {
            ByteStream flipped;
            flipped.bytes = cooked.bytes;
            flipped.bytes[byte] ^= uint8_t(1 << bit);
            TriangleMesh* mesh = sdk->createTriangleMesh(flipped);
            EXPECT_EQ(mesh, nullptr) << "byte " << byte << " bit " << bit;
            // Expectations do not stop the loop, so a mesh made by mistake is given back and does
            // not upset the count checked at the end.
            if (mesh != nullptr)
                sdk->releaseTriangleMesh(*mesh);
        }
    }
    // A count far beyond the data reads no further than the data.
    ByteStream huge;
    huge.bytes = cooked.bytes;
    const uint32_t claimed = uint32_t(kMaxCookedTriangles);
    // Overwrites the four bytes at offset 16 with the largest triangle count allowed, while the
    // data behind it remains that of two triangles.
    std::memcpy(huge.bytes.data() + 16, &claimed, 4);
    EXPECT_EQ(sdk->createTriangleMesh(huge), nullptr);
    // The read position shows how far the loader went.
    EXPECT_LE(huge.position, cooked.bytes.size());

    EXPECT_EQ(sdk->getNbTriangleMeshes(), 0);
    EXPECT_FALSE(stream.codes.empty());
    // All refusals must report the same error code, and the check above makes sure that at least
    // one was reported.
    for (int code : stream.codes)
        EXPECT_EQ(code, kErrInvalidParameter);
}

TEST_F(PhysicsKitCookingTest, AMeshReleasedWhileShapesHoldItGoesWithTheLastOfThem)
{
    TriangleMesh* mesh = CookFloor();
    ShapeDesc floor(kShapeMesh);
    floor.triangleMesh = mesh;
    Actor* first = AddStatic(floor);
    Actor* second = AddStatic(floor);
    EXPECT_EQ(mesh->getReferenceCount(), 2);
    // The mesh leaves the sdk's count at once, although two shapes still use its data.
    sdk->releaseTriangleMesh(*mesh);
    EXPECT_EQ(sdk->getNbTriangleMeshes(), 0);
    scene->releaseActor(*first);
    // Still whole for the remaining shape.
    RaycastHit hit;
    EXPECT_NE(scene->raycastClosestShape(Ray{Vec3{0, 1, 0}, Vec3{0, -1, 0}}, kAllShapes, hit, 0xFFFFFFFFu, 5.0f, kRaycastAll), nullptr);
    // The last holder goes, and the mesh with it, so the pointer must not be used from here on.
    scene->releaseActor(*second);
    // TearDown finds nothing left.

    ShapeDesc empty(kShapeMesh);
    // A mesh or convex shape without its mesh is invalid even if nothing else was changed.
    EXPECT_FALSE(empty.isValid());
    ShapeDesc emptyConvex(kShapeConvex);
    EXPECT_FALSE(emptyConvex.isValid());
}
} // namespace
