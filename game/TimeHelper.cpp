/*
 * Cuts clock ticks down to whole seconds and words an elapsed time in its largest whole unit,
 * dropping the rest.
 */
#include "game/TimeHelper.h"
#include "scripting/engine/ScriptMembers.h"

namespace
{
constexpr int64_t kTicksPerSecond = 10000000;
}

int64_t TimeHelper::TickSec()
{
    return TickSec(TalvexDateTime::Now());
}

int64_t TimeHelper::TickSec(TalvexDateTime time)
{
    return time.Ticks() / kTicksPerSecond;
}

TalvexString* TimeHelper::ShortTime(int64_t seconds)
{
    // The limits are tested from the smallest up, so 3599 seconds still gives 59 min and 3600
    // gives 1 h.
    if (seconds < 60)
        return TalvexStringNew("just now");
    if (seconds < 3600)
        return TalvexStr(seconds / 60, " min");
    if (seconds < 86400)
        return TalvexStr(seconds / 3600, " h");
    return TalvexStr(seconds / 86400, " d");
}

int64_t TimeHelper::TickSecNow() { return TickSec(); }
int64_t TimeHelper::TickSecOf(TalvexDateTime time) { return TickSec(time); }

#include "TimeHelper.talvex.h"
