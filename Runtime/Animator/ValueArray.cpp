/*
 * Stores animation values in one section per type, with byte masks that select among them, and
 * copies, blends and layers such sets. A description gives each value's type and its index inside
 * that type's section; tallying the types yields a layout, and from the layout an array or mask is
 * allocated as a single block. Apart from the copies that follow an index map, operations pair
 * values by position within a section and size their walk by the counts on both sides, so sets of
 * different layouts can meet. Layering also keeps an "unwritten" mask, shared by successive calls,
 * that decides whether a layer blends over the defaults or over the output so far.
 */
#include "Runtime/Animator/ValueArray.h"
#include <algorithm>
#include <cstring>
#include <new>
#include "Runtime/Animator/AnimatorMath.h"
#include "Runtime/Animator/RecordAllocation.h"

namespace stridex
{
using namespace math;

namespace
{
// Copies the values both sections have. With 5 source and 3 destination values 3 are copied; with
// 5 and 8 the last 3 destination values keep what they held.
template<class T>
void CopyPrefix(uint32_t sourceCount, const OffsetPtr<T>& source, uint32_t destinationCount, const OffsetPtr<T>& destination)
{
    const uint32_t n = std::min(sourceCount, destinationCount);
    // Empty sections have null data, so they must not reach the copy. memmove also allows source
    // and destination to be the same section.
    if (n != 0)
        std::memmove(static_cast<void*>(destination.Get()), source.Get(), n * sizeof(T));
}

// Copies value s of one set to value d of another when both have the same stored type and
// both places exist.
void CopyValue(const ValueConstant& s, const ValueArray& source, const ValueConstant& d, ValueArray& destination)
{
    // The exact type has to match: a bool does not copy to a trigger, although both live in the
    // bool section.
    if (s.m_Type != d.m_Type)
        return;
    // m_Index is the place within the type's own section, not the position in the description, so
    // source and destination indices may differ.
    const uint32_t si = s.m_Index, di = d.m_Index;
    // Each case checks both indices against the section counts, which also covers arrays whose
    // sections are empty. A type without a case copies nothing.
    switch (s.m_Type)
    {
    case kBoolType:
    case kTriggerType:
        if (si < source.m_BoolCount && di < destination.m_BoolCount)
            destination.m_BoolValues[di] = source.m_BoolValues[si];
        break;
    case kInt32Type:
        if (si < source.m_IntCount && di < destination.m_IntCount)
            destination.m_IntValues[di] = source.m_IntValues[si];
        break;
    case kFloatType:
        if (si < source.m_FloatCount && di < destination.m_FloatCount)
            destination.m_FloatValues[di] = source.m_FloatValues[si];
        break;
    case kPositionType:
        if (si < source.m_PositionCount && di < destination.m_PositionCount)
            destination.m_PositionValues[di] = source.m_PositionValues[si];
        break;
    case kQuaternionType:
        if (si < source.m_QuaternionCount && di < destination.m_QuaternionCount)
            destination.m_QuaternionValues[di] = source.m_QuaternionValues[si];
        break;
    case kScaleType:
        if (si < source.m_ScaleCount && di < destination.m_ScaleCount)
            destination.m_ScaleValues[di] = source.m_ScaleValues[si];
        break;
    default: break;
    }
}

// Applies f to each of the five masked sections: f(maskFlags, maskCount, member pointers).
template<class F>
void ForEachMaskSection(ValueArrayMask& mask, F&& f)
{
    f(mask.m_IntCount, mask.m_IntValues);
    f(mask.m_FloatCount, mask.m_FloatValues);
    f(mask.m_PositionCount, mask.m_PositionValues);
    f(mask.m_QuaternionCount, mask.m_QuaternionValues);
    f(mask.m_ScaleCount, mask.m_ScaleValues);
}

// Stores f(destination flag, source flag) back into the destination for each flag both masks have.
template<class F>
void ForEachMaskSectionPair(ValueArrayMask& destination, const ValueArrayMask& source, F&& f)
{
    auto pair = [&](uint32_t dc, OffsetPtr<uint8_t>& d, uint32_t sc, const OffsetPtr<uint8_t>& s)
    {
        // Destination flags past the source's count are not visited and keep their value.
        const uint32_t n = std::min(dc, sc);
        // Two masks never share flags: the loop runs many flags at a time.
        uint8_t* __restrict dp = d.Get();
        const uint8_t* __restrict sp = s.Get();
        for (uint32_t i = 0; i < n; ++i)
            dp[i] = f(dp[i], sp[i]);
    };
    pair(destination.m_IntCount, destination.m_IntValues, source.m_IntCount, source.m_IntValues);
    pair(destination.m_FloatCount, destination.m_FloatValues, source.m_FloatCount, source.m_FloatValues);
    pair(destination.m_PositionCount, destination.m_PositionValues, source.m_PositionCount, source.m_PositionValues);
    pair(destination.m_QuaternionCount, destination.m_QuaternionValues, source.m_QuaternionCount, source.m_QuaternionValues);
    pair(destination.m_ScaleCount, destination.m_ScaleValues, source.m_ScaleCount, source.m_ScaleValues);
}

// The values a walk over output may visit: what every array and the mask hold.
uint32_t Common(uint32_t a, uint32_t b) { return a < b ? a : b; }

// Masks are mostly all set or all clear (a layer without a body mask, a clip binding every
// value): such sections run as block operations.
bool AllFlagsSet(const uint8_t* flags, uint32_t n) { return n == 0 || std::memchr(flags, 0, n) == nullptr; }
// An empty section counts both as all set and as none set. Callers rely on either answer leading
// to a loop or block operation of no elements, or return before asking.
bool NoFlagSet(const uint8_t* flags, uint32_t n)
{
    // A reduction without an early exit: many flags at a time.
    uint8_t any = 0;
    for (uint32_t i = 0; i < n; ++i)
        any |= flags[i];
    return any == 0;
}
} // namespace

// ---- Descriptions ---------------------------------------------------------------------------

ValueArrayConstant* CreateValueArrayConstant(uint32_t type, uint32_t count, memory::Allocator& allocator)
{
    ValueArrayConstant* description = memory::NewRecord<ValueArrayConstant>(allocator, 8);
    // Without an array the description goes back before its count is set, so the count is written
    // only when there are entries behind it.
    ValueConstant* values = memory::NewArray<ValueConstant>(allocator, count, 4);
    if (values == nullptr)
        return description;
    for (uint32_t i = 0; i < count; ++i)
    {
        // With a single type throughout, a value's place in its section equals its place in the
        // description. Identifiers are not assigned here, so the caller has to fill them in before
        // looking values up by identifier.
        values[i].m_Type = type;
        values[i].m_Index = i;
    }
    description->m_Count = count;
    description->m_ValueArray.Set(values);
    return description;
}

// Copies the first count entries, or the whole source when it has fewer. Types, identifiers and
// section indices come over unchanged; the indices are not renumbered for the shorter list.
ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant& source, uint32_t count, memory::Allocator& allocator)
{
    count = std::min(count, source.m_Count);
    ValueArrayConstant* description = memory::NewRecord<ValueArrayConstant>(allocator, 8);
    ValueConstant* values = memory::NewArray<ValueConstant>(allocator, count, 4);
    if (values == nullptr)
        return description;
    // The entries are copied as raw bytes, so ValueConstant must stay a plain record that owns
    // nothing.
    std::memcpy(static_cast<void*>(values), source.m_ValueArray.Get(), count * sizeof(ValueConstant));
    description->m_Count = count;
    description->m_ValueArray.Set(values);
    return description;
}

