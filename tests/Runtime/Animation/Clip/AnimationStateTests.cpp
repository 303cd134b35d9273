// Legacy animation states on a manual clock: wrap modes, the events each step passes (recorded
// by a stand-in invoker), handlers that re-enter the state, fades, and the update lists.
#include <cmath>
#include <functional>
#include <stdexcept>
#include "Runtime/Animation/Clip/AnimationState.h"
#include "Runtime/Animation/Clip/LegacyAnimation.h"
#include "tests/Runtime/Animation/Clip/ClipTestSupport.h"

namespace
{
// Drives animation states by hand. Advance moves s_StateClock and passes the new time to the
// state's update; events passed on the way reach RecordStateEvent, which logs the name in
// s_StateFired and then runs s_StateHandler, so a test can change the state in the middle of a
// step. SetUp resets these three globals before each test. The update-list test logs into
// s_StateFired too, but from StandIn players rather than events.
double s_StateClock = 0.0;
std::vector<std::string> s_StateFired;
// Called after each recorded event with its name and the firing state.
std::function<void(const std::string&, AnimationState&)> s_StateHandler;

// Handed to InitializeLegacyAnimation, so code that asks for the time sees the value that Play and
// Advance pass in by hand.
double ManualClock()
{
    return s_StateClock;
}

// The name is copied and logged before the handler runs, so an event whose handler changes the
// state is still on record.
void RecordStateEvent(const AnimationEvent& event, AnimationState* state, Component*)
{
    const std::string name = event.functionName.c_str();
    s_StateFired.push_back(name);
    if (s_StateHandler && state != nullptr)
        s_StateHandler(name, *state);
}

class LegacyStateTest : public ClipTest
{
protected:
    void SetUp() override
    {
        s_StateClock = 0.0;
        s_StateFired.clear();
        s_StateHandler = nullptr;
        InitializeLegacyAnimation(&ManualClock);
        SetAnimationEventInvoker(&RecordStateEvent);
    }
    // The base TearDown must still be called: it deletes the clips and removes the event invoker.
    void TearDown() override
    {
        s_StateHandler = nullptr;
        CleanupLegacyAnimation();
        ClipTest::TearDown();
    }

