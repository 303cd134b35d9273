#pragma once
// UIMain: the room's HUD and input, on the screen object (the UI camera's object). The widget
// kit sends it its touch events by name (touches on no widget fall through to it): a tap casts
// a ray of the main camera and acts on what it hits by tag (a ghost is sprayed and loses hit
// points, and is banished once they run out), a press moves the player rig (a drag walks and
// turns it, a press held still walks forward). Each free-play frame it tilts the camera with the
// rig's height and shows whether ghosts are in the room; every frame it shows the level-up button
// once the points reach the next level. A banish scatters the ghost's fires; a fire pressed to
// the counter pays 10 points once. Every handler first tests `enabled`: the kit also reaches
// the object's switched-off screen scripts.
#include "game/UserData.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/Light.h"
#include "scripting/engine/Physics.h"
#include "talvex/TalvexCoroutine.h"

struct Fire;
struct MessageController;

struct UIMainStatics;

struct UIMain : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::GameObject* characterObj;
    KyrelEngine::GameObject* movePlus;
    KyrelEngine::GameObject* moveArrow;
    KyrelEngine::GameObject* LevelUpSign;
    KyrelEngine::GameObject* hamayaObject;
    KyrelEngine::GameObject* HazeObj;
    KyrelEngine::GameObject* HazeFace;
    KyrelEngine::GameObject* maincamera;
    KyrelEngine::AudioSource* excbgm;
    KyrelEngine::GameObject* BaseIF;
    KyrelEngine::GameObject* messageArea;
    KyrelEngine::GameObject* LevelMeter;
    KyrelEngine::GameObject* BkPanel;
    KyrelEngine::GameObject* lockIcon;
    KyrelEngine::GameObject* lockOff;
    KyrelEngine::GameObject* RightBG;
    KyrelEngine::GameObject* RightBGRed;
    KyrelEngine::GameObject* Finger1;
    KyrelEngine::GameObject* Finger2;
    KyrelEngine::GameObject* Finger_swipe;
    KyrelEngine::GameObject* Lv5;
    KyrelEngine::GameObject* Lv8;
    KyrelEngine::GameObject* Lv11;
    KyrelEngine::GameObject* Lv13;
    KyrelEngine::GameObject* Lv15;
    KyrelEngine::GameObject* Lv17;
    KyrelEngine::GameObject* Lv19;
    KyrelEngine::GameObject* Lv21;
    KyrelEngine::GameObject* Lv23;
    KyrelEngine::GameObject* Lv25;
    KyrelEngine::GameObject* Lv27;
    KyrelEngine::GameObject* Lv30;
    KyrelEngine::GameObject* Lv32;
    TALVEX_NONSERIALIZED int32_t moveMode;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED bool touching;
    TALVEX_NONSERIALIZED bool startTouch;
    TALVEX_NONSERIALIZED KyrelEngine::Vector2 startPos;
    TALVEX_NONSERIALIZED KyrelEngine::Vector2 currentTouchPos;
    TALVEX_NONSERIALIZED float pressingTime;
TALVEX_PUBLIC:
    float floorY;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED KyrelEngine::GameObject* holdObj;
    TALVEX_NONSERIALIZED UserData* userData;
TALVEX_PUBLIC:
    TALVEX_NONSERIALIZED KyrelEngine::Light* mainLight;
    TALVEX_NONSERIALIZED int32_t fireGetCount;
    TALVEX_NONSERIALIZED KyrelEngine::GameObject* hamayaTarget;
    TALVEX_NONSERIALIZED MessageController* mc;          // registered with the message panel's class
    TALVEX_NONSERIALIZED float tutoControllTime;
    TALVEX_NONSERIALIZED int32_t playerPresetNum;
    TalvexArrayOf<KyrelEngine::Vector3>* playerInitPos;
    TalvexArrayOf<KyrelEngine::Vector3>* playerInitRot;
    TALVEX_NONSERIALIZED TalvexArrayOf<TalvexArrayOf<TalvexString*>*>* purganceGhostVoice;   // by ghost ID - 1
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED KyrelEngine::CharacterController* con;
    TALVEX_NONSERIALIZED bool controlsHeldByGameOver;    // the column is hidden while a game over runs

