/*
 * Matches the bindings of an animation set to the transforms of a hierarchy and writes evaluated
 * values back to them. Creation hashes the transform paths in one walk, looks each binding's path
 * up among them, drops trailing constants that are already in place, and stores the values it
 * finds as defaults. A transform value has no stored index: creation and write-back both count the
 * bindings of each kind in order, so they must count alike. Records are also user data of deletion
 * events, which clear targets in place, and are destroyed only after those listeners are removed.
 */
#include "Runtime/Animator/Bindings/AnimatorBindings.h"
#include <algorithm>
#include <cmath>
#include <cfloat>
#include <cstring>
#include <utility>
#include <vector>
#include "Runtime/Animator/Bindings/AnimationPathHash.h"
#include "Runtime/Animator/NameKeys.h"
#include "Runtime/Animator/AnimatorMath.h"
#include "Runtime/Animator/RecordAllocation.h"
#include "Runtime/Animator/Skeleton.h"
#include "Runtime/Animator/ValueArray.h"
#include "Runtime/Animator/Bindings/GenericAnimationBindings.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/EventManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Transform/Transform.h"
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

using namespace stridex;
using namespace stridex::animation;

namespace
{
// Constant bindings that differ from the current value by this much or more stay.
const float kConstantBindingTolerance = 1e-5f;

// Gives an empty string instead of null when the game object or its name is missing, so the path
// hash in CollectHierarchyPaths can take the result as it is.
const char* TransformName(const Transform& transform)
{
    const GameObject* gameObject = transform.GetGameObject();
    const char* name = gameObject != nullptr ? gameObject->GetName() : nullptr;
    return name != nullptr ? name : "";
}

// An avatar without a skeleton gives -1, which the callers treat like a path that has no node.
int32_t FindSkeletonNode(const AvatarConstant& avatar, uint32_t pathHash)
{
    return avatar.m_AvatarSkeleton.IsNull() ? -1 : skeleton::SkeletonFindNode(*avatar.m_AvatarSkeleton, pathHash);
}

uint32_t SkeletonNodeCount(const AvatarConstant& avatar)
{
    return avatar.m_AvatarSkeleton.IsNull() ? 0 : avatar.m_AvatarSkeleton->m_Count;
}

// ---- Deleted targets ------------------------------------------------------------------------

void ControllerTargetDeleted(void* userData, Object* sender, int kind)
{
    // Listeners hear other events of the target too; those leave the bindings as they are.
    if (kind != kWillDestroyEvent)
        return;
    ControllerBindings& bindings = *static_cast<ControllerBindings*>(userData);
    // Transform bindings keep their kind: the write-back counts kinds to find each value.
    for (uint64_t i = 0; i < bindings.m_TransformCount; ++i)
        if (bindings.m_TransformBindings[i].target == sender)
            bindings.m_TransformBindings[i].target = nullptr;
    // The pose table holds its own copy of each transform pointer, and the write-back reads the
    // table instead of the bindings when there is one, so both have to be cleared.
    for (uint64_t i = 0; i < bindings.m_PoseCount; ++i)
        if (bindings.m_Poses[i].transform == sender)
            bindings.m_Poses[i].transform = nullptr;
    // Float and reference values are found by array position, not by counting kinds, so the whole
    // record can be reset without shifting the value of a later binding.
    for (BoundCurve* array : {bindings.m_FloatBindings, bindings.m_PPtrBindings})
    {
        // If both arrays are null they compare equal and the float count is taken for both;
        // NewControllerBindings leaves that count at zero for a null array, so nothing is read.
        const uint64_t count = array == bindings.m_FloatBindings ? bindings.m_FloatCount : bindings.m_PPtrCount;
        for (uint64_t i = 0; i < count; ++i)
            if (array[i].target == sender)
                array[i] = BoundCurve();
    }
}

// Clears the pointer but keeps the slot: the position in m_NodeTransforms is the skeleton node
// index, and an exposed entry still carries its node. The write-backs pass over null transforms.
void AvatarTargetDeleted(void* userData, Object* sender, int kind)
{
    if (kind != kWillDestroyEvent)
        return;
    AvatarBindings& bindings = *static_cast<AvatarBindings*>(userData);
    for (uint32_t i = 0; i < bindings.m_NodeCount; ++i)
        if (bindings.m_NodeTransforms[i] == sender)
            bindings.m_NodeTransforms[i] = nullptr;
    for (uint64_t i = 0; i < bindings.m_ExposedCount; ++i)
        if (bindings.m_Exposed[i].transform == sender)
            bindings.m_Exposed[i].transform = nullptr;
}

// Registers the pair of callback and record at most once per object, so the single removal in
// StopListening undoes it even if the object was offered several times. A null object, as for an
// unbound node, is ignored.
void ListenForDeletion(Object* object, ObjectEventCallback callback, void* record)
{
    EventManager* events = GetEventManagerPtr();
    if (object == nullptr || events == nullptr || events->HasEventCallback(object, callback, record))
        return;
    events->AddEventCallback(object, callback, record);
}

// Accepts null, which is what a deletion event leaves in place of its target, and does nothing
// when there is no event manager.
void StopListening(Object* object, ObjectEventCallback callback, void* record)
{
    EventManager* events = GetEventManagerPtr();
    if (object != nullptr && events != nullptr)
        events->RemoveEventCallback(object, callback, record);
}

// ---- Write guards ---------------------------------------------------------------------------

// The float and reference write-backs can run script code that releases the very bindings
// being walked; each walk registers here and is told when its record goes. Main thread only.
struct BindingWriteGuard
{
    // Guards live on the stack of their walks and form a linked list without allocation. A walk
    // started by script code inside another walk's write puts its guard in front of the outer one.
    explicit BindingWriteGuard(const ControllerBindings& walked) : bindings(&walked), next(s_First) { s_First = this; }
    // Follows the address of each link rather than the guards themselves, so taking out the head
    // and taking out a guard further down are the same assignment.
    ~BindingWriteGuard()
    {
        for (BindingWriteGuard** link = &s_First; *link != nullptr; link = &(*link)->next)
            if (*link == this)
            {
                *link = next;
                break;
            }
    }
    // Has to run before the record's memory is freed. It goes through the whole list and does not
    // stop at the first match, because nested walks may be writing the same bindings.
    static void Released(const ControllerBindings* gone)
    {
        for (BindingWriteGuard* guard = s_First; guard != nullptr; guard = guard->next)
            if (guard->bindings == gone)
                guard->released = true;
    }

