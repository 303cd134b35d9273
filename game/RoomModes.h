#pragma once
// The room controller's screen switches (room, dictionary, exchange: Main.innerScene) and what
// they ask of the exchange screen's script on the screen object.
#include "talvex/TalvexCoroutine.h"
#include "scripting/engine/KyrelEngine.h"

struct Main;

// Each asks for its screen: nothing when it is shown already, else the mode changes at once and
// the switch behind the curtain starts.
void Main_toDictionary(Main* self);
void Main_toExhacge(Main* self);
void Main_toRoom(Main* self);
TalvexCoroutine Main_toDictCoroutine(Main* self);
TalvexCoroutine Main_toExtCoroutine(Main* self);
TalvexCoroutine Main_toRoomCoroutine(Main* self);

// The exchange screen's script on the screen object (game/UIExchange.cpp): switched on or off,
// set up on the way in, and its first message once the curtain is open.
void UIExchange_setEnabled(KyrelEngine::Camera* screen, bool enabled);
void UIExchange_enterScreen(KyrelEngine::Camera* screen);
void UIExchange_firstMessage(KyrelEngine::Camera* screen);
