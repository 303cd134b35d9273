#pragma once
// The room's popup: DialogWindow holds the settings panel (SettingWindow: the music, effect and
// vibration switches with their marks, the review offer while the server allows it and no reward
// was given, the tutorial and ending replays) and the help panel (HelpWindow). While it is open
// the room's timed events wait. DictionaryMain leaves its scene on any tap. The scene's buttons
// reach every handler by name.
#include "game/Main.h"
#include "game/UserData.h"
#include "scripting/engine/KyrelEngine.h"

struct DialogWindow : KyrelEngine::TalvexBehaviour
{

    TALVEX_MORE;
    void showSetting();
    void showHelp();
    void showLvUp();
    void closeWindow();
    TALVEX_OBJECT(DialogWindow);

private:
    void Child(const char* name, bool active);
};

struct SettingWindow : KyrelEngine::TalvexBehaviour
{
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED UserData* userData;
TALVEX_PUBLIC:
    KyrelEngine::GameObject* window;
    KyrelEngine::GameObject* bgmOnLabel;
    KyrelEngine::GameObject* bgmOffLabel;
    KyrelEngine::GameObject* seOnLabel;
    KyrelEngine::GameObject* seOffLabel;
    KyrelEngine::GameObject* VibeOnLabel;
    KyrelEngine::GameObject* VibeOffLabel;
    KyrelEngine::GameObject* reviewInfo;
    KyrelEngine::GameObject* controller;
TALVEX_PRIVATE:
    TALVEX_NONSERIALIZED Main* mainScript;
    TALVEX_NONSERIALIZED bool ofdaInfoFlg;

    void Start();
    TALVEX_MORE;
TALVEX_PUBLIC:
    void show();
    void onBGMClick();
    void onSEClick();
    void onVIBEClick();
    void onTutoStartClick();
    void onEndingStartClick();
    TALVEX_MORE_AT(2);
    TALVEX_OBJECT(SettingWindow);

private:
    StoredData* Data();
    void Replay(int32_t step);
};

struct HelpWindow : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::GameObject* window;

    TALVEX_MORE;
    void show();
    TALVEX_OBJECT(HelpWindow);
};

struct DictionaryMain : KyrelEngine::TalvexBehaviour
{

TALVEX_PRIVATE:
    TALVEX_MORE;
    void Update();
    TALVEX_OBJECT(DictionaryMain);
};
