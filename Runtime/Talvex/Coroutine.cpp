/*
 * Runs managed enumerators as coroutines on behalf of a behaviour. CreateCoroutine builds a
 * counted record, links it to the behaviour and steps it at once; Step calls MoveNext, and
 * ProcessCurrent turns the yielded object into a wait on a delayed call, another coroutine, a
 * download or an async operation. A wait normally holds one reference on the record and comes back
 * through ContinueCoroutine, so a record that nothing waits for dies when its last holder releases
 * it. Release tears the record down, but its memory stays while a managed wrapper holds it, until
 * ReleaseFromManaged. Stopping takes two steps in order: cancel the delayed calls, then
 * Coroutine::Stop.
 */
#include "Runtime/Talvex/Coroutine.h"
#include <cstdlib>
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Talvex/AsyncOperation.h"
#include "Runtime/Talvex/ScriptingInvocation.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include <cxxabi.h>
#include <exception>
#include <string>
#include <type_traits>
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "talvex/TalvexCoroutine.h"
#include "talvex/TalvexMetadata.h"
#include "talvex/TalvexRecords.h"
#include "talvex/TalvexRegistration.h"
#include "talvex/TalvexRuntime.h"

namespace
{
// A copy of the installed table. Its entries may be null, so users in this file test an entry
// before calling it.
CoroutineDelayedCalls s_DelayedCalls;
// Not called here; StopAllCoroutines passes it to cancelForCallbacks beside ContinueCoroutine, so
// that delayed calls made with either function are dropped.
void (*s_DownloadWaitCallback)(Object*, void*) = nullptr;
DownloadWaitFunction s_DownloadWait = nullptr;

// Mode masks of the waits.
enum
{
    // The two bits make a mask of 10. A timed wait parks with this same mask and differs only in
    // its delay.
    kCoroutineNextFrame = 2 | 8,
    kCoroutineFixedStep = 1,
    kCoroutineEndOfFrame = 32,
};

// The reference is valid even without a scripting manager: callers then get a value-initialised
// table and must test its entries for null.
const CommonScriptingClasses& CoroutineCommonClasses()
{
    static const CommonScriptingClasses kNone = CommonScriptingClasses();
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr ? manager->GetCommonClasses() : kNone;
}

// The pointer field right after the object header (Coroutine, AsyncOperation, WWW wrappers).
void*& WrapperPointer(ScriptingObjectPtr object)
{
    return *reinterpret_cast<void**>(reinterpret_cast<char*>(object) + sizeof(TalvexObject));
}

// Adds one reference for the delayed call and passes ReleaseCoroutineReference along as the means
// to give it back. Without a schedule function the count returns to where it was, so the record
// has no wait and ends when its caller lets go.
void Park(Coroutine* record, int modeMask, float delay)
{
    record->referenceCount++;
    if (s_DelayedCalls.schedule == nullptr)
    {
        Coroutine::Release(record);
        return;
    }
    s_DelayedCalls.schedule(&ContinueCoroutine, record->behaviourInstanceID, record, &ReleaseCoroutineReference, modeMask, delay);
}

// The record whose resume was asked to keep its wait (ContinueCoroutineKeepingWait); once its
// step ended in a wait of one frame, the marker below instead.
Coroutine* s_WaitKeeper = nullptr;
// Address 1 cannot be a record from calloc, so the marker never compares equal to a real one.
Coroutine* const kWaitKeptMarker = reinterpret_cast<Coroutine*>(uintptr_t(1));

// Waits one frame by the cheapest route there is: keep the wait being resumed, else
// scheduleNextFrame, else an ordinary Park with no delay.
void ParkForNextFrame(Coroutine* record)
{
    if (record == s_WaitKeeper)
    {
        // The resuming call's reference becomes this wait: its caller re-arms the call.
        s_WaitKeeper = kWaitKeptMarker;
        // No reference is added here. Because the marker replaces the record, the kept wait can be
        // used once per resume; a further wait of the same record in that step takes its own
        // reference.
        return;
    }
    if (s_DelayedCalls.scheduleNextFrame == nullptr)
    {
        Park(record, kCoroutineNextFrame, 0.0f);
        return;
    }
    record->referenceCount++;
    s_DelayedCalls.scheduleNextFrame(record->behaviourInstanceID, record);
}

// The general path, used when directCalls is off; results come back boxed. Once Stop has cleared
// the behaviour, errors are logged with context 0.
ScriptingObjectPtr InvokeOnEnumerator(Coroutine* record, ScriptingMethod method, ScriptingObjectPtr* exception)
{
    ScriptingInvocationNoArgs invocation(method);
    invocation.object = record->enumerator;
    invocation.logContext = record->behaviour != nullptr ? record->behaviourInstanceID : 0;
    return invocation.Invoke(exception);
}

// A compiled method of the enumerator taking nothing but the enumerator, entered through its
// framed entry (no argument block, no boxed result). Exceptions are logged as an invocation logs
// them; false when one was raised.
bool IsDirectlyCallable(ScriptingMethod method, int returnTypeCode)
{
    // CallEnumeratorDirect casts methodPointer to a function taking one object and returning
    // Result. Each test here guards that cast: a parameter, a static method or another return type
    // would make the call use the wrong signature.
    const TalvexMethod* record = method.method;
    return record->methodPointer != nullptr && record->parameters.empty() && (record->flags & kTalvexMethodStatic) == 0 &&
           record->returnType != nullptr && TalvexTypeGetCode(record->returnType) == returnTypeCode;
}

// Result is bool for MoveNext and an object pointer for get_Current. On an exception, result keeps
// the value the caller gave it.
template<class Result>
bool CallEnumeratorDirect(Coroutine* record, ScriptingMethod method, Result& result)
{
    ScriptingObjectPtr raised = nullptr;
    try
    {
        // The runtime's own enumerator resumes through its entry's work without the entry's call.
        if constexpr (std::is_same_v<Result, bool>)
        {
            // Matching the method also proves the enumerator's type, which makes the static_cast
            // below valid.
            if (method.method == TalvexMethodOf<&TalvexCoroutineMoveNext>::method)
            {
                result = TalvexCoroutineMoveNextEntry(static_cast<TalvexCoroutineEnumerator*>(record->enumerator));
                return true;
            }
        }
        result = reinterpret_cast<Result (*)(ScriptingObjectPtr)>(method.method->methodPointer)(record->enumerator);
        return true;
    }
    catch (const TalvexExceptionWrapper& wrapper)
    {
        raised = wrapper.GetException();
    }
    catch (abi::__forced_unwind&)
    {
        // Forced unwinding is how a thread is cancelled or exits, and it must go on. This handler
        // has to stand before the catch-all, which would swallow it and bring the process down.
        throw;
    }
    catch (const std::exception& nativeException)
    {
        // Wrapped as a managed exception so that native failures take the same logging path as
        // script ones.
        const std::string message = std::string("A native exception escaped a managed method: ") + nativeException.what();
        raised = TalvexExceptionFromClass(TalvexClassOf<TalvexException>(), message.c_str());
    }
    catch (...)
    {
        raised = TalvexExceptionFromClass(TalvexClassOf<TalvexException>(), "A native exception of an unknown type escaped a managed method.");
    }
    LogScriptException(raised, record->behaviour != nullptr ? record->behaviourInstanceID : 0, "");
    return false;
}

// MoveNext: whether the coroutine goes on; false also when it raised (*raised set).
bool MoveNextOf(Coroutine* record, bool& raised)
{
    raised = false;
    if (record->directCalls)
    {
        bool more = false;
        raised = !CallEnumeratorDirect(record, record->moveNext, more);
        return !raised && more;
    }
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr result = InvokeOnEnumerator(record, record->moveNext, &exception);
    raised = exception != nullptr;
    // MoveNext returned a boxed bool here; a null result counts as the end of the coroutine.
    return !raised && result != nullptr && *static_cast<const bool*>(TalvexObjectUnbox(result));
}

// get_Current; false when it raised.
bool CurrentOf(Coroutine* record, ScriptingObjectPtr& current)
{
    if (record->directCalls)
    {
        // The runtime's own enumerator keeps Current in a field (its get_Current is final and
        // raises only for a null enumerator): read it without a call.
        if (record->getCurrent.method == TalvexMethodOf<&TalvexCoroutineGetCurrent>::method && record->enumerator != nullptr)
        {
            current = static_cast<TalvexCoroutineEnumerator*>(record->enumerator)->current;
            return true;
        }
        return CallEnumeratorDirect(record, record->getCurrent, current);
    }
    ScriptingObjectPtr exception = nullptr;
    current = InvokeOnEnumerator(record, record->getCurrent, &exception);
    return exception == nullptr;
}

// Decides what the record waits for. Step has already dropped its own reference, so the record
// lives on its caller's. A branch that adds no reference and does not continue the record leaves
// it without a wait, and it ends when that caller releases it.
void ProcessCurrent(Coroutine* record)
{
    ScriptingObjectPtr current = nullptr;
    // get_Current can run script that stops this very coroutine. Stop clears the behaviour, so it
    // is tested again before a wait is set up.
    if (!CurrentOf(record, current) || record->behaviour == nullptr)
        return;
    if (current == nullptr)
    {
        ParkForNextFrame(record);
        return;
    }
    const CommonScriptingClasses& common = CoroutineCommonClasses();
    ScriptingClassPtr klass = GetScriptingObjectClass(current);
    // A class missing from the table matches nothing. The tests below run in order and the first
    // match wins, subclasses included.
    auto is = [klass](ScriptingClassPtr candidate) { return candidate != nullptr && IsScriptingClassSubclassOf(klass, candidate); };
    if (is(common.waitForSeconds))
    {
        float seconds;
        // The seconds are read straight from the first field after the object header, so that
        // field must stay a float in the managed class. A yield of 2.5 seconds becomes Park with
        // mask 10 and delay 2.5.
        memcpy(&seconds, reinterpret_cast<char*>(current) + sizeof(TalvexObject), sizeof(seconds));
        Park(record, kCoroutineNextFrame, seconds);
    }
    else if (is(common.waitForFixedUpdate))
    {
        Park(record, kCoroutineFixedStep, 0.0f);
    }
    else if (is(common.waitForEndOfFrame))
    {
        Park(record, kCoroutineEndOfFrame, -1.0f);
    }
    else if (is(common.coroutine))
    {
        Coroutine* other = static_cast<Coroutine*>(WrapperPointer(current));
        // A finished coroutine costs no frame: the record is stepped again right here, nested
        // inside the current step. The done flag stays readable because the wrapper keeps the
        // record's memory.
        if (other == nullptr || other->done)
        {
            ContinueCoroutine(record->behaviour, record);
        }
        else if (other->waiting != nullptr)
        {
            // There is one waiting slot per record. The refused coroutine gets no reference and no
            // wait, so it is not resumed after this message.
            LogStringObject("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!",
                            record->behaviour->GetInstanceID());
        }
        else
        {
            // The reference belongs to other->waiting. The link back through waitedOn lets Stop
            // and Release clear the slot from the waiter's side.
            record->referenceCount++;
            other->waiting = record;
            record->waitedOn = other;
        }
    }
    else if (is(common.www))
    {
        void* download = WrapperPointer(current);
        // With no download or no wait function no wait is set up, not even for a frame.
        if (download == nullptr || s_DownloadWait == nullptr)
            return;
        record->referenceCount++;
        s_DownloadWait(download, &ContinueCoroutine, record->behaviour, record, &ReleaseCoroutineReference);
    }
    else if (is(common.asyncOperation) && WrapperPointer(current) != nullptr)
    {
        AsyncOperation* operation = static_cast<AsyncOperation*>(WrapperPointer(current));
        // Unlike a finished coroutine, a finished operation still costs one frame.
        if (operation->IsDone())
        {
            ParkForNextFrame(record);
        }
        else if (!operation->HasCoroutineCallback())
        {
            // The reference goes with the callback. The operation is retained as well, because
            // Release later uses the stored pointer to clear that callback.
            record->referenceCount++;
            operation->SetCoroutineCallback(&ContinueCoroutine, record->behaviour, record, &ReleaseCoroutineReference);
            operation->Retain();
            record->asyncOperation = operation;
        }
        else
        {
            // Here the refused coroutine goes on in the next frame, unlike one refused by another
            // coroutine.
            ErrorString("This asynchronous operation is already being yielded from another coroutine. An asynchronous operation can only be yielded once.");
            ParkForNextFrame(record);
        }
    }
    else
    {
        // Anything unrecognised waits one frame, for example a yielded boxed number or an async
        // wrapper whose pointer is null.
        ParkForNextFrame(record);
    }
}

// Records kept for managed Coroutine objects until their finalizers run. The wrappers live in
// the collected heap; this list keeps the records visibly owned meanwhile (also for leak
// checking, which does not look into that heap). Main thread only, as finalizers are.
Coroutine* s_HeldByManaged = nullptr;

void LinkHeldRecord(Coroutine* record)
{
    record->heldPrevious = nullptr;
    record->heldNext = s_HeldByManaged;
    if (s_HeldByManaged != nullptr)
        s_HeldByManaged->heldPrevious = record;
    s_HeldByManaged = record;
}

// Also harmless for a record that is not in the list: its links are null and it is not the head,
// so nothing changes.
void UnlinkHeldRecord(Coroutine* record)
{
    if (record->heldPrevious != nullptr)
        record->heldPrevious->heldNext = record->heldNext;
    else if (s_HeldByManaged == record)
        s_HeldByManaged = record->heldNext;
    if (record->heldNext != nullptr)
        record->heldNext->heldPrevious = record->heldPrevious;
    record->heldPrevious = record->heldNext = nullptr;
}

// Pairs with the calloc in CreateCoroutine. No destructor runs, so whatever the record owns must
// have been given up before this.
void FreeRecord(Coroutine* record)
{
    free(record);
}
} // namespace

