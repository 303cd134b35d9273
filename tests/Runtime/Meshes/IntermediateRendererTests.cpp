/*
 * Checks renderers that are created for a single draw request and queued either on one camera or
 * on the scene. The tests create them through the draw functions, then read back the stored
 * settings, the list counts and the calls recorded by the test device. Renderers come from named
 * pools whose usage counts serve as a leak check, so the lists must be emptied before those counts
 * are compared with zero.
 */
#include <gtest/gtest.h>
#include "Runtime/Meshes/IntermediateRenderer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RendererScene.h"
#include "tests/support/RenderingTestSupport.h"

namespace
{
class IntermediateRendererTest : public rendertest::RenderingTest
{
protected:
    void SetUp() override
    {
        // The classes are registered before the base set-up and initialised after it; TearDown
        // mirrors this by cleaning up the class after the base tear-down.
        rendertest::RegisterMeshRendererClasses();
        rendertest::RenderingTest::SetUp();
        rendertest::InitializeMeshRendererClasses();
    }

    void TearDown() override
    {
        GetRendererScene().ClearIntermediateRenderers();
        rendertest::RenderingTest::TearDown();
        MeshRenderer::CleanupClass();
        // Runs for each test in the fixture, so a renderer that outlives its list fails the test
        // that leaked it.
        EXPECT_EQ(0, GetIntermediateRendererPoolUsage("MeshIntermediateRenderer"));
        EXPECT_EQ(0, GetIntermediateRendererPoolUsage("MeshIntermediateRendererWithDistanceSortingOrder"));
    }

    Mesh* TwoSubMeshes()
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
        const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        mesh->SetVertices(positions, 3);
        // Both sub-meshes use the same triangle, which makes 0 and 1 the valid sub-mesh indices
        // for the range checks.
        mesh->SetSubMeshCount(2, false);
        const uint32_t triangle[3] = {0, 1, 2};
        EXPECT_TRUE(mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles));
        EXPECT_TRUE(mesh->SetIndices(triangle, 3, 1, kPrimitiveTriangles));
        return mesh;
    }

    static Matrix4x4f Identity()
    {
        Matrix4x4f m;
        m.SetIdentity();
        return m;
    }
};
} // namespace

TEST_F(IntermediateRendererTest, NullMeshDrawsNothingWithAZeroBox)
{
    MeshIntermediateRenderer* renderer = DrawMeshIntermediate(Identity(), nullptr, PPtr<Material>(), 0, true, true, 0, nullptr);
    EXPECT_EQ(Vector3f(0, 0, 0), renderer->GetCachedWorldAABB().GetExtent());
    EXPECT_TRUE(renderer->IsVisibleFlag());
    EXPECT_FALSE(renderer->IsTransformDirty());
    // Drops calls recorded so far, so that the empty list below speaks for Render alone.
    device.ClearCalls();
    ChannelAssigns channels;
    renderer->Render(0, &channels);
    EXPECT_TRUE(device.Calls().empty());
    // A renderer without a mesh is still queued; with no camera given it goes to the scene's list.
    EXPECT_EQ(1u, GetRendererScene().GetIntermediateRenderers().GetRendererCount());
}

TEST_F(IntermediateRendererTest, ArgumentsOutOfRangeFallBack)
{
    Mesh* mesh = TwoSubMeshes();
    // These are the values just outside the valid range 0 to 1, and both fall back to sub-mesh 0.
    // The next check shows that a valid 1 is kept.
    for (int subMesh : {-1, 2})
        EXPECT_EQ(0, DrawMeshIntermediate(Identity(), mesh, PPtr<Material>(), 3, false, false, subMesh, nullptr)->GetSubsetIndex(0));
    EXPECT_EQ(1, DrawMeshIntermediate(Identity(), mesh, PPtr<Material>(), 3, false, false, 1, nullptr)->GetSubsetIndex(0));
    // 32 is out of range for a layer and becomes 0. The list node carries its own layer value, so
    // it is checked as well; the newest renderer is the last node.
    MeshIntermediateRenderer* layered = DrawMeshIntermediate(Identity(), mesh, PPtr<Material>(), 32, false, false, 0, nullptr);
    EXPECT_EQ(0, layered->GetLayer());
    const IntermediateRenderers& list = GetRendererScene().GetIntermediateRenderers();
    EXPECT_EQ(0, list.GetNodes()[list.GetRendererCount() - 1].layer);

    Matrix4x4f scaled;
    scaled.SetScale(Vector3f(2, 2, 2));
    EXPECT_FLOAT_EQ(0.5f, DrawMeshIntermediate(scaled, mesh, PPtr<Material>(), 0, false, false, 0, nullptr)->GetInverseScale());
    // A scale this close to one counts as no scale. The plain inverse of either changed factor
    // would miss 1.0 by more than EXPECT_FLOAT_EQ allows.
    scaled.SetScale(Vector3f(1.000001f, 0.999995f, 1.0f));
    EXPECT_FLOAT_EQ(1.0f, DrawMeshIntermediate(scaled, mesh, PPtr<Material>(), 0, false, false, 0, nullptr)->GetInverseScale());
    EXPECT_EQ(7, CreateMeshIntermediateRendererSorted(Identity(), mesh, 7, mesh->GetBounds(), PPtr<Material>(), 0, false, false, 0, nullptr)
                     ->GetDistanceSortingOrder());
}

TEST_F(IntermediateRendererTest, CameraListAndMeshDeath)
{
    Camera& camera = MakeCamera("camera");
    Mesh* mesh = TwoSubMeshes();
    MeshIntermediateRenderer* a = DrawMeshIntermediate(Identity(), mesh, PPtr<Material>(), 0, false, false, 0, &camera);
    MeshIntermediateRenderer* b = DrawMeshIntermediate(Identity(), mesh, PPtr<Material>(), 0, false, false, 0, nullptr);
    // The renderer given a camera is in that camera's list alone, yet both count in the same pool.
    EXPECT_EQ(1u, camera.GetIntermediateRenderers().GetRendererCount());
    EXPECT_EQ(1u, GetRendererScene().GetIntermediateRenderers().GetRendererCount());
    EXPECT_EQ(2, GetIntermediateRendererPoolUsage("MeshIntermediateRenderer"));
    // The mesh dies first: both forget it; clearing the lists afterwards unlinks nothing twice.
    DeleteObject(mesh);
    EXPECT_EQ(nullptr, a->GetMesh());
    EXPECT_EQ(nullptr, b->GetMesh());
    // Emptying the lists destroys the renderers, so a and b must not be used from here on. Each
    // list holds one of the two, and the pool reaches 0 only after both are emptied.
    camera.GetIntermediateRenderers().Truncate(0);
    GetRendererScene().ClearIntermediateRenderers();
    EXPECT_EQ(0, GetIntermediateRendererPoolUsage("MeshIntermediateRenderer"));
}
