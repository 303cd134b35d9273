// The animator drivers on an animator of the test controller: the rate-limited axes of the
// player control, the facial layer's weight, and the idle changer's one-shot flags.
#include <cmath>
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/mascot/AnimatorDrivers.h"
#include "game/standard-assets/mascot/MascotNames.h"
#include "tests/game/standard-assets/mascot/MascotFixture.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LiveEngine.h"

namespace animatordrivertests
{
using namespace KyrelEngine;
using namespace StandardAssets;
using namespace MascotNames;
// The script-facing classes over the engine's own of the same names.
using KyrelEngine::Animator;
using KyrelEngine::AnimationClip;
using KyrelEngine::GameObject;
using KyrelEngine::Object;
using KyrelEngine::Transform;
namespace
{
// The cast result is used unchecked, so the object must carry an animator, as those from
// MakeAnimated do.
float Parameter(GameObject* gameObject, const char* name)
{
    return TalvexCast<Animator>(gameObject->GetComponent<Animator>())->GetFloat(name);
}

TEST_F(MascotTest, PlayerControlRampsAnAxisJumpByATenthAFrame)
{
    // Exactly one axis is non-zero in each row, which lets the loop use v + h as the value of the
    // axis that ramps.
    const struct
    {
        const char* what;
        float v, h;
        bool vertical;   // which axis ramps
    } cases[] = {{"forward", 1.0f, 0.0f, true}, {"on the spot", 0.0f, 1.0f, false}, {"backward", -1.0f, 0.0f, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        GameObject* walker = MakeAnimated("Walker");
        // The component is added disabled, and the test makes the Start and Update calls itself,
        // so one loop turn is one step of the ramp.
        MocapPlayerControl* control = AddDisabled<MocapPlayerControl>(walker);
        control->MocapPlayerControl::Start();
        SetAxis(kVerticalAxis, c.v);
        SetAxis(kHorizontalAxis, c.h);
        // Ten frames reach the full value; the other three show that it stays there.
        for (int frame = 1; frame <= 13; ++frame)
        {
            control->Update();
            // Backward in frame 3: 0.3 x -1 = -0.3 for the axis, and a speed of 0.09, positive
            // because it is squared.
            const float ramp = std::fmin(0.1f * float(frame), 1.0f) * (c.v + c.h);
            if (c.vertical)
            {
                EXPECT_NEAR(control->lastV, ramp, 1e-5f) << frame;
                EXPECT_NEAR(Parameter(walker, kSpeedParameter), ramp * ramp, 1e-5f) << frame;
                EXPECT_FLOAT_EQ(Parameter(walker, kDirectionParameter), 0.0f);
            }
            else
            {
                // Turning on the spot is no speed.
                EXPECT_FLOAT_EQ(Parameter(walker, kSpeedParameter), 0.0f);
                EXPECT_NEAR(Parameter(walker, kDirectionParameter), ramp, 1e-5f) << frame;
            }
        }
        // The axes outlive the walker, so they are cleared before the next row starts from rest.
        SetAxis(kVerticalAxis, 0.0f);
        SetAxis(kHorizontalAxis, 0.0f);
    }
}

TEST_F(MascotTest, PlayerControlWithBothAxesSendsTheirSquaresAndFollowsFallsAtTheSameRate)
{
    GameObject* walker = MakeAnimated("Walker");
    MocapPlayerControl* control = AddDisabled<MocapPlayerControl>(walker);
    control->MocapPlayerControl::Start();
    // Both values are below the step of 0.1, so a single update reaches them: the speed is 0.0025
    // + 0.0064 = 0.0089.
    SetAxis(kVerticalAxis, 0.05f);
    SetAxis(kHorizontalAxis, 0.08f);
    control->Update();
    EXPECT_NEAR(Parameter(walker, kSpeedParameter), 0.05f * 0.05f + 0.08f * 0.08f, 1e-6f);
    EXPECT_NEAR(Parameter(walker, kDirectionParameter), 0.08f, 1e-6f);
    SetAxis(kVerticalAxis, -1.0f);
    control->Update();
    // One step down from 0.05 is 0.05 - 0.1 = -0.05; the axis does not jump to -1 on the change of
    // sign.
    EXPECT_NEAR(control->lastV, -0.05f, 1e-6f);
}

TEST_F(MascotTest, PlayerControlWithoutAnAnimatorLogsOnceAndRaisesEachUpdate)
{
    GameObject* bare = Make("Puppet Without Strings");
    MocapPlayerControl* control = AddDisabled<MocapPlayerControl>(bare);
    {
        ConsoleCapture capture;
        control->MocapPlayerControl::Start();
        EXPECT_TRUE(capture.Contains("Puppet Without Strings")) << capture.Text();
    }
    // Searching backwards from position 0 tests for a prefix, here the exception's type name. The
    // second round shows that the first failure switches nothing off.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(liveengine::RaisedBy([&] { control->Update(); }).rfind("NullReferenceException", 0), 0u);
}

TEST_F(MascotTest, FaceUpdateHoldsTheFaceLayerWhileTheButtonIsDownThenFadesByDelayWeight)
{
    // Each frame after the release scales the weight by 1 - delayWeight. With 0.5 it goes 1, 0.5,
    // 0.25, 0.125; with 0 it never fades, and with 1 it is gone in the first frame.
    const struct
    {
        float delayWeight;
        float after[3];   // the weight in the frames after the release
    } cases[] = {{0.0f, {1.0f, 1.0f, 1.0f}}, {0.5f, {0.5f, 0.25f, 0.125f}}, {1.0f, {0.0f, 0.0f, 0.0f}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.delayWeight);
        GameObject* face = MakeAnimated("Face");
        FaceUpdate* update = AddDisabled<FaceUpdate>(face);
        update->FaceUpdate::Start();
        update->delayWeight = c.delayWeight;
        update->Update();
        EXPECT_FLOAT_EQ(LayerWeight(face, 1), 0.0f);
        MouseButton(0, true);
        update->Update();
        EXPECT_FLOAT_EQ(LayerWeight(face, 1), 1.0f);
        MouseButton(0, false);
        EndInputFrame();
        for (float weight : c.after)
        {
            update->Update();
            EXPECT_FLOAT_EQ(LayerWeight(face, 1), weight);
        }
    }
}

TEST_F(MascotTest, FaceUpdateRaisesTheNullReferenceWithoutClipsOrAnimator)
{
    GameObject* face = MakeAnimated("Face");
    FaceUpdate* update = AddDisabled<FaceUpdate>(face);
    update->FaceUpdate::Start();
    EXPECT_EQ(liveengine::RaisedBy([&] { update->OnGUI(); }).rfind("NullReferenceException", 0), 0u);
    // An array with one unfilled slot gets past the missing array, and the null clip in it raises
    // in turn.
    update->animations = TalvexArrayNewOf<AnimationClip*>(1);
    EXPECT_EQ(liveengine::RaisedBy([&] { update->OnGUI(); }).rfind("NullReferenceException", 0), 0u);
    // Start gets through without an animator; the failure comes with the first Update.
    FaceUpdate* blind = AddDisabled<FaceUpdate>(Make("No Face"));
    blind->FaceUpdate::Start();
    EXPECT_EQ(liveengine::RaisedBy([&] { blind->Update(); }).rfind("NullReferenceException", 0), 0u);
}

class IdleChangerTest : public MascotTest
{
protected:
    // The actor enters the idle state before Start, so that idle is the state the changer compares
    // with from the beginning.
    IdleChanger* MakeChanger()
    {
        m_Actor = MakeAnimated("Idle Actor");
        Enter(m_Actor, kIdleState);
        IdleChanger* changer = AddDisabled<IdleChanger>(m_Actor);
        changer->IdleChanger::Start();
        return changer;
    }
    // One evaluation of the animator: a set flag takes it to the next state.
    void Evaluate() { ManagedAnimator(m_Actor)->Update(0.02f); }
    GameObject* m_Actor = nullptr;
};

TEST_F(IdleChangerTest, AFlagStaysSetUntilTheStateChangesThenClears)
{
    IdleChanger* changer = MakeChanger();
    Key("up", true);
    changer->Update();
    EndInputFrame();
    EXPECT_TRUE(Flag(m_Actor, kNextFlag));
    // The key press counted only in its own frame, and the animator is not evaluated in this loop.
    // The state therefore stays the same and nothing clears the flag.
    for (int i = 0; i < 3; ++i)
    {
        changer->Update();
        EXPECT_TRUE(Flag(m_Actor, kNextFlag));
    }
    Key("up", false);
    Evaluate();
    ASSERT_EQ(CurrentState(m_Actor), Animator::StringToHash(Literal<kLocomotionState>()));
    // The animator's step changes the state but does not clear the flag; that is done by the next
    // Update, when it finds a state other than the one it remembers.
    changer->Update();
    EXPECT_FALSE(Flag(m_Actor, kNextFlag));
    // The back key, the same way back; the new state is the one the next change is measured from.
    Key("down", true);
    changer->Update();
    EndInputFrame();
    Key("down", false);
    // An update with the key already up shows that the back flag, too, waits for the state change.
    changer->Update();
    EXPECT_TRUE(Flag(m_Actor, kBackFlag));
    Evaluate();
    ASSERT_EQ(CurrentState(m_Actor), Animator::StringToHash(Literal<kIdleState>()));
    changer->Update();
    EXPECT_FALSE(Flag(m_Actor, kBackFlag));
}

TEST_F(IdleChangerTest, TheJumpButtonHeldAsksForTheNextMotionEveryFrame)
{
    IdleChanger* changer = MakeChanger();
    Key("space", true);
    changer->Update();
    EndInputFrame();
    // The key is no longer newly pressed in this update, only held, which is enough for the jump
    // button.
    changer->Update();
    EXPECT_TRUE(Flag(m_Actor, kNextFlag));
    Evaluate();
    // Set by the button and cleared by the change in the same frame; set again the next.
    changer->Update();
    EXPECT_FALSE(Flag(m_Actor, kNextFlag));
    // The previous update took over the new state, so this one sees no change and the flag it sets
    // survives.
    changer->Update();
    EXPECT_TRUE(Flag(m_Actor, kNextFlag));
}

TEST_F(IdleChangerTest, RandomDrawsSetAFlagOnlyWhenAskedAndBeyondTheThreshold)
{
    // A threshold of 0 lets the draw through, while 1.5 lies above anything drawn. The first row
    // shows that even a threshold of 0 does nothing while _random is off.
    const struct
    {
        bool random;
        float threshold;
        bool setsOne;
    } cases[] = {{false, 0.0f, false}, {true, 0.0f, true}, {true, 1.5f, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.random << " " << c.threshold);
        m_Actor = MakeAnimated("Random Actor");
        Enter(m_Actor, kIdleState);
        IdleChanger* changer = AddDisabled<IdleChanger>(m_Actor);
        // Both fields must be set before Start, which is why MakeChanger, with its own call to
        // Start, is not used here.
        changer->_random = c.random;
        changer->_threshold = c.threshold;
        // The first draw comes as the coroutine starts.
        changer->IdleChanger::Start();
        // The draw decides which of the two flags is set, so either one counts.
        EXPECT_EQ(Flag(m_Actor, kNextFlag) || Flag(m_Actor, kBackFlag), c.setsOne);
    }
}
} // namespace
} // namespace animatordrivertests
