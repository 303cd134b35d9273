#include "game/GhostVisits.h"
#include <string>
#include "game/GameNames.h"
#include "game/Ghost.h"
#include "game/InRoomGhost.h"
#include "game/Main.h"
#include "game/TimeHelper.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/String.h"

namespace
{
namespace KE = KyrelEngine;

// Ghost IDs that visit, and the cap's top (level 35 and up).
constexpr int32_t kLastVisitor = 35;
constexpr int32_t kTopCap = 36;
// A newcomer acts on its own with this chance (1 in it) while no other ghost does.
constexpr int32_t kActingOdds = 3;
// Ghosts from this ID on have a first-appearance scene.
constexpr int32_t kFirstSceneGhost = 3;

StoredData* Visits_Data(Main* self)
{
    return TalvexRef<UserData>(self->userData)->data;
}

void Visits_Log(const char* what, int64_t value)
{
    KE::Debug_Log(TalvexString_Concat(TalvexStringNew(what), TalvexInt64_ToString(value)));
}

TalvexList<InRoomGhost*>* Visits_Slots()
{
    return TalvexRef<TalvexList<InRoomGhost*>>(InRoomGhost_Statics()->roomList).Get();
}

// The ghost in the slot (null: the slot is free).
Ghost* Visits_GhostIn(InRoomGhost* slot)
{
    KE::GameObject* held = InRoomGhost_get_ghostObj(slot);
    return KE::Object_op_Implicit(held) ? KE::GameObject_GetComponent<Ghost>(held) : nullptr;
}

InRoomGhost* Visits_NewSlot(int64_t nextInRoomTime)
{
    InRoomGhost* slot = KE::ScriptableObject_CreateInstance<InRoomGhost>();
    InRoomGhost_set_nextInRoomTime(slot, nextInRoomTime);
    return slot;
}

// The ghosts the visitor may be drawn from.
TalvexList<int32_t>* Visits_Choices(StoredData* data, int32_t cap, bool newPresent)
{
    TalvexList<int32_t>* choices = TalvexList_New<int32_t>();
    TalvexList<int32_t>* met = TalvexRef<TalvexList<int32_t>>(data->debutGhostIds).Get();
    if (!newPresent && TalvexList_get_Count(met) < cap)
        for (int32_t id = 1; id <= kLastVisitor; ++id)
            if (TalvexRef<GhostData>(GhostData_MasterByID(id))->sorted <= cap && !TalvexList_Contains(met, id))
                TalvexList_Add(choices, id);
    if (TalvexList_get_Count(choices) == 0)
        for (int32_t i = 0; i < TalvexList_get_Count(met); ++i)
            TalvexList_Add(choices, TalvexList_get_Item(met, i));
    return choices;
}
} // namespace

int32_t Main_buildVisitorSlots(Main* self)
{
    StoredData* data = Visits_Data(self);
    TalvexList<InRoomGhost*>* slots = TalvexList_New<InRoomGhost*>();
    InRoomGhost_Statics()->roomList = slots;
    int32_t placed = 0;
    const int32_t capacity = UserData_getMaxGhost(self->userData);
    for (int32_t i = 0; i < capacity; ++i)
    {
        InRoomGhost* slot = Visits_NewSlot(TimeHelper_TickSec());
        Visits_Log("Main: pending ghost ", data->deadRoomInNewGhostId);
        if (data->deadRoomInNewGhostId >= 1)
        {
            const int32_t id = data->deadRoomInNewGhostId;
            data->deadRoomInNewGhostId = -1;
            // A save naming no ghost of the masters (both its records) brings none back, and
            // the room starts.
            if (GhostData_MasterByID(id) != nullptr && GhostActionData_MasterByID(id) != nullptr)
            {
                InRoomGhost_loadGhost(slot, GhostData_MasterByID(id), GhostActionData_MasterByID(id), true, false);
                placed += 1;
            }
            else
                KE::Debug_LogError(TalvexString_Concat(TalvexStringNew("Main: the pending ghost is no ghost: "), TalvexInt32_ToString(id)));
        }
        TalvexList_Add(slots, slot);
    }
    return placed;
}

void Main_catchUpVisitors(Main* self, int32_t placed)
{
    StoredData* data = Visits_Data(self);
    const int32_t capacity = UserData_getMaxGhost(self->userData);
    Visits_Log("Main: ghosts in the room ", data->inRoomGhostCount);
    int32_t toRecreate = data->inRoomGhostCount - placed;
    if (data->inRoomGhostCount > capacity)
    {
        toRecreate -= data->inRoomGhostCount - capacity;
        data->inRoomGhostCount = capacity;
    }
    int32_t count = placed;
    for (int32_t i = 0; i < toRecreate; ++i)
        if (Main_loadAndInRoomGhost(self))
            count += 1;
    const int64_t now = TimeHelper_TickSec();
    while (data->nextGhostCommingTime < now && count < capacity)
    {
        Visits_Log("Main: a visit fell due at ", data->nextGhostCommingTime);
        if (!Main_loadAndInRoomGhost(self))
            break;
        data->nextGhostCommingTime += Main_Statics()->ghostCommingInterval;
        count += 1;
    }
    data->inRoomGhostCount = count;
    UserData_Save();
}

