#include "Runtime/Player/PreloadManager.h"
#include <pthread.h>
#include <algorithm>
#include <chrono>
#include <memory>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Memory/LowLevelAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Player/LoadLevel.h"
#include "Runtime/Player/PreloadData.h"
#include "Runtime/Persistence/LoadProgress.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Startup/InitCleanup.h"
#include "Runtime/Talvex/ScriptingThreadAttachment.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "platform/ios/DeviceIdentity.h"

namespace
{
IProceduralLoading s_NoProceduralLoading;
IProceduralLoading* s_ProceduralLoading = &s_NoProceduralLoading;
PreloadManager* s_PreloadManager = nullptr;
std::atomic<int> s_ScenesReadOnPreloadThread{0};

const size_t kPreloadThreadStackSize = 524288;
const size_t kPreloadThreadTempAllocatorSize = 262144;
// How far the loading thread's own system heap is grown before its first read: what a level
// of 100,000 objects takes there (some 50 MB), so that read does not grow it a page at a time.
// It stays within one of the system heap's 64 MB thread heaps.
const size_t kPreloadThreadHeapReach = size_t(56) << 20;
// Share of a level load's progress that the preload thread reports; the main-thread part ends it.
const float kThreadProgressShare = 0.9f;
// The synchronous wait looks again at least this often: a load may let the main thread
// integrate its assets without waking it.
const double kSynchronousPollSeconds = 0.001;
} // namespace

void SetProceduralLoading(IProceduralLoading* loading)
{
    s_ProceduralLoading = loading != nullptr ? loading : &s_NoProceduralLoading;
}

IProceduralLoading& GetProceduralLoading()
{
    return *s_ProceduralLoading;
}

// ---- PreloadLevelOperation ---------------------------------------------------------------------

PreloadLevelOperation::PreloadLevelOperation(const EngineString& levelPath, const EngineString& assetPath, int levelIndex,
                                             int mode, bool mustCompleteNextFrame)
    : m_Priority(0),
      m_Done(false),
      m_Progress(0.0f),
      m_AllowSceneActivation(true),
      m_LevelIndex(levelIndex),
      m_LevelPath(levelPath),
      m_AssetPath(assetPath),
      m_Mode(mode),
      m_MustCompleteNextFrame(mustCompleteNextFrame),
      m_ReadSceneOnMainThread(false),
      m_AwakeQueue(kMemSerialization)
{
}

void PreloadLevelOperation::Perform()
{
    GetProceduralLoading().AdvanceLoadingGeneration();
    PersistentManager* persistent = GetPersistentManagerPtr();
    LoadProgress progress;
    progress.output = &m_Progress;
    progress.weight = kThreadProgressShare;
    if (persistent == nullptr)
    {
        m_Progress = 1.0f;
        m_Done.store(true);
        return;
    }

    // The assets the shared-assets file says the level needs before its own objects.
    m_PreloadList.clear();
    if (!m_AssetPath.empty())
        CollectPreloadList(*persistent);

    // The scene's objects, in file order: never the global managers, and in an additive load
    // no level manager but the lightmap settings (merged into the current ones).
    std::vector<int32_t>& scene = m_Scene;
    scene.clear();
    m_ReadSceneOnMainThread = false;
    if (!m_LevelPath.empty())
    {
        persistent->LockFiles();
        if (ObjectFile* file = persistent->GetSerializedFileForPath(m_LevelPath.c_str()))
        {
            std::vector<int32_t> all;
            file->GetAllPathIDs(all);
            const bool additive = (m_Mode & ~4) == kLoadLevelAdditive;
            const bool attachedToScripting = IsCurrentThreadAttachedToScripting();
            for (int32_t pathID : all)
            {
                const int classID = file->GetClassID(pathID);
                if (IsDerivedFrom(classID, kClassID_GlobalGameManager))
                    continue;
                if (additive && IsDerivedFrom(classID, kClassID_LevelGameManager) && classID != kClassID_LightmapSettings)
                    continue;
                scene.push_back(pathID);
                // A script component read by a thread the managed runtime does not know cannot
                // make its managed instance and would lose its script's fields: such a scene
                // is read by the main thread.
                if (IsDerivedFrom(classID, kClassID_TalvexBehaviour) && !attachedToScripting)
                    m_ReadSceneOnMainThread = true;
            }
        }
        persistent->UnlockFiles();
    }
    progress.total = float(m_PreloadList.size() + scene.size());
    if (!m_PreloadList.empty())
        persistent->LoadObjectsThreaded(m_PreloadList.data(), int(m_PreloadList.size()), &progress);

    if (m_LevelPath.empty())
    {
        persistent->AllowIntegrationAndWait();
        GetProceduralLoading().WaitForLoading(&progress);
        m_Progress = 1.0f;
        std::atomic_thread_fence(std::memory_order_seq_cst);
        m_Done.store(true);
        return;
    }

    if (!m_AssetPath.empty())
    {
        std::vector<int32_t> assetPathIDs, assetInstanceIDs;
        persistent->LoadFileCompletely(m_AssetPath.c_str(), assetPathIDs, assetInstanceIDs, -1, false, &progress);
    }
    persistent->AllowIntegrationAndWait();

    if (!m_ReadSceneOnMainThread)
        ReadScene(*persistent, &progress);
    GetProceduralLoading().WaitForLoading(&progress);
    m_Progress = kThreadProgressShare;
}