    // Compared as an address only; the guard does not read the record through it, so it may point
    // at freed memory once released is set.
    const ControllerBindings* bindings;
    BindingWriteGuard* next;
    // Once true, the walk must not touch the bindings or their arrays again.
    bool released = false;
    static BindingWriteGuard* s_First;
};
BindingWriteGuard* BindingWriteGuard::s_First = nullptr;

void AwakeChangedTarget(int instanceID)
{
    // Looked up again: script code run by a later write may have destroyed it.
    if (Object* object = FindObjectById(instanceID))
        object->AwakeAfterLoad(kAnimationWriteAwake);
}

// ---- Values ---------------------------------------------------------------------------------

Vector3f ToVector3(const float4& v)
{
    return Vector3f(v.x, v.y, v.z);
}

// The one-at-a-time form, used for rect transforms, avatar nodes, exposed transforms and large
// rotation sections. NormalizeQuaternions has to give the same results, or a stored rotation would
// depend on which path wrote it.
Quaternionf ToNormalizedQuaternion(const float4& q)
{
    const float4 n = math::QuatNormalize(q);
    return Quaternionf(n.x, n.y, n.z, n.w);
}

// Null for a negative index and for one past the section, and the callers then skip the value.
// With a count of 3, the indices 0 to 2 are valid.
const float4* SectionValue(const OffsetPtr<float4>& values, uint32_t count, int64_t index)
{
    return index >= 0 && uint64_t(index) < count ? values.Get() + index : nullptr;
}

// One transform part, stored either with change detection (rect transforms: layout listens)
// or directly with the pending change bits.
void WriteTransformPart(Transform& transform, int kind, const float4& value, bool deferred)
{
    if (kind == kBoundTransformPosition)
    {
        if (deferred)
            transform.SetLocalPositionDeferred(ToVector3(value));
        else
            transform.StoreLocalPositionPending(ToVector3(value));
    }
    else if (kind == kBoundTransformRotation)
    {
        if (deferred)
            transform.SetLocalRotationDeferred(ToNormalizedQuaternion(value));
        else
            transform.StoreLocalRotationPending(ToNormalizedQuaternion(value));
    }
    else if (kind == kBoundTransformScale)
    {
        if (deferred)
            transform.SetLocalScaleDeferred(ToVector3(value));
        else
            transform.StoreLocalScalePending(ToVector3(value));
    }
}

// The index counts only bindings of the same kind. In the order position, rotation, position, the
// third binding is position 1, not value 2. An unknown kind has no value.
const float4* TransformValue(const ValueArray& values, int kind, int64_t index)
{
    switch (kind)
    {
        case kBoundTransformPosition: return SectionValue(values.m_PositionValues, values.m_PositionCount, index);
        case kBoundTransformRotation: return SectionValue(values.m_QuaternionValues, values.m_QuaternionCount, index);
        case kBoundTransformScale: return SectionValue(values.m_ScaleValues, values.m_ScaleCount, index);
        default: return nullptr;
    }
}

// Compares component by component: a difference of 0.00002 counts, one of 0.000005 does not. A
// rotation and its negated quaternion are the same rotation but count as different, which only
// means that the binding is kept.
bool DiffersFromConstant(const float* current, const float* constant, int count)
{
    for (int i = 0; i < count; ++i)
        if (std::fabs(current[i] - constant[i]) >= kConstantBindingTolerance)
            return true;
    return false;
}

// The current value of a transform part as floats (3, or 4 for a rotation).
void ReadTransformPart(const Transform& transform, int attribute, float* out)
{
    if (attribute == kBoundTransformRotation)
    {
        const Quaternionf& q = transform.GetLocalRotation();
        out[0] = q.x, out[1] = q.y, out[2] = q.z, out[3] = q.w;
        return;
    }
    // Anything that is neither rotation nor position reads the scale. Only three floats are
    // written here, so out[3] stays as the caller left it.
    const Vector3f& v = attribute == kBoundTransformPosition ? transform.GetLocalPosition() : transform.GetLocalScale();
    out[0] = v.x, out[1] = v.y, out[2] = v.z;
}

// Fills four floats for every part, unlike ReadTransformPart, so out needs room for four even when
// only three are compared.
void ReadPosePart(const xform& x, int attribute, float* out)
{
    const float4& v = attribute == kBoundTransformPosition ? x.t : attribute == kBoundTransformRotation ? x.q : x.s;
    out[0] = v.x, out[1] = v.y, out[2] = v.z, out[3] = v.w;
}

// The kept transform count: constant bindings from it on hold their constants already.
// transforms: the matched transform per binding (with a hierarchy), or null for the avatar pose.
uint64_t CountKeptTransformBindings(const AnimationSetBindings& set, const Transform* const* transforms, const AvatarConstant& avatar)
{
    // The result is a length, not a selection: animated bindings come first and stay, and a
    // constant stays if it or a later one differs. With 10 animated and 5 constant bindings of
    // which only index 12 differs, kept is 13: indices 10 and 11 stay although they match, 13 and
    // 14 go.
    uint64_t kept = set.m_AnimatedTransformCount;
    uint64_t offset = 0;
    const skeleton::SkeletonPose* pose = avatar.m_AvatarSkeletonPose.IsNull() ? nullptr : avatar.m_AvatarSkeletonPose.Get();
    for (uint64_t i = set.m_AnimatedTransformCount; i < set.m_TransformBindingCount; ++i)
    {
        const TransformBinding& binding = set.m_TransformBindings[i];
        const int width = binding.attribute == kBoundTransformRotation ? 4 : 3;
        if (offset + uint64_t(width) > set.m_ConstantValueCount)
        {
            // Values the set does not hold: keep the binding rather than guess.
            kept = i + 1;
            offset += uint64_t(width);
            continue;
        }
        const float* constant = set.m_ConstantValues + offset;
        // The constants are packed without gaps, three floats for a position or scale and four for
        // a rotation, so position, rotation, scale start at 0, 3 and 7. The offset moves on before
        // the tests below can skip the binding; otherwise later bindings would be compared with
        // the wrong floats.
        offset += uint64_t(width);
        float current[4];
        if (transforms != nullptr)
        {
            // A binding without a transform has nothing to write to, so it does not extend the
            // kept range by itself. It still stays if a later constant has to.
            if (transforms[i] == nullptr)
                continue;
            ReadTransformPart(*transforms[i], binding.attribute, current);
        }
        else
        {
            // Without a hierarchy the avatar's own pose stands in for the current values. A path
            // outside the skeleton, or a node outside the pose, has nothing to compare and does
            // not extend the range.
            const int32_t node = FindSkeletonNode(avatar, binding.path);
            if (node < 0 || pose == nullptr || uint32_t(node) >= pose->m_Count)
                continue;
            ReadPosePart(pose->m_X[node], binding.attribute, current);
        }
        if (DiffersFromConstant(current, constant, width))
            kept = i + 1;
    }
    return kept;
}

// Makes the record that joins the set's value layout to the avatar and the controller. The node
// map comes out empty here, and FillNodeMap completes it once the node of each binding is known.
// The default values are filled later still, by ReadDefaultBindingValues.
AnimatorControllerBindingData* CreateBindingData(const AnimationSetBindings& set, uint64_t kept, const AvatarConstant& avatar,
                                         const ControllerConstant& controller, memory::Allocator& allocator)
{
    AnimatorControllerBindingData* data = memory::NewRecord<AnimatorControllerBindingData>(allocator, 8);
    const AnimationSet& animationSet = *set.m_AnimationSet;
    const ValueArrayConstant* all = animationSet.m_BoundValues;
    const uint32_t allCount = all != nullptr ? all->m_Count : 0;
    // The layout shrinks by one value per dropped binding: 40 bound values with 3 dropped bindings
    // leave 37. A set with fewer values than dropped bindings gives 0 instead of wrapping around.
    const uint64_t dropped = set.m_TransformBindingCount - kept;
    const uint32_t n = uint32_t(allCount >= dropped ? allCount - dropped : 0);
    // A set without bound values still gets an empty layout, because the next line and the later
    // default values dereference it without a test.
    data->m_Values = all != nullptr ? CopyValueArrayConstant(*all, n, allocator) : CreateValueArrayConstant(kLastType, 0, allocator);
    data->m_DefaultValues = CreateValueArray(*data->m_Values, allocator);
    data->m_NodeCount = SkeletonNodeCount(avatar);
    // Three entries per skeleton node, for position, rotation and scale, each holding the value
    // index of its binding or -1 for none. The rotation of node 2 is at 2 * 3 + 1 = 7.
    int32_t* nodeMap = memory::NewArray<int32_t>(allocator, data->m_NodeCount * 3, 4);
    for (uint32_t i = 0; nodeMap != nullptr && i < data->m_NodeCount * 3; ++i)
        nodeMap[i] = -1;
    data->m_NodeBinding = nodeMap;
    // A zero count makes the creators skip FillNodeMap, so nobody reads through the null map.
    if (nodeMap == nullptr)
        data->m_NodeCount = 0;

    // Stays 0 when the avatar names no usable root motion bone. The node count below is nonzero
    // only with a skeleton, so that range test also protects the skeleton access after it.
    uint32_t rootMotionBone = 0;
    if (avatar.m_RootMotionBoneIndex != -1 && uint32_t(avatar.m_RootMotionBoneIndex) < data->m_NodeCount &&
        avatar.m_RootMotionBoneIndex < int32_t(avatar.m_AvatarSkeleton->m_IDCount))
        rootMotionBone = avatar.m_AvatarSkeleton->m_ID[avatar.m_RootMotionBoneIndex];
    // Zeroed, so a layer that is null, has no mask, or whose mask does not list the bone counts as
    // without root motion.
    bool* layerRootMotion = memory::NewZeroedArray<bool>(allocator, controller.m_LayerCount, 1);
    data->m_LayerRootMotion = layerRootMotion;
    data->m_LayerCount = layerRootMotion != nullptr ? controller.m_LayerCount : 0;
    for (uint32_t l = 0; l < data->m_LayerCount; ++l)
    {
        const LayerConstant* layer = controller.m_LayerArray[l].Get();
        const SkeletonMask* mask = layer != nullptr && !layer->m_SkeletonMask.IsNull() ? layer->m_SkeletonMask.Get() : nullptr;
        // The first mask entry for the bone decides, and a weight of exactly 0 means no root
        // motion. A null mask ends the loop before its count is read.
        for (uint32_t e = 0; mask != nullptr && e < mask->m_Count; ++e)
            if (mask->m_Data[e].m_PathHash == rootMotionBone)
            {
                layerRootMotion[l] = mask->m_Data[e].m_Weight > 0.0f;
                break;
            }
    }
    // Borrowed pointers: DestroyControllerBindings frees the values, the node map and the layer
    // flags but not these three, so they have to outlive the record.
    data->m_Avatar = &avatar;
    data->m_Controller = &controller;
    data->m_AnimationSet = &animationSet;
    return data;
}

// Per-kind counters over the kept bindings: node map entries for bindings on skeleton nodes.
void FillNodeMap(AnimatorControllerBindingData& data, const AnimationSetBindings& set, uint64_t kept, const int32_t* nodes)
{
    // Start at -1 and are raised before use, so the first binding of a kind gets index 0. A
    // binding off the skeleton still counts, because it has a value too: positions on node 4, on
    // no node and on node 5 give map[12] = 0 and map[15] = 2.
    int32_t counters[3] = {-1, -1, -1};
    for (uint64_t i = 0; i < kept; ++i)
    {
        const int32_t part = set.m_TransformBindings[i].attribute - 1;
        if (part < 0 || part > 2)
            continue;
        ++counters[part];
        const int32_t node = nodes[i];
        // If two bindings reach the same part of the same node, the later index replaces the
        // earlier one.
        if (node >= 0 && uint32_t(node) < data.m_NodeCount)
            const_cast<int32_t*>(data.m_NodeBinding)[node * 3 + part] = counters[part];
    }
}

// Uses the same slot look-up as the write-back, so a default lands exactly where the value of that
// binding will be read. An index outside the section is ignored.
void WriteDefaultTransformValue(ValueArray& defaults, int attribute, int32_t index, const float4& value)
{
    float4* slot = const_cast<float4*>(TransformValue(defaults, attribute, index));
    if (slot != nullptr)
        *slot = value;
}

// Takes the values present at binding time as the defaults. It reads the bound targets, the node
// map and the default array, so it has to come after all of them are made, and before the first
// write-back changes the targets.
void ReadDefaultBindingValues(ControllerBindings& bindings, bool withHierarchy, uint64_t kept)
{
    AnimatorControllerBindingData& data = *bindings.m_Data;
    ValueArray& defaults = *const_cast<ValueArray*>(data.m_DefaultValues);
    if (withHierarchy)
    {
        // Counted in step with WriteTransformBindings: a binding without a target raises its
        // counter before it is skipped, or the defaults after it would slide down by one.
        int32_t counters[3] = {-1, -1, -1};
        for (uint64_t i = 0; i < kept; ++i)
        {
            const BoundCurve& bound = bindings.m_TransformBindings[i];
            const int32_t part = bound.bindingType - 1;
            if (part < 0 || part > 2)
                continue;
            ++counters[part];
            const Transform* transform = static_cast<const Transform*>(bound.target);
            if (transform == nullptr)
                continue;
            // Zeroed because a position or scale fills only three floats; the fourth is stored as
            // 0.
            float v[4] = {0, 0, 0, 0};
            ReadTransformPart(*transform, bound.bindingType, v);
            WriteDefaultTransformValue(defaults, bound.bindingType, counters[part], {v[0], v[1], v[2], v[3]});
        }
    }
    else if (!data.m_Avatar->m_AvatarSkeletonPose.IsNull())
    {
        // Without a hierarchy there are no transform bindings to walk, so the node map leads from
        // each node of the avatar's pose to the value slot it belongs in.
        const skeleton::SkeletonPose& pose = *data.m_Avatar->m_AvatarSkeletonPose;
        for (uint32_t node = 0; node < data.m_NodeCount && node < pose.m_Count; ++node)
        {
            const xform& x = pose.m_X[node];
            const int32_t* map = data.m_NodeBinding + node * 3;
            if (map[0] != -1)
                WriteDefaultTransformValue(defaults, kBoundTransformPosition, map[0], x.t);
            if (map[1] != -1)
                WriteDefaultTransformValue(defaults, kBoundTransformRotation, map[1], x.q);
            if (map[2] != -1)
                WriteDefaultTransformValue(defaults, kBoundTransformScale, map[2], x.s);
        }
    }
    // Value i belongs to binding i. Both counts limit the loop since the layout and the bindings
    // are sized separately, and an unbound curve leaves its slot as CreateValueArray made it.
    for (uint64_t i = 0; i < bindings.m_FloatCount && i < defaults.m_FloatCount; ++i)
        if (bindings.m_FloatBindings[i].bindingType != kBoundUnbound)
            defaults.m_FloatValues[i] = GetBoundFloatValue(bindings.m_FloatBindings[i]);
    for (uint64_t i = 0; i < bindings.m_PPtrCount && i < defaults.m_IntCount; ++i)
        if (bindings.m_PPtrBindings[i].bindingType != kBoundUnbound)
            defaults.m_IntValues[i] = GetBoundPPtrValue(bindings.m_PPtrBindings[i]);
    // The controller's own default values go in last. This needs an index map and a set with at
    // least as many values as the controller; otherwise the defaults read above stand as they are.
    const ControllerConstant& controller = *data.m_Controller;
    if (!controller.m_Values.IsNull() && !controller.m_DefaultValues.IsNull() && data.m_AnimationSet->m_ParameterIndexMap != nullptr &&
        data.m_AnimationSet->m_ValueCount >= controller.m_Values->m_Count)
        ScatterValueArray(*controller.m_Values, *controller.m_DefaultValues, *data.m_Values, defaults, data.m_AnimationSet->m_ParameterIndexMap);
}

// Each count stays zero when its array is null, so loops over the counts need no null test.
// transformCount is the kept count, or 0 without a hierarchy, where no transform is bound.
ControllerBindings* NewControllerBindings(const AnimationSetBindings& set, uint64_t transformCount, memory::Allocator& allocator)
{
    ControllerBindings* bindings = memory::NewRecord<ControllerBindings>(allocator, 8);
    bindings->m_TransformBindings = memory::NewArray<BoundCurve>(allocator, uint32_t(transformCount), 8);
    bindings->m_TransformCount = bindings->m_TransformBindings != nullptr ? transformCount : 0;
    bindings->m_FloatBindings = memory::NewArray<BoundCurve>(allocator, uint32_t(set.m_FloatBindingCount), 8);
    bindings->m_FloatCount = bindings->m_FloatBindings != nullptr ? set.m_FloatBindingCount : 0;
    bindings->m_PPtrBindings = memory::NewArray<BoundCurve>(allocator, uint32_t(set.m_PPtrBindingCount), 8);
    bindings->m_PPtrCount = bindings->m_PPtrBindings != nullptr ? set.m_PPtrBindingCount : 0;
    return bindings;
}

// The pose table: one entry per bound transform, in the order of its first binding. A write
// changes only its own transform, so gathering a transform's parts keeps every result as long
// as each transform still receives its parts in the bindings' order: the table is made only when
// every transform's parts come position, rotation, scale (each at most once), as the set sorts
// them. Rect transforms (whose writes detect changes) keep the bindings' own walk.
// matched: per binding the hierarchy entry (of entryCount) its target came from, or -1. Two
// passes (the entries counted, then filled), the entries' marks on the stack for the usual
// hierarchy: binding stays free of heap allocations here.
void BuildTransformPoses(ControllerBindings& bindings, const int32_t* matched, size_t entryCount, memory::Allocator& allocator)
{
    // Each early return leaves m_Poses null, and that is what makes WriteTransformBindings walk
    // the bindings instead.
    if (bindings.m_HasRectTransform || bindings.m_TransformCount == 0)
        return;
    constexpr size_t kMarksOnStack = 512;
    int32_t stackMarks[kMarksOnStack];
    std::vector<int32_t> heapMarks;
    int32_t* poseOfEntry = stackMarks;
    if (entryCount > kMarksOnStack)
    {
        heapMarks.resize(entryCount);
        poseOfEntry = heapMarks.data();
    }
    std::fill(poseOfEntry, poseOfEntry + entryCount, -1);
    uint32_t count = 0;
    for (uint64_t i = 0; i < bindings.m_TransformCount; ++i)
    {
        const int32_t part = bindings.m_TransformBindings[i].bindingType - 1;
        if (part < 0 || part > 2 || bindings.m_TransformBindings[i].target == nullptr)
            continue;
        const int32_t entry = matched[i];
        // A target that did not come from the walked entries cannot be grouped, so the whole table
        // is given up rather than built in part.
        if (entry < 0 || size_t(entry) >= entryCount)
            return;
        // Poses are numbered by first appearance: bindings on entries 7, 7, 3 get poses 0, 0, 1,
        // and count ends at 2.
        if (poseOfEntry[entry] < 0)
            poseOfEntry[entry] = int32_t(count++);
    }
    BoundTransformPose* poses = memory::NewArray<BoundTransformPose>(allocator, count, 8);
    if (poses == nullptr)
        return;
    int32_t counters[3] = {-1, -1, -1};
    for (uint64_t i = 0; i < bindings.m_TransformCount; ++i)
    {
        const BoundCurve& bound = bindings.m_TransformBindings[i];
        const int32_t part = bound.bindingType - 1;
        if (part < 0 || part > 2)
            continue;
        // Raised before the target is tested, because a binding without a transform still owns a
        // value of its kind.
        const int32_t index = ++counters[part];
        if (bound.target == nullptr)
            continue;
        BoundTransformPose& pose = poses[poseOfEntry[matched[i]]];
        // Looks at this part and the ones after it. If the scale came first, parts[2] is already
        // set when the rotation arrives with part 1, so the table is given up; a second rotation
        // is caught the same way by parts[1].
        for (int32_t later = part; later < 3; ++later)
            if (pose.parts[later] != -1)
            {
                // A part again, or before one already bound: the bindings' own walk stays.
                memory::Release(allocator, poses);
                return;
            }
        pose.transform = static_cast<Transform*>(bound.target);
        pose.parts[part] = index;
    }
    // Published only when complete, so the write-back cannot meet a table that was abandoned
    // halfway.
    bindings.m_Poses = poses;
    bindings.m_PoseCount = count;
}

// One listener per target: a target bound again right after (the parts of one transform, as
// the set lists them) is not asked for again.
void ListenToControllerTargets(ControllerBindings& bindings)
{
    EventManager* events = GetEventManagerPtr();
    if (events == nullptr)
        return;
    const BoundCurve* arrays[3] = {bindings.m_TransformBindings, bindings.m_FloatBindings, bindings.m_PPtrBindings};
    const uint64_t counts[3] = {bindings.m_TransformCount, bindings.m_FloatCount, bindings.m_PPtrCount};
    const Object* previous = nullptr;
    for (int a = 0; a < 3; ++a)
        for (uint64_t i = 0; i < counts[a]; ++i)
        {
            Object* target = arrays[a][i].target;
            if (target == nullptr || target == previous)
                continue;
            previous = target;
            // The comparison with previous only spares look-ups. This test is what keeps a target
            // that comes back later, for instance a transform seen again after others, at a single
            // listener.
            if (!events->HasEventCallback(target, &ControllerTargetDeleted, &bindings))
                events->AddEventCallback(target, &ControllerTargetDeleted, &bindings);
        }
}

// The float and reference bindings whose transform the lookup finds (-1: none).
template<class FindEntry>
void BindValueCurves(ControllerBindings& bindings, const AnimationSetBindings& set, const DynamicArray<HierarchyEntry>& entries,
                     FindEntry findEntry)
{
    for (uint64_t i = 0; i < bindings.m_FloatCount; ++i)
    {
        // A path that is not found leaves the curve as NewControllerBindings made it. It keeps its
        // place in the array, since the values are matched to bindings by position.
        const int32_t entry = findEntry(set.m_FloatBindings[i].path);
        if (entry >= 0)
            AnimationBindingRegistry::BindCurve(set.m_FloatBindings[i], *entries[size_t(entry)].transform, bindings.m_FloatBindings[i]);
    }
    for (uint64_t i = 0; i < bindings.m_PPtrCount; ++i)
    {
        const int32_t entry = findEntry(set.m_PPtrBindings[i].path);
        if (entry >= 0)
            AnimationBindingRegistry::BindPPtrCurve(set.m_PPtrBindings[i], *entries[size_t(entry)].transform, bindings.m_PPtrBindings[i]);
    }
}
} // namespace

