// The kit's cloth: cooking cloth meshes (refusing damaged streams), and the solver at the fixed
// step of 0.02 s: free fall, hanging from two corners, draping over a sphere, tearing, sleep,
// static, pressure and the skinned constraints.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <vector>
#include "substitutes/physicskit/Cloth.h"
#include "tests/substitutes/physicskit/PhysicsKitTestSupport.h"

namespace
{
using namespace physicskit;
using namespace physicskittest;

// Builds sheets of vertices, cooks them into cloth meshes, steps the resulting cloths in a scene
// with gravity and checks where the particles end up. A Grid supplies points and triangles, Cook
// turns them into a mesh the fixture releases later, and Make creates the cloth with raw pointers
// to the fixture's own buffers and counters. Run then advances the scene, and a test reads
// positions from the cloth or the counts the cloth wrote back. Make refills those shared buffers,
// so a test keeps one live cloth at a time.
const float kClothStep = 0.02f;

// An n x n grid of side `size` in the XY plane (hanging) or the XZ plane (lying), top row first.
struct Grid
{
    // Packed x, y, z, so vertex i starts at float 3 * i.
    std::vector<float> points;
    std::vector<uint16_t> triangles;
    Grid(int n, float size, bool lying, Vec3 origin)
    {
        // Rows are stored one after another, so vertex (r, c) has index r * n + c. The tests rely
        // on this: for n = 16 the top corners are 0 and 15.
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
            {
                // There are n - 1 gaps between n points: n = 16 and size 1 give a spacing of 1/15.
                // n must be at least 2, or this divides by zero.
                const float u = size * float(c) / float(n - 1), w = size * float(r) / float(n - 1);
                points.push_back(origin.x + u);
                // Row 0 stays at the origin's height either way. Later rows go down in y when
                // hanging and along z when lying.
                points.push_back(lying ? origin.y : origin.y - w);
                points.push_back(lying ? origin.z + w : origin.z);
            }
        for (int r = 0; r + 1 < n; ++r)
            for (int c = 0; c + 1 < n; ++c)
            {
                // The cell's corners are a and b above, d and e below. For n = 4 the first cell is
                // 0, 1, 4, 5 and yields triangles 0,4,1 and 1,4,5, which share the diagonal b-d.
                // The 16-bit indices hold for n up to 256.
                const uint16_t a = uint16_t(r * n + c), b = uint16_t(a + 1), d = uint16_t(a + n), e = uint16_t(d + 1);
                triangles.insert(triangles.end(), {a, d, b, b, d, e});
            }
    }
    // Counted from the points, not from n, so the pressure test can swap in 18 floats of its own
    // and get 6.
    int vertices() const { return int(points.size() / 3); }
};

class ClothKitTest : public GravitySceneTest
{
protected:
    // The meshes are released while sdk is still usable, before the base class takes its own
    // things down.
    void TearDown() override
    {
        for (ClothMesh* mesh : meshes)
            sdk->releaseClothMesh(*mesh);
        GravitySceneTest::TearDown();
    }

    // Returns null when cooking refuses the description or when the stream makes no mesh. Grid
    // stores uint16_t indices, so flags passed here must include kClothMesh16BitIndices.
    ClothMesh* Cook(const Grid& grid, uint32_t flags = kClothMesh16BitIndices | kClothMeshTearable)
    {
        ClothMeshDesc desc;
        desc.numVertices = grid.vertices();
        desc.numTriangles = int(grid.triangles.size() / 3);
        desc.points = grid.points.data();
        desc.triangles = grid.triangles.data();
        desc.flags = flags;
        ByteStream cooked;
        if (!CookClothMesh(desc, cooked))
            return nullptr;
        ClothMesh* mesh = sdk->createClothMesh(cooked);
        // Null is kept out of the list because TearDown dereferences every entry.
        if (mesh != nullptr)
            meshes.push_back(mesh);
        return mesh;
    }

