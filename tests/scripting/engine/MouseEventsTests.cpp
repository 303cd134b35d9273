// KyrelEngine.SendMouseEvents frame by frame over recording doubles of the cameras, the GUI
// layers, the physics queries and the mouse, with real game objects receiving the messages.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <algorithm>
#include <map>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Player/Interface/PlayerLoopHooks.h"
#include "Runtime/Rendering/Camera.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Talvex/MouseEventDispatch.h"
#include "scripting/engine/MouseEvents.h"
#include "talvex/TalvexContainers.h"
#include "tests/support/InternalCallDoubles.h"
#include "tests/support/LiveEngine.h"

namespace mouseeventstest
{
using namespace KyrelEngine;
using KyrelEngine::Camera;
using KyrelEngine::Ray;
using KyrelEngine::Collider;
using KyrelEngine::GameObject;

// Each receiver handler appends here and TakeNotes() empties it, so the list holds the messages in
// the order they were sent, and the tests compare that order as well as the contents.
std::vector<std::string>& Notes()
{
    static std::vector<std::string> s_Notes;
    return s_Notes;
}

// Notes "<game object>:<message>" for every mouse message.
struct MouseReceiver : TalvexBehaviour { TALVEX_OBJECT(MouseReceiver); };

namespace
{
// The name is read from the game object when the message arrives, so "Down" reaching the receiver
// on "A" is stored as "A:Down". Objects in one test need different names, since nothing else tells
// their notes apart.
void Note(MouseReceiver* self, const char* message)
{
    Notes().push_back(TalvexStringToUtf8(Object_get_name(Component_get_gameObject(self))) + ":" + message);
}
void Receiver_OnMouseDown(MouseReceiver* self) { Note(self, "Down"); }
void Receiver_OnMouseDrag(MouseReceiver* self) { Note(self, "Drag"); }
void Receiver_OnMouseUp(MouseReceiver* self) { Note(self, "Up"); }
void Receiver_OnMouseUpAsButton(MouseReceiver* self) { Note(self, "UpAsButton"); }
void Receiver_OnMouseEnter(MouseReceiver* self) { Note(self, "Enter"); }
void Receiver_OnMouseExit(MouseReceiver* self) { Note(self, "Exit"); }
void Receiver_OnMouseOver(MouseReceiver* self) { Note(self, "Over"); }
} // namespace

// The pass reaches the handlers through the message names registered here, although they are
// private. A name that differs from the message by one letter would leave that message unnoted.
TALVEX_CLASS(MouseReceiver, TalvexBehaviour, "Assembly-CSharp", "MouseEventTests", "MouseReceiver", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("OnMouseDown", Receiver_OnMouseDown, kTalvexMethodPrivate);
    TALVEX_METHOD("OnMouseDrag", Receiver_OnMouseDrag, kTalvexMethodPrivate);
    TALVEX_METHOD("OnMouseUp", Receiver_OnMouseUp, kTalvexMethodPrivate);
    TALVEX_METHOD("OnMouseUpAsButton", Receiver_OnMouseUpAsButton, kTalvexMethodPrivate);
    TALVEX_METHOD("OnMouseEnter", Receiver_OnMouseEnter, kTalvexMethodPrivate);
    TALVEX_METHOD("OnMouseExit", Receiver_OnMouseExit, kTalvexMethodPrivate);
    TALVEX_METHOD("OnMouseOver", Receiver_OnMouseOver, kTalvexMethodPrivate);
}

namespace
{
// What one camera double answers.
struct FakeCamera
{
    Camera* camera = nullptr;
    // Contains the default mouse position of 50, 50. A test that wants the camera skipped moves
    // the mouse out, for instance to x 150.
    Rect pixelRect{ 0, 0, 100, 100 };
    // With every bit set, neither mask filters anything until a test narrows it.
    int32_t eventMask = -1;
    int32_t cullingMask = -1;
    // One of the two values that drop an earlier camera's hit. The clear flags test shows 1 and 2
    // dropping it, 3 and 4 keeping it.
    int32_t clearFlags = 1;
    float nearClip = 0.3f;
    // Far minus near is 100, which keeps the expected ray distances round: a direction with z 1
    // gives 100, one with z 0.5 gives 200.
    float farClip = 100.3f;
    Ray ray{ { 0, 0, 0 }, { 0, 0, 1 } };
    // Any object that isn't null makes the pass skip the camera, so a test can store the camera
    // itself here.
    TalvexObject* targetTexture = nullptr;
    TalvexObject* layer = nullptr;        // the camera's GUI layer
    TalvexObject* guiElement = nullptr;   // what the layer's hit test finds
    TalvexObject* collider3D = nullptr;   // what the 3D raycast hits
    // What the 2D ray query hits. It is separate from collider3D, so a test can drive either query
    // alone.
    TalvexObject* collider2D = nullptr;
};

// The doubles are plain functions without a context argument, so what they answer and what they
// record live in one global. SetUp and TearDown replace it as a whole, which keeps one test's
// cameras and buttons out of the next.
struct World
{
    std::vector<FakeCamera> cameras;
    Vector3 mouse{ 50, 50, 0 };
    // True only for the frame of the press. Frame() sets held along with it.
    bool down = false;
    bool held = false;
    TalvexGCMap<TalvexObject*, TalvexObject*> rigidbodies;   // collider -> attached rigid body
    // One entry for each query, hit or miss, in call order. Tests use the length as proof that a
    // query did or didn't run.
    std::vector<float> distances3D, distances2D;
    // Filled by the 3D double alone; the 2D double ignores its mask.
    std::vector<int32_t> masks;
};
World g_World;

// Looks the camera up by identity. An unknown or null camera gets a shared default that hits
// nothing, so a double can answer without a null check. The reference points into the vector and
// lasts only until that reallocates.
FakeCamera& CameraOf(TalvexObject* camera)
{
    for (FakeCamera& fake : g_World.cameras)
        if (fake.camera == camera)
            return fake;
    static FakeCamera none;
    return none;
}

Vector3 MousePosition() { return g_World.mouse; }
// Buttons other than 0 read as up, so only the left one can start a press.
bool MouseButton(int32_t button) { return button == 0 && g_World.held; }
bool MouseButtonDown(int32_t button) { return button == 0 && g_World.down; }
int32_t CameraCount() { return int32_t(g_World.cameras.size()); }
// Stores no more than the array can hold and returns the number stored: three cameras and an array
// of two give 2. The order is the one in which the test added them, which the tests with an
// earlier and a later camera depend on.
int32_t AllCameras(TalvexArray* array)
{
    int32_t stored = 0;
    for (const FakeCamera& fake : g_World.cameras)
    {
        if (uintptr_t(stored) >= array->length)
            break;
        TalvexArraySet<Camera*>(static_cast<TalvexArrayOf<Camera*>*>(array), stored++, fake.camera);
    }
    return stored;
}
void PixelRect(TalvexObject* camera, Rect* out) { *out = CameraOf(camera).pixelRect; }
TalvexObject* TargetTexture(TalvexObject* camera) { return CameraOf(camera).targetTexture; }
int32_t EventMask(TalvexObject* camera) { return CameraOf(camera).eventMask; }
int32_t CullingMask(TalvexObject* camera) { return CameraOf(camera).cullingMask; }
int32_t ClearFlags(TalvexObject* camera) { return CameraOf(camera).clearFlags; }
float NearClip(TalvexObject* camera) { return CameraOf(camera).nearClip; }
float FarClip(TalvexObject* camera) { return CameraOf(camera).farClip; }
Ray ScreenPointToRay(TalvexObject* camera, Vector3*) { return CameraOf(camera).ray; }
// Answers only for GUILayer and returns null for other types. The receiver is taken to be a
// camera, because the lookup goes through CameraOf().
TalvexObject* GetComponentDouble(TalvexObject* self, TalvexObject* type)
{
    if (TalvexClassFromTypeObject(type) != TalvexClassOf<GUILayer>())
        return nullptr;
    return CameraOf(self).layer;
}
// Works back from the layer to the camera that owns it and returns that camera's element. The
// position is ignored, so a layer "hits" wherever the mouse is.
TalvexObject* HitTest(TalvexObject* layer, Vector3*)
{
    for (const FakeCamera& fake : g_World.cameras)
        if (fake.layer == layer)
            return fake.guiElement;
    return nullptr;
}
// The camera whose ray is being cast: the doubles see only the ray, so the last camera asked
// for its ray is the one casting.
TalvexObject* g_Casting = nullptr;
// Has to run before the two ray doubles in each camera's turn, since they find their answer
// through g_Casting.
Ray ScreenPointToRayNoting(TalvexObject* camera, Vector3* position)
{
    g_Casting = camera;
    return ScreenPointToRay(camera, position);
}
// Distance and mask are recorded before the outcome is known, so misses are counted too. The hit
// structure is written only when there is a collider; on a miss it keeps what the caller put in
// it.
bool Raycast(Vector3*, Vector3*, RaycastHit* hit, float distance, int32_t mask)
{
    g_World.distances3D.push_back(distance);
    g_World.masks.push_back(mask);
    TalvexObject* collider = CameraOf(g_Casting).collider3D;
    if (collider == nullptr)
        return false;
    hit->m_Collider = static_cast<Collider*>(collider);
    return true;
}
// Reports at most one hit, in slot 0, so the results array must have room for at least one
// element.
int32_t RayIntersection(Ray*, TalvexArray* results, float distance, int32_t)
{
    g_World.distances2D.push_back(distance);
    TalvexObject* collider = CameraOf(g_Casting).collider2D;
    if (collider == nullptr)
        return 0;
    TalvexArrayAt(static_cast<TalvexArrayOf<RaycastHit2D>*>(results), 0).m_Collider = static_cast<Collider2D*>(collider);
    return 1;
}
// Serves 3D and 2D colliders alike. Null means no body is attached, and the message then goes to
// the collider's own object. The lookup uses find, so asking adds no entry to the map.
TalvexObject* AttachedRigidbody(TalvexObject* collider)
{
    auto it = g_World.rigidbodies.find(collider);
    return it != g_World.rigidbodies.end() ? it->second : nullptr;
}
} // namespace

class MouseEvents : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        // Comes before the doubles are installed and before the first frame, so that frame sees no
        // cameras and no button.
        g_World = World{};
        // A ninth camera would reallocate the vector and leave those references dangling.
        g_World.cameras.reserve(8);   // the tests keep references to the cameras they add
        m_Doubles.Install<"KyrelEngine.Input::get_mousePosition", Vector3()>(DoubleFunction(&MousePosition));
        m_Doubles.Install<"KyrelEngine.Input::GetMouseButton", bool(int32_t)>(DoubleFunction(&MouseButton));
        m_Doubles.Install<"KyrelEngine.Input::GetMouseButtonDown", bool(int32_t)>(DoubleFunction(&MouseButtonDown));
        m_Doubles.Install<"KyrelEngine.Camera::get_allCamerasCount", int32_t()>(DoubleFunction(&CameraCount));
        m_Doubles.Install<"KyrelEngine.Camera::GetAllCameras", int32_t(TalvexArray*)>(DoubleFunction(&AllCameras));
        m_Doubles.Install<"KyrelEngine.Camera::INTERNAL_get_pixelRect", void(TalvexObject*, Rect*)>(DoubleFunction(&PixelRect));
        m_Doubles.Install<"KyrelEngine.Camera::get_targetTexture", TalvexObject*(TalvexObject*)>(DoubleFunction(&TargetTexture));
        m_Doubles.Install<"KyrelEngine.Camera::get_eventMask", int32_t(TalvexObject*)>(DoubleFunction(&EventMask));
        m_Doubles.Install<"KyrelEngine.Camera::get_cullingMask", int32_t(TalvexObject*)>(DoubleFunction(&CullingMask));
        m_Doubles.Install<"KyrelEngine.Camera::get_clearFlags", int32_t(TalvexObject*)>(DoubleFunction(&ClearFlags));
        m_Doubles.Install<"KyrelEngine.Camera::get_nearClipPlane", float(TalvexObject*)>(DoubleFunction(&NearClip));
        m_Doubles.Install<"KyrelEngine.Camera::get_farClipPlane", float(TalvexObject*)>(DoubleFunction(&FarClip));
        // The noting variant is needed here. With plain ScreenPointToRay, g_Casting would never be
        // set and both ray doubles would answer for no camera.
        m_Doubles.Install<"KyrelEngine.Camera::INTERNAL_CALL_ScreenPointToRay", Ray(TalvexObject*, Vector3*)>(DoubleFunction(&ScreenPointToRayNoting));
        m_Doubles.Install<"KyrelEngine.Component::GetComponent", TalvexObject*(TalvexObject*, TalvexObject*)>(DoubleFunction(&GetComponentDouble));
        m_Doubles.Install<"KyrelEngine.GUILayer::INTERNAL_CALL_HitTest", TalvexObject*(TalvexObject*, Vector3*)>(DoubleFunction(&HitTest));
        m_Doubles.Install<"KyrelEngine.Physics::INTERNAL_CALL_Internal_Raycast", bool(Vector3*, Vector3*, RaycastHit*, float, int32_t)>(DoubleFunction(&Raycast));
        m_Doubles.Install<"KyrelEngine.Physics2D::INTERNAL_CALL_GetRayIntersectionNonAlloc", int32_t(Ray*, TalvexArray*, float, int32_t)>(
            DoubleFunction(&RayIntersection));
        m_Doubles.Install<"KyrelEngine.Collider::get_attachedRigidbody", TalvexObject*(TalvexObject*)>(DoubleFunction(&AttachedRigidbody));
        m_Doubles.Install<"KyrelEngine.Collider2D::get_attachedRigidbody", TalvexObject*(TalvexObject*)>(DoubleFunction(&AttachedRigidbody));
        // Forget what an earlier test left: one frame with nothing under the mouse.
        Frame();
        Notes().clear();
    }
    void TearDown() override
    {
        // The frame runs over an empty world while the test's objects still exist, so the pass
        // lets go of whatever it had entered or pressed before those objects are destroyed.
        g_World = World{};
        Frame();
        for (GameObject* made : m_Made)
            Object_DestroyImmediate(made);
        m_Made.clear();
    }

    // A game object with a receiver; the receiver also serves as its collider and GUI element.
    MouseReceiver* Target(const char* name)
    {
        GameObject* gameObject = GameObject_New(TalvexStringNew(name));
        m_Made.push_back(gameObject);
        // Returns the component rather than the game object, because tests hand it to the doubles
        // as the collider or element that was hit.
        return GameObject_AddComponent<MouseReceiver>(gameObject);
    }
    // The Camera component is real, so it can stand in the pass's camera array, but its settings
    // come from the FakeCamera beside it. Tests change the answers through the returned reference
    // or through g_World.cameras.
    FakeCamera& AddCamera(const char* name)
    {
        GameObject* gameObject = GameObject_New(TalvexStringNew(name));
        m_Made.push_back(gameObject);
        FakeCamera fake;
        fake.camera = GameObject_AddComponent<Camera>(gameObject);
        g_World.cameras.push_back(fake);
        return g_World.cameras.back();
    }
    // One frame: the button pressed this frame, held, or up.
    void Frame(bool down = false, bool held = false, bool guiUsedMouse = false)
    {
        g_World.down = down;
        // A press counts as held in the same frame: Frame(true) gives down and held, Frame(false,
        // true) held alone, and Frame() a released button.
        g_World.held = held || down;
        SendMouseEvents_DoSendMouseEvents(guiUsedMouse ? 1 : 0, 1);
    }
    // Taking also clears, so each expectation covers just the frames since the last take.
    std::vector<std::string> TakeNotes()
    {
        std::vector<std::string> notes = Notes();
        Notes().clear();
        return notes;
    }

    // Outlives TearDown(), whose last frame still needs the doubles to answer.
    InternalCallDoubles m_Doubles;
    // Objects that TearDown() destroys. A test that destroys one itself must also erase it here.
    TalvexGCVector<GameObject*> m_Made;
};

