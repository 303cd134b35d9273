#include "Classes/HostPacing.h"
#include <algorithm>
#include <cmath>
#include "substitutes/uikit/RunLoop.h"

namespace
{
HostRefreshPacer::Clock::time_point SteadyNow()
{
    return HostRefreshPacer::Clock::now();
}

void WaitForPostUntil(RunLoop& loop, HostRefreshPacer::Clock::time_point deadline)
{
    loop.WaitForPost(deadline);
}

HostRefreshPacer::Waiting SteadyWaiting()
{
    HostRefreshPacer::Waiting waiting;
    waiting.now = &SteadyNow;
    waiting.waitUntil = &WaitForPostUntil;
    return waiting;
}
} // namespace

HostRefreshPacer::HostRefreshPacer(RunLoop& loop, Clock::duration refresh) : HostRefreshPacer(loop, refresh, SteadyWaiting()) {}

HostRefreshPacer::HostRefreshPacer(RunLoop& loop, Clock::duration refresh, const Waiting& waiting)
    : m_Loop(loop), m_Refresh(refresh), m_Waiting(waiting)
{
    Restart();
}

void HostRefreshPacer::Restart()
{
    m_LastRefresh = m_Waiting.now();
}

void HostRefreshPacer::Pace(int maxRefreshes)
{
    int refreshes = m_Loop.RefreshesUntilALinkFires();
    if (maxRefreshes > 0)
        refreshes = std::min(refreshes, maxRefreshes);
    int made = 0;
    Clock::time_point now = m_Waiting.now();
    // Late: this turn's refresh is made at once, and the rhythm goes on from now.
    if (m_LastRefresh + m_Refresh <= now)
    {
        m_LastRefresh = now;
        m_Loop.Refresh();
        if (++made == refreshes)
            return;
    }
    Clock::time_point wake = m_LastRefresh + (refreshes - made) * m_Refresh;
    const double perform = m_Loop.SecondsUntilNextPerform();
    if (std::isfinite(perform))
    {
        // Rounded up: woken before it is due, the turn would find nothing to run.
        const Clock::time_point due = now + std::chrono::ceil<Clock::duration>(std::chrono::duration<double>(std::max(perform, 0.0)));
        wake = std::min(wake, due);
    }
    ++m_WaitCount;
    m_Waiting.waitUntil(m_Loop, wake);
    now = m_Waiting.now();
    // The refreshes whose time has come; woken early, the rest wait for the next turn.
    while (made < refreshes && m_LastRefresh + m_Refresh <= now)
    {
        m_LastRefresh += m_Refresh;
        m_Loop.Refresh();
        ++made;
    }
}