    // A clip of range 0..length (a float curve) with events named by their times ("0.5").
    AnimationClip* EventClip(const std::vector<float>& times, float length = 1.0f)
    {
        AnimationClip* clip = NewClip();
        // The curve sets the range. Without it the range comes from the events alone, as the
        // zero-length test uses.
        clipwriter::AddFloatCurve(*clip, "", "m_Value", 114, {Keyframe(0.0f, 0.0f), Keyframe(length, 1.0f)});
        for (float time : times)
            clipwriter::AddEvent(*clip, time, Name(time).c_str());
        // Follows the last edit; ClipChangesReachTheStates shows a state picking up an added event
        // after this call.
        clip->NotifyModified(false);
        return clip;
    }
    // Six significant digits hide float error, so 0.95f gives "0.95", and 1.0f gives "1" without a
    // decimal point.
    static std::string Name(float time)
    {
        char text[32];
        snprintf(text, sizeof text, "%g", double(time));
        return text;
    }
    // Starts the state at the current clock value, so the first Advance counts just its own dt.
    // Full weight makes a later drop to 0 visible.
    static void Play(AnimationState& state, AnimationClip* clip, int mode)
    {
        state.Init("state", clip, mode, false, s_StateClock);
        state.SetEnabled(true);
        state.SetWeight(false, 1.0f);
    }
    // Returns the update's result, which is 1 on the step where a Once state stops. A negative dt
    // turns the clock back.
    static int Advance(AnimationState& state, double dt)
    {
        s_StateClock += dt;
        return state.UpdateAnimationState(s_StateClock, nullptr);
    }
};

struct StepCase
{
    const char* name;
    int mode;
    std::vector<float> events;
    std::function<void(AnimationState&)> before; // after playing, before the steps
    std::vector<double> steps;
    // Event names in the order they must fire over all the steps together.
    std::vector<std::string> fired;
    // Expected wrapped time after the last step.
    float wrapped;
};

TEST_F(LegacyStateTest, StepsFireTheEventsTheyPassAndWrapTheTime)
{
    // From 0.9 a loop step of 0.3 reaches 1.2: it passes 0.95 and 1, wraps, passes 0 and 0.1, and
    // ends at 0.2. The 2.5 step runs from 0.2 to 2.7, yet fires four events rather than seven,
    // because a whole extra lap is not replayed. Ping-pong from 0.8 reaches 1.2, which folds back
    // to 0.8; the event at the turn fires once, 0.9 on both passes. Backwards from 0 the time is
    // -0.5, which mirrors to 0.5.
    const std::vector<StepCase> cases = {
        {"loop over the end", kWrapLoop, {0, 0.1f, 0.5f, 0.95f, 1}, [](AnimationState& s) { s.SetTime(0.9f); }, {0.3}, {"0.95", "1", "0", "0.1"}, 0.2f},
        {"loop by 2.5 lengths", kWrapLoop, {0.1f, 0.5f, 0.9f}, [](AnimationState& s) { s.SetTime(0.2f); }, {2.5}, {"0.5", "0.9", "0.1", "0.5"}, 0.7f},
        {"ping-pong turn at the end", kWrapPingPong, {0.5f, 0.9f, 1}, [](AnimationState& s) { s.SetTime(0.8f); }, {0.4}, {"0.9", "1", "0.9"}, 0.8f},
        {"ping-pong backwards from 0", kWrapPingPong, {0.25f, 0.75f}, [](AnimationState& s) { s.SetSpeed(-1); }, {0.5}, {"0.25"}, 0.5f},
        {"an event at 0 fires once", kWrapDefault, {0, 0.5f}, nullptr, {0.1, 0.1}, {"0"}, 0.2f},
        {"a zero step fires nothing", kWrapDefault, {0, 0.5f}, nullptr, {0.0}, {}, 0.0f},
        {"clamp-forever holds the stop", kWrapClampForever, {0.5f}, nullptr, {1.5, 1.0}, {"0.5"}, 1.0f},
        // Nothing ahead of the time: the cursor is parked past the end, not left on 0.2.
        {"nothing ahead fires nothing later", kWrapDefault, {0.2f, 0.8f}, [](AnimationState& s) { s.SetTime(0.95f); }, {0.02, 0.02}, {}, 0.99f},
        {"unknown wrap mode advances like Default", 3, {0.5f}, nullptr, {0.6}, {}, 0.6f},
    };
    for (const StepCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        s_StateFired.clear();
        AnimationState state;
        Play(state, EventClip(c.events), c.mode);
        // Runs after Play, so a start time or speed set here applies to the first step.
        if (c.before)
            c.before(state);
        for (double dt : c.steps)
            Advance(state, dt);
        EXPECT_EQ(s_StateFired, c.fired);
        EXPECT_NEAR(state.GetWrappedTime(), c.wrapped, 1e-5);
    }
}

TEST_F(LegacyStateTest, UnknownWrapModeIsReportedOnEveryAdvancingUpdate)
{
    ConsoleCapture console;
    AnimationState state;
    Play(state, EventClip({0.5f}), 3);
    Advance(state, 0.3);
    Advance(state, 0.3);
    Advance(state, 0.0);
    size_t count = 0;
    // Counts chunks rather than messages: a chunk holding the text twice would add one.
    for (const std::string& chunk : console.Chunks())
        count += chunk.find("Unknown wrapMode") != std::string::npos;
    // The two steps of 0.3 report once each; the zero step does not advance and adds nothing. The
    // event at 0.5 is passed at 0.6 but stays silent in this mode.
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(s_StateFired.empty());
}

TEST_F(LegacyStateTest, ZeroLengthRangeWrapsToItsStartWithoutEvents)
{
    for (int mode : {kWrapLoop, kWrapPingPong})
    {
        SCOPED_TRACE(mode);
        AnimationClip* clip = NewClip();
        // The lone event makes the range 0.5 to 0.5, so there is no length to divide by when
        // wrapping.
        clipwriter::AddEvent(*clip, 0.5f, "0.5");
        clip->NotifyModified(false);
        AnimationState state;
        Play(state, clip, mode);
        EXPECT_EQ(state.GetWrappedTime(), 0.5f);
        Advance(state, 0.3);
        Advance(state, -0.7);
        EXPECT_EQ(state.GetWrappedTime(), 0.5f);
        state.SetSpeed(0.0f);
        // Reversing out of a stop must also cope with the empty range.
        state.SetSpeed(-2.0f);
        Advance(state, 0.1);
        EXPECT_EQ(state.GetWrappedTime(), 0.5f);
        EXPECT_TRUE(s_StateFired.empty());
    }
    // A start of 2 tells returning the range's start apart from returning 0.
    EXPECT_EQ(WrapAnimationTime(2, 2, kWrapLoop, 7.5f), 2.0f);
    EXPECT_EQ(WrapAnimationTime(2, 2, kWrapPingPong, -7.5f), 2.0f);
}

// On the range 0 to 1, Once and ClampForever clamp while Default lets 1.5 through. Loop takes
// -0.25 to 0.75, and PingPong folds 1.25 back to 2 - 1.25 = 0.75.
TEST_F(LegacyStateTest, WrapAnimationTimeByMode)
{
    struct Case
    {
        int mode;
        float t, expected;
    } cases[] = {
        {kWrapOnce, 1.5f, 1.0f}, {kWrapDefault, 1.5f, 1.5f}, {kWrapClampForever, -0.5f, 0.0f}, {kWrapLoop, 2.25f, 0.25f},
        {kWrapLoop, -0.25f, 0.75f}, {kWrapPingPong, 1.25f, 0.75f}, {kWrapPingPong, -0.5f, 0.5f}, {kWrapOnce, 0.5f, 0.5f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(WrapAnimationTime(0, 1, c.mode, c.t), c.expected, 1e-6) << c.mode << " " << c.t;
}

TEST_F(LegacyStateTest, HandlerThatSetsTheTimeKeepsItAndStopsTheWalk)
{
    AnimationState state;
    Play(state, EventClip({0.3f, 0.6f}), kWrapDefault);
    s_StateHandler = [](const std::string& name, AnimationState& s) {
        if (name == "0.3")
            s.SetTime(0.8f);
    };
    Advance(state, 0.7);
    // The step would have ended at 0.7 and passed 0.6 as well. Once the handler moves the time to
    // 0.8, the remaining events are dropped and the step's own end time does not overwrite it.
    EXPECT_EQ(s_StateFired, std::vector<std::string>({"0.3"}));
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 0.8f);
}

TEST_F(LegacyStateTest, HandlerThatNegatesTheSpeedPlaysBackFromTheEvent)
{
    AnimationState state;
    Play(state, EventClip({0.25f, 0.5f, 0.75f}), kWrapLoop);
    s_StateHandler = [](const std::string& name, AnimationState& s) {
        if (name == "0.5" && s.GetSpeed() > 0)
            s.SetSpeed(-1.0f);
    };
    Advance(state, 0.6);
    // The step aimed at 0.6, but the reversal on the event at 0.5 discards the remaining 0.1.
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 0.5f);
    EXPECT_NEAR(state.GetTime(), 0.5, 1e-6);
    Advance(state, 0.3);
    // Going back from 0.5 to 0.2 passes 0.25, and the event it turned on does not fire a second
    // time.
    EXPECT_EQ(s_StateFired, std::vector<std::string>({"0.25", "0.5", "0.25"}));
    EXPECT_NEAR(state.GetWrappedTime(), 0.2f, 1e-5);
}

TEST_F(LegacyStateTest, HandlerThatStopsTheSpeedPausesOnTheEventUntilResumed)
{
    AnimationState state;
    Play(state, EventClip({0.25f, 0.5f, 0.75f}), kWrapDefault);
    s_StateHandler = [](const std::string& name, AnimationState& s) {
        if (name == "0.5")
            s.SetSpeed(0.0f);
    };
    Advance(state, 0.6);
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 0.5f);
    Advance(state, 0.3);
    // The clock moved by 0.3, but at speed 0 none of it counts, now or after resuming.
    EXPECT_FLOAT_EQ(state.GetWrappedTime(), 0.5f);
    s_StateHandler = nullptr;
    state.SetSpeed(1.0f);
    Advance(state, 0.3);
    EXPECT_EQ(s_StateFired, std::vector<std::string>({"0.25", "0.5", "0.75"}));
    // Resumes from 0.5, so 0.3 later it is at 0.8, having passed 0.75 without firing 0.5 again.
    EXPECT_NEAR(state.GetWrappedTime(), 0.8f, 1e-5);
}