void PreloadLevelOperation::CollectPreloadList(PersistentManager& persistent)
{
    // Local identifier 1 of a shared-assets file; anything else there means no preload list.
    const int instanceID = persistent.GetInstanceIdForPath(m_AssetPath.c_str(), 1);
    Object* object = instanceID != 0 ? persistent.ReadObjectThreaded(instanceID) : nullptr;
    if (object == nullptr || !IsDerivedFrom(object->GetClassID(), kClassID_PreloadData))
        return;
    const std::vector<PPtr<Object>>& assets = static_cast<PreloadData*>(object)->m_Assets;
    m_PreloadList.reserve(assets.size());
    for (const PPtr<Object>& asset : assets)
        m_PreloadList.push_back(asset.GetInstanceID());
}

void PreloadLevelOperation::ReadScene(PersistentManager& persistent, LoadProgress* progress)
{
    std::vector<int32_t> instanceIDs(m_Scene.size(), 0);
    persistent.LockFiles();
    if (!m_Scene.empty())
        persistent.LoadFileCompletely(m_LevelPath.c_str(), m_Scene, instanceIDs, int(m_Scene.size()), true, progress);
    persistent.ExtractAwakeQueue(m_AwakeQueue);
    persistent.UnlockFiles();
    if (!CurrentThreadIsMainThread())
        s_ScenesReadOnPreloadThread.fetch_add(1);
}

int GetScenesReadOnPreloadThreadCount()
{
    return s_ScenesReadOnPreloadThread.load();
}

void PreloadLevelOperation::IntegrateMainThread()
{
    UploadPendingTextures();
    if (m_ReadSceneOnMainThread)
    {
        if (PersistentManager* persistent = GetPersistentManagerPtr())
            ReadScene(*persistent, nullptr);
    }
    if (!m_LevelPath.empty())
    {
        switch (m_Mode)
        {
        case kLoadLevelSingle:
            PlayerLoadLevel(m_LevelIndex, m_LevelPath, m_AwakeQueue);
            break;
        case kLoadLevelAdditive:
        case kLoadLevelAdditiveSecondForm:
            PlayerLoadLevelAdditive(m_LevelPath, m_AwakeQueue);
            break;
        case kLoadMainData:
            LoadMainDataLevel(m_AwakeQueue);
            break;
        default:
            break;
        }
    }
    else if (PersistentManager* persistent = GetPersistentManagerPtr())
        persistent->IntegrateAllThreadedObjects();
    if (PreloadManager* manager = GetPreloadManagerPtr())
        manager->DiscardOnPreloadThread(m_AwakeQueue);
    else
        m_AwakeQueue.Clear();
    m_Scene.clear();
    m_PreloadList.clear();
    m_PreloadList.shrink_to_fit();
    m_Progress = 1.0f;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_Done.store(true);
}

