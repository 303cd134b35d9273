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
#include "scripting/engine/ScriptMembers.h"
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
    return TalvexPtr(self->userData)->data;
}

float StorySteps_Tick(UIMain* self)
{
    self->tutoControllTime += KE::Time::deltaTime();
    return self->tutoControllTime;
}

void StorySteps_PlaceRig(UIMain* self)
{
    KE::Transform* rig = TalvexPtr(self->con)->transform();
    rig->set_position(kStoryMeetingPoint);
    rig->set_rotation(KE::Quaternion::Euler(0.0f, kStoryMeetingTurn, 0.0f));
}

// The first object with the ghost tag, its Ghost, or null when none is left.
Ghost* StorySteps_FirstGhost()
{
    KE::GameObject* found = KE::GameObject::FindWithTag(GameNames::kGhostTag);
    return found != nullptr ? found->GetComponent<Ghost>() : nullptr;
}
} // namespace

void StoryStep_WalkStart(UIMain*)
{
    Main::Statics()->instance->girlFirstMove = true;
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
    self->mainController();
    const KE::Vector3 at = TalvexPtr(self->con)->transform()->position();
    if (at.x >= kStoryWalkLessonX && spent <= kStoryWalkLessonSeconds)
        return;
    if (KE::GameObject* hint = KE::GameObject::Find(StoryNames::kWalkHint1))
        KE::Object::Destroy(hint);
    Scenario_Spawn(StoryNames::kWalkHint2Prefab, StoryNames::kWalkHint2);
    Scenario_GoTo(self, 52, false);
}

// The second walk hint removes itself; then the panel comes back for the first ghost.
void StoryStep_WalkHintGone(UIMain* self)
{
    Scenario_Poll();
    if (KE::GameObject::Find(StoryNames::kWalkHint2) != nullptr)
        return;
    Scenario_Show(self->messageArea, true);
    Scenario_GoTo(self, 101, false);
}

// Ghost 1 comes to stay: it neither walks nor comes closer when seen, only when tapped, and its
// hit points cannot be tapped away (the loaded records change until the masters load again).
void StoryStep_FirstGhost(UIMain* self)
{
    StorySteps_PlaceRig(self);
    InRoomGhost* slot = KE::ScriptableObject_CreateInstance<InRoomGhost>();
    GhostActionData* action = GhostActionData::MasterByID(kStoryFirstGhost);
    action->moveFlg = 0;
    action->inCameraComeFlg = 0;
    action->tapComeFlg = 1;
    GhostData* ghost = GhostData::MasterByID(kStoryFirstGhost);
    ghost->HP = kStoryUntappableHP;
    slot->loadGhost(ghost, action, true, false);
}

void StoryStep_Vulnerable(UIMain*)
{
    Main::Statics()->instance->invincibleTime = 0.0f;
}

void StoryStep_PlaceRig(UIMain* self)
{
    StorySteps_PlaceRig(self);
}

// The camera looks straight ahead again and the ghost can now be tapped down.
void StoryStep_WeakGhost(UIMain*)
{
    KE::Transform* camera = KE::Camera::main()->transform();
    camera->set_localRotation(KE::Quaternion::identity());
    camera->set_localPosition(KE::Vector3::zero());
    Ghost* ghost = StorySteps_FirstGhost();
    TalvexPtr(GhostData::MasterByID(kStoryFirstGhost))->HP = kStoryWeakRecordHP;
    ghost->hp = kStoryWeakGhostHP;
}

void StoryStep_LifeImage(UIMain*)
{
    Main::Statics()->instance->updateSakuLifeImage();
}

// Waits for the player to tap the ghost down. A ghost already gone counts as down: the banish
// may remove it before this step looks again.
void StoryStep_GhostDown(UIMain* self)
{
    Scenario_Poll();
    Ghost* ghost = StorySteps_FirstGhost();
    const int32_t hp = ghost != nullptr ? ghost->hp : 0;
    KE::Debug::Log(TalvexStr("Story: the ghost's hit points ", hp));
    if (hp > 0)
        return;
    Scenario_GoTo(self, 110, false);
    Scenario_Show(self->messageArea, true);
    self->tutoControllTime = 0.0f;
}

// Half a second after the banish, and once the new-ghost notice is closed.
void StoryStep_NoticeClosed(UIMain* self)
{
    Scenario_Poll();
    KE::Debug::Log(TalvexStr("Story: after the banish ", self->tutoControllTime));
    if (StorySteps_Tick(self) <= kStoryNoticeAfter)
        return;
    auto panel = TalvexPtr(self->messageArea);
    Scenario_Show(panel, false);
    Scenario_Taps(self, false);
    if (KE::GameObject::Find(GameNames::kObjectNewGhostNotice) != nullptr)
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
        TalvexArrayOf<KE::GameObject*>* fires = KE::GameObject::FindGameObjectsWithTag(GameNames::kFireTag);
        for (KE::GameObject* fire : TalvexEach(fires))
        {
            self->onFirePress(fire->GetComponent<Fire>());
            KE::Object::Destroy(fire);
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
    self->mainController();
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
    data->nextGhostCommingTime = TimeHelper::TickSec() + kStoryFirstVisitAfter;
    MainStatics* room = Main::Statics();
    room->girlDamageId = 0;
    room->roomActionFlg = true;
    self->touching = false;
    Scenario_Show(self->BkPanel, false);
    if (KE::GameObject* marker = Story_Object(self, kStoryMarker1))
        Scenario_Show(marker, false);
    self->playerPosPreset();
}

// The level-1 chapter's prefab removes itself; then the next visit is due at once.
void StoryStep_ChapterOneGone(UIMain* self)
{
    Scenario_Poll();
    KE::Debug::Log("Story: waiting for the chapter's prefab");
    if (KE::GameObject::Find(StoryNames::kChapter1) != nullptr)
        return;
    StorySteps_Data(self)->nextGhostCommingTime = TimeHelper::TickSec();
    MainStatics* room = Main::Statics();
    room->girlDamageId = 0;
    self->touching = false;
    room->roomActionFlg = true;
    KE::Debug::Log("Story: the chapter is over");
    StorySteps_Data(self)->tutoProgress = kStepFreePlay;
    UserData::Save();
}

void StoryStep_Charms(UIMain*)
{
    MainStatics* room = Main::Statics();
    room->roomActionFlg = true;
    room->mayokeCount += kStoryChapterCharms;
    auto controller = KE::GameObject::Find(GameNames::kObjectMain);
    controller->GetComponent<Main>()->mayokeGoods();
}

void StoryStep_EndingEntry(UIMain* self)
{
    TalvexList<int32_t>* met = StorySteps_Data(self)->debutGhostIds;
    if (!met->Contains(kStoryEndingEntry))
        met->Add(kStoryEndingEntry);
}
