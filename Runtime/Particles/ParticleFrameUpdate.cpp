#include "Runtime/Particles/ParticleFrameUpdate.h"
#include <algorithm>
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Particles/ParticleSimulation.h"

namespace
{
const float kMinFrameTime = 0.0001f;
// A job gathers systems until their particles and a fixed share per system reach this: about
// the cost of waking a worker many times over.
const size_t kBatchWork = 2048;
const size_t kWorkPerSystem = 64;
// How many systems ahead the preparation fetches the lines it reads.
const size_t kPrefetchAhead = 4;

bool WantsRaycasts(const ParticleSimulation& system)
{
    const CollisionModule& collision = system.collisionModule;
    return collision.enabled && collision.type == CollisionModule::kWorld && system.raycastCountdown == 0;
}

int ClampToInt(size_t value)
{
    return value > size_t(INT32_MAX) ? INT32_MAX : int(value);
}

uint32_t ClampToUint32(size_t value)
{
    return value > size_t(UINT32_MAX) ? UINT32_MAX : uint32_t(value);
}

// The main thread's loops run right after the jobs of the last frame, whose workers still hold
// the systems' cache lines: a store takes the line away from them (and the job then misses on
// it again), so fields that keep their value from frame to frame are only written on a change.
void StoreIfChanged(int& field, int value)
{
    if (field != value)
        field = value;
}
} // namespace

ParticleUpdateList::ParticleUpdateList()
    : m_GroupJobs{}
    , m_Scheduler(nullptr)
    , m_GroupB(-1)
    , m_DeltaTime(0.0f)
    , m_LastRaycasting(0)
    , m_LastThreads(0)
    , m_LastBatches{0, 0}
    , m_JobsPending(false)
    , m_RecordsValid(false)
{
    m_Systems.reserve(32);
}

void ParticleUpdateList::Add(ParticleSimulation& system)
{
    if (system.listIndex != -1)
        return;
    system.listIndex = int(m_Systems.size());
    m_Systems.push_back(&system);
}

void ParticleUpdateList::Remove(ParticleSimulation& system)
{
    const int index = system.listIndex;
    if (index < 0 || size_t(index) >= m_Systems.size() || m_Systems[size_t(index)] != &system)
        return;
    ParticleSimulation* last = m_Systems.back();
    m_Systems[size_t(index)] = last;
    last->listIndex = index;
    m_Systems.pop_back();
    system.listIndex = -1;
}

namespace
{
// A batch's untaken systems are [front, back): the front in the low half of the word, the back
// in the high half.
inline uint32_t ClaimFront(uint64_t word)
{
    return uint32_t(word);
}

inline uint32_t ClaimBack(uint64_t word)
{
    return uint32_t(word >> 32);
}

// The next system of the batch for the thread that owns it, from the front; -1 when none is
// left. A front raised past the back (the last system went to another thread meanwhile) leaves
// the range empty, which is all the other claimers look at.
int64_t ClaimFromFront(uint64_t& claim)
{
    // No plain read first: once another thread has read the word, a read and then the add
    // would fetch its line twice.
    const uint64_t before = __atomic_fetch_add(&claim, 1, __ATOMIC_ACQ_REL);
    return ClaimFront(before) < ClaimBack(before) ? int64_t(ClaimFront(before)) : -1;
}

// A system for another thread, from the back: the owner keeps the front of its run, so from
// frame to frame most systems stay on one thread even when threads help each other. The last
// system of a run its owner has begun stays with the owner: the group waits for the owner's
// job anyway, the owner reaches that system within about one system's time, and another thread
// would run it with cold caches (and hand it back cold in the next frame). -1 when nothing is
// to be taken.
int64_t ClaimFromBack(uint64_t& claim)
{
    uint64_t word = __atomic_load_n(&claim, __ATOMIC_RELAXED);
    for (;;)
    {
        const uint32_t front = ClaimFront(word);
        if (front >= ClaimBack(word) || (front > 0 && front + 1 == ClaimBack(word)))
            return -1;
        const uint64_t taken = word - (uint64_t(1) << 32);
        if (__atomic_compare_exchange_n(&claim, &word, taken, true, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED))
            return int64_t(ClaimBack(taken));
    }
}
} // namespace

void ParticleUpdateList::RunUnclaimedSystems(const GroupJobs& jobs, size_t b, bool owner, int32_t thread)
{
    uint64_t& claim = jobs.claimed[b * kClaimStride];
    const Batch& batch = jobs.batches[b];
    for (;;)
    {
        const int64_t taken = owner ? ClaimFromFront(claim) : ClaimFromBack(claim);
        if (taken < 0)
            break;
        const size_t i = size_t(taken);
        ParticleSimulation& system = *batch.systems[i];
        // frameDeltaTime shares its line with the fields the main thread reads before the
        // next frame's jobs: it is written only on a change, so that line stays shared.
        if (system.frameDeltaTime != jobs.deltaTime)
            system.frameDeltaTime = jobs.deltaTime;
        system.Update(false, 0.0f, system.frameRaycastBudget, system.frameDeltaTime);
        // The next frame lays its batches out from these rather than from the buffers, whose
        // lines this thread holds.
        batch.records[i] = RunRecord{ClampToUint32(system.GetParticleCount()), thread};
    }
}

