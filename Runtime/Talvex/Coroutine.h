#pragma once
// The native record of a running coroutine: a managed enumerator that a script component
// steps one MoveNext at a time, parked between steps in a delayed call, in the coroutine it
// waits for, or in an asynchronous operation. Counted: the running step, the creator and the
// wait each hold a reference; the record is done when the count reaches zero, and freed then
// unless a managed Coroutine object still holds it (its finalizer frees it).
#include <cstdint>
#include "Runtime/Talvex/ScriptingTypes.h"

class TalvexBehaviour;
class AsyncOperation;
class Object;

// The fields a resume reads come first, in the first 64 bytes.
struct Coroutine
{
    ScriptingObjectPtr enumerator;
    TalvexBehaviour* behaviour;
    ScriptingMethod moveNext;
    ScriptingMethod getCurrent;
    // The behaviour's instance ID, kept here so a resume need not read the behaviour.
    int32_t behaviourInstanceID;
    int32_t referenceCount;
    uint8_t done;
    bool listed;
    // MoveNext and get_Current are compiled methods of the usual signatures: called directly.
    bool directCalls;
    int32_t heldByManaged;
    Coroutine* waiting;    // the coroutine that continues when this one finishes
    Coroutine* waitedOn;   // the coroutine this one waits for
    Coroutine* previous;
    Coroutine* next;
    TalvexGCHandle enumeratorHandle;
    ScriptingMethod startingMethod;
    AsyncOperation* asyncOperation;
    // Links in the list of records kept for managed Coroutine objects.
    Coroutine* heldPrevious;
    Coroutine* heldNext;

    bool IsInList() const { return listed; }

    static void Step(Coroutine* record);
    static void Release(Coroutine* record);
    static void Stop(Coroutine* record);
    static void ReleaseFromManaged(Coroutine* record);
};

// The callback every wait resumes through, and the clean-up every wait drops its reference with.
void ContinueCoroutine(Object* behaviour, void* record);
void ReleaseCoroutineReference(void* record);
// ContinueCoroutine for a caller that holds the wait's reference and can re-arm its own call:
// when the step ends waiting one frame (yield null and its like), nothing is parked, the
// caller's reference is kept as that wait, and the answer is true; the caller then schedules
// the call again as scheduleNextFrame would, without dropping its reference. False: the
// caller drops its reference as usual.
bool ContinueCoroutineKeepingWait(Object* behaviour, void* record);
// The behaviour of a parked coroutine record while it runs the coroutine, else null. A
// record keeps its behaviour only while it is in the behaviour's list, and a behaviour stops
// every listed coroutine before it goes away, so a non-null answer is a live object: the
// delayed calls use it in place of looking the instance ID up.
Object* LiveBehaviourOfParkedCoroutine(void* record);

// Marks the record held by managed code and wraps it in a KyrelEngine.Coroutine; null for null.
ScriptingObjectPtr CreateManagedCoroutine(Coroutine* record);

// The delayed calls the coroutines park in, reached through the delayed-call manager that
// installs them (a lower area cannot name it). Null entries: waits are dropped (their
// clean-up runs at once) and nothing is cancelled.
struct CoroutineDelayedCalls
{
    void (*schedule)(void (*callback)(Object*, void*), int instanceID, void* userData, void (*cleanup)(void*), int modeMask,
                     float delaySeconds) = nullptr;
    // The commonest wait, one frame (yield null): ContinueCoroutine after the next frame's
    // Update, the wait's reference dropped by ReleaseCoroutineReference, as schedule would park
    // it; only the record and its behaviour's ID need passing. Null: such waits go to schedule.
    void (*scheduleNextFrame)(int instanceID, void* record) = nullptr;
    // Cancels (running the clean-up) the calls of the object with that callback whose user
    // data passes the predicate (all when null).
    void (*cancel)(int instanceID, void (*callback)(Object*, void*), bool (*predicate)(void* userData, void* context),
                   void* context) = nullptr;
    void (*cancelForCallbacks)(int instanceID, void (*a)(Object*, void*), void (*b)(Object*, void*)) = nullptr;
};
void SetCoroutineDelayedCalls(const CoroutineDelayedCalls* calls);
const CoroutineDelayedCalls& GetCoroutineDelayedCalls();

// The download wait that WWW::CallWhenDone schedules; the download area installs it so that
// stopping all coroutines cancels those waits too.
void SetDownloadWaitCallback(void (*callback)(Object*, void*));
// Parks a coroutine on a download (WWW::CallWhenDone); null: the coroutine is not resumed.
typedef void (*DownloadWaitFunction)(void* download, void (*callback)(Object*, void*), Object* owner, void* userData,
                                     void (*cleanup)(void*));
void SetDownloadWaitFunction(DownloadWaitFunction function);
