#include <gtest/gtest.h>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>
#include "Runtime/Talvex/ScriptingThreadAttachment.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Records what the registry asks of the managed runtime and hands out distinct handles.
class RecordingAttachment : public IScriptingThreadAttachment
{
public:
    struct Call
    {
        ThreadId thread;
        ScriptingDomainPtr domain;
        ScriptingThreadHandle handle;
    };

    ScriptingThreadHandle AttachScriptingThread(ScriptingDomainPtr domain) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        // The handle comes from the number of earlier attaches: the first is 0x1000, the second
        // 0x1010, the sixth 0x1050. The list only grows, so no handle repeats within a test, even
        // after a detach. It is only compared, never dereferenced here.
        ScriptingThreadHandle handle = reinterpret_cast<ScriptingThreadHandle>(uintptr_t(0x1000 + 0x10 * m_Attaches.size()));
        m_Attaches.push_back(Call{Thread::GetCurrentThreadID(), domain, handle});
        return handle;
    }
    void DetachScriptingThread(ScriptingThreadHandle handle) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Detaches.push_back(Call{Thread::GetCurrentThreadID(), nullptr, handle});
    }

    std::vector<Call> Attaches()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Attaches;
    }
    std::vector<Call> Detaches()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Detaches;
    }

private:
    std::mutex m_Mutex;
    std::vector<Call> m_Attaches;
    std::vector<Call> m_Detaches;
};

// An engine thread that runs the tasks it is given one at a time, each to completion before
// Run returns, so a test can interleave steps of several threads in a fixed order.
class StepThread
{
public:
    StepThread() { m_Thread.Run(&Entry, this); }
    ~StepThread()
    {
        // The null task makes Entry return, but Run can come back while the thread is still
        // leaving Entry. Waiting for its exit keeps the mutex and condition variable alive until
        // the thread is done with them.
        Run(nullptr);
        m_Thread.WaitForExit();
    }

    // A null task ends the thread.
    void Run(std::function<void()> task)
    {
        // One condition variable serves both directions: setting the flag wakes the worker, and
        // clearing it wakes the caller. Only one thread may call this at a time, since a second
        // caller could overwrite a task not yet taken.
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Task = std::move(task);
        m_HasTask = true;
        m_Changed.notify_all();
        m_Changed.wait(lock, [this] { return !m_HasTask; });
    }

    ThreadId Id()
    {
        ThreadId id;
        // Capturing a local by reference works because Run returns only after the task has written
        // it.
        Run([&] { id = Thread::GetCurrentThreadID(); });
        return id;
    }

private:
    static void* Entry(void* data)
    {
        StepThread* self = static_cast<StepThread*>(data);
        for (;;)
        {
            // The lock stays held while the task runs, so a task must not call Run or Id on its
            // own StepThread: the mutex is not recursive.
            std::unique_lock<std::mutex> lock(self->m_Mutex);
            self->m_Changed.wait(lock, [self] { return self->m_HasTask; });
            // Declared after the lock, so the task and its captures are destroyed before the mutex
            // is released and Run can return.
            std::function<void()> task = std::move(self->m_Task);
            bool quit = !task;
            if (task)
                task();
            // Cleared only after the task has finished, and for the null task too; otherwise the
            // Run in the destructor would wait forever.
            self->m_HasTask = false;
            self->m_Changed.notify_all();
            if (quit)
                return nullptr;
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::function<void()> m_Task;
    bool m_HasTask = false;
    Thread m_Thread;
};

ScriptingDomainPtr TestDomain()
{
    return reinterpret_cast<ScriptingDomainPtr>(uintptr_t(0xD0));
}

class ScriptingThreadAttachmentTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(0, GetAttachedScriptingThreadCount());
        SetScriptingThreadAttachment(&runtime);
    }
    void TearDown() override
    {
        // The registry was given a pointer to a member of this fixture, so it is taken back before
        // the fixture is destroyed.
        SetScriptingThreadAttachment(nullptr);
        EXPECT_EQ(0, GetAttachedScriptingThreadCount()) << "every attach was balanced by a detach";
    }
    RecordingAttachment runtime;
};
}

TEST_F(ScriptingThreadAttachmentTest, MainThreadIsNeverAttached)
{
    ASSERT_TRUE(CurrentThreadIsMainThread());
    {
        ScriptingThreadScope scope(TestDomain());
        // A default id means the scope attached nothing, yet scripts may still be called.
        EXPECT_EQ(ThreadId(), scope.GetAttachedThread());
        EXPECT_TRUE(scope.CanCallScripts());
        EXPECT_EQ(0, GetAttachedScriptingThreadCount());
    }
    EXPECT_TRUE(runtime.Attaches().empty());
    EXPECT_TRUE(runtime.Detaches().empty());
}

