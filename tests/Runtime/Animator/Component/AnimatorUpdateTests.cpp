// One animator update: speeds and first evaluations, root motion to scripts, bodies and the
// transform, the IK passes with their callbacks, phase 2 alone, animators that scripts destroy
// in their callbacks, and many animators on several workers.
#include <array>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>
#include <memory>
#include "Runtime/Animation/Clip/AnimationEvent.h"
#include "Runtime/Animator/Bindings/AnimatorBindings.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "tests/Runtime/Animator/Component/AnimatorComponentSupport.h"

using namespace animatortest;

namespace
{
class AnimatorUpdateTest : public AnimatorTest
{
protected:
    static void Update(Animator& animator, float deltaTime, bool phase1 = true, bool phase2 = true)
    {
        Animator* list[1] = {&animator};
        UpdateAnimatorsOn(nullptr, list, 1, phase1, phase2, deltaTime, deltaTime);
    }
    static bool FirstEval(Animator& animator) { return animator.GetEvaluationData().m_AvatarMemory->m_FirstEval; }
    static Transform& Child(Animator& animator) { return *animator.GetGameObject()->GetTransform()->GetChild(0); }

    // A root with a child "Child" that the clip moves along x from 0 to 1 over a second;
    // motionTo gives the clip root motion too (then the avatar has a root-motion bone).
    Animator& Moving(const Vector3f* motionTo = nullptr, const std::function<void(Animator&)>& before = nullptr)
    {
        AnimationClip* clip = Keep(NewMuscleClip("move", 1.0f, {MoveCurve("Child", Vector3f(0, 0, 0), Vector3f(1, 0, 0), 1.0f)}, true, motionTo));
        AnimatorController* controller = Keep(NewController(OneStateController(), {clip}));
        animatorbuilder::Transform root, child;
        root.name = "root";
        child.name = "Child";
        child.parent = 0;
        Avatar* avatar = Keep(NewAvatar({root, child}));
        if (motionTo != nullptr)
            avatar->GetAsset()->m_RootMotionBoneIndex = 0;
        GameObject& gameObject = MakeObject("root");
        MakeObject("Child", gameObject.GetTransform());
        return AddAnimator(gameObject, controller, avatar, before);
    }
};

TEST_F(AnimatorUpdateTest, SpeedScalesTheDeltaAndTheFirstEvaluationEndsWithTheFirstTimeThatAdvances)
{
    Animator& stopped = Moving();
    stopped.SetSpeed(0.0f);
    Update(stopped, 0.0f);
    EXPECT_TRUE(FirstEval(stopped));
    Update(stopped, 0.25f);
    EXPECT_EQ(0.0f, stopped.GetEvaluationData().m_AvatarInput->m_DeltaTime);
    EXPECT_FALSE(FirstEval(stopped));
    EXPECT_NEAR(0.0f, Child(stopped).GetLocalPosition().x, 1e-6f);

    Animator& reversed = Moving();
    reversed.SetSpeed(-2.0f);
    Update(reversed, 0.1f);
    EXPECT_FLOAT_EQ(-0.2f, reversed.GetEvaluationData().m_AvatarInput->m_DeltaTime);
}

TEST_F(AnimatorUpdateTest, AGenericAvatarWithoutARootBoneNeverMovesTheObject)
{
    Animator& animator = Moving();
    Transform& root = *animator.GetGameObject()->GetTransform();
    root.SetLocalPosition(Vector3f(2, 0, 0));
    for (int i = 0; i < 5; ++i)
        Update(animator, 0.1f);
    EXPECT_EQ(Vector3f(2, 0, 0), root.GetLocalPosition());
    EXPECT_EQ(Vector3f(0, 0, 0), animator.GetDeltaPosition());
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), animator.GetDeltaRotation());
    EXPECT_NEAR(0.5f, Child(animator).GetLocalPosition().x, 1e-4f);
}