void SetCoroutineDelayedCalls(const CoroutineDelayedCalls* calls)
{
    // The table is copied, so the caller's need not outlive this call; null resets it to
    // value-initialised entries.
    s_DelayedCalls = calls != nullptr ? *calls : CoroutineDelayedCalls();
}

const CoroutineDelayedCalls& GetCoroutineDelayedCalls()
{
    return s_DelayedCalls;
}

void SetDownloadWaitCallback(void (*callback)(Object*, void*))
{
    s_DownloadWaitCallback = callback;
}

void SetDownloadWaitFunction(DownloadWaitFunction function)
{
    s_DownloadWait = function;
}

// ---- The record -------------------------------------------------------------------------------------

void Coroutine::Step(Coroutine* record)
{
    // Keeps the record alive while script runs in MoveNext, since that script may stop the
    // coroutine or drop its other references.
    record->referenceCount++;
    bool raised = false;
    const bool more = MoveNextOf(record, raised);
    // Read before Release, as the record may be gone afterwards. A parked record enters with 1 and
    // reaches 2. If its holder let go during MoveNext the count is 1 here, Release ends the
    // record, and it must not be touched again.
    const int count = record->referenceCount;
    Release(record);
    if (count == 1 || raised)
        return;
    if (more)
    {
        // A null behaviour means the script stopped its own coroutine during MoveNext; no new wait
        // may be set up then.
        if (record->behaviour != nullptr)
            ProcessCurrent(record);
        return;
    }
    if (Coroutine* waiting = record->waiting)
    {
        // Both links are cut before the waiter is stepped, because that step may make it wait on
        // another coroutine and set waitedOn anew.
        waiting->waitedOn = nullptr;
        record->waiting = nullptr;
        if (waiting->behaviour != nullptr)
            Step(waiting);
        // Gives back the reference ProcessCurrent took for the waiter. If the step set up a new
        // wait, that wait holds its own.
        Release(waiting);
    }
}

