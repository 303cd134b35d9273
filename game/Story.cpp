/*
 * Turns a scenario step number into calls on the room. Story_RunStep picks a table by the step's
 * range, Story_FindRow searches it for the covering row, and Story_RunRow hands that row's actions
 * in order to Story_Act, which switches on the op and reads only the fields that op uses. Scene
 * objects are looked up when an action runs, so a row can act on something spawned or removed by
 * earlier steps.
 */
#include "game/Story.h"
#include <algorithm>
#include "game/GameNames.h"
#include "game/Main.h"
#include "game/RoomPhenomena.h"
#include "game/StoryNames.h"
#include "game/UserData.h"
#include "scripting/engine/ScriptMembers.h"

namespace
{
namespace KE = KyrelEngine;

// A child (found even while hidden) of a scene object found by name.
KE::GameObject* Story_ChildOf(KE::GameObject* parent, const char* name)
{
    // Callers pass the result of a lookup straight in, so a missing parent gives a missing child.
    if (parent == nullptr)
        return nullptr;
    KE::Transform* child = parent->transform()->Find(name);
    return child != nullptr ? child->gameObject() : nullptr;
}

void Story_Play(UIMain* self, const StoryAction& action)
{
    // Only the conditional op looks at the effect switch; a plain sound action goes on to the
    // scenario whatever the setting.
    if (action.op == kStorySoundIfEffects && !TalvexPtr(TalvexPtr(self->userData)->data)->SEOn)
        return;
    Scenario_Sound(self, action.text, false);
}

void Story_Light(UIMain* self, bool on)
{
    auto effect = TalvexPtr(self->mainLight)->GetComponent<LightEffect>();
    if (on)
        effect->powerOn();
    else
        effect->powerSave();
}

void Story_Act(UIMain* self, const StoryAction& action, int32_t offset)
{
    switch (action.op)
    {
    // With a row for steps 10 to 14 and number 40, step 12 has offset 2 and shows message 42.
    case kStoryMessage: Scenario_Message(self, action.number + offset); break;
    case kStoryFrame: Scenario_Frame(self, ScenarioFrame(action.number)); break;
    case kStoryTaps: Scenario_Taps(self, action.number != 0); break;
    case kStoryShow:
    case kStoryHide: Scenario_Show(Story_Object(self, action.object), action.op == kStoryShow); break;
    case kStoryWait: Scenario_Wait(self, action.seconds); break;
    case kStoryAdvance: Scenario_Advance(self); break;
    case kStoryGoTo:
    case kStoryGoToRun: Scenario_GoTo(self, action.number, action.op == kStoryGoToRun); break;
    case kStorySound:
    case kStorySoundIfEffects: Story_Play(self, action); break;
    case kStoryStop: Scenario_StopSound(action.text); break;
    case kStoryPlayTalkMusic: TalvexPtr(self->excbgm)->Play(); break;
    case kStoryStopTalkMusic: TalvexPtr(self->excbgm)->Stop(); break;
    case kStoryFade: Scenario_Fade(Story_Object(self, action.object), action.value, action.seconds); break;
    case kStorySpawn: Scenario_Spawn(action.text, action.text2); break;
    case kStoryDestroy:
        if (KE::GameObject* found = KE::GameObject::Find(action.text))
            KE::Object::Destroy(found);
        break;
    case kStoryPreset: self->CameraControler(action.number); break;
    case kStoryLight: Story_Light(self, action.number != 0); break;
    case kStoryLog: KE::Debug::Log(action.text); break;
    case kStoryClose: Scenario_Close(self); break;
    case kStorySave: UserData::Save(); break;
    case kStoryLoadRoom: KE::Application::LoadLevel(GameNames::kRoomScene); break;
    // The function gets no offset, so on a row that covers a range it cannot tell from its
    // arguments which step is running.
    case kStoryCall: action.call(self); break;
    }
}
} // namespace