TEST_F(AnimatorUpdateTest, RootMotionGoesToABodyOrTheTransformAndAScriptThatMovesTakesItAll)
{
    const Vector3f to(1, 0, 0);
    // No receiver: the transform follows the motion.
    Animator& plain = Moving(&to);
    for (int i = 0; i < 4; ++i)
        Update(plain, 0.1f);
    EXPECT_NEAR(0.4f, plain.GetGameObject()->GetTransform()->GetPosition().x, 1e-4f);
    EXPECT_NEAR(0.1f, plain.GetDeltaPosition().x, 1e-4f);

    // A body takes it: the animator leaves the transform alone.
    Animator& driven = Moving(&to);
    AnimatorScript& body = AddScript(*driven.GetGameObject());
    body.takesBuiltin = true;
    for (int i = 0; i < 4; ++i)
        Update(driven, 0.1f);
    ASSERT_EQ(4u, body.builtinDeltas.size());
    EXPECT_NEAR(0.1f, body.builtinDeltas.back().x, 1e-4f);
    EXPECT_EQ(Vector3f(0, 0, 0), driven.GetGameObject()->GetTransform()->GetPosition());

    // "OnAnimatorMove" wins over the builtin motion even with root motion applied.
    Animator& scripted = Moving(&to);
    AnimatorScript& script = AddScript(*scripted.GetGameObject());
    script.Answer(true, false);
    script.takesBuiltin = true;
    for (int i = 0; i < 4; ++i)
        Update(scripted, 0.1f);
    EXPECT_EQ(4, script.moves);
    EXPECT_TRUE(script.builtinDeltas.empty());
    EXPECT_EQ(Vector3f(0, 0, 0), scripted.GetGameObject()->GetTransform()->GetPosition());
}

// Only layer 2 of three has its IK pass on: the script hears it once per update, with 2.
TEST_F(AnimatorUpdateTest, AHumanAnimatorHearsOnAnimatorIKOnlyForTheLayerWhosePassIsOn)
{
    animatorbuilder::HumanMap map;
    const std::vector<animatorbuilder::Transform> hierarchy = animatorbuilder::HumanoidHierarchy(map);
    Avatar* avatar = Keep(NewAvatar(hierarchy, &map));
    ASSERT_TRUE(avatar->IsHuman());
    AnimationClip* clip = Keep(NewMuscleClip("idle", 1.0f, {MoveCurve("Hips", Vector3f(0, 1, 0), Vector3f(0, 1.1f, 0), 1.0f)}));
    animatorbuilder::Controller description = OneStateController();
    description.layers = {animatorbuilder::Layer(), animatorbuilder::Layer(), animatorbuilder::Layer()};
    AnimatorController* controller = Keep(NewController(description, {clip}));
    stridex::animation::ControllerConstant& constant = const_cast<stridex::animation::ControllerConstant&>(*controller->GetAsset());
    for (uint32_t i = 0; i < 3; ++i)
        constant.m_LayerArray[i]->m_IKPass = i == 2;

    GameObject& root = MakeHierarchy(hierarchy);
    AnimatorScript& script = AddScript(root);
    script.Answer(false, true);
    Animator& animator = AddAnimator(root, controller, avatar);
    ASSERT_TRUE(animator.IsInitialized());
    Update(animator, 0.1f);
    EXPECT_EQ(std::vector<int>{2}, script.ikLayers);
    Update(animator, 0.1f);
    EXPECT_EQ((std::vector<int>{2, 2}), script.ikLayers);
    // The last pass left its flags set; the write cleared its own.
    const stridex::animation::ControllerWorkspace& workspace = *animator.GetEvaluationData().m_AvatarWorkspace->m_ControllerWorkspace;
    EXPECT_TRUE(workspace.m_IKPassRequested);
    EXPECT_FALSE(workspace.m_PoseWriteRequested);
}

TEST_F(AnimatorUpdateTest, PhaseTwoAloneWritesTheLastValuesAgain)
{
    Animator& animator = Moving();
    Update(animator, 0.3f);
    EXPECT_NEAR(0.3f, Child(animator).GetLocalPosition().x, 1e-4f);
    Child(animator).SetLocalPosition(Vector3f(5, 5, 5));
    Update(animator, 0.3f, false, true);
    EXPECT_NEAR(0.3f, Child(animator).GetLocalPosition().x, 1e-4f);
    EXPECT_NEAR(0.0f, Child(animator).GetLocalPosition().y, 1e-6f);
}

