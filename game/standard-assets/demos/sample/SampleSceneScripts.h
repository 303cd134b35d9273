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

    void Start();
    void Update();

    TALVEX_OBJECT(cameraViewObject);
};

struct SampleSceneGUI : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::GUISkin* mySkin;

    void OnGUI();

    TALVEX_OBJECT(SampleSceneGUI);
};

struct StopCAM : KyrelEngine::TalvexBehaviour
{
    bool myCheck; // the animation is running
    KyrelEngine::Animation* camAnim;

    void ctor();
    void OnMouseDown();

    TALVEX_OBJECT(StopCAM);
};

struct VisibleBG : KyrelEngine::TalvexBehaviour
{
    bool myCheck; // the background is shown
    KyrelEngine::GameObject* BG;

    void ctor();
    void OnMouseDown();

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
    void Start();
    void Update();
    void OnGUI();

    TALVEX_OBJECT(GUIButtons);
};

struct Setup : KyrelEngine::TalvexBehaviour
{
    int32_t CurrentFace;        // 0 ... 3
    KyrelEngine::Material* Headm; // the head's own material
    int32_t CurrentHairStyle;   // 0 ... 3

    void Start();
    void LateUpdate();

    TALVEX_OBJECT(Setup);
};
