#include <gtest/gtest.h>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Transform/Transform.h"
#include "tests/support/RenderingTestSupport.h"

namespace
{
class LocalBounds : public rendertest::RenderingTest
{
protected:
    void SetUp() override
    {
        rendertest::RegisterMeshRendererClasses();
        rendertest::RenderingTest::SetUp();
        rendertest::InitializeMeshRendererClasses();
        mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
        // One triangle spanning x 1..3, y 0..2, z 0: centre (2, 1, 0), extents (1, 1, 0).
        const Vector3f positions[3] = {{1, 0, 0}, {3, 0, 0}, {1, 2, 0}};
        mesh->SetVertices(positions, 3);
        const uint32_t indices[3] = {0, 1, 2};
        EXPECT_TRUE(mesh->SetIndices(indices, 3, 0, kPrimitiveTriangles));
    }
    void TearDown() override
    {
        for (GameObject* object : objects)
            DeleteObject(object);
        DeleteObject(mesh);
        rendertest::RenderingTest::TearDown();
        MeshRenderer::CleanupClass();
    }

    // A moved, turned and scaled object with a mesh filter and, when asked, a mesh renderer.
    GameObject& MakeObject(bool withRenderer, bool withMesh = true)
    {
        GameObject& object = xformtest::MakeGameObject("bounded", nullptr, false);
        objects.push_back(&object);
        object.GetTransform()->SetPosition(Vector3f(10, -4, 2));
        object.GetTransform()->SetRotation(Quaternionf(0.0f, 0.6f, 0.0f, 0.8f));
        object.GetTransform()->SetLocalScale(Vector3f(2, 3, 0.5f));
        MeshFilter& filter = static_cast<MeshFilter&>(xformtest::AddComponent(object, MeshFilter::kClassID));
        if (withMesh)
            filter.SetSharedMesh(PPtr<Mesh>(mesh));
        if (withRenderer)
            xformtest::AddComponent(object, MeshRenderer::kClassID);
        return object;
    }
    MeshRenderer& RendererOf(GameObject& object)
    {
        return *static_cast<MeshRenderer*>(object.FindComponentExact(MeshRenderer::kClassID));
    }

    static void ExpectBox(const AABB& box, const Vector3f& center, const Vector3f& extents, const char* what)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            EXPECT_NEAR(center[axis], box.GetCenter()[axis], 1e-4f) << what << " centre " << axis;
            EXPECT_NEAR(extents[axis], box.GetExtent()[axis], 1e-4f) << what << " extents " << axis;
        }
    }

    Mesh* mesh = nullptr;
    std::vector<GameObject*> objects;
};

TEST_F(LocalBounds, RendererOrMeshFilterOrNothing)
{
    AABB box;
    const Vector3f meshCenter(2, 1, 0), meshExtents(1, 1, 0);
    // An enabled renderer: its world matrix and the Transform's world-to-local cancel, through
    // the non-uniform scale (the renderer draws a scaled copy then).
    GameObject& drawn = MakeObject(true);
    EXPECT_TRUE(CalculateLocalAABB(drawn, box));
    ExpectBox(box, meshCenter, meshExtents, "renderer");

    // A disabled renderer, or an inactive object, falls back to the filter's mesh.
    RendererOf(drawn).SetEnabled(false);
    box = AABB(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
    EXPECT_TRUE(CalculateLocalAABB(drawn, box));
    ExpectBox(box, meshCenter, meshExtents, "disabled renderer");
    RendererOf(drawn).SetEnabled(true);
    drawn.Deactivate(0);
    EXPECT_TRUE(CalculateLocalAABB(drawn, box));
    ExpectBox(box, meshCenter, meshExtents, "inactive object");

    // No mesh and no renderer: the zero box.
    GameObject& empty = MakeObject(false, false);
    box = AABB(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
    EXPECT_FALSE(CalculateLocalAABB(empty, box));
    ExpectBox(box, Vector3f(0, 0, 0), Vector3f(0, 0, 0), "nothing");
}

TEST_F(LocalBounds, StaticallyBatchedRendererGoesThroughBothMatrices)
{
    // A batched renderer draws in its root's space: the box is the renderer's through the
    // root's matrix and back through the object's, not the mesh's own.
    GameObject& root = xformtest::MakeGameObject("root", nullptr, false);
    objects.push_back(&root);
    root.GetTransform()->SetPosition(Vector3f(10, -4, 5));
    GameObject& drawn = MakeObject(true);
    drawn.GetTransform()->SetLocalScale(Vector3f(1, 1, 1));
    drawn.GetTransform()->SetRotation(Quaternionf(0, 0, 0, 1));
    MeshRenderer& renderer = RendererOf(drawn);
    renderer.SetSubsetIndex(0, 0);
    renderer.SetStaticBatchRoot(root.GetTransform());
    AABB box;
    EXPECT_TRUE(CalculateLocalAABB(drawn, box));
    ExpectBox(box, Vector3f(2, 1, 3), Vector3f(1, 1, 0), "batched");
    EXPECT_FALSE(renderer.IsTransformDirty() || renderer.IsBoundsDirty()) << "the dirty renderer was brought up to date";
}
} // namespace