// Without root motion the root motion step only reads the root's world pose into the avatar
// memory; a root moved without a message is read however the update runs.
TEST_F(AnimatorUpdateTest, TheRootMotionStepReadsTheRootWhicheverPhasesRunAndWhenCulled)
{
    struct Case
    {
        const char* name;
        bool phase2;
        bool culled;
    };
    const Case cases[] = {{"phase 1 alone", false, false}, {"both phases", true, false}, {"both phases, culled", true, true}};
    for (const Case& c : cases)
    {
        Animator& animator = Moving(nullptr, [&](Animator& a)
                                    {
                                        if (c.culled)
                                            a.SetCullingMode(Animator::kCullBasedOnRenderers);
                                    });
        Update(animator, 0.1f);
        Transform& root = *animator.GetGameObject()->GetTransform();
        root.StoreLocalPositionPending(Vector3f(3, 4, 5));
        root.StoreLocalRotationPending(Quaternionf(0, 0.6f, 0, 0.8f));
        Update(animator, 0.1f, true, c.phase2);
        const stridex::xform& avatarX = animator.GetEvaluationData().m_AvatarMemory->m_AvatarX;
        EXPECT_EQ(3.0f, avatarX.t.x) << c.name;
        EXPECT_EQ(5.0f, avatarX.t.z) << c.name;
        EXPECT_EQ(0.6f, avatarX.q.y) << c.name;
        EXPECT_EQ(0.8f, avatarX.q.w) << c.name;
    }
}

// Culling mode 1 without renderers: phase 1 runs, phase 2 never; a renderer that becomes
// visible evaluates the animator at once.
TEST_F(AnimatorUpdateTest, ACulledAnimatorComputesNoPoseUntilARendererIsSeenThenCatchesUpAtOnce)
{
    Animator& culled = Moving(nullptr, [](Animator& a) { a.SetCullingMode(Animator::kCullBasedOnRenderers); });
    Update(culled, 0.25f);
    EXPECT_FLOAT_EQ(0.25f, culled.GetEvaluationData().m_AvatarInput->m_DeltaTime);
    EXPECT_EQ(0.0f, Child(culled).GetLocalPosition().x);
    EXPECT_TRUE(FirstEval(culled));

    Animator& seen = Moving(nullptr, [](Animator& a) { a.SetCullingMode(Animator::kCullBasedOnRenderers); });
    rendertest::TestRenderer& renderer = AddRenderer(*Child(seen).GetGameObject());
    seen.InitializeVisibilityCulling();
    ASSERT_EQ(1u, seen.GetCullingRenderers().size());
    EXPECT_FALSE(seen.IsVisible());
    ManualClock::Delta() = 0.25f;
    renderer.RendererBecameVisible();
    EXPECT_TRUE(seen.IsVisible());
    // Never evaluated: phase 1 and 2 ran with the frame's delta.
    EXPECT_NEAR(0.25f, Child(seen).GetLocalPosition().x, 1e-4f);
    // Seen again after being evaluated: phase 2 only, the last values written again.
    renderer.RendererBecameInvisible();
    Child(seen).SetLocalPosition(Vector3f(9, 9, 9));
    renderer.RendererBecameVisible();
    EXPECT_NEAR(0.25f, Child(seen).GetLocalPosition().x, 1e-4f);
}

// Scripts that destroy other listed animators in "OnAnimatorMove", one later in the list and
// one already moved: the rest of the update, phase 2's lists too, skips them.
TEST_F(AnimatorUpdateTest, AnimatorsDestroyedInCallbacksAreSkippedForTheRestOfTheUpdate)
{
    const Vector3f to(1, 0, 0);
    Animator* animators[3] = {&Moving(&to), &Moving(&to), &Moving(&to)};
    GameObject* later = animators[1]->GetGameObject();
    GameObject* earlier = animators[0]->GetGameObject();
    AnimatorScript& first = AddScript(*animators[0]->GetGameObject());
    first.Answer(true, false);
    first.onMove = [&] {
        if (later != nullptr)
            DestroyGameObjectHierarchy(*later);
        later = nullptr;
    };
    AnimatorScript& last = AddScript(*animators[2]->GetGameObject());
    last.Answer(true, false);
    last.onMove = [&] {
        if (earlier != nullptr)
            DestroyGameObjectHierarchy(*earlier);
        earlier = nullptr;
    };
    UpdateAnimatorsOn(nullptr, animators, 3, true, true, 0.1f, 0.1f);
    EXPECT_EQ(nullptr, later);
    EXPECT_EQ(nullptr, earlier);
    EXPECT_EQ(1, last.moves);
    EXPECT_NEAR(0.1f, Child(*animators[2]).GetLocalPosition().x, 1e-4f);
    Animator* left[1] = {animators[2]};
    UpdateAnimatorsOn(nullptr, left, 1, true, true, 0.1f, 0.1f);
    EXPECT_EQ(2, last.moves);
}

