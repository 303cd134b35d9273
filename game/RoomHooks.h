#pragma once
// The calls of the start-up and the room into the game's other parts (adverts, the server
// information, phenomena and charms), declared here for their callers.
#include "talvex/Talvex.h"
#include "talvex/TalvexCoroutine.h"
#include "scripting/engine/KyrelEngine.h"
#include "game/Adverts.h"
#include "game/ServerInfo.h"

struct Main;

// The item confirmation window's review reward (game/ItemWindows.cpp).
void ItemUseConfirmWindow_showReviewReward(TalvexObject* window);
