/*
 * Checks the animator's typed value arrays and their masks: layout, defaults, blending, copying
 * and remapping. ValueSet turns a list of types into a description and owns the arrays and masks
 * made from it until the test ends. The description gives each value its type and its index within
 * that type's section, while the tests mostly read and write the sections directly. Blends and
 * copies write into an existing output, so its earlier content and the masks are part of the input
 * and have to be prepared before the call.
 */
#include <gtest/gtest.h>
#include "tests/Runtime/Animator/AnimatorTestSupport.h"
#include <cmath>
#include <cstring>
#include "Runtime/Animator/AnimatorMath.h"
#include "Runtime/Animator/StridexAllocator.h"
#include "Runtime/Animator/ValueArray.h"
#include "Runtime/Memory/MemoryLabels.h"

using namespace stridex;

namespace
{
// A description of the types in order, with m_Index numbered per section as the loaders do.
struct ValueSet
{
    memory::StridexAllocator allocator{kMemAnimation};
    ValueArrayConstant* description = nullptr;

    explicit ValueSet(std::initializer_list<uint32_t> types)
    {
        description = CreateValueArrayConstant(kLastType, uint32_t(types.size()), allocator);
        // One running index per type, addressed by the type's number, so a type passed in must be
        // below 64; the unknown type 42 used below still fits.
        uint32_t next[64] = {};
        uint32_t i = 0;
        for (uint32_t type : types)
        {
            ValueConstant& value = description->m_ValueArray[i];
            value.m_Type = type;
            value.m_ID = 100 + i;
            // A trigger is stored as a bool, so a bool followed by a trigger get indices 0 and 1
            // of one section. Counted apart, both would get index 0 and share a slot.
            const uint32_t section = type == kTriggerType ? kBoolType : type;
            value.m_Index = next[section]++;
            ++i;
        }
    }
    ~ValueSet()
    {
        for (ValueArray* array : arrays)
            DestroyValueArray(array, allocator);
        for (ValueArrayMask* mask : masks)
            DestroyValueArrayMask(mask, allocator);
        DestroyValueArrayConstant(description, allocator);
    }
    // The array belongs to the set. The vector holds pointers, so the reference stays valid when
    // later calls make the vector grow.
    ValueArray& Array()
    {
        arrays.push_back(CreateValueArray(*description, allocator));
        return *arrays.back();
    }
    ValueArrayMask& Mask(uint8_t value)
    {
        masks.push_back(CreateValueArrayMask(*description, allocator));
        SetValueArrayMask(*masks.back(), value);
        return *masks.back();
    }
    std::vector<ValueArray*> arrays;
    std::vector<ValueArrayMask*> masks;
};

} // namespace

TEST(ValueArray, MixedDescriptionGivesOneSectionPerTypeWithDefaults)
{
    ValueSet set({kFloatType, kInt32Type, kBoolType, kTriggerType, kPositionType, kQuaternionType, kScaleType, 42});
    ValueArray& array = set.Array();
    // Bool and trigger together. The value of type 42 adds to no count, so seven of the eight
    // values have a place.
    EXPECT_EQ(2u, array.m_BoolCount);
    EXPECT_EQ(1u, array.m_IntCount);
    EXPECT_EQ(1u, array.m_FloatCount);
    EXPECT_EQ(1u, array.m_PositionCount);
    EXPECT_EQ(1u, array.m_QuaternionCount);
    EXPECT_EQ(1u, array.m_ScaleCount);
    EXPECT_EQ(1.0f, array.m_QuaternionValues[0].w);
    EXPECT_EQ(1.0f, array.m_ScaleValues[0].x);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(array.m_QuaternionValues.Get()) % 16);
    EXPECT_EQ(1u, set.description->m_ValueArray[3].m_Index); // the trigger after the bool

    ValueArrayMask& mask = set.Mask(0);
    // Masks leave bools out: the array of this description has two, the mask none and a null
    // section.
    EXPECT_EQ(0u, mask.m_BoolCount);
    EXPECT_TRUE(mask.m_BoolValues.IsNull());
    EXPECT_EQ(0, mask.m_FloatValues[0]);

    EXPECT_EQ(-1, FindValueIndex(nullptr, 100));
    EXPECT_EQ(4, FindValueIndex(set.description, 104));
    EXPECT_EQ(-1, FindValueIndex(set.description, 7));
    // Two values now share ID 104, at 4 and 5; the lookup gives the first.
    set.description->m_ValueArray[5].m_ID = 104;
    EXPECT_EQ(4, FindValueIndex(set.description, 104));
}

