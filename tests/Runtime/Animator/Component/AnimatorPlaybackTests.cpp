// Script requests on a built animator: state changes into the layers' requests, state queries,
// layer weights and the parameters by identifier with their statuses.
#include <cmath>
#include <limits>
#include "Runtime/Animator/ControllerConstant.h"
#include "tests/Runtime/Animator/Component/AnimatorComponentSupport.h"

namespace animatortest
{
namespace
{
namespace ab = animatorbuilder;

// As a start time this means: leave the state alone if it is already playing, otherwise start it
// at 0.
const float kMinusInfinity = -std::numeric_limits<float>::infinity();

// The checksum is unsigned while the animator's calls take signed identifiers; the cast keeps the
// bits.
int32_t Hash(const char* name)
{
    return int32_t(stridex::ComputeCRC32(name));
}

ab::State PlayingState(const char* name)
{
    ab::State state;
    state.name = name;
    // A state has one motion per motion set. This is the one for set 0; ThreeLayers appends
    // another for set 1.
    state.motions = {ab::Motion::Clip(1)};
    return state;
}

// Layer 0 has no state machine; layer 1 plays "idle" and "walk"; layer 2 is synchronized to 1.
ab::Controller ThreeLayers()
{
    ab::Controller description;
    description.parameters = {{"speed", stridex::kFloatType}, {"jump", stridex::kTriggerType}, {"grounded", stridex::kBoolType},
                              {"count", stridex::kInt32Type}};
    ab::Layer none;
    // The all-ones index marks a layer without a state machine. The two other layers share the
    // single machine described below.
    none.stateMachine = 0xFFFFFFFFu;
    ab::Layer played;
    ab::Layer synced;
    // Being synchronized means running on the same machine with another motion set: the states are
    // those of layer 1, the motions come from set 1.
    synced.motionSet = 1;
    description.layers = {none, played, synced};
    ab::StateMachine machine;
    // The number of motion sets and the motions in each state have to agree, hence the second
    // motion added to both states below.
    machine.motionSetCount = 2;
    machine.states = {PlayingState("idle"), PlayingState("walk")};
    for (ab::State& state : machine.states)
        state.motions.push_back(ab::Motion::Clip(1));
    description.stateMachines = {machine};
    return description;
}

class AnimatorPlayback : public AnimatorTest
{
protected:
    void SetUp() override
    {
        AnimatorTest::SetUp();
        AnimationClip* clip = Keep(NewMuscleClip("still", 1.0f, {MoveCurve("", Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0f)}));
        // Two states times two motion sets make four clip slots, filled here with the same clip.
        controller = Keep(NewController(ThreeLayers(), {clip, clip, clip, clip}));
        animator = &AddAnimator(MakeObject("animated"), controller);
        // Request and Machine dereference the evaluation data unchecked, so a test must not go on
        // without memory.
        ASSERT_TRUE(animator->HasMemory());
    }
    // The reference points into the animator's memory and is valid until that is released, for
    // example by ClearBindings.
    stridex::animation::GotoStateInfo& Request(int layer) { return animator->GetEvaluationData().m_AvatarInput->m_GotoStateInfos[layer]; }
    stridex::animation::StateMachineMemory& Machine()
    {
        // Index 0 is the one machine that layers 1 and 2 share, not a layer index.
        return *animator->GetEvaluationData().m_AvatarMemory->m_ControllerMemory->m_StateMachineMemory[0];
    }

