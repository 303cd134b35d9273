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
#include "Runtime/Meshes/Renderer.h"
#include "Runtime/Rendering/RendererScene.h"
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

inline void LogMessage(Object* receiver, int messageID, const MessagePayload&)
{
    Log().push_back(std::string(GetMessageHandler().GetMessageName(messageID)) + ":" + receiver->GetName());
}

class RenderingTest : public ::testing::Test
{
protected:
    static void RegisterRenderingClasses()
    {
        static const bool registered = [] {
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
        // The recorder hears the visibility messages its renderer's game object gets.
        RegisterMessageHandler(xformtest::Recorder::kClassID, kOnBecameVisible, &LogMessage, kMessageArgNone);
        RegisterMessageHandler(xformtest::Recorder::kClassID, kOnBecameInvisible, &LogMessage, kMessageArgNone);
        BuildMessageHandlerTables();
        CreateRendererScene();
        Log().clear();
    }

    void TearDown() override
    {
        std::vector<int> leftovers;
        FindAllObjectIdsOfClass(Object::kClassID, &leftovers, false);
        for (int instanceID : leftovers)
            if (Object* object = FindObjectById(instanceID))
                DeleteObject(object);
        DestroyPendingRendererList();
        DestroyRendererScene();
        Log().clear();
    }

    // A test renderer on a new game object (with a recorder for the messages), awake.
    TestRenderer& MakeRenderer(const char* name, bool active = true)
    {
        GameObject& gameObject = xformtest::MakeGameObject(name, nullptr, true, active);
        TestRenderer& renderer = static_cast<TestRenderer&>(xformtest::AddComponent(gameObject, TestRenderer::kClassID));
        GetEventManager().AddEventCallback(&renderer, &LogObjectEvent, nullptr);
        return renderer;
    }
};
} // namespace rendertest