TEST(ValueArray, SectionsShareOneBlockWithoutOverlapAndStartAtTheirDefaults)
{
    // Types interleaved, counts not a multiple of four, every section present.
    ValueSet set({kBoolType, kFloatType, kPositionType, kInt32Type, kQuaternionType, kFloatType, kTriggerType, kScaleType, kFloatType,
                  kQuaternionType, kInt32Type, kBoolType, kPositionType, kFloatType, kQuaternionType});
    const ValueArrayLayout layout = GetValueArrayLayout(*set.description);
    EXPECT_EQ(3u, layout.boolCount);
    EXPECT_EQ(2u, layout.intCount);
    EXPECT_EQ(4u, layout.floatCount);
    EXPECT_EQ(2u, layout.positionCount);
    EXPECT_EQ(3u, layout.quaternionCount);
    EXPECT_EQ(1u, layout.scaleCount);

    // Arrays of one description share nothing: a dirtied one leaves the next at its defaults.
    ValueArray& dirty = set.Array();
    // The dirtied array stays alive, so a second one sharing its memory would show these bytes
    // instead of its defaults.
    std::memset(dirty.m_FloatValues.Get(), 0x7f, dirty.m_FloatCount * sizeof(float));
    std::memset(dirty.m_BoolValues.Get(), 1, dirty.m_BoolCount);
    ValueArray& array = set.Array();
    EXPECT_EQ(3u, array.m_BoolCount);
    EXPECT_EQ(4u, array.m_FloatCount);
    for (const void* section : {static_cast<const void*>(array.m_PositionValues.Get()), static_cast<const void*>(array.m_QuaternionValues.Get()),
                                static_cast<const void*>(array.m_ScaleValues.Get())})
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(section) % 16);
    for (uint32_t i = 0; i < array.m_QuaternionCount; ++i)
        EXPECT_EQ(1.0f, array.m_QuaternionValues[i].w);
    EXPECT_EQ(0.0f, array.m_PositionValues[1].x);
    EXPECT_EQ(1.0f, array.m_ScaleValues[0].w);
    for (uint32_t i = 0; i < array.m_FloatCount; ++i)
        EXPECT_EQ(0.0f, array.m_FloatValues[i]);
    for (uint32_t i = 0; i < array.m_IntCount; ++i)
        EXPECT_EQ(0, array.m_IntValues[i]);
    for (uint32_t i = 0; i < array.m_BoolCount; ++i)
        EXPECT_FALSE(array.m_BoolValues[i]);

    // Each section filled to its end leaves every other one as it was.
    for (uint32_t i = 0; i < array.m_PositionCount; ++i)
        array.m_PositionValues[i] = {1, 2, 3, 4};
    for (uint32_t i = 0; i < array.m_FloatCount; ++i)
        array.m_FloatValues[i] = 5.0f;
    for (uint32_t i = 0; i < array.m_IntCount; ++i)
        array.m_IntValues[i] = -1;
    for (uint32_t i = 0; i < array.m_BoolCount; ++i)
        array.m_BoolValues[i] = true;
    // Quaternions and scales were not written above, so they must still hold their defaults. The
    // last float and the last int were written before the bools and show whether a later section
    // ran over them.
    EXPECT_EQ(1.0f, array.m_QuaternionValues[0].w);
    EXPECT_EQ(0.0f, array.m_QuaternionValues[0].x);
    EXPECT_EQ(1.0f, array.m_ScaleValues[0].x);
    EXPECT_EQ(5.0f, array.m_FloatValues[3]);
    EXPECT_EQ(-1, array.m_IntValues[1]);

    ValueArrayMask& mask = set.Mask(0);
    EXPECT_EQ(4u, mask.m_FloatCount);
    EXPECT_EQ(1u, mask.m_ScaleCount);
    SetValueArrayMask(mask, 1);
    EXPECT_EQ(1, mask.m_IntValues[0]);
    EXPECT_EQ(1, mask.m_ScaleValues[0]);
    // A mask can also be made from the layout alone. It starts at 0 and is not in the set's list,
    // so it is destroyed by hand.
    ValueArrayMask* fresh = CreateValueArrayMask(layout, set.allocator);
    EXPECT_EQ(3u, fresh->m_QuaternionCount);
    EXPECT_EQ(0, fresh->m_QuaternionValues[2]);
    DestroyValueArrayMask(fresh, set.allocator);
}