void* ParticleUpdateList::UpdateJob(void* data)
{
    // A job runs what is left of its thread's batches, then takes systems from the back of the
    // other batches one by one, so a thread that starts late or is held up loses the frame no
    // more than one system. Some jobs then find nothing left; every system has run once the last
    // job of the group returns.
    const GroupJobs& jobs = *static_cast<const GroupJobs*>(data);
    const size_t threads = size_t(jobs.threads);
    const size_t own = size_t(JobScheduler::GetCurrentThreadIndex()) % threads;
    for (size_t b = own; b < jobs.count; b += threads)
        RunUnclaimedSystems(jobs, b, true, int32_t(own));
    // The other batches' claim words are on lines their owners are changing: fetched together,
    // their misses overlap instead of following one another.
    for (size_t b = 0; b < jobs.count; ++b)
        __builtin_prefetch(&jobs.claimed[b * kClaimStride]);
    for (size_t k = 1; k <= jobs.count; ++k)
        RunUnclaimedSystems(jobs, (own + k) % jobs.count, false, int32_t(own));
    return nullptr;
}

void ParticleUpdateList::SubmitBatches(int group, int slot, size_t first, size_t end, int threads, bool regroup)
{
    // The work, and each thread's share of the last frame's systems (used when regrouping) in
    // the same pass; when the runners already come in thread order, every system is where the
    // regrouping would put it.
    const size_t perThread = size_t(threads);
    const auto ownerOf = [perThread](const RunRecord& record) {
        return record.thread >= 0 && size_t(record.thread) < perThread ? size_t(record.thread) : size_t(0);
    };
    m_ThreadStarts.resize_uninitialized(perThread + 1);
    std::fill(m_ThreadStarts.begin(), m_ThreadStarts.end(), size_t(0));
    size_t total = 0;
    size_t lastOwner = 0;
    bool inThreadOrder = true;
    for (size_t i = first; i < end; ++i)
    {
        const RunRecord& record = m_RunRecords[i];
        total += kWorkPerSystem + record.particles;
        const size_t owner = ownerOf(record);
        ++m_ThreadStarts[owner + 1];
        inThreadOrder = inThreadOrder && owner >= lastOwner;
        lastOwner = owner;
    }
    // A few thousand particles' work a batch, at most two batches per thread, and a whole number
    // of batches per thread once there are as many as threads: each thread then owns as much
    // as the others, and takes from theirs only when it is ahead.
    size_t batches = std::clamp(total / kBatchWork, size_t(1), 2 * perThread);
    if (batches >= perThread)
        batches -= batches % perThread;
    // A batch per thread, some perhaps empty, and never more batches than systems: the group was
    // begun for one job per system, and m_Batches has room for that many.
    // (One thread has nothing to regroup.)
    regroup = regroup && perThread > 1 && batches == perThread && m_LastBatches[slot] == batches && perThread <= end - first;
    m_LastBatches[slot] = batches;
    const size_t begin = m_Batches.size();
    if (regroup)
    {
        // Each thread's batch is what it ran in the last frame, in the last frame's order: a
        // thread that started late or ran slowly keeps fewer systems, one that took others'
        // keeps those, so the shares follow how fast each thread really is. The records need
        // no moving, as this frame's jobs write each of them before it is read again.
        for (size_t t = 1; t <= perThread; ++t)
            m_ThreadStarts[t] += m_ThreadStarts[t - 1];
        for (size_t t = 0; t < perThread; ++t)
        {
            const size_t at = first + m_ThreadStarts[t];
            m_Batches.push_back(Batch{m_RunOrder.data() + at, m_RunRecords.data() + at, m_ThreadStarts[t + 1] - m_ThreadStarts[t]});
        }
        if (!inThreadOrder)
        {
            for (size_t i = first; i < end; ++i)
                m_Regrouped[first + m_ThreadStarts[ownerOf(m_RunRecords[i])]++] = m_RunOrder[i];
            // The workers read the run order: a place is written only when its system changes,
            // so that its line stays in their caches.
            for (size_t i = first; i < end; ++i)
            {
                if (m_RunOrder[i] != m_Regrouped[i])
                    m_RunOrder[i] = m_Regrouped[i];
            }
        }
    }
    else
    {
        const size_t batchWork = (total + batches - 1) / batches;
        size_t work = 0;
        size_t start = first;
        for (size_t i = first; i < end; ++i)
        {
            work += kWorkPerSystem + m_RunRecords[i].particles;
            if (work >= batchWork || i + 1 == end)
            {
                m_Batches.push_back(Batch{m_RunOrder.data() + start, m_RunRecords.data() + start, i + 1 - start});
                start = i + 1;
                work = 0;
            }
        }
    }
    GroupJobs& jobs = m_GroupJobs[slot];
    jobs = GroupJobs{m_Batches.data() + begin, m_Claimed.data() + begin * kClaimStride, m_Batches.size() - begin, threads, m_DeltaTime};
    for (size_t b = 0; b < jobs.count; ++b)
        jobs.claimed[b * kClaimStride] = uint64_t(jobs.batches[b].count) << 32;
    // The jobs go out together, so that the threads watching for them start together. Without a
    // scheduler (or a group slot) one job here and now runs them all.
    if (group < 0 || !m_Scheduler->SubmitJobs(group, &UpdateJob, &jobs, int(jobs.count)))
        UpdateJob(&jobs);
}

