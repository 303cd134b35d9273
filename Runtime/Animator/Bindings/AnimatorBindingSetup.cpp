#include "Runtime/Animator/Bindings/AnimatorBindingSetup.h"
#include <algorithm>
#include <new>
#include <vector>
#include "Runtime/Animator/Bindings/AnimationPathHash.h"
#include "Runtime/Animator/NameKeys.h"
#include "Runtime/Animator/RecordAllocation.h"
#include "Runtime/Animator/ValueArray.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"

using namespace stridex;
using namespace stridex::animation;

namespace
{
const char* RootSearchName(const Transform& transform)
{
    const GameObject* gameObject = transform.GetGameObject();
    const char* name = gameObject != nullptr ? gameObject->GetName() : nullptr;
    return name != nullptr ? name : "";
}

// The children of each skeleton node in node order. Only nodes after their parent count, so a
// node listed as its own parent (or any parent loop) cannot send the match walk round forever.
struct SkeletonChildren
{
    // One buffer for the list starts (count + 1 of them), the children and the reach flags.
    explicit SkeletonChildren(const skeleton::Skeleton& skeleton) : buffer(size_t(skeleton.m_Count) * 3 + 1, 0)
    {
        const uint32_t count = skeleton.m_Count;
        first = buffer.data();
        children = first + count + 1;
        uint32_t* reached = children + count;
        for (uint32_t j = 0; j < count; ++j)
        {
            const int32_t parent = skeleton.m_Node[j].m_ParentId;
            if (parent >= 0 && uint32_t(parent) < j)
            {
                ++first[size_t(parent) + 1];
                // Parents come first, so node 0's descendants are known in one pass.
                if (parent == 0 || reached[parent] != 0)
                {
                    reached[j] = 1;
                    ++reachable;
                }
            }
        }
        for (uint32_t p = 0; p < count; ++p)
            first[p + 1] += first[p];
        // Each list filled through its start, which ends at the next list's start; moved back after.
        for (uint32_t j = 0; j < count; ++j)
        {
            const int32_t parent = skeleton.m_Node[j].m_ParentId;
            if (parent >= 0 && uint32_t(parent) < j)
                children[first[size_t(parent)]++] = j;
        }
        for (uint32_t p = count; p > 0; --p)
            first[p] = first[p - 1];
        first[0] = 0;
    }
    std::vector<uint32_t> buffer;
    uint32_t* first = nullptr;
    uint32_t* children = nullptr;
    // Nodes below node 0.
    uint32_t reachable = 0;
};

// The child of transform whose path continues running to id, trying children from start on
// (siblings stored in skeleton order match at once); its running hash goes to childRunning.
Transform* FindChildByPathHash(const Transform& transform, uint32_t running, uint32_t id, uint32_t start, uint32_t& childRunning)
{
    const int count = transform.GetChildCount();
    if (count <= 0)
        return nullptr;
    // One division for the first child tried, a wrap after it.
    uint32_t index = start < uint32_t(count) ? start : start % uint32_t(count);
    for (int i = 0; i < count; ++i, index = index + 1 == uint32_t(count) ? 0 : index + 1)
    {
        Transform* child = transform.GetChild(int(index));
        if (child == nullptr)
            continue;
        const uint32_t r = AppendPathHash(running, RootSearchName(*child));
        if (FinishPathHash(r) == id)
        {
            childRunning = r;
            return child;
        }
    }
    return nullptr;
}

// Skeleton nodes matched below candidate standing for node 0. An explicit stack: skeletons may
// be deeper than recursion allows.
uint32_t CountMatchingDescendants(Transform& candidate, const skeleton::Skeleton& skeleton, const SkeletonChildren& tree)
{
    struct Level
    {
        uint32_t node;
        Transform* transform;
        uint32_t running;
        uint32_t next;    // position in the node's child list
        uint32_t matched; // children of the node matched so far
    };
    if (skeleton.m_Count == 0)
        return 0;
    uint32_t total = 0;
    // At most one level per node: one allocation for the whole walk.
    std::vector<Level> stack;
    stack.reserve(skeleton.m_Count);
    stack.push_back({0, &candidate, kPathHashStart, tree.first[0], 0});
    while (!stack.empty())
    {
        Level& level = stack.back();
        if (level.next >= tree.first[level.node + 1])
        {
            stack.pop_back();
            continue;
        }
        const uint32_t j = tree.children[level.next++];
        if (j >= skeleton.m_IDCount)
            continue;
        uint32_t childRunning = 0;
        Transform* child = FindChildByPathHash(*level.transform, level.running, skeleton.m_ID[j], level.matched, childRunning);
        if (child == nullptr)
            continue;
        ++level.matched;
        ++total;
        stack.push_back({j, child, childRunning, tree.first[j], 0});
    }
    return total;
}

uint32_t CountMatchingChildNames(const Transform& candidate, const skeleton::Skeleton& skeleton, const uint32_t* nameIDs, uint32_t nameIDCount)
{
    const uint32_t nodes = skeleton.m_Count < nameIDCount ? skeleton.m_Count : nameIDCount;
    uint32_t total = 0;
    for (int c = 0; c < candidate.GetChildCount(); ++c)
    {
        const Transform* child = candidate.GetChild(c);
        if (child == nullptr)
            continue;
        const uint32_t hash = stridex::ComputeCRC32(RootSearchName(*child));
        for (uint32_t i = 0; i < nodes; ++i)
            total += nameIDs[i] == hash ? 1 : 0;
    }
    return total;
}

// The animator's records are many small blocks made and freed together: one chain holds them.
const size_t kRecordArenaBlockSize = 8192;

// Without memory for the chain itself the records come from the animator's allocator.
memory::Allocator& RecordArena(AnimatorEvaluationData& data, memory::Allocator& allocator)
{
    if (data.m_RecordArena == nullptr && data.m_AvatarMemory == nullptr)
        if (void* memory = allocator.Allocate(sizeof(memory::ChainedAllocator), alignof(memory::ChainedAllocator)))
            data.m_RecordArena = new (memory) memory::ChainedAllocator(kRecordArenaBlockSize);
    if (data.m_RecordArena != nullptr)
        return *data.m_RecordArena;
    return allocator;
}

// Whether start itself matches every skeleton node reachable from node 0, told from the walk
// from start alone. With no path repeated below start each node's path names at most one
// transform, and the search's child-by-child match finds exactly that one when its parent is
// the transform of the node's parent: the same count, without hashing the hierarchy again.
// False when a path repeats (the search's sibling order decides then) or a node is missed.
bool StartMatchesAllNodes(const skeleton::Skeleton& skeleton, const HierarchyPaths& paths)
{
    if (paths.repeatedPaths)
        return false;
    const uint32_t count = skeleton.m_Count;
    // The walk entry of each matched node (node 0 is start, entry 0); -1 where unmatched.
    std::vector<int32_t> matched(count, -1);
    if (count != 0)
        matched[0] = 0;
    for (uint32_t j = 1; j < count; ++j)
    {
        const int32_t parent = skeleton.m_Node[j].m_ParentId;
        // Nodes the search never reaches count for neither side.
        if (parent < 0 || uint32_t(parent) >= j)
            continue;
        // An unmatched parent is one the search never reaches: a reachable one unmatched has
        // ended the check already.
        if (matched[size_t(parent)] < 0)
            continue;
        const int32_t entry = j < skeleton.m_IDCount ? paths.Find(skeleton.m_ID[j]) : -1;
        if (entry < 0 || paths.entries[size_t(entry)].parent != matched[size_t(parent)])
            return false;
        matched[j] = entry;
    }
    return true;
}

void CollectCandidates(Transform& start, std::vector<Transform*>& out)
{
    std::vector<Transform*> stack;
    stack.push_back(&start);
    while (!stack.empty())
    {
        Transform* transform = stack.back();
        stack.pop_back();
        out.push_back(transform);
        for (int c = transform->GetChildCount() - 1; c >= 0; --c)
            if (Transform* child = transform->GetChild(c))
                stack.push_back(child);
    }
}
} // namespace

