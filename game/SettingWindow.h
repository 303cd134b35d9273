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
    UserData* userData;
    KyrelEngine::GameObject* window;
    KyrelEngine::GameObject* bgmOnLabel;
    KyrelEngine::GameObject* bgmOffLabel;
    KyrelEngine::GameObject* seOnLabel;
    KyrelEngine::GameObject* seOffLabel;
    KyrelEngine::GameObject* VibeOnLabel;
    KyrelEngine::GameObject* VibeOffLabel;
    KyrelEngine::GameObject* reviewInfo;
    KyrelEngine::GameObject* controller;
    Main* mainScript;
    bool ofdaInfoFlg;

    void Start();
    void show();
    void onBGMClick();
    void onSEClick();
    void onVIBEClick();
    void onTutoStartClick();
    void onEndingStartClick();
    TALVEX_OBJECT(SettingWindow);

private:
    StoredData* Data();
    void Replay(int32_t step);
};

struct HelpWindow : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::GameObject* window;

    void show();
    TALVEX_OBJECT(HelpWindow);
};

struct DictionaryMain : KyrelEngine::TalvexBehaviour
{

    void Update();
    TALVEX_OBJECT(DictionaryMain);
};

