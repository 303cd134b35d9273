// The ghosts' individual actions, each a coroutine Start (or ghost 12's first tap) runs on the
// ghost. They end at once until the ghost actions fill them in.
#include "game/Ghost.h"

#define GHOST_ACTION_PENDING(name) \
    TalvexCoroutine Ghost_##name(Ghost*) \
    { \
        co_return; \
    }
GHOST_ACTION_PENDING(individualAction1)
GHOST_ACTION_PENDING(individualAction2)
GHOST_ACTION_PENDING(individualAction2_x)
GHOST_ACTION_PENDING(individualAction3)
GHOST_ACTION_PENDING(individualAction4)
GHOST_ACTION_PENDING(individualAction5)
GHOST_ACTION_PENDING(individualAction6)
GHOST_ACTION_PENDING(individualAction7)
GHOST_ACTION_PENDING(individualAction8)
GHOST_ACTION_PENDING(individualAction9)
#undef GHOST_ACTION_PENDING