    // A cloth over the grid with receive buffers for `capacity` times its vertices and indices.
    Cloth* Make(const Grid& grid, uint32_t flags, int capacity = 1, ClothDesc* tweak = nullptr)
    {
        // The tweak is copied, then its mesh, buffers and flags are overwritten below. A test can
        // therefore set only the other fields through it; flags go in as the parameter.
        ClothDesc desc = tweak != nullptr ? *tweak : ClothDesc();
        desc.clothMesh = Cook(grid);
        // Tearing adds vertices, so a tearable cloth needs spare room: the 8 x 8 grid with
        // capacity 2 gets 128 vertex slots for its 64. The vectors must reach their final size
        // before data() is taken below.
        positions.assign(size_t(grid.vertices() * capacity), Vec3{0, 0, 0});
        normals = positions;
        indices.assign(grid.triangles.size() * size_t(capacity), 0);
        parents.assign(positions.size(), 0);
        desc.meshData.verticesPosBegin = positions.data();
        desc.meshData.verticesNormalBegin = normals.data();
        desc.meshData.maxVertices = uint32_t(positions.size());
        // The cloth writes its counts through these pointers while the scene steps. Make does not
        // reset them, so a test that looks for the absence of a write has to clear the counter
        // itself.
        desc.meshData.numVerticesPtr = &vertexCount;
        desc.meshData.indicesBegin = indices.data();
        desc.meshData.maxIndices = uint32_t(indices.size());
        desc.meshData.numIndicesPtr = &indexCount;
        desc.meshData.parentIndicesBegin = parents.data();
        desc.meshData.maxParentIndices = uint32_t(parents.size());
        desc.meshData.numParentIndicesPtr = &parentCount;
        desc.flags = flags;
        return scene->createCloth(desc);
    }

    // Each step is fetched before the next one starts. 25 steps make 0.5 s.
    void Run(int steps)
    {
        for (int i = 0; i < steps; ++i)
        {
            scene->simulate(kClothStep);
            scene->fetchResults();
        }
    }

    // A plain average in which each particle counts the same, whatever its mass. It needs at least
    // one particle, or it divides by zero.
    Vec3 CentreOfMass(const Cloth& cloth) const
    {
        Vec3 sum = {0, 0, 0};
        for (int i = 0; i < cloth.getNumberOfParticles(); ++i)
        {
            const Vec3 p = cloth.getPosition(i);
            sum = Vec3{sum.x + p.x, sum.y + p.y, sum.z + p.z};
        }
        const float n = float(cloth.getNumberOfParticles());
        return Vec3{sum.x / n, sum.y / n, sum.z / n};
    }

    Actor* AddShape(ShapeDesc& shape, Vec3 at, bool kinematic = false)
    {
        ShapeDesc* shapes[1] = {&shape};
        ActorDesc actor;
        actor.globalPose.t = at;
        actor.shapes = shapes;
        actor.shapeCount = 1;
        BodyDesc body;
        body.flags = kBodyKinematic;
        body.mass = 1.0f;
        // Without a body the actor is static. The kinematic one can be moved by setting its pose,
        // which the tearing test uses to pull.
        if (kinematic)
            actor.body = &body;
        return scene->createActor(actor);
    }