void DestroyValueArrayConstant(ValueArrayConstant* description, memory::Allocator& allocator)
{
    if (description == nullptr)
        return;
    // The array goes first, because the only reference to it is stored in the record freed next.
    memory::ReleaseArray(allocator, description->m_ValueArray);
    allocator.Deallocate(description);
}

// Linear search. When several values share an identifier the first one wins; a null description or
// an unknown identifier gives -1.
int32_t FindValueIndex(const ValueArrayConstant* description, uint32_t id)
{
    if (description == nullptr)
        return -1;
    const ValueConstant* values = description->m_ValueArray.Get();
    for (uint32_t i = 0; i < description->m_Count; ++i)
        if (values[i].m_ID == id)
            return int32_t(i);
    return -1;
}

// ---- Arrays ---------------------------------------------------------------------------------

ValueArrayLayout GetValueArrayLayout(const ValueArrayConstant& description)
{
    // A tally per type, no branch per value: layouts mix types. Four tallies side by side so
    // that runs of one type do not wait on the previous increment.
    uint32_t tally[4][kLastType + 1] = {};
    const ValueConstant* values = description.m_ValueArray.Get();
    const uint32_t count = description.m_Count;
    uint32_t i = 0;
    // Four values per round, one into each tally. With 10 values two rounds take 8, and the loop
    // after this one puts the remaining 2 into tally 0.
    for (; i + 4 <= count; i += 4)
        for (uint32_t k = 0; k < 4; ++k)
        {
            const uint32_t type = values[i + k].m_Type;
            // A type number past kLastType is clamped to it, so the index stays inside the table
            // whatever the description holds.
            ++tally[k][type <= kLastType ? type : kLastType];
        }
    for (; i < count; ++i)
    {
        const uint32_t type = values[i].m_Type;
        ++tally[0][type <= kLastType ? type : kLastType];
    }
    auto sum = [&](uint32_t type) { return tally[0][type] + tally[1][type] + tally[2][type] + tally[3][type]; };
    ValueArrayLayout layout;
    // Bools and triggers share one section, so their tallies are added. Their indices must
    // therefore be numbered together, without overlap.
    layout.boolCount = sum(kBoolType) + sum(kTriggerType);
    layout.intCount = sum(kInt32Type);
    layout.floatCount = sum(kFloatType);
    layout.positionCount = sum(kPositionType);
    layout.quaternionCount = sum(kQuaternionType);
    layout.scaleCount = sum(kScaleType);
    return layout;
}

