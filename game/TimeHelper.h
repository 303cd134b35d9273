#pragma once
// TimeHelper: the game's clock in whole seconds (every time stamp of the saved record) and a
// short text for an elapsed time.
#include "talvex/Talvex.h"
#include "talvex/corlib/DateTime.h"

// Whole seconds of the local clock since the start of the year 1.
int64_t TimeHelper_TickSec();
int64_t TimeHelper_TickSec(TalvexDateTime time);
// "<n> minutes"-style text of the largest whole unit below the next one; under a minute one
// fixed text.
TalvexString* TimeHelper_ShortTime(int64_t seconds);