    std::vector<ClothMesh*> meshes;
    // The cloth holds raw pointers into these vectors, so they must not be resized while it can
    // still be stepped.
    std::vector<Vec3> positions, normals;
    std::vector<uint16_t> indices, parents;
    uint32_t vertexCount = 0, indexCount = 0, parentCount = 0;
};

TEST_F(ClothKitTest, CookedClothMeshesRoundTripAndDamagedStreamsAreRefused)
{
    Grid grid(4, 1.0f, true, Vec3{0, 0, 0});
    ClothMesh* mesh = Cook(grid);
    ASSERT_NE(mesh, nullptr);
    // 4 x 4 points, and 3 x 3 cells of two triangles each.
    EXPECT_EQ(mesh->getNbVertices(), 16);
    EXPECT_EQ(mesh->getNbTriangles(), 18);
    EXPECT_EQ(mesh->getFlags(), uint32_t(kClothMesh16BitIndices | kClothMeshTearable));
    EXPECT_EQ(sdk->getNbClothMeshes(), 1);

    ClothMeshDesc desc;
    desc.numVertices = grid.vertices();
    desc.numTriangles = int(grid.triangles.size() / 3);
    desc.points = grid.points.data();
    desc.triangles = grid.triangles.data();
    desc.flags = kClothMesh16BitIndices;
    ByteStream cooked;
    ASSERT_TRUE(CookClothMesh(desc, cooked));
    // A cloth stream is no triangle mesh, a cut or flipped byte fails the checksum or the counts.
    CookedMeshData data;
    const char* problem = "";
    cooked.position = 0;
    EXPECT_FALSE(ReadCookedMesh(cooked, kCookedTriangleMesh, data, problem));
    // A byte near the start, one further in and one near the end. XOR with a nonzero mask is
    // certain to change the byte.
    for (size_t at : {size_t(8), size_t(30), cooked.bytes.size() - 2})
    {
        ByteStream damaged;
        damaged.bytes = cooked.bytes;
        damaged.bytes[at] ^= 0x5A;
        EXPECT_EQ(sdk->createClothMesh(damaged), nullptr) << at;
    }
    ByteStream cut;
    cut.bytes.assign(cooked.bytes.begin(), cooked.bytes.begin() + std::ptrdiff_t(cooked.bytes.size() / 2));
    EXPECT_EQ(sdk->createClothMesh(cut), nullptr);
    // An index beyond the vertices is not cooked.
    std::vector<uint16_t> wrong = grid.triangles;
    // The grid's indices run from 0 to 15, so 16 is the first one outside. The change is made in a
    // copy and leaves the grid intact.
    wrong[4] = 16;
    desc.triangles = wrong.data();
    ByteStream refused;
    EXPECT_FALSE(CookClothMesh(desc, refused));
}

TEST_F(ClothKitTest, InvalidDescriptionsAreRefused)
{
    Grid grid(4, 1.0f, true, Vec3{0, 0, 0});
    // Each refused description departs from the defaults in one field, so the refusal can be put
    // down to that field. The meshes cooked for these calls stay in the fixture's list until
    // TearDown.
    ClothDesc negativeThickness;
    negativeThickness.thickness = -0.1f;
    EXPECT_EQ(Make(grid, kClothGravity, 1, &negativeThickness), nullptr);
    ClothDesc noDensity;
    noDensity.density = 0.0f;
    EXPECT_EQ(Make(grid, kClothGravity, 1, &noDensity), nullptr);
    ClothDesc tooStiff;
    tooStiff.bendingStiffness = 1.5f;
    EXPECT_EQ(Make(grid, kClothGravity, 1, &tooStiff), nullptr);
    EXPECT_EQ(scene->getNbCloths(), 0);
    // Zero thickness and zero stiffnesses are allowed and step without dividing by them.
    ClothDesc zeros;
    zeros.thickness = zeros.selfCollisionThickness = 0.0f;
    zeros.stretchingStiffness = zeros.bendingStiffness = 0.0f;
    // Bending and self collision are switched on so that the zero bending stiffness and zero self
    // collision thickness come into play.
    Cloth* cloth = Make(grid, kClothGravity | kClothBending | kClothSelfCollision, 1, &zeros);
    ASSERT_NE(cloth, nullptr);
    Run(10);
    // A division by zero would spread as infinity or NaN, which isfinite catches.
    for (int i = 0; i < cloth->getNumberOfParticles(); ++i)
        EXPECT_TRUE(std::isfinite(cloth->getPosition(i).y)) << i;
}

TEST_F(ClothKitTest, AFreeClothFallsWithItsCentreOfMassAtGravity)
{
    Grid grid(16, 1.0f, true, Vec3{0, 10, 0});
    Cloth* cloth = Make(grid, kClothGravity | kClothBending);
    ASSERT_NE(cloth, nullptr);
    const Vec3 start = CentreOfMass(*cloth);
    Run(25);
    const Vec3 a = CentreOfMass(*cloth);
    Run(25);
    const Vec3 b = CentreOfMass(*cloth);
    Run(25);
    const Vec3 c = CentreOfMass(*cloth);
    // The second difference of positions over 25 steps is g (25 * 0.02)^2.
    const float t = 25 * kClothStep;
    // Three samples at equal spacing cancel the starting height and speed, leaving only the
    // acceleration. With t = 0.5 the difference should be about -9.81 * 0.25 = -2.45. The
    // tolerance below is one percent of g.
    const float measured = (c.y - 2 * b.y + a.y) / (t * t);
    EXPECT_NEAR(measured, -9.81f, 0.0981f);
    EXPECT_LT(c.y, start.y);
    EXPECT_NEAR(c.x, start.x, 1e-4f);
    // 16 x 16 vertices: nothing tears here, so the count stays that of the mesh.
    EXPECT_EQ(vertexCount, 256u);
    EXPECT_EQ(indexCount, 15u * 15u * 6u);
}

TEST_F(ClothKitTest, PinnedAtTwoCornersNoEdgeStretchesBeyondFivePercent)
{
    Grid grid(16, 1.0f, false, Vec3{0, 5, 0});
    ShapeDesc left(kShapeSphere), right(kShapeSphere);
    // Far below the grid spacing of 1/15, about 0.067, so each sphere takes in just its corner
    // vertex. The attachment count of 2 confirms it.
    left.radius = right.radius = 0.02f;
    Actor* a = AddShape(left, Vec3{0, 5, 0});
    Actor* b = AddShape(right, Vec3{1, 5, 0});
    ClothDesc desc;
    desc.stretchingStiffness = 1.0f;
    // With collision disabled the two spheres act on the cloth only as pins.
    Cloth* cloth = Make(grid, kClothGravity | kClothDisableCollision, 1, &desc);
    ASSERT_NE(cloth, nullptr);
    cloth->attachToShape(a->getShapes()[0], 0);
    cloth->attachToShape(b->getShapes()[0], 0);
    EXPECT_EQ(cloth->getNbAttachedVertices(), 2);
    Run(150);
    const float rest = 1.0f / 15.0f;
    float worst = 0.0f;
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c + 1 < 16; ++c)
        {
            // p and q are neighbours along a row. u and v swap the roles of r and c and are
            // neighbours down a column, so one pair of loops covers both directions. The cells'
            // diagonals are not measured.
            const Vec3 p = cloth->getPosition(r * 16 + c), q = cloth->getPosition(r * 16 + c + 1);
            const Vec3 u = cloth->getPosition(c * 16 + r), v = cloth->getPosition((c + 1) * 16 + r);
            worst = std::max(worst, std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y) + (p.z - q.z) * (p.z - q.z)));
            worst = std::max(worst, std::sqrt((u.x - v.x) * (u.x - v.x) + (u.y - v.y) * (u.y - v.y) + (u.z - v.z) * (u.z - v.z)));
        }
    EXPECT_LE(worst, rest * 1.05f);
    // The corners stay where they were pinned.
    EXPECT_NEAR(cloth->getPosition(0).y, 5.0f, 1e-4f);
    EXPECT_NEAR(cloth->getPosition(15).x, 1.0f, 1e-4f);
    // A pin whose shape goes lets go; the cloth steps on without it.
    scene->releaseActor(*b);
    // Only the pin on the released actor is gone. Vertex 15 then falls below its old height of 5
    // within five steps.
    EXPECT_EQ(cloth->getNbAttachedVertices(), 1);
    Run(5);
    EXPECT_LT(cloth->getPosition(15).y, 5.0f);
}