// ---- Hierarchy walk -------------------------------------------------------------------------

bool FirstIndexTable::Build(const uint32_t* ids, uint32_t count, size_t stride)
{
    // The table is a power of two of at least 16 slots and at least twice the count, so masking
    // replaces the modulo and at least half the slots stay empty. That guarantees that a probe
    // ends. 20 identifiers need 40 slots and get 64.
    uint32_t capacity = 16;
    while (capacity < count * 2)
        capacity *= 2;
    m_Mask = capacity - 1;
    m_Slots.assign(capacity, Slot{0, 0});
    bool distinct = true;
    const char* bytes = reinterpret_cast<const char*>(ids);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t id;
        // The identifiers may sit inside larger records, as with HierarchyEntry, so they are
        // reached by a byte stride and copied out. With a count of 0 nothing is read, and ids may
        // be null.
        std::memcpy(&id, bytes + size_t(i) * stride, sizeof(id));
        for (uint32_t s = Start(id);; s = (s + 1) & m_Mask)
        {
            Slot& slot = m_Slots[s];
            // Zero in indexPlusOne marks a free slot, so an identifier whose value is 0 can be
            // stored like any other. Index 0 is stored as 1.
            if (slot.indexPlusOne == 0)
            {
                slot = Slot{id, i + 1};
                break;
            }
            if (slot.id == id)
            {
                distinct = false; // the first one stays
                break;
            }
        }
    }
    return distinct;
}