using Notes_ = std::vector<std::string>;

// A pass tells the engine when it has nothing to track (no camera, nothing entered or pressed):
// not while a camera is listed, nor while a hit made through a camera that went is still held,
// whose release still sends its up.
TEST_F(MouseEvents, TellsTheEngineOnlyWhenNothingIsTracked)
{
    // Takes whatever SetUp's frame reported, so the next expectation speaks for the following
    // frame alone.
    TakeScriptMousePassFoundNothing();
    Frame();
    EXPECT_TRUE(TakeScriptMousePassFoundNothing());
    EXPECT_FALSE(TakeScriptMousePassFoundNothing()); // taken once

    MouseReceiver* a = Target("A");
    AddCamera("Cam").collider3D = a;
    Frame(true);
    EXPECT_FALSE(TakeScriptMousePassFoundNothing());
    // The camera goes while the button is down on A. A is still pressed, so neither the held frame
    // nor the release frame may report nothing to track; only the frame after the release does.
    g_World.cameras.clear();
    Frame(false, true);
    EXPECT_FALSE(TakeScriptMousePassFoundNothing());
    TakeNotes();
    Frame();
    EXPECT_FALSE(TakeScriptMousePassFoundNothing());
    EXPECT_EQ((Notes_{ "A:Up" }), TakeNotes());
    Frame();
    EXPECT_TRUE(TakeScriptMousePassFoundNothing());
}

