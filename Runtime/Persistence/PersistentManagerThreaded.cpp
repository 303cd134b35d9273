// The persistent manager's threaded loading: objects read on the loading thread wait,
// unregistered, in a list of records until the main thread integrates them.
//
// Who touches a record: the loading thread fills its object slot and runs the object's
// AwakeAfterThreadedLoad without the integration lock, then marks it completed under the
// lock and never looks at it again. Every other user (integration, extraction) takes, frees
// or reads the object of completed records only, so the two threads never share a record
// that is still being read.
#include <chrono>
#include <cstdint>
#include <mutex>
#include "Runtime/BaseClasses/AwakeFromLoadQueue.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Persistence/InstanceIdRemapper.h"
#include "Runtime/Persistence/LoadProgress.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Threads/Thread.h"
#include "platform/ios/PlatformInfo.h"

namespace
{
// The loading thread is woken when the list empties; it also looks this often regardless.
const std::chrono::milliseconds kIntegrationPollPeriod(100);

typedef EngineVector<int32_t, kMemTempAlloc> TempInstanceIDs;

// Whether path IDs 0..largest of the given ones fit one block of even identifiers above
// highestID. Path IDs come from the file: a negative one would land below the block, on
// identifiers other objects may hold, and a huge one would overflow.
bool PathIDsFitBlock(const std::vector<int32_t>& pathIDs, int count, int32_t highestID)
{
    int64_t largest = 0;
    for (int i = 0; i < count; ++i)
    {
        if (pathIDs[i] < 0)
            return false;
        if (pathIDs[i] > largest)
            largest = pathIDs[i];
    }
    const int64_t last = int64_t(highestID) + 2 + 2 * largest;
    return last < int64_t(INT32_MAX);
}
} // namespace

// ---- The list of waiting objects ------------------------------------------------------------

ThreadLoadedObject* PersistentManager::AddThreadLoadedObject(int instanceID)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    ThreadLoadedObject* record = static_cast<ThreadLoadedObject*>(m_ThreadLoadedPool.Allocate());
    if (record == nullptr)
        return nullptr;
    record->instanceID = instanceID;
    record->classID = 0;
    record->object = nullptr;
    record->completed = 0;
    record->next = nullptr;
    record->previous = m_ThreadLoadedLast;
    if (m_ThreadLoadedLast != nullptr)
        m_ThreadLoadedLast->next = record;
    else
        m_ThreadLoadedFirst = record;
    m_ThreadLoadedLast = record;
    ++m_ThreadLoadedCount;
    m_ThreadLoadedMap.Set(instanceID, record);
    UpdateThreadLoadingEntries();
    return record;
}

void PersistentManager::RemoveThreadLoadedObject(ThreadLoadedObject* record)
{
    // A later record of the same identifier keeps its place in the lookup.
    m_ThreadLoadedMap.EraseIfValue(record->instanceID, record);
    UpdateThreadLoadingEntries();

    if (record->previous != nullptr)
        record->previous->next = record->next;
    else
        m_ThreadLoadedFirst = record->next;
    if (record->next != nullptr)
        record->next->previous = record->previous;
    else
        m_ThreadLoadedLast = record->previous;
    --m_ThreadLoadedCount;
    m_ThreadLoadedPool.Deallocate(record);

    if (m_ThreadLoadedFirst == nullptr)
        ThreadLoadedListEmptied();
}

void PersistentManager::ThreadLoadedListEmptied()
{
    // The load is integrated: its records' bubbles and the lookup's array go back.
    m_ThreadLoadedPool.FreeAllBubbles();
    m_ThreadLoadedMap.Clear();
    UpdateThreadLoadingEntries();
    std::lock_guard<std::mutex> lock(m_EmptiedMutex);
    ++m_EmptiedGeneration;
    m_EmptiedCondition.notify_all();
}

Object* PersistentManager::FindThreadLoadedObject(int instanceID)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    const ThreadLoadedObject* record = m_ThreadLoadedMap.Find(instanceID);
    return record != nullptr ? record->object : nullptr;
}

void PersistentManager::UpdateThreadLoadingEntries()
{
    __atomic_store_n(&m_ThreadLoadingEntries, m_ThreadLoadedMap.Size() + m_LoadingSet.Size(), __ATOMIC_SEQ_CST);
}

bool PersistentManager::IsBeingThreadLoaded(int instanceID)
{
    // Most of the time no thread loads anything: then neither list needs the lock.
    if (__atomic_load_n(&m_ThreadLoadingEntries, __ATOMIC_SEQ_CST) == 0)
        return false;
    Mutex::AutoLock lock(m_IntegrationMutex);
    return m_ThreadLoadedMap.Contains(instanceID) || m_LoadingSet.Contains(instanceID);
}

