/*
 * Exercises the life of a thread object (run, quit request, join, reuse), its error reports,
 * priorities, sleep intervals and the main thread record, then the recursive mutex. The entry
 * functions take a record or the Thread itself as their data pointer; results are read after
 * WaitForExit, or through atomics. A looping entry ends only once the quit flag is raised, so a
 * test that starts one must join with a quit request or leave that to the destructor.
 * ConsoleCapture shows which calls report something and which stay silent.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <sched.h>
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
void YieldUntil(const std::atomic<bool>& flag)
{
    while (!flag.load())
        sched_yield();
}

struct RunRecord
{
    int input = 0;
    int output = 0;
    // Starts as true, the wrong answer, so a thread that never ran its entry fails the check.
    bool ranOnMainThread = true;
};

void* RecordRun(void* data)
{
    RunRecord* record = static_cast<RunRecord*>(data);
    record->output = record->input * 2;
    record->ranOnMainThread = CurrentThreadIsMainThread();
    return nullptr;
}

// Takes the Thread that runs it as data. A plain WaitForExit() on it would not return, since
// nothing else ends the loop.
void* LoopUntilQuit(void* data)
{
    Thread* self = static_cast<Thread*>(data);
    while (!self->IsQuitSignaled())
        sched_yield();
    return nullptr;
}

void* ReturnAtOnce(void*)
{
    return nullptr;
}
}

TEST(Thread, NewThreadIsIdleWithNormalPriority)
{
    Thread thread;
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_FALSE(thread.IsQuitSignaled());
    EXPECT_EQ(kNormalPriority, thread.GetPriority());
    EXPECT_EQ(nullptr, thread.GetName());
}

TEST(Thread, RunsEntryOffTheMainThreadAndJoins)
{
    EXPECT_TRUE(CurrentThreadIsMainThread());
    RunRecord record;
    record.input = 21;
    Thread thread;
    ASSERT_TRUE(thread.Run(&RecordRun, &record));
    thread.WaitForExit();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(42, record.output);
    EXPECT_FALSE(record.ranOnMainThread);
}

TEST(Thread, RunsAgainAfterJoin)
{
    Thread thread;
    for (int i = 1; i <= 3; ++i)
    {
        RunRecord record;
        record.input = i;
        // The third argument is the stack size in bytes, here 512 KiB; a new run is possible
        // because the join before it released the handle.
        ASSERT_TRUE(thread.Run(&RecordRun, &record, 524288));
        thread.WaitForExit();
        EXPECT_EQ(2 * i, record.output);
    }
}

TEST(Thread, QuitRequestEndsALoopingThread)
{
    Thread thread;
    ASSERT_TRUE(thread.Run(&LoopUntilQuit, &thread));
    EXPECT_TRUE(thread.IsRunning());
    // Passing true raises the quit flag before joining. The flag is still set after the join, as
    // the last check shows.
    thread.WaitForExit(true);
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(thread.IsQuitSignaled());
}

TEST(Thread, WaitOnFinishedThreadJoinsWithoutQuitFlag)
{
    ConsoleCapture capture;
    Thread thread;
    ASSERT_TRUE(thread.Run(&ReturnAtOnce, nullptr));
    // Waits for the entry to return without joining, which leaves a finished thread whose handle
    // is still held.
    while (thread.IsRunning())
        sched_yield();
    thread.WaitForExit(true);
    // The quit request is skipped for a thread that has already ended, though true was passed.
    EXPECT_FALSE(thread.IsQuitSignaled());
    // The handle was joined and cleared: running it again is allowed.
    ASSERT_TRUE(thread.Run(&ReturnAtOnce, nullptr));
    thread.WaitForExit();
    EXPECT_EQ("", capture.Text());
}

TEST(Thread, FailedCreationIsReportedAndNotRunning)
{
    ConsoleCapture capture;
    Thread thread;
    thread.SetName("Huge");
    // No system can give a thread a stack of an exbibyte.
    EXPECT_FALSE(thread.Run(&ReturnAtOnce, nullptr, size_t(1) << 60));
    EXPECT_FALSE(thread.IsRunning());
    // Matched only up to the error number, which the test leaves open.
    EXPECT_TRUE(capture.Contains("Failed to create thread 'Huge' (error:")) << capture.Text();

    capture.Clear();
    thread.WaitForExit(true); // nothing to join
    EXPECT_EQ("", capture.Text());
    EXPECT_FALSE(thread.IsQuitSignaled());

    // The object stays usable.
    RunRecord record;
    record.input = 5;
    ASSERT_TRUE(thread.Run(&RecordRun, &record));
    thread.WaitForExit();
    EXPECT_EQ(10, record.output);
}

TEST(Thread, SimulatedCreationFailure)
{
    ConsoleCapture capture;
    // Makes just the next creation fail, so the second Run below succeeds on the same object. The
    // thread was never named, hence '(null)' in the message.
    Thread::SimulateCreationFailuresForTests(1);
    Thread thread;
    EXPECT_FALSE(thread.Run(&ReturnAtOnce, nullptr));
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_TRUE(capture.Contains("Failed to create thread '(null)' (error:11)")) << capture.Text();
    ASSERT_TRUE(thread.Run(&ReturnAtOnce, nullptr));
    thread.WaitForExit();
}

TEST(Thread, RunWhileAttachedIsRefused)
{
    ConsoleCapture capture;
    Thread thread;
    thread.SetName("Busy");
    ASSERT_TRUE(thread.Run(&LoopUntilQuit, &thread));
    // The refused call must leave the first thread attached and looping; the quit request below
    // still ends that one.
    EXPECT_FALSE(thread.Run(&ReturnAtOnce, nullptr));
    EXPECT_TRUE(capture.Contains("Thread 'Busy' is already attached")) << capture.Text();
    EXPECT_TRUE(thread.IsRunning());
    thread.WaitForExit(true);
}

TEST(Thread, DestructorJoinsAnAttachedThread)
{
    // Declared outside the inner block so it can be read after the Thread is destroyed.
    std::atomic<bool> finished{false};
    struct Loop
    {
        Thread* thread;
        std::atomic<bool>* finished;
    };
    {
        // The loop record outlives the thread: the destructor joins while the thread reads it.
        Loop loop = {nullptr, &finished};
        Thread thread;
        loop.thread = &thread;
        // Nobody calls WaitForExit here: the destructor has to raise the quit flag as well as
        // join, or the loop would never end.
        ASSERT_TRUE(thread.Run([](void* data) -> void* {
            Loop* l = static_cast<Loop*>(data);
            while (!l->thread->IsQuitSignaled())
                sched_yield();
            l->finished->store(true);
            return nullptr;
        }, &loop));
    }
    EXPECT_TRUE(finished.load());
}

namespace
{
struct SelfJoin
{
    Thread thread;
    std::atomic<bool> go{false};
};

void* JoinSelf(void* data)
{
    SelfJoin* self = static_cast<SelfJoin*>(data);
    // go is set after Run has returned in the test, so the self-join cannot overlap with the start
    // of the thread.
    YieldUntil(self->go);
    self->thread.WaitForExit();
    return nullptr;
}
}

TEST(Thread, SelfJoinIsReportedAndClearsHandle)
{
    ConsoleCapture capture;
    SelfJoin self;
    self.thread.SetName("Joiner");
    ASSERT_TRUE(self.thread.Run(&JoinSelf, &self));
    self.go = true;
    // The join fails, yet IsRunning must turn false: the handle is cleared on this path too.
    while (self.thread.IsRunning())
        sched_yield();

    const std::string& text = capture.Text();
    size_t selfJoin = text.find("***Thread 'Joiner' tried to join itself!***");
    size_t joinError = text.find("Error joining threads: 35"); // EDEADLK
    ASSERT_NE(std::string::npos, selfJoin) << text;
    ASSERT_NE(std::string::npos, joinError) << text;
    // The named message comes first, then the error from the join itself.
    EXPECT_LT(selfJoin, joinError);

    // The handle is gone: the owner's wait joins nothing and reports nothing.
    capture.Clear();
    self.thread.WaitForExit();
    EXPECT_EQ("", capture.Text());
}

TEST(Thread, PriorityChangesOnlyOnRunningThread)
{
    ConsoleCapture capture;
    Thread thread;
    // Not running yet, so the request is dropped and not kept for a later Run.
    thread.SetPriority(kBelowNormalPriority);
    EXPECT_EQ(kNormalPriority, thread.GetPriority());

    ASSERT_TRUE(thread.Run(&LoopUntilQuit, &thread));
    thread.SetPriority(kHighPriority);
    EXPECT_EQ(kHighPriority, thread.GetPriority());
    thread.SetPriority(3);
    EXPECT_EQ(3, thread.GetPriority());
    thread.WaitForExit(true);

    // After the thread ends the stored value stays as it was.
    thread.SetPriority(kLowPriority);
    EXPECT_EQ(3, thread.GetPriority());
    // The default scheduling policy has a single priority, so nothing had to be changed.
    EXPECT_EQ("", capture.Text());
}

TEST(Thread, PriorityMapping)
{
    // The below-normal rows fit lowest + (default - lowest) / 2 in integers: 15 + 16 / 2 = 23, 15
    // + 15 / 2 = 22 and -10 + 7 / 2 = -7. The high priority gives the highest value, the normal
    // one the default, and values without a mapping of their own, such as 3, -1 and 99, fall back
    // to the lowest.
    struct Case { int priority, lowest, highest, defaultPriority, expected; };
    const Case cases[] = {
        {kBelowNormalPriority, 15, 47, 31, 23},
        {kBelowNormalPriority, 15, 47, 30, 22},
        {kBelowNormalPriority, -10, 10, -3, -7}, // division truncates toward zero
        {kHighPriority, 15, 47, 31, 47},
        {kNormalPriority, 15, 47, 31, 31},
        {kLowPriority, 15, 47, 31, 15},
        {3, 15, 47, 31, 15},
        {-1, 15, 47, 31, 15},
        {99, 15, 47, 31, 15},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, PlatformThread::MapPriority(c.priority, c.lowest, c.highest, c.defaultPriority))
            << "priority " << c.priority << " default " << c.defaultPriority;
}

TEST(Thread, SleepIntervals)
{
    // The fraction is cut to whole microseconds, not rounded: 0.0000015 s gives 1 microsecond,
    // 1000 ns, and 0.9999999999 s gives 999999 microseconds. Very large and infinite times are
    // capped at 2147483647 seconds; zero, negative and NaN mean no sleep.
    struct Case { double seconds; bool sleeps; long wholeSeconds; long nanoseconds; };
    const Case cases[] = {
        {1.25, true, 1, 250000000},
        {0.0000015, true, 0, 1000},      // whole microseconds only
        {0.0000004, false, 0, 0},        // less than a microsecond
        {0.0, false, 0, 0},
        {-1.5, false, 0, 0},
        {NAN, false, 0, 0},
        {0.9999999999, true, 0, 999999000}, // never a whole second in the fraction
        {3.0, true, 3, 0},
        {1e300, true, 2147483647, 0},
        {INFINITY, true, 2147483647, 0},
    };
    for (const Case& c : cases)
    {
        timespec interval = {};
        EXPECT_EQ(c.sleeps, Thread::ComputeSleepInterval(c.seconds, interval)) << c.seconds;
        // The interval is compared only when there is something to sleep.
        if (c.sleeps)
        {
            EXPECT_EQ(c.wholeSeconds, long(interval.tv_sec)) << c.seconds;
            EXPECT_EQ(c.nanoseconds, long(interval.tv_nsec)) << c.seconds;
        }
    }
    Thread::Sleep(-1.0); // returns at once
    Thread::Sleep(0.001);
}

TEST(Thread, MainThreadRecord)
{
    ThreadId main = Thread::mainThreadId;
    EXPECT_TRUE(Thread::EqualThreadID(main, Thread::GetCurrentThreadID()));

    Thread thread;
    ASSERT_TRUE(thread.Run([](void*) -> void* {
        // Moves the process-wide main thread record to this short-lived thread, so the test's own
        // thread stops counting as main.
        Thread::SetCurrentThreadAsMain();
        return nullptr;
    }, nullptr));
    thread.WaitForExit();
    EXPECT_FALSE(CurrentThreadIsMainThread());

    // Must be undone before the test ends: the record is static, and other tests expect to run on
    // the main thread.
    Thread::SetCurrentThreadAsMain();
    EXPECT_TRUE(CurrentThreadIsMainThread());
    EXPECT_TRUE(Thread::EqualThreadID(main, Thread::mainThreadId));
}

TEST(Mutex, RecursiveAndIsLockedOnlyForOtherThreads)
{
    Mutex mutex;
    mutex.Lock();
    EXPECT_TRUE(mutex.TryLock()); // recursive
    EXPECT_FALSE(mutex.IsLocked()); // held by this thread

    // -1 means the probe has not written yet, so a thread that never ran cannot pass for either
    // answer.
    std::atomic<int> seenLocked{-1};
    struct Probe { Mutex* mutex; std::atomic<int>* seen; } probe = {&mutex, &seenLocked};
    Thread thread;
    ASSERT_TRUE(thread.Run([](void* data) -> void* {
        Probe* p = static_cast<Probe*>(data);
        p->seen->store(p->mutex->IsLocked() ? 1 : 0);
        return nullptr;
    }, &probe));
    thread.WaitForExit();
    EXPECT_EQ(1, seenLocked.load());

    // Lock and the recursive TryLock each added a hold; the mutex is free for others only after
    // both are given back.
    mutex.Unlock();
    mutex.Unlock();
    ASSERT_TRUE(thread.Run([](void* data) -> void* {
        Probe* p = static_cast<Probe*>(data);
        p->seen->store(p->mutex->IsLocked() ? 1 : 0);
        return nullptr;
    }, &probe));
    thread.WaitForExit();
    EXPECT_EQ(0, seenLocked.load());
}