// The frame's hook over the real cameras: a pass with none listed marks the hook idle, the next
// camera listed wakes it, and a pass with a camera leaves it awake.
TEST(MouseEventsFrame, TheHookIsIdleWhileNoCameraIsListed)
{
    std::string text;
    ASSERT_TRUE(liveengine::Start(&text)) << text;
    // In this second table a slot holding the pass marks the hook as idle, and a null slot marks
    // it as awake.
    PlayerLoopHooks& idle = GetIdlePlayerLoopHooks();
    void (*const pass)() = GetPlayerLoopHooks().sendMouseEvents;
    ASSERT_NE(nullptr, pass);
    // Kept as a separate copy, because disabling the cameras empties the manager's own list and
    // the same ones have to be enabled again at the end.
    const std::vector<::Camera*> listed = GetCameraManager().GetAllCameras();
    for (::Camera* camera : listed)
        camera->SetEnabled(false);
    ASSERT_TRUE(GetCameraManager().GetAllCameras().empty());
    pass();
    EXPECT_EQ(pass, idle.sendMouseEvents);

    ::GameObject* made = CreateGameObjectWithComponents("Camera", true, 0, "Transform", "Camera", nullptr);
    // Listing the camera alone wakes the hook; no pass has run since it was marked idle.
    EXPECT_EQ(nullptr, idle.sendMouseEvents);
    pass();
    EXPECT_EQ(nullptr, idle.sendMouseEvents);
    DestroyObjectChecked(made);
    for (::Camera* camera : listed)
        camera->SetEnabled(true);
    // Puts the idle table back to its defaults, so no mark from this test reaches a later one.
    idle = PlayerLoopHooks();
}

