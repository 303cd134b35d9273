/*
 * Moves two kinds of camera and steps through levels from on-screen buttons. The viewer camera
 * hangs from a focus object as its child, so drags act on that object and carry the camera along,
 * while the wheel moves the camera itself; focus keeps the shared centre in world space and has to
 * follow the object. The mascot camera picks one viewpoint per fixed step from the held buttons,
 * then jumps or glides to it, with bQuickSwitch remembering that a jump back is due. In both,
 * Start must run first, since it finds or makes the objects that later steps use.
 */
#include "game/standard-assets/mascot/MascotCameras.h"
#include <algorithm>
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/mascot/MascotNames.h"
#include "scripting/engine/GUIControls.h"
#include "scripting/engine/Graphics.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"

using namespace KyrelEngine;
using namespace StandardAssets;
using namespace MascotNames;

namespace
{
constexpr int32_t kKeyLeftAlt = 308;
constexpr int32_t kKeyLeftCommand = 310;
// Pixels of drag per unit of pan.
constexpr float kPixelsPerPanUnit = 100.0f;

inline constexpr const char* kMouseHelpTitle = "Camera Operations";
inline constexpr const char* kMouseHelpLines[] = {
    "Wheel: zoom",
    "Right drag (or Alt+left): orbit",
    "Middle drag (or Alt+Cmd+left): pan",
};
inline constexpr const char* kSceneLoaderTitle = "Change Scene";

// Gives null when the name finds no live object, so Start can leave the matching field as it was.
Transform* MascotViewpoint(TalvexString* name)
{
    GameObject* found = GameObject::Find(name);
    return Alive(found) ? found->transform() : nullptr;
}

int32_t LoadedLevel() { return Application::loadedLevel(); }
int32_t LevelCount() { return Application::levelCount(); }
} // namespace

void MascotCameraController::MascotCameraPan(Vector3 diff)
{
    // A held button with a still mouse leaves the focus object untouched.
    if (Vector3::Magnitude(diff) > 0.00001f)
        cameraTranslate(-diff / kPixelsPerPanUnit);
}

// Vertical drag turns about x and horizontal drag about y, one degree per pixel: a diff of (30,
// -10) adds -10 to the x angle and 30 to the y angle.
void MascotCameraController::MascotCameraOrbit(Vector3 diff)
{
    if (Vector3::Magnitude(diff) > 0.00001f)
        cameraRotate(Vector3{diff.y, diff.x, 0.0f});
}

// Jumps to a viewpoint at once.
void MascotThirdPersonCamera::MascotCameraPlaceAt(Transform* viewpoint)
{
    Transform* transform = this->transform();
    transform->set_position(Required(viewpoint)->position());
    transform->set_forward(viewpoint->forward());
}

// Moves a share of the way towards a viewpoint each fixed step.
void MascotThirdPersonCamera::MascotCameraGlideTo(Transform* viewpoint)
{
    Transform* transform = this->transform();
    // A share of the remaining way, not a fixed speed: with a step of 0.02 s and smooth at 3, t is
    // 0.06, so a gap of 10 units shrinks to 9.4, then to about 8.84. The viewpoint is read anew on
    // each call, so a moving one is followed.
    const float t = Time::fixedDeltaTime() * smooth;
    transform->set_position(Vector3::Lerp(transform->position(), Required(viewpoint)->position(), t));
    transform->set_forward(Vector3::Lerp(transform->forward(), viewpoint->forward(), t));
}

// ---- CameraController ----------------------------------------------------------------------

void MascotCameraController::ctor() { showInstWindow = true; }

void MascotCameraController::Start()
{
    if (!Alive(focusObj))
        setupFocusObject(Literal<kFocusObjectName>());
    Transform* transform = this->transform();
    transform->set_parent(focusObj->transform());
    transform->LookAt(focus);
}

void MascotCameraController::setupFocusObject(TalvexString* name)
{
    focusObj = GameObject::New(name);
    Transform* focusTransform = focusObj->transform();
    focusTransform->set_position(focus);
    // Facing the camera makes this object's right the camera's left, which is why cameraTranslate
    // flips x.
    focusTransform->LookAt(transform()->position());
}

void MascotCameraController::Update() { mouseEvent(); }

void MascotCameraController::mouseEvent()
{
    const float delta = Input::GetAxis(Literal<kMouseWheelAxis>());
    if (delta != 0.0f)
        mouseWheelEvent(delta);
    // On the frame of a press the old position becomes the current one, so the drag starts from a
    // difference of zero and the view does not leap.
    if (Input::GetMouseButtonDown(MascotMouseButtonDown_MBD_LEFT) || Input::GetMouseButtonDown(MascotMouseButtonDown_MBD_MIDDLE) ||
        Input::GetMouseButtonDown(MascotMouseButtonDown_MBD_RIGHT))
        oldPos = Input::mousePosition();
    mouseDragEvent(Input::mousePosition());
}

void MascotCameraController::mouseWheelEvent(float delta)
{
    // Scales the camera's offset from the focus: at 10 units away, a delta of 0.1 gives 11 and a
    // delta of -0.1 gives 9.
    Transform* transform = this->transform();
    const Vector3 offset = (transform->position() - focus) * (1.0f + delta);
    // A zoom onto (or through) the focus is refused.
    if (Vector3::Magnitude(offset) > 0.01f)
        transform->set_position(focus + offset);
}

