// The third-person controller on the demo level's floor, with keys pressed in the started
// player's input manager.
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/character/ThirdPersonController.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/game/standard-assets/character/CharacterLevel.h"

namespace thirdpersontests
{
using namespace KyrelEngine;
using namespace StandardAssets;
namespace
{
class ThirdPerson : public CharacterLevelTest
{
protected:
    void SetUp() override
    {
        CharacterLevelTest::SetUp();
        GameObject* view = GameObject::New("Main View");
        m_Made.push_back(view);
        view->AddComponent("Camera");
        view->set_tag("MainCamera");
    }
    void TearDown() override
    {
        // Covers the four keys the tests press; a new key has to be added here or it stays down
        // for the next test.
        for (const char* key : {"w", "s", "space", "left shift"})
            GetInputManager().SetKeyState(StringToKey(key), false);
        GetInputManager().ResetInputAxes();
        CharacterLevelTest::TearDown();
    }
    ThirdPersonController* MakeController(float x, float y, float z)
    {
        GameObject* gameObject = GameObject::New("Third Person");
        m_Made.push_back(gameObject);
        gameObject->transform()->set_position(At(x, y, z));
        // Goes on before the script, so that the script finds it on its object from the start.
        gameObject->AddComponent("CharacterController");
        return gameObject->AddComponent<ThirdPersonController>();
    }
    void Key(const char* key, bool down) { GetInputManager().SetKeyState(StringToKey(key), down); }
    // Runs until the controller stands, at most `limit` frames; the frames run or -1.
    int RunUntilGrounded(ThirdPersonController* controller, int limit)
    {
        // Counts from 1 and checks after each frame, so the result is the number of frames run. A
        // caller must test for more than 0 to reject the -1.
        for (int frame = 1; frame <= limit; ++frame)
        {
            Run(1);
            if (controller->IsGrounded())
                return frame;
        }
        return -1;
    }
    // Dropped from 3 up, jump pressed `framesBefore` frames before the landing frame found by a
    // first drop: whether it jumped again after landing.
    bool JumpsWhenPressedBefore(int framesBefore)
    {
        // Both drops start 4 high over the same floor, so the landing frame of this one holds for
        // the second, which falls 4 units beside it.
        ThirdPersonController* reference = MakeController(-20.0f, 4.0f, 20.0f);
        const int landing = RunUntilGrounded(reference, 100);
        // Leaves at least two falling frames before the press and also fails on -1. It is an
        // EXPECT because ASSERT cannot be used in a function that returns a value.
        EXPECT_GT(landing, framesBefore + 2);
        ThirdPersonController* controller = MakeController(-24.0f, 4.0f, 20.0f);
        // With a landing at frame 40 and 5 frames before it, 34 frames run here, the press falls
        // on frame 35, and the 8 frames after it end at 43, three past the landing.
        for (int frame = 1; frame < landing - framesBefore; ++frame)
            Run(1);
        Key("space", true);
        Run(1);
        // The key is down for a single frame, so a jump after landing can only come from the
        // remembered press.
        Key("space", false);
        for (int frame = 0; frame < framesBefore + 3; ++frame)
            Run(1);
        return controller->IsJumping();
    }
};

TEST_F(ThirdPerson, WalkingTrotsAfterThreeSecondsShiftRunsAndSlowingRestartsTheTrotTimer)
{
    ThirdPersonController* controller = MakeController(20.0f, 1.1f, 0.0f);
    ASSERT_GT(RunUntilGrounded(controller, 20), 0);
    Run(4);   // standing: the trot timer starts
    Key("w", true);
    // 100 frames are 2 s, still short of the three seconds after which walking becomes trotting.
    Run(100);
    EXPECT_EQ(controller->_characterState, CharacterState_Walking);
    EXPECT_NEAR(controller->GetSpeed(), 2.0f, 0.05f);
    Run(60);   // 3.2 s of walking
    EXPECT_EQ(controller->_characterState, CharacterState_Trotting);
    Run(40);
    EXPECT_NEAR(controller->GetSpeed(), 4.0f, 0.1f);
    Key("w", false);
    int frames = 0;
    // The count ends the wait after 100 frames if the speed never drops.
    while (controller->GetSpeed() >= 0.6f && frames++ < 100)
        Run(1);
    // The loop stops in the first frame below 0.6, so a timer restarted in that frame equals the
    // current time.
    EXPECT_FLOAT_EQ(controller->walkTimeStart, Now()) << "below 0.6 the trot timer restarts";
    Key("w", true);
    // Only 0.2 s after the restart; with the old timer the character would trot at once.
    Run(10);
    EXPECT_EQ(controller->_characterState, CharacterState_Walking);
    Key("left shift", true);
    // At once: on the next frame that stands on the ground.
    for (int frame = 0; frame < 3 && controller->_characterState != CharacterState_Running; ++frame)
        Run(1);
    EXPECT_EQ(controller->_characterState, CharacterState_Running);
    // The speed eases towards its target, so 0.8 s pass before it is compared.
    Run(40);
    EXPECT_NEAR(controller->GetSpeed(), 6.0f, 0.1f);
}

TEST_F(ThirdPerson, AJumpPressed0_1SecondsBeforeLandingJumpsAnd0_2SecondsBeforeDoesNot)
{
    EXPECT_TRUE(JumpsWhenPressedBefore(5));
    // A fresh level for the second pair of drops, without the first controllers or their key
    // state. The calls stay paired, since the framework's own SetUp came before and its TearDown
    // follows.
    TearDown();
    SetUp();
    EXPECT_FALSE(JumpsWhenPressedBefore(10));
}

TEST_F(ThirdPerson, TwoJumpsNeverStartWithin0_05Seconds)
{
    ThirdPersonController* controller = MakeController(20.0f, 1.1f, 4.0f);
    ASSERT_GT(RunUntilGrounded(controller, 20), 0);
    // The press time is written directly and no frame runs between the calls, so the clock stands
    // still and the second attempt comes 0 s after the first.
    controller->lastJumpButtonTime = Now();
    controller->ApplyJumping();
    EXPECT_TRUE(controller->IsJumping());
    EXPECT_GT(controller->verticalSpeed, 4.0f);
    // Zeroed so that a second jump would show as a new upward speed.
    controller->verticalSpeed = 0.0f;
    controller->lastJumpButtonTime = Now();
    controller->ApplyJumping();
    EXPECT_EQ(controller->verticalSpeed, 0.0f) << "the second press within 0.05 s";
    // Moves only the last jump back beyond the 0.05 s; the press stays current, so the repeat
    // interval alone decides the outcome.
    controller->lastJumpTime = Now() - 0.06f;
    controller->ApplyJumping();
    EXPECT_GT(controller->verticalSpeed, 4.0f);
}

TEST_F(ThirdPerson, PullingBackMovesBackwardsAndWithoutClipsItMovesUnanimated)
{
    // Must exist before the controller is made, because the missing clips are reported while the
    // component is being added.
    ConsoleCapture console;
    ThirdPersonController* controller = MakeController(20.0f, 1.1f, -4.0f);
    EXPECT_EQ(controller->_animation, nullptr);
    EXPECT_NE(console.Text().find("No idle animation found. Turning off animations."), std::string::npos) << console.Text();
    Run(5);
    const Vector3 start = Position(controller);
    EXPECT_FALSE(controller->IsMovingBackwards());
    Key("s", true);
    Run(20);
    EXPECT_TRUE(controller->IsMovingBackwards());
    EXPECT_TRUE(controller->IsMoving());
    EXPECT_GT(Vector3::Distance(Position(controller), start), 0.3f) << "moves with animations off";
    // Called directly; its effect here is the tag checked next.
    controller->Reset();
    EXPECT_EQ(std::string("Player"), TalvexStringToUtf8(controller->gameObject()->tag()));
}
} // namespace
} // namespace thirdpersontests
