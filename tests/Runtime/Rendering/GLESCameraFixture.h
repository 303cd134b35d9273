#pragma once
// What the pixel suites share: the OpenGL ES 3.0 device on the headless display (Mesa), a
// 64 x 64 render texture and a forward camera clearing it to a solid colour; and, for the
// suites that draw renderers, the forward loop's whole scene.
#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>
#include "Classes/HeadlessGLES3Host.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GfxDevice/GLES/GLESHost.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/GfxDevice/RenderingSeams.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Sprites/Sprite.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/SpriteRenderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/ForwardRenderLoop.h"
#include "Runtime/Rendering/ImageFilters.h"
#include "Runtime/Rendering/Light.h"
#include "Runtime/Rendering/LightManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/GLESFixture.h"
#include "tests/support/TransformTestSupport.h"

class GLESCameraFixture : public GLESFixture
{
protected:
    void CreateDevice()
    {
        ConsoleCapture quiet; // device creation prints the GL strings
        InstallHeadlessGLES3Host(64, 64);
        m_Device = static_cast<GfxDeviceGLES30*>(CreateGfxDeviceGLES30());
        ASSERT_NE(nullptr, m_Device);
        SetGfxDevice(m_Device);
        ASSERT_TRUE(AttachHeadlessDisplayToGLES3());
    }

    // The render texture, and the camera on a game object of its own rendering into it.
    void CreateTargetAndCamera(const ColorRGBA& background)
    {
        m_Target = static_cast<RenderTexture*>(CreateObjectByClassId(kClassID_RenderTexture, 0, kMemBaseObject, kCreateObjectDefault));
        m_Target->SetWidth(64);
        m_Target->SetHeight(64);
        ASSERT_TRUE(m_Target->Create());
        GameObject& gameObject = xformtest::MakeGameObject("camera");
        m_Camera = static_cast<Camera*>(&xformtest::AddComponent(gameObject, Camera::kClassID));
        m_Camera->SetClearFlags(kCameraClearSolidColor);
        m_Camera->SetBackgroundColor(background);
        m_Camera->SetRenderingPath(kRenderPathForward);
        m_Camera->SetTargetTexture(m_Target);
    }

    void DeleteAllObjects()
    {
        RenderTexture::SetActive(nullptr, 0, -1, 0);
        std::vector<int> leftovers;
        FindAllObjectIdsOfClass(Object::kClassID, &leftovers, false);
        for (int instanceID : leftovers)
            if (Object* object = FindObjectById(instanceID))
                DeleteObject(object);
    }

    // Last in a suite's TearDown: the device, the host hooks and the GL context go.
    void DestroyDevice()
    {
        if (m_Device != nullptr)
            DestroyGfxDevice();
        m_Device = nullptr;
        SetGLESHostHooks(GLESHostHooks());
        RegisterGfxDeviceFactory(kGfxRendererOpenGLES30, nullptr);
        GLESFixture::TearDown();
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
};

// The pixel suites that draw renderers through the forward loop: every class they draw with
// (registered once for the program), the managers, the forward loop, the temporary render
// textures, a 64 x 64 window and an orthographic camera at z = -10 seeing [-1, 1] in x and y.
class GLESForwardFixture : public GLESCameraFixture
{
protected:
    void SetUpForwardScene(const ColorRGBA& background)
    {
        GLESFixture::SetUp();
        static const bool registered = [] {
            Texture::RegisterClass();
            RenderTexture::RegisterClass();
            Shader::RegisterClass();
            Material::RegisterClass();
            ScriptMapper::RegisterClass();
            Mesh::RegisterClassCallbacks();
            SetClassCallbacks(Behaviour::kClassID, &Behaviour::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(Camera::kClassID, &Camera::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(Renderer::kClassID, &Renderer::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(MeshFilter::kClassID, &MeshFilter::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(MeshRenderer::kClassID, &MeshRenderer::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(Light::kClassID, &Light::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(SkinnedMeshRenderer::kClassID, &SkinnedMeshRenderer::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(Sprite::kClassID, &Sprite::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(SpriteRenderer::kClassID, &SpriteRenderer::RegisterClass, nullptr, nullptr, nullptr);
            xformtest::EnsureTransformTestEnvironment();
            BuildClassTables();
            return true;
        }();
        (void)registered;
        ASSERT_NO_FATAL_FAILURE(CreateDevice());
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
        Light::InitializeClass();
        SkinnedMeshRenderer::InitializeClass();
        SpriteRenderer::InitializeClass();
        BuildMessageHandlerTables();
        CreateLightManager();
        CreateRendererScene();
        CreateCameraManager();
        if (GetTempRenderTexturePool() == nullptr)
            CreateTempRenderTexturePool();
        GetRenderingModules().updatePendingRenderers = &UpdatePendingRenderers;
        InstallForwardRenderLoop();
        GetCameraManager().SetWindowRect(Rectf(0.0f, 0.0f, 64.0f, 64.0f));
        ASSERT_NO_FATAL_FAILURE(CreateTargetAndCamera(background));
        m_Camera->GetGameObject()->GetTransform()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
        m_Camera->SetOrthographic(true);
        m_Camera->SetOrthographicSize(1.0f);
    }

    void TearDownForwardScene()
    {
        DeleteAllObjects();
        if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
            pool->DestroyAll();
        DeleteTempRenderTexturePool();
        ImageFilters::Cleanup();
        DestroyPendingRendererList();
        DestroyCameraManager();
        DestroyRendererScene();
        DestroyLightManager();
        GetRenderingModules() = RenderingModules();
        MeshRenderer::CleanupClass();
        Light::CleanupClass();
        SkinnedMeshRenderer::CleanupClass();
        SpriteRenderer::CleanupClass();
        GetSkinnedMeshServices() = SkinnedMeshServices();
        GetRenderingHooks() = m_PreviousHooks;
        Tintforge::GetShaderDeviceCaps().hasFixedFunction = m_PreviousFixedFunction;
        DestroyDevice();
    }

    // A material of a shader made from its text.
    Material* MaterialFromShader(const std::string& shaderText)
    {
        Shader* shader = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
        shader->SetScript(EngineString(shaderText.c_str()));
        EXPECT_TRUE(shader->IsSupported()) << shaderText;
        return Material::CreateMaterial(*shader, 0);
    }

    // One pass drawing a solid colour such as "(1,0,0,1)" on both sides.
    Material* Unlit(const char* colour) { return MaterialFromShader(std::string("Shader \"Unlit\" { SubShader { Pass { Cull Off Color ") + colour + " } } }"); }

    // A game object at the position with a mesh filter and a mesh renderer of one material.
    MeshRenderer& MeshObject(const char* name, Mesh* mesh, Material* material, const Vector3f& position = Vector3f(0, 0, 0))
    {
        GameObject& gameObject = xformtest::MakeGameObject(name);
        gameObject.GetTransform()->SetPosition(position);
        MeshFilter& filter = static_cast<MeshFilter&>(xformtest::AddComponent(gameObject, MeshFilter::kClassID));
        filter.SetSharedMesh(PPtr<Mesh>(mesh));
        MeshRenderer& renderer = static_cast<MeshRenderer&>(xformtest::AddComponent(gameObject, MeshRenderer::kClassID));
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(PPtr<Material>(material), 0);
        return renderer;
    }

    // One frame of the off-screen cameras, read back (rows bottom-up).
    std::vector<uint8_t> RenderFrame()
    {
        UpdatePendingRenderers();
        GetCameraManager().RenderOffscreenCameras();
        return ReadTarget();
    }

    RenderingHooks m_PreviousHooks;
    bool m_PreviousFixedFunction = false;
};
