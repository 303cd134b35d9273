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
class InputControllers : public CharacterLevelTest
{
protected:
    void TearDown() override
    {
        for (const char* key : {"w", "a", "s", "d", "space"})
            GetInputManager().SetKeyState(StringToKey(key), false);
        GetInputManager().ResetInputAxes();
        CharacterLevelTest::TearDown();
    }
    void Hold(const char* key) { GetInputManager().SetKeyState(StringToKey(key), true); }
};

TEST_F(InputControllers, DiagonalKeysGiveADirectionOfLengthOneAndTheJumpButtonJumps)
{
    CharacterMotor* motor = MakeCharacter(20.0f, 1.0f, 0.0f);
    FPSInputController* input = GameObject_AddComponent<FPSInputController>(Component_get_gameObject(motor));
    ASSERT_EQ(input->motor, motor);
    Transform_set_rotation(Component_get_transform(motor), Quaternion_Euler(0.0f, 90.0f, 0.0f));
    Hold("w");
    Hold("d");
    Run(30);   // the keyboard axes rise to 1 in a third of a second
    EXPECT_NEAR(Vector3_Magnitude(motor->inputMoveDirection), 1.0f, 1e-4f);
    // Relative to the character's facing: forward (+x after the turn) and right (-z).
    EXPECT_NEAR(motor->inputMoveDirection.x, std::sqrt(0.5f), 1e-3f);
    EXPECT_NEAR(motor->inputMoveDirection.z, -std::sqrt(0.5f), 1e-3f);
    EXPECT_FALSE(motor->inputJump);
    Hold("space");
    Run(1);
    EXPECT_TRUE(motor->inputJump);
}

TEST_F(InputControllers, WithoutAMainCameraOrAMotorTheUpdateRaisesTheNullReference)
{
    ASSERT_EQ(Camera_get_main(), nullptr);
    CharacterMotor* motor = MakeCharacter(20.0f, 1.0f, 10.0f);
    PlatformInputController* platform = GameObject_AddComponent<PlatformInputController>(Component_get_gameObject(motor));
    EXPECT_EQ(liveengine::RaisedBy([&] { platform->Update(); }).rfind("NullReferenceException", 0), 0u);
    GameObject* bare = GameObject_New(TalvexStringNew("No Motor"));
    m_Made.push_back(bare);
    FPSInputController* input = GameObject_AddComponent<FPSInputController>(bare);
    EXPECT_EQ(input->motor, nullptr);
    EXPECT_EQ(liveengine::RaisedBy([&] { input->Update(); }).rfind("NullReferenceException", 0), 0u);
}

TEST_F(InputControllers, TheSquaredDeflectionShapesTheDirection)
{
    const struct
    {
        Vector3 axes;
        float length;
    } cases[] = {{{0.5f, 0.0f, 0.0f}, 0.25f}, {{1.0f, 0.0f, 1.0f}, 1.0f}, {{0.0f, 0.0f, 0.0f}, 0.0f}, {{0.3f, 0.0f, 0.4f}, 0.25f}};
    for (const auto& c : cases)
        EXPECT_NEAR(Vector3_Magnitude(ShapeMoveInput(c.axes)), c.length, 1e-5f) << c.axes.x << ", " << c.axes.z;
}

TEST_F(InputControllers, ThePlatformControllerTurnsSixDegreesAFrameAt360DegreesASecond)
{
    // A main camera looking down at the level at 30 degrees.
    GameObject* view = GameObject_New(TalvexStringNew("Main View"));
    m_Made.push_back(view);
    GameObject_AddComponent(view, TalvexStringNew("Camera"));
    GameObject_set_tag(view, TalvexStringNew("MainCamera"));
    Transform_set_rotation(GameObject_get_transform(view), Quaternion_Euler(30.0f, 0.0f, 0.0f));
    ASSERT_NE(Camera_get_main(), nullptr);
    CharacterMotor* motor = MakeCharacter(-20.0f, 1.0f, -20.0f);
    PlatformInputController* input = GameObject_AddComponent<PlatformInputController>(Component_get_gameObject(motor));
    Transform* transform = Component_get_transform(motor);
    liveengine::RunFrames(3, 1.0 / 60.0);
    EXPECT_FLOAT_EQ(Vector3_Angle(Transform_get_forward(transform), Vector3_get_forward()), 0.0f) << "no input: no turn";
    Hold("w");
    liveengine::RunFrames(30, 1.0 / 60.0);
    const Vector3 direction = Vector3_Normalize(motor->inputMoveDirection);
    ASSERT_NEAR(direction.y, 0.0f, 1e-3f) << "the camera's up tilted onto the ground";
    // Face 90 degrees away from the input and count the turns.
    Transform_set_rotation(transform, Quaternion_LookRotation(Vector3_Cross(Vector3_get_up(), direction)));
    float before = Vector3_Angle(Transform_get_forward(transform), direction);
    for (int frame = 0; frame < 10; ++frame)
    {
        liveengine::RunFrames(1, 1.0 / 60.0);
        const float after = Vector3_Angle(Transform_get_forward(transform), direction);
        EXPECT_NEAR(before - after, 6.0f, 0.05f) << "frame " << frame;
        before = after;
    }
    liveengine::RunFrames(20, 1.0 / 60.0);
    EXPECT_NEAR(Vector3_Angle(Transform_get_forward(transform), direction), 0.0f, 0.05f) << "lands on the input direction";
    EXPECT_TRUE(input->autoRotate);
}
} // namespace
} // namespace inputcontrollertests
