#pragma once
// An animator's bindings to the objects of its own hierarchy: the avatar's skeleton nodes and
// exposed transforms (AvatarBindings), and every value of the controller's shared binding set
// (ControllerBindings with its value layout and defaults), built from one walk of the
// hierarchy; and the write-back of evaluated values to transforms, fields and references.
// Two modes: with a transform hierarchy every animated transform is real; without one only
// the root's exposed children are, and transform curves drive the avatar skeleton pose.
// Records come from the animator's allocator; targets deleted meanwhile are forgotten.
#include <cstddef>
#include <cstdint>
#include <vector>
#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animator/AnimatorRecords.h"
#include "Runtime/Animator/ControllerEvaluation.h"
#include "Runtime/Animator/Bindings/AnimationSetBindings.h"
#include "Runtime/Memory/DynamicArray.h"

class Transform;

// One transform met by the hierarchy walk. index: with a hierarchy the avatar-skeleton node of
// the path, without one the position of the path in the avatar's name identifiers; -1 for none.
struct HierarchyEntry
{
    uint32_t pathHash = 0;
    Transform* transform = nullptr;
    int32_t index = -1;
    // The entry of the transform's parent; -1 for the walk's root.
    int32_t parent = -1;
};

// The first index of each identifier (path hashes of a walk, skeleton node identifiers): an
// open-addressing table, so that the bindings' look-ups cost one probe or two each.
class FirstIndexTable
{
public:
    // ids: count identifiers, stride bytes apart. False when an identifier repeats.
    bool Build(const uint32_t* ids, uint32_t count, size_t stride);
    // -1 when no entry has the identifier.
    int32_t Find(uint32_t id) const
    {
        if (m_Slots.empty())
            return -1;
        for (uint32_t s = Start(id);; s = (s + 1) & m_Mask)
        {
            const Slot& slot = m_Slots[s];
            if (slot.indexPlusOne == 0)
                return -1;
            if (slot.id == id)
                return int32_t(slot.indexPlusOne - 1);
        }
    }

private:
    struct Slot
    {
        uint32_t id;
        uint32_t indexPlusOne;
    };
    uint32_t Start(uint32_t id) const { return (id * 0x9E3779B1u) >> 7 & m_Mask; }
    std::vector<Slot> m_Slots;
    uint32_t m_Mask = 0;
};

// One walk of a hierarchy (with a hierarchy, for one avatar) and its look-up by path: the
// animator's root search makes it once and both bindings read it instead of walking again.
struct HierarchyPaths
{
    // Walks from root, replacing what was held.
    void Collect(Transform& root, const stridex::animation::AvatarConstant& avatar);
    // Collected from this root for this avatar.
    bool IsFrom(const Transform& from, const stridex::animation::AvatarConstant& forAvatar) const
    {
        return root == &from && avatar == &forAvatar;
    }
    // -1 when no transform has the path; the first in walk order otherwise.
    int32_t Find(uint32_t hash) const { return table.Find(hash); }

    DynamicArray<HierarchyEntry> entries{kMemTempAlloc};
    FirstIndexTable table;
    // Two entries share a path hash (same names, or a collision).
    bool repeatedPaths = false;
    const Transform* root = nullptr;
    const stridex::animation::AvatarConstant* avatar = nullptr;
};

struct ExposedTransform
{
    Transform* transform = nullptr;
    int32_t nameIndex = -1;
    int32_t skeletonNode = -1;
};

struct AvatarBindings
{
    uint32_t m_NodeCount = 0;
    // One per avatar-skeleton node, null where unbound.
    Transform** m_NodeTransforms = nullptr;
    // 3 when a node is bound, else 0.
    uint32_t m_Flags = 0;
    uint64_t m_ExposedCount = 0;
    ExposedTransform* m_Exposed = nullptr;
};

// What the controller evaluation reads of the bindings (the defaults, the per-node
// {position, rotation, scale} value indices, -1 where no binding drives that part and null
// when the avatar skeleton has no nodes, the per-layer root-motion flags and the constants),
// and what the bindings own besides: the animator's value layout, the set's values less the
// dropped constant transforms.
struct AnimatorControllerBindingData : stridex::animation::ControllerBindingData
{
    stridex::ValueArrayConstant* m_Values = nullptr;
    uint32_t m_NodeCount = 0;
    uint32_t m_LayerCount = 0;
};

// One bound transform of the pose write, with the index of its position, rotation and scale
// among the values of each kind (-1 where no binding drives that part).
struct BoundTransformPose
{
    Transform* transform = nullptr;
    int32_t parts[3] = {-1, -1, -1};
};