// ---- PreloadManager ----------------------------------------------------------------------------

PreloadManager::PreloadManager()
    : m_Quit(false), m_Current(nullptr), m_Integrating(nullptr), m_ScriptingDomain(nullptr), m_LoadingPriority(2)
{
    m_Thread.SetName("KyrelPreload");
}

PreloadManager::~PreloadManager()
{
    Stop();
}

void PreloadManager::AddToQueue(PreloadManagerOperation* operation)
{
    Mutex::AutoLock lock(m_QueueMutex);
    operation->Retain();
    m_Outstanding.fetch_add(1);
    m_Queue.push_back(operation);
    m_QueueSemaphore.Signal();
}

void* PreloadManager::ThreadEntry(void* manager)
{
    static_cast<PreloadManager*>(manager)->Run();
    return nullptr;
}

size_t PreloadManager::PickNextOperation()
{
    size_t best = 0;
    int bestPriority = m_Queue[0]->GetPriority();
    for (size_t i = 1; i < m_Queue.size(); i++)
    {
        const int priority = m_Queue[i]->GetPriority();
        if (priority > bestPriority)
        {
            best = i;
            bestPriority = priority;
        }
    }
    return best;
}

void PreloadManager::Run()
{
    pthread_setname_np(pthread_self(), "KyrelPreload");
    // Reading a level takes more temporary memory than a worker's default stack holds.
    GetMemoryManager().SetThreadTempAllocatorSize(kPreloadThreadTempAllocatorSize);
    LowLevelAllocator::ExtendThreadHeap(kPreloadThreadHeapReach);
    // Reading script components may make managed objects: the thread is known to the runtime.
    // (Without a managed runtime there is nothing to attach to.)
    std::unique_ptr<ScriptingThreadScope> scripting;
    if (m_ScriptingDomain != nullptr)
        scripting = std::make_unique<ScriptingThreadScope>(static_cast<ScriptingDomainPtr>(m_ScriptingDomain));
    while (!m_Quit.load())
    {
        m_QueueMutex.Lock();
        if (m_Queue.empty())
        {
            m_QueueMutex.Unlock();
            // Signals of earlier adds and stops may be left over: the loop then just looks at
            // the queue again. The semaphore is never re-created while the main thread may post.
            m_QueueSemaphore.WaitForSignal();
            continue;
        }
        const size_t next = PickNextOperation();
        PreloadManagerOperation* operation = m_Queue[next];
        m_Current = operation;
        m_Queue.erase(m_Queue.begin() + std::ptrdiff_t(next));
        m_QueueMutex.Unlock();

        m_IntegrationMutex.Lock();
        operation->Perform();
        if (operation->HasIntegrateMainThread())
        {
            // The main thread integrates it and also moves it to the finished list: a caller
            // waiting synchronously then need not wait for this thread to be scheduled again.
            m_Integrating.store(operation);
            m_IntegrationMutex.Unlock();
            WakeMainThread();
            m_IntegrationSemaphore.WaitForSignal();
            FreeDiscarded();
            continue;
        }
        m_QueueMutex.Lock();
        FinishCurrent(operation);
        m_QueueMutex.Unlock();
        m_IntegrationMutex.Unlock();
        WakeMainThread();
    }
}

uint64_t PreloadManager::GetWakeCount()
{
    return m_WakeCount.load(std::memory_order_acquire);
}

void PreloadManager::WakeMainThread()
{
    {
        std::lock_guard<std::mutex> lock(m_WakeMutex);
        m_WakeCount++;
    }
    m_WakeMain.notify_all();
}