    AnimatorController* controller = nullptr;
    Animator* animator = nullptr;
};

TEST_F(AnimatorPlayback, StateRequestsGoToTheLayerThatHoldsTheStateAndReportWhatCannotBeServed)
{
    struct Case
    {
        const char* what;
        int layer;
        int32_t hash;
        float time;
        int requestedLayer; // -1: no request written
        float requestedTime;
        const char* log;
    };
    // Layer -1 asks for a search. "walk" skips layer 0 and lands in layer 1; "run" is found
    // nowhere, so the index stays invalid and a second message follows the first. With layer 1
    // given outright, "run" is stored without a lookup.
    const Case cases[] = {
        {"hash 0 without a layer targets layer 0, which has no state machine", -1, 0, 0.5f, -1, 0.0f, ""},
        {"the first layer holding the state, past one without a state machine", -1, Hash("walk"), 0.25f, 1, 0.25f, ""},
        {"the path hash names the state too", -1, Hash("Base Layer.walk"), 0.0f, 1, 0.0f, ""},
        {"a hash no layer holds", -1, Hash("run"), 0.0f, -1, 0.0f,
         "Animator.GotoState: State could not be found\nInvalid Layer Index\n"},
        {"a hash the layer does not hold waits for the evaluation", 1, Hash("run"), 0.5f, 1, 0.5f, ""},
        {"minus infinity on the playing state leaves it", 1, Hash("idle"), kMinusInfinity, -1, 0.0f, ""},
        {"minus infinity on another state starts it at 0", 1, Hash("walk"), kMinusInfinity, 1, 0.0f, ""},
        {"the layer count", 3, Hash("walk"), 0.0f, -1, 0.0f, "Invalid Layer Index\n"},
        {"a synchronized layer", 2, Hash("walk"), 0.0f, -1, 0.0f, "Calling Animator.GotoState on Synchronize layer\n"},
    };
    for (const Case& c : cases)
    {
        // Requests stay in memory until an evaluation takes them, so what one case wrote has to be
        // cleared before the next.
        for (int layer = 0; layer < 3; ++layer)
            Request(layer) = stridex::animation::GotoStateInfo();
        Machine().m_ActiveGotoState = false;
        ConsoleCapture capture;
        // No case runs an evaluation, so "idle" remains the playing state throughout. The two rows
        // with minus infinity depend on that.
        animator->GotoState(c.layer, c.hash, c.time, 0.3f, 0.0f);
        EXPECT_EQ(c.log, LoggedMessages(capture)) << c.what;
        // The flag belongs to the machine, not to a layer, and must be raised exactly when a
        // request was written.
        EXPECT_EQ(c.requestedLayer != -1, Machine().m_ActiveGotoState) << c.what;
        for (int layer = 0; layer < 3; ++layer)
        {
            const stridex::animation::GotoStateInfo& request = Request(layer);
            if (layer == c.requestedLayer)
            {
                // The hash is stored as it was passed: a request by path hash keeps the path hash
                // and is not turned into the name hash.
                EXPECT_EQ(c.hash, request.m_StateID) << c.what;
                EXPECT_EQ(c.requestedTime, request.m_NormalizedTime) << c.what;
                EXPECT_EQ(0.3f, request.m_TransitionDuration) << c.what;
            }
            else
                EXPECT_EQ(0, request.m_StateID) << c.what << " layer " << layer;
        }
    }
}

TEST_F(AnimatorPlayback, TheEvaluationPlaysARequestedState)
{
    // With a duration of 0 the next evaluation switches at once, so no transition is left to see
    // after it.
    animator->GotoState(-1, Hash("walk"), 0.0f, 0.0f, 0.0f);
    animator->Update(0.1f);
    AnimatorStateInfo info;
    ASSERT_TRUE(animator->GetAnimatorStateInfo(1, true, info));
    EXPECT_EQ(Hash("walk"), info.nameHash);
    EXPECT_EQ(Hash("Base Layer.walk"), info.pathHash);
    // The clip was built with looping on, which is the default of NewMuscleClip.
    EXPECT_EQ(1, info.loop);
    EXPECT_FALSE(animator->IsInTransition(1));

    // A cross-fade back: during it the next state is "idle".
    animator->GotoState(1, Hash("idle"), 0.0f, 0.5f, 0.0f);
    // Only 0.1 of the 0.5 fade has passed, so both states can still be queried: true asks for the
    // current one, false for the next.
    animator->Update(0.1f);
    ASSERT_TRUE(animator->IsInTransition(1));
    AnimatorStateInfo next;
    ASSERT_TRUE(animator->GetAnimatorStateInfo(1, false, next));
    EXPECT_EQ(Hash("idle"), next.nameHash);
    ASSERT_TRUE(animator->GetAnimatorStateInfo(1, true, info));
    EXPECT_EQ(Hash("walk"), info.nameHash);
}

TEST_F(AnimatorPlayback, LayerQueriesWithoutAStateMachineOrOutOfRange)
{
    AnimatorStateInfo info;
    // A marker value: if a failing query wrote to the record, the 7 would be gone.
    info.nameHash = 7;
    {
        ConsoleCapture capture;
        // Layer 0 exists, so having no state machine is an ordinary false without a message. Only
        // an index outside 0 to 2 is logged, as below.
        EXPECT_FALSE(animator->IsInTransition(0));
        EXPECT_FALSE(animator->GetAnimatorStateInfo(0, true, info));
        EXPECT_FALSE(animator->GetAnimatorStateInfo(1, false, info)) << "no next state outside a transition";
        EXPECT_EQ("", LoggedMessages(capture));
    }
    EXPECT_EQ(7, info.nameHash) << "a failed query leaves the record";
    ConsoleCapture capture;
    EXPECT_FALSE(animator->SetLayerWeight(3, 0.5f));
    EXPECT_FALSE(animator->GetAnimatorStateInfo(-1, true, info));
    EXPECT_EQ("Invalid Layer Index\nInvalid Layer Index\n", LoggedMessages(capture));
    EXPECT_TRUE(animator->SetLayerWeight(1, -2.5f));
    EXPECT_EQ(-2.5f, animator->GetEvaluationData().m_AvatarMemory->m_ControllerMemory->m_LayerWeights[1]) << "weights are not clamped";
}

// The steps build on each other: the 2.5 stored first is read again after the refused write, and
// the memory is released last because the earlier checks need it.
TEST_F(AnimatorPlayback, ParametersAnswerTheirStatus)
{
    float number = 9.0f;
    bool flag = false;
    EXPECT_EQ(kParameterDone, animator->SetFloatID(Hash("speed"), 2.5f));
    EXPECT_EQ(kParameterDone, animator->GetFloatID(Hash("speed"), number));
    EXPECT_EQ(2.5f, number);
    EXPECT_EQ(kParameterDone, animator->SetBoolID(Hash("jump"), true)) << "a trigger is a bool";
    EXPECT_EQ(kParameterDone, animator->GetBoolID(Hash("jump"), flag));
    EXPECT_TRUE(flag);
    EXPECT_EQ(kParameterDone, animator->ResetTrigger(Hash("jump")));
    EXPECT_EQ(kParameterDone, animator->GetBoolID(Hash("jump"), flag));
    EXPECT_FALSE(flag);
    EXPECT_EQ(kParameterDone, animator->GetBoolID(Hash("grounded"), flag));

    // Set to 9 again so that the 0 written on a type mismatch shows. A caller cannot count on its
    // old value surviving a failed read.
    number = 9.0f;
    EXPECT_EQ(kParameterTypeMismatch, animator->GetFloatID(Hash("count"), number));
    EXPECT_EQ(0.0f, number);
    EXPECT_EQ(kParameterTypeMismatch, animator->SetBoolID(Hash("speed"), true));
    EXPECT_EQ(kParameterNotFound, animator->SetFloatID(Hash("missing"), 1.0f));

    // A curve of the controller's clips drives "speed": scripts cannot set it.
    const stridex::animation::AnimationSet* set = animator->GetEvaluationBinding().m_AnimationSet;
    ASSERT_NE(nullptr, set);
    const int32_t index = stridex::FindValueIndex(controller->GetAsset()->m_Values.Get(), uint32_t(Hash("speed")));
    // The unsigned comparison also rejects a negative index, which would turn into a huge number.
    ASSERT_LT(uint32_t(index), set->m_ValueCount);
    // In this map -1 means that no curve drives the value, and an index of 0 or more means that
    // one does. Writing 0 imitates a driven parameter without needing such a clip.
    set->m_ParameterIndexMap[index] = 0;
    EXPECT_EQ(kParameterCurveDriven, animator->SetFloatID(Hash("speed"), 7.0f));
    // Reading a driven parameter is still allowed, and the 2.5 shows that the refused 7 was not
    // stored.
    EXPECT_EQ(kParameterDone, animator->GetFloatID(Hash("speed"), number));
    EXPECT_EQ(2.5f, number);
    set->m_ParameterIndexMap[index] = -1;

    // After this the parameter calls do not build the memory again; they report that there is
    // none.
    animator->ClearBindings();
    ConsoleCapture capture;
    EXPECT_EQ(kParameterNoMemory, animator->SetFloatID(Hash("speed"), 1.0f));
    EXPECT_FALSE(animator->ValidateLayerIndex(5)) << "silently without memory";
    // With memory this same request logs two messages, as in the table of state requests; without
    // it the call returns silently.
    animator->GotoState(-1, Hash("run"), 0.0f, 0.0f, 0.0f);
    EXPECT_EQ("", LoggedMessages(capture));
}
} // namespace
} // namespace animatortest