bool PersistentManager::HasObjectsToIntegrate()
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    return m_ThreadLoadedFirst != nullptr;
}

bool PersistentManager::IsInLoadingSet(int instanceID)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    return m_LoadingSet.Contains(instanceID);
}

void PersistentManager::ClearLoadingSet()
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    m_LoadingSet.Clear();
    UpdateThreadLoadingEntries();
}

void PersistentManager::ReserveThreadLoading(int count)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    m_ThreadLoadedMap.Reserve(m_ThreadLoadedMap.Size() + size_t(count));
    m_LoadingSet.Reserve(m_LoadingSet.Size() + size_t(count));
    m_ThreadLoadedPool.ReserveBlocks(size_t(count));
}

void PersistentManager::FilterIDsToLoad(int* instanceIDs, int count)
{
    if (instanceIDs == nullptr || count <= 0)
        return;
    {
        Mutex::AutoLock lock(m_IntegrationMutex);
        for (int i = 0; i < count; ++i)
        {
            if (m_ThreadLoadedMap.Contains(instanceIDs[i]))
                instanceIDs[i] = 0;
        }
    }
    LockObjectRegistry();
    ClearLoadedInstanceIds(instanceIDs, count);
    UnlockObjectRegistry();
}

// ---- Reading on the loading thread ----------------------------------------------------------

Object* PersistentManager::ReadObjectOnLoadingThread(ObjectFile& file, int32_t pathID, int instanceID, bool persistent,
                                                     LoadProgress* progress)
{
    ThreadLoadedObject* record = AddThreadLoadedObject(instanceID);
    if (record == nullptr)
        return nullptr;
    {
        // Also for the batch reads: an identifier listed twice is read once.
        Mutex::AutoLock lock(m_IntegrationMutex);
        m_LoadingSet.Set(instanceID, record);
        UpdateThreadLoadingEntries();
    }
    // The record's slot holds the object from its creation on, so a reference back to it met
    // while its fields are read finds it instead of reading it a second time.
    file.LoadObject(pathID, instanceID, kCreateObjectFromNonMainThread, persistent, record->object);
    StepLoadProgress(progress);
    Object* object = record->object;
    if (object != nullptr)
    {
        object->AwakeAfterThreadedLoad();
        record->classID = object->GetClassID();
    }

    Mutex::AutoLock lock(m_IntegrationMutex);
    record->completed = 1;
    return object;
}

Object* PersistentManager::ReadObjectThreaded(int instanceID)
{
    Mutex::AutoLock lock(m_FileMutex);
    if (Object* waiting = FindThreadLoadedObject(instanceID))
        return waiting;
    // Integrated meanwhile: reading it again would make a second object under the identifier.
    if (Object* registered = ObjectFromInstanceIdLocked(instanceID))
        return registered;

    LocalIdentifier identity;
    ObjectFile* file = FindFileOfObject(instanceID, identity);
    if (file == nullptr)
        return nullptr;

    // Objects of a preallocated block have no file identity once the block is gone.
    const bool inBlock = m_BlockSet && instanceID >= m_BlockFirstID && instanceID <= m_BlockLastID;
    PushActiveFile(identity.fileIndex);
    Object* object = ReadObjectOnLoadingThread(*file, identity.pathID, instanceID, !inBlock, nullptr);
    PopActiveFile();
    return object;
}

void PersistentManager::LoadObjectsThreaded(const int* instanceIDs, int count, LoadProgress* progress)
{
    if (instanceIDs == nullptr || count <= 0)
        return;
    Mutex::AutoLock lock(m_FileMutex);
    TempInstanceIDs toLoad(instanceIDs, instanceIDs + count);
    FilterIDsToLoad(toLoad.data(), count);
    ReserveThreadLoading(count);

    for (int i = 0; i < count; ++i)
    {
        const int instanceID = toLoad[i];
        if (instanceID == 0 || IsInLoadingSet(instanceID))
        {
            StepLoadProgress(progress);
            continue;
        }
        LocalIdentifier identity;
        ObjectFile* file = FindFileOfObject(instanceID, identity);
        if (file == nullptr)
        {
            StepLoadProgress(progress);
            continue;
        }
        PushActiveFile(identity.fileIndex);
        ReadObjectOnLoadingThread(*file, identity.pathID, instanceID, true, progress);
        PopActiveFile();
    }
    ClearLoadingSet();
}