Transform* FindAvatarRoot(const skeleton::Skeleton& skeleton, const uint32_t* nameIDs, uint32_t nameIDCount, Transform& start,
                          bool hasTransformHierarchy)
{
    if (!hasTransformHierarchy)
    {
        std::vector<Transform*> candidates;
        candidates.reserve(size_t(skeleton.m_Count) * 2);
        CollectCandidates(start, candidates);
        Transform* best = nullptr;
        uint32_t bestScore = 0;
        for (size_t i = 0; i < candidates.size(); ++i)
        {
            const uint32_t score = CountMatchingChildNames(*candidates[i], skeleton, nameIDs, nameIDCount);
            if (score > bestScore)
                bestScore = score, best = candidates[i];
            // No later candidate has enough descendants left to do better.
            if (bestScore >= candidates.size() - i - 1)
                break;
        }
        return best;
    }

    const SkeletonChildren tree(skeleton);
    // The most any candidate can match: every node reachable from node 0. A candidate that
    // scores it ends the search at once, before the rest of the hierarchy is even listed.
    const uint32_t reachable = tree.reachable;
    // Candidates in pre-order, taken as they come; the count of those left is worked out only
    // when a candidate falls short of the most.
    std::vector<Transform*> pending;
    pending.push_back(&start);
    size_t total = 0;
    size_t index = 0;
    Transform* best = nullptr;
    uint32_t bestScore = 0;
    while (!pending.empty())
    {
        Transform* candidate = pending.back();
        pending.pop_back();
        for (int c = candidate->GetChildCount() - 1; c >= 0; --c)
            if (Transform* child = candidate->GetChild(c))
                pending.push_back(child);
        const uint32_t score = CountMatchingDescendants(*candidate, skeleton, tree);
        if (score > bestScore)
            bestScore = score, best = candidate;
        if (bestScore >= reachable)
            break;
        if (total == 0)
        {
            std::vector<Transform*> all;
            CollectCandidates(start, all);
            total = all.size();
        }
        // No later candidate has enough descendants left to do better.
        if (bestScore >= total - index - 1)
            break;
        ++index;
    }
    return best;
}

