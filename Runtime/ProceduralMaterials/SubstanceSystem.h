#pragma once
// The procedural-texture service: the kit's context, the generation thread
// ("KyrelSubstanceThread", lowest priority) that links packages and computes outputs, the
// queues between it and the main thread, the kit's memory and processor budget, and the
// per-frame step that hands finished outputs to their textures. One instance, made by the
// archive class's graphics start-up and destroyed at clean-up.
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "substitutes/proceduralkit/ProceduralKit.h"

class ProceduralMaterial;
class ProceduralTexture;
class SubstanceArchive;
struct LoadProgress;

// The kit's record of one computed texture, also the header of a cache file.
typedef SubstanceTexture SubstanceOutputTexture;

struct SubstanceInputValue
{
    float value[4] = {};
    int textureID = 0;
};

// One unit of work: values to apply, then the outputs computed for the material's textures.
struct SubstanceQueueItem
{
    ProceduralMaterial* material = nullptr;
    std::map<std::string, SubstanceInputValue> inputs;
    std::map<ProceduralTexture*, SubstanceOutputTexture> outputs;
};

// Steps the generation thread runs per wake-up, and the extra items integrated per frame.
constexpr int kSubstanceBatchSize = 40;

class SubstanceSystem : public IProceduralLoading
{
public:
    SubstanceSystem();
    ~SubstanceSystem() override;
    SubstanceSystem(const SubstanceSystem&) = delete;
    SubstanceSystem& operator=(const SubstanceSystem&) = delete;

    void Update(bool stopping) override;
    void QueueInput(ProceduralMaterial* material, const std::string& name, const SubstanceInputValue& value);
    void QueueSubstance(ProceduralMaterial* material);
    void QueueLink(ProceduralMaterial* material);
    void RegisterAnimated(ProceduralMaterial* material);
    void NotifyMaterialDestroyed(ProceduralMaterial* material);
    void NotifyTextureDestroyed(ProceduralTexture* texture);
    void NotifyPackageDestroyed(SubstanceArchive* archive);

    // The preload thread's stamps and wait.
    void AdvanceLoadingGeneration() override { m_LoadBatchStamp.fetch_add(1); }
    bool IsLoadingDone() override { return IsLoadBatchDone(); }
    void WaitForLoading(LoadProgress* progress) override { WaitForLoadBatch(progress); }
    int GetLoadBatchStamp() const { return m_LoadBatchStamp.load(); }
    bool IsLoadBatchDone();
    void WaitForLoadBatch(LoadProgress* progress);

    // Generation thread.
    void SetMaterialBudget(ProceduralMaterial* material, bool computing, bool raise);
    void SelectComputingMaterial();
    void AdoptCachedOutputs(const std::map<ProceduralTexture*, SubstanceOutputTexture>& outputs);
    std::map<uint32_t, ProceduralTexture*>& GetOutputMap() { return m_OutputMap; }
    ProceduralMaterial* GetCurrentMaterial();

    SubstanceContext* GetContext() const { return m_Context; }
    Mutex& GetLinkBatchLock() { return m_LinkBatchLock; }
    void SetProcessorUsage(unsigned usage) { m_ProcessorUsage = usage; }

    // Runs the thread's step on the calling thread (tests that drive the queues by hand stop
    // the thread first, so that only one caller steps).
    void ThreadStep();
    void StopThreadForTests();
    bool IsIdle();
    int GetWakeCountForTests() const { return m_Wakes.load(); }
    size_t GetCompletedCountForTests() { return CountUnder(m_Completed, m_CompletedLock); }
    size_t GetQueuedCountForTests() { return CountUnder(m_Queue, m_QueueLock); }
    size_t GetPendingInputCountForTests() { return CountUnder(m_PendingInputs, m_InputListLock); }
    void PushCompletedForTests(SubstanceQueueItem* item);

    // The kit's callbacks.
    static void* OnMalloc(size_t size, size_t alignment);
    static void OnFree(void* pointer);

private:
    static void* ThreadMain(void* self);
    void LinkPending();
    void FreeItem(SubstanceQueueItem* item);
    void WaitWhileComputing(ProceduralMaterial* material);
    void Purge(ProceduralMaterial* material, bool animated);
    void FreeItemsOf(std::list<SubstanceQueueItem*>& list, Mutex& lock, ProceduralMaterial* material);
    static size_t CountUnder(const std::list<SubstanceQueueItem*>& list, Mutex& lock);
    SubstanceQueueItem* FindItem(std::list<SubstanceQueueItem*>& list, ProceduralMaterial* material);

    static void OnInputImage(SubstanceHandle* handle, unsigned inputIndex, SubstanceTextureInputRequest* request);
    static void* OnPassThrough(void* argument) { return argument; }
    static void OnBudgetExceeded(SubstanceHandle* handle, size_t job);
    static void OnOutputCompleted(SubstanceHandle* handle, unsigned outputIndex, size_t job);

    SubstanceContext* m_Context = nullptr;
    std::map<uint32_t, ProceduralTexture*> m_OutputMap;
    std::atomic<int> m_LoadBatchStamp{0};
    std::list<SubstanceQueueItem*> m_PendingInputs;
    std::list<SubstanceQueueItem*> m_Queue;
    std::list<SubstanceQueueItem*> m_Completed;
    std::vector<ProceduralMaterial*> m_LinkQueue;
    Thread m_Thread;
    Mutex m_QueueLock, m_CompletedLock, m_CurrentLock, m_LinkQueueLock, m_InputListLock;
    SubstanceQueueItem* m_Current = nullptr;
    ProceduralMaterial* m_BudgetMaterial = nullptr;
    Mutex m_BudgetLock;
    std::vector<ProceduralMaterial*> m_Animated;
    unsigned m_ProcessorUsage = 1;
    Mutex m_LinkBatchLock, m_AnimationLock;
    std::atomic<bool> m_Waiting{false};
    Semaphore m_Wake;
    std::atomic<int> m_Busy{0};
    std::atomic<bool> m_Quit{false};
    std::atomic<int> m_Wakes{0};
    // Live queue items plus the materials waiting for their link or animated: while 0 the
    // frame's update and the load checks find nothing, without taking the lists' locks.
    std::atomic<int> m_Work{0};
    bool m_ThreadRunning = false;
};

// Null before the archive class's graphics start-up and after clean-up.
SubstanceSystem* GetSubstanceSystem();
// Makes the system (installing it as the preload thread's procedural loading and its frame
// step) and destroys it.
void CreateSubstanceSystem();
void DestroySubstanceSystem();