// Within one pass the button messages come before the hover messages: the press frame gives Down,
// then Enter and Over. On release over the same object UpAsButton comes before Up. Enter is sent
// once, while Over repeats in each frame.
TEST_F(MouseEvents, PressAndReleaseOnOneObject)
{
    MouseReceiver* a = Target("A");
    AddCamera("Cam").collider3D = a;
    Frame(true);
    EXPECT_EQ((Notes_{ "A:Down", "A:Enter", "A:Over" }), TakeNotes());
    Frame(false, true);
    Frame(false, true);
    EXPECT_EQ((Notes_{ "A:Drag", "A:Over", "A:Drag", "A:Over" }), TakeNotes());
    Frame();
    EXPECT_EQ((Notes_{ "A:UpAsButton", "A:Up", "A:Over" }), TakeNotes());
}

// Drag and Up follow the object that was pressed, while Exit, Enter and Over follow the mouse. The
// release happens over B, so A gets Up without UpAsButton, and B, never pressed, gets no button
// message.
TEST_F(MouseEvents, ReleaseOverAnotherObjectSendsOnlyUpToThePressedOne)
{
    MouseReceiver* a = Target("A");
    MouseReceiver* b = Target("B");
    FakeCamera& camera = AddCamera("Cam");
    camera.collider3D = a;
    Frame(true);
    TakeNotes();
    g_World.cameras[0].collider3D = b;
    Frame(false, true);
    EXPECT_EQ((Notes_{ "A:Drag", "A:Exit", "B:Enter", "B:Over" }), TakeNotes());
    Frame();
    EXPECT_EQ((Notes_{ "A:Up", "B:Over" }), TakeNotes());
}

