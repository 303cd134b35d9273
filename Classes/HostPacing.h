#pragma once
// The player's pacing of the screen: refreshes every 1/60 s on the steady clock, as a display
// would make them. The driver sleeps once to the refresh at which a display link fires, and
// makes the refreshes in between as that one comes (they only count towards the link's
// interval), so a frame every other refresh costs one wake-up, not two. A block posted from
// any thread or a perform falling due ends the sleep early, so the driver runs it at once.
#include <chrono>
#include <cstdint>

class RunLoop;

class HostRefreshPacer
{
public:
    typedef std::chrono::steady_clock Clock;

    // What the pacer reads the time with and sleeps on (tests give their own).
    struct Waiting
    {
        Clock::time_point (*now)() = nullptr;
        // Until the deadline, or until a block is queued on the loop.
        void (*waitUntil)(RunLoop& loop, Clock::time_point deadline) = nullptr;
    };

    explicit HostRefreshPacer(RunLoop& loop, Clock::duration refresh = std::chrono::nanoseconds(16666667));
    HostRefreshPacer(RunLoop& loop, Clock::duration refresh, const Waiting& waiting);

    // Makes the refreshes up to the next one that fires a display link, sleeping once until
    // its time; fewer when woken early for a block or a due perform. A turn that comes late
    // makes its refresh at once and the rhythm goes on from then. maxRefreshes > 0 wakes at
    // least every that many refreshes (the window's events are read at each turn).
    void Pace(int maxRefreshes = 0);
    // Takes the rhythm up from now: the next refresh is one period away.
    void Restart();

    uint64_t GetWaitCount() const { return m_WaitCount; }

private:
    RunLoop& m_Loop;
    Clock::duration m_Refresh;
    Waiting m_Waiting;
    Clock::time_point m_LastRefresh;
    uint64_t m_WaitCount = 0;
};
