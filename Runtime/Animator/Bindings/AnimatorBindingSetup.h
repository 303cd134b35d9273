#pragma once
// Building and releasing an animator's evaluation set: the runtime records of its avatar and
// controller, in a fixed order from its allocator, the bindings onto its hierarchy, and the
// search for the transform that stands for the avatar's root (the candidate under which most
// skeleton node paths match, by CRC-32 of the names). The Animator resolves its avatar and
// controller, keeps the user lists and sends its events; these functions do the rest.
#include <cstdint>
#include "Runtime/Animator/AnimatorRecords.h"
#include "Runtime/Animator/ChainedAllocator.h"
#include "Runtime/Animator/Bindings/AnimationSetBindings.h"
#include "Runtime/Animator/Bindings/AnimatorBindings.h"

class Transform;

struct AnimatorEvaluationData
{
    // The avatar's constant, or the default constant owned by the animator (m_OwnsAvatarConstant).
    const stridex::animation::AvatarConstant* m_AvatarConstant = nullptr;
    stridex::animation::AvatarInput* m_AvatarInput = nullptr;
    stridex::animation::AvatarOutput* m_AvatarOutput = nullptr;
    // Holds the ControllerMemory in m_ControllerMemory.
    stridex::animation::AvatarMemory* m_AvatarMemory = nullptr;
    // Holds the ControllerWorkspace.
    stridex::animation::AvatarWorkspace* m_AvatarWorkspace = nullptr;
    const stridex::animation::ControllerConstant* m_ControllerConstant = nullptr;
    stridex::animation::AnimationSetMemory* m_AnimationSetMemory = nullptr;
    ControllerBindings* m_ControllerBindings = nullptr;
    AvatarBindings* m_AvatarBindings = nullptr;
    const AnimationSetBindings* m_ClipBindings = nullptr;
    bool m_OwnsAvatarConstant = false;
    // Every record above comes from this chain of blocks, taken from the animator's allocator
    // on the first initialization and freed as one by the release.
    stridex::memory::ChainedAllocator* m_RecordArena = nullptr;
    // Phase 2's last pose write: the main thread allows the job to announce the transform
    // changes itself (m_ChangesAnnounceAllowed), the job answers whether it did.
    bool m_ChangesAnnounceAllowed = false;
    bool m_ChangesAnnounced = false;
    // Asked of every animator every frame, kept here beside the pointers rather than read
    // from records elsewhere: a ControllerMemory exists, the avatar is human, the controller
    // bindings hold float or reference values.
    bool m_ControllerMemoryReady = false;
    bool m_HumanAvatar = false;
    bool m_HasValueBindings = false;
    // Phase 1's job read the root transform's world pose for the root motion step
    // (m_StagedRootReady) when that step has nothing else to do; the update stores it in the
    // avatar memory where the step would have.
    bool m_StagedRootReady = false;
    stridex::xform m_StagedRootX;
    // The root transform the pose was read from.
    Transform* m_StagedRootTransform = nullptr;
    // Where the records of the last block of m_RecordArena lie (the controller half's, which
    // every frame reads), and, when the chain has more blocks, those of its first (the avatar
    // half's and the bindings, read every frame too): the update fetches both ahead of the
    // animator's jobs.
    const uint8_t* m_RecentRecords = nullptr;
    uint32_t m_RecentRecordsSize = 0;
    const uint8_t* m_FirstRecords = nullptr;
    uint32_t m_FirstRecordsSize = 0;
    // Of the first 8 KB of each of those ranges, in 64-byte lines from the line of its start,
    // the lines a frame reads while each layer plays one clip outside transitions: the clip
    // slots', layer's, start and stop values and the transitions' blending values (and the
    // bindings' part list, which the pose table stands in for) are left out. m_FetchAllRecords:
    // the last evaluation played more than that, so the whole ranges are fetched. Written by
    // the animator's own job and read by the thread fetching ahead: relaxed atomic accesses.
    uint64_t m_RecentLines[2] = {~uint64_t(0), ~uint64_t(0)};
    uint64_t m_FirstLines[2] = {~uint64_t(0), ~uint64_t(0)};
    uint8_t m_FetchAllRecords = 1;

    // A ControllerMemory exists (the animator is initialized).
    bool HasControllerMemory() const { return m_ControllerMemoryReady; }
};

// The transform among start and its descendants (pre-order) under which most skeleton nodes
// match (with a hierarchy: node paths; without: names of direct children against the name
// identifiers); the first of equal scores; null when nothing matches.
Transform* FindAvatarRoot(const stridex::skeleton::Skeleton& skeleton, const uint32_t* nameIDs, uint32_t nameIDCount, Transform& start,
                          bool hasTransformHierarchy);
// The root rule of an animator whose avatar constant is avatar (null without avatar): the
// found root when the constant has a skeleton and a root is found, else start. rootPaths (with
// a hierarchy): the search may leave there the walk from the root it found, for both halves
// below to read; it is left empty otherwise.
Transform& SelectAvatarRoot(const stridex::animation::AvatarConstant* avatar, Transform& start, bool hasTransformHierarchy,
                            HierarchyPaths* rootPaths = nullptr);

// The avatar half: a default constant when avatar is null, the avatar records, the avatar
// bindings on root and the avatar memory's pose from the animator's own transform. rootPaths:
// the root search's walk, read when it is from root (both halves).
void InitializeAvatarData(AnimatorEvaluationData& data, const stridex::animation::AvatarConstant* avatar, Transform& ownTransform,
                          Transform& root, bool hasTransformHierarchy, stridex::memory::Allocator& allocator,
                          const HierarchyPaths* rootPaths = nullptr);
// The controller half, after InitializeAvatarData: bindings on root, the controller memory and
// workspaces from the bindings' value layout, the output values and the layers' goto requests.
void InitializeControllerData(AnimatorEvaluationData& data, const stridex::animation::ControllerConstant& controller,
                              const AnimationSetBindings& clipBindings, Transform& root, bool hasTransformHierarchy,
                              bool allowConstantClipSamplingOptimization, stridex::memory::Allocator& allocator,
                              const HierarchyPaths* rootPaths = nullptr);
// Frees everything in release order and nulls every pointer; a second call does nothing. The
// animator sends its clear event before and disconnects its user nodes after.
void ReleaseAnimatorEvaluationData(AnimatorEvaluationData& data, stridex::memory::Allocator& allocator);
