#pragma once
// Ghost visits, the room controller's side: the room's slots (as many as the level lets visit
// at once, the ghost the last room left pending first), the visitors brought back and those due
// while the game was closed, one visit a second when the clock says so, and the choice of the
// visitor: ghosts not yet met first, up to the level's cap, then the met ones.
#include "talvex/Talvex.h"

// Its functions are Main's members (game/Main.h).
struct Main;
