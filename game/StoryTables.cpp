// The step tables of the opening tutorial, the level chapters and the ending with its credits.
// Rows give a step (or a range of steps, whose messages then count up with the step) and its
// entry in the order the actions run.
#include <iterator>
#include "game/GameNames.h"
#include "game/Main.h"
#include "game/Story.h"
#include "game/StoryNames.h"
#include "scripting/engine/ScriptMembers.h"

namespace
{
namespace SN = StoryNames;

// Holds the scripted story as data: small constexpr helpers each build one StoryAction, the row
// arrays join these actions per step, and three functions at the end hand out an array with its
// length. The helpers fill the same eight slots (kind, object, number, alpha, seconds, two texts,
// a function) and put neutral values in those they don't need. Entry order inside a row matters,
// since a later action can build on an earlier one. The tables share one numbering of steps
// without overlap: tutorial 1 to 217, chapters 301 to 409 and 651 to 836, ending 501 to 630.
constexpr StoryAction StoryMsg(int16_t number) { return {kStoryMessage, kStoryNoObject, number, 0, 0, nullptr, nullptr, nullptr}; }
// The frame travels in the number slot, hence the cast. A row names a frame only where it sets
// one: step 302 lists just its message and follows the D set at 301.
constexpr StoryAction StoryFrame(ScenarioFrame frame) { return {kStoryFrame, kStoryNoObject, int16_t(frame), 0, 0, nullptr, nullptr, nullptr}; }
// On and off share one kind and differ only in the number, 1 or 0. The setting carries over rows:
// step 565 turns taps off, 566 and 567 have no such entry, and 568 turns them on again.
constexpr StoryAction StoryTapOn() { return {kStoryTaps, kStoryNoObject, 1, 0, 0, nullptr, nullptr, nullptr}; }
// Timed rows often turn taps off for the length of the wait, and a later row has to turn them back
// on: step 6 turns them off and waits 3 seconds, step 7 turns them on.
constexpr StoryAction StoryTapOff() { return {kStoryTaps, kStoryNoObject, 0, 0, 0, nullptr, nullptr, nullptr}; }
// A chapter has to hide again what it showed: kStoryLv19 is shown at 732, hidden at 735, shown at
// 743 and hidden at 745.
constexpr StoryAction StoryShow(StoryObject object) { return {kStoryShow, object, 0, 0, 0, nullptr, nullptr, nullptr}; }
// The chapters of levels 1 and 4 hide kStoryBaseIF and show it again themselves, at 315 and 409;
// those that end through StoryClose list no StoryShow for it.
constexpr StoryAction StoryHide(StoryObject object) { return {kStoryHide, object, 0, 0, 0, nullptr, nullptr, nullptr}; }
// In a range row the wait applies to each step: 609 to 613 with 3.33 make 16.65 seconds. The
// credits are paced by these numbers, so a changed wait shifts all that follows. Steps 620 and 621
// split one beat of 6.65 into 3.33 and 3.32.
constexpr StoryAction StoryWait(float seconds) { return {kStoryWait, kStoryNoObject, 0, 0, seconds, nullptr, nullptr, nullptr}; }
// Steps that only advance leave a gap in the message numbers, which keeps them in line with the
// steps: step 7 shows message 6, steps 8 and 9 advance, and step 10 shows message 9.
constexpr StoryAction StoryAdvance() { return {kStoryAdvance, kStoryNoObject, 0, 0, 0, nullptr, nullptr, nullptr}; }
// The plain numbers used as targets, 200, 550 and 600, have no row of their own; the next row is
// one higher, at 201, 551 and 601. Changing such an entry to StoryGoToRun means checking the
// number too.
constexpr StoryAction StoryGoTo(int16_t step) { return {kStoryGoTo, kStoryNoObject, step, 0, 0, nullptr, nullptr, nullptr}; }
// The targets used here, such as 50, 51 and 316, have a row of their own. The entry need not come
// last: steps 50, 108 and 315 list a call or a spawn after it.
constexpr StoryAction StoryGoToRun(int16_t step) { return {kStoryGoToRun, kStoryNoObject, step, 0, 0, nullptr, nullptr, nullptr}; }
// Has its own kind, so it is not tied to the effects setting as StorySoundFx is. Step 601 lists
// its three stops before this entry, so the old sounds end before the credits music starts.
constexpr StoryAction StorySound(const char* name) { return {kStorySound, kStoryNoObject, 0, 0, 0, name, nullptr, nullptr}; }
constexpr StoryAction StorySoundFx(const char* name) { return {kStorySoundIfEffects, kStoryNoObject, 0, 0, 0, name, nullptr, nullptr}; }
// Takes the same names as the sound helpers, which is how a later row reaches a sound begun
// earlier: kObjectEffect6 starts at 514 and is stopped at 601.
constexpr StoryAction StoryStop(const char* name) { return {kStoryStop, kStoryNoObject, 0, 0, 0, name, nullptr, nullptr}; }
// No name is passed, so the choice of the piece lies with the code that runs the action. The
// tutorial starts it at step 6 and stops it at 146, where kStoryMusic takes over.
constexpr StoryAction StoryPlayTalkMusic() { return {kStoryPlayTalkMusic, kStoryNoObject, 0, 0, 0, nullptr, nullptr, nullptr}; }
// The ending lists this at 501 and again at 601 without starting the talk music itself, so it does
// not rely on what was playing before.
constexpr StoryAction StoryStopTalkMusic() { return {kStoryStopTalkMusic, kStoryNoObject, 0, 0, 0, nullptr, nullptr, nullptr}; }
// Alpha is the value to reach and seconds the time to get there. Where a row also waits, the wait
// is at least as long as the fade, so the fade can finish within the step: step 565 fades for 3
// seconds and waits 5.
constexpr StoryAction StoryFade(StoryObject object, float alpha, float seconds) { return {kStoryFade, object, 0, alpha, seconds, nullptr, nullptr, nullptr}; }
// The prefab goes into the first text slot and the new object's name into the second. A later row
// needs that name: step 118 spawns kFireHint and 121 destroys it by name.
constexpr StoryAction StorySpawn(const char* prefab, const char* name) { return {kStorySpawn, kStoryNoObject, 0, 0, 0, prefab, name, nullptr}; }
// The name sits in the first text slot here but in the second for StorySpawn, so code that handles
// these actions must read a different slot for each kind.
constexpr StoryAction StoryDestroy(const char* name) { return {kStoryDestroy, kStoryNoObject, 0, 0, 0, name, nullptr, nullptr}; }
constexpr StoryAction StoryPreset(int16_t index) { return {kStoryPreset, kStoryNoObject, index, 0, 0, nullptr, nullptr, nullptr}; }
// The bool is stored as 1 or 0 in the number slot; the cast is there because braces refuse a
// silent narrowing from int. The tutorial turns the light off at step 6 and on at 201.
constexpr StoryAction StoryLight(bool on) { return {kStoryLight, kStoryNoObject, int16_t(on ? 1 : 0), 0, 0, nullptr, nullptr, nullptr}; }
constexpr StoryAction StoryLog(const char* text) { return {kStoryLog, kStoryNoObject, 0, 0, 0, text, nullptr, nullptr}; }
// From level 5 on, each chapter ends through this entry. It need not come last in its row: step
// 836 still shows kStoryLevelMeter after it.
constexpr StoryAction StoryClose() { return {kStoryClose, kStoryNoObject, 0, 0, 0, nullptr, nullptr, nullptr}; }
// Steps 217, 409 and 630 list it after StoryGoTo, so the move to kStepFreePlay comes before the
// save; swapped, the save would run first. Step 501 saves as its first entry, before the ending
// changes anything.
constexpr StoryAction StorySave() { return {kStorySave, kStoryNoObject, 0, 0, 0, nullptr, nullptr, nullptr}; }
// Used once, as the last entry of step 630, so that the move to free play and the save come before
// the room is loaded.
constexpr StoryAction StoryLoadRoom() { return {kStoryLoadRoom, kStoryNoObject, 0, 0, 0, nullptr, nullptr, nullptr}; }
// For work the other kinds can't express. Steps such as 51, 119 and 203 consist of the call alone.
// After 52, 119 and 203 the numbers jump to 101, 121 and 211 with no entry that leads there, so
// the table does not show how the story moves past them.
constexpr StoryAction StoryCall(StoryFunction call) { return {kStoryCall, kStoryNoObject, 0, 0, 0, nullptr, nullptr, call}; }
// Counts from 1: StoryCredit(1) is kStoryCredit1 and StoryCredit(9) lies eight values after it.
// The credit objects must therefore stand next to each other and in order in the enum. The number
// n is not checked.
constexpr StoryObject StoryCredit(int n) { return StoryObject(int(kStoryCredit1) + n - 1); }

// Single letters keep the rows short, as in StoryFrame(D). They are visible in the rest of this
// source, so a local name with the same letter would hide them.
constexpr ScenarioFrame A = kScenarioFrameA, B = kScenarioFrameB, C = kScenarioFrameC, D = kScenarioFrameD;
const char* const kStoryEffect1 = GameNames::kObjectArrowSound;
// Tutorial and ending share this name, so their entries mean the same object: stopped at 1,
// started at 146, stopped at 501 and 601.
const char* const kStoryMusic = GameNames::kObjectMusic;

// ---- The opening tutorial ----
const StoryRow kStoryTutorial[] = {
    {1, 1, {StoryShow(kStoryHaze), StorySoundFx(kStoryEffect1), StoryStop(kStoryMusic), StoryHide(kStoryBaseIF), StoryHide(kStoryLevelMeter),
            StoryHide(kStoryLifeAnchor), StoryShow(kStoryBkPanel), StoryFade(kStoryBkPanel, 1.0f, 0.1f), StoryPreset(0), StoryTapOn(), StoryMsg(1)}},
    {2, 2, {StoryMsg(2)}},
    {3, 3, {StoryAdvance()}},
    {4, 5, {StoryMsg(4)}},
    {6, 6, {StoryLight(false), StoryTapOff(), StoryPlayTalkMusic(), StoryFade(kStoryOverlay1, 0.0f, 2.0f), StoryFrame(B), StoryWait(3.0f)}},
    {7, 7, {StoryTapOn(), StoryMsg(6)}},
    {8, 9, {StoryAdvance()}},
    {10, 10, {StoryFrame(D), StoryMsg(9)}},
    {11, 11, {StoryMsg(10)}},
    {12, 12, {StoryTapOff(), StoryFade(kStoryOverlay2, 1.0f, 1.0f), StoryFrame(A), StoryWait(2.0f)}},
    {13, 13, {StoryTapOn(), StoryMsg(11)}},
    {14, 15, {StoryAdvance()}},
    {16, 16, {StoryMsg(14)}},
    {17, 18, {StoryAdvance()}},
    {19, 19, {StoryTapOff(), StoryFade(kStoryOverlay2, 0.0f, 1.0f), StoryWait(2.0f)}},
    {20, 20, {StoryTapOn(), StoryMsg(17)}},
    {21, 21, {StoryMsg(18)}},
    {22, 23, {StoryAdvance()}},
    {24, 24, {StoryFrame(B), StoryMsg(21)}},
    {25, 25, {StoryFrame(D), StoryMsg(22)}},
    {26, 26, {StoryTapOff(), StorySoundFx(SN::kObjectEffect2), StoryShow(kStoryMarker1), StoryShow(kStoryMarker2), StoryWait(3.0f)}},
    {27, 27, {StoryTapOn(), StoryMsg(23)}},
    {28, 28, {StoryFrame(A), StoryMsg(24)}},
    {29, 29, {StoryAdvance()}},
    {30, 30, {StoryMsg(26)}},
    {31, 34, {StoryAdvance()}},
    {35, 35, {StoryTapOff(), StorySoundFx(SN::kObjectEffect3), StoryMsg(31), StoryWait(2.0f)}},
    {36, 36, {StoryTapOn(), StoryMsg(32)}},
    {37, 37, {StoryFrame(A), StoryMsg(33)}},
    {38, 38, {StoryAdvance()}},
    {39, 39, {StoryFrame(C), StoryMsg(35)}},
    {40, 40, {StoryAdvance(), StoryHide(kStoryMarker2)}},
    {41, 41, {StoryTapOff(), StoryHide(kStoryHaze), StoryHide(kStoryMessageArea), StoryGoToRun(50)}},
    {50, 50, {StoryCall(StoryStep_WalkStart), StorySpawn(SN::kWalkHint1Prefab, SN::kWalkHint1), StoryGoToRun(51), StoryCall(StoryStep_ResetTimer)}},
    {51, 51, {StoryCall(StoryStep_WalkLesson)}},
    {52, 52, {StoryCall(StoryStep_WalkHintGone)}},
    {101, 101, {StoryCall(StoryStep_FirstGhost), StoryHide(kStoryMoveArrow), StoryTapOn(), StoryAdvance()}},
    {102, 102, {StoryMsg(39)}},
    {103, 103, {StoryTapOff(), StoryHide(kStoryMessageArea), StoryShow(kStoryLifeAnchor), StoryShow(kStoryLevelMeter), StoryGoToRun(104)}},
    {104, 104, {StoryCall(StoryStep_Vulnerable)}},
    {105, 105, {StoryTapOn(), StoryShow(kStoryMessageArea), StoryMsg(344)}},
    {106, 106, {StoryMsg(345)}},
    {107, 107, {StoryMsg(346), StoryCall(StoryStep_PlaceRig)}},
    {108, 108, {StoryTapOff(), StoryHide(kStoryMessageArea), StoryCall(StoryStep_WeakGhost), StoryGoToRun(109), StoryCall(StoryStep_LifeImage)}},
    {109, 109, {StoryCall(StoryStep_GhostDown)}},
    {110, 110, {StoryCall(StoryStep_NoticeClosed)}},
    {111, 111, {StoryCall(StoryStep_Vulnerable), StoryTapOn(), StoryShow(kStoryMessageArea), StoryShow(kStoryHaze), StoryMsg(41)}},
    {112, 112, {StoryFrame(D), StoryMsg(42)}},
    {113, 113, {StoryAdvance()}},
    {114, 114, {StoryFrame(C), StoryMsg(44)}},
    {115, 115, {StoryMsg(45)}},
    {116, 116, {StoryFrame(D), StoryMsg(46)}},
    {117, 117, {StoryFrame(B), StoryMsg(47)}},
    {118, 118, {StoryHide(kStoryMessageArea), StoryWait(0.1f), StoryCall(StoryStep_ResetTimer), StoryShow(kStoryFingerSwipe),
                StorySpawn(SN::kFireHintPrefab, SN::kFireHint)}},
    {119, 119, {StoryCall(StoryStep_Fires)}},
    {121, 121, {StoryDestroy(SN::kFireHint), StoryHide(kStoryFingerSwipe), StoryAdvance()}},
    {122, 122, {StoryFrame(B), StoryMsg(50)}},
    {123, 124, {StoryMsg(51)}},
    {125, 125, {StoryFrame(A), StoryMsg(53)}},
    {126, 126, {StoryAdvance(), StoryMsg(54)}},
    {127, 137, {StoryAdvance()}},
    {138, 138, {StoryMsg(66)}},
    {139, 139, {StoryFrame(D), StoryMsg(67)}},
    {140, 140, {StoryTapOff(), StoryHide(kStoryHaze), StoryWait(2.0f)}},
    {141, 141, {StoryTapOn(), StoryShow(kStoryHaze), StoryMsg(68)}},
    {142, 142, {StoryFrame(B), StoryMsg(69)}},
    {143, 143, {StoryAdvance()}},
    {144, 144, {StoryFrame(D), StoryMsg(70)}},
    {145, 145, {StoryMsg(71)}},
    {146, 146, {StoryFade(kStoryOverlay2, 1.0f, 1.0f), StoryTapOff(), StoryHide(kStoryHaze), StoryStopTalkMusic(), StorySound(kStoryMusic),
                StoryWait(2.0f), StoryGoTo(200)}},
    {201, 201, {StoryLog("Story: the controls"), StoryLight(true), StoryFade(kStoryOverlay2, 0.0f, 1.0f), StoryHide(kStoryBaseIF), StoryTapOn(),
                StoryMsg(72)}},
    {202, 202, {StoryHide(kStoryMessageArea), StoryCall(StoryStep_ResetTimer), StorySpawn(SN::kMoveHintPrefab, SN::kMoveHint), StoryGoToRun(203)}},
    {203, 203, {StoryCall(StoryStep_MoveLesson)}},
    {211, 211, {StoryDestroy(SN::kMoveHint), StoryMsg(74)}},
    {212, 212, {StoryMsg(75)}},
    {213, 213, {StoryShow(kStoryBaseIF), StoryShow(kStoryFinger1), StoryMsg(76)}},
    {214, 214, {StoryHide(kStoryFinger1), StoryShow(kStoryFinger2), StoryMsg(339)}},
    {215, 215, {StoryMsg(340)}},
    {216, 216, {StoryHide(kStoryFinger2), StoryAdvance()}},
    {217, 217, {StoryHide(kStoryMessageArea), StoryCall(StoryStep_TutorialEnd), StoryGoTo(kStepFreePlay), StorySave()}},
};

// ---- The level chapters ----
// open: the room controls hidden, the talk picture shown.
#define STORY_OPEN StoryHide(kStoryBaseIF), StoryShow(kStoryHaze)
// Each chapter starts at a step number ending in 1, and the rows ascend without overlap.
// STORY_OPEN expands to two entries, so what stands before it, such as StoryShow(kStoryLv13) at
// 691, runs first. Levels 20 and 34 do without it because they show kStoryHaze only in their
// second row. A range names the message of its first step: 652 to 654 with 221 show 221, 222 and
// 223, and 655 goes on with 224. Lengthening a range means moving the step and message of the rows
// after it.
const StoryRow kStoryChapters[] = {
    // Level 1.
    {301, 301, {STORY_OPEN, StoryFrame(D), StoryMsg(78)}},
    {302, 302, {StoryMsg(79)}},
    {303, 303, {StoryFrame(A), StoryMsg(80)}},
    {304, 304, {StoryMsg(81)}},
    {305, 305, {StoryAdvance()}},
    {306, 306, {StoryTapOff(), StorySoundFx(SN::kObjectEffect4), StoryMsg(83), StoryWait(2.0f)}},
    {307, 307, {StoryTapOn(), StoryMsg(84)}},
    {308, 308, {StoryFrame(C), StoryMsg(85)}},
    {309, 309, {StoryMsg(86)}},
    {310, 310, {StoryFrame(B), StoryMsg(87)}},
    {311, 311, {StoryTapOff(), StoryHide(kStoryHaze), StoryPreset(3), StoryWait(3.0f)}},
    {312, 312, {StoryTapOn(), StoryShow(kStoryHaze), StoryMsg(88)}},
    {313, 313, {StoryFrame(D), StoryMsg(89)}},
    {314, 314, {StoryHide(kStoryHaze), StoryAdvance()}},
    {315, 315, {StoryHide(kStoryMessageArea), StoryShow(kStoryBaseIF), StoryGoToRun(316), StorySpawn(SN::kChapter1Prefab, SN::kChapter1)}},
    {316, 316, {StoryCall(StoryStep_ChapterOneGone)}},
    // Level 4.
    {401, 401, {StoryHide(kStoryBaseIF), StoryShow(kStoryHaze), StoryTapOn(), StoryFrame(A), StoryMsg(91)}},
    {402, 402, {StoryMsg(92)}},
    {403, 403, {StoryAdvance()}},
    {404, 404, {StoryFrame(B), StoryMsg(94)}},
    {405, 405, {StoryMsg(95)}},
    {406, 406, {StoryFrame(A), StoryMsg(96)}},
    {407, 408, {StoryAdvance()}},
    {409, 409, {StoryHide(kStoryHaze), StoryHide(kStoryMessageArea), StoryShow(kStoryBaseIF), StoryCall(StoryStep_Charms), StoryGoTo(kStepFreePlay),
                StorySave()}},
    // Level 5.
    {651, 651, {STORY_OPEN, StoryFrame(A), StoryMsg(220)}},
    {652, 654, {StoryMsg(221)}},
    {655, 655, {StoryShow(kStoryLv5), StoryMsg(224)}},
    {656, 657, {StoryMsg(225)}},
    {658, 658, {StoryTapOff(), StorySoundFx(SN::kObjectEffect3), StoryWait(2.0f)}},
    {659, 659, {StoryShow(kStoryHaze), StoryTapOn(), StoryFrame(C), StoryMsg(227)}},
    {660, 660, {StoryHide(kStoryLv5), StoryHide(kStoryHaze), StoryClose()}},
    // Level 6.
    {661, 661, {STORY_OPEN, StoryFrame(A), StoryMsg(228)}},
    {662, 662, {StoryMsg(229)}},
    {663, 663, {StoryHide(kStoryHaze), StoryClose()}},
    // Level 7.
    {671, 671, {STORY_OPEN, StoryFrame(A), StoryMsg(230)}},
    {672, 672, {StoryMsg(231)}},
    {673, 673, {StoryFrame(B), StoryMsg(232)}},
    {674, 674, {StoryMsg(233)}},
    {675, 675, {StoryShow(kStoryLv8), StoryFrame(A), StoryMsg(234)}},
    {676, 678, {StoryMsg(235)}},
    {679, 679, {StoryHide(kStoryLv8), StoryHide(kStoryHaze), StoryClose()}},
    // Level 10.
    {681, 681, {STORY_OPEN, StoryFrame(A), StoryMsg(238)}},
    {682, 682, {StoryMsg(239)}},
    {683, 683, {StoryShow(kStoryLv11), StoryMsg(240)}},
    {684, 685, {StoryMsg(241)}},
    {686, 686, {StoryHide(kStoryLv11), StoryHide(kStoryHaze), StoryClose()}},
    // Level 12.
    {691, 691, {StoryShow(kStoryLv13), STORY_OPEN, StoryFrame(B), StoryMsg(243)}},
    {692, 692, {StoryMsg(244)}},
    {693, 693, {StoryFrame(A), StoryMsg(245)}},
    {694, 695, {StoryMsg(246)}},
    {696, 696, {StoryFrame(B), StoryMsg(248)}},
    {697, 697, {StoryHide(kStoryLv13), StoryHide(kStoryHaze), StoryClose()}},
    // Level 14.
    {701, 701, {STORY_OPEN, StoryFrame(A), StoryMsg(249)}},
    {702, 702, {StoryFrame(D), StoryMsg(250)}},
    {703, 704, {StoryMsg(251)}},
    {705, 705, {StoryFrame(A), StoryMsg(253)}},
    {706, 706, {StoryShow(kStoryLv15), StoryMsg(254)}},
    {707, 707, {StoryMsg(255)}},
    {708, 708, {StoryFrame(B), StoryMsg(256)}},
    {709, 709, {StoryMsg(257)}},
    {710, 710, {StoryFrame(D), StoryMsg(258)}},
    {711, 711, {StoryHide(kStoryLv15), StoryHide(kStoryHaze), StoryClose()}},
    // Level 16.
    {721, 721, {StoryShow(kStoryLv17), STORY_OPEN, StoryFrame(C), StoryMsg(259)}},
    {722, 722, {StoryMsg(260)}},
    {723, 723, {StoryFrame(A), StoryMsg(261)}},
    {724, 724, {StoryMsg(262)}},
    {725, 725, {StoryFrame(C), StoryMsg(263)}},
    {726, 726, {StoryMsg(264)}},
    {727, 727, {StoryHide(kStoryLv17), StoryHide(kStoryHaze), StoryClose()}},
    // Level 18.
    {731, 731, {STORY_OPEN, StoryFrame(D), StoryMsg(265)}},
    {732, 732, {StoryShow(kStoryLv19), StoryMsg(266)}},
    {733, 733, {StoryFrame(B), StoryMsg(267)}},
    {734, 734, {StoryFrame(A), StoryMsg(268)}},
    {735, 735, {StoryHide(kStoryLv19), StoryMsg(269)}},
    {736, 736, {StoryFrame(C), StoryMsg(270)}},
    {737, 737, {StoryMsg(271)}},
    {738, 738, {StoryFrame(B), StoryMsg(272)}},
    {739, 739, {StoryMsg(273)}},
    {740, 740, {StoryFrame(A), StoryMsg(274)}},
    {741, 742, {StoryMsg(275)}},
    {743, 743, {StoryShow(kStoryLv19), StoryFrame(B), StoryMsg(277)}},
    {744, 744, {StoryMsg(278)}},
    {745, 745, {StoryHide(kStoryLv19), StoryFrame(C), StoryMsg(279)}},
    {746, 746, {StoryHide(kStoryHaze), StoryClose()}},
    // Level 20.
    {751, 751, {StoryHide(kStoryBaseIF), StoryMsg(280)}},
    {752, 752, {StoryShow(kStoryHaze), StoryFrame(A), StoryMsg(281)}},
    {753, 753, {StoryShow(kStoryLv21), StoryMsg(282)}},
    {754, 754, {StoryFrame(C), StoryMsg(283)}},
    {755, 755, {StoryMsg(284)}},
    {756, 756, {StoryFrame(A), StoryMsg(285)}},
    {757, 757, {StoryHide(kStoryHaze), StoryMsg(286)}},
    {758, 758, {StoryHide(kStoryLv21), StoryClose()}},
    // Level 22.
    {761, 761, {StoryShow(kStoryLv23), STORY_OPEN, StoryFrame(A), StoryMsg(287)}},
    {762, 762, {StoryFrame(B), StoryMsg(288)}},
    {763, 763, {StoryMsg(289)}},
    {764, 764, {StoryFrame(D), StoryMsg(290)}},
    {765, 765, {StoryMsg(291)}},
    {766, 766, {StoryFrame(B), StoryMsg(292)}},
    {767, 767, {StoryMsg(293)}},
    {768, 768, {StoryFrame(A), StoryMsg(294)}},
    {769, 769, {StoryHide(kStoryLv23), StoryHide(kStoryHaze), StoryClose()}},
    // Level 24.
    {771, 771, {StoryShow(kStoryLv25), STORY_OPEN, StoryFrame(A), StoryMsg(295)}},
    {772, 772, {StoryFrame(B), StoryMsg(296)}},
    {773, 773, {StoryMsg(297)}},
    {774, 774, {StoryFrame(D), StoryMsg(298)}},
    {775, 775, {StoryMsg(299)}},
    {776, 776, {StoryHide(kStoryLv25), StoryHide(kStoryHaze), StoryClose()}},
    // Level 26.
    {781, 781, {StoryShow(kStoryLv27), STORY_OPEN, StoryFrame(A), StoryMsg(300)}},
    {782, 782, {StoryMsg(301)}},
    {783, 783, {StoryFrame(B), StoryMsg(302)}},
    {784, 784, {StoryMsg(303)}},
    {785, 785, {StoryFrame(A), StoryMsg(304)}},
    {786, 788, {StoryMsg(305)}},
    {789, 789, {StoryFrame(C), StoryMsg(308)}},
    {790, 790, {StoryMsg(309)}},
    {791, 791, {StoryFrame(D), StoryMsg(310)}},
    {792, 793, {StoryMsg(311)}},
    {794, 794, {StoryHide(kStoryLv27), StoryHide(kStoryHaze), StoryTapOff(), StoryWait(2.0f)}},
    {795, 795, {StoryShow(kStoryHaze), StoryFrame(A), StoryTapOn(), StoryMsg(313)}},
    {796, 796, {StoryHide(kStoryHaze), StoryClose()}},
    // Level 29.
    {801, 801, {StoryShow(kStoryLv30), STORY_OPEN, StoryFrame(C), StoryMsg(314)}},
    {802, 802, {StoryMsg(315)}},
    {803, 803, {StoryFrame(A), StoryMsg(316)}},
    {804, 806, {StoryMsg(317)}},
    {807, 807, {StoryFrame(C), StoryMsg(320)}},
    {808, 808, {StoryHide(kStoryLv30), StoryHide(kStoryHaze), StoryClose()}},
    // Level 31.
    {811, 811, {StoryShow(kStoryLv32), STORY_OPEN, StoryFrame(C), StoryMsg(321)}},
    {812, 812, {StoryMsg(322)}},
    {813, 813, {StoryFrame(A), StoryMsg(323)}},
    {814, 816, {StoryMsg(324)}},
    {817, 817, {StoryFrame(D), StoryMsg(327)}},
    {818, 818, {StoryMsg(328)}},
    {819, 819, {StoryFrame(B), StoryMsg(329)}},
    {820, 820, {StoryHide(kStoryHaze), StoryMsg(330)}},
    {821, 821, {StoryHide(kStoryLv32), StoryClose()}},
    // Level 34.
    {831, 831, {StoryShow(kStoryLv8), StoryHide(kStoryBaseIF), StoryMsg(331)}},
    {832, 832, {StoryShow(kStoryHaze), StoryFrame(C), StoryMsg(332)}},
    {833, 835, {StoryMsg(333)}},
    {836, 836, {StoryHide(kStoryLv8), StoryHide(kStoryHaze), StoryClose(), StoryShow(kStoryLevelMeter)}},
};
#undef STORY_OPEN

// ---- The ending and the credits ----
const StoryRow kStoryEnding[] = {
    {501, 501, {StorySave(), StoryTapOn(), StoryShow(kStoryHaze), StoryHide(kStoryBaseIF), StoryStopTalkMusic(), StoryShow(kStoryBkPanel),
                StoryFade(kStoryBkPanel, 0.0f, 0.1f), StoryStop(kStoryMusic), StoryFrame(A), StoryMsg(99)}},
    {502, 502, {StoryCall(StoryStep_EndingEntry), StoryFrame(D), StoryMsg(100)}},
    {503, 503, {StoryTapOff(), StoryWait(4.0f), StorySoundFx(SN::kObjectEffect5)}},
    {504, 504, {StoryTapOn(), StoryMsg(101)}},
    {505, 505, {StoryFrame(B), StoryMsg(102)}},
    {506, 507, {StoryMsg(103)}},
    {508, 508, {StoryFrame(A), StoryMsg(105)}},
    {509, 509, {StoryMsg(106)}},
    {510, 510, {StoryTapOff(), StoryWait(3.0f)}},
    {511, 511, {StoryTapOn(), StoryFrame(B), StoryMsg(107)}},
    {512, 512, {StoryMsg(108)}},
    {513, 513, {StoryFrame(A), StoryMsg(109)}},
    {514, 514, {StorySound(SN::kObjectEffect6), StoryMsg(110)}},
    {515, 515, {StoryFrame(B), StoryMsg(111)}},
    {516, 518, {StoryMsg(112)}},
    {519, 519, {StoryFrame(D), StoryMsg(115)}},
    {520, 520, {StoryMsg(116)}},
    {521, 521, {StoryFrame(A), StoryMsg(117)}},
    {522, 523, {StoryMsg(118)}},
    {524, 524, {StoryFrame(B), StoryMsg(120)}},
    {525, 526, {StoryMsg(121)}},
    {527, 527, {StoryFrame(C), StoryMsg(123)}},
    {528, 528, {StoryMsg(124)}},
    {529, 529, {StoryFrame(A), StoryMsg(125)}},
    {530, 540, {StoryMsg(126)}},
    {541, 541, {StoryFrame(D), StoryMsg(137)}},
    {542, 543, {StoryMsg(138)}},
    {544, 544, {StoryFrame(A), StoryMsg(140)}},
    {545, 545, {StoryMsg(141)}},
    {546, 546, {StoryFrame(B), StoryMsg(142)}},
    {547, 547, {StoryMsg(143)}},
    {548, 548, {StoryFrame(D), StoryMsg(144), StoryGoTo(550)}},
    {551, 551, {StoryShow(kStoryTalkChild), StoryFrame(D), StoryMsg(146)}},
    {552, 552, {StoryFrame(B), StoryMsg(147)}},
    {553, 554, {StoryMsg(148)}},
    {555, 555, {StoryFrame(D), StoryMsg(150)}},
    {556, 557, {StoryMsg(151)}},
    {558, 558, {StoryFrame(B), StoryMsg(153)}},
    {559, 559, {StoryMsg(154)}},
    {560, 560, {StoryFrame(D), StoryMsg(155)}},
    {561, 561, {StoryFrame(A), StoryMsg(156)}},
    {562, 563, {StoryMsg(157)}},
    {564, 564, {StoryFrame(D), StoryMsg(159)}},
    {565, 565, {StoryTapOff(), StoryFade(kStoryEndingPicture, 1.0f, 3.0f), StoryMsg(160), StoryWait(5.0f)}},
    {566, 566, {StoryHide(kStoryHaze), StoryWait(2.0f)}},
    {567, 567, {StoryFade(kStoryEndingPicture, 0.0f, 2.0f), StoryWait(2.0f)}},
    {568, 568, {StoryTapOn()}},
    {569, 569, {StoryTapOff(), StoryFade(kStoryBkPanel, 1.0f, 2.0f), StoryMsg(161), StoryWait(5.0f)}},
    {570, 570, {StoryGoTo(600), StoryWait(3.0f)}},
    {601, 601, {StoryStop(kStoryMusic), StoryStopTalkMusic(), StoryStop(SN::kObjectEffect6), StorySound(SN::kObjectCreditsMusic), StoryWait(6.65f),
                StoryMsg(162)}},
    {602, 602, {StoryFade(StoryCredit(1), 1.0f, 3.0f), StoryWait(6.65f), StoryMsg(163)}},
    {603, 603, {StoryWait(6.65f), StoryMsg(164), StorySoundFx(SN::kObjectEffect7)}},
    {604, 605, {StoryWait(6.65f), StoryMsg(165)}},
    {606, 606, {StoryWait(3.33f), StoryMsg(167)}},
    {607, 608, {StoryWait(6.65f), StoryMsg(168)}},
    {609, 613, {StoryWait(3.33f), StoryMsg(170)}},
    {614, 615, {StoryWait(6.65f), StoryMsg(175)}},
    {616, 616, {StoryWait(3.0f), StorySoundFx(SN::kObjectEffect8)}},
    {617, 617, {StoryWait(3.66f), StoryFade(StoryCredit(1), 0.0f, 3.0f), StoryMsg(177)}},
    {618, 618, {StoryWait(6.65f), StoryMsg(178)}},
    {619, 619, {StoryWait(13.3f), StoryMsg(179)}},
    {620, 620, {StoryWait(3.33f), StoryFade(StoryCredit(2), 0.0f, 3.33f), StoryFade(StoryCredit(3), 0.0f, 3.33f), StoryFade(StoryCredit(4), 0.0f, 3.33f)}},
    {621, 621, {StoryWait(3.32f)}},
    {622, 622, {StoryWait(13.3f), StoryFade(StoryCredit(5), 1.0f, 1.0f)}},
    {623, 623, {StoryWait(13.3f), StoryFade(StoryCredit(5), 0.0f, 1.0f), StoryFade(StoryCredit(6), 1.0f, 3.0f)}},
    {624, 624, {StoryWait(13.3f), StoryFade(StoryCredit(6), 0.0f, 1.0f), StoryFade(StoryCredit(7), 1.0f, 3.0f)}},
    {625, 625, {StoryWait(13.3f), StoryFade(StoryCredit(7), 0.0f, 1.0f), StoryFade(StoryCredit(8), 1.0f, 3.0f)}},
    {626, 626, {StoryWait(13.3f), StoryFade(StoryCredit(8), 0.0f, 1.0f), StoryFade(StoryCredit(9), 1.0f, 3.0f)}},
    {627, 627, {StoryFade(StoryCredit(9), 0.0f, 1.0f), StoryFade(StoryCredit(2), 1.0f, 0.1f), StoryFade(StoryCredit(3), 1.0f, 0.1f),
                StoryFade(StoryCredit(4), 1.0f, 0.1f), StoryTapOn(), StoryAdvance()}},
    {628, 628, {StoryMsg(342)}},
    {629, 629, {StoryMsg(343)}},
    {630, 630, {StoryTapOff(), StoryGoTo(kStepFreePlay), StorySave(), StoryLoadRoom()}},
};
} // namespace

// The numbering has gaps, 53 to 100 for one, so a row has to be found by its step range and not by
// using the step as an index.
StoryTable Story_TutorialTable()
{
    // The row count comes from the array itself, so adding rows needs no other change. The array
    // lives as long as the program, and the caller has nothing to free.
    return {kStoryTutorial, std::size(kStoryTutorial)};
}

// These steps lie on both sides of the ending's, so a single lower limit such as 301 is not enough
// to choose this table.
StoryTable Story_ChapterTable()
{
    return {kStoryChapters, std::size(kStoryChapters)};
}

// Talk runs from 501 to 570 and the credits from 601 to 630. Taps stay off from 569 until 627, so
// the credits run on their waits, which add up to 179.59 seconds from 601 to 626.
StoryTable Story_EndingTable()
{
    return {kStoryEnding, std::size(kStoryEnding)};
}
