#pragma once
// The mascot set's camera and level scripts:
// - CameraController (namespace CameraController): a viewer camera hung from a focus object it
//   makes; the mouse wheel zooms towards the focus, the right button (or the left with Alt)
//   orbits by turning the focus object, the middle button (or the left with Alt and Command)
//   pans by moving it.
// - ThirdPersonCamera (the mascot's, apart from the follow camera of the same name): jumps to a
//   front viewpoint while its button is held and glides to the jump or standard viewpoint
//   otherwise.
// - SceneLoader: a panel of two buttons that load the next and the previous level of the build.
#include "scripting/engine/ObjectModel.h"

enum MascotMouseButtonDown : int32_t
{
    MascotMouseButtonDown_MBD_LEFT = 0,
    MascotMouseButtonDown_MBD_RIGHT = 1,
    MascotMouseButtonDown_MBD_MIDDLE = 2,
};
TALVEX_DECLARE_ENUM(MascotMouseButtonDown);

struct MascotCameraController : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::Vector3 focus;
    KyrelEngine::GameObject* focusObj;
    bool showInstWindow;
    KyrelEngine::Vector3 oldPos;   // the mouse position at the previous step
    TALVEX_OBJECT(MascotCameraController);
};

void MascotCameraController_ctor(MascotCameraController* self);
void MascotCameraController_Start(MascotCameraController* self);
void MascotCameraController_setupFocusObject(MascotCameraController* self, TalvexString* name);
void MascotCameraController_Update(MascotCameraController* self);
void MascotCameraController_mouseEvent(MascotCameraController* self);
void MascotCameraController_mouseWheelEvent(MascotCameraController* self, float delta);
void MascotCameraController_mouseDragEvent(MascotCameraController* self, KyrelEngine::Vector3 mousePos);
void MascotCameraController_cameraTranslate(MascotCameraController* self, KyrelEngine::Vector3 vec);
void MascotCameraController_cameraRotate(MascotCameraController* self, KyrelEngine::Vector3 eulerAngle);
void MascotCameraController_OnGUI(MascotCameraController* self);

struct MascotThirdPersonCamera : KyrelEngine::TalvexBehaviour
{
    float smooth;   // glide rate per second
    KyrelEngine::Transform* standardPos;
    KyrelEngine::Transform* frontPos;
    KyrelEngine::Transform* jumpPos;
    bool bQuickSwitch;   // at the front viewpoint: the next normal view jumps back
    TALVEX_OBJECT(MascotThirdPersonCamera);
};

void MascotThirdPersonCamera_ctor(MascotThirdPersonCamera* self);
void MascotThirdPersonCamera_Start(MascotThirdPersonCamera* self);
void MascotThirdPersonCamera_FixedUpdate(MascotThirdPersonCamera* self);
void MascotThirdPersonCamera_setCameraPositionNormalView(MascotThirdPersonCamera* self);
void MascotThirdPersonCamera_setCameraPositionFrontView(MascotThirdPersonCamera* self);
void MascotThirdPersonCamera_setCameraPositionJumpView(MascotThirdPersonCamera* self);

struct SceneLoader : KyrelEngine::TalvexBehaviour
{
    TALVEX_OBJECT(SceneLoader);
};

void SceneLoader_OnGUI(SceneLoader* self);
void SceneLoader_LoadNextScene(SceneLoader* self);
void SceneLoader_LoadPreScene(SceneLoader* self);
