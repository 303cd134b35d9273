// The mascot set's viewer camera (wheel zoom, orbit and pan by mouse drags), its viewpoint
// camera, and the level loader's next and back buttons over a stand-in for the build's levels.
#include <cmath>
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/mascot/MascotCameras.h"
#include "game/standard-assets/mascot/MascotNames.h"
#include "tests/game/standard-assets/mascot/MascotFixture.h"
#include "tests/support/LiveEngine.h"

namespace mascotcameratests
{
using namespace KyrelEngine;
using namespace StandardAssets;
using namespace MascotNames;
// The script-facing classes over the engine's own of the same names.
using KyrelEngine::Animator;
using KyrelEngine::AnimationClip;
using KyrelEngine::GameObject;
using KyrelEngine::Object;
using KyrelEngine::Transform;
namespace
{
// Compares axis by axis, so the tolerance bounds each component's error and not the length of the
// difference.
void ExpectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-4f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Degrees between two rotations.
float TurnDegrees(Quaternion a, Quaternion b)
{
    // A rotation and its negated quaternion are the same turn, hence the absolute dot product.
    // Rounding can push that product just over 1, where acos gives NaN, hence the clamp. For a
    // quarter turn the dot is about 0.7071, acos gives 0.7854, and doubling and converting from
    // radians gives 90.
    return 2.0f * std::acos(std::fmin(std::fabs(Quaternion::Dot(a, b)), 1.0f)) * 57.29578f;
}

// Holds the transforms of the newest viewer only: each MakeViewer call points m_Camera and m_Focus
// at the new pair, so checks must be made before the next call.
class ViewerCamera : public MascotTest
{
protected:
    // The camera 10 units behind its focus at the origin, started.
    MascotCameraController* MakeViewer()
    {
        GameObject* camera = Make("Viewer Camera");
        camera->transform()->set_position(Vector3{0.0f, 0.0f, -10.0f});
        MascotCameraController* viewer = AddDisabled<MascotCameraController>(camera);
        // Start is called by hand, and has to run before the lines below because it creates
        // focusObj.
        viewer->MascotCameraController::Start();
        // The focus object is not made through Make, so it is registered here for TearDown to
        // destroy. Its child, the camera, is already in the list and goes first; the other way
        // round, destroying the parent would take the camera with it and leave a stale entry.
        m_Made.push_back(viewer->focusObj);
        m_Camera = camera->transform();
        m_Focus = viewer->focusObj->transform();
        return viewer;
    }
    // Measures to the viewer's own focus vector, not to the focus object's transform, so tests
    // that care about both check the object's position separately.
    float Distance(MascotCameraController* viewer) { return Vector3::Magnitude(m_Camera->position() - viewer->focus); }
    // Presses the buttons at one point, then moves to another with them held: two updates.
    void Drag(MascotCameraController* viewer, std::initializer_list<int> buttons, Vector3 by)
    {
        // The start point is arbitrary; only the offset matters. With `by` of (10, 0) the pointer
        // goes from (200, 150) to (210, 150), and the first update gives the second a position to
        // measure from.
        for (int button : buttons)
            MouseButton(button, true);
        MousePosition(200.0f, 150.0f);
        viewer->Update();
        // Ends the frame of the press, so that the second update sees the buttons held and no
        // longer newly pressed.
        EndInputFrame();
        MousePosition(200.0f + by.x, 150.0f + by.y);
        viewer->Update();
        // Releasing the buttons and ending the frame lets a test drag again from a clean state, as
        // the pan test does.
        for (int button : buttons)
            MouseButton(button, false);
        EndInputFrame();
    }

