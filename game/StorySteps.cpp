// The story's entries that wait on the room or change its state: the tutorial's lessons and its
// first ghost, the level-1 chapter's wait for its prefab, the level-4 charms and the ending's
// entry in the met-ghost list.
#include <cstdio>
#include "game/Fire.h"
#include "game/GameNames.h"
#include "game/Ghost.h"
#include "game/InRoomGhost.h"
#include "game/Main.h"
#include "game/Masters.h"
#include "game/RoomHooks.h"
#include "game/Story.h"
#include "game/StoryNames.h"
#include "game/TimeHelper.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/List.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/String.h"

namespace
{
namespace KE = KyrelEngine;

// The room's first ghost: its record and where the player stands to meet it.
constexpr int32_t kStoryFirstGhost = 1;
constexpr int32_t kStoryUntappableHP = 99999;
constexpr int32_t kStoryWeakRecordHP = 5;
constexpr int32_t kStoryWeakGhostHP = 3;
constexpr KE::Vector3 kStoryMeetingPoint{1.7659f, -0.5f, 12.8f};
constexpr float kStoryMeetingTurn = -90.0f;
// The tutorial's end: the first visit is due this many seconds later.
constexpr int64_t kStoryFirstVisitAfter = 5;
// The level-4 chapter's charms and the ending's entry in the met-ghost list.
constexpr int32_t kStoryChapterCharms = 6;
constexpr int32_t kStoryEndingEntry = 36;

StoredData* StorySteps_Data(UIMain* self)
{
    return TalvexRef<StoredData>(TalvexRef<UserData>(self->userData)->data).Get();
}

Main* StorySteps_Room()
{
    return TalvexRef<Main>(Main_Statics()->instance).Get();
}

float StorySteps_Tick(UIMain* self)
{
    self->tutoControllTime += TalvexICall::KyrelEngine_Time::get_deltaTime();
    return self->tutoControllTime;
}

KE::GameObject* StorySteps_Find(const char* name)
{
    return KE::GameObject_Find(TalvexStringNew(name));
}

void StorySteps_Log(const char* text, TalvexString* value)
{
    KE::Debug_Log(TalvexString_Concat(TalvexStringNew(text), value));
}

void StorySteps_PlaceRig(UIMain* self)
{
    KE::Transform* rig = KE::Component_get_transform(TalvexRef<KE::CharacterController>(self->con).Get());
    KE::Transform_set_position(rig, kStoryMeetingPoint);
    KE::Transform_set_rotation(rig, KE::Quaternion_Euler(0.0f, kStoryMeetingTurn, 0.0f));
}

// The first object with the ghost tag, its Ghost, or null when none is left.
Ghost* StorySteps_FirstGhost()
{
    KE::GameObject* found = KE::GameObject_FindWithTag(TalvexStringNew(GameNames::kGhostTag));
    return found != nullptr ? KE::GameObject_GetComponent<Ghost>(found) : nullptr;
}
} // namespace

void StoryStep_WalkStart(UIMain*)
{
    StorySteps_Room()->girlFirstMove = true;
}

void StoryStep_ResetTimer(UIMain* self)
{
    self->tutoControllTime = 0.0f;
}

// Walking by press-and-hold until the rig is past the line or the time is up.
void StoryStep_WalkLesson(UIMain* self)
{
    Scenario_Poll();
    const float spent = StorySteps_Tick(self);
    UIMain_mainController(self);
    const KE::Vector3 at = KE::Transform_get_position(KE::Component_get_transform(TalvexRef<KE::CharacterController>(self->con).Get()));
    if (at.x >= kStoryWalkLessonX && spent <= kStoryWalkLessonSeconds)
        return;
    if (KE::GameObject* hint = StorySteps_Find(StoryNames::kWalkHint1))
        KE::Object_Destroy(hint);
    Scenario_Spawn(StoryNames::kWalkHint2Prefab, StoryNames::kWalkHint2);
    Scenario_GoTo(self, 52, false);
}

// The second walk hint removes itself; then the panel comes back for the first ghost.
void StoryStep_WalkHintGone(UIMain* self)
{
    Scenario_Poll();
    if (StorySteps_Find(StoryNames::kWalkHint2) != nullptr)
        return;
    Scenario_Show(TalvexRef<KE::GameObject>(self->messageArea).Get(), true);
    Scenario_GoTo(self, 101, false);
}

// Ghost 1 comes to stay: it neither walks nor comes closer when seen, only when tapped, and its
// hit points cannot be tapped away (the loaded records change until the masters load again).
void StoryStep_FirstGhost(UIMain* self)
{
    StorySteps_PlaceRig(self);
    InRoomGhost* slot = KE::ScriptableObject_CreateInstance<InRoomGhost>();
    GhostActionData* action = TalvexRef<GhostActionData>(GhostActionData_MasterByID(kStoryFirstGhost)).Get();
    action->moveFlg = 0;
    action->inCameraComeFlg = 0;
    action->tapComeFlg = 1;
    GhostData* ghost = TalvexRef<GhostData>(GhostData_MasterByID(kStoryFirstGhost)).Get();
    ghost->HP = kStoryUntappableHP;
    InRoomGhost_loadGhost(TalvexRef<InRoomGhost>(slot).Get(), ghost, action, true, false);
}

void StoryStep_Vulnerable(UIMain*)
{
    StorySteps_Room()->invincibleTime = 0.0f;
}

void StoryStep_PlaceRig(UIMain* self)
{
    StorySteps_PlaceRig(self);
}