TALVEX_UNLISTED:
    static UIMainStatics* Statics();
TALVEX_PRIVATE:
    void ctor();
    void Awake();
    void Start();
    void Update();
    void OnDisable();
    void OnPress(bool isDown);
    void OnDrag(KyrelEngine::Vector2 delta);
    void OnDrop(KyrelEngine::GameObject* dropped);
    void OnClick();
TALVEX_PUBLIC:
    // Not the engine's enable message (Start calls it once); a name one letter off that message
    // would read as its misspelling.
    TALVEX_AS(onEnabled) void onEnable();
    void ghostDisplayProcess();
    void mainController();
    void CameraControler(int32_t index);
    void playerPosPreset();
    void playerPosChange();
    void holdCamera(KyrelEngine::GameObject* target);
    void unHold();
    void baseIFSetting();
TALVEX_UNLISTED:
    // Shows or hides the room's control column (the first control group under the screen object) as
    // a whole. It lives in the room only, and not while a game over runs: the sub-screens' switches
    // and the game over hide it.
    static void showRoomControls(KyrelEngine::Transform* screen, bool shown);
    // The HUD's root spans the screen at its aspect (its height stays the kit's pixels), so that the
    // widgets anchored to the HUD panel's sides stand at the screen's edges on any screen.
    static void fitScreen(KyrelEngine::GameObject* root);
TALVEX_PUBLIC:
    // Banishing, fires and the level-up button.
    void purganceAction(KyrelEngine::GameObject* ghostObject);
TALVEX_UNLISTED:
    // A banish's fire: the first free cell of the grid (60 x 48, 1 = taken) probed from (c0, r0) in
    // steps of (step, step), marked, as its point in the fire layer (ten probes all taken: the cell
    // after them, unmarked; probes outside the grid count as free, unread and unwritten); then the
    // point pushed back from the layer's edges by a random amount.
    static KyrelEngine::Vector2 fireCellPoint(TalvexArrayOf<int32_t>* grid, int32_t c0, int32_t r0, int32_t step);
    static KyrelEngine::Vector2 pushBack(KyrelEngine::Vector2 point);
TALVEX_PUBLIC:
    void onFirePress(Fire* fire);
    void needClean();
    void onMayokeTrigger(KyrelEngine::GameObject* obj);
    void checkLevelUp();
    // The scenario and the message panel's read notice (their own files); Start connects the
    // message panel (mc and its read notice) through the first.
    void tutorialProcess();
TALVEX_UNLISTED:
    void connectMessagePanel();
TALVEX_PUBLIC:
    void onReaded();
    TalvexCoroutine WaitTime(float seconds);
    // The new-ghost notice (game/NewGhostNotice.cpp).
    TalvexCoroutine showNewGhostInfo(int32_t ghostId);
    TALVEX_MORE;
    TALVEX_OBJECT(UIMain);

private:
    StoredData* Data();
    KyrelEngine::Transform* Rig();
    KyrelEngine::Vector3 PlayerPosition();
    Fire* NewFire(KyrelEngine::Object* prefab);
    void SprayAndDamage(KyrelEngine::GameObject* target);
    void KeepControls();
};

struct UIMainStatics
{
    UIMain* instance;
    bool LevelUpWindowClose;
    bool BlackBgPanelOff;
    bool BlackBgPanelOnce;
    bool tutoFlg;
};

// Movement modes (moveMode; -1: none).
constexpr int32_t MOVE_MODE_FORWARD_BACK = 0;
constexpr int32_t MOVE_MODE_UPDOWN = 1;
constexpr int32_t MOVE_MODE_HOLD = 2;

// The windows UIMain opens, registered as its methods (their own files).
void UIMain_ShowlevelUpWindow(UIMain* self);
void UIMain_showItemUseWindow(UIMain* self);
