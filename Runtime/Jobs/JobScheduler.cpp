#include "Runtime/Jobs/JobScheduler.h"
#include <chrono>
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
    // The first jobs of a group, one per worker, are published one by one as they come, and
    // sleeping workers are woken for them in a chain (the submitter signals one, each woken
    // worker the next), so a group of a few jobs starts them all at once. After that
    // the submitter publishes in batches, so a long run of submissions touches the counters
    // the workers read only once per batch: they double up to kMaxPublishBatch while the
    // workers keep busy. Workers found asleep at a publication ran through the jobs faster
    // than they were submitted; each round of wake-ups costs the submitter a system call, more
    // than many short jobs, so they are woken again only when
    // kMinWakeIntervalNanoseconds have passed since the group's last wake-up (the backlog of
    // short jobs goes to the waiter). Until then the batches double up to
    // kMaxIdlePublishBatch; after a wake-up they start again at one job, so a slow submitter
    // of long jobs keeps the workers fed.
    kMaxPublishBatch = 64,
    kMaxIdlePublishBatch = 4096,
    // Batches end where a 128-byte block of records ends (16 records of 24 bytes are three
    // blocks), so a worker reading published records never shares a cache line, or the
    // neighbour line the processor fetches with it, with the record being written.
    kRecordsPerBlock = 16,
    kRecordBlockBytes = 128,
    // A worker out of work publishes written records itself (PublishWrittenLocked) when at
    // least this many wait; fewer once per wake-up or kMinSmallHelpIntervalNanoseconds:
    // reading the submitter's counter takes its cache line away, so following a submitter
    // closely would slow it down.
    kMinHelpPublish = 256,
    // A claim takes a share of the unclaimed jobs, at most this many, so the claimers do not
    // meet on the next-job counter for every job.
    kMaxClaim = 64,
    kOpenGroupBias = 1 << 30,
};

static const double kFailedWaitBackOffSeconds = 0.001;
// A round of wake-ups for a group at most this often (see kMaxPublishBatch), and a worker's
// publication of a few written jobs (see kMinHelpPublish).
static const int64_t kMinWakeIntervalNanoseconds = 200000;
static const int64_t kMinSmallHelpIntervalNanoseconds = 20000;
// A worker out of work watches for new jobs this long before it sleeps: frames submit groups
// in quick succession, and waking a sleeper costs the submitter a system call and the jobs
// the sleeper's start-up, more than many short jobs take.
static const int64_t kSpinBeforeSleepNanoseconds = 50000;

// 0 outside any pool; a worker's number from 1 within its pool.
static thread_local int s_CurrentThreadIndex = 0;

int JobScheduler::GetCurrentThreadIndex()
{
    return s_CurrentThreadIndex;
}

static inline void SpinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}

static int64_t JobSchedulerNanoseconds()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

JobGroup::JobGroup()
    : state(-1)
    , activeWorkers(0)
    , nextJob(0)
    , jobCount(0)
    , jobs(kMemDynamicArray)
    , submittedCount(0)
    , submitLimit(0)
    , publishAt(0)
    , publishBatch(0)
    , blockShift(0)
    , records(nullptr)
    , lastWakeTime(0)
{
}

JobScheduler::JobScheduler(int workerCount, int groupCount, int firstProcessor)
    : m_Groups(nullptr)
    , m_GroupCount(groupCount)
    , m_WorkerCount(0)
    , m_Workers(nullptr)
    , m_Quit(false)
    , m_IdleCount(0)
    , m_WakesInFlight(0)
    , m_StartedWorkers(0)
    , m_SpinningCount(0)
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
    AtomicStore(&group.submittedCount, 0);
    AtomicStore(&group.nextJob, 0);
    AtomicStore(&group.jobCount, 0);
    bool allocated = PrepareJobArray(group, maxJobs);
    if (allocated)
    {
        group.records = group.jobs.data();
        group.submitLimit = maxJobs;
        group.publishAt = 1;
        group.publishBatch = 1;
        group.lastWakeTime = 0;
        // The record index whose address starts a 128-byte block: 24 * i covers every
        // multiple of 8 modulo 128 (3 is invertible modulo 16), and the array is 8-aligned.
        uintptr_t address = uintptr_t(group.records);
        int32_t shift = 0;
        while (shift < kRecordsPerBlock &&
               (address + uintptr_t(shift) * sizeof(JobInfo)) % kRecordBlockBytes != 0)
            ++shift;
        __atomic_store_n(&group.blockShift, shift == kRecordsPerBlock ? 0 : shift, __ATOMIC_RELAXED);
    }
    else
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

