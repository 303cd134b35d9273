// The demo level's animated cubes, loaded and stepped by the player loop in-process: the
// Animation of one plays the default clip "Loop" from the start and the cube's x follows the
// clip; the White Cube's Animator bobs until its "spin" parameter is set, then turns.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "Runtime/Animation/Clip/Animation.h"
#include "Runtime/Animator/Component/Animator.h"
#include "Runtime/Animator/NameKeys.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "tests/support/LiveEngine.h"

namespace
{
::testing::Environment* const s_Unload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

// The clip's own motion: -1 to 1 over the first second, back over the next.
float LoopX(double time)
{
    const double t = std::fmod(time, 2.0);
    return float(t < 1.0 ? -1.0 + 2.0 * t : 3.0 - 2.0 * t);
}

TEST(DemoAnimation, TheCubeFollowsItsLoopClipFrameByFrame)
{
    std::string startText;
    ASSERT_TRUE(liveengine::Start(&startText)) << startText;
    Transform* cube = Transform::FindByRootPath("Animated Cube");
    ASSERT_NE(cube, nullptr);
    Animation* animation = static_cast<Animation*>(cube->GetGameObject()->FindComponentExact(kClassID_Animation));
    ASSERT_NE(animation, nullptr);
    AnimationState* loop = animation->GetState("Loop");
    ASSERT_NE(loop, nullptr);
    EXPECT_TRUE(loop->GetEnabled());
    EXPECT_EQ(loop->GetWrapMode(), kWrapLoop);
    const double before = loop->GetTime();
    liveengine::RunFrames(30);
    // 30 frames of 0.02 s (the first frame after the level load takes no time); past one
    // second the cube comes back.
    EXPECT_GE(loop->GetTime() - before, 0.58 - 1e-4);
    EXPECT_NEAR(cube->GetLocalPosition().x, LoopX(loop->GetTime()), 1e-4);
    const double middle = loop->GetTime();
    liveengine::RunFrames(30);
    EXPECT_NEAR(loop->GetTime() - middle, 0.6, 1e-4);
    EXPECT_NEAR(cube->GetLocalPosition().x, LoopX(loop->GetTime()), 1e-4);
    EXPECT_NEAR(cube->GetLocalPosition().y, 2.4f, 1e-6);
}

TEST(DemoAnimation, TheWhiteCubeTurnsOnceSpinIsSetNatively)
{
    std::string startText;
    ASSERT_TRUE(liveengine::Start(&startText)) << startText;
    Transform* cube = Transform::FindByRootPath("White Cube");
    ASSERT_NE(nullptr, cube);
    Animator* animator = static_cast<Animator*>(cube->GetGameObject()->FindComponentExact(kClassID_Animator));
    ASSERT_NE(nullptr, animator);
    liveengine::RunFrames(1);
    ASSERT_TRUE(animator->HasMemory());
    // The cube's script may have switched it already (the level ran before): back to "bob".
    const stridex::animation::ControllerConstant& controller = *animator->GetEvaluationData().m_ControllerConstant;
    const int32_t spin = stridex::FindValueIndex(controller.m_Values.Get(), stridex::ComputeCRC32("spin"));
    ASSERT_GE(spin, 0);
    stridex::ValueArray& parameters = *animator->GetEvaluationData().m_AvatarMemory->m_ControllerMemory->m_Values;
    parameters.m_BoolValues[controller.m_Values->m_ValueArray[spin].m_Index] = false;
    animator->GotoState(0, int32_t(stridex::ComputeCRC32("bob")), 0.25f, 0.0f, 0.0f);
    liveengine::RunFrames(10);
    // Bobbing: the height moves, the cube does not turn.
    EXPECT_GT(cube->GetLocalPosition().y, 0.05f);
    EXPECT_NEAR(1.0f, std::fabs(cube->GetLocalRotation().w), 1e-5f);

    parameters.m_BoolValues[controller.m_Values->m_ValueArray[spin].m_Index] = true;
    liveengine::RunFrames(30);
    const Quaternionf first = cube->GetLocalRotation();
    EXPECT_LT(std::fabs(first.w), 0.99f);
    EXPECT_NEAR(0.0f, first.x, 1e-4f);
    liveengine::RunFrames(10);
    const Quaternionf later = cube->GetLocalRotation();
    EXPECT_GT(std::fabs(later.y - first.y) + std::fabs(later.w - first.w), 0.05f);
}
} // namespace