// Drops one reference and, at zero, undoes every link that leads to the record. Callers must not
// use the record afterwards unless they hold another reference.
void Coroutine::Release(Coroutine* record)
{
    if (--record->referenceCount > 0)
        return;
    // Seen later by a coroutine that yields the wrapper of this one: it continues at once.
    record->done = 1;
    // A waiter still present here means the coroutine ended without finishing, by an exception for
    // instance. The waiter is released without being stepped, so it does not resume.
    if (Coroutine* waiting = record->waiting)
    {
        record->waiting = nullptr;
        waiting->waitedOn = nullptr;
        Release(waiting);
    }
    if (Coroutine* waitedOn = record->waitedOn)
    {
        waitedOn->waiting = nullptr;
        record->waitedOn = nullptr;
    }
    if (record->behaviour != nullptr)
        record->behaviour->UnlinkCoroutine(record);
    if (AsyncOperation* operation = record->asyncOperation)
    {
        record->asyncOperation = nullptr;
        operation->SetCoroutineCallback(nullptr, nullptr, nullptr, nullptr);
        operation->Release();
    }
    // The handle has kept the enumerator from being collected; from here on it may be, so the raw
    // pointer is cleared too.
    if (record->enumeratorHandle != 0)
        FreeGCHandle(record->enumeratorHandle);
    record->enumeratorHandle = 0;
    record->enumerator = nullptr;
    // A managed wrapper may still point at the record, so in that case only the contents are gone
    // and ReleaseFromManaged frees the memory.
    if (!record->heldByManaged)
        FreeRecord(record);
}

