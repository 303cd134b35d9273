/*
 * Checks when a mesh's collision shapes are cooked, shared, made stale and released, against a
 * recording physics module. The fixture installs the module before each test; a test then drives a
 * mesh and compares the module's call log, its sets of live shapes and streams, and the staleness
 * flag. In the log, the suffix 0 goes with triangle meshes and 1 with convex ones. A threaded load
 * has two halves that must run in order: a step on another thread that cooks streams, and an
 * awakening that turns them into shapes.
 */
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/BaseClasses/CollisionMeshData.h"
#include "tests/Runtime/BaseClasses/QueryTestSupport.h"

using namespace qtest;

namespace
{
typedef std::vector<std::string> Strings;

class CollisionMeshDataTest : public QueryTest
{
protected:
    void SetUp() override
    {
        QueryTest::SetUp();
        SetPhysicsModuleInterface(&physics);
    }
    void TearDown() override
    {
        // Meshes are deleted while the module is still registered.
        QueryTest::TearDown();
        // Compared after the base has deleted the meshes, so a wrong release during that deletion
        // fails the test as well.
        EXPECT_EQ(Strings(), physics.faults);
    }

    // As the loading thread does: the after-threaded-load step runs on another thread.
    static void LoadOnLoadingThread(Mesh& mesh)
    {
        // Joined before returning, so the caller can read the log without a lock, while the step
        // itself still runs off the main thread.
        std::thread loader([&mesh] { mesh.AwakeAfterThreadedLoad(); });
        loader.join();
    }

    RecordingPhysics physics;
};

TEST_F(CollisionMeshDataTest, EachKindIsCookedOnceAndShared)
{
    Mesh* mesh = NewObject<Mesh>();
    PhysicsKitMesh* convex = mesh->GetCollisionData().GetOrCreateConvexMesh(*mesh);
    ASSERT_NE(nullptr, convex);
    EXPECT_EQ(convex, mesh->GetCollisionData().GetOrCreateConvexMesh(*mesh));
    PhysicsKitMesh* triangles = mesh->GetCollisionData().GetOrCreateTriangleMesh(*mesh);
    EXPECT_EQ(triangles, mesh->GetCollisionData().GetOrCreateTriangleMesh(*mesh));
    // The convex shape was asked for first, so its cook is logged first; the two repeated requests
    // leave no entry.
    EXPECT_EQ((Strings{"FromMesh:1", "FromMesh:0"}), physics.calls);
    EXPECT_EQ(1u, physics.liveMeshes[kPhysicsTriangleMesh].count(triangles));
    EXPECT_EQ(1u, physics.liveMeshes[kPhysicsConvexMesh].count(convex));
}

TEST_F(CollisionMeshDataTest, FailedCookIsTriedAgain)
{
    Mesh* mesh = NewObject<Mesh>();
    physics.failCooking = true;
    EXPECT_EQ(nullptr, mesh->GetCollisionData().GetOrCreateTriangleMesh(*mesh));
    physics.failCooking = false;
    EXPECT_NE(nullptr, mesh->GetCollisionData().GetOrCreateTriangleMesh(*mesh));
    // A failure is not remembered: both requests reach the module, hence two equal entries.
    EXPECT_EQ((Strings{"FromMesh:0", "FromMesh:0"}), physics.calls);
}

TEST_F(CollisionMeshDataTest, GeometryChangesMakeExistingShapesStale)
{
    const struct
    {
        const char* what;
        // Whether a convex shape exists before the change. Without one there is nothing to go
        // stale: the same vertex change gives false in the first row and true in the second.
        bool cookFirst;
        void (*change)(Mesh&);
        // The two loads from disk leave the shape current, whereas a serialized copy or a default
        // awake makes it stale.
        bool stale;
    } cases[] = {
        {"vertices before any shape", false, [](Mesh& m) {
             const Vector3f position(0, 0, 0);
             m.SetVertices(&position, 1);
         }, false},
        {"vertices", true, [](Mesh& m) {
             const Vector3f position(0, 0, 0);
             m.SetVertices(&position, 1);
         }, true},
        // Room for three indices: an index change without vertices to refer to.
        {"indices", true, [](Mesh& m) { m.SetSubMeshIndices(nullptr, 3, 0, kPrimitiveTriangles, kSubMeshOnlyReserve); }, true},
        {"loaded from disk", true, [](Mesh& m) { m.AwakeAfterLoad(kDidLoadFromDisk); }, false},
        {"loaded threaded", true, [](Mesh& m) { m.AwakeAfterLoad(kDidLoadThreaded); }, false},
        {"serialized copy", true, [](Mesh& m) { m.AwakeAfterLoad(kDidLoadFromSerializedCopy); }, true},
        {"default awake", true, [](Mesh& m) { m.AwakeAfterLoad(kDefaultAwake); }, true},
        {"copy before any shape", false, [](Mesh& m) { m.AwakeAfterLoad(kDidLoadFromSerializedCopy); }, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Mesh* mesh = NewObject<Mesh>();
        EXPECT_FALSE(mesh->GetCollisionData().IsStale());
        if (c.cookFirst)
            mesh->GetCollisionData().GetOrCreateConvexMesh(*mesh);
        c.change(*mesh);
        EXPECT_EQ(c.stale, mesh->GetCollisionData().IsStale());
        // Stale data is still what the mesh hands out; colliders decide to cook their own.
        if (c.cookFirst)
        {
            EXPECT_NE(nullptr, mesh->GetCollisionData().GetConvexMesh());
        }
    }
}

TEST_F(CollisionMeshDataTest, ThreadedLoadCooksStreamsThatBecomeShapesOnAwake)
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetMeshUsageFlags(kMeshUsedByNonConvexCollider | kMeshUsedByConvexCollider);
    LoadOnLoadingThread(*mesh);
    // The triangle stream is cooked before the convex one. No shape exists until the awakening, so
    // the triangle mesh below is still null.
    EXPECT_EQ((Strings{"ToStream:0", "ToStream:1"}), physics.calls);
    EXPECT_TRUE(mesh->GetCollisionData().HasPendingStreams());
    EXPECT_EQ(nullptr, mesh->GetCollisionData().GetTriangleMesh());

    physics.calls.clear();
    mesh->AwakeAfterLoad(kDidLoadThreaded);
    // Each stream is deleted right after its shape is made, before the next stream is read.
    EXPECT_EQ((Strings{"FromStream:0", "DeleteStream", "FromStream:1", "DeleteStream"}), physics.calls);
    EXPECT_FALSE(mesh->GetCollisionData().HasPendingStreams());
    EXPECT_TRUE(physics.liveStreams.empty());
    EXPECT_FALSE(mesh->GetCollisionData().IsStale());

    // The shapes are shared from now on, without cooking.
    physics.calls.clear();
    EXPECT_EQ(1u, physics.liveMeshes[kPhysicsTriangleMesh].count(mesh->GetCollisionData().GetOrCreateTriangleMesh(*mesh)));
    EXPECT_EQ(1u, physics.liveMeshes[kPhysicsConvexMesh].count(mesh->GetCollisionData().GetOrCreateConvexMesh(*mesh)));
    EXPECT_EQ(Strings(), physics.calls);
}

TEST_F(CollisionMeshDataTest, UsageFlagsChooseWhatIsCookedInTheBackground)
{
    const struct
    {
        // The row with 1 | 8 shows that a nonzero value is not enough: bits other than the two
        // collider flags cook nothing.
        uint32_t flags;
        Strings calls;
    } cases[] = {
        {0, {}},
        {kMeshUsedByNonConvexCollider, {"ToStream:0", "FromStream:0", "DeleteStream"}},
        {kMeshUsedByConvexCollider, {"ToStream:1", "FromStream:1", "DeleteStream"}},
        {1 | 8, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flags);
        // All rows share one recorder, so the log has to start empty in each.
        physics.calls.clear();
        Mesh* mesh = NewObject<Mesh>();
        mesh->SetMeshUsageFlags(c.flags);
        LoadOnLoadingThread(*mesh);
        mesh->AwakeAfterLoad(kDidLoadThreaded);
        EXPECT_EQ(c.calls, physics.calls);
    }
}

TEST_F(CollisionMeshDataTest, ReleasingTheMeshReleasesItsShapes)
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->GetCollisionData().GetOrCreateTriangleMesh(*mesh);
    mesh->GetCollisionData().GetOrCreateConvexMesh(*mesh);
    EXPECT_TRUE(mesh->ReleaseMainThreadResources());
    EXPECT_EQ(nullptr, mesh->GetCollisionData().GetTriangleMesh());
    EXPECT_EQ(nullptr, mesh->GetCollisionData().GetConvexMesh());
    // Null pointers in the mesh would not prove a release; the module's own sets show that both
    // shapes were handed back.
    EXPECT_TRUE(physics.liveMeshes[0].empty() && physics.liveMeshes[1].empty());

