#pragma once
// Recursive mutex: the same thread may lock it several times and must unlock it as often.
// Built from a plain (non-recursive) POSIX mutex plus the owner and depth, so a nested lock
// by the owner is one compare and an increment, and the first lock is the plain mutex's fast
// path rather than the recursive type's slower one. Results of the platform calls are
// ignored, as nothing can be done.
#include <atomic>
#include <pthread.h>

class Mutex
{
public:
    Mutex() { pthread_mutex_init(&m_Mutex, nullptr); }
    ~Mutex() { pthread_mutex_destroy(&m_Mutex); }

    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock()
    {
        const void* self = CurrentThreadTag();
        // Only this thread ever stores its own tag, so a relaxed load that sees it is exact.
        if (m_Owner.load(std::memory_order_relaxed) == self)
        {
            ++m_Depth;
            return;
        }
        pthread_mutex_lock(&m_Mutex);
        m_Owner.store(self, std::memory_order_relaxed);
        m_Depth = 1;
    }
    void Unlock()
    {
        if (--m_Depth != 0)
            return;
        m_Owner.store(nullptr, std::memory_order_relaxed);
        pthread_mutex_unlock(&m_Mutex);
    }
    bool TryLock()
    {
        const void* self = CurrentThreadTag();
        if (m_Owner.load(std::memory_order_relaxed) == self)
        {
            ++m_Depth;
            return true;
        }
        if (pthread_mutex_trylock(&m_Mutex) != 0)
            return false;
        m_Owner.store(self, std::memory_order_relaxed);
        m_Depth = 1;
        return true;
    }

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
    // A distinct address per live thread, read without a library call.
    static const void* CurrentThreadTag()
    {
        static thread_local char tag;
        return &tag;
    }

    pthread_mutex_t m_Mutex;
    // The holding thread's tag, null while free; the depth is touched by the holder only.
    std::atomic<const void*> m_Owner{nullptr};
    int m_Depth = 0;
};
