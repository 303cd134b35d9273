#pragma once
// Level loads in the background. A load is a PreloadManagerOperation queued on the one
// PreloadManager, whose thread "KyrelPreload" performs one operation at a time (reading the
// level's objects); the main thread, once per frame, integrates what the thread has read within
// a time budget, then runs the operation's main-thread part (replacing or extending the scene)
// and, one step later, resumes the coroutine waiting for it.
//
// Locks: the preload thread holds the integration mutex for a whole operation (except while it
// waits for its main-thread part) and takes the queue mutex inside it; the main thread takes
// only the queue mutex. An operation with a main-thread part is finished by the main thread
// (moved to the finished list) right after it integrates it, so a synchronous wait ends
// without another hand-off to the preload thread. The queue semaphore lives as long as the manager.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>
#include "Runtime/BaseClasses/AwakeFromLoadQueue.h"
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Talvex/AsyncOperation.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

class PreloadManagerOperation : public AsyncOperation
{
public:
    virtual float GetProgress() = 0;
    virtual int GetPriority() { return 0; }
    virtual void SetPriority(int) {}
    virtual bool GetAllowSceneActivation() { return true; }
    virtual void SetAllowSceneActivation(bool) {}

    // On the preload thread.
    virtual void Perform() = 0;
    // Asked on the preload thread right after Perform: whether a main-thread part follows.
    virtual bool HasIntegrateMainThread() = 0;
    // On the main thread, after Perform.
    virtual void IntegrateMainThread() = 0;
    // Asked on the main thread every frame.
    virtual bool MustCompleteNextFrame() = 0;
};

enum LevelLoadMode
{
    kLoadLevelSingle = 0,
    kLoadLevelAdditive = 1,
    kLoadMainData = 2,
    kLoadLevelAdditiveSecondForm = 5,
};

class PreloadLevelOperation : public PreloadManagerOperation
{
public:
    PreloadLevelOperation(const EngineString& levelPath, const EngineString& assetPath, int levelIndex, int mode,
                          bool mustCompleteNextFrame);

    bool IsDone() override { return m_Done.load(); }
    float GetProgress() override { return m_Progress; }
    int GetPriority() override { return m_Priority.load(); }
    void SetPriority(int priority) override { m_Priority.store(priority); }
    bool GetAllowSceneActivation() override { return m_AllowSceneActivation.load(); }
    void SetAllowSceneActivation(bool allow) override { m_AllowSceneActivation.store(allow); }

    void Perform() override;
    bool HasIntegrateMainThread() override { return !m_LevelPath.empty(); }
    void IntegrateMainThread() override;
    bool MustCompleteNextFrame() override { return m_MustCompleteNextFrame; }

private:
    // The assets listed by the PreloadData at local identifier 1 of the asset file, if any.
    void CollectPreloadList(class PersistentManager& persistent);
    // Reads the scene's objects with fresh identifiers into the awake queue.
    void ReadScene(class PersistentManager& persistent, struct LoadProgress* progress);

    std::atomic<int> m_Priority;
    std::atomic<bool> m_Done;
    // Written by the loading steps on the preload thread; read by scripts (a float is read whole).
    float m_Progress;
    std::atomic<bool> m_AllowSceneActivation;
    int m_LevelIndex;
    EngineString m_LevelPath;
    EngineString m_AssetPath;
    int m_Mode;
    bool m_MustCompleteNextFrame;
    // Instance identifiers of the assets read before the level's own objects.
    std::vector<int32_t> m_PreloadList;
    // The scene's objects in file order; read by the main thread when they hold script components.
    std::vector<int32_t> m_Scene;
    bool m_ReadSceneOnMainThread;
    AwakeFromLoadQueue m_AwakeQueue;
};

// The procedural-texture system's part in loading: its load-batch stamps, its wait before a
// load reports 0.9, and its per-frame step. The system (Runtime/ProceduralMaterials) installs
// itself; the default, without it, does nothing and always reports its loading done.
class IProceduralLoading
{
public:
    virtual ~IProceduralLoading() {}
    virtual void AdvanceLoadingGeneration() {}
    virtual bool IsLoadingDone() { return true; }
    virtual void Update(bool /*stopping*/) {}
    virtual void WaitForLoading(struct LoadProgress*) {}
};
void SetProceduralLoading(IProceduralLoading* loading);
IProceduralLoading& GetProceduralLoading();

