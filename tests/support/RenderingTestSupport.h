#pragma once
// What the renderer, culling and camera suites share (header only): the object model with
// game objects, transforms and the real Renderer, a concrete test renderer, a renderer scene
// made for each test, and a log of the visibility messages and object events renderers get.
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/EventManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Rendering/RenderingModules.h"
#include "tests/support/RecordingGfxDevice.h"
#include "tests/support/TestClassIDs.h"
#include "tests/support/TransformTestSupport.h"

namespace rendertest
{
// A renderer with a settable local box that records what it is asked to draw.
class TestRenderer : public Renderer
{
    REGISTER_CLASS(TestRenderer, Renderer, kTestClassID_TestRenderer);
public:
    TestRenderer(MemLabel label, ObjectCreationMode mode) : Renderer(kRendererMesh, label, mode) {}
    void Render(int subset, const void*) override { drawnSubsets.push_back(subset); }
    void UpdateLocalAABB() override
    {
        m_LocalAABB = localBounds;
        if (onUpdateLocalAABB)
            onUpdateLocalAABB();
    }

    std::function<void()> onUpdateLocalAABB;
    AABB localBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
    std::vector<int> drawnSubsets;
};

// "OnBecameVisible:<name>", "event0:<name>" (object event kinds) and whatever a test adds.
inline std::vector<std::string>& Log()
{
    static std::vector<std::string> log;
    return log;
}

inline void LogObjectEvent(void*, Object* sender, int kind)
{
    // The destruction event arrives when the game object may already be gone.
    if (kind == kWillDestroyEvent)
        return;
    Log().push_back("event" + std::to_string(kind) + ":" + sender->GetName());
}

// Runs after a message is logged: tests act from inside "OnPreCull", "OnWillRenderObject",
// "OnPreRender" or "OnPostRender" here.
inline std::function<void(const std::string& message, Object& receiver)>& OnMessage()
{
    static std::function<void(const std::string&, Object&)> hook;
    return hook;
}

inline void LogMessage(Object* receiver, int messageID, const MessagePayload&)
{
    const std::string name = GetMessageHandler().GetMessageName(messageID);
    Log().push_back(name + ":" + receiver->GetName());
    if (OnMessage())
        OnMessage()(name, *receiver);
}

// Mesh, mesh filter and mesh renderer for suites that draw real meshes: registered once (before
// the fixture's own set-up builds the class tables) and initialized for each test after it.
inline void RegisterMeshRendererClasses()
{
    static const bool registered = [] {
        Mesh::RegisterClassCallbacks();
        SetClassCallbacks(MeshFilter::kClassID, &MeshFilter::RegisterClass, nullptr, nullptr, nullptr);
        SetClassCallbacks(MeshRenderer::kClassID, &MeshRenderer::RegisterClass, nullptr, nullptr, nullptr);
        BuildClassTables();
        return true;
    }();
    (void)registered;
}

inline void InitializeMeshRendererClasses()
{
    Mesh::InitializeClass();
    MeshFilter::InitializeClass();
    MeshRenderer::InitializeClass();
    BuildMessageHandlerTables();
}

class RenderingTest : public ::testing::Test
{
protected:
    static void RegisterRenderingClasses()
    {
        static const bool registered = [] {
            SetClassCallbacks(Behaviour::kClassID, &Behaviour::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(Camera::kClassID, &Camera::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(Renderer::kClassID, &Renderer::RegisterClass, nullptr, nullptr, nullptr);
            SetClassCallbacks(TestRenderer::kClassID, &TestRenderer::RegisterClass, nullptr, nullptr, nullptr);
            xformtest::EnsureTransformTestEnvironment();
            BuildClassTables();
            return true;
        }();
        (void)registered;
    }

    void SetUp() override
    {
        RegisterRenderingClasses();
        InitializeMessageHandler();
        Renderer::InitializeClass();
        Camera::InitializeClass();
        // The recorder hears the visibility and camera messages its game object gets.
        for (const MessageIdentifier* message : {&kOnBecameVisible, &kOnBecameInvisible, &kOnPreCull, &kOnWillRenderObject, &kOnPreRender,
                                                 &kOnPostRender})
            RegisterMessageHandler(xformtest::Recorder::kClassID, *message, &LogMessage, kMessageArgNone);
        BuildMessageHandlerTables();
        m_PreviousDevice = GetGfxDevicePtr();
        SetGfxDevice(&device);
        ResetGraphicsCaps();
        CreateRendererScene();
        CreateCameraManager();
        GetRenderingModules().updatePendingRenderers = &UpdatePendingRenderers;
        GetCameraManager().SetWindowRect(Rectf(0.0f, 0.0f, 640.0f, 480.0f));
        Log().clear();
        OnMessage() = nullptr;
    }

    void TearDown() override
    {
        std::vector<int> leftovers;
        FindAllObjectIdsOfClass(Object::kClassID, &leftovers, false);
        for (int instanceID : leftovers)
            if (Object* object = FindObjectById(instanceID))
                DeleteObject(object);
        DestroyPendingRendererList();
        DestroyCameraManager();
        DestroyRendererScene();
        GetRenderingModules() = RenderingModules();
        SetGfxDevice(m_PreviousDevice);
        ResetGraphicsCaps();
        Log().clear();
        OnMessage() = nullptr;
    }

    // A camera on a new game object (with a recorder for the messages), enabled and awake.
    Camera& MakeCamera(const char* name, float depth = 0.0f)
    {
        GameObject& gameObject = xformtest::MakeGameObject(name, nullptr, true);
        Camera& camera = static_cast<Camera&>(xformtest::AddComponent(gameObject, Camera::kClassID));
        camera.SetDepth(depth);
        return camera;
    }

    // A test renderer on a new game object (with a recorder for the messages), awake.
    TestRenderer& MakeRenderer(const char* name, bool active = true)
    {
        GameObject& gameObject = xformtest::MakeGameObject(name, nullptr, true, active);
        TestRenderer& renderer = static_cast<TestRenderer&>(xformtest::AddComponent(gameObject, TestRenderer::kClassID));
        GetEventManager().AddEventCallback(&renderer, &LogObjectEvent, nullptr);
        return renderer;
    }

    RecordingGfxDevice device;
    GfxDevice* m_PreviousDevice = nullptr;
};
} // namespace rendertest
