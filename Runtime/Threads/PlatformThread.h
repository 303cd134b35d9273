#pragma once
// The POSIX side of a Thread: the OS handle, creation with an optional stack size, join,
// and the mapping of engine priorities onto the OS priority range.
#include <cstddef>
#include <cstdint>
#include <pthread.h>

typedef pthread_t ThreadId;
typedef void* (*ThreadStartFunction)(void* argument);

// Engine thread priorities. Any other value (3 included) behaves like kLowPriority.
enum ThreadPriority
{
    kLowPriority = 0,
    kBelowNormalPriority = 1,
    kNormalPriority = 2,
    kHighPriority = 4,
};

class PlatformThread
{
public:
    PlatformThread();

    // Starts an OS thread running start(argument), with the platform's default stack when
    // stackSize is 0. Returns 0, or the platform's error code (no thread is attached then).
    int Create(ThreadStartFunction start, void* argument, size_t stackSize, int processor, int priority);
    // Joins the attached thread, reporting a self-join and join errors; always detaches the
    // handle from this object.
    void Join(const char* name);
    // Applies an engine priority to the attached thread within its current policy.
    void UpdatePriority(int priority);

    bool HasThread() const { return m_HasThread; }
    int GetDefaultPriority() const { return m_DefaultPriority; }
    int GetProcessor() const { return m_Processor; }

    // The OS priority for an engine priority, given the policy's range and the priority the
    // thread was created with.
    static int MapPriority(int priority, int lowest, int highest, int defaultPriority);

private:
    pthread_t m_Thread;
    bool m_HasThread;
    int32_t m_DefaultPriority;
    int32_t m_Processor; // recorded only: affinity is not applied on this platform
};