// What the change announcement leaves on a transform: its pending bits, a valid matrix, hasChanged.
typedef std::vector<std::array<int, 3>> FlagList;
FlagList FlagsOf(const std::vector<Transform*>& transforms)
{
    FlagList out;
    for (const Transform* t : transforms)
        out.push_back({t->GetPendingChangeMask(), t->IsCachedMatrixValid() ? 1 : 0, t->GetHasChanged() ? 1 : 0});
    return out;
}

// Cached matrices and no hasChanged anywhere, as after a frame that was announced.
void Settle(const std::vector<Transform*>& transforms)
{
    for (Transform* t : transforms)
    {
        t->GetLocalToWorldMatrix();
        t->SetHasChanged(false);
    }
}

// root with A (moved by the clip), A/B (not bound) and C (moved); transforms in that order.
std::vector<Transform*> HierarchyOf(Animator& animator)
{
    Transform& root = *animator.GetGameObject()->GetTransform();
    return {&root, root.GetChild(0), root.GetChild(0)->GetChild(0), root.GetChild(1)};
}

// On four workers the jobs announce hierarchies nobody listens to themselves, the main thread
// those with listeners: the listeners hear exactly the masks of the main-thread walk, in list
// order, and the silent hierarchies end with the walk's flags and fresh world matrices.
TEST_F(AnimatorUpdateTest, WorkerAnnouncementsLeaveTheMainThreadWalksFlagsAndMessages)
{
    AnimationClip* clip = Keep(NewMuscleClip("slide", 1.0f,
                                             {MoveCurve("A", Vector3f(0, 0, 0), Vector3f(1, 2, 3), 1.0f),
                                              MoveCurve("C", Vector3f(0, 0, 0), Vector3f(-1, 0, 0), 1.0f)}));
    AnimatorController* controller = Keep(NewController(OneStateController(), {clip}));
    std::vector<Animator*> animators;
    for (int i = 0; i < 12; ++i)
    {
        GameObject& root = MakeObject("root");
        GameObject& a = MakeObject("A", root.GetTransform());
        GameObject& b = MakeObject("B", a.GetTransform());
        MakeObject("C", root.GetTransform());
        // Every third hierarchy listens on A and on B below it.
        if (i % 3 == 1)
        {
            xformtest::AddComponent(a, xformtest::Recorder::kClassID);
            xformtest::AddComponent(b, xformtest::Recorder::kClassID);
        }
        animators.push_back(&AddAnimator(root, controller));
    }
    JobScheduler scheduler(4, 16, -1);
    for (int frame = 0; frame < 3; ++frame)
    {
        for (Animator* animator : animators)
            Settle(HierarchyOf(*animator));
        xformtest::Events().clear();
        UpdateAnimatorsOn(&scheduler, animators.data(), animators.size(), true, true, 0.1f, 0.1f);

        // A's own position change, then B's inherited one, for each listening hierarchy.
        std::vector<std::string> expected;
        for (int i = 1; i < 12; i += 3)
            expected.insert(expected.end(), {"OnTransformChanged:A:1", "OnTransformChanged:B:257"});
        EXPECT_EQ(expected, xformtest::EventsOfKind("OnTransformChanged")) << "frame " << frame;

        for (Animator* animator : animators)
        {
            const std::vector<Transform*> moved = HierarchyOf(*animator);
            EXPECT_EQ((FlagList{{0, 1, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}), FlagsOf(moved));
            // Stale matrices: the world position follows the new pose.
            const Vector3f a = moved[1]->GetLocalPosition();
            EXPECT_NE(0.0f, a.y);
            EXPECT_NEAR(a.y, moved[2]->GetPosition().y, 1e-5f);
        }
    }

    // A twin of a silent hierarchy given the same pose and announced by the main-thread walk
    // ends with the same flags.
    GameObject& twinRoot = MakeObject("twin");
    GameObject& twinA = MakeObject("A", twinRoot.GetTransform());
    MakeObject("B", twinA.GetTransform());
    MakeObject("C", twinRoot.GetTransform());
    const std::vector<Transform*> twin = {twinRoot.GetTransform(), twinA.GetTransform(), twinA.GetTransform()->GetChild(0),
                                          twinRoot.GetTransform()->GetChild(1)};
    Settle(twin);
    const std::vector<Transform*> silent = HierarchyOf(*animators[0]);
    Settle(silent);
    UpdateAnimatorsOn(&scheduler, animators.data(), animators.size(), true, true, 0.1f, 0.1f);
    // A and C are bound; B only inherits the change.
    for (size_t i : {size_t(1), size_t(3)})
        twin[i]->StoreLocalPositionPending(silent[i]->GetLocalPosition());
    twin[0]->SendPendingChanges();
    EXPECT_EQ(FlagsOf(twin), FlagsOf(silent));
}

// The quiet announcement refuses, changing nothing, wherever the walk would send a message or
// could reach another animator's transforms; elsewhere it leaves the walk's flags.
TEST_F(AnimatorUpdateTest, TheQuietAnnouncementRefusesListenersAndForeignHierarchies)
{
    ControllerBindings bindings;
    bindings.m_TransformFlags = 3;
    enum Listener { kNobody, kOnPendingChild, kBelowPending, kOnQuietMiddle, kOnQuietRoot, kOnPendingRoot, kOnAncestor };
    struct Case
    {
        Listener listener;
        bool quiet;
    };
    const Case cases[] = {{kNobody, true},        {kOnPendingChild, false}, {kBelowPending, false}, {kOnQuietMiddle, false},
                          {kOnQuietRoot, true},   {kOnPendingRoot, false},  {kOnAncestor, false}};
    for (const Case& c : cases)
    {
        // parent / root / M (not pending) / P (pending) / Q, with Q's pose unchanged.
        GameObject& parent = MakeObject("parent");
        GameObject& root = MakeObject("root", parent.GetTransform());
        GameObject& m = MakeObject("M", root.GetTransform());
        GameObject& p = MakeObject("P", m.GetTransform());
        GameObject& q = MakeObject("Q", p.GetTransform());
        GameObject* listening[] = {nullptr, &p, &q, &m, &root, &root, &parent};
        if (listening[c.listener] != nullptr)
            xformtest::AddComponent(*listening[c.listener], xformtest::Recorder::kClassID);
        const std::vector<Transform*> all = {parent.GetTransform(), root.GetTransform(), m.GetTransform(), p.GetTransform(), q.GetTransform()};
        Settle(all);
        p.GetTransform()->StoreLocalPositionPending(Vector3f(1, 0, 0));
        if (c.listener == kOnPendingRoot)
            root.GetTransform()->StoreLocalPositionPending(Vector3f(0, 1, 0));
        const FlagList before = FlagsOf(all);
        xformtest::Events().clear();
        EXPECT_EQ(c.quiet, SendBindingTransformChangesQuietly(*root.GetTransform(), &bindings, nullptr)) << int(c.listener);
        EXPECT_TRUE(xformtest::Events().empty());
        if (c.quiet)
            EXPECT_EQ((FlagList{{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 1}}), FlagsOf(all)) << int(c.listener);
        else
            EXPECT_EQ(before, FlagsOf(all)) << int(c.listener);
        DestroyGameObjectHierarchy(parent);
    }
}

// The quiet announcement leaves the flags of the main thread's walk on twin hierarchies: pending
// transforms under pending ones, a pending transform beside the written ones, and more pending
// subtrees than the walk gathers on its way.
TEST_F(AnimatorUpdateTest, TheQuietAnnouncementLeavesTheWalksFlagsOnEveryPendingSubtree)
{
    ControllerBindings bindings;
    bindings.m_TransformFlags = 3;
    for (int children : {3, 100})
    {
        // root / child i / grandchild i; children 0 and 2 (and every third one) and grandchild 0
        // and 1 pending.
        std::vector<Transform*> hierarchies[2];
        for (std::vector<Transform*>& all : hierarchies)
        {
            GameObject& root = MakeObject("root");
            all.push_back(root.GetTransform());
            for (int i = 0; i < children; ++i)
            {
                GameObject& child = MakeObject("child", root.GetTransform());
                GameObject& grandchild = MakeObject("grandchild", child.GetTransform());
                all.push_back(child.GetTransform());
                all.push_back(grandchild.GetTransform());
            }
            Settle(all);
            for (int i = 0; i < children; ++i)
            {
                if (i % 3 != 1)
                    all[size_t(1 + 2 * i)]->StoreLocalRotationPending(Quaternionf(0, 0, 0, 1));
                if (i < 2)
                    all[size_t(2 + 2 * i)]->StoreLocalPositionPending(Vector3f(1, 0, 0));
            }
        }
        EXPECT_TRUE(SendBindingTransformChangesQuietly(*hierarchies[0][0], &bindings, nullptr)) << children;
        hierarchies[1][0]->SendPendingChanges();
        EXPECT_EQ(FlagsOf(hierarchies[1]), FlagsOf(hierarchies[0])) << children;
        for (std::vector<Transform*>& all : hierarchies)
            DestroyGameObjectHierarchy(*all[0]->GetGameObject());
    }
}

// 200 animators with their own hierarchies evaluate bit for bit the same on four workers as on
// one thread.
TEST_F(AnimatorUpdateTest, TwoHundredAnimatorsOnFourWorkersMatchOneThreadBitForBit)
{
    AnimationClip* clip = Keep(NewMuscleClip("dance", 1.5f,
                                             {MoveCurve("A", Vector3f(0, 0, 0), Vector3f(1, 2, 3), 1.5f), TurnCurve("A/B", 2.0f, 1.5f),
                                              MoveCurve("C", Vector3f(-1, 0, 0), Vector3f(0, 1, 0), 1.5f)}));
    AnimatorController* controller = Keep(NewController(OneStateController(), {clip}));
    const auto run = [&](JobScheduler* scheduler) {
        std::vector<Animator*> animators;
        for (int i = 0; i < 200; ++i)
        {
            GameObject& root = MakeObject("root");
            GameObject& a = MakeObject("A", root.GetTransform());
            MakeObject("B", a.GetTransform());
            MakeObject("C", root.GetTransform());
            Animator& animator = AddAnimator(root, controller);
            animator.SetSpeed(0.5f + 0.01f * float(i));
            animators.push_back(&animator);
        }
        for (int frame = 0; frame < 20; ++frame)
            UpdateAnimatorsOn(scheduler, animators.data(), animators.size(), true, true, 0.05f, 0.05f);
        std::vector<float> out;
        for (Animator* animator : animators)
        {
            Transform& root = *animator->GetGameObject()->GetTransform();
            for (Transform* t : {root.GetChild(0), root.GetChild(0)->GetChild(0), root.GetChild(1)})
            {
                const Vector3f p = t->GetLocalPosition();
                const Quaternionf q = t->GetLocalRotation();
                out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
                // The announcement's flags, wherever it was made.
                out.insert(out.end(), {float(t->GetPendingChangeMask()), t->IsCachedMatrixValid() ? 1.0f : 0.0f, t->GetHasChanged() ? 1.0f : 0.0f});
            }
            DestroyGameObjectHierarchy(*animator->GetGameObject());
        }
        return out;
    };
    const std::vector<float> single = run(nullptr);
    JobScheduler scheduler(4, 16, -1);
    const std::vector<float> threaded = run(&scheduler);
    ASSERT_EQ(single.size(), threaded.size());
    EXPECT_EQ(0, std::memcmp(single.data(), threaded.data(), single.size() * sizeof(float)));
    // The animation did move them.
    EXPECT_NE(0.0f, single[0]);
}
// What the event handler of the test below reads: the first animator's animated child.
Transform* s_WatchedByEvents = nullptr;
std::vector<float> s_SeenByEvents;

void RecordWatchedPosition(const AnimationEvent&, AnimationState*, Component*)
{
    s_SeenByEvents.push_back(s_WatchedByEvents->GetLocalPosition().x);
}

// Every frame's animator state the two-phase update leaves: the animated transforms' poses and
// change flags, and the root pose in the avatar memory.
std::vector<float> UpdateState(const std::vector<Animator*>& animators)
{
    std::vector<float> out;
    for (Animator* animator : animators)
    {
        Transform& root = *animator->GetGameObject()->GetTransform();
        for (Transform* t : {root.GetChild(0), root.GetChild(0)->GetChild(0), root.GetChild(1)})
        {
            const Vector3f p = t->GetLocalPosition();
            const Quaternionf q = t->GetLocalRotation();
            out.insert(out.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w, float(t->GetPendingChangeMask()), t->IsCachedMatrixValid() ? 1.0f : 0.0f,
                                   t->GetHasChanged() ? 1.0f : 0.0f});
        }
        const stridex::xform& avatarX = animator->GetEvaluationData().m_AvatarMemory->m_AvatarX;
        out.insert(out.end(), {avatarX.t.x, avatarX.t.y, avatarX.t.z, avatarX.q.y, avatarX.q.w, animator->GetEvaluationData().m_AvatarMemory->m_FirstEval ? 1.0f : 0.0f});
    }
    return out;
}