TEST(ValueArray, BlendWeighsFloatsTopsUpFromDefaultsAndTakesTheHeaviestInt)
{
    ValueSet set({kFloatType, kInt32Type, kQuaternionType, kPositionType});
    ValueArray& defaults = set.Array();
    ValueArray& a = set.Array();
    ValueArray& b = set.Array();
    ValueArray& c = set.Array();
    ValueArray& out = set.Array();
    defaults.m_FloatValues[0] = 10;
    a.m_FloatValues[0] = 1;
    b.m_FloatValues[0] = 2;
    c.m_FloatValues[0] = 3;
    a.m_IntValues[0] = 1;
    b.m_IntValues[0] = 2;
    c.m_IntValues[0] = 3;
    const ValueArray* arrays[] = {&a, &b, &c};
    const float weights[] = {0.2f, 0.3f, 0.3f};
    // The weights add up to 0.8 and the default fills the missing 0.2: 0.2 + 0.6 + 0.9 + 2.0 =
    // 3.7. Ints are not mixed; b and c tie at 0.3 and the earlier one gives 2.
    BlendValueArrays(&defaults, out, arrays, weights, 3, set.Mask(1));
    EXPECT_NEAR(0.2f * 1 + 0.3f * 2 + 0.3f * 3 + 0.2f * 10, out.m_FloatValues[0], 1e-5f);
    EXPECT_EQ(2, out.m_IntValues[0]);

    const float full[] = {0.5f, 0.5f, 0.5f};
    // Weights above 1 in total are not scaled back: 0.5 x (1 + 2 + 3) = 3, where dividing by 1.5
    // would give 2. The default takes no part.
    BlendValueArrays(&defaults, out, arrays, full, 3, set.Mask(1));
    EXPECT_NEAR(3.0f, out.m_FloatValues[0], 1e-5f);

    // q and -q are one rotation: the second joins the first's hemisphere.
    const float4 q = AxisAngle(0, 1, 0, 1.0f);
    a.m_QuaternionValues[0] = q;
    b.m_QuaternionValues[0] = -q;
    const float half[] = {0.5f, 0.5f};
    // Without the change of sign, 0.5 q - 0.5 q would be zero. The defaults may be null.
    BlendValueArrays(nullptr, out, arrays, half, 2, set.Mask(1));
    ExpectNear4(q, out.m_QuaternionValues[0], 1e-5f);

    // Contributions that cancel have no rotation: the identity, not NaN.
    const float zero[] = {0.0f, 0.0f};
    BlendValueArrays(nullptr, out, arrays, zero, 2, set.Mask(1));
    ExpectNear4({0, 0, 0, 1}, out.m_QuaternionValues[0], 0.0f);

    // Unselected values stay.
    out.m_FloatValues[0] = -7;
    BlendValueArrays(&defaults, out, arrays, weights, 3, set.Mask(0));
    EXPECT_EQ(-7, out.m_FloatValues[0]);
}

