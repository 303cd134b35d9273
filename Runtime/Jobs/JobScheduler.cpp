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
};

static const double kFailedWaitBackOffSeconds = 0.001;

JobGroup::JobGroup()
    : state(-1)
    , activeWorkers(0)
    , nextJob(0)
    , jobCount(0)
    , jobs(kMemDynamicArray)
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
    AtomicStore(&group.state, 1);
    // Workers still counted inside have taken their last job; let them move on before the
    // counters and the array change under them.
    while (group.activeWorkers != 0)
    {
        m_GroupLock.Unlock();
        sched_yield();
        m_GroupLock.Lock();
    }
    AtomicStore(&group.nextJob, 0);
    AtomicStore(&group.jobCount, 0);
    bool allocated = PrepareJobArray(group, maxJobs);
    if (!allocated)
    {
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
    if (AtomicLoad(&jobGroup.state) <= 0)
    {
        ErrorString(FormatString("JobScheduler: job group %d is not begun", group));
        return false;
    }
    // Only this thread submits to the group, so the count cannot change under us.
    int32_t index = jobGroup.jobCount;
    if (size_t(index) >= jobGroup.jobs.size())
    {
        ErrorString(FormatString("JobScheduler: job group %d already holds the %d jobs it was begun with",
                                 group, int(jobGroup.jobs.size())));
        return false;
    }

    AtomicIncrement(&jobGroup.state);
    JobInfo& job = jobGroup.jobs[index];
    job.function = function;
    job.userData = userData;
    job.result = result;
    // Publishes the record to the workers.
    int32_t newCount = AtomicIncrement(&jobGroup.jobCount);

    WakeIdleWorkers(newCount - AtomicLoad(&jobGroup.nextJob));
    return true;
}

void JobScheduler::WakeIdleWorkers(int jobsToClaim)
{
    for (int i = 0; i < jobsToClaim; ++i)
    {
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

bool JobScheduler::TakeJob(int group, JobInfo& job)
{
    JobGroup& jobGroup = m_Groups[group];
    for (;;)
    {
        int32_t next = AtomicLoad(&jobGroup.nextJob);
        if (next >= AtomicLoad(&jobGroup.jobCount))
            return false;
        if (AtomicCompareExchange(&jobGroup.nextJob, next + 1, next))
        {
            job = jobGroup.jobs[next];
            return true;
        }
    }
}

bool JobScheduler::FetchNextJob(int& currentGroup, JobInfo& job)
{
    if (currentGroup != -1 && currentGroup == AtomicLoad(&m_ActiveGroup) && TakeJob(currentGroup, job))
        return true;

    m_GroupLock.Lock();
    if (currentGroup != -1)
        m_Groups[currentGroup].activeWorkers--;
    currentGroup = -1;

    int first = AtomicLoad(&m_ActiveGroup);
    for (int i = 0; i < m_GroupCount; ++i)
    {
        int candidate = (first + i) % m_GroupCount;
        if (TakeJob(candidate, job))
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

void JobScheduler::ExecuteJob(int group, const JobInfo& job)
{
    void* value = job.function(job.userData);
    if (job.result != nullptr)
    {
        FullMemoryBarrier();
        *job.result = value;
    }
    JobGroup& jobGroup = m_Groups[group];
    if (AtomicDecrement(&jobGroup.state) == 0)
        jobGroup.doneSemaphore.Signal();
}

void* JobScheduler::WorkerLoop(void* argument)
{
    JobScheduler* scheduler = static_cast<JobScheduler*>(argument);
    int currentGroup = -1;
    while (!scheduler->m_Quit)
    {
        JobInfo job;
        if (scheduler->FetchNextJob(currentGroup, job))
        {
            scheduler->ExecuteJob(currentGroup, job);
            continue;
        }
        AtomicIncrement(&scheduler->m_IdleCount);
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

    if (AtomicDecrement(&jobGroup.state) != 0)
    {
        AtomicStore(&m_ActiveGroup, group);
        JobInfo job;
        while (TakeJob(group, job))
            ExecuteJob(group, job);
        // The job that finishes last owes us one signal; a failed wait has not taken it.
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
