/*
 * Decides which ghosts come into the room and when, working on the slot list in InRoomGhost's
 * statics and on the saved data. At a room's start buildVisitorSlots replaces the list and returns
 * how many ghosts it placed, a number catchUpVisitors needs to avoid bringing them twice. After
 * that visitStep brings at most one visitor per call. Both get visitors from loadAndInRoomGhost,
 * which draws an ID, fills a free slot and reports success. It leaves the head count, the due time
 * and the saving to its callers, which must advance them only when it returns true.
 */
#include "game/GhostVisits.h"
#include <string>
#include "game/GameNames.h"
#include "game/Ghost.h"
#include "game/InRoomGhost.h"
#include "game/Main.h"
#include "game/TimeHelper.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"
#include "talvex/corlib/String.h"

namespace
{
namespace KE = KyrelEngine;

// Ghost IDs that visit, and the cap's top (level 35 and up).
constexpr int32_t kLastVisitor = 35;
// One past the last visitor. As an ID it stands for no visitor of its own: loadAndInRoomGhost
// turns 36 into 1.
constexpr int32_t kTopCap = 36;
// A newcomer acts on its own with this chance (1 in it) while no other ghost does.
constexpr int32_t kActingOdds = 3;
// Ghosts from this ID on have a first-appearance scene.
constexpr int32_t kFirstSceneGhost = 3;
} // namespace

StoredData* Main::VisitsData()
{
    return TalvexPtr(userData)->data;
}

namespace
{
// Fetched anew by each user, because buildVisitorSlots puts a different list in its place.
TalvexList<InRoomGhost*>* Visits_Slots()
{
    return InRoomGhost::Statics()->roomList;
}

// The ghost in the slot (null: the slot is free).
Ghost* Visits_GhostIn(InRoomGhost* slot)
{
    // A slot may still refer to an object the engine has destroyed; the Alive test makes such a
    // slot count as free.
    auto held = slot->get_ghostObj();
    return KE::Alive(held) ? held->GetComponent<Ghost>() : nullptr;
}

InRoomGhost* Visits_NewSlot(int64_t nextInRoomTime)
{
    InRoomGhost* slot = KE::ScriptableObject_CreateInstance<InRoomGhost>();
    slot->set_nextInRoomTime(nextInRoomTime);
    return slot;
}

// The ghosts the visitor may be drawn from.
TalvexList<int32_t>* Visits_Choices(StoredData* data, int32_t cap, bool newPresent)
{
    // Unmet ghosts are offered only while no first-time visitor is present and the met list is
    // shorter than the cap. With cap 5 and ghosts 1 and 2 met, the choices are the other IDs whose
    // sorted value is 5 or less.
    TalvexList<int32_t>* choices = TalvexList_New<int32_t>();
    TalvexList<int32_t>* met = data->debutGhostIds;
    if (!newPresent && met->Count() < cap)
        for (int32_t id = 1; id <= kLastVisitor; ++id)
            if (TalvexPtr(GhostData::MasterByID(id))->sorted <= cap && !met->Contains(id))
                choices->Add(id);
    // Falls back to the met ghosts. If none are met either, the list stays empty and the caller
    // has to handle that.
    if (choices->Count() == 0)
        for (int32_t i = 0; i < met->Count(); ++i)
            choices->Add(met->Item(i));
    return choices;
}
} // namespace

int32_t Main::buildVisitorSlots()
{
    StoredData* data = VisitsData();
    TalvexList<InRoomGhost*>* slots = TalvexList_New<InRoomGhost*>();
    InRoomGhost::Statics()->roomList = slots;
    int32_t placed = 0;
    const int32_t capacity = userData->getMaxGhost();
    for (int32_t i = 0; i < capacity; ++i)
    {
        InRoomGhost* slot = Visits_NewSlot(TimeHelper::TickSec());
        KE::Debug::Log(TalvexStr("Main: pending ghost ", data->deadRoomInNewGhostId));
        if (data->deadRoomInNewGhostId >= 1)
        {
            const int32_t id = data->deadRoomInNewGhostId;
            // Cleared before the load, so the next slots of this loop do not bring the same ghost
            // again.
            data->deadRoomInNewGhostId = -1;
            // A save naming no ghost of the masters (both its records) brings none back, and
            // the room starts.
            if (GhostData::MasterByID(id) != nullptr && GhostActionData::MasterByID(id) != nullptr)
            {
                // The two flags match those loadAndInRoomGhost passes: the ghost comes as a
                // first-time visitor and does not act on its own.
                slot->loadGhost(GhostData::MasterByID(id), GhostActionData::MasterByID(id), true, false);
                placed += 1;
            }
            else
                KE::Debug::LogError(TalvexStr("Main: the pending ghost is no ghost: ", id));
        }
        slots->Add(slot);
    }
    return placed;
}

