/*
 * Checks which passes the forward loop draws, in what order and in what batches, from recorded
 * calls and not from pixels. A table test asks the pass filter directly; the others build a shader
 * from pass text, give its materials to renderers, and send a camera through RenderCamera, which
 * updates pending renderers, culls and then renders. What was drawn is read from the renderers'
 * own subset lists, from replaced rendering hooks or from the recording device. The hooks are
 * global, so the fixture saves them before installing the loop and puts them back in TearDown.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/GfxDevice/BatchRenderer.h"
#include "Runtime/GfxDevice/RenderingSeams.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/ForwardRenderLoop.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightManager.h"
#include "Runtime/Rendering/RenderQueues.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Transform/Transform.h"
#include "tests/support/RenderingTestSupport.h"
#include "tests/support/ShaderTestSupport.h"

namespace
{
using rendertest::TestRenderer;

// Records how often it ran.
class CountingRenderable : public Renderable
{
public:
    // The cull results are ignored, since only the number of calls matters to the test.
    void RenderRenderable(const CullResults&) override { runs++; }
    int runs = 0;
};

class ForwardLoopTest : public rendertest::RenderingTest
{
protected:
    void SetUp() override
    {
        // A static local is initialised once, so the classes are registered for the first test
        // only and later ones skip the block. The class tables are built last because they depend
        // on the registrations.
        static const bool registered = [] {
            Shader::RegisterClass();
            Material::RegisterClass();
            Texture::RegisterClass();
            RenderTexture::RegisterClass();
            SetClassCallbacks(Light::kClassID, &Light::RegisterClass, nullptr, nullptr, nullptr);
            BuildClassTables();
            return true;
        }();
        (void)registered;
        rendertest::RenderingTest::SetUp();
        Tintforge::ShaderSystemInit();
        GlobalKeywordSet.Reset();
        Light::InitializeClass();
        BuildMessageHandlerTables();
        CreateLightManager();
        // Saved before the loop is installed, so that TearDown undoes whatever the installation or
        // a test changes in the hooks.
        m_PreviousHooks = GetRenderingHooks();
        InstallForwardRenderLoop();
    }

    void TearDown() override
    {
        // Hooks replaced by a test are dropped before anything is torn down. The light manager is
        // destroyed after the base TearDown, so it still exists while that runs.
        GetRenderingHooks() = m_PreviousHooks;
        rendertest::RenderingTest::TearDown();
        DestroyLightManager();
        GlobalKeywordSet.Reset();
    }

    // Passes are joined into a single SubShader. Support isn't checked here, so a test that
    // depends on it asserts it itself.
    Shader* NewShader(const std::string& passes)
    {
        Shader* shader = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
        shader->SetScript(EngineString(("Shader \"T\" { SubShader {\n" + passes + "} }\n").c_str()));
        return shader;
    }

    // The material count is set first because slot 0 must exist before a material goes into it.
    // The z value sets the distance that the ordering test sorts by.
    TestRenderer& RendererWith(const char* name, Material* material, float z = 5.0f)
    {
        TestRenderer& renderer = MakeRenderer(name);
        renderer.GetGameObject()->GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, z));
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(PPtr<Material>(material), 0);
        return renderer;
    }

    Light& PointLight(const char* name, const Vector3f& position)
    {
        GameObject& gameObject = xformtest::MakeGameObject(name, nullptr, false);
        gameObject.GetTransform()->SetPosition(position);
        Light& light = static_cast<Light&>(xformtest::AddComponent(gameObject, Light::kClassID));
        light.SetType(kLightKindPoint);
        // The important mode makes this a per-pixel light, the kind that gets an additive pass of
        // its own.
        light.SetRenderMode(kLightRenderImportant);
        return light;
    }

    // Pending renderers go first, so that objects created or moved since the last render are seen
    // by the cull. The results are a local that must stay alive until Render has used them.
    void RenderCamera(Camera& camera)
    {
        UpdatePendingRenderers();
        CullResults results;
        camera.Cull(results);
        camera.Render(results, kRenderFlagSetRenderTarget);
    }

    RenderingHooks m_PreviousHooks;
};

TEST(ForwardPassUsabilityTest, LightModesByPathAndLightmapping)
{
    struct Case
    {
        int lightMode;
        bool lightmapped, rgbm, vertexLit, pixelLights;
        // Feature bits the pass demands. The test passes 0 as the available set, so any bit set
        // here makes the pass unusable, as in the last case.
        uint32_t required;
        bool usable;
    };
    // Three choices are covered. Forward modes need vertexLit off, and the additive one also needs
    // pixel lights; vertex modes need it on. A lightmapped object refuses plain Vertex and takes
    // VertexLM or VertexLMRGBM according to rgbm.
    const Case cases[] = {
        {kLightModeForwardBase, false, false, false, false, 0, true},
        {kLightModeForwardAdd, false, false, false, false, 0, false},
        {kLightModeForwardAdd, false, false, false, true, 0, true},
        {kLightModeAlways, false, false, false, false, 0, true},
        {kLightModeVertex, false, false, false, false, 0, false},
        {kLightModeVertex, false, false, true, false, 0, true},
        {kLightModeVertex, true, false, true, false, 0, false},
        {kLightModeVertexLM, true, false, true, false, 0, true},
        {kLightModeVertexLM, true, true, true, false, 0, false},
        {kLightModeVertexLMRGBM, true, true, true, false, 0, true},
        {kLightModeForwardBase, false, false, true, false, 0, false},
        {kLightModeForwardBase, false, false, false, false, 1, false}, // soft vegetation not available
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.usable, IsPassUsableInForward(0, c.required, c.lightMode, c.lightmapped, c.rgbm, c.vertexLit, c.pixelLights))
            << c.lightMode << " lm " << c.lightmapped << " rgbm " << c.rgbm << " vl " << c.vertexLit;
}

TEST_F(ForwardLoopTest, BasePassOnceAndAdditivePassPerPixelLight)
{
    Shader* shader = NewShader(ProgramPass("Tags { \"LightMode\"=\"ForwardBase\" }") + ProgramPass("Tags { \"LightMode\"=\"ForwardAdd\" }"));
    ASSERT_TRUE(shader->IsSupported());
    Material* material = Material::CreateMaterial(*shader, 0);
    TestRenderer& lit = RendererWith("lit", material);
    Camera& camera = MakeCamera("cam");
    camera.SetRenderingPath(kRenderPathForward);

    RenderCamera(camera);
    // The renderer has one material slot, so every entry is subset 0 and the length of the list
    // tells how many passes were drawn.
    EXPECT_EQ(std::vector<int>{0}, lit.drawnSubsets) << "no per-pixel lights: the base pass only";

    PointLight("a", Vector3f(0, 0, 4));
    PointLight("b", Vector3f(0, 1, 5));
    // The list keeps growing across renders; without clearing, the first render's base pass would
    // be counted again.
    lit.drawnSubsets.clear();
    RenderCamera(camera);
    // Both lights stand one unit from the renderer at (0, 0, 5), so one base pass and two additive
    // passes give three entries.
    EXPECT_EQ((std::vector<int>{0, 0, 0}), lit.drawnSubsets) << "base pass, then the additive pass for each light";
}

TEST_F(ForwardLoopTest, RenderablesRunOncePerCameraAtTheirQueue)
{
    Shader* shader = NewShader(ProgramPass("Tags { \"LightMode\"=\"ForwardBase\" }"));
    Material* opaque = Material::CreateMaterial(*shader, 0);
    Material* transparent = Material::CreateMaterial(*shader, 0);
    // One material keeps the shader's own queue and the other sits at 3000, so the render has
    // draws at both ends of the queue range and a renderable run twice in one camera would show.
    transparent->SetCustomRenderQueue(3000);
    RendererWith("opaque", opaque);
    RendererWith("transparent", transparent);
    CountingRenderable projectorLike, haloLike;
    GetCameraManager().AddRenderable(&projectorLike, 2000);
    GetCameraManager().AddRenderable(&haloLike, 3000);
    Camera& camera = MakeCamera("cam");
    camera.SetRenderingPath(kRenderPathForward);
    RenderCamera(camera);
    EXPECT_EQ(1, projectorLike.runs);
    EXPECT_EQ(1, haloLike.runs);
    // The manager was given the addresses of two locals, so they must be removed before the
    // function returns and those addresses go stale.
    GetCameraManager().RemoveRenderable(&projectorLike);
    GetCameraManager().RemoveRenderable(&haloLike);
}

// The order opaque draws come in: render queue, then material slot, then material, then
// nearest first.
TEST_F(ForwardLoopTest, OpaqueDrawsGoByQueueSlotMaterialThenNearestFirst)
{
    // Static storage lets the lambda below write to the list without a capture. It also outlives
    // the test, hence the clear.
    static std::vector<std::string> s_Drawn;
    s_Drawn.clear();
    // Reporting no batch kind for any renderer makes the draws arrive one at a time through
    // renderSubset, where their order can be recorded.
    GetRenderingHooks().getRendererKind = [](BaseRenderer*) { return int(kBatchRendererNone); };
    GetRenderingHooks().renderSubset = [](BaseRenderer* renderer, int subset, const ChannelAssigns&) {
        s_Drawn.push_back(std::string(static_cast<Renderer*>(renderer)->GetName()) + "/" + std::to_string(subset));
    };
    Shader* shader = NewShader(ProgramPass("Tags { \"LightMode\"=\"ForwardBase\" }"));
    ASSERT_TRUE(shader->IsSupported());
    Material* a = Material::CreateMaterial(*shader, 0);
    Material* b = Material::CreateMaterial(*shader, 0);
    Material* late = Material::CreateMaterial(*shader, 0);
    // The late object is the nearest of all at z = 2 yet is expected last, which shows that the
    // queue outranks distance.
    late->SetCustomRenderQueue(2450);
    RendererWith("late", late, 2.0f);
    RendererWith("farA", a, 9.0f);
    RendererWith("nearB", b, 3.0f);
    RendererWith("nearA", a, 4.0f);
    // Slot 0 uses b and slot 1 uses a. Its second draw must follow all the slot 0 draws, although
    // a's other objects share its material.
    TestRenderer& twoSlots = RendererWith("twoSlots", b, 6.0f);
    twoSlots.SetMaterialCount(2);
    twoSlots.SetMaterial(PPtr<Material>(a), 1);
    Camera& camera = MakeCamera("cam");
    camera.SetRenderingPath(kRenderPathForward);
    RenderCamera(camera);

    std::vector<std::string> withA = {"nearA/0", "farA/0"};
    std::vector<std::string> withB = {"nearB/0", "twoSlots/0"};
    // Materials sort by instance ID, and the test doesn't assume which of the two is lower. If it
    // is a, the order is nearA/0, farA/0, nearB/0, twoSlots/0, twoSlots/1, late/0: farA at 9 comes
    // before nearB at 3 because material outranks distance.
    std::vector<std::string> expected = a->GetInstanceID() < b->GetInstanceID() ? withA : withB;
    const std::vector<std::string>& second = a->GetInstanceID() < b->GetInstanceID() ? withB : withA;
    expected.insert(expected.end(), second.begin(), second.end());
    expected.push_back("twoSlots/1");
    expected.push_back("late/0");
    EXPECT_EQ(expected, s_Drawn);
}

// Mesh renderers on the recording device: how the pass bits and static batching decide what
// the batch renderer hands over in one run.
class ForwardBatchingTest : public ForwardLoopTest
{
protected:
    void SetUp() override
    {
        // Registration comes before the base SetUp because that may build the class tables. The
        // hook is replaced after it, once the original hooks have been saved for TearDown.
        rendertest::RegisterMeshRendererClasses();
        ForwardLoopTest::SetUp();
        rendertest::InitializeMeshRendererClasses();
        // Every run the batch renderer hands to the mesh renderers, by its length.
        s_Runs.clear();
        // Notes the length and then passes the run on to the real function, so the device still
        // records the calls that drawing makes.
        GetRenderingHooks().meshRenderMultiple = [](const BatchInstanceData* instances, int count, const ChannelAssigns& channels) {
            s_Runs.push_back(count);
            MeshRenderer::RenderMultiple(instances, count, channels);
        };
    }

    void TearDown() override
    {
        ForwardLoopTest::TearDown();
        MeshRenderer::CleanupClass();
    }

    // Two triangles, one per submesh, side by side in front of the camera (statically batched
    // vertices are in world space: the renderers stand at the origin).
    Mesh* TwoPartMesh()
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
        const Vector3f positions[6] = {{-1, 0, 5}, {-0.5f, 0, 5}, {-1, 0.5f, 5}, {0.5f, 0, 5}, {1, 0, 5}, {0.5f, 0.5f, 5}};
        mesh->SetVertices(positions, 6);
        // The submeshes have to exist before indices are assigned to them. The second triangle's
        // indices, 3 to 5, count from the start of the shared vertex array.
        mesh->SetSubMeshCount(2, false);
        const uint32_t a[3] = {0, 1, 2}, b[3] = {3, 4, 5};
        EXPECT_TRUE(mesh->SetIndices(a, 3, 0, kPrimitiveTriangles));
        EXPECT_TRUE(mesh->SetIndices(b, 3, 1, kPrimitiveTriangles));
        return mesh;
    }

    MeshRenderer& MeshObject(const char* name, Mesh* mesh, Material* material)
    {
        GameObject& gameObject = xformtest::MakeGameObject(name, nullptr, false);
        MeshRenderer& renderer = static_cast<MeshRenderer&>(xformtest::AddComponent(gameObject, MeshRenderer::kClassID));
        // The mesh is set on the renderer directly, without a mesh filter.
        renderer.SetSharedMesh(PPtr<Mesh>(mesh));
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(PPtr<Material>(material), 0);
        return renderer;
    }

    static inline std::vector<int> s_Runs;
};

TEST_F(ForwardBatchingTest, EqualStateBatchesUnlessTheEntryHasTwoPassesAndIsNotStaticallyBatched)
{
    struct Case
    {
        bool additivePass; // a ForwardAdd pass and a per-pixel light: two passes, bit 25 on
        bool staticBatch;
        std::vector<int> runs; // runs of two or more handed to the mesh renderers
        int staticBatches;
    };
    // With one pass, two objects of equal state make one run of two. With two passes a run of two
    // is expected only when they are statically batched, and then just once, not once per pass.
    const Case cases[] = {
        {false, false, {2}, 0},
        {true, false, {}, 0},  // the second base pass breaks the batch: each drawn alone
        {true, true, {2}, 1},  // statically batched: no break, one static batch
        {false, true, {2}, 1},
    };
    for (const Case& c : cases)
    {
        std::string passes = ProgramPass("Tags { \"LightMode\"=\"ForwardBase\" }");
        if (c.additivePass)
            passes += ProgramPass("Tags { \"LightMode\"=\"ForwardAdd\" } Blend One One");
        Shader* shader = NewShader(passes);
        ASSERT_TRUE(shader->IsSupported());
        Material* material = Material::CreateMaterial(*shader, 0);
        Mesh* mesh = TwoPartMesh();
        MeshRenderer& a = MeshObject("a", mesh, material);
        MeshRenderer& b = MeshObject("b", mesh, material);
        if (c.staticBatch)
        {
            // Gives a the first triangle and b the second, and is the only thing that sets the
            // static cases apart from the others.
            a.SetSubsetIndex(0, 0);
            b.SetSubsetIndex(0, 1);
        }
        // The ForwardAdd pass is drawn only if there is a per-pixel light, so the two-pass cases
        // need the lamp as well as the pass.
        if (c.additivePass)
            PointLight("lamp", Vector3f(0, 0, 4));
        Camera& camera = MakeCamera("cam");
        camera.SetRenderingPath(kRenderPathForward);
        // Both records are emptied just before rendering, so that calls made while the scene was
        // being built aren't counted.
        s_Runs.clear();
        device.ClearCalls();
        RenderCamera(camera);
        std::vector<int> longRuns;
        // Runs of a single object are left out, so an entry that was not batched adds nothing to
        // the comparison.
        for (int run : s_Runs)
            if (run >= 2)
                longRuns.push_back(run);
        EXPECT_EQ(c.runs, longRuns) << "additive " << c.additivePass << " static " << c.staticBatch;
        EXPECT_EQ(c.staticBatches, device.CountCalls("BeginStaticBatching")) << "additive " << c.additivePass << " static " << c.staticBatch;
        std::vector<int> leftovers;
        FindAllObjectIdsOfClass(GameObject::kClassID, &leftovers, false);
        // Each case must start from an empty scene, or the lamp, cameras and renderers of one
        // would take part in the next. Objects are looked up again by ID because destroying a
        // hierarchy can already have removed a later entry in the list.
        for (int instanceID : leftovers)
            if (Object* object = FindObjectById(instanceID))
                DestroyGameObjectHierarchy(*static_cast<GameObject*>(object));
    }
}
} // namespace