// The group jobs may be submitted to, or null with the error logged (a bad identifier, a group
// not begun).
JobGroup* JobScheduler::BegunGroupOrReport(int group)
{
    if (!IsValidGroup(group))
    {
        ErrorString("Invalid job group ID");
        return nullptr;
    }
    JobGroup& jobGroup = m_Groups[group];
    if (jobGroup.publishBatch <= 0)
    {
        ErrorString(FormatString("JobScheduler: job group %d is not begun", group));
        return nullptr;
    }
    return &jobGroup;
}

// Everything the inline path does not take: no workers, bad identifiers, closed or full groups.
bool JobScheduler::SubmitJobSlow(int group, JobFunction function, void* userData, void** result)
{
    if (m_WorkerCount == 0)
    {
        void* value = function(userData);
        if (result != nullptr)
            *result = value;
        return true;
    }

    JobGroup* begun = BegunGroupOrReport(group);
    if (begun == nullptr)
        return false;
    JobGroup& jobGroup = *begun;
    ErrorString(FormatString("JobScheduler: job group %d already holds the %d jobs it was begun with",
                             group, int(jobGroup.jobs.size())));
    return false;
}

bool JobScheduler::SubmitJobs(int group, JobFunction function, void* userData, int count)
{
    if (count < 0)
    {
        ErrorString(FormatString("JobScheduler: invalid job count %d", count));
        return false;
    }
    if (m_WorkerCount == 0)
    {
        for (int i = 0; i < count; ++i)
            function(userData);
        return true;
    }
    JobGroup* begun = BegunGroupOrReport(group);
    if (begun == nullptr)
        return false;
    JobGroup& jobGroup = *begun;
    const int32_t first = jobGroup.submittedCount;
    if (count > jobGroup.submitLimit - first)
    {
        ErrorString(FormatString("JobScheduler: job group %d has room for %d more jobs, not %d", group,
                                 int(jobGroup.submitLimit - first), count));
        return false;
    }
    if (count == 0)
        return true;
    for (int32_t i = 0; i < count; ++i)
        jobGroup.records[first + i] = JobInfo{function, userData, nullptr};
    const int32_t written = first + count;
    __atomic_store_n(&jobGroup.submittedCount, written, __ATOMIC_RELEASE);
    // One publication for all of them, whatever batch was in progress: the counters that the
    // watching workers read change once. The wake-ups go as for a group's first jobs (see
    // PublishSubmitted).
    PublishRecords(jobGroup, written);
    if (StartWakeChain(jobGroup))
        jobGroup.lastWakeTime = JobSchedulerNanoseconds();
    // A single submission after these publishes at once.
    jobGroup.publishAt = written < jobGroup.submitLimit ? written + 1 : jobGroup.submitLimit;
    return true;
}

// Publishes a complete batch, wakes sleepers when that pays, and decides where the next batch
// ends. The submitter runs it; nothing here is per job.
void JobScheduler::PublishSubmitted(JobGroup& jobGroup)
{
    const int32_t written = jobGroup.submittedCount;
    PublishRecords(jobGroup, written);
    int32_t next;
    if (written <= m_WorkerCount)
    {
        // One job per worker, each started at once. The submitter wakes one sleeper at most
        // (StartWakeChain): each woken or watching worker wakes the next while unclaimed jobs
        // are left (WorkerLoop), so the system calls, and the risk of the woken thread taking
        // the submitter's processor, stay off the submitting thread.
        if (StartWakeChain(jobGroup))
            jobGroup.lastWakeTime = JobSchedulerNanoseconds();
        next = written + 1;
    }
    else
    {
        int32_t batch = jobGroup.publishBatch * 2;
        if (AtomicLoad(&m_IdleCount) > 0)
        {
            if (WakeIfDue(jobGroup))
                batch = 1;
            else if (batch > kMaxIdlePublishBatch)
                batch = kMaxIdlePublishBatch;
        }
        else if (batch > kMaxPublishBatch)
        {
            batch = kMaxPublishBatch;
        }
        jobGroup.publishBatch = batch;
        next = written + batch;
        if (batch >= kRecordsPerBlock)
        {
            const int32_t shift = jobGroup.blockShift;
            next = shift + (next - shift + kRecordsPerBlock - 1) / kRecordsPerBlock * kRecordsPerBlock;
        }
    }
    // The last record the group was announced with publishes the rest at once.
    jobGroup.publishAt = next < jobGroup.submitLimit ? next : jobGroup.submitLimit;
}

