/*
 * Checks the skybox code through the calls it makes on a recording device, without looking at
 * pixels. The fixture registers the classes, turns on the fixed-function capability and installs
 * the skybox rendering; the tests build materials with a chosen number of passes, clear the call
 * log, draw and then read the log. They cover how the pass count selects the way of drawing, which
 * matrices are set, and whether a camera's sky comes from its own component or from the render
 * settings.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/RenderSettings.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Rendering/Skybox.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/support/RenderingTestSupport.h"
#include "tests/support/ShaderTestSupport.h"

namespace
{
// The 16 floats of a recorded matrix call, column-major.
std::vector<float> SkyboxRecordedMatrix(const std::string& call)
{
    std::vector<float> values;
    // Without a '[' find returns npos, and adding 1 wraps to 0, so the whole string is parsed
    // instead.
    std::istringstream in(call.substr(call.find('[') + 1));
    float v;
    // Reading stops at the first text that is not a number, such as a closing bracket. A malformed
    // call gives a short vector, which is why the projection checks assert 16 values before
    // indexing.
    while (in >> v)
        values.push_back(v);
    return values;
}

class SkyboxTest : public rendertest::RenderingTest
{
protected:
    void SetUp() override
    {
        rendertest::RenderingTest::SetUp();
        static const bool registered = [] {
            SetClassCallbacks(Skybox::kClassID, &Skybox::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(RenderSettings::kClassID, &RenderSettings::RegisterClass, nullptr, nullptr, nullptr);
            return true;
        }();
        (void)registered;
        EnsureShaderClassesRegistered();
        BuildClassTables();
        Tintforge::ShaderSystemInit();
        // The whole structure is saved because TearDown restores it whole; it has to be taken
        // before the next line changes it.
        m_SavedCaps = Tintforge::GetShaderDeviceCaps();
        Tintforge::GetShaderDeviceCaps().hasFixedFunction = true;
        InstallSkyboxRendering();
    }

    void TearDown() override
    {
        // TearDown runs even when a fatal check ends a test early, so the settings object never
        // stays registered for the next test.
        SetManagerByIndex(ManagerContext::kRenderSettings, nullptr);
        Tintforge::GetShaderDeviceCaps() = m_SavedCaps;
        rendertest::RenderingTest::TearDown();
    }

    Material* SkyboxMaterial(int passes)
    {
        // The passes are identical; their number is what matters to the tests, since it decides
        // how the sky is drawn.
        std::string subShader;
        for (int i = 0; i < passes; i++)
            subShader += ProgramPass("");
        Shader* shader = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
        shader->SetScript(EngineString(("Shader \"Sky\" { SubShader { " + subShader + " } }").c_str()));
        EXPECT_TRUE(shader->IsSupported());
        return Material::CreateMaterial(*shader, 0);
    }

    Tintforge::ShaderDeviceCaps m_SavedCaps;
};

TEST_F(SkyboxTest, SixPassesDrawSixQuadsOtherwiseTheCubePerPass)
{
    Camera& camera = MakeCamera("cam");
    struct Case
    {
        int passes;
        size_t chunks;
        size_t immediateDraws;
        size_t immediateVertices;
    };
    // Six passes draw one four-vertex chunk each. Any other count here draws the whole cube in
    // immediate mode once per pass: 6 faces of 4 vertices are 24, and two passes make 48.
    const Case cases[] = {{6, 6, 0, 0}, {1, 0, 1, 24}, {2, 0, 2, 48}};
    for (const Case& c : cases)
    {
        Material* material = SkyboxMaterial(c.passes);
        // Cleared after the material is built, so that the counts hold just the calls made by the
        // draw.
        device.ClearCalls();
        Skybox::RenderSkybox(material, camera);
        const std::vector<std::string> chunks = device.CallsNamed("DrawChunk");
        EXPECT_EQ(c.chunks, chunks.size()) << c.passes;
        for (const std::string& chunk : chunks)
            EXPECT_EQ(0u, chunk.find("DrawChunk(vertices=4, indices=0, mode=2")) << chunk;
        EXPECT_EQ(c.immediateDraws, device.CallsNamed("ImmediateBegin").size()) << c.passes;
        EXPECT_EQ(c.immediateVertices, device.CallsNamed("ImmediateVertex").size()) << c.passes;
    }
    // Six passes: the first face is +z with its texture coordinates.
    Material* six = SkyboxMaterial(6);
    Skybox::RenderSkybox(six, camera);
    // This holds the vertices of the last draw, so after six passes it is the sixth quad that is
    // examined.
    const std::vector<uint8_t>& face5 = device.GetRecordingDynamicVBO().lastDrawnVertices;
    // Four vertices of five floats, three for position and two for texture coordinates, at 20
    // bytes each.
    ASSERT_EQ(4u * 20u, face5.size());
    const float* v = reinterpret_cast<const float*>(face5.data());
    EXPECT_EQ(std::vector<float>({-1, -1, 1, 0, 1}), std::vector<float>(v, v + 5));
    // Without a material nothing is drawn.
    device.ClearCalls();
    Skybox::RenderSkybox(nullptr, camera);
    EXPECT_TRUE(device.Calls().empty());
}

TEST_F(SkyboxTest, ProjectionReachesInfinityAndTheCubeFollowsTheCamera)
{
    Camera& camera = MakeCamera("cam");
    camera.SetNear(0.3f);
    camera.SetFar(100.0f);
    camera.GetGameObject()->GetTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    Material* material = SkyboxMaterial(1);
    for (bool orthographic : {false, true})
    {
        camera.SetOrthographic(orthographic);
        device.ClearCalls();
        Skybox::RenderSkybox(material, camera);
        const std::vector<std::string> projections = device.CallsNamed("SetProjectionMatrix");
        // Set for the cube, then restored.
        ASSERT_EQ(2u, projections.size());
        const std::vector<float> p = SkyboxRecordedMatrix(projections[0]);
        ASSERT_EQ(16u, p.size()) << projections[0];
        // At distance d the depth after the divide is 0.999999 - 0.006 / d, which stays just below
        // 1 however far the sky is, so the far plane cannot clip it.
        EXPECT_FLOAT_EQ(-0.999999f, p[10]) << orthographic;
        // This term copies the distance into w, so the sky keeps its perspective even when the
        // camera is orthographic.
        EXPECT_FLOAT_EQ(-1.0f, p[11]) << orthographic;
        EXPECT_NEAR(0.003f * -1.999999f, p[14], 1e-6f) << orthographic;
        const std::vector<float> w = SkyboxRecordedMatrix(device.CallsNamed("SetWorldMatrix")[0]);
        // The cube is scaled to 1000, ten times the far distance of 100, which works only because
        // the projection has no real far plane.
        EXPECT_FLOAT_EQ(1000.0f, w[0]);
        EXPECT_FLOAT_EQ(1000.0f, w[10]);
        // Elements 12 to 14 are the translation. It equals the camera's position, so the camera
        // stays at the centre of the cube and moving it does not shift the sky.
        EXPECT_EQ(std::vector<float>({1, 2, 3}), std::vector<float>(w.begin() + 12, w.begin() + 15));
    }
    // A projection a script set keeps its y terms: the sky stays upright.
    camera.SetOrthographic(false);
    Matrix4x4f offCentre;
    // Bottom (0.25) is above top (-0.1), which flips y: the y scale is 0.6 / -0.35 = -1.71. A
    // scale rebuilt from a field of view would be positive and fail. The uneven edges also make
    // the offset terms non-zero, 0.1 / 0.5 = 0.2 for x.
    offCentre.SetFrustum(-0.2f, 0.3f, 0.25f, -0.1f, 0.3f, 100.0f);
    camera.SetProjectionMatrix(offCentre);
    device.ClearCalls();
    Skybox::RenderSkybox(material, camera);
    const std::vector<float> p = SkyboxRecordedMatrix(device.CallsNamed("SetProjectionMatrix")[0]);
    ASSERT_EQ(16u, p.size());
    EXPECT_NEAR(offCentre.Get(1, 1), p[5], 1e-4f);
    EXPECT_NEAR(offCentre.Get(1, 2), p[9], 1e-4f);
    EXPECT_NEAR(offCentre.Get(0, 2), p[8], 1e-4f);
}

TEST_F(SkyboxTest, EnabledComponentWinsOverTheRenderSettings)
{
    Camera& camera = MakeCamera("cam");
    EXPECT_EQ(nullptr, GetCameraSkyboxMaterial(camera));
    RenderSettings* settings = static_cast<RenderSettings*>(CreateObjectByClassId(RenderSettings::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerByIndex(ManagerContext::kRenderSettings, settings);
    Material* global = SkyboxMaterial(1);
    // From here the settings supply the fallback, and each step below changes one condition to
    // show when the component takes over.
    settings->SetSkyboxMaterial(global);
    EXPECT_EQ(global, GetCameraSkyboxMaterial(camera));
    Skybox& skybox = static_cast<Skybox&>(xformtest::AddComponent(*camera.GetGameObject(), Skybox::kClassID));
    // A component without a material leaves the settings' skybox.
    EXPECT_EQ(global, GetCameraSkyboxMaterial(camera));
    Material* own = SkyboxMaterial(6);
    skybox.SetMaterial(own);
    EXPECT_EQ(own, GetCameraSkyboxMaterial(camera));
    // Disabling leaves the component's material set, so this shows that the enabled state is
    // checked as well as the material.
    skybox.SetEnabled(false);
    EXPECT_EQ(global, GetCameraSkyboxMaterial(camera));

    TypeTree tree;
    xformtest::BuildTypeTree(skybox, tree);
    const xformtest::Bytes bytes = xformtest::WriteObjectBytes(skybox);
    // Game object reference, enabled byte padded to 4, the material reference.
    EXPECT_EQ(8u + 4u + 8u, bytes.size());
    SetManagerByIndex(ManagerContext::kRenderSettings, nullptr);
}
} // namespace
