// The Animator component: its serialized form, joining and leaving the manager's lists, the
// manager's phases on a manual clock, transform changes and renderer-based visibility.
#include <cstring>
#include <iterator>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/Player/Interface/PlayerLoopHooks.h"
#include "tests/Runtime/Animator/Component/AnimatorComponentSupport.h"

using namespace animatortest;

namespace
{
// Tests build real animators on small hierarchies and check what they leave in bytes, manager
// lists, evaluation data and visibility. The fixture prepares one clip and one controller, and
// each call to Animated() hangs them on a fresh root with a "Child", so one test can hold several
// independent animators. Joining is a side effect of adding or enabling an animator that has a
// controller, after which the manager's phases reach it through the lists. The lists, the manual
// clock and the idle hooks are reached through global accessors, so a value set in one step of a
// test still holds in the next.
class AnimatorComponentTest : public AnimatorTest
{
protected:
    void SetUp() override
    {
        AnimatorTest::SetUp();
        clip = Keep(NewMuscleClip("move", 1.0f, {MoveCurve("Child", Vector3f(0, 0, 0), Vector3f(1, 0, 0), 1.0f)}));
        controller = Keep(NewController(OneStateController(), {clip}));
    }
    // An animated object with a child the clip moves.
    Animator& Animated(const std::function<void(Animator&)>& before = nullptr)
    {
        // The returned animator is already in a manager list, so settings that decide the list or
        // the visibility set-up go through the callback instead of being made on the result.
        GameObject& root = MakeObject("root");
        MakeObject("Child", root.GetTransform());
        return AddAnimator(root, controller, nullptr, before);
    }
    AnimatorManager& Manager() { return *GetAnimatorManagerPtr(); }
    // The value stays from the last step, so an unchanged delta after a clock change shows that
    // the animator was not stepped.
    static float DeltaSeen(Animator& animator) { return animator.GetEvaluationData().m_AvatarInput->m_DeltaTime; }

