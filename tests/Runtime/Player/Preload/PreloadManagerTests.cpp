// The preload manager with operations that record what happens to them: queue order and
// priority, the main-thread part, activation, must-complete-next-frame, callbacks and stopping.
#include <gtest/gtest.h>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>
#include <algorithm>
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Player/PreloadManager.h"
#include "Runtime/Startup/RuntimeInitialize.h"
#include "Runtime/Threads/Thread.h"
#include "tests/support/LiveEngine.h"

namespace
{
::testing::Environment* const s_Engine = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

// Guards s_Log, which operations append to on the preload thread while the test reads it on the
// main thread.
std::mutex s_LogMutex;
std::vector<std::string> s_Log;
void Log(const std::string& entry)
{
    std::lock_guard<std::mutex> lock(s_LogMutex);
    s_Log.push_back(entry);
}
// Swaps the entries out under the lock, so each one is handed over once and the next call sees
// only what was logged since.
std::vector<std::string> TakeLog()
{
    std::lock_guard<std::mutex> lock(s_LogMutex);
    std::vector<std::string> log;
    log.swap(s_Log);
    return log;
}

// A load that does no work but logs each call with the thread it came on. With a main-thread part,
// Perform stops at 0.9 and IntegrateMainThread finishes it; without one, Perform alone takes it to
// 1.0 and done.
class RecordingOperation : public PreloadManagerOperation
{
public:
    RecordingOperation(const char* name, bool mainThreadPart, bool mustComplete = false, int priority = 0)
        : m_Name(name), m_MainThreadPart(mainThreadPart), m_MustComplete(mustComplete), m_Priority(priority)
    {
    }
    // Done, progress, activation and the gate are atomic because the preload thread and the main
    // thread both use them. The other fields are set by the constructor and not changed
    // afterwards.
    bool IsDone() override { return m_Done.load(); }
    float GetProgress() override { return m_Progress.load(); }
    int GetPriority() override { return m_Priority; }
    bool GetAllowSceneActivation() override { return m_Allow.load(); }
    void SetAllowSceneActivation(bool allow) override { m_Allow.store(allow); }
    void Perform() override
    {
        // Logged before the gate, so a test that sees this entry knows the operation has been
        // taken from the queue, even while it is held.
        Log("perform " + m_Name + (CurrentThreadIsMainThread() ? " main" : " thread"));
        // A gate lets a test hold the thread inside an operation.
        while (m_Hold.load())
            Thread::Sleep(0.001);
        // Progress is stored before done, so whoever sees IsDone return true also reads the final
        // 1.0.
        m_Progress.store(m_MainThreadPart ? 0.9f : 1.0f);
        if (!m_MainThreadPart)
            m_Done.store(true);
    }
    bool HasIntegrateMainThread() override { return m_MainThreadPart; }
    void IntegrateMainThread() override
    {
        Log("integrate " + m_Name + (CurrentThreadIsMainThread() ? " main" : " thread"));
        m_Progress.store(1.0f);
        m_Done.store(true);
    }
    bool MustCompleteNextFrame() override { return m_MustComplete; }

    // Resumes a waiting "coroutine": logs the operation's name.
    void Wait(Object* owner)
    {
        // The callbacks get a bare pointer to m_Name, so the operation has to outlive them. For
        // operations made by Queue, the fixture's reference sees to that.
        SetCoroutineCallback([](Object*, void* name) { Log("callback " + *static_cast<std::string*>(name)); }, owner, &m_Name,
                             [](void* name) { Log("cleanup " + *static_cast<std::string*>(name)); });
    }

