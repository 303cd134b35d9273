// Waits for web requests: a repeating delayed call polls the request once per pass and calls
// the continuation once it is done. The engine's own requests wait through WWW::CallWhenDone;
// a coroutine that yields a script's WWW waits the same way on the request behind it.
#include "Runtime/Player/WWWCallWhenDone.h"
#include "Runtime/Player/DelayedCallManager.h"
#include "Runtime/Talvex/Bindings/ScriptRuntimeServices.h"
#include "Runtime/Talvex/Coroutine.h"
#include "Runtime/Web/WWW.h"
#include "Runtime/Web/WebStream.h"

namespace
{
struct WWWWaitRecord
{
    // One of the two: the engine's request, or the native side of a script's WWW. Each holds a
    // reference of the wait, so a request disposed meanwhile stays readable here.
    WWW* request;
    ScriptWebRequest* scriptRequest;
    WWW::Continuation continuation;
    void* userData;
    WWW::Cleanup cleanup;
    int instanceID;
    // A parked coroutine: resumed only while its behaviour still runs it (a stopped one is not).
    bool coroutine;
    // The continuation is running; a clean-up meanwhile (the coroutine stopped its behaviour's
    // coroutines, or destroyed it) leaves freeing the record to the poll.
    bool continuing;
    bool ended;
};

bool WWWWaitIsRecord(void* userData, void* context) { return userData == context; }

bool WWWWaitRequestDone(const WWWWaitRecord& record)
{
    if (record.scriptRequest != nullptr)
        return record.scriptRequest->IsDone();
    return record.request == nullptr || WWW::IsDone(record.request);
}

void WWWWaitPoll(Object* object, void* userData)
{
    WWWWaitRecord* record = static_cast<WWWWaitRecord*>(userData);
    if (record->continuing || !WWWWaitRequestDone(*record))
        return;
    // Read before the continuation, which may destroy the object.
    const int instanceID = record->instanceID;
    if (!record->coroutine || LiveBehaviourOfParkedCoroutine(record->userData) == object)
    {
        record->continuing = true;
        record->continuation(object, record->userData);
        record->continuing = false;
        if (record->ended)
        {
            delete record;
            return;
        }
    }
    // Ends the repeating call; its clean-up drops the wait's references.
    if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
        manager->CancelDelayedCalls(instanceID, &WWWWaitPoll, &WWWWaitIsRecord, record);
}

void WWWWaitCleanup(void* userData)
{
    WWWWaitRecord* record = static_cast<WWWWaitRecord*>(userData);
    WWW::Release(record->request);
    record->request = nullptr;
    if (record->scriptRequest != nullptr)
        record->scriptRequest->Release();
    record->scriptRequest = nullptr;
    if (record->cleanup != nullptr)
        record->cleanup(record->userData);
    record->cleanup = nullptr;
    if (record->continuing)
        record->ended = true;
    else
        delete record;
}

void WWWWaitSchedule(WWWWaitRecord* record)
{
    DelayedCallManager::ScheduleInSlot(&WWWWaitPoll, record->instanceID, record, &WWWWaitCleanup, kRunDynamicFrameRate | kWaitForNextFrame, 0.0f,
                                       -1.0f, nullptr);
}

// The coroutines' download wait: the download is the native side of the yielded WWW.
void WaitForScriptDownload(void* download, void (*callback)(Object*, void*), Object* owner, void* userData, void (*cleanup)(void*))
{
    ScriptWebRequest* request = static_cast<ScriptWebRequest*>(download);
    request->Retain();
    WWWWaitSchedule(new WWWWaitRecord{nullptr, request, callback, userData, cleanup, owner != nullptr ? owner->GetInstanceID() : 0, true, false, false});
}
} // namespace

void WWW::CallWhenDone(WWW* request, Continuation continuation, Object* object, void* userData, Cleanup cleanup)
{
    if (request != nullptr)
        WWW::Retain(request);
    WWWWaitSchedule(new WWWWaitRecord{request, nullptr, continuation, userData, cleanup, object != nullptr ? object->GetInstanceID() : 0, false, false, false});
}

void InstallCoroutineDownloadWaits()
{
    SetDownloadWaitCallback(&WWWWaitPoll);
    SetDownloadWaitFunction(&WaitForScriptDownload);
}