// The playing speed set directly (the layer synchronisation) plays on from a pause without
// firing the paused-on event again, and the cursor stays inside the list.
TEST_F(LegacyStateTest, PlayingOnFromAPauseSkipsThePausedEvent)
{
    AnimationState state;
    Play(state, EventClip({0.25f, 0.5f}), kWrapDefault);
    s_StateHandler = [](const std::string& name, AnimationState& s) {
        if (name == "0.5")
            s.SetSpeed(0.0f);
    };
    Advance(state, 0.6);
    s_StateHandler = nullptr;
    state.SetPlayingSpeed(1.0f);
    Advance(state, 0.2);
    Advance(state, 0.2);
    EXPECT_EQ(s_StateFired, std::vector<std::string>({"0.25", "0.5"}));
    state.SetSpeed(1.0f);
    // With two events, 2 is the position past the end and the highest the cursor may hold.
    EXPECT_LE(state.GetEventCursor(), 2);
}

TEST_F(LegacyStateTest, OnceStateEndsWithItsFadeOut)
{
    {
        SCOPED_TRACE("no fade-out");
        AnimationState state;
        Play(state, EventClip({}), kWrapOnce);
        EXPECT_EQ(Advance(state, 0.5), 0);
        // The time reaches 1.1, past the end at 1. The state stops in this same update: it is
        // disabled, rewound to 0 and its weight cleared.
        EXPECT_EQ(Advance(state, 0.6), 1);
        EXPECT_FALSE(state.GetEnabled());
        EXPECT_EQ(state.GetTime(), 0.0);
        EXPECT_EQ(state.GetWeight(), 0.0f);
        // The final sample shows the clamped stop.
        state.BeginFinalSample();
        EXPECT_EQ(state.GetWrappedTime(), 1.0f);
        EXPECT_TRUE(state.GetEnabled());
        // Puts back the stopped state, so the two calls must bracket the sample as a pair.
        state.EndFinalSample();
        EXPECT_EQ(state.GetWrappedTime(), 0.0f);
        EXPECT_FALSE(state.GetEnabled());
    }
    {
        SCOPED_TRACE("fade-out 0.3");
        AnimationState state;
        Play(state, EventClip({}), kWrapOnce);
        // A fade of 0.3 on a clip of length 1 begins at 0.7, so the step to 0.65 leaves the weight
        // alone.
        state.SetFadeOutLength(0.3f);
        EXPECT_EQ(Advance(state, 0.65), 0);
        EXPECT_EQ(state.GetWeight(), 1.0f);
        // Past 0.7 by 0.05: the overshoot, then the step.
        EXPECT_EQ(Advance(state, 0.1), 0);
        EXPECT_NEAR(state.GetFadeSpeed(), -1.0f / 0.3f, 1e-4);
        // At 0.75 the fade is charged 0.05 + 0.1 = 0.15, which is half of 0.3, so the weight is
        // 0.5.
        EXPECT_NEAR(state.GetWeight(), 1.0f - (0.05f + 0.1f) / 0.3f, 1e-4);
        EXPECT_EQ(Advance(state, 0.05), 0);
        EXPECT_NEAR(state.GetWeight(), 1.0f - (0.05f + 0.15f) / 0.3f, 1e-4);
        int stopped = 0;
        // About a third of the weight is left and each step takes a sixth, so roughly two more are
        // needed. The bound of ten makes a state that never stops fail instead of hang.
        for (int i = 0; i < 10 && stopped == 0; ++i)
            stopped = Advance(state, 0.05);
        EXPECT_EQ(stopped, 1);
        EXPECT_FALSE(state.GetEnabled());
        EXPECT_EQ(state.GetWeight(), 0.0f);
    }
}

