#pragma once
// The character sample scene's scripts. cameraViewObject orbits the camera round the scene's
// origin while a mouse button is dragged (not when the drag is over one of its GUI textures), the
// turn decaying once the drag stops; SampleSceneGUI draws two labels; StopCAM and VisibleBG
// switch the camera animation and the background when their object is clicked; GUIButtons
// offers toolbars for hair style, face and motion and buttons that turn the character; Setup
// applies the chosen hair style and face to the character after every frame's updates.
#include "scripting/engine/Animation.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/GUIStyles.h"
#include "scripting/engine/KyrelEngine.h"

struct cameraViewObject : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::GameObject* guiObject;    // holds the GUI textures that block dragging
    KyrelEngine::Vector2 rotationVelocity; // x: yaw step in degrees, y: height step
    TALVEX_OBJECT(cameraViewObject);
};
void cameraViewObject_Start(cameraViewObject* self);
void cameraViewObject_Update(cameraViewObject* self);

struct SampleSceneGUI : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::GUISkin* mySkin;
    TALVEX_OBJECT(SampleSceneGUI);
};
void SampleSceneGUI_OnGUI(SampleSceneGUI* self);

struct StopCAM : KyrelEngine::TalvexBehaviour
{
    bool myCheck; // the animation is running
    KyrelEngine::Animation* camAnim;
    TALVEX_OBJECT(StopCAM);
};
void StopCAM_ctor(StopCAM* self);
void StopCAM_OnMouseDown(StopCAM* self);

struct VisibleBG : KyrelEngine::TalvexBehaviour
{
    bool myCheck; // the background is shown
    KyrelEngine::GameObject* BG;
    TALVEX_OBJECT(VisibleBG);
};
void VisibleBG_ctor(VisibleBG* self);
void VisibleBG_OnMouseDown(VisibleBG* self);

struct GUIButtons : KyrelEngine::TalvexBehaviour
{
    int32_t HairInt;
    int32_t FaceInt;
    int32_t MotInt;
    TalvexArrayOf<TalvexString*>* HairStrings;
    TalvexArrayOf<TalvexString*>* FaceStrings;
    TalvexArrayOf<TalvexString*>* MotStrings;
    TALVEX_OBJECT(GUIButtons);
};
void GUIButtons_ctor(GUIButtons* self);
void GUIButtons_Start(GUIButtons* self);
void GUIButtons_Update(GUIButtons* self);
void GUIButtons_OnGUI(GUIButtons* self);

struct Setup : KyrelEngine::TalvexBehaviour
{
    int32_t CurrentFace;        // 0 ... 3
    KyrelEngine::Material* Headm; // the head's own material
    int32_t CurrentHairStyle;   // 0 ... 3
    TALVEX_OBJECT(Setup);
};
void Setup_Start(Setup* self);
void Setup_LateUpdate(Setup* self);
