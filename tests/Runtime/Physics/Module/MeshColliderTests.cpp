// Collision meshes cooked from meshes (extraction, welding, a lone triangle, mirrored scales, the
// messages), the kit's memory stream, the module's cooking slots, and MeshCollider: shared and
// owned kit meshes, mesh changes, reloads and the mesh going away.
#include <gtest/gtest.h>
#include <cstring>
#include <thread>
#include <vector>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/Physics/Module/CollisionMeshCooking.h"
#include "Runtime/Physics/PhysicsModuleInterface.h"
#include "tests/Runtime/Physics/Module/PhysicsTestSupport.h"

namespace
{
using physicstest::PhysicsTest;
using physicskit::TriangleMesh;
using physicskit::ConvexMesh;

// The console is searched for these texts word for word, so rewording a message in the engine
// means changing it here as well.
const char* const kNonAccessibleMessage = "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible";
const char* const kNonTriangleMessage = "Failed to extract collision data: non-triangle mesh.";

// A 2 x 2 floor at y = 0 facing up.
const std::vector<Vector3f> kQuad = {{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}};
// Both triangles share the diagonal from corner 0 to corner 2 and are wound so that StoredNormalY
// comes out positive. The larger floor in the resting test lists its corners in the same order and
// reuses these indices.
const std::vector<uint32_t> kQuadTriangles = {0, 1, 2, 0, 2, 3};

// Moves on by one character after each match, so overlapping matches would count separately. For
// the full messages searched here this makes no difference.
size_t CountOf(const std::string& text, const std::string& what)
{
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// The y of the stored triangle's (unnormalised) normal.
float StoredNormalY(const TriangleMesh& mesh, int triangle)
{
    // Three 16-bit indices make a triangle and three floats a point. The result is the y part of
    // (b - a) x (c - a): for the first floor triangle 2 * 2 - 0 * 2 = 4, twice its area. Only the
    // sign matters to the tests, positive being up.
    const uint16_t* t = mesh.getTriangles() + triangle * 3;
    const float* a = mesh.getPoints() + t[0] * 3;
    const float* b = mesh.getPoints() + t[1] * 3;
    const float* c = mesh.getPoints() + t[2] * 3;
    return (b[2] - a[2]) * (c[0] - a[0]) - (b[0] - a[0]) * (c[2] - a[2]);
}

// Builds meshes and colliders for the tests below. Kit meshes cooked directly through
// CookTriangles belong to the test, which has to hand them back with Release.
class MeshColliderTest : public PhysicsTest
{
protected:
    Mesh* MakeMesh(const std::vector<Vector3f>& positions, const std::vector<uint32_t>& indices, int topology = kPrimitiveTriangles)
    {
        // Positions go in before the indices that refer to them. With an empty index list
        // SetIndices is skipped, which is how the tests get a mesh with nothing to extract.
        Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
        mesh->SetVertices(positions.data(), uint32_t(positions.size()));
        if (!indices.empty())
        {
            EXPECT_TRUE(mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, topology));
        }
        return mesh;
    }

    MeshCollider& ColliderOf(Mesh* mesh, const char* name = "floor", const Vector3f& scale = Vector3f(1, 1, 1))
    {
        GameObject& gameObject = xformtest::MakeGameObject(name);
        // The scale is in place before the collider gets its mesh, so the first cooking already
        // sees it and no unscaled kit mesh is made on the way.
        gameObject.GetTransform()->SetLocalScale(scale);
        MeshCollider& collider = AddCollider<MeshCollider>(gameObject);
        collider.SetSharedMesh(PPtr<Mesh>(mesh));
        return collider;
    }

    static TriangleMesh* CookTriangles(Mesh& mesh, const Matrix4x4f& matrix = Matrix4x4f::identity, int type = 0)
    {
        // The false asks for a triangle mesh and not a convex hull, which is what makes the cast
        // valid. Matrix and type belong together: the defaults stand for no scale, and a scaled
        // call passes the pair that GetWorldScaleMatrix yields.
        return static_cast<TriangleMesh*>(CreateKitMeshFromMesh(mesh, false, matrix, type));
    }

    // Dereferences its argument, so callers first assert that cooking gave a mesh.
    void Release(TriangleMesh* mesh) { GetPhysicsSDK()->releaseTriangleMesh(*mesh); }
};

TEST_F(MeshColliderTest, ExtractionWeldsConvertsStripsAndDoublesALoneTriangle)
{
    struct Case
    {
        const char* what;
        std::vector<Vector3f> positions;
        std::vector<uint32_t> indices;
        int topology;
        // The counts expected after cooking, not those of the input. The six-vertex case drops to
        // 4 because corners 0 and 3 coincide, as do 2 and 4; the lone triangle comes out as 2;
        // four strip indices give two triangles.
        int vertices, triangles;
    };
    const Case cases[] = {
        {"a quad", kQuad, kQuadTriangles, kPrimitiveTriangles, 4, 2},
        {"six vertices, two pairs equal", {{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {-1, 0, -1}, {1, 0, 1}, {1, 0, -1}}, {0, 1, 2, 3, 4, 5},
         kPrimitiveTriangles, 4, 2},
        {"one triangle", {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {0, 1, 2}, kPrimitiveTriangles, 3, 2},
        {"a strip", kQuad, {1, 0, 2, 3}, kPrimitiveTriangleStrip, 4, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Mesh* mesh = MakeMesh(c.positions, c.indices, c.topology);
        TriangleMesh* kit = CookTriangles(*mesh);
        ASSERT_NE(kit, nullptr);
        EXPECT_EQ(kit->getNbVertices(), c.vertices);
        EXPECT_EQ(kit->getNbTriangles(), c.triangles);
        // Only the lone triangle has three vertices, so this picks out its case. Six bytes are the
        // three 16-bit indices of one triangle, compared with those of the next.
        if (c.vertices == 3)
        {
            EXPECT_EQ(0, std::memcmp(kit->getTriangles(), kit->getTriangles() + 3, 6)) << "the same triangle twice";
        }
        Release(kit);
    }
}

TEST_F(MeshColliderTest, MirroringScalesFlipTheNormalsOnlyForAnOddNumberOfNegativeAxes)
{
    struct Case
    {
        Vector3f scale;
        bool flipped;
        bool storedFacesUp;
    };
    // Mirrored in x the floor still faces up once flipped; mirrored in x and y it is turned over.
    for (const Case& c : {Case{{-1, 1, 1}, true, true}, Case{{-1, -1, 1}, false, false}, Case{{2, 2, 2}, false, true}})
    {
        SCOPED_TRACE(testing::Message() << c.scale.x << " " << c.scale.y << " " << c.scale.z);
        Mesh* mesh = MakeMesh(kQuad, kQuadTriangles);
        GameObject& gameObject = xformtest::MakeGameObject("scaled");
        gameObject.GetTransform()->SetLocalScale(c.scale);
        Matrix4x4f matrix;
        // The call fills the matrix and returns its type; cooking needs both from the same
        // transform.
        const int type = gameObject.GetTransform()->GetWorldScaleMatrix(matrix);
        TriangleMesh* kit = CookTriangles(*mesh, matrix, type);
        ASSERT_NE(kit, nullptr);
        EXPECT_EQ((kit->getFlags() & physicskit::kMeshFlipNormals) != 0, c.flipped);
        EXPECT_EQ(StoredNormalY(*kit, 0) > 0.0f, c.storedFacesUp);
        // Each floor corner has an x of 1 or -1, so whichever point is stored first, its magnitude
        // equals the scale. The sign is dropped because mirroring changes it.
        EXPECT_FLOAT_EQ(std::fabs(kit->getPoints()[0]), std::fabs(c.scale.x));
        Release(kit);
    }
}

TEST_F(MeshColliderTest, MeshesThatCannotBeExtractedSayWhyAndLeaveNoShape)
{
    Mesh* gone = MakeMesh(kQuad, kQuadTriangles);
    // What a mesh uploaded without keeping its data has left.
    gone->GetVertexDataForWrite().Deallocate();
    Mesh* lines = MakeMesh(kQuad, kQuadTriangles);
    // The first submesh keeps its triangles and only the second holds lines. One submesh of the
    // wrong kind is enough to refuse the whole mesh.
    lines->SetSubMeshCount(2, false);
    const uint32_t line[] = {0, 1};
    ASSERT_TRUE(lines->SetIndices(line, 2, 1, kPrimitiveLines));
    Mesh* empty = MakeMesh({}, {});

    struct Case
    {
        Mesh* mesh;
        const char* message;
    };
    for (const Case& c : {Case{gone, kNonAccessibleMessage}, Case{lines, kNonTriangleMessage}, Case{empty, nullptr}})
    {
        ConsoleCapture console;
        // Both ways to a kit mesh are tried: a scaled collider cooks its own, an unscaled one asks
        // the mesh for the shared one. Each must report the reason once, hence two messages for
        // each mesh.
        MeshCollider& scaled = ColliderOf(c.mesh, "scaled", Vector3f(2, 2, 2));
        MeshCollider& unscaled = ColliderOf(c.mesh, "unscaled");
        EXPECT_EQ(scaled.GetShape(), nullptr);
        EXPECT_EQ(unscaled.GetShape(), nullptr);
        if (c.message != nullptr)
        {
            EXPECT_EQ(CountOf(console.Text(), c.message), 2u) << console.Text();
        }
        else
        {
            // A mesh without any geometry is no error: the collider simply has no shape and
            // nothing is printed.
            EXPECT_EQ(console.Text(), "");
        }
        // A refused mesh must leave nothing behind in the kit, neither an owned nor a shared one.
        EXPECT_EQ(GetPhysicsSDK()->getNbTriangleMeshes(), 0);
    }
}

TEST_F(MeshColliderTest, TheMemoryStreamReadsOnlyWhatWasWrittenAndGrowsSafely)
{
    // Given no buffer, the stream allocates its own. The 64 is room to write into and not readable
    // content.
    PhysicsMemoryStream owned(nullptr, 64);
    owned.storeDword(7).storeFloat(1.5f);
    EXPECT_EQ(owned.readDword(), 7u);
    EXPECT_EQ(owned.readFloat(), 1.5f);
    // The capacity beyond the written bytes holds nothing to read.
    EXPECT_EQ(owned.readDword(), 0u);
    // Reads past the written data return zero and do not move the position, which stays at 8 after
    // one dword and one float of 4 bytes each.
    EXPECT_EQ(owned.readDouble(), 0.0);
    EXPECT_EQ(owned.GetReadPosition(), 8u);

    // A caller's buffer is wrapped, then left behind (not freed) when a store outgrows it.
    uint8_t callerBytes[8] = {};
    PhysicsMemoryStream wrapped(callerBytes, sizeof(callerBytes));
    EXPECT_FALSE(wrapped.OwnsBuffer());
    wrapped.storeDword(0x01020304u);
    EXPECT_EQ(wrapped.GetBuffer(), callerBytes);
    const uint8_t big[16] = {9, 9, 9};
    // After the dword, 16 more bytes need 20 in all, more than the 8 available. The stream moves
    // to a buffer of its own, 4096 larger than the old capacity, and has to bring the first four
    // bytes along.
    wrapped.storeBuffer(big, sizeof(big));
    EXPECT_TRUE(wrapped.OwnsBuffer());
    EXPECT_NE(wrapped.GetBuffer(), callerBytes);
    EXPECT_EQ(wrapped.GetLength(), 20u);
    EXPECT_EQ(wrapped.GetCapacity(), 8u + 4096u);
    EXPECT_EQ(wrapped.readDword(), 0x01020304u);
    EXPECT_EQ(wrapped.readByte(), 9);

    // Growth past 32 bits stores nothing (and reads nothing from the source).
    wrapped.storeBuffer(big, 0xF0000000u);
    EXPECT_EQ(wrapped.GetLength(), 20u);
    EXPECT_EQ(wrapped.GetCapacity(), 8u + 4096u);
}

TEST_F(MeshColliderTest, TheModuleCooksIntoStreamsAndMakesMeshesFromThem)
{
    IPhysics* physics = GetPhysicsModuleInterface();
    ASSERT_NE(physics, nullptr);
    // Covers the whole test, because the message count at the end adds up two separate failures:
    // the convex stream read as a triangle mesh and the stream of the empty mesh.
    ConsoleCapture console;
    Mesh* mesh = MakeMesh(kQuad, kQuadTriangles);
    // The caller owns both the stream and any mesh made from it. The mesh does not need the stream
    // afterwards: the stream is deleted first, the convex mesh released after it.
    PhysicsCookedStream* stream = physics->CookMeshToStream(*mesh, kPhysicsConvexMesh);
    PhysicsKitMesh* convex = physics->CreateMeshFromStream(kPhysicsConvexMesh, stream);
    ASSERT_NE(convex, nullptr);
    // The module interface hands out an opaque mesh type. The cast back is valid only for the kind
    // that was asked for, here a convex mesh.
    EXPECT_EQ(reinterpret_cast<ConvexMesh*>(convex)->getNbVertices(), 4);
    // A stream of the other kind makes nothing.
    EXPECT_EQ(physics->CreateMeshFromStream(kPhysicsTriangleMesh, stream), nullptr);
    physics->DeleteStream(stream);
    // Deleting a null stream is allowed and does nothing, so callers need no check of their own.
    physics->DeleteStream(nullptr);
    physics->ReleaseConvexMesh(convex);

    PhysicsMemoryStream own(nullptr, 0);
    // The opaque stream type stands for a PhysicsMemoryStream, so a caller can pass its own. This
    // one starts with no capacity and grows as cooking writes to it.
    EXPECT_TRUE(physics->CookMesh(*mesh, kPhysicsTriangleMesh, Matrix4x4f::identity, 0, reinterpret_cast<PhysicsCookedStream*>(&own)));
    EXPECT_GT(own.GetLength(), 0u);
    // A failed cooking still hands a stream over.
    Mesh* empty = MakeMesh({}, {});
    PhysicsCookedStream* nothing = physics->CookMeshToStream(*empty, kPhysicsTriangleMesh);
    // Failure shows only when a mesh is made from the stream, not in a null stream. The caller
    // still has to delete it.
    ASSERT_NE(nothing, nullptr);
    EXPECT_EQ(physics->CreateMeshFromStream(kPhysicsTriangleMesh, nothing), nullptr);
    physics->DeleteStream(nothing);
    EXPECT_EQ(GetPhysicsSDK()->getNbConvexMeshes(), 0);
    EXPECT_EQ(CountOf(console.Text(), "PhysicsSDK::createTriangleMesh: the stream holds no cooked mesh of this kind"), 2u);
}

TEST_F(MeshColliderTest, UnscaledCollidersShareTheMeshesKitMeshAndScaledOnesOwnTheirs)
{
    Mesh* mesh = MakeMesh(kQuad, kQuadTriangles);
    MeshCollider& first = ColliderOf(mesh, "first");
    MeshCollider& second = ColliderOf(mesh, "second");
    ASSERT_NE(first.GetShape(), nullptr);
    ASSERT_NE(second.GetShape(), nullptr);
    TriangleMesh* shared = first.GetShape()->getTriangleMesh();
    // The shared kit mesh is kept in the mesh's collision data and not in either collider. Both
    // shapes point to it, so two colliders cost a single cooking.
    EXPECT_EQ(shared, reinterpret_cast<TriangleMesh*>(mesh->GetCollisionData().GetTriangleMesh()));
    EXPECT_EQ(second.GetShape()->getTriangleMesh(), shared);
    EXPECT_TRUE(first.UsesSharedKitMesh());
    EXPECT_EQ(GetPhysicsSDK()->getNbTriangleMeshes(), 1);
    DestroyObjectChecked(&first);
    // The count follows the shapes using the kit mesh: with the first collider gone, one reference
    // remains, that of the second.
    EXPECT_EQ(shared->getReferenceCount(), 1);
    EXPECT_EQ(GetPhysicsSDK()->getNbTriangleMeshes(), 1);

    // Scaled: a mesh of its own with the scale baked in, cooked again on each scale change.
    Transform* transform = second.GetGameObject()->GetTransform();
    transform->SetLocalScale(Vector3f(3, 1, 3));
    ASSERT_NE(second.GetShape(), nullptr);
    EXPECT_FALSE(second.UsesSharedKitMesh());
    EXPECT_FLOAT_EQ(std::fabs(second.GetShape()->getTriangleMesh()->getPoints()[0]), 3.0f);
    // Two exist now: the collider's own and the shared one, which the mesh keeps although no shape
    // uses it any more.
    EXPECT_EQ(GetPhysicsSDK()->getNbTriangleMeshes(), 2);
    transform->SetLocalScale(Vector3f(5, 1, 5));
    EXPECT_FLOAT_EQ(std::fabs(second.GetShape()->getTriangleMesh()->getPoints()[0]), 5.0f);
    // Still two after another scale change, so the copy cooked for scale 3 was released when the
    // one for scale 5 took its place.
    EXPECT_EQ(GetPhysicsSDK()->getNbTriangleMeshes(), 2);
    // Back to no scale: the shared one again, the owned one given back.
    transform->SetLocalScale(Vector3f(1, 1, 1));
    EXPECT_TRUE(second.UsesSharedKitMesh());
    EXPECT_EQ(second.GetShape()->getTriangleMesh(), shared);
    EXPECT_EQ(GetPhysicsSDK()->getNbTriangleMeshes(), 1);

    // The shape is a real floor for rays.
    PhysicsRaycastHit hit;
    // Starts two units above the floor and points straight down, so a hit at distance 2 lies on
    // the plane y = 0. The first collider is gone; only the second can be hit.
    EXPECT_TRUE(manager->Raycast(Vector3f(0.5f, 2, 0.5f), Vector3f(0, -1, 0), hit, 0xFFFFFFFFu, 10.0f));
    EXPECT_NEAR(hit.distance, 2.0f, 1e-4f);
}

TEST_F(MeshColliderTest, SettingTheSharedMeshStoresWhatDiffersAndRebuildsWhatIsNotInUse)
{
    Mesh* a = MakeMesh(kQuad, kQuadTriangles);
    Mesh* b = MakeMesh({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {0, 1, 2});
    MeshCollider& collider = ColliderOf(a);
    // Kept to tell a rebuild from no change: setting the same mesh again must leave this very
    // shape in place.
    physicskit::Shape* shape = collider.GetShape();
    ASSERT_NE(shape, nullptr);
    collider.SetSharedMesh(PPtr<Mesh>(a));
    EXPECT_EQ(collider.GetShape(), shape) << "the same mesh again changes nothing";

    collider.SetSharedMesh(PPtr<Mesh>(b));
    ASSERT_NE(collider.GetShape(), nullptr);
    // The two meshes differ in vertex count, 4 for a and 3 for b, so the count tells which one a
    // shape was built from.
    EXPECT_EQ(collider.GetShape()->getTriangleMesh()->getNbVertices(), 3);
    EXPECT_EQ(collider.GetMeshInUseID(), b->GetInstanceID());

    // Disabled: only stored. Setting back the mesh of the released shape is stored too, so
    // enabling builds from it.
    collider.SetEnabled(false);
    // The last shape was built from b. While disabled, the stored mesh goes to a, b and a again,
    // and enabling must follow the stored mesh and not the one last in use.
    collider.SetSharedMesh(PPtr<Mesh>(a));
    EXPECT_EQ(collider.GetShape(), nullptr);
    collider.SetSharedMesh(PPtr<Mesh>(b));
    collider.SetSharedMesh(PPtr<Mesh>(a));
    EXPECT_EQ(collider.GetSharedMeshID(), a->GetInstanceID());
    collider.SetEnabled(true);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->getTriangleMesh()->getNbVertices(), 4);
    EXPECT_EQ(collider.GetMeshInUseID(), a->GetInstanceID());
}

TEST_F(MeshColliderTest, ReloadingWithOtherFlagsRebuildsAndTheMeshGoingAwayReleasesTheShape)
{
    Mesh* mesh = MakeMesh(kQuad, kQuadTriangles);
    // The scale makes the collider own its kit mesh, and the mesh itself never cooks a shared one.
    // That is why the triangle mesh count can fall to zero after the switch to convex.
    MeshCollider& collider = ColliderOf(mesh, "floor", Vector3f(2, 2, 2));
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->getType(), physicskit::kShapeMesh);

    collider.SetConvex(true);
    collider.SetSmoothSphereCollisions(true);
    // Reloading compares the settings with the shape that exists. The triangle shape no longer
    // fits, so it is released along with its kit mesh and a convex one is made with the new flags.
    collider.AwakeAfterLoad(kDidLoadFromSerializedCopy);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetShape()->getType(), physicskit::kShapeConvex);
    EXPECT_EQ(collider.GetShape()->getMeshFlags(), uint32_t(physicskit::kMeshSmoothSphereCollisions));
    EXPECT_EQ(GetPhysicsSDK()->getNbTriangleMeshes(), 0);
    EXPECT_EQ(GetPhysicsSDK()->getNbConvexMeshes(), 1);

    // The collider has to drop its shape together with the mesh, and its own convex kit mesh goes
    // with it, as the count of zero shows.
    DeleteObject(mesh);
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_EQ(GetPhysicsSDK()->getNbConvexMeshes(), 0);
    // Without its mesh the collider stays without a shape, silently.
    ConsoleCapture console;
    // Moving the object gives the collider a reason to look at its shape again. It must neither
    // build one from the deleted mesh nor report anything.
    collider.GetGameObject()->GetTransform()->SetPosition(Vector3f(1, 0, 0));
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetMeshInUseID(), 0);
    EXPECT_EQ(console.Text(), "");
}

TEST_F(MeshColliderTest, AnAddedColliderTakesItsMeshFilterMesh)
{
    Mesh* mesh = MakeMesh(kQuad, kQuadTriangles);
    GameObject& gameObject = xformtest::MakeGameObject("filtered");
    MeshFilter& filter = static_cast<MeshFilter&>(xformtest::AddComponent(gameObject, MeshFilter::kClassID));
    // The filter needs its mesh before the collider is added, because the collider takes it over
    // at that moment.
    filter.SetSharedMesh(PPtr<Mesh>(mesh));
    MeshCollider& collider = AddCollider<MeshCollider>(gameObject);
    EXPECT_EQ(collider.GetSharedMeshID(), mesh->GetInstanceID());
    EXPECT_NE(collider.GetShape(), nullptr);
    EXPECT_FALSE(collider.GetConvex());
    // Other areas read the mesh through the module interface; anything else has none.
    EXPECT_EQ(GetPhysicsModuleInterface()->GetMeshColliderMeshID(collider), mesh->GetInstanceID());
    // The query accepts components of other classes and answers 0 for them, so callers need not
    // check the type first.
    EXPECT_EQ(GetPhysicsModuleInterface()->GetMeshColliderMeshID(filter), 0);
}
} // namespace

