#include "Runtime/Player/DelayedCallManager.h"
#include <algorithm>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Player/Interface/ModuleRecord.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerServiceModules.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Talvex/Coroutine.h"

namespace
{
double ActiveTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

int FrameCount()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? int(time->GetFrameCount()) : 0;
}

// The player loop and delayed destruction reach whichever manager slot 8 holds.
void RunDelayedCallsOfSlot(int modeMask)
{
    if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
        manager->RunDelayedCalls(modeMask);
}

void ScheduleInSlot(DelayedCallFunction callback, int instanceID, void* userData, DelayedCallCleanupFunction cleanup,
                    int modeMask, float delaySeconds, float repeatRate)
{
    if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
        manager->ScheduleDelayedCall(callback, instanceID, userData, cleanup, modeMask, delaySeconds, repeatRate);
    else if (cleanup != nullptr && userData != nullptr)
        cleanup(userData);
}

// The coroutines and the first Start of script behaviours park here too. A parked coroutine
// names its behaviour while that is alive, which spares the instance-ID look-up.
void ScheduleForScripts(DelayedCallFunction callback, int instanceID, void* userData, DelayedCallCleanupFunction cleanup,
                        int modeMask, float delaySeconds)
{
    DelayedCallManager* manager = GetDelayedCallManagerPtr();
    if (manager == nullptr)
    {
        if (cleanup != nullptr && userData != nullptr)
            cleanup(userData);
        return;
    }
    const DelayedCallManager::LiveObjectFunction liveObject = callback == &ContinueCoroutine ? &LiveBehaviourOfParkedCoroutine : nullptr;
    manager->ScheduleDelayedCall(callback, instanceID, userData, cleanup, modeMask, delaySeconds, 0.0f, liveObject);
}

void CancelForScripts(int instanceID, DelayedCallFunction callback, DelayedCallManager::ShouldCancelFunction predicate, void* context)
{
    if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
        manager->CancelDelayedCalls(instanceID, callback, predicate, context);
}

void CancelCallbacksForScripts(int instanceID, DelayedCallFunction a, DelayedCallFunction b)
{
    if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
        manager->CancelDelayedCallsForCallbacks(instanceID, a, b);
}

void InstallDelayedCallHooks()
{
    SetScheduleDelayedCallFunction(&ScheduleInSlot);
    CoroutineDelayedCalls calls;
    calls.schedule = &ScheduleForScripts;
    calls.cancel = &CancelForScripts;
    calls.cancelForCallbacks = &CancelCallbacksForScripts;
    SetCoroutineDelayedCalls(&calls);
}

void RemoveDelayedCallHooks()
{
    SetScheduleDelayedCallFunction(nullptr);
    SetCoroutineDelayedCalls(nullptr);
}
} // namespace

// The frame runs the calls of the manager in its slot; without one there are none.
void InstallDelayedCallsModule(ModuleInstallation& installation)
{
    installation.hooks.runDelayedCalls = &RunDelayedCallsOfSlot;
}

IMPLEMENT_CLASS_WITH_CALLBACKS(DelayedCallManager, &InstallDelayedCallHooks, nullptr, &RemoveDelayedCallHooks)