void Main_visitStep(Main* self)
{
    StoredData* data = Visits_Data(self);
    const int32_t capacity = UserData_getMaxGhost(self->userData);
    TalvexList<InRoomGhost*>* slots = Visits_Slots();
    while (TalvexList_get_Count(slots) < capacity)
        TalvexList_Add(slots, Visits_NewSlot(0));
    if (data->nextGhostCommingTime < TimeHelper_TickSec() && data->inRoomGhostCount < capacity && Main_loadAndInRoomGhost(self))
    {
        data->nextGhostCommingTime += Main_Statics()->ghostCommingInterval;
        data->inRoomGhostCount += 1;
        UserData_Save();
    }
    bool newest = false;
    for (int32_t i = 0; i < TalvexList_get_Count(slots) && !newest; ++i)
    {
        Ghost* ghost = Visits_GhostIn(TalvexList_get_Item(slots, i));
        newest = ghost != nullptr && ghost->firstAppearance;
    }
    Main_Statics()->inRoomNewest = newest;
}

bool Main_loadAndInRoomGhost(Main* self)
{
    StoredData* data = Visits_Data(self);
    MainStatics* room = Main_Statics();
    KE::Debug_Log(TalvexStringNew("Main: a ghost visits"));
    TalvexList<int32_t>* met = TalvexRef<TalvexList<int32_t>>(data->debutGhostIds).Get();
    // One text built once: concatenating per ID copies the line so far each time.
    std::string metText = "Main: met ";
    for (int32_t i = 0; i < TalvexList_get_Count(met); ++i)
        metText += std::to_string(TalvexList_get_Item(met, i)) + ",";
    KE::Debug_Log(TalvexStringNew(metText.c_str()));
    const int32_t cap = data->level + 1 < kTopCap ? data->level + 1 : kTopCap;
    TalvexList<InRoomGhost*>* slots = Visits_Slots();
    bool newPresent = false, activePresent = false;
    for (int32_t i = 0; i < TalvexList_get_Count(slots); ++i)
        if (Ghost* ghost = Visits_GhostIn(TalvexList_get_Item(slots, i)))
        {
            newPresent = newPresent || ghost->firstAppearance;
            activePresent = activePresent || ghost->actsThisVisit;
        }
    const bool acts = !activePresent && (self->DebugActs || KE::Random_Range(0, kActingOdds) == 0);
    TalvexList<int32_t>* choices = Visits_Choices(data, cap, newPresent);
    const int32_t choiceCount = TalvexList_get_Count(choices);
    int32_t id = 0;
    if (choiceCount > 0)
        id = TalvexList_get_Item(choices, KE::Random_Range(1, choiceCount + 1) - 1);
    if (self->DebugGhostId >= 1)
        id = self->DebugGhostId;
    if (id == kTopCap)
        id = 1;
    if (id == 0)
    {
        KE::Debug_Log(TalvexStringNew("Main: no ghost to choose"));
        return false;
    }
    InRoomGhost* free = nullptr;
    for (int32_t i = 0; i < TalvexList_get_Count(slots) && free == nullptr; ++i)
        if (Visits_GhostIn(TalvexList_get_Item(slots, i)) == nullptr)
            free = TalvexList_get_Item(slots, i);
    if (free == nullptr)
        return false;
    TalvexList<int32_t>* shown = TalvexRef<TalvexList<int32_t>>(data->firstMovieIds).Get();
    if (!TalvexList_Contains(shown, id) && room->roomActionFlg)
    {
        Visits_Log("Main: first appearance of ", id);
        KE::Object* scene = id >= kFirstSceneGhost ? KE::Resources_Load(TalvexString_Concat(TalvexStringNew(GameNames::kFirstScenePrefix), TalvexInt32_ToString(id))) : nullptr;
        if (scene != nullptr && KE::Object_Instantiate(scene) != nullptr)
        {
            room->roomActionFlg = false;
            TalvexList_Add(shown, id);
        }
    }
    InRoomGhost_loadGhost(free, GhostData_MasterByID(id), GhostActionData_MasterByID(id), !TalvexList_Contains(met, id), acts);
    return Visits_GhostIn(free) != nullptr;
}
