/*
 * Merges the curves of a controller's clips into one shared set of value slots. The bindings of
 * all usable clips are gathered into one ordered map, classed as constant or animated, and listed
 * with the animated ones first; slot numbers follow that list. Per-clip curve maps, bound values,
 * layer masks and parameter links are then built on the same numbering, so the steps cannot be
 * reordered freely. The results live in memory from the caller's allocator, and
 * DestroyAnimationSetBindings needs that same allocator.
 */
#include "Runtime/Animator/Bindings/AnimationSetBindings.h"
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>
#include "Runtime/Animator/Bindings/AnimationPathHash.h"
#include "Runtime/Animator/NameKeys.h"
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animator/RecordAllocation.h"
#include "Runtime/Animator/ValueArray.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Strings/StringUtility.h"

using namespace stridex;
using namespace stridex::animation;

namespace
{
// Gathering states: constant (the same values in every clip so far) and animated.
enum
{
    kSetBindingNew = 0,
    kSetBindingConstant = 2,
    kSetBindingAnimated = 3,
};
// A value that takes no slot: Animator curves of custom type 8, transform parts other than
// position, rotation and scale.
const int32_t kNoSlotKind = 10;
const int kAnimatorCustomTypeWithoutSlot = 8;
// The per-clip curve maps hold 16-bit curve indices.
const uint32_t kLargestMappedCurveIndex = 0x7FFF;

// One merged binding, filled in two phases: GatherClipBindings sets the width, state and constant
// values, and AssignSlot later sets kind and index. The constant array has room for four floats
// because a rotation is the widest binding.
struct SetBindingRecord
{
    int32_t kind = kNoSlotKind;
    int32_t index = -1;
    int32_t width = -1;
    int32_t state = kSetBindingNew;
    float constant[4] = {};
};

bool IsTransformBinding(const GenericBinding& binding)
{
    return binding.classID == kClassID_Transform;
}

// How many consecutive curves a binding takes in its clip. Summing these widths over the clip's
// binding list gives each binding's first curve index, so AssignSlot has to set the same widths.
int32_t BindingWidth(const GenericBinding& binding)
{
    if (!IsTransformBinding(binding))
        return 1;
    if (binding.attribute == 1 || binding.attribute == 3)
        return 3;
    return binding.attribute == 2 ? 4 : 1;
}

// Transforms first (by attribute, then path); the others by class, reference flag, custom
// type, path, script and attribute.
struct SetBindingOrder
{
    // This order also decides identity: bindings that compare equal share one record and one slot.
    // For transforms only attribute and path count. The casts mean that class and custom type are
    // compared by their low 16 and 8 bits alone.
    bool operator()(const GenericBinding& a, const GenericBinding& b) const
    {
        const bool at = IsTransformBinding(a);
        const bool bt = IsTransformBinding(b);
        if (at != bt)
            return at;
        if (at)
        {
            if (a.attribute != b.attribute)
                return a.attribute < b.attribute;
            return a.path < b.path;
        }
        if (uint16_t(a.classID) != uint16_t(b.classID))
            return uint16_t(a.classID) < uint16_t(b.classID);
        if (a.isReferenceCurve != b.isReferenceCurve)
            return a.isReferenceCurve < b.isReferenceCurve;
        if (uint8_t(a.bindingType) != uint8_t(b.bindingType))
            return uint8_t(a.bindingType) < uint8_t(b.bindingType);
        if (a.path != b.path)
            return a.path < b.path;
        if (a.scriptInstanceID != b.scriptInstanceID)
            return a.scriptInstanceID < b.scriptInstanceID;
        return a.attribute < b.attribute;
    }
};

typedef std::map<GenericBinding, SetBindingRecord, SetBindingOrder> SetBindingMap;

struct TakingPartClip
{
    // Index into the animation set's clips. It differs from the position in the parts list once a
    // clip has been skipped.
    uint32_t entry;
    AnimationClip* clip;
    const ClipMuscleConstant* constant;
};

// Streamed and dense curves come first in a clip's numbering, so a curve at or beyond this count
// lies in the constant data at its index minus this count.
uint32_t NonConstantCurveCount(const ClipMuscleConstant& constant)
{
    if (constant.m_Clip.IsNull())
        return 0;
    const Clip& clip = *constant.m_Clip;
    return clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount;
}

// False when a curve index of the clip would not fit the 16-bit maps.
bool CurveIndicesFit(AnimationClip& clip)
{
    uint64_t c = 0;
    for (const GenericBinding& binding : clip.GetGenericBindings())
    {
        // Tests only a binding's first curve, as that is the one the maps store: a position
        // starting at 32767 passes, one starting at 32768 does not.
        if (c > kLargestMappedCurveIndex)
            return false;
        c += uint64_t(BindingWidth(binding));
    }
    return true;
}

// Folds one clip into the shared map. A binding stays constant only while the clips that contain
// it agree on its values; clips without it have no say.
void GatherClipBindings(const TakingPartClip& part, SetBindingMap& map)
{
    const uint32_t animatedCurves = NonConstantCurveCount(*part.constant);
    const float* constants = nullptr;
    uint64_t constantCount = 0;
    if (!part.constant->m_Clip.IsNull() && !part.constant->m_Clip->m_ConstantClip.data.IsNull())
    {
        constants = part.constant->m_Clip->m_ConstantClip.data.Get();
        constantCount = part.constant->m_Clip->m_ConstantClip.dataSize;
    }
    uint64_t c = 0;
    for (const GenericBinding& binding : part.clip->GetGenericBindings())
    {
        const int32_t width = BindingWidth(binding);
        // Creates a new record on first sight, otherwise returns the one an earlier clip left.
        SetBindingRecord& record = map[binding];
        record.width = width;
        // Values the constant data does not hold count as animated.
        const bool constantCurve = IsTransformBinding(binding) && c >= animatedCurves && constants != nullptr &&
                                   c - animatedCurves + uint64_t(width) <= constantCount;
        // Animated is final: no branch takes a record back to constant.
        if (!constantCurve)
            record.state = kSetBindingAnimated;
        else
        {
            const float* values = constants + (c - animatedCurves);
            if (record.state == kSetBindingNew)
            {
                // The first clip's values become the reference for later clips. The comparison
                // below is bytewise, so 0.0 and -0.0 count as different.
                record.state = kSetBindingConstant;
                std::memcpy(record.constant, values, sizeof(float) * size_t(width));
            }
            else if (record.state == kSetBindingConstant && std::memcmp(record.constant, values, sizeof(float) * size_t(width)) != 0)
                record.state = kSetBindingAnimated;
        }
        c += uint64_t(width);
    }
}

struct SlotCounts
{
    uint32_t positions = 0;
    uint32_t rotations = 0;
    uint32_t scales = 0;
    uint32_t floats = 0;
    uint32_t objects = 0;
};

// Numbers are handed out separately per kind in call order, so the caller's list order fixes the
// slots. With two animated positions and one constant position, the constant one gets slot 2.
void AssignSlot(const GenericBinding& binding, SetBindingRecord& record, SlotCounts& counts)
{
    if (IsTransformBinding(binding))
    {
        if (binding.attribute == 1)
            record.kind = kPositionType, record.index = int32_t(counts.positions++), record.width = 3;
        else if (binding.attribute == 2)
            record.kind = kQuaternionType, record.index = int32_t(counts.rotations++), record.width = 4;
        else if (binding.attribute == 3)
            record.kind = kScaleType, record.index = int32_t(counts.scales++), record.width = 3;
        else
            record.kind = kNoSlotKind, record.index = -1, record.width = 1;
    }
    else if (binding.isReferenceCurve)
        record.kind = kInt32Type, record.index = int32_t(counts.objects++), record.width = 1;
    else if (binding.classID == kClassID_Animator && binding.bindingType == kAnimatorCustomTypeWithoutSlot)
        record.kind = kNoSlotKind, record.index = -1, record.width = 1;
    else
        record.kind = kFloatType, record.index = int32_t(counts.floats++), record.width = 1;
}

// A slot left at -1 has no curve in this clip. The result can be null, which MapClipCurves tests
// before writing.
int32_t* NewCurveMap(memory::Allocator& allocator, uint32_t count)
{
    int32_t* map = memory::NewArray<int32_t>(allocator, count, 4);
    for (uint32_t i = 0; map != nullptr && i < count; ++i)
        map[i] = -1;
    return map;
}

// Walks the clip's bindings in the same order and with the same widths as the gathering did,
// recording for each slot the clip's first curve. Slots must have been assigned beforehand.
void MapClipCurves(const TakingPartClip& part, const SetBindingMap& map, const SlotCounts& counts, AnimationSetClip& entry,
                   memory::Allocator& allocator)
{
    entry.m_PositionIndex = NewCurveMap(allocator, counts.positions);
    entry.m_QuaternionIndex = NewCurveMap(allocator, counts.rotations);
    entry.m_ScaleIndex = NewCurveMap(allocator, counts.scales);
    entry.m_FloatIndex = NewCurveMap(allocator, counts.floats);
    entry.m_IntIndex = NewCurveMap(allocator, counts.objects);
    int32_t c = 0;
    int32_t afterAnimated = 0;
    for (const GenericBinding& binding : part.clip->GetGenericBindings())
    {
        // The lookup cannot miss, because the same clip's bindings were put into the map earlier;
        // calling this for a clip that was not gathered would dereference the end iterator.
        const SetBindingRecord& record = map.find(binding)->second;
        int32_t* target = nullptr;
        switch (record.kind)
        {
            case kPositionType: target = entry.m_PositionIndex; break;
            case kQuaternionType: target = entry.m_QuaternionIndex; break;
            case kScaleType: target = entry.m_ScaleIndex; break;
            case kFloatType: target = entry.m_FloatIndex; break;
            case kInt32Type: target = entry.m_IntIndex; break;
            default: break;
        }
        // Position, rotation and scale in that order start at curves 0, 3 and 7.
        if (target != nullptr && record.index >= 0)
            target[record.index] = c;
        c += record.width;
        // Remembers the end of the last animated binding. If only the scale in that example is
        // constant, this stays at 7; a constant binding ahead of an animated one is still
        // included.
        if (record.state == kSetBindingAnimated)
            afterAnimated = c;
    }
    // Human curves are referenced by index outside the binding list and must not be cut off: a
    // largest index of 20 demands a count of at least 21.
    int32_t largestHumanCurve = -1;
    for (int32_t index : part.constant->m_IndexArray)
        largestHumanCurve = std::max(largestHumanCurve, index);
    entry.m_TotalUsedOptimizedCurveCount = uint32_t(std::max(afterAnimated, largestHumanCurve + 1));
    BindFloatRun(entry, counts.floats);
}

// Finds the mask byte that belongs to a value, by its type and its index within that type. Null
// means the index lies beyond the mask or the type has no flags.
uint8_t* MaskFlag(ValueArrayMask& mask, const ValueConstant& value)
{
    auto pick = [&](uint32_t count, OffsetPtr<uint8_t>& flags) -> uint8_t* { return value.m_Index < count ? flags.Get() + value.m_Index : nullptr; };
    switch (value.m_Type)
    {
        case kPositionType: return pick(mask.m_PositionCount, mask.m_PositionValues);
        case kQuaternionType: return pick(mask.m_QuaternionCount, mask.m_QuaternionValues);
        case kScaleType: return pick(mask.m_ScaleCount, mask.m_ScaleValues);
        case kFloatType: return pick(mask.m_FloatCount, mask.m_FloatValues);
        case kInt32Type: return pick(mask.m_IntCount, mask.m_IntValues);
        default: return nullptr;
    }
}

// Without a skeleton mask, or with an empty one, the values are all switched on. Otherwise floats
// stay on, and a transform needs an element with its path hash and a weight above zero.
ValueArrayMask* CreateLayerMask(const LayerConstant* layer, const ValueArrayConstant& values, memory::Allocator& allocator)
{
    ValueArrayMask* mask = CreateValueArrayMask(values, allocator);
    const SkeletonMask* skeletonMask = layer != nullptr && !layer->m_SkeletonMask.IsNull() ? layer->m_SkeletonMask.Get() : nullptr;
    const uint32_t elements = skeletonMask != nullptr ? skeletonMask->m_Count : 0;
    for (uint32_t v = 0; v < values.m_Count; ++v)
    {
        const ValueConstant& value = values.m_ValueArray[v];
        uint8_t* flag = MaskFlag(*mask, value);
        if (flag == nullptr)
            continue;
        bool on = elements == 0 || value.m_Type == kFloatType;
        // Transform values carry their path hash as m_ID, so position, rotation and scale of one
        // node match the same element.
        for (uint32_t e = 0; !on && e < elements; ++e)
            on = skeletonMask->m_Data[e].m_Weight > 0.0f && skeletonMask->m_Data[e].m_PathHash == value.m_ID;
        *flag = on ? 1 : 0;
    }
    return mask;
}

// Copies raw bytes, so T must be trivially copyable. Both an empty source and a failed allocation
// give null, which is why the counts stored later depend on the pointer.
template<class T>
T* CopyToAllocator(const std::vector<T>& source, memory::Allocator& allocator)
{
    if (source.empty())
        return nullptr;
    T* copy = static_cast<T*>(allocator.Allocate(source.size() * sizeof(T), 4));
    if (copy != nullptr)
        std::memcpy(static_cast<void*>(copy), source.data(), source.size() * sizeof(T));
    return copy;
}
} // namespace

