// Must not compile: the definition list says get_value returns float, the engine function
// returns int32_t. Built with TALVEX_COMPILE_CONTROL the two agree and it compiles.
#include "talvex/Talvex.h"

#define GAME_PROBE_INTERNAL_CALLS(CALL) \
    CALL(Game_Probe, "Game.Probe", get_value, float, (TalvexObject*))

GAME_PROBE_INTERNAL_CALLS(TALVEX_ICALL_CALLER)

#ifdef TALVEX_COMPILE_CONTROL
static float Game_Probe_get_value(TalvexObject*) { return 1.0f; }
#else
static int32_t Game_Probe_get_value(TalvexObject*) { return 1; }
#endif

void RegisterProbeCalls()
{
    GAME_PROBE_INTERNAL_CALLS(TALVEX_ICALL_REGISTER)
}

float ReadProbe(TalvexObject* self)
{
    return TalvexICall::Game_Probe::get_value(self);
}
