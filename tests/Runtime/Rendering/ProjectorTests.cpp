/*
 * Checks a projector from its settings to its draws: the queue it is listed under, the limits put
 * on its frustum, the receivers it draws again, and the matrices that take world points to texture
 * space. The fixture makes shaders from text, materials from those shaders, and projectors and
 * receivers as components on fresh game objects. The drawing test skips culling: it fills a
 * CullResults by hand and reads back the subsets that each test renderer recorded. That path also
 * depends on the camera manager's current camera, which has to be set before RenderRenderable.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraCulling.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/Projector.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "tests/support/RenderingTestSupport.h"
#include "tests/support/ShaderTestSupport.h"

namespace
{
using rendertest::TestRenderer;

class ProjectorTest : public rendertest::RenderingTest
{
protected:
    void SetUp() override
    {
        rendertest::RenderingTest::SetUp();
        // The static's initializer runs in the first test only, while the fixture is set up anew
        // for each one. Projector's callbacks are set before BuildClassTables, so that the tables
        // are built with the class in them.
        static const bool registered = [] {
            EnsureShaderClassesRegistered();
            SetClassCallbacks(Projector::kClassID, &Projector::RegisterClass, nullptr, nullptr, nullptr);
            BuildClassTables();
            return true;
        }();
        (void)registered;
        Tintforge::ShaderSystemInit();
    }

    // Makes a new shader on each call, with one SubShader holding the given number of equal
    // passes. The tags are pasted in as they are, so the caller supplies the quotes, as in
    // "Queue"="Geometry".
    Material* MaterialWithTags(const std::string& tags, int passes = 1)
    {
        std::string body;
        for (int i = 0; i < passes; i++)
            body += ProgramPass("");
        Shader* shader = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
        shader->SetScript(EngineString(("Shader \"P\" { SubShader { Tags { " + tags + " } " + body + " } }").c_str()));
        return Material::CreateMaterial(*shader, 0);
    }

    // A null material is allowed; the tests of the clip planes and the matrices use a projector
    // without one.
    Projector& NewProjector(Material* material)
    {
        GameObject& object = xformtest::MakeGameObject("projector");
        Projector& projector = static_cast<Projector&>(xformtest::AddComponent(object, Projector::kClassID));
        projector.SetMaterial(material);
        return projector;
    }

    // A renderer two units ahead of the projector with the given slot materials.
    TestRenderer& Receiver(const char* name, const std::vector<Material*>& materials, int layer = 0)
    {
        // One slot is made per entry, so an index in drawnSubsets is also an index into the
        // materials given here.
        TestRenderer& renderer = MakeRenderer(name);
        renderer.GetGameObject()->GetTransform()->SetPosition(Vector3f(0, 0, 2));
        renderer.GetGameObject()->SetLayer(uint32_t(layer));
        renderer.SetMaterialCount(int(materials.size()));
        for (size_t i = 0; i < materials.size(); i++)
            renderer.SetMaterial(PPtr<Material>(materials[i]), int(i));
        return renderer;
    }

    // Builds by hand the node that culling would deliver. Bounds and layer are read at the time of
    // the call, so a renderer has to be moved and given its layer first; the remaining fields stay
    // zeroed.
    static VisibleNode NodeOf(TestRenderer& renderer)
    {
        VisibleNode node{};
        AABB box;
        renderer.GetWorldAABB(box);
        node.worldAABB = box;
        node.renderer = &renderer;
        node.layer = int(renderer.GetGameObject()->GetLayer());
        return node;
    }
};

// A projector's queue does not go below 2501, the first one past the opaque range: a geometry
// material would give 2000 but is raised to 2501, and so is a missing material. A transparent
// material keeps its 3000.
TEST_F(ProjectorTest, QueueFromTheMaterial)
{
    struct Case
    {
        const char* what;
        const char* tags;
        bool material;
        int queue;
    };
    const Case cases[] = {
        {"no material", "", false, 2501},
        {"geometry queue", "\"Queue\"=\"Geometry\"", true, 2501},
        {"transparent queue", "\"Queue\"=\"Transparent\"", true, 3000},
    };
    for (const Case& c : cases)
    {
        Projector& projector = NewProjector(c.material ? MaterialWithTags(c.tags) : nullptr);
        // The toggle comes after the material is set, so the projector is enabled anew with its
        // queue already decided by that material.
        projector.SetEnabled(false);
        projector.SetEnabled(true);
        EXPECT_EQ(c.queue, projector.GetRenderQueue()) << c.what;
        const CameraManager::Renderables& renderables = GetCameraManager().GetRenderables();
        bool listed = false;
        // Several renderables can share a queue, so the whole range under the key is searched for
        // this projector.
        for (auto it = renderables.lower_bound(c.queue); it != renderables.upper_bound(c.queue); ++it)
            listed = listed || it->second == &projector;
        EXPECT_TRUE(listed) << c.what;
        projector.SetEnabled(false);
    }
}

// Near and far are kept at least 0.01 apart, on the side where far already lies: 5 and 5 give
// 5.01, while 5 and 4.995 give 4.99, still below near. A perspective projector also has its near
// plane raised to 0.01, which turns 0 and 0 into 0.01 and 0.02. Planes that are far enough apart
// are left alone.
TEST_F(ProjectorTest, ConsistencyKeepsTheFrustumOpen)
{
    struct Case
    {
        bool orthographic;
        float nearIn, farIn;
        float nearOut, farOut;
    };
    const Case cases[] = {
        {true, 5.0f, 5.0f, 5.0f, 5.01f},
        {true, 5.0f, 4.995f, 5.0f, 4.99f},
        {false, 0.0f, 0.0f, 0.01f, 0.02f},
        {false, 1.0f, 50.0f, 1.0f, 50.0f},
    };
    for (const Case& c : cases)
    {
        Projector& projector = NewProjector(nullptr);
        projector.SetOrthographic(c.orthographic);
        projector.SetClipPlanes(c.nearIn, c.farIn);
        // A zero angle has to come out as a tiny positive one, whichever projection the case uses.
        projector.SetFieldOfView(0.0f);
        projector.CheckConsistency();
        EXPECT_FLOAT_EQ(c.nearOut, projector.GetNearClipPlane()) << c.nearIn << " " << c.farIn;
        EXPECT_FLOAT_EQ(c.farOut, projector.GetFarClipPlane()) << c.nearIn << " " << c.farIn;
        EXPECT_FLOAT_EQ(1e-8f, projector.GetFieldOfView());
    }
}

TEST_F(ProjectorTest, DrawsReceiversSlotBySlot)
{
    Camera& camera = MakeCamera("cam");
    // RenderRenderable takes no camera argument; the culling mask it obeys further down is that of
    // the current camera.
    GetCameraManager().SetCurrentCamera(&camera);
    Projector& projector = NewProjector(MaterialWithTags("", 2));
    projector.SetIgnoreLayers(1u << 4);
    Material* plain = MaterialWithTags("");
    Material* ignoring = MaterialWithTags("\"IGNOREPROJECTOR\"=\"true\"");
    TestRenderer& mixed = Receiver("mixed", {plain, ignoring, plain});
    TestRenderer& ignoredLayer = Receiver("ignored layer", {plain}, 4);
    TestRenderer& behind = Receiver("behind", {plain});
    // Moved before NodeOf reads the bounds, so that the node lies behind the projector and outside
    // its frustum.
    behind.GetGameObject()->GetTransform()->SetPosition(Vector3f(0, 0, -5));
    CullResults results;
    for (TestRenderer* renderer : {&mixed, &ignoredLayer, &behind})
        results.visibleNodes.push_back(NodeOf(*renderer));
    projector.RenderRenderable(results);
    // Two passes over slots 0 and 2; slot 1's material asks not to be projected on.
    EXPECT_EQ(std::vector<int>({0, 2, 0, 2}), mixed.drawnSubsets);
    EXPECT_TRUE(ignoredLayer.drawnSubsets.empty());
    EXPECT_TRUE(behind.drawnSubsets.empty());

    // A replacement shader or a camera that does not see the projector's layer: nothing.
    mixed.drawnSubsets.clear();
    // Being set is what matters here, not which shader it is, so the receiver's own serves.
    results.replacementShader = plain->GetShader();
    projector.RenderRenderable(results);
    // Taken away again so that the next render can be stopped by the culling mask alone.
    results.replacementShader = nullptr;
    // Clears the bit of layer 0, the projector's layer. The one check below covers both renders,
    // as the list was emptied before the first.
    camera.SetCullingMask(~1u);
    projector.RenderRenderable(results);
    EXPECT_TRUE(mixed.drawnSubsets.empty());
    GetCameraManager().SetCurrentCamera(nullptr);
}

TEST_F(ProjectorTest, MatricesMapTheFrustumToTextureSpace)
{
    Projector& projector = NewProjector(nullptr);
    projector.SetClipPlanes(1.0f, 11.0f);
    ProjectorRenderData data;
    projector.ComputeRenderData(data);
    // A point on the axis 6 units ahead: texture centre, distance 6/11, clip (6 - 1) / 10.
    const Vector3f p(0, 0, 6);
    // The product is not yet divided by w. The loop below works out w from the matrix's last row
    // and the point (0, 0, 6, 1), and the checks do the division.
    const Vector3f t = data.projectorMatrix.MultiplyPoint3(p);
    float w = 0.0f;
    for (int k = 0; k < 4; k++)
        w += data.projectorMatrix.Get(3, k) * (k < 3 ? p[k] : 1.0f);
    EXPECT_NEAR(0.5f, t.x / w, 1e-5f);
    EXPECT_NEAR(0.5f, t.y / w, 1e-5f);
    EXPECT_NEAR(6.0f / 11.0f, data.distanceMatrix.MultiplyPoint3(p).x, 1e-6f);
    EXPECT_NEAR(0.5f, data.clipMatrix.MultiplyPoint3(p).x, 1e-6f);
}
} // namespace
