#pragma once
// Recursive mutex over POSIX threads: the same thread may lock it several times and must
// unlock it as often. Results of the platform calls are ignored, as nothing can be done.
#include <pthread.h>

class Mutex
{
public:
    Mutex()
    {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutex_init(&m_Mutex, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    ~Mutex() { pthread_mutex_destroy(&m_Mutex); }

    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock() { pthread_mutex_lock(&m_Mutex); }
    void Unlock() { pthread_mutex_unlock(&m_Mutex); }
    bool TryLock() { return pthread_mutex_trylock(&m_Mutex) == 0; }

    // True when another thread holds the mutex; the holder itself gets false (recursive).
    bool IsLocked()
    {
        if (!TryLock())
            return true;
        Unlock();
        return false;
    }

    class AutoLock
    {
    public:
        explicit AutoLock(Mutex& mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
        ~AutoLock() { m_Mutex.Unlock(); }
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;
    private:
        Mutex& m_Mutex;
    };

private:
    pthread_mutex_t m_Mutex;
};
