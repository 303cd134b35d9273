// The character motor on the character demo's level in the started player, its inputs set as
// the input controllers set them.
#include <cmath>
#include <algorithm>
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Talvex/Serialization/ScriptSerialization.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "game/standard-assets/character/ScriptVectors.h"
#include "tests/game/standard-assets/character/CharacterLevel.h"

namespace motortests
{
using namespace KyrelEngine;
using namespace StandardAssets;
namespace
{
// The capsule's centre stands 1 above the surface under it.
constexpr float kStandingHeight = 1.0f;

// Helpers that step the motor frame by frame and watch its state or the message counts. They set
// inputJump before a frame and read the results after it, so a press counts from the frame it was
// set for.
class Motor : public CharacterLevelTest
{
protected:
    // Runs frames until the character is grounded again, at most `limit`; the frames run.
    int RunUntilGrounded(CharacterMotor* motor, int limit)
    {
        // The check follows the frame, so a character that is already grounded and stays so gives
        // 1, not 0.
        for (int frame = 1; frame <= limit; ++frame)
        {
            Run(1);
            if (motor->grounded)
                return frame;
        }
        // No landing within the limit. Callers test for a result above 0, which this fails.
        return -1;
    }
    // Drops a character from 3 above the floor, pressing jump from `pressAt` frames on; whether
    // it jumped within the frames after landing, and the landing frame.
    bool DropAndPress(int pressAt, int& landing)
    {
        // A centre at y 4 is 3 above the standing height of 1.
        CharacterMotor* motor = MakeCharacter(-20.0f, 4.0f, -20.0f);
        landing = -1;
        for (int frame = 0; frame < 80 && Counter()->jumps == 0; ++frame)
        {
            // A negative pressAt never presses, which gives a plain drop to measure the landing
            // frame. Otherwise the button stays down from pressAt on.
            motor->inputJump = pressAt >= 0 && frame >= pressAt;
            Run(1);
            // Looked at before the loop condition sees the jump, so the landing is recorded even
            // when the jump comes in the same frame.
            if (landing < 0 && Counter()->lands > 0)
                landing = frame;
            // Leaves the motor four frames after the landing in which a remembered press could
            // still turn into a jump.
            if (landing >= 0 && frame > landing + 3)
                break;
        }
        return Counter()->jumps > 0;
    }
    // The highest rise above the start over a jump, the button held for `held` frames.
    float JumpRise(CharacterMotor* motor, int held)
    {
        const float start = Position(motor).y;
        float top = start;
        for (int frame = 0; frame < 200; ++frame)
        {
            // With held at 1 the button is down for frame 0 only, a tap. With a number beyond 200
            // it is never released here, and inputJump is still true when the method returns.
            motor->inputJump = frame < held;
            Run(1);
            top = std::max(top, Position(motor).y);
            // The first three frames are passed over, because the character may still count as
            // grounded while it takes off and the loop would end with no rise measured.
            if (frame > 2 && motor->grounded)
                break;
        }
        return top - start;
    }
};

TEST_F(Motor, AtRestOnTheFloorItStaysGroundedWhereItStands)
{
    CharacterMotor* motor = MakeCharacter(0.0f, kStandingHeight, 0.0f);
    Run(3);
    // Taken after three frames, so the small drop onto the floor is not counted as drift.
    const Vector3 settled = Position(motor);
    for (int frame = 0; frame < 40; ++frame)
    {
        Run(1);
        ASSERT_TRUE(motor->grounded) << "frame " << frame;
    }
    EXPECT_NEAR(Position(motor).y, settled.y, 0.01f);
    EXPECT_NEAR(settled.y, kStandingHeight, 0.1f);
    EXPECT_EQ(Counter()->falls, 0);
    EXPECT_NEAR(motor->groundNormal.y, 1.0f, 1e-3f);
}

TEST_F(Motor, AJumpPressedUpTo0_2SecondsBeforeLandingJumpsOnLanding)
{
    int landing = -1;
    // The run without a press gives the frame of landing from which the later presses are counted
    // back. The fall is the same each time, so the frame is too.
    ASSERT_FALSE(DropAndPress(-1, landing));
    const int reference = landing;
    ASSERT_GT(reference, 10);
    // A new level and character bring the counts back to zero; DropAndPress would otherwise see
    // the earlier landing at once.
    TearDown();
    SetUp();
    // 7 frames of 0.02 s are 0.14 s, inside the 0.2 s for which a press is remembered. The 12
    // frames used below are 0.24 s, outside it.
    EXPECT_TRUE(DropAndPress(reference - 7, landing)) << "pressed 0.15 s before landing";
    EXPECT_EQ(landing, reference);
    TearDown();
    SetUp();
    EXPECT_FALSE(DropAndPress(reference - 12, landing)) << "pressed 0.25 s before landing";
}

TEST_F(Motor, ATapRisesTheBaseHeightAndAHeldJumpTheExtraHeightToo)
{
    CharacterMotor* motor = MakeCharacter(-20.0f, kStandingHeight, 20.0f);
    Run(5);
    EXPECT_NEAR(JumpRise(motor, 1), 1.0f, 0.1f);
    EXPECT_EQ(Counter()->jumps, 1);
    EXPECT_EQ(Counter()->lands, 1);
    EXPECT_FALSE(motor->IsJumping());
    // The tap has left the button up. These frames let the character rest again, so the second
    // rise is measured from the ground.
    Run(5);
    // The tap gave about 1.0, so about 4.1 of this rise comes from holding the button.
    EXPECT_NEAR(JumpRise(motor, 1000), 5.1f, 0.4f);
    EXPECT_EQ(Counter()->jumps, 2);
}

TEST_F(Motor, WalkingOffTheLedgeFallsOnceFromTheLedgeHeight)
{
    CharacterMotor* motor = MakeCharacter(12.0f, 3.0f + kStandingHeight, 12.0f);
    Run(5);
    ASSERT_TRUE(motor->grounded);
    motor->inputMoveDirection = Vector3{1.0f, 0.0f, 0.0f};
    // Read again before each frame, so after the loop it holds the height from just before the
    // frame that reported the fall. A motor that kept its push towards the ground would already be
    // lower than that.
    float onLedge = Position(motor).y;
    int frame = 0;
    for (; frame < 100 && Counter()->falls == 0; ++frame)
    {
        onLedge = Position(motor).y;
        Run(1);
    }
    ASSERT_EQ(Counter()->falls, 1);
    EXPECT_NEAR(Position(motor).y, onLedge, 0.05f) << "the push-down is taken back";
    EXPECT_GT(Position(motor).x, 14.5f);
    // 100 frames are 2 s, while falling 3 units at a gravity of 10 takes about 0.8 s.
    EXPECT_GT(RunUntilGrounded(motor, 100), 0);
    EXPECT_EQ(Counter()->falls, 1);
    EXPECT_EQ(Counter()->lands, 1);
    EXPECT_NEAR(Position(motor).y, kStandingHeight, 0.1f);
}

// Jumps from the platform moving along +x at 5 units per second; the horizontal speeds of the
// airborne frames.
struct AirSpeeds
{
    // Started beyond real speeds so that the first airborne frame sets both. If no frame were
    // airborne, they would keep these values and the speed checks would fail.
    float lowest = 1e9f, highest = -1e9f;
    int frames = 0;
};

class MotorOnPlatform : public Motor
{
protected:
    // Lets the platform carry the character for a while, taps jump, then records the motor's own x
    // speed until it lands. The platform keeps moving during the flight.
    AirSpeeds JumpFromPlatform(MovementTransferOnJump transfer)
    {
        // The distance the platform covers in one frame: 5 units per second for 0.02 s is 0.1.
        const float step = kCharacterDemoPlatformSpeed * 0.02f;
        float x = kCharacterDemoPlatform.centre[0] - 3.0f;
        Transform* platform = m_Platform->transform();
        // The platform is moved before the frame runs, so the motor's step in that frame sees it
        // in its new place.
        auto move = [&] {
            x += step;
            platform->set_position(At(x, kCharacterDemoPlatform.centre[1], kCharacterDemoPlatform.centre[2]));
            Run(1);
        };
        platform->set_position(At(x, kCharacterDemoPlatform.centre[1], kCharacterDemoPlatform.centre[2]));
        CharacterMotor* motor = MakeCharacter(x, 2.5f + kStandingHeight, kCharacterDemoPlatform.centre[2]);
        motor->movingPlatform->movementTransfer = transfer;
        // Ten frames carry the platform 1 unit along, enough for the motor to take up its motion
        // before the jump.
        for (int frame = 0; frame < 10; ++frame)
            move();
        EXPECT_TRUE(motor->grounded);
        // Carried from its second frame, when it stands on the platform.
        EXPECT_NEAR(Position(motor).x, x - step, 0.05f) << "carried by the platform";
        AirSpeeds speeds;
        motor->inputJump = true;
        move();
        motor->inputJump = false;
        EXPECT_EQ(Counter()->jumps, 1);
        // The speed is read before the next move, so the frame of landing is not among the
        // samples. The limit of 150 frames, 3 s, ends the loop if the character never lands.
        while (!motor->grounded && speeds.frames < 150)
        {
            speeds.lowest = std::min(speeds.lowest, motor->movement->velocity.x);
            speeds.highest = std::max(speeds.highest, motor->movement->velocity.x);
            speeds.frames += 1;
            move();
        }
        EXPECT_TRUE(motor->grounded);
        return speeds;
    }
};

TEST_F(MotorOnPlatform, PermaTransferKeepsThePlatformsSpeedUntilLandingAndNoneKeepsNone)
{
    const AirSpeeds perma = JumpFromPlatform(MovementTransferOnJump_PermaTransfer);
    // Shows that there was a real flight. A rise of 1 at a gravity of 10 keeps the character up
    // for about 0.9 s, or 45 frames.
    EXPECT_GT(perma.frames, 20);
    EXPECT_NEAR(perma.lowest, kCharacterDemoPlatformSpeed, 0.25f);
    EXPECT_NEAR(perma.highest, kCharacterDemoPlatformSpeed, 0.25f);
    TearDown();
    SetUp();
    const AirSpeeds none = JumpFromPlatform(MovementTransferOnJump_None);
    EXPECT_GT(none.frames, 20);
    EXPECT_NEAR(none.lowest, 0.0f, 0.05f);
    EXPECT_NEAR(none.highest, 0.0f, 0.05f);
}

TEST_F(Motor, OnTheSteepSlopeItSlidesDownAtTheSlidingSpeed)
{
    // Above the slope at x -10, whose top there is at 14 + 4 tan 60.
    CharacterMotor* motor = MakeCharacter(-10.0f, 14.0f + 4.0f * std::tan(60.0f * 0.017453292f) + kStandingHeight + 0.5f, 0.0f);
    // Walking is held to 2, so a speed near slidingSpeed or below -5 along x can only come from
    // the slide.
    motor->movement->maxForwardSpeed = 2.0f;
    ASSERT_GT(RunUntilGrounded(motor, 60), 0);
    // 0.7 s on the slope for the speed to build up to the sliding speed.
    Run(35);
    ASSERT_TRUE(motor->grounded);
    EXPECT_TRUE(motor->IsSliding());
    EXPECT_TRUE(motor->TooSteep());
    EXPECT_NEAR(Vector3::Magnitude(motor->movement->velocity), motor->sliding->slidingSpeed, 1.5f);
    EXPECT_LT(motor->movement->velocity.x, -5.0f) << "downhill";
    EXPECT_NEAR(motor->movement->velocity.z, 0.0f, 0.1f);
    // No frame runs after this, so IsSliding has to look at the setting when it is called. The
    // ground is as steep as before.
    motor->sliding->enabled = false;
    EXPECT_FALSE(motor->IsSliding());
}

TEST_F(Motor, ACeilingEndsTheExtraLift)
{
    CharacterMotor* motor = MakeCharacter(kCharacterDemoCeiling.centre[0], kStandingHeight, kCharacterDemoCeiling.centre[2]);
    Run(5);
    const float start = Position(motor).y;
    motor->inputJump = true;
    int blocked = -1;
    for (int frame = 0; frame < 40 && blocked < 0; ++frame)
    {
        Run(1);
        // Frame 0 is left out because the flag may not be set until the jump has begun. After
        // that, the first frame with the flag down marks the end of the lift.
        if (frame > 0 && !motor->jumping->holdingJumpButton)
            blocked = frame;
    }
    EXPECT_GT(blocked, 0);
    // At the take-off speed of about 4.47 the head covers 1 unit in about 0.22 s, or 11 frames.
    EXPECT_LT(blocked, 20) << "the head meets the ceiling 1 unit up";
    // The button was not released, so the lift was ended by the ceiling and not by the input.
    EXPECT_TRUE(motor->inputJump);
    // The same held button in the open rises about 5.1.
    EXPECT_LT(Position(motor).y - start, 1.1f);
}

TEST_F(Motor, MaxSpeedInDirectionIsAnEllipseOfTheThreeSpeeds)
{
    CharacterMotor* motor = MakeCharacter(20.0f, kStandingHeight, -20.0f);
    motor->movement->maxForwardSpeed = 10.0f;
    motor->movement->maxSidewaysSpeed = 5.0f;
    motor->movement->maxBackwardsSpeed = 3.0f;
    // For the direction (1, 0, 1) the point on the ellipse has x = z with x²/25 + z²/100 = 1, so x
    // is 4.47 and the length 6.32. Backwards takes the speed of 3 in place of 10, a zero direction
    // gives 0, and the last case shows that y plays no part.
    const struct
    {
        Vector3 direction;
        float speed;
    } cases[] = {
        {{1.0f, 0.0f, 1.0f}, 6.32f}, {{0.0f, 0.0f, 0.0f}, 0.0f}, {{0.0f, 0.0f, 1.0f}, 10.0f},
        {{0.0f, 0.0f, -1.0f}, 3.0f}, {{1.0f, 0.0f, 0.0f}, 5.0f}, {{0.0f, 7.0f, 2.0f}, 10.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(motor->MaxSpeedInDirection(c.direction), c.speed, 0.005f) << c.direction.x << " " << c.direction.y << " " << c.direction.z;
    // The speed that just reaches a height is the root of 2 * height * gravity, so 20 for a height
    // of 1 means a gravity of 10.
    EXPECT_FLOAT_EQ(motor->CalculateJumpVerticalSpeed(1.0f), std::sqrt(20.0f));
    EXPECT_FLOAT_EQ(motor->GetMaxAcceleration(true), 30.0f);
    EXPECT_FLOAT_EQ(motor->GetMaxAcceleration(false), 20.0f);
}

// With the motor stepping in Update and the time scale at 0 a step has no time: it moves nothing
// and keeps the velocity (dividing by the frame time made it NaN for good).
TEST_F(Motor, AStepWithoutTimeMovesNothingAndKeepsTheVelocity)
{
    CharacterMotor* motor = MakeCharacter(-20.0f, kStandingHeight, 0.0f);
    // Update is still called while time stands still, so the motor really takes steps of zero
    // length.
    motor->useFixedUpdate = false;
    Run(5);
    motor->inputMoveDirection = Vector3{1.0f, 0.0f, 0.0f};
    Run(5);
    const Vector3 velocity = motor->movement->velocity;
    const Vector3 position = Position(motor);
    // Without a real speed the comparison below would also hold for a motor that had reset its
    // velocity to zero.
    ASSERT_GT(velocity.x, 0.5f);
    TalvexICall::KyrelEngine_Time::set_timeScale(0.0f);
    Run(3);
    EXPECT_FALSE(std::isnan(motor->movement->velocity.x));
    EXPECT_FLOAT_EQ(motor->movement->velocity.x, velocity.x);
    EXPECT_NEAR(Position(motor).x, position.x, 1e-4f);
    TalvexICall::KyrelEngine_Time::set_timeScale(1.0f);
    Run(3);
    EXPECT_GT(Position(motor).x, position.x + 0.05f) << "walks on once time runs";
}

TEST_F(Motor, SetVelocityLeavesTheGroundAndTellsTheObject)
{
    CharacterMotor* motor = MakeCharacter(20.0f, kStandingHeight, 20.0f);
    Run(3);
    // The message requires a receiver: without one the engine reports it and the call carries on.
    motor->SetVelocity(Vector3{0.0f, 6.0f, 0.0f});
    // Checked before another frame runs: SetVelocity itself must clear the flag, or the next step
    // would treat the character as standing.
    EXPECT_FALSE(motor->grounded);
    EXPECT_FLOAT_EQ(motor->movement->velocity.y, 6.0f);
    Run(3);
    // Three frames from a speed of 6, less 0.2 a frame for gravity, rise about 0.34.
    EXPECT_GT(Position(motor).y, kStandingHeight + 0.2f);
}
} // namespace
} // namespace motortests


namespace motortests
{
namespace
{
// Stores the script fields of an object as bytes in memory, the counterpart of ReadFields. The
// field list comes from the object's own class, so the motor's registered fields decide what is
// written.
DynamicArray<uint8_t> WriteFields(TalvexObject* object)
{
    DynamicArray<uint8_t> bytes;
    MemoryCacherWrite cacher(bytes);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(cacher);
    TransferScriptFieldsWrite(transfer, object, GetScriptingObjectClass(object), nullptr);
    // The writer is cached, so it has to be completed before the bytes are returned; until then
    // the array may lack the last of them.
    EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    return bytes;
}

void ReadFields(TalvexObject* object, DynamicArray<uint8_t>& bytes)
{
    // The reader takes an array of blocks. The whole array is passed as a single block, so the
    // block size and the total size are both its length.
    uint8_t* block = bytes.data();
    MemoryCacherReadBlocks cacher(&block, bytes.size(), bytes.size());
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(cacher, 0, bytes.size());
    TransferScriptFieldsRead(transfer, object, GetScriptingObjectClass(object), nullptr);
    // The read must end exactly at the last byte. Stopping short or running over would mean that
    // reading and writing disagree on the layout.
    EXPECT_EQ(transfer.GetCachedReader().End(), bytes.size());
}

// The motor's settings travel with the component as nested records; its run-time state does not.
TEST_F(Motor, TheSettingsAreStoredAsNestedRecordsAndTheStateIsNot)
{
    CharacterMotor* source = MakeCharacter(24.0f, 1.0f, -24.0f);
    // The values set here and below differ from those of a new motor, so a read that did nothing
    // would be noticed.
    source->useFixedUpdate = false;
    source->movement->maxForwardSpeed = 3.0f;
    source->movement->velocity = Vector3{1.0f, 2.0f, 3.0f};
    source->jumping->baseHeight = 2.5f;
    source->movingPlatform->movementTransfer = MovementTransferOnJump_None;
    source->sliding->slidingSpeed = 9.0f;
    DynamicArray<uint8_t> bytes = WriteFields(source);
    CharacterMotor* copy = MakeCharacter(28.0f, 1.0f, -24.0f);
    ReadFields(copy, bytes);
    EXPECT_FALSE(copy->useFixedUpdate);
    // If the two motors shared one record, a change to one would alter the other, and the checks
    // below would pass without any data being read.
    EXPECT_NE(copy->movement, source->movement) << "a record of its own";
    EXPECT_FLOAT_EQ(copy->movement->maxForwardSpeed, 3.0f);
    EXPECT_FLOAT_EQ(copy->movement->velocity.x, 0.0f) << "state is not stored";
    EXPECT_FLOAT_EQ(copy->jumping->baseHeight, 2.5f);
    EXPECT_EQ(copy->movingPlatform->movementTransfer, MovementTransferOnJump_None);
    EXPECT_FLOAT_EQ(copy->sliding->slidingSpeed, 9.0f);
    // The curve is an object inside the nested record; it must still evaluate after the read,
    // giving no speed at 90 degrees.
    EXPECT_FLOAT_EQ(copy->movement->slopeSpeedMultiplier->Evaluate(90.0f), 0.0f);
}
} // namespace
} // namespace motortests