void PreloadManager::WaitForWake(uint64_t seen, double seconds)
{
    std::unique_lock<std::mutex> lock(m_WakeMutex);
    m_WakeMain.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return m_WakeCount.load() != seen; });
}

int PreloadManager::IntegrationBudgetMilliseconds(int priority)
{
    switch (priority)
    {
    case 0:
        return 2;
    case 1:
        return 4;
    case 2:
        return 10;
    case 4:
        return 50;
    default:
        return 4;
    }
}

void PreloadManager::UpdatePreloading(bool stopping)
{
    // The oldest devices share one core with the preload thread: give it the processor first.
    const int generation = GetDeviceGeneration();
    if (generation == 3 || generation == 8)
        Thread::Sleep(0.001);

    bool hasWork;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        hasWork = !m_Queue.empty();
    }
    if (!m_Thread.IsRunning() && hasWork && !m_Quit.load())
    {
        m_ScriptingDomain = GetScriptingDomain();
        m_Thread.Run(&PreloadManager::ThreadEntry, this, kPreloadThreadStackSize);
    }

    // Loads the thread finished before this step resume in it; one it finishes after this
    // step's integration resumes on the next step, however the two threads are scheduled.
    const std::vector<PreloadManagerOperation*> finished = TakeFinished();

    UploadPendingTextures();
    if (!GetProceduralLoading().IsLoadingDone())
        GetProceduralLoading().Update(stopping);
    if (PersistentManager* persistent = GetPersistentManagerPtr())
        persistent->IntegrateThreadedObjects(IntegrationBudgetMilliseconds(m_LoadingPriority) / 1000.0);

    PreloadManagerOperation* integrating = m_Integrating.load();
    if (integrating != nullptr && (integrating->GetAllowSceneActivation() || stopping))
    {
        m_Integrating.store(nullptr);
        integrating->IntegrateMainThread();
        std::atomic_thread_fence(std::memory_order_seq_cst);
        {
            Mutex::AutoLock lock(m_QueueMutex);
            FinishCurrent(integrating);
        }
        m_IntegrationSemaphore.Signal();
    }
    InvokeCallbacks(finished);
}

void PreloadManager::DiscardOnPreloadThread(AwakeFromLoadQueue& queue)
{
    std::unique_ptr<AwakeFromLoadQueue> spent = std::make_unique<AwakeFromLoadQueue>(kMemSerialization);
    *spent = std::move(queue);
    Mutex::AutoLock lock(m_QueueMutex);
    m_Discarded.push_back(std::move(spent));
}

void PreloadManager::FreeDiscarded()
{
    std::vector<std::unique_ptr<AwakeFromLoadQueue>> discarded;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        discarded.swap(m_Discarded);
    }
}

void PreloadManager::FinishCurrent(PreloadManagerOperation* operation)
{
    m_Finished.push_back(operation);
    m_Current = nullptr;
}

std::vector<PreloadManagerOperation*> PreloadManager::TakeFinished()
{
    std::vector<PreloadManagerOperation*> finished;
    Mutex::AutoLock lock(m_QueueMutex);
    finished.swap(m_Finished);
    return finished;
}

void PreloadManager::InvokeCallbacks(const std::vector<PreloadManagerOperation*>& finished)
{
    for (PreloadManagerOperation* operation : finished)
    {
        operation->InvokeCoroutine();
        operation->Release();
        m_Outstanding.fetch_sub(1);
    }
}

void PreloadManager::InvokeFinishedCallbacks()
{
    InvokeCallbacks(TakeFinished());
}

void PreloadManager::Update()
{
    // The frame's step with no operation and no procedural load about: nothing to start,
    // upload, integrate or call back.
    if (m_Outstanding.load() == 0 && GetProceduralLoading().IsLoadingDone())
        return;
    bool mustComplete = false;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        for (PreloadManagerOperation* operation : m_Queue)
            mustComplete = mustComplete || operation->MustCompleteNextFrame();
        if (m_Current != nullptr)
            mustComplete = mustComplete || m_Current->MustCompleteNextFrame();
    }
    if (mustComplete)
        WaitForAllAsyncOperationsToComplete();
    else
        UpdatePreloading(false);
}

