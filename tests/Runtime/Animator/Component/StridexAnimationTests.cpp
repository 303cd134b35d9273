// What the skinned meshes read of an animator through the animation module interface: its
// registration with the Animator class, the mapping of bone hashes onto the avatar skeleton,
// bone matrices from the evaluated pose or, before it, from the default pose, and the skinning
// job.
#include <cmath>
#include <string>
#include <vector>
#include "Runtime/Animator/Component/StridexAnimation.h"
#include "Runtime/Animator/Skeleton.h"
#include "Runtime/Animator/StridexAllocator.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "tests/Runtime/Animator/Component/AnimatorComponentSupport.h"
#include "tests/support/ConsoleCapture.h"

using namespace animatortest;

namespace
{
// The tests count this text as a substring of the console output, so it has to match the logged
// message to the character, line break included.
const std::string kBonesMismatch =
    "The input bones do not match the skeleton of the Avatar(Rig).\nPlease check if the Avatar is generated in optimized mode, or if the "
    "Avatar is valid for the attached SkinnedMeshRenderer.";

// Counts matches that do not overlap, since each search resumes behind the last match: "aa" is
// found twice in "aaaa". The part must not be empty, or the search would find the same place for
// ever.
int Occurrences(const std::string& text, const std::string& part)
{
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

Matrix4x4f TRS(const Vector3f& t, const Quaternionf& q, const Vector3f& s = Vector3f(1, 1, 1))
{
    Matrix4x4f m;
    m.SetTRS(t, q, s);
    return m;
}

// The angle is in radians, and the result has unit length: 0.5 gives y = sin 0.25 and w = cos
// 0.25.
Quaternionf AboutY(float angle)
{
    return Quaternionf(0, std::sin(0.5f * angle), 0, std::cos(0.5f * angle));
}

class StridexAnimationTest : public AnimatorTest
{
protected:
    // Fetched anew on each call, because one test unregisters the interface and registers it
    // again.
    IAnimation& Interface()
    {
        IAnimation* animation = GetAnimationInterface();
        EXPECT_NE(nullptr, animation);
        return *animation;
    }

    // root, "Lower" at the root, "Upper" one up from it; the clip turns "Upper" about y by one
    // radian over a second.
    Animator& Arm(bool hierarchy)
    {
        // Parents are given as positions in the list, and the tests use the same positions as
        // skeleton indices: root 0, "Lower" 1, "Upper" 2.
        animatorbuilder::Transform root, lower, upper;
        root.name = "root";
        lower.name = "Lower";
        lower.parent = 0;
        upper.name = "Upper";
        upper.parent = 1;
        upper.local.t = {0, 1, 0, 0};
        Avatar* avatar = Keep(NewAvatar({root, lower, upper}));
        avatar->SetName("Rig");
        AnimationClip* clip = Keep(NewMuscleClip("turn", 1.0f, {TurnCurve("Lower/Upper", 1.0f, 1.0f)}));
        AnimatorController* controller = Keep(NewController(OneStateController(), {clip}));
        GameObject& gameObject = MakeObject("root");
        return AddAnimator(gameObject, controller, avatar, [hierarchy](Animator& animator) { animator.SetHasTransformHierarchy(hierarchy); });
    }
    static void Update(Animator& animator, float deltaTime)
    {
        Animator* list[1] = {&animator};
        UpdateAnimatorsOn(nullptr, list, 1, true, true, deltaTime, deltaTime);
    }
    // Bone paths start below the root and leave its name out, so "Upper" is hashed as
    // "Lower/Upper".
    static uint32_t Hash(const char* path) { return stridex::ComputeCRC32(path); }
};

TEST_F(StridexAnimationTest, TheAnimatorClassRegistersItAndItsCleanUpClearsIt)
{
    EXPECT_EQ(&CalculateAnimatorSkinMatricesJob, Interface().GetSkinPoseJob());
    Animator::CleanupClass();
    EXPECT_EQ(nullptr, GetAnimationInterface());
    // The registration has to be restored here, because the other tests reach the module through
    // the same global interface.
    Animator::InitializeClass();
    EXPECT_NE(nullptr, GetAnimationInterface());
}

TEST_F(StridexAnimationTest, MapsBonesOnlyWithoutTransformsAndStopsAtTheFirstMissingOne)
{
    // "Upper" comes before "Lower", so the right answer 2, 1 cannot be mistaken for the input
    // order. The third hash belongs to no bone of the rig, and the fourth is valid again: only
    // stopping at the third leaves its entry untouched.
    const uint32_t hashes[4] = {Hash("Lower/Upper"), Hash("Lower"), 0xDEADBEEFu, Hash("Lower")};
    // 0xEEEE is not an index of this rig nor the mark for a missing bone, so an entry that still
    // holds it was not written.
    uint16_t out[4] = {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE};
    {
        // Its meshes use their own bone transforms.
        Animator& withTransforms = Arm(true);
        ConsoleCapture console;
        EXPECT_FALSE(Interface().MapBonesToSkeleton(withTransforms, hashes, 2, out));
        EXPECT_EQ("", console.Text());
        EXPECT_EQ(0xEEEE, out[0]);
    }
    Animator& optimized = Arm(false);
    ConsoleCapture console;
    // Zero bones count as mapped; nothing can be missing from an empty list.
    EXPECT_TRUE(Interface().MapBonesToSkeleton(optimized, hashes, 0, out));
    EXPECT_TRUE(Interface().MapBonesToSkeleton(optimized, hashes, 2, out));
    EXPECT_EQ(2, out[0]);
    EXPECT_EQ(1, out[1]);
    EXPECT_EQ("", console.Text());

    // Both entries are reset so that the results of the successful call above cannot pass for
    // those of the next one.
    out[0] = out[1] = 0xEEEE;
    EXPECT_FALSE(Interface().MapBonesToSkeleton(optimized, hashes, 4, out));
    // The missing third bone is marked -1; the loop stops there.
    EXPECT_EQ((std::vector<int>{2, 1, 0xFFFF, 0xEEEE}), (std::vector<int>{out[0], out[1], out[2], out[3]}));
    // The capture also spans the successful calls, so the single message comes from the failed
    // one.
    EXPECT_EQ(1, Occurrences(console.Text(), kBonesMismatch)) << console.Text();
}

TEST_F(StridexAnimationTest, ANodePastSixteenSignedBitsCountsAsNotFound)
{
    // The root and the nodes "n1" to "n32769". Each node's number is also its index, which puts
    // "n32767" at the largest value of a signed 16-bit integer and "n32768" one past it.
    std::vector<animatorbuilder::Transform> hierarchy(32770);
    hierarchy[0].name = "root";
    for (size_t i = 1; i < hierarchy.size(); ++i)
    {
        hierarchy[i].name = "n" + std::to_string(i);
        hierarchy[i].parent = 0;
    }
    Avatar* avatar = Keep(NewAvatar(hierarchy));
    avatar->SetName("Rig");
    GameObject& gameObject = MakeObject("wide");
    Animator& animator = AddAnimator(gameObject, nullptr, avatar, [](Animator& a) { a.SetHasTransformHierarchy(false); });
    // The last index that fits, the first that does not, and an ordinary one behind it that shows
    // whether the mapping went on.
    const uint32_t hashes[3] = {Hash("n32767"), Hash("n32768"), Hash("n100")};
    uint16_t out[3] = {0, 0, 0};
    ConsoleCapture console;
    EXPECT_TRUE(Interface().MapBonesToSkeleton(animator, hashes, 1, out));
    EXPECT_EQ(32767, out[0]);
    EXPECT_FALSE(Interface().MapBonesToSkeleton(animator, hashes, 3, out));
    EXPECT_EQ(0xFFFF, out[1]) << "marked missing, not a wrapped index";
    // Mapping "n100" would have written 100 here; the 0 from the start shows that the loop ended
    // at the entry before.
    EXPECT_EQ(0, out[2]);
    EXPECT_EQ(1, Occurrences(console.Text(), kBonesMismatch));
}

TEST_F(StridexAnimationTest, BeforeTheFirstEvaluationTheDefaultPoseStandsAtTheAnimatorsTransform)
{
    Animator& animator = Arm(false);
    Transform& transform = *animator.GetGameObject()->GetTransform();
    transform.SetPosition(Vector3f(2, 0, 0));
    transform.SetRotation(Quaternionf(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)));
    transform.SetLocalScale(Vector3f(2, 2, 2));
    // Nothing has been evaluated, so there is no pose to hand out and the matrices below come from
    // the default pose.
    EXPECT_EQ(nullptr, Interface().GetSkeletonPose(animator));
    // The root and "Upper". In the root's space "Upper" is at (0, 1, 0); the scale makes that (0,
    // 2, 0), the quarter turn about z (-2, 0, 0), and the position (2, 0, 0) brings it to the
    // world's origin.
    const uint16_t indices[2] = {0, 2};
    Matrix4x4f out[2];
    ASSERT_TRUE(Interface().GetBoneWorldMatrices(animator, indices, 2, out));
    const Quaternionf turned(0, 0, std::sqrt(0.5f), std::sqrt(0.5f));
    EXPECT_TRUE(CompareApproximately(TRS(Vector3f(2, 0, 0), turned, Vector3f(2, 2, 2)), out[0], 1e-5f));
    // Upper, one up in the root's space: two to the left in the world.
    EXPECT_TRUE(CompareApproximately(TRS(Vector3f(0, 0, 0), turned, Vector3f(2, 2, 2)), out[1], 1e-5f)) << out[1].GetPosition().x;
}

TEST_F(StridexAnimationTest, AfterAnEvaluationTheMatricesAreThePosesAndAnIndexPastItIsTheIdentity)
{
    Animator& animator = Arm(false);
    animator.GetGameObject()->GetTransform()->SetPosition(Vector3f(2, 0, 0));
    // Half of the one-second clip turns "Upper" by half a radian, which is the AboutY(0.5f)
    // expected below; its height of 1 adds to the object's x of 2.
    Update(animator, 0.5f);
    ASSERT_NE(nullptr, Interface().GetSkeletonPose(animator));
    // The rig has the nodes 0 to 2, so 3 is the first index past the pose.
    const uint16_t indices[2] = {2, 3};
    Matrix4x4f out[2];
    // False reports the bad index, yet both matrices are written: the valid bone keeps its own and
    // the other becomes the identity.
    EXPECT_FALSE(Interface().GetBoneWorldMatrices(animator, indices, 2, out));
    EXPECT_TRUE(CompareApproximately(TRS(Vector3f(2, 1, 0), AboutY(0.5f)), out[0], 1e-4f));
    Matrix4x4f identity;
    identity.SetIdentity();
    EXPECT_TRUE(CompareApproximately(identity, out[1], 1e-6f));
    // With a count of 1 the bad index is not read, and the same call succeeds.
    EXPECT_TRUE(Interface().GetBoneWorldMatrices(animator, indices, 1, out));
}

TEST_F(StridexAnimationTest, WithoutASkeletonNodeOrAvatarThereAreNoMatrices)
{
    // An avatar built from no transforms, against no avatar at all below: both refuse without a
    // console message.
    Avatar* fresh = Keep(NewAvatar({}));
    Animator& empty = AddAnimator(MakeObject("empty"), nullptr, fresh, [](Animator& a) { a.SetHasTransformHierarchy(false); });
    Animator& none = AddAnimator(MakeObject("none"), nullptr, nullptr, [](Animator& a) { a.SetHasTransformHierarchy(false); });
    const uint16_t indices[1] = {0};
    Matrix4x4f out[1];
    ConsoleCapture console;
    EXPECT_FALSE(Interface().GetBoneWorldMatrices(empty, indices, 1, out));
    EXPECT_FALSE(Interface().GetBoneWorldMatrices(none, indices, 1, out));
    EXPECT_EQ("", console.Text());
}

TEST_F(StridexAnimationTest, TheSkinJobWritesRootTimesBoneTimesBindPoseAndTheIdentityForAnIndexPastThePose)
{
    stridex::memory::StridexAllocator allocator(kMemTempAlloc);
    stridex::skeleton::Skeleton* skeleton = stridex::skeleton::CreateSkeleton(2, 0, allocator);
    // The job needs only a pose, so no animator is built. Node 0 is left unset because neither
    // index names it.
    stridex::skeleton::SkeletonPose* pose = stridex::skeleton::CreateSkeletonPose(*skeleton, allocator);
    // An unnormalised rotation: the job normalises it.
    pose->m_X[1].t = {1, 2, 3, 0};
    // This quaternion has length 2. Normalised, it is the half-radian turn about y that the
    // expected bone matrix uses.
    pose->m_X[1].q = {0, 2.0f * std::sin(0.25f), 0, 2.0f * std::cos(0.25f)};
    pose->m_X[1].s = {1, 2, 1, 1};
    const uint16_t indices[2] = {1, 9};
    Matrix4x4f bindPoses[2];
    bindPoses[0].SetTranslate(Vector3f(0, -1, 0));
    bindPoses[1].SetTranslate(Vector3f(0, -2, 0));
    Matrix4x4f out[2];
    SkeletonPoseSkinJob job;
    job.skeletonPose = pose;
    job.skeletonIndices = indices;
    job.rootMatrix.SetTranslate(Vector3f(0, 0, 5));
    job.boneCount = 2;
    job.bindPoses = bindPoses;
    job.outMatrices = out;
    Interface().GetSkinPoseJob()(job);

    Matrix4x4f expected, bone = TRS(Vector3f(1, 2, 3), AboutY(0.5f), Vector3f(1, 2, 1));
    MultiplyMatrices4x4(job.rootMatrix, bone, expected);
    MultiplyMatrices4x4(expected, bindPoses[0], expected);
    EXPECT_TRUE(CompareApproximately(expected, out[0], 1e-5f));
    // The identity replaces only the bone: root and bind pose still multiply, which gives a
    // translation of (0, 0, 5) + (0, -2, 0) = (0, -2, 5).
    MultiplyMatrices4x4(job.rootMatrix, bindPoses[1], expected);
    EXPECT_TRUE(CompareApproximately(expected, out[1], 1e-6f));
    // The pose was created from the skeleton, so they are released in reverse order, with the
    // allocator that made them.
    stridex::skeleton::DestroySkeletonPose(pose, allocator);
    stridex::skeleton::DestroySkeleton(skeleton, allocator);
}
} // namespace
