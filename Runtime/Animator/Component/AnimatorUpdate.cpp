#include "Runtime/Animator/Component/AnimatorUpdate.h"
#include <algorithm>
#include <thread>
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animator/AnimatorMath.h"
#include "Runtime/Animator/AvatarPose.h"
#include "Runtime/Animator/Component/Animator.h"
#include "Runtime/Animator/Component/AnimatorController.h"
#include "Runtime/Animator/Skeleton.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Physics/Interface/RootMotionData.h"
#include "Runtime/Transform/Transform.h"

using namespace stridex;
using namespace stridex::math;
using stridex::animation::AvatarConstant;
using stridex::animation::AvatarMemory;
using stridex::animation::AvatarOutput;
using stridex::animation::ClipRecord;
using stridex::animation::ControllerConstant;
using stridex::animation::ControllerWorkspace;
using stridex::animation::MotionOutput;

namespace
{
// Bits of the game object's supported-messages mask for a script's callbacks.
const uint32_t kSupportsOnAnimatorMove = 64;
const uint32_t kSupportsOnAnimatorIK = 128;

// One listed animator, with the identifier it is checked by after script callbacks.
struct ListedAnimator
{
    Animator* animator;
    int instanceID;
    // Both phases in one group, found by the check before it: left out of phase 2's part (not
    // visible), its game object active, values to write back, and its bound controller.
    bool culled;
    bool active;
    bool valueBindings;
    const RuntimeAnimatorController* controller;
};
typedef DynamicArray<ListedAnimator> AnimatorList;

// Whether a listed animator survived the script callbacks since the list was made: while no
// object left the registry nothing needs a lookup.
class SurvivalCheck
{
public:
    SurvivalCheck() : m_Removals(GetObjectRegistryRemovalCount()) {}
    bool Alive(const ListedAnimator& entry) const
    {
        if (GetObjectRegistryRemovalCount() == m_Removals)
            return true;
        return FindObjectById(entry.instanceID) == entry.animator;
    }

private:
    uint32_t m_Removals;
};

bool HasRootMotionSource(const AvatarConstant* avatar)
{
    return avatar != nullptr && (avatar->IsHuman() || avatar->m_RootMotionBoneIndex != -1);
}

Vector3f ToVector3(const float4& v)
{
    return Vector3f(v.x, v.y, v.z);
}

Quaternionf ToQuaternion(const float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

float4 FromPosition(const Vector3f& v)
{
    return {v.x, v.y, v.z, 0.0f};
}

float4 FromQuaternion(const Quaternionf& q)
{
    return {q.x, q.y, q.z, q.w};
}

// What a job leaves to the main thread after it, per animator; a run's jobs join theirs, so the
// main thread's loops pass over whole runs that need nothing.
enum MainThreadNeeds : uint32_t
{
    kNeedsEventCheck = 1,   // the evaluation played clips (their events may be due)
    kNeedsRootMotion = 2,   // the root motion step does more than read the root's world pose
    kNeedsWriteBack = 4,    // phase 2's announcement or value write-back is left to do
    // Of the fusion checks: the two phases must stay apart, or an animator has no records yet.
    kNotFusable = 8,
    kNotReady = 16,
};

// What the jobs of one group share: the frame's times, whether phase 1's staged root poses are
// stored by the jobs, and the end of the animators whose last pose job may announce changes.
struct JobFrame
{
    float deltaTime = 0.0f;
    float unscaledDeltaTime = 0.0f;
    bool storeStagedRoot = false;
    const ListedAnimator* announceEnd = nullptr;
    // The job reads the animator's object links (the fusion check), not its records: what
    // is fetched ahead follows. Such a job also completes the list's entries (the identifier)
    // and is told of the animators without records.
    bool readsLinks = false;
};

typedef uint32_t (*AnimatorJob)(ListedAnimator& entry, const JobFrame& frame);

// A run of neighbouring animators of a list that one scheduler job takes in order.
struct AnimatorBatch
{
    ListedAnimator* first;
    size_t count;
    AnimatorJob job;
    const JobFrame* frame;
    uint32_t needs; // MainThreadNeeds of the run's animators, joined
    // Of a fusion check run, so the main thread's decision reads runs, not entries: the run's
    // bound controller (null when none), whether another one is bound in it too, and the first
    // entry active with values to write back (count when none).
    const RuntimeAnimatorController* controller;
    bool mixedControllers;
    size_t firstWriteBack;
};
typedef DynamicArray<AnimatorBatch> BatchList;

// An animator's records lie apart from its neighbours' and are read once a frame: fetched
// while the animator before runs, their misses overlap instead of stalling its job one by one.
const uint32_t kRecordsFetchedAhead = 8192;

// The lines of a range the set names (line 0: the line of start), the first 8 KB at most.
void FetchRecordLines(const uint8_t* start, uint32_t size, const uint64_t* lines)
{
    if (start == nullptr || size == 0)
        return;
    const uintptr_t base = reinterpret_cast<uintptr_t>(start) & ~uintptr_t(63);
    const uintptr_t count = std::min<uintptr_t>((reinterpret_cast<uintptr_t>(start) + std::min(size, kRecordsFetchedAhead) - base + 63) / 64, 128);
    for (uintptr_t word = 0; word * 64 < count; ++word)
    {
        uint64_t bits = lines[word];
        if (count - word * 64 < 64)
            bits &= (uint64_t(1) << (count - word * 64)) - 1;
        for (; bits != 0; bits &= bits - 1)
            __builtin_prefetch(reinterpret_cast<const char*>(base + (word * 64 + uint64_t(__builtin_ctzll(bits))) * 64));
    }
}

// The record lines a frame reads (all of them after a frame that played more than one clip
// per layer or a transition).
void FetchRecordsAhead(const Animator& animator)
{
    const AnimatorEvaluationData& data = animator.GetEvaluationData();
    if (__atomic_load_n(&data.m_FetchAllRecords, __ATOMIC_RELAXED) != 0)
    {
        const uint32_t size = std::min(data.m_RecentRecordsSize, kRecordsFetchedAhead);
        for (uint32_t offset = 0; offset < size; offset += 64)
            __builtin_prefetch(data.m_RecentRecords + offset);
        const uint32_t first = std::min(data.m_FirstRecordsSize, kRecordsFetchedAhead);
        for (uint32_t offset = 0; offset < first; offset += 64)
            __builtin_prefetch(data.m_FirstRecords + offset);
        return;
    }
    FetchRecordLines(data.m_RecentRecords, data.m_RecentRecordsSize, data.m_RecentLines);
    FetchRecordLines(data.m_FirstRecords, data.m_FirstRecordsSize, data.m_FirstLines);
}

// Whether the next frame fetches every record line ahead: this evaluation played more clips
// than there are layers, or a state machine is in a transition. A short frame (one layer, one
// clip, no transition) never does.
void NoteRecordsRead(AnimatorEvaluationData& data, bool shortFrame)
{
    if (shortFrame)
    {
        if (__atomic_load_n(&data.m_FetchAllRecords, __ATOMIC_RELAXED) != 0)
            __atomic_store_n(&data.m_FetchAllRecords, uint8_t(0), __ATOMIC_RELAXED);
        return;
    }
    const ControllerWorkspace* workspace = data.m_AvatarWorkspace->m_ControllerWorkspace;
    const stridex::animation::ControllerMemory* memory = data.m_AvatarMemory->m_ControllerMemory.Get();
    bool all = workspace == nullptr || memory == nullptr || data.m_ControllerConstant == nullptr ||
               workspace->m_ClipRecordCount > data.m_ControllerConstant->m_LayerCount;
    for (uint32_t s = 0; !all && s < memory->m_StateMachineCount; ++s)
    {
        const stridex::animation::StateMachineMemory* machine = memory->m_StateMachineMemory[s].Get();
        all = machine == nullptr || machine->m_InTransition || machine->m_InInterruptedTransition;
    }
    if (__atomic_load_n(&data.m_FetchAllRecords, __ATOMIC_RELAXED) != uint8_t(all))
        __atomic_store_n(&data.m_FetchAllRecords, uint8_t(all), __ATOMIC_RELAXED);
}

// following: the animator the thread takes after the run (its records are fetched ahead), or null.
// The check of an animator follows a chain of objects (animator, game object, its components,
// the root transform, the bindings and the avatar): asked for one animator ahead, from the
// pointers the animator holds, and the root its check found last frame, their misses overlap.
// owned: the run is this thread's, so no other thread checks the animator meanwhile (which
// resolves its game object link and stores its root); otherwise only the records' pointers,
// which no job writes, are read.
void FetchCheckedAhead(const Animator& animator, bool owned)
{
    const AnimatorEvaluationData& data = animator.GetEvaluationData();
    if (owned)
    {
        // The game object was asked for the step before (FetchGameObjectAhead): its component
        // list, where the check finds the transform, is the next link of the chain.
        if (const GameObject* gameObject = animator.GetGameObject())
        {
            __builtin_prefetch(gameObject);
            __builtin_prefetch(reinterpret_cast<const char*>(gameObject) + 64);
            if (!gameObject->GetComponentList().empty())
                __builtin_prefetch(gameObject->GetComponentList().data());
        }
        if (const Transform* root = data.m_StagedRootTransform)
        {
            __builtin_prefetch(root);
            __builtin_prefetch(&root->GetLocalRotation());
            __builtin_prefetch(reinterpret_cast<const char*>(&root->GetLocalScale()) + 12);
        }
    }
    if (data.m_ControllerBindings != nullptr)
        __builtin_prefetch(data.m_ControllerBindings);
    if (data.m_AvatarConstant != nullptr)
        __builtin_prefetch(data.m_AvatarConstant);
}

// The first link of the check's chain, a step before FetchCheckedAhead, for an animator of the
// thread's own run.
void FetchGameObjectAhead(const Animator& animator)
{
    if (const GameObject* gameObject = animator.GetGameObject())
    {
        __builtin_prefetch(gameObject);
        __builtin_prefetch(reinterpret_cast<const char*>(gameObject) + 64);
    }
}

// following: the animator the thread takes after the run (its records are fetched ahead), or null.
void RunAnimatorBatch(AnimatorBatch& batch, const ListedAnimator* following)
{
    uint32_t needs = 0;
    const bool checks = batch.frame->readsLinks;
    const RuntimeAnimatorController* controller = nullptr;
    bool mixedControllers = false;
    size_t firstWriteBack = batch.count;
    if (batch.count != 0)
    {
        __builtin_prefetch(&batch.first[0].animator->GetEvaluationData());
        if (checks)
            for (size_t a = 0; a < 3 && a < batch.count; ++a)
                __builtin_prefetch(batch.first[a].animator);
    }
    for (size_t i = 0; i < batch.count; ++i)
    {
        // The check's chain a step deeper: three ahead the animator, two ahead its game object.
        if (checks && i + 3 < batch.count)
            __builtin_prefetch(batch.first[i + 3].animator);
        if (checks && i + 2 < batch.count)
            FetchGameObjectAhead(*batch.first[i + 2].animator);
        // Two ahead the animator's own fields (which say where its records are), one ahead
        // the records.
        const ListedAnimator* twoAhead = i + 2 < batch.count ? &batch.first[i + 2] : i + 2 == batch.count ? following : nullptr;
        if (twoAhead != nullptr)
        {
            __builtin_prefetch(&twoAhead->animator->GetEvaluationData());
            if (checks)
                __builtin_prefetch(twoAhead->animator);
        }
        const ListedAnimator* next = i + 1 < batch.count ? &batch.first[i + 1] : following;
        if (next != nullptr)
        {
            if (checks)
                FetchCheckedAhead(*next->animator, i + 1 < batch.count);
            else
                FetchRecordsAhead(*next->animator);
        }
        ListedAnimator& entry = batch.first[i];
        if (checks)
            entry.instanceID = entry.animator->GetInstanceID();
        if (entry.animator->HasMemory())
            needs |= batch.job(entry, *batch.frame);
        else if (checks)
            needs |= kNotReady;
        if (checks)
        {
            if (entry.controller != nullptr && entry.controller != controller)
            {
                mixedControllers = mixedControllers || controller != nullptr;
                controller = entry.controller;
            }
            if (firstWriteBack == batch.count && entry.active && entry.valueBindings)
                firstWriteBack = i;
        }
    }
    batch.needs = needs;
    if (checks)
    {
        batch.controller = controller;
        batch.mixedControllers = mixedControllers;
        batch.firstWriteBack = firstWriteBack;
    }
}

// The runs of a group, each thread owning a part: every thread works through its own part
// from the front, then takes the runs left at the back of the others' parts one at a time.
// The parts cut the same list the same way every frame, so each animator's records mostly
// stay in the cache of the processor that ran them the frame before, and a thread that
// starts late or is held up loses to the others no more than one run.
const size_t kClaimStride = 16; // 128 bytes apart: processors fetch cache lines in pairs
// More threads than this share the parts (RunThreadPart takes its part modulo the count).
const size_t kMaxCutThreads = 64;

struct ThreadParts
{
    AnimatorBatch* runs = nullptr;
    size_t runCount = 0;
    size_t threads = 1;
    // Part p's untaken runs are [front, back) of claims[p * kClaimStride]: the front in the
    // low half of the word, the back in the high half.
    uint64_t* claims = nullptr;
    DynamicArray<uint64_t> storage{kMemTempAlloc};
    // When set, lowered as each run finishes (the runs not yet finished).
    int32_t* unfinished = nullptr;
    // Part p's runs are [partBegins[p], partBegins[p + 1]).
    uint32_t partBegins[kMaxCutThreads + 1];

    // partStarts: threadCount + 1 run indices, the last one count.
    void Cut(AnimatorBatch* first, size_t count, size_t threadCount, const uint32_t* partStarts)
    {
        runs = first;
        runCount = count;
        threads = threadCount;
        for (size_t p = 0; p <= threads; ++p)
            partBegins[p] = partStarts[p];
        storage.resize_uninitialized((threads + 1) * kClaimStride);
        const uintptr_t aligned = (reinterpret_cast<uintptr_t>(storage.data()) + 127) & ~uintptr_t(127);
        claims = reinterpret_cast<uint64_t*>(aligned);
        for (size_t p = 0; p < threads; ++p)
            claims[p * kClaimStride] = uint64_t(PartBegin(p + 1)) << 32 | PartBegin(p);
    }
    size_t PartBegin(size_t part) const { return partBegins[part]; }
};

int64_t ClaimRunFromFront(uint64_t& claim)
{
    const uint64_t word = __atomic_load_n(&claim, __ATOMIC_RELAXED);
    if (uint32_t(word) >= uint32_t(word >> 32))
        return -1;
    // A front raised past the back (the last run went to another thread meanwhile) leaves the
    // part empty, which is all the other claimers look at.
    const uint64_t before = __atomic_fetch_add(&claim, 1, __ATOMIC_ACQ_REL);
    return uint32_t(before) < uint32_t(before >> 32) ? int64_t(uint32_t(before)) : -1;
}

int64_t ClaimRunFromBack(uint64_t& claim)
{
    uint64_t word = __atomic_load_n(&claim, __ATOMIC_RELAXED);
    for (;;)
    {
        if (uint32_t(word) >= uint32_t(word >> 32))
            return -1;
        const uint64_t taken = word - (uint64_t(1) << 32);
        if (__atomic_compare_exchange_n(&claim, &word, taken, true, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED))
            return int64_t(uint32_t(taken >> 32));
    }
}

void RunClaimedRun(const ThreadParts& parts, int64_t run, const ListedAnimator* following)
{
    RunAnimatorBatch(parts.runs[run], following);
    if (parts.unfinished != nullptr)
        __atomic_fetch_sub(parts.unfinished, 1, __ATOMIC_RELEASE);
}

// Runs the calling thread's part, then helps with the others'.
void RunThreadPart(const ThreadParts& parts)
{
    const size_t own = size_t(JobScheduler::GetCurrentThreadIndex()) % parts.threads;
    const size_t ownEnd = parts.PartBegin(own + 1);
    for (int64_t r; (r = ClaimRunFromFront(parts.claims[own * kClaimStride])) >= 0;)
        RunClaimedRun(parts, r, size_t(r) + 1 < ownEnd ? parts.runs[r + 1].first : nullptr);
    for (size_t k = 1; k < parts.threads; ++k)
    {
        const size_t part = (own + k) % parts.threads;
        const size_t begin = parts.PartBegin(part);
        for (int64_t r; (r = ClaimRunFromBack(parts.claims[part * kClaimStride])) >= 0;)
            RunClaimedRun(parts, r, size_t(r) > begin ? parts.runs[r - 1].first : nullptr);
    }
}

void* RunThreadPartJob(void* userData)
{
    RunThreadPart(*static_cast<const ThreadParts*>(userData));
    return nullptr;
}

// The list in runs for threads threads, and the runs in the threads' parts. Each part holds
// the same animators every frame (1/threads of the list), so a thread finds its animators'
// records in its own cache. Its runs shrink by halves towards the part's end: the others take
// runs from there when they run out, and the threads then end within a small run of another.
void CutRuns(AnimatorList& list, AnimatorJob job, const JobFrame& frame, size_t threads, BatchList& batches, ThreadParts& parts)
{
    const size_t count = list.size();
    const size_t runsPerThread = 16;
    const size_t size = std::max<size_t>(1, (count + threads * runsPerThread - 1) / (threads * runsPerThread));
    const size_t smallest = std::max<size_t>(1, size / 4);
    // Runs of size, then about log2(size / smallest) + 2 more per part.
    batches.reserve((count + size - 1) / size + threads * 6);
    batches.resize_uninitialized(0);
    uint32_t partStarts[kMaxCutThreads + 1];
    const size_t cutThreads = std::min(threads, kMaxCutThreads);
    for (size_t p = 0; p < cutThreads; ++p)
    {
        partStarts[p] = uint32_t(batches.size());
        const size_t end = (p + 1) * count / cutThreads;
        for (size_t at = p * count / cutThreads; at < end;)
        {
            const size_t left = end - at;
            const size_t take = left >= 2 * size ? size : std::min(left, std::max(smallest, left / 2));
            batches.push_back({list.data() + at, take, job, &frame, 0, nullptr, false, take});
            at += take;
        }
    }
    partStarts[cutThreads] = uint32_t(batches.size());
    parts.Cut(batches.data(), batches.size(), cutThreads, partStarts);
}

// Runs the job for every listed animator with memory on the scheduler (inline without one).
// The animators are handed out in runs of a few rather than one job each: each animator's
// work is small, and the runs keep the cost of claiming low while every thread still gets
// enough of them to balance the load. Every animator's job touches only that animator's
// records and transforms, so the grouping changes no result. The runs are left in batches,
// with what each leaves to the main thread.
void RunJobGroup(JobScheduler* scheduler, AnimatorList& list, AnimatorJob job, const JobFrame& frame, BatchList& batches)
{
    const size_t count = list.size();
    const int workers = scheduler != nullptr ? scheduler->GetWorkerCount() : 0;
    if (workers == 0 || count < 2)
    {
        batches.resize_uninitialized(1);
        batches[0] = {list.data(), count, job, &frame, 0, nullptr, false, count};
        RunAnimatorBatch(batches[0], nullptr);
        return;
    }
    const size_t threads = size_t(workers) + 1;
    ThreadParts parts;
    CutRuns(list, job, frame, threads, batches, parts);
    const int group = scheduler->BeginGroup(int(threads));
    if (group >= 0)
    {
        for (size_t t = 0; t < threads; ++t)
            scheduler->SubmitJob(group, &RunThreadPartJob, &parts, nullptr);
        scheduler->WaitForGroup(group);
    }
    else
    {
        RunThreadPart(parts);
    }
}

void RunJobGroup(JobScheduler* scheduler, AnimatorList& list, AnimatorJob job, const JobFrame& frame)
{
    BatchList batches(kMemTempAlloc);
    RunJobGroup(scheduler, list, job, frame, batches);
}

// ---- Phase 1 ----------------------------------------------------------------------------------

bool HasRootTransformBindingsOf(const AnimatorEvaluationData& data)
{
    return data.m_ControllerBindings != nullptr && HasRootTransformBindings(*data.m_ControllerBindings);
}

// The root motion step's work when no script hears "OnAnimatorMove", no root motion is applied
// and no binding drives the root: reading the root's world pose into the avatar memory. Done
// here, into the staging fields, when every parent link is resolved (the look-up writes it).
// False when the step has more to do.
// The animator's root transform when its root motion step would only read the root's world
// pose (see StageQuietRootPose), else null.
Transform* QuietRootMotionTransform(Animator& animator, const AnimatorEvaluationData& data)
{
    GameObject* gameObject = animator.GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr || (gameObject->GetSupportedMessages() & kSupportsOnAnimatorMove) != 0 ||
        (HasRootMotionSource(data.m_AvatarConstant) && animator.GetApplyRootMotion()) || HasRootTransformBindingsOf(data))
        return nullptr;
    for (const Transform* t = transform; t != nullptr; t = t->GetParent())
        if (!t->IsParentResolved())
            return nullptr;
    return transform;
}

bool StageQuietRootPose(Animator& animator, AnimatorEvaluationData& data)
{
    data.m_StagedRootReady = false;
    Transform* transform = QuietRootMotionTransform(animator, data);
    if (transform == nullptr)
        return false;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    data.m_StagedRootX.t = FromPosition(position);
    data.m_StagedRootX.q = FromQuaternion(rotation);
    data.m_StagedRootTransform = transform;
    data.m_StagedRootReady = true;
    return true;
}

// The root motion step's store of a staged pose.
void StoreStagedRootPose(AnimatorEvaluationData& data)
{
    if (!data.m_StagedRootReady)
        return;
    data.m_StagedRootReady = false;
    xform& avatarX = data.m_AvatarMemory->m_AvatarX;
    avatarX.t = data.m_StagedRootX.t;
    avatarX.q = data.m_StagedRootX.q;
}

bool HasClipRecords(Animator& animator)
{
    const ControllerWorkspace* workspace = animator.GetEvaluationData().m_AvatarWorkspace->m_ControllerWorkspace;
    return workspace != nullptr && workspace->m_ClipRecordCount != 0;
}

// Phase 1's evaluation of one animator, short of the root motion step.
void EvaluateAnimator(Animator& animator, AnimatorEvaluationData& data, const JobFrame& frame)
{
    const stridex::animation::ControllerBindingData& binding = animator.GetEvaluationBinding();
    // The short frame's record, whose lines a short frame reads first, along with the
    // records that lead to it.
    if (binding.m_SingleClip != nullptr)
    {
        __builtin_prefetch(binding.m_SingleClip);
        __builtin_prefetch(reinterpret_cast<const char*>(binding.m_SingleClip) + 64);
    }
    const float delta = animator.GetUpdateMode() == Animator::kUpdateUnscaledTime ? frame.unscaledDeltaTime : frame.deltaTime;
    data.m_AvatarInput->m_DeltaTime = animator.GetSpeed() * delta;
    AvatarMemory& memory = *data.m_AvatarMemory;
    AvatarOutput& output = *data.m_AvatarOutput;
    Vector3f deltaPosition(0.0f, 0.0f, 0.0f);
    Quaternionf deltaRotation(0.0f, 0.0f, 0.0f, 1.0f);

    const bool shortFrame =
        stridex::animation::EvaluateController(binding, *data.m_AvatarInput, output, memory, *data.m_AvatarWorkspace, *data.m_AnimationSetMemory);

    const AvatarConstant* avatar = data.m_AvatarConstant;
    if (HasRootMotionSource(avatar) && output.m_MotionOutput != nullptr)
    {
        MotionOutput& motion = *output.m_MotionOutput;
        const float4 q = QuatNormalize(memory.m_AvatarX.q);
        const xform& dx = motion.m_DX;
        float4 moved = dx.t * memory.m_AvatarX.s;
        if (avatar->IsHuman())
        {
            const float scale = avatar->m_Human->m_Scale;
            motion.m_TargetX.t = motion.m_TargetX.t * scale;
            moved = moved * scale;
        }
        deltaPosition = ToVector3(QuatMulVec(q, moved));
        deltaRotation = ToQuaternion(QuatNormalize(dx.q));
        stridex::animation::IntegrateRootMotion(*avatar, *data.m_AvatarInput, output, memory, *data.m_AvatarWorkspace);
    }
    animator.SetRootMotionDeltas(deltaPosition, deltaRotation);
    NoteRecordsRead(data, shortFrame);
}

uint32_t EvaluateControllerJob(ListedAnimator& entry, const JobFrame& frame)
{
    Animator& animator = *entry.animator;
    AnimatorEvaluationData& data = animator.GetEvaluationData();
    EvaluateAnimator(animator, data, frame);
    uint32_t needs = HasClipRecords(animator) ? uint32_t(kNeedsEventCheck) : 0u;
    if (!StageQuietRootPose(animator, data))
        needs |= kNeedsRootMotion;
    return needs;
}

// Whether any clip of the controller that is in memory holds events; true as well when a clip
// is not in memory (finding out would load it).
bool ControllerMayHaveEvents(const RuntimeAnimatorController& controller)
{
    RuntimeAnimatorController::ClipList copy;
    const RuntimeAnimatorController::ClipList* peeked = controller.PeekAnimationClips();
    if (peeked == nullptr)
        copy = controller.GetAnimationClips();
    for (const PPtr<AnimationClip>& clip : peeked != nullptr ? *peeked : copy)
    {
        if (clip.GetInstanceID() == 0)
            continue;
        if (FindObjectById(clip.GetInstanceID()) == nullptr)
            return true;
        const AnimationClip* loaded = clip;
        if (loaded != nullptr && loaded->HasEvents())
            return true;
    }
    return false;
}

// Events of the clips the last evaluation played, each over the clip time it passed.
void FireAnimationEvents(Animator& animator, const ListedAnimator& entry, const SurvivalCheck& survival)
{
    RuntimeAnimatorController* controller = animator.GetBoundController();
    if (controller == nullptr)
        return;
    // The controller's own list when it has one: a handler that destroys the controller also
    // releases the animator's records, which ends the walk before the list is read again.
    RuntimeAnimatorController::ClipList copy;
    const RuntimeAnimatorController::ClipList* peeked = controller->PeekAnimationClips();
    if (peeked == nullptr)
        copy = controller->GetAnimationClips();
    const RuntimeAnimatorController::ClipList& clips = peeked != nullptr ? *peeked : copy;
    for (uint32_t i = 0;; ++i)
    {
        // Re-read every step: an event handler may change or release the animator.
        if (!survival.Alive(entry) || !animator.HasMemory())
            return;
        const ControllerWorkspace* workspace = animator.GetEvaluationData().m_AvatarWorkspace->m_ControllerWorkspace;
        if (workspace == nullptr || i >= workspace->m_ClipRecordCount)
            return;
        const ClipRecord record = workspace->m_ClipRecords[i];
        if (record.m_Clip < 0 || size_t(record.m_Clip) >= clips.size())
            continue;
        AnimationClip* clip = clips[size_t(record.m_Clip)];
        if (clip == nullptr || !clip->HasEvents())
            continue;
        if (record.m_Reverse)
            clip->SendEventsInInterval(&animator, record.m_Time, record.m_EarlierTime);
        else
            clip->SendEventsInInterval(&animator, record.m_EarlierTime, record.m_Time);
    }
}

void ApplyBuiltinRootMotion(Animator& animator, GameObject& gameObject, Transform& transform)
{
    const AnimatorEvaluationData& data = animator.GetEvaluationData();
    RootMotionData payload;
    payload.deltaPosition = animator.GetDeltaPosition();
    payload.targetRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    payload.gravityWeight = 0.0f;
    payload.handled = false;
    if (data.m_AvatarMemory != nullptr)
        payload.targetRotation = ToQuaternion(QuatNormalize(data.m_AvatarMemory->m_AvatarX.q));
    if (data.m_AvatarOutput != nullptr && data.m_AvatarOutput->m_MotionOutput != nullptr)
        payload.gravityWeight = data.m_AvatarOutput->m_MotionOutput->m_GravityWeight;
    gameObject.SendMessageToComponents(kOnAnimatorMoveBuiltin, MessagePayload::RootMotion(&payload));
    if (!payload.handled && animator.HasMemory())
    {
        const xform& avatarX = animator.GetEvaluationData().m_AvatarMemory->m_AvatarX;
        transform.SetPositionAndRotation(ToVector3(avatarX.t), ToQuaternion(QuatNormalize(avatarX.q)));
    }
}

void ApplyRootMotion(Animator& animator, const ListedAnimator& entry, const SurvivalCheck& survival)
{
    GameObject* gameObject = animator.GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return;
    AnimatorEvaluationData& data = animator.GetEvaluationData();
    // Read again below, after whatever ran since the job.
    data.m_StagedRootReady = false;
    const bool source = HasRootMotionSource(data.m_AvatarConstant);
    if ((gameObject->GetSupportedMessages() & kSupportsOnAnimatorMove) != 0)
    {
        gameObject->SendMessageToComponents(kOnAnimatorMove, MessagePayload::None());
        // The script may have destroyed the animator, its object or its bindings.
        if (!survival.Alive(entry))
            return;
        gameObject = animator.GetGameObject();
        transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        if (transform == nullptr)
            return;
    }
    else if (source && animator.GetApplyRootMotion())
    {
        ApplyBuiltinRootMotion(animator, *gameObject, *transform);
        if (!survival.Alive(entry))
            return;
    }
    else if (data.m_ControllerBindings != nullptr && HasRootTransformBindings(*data.m_ControllerBindings))
    {
        WriteRootTransformValues(*data.m_ControllerBindings, *data.m_AvatarOutput->m_DynamicValues, *transform);
    }
    if (!animator.HasMemory())
        return;
    xform& avatarX = data.m_AvatarMemory->m_AvatarX;
    avatarX.t = FromPosition(transform->GetPosition());
    avatarX.q = FromQuaternion(transform->GetRotation());
}

// ---- Phase 2 ----------------------------------------------------------------------------------

ControllerWorkspace& WorkspaceOf(Animator& animator)
{
    return *animator.GetEvaluationData().m_AvatarWorkspace->m_ControllerWorkspace;
}

uint32_t HumanPoseJob(ListedAnimator& entry, const JobFrame&)
{
    AnimatorEvaluationData& data = entry.animator->GetEvaluationData();
    stridex::animation::EvaluateHumanPose(*data.m_AvatarConstant, *data.m_AvatarInput, *data.m_AvatarOutput, *data.m_AvatarMemory, *data.m_AvatarWorkspace,
                      data.m_ControllerConstant);
    return 0;
}

uint32_t IKJob(ListedAnimator& entry, const JobFrame&)
{
    Animator& animator = *entry.animator;
    if (!WorkspaceOf(animator).m_IKPassRequested)
        return 0;
    AnimatorEvaluationData& data = animator.GetEvaluationData();
    stridex::animation::ApplyAvatarIK(*data.m_AvatarConstant, *data.m_AvatarOutput, *data.m_AvatarMemory, *data.m_AvatarWorkspace, data.m_ControllerConstant);
    return 0;
}

// fetched: the transform bindings' lines were asked for already (FetchTransformBindingsAhead).
void WritePose(Animator& animator, Transform* ownTransform, bool fetched = false)
{
    ControllerWorkspace& workspace = WorkspaceOf(animator);
    if (!workspace.m_PoseWriteRequested)
        return;
    workspace.m_PoseWriteRequested = false;
    AnimatorEvaluationData& data = animator.GetEvaluationData();
    const AvatarConstant& avatar = *data.m_AvatarConstant;
    const bool human = avatar.IsHuman();
    AvatarOutput& output = *data.m_AvatarOutput;
    if (animator.GetHasTransformHierarchy())
    {
        if (human && data.m_AvatarBindings != nullptr && output.m_SkeletonPoseOutput != nullptr)
        {
            stridex::animation::WriteHumanSkeletonToAvatarPose(avatar, output, *data.m_AvatarMemory, *data.m_AvatarWorkspace);
            WriteAvatarSkeletonToTransforms(*data.m_AvatarBindings, *output.m_SkeletonPoseOutput);
        }
        if (data.m_ControllerBindings != nullptr)
            WriteTransformBindings(*data.m_ControllerBindings, *output.m_DynamicValues, ownTransform, fetched);
        return;
    }
    const skeleton::Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    if (skeleton == nullptr || skeleton->m_Count == 0 || output.m_SkeletonPoseOutput == nullptr || avatar.m_AvatarSkeletonPose.IsNull())
        return;
    if (human)
        stridex::animation::WriteHumanSkeletonToAvatarPose(avatar, output, *data.m_AvatarMemory, *data.m_AvatarWorkspace);
    skeleton::SkeletonPose& pose = *output.m_SkeletonPoseOutput;
    stridex::animation::WriteValuesToSkeletonPose(skeleton->m_Count, *avatar.m_AvatarSkeletonPose, *output.m_DynamicValues,
                              animator.GetEvaluationBinding().m_NodeBinding, pose,
                              human ? avatar.m_HumanSkeletonReverseIndexArray.Get() : nullptr, 1);
    if (!human && pose.m_Count != 0)
        pose.m_X[0] = data.m_AvatarMemory->m_AvatarX;
    skeleton::SkeletonPoseComputeGlobal(*skeleton, pose, pose);
    data.m_AvatarMemory->m_SkeletonPoseOutputReady = true;
}

Transform* OwnTransform(Animator& animator)
{
    GameObject* gameObject = animator.GetGameObject();
    return gameObject != nullptr ? gameObject->GetTransform() : nullptr;
}

uint32_t WritePoseJob(ListedAnimator& entry, const JobFrame&)
{
    WritePose(*entry.animator, OwnTransform(*entry.animator));
    return 0;
}

// The last pose write of phase 2, followed where allowed by the change announcement the main
// thread would make right after the jobs: allowed for the animators before frame.announceEnd
// that are active with a hierarchy. Such an animator announced, without values to write back,
// leaves the main thread only its first-evaluation flag: set here.
uint32_t WritePoseAndAnnounceJob(ListedAnimator& entry, const JobFrame& frame)
{
    Animator& animator = *entry.animator;
    AnimatorEvaluationData& data = animator.GetEvaluationData();
    GameObject* gameObject = animator.GetGameObject();
    Transform* root = nullptr;
    if (frame.storeStagedRoot && data.m_StagedRootReady)
        root = data.m_StagedRootTransform; // found by phase 1's job, and nothing ran since
    else if (gameObject != nullptr)
        root = gameObject->GetTransform();
    if (frame.storeStagedRoot)
        StoreStagedRootPose(data);
    // A human avatar's request was set (and maybe cleared by the IK layers) on the main thread.
    if (!data.m_HumanAvatar)
        WorkspaceOf(animator).m_PoseWriteRequested = true;
    WritePose(animator, root);
    data.m_ChangesAnnounceAllowed = &entry < frame.announceEnd && gameObject != nullptr && gameObject->IsActive() && animator.GetHasTransformHierarchy();
    data.m_ChangesAnnounced = data.m_ChangesAnnounceAllowed && root != nullptr &&
                              SendBindingTransformChangesQuietly(*root, data.m_ControllerBindings, data.m_AvatarBindings);
    if (!data.m_ChangesAnnounced || data.m_HasValueBindings)
        return kNeedsWriteBack;
    data.m_AvatarMemory->m_FirstEval = frame.deltaTime == 0.0f;
    return 0;
}

// Which animators' jobs may announce their own transform changes (those before the returned
// end): the announcement moves earlier than the main thread's, so nothing that runs between
// may see the difference. Up to the first animator whose float or reference write-back may
// run other code (activation, custom bindings, awakening targets), the main thread runs
// nothing in between but other animators' announcements; the jobs announce only what sends
// no message.
const ListedAnimator* AnnouncementEnd(const AnimatorList& all)
{
    for (size_t i = 0; i < all.size(); ++i)
    {
        Animator& animator = *all[i].animator;
        if (!animator.GetEvaluationData().m_HasValueBindings)
            continue;
        GameObject* gameObject = animator.GetGameObject();
        if (gameObject != nullptr && gameObject->IsActive())
            return all.data() + i + 1;
    }
    return all.data() + all.size();
}

uint32_t LayerCountOf(const Animator& animator)
{
    const ControllerConstant* controller = animator.GetEvaluationData().m_ControllerConstant;
    return controller != nullptr ? controller->m_LayerCount : 0;
}

bool LayerIKPassOn(const Animator& animator, uint32_t layer)
{
    const ControllerConstant* controller = animator.GetEvaluationData().m_ControllerConstant;
    return controller != nullptr && layer < controller->m_LayerCount && controller->m_LayerArray[layer]->m_IKPass;
}

// Drops the entries whose animator went, or lost its records, in a script callback.
void KeepSurvivors(AnimatorList& list, const SurvivalCheck& survival)
{
    size_t kept = 0;
    for (size_t i = 0; i < list.size(); ++i)
        if (survival.Alive(list[i]) && list[i].animator->HasMemory())
            list[kept++] = list[i];
    list.resize_uninitialized(kept);
}

// Phase 1. True when every root motion step was left to the staged poses (none of them had
// more to do and no clip event ran): the caller stores them.
// list: the animators that are initialized.
bool RunPhase1(JobScheduler* scheduler, AnimatorList& list, float deltaTime, float unscaledDeltaTime, const SurvivalCheck& survival)
{
    JobFrame frame;
    frame.deltaTime = deltaTime;
    frame.unscaledDeltaTime = unscaledDeltaTime;
    BatchList batches(kMemTempAlloc);
    RunJobGroup(scheduler, list, &EvaluateControllerJob, frame, batches);

    // Runs that played no clip are passed over, until an event ran: its handler may have
    // evaluated any animator since.
    bool eventsRan = false;
    bool rootMotionOnMain = false;
    const RuntimeAnimatorController* known = nullptr;
    bool knownMayHaveEvents = true;
    for (const AnimatorBatch& batch : batches)
    {
        rootMotionOnMain = rootMotionOnMain || (batch.needs & kNeedsRootMotion) != 0;
        if ((batch.needs & kNeedsEventCheck) == 0 && !eventsRan)
            continue;
        for (size_t i = 0; i < batch.count; ++i)
        {
            const ListedAnimator& entry = batch.first[i];
            if (!survival.Alive(entry) || !entry.animator->HasMemory())
                continue;
            // The controller's clips are asked once for all its animators while no handler ran.
            const RuntimeAnimatorController* controller = entry.animator->GetBoundController();
            if (controller == nullptr)
                continue;
            if (controller != known)
            {
                known = controller;
                knownMayHaveEvents = ControllerMayHaveEvents(*controller);
            }
            if (!knownMayHaveEvents || !HasClipRecords(*entry.animator))
                continue;
            FireAnimationEvents(*entry.animator, entry, survival);
            eventsRan = true;
            known = nullptr;
        }
    }
    if (!rootMotionOnMain && !eventsRan)
        return true;
    for (const ListedAnimator& entry : list)
        if (survival.Alive(entry) && entry.animator->HasMemory())
            ApplyRootMotion(*entry.animator, entry, survival);
    return false;
}

// Phase 2's work after its last pose jobs, for the runs that left any.
void FinishWriteBack(const BatchList& batches, float deltaTime, const SurvivalCheck& survival)
{
    for (const AnimatorBatch& batch : batches)
    {
        if ((batch.needs & kNeedsWriteBack) == 0)
            continue;
        for (size_t i = 0; i < batch.count; ++i)
        {
            const ListedAnimator& entry = batch.first[i];
            if (entry.culled || !survival.Alive(entry) || !entry.animator->HasMemory())
                continue;
            Animator& animator = *entry.animator;
            GameObject* gameObject = animator.GetGameObject();
            if (gameObject == nullptr || !gameObject->IsActive())
                continue;
            AnimatorEvaluationData& data = animator.GetEvaluationData();
            if (animator.GetHasTransformHierarchy())
            {
                Transform* root = gameObject->GetTransform();
                if (root != nullptr && !data.m_ChangesAnnounced)
                    SendBindingTransformChanges(*root, data.m_ControllerBindings, data.m_AvatarBindings);
            }
            else if (data.m_AvatarConstant != nullptr && data.m_AvatarMemory->m_SkeletonPoseOutputReady && data.m_AvatarOutput->m_SkeletonPoseOutput != nullptr &&
                     data.m_AvatarBindings != nullptr)
            {
                WriteExposedTransforms(*data.m_AvatarBindings, *data.m_AvatarOutput->m_SkeletonPoseOutput);
            }
            if (data.m_ControllerBindings != nullptr)
            {
                // A write may run script code that releases the bindings being walked.
                if (!WriteBoundFloatValues(*data.m_ControllerBindings, *data.m_AvatarOutput->m_DynamicValues))
                    continue;
                if (!survival.Alive(entry) || !animator.HasMemory())
                    continue;
                if (!WriteBoundPPtrValues(*data.m_ControllerBindings, *data.m_AvatarOutput->m_DynamicValues))
                    continue;
                if (!survival.Alive(entry) || !animator.HasMemory())
                    continue;
            }
            data.m_AvatarMemory->m_FirstEval = deltaTime == 0.0f;
        }
    }
}

// Phase 2. storeStagedRoot: phase 1 left its root poses staged.
void RunPhase2(JobScheduler* scheduler, const AnimatorList& animators, float deltaTime, bool storeStagedRoot, const SurvivalCheck& survival)
{
    AnimatorList all(kMemTempAlloc), human(kMemTempAlloc);
    all.reserve(animators.size());
    uint32_t layers = 0;
    for (const ListedAnimator& entry : animators)
    {
        Animator& animator = *entry.animator;
        if (!survival.Alive(entry))
            continue;
        if (!animator.IsInitialized() || !animator.IsVisible())
        {
            // Left out of the jobs: its staged pose is stored here, as phase 1 would have.
            if (storeStagedRoot && animator.HasMemory())
                StoreStagedRootPose(animator.GetEvaluationData());
            continue;
        }
        all.push_back(entry);
        if (animator.GetEvaluationData().m_HumanAvatar)
        {
            ControllerWorkspace& workspace = WorkspaceOf(animator);
            workspace.m_PoseWriteRequested = true;
            workspace.m_IKPassRequested = true;
            human.push_back(entry);
            layers = std::max(layers, LayerCountOf(animator));
        }
    }

    JobFrame frame;
    frame.deltaTime = deltaTime;
    if (!human.empty())
    {
        // "OnAnimatorIK" runs scripts before the last pose jobs: every staged pose is stored
        // before the first job, as phase 1 would have.
        if (storeStagedRoot)
            for (const ListedAnimator& entry : all)
                StoreStagedRootPose(entry.animator->GetEvaluationData());
        RunJobGroup(scheduler, human, &HumanPoseJob, frame);
        RunJobGroup(scheduler, human, &IKJob, frame);
        RunJobGroup(scheduler, human, &WritePoseJob, frame);
        for (uint32_t layer = 0; layer < layers; ++layer)
        {
            for (const ListedAnimator& entry : human)
            {
                if (!survival.Alive(entry) || !entry.animator->HasMemory())
                    continue;
                Animator& animator = *entry.animator;
                const bool on = LayerIKPassOn(animator, layer);
                if (on)
                {
                    GameObject* gameObject = animator.GetGameObject();
                    if (gameObject != nullptr && (gameObject->GetSupportedMessages() & kSupportsOnAnimatorIK) != 0)
                        gameObject->SendMessageToComponents(kOnAnimatorIK, MessagePayload::Int(int(layer)));
                    if (!survival.Alive(entry) || !animator.HasMemory())
                        continue;
                }
                ControllerWorkspace& workspace = WorkspaceOf(animator);
                workspace.m_IKPassRequested = on;
                workspace.m_PoseWriteRequested = on;
            }
            // The callbacks may have destroyed animators of either list.
            KeepSurvivors(human, survival);
            KeepSurvivors(all, survival);
            RunJobGroup(scheduler, human, &IKJob, frame);
            RunJobGroup(scheduler, human, &WritePoseJob, frame);
        }
    }
    else
    {
        frame.storeStagedRoot = storeStagedRoot;
    }
    frame.announceEnd = AnnouncementEnd(all);
    BatchList batches(kMemTempAlloc);
    RunJobGroup(scheduler, all, &WritePoseAndAnnounceJob, frame, batches);
    FinishWriteBack(batches, deltaTime, survival);
}

// ---- Both phases in one job group --------------------------------------------------------------

// The root transform when the main thread would run nothing between the two phases for this
// animator and its evaluation reads nothing another animator's pose job writes, else null: not
// human (the IK passes call scripts), a root motion step that only reads the root's pose, and
// no ancestor of the root that hears transform changes (every animator's object does, so the
// root lies in no other animator's hierarchy).
Transform* FusableRoot(Animator& animator)
{
    const AnimatorEvaluationData& data = animator.GetEvaluationData();
    if (data.m_HumanAvatar)
        return nullptr;
    Transform* root = QuietRootMotionTransform(animator, data);
    if (root == nullptr)
        return nullptr;
    // The parent links are resolved (checked above): the walk writes none.
    for (const Transform* t = root->GetParent(); t != nullptr; t = t->GetParent())
        if (t->WantsTransformChanged())
            return nullptr;
    return root;
}

// What the fused group needs of one animator, found by a job of its own: kNotFusable when the
// two phases must stay apart; else the root (m_StagedRootTransform) and the entry's flags.

uint32_t CheckFusionJob(ListedAnimator& entry, const JobFrame&)
{
    Animator& animator = *entry.animator;
    Transform* root = FusableRoot(animator);
    if (root == nullptr)
        return kNotFusable;
    AnimatorEvaluationData& data = animator.GetEvaluationData();
    data.m_StagedRootTransform = root;
    entry.controller = animator.GetBoundController();
    entry.culled = !animator.IsVisible();
    entry.active = !entry.culled && animator.GetGameObject()->IsActive();
    entry.valueBindings = data.m_HasValueBindings;
    return 0;
}

// Phase 1's evaluation and then, while the animator's records are in cache, the root motion
// step's store of the root pose and phase 2's pose write (a culled animator has no pose write).
// The check found the root (m_StagedRootTransform) and the entry's flags.
uint32_t EvaluateAndWritePoseJob(ListedAnimator& entry, const JobFrame& frame)
{
    Animator& animator = *entry.animator;
    AnimatorEvaluationData& data = animator.GetEvaluationData();
    Transform* root = data.m_StagedRootTransform;
    // The pose write's transforms arrive while the evaluation runs.
    if (!entry.culled && data.m_ControllerBindings != nullptr && animator.GetHasTransformHierarchy())
        FetchTransformBindingsAhead(*data.m_ControllerBindings, root);
    EvaluateAnimator(animator, data, frame);
    Vector3f position;
    Quaternionf rotation;
    root->GetPositionAndRotation(position, rotation);
    data.m_StagedRootReady = false;
    xform& avatarX = data.m_AvatarMemory->m_AvatarX;
    avatarX.t = FromPosition(position);
    avatarX.q = FromQuaternion(rotation);
    if (entry.culled)
        return 0;
    WorkspaceOf(animator).m_PoseWriteRequested = true;
    WritePose(animator, root, true);
    data.m_ChangesAnnounceAllowed = &entry < frame.announceEnd && entry.active && animator.GetHasTransformHierarchy();
    data.m_ChangesAnnounced =
        data.m_ChangesAnnounceAllowed && SendBindingTransformChangesQuietly(*root, data.m_ControllerBindings, data.m_AvatarBindings);
    if (!data.m_ChangesAnnounced || data.m_HasValueBindings)
        return kNeedsWriteBack;
    data.m_AvatarMemory->m_FirstEval = frame.deltaTime == 0.0f;
    return 0;
}

// The one group of the fused phases: the checks first, then, once the main thread has decided
// from them, the evaluations and pose writes.
struct FusedGroup
{
    ThreadParts checks;
    ThreadParts poses;
    // Check runs not yet finished; then the main thread's decision: 0 while it has none, 1 to
    // go on, -1 when the phases stay apart.
    int32_t checksLeft = 0;
    int32_t decision = 0;
};

// Waits for another thread's store to a word of the group (a few microseconds at most:
// the threads it waits for are running), yielding now and then in case one was preempted.
template<class Done>
void WaitFor(Done done)
{
    for (uint32_t spins = 1; !done(); ++spins)
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        if ((spins & 1023) == 0)
            std::this_thread::yield();
    }
}