TEST_F(ClothKitTest, DroppedOnASphereItDrapesOutsideTheThickness)
{
    ShapeDesc ball(kShapeSphere);
    ball.radius = 0.3f;
    // Centred under the cloth, with its top at 0.3. The cloth starts at 0.6 and needs about 0.25
    // s, some 13 of the 100 steps, to reach it.
    AddShape(ball, Vec3{0.5f, 0, 0.5f});
    Grid grid(16, 1.0f, true, Vec3{0, 0.6f, 0});
    ClothDesc desc;
    desc.thickness = 0.02f;
    Cloth* cloth = Make(grid, kClothGravity | kClothBending, 1, &desc);
    ASSERT_NE(cloth, nullptr);
    float nearest = 1e9f;
    for (int s = 0; s < 100; ++s)
    {
        // Stepping singly lets the minimum cover every step, so a brief dip into the sphere counts
        // as well as the final pose.
        Run(1);
        for (int i = 0; i < cloth->getNumberOfParticles(); ++i)
        {
            const Vec3 p = cloth->getPosition(i);
            nearest = std::min(nearest, std::sqrt((p.x - 0.5f) * (p.x - 0.5f) + p.y * p.y + (p.z - 0.5f) * (p.z - 0.5f)));
        }
    }
    // Sphere radius plus cloth thickness, less a millimetre of tolerance: 0.319.
    EXPECT_GE(nearest, 0.3f + 0.02f - 0.001f);
    // Draped: the corners hang below the sphere's top.
    EXPECT_LT(cloth->getPosition(0).y, 0.25f);
}