namespace
{
TEST_F(MeshColliderTest, AConvexMeshBodyRestsOnAMeshFloorAndKeepsItsKitMeshWhenItsShapeIsRebuilt)
{
    Mesh* floorMesh = MakeMesh({{-10, 0, -10}, {-10, 0, 10}, {10, 0, 10}, {10, 0, -10}}, kQuadTriangles);
    ColliderOf(floorMesh, "floor");
    const float h = 0.5f;
    // The cube has half-edges of 0.5 and twelve triangles over eight shared corners. Scaled by 2,
    // its half height is 1.
    Mesh* cubeMesh = MakeMesh({{-h, -h, -h}, {h, -h, -h}, {-h, h, -h}, {h, h, -h}, {-h, -h, h}, {h, -h, h}, {-h, h, h}, {h, h, h}},
                              {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4, 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5});
    GameObject& cubeObject = xformtest::MakeGameObject("cube");
    cubeObject.GetTransform()->SetPosition(Vector3f(0, 3, 0));
    // Scaled, so the collider owns its cooked hull.
    cubeObject.GetTransform()->SetLocalScale(Vector3f(2, 2, 2));
    MeshCollider& cube = AddCollider<MeshCollider>(cubeObject);
    // Set before the mesh, so the first cooking already makes a hull. No triangle mesh of the cube
    // is ever made, and the floor's stays the only one counted at the end.
    cube.SetConvex(true);
    cube.SetSharedMesh(PPtr<Mesh>(cubeMesh));
    // Added after the collider, so the existing shape has to end up on the body's dynamic actor;
    // the check on the actor below confirms it.
    Rigidbody& body = static_cast<Rigidbody&>(xformtest::AddComponent(cubeObject, Rigidbody::kClassID));
    ASSERT_NE(cube.GetShape(), nullptr);
    ASSERT_TRUE(cube.GetShape()->getActor().isDynamic());
    ConvexMesh* hull = cube.GetShape()->getConvexMesh();
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(hull->getNbVertices(), 8);

    // Three seconds are ample: the cube drops from a centre height of 3 to 1, which takes about
    // 0.64 s, and has the rest of the time to settle. It must come to rest with its centre at its
    // half height, 2 * h = 1.
    for (int i = 0; i < 150; ++i)
        PhysicsFixedStep();
    EXPECT_NEAR(cubeObject.GetTransform()->GetPosition().y, 2 * h, 0.05f);

    // A new shape on the body around the same kit mesh: nothing cooked, nothing released.
    body.SetCollisionDetectionMode(1);
    ASSERT_NE(cube.GetShape(), nullptr);
    // The same pointer proves that the hull was handed from the old shape to the new one. Released
    // with the old shape, it would have left the new one without a mesh.
    EXPECT_EQ(cube.GetShape()->getConvexMesh(), hull);
    EXPECT_FALSE(cube.UsesSharedKitMesh());
    EXPECT_EQ(GetPhysicsSDK()->getNbConvexMeshes(), 1);
    EXPECT_EQ(GetPhysicsSDK()->getNbTriangleMeshes(), 1);
}
} // namespace