// Hands the records below `written` to the workers. Only the submitter (or the waiter, once
// submission is over) calls it; workers that help publish raise the job count by
// compare-and-swap, never past the written count, so a store of the written count never
// lowers it. The state needs no change here: while the group is open it holds the submission
// bias (see BeginGroup). Sequentially consistent: a worker counts itself idle before it looks
// for jobs, and the idle count is read after publishing, so one of the two sees the other.
void JobScheduler::PublishRecords(JobGroup& jobGroup, int32_t written)
{
    if (AtomicLoad(&jobGroup.jobCount) < written)
        AtomicStore(&jobGroup.jobCount, written);
}

// Wakes sleepers for the group's unclaimed jobs unless the group woke some less than
// kMinWakeIntervalNanoseconds ago. True when it woke any.
bool JobScheduler::WakeIfDue(JobGroup& jobGroup)
{
    const int64_t now = JobSchedulerNanoseconds();
    if (now - jobGroup.lastWakeTime < kMinWakeIntervalNanoseconds)
        return false;
    if (!StartWakeChain(jobGroup))
        return false;
    jobGroup.lastWakeTime = now;
    return true;
}

// The submitter's part in waking sleepers for the group's unclaimed jobs: one signal at most,
// and none while a worker watches for work or a woken one is on its way. Those find the jobs
// themselves and wake the next sleeper (CarryWakeChain), one after the other while jobs are
// left. On a virtual machine a signal to an idle processor costs the signalling thread tens of
// microseconds (and the woken thread may take its processor), which the submitter, holding up
// the whole group, can least afford. True when it signalled.
bool JobScheduler::StartWakeChain(JobGroup& jobGroup)
{
    if (AtomicLoad(&m_IdleCount) <= 0 || AtomicLoad(&m_SpinningCount) > 0 || AtomicLoad(&m_WakesInFlight) != 0)
        return false;
    if (AtomicLoad(&jobGroup.jobCount) - AtomicLoad(&jobGroup.nextJob) <= 0)
        return false;
    return WakeOneIdleWorker();
}

// A worker that has just been woken, or has just seen jobs while watching, wakes one more
// sleeper when there are jobs beyond the one it is about to take. It does so before it claims
// anything: a claimed job waits for its system call, and the group's waiter with it. A watching
// worker leaves this to a woken one already on its way.
void JobScheduler::CarryWakeChain(bool wasWoken)
{
    if (AtomicLoad(&m_IdleCount) <= 0 || (!wasWoken && AtomicLoad(&m_WakesInFlight) != 0))
        return;
    int32_t unclaimed = 0;
    for (int i = 0; i < m_GroupCount; ++i)
    {
        const JobGroup& group = m_Groups[i];
        const int32_t left = AtomicLoad(&group.jobCount) - AtomicLoad(&group.nextJob);
        unclaimed += left > 0 ? left : 0;
    }
    if (unclaimed >= 2)
        WakeOneIdleWorker();
}

// Signals one sleeper, whether or not jobs wait; false when none sleeps.
bool JobScheduler::WakeOneIdleWorker()
{
    if (AtomicLoad(&m_IdleCount) <= 0)
        return false;
    if (AtomicDecrement(&m_IdleCount) < 0)
    {
        AtomicIncrement(&m_IdleCount);
        return false;
    }
    AtomicIncrement(&m_WakesInFlight);
    m_WakeSemaphore.Signal();
    return true;
}