    // Cooked again on the next use; destroying the mesh releases that one.
    mesh->GetCollisionData().GetOrCreateTriangleMesh(*mesh);
    // Cleared after the cook, so the log holds just what the deletion does: one triangle release,
    // and no convex one, since that kind was not cooked again.
    physics.calls.clear();
    DeleteObject(mesh);
    EXPECT_EQ((Strings{"ReleaseTriangle"}), physics.calls);
    EXPECT_TRUE(physics.liveMeshes[0].empty());
}

TEST_F(CollisionMeshDataTest, MeshDestroyedBeforeItsAwakeningDeletesItsStreams)
{
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetMeshUsageFlags(kMeshUsedByNonConvexCollider | kMeshUsedByConvexCollider);
    LoadOnLoadingThread(*mesh);
    physics.calls.clear();
    DeleteObject(mesh);
    // Streams are deleted as streams, never released as kit meshes (TearDown checks faults).
    EXPECT_EQ((Strings{"DeleteStream", "DeleteStream"}), physics.calls);
    EXPECT_TRUE(physics.liveStreams.empty());
}

TEST_F(CollisionMeshDataTest, WithoutAPhysicsModuleNothingIsCooked)
{
    // Takes out the module that SetUp installed. The recorder stays around, and its empty log at
    // the end shows that no call reached it.
    SetPhysicsModuleInterface(nullptr);
    Mesh* mesh = NewObject<Mesh>();
    mesh->SetMeshUsageFlags(kMeshUsedByNonConvexCollider | kMeshUsedByConvexCollider);
    EXPECT_EQ(nullptr, mesh->GetCollisionData().GetOrCreateTriangleMesh(*mesh));
    EXPECT_EQ(nullptr, mesh->GetCollisionData().GetOrCreateConvexMesh(*mesh));
    LoadOnLoadingThread(*mesh);
    mesh->AwakeAfterLoad(kDidLoadThreaded);
    EXPECT_FALSE(mesh->GetCollisionData().HasPendingStreams());
    const Vector3f position(1, 2, 3);
    mesh->SetVertices(&position, 1);
    // No shape was ever made, so new vertices have nothing to make stale.
    EXPECT_FALSE(mesh->GetCollisionData().IsStale());
    DeleteObject(mesh);
    EXPECT_EQ(Strings(), physics.calls);
}
} // namespace
