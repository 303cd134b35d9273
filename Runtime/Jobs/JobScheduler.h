#pragma once
// Runs short, independent jobs on a fixed pool of worker threads, in groups a caller can
// wait for. Pattern: BeginGroup(largest job count), SubmitJob once per item, WaitForGroup;
// the waiting thread runs the group's unclaimed jobs itself. With no workers every job runs
// at once on the submitting thread.
#include <atomic>
#include <cstdint>
#include "Runtime/Memory/DynamicArray.h"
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
    alignas(64) int32_t jobCount; // jobs published; raised after the records are written
    // Sized to the number announced to BeginGroup; the memory is kept between uses.
    alignas(64) DynamicArray<JobInfo> jobs;
    Semaphore doneSemaphore; // signalled by the job that brings the state to 0
    // The submitter's own line: it touches nothing else for a job but the record. Other
    // threads read `submittedCount` only when they run out of work (PublishWrittenLocked). Aligned
    // to 128 bytes: processors fetch lines in pairs, and the neighbour line is never theirs.
    alignas(128) int32_t submittedCount; // records written, published or not
    int32_t submitLimit;  // records the group may hold while open for submission; 0 otherwise
    int32_t publishAt;    // the written count at which the submitter publishes next
    int32_t publishBatch; // how many records the next publication gathers (0: not begun)
    int32_t blockShift;   // first record index at which a 128-byte block of records begins
    JobInfo* records;     // the job array's records, for the submitter
    int64_t lastWakeTime; // steady-clock nanoseconds of the group's last wake-up
};

// The scheduler's lock: its sections are a few dozen instructions, and threads meet on it at
// the start of every group, so a waiter spins (yielding now and then, in case the holder was
// preempted) instead of sleeping and being woken by a system call.
class JobSpinLock
{
public:
    void Lock();
    void Unlock() { __atomic_store_n(&m_Locked, 0, __ATOMIC_RELEASE); }

private:
    int32_t m_Locked = 0;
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
    inline bool SubmitJob(int group, JobFunction function, void* userData, void** result);
    // Adds `count` jobs that each run function(userData) and keep no result (jobs that share
    // one piece of work out between the threads that run them), published together: the
    // threads watching for work start at once instead of one job after another. Refused as a
    // whole (false, after a report) where SubmitJob would refuse one of them.
    bool SubmitJobs(int group, JobFunction function, void* userData, int count);
    // Runs the group's unclaimed jobs on the calling thread, waits for the rest, and frees
    // the slot. Results are visible when it returns.
    void WaitForGroup(int group);
    // Wakes the sleeping workers ahead of jobs the caller is about to submit, so that the
    // wake-ups pass while it prepares them. One signal per sleeper, all from the caller; each
    // woken worker watches for jobs the usual while before it sleeps again.
    void WakeWorkersAhead();

    int GetWorkerCount() const { return m_WorkerCount; }
    // Which thread runs the caller: 0 for any thread outside a pool (the submitter), 1 to the
    // worker count for a pool's workers. Jobs that keep data apart per thread (so it stays in
    // that processor's cache from frame to frame) choose their part by it.
    static int GetCurrentThreadIndex();
    int GetGroupCount() const { return m_GroupCount; }
    // Job records allocated for a slot (grows in steps of 256, never shrinks).
    int GetJobCapacity(int group) const;

private:
    static void* WorkerLoop(void* scheduler);
    bool IsValidGroup(int group) const { return group >= 0 && group < m_GroupCount; }
    // A range of jobs claimed at once: [first, first + count).
    struct JobRange { int32_t first; int32_t count; };
    bool TakeJobs(int group, JobRange& range);
    bool FetchNextJobs(int& currentGroup, JobRange& range, int64_t& lastSmallHelp);
    void ExecuteJobs(int group, const JobRange& range);
    bool SubmitJobSlow(int group, JobFunction function, void* userData, void** result);
    JobGroup* BegunGroupOrReport(int group);
    void PublishSubmitted(JobGroup& group);
    void PublishRecords(JobGroup& group, int32_t written);
    bool WakeIfDue(JobGroup& group);
    bool HasUnclaimedJobs() const;
    bool SpinForJobs() const;
    bool PublishWrittenLocked(int64_t& lastSmallHelp);
    bool StartWakeChain(JobGroup& group);
    void CarryWakeChain(bool wasWoken);
    bool WakeOneIdleWorker();
    static bool PrepareJobArray(JobGroup& group, int maxJobs);

    // Read on every submission and claim: kept apart from the counters the workers change,
    // so reading them does not miss in the cache after each change.
    JobGroup* m_Groups;
    int32_t m_GroupCount;
    int32_t m_WorkerCount;
    Thread* m_Workers;
    std::atomic<bool> m_Quit;
    alignas(64) JobSpinLock m_GroupLock; // taking a slot, and workers moving between groups
    Semaphore m_WakeSemaphore;          // idle workers sleep here
    alignas(64) int32_t m_IdleCount;    // workers about to sleep or asleep, not yet woken; atomic
    int32_t m_WakesInFlight;            // signals given to sleepers not yet awake; atomic
    int32_t m_StartedWorkers;           // numbers the workers as they start; atomic
    // Workers watching for jobs (SpinForJobs); atomic. Changed around every frame's jobs, so on a
    // line of its own: submitters read the counts above for every job, this one only when some
    // worker sleeps.
    alignas(64) int32_t m_SpinningCount;
    alignas(64) int32_t m_ActiveGroup;  // the group workers try first; a hint, read without the lock
};

inline bool JobScheduler::SubmitJob(int group, JobFunction function, void* userData, void** result)
{
    // The common case inline: a begun group with room left. It reads the scheduler's settings
    // and writes the submitter's own line and the record; publication happens once per batch.
    if (m_WorkerCount > 0 && unsigned(group) < unsigned(m_GroupCount))
    {
        JobGroup& jobGroup = m_Groups[group];
        const int32_t index = jobGroup.submittedCount;
        if (index < jobGroup.submitLimit)
        {
            JobInfo& job = jobGroup.records[index];
            job.function = function;
            job.userData = userData;
            job.result = result;
            // Release: a worker out of work may publish the record itself.
            __atomic_store_n(&jobGroup.submittedCount, index + 1, __ATOMIC_RELEASE);
            if (index + 1 == jobGroup.publishAt)
                PublishSubmitted(jobGroup);
            return true;
        }
    }
    return SubmitJobSlow(group, function, userData, result);
}

// Workers for a device with this many processors: one fewer, at most 128, never negative.
int JobSchedulerWorkerCountForProcessors(int processorCount);

// The process's scheduler: created when graphics start, destroyed at shutdown.
void CreateJobScheduler();
void DestroyJobScheduler();
JobScheduler* GetJobScheduler();