int PersistentManager::LoadFileCompletely(std::string_view path, std::vector<int32_t>& pathIDs,
                                          std::vector<int32_t>& instanceIDs, int count, bool preallocate,
                                          LoadProgress* progress)
{
    Mutex::AutoLock lock(m_FileMutex);
    const int fileIndex = InsertPathName(path, true);
    if (!IsValidFileIndex(fileIndex))
        return 1;
    ObjectFile* file = GetSerializedFile(fileIndex);
    if (file == nullptr)
        return 1;

    if (count == -1)
    {
        pathIDs.clear();
        file->GetAllPathIDs(pathIDs);
        count = int(pathIDs.size());
        if (progress != nullptr)
            progress->total += float(count);
    }
    else if (count < 0 || size_t(count) > pathIDs.size())
    {
        ErrorString(FormatString("Cannot load %d objects of '%s' when %d path IDs are given",
                                 count, EngineString(path).c_str(), int(pathIDs.size())));
        return 1;
    }
    instanceIDs.assign(size_t(count), 0);

    if (preallocate && !PathIDsFitBlock(pathIDs, count, m_Remapper->GetHighestInstanceID()))
    {
        ErrorString(FormatString("The path IDs of '%s' do not fit one block of instance IDs; its objects are numbered one by one",
                                 EngineString(path).c_str()));
        preallocate = false;
    }

    if (preallocate)
    {
        int32_t largest = 0;
        for (int i = 0; i < count; ++i)
            largest = pathIDs[i] > largest ? pathIDs[i] : largest;
        const int32_t first = m_Remapper->GetHighestInstanceID() + 2;
        const int32_t last = first + 2 * largest;
        m_Remapper->SetHighestInstanceID(last);
        m_Remapper->SetPreallocatedBlock(first, last, fileIndex);
        m_BlockSet = true;
        m_BlockFirstID = first;
        m_BlockLastID = last;
        for (int i = 0; i < count; ++i)
            instanceIDs[i] = first + 2 * pathIDs[i];
    }
    else
    {
        for (int i = 0; i < count; ++i)
            instanceIDs[i] = m_Remapper->LocalIdentifierToInstanceID(fileIndex, pathIDs[i]);
        FilterIDsToLoad(instanceIDs.data(), count);
    }

    ReserveThreadLoading(count);
    PushActiveFile(fileIndex);
    for (int i = 0; i < count; ++i)
    {
        const int instanceID = instanceIDs[i];
        if (instanceID == 0 || IsInLoadingSet(instanceID))
        {
            StepLoadProgress(progress);
            continue;
        }
        ReadObjectOnLoadingThread(*file, pathIDs[i], instanceID, !preallocate, progress);
    }
    PopActiveFile();
    ClearLoadingSet();

    if (preallocate)
    {
        m_Remapper->ClearPreallocatedBlock();
        m_BlockSet = false;
        m_BlockFirstID = 0;
        m_BlockLastID = 0;
    }
    return 0;
}

void PersistentManager::AllowIntegrationAndWait()
{
    {
        Mutex::AutoLock lock(m_IntegrationMutex);
        m_IntegrationAllowed.store(true);
    }
    for (;;)
    {
        // The generation is read before the list is looked at: an emptying in between raises
        // it, so the wait below cannot miss it.
        uint64_t generation;
        {
            std::lock_guard<std::mutex> lock(m_EmptiedMutex);
            generation = m_EmptiedGeneration;
        }
        if (!HasObjectsToIntegrate())
            break;
        ++m_IntegrationWaits;
        std::unique_lock<std::mutex> lock(m_EmptiedMutex);
        if (m_EmptiedCondition.wait_for(lock, kIntegrationPollPeriod, [&] { return m_EmptiedGeneration != generation; }))
            ++m_IntegrationWakeups;
    }
    Mutex::AutoLock lock(m_IntegrationMutex);
    m_IntegrationAllowed.store(false);
}

// ---- Integration on the main thread ---------------------------------------------------------

void PersistentManager::IntegrateAndUnlock(Object* object)
{
    if (object != nullptr)
        RegisterObjectInstanceLocked(object);
    // Awake code may start new reads, which must not find this lock taken.
    m_IntegrationMutex.Unlock();
    if (object != nullptr)
        object->AwakeAfterLoad(kDidLoadThreaded);
}

static ThreadedIntegrationHook s_ThreadedIntegrationHook = nullptr;