namespace
{
TEST_F(MeshColliderTest, MeshesCookedOnTheLoadingThreadAreSharedAndMeshesOutlivingTheModuleGiveThemBack)
{
    Mesh* mesh = MakeMesh(kQuad, kQuadTriangles);
    // Both uses are marked, so loading prepares a triangle mesh and a convex mesh in one go.
    mesh->SetMeshUsageFlags(kMeshUsedByNonConvexCollider | kMeshUsedByConvexCollider);
    std::thread loader([mesh] { mesh->AwakeAfterThreadedLoad(); });
    // The thread is joined before the mesh is touched again, so nothing here runs at the same time
    // as the cooking. The thread leaves only cooked streams; the kit meshes are made from them by
    // the AwakeFromLoad call that follows on this thread.
    loader.join();
    EXPECT_TRUE(mesh->GetCollisionData().HasPendingStreams());
    mesh->GetCollisionData().AwakeFromLoad(kDidLoadThreaded);
    ASSERT_NE(mesh->GetCollisionData().GetTriangleMesh(), nullptr);
    ASSERT_NE(mesh->GetCollisionData().GetConvexMesh(), nullptr);
    EXPECT_EQ(GetPhysicsSDK()->getNbTriangleMeshes(), 1);
    EXPECT_EQ(GetPhysicsSDK()->getNbConvexMeshes(), 1);
    MeshCollider& collider = ColliderOf(mesh);
    ASSERT_NE(collider.GetShape(), nullptr);
    // The collider uses the kit mesh made while loading instead of cooking a new one.
    EXPECT_EQ(collider.GetShape()->getTriangleMesh(), reinterpret_cast<TriangleMesh*>(mesh->GetCollisionData().GetTriangleMesh()));

    // The module shuts down first: the mesh's kit meshes go back while the kit is there.
    CleanupPhysicsModule();
    EXPECT_EQ(mesh->GetCollisionData().GetTriangleMesh(), nullptr);
    EXPECT_EQ(mesh->GetCollisionData().GetConvexMesh(), nullptr);
    EXPECT_EQ(collider.GetShape(), nullptr);
    // Started again for the fixture's own shut-down.
    InitializePhysicsModule();
}
} // namespace