Transform& SelectAvatarRoot(const AvatarConstant* avatar, Transform& start, bool hasTransformHierarchy, HierarchyPaths* rootPaths)
{
    if (avatar == nullptr || avatar->m_AvatarSkeleton.IsNull())
        return start;
    if (rootPaths != nullptr && hasTransformHierarchy)
    {
        // The usual case, an animator on its skeleton's root, is settled by the one walk the
        // bindings need anyway; any other case takes the full search.
        rootPaths->Collect(start, *avatar);
        if (StartMatchesAllNodes(*avatar->m_AvatarSkeleton, *rootPaths))
            return start;
        *rootPaths = HierarchyPaths();
    }
    const uint32_t* nameIDs = avatar->m_SkeletonNameIDArray.IsNull() ? nullptr : avatar->m_SkeletonNameIDArray.Get();
    const uint32_t nameIDCount = nameIDs != nullptr ? avatar->m_SkeletonNameIDCount : 0;
    Transform* found = FindAvatarRoot(*avatar->m_AvatarSkeleton, nameIDs, nameIDCount, start, hasTransformHierarchy);
    return found != nullptr ? *found : start;
}

void InitializeAvatarData(AnimatorEvaluationData& data, const AvatarConstant* avatar, Transform& ownTransform, Transform& root,
                          bool hasTransformHierarchy, memory::Allocator& animatorAllocator, const HierarchyPaths* rootPaths)
{
    memory::Allocator& allocator = RecordArena(data, animatorAllocator);
    if (avatar == nullptr)
    {
        avatar = CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, xform(), allocator);
        data.m_OwnsAvatarConstant = true;
    }
    data.m_AvatarConstant = avatar;
    data.m_HumanAvatar = avatar->IsHuman();
    data.m_AvatarMemory = CreateAvatarMemory(*avatar, allocator);
    data.m_AvatarInput = CreateAvatarInput(*avatar, allocator);
    data.m_AvatarWorkspace = CreateAvatarWorkspace(*avatar, allocator);
    data.m_AvatarOutput = CreateAvatarOutput(*avatar, hasTransformHierarchy, allocator);
    data.m_AvatarBindings = hasTransformHierarchy ? CreateAvatarBindings(root, *avatar, allocator, rootPaths) : CreateExposedAvatarBindings(root, *avatar, allocator);

    const Vector3f position = ownTransform.GetPosition();
    const Quaternionf rotation = ownTransform.GetRotation();
    const Vector3f scale = ownTransform.GetLossyScale();
    xform& x = data.m_AvatarMemory->m_AvatarX;
    x.t = {position.x, position.y, position.z, 0.0f};
    x.q = {rotation.x, rotation.y, rotation.z, rotation.w};
    x.s = {scale.x, scale.y, scale.z, 1.0f};
}

