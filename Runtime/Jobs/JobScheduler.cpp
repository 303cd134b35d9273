#include "Runtime/Jobs/JobScheduler.h"
#include <new>
#include <sched.h>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Threads/Atomics.h"
#include "Runtime/Threads/Thread.h"
#include "platform/ios/PlatformInfo.h"

static_assert(sizeof(JobInfo) == 24, "JobInfo is three pointers");

enum
{
    kJobCapacityStep = 256,
    kMaxJobWorkers = 128,
    kJobSchedulerGroupCount = 16,
    // The first jobs of a group, one per worker, are published one by one as they come (a
    // group of a few jobs starts them all at once, each waking a sleeping worker; more would
    // wake the same workers again and again when the jobs are short); after that in batches
    // that double up to kMaxPublishBatch, so a long run of submissions touches the counters
    // the workers read only once per batch. Workers out of work also publish what is written
    // (PublishWritten). A batch that finds workers asleep means they ran through the jobs
    // faster than they were submitted: waking them costs more than the jobs (each round of
    // wake-ups is two system calls per worker), so the next batch is kMaxIdlePublishBatch
    // at once and they are woken rarely (what is left is run by the waiter, or by workers
    // woken for that batch).
    kMaxPublishBatch = 64,
    kMaxIdlePublishBatch = 4096,
    // A claim takes a share of the unclaimed jobs, at most this many, so the claimers do not
    // meet on the next-job counter for every job.
    kMaxClaim = 64,
    kOpenGroupBias = 1 << 30,
};


static const double kFailedWaitBackOffSeconds = 0.001;

JobGroup::JobGroup()
    : state(-1)
    , activeWorkers(0)
    , nextJob(0)
    , jobCount(0)
    , jobs(kMemDynamicArray)
    , submittedCount(0)
    , publishBatch(0)
{
}

JobScheduler::JobScheduler(int workerCount, int groupCount, int firstProcessor)
    : m_Groups(nullptr)
    , m_GroupCount(groupCount)
    , m_WorkerCount(0)
    , m_Workers(nullptr)
    , m_Quit(false)
    , m_IdleCount(0)
    , m_ActiveGroup(0)
{
    if (m_GroupCount < 1)
    {
        ErrorString(FormatString("JobScheduler: invalid group count %d, using 1", groupCount));
        m_GroupCount = 1;
    }
    m_Groups = new JobGroup[m_GroupCount];

    if (workerCount < 1)
        return;

    // Workers start at once and find the groups ready. A worker that cannot be created has
    // been reported; its slot is reused and it is not counted.
    m_Workers = new Thread[workerCount];
    for (int i = 0; i < workerCount; ++i)
    {
        Thread& worker = m_Workers[m_WorkerCount];
        worker.SetName("KyrelWorker");
        int processor = firstProcessor < 0 ? -1 : firstProcessor + i;
        if (worker.Run(&JobScheduler::WorkerLoop, this, 0, processor))
            ++m_WorkerCount;
    }
    if (m_WorkerCount == 0)
    {
        delete[] m_Workers;
        m_Workers = nullptr;
    }
}

JobScheduler::~JobScheduler()
{
    if (m_WorkerCount > 0)
    {
        m_Quit = true;
        FullMemoryBarrier();
        for (int i = 0; i < m_WorkerCount; ++i)
            m_WakeSemaphore.Signal();
        for (int i = 0; i < m_WorkerCount; ++i)
            m_Workers[i].WaitForExit(true);
    }
    delete[] m_Workers;
    delete[] m_Groups;
}

int JobScheduler::GetJobCapacity(int group) const
{
    return IsValidGroup(group) ? int(m_Groups[group].jobs.capacity()) : 0;
}

