#include "Runtime/Player/DelayedCallManager.h"
#include <algorithm>
#include <iterator>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Player/Interface/ModuleRecord.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerServiceModules.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Talvex/Coroutine.h"
#include "Runtime/Talvex/TalvexBehaviour.h"

namespace
{
Object* const* ManagerSlots()
{
    // The table's address never changes: read it once.
    static Object* const* const s_Slots = GetManagerContext().m_Managers;
    return s_Slots;
}

// The same address for the coroutines' waits, read without the guard of a local static (the
// context is a global object, whose address is fixed before any initialiser runs).
Object* const* const s_ManagerSlots = GetManagerContext().m_Managers;

const TimeManager* TimeManagerInSlot()
{
    return static_cast<const TimeManager*>(ManagerSlots()[ManagerContext::kTimeManager]);
}

void RunDelayedCallsOfSlot(int modeMask)
{
    if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
        manager->RunDelayedCalls(modeMask);
}

// Managers whose lists hold a call. While there is none, the frame's passes would find
// nothing to run, whichever manager is in the slot: the hook is marked idle.
int s_ManagersHoldingCalls = 0;

void MarkDelayedCallPassesIdle(bool idle)
{
    GetIdlePlayerLoopHooks().runDelayedCalls = idle ? &RunDelayedCallsOfSlot : nullptr;
}

void ScheduleForEngine(DelayedCallFunction callback, int instanceID, void* userData, DelayedCallCleanupFunction cleanup,
                       int modeMask, float delaySeconds, float repeatRate)
{
    DelayedCallManager::ScheduleInSlot(callback, instanceID, userData, cleanup, modeMask, delaySeconds, repeatRate, nullptr);
}

// The coroutines and the first Start of script behaviours park here too. A parked coroutine
// names its behaviour while that is alive, which spares the instance-ID look-up.
void ScheduleForScripts(DelayedCallFunction callback, int instanceID, void* userData, DelayedCallCleanupFunction cleanup,
                        int modeMask, float delaySeconds)
{
    const DelayedCallManager::LiveObjectFunction liveObject = callback == &ContinueCoroutine ? &LiveBehaviourOfParkedCoroutine : nullptr;
    DelayedCallManager::ScheduleInSlot(callback, instanceID, userData, cleanup, modeMask, delaySeconds, 0.0f, liveObject);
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
    SetScheduleDelayedCallFunction(&ScheduleForEngine);
    CoroutineDelayedCalls calls;
    calls.schedule = &ScheduleForScripts;
    calls.scheduleNextFrame = &DelayedCallManager::ScheduleCoroutineNextFrame;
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
    : GlobalGameManager(label, mode), m_NextSequence(0), m_PassDepth(0), m_RemovedCount(0), m_RearmedWaits(0), m_RepeatsMoved(false), m_NestedPassRan(false),
      m_PassKeptOrder(false), m_IncomingSorted(true), m_HoldsCalls(false)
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
    if (m_HoldsCalls && --s_ManagersHoldingCalls == 0)
        MarkDelayedCallPassesIdle(true);
}

void DelayedCallManager::NoteFirstCall()
{
    m_HoldsCalls = true;
    if (s_ManagersHoldingCalls++ == 0)
        MarkDelayedCallPassesIdle(false);
}

void DelayedCallManager::NoteCallsLeft()
{
    if (m_HoldsCalls && m_Calls.empty() && m_Incoming.empty())
    {
        m_HoldsCalls = false;
        --s_ManagersHoldingCalls;
    }
    // Also when nothing changed: the first empty pass marks the passes idle.
    if (s_ManagersHoldingCalls == 0)
        MarkDelayedCallPassesIdle(true);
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
    if (!m_IncomingSorted)
        std::stable_sort(m_Incoming.begin(), m_Incoming.end(), [](const DelayedCall& a, const DelayedCall& b) { return a.dueTime < b.dueTime; });
    m_IncomingSorted = true;
    if (m_Calls.empty())
    {
        m_Calls.swap(m_Incoming);
        return;
    }
    if (RunsBefore(m_Calls.back(), m_Incoming.front()))
    {
        m_Calls.insert(m_Calls.end(), m_Incoming.begin(), m_Incoming.end());
    }
    else
    {
        m_Merged.clear();
        m_Merged.reserve(m_Calls.size() + m_Incoming.size());
        std::merge(m_Calls.begin(), m_Calls.end(), m_Incoming.begin(), m_Incoming.end(), std::back_inserter(m_Merged), &RunsBefore);
        m_Calls.swap(m_Merged);
        m_Merged.clear();
    }
    m_Incoming.clear();
}

void DelayedCallManager::Tidy()
{
    // Waits re-armed by one pass share their due time and take sequences in the order of the
    // list: when every call was re-armed and none went (a cancelled one may have been among
    // them), and no nested pass re-armed out of that order, the list is in order without a look.
    const bool onlyRearmedLeft = !m_NestedPassRan && m_RemovedCount == 0 && m_RearmedWaits == int(m_Calls.size());
    // The outermost pass checked its calls' order as it went; a nested pass may have moved
    // calls behind its back.
    const bool orderChecked = m_PassKeptOrder && !m_NestedPassRan;
    const bool resort = !orderChecked && (m_RepeatsMoved || (m_RearmedWaits > 0 && !onlyRearmedLeft));
    m_PassKeptOrder = false;
    m_RepeatsMoved = false;
    m_RearmedWaits = 0;
    m_NestedPassRan = false;
    if (m_RemovedCount == int(m_Calls.size()))
    {
        // Every call ran once and is done, as waits of a frame are after each pass.
        m_Calls.clear();
        m_RemovedCount = 0;
        return;
    }
    if (m_RemovedCount > 0)
    {
        m_Calls.erase(std::remove_if(m_Calls.begin(), m_Calls.end(), [](const DelayedCall& call) { return call.removed; }),
                      m_Calls.end());
        m_RemovedCount = 0;
    }
    if (resort && !std::is_sorted(m_Calls.begin(), m_Calls.end(), &RunsBefore))
        std::sort(m_Calls.begin(), m_Calls.end(), &RunsBefore);
}

void DelayedCallManager::Schedule(const TimeManager* time, DelayedCallFunction callback, int instanceID, void* userData,
                                  DelayedCallCleanupFunction cleanup, int modeMask, float delaySeconds, float repeatRate,
                                  LiveObjectFunction liveObject)
{
    const int frameCount = time != nullptr ? int(time->GetFrameCount()) : 0;
    DelayedCall call{DueTime(time, delaySeconds), (modeMask & kWaitForNextFrame) ? frameCount + 1 : -1, instanceID, repeatRate, 0,
                     uint8_t(modeMask & kAllDelayedCallModes), false, liveObject == &LiveBehaviourOfParkedCoroutine, liveObject == nullptr, m_NextSequence++, userData,
                     callback, cleanup, {}};
    if (liveObject != nullptr)
        call.liveObject = liveObject;
    else
        call.kept = nullptr;
    Append(call);
}

float DelayedCallManager::DueTime(const TimeManager* time, float delaySeconds)
{
    const double activeTime = time != nullptr ? time->GetCurTime() : 0.0;
    return float(activeTime + (delaySeconds == 0.0f ? -1.0 : double(delaySeconds)));
}

DelayedCallManager::DelayedCall DelayedCallManager::CoroutineNextFrameCall(const TimeManager* time, int instanceID, void* record)
{
    const int frameCount = time != nullptr ? int(time->GetFrameCount()) : 0;
    DelayedCall call{DueTime(time, 0.0f), frameCount + 1, instanceID, 0.0f, 0, uint8_t(kRunDynamicFrameRate | kWaitForNextFrame), false, true, false,
                     m_NextSequence++, record, &ContinueCoroutine, &ReleaseCoroutineReference, {}};
    call.liveObject = &LiveBehaviourOfParkedCoroutine;
    return call;
}

void DelayedCallManager::AppendCoroutineNextFrame(int instanceID, void* record)
{
    Append(CoroutineNextFrameCall(TimeManagerInSlot(), instanceID, record));
}

void DelayedCallManager::ScheduleCoroutineNextFrame(int instanceID, void* record)
{
    Object* const* slots = s_ManagerSlots;
    DelayedCallManager* manager = static_cast<DelayedCallManager*>(slots[ManagerContext::kDelayedCallManager]);
    if (manager == nullptr)
        return ReleaseCoroutineReference(record);
    // The usual case, with room in the list and in due-time order, appends with stores alone;
    // the rest (growing the list, say) goes through the general append.
    std::vector<DelayedCall>& incoming = manager->m_Incoming;
    if (incoming.size() == incoming.capacity())
        return manager->AppendCoroutineNextFrame(instanceID, record);
    manager->Append(manager->CoroutineNextFrameCall(static_cast<const TimeManager*>(slots[ManagerContext::kTimeManager]), instanceID, record));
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
    Schedule(TimeManagerInSlot(), callback, instanceID, userData, cleanup, modeMask, delaySeconds, repeatRate, liveObject);
}

void DelayedCallManager::ScheduleInSlot(DelayedCallFunction callback, int instanceID, void* userData, DelayedCallCleanupFunction cleanup,
                                        int modeMask, float delaySeconds, float repeatRate, LiveObjectFunction liveObject)
{
    DelayedCallManager* manager = static_cast<DelayedCallManager*>(ManagerSlots()[ManagerContext::kDelayedCallManager]);
    if (manager == nullptr)
    {
        if (cleanup != nullptr && userData != nullptr)
            cleanup(userData);
        return;
    }
    manager->Schedule(TimeManagerInSlot(), callback, instanceID, userData, cleanup, modeMask, delaySeconds, repeatRate, liveObject);
}

Object* DelayedCallManager::LiveObjectOf(DelayedCall& call)
{
    if (call.keepsObject) [[likely]]
    {
        const uint32_t removals = GetObjectRegistryRemovalCount();
        if (call.kept != nullptr && call.keptStamp == removals)
            return call.kept;
        call.kept = FindObjectById(call.instanceID);
        call.keptStamp = removals;
        return call.kept;
    }
    Object* object = nullptr;
    if (call.parkedCoroutine)
        object = static_cast<Coroutine*>(call.userData)->behaviour;
    else
        object = call.liveObject(call.userData);
    return object != nullptr ? object : FindObjectById(call.instanceID);
}

void DelayedCallManager::RunDelayedCalls(int modeMask)
{
    if (m_PassDepth == 0)
        MergeIncoming();
    else
        m_NestedPassRan = true;
    ++m_PassDepth;
    const TimeManager* time = TimeManagerInSlot();
    const float now = time != nullptr ? float(time->GetCurTime()) : 0.0f;
    const int frame = time != nullptr ? int(time->GetFrameCount()) : 0;
    const float nextFrameDue = DueTime(time, 0.0f);

    // By index: callbacks never insert into or erase from m_Calls, so the walk stays valid.
    // The calls that stay are followed in list order as the pass leaves them: when each runs
    // no earlier than the one before, and the first call not visited after the last, the list
    // is in order (the calls not visited are untouched and were), and the tidy needs no look.
    OrderChain chain;
    bool repeatsMoved = false;
    DelayedCall* const calls = m_Calls.data();
    const size_t count = m_Calls.size();
    size_t i = 0;
    for (; i < count && calls[i].dueTime <= now; ++i)
    {
        // A call a line: ask for the ones a few calls on while this one runs.
        __builtin_prefetch(calls + i + 8, 1);
        DelayedCall& call = calls[i];
        if (call.removed)
            continue;
        if ((call.modeMask & modeMask) == 0 || call.earliestFrame > frame)
        {
            chain.Follow(call.dueTime, call.sequence);
            continue;
        }
        Object* object = LiveObjectOf(call);
        if (object == nullptr)
        {
            call.removed = true;
            ++m_RemovedCount;
            RunCleanup(call);
        }
        else if (call.repeatRate != 0.0f)
        {
            // Moved to its new due time after the pass; it does not run twice in one pass.
            call.dueTime += call.repeatRate;
            call.sequence = m_NextSequence++;
            if (call.modeMask & kWaitForNextFrame)
                call.earliestFrame = frame + 1;
            repeatsMoved = true;
            chain.FollowNewest(call.dueTime, call.sequence);
            call.callback(object, call.userData);
        }
        else if (call.parkedCoroutine && call.callback == &ContinueCoroutine && call.cleanup == &ReleaseCoroutineReference)
        {
            // Marked done while it runs, as any call. A step that waits one frame again keeps
            // this entry as that wait, with its reference: re-armed in place, as a repeat is,
            // rather than dropped here and appended anew.
            call.removed = true;
            ++m_RemovedCount;
            void* const record = call.userData;
            if (ContinueCoroutineKeepingWait(object, record))
            {
                // What CoroutineNextFrameCall makes; the callback, clean-up and user data stay.
                call.dueTime = nextFrameDue;
                call.earliestFrame = frame + 1;
                call.modeMask = kRunDynamicFrameRate | kWaitForNextFrame;
                call.instanceID = static_cast<Coroutine*>(record)->behaviourInstanceID;
                call.sequence = m_NextSequence++;
                call.removed = false;
                --m_RemovedCount;
                ++m_RearmedWaits;
                chain.FollowNewest(call.dueTime, call.sequence);
            }
            else
            {
                ReleaseCoroutineReference(record);
            }
        }
        else
        {
            call.removed = true;
            ++m_RemovedCount;
            // The entry stays in place until the pass ends, whatever the callback schedules or cancels.
            void* const userData = call.userData;
            const DelayedCallCleanupFunction cleanup = call.cleanup;
            call.callback(object, userData);
            if (cleanup != nullptr && userData != nullptr)
                cleanup(userData);
        }
    }
    if (i < count)
        chain.Follow(calls[i].dueTime, calls[i].sequence);
    m_RepeatsMoved |= repeatsMoved;
    if (--m_PassDepth == 0)
    {
        m_PassKeptOrder = chain.held;
        Tidy();
        NoteCallsLeft();
    }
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
    {
        Tidy();
        NoteCallsLeft();
    }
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
