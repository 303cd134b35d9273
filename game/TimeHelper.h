#pragma once
// TimeHelper: the game's clock in whole seconds (every time stamp of the saved record) and a
// short text for an elapsed time.
#include "talvex/Talvex.h"
#include "talvex/corlib/DateTime.h"

struct TimeHelper : TalvexObject
{
TALVEX_UNLISTED:
    // Whole seconds of the local clock since the start of the year 1.
    static int64_t TickSec();
    static int64_t TickSec(TalvexDateTime time);
    TALVEX_OBJECT(TimeHelper);

private:
TALVEX_PUBLIC:
    // The two TickSec overloads apart, as the registration names a method.
    TALVEX_AS(TickSec) static int64_t TickSecNow();
    TALVEX_AS(TickSec) static int64_t TickSecOf(TalvexDateTime time);
    // "<n> minutes"-style text of the largest whole unit below the next one; under a minute one
    // fixed text.
    static TalvexString* ShortTime(int64_t seconds);
};