void HierarchyPaths::Collect(Transform& from, const AvatarConstant& forAvatar)
{
    // CollectHierarchyPaths appends, so a second Collect on the same object has to drop the
    // earlier walk first.
    entries.clear();
    CollectHierarchyPaths(from, kPathHashStart, entries, forAvatar, true);
    // Indexes the entries by path hash, stepping over whole records. A repeated hash, as from two
    // siblings with one name, keeps the first entry in walk order and is reported in
    // repeatedPaths.
    repeatedPaths = !table.Build(entries.empty() ? nullptr : &entries[0].pathHash, uint32_t(entries.size()), sizeof(HierarchyEntry));
    // Remembered for IsFrom: the hashes are relative to this root, and the entry indices refer to
    // this avatar's skeleton, so the walk is of no use for another pair.
    root = &from;
    avatar = &forAvatar;
}

// Lists root and its descendants in pre-order with their path hashes. Each hash extends its
// parent's running state by one name, so no path string is built. Entries are appended, and a
// parent is given as an index into entries, which means that the indices hold only while the list
// keeps its order.
void CollectHierarchyPaths(Transform& root, uint32_t runningPathState, DynamicArray<HierarchyEntry>& entries, const AvatarConstant& avatar,
                           bool withHierarchy)
{
    struct Pending
    {
        Transform* transform;
        // The hash state before it is finished, which is the form that a child's name can still be
        // added to.
        uint32_t running;
        int32_t parent;
    };
    // The first index of each identifier (skeleton nodes, or name identifiers without a
    // hierarchy), in a table made once, so that each transform's look-up is a probe.
    const uint32_t* ids = nullptr;
    uint32_t idCount = 0;
    if (withHierarchy && !avatar.m_AvatarSkeleton.IsNull())
    {
        ids = avatar.m_AvatarSkeleton->m_ID.Get();
        // The smaller of the two counts, so that an index found here is valid for the identifiers
        // and for the nodes alike.
        idCount = std::min(avatar.m_AvatarSkeleton->m_Count, avatar.m_AvatarSkeleton->m_IDCount);
    }
    else if (!withHierarchy && !avatar.m_SkeletonNameIDArray.IsNull())
    {
        ids = avatar.m_SkeletonNameIDArray.Get();
        idCount = avatar.m_SkeletonNameIDCount;
    }
    FirstIndexTable lookup;
    lookup.Build(ids, idCount, sizeof(uint32_t));
    // Without identifiers each entry gets index -1, and the walk still yields its transforms and
    // hashes.
    auto indexOf = [&](uint32_t hash) { return ids != nullptr ? lookup.Find(hash) : int32_t(-1); };

    // An explicit stack: hierarchies may be deeper than the thread's stack allows recursion.
    std::vector<Pending> stack;
    // A skeleton usually covers its hierarchy: its size spares the growing copies.
    stack.reserve(64);
    entries.reserve(entries.size() + size_t(idCount) + 1);
    stack.push_back({&root, runningPathState, -1});
    while (!stack.empty())
    {
        // A copy, not a reference: the pop and the pushes below would leave a reference dangling.
        const Pending current = stack.back();
        stack.pop_back();
        HierarchyEntry entry;
        entry.pathHash = FinishPathHash(current.running);
        entry.transform = current.transform;
        entry.index = indexOf(entry.pathHash);
        entry.parent = current.parent;
        const int32_t self = int32_t(entries.size());
        entries.push_back(entry);
        const int children = current.transform->GetChildCount();
        // Pushed last to first so that they are popped first to last. With children A and B the
        // order is root, A, everything under A, then B. The rule that the first of equal paths
        // wins depends on this order.
        for (int c = children - 1; c >= 0; --c)
            if (Transform* child = current.transform->GetChild(c))
                stack.push_back({child, AppendPathHash(current.running, TransformName(*child)), self});
    }
}

// ---- Avatar bindings ------------------------------------------------------------------------

