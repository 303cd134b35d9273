/*
 * Binds animation values to live transforms and components and checks what is written, what is
 * skipped and what happens when a target goes away. ControllerBinding makes a set from clips,
 * binds it below a root and fills a value array with the defaults; a test then changes values and
 * calls the write functions. Transform writes leave changes pending until they are sent, while
 * float writes report whether the bindings outlived the call. Two tests compare the pose table
 * with the walk over single bindings. AvatarBinding covers skeleton poses written to bone
 * transforms or to exposed children.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>
#include "Runtime/Animator/AvatarConstant.h"
#include "Runtime/Animator/Skeleton.h"
#include "Runtime/Animator/Bindings/AnimatorBindings.h"
#include "Runtime/Animator/ValueArray.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "tests/Runtime/Animator/Bindings/BindingsTestSupport.h"

using namespace bindingtest;
using namespace stridex;
using namespace stridex::animation;

namespace
{
// Holds one set, its bindings and one value array, each made from the one before.
class ControllerBinding : public BindingTest
{
protected:
    void SetUp() override
    {
        BindingTest::SetUp();
        m_Avatar = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, xform(), m_Allocator);
        m_Controller = Controller({"speed"});
    }
    // Releases in the reverse order of Bind. A test that frees something earlier must null the
    // pointer, or it would be freed twice here.
    void TearDown() override
    {
        DestroyValueArray(m_Values, m_Allocator);
        DestroyControllerBindings(m_Bindings, m_Allocator);
        DestroyAnimationSetBindings(m_Set, m_Allocator);
        BindingTest::TearDown();
    }
    // Stores its results in the fixture without releasing earlier ones, so a second call needs a
    // cleanup first. Dropping of constants is off by default, which keeps the set's positions and
    // the value array in step for the index helpers.
    ControllerBindings& Bind(Transform& root, const std::vector<AnimationClip*>& clips, bool allowDropping = false)
    {
        const std::vector<int32_t> ids = Ids(clips);
        m_Set = CreateAnimationSetBindings(m_Controller, ids.data(), uint32_t(ids.size()), m_Allocator);
        m_Bindings = CreateControllerBindings(*m_Set, root, *m_Avatar, *m_Controller, allowDropping, m_Allocator);
        // The layout comes from the bindings and not from the set, because dropping constants can
        // make it shorter.
        m_Values = CreateValueArray(*m_Bindings->m_Data->m_Values, m_Allocator);
        // Starting from the defaults means that a value the test leaves alone writes back what its
        // target already holds.
        CopyValueArray(*m_Bindings->m_Data->m_DefaultValues, *m_Values);
        return *m_Bindings;
    }
    // The value index among the set's positions of the binding on path.
    int32_t PositionIndex(uint32_t path) const
    {
        // Counts position bindings alone, since each kind of value has its own array. With
        // positions on "a" and "b" and a rotation on "a", the rotation doesn't move the index.
        int32_t index = 0;
        for (uint64_t i = 0; i < m_Set->m_TransformBindingCount; ++i)
        {
            if (m_Set->m_TransformBindings[i].attribute != 1)
                continue;
            if (m_Set->m_TransformBindings[i].path == path)
                return index;
            ++index;
        }
        return -1;
    }
    // The path must have a position binding: PositionIndex gives -1 for others, which is no valid
    // index.
    void SetPosition(uint32_t path, float x, float y, float z) { m_Values->m_PositionValues[PositionIndex(path)] = {x, y, z, 0}; }
    // A float binding takes a single value, so its place in the list serves as its index in the
    // float values. The class is compared too, as one attribute may occur on different classes.
    int32_t FloatIndex(uint32_t attribute, int classID) const
    {
        for (uint64_t i = 0; i < m_Set->m_FloatBindingCount; ++i)
            if (m_Set->m_FloatBindings[i].attribute == attribute && m_Set->m_FloatBindings[i].classID == classID)
                return int32_t(i);
        return -1;
    }

    AvatarConstant* m_Avatar = nullptr;
    ControllerConstant* m_Controller = nullptr;
    AnimationSetBindings* m_Set = nullptr;
    ControllerBindings* m_Bindings = nullptr;
    ValueArray* m_Values = nullptr;
};

TEST_F(ControllerBinding, TheJobsLeaveTheAnimatorsOwnTransformToTheRootWrite)
{
    Transform& root = xformtest::MakeTransform("root");
    Transform& a = xformtest::MakeTransform("a", &root);
    ControllerBindings& bindings = Bind(root, {Clip({TransformPart("", 1), TransformPart("a", 1)}, 6)});
    EXPECT_EQ(3u, bindings.m_TransformFlags);
    // Path 0 is the empty path, the animator's own transform. The clip has no rotation for it,
    // hence the -1 below.
    EXPECT_EQ(PositionIndex(0), bindings.m_RootPositionIndex);
    EXPECT_EQ(-1, bindings.m_RootRotationIndex);
    ASSERT_TRUE(HasRootTransformBindings(bindings));
    SetPosition(0, 1, 2, 3);
    SetPosition(Hash("a"), 4, 5, 6);

    // The last argument names the transform to leave out. The value for the root is in the array
    // but must not reach it here.
    WriteTransformBindings(bindings, *m_Values, &root);
    EXPECT_EQ(Vector3f(0, 0, 0), root.GetLocalPosition());
    EXPECT_EQ(Vector3f(4, 5, 6), a.GetLocalPosition());
    EXPECT_EQ(int(kPositionChanged), a.GetPendingChangeMask());
    // The write only marks the change on the transform; this call sends it and clears the mask.
    SendBindingTransformChanges(root, &bindings, nullptr);
    EXPECT_EQ(0, a.GetPendingChangeMask());

    WriteRootTransformValues(bindings, *m_Values, root);
    EXPECT_EQ(Vector3f(1, 2, 3), root.GetLocalPosition());
    // Unlike the write above, the root write leaves nothing pending.
    EXPECT_EQ(0, root.GetPendingChangeMask());
}

TEST_F(ControllerBinding, APathThatExistsTwiceBindsTheFirstInPreOrder)
{
    Transform& root = xformtest::MakeTransform("root");
    Transform& first = xformtest::MakeTransform("a", &root);
    Transform& second = xformtest::MakeTransform("a", &root);
    // This one has the path "a/a", so it is no rival for the binding. The two children of the root
    // are.
    xformtest::MakeTransform("a", &first);
    ControllerBindings& bindings = Bind(root, {Clip({TransformPart("a", 2)}, 4)});
    ASSERT_EQ(1u, bindings.m_TransformCount);
    EXPECT_EQ(&first, bindings.m_TransformBindings[0].target);
    EXPECT_NE(&second, bindings.m_TransformBindings[0].target);
    EXPECT_EQ(-1, bindings.m_RootRotationIndex);
}

TEST_F(ControllerBinding, ConstantBindingsHoldingTheirValueAreDropped)
{
    const struct
    {
        float offset;
        bool allow;
        // An offset of 1e-5 is still kept while 5e-6 is dropped, so a difference has to be below
        // 1e-5 to count as none. With dropping off, even an exact match is kept.
        bool kept;
    } cases[] = {{2e-5f, true, true}, {1e-5f, true, true}, {5e-6f, true, false}, {0.0f, true, false}, {0.0f, false, true}};
    for (const auto& c : cases)
    {
        Transform& root = xformtest::MakeTransform("root");
        xformtest::MakeTransform("a", &root);
        Transform& b = xformtest::MakeTransform("b", &root);
        b.SetLocalPosition(Vector3f(c.offset, 0.0f, 0.0f));
        // Curves 0 to 2 animate "a", and the three constants hold "b" at zero. The offset on "b"
        // is therefore its distance from the constant.
        ControllerBindings& bindings = Bind(root, {Clip({TransformPart("a", 1), TransformPart("b", 1)}, 3, {0, 0, 0})}, c.allow);
        EXPECT_EQ(c.kept ? 2u : 1u, bindings.m_TransformCount) << c.offset;
        EXPECT_EQ(c.allow && !c.kept, bindings.m_ConstantsAllDropped) << c.offset;
        // A dropped binding takes its value with it, so the array holds one entry less and not an
        // unused one.
        EXPECT_EQ(c.kept ? 2u : 1u, bindings.m_Data->m_Values->m_Count) << c.offset;
        // Each round binds a new hierarchy, and Bind would otherwise lose the previous objects.
        DestroyValueArray(m_Values, m_Allocator);
        DestroyControllerBindings(m_Bindings, m_Allocator);
        DestroyAnimationSetBindings(m_Set, m_Allocator);
        // Nulled so that TearDown doesn't release the last round's objects again.
        m_Values = nullptr, m_Bindings = nullptr, m_Set = nullptr;
    }
}

TEST_F(ControllerBinding, DefaultsComeFromTheTargetsAndTheParameters)
{
    Transform& root = xformtest::MakeTransform("root");
    Transform& a = xformtest::MakeTransform("a", &root);
    a.SetLocalPosition(Vector3f(7, 8, 9));
    AnimatedProbe& probe = AddProbe(*a.GetGameObject());
    probe.m_Speed = 1.5f;
    // Three curves for the position and one for each float make the 5.
    ControllerBindings& bindings = Bind(root, {Clip({TransformPart("a", 1), Binding("a", "m_Speed", AnimatedProbe::kClassID),
                                                     Binding("", "speed", kClassID_Animator)},
                                                    5)});
    const ValueArray& defaults = *bindings.m_Data->m_DefaultValues;
    EXPECT_EQ(7.0f, defaults.m_PositionValues[0].x);
    EXPECT_EQ(9.0f, defaults.m_PositionValues[0].z);
    // The default is the field's value at the time of binding, so the probe has to be set up
    // before Bind.
    EXPECT_EQ(1.5f, defaults.m_FloatValues[FloatIndex(Hash("m_Speed"), AnimatedProbe::kClassID)]);
    // This curve belongs to the animator and has no object to read from: its default is the
    // controller parameter's, and the binding stays unbound.
    EXPECT_EQ(0.25f, defaults.m_FloatValues[FloatIndex(Hash("speed"), kClassID_Animator)]);
    EXPECT_EQ(kBoundUnbound, bindings.m_FloatBindings[FloatIndex(Hash("speed"), kClassID_Animator)].bindingType);
}

TEST_F(ControllerBinding, ADestroyedTargetIsForgottenAndSkipped)
{
    Transform& root = xformtest::MakeTransform("root");
    Transform& a = xformtest::MakeTransform("a", &root);
    AnimatedProbe& probe = AddProbe(*a.GetGameObject());
    ControllerBindings& bindings = Bind(root, {Clip({TransformPart("a", 1), Binding("a", "m_Speed", AnimatedProbe::kClassID)}, 4)});
    ASSERT_EQ(&probe, bindings.m_FloatBindings[0].target);
    DestroyObjectChecked(&probe);
    // Destroying the component clears the binding at once, so a later write can't reach freed
    // memory through it.
    EXPECT_EQ(kBoundUnbound, bindings.m_FloatBindings[0].bindingType);
    EXPECT_EQ(nullptr, bindings.m_FloatBindings[0].target);
    m_Values->m_FloatValues[0] = 3.0f;
    // An unbound entry is passed over and the walk still finishes, which is what true reports.
    EXPECT_TRUE(WriteBoundFloatValues(bindings, *m_Values));

    DestroyObjectChecked(a.GetGameObject());
    EXPECT_EQ(nullptr, bindings.m_TransformBindings[0].target);
    EXPECT_EQ(kBoundTransformPosition, bindings.m_TransformBindings[0].bindingType) << "the kind still counts the values";
    // Nothing is left to check but that the call passes over the null target and returns.
    WriteTransformBindings(bindings, *m_Values, nullptr);
}

// The pose table (one entry per transform) against the bindings' own walk: two identical
// hierarchies, one written each way, end bit for bit alike, with and without the skipped root
// (a non-uniform scale makes a rotation mark the scale changed too); a deleted target leaves
// the table.
TEST_F(ControllerBinding, TheWriteByTransformMatchesTheWalkOverTheBindings)
{
    // Returns root, "a", "b" and "c" in this order, so index 2 is "b". The pointer to the root is
    // handed out through the parameter.
    const auto hierarchy = [](Transform*& root) {
        root = &xformtest::MakeTransform("root");
        std::vector<Transform*> made{root};
        for (const char* name : {"a", "b", "c"})
            made.push_back(&xformtest::MakeTransform(name, root));
        made[2]->SetLocalScale(Vector3f(1, 2, 3));
        // Setting the scale leaves a change pending. It is sent here so that the masks compared
        // later hold nothing but what the writes caused.
        for (Transform* t : made)
            t->SendPendingChanges();
        return made;
    };
    Transform* firstRoot = nullptr;
    Transform* secondRoot = nullptr;
    const std::vector<Transform*> byTable = hierarchy(firstRoot);
    const std::vector<Transform*> byWalk = hierarchy(secondRoot);
    // Listed out of the set's order on purpose: the set sorts them by part, then path.
    ControllerBindings& table = Bind(*firstRoot, {Clip({TransformPart("b", 3), TransformPart("a", 2), TransformPart("", 1), TransformPart("b", 2),
                                                         TransformPart("a", 1), TransformPart("b", 1), TransformPart("missing", 2)},
                                                        24)});
    // Made from the same set and also without dropping, so both bindings read the same value array
    // at the same indices.
    ControllerBindings* walk = CreateControllerBindings(*m_Set, *secondRoot, *m_Avatar, *m_Controller, false, m_Allocator);
    ASSERT_NE(nullptr, table.m_Poses);
    EXPECT_EQ(3u, table.m_PoseCount) << "root, a and b; the missing path has no entry";
    // With no table the write falls back to walking the bindings. The pointer is kept because it
    // has to be put back before the bindings are destroyed.
    BoundTransformPose* poses = walk->m_Poses;
    walk->m_Poses = nullptr;

    for (uint32_t i = 0; i < m_Values->m_PositionCount; ++i)
        m_Values->m_PositionValues[i] = {float(i) + 0.5f, -1.25f * float(i), 3.0f, 0.0f};
    // These are deliberately not of unit length, so both ways have to normalise and have to do it
    // alike.
    for (uint32_t i = 0; i < m_Values->m_QuaternionCount; ++i)
        m_Values->m_QuaternionValues[i] = {0.3f * float(i + 1), 0.7f, -0.2f, 1.9f};
    for (uint32_t i = 0; i < m_Values->m_ScaleCount; ++i)
        m_Values->m_ScaleValues[i] = {2.0f, 2.0f, 0.5f, 0.0f};
    // The first pass writes to the root as well, the second leaves it out. Each hierarchy is given
    // its own root to skip.
    for (const Transform* skip : {static_cast<const Transform*>(nullptr), static_cast<const Transform*>(firstRoot)})
    {
        WriteTransformBindings(table, *m_Values, skip);
        WriteTransformBindings(*walk, *m_Values, skip == nullptr ? nullptr : secondRoot);
        for (size_t t = 0; t < byTable.size(); ++t)
        {
            const Transform& x = *byTable[t];
            const Transform& y = *byWalk[t];
            // Compares bytes because == would take 0 and -0 for equal.
            EXPECT_EQ(0, std::memcmp(&x.GetLocalPosition(), &y.GetLocalPosition(), sizeof(Vector3f))) << t;
            EXPECT_EQ(0, std::memcmp(&x.GetLocalRotation(), &y.GetLocalRotation(), sizeof(Quaternionf))) << t;
            EXPECT_EQ(0, std::memcmp(&x.GetLocalScale(), &y.GetLocalScale(), sizeof(Vector3f))) << t;
            EXPECT_EQ(x.GetPendingChangeMask(), y.GetPendingChangeMask()) << t;
            EXPECT_EQ(x.GetScaleKind(), y.GetScaleKind()) << t;
        }
        // Clears the masks between the passes, or marks from the first would hide a difference in
        // the second.
        for (size_t t = 0; t < byTable.size(); ++t)
        {
            byTable[t]->SendPendingChanges();
            byWalk[t]->SendPendingChanges();
        }
        // Path 0 sorts first, so this is the root's position: the second pass has a new value for
        // the very transform it must skip.
        m_Values->m_PositionValues[0].x += 1.0f;
    }

    Transform& b = *byTable[2];
    DestroyObjectChecked(b.GetGameObject());
    // The table keeps its length and the entry of a deleted transform is nulled. "b" has a
    // position, a rotation and a scale but shares one entry among them, so one is expected and not
    // three.
    uint64_t dropped = 0;
    for (uint64_t i = 0; i < table.m_PoseCount; ++i)
        dropped += table.m_Poses[i].transform == nullptr;
    EXPECT_EQ(1u, dropped);
    float4& position = m_Values->m_PositionValues[PositionIndex(Hash("a"))];
    // Moves the value away from what "a" already holds, so the check below shows that the entries
    // beside the nulled one are still written.
    position.x += 4.0f;
    WriteTransformBindings(table, *m_Values, nullptr);
    EXPECT_EQ(Vector3f(position.x, position.y, position.z), byTable[1]->GetLocalPosition());

    // Gives the table back so that it is released along with the bindings it belongs to.
    walk->m_Poses = poses;
    DestroyControllerBindings(walk, m_Allocator);
}

// The table's rotations are normalised ahead, several at a time: they must come out as the
// walk's one-by-one normalisation, including the values it turns into the identity.
TEST_F(ControllerBinding, TheTablesNormalisedRotationsMatchTheWalksBitForBit)
{
    // Seven is no multiple of 2, 4 or 8, so batches of any of these sizes end in a part-filled
    // one.
    const char* names[] = {"a", "b", "c", "d", "e", "f", "g"};
    const auto hierarchy = [&names](Transform*& root) {
        root = &xformtest::MakeTransform("root");
        std::vector<Transform*> made;
        for (const char* name : names)
            made.push_back(&xformtest::MakeTransform(name, root));
        return made;
    };
    Transform* firstRoot = nullptr;
    Transform* secondRoot = nullptr;
    const std::vector<Transform*> byTable = hierarchy(firstRoot);
    const std::vector<Transform*> byWalk = hierarchy(secondRoot);
    std::vector<GenericBinding> parts;
    for (const char* name : names)
    {
        parts.push_back(TransformPart(name, 1));
        parts.push_back(TransformPart(name, 2));
    }
    // Seven names with three position and four rotation curves each make the 49.
    ControllerBindings& table = Bind(*firstRoot, {Clip(parts, 49)});
    ControllerBindings* walk = CreateControllerBindings(*m_Set, *secondRoot, *m_Avatar, *m_Controller, false, m_Allocator);
    ASSERT_NE(nullptr, table.m_Poses);
    // Taken away to force the walk and put back before the bindings are destroyed.
    BoundTransformPose* poses = walk->m_Poses;
    walk->m_Poses = nullptr;

    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // The first and last can be normalised. 1e20 squared is 1e40, beyond the largest float of
    // about 3.4e38, and 1e-30 squared is 1e-60, which becomes 0, so neither gives a usable length.
    const float4 rotations[] = {{0.3f, 0.7f, -0.2f, 1.9f}, {0, 0, 0, 0},     {nan, 0, 0, 1},         {0, inf, 0, 1},
                                {1e20f, 0, 0, 1e20f},      {1e-30f, 0, 0, 0}, {-0.5f, 0.5f, 0.5f, -3.0f}};
    // Each value needs a rotation of its own, so adding a name above means adding one here too.
    ASSERT_EQ(std::size(rotations), size_t(m_Values->m_QuaternionCount));
    for (uint32_t i = 0; i < m_Values->m_QuaternionCount; ++i)
        m_Values->m_QuaternionValues[i] = rotations[i];
    for (uint32_t i = 0; i < m_Values->m_PositionCount; ++i)
        m_Values->m_PositionValues[i] = {float(i), 2.0f, -float(i), 0.0f};
    WriteTransformBindings(table, *m_Values, nullptr);
    WriteTransformBindings(*walk, *m_Values, nullptr);
    for (size_t t = 0; t < byTable.size(); ++t)
    {
        // Which name gets which rotation depends on the path hashes. That doesn't matter, as both
        // hierarchies use the same order.
        EXPECT_EQ(0, std::memcmp(&byTable[t]->GetLocalRotation(), &byWalk[t]->GetLocalRotation(), sizeof(Quaternionf))) << t;
        EXPECT_EQ(byWalk[t]->GetLocalPosition(), byTable[t]->GetLocalPosition()) << t;
        EXPECT_EQ(byWalk[t]->GetPendingChangeMask(), byTable[t]->GetPendingChangeMask()) << t;
    }
    // Zero, not a number, infinite, a square that overflows and one that underflows.
    int identities = 0;
    // Adds 1 for each identity. Seven rotations less the two that can be normalised leave five.
    for (const Transform* t : byTable)
        identities += t->GetLocalRotation() == Quaternionf(0, 0, 0, 1);
    EXPECT_EQ(5, identities);

    walk->m_Poses = poses;
    DestroyControllerBindings(walk, m_Allocator);
}

TEST_F(ControllerBinding, OnlyChangedTargetsAreAwakenedOncePerRun)
{
    Transform& root = xformtest::MakeTransform("root");
    Transform& a = xformtest::MakeTransform("a", &root);
    xformtest::MakeTransform("c", &root);
    AnimatedProbe& probe = AddProbe(*a.GetGameObject());
    probe.m_Speed = 1.0f;
    ControllerBindings& bindings =
        Bind(root, {Clip({Binding("a", "m_Speed", AnimatedProbe::kClassID), Binding("a", "m_Offset.x", AnimatedProbe::kClassID),
                          Binding("c", "m_IsActive", kClassID_GameObject)},
                         3)});
    const int32_t active = FloatIndex(Hash("m_IsActive"), kClassID_GameObject);
    // Zero is the activity "c" already has, so the first run finds nothing to change.
    m_Values->m_FloatValues[active] = 0.0f;
    EXPECT_TRUE(WriteBoundFloatValues(bindings, *m_Values));
    EXPECT_EQ(0, probe.animationAwakes) << "unchanged values and activity awaken nothing";

    m_Values->m_FloatValues[FloatIndex(Hash("m_Speed"), AnimatedProbe::kClassID)] = 2.0f;
    m_Values->m_FloatValues[FloatIndex(Hash("m_Offset.x"), AnimatedProbe::kClassID)] = 3.0f;
    EXPECT_TRUE(WriteBoundFloatValues(bindings, *m_Values));
    // Two fields changed on one probe, yet it is awakened once: the call follows the run of
    // bindings on a target, not each value.
    EXPECT_EQ(1, probe.animationAwakes);
    EXPECT_EQ(2.0f, probe.m_Speed);
    EXPECT_EQ(3.0f, probe.m_Offset.x);
}

TEST_F(ControllerBinding, AWriteThatReleasesTheBindingsEndsTheWalk)
{
    Transform& root = xformtest::MakeTransform("root");
    GameObject& switched = xformtest::MakeGameObject("c", &root, true);
    Transform& a = xformtest::MakeTransform("a", &root);
    AnimatedProbe& probe = AddProbe(*a.GetGameObject());
    // Activity (class 1) comes before the probe's field among the floats.
    ControllerBindings& bindings =
        Bind(root, {Clip({Binding("c", "m_IsActive", kClassID_GameObject), Binding("a", "m_Speed", AnimatedProbe::kClassID)}, 2)});
    // Runs inside the write, when the activity is switched off, and frees the bindings being
    // walked. Nulling the member keeps TearDown from freeing them again.
    static_cast<xformtest::Recorder*>(switched.FindComponentExact(xformtest::Recorder::kClassID))->onDeactivate = [this](xformtest::Recorder&) {
        DestroyControllerBindings(m_Bindings, m_Allocator);
        m_Bindings = nullptr;
    };
    m_Values->m_FloatValues[FloatIndex(Hash("m_IsActive"), kClassID_GameObject)] = 0.0f;
    m_Values->m_FloatValues[FloatIndex(Hash("m_Speed"), AnimatedProbe::kClassID)] = 5.0f;
    // False tells the caller that the bindings are gone. From here on the local reference must not
    // be used either.
    EXPECT_FALSE(WriteBoundFloatValues(bindings, *m_Values));
    EXPECT_FALSE(switched.IsSelfActive());
    // The probe's value comes later in the order and stays unwritten, which shows that the walk
    // stopped right after the activity.
    EXPECT_EQ(0.0f, probe.m_Speed);
}
} // namespace

namespace
{
// Gives the avatar tests a scene that mirrors a skeleton description, so that index i in one is
// index i in the other.
class AvatarBinding : public BindingTest
{
protected:
    // The humanoid hierarchy as game objects under the root (transform 0).
    std::vector<Transform*> Humanoid(const std::vector<animatorbuilder::Transform>& hierarchy)
    {
        // A parent is looked up among the transforms already made, so the description must list
        // parents before their children.
        std::vector<Transform*> made;
        for (const animatorbuilder::Transform& t : hierarchy)
            made.push_back(&xformtest::MakeTransform(t.name.c_str(), t.parent >= 0 ? made[size_t(t.parent)] : nullptr));
        return made;
    }
};

TEST_F(AvatarBinding, HumanBonesBindTheirFirstTransformAndTheRootIsNeverWritten)
{
    animatorbuilder::HumanMap map;
    const std::vector<animatorbuilder::Transform> hierarchy = animatorbuilder::HumanoidHierarchy(map);
    AvatarConstant* avatar = animatorbuilder::BuildAvatar(hierarchy, &map, m_Allocator);
    std::vector<Transform*> made = Humanoid(hierarchy);
    // A second "Hips" below the root, made after the real one. Both have the same path, and the
    // earlier one has to be bound.
    Transform& decoy = xformtest::MakeTransform("Hips", made[0]);
    AvatarBindings* bindings = CreateAvatarBindings(*made[0], *avatar, m_Allocator);
    ASSERT_EQ(hierarchy.size(), bindings->m_NodeCount);
    EXPECT_EQ(3u, bindings->m_Flags);
    for (size_t i = 0; i < made.size(); ++i)
        EXPECT_EQ(made[i], bindings->m_NodeTransforms[i]) << hierarchy[i].name;
    EXPECT_NE(&decoy, bindings->m_NodeTransforms[1]);

    skeleton::SkeletonPose* pose = skeleton::CreateSkeletonPose(*avatar->m_AvatarSkeleton, m_Allocator);
    // Each node gets its own index as x, so a pose written to the wrong transform shows up at
    // once.
    for (uint32_t i = 0; i < pose->m_Count; ++i)
        pose->m_X[i].t = {float(i), 0.5f, 0.0f, 0.0f};
    WriteAvatarSkeletonToTransforms(*bindings, *pose);
    // The pose holds y = 0.5 for node 0 as well, so a zero position proves that the root was left
    // out.
    EXPECT_EQ(Vector3f(0, 0, 0), made[0]->GetLocalPosition());
    EXPECT_EQ(Vector3f(2, 0.5f, 0), made[2]->GetLocalPosition());
    EXPECT_NE(0, made[2]->GetPendingChangeMask() & kPositionChanged);
    EXPECT_NE(0, made[2]->GetPendingChangeMask() & kRotationChanged);

    // Takes the child, node 3, along with it. Both entries must be nulled while the node count and
    // the other indices stay as they are.
    DestroyObjectChecked(made[2]->GetGameObject());
    EXPECT_EQ(nullptr, bindings->m_NodeTransforms[2]);
    EXPECT_EQ(nullptr, bindings->m_NodeTransforms[3]) << "the child went with it";
    // Writes over the nulled entries, which have to be passed over.
    WriteAvatarSkeletonToTransforms(*bindings, *pose);
    DestroyAvatarBindings(bindings, m_Allocator);
}

TEST_F(AvatarBinding, WithoutAHierarchyOnlyTheRootsNamedChildrenAreExposed)
{
    const std::vector<animatorbuilder::Transform> hierarchy = {{"Root", -1, {}}, {"Body", 0, {}}, {"Hat", 1, {}}};
    AvatarConstant* avatar = animatorbuilder::BuildAvatar(hierarchy, nullptr, m_Allocator);
    Transform& root = xformtest::MakeTransform("Root");
    Transform& body = xformtest::MakeTransform("Body", &root);
    // "Hat" is a node of the avatar but not a direct child of the root, and "Unknown" is a direct
    // child but no node of the avatar. Neither may be exposed.
    xformtest::MakeTransform("Hat", &body);
    xformtest::MakeTransform("Unknown", &root);
    AvatarBindings* bindings = CreateExposedAvatarBindings(root, *avatar, m_Allocator);
    ASSERT_EQ(1u, bindings->m_ExposedCount);
    EXPECT_EQ(&body, bindings->m_Exposed[0].transform);
    // The entry pairs the transform with its node in the skeleton, which is where the write finds
    // its pose.
    EXPECT_EQ(1, bindings->m_Exposed[0].skeletonNode);
    EXPECT_EQ(0u, bindings->m_Flags);

    skeleton::SkeletonPose* pose = skeleton::CreateSkeletonPose(*avatar->m_AvatarSkeleton, m_Allocator);
    pose->m_X[1].t = {1.0f, 2.0f, 3.0f, 0.0f};
    // Twice the unit length, so the result shows whether the write normalises.
    pose->m_X[1].q = {0.0f, 0.0f, 0.0f, 2.0f};
    // Moves the root so that local and world space differ. A pose written as a local position
    // would put the body at (6, 2, 3), while the check below expects (1, 2, 3) in world space.
    root.SetLocalPosition(Vector3f(5, 0, 0));
    WriteExposedTransforms(*bindings, *pose);
    EXPECT_EQ(Vector3f(1, 2, 3), body.GetPosition());
    EXPECT_EQ(1.0f, body.GetRotation().w) << "normalised";
    DestroyAvatarBindings(bindings, m_Allocator);
}
} // namespace