// The camera looks straight ahead again and the ghost can now be tapped down.
void StoryStep_WeakGhost(UIMain*)
{
    KE::Transform* camera = KE::Component_get_transform(TalvexRef<KE::Camera>(KE::Camera_get_main()).Get());
    KE::Transform_set_localRotation(camera, KE::Quaternion_get_identity());
    KE::Transform_set_localPosition(camera, KE::Vector3_get_zero());
    Ghost* ghost = TalvexRef<Ghost>(StorySteps_FirstGhost()).Get();
    TalvexRef<GhostData>(GhostData_MasterByID(kStoryFirstGhost))->HP = kStoryWeakRecordHP;
    ghost->hp = kStoryWeakGhostHP;
}

void StoryStep_LifeImage(UIMain*)
{
    Main_updateSakuLifeImage(StorySteps_Room());
}

// Waits for the player to tap the ghost down. A ghost already gone counts as down: the banish
// may remove it before this step looks again.
void StoryStep_GhostDown(UIMain* self)
{
    Scenario_Poll();
    Ghost* ghost = StorySteps_FirstGhost();
    const int32_t hp = ghost != nullptr ? ghost->hp : 0;
    StorySteps_Log("Story: the ghost's hit points ", TalvexInt32_ToString(hp));
    if (hp > 0)
        return;
    Scenario_GoTo(self, 110, false);
    Scenario_Show(TalvexRef<KE::GameObject>(self->messageArea).Get(), true);
    self->tutoControllTime = 0.0f;
}

// Half a second after the banish, and once the new-ghost notice is closed.
void StoryStep_NoticeClosed(UIMain* self)
{
    Scenario_Poll();
    StorySteps_Log("Story: after the banish ", TalvexSingle_ToString(self->tutoControllTime));
    if (StorySteps_Tick(self) <= kStoryNoticeAfter)
        return;
    KE::GameObject* panel = TalvexRef<KE::GameObject>(self->messageArea).Get();
    Scenario_Show(panel, false);
    Scenario_Taps(self, false);
    if (StorySteps_Find(GameNames::kObjectNewGhostNotice) != nullptr)
        return;
    Scenario_GoTo(self, 111, false);
    Scenario_Show(panel, true);
}

// The fires of the banish: collected by the player, or by themselves after 5 s.
void StoryStep_Fires(UIMain* self)
{
    Scenario_Poll();
    if (StorySteps_Tick(self) > kStoryFiresAfter)
    {
        TalvexArrayOf<KE::GameObject*>* fires = KE::GameObject_FindGameObjectsWithTag(TalvexStringNew(GameNames::kFireTag));
        for (uintptr_t i = 0; i < fires->length; ++i)
        {
            KE::GameObject* fire = TalvexArrayGet(fires, intptr_t(i));
            UIMain_onFirePress(self, TalvexRef<Fire>(KE::GameObject_GetComponent<Fire>(fire)).Get());
            KE::Object_Destroy(fire);
        }
        self->fireGetCount = 0;
        Scenario_GoTo(self, 121, false);
    }
    else if (self->fireGetCount == 0)
        Scenario_GoTo(self, 121, false);
}

// Walking and turning freely for 10 s.
void StoryStep_MoveLesson(UIMain* self)
{
    Scenario_Poll();
    const float spent = StorySteps_Tick(self);
    UIMain_mainController(self);
    if (spent <= kStoryMoveLessonSeconds)
        return;
    self->tutoControllTime = 0.0f;
    Scenario_GoTo(self, 211, false);
}

// Free play from here: the first visit due 5 s later, no attack pending, the room acting again
// (also when the tutorial was replayed at a chapter level, whose level switch leaves it alone).
// The room looks as a start into free play shows it: the fade and the first marker the story
// left on go, and the player stands where the room's start puts her, not at the lessons' spot.
void StoryStep_TutorialEnd(UIMain* self)
{
    StoredData* data = StorySteps_Data(self);
    data->inRoomGhostCount = 0;
    data->nextGhostCommingTime = TimeHelper_TickSec() + kStoryFirstVisitAfter;
    MainStatics* room = Main_Statics();
    room->girlDamageId = 0;
    room->roomActionFlg = true;
    self->touching = false;
    Scenario_Show(TalvexRef<KE::GameObject>(self->BkPanel).Get(), false);
    if (KE::GameObject* marker = Story_Object(self, kStoryMarker1))
        Scenario_Show(marker, false);
    UIMain_playerPosPreset(self);
}

// The level-1 chapter's prefab removes itself; then the next visit is due at once.
void StoryStep_ChapterOneGone(UIMain* self)
{
    Scenario_Poll();
    KE::Debug_Log(TalvexStringNew("Story: waiting for the chapter's prefab"));
    if (StorySteps_Find(StoryNames::kChapter1) != nullptr)
        return;
    StorySteps_Data(self)->nextGhostCommingTime = TimeHelper_TickSec();
    MainStatics* room = Main_Statics();
    room->girlDamageId = 0;
    self->touching = false;
    room->roomActionFlg = true;
    KE::Debug_Log(TalvexStringNew("Story: the chapter is over"));
    StorySteps_Data(self)->tutoProgress = kStepFreePlay;
    UserData_Save();
}

void StoryStep_Charms(UIMain*)
{
    MainStatics* room = Main_Statics();
    room->roomActionFlg = true;
    room->mayokeCount += kStoryChapterCharms;
    KE::GameObject* controller = TalvexRef<KE::GameObject>(StorySteps_Find(GameNames::kObjectMain)).Get();
    Main_mayokeGoods(TalvexRef<Main>(KE::GameObject_GetComponent<Main>(controller)).Get());
}

void StoryStep_EndingEntry(UIMain* self)
{
    TalvexList<int32_t>* met = StorySteps_Data(self)->debutGhostIds;
    if (!TalvexList_Contains(met, kStoryEndingEntry))
        TalvexList_Add(met, kStoryEndingEntry);
}