void ParticleUpdateList::SplitRaycastBudget(ParticleSimulation* const* systems, size_t count, int budget)
{
    int sharing = 0;
    for (size_t i = 0; i < count; ++i)
    {
        ParticleSimulation& s = *systems[i];
        const int quality = s.collisionModule.quality;
        if (quality != s.lastCollisionQuality)
        {
            s.raycastSkipReload = s.raycastCountdown = quality == 2 ? 4 : 0;
            s.lastCollisionQuality = quality;
        }
        StoreIfChanged(s.frameRaycastBudget, 0);
        if (!WantsRaycasts(s))
            continue;
        if (quality <= 0)
            s.frameRaycastBudget = ClampToInt(s.GetParticleCount());
        else
            ++sharing;
    }
    if (sharing > 0)
    {
        int left = budget;
        const int share = std::max(0, left / sharing);
        for (size_t i = 0; i < count; ++i)
        {
            ParticleSimulation& s = *systems[i];
            if (!WantsRaycasts(s) || s.collisionModule.quality <= 0)
                continue;
            s.frameRaycastBudget = std::min(share, ClampToInt(s.GetParticleCount()));
            left = std::max(0, left - s.frameRaycastBudget);
        }
        for (size_t i = 0; i < count; ++i)
        {
            ParticleSimulation& s = *systems[i];
            if (!WantsRaycasts(s) || s.collisionModule.quality <= 0)
                continue;
            const int more = std::min(ClampToInt(s.GetParticleCount()) - s.frameRaycastBudget, left);
            s.frameRaycastBudget += more;
            left -= more;
        }
    }
    for (size_t i = 0; i < count; ++i)
    {
        ParticleSimulation& s = *systems[i];
        if (s.raycastCountdown > 0)
            --s.raycastCountdown;
        else
            StoreIfChanged(s.raycastCountdown, s.raycastSkipReload);
    }
}