void MascotCameraController::mouseDragEvent(Vector3 mousePos)
{
    const Vector3 diff = mousePos - oldPos;
    // Left is tested before middle and middle before right, so with several held only the first
    // counts; left held without Alt blocks the other two.
    if (Input::GetMouseButton(MascotMouseButtonDown_MBD_LEFT))
    {
        // The left button alone does nothing: a one-button mouse orbits with Alt, pans with
        // Alt and Command.
        if (Input::GetKey(kKeyLeftAlt))
        {
            if (Input::GetKey(kKeyLeftCommand))
                MascotCameraPan(diff);
            else
                MascotCameraOrbit(diff);
        }
    }
    else if (Input::GetMouseButton(MascotMouseButtonDown_MBD_MIDDLE))
    {
        MascotCameraPan(diff);
    }
    else if (Input::GetMouseButton(MascotMouseButtonDown_MBD_RIGHT))
    {
        MascotCameraOrbit(diff);
    }
    // Stored with no button held as well, so the next difference spans one frame.
    oldPos = mousePos;
}

void MascotCameraController::cameraTranslate(Vector3 vec)
{
    Transform* focusTransform = Required(focusObj)->transform();
    // MascotCameraPan has already negated the drag: (50, 20) pixels arrive as (-0.5, -0.2), and
    // after this flip the object moves 0.5 along its own right and 0.2 down, so the scene appears
    // to follow the pointer.
    vec.x *= -1.0f;
    focusTransform->Translate(Vector3::right() * vec.x);
    focusTransform->Translate(Vector3::up() * vec.y);
    // The wheel zoom measures from focus; left stale, it would zoom about the centre from before
    // the pan.
    focus = focusTransform->position();
}

void MascotCameraController::cameraRotate(Vector3 eulerAngle)
{
    Transform* focusTransform = Required(focusObj)->transform();
    focusTransform->set_localEulerAngles(focusTransform->localEulerAngles() + eulerAngle);
}

void MascotCameraController::OnGUI()
{
    if (!showInstWindow)
        return;
    const float width = float(Screen::width());
    const float height = float(Screen::height());
    GUI::Box(Rect{width - 210.0f, height - 100.0f, 200.0f, 90.0f}, Literal<kMouseHelpTitle>());
    float y = height - 80.0f;
    for (const char* line : kMouseHelpLines)
    {
        GUI::Label(Rect{width - 200.0f, y, 200.0f, 30.0f}, line);
        y += 20.0f;
    }
}

// ---- ThirdPersonCamera (mascot) -------------------------------------------------------------

void MascotThirdPersonCamera::ctor() { smooth = 3.0f; }

void MascotThirdPersonCamera::Start()
{
    standardPos = GameObject::Find(Literal<kStandardViewpoint>())->transform();
    if (Transform* front = MascotViewpoint(Literal<kFrontViewpoint>()))
        frontPos = front;
    if (Transform* jump = MascotViewpoint(Literal<kJumpViewpoint>()))
        jumpPos = jump;
    MascotCameraPlaceAt(standardPos);
}

// With both buttons held, the front view wins over the jump view.
void MascotThirdPersonCamera::FixedUpdate()
{
    if (Input::GetButton(Literal<kFrontViewButton>()))
        setCameraPositionFrontView();
    else if (Input::GetButton(Literal<kJumpViewButton>()))
        setCameraPositionJumpView();
    else
        setCameraPositionNormalView();
}

void MascotThirdPersonCamera::setCameraPositionNormalView()
{
    // Only the first normal step after a front view jumps; clearing the flag makes the following
    // ones glide.
    if (bQuickSwitch)
    {
        MascotCameraPlaceAt(standardPos);
        bQuickSwitch = false;
    }
    else
    {
        MascotCameraGlideTo(standardPos);
    }
}

void MascotThirdPersonCamera::setCameraPositionFrontView()
{
    bQuickSwitch = true;
    MascotCameraPlaceAt(frontPos);
}

// Also reached by message from the mascot's controller during its jump state, besides this class's
// own step. Clearing the flag makes the way from front to jump view, and from there to the normal
// view, a glide.
void MascotThirdPersonCamera::setCameraPositionJumpView()
{
    bQuickSwitch = false;
    MascotCameraGlideTo(jumpPos);
}

// ---- SceneLoader ---------------------------------------------------------------------------

void SceneLoader::OnGUI()
{
    // Screen y grows downwards, so subtracting from the height pins the panel to the bottom edge.
    const float height = float(Screen::height());
    GUI::Box(Rect{10.0f, height - 100.0f, 100.0f, 90.0f}, Literal<kSceneLoaderTitle>());
    if (GUI::Button(Rect{20.0f, height - 70.0f, 80.0f, 20.0f}, Literal<kNextFlag>()))
        LoadNextScene();
    if (GUI::Button(Rect{20.0f, height - 40.0f, 80.0f, 20.0f}, Literal<kBackFlag>()))
        LoadPreScene();
}

// Level 0 is the demo's start: the buttons step through the others, wrapping past it. A build
// of one level has nowhere else to go and stays on level 0.
void SceneLoader::LoadNextScene()
{
    // With four levels, level 3 gives 4, which is past the end and becomes 1.
    int32_t next = LoadedLevel() + 1;
    if (next >= LevelCount())
        next = LevelCount() > 1 ? 1 : 0;
    Application::LoadLevel(next);
}

// With four levels, level 2 goes to 1, while levels 1 and 0 both go to 3. With a single level the
// max keeps the index at 0.
void SceneLoader::LoadPreScene()
{
    int32_t previous = LoadedLevel() - 1;
    if (previous < 1)
        previous = std::max(LevelCount() - 1, 0);
    Application::LoadLevel(previous);
}

TALVEX_ENUM_CLASS(MascotMouseButtonDown, KYREL_MAIN_SCRIPT_IMAGE, "CameraController", "CameraController+MouseButtonDown")

#include "MascotCameras.talvex.h"
