/*
 * Drives a TimeManager from a hand-set clock and checks its frame deltas, fixed steps, limits and
 * serialized layout. Tests move g_Now, call Update once per frame and then call AdvanceFixedStep
 * until it returns false, which the fixture's Frame helper does in one go. After a reset the first
 * frame holds time at 0 and the second takes one default step of 0.02, so tests that need a
 * settled state run two frames first.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
double g_Now = 0.0;
double FakeClock()
{
    return g_Now;
}

class TimeManagerTest : public ::testing::Test
{
protected:
    // g_Now outlives each fixture, so it goes back to 0 before the manager gets the clock and
    // resets.
    TimeManagerTest()
    {
        g_Now = 0.0;
        time.SetClock(&FakeClock);
        time.ResetTime();
    }

    // Update once, then count the fixed steps the frame runs.
    int Frame(double realSeconds)
    {
        g_Now += realSeconds;
        time.Update();
        int steps = 0;
        // The loop has to run until the call returns false, because that last call also makes the
        // frame record active again. Leaving earlier would make GetDeltaTime report the fixed
        // step.
        while (time.AdvanceFixedStep())
            steps++;
        return steps;
    }

    TimeManager time{kMemDefault, kCreateObjectDefault};
};

TEST_F(TimeManagerTest, FirstFrameHoldsTimeAndRunsThePendingStep)
{
    time.Update();
    EXPECT_EQ(1u, time.GetFrameCount());
    EXPECT_EQ(0.0, time.GetCurTime());

    // The pending first step runs without moving fixed time, with the fixed record active.
    ASSERT_TRUE(time.AdvanceFixedStep());
    EXPECT_TRUE(time.IsInFixedStep());
    EXPECT_EQ(0.0, time.GetCurTime());
    EXPECT_FLOAT_EQ(0.02f, time.GetDeltaTime());
    EXPECT_FALSE(time.AdvanceFixedStep());
    EXPECT_FALSE(time.IsInFixedStep());

    // The second frame takes one default step whatever the clock says.
    g_Now += 5.0;
    time.Update();
    EXPECT_NEAR(0.02, time.GetCurTime(), 1e-7);
    EXPECT_FLOAT_EQ(0.02f, time.GetDeltaTime());
    EXPECT_FLOAT_EQ(0.02f, time.GetFrameTime().smoothedDeltaTime);
    EXPECT_EQ(2u, time.GetFrameCount());
    EXPECT_EQ(2u, time.GetRenderFrameCount());
}

TEST_F(TimeManagerTest, LevelLoadAndPauseRestartWithOneScaledStep)
{
    // Two settling frames bring time to 0.02 and the 0.05 frame brings it to 0.07, the value kept
    // in before.
    EXPECT_EQ(1, Frame(0.0));
    EXPECT_EQ(1, Frame(0.0));
    Frame(0.05);
    const double before = time.GetFrameTime().time;

    time.OnLevelLoaded();
    time.SetTimeScale(0.5f);
    Frame(3.0);
    EXPECT_EQ(before, time.GetFrameTime().time);
    EXPECT_NEAR(0.0, time.GetTimeSinceLevelLoad(), 1e-9);
    // The 3 seconds are ignored: the second frame after a load takes the default step times the
    // scale, 0.02 * 0.5 = 0.01.
    Frame(3.0);
    EXPECT_NEAR(before + 0.01, time.GetFrameTime().time, 1e-7);
    EXPECT_NEAR(0.01, time.GetTimeSinceLevelLoad(), 1e-7);

    // After a pause the frame takes one scaled step and the smoothing starts over: the
    // smoothed delta of the frame after it is that frame's own delta.
    Frame(0.3);
    // The frame just run had a delta of 0.3 * 0.5 = 0.15, which gives the smoothing a history that
    // this call must discard.
    time.ResetFrameTiming();
    Frame(10.0);
    EXPECT_FLOAT_EQ(0.01f, time.GetDeltaTime());
    EXPECT_EQ(0.0f, time.GetFrameTime().smoothingWeight);
    EXPECT_EQ(0.0f, time.GetActiveTime().smoothingWeight);
    Frame(0.1);
    EXPECT_NEAR(0.05f, time.GetDeltaTime(), 1e-6);
    EXPECT_FLOAT_EQ(time.GetDeltaTime(), time.GetFrameTime().smoothedDeltaTime);
}

struct FrameCase
{
    float timeScale;
    double realSeconds;
    double expectedDelta;
    int expectedSteps;
};

TEST_F(TimeManagerTest, FrameDeltaAndFixedStepsFollowTheClock)
{
    // Each case starts with fixed time level with frame time 0.02.
    const FrameCase cases[] = {
        {1.0f, 0.05, 0.05, 2},
        {1.0f, 0.005, 0.005, 0},
        {1.0f, 0.0, 1e-5, 0},              // too short: the minimum step
        {1.0f, 2.0, 1.0 / 3.0, 16},        // clamped to the maximum allowed timestep
        {0.5f, 0.1, 0.05, 2},
        {2.0f, 0.045, 0.09, 4},
        {2.0f, 2.0, 2.0 / 3.0, 33},
        {100.0f, 0.0025, 0.25, 12},
        {0.0f, 0.5, 0.0, 0},
        {0.0f, 0.0, 0.0, 0},
    };
    for (const FrameCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "scale " << c.timeScale << ", frame " << c.realSeconds);
        g_Now = 0.0;
        time.ResetTime();
        ASSERT_EQ(1, Frame(0.0));
        ASSERT_EQ(1, Frame(0.0));
        ASSERT_NEAR(0.02, time.GetFixedTime().time, 1e-9);
        // Set only after the settling frames, as another scale would change the 0.02 that the
        // second one adds.
        time.SetTimeScale(c.timeScale);

        EXPECT_EQ(c.expectedSteps, Frame(c.realSeconds));
        EXPECT_NEAR(c.expectedDelta, time.GetFrameTime().time - 0.02, 1e-6);
        EXPECT_NEAR(c.expectedDelta, time.GetDeltaTime(), 1e-6);
        EXPECT_FALSE(time.IsInFixedStep());
        time.SetTimeScale(1.0f);
    }
}

// After 0.03 the frame time is 0.05 and fixed time 0.04. The long frame adds 1/3, so 0.3433 is due
// and 17 steps fit, where a level start gives 16. The 0.0033 left over plus 0.001 is too little
// for another step.
TEST_F(TimeManagerTest, LaggingFixedTimeAddsAStepToALongFrame)
{
    Frame(0.0);
    Frame(0.0);
    EXPECT_EQ(1, Frame(0.03)); // fixed time now lags the frame by 0.01
    EXPECT_EQ(17, Frame(2.0));
    EXPECT_EQ(0, Frame(0.001));
}

TEST_F(TimeManagerTest, TimeScaleZeroStillRunsThePendingFirstStep)
{
    time.SetTimeScale(0.0f);
    EXPECT_EQ(1, Frame(0.0));
    EXPECT_EQ(0, Frame(1.0));
    EXPECT_EQ(0, Frame(1.0));
    EXPECT_EQ(0.0, time.GetCurTime());
}

TEST_F(TimeManagerTest, RealTimeClocksFollowTheClock)
{
    Frame(0.0);
    Frame(0.0);
    Frame(0.25);
    Frame(0.5);
    // The 0.5 second frame counts in full here, although it is longer than the maximum allowed
    // timestep that limits scaled time.
    EXPECT_NEAR(0.75, time.GetUnscaledTime(), 1e-9);
    EXPECT_NEAR(0.5, time.GetUnscaledDeltaTime(), 1e-9);
    g_Now += 1.0;
    // No Update follows the clock change, so this value is read straight from the clock: 0.75 +
    // 1.0.
    EXPECT_NEAR(1.75, time.GetRealtimeSinceStartup(), 1e-9);
}

TEST_F(TimeManagerTest, TimeScaleOutOfRangeIsRefused)
{
    time.SetTimeScale(100.0f);
    EXPECT_EQ(100.0f, time.GetTimeScale());
    // NaN compares false with both limits, so a check that only looks for values below 0 or above
    // 100 would let it through.
    const float refused[] = {100.5f, -0.1f, std::numeric_limits<float>::quiet_NaN()};
    for (float scale : refused)
    {
        // A new capture for each value makes every refusal print its own line.
        ConsoleCapture console;
        time.SetTimeScale(scale);
        EXPECT_EQ(100.0f, time.GetTimeScale());
        EXPECT_TRUE(console.Contains("Time.timeScale is out of range. Needs to be between 0 and 100."));
    }
}

TEST_F(TimeManagerTest, ConsistencyClampsTheFixedStep)
{
    const float cases[][3] = {
        // fixed delta in, fixed delta out, maximum allowed timestep out (maximum in: 1/3)
        {0.00001f, 0.0001f, 0.33333334f},
        {50.0f, 10.0f, 10.0f},
        {0.5f, 0.5f, 0.5f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0001f, 0.33333334f},
    };
    for (const auto& c : cases)
    {
        // Restored for each case because a large fixed step raises the maximum: 50 is cut to 10
        // and pulls the maximum up to 10.
        time.SetMaximumAllowedTimestep(0.33333334f);
        time.SetFixedDeltaTime(c[0]);
        EXPECT_EQ(c[1], time.GetFixedDeltaTime());
        EXPECT_EQ(c[2], time.GetMaximumAllowedTimestep());
        EXPECT_EQ(1.0f / c[1], time.GetFixedTime().inverseDeltaTime);
    }
}

TEST_F(TimeManagerTest, SerializedFieldsAreThreeFlaggedFloats)
{
    TimeManager::RegisterClass();
    TypeTree root;
    TypeTreeBuilder builder(root, 0, &time, int32_t(sizeof(TimeManager)));
    time.BuildObjectTypeTree(builder);
    EXPECT_EQ("Base", std::string(root.m_Name.c_str()));
    EXPECT_EQ("TimeManager", std::string(root.m_Type.c_str()));
    const char* names[] = {"Fixed Timestep", "Maximum Allowed Timestep", "m_TimeScale"};
    // This must be an ASSERT, since the loop below indexes names by child and would run past its
    // end if there were more than three.
    ASSERT_EQ(3u, root.m_Children.size());
    size_t i = 0;
    for (const TypeTree& child : root.m_Children)
    {
        EXPECT_EQ(names[i++], std::string(child.m_Name.c_str()));
        EXPECT_EQ("float", std::string(child.m_Type.c_str()));
        EXPECT_EQ(4, child.m_ByteSize);
        EXPECT_EQ(uint32_t(kMetaFlag800), child.m_MetaFlag & kMetaFlag800);
    }
}

// Plain division would give infinity for 0 and a negative rate for -3; both return 1 instead,
// while 0.02 gives 1 / 0.02 = 50.
TEST(SafeInverseDeltaTest, SmallValuesInvertToOne)
{
    EXPECT_EQ(50.0f, SafeInverseDelta(0.02f));
    EXPECT_EQ(1.0f, SafeInverseDelta(1e-5f));
    EXPECT_EQ(1.0f, SafeInverseDelta(0.0f));
    EXPECT_EQ(1.0f, SafeInverseDelta(-3.0f));
}
} // namespace