AvatarBindings* CreateAvatarBindings(Transform& root, const AvatarConstant& avatar, memory::Allocator& allocator, const HierarchyPaths* paths)
{
    AvatarBindings* bindings = memory::NewRecord<AvatarBindings>(allocator, 8);
    const uint32_t nodes = SkeletonNodeCount(avatar);
    // Zeroed, so nodes that find no transform, and all nodes of a generic avatar, read as unbound.
    bindings->m_NodeTransforms = memory::NewZeroedArray<Transform*>(allocator, nodes, 8);
    bindings->m_NodeCount = bindings->m_NodeTransforms != nullptr ? nodes : 0;
    // Only human bones are bound: a generic avatar needs no walk.
    if (avatar.m_HumanSkeletonIndexCount != 0 && bindings->m_NodeCount != 0)
    {
        DynamicArray<HierarchyEntry> walked(kMemTempAlloc);
        // The root search may have walked the same hierarchy already. Its entries are taken only
        // for the same root and avatar; otherwise a new walk fills walked, which has to stay alive
        // as long as entries refers to it.
        const bool reuse = paths != nullptr && paths->IsFrom(root, avatar);
        if (!reuse)
            CollectHierarchyPaths(root, kPathHashStart, walked, avatar, true);
        const DynamicArray<HierarchyEntry>& entries = reuse ? paths->entries : walked;
        std::vector<uint8_t> required(bindings->m_NodeCount, 0);
        const skeleton::Skeleton& skeleton = *avatar.m_AvatarSkeleton;
        // The first human bone and its ancestors (the chain up to the root), then every bone.
        int32_t node = avatar.m_HumanSkeletonIndexArray[0];
        // Climbs by parent index until it leaves the valid range, normally with -1 above the root.
        // The step limit ends the climb even if the parent indices form a loop.
        for (uint32_t steps = 0; node >= 0 && uint32_t(node) < bindings->m_NodeCount && steps <= bindings->m_NodeCount; ++steps)
        {
            required[size_t(node)] = 1;
            node = skeleton.m_Node[node].m_ParentId;
        }
        for (uint32_t i = 0; i < avatar.m_HumanSkeletonIndexCount; ++i)
        {
            const int32_t bone = avatar.m_HumanSkeletonIndexArray[i];
            if (bone >= 0 && uint32_t(bone) < bindings->m_NodeCount)
                required[size_t(bone)] = 1;
        }
        // The entries come in pre-order, so when several transforms match one node the first keeps
        // it. Nodes that are neither human bones nor on the climbed chain stay null, though a
        // transform exists for them.
        for (const HierarchyEntry& entry : entries)
        {
            if (entry.index < 0 || uint32_t(entry.index) >= bindings->m_NodeCount || !required[size_t(entry.index)] ||
                bindings->m_NodeTransforms[entry.index] != nullptr)
                continue;
            bindings->m_NodeTransforms[entry.index] = entry.transform;
            // Nonzero as soon as one node is bound. SendBindingTransformChanges tests just that.
            bindings->m_Flags = 3;
        }
    }
    for (uint32_t i = 0; i < bindings->m_NodeCount; ++i)
        ListenForDeletion(bindings->m_NodeTransforms[i], &AvatarTargetDeleted, bindings);
    return bindings;
}

// Finds the transforms that stand for skeleton nodes when the bones themselves are not in the
// hierarchy. Matches are gathered in a temporary list first, because the record's array is
// allocated at its final size.
AvatarBindings* CreateExposedAvatarBindings(Transform& root, const AvatarConstant& avatar, memory::Allocator& allocator)
{
    DynamicArray<HierarchyEntry> entries(kMemTempAlloc);
    CollectHierarchyPaths(root, kPathHashStart, entries, avatar, false);
    std::vector<ExposedTransform> exposed;
    for (const HierarchyEntry& entry : entries)
    {
        // The walk covers all descendants, but only direct children of the root can be exposed.
        // The root itself drops out here as well.
        if (entry.transform->GetParent() != &root)
            continue;
        // Starts with the index of the child's name among the avatar's name identifiers, which is
        // -1 when the name is unknown.
        ExposedTransform item{entry.transform, entry.index, entry.index};
        GameObject* gameObject = entry.transform->GetGameObject();
        SkinnedMeshRenderer* skin =
            gameObject != nullptr ? static_cast<SkinnedMeshRenderer*>(gameObject->FindComponentDerivedFrom(kClassID_SkinnedMeshRenderer)) : nullptr;
        Mesh* mesh = skin != nullptr ? skin->GetMesh() : nullptr;
        if (mesh != nullptr && mesh->GetRootBoneNameHash() != 0)
        {
            // For a child with a skinned mesh, the node of the mesh's root bone replaces the one
            // found by name. If that bone is not in the skeleton, the match by name stays.
            const int32_t node = FindSkeletonNode(avatar, mesh->GetRootBoneNameHash());
            if (node != -1)
                item.skeletonNode = node;
        }
        // A child matched neither by name nor by root bone has no pose to follow and is left out.
        if (item.skeletonNode != -1)
            exposed.push_back(item);
    }
    AvatarBindings* bindings = memory::NewRecord<AvatarBindings>(allocator, 8);
    bindings->m_Exposed = memory::NewArray<ExposedTransform>(allocator, uint32_t(exposed.size()), 8);
    bindings->m_ExposedCount = bindings->m_Exposed != nullptr ? exposed.size() : 0;
    for (uint64_t i = 0; i < bindings->m_ExposedCount; ++i)
    {
        bindings->m_Exposed[i] = exposed[i];
        ListenForDeletion(exposed[i].transform, &AvatarTargetDeleted, bindings);
    }
    return bindings;
}

// The listeners go first: they hold this record as user data, and a transform destroyed later
// would otherwise call back into freed memory. Null is accepted.
void DestroyAvatarBindings(AvatarBindings* bindings, memory::Allocator& allocator)
{
    if (bindings == nullptr)
        return;
    for (uint32_t i = 0; i < bindings->m_NodeCount; ++i)
        StopListening(bindings->m_NodeTransforms[i], &AvatarTargetDeleted, bindings);
    for (uint64_t i = 0; i < bindings->m_ExposedCount; ++i)
        StopListening(bindings->m_Exposed[i].transform, &AvatarTargetDeleted, bindings);
    memory::Release(allocator, bindings->m_NodeTransforms);
    memory::Release(allocator, bindings->m_Exposed);
    allocator.Deallocate(bindings);
}

// ---- Controller bindings --------------------------------------------------------------------

ControllerBindings* CreateControllerBindings(const AnimationSetBindings& set, Transform& root, const AvatarConstant& avatar,
                                             const ControllerConstant& controller, bool allowDropping, memory::Allocator& allocator,
                                             const HierarchyPaths* walked)
{
    // Declared out here because walked may point to it, and the entries are read until the value
    // curves are bound.
    HierarchyPaths own;
    if (walked == nullptr || !walked->IsFrom(root, avatar))
    {
        own.Collect(root, avatar);
        walked = &own;
    }
    const HierarchyPaths& paths = *walked;
    const DynamicArray<HierarchyEntry>& entries = paths.entries;

    // Three arrays parallel to the set's bindings: the hierarchy entry, its transform and its
    // skeleton node. A path that is not found leaves -1, null and -1. A transform can be matched
    // and still have node -1 when it is no part of the skeleton.
    std::vector<int32_t> matched(size_t(set.m_TransformBindingCount), -1);
    std::vector<const Transform*> matchedTransforms(size_t(set.m_TransformBindingCount), nullptr);
    std::vector<int32_t> nodes(size_t(set.m_TransformBindingCount), -1);
    for (uint64_t i = 0; i < set.m_TransformBindingCount; ++i)
    {
        matched[i] = paths.Find(set.m_TransformBindings[i].path);
        if (matched[i] >= 0)
        {
            matchedTransforms[i] = entries[size_t(matched[i])].transform;
            nodes[i] = entries[size_t(matched[i])].index;
        }
    }
    const uint64_t kept = allowDropping ? CountKeptTransformBindings(set, matchedTransforms.data(), avatar) : set.m_TransformBindingCount;

    ControllerBindings* bindings = NewControllerBindings(set, kept, allocator);
    // Also true when the set has no constant bindings at all, since the kept count then equals the
    // animated count as well.
    bindings->m_ConstantsAllDropped = allowDropping && kept == set.m_AnimatedTransformCount;
    int32_t perKind[3] = {0, 0, 0};
    for (uint64_t i = 0; i < bindings->m_TransformCount; ++i)
    {
        const int32_t attribute = set.m_TransformBindings[i].attribute;
        BoundCurve& bound = bindings->m_TransformBindings[i];
        // Set even when no transform was found, since the later walks count kinds to find each
        // value. Leaving it out would shift the values of all following bindings of that kind.
        bound.bindingType = attribute;
        Transform* transform = matched[i] >= 0 ? entries[size_t(matched[i])].transform : nullptr;
        bound.target = transform;
        const int32_t part = attribute - 1;
        // The index among bindings of the same kind, counted as the write-back counts it. For
        // position, rotation, position it gives 0, 0, 1.
        const int32_t indexOfKind = part >= 0 && part <= 2 ? perKind[part]++ : -1;
        if (transform == nullptr)
            continue;
        // Nonzero once any transform is bound, which is how the announcing functions know that
        // there may be changes to send.
        bindings->m_TransformFlags |= attribute == kBoundTransformScale ? 11u : 3u;
        // One rect transform is enough to switch the general walk to the deferred setters for all
        // its transforms, and to rule out the pose table.
        if (transform->GetClassID() == kClassID_RectTransform)
            bindings->m_HasRectTransform = true;
        // Keeps the value index of each root part, so WriteRootTransformValues can write the root
        // alone without counting through the bindings.
        if (transform == &root)
        {
            if (attribute == kBoundTransformPosition)
                bindings->m_RootPositionIndex = indexOfKind;
            else if (attribute == kBoundTransformRotation)
                bindings->m_RootRotationIndex = indexOfKind;
            else if (attribute == kBoundTransformScale)
                bindings->m_RootScaleIndex = indexOfKind;
        }
    }
    // Comes after the loop because it needs the targets and the final m_HasRectTransform.
    BuildTransformPoses(*bindings, matched.data(), entries.size(), allocator);
    BindValueCurves(*bindings, set, entries, [&](uint32_t path) { return paths.Find(path); });

    bindings->m_Data = CreateBindingData(set, kept, avatar, controller, allocator);
    if (bindings->m_Data->m_NodeCount != 0)
        FillNodeMap(*bindings->m_Data, set, kept, nodes.data());
    ListenToControllerTargets(*bindings);
    // Last, since it reads through the bound targets into the arrays made above.
    ReadDefaultBindingValues(*bindings, true, kept);
    return bindings;
}

