/*
 * Drives the counting semaphore and the lightweight mutex from real threads, with failed and
 * signal-interrupted waits among the cases. The threaded tests keep a record on their stack, hand
 * its address to an entry function and watch the thread through atomics in that record, so the
 * thread has to be joined before the record goes away. Where a thread must be shown to block, the
 * test waits for a sign that it got far enough, sleeps briefly and checks that nothing moved.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <sched.h>
#include "Runtime/Threads/LightMutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
struct Waiter
{
    Semaphore* semaphore;
    std::atomic<int> results{0}; // waits that returned true
    std::atomic<bool> started{false};
    ThreadId id;
};

void* WaitOnce(void* data)
{
    Waiter* waiter = static_cast<Waiter*>(data);
    // Stored before started is set: whoever has seen started as true may read this plain field, as
    // the signal loop does.
    waiter->id = Thread::GetCurrentThreadID();
    waiter->started = true;
    if (waiter->semaphore->WaitForSignal())
        waiter->results++;
    return nullptr;
}
}

TEST(Semaphore, CountsSignalsGivenBeforeWaits)
{
    Semaphore semaphore;
    semaphore.Signal();
    semaphore.Signal();
    semaphore.Signal();
    EXPECT_TRUE(semaphore.WaitForSignal());
    EXPECT_TRUE(semaphore.WaitForSignal());
    EXPECT_TRUE(semaphore.WaitForSignal());

    // The count is used up: the next wait blocks until a signal comes.
    Waiter waiter;
    waiter.semaphore = &semaphore;
    Thread thread;
    ASSERT_TRUE(thread.Run(&WaitOnce, &waiter));
    while (!waiter.started)
        sched_yield();
    // started is set just before the wait, so the pause gives the thread time to reach it.
    Thread::Sleep(0.01);
    EXPECT_EQ(0, waiter.results.load());
    semaphore.Signal();
    thread.WaitForExit();
    EXPECT_EQ(1, waiter.results.load());
}

TEST(Semaphore, FailedWaitIsReportedAndTakesNoSignal)
{
    ConsoleCapture capture;
    Semaphore semaphore;
    semaphore.Signal();
    Semaphore::SimulateWaitFailuresForTests(1, EINVAL);
    EXPECT_FALSE(semaphore.WaitForSignal());
    EXPECT_TRUE(capture.Contains("Failed to wait on a semaphore (errno:22)\n")) << capture.Text();

    // The signal given before is still there for the next wait.
    capture.Clear();
    // Had the failed wait used up the one signal, this call would block forever.
    EXPECT_TRUE(semaphore.WaitForSignal());
    EXPECT_EQ("", capture.Text());
}

namespace
{
std::atomic<int> s_Interruptions{0};
void CountInterruption(int)
{
    s_Interruptions++;
}
}

TEST(Semaphore, InterruptedWaitKeepsWaiting)
{
    struct sigaction action = {};
    struct sigaction previous = {};
    action.sa_handler = &CountInterruption;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no restart: the wait itself sees EINTR
    ASSERT_EQ(0, sigaction(SIGUSR1, &action, &previous));

    ConsoleCapture capture;
    Semaphore semaphore;
    Waiter waiter;
    waiter.semaphore = &semaphore;
    Thread thread;
    ASSERT_TRUE(thread.Run(&WaitOnce, &waiter));
    while (!waiter.started)
        sched_yield();

    s_Interruptions = 0;
    // Counts handled signals, not sent ones: a signal sent while the same one is still pending is
    // merged with it.
    while (s_Interruptions < 5)
    {
        pthread_kill(waiter.id, SIGUSR1);
        Thread::Sleep(0.002);
    }
    // A wait that gave up on EINTR would show here, as a result if it returned true or as an ended
    // thread if it returned false.
    EXPECT_EQ(0, waiter.results.load());
    EXPECT_TRUE(thread.IsRunning());

    semaphore.Signal();
    thread.WaitForExit();
    EXPECT_EQ(1, waiter.results.load());
    EXPECT_EQ("", capture.Text());
    sigaction(SIGUSR1, &previous, nullptr);
}

namespace
{
struct Contention
{
    LightMutex mutex;
    int counter = 0;        // guarded by mutex, deliberately not atomic
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    int iterations = 0;
};

void* HammerLightMutex(void* data)
{
    Contention* c = static_cast<Contention*>(data);
    for (int i = 0; i < c->iterations; ++i)
    {
        LightMutex::AutoLock lock(c->mutex);
        // fetch_add returns the old value, so anything but 0 means another thread is inside the
        // lock.
        if (c->inside.fetch_add(1) != 0)
            c->overlaps++;
        c->counter++;
        c->inside.fetch_sub(1);
    }
    return nullptr;
}
}

TEST(LightMutex, ExcludesUnderContention)
{
    Contention contention;
    contention.iterations = 20000;
    const int kThreads = 4;
    Thread threads[kThreads];
    for (Thread& thread : threads)
        ASSERT_TRUE(thread.Run(&HammerLightMutex, &contention));
    for (Thread& thread : threads)
        thread.WaitForExit();
    // 4 * 20000 = 80000; updates lost to threads entering together would leave less.
    EXPECT_EQ(kThreads * contention.iterations, contention.counter);
    EXPECT_EQ(0, contention.overlaps.load());
}

namespace
{
struct BlockedLocker
{
    LightMutex* mutex;
    std::atomic<bool> entered{false};
};

void* LockAndLeave(void* data)
{
    BlockedLocker* locker = static_cast<BlockedLocker*>(data);
    locker->mutex->Lock();
    locker->entered = true;
    locker->mutex->Unlock();
    return nullptr;
}
}

TEST(LightMutex, FailedWaitDoesNotEnter)
{
    ConsoleCapture capture;
    LightMutex mutex;
    mutex.Lock();
    // Set after the test took the mutex, so the one failure is met by the thread that has to wait
    // for it.
    Semaphore::SimulateWaitFailuresForTests(1, EINVAL);

    BlockedLocker locker;
    locker.mutex = &mutex;
    Thread thread;
    ASSERT_TRUE(thread.Run(&LockAndLeave, &locker));
    while (Semaphore::SimulatedWaitFailuresLeftForTests() != 0)
        sched_yield();
    Thread::Sleep(0.01);
    // The failure is used up by now, and the thread must still be waiting, not inside.
    EXPECT_FALSE(locker.entered.load());

    mutex.Unlock();
    thread.WaitForExit();
    EXPECT_TRUE(locker.entered.load());
    EXPECT_TRUE(capture.Contains("Failed to wait on a semaphore (errno:22)\n")) << capture.Text();
}
