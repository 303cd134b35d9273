#include "game/standard-assets/mascot/MascotCameras.h"
#include <algorithm>
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/mascot/MascotNames.h"
#include "scripting/engine/GUIControls.h"
#include "scripting/engine/Graphics.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/RuntimeServices.h"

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

void MascotCameraPan(MascotCameraController* self, Vector3 diff)
{
    if (Vector3_Magnitude(diff) > 0.00001f)
        MascotCameraController_cameraTranslate(self, -diff / kPixelsPerPanUnit);
}

void MascotCameraOrbit(MascotCameraController* self, Vector3 diff)
{
    if (Vector3_Magnitude(diff) > 0.00001f)
        MascotCameraController_cameraRotate(self, Vector3{diff.y, diff.x, 0.0f});
}

// Jumps to a viewpoint at once.
void MascotCameraPlaceAt(MascotThirdPersonCamera* self, Transform* viewpoint)
{
    Transform* transform = Component_get_transform(self);
    Transform_set_position(transform, Transform_get_position(Required(viewpoint)));
    Transform_set_forward(transform, Transform_get_forward(viewpoint));
}

// Moves a share of the way towards a viewpoint each fixed step.
void MascotCameraGlideTo(MascotThirdPersonCamera* self, Transform* viewpoint)
{
    Transform* transform = Component_get_transform(self);
    const float t = TalvexICall::KyrelEngine_Time::get_fixedDeltaTime() * self->smooth;
    Transform_set_position(transform, Vector3_Lerp(Transform_get_position(transform), Transform_get_position(Required(viewpoint)), t));
    Transform_set_forward(transform, Vector3_Lerp(Transform_get_forward(transform), Transform_get_forward(viewpoint), t));
}

Transform* MascotViewpoint(TalvexString* name)
{
    GameObject* found = GameObject_Find(name);
    return Object_op_Implicit(found) ? GameObject_get_transform(found) : nullptr;
}

int32_t LoadedLevel() { return TalvexICall::KyrelEngine_Application::get_loadedLevel(); }
int32_t LevelCount() { return TalvexICall::KyrelEngine_Application::get_levelCount(); }
} // namespace

// ---- CameraController ----------------------------------------------------------------------

void MascotCameraController_ctor(MascotCameraController* self) { self->showInstWindow = true; }

void MascotCameraController_Start(MascotCameraController* self)
{
    if (!Object_op_Implicit(self->focusObj))
        MascotCameraController_setupFocusObject(self, Literal<kFocusObjectName>());
    Transform* transform = Component_get_transform(self);
    Transform_set_parent(transform, GameObject_get_transform(self->focusObj));
    Transform_LookAt(transform, self->focus);
}

void MascotCameraController_setupFocusObject(MascotCameraController* self, TalvexString* name)
{
    self->focusObj = GameObject_New(name);
    Transform* focusTransform = GameObject_get_transform(self->focusObj);
    Transform_set_position(focusTransform, self->focus);
    Transform_LookAt(focusTransform, Transform_get_position(Component_get_transform(self)));
}

void MascotCameraController_Update(MascotCameraController* self) { MascotCameraController_mouseEvent(self); }

void MascotCameraController_mouseEvent(MascotCameraController* self)
{
    const float delta = Input_GetAxis(Literal<kMouseWheelAxis>());
    if (delta != 0.0f)
        MascotCameraController_mouseWheelEvent(self, delta);
    if (Input_GetMouseButtonDown(MascotMouseButtonDown_MBD_LEFT) || Input_GetMouseButtonDown(MascotMouseButtonDown_MBD_MIDDLE) ||
        Input_GetMouseButtonDown(MascotMouseButtonDown_MBD_RIGHT))
        self->oldPos = Input_get_mousePosition();
    MascotCameraController_mouseDragEvent(self, Input_get_mousePosition());
}

void MascotCameraController_mouseWheelEvent(MascotCameraController* self, float delta)
{
    Transform* transform = Component_get_transform(self);
    const Vector3 offset = (Transform_get_position(transform) - self->focus) * (1.0f + delta);
    // A zoom onto (or through) the focus is refused.
    if (Vector3_Magnitude(offset) > 0.01f)
        Transform_set_position(transform, self->focus + offset);
}

