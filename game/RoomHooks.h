#pragma once
// The calls of the start-up and the room into the game's other parts (adverts, the server
// information, phenomena, charms, life and damage), declared here for their callers.
#include "talvex/Talvex.h"
#include "talvex/TalvexCoroutine.h"
#include "scripting/engine/KyrelEngine.h"
#include "game/Adverts.h"
#include "game/ServerInfo.h"

struct Main;

// Phenomena, charms and heal pickups (game/RoomEvents.cpp).
void Main_setMayokeCount(Main* self);
void Main_mayokeGoods(Main* self);
void Main_onMayokeTrigger(Main* self, KyrelEngine::GameObject* charm);
void Main_phenomenon(Main* self);
void Main_setNextPhonomenonTime(Main* self);
void Main_healPickupChance(Main* self);
// Life and damage (game/GirlLife.cpp).
void Main_updateSakuLifeImage(Main* self);
TalvexCoroutine Main_girlDamage(Main* self, int32_t ghostId);
TalvexCoroutine Main_surprizeDmageEffect(Main* self, int32_t ghostId);
TalvexCoroutine Main_girlDead(Main* self);
void Main_girlLifeToEffect(Main* self);
// A charm object's kind (game/Pickups.cpp).
int32_t Mayoke_goodsIdOf(KyrelEngine::GameObject* charm);
// The item confirmation window's review reward (game/ItemWindows.cpp).
void ItemUseConfirmWindow_showReviewReward(TalvexObject* window);