namespace
{
// The record and its sections share one block: the record first, the 16-byte sections next,
// then floats and ints, bools last. Sections of no values stay null.
size_t AlignBlockOffset(size_t offset, size_t alignment) { return (offset + alignment - 1) & ~(alignment - 1); }

// Reserves room for one section at the running offset and moves the offset past it. Three 16-byte
// values requested at offset 88 start at 96 and leave the offset at 144.
template<class T>
void PlaceSection(uint8_t* block, size_t& offset, uint32_t count, size_t alignment, uint32_t& storedCount, OffsetPtr<T>& data)
{
    // The count is stored even when it is zero, while the data pointer is then left alone and the
    // offset does not move.
    storedCount = count;
    if (count == 0)
        return;
    // The rounding works by masking low bits, so the alignment must be a power of two. It is
    // relative to the block's start, which therefore needs at least the same alignment.
    offset = AlignBlockOffset(offset, alignment);
    data.Set(reinterpret_cast<T*>(block + offset));
    offset += size_t(count) * sizeof(T);
}

// Writes the same starting value to a whole section; an empty section has null data but is never
// dereferenced.
template<class T>
void FillPlacedSection(uint32_t count, const OffsetPtr<T>& data, const T& value)
{
    T* elements = data.Get();
    for (uint32_t i = 0; i < count; ++i)
        elements[i] = value;
}

// Must agree with the sections CreateValueArray places: a type added or reordered there needs the
// same change here, or the last section runs past the block. For 2 positions, 3 floats and 5 bools
// it adds 32 + 12 + 5 = 49 bytes to the rounded record.
size_t ValueArrayBlockSize(const ValueArrayLayout& layout)
{
    // The rounding is counted even without 16-byte sections. Floats may then start earlier than
    // assumed, which only leaves a few spare bytes at the end.
    size_t size = AlignBlockOffset(sizeof(ValueArray), 16);
    // Widening the first count makes the whole sum size_t, so large counts do not wrap in 32 bits
    // before the multiplication.
    size += (size_t(layout.positionCount) + layout.quaternionCount + layout.scaleCount) * sizeof(float4);
    size += (size_t(layout.floatCount) + layout.intCount) * 4;
    return size + layout.boolCount;
}
} // namespace

ValueArray* CreateValueArray(const ValueArrayConstant& description, memory::Allocator& allocator)
{
    return CreateValueArray(GetValueArrayLayout(description), allocator);
}

// The new array holds rest values: zero positions, identity rotations, unit scales, and zero for
// floats, ints and bools. Null comes back only when even the bare record cannot be allocated.
ValueArray* CreateValueArray(const ValueArrayLayout& layout, memory::Allocator& allocator)
{
    void* memory = allocator.Allocate(ValueArrayBlockSize(layout), 16);
    if (memory == nullptr)
    {
        // Without room for the values the record alone, every section empty.
        void* record = allocator.Allocate(sizeof(ValueArray), 16);
        return record != nullptr ? new (record) ValueArray() : nullptr;
    }
    ValueArray* array = new (memory) ValueArray();
    uint8_t* block = static_cast<uint8_t*>(memory);
    // Starts at the unrounded end of the record; the first section placed adds whatever padding
    // its alignment asks for.
    size_t offset = sizeof(ValueArray);
    // Sections go from the largest alignment to the smallest, so padding can occur only before the
    // first one. This is what lets ValueArrayBlockSize add up plain sizes after its single
    // rounding.
    PlaceSection(block, offset, layout.positionCount, 16, array->m_PositionCount, array->m_PositionValues);
    PlaceSection(block, offset, layout.quaternionCount, 16, array->m_QuaternionCount, array->m_QuaternionValues);
    PlaceSection(block, offset, layout.scaleCount, 16, array->m_ScaleCount, array->m_ScaleValues);
    PlaceSection(block, offset, layout.floatCount, 4, array->m_FloatCount, array->m_FloatValues);
    PlaceSection(block, offset, layout.intCount, 4, array->m_IntCount, array->m_IntValues);
    PlaceSection(block, offset, layout.boolCount, 1, array->m_BoolCount, array->m_BoolValues);
    FillPlacedSection(array->m_PositionCount, array->m_PositionValues, float4{});
    // A rotation cannot rest at zero like a position, because a zero quaternion is no rotation.
    FillPlacedSection(array->m_QuaternionCount, array->m_QuaternionValues, QuatIdentity());
    FillPlacedSection(array->m_ScaleCount, array->m_ScaleValues, float4{1, 1, 1, 1});
    // Floats, ints and bools are all zero: one clear from the first of them to the block's end.
    uint8_t* plain = array->m_FloatCount != 0 ? reinterpret_cast<uint8_t*>(array->m_FloatValues.Get())
                     : array->m_IntCount != 0 ? reinterpret_cast<uint8_t*>(array->m_IntValues.Get())
                                              : reinterpret_cast<uint8_t*>(array->m_BoolValues.Get());
    // The pointer chain above tests floats, ints and bools in their placement order, so it finds
    // the earliest one and nothing of another type lies behind it. With 2 floats and 3 bools it
    // clears 8 + 3 = 11 bytes. All three sections empty gives null and nothing to clear.
    if (plain != nullptr)
        std::memset(plain, 0, size_t(block + offset - plain));
    return array;
}

void DestroyValueArray(ValueArray* array, memory::Allocator& allocator)
{
    // The sections live in the record's block.
    if (array != nullptr)
        allocator.Deallocate(array);
}

// Copies by position within each section, without looking at types or identifiers, so it suits
// arrays made from the same layout or from a prefix of it.
void CopyValueArray(const ValueArray& source, ValueArray& destination)
{
    CopyPrefix(source.m_BoolCount, source.m_BoolValues, destination.m_BoolCount, destination.m_BoolValues);
    CopyPrefix(source.m_IntCount, source.m_IntValues, destination.m_IntCount, destination.m_IntValues);
    CopyPrefix(source.m_FloatCount, source.m_FloatValues, destination.m_FloatCount, destination.m_FloatValues);
    CopyPrefix(source.m_PositionCount, source.m_PositionValues, destination.m_PositionCount, destination.m_PositionValues);
    CopyPrefix(source.m_QuaternionCount, source.m_QuaternionValues, destination.m_QuaternionCount, destination.m_QuaternionValues);
    CopyPrefix(source.m_ScaleCount, source.m_ScaleValues, destination.m_ScaleCount, destination.m_ScaleValues);
}

