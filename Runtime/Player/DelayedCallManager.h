#pragma once
// Native callbacks run for an object later, once or repeatedly, at fixed points of the frame:
// coroutine waits, the first Start of script behaviours, delayed destruction and download
// polling are built on it. The player loop runs one pass per delayed-call point with that
// point's mode mask; a call runs in a pass when its mask shares a bit with the pass's.
//
// Calls are ordered by due time (equal times keep their scheduling order). A pass visits the
// due calls in order; a callback may schedule or cancel any call, including the one the pass
// would visit next.
#include <cstdint>
#include <limits>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/BaseClasses/GameManager.h"

class TimeManager;

// Mode bits.
enum DelayedCallMode
{
    kRunFixedFrameRate = 1,       // after each fixed step
    kRunDynamicFrameRate = 2,     // after Update and after LateUpdate
    kRunStartupFrame = 4,         // after input, before the fixed steps
    kWaitForNextFrame = 8,        // not a pass: never in the frame it was scheduled (or repeated) in
    kAfterLoadingCompleted = 16,  // at the end of every level load
    kEndOfFrame = 32,             // after the frame render, before the present
    kAllDelayedCallModes = 63,    // a call keeps its modes in one byte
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
    // Answers, from the user data, the object itself when the caller can vouch that it is
    // alive (it cancels its calls before the object goes away), else null.
    typedef Object* (*LiveObjectFunction)(void* userData);
    // The same, for a caller that can name the live object: a pass then looks the instance
    // ID up only when `liveObject` answers null.
    void ScheduleDelayedCall(DelayedCallFunction callback, int instanceID, void* userData, DelayedCallCleanupFunction cleanup,
                             int modeMask, float delaySeconds, float repeatRate, LiveObjectFunction liveObject);
    // Schedules in the manager of slot 8, reading it and the time manager in one look-up;
    // without a manager the clean-up runs at once.
    static void ScheduleInSlot(DelayedCallFunction callback, int instanceID, void* userData, DelayedCallCleanupFunction cleanup,
                               int modeMask, float delaySeconds, float repeatRate, LiveObjectFunction liveObject);
    // A coroutine's wait of one frame in the manager of slot 8: the call ScheduleInSlot makes
    // for ContinueCoroutine after the next frame's Update with ReleaseCoroutineReference, from
    // the two values that vary.
    static void ScheduleCoroutineNextFrame(int instanceID, void* record);
    virtual void RunDelayedCalls(int modeMask);

    typedef bool (*ShouldCancelFunction)(void* userData, void* context);
    // Every call of the object with that callback (for which the predicate holds, when given)
    // is removed with its clean-up; the callback does not run.
    void CancelDelayedCalls(int instanceID, DelayedCallFunction callback, ShouldCancelFunction predicate, void* context);
    void CancelDelayedCallsForCallbacks(int instanceID, DelayedCallFunction a, DelayedCallFunction b);

    // Calls waiting to run (cancelled and finished ones not counted).
    int GetCallCount() const { return int(m_Calls.size() + m_Incoming.size()) - m_RemovedCount; }

private:
    // 64 bytes: a pass reads every field of the calls it visits.
    struct DelayedCall
    {
        float dueTime;
        int earliestFrame;
        int instanceID;
        float repeatRate;  // repeats when not 0
        uint32_t keptStamp; // the registry's removal count when `kept` was found
        uint8_t modeMask;
        bool removed;      // cancelled or done during a pass; dropped when the pass ends
        bool parkedCoroutine; // the user data is a coroutine record, which names its live behaviour
        bool keepsObject;  // the last field holds the object found for instanceID, not a function
        uint64_t sequence; // scheduling order, which orders equal due times
        void* userData;
        DelayedCallFunction callback;
        DelayedCallCleanupFunction cleanup;
        // A call with no function of its own keeps the object its identifier named: it stays
        // that object while no object has left the registry since (`keptStamp`).
        union
        {
            LiveObjectFunction liveObject;
            Object* kept;
        };
    };
    static_assert(sizeof(DelayedCall) == 64, "a delayed call grew past 64 bytes");
    static bool RunsBefore(const DelayedCall& a, const DelayedCall& b)
    {
        return a.dueTime < b.dueTime || (a.dueTime == b.dueTime && a.sequence < b.sequence);
    }
    // Whether calls met one after another stay in RunsBefore order.
    struct OrderChain
    {
        float dueTime = -std::numeric_limits<float>::infinity();
        uint64_t sequence = 0;
        bool held = true;
        void Follow(float nextDueTime, uint64_t nextSequence)
        {
            if (nextDueTime < dueTime || (nextDueTime == dueTime && nextSequence < sequence))
                held = false;
            dueTime = nextDueTime;
            sequence = nextSequence;
        }
        // For a call given the newest sequence: it follows whatever ran no later.
        void FollowNewest(float nextDueTime, uint64_t nextSequence)
        {
            if (nextDueTime < dueTime)
                held = false;
            dueTime = nextDueTime;
            sequence = nextSequence;
        }
    };