// A thread's share of the group: checks, the wait for the decision, evaluations.
void RunFusedShare(FusedGroup& group)
{
    RunThreadPart(group.checks);
    WaitFor([&] { return __atomic_load_n(&group.decision, __ATOMIC_ACQUIRE) != 0; });
    if (__atomic_load_n(&group.decision, __ATOMIC_RELAXED) > 0)
        RunThreadPart(group.poses);
}

void* RunFusedShareJob(void* userData)
{
    RunFusedShare(*static_cast<FusedGroup*>(userData));
    return nullptr;
}

// The main thread's decision from the finished checks: false when any animator is not fusable
// or has no records, or a controller's clips may have events; otherwise where the pose jobs may
// stop announcing.
bool DecideFusion(const BatchList& checks, const AnimatorList& list, JobFrame& frame)
{
    const RuntimeAnimatorController* known = nullptr;
    const ListedAnimator* announceEnd = list.data() + list.size();
    for (const AnimatorBatch& batch : checks)
    {
        if ((batch.needs & (kNotFusable | kNotReady)) != 0)
            return false;
        // The runs summarised their entries; a run with more than one controller is walked.
        if (batch.mixedControllers)
        {
            for (size_t i = 0; i < batch.count; ++i)
            {
                const RuntimeAnimatorController* controller = batch.first[i].controller;
                if (controller != nullptr && controller != known)
                {
                    if (ControllerMayHaveEvents(*controller))
                        return false;
                    known = controller;
                }
            }
        }
        else if (batch.controller != nullptr && batch.controller != known)
        {
            if (ControllerMayHaveEvents(*batch.controller))
                return false;
            known = batch.controller;
        }
        if (announceEnd == list.data() + list.size() && batch.firstWriteBack < batch.count)
            announceEnd = batch.first + batch.firstWriteBack + 1;
    }
    frame.announceEnd = announceEnd;
    return true;
}

