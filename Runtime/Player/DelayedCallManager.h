#pragma once
// Native callbacks run for an object later, once or repeatedly, at fixed points of the frame:
// coroutine waits, the first Start of script behaviours, delayed destruction and download
// polling are built on it. The player loop runs one pass per delayed-call point with that
// point's mode mask; a call runs in a pass when its mask shares a bit with the pass's.
//
// Calls are ordered by due time (equal times keep their scheduling order). A pass visits the
// due calls in order and remembers the next one before each callback, so a callback may
// schedule or cancel any call, including the one it would visit next.
#include <map>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/BaseClasses/GameManager.h"

// Mode bits.
enum DelayedCallMode
{
    kRunFixedFrameRate = 1,       // after each fixed step
    kRunDynamicFrameRate = 2,     // after Update and after LateUpdate
    kRunStartupFrame = 4,         // after input, before the fixed steps
    kWaitForNextFrame = 8,        // not a pass: never in the frame it was scheduled (or repeated) in
    kAfterLoadingCompleted = 16,  // at the end of every level load
    kEndOfFrame = 32,             // after the frame render, before the present
};

class DelayedCallManager : public GlobalGameManager
{
    REGISTER_CLASS(DelayedCallManager, GlobalGameManager, kClassID_DelayedCallManager);
public:
    DelayedCallManager(MemLabel label, ObjectCreationMode mode);
    // Runs the clean-up of every remaining call, in due-time order.
    ~DelayedCallManager() override;

    // A zero or negative delay is due at once; a non-zero repeat rate makes the call repeat.
    void ScheduleDelayedCall(DelayedCallFunction callback, int instanceID, void* userData, DelayedCallCleanupFunction cleanup,
                             int modeMask, float delaySeconds, float repeatRate);
    virtual void RunDelayedCalls(int modeMask);

    typedef bool (*ShouldCancelFunction)(void* userData, void* context);
    // Every call of the object with that callback (for which the predicate holds, when given)
    // is removed with its clean-up; the callback does not run.
    void CancelDelayedCalls(int instanceID, DelayedCallFunction callback, ShouldCancelFunction predicate, void* context);
    void CancelDelayedCallsForCallbacks(int instanceID, DelayedCallFunction a, DelayedCallFunction b);

    int GetCallCount() const { return int(m_Calls.size()); }

private:
    struct DelayedCall
    {
        int earliestFrame;
        float repeatRate;
        bool repeating;
        void* userData;
        DelayedCallFunction callback;
        DelayedCallCleanupFunction cleanup;
        int instanceID;
        int modeMask;
        int passStamp;
    };
    // Due time -> call; a new call goes after the calls of the same due time.
    typedef std::multimap<float, DelayedCall> Container;

    // Moves the pass's next position on first when it is the call being removed.
    Container::iterator Remove(Container::iterator it);
    static void RunCleanup(const DelayedCall& call);

    Container m_Calls;
    Container::iterator m_Next;
    int m_PassCounter;
};

// Manager slot 8; null while none is loaded.
DelayedCallManager* GetDelayedCallManagerPtr();
DelayedCallManager& GetDelayedCallManager();
