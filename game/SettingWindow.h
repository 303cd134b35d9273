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
    TALVEX_OBJECT(DialogWindow);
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
    TALVEX_OBJECT(SettingWindow);
};

struct HelpWindow : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::GameObject* window;
    TALVEX_OBJECT(HelpWindow);
};

struct DictionaryMain : KyrelEngine::TalvexBehaviour
{
    TALVEX_OBJECT(DictionaryMain);
};

void DialogWindow_showSetting(DialogWindow* self);
void DialogWindow_showHelp(DialogWindow* self);
void DialogWindow_showLvUp(DialogWindow* self);
void DialogWindow_closeWindow(DialogWindow* self);

void SettingWindow_Start(SettingWindow* self);
void SettingWindow_show(SettingWindow* self);
void SettingWindow_onBGMClick(SettingWindow* self);
void SettingWindow_onSEClick(SettingWindow* self);
void SettingWindow_onVIBEClick(SettingWindow* self);
void SettingWindow_onTutoStartClick(SettingWindow* self);
void SettingWindow_onEndingStartClick(SettingWindow* self);

void HelpWindow_show(HelpWindow* self);

void DictionaryMain_Update(DictionaryMain* self);
