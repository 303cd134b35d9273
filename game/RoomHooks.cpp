#include "game/RoomHooks.h"
#include "game/InRoomGhost.h"
#include "game/Main.h"
#include "game/TimeHelper.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/String.h"

void AdsController_showInterstitialIfNeed() {}
void AdsController_bunnerShow() {}
void AdsController_bunnerHide() {}
TalvexCoroutine Main_downloadInfoData(Main*)
{
    co_return;
}
// The room's ghost slots, as many as the level lets visit at once; the ghost the last room left
// pending comes back first, as a first appearance, in the first slot. (The count of ghosts to
// bring back belongs to the visits.)
void Main_buildVisitorSlots(Main* self)
{
    StoredData* data = TalvexRef<UserData>(self->userData)->data;
    TalvexList<InRoomGhost*>* slots = TalvexList_New<InRoomGhost*>();
    InRoomGhost_Statics()->roomList = slots;
    const int32_t capacity = UserData_getMaxGhost(self->userData);
    for (int32_t i = 0; i < capacity; ++i)
    {
        InRoomGhost* slot = KyrelEngine::ScriptableObject_CreateInstance<InRoomGhost>();
        InRoomGhost_set_nextInRoomTime(slot, TimeHelper_TickSec());
        KyrelEngine::Debug_Log(TalvexString_Concat(TalvexStringNew("Main: pending ghost "), TalvexInt32_ToString(data->deadRoomInNewGhostId)));
        if (data->deadRoomInNewGhostId >= 1)
        {
            const int32_t id = data->deadRoomInNewGhostId;
            data->deadRoomInNewGhostId = -1;
            // A save naming no ghost of the masters brings none back, and the room starts.
            if (GhostData_MasterByID(id) != nullptr)
                InRoomGhost_loadGhost(slot, GhostData_MasterByID(id), GhostActionData_MasterByID(id), true, false);
            else
                KyrelEngine::Debug_LogError(TalvexString_Concat(TalvexStringNew("Main: the pending ghost is no ghost: "), TalvexInt32_ToString(id)));
        }
        TalvexList_Add(slots, slot);
    }
}
void Main_catchUpVisitors(Main*) {}
void Main_visitStep(Main*) {}
void Main_setMayokeCount(Main*) {}
void Main_mayokeGoods(Main*) {}
void Main_phenomenon(Main*) {}
void Main_healPickupChance(Main*) {}
void Main_updateSakuLifeImage(Main*) {}
TalvexCoroutine Main_girlDamage(Main*, int32_t)
{
    co_return;
}
void ItemUseConfirmWindow_showReviewReward(TalvexObject*) {}