DelayedCallManager::DelayedCallManager(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_NextSequence(0), m_PassCounter(0), m_PassDepth(0), m_RemovedCount(0)
{
}

DelayedCallManager::~DelayedCallManager()
{
    MergeIncoming();
    for (const DelayedCall& call : m_Calls)
    {
        if (!call.removed)
            RunCleanup(call);
    }
}

void DelayedCallManager::RunCleanup(const DelayedCall& call)
{
    if (call.cleanup != nullptr && call.userData != nullptr)
        call.cleanup(call.userData);
}

void DelayedCallManager::MergeIncoming()
{
    if (m_Incoming.empty())
        return;
    // In scheduling order already: a stable sort by due time puts them in place. Calls made
    // in one frame mostly share their due time (coroutines waiting a frame) and need none.
    auto byDueTime = [](const DelayedCall& a, const DelayedCall& b) { return a.dueTime < b.dueTime; };
    if (!std::is_sorted(m_Incoming.begin(), m_Incoming.end(), byDueTime))
        std::stable_sort(m_Incoming.begin(), m_Incoming.end(), byDueTime);
    if (m_Calls.empty())
    {
        m_Calls.swap(m_Incoming);
        return;
    }
    const bool appended = RunsBefore(m_Calls.back(), m_Incoming.front());
    const size_t middle = m_Calls.size();
    m_Calls.insert(m_Calls.end(), m_Incoming.begin(), m_Incoming.end());
    m_Incoming.clear();
    if (!appended)
        std::inplace_merge(m_Calls.begin(), m_Calls.begin() + ptrdiff_t(middle), m_Calls.end(), &RunsBefore);
}

void DelayedCallManager::Tidy(bool resort)
{
    if (m_RemovedCount > 0)
    {
        m_Calls.erase(std::remove_if(m_Calls.begin(), m_Calls.end(), [](const DelayedCall& call) { return call.removed; }),
                      m_Calls.end());
        m_RemovedCount = 0;
    }
    if (resort && !std::is_sorted(m_Calls.begin(), m_Calls.end(), &RunsBefore))
        std::sort(m_Calls.begin(), m_Calls.end(), &RunsBefore);
}

void DelayedCallManager::ScheduleDelayedCall(DelayedCallFunction callback, int instanceID, void* userData,
                                             DelayedCallCleanupFunction cleanup, int modeMask, float delaySeconds, float repeatRate)
{
    ScheduleDelayedCall(callback, instanceID, userData, cleanup, modeMask, delaySeconds, repeatRate, nullptr);
}

void DelayedCallManager::ScheduleDelayedCall(DelayedCallFunction callback, int instanceID, void* userData,
                                             DelayedCallCleanupFunction cleanup, int modeMask, float delaySeconds, float repeatRate,
                                             LiveObjectFunction liveObject)
{
    DelayedCall call;
    call.dueTime = float(ActiveTime() + (delaySeconds == 0.0f ? -1.0 : double(delaySeconds)));
    call.earliestFrame = (modeMask & kWaitForNextFrame) ? FrameCount() + 1 : -1;
    call.repeatRate = repeatRate;
    call.repeating = repeatRate != 0.0f;
    call.removed = false;
    call.userData = userData;
    call.callback = callback;
    call.cleanup = cleanup;
    call.liveObject = liveObject;
    call.instanceID = instanceID;
    call.modeMask = modeMask;
    call.passStamp = m_PassCounter;
    call.sequence = m_NextSequence++;
    m_Incoming.push_back(call);
}

void DelayedCallManager::RunDelayedCalls(int modeMask)
{
    if (m_PassDepth == 0)
        MergeIncoming();
    ++m_PassDepth;
    const float now = float(ActiveTime());
    const int frame = FrameCount();
    ++m_PassCounter;
    const int pass = m_PassCounter;

    bool moved = false;
    // By index: callbacks never insert into or erase from m_Calls, so the walk stays valid.
    for (size_t i = 0; i < m_Calls.size() && m_Calls[i].dueTime <= now; ++i)
    {
        DelayedCall& call = m_Calls[i];
        if (call.removed || (call.modeMask & modeMask) == 0 || call.passStamp == pass || call.earliestFrame > frame)
            continue;
        Object* object = call.liveObject != nullptr ? call.liveObject(call.userData) : nullptr;
        if (object == nullptr)
            object = FindObjectById(call.instanceID);
        if (object == nullptr)
        {
            call.removed = true;
            ++m_RemovedCount;
            RunCleanup(call);
        }
        else if (call.repeating)
        {
            // Moved to its new due time after the pass; it does not run twice in one pass.
            call.dueTime += call.repeatRate;
            call.sequence = m_NextSequence++;
            if (call.modeMask & kWaitForNextFrame)
                call.earliestFrame = frame + 1;
            moved = true;
            call.callback(object, call.userData);
        }
        else
        {
            call.removed = true;
            ++m_RemovedCount;
            const DelayedCall done = call;
            done.callback(object, done.userData);
            RunCleanup(done);
        }
    }
    if (--m_PassDepth == 0)
        Tidy(moved);
}

template<class Match>
void DelayedCallManager::CancelMatching(Match match)
{
    for (DelayedCall& call : m_Calls)
    {
        if (!call.removed && match(call))
        {
            call.removed = true;
            ++m_RemovedCount;
            RunCleanup(call);
        }
    }
    for (size_t i = 0; i < m_Incoming.size();)
    {
        if (match(m_Incoming[i]))
        {
            const DelayedCall cancelled = m_Incoming[i];
            m_Incoming.erase(m_Incoming.begin() + ptrdiff_t(i));
            RunCleanup(cancelled);
        }
        else
        {
            ++i;
        }
    }
    if (m_PassDepth == 0)
        Tidy(false);
}

void DelayedCallManager::CancelDelayedCalls(int instanceID, DelayedCallFunction callback, ShouldCancelFunction predicate, void* context)
{
    CancelMatching([&](const DelayedCall& call) {
        return call.instanceID == instanceID && call.callback == callback && (predicate == nullptr || predicate(call.userData, context));
    });
}

void DelayedCallManager::CancelDelayedCallsForCallbacks(int instanceID, DelayedCallFunction a, DelayedCallFunction b)
{
    CancelMatching([&](const DelayedCall& call) { return call.instanceID == instanceID && (call.callback == a || call.callback == b); });
}

DelayedCallManager* GetDelayedCallManagerPtr()
{
    return static_cast<DelayedCallManager*>(GetManagerByIndex(ManagerContext::kDelayedCallManager));
}

DelayedCallManager& GetDelayedCallManager()
{
    return *GetDelayedCallManagerPtr();
}
