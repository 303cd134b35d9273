#pragma once
// The scenario: a state machine over the saved step (StoredData.tutoProgress) that the HUD runs
// one step at a time while UIMain.tutoFlg is set (UIMain_tutorialProcess). Each step's entry is
// built from the step kinds below, in the order its table gives; a step without an entry does
// nothing and the scenario waits on it until some other code sets the step. Step 999 is free
// play, 851-852 the notice that an item's effect ran out.
#include "game/UIMain.h"

// Steps this file knows.
constexpr int32_t kStepItemExpired = 851;
constexpr int32_t kStepItemExpiredClose = 852;
constexpr int32_t kStepEnding = 501;
// The level of the ending and the message of the item-expired notice.
constexpr int32_t kEndingLevel = 35;
constexpr int32_t kItemExpiredMessage = 212;

// The first step of the chapter a level-up to `level` opens (the ending's at 35), or 0.
int32_t Scenario_ChapterFirstStep(int32_t level);
// Runs the entry of the step, if it has one.
void Scenario_RunStep(UIMain* self, int32_t step);

// ---- Step kinds ----
// The talk picture's sheet holds four frames in a 2 x 2 grid.
enum ScenarioFrame : int32_t
{
    kScenarioFrameA = 0,   // offset (0, 0)
    kScenarioFrameB,       // (0.5, 0)
    kScenarioFrameC,       // (0, 0.5)
    kScenarioFrameD,       // (0.5, 0.5)
};
// message N: shows message record N with its talker on the panel; the tap on the read text
// advances.
void Scenario_Message(UIMain* self, int32_t messageId);
// frame X: the talk picture's frame (set before the message).
void Scenario_Frame(UIMain* self, ScenarioFrame frame);
// tap on / tap off: whether taps on the panel act.
void Scenario_Taps(UIMain* self, bool on);
// show O / hide O.
void Scenario_Show(KyrelEngine::GameObject* target, bool shown);
// wait T: T seconds of game time later the step advances by one.
void Scenario_Wait(UIMain* self, float seconds);
// advance: the next step runs on the next frame.
void Scenario_Advance(UIMain* self);
// poll: runs this step again on the next frame (until the step moves it on itself).
void Scenario_Poll();
// go to N; with runNextFrame the new step runs on the next frame without a trigger.
void Scenario_GoTo(UIMain* self, int32_t step, bool runNextFrame);
// sound S (onlyWithEffects: only while effects are on) / stop S: the audio source of the scene
// object named S.
void Scenario_Sound(UIMain* self, const char* objectName, bool onlyWithEffects);
void Scenario_StopSound(const char* objectName);
// fade O to A in T: the widget kit's alpha tween.
void Scenario_Fade(KyrelEngine::GameObject* target, float alpha, float seconds);
// spawn prefab P as name Q.
KyrelEngine::GameObject* Scenario_Spawn(const char* prefabPath, const char* name);
// close: back to free play (the chapter's own objects hidden first by the caller): hides the
// message panel, shows the room controls, lets the room act again, step 999, saved.
void Scenario_Close(UIMain* self);