// Builds the merged set, or returns null without a controller. clipInstanceIDs must hold an entry
// for each clip of the animation set. The caller owns the result.
AnimationSetBindings* CreateAnimationSetBindings(const ControllerConstant* controller, const int32_t* clipInstanceIDs, uint32_t clipCount,
                                                 memory::Allocator& allocator)
{
    if (controller == nullptr)
        return nullptr;
    AnimationSet* animationSet = CreateAnimationSet(*controller, clipCount, allocator);
    animationSet->m_IntegerValueStride = 4;

    // Step 1: entries, and the clips that take part.
    std::vector<TakingPartClip> parts;
    for (uint32_t i = 0; i < animationSet->m_ClipCount; ++i)
    {
        AnimationSetClip& entry = animationSet->m_Clips[i];
        // Set before any clip is skipped, so a skipped entry still has its index.
        entry.m_ClipIndex = int32_t(i);
        // An ID that resolves to nothing or to another class is treated like a missing clip: the
        // entry stays without data and adds no bindings.
        AnimationClip* clip = dynamic_cast<AnimationClip*>(PPtr<Object>::Resolve(clipInstanceIDs[i]));
        const ClipMuscleConstant* constant = clip != nullptr ? clip->GetMuscleClip() : nullptr;
        if (constant == nullptr)
            continue;
        if (!CurveIndicesFit(*clip))
        {
            WarningStringObject(FormatString("AnimationClip '%s' has too many curves for an Animator.", clip->GetName()), clip->GetInstanceID());
            continue;
        }
        // Only the pointer is stored, so the clip's muscle data must stay alive as long as the set
        // uses it.
        entry.m_Clip = constant;
        DynamicArray<PPtr<Object>>& references = clip->GetPPtrCurveMapping();
        entry.m_ObjectReferences = memory::NewArray<int32_t>(allocator, uint32_t(references.size()), 4);
        // Zero when the allocation failed, which also keeps the loop below from writing.
        entry.m_ObjectReferenceCount = entry.m_ObjectReferences != nullptr ? uint32_t(references.size()) : 0;
        for (uint32_t r = 0; r < entry.m_ObjectReferenceCount; ++r)
            entry.m_ObjectReferences[r] = references[r].GetInstanceID();
        parts.push_back({i, clip, constant});
    }

    // Steps 2 to 5: gather, order (the map's), list animated before constant, assign slots.
    SetBindingMap map;
    for (const TakingPartClip& part : parts)
        GatherClipBindings(part, map);
    // Pointers to map elements stay valid because std::map does not move its nodes. AssignSlot
    // writes through them, so MapClipCurves finds the slots by lookup in the map.
    std::vector<SetBindingMap::value_type*> listed;
    listed.reserve(map.size());
    // Two passes put animated bindings ahead of constant ones while keeping the map's order within
    // each group.
    for (int pass = 0; pass < 2; ++pass)
        for (SetBindingMap::value_type& item : map)
            if (item.second.state == (pass == 0 ? kSetBindingAnimated : kSetBindingConstant))
                listed.push_back(&item);
    SlotCounts counts;
    for (SetBindingMap::value_type* item : listed)
        AssignSlot(item->first, item->second, counts);

    // Step 6: the arrays in list order.
    std::vector<TransformBinding> transforms;
    std::vector<GenericBinding> floats;
    std::vector<GenericBinding> objects;
    std::vector<float> constantValues;
    uint64_t animatedTransforms = 0;
    for (SetBindingMap::value_type* item : listed)
    {
        const GenericBinding& binding = item->first;
        const SetBindingRecord& record = item->second;
        if (record.kind == kPositionType || record.kind == kQuaternionType || record.kind == kScaleType)
        {
            transforms.push_back({binding.path, int32_t(binding.attribute)});
            // As animated bindings are listed first, the size after the last one is the length of
            // the animated run at the front. The transforms behind it own the packed constants in
            // the same order: a constant position followed by a constant rotation takes 3 + 4 = 7
            // floats.
            if (record.state == kSetBindingAnimated)
                animatedTransforms = transforms.size();
            else
                constantValues.insert(constantValues.end(), record.constant, record.constant + record.width);
        }
        else if (record.kind == kFloatType)
            floats.push_back(binding);
        else if (record.kind == kInt32Type)
            objects.push_back(binding);
    }

    // Step 7: per clip, its curve maps and sample count.
    for (const TakingPartClip& part : parts)
        MapClipCurves(part, map, counts, animationSet->m_Clips[part.entry], allocator);

    // Step 8: the binding values, floats, then references, then transforms.
    const uint32_t valueCount = uint32_t(floats.size() + objects.size() + transforms.size());
    ValueArrayConstant* values = CreateValueArrayConstant(kLastType, valueCount, allocator);
    uint32_t v = 0;
    // The position in this array equals the slot AssignSlot gave, because both follow the list
    // order. The same holds for the references below.
    for (uint32_t i = 0; i < floats.size() && v < values->m_Count; ++i, ++v)
        values->m_ValueArray[v].m_ID = floats[i].attribute, values->m_ValueArray[v].m_Type = kFloatType, values->m_ValueArray[v].m_Index = i;
    for (uint32_t i = 0; i < objects.size() && v < values->m_Count; ++i, ++v)
        values->m_ValueArray[v].m_ID = objects[i].attribute, values->m_ValueArray[v].m_Type = kInt32Type, values->m_ValueArray[v].m_Index = i;
    // Recounts positions, rotations and scales to reproduce their slots: animated position,
    // animated rotation, then constant position get 0, 0 and 1.
    uint32_t perKind[3] = {};
    for (uint32_t i = 0; i < transforms.size() && v < values->m_Count; ++i, ++v)
    {
        // Attributes 1, 2 and 3 become 0, 1 and 2. Adding this to kPositionType relies on the
        // position, rotation and scale types being consecutive in that order.
        const int32_t kind = transforms[i].attribute - 1;
        values->m_ValueArray[v].m_ID = transforms[i].path;
        values->m_ValueArray[v].m_Type = uint32_t(kPositionType + kind);
        values->m_ValueArray[v].m_Index = perKind[kind]++;
    }
    animationSet->m_BoundValues = values;

    // Step 9: layer masks.
    for (uint32_t l = 0; animationSet->m_LayerMasks != nullptr && l < controller->m_LayerCount; ++l)
        animationSet->m_LayerMasks[l] = CreateLayerMask(controller->m_LayerArray[l].Get(), *values, allocator);

    // Step 10: Animator parameter curves.
    const ValueArrayConstant* parameters = controller->m_Values.IsNull() ? nullptr : controller->m_Values.Get();
    // A float curve on the Animator drives the controller parameter whose ID equals the curve's
    // attribute. If several curves match one parameter, the last one in the list wins.
    for (uint32_t i = 0; i < floats.size(); ++i)
    {
        if (floats[i].classID != kClassID_Animator)
            continue;
        const int32_t parameter = FindValueIndex(parameters, floats[i].attribute);
        if (parameter >= 0 && uint32_t(parameter) < animationSet->m_ValueCount)
            animationSet->m_ParameterIndexMap[parameter] = int32_t(i);
    }

    // Step 11: the gravity weight curve.
    const uint32_t gravityWeight = stridex::ComputeCRC32("GravityWeight");
    animationSet->m_GravityWeightIndex = -1;
    for (uint32_t i = 0; i < values->m_Count; ++i)
        if (values->m_ValueArray[i].m_ID == gravityWeight)
        {
            // The stored number is the slot within the value's own kind, not its place in the
            // value list; -1 remains when no value matches.
            animationSet->m_GravityWeightIndex = int32_t(values->m_ValueArray[i].m_Index);
            break;
        }

    // Step 12: the record.
    AnimationSetBindings* set = memory::NewRecord<AnimationSetBindings>(allocator, 8);
    set->m_TransformBindings = CopyToAllocator(transforms, allocator);
    // Counts follow the pointers, so a failed copy reads as an empty array.
    set->m_TransformBindingCount = set->m_TransformBindings != nullptr ? transforms.size() : 0;
    // Clamped so the animated run never exceeds the transforms actually stored.
    set->m_AnimatedTransformCount = std::min<uint64_t>(animatedTransforms, set->m_TransformBindingCount);
    set->m_FloatBindings = CopyToAllocator(floats, allocator);
    set->m_FloatBindingCount = set->m_FloatBindings != nullptr ? floats.size() : 0;
    set->m_PPtrBindings = CopyToAllocator(objects, allocator);
    set->m_PPtrBindingCount = set->m_PPtrBindings != nullptr ? objects.size() : 0;
    set->m_ConstantValues = CopyToAllocator(constantValues, allocator);
    set->m_ConstantValueCount = set->m_ConstantValues != nullptr ? constantValues.size() : 0;
    set->m_AnimationSet = animationSet;
    return set;
}

// Accepts null. The record goes last, because the pointers to its arrays and its animation set are
// read from it.
void DestroyAnimationSetBindings(AnimationSetBindings* set, memory::Allocator& allocator)
{
    if (set == nullptr)
        return;
    memory::Release(allocator, set->m_FloatBindings);
    memory::Release(allocator, set->m_PPtrBindings);
    memory::Release(allocator, set->m_TransformBindings);
    memory::Release(allocator, set->m_ConstantValues);
    DestroyAnimationSet(set->m_AnimationSet, allocator);
    allocator.Deallocate(set);
}
