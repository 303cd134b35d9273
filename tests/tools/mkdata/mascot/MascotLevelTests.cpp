// The mascot level of the mascot demo's folder (kyrel-mkdata --demo mascot) in the player started
// in-process on the null device, its clock stepped by hand and its keys pressed through the input
// manager: the mascot's controller, clips and body work with its script as the level wires them.
// Walking forward goes to locomotion and moves the mascot upright along the floor; a jump while
// walking plays the jump clip, whose curves lift and shrink the capsule and switch gravity off in
// the air, and lands back in locomotion with the capsule restored; a jump press while standing
// rests the mascot, which stands up again when the rest clip ends.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include "Runtime/Animator/NameKeys.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyNames.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Player/PlayerHost.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Physics/Module/Rigidbody.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "game/standard-assets/mascot/MascotNames.h"
#include "scripting/engine/Animator.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/Physics.h"
#include "scripting/engine/RuntimeServices.h"
#include "tests/support/BundledData.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LevelUnload.h"
#include "tools/mkdata/MascotDemo.h"

namespace
{
namespace KE = KyrelEngine;

double s_MascotClock = 0.0;
bool s_MascotStarted = false;
double MascotClock() { return s_MascotClock; }

bool StartMascotFolder()
{
    static const bool started = [] {
        PlayerHostCallbacks callbacks;
        callbacks.selectedRenderingAPI = [] { return 0; };
        SetPlayerHostCallbacks(callbacks);
        const std::string folder = std::string(BuildFolder()) + "/mascot-demo";
        ConsoleCapture quiet;
        if (!PlayerStartNoGraphics(BundledApplicationFolder(), folder.c_str()) || !PlayerStartGraphics())
            return false;
        GetTimeManager().SetClock(&MascotClock);
        GetTimeManager().SetFixedDeltaTime(0.02f);
        PlayerStartFirstLevel();
        s_MascotStarted = true;
        return true;
    }();
    return started;
}

class MascotFolderEnvironment : public ::testing::Environment
{
    void TearDown() override
    {
        if (!s_MascotStarted)
            return;
        UnloadLevelObjects();
        DestroyJobScheduler();
    }
};
::testing::Environment* const s_MascotFolderEnvironment = ::testing::AddGlobalTestEnvironment(new MascotFolderEnvironment);

void RunMascotFrames(int count)
{
    for (int i = 0; i < count; ++i)
    {
        s_MascotClock += 0.02;
        PlayerLoop();
    }
}

int32_t MascotStateHash(const char* name) { return int32_t(stridex::ComputeCRC32(name, strlen(name))); }

class MascotLevel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(StartMascotFolder());
        // The axes of the keys a case held fall back to 0 first (at 3 a second).
        ReleaseKeys();
        RunMascotFrames(30);
        // Each case starts on a fresh copy of the level, loaded from its file.
        KE::Application_LoadLevel(0);
        RunMascotFrames(3);
        m_Mascot = KE::GameObject_Find(TalvexStringNew(kMascotObjectName));
        ASSERT_NE(m_Mascot, nullptr);
        m_Animator = TalvexCast<KE::Animator>(KE::GameObject_GetComponent(m_Mascot, KE::TypeOf<KE::Animator>()));
        m_Body = TalvexCast<KE::Rigidbody>(KE::GameObject_GetComponent(m_Mascot, KE::TypeOf<KE::Rigidbody>()));
        m_Capsule = TalvexCast<KE::CapsuleCollider>(KE::GameObject_GetComponent(m_Mascot, KE::TypeOf<KE::CapsuleCollider>()));
        ASSERT_NE(m_Animator, nullptr);
        ASSERT_NE(m_Body, nullptr);
        ASSERT_NE(m_Capsule, nullptr);
    }
    void TearDown() override { ReleaseKeys(); }

    static void ReleaseKeys()
    {
        for (const char* key : {"up", "space"})
            GetInputManager().SetKeyState(StringToKey(key), false);
    }
    static void Key(const char* name, bool down) { GetInputManager().SetKeyState(StringToKey(name), down); }
    // The key down for one frame.
    static void Press(const char* name)
    {
        Key(name, true);
        RunMascotFrames(1);
        Key(name, false);
    }

    int32_t State() const
    {
        KE::AnimatorStateInfo info = KE::Animator_GetCurrentAnimatorStateInfo(m_Animator, 0);
        return KE::AnimatorStateInfo_get_nameHash(&info);
    }
    float Parameter(const char* name) const { return KE::Animator_GetFloat(m_Animator, TalvexStringNew(name)); }
    bool UsesGravity() const { return ScriptingObjectToObject<Rigidbody>(reinterpret_cast<ScriptingObjectPtr>(m_Body))->GetUseGravity(); }
    KE::Vector3 Position() const { return KE::Transform_get_position(KE::GameObject_get_transform(m_Mascot)); }

    KE::GameObject* m_Mascot = nullptr;
    KE::Animator* m_Animator = nullptr;
    KE::Rigidbody* m_Body = nullptr;
    KE::CapsuleCollider* m_Capsule = nullptr;
};