class PreloadManager
{
public:
    PreloadManager();
    ~PreloadManager();

    // Queues the operation (one reference for the queue) and wakes the thread.
    void AddToQueue(PreloadManagerOperation* operation);
    // Per frame: finishes every queued load when one must complete next frame, else one step.
    void Update();
    // One main-thread step; stopping integrates a load even when it may not activate.
    void UpdatePreloading(bool stopping);
    // Runs steps until nothing is loading or queued. A load waiting for activation is integrated
    // anyway: the wait could not end otherwise.
    void WaitForAllAsyncOperationsToComplete();
    bool IsLoadingOrQueued();
    // Integrates a load waiting for activation, joins the thread and releases queued loads
    // without performing them (their waiting coroutines are dropped).
    void Stop();

    // Takes the memory of an integrated load's awake queue (leaving the queue empty) for the
    // preload thread to free: the main thread's wait does not pay for returning it.
    void DiscardOnPreloadThread(AwakeFromLoadQueue& queue);

    // Time budget (milliseconds) of one step's integration, by the loading priority.
    static int IntegrationBudgetMilliseconds(int priority);
    void SetLoadingPriority(int priority) { m_LoadingPriority = priority; }
    int GetLoadingPriority() const { return m_LoadingPriority; }
    bool IsThreadRunning() const { return m_Thread.IsRunning(); }

private:
    static void* ThreadEntry(void* manager);
    void Run();
    // Under the queue mutex: the first queued operation of the highest priority.
    size_t PickNextOperation();
    void InvokeFinishedCallbacks();
    void FreeDiscarded();
    // Under the queue mutex: the operation's thread part is over; its callbacks come next.
    void FinishCurrent(PreloadManagerOperation* operation);
    std::vector<PreloadManagerOperation*> TakeFinished();
    void InvokeCallbacks(const std::vector<PreloadManagerOperation*>& finished);
    // The loading thread wakes a main thread waiting in WaitForAllAsyncOperationsToComplete
    // when an operation needs its main-thread part or has ended.
    uint64_t GetWakeCount();
    void WakeMainThread();
    void WaitForWake(uint64_t seen, double seconds);

    Thread m_Thread;
    std::atomic<bool> m_Quit;
    Semaphore m_IntegrationSemaphore;
    Semaphore m_QueueSemaphore;
    Mutex m_QueueMutex;
    Mutex m_IntegrationMutex;
    std::vector<PreloadManagerOperation*> m_Queue;
    std::vector<PreloadManagerOperation*> m_Finished;
    // Awake queues of integrated loads, freed by the preload thread (guarded by the queue mutex).
    std::vector<std::unique_ptr<AwakeFromLoadQueue>> m_Discarded;
    PreloadManagerOperation* m_Current;
    std::atomic<PreloadManagerOperation*> m_Integrating;
    void* m_ScriptingDomain;
    int m_LoadingPriority;
    std::mutex m_WakeMutex;
    std::condition_variable m_WakeMain;
    std::atomic<uint64_t> m_WakeCount{0};
    // Operations from their queueing until their callbacks ran (or they were dropped): while 0
    // no loading thread reads, queues textures or waits for integration.
    std::atomic<int> m_Outstanding{0};
};

// Creates the operation, queues it and returns it with one reference for the caller.
PreloadLevelOperation* StartLevelLoadAsync(const EngineString& levelPath, const EngineString& assetPath, int levelIndex,
                                           int mode, bool mustCompleteNextFrame);
// The manager, made on first call (its thread starts with the first step that finds work).
PreloadManager& GetPreloadManager();
PreloadManager* GetPreloadManagerPtr();
void StopPreloadManager();
// Scenes whose objects the preload thread read (diagnostics and tests).
int GetScenesReadOnPreloadThreadCount();
void ReleasePreloadManager();