TEST_F(LegacyStateTest, FadesShortAndRepeated)
{
    AnimationState state;
    Play(state, EventClip({}), kWrapLoop);
    state.SetWeight(false, 0.0f);
    state.Fade(false, 1.0f, 0.0005f);
    Advance(state, 0.02);
    // One step of 0.02 is forty times the fade's length, so the weight must land exactly on its
    // target and not overshoot.
    EXPECT_EQ(state.GetWeight(), 1.0f);
    EXPECT_FALSE(state.IsFading());

    state.SetWeight(false, 0.0f);
    state.Fade(false, 1.0f, 0.1f);
    state.Fade(false, 1.0f, 1.0f);
    // The first fade runs at 1 / 0.1 = 10 and the second would run at 1. With the same target the
    // faster one is kept.
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), 10.0f);
    // A new target takes the new speed.
    state.Fade(false, 0.5f, 1.0f);
    // From weight 0 to 0.5 in one second.
    EXPECT_FLOAT_EQ(state.GetFadeSpeed(), 0.5f);
}

TEST_F(LegacyStateTest, EnablingAfterAPauseDoesNotJump)
{
    AnimationState state;
    Play(state, EventClip({}), kWrapLoop);
    Advance(state, 0.25);
    state.SetEnabled(false);
    s_StateClock += 100.0;
    state.SetEnabled(true);
    Advance(state, 0.1);
    // 0.25 before the pause plus 0.1 after it; the 100 seconds spent disabled are not played.
    EXPECT_NEAR(state.GetTime(), 0.35, 1e-6);
}

