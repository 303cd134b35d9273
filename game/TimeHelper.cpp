#include "game/TimeHelper.h"
#include <string>
#include "scripting/engine/ScriptMembers.h"

namespace
{
constexpr int64_t kTicksPerSecond = 10000000;
}

int64_t TimeHelper_TickSec()
{
    return TimeHelper_TickSec(TalvexDateTime::Now());
}

int64_t TimeHelper_TickSec(TalvexDateTime time)
{
    return time.Ticks() / kTicksPerSecond;
}

TalvexString* TimeHelper_ShortTime(int64_t seconds)
{
    if (seconds < 60)
        return TalvexStringNew("just now");
    if (seconds < 3600)
        return TalvexStringNew((std::to_string(seconds / 60) + " min").c_str());
    if (seconds < 86400)
        return TalvexStringNew((std::to_string(seconds / 3600) + " h").c_str());
    return TalvexStringNew((std::to_string(seconds / 86400) + " d").c_str());
}

namespace
{
int64_t TimeHelper_TickSecNow() { return TimeHelper_TickSec(); }
int64_t TimeHelper_TickSecOf(TalvexDateTime time) { return TimeHelper_TickSec(time); }
} // namespace

struct TimeHelper : TalvexObject
{
    TALVEX_OBJECT(TimeHelper);
};

TALVEX_CLASS(TimeHelper, TalvexObject, "Assembly-CSharp", "", "TimeHelper", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_METHOD("TickSec", TimeHelper_TickSecNow, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("TickSec", TimeHelper_TickSecOf, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ShortTime", TimeHelper_ShortTime, kTalvexMethodPublic);
}
