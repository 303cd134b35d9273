#pragma once
// The main run loop: a queue of blocks any thread may post to (the main dispatch queue),
// performs after a delay, and the display links, which fire on refreshes of the screen. The
// driver decides when a refresh happens: the player's loop paces them with a steady clock,
// the SDL window with its vsync, the test harness by hand. Everything but Post runs on the
// main thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class DisplayLink;

typedef double (*RunLoopClock)();

class RunLoop
{
public:
    static RunLoop& Main();

    // Any thread: queues the block for the next turn of the loop.
    void Post(std::function<void()> block);
    // Runs the block once the clock has advanced by delay seconds; 0 means the next turn.
    void PerformAfterDelay(std::function<void()> block, double delay);

    // One turn: runs the blocks queued before it began and the performs that are due; a block
    // queued while it runs waits for the next turn. Answers how many ran.
    int RunPending();
    // Runs turns until nothing is queued or due (performs due later stay). Bounded, so a block
    // that posts itself again cannot hang it.
    int RunUntilIdle();
    // One refresh of the screen: every display link on the loop that is not paused and whose
    // frame interval is reached fires.
    void Refresh();
    uint64_t GetRefreshCount() const { return m_RefreshCount; }

    // The loop's clock in seconds (a steady clock unless set; a test sets a manual one).
    void SetClock(RunLoopClock clock);
    double Now() const;

    // Ends the run: the driver leaves its loop once it sees the flag.
    void Stop() { m_Stopped = true; }
    bool IsStopped() const { return m_Stopped; }
    // Forgets every queued block, perform and link and clears the stop flag (tests).
    void Reset();

    void AddDisplayLink(DisplayLink* link);
    void RemoveDisplayLink(DisplayLink* link);
    bool HasPending();

    // For the driver's pacing: how many refreshes from now until one fires a display link (1
    // when a link is paused or there is none: its rhythm is not known), the seconds until the
    // next perform falls due (infinity when none waits), and a sleep until a block is queued
    // (from any thread) or the deadline passes; it returns at once when one is queued already.
    int RefreshesUntilALinkFires() const;
    double SecondsUntilNextPerform() const;
    void WaitForPost(std::chrono::steady_clock::time_point deadline);

private:
    struct DelayedBlock
    {
        double due;
        std::function<void()> block;
    };
    std::mutex m_QueueMutex;
    // Bumped by every post; the sleeping driver waits on the word itself (a futex), so a timed
    // sleep costs one system call and a post with nobody asleep none.
    std::atomic<uint32_t> m_PostSequence{0};
    std::atomic<uint32_t> m_Sleepers{0};
    std::vector<std::function<void()>> m_Queue;
    std::vector<DelayedBlock> m_Delayed;
    std::vector<DisplayLink*> m_Links;
    RunLoopClock m_Clock = nullptr;
    uint64_t m_RefreshCount = 0;
    bool m_Stopped = false;
};

// Fires its target once every frameInterval refreshes while it is on a run loop and not
// paused.
class DisplayLink
{
public:
    explicit DisplayLink(std::function<void()> target) : m_Target(std::move(target)) {}
    ~DisplayLink();
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    // Values below 1 count as 1.
    void SetFrameInterval(int interval) { m_FrameInterval = interval < 1 ? 1 : interval; }
    int GetFrameInterval() const { return m_FrameInterval; }
    void SetPaused(bool paused) { m_Paused = paused; }
    bool IsPaused() const { return m_Paused; }
    void AddToRunLoop(RunLoop& loop);
    void Invalidate();
    // Times the target ran, and times the link paused state was set (for the tests).
    uint64_t GetFireCount() const { return m_FireCount; }
    // The refreshes until it fires, at least 1; 0 while paused (it fires only once resumed).
    int GetRefreshesUntilFire() const
    {
        if (m_Paused)
            return 0;
        return m_RefreshesSinceFire + 1 >= m_FrameInterval ? 1 : m_FrameInterval - m_RefreshesSinceFire;
    }

    // Called by the run loop on each refresh.
    void OnRefresh();

private:
    std::function<void()> m_Target;
    RunLoop* m_Loop = nullptr;
    int m_FrameInterval = 1;
    int m_RefreshesSinceFire = 0;
    bool m_Paused = false;
    uint64_t m_FireCount = 0;
};
