/*
 * Moves procedural-texture work between the main thread, which queues requests and uploads
 * results, and one generation thread, which links and computes. A material without link data waits
 * in m_LinkQueue; once linked, a request runs from m_Queue through m_Current to m_Completed, where
 * Update hands the outputs to their textures. Input values wait in m_PendingInputs until
 * QueueSubstance claims them, and Update drops those left over. Each list has its own lock, and
 * m_Work counts what is still live so that idle frames cost almost nothing. Where locks nest, they
 * are taken in the order link queue, pending inputs, queue, current item.
 */
#include "Runtime/ProceduralMaterials/SubstanceSystem.h"
#include <algorithm>
#include <cstdio>
#include <thread>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Persistence/LoadProgress.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/ProceduralMaterials/ProceduralMaterial.h"
#include "Runtime/ProceduralMaterials/ProceduralTexture.h"
#include "Runtime/ProceduralMaterials/SubstanceArchive.h"
#include "Runtime/ProceduralMaterials/SubstanceBudget.h"

namespace
{
// Atomic because the kit's callbacks read it on the generation thread while another thread creates
// or destroys the system.
std::atomic<SubstanceSystem*> g_System{nullptr};

// Answers how many it removed.
template<class T> int RemoveAll(std::vector<T*>& list, T* value)
{
    const size_t before = list.size();
    // Keeps the order of the remaining entries. The count matters to Purge, which takes exactly
    // that many off m_Work: 0 for a value that was not listed, 1 for one listed once.
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
    return int(before - list.size());
}
} // namespace

SubstanceSystem* GetSubstanceSystem()
{
    return g_System.load();
}

void CreateSubstanceSystem()
{
    // A second call keeps the existing system with its queues and thread.
    if (g_System.load() != nullptr)
        return;
    g_System.store(new SubstanceSystem());
    // The preload thread's stamps and wait, and (through the player services' record) the
    // first step of every frame.
    SetProceduralLoading(g_System.load());
}

void DestroySubstanceSystem()
{
    SubstanceSystem* system = g_System.load();
    if (system == nullptr)
        return;
    // Detached before the delete, so that the frame step and the preload wait are no longer
    // directed at a system being torn down.
    SetProceduralLoading(nullptr);
    // g_System still points at the system here: the destructor waits for the generation thread,
    // and a computation finishing meanwhile finds the system through GetSubstanceSystem in its
    // callbacks.
    delete system;
    g_System.store(nullptr);
}

// ---- Construction -----------------------------------------------------------------------

SubstanceSystem::SubstanceSystem()
{
    // Zero means success. The callbacks are set before the thread starts, so no computation can
    // run without them. On failure the context stays null, which the destructor checks, and the
    // thread is started all the same.
    if (substanceContextInit(&m_Context, this, kSubstanceContextVersion, 0) == 0)
    {
        substanceContextSetCallback(m_Context, kSubstanceCallbackMalloc, reinterpret_cast<void*>(&OnMalloc));
        substanceContextSetCallback(m_Context, kSubstanceCallbackFree, reinterpret_cast<void*>(&OnFree));
        substanceContextSetCallback(m_Context, kSubstanceCallbackInputImage, reinterpret_cast<void*>(&OnInputImage));
        substanceContextSetCallback(m_Context, kSubstanceCallbackPassThrough, reinterpret_cast<void*>(&OnPassThrough));
        substanceContextSetCallback(m_Context, kSubstanceCallbackBudgetExceeded, reinterpret_cast<void*>(&OnBudgetExceeded));
        substanceContextSetCallback(m_Context, kSubstanceCallbackOutputCompleted, reinterpret_cast<void*>(&OnOutputCompleted));
    }
    else
        m_Context = nullptr;
    m_Thread.SetName("KyrelSubstanceThread");
    m_ThreadRunning = m_Thread.Run(&SubstanceSystem::ThreadMain, this, 0, -1);
    if (m_ThreadRunning)
        m_Thread.SetPriority(0);
}