TEST_F(MascotLevel, WalkingForwardGoesToLocomotionAndMovesTheMascotUprightAlongTheFloor)
{
    EXPECT_EQ(State(), MascotStateHash(MascotNames::kIdleState));
    const KE::Vector3 start = Position();
    Key("up", true);
    RunMascotFrames(75);
    EXPECT_EQ(State(), MascotStateHash(MascotNames::kLocomotionState));
    const KE::Vector3 end = Position();
    // Forward speed 7 once the axis has risen: well over 5 units in 1.5 s, along +z only.
    EXPECT_GT(end.z - start.z, 5.0f);
    EXPECT_NEAR(end.x, start.x, 0.01f);
    EXPECT_NEAR(end.y, 0.0f, 0.05f);
    EXPECT_NEAR(KE::Transform_get_up(KE::GameObject_get_transform(m_Mascot)).y, 1.0f, 1e-3f);
}

TEST_F(MascotLevel, AJumpWhileWalkingFollowsTheJumpCurvesAndLandsBackInLocomotion)
{
    Key("up", true);
    RunMascotFrames(25);
    ASSERT_EQ(State(), MascotStateHash(MascotNames::kLocomotionState));
    Press("space");
    bool jumped = false, gravityOff = false;
    float highestCurve = 0.0f, shortest = kMascotColliderHeight, highest = 0.0f;
    for (int frame = 0; frame < 100; ++frame)
    {
        RunMascotFrames(1);
        jumped = jumped || State() == MascotStateHash(MascotNames::kJumpState);
        highestCurve = std::max(highestCurve, Parameter(MascotNames::kJumpHeightParameter));
        gravityOff = gravityOff || (Parameter(MascotNames::kGravityControlParameter) > 0.0f && !UsesGravity());
        shortest = std::min(shortest, KE::CapsuleCollider_get_height(m_Capsule));
        highest = std::max(highest, Position().y);
    }
    EXPECT_TRUE(jumped);
    // The jump-height curve peaks at 0.5; the capsule follows it once more than 0.5 above ground.
    EXPECT_NEAR(highestCurve, 0.5f, 0.02f);
    EXPECT_TRUE(gravityOff);
    EXPECT_GT(highest, 0.5f);
    EXPECT_LT(shortest, kMascotColliderHeight - 0.2f);
    // Landed: walking again on the floor with the whole capsule and gravity.
    EXPECT_EQ(State(), MascotStateHash(MascotNames::kLocomotionState));
    EXPECT_NEAR(Position().y, 0.0f, 0.05f);
    EXPECT_FLOAT_EQ(KE::CapsuleCollider_get_height(m_Capsule), kMascotColliderHeight);
    EXPECT_TRUE(UsesGravity());
    EXPECT_EQ(Parameter(MascotNames::kGravityControlParameter), 0.0f);
}

TEST_F(MascotLevel, AJumpPressWhileStandingRestsTheMascotUntilTheRestClipEnds)
{
    RunMascotFrames(10);
    ASSERT_EQ(State(), MascotStateHash(MascotNames::kIdleState));
    const KE::Vector3 start = Position();
    Press("space");
    RunMascotFrames(25);
    EXPECT_EQ(State(), MascotStateHash(MascotNames::kRestState));
    // The rest clip (3 s at the script's animation speed of 1.5) ends in idle; the mascot stays put.
    RunMascotFrames(int(kMascotRestSeconds / 1.5f / 0.02f) + 25);
    EXPECT_EQ(State(), MascotStateHash(MascotNames::kIdleState));
    EXPECT_NEAR(Position().z, start.z, 0.01f);
}
} // namespace