// Whatever runs between the phases (a script's "OnAnimatorMove", a clip event) sees the other
// animators' transforms as they were before this frame's pose writes. An animator whose root
// lies in another's hierarchy ends the frame with the root's new pose (the change message), on
// four workers too.
TEST_F(AnimatorUpdateTest, WhatRunsBetweenThePhasesSeesNoPoseOfTheSameFrame)
{
    enum Kind { kScript, kEvent, kNested };
    const AnimationEventInvoker invoker = GetAnimationEventInvoker();
    SetAnimationEventInvoker(&RecordWatchedPosition);
    for (Kind kind : {kScript, kEvent, kNested})
    {
        Animator& first = Moving();
        Transform& watched = Child(first);
        AnimationClip* clip = Keep(NewMuscleClip("other", 1.0f, {MoveCurve("Child", Vector3f(0, 0, 0), Vector3f(0, 1, 0), 1.0f)}));
        if (kind == kEvent)
            for (float time : {0.1f, 0.35f, 0.6f}) // one a frame
            {
                AnimationEvent event;
                event.time = time;
                event.functionName = "Step";
                clip->GetEvents().push_back(event);
            }
        GameObject& secondRoot = MakeObject("second", kind == kNested ? &watched : nullptr);
        MakeObject("Child", secondRoot.GetTransform());
        Animator& second = AddAnimator(secondRoot, Keep(NewController(OneStateController(), {clip})));
        std::vector<float> seen;
        if (kind == kScript)
        {
            AnimatorScript& script = AddScript(secondRoot);
            script.Answer(true, false);
            script.onMove = [&] { seen.push_back(watched.GetLocalPosition().x); };
        }
        s_WatchedByEvents = &watched;
        s_SeenByEvents.clear();
        Animator* animators[2] = {&first, &second};
        std::vector<float> before;
        JobScheduler scheduler(4, 16, -1);
        for (int frame = 0; frame < 3; ++frame)
        {
            before.push_back(watched.GetLocalPosition().x);
            UpdateAnimatorsOn(kind == kNested ? &scheduler : nullptr, animators, 2, true, true, 0.25f, 0.25f);
            if (kind == kNested)
            {
                seen.push_back(second.GetEvaluationData().m_AvatarMemory->m_AvatarX.t.x);
                before.back() = watched.GetLocalPosition().x;
            }
        }
        if (kind == kEvent)
            seen = s_SeenByEvents;
        EXPECT_EQ(before, seen) << int(kind);
        EXPECT_NEAR(0.75f, watched.GetLocalPosition().x, 1e-4f) << int(kind);
        DestroyGameObjectHierarchy(*first.GetGameObject());
        if (kind != kNested)
            DestroyGameObjectHierarchy(secondRoot);
    }
    SetAnimationEventInvoker(invoker);
}

