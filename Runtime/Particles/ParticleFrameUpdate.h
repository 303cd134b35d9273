#pragma once
// The list of playing particle systems and their update once per frame: every system is
// prepared on the main thread, then updated by a job on the job scheduler (group A for the
// systems that cast world-collision rays, waited for before scripts run LateUpdate; group B
// for the rest, waited for at the first SyncJobs), then finished on the main thread. A job
// updates a run of neighbouring systems of one group, never part of a system: a system of a
// hundred particles costs less than waking a worker, so each job gathers a few thousand
// particles' work (a large system has a job of its own), and a frame has one or two jobs per
// thread when there is more.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/DynamicArray.h"

class JobScheduler;
class ParticleSimulation;

// What the owner of the systems (the component) does around the jobs, on the main thread.
struct ParticleFrameHooks
{
    // Before the job: false drops the system from the list (its game object is gone or
    // inactive); otherwise it calls ParticleSimulation::PrepareUpdate. Null: only the side
    // buffer is merged.
    bool (*prepare)(ParticleSimulation& system, float dt) = nullptr;
    // After the job, once the side buffer is merged: hands the bounds to the renderer.
    void (*finish)(ParticleSimulation& system) = nullptr;
    // Delivers the frame's collision messages of a system whose module asks for them.
    void (*sendCollisionMessages)(ParticleSimulation& system) = nullptr;
};

class ParticleUpdateList
{
public:
    enum { kClaimStride = 16 }; // 128 bytes: processors fetch cache lines in pairs
    ParticleUpdateList();

    void SetHooks(const ParticleFrameHooks& hooks) { m_Hooks = hooks; }
    // Appends the system unless it is in the list already.
    void Add(ParticleSimulation& system);
    // The last system takes the freed place.
    void Remove(ParticleSimulation& system);
    size_t GetCount() const { return m_Systems.size(); }
    ParticleSimulation* Get(size_t index) const { return m_Systems[index]; }

    // Prepares every system and starts their jobs (a null scheduler, or one without workers,
    // runs them at once on this thread). Frames shorter than 0.0001 s do nothing.
    void BeginUpdateAll(JobScheduler* scheduler, float dt, int raycastBudget);
    // Waits for the frame's jobs and finishes every system; cheap when none are pending.
    void SyncJobs();
    // SyncJobs, the collision messages, and the systems that finished leave the list.
    void EndUpdateAll();
    bool JobsPending() const { return m_JobsPending; }

    // Shares the quality level's raycast budget between the systems that collide with the
    // world: quality 0 gets a ray per particle, the others an equal share, then what is left
    // in list order; quality 2 casts on one frame out of five.
    static void SplitRaycastBudget(ParticleSimulation* const* systems, size_t count, int budget);

    // What a job leaves for each system it ran: the particle count after the update (held to
    // 32 bits; it only weighs the batches) and the thread that ran it (batch owner's number).
    struct RunRecord
    {
        uint32_t particles;
        int32_t thread;
    };

    // A job's run of systems: [first, first + count) of the frame's run order.
    struct Batch
    {
        ParticleSimulation* const* systems;
        RunRecord* records; // written by the jobs, parallel to systems
        size_t count;
    };

    // The batches of one job group, one job per batch. A job runs the systems of its thread's
    // share (batch b belongs to thread b % threads) that are not yet taken, then any other
    // system left, from the back of its batch. While the list stays the same, a thread's batch
    // is what it ran in the last frame, so its systems' particles stay in that processor's
    // cache, and a system another thread took stays with that thread.
    struct GroupJobs
    {
        Batch* batches;
        // Batch b's untaken systems are claimed[b * kClaimStride]: the first in the low 32
        // bits (its thread takes from there), one past the last in the high 32 bits (other
        // threads take from there). Each word on cache lines of its own, as the threads change
        // it for every system.
        uint64_t* claimed;
        size_t count;
        int threads;
        float deltaTime; // the frame's, which every job's systems get as frameDeltaTime
    };

private:
    static void* UpdateJob(void* groupJobs);
    // Updates the systems of batch b that no thread has taken yet, taking them one by one: from
    // the front for the batch's own thread, from the back for any other.
    // `thread` (the runner's own batch number) goes into each system's record.
    static void RunUnclaimedSystems(const GroupJobs& jobs, size_t b, bool owner, int32_t thread);
    // Cuts [first, end) of m_RunOrder into batches and submits one job per batch to group (or
    // runs them here when it is -1 or full); slot 0 or 1 of m_GroupJobs holds them. With
    // regroup (the list, its split and the thread count are the last frame's), one batch per
    // thread holds the systems that thread ran in the last frame.
    void SubmitBatches(int group, int slot, size_t first, size_t end, int threads, bool regroup);

    DynamicArray<ParticleSimulation*> m_Systems;
    // The systems of group A, then those of group B, each in list order (to see whether the
    // list changed); the same systems in the order the jobs run them, and what the jobs left
    // for each; the frame's batches over the run order. Kept between frames so that similar
    // frames do not allocate.
    DynamicArray<ParticleSimulation*> m_JobOrder;
    DynamicArray<ParticleSimulation*> m_RunOrder;
    DynamicArray<RunRecord> m_RunRecords; // parallel to m_RunOrder
    DynamicArray<ParticleSimulation*> m_Regrouped; // scratch for the run order
    DynamicArray<size_t> m_ThreadStarts;          // scratch: each thread's place in it
    DynamicArray<Batch> m_Batches;
    DynamicArray<uint64_t> m_Claimed;
    GroupJobs m_GroupJobs[2];
    ParticleFrameHooks m_Hooks;
    JobScheduler* m_Scheduler;
    int m_GroupB;
    float m_DeltaTime;
    size_t m_LastRaycasting; // the last frame's group A size
    int m_LastThreads;       // and the threads it had
    size_t m_LastBatches[2]; // and each group's batch count
    bool m_JobsPending;
    bool m_RecordsValid; // m_RunRecords holds what the last frame's jobs left
};