KE::GameObject* Story_Object(UIMain* self, StoryObject object)
{
    switch (object)
    {
    case kStoryNoObject: return nullptr;
    case kStoryHaze: return self->HazeObj;
    case kStoryBaseIF: return self->BaseIF;
    case kStoryLevelMeter: return self->LevelMeter;
    case kStoryMessageArea: return self->messageArea;
    case kStoryBkPanel: return self->BkPanel;
    case kStoryFinger1: return self->Finger1;
    case kStoryFinger2: return self->Finger2;
    case kStoryFingerSwipe: return self->Finger_swipe;
    case kStoryMoveArrow: return self->moveArrow;
    // This one belongs to Main rather than UIMain, so the room's instance must be set before a
    // step names it.
    case kStoryLifeAnchor: return TalvexPtr(Main::Statics()->instance)->sakulifeAnchor;
    case kStoryLv5: return self->Lv5;
    case kStoryLv8: return self->Lv8;
    case kStoryLv11: return self->Lv11;
    case kStoryLv13: return self->Lv13;
    case kStoryLv15: return self->Lv15;
    case kStoryLv17: return self->Lv17;
    case kStoryLv19: return self->Lv19;
    case kStoryLv21: return self->Lv21;
    case kStoryLv23: return self->Lv23;
    case kStoryLv25: return self->Lv25;
    case kStoryLv27: return self->Lv27;
    case kStoryLv30: return self->Lv30;
    case kStoryLv32: return self->Lv32;
    case kStoryOverlay1: return KE::GameObject::Find(StoryNames::kObjectOverlay1);
    case kStoryOverlay2: return KE::GameObject::Find(StoryNames::kObjectOverlay2);
    // Reached through its holder because the marker itself may be hidden when a step wants to show
    // it.
    case kStoryMarker1: return Story_ChildOf(KE::GameObject::Find(StoryNames::kObjectMarker1Holder), StoryNames::kObjectMarker1);
    case kStoryMarker2: return Story_ChildOf(KE::GameObject::Find(StoryNames::kObjectMarker2Holder), StoryNames::kObjectMarker2);
    case kStoryTalkChild: return Story_ChildOf(self->HazeObj, StoryNames::kObjectTalkChild);
    case kStoryEndingPicture: return KE::GameObject::Find(StoryNames::kObjectEndingPicture);
    default: break;
    }
    // The credits after the first have no enumerators of their own: kStoryCredit1 + 2 gives index
    // 2, the third picture. A value outside the nine yields null instead of reading past the
    // array.
    const int credit = int(object) - int(kStoryCredit1);
    return credit >= 0 && credit < 9 ? KE::GameObject::Find(StoryNames::kObjectCreditPictures[credit]) : nullptr;
}

const StoryRow* Story_FindRow(StoryTable table, int32_t step)
{
    const StoryRow* end = table.rows + table.count;
    // Finds the first row that starts after the step, so the row before it is the only one that
    // can cover it. This needs rows sorted by first step and not overlapping. With rows 1-3, 5-5
    // and 9-12, step 7 lands on 9-12, steps back to 5-5 and gives null, as 7 is past its end.
    const StoryRow* row = std::upper_bound(table.rows, end, step, [](int32_t value, const StoryRow& r) { return value < r.first; });
    // The table is empty or the step lies before its first row, so there is no row to step back
    // to.
    if (row == table.rows)
        return nullptr;
    --row;
    return step <= row->last ? row : nullptr;
}

void Story_RunRow(UIMain* self, const StoryRow& row, int32_t step)
{
    const int32_t offset = step - row.first;
    // The whole row runs within this call: a wait, advance or go-to does not end the loop, and the
    // actions listed after it still run.
    for (const StoryAction& action : row.actions)
        Story_Act(self, action, offset);
}

bool Story_RunStep(UIMain* self, int32_t step)
{
    // Stays empty for a step outside the ranges below, such as 0, 250 or 999, and the caller then
    // gets false.
    StoryTable table{};
    if (step >= 1 && step <= 217)
        table = Story_TutorialTable();
    else if ((step >= 301 && step <= 409) || (step >= 651 && step <= 836))
        table = Story_ChapterTable();
    else if (step >= 501 && step <= 630)
        table = Story_EndingTable();
    const StoryRow* row = table.rows != nullptr ? Story_FindRow(table, step) : nullptr;
    if (row == nullptr)
        return false;
    Story_RunRow(self, *row, step);
    return true;
}

std::vector<int32_t> Story_MessageNumbers(StoryTable table)
{
    std::vector<int32_t> numbers;
    for (size_t i = 0; i < table.count; ++i)
    {
        const StoryRow& row = table.rows[i];
        // Applies the same offset as Story_RunRow without running anything: a row for steps 10 to
        // 11 with messages 40 and 50 adds 40, 50, 41, 51. Repeated numbers are kept.
        for (int32_t step = row.first; step <= row.last; ++step)
            for (const StoryAction& action : row.actions)
                if (action.op == kStoryMessage)
                    numbers.push_back(action.number + (step - row.first));
    }
    return numbers;
}