    // Due from the time manager's time and frame (time 0, frame 0 without one).
    void Schedule(const TimeManager* time, DelayedCallFunction callback, int instanceID, void* userData,
                  DelayedCallCleanupFunction cleanup, int modeMask, float delaySeconds, float repeatRate, LiveObjectFunction liveObject);
    static float DueTime(const TimeManager* time, float delaySeconds);
    DelayedCall CoroutineNextFrameCall(const TimeManager* time, int instanceID, void* record);
    __attribute__((noinline)) void AppendCoroutineNextFrame(int instanceID, void* record);
    void Append(const DelayedCall& call)
    {
        if (!m_HoldsCalls)
            NoteFirstCall();
        if (!m_Incoming.empty() && call.dueTime < m_Incoming.back().dueTime)
            m_IncomingSorted = false;
        m_Incoming.push_back(call);
    }
    // The frame skips its passes while no manager holds a call: the first call of an empty
    // manager brings them back, and a manager emptied by a pass or a cancel counts off.
    __attribute__((noinline)) void NoteFirstCall();
    void NoteCallsLeft();
    // The object a due call runs for; null when it is gone.
    static Object* LiveObjectOf(DelayedCall& call);
    // Moves the calls scheduled since the last pass into their places.
    void MergeIncoming();
    // Drops the calls marked removed and restores the order after repeats moved.
    void Tidy();
    template<class Match>
    void CancelMatching(Match match);
    static void RunCleanup(const DelayedCall& call);

    // Sorted by due time, then scheduling order. A pass walks it by index and never inserts
    // or erases while it runs: removals only mark, and new calls wait in m_Incoming, so a
    // callback may schedule or cancel any call, the next one to visit included.
    std::vector<DelayedCall> m_Calls;
    std::vector<DelayedCall> m_Incoming;
    // Where a merge writes, swapped with m_Calls after: no allocation once it is grown.
    std::vector<DelayedCall> m_Merged;
    uint64_t m_NextSequence;
    int m_PassDepth;
    int m_RemovedCount;
    // Coroutines' waits of a frame re-armed in place by the passes since the last tidy.
    int m_RearmedWaits;
    // A repeat moved to its next due time during a pass, nested ones included: m_Calls may be
    // out of order until the outermost pass tidies it (as it may after re-armed waits).
    bool m_RepeatsMoved;
    // A pass ran inside a pass since the last tidy.
    bool m_NestedPassRan;
    // The outermost pass left every call it visited in order, with the rest behind them.
    bool m_PassKeptOrder;
    // m_Incoming is in due-time order (kept as calls arrive, so a merge need not check).
    bool m_IncomingSorted;
    // m_Calls or m_Incoming holds a call (this manager is among those counted busy).
    bool m_HoldsCalls;
};

// Manager slot 8; null while none is loaded.
DelayedCallManager* GetDelayedCallManagerPtr();
DelayedCallManager& GetDelayedCallManager();
