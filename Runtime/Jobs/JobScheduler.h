#pragma once
// Runs short, independent jobs on a fixed pool of worker threads, in groups a caller can
// wait for. Pattern: BeginGroup(largest job count), SubmitJob once per item, WaitForGroup;
// the waiting thread runs the group's unclaimed jobs itself. With no workers every job runs
// at once on the submitting thread.
#include <atomic>
#include <cstdint>
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Threads/LightMutex.h"
#include "Runtime/Threads/Semaphore.h"

class Thread;

typedef void* (*JobFunction)(void* userData);

struct JobInfo
{
    JobFunction function;
    void* userData;
    void** result; // receives the function's result when not null
};

// One group slot. `state` is -1 when free; from WaitForGroup on, 1 (the begin reference) plus
// the jobs not yet finished; before that it also holds a large bias for the jobs still to come.
struct JobGroup
{
    JobGroup();
    JobGroup(const JobGroup&) = delete;
    JobGroup& operator=(const JobGroup&) = delete;

    // The counters that the submitter, the workers and the waiter change live on cache lines
    // of their own, so a change to one does not stall readers of another.
    alignas(64) int32_t state;  // changed atomically, once per claimed range
    int32_t activeWorkers;      // workers taking jobs from this group; under the group lock
    alignas(64) int32_t nextJob; // next job to hand out; advanced by compare-and-swap
    alignas(64) int32_t jobCount; // jobs published; raised (compare-and-swap) after the records are written
    // Sized to the number announced to BeginGroup; the memory is kept between uses.
    alignas(64) DynamicArray<JobInfo> jobs;
    Semaphore doneSemaphore; // signalled by the job that brings the state to 0
    // Records written (published or not): written by the submitter, read by workers out of
    // work; and, the submitter's own, how many to gather before the next publication (0
    // while the group is not open for submission).
    alignas(64) int32_t submittedCount;
    int32_t publishBatch;
};

class JobScheduler
{
public:
    // firstProcessor < 0: workers get no processor number. Only workers whose thread could
    // be created are counted; when none could, jobs run inline.
    JobScheduler(int workerCount, int groupCount, int firstProcessor);
    ~JobScheduler();

    JobScheduler(const JobScheduler&) = delete;
    JobScheduler& operator=(const JobScheduler&) = delete;

    // Takes a free group slot for up to maxJobs jobs; -1 (after a report) when none is free.
    int BeginGroup(int maxJobs);
    // Adds a job to a begun group. False (after a report) for an invalid group or when the
    // group already holds the number of jobs announced to BeginGroup.
    bool SubmitJob(int group, JobFunction function, void* userData, void** result);
    // Runs the group's unclaimed jobs on the calling thread, waits for the rest, and frees
    // the slot. Results are visible when it returns.
    void WaitForGroup(int group);

    int GetWorkerCount() const { return m_WorkerCount; }
    int GetGroupCount() const { return m_GroupCount; }
    // Job records allocated for a slot (grows in steps of 256, never shrinks).
    int GetJobCapacity(int group) const;

private:
    static void* WorkerLoop(void* scheduler);
    bool IsValidGroup(int group) const { return group >= 0 && group < m_GroupCount; }
    // A range of jobs claimed at once: [first, first + count).
    struct JobRange { int32_t first; int32_t count; };
    bool TakeJobs(int group, JobRange& range);
    bool FetchNextJobs(int& currentGroup, JobRange& range);
    void ExecuteJobs(int group, const JobRange& range);
    void Publish(JobGroup& group);
    bool HasUnclaimedJobs() const;
    bool PublishBeforeSleeping();
    bool PublishWritten(JobGroup& group);
    void WakeIdleWorkers(JobGroup& group);
    static bool PrepareJobArray(JobGroup& group, int maxJobs);

    // Read on every submission and claim: kept apart from the counters the workers change,
    // so reading them does not miss in the cache after each change.
    JobGroup* m_Groups;
    int32_t m_GroupCount;
    int32_t m_WorkerCount;
    Thread* m_Workers;
    std::atomic<bool> m_Quit;
    alignas(64) LightMutex m_GroupLock; // taking a slot, and workers moving between groups
    Semaphore m_WakeSemaphore;          // idle workers sleep here
    alignas(64) int32_t m_IdleCount;    // workers about to sleep or asleep, not yet woken; atomic
    alignas(64) int32_t m_ActiveGroup;  // the group workers try first; a hint, read without the lock
};

// Workers for a device with this many processors: one fewer, at most 128, never negative.
int JobSchedulerWorkerCountForProcessors(int processorCount);

// The process's scheduler: created when graphics start, destroyed at shutdown.
void CreateJobScheduler();
void DestroyJobScheduler();
JobScheduler* GetJobScheduler();
