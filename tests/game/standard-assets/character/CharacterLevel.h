#pragma once
// The character demo's level (tools/mkdata/CharacterDemo.h) built in the started player, away
// from the bundled level's objects, and characters on it: a character controller with the
// character motor and a listener that counts the motor's messages. Frames are the player's
// fixed steps of 0.02 s, one motor step each.
#include <gtest/gtest.h>
#include <string>
#include "game/standard-assets/character/CharacterMotor.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/Physics.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/TalvexContainers.h"
#include "tests/support/LiveEngine.h"
#include "tools/mkdata/CharacterDemo.h"

namespace characterlevel
{
// Counts the motor's fall, land and jump messages.
struct MotorMessageCounter : KyrelEngine::TalvexBehaviour
{
    int32_t falls;
    int32_t lands;
    int32_t jumps;
    void OnFall() { falls += 1; }
    void OnLand() { lands += 1; }
    void OnJump() { jumps += 1; }
    TALVEX_OBJECT(MotorMessageCounter);
};
} // namespace characterlevel

class CharacterLevelTest : public ::testing::Test
{
protected:
    // Where the level lies in the started player's world.
    static constexpr KyrelEngine::Vector3 kOrigin{600.0f, 0.0f, 600.0f};

    void SetUp() override;
    void TearDown() override;

    // The level point of the demo's coordinates.
    static KyrelEngine::Vector3 At(float x, float y, float z) { return KyrelEngine::Vector3{kOrigin.x + x, kOrigin.y + y, kOrigin.z + z}; }
    static KyrelEngine::Vector3 At(const float (&p)[3]) { return At(p[0], p[1], p[2]); }
    KyrelEngine::GameObject* MakeBlock(const CharacterDemoBlock& block);
    // A character standing with its capsule's centre at the point (demo coordinates).
    CharacterMotor* MakeCharacter(float x, float y, float z);
    characterlevel::MotorMessageCounter* Counter() const { return m_Counter; }
    KyrelEngine::Vector3 Position(KyrelEngine::Component* character) const;
    void Run(int frames) { liveengine::RunFrames(frames); }

    TalvexGCVector<KyrelEngine::Object*> m_Made;
    characterlevel::MotorMessageCounter* m_Counter = nullptr;
    KyrelEngine::GameObject* m_Platform = nullptr;
};
