#pragma once
// The internal calls of the engine class Game.Clock: the one definition list both sides
// expand (see talvex/TalvexCalls.h). Value types travel by address.
#include "talvex/Talvex.h"
#include "tests/talvex/TestClasses.h"

#define GAME_CLOCK_INTERNAL_CALLS(CALL) \
    CALL(Game_Clock, "Game.Clock", get_deltaTime, float, ()) \
    CALL(Game_Clock, "Game.Clock", INTERNAL_get_origin, void, (TestVector3*)) \
    CALL(Game_Clock, "Game.Clock", Distance, float, (TalvexObject*, TalvexObject*))

// The managed side: TalvexICall::Game_Clock::get_deltaTime() and the others.
GAME_CLOCK_INTERNAL_CALLS(TALVEX_ICALL_CALLER)

// The engine side, in tests/talvex/ExampleScript.cpp: implements Game_Clock_<method> and
// registers them.
void RegisterGameClockCalls();
extern float g_ClockDeltaTime;