void JobScheduler::WakeWorkersAhead()
{
    // Workers already on their way wake the rest themselves when jobs come, and so do watching
    // workers. Every sleeper is signalled from here rather than one woken worker waking the
    // next: on a virtual machine a signal keeps its sender in the system call for tens of
    // microseconds, mostly for the first one, so a chain holds each worker that many
    // microseconds before it starts and the last one four times that, while a few signals in a
    // row cost the caller little more than one.
    if (m_WorkerCount == 0 || AtomicLoad(&m_WakesInFlight) != 0 || AtomicLoad(&m_SpinningCount) > 0)
        return;
    for (int i = 0; i < m_WorkerCount && WakeOneIdleWorker(); ++i)
    {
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

bool JobScheduler::FetchNextJobs(int& currentGroup, JobRange& range, int64_t& lastSmallHelp)
{
    if (currentGroup != -1 && currentGroup == AtomicLoad(&m_ActiveGroup) && TakeJobs(currentGroup, range))
        return true;

    m_GroupLock.Lock();
    if (currentGroup != -1)
        m_Groups[currentGroup].activeWorkers--;
    currentGroup = -1;

    // A second look after publishing what submitters have written but not yet published.
    for (int look = 0; look < 2 && currentGroup == -1; ++look)
    {
        if (look == 1 && !PublishWrittenLocked(lastSmallHelp))
            break;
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

// For a worker out of work (idle workers never spin), under the group lock: jobs a submitter
// has written but not yet published (it gathers them in batches) are published here, so a
// submitter that stops between batches does not leave them waiting for its WaitForGroup. A run
// of kMinHelpPublish or more is published up to the last whole block of records; fewer only
// once per wake-up or kMinSmallHelpIntervalNanoseconds (`lastSmallHelp`, 0 after a wake-up):
// reading the submitter's count takes its cache line away, and a worker faster than the
// submitter would otherwise follow it record by record instead of going to sleep. The lock
// keeps BeginGroup from resetting a group between the reads and the compare-and-swap below,
// which could otherwise publish the count of the slot's last use. True when something was
// published.
bool JobScheduler::PublishWrittenLocked(int64_t& lastSmallHelp)
{
    bool published = false;
    int64_t now = -1; // read once, when first needed
    for (int i = 0; i < m_GroupCount; ++i)
    {
        JobGroup& jobGroup = m_Groups[i];
        if (AtomicLoad(&jobGroup.state) <= 0)
            continue;
        for (;;)
        {
            const int32_t count = AtomicLoad(&jobGroup.jobCount);
            const int32_t written = __atomic_load_n(&jobGroup.submittedCount, __ATOMIC_ACQUIRE);
            if (written <= count)
                break;
            int32_t target = written;
            bool small = false;
            if (written - count >= kMinHelpPublish)
            {
                const int32_t shift = __atomic_load_n(&jobGroup.blockShift, __ATOMIC_RELAXED);
                const int32_t blockEnd = written - (written - shift) % kRecordsPerBlock;
                if (blockEnd > count)
                    target = blockEnd;
            }
            else
            {
                if (lastSmallHelp != 0)
                {
                    if (now < 0)
                        now = JobSchedulerNanoseconds();
                    if (now - lastSmallHelp < kMinSmallHelpIntervalNanoseconds)
                        break;
                }
                small = true;
            }
            // Fails only when the submitter published meanwhile; look again.
            if (AtomicCompareExchange(&jobGroup.jobCount, target, count))
            {
                published = true;
                if (small)
                    lastSmallHelp = now < 0 ? JobSchedulerNanoseconds() : now;
                break;
            }
        }
    }
    return published;
}

void JobSpinLock::Lock()
{
    for (int spins = 0;; ++spins)
    {
        if (__atomic_load_n(&m_Locked, __ATOMIC_RELAXED) == 0 && __atomic_exchange_n(&m_Locked, 1, __ATOMIC_ACQUIRE) == 0)
            return;
        if ((spins & 255) == 255)
            sched_yield();
        else
            SpinPause();
    }
}

// Watches a counter until it is 0 or kSpinBeforeSleepNanoseconds pass.
static void SpinUntilZero(const int32_t& counter)
{
    const int64_t start = JobSchedulerNanoseconds();
    for (;;)
    {
        for (int i = 0; i < 64; ++i)
        {
            if (__atomic_load_n(&counter, __ATOMIC_ACQUIRE) == 0)
                return;
            SpinPause();
        }
        if (JobSchedulerNanoseconds() - start >= kSpinBeforeSleepNanoseconds)
            return;
    }
}

// Watches the groups' counters (reads only, so the submitter's lines stay its own) until a job
// is published or kSpinBeforeSleepNanoseconds pass; a spinning worker is not idle, so nobody
// signals it. True when there is work to fetch.
bool JobScheduler::SpinForJobs() const
{
    const int64_t start = JobSchedulerNanoseconds();
    for (;;)
    {
        for (int i = 0; i < 64; ++i)
        {
            if (HasUnclaimedJobs())
                return true;
            if (m_Quit.load(std::memory_order_relaxed))
                return false;
            SpinPause();
        }
        if (JobSchedulerNanoseconds() - start >= kSpinBeforeSleepNanoseconds)
            return false;
    }
}

void* JobScheduler::WorkerLoop(void* argument)
{
    JobScheduler* scheduler = static_cast<JobScheduler*>(argument);
    s_CurrentThreadIndex = AtomicIncrement(&scheduler->m_StartedWorkers);
    int currentGroup = -1;
    int64_t lastSmallHelp = 0;
    bool woken = false;
    bool sawJobs = false;
    while (!scheduler->m_Quit)
    {
        // The next link of the wake-up chain (see StartWakeChain), before claiming anything.
        if (woken || sawJobs)
        {
            scheduler->CarryWakeChain(woken);
            woken = sawJobs = false;
        }
        JobRange range;
        if (scheduler->FetchNextJobs(currentGroup, range, lastSmallHelp))
        {
            scheduler->ExecuteJobs(currentGroup, range);
            continue;
        }
        // Counted while watching, so that submitters leave the wake-ups to this worker.
        AtomicIncrement(&scheduler->m_SpinningCount);
        sawJobs = scheduler->SpinForJobs();
        AtomicDecrement(&scheduler->m_SpinningCount);
        if (sawJobs)
            continue;
        AtomicIncrement(&scheduler->m_IdleCount);
        // Work published between the last look and the count above may have woken nobody.
        if (scheduler->HasUnclaimedJobs())
        {
            // Take our count back unless a submitter already did (its signal then wakes us
            // once for nothing later, which is harmless). Such a worker was counted as woken:
            // it carries the wake-up chain on.
            if (AtomicDecrement(&scheduler->m_IdleCount) < 0)
            {
                AtomicIncrement(&scheduler->m_IdleCount);
                woken = true;
            }
            else
            {
                // A submitter may have counted this worker as watching and left the wake-ups to it.
                sawJobs = true;
            }
            continue;
        }
        // A failed wait (reported) is not a wake-up: pause, then look for work again.
        if (!scheduler->m_WakeSemaphore.WaitForSignal())
        {
            Thread::Sleep(kFailedWaitBackOffSeconds);
        }
        else
        {
            // The signals of shutdown are not counted; the count never goes below 0.
            if (AtomicDecrement(&scheduler->m_WakesInFlight) < 0)
                AtomicIncrement(&scheduler->m_WakesInFlight);
            woken = true;
        }
        lastSmallHelp = 0;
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
    jobGroup.submitLimit = 0;
    jobGroup.publishBatch = 0;
    PublishRecords(jobGroup, __atomic_load_n(&jobGroup.submittedCount, __ATOMIC_RELAXED));
    // Sleepers woken a moment ago for this group proved faster than the submitter; whether
    // waking them again pays depends on what the jobs left cost, which the first range the
    // waiter runs itself tells.
    bool measureRange = AtomicLoad(&m_IdleCount) > 0 && !WakeIfDue(jobGroup);
    AtomicAdd(&jobGroup.state, AtomicLoad(&jobGroup.jobCount) - kOpenGroupBias);
    if (AtomicDecrement(&jobGroup.state) != 0)
    {
        AtomicStore(&m_ActiveGroup, group);
        JobRange range;
        while (TakeJobs(group, range))
        {
            if (!measureRange)
            {
                ExecuteJobs(group, range);
                continue;
            }
            measureRange = false;
            const int64_t start = JobSchedulerNanoseconds();
            ExecuteJobs(group, range);
            const int64_t perJob = (JobSchedulerNanoseconds() - start) / range.count;
            const int64_t left = AtomicLoad(&jobGroup.jobCount) - AtomicLoad(&jobGroup.nextJob);
            if (perJob * left >= kMinWakeIntervalNanoseconds && StartWakeChain(jobGroup))
                jobGroup.lastWakeTime = JobSchedulerNanoseconds();
        }
        // The jobs left run on workers and usually end within a few microseconds: watching
        // the state for a while spares the system calls of sleeping and being woken.
        SpinUntilZero(jobGroup.state);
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