TEST_F(ScriptingThreadAttachmentTest, NestedScopesAttachOnceAndDetachAtTheOuterEnd)
{
    StepThread worker;
    ThreadId id = worker.Id();
    worker.Run([&] {
        ScriptingThreadScope outer(TestDomain());
        EXPECT_TRUE(Thread::EqualThreadID(id, outer.GetAttachedThread()));
        EXPECT_TRUE(outer.CanCallScripts());
        {
            ScriptingThreadScope inner(TestDomain());
            EXPECT_TRUE(Thread::EqualThreadID(id, inner.GetAttachedThread()));
        }
        EXPECT_TRUE(runtime.Detaches().empty()) << "the inner scope only counts";
        EXPECT_EQ(1, GetAttachedScriptingThreadCount());
    });

    // Run has returned, so the outer scope's destructor has already detached on the worker.
    std::vector<RecordingAttachment::Call> attaches = runtime.Attaches();
    std::vector<RecordingAttachment::Call> detaches = runtime.Detaches();
    ASSERT_EQ(1u, attaches.size());
    ASSERT_EQ(1u, detaches.size());
    EXPECT_TRUE(Thread::EqualThreadID(id, attaches[0].thread));
    EXPECT_EQ(TestDomain(), attaches[0].domain);
    EXPECT_EQ(attaches[0].handle, detaches[0].handle);
    EXPECT_TRUE(Thread::EqualThreadID(id, detaches[0].thread));

    worker.Run([] { EXPECT_FALSE(DetachThreadFromScripting()) << "nothing left to detach"; });
}

TEST_F(ScriptingThreadAttachmentTest, FiveThreadsAtOnceAreAllAttached)
{
    // Four slots at first: the fifth thread gets a new slot rather than running unattached.
    StepThread threads[5];
    for (StepThread& thread : threads)
        thread.Run([] { EXPECT_NE(ThreadId(), AttachThreadToScripting(TestDomain())); });
    EXPECT_EQ(5, GetAttachedScriptingThreadCount());
    EXPECT_GE(GetScriptingThreadSlotCount(), 5);
    ASSERT_EQ(5u, runtime.Attaches().size());

    threads[1].Run([] { EXPECT_TRUE(DetachThreadFromScripting()); });
    EXPECT_EQ(4, GetAttachedScriptingThreadCount());

    // The next attach reuses the freed slot.
    const int slots = GetScriptingThreadSlotCount();
    StepThread sixth;
    sixth.Run([] { EXPECT_NE(ThreadId(), AttachThreadToScripting(TestDomain())); });
    EXPECT_EQ(slots, GetScriptingThreadSlotCount());
    EXPECT_EQ(5, GetAttachedScriptingThreadCount());

    for (int i = 0; i < 5; i++)
    {
        // Thread 1 was detached above; a second detach would return false and fail the
        // expectation.
        if (i != 1)
            threads[i].Run([] { EXPECT_TRUE(DetachThreadFromScripting()); });
    }
    sixth.Run([] { EXPECT_TRUE(DetachThreadFromScripting()); });

    // Every runtime attach was undone with its own handle, on its own thread.
    std::vector<RecordingAttachment::Call> attaches = runtime.Attaches();
    std::vector<RecordingAttachment::Call> detaches = runtime.Detaches();
    ASSERT_EQ(6u, attaches.size());
    ASSERT_EQ(6u, detaches.size());
    for (const RecordingAttachment::Call& attach : attaches)
    {
        int matches = 0;
        // Handles are distinct, so each attach must match exactly one detach; with six of each,
        // none is left over.
        for (const RecordingAttachment::Call& detach : detaches)
            matches += attach.handle == detach.handle && Thread::EqualThreadID(attach.thread, detach.thread) ? 1 : 0;
        EXPECT_EQ(1, matches);
    }
}

TEST_F(ScriptingThreadAttachmentTest, ThreadAttachingAgainAfterAnEarlierSlotWasFreedKeepsOneAttachment)
{
    StepThread first;
    StepThread second;
    first.Run([] { AttachThreadToScripting(TestDomain()); });  // slot 0
    second.Run([] { AttachThreadToScripting(TestDomain()); }); // slot 1
    first.Run([] { DetachThreadFromScripting(); });            // slot 0 free again

    // A nested attach of the second thread counts in its own slot instead of taking the free
    // one ahead of it: taking it would attach the runtime thread twice, and the inner detach
    // would detach it while the outer scope still runs scripts.
    second.Run([] { AttachThreadToScripting(TestDomain()); });
    EXPECT_EQ(2u, runtime.Attaches().size());
    // True although the runtime is not called: this detach only ends the nested attach.
    second.Run([] { EXPECT_TRUE(DetachThreadFromScripting()); });
    EXPECT_EQ(1u, runtime.Detaches().size()) << "only the first thread's detach so far";
    // Counts threads, not nested attaches: only the second thread remains.
    EXPECT_EQ(1, GetAttachedScriptingThreadCount());
    second.Run([] { EXPECT_TRUE(DetachThreadFromScripting()); });
    EXPECT_EQ(2u, runtime.Detaches().size());
}

TEST(ScriptingThreadAttachmentDefault, WithoutAManagedRuntimeThreadsAreStillCounted)
{
    SetScriptingThreadAttachment(nullptr);
    StepThread worker;
    worker.Run([] {
        // Declared inside the task so that it ends on the worker, before the count is read again
        // below.
        ScriptingThreadScope scope(nullptr);
        EXPECT_TRUE(scope.CanCallScripts());
        EXPECT_EQ(1, GetAttachedScriptingThreadCount());
    });
    EXPECT_EQ(0, GetAttachedScriptingThreadCount());
}