void MascotCameraController_mouseDragEvent(MascotCameraController* self, Vector3 mousePos)
{
    const Vector3 diff = mousePos - self->oldPos;
    if (Input_GetMouseButton(MascotMouseButtonDown_MBD_LEFT))
    {
        // The left button alone does nothing: a one-button mouse orbits with Alt, pans with
        // Alt and Command.
        if (Input_GetKey(kKeyLeftAlt))
        {
            if (Input_GetKey(kKeyLeftCommand))
                MascotCameraPan(self, diff);
            else
                MascotCameraOrbit(self, diff);
        }
    }
    else if (Input_GetMouseButton(MascotMouseButtonDown_MBD_MIDDLE))
    {
        MascotCameraPan(self, diff);
    }
    else if (Input_GetMouseButton(MascotMouseButtonDown_MBD_RIGHT))
    {
        MascotCameraOrbit(self, diff);
    }
    self->oldPos = mousePos;
}

void MascotCameraController_cameraTranslate(MascotCameraController* self, Vector3 vec)
{
    Transform* focusTransform = GameObject_get_transform(Required(self->focusObj));
    vec.x *= -1.0f;
    Transform_Translate(focusTransform, Vector3_get_right() * vec.x);
    Transform_Translate(focusTransform, Vector3_get_up() * vec.y);
    self->focus = Transform_get_position(focusTransform);
}

void MascotCameraController_cameraRotate(MascotCameraController* self, Vector3 eulerAngle)
{
    Transform* focusTransform = GameObject_get_transform(Required(self->focusObj));
    Transform_set_localEulerAngles(focusTransform, Transform_get_localEulerAngles(focusTransform) + eulerAngle);
}

void MascotCameraController_OnGUI(MascotCameraController* self)
{
    if (!self->showInstWindow)
        return;
    const float width = float(Screen_get_width());
    const float height = float(Screen_get_height());
    GUI_Box(Rect{width - 210.0f, height - 100.0f, 200.0f, 90.0f}, Literal<kMouseHelpTitle>());
    float y = height - 80.0f;
    for (const char* line : kMouseHelpLines)
    {
        GUI_Label(Rect{width - 200.0f, y, 200.0f, 30.0f}, TalvexStringNew(line));
        y += 20.0f;
    }
}

// ---- ThirdPersonCamera (mascot) -------------------------------------------------------------

void MascotThirdPersonCamera_ctor(MascotThirdPersonCamera* self) { self->smooth = 3.0f; }

void MascotThirdPersonCamera_Start(MascotThirdPersonCamera* self)
{
    self->standardPos = GameObject_get_transform(Required(GameObject_Find(Literal<kStandardViewpoint>())));
    if (Transform* front = MascotViewpoint(Literal<kFrontViewpoint>()))
        self->frontPos = front;
    if (Transform* jump = MascotViewpoint(Literal<kJumpViewpoint>()))
        self->jumpPos = jump;
    MascotCameraPlaceAt(self, self->standardPos);
}

void MascotThirdPersonCamera_FixedUpdate(MascotThirdPersonCamera* self)
{
    if (Input_GetButton(Literal<kFrontViewButton>()))
        MascotThirdPersonCamera_setCameraPositionFrontView(self);
    else if (Input_GetButton(Literal<kJumpViewButton>()))
        MascotThirdPersonCamera_setCameraPositionJumpView(self);
    else
        MascotThirdPersonCamera_setCameraPositionNormalView(self);
}

void MascotThirdPersonCamera_setCameraPositionNormalView(MascotThirdPersonCamera* self)
{
    if (self->bQuickSwitch)
    {
        MascotCameraPlaceAt(self, self->standardPos);
        self->bQuickSwitch = false;
    }
    else
    {
        MascotCameraGlideTo(self, self->standardPos);
    }
}

void MascotThirdPersonCamera_setCameraPositionFrontView(MascotThirdPersonCamera* self)
{
    self->bQuickSwitch = true;
    MascotCameraPlaceAt(self, self->frontPos);
}

void MascotThirdPersonCamera_setCameraPositionJumpView(MascotThirdPersonCamera* self)
{
    self->bQuickSwitch = false;
    MascotCameraGlideTo(self, self->jumpPos);
}

// ---- SceneLoader ---------------------------------------------------------------------------