// Detaches the record from its behaviour and gives up waits that the record itself points to.
// Delayed calls are not reached from here, which is why the behaviour's stop methods cancel them
// first.
void Coroutine::Stop(Coroutine* record)
{
    if (record->behaviour != nullptr)
        record->behaviour->UnlinkCoroutine(record);
    // Cleared after the unlink, which needs it. From now on a running step sets up no further
    // wait, and a late ContinueCoroutine for the old behaviour reports a failure instead of
    // running script.
    record->behaviour = nullptr;
    if (Coroutine* waitedOn = record->waitedOn)
    {
        waitedOn->waiting = nullptr;
        record->waitedOn = nullptr;
        Release(record);
    }
    else if (record->asyncOperation != nullptr)
    {
        Release(record);
    }
}

void Coroutine::ReleaseFromManaged(Coroutine* record)
{
    if (!record->heldByManaged)
        return;
    UnlinkHeldRecord(record);
    // Whichever side lets go last frees the memory. While references remain, clearing the flag
    // leaves that to Release; at zero, Release has already run and the memory is freed below.
    if (record->referenceCount != 0)
    {
        record->heldByManaged = 0;
        return;
    }
    // Release unlinks at zero, so a listed record is unexpected here. Freeing it while linked
    // would leave the behaviour's list pointing at freed memory.
    if (record->IsInList())
    {
        ErrorString("coroutine->IsInList()");
        if (record->behaviour != nullptr)
            record->behaviour->UnlinkCoroutine(record);
    }
    FreeRecord(record);
}

