#pragma once
// Non-recursive lock for short critical sections: one atomic add when uncontended, and a
// semaphore hand-over when two threads meet. It keeps no owner: a thread must not lock it
// twice, and only the locker should unlock it.
#include <cstdint>
#include "Runtime/Threads/Atomics.h"
#include "Runtime/Threads/Semaphore.h"

class LightMutex
{
public:
    LightMutex() : m_Count(0) {}

    LightMutex(const LightMutex&) = delete;
    LightMutex& operator=(const LightMutex&) = delete;

    void Lock()
    {
        if (AtomicIncrement(&m_Count) != 1)
            WaitForHandOver();
    }

    void Unlock()
    {
        if (AtomicDecrement(&m_Count) != 0)
            m_Semaphore.Signal();
    }

    class AutoLock
    {
    public:
        explicit AutoLock(LightMutex& mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
        ~AutoLock() { m_Mutex.Unlock(); }
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;
    private:
        LightMutex& m_Mutex;
    };

private:
    void WaitForHandOver();

    // Holder plus waiters; 0 when free.
    int32_t m_Count;
    Semaphore m_Semaphore;
};