// Pulls values into the destination through a map with one entry per destination value, each
// holding a source index. With the map {2, -1}, destination value 0 takes source value 2 and value
// 1 stays as it is. One source value may feed several destinations.
void GatherValueArray(const ValueArrayConstant& sourceDescription, const ValueArray& source,
                      const ValueArrayConstant& destinationDescription, ValueArray& destination, const int32_t* map)
{
    for (uint32_t i = 0; i < destinationDescription.m_Count; ++i)
    {
        const int32_t s = map[i];
        // The sign is tested before the cast, and the bound covers maps built for a longer source
        // description.
        if (s < 0 || uint32_t(s) >= sourceDescription.m_Count)
            continue;
        CopyValue(sourceDescription.m_ValueArray[s], source, destinationDescription.m_ValueArray[i], destination);
    }
}

// The reverse of GatherValueArray: the map has one entry per source value and holds a destination
// index. When two entries name the same destination, the later source value overwrites the earlier
// one.
void ScatterValueArray(const ValueArrayConstant& sourceDescription, const ValueArray& source,
                       const ValueArrayConstant& destinationDescription, ValueArray& destination, const int32_t* map)
{
    for (uint32_t i = 0; i < sourceDescription.m_Count; ++i)
    {
        const int32_t d = map[i];
        if (d < 0 || uint32_t(d) >= destinationDescription.m_Count)
            continue;
        CopyValue(sourceDescription.m_ValueArray[i], source, destinationDescription.m_ValueArray[d], destination);
    }
}

namespace
{
// Copies the selected values of one section and leaves the others as they are. Source and
// destination must not overlap: both the restrict pointers and the memcpy depend on it.
template<class T>
void CopyMaskedSection(uint32_t sourceCount, const OffsetPtr<T>& source, uint32_t destinationCount, const OffsetPtr<T>& destination,
                       uint32_t maskCount, const OffsetPtr<uint8_t>& mask)
{
    const uint32_t n = Common(Common(sourceCount, destinationCount), maskCount);
    if (n == 0)
        return;
    // Distinct arrays, and a select rather than a branch: several values at a time.
    const T* __restrict s = source.Get();
    T* __restrict d = destination.Get();
    const uint8_t* __restrict m = mask.Get();
    if (AllFlagsSet(m, n))
    {
        std::memcpy(d, s, n * sizeof(T));
        return;
    }
    if (NoFlagSet(m, n))
        return;
    // Unselected values are written back with their own content, so the destination is written
    // across the whole range, not just at selected places.
    for (uint32_t i = 0; i < n; ++i)
        d[i] = m[i] ? s[i] : d[i];
}

// Most layouts leave sections empty: those take no call.
template<class T>
inline void CopyMaskedSectionIfAny(uint32_t sourceCount, const OffsetPtr<T>& source, uint32_t destinationCount,
                                   const OffsetPtr<T>& destination, uint32_t maskCount, const OffsetPtr<uint8_t>& mask)
{
    // The calls below also pass through here for sections that are null on one side; a zero count
    // on any of the three skips them.
    if (sourceCount != 0 && destinationCount != 0 && maskCount != 0)
        CopyMaskedSection(sourceCount, source, destinationCount, destination, maskCount, mask);
}
} // namespace

// Here the mask alone selects: a masked value is replaced outright, with no weight involved. Each
// section is limited by the shortest of source, destination and mask.
void CopyValueArrayMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask)
{
    CopyMaskedSectionIfAny(source.m_PositionCount, source.m_PositionValues, destination.m_PositionCount, destination.m_PositionValues,
                           mask.m_PositionCount, mask.m_PositionValues);
    CopyMaskedSectionIfAny(source.m_QuaternionCount, source.m_QuaternionValues, destination.m_QuaternionCount,
                           destination.m_QuaternionValues, mask.m_QuaternionCount, mask.m_QuaternionValues);
    CopyMaskedSectionIfAny(source.m_ScaleCount, source.m_ScaleValues, destination.m_ScaleCount, destination.m_ScaleValues, mask.m_ScaleCount,
                           mask.m_ScaleValues);
    CopyMaskedSectionIfAny(source.m_FloatCount, source.m_FloatValues, destination.m_FloatCount, destination.m_FloatValues, mask.m_FloatCount,
                           mask.m_FloatValues);
    CopyMaskedSectionIfAny(source.m_IntCount, source.m_IntValues, destination.m_IntCount, destination.m_IntValues, mask.m_IntCount,
                           mask.m_IntValues);
    // Bools need a mask that has bool flags. CreateValueArrayMask places none, so a mask from
    // there does not carry bools across by itself.
    CopyMaskedSectionIfAny(source.m_BoolCount, source.m_BoolValues, destination.m_BoolCount, destination.m_BoolValues, mask.m_BoolCount,
                           mask.m_BoolValues);
}

// ---- Masks ----------------------------------------------------------------------------------

ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant& description, memory::Allocator& allocator)
{
    return CreateValueArrayMask(GetValueArrayLayout(description), allocator);
}