// Both phases in one call leave every animator as the two phases called one after the other
// do, culled animators, a hierarchy with a listener and an animator whose records were
// released (built again by the update) among them, on four workers.
TEST_F(AnimatorUpdateTest, BothPhasesInOneCallMatchThePhasesCalledInTurn)
{
    AnimationClip* clip = Keep(NewMuscleClip("dance", 1.5f,
                                             {MoveCurve("A", Vector3f(0, 0, 0), Vector3f(1, 2, 3), 1.5f), TurnCurve("A/B", 2.0f, 1.5f),
                                              MoveCurve("C", Vector3f(-1, 0, 0), Vector3f(0, 1, 0), 1.5f)}));
    AnimatorController* controller = Keep(NewController(OneStateController(), {clip}));
    JobScheduler scheduler(4, 16, -1);
    const auto run = [&](bool oneCall) {
        std::vector<Animator*> animators;
        for (int i = 0; i < 40; ++i)
        {
            GameObject& root = MakeObject("root");
            root.GetTransform()->SetLocalPosition(Vector3f(float(i), 0.0f, 0.0f));
            GameObject& a = MakeObject("A", root.GetTransform());
            GameObject& b = MakeObject("B", a.GetTransform());
            MakeObject("C", root.GetTransform());
            if (i == 7)
                xformtest::AddComponent(b, xformtest::Recorder::kClassID);
            Animator& animator = AddAnimator(root, controller, nullptr, [i](Animator& added) {
                if (i % 5 == 2)
                    added.SetCullingMode(Animator::kCullBasedOnRenderers);
            });
            animator.SetSpeed(0.5f + 0.02f * float(i));
            animators.push_back(&animator);
        }
        std::vector<float> out;
        for (int frame = 0; frame < 8; ++frame)
        {
            // A root moved without a message: the root motion step reads it.
            animators[3]->GetGameObject()->GetTransform()->StoreLocalPositionPending(Vector3f(0.0f, float(frame), 0.0f));
            if (frame == 4)
                animators[11]->ClearBindings();
            const float delta = frame == 0 ? 0.0f : 0.05f;
            if (oneCall)
                UpdateAnimatorsOn(&scheduler, animators.data(), animators.size(), true, true, delta, delta);
            else
            {
                UpdateAnimatorsOn(&scheduler, animators.data(), animators.size(), true, false, delta, delta);
                UpdateAnimatorsOn(&scheduler, animators.data(), animators.size(), false, true, delta, delta);
            }
            const std::vector<float> state = UpdateState(animators);
            out.insert(out.end(), state.begin(), state.end());
        }
        for (Animator* animator : animators)
            DestroyGameObjectHierarchy(*animator->GetGameObject());
        return out;
    };
    const std::vector<float> inTurn = run(false);
    const std::vector<float> together = run(true);
    ASSERT_EQ(inTurn.size(), together.size());
    EXPECT_EQ(0, std::memcmp(inTurn.data(), together.data(), inTurn.size() * sizeof(float)));
}
int s_EventCalls = 0;

