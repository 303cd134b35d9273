// The forward loop drawing mesh renderers on the OpenGL ES 3.0 device (Mesa, headless).
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>
#include "Classes/HeadlessGLES3Host.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GfxDevice/GLES/GLESHost.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/GfxDevice/RenderingSeams.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Meshes/IntermediateRenderer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/ForwardRenderLoop.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/PNGTestSupport.h"
#include "tests/support/GLESFixture.h"
#include "tests/support/RenderingTestSupport.h"
#include "tests/Runtime/Rendering/GLESCameraFixture.h"
#include "tests/Runtime/Rendering/PixelTestShaderPieces.h"

namespace
{
// Pixel tests that render one camera into a 64 x 64 texture and compare the bytes read back. The
// camera sees [-1, 1] on both axes, so a coordinate c falls at pixel (c + 1) * 32, and y grows
// upwards because rows come bottom-up.
class ForwardPixelTest : public GLESForwardFixture
{
protected:
    // The blue clear leaves red and green at zero, so in the tests below either channel can only
    // come from a draw. The macro stops SetUp when an ASSERT inside the helper fails.
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(SetUpForwardScene(ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f))); }
    void TearDown() override { TearDownForwardScene(); }

    // Takes the body of a SubShader, so one string can hold several passes. MaterialFromShader
    // reports a test failure if the shader isn't supported.
    Material* MaterialFrom(const std::string& subShader) { return MaterialFromShader("Shader \"T\" { SubShader { " + subShader + " } }"); }

    // Compares red, green and blue exactly, with no tolerance, and ignores alpha. This suits only
    // solid colours of 0 or 255; the image must hold four bytes per pixel.
    int CountPixels(const std::vector<uint8_t>& image, int r, int g, int b)
    {
        int count = 0;
        for (size_t i = 0; i < image.size(); i += 4)
            if (image[i] == r && image[i + 1] == g && image[i + 2] == b)
                count++;
        return count;
    }
};

TEST_F(ForwardPixelTest, TwoUnlitQuadsOverTheClearColour)
{
    MeshObject("red", MakeQuadMesh(-0.5f, -0.5f, 0.5f, 0.5f), Unlit("(1,0,0,1)"));
    MeshObject("green", MakeQuadMesh(-1.0f, 0.5f, -0.5f, 1.0f), Unlit("(0,1,0,1)"));
    UpdatePendingRenderers();
    // Confirms that both renderers reached the scene, so a wrong image further down points at
    // drawing and not at registration.
    ASSERT_EQ(2, GetRendererScene().GetNodeCount());
    GetCameraManager().RenderOffscreenCameras();
    const std::vector<uint8_t> image = ReadTarget();
    int wrong = 0;
    std::string first;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
        {
            uint8_t expected[4] = {0, 0, 255, 255};
            // The red quad runs from -0.5 to 0.5: (-0.5 + 1) * 32 = 16 is its first pixel and (0.5
            // + 1) * 32 = 48 the first one past it. The green quad covers x 0 to 15 and y 48 to
            // 63, so the two meet only at a corner and no pixel is covered twice.
            if (x >= 16 && x <= 47 && y >= 16 && y <= 47)
                expected[0] = 255, expected[2] = 0;
            else if (x <= 15 && y >= 48)
                expected[1] = 255, expected[2] = 0;
            const uint8_t* p = &image[(size_t(y) * 64 + size_t(x)) * 4];
            if (p[0] != expected[0] || p[1] != expected[1] || p[2] != expected[2] || p[3] != expected[3])
            {
                // Only the first mismatch is described; the rest are counted, which keeps a broken
                // image from flooding the log.
                if (wrong++ == 0)
                    first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(p[0]) + " " + std::to_string(p[1]) + " " +
                            std::to_string(p[2]) + " " + std::to_string(p[3]);
            }
        }
    EXPECT_EQ(0, wrong) << "first wrong pixel " << first;
}

