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
TALVEX_PRIVATE:
    KyrelEngine::Vector3 focus;
    KyrelEngine::GameObject* focusObj;
TALVEX_PUBLIC:
    bool showInstWindow;
TALVEX_PRIVATE:
    KyrelEngine::Vector3 oldPos;   // the mouse position at the previous step

    void ctor();
    void Start();
    void setupFocusObject(TalvexString* name);
    void Update();
    void mouseEvent();
    void mouseWheelEvent(float delta);
    void mouseDragEvent(KyrelEngine::Vector3 mousePos);
    void cameraTranslate(KyrelEngine::Vector3 vec);
    void cameraRotate(KyrelEngine::Vector3 eulerAngle);
    void OnGUI();

    TALVEX_NAMESPACE("CameraController");
    TALVEX_NAMED("CameraController");
    TALVEX_OBJECT(MascotCameraController);

private:
    void MascotCameraPan(KyrelEngine::Vector3 diff);
    void MascotCameraOrbit(KyrelEngine::Vector3 diff);
};

struct MascotThirdPersonCamera : KyrelEngine::TalvexBehaviour
{
    float smooth;   // glide rate per second
TALVEX_PRIVATE:
    KyrelEngine::Transform* standardPos;
    KyrelEngine::Transform* frontPos;
    KyrelEngine::Transform* jumpPos;
    bool bQuickSwitch;   // at the front viewpoint: the next normal view jumps back

    void ctor();
    void Start();
    void FixedUpdate();
    void setCameraPositionNormalView();
    void setCameraPositionFrontView();
    void setCameraPositionJumpView();

    TALVEX_NAMED("ThirdPersonCamera");
    TALVEX_OBJECT(MascotThirdPersonCamera);

private:
    void MascotCameraPlaceAt(KyrelEngine::Transform* viewpoint);
    void MascotCameraGlideTo(KyrelEngine::Transform* viewpoint);
};

struct SceneLoader : KyrelEngine::TalvexBehaviour
{
TALVEX_PRIVATE:
    void OnGUI();
    void LoadNextScene();
    void LoadPreScene();

    TALVEX_OBJECT(SceneLoader);
};
