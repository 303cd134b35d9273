#pragma once
// Typed value sets: a description (ValueArrayConstant, one ValueConstant per value) and the
// values themselves (ValueArray, one section per type), with masks selecting a subset, and
// the copies and blends the evaluation combines states and layers with.
//
// Descriptions may come from data: a value whose m_Index is at or past the section count of
// either array an operation touches is skipped.
#include <cstdint>
#include "Runtime/Animator/AnimatorValueTypes.h"
#include "Runtime/Animator/ChainedAllocator.h"

namespace stridex
{
enum ValueType : uint32_t
{
    kFloatType = 1,
    kInt32Type = 3,
    kBoolType = 4,
    kPositionType = 6,
    kQuaternionType = 7,
    kScaleType = 8,
    kTriggerType = 9,
    kLastType = 10,
};

struct ValueArray
{
    uint32_t m_BoolCount = 0;
    OffsetPtr<bool> m_BoolValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<int32_t> m_IntValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<float> m_FloatValues;
    uint32_t m_PositionCount = 0;
    OffsetPtr<float4> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<float4> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<float4> m_ScaleValues;

    static const char* GetTypeString() { return "ValueArray"; }
    template<class TransferFunction> [[gnu::always_inline]] void Transfer(TransferFunction& transfer)
    {
        TransferBoolArray(transfer, m_BoolCount, m_BoolValues, "m_BoolValues");
        TransferBlobArray(transfer, m_IntCount, m_IntValues, "m_IntValues");
        TransferBlobArray(transfer, m_FloatCount, m_FloatValues, "m_FloatValues");
        TransferBlobArray(transfer, m_PositionCount, m_PositionValues, "m_PositionValues", 16);
        TransferBlobArray(transfer, m_QuaternionCount, m_QuaternionValues, "m_QuaternionValues", 16);
        TransferBlobArray(transfer, m_ScaleCount, m_ScaleValues, "m_ScaleValues", 16);
    }
};

struct ValueArrayMask
{
    uint32_t m_BoolCount = 0;
    OffsetPtr<uint8_t> m_BoolValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<uint8_t> m_IntValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<uint8_t> m_FloatValues;
    uint32_t m_PositionCount = 0;
    OffsetPtr<uint8_t> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<uint8_t> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<uint8_t> m_ScaleValues;
};

ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, memory::Allocator& allocator);
ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant& source, uint32_t count, memory::Allocator& allocator);
void DestroyValueArrayConstant(ValueArrayConstant* description, memory::Allocator& allocator);
// The first value with the identifier, or -1.
int32_t FindValueIndex(const ValueArrayConstant* description, uint32_t id);

// The section counts a description's values give (bools and triggers share the bool section).
struct ValueArrayLayout
{
    uint32_t boolCount = 0, intCount = 0, floatCount = 0, positionCount = 0, quaternionCount = 0, scaleCount = 0;
};
ValueArrayLayout GetValueArrayLayout(const ValueArrayConstant& description);

// An array or mask is one allocation, its sections inside the record's block; the layout
// overloads serve callers that make several from one description.
ValueArray* CreateValueArray(const ValueArrayConstant& description, memory::Allocator& allocator);
ValueArray* CreateValueArray(const ValueArrayLayout& layout, memory::Allocator& allocator);
void DestroyValueArray(ValueArray* array, memory::Allocator& allocator);
// The common prefix of each section.
void CopyValueArray(const ValueArray& source, ValueArray& destination);
// map: per destination value, a source value or -1.
void GatherValueArray(const ValueArrayConstant& sourceDescription, const ValueArray& source,
                      const ValueArrayConstant& destinationDescription, ValueArray& destination, const int32_t* map);
// map: per source value, a destination value or -1.
void ScatterValueArray(const ValueArrayConstant& sourceDescription, const ValueArray& source,
                       const ValueArrayConstant& destinationDescription, ValueArray& destination, const int32_t* map);
void CopyValueArrayMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);

ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& description, memory::Allocator& allocator);
ValueArrayMask* CreateValueArrayMask(const ValueArrayLayout& layout, memory::Allocator& allocator);
void DestroyValueArrayMask(ValueArrayMask* mask, memory::Allocator& allocator);
void SetValueArrayMask(ValueArrayMask& mask, uint8_t value);
void CopyValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source);
void OrValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source);
void AndValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source);
void InvertValueArrayMask(ValueArrayMask& mask);
// CopyValueArrayMask then InvertValueArrayMask in one pass.
void CopyInvertedValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source);

// The weighted sum of count arrays (count >= 1; the output is none of them), topped up from
// defaults (may be null) when the weights add up to less than 1; ints come from the heaviest
// array, bools stay.
void BlendValueArrays(const ValueArray* defaults, ValueArray& output, const ValueArray* const* arrays, const float* weights,
                      uint32_t count, const ValueArrayMask& mask);
// One layer laid onto the output with weight w, additive or overriding; values still marked in
// unwritten start from defaults, and lose their mark.
void BlendValueArrayLayer(const ValueArray& defaults, const ValueArray& layer, const ValueArrayMask& mask, bool additive,
                          ValueArray& output, ValueArrayMask& unwritten, float weight);
// values - reference.
void SubtractValueArray(const ValueArray& reference, ValueArray& values, const ValueArrayMask& mask);
// output + w (a - b).
void AddValueArrayDelta(const ValueArray& a, const ValueArray& b, ValueArray& output, const ValueArrayMask& mask, float weight);
} // namespace stridex
