// The controller assets: the serialized form, a second read, the bounded reservation, the clip
// links and the notification chain from clips through controllers to their users.
#include <cstring>
#include "Runtime/Animator/Bindings/AnimationSetBindings.h"
#include "tests/Runtime/Animator/Component/AnimatorComponentSupport.h"

using namespace animatortest;

namespace
{
class AnimatorControllerTest : public AnimatorTest
{
protected:
    AnimationClip* Clip(const char* name)
    {
        return Keep(NewMuscleClip(name, 1.0f, {MoveCurve("", Vector3f(0, 0, 0), Vector3f(0, 1, 0), 1.0f)}));
    }
    AnimatorController* Controller(const std::vector<AnimationClip*>& clips, const char* name = "controller")
    {
        animatorbuilder::Controller description = OneStateController();
        // One state per clip, so that every clip has a slot.
        for (size_t i = 1; i < clips.size(); ++i)
            description.stateMachines[0].states.push_back(description.stateMachines[0].states[0]);
        return Keep(NewController(description, clips, name));
    }
    static AnimatorController* Blank()
    {
        return static_cast<AnimatorController*>(CreateObjectByClassId(kClassID_AnimatorController, 0, kMemBaseObject, kCreateObjectDefault));
    }
};

TEST_F(AnimatorControllerTest, WritesAndReadsItsFieldsInOrder)
{
    AnimatorController& source = *Controller({Clip("a"), Clip("b")}, "walker");
    source.GetNameTable()[7] = "seven";
    source.GetNameTable()[3] = "three";
    const xformtest::Bytes bytes = xformtest::WriteObjectBytes(source);

    AnimatorController& copy = *Keep(Blank());
    xformtest::ReadObjectBytes(copy, bytes);
    copy.AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_STREQ("walker", copy.GetName());
    EXPECT_EQ(source.GetControllerSize(), copy.GetControllerSize());
    ASSERT_NE(nullptr, copy.GetAsset());
    EXPECT_EQ(1u, copy.GetAsset()->m_LayerCount);
    EXPECT_EQ(source.GetClips(), copy.GetClips());
    EXPECT_EQ("three", copy.StringFromID(3));
    EXPECT_EQ("", copy.StringFromID(4));
    // A copy: changing it leaves the table alone.
    std::string name = copy.StringFromID(7);
    name[0] = 'S';
    EXPECT_EQ("seven", copy.StringFromID(7));
    EXPECT_NE(nullptr, copy.GetAnimationSetBindings());
    const xformtest::Bytes again = xformtest::WriteObjectBytes(copy);
    ASSERT_EQ(bytes.size(), again.size());
    EXPECT_EQ(0, std::memcmp(bytes.data(), again.data(), bytes.size()));

    TypeTree tree;
    xformtest::BuildTypeTree(copy, tree);
    EXPECT_EQ((std::vector<std::string>{"m_Name:string", "m_ControllerSize:unsigned int", "m_Controller:ControllerConstant", "m_TOS:map",
                                        "m_AnimationClips:vector"}),
              xformtest::ChildFields(tree));
    EXPECT_EQ(2, tree.m_Version);
}

// A second read tells the users at once (they bound the old constant), and the next wake-up
// builds a set for the new one; the bytes' stored size reserves no more than they hold.
TEST_F(AnimatorControllerTest, ASecondReadTellsTheUsersAndTheNextWakeUpBuildsANewSet)
{
    AnimatorController& controller = *Controller({Clip("a")});
    const AnimationSetBindings* first = controller.GetAnimationSetBindings();
    ASSERT_NE(nullptr, first);
    ControllerUser& user = *NewUser();
    user.watched = &controller;
    controller.GetUserList().AddUser(user.node);

    xformtest::Bytes bytes = xformtest::WriteObjectBytes(controller);
    xformtest::ReadObjectBytes(controller, bytes);
    EXPECT_EQ(1, user.heard);
    EXPECT_EQ(nullptr, controller.GetAnimationSetBindings());
    controller.AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_NE(nullptr, controller.GetAnimationSetBindings());
    EXPECT_NE(first, controller.GetAnimationSetBindings());

    // The size word follows the name ("controller": length, ten bytes, two of alignment).
    const uint32_t huge = 0x7fffffffu;
    std::memcpy(bytes.data() + 16, &huge, 4);
    AnimatorController& fresh = *Keep(Blank());
    xformtest::ReadObjectBytes(fresh, bytes);
    EXPECT_EQ(huge, fresh.GetControllerSize());
    ASSERT_NE(nullptr, fresh.GetAsset());
    ASSERT_GE(fresh.GetAllocator().GetBlockCount(), 1u);
    EXPECT_LE(fresh.GetAllocator().GetBlockCapacity(0), bytes.size() + 4096);
}

TEST_F(AnimatorControllerTest, LinksOnlyTheClipsThatExistInListOrder)
{
    AnimationClip* a = Clip("a");
    AnimationClip* b = clipwriter::NewClip("b");
    AnimationClip* c = Clip("c");
    AnimatorController& controller = *Keep(Blank());
    controller.SetController(animatorbuilder::BuildController(OneStateController(), controller.GetAllocator()), 1024);
    controller.GetClips() = {PPtr<AnimationClip>(a), PPtr<AnimationClip>(b), PPtr<AnimationClip>(c)};
    DeleteObject(b);
    controller.AwakeAfterLoad(kDidLoadFromDisk);
    ASSERT_EQ(2u, controller.GetClipLinks().GetSize());
    EXPECT_EQ(a, controller.GetClipLinks().GetUserOwner(0));
    EXPECT_EQ(c, controller.GetClipLinks().GetUserOwner(1));
    // The deleted clip keeps its place in the list.
    EXPECT_EQ(3u, controller.GetAnimationClips().size());
}

TEST_F(AnimatorControllerTest, AModifiedClipThatTwoControllersPlayNotifiesTheUsersOfBoth)
{
    AnimationClip* shared = Clip("shared");
    AnimatorController* controllers[2] = {Controller({shared}, "one"), Controller({shared}, "two")};
    ControllerUser* users[2] = {NewUser(), NewUser()};
    for (int i = 0; i < 2; ++i)
        controllers[i]->GetUserList().AddUser(users[i]->node);
    shared->NotifyModified(false);
    EXPECT_EQ(1, users[0]->heard);
    EXPECT_EQ(1, users[1]->heard);
    // Each set is built again for what the clip holds now.
    EXPECT_NE(nullptr, controllers[0]->GetAnimationSetBindings());
}

// Its users let go before the constant's memory goes back.
TEST_F(AnimatorControllerTest, DestructionTellsTheUsersWhileTheConstantStillExists)
{
    AnimatorController* controller = Blank();
    controller->SetController(animatorbuilder::BuildController(OneStateController(), controller->GetAllocator()), 1024);
    controller->AwakeAfterLoad(kDidLoadFromDisk);
    ControllerUser& user = *NewUser();
    user.watched = controller;
    controller->GetUserList().AddUser(user.node);
    DeleteObject(controller);
    ASSERT_FALSE(user.constantAtMessage.empty());
    EXPECT_TRUE(user.constantAtMessage.front());
    EXPECT_FALSE(user.node.IsConnected());
}

// An animator that plays a controller releases its records when the controller goes.
TEST_F(AnimatorControllerTest, AnAnimatorReleasesItsRecordsWhenItsControllerIsDestroyed)
{
    AnimatorController* controller = Blank();
    controller->SetController(animatorbuilder::BuildController(OneStateController(), controller->GetAllocator()), 1024);
    controller->GetClips() = {PPtr<AnimationClip>(Clip("a"))};
    controller->AwakeAfterLoad(kDidLoadFromDisk);
    Animator& animator = AddAnimator(MakeObject("animated"), controller);
    ASSERT_TRUE(animator.HasMemory());
    DeleteObject(controller);
    EXPECT_FALSE(animator.HasMemory());
    EXPECT_FALSE(animator.IsInitialized());
}
// A clip destroyed while a controller plays it: the set is built again without it, so the
// animators that bind anew never reach the clip's freed data.
TEST_F(AnimatorControllerTest, AnAnimatorPlaysOnAfterItsClipIsDestroyed)
{
    // Not kept: the test deletes it.
    AnimationClip* clip = NewMuscleClip("doomed", 1.0f, {MoveCurve("Child", Vector3f(0, 0, 0), Vector3f(1, 0, 0), 1.0f)});
    AnimatorController& controller = *Controller({clip});
    GameObject& root = MakeObject("root");
    GameObject& child = MakeObject("Child", root.GetTransform());
    Animator& animator = AddAnimator(root, &controller);
    Animator* list[1] = {&animator};
    UpdateAnimatorsOn(nullptr, list, 1, true, true, 0.25f, 0.25f);
    EXPECT_NEAR(0.25f, child.GetTransform()->GetLocalPosition().x, 1e-4f);
    DeleteObject(clip);
    EXPECT_FALSE(animator.HasMemory());
    UpdateAnimatorsOn(nullptr, list, 1, true, true, 0.25f, 0.25f);
    EXPECT_TRUE(animator.HasMemory());
    EXPECT_NEAR(0.25f, child.GetTransform()->GetLocalPosition().x, 1e-4f);
}
} // namespace