ControllerBindings* CreateControllerBindingsWithoutHierarchy(const AnimationSetBindings& set, Transform& root, const AvatarConstant& avatar,
                                                             const ControllerConstant& controller, bool allowDropping,
                                                             memory::Allocator& allocator)
{
    DynamicArray<HierarchyEntry> entries(kMemTempAlloc);
    CollectHierarchyPaths(root, kPathHashStart, entries, avatar, false);
    // No transforms are passed, so the constants are compared with the avatar's pose instead of
    // the scene.
    const uint64_t kept = allowDropping ? CountKeptTransformBindings(set, nullptr, avatar) : set.m_TransformBindingCount;

    // Zero transform bindings: the transform values reach the skeleton through the node map, which
    // is filled below from all kept bindings of the set.
    ControllerBindings* bindings = NewControllerBindings(set, 0, allocator);
    bindings->m_ConstantsAllDropped = allowDropping && kept == set.m_AnimatedTransformCount;
    // A value is bound on the exposed transform standing for the skeleton node of its path.
    BindValueCurves(*bindings, set, entries,
                    [&](uint32_t path)
                    {
                        // Two steps, from path to skeleton node and from node to the entry with
                        // that index. The first entry in walk order wins, and a failure in either
                        // step leaves the curve unbound.
                        const int32_t node = FindSkeletonNode(avatar, path);
                        if (node < 0)
                            return int32_t(-1);
                        for (size_t e = 0; e < entries.size(); ++e)
                            if (entries[e].index == node)
                                return int32_t(e);
                        return int32_t(-1);
                    });

    bindings->m_Data = CreateBindingData(set, kept, avatar, controller, allocator);
    if (bindings->m_Data->m_NodeCount != 0)
    {
        // There are no matched transforms to take the nodes from here, so each path is looked up
        // in the skeleton directly.
        std::vector<int32_t> nodes(size_t(kept), -1);
        for (uint64_t i = 0; i < kept; ++i)
            nodes[i] = FindSkeletonNode(avatar, set.m_TransformBindings[i].path);
        FillNodeMap(*bindings->m_Data, set, kept, nodes.data());
    }
    ListenToControllerTargets(*bindings);
    ReadDefaultBindingValues(*bindings, false, kept);
    return bindings;
}

// Undoes both creation functions. The targets are read from the arrays to remove their listeners,
// so that has to happen before the arrays are freed. A target cleared by its deletion event is
// null by now and is passed over.
void DestroyControllerBindings(ControllerBindings* bindings, memory::Allocator& allocator)
{
    if (bindings == nullptr)
        return;
    // First of all, so that a write-back further up the stack, whose script code led here, finds
    // its guard marked and returns without reading the arrays again.
    BindingWriteGuard::Released(bindings);
    // Each target listened once; a repeat right after has nothing left to remove.
    const BoundCurve* arrays[3] = {bindings->m_TransformBindings, bindings->m_FloatBindings, bindings->m_PPtrBindings};
    const uint64_t counts[3] = {bindings->m_TransformCount, bindings->m_FloatCount, bindings->m_PPtrCount};
    const Object* previous = nullptr;
    for (int a = 0; a < 3; ++a)
        for (uint64_t i = 0; i < counts[a]; ++i)
        {
            Object* target = arrays[a][i].target;
            if (target == nullptr || target == previous)
                continue;
            previous = target;
            StopListening(target, &ControllerTargetDeleted, bindings);
        }
    // Frees what CreateBindingData allocated; the avatar, the controller and the animation set
    // belong to others.
    if (AnimatorControllerBindingData* data = bindings->m_Data)
    {
        DestroyValueArray(const_cast<ValueArray*>(data->m_DefaultValues), allocator);
        DestroyValueArrayConstant(data->m_Values, allocator);
        memory::Release(allocator, const_cast<int32_t*>(data->m_NodeBinding));
        memory::Release(allocator, const_cast<bool*>(data->m_LayerRootMotion));
        allocator.Deallocate(data);
    }
    memory::Release(allocator, bindings->m_TransformBindings);
    memory::Release(allocator, bindings->m_Poses);
    memory::Release(allocator, bindings->m_FloatBindings);
    memory::Release(allocator, bindings->m_PPtrBindings);
    allocator.Deallocate(bindings);
}

// ---- Write-back -----------------------------------------------------------------------------

namespace
{
// The lines of a transform that a pose write and the change walk after it read: the pose, the
// flags and the child list. Asked for together, the misses overlap instead of following one
// another in the bindings' order.
void PrefetchTransformLines(const Transform& transform)
{
    const char* pose = reinterpret_cast<const char*>(&transform.GetLocalRotation());
    // The second argument 1 asks for the line with the intent to write, as the pose is about to be
    // stored. The child list below is only read and passes 0.
    __builtin_prefetch(pose, 1);
    // Aims 12 bytes past the start of the scale, just behind its three floats, in case the pose
    // runs on into another cache line.
    __builtin_prefetch(reinterpret_cast<const char*>(&transform.GetLocalScale()) + 12, 1);
    // The list's size, read for every transform, and its first element's pointer, read for a
    // transform with children, may lie on two lines.
    const Transform::TransformList& children = transform.GetChildren();
    __builtin_prefetch(&children, 0);
    // The last byte of the list object, in case the object straddles two lines.
    __builtin_prefetch(reinterpret_cast<const char*>(&children + 1) - 1, 0);
}
} // namespace

// Only hints to the processor, with no effect on results. A caller that has run it already passes
// fetched to WriteTransformBindings, which otherwise calls it first.
void FetchTransformBindingsAhead(const ControllerBindings& bindings, const Transform* skip)
{
    if (bindings.m_Poses != nullptr)
    {
        for (uint64_t i = 0; i < bindings.m_PoseCount; ++i)
            if (const Transform* transform = bindings.m_Poses[i].transform)
                PrefetchTransformLines(*transform);
    }
    else
    {
        // The parts of one transform usually follow each other, so comparing with the last one is
        // enough to avoid most repeated requests.
        const Transform* last = nullptr;
        for (uint64_t i = 0; i < bindings.m_TransformCount; ++i)
        {
            const Transform* transform = static_cast<const Transform*>(bindings.m_TransformBindings[i].target);
            if (transform != nullptr && transform != last)
                PrefetchTransformLines(*transform);
            last = transform;
        }
    }
    if (skip != nullptr)
    {
        const Transform::TransformList& children = skip->GetChildren();
        // Asks for every eighth element instead of each one, as neighbouring elements share a
        // line. 20 children give requests at 0, 8 and 16.
        for (size_t c = 0; c < children.size(); c += 8)
            __builtin_prefetch(children.data() + c, 0);
    }
}