    AnimationClip* clip = nullptr;
    AnimatorController* controller = nullptr;
};

TEST_F(AnimatorComponentTest, WritesAndReadsItsNineFieldsInOrderWithTheAlignmentAfterApplyRootMotion)
{
    Avatar* avatar = Keep(static_cast<Avatar*>(CreateObjectByClassId(kClassID_Avatar, 0, kMemBaseObject, kCreateObjectDefault)));
    // The two modes get different values, 1 and 2, so reading them back in the wrong order would
    // show.
    Animator& source = Animated([&](Animator& animator) {
        animator.SetAvatar(avatar);
        animator.SetCullingMode(1);
        animator.SetUpdateMode(2);
        animator.SetApplyRootMotion(false);
        animator.SetHasTransformHierarchy(false);
        animator.SetAllowConstantClipSamplingOptimization(false);
    });
    const xformtest::Bytes bytes = xformtest::WriteObjectBytes(source);
    // game object (8), enabled and alignment (4), two references (16), two modes (8), a bool
    // and alignment (4), two bools.
    ASSERT_EQ(42u, bytes.size());
    // The offsets follow from the sizes above: 8 + 4 + 16 + 8 = 36 is the root motion bool, 37 to
    // 39 are its alignment, and the last two bools sit unpadded at 40 and 41.
    EXPECT_EQ(0, bytes[36]);
    EXPECT_EQ(0, bytes[40]);
    EXPECT_EQ(0, bytes[41]);

    Animator& copy = *static_cast<Animator*>(xformtest::NewComponent(kClassID_Animator));
    Keep(&copy);
    xformtest::ReadObjectBytes(copy, bytes);
    EXPECT_EQ(avatar->GetInstanceID(), copy.GetAvatarInstanceID());
    EXPECT_EQ(controller->GetInstanceID(), copy.GetControllerInstanceID());
    EXPECT_EQ(1, copy.GetCullingMode());
    EXPECT_EQ(2, copy.GetUpdateMode());
    EXPECT_FALSE(copy.GetApplyRootMotion());
    EXPECT_FALSE(copy.GetHasTransformHierarchy());
    EXPECT_FALSE(copy.GetAllowConstantClipSamplingOptimization());
    // Writing the copy again also covers what has no getter check here, such as the game object
    // reference and the enabled byte.
    const xformtest::Bytes again = xformtest::WriteObjectBytes(copy);
    ASSERT_EQ(bytes.size(), again.size());
    EXPECT_EQ(0, std::memcmp(bytes.data(), again.data(), bytes.size()));

    TypeTree tree;
    xformtest::BuildTypeTree(copy, tree);
    EXPECT_EQ((std::vector<std::string>{"m_GameObject:PPtr<GameObject>", "m_Enabled:UInt8", "m_Avatar:PPtr<Avatar>",
                                        "m_Controller:PPtr<RuntimeAnimatorController>", "m_CullingMode:int", "m_UpdateMode:int",
                                        "m_ApplyRootMotion:bool", "m_HasTransformHierarchy:bool",
                                        "m_AllowConstantClipSamplingOptimization:bool"}),
              xformtest::ChildFields(tree));
    EXPECT_EQ(3, tree.m_Version);
    // Children count from the game object at 0, which puts m_ApplyRootMotion at 6 and
    // m_HasTransformHierarchy at 7.
    const TypeTree& apply = *std::next(tree.m_Children.begin(), 6);
    const TypeTree& hierarchy = *std::next(tree.m_Children.begin(), 7);
    EXPECT_NE(0u, apply.m_MetaFlag & 0x4000u); // the alignment after it
    EXPECT_NE(0u, apply.m_MetaFlag & 0x800000u);
    EXPECT_NE(0u, hierarchy.m_MetaFlag & 0x800000u);
}

TEST_F(AnimatorComponentTest, JoinsTheListItsUpdateModePicksAndNeverWithoutAController)
{
    const struct
    {
        int mode;
        bool physics;
    } cases[] = {{0, false}, {1, true}, {2, false}, {3, false}};
    for (const auto& c : cases)
    {
        Animator& animator = Animated([&](Animator& a) { a.SetUpdateMode(c.mode); });
        // An index of -1 means "not in that list". Checking both indices also catches an animator
        // that joined both lists.
        EXPECT_EQ(c.physics, animator.GetPhysicsListIndex() != -1) << c.mode;
        EXPECT_EQ(!c.physics, animator.GetNormalListIndex() != -1) << c.mode;
    }
    // The loop's animators are still alive: modes 0, 2 and 3 in the normal list, mode 1 in the
    // physics list.
    EXPECT_EQ(3u, Manager().GetNormalList().size());
    EXPECT_EQ(1u, Manager().GetPhysicsList().size());

    GameObject& bare = MakeObject("bare");
    Animator& none = AddAnimator(bare, nullptr);
    EXPECT_FALSE(none.IsInManagerList());
    // Enabling is a second way into the lists, so it has to respect the missing controller too.
    none.SetEnabled(false);
    none.SetEnabled(true);
    EXPECT_FALSE(none.IsInManagerList());
    EXPECT_FALSE(none.IsInitialized());
}

TEST_F(AnimatorComponentTest, RemovalMovesTheLastAnimatorIntoTheFreedPlace)
{
    // A braced list is evaluated left to right, so the animators join in index order.
    Animator* animators[3] = {&Animated(), &Animated(), &Animated()};
    // The list [0, 1, 2] becomes [2, 1]. The moved animator's stored index must change from 2 to
    // 0, or its own removal later would use a stale place.
    animators[0]->SetEnabled(false);
    EXPECT_EQ(-1, animators[0]->GetNormalListIndex());
    ASSERT_EQ(2u, Manager().GetNormalList().size());
    EXPECT_EQ(animators[2], Manager().GetNormalList()[0]);
    EXPECT_EQ(0, animators[2]->GetNormalListIndex());
    EXPECT_EQ(1, animators[1]->GetNormalListIndex());
    // Both removals now take the last entry, where nothing has to move into the gap and the index
    // must still end at -1.
    animators[1]->SetEnabled(false);
    animators[2]->SetEnabled(false);
    EXPECT_TRUE(Manager().GetNormalList().empty());
    EXPECT_EQ(-1, animators[2]->GetNormalListIndex());
}

TEST_F(AnimatorComponentTest, TheManagerStepsWithTheClockItReads)
{
    Animator& normal = Animated();
    Animator& physics = Animated([](Animator& a) { a.SetUpdateMode(Animator::kUpdateAnimatePhysics); });
    Animator& unscaled = Animated([](Animator& a) { a.SetUpdateMode(Animator::kUpdateUnscaledTime); });
    Animator& mode3 = Animated([](Animator& a) { a.SetUpdateMode(3); });
    // DeltaSeen reads the evaluation data, so each animator has to be initialized first.
    for (Animator* animator : {&normal, &physics, &unscaled, &mode3})
        ASSERT_TRUE(animator->IsInitialized());

    // A fixed step of 0 never steps the animate-physics animators.
    ManualClock::Fixed() = 0.0f;
    AnimatorManagerFixedPhase1();
    EXPECT_EQ(0.0f, DeltaSeen(physics));
    ManualClock::Fixed() = 0.02f;
    AnimatorManagerFixedPhase1();
    EXPECT_FLOAT_EQ(0.02f, DeltaSeen(physics));

    // The two clocks differ so that each delta tells which one was read; mode 3 follows the scaled
    // one like mode 0.
    ManualClock::Delta() = 0.03f;
    ManualClock::Real() = 0.05f;
    AnimatorManagerPhase1();
    EXPECT_FLOAT_EQ(0.03f, DeltaSeen(normal));
    EXPECT_FLOAT_EQ(0.05f, DeltaSeen(unscaled));
    EXPECT_FLOAT_EQ(0.03f, DeltaSeen(mode3));

    // Paused by a zero time scale while real time passes: stepped with 0, mode 2 with the real time.
    ManualClock::Delta() = 0.0f;
    ManualClock::Scale() = 0.0f;
    AnimatorManagerPhase1();
    // The fall from 0.03 to 0 shows that the paused phase did step.
    EXPECT_EQ(0.0f, DeltaSeen(normal));
    EXPECT_FLOAT_EQ(0.05f, DeltaSeen(unscaled));
    // A zero delta at normal time scale does not step at all.
    ManualClock::Scale() = 1.0f;
    // The real time changes so that a step would be noticed: the unscaled animator keeps 0.05
    // instead of taking 0.07.
    ManualClock::Real() = 0.07f;
    AnimatorManagerPhase1();
    EXPECT_FLOAT_EQ(0.05f, DeltaSeen(unscaled));
    EXPECT_FALSE(AnimatorManager::IsTimeAdvancing());
}

// A phase that finds its list empty marks its hook idle; the list's first animator wakes the
// two phases of that list, and only those.
TEST_F(AnimatorComponentTest, ThePhasesOfAnEmptyListMarkTheirHooksIdleUntilAnAnimatorJoins)
{
    PlayerLoopHooks& idle = GetIdlePlayerLoopHooks();
    // No animator exists yet, so both phases find their lists empty.
    AnimatorManagerPhase2();
    AnimatorManagerFixedPhase2();
    EXPECT_EQ(&AnimatorManagerPhase2, idle.animatorPhase2);
    EXPECT_EQ(&AnimatorManagerFixedPhase2, idle.animatorFixedPhase2);
    // The first phases' hooks are the player's; marked as they mark themselves.
    idle.animatorPhase1 = [](float) {};
    idle.animatorFixedPhase1 = [](float) {};

    Animated();
    // Null means the hook is no longer idle. A normal animator clears only its own pair, and the
    // fixed pair waits for the physics animator below.
    EXPECT_EQ(nullptr, idle.animatorPhase1);
    EXPECT_EQ(nullptr, idle.animatorPhase2);
    EXPECT_NE(nullptr, idle.animatorFixedPhase1);
    EXPECT_NE(nullptr, idle.animatorFixedPhase2);
    // With an animator in the list the phase must not mark itself idle again.
    AnimatorManagerPhase2();
    EXPECT_EQ(nullptr, idle.animatorPhase2);

    Animated([](Animator& a) { a.SetUpdateMode(Animator::kUpdateAnimatePhysics); });
    EXPECT_EQ(nullptr, idle.animatorFixedPhase1);
    EXPECT_EQ(nullptr, idle.animatorFixedPhase2);
    // The reference is to the shared table, so this assignment clears it for whatever runs next.
    idle = PlayerLoopHooks();
}

TEST_F(AnimatorComponentTest, TransformChangesReachTheAvatarPlacementByTheirBits)
{
    Animator& animator = Animated();
    ASSERT_TRUE(animator.IsInitialized());
    Transform& transform = *animator.GetGameObject()->GetTransform();
    transform.SetLocalPosition(Vector3f(1, 2, 3));
    transform.SetLocalScale(Vector3f(2, 2, 2));
    stridex::xform& avatarX = animator.GetEvaluationData().m_AvatarMemory->m_AvatarX;
    // Resetting the placement after the transform was set wipes anything the setters passed on, so
    // only the direct calls below can fill it.
    avatarX = stridex::xform();
    // Bit 4 alone brings in neither position nor scale, and the defaults 0 and 1 remain.
    animator.OnTransformChanged(4);
    EXPECT_EQ(0.0f, avatarX.t.x);
    EXPECT_EQ(1.0f, avatarX.s.x);
    animator.OnTransformChanged(1 | 8);
    EXPECT_EQ(3.0f, avatarX.t.z);
    // Position and scale have three components; the fourth must hold 0 for the translation and 1
    // for the scale.
    EXPECT_EQ(0.0f, avatarX.t.w);
    EXPECT_EQ(2.0f, avatarX.s.y);
    EXPECT_EQ(1.0f, avatarX.s.w);
}

TEST_F(AnimatorComponentTest, CullingByRenderersFollowsTheirVisibility)
{
    // Without a renderer below it the animator is never visible.
    Animator& lonely = Animated([](Animator& a) { a.SetCullingMode(Animator::kCullBasedOnRenderers); });
    EXPECT_FALSE(lonely.IsVisible());
    EXPECT_TRUE(lonely.GetCullingRenderers().empty());

    GameObject& root = MakeObject("root");
    GameObject& a = MakeObject("a", root.GetTransform());
    GameObject& b = MakeObject("b", root.GetTransform());
    rendertest::TestRenderer& first = AddRenderer(a);
    rendertest::TestRenderer& second = AddRenderer(b);
    // The renderers exist before the animator, which therefore finds both when it is added.
    Animator& animator = AddAnimator(root, controller, nullptr, [](Animator& x) { x.SetCullingMode(Animator::kCullBasedOnRenderers); });
    ASSERT_EQ(2u, animator.GetCullingRenderers().size());
    first.RendererBecameVisible();
    second.RendererBecameVisible();
    EXPECT_TRUE(animator.IsVisible());
    // One visible renderer is enough, so hiding the first changes nothing while the second is
    // seen.
    first.RendererBecameInvisible();
    EXPECT_TRUE(animator.IsVisible());
    // The first renderer is visible again when it is deleted, so its share of the visibility has
    // to go with it.
    first.RendererBecameVisible();
    // Deleting one of two while the other is visible leaves the animator visible.
    DestroyObjectChecked(&first);
    EXPECT_EQ(1u, animator.GetCullingRenderers().size());
    EXPECT_TRUE(animator.IsVisible());
    // If the deleted renderer still counted as visible, the animator would stay visible here.
    second.RendererBecameInvisible();
    EXPECT_FALSE(animator.IsVisible());

    // Mode 0 is always visible; a renderer added later is watched once culling asks for it.
    Animator& always = Animated();
    EXPECT_TRUE(always.IsVisible());
    EXPECT_TRUE(always.GetCullingRenderers().empty());
}
} // namespace