    std::string m_Name;
    bool m_MainThreadPart;
    bool m_MustComplete;
    int m_Priority;
    std::atomic<bool> m_Done{false};
    std::atomic<float> m_Progress{0.0f};
    std::atomic<bool> m_Allow{true};
    std::atomic<bool> m_Hold{false};
};

class PreloadManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string startText;
        ASSERT_TRUE(liveengine::Start(&startText)) << startText;
        // The player's first level came through the preload manager; it is idle again.
        ASSERT_FALSE(GetPreloadManager().IsLoadingOrQueued());
        // Drops whatever was logged before this test began, as the log is shared by all tests in
        // the process.
        TakeLog();
        m_Owner = CreateGameObjectWithComponents("Owner", "Transform", nullptr);
    }
    // The fixture's references are released only after the manager is gone, so an operation stays
    // valid while the manager may still call it. m_Owner is null when SetUp failed early.
    void TearDown() override
    {
        ReleasePreloadManager();
        for (RecordingOperation* operation : m_Operations)
            operation->Release();
        if (m_Owner != nullptr)
            DestroyObjectChecked(m_Owner);
    }
    // The operation ends up with two references: the caller's, kept in m_Operations until
    // TearDown, and the one the queue takes. A test can therefore go on asking the returned
    // pointer after the load has finished.
    RecordingOperation* Queue(const char* name, bool mainThreadPart, bool mustComplete = false, int priority = 0, bool hold = false)
    {
        RecordingOperation* operation = new RecordingOperation(name, mainThreadPart, mustComplete, priority);
        // Set before queueing: a running thread takes the operation at once.
        operation->m_Hold.store(hold);
        operation->Wait(m_Owner);
        m_Operations.push_back(operation);
        GetPreloadManager().AddToQueue(operation);
        return operation;
    }
    // Main-thread steps until the condition holds (at most about two seconds).
    template<class Condition> bool StepUntil(Condition condition)
    {
        // The condition is tested before each step, so one that already holds causes no update. It
        // is evaluated once more for the result and must stand being asked repeatedly. No lock is
        // held around it: a condition that looks at s_Log takes the mutex itself.
        for (int i = 0; i < 2000 && !condition(); i++)
        {
            GetPreloadManager().UpdatePreloading(false);
            Thread::Sleep(0.001);
        }
        return condition();
    }
    Object* m_Owner = nullptr;
    std::vector<RecordingOperation*> m_Operations;
};

TEST_F(PreloadManagerTest, EqualPrioritiesRunInQueueOrderAndAHigherOneOvertakesQueuedOnesOnly)
{
    RecordingOperation* first = Queue("first", false, false, 0, true);
    GetPreloadManager().UpdatePreloading(false); // starts the thread on "first"
    // Waits until the thread is inside "first". Queued any earlier, "urgent" could overtake that
    // one as well.
    ASSERT_TRUE(StepUntil([&] {
        std::lock_guard<std::mutex> lock(s_LogMutex);
        return !s_Log.empty();
    }));
    Queue("a", false);
    Queue("b", false);
    // Priority 3 against 0 for the others: it passes "a" and "b", which are still queued, but not
    // "first", which is already running.
    Queue("urgent", false, false, 3);
    Queue("c", false);
    first->m_Hold.store(false);
    ASSERT_TRUE(StepUntil([&] { return !GetPreloadManager().IsLoadingOrQueued(); }));
    GetPreloadManager().UpdatePreloading(false);
    std::vector<std::string> performed;
    for (const std::string& entry : s_Log)
    {
        // A starts-with test. Callback and cleanup entries are left out because their place
        // between the performs depends on timing.
        if (entry.rfind("perform", 0) == 0)
            performed.push_back(entry);
    }
    EXPECT_EQ(performed, (std::vector<std::string>{"perform first thread", "perform urgent thread", "perform a thread",
                                                   "perform b thread", "perform c thread"}));
}

TEST_F(PreloadManagerTest, AnAssetOnlyLoadIsDoneOnTheThreadAndItsCallbackRunsOnTheMainThreadsNextStep)
{
    RecordingOperation* operation = Queue("assets", false);
    GetPreloadManager().UpdatePreloading(false);
    ASSERT_TRUE(StepUntil([&] { return operation->IsDone(); }));
    EXPECT_EQ(operation->GetProgress(), 1.0f);
    // IsDone turns true on the thread, before the main thread has run the callback, so the test
    // waits for all three entries.
    ASSERT_TRUE(StepUntil([&] {
        std::lock_guard<std::mutex> lock(s_LogMutex);
        return s_Log.size() == 3;
    }));
    // An exact match also shows that no integrate entry was logged.
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"perform assets thread", "callback assets", "cleanup assets"}));
}

