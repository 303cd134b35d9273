#pragma once
// Developer aids of the scenes: the debug menu (reset, jump to a late state, more life, more
// points, ghost rush) with its always-on statistics line, the button that runs the game at 20
// times speed while held, and the ending's speed slider. Their OnGUI goes through DebugGUI, the
// few immediate-mode calls they make, so that the drawing can be swapped (a suite records it).
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/Maths.h"
#include "scripting/widgetkit/WidgetKit.h"

struct UserData;

// The immediate-mode calls of the debug windows' OnGUI.
struct DebugGUI
{
    void (*box)(KyrelEngine::Rect position, TalvexString* text);
    // The style sizes of the skin's label and button.
    void (*fontSize)(int32_t size);
    void (*beginArea)(KyrelEngine::Rect screenRect);
    void (*label)(TalvexString* text);
    float (*horizontalSlider)(float value, float leftValue, float rightValue);
    void (*endArea)();
};
// The calls in use; the default draws through the engine's GUI styles.
DebugGUI& DebugWindows_GUI();
DebugGUI DebugWindows_DefaultGUI();

struct DebugWindow : KyrelEngine::TalvexBehaviour
{
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED UserData* userData;
TALVEX_PUBLIC:
    UILabel* ghostAppearLabel;
    UILabel* label1;
    UILabel* label2;
    UILabel* label3;
    UILabel* label4;
    UILabel* label5;
    UILabel* label6;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED int32_t fps;
    TALVEX_NONSERIALIZED int32_t lastFps;
    TALVEX_NONSERIALIZED int32_t checksec;
    TALVEX_NONSERIALIZED int32_t avg;
    TALVEX_NONSERIALIZED int32_t sum;
    TALVEX_NONSERIALIZED int32_t max;
    TALVEX_NONSERIALIZED int32_t min;
    TALVEX_NONSERIALIZED float lastCheck;
    TALVEX_NONSERIALIZED bool ghostAppearFlg;
    TALVEX_NONSERIALIZED bool menuFlg;

    void Start();
    void Update();
TALVEX_UNLISTED:
    // One frame of the statistics, the frame's length given.
    void CountFrame(float deltaTime);
    TalvexString* StatisticsLine();
TALVEX_PRIVATE:
    void OnGUI();
TALVEX_PUBLIC:
    void onClickEnableDebugMenu();
    void onClickResetButton();
    void onClickMaxLevelButton();
    void onClickLifeUp();
    void onClickFireUp();
    void onClickGhostAppear();

    TALVEX_OBJECT(DebugWindow);
};
// The ghost-rush label's two texts.
extern const char* const kDebugGhostRushOn;
extern const char* const kDebugGhostRushOff;
// The level the jump goes to and the ghosts it marks met (1 to this).
constexpr int32_t kDebugMaxLevel = 34;
constexpr int32_t kDebugMetGhosts = 35;

struct DebugTimeScale : KyrelEngine::TalvexBehaviour
{

TALVEX_PRIVATE:
    void OnPress(bool isPressed);

    TALVEX_OBJECT(DebugTimeScale);
};
constexpr float kDebugFastScale = 20.0f;

struct EndingDebug : KyrelEngine::TalvexBehaviour
{
    float timescale;

    void ctor();
TALVEX_PRIVATE:
    void OnGUI();

    TALVEX_OBJECT(EndingDebug);
};

struct OnClickDebug : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(OnClickDebug); };