void CountEventCall(const AnimationEvent&, AnimationState*, Component*)
{
    ++s_EventCalls;
}

// A controller whose clip has events keeps the phases apart on four workers as on one thread,
// wherever it lies: alone in the list's last runs, or one among other controllers in a run.
TEST_F(AnimatorUpdateTest, AnEventClipAnywhereInTheListKeepsItsEventsOnFourWorkers)
{
    const AnimationEventInvoker invoker = GetAnimationEventInvoker();
    SetAnimationEventInvoker(&CountEventCall);
    AnimationClip* plain = Keep(NewMuscleClip("plain", 1.0f, {MoveCurve("C", Vector3f(0, 0, 0), Vector3f(1, 0, 0), 1.0f)}));
    AnimationClip* stepping = Keep(NewMuscleClip("stepping", 1.0f, {MoveCurve("C", Vector3f(0, 0, 0), Vector3f(0, 1, 0), 1.0f)}));
    for (float time : {0.1f, 0.35f, 0.6f})
    {
        AnimationEvent event;
        event.time = time;
        event.functionName = "Step";
        stepping->GetEvents().push_back(event);
    }
    AnimatorController* quiet = Keep(NewController(OneStateController(), {plain}));
    AnimatorController* quietToo = Keep(NewController(OneStateController(), {plain}));
    AnimatorController* eventful = Keep(NewController(OneStateController(), {stepping}));
    JobScheduler scheduler(4, 16, -1);
    const std::function<AnimatorController*(int)> layouts[] = {
        [&](int i) { return i == 97 ? eventful : quiet; },
        [&](int i) { return i == 41 ? eventful : i % 2 == 0 ? quiet : quietToo; },
    };
    for (size_t layout = 0; layout < std::size(layouts); ++layout)
    {
        int calls[2] = {0, 0};
        for (int threaded = 0; threaded < 2; ++threaded)
        {
            std::vector<Animator*> animators;
            for (int i = 0; i < 100; ++i)
            {
                GameObject& root = MakeObject("root");
                MakeObject("C", root.GetTransform());
                animators.push_back(&AddAnimator(root, layouts[layout](i)));
            }
            s_EventCalls = 0;
            for (int frame = 0; frame < 4; ++frame)
                UpdateAnimatorsOn(threaded ? &scheduler : nullptr, animators.data(), animators.size(), true, true, 0.25f, 0.25f);
            calls[threaded] = s_EventCalls;
            for (Animator* animator : animators)
                DestroyGameObjectHierarchy(*animator->GetGameObject());
        }
        EXPECT_EQ(3, calls[0]) << layout;
        EXPECT_EQ(calls[0], calls[1]) << layout;
    }
    SetAnimationEventInvoker(invoker);
}
} // namespace