void ContinueCoroutine(Object* behaviour, void* userData)
{
    Coroutine* record = static_cast<Coroutine*>(userData);
    // The behaviour given when the wait was set up must still be the record's own. After Stop it
    // is null and no longer matches.
    if (record->behaviour != behaviour)
    {
        ErrorString("Coroutine continue failure");
        return;
    }
    Coroutine::Step(record);
}

// Resumes like ContinueCoroutine, but true tells the caller that the coroutine wants one more
// frame and that the call's reference was kept for it. The caller must then re-arm the same call
// and not release the record.
bool ContinueCoroutineKeepingWait(Object* behaviour, void* userData)
{
    Coroutine* record = static_cast<Coroutine*>(userData);
    if (record->behaviour != behaviour)
    {
        ErrorString("Coroutine continue failure");
        return false;
    }
    // Saved and restored: a step may run a nested pass that resumes other coroutines.
    struct KeeperScope
    {
        Coroutine* outer = s_WaitKeeper;
        ~KeeperScope() { s_WaitKeeper = outer; }
    } scope;
    s_WaitKeeper = record;
    Coroutine::Step(record);
    // The comparison is made before the scope's destructor puts the outer keeper back.
    return s_WaitKeeper == kWaitKeptMarker;
}

Object* LiveBehaviourOfParkedCoroutine(void* record)
{
    // Null once the coroutine was stopped.
    return static_cast<Coroutine*>(record)->behaviour;
}

void ReleaseCoroutineReference(void* record)
{
    Coroutine::Release(static_cast<Coroutine*>(record));
}

// Null in gives null out, which is how a coroutine that ended in its first step reaches script. If
// no wrapper can be made, the record simply runs on without one.
ScriptingObjectPtr CreateManagedCoroutine(Coroutine* record)
{
    if (record == nullptr)
        return nullptr;
    ScriptingClassPtr klass = CoroutineCommonClasses().coroutine;
    ScriptingObjectPtr wrapper = klass != nullptr ? CreateScriptingObject(klass) : nullptr;
    if (wrapper == nullptr)
        return nullptr;
    // The wrapper adds no reference: it keeps the memory but does not keep the coroutine running.
    record->heldByManaged = 1;
    LinkHeldRecord(record);
    WrapperPointer(wrapper) = record;
    return wrapper;
}