TEST_F(ForwardPixelTest, LightmappedRendererDrawsTheLightmapPassTheDeviceCanUse)
{
    // A shader with only vertex-lit passes: the lightmapped pass pair, red for the plain one and
    // green for the RGBM one.
    Material* material = MaterialFrom("Pass { Tags { \"LightMode\"=\"VertexLM\" } Cull Off Color (1,0,0,1) }"
                                      " Pass { Tags { \"LightMode\"=\"VertexLMRGBM\" } Cull Off Color (0,1,0,1) }");
    MeshRenderer& renderer = MeshObject("lightmapped", MakeQuadMesh(-0.5f, -0.5f, 0.5f, 0.5f), material);
    // The lightmap index is what makes the renderer count as lightmapped; the shader's two passes
    // are for lightmapped objects only.
    renderer.SetLightmapIndex(0);
    UpdatePendingRenderers();
    // Reads the value the device set up, so it has to come before the loop overwrites the flag.
    EXPECT_TRUE(GetGraphicsCaps().useRGBMLightmapPasses) << "this device draws the RGBM pass";
    for (bool rgbm : {true, false})
    {
        GetGraphicsCaps().useRGBMLightmapPasses = rgbm;
        GetCameraManager().RenderOffscreenCameras();
        const std::vector<uint8_t> image = ReadTarget();
        // The quad spans pixels 16 to 47 on each axis, 32 * 32 = 1024 in all. With the flag on
        // they must be (0, 255, 0), with it off (255, 0, 0), and the next check shows that the
        // other pass drew nothing.
        EXPECT_EQ(32 * 32, CountPixels(image, rgbm ? 0 : 255, rgbm ? 255 : 0, 0)) << "RGBM " << rgbm;
        EXPECT_EQ(0, CountPixels(image, rgbm ? 255 : 0, rgbm ? 0 : 255, 0)) << "RGBM " << rgbm;
    }
    GetGraphicsCaps().useRGBMLightmapPasses = false;
}

TEST_F(ForwardPixelTest, IntermediateRendererIsDrawnOnceInItsCamerasRenderThenGone)
{
    // Added light: each draw adds 0.25 red, so a second draw of the same renderer would show.
    Material* material = MaterialFrom("Pass { Cull Off ZWrite Off Blend One One Color (0.25,0,0,1) }");
    // The quad only lands where the test looks if the matrix is applied: -0.25 to 0.25 moved by
    // 0.5 gives 0.25 to 0.75, which is pixels 40 to 55 on both axes.
    Mesh* quad = MakeQuadMesh(-0.25f, -0.25f, 0.25f, 0.25f);
    Matrix4x4f moved;
    moved.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
    const int layer = 3;
    // Pixels with red, and whether all of them hold one draw's worth inside the moved quad.
    auto drawnOnce = [&](const std::vector<uint8_t>& image) {
        int red = 0, once = 0;
        for (int y = 0; y < 64; y++)
            for (int x = 0; x < 64; x++)
            {
                const uint8_t* p = PixelAt(image, x, y);
                // Counts red anywhere in the image, so a quad drawn at the wrong place makes this
                // total differ from the one inside the expected square.
                red += p[0] > 0 ? 1 : 0;
                // One draw adds 0.25 * 255 = 63.75, read as 64 give or take one; two draws would
                // give about 128 and fail. Blue stays at 255 because the blend adds zero to it.
                once += x >= 40 && x <= 55 && y >= 40 && y <= 55 && std::abs(int(p[0]) - 64) <= 1 && p[2] == 255 ? 1 : 0;
            }
        return std::make_pair(red, once);
    };
    auto render = [&] {
        UpdatePendingRenderers();
        GetCameraManager().RenderOffscreenCameras();
        return drawnOnce(ReadTarget());
    };
    const std::pair<int, int> nothing(0, 0), quadOnce(16 * 16, 16 * 16);

    // For the camera: drawn at the matrix in its render, then its list is empty.
    DrawMeshIntermediate(moved, quad, PPtr<Material>(material), layer, false, false, 0, m_Camera);
    EXPECT_EQ(quadOnce, render()) << "camera's list";
    EXPECT_EQ(0u, m_Camera->GetIntermediateRenderers().GetRendererCount());
    // An empty list alone would not show that the renderer was given back; the pool's usage count
    // does.
    EXPECT_EQ(0, GetIntermediateRendererPoolUsage("MeshIntermediateRenderer"));
    EXPECT_EQ(nothing, render()) << "after the render";

    // A culling mask without the layer culls it, and the list is cleared all the same.
    m_Camera->SetCullingMask(~(1u << layer));
    DrawMeshIntermediate(moved, quad, PPtr<Material>(material), layer, false, false, 0, m_Camera);
    EXPECT_EQ(nothing, render()) << "layer culled";
    EXPECT_EQ(0u, m_Camera->GetIntermediateRenderers().GetRendererCount());
    // The mask has to be opened again, or the draws for the scene's list below would be culled by
    // layer as well.
    m_Camera->SetCullingMask(~0u);

    // Without a camera: drawn once by every render until the scene's list is cleared.
    DrawMeshIntermediate(moved, quad, PPtr<Material>(material), layer, false, false, 0, nullptr);
    EXPECT_EQ(quadOnce, render()) << "scene's list";
    EXPECT_EQ(quadOnce, render()) << "scene's list, second camera render";
    GetRendererScene().ClearIntermediateRenderers();
    EXPECT_EQ(0, GetIntermediateRendererPoolUsage("MeshIntermediateRenderer"));
    EXPECT_EQ(nothing, render()) << "after the scene's list was cleared";
}


