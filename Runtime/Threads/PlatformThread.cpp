#include "Runtime/Threads/PlatformThread.h"
#include <cerrno>
#include <cstdio>
#include <sched.h>
#include "Runtime/Log/LogAssert.h"

PlatformThread::PlatformThread()
    : m_Thread()
    , m_HasThread(false)
    , m_DefaultPriority(0)
    , m_Processor(0)
{
}

int PlatformThread::Create(ThreadStartFunction start, void* argument, size_t stackSize, int processor, int priority)
{
    m_DefaultPriority = 0;
    m_Processor = processor;

    int result;
    if (stackSize != 0)
    {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        result = pthread_attr_setstacksize(&attributes, stackSize);
        if (result == 0)
            result = pthread_create(&m_Thread, &attributes, start, argument);
        pthread_attr_destroy(&attributes);
    }
    else
    {
        result = pthread_create(&m_Thread, nullptr, start, argument);
    }
    if (result != 0)
        return result;
    m_HasThread = true;

    int policy;
    sched_param parameters;
    if (pthread_getschedparam(m_Thread, &policy, &parameters) == 0)
        m_DefaultPriority = parameters.sched_priority;

    if (priority != kNormalPriority)
        UpdatePriority(priority);
    return 0;
}

int PlatformThread::MapPriority(int priority, int lowest, int highest, int defaultPriority)
{
    switch (priority)
    {
        case kHighPriority: return highest;
        case kNormalPriority: return defaultPriority;
        case kBelowNormalPriority: return lowest + (defaultPriority - lowest) / 2;
        default: return lowest;
    }
}

void PlatformThread::UpdatePriority(int priority)
{
    if (!m_HasThread)
        return;

    int policy;
    sched_param parameters;
    if (pthread_getschedparam(m_Thread, &policy, &parameters) != 0)
    {
        // Without the current policy there is no range to map into: leave the thread as it is.
        ErrorString("pthread_getschedparam(m_Thread, &policy, &param)");
        return;
    }

    int lowest = sched_get_priority_min(policy);
    int highest = sched_get_priority_max(policy);
    int target = MapPriority(priority, lowest, highest, m_DefaultPriority);
    if (target == parameters.sched_priority)
        return;

    parameters.sched_priority = target;
    if (pthread_setschedparam(m_Thread, policy, &parameters) != 0)
        ErrorString("pthread_setschedparam(m_Thread, policy, &param)");
}

void PlatformThread::Join(const char* name)
{
    bool joiningItself = m_HasThread && pthread_equal(pthread_self(), m_Thread);
    if (joiningItself)
    {
        // Formatted here: the string utilities lie above this area.
        char message[256];
        snprintf(message, sizeof(message), "***Thread '%s' tried to join itself!***", name ? name : "(null)");
        ErrorString(message);
    }

    if (m_HasThread)
    {
        // A thread cannot join itself; the system would refuse with EDEADLK, so say so
        // without asking it.
        int result = joiningItself ? EDEADLK : pthread_join(m_Thread, nullptr);
        if (result != 0)
        {
            char message[64];
            snprintf(message, sizeof(message), "Error joining threads: %d", result);
            ErrorString(message);
        }
        // Nobody can join a thread that let go of its own handle: let the system reclaim it
        // when it ends.
        if (joiningItself)
            pthread_detach(m_Thread);
    }

    m_HasThread = false;
}
