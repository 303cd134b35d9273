// Must not compile: the area binds a list one of whose calls has no engine function. Built
// with TALVEX_COMPILE_CONTROL the body is there and it compiles.
#include "talvex/calls/TalvexCallLists.h"

#define GAME_VALVE_INTERNAL_CALLS(CALL) \
    CALL(Game_Valve, "Game.Valve", get_open, bool, (TalvexObject*)) \
    CALL(Game_Valve, "Game.Valve", set_open, void, (TalvexObject*, bool))
TALVEX_ICALL_DECLARE(GAME_VALVE_INTERNAL_CALLS)

static bool Game_Valve_get_open(TalvexObject*) { return true; }
#ifdef TALVEX_COMPILE_CONTROL
static void Game_Valve_set_open(TalvexObject*, bool) {}
#endif
TALVEX_ICALL_BIND(GAME_VALVE_INTERNAL_CALLS)
