/*
 * Runs an entry function on an OS thread and tracks it through two atomic flags. Run fills in the
 * fields and hands this object to RunThreadWrapper, which calls the entry function on the new
 * thread and lowers m_Running when it returns. WaitForExit can raise m_QuitRequested, which the
 * entry function has to poll for itself, then joins and frees the object for another Run. The
 * sleep, thread ID and test functions are static and use no object.
 */
#include "Runtime/Threads/Thread.h"
#include <cerrno>
#include <cmath>
#include <cstdio>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Threads/Atomics.h"

// Static initialisers run on the main thread; start-up records it again explicitly.
ThreadId Thread::mainThreadId = pthread_self();

static std::atomic<int> s_SimulatedCreationFailures{0};
static std::atomic<ThreadLifetimeFunction> s_OnThreadStart{nullptr};
static std::atomic<ThreadLifetimeFunction> s_OnThreadExit{nullptr};

// A thread reads each function at the moment it needs it, so one already running when the pair is
// replaced ends with the new exit function.
void SetThreadLifetimeFunctions(ThreadLifetimeFunction onStart, ThreadLifetimeFunction onExit)
{
    s_OnThreadStart.store(onStart);
    s_OnThreadExit.store(onExit);
}

void Thread::SimulateCreationFailuresForTests(int count)
{
    s_SimulatedCreationFailures.store(count);
}

static bool TakeSimulatedCreationFailure()
{
    int pending = s_SimulatedCreationFailures.load(std::memory_order_relaxed);
    while (pending > 0)
    {
        if (s_SimulatedCreationFailures.compare_exchange_weak(pending, pending - 1))
            return true;
    }
    return false;
}

Thread::Thread()
    : m_UserData(nullptr)
    , m_EntryFunction(nullptr)
    , m_Running(false)
    , m_QuitRequested(false)
    , m_Priority(kNormalPriority)
    , m_Name(nullptr)
{
}

Thread::~Thread()
{
    // Tests the handle, not m_Running: a thread whose entry function has returned still needs its
    // join.
    if (m_PlatformThread.HasThread())
        WaitForExit(true);
}

bool Thread::Run(ThreadEntryFunction entry, void* userData, size_t stackSize, int processor)
{
    const char* name = m_Name ? m_Name : "(null)";
    if (m_PlatformThread.HasThread())
    {
        // Formatted here: the string utilities lie above this area.
        char message[256];
        snprintf(message, sizeof(message), "Thread '%s' is already attached to a thread; wait for it before running it again", name);
        ErrorString(message);
        return false;
    }

    // Set before Create, because the new thread may read these fields before Create returns.
    m_QuitRequested = false;
    m_EntryFunction = entry;
    m_UserData = userData;
    m_Running = true;

    // A simulated failure skips Create, so no OS thread is made.
    int result = TakeSimulatedCreationFailure() ? EAGAIN
                                                : m_PlatformThread.Create(&Thread::RunThreadWrapper, this, stackSize, processor, m_Priority);
    if (result != 0)
    {
        m_Running = false;
        char message[256];
        snprintf(message, sizeof(message), "Failed to create thread '%s' (error:%d)", name, result);
        ErrorString(message);
        return false;
    }
    return true;
}

void* Thread::RunThreadWrapper(void* argument)
{
    Thread* thread = static_cast<Thread*>(argument);
    if (ThreadLifetimeFunction onStart = s_OnThreadStart.load())
        onStart();

    void* result = thread->m_EntryFunction(thread->m_UserData);

    // The owner may let go of the object once it sees the flag down: touch it no more.
    thread->m_Running = false;
    FullMemoryBarrier();
    if (ThreadLifetimeFunction onExit = s_OnThreadExit.load())
        onExit();
    return result;
}

void Thread::WaitForExit(bool signalQuit)
{
    if (m_Running && signalQuit)
        m_QuitRequested = true;
    m_PlatformThread.Join(m_Name);
    m_Running = false;
}

void Thread::SetPriority(int priority)
{
    if (!m_Running || priority == m_Priority)
        return;
    // Kept as well as applied: the next Run passes m_Priority to Create.
    m_Priority = priority;
    m_PlatformThread.UpdatePriority(priority);
}

bool Thread::ComputeSleepInterval(double seconds, timespec& interval)
{
    // Negative, NaN and zero times sleep not at all.
    if (!(seconds > 0.0))
        return false;
    // Longer than anyone will wait, and small enough for time_t everywhere.
    const double kLongestSleep = 2147483647.0;
    if (seconds >= kLongestSleep)
    {
        interval.tv_sec = time_t(kLongestSleep);
        interval.tv_nsec = 0;
        return true;
    }
    double whole = std::floor(seconds);
    // Cut to whole microseconds: 1.5 gives 1 s and 500000000 ns, while 0.0000005 gives 0 and 0, so
    // the result is false.
    long nanoseconds = long((seconds - whole) * 1000000.0) * 1000;
    // nanosleep refuses a tv_nsec of 1000000000 or more.
    if (nanoseconds > 999999000)
        nanoseconds = 999999000;
    interval.tv_sec = time_t(whole);
    interval.tv_nsec = nanoseconds;
    return interval.tv_sec != 0 || interval.tv_nsec != 0;
}

void Thread::Sleep(double seconds)
{
    timespec interval;
    if (ComputeSleepInterval(seconds, interval))
        nanosleep(&interval, nullptr);
}

ThreadId Thread::GetCurrentThreadID()
{
    return pthread_self();
}

bool Thread::EqualThreadID(ThreadId a, ThreadId b)
{
    return pthread_equal(a, b) != 0;
}

void Thread::SetCurrentThreadAsMain()
{
    mainThreadId = pthread_self();
}