// The old object's Exit comes before the new one's Enter, within the same pass. Moving to nothing
// leaves the Exit alone.
TEST_F(MouseEvents, MovingFromOneObjectToAnotherExitsThenEntersInOneFrame)
{
    MouseReceiver* a = Target("A");
    MouseReceiver* b = Target("B");
    AddCamera("Cam").collider2D = a;   // the 2D query reports the same way
    Frame();
    EXPECT_EQ((Notes_{ "A:Enter", "A:Over" }), TakeNotes());
    g_World.cameras[0].collider2D = b;
    Frame();
    EXPECT_EQ((Notes_{ "A:Exit", "B:Enter", "B:Over" }), TakeNotes());
    g_World.cameras[0].collider2D = nullptr;
    Frame();
    EXPECT_EQ((Notes_{ "B:Exit" }), TakeNotes());
}

// The second camera hits nothing itself, so its clear flags alone decide whether the first
// camera's hit on A survives the pass.
TEST_F(MouseEvents, OnlyClearingCamerasClearAnEarlierCamerasHit)
{
    MouseReceiver* a = Target("A");
    AddCamera("First").collider3D = a;
    AddCamera("Second");
    for (const auto& [flags, kept] : { std::pair{ 1, false }, std::pair{ 2, false }, std::pair{ 3, true }, std::pair{ 4, true } })
    {
        SCOPED_TRACE(flags);
        g_World.cameras[1].clearFlags = flags;
        Frame();
        EXPECT_EQ((kept ? Notes_{ "A:Enter", "A:Over" } : Notes_{}), TakeNotes());
        // A frame without the hit sends any pending Exit, so each round starts with A not entered.
        // Without it, the round for 4 would find A still entered from the round for 3 and see no
        // Enter.
        g_World.cameras[0].collider3D = nullptr;
        Frame();
        TakeNotes();
        g_World.cameras[0].collider3D = a;
    }
}

