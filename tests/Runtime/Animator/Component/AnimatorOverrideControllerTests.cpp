// Override controllers: the clip substitution, the binding set built on demand and released when
// the referenced controller or a clip changes (users told first), a missing reference, a chain
// that comes back round, and the serialized form.
#include "tests/Runtime/Animator/Component/AnimatorComponentSupport.h"
#include <algorithm>
#include <iterator>

namespace animatortest
{
namespace
{
namespace ab = animatorbuilder;

// Two states, each playing one clip slot.
ab::Controller TwoClipController()
{
    ab::Controller description = OneStateController();
    // The copy keeps the motions of the first state and changes just the name, so a controller
    // built from this has two clip slots for an override to replace.
    ab::State second = description.stateMachines[0].states[0];
    second.name = "other";
    description.stateMachines[0].states.push_back(second);
    return description;
}

// Clips and override controllers made by the helpers go through Keep, which deletes them at the
// end of the test. A test that destroys an override controller itself must create it directly
// instead.
class OverrideController : public AnimatorTest
{
protected:
    // These clips share the same curve and differ in name and instance id. That is enough here,
    // because the tests compare the ids of the clips in a list.
    AnimationClip* Clip(const char* name)
    {
        return Keep(NewMuscleClip(name, 1.0f, {MoveCurve("", Vector3f(0, 0, 0), Vector3f(1, 0, 0), 1.0f)}));
    }
    // Takes a null base too. The order of the entries is kept as given, and it matters: when two
    // entries name the same clip, the earlier one wins.
    AnimatorOverrideController* NewOverride(RuntimeAnimatorController* base, const std::vector<std::pair<AnimationClip*, AnimationClip*>>& entries,
                                            const char* name = "override")
    {
        AnimatorOverrideController* made = Keep(static_cast<AnimatorOverrideController*>(
            CreateObjectByClassId(kClassID_AnimatorOverrideController, 0, kMemBaseObject, kCreateObjectDefault)));
        made->SetName(name);
        made->SetReferencedController(base);
        for (const auto& entry : entries)
            made->GetClips().push_back(AnimationClipOverride{PPtr<AnimationClip>(entry.first), PPtr<AnimationClip>(entry.second)});
        // Waking up comes last, as after a load, so that the object sees its reference and its
        // entries already in place.
        made->AwakeAfterLoad(kDidLoadFromDisk);
        return made;
    }
    // Comparing ids instead of pointers lets an empty link take part in the comparison: it reads
    // as 0.
    static std::vector<int> Ids(const RuntimeAnimatorController::ClipList& clips)
    {
        std::vector<int> ids;
        for (const PPtr<AnimationClip>& clip : clips)
            ids.push_back(clip.GetInstanceID());
        return ids;
    }
};

// Checks the two lists an override controller derives from its base. GetAnimationClips tells what
// plays, where an entry without a replacement falls back to the base clip; GetClipsToLink tells
// what to listen to, where the same entry leaves an empty place.
TEST_F(OverrideController, ReplacesEachSlotByTheFirstEntryThatNamesItsClip)
{
    AnimationClip* a = Clip("a");
    AnimationClip* b = Clip("b");
    AnimationClip* x = Clip("x");
    AnimationClip* y = Clip("y");
    struct Case
    {
        const char* what;
        std::vector<AnimationClip*> base;
        std::vector<std::pair<AnimationClip*, AnimationClip*>> entries;
        // Expected from GetAnimationClips, one clip per slot of the base.
        std::vector<AnimationClip*> played;
        // Expected from GetClipsToLink, also one per slot; null stands for a slot that links
        // nothing.
        std::vector<AnimationClip*> linked;
    };
    // In the second row b maps to null: the slots play {a, b}, the list to link is {a, null}, and
    // one link results. In the third row a fills both slots and maps to y, so y is linked twice:
    // links are counted per slot, not per distinct clip.
    const Case cases[] = {
        {"two entries for one clip: the first", {a, b}, {{a, x}, {a, y}}, {x, b}, {x, b}},
        {"a null replacement plays the base clip and links nothing", {a, b}, {{b, nullptr}}, {a, b}, {a, nullptr}},
        {"a clip in two slots is replaced in both", {a, a}, {{a, y}}, {y, y}, {y, y}},
        {"an entry for a clip the base does not play", {a, b}, {{x, y}}, {a, b}, {a, b}},
    };
    for (const Case& c : cases)
    {
        AnimatorController* base = Keep(NewController(TwoClipController(), c.base));
        AnimatorOverrideController* over = NewOverride(base, c.entries);
        std::vector<int> played, linked;
        for (AnimationClip* clip : c.played)
            played.push_back(clip->GetInstanceID());
        // A null expectation becomes 0, the id that Ids yields for an empty pointer.
        for (AnimationClip* clip : c.linked)
            linked.push_back(clip != nullptr ? clip->GetInstanceID() : 0);
        EXPECT_EQ(played, Ids(over->GetAnimationClips())) << c.what;
        EXPECT_EQ(linked, Ids(over->GetClipsToLink())) << c.what;
        // The override hands out the constant of its base by pointer, not a copy, so that constant
        // has to outlive its use through the override.
        EXPECT_EQ(base->GetAsset(), over->GetAsset()) << c.what;
        ASSERT_NE(nullptr, over->GetAnimationSetBindings()) << c.what;
        // Empty places make no link, so the expected count can be smaller than the number of
        // slots.
        size_t links = 0;
        for (AnimationClip* clip : c.linked)
            links += clip != nullptr ? 1 : 0;
        EXPECT_EQ(links, over->GetClipLinks().GetSize()) << c.what;
    }
}

// Follows one replacement from playback to release. The base clip holds still, so any movement of
// the root proves that the replacement was bound.
TEST_F(OverrideController, AnAnimatorPlaysTheReplacementAndLetsGoBeforeTheSetIsReleased)
{
    GameObject& root = MakeObject("root");
    AnimationClip* still = Keep(NewMuscleClip("still", 1.0f, {MoveCurve("", Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0f)}));
    AnimationClip* move = Keep(NewMuscleClip("move", 1.0f, {MoveCurve("", Vector3f(0, 0, 0), Vector3f(4, 0, 0), 1.0f)}));
    AnimatorController* base = Keep(NewController(OneStateController(), {still}));
    AnimatorOverrideController* over = NewOverride(base, {{still, move}});
    Animator& animator = AddAnimator(root, over);
    ASSERT_TRUE(animator.HasMemory());
    // Half of the one-second move from 0 to 4 gives x = 2.
    animator.Update(0.5f);
    EXPECT_NEAR(2.0f, root.GetTransform()->GetPosition().x, 1e-3f);

    // The base controller relays a change of its clip: the animator's records go while the
    // set they were built from still exists.
    ControllerUser* user = NewUser();
    over->GetUserList().AddUser(user->node);
    // Makes the user note, when a message arrives, whether the override still has its set. A set
    // released before the users were told would be recorded as false.
    user->watchedOverride = over;
    // HasBindingSet looks without building, unlike GetAnimationSetBindings. With the latter the
    // release checked below could not be seen, since asking would build a new set.
    ASSERT_TRUE(over->HasBindingSet());
    base->OnMotionModified();
    // Comparing the whole vector checks both the order and that a single note was taken.
    EXPECT_EQ((std::vector<bool>{true}), user->bindingsAtMessage);
    EXPECT_FALSE(animator.HasMemory());
    EXPECT_FALSE(over->HasBindingSet());
    // This has to follow the two checks above, because asking whether the animator is initialized
    // builds its records again.
    EXPECT_TRUE(animator.IsInitialized()) << "built again on demand";
}

TEST_F(OverrideController, DestroyingItTellsItsUsersWhileTheSetStillExists)
{
    AnimationClip* a = Clip("a");
    AnimatorController* base = Keep(NewController(OneStateController(), {a}));
    // Made without Keep, since the test deletes it.
    AnimatorOverrideController* over = static_cast<AnimatorOverrideController*>(
        CreateObjectByClassId(kClassID_AnimatorOverrideController, 0, kMemBaseObject, kCreateObjectDefault));
    over->SetReferencedController(base);
    over->AwakeAfterLoad(kDidLoadFromDisk);
    ASSERT_NE(nullptr, over->GetAnimationSetBindings());
    ControllerUser* user = NewUser();
    over->GetUserList().AddUser(user->node);
    user->watchedOverride = over;
    // The override is registered as a user of its base. The count must drop to 0 on destruction,
    // or the base would go on notifying an object that is gone.
    EXPECT_EQ(1u, base->GetUserList().GetSize());
    DeleteObject(over);
    EXPECT_EQ((std::vector<bool>{true}), user->bindingsAtMessage);
    EXPECT_EQ(0u, base->GetUserList().GetSize());
}

// With no constant to resolve against, the entries are discarded, not merely ignored. Code that
// sets the reference late therefore has to fill in the entries again.
TEST_F(OverrideController, WithoutAReferencedConstantItsEntriesAreDroppedForGood)
{
    AnimationClip* a = Clip("a");
    AnimationClip* x = Clip("x");
    AnimatorOverrideController* over = NewOverride(nullptr, {{a, x}});
    EXPECT_EQ(nullptr, over->GetAsset());
    EXPECT_EQ("", over->StringFromID(stridex::ComputeCRC32("play")));
    EXPECT_TRUE(over->GetAnimationClips().empty());
    EXPECT_EQ(nullptr, over->GetAnimationSetBindings());
    EXPECT_TRUE(over->GetClips().empty());
    // The capacity is checked as well as the size: the list gives its memory back and is not just
    // emptied.
    EXPECT_EQ(0u, over->GetClips().capacity());

    AnimatorController* base = Keep(NewController(OneStateController(), {a}));
    over->SetReferencedController(base);
    EXPECT_NE(nullptr, over->GetAnimationSetBindings());
    // The base clip a is listed, not x, which shows that the entry from a to x was lost while the
    // reference was null.
    EXPECT_EQ(std::vector<int>{a->GetInstanceID()}, Ids(over->GetAnimationClips())) << "the entries do not come back";
}

// Covers a controller that refers to itself and a loop of two. Following the references must end
// in both cases, with empty answers in place of endless recursion.
TEST_F(OverrideController, AChainThatComesBackRoundHasNoConstantNamesOrClips)
{
    AnimationClip* a = Clip("a");
    AnimatorController* base = Keep(NewController(OneStateController(), {a}));
    AnimatorOverrideController* self = NewOverride(nullptr, {}, "self");
    self->SetReferencedController(self);
    // The loop can be closed only once both objects exist: first starts on the real base, second
    // refers to first, then first is pointed at second. From there on neither of them reaches the
    // base.
    AnimatorOverrideController* first = NewOverride(base, {}, "first");
    AnimatorOverrideController* second = NewOverride(first, {}, "second");
    first->SetReferencedController(second);

    GameObject& root = MakeObject("root");
    ConsoleCapture capture;
    // Both are woken inside the capture, so their messages are collected. The object called first
    // is not woken again; its loop is entered through second.
    for (AnimatorOverrideController* looped : {self, second})
    {
        looped->AwakeAfterLoad(kDidLoadFromDisk);
        // Asking twice shows that the empty answers are stable and that the queries do not log the
        // message again.
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(nullptr, looped->GetAsset());
            EXPECT_EQ("", looped->StringFromID(stridex::ComputeCRC32("play")));
            EXPECT_TRUE(looped->GetAnimationClips().empty());
            EXPECT_EQ(nullptr, looped->GetAnimationSetBindings());
        }
    }
    // An animator on a looped controller is left without memory. The log is compared after this
    // step, so it also proves that binding adds no further message.
    Animator& animator = AddAnimator(root, self);
    EXPECT_FALSE(animator.HasMemory());
    EXPECT_EQ("AnimatorOverrideController 'self' refers to itself.\nAnimatorOverrideController 'second' refers to itself.\n", LoggedMessages(capture));
}

TEST_F(OverrideController, TheStoredFormRoundTrips)
{
    AnimationClip* a = Clip("a");
    AnimationClip* x = Clip("x");
    AnimatorController* base = Keep(NewController(OneStateController(), {a}));
    // The second entry has no replacement. It must keep its place in the stored list and come back
    // with id 0.
    AnimatorOverrideController* over = NewOverride(base, {{a, x}, {x, nullptr}}, "stored");
    const xformtest::Bytes bytes = xformtest::WriteObjectBytes(*over);
    AnimatorOverrideController* read = Keep(static_cast<AnimatorOverrideController*>(
        CreateObjectByClassId(kClassID_AnimatorOverrideController, 0, kMemBaseObject, kCreateObjectDefault)));
    // The copy is not woken before it is compared, so the checks see the fields just as they were
    // read.
    xformtest::ReadObjectBytes(*read, bytes);
    EXPECT_EQ("stored", std::string(read->GetName()));
    EXPECT_EQ(base, read->GetReferencedController());
    ASSERT_EQ(2u, read->GetClips().size());
    EXPECT_EQ(x->GetInstanceID(), read->GetClips()[0].m_OverrideClip.GetInstanceID());
    EXPECT_EQ(0, read->GetClips()[1].m_OverrideClip.GetInstanceID());
    const xformtest::Bytes again = xformtest::WriteObjectBytes(*read);
    // The form of equal that takes both ends also fails when the lengths differ.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), again.begin(), again.end()));

    TypeTree tree;
    xformtest::BuildTypeTree(*read, tree);
    EXPECT_EQ("Base", std::string(tree.m_Name.c_str()));
    EXPECT_EQ("AnimatorOverrideController", std::string(tree.m_Type.c_str()));
    EXPECT_EQ((std::vector<std::string>{"m_Name:string", "m_Controller:PPtr<RuntimeAnimatorController>", "m_Clips:vector"}),
              xformtest::ChildFields(tree));
    ASSERT_EQ(3u, tree.m_Children.size());
    // The third child is m_Clips. A vector holds a single array node, and that node has the size
    // and the element type as its children.
    const TypeTree& array = std::next(tree.m_Children.begin(), 2)->m_Children.front();
    EXPECT_EQ((std::vector<std::string>{"size:int", "data:AnimationClipOverride"}), xformtest::ChildFields(array));
    EXPECT_EQ((std::vector<std::string>{"m_OriginalClip:PPtr<AnimationClip>", "m_OverrideClip:PPtr<AnimationClip>"}),
              xformtest::ChildFields(array.m_Children.back()));
}
} // namespace
} // namespace animatortest