TEST_F(PreloadManagerTest, ALevelLoadIntegratesOnTheMainThreadAndResumesOneStepLater)
{
    Queue("level", true);
    // Each entry with the main-thread step that saw it: however the threads are scheduled, the
    // step that integrates the level never also resumes it.
    std::vector<std::pair<std::string, int>> seen;
    for (int step = 0; step < 2000 && (seen.empty() || seen.back().first != "cleanup level"); step++)
    {
        GetPreloadManager().UpdatePreloading(false);
        // Empties the log after each step, so an entry carries the number of the step it was
        // collected in.
        for (const std::string& entry : TakeLog())
            seen.emplace_back(entry, step);
        Thread::Sleep(0.001);
    }
    std::vector<std::string> order;
    for (const auto& entry : seen)
        order.push_back(entry.first);
    // Fatal, because the checks below index the first four entries.
    ASSERT_EQ(order, (std::vector<std::string>{"perform level thread", "integrate level main", "callback level", "cleanup level"}));
    // The step of the perform entry is not compared: the thread may log it at any moment between
    // two collections.
    EXPECT_LT(seen[1].second, seen[2].second);
    EXPECT_EQ(seen[2].second, seen[3].second);
}

TEST_F(PreloadManagerTest, ActivationOffHoldsAtNinetyPercentAndBlocksLaterLoads)
{
    RecordingOperation* held = Queue("held", true);
    // Integration happens only in main-thread steps and none has run since queueing, so the load
    // cannot slip through before activation is off.
    held->SetAllowSceneActivation(false);
    RecordingOperation* later = Queue("later", false);
    GetPreloadManager().UpdatePreloading(false);
    // Exact comparison works here because Perform stores this very float constant.
    StepUntil([&] { return held->GetProgress() == 0.9f; });
    // Twenty more steps, about 40 milliseconds, in which a load that ignored the switch would be
    // integrated.
    for (int i = 0; i < 20; i++)
    {
        GetPreloadManager().UpdatePreloading(false);
        Thread::Sleep(0.002);
    }
    EXPECT_EQ(held->GetProgress(), 0.9f);
    EXPECT_FALSE(held->IsDone());
    // This load needs no main-thread part, so only the held one in front of it keeps it from
    // finishing.
    EXPECT_FALSE(later->IsDone());
    EXPECT_TRUE(GetPreloadManager().IsLoadingOrQueued());
    held->SetAllowSceneActivation(true);
    // Waiting for the later load is enough, since it can run only after the held one has been
    // integrated.
    ASSERT_TRUE(StepUntil([&] { return later->IsDone(); }));
    EXPECT_TRUE(held->IsDone());
}

TEST_F(PreloadManagerTest, AMustCompleteLoadFinishesEveryQueuedLoadInOneUpdate)
{
    RecordingOperation* plain = Queue("plain", true);
    RecordingOperation* urgent = Queue("urgent", true, true);
    RecordingOperation* after = Queue("after", false);
    // A single call with no stepping loop: the one must-complete load also brings in "plain"
    // queued before it and "after" queued behind it.
    GetPreloadManager().Update();
    EXPECT_TRUE(plain->IsDone() && urgent->IsDone() && after->IsDone());
    EXPECT_FALSE(GetPreloadManager().IsLoadingOrQueued());
    // Their callbacks have run too.
    int callbacks = 0;
    // Each comparison adds 0 or 1, so the sum is the number of callback entries.
    for (const std::string& entry : TakeLog())
        callbacks += entry.rfind("callback", 0) == 0;
    EXPECT_EQ(callbacks, 3);
}

TEST_F(PreloadManagerTest, TheSynchronousWaitIntegratesALoadWhoseActivationIsOff)
{
    RecordingOperation* held = Queue("held", true, true);
    held->SetAllowSceneActivation(false);
    // Must-complete is set and activation is off. The wait has to integrate the load anyway, or it
    // would never return.
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(held->IsDone());
}