// ---- The behaviour's side ---------------------------------------------------------------------------

void TalvexBehaviour::LinkCoroutine(Coroutine* record)
{
    // Appended at the tail, so the list keeps the order of starting and searches from the head
    // find the oldest match first.
    record->previous = m_LastCoroutine;
    record->next = nullptr;
    if (m_LastCoroutine != nullptr)
        m_LastCoroutine->next = record;
    else
        m_FirstCoroutine = record;
    m_LastCoroutine = record;
    record->listed = true;
}

void TalvexBehaviour::UnlinkCoroutine(Coroutine* record)
{
    // The only record in a list has two null links, just like an unlisted one, so the flag is
    // needed to tell them apart. It also lets Stop and Release both unlink.
    if (!record->listed)
        return;
    if (record->previous != nullptr)
        record->previous->next = record->next;
    else
        m_FirstCoroutine = record->next;
    if (record->next != nullptr)
        record->next->previous = record->previous;
    else
        m_LastCoroutine = record->previous;
    record->previous = record->next = nullptr;
    record->listed = false;
}

// Returns the record only if it is still waiting after its first step, otherwise null. The pointer
// comes without a reference of its own.
Coroutine* TalvexBehaviour::CreateCoroutine(ScriptingObjectPtr enumerator, ScriptingMethod startingMethod)
{
    const CommonScriptingClasses& common = CoroutineCommonClasses();
    const ScriptingMethod moveNext =
        common.iEnumeratorMoveNext.IsNull() ? kNullScriptingMethod : ResolveVirtualScriptingMethod(enumerator, common.iEnumeratorMoveNext);
    const ScriptingMethod getCurrent =
        common.iEnumeratorGetCurrent.IsNull() ? kNullScriptingMethod : ResolveVirtualScriptingMethod(enumerator, common.iEnumeratorGetCurrent);
    if (moveNext.IsNull() || getCurrent.IsNull())
    {
        if (!startingMethod.IsNull())
            LogStringObject(FormatString("Coroutine '%s' couldn't be started!", GetScriptingMethodName(startingMethod)), GetInstanceID());
        else
            LogStringObject("Coroutine couldn't be started!", GetInstanceID());
        return nullptr;
    }
    // Zeroed memory gives null links and waits, cleared flags and a count of 0, so only the other
    // fields are set below.
    Coroutine* record = static_cast<Coroutine*>(calloc(1, sizeof(Coroutine)));
    if (record == nullptr)
    {
        LogStringObject("Coroutine couldn't be started: out of memory!", GetInstanceID());
        return nullptr;
    }
    record->enumeratorHandle = CreateGCHandle(enumerator);
    record->enumerator = enumerator;
    record->startingMethod = startingMethod;
    record->moveNext = moveNext;
    record->getCurrent = getCurrent;
    record->behaviour = this;
    // Copied because Stop clears the behaviour, while scheduling and logging still go by this ID.
    record->behaviourInstanceID = GetInstanceID();
    record->referenceCount = 1;
    // One flag covers both methods, so both must qualify. Current may be declared as object or as
    // a class, since either is returned as a plain object pointer.
    record->directCalls = IsDirectlyCallable(moveNext, kTalvexTypeBoolean) &&
                          (IsDirectlyCallable(getCurrent, kTalvexTypeObject) || IsDirectlyCallable(getCurrent, kTalvexTypeClass));
    // Linked before the first step so that script run by that step can already find and stop this
    // coroutine.
    LinkCoroutine(record);
    Coroutine::Step(record);
    // The creation reference counts 1. A first step that yields null adds one for its wait: the
    // count is 2, falls to 1, and the record is returned. If it finishes or raises at once, the
    // count is 1, Release frees the record and null is returned.
    const int count = record->referenceCount;
    Coroutine::Release(record);
    return count < 2 ? nullptr : record;
}