// What RunFusedPhases did.
enum FusedOutcome
{
    kPhasesFused,
    kPhasesApart, // no evaluation done: the phases run in turn
    kRecordsMissing, // likewise, and some listed animator has no records
};

// Both phases in one job group when the main thread would run nothing between them: every
// listed animator has records and is fusable, and no controller's clips have events. Otherwise
// no evaluation is done. Settles before the group what the jobs would ask between the phases:
// each root, which animators are culled and which pose jobs may announce (up to the first
// visible active animator with values to write back, as AnnouncementEnd has it). The checks
// fill in the entries' identifiers.
FusedOutcome RunFusedPhases(JobScheduler* scheduler, AnimatorList& list, float deltaTime, float unscaledDeltaTime, const SurvivalCheck& survival)
{
    // The check of each animator is as long as a chain of misses (animator, game object,
    // components, transform, bindings): the threads share it out, in the same group as the
    // evaluations that follow, so the workers go from one to the other without waking again.
    const int workers = scheduler != nullptr && list.size() > 1 ? scheduler->GetWorkerCount() : 0;
    const size_t threads = size_t(workers) + 1;
    JobFrame check;
    check.readsLinks = true;
    JobFrame frame;
    frame.deltaTime = deltaTime;
    frame.unscaledDeltaTime = unscaledDeltaTime;
    BatchList checkRuns(kMemTempAlloc), poseRuns(kMemTempAlloc);
    FusedGroup group;
    CutRuns(list, &CheckFusionJob, check, threads, checkRuns, group.checks);
    CutRuns(list, &EvaluateAndWritePoseJob, frame, threads, poseRuns, group.poses);
    group.checksLeft = int32_t(checkRuns.size());
    group.checks.unfinished = &group.checksLeft;
    const int slot = workers > 0 ? scheduler->BeginGroup(workers) : -1;
    if (slot >= 0)
        for (int w = 0; w < workers; ++w)
            scheduler->SubmitJob(slot, &RunFusedShareJob, &group, nullptr);
    // The main thread's share, with the decision between its checks and its evaluations.
    RunThreadPart(group.checks);
    WaitFor([&] { return __atomic_load_n(&group.checksLeft, __ATOMIC_ACQUIRE) == 0; });
    const bool fused = DecideFusion(checkRuns, list, frame);
    __atomic_store_n(&group.decision, fused ? 1 : -1, __ATOMIC_RELEASE);
    if (fused)
        RunThreadPart(group.poses);
    if (slot >= 0)
        scheduler->WaitForGroup(slot);
    if (!fused)
    {
        for (const AnimatorBatch& batch : checkRuns)
            if ((batch.needs & kNotReady) != 0)
                return kRecordsMissing;
        return kPhasesApart;
    }
    FinishWriteBack(poseRuns, deltaTime, survival);
    return kPhasesFused;
}
} // namespace

