#pragma once
// Ghost visits, the room controller's side: the room's slots (as many as the level lets visit
// at once, the ghost the last room left pending first), the visitors brought back and those due
// while the game was closed, one visit a second when the clock says so, and the choice of the
// visitor: ghosts not yet met first, up to the level's cap, then the met ones.
#include "talvex/Talvex.h"

struct Main;

// Makes the slots; answers how many ghosts they hold (the pending ghost's).
int32_t Main_buildVisitorSlots(Main* self);
// Free play's start: the ghosts the save counts (less those already placed) and the visits due.
void Main_catchUpVisitors(Main* self, int32_t placed);
// Free play's one-second step: more slots after a level-up, a due visit, the new-ghost flag.
void Main_visitStep(Main* self);
// Chooses a visitor and puts it into the first free slot; false when nobody could be placed
// (no choice, a full room, no usable point): the caller then neither counts nor advances the clock.
bool Main_loadAndInRoomGhost(Main* self);
