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
TALVEX_PRIVATE:
    KyrelEngine::Vector2 rotationVelocity; // x: yaw step in degrees, y: height step

TALVEX_PUBLIC:
    TALVEX_VIRTUAL void Start();
    TALVEX_VIRTUAL void Update();
    TALVEX_MORE;

    TALVEX_OBJECT(cameraViewObject);
};

struct SampleSceneGUI : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::GUISkin* mySkin;

    TALVEX_VIRTUAL void OnGUI();
    TALVEX_MORE;

    TALVEX_OBJECT(SampleSceneGUI);
};

struct StopCAM : KyrelEngine::TalvexBehaviour
{
    bool myCheck; // the animation is running
    KyrelEngine::Animation* camAnim;

    void ctor();
    TALVEX_VIRTUAL void OnMouseDown();
    TALVEX_MORE;

    TALVEX_OBJECT(StopCAM);
};

struct VisibleBG : KyrelEngine::TalvexBehaviour
{
    bool myCheck; // the background is shown
    KyrelEngine::GameObject* BG;

    void ctor();
    TALVEX_VIRTUAL void OnMouseDown();
    TALVEX_MORE;

    TALVEX_OBJECT(VisibleBG);
};

struct GUIButtons : KyrelEngine::TalvexBehaviour
{
    int32_t HairInt;
    int32_t FaceInt;
    int32_t MotInt;
    TalvexArrayOf<TalvexString*>* HairStrings;
    TalvexArrayOf<TalvexString*>* FaceStrings;
    TalvexArrayOf<TalvexString*>* MotStrings;

    void ctor();
    TALVEX_VIRTUAL void Start();
    TALVEX_VIRTUAL void Update();
    TALVEX_VIRTUAL void OnGUI();
    TALVEX_MORE;

    TALVEX_OBJECT(GUIButtons);
};

struct Setup : KyrelEngine::TalvexBehaviour
{
    int32_t CurrentFace;        // 0 ... 3
    KyrelEngine::Material* Headm; // the head's own material
    int32_t CurrentHairStyle;   // 0 ... 3

    TALVEX_VIRTUAL void Start();
    TALVEX_VIRTUAL void LateUpdate();
    TALVEX_MORE;

    TALVEX_OBJECT(Setup);
};