namespace
{
// Takes the lines wholly inside [begin, end) out of a range's line set (start: the range's
// first byte; the set's line 0 is the line holding it).
void LeaveLinesOut(uint64_t* lines, const uint8_t* start, uint32_t size, const void* begin, const void* end)
{
    const uintptr_t base = reinterpret_cast<uintptr_t>(start) & ~uintptr_t(63);
    const uintptr_t from = reinterpret_cast<uintptr_t>(begin), to = reinterpret_cast<uintptr_t>(end);
    if (start == nullptr || from < base || to > reinterpret_cast<uintptr_t>(start) + size || from >= to)
        return;
    for (uintptr_t line = (from - base + 63) / 64; line < (to - base) / 64 && line < 128; ++line)
        lines[line / 64] &= ~(uint64_t(1) << (line % 64));
}

void LeaveOut(AnimatorEvaluationData& data, const void* begin, size_t size)
{
    const uint8_t* end = static_cast<const uint8_t*>(begin) + size;
    LeaveLinesOut(data.m_RecentLines, data.m_RecentRecords, data.m_RecentRecordsSize, begin, end);
    LeaveLinesOut(data.m_FirstLines, data.m_FirstRecords, data.m_FirstRecordsSize, begin, end);
}

// A value array's record and its sections, which lie together after it.
void LeaveOutValueArray(AnimatorEvaluationData& data, const ValueArray* values)
{
    if (values == nullptr)
        return;
    const uint8_t* end = reinterpret_cast<const uint8_t*>(values + 1);
    const auto extend = [&end](const void* section, size_t bytes) {
        if (section != nullptr && bytes != 0)
            end = std::max(end, static_cast<const uint8_t*>(section) + bytes);
    };
    extend(values->m_BoolValues.Get(), values->m_BoolCount * sizeof(bool));
    extend(values->m_IntValues.Get(), values->m_IntCount * sizeof(int32_t));
    extend(values->m_FloatValues.Get(), values->m_FloatCount * sizeof(float));
    extend(values->m_PositionValues.Get(), values->m_PositionCount * sizeof(float4));
    extend(values->m_QuaternionValues.Get(), values->m_QuaternionCount * sizeof(float4));
    extend(values->m_ScaleValues.Get(), values->m_ScaleCount * sizeof(float4));
    LeaveOut(data, values, size_t(end - reinterpret_cast<const uint8_t*>(values)));
}

// The lines to fetch ahead (see m_RecentLines): every line of the two ranges but those of
// records a frame with one clip per layer outside transitions does not read. The records
// left out are still read when needed; only their fetch ahead is skipped.
void SelectRecordLinesToFetch(AnimatorEvaluationData& data, const ControllerConstant& controller, const AnimationSet& animationSet)
{
    data.m_RecentLines[0] = data.m_RecentLines[1] = data.m_FirstLines[0] = data.m_FirstLines[1] = ~uint64_t(0);
    data.m_FetchAllRecords = 0;
    if (const ControllerBindings* bindings = data.m_ControllerBindings; bindings != nullptr && bindings->m_Poses != nullptr)
        LeaveOut(data, bindings->m_TransformBindings, bindings->m_TransformCount * sizeof(BoundCurve));
    const ControllerWorkspace* workspace = data.m_AvatarWorkspace->m_ControllerWorkspace;
    if (workspace == nullptr)
        return;
    // Layer 0's one clip goes straight into the output; a later layer's goes through slot 0
    // and the layer's values.
    const bool oneLayer = controller.m_LayerCount == 1;
    if (const LayerClipWorkspace* slots = workspace->m_LayerClipWorkspace; slots != nullptr && slots->m_Values != nullptr)
        for (uint32_t i = oneLayer ? 0 : 1; i < slots->m_SlotCount; ++i)
            LeaveOutValueArray(data, slots->m_Values[i]);
    if (oneLayer)
        LeaveOutValueArray(data, workspace->m_LayerValues.Get());
    // Start and stop values serve additive layers and loop-blended clips.
    bool startStop = false;
    for (uint32_t l = 0; l < controller.m_LayerCount; ++l)
        startStop = startStop || controller.m_LayerArray[l]->m_LayerBlendingMode == 1;
    for (uint32_t c = 0; c < animationSet.m_ClipCount; ++c)
    {
        const ClipMuscleConstant* clip = animationSet.m_Clips[c].m_Clip;
        startStop = startStop || (clip != nullptr && clip->m_LoopTime && clip->m_LoopBlend);
    }
    if (!startStop)
    {
        LeaveOutValueArray(data, workspace->m_ClipStartValues);
        LeaveOutValueArray(data, workspace->m_ClipStopValues);
    }
    const ControllerMemory* memory = data.m_AvatarMemory->m_ControllerMemory.Get();
    if (memory != nullptr && !memory->m_InteruptedTransitionsBlendingStateArray.IsNull())
        for (uint32_t l = 0; l < memory->m_LayerCount; ++l)
            LeaveOutValueArray(data, memory->m_InteruptedTransitionsBlendingStateArray[l].m_DynamicValuesBlending.Get());
}
} // namespace