TEST_F(ForwardPixelTest, LitCubeMatchesItsGoldenImage)
{
    Shader* shader = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
    shader->SetScript(EngineString(kLambertShader.c_str()));
    ASSERT_TRUE(shader->IsSupported());
    Material* material = Material::CreateMaterial(*shader, 0);

    // Turned 45 degrees about y, then tipped 25 degrees towards the camera: the front (-z),
    // right (+x) and top faces show.
    const float yaw = 45.0f * 3.14159265f / 360.0f, pitch = -25.0f * 3.14159265f / 360.0f;
    const Quaternionf rotation = Quaternionf(std::sin(pitch), 0, 0, std::cos(pitch)) * Quaternionf(0, std::sin(yaw), 0, std::cos(yaw));
    MeshRenderer& cube = MeshObject("cube", MakeUnitCubeMesh(), material);
    cube.GetGameObject()->GetTransform()->SetRotation(rotation);

    // The directional light meets the front face at 0.8 and the top at 0.6, the right face not.
    const Vector3f front = RotateVectorByQuat(rotation, Vector3f(0, 0, -1));
    const Vector3f top = RotateVectorByQuat(rotation, Vector3f(0, 1, 0));
    // Front and top are perpendicular unit vectors and 0.8² + 0.6² = 1, so the sum is itself a
    // unit vector and its dot products with the two normals are exactly those weights.
    const Vector3f toSun = front * 0.8f + top * 0.6f;
    GameObject& sunObject = xformtest::MakeGameObject("sun");
    // A directional light shines along its own +z axis, so that axis is turned to point away from
    // the sun, at -toSun.
    sunObject.GetTransform()->SetRotation(FromToQuaternion(Vector3f(0, 0, 1), -toSun));
    Light& sun = static_cast<Light&>(xformtest::AddComponent(sunObject, Light::kClassID));
    sun.SetType(kLightKindDirectional);
    sun.SetColor(ColorRGBA(1.0f, 0.9f, 0.7f, 1.0f));
    sun.SetIntensity(0.9f);
    // The point light sits off the right face, behind the front face's plane.
    GameObject& lampObject = xformtest::MakeGameObject("lamp");
    // The position is given in the cube's own frame and then rotated with it. The front face lies
    // at z = -0.5 there, so a lamp at z = -0.2 is behind its plane and cannot light it.
    lampObject.GetTransform()->SetPosition(RotateVectorByQuat(rotation, Vector3f(1.0f, 0.8f, -0.2f)));
    Light& lamp = static_cast<Light&>(xformtest::AddComponent(lampObject, Light::kClassID));
    lamp.SetType(kLightKindPoint);
    lamp.SetColor(ColorRGBA(0.3f, 0.6f, 1.0f, 1.0f));
    lamp.SetIntensity(2.5f);
    lamp.SetRange(4.0f);

    UpdatePendingRenderers();
    GetCameraManager().RenderOffscreenCameras();
    const std::vector<uint8_t> image = ReadTarget();

    // The front face's centre reads what the base pass computes, the point light adding nothing.
    const Vector3f centre = RotateVectorByQuat(rotation, Vector3f(0, 0, -0.5f));
    // The face centre turns to about (-0.354, -0.149), which gives pixel (20, 27). Depth plays no
    // part because the camera is orthographic.
    const int px = int((centre.x + 1.0f) * 32.0f), py = int((centre.y + 1.0f) * 32.0f);
    const uint8_t* p = &image[(size_t(py) * 64 + size_t(px)) * 4];
    const float diffuse = Dot(Normalize(front), Normalize(toSun));
    // Light colour times intensity times the cosine: with diffuse at 0.8 the channels are 0.72,
    // 0.648 and 0.504 before conversion to bytes. There is no ambient term.
    const uint8_t expected[3] = {UnitToByte(1.0f * 0.9f * diffuse), UnitToByte(0.9f * 0.9f * diffuse), UnitToByte(0.7f * 0.9f * diffuse)};
    for (int c = 0; c < 3; c++)
        EXPECT_NEAR(expected[c], p[c], 2) << "channel " << c << " at " << px << "," << py;

    // The check above ties one pixel to computed lighting; the golden image covers the rest,
    // including the faces the lamp reaches and the cube's edges.
    ExpectMatchesGolden("LitCube.png", image);
}
} // namespace