void UpdateAnimatorsOn(JobScheduler* scheduler, Animator* const* animators, size_t count, bool doPhase1, bool doPhase2, float deltaTime,
                       float unscaledDeltaTime)
{
    // The workers wake while the lists are made.
    const bool workers = scheduler != nullptr && scheduler->GetWorkerCount() > 0 && count > 1;
    if (workers)
        scheduler->WakeWorkersAhead();
    // The list as it stands now: callbacks that enable or disable animators change the
    // manager's lists for the next call only.
    AnimatorList list(kMemTempAlloc);
    list.reserve(count);
    const SurvivalCheck survival;
    AnimatorList initialized(kMemTempAlloc);
    // Whether every listed animator has its records, once known.
    bool allReady = true;
    bool readyKnown = false;
    if (doPhase1 && doPhase2 && workers)
    {
        // The fusion checks read every animator anyway, and are shared out: they fill in the
        // identifiers and find whether each has its records, so this list needs no look at
        // the animators and the workers find their jobs as soon as they wake.
        for (size_t i = 0; i < count; ++i)
            if (animators[i] != nullptr)
                list.push_back({animators[i], 0, false, false, false, nullptr});
        const FusedOutcome outcome = RunFusedPhases(scheduler, list, deltaTime, unscaledDeltaTime, survival);
        if (outcome == kPhasesFused)
            return;
        // The phases that follow read the entries as listed, without the checks' findings.
        for (ListedAnimator& entry : list)
            entry = {entry.animator, entry.instanceID, false, false, false, nullptr};
        allReady = outcome != kRecordsMissing;
        readyKnown = true;
    }
    else
    {
        // Each animator lies apart from the others: its lines are asked for a few ahead. Whether
        // all of them have their records is read on the way.
        for (size_t i = 0; i < count; ++i)
        {
            if (i + 8 < count && animators[i + 8] != nullptr)
            {
                __builtin_prefetch(animators[i + 8]);
                __builtin_prefetch(&animators[i + 8]->GetEvaluationData().m_ControllerMemoryReady);
            }
            if (animators[i] != nullptr)
            {
                list.push_back({animators[i], animators[i]->GetInstanceID(), false, false, false, nullptr});
                allReady = allReady && animators[i]->HasMemory();
            }
        }
    }
    if (doPhase1)
    {
        // With records an animator is initialized as it stands (nothing has run since the list).
        if (allReady)
        {
            initialized = list;
        }
        else
        {
            initialized.reserve(list.size());
            for (size_t i = 0; i < list.size(); ++i)
            {
                if (i + 8 < list.size())
                    __builtin_prefetch(&list[i + 8].animator->GetEvaluationData());
                if (survival.Alive(list[i]) && list[i].animator->IsInitialized())
                    initialized.push_back(list[i]);
            }
        }
        // The checks of the whole list refused already when every animator had its records.
        if (doPhase2 && !(readyKnown && allReady) && RunFusedPhases(scheduler, initialized, deltaTime, unscaledDeltaTime, survival) == kPhasesFused)
            return;
    }
    const bool staged = doPhase1 && RunPhase1(scheduler, initialized, deltaTime, unscaledDeltaTime, survival);
    if (doPhase2)
    {
        RunPhase2(scheduler, list, deltaTime, staged, survival);
    }
    else if (staged)
    {
        for (const ListedAnimator& entry : list)
            if (entry.animator->HasMemory())
                StoreStagedRootPose(entry.animator->GetEvaluationData());
    }
}

void UpdateAnimators(Animator* const* animators, size_t count, bool doPhase1, bool doPhase2, float deltaTime, float unscaledDeltaTime)
{
    UpdateAnimatorsOn(GetJobScheduler(), animators, count, doPhase1, doPhase2, deltaTime, unscaledDeltaTime);
}