ScriptingObjectPtr TalvexBehaviour::StartCoroutineByEnumerator(ScriptingObjectPtr enumerator)
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
    {
        ErrorString(FormatString("Coroutine couldn't be started because the the game object '%s' is inactive!", GetName()));
        return nullptr;
    }
    // Started without a method, so this coroutine cannot be stopped by name.
    return CreateManagedCoroutine(CreateCoroutine(enumerator, kNullScriptingMethod));
}

ScriptingObjectPtr TalvexBehaviour::StartCoroutineByName(const char* name, ScriptingObjectPtr argument)
{
    GameObject* gameObject = GetGameObject();
    if (gameObject == nullptr || !gameObject->IsActive())
    {
        ErrorString(FormatString("Coroutine '%s' couldn't be started because the the game object '%s' is inactive!", name, GetName()));
        return nullptr;
    }
    const ScriptingMethod method = GetClass() != nullptr ? FindScriptingMethodWithFlags(GetClass(), name, kMethodSearchInstanceOnly)
                                                         : kNullScriptingMethod;
    if (GetCachedScriptingObject() == nullptr || method.IsNull())
    {
        ErrorString(FormatString("Coroutine '%s' couldn't be started!", name));
        return nullptr;
    }
    return CreateManagedCoroutine(CallMethodOrCoroutine(method, argument));
}

namespace
{
bool RecordStartedByName(void* userData, void* context)
{
    Coroutine* record = static_cast<Coroutine*>(userData);
    // Records started from an enumerator have no starting method and must be ruled out before the
    // name is read.
    return !record->startingMethod.IsNull() && strcmp(GetScriptingMethodName(record->startingMethod), static_cast<const char*>(context)) == 0;
}

bool RecordRunsEnumerator(void* userData, void* context)
{
    return static_cast<Coroutine*>(userData)->enumerator == context;
}

bool RecordIs(void* userData, void* context)
{
    return userData == context;
}
} // namespace

// Cancels the matching delayed calls first, then stops one record that is still listed, which
// covers coroutines waiting on something else.
void TalvexBehaviour::StopCoroutineByName(const char* name)
{
    if (s_DelayedCalls.cancel != nullptr)
        s_DelayedCalls.cancel(GetInstanceID(), &ContinueCoroutine, &RecordStartedByName, const_cast<char*>(name));
    for (Coroutine* record = m_FirstCoroutine; record != nullptr; record = record->next)
    {
        if (RecordStartedByName(record, const_cast<char*>(name)))
        {
            Coroutine::Stop(record);
            // Leaving at once matters: Stop unlinks the record and may free it, so its next
            // pointer must not be followed.
            return;
        }
    }
}

void TalvexBehaviour::StopCoroutineByEnumerator(ScriptingObjectPtr enumerator)
{
    if (enumerator == nullptr)
        return;
    if (s_DelayedCalls.cancel != nullptr)
        s_DelayedCalls.cancel(GetInstanceID(), &ContinueCoroutine, &RecordRunsEnumerator, enumerator);
    for (Coroutine* record = m_FirstCoroutine; record != nullptr; record = record->next)
    {
        // Matched by identity, so script must pass the same enumerator object it started.
        if (record->enumerator == enumerator)
        {
            Coroutine::Stop(record);
            return;
        }
    }
}

void TalvexBehaviour::StopCoroutineByRecord(Coroutine* record)
{
    if (record == nullptr)
        return;
    if (s_DelayedCalls.cancel != nullptr)
        s_DelayedCalls.cancel(GetInstanceID(), &ContinueCoroutine, &RecordIs, record);
    Coroutine::Stop(record);
}

void TalvexBehaviour::StopAllCoroutines()
{
    // With no coroutine listed, the delayed calls are not searched at all.
    if (m_FirstCoroutine == nullptr)
        return;
    if (s_DelayedCalls.cancelForCallbacks != nullptr)
        s_DelayedCalls.cancelForCallbacks(GetInstanceID(), &ContinueCoroutine, s_DownloadWaitCallback);
    // Stop unlinks the record it is given, so the head moves on each time and the loop ends.
    // Reading the head afresh also avoids using a record that was just freed.
    while (m_FirstCoroutine != nullptr)
        Coroutine::Stop(m_FirstCoroutine);
}
