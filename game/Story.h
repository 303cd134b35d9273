#pragma once
// The story's step tables: the opening tutorial (steps 1-217), the level chapters (301-409,
// 651-836) and the ending with its credits (501-630), each a table of rows the scenario runs.
// A row covers one step or a range of steps and lists its entry as actions of the scenario's
// step kinds, run in order; the few entries that wait on the room (polls) or change the room's
// state call a function of their own.
#include <cstdint>
#include <initializer_list>
#include <vector>
#include "game/Scenario.h"

enum StoryOp : uint8_t
{
    kStoryMessage,         // message number (with a range row: number + the step's offset in it)
    kStoryFrame,           // frame number (ScenarioFrame)
    kStoryTaps,            // tap on (number 1) / tap off (0)
    kStoryShow,            // show object
    kStoryHide,            // hide object
    kStoryWait,            // wait value seconds
    kStoryAdvance,         // advance
    kStoryGoTo,            // go to number
    kStoryGoToRun,         // go to number, run next frame
    kStorySound,           // sound text
    kStorySoundIfEffects,  // sound text if effects on
    kStoryStop,            // stop text
    kStoryPlayTalkMusic,   // play UIMain.excbgm
    kStoryStopTalkMusic,   // stop UIMain.excbgm
    kStoryFade,            // fade object to value in seconds
    kStorySpawn,           // spawn prefab text as name text2
    kStoryDestroy,         // destroy the object named text, if there is one
    kStoryPreset,          // move the player to preset number
    kStoryLight,           // the room light's LightEffect: power saving (0) or on (1)
    kStoryLog,             // log text
    kStoryClose,           // close (the chapter's own objects are hidden by the actions before it)
    kStorySave,            // UserData.Save
    kStoryLoadRoom,        // load the room scene
    kStoryCall,            // the row's own function
};

// The objects the actions show, hide and fade: fields of UIMain and Main, and scene objects the
// story finds by name.
enum StoryObject : uint8_t
{
    kStoryNoObject,
    kStoryHaze,
    kStoryBaseIF,
    kStoryLevelMeter,
    kStoryMessageArea,
    kStoryBkPanel,
    kStoryFinger1,
    kStoryFinger2,
    kStoryFingerSwipe,
    kStoryMoveArrow,
    kStoryLifeAnchor,
    kStoryLv5,
    kStoryLv8,
    kStoryLv11,
    kStoryLv13,
    kStoryLv15,
    kStoryLv17,
    kStoryLv19,
    kStoryLv21,
    kStoryLv23,
    kStoryLv25,
    kStoryLv27,
    kStoryLv30,
    kStoryLv32,
    kStoryOverlay1,
    kStoryOverlay2,
    kStoryMarker1,
    kStoryMarker2,
    kStoryTalkChild,
    kStoryEndingPicture,
    kStoryCredit1,   // to kStoryCredit1 + 8
};

using StoryFunction = void (*)(UIMain* self);

struct StoryAction
{
    StoryOp op;
    StoryObject object;
    int16_t number;
    float value;
    float seconds;
    const char* text;
    const char* text2;
    StoryFunction call;
};

struct StoryRow
{
    int16_t first;
    int16_t last;
    std::initializer_list<StoryAction> actions;
};

struct StoryTable
{
    const StoryRow* rows;
    size_t count;
};

// The three tables, rows in rising steps.
StoryTable Story_TutorialTable();
StoryTable Story_ChapterTable();
StoryTable Story_EndingTable();

// The row of the step in the table, or null.
const StoryRow* Story_FindRow(StoryTable table, int32_t step);
// Runs the entry of the step from whichever table holds it; false when no table has an entry.
bool Story_RunStep(UIMain* self, int32_t step);
// Runs one row's entry for the step.
void Story_RunRow(UIMain* self, const StoryRow& row, int32_t step);
// Every message number the table's rows show, in step order.
std::vector<int32_t> Story_MessageNumbers(StoryTable table);

// The object an action names (null when it is absent).
KyrelEngine::GameObject* Story_Object(UIMain* self, StoryObject object);

// The rows' own functions (StorySteps.cpp).
void StoryStep_WalkStart(UIMain* self);
void StoryStep_WalkLesson(UIMain* self);
void StoryStep_WalkHintGone(UIMain* self);
void StoryStep_FirstGhost(UIMain* self);
void StoryStep_Vulnerable(UIMain* self);
void StoryStep_PlaceRig(UIMain* self);
void StoryStep_WeakGhost(UIMain* self);
void StoryStep_LifeImage(UIMain* self);
void StoryStep_GhostDown(UIMain* self);
void StoryStep_NoticeClosed(UIMain* self);
void StoryStep_ResetTimer(UIMain* self);
void StoryStep_Fires(UIMain* self);
void StoryStep_MoveLesson(UIMain* self);
void StoryStep_TutorialEnd(UIMain* self);
void StoryStep_ChapterOneGone(UIMain* self);
void StoryStep_Charms(UIMain* self);
void StoryStep_EndingEntry(UIMain* self);

// Limits of the lessons, in seconds and units.
constexpr float kStoryWalkLessonSeconds = 7.0f;
constexpr float kStoryWalkLessonX = 3.0f;
constexpr float kStoryNoticeAfter = 0.5f;
constexpr float kStoryFiresAfter = 5.0f;
constexpr float kStoryMoveLessonSeconds = 10.0f;