TEST_F(MouseEvents, WithTheGuiHavingUsedTheMouseNoHitTestRunsButExitAndUpGoOut)
{
    MouseReceiver* a = Target("A");
    AddCamera("Cam").collider3D = a;
    Frame(true);
    TakeNotes();
    // Forgets the casts of the press frame, so an empty list afterwards proves that the next pass
    // cast nothing.
    g_World.distances3D.clear();
    Frame(false, false, true);
    EXPECT_EQ((Notes_{ "A:Up", "A:Exit" }), TakeNotes());
    EXPECT_TRUE(g_World.distances3D.empty());
}

TEST_F(MouseEvents, HitsTargetTheRigidbodysObjectAndTheGuiLayersElement)
{
    MouseReceiver* part = Target("Part");
    MouseReceiver* body = Target("Body");
    MouseReceiver* button = Target("Button");
    MouseReceiver* layer = Target("Layer");
    FakeCamera& camera = AddCamera("Cam");
    camera.collider3D = part;
    camera.layer = layer;
    camera.guiElement = button;
    // The 3D ray hits Part, but its attached body belongs to Body, so Body gets the messages and
    // Part none. The GUI element is tracked as a separate hit, and its messages go out first.
    g_World.rigidbodies[part] = body;
    Frame();
    EXPECT_EQ((Notes_{ "Button:Enter", "Button:Over", "Body:Enter", "Body:Over" }), TakeNotes());

    // The last camera with a GUI layer decides the GUI hit, even when its layer finds nothing.
    MouseReceiver* emptyLayer = Target("EmptyLayer");
    FakeCamera& overlay = AddCamera("Overlay");
    overlay.layer = emptyLayer;
    overlay.clearFlags = 3;   // keeps the 3D hit of the camera before
    Frame();
    EXPECT_EQ((Notes_{ "Button:Exit", "Body:Over" }), TakeNotes());
}