void PreloadManager::WaitForAllAsyncOperationsToComplete()
{
    for (;;)
    {
        const uint64_t seen = GetWakeCount();
        if (!IsLoadingOrQueued())
            break;
        UpdatePreloading(true);
        // This step may have finished the last load itself (its main-thread part): nobody
        // would wake a wait now.
        if (!IsLoadingOrQueued())
            break;
        // Nothing for this thread to do until the loading thread lets it integrate: it waits
        // (woken when an operation needs its main-thread part or ends) rather than contend for
        // the locks the loading thread takes for every object it reads.
        PersistentManager* persistent = GetPersistentManagerPtr();
        if (persistent == nullptr || !persistent->IsIntegrationAllowed() || !persistent->HasObjectsToIntegrate())
            WaitForWake(seen, kSynchronousPollSeconds);
    }
    // The last operations' callbacks: they reached the finished list after the step last looked.
    InvokeFinishedCallbacks();
}

bool PreloadManager::IsLoadingOrQueued()
{
    if (m_IntegrationMutex.IsLocked())
        return true;
    Mutex::AutoLock lock(m_QueueMutex);
    return m_Current != nullptr || !m_Queue.empty();
}

void PreloadManager::Stop()
{
    m_Quit.store(true);
    while (m_Thread.IsRunning())
    {
        // Only a load on the thread needs main-thread steps to end (its read objects
        // integrated, or its main-thread part run); an idle thread just wakes and leaves. The
        // runtime's exit clean-up stops the manager too, when the engine around it may be
        // half gone: it takes no step it does not need.
        if (m_IntegrationMutex.IsLocked() || m_Integrating.load() != nullptr)
            UpdatePreloading(true);
        m_QueueSemaphore.Signal();
        Thread::Sleep(0.001);
    }
    m_Thread.WaitForExit(true);
    FreeDiscarded();
    InvokeFinishedCallbacks();
    std::vector<PreloadManagerOperation*> dropped;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        dropped.swap(m_Queue);
    }
    for (PreloadManagerOperation* operation : dropped)
    {
        operation->CleanupCoroutine();
        operation->Release();
        m_Outstanding.fetch_sub(1);
    }
    m_ScriptingDomain = nullptr;
    // A later step that finds work starts the thread again.
    m_Quit.store(false);
}

PreloadLevelOperation* StartLevelLoadAsync(const EngineString& levelPath, const EngineString& assetPath, int levelIndex,
                                           int mode, bool mustCompleteNextFrame)
{
    PreloadLevelOperation* operation = new PreloadLevelOperation(levelPath, assetPath, levelIndex, mode, mustCompleteNextFrame);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

PreloadManager& GetPreloadManager()
{
    if (s_PreloadManager == nullptr)
        s_PreloadManager = new PreloadManager();
    return *s_PreloadManager;
}

PreloadManager* GetPreloadManagerPtr()
{
    return s_PreloadManager;
}

void StopPreloadManager()
{
    if (s_PreloadManager != nullptr)
        s_PreloadManager->Stop();
}

// The preload thread frees through the allocators that the runtime's clean-up tears down (the
// awake queues it is handed after an integration, its temporary allocator): a process that ends
// without stopping the manager has the thread joined first. The highest order among the
// clean-up entries makes this the first clean-up step.
static void StopPreloadManagerAtRuntimeCleanup()
{
    StopPreloadManager();
}
static InitCleanupToken s_PreloadManagerCleanupToken(nullptr, &StopPreloadManagerAtRuntimeCleanup, 1000);

void ReleasePreloadManager()
{
    delete s_PreloadManager;
    s_PreloadManager = nullptr;
}