ValueArrayMask* CreateValueArrayMask(const ValueArrayLayout& layout, memory::Allocator& allocator)
{
    // One block as for the arrays: the record, then every section's flags, all clear. Bools
    // take no flags.
    const size_t flags = size_t(layout.intCount) + layout.floatCount + layout.positionCount + layout.quaternionCount + layout.scaleCount;
    // Only the record needs the alignment of 8; the flags are single bytes and follow it directly.
    void* memory = allocator.Allocate(sizeof(ValueArrayMask) + flags, 8);
    if (memory == nullptr)
    {
        void* record = allocator.Allocate(sizeof(ValueArrayMask), 8);
        return record != nullptr ? new (record) ValueArrayMask() : nullptr;
    }
    ValueArrayMask* mask = new (memory) ValueArrayMask();
    uint8_t* block = static_cast<uint8_t*>(memory);
    size_t offset = sizeof(ValueArrayMask);
    PlaceSection(block, offset, layout.intCount, 1, mask->m_IntCount, mask->m_IntValues);
    PlaceSection(block, offset, layout.floatCount, 1, mask->m_FloatCount, mask->m_FloatValues);
    PlaceSection(block, offset, layout.positionCount, 1, mask->m_PositionCount, mask->m_PositionValues);
    PlaceSection(block, offset, layout.quaternionCount, 1, mask->m_QuaternionCount, mask->m_QuaternionValues);
    PlaceSection(block, offset, layout.scaleCount, 1, mask->m_ScaleCount, mask->m_ScaleValues);
    // With byte alignment no padding arises between the sections, so one clear over the total
    // count reaches every flag.
    if (flags != 0)
        std::memset(block + sizeof(ValueArrayMask), 0, flags);
    return mask;
}

void DestroyValueArrayMask(ValueArrayMask* mask, memory::Allocator& allocator)
{
    if (mask != nullptr)
        allocator.Deallocate(mask);
}

// The byte is stored as given. Use 0 or 1, because the inversions below flip only the lowest bit.
void SetValueArrayMask(ValueArrayMask& mask, uint8_t value)
{
    ForEachMaskSection(mask, [&](uint32_t count, OffsetPtr<uint8_t>& flags)
                       {
                           if (count != 0)
                               std::memset(flags.Get(), value, count);
                       });
}

// Flags past the source's sections keep their old value, so a shorter source does not clear the
// tail of the destination.
void CopyValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source)
{
    ForEachMaskSectionPair(destination, source, [](uint8_t, uint8_t s) { return s; });
}

// The result is brought back to 0 or 1 whatever nonzero bytes went in: 2 combined with 0 gives 1.
void OrValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source)
{
    ForEachMaskSectionPair(destination, source, [](uint8_t d, uint8_t s) { return uint8_t((d | s) != 0); });
}

// Where both are set the source's own byte is kept rather than a plain 1, so the result is 0 or 1
// as long as the source's flags are.
void AndValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source)
{
    ForEachMaskSectionPair(destination, source, [](uint8_t d, uint8_t s) { return uint8_t(d != 0 && s != 0 ? s : 0); });
}

// Stores the opposite of the source's flags. The two masks must be distinct, since the flag
// pointers are declared restrict; InvertValueArrayMask does the same for one mask in place.
void CopyInvertedValueArrayMask(ValueArrayMask& destination, const ValueArrayMask& source)
{
    auto section = [](uint32_t dc, uint8_t* __restrict d, uint32_t sc, const uint8_t* __restrict s)
    {
        const uint32_t n = std::min(dc, sc);
        // Flipping the lowest bit is an inversion only for flags of 0 and 1; a 2 would become 3
        // and still count as set.
        for (uint32_t i = 0; i < n; ++i)
            d[i] = uint8_t(s[i] ^ 1);
        // Past the source's count the destination's own flags are inverted instead. With 5
        // destination and 3 source flags, the first three come from the source and the last two
        // flip what they held.
        for (uint32_t i = n; i < dc; ++i)
            d[i] ^= 1;
    };
    section(destination.m_IntCount, destination.m_IntValues.Get(), source.m_IntCount, source.m_IntValues.Get());
    section(destination.m_FloatCount, destination.m_FloatValues.Get(), source.m_FloatCount, source.m_FloatValues.Get());
    section(destination.m_PositionCount, destination.m_PositionValues.Get(), source.m_PositionCount, source.m_PositionValues.Get());
    section(destination.m_QuaternionCount, destination.m_QuaternionValues.Get(), source.m_QuaternionCount, source.m_QuaternionValues.Get());
    section(destination.m_ScaleCount, destination.m_ScaleValues.Get(), source.m_ScaleCount, source.m_ScaleValues.Get());
}

// Applying it twice restores the mask. As above, flags must be 0 or 1 for the result to be the
// opposite.
void InvertValueArrayMask(ValueArrayMask& mask)
{
    ForEachMaskSection(mask, [](uint32_t count, OffsetPtr<uint8_t>& flags)
                       {
                           uint8_t* f = flags.Get();
                           for (uint32_t i = 0; i < count; ++i)
                               f[i] ^= 1;
                       });
}

// ---- Blends ---------------------------------------------------------------------------------

