#pragma once
// The calls of the start-up and the room into game parts still to come (adverts, the server
// information, phenomena, charms, life and damage, mode changes). Each does nothing
// until its part fills it in; the callers already call them where the game does.
#include "talvex/Talvex.h"
#include "talvex/TalvexCoroutine.h"
#include "scripting/engine/KyrelEngine.h"

struct Main;

// Adverts.
void AdsController_showInterstitialIfNeed();
void AdsController_bunnerShow();
void AdsController_bunnerHide();
// The server information download: ends at once.
TalvexCoroutine Main_downloadInfoData(Main* self);
// Phenomena, charms and heal pickups.
void Main_setMayokeCount(Main* self);
void Main_mayokeGoods(Main* self);
void Main_phenomenon(Main* self);
void Main_healPickupChance(Main* self);
// Life and damage.
void Main_updateSakuLifeImage(Main* self);
TalvexCoroutine Main_girlDamage(Main* self, int32_t ghostId);
// A charm object's kind (game/Pickups.cpp).
int32_t Mayoke_goodsIdOf(KyrelEngine::GameObject* charm);
// The item confirmation window's review reward, once it exists.
void ItemUseConfirmWindow_showReviewReward(TalvexObject* window);