SubstanceSystem::~SubstanceSystem()
{
    // The thread must be gone first: the lists below are emptied without their locks, and the
    // context is released last, after anything that could still compute with it.
    StopThreadForTests();
    for (std::list<SubstanceQueueItem*>* list : {&m_PendingInputs, &m_Queue, &m_Completed})
    {
        for (SubstanceQueueItem* item : *list)
            FreeItem(item);
        list->clear();
    }
    if (m_Context != nullptr)
        substanceContextRelease(m_Context);
}

void SubstanceSystem::StopThreadForTests()
{
    if (!m_ThreadRunning)
        return;
    // The flag is set before the signal, so the woken thread sees it and leaves. A batch already
    // running is finished first, since ThreadMain looks at the flag only before and after its
    // steps. Clearing m_ThreadRunning turns the destructor's later call into a no-op.
    m_Quit.store(true);
    m_Wake.Signal();
    m_Thread.WaitForExit(true);
    m_ThreadRunning = false;
}

void* SubstanceSystem::ThreadMain(void* argument)
{
    SubstanceSystem* self = static_cast<SubstanceSystem*>(argument);
    if (self->m_Quit.load())
        return nullptr;
    for (;;)
    {
        self->m_Wake.WaitForSignal();
        if (self->m_Quit.load())
            break;
        // Steps that find no work return early, so a wake-up with 3 queued items computes 3 and
        // passes quickly through the other 37.
        for (int step = 0; step < kSubstanceBatchSize; step++)
            self->ThreadStep();
        // Gives back the claim Update made when it set m_Busy from 0 to 1, so that a later frame
        // may signal again. A weak exchange can fail without cause and then overwrites expected,
        // hence the reset to 1. The loop ends only if m_Busy is 1, so a wake-up other than the
        // quitting one must come after that claim.
        int expected = 1;
        while (!self->m_Busy.compare_exchange_weak(expected, 0))
            expected = 1;
        if (self->m_Quit.load())
            break;
    }
    return nullptr;
}

// ---- Memory callbacks -----------------------------------------------------------------------