void SetThreadedIntegrationHook(ThreadedIntegrationHook hook)
{
    s_ThreadedIntegrationHook = hook;
}

void PersistentManager::IntegrateThreadedObjects(double budgetSeconds)
{
    if (!m_IntegrationAllowed.load())
        return;
    if (s_ThreadedIntegrationHook != nullptr)
        s_ThreadedIntegrationHook();
    // Never wait for the loading thread: a frame would stall on it.
    if (!m_IntegrationMutex.TryLock())
        return;
    if (m_ThreadLoadedFirst == nullptr || !m_IntegrationAllowed.load())
    {
        m_IntegrationMutex.Unlock();
        return;
    }

    const double start = GetTimeSinceStartup();
    for (;;)
    {
        ThreadLoadedObject* record = m_ThreadLoadedFirst;
        if (record->completed == 0)
        {
            ErrorString("Stalling Integration because ThreadAwake for object is not completed");
            m_IntegrationMutex.Unlock();
            return;
        }
        Object* object = record->object;
        RemoveThreadLoadedObject(record);
        IntegrateAndUnlock(object);

        if (!m_IntegrationAllowed.load())
            return;
        if (!m_IntegrationMutex.TryLock())
            return;
        if (m_ThreadLoadedFirst == nullptr || GetTimeSinceStartup() - start > budgetSeconds)
        {
            m_IntegrationMutex.Unlock();
            return;
        }
    }
}

Object* PersistentManager::TakeThreadLoadedObject(int instanceID)
{
    if (__atomic_load_n(&m_ThreadLoadingEntries, __ATOMIC_SEQ_CST) == 0)
        return nullptr;
    m_IntegrationMutex.Lock();
    ThreadLoadedObject* record = m_ThreadLoadedMap.Find(instanceID);
    if (record == nullptr)
    {
        m_IntegrationMutex.Unlock();
        return nullptr;
    }
    if (record->completed == 0)
    {
        ErrorString("Internal thread activation error. Activating object that has not been fully thread loaded.");
        m_IntegrationMutex.Unlock();
        return nullptr;
    }
    Object* object = record->object;
    RemoveThreadLoadedObject(record);
    IntegrateAndUnlock(object);
    return object;
}

void PersistentManager::ExtractAwakeQueue(AwakeFromLoadQueue& queue)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    // A record still being read belongs to the loading thread until it completes: only when
    // another thread extracts during a load can one be found.
    bool allCompleted = true;
    for (const ThreadLoadedObject* record = m_ThreadLoadedFirst; record != nullptr && allCompleted; record = record->next)
        allCompleted = record->completed != 0;
    if (!allCompleted)
    {
        ThreadLoadedObject* record = m_ThreadLoadedFirst;
        while (record != nullptr)
        {
            ThreadLoadedObject* next = record->next;
            if (record->completed != 0)
            {
                if (record->object != nullptr)
                    queue.Add(*record->object);
                RemoveThreadLoadedObject(record);
            }
            record = next;
        }
        return;
    }
    if (m_ThreadLoadedFirst == nullptr)
        return;
    // Each bucket gets room for just its own objects: room for the whole load in every
    // bucket was eight times the queue, in pages a fresh process touches for the first time.
    size_t bucketCounts[AwakeFromLoadQueue::kMaxQueues] = {};
    for (const ThreadLoadedObject* record = m_ThreadLoadedFirst; record != nullptr; record = record->next)
    {
        if (record->object != nullptr)
            ++bucketCounts[AwakeFromLoadQueue::BucketForClass(record->classID)];
    }
    for (int bucket = 0; bucket < AwakeFromLoadQueue::kMaxQueues; ++bucket)
        queue.ReserveBucket(bucket, bucketCounts[bucket]);
    // The whole list goes at once, as after a load: its records, lookup and pool together.
    for (const ThreadLoadedObject* record = m_ThreadLoadedFirst; record != nullptr; record = record->next)
    {
        if (record->object != nullptr)
            queue.Add(*record->object, record->classID);
    }
    m_ThreadLoadedFirst = nullptr;
    m_ThreadLoadedLast = nullptr;
    m_ThreadLoadedCount = 0;
    ThreadLoadedListEmptied();
}

void PersistentManager::IntegrateAllThreadedObjects()
{
    if (s_ThreadedIntegrationHook != nullptr)
        s_ThreadedIntegrationHook();
    AwakeFromLoadQueue queue(kMemTempAlloc);
    ExtractAwakeQueue(queue);
    queue.RegisterObjects();
    queue.AwakeFromLoad(kDidLoadThreaded);
}