void InitializeControllerData(AnimatorEvaluationData& data, const ControllerConstant& controller, const AnimationSetBindings& clipBindings,
                              Transform& root, bool hasTransformHierarchy, bool allowConstantClipSamplingOptimization,
                              memory::Allocator& animatorAllocator, const HierarchyPaths* rootPaths)
{
    if (data.m_AvatarConstant == nullptr || clipBindings.m_AnimationSet == nullptr)
        return;
    memory::Allocator& allocator = RecordArena(data, animatorAllocator);
    const AvatarConstant& avatar = *data.m_AvatarConstant;
    const AnimationSet& animationSet = *clipBindings.m_AnimationSet;
    data.m_ControllerConstant = &controller;
    data.m_ClipBindings = &clipBindings;
    data.m_ControllerBindings = hasTransformHierarchy
                                    ? CreateControllerBindings(clipBindings, root, avatar, controller, allowConstantClipSamplingOptimization, allocator,
                                                               rootPaths)
                                    : CreateControllerBindingsWithoutHierarchy(clipBindings, root, avatar, controller,
                                                                               allowConstantClipSamplingOptimization, allocator);
    // Every value array and mask of the records has the bound values' layout: counted once.
    const ValueArrayLayout values = GetValueArrayLayout(*data.m_ControllerBindings->m_Data->m_Values);
    ControllerMemory* controllerMemory = CreateControllerMemory(controller, avatar, values, allocator);
    data.m_AvatarMemory->m_ControllerMemory.Set(controllerMemory);
    data.m_ControllerMemoryReady = controllerMemory != nullptr;
    data.m_HasValueBindings = data.m_ControllerBindings->m_FloatCount != 0 || data.m_ControllerBindings->m_PPtrCount != 0;
    data.m_AnimationSetMemory = CreateAnimationSetMemory(animationSet, data.m_ControllerBindings->m_ConstantsAllDropped, allocator);
    data.m_AvatarWorkspace->m_ControllerWorkspace = CreateControllerWorkspace(controller, avatar, animationSet, values, allocator);
    data.m_AvatarOutput->m_DynamicValues = CreateValueArray(values, allocator);
    data.m_AvatarInput->m_GotoStateInfos = memory::NewZeroedArray<GotoStateInfo>(allocator, controller.m_LayerCount, 4);
    if (data.m_RecordArena != nullptr && data.m_RecordArena->GetTailStart() != nullptr)
    {
        data.m_RecentRecords = data.m_RecordArena->GetTailStart();
        data.m_RecentRecordsSize = uint32_t(data.m_RecordArena->GetCurrent() - data.m_RecentRecords);
        if (data.m_RecordArena->GetBlockCount() > 1)
        {
            data.m_FirstRecords = data.m_RecordArena->GetHeadStart();
            data.m_FirstRecordsSize = uint32_t(data.m_RecordArena->GetBlockCapacity(0));
        }
        SelectRecordLinesToFetch(data, controller, animationSet);
    }
}

void ReleaseAnimatorEvaluationData(AnimatorEvaluationData& data, memory::Allocator& animatorAllocator)
{
    // The destroy functions still run for what they undo beyond memory (deletion listeners);
    // their frees into the chain do nothing, and the chain goes at the end.
    memory::Allocator& allocator = data.m_RecordArena != nullptr ? *data.m_RecordArena : animatorAllocator;
    DestroyAnimationSetMemory(data.m_AnimationSetMemory, allocator);
    DestroyControllerBindings(data.m_ControllerBindings, allocator);
    DestroyAvatarBindings(data.m_AvatarBindings, allocator);
    if (data.m_AvatarWorkspace != nullptr)
    {
        DestroyControllerWorkspace(data.m_AvatarWorkspace->m_ControllerWorkspace, allocator);
        data.m_AvatarWorkspace->m_ControllerWorkspace = nullptr;
    }
    DestroyAvatarOutput(data.m_AvatarOutput, allocator);
    DestroyAvatarInput(data.m_AvatarInput, allocator);
    if (data.m_AvatarMemory != nullptr && !data.m_AvatarMemory->m_ControllerMemory.IsNull())
        DestroyControllerMemory(data.m_AvatarMemory->m_ControllerMemory.Get(), allocator);
    DestroyAvatarMemory(data.m_AvatarMemory, allocator);
    DestroyAvatarWorkspace(data.m_AvatarWorkspace, allocator);
    if (data.m_OwnsAvatarConstant)
        DestroyAvatarConstant(const_cast<AvatarConstant*>(data.m_AvatarConstant), allocator);
    if (data.m_RecordArena != nullptr)
    {
        data.m_RecordArena->~ChainedAllocator();
        animatorAllocator.Deallocate(data.m_RecordArena);
    }
    data = AnimatorEvaluationData();
}