    Transform* m_Camera = nullptr;
    Transform* m_Focus = nullptr;
};

TEST_F(ViewerCamera, StartHangsTheCameraFromANewFocusObjectLookingAtTheFocus)
{
    MascotCameraController* viewer = MakeViewer();
    EXPECT_EQ(TalvexStringToUtf8(viewer->focusObj->name()), kFocusObjectName);
    EXPECT_EQ(m_Camera->parent(), m_Focus);
    ExpectNear(m_Focus->position(), Vector3::zero());
    ExpectNear(m_Camera->forward(), Vector3{0.0f, 0.0f, 1.0f});
    // The focus object faces the camera.
    ExpectNear(m_Focus->forward(), Vector3{0.0f, 0.0f, -1.0f});
}

TEST_F(ViewerCamera, TheWheelScalesTheDistanceAndRefusesToReachTheFocus)
{
    // The expected distance is 10 x (1 + wheel): -0.1 gives 9, 0.5 gives 15 and -0.99 gives 0.1. A
    // wheel of -1 would give 0 and -0.9995 would give 0.005; both are refused outright, leaving
    // the camera at 10 and not at some nearest allowed distance.
    const struct
    {
        float wheel;
        float distance;
    } cases[] = {{-0.1f, 9.0f}, {-1.0f, 10.0f}, {-0.9995f, 10.0f}, {-0.99f, 0.1f}, {0.5f, 15.0f}, {0.0f, 10.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.wheel);
        // A new viewer for each case keeps every zoom starting from 10 units; on a shared one the
        // scalings would multiply.
        MascotCameraController* viewer = MakeViewer();
        SetAxis(kMouseWheelAxis, c.wheel);
        viewer->Update();
        EXPECT_NEAR(Distance(viewer), c.distance, 1e-4f);
        // With the focus at the origin, the normalised position is the camera's direction from it.
        // It must stay on the -z side, which distance alone would not show if the camera passed
        // through the focus.
        ExpectNear(Vector3_Normalize(m_Camera->position()), Vector3{0.0f, 0.0f, -1.0f});
    }
}

TEST_F(ViewerCamera, RightDragsTurnTheFocusObjectADegreeAPixel)
{
    // The axes cross over: horizontal pixels turn about y and vertical pixels about x, so 10
    // pixels across should give (0, 10, 0) degrees.
    const struct
    {
        Vector3 by;
        Vector3 turn;
    } cases[] = {{{10.0f, 0.0f, 0.0f}, {0.0f, 10.0f, 0.0f}}, {{0.0f, 10.0f, 0.0f}, {10.0f, 0.0f, 0.0f}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.turn.x);
        MascotCameraController* viewer = MakeViewer();
        // Start has already turned the focus object to face the camera, so the drag's turn has to
        // be measured against this rotation and not against identity.
        const Quaternion before = m_Focus->localRotation();
        Drag(viewer, {1}, c.by);
        // The turn, in the focus object's own axes.
        const Quaternion turn = Quaternion::Inverse(before) * m_Focus->localRotation();
        Quaternion own = turn;
        // The looser tolerance is a hundredth of a degree, to allow for the rounding in the
        // quaternion product and the conversion to angles.
        ExpectNear(own.eulerAngles(), c.turn, 1e-2f);
        ExpectNear(m_Focus->position(), Vector3::zero());
        EXPECT_NEAR(Distance(viewer), 10.0f, 1e-4f);
    }
}

TEST_F(ViewerCamera, MiddleDragsPanTheFocusAUnitPerHundredPixels)
{
    MascotCameraController* viewer = MakeViewer();
    // Panning follows the focus object's own axes, which differ from the world's because it faces
    // the camera; they are read before the first drag as the basis for both expectations.
    const Vector3 right = m_Focus->right();
    const Vector3 up = m_Focus->up();
    Drag(viewer, {2}, Vector3{100.0f, 0.0f, 0.0f});
    ExpectNear(viewer->focus, right);
    ExpectNear(m_Focus->position(), right);
    // This drag continues from the first one's result, so the expected focus adds up. The vertical
    // direction is reversed: 50 pixels towards negative y move the focus half a unit up.
    Drag(viewer, {2}, Vector3{0.0f, -50.0f, 0.0f});
    ExpectNear(viewer->focus, right + up * 0.5f);
    // The camera moves with its focus.
    EXPECT_NEAR(Distance(viewer), 10.0f, 1e-4f);
}

TEST_F(ViewerCamera, TheLeftButtonOrbitsWithAltPansWithAltAndCommandAndElseDoesNothing)
{
    // Command matters only together with Alt, where it replaces the turn with a pan; the last case
    // shows that on its own it does nothing.
    const struct
    {
        std::initializer_list<const char*> keys;
        bool turns;
        bool pans;
    } cases[] = {{{}, false, false}, {{"left alt"}, true, false}, {{"left alt", "left cmd"}, false, true}, {{"left cmd"}, false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.keys.size());
        MascotCameraController* viewer = MakeViewer();
        const Quaternion before = m_Focus->localRotation();
        for (const char* key : c.keys)
            Key(key, true);
        Drag(viewer, {0}, Vector3{30.0f, 0.0f, 0.0f});
        for (const char* key : c.keys)
            Key(key, false);
        // At the rates checked above, 30 pixels make a turn of 30 degrees or a pan of 0.3 units,
        // so these thresholds separate a real effect from rounding.
        EXPECT_EQ(TurnDegrees(before, m_Focus->localRotation()) > 1.0f, c.turns);
        EXPECT_EQ(Vector3::Magnitude(viewer->focus) > 0.1f, c.pans);
    }
}

class ViewpointCamera : public MascotTest
{
protected:
    GameObject* MakeViewpoint(const char* name, Vector3 position, Vector3 forward)
    {
        GameObject* viewpoint = Make(name);
        viewpoint->transform()->set_position(position);
        viewpoint->transform()->set_forward(forward);
        return viewpoint;
    }
    // The viewpoints must exist before Start runs. Leaving out the front or jump one lets a test
    // reach the paths without it, while the standard one is always made because Start raises
    // without it.
    MascotThirdPersonCamera* MakeCamera(bool front = true, bool jump = true)
    {
        MakeViewpoint(kStandardViewpoint, kStandard, Vector3{0.0f, 0.0f, 1.0f});
        if (front)
            MakeViewpoint(kFrontViewpoint, kFront, Vector3{0.0f, 0.0f, -1.0f});
        if (jump)
            MakeViewpoint(kJumpViewpoint, kJump, Vector3{0.0f, -1.0f, 1.0f});
        m_CameraObject = Make("Viewpoint Camera");
        MascotThirdPersonCamera* camera = AddDisabled<MascotThirdPersonCamera>(m_CameraObject);
        camera->MascotThirdPersonCamera::Start();
        return camera;
    }
    Vector3 Position() { return m_CameraObject->transform()->position(); }

