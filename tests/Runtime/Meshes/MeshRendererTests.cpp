/*
 * Checks how a MeshRenderer finds the mesh it draws and when draws are joined into static or
 * dynamic batches. The tests build small meshes, hand them over through a MeshFilter or directly
 * to the renderer, and read back the cached mesh, the scaled copy, the bounds or the static batch
 * index. For batching, two free functions set up a pair of instances, send them through
 * RenderMultiple on a recording device and return how many batches it began, so the limits are
 * tested by the calls that reach the device.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Primitives.h"
#include "Runtime/GfxDevice/BatchRenderer.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/FieldRenames.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Transform/Transform.h"
#include "tests/support/RenderingTestSupport.h"

namespace
{
class MeshRendererTest : public rendertest::RenderingTest
{
protected:
    // Registration comes before the base setup and initialization after it. Teardown goes the
    // other way: the base first, the class cleanup last.
    void SetUp() override
    {
        rendertest::RegisterMeshRendererClasses();
        rendertest::RenderingTest::SetUp();
        rendertest::InitializeMeshRendererClasses();
    }

    void TearDown() override
    {
        rendertest::RenderingTest::TearDown();
        MeshRenderer::CleanupClass();
    }

    // Two triangles: submesh 0 in x 0..1, submesh 1 in x 4..5.
    Mesh* MakeTwoPartMesh()
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
        const Vector3f positions[6] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {4, 0, 0}, {5, 0, 0}, {4, 1, 0}};
        mesh->SetVertices(positions, 6);
        mesh->SetSubMeshCount(2, false);
        // Indices count from the start of the mesh's vertices, not from the submesh, so the second
        // triangle uses 3, 4, 5.
        const uint32_t a[3] = {0, 1, 2}, b[3] = {3, 4, 5};
        EXPECT_TRUE(mesh->SetIndices(a, 3, 0, kPrimitiveTriangles));
        EXPECT_TRUE(mesh->SetIndices(b, 3, 1, kPrimitiveTriangles));
        return mesh;
    }

    GameObject& MakeObject(const char* name) { return xformtest::MakeGameObject(name, nullptr, false); }
};

TEST_F(MeshRendererTest, FilterAndRendererInEitherOrderShareTheMesh)
{
    Mesh* mesh = MakeTwoPartMesh();
    // Both orders must end alike. With the filter first, the renderer has to pick up the mesh when
    // it is added; with the renderer first, SetSharedMesh on the filter has to pass it to a
    // renderer already there.
    for (bool filterFirst : {true, false})
    {
        GameObject& gameObject = MakeObject(filterFirst ? "filter first" : "renderer first");
        MeshFilter* filter = nullptr;
        MeshRenderer* renderer = nullptr;
        if (filterFirst)
        {
            filter = static_cast<MeshFilter*>(&xformtest::AddComponent(gameObject, MeshFilter::kClassID));
            filter->SetSharedMesh(PPtr<Mesh>(mesh));
            renderer = static_cast<MeshRenderer*>(&xformtest::AddComponent(gameObject, MeshRenderer::kClassID));
        }
        else
        {
            renderer = static_cast<MeshRenderer*>(&xformtest::AddComponent(gameObject, MeshRenderer::kClassID));
            filter = static_cast<MeshFilter*>(&xformtest::AddComponent(gameObject, MeshFilter::kClassID));
            filter->SetSharedMesh(PPtr<Mesh>(mesh));
        }
        EXPECT_EQ(mesh, renderer->GetCachedMesh()) << filterFirst;
        EXPECT_EQ(mesh->GetRuntimeMeshIndex(), uint32_t(renderer->GetMeshSortingID()));
    }
    // Checks that a rename is registered for the field, not which old name it holds.
    EXPECT_NE(nullptr, GetFieldRenames("MeshFilter", "m_Mesh")) << "data naming the field \"m_LodMesh\" reads into m_Mesh";

    // A deleted mesh leaves the renderer without one.
    GameObject& gameObject = MakeObject("deleted");
    MeshRenderer& renderer = static_cast<MeshRenderer&>(xformtest::AddComponent(gameObject, MeshRenderer::kClassID));
    Mesh* doomed = MakeTwoPartMesh();
    renderer.SetSharedMesh(PPtr<Mesh>(doomed));
    // The renderer still refers to the mesh at this point, so its cached pointer must become null
    // and not dangle.
    DeleteObject(doomed);
    EXPECT_EQ(nullptr, renderer.GetCachedMesh());
    DeleteObject(mesh);
}

TEST_F(MeshRendererTest, NonUniformScaleDrawsAScaledCopyFreedAtUniformScale)
{
    Mesh* mesh = MakeTwoPartMesh();
    GameObject& gameObject = MakeObject("scaled");
    MeshRenderer& renderer = static_cast<MeshRenderer&>(xformtest::AddComponent(gameObject, MeshRenderer::kClassID));
    renderer.SetSharedMesh(PPtr<Mesh>(mesh));
    // Doubling y alone makes the scale non-uniform, which calls for a copy. The scale of 3 on each
    // axis further down is larger but uniform, and draws the original mesh.
    gameObject.GetTransform()->SetLocalScale(Vector3f(1.0f, 2.0f, 1.0f));
    Mesh* drawn = renderer.GetMeshUsedForRendering();
    ASSERT_NE(mesh, drawn);
    EXPECT_TRUE(renderer.HasScaledMesh());
    // The triangle of height 1 is 2 high in the copy.
    EXPECT_FLOAT_EQ(2.0f, drawn->GetVertexData().GetVector3ChannelIterator(kShaderChannelVertex)[2].y);
    EXPECT_EQ(drawn, renderer.GetMeshUsedForRendering()) << "an unchanged scale keeps the copy";
    gameObject.GetTransform()->SetLocalScale(Vector3f(3.0f, 3.0f, 3.0f));
    EXPECT_EQ(mesh, renderer.GetMeshUsedForRendering());
    EXPECT_FALSE(renderer.HasScaledMesh());
    DeleteObject(&gameObject);
    DeleteObject(mesh);
}

// The facts read in one call answer what the single queries answer, through a missing mesh, a
// plain one, a scaled copy being made and kept, and a static batch.
TEST_F(MeshRendererTest, MeshFactsMatchTheSingleQueries)
{
    Mesh* mesh = MakeTwoPartMesh();
    GameObject& gameObject = MakeObject("facts");
    MeshRenderer& renderer = static_cast<MeshRenderer&>(xformtest::AddComponent(gameObject, MeshRenderer::kClassID));
    renderer.SetMaterialCount(2);
    // Returns the mesh found, for the caller to check. The fields start at -1 so that one left
    // unwritten is noticed wherever the getter answers something else.
    const auto expectFactsMatch = [&renderer](const char* step) {
        RendererMeshFacts facts;
        facts.meshSortingID = -1;
        facts.staticBatchIndex = -1;
        // Comes before the single queries, so after a scale change it is GetMeshFacts that has to
        // make the copy, and GetMeshUsedForRendering must then return the same one.
        renderer.GetMeshFacts(facts);
        EXPECT_EQ(renderer.GetMeshSortingID(), facts.meshSortingID) << step;
        EXPECT_EQ(renderer.GetStaticBatchIndex(), facts.staticBatchIndex) << step;
        EXPECT_EQ(renderer.GetMeshUsedForRendering(), facts.plainDrawMesh) << step;
        return facts.plainDrawMesh;
    };
    EXPECT_EQ(nullptr, expectFactsMatch("no mesh"));
    renderer.SetSharedMesh(PPtr<Mesh>(mesh));
    EXPECT_EQ(mesh, expectFactsMatch("plain"));
    gameObject.GetTransform()->SetLocalScale(Vector3f(1.0f, 2.0f, 1.0f));
    Mesh* copy = expectFactsMatch("scaled copy made");
    EXPECT_NE(mesh, copy);
    EXPECT_EQ(copy, expectFactsMatch("scaled copy kept"));
    gameObject.GetTransform()->SetLocalScale(Vector3f(1.0f, 1.0f, 1.0f));
    // Setting subset indices puts the renderer in a static batch, seen as a batch index other than
    // 0.
    renderer.SetSubsetIndex(0, 1);
    renderer.SetSubsetIndex(1, 0);
    EXPECT_NE(0, renderer.GetStaticBatchIndex());
    expectFactsMatch("static batch");
    DeleteObject(&gameObject);
    DeleteObject(mesh);
}

TEST_F(MeshRendererTest, StaticBatchBoundsSkipSubsetIndicesBeyondTheMesh)
{
    Mesh* mesh = MakeTwoPartMesh();
    GameObject& gameObject = MakeObject("batched");
    MeshRenderer& renderer = static_cast<MeshRenderer&>(xformtest::AddComponent(gameObject, MeshRenderer::kClassID));
    // Three slots on a mesh of two submeshes: slots 0 and 2 will name submesh 1, and slot 1 an
    // index out of range.
    renderer.SetMaterialCount(3);
    renderer.SetSharedMesh(PPtr<Mesh>(mesh));
    renderer.SetSubsetIndex(0, 1);
    renderer.SetSubsetIndex(1, 7); // names no submesh: adds nothing
    renderer.SetSubsetIndex(2, 1);
    renderer.UpdateLocalAABB();
    EXPECT_EQ(mesh->GetInstanceID(), renderer.GetStaticBatchIndex());
    const AABB& box = renderer.GetLocalAABB();
    // Submesh 1 spans x 4..5, so centre 4.5 and extent 0.5. Had submesh 0 been counted too, x 0..5
    // would give 2.5 for both.
    EXPECT_FLOAT_EQ(4.5f, box.GetCenter().x);
    EXPECT_FLOAT_EQ(0.5f, box.GetExtent().x);

    // A new mesh takes the renderer out of its static batch.
    renderer.SetSharedMesh(PPtr<Mesh>(MakeTwoPartMesh()));
    EXPECT_TRUE(renderer.GetSubsetIndices().empty());
    EXPECT_EQ(0, renderer.GetStaticBatchIndex());
    // The second mesh was made inside the SetSharedMesh call, so it is reached through the
    // renderer, and has to be fetched before the object is deleted.
    Mesh* second = renderer.GetCachedMesh();
    DeleteObject(&gameObject);
    DeleteObject(second);
    DeleteObject(mesh);
}

TEST_F(MeshRendererTest, DynamicBatchingLimits)
{
    Mesh* mesh = MakeTwoPartMesh();
    const uint32_t fourChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelColor) |
                                  (1u << kShaderChannelTexCoord0);
    struct Case
    {
        uint32_t vertices;
        uint32_t channels;
        bool batches;
    };
    // Two limits meet here. With four channels, 225 vertices pass at 225 * 4 = 900 and 226 fail at
    // 904. With one channel 300 pass, yet 301 fail although the product is far below 900, so the
    // vertex count has a cap of its own.
    const Case cases[] = {{225, fourChannels, true}, {226, fourChannels, false}, {300, 1u, true}, {301, 1u, false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.batches, MeshRenderer::CanDynamicBatch(*mesh, c.channels, c.vertices)) << c.vertices;
    // Three vertices with one channel are within both limits, so the refusal comes from the stream
    // compression.
    mesh->SetStreamCompression(1);
    EXPECT_FALSE(MeshRenderer::CanDynamicBatch(*mesh, 1u, 3));
    DeleteObject(mesh);
}

// Two static-batched renderers of one mesh whose submeshes hold `first` and `second` indices
// (one triangle repeated) are drawn through RenderMultiple; returns how many static batches began.
int StaticBatchesFor(RecordingGfxDevice& device, uint32_t first, uint32_t second)
{
    Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->SetVertices(positions, 3);
    mesh->SetSubMeshCount(2, false);
    for (int sub = 0; sub < 2; sub++)
    {
        // Repeating 0, 1, 2 reaches large index counts with three vertices; the limit under test
        // counts indices, not distinct triangles.
        std::vector<uint32_t> indices(sub == 0 ? first : second);
        for (size_t i = 0; i < indices.size(); i++)
            indices[i] = uint32_t(i % 3);
        EXPECT_TRUE(mesh->SetIndices(indices.data(), uint32_t(indices.size()), uint32_t(sub), kPrimitiveTriangles));
    }
    BatchInstanceData instances[2];
    for (int i = 0; i < 2; i++)
    {
        GameObject& gameObject = xformtest::MakeGameObject(i == 0 ? "a" : "b", nullptr, false);
        MeshRenderer& renderer = static_cast<MeshRenderer&>(xformtest::AddComponent(gameObject, MeshRenderer::kClassID));
        renderer.SetMaterialCount(1);
        renderer.SetSharedMesh(PPtr<Mesh>(mesh));
        // Has to follow SetSharedMesh, since a new mesh clears the subset indices and ends the
        // static batch.
        renderer.SetSubsetIndex(0, i);
        instances[i].xform.SetIdentity();
        instances[i].renderer = &renderer;
        instances[i].subsetIndex = i;
        instances[i].xformType = 0;
    }
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    // Drops the calls recorded during the setup, so the count returned comes from RenderMultiple
    // alone.
    device.ClearCalls();
    MeshRenderer::RenderMultiple(instances, 2, channels);
    return device.CountCalls("BeginStaticBatching");
}

TEST_F(MeshRendererTest, StaticRunsStopAt49152Indices)
{
    EXPECT_EQ(1, StaticBatchesFor(device, 24576, 24576)) << "49,152 indices: one batch";
    // One triangle more splits the pair, and the result is 0, not 2: an instance drawn alone
    // begins no static batch.
    EXPECT_EQ(0, StaticBatchesFor(device, 24576, 24579)) << "49,155 indices: split, each drawn alone";
}

// Two renderers, each with its own mesh of `vertices` vertices, drawn through RenderMultiple
// with a pass reading four channels and dynamic batching on; returns how many dynamic batches began.
int DynamicBatchesFor(RecordingGfxDevice& device, uint32_t vertices)
{
    // A local object installed as the build settings manager. The previous one must be put back
    // before the function returns, or the manager table would point at a destroyed object.
    BuildSettings settings(kMemDefault, kCreateObjectDefault);
    settings.enableDynamicBatching = 1;
    Object* previous = GetManagerByIndex(ManagerContext::kBuildSettings);
    SetManagerByIndex(ManagerContext::kBuildSettings, &settings);
    BatchInstanceData instances[2];
    for (int i = 0; i < 2; i++)
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
        std::vector<Vector3f> positions(vertices, Vector3f(0, 0, 0));
        for (uint32_t v = 0; v < vertices; v++)
            positions[v] = Vector3f(float(v), float(v % 2), 0.0f);
        mesh->SetVertices(positions.data(), vertices);
        // Rounds up to whole triangles: 225 stays 225, while 226 gives (226 + 2) / 3 * 3 = 228.
        // The two extra indices wrap to 0 and 1 through k % vertices, so every vertex is used and
        // no index is out of range.
        std::vector<uint32_t> indices((vertices + 2) / 3 * 3);
        for (size_t k = 0; k < indices.size(); k++)
            indices[k] = uint32_t(k % vertices);
        EXPECT_TRUE(mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles));
        GameObject& gameObject = xformtest::MakeGameObject(i == 0 ? "a" : "b", nullptr, false);
        MeshRenderer& renderer = static_cast<MeshRenderer&>(xformtest::AddComponent(gameObject, MeshRenderer::kClassID));
        renderer.SetMaterialCount(1);
        renderer.SetSharedMesh(PPtr<Mesh>(mesh));
        instances[i].xform.SetIdentity();
        instances[i].renderer = &renderer;
        instances[i].subsetIndex = 0;
        instances[i].xformType = 0;
    }
    // The meshes are given positions alone, but the pass binds four channels, and the limit goes
    // by what the pass reads.
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    channels.Bind(kShaderChannelNormal, 1);
    channels.Bind(kShaderChannelColor, 2);
    channels.Bind(kShaderChannelTexCoord0, 3);
    device.ClearCalls();
    MeshRenderer::RenderMultiple(instances, 2, channels);
    SetManagerByIndex(ManagerContext::kBuildSettings, previous);
    return device.CountCalls("BeginDynamicBatching");
}

TEST_F(MeshRendererTest, DynamicRunsTakeSmallSubmeshesOnly)
{
    EXPECT_EQ(1, DynamicBatchesFor(device, 225)) << "225 vertices x 4 channels = 900";
    // 226 is below the cap of 300 vertices, so the product with the channels is what keeps this
    // pair apart.
    EXPECT_EQ(0, DynamicBatchesFor(device, 226)) << "226 x 4 = 904";
}

TEST_F(MeshRendererTest, PrimitivesGiveTheFilterItsMeshAndTheRendererItsMaterial)
{
    // The entries can be null, so both are asserted before use; an unset one ends the test here.
    const PrimitiveServices& services = GetPrimitiveServices();
    ASSERT_NE(nullptr, services.setSharedMesh);
    ASSERT_NE(nullptr, services.setMaterial);
    Mesh* mesh = MakeTwoPartMesh();
    GameObject& gameObject = MakeObject("primitive");
    MeshFilter& filter = static_cast<MeshFilter&>(xformtest::AddComponent(gameObject, MeshFilter::kClassID));
    MeshRenderer& renderer = static_cast<MeshRenderer&>(xformtest::AddComponent(gameObject, MeshRenderer::kClassID));
    services.setSharedMesh(filter, mesh->GetInstanceID());
    EXPECT_EQ(mesh->GetInstanceID(), renderer.GetSharedMesh().GetInstanceID()) << "the filter passes the mesh on";
    // Setting slot 1 on a renderer given no material count grows its list to two.
    services.setMaterial(renderer, 1234, 1);
    ASSERT_EQ(2, renderer.GetMaterialCount());
    EXPECT_EQ(1234, renderer.GetMaterial(1).GetInstanceID());
    // A component of the wrong kind is left alone.
    services.setSharedMesh(renderer, mesh->GetInstanceID());
    // No expectation follows: the two mismatched calls just have to return.
    services.setMaterial(filter, 1234, 0);
}
} // namespace
