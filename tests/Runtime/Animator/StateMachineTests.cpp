/*
 * Checks how an animator state machine moves between states: by exit times, parameter conditions,
 * interruptions, triggers and requests, and with timing shared between layers. The tests build a
 * controller description, hand it to a ControllerRun, set parameters or write the machine's
 * memory, and then call Step. Results are read from Machine(), whose values carry over from step
 * to step, and from Output(). Inputs have to be in place before the Step that is meant to see
 * them. Where no clip lengths are passed, the expected numbers go with 1 s clips, so seconds and
 * normalised time coincide.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "tests/Runtime/Animator/AnimatorControllerSupport.h"

using namespace stridex;
using namespace stridex::animation;
using animatorbuilder::Condition;
using animatorbuilder::Motion;
using animatorbuilder::Parameter;
using animatorbuilder::State;
using animatorbuilder::Transition;

namespace
{
// An exit-time condition carries its value in the fourth field, so name and threshold stay empty.
// With the default duration of 0 the transition is over in the evaluation that starts it; a test
// that wants to see m_InTransition set has to pass a duration.
Transition ExitTransition(uint32_t destination, float exitTime, float duration = 0.0f, float offset = 0.0f)
{
    Transition transition;
    transition.destination = destination;
    transition.conditions = {{kConditionExitTime, "", 0.0f, exitTime}};
    transition.duration = duration;
    transition.offset = offset;
    return transition;
}

// Duration, offset and atomic keep the defaults of Transition, so callers that need a lasting or
// interruptible transition set them afterwards.
Transition ParameterTransition(uint32_t destination, uint32_t mode, const char* parameter, float threshold = 0.0f)
{
    Transition transition;
    transition.destination = destination;
    transition.conditions = {{mode, parameter, threshold, 0.0f}};
    return transition;
}

} // namespace

TEST(StateMachine, ExitTimesFireInTheEvaluationThatCrossesThem)
{
    struct Case
    {
        float exitTime;
        float delta;
        bool gated;     // a bool "go" also required, set from gateFrom on
        int gateFrom;
        // The step, counted from 1, after which the machine is first seen in transition; 0 stands
        // for none in 16 steps.
        int expected;
    };
    // A step covers the times after its start up to and including its end: 2.5 fires in the step
    // that ends on it, while 0 does not fire in the first step, which starts on it. 0.9 comes
    // round in each cycle, but 2.5 is met once, so a gate opened at step 11 (2.5 -> 2.75) is too
    // late.
    const Case cases[] = {
        {0.9f, 0.25f, false, 0, 4},  // 0.75 -> 1.0 wraps past 0.9
        {0.9f, 0.25f, true, 5, 8},   // missed in cycle 1: fires in cycle 2 only (1.75 -> 2.0)
        {2.5f, 0.25f, false, 0, 10}, // 2.25 -> 2.5
        {2.5f, 0.25f, true, 11, 0},  // past 2.5 never again
        {0.0f, 0.25f, false, 0, 4},  // 0 is crossed at each wrap
    };
    for (const Case& c : cases)
    {
        // The long duration outlasts the step that starts the transition, so m_InTransition is
        // still set when the loop looks at it.
        Transition transition = ExitTransition(1, c.exitTime, 5.0f);
        // Both conditions must hold in the same evaluation; a bool set later does not make up for
        // an exit time crossed earlier.
        if (c.gated)
            transition.conditions.push_back({kConditionIf, "go", 0.0f, 0.0f});
        ControllerRun run(OneLayer({ClipState("A", 1, {transition}), ClipState("B", 2)}, {{"go", kBoolType}}));
        int start = 0;
        for (int i = 1; i <= 16 && start == 0; ++i)
        {
            if (c.gated && i >= c.gateFrom)
                run.SetBool("go", true);
            run.Step(c.delta);
            if (run.Machine().m_InTransition)
                start = i;
        }
        EXPECT_EQ(c.expected, start) << c.exitTime << " gated " << c.gated;
    }
}

TEST(StateMachine, WrappedExitTimesAndTheirOvershoot)
{
    // From 0.95 to 1.05: 1.0 holds with 0.05 over, 0.02 with 0.03 over, 0.9 does not hold. The
    // overshoot shows as the destination's start: offset + overshoot x 1 s / 1 s.
    struct Case
    {
        float exitTime;
        bool holds;
        float destinationTime;
    };
    for (const Case& c : {Case{1.0f, true, 0.05f}, Case{0.02f, true, 0.03f}, Case{0.9f, false, 0.0f}})
    {
        // A duration of 0.5 outlasts an overshoot of at most 0.05, so B is still the next state
        // and its time can be read from m_NextTime.
        ControllerRun run(OneLayer({ClipState("A", 1, {ExitTransition(1, c.exitTime, 0.5f)}), ClipState("B", 2)}));
        run.Machine().m_CurrentStatePreviousTime = 0.95f;
        run.Step(0.1f);
        EXPECT_EQ(c.holds, run.Machine().m_InTransition) << c.exitTime;
        if (c.holds)
        {
            EXPECT_NEAR(c.destinationTime, run.Output().m_NextTime, 1e-5f) << c.exitTime;
        }
    }
}

TEST(StateMachine, OvershootOffsetAndDurationSetTheDestinationsStart)
{
    // 2 s state into a 4 s state; exit 0.9 crossed by 0.1: time 0.4 into the transition and
    // the destination at 0.2 + 0.1 x 2 / 4.
    ControllerRun run(OneLayer({ClipState("A", 1, {ExitTransition(1, 0.9f, 0.25f, 0.2f)}), ClipState("B", 2)}), {2.0f, 4.0f});
    // 0.4 s of a 2 s state is 0.2, so the step runs from 0.8 to 1.0 and passes 0.9 by 0.1, which
    // is 0.2 s. The duration 0.25 is a share of the source state, 0.5 s, and 0.2 / 0.5 gives the
    // transition time 0.4. In the 4 s destination the same 0.2 s is 0.05, added to the offset 0.2.
    run.Machine().m_CurrentStatePreviousTime = 0.8f;
    run.Step(0.4f);
    ASSERT_TRUE(run.Machine().m_InTransition);
    EXPECT_NEAR(0.4f, run.Machine().m_TransitionTime, 1e-5f);
    EXPECT_NEAR(0.4f, run.Output().m_BlendFactor, 1e-5f);
    EXPECT_NEAR(0.25f, run.Output().m_NextTime, 1e-5f);
    EXPECT_FLOAT_EQ(4.0f, run.Machine().m_NextStateDuration);

    // Duration 0 completes in the evaluation that starts it.
    ControllerRun instant(OneLayer({ClipState("A", 1, {ExitTransition(1, 0.5f)}), ClipState("B", 2)}));
    instant.Step(0.6f);
    EXPECT_FALSE(instant.Machine().m_InTransition);
    EXPECT_EQ(1u, instant.Machine().m_CurrentStateIndex);
    EXPECT_EQ(1.0f, instant.Output().m_BlendFactor);
}

TEST(StateMachine, SelfTransitionsAreSkippedAndInterruptionsFollowTheirIdentifiers)
{
    animatorbuilder::Controller description = OneLayer(
        {ClipState("A", 1, {ParameterTransition(1, kConditionIf, "a")}), ClipState("B", 2), ClipState("C", 3)},
        {{"a", kBoolType}, {"s", kBoolType}});
    // Both wait for the same bool, so list order decides between them. Identifiers count state
    // transitions from 0 and any-state ones from 20000; had the first been accepted, the
    // identifier would read 20000.
    description.stateMachines[0].anyState = {ParameterTransition(0, kConditionIf, "s"), ParameterTransition(2, kConditionIf, "s")};
    description.stateMachines[0].anyState[1].duration = 0.5f;
    ControllerRun run(description);
    run.SetBool("s", true);
    run.Step(0.1f);
    // Any-state 0 leads back to A without permission: passed over; any-state 1 starts.
    EXPECT_EQ(20001u, run.Machine().m_TransitionId);
    EXPECT_EQ(2u, run.Machine().m_NextStateIndex);

    // During transition 3 (non-atomic) the state's transitions 0..2 and every any-state
    // transition may interrupt; 3 and up may not. During any-state 20002 only 0 and 1 may.
    struct Case
    {
        uint32_t running;
        uint32_t candidate; // a state transition index, or 20000 + an any-state index
        bool interrupts;
    };
    // Any-state transitions rank before the state's own, so 20003 cuts into 3 but 0 does not cut
    // into 20002. Within one kind the lower index ranks first, and a running transition does not
    // interrupt itself.
    const Case cases[] = {{3, 2, true}, {3, 3, false}, {3, 4, false}, {3, 20003, true}, {20002, 20001, true},
                          {20002, 20002, false}, {20002, 0, false}};
    for (const Case& c : cases)
    {
        animatorbuilder::Controller table = OneLayer({}, {{"go", kBoolType}});
        State a = ClipState("A", 1);
        for (uint32_t t = 0; t < 5; ++t)
        {
            // The candidate alone waits for "go"; the others wait for "never", which stays unset,
            // so an interruption can have just one cause. 1 + t % 2 alternates between B and C and
            // never leads back to A.
            Transition transition = ParameterTransition(1 + t % 2, kConditionIf, c.candidate == t ? "go" : "never");
            transition.atomic = false;
            // 10 s against a step of 0.1 s: nothing completes, so the identifier read afterwards
            // belongs to a transition still running.
            transition.duration = 10.0f;
            a.transitions.push_back(transition);
        }
        table.parameters.push_back({"never", kBoolType});
        table.stateMachines[0].states = {a, ClipState("B", 2), ClipState("C", 3)};
        for (uint32_t t = 0; t < 5; ++t)
        {
            Transition transition = ParameterTransition(1 + t % 2, kConditionIf, c.candidate == 20000 + t ? "go" : "never");
            transition.atomic = false;
            transition.duration = 10.0f;
            table.stateMachines[0].anyState.push_back(transition);
        }
        ControllerRun interrupted(table);
        StateMachineMemory& m = interrupted.Machine();
        // Puts the machine in the middle of the chosen transition by hand, so either kind can be
        // the running one without first meeting its conditions.
        m.m_InTransition = true;
        m.m_TransitionId = c.running;
        m.m_NextStateIndex = 1;
        m.m_TransitionDuration = 10.0f;
        interrupted.SetBool("go", true);
        interrupted.Step(0.1f);
        EXPECT_EQ(c.interrupts, m.m_InInterruptedTransition) << c.running << " by " << c.candidate;
        EXPECT_EQ(c.interrupts ? c.candidate : c.running, m.m_TransitionId) << c.running << " by " << c.candidate;
    }
}

TEST(StateMachine, TriggersAreConsumedWhenTheirTransitionCompletes)
{
    Transition transition = ParameterTransition(1, kConditionIf, "jump");
    transition.duration = 0.5f;
    transition.atomic = false;
    // Listed first below, so its index 0 ranks before the jump's index 1 and it may interrupt.
    Transition interrupt = ParameterTransition(2, kConditionIf, "stop");
    ControllerRun run(OneLayer({ClipState("A", 1, {interrupt, transition}), ClipState("B", 2), ClipState("C", 3)},
                               {{"jump", kTriggerType}, {"stop", kBoolType}}));
    run.SetBool("jump", true);
    run.Step(0.1f);
    EXPECT_TRUE(run.Machine().m_InTransition);
    EXPECT_TRUE(run.GetBool("jump"));
    // 0.4 s in all, so the 0.5 s transition is still under way; the next 0.3 s takes it past its
    // end, and the trigger is cleared on arrival.
    run.Step(0.3f);
    EXPECT_TRUE(run.GetBool("jump"));
    run.Step(0.3f);
    EXPECT_EQ(1u, run.Machine().m_CurrentStateIndex);
    EXPECT_FALSE(run.GetBool("jump"));

    // Interrupted before completing: the trigger stays set.
    ControllerRun again(OneLayer({ClipState("A", 1, {interrupt, transition}), ClipState("B", 2), ClipState("C", 3)},
                                 {{"jump", kTriggerType}, {"stop", kBoolType}}));
    again.SetBool("jump", true);
    again.Step(0.1f);
    again.SetBool("stop", true);
    again.Step(0.1f);
    // The interrupting transition waits for a bool and makes C current. The jump never arrived at
    // B, so nothing consumed its trigger.
    again.Step(0.1f);
    EXPECT_EQ(2u, again.Machine().m_CurrentStateIndex);
    EXPECT_TRUE(again.GetBool("jump"));
}

// A condition that holds shows as state 1 being current after one step. Mismatches simply do not
// hold: Greater does not take the true flag as 1, If on a name the controller lacks is false, and
// modes 0 and 8 fail although count is 2.
TEST(StateMachine, ParameterConditionsByModeAndType)
{
    struct Case
    {
        uint32_t mode;
        const char* parameter;
        float threshold;
        bool holds;
    };
    // count holds 2, speed 0.5, flag true.
    const Case cases[] = {
        {kConditionEquals, "count", 2.0f, true},   {kConditionNotEqual, "count", 2.0f, false},
        {kConditionGreater, "count", 1.5f, true},  {kConditionLess, "speed", 0.25f, false},
        {kConditionGreater, "speed", 0.25f, true}, {kConditionGreater, "flag", 0.0f, false},
        {kConditionIf, "flag", 0.0f, true},        {kConditionIfNot, "flag", 0.0f, false},
        {kConditionEquals, "speed", 0.0f, false},  {kConditionIf, "missing", 0.0f, false},
        {0, "count", 0.0f, false},                 {8, "count", 0.0f, false},
    };
    for (const Case& c : cases)
    {
        // The values are given as parameter defaults, so the first step sees them without a Set
        // call.
        Parameter count{"count", kInt32Type}, speed{"speed", kFloatType}, flag{"flag", kBoolType};
        count.intValue = 2;
        speed.floatValue = 0.5f;
        flag.boolValue = true;
        ControllerRun run(OneLayer({ClipState("A", 1, {ParameterTransition(1, c.mode, c.parameter, c.threshold)}), ClipState("B", 2)},
                                   {count, speed, flag, {"other", kFloatType}}));
        run.Step(0.1f);
        EXPECT_EQ(c.holds, run.Machine().m_CurrentStateIndex == 1) << c.mode << " " << c.parameter;
    }
    // If on a float parameter whose index is past the bools fails instead of reading there.
    ControllerRun mismatched(OneLayer({ClipState("A", 1, {ParameterTransition(1, kConditionIf, "second")}), ClipState("B", 2)},
                                      {{"first", kFloatType}, {"second", kFloatType}, {"flag", kBoolType, 0, 0, true}}));
    // "second" is float number 1, while the single bool is number 0, so the index lies past the
    // end of the bool section.
    mismatched.Step(0.1f);
    EXPECT_EQ(0u, mismatched.Machine().m_CurrentStateIndex);
}

TEST(StateMachine, SpeedsDurationsAndRequests)
{
    // Speed -1: the same duration, leaves reversed. Speed 0 with motion: time stands, duration
    // infinite. Speed 0 without motion: duration 0, time grows in seconds.
    ControllerRun backwards(OneLayer({ClipState("A", 1, {}, -1.0f)}), {2.0f});
    backwards.Step(0.5f);
    EXPECT_FLOAT_EQ(2.0f, backwards.Machine().m_CurrentStateDuration);
    EXPECT_NEAR(0.25f, backwards.Output().m_CurrentTime, 1e-6f);
    EXPECT_TRUE(backwards.Output().m_CurrentMotionSets[0].m_Reverse[0]);

    Transition leave = ParameterTransition(1, kConditionIf, "go");
    ControllerRun stopped(OneLayer({ClipState("A", 1, {leave, ExitTransition(1, 0.5f)}, 0.0f), ClipState("B", 2)}, {{"go", kBoolType}}));
    // Time stands at 0.3, so the exit time 0.5 is not crossed however long the step; the bool
    // transition is the way out.
    stopped.Machine().m_CurrentStatePreviousTime = 0.3f;
    stopped.Step(0.5f);
    EXPECT_FLOAT_EQ(0.3f, stopped.Output().m_CurrentTime);
    EXPECT_TRUE(std::isinf(stopped.Machine().m_CurrentStateDuration));
    EXPECT_FALSE(stopped.Machine().m_InTransition);
    // Overshoot 0 from an infinite duration hands over no time (not 0 x infinity).
    stopped.SetBool("go", true);
    stopped.Step(0.5f);
    EXPECT_EQ(1u, stopped.Machine().m_CurrentStateIndex);
    EXPECT_FLOAT_EQ(0.0f, stopped.Machine().m_CurrentStatePreviousTime);

    State empty;
    empty.name = "Empty";
    empty.speed = 0.0f;
    ControllerRun still(OneLayer({empty}));
    still.Step(0.25f);
    still.Step(0.25f);
    EXPECT_EQ(0.0f, still.Machine().m_CurrentStateDuration);
    EXPECT_FLOAT_EQ(0.5f, still.Output().m_CurrentTime);

    // A request of state 0 sets the current state's time; a request by name transitions.
    ControllerRun requested(OneLayer({ClipState("A", 1), ClipState("B", 2)}), {2.0f, 2.0f});
    requested.input->m_GotoStateInfos[0] = {0, 0.75f, 0.0f, 0.0f, 0.0f};
    // The step uses up the request and lowers the flag, which is why the second request below
    // raises it again.
    requested.Machine().m_ActiveGotoState = true;
    requested.Step(0.5f);
    EXPECT_FALSE(requested.Machine().m_ActiveGotoState);
    EXPECT_NEAR(0.75f, requested.Output().m_CurrentTime, 1e-6f);
    // The previous time is laid back from the requested one by the length of the step: 0.75 - 0.5
    // s / 2 s = 0.5.
    EXPECT_NEAR(0.5f, requested.Output().m_CurrentPreviousTime, 1e-6f);
    // The state is named by the CRC-32 of its name, cast because the field is signed.
    requested.input->m_GotoStateInfos[0] = {int32_t(ComputeCRC32("B")), 0.5f, 0.0f, 0.0f, 0.0f};
    requested.Machine().m_ActiveGotoState = true;
    requested.Step(0.1f);
    EXPECT_EQ(1u, requested.Machine().m_CurrentStateIndex);
}

TEST(StateMachine, SynchronisedLayersShareTheTiming)
{
    // Base motion 2 s, synchronised motion 4 s at weight 0.5 counting for timing: 3 s.
    animatorbuilder::Controller description;
    State state;
    state.name = "Walk";
    state.motions = {Motion::Clip(1), Motion::Clip(2)};
    animatorbuilder::StateMachine machine;
    machine.states = {state};
    machine.motionSetCount = 2;
    description.stateMachines = {machine};
    // Both layers use state machine 0 and differ in motion set, weight and the flag that makes the
    // second count for timing. 2 s x 0.5 + 4 s x 0.5 = 3 s, and a step of 0.3 s is then 0.1 of the
    // state.
    description.layers = {{0, 0, 1.0f, false}, {0, 1, 0.5f, true}};
    ControllerRun run(description, {2.0f, 4.0f});
    run.Step(0.3f);
    EXPECT_FLOAT_EQ(3.0f, run.Machine().m_CurrentStateDuration);
    EXPECT_NEAR(0.1f, run.Output().m_CurrentTime, 1e-6f);
    EXPECT_EQ(1.0f, run.Machine().m_MotionSetAutoWeightArray[1]);

    // A state machine no layer owns takes no request and still hands its transitions' times over.
    animatorbuilder::Controller unowned = OneLayer({ClipState("A", 1, {ExitTransition(1, 0.5f, 0.0f, 0.25f)}), ClipState("B", 2)});
    unowned.layers[0].motionSet = 0;
    unowned.stateMachines.push_back(unowned.stateMachines[0]);
    ControllerRun second(unowned);
    second.Machine(1).m_ActiveGotoState = true;
    second.Step(0.6f);
    EXPECT_EQ(1u, second.Machine(1).m_CurrentStateIndex);
    // Offset 0.25 plus the overshoot 0.6 - 0.5 = 0.1, between two states of 1 s.
    EXPECT_NEAR(0.35f, second.Machine(1).m_CurrentStatePreviousTime, 1e-5f);
    EXPECT_FALSE(second.Machine(1).m_ActiveGotoState);
}
