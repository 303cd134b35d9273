#include "game/RoomHooks.h"

void AdsController_showInterstitialIfNeed() {}
void AdsController_bunnerShow() {}
void AdsController_bunnerHide() {}
TalvexCoroutine Main_downloadInfoData(Main*)
{
    co_return;
}
void Main_buildVisitorSlots(Main*) {}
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
