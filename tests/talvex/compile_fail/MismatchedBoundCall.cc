// Must not compile: a declared and bound list whose engine function returns int32_t where the
// list says float. Built with TALVEX_COMPILE_CONTROL the two agree and it compiles.
#include "talvex/calls/TalvexCallLists.h"

#define GAME_GAUGE_INTERNAL_CALLS(CALL) \
    CALL(Game_Gauge, "Game.Gauge", get_level, float, (TalvexObject*), Gauge)
TALVEX_ICALL_DECLARE(GAME_GAUGE_INTERNAL_CALLS)

#ifdef TALVEX_COMPILE_CONTROL
static float Game_Gauge_get_level(TalvexObject*) { return 1.0f; }
#else
static int32_t Game_Gauge_get_level(TalvexObject*) { return 1; }
#endif
TALVEX_ICALL_BIND(GAME_GAUGE_INTERNAL_CALLS)

namespace Game
{
struct Gauge : TalvexObject
{
};
GAME_GAUGE_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
} // namespace Game

float ReadGauge(Game::Gauge* gauge)
{
    return Game::Gauge_get_level(gauge);
}
