#include "substitutes/uikit/RunLoop.h"
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <ctime>
#include <limits>

namespace
{
double SteadyClockSeconds()
{
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return duration<double>(steady_clock::now() - start).count();
}

// The steady clock is CLOCK_MONOTONIC, the clock an absolute futex deadline is read on.
timespec MonotonicDeadline(std::chrono::steady_clock::time_point deadline)
{
    const std::chrono::nanoseconds since = deadline.time_since_epoch();
    const long long nanoseconds = std::max<long long>(since.count(), 0);
    timespec at{};
    at.tv_sec = time_t(nanoseconds / 1000000000);
    at.tv_nsec = long(nanoseconds % 1000000000);
    return at;
}

// Sleeps while the word holds expected, until the deadline; false once the deadline passed.
bool FutexWaitUntil(std::atomic<uint32_t>& word, uint32_t expected, const timespec& deadline)
{
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the futex word is the atomic itself");
    const long result = syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_BITSET_PRIVATE, expected, &deadline, nullptr,
                                FUTEX_BITSET_MATCH_ANY);
    return result == 0 || errno != ETIMEDOUT;
}

void FutexWakeAll(std::atomic<uint32_t>& word)
{
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}
} // namespace

RunLoop& RunLoop::Main()
{
    static RunLoop loop;
    return loop;
}

void RunLoop::Post(std::function<void()> block)
{
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        m_Queue.push_back(std::move(block));
    }
    // Wakes a driver asleep in WaitForPost; with nobody asleep this stays in user space. Both
    // sides are sequentially consistent: either the sleeper sees the new sequence before it
    // sleeps (the futex then returns at once) or this sees the sleeper.
    m_PostSequence.fetch_add(1);
    if (m_Sleepers.load() != 0)
        FutexWakeAll(m_PostSequence);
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
    const double now = m_Delayed.empty() ? 0.0 : Now();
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
    const int ran = int(blocks.size());
    // The queue's memory goes back to it unless blocks were queued meanwhile: a turn of the
    // usual kind (one frame's block) then allocates nothing.
    blocks.clear();
    {
        std::lock_guard<std::mutex> lock(m_QueueMutex);
        if (m_Queue.empty())
            m_Queue.swap(blocks);
    }
    return ran;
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

int RunLoop::RefreshesUntilALinkFires() const
{
    int fewest = 0;
    for (const DisplayLink* link : m_Links)
    {
        const int refreshes = link->GetRefreshesUntilFire();
        if (refreshes == 0)
            return 1;
        fewest = fewest == 0 ? refreshes : std::min(fewest, refreshes);
    }
    return fewest == 0 ? 1 : fewest;
}

double RunLoop::SecondsUntilNextPerform() const
{
    if (m_Delayed.empty())
        return std::numeric_limits<double>::infinity();
    double due = m_Delayed[0].due;
    for (const DelayedBlock& delayed : m_Delayed)
        due = std::min(due, delayed.due);
    return due - Now();
}

void RunLoop::WaitForPost(std::chrono::steady_clock::time_point deadline)
{
    const timespec at = MonotonicDeadline(deadline);
    for (;;)
    {
        // Read before the queue: a block queued after this read changes the word, so the futex
        // does not sleep on it.
        const uint32_t sequence = m_PostSequence.load();
        if (HasPending())
            return;
        m_Sleepers.fetch_add(1);
        const bool beforeDeadline = FutexWaitUntil(m_PostSequence, sequence, at);
        m_Sleepers.fetch_sub(1);
        if (!beforeDeadline)
            return;
    }
}

void RunLoop::Refresh()
{
    ++m_RefreshCount;
    // A target may add or remove links: the refresh goes to the links there were when it
    // began that are still on the loop. The few links a loop has are copied without the heap.
    DisplayLink* fewLinks[8];
    std::vector<DisplayLink*> manyLinks;
    DisplayLink** links = fewLinks;
    const size_t count = m_Links.size();
    if (count > sizeof(fewLinks) / sizeof(fewLinks[0]))
    {
        manyLinks = m_Links;
        links = manyLinks.data();
    }
    else
        std::copy(m_Links.begin(), m_Links.end(), fewLinks);
    for (size_t i = 0; i < count; ++i)
    {
        if (std::find(m_Links.begin(), m_Links.end(), links[i]) != m_Links.end())
            links[i]->OnRefresh();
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