struct ControllerBindings
{
    // Kept transform bindings (kind 1, 2, 3; target the Transform, null when unbound).
    uint64_t m_TransformCount = 0;
    BoundCurve* m_TransformBindings = nullptr;
    // The same writes, one entry per transform (a pose write then reads a third of the lines):
    // null when the bindings cannot be read that way (a transform's parts out of order or
    // repeated, rect transforms). Deleted targets are null entries.
    uint64_t m_PoseCount = 0;
    BoundTransformPose* m_Poses = nullptr;
    uint64_t m_FloatCount = 0;
    BoundCurve* m_FloatBindings = nullptr;
    uint64_t m_PPtrCount = 0;
    BoundCurve* m_PPtrBindings = nullptr;
    // 0 when no transform is bound, 3 when one is, 11 when a bound one is a scale.
    uint32_t m_TransformFlags = 0;
    bool m_HasRectTransform = false;
    AnimatorControllerBindingData* m_Data = nullptr;
    // Dropping was allowed and kept exactly the animated transform bindings.
    bool m_ConstantsAllDropped = false;
    // Index among the set's bindings of that kind of the one on the walk's root; -1 for none.
    int32_t m_RootPositionIndex = -1;
    int32_t m_RootRotationIndex = -1;
    int32_t m_RootScaleIndex = -1;
};

// Pre-order from root (children in order), root first with path hash 0.
void CollectHierarchyPaths(Transform& root, uint32_t runningPathState, DynamicArray<HierarchyEntry>& entries,
                           const stridex::animation::AvatarConstant& avatar, bool withHierarchy);

// paths: a walk already made (used when it is from root for avatar), else null.
AvatarBindings* CreateAvatarBindings(Transform& root, const stridex::animation::AvatarConstant& avatar, stridex::memory::Allocator& allocator,
                                     const HierarchyPaths* paths = nullptr);
AvatarBindings* CreateExposedAvatarBindings(Transform& root, const stridex::animation::AvatarConstant& avatar,
                                            stridex::memory::Allocator& allocator);
void DestroyAvatarBindings(AvatarBindings* bindings, stridex::memory::Allocator& allocator);

// allowDropping is the animator's m_AllowConstantClipSamplingOptimization.
ControllerBindings* CreateControllerBindings(const AnimationSetBindings& set, Transform& root, const stridex::animation::AvatarConstant& avatar,
                                             const stridex::animation::ControllerConstant& controller, bool allowDropping,
                                             stridex::memory::Allocator& allocator, const HierarchyPaths* paths = nullptr);
ControllerBindings* CreateControllerBindingsWithoutHierarchy(const AnimationSetBindings& set, Transform& root,
                                                             const stridex::animation::AvatarConstant& avatar,
                                                             const stridex::animation::ControllerConstant& controller, bool allowDropping,
                                                             stridex::memory::Allocator& allocator);
void DestroyControllerBindings(ControllerBindings* bindings, stridex::memory::Allocator& allocator);

// Pose-writing job: the kept transform bindings but skip (the animator's own transform).
// Stores locals and pending change bits only; announces nothing. fetched: the caller ran
// FetchTransformBindingsAhead for it already.
void WriteTransformBindings(const ControllerBindings& bindings, const stridex::ValueArray& values, const Transform* skip, bool fetched = false);
// Asks for the lines WriteTransformBindings and the change walk after it read, ahead of them
// (a job that has other work first lets them arrive meanwhile). Reads and writes nothing else.
void FetchTransformBindingsAhead(const ControllerBindings& bindings, const Transform* skip);
// Pose-writing job, human avatars with a hierarchy: nodes from 1 on.
void WriteAvatarSkeletonToTransforms(const AvatarBindings& bindings, const stridex::skeleton::SkeletonPose& pose);
// Main thread, without a hierarchy: world position and rotation of each exposed transform.
void WriteExposedTransforms(const AvatarBindings& bindings, const stridex::skeleton::SkeletonPose& pose);
bool HasRootTransformBindings(const ControllerBindings& bindings);
// Main thread: the root's values onto transform, then its pending changes are sent.
void WriteRootTransformValues(const ControllerBindings& bindings, const stridex::ValueArray& values, Transform& transform);
// Main thread: the root's pending changes when anything is bound.
void SendBindingTransformChanges(Transform& root, const ControllerBindings* controllerBindings, const AvatarBindings* avatarBindings);
// Any thread, for an animator whose job writes its hierarchy: what SendBindingTransformChanges
// would do, when that sends no message and touches nothing another animator's job may write.
// False, changing nothing, otherwise: the main thread then announces.
bool SendBindingTransformChangesQuietly(Transform& root, const ControllerBindings* controllerBindings, const AvatarBindings* avatarBindings);

// Main thread. A write may run script code (activity, behaviour enabling) that releases the
// animator's bindings; the walk then stops at once and the result is false: the caller must
// not touch bindings, values or anything else of the released set afterwards.
bool WriteBoundFloatValues(const ControllerBindings& bindings, const stridex::ValueArray& values);
bool WriteBoundPPtrValues(const ControllerBindings& bindings, const stridex::ValueArray& values);