void ParticleUpdateList::BeginUpdateAll(JobScheduler* scheduler, float dt, int raycastBudget)
{
    m_DeltaTime = dt;
    if (!(dt >= kMinFrameTime))
        return;
    // Sleeping workers wake while the systems are prepared, rather than when their jobs come,
    // when the last frame gave them work: a frame of no or few systems leaves them asleep
    // instead of spinning beside the main thread.
    if (scheduler != nullptr && m_Batches.size() > 1)
        scheduler->WakeWorkersAhead();
    // The records and claim words the last frame's jobs wrote are read (and the words written)
    // when the batches are cut: fetched now, their misses pass during the preparation.
    if (m_RecordsValid)
    {
        const char* records = reinterpret_cast<const char*>(m_RunRecords.data());
        const size_t bytes = m_RunRecords.size() * sizeof(RunRecord);
        for (size_t at = 0; at < bytes; at += 64)
            __builtin_prefetch(records + at);
        for (size_t b = 0; b < m_Batches.size(); ++b)
            __builtin_prefetch(&m_Claimed[b * kClaimStride], 1);
    }
    for (size_t i = 0; i < m_Systems.size();)
    {
        // The lines this frame's loops read first, a few systems ahead: the last frame's
        // workers hold them, and the misses then overlap rather than follow one another.
        if (i + kPrefetchAhead < m_Systems.size())
        {
            const ParticleSimulation& ahead = *m_Systems[i + kPrefetchAhead];
            __builtin_prefetch(&ahead.GetState().deferSpawns);
            __builtin_prefetch(&ahead.frameRaycastBudget);
        }
        ParticleSimulation& system = *m_Systems[i];
        bool& deferSpawns = system.GetState().deferSpawns;
        if (!deferSpawns)
            deferSpawns = true;
        if (m_Hooks.prepare != nullptr ? m_Hooks.prepare(system, dt) : (system.MergeSideBuffer(), true))
        {
            ++i;
            continue;
        }
        Remove(system); // the system that took its place is visited next
    }
    m_JobsPending = true;
    SplitRaycastBudget(m_Systems.data(), m_Systems.size(), raycastBudget);

    // Group A's systems first, then group B's, each in list order. The records the last frame's
    // jobs left are used while this order and the thread count are the last frame's: the
    // batches are then laid out without reading the systems' buffers, and each thread gets back
    // the systems it ran.
    const size_t count = m_Systems.size();
    const int threads = scheduler != nullptr ? scheduler->GetWorkerCount() + 1 : 1;
    size_t raycasting = 0;
    for (ParticleSimulation* system : m_Systems)
        raycasting += system->frameRaycastBudget > 0 ? 1 : 0;
    bool sameOrder = m_RecordsValid && m_JobOrder.size() == count && m_RunOrder.size() == count &&
                     raycasting == m_LastRaycasting && threads == m_LastThreads;
    m_JobOrder.resize(count); // new places start null, which no system matches
    // Each job sets its systems' frameDeltaTime (from GroupJobs), on the worker that owns the lines.
    size_t nextA = 0, nextB = raycasting;
    for (ParticleSimulation* system : m_Systems)
    {
        const size_t at = system->frameRaycastBudget > 0 ? nextA++ : nextB++;
        if (m_JobOrder[at] != system)
        {
            m_JobOrder[at] = system;
            sameOrder = false;
        }
    }
    if (!sameOrder)
    {
        m_RunOrder.assign(m_JobOrder.data(), m_JobOrder.data() + count);
        m_RunRecords.resize_uninitialized(count);
        for (size_t i = 0; i < count; ++i)
            m_RunRecords[i] = RunRecord{ClampToUint32(m_RunOrder[i]->GetParticleCount()), -1};
    }
    m_Regrouped.resize_uninitialized(count);
    // Until this frame's jobs have run, the records are the ones used here.
    m_RecordsValid = false;
    m_LastRaycasting = raycasting;
    m_LastThreads = threads;

    // The batches point into m_Batches: its room is made before the first is taken. A group
    // is begun for at most one job per system.
    m_Batches.clear();
    m_Batches.reserve(m_JobOrder.size());
    m_Claimed.resize_uninitialized(m_JobOrder.size() * kClaimStride);
    m_Scheduler = scheduler;
    int groupA = -1;
    m_GroupB = -1;
    if (scheduler != nullptr)
    {
        groupA = raycasting > 0 ? scheduler->BeginGroup(int(raycasting)) : -1;
        m_GroupB = m_JobOrder.size() > raycasting ? scheduler->BeginGroup(int(m_JobOrder.size() - raycasting)) : -1;
    }
    SubmitBatches(groupA, 0, 0, raycasting, threads, sameOrder);
    SubmitBatches(m_GroupB, 1, raycasting, m_JobOrder.size(), threads, sameOrder);
    // No raycast job may be in flight while scripts run.
    if (groupA >= 0)
        scheduler->WaitForGroup(groupA);
}

void ParticleUpdateList::SyncJobs()
{
    if (!m_JobsPending)
        return;
    if (m_GroupB >= 0)
    {
        m_Scheduler->WaitForGroup(m_GroupB);
        m_GroupB = -1;
    }
    // Every job of the frame has run and left its systems' records.
    m_RecordsValid = true;
    if (m_DeltaTime >= kMinFrameTime)
    {
        // Finishing delivers sub-emitter spawns, which may add children to the list: by index.
        for (size_t i = 0; i < m_Systems.size(); ++i)
        {
            ParticleSimulation* system = m_Systems[i];
            system->MergeSideBuffer();
            if (m_Hooks.finish != nullptr)
                m_Hooks.finish(*system);
        }
    }
    m_JobsPending = false;
}

void ParticleUpdateList::EndUpdateAll()
{
    SyncJobs();
    if (m_Hooks.sendCollisionMessages != nullptr)
    {
        for (ParticleSimulation* system : m_Systems)
            if (system->collisionModule.enabled && system->collisionModule.collisionMessages)
                m_Hooks.sendCollisionMessages(*system);
    }
    for (size_t i = 0; i < m_Systems.size();)
    {
        ParticleSimulation& system = *m_Systems[i];
        ParticleSystemState& state = system.GetState();
        // The flags first: the jobs leave their line alone while a system plays on, whereas
        // reading the count would take the buffer's line from the worker that updates it.
        if (state.playing && state.stopEmitting && system.GetParticleCount() == 0)
        {
            state.playing = false;
            Remove(system);
            continue;
        }
        ++i;
    }
}