TEST_F(ClothKitTest, TwoAttachmentsPulledApartTearTheCloth)
{
    Grid grid(8, 1.0f, false, Vec3{0, 2, 0});
    ShapeDesc left(kShapeBox), right(kShapeBox);
    // Dimensions are half extents, so each box spans y from 0.3 to 2.7 and covers the cloth's full
    // height from 1 to 2. The half width of 0.05 is under the spacing of 1/7, so each box holds
    // one column of 8 vertices, 16 in all.
    left.dimensions = right.dimensions = Vec3{0.05f, 1.2f, 0.1f};
    Actor* a = AddShape(left, Vec3{0, 1.5f, 0}, true);
    Actor* b = AddShape(right, Vec3{1, 1.5f, 0}, true);
    ClothDesc desc;
    desc.tearFactor = 1.5f;
    Cloth* cloth = Make(grid, kClothGravity | kClothTearable | kClothDisableCollision, 2, &desc);
    ASSERT_NE(cloth, nullptr);
    cloth->attachToShape(a->getShapes()[0], 0);
    cloth->attachToShape(b->getShapes()[0], 0);
    EXPECT_EQ(cloth->getNbAttachedVertices(), 16);
    Run(5);
    // Checked before the pull, so any vertices beyond 64 later on come from tearing.
    EXPECT_EQ(vertexCount, 64u);
    for (int s = 1; s <= 50; ++s)
    {
        Mat34 pose;
        pose.setIdentity();
        // The right box moves 0.05 per step, from x = 1.05 to 3.5. The average stretch reaches the
        // tear factor of 1.5 at step 10 and ends at 3.5 times the original width.
        pose.t = Vec3{1.0f + 0.05f * float(s), 1.5f, 0};
        b->setGlobalPose(pose);
        Run(1);
    }
    EXPECT_GT(vertexCount, 64u);
    // 128 is the room Make reserved, and the count must not pass it.
    EXPECT_LE(vertexCount, 128u);
    EXPECT_EQ(parentCount, vertexCount);
    // Each torn vertex names an earlier one as its parent; the original ones name themselves.
    for (uint32_t i = 0; i < vertexCount; ++i)
        EXPECT_TRUE(i < 64u ? parents[i] == i : parents[i] < i) << i;
}