TEST_F(MouseEvents, TheRayIsOneUnitLongerIn3DAndCamerasOutOfReachAreSkipped)
{
    FakeCamera& camera = AddCamera("Cam");
    camera.ray.m_Direction = Vector3{ 0, 0, 0.5f };
    camera.cullingMask = 0x17;
    camera.eventMask = 0x0D;
    Frame();
    ASSERT_EQ(1u, g_World.distances3D.size());
    // The clip planes are 100 apart and the direction's z is 0.5, so the far plane lies 100 / 0.5
    // = 200 along the ray. The 3D query gets one more, 201, and the 2D query exactly 200.
    EXPECT_FLOAT_EQ(201.0f, g_World.distances3D[0]);
    EXPECT_FLOAT_EQ(200.0f, g_World.distances2D[0]);
    // 0x17 and 0x0D share 0x05, and the bit of value 4 is taken out as well, which leaves 0x01.
    EXPECT_EQ(0x05 & ~4, g_World.masks[0]);

    // With a z of 0 the ray never reaches the far plane, so both distances become infinite instead
    // of dividing by zero.
    g_World.cameras[0].ray.m_Direction = Vector3{ 1, 0, 0 };
    Frame();
    EXPECT_TRUE(std::isinf(g_World.distances3D[1]) && std::isinf(g_World.distances2D[1]));

    // Outside the pixel rectangle, without an event mask or rendering into a texture: no query.
    const size_t queries = g_World.distances3D.size();
    g_World.mouse = Vector3{ 150, 50, 0 };
    Frame();
    // Each condition is undone before the next is set, so every skipped frame has a single cause.
    // The unchanged count at the end covers all three.
    g_World.mouse = Vector3{ 50, 50, 0 };
    g_World.cameras[0].eventMask = 0;
    Frame();
    g_World.cameras[0].eventMask = 1;
    g_World.cameras[0].targetTexture = g_World.cameras[0].camera;
    Frame();
    EXPECT_EQ(queries, g_World.distances3D.size());
}

TEST_F(MouseEvents, ThePlayerLoopSendsThemOnlyWhenTheBuildUsesThem)
{
    MouseReceiver* a = Target("A");
    AddCamera("Cam").collider3D = a;
    BuildSettings& settings = GetBuildSettings();
    // The setting belongs to the running player, so it is saved here and put back before the last
    // expectation.
    const uint8_t uses = settings.usesOnMouseEvents;
    settings.usesOnMouseEvents = 0;
    liveengine::RunFrames(1);
    EXPECT_TRUE(TakeNotes().empty());
    settings.usesOnMouseEvents = 1;
    // The Enter also shows that the frame before ran no pass, since A would otherwise have been
    // entered already.
    liveengine::RunFrames(1);
    settings.usesOnMouseEvents = uses;
    EXPECT_EQ((Notes_{ "A:Enter", "A:Over" }), TakeNotes());
}

TEST_F(MouseEvents, TheLastCameraGoingEndsWhatItsHitsBegan)
{
    MouseReceiver* a = Target("A");
    AddCamera("Cam").collider3D = a;
    Frame(true);
    TakeNotes();
    // With no camera left nothing is hit, so A gets its Exit at once, but it stays pressed: Drag
    // goes out while the button is held and Up on release. A later press without cameras finds
    // nothing to press.
    g_World.cameras.clear();
    Frame(false, true);
    EXPECT_EQ((Notes_{ "A:Drag", "A:Exit" }), TakeNotes());
    Frame();
    EXPECT_EQ((Notes_{ "A:Up" }), TakeNotes());
    Frame(true);
    Frame();
    EXPECT_TRUE(TakeNotes().empty());
    // A camera that comes back finds the object entered anew.
    AddCamera("Again").collider3D = a;
    Frame();
    EXPECT_EQ((Notes_{ "A:Enter", "A:Over" }), TakeNotes());
}

// A was both entered and pressed when it was destroyed, yet the release frame sends neither Exit
// nor Up.
TEST_F(MouseEvents, ADestroyedTargetCountsAsNoHit)
{
    MouseReceiver* a = Target("A");
    FakeCamera& camera = AddCamera("Cam");
    camera.collider3D = a;
    Frame(true);
    TakeNotes();
    GameObject* doomed = Component_get_gameObject(a);
    g_World.cameras[0].collider3D = nullptr;
    Object_DestroyImmediate(doomed);
    // Without this, TearDown() would destroy the same object a second time.
    m_Made.erase(std::find(m_Made.begin(), m_Made.end(), doomed));
    Frame();
    EXPECT_TRUE(TakeNotes().empty());
}
} // namespace mouseeventstest