namespace
{
// The values a blend visits in one section: what the output, the mask, every array and (when
// it is used) the default array hold.
template<class T, uint32_t ValueArray::*Count>
uint32_t BlendCount(const ValueArray* defaults, const ValueArray& output, const ValueArray* const* arrays, uint32_t count, uint32_t maskCount)
{
    // The shortest participant sets the range: an output of 10, a mask of 8 and arrays of 9 and 6
    // give 6, and output values from index 6 on are left untouched.
    uint32_t n = Common(output.*Count, maskCount);
    for (uint32_t j = 0; j < count; ++j)
        n = Common(n, arrays[j]->*Count);
    if (defaults != nullptr)
        n = Common(n, defaults->*Count);
    return n;
}

// out = the weighted sum of the arrays (and defaults when given) for the values selected, or all
// values when Masked is false.
template<class T, bool Masked>
void SumSection(T* __restrict out, const uint8_t* __restrict m, uint32_t n, const ValueArray* const* arrays, const float* weights,
                uint32_t count, OffsetPtr<T> ValueArray::*values, const ValueArray* defaults, float defaultWeight)
{
    {
        // The first array replaces the output instead of adding to it, so nothing from an earlier
        // blend leaks in. This needs at least one array, and the output must not be one of the
        // inputs.
        const T* __restrict a = (arrays[0]->*values).Get();
        const float w = weights[0];
        for (uint32_t i = 0; i < n; ++i)
            out[i] = !Masked || m[i] ? a[i] * w : out[i];
    }
    // Runs one step past the arrays: at j == count the source is defaults with its own weight, and
    // a null defaults ends the loop there.
    for (uint32_t j = 1; j <= count; ++j)
    {
        const ValueArray* source = j < count ? arrays[j] : defaults;
        if (source == nullptr)
            break;
        const T* __restrict a = (source->*values).Get();
        const float w = j < count ? weights[j] : defaultWeight;
        for (uint32_t i = 0; i < n; ++i)
            out[i] = !Masked || m[i] ? out[i] + a[i] * w : out[i];
    }
}

// Linear weighted sums of one section (floats or float4 lanes), one array at a time into the
// output (the selected values only), topped up from defaults.
template<class T, uint32_t ValueArray::*Count, OffsetPtr<T> ValueArray::*Values>
void BlendLinear(const ValueArray* defaults, ValueArray& output, const ValueArray* const* arrays, const float* weights, uint32_t count,
                 uint32_t maskCount, const uint8_t* mask, float total)
{
    // Defaults fill only what the weights lack: 0.5 and 0.3 leave 0.2 for them. Weights above 1 in
    // total are not scaled back, so 0.8 and 0.6 give a sum 1.4 times as strong.
    const bool topUp = defaults != nullptr && total < 1.0f;
    // Defaults limit the range only when they take part, so a short default array does not cut off
    // a blend with full weights.
    const uint32_t n = BlendCount<T, Count>(topUp ? defaults : nullptr, output, arrays, count, maskCount);
    T* __restrict out = (output.*Values).Get();
    // A layer's mask usually selects every value: those loops run without the test.
    if (n != 0 && std::memchr(mask, 0, n) == nullptr)
        SumSection<T, false>(out, mask, n, arrays, weights, count, Values, topUp ? defaults : nullptr, 1.0f - total);
    else
        SumSection<T, true>(out, mask, n, arrays, weights, count, Values, topUp ? defaults : nullptr, 1.0f - total);
}

// Adds w q to the running sums, each q turned into its sum's hemisphere.
template<bool Masked>
void AccumulateQuaternions(float4* __restrict out, const float4* __restrict q, const uint8_t* __restrict mask, uint32_t n, float w)
{
    // q and -q are the same rotation but would cancel in a sum. With a sum of (0, 0, 0, 0.5),
    // adding (0, 0, 0, -1) at weight 0.5 must give 1 in the last lane, not 0.
    for (uint32_t i = 0; i < n; ++i)
        if (!Masked || mask[i])
            out[i] = out[i] + q[i] * (HemisphereSign(out[i], q[i]) * w);
}

// A weighted sum of rotations, normalized at the end. It works in stages over the whole section,
// so the output holds unnormalized sums until the last loop.
template<bool Masked>
void BlendQuaternions(float4* __restrict out, const uint8_t* __restrict m, uint32_t n, const ValueArray* const* arrays, const float* weights,
                      uint32_t count, const ValueArray* defaults, float defaultWeight)
{
    // The first contribution always enters as it is.
    const float4* __restrict first = arrays[0]->m_QuaternionValues.Get();
    // This also sets the hemisphere that later contributions are compared with, so the order of
    // the arrays can affect the result when rotations lie far apart.
    for (uint32_t i = 0; i < n; ++i)
        if (!Masked || m[i])
            out[i] = first[i] * weights[0];
    for (uint32_t j = 1; j < count; ++j)
        AccumulateQuaternions<Masked>(out, arrays[j]->m_QuaternionValues.Get(), m, n, weights[j]);
    if (defaults != nullptr)
        AccumulateQuaternions<Masked>(out, defaults->m_QuaternionValues.Get(), m, n, defaultWeight);
    // Normalizing removes the overall scale, so only the ratio of the weights matters here: 0.8
    // and 0.6 blend like 0.4 and 0.3 without a top-up, unlike in the linear sections.
    for (uint32_t i = 0; i < n; ++i)
        if (!Masked || m[i])
            out[i] = QuatNormalize(out[i]);
}
} // namespace

