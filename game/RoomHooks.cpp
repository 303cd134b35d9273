/*
 * Gives the start-up and room hooks empty bodies, so calling them changes nothing.
 */
#include "game/RoomHooks.h"
#include "game/Main.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/Number.h"
#include "talvex/corlib/String.h"

void AdsController_showInterstitialIfNeed() {}
void AdsController_bunnerShow() {}
void AdsController_bunnerHide() {}
TalvexCoroutine Main_downloadInfoData(Main*)
{
    // The co_return makes this a coroutine, so the caller gets one that ends without waiting.
    co_return;
}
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