void Main::catchUpVisitors(int32_t placed)
{
    StoredData* data = VisitsData();
    const int32_t capacity = userData->getMaxGhost();
    KE::Debug::Log(TalvexStr("Main: ghosts in the room ", data->inRoomGhostCount));
    // The saved count includes the ghosts already placed: with 3 saved and 1 placed, 2 are still
    // to be brought back.
    int32_t toRecreate = data->inRoomGhostCount - placed;
    if (data->inRoomGhostCount > capacity)
    {
        // Drops those above capacity. With 5 saved, capacity 3 and 1 placed, 4 - 2 = 2 remain, and
        // 1 + 2 fills the room exactly.
        toRecreate -= data->inRoomGhostCount - capacity;
        data->inRoomGhostCount = capacity;
    }
    int32_t count = placed;
    for (int32_t i = 0; i < toRecreate; ++i)
        if (loadAndInRoomGhost())
            count += 1;
    const int64_t now = TimeHelper::TickSec();
    // Each arrival moves the due time on by one interval. With due 100, now 350 and interval 100,
    // three ghosts come and the next is due at 400, if there is room. A full room or a failed
    // visit ends the loop and leaves the due time in the past, for visitStep to take up.
    while (data->nextGhostCommingTime < now && count < capacity)
    {
        KE::Debug::Log(TalvexStr("Main: a visit fell due at ", data->nextGhostCommingTime));
        if (!loadAndInRoomGhost())
            break;
        data->nextGhostCommingTime += Main::Statics()->ghostCommingInterval;
        count += 1;
    }
    // Counts only the ghosts that really came, so a failed load lowers the saved number.
    data->inRoomGhostCount = count;
    UserData::Save();
}

void Main::visitStep()
{
    StoredData* data = VisitsData();
    const int32_t capacity = userData->getMaxGhost();
    TalvexList<InRoomGhost*>* slots = Visits_Slots();
    // The capacity can grow during play, so missing slots are added here; surplus ones are not
    // removed.
    while (slots->Count() < capacity)
        slots->Add(Visits_NewSlot(0));
    // The load stands last because it changes the room: it must run only when a visit is due and
    // there is space. If it fails, the due time stays and the next call tries again.
    if (data->nextGhostCommingTime < TimeHelper::TickSec() && data->inRoomGhostCount < capacity && loadAndInRoomGhost())
    {
        data->nextGhostCommingTime += Main::Statics()->ghostCommingInterval;
        data->inRoomGhostCount += 1;
        UserData::Save();
    }
    bool newest = false;
    for (int32_t i = 0; i < slots->Count() && !newest; ++i)
    {
        auto ghost = Visits_GhostIn(slots->Item(i));
        newest = ghost != nullptr && ghost->firstAppearance;
    }
    Main::Statics()->inRoomNewest = newest;
}

bool Main::loadAndInRoomGhost()
{
    StoredData* data = VisitsData();
    MainStatics* room = Main::Statics();
    KE::Debug::Log("Main: a ghost visits");
    TalvexList<int32_t>* met = data->debutGhostIds;
    // One text built once: concatenating per ID copies the line so far each time.
    std::string metText = "Main: met ";
    for (int32_t i = 0; i < met->Count(); ++i)
        metText += std::to_string(met->Item(i)) + ",";
    KE::Debug::Log(metText.c_str());
    // Level 4 gives cap 5; from level 35 on the cap stays at 36.
    const int32_t cap = data->level + 1 < kTopCap ? data->level + 1 : kTopCap;
    TalvexList<InRoomGhost*>* slots = Visits_Slots();
    bool newPresent = false, activePresent = false;
    for (int32_t i = 0; i < slots->Count(); ++i)
        if (Ghost* ghost = Visits_GhostIn(slots->Item(i)))
        {
            newPresent = newPresent || ghost->firstAppearance;
            activePresent = activePresent || ghost->actsThisVisit;
        }
    const bool acts = !activePresent && (DebugActs || KE::Random::Range(0, kActingOdds) == 0);
    TalvexList<int32_t>* choices = Visits_Choices(data, cap, newPresent);
    const int32_t choiceCount = choices->Count();
    int32_t id = 0;
    // Range excludes its upper bound: with 3 choices it gives 1 to 3, which becomes index 0 to 2.
    if (choiceCount > 0)
        id = choices->Item(KE::Random::Range(1, choiceCount + 1) - 1);
    // The debug ID overrides the draw, even when there was nothing to choose from.
    if (DebugGhostId >= 1)
        id = DebugGhostId;
    if (id == kTopCap)
        id = 1;
    if (id == 0)
    {
        KE::Debug::Log("Main: no ghost to choose");
        return false;
    }
    InRoomGhost* free = nullptr;
    for (int32_t i = 0; i < slots->Count() && free == nullptr; ++i)
        if (Visits_GhostIn(slots->Item(i)) == nullptr)
            free = slots->Item(i);
    if (free == nullptr)
        return false;
    TalvexList<int32_t>* shown = data->firstMovieIds;
    // roomActionFlg lets one scene start and is then lowered, so a second newcomer plays none
    // until it is raised again. The ID is noted as shown only when a scene was really created;
    // otherwise it stays open for a later visit.
    if (!shown->Contains(id) && room->roomActionFlg)
    {
        KE::Debug::Log(TalvexStr("Main: first appearance of ", id));
        KE::Object* scene = id >= kFirstSceneGhost ? KE::Resources::Load(TalvexStr(GameNames::kFirstScenePrefix, id)) : nullptr;
        if (scene != nullptr && KE::Object::Instantiate(scene) != nullptr)
        {
            room->roomActionFlg = false;
            shown->Add(id);
        }
    }
    free->loadGhost(GhostData::MasterByID(id), GhostActionData::MasterByID(id), !met->Contains(id), acts);
    // Success is read back from the slot, so a load that left it empty is reported as a failed
    // visit.
    return Visits_GhostIn(free) != nullptr;
}
