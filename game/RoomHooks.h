#pragma once
// The calls of the start-up and the room into game parts still to come (adverts, the server
// information, visits, phenomena, charms, life and damage, mode changes). Each does nothing
// until its part fills it in; the callers already call them where the game does.
#include "talvex/Talvex.h"
#include "talvex/TalvexCoroutine.h"

struct Main;

// Adverts.
void AdsController_showInterstitialIfNeed();
void AdsController_bunnerShow();
void AdsController_bunnerHide();
// The server information download: ends at once.
TalvexCoroutine Main_downloadInfoData(Main* self);
// Ghost visits (the slots and the ghost a room left pending; the rest is still to come).
void Main_buildVisitorSlots(Main* self);
void Main_catchUpVisitors(Main* self);
void Main_visitStep(Main* self);
// Phenomena, charms and heal pickups.
void Main_setMayokeCount(Main* self);
void Main_mayokeGoods(Main* self);
void Main_phenomenon(Main* self);
void Main_healPickupChance(Main* self);
// Life and damage.
void Main_updateSakuLifeImage(Main* self);
TalvexCoroutine Main_girlDamage(Main* self, int32_t ghostId);
// The item confirmation window's review reward, once it exists.
void ItemUseConfirmWindow_showReviewReward(TalvexObject* window);