namespace
{
// The rotations a pose table writes, normalised ahead in one pass (four at a time where the
// processor allows) instead of one by one between the stores. Same arithmetic as
// math::QuatNormalize, lane by lane, so the stored values do not change.
// out: four floats per rotation, 16-byte aligned.
void NormalizeQuaternions(const float4* in, uint32_t count, float* out)
{
    uint32_t i = 0;
#if defined(__SSE__)
    const __m128 zero = _mm_setzero_ps(), largest = _mm_set1_ps(FLT_MAX);
    const __m128 half = _mm_set1_ps(0.5f), threeHalves = _mm_set1_ps(1.5f), one = _mm_set1_ps(1.0f);
    for (; i + 4 <= count; i += 4)
    {
        const float* q = &in[i].x;
        // The loads accept any alignment of the input, while the stores below need out on a
        // 16-byte boundary and fault otherwise.
        __m128 x = _mm_loadu_ps(q), y = _mm_loadu_ps(q + 4), z = _mm_loadu_ps(q + 8), w = _mm_loadu_ps(q + 12);
        // Turns four quaternions into one register of all x, one of all y and so on, so the four
        // are computed side by side. The second transpose turns them back.
        _MM_TRANSPOSE4_PS(x, y, z, w);
        // ((x x + y y) + z z) + w w, as Dot4 sums.
        const __m128 d = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)), _mm_mul_ps(w, w));
        // Each lane is all ones or all zeros. A NaN fails both comparisons and an infinite square
        // fails the second, so those lanes take the identity below.
        const __m128 valid = _mm_and_ps(_mm_cmpgt_ps(d, zero), _mm_cmple_ps(d, largest));
        const __m128 halfD = _mm_mul_ps(half, d);
        // A rough estimate of 1 / sqrt(d), sharpened by two Newton steps e * (1.5 - 0.5 * d * e *
        // e). With d = 4 and an estimate of 0.49, the first step gives about 0.4997 and the second
        // about 0.4999997, near the exact 0.5. The order of operations matters for matching the
        // scalar version bit for bit.
        __m128 e = _mm_rsqrt_ps(d);
        e = _mm_mul_ps(e, _mm_sub_ps(threeHalves, _mm_mul_ps(_mm_mul_ps(halfD, e), e)));
        e = _mm_mul_ps(e, _mm_sub_ps(threeHalves, _mm_mul_ps(_mm_mul_ps(halfD, e), e)));
        // The identity where the square is zero, not finite or not a number.
        x = _mm_and_ps(valid, _mm_mul_ps(x, e));
        y = _mm_and_ps(valid, _mm_mul_ps(y, e));
        z = _mm_and_ps(valid, _mm_mul_ps(z, e));
        w = _mm_or_ps(_mm_and_ps(valid, _mm_mul_ps(w, e)), _mm_andnot_ps(valid, one));
        _MM_TRANSPOSE4_PS(x, y, z, w);
        float* o = out + 4 * size_t(i);
        _mm_store_ps(o, x);
        _mm_store_ps(o + 4, y);
        _mm_store_ps(o + 8, z);
        _mm_store_ps(o + 12, w);
    }
#endif
    // Handles what the groups of four leave over, or everything where SSE is not available. Of 10
    // rotations, two passes take 8 and the last 2 come here.
    for (; i < count; ++i)
    {
        const float4 n = math::QuatNormalize(in[i]);
        float* o = out + 4 * size_t(i);
        o[0] = n.x;
        o[1] = n.y;
        o[2] = n.z;
        o[3] = n.w;
    }
}

// A pose table entry other than a position and a rotation: its parts as the table's loop would
// store them, the rotation from the normalised ones.
[[gnu::noinline]] void WriteOtherPose(Transform& transform, const BoundTransformPose& pose, const ValueArray& values, const float* normalized)
{
    // A missing part is -1, which becomes 4294967295 as unsigned, so a single comparison with the
    // count rejects both missing and out-of-range indices.
    const uint32_t p = uint32_t(pose.parts[0]), r = uint32_t(pose.parts[1]), s = uint32_t(pose.parts[2]);
    if (p < values.m_PositionCount && r < values.m_QuaternionCount)
    {
        const float* q = normalized + 4 * size_t(r);
        transform.StoreLocalPositionAndRotationPending(ToVector3(values.m_PositionValues.Get()[p]), Quaternionf(q[0], q[1], q[2], q[3]));
    }
    else if (p < values.m_PositionCount)
    {
        transform.StoreLocalPositionPending(ToVector3(values.m_PositionValues.Get()[p]));
    }
    else if (r < values.m_QuaternionCount)
    {
        const float* q = normalized + 4 * size_t(r);
        transform.StoreLocalRotationPending(Quaternionf(q[0], q[1], q[2], q[3]));
    }
    // Stands apart from the chain above, so a scale is written with or without the other two
    // parts, and after them.
    if (s < values.m_ScaleCount)
        transform.StoreLocalScalePending(ToVector3(values.m_ScaleValues.Get()[s]));
}
} // namespace

void WriteTransformBindings(const ControllerBindings& bindings, const ValueArray& values, const Transform* skip, bool fetched)
{
    if (!fetched)
        FetchTransformBindingsAhead(bindings, skip);
    if (const BoundTransformPose* poses = bindings.m_Poses)
    {
        // No rect transform among them: every write stores with the pending bits. Everything the
        // loop reads is held in locals: the stores' byte-wide flags could alias any of it.
        const uint32_t positions = values.m_PositionCount, rotations = values.m_QuaternionCount, scales = values.m_ScaleCount;
        const float4* position = values.m_PositionValues.Get();
        const float4* rotation = values.m_QuaternionValues.Get();
        const float4* scale = values.m_ScaleValues.Get();
        const uint64_t count = bindings.m_PoseCount;
        static const uint32_t kNormalizedRoom = 128;
        // The stack buffer has room for 128 rotations, 2048 bytes. A larger section, from 129 on,
        // normalises each rotation as it is written, so its size does not bear on the stack.
        if (rotations > kNormalizedRoom)
        {
            for (uint64_t i = 0; i < count; ++i)
            {
                const BoundTransformPose& pose = poses[i];
                Transform* const transform = pose.transform;
                const uint32_t p = uint32_t(pose.parts[0]), r = uint32_t(pose.parts[1]), s = uint32_t(pose.parts[2]);
                // A null transform was destroyed after binding. skip is the one transform the
                // caller wants left alone, and its parts are passed over together.
                if (transform == nullptr || transform == skip)
                    continue;
                if (p < positions)
                    transform->StoreLocalPositionPending(ToVector3(position[p]));
                if (r < rotations)
                    transform->StoreLocalRotationPending(ToNormalizedQuaternion(rotation[r]));
                if (s < scales)
                    transform->StoreLocalScalePending(ToVector3(scale[s]));
            }
            return;
        }
        // Plain floats: an array of float4 would be zeroed first.
        alignas(16) float normalized[kNormalizedRoom * 4];
        // Normalises the whole section, including rotations without a target, so that r indexes
        // the buffer just as it indexes the values.
        NormalizeQuaternions(rotation, rotations, normalized);
        // The usual entry (a position and a rotation, no scale) is stored inline; the others go
        // through a call, which keeps the loop's values in registers.
        for (const BoundTransformPose *pose = poses, *end = poses + count; pose != end; ++pose)
        {
            Transform* const transform = pose->transform;
            const uint32_t p = uint32_t(pose->parts[0]), r = uint32_t(pose->parts[1]);
            if (transform == nullptr || transform == skip)
                continue;
            // parts[2] is tested for its sign, not against the scale count. An entry with an
            // out-of-range scale therefore goes to WriteOtherPose, which ignores that scale.
            if (p < positions && r < rotations && pose->parts[2] < 0)
            {
                const float* q = normalized + 4 * size_t(r);
                transform->StoreLocalPositionAndRotationPending(ToVector3(position[p]), Quaternionf(q[0], q[1], q[2], q[3]));
            }
            else
            {
                WriteOtherPose(*transform, *pose, values, normalized);
            }
        }
        return;
    }
    int64_t counters[3] = {-1, -1, -1};
    for (uint64_t i = 0; i < bindings.m_TransformCount; ++i)
    {
        const BoundCurve& bound = bindings.m_TransformBindings[i];
        const int32_t part = bound.bindingType - 1;
        if (part < 0 || part > 2)
            continue;
        // Counted before the target is looked at: a deleted, unmatched or skipped transform still
        // uses up its value. If the first of three positions is skipped, the second must still
        // read position 1.
        const int64_t index = ++counters[part];
        Transform* transform = static_cast<Transform*>(bound.target);
        if (transform == nullptr || transform == skip)
            continue;
        if (const float4* value = TransformValue(values, bound.bindingType, index))
            WriteTransformPart(*transform, bound.bindingType, *value, bindings.m_HasRectTransform);
    }
}

// Writes position and rotation but no scale, and begins at node 1, so a transform bound to node 0
// is not touched. The changes stay pending until one of the announcing functions runs.
void WriteAvatarSkeletonToTransforms(const AvatarBindings& bindings, const skeleton::SkeletonPose& pose)
{
    for (uint32_t node = 1; node < bindings.m_NodeCount && node < pose.m_Count; ++node)
    {
        Transform* transform = bindings.m_NodeTransforms[node];
        if (transform == nullptr)
            continue;
        transform->StoreLocalPositionPending(ToVector3(pose.m_X[node].t));
        transform->StoreLocalRotationPending(ToNormalizedQuaternion(pose.m_X[node].q));
    }
}

// Goes through SetPositionAndRotation rather than a local store with pending bits, unlike the
// other pose writes. Scale is not written, and an entry whose node lies outside the pose is
// skipped.
void WriteExposedTransforms(const AvatarBindings& bindings, const skeleton::SkeletonPose& pose)
{
    for (uint64_t i = 0; i < bindings.m_ExposedCount; ++i)
    {
        const ExposedTransform& exposed = bindings.m_Exposed[i];
        if (exposed.transform == nullptr || exposed.skeletonNode < 0 || uint32_t(exposed.skeletonNode) >= pose.m_Count)
            continue;
        const xform& x = pose.m_X[exposed.skeletonNode];
        exposed.transform->SetPositionAndRotation(ToVector3(x.t), ToNormalizedQuaternion(x.q));
    }
}

