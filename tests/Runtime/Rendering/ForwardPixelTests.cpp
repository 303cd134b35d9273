// The forward loop drawing mesh renderers on the OpenGL ES 3.0 device (Mesa, headless).
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>
#include "Classes/HeadlessGLES3Host.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GfxDevice/GLES/GLESHost.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/GfxDevice/RenderingSeams.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/ForwardRenderLoop.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/GLESFixture.h"
#include "tests/support/RenderingTestSupport.h"

namespace
{
class ForwardPixelTest : public GLESFixture
{
protected:
    void SetUp() override
    {
        GLESFixture::SetUp();
        static const bool registered = [] {
            Texture::RegisterClass();
            RenderTexture::RegisterClass();
            Shader::RegisterClass();
            Material::RegisterClass();
            Mesh::RegisterClassCallbacks();
            SetClassCallbacks(Behaviour::kClassID, &Behaviour::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(Camera::kClassID, &Camera::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(Renderer::kClassID, &Renderer::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(MeshFilter::kClassID, &MeshFilter::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(MeshRenderer::kClassID, &MeshRenderer::RegisterClass, nullptr, nullptr, nullptr);
            xformtest::EnsureTransformTestEnvironment();
            BuildClassTables();
            return true;
        }();
        (void)registered;
        {
            ConsoleCapture quiet; // device creation prints the GL strings
            InstallHeadlessGLES3Host(64, 64);
            m_Device = static_cast<GfxDeviceGLES30*>(CreateGfxDeviceGLES30());
            ASSERT_NE(nullptr, m_Device);
            SetGfxDevice(m_Device);
            ASSERT_TRUE(AttachHeadlessDisplayToGLES3());
        }
        Tintforge::ShaderSystemInit();
        // The player's devices draw passes without programs through generated programs.
        m_PreviousFixedFunction = Tintforge::GetShaderDeviceCaps().hasFixedFunction;
        Tintforge::GetShaderDeviceCaps().hasFixedFunction = true;
        m_PreviousHooks = GetRenderingHooks();
        InitializeMessageHandler();
        Camera::InitializeClass();
        Renderer::InitializeClass();
        Mesh::InitializeClass();
        MeshFilter::InitializeClass();
        MeshRenderer::InitializeClass();
        BuildMessageHandlerTables();
        CreateRendererScene();
        CreateCameraManager();
        GetRenderingModules().updatePendingRenderers = &UpdatePendingRenderers;
        InstallForwardRenderLoop();
        GetCameraManager().SetWindowRect(Rectf(0.0f, 0.0f, 64.0f, 64.0f));

        m_Target = static_cast<RenderTexture*>(CreateObjectByClassId(kClassID_RenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
        m_Target->SetWidth(64);
        m_Target->SetHeight(64);
        ASSERT_TRUE(m_Target->Create());
        GameObject& gameObject = xformtest::MakeGameObject("camera");
        gameObject.GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
        m_Camera = static_cast<Camera*>(&xformtest::AddComponent(gameObject, Camera::kClassID));
        m_Camera->SetOrthographic(true);
        m_Camera->SetOrthographicSize(1.0f);
        m_Camera->SetClearFlags(kCameraClearSolidColor);
        m_Camera->SetBackgroundColor(ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f));
        m_Camera->SetRenderingPath(kRenderPathForward);
        m_Camera->SetTargetTexture(m_Target);
    }

    void TearDown() override
    {
        RenderTexture::SetActive(nullptr, 0, -1, 0);
        std::vector<int> leftovers;
        FindAllObjectIdsOfClass(Object::kClassID, &leftovers, false);
        for (int instanceID : leftovers)
            if (Object* object = FindObjectById(instanceID))
                DeleteObject(object);
        DestroyPendingRendererList();
        DestroyCameraManager();
        DestroyRendererScene();
        GetRenderingModules() = RenderingModules();
        MeshRenderer::CleanupClass();
        GetRenderingHooks() = m_PreviousHooks;
        Tintforge::GetShaderDeviceCaps().hasFixedFunction = m_PreviousFixedFunction;
        if (m_Device != nullptr)
            DestroyGfxDevice();
        m_Device = nullptr;
        SetGLESHostHooks(GLESHostHooks());
        RegisterGfxDeviceFactory(kGfxRendererOpenGLES30, nullptr);
        GLESFixture::TearDown();
    }

    // A quad in the plane z = 0 built through the mesh editing interface.
    Mesh* Quad(float x0, float y0, float x1, float y1)
    {
        Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
        const Vector3f positions[4] = {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
        mesh->SetVertices(positions, 4);
        const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
        EXPECT_TRUE(mesh->SetIndices(indices, 6, 0, kPrimitiveTriangles));
        return mesh;
    }

    Material* Unlit(const char* colour)
    {
        Shader* shader = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
        shader->SetScript(EngineString((std::string("Shader \"Unlit\" { SubShader { Pass { Cull Off Color ") + colour + " } } }").c_str()));
        EXPECT_TRUE(shader->IsSupported());
        return Material::CreateMaterial(*shader, 0);
    }

    Material* MaterialFrom(const std::string& subShader)
    {
        Shader* shader = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
        shader->SetScript(EngineString(("Shader \"T\" { SubShader { " + subShader + " } }").c_str()));
        EXPECT_TRUE(shader->IsSupported());
        return Material::CreateMaterial(*shader, 0);
    }

    MeshRenderer& MeshObject(const char* name, Mesh* mesh, Material* material)
    {
        GameObject& gameObject = xformtest::MakeGameObject(name);
        MeshFilter& filter = static_cast<MeshFilter&>(xformtest::AddComponent(gameObject, MeshFilter::kClassID));
        filter.SetSharedMesh(PPtr<Mesh>(mesh));
        MeshRenderer& renderer = static_cast<MeshRenderer&>(xformtest::AddComponent(gameObject, MeshRenderer::kClassID));
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(PPtr<Material>(material), 0);
        return renderer;
    }

    int CountPixels(const std::vector<uint8_t>& image, int r, int g, int b)
    {
        int count = 0;
        for (size_t i = 0; i < image.size(); i += 4)
            if (image[i] == r && image[i + 1] == g && image[i + 2] == b)
                count++;
        return count;
    }

    std::vector<uint8_t> ReadTarget()
    {
        RenderTexture::SetActive(m_Target, 0, -1, 0);
        std::vector<uint8_t> image(64 * 64 * 4, 0);
        EXPECT_TRUE(m_Device->CaptureScreenshot(0, 0, 64, 64, image.data()));
        return image;
    }

    GfxDeviceGLES30* m_Device = nullptr;
    RenderTexture* m_Target = nullptr;
    Camera* m_Camera = nullptr;
    RenderingHooks m_PreviousHooks;
    bool m_PreviousFixedFunction = false;
};

TEST_F(ForwardPixelTest, TwoUnlitQuadsOverTheClearColour)
{
    MeshObject("red", Quad(-0.5f, -0.5f, 0.5f, 0.5f), Unlit("(1,0,0,1)"));
    MeshObject("green", Quad(-1.0f, 0.5f, -0.5f, 1.0f), Unlit("(0,1,0,1)"));
    UpdatePendingRenderers();
    ASSERT_EQ(2, GetRendererScene().GetNodeCount());
    GetCameraManager().RenderOffscreenCameras();
    const std::vector<uint8_t> image = ReadTarget();
    int wrong = 0;
    std::string first;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++)
        {
            uint8_t expected[4] = {0, 0, 255, 255};
            if (x >= 16 && x <= 47 && y >= 16 && y <= 47)
                expected[0] = 255, expected[2] = 0;
            else if (x <= 15 && y >= 48)
                expected[1] = 255, expected[2] = 0;
            const uint8_t* p = &image[(size_t(y) * 64 + size_t(x)) * 4];
            if (p[0] != expected[0] || p[1] != expected[1] || p[2] != expected[2] || p[3] != expected[3])
            {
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
    MeshRenderer& renderer = MeshObject("lightmapped", Quad(-0.5f, -0.5f, 0.5f, 0.5f), material);
    renderer.SetLightmapIndex(0);
    UpdatePendingRenderers();
    for (bool rgbm : {false, true})
    {
        GetGraphicsCaps().useRGBMLightmapPasses = rgbm;
        GetCameraManager().RenderOffscreenCameras();
        const std::vector<uint8_t> image = ReadTarget();
        EXPECT_EQ(32 * 32, CountPixels(image, rgbm ? 0 : 255, rgbm ? 255 : 0, 0)) << "RGBM " << rgbm;
        EXPECT_EQ(0, CountPixels(image, rgbm ? 255 : 0, rgbm ? 0 : 255, 0)) << "RGBM " << rgbm;
    }
    GetGraphicsCaps().useRGBMLightmapPasses = false;
}
} // namespace
