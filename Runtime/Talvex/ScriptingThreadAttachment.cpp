/*
 * Counts, per native thread, how often that thread has attached to the managed runtime, and calls
 * the runtime only for the first attach and the last detach. ScriptingThreadScope drives this from
 * its constructor and destructor; attach and detach both find the caller by its thread identifier
 * in one slot table guarded by one mutex. The runtime calls go through a replaceable attachment
 * object, so the counting also works with no runtime installed. InitializeScriptingThreadRegistry
 * has to run first, because an attach without the table reports an error and yields a null
 * identifier.
 */
#include "Runtime/Talvex/ScriptingThreadAttachment.h"
#include <new>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Startup/InitCleanup.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

namespace
{
class NullScriptingThreadAttachment : public IScriptingThreadAttachment
{
public:
    ScriptingThreadHandle AttachScriptingThread(ScriptingDomainPtr) override { return nullptr; }
    void DetachScriptingThread(ScriptingThreadHandle) override {}
};

NullScriptingThreadAttachment s_NullAttachment;
// Never null: it starts at the default object, and SetScriptingThreadAttachment turns null back
// into that, so callers use it without a test.
IScriptingThreadAttachment* s_Attachment = &s_NullAttachment;

struct ScriptingThreadSlot
{
    ThreadId thread;
    ScriptingThreadHandle handle;
    int32_t count; // 0: the slot is free
};

enum { kInitialSlotCount = 4 };

struct ScriptingThreadRegistry
{
    Mutex mutex;
    DynamicArray<ScriptingThreadSlot> slots{kMemThread};
};

ScriptingThreadRegistry* s_Registry = nullptr;

InitCleanupToken s_RegistryCallbacks(InitializeScriptingThreadRegistry, CleanupScriptingThreadRegistry, 0);
}

IScriptingThreadAttachment& GetScriptingThreadAttachment()
{
    return *s_Attachment;
}

void SetScriptingThreadAttachment(IScriptingThreadAttachment* attachment)
{
    s_Attachment = attachment != nullptr ? attachment : &s_NullAttachment;
}

void InitializeScriptingThreadRegistry()
{
    if (s_Registry != nullptr)
        return;
    s_Registry = KYREL_NEW(ScriptingThreadRegistry, kMemThread)();
    s_Registry->slots.resize(kInitialSlotCount, ScriptingThreadSlot{ThreadId(), nullptr, 0});
}

void CleanupScriptingThreadRegistry()
{
    KYREL_DELETE(s_Registry, kMemThread);
}

ThreadId AttachThreadToScripting(ScriptingDomainPtr domain)
{
    if (s_Registry == nullptr)
    {
        ErrorString("AttachThreadToScripting: the scripting thread registry does not exist (before start-up or after clean-up)");
        return ThreadId();
    }
    ThreadId self = Thread::GetCurrentThreadID();
    Mutex::AutoLock lock(s_Registry->mutex);
    DynamicArray<ScriptingThreadSlot>& slots = s_Registry->slots;

    // The caller's own slot first: taking a free slot ahead of it would attach the thread to
    // the runtime a second time, and the inner detach would then detach the runtime thread
    // while the outer scope still runs scripts.
    for (ScriptingThreadSlot& slot : slots)
    {
        if (slot.count > 0 && Thread::EqualThreadID(slot.thread, self))
        {
            slot.count++;
            return self;
        }
    }

    ScriptingThreadSlot* freeSlot = nullptr;
    for (ScriptingThreadSlot& slot : slots)
    {
        if (slot.count == 0)
        {
            freeSlot = &slot;
            break;
        }
    }
    if (freeSlot == nullptr)
    {
        // Every slot belongs to another thread. An unattached thread must not run scripts, so
        // the table grows rather than leave this one out.
        try
        {
            // With four slots held by four other threads, a fifth caller gets a fifth slot, which
            // stays in the table for reuse after its thread detaches.
            slots.push_back(ScriptingThreadSlot{ThreadId(), nullptr, 0});
        }
        catch (const std::bad_alloc&)
        {
            ErrorString("AttachThreadToScripting: no memory for another scripting thread slot");
            return ThreadId();
        }
        // Taken only after push_back, which may move the slots and leave earlier pointers
        // dangling.
        freeSlot = &slots.back();
    }
    freeSlot->thread = self;
    // Runs on the thread being attached, with the mutex held. The count is set only afterwards, so
    // the slot reads as free until its handle is stored.
    freeSlot->handle = s_Attachment->AttachScriptingThread(domain);
    freeSlot->count = 1;
    return self;
}

bool DetachThreadFromScripting()
{
    if (s_Registry == nullptr)
        return false;
    ThreadId self = Thread::GetCurrentThreadID();
    Mutex::AutoLock lock(s_Registry->mutex);
    for (ScriptingThreadSlot& slot : s_Registry->slots)
    {
        if (slot.count > 0 && Thread::EqualThreadID(slot.thread, self))
        {
            slot.count--;
            // Two nested scopes bring the count to 2: the inner end leaves 1 and keeps the runtime
            // attached, the outer end reaches 0 and detaches.
            if (slot.count == 0)
            {
                s_Attachment->DetachScriptingThread(slot.handle);
                slot.thread = ThreadId();
                slot.handle = nullptr;
            }
            return true;
        }
    }
    return false;
}

bool IsCurrentThreadAttachedToScripting()
{
    if (CurrentThreadIsMainThread())
        return true;
    if (s_Registry == nullptr)
        return false;
    ThreadId self = Thread::GetCurrentThreadID();
    Mutex::AutoLock lock(s_Registry->mutex);
    for (const ScriptingThreadSlot& slot : s_Registry->slots)
    {
        // The default attachment returns a null handle, so a thread it served has a count above 0
        // and is still answered with false: no runtime knows it.
        if (slot.count > 0 && slot.handle != nullptr && Thread::EqualThreadID(slot.thread, self))
            return true;
    }
    return false;
}

int GetScriptingThreadSlotCount()
{
    if (s_Registry == nullptr)
        return 0;
    Mutex::AutoLock lock(s_Registry->mutex);
    return int(s_Registry->slots.size());
}

int GetAttachedScriptingThreadCount()
{
    if (s_Registry == nullptr)
        return 0;
    Mutex::AutoLock lock(s_Registry->mutex);
    int count = 0;
    for (const ScriptingThreadSlot& slot : s_Registry->slots)
        count += slot.count > 0 ? 1 : 0;
    return count;
}

ScriptingThreadScope::ScriptingThreadScope(ScriptingDomainPtr domain)
    : m_AttachedThread()
    , m_OnMainThread(CurrentThreadIsMainThread())
{
    if (!m_OnMainThread)
        m_AttachedThread = AttachThreadToScripting(domain);
}

ScriptingThreadScope::~ScriptingThreadScope()
{
    // Null on the main thread and after a failed attach; neither added to a count, so neither may
    // take one away. The scope has to end on the thread that began it, as the detach looks up the
    // current thread.
    if (m_AttachedThread != ThreadId())
        DetachThreadFromScripting();
}