// The indices are set only for bindings on the very root passed to CreateControllerBindings.
// Creation without a hierarchy does not set them.
bool HasRootTransformBindings(const ControllerBindings& bindings)
{
    return bindings.m_RootPositionIndex != -1 || bindings.m_RootRotationIndex != -1 || bindings.m_RootScaleIndex != -1;
}

void WriteRootTransformValues(const ControllerBindings& bindings, const ValueArray& values, Transform& transform)
{
    // In the order of the kinds, so part + 1 is the matching attribute number: 1 for position, 2
    // for rotation, 3 for scale.
    const int32_t indices[3] = {bindings.m_RootPositionIndex, bindings.m_RootRotationIndex, bindings.m_RootScaleIndex};
    for (int part = 0; part < 3; ++part)
    {
        if (indices[part] == -1)
            continue;
        if (const float4* value = TransformValue(values, part + 1, indices[part]))
            WriteTransformPart(transform, part + 1, *value, bindings.m_HasRectTransform);
    }
    // Announces at once, where WriteTransformBindings leaves its changes pending for a later call.
    transform.SendPendingChanges();
}

// Spares the walk over the hierarchy when neither record has a bound transform and so cannot have
// changed one.
void SendBindingTransformChanges(Transform& root, const ControllerBindings* controllerBindings, const AvatarBindings* avatarBindings)
{
    const bool controllerBound = controllerBindings != nullptr && controllerBindings->m_TransformFlags != 0;
    const bool avatarBound = avatarBindings != nullptr && avatarBindings->m_Flags != 0;
    if (controllerBound || avatarBound)
        root.SendPendingChanges();
}

namespace
{
// The transforms SendPendingChanges would start its announcements at (those with a pending
// change and none above them), gathered by the walk that checks they may be marked quietly; the
// walk marks them afterwards without a second pass over the hierarchy. Past the room here they
// are found again by that pass.
struct QuietMarks
{
    static const uint32_t kRoom = 64;
    Transform* at[kRoom];
    uint32_t count = 0;
    // Set when more than kRoom transforms qualify. The list is then incomplete and is not used at
    // all.
    bool overflow = false;
};

// Whether SendPendingChanges from a transform would send no message and stay inside the
// animator's own hierarchy: no transform of a pending subtree hears the change message or
// carries a parent or sibling change; below the root, a transform that hears it (every animator
// does) may start another animator's hierarchy, so the walk gives up there. Unresolved links
// give up too (a look-up writes the link). This part: the subtrees of t's children.
bool QuietlyAnnounceableChildren(const Transform& t, bool underPending, QuietMarks& marks)
{
    const Transform::TransformList& children = t.GetChildren();
    for (size_t i = 0; i < children.size(); ++i)
    {
        if (!children[i].IsResolved())
            return false;
        Transform* child = children[i].Get();
        if (child == nullptr)
            continue;
        // Asked first: past another animator's root nothing more of it is read.
        if (child->WantsTransformChanged())
            return false;
        const int pending = child->GetPendingChangeMask();
        if ((pending & (kParentChanged | kSiblingOrderChanged)) != 0)
            return false;
        // Only the topmost pending transform of a branch is noted, because marking it covers what
        // lies below. The walk still goes on beneath it, since a listener further down would
        // forbid the quiet way.
        if (pending != 0 && !underPending)
        {
            if (marks.count < QuietMarks::kRoom)
                marks.at[marks.count++] = child;
            else
                marks.overflow = true;
        }
        // Leaves, which bound transforms mostly are, need no call.
        if (child->GetChildCount() != 0 && !QuietlyAnnounceableChildren(*child, underPending || pending != 0, marks))
            return false;
    }
    return true;
}

// The same from the animator's root, which hears the change message itself: allowed while it
// has no pending change of its own.
bool QuietlyAnnounceable(Transform& root, QuietMarks& marks)
{
    const int pending = root.GetPendingChangeMask();
    if (pending != 0 && root.WantsTransformChanged())
        return false;
    if ((pending & (kParentChanged | kSiblingOrderChanged)) != 0)
        return false;
    // The first mark of the walk, made while the list is still empty, so it needs no test for
    // room.
    if (pending != 0)
        marks.at[marks.count++] = &root;
    return QuietlyAnnounceableChildren(root, pending != 0, marks);
}

// SendPendingChanges for a subtree QuietlyAnnounceable accepted: the flags without messages.
void MarkPendingChangesSent(Transform& t)
{
    // Stops at the first pending transform on each branch, at the same places the list would have
    // held. MarkChangedWithoutMessages takes care of what lies below.
    if (t.GetPendingChangeMask() != 0)
    {
        t.MarkChangedWithoutMessages();
        return;
    }
    const Transform::TransformList& children = t.GetChildren();
    for (size_t i = 0; i < children.size(); ++i)
        if (Transform* child = children[i].Get())
            MarkPendingChangesSent(*child);
}
} // namespace

// Returns true when the changes are marked as sent or nothing is bound. On false nothing has been
// marked: the pending bits are all still there, and the changes have yet to be announced with
// SendBindingTransformChanges.
bool SendBindingTransformChangesQuietly(Transform& root, const ControllerBindings* controllerBindings, const AvatarBindings* avatarBindings)
{
    const bool controllerBound = controllerBindings != nullptr && controllerBindings->m_TransformFlags != 0;
    const bool avatarBound = avatarBindings != nullptr && avatarBindings->m_Flags != 0;
    if (!controllerBound && !avatarBound)
        return true;
    // Inside another animator's hierarchy its job may write these transforms.
    for (const Transform* t = &root;;)
    {
        // Looking up an unresolved link writes to it, so the climb gives up before GetParent would
        // do that.
        if (!t->IsParentResolved())
            return false;
        const Transform* parent = t->GetParent();
        if (parent == nullptr)
            break;
        if (parent->WantsTransformChanged())
            return false;
        t = parent;
    }
    // Gathering and marking are kept apart so that a refusal late in the walk leaves no transform
    // half announced.
    QuietMarks marks;
    if (!QuietlyAnnounceable(root, marks))
        return false;
    if (marks.overflow)
    {
        MarkPendingChangesSent(root);
        return true;
    }
    // The marked subtrees are disjoint, and marking sends nothing: their order is free.
    for (uint32_t i = 0; i < marks.count; ++i)
        marks.at[i]->MarkChangedWithoutMessages();
    return true;
}

namespace
{
// The walk shared by the float and reference write-backs: each change of target awakens the
// previous changed target once; stops as soon as the bindings are released.
template<class Value, class Write>
bool WriteBoundValues(const ControllerBindings& bindings, const BoundCurve* array, uint64_t count, const Value* source, uint32_t sourceCount,
                      Write write)
{
    // Has to exist before the first write, since that write may already release the bindings.
    BindingWriteGuard guard(bindings);
    // Used for comparison only. The object itself is found again by its id, because it may be
    // destroyed before its turn to be awakened comes.
    const Object* lastChanged = nullptr;
    int lastChangedID = 0;
    for (uint64_t i = 0; i < count && i < sourceCount; ++i)
    {
        // Read afresh: a write may have run a deletion that cleared this record.
        const BoundCurve bound = array[i];
        if (bound.bindingType == kBoundUnbound)
            continue;
        const bool changed = write(bound, source[i]);
        // Tested straight after the write and before array is read again; a released record has
        // already freed it.
        if (guard.released)
            return false;
        // Runs of changes on one target are joined. Targets A, A, B awaken A once on reaching B,
        // and B after the loop. The order A, B, A awakens A twice.
        if (!changed || bound.target == lastChanged)
            continue;
        if (lastChanged != nullptr)
        {
            AwakeChangedTarget(lastChangedID);
            // Awakening runs code outside this walk too, so the bindings may be gone after it just
            // as after a write.
            if (guard.released)
                return false;
        }
        lastChanged = bound.target;
        lastChangedID = bound.target != nullptr ? bound.target->GetInstanceID() : 0;
    }
    if (lastChanged != nullptr)
        AwakeChangedTarget(lastChangedID);
    // The last awakening may have released the bindings as well, so the flag is read once more for
    // the result.
    return !guard.released;
}
} // namespace

// False means that the bindings were released during the walk. The caller must then drop its
// reference and not go on to other write-backs with it.
bool WriteBoundFloatValues(const ControllerBindings& bindings, const ValueArray& values)
{
    return WriteBoundValues(bindings, bindings.m_FloatBindings, bindings.m_FloatCount, values.m_FloatValues.Get(), values.m_FloatCount,
                            [](const BoundCurve& bound, float value) { return SetBoundFloatValue(bound, value); });
}

// References are carried as integers, so they come from the integer section of the values. The
// result means the same as for the floats.
bool WriteBoundPPtrValues(const ControllerBindings& bindings, const ValueArray& values)
{
    return WriteBoundValues(bindings, bindings.m_PPtrBindings, bindings.m_PPtrCount, values.m_IntValues.Get(), values.m_IntCount,
                            [](const BoundCurve& bound, int32_t value) { return SetBoundPPtrValue(bound, value); });
}
