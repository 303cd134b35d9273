/*
 * Builds animation set bindings from a controller and a list of clips, then checks what the set
 * derives from them. The fixture holds one set at a time: Build turns clips into instance ids and
 * creates the set, the test reads its tables, and TearDown releases it. The cases follow the clip
 * curves into merged binding lists, into the value layout and into the per-clip maps from a value
 * to its first curve. They also cover layer masks and clips that are gone or too large.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Animator/Bindings/AnimationSetBindings.h"
#include "Runtime/Animator/RecordAllocation.h"
#include "Runtime/Animator/ValueArray.h"
#include "tests/Runtime/Animator/Bindings/BindingsTestSupport.h"
#include "tests/support/ConsoleCapture.h"

using namespace bindingtest;
using namespace stridex;
using namespace stridex::animation;

namespace
{
class SetBindings : public BindingTest
{
protected:
    // The set came from m_Allocator, which belongs to the base fixture, so it is released before
    // the base tears down.
    void TearDown() override
    {
        DestroyAnimationSetBindings(m_Set, m_Allocator);
        BindingTest::TearDown();
    }
    // Overwrites m_Set without releasing the previous set, so a test that builds twice must call
    // DestroyAnimationSetBindings in between. A null controller means the fixture's default one.
    AnimationSetBindings& Build(const std::vector<AnimationClip*>& clips, ControllerConstant* controller = nullptr)
    {
        const std::vector<int32_t> ids = Ids(clips);
        m_Set = CreateAnimationSetBindings(controller != nullptr ? controller : Controller(), ids.data(), uint32_t(ids.size()), m_Allocator);
        return *m_Set;
    }
    // Gives each transform binding as "attribute:path" in the set's order, so a scale on "d" reads
    // "3:d".
    std::vector<std::string> TransformOrder() const
    {
        std::vector<std::string> out;
        for (uint64_t i = 0; i < m_Set->m_TransformBindingCount; ++i)
        {
            const TransformBinding& t = m_Set->m_TransformBindings[i];
            out.push_back(std::to_string(t.attribute) + ":" + PathName(t.path));
        }
        return out;
    }
    // A hash can't be turned back into its name, so the names used by these tests are hashed and
    // compared. A test with a new path must add it here or it shows as "?".
    static std::string PathName(uint32_t hash)
    {
        for (const char* name : {"a", "b", "c", "d", "e", "x"})
            if (Hash(name) == hash)
                return name;
        return "?";
    }
    AnimationSetBindings* m_Set = nullptr;
};

TEST_F(SetBindings, ConstantTransformsGoLastOnlyWhenEqualInEveryClip)
{
    // "a" animated in both clips; "b" constant in one and animated in the other; "c" constant
    // in both at different values; "d" constant at the same value in both.
    AnimationClip* first = Clip({TransformPart("a", 1), TransformPart("b", 1), TransformPart("c", 1), TransformPart("d", 3)}, 3,
                                {1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Curves past the animated count read the constants in order. In the first clip "b" is 1, 2,
    // 3, "c" is 4, 5, 6 and "d" is 7, 8, 9; here "c" is 4, 5, 7, so one differing component is
    // enough to make it animated.
    AnimationClip* second = Clip({TransformPart("a", 1), TransformPart("b", 1), TransformPart("c", 1), TransformPart("d", 3)}, 6,
                                 {4, 5, 7, 7, 8, 9});
    AnimationSetBindings& set = Build({first, second});
    ASSERT_EQ(4u, set.m_TransformBindingCount);
    EXPECT_EQ(3u, set.m_AnimatedTransformCount);
    // The last place alone is checked, because the order of the other three depends on their path
    // hashes.
    std::vector<std::string> animated = TransformOrder();
    EXPECT_EQ("3:d", animated.back());
    ASSERT_EQ(3u, set.m_ConstantValueCount);
    EXPECT_EQ(7.0f, set.m_ConstantValues[0]);
    EXPECT_EQ(9.0f, set.m_ConstantValues[2]);

    // Positions index the animated ones first: "d" is scale 0, the value layout lists it last.
    const ValueArrayConstant& values = *set.m_AnimationSet->m_BoundValues;
    ASSERT_EQ(4u, values.m_Count);
    EXPECT_EQ(uint32_t(kScaleType), values.m_ValueArray[3].m_Type);
    EXPECT_EQ(Hash("d"), values.m_ValueArray[3].m_ID);
    // The first clip samples up to its last animated binding ("c" ends at 9 curves); the
    // constant "d" after it is left out.
    EXPECT_EQ(9u, set.m_AnimationSet->m_Clips[0].m_TotalUsedOptimizedCurveCount);
    // "d" starts at curve 9 in both clips, after three positions of three curves each, and keeps
    // that index although it lies outside the sampled range.
    EXPECT_EQ(9, set.m_AnimationSet->m_Clips[0].m_ScaleIndex[0]);
    EXPECT_EQ(9u, set.m_AnimationSet->m_Clips[1].m_TotalUsedOptimizedCurveCount);
}

TEST_F(SetBindings, FloatsOfOneAttributeOnTwoPathsAreTwoValuesInClassPathOrder)
{
    GenericBinding onB = Binding("b", "m_Speed", AnimatedProbe::kClassID);
    GenericBinding onA = Binding("a", "m_Speed", AnimatedProbe::kClassID);
    GenericBinding parameter = Binding("", "speed", kClassID_Animator);
    // Curves follow the list: "b" is curve 0, "a" curve 1, the parameter curve 2, and the rotation
    // takes 3 to 6, which makes 7 in total.
    AnimationClip* clip = Clip({onB, onA, parameter, TransformPart("e", 2)}, 7);
    AnimationSetBindings& set = Build({clip});
    ASSERT_EQ(3u, set.m_FloatBindingCount);
    // Path order is the order of the hashes, not of the names, so the expected places are computed
    // instead of written down.
    const bool aFirst = onA.path < onB.path;
    // Class 95 sorts before the probe's class; within a class, paths ascend.
    EXPECT_EQ(kClassID_Animator, set.m_FloatBindings[0].classID);
    EXPECT_EQ(aFirst ? onA.path : onB.path, set.m_FloatBindings[1].path);
    EXPECT_EQ(aFirst ? onB.path : onA.path, set.m_FloatBindings[2].path);
    // Transforms come first in the map but floats first among the values.
    EXPECT_EQ(uint32_t(kFloatType), set.m_AnimationSet->m_BoundValues->m_ValueArray[0].m_Type);
    EXPECT_EQ(uint32_t(kQuaternionType), set.m_AnimationSet->m_BoundValues->m_ValueArray[3].m_Type);
    // The clip's float map points each value at its curve.
    const int32_t* floats = set.m_AnimationSet->m_Clips[0].m_FloatIndex;
    // The parameter sorts to value 0 but was listed third in the clip, so value 0 reads curve 2.
    EXPECT_EQ(2, floats[0]);
    EXPECT_EQ(aFirst ? 1 : 0, floats[1]);
    EXPECT_EQ(aFirst ? 0 : 1, floats[2]);
    EXPECT_EQ(3, set.m_AnimationSet->m_Clips[0].m_QuaternionIndex[0]);
}

TEST_F(SetBindings, AnimatorParameterCurvesFillTheParameterMapButCustomType8TakesNoSlot)
{
    GenericBinding parameter = Binding("", "weight", kClassID_Animator);
    // Custom type 8 keeps this curve out of the bindings. It is listed first so that "weight" has
    // to start at curve 1 if the skipped curve is counted.
    GenericBinding slotless = Binding("", "speed", kClassID_Animator, 8);
    AnimationClip* clip = Clip({slotless, parameter}, 2);
    ControllerConstant* controller = Controller({"speed", "weight"});
    AnimationSetBindings& set = Build({clip}, controller);
    ASSERT_EQ(1u, set.m_FloatBindingCount);
    EXPECT_EQ(Hash("weight"), set.m_FloatBindings[0].attribute);
    // Both places are looked up by hash, so the test doesn't depend on the order in which the
    // controller stores its parameters.
    const int32_t weight = FindValueIndex(controller->m_Values.Get(), Hash("weight"));
    const int32_t speed = FindValueIndex(controller->m_Values.Get(), Hash("speed"));
    // The map goes from a parameter's index to its float value, and -1 marks a parameter that no
    // bound curve drives.
    EXPECT_EQ(0, set.m_AnimationSet->m_ParameterIndexMap[weight]);
    EXPECT_EQ(-1, set.m_AnimationSet->m_ParameterIndexMap[speed]);
    EXPECT_EQ(1, set.m_AnimationSet->m_Clips[0].m_FloatIndex[0]) << "the slotless curve still counts";
}

TEST_F(SetBindings, MissingClipsGiveAnEmptySet)
{
    AnimationClip* gone = Clip({TransformPart("a", 1)}, 3);
    // The id has to be read while the clip still exists; afterwards it refers to no object.
    const int goneID = gone->GetInstanceID();
    DeleteObject(gone);
    const std::vector<int32_t> ids = {0, goneID};
    m_Set = CreateAnimationSetBindings(Controller(), ids.data(), 2, m_Allocator);
    EXPECT_EQ(0u, m_Set->m_TransformBindingCount);
    EXPECT_EQ(0u, m_Set->m_FloatBindingCount);
    EXPECT_EQ(0u, m_Set->m_AnimationSet->m_BoundValues->m_Count);
    // A missing clip keeps its entry and its index, so the entries still line up with the list of
    // ids.
    for (uint32_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(nullptr, m_Set->m_AnimationSet->m_Clips[i].m_Clip);
        EXPECT_EQ(int32_t(i), m_Set->m_AnimationSet->m_Clips[i].m_ClipIndex);
        EXPECT_EQ(0u, m_Set->m_AnimationSet->m_Clips[i].m_TotalUsedOptimizedCurveCount);
    }
    // Without a controller there is no set at all, unlike the empty set given for missing clips.
    EXPECT_EQ(nullptr, CreateAnimationSetBindings(nullptr, ids.data(), 2, m_Allocator));
}

TEST_F(SetBindings, LayerMasksEnableFloatsAndTheWeightedPaths)
{
    AnimationClip* clip = Clip({TransformPart("a", 1), TransformPart("b", 2), Binding("c", "m_Speed", AnimatedProbe::kClassID)}, 8);
    ControllerConstant* controller = Controller();
    AnimationSetBindings& empty = Build({clip}, controller);
    // With no skeleton mask on the layer, each kind of value is enabled.
    const ValueArrayMask& all = *empty.m_AnimationSet->m_LayerMasks[0];
    EXPECT_EQ(1, all.m_PositionValues[0]);
    EXPECT_EQ(1, all.m_QuaternionValues[0]);
    EXPECT_EQ(1, all.m_FloatValues[0]);
    // Build is about to replace m_Set. The references "empty" and "all" end here.
    DestroyAnimationSetBindings(m_Set, m_Allocator);

    // "a" weighted, "b" listed at weight 0, "c" not listed.
    SkeletonMask* mask = memory::NewRecord<SkeletonMask>(m_Allocator, 8);
    SkeletonMaskElement* elements = memory::NewArray<SkeletonMaskElement>(m_Allocator, 2, 4);
    elements[0] = {Hash("a"), 1.0f};
    elements[1] = {Hash("b"), 0.0f};
    mask->m_Count = 2;
    mask->m_Data.Set(elements);
    // The mask is read while a set is built, so it has to be on the layer before the second Build.
    controller->m_LayerArray[0]->m_SkeletonMask.Set(mask);
    AnimationSetBindings& masked = Build({clip}, controller);
    const ValueArrayMask& some = *masked.m_AnimationSet->m_LayerMasks[0];
    EXPECT_EQ(1, some.m_PositionValues[0]);
    EXPECT_EQ(0, some.m_QuaternionValues[0]);
    // The float on "c" stays enabled although the mask doesn't list its path: the mask decides
    // about transforms, not floats.
    EXPECT_EQ(1, some.m_FloatValues[0]);
}

TEST_F(SetBindings, ConstantValuesPastTheClipDataCountAsAnimated)
{
    // Two constant positions but the data holds only the first one's values.
    AnimationClip* clip = Clip({TransformPart("a", 1), TransformPart("b", 1)}, 0, {1, 2, 3, 4});
    // "a" takes constants 0 to 2. "b" needs 3 to 5, but the data ends after 3, so it can't be
    // compared as a constant and sorts ahead of "a".
    AnimationSetBindings& set = Build({clip});
    ASSERT_EQ(2u, set.m_TransformBindingCount);
    EXPECT_EQ(1u, set.m_AnimatedTransformCount);
    EXPECT_EQ("1:b", TransformOrder()[0]);
    EXPECT_EQ(3u, set.m_ConstantValueCount);
}

TEST_F(SetBindings, AnOtherTransformPartTakesOneCurveAndNoSlot)
{
    // The curves are "a" at 0 to 2, "x" at 3 and "b" at 4 to 6. Were the single curve of "x" not
    // counted, "b" would read from 3.
    AnimationClip* clip = Clip({TransformPart("a", 1), TransformPart("x", 4), TransformPart("b", 1)}, 7);
    AnimationSetBindings& set = Build({clip});
    EXPECT_EQ(2u, set.m_TransformBindingCount);
    EXPECT_EQ(2u, set.m_AnimationSet->m_BoundValues->m_Count);
    const int32_t* positions = set.m_AnimationSet->m_Clips[0].m_PositionIndex;
    const bool aFirst = Hash("a") < Hash("b");
    EXPECT_EQ(aFirst ? 0 : 4, positions[0]);
    EXPECT_EQ(aFirst ? 4 : 0, positions[1]);
}

TEST_F(SetBindings, AClipWithCurveIndicesBeyond16BitsIsSkipped)
{
    std::vector<GenericBinding> many;
    // 11000 positions of three curves each reach curve index 32999, past the 32767 that a signed
    // 16-bit index can hold.
    for (int i = 0; i < 11000; ++i)
        many.push_back(TransformPart("a", 1));
    AnimationClip* huge = Clip(many, 3, {}, "huge");
    AnimationClip* fine = Clip({TransformPart("b", 1)}, 3);
    ConsoleCapture console;
    AnimationSetBindings& set = Build({huge, fine});
    EXPECT_TRUE(console.Contains("AnimationClip 'huge' has too many curves for an Animator."));
    // The clip is treated like a missing one: its entry stays with a null clip and the clip beside
    // it is still bound.
    EXPECT_EQ(nullptr, set.m_AnimationSet->m_Clips[0].m_Clip);
    ASSERT_EQ(1u, set.m_TransformBindingCount);
    EXPECT_EQ(Hash("b"), set.m_TransformBindings[0].path);
}
} // namespace