void* SubstanceSystem::OnMalloc(size_t size, size_t alignment)
{
    // A request for 0 bytes becomes 1, so null means only that memory ran out. Alignment is raised
    // to at least 16: 4 becomes 16, 64 stays 64.
    void* memory = AllocateWithLabel(size == 0 ? 1 : size, std::max<size_t>(alignment, 16), kMemSubstance,
                                     kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
    if (memory == nullptr)
        ErrorString("Could not allocate memory in OnMalloc (SubstanceSystem)");
    return memory;
}

void SubstanceSystem::OnFree(void* pointer)
{
    if (pointer != nullptr)
        KYREL_FREE(kMemSubstance, pointer);
}

// Ends the life of an item together with the output buffers it owns. Each item was counted in
// m_Work when it was made, and this takes that count back, so it must run once per item. The
// caller removes the item from its list.
void SubstanceSystem::FreeItem(SubstanceQueueItem* item)
{
    for (auto& [texture, output] : item->outputs)
        OnFree(output.buffer);
    delete item;
    m_Work.fetch_sub(1);
}

// ---- Generation thread ----------------------------------------------------------------------

void SubstanceSystem::LinkPending()
{
    {
        // Cheap test for the usual case, so that a step with nothing to link does not touch the
        // two wider locks below.
        Mutex::AutoLock lock(m_LinkQueueLock);
        if (m_LinkQueue.empty())
            return;
    }
    // The input lock first: linking writes input identifiers and flags under it, and a
    // constant input's relink takes the link-batch lock while its caller holds the input lock.
    Mutex::AutoLock inputs(ProceduralMaterial::GetInputLock());
    Mutex::AutoLock batch(m_LinkBatchLock);
    std::vector<ProceduralMaterial*> copy;
    {
        // Copied only once the batch lock is held. Purge takes that lock before it removes a
        // material from the link queue, so a material in this copy cannot be purged until the
        // batch is through.
        Mutex::AutoLock lock(m_LinkQueueLock);
        copy = m_LinkQueue;
    }
    if (copy.empty())
        return;
    PackSubstances(copy);
    for (ProceduralMaterial* material : copy)
    {
        // Behaviors 0 and 5 are linked without being generated unless QueueSubstance flagged them;
        // with any other value, such as 2, generation follows the link at once.
        const int behavior = material->GetLoadingBehavior();
        if (!material->HasFlag(kProceduralBroken) &&
            (material->HasFlag(kProceduralGenerateAfterLink) || (behavior != 0 && behavior != 5)))
            QueueSubstance(material);
        // The material leaves the link queue only after QueueSubstance has listed it in m_Queue.
        // In the reverse order IsLoadBatchDone could find it in neither and report the batch done
        // too early. It is searched for again because the queue may have changed since the copy.
        Mutex::AutoLock lock(m_LinkQueueLock);
        auto found = std::find(m_LinkQueue.begin(), m_LinkQueue.end(), material);
        if (found != m_LinkQueue.end())
        {
            m_LinkQueue.erase(found);
            m_Work.fetch_sub(1);
        }
    }
    // Marks only the last material of the batch: of A, B and C, ThreadStep resets the budget after
    // computing C. If C was not queued now, the flag stays until its next computation.
    copy.back()->SetFlag(kProceduralResetBudgetAfterCompute);
}

void SubstanceSystem::ThreadStep()
{
    // Linking comes first, so a material linked in this step can be computed in the same step.
    LinkPending();
    SubstanceQueueItem* item = nullptr;
    {
        Mutex::AutoLock lock(m_QueueLock);
        if (m_Queue.empty())
            return;
        item = m_Queue.front();
        // The item becomes current before it is popped, with both locks held, so a search that
        // looks at the queue and then at the current item cannot miss it.
        Mutex::AutoLock current(m_CurrentLock);
        m_Current = item;
        m_Queue.pop_front();
    }
    ProceduralMaterial* material = item->material;
    // Values collected while the request waited are applied just before computing, so the outputs
    // reflect the latest one given for each name.
    for (const auto& [name, value] : item->inputs)
        material->ApplyInputValue(name, value);
    // Entries left by the previous material would let OnOutputCompleted match an identifier to the
    // wrong texture.
    m_OutputMap.clear();
    const bool completed = material->StartComputation(item->outputs);
    if (material->HasFlag(kProceduralResetBudgetAfterCompute))
    {
        SetMaterialBudget(material, false, false);
        material->FreeTextureInputs();
        material->ClearFlag(kProceduralResetBudgetAfterCompute);
    }
    if (completed)
    {
        Mutex::AutoLock lock(m_CompletedLock);
        m_Completed.push_back(item);
    }
    else
        FreeItem(item);
    Mutex::AutoLock current(m_CurrentLock);
    m_Current = nullptr;
}

ProceduralMaterial* SubstanceSystem::GetCurrentMaterial()
{
    Mutex::AutoLock lock(m_CurrentLock);
    // Null between computations; callers must allow for it.
    return m_Current != nullptr ? m_Current->material : nullptr;
}

// Takes over the buffers in the map whatever happens: they are freed at once if nothing is being
// computed, otherwise they replace the current item's buffers, which are freed first. The caller
// must not free them afterwards.
void SubstanceSystem::AdoptCachedOutputs(const std::map<ProceduralTexture*, SubstanceOutputTexture>& outputs)
{
    Mutex::AutoLock lock(m_CurrentLock);
    if (m_Current == nullptr)
    {
        for (const auto& [texture, output] : outputs)
            OnFree(output.buffer);
        return;
    }
    for (auto& [texture, output] : m_Current->outputs)
        OnFree(output.buffer);
    m_Current->outputs = outputs;
}

// ---- Main thread ----------------------------------------------------------------------------

bool SubstanceSystem::IsIdle()
{
    // Nothing counted means nothing listed, so the locks can be skipped. The reverse does not
    // hold: one animated material with no request keeps m_Work at 1, and this still answers true
    // after looking through the lists.
    if (m_Work.load() == 0)
        return true;
    {
        Mutex::AutoLock lock(m_LinkQueueLock);
        if (!m_LinkQueue.empty())
            return false;
    }
    {
        Mutex::AutoLock lock(m_InputListLock);
        if (!m_PendingInputs.empty())
            return false;
    }
    {
        Mutex::AutoLock lock(m_QueueLock);
        if (!m_Queue.empty())
            return false;
    }
    {
        Mutex::AutoLock lock(m_CompletedLock);
        if (!m_Completed.empty())
            return false;
    }
    Mutex::AutoLock lock(m_CurrentLock);
    return m_Current == nullptr;
}

void SubstanceSystem::Update(bool stopping)
{
    // Nothing queued, computed, waiting for its upload or animated: the frame's step has nothing
    // to move on.
    if (m_Work.load() == 0)
        return;
    // Allows one outstanding wake-up at a time. While m_Busy is 1 the thread is still on its batch
    // and further frames add no signals; without this, signals would pile up in the semaphore.
    int expected = 0;
    if (!IsIdle() && m_Busy.compare_exchange_strong(expected, 1))
    {
        m_Wakes.fetch_add(1);
        m_Wake.Signal();
    }
    {
        // Values not turned into a generation request during the frame are dropped.
        Mutex::AutoLock lock(m_InputListLock);
        while (!m_PendingInputs.empty())
        {
            FreeItem(m_PendingInputs.back());
            m_PendingInputs.pop_back();
        }
    }
    // Animation stands still during WaitForLoadBatch and while stopping, so it adds no new
    // requests to the work being drained. Without a time manager the time is 0.
    if (!m_Waiting.load() && !stopping)
    {
        const TimeManager* timeManager = GetTimeManagerPtr();
        const float time = timeManager != nullptr ? float(timeManager->GetCurTime()) : 0.0f;
        Mutex::AutoLock lock(m_AnimationLock);
        const std::vector<ProceduralMaterial*> animated = m_Animated;
        for (ProceduralMaterial* material : animated)
            material->UpdateAnimation(time);
    }
    // Integrates up to 41 items, one more than the 40 steps a wake-up can complete. As each call
    // wakes the thread at most once, a backlog shrinks instead of growing.
    for (int integrated = 0; integrated < kSubstanceBatchSize + 1; integrated++)
    {
        // The item stays listed until its textures have it, so that a load waiting for its
        // batch never sees it nowhere. Only this thread takes items off the list.
        SubstanceQueueItem* item = nullptr;
        {
            Mutex::AutoLock lock(m_CompletedLock);
            if (m_Completed.empty())
                break;
            item = m_Completed.front();
        }
        // Uploading happens outside the lock, so the generation thread can list further results
        // meanwhile. The buffers stay owned by the item and go with FreeItem below.
        for (auto& [texture, output] : item->outputs)
            texture->UploadOutput(output);
        {
            Mutex::AutoLock lock(m_CompletedLock);
            m_Completed.pop_front();
        }
        FreeItem(item);
    }
    if (stopping)
    {
        // Requests not yet started are discarded uncomputed. An item already taken by ThreadStep
        // is no longer in this list and is not touched.
        Mutex::AutoLock lock(m_QueueLock);
        for (SubstanceQueueItem* item : m_Queue)
            FreeItem(item);
        m_Queue.clear();
    }
}

// The caller must hold the lock that belongs to the list, and keep it while using the item found.
SubstanceQueueItem* SubstanceSystem::FindItem(std::list<SubstanceQueueItem*>& list, ProceduralMaterial* material)
{
    for (SubstanceQueueItem* item : list)
        if (item->material == material)
            return item;
    return nullptr;
}

// Routes a value to wherever the material's next computation will pick it up. Broken materials
// ignore it; one without link data, or waiting in the link queue, takes it directly; otherwise it
// joins the queued or pending item, or starts a new pending one. A name set twice keeps the last
// value: 1 then 2 leaves one entry with 2.
void SubstanceSystem::QueueInput(ProceduralMaterial* material, const std::string& name, const SubstanceInputValue& value)
{
    if (material->HasFlag(kProceduralBroken))
        return;
    if (material->GetLinkData() == nullptr)
    {
        material->ApplyInputValue(name, value);
        return;
    }
    {
        Mutex::AutoLock lock(m_QueueLock);
        if (SubstanceQueueItem* item = FindItem(m_Queue, material))
        {
            item->inputs[name] = value;
            return;
        }
    }
    {
        Mutex::AutoLock lock(m_InputListLock);
        if (SubstanceQueueItem* item = FindItem(m_PendingInputs, material))
        {
            item->inputs[name] = value;
            return;
        }
    }
    Mutex::AutoLock lock(m_LinkQueueLock);
    if (std::find(m_LinkQueue.begin(), m_LinkQueue.end(), material) != m_LinkQueue.end())
    {
        material->ApplyInputValue(name, value);
        return;
    }
    SubstanceQueueItem* item = new SubstanceQueueItem();
    m_Work.fetch_add(1);
    item->material = material;
    item->inputs[name] = value;
    // Taken while the link queue lock is held, which fixes the order of these two locks. QueueLink
    // therefore releases the input list lock before it takes the other.
    Mutex::AutoLock inputs(m_InputListLock);
    m_PendingInputs.push_back(item);
}

// Asks for the outputs to be generated, first queueing the link if there is none yet. A linked
// material has at most one item in m_Queue, so repeated calls before it starts lead to one
// computation; a call made while it is being computed queues another.
void SubstanceSystem::QueueSubstance(ProceduralMaterial* material)
{
    if (material->HasFlag(kProceduralBroken))
        return;
    if (material->GetLinkData() != nullptr)
    {
        // Both locks are held so that a pending item moves to the queue in one step, its values
        // intact and its count in m_Work unchanged.
        Mutex::AutoLock inputs(m_InputListLock);
        Mutex::AutoLock lock(m_QueueLock);
        if (FindItem(m_Queue, material) != nullptr)
            return;
        SubstanceQueueItem* pending = FindItem(m_PendingInputs, material);
        if (pending != nullptr)
            m_PendingInputs.remove(pending);
        else
        {
            pending = new SubstanceQueueItem();
            m_Work.fetch_add(1);
            pending->material = material;
        }
        m_Queue.push_back(pending);
        return;
    }
    const int behavior = material->GetLoadingBehavior();
    // LinkPending does not generate these two behaviors by itself, so the flag carries the request
    // across the link.
    if (behavior == 0 || behavior == 5)
        material->SetFlag(kProceduralGenerateAfterLink);
    QueueLink(material);
}

void SubstanceSystem::QueueLink(ProceduralMaterial* material)
{
    if (material->HasFlag(kProceduralBroken) || material->GetLinkData() != nullptr)
        return;
    SubstanceQueueItem* pending = nullptr;
    {
        Mutex::AutoLock lock(m_InputListLock);
        pending = FindItem(m_PendingInputs, material);
        if (pending != nullptr)
            m_PendingInputs.remove(pending);
    }
    if (pending != nullptr)
    {
        // Pending values go straight into the material, because the link queue holds bare
        // materials and has no place for them.
        for (const auto& [name, value] : pending->inputs)
            material->ApplyInputValue(name, value);
        FreeItem(pending);
    }
    Mutex::AutoLock lock(m_LinkQueueLock);
    if (std::find(m_LinkQueue.begin(), m_LinkQueue.end(), material) == m_LinkQueue.end())
    {
        // Counted before it is listed, so a listed material is never hidden by an m_Work of 0. A
        // material already waiting is neither listed nor counted twice.
        m_Work.fetch_add(1);
        m_LinkQueue.push_back(material);
    }
}

void SubstanceSystem::RegisterAnimated(ProceduralMaterial* material)
{
    if (!material->HasFlag(kProceduralAnimated))
        return;
    Mutex::AutoLock lock(m_AnimationLock);
    if (std::find(m_Animated.begin(), m_Animated.end(), material) == m_Animated.end())
    {
        // The count stays for as long as the material is listed, which keeps Update from returning
        // early and so lets the animation advance each frame. Purge takes it back.
        m_Work.fetch_add(1);
        m_Animated.push_back(material);
    }
}

// ---- Budget -----------------------------------------------------------------------------------

void SubstanceSystem::SetMaterialBudget(ProceduralMaterial* material, bool computing, bool raise)
{
    SubstanceHandle* handle = material->GetKitHandle();
    if (handle == nullptr)
        return;
    // The level is raised before it is read below, so the new resources already use the higher
    // one.
    if (raise)
        material->RaiseComputingCacheLevel();
    const int level = computing ? material->GetComputingCacheLevel() : material->GetRestingCacheLevel();
    // hardware_concurrency may answer 0 when the number is unknown, so at least 1 is passed on.
    const SubstanceHardResources resources =
        MakeSubstanceResources(m_ProcessorUsage, int(std::max(1u, std::thread::hardware_concurrency())), level, computing);
    if (substanceHandleSetHardResources(handle, 0, &resources, nullptr, 0) != 0)
        ErrorStringObject("Failed to set substance memory budget", material->GetInstanceID());
    // Skipped when raising, because OnBudgetExceeded asks for that from inside a running
    // computation.
    if (!raise && substanceHandleStart(handle, 0) != 0)
        ErrorStringObject("Failed to update substance memory budget", material->GetInstanceID());
}

// Lets one material hold the computing budget at a time, returning the previous holder to its
// resting level. If both use the same kit handle that return is skipped, as it would lower the
// very handle about to be raised. The lock also covers Purge, which clears m_BudgetMaterial.
void SubstanceSystem::SelectComputingMaterial()
{
    Mutex::AutoLock lock(m_BudgetLock);
    ProceduralMaterial* current = GetCurrentMaterial();
    if (current == nullptr)
        return;
    if (m_BudgetMaterial != nullptr && m_BudgetMaterial->GetKitHandle() != current->GetKitHandle())
        SetMaterialBudget(m_BudgetMaterial, false, false);
    m_BudgetMaterial = current;
    SetMaterialBudget(current, true, false);
}

// ---- Kit callbacks (generation thread, inside a computation) ----------------------------

void SubstanceSystem::OnInputImage(SubstanceHandle*, unsigned inputIndex, SubstanceTextureInputRequest* request)
{
    // The callback is static and is given no system, so it goes through the global. With no
    // current material the request is left as it came.
    SubstanceSystem* system = GetSubstanceSystem();
    ProceduralMaterial* material = system != nullptr ? system->GetCurrentMaterial() : nullptr;
    if (material != nullptr && request != nullptr)
        material->OnInputImageRequest(inputIndex, *request);
}

void SubstanceSystem::OnBudgetExceeded(SubstanceHandle*, size_t)
{
    SubstanceSystem* system = GetSubstanceSystem();
    ProceduralMaterial* material = system != nullptr ? system->GetCurrentMaterial() : nullptr;
    // Level 3 is the ceiling: a computation that exceeds its budget there carries on without a
    // further raise.
    if (material != nullptr && material->GetComputingCacheLevel() != 3)
        system->SetMaterialBudget(material, true, true);
}

void SubstanceSystem::OnOutputCompleted(SubstanceHandle* handle, unsigned outputIndex, size_t)
{
    SubstanceSystem* system = GetSubstanceSystem();
    if (system == nullptr)
        return;
    SubstanceOutputDesc desc;
    if (substanceHandleGetOutputDesc(handle, outputIndex, &desc) != 0)
        return;
    // Only outputs registered in the map for this computation are fetched; others are passed over
    // without a message.
    auto found = system->m_OutputMap.find(desc.outputId);
    if (found == system->m_OutputMap.end())
        return;
    ProceduralTexture* texture = found->second;
    if (desc.outputId != texture->GetLinkedId())
    {
        char message[96];
        snprintf(message, sizeof(message), "Received Substance output %08x with no associated texture", desc.outputId);
        WarningString(message);
        return;
    }
    // Held until the output is stored, since AdoptCachedOutputs replaces the same map under this
    // lock.
    Mutex::AutoLock lock(system->m_CurrentLock);
    if (system->m_Current == nullptr)
        return;
    SubstanceOutputTexture output{};
    if (substanceHandleGetOutputs(handle, 2, desc.outputId, 1, &output) != 0)
    {
        ErrorStringObject("Failed to retrieve substance texture data", system->m_Current->material->GetInstanceID());
        return;
    }
    // An output can complete again within one computation. The earlier buffer is freed before its
    // entry is overwritten, or nothing would own it any more.
    auto previous = system->m_Current->outputs.find(texture);
    if (previous != system->m_Current->outputs.end())
        OnFree(previous->second.buffer);
    system->m_Current->outputs[texture] = output;
}

// ---- Load batches -------------------------------------------------------------------------

bool SubstanceSystem::IsLoadBatchDone()
{
    if (m_Work.load() == 0)
        return true;
    // Only materials carrying the present stamp count. With the stamp at 3, a material stamped 2
    // may still be queued and the answer is true.
    const int stamp = m_LoadBatchStamp.load();
    auto ofBatch = [stamp](ProceduralMaterial* m) { return m != nullptr && m->GetLoadBatchStamp() == stamp; };
    auto listHolds = [&](std::list<SubstanceQueueItem*>& list) {
        return std::any_of(list.begin(), list.end(), [&](SubstanceQueueItem* item) { return ofBatch(item->material); });
    };
    {
        // The lists are checked in the direction work travels, from link queue to completed, so an
        // item that moves on between two checks is met further along.
        Mutex::AutoLock lock(m_LinkQueueLock);
        if (std::any_of(m_LinkQueue.begin(), m_LinkQueue.end(), ofBatch))
            return false;
    }
    {
        Mutex::AutoLock lock(m_InputListLock);
        if (listHolds(m_PendingInputs))
            return false;
    }
    {
        Mutex::AutoLock lock(m_QueueLock);
        if (listHolds(m_Queue))
            return false;
    }
    {
        Mutex::AutoLock lock(m_CurrentLock);
        if (m_Current != nullptr && ofBatch(m_Current->material))
            return false;
    }
    Mutex::AutoLock lock(m_CompletedLock);
    return !listHolds(m_Completed);
}

// Blocks until the current batch has left all lists, reporting progress by how far the link queue
// shrinks. That queue is counted whole, including materials of other batches.
void SubstanceSystem::WaitForLoadBatch(LoadProgress* progress)
{
    m_Waiting.store(true);
    size_t linkQueueLength;
    {
        Mutex::AutoLock lock(m_LinkQueueLock);
        linkQueueLength = m_LinkQueue.size();
    }
    if (progress != nullptr)
        progress->total += float(linkQueueLength);
    while (!IsLoadBatchDone())
    {
        // On the main thread nobody else would wake the generation thread or take finished items,
        // so the wait would never end without this. On another thread it relies on the main
        // thread's own updates.
        if (CurrentThreadIsMainThread())
            Update(false);
        if (progress != nullptr)
        {
            size_t now;
            {
                Mutex::AutoLock lock(m_LinkQueueLock);
                now = m_LinkQueue.size();
            }
            // Only shrinkage counts. From 5 to 3 adds 2 to done; from 3 to 6 adds 0, and counting
            // goes on from 6. The cap at total keeps late arrivals from pushing progress past its
            // end.
            const size_t left = linkQueueLength > now ? linkQueueLength - now : 0;
            linkQueueLength = now;
            progress->done = std::min(progress->done + float(left), progress->total);
            // With total 5, done 2 and weight 1 this gives 0.4. A total of 0 would divide by zero,
            // so it reports 1.
            if (progress->output != nullptr)
                *progress->output = progress->total == 0.0f ? 1.0f : progress->done * progress->weight / progress->total;
        }
        Thread::Sleep(0.001);
    }
    m_Waiting.store(false);
}

// ---- Purge --------------------------------------------------------------------------------

void SubstanceSystem::WaitWhileComputing(ProceduralMaterial* material)
{
    // Waits also for another material with the same link data, since its computation uses what
    // this one shares. The lock is released for the sleep so that the thread can clear m_Current.
    // Called from inside such a computation it would never return.
    for (;;)
    {
        {
            Mutex::AutoLock lock(m_CurrentLock);
            if (m_Current == nullptr)
                return;
            ProceduralMaterial* current = m_Current->material;
            const bool shares = current == material ||
                                (material->GetLinkData() != nullptr && current->GetLinkData() == material->GetLinkData());
            if (!shares)
                return;
        }
        Thread::Sleep(0.001);
    }
}

void SubstanceSystem::FreeItemsOf(std::list<SubstanceQueueItem*>& list, Mutex& lock, ProceduralMaterial* material)
{
    Mutex::AutoLock hold(lock);
    for (auto it = list.begin(); it != list.end();)
        if ((*it)->material == material)
        {
            FreeItem(*it);
            // The item is freed through the iterator first; erase then gives the next position, as
            // the old one is no longer valid.
            it = list.erase(it);
        }
        else
            ++it;
}

void SubstanceSystem::Purge(ProceduralMaterial* material, bool animated)
{
    if (animated)
    {
        Mutex::AutoLock lock(m_AnimationLock);
        m_Work.fetch_sub(RemoveAll(m_Animated, material));
    }
    {
        Mutex::AutoLock animation(m_AnimationLock);
        // Waits for a running link batch to end. That batch may have just queued the material,
        // which is why m_Queue is emptied only afterwards.
        Mutex::AutoLock batch(m_LinkBatchLock);
        Mutex::AutoLock lock(m_LinkQueueLock);
        m_Work.fetch_sub(RemoveAll(m_LinkQueue, material));
    }
    FreeItemsOf(m_PendingInputs, m_InputListLock, material);
    FreeItemsOf(m_Queue, m_QueueLock, material);
    // Nothing waits in the earlier lists by now, but the computation under way may still add to
    // m_Completed, so that list is cleared after the wait and not before it.
    WaitWhileComputing(material);
    FreeItemsOf(m_Completed, m_CompletedLock, material);
    Mutex::AutoLock lock(m_BudgetLock);
    // SelectComputingMaterial would otherwise reach for the purged material when it returns the
    // last holder to rest.
    if (m_BudgetMaterial == material)
        m_BudgetMaterial = nullptr;
}

void SubstanceSystem::NotifyMaterialDestroyed(ProceduralMaterial* material)
{
    // Runs once per material. Several textures can lead here for the same material through
    // NotifyTextureDestroyed, and the later calls stop at the flag.
    if (material->HasFlag(kProceduralUnregistered))
        return;
    Purge(material, material->HasFlag(kProceduralAnimated));
    material->SetFlag(kProceduralUnregistered);
}

void SubstanceSystem::NotifyTextureDestroyed(ProceduralTexture* texture)
{
    if (ProceduralMaterial* material = texture->GetSubstanceMaterial())
        NotifyMaterialDestroyed(material);
}

void SubstanceSystem::NotifyPackageDestroyed(SubstanceArchive* archive)
{
    // Materials are gathered first and purged after the locks are released, because Purge takes
    // the same locks and changes the same lists. One found in several places is kept once.
    std::vector<ProceduralMaterial*> materials;
    auto collect = [&](ProceduralMaterial* m) {
        if (m != nullptr && m->GetPackage() == archive && std::find(materials.begin(), materials.end(), m) == materials.end())
            materials.push_back(m);
    };
    {
        Mutex::AutoLock lock(m_AnimationLock);
        for (ProceduralMaterial* m : m_Animated)
            collect(m);
    }
    {
        Mutex::AutoLock lock(m_LinkQueueLock);
        for (ProceduralMaterial* m : m_LinkQueue)
            collect(m);
    }
    for (auto* list : {&m_PendingInputs, &m_Queue, &m_Completed})
    {
        // Picks the lock that guards the list being walked; the pairs must match the ones used
        // elsewhere.
        Mutex& lock = list == &m_PendingInputs ? m_InputListLock : list == &m_Queue ? m_QueueLock : m_CompletedLock;
        Mutex::AutoLock hold(lock);
        for (SubstanceQueueItem* item : *list)
            collect(item->material);
    }
    {
        Mutex::AutoLock lock(m_CurrentLock);
        if (m_Current != nullptr)
            collect(m_Current->material);
    }
    for (ProceduralMaterial* m : materials)
        Purge(m, true);
}

// ---- Tests ------------------------------------------------------------------------------

size_t SubstanceSystem::CountUnder(const std::list<SubstanceQueueItem*>& list, Mutex& lock)
{
    Mutex::AutoLock hold(lock);
    return list.size();
}

void SubstanceSystem::PushCompletedForTests(SubstanceQueueItem* item)
{
    // Counted like any other item, to balance what FreeItem takes off. The system owns the item
    // from here on and deletes it, so it must come from new.
    m_Work.fetch_add(1);
    Mutex::AutoLock lock(m_CompletedLock);
    m_Completed.push_back(item);
}
