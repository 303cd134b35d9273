/*
 * Checks how an avatar's skeleton is placed on a transform hierarchy and how an animator's
 * evaluation data is built and released. The AvatarRoot tests search from a start transform for
 * the one whose descendants best match the skeleton's path identifiers, with and without a
 * hierarchy, and compare the plain search with the one that hands on its walk. The BindingSetup
 * test takes the chosen root through the two steps that follow: first the avatar data, then the
 * controller data, which is added to the same structure.
 */
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Animator/Bindings/AnimatorBindingSetup.h"
#include "Runtime/Animator/StridexAllocator.h"
#include "Runtime/Animator/ValueArray.h"
#include "tests/Runtime/Animator/Bindings/BindingsTestSupport.h"

using namespace bindingtest;
using namespace stridex;
using namespace stridex::animation;

namespace
{
class AvatarRoot : public BindingTest
{
protected:
    const AvatarConstant& Avatar(const std::vector<animatorbuilder::Transform>& hierarchy)
    {
        return *animatorbuilder::BuildAvatar(hierarchy, nullptr, m_Allocator);
    }
    // Runs the bare search, which gives null when nothing matches. SelectAvatarRoot is the call
    // that falls back to the start.
    Transform* Find(const AvatarConstant& avatar, Transform& start, bool hierarchy = true)
    {
        return FindAvatarRoot(*avatar.m_AvatarSkeleton, avatar.m_SkeletonNameIDArray.Get(), avatar.m_SkeletonNameIDCount, start, hierarchy);
    }
    // start -> model -> Hips -> Spine
    Transform& Model(const char* name, Transform& start, bool withSpine = true)
    {
        Transform& model = xformtest::MakeTransform(name, &start);
        Transform& hips = xformtest::MakeTransform("Hips", &model);
        // Without "Spine" the model matches one skeleton node instead of two, which gives the
        // lower score needed to test the choice between candidates.
        if (withSpine)
            xformtest::MakeTransform("Spine", &hips);
        return model;
    }
};

// The number is the parent's index in this list, with -1 for the root, so the paths below the root
// are "Hips" and "Hips/Spine".
const std::vector<animatorbuilder::Transform> kHipsAndSpine = {{"Anything", -1, {}}, {"Hips", 0, {}}, {"Spine", 1, {}}};

TEST_F(AvatarRoot, NodePathsMatchUnderAnyRootName)
{
    const AvatarConstant& avatar = Avatar(kHipsAndSpine);
    // An identifier is the hash of the path below the root. The root's own name is not part of it,
    // which is why the model may be called anything.
    EXPECT_EQ(Hash("Hips/Spine"), avatar.m_AvatarSkeleton->m_ID[2]);
    // The names are an unrelated one, the skeleton's own root name and an empty one.
    for (const char* name : {"Model", "Anything", ""})
    {
        Transform& start = xformtest::MakeTransform("Character");
        Transform& model = Model(name, start);
        EXPECT_EQ(&model, Find(avatar, start)) << name;
        EXPECT_EQ(&model, &SelectAvatarRoot(&avatar, start, true)) << name;
    }
}

TEST_F(AvatarRoot, TheBestScoreWinsAndTiesKeepTheFirstInPreOrder)
{
    const AvatarConstant& avatar = Avatar(kHipsAndSpine);
    Transform& start = xformtest::MakeTransform("Character");
    Transform& first = Model("M1", start);
    Model("M2", start);
    // Both models match two nodes, so the second must not replace the first on an equal score.
    EXPECT_EQ(&first, Find(avatar, start));

    Transform& other = xformtest::MakeTransform("Other");
    Model("Partial", other, false);
    Transform& full = Model("Full", other);
    // "Partial" is visited first but matches "Hips" alone; "Full" matches both nodes and wins
    // although it comes later.
    EXPECT_EQ(&full, Find(avatar, other));
}

TEST_F(AvatarRoot, AnEmptyNameMatchesIdentifierZeroAndNothingMatchedKeepsTheStart)
{
    const AvatarConstant& avatar = Avatar({{"root", -1, {}}, {"", 0, {}}});
    // The unnamed child's path is empty and its identifier is 0, which must count as a match and
    // not as an unset identifier.
    EXPECT_EQ(0u, avatar.m_AvatarSkeleton->m_ID[1]);
    Transform& start = xformtest::MakeTransform("S");
    xformtest::MakeTransform("", &start);
    EXPECT_EQ(&start, Find(avatar, start));

    Transform& lonely = xformtest::MakeTransform("L");
    xformtest::MakeTransform("x", &lonely);
    // The child "x" has no counterpart in the skeleton, so the search gives null and
    // SelectAvatarRoot returns the start, as it also does with no avatar.
    EXPECT_EQ(nullptr, Find(avatar, lonely));
    EXPECT_EQ(&lonely, &SelectAvatarRoot(&avatar, lonely, true));
    EXPECT_EQ(&lonely, &SelectAvatarRoot(nullptr, lonely, true));
}

TEST_F(AvatarRoot, ANodeIsNeverMatchedAsItsOwnChild)
{
    Transform& start = xformtest::MakeTransform("S");
    xformtest::MakeTransform("Hips", &start);
    // The root node listed as its own parent with the child's identifier: nothing matches.
    skeleton::Skeleton* looped = skeleton::CreateSkeleton(1, 0, m_Allocator);
    looped->m_ID[0] = Hash("Hips");
    looped->m_Node[0].m_ParentId = 0;
    // The name identifiers can be left out here because the search with a hierarchy works from the
    // skeleton's path identifiers.
    EXPECT_EQ(nullptr, FindAvatarRoot(*looped, nullptr, 0, start, true));
    // A self-parented node beside a sound one: only the sound one counts.
    skeleton::Skeleton* mixed = skeleton::CreateSkeleton(3, 0, m_Allocator);
    mixed->m_ID[1] = Hash("Hips");
    mixed->m_Node[1].m_ParentId = 1;
    mixed->m_ID[2] = Hash("Hips");
    mixed->m_Node[2].m_ParentId = 0;
    // Node 1 is its own parent and is passed over. Node 2 hangs below the root and matches the
    // "Hips" child, which makes the start the result.
    EXPECT_EQ(&start, FindAvatarRoot(*mixed, nullptr, 0, start, true));
}

// The search that hands its walk on settles a start matching every node from that walk alone;
// whatever the hierarchy, it finds the root the full search finds, and a walk it leaves is
// the one from that root.
TEST_F(AvatarRoot, TheSearchHandingItsWalkOnFindsTheSameRoot)
{
    // One hierarchy and the outcome expected of it. The lambdas capture nothing, so they convert
    // to the plain function pointer that builds the scene when its case runs.
    struct Case
    {
        const char* name;
        std::vector<animatorbuilder::Transform> skeleton;
        Transform& (*build)(); // the start
        bool walkHandedOn;
    };
    // The second "a" has the child "c", so two nodes share the path "a" and the hash alone can't
    // tell them apart.
    const std::vector<animatorbuilder::Transform> twins = {{"r", -1, {}}, {"a", 0, {}}, {"a", 0, {}}, {"c", 2, {}}};
    const Case cases[] = {
        {"root at the start", kHipsAndSpine,
         []() -> Transform&
         {
             Transform& start = xformtest::MakeTransform("C");
             xformtest::MakeTransform("Spine", &xformtest::MakeTransform("Hips", &start));
             xformtest::MakeTransform("Extra", &start);
             return start;
         },
         true},
        {"root below the start", kHipsAndSpine,
         []() -> Transform&
         {
             Transform& start = xformtest::MakeTransform("C");
             xformtest::MakeTransform("Spine", &xformtest::MakeTransform("Hips", &xformtest::MakeTransform("Model", &start)));
             return start;
         },
         false},
        {"a node missing", kHipsAndSpine,
         []() -> Transform&
         {
             // "Spine" is absent, so the start doesn't match every node. It still wins as the best
             // candidate, but no walk is left behind.
             Transform& start = xformtest::MakeTransform("C");
             xformtest::MakeTransform("Hips", &start);
             return start;
         },
         false},
        // Twin skeleton nodes take twin siblings in turn: the match depends on sibling order.
        {"repeated sibling names", twins,
         []() -> Transform&
         {
             Transform& start = xformtest::MakeTransform("C");
             xformtest::MakeTransform("a", &start);
             xformtest::MakeTransform("c", &xformtest::MakeTransform("a", &start));
             return start;
         },
         false},
    };
    for (const Case& c : cases)
    {
        const AvatarConstant& avatar = Avatar(c.skeleton);
        Transform& start = c.build();
        // The search without a walk gives the reference result, so each case needs no expected
        // transform of its own.
        Transform& expected = SelectAvatarRoot(&avatar, start, true);
        HierarchyPaths paths;
        Transform& found = SelectAvatarRoot(&avatar, start, true, &paths);
        EXPECT_EQ(&expected, &found) << c.name;
        // Empty entries mean that no walk was handed on, and a caller then has to make its own.
        EXPECT_EQ(c.walkHandedOn, !paths.entries.empty()) << c.name;
        if (paths.entries.empty())
            continue;
        EXPECT_TRUE(paths.IsFrom(found, avatar)) << c.name;
        // Pre-order with each entry's parent.
        ASSERT_EQ(4u, paths.entries.size()) << c.name;
        // The entries are "C", "Hips", "Spine" and "Extra". "Extra" is not in the skeleton but is
        // recorded all the same, with the start at index 0 as its parent.
        EXPECT_EQ(-1, paths.entries[0].parent);
        EXPECT_EQ(0, paths.entries[1].parent);
        EXPECT_EQ(1, paths.entries[2].parent);
        EXPECT_EQ(0, paths.entries[3].parent);
        EXPECT_EQ(2, paths.Find(Hash("Hips/Spine")));
    }
    // A node whose identifier disagrees with its parent's path is matched by no candidate.
    AvatarConstant& patched = *animatorbuilder::BuildAvatar(kHipsAndSpine, nullptr, m_Allocator);
    // Node 2 is still a child of "Hips", so its identifier should come from "Hips/Spine". The
    // scene does have a "Spine" directly below the start, so finding the hash among the paths is
    // not enough to match.
    patched.m_AvatarSkeleton->m_ID[2] = Hash("Spine");
    Transform& start = xformtest::MakeTransform("C");
    xformtest::MakeTransform("Hips", &start);
    xformtest::MakeTransform("Spine", &start);
    HierarchyPaths paths;
    // The start is still chosen through "Hips", but with one node unmatched the walk is not handed
    // on.
    EXPECT_EQ(&start, &SelectAvatarRoot(&patched, start, true, &paths));
    EXPECT_TRUE(paths.entries.empty());
}

TEST_F(AvatarRoot, WithoutAHierarchyChildNamesAreCounted)
{
    const AvatarConstant& avatar = Avatar(kHipsAndSpine);
    Transform& start = xformtest::MakeTransform("Character");
    Transform& model = xformtest::MakeTransform("Model", &start);
    xformtest::MakeTransform("Hips", &model);
    xformtest::MakeTransform("Spine", &model);
    // "Hips" and "Spine" are siblings here, which doesn't fit the skeleton's paths, yet both names
    // occur in it. The model therefore counts two children and the start none.
    EXPECT_EQ(&model, Find(avatar, start, false));
}

class BindingSetup : public BindingTest
{
};

TEST_F(BindingSetup, BuildsBothHalvesAndReleasesOnce)
{
    memory::StridexAllocator allocator(kMemAnimation);
    Transform& root = xformtest::MakeTransform("root");
    Transform& a = xformtest::MakeTransform("a", &root);
    root.SetLocalPosition(Vector3f(1, 2, 3));
    // Three curves for the position and one for the activity make the 4.
    AnimationClip* clip = Clip({TransformPart("a", 1), Binding("a", "m_IsActive", kClassID_GameObject)}, 4);
    ControllerConstant* controller = Controller({"speed"});
    const std::vector<int32_t> ids = Ids({clip});
    AnimationSetBindings* set = CreateAnimationSetBindings(controller, ids.data(), 1, allocator);

    AnimatorEvaluationData data;
    // With no avatar the root itself is selected, and the next call has to create an avatar
    // constant, which the data then owns.
    Transform& avatarRoot = SelectAvatarRoot(nullptr, root, true);
    InitializeAvatarData(data, nullptr, root, avatarRoot, true, allocator);
    EXPECT_TRUE(data.m_OwnsAvatarConstant);
    EXPECT_FALSE(data.HasControllerMemory());
    // The avatar's starting placement is taken from the root's transform, so the position has to
    // be set before this step.
    EXPECT_EQ(1.0f, data.m_AvatarMemory->m_AvatarX.t.x);
    EXPECT_EQ(3.0f, data.m_AvatarMemory->m_AvatarX.t.z);
    EXPECT_EQ(1.0f, data.m_AvatarMemory->m_AvatarX.s.w);
    // Needs the avatar half in place. The set is passed by reference and stays the caller's.
    InitializeControllerData(data, *controller, *set, avatarRoot, true, true, allocator);
    ASSERT_TRUE(data.HasControllerMemory());
    ASSERT_NE(nullptr, data.m_ControllerBindings);
    EXPECT_EQ(&a, data.m_ControllerBindings->m_TransformBindings[0].target);
    // One position and one float, the two bindings of the clip.
    EXPECT_EQ(2u, data.m_AvatarOutput->m_DynamicValues->m_PositionCount + data.m_AvatarOutput->m_DynamicValues->m_FloatCount);
    EXPECT_NE(nullptr, data.m_AvatarInput->m_GotoStateInfos);
    EXPECT_NE(nullptr, data.m_AvatarWorkspace->m_ControllerWorkspace);
    EXPECT_NE(nullptr, data.m_AnimationSetMemory);

    ReleaseAnimatorEvaluationData(data, allocator);
    EXPECT_EQ(nullptr, data.m_AvatarConstant);
    EXPECT_EQ(nullptr, data.m_AvatarMemory);
    EXPECT_EQ(nullptr, data.m_ControllerBindings);
    EXPECT_FALSE(data.m_OwnsAvatarConstant);
    // The first release cleared the pointers and the ownership flag, so a second one finds nothing
    // left to free.
    ReleaseAnimatorEvaluationData(data, allocator);
    EXPECT_EQ(nullptr, data.m_AvatarBindings);
    // Releasing the evaluation data leaves the set alone. It is destroyed last, after the bindings
    // made from it.
    DestroyAnimationSetBindings(set, allocator);
}
} // namespace
