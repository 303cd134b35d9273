/*
 * Brings up the global engine state that UI tests share, supplies builders for rects, canvases and
 * cameras, and removes everything after each test. Class registration happens once per process,
 * while message handlers, the screen manager and the camera manager are set up again for every
 * test. Builders attach a Recorder by default, which writes the messages it receives to the log
 * behind Events(), and tests read that log back by message name. Teardown runs from objects to
 * class state to managers.
 */
#pragma once
// The UI suites' environment: the real object model with the UI classes, a recording
// component for the UI messages, and game objects with rect transforms built the way
// scripts build them. The message handler is restarted for each test.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/RectTransform.h"
#include "tests/support/TransformTestSupport.h"

namespace uitest
{
using xformtest::AddComponent;
using xformtest::Events;
using xformtest::EventsOfKind;
using xformtest::MakeGameObject;
using xformtest::Recorder;

// Registers the classes under test on the first call and does nothing afterwards; the static flag
// lasts for the whole process, so later tests reuse the same class tables.
inline void EnsureUITestEnvironment()
{
    static bool ready = false;
    if (ready)
        return;
    ready = true;
    // This array and classIDs are matched by index. A new class needs an entry at the same
    // position in both, or the IDs after it are paired with the wrong callback.
    const ClassCallbackFunction registrations[] = {
        &Object::RegisterClass,          &EditorExtension::RegisterClass, &GameObject::RegisterClass,
        &Component::RegisterClass,       &Behaviour::RegisterClass,       &Transform::RegisterClass,
        &UI::RectTransform::RegisterClass, &Canvas::RegisterClass,        &UI::CanvasGroup::RegisterClass,
        &UI::CanvasRenderer::RegisterClass, &Recorder::RegisterClass, &Camera::RegisterClass};
    const int classIDs[] = {Object::kClassID,    EditorExtension::kClassID, GameObject::kClassID,
                            Component::kClassID, Behaviour::kClassID,       Transform::kClassID,
                            UI::RectTransform::kClassID, Canvas::kClassID,  UI::CanvasGroup::kClassID,
                            UI::CanvasRenderer::kClassID, Recorder::kClassID, Camera::kClassID};
    // The loop length comes from classIDs alone, so a missing entry in registrations would make it
    // read past that array.
    for (size_t i = 0; i < std::size(classIDs); ++i)
        SetClassCallbacks(classIDs[i], registrations[i], nullptr, nullptr, nullptr);
    SetClassCallbacks(Mesh::kClassID, &Mesh::RegisterClass, nullptr, nullptr, nullptr);
    // Comes after the last SetClassCallbacks call, so that the tables cover every class registered
    // above, Mesh included.
    BuildClassTables();
    GameObject::InitializeClass();
}

// The UI classes' handlers and the Recorder's, for the messages the UI system sends.
inline void StartUIMessageHandler()
{
    // Comes first, because the registrations that follow belong to the handler state it starts
    // afresh.
    InitializeMessageHandler();
    Camera::InitializeClass();
    Mesh::InitializeClass();
    UI::RectTransform::InitializeClass();
    Canvas::InitializeClass();
    UI::CanvasGroup::InitializeClass();
    UI::CanvasRenderer::InitializeClass();
    // These four messages carry no argument. OnTransformChanged is registered apart because it
    // carries an integer, which shows up in the log as a suffix such as the 65 in
    // "OnTransformChanged:child:65".
    const MessageIdentifier* handled[] = {&kOnRectTransformDimensionsChange, &kOnRectTransformRemoved, &kOnCanvasGroupChanged,
                                          &kOnCanvasHierarchyChanged};
    for (const MessageIdentifier* message : handled)
        RegisterMessageHandler(Recorder::kClassID, *message, &Recorder::HandleMessage, kMessageArgNone);
    RegisterMessageHandler(Recorder::kClassID, kOnTransformChanged, &Recorder::HandleMessage, kMessageArgInt);
    // Built last, once the classes and the Recorder have registered their handlers.
    BuildMessageHandlerTables();
}

// Fixture for the UI suites. Its helpers are static and keep no pointers, so objects made in a
// test are not tracked; TearDown finds them by asking the object system for whatever still exists.
class UITest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureUITestEnvironment();
        StartUIMessageHandler();
        CreateScreenManager();
        // The screen and the camera window get the same size, so both describe one 1136 by 640
        // area.
        GetScreenManager().SetSize(1136, 640);
        CreateCameraManager();
        GetCameraManager().SetWindowRect(Rectf(0, 0, 1136, 640));
        // Starts the test body with an empty log.
        Events().clear();
    }
    // Works in two passes: whole game object hierarchies first, then any objects that remain, such
    // as ones not owned by a game object. Class cleanup and the managers follow, once no object is
    // left that might still use them.
    void TearDown() override
    {
        std::vector<int> leftovers;
        FindAllObjectIdsOfClass(GameObject::kClassID, &leftovers, false);
        // The IDs were gathered up front, and destroying a root also removes its children, so an
        // ID may no longer resolve when its turn comes.
        for (int instanceID : leftovers)
            if (Object* object = FindObjectById(instanceID))
                DestroyObjectHighLevelForTests(static_cast<GameObject*>(object));
        leftovers.clear();
        FindAllObjectIdsOfClass(Object::kClassID, &leftovers, false);
        for (int instanceID : leftovers)
            DeleteObject(FindObjectById(instanceID));
        UI::RectTransform::CleanupClass();
        Canvas::CleanupClass();
        DestroyCameraManager();
        DestroyScreenManager();
        Events().clear();
    }

    static void DestroyObjectHighLevelForTests(GameObject* gameObject);

    // A game object with a RectTransform (and a Recorder), under a parent when given.
    static UI::RectTransform& MakeRect(const char* name, Transform* parent = nullptr, bool withRecorder = true, bool active = true)
    {
        // The game object starts without a parent; parenting waits until the RectTransform has
        // been added.
        GameObject& gameObject = MakeGameObject(name, nullptr, false, active);
        AddComponent(gameObject, UI::RectTransform::kClassID);
        UI::RectTransform* rect = UI::AsRectTransform(gameObject.GetTransform());
        EXPECT_NE(nullptr, rect);
        // Local values are kept while parenting, so the parent's scale or position does not alter
        // the new rect's own.
        if (parent != nullptr)
            rect->SetParent(parent, kLocalPositionStays);
        // This Recorder is added after parenting, so it does not log messages caused by that step.
        if (withRecorder)
            AddComponent(gameObject, Recorder::kClassID);
        return *rect;
    }

    // A canvas on a new rect transform game object, with a Recorder.
    static Canvas& MakeCanvas(const char* name, int renderMode, Transform* parent = nullptr)
    {
        // The rect is already under its parent when the Canvas is added, so the component starts
        // out in its final place in the hierarchy.
        UI::RectTransform& rect = MakeRect(name, parent);
        Canvas& canvas = Add<Canvas>(rect);
        canvas.SetRenderMode(renderMode);
        return canvas;
    }

    // Uses a plain game object instead of MakeRect, so the camera gets no RectTransform.
    static Camera& MakeCamera(const char* name)
    {
        GameObject& gameObject = MakeGameObject(name);
        return static_cast<Camera&>(AddComponent(gameObject, Camera::kClassID));
    }

    // Requires a component whose game object has a RectTransform; the converted pointer is
    // dereferenced without a check.
    static UI::RectTransform& RectOf(Component& component)
    {
        return *UI::AsRectTransform(component.GetGameObject()->GetTransform());
    }

    // The cast holds because the component is created from T's own class ID.
    template<class T>
    static T& Add(Transform& transform)
    {
        return static_cast<T&>(AddComponent(*transform.GetGameObject(), T::kClassID));
    }
};

inline void UITest::DestroyObjectHighLevelForTests(GameObject* gameObject)
{
    // Roots only: a root's destruction takes its children with it.
    Transform* transform = gameObject->GetTransform();
    // A child is skipped here and goes with its root. A game object without a transform has no
    // root to wait for, so it is destroyed directly.
    if (transform != nullptr && transform->GetParent() != nullptr)
        return;
    DestroyGameObjectHierarchy(*gameObject);
}

// Compares each component with an absolute tolerance, so a tolerance of 0 asks for exact equality.
// The checks are non-fatal, so one call can report several wrong components.
inline void ExpectRect(const Rectf& expected, const Rectf& actual, float tolerance = 1e-4f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.width, actual.width, tolerance);
    EXPECT_NEAR(expected.height, actual.height, tolerance);
}
} // namespace uitest
