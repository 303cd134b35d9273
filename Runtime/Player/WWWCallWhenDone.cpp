// Coroutine waits for web requests: a repeating delayed call polls the request once per
// pass and calls the continuation once it is done.
#include "Runtime/Player/DelayedCallManager.h"
#include "Runtime/Web/WWW.h"
#include "Runtime/Web/WebStream.h"

namespace
{
struct WWWWaitRecord
{
    WWW* request;
    WWW::Continuation continuation;
    Object* object;
    void* userData;
    WWW::Cleanup cleanup;
};

bool WWWWaitIsRecord(void* userData, void* context) { return userData == context; }

void WWWWaitPoll(Object* object, void* userData)
{
    WWWWaitRecord* record = static_cast<WWWWaitRecord*>(userData);
    if (record->request != nullptr && !WWW::IsDone(record->request))
        return;
    record->continuation(object, record->userData);
    GetDelayedCallManager().CancelDelayedCalls(object != nullptr ? object->GetInstanceID() : 0, &WWWWaitPoll, &WWWWaitIsRecord, record);
}

void WWWWaitCleanup(void* userData)
{
    WWWWaitRecord* record = static_cast<WWWWaitRecord*>(userData);
    WWW::Release(record->request);
    if (record->cleanup != nullptr)
        record->cleanup(record->userData);
    delete record;
}
} // namespace

void WWW::CallWhenDone(WWW* request, Continuation continuation, Object* object, void* userData, Cleanup cleanup)
{
    WWWWaitRecord* record = new WWWWaitRecord{request, continuation, object, userData, cleanup};
    if (request != nullptr)
        WWW::Retain(request);
    GetDelayedCallManager().ScheduleDelayedCall(&WWWWaitPoll, object != nullptr ? object->GetInstanceID() : 0, record, &WWWWaitCleanup,
                                                kRunDynamicFrameRate | kWaitForNextFrame, 0.0f, -1.0f);
}