TEST_F(PreloadManagerTest, AStopIntegratesAWaitingLoadAndReleasesQueuedOnesWithoutResumingThem)
{
    RecordingOperation* held = Queue("held", true);
    held->SetAllowSceneActivation(false);
    RecordingOperation* queued = Queue("queued", false);
    GetPreloadManager().UpdatePreloading(false);
    // Once "held" waits at 0.9 it blocks the queue, so "queued" is certain not to have started
    // when the stop comes.
    ASSERT_TRUE(StepUntil([&] { return held->GetProgress() == 0.9f; }));
    // Only the difference matters: the stop must drop exactly the queue's reference and leave the
    // fixture's.
    const int referencesBefore = queued->GetReferenceCount();
    GetPreloadManager().Stop();
    EXPECT_TRUE(held->IsDone());
    EXPECT_FALSE(queued->IsDone());
    EXPECT_EQ(queued->GetReferenceCount(), referencesBefore - 1);
    EXPECT_FALSE(GetPreloadManager().IsThreadRunning());
    const std::vector<std::string> log = TakeLog();
    // The integrated load resumes its waiter. The queued one gets only its cleanup, so the
    // callback's data is released although nobody is resumed.
    EXPECT_NE(std::find(log.begin(), log.end(), "callback held"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "cleanup queued"), log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), "callback queued"), log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), "perform queued thread"), log.end());
}

TEST_F(PreloadManagerTest, ReleasingTheCallersReferenceDoesNotCancelTheLoad)
{
    // Made without Queue, so the fixture holds no reference that TearDown would release a second
    // time, and there is no callback to log.
    RecordingOperation* operation = new RecordingOperation("kept", false);
    GetPreloadManager().AddToQueue(operation);
    // The pointer must not be used from here on, because the operation may be freed as soon as the
    // load ends. The log is checked instead.
    operation->Release(); // only the queue's reference is left
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"perform kept thread"}));
}

TEST_F(PreloadManagerTest, ThePlayersFirstSceneWasReadOnThePreloadThread)
{
    // Including its script components, whose fields arrived (the sample script's object moves
    // in the player program's own test).
    EXPECT_GE(GetScenesReadOnPreloadThreadCount(), 1);
}

// A process that ends with the thread still running (tests, tools) has it joined by the
// runtime's clean-up before the allocators it frees through go; a load left waiting for
// activation is integrated on the way. Run in a process of its own (the test binary again,
// running only this test): the clean-up ends the runtime for good.
TEST_F(PreloadManagerTest, TheRuntimeCleanupJoinsAThreadLeftRunning)
{
    // The threadsafe style starts the test binary afresh for the child. The default style forks,
    // and a fork carries over only the calling thread, not a running preload thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Failed expectations inside the child would not reach the parent, so the child prints its
    // findings and the parent matches the text. The three ones say that the first load finished,
    // the second was held at 0.9 and the thread was running before the clean-up.
    EXPECT_EXIT(
        {
            RecordingOperation* integrated = Queue("integrated", true);
            const bool integratedDone = StepUntil([&] { return integrated->IsDone(); });
            // An integrated load's awake queue goes to the thread to free.
            AwakeFromLoadQueue spent(kMemSerialization);
            GetPreloadManager().DiscardOnPreloadThread(spent);
            RecordingOperation* waiting = Queue("waiting", true);
            waiting->SetAllowSceneActivation(false);
            const bool waitingHeld = StepUntil([&] { return waiting->GetProgress() == 0.9f; });
            const bool runningBefore = GetPreloadManager().IsThreadRunning();
            RuntimeCleanup();
            fprintf(stderr, "before %d %d %d running %d waiting-done %d\n", integratedDone, waitingHeld, runningBefore,
                    GetPreloadManager().IsThreadRunning(), waiting->IsDone());
            fflush(stderr);
            _exit(0);
        },
        testing::ExitedWithCode(0), "before 1 1 1 running 0 waiting-done 1");
}

// A plain TEST, as the budget is a static function of the number alone and needs neither manager
// nor owner object.
TEST(PreloadBudgetTest, IntegrationBudgetByPriority)
{
    // Pairs of priority and milliseconds. The budget does not simply grow with the number: 2 gives
    // 10, while 3 and -1 give 4, the same as 1.
    const int expected[][2] = {{0, 2}, {1, 4}, {2, 10}, {3, 4}, {4, 50}, {-1, 4}};
    for (const auto& row : expected)
        EXPECT_EQ(PreloadManager::IntegrationBudgetMilliseconds(row[0]), row[1]) << row[0];
}
} // namespace