bool JobScheduler::PrepareJobArray(JobGroup& group, int maxJobs)
{
    // Grow in whole steps so that similar frames reuse the memory without reallocating.
    size_t needed = (size_t(maxJobs) + kJobCapacityStep - 1) / kJobCapacityStep * kJobCapacityStep;
    try
    {
        group.jobs.reserve(needed);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    group.jobs.resize(size_t(maxJobs));
    return true;
}

int JobScheduler::BeginGroup(int maxJobs)
{
    if (maxJobs < 0)
    {
        ErrorString(FormatString("JobScheduler: invalid job count %d", maxJobs));
        return -1;
    }

    m_GroupLock.Lock();

    // Prefer a slot no worker is still inside, so we need not wait for it to leave.
    int found = -1;
    for (int pass = 0; pass < 2 && found == -1; ++pass)
    {
        for (int i = 0; i < m_GroupCount; ++i)
        {
            JobGroup& group = m_Groups[i];
            if (AtomicLoad(&group.state) == -1 && (pass == 1 || group.activeWorkers == 0))
            {
                found = i;
                break;
            }
        }
    }
    if (found == -1)
    {
        m_GroupLock.Unlock();
        ErrorString("JobScheduler: too many job groups");
        return -1;
    }

    JobGroup& group = m_Groups[found];
    // The begin reference, plus a bias that stands for every job the group may get while it
    // is open: jobs finish (and subtract) without anyone adding them first, and the state
    // cannot reach 0 before WaitForGroup swaps the bias for the number actually submitted.
    AtomicStore(&group.state, 1 + kOpenGroupBias);
    // Workers still counted inside have taken their last job; let them move on before the
    // counters and the array change under them.
    while (group.activeWorkers != 0)
    {
        m_GroupLock.Unlock();
        sched_yield();
        m_GroupLock.Lock();
    }
    // The written count goes back first: a worker that helps publish reads the job count
    // before it, so it can never pair a reset job count with the last use's records.
    AtomicStore(&group.submittedCount, 0);
    AtomicStore(&group.nextJob, 0);
    AtomicStore(&group.jobCount, 0);
    group.publishBatch = 1;
    bool allocated = PrepareJobArray(group, maxJobs);
    if (!allocated)
    {
        group.publishBatch = 0;
        group.jobs.resize(0);
        AtomicStore(&group.state, -1);
    }
    m_GroupLock.Unlock();

    if (!allocated)
    {
        ErrorString(FormatString("JobScheduler: cannot allocate a group of %d jobs", maxJobs));
        return -1;
    }
    return found;
}

bool JobScheduler::SubmitJob(int group, JobFunction function, void* userData, void** result)
{
    if (m_WorkerCount == 0)
    {
        void* value = function(userData);
        if (result != nullptr)
            *result = value;
        return true;
    }

    if (!IsValidGroup(group))
    {
        ErrorString("Invalid job group ID");
        return false;
    }
    JobGroup& jobGroup = m_Groups[group];
    // Only the submitting thread writes these, so it reads them without touching the lines
    // the workers change.
    if (jobGroup.publishBatch <= 0)
    {
        ErrorString(FormatString("JobScheduler: job group %d is not begun", group));
        return false;
    }
    int32_t index = jobGroup.submittedCount;
    if (size_t(index) >= jobGroup.jobs.size())
    {
        ErrorString(FormatString("JobScheduler: job group %d already holds the %d jobs it was begun with",
                                 group, int(jobGroup.jobs.size())));
        return false;
    }

    JobInfo& job = jobGroup.jobs[index];
    job.function = function;
    job.userData = userData;
    job.result = result;
    // A plain store on this processor; the release lets a worker that runs out of work
    // publish the record itself (PublishWritten).
    __atomic_store_n(&jobGroup.submittedCount, index + 1, __ATOMIC_RELEASE);
    if (index < m_WorkerCount)
    {
        Publish(jobGroup);
    }
    else if (index + 1 - __atomic_load_n(&jobGroup.jobCount, __ATOMIC_RELAXED) >= jobGroup.publishBatch)
    {
        if (AtomicLoad(&m_IdleCount) > 0)
            jobGroup.publishBatch = kMaxIdlePublishBatch;
        else if (jobGroup.publishBatch < kMaxPublishBatch)
            jobGroup.publishBatch *= 2;
        Publish(jobGroup);
    }
    return true;
}

void JobScheduler::Publish(JobGroup& jobGroup)
{
    if (PublishWritten(jobGroup) && AtomicLoad(&m_IdleCount) > 0)
        WakeIdleWorkers(jobGroup);
}

// Hands the records written so far to the workers; the submitter and workers out of work both
// call it. The job count is raised by compare-and-swap, with a full barrier, which publishes
// the records. The state needs no change here: while the group is open it holds the
// submission bias (see BeginGroup). True when this call published something.
bool JobScheduler::PublishWritten(JobGroup& jobGroup)
{
    for (;;)
    {
        int32_t published = AtomicLoad(&jobGroup.jobCount);
        int32_t written = __atomic_load_n(&jobGroup.submittedCount, __ATOMIC_ACQUIRE);
        if (written <= published)
            return false;
        if (AtomicCompareExchange(&jobGroup.jobCount, written, published))
            return true;
    }
}

// Wakes no more sleepers than there are unclaimed jobs, counted again before each signal: a
// worker woken earlier in this call may already have claimed the jobs and gone back to sleep
// (counting itself idle again), and waking it once per job of a large batch would cost a
// system call each time for nothing.
void JobScheduler::WakeIdleWorkers(JobGroup& jobGroup)
{
    for (int woken = 0; woken < m_WorkerCount; ++woken)
    {
        if (AtomicLoad(&jobGroup.jobCount) - AtomicLoad(&jobGroup.nextJob) <= woken)
            return;
        if (AtomicLoad(&m_IdleCount) <= 0)
            return;
        if (AtomicDecrement(&m_IdleCount) < 0)
        {
            AtomicIncrement(&m_IdleCount);
            return;
        }
        m_WakeSemaphore.Signal();
    }
}

bool JobScheduler::TakeJobs(int group, JobRange& range)
{
    JobGroup& jobGroup = m_Groups[group];
    for (;;)
    {
        int32_t next = AtomicLoad(&jobGroup.nextJob);
        int32_t available = AtomicLoad(&jobGroup.jobCount) - next;
        if (available <= 0)
            return false;
        // A share for each thread that may be taking from the group, so the last jobs are
        // spread rather than held by one claimer.
        int32_t take = available / (m_WorkerCount + 1);
        take = take < 1 ? 1 : (take > kMaxClaim ? int32_t(kMaxClaim) : take);
        if (AtomicCompareExchange(&jobGroup.nextJob, next + take, next))
        {
            range.first = next;
            range.count = take;
            return true;
        }
    }
}

bool JobScheduler::FetchNextJobs(int& currentGroup, JobRange& range)
{
    if (currentGroup != -1 && currentGroup == AtomicLoad(&m_ActiveGroup) && TakeJobs(currentGroup, range))
        return true;

    m_GroupLock.Lock();
    if (currentGroup != -1)
        m_Groups[currentGroup].activeWorkers--;
    currentGroup = -1;

    int first = AtomicLoad(&m_ActiveGroup);
    for (int i = 0; i < m_GroupCount; ++i)
    {
        int candidate = (first + i) % m_GroupCount;
        if (TakeJobs(candidate, range))
        {
            m_Groups[candidate].activeWorkers++;
            AtomicStore(&m_ActiveGroup, candidate);
            currentGroup = candidate;
            break;
        }
    }
    m_GroupLock.Unlock();
    return currentGroup != -1;
}

void JobScheduler::ExecuteJobs(int group, const JobRange& range)
{
    JobGroup& jobGroup = m_Groups[group];
    const JobInfo* jobs = jobGroup.jobs.data() + range.first;
    for (int32_t i = 0; i < range.count; ++i)
    {
        const JobInfo& job = jobs[i];
        void* value = job.function(job.userData);
        if (job.result != nullptr)
        {
            FullMemoryBarrier();
            *job.result = value;
        }
    }
    // One change of the state for the whole range; the range that brings it to 0 signals.
    if (AtomicAdd(&jobGroup.state, -range.count) == 0)
        jobGroup.doneSemaphore.Signal();
}

bool JobScheduler::HasUnclaimedJobs() const
{
    for (int i = 0; i < m_GroupCount; ++i)
    {
        JobGroup& group = m_Groups[i];
        if (AtomicLoad(&group.nextJob) < AtomicLoad(&group.jobCount))
            return true;
    }
    return false;
}

// Before a worker sleeps (idle workers never spin): jobs a submitter has written but not yet
// published (it gathers them in batches) are published here, so a submitter that stops between
// batches does not leave them waiting for its WaitForGroup. True when there are jobs to claim.
bool JobScheduler::PublishBeforeSleeping()
{
    bool published = false;
    for (int i = 0; i < m_GroupCount; ++i)
    {
        if (AtomicLoad(&m_Groups[i].state) > 0 && PublishWritten(m_Groups[i]))
            published = true;
    }
    return published || HasUnclaimedJobs();
}

void* JobScheduler::WorkerLoop(void* argument)
{
    JobScheduler* scheduler = static_cast<JobScheduler*>(argument);
    int currentGroup = -1;
    while (!scheduler->m_Quit)
    {
        JobRange range;
        if (scheduler->FetchNextJobs(currentGroup, range))
        {
            scheduler->ExecuteJobs(currentGroup, range);
            continue;
        }
        if (scheduler->PublishBeforeSleeping())
            continue;
        AtomicIncrement(&scheduler->m_IdleCount);
        // Work published between the last look and the count above may have woken nobody.
        if (scheduler->HasUnclaimedJobs())
        {
            // Take our count back unless a submitter already did (its signal then wakes us
            // once for nothing later, which is harmless).
            if (AtomicDecrement(&scheduler->m_IdleCount) < 0)
                AtomicIncrement(&scheduler->m_IdleCount);
            continue;
        }
        // A failed wait (reported) is not a wake-up: pause, then look for work again.
        if (!scheduler->m_WakeSemaphore.WaitForSignal())
            Thread::Sleep(kFailedWaitBackOffSeconds);
    }
    return nullptr;
}

void JobScheduler::WaitForGroup(int group)
{
    if (!IsValidGroup(group))
    {
        ErrorString("Invalid job group ID");
        return;
    }
    JobGroup& jobGroup = m_Groups[group];
    if (AtomicLoad(&jobGroup.state) <= 0)
    {
        // Waiting on a free slot would never be signalled.
        ErrorString(FormatString("JobScheduler: job group %d is not begun", group));
        return;
    }

    // What the last batch gathered goes out now; nothing more is submitted to the group, so
    // the bias becomes the count of jobs submitted: the state is then 1 + the jobs not yet
    // finished.
    Publish(jobGroup);
    jobGroup.publishBatch = 0;
    AtomicAdd(&jobGroup.state, AtomicLoad(&jobGroup.jobCount) - kOpenGroupBias);
    if (AtomicDecrement(&jobGroup.state) != 0)
    {
        AtomicStore(&m_ActiveGroup, group);
        JobRange range;
        while (TakeJobs(group, range))
            ExecuteJobs(group, range);
        // The range that finishes last owes us one signal; a failed wait has not taken it.
        // Returning early would let jobs write into the caller's data after it moved on.
        while (!jobGroup.doneSemaphore.WaitForSignal())
            Thread::Sleep(kFailedWaitBackOffSeconds);
    }
    AtomicDecrement(&jobGroup.state);
}

int JobSchedulerWorkerCountForProcessors(int processorCount)
{
    int workers = processorCount - 1;
    if (workers < 0)
        return 0;
    return workers > kMaxJobWorkers ? kMaxJobWorkers : workers;
}

static JobScheduler* s_JobScheduler = nullptr;

void CreateJobScheduler()
{
    if (s_JobScheduler != nullptr)
    {
        ErrorString("JobScheduler: already created");
        return;
    }
    int workers = JobSchedulerWorkerCountForProcessors(GetProcessorCount());
    s_JobScheduler = new JobScheduler(workers, kJobSchedulerGroupCount, -1);
}

void DestroyJobScheduler()
{
    delete s_JobScheduler;
    s_JobScheduler = nullptr;
}

JobScheduler* GetJobScheduler()
{
    return s_JobScheduler;
}
