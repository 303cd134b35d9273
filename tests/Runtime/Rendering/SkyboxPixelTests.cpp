/*
 * Renders a skybox whose six passes each have a flat colour on the OpenGL ES device and checks
 * which face the camera sees in four directions. The fixture brings up the device, the shader
 * system, the managers and the render hooks in that order, then a camera that draws into a 64 by
 * 64 target. The test adds a Skybox component to that camera, turns it about the y axis, renders
 * and compares the centre pixel with the face's colour.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/ForwardRenderLoop.h"
#include "Runtime/Rendering/LightManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Rendering/Skybox.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "tests/Runtime/Rendering/GLESCameraFixture.h"
#include "tests/support/TransformTestSupport.h"

namespace
{
// One colour per face, +z first; each channel a multiple of 1/255 so it reads back exactly.
const int kSkyboxPixelFaces[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};

class SkyboxPixelTest : public GLESCameraFixture
{
protected:
    void SetUp() override
    {
        GLESFixture::SetUp();
        // A static initialiser runs once per process, so the classes are registered once however
        // many tests use the fixture. The class tables are built last, when all of the
        // registrations are in.
        static const bool registered = [] {
            Texture::RegisterClass();
            RenderTexture::RegisterClass();
            Shader::RegisterClass();
            Material::RegisterClass();
            SetClassCallbacks(Behaviour::kClassID, &Behaviour::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(Camera::kClassID, &Camera::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(Skybox::kClassID, &Skybox::RegisterClass, nullptr, nullptr, nullptr);
            xformtest::EnsureTransformTestEnvironment();
            BuildClassTables();
            return true;
        }();
        (void)registered;
        ASSERT_NO_FATAL_FAILURE(CreateDevice());
        Tintforge::ShaderSystemInit();
        // Saved before it is overwritten, so that TearDown can put it back. The sky's passes have
        // no programs, just fixed-function state, and need this capability to count as supported.
        m_PreviousFixedFunction = Tintforge::GetShaderDeviceCaps().hasFixedFunction;
        Tintforge::GetShaderDeviceCaps().hasFixedFunction = true;
        InitializeMessageHandler();
        Camera::InitializeClass();
        BuildMessageHandlerTables();
        CreateLightManager();
        CreateRendererScene();
        CreateCameraManager();
        InstallForwardRenderLoop();
        InstallSkyboxRendering();
        GetCameraManager().SetWindowRect(Rectf(0.0f, 0.0f, 64.0f, 64.0f));
        ASSERT_NO_FATAL_FAILURE(CreateTargetAndCamera(ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f)));
        // Makes the camera draw the skybox instead of clearing to the black background; no face is
        // black, so a missing sky fails the colour check.
        m_Camera->SetClearFlags(kCameraClearSkybox);
    }

    void TearDown() override
    {
        // Objects go first, while the managers and the device still exist; the managers then
        // follow in the reverse order of their creation.
        DeleteAllObjects();
        DestroyCameraManager();
        DestroyRendererScene();
        DestroyLightManager();
        GetRenderingModules() = RenderingModules();
        Tintforge::GetShaderDeviceCaps().hasFixedFunction = m_PreviousFixedFunction;
        DestroyDevice();
    }

    Material* SixColourSky()
    {
        // Pass i carries the colour of face i, so the face order is tested through the pass order.
        // Face 3, {255, 255, 0}, becomes "Color (1.000000,1.000000,0.000000,1)".
        std::string passes;
        for (const int* c : kSkyboxPixelFaces)
            passes += "Pass { Cull Off ZWrite Off Color (" + std::to_string(c[0] / 255.0f) + "," + std::to_string(c[1] / 255.0f) + "," +
                      std::to_string(c[2] / 255.0f) + ",1) } ";
        Shader* shader = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
        shader->SetScript(EngineString(("Shader \"Sky\" { SubShader { " + passes + " } }").c_str()));
        EXPECT_TRUE(shader->IsSupported());
        return Material::CreateMaterial(*shader, 0);
    }

    bool m_PreviousFixedFunction = false;
};

TEST_F(SkyboxPixelTest, FaceColoursAlongTheAxes)
{
    Skybox& skybox = static_cast<Skybox&>(xformtest::AddComponent(*m_Camera->GetGameObject(), Skybox::kClassID));
    skybox.SetMaterial(SixColourSky());
    struct Case
    {
        const char* what;
        float yawDegrees;
        int face;
    };
    const Case cases[] = {{"along +z", 0.0f, 0}, {"along +x", 90.0f, 2}, {"along -z", 180.0f, 1}, {"along -x", -90.0f, 3}};
    for (const Case& c : cases)
    {
        // Degrees to half the angle in radians: 90 gives 0.785, so the quaternion is (0, 0.707, 0,
        // 0.707), which turns +z to +x, where face 2, blue, is expected.
        const float half = c.yawDegrees * 3.14159265f / 360.0f;
        m_Camera->GetGameObject()->GetTransform()->SetRotation(Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)));
        GetCameraManager().RenderOffscreenCameras();
        const std::vector<uint8_t> image = ReadTarget();
        // The pixel at row 32, column 32 is half a pixel off the view axis, far from a face's
        // edge, so neighbouring colours cannot mix in.
        const size_t centre = (32 * 64 + 32) * 4;
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(kSkyboxPixelFaces[c.face][k], image[centre + size_t(k)]) << c.what << " channel " << k;
    }
}
} // namespace