TEST_F(LegacyStateTest, ClipChangesReachTheStates)
{
    AnimationClip* clip = EventClip({}, 2.0f);
    AnimationState state;
    Play(state, clip, kWrapLoop);
    // Clears what setting up the state marked, so the mask checked below comes from the clip
    // change.
    state.ClearDirtyMask();
    EXPECT_FALSE(state.GetFlags() & AnimationState::kHasEvents);
    clipwriter::AddEvent(*clip, 3.0f, "3");
    clip->NotifyModified(false);
    EXPECT_TRUE(state.GetFlags() & AnimationState::kHasEvents);
    // The event at 3 lies beyond the curve's end at 2 and stretches the range.
    EXPECT_EQ(state.GetLength(), 3.0f);
    EXPECT_EQ(state.GetDirtyMask(), 1);
    // Also takes the clip off the fixture's list, so TearDown does not delete it twice.
    Destroy(clip);
    EXPECT_EQ(state.GetClip(), nullptr);
    EXPECT_FALSE(state.GetFlags() & AnimationState::kHasEvents);
    // No expectation follows: an update without a clip just has to get through.
    Advance(state, 0.5);
}

// ---- Update lists ----

struct StandIn : LegacyAnimationPlayer
{
    explicit StandIn(const char* n) : name(n) {}
    void UpdateAnimation(double) override
    {
        s_StateFired.push_back(name);
        if (onUpdate)
            onUpdate();
    }
    std::string name;
    std::function<void()> onUpdate;
    // Points back at its player, which is how a walk over nodes reaches UpdateAnimation.
    LegacyAnimationNode node{this};
};

TEST_F(LegacyStateTest, UpdateListsSurviveChangesDuringTheWalk)
{
    LegacyAnimationLists& lists = *GetLegacyAnimationLists();
    StandIn a("a"), b("b"), c("c"), d("d"), f("f");
    lists.frame.PushBack(a.node);
    lists.frame.PushBack(b.node);
    lists.frame.PushBack(c.node);
    lists.fixed.PushBack(f.node);
    // While a updates, b has not been visited yet and must then be skipped; d joins too late for
    // this walk and is first called in the next one.
    a.onUpdate = [&] {
        b.node.Unlink();
        lists.frame.PushBack(d.node);
    };
    UpdateLegacyAnimations(1.0, false);
    EXPECT_EQ(s_StateFired, std::vector<std::string>({"a", "c"}));
    s_StateFired.clear();
    // Otherwise the second walk would unlink and push nodes again.
    a.onUpdate = nullptr;
    UpdateLegacyAnimations(1.0, false);
    // d joined behind a, the node being updated then.
    EXPECT_EQ(s_StateFired, std::vector<std::string>({"a", "d", "c"}));
    s_StateFired.clear();
    UpdateLegacyAnimations(1.0, true);
    EXPECT_EQ(s_StateFired, std::vector<std::string>({"f"}));

    // An exception leaves every unvisited node in no list.
    s_StateFired.clear();
    a.onUpdate = [] { throw std::runtime_error("update"); };
    EXPECT_THROW(UpdateLegacyAnimations(1.0, false), std::runtime_error);
    // The node being updated is already back in its list when its player runs, so a survives its
    // own exception while d and c, still waiting, do not.
    EXPECT_TRUE(a.node.IsLinked());
    EXPECT_FALSE(d.node.IsLinked());
    EXPECT_FALSE(c.node.IsLinked());
    EXPECT_EQ(lists.frame.GetSize(), 1u);
}
} // namespace