void SceneLoader_OnGUI(SceneLoader* self)
{
    const float height = float(Screen_get_height());
    GUI_Box(Rect{10.0f, height - 100.0f, 100.0f, 90.0f}, Literal<kSceneLoaderTitle>());
    if (GUI_Button(Rect{20.0f, height - 70.0f, 80.0f, 20.0f}, Literal<kNextFlag>()))
        SceneLoader_LoadNextScene(self);
    if (GUI_Button(Rect{20.0f, height - 40.0f, 80.0f, 20.0f}, Literal<kBackFlag>()))
        SceneLoader_LoadPreScene(self);
}

// Level 0 is the demo's start: the buttons step through the others, wrapping past it. A build
// of one level has nowhere else to go and stays on level 0.
void SceneLoader_LoadNextScene(SceneLoader*)
{
    int32_t next = LoadedLevel() + 1;
    if (next >= LevelCount())
        next = LevelCount() > 1 ? 1 : 0;
    Application_LoadLevel(next);
}

void SceneLoader_LoadPreScene(SceneLoader*)
{
    int32_t previous = LoadedLevel() - 1;
    if (previous < 1)
        previous = std::max(LevelCount() - 1, 0);
    Application_LoadLevel(previous);
}

TALVEX_ENUM_CLASS(MascotMouseButtonDown, KYREL_MAIN_SCRIPT_IMAGE, "CameraController", "CameraController+MouseButtonDown")

TALVEX_CLASS(MascotCameraController, TalvexBehaviour, KYREL_MAIN_SCRIPT_IMAGE, "CameraController", "CameraController", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(focus, kTalvexFieldPrivate);
    TALVEX_FIELD(focusObj, kTalvexFieldPrivate);
    TALVEX_FIELD(showInstWindow, kTalvexFieldPublic);
    TALVEX_FIELD(oldPos, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(MascotCameraController_ctor);
    TALVEX_METHOD("Start", MascotCameraController_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("setupFocusObject", MascotCameraController_setupFocusObject, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", MascotCameraController_Update, kTalvexMethodPrivate);
    TALVEX_METHOD("mouseEvent", MascotCameraController_mouseEvent, kTalvexMethodPrivate);
    TALVEX_METHOD("mouseWheelEvent", MascotCameraController_mouseWheelEvent, kTalvexMethodPrivate);
    TALVEX_METHOD("mouseDragEvent", MascotCameraController_mouseDragEvent, kTalvexMethodPrivate);
    TALVEX_METHOD("cameraTranslate", MascotCameraController_cameraTranslate, kTalvexMethodPrivate);
    TALVEX_METHOD("cameraRotate", MascotCameraController_cameraRotate, kTalvexMethodPrivate);
    TALVEX_METHOD("OnGUI", MascotCameraController_OnGUI, kTalvexMethodPrivate);
}

TALVEX_CLASS(MascotThirdPersonCamera, TalvexBehaviour, KYREL_MAIN_SCRIPT_IMAGE, "", "ThirdPersonCamera", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(smooth, kTalvexFieldPublic);
    TALVEX_FIELD(standardPos, kTalvexFieldPrivate);
    TALVEX_FIELD(frontPos, kTalvexFieldPrivate);
    TALVEX_FIELD(jumpPos, kTalvexFieldPrivate);
    TALVEX_FIELD(bQuickSwitch, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(MascotThirdPersonCamera_ctor);
    TALVEX_METHOD("Start", MascotThirdPersonCamera_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("FixedUpdate", MascotThirdPersonCamera_FixedUpdate, kTalvexMethodPrivate);
    TALVEX_METHOD("setCameraPositionNormalView", MascotThirdPersonCamera_setCameraPositionNormalView, kTalvexMethodPrivate);
    TALVEX_METHOD("setCameraPositionFrontView", MascotThirdPersonCamera_setCameraPositionFrontView, kTalvexMethodPrivate);
    TALVEX_METHOD("setCameraPositionJumpView", MascotThirdPersonCamera_setCameraPositionJumpView, kTalvexMethodPrivate);
}

TALVEX_CLASS(SceneLoader, TalvexBehaviour, KYREL_MAIN_SCRIPT_IMAGE, "", "SceneLoader", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("OnGUI", SceneLoader_OnGUI, kTalvexMethodPrivate);
    TALVEX_METHOD("LoadNextScene", SceneLoader_LoadNextScene, kTalvexMethodPrivate);
    TALVEX_METHOD("LoadPreScene", SceneLoader_LoadPreScene, kTalvexMethodPrivate);
}
