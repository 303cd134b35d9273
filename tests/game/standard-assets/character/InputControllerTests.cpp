// The motor's input controllers with keys pressed in the started player's input manager.
#include <cmath>
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"
#include "game/standard-assets/character/InputControllers.h"
#include "game/standard-assets/character/ScriptVectors.h"
#include "scripting/engine/Camera.h"
#include "tests/game/standard-assets/character/CharacterLevel.h"

namespace inputcontrollertests
{
using namespace KyrelEngine;
using namespace StandardAssets;
namespace
{
// Key states live in the player's input manager and outlast a test, so this fixture undoes them
// before the base fixture takes the level down.
class InputControllers : public CharacterLevelTest
{
protected:
    void TearDown() override
    {
        // Has to include the keys a test here passes to Hold; one left down would steer the next
        // test's character.
        for (const char* key : {"w", "a", "s", "d", "space"})
            GetInputManager().SetKeyState(StringToKey(key), false);
        // The axes rise gradually, so releasing the keys alone would leave a remaining deflection
        // behind.
        GetInputManager().ResetInputAxes();
        CharacterLevelTest::TearDown();
    }
    void Hold(const char* key) { GetInputManager().SetKeyState(StringToKey(key), true); }
};

TEST_F(InputControllers, DiagonalKeysGiveADirectionOfLengthOneAndTheJumpButtonJumps)
{
    CharacterMotor* motor = MakeCharacter(20.0f, 1.0f, 0.0f);
    FPSInputController* input = motor->gameObject()->AddComponent<FPSInputController>();
    // No frame has run yet, so the motor is already looked up while the component is being added.
    ASSERT_EQ(input->motor, motor);
    // A yaw of 90 degrees carries forward from +z to +x and right from +x to -z, which gives the
    // two expected signs below.
    motor->transform()->set_rotation(Quaternion::Euler(0.0f, 90.0f, 0.0f));
    Hold("w");
    Hold("d");
    Run(30);   // the keyboard axes rise to 1 in a third of a second
    // Two full axes make (1, 0, 1), of length 1.414, so a length of 1 shows that diagonals are not
    // faster.
    EXPECT_NEAR(Vector3::Magnitude(motor->inputMoveDirection), 1.0f, 1e-4f);
    // Relative to the character's facing: forward (+x after the turn) and right (-z).
    EXPECT_NEAR(motor->inputMoveDirection.x, std::sqrt(0.5f), 1e-3f);
    EXPECT_NEAR(motor->inputMoveDirection.z, -std::sqrt(0.5f), 1e-3f);
    EXPECT_FALSE(motor->inputJump);
    Hold("space");
    // One frame is enough, as the button has no rise time like the axes.
    Run(1);
    EXPECT_TRUE(motor->inputJump);
}

TEST_F(InputControllers, WithoutAMainCameraOrAMotorTheUpdateRaisesTheNullReference)
{
    ASSERT_EQ(Camera::main(), nullptr);
    CharacterMotor* motor = MakeCharacter(20.0f, 1.0f, 10.0f);
    PlatformInputController* platform = motor->gameObject()->AddComponent<PlatformInputController>();
    // With start position 0, rfind matches only at the beginning, so 0 means that the raised text
    // starts with the exception's name.
    EXPECT_EQ(liveengine::RaisedBy([&] { platform->Update(); }).rfind("NullReferenceException", 0), 0u);
    GameObject* bare = GameObject::New("No Motor");
    m_Made.push_back(bare);
    FPSInputController* input = bare->AddComponent<FPSInputController>();
    EXPECT_EQ(input->motor, nullptr);
    EXPECT_EQ(liveengine::RaisedBy([&] { input->Update(); }).rfind("NullReferenceException", 0), 0u);
}

TEST_F(InputControllers, TheSquaredDeflectionShapesTheDirection)
{
    const struct
    {
        Vector3 axes;
        // The length is cut to 1 and then squared: 0.5 gives 0.25, (1, 0, 1) has 1.414 and gives
        // 1, (0.3, 0, 0.4) has 0.5 and gives 0.25. Zero axes must come out as zero and not as a
        // division by zero.
        float length;
    } cases[] = {{{0.5f, 0.0f, 0.0f}, 0.25f}, {{1.0f, 0.0f, 1.0f}, 1.0f}, {{0.0f, 0.0f, 0.0f}, 0.0f}, {{0.3f, 0.0f, 0.4f}, 0.25f}};
    for (const auto& c : cases)
        EXPECT_NEAR(Vector3::Magnitude(ShapeMoveInput(c.axes)), c.length, 1e-5f) << c.axes.x << ", " << c.axes.z;
}

TEST_F(InputControllers, ThePlatformControllerTurnsSixDegreesAFrameAt360DegreesASecond)
{
    // A main camera looking down at the level at 30 degrees.
    GameObject* view = GameObject::New("Main View");
    m_Made.push_back(view);
    view->AddComponent("Camera");
    view->set_tag("MainCamera");
    view->transform()->set_rotation(Quaternion::Euler(30.0f, 0.0f, 0.0f));
    ASSERT_NE(Camera::main(), nullptr);
    CharacterMotor* motor = MakeCharacter(-20.0f, 1.0f, -20.0f);
    PlatformInputController* input = motor->gameObject()->AddComponent<PlatformInputController>();
    Transform* transform = motor->transform();
    liveengine::RunFrames(3, 1.0 / 60.0);
    EXPECT_FLOAT_EQ(Vector3::Angle(transform->forward(), Vector3::forward()), 0.0f) << "no input: no turn";
    Hold("w");
    // Half a second, longer than the axes need to reach 1, so the direction no longer changes
    // while turns are measured.
    liveengine::RunFrames(30, 1.0 / 60.0);
    const Vector3 direction = Vector3_Normalize(motor->inputMoveDirection);
    ASSERT_NEAR(direction.y, 0.0f, 1e-3f) << "the camera's up tilted onto the ground";
    // Face 90 degrees away from the input and count the turns.
    transform->set_rotation(Quaternion::LookRotation(Vector3::Cross(Vector3::up(), direction)));
    float before = Vector3::Angle(transform->forward(), direction);
    // Ten frames of 360 / 60 = 6 degrees use up 60 of the 90, so no measured frame is cut short by
    // arriving.
    for (int frame = 0; frame < 10; ++frame)
    {
        liveengine::RunFrames(1, 1.0 / 60.0);
        const float after = Vector3::Angle(transform->forward(), direction);
        EXPECT_NEAR(before - after, 6.0f, 0.05f) << "frame " << frame;
        before = after;
    }
    // The remaining 30 degrees need five frames; the others would show an overshoot.
    liveengine::RunFrames(20, 1.0 / 60.0);
    EXPECT_NEAR(Vector3::Angle(transform->forward(), direction), 0.0f, 0.05f) << "lands on the input direction";
    EXPECT_TRUE(input->autoRotate);
}
} // namespace
} // namespace inputcontrollertests