TEST_F(ClothKitTest, SleepStaticAndWakeUp)
{
    Grid grid(4, 1.0f, true, Vec3{0, 5, 0});
    Cloth* cloth = Make(grid, kClothGravity);
    ASSERT_NE(cloth, nullptr);
    cloth->putToSleep();
    EXPECT_TRUE(cloth->isSleeping());
    // Cleared so that any write during the next steps would show as a nonzero count.
    vertexCount = 0;
    Run(5);
    EXPECT_EQ(vertexCount, 0u) << "a sleeping cloth writes no results";
    EXPECT_FLOAT_EQ(cloth->getPosition(0).y, 5.0f);
    // 0.4 s is 20 steps, so the cloth stays awake through the five that follow.
    cloth->wakeUp(0.4f);
    Run(5);
    EXPECT_EQ(vertexCount, 16u);
    EXPECT_LT(cloth->getPosition(0).y, 5.0f);
    const float y = cloth->getPosition(0).y;
    cloth->setFlags(cloth->getFlags() | kClothStatic);
    Run(5);
    EXPECT_FLOAT_EQ(cloth->getPosition(0).y, y);
    // Without gravity a still cloth falls asleep once its wake counter runs out.
    cloth->setFlags(0);
    cloth->putToSleep();
    // 0.1 s is five steps, and ten are run.
    cloth->wakeUp(0.1f);
    Run(10);
    EXPECT_TRUE(cloth->isSleeping());
}

TEST_F(ClothKitTest, SkinnedConstraintsHoldVerticesNearTheirPositions)
{
    Grid grid(4, 1.0f, true, Vec3{0, 0, 0});
    Cloth* cloth = Make(grid, kClothGravity | kClothDisableCollision);
    ASSERT_NE(cloth, nullptr);
    std::vector<Vec3> skin(16);
    for (int i = 0; i < 16; ++i)
        skin[size_t(i)] = Vec3{grid.points[size_t(i) * 3], 1.0f, grid.points[size_t(i) * 3 + 2]};
    std::vector<ClothConstrainCoefficients> coefficients(16, ClothConstrainCoefficients{0.05f, 0, 0, 0});
    coefficients[0].maxDistance = 0.0f;
    // The cloth was cooked at y = 0, so it is first moved onto its skin. The strides are in bytes:
    // 12 for a Vec3, 16 for four coefficients.
    cloth->setPositions(skin.data(), 12);
    cloth->setConstrainPositions(skin.data(), 12);
    cloth->setConstrainCoefficients(coefficients.data(), 16);
    Run(50);
    EXPECT_FLOAT_EQ(cloth->getPosition(0).y, 1.0f) << "maximum distance 0 keeps the vertex on its skin";
    for (int i = 1; i < 16; ++i)
    {
        const Vec3 p = cloth->getPosition(i);
        // In the 1 s run a free cloth would fall almost 5 m. These vertices end exactly their
        // permitted 0.05 below the skin.
        EXPECT_NEAR(p.y, 1.0f - 0.05f, 1e-3f) << i;
    }
}

TEST_F(ClothKitTest, PressureKeepsAClosedMeshInflated)
{
    // An octahedron of radius 1.
    const float points[] = {1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1};
    // Eight faces wound so that their normals point outwards: 0,2,4 gives (1, 1, 1). Each edge
    // belongs to two faces, so the surface encloses a volume.
    const uint16_t triangles[] = {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5};
    // The grid only serves as a container that Make accepts; its points and triangles are replaced
    // at once.
    Grid shape(2, 1.0f, true, Vec3{0, 0, 0});
    shape.points.assign(points, points + 18);
    shape.triangles.assign(triangles, triangles + 24);
    ClothDesc desc;
    desc.pressure = 1.0f;
    desc.stretchingStiffness = 0.2f;
    // Without gravity the mesh stays in place, so the x of vertex 0 measures its radius.
    scene->setGravity(Vec3{0, 0, 0});
    Cloth* cloth = Make(shape, kClothPressure, 1, &desc);
    ASSERT_NE(cloth, nullptr);
    // Squeeze it, then let pressure restore the volume.
    std::vector<Vec3> squeezed(6);
    for (int i = 0; i < 6; ++i)
        squeezed[size_t(i)] = Vec3{points[i * 3] * 0.5f, points[i * 3 + 1] * 0.5f, points[i * 3 + 2] * 0.5f};
    cloth->setPositions(squeezed.data(), 12);
    Run(20);
    EXPECT_NEAR(cloth->getPosition(0).x, 1.0f, 0.1f);
}
} // namespace