// Blends count arrays into the selected values of output, each section by its own rule: linear
// sums, normalized rotation sums, and a single winner for ints. Bools are not touched. The output
// must be separate from the inputs, because it is overwritten while they are still being read.
void BlendValueArrays(const ValueArray* defaults, ValueArray& output, const ValueArray* const* arrays, const float* weights,
                      uint32_t count, const ValueArrayMask& mask)
{
    // The code below reads the first array without a test, so an empty call has to stop here. It
    // leaves the output unchanged and does not fill in the defaults.
    if (count == 0)
        return;
    float total = 0.0f;
    uint32_t heaviest = 0;
    for (uint32_t j = 0; j < count; ++j)
    {
        total += weights[j];
        // The comparison is strict, so equal weights favour the earliest array: 0.5 and 0.5 choose
        // index 0.
        if (weights[j] > weights[heaviest])
            heaviest = j;
    }
    BlendLinear<float4, &ValueArray::m_PositionCount, &ValueArray::m_PositionValues>(defaults, output, arrays, weights, count,
                                                                                      mask.m_PositionCount, mask.m_PositionValues.Get(), total);

    {
        // The same top-up rule as in BlendLinear; rotations have their own path because they need
        // the hemisphere test and the normalization.
        const bool topUp = defaults != nullptr && total < 1.0f;
        const uint32_t n = BlendCount<float4, &ValueArray::m_QuaternionCount>(topUp ? defaults : nullptr, output, arrays, count,
                                                                             mask.m_QuaternionCount);
        const uint8_t* m = mask.m_QuaternionValues.Get();
        float4* out = output.m_QuaternionValues.Get();
        const ValueArray* topUpFrom = topUp ? defaults : nullptr;
        if (n != 0 && std::memchr(m, 0, n) == nullptr)
            BlendQuaternions<false>(out, m, n, arrays, weights, count, topUpFrom, 1.0f - total);
        else
            BlendQuaternions<true>(out, m, n, arrays, weights, count, topUpFrom, 1.0f - total);
    }

    BlendLinear<float4, &ValueArray::m_ScaleCount, &ValueArray::m_ScaleValues>(defaults, output, arrays, weights, count, mask.m_ScaleCount,
                                                                                mask.m_ScaleValues.Get(), total);
    BlendLinear<float, &ValueArray::m_FloatCount, &ValueArray::m_FloatValues>(defaults, output, arrays, weights, count, mask.m_FloatCount,
                                                                               mask.m_FloatValues.Get(), total);

    // Ints have no meaningful average, so they come whole from the heaviest array. Defaults never
    // compete: with weights 0.2 and 0.1 the ints come from the first array, although defaults fill
    // 0.7 of the other sections.
    const ValueArray& chosen = *arrays[heaviest];
    const uint32_t n = Common(Common(output.m_IntCount, mask.m_IntCount), chosen.m_IntCount);
    const uint8_t* m = mask.m_IntValues.Get();
    for (uint32_t i = 0; i < n; ++i)
        if (m[i])
            output.m_IntValues[i] = chosen.m_IntValues[i];
}

namespace
{
// Walk of one section of a layer blend: the values selected by the mask that every array of
// the call holds.
template<class T, class F>
void LayerSection(uint32_t defaultsCount, const T* __restrict defaults, uint32_t layerCount, const T* __restrict layer, uint32_t maskCount,
                  const uint8_t* __restrict mask, uint32_t outputCount, T* __restrict output, uint32_t unwrittenCount,
                  uint8_t* __restrict unwritten, F&& blend)
{
    // All five participants bound the walk, the unwritten flags included: a value without such a
    // flag has no known base and is skipped.
    const uint32_t n = Common(Common(Common(defaultsCount, layerCount), Common(maskCount, outputCount)), unwrittenCount);
    if (AllFlagsSet(mask, n))
    {
        // Every value selected: the base is the output, or the defaults where nothing wrote yet.
        if (NoFlagSet(unwritten, n))
            for (uint32_t i = 0; i < n; ++i)
                output[i] = blend(output[i], layer[i]);
        else if (AllFlagsSet(unwritten, n))
            for (uint32_t i = 0; i < n; ++i)
                output[i] = blend(defaults[i], layer[i]);
        else
            for (uint32_t i = 0; i < n; ++i)
                output[i] = blend(unwritten[i] ? defaults[i] : output[i], layer[i]);
        // Cleared only after the loops, which still need the flags to choose the base. From here
        // on, further layers blend over the output.
        if (n != 0)
            std::memset(unwritten, 0, n);
        return;
    }
    // Selects rather than branches, so that the loop runs several values at a time.
    for (uint32_t i = 0; i < n; ++i)
    {
        // The blend is worked out for unselected values too and then dropped, so blend must be
        // free of side effects.
        const bool selected = mask[i] != 0;
        const T base = unwritten[i] ? defaults[i] : output[i];
        const T blended = blend(base, layer[i]);
        output[i] = selected ? blended : output[i];
        // An unselected value stays unwritten, so the first later layer that selects it still
        // starts from the defaults.
        unwritten[i] = selected ? 0 : unwritten[i];
    }
}
} // namespace

