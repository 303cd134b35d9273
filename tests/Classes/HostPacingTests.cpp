// The player's pacing on a fake clock: one sleep to the refresh that fires the display link,
// the refreshes in between made as it comes, an early wake for a posted block or a due
// perform, and a late turn refreshing at once.
#include <gtest/gtest.h>
#include <chrono>
#include <vector>
#include "Classes/HostPacing.h"
#include "substitutes/uikit/RunLoop.h"

namespace
{
typedef HostRefreshPacer::Clock Clock;

// Nanoseconds on the fake clock, and a block "posted from another thread" at a given time.
int64_t s_Now = 0;
int64_t s_PostAt = -1;
std::vector<int64_t> s_Waits;

Clock::time_point FakeNow()
{
    return Clock::time_point(std::chrono::nanoseconds(s_Now));
}

double FakeLoopClock()
{
    return double(s_Now) * 1e-9;
}

// Sleeps to the deadline, unless a block is queued (at once) or posted before it.
void FakeWait(RunLoop& loop, Clock::time_point deadline)
{
    const int64_t until = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
    s_Waits.push_back(until);
    if (loop.HasPending())
        return;
    if (s_PostAt >= 0 && s_PostAt < until)
    {
        s_Now = s_PostAt;
        s_PostAt = -1;
        loop.Post([] {});
        return;
    }
    s_Now = until;
}

HostRefreshPacer::Waiting FakeWaiting()
{
    HostRefreshPacer::Waiting waiting;
    waiting.now = &FakeNow;
    waiting.waitUntil = &FakeWait;
    return waiting;
}

const int64_t kRefresh = 16666667;

struct PacedLoop
{
    RunLoop loop;
    int fired = 0;
    DisplayLink link{[this] { ++fired; }};
    PacedLoop(int interval)
    {
        s_Now = 1000000000;
        s_PostAt = -1;
        s_Waits.clear();
        loop.SetClock(&FakeLoopClock);
        link.SetFrameInterval(interval);
        link.AddToRunLoop(loop);
    }
};

TEST(HostPacing, OneSleepToTheRefreshThatFiresTheLink)
{
    // The link at 30 frames a second: two refreshes a frame, one wait.
    PacedLoop paced(2);
    HostRefreshPacer pacer(paced.loop, std::chrono::nanoseconds(kRefresh), FakeWaiting());
    const int64_t start = s_Now;
    for (int frame = 1; frame <= 3; ++frame)
    {
        pacer.Pace();
        EXPECT_EQ(frame, paced.fired);
        EXPECT_EQ(uint64_t(2 * frame), paced.loop.GetRefreshCount());
        ASSERT_EQ(size_t(frame), s_Waits.size());
        EXPECT_EQ(start + 2 * frame * kRefresh, s_Waits.back());
    }
    // A window reads its events at each refresh: one wait for each.
    pacer.Pace(1);
    EXPECT_EQ(4u, s_Waits.size());
    EXPECT_EQ(7u, paced.loop.GetRefreshCount());
    EXPECT_EQ(3, paced.fired);
    // A paused link (its frame still queued) gives no rhythm: one refresh a wait.
    paced.link.SetPaused(true);
    pacer.Pace();
    EXPECT_EQ(5u, s_Waits.size());
    EXPECT_EQ(8u, paced.loop.GetRefreshCount());
}

TEST(HostPacing, APostOrADuePerformEndsTheSleepEarly)
{
    PacedLoop paced(2);
    HostRefreshPacer pacer(paced.loop, std::chrono::nanoseconds(kRefresh), FakeWaiting());
    const int64_t start = s_Now;
    // Posted 20 ms in: the first refresh has come, the one that fires has not.
    s_PostAt = start + 20000000;
    pacer.Pace();
    EXPECT_EQ(1u, paced.loop.GetRefreshCount());
    EXPECT_EQ(0, paced.fired);
    EXPECT_EQ(1, paced.loop.RunPending());
    pacer.Pace();
    EXPECT_EQ(2u, paced.loop.GetRefreshCount());
    EXPECT_EQ(1, paced.fired);
    EXPECT_EQ(start + 2 * kRefresh, s_Waits.back()) << "the rhythm is kept";

    // A perform due 5 ms from now wakes the driver at its time (the loop's clock counts in
    // seconds: within a microsecond).
    paced.loop.PerformAfterDelay([] {}, 0.005);
    const int64_t before = s_Now;
    pacer.Pace();
    EXPECT_NEAR(double(before + 5000000), double(s_Waits.back()), 1000.0);
    EXPECT_EQ(0, paced.fired - 1);
    s_Now += 1000;
    EXPECT_EQ(1, paced.loop.RunPending());
    pacer.Pace();
    EXPECT_EQ(start + 4 * kRefresh, s_Waits.back());
    EXPECT_EQ(2, paced.fired);
}

TEST(HostPacing, ALateTurnRefreshesAtOnceAndTheRhythmGoesOnFromThen)
{
    PacedLoop paced(1);
    HostRefreshPacer pacer(paced.loop, std::chrono::nanoseconds(kRefresh), FakeWaiting());
    // A frame that took 50 ms: the next refresh is made without a wait.
    s_Now += 50000000;
    const int64_t late = s_Now;
    pacer.Pace();
    EXPECT_EQ(1, paced.fired);
    EXPECT_TRUE(s_Waits.empty());
    pacer.Pace();
    EXPECT_EQ(2, paced.fired);
    ASSERT_EQ(1u, s_Waits.size());
    EXPECT_EQ(late + kRefresh, s_Waits.back());
}
} // namespace