TEST(ValueArray, LayerBlendsOverrideAndAddWithTheIntThresholdAtHalf)
{
    ValueSet set({kFloatType, kInt32Type, kQuaternionType, kPositionType});
    ValueArray& defaults = set.Array();
    ValueArray& layer = set.Array();
    ValueArray& out = set.Array();
    ValueArrayMask& mask = set.Mask(1);
    defaults.m_FloatValues[0] = 1;
    defaults.m_IntValues[0] = 5;
    defaults.m_PositionValues[0] = {1, 2, 3, 0};
    layer.m_FloatValues[0] = 3;
    layer.m_IntValues[0] = 9;
    layer.m_PositionValues[0] = {1, 1, 1, 0};
    layer.m_QuaternionValues[0] = AxisAngle(0, 0, 1, 0.8f);

    struct Case
    {
        float weight;
        bool additive;
        float expectedFloat;
        int32_t expectedInt;
        float expectedPositionX;
        float expectedAngle;
    };
    const Case cases[] = {
        {0.5f, false, 2.0f, 5, 1.0f, 0.4f},  {0.51f, false, 0.49f + 0.51f * 3, 9, 1.0f, 0.408f},
        {1.0f, false, 3.0f, 9, 1.0f, 0.8f},  {1.0f, true, 4.0f, 9, 2.0f, 0.8f},
        {0.0f, false, 1.0f, 5, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        // With these flags set the base is the default, not what out still holds from the case
        // before.
        ValueArrayMask& unwritten = set.Mask(1);
        // At 0.5 the float is 0.5 x 1 + 0.5 x 3 = 2 and the int stays 5, since the weight has to
        // exceed one half; at 0.51 the int becomes 9. Additive gives 1 + 3 = 4 for the float,
        // while the int is still replaced, not summed.
        BlendValueArrayLayer(defaults, layer, mask, c.additive, out, unwritten, c.weight);
        SCOPED_TRACE(testing::Message() << "weight " << c.weight << " additive " << c.additive);
        EXPECT_NEAR(c.expectedFloat, out.m_FloatValues[0], 1e-5f);
        EXPECT_EQ(c.expectedInt, out.m_IntValues[0]);
        EXPECT_NEAR(c.expectedPositionX, out.m_PositionValues[0].x, 1e-5f);
        // The angle of a unit quaternion is 2 acos(w). Rounding can lift w just above 1, where
        // acos gives NaN, hence the min; near 1 acos also magnifies small errors, hence the wider
        // tolerance.
        EXPECT_NEAR(c.expectedAngle, 2 * std::acos(std::min(1.0f, out.m_QuaternionValues[0].w)), 2e-3f);
        // Cleared even at weight 0: a selected value counts as written once a layer has been over
        // it.
        EXPECT_EQ(0, unwritten.m_FloatValues[0]);
    }
}

// Sections of several values, whose masks may be all set, all clear or mixed: every value
// gets what a one-at-a-time blend would give it.
TEST(ValueArray, LayerBlendOfSeveralValuesFollowsEachFlag)
{
    ValueSet set({kFloatType, kFloatType, kFloatType, kFloatType, kFloatType});
    ValueArray& defaults = set.Array();
    ValueArray& layer = set.Array();
    const uint8_t patterns[][5] = {{1, 1, 1, 1, 1}, {0, 0, 0, 0, 0}, {1, 0, 1, 1, 0}};
    for (const auto& selected : patterns)
        for (const auto& unset : patterns)
            for (const float w : {1.0f, 0.25f})
            {
                ValueArray& out = set.Array();
                ValueArrayMask& mask = set.Mask(0);
                ValueArrayMask& unwritten = set.Mask(0);
                for (uint32_t i = 0; i < 5; ++i)
                {
                    // Defaults start at 0, the layer at 10 and the output at 20, so a result tells
                    // which of them it came from.
                    defaults.m_FloatValues[i] = float(i);
                    layer.m_FloatValues[i] = 10.0f + float(i);
                    out.m_FloatValues[i] = 20.0f + float(i);
                    mask.m_FloatValues[i] = selected[i];
                    unwritten.m_FloatValues[i] = unset[i];
                }
                BlendValueArrayLayer(defaults, layer, mask, false, out, unwritten, w);
                for (uint32_t i = 0; i < 5; ++i)
                {
                    SCOPED_TRACE(testing::Message() << "value " << i << " selected " << int(selected[i]) << " unwritten " << int(unset[i])
                                                    << " weight " << w);
                    // A value not written yet is blended against its default, a written one
                    // against what the output holds. For value 2 at weight 0.25 that is 0.25 x 12
                    // + 0.75 x 2 = 4.5 or 0.25 x 12 + 0.75 x 22 = 19.5. Unselected, it keeps 22
                    // even when flagged as unwritten.
                    const float base = unset[i] ? float(i) : 20.0f + float(i);
                    EXPECT_NEAR(selected[i] ? w * (10.0f + float(i)) + (1.0f - w) * base : 20.0f + float(i), out.m_FloatValues[i], 1e-5f);
                    EXPECT_EQ(selected[i] ? 0 : unset[i], unwritten.m_FloatValues[i]);
                }
                // The masked copy takes exactly the selected values.
                ValueArray& copy = set.Array();
                CopyValueArrayMasked(layer, copy, mask);
                for (uint32_t i = 0; i < 5; ++i)
                    EXPECT_EQ(selected[i] ? 10.0f + float(i) : 0.0f, copy.m_FloatValues[i]);
            }
}

TEST(ValueArray, CopiesGathersAndMasks)
{
    ValueSet small({kFloatType, kPositionType});
    ValueSet large({kFloatType, kFloatType, kPositionType, kInt32Type});
    ValueArray& from = large.Array();
    ValueArray& to = small.Array();
    from.m_FloatValues[0] = 1;
    from.m_FloatValues[1] = 2;
    from.m_PositionValues[0] = {4, 5, 6, 0};
    // The arrays differ in size and the copy takes what both have: the second float and the int
    // have no place in the smaller one.
    CopyValueArray(from, to);
    EXPECT_EQ(1, to.m_FloatValues[0]);
    EXPECT_EQ(4, to.m_PositionValues[0].x);

    // small value 0 <- large value 1 (same type); small value 1 <- large value 3 (int: left alone).
    to.m_PositionValues[0] = {};
    // One entry per destination value, holding the index of its source value in the other
    // description.
    const int32_t map[] = {1, 3};
    GatherValueArray(*large.description, from, *small.description, to, map);
    EXPECT_EQ(2, to.m_FloatValues[0]);
    EXPECT_EQ(0, to.m_PositionValues[0].x);

    // A damaged description: an index past the section is skipped, not read.
    large.description->m_ValueArray[1].m_Index = 1000;
    to.m_FloatValues[0] = -1;
    GatherValueArray(*large.description, from, *small.description, to, map);
    EXPECT_EQ(-1, to.m_FloatValues[0]);
    // Scatter reads its map the other way round: one entry per source value, holding the
    // destination's index, or -1 for none. Large value 1 goes to small value 0 but is skipped for
    // its damaged index. Large value 2 goes to small value 1 and brings the position {4, 5, 6}
    // back, which the last check of this test relies on.
    const int32_t scatter[] = {-1, 0, 1, -1};
    ScatterValueArray(*large.description, from, *small.description, to, scatter);
    EXPECT_EQ(-1, to.m_FloatValues[0]);

    ValueArrayMask& a = small.Mask(0);
    ValueArrayMask& b = small.Mask(1);
    b.m_PositionValues[0] = 0;
    // As float and position flags, a goes from {0, 0} to {1, 0} by the or, to {0, 1} by the
    // inversion and to {0, 0} by the and with b = {1, 0}. b keeps its flags for the masked copy
    // below.
    OrValueArrayMask(a, b);
    EXPECT_EQ(1, a.m_FloatValues[0]);
    EXPECT_EQ(0, a.m_PositionValues[0]);
    InvertValueArrayMask(a);
    EXPECT_EQ(0, a.m_FloatValues[0]);
    EXPECT_EQ(1, a.m_PositionValues[0]);
    AndValueArrayMask(a, b);
    EXPECT_EQ(0, a.m_PositionValues[0]);
    ValueArray& other = small.Array();
    other.m_FloatValues[0] = 8;
    other.m_PositionValues[0] = {9, 9, 9, 9};
    CopyValueArrayMasked(other, to, b);
    EXPECT_EQ(8, to.m_FloatValues[0]);
    EXPECT_EQ(4, to.m_PositionValues[0].x);
}

TEST(ValueArray, SubtractThenAddDeltaRestores)
{
    ValueSet set({kFloatType, kQuaternionType});
    ValueArray& reference = set.Array();
    ValueArray& values = set.Array();
    ValueArray& out = set.Array();
    ValueArrayMask& mask = set.Mask(1);
    reference.m_FloatValues[0] = 2;
    reference.m_QuaternionValues[0] = AxisAngle(1, 0, 0, 0.3f);
    values.m_FloatValues[0] = 5;
    values.m_QuaternionValues[0] = AxisAngle(1, 0, 0, 0.9f);
    ValueArray& identity = set.Array();
    // The delta is added to what out holds, so out starts as the reference: 2 + 1 x (5 - 2) = 5.
    CopyValueArray(reference, out);
    AddValueArrayDelta(values, reference, out, mask, 1.0f);
    EXPECT_NEAR(5, out.m_FloatValues[0], 1e-5f);
    ExpectNear4(values.m_QuaternionValues[0], out.m_QuaternionValues[0], 1e-5f);
    // Works in place and overwrites values, so it has to come after the checks that compare
    // against them. The rotation left is 0.9 - 0.3 = 0.6 about the same axis.
    SubtractValueArray(reference, values, mask);
    EXPECT_NEAR(3, values.m_FloatValues[0], 1e-5f);
    ExpectNear4(AxisAngle(1, 0, 0, 0.6f), values.m_QuaternionValues[0], 1e-5f);
    (void)identity;
}