void BlendValueArrayLayer(const ValueArray& defaults, const ValueArray& layer, const ValueArrayMask& mask, bool additive,
                          ValueArray& output, ValueArrayMask& unwritten, float w)
{
    // At full weight an override takes the layer's value exactly, without rounding from the
    // interpolation. w is not clamped: above 1 an override is still the plain value, while an
    // additive layer keeps growing.
    const bool partial = w < 1.0f;
    auto linear = [&](const float4& base, const float4& v) -> float4
    {
        // An additive layer holds differences, as SubtractValueArray makes them, so they are added
        // to the base rather than pulling the base towards them.
        if (additive)
            return base + v * w;
        return partial ? base + (v - base) * w : v;
    };
// Pasting one section name into all the counts and pointers keeps a call from mixing sections;
// only the blend function differs.
#define KYREL_LAYER_SECTION(Name, ...)                                                                                            \
    LayerSection(defaults.m_##Name##Count, defaults.m_##Name##Values.Get(), layer.m_##Name##Count, layer.m_##Name##Values.Get(),   \
                 mask.m_##Name##Count, mask.m_##Name##Values.Get(), output.m_##Name##Count, output.m_##Name##Values.Get(),          \
                 unwritten.m_##Name##Count, unwritten.m_##Name##Values.Get(), __VA_ARGS__)
    KYREL_LAYER_SECTION(Position, linear);
    KYREL_LAYER_SECTION(Quaternion, [&](const float4& base, const float4& v) -> float4
                        {
                            // The scaled difference goes on the right of the base.
                            // SubtractValueArray forms conj(reference) * value, so at weight 1
                            // over the same reference this order gives the value back.
                            if (additive)
                                return QuatMul(base, QuatScale(v, w));
                            // The layer's rotation is first turned to the base's side, so the
                            // blend takes the shorter way round; the straight-line step shortens
                            // the quaternion, hence the normalization.
                            if (partial)
                                return QuatNormalize(base + (v * HemisphereSign(base, v) - base) * w);
                            return v;
                        });
    KYREL_LAYER_SECTION(Scale, linear);
    // Floats are most of an animator's values: one loop per kind of blend.
    if (additive)
        KYREL_LAYER_SECTION(Float, [w](float base, float v) -> float { return base + w * v; });
    else if (partial)
        KYREL_LAYER_SECTION(Float, [w](float base, float v) -> float { return w * v + (1.0f - w) * base; });
    else
        KYREL_LAYER_SECTION(Float, [](float, float v) -> float { return v; });
    // Ints switch instead of blending: above 0.5 the layer's value is taken, at exactly 0.5 the
    // base stays. The additive flag has no effect here. A selected value that was unwritten still
    // receives its default and then counts as written.
    KYREL_LAYER_SECTION(Int, [&](int32_t base, int32_t v) -> int32_t { return w > 0.5f ? v : base; });
#undef KYREL_LAYER_SECTION
}

namespace
{
// Calls f(a, b, output) for selected positions, scales and floats, which can be added and
// subtracted lane by lane. The pointers carry no restrict, so the output may be one of the inputs,
// as SubtractValueArray needs.
template<class F>
void ForEachSelectedLinear(const ValueArray& a, const ValueArray& b, ValueArray& output, const ValueArrayMask& mask, F&& f)
{
    auto section = [&](uint32_t ac, const auto* ap, uint32_t bc, const auto* bp, uint32_t oc, auto* op, uint32_t mc, const uint8_t* mp)
    {
        const uint32_t n = Common(Common(ac, bc), Common(oc, mc));
        for (uint32_t i = 0; i < n; ++i)
            if (mp[i])
                f(ap[i], bp[i], op[i]);
    };
    section(a.m_PositionCount, a.m_PositionValues.Get(), b.m_PositionCount, b.m_PositionValues.Get(), output.m_PositionCount,
            output.m_PositionValues.Get(), mask.m_PositionCount, mask.m_PositionValues.Get());
    section(a.m_ScaleCount, a.m_ScaleValues.Get(), b.m_ScaleCount, b.m_ScaleValues.Get(), output.m_ScaleCount, output.m_ScaleValues.Get(),
            mask.m_ScaleCount, mask.m_ScaleValues.Get());
    section(a.m_FloatCount, a.m_FloatValues.Get(), b.m_FloatCount, b.m_FloatValues.Get(), output.m_FloatCount, output.m_FloatValues.Get(),
            mask.m_FloatCount, mask.m_FloatValues.Get());
}

// Rotations go separately because their difference is a product with a conjugate, not a
// subtraction. Ints and bools are visited by neither walk.
template<class F>
void ForEachSelectedQuaternion(const ValueArray& a, const ValueArray& b, ValueArray& output, const ValueArrayMask& mask, F&& f)
{
    const uint32_t n = Common(Common(a.m_QuaternionCount, b.m_QuaternionCount), Common(output.m_QuaternionCount, mask.m_QuaternionCount));
    for (uint32_t i = 0; i < n; ++i)
        if (mask.m_QuaternionValues[i])
            f(a.m_QuaternionValues[i], b.m_QuaternionValues[i], output.m_QuaternionValues[i]);
}
} // namespace

// Turns values in place into differences from reference, the form an additive layer expects: 7
// against a reference of 5 becomes 2. Scales are differences as well, not ratios. Running it twice
// would subtract the reference twice.
void SubtractValueArray(const ValueArray& reference, ValueArray& values, const ValueArrayMask& mask)
{
    ForEachSelectedLinear(reference, values, values, mask, [](const auto& r, const auto&, auto& v) { v = v - r; });
    // conj(r) * v is the rotation that leads from the reference to the value in the reference's
    // own frame, since r * (conj(r) * v) gives v for unit quaternions.
    ForEachSelectedQuaternion(reference, values, values, mask,
                              [](const float4& r, const float4&, float4& v) { v = QuatNormalize(QuatMul(QuatConj(r), v)); });
}

// Adds the weighted change from b to a onto the output: 10 with a = 3, b = 1 and w = 0.5 becomes
// 11. Where a and b are equal, the output's linear values do not move. The selected outputs must
// already hold a value, as they are read as the base.
void AddValueArrayDelta(const ValueArray& a, const ValueArray& b, ValueArray& output, const ValueArrayMask& mask, float w)
{
    ForEachSelectedLinear(a, b, output, mask, [w](const auto& x, const auto& y, auto& o) { o = o + (x - y) * w; });
    // conj(y) * x is the turn from y to x. It is normalized before it is scaled by w, applied on
    // the right of the output like an additive layer, and the product is normalized again so that
    // rounding does not build up over repeated calls.
    ForEachSelectedQuaternion(a, b, output, mask, [w](const float4& x, const float4& y, float4& o)
                              { o = QuatNormalize(QuatMul(o, QuatScale(QuatNormalize(QuatMul(QuatConj(y), x)), w))); });
}
} // namespace stridex