    static constexpr Vector3 kStandard{-800.0f, 2.0f, -5.0f};
    static constexpr Vector3 kFront{-800.0f, 1.5f, 4.0f};
    static constexpr Vector3 kJump{-800.0f, 6.0f, -8.0f};
    GameObject* m_CameraObject = nullptr;
};

TEST_F(ViewpointCamera, TheFrontButtonJumpsThereAndBackAndTheJumpViewGlides)
{
    MascotThirdPersonCamera* camera = MakeCamera();
    ExpectNear(Position(), kStandard);
    // Left Ctrl is the front button: at the front viewpoint at once, and back on release.
    Key("left ctrl", true);
    camera->FixedUpdate();
    ExpectNear(Position(), kFront);
    EXPECT_TRUE(camera->bQuickSwitch);
    // Puts the release in a frame of its own, apart from the press.
    EndInputFrame();
    Key("left ctrl", false);
    camera->FixedUpdate();
    ExpectNear(Position(), kStandard);
    EXPECT_FALSE(camera->bQuickSwitch);
    // Left Alt is the jump-view button: each fixed step covers 0.02 x 3 of the way.
    Key("left alt", true);
    camera->FixedUpdate();
    // From the standard to the jump viewpoint is (0, 4, -3), so one step adds (0, 0.24, -0.18) and
    // lands at (-800, 2.24, -5.18).
    ExpectNear(Position(), kStandard + (kJump - kStandard) * 0.06f);
    EndInputFrame();
    Key("left alt", false);
    // The mascot's jump-view message reaches the same operation by name.
    m_CameraObject->SendMessage(Literal<kJumpViewMessage>());
    // The message alone makes a second step, with the button up and no fixed update. It covers
    // 0.06 of what remains, so y goes from 2.24 to 2.4656.
    const Vector3 once = kStandard + (kJump - kStandard) * 0.06f;
    ExpectNear(Position(), once + (kJump - once) * 0.06f);
    // Released, it glides back rather than jumping.
    camera->FixedUpdate();
    const Vector3 twice = once + (kJump - once) * 0.06f;
    ExpectNear(Position(), twice + (kStandard - twice) * 0.06f);
}

TEST_F(ViewpointCamera, MissingViewpointsRaiseTheNullReferenceWhenTheyAreNeeded)
{
    MascotThirdPersonCamera* camera = MakeCamera(false, false);
    EXPECT_EQ(camera->frontPos, nullptr);
    // An empty string means nothing was raised: a plain step needs neither of the two absent
    // viewpoints.
    EXPECT_EQ(liveengine::RaisedBy([&] { camera->FixedUpdate(); }), "");
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the raised text begins with the exception's name.
    EXPECT_EQ(liveengine::RaisedBy([&] { camera->setCameraPositionFrontView(); }).rfind("NullReferenceException", 0), 0u);
    EXPECT_EQ(liveengine::RaisedBy([&] { camera->setCameraPositionJumpView(); }).rfind("NullReferenceException", 0), 0u);
    GameObject* orphan = Make("No Viewpoints Camera");
    MascotThirdPersonCamera* lost = AddDisabled<MascotThirdPersonCamera>(orphan);
    // The standard viewpoint made by MakeCamera has to be gone before the second camera's Start
    // looks for it.
    Object::DestroyImmediate(GameObject::Find(Literal<kStandardViewpoint>()));
    EXPECT_EQ(liveengine::RaisedBy([&] { lost->MascotThirdPersonCamera::Start(); }).rfind("NullReferenceException", 0), 0u);
}

TEST_F(MascotTest, TheLevelButtonsStepThroughTheLevelsPastLevelZero)
{
    // Stepping wraps at both ends and skips level 0: of five levels, next from 4 gives 1, and back
    // from 1 or 0 gives 4. With a single level there is nothing else to choose, so both request 0.
    const struct
    {
        int count;
        int loaded;
        int next;
        int back;
    } cases[] = {{5, 2, 3, 1}, {5, 4, 1, 3}, {5, 1, 2, 4}, {5, 0, 1, 4}, {2, 1, 1, 1}, {1, 0, 0, 0}};
    // Declared before the scope that installs it, so it is destroyed after that scope has ended.
    mascottest::LevelServices levels;
    const mascottest::ScopedLevelServices installed(levels);
    GameObject* panel = Make("Level Panel");
    SceneLoader* loader = AddDisabled<SceneLoader>(panel);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.loaded << " of " << c.count);
        levels.count = c.count;
        levels.loaded = c.loaded;
        loader->LoadNextScene();
        EXPECT_EQ(levels.requested, c.next);
        // The loaded level is still the case's own, not the one just requested: with 2 loaded,
        // next asks for 3 and back then asks for 1.
        loader->LoadPreScene();
        EXPECT_EQ(levels.requested, c.back);
    }
}
} // namespace
} // namespace mascotcameratests
