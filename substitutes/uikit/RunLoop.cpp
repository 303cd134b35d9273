#include "substitutes/uikit/RunLoop.h"
#include <algorithm>
#include <chrono>

namespace
{
double SteadyClockSeconds()
{
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return duration<double>(steady_clock::now() - start).count();
}
} // namespace

RunLoop& RunLoop::Main()
{
    static RunLoop loop;
    return loop;
}

void RunLoop::Post(std::function<void()> block)
{
    std::lock_guard<std::mutex> lock(m_QueueMutex);
    m_Queue.push_back(std::move(block));
}

void RunLoop::PerformAfterDelay(std::function<void()> block, double delay)
{
    if (delay <= 0.0)
    {
        Post(std::move(block));
        return;
    }
    m_Delayed.push_back(DelayedBlock{Now() + delay, std::move(block)});
}

int RunLoop::RunPending()
{
    std::vector<std::function<void()>> blocks;
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        blocks.swap(m_Queue);
    }
    const double now = Now();
    for (size_t i = 0; i < m_Delayed.size();)
    {
        if (m_Delayed[i].due <= now)
        {
            blocks.push_back(std::move(m_Delayed[i].block));
            m_Delayed.erase(m_Delayed.begin() + long(i));
        }
        else
            ++i;
    }
    for (std::function<void()>& block : blocks)
        block();
    return int(blocks.size());
}

int RunLoop::RunUntilIdle()
{
    int total = 0;
    for (int turn = 0; turn < 1000; ++turn)
    {
        const int ran = RunPending();
        total += ran;
        if (ran == 0)
            break;
    }
    return total;
}

bool RunLoop::HasPending()
{
    std::lock_guard<std::mutex> lock(m_QueueMutex);
    return !m_Queue.empty();
}

void RunLoop::Refresh()
{
    ++m_RefreshCount;
    // A target may add or remove links.
    std::vector<DisplayLink*> links = m_Links;
    for (DisplayLink* link : links)
    {
        if (std::find(m_Links.begin(), m_Links.end(), link) != m_Links.end())
            link->OnRefresh();
    }
}

void RunLoop::SetClock(RunLoopClock clock)
{
    m_Clock = clock;
}

double RunLoop::Now() const
{
    return m_Clock != nullptr ? m_Clock() : SteadyClockSeconds();
}

void RunLoop::Reset()
{
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        m_Queue.clear();
    }
    m_Delayed.clear();
    std::vector<DisplayLink*> links = m_Links;
    for (DisplayLink* link : links)
        link->Invalidate();
    m_Links.clear();
    m_RefreshCount = 0;
    m_Stopped = false;
}

void RunLoop::AddDisplayLink(DisplayLink* link)
{
    if (std::find(m_Links.begin(), m_Links.end(), link) == m_Links.end())
        m_Links.push_back(link);
}

void RunLoop::RemoveDisplayLink(DisplayLink* link)
{
    m_Links.erase(std::remove(m_Links.begin(), m_Links.end(), link), m_Links.end());
}

DisplayLink::~DisplayLink()
{
    Invalidate();
}

void DisplayLink::AddToRunLoop(RunLoop& loop)
{
    if (m_Loop != nullptr)
        m_Loop->RemoveDisplayLink(this);
    m_Loop = &loop;
    loop.AddDisplayLink(this);
}

void DisplayLink::Invalidate()
{
    if (m_Loop != nullptr)
        m_Loop->RemoveDisplayLink(this);
    m_Loop = nullptr;
}

void DisplayLink::OnRefresh()
{
    // Refreshes are counted while paused too: the link keeps the screen's rhythm.
    ++m_RefreshesSinceFire;
    if (m_Paused || m_RefreshesSinceFire < m_FrameInterval)
        return;
    m_RefreshesSinceFire = 0;
    ++m_FireCount;
    m_Target();
}
