#include "Runtime/Player/DelayedCallManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"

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

void InstallDelayedCallHooks()
{
    GetPlayerLoopHooks().runDelayedCalls = &RunDelayedCallsOfSlot;
    SetScheduleDelayedCallFunction(&ScheduleInSlot);
}

void RemoveDelayedCallHooks()
{
    GetPlayerLoopHooks().runDelayedCalls = nullptr;
    SetScheduleDelayedCallFunction(nullptr);
}
} // namespace

IMPLEMENT_CLASS_WITH_CALLBACKS(DelayedCallManager, &InstallDelayedCallHooks, nullptr, &RemoveDelayedCallHooks)

DelayedCallManager::DelayedCallManager(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Next(m_Calls.end()), m_PassCounter(0)
{
}

DelayedCallManager::~DelayedCallManager()
{
    for (Container::iterator it = m_Calls.begin(); it != m_Calls.end(); ++it)
        RunCleanup(it->second);
    m_Calls.clear();
}

void DelayedCallManager::RunCleanup(const DelayedCall& call)
{
    if (call.cleanup != nullptr && call.userData != nullptr)
        call.cleanup(call.userData);
}

DelayedCallManager::Container::iterator DelayedCallManager::Remove(Container::iterator it)
{
    if (it == m_Next)
        ++m_Next;
    return m_Calls.erase(it);
}

void DelayedCallManager::ScheduleDelayedCall(DelayedCallFunction callback, int instanceID, void* userData,
                                             DelayedCallCleanupFunction cleanup, int modeMask, float delaySeconds, float repeatRate)
{
    DelayedCall call;
    call.earliestFrame = (modeMask & kWaitForNextFrame) ? FrameCount() + 1 : -1;
    call.repeatRate = repeatRate;
    call.repeating = repeatRate != 0.0f;
    call.userData = userData;
    call.callback = callback;
    call.cleanup = cleanup;
    call.instanceID = instanceID;
    call.modeMask = modeMask;
    call.passStamp = m_PassCounter;
    const float dueTime = float(ActiveTime() + (delaySeconds == 0.0f ? -1.0 : double(delaySeconds)));
    m_Calls.insert(m_Calls.upper_bound(dueTime), Container::value_type(dueTime, call));
}

void DelayedCallManager::RunDelayedCalls(int modeMask)
{
    const float now = float(ActiveTime());
    const int frame = FrameCount();
    ++m_PassCounter;

    Container::iterator it = m_Calls.begin();
    while (it != m_Calls.end() && it->first <= now)
    {
        m_Next = std::next(it);
        DelayedCall& call = it->second;
        const bool handled = (call.modeMask & modeMask) != 0 && call.passStamp != m_PassCounter && call.earliestFrame <= frame;
        if (handled)
        {
            Object* object = FindObjectById(call.instanceID);
            if (object == nullptr)
            {
                const DelayedCall dropped = call;
                Remove(it);
                RunCleanup(dropped);
            }
            else if (call.repeating)
            {
                // The node moves to its new due time; it runs again in this pass only when it
                // lands after the next position and is still due.
                Container::node_type node = m_Calls.extract(it);
                node.key() += node.mapped().repeatRate;
                if (node.mapped().modeMask & kWaitForNextFrame)
                    node.mapped().earliestFrame = FrameCount() + 1;
                const DelayedCall copy = node.mapped();
                m_Calls.insert(m_Calls.upper_bound(node.key()), std::move(node));
                copy.callback(object, copy.userData);
            }
            else
            {
                const DelayedCall done = call;
                Remove(it);
                done.callback(object, done.userData);
                RunCleanup(done);
            }
        }
        it = m_Next;
    }
    m_Next = m_Calls.end();
}

void DelayedCallManager::CancelDelayedCalls(int instanceID, DelayedCallFunction callback, ShouldCancelFunction predicate, void* context)
{
    for (Container::iterator it = m_Calls.begin(); it != m_Calls.end();)
    {
        const DelayedCall& call = it->second;
        if (call.instanceID == instanceID && call.callback == callback && (predicate == nullptr || predicate(call.userData, context)))
        {
            const DelayedCall cancelled = call;
            it = Remove(it);
            RunCleanup(cancelled);
        }
        else
        {
            ++it;
        }
    }
}

void DelayedCallManager::CancelDelayedCallsForCallbacks(int instanceID, DelayedCallFunction a, DelayedCallFunction b)
{
    for (Container::iterator it = m_Calls.begin(); it != m_Calls.end();)
    {
        const DelayedCall& call = it->second;
        if (call.instanceID == instanceID && (call.callback == a || call.callback == b))
        {
            const DelayedCall cancelled = call;
            it = Remove(it);
            RunCleanup(cancelled);
        }
        else
        {
            ++it;
        }
    }
}

DelayedCallManager* GetDelayedCallManagerPtr()
{
    return static_cast<DelayedCallManager*>(GetManagerByIndex(ManagerContext::kDelayedCallManager));
}

DelayedCallManager& GetDelayedCallManager()
{
    return *GetDelayedCallManagerPtr();
}
