#pragma once
// Attaching native threads other than the main thread to the managed scripting runtime while
// they call into scripts (plugin callbacks, game-centre results, audio callbacks).
//
// A registry of slots {thread, runtime thread handle, attach count} under one mutex counts
// nested attaches per thread, so the runtime attach happens once per thread and the runtime
// detach when the outermost scope ends. The table starts with four slots and grows when all
// of them belong to other threads, so every thread that asks is attached.
#include <cstdint>
#include "Runtime/Threads/PlatformThread.h"

struct TalvexDomain;
struct TalvexThread;

typedef TalvexDomain* ScriptingDomainPtr;
typedef TalvexThread* ScriptingThreadHandle;

// What the registry needs of the script bridge, which installs the managed runtime's
// implementation. The default (no managed runtime) attaches nothing and returns no handle.
class IScriptingThreadAttachment
{
public:
    virtual ~IScriptingThreadAttachment() {}
    // Attaches the calling thread to the runtime in the domain; reports no failure.
    virtual ScriptingThreadHandle AttachScriptingThread(ScriptingDomainPtr domain) = 0;
    // Detaches a thread attached by AttachScriptingThread (called on that thread).
    virtual void DetachScriptingThread(ScriptingThreadHandle thread) = 0;
};

IScriptingThreadAttachment& GetScriptingThreadAttachment();
// Null restores the default.
void SetScriptingThreadAttachment(IScriptingThreadAttachment* attachment);

// Attaches the calling thread (or counts one more attach of it) and returns its identifier;
// a null identifier (ThreadId()) only when the registry does not exist or has no memory,
// after a report.
ThreadId AttachThreadToScripting(ScriptingDomainPtr domain);
// Counts one detach of the calling thread; the runtime detach happens when its count reaches
// 0. False when the thread was not attached.
bool DetachThreadFromScripting();

// True on the main thread and on a thread the runtime has attached (it may make managed objects).
bool IsCurrentThreadAttachedToScripting();

// Slots in the registry (for tests and diagnostics): all of them, and those in use.
int GetScriptingThreadSlotCount();
int GetAttachedScriptingThreadCount();

// Made and destroyed by the runtime start-up and clean-up callbacks.
void InitializeScriptingThreadRegistry();
void CleanupScriptingThreadRegistry();

// Keeps the calling thread attached for the scope's life. On the main thread (always attached
// to the runtime) it does nothing.
class ScriptingThreadScope
{
public:
    explicit ScriptingThreadScope(ScriptingDomainPtr domain);
    ~ScriptingThreadScope();

    ScriptingThreadScope(const ScriptingThreadScope&) = delete;
    ScriptingThreadScope& operator=(const ScriptingThreadScope&) = delete;

    // The identifier AttachThreadToScripting returned; null on the main thread.
    ThreadId GetAttachedThread() const { return m_AttachedThread; }
    // False when the attach failed: the caller must not call into scripts then.
    bool CanCallScripts() const { return m_OnMainThread || m_AttachedThread != ThreadId(); }

private:
    ThreadId m_AttachedThread;
    bool m_OnMainThread;
};
