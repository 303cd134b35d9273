#pragma once
// An engine thread. The object owns no OS thread until Run; its owner drives it (run, set
// priority, wait) and must call WaitForExit before letting it go. Each thread gets its own
// temporary allocator for as long as its entry function runs.
#include <atomic>
#include <cstddef>
#include <ctime>
#include "Runtime/Threads/PlatformThread.h"

typedef void* (*ThreadEntryFunction)(void* userData);

class Thread
{
public:
    Thread();
    // Joins a thread that is still attached (asking it to quit), so it never outlives the
    // object whose flags it writes.
    ~Thread();

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts entry(userData) on a new OS thread (stackSize 0: platform default). False, after
    // a report, when the thread could not be created or this object still has one attached.
    bool Run(ThreadEntryFunction entry, void* userData, size_t stackSize = 0, int processor = -1);
    // Joins the thread; with signalQuit, first raises the quit flag of a running thread.
    void WaitForExit(bool signalQuit = false);

    bool IsRunning() const { return m_Running.load(); }
    bool IsQuitSignaled() const { return m_QuitRequested.load(); }

    // Takes effect on a running thread only.
    void SetPriority(int priority);
    int GetPriority() const { return m_Priority; }
    // The OS priority the thread had right after creation.
    int GetDefaultPriority() const { return m_PlatformThread.GetDefaultPriority(); }

    // The name is not copied; it appears in the self-join report only.
    void SetName(const char* name) { m_Name = name; }
    const char* GetName() const { return m_Name; }

    // Sleeps whole microseconds; a negative time does not sleep. A signal ends it early.
    static void Sleep(double seconds);
    // The interval Sleep uses; false when there is nothing to sleep.
    static bool ComputeSleepInterval(double seconds, timespec& interval);

    static ThreadId GetCurrentThreadID();
    static bool EqualThreadID(ThreadId a, ThreadId b);
    static void SetCurrentThreadAsMain();
    static ThreadId mainThreadId;

    // Test hook: the next `count` creations in the process fail as if the system refused them.
    static void SimulateCreationFailuresForTests(int count);

private:
    static void* RunThreadWrapper(void* argument);

    PlatformThread m_PlatformThread;
    void* m_UserData;
    ThreadEntryFunction m_EntryFunction;
    std::atomic<bool> m_Running;
    std::atomic<bool> m_QuitRequested;
    int m_Priority;
    const char* m_Name;
};

// Run first and last on every thread this class starts: the memory manager gives each thread
// its temporary allocator and takes it down again. The memory area lies above this one, so it
// installs them (when the memory manager is made); until then nothing runs.
typedef void (*ThreadLifetimeFunction)();
void SetThreadLifetimeFunctions(ThreadLifetimeFunction onStart, ThreadLifetimeFunction onExit);

// True on the thread recorded as the main thread.
inline bool CurrentThreadIsMainThread()
{
    return Thread::EqualThreadID(Thread::GetCurrentThreadID(), Thread::mainThreadId);
}
