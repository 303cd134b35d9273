#include <gtest/gtest.h>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <sched.h>
#include <vector>
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "platform/ios/PlatformInfo.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
// One item per job: the job counts its runs and returns a value derived from its input.
struct Item
{
    std::atomic<int> runs{0};
    intptr_t input = 0;
    void* result = nullptr;
    bool ranOnSubmitter = false;
    ThreadId submitter;
};

void* CountRun(void* data)
{
    Item* item = static_cast<Item*>(data);
    item->runs++;
    return reinterpret_cast<void*>(item->input * 3 + 1);
}

void* SleepBriefly(void* data)
{
    Thread::Sleep(0.0002);
    return CountRun(data);
}

void* NoteThread(void* data)
{
    Item* item = static_cast<Item*>(data);
    item->ranOnSubmitter = Thread::EqualThreadID(item->submitter, Thread::GetCurrentThreadID());
    return CountRun(data);
}

// Runs a group of jobCount jobs (begun for `announced` jobs, at least as many) and checks that
// every job ran once and every result slot was filled.
void RunGroupAndCheck(JobScheduler& scheduler, int jobCount, JobFunction function, int announced = -1)
{
    std::vector<Item> items(jobCount);
    int group = scheduler.BeginGroup(announced < 0 ? jobCount : announced);
    ASSERT_GE(group, 0);
    for (int i = 0; i < jobCount; ++i)
    {
        items[i].input = i;
        // Every third job discards its result.
        void** slot = i % 3 == 0 ? nullptr : &items[i].result;
        ASSERT_TRUE(scheduler.SubmitJob(group, function, &items[i], slot));
    }
    scheduler.WaitForGroup(group);
    for (int i = 0; i < jobCount; ++i)
    {
        ASSERT_EQ(1, items[i].runs.load()) << "job " << i;
        void* expected = i % 3 == 0 ? nullptr : reinterpret_cast<void*>(intptr_t(i) * 3 + 1);
        ASSERT_EQ(expected, items[i].result) << "job " << i;
    }
}
}

class JobSchedulerWorkers : public testing::TestWithParam<int>
{
};

TEST_P(JobSchedulerWorkers, RunsEveryJobOnceAndDeliversResults)
{
    ConsoleCapture capture;
    JobScheduler scheduler(GetParam(), 16, -1);
    EXPECT_EQ(GetParam(), scheduler.GetWorkerCount());
    for (int round = 0; round < 20; ++round)
        RunGroupAndCheck(scheduler, 1000, &CountRun);
    RunGroupAndCheck(scheduler, 50, &SleepBriefly);
    EXPECT_EQ("", capture.Text());
}

TEST_P(JobSchedulerWorkers, LargeAndPartlyFilledGroups)
{
    // Groups submitted in one fast run, filled to the announced count or short of it (the
    // last jobs then wait for no further submission).
    JobScheduler scheduler(GetParam(), 16, -1);
    const int cases[][2] = {{10000, 10000}, {5000, 10000}, {4097, 5000}, {37, 4096}, {3, 300}};
    for (int round = 0; round < 3; ++round)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c[0] << " of " << c[1] << " jobs");
            RunGroupAndCheck(scheduler, c[0], &CountRun, c[1]);
        }
    }
}

TEST_P(JobSchedulerWorkers, EmptyGroupReturnsAndFreesItsSlot)
{
    JobScheduler scheduler(GetParam(), 16, -1);
    for (int i = 0; i < 40; ++i)
    {
        int group = scheduler.BeginGroup(0);
        ASSERT_GE(group, 0);
        scheduler.WaitForGroup(group);
    }
    // All slots are free again.
    std::vector<int> groups;
    for (int i = 0; i < 16; ++i)
        groups.push_back(scheduler.BeginGroup(1));
    for (int group : groups)
    {
        ASSERT_GE(group, 0);
        scheduler.WaitForGroup(group);
    }
}

TEST_P(JobSchedulerWorkers, GroupsFromSeveralThreadsAtOnce)
{
    JobScheduler scheduler(GetParam(), 16, -1);
    struct Submitter
    {
        JobScheduler* scheduler;
        std::atomic<int> failures{0};
    } submitter = {&scheduler};
    const int kThreads = 3;
    Thread threads[kThreads];
    for (Thread& thread : threads)
    {
        ASSERT_TRUE(thread.Run([](void* data) -> void* {
            Submitter* s = static_cast<Submitter*>(data);
            for (int round = 0; round < 100; ++round)
            {
                RunGroupAndCheck(*s->scheduler, 1 + round % 37, &CountRun);
                if (testing::Test::HasFailure())
                {
                    s->failures++;
                    break;
                }
            }
            return nullptr;
        }, &submitter));
    }
    for (Thread& thread : threads)
        thread.WaitForExit();
    EXPECT_EQ(0, submitter.failures.load());
}

TEST_P(JobSchedulerWorkers, JobsSubmittedTogetherRunOnceEach)
{
    // Runs of jobs that share one counter, between single jobs of the same group (before, after,
    // and none), and runs that fill the group to its announced count: each job runs once.
    JobScheduler scheduler(GetParam(), 16, -1);
    const int cases[][3] = {{0, 5, 0}, {1, 4, 1}, {3, 100, 0}, {0, 1, 7}, {70, 200, 30}, {2, 0, 2}};
    for (int round = 0; round < 20; ++round)
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c[0] << " + " << c[1] << " + " << c[2] << " jobs");
            const int total = c[0] + c[1] + c[2];
            Item shared;
            std::vector<Item> singles(size_t(c[0] + c[2]));
            int group = scheduler.BeginGroup(total);
            ASSERT_GE(group, 0);
            for (int i = 0; i < c[0]; ++i)
                ASSERT_TRUE(scheduler.SubmitJob(group, &CountRun, &singles[size_t(i)], nullptr));
            ASSERT_TRUE(scheduler.SubmitJobs(group, &CountRun, &shared, c[1]));
            for (int i = c[0]; i < c[0] + c[2]; ++i)
                ASSERT_TRUE(scheduler.SubmitJob(group, &CountRun, &singles[size_t(i)], &singles[size_t(i)].result));
            scheduler.WaitForGroup(group);
            ASSERT_EQ(c[1], shared.runs.load());
            for (const Item& single : singles)
                ASSERT_EQ(1, single.runs.load());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pool, JobSchedulerWorkers, testing::Values(0, 1, 3));

TEST(JobScheduler, WithoutWorkersJobsRunAtSubmission)
{
    JobScheduler scheduler(0, 16, -1);
    EXPECT_EQ(0, scheduler.GetWorkerCount());
    Item item;
    item.input = 4;
    item.submitter = Thread::GetCurrentThreadID();
    int group = scheduler.BeginGroup(1);
    ASSERT_TRUE(scheduler.SubmitJob(group, &NoteThread, &item, &item.result));
    EXPECT_EQ(1, item.runs.load());
    EXPECT_TRUE(item.ranOnSubmitter);
    EXPECT_EQ(reinterpret_cast<void*>(13), item.result);
    scheduler.WaitForGroup(group);
    EXPECT_EQ(1, item.runs.load());
}

TEST(JobScheduler, WorkerCountForProcessors)
{
    const int cases[][2] = {{1, 0}, {0, 0}, {-4, 0}, {2, 1}, {8, 7}, {129, 128}, {200, 128}};
    for (const auto& c : cases)
        EXPECT_EQ(c[1], JobSchedulerWorkerCountForProcessors(c[0])) << c[0] << " processors";
}

TEST(JobScheduler, SingletonLifetime)
{
    EXPECT_EQ(nullptr, GetJobScheduler());
    CreateJobScheduler();
    ASSERT_NE(nullptr, GetJobScheduler());
    EXPECT_EQ(JobSchedulerWorkerCountForProcessors(GetProcessorCount()), GetJobScheduler()->GetWorkerCount());
    EXPECT_EQ(16, GetJobScheduler()->GetGroupCount());
    RunGroupAndCheck(*GetJobScheduler(), 100, &CountRun);
    DestroyJobScheduler();
    EXPECT_EQ(nullptr, GetJobScheduler());
    DestroyJobScheduler(); // harmless when absent
}

TEST(JobScheduler, SubmittingPastTheAnnouncedCountIsRefused)
{
    ConsoleCapture capture;
    JobScheduler scheduler(2, 16, -1);
    Item items[3];
    int group = scheduler.BeginGroup(2);
    ASSERT_GE(group, 0);
    EXPECT_TRUE(scheduler.SubmitJob(group, &CountRun, &items[0], nullptr));
    EXPECT_TRUE(scheduler.SubmitJob(group, &CountRun, &items[1], nullptr));
    EXPECT_FALSE(scheduler.SubmitJob(group, &CountRun, &items[2], nullptr));
    EXPECT_TRUE(capture.Contains("JobScheduler: job group " + std::to_string(group) +
                                 " already holds the 2 jobs it was begun with")) << capture.Text();
    scheduler.WaitForGroup(group);
    EXPECT_EQ(1, items[0].runs.load());
    EXPECT_EQ(1, items[1].runs.load());
    EXPECT_EQ(0, items[2].runs.load());

    // A group begun for no jobs takes none.
    capture.Clear();
    group = scheduler.BeginGroup(0);
    EXPECT_FALSE(scheduler.SubmitJob(group, &CountRun, &items[2], nullptr));
    EXPECT_TRUE(capture.Contains("already holds the 0 jobs it was begun with")) << capture.Text();
    scheduler.WaitForGroup(group);
    EXPECT_EQ(0, items[2].runs.load());

    // A group announced at exactly one array step is filled to its last record, no further.
    group = scheduler.BeginGroup(256);
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(scheduler.SubmitJob(group, &CountRun, &items[0], nullptr));
    EXPECT_FALSE(scheduler.SubmitJob(group, &CountRun, &items[0], nullptr));
    scheduler.WaitForGroup(group);
    EXPECT_EQ(257, items[0].runs.load());
}

TEST(JobScheduler, JobsSubmittedTogetherAreRefusedAsAWhole)
{
    ConsoleCapture capture;
    JobScheduler scheduler(2, 16, -1);
    Item item;
    int group = scheduler.BeginGroup(4);
    ASSERT_GE(group, 0);
    ASSERT_TRUE(scheduler.SubmitJob(group, &CountRun, &item, nullptr));
    EXPECT_FALSE(scheduler.SubmitJobs(group, &CountRun, &item, 4));
    EXPECT_TRUE(capture.Contains("JobScheduler: job group " + std::to_string(group) + " has room for 3 more jobs, not 4"))
        << capture.Text();
    capture.Clear();
    EXPECT_FALSE(scheduler.SubmitJobs(group, &CountRun, &item, -1));
    EXPECT_TRUE(capture.Contains("JobScheduler: invalid job count -1")) << capture.Text();
    EXPECT_TRUE(scheduler.SubmitJobs(group, &CountRun, &item, 3)); // exactly the room left
    scheduler.WaitForGroup(group);
    EXPECT_EQ(4, item.runs.load());

    // Groups that are not begun (or no longer open), and identifiers of no group.
    for (int bad : {group, 5, -1, 16})
    {
        capture.Clear();
        EXPECT_FALSE(scheduler.SubmitJobs(bad, &CountRun, &item, 2)) << bad;
        EXPECT_TRUE(capture.Contains("is not begun") || capture.Contains("Invalid job group ID")) << capture.Text();
    }
    EXPECT_EQ(4, item.runs.load());

    // Without workers they run at once, however many the group could hold.
    JobScheduler inlineScheduler(0, 4, -1);
    EXPECT_TRUE(inlineScheduler.SubmitJobs(0, &CountRun, &item, 3));
    EXPECT_EQ(7, item.runs.load());
}

TEST(JobScheduler, SeventeenthGroupIsRefused)
{
    ConsoleCapture capture;
    JobScheduler scheduler(1, 16, -1);
    std::vector<int> groups;
    for (int i = 0; i < 16; ++i)
    {
        groups.push_back(scheduler.BeginGroup(4));
        EXPECT_EQ(i, groups.back());
    }
    EXPECT_EQ("", capture.Text());
    EXPECT_EQ(-1, scheduler.BeginGroup(4));
    EXPECT_TRUE(capture.Contains("JobScheduler: too many job groups")) << capture.Text();

    // Jobs for the refused group do not run; waiting on it returns at once.
    capture.Clear();
    Item item;
    EXPECT_FALSE(scheduler.SubmitJob(-1, &CountRun, &item, nullptr));
    scheduler.WaitForGroup(-1);
    EXPECT_EQ(0, item.runs.load());
    EXPECT_TRUE(capture.Contains("Invalid job group ID")) << capture.Text();

    for (int group : groups)
        scheduler.WaitForGroup(group);
    int group = scheduler.BeginGroup(1);
    EXPECT_GE(group, 0);
    scheduler.WaitForGroup(group);
}

TEST(JobScheduler, InvalidGroupIdentifiers)
{
    JobScheduler scheduler(2, 16, -1);
    const int invalid[] = {-1, 16, 1000};
    for (int group : invalid)
    {
        ConsoleCapture capture;
        Item item;
        EXPECT_FALSE(scheduler.SubmitJob(group, &CountRun, &item, nullptr));
        scheduler.WaitForGroup(group);
        EXPECT_EQ(0, item.runs.load());
        const std::string& text = capture.Text();
        size_t first = text.find("Invalid job group ID");
        ASSERT_NE(std::string::npos, first) << text;
        EXPECT_NE(std::string::npos, text.find("Invalid job group ID", first + 1)) << text;
    }
}

TEST(JobScheduler, GroupThatWasNotBegun)
{
    ConsoleCapture capture;
    JobScheduler scheduler(2, 16, -1);
    Item item;
    EXPECT_FALSE(scheduler.SubmitJob(3, &CountRun, &item, nullptr));
    scheduler.WaitForGroup(3); // must not wait for a signal that never comes
    EXPECT_EQ(0, item.runs.load());
    EXPECT_TRUE(capture.Contains("JobScheduler: job group 3 is not begun")) << capture.Text();

    // Submitting to a group that was waited for, or waiting twice, is refused the same way,
    // and the slot stays usable.
    int group = scheduler.BeginGroup(1);
    ASSERT_TRUE(scheduler.SubmitJob(group, &CountRun, &item, nullptr));
    scheduler.WaitForGroup(group);
    capture.Clear();
    EXPECT_FALSE(scheduler.SubmitJob(group, &CountRun, &item, nullptr));
    EXPECT_TRUE(capture.Contains("JobScheduler: job group " + std::to_string(group) + " is not begun"))
        << capture.Text();
    capture.Clear();
    scheduler.WaitForGroup(group);
    EXPECT_TRUE(capture.Contains("is not begun")) << capture.Text();
    EXPECT_EQ(1, item.runs.load());
    RunGroupAndCheck(scheduler, 10, &CountRun);
}

TEST(JobScheduler, NegativeJobCountIsRefused)
{
    ConsoleCapture capture;
    JobScheduler scheduler(1, 16, -1);
    EXPECT_EQ(-1, scheduler.BeginGroup(-5));
    EXPECT_TRUE(capture.Contains("JobScheduler: invalid job count -5")) << capture.Text();
}

TEST(JobScheduler, JobArraysGrowInStepsAndAreKept)
{
    JobScheduler scheduler(0, 16, -1);
    int group = scheduler.BeginGroup(1);
    ASSERT_EQ(0, group);
    EXPECT_EQ(256, scheduler.GetJobCapacity(group));
    scheduler.WaitForGroup(group);

    group = scheduler.BeginGroup(257);
    ASSERT_EQ(0, group);
    EXPECT_EQ(512, scheduler.GetJobCapacity(group));
    scheduler.WaitForGroup(group);

    group = scheduler.BeginGroup(3);
    ASSERT_EQ(0, group);
    EXPECT_EQ(512, scheduler.GetJobCapacity(group));
    EXPECT_EQ(0, scheduler.GetJobCapacity(1)); // untouched slot
    scheduler.WaitForGroup(group);
}

namespace
{
struct Gate
{
    std::atomic<bool> open{false};
    std::atomic<int> blocked{0};
    std::atomic<int> finished{0};
};

void* WaitAtGate(void* data)
{
    Gate* gate = static_cast<Gate*>(data);
    gate->blocked++;
    while (!gate->open)
        sched_yield();
    gate->finished++;
    return nullptr;
}
}

TEST(JobScheduler, WaitingForOneGroupWhileAnotherRuns)
{
    // Both workers are held by the first group; the second must be finished by its waiter.
    JobScheduler scheduler(2, 16, -1);
    Gate gate;
    int slow = scheduler.BeginGroup(2);
    ASSERT_TRUE(scheduler.SubmitJob(slow, &WaitAtGate, &gate, nullptr));
    ASSERT_TRUE(scheduler.SubmitJob(slow, &WaitAtGate, &gate, nullptr));
    while (gate.blocked < 2)
        sched_yield();

    std::vector<Item> items(300);
    int fast = scheduler.BeginGroup(int(items.size()));
    ASSERT_NE(slow, fast);
    for (Item& item : items)
    {
        item.submitter = Thread::GetCurrentThreadID();
        ASSERT_TRUE(scheduler.SubmitJob(fast, &NoteThread, &item, &item.result));
    }
    scheduler.WaitForGroup(fast);
    for (Item& item : items)
    {
        EXPECT_EQ(1, item.runs.load());
        EXPECT_TRUE(item.ranOnSubmitter);
    }
    EXPECT_EQ(0, gate.finished.load());

    gate.open = true;
    scheduler.WaitForGroup(slow);
    EXPECT_EQ(2, gate.finished.load());
    RunGroupAndCheck(scheduler, 500, &CountRun);
}

namespace
{
// A job that waits (at most a few seconds) until `expected` jobs run at once.
struct Meeting
{
    std::atomic<int> arrived{0};
    std::atomic<int> met{0};
    int expected = 0;
};

void* MeetTheOthers(void* data)
{
    Meeting* meeting = static_cast<Meeting*>(data);
    meeting->arrived++;
    for (int i = 0; i < 500 && meeting->arrived.load() < meeting->expected; ++i)
        Thread::Sleep(0.01);
    if (meeting->arrived.load() >= meeting->expected)
        meeting->met++;
    return nullptr;
}
}

TEST(JobScheduler, SleepingWorkersAreAllWokenForAGroup)
{
    // The submitter wakes one sleeper and each woken worker the next: every worker must join,
    // whether the jobs come before the waiter or while it waits.
    JobScheduler scheduler(3, 16, -1);
    for (int round = 0; round < 2; ++round)
    {
        Thread::Sleep(0.02); // the workers stop watching for work and sleep
        Meeting meeting;
        meeting.expected = round == 0 ? 4 : 3;
        int group = scheduler.BeginGroup(meeting.expected);
        ASSERT_GE(group, 0);
        for (int i = 0; i < meeting.expected; ++i)
            ASSERT_TRUE(scheduler.SubmitJob(group, &MeetTheOthers, &meeting, nullptr));
        if (round == 1)
        {
            // Three jobs for three workers, the waiter not taking any.
            for (int i = 0; i < 500 && meeting.arrived.load() < 3; ++i)
                Thread::Sleep(0.01);
        }
        scheduler.WaitForGroup(group);
        EXPECT_EQ(meeting.expected, meeting.met.load()) << "round " << round;
    }
}

TEST(JobScheduler, WatchingWorkerWakesTheSleepersForAGroup)
{
    // Right after a job, its worker watches for more while the others sleep. The submitter then
    // leaves the wake-ups to the watching worker, which must wake the sleepers in turn: three
    // jobs that only end once they run at once, the waiter taking none.
    JobScheduler scheduler(3, 16, -1);
    for (int round = 0; round < 5; ++round)
    {
        Thread::Sleep(0.02); // every worker sleeps
        Item first;
        int group = scheduler.BeginGroup(1);
        ASSERT_GE(group, 0);
        ASSERT_TRUE(scheduler.SubmitJob(group, &CountRun, &first, nullptr));
        for (int i = 0; i < 500000 && first.runs.load() == 0; ++i)
            sched_yield();
        scheduler.WaitForGroup(group);

        Meeting meeting;
        meeting.expected = 3;
        group = scheduler.BeginGroup(3);
        ASSERT_GE(group, 0);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(scheduler.SubmitJob(group, &MeetTheOthers, &meeting, nullptr));
        for (int i = 0; i < 500 && meeting.arrived.load() < 3; ++i)
            Thread::Sleep(0.01);
        scheduler.WaitForGroup(group);
        EXPECT_EQ(3, meeting.met.load()) << "round " << round;
    }
}

TEST(JobScheduler, WakingAheadOfJobsKeepsLaterWakeUps)
{
    // Wake-ups ahead of jobs that come soon, late, or never (twice over) must leave the counts
    // of sleepers and woken workers right: each group is joined by all three workers while the
    // waiter takes none of its jobs, which only works when the sleepers are woken for it.
    JobScheduler scheduler(3, 16, -1);
    auto workersMeet = [&scheduler]() {
        Meeting meeting;
        meeting.expected = 3;
        int group = scheduler.BeginGroup(3);
        if (group < 0)
            return -1;
        for (int i = 0; i < 3; ++i)
            scheduler.SubmitJob(group, &MeetTheOthers, &meeting, nullptr);
        for (int i = 0; i < 500 && meeting.arrived.load() < 3; ++i)
            Thread::Sleep(0.01);
        scheduler.WaitForGroup(group);
        return meeting.met.load();
    };
    Thread::Sleep(0.02); // the workers sleep
    scheduler.WakeWorkersAhead();
    EXPECT_EQ(3, workersMeet()) << "jobs right after the wake-ups";
    Thread::Sleep(0.02);
    scheduler.WakeWorkersAhead();
    Thread::Sleep(0.02); // the woken workers went back to sleep
    EXPECT_EQ(3, workersMeet()) << "jobs after the woken workers slept again";
    Thread::Sleep(0.02);
    scheduler.WakeWorkersAhead();
    scheduler.WakeWorkersAhead();
    Thread::Sleep(0.02);
    EXPECT_EQ(3, workersMeet()) << "after wake-ups without jobs";

    JobScheduler inlineScheduler(0, 4, -1);
    inlineScheduler.WakeWorkersAhead(); // nothing to wake
    RunGroupAndCheck(inlineScheduler, 5, &CountRun);
}

TEST(JobScheduler, JobsSubmittedTogetherWakeEverySleeper)
{
    // Three jobs together for three sleeping workers, the waiter taking none: the one sleeper
    // woken at submission must wake the others.
    JobScheduler scheduler(3, 16, -1);
    for (int round = 0; round < 3; ++round)
    {
        Thread::Sleep(0.02); // the workers stop watching for work and sleep
        Meeting meeting;
        meeting.expected = 3;
        int group = scheduler.BeginGroup(3);
        ASSERT_GE(group, 0);
        ASSERT_TRUE(scheduler.SubmitJobs(group, &MeetTheOthers, &meeting, 3));
        for (int i = 0; i < 500 && meeting.arrived.load() < 3; ++i)
            Thread::Sleep(0.01);
        EXPECT_EQ(3, meeting.arrived.load()) << "round " << round << ": workers still asleep";
        scheduler.WaitForGroup(group);
        EXPECT_EQ(3, meeting.met.load()) << "round " << round;
    }
}

TEST(JobScheduler, CountsOnlyWorkersThatStarted)
{
    ConsoleCapture capture;
    Thread::SimulateCreationFailuresForTests(2);
    {
        JobScheduler scheduler(4, 16, -1);
        EXPECT_EQ(2, scheduler.GetWorkerCount());
        EXPECT_TRUE(capture.Contains("Failed to create thread 'KyrelWorker' (error:11)")) << capture.Text();
        RunGroupAndCheck(scheduler, 500, &SleepBriefly);
    }

    // No worker at all: the scheduler runs jobs inline.
    capture.Clear();
    Thread::SimulateCreationFailuresForTests(3);
    JobScheduler scheduler(3, 16, -1);
    EXPECT_EQ(0, scheduler.GetWorkerCount());
    Item item;
    item.submitter = Thread::GetCurrentThreadID();
    int group = scheduler.BeginGroup(1);
    ASSERT_TRUE(scheduler.SubmitJob(group, &NoteThread, &item, nullptr));
    EXPECT_EQ(1, item.runs.load());
    EXPECT_TRUE(item.ranOnSubmitter);
    scheduler.WaitForGroup(group);
}

TEST(JobScheduler, FailedSemaphoreWaitsLoseNoJobs)
{
    ConsoleCapture capture;
    {
        JobScheduler scheduler(2, 16, -1);
        for (int round = 0; round < 5; ++round)
        {
            Semaphore::SimulateWaitFailuresForTests(3, EINVAL);
            RunGroupAndCheck(scheduler, 60, &SleepBriefly);
        }
        Semaphore::SimulateWaitFailuresForTests(0, 0);
    } // workers joined: their reports are all in
    EXPECT_TRUE(capture.Contains("Failed to wait on a semaphore (errno:22)\n")) << capture.Text();
}

TEST(JobScheduler, InvalidGroupCountFallsBackToOne)
{
    ConsoleCapture capture;
    JobScheduler scheduler(1, 0, -1);
    EXPECT_EQ(1, scheduler.GetGroupCount());
    EXPECT_TRUE(capture.Contains("JobScheduler: invalid group count 0, using 1")) << capture.Text();
    RunGroupAndCheck(scheduler, 20, &CountRun);
}

namespace
{
struct ThreadIndexItem
{
    int index = -1;
    ThreadId thread;
};

void* NoteThreadIndex(void* data)
{
    ThreadIndexItem* item = static_cast<ThreadIndexItem*>(data);
    Thread::Sleep(0.0002);
    item->index = JobScheduler::GetCurrentThreadIndex();
    item->thread = Thread::GetCurrentThreadID();
    return nullptr;
}
} // namespace

// Jobs that keep data per thread choose their part by the thread index: 0 on the submitter,
// 1 to the worker count on the workers, one number per worker.
TEST(JobScheduler, ThreadIndexNamesTheSubmitterAndEachWorker)
{
    EXPECT_EQ(0, JobScheduler::GetCurrentThreadIndex());
    JobScheduler scheduler(3, 4, -1);
    std::vector<ThreadIndexItem> items(200);
    const int group = scheduler.BeginGroup(int(items.size()));
    for (ThreadIndexItem& item : items)
        ASSERT_TRUE(scheduler.SubmitJob(group, &NoteThreadIndex, &item, nullptr));
    scheduler.WaitForGroup(group);
    bool someOnWorkers = false;
    for (const ThreadIndexItem& item : items)
    {
        ASSERT_GE(item.index, 0);
        ASSERT_LE(item.index, scheduler.GetWorkerCount());
        someOnWorkers |= item.index > 0;
        for (const ThreadIndexItem& other : items)
            if (other.index == item.index)
            {
                ASSERT_TRUE(Thread::EqualThreadID(other.thread, item.thread)) << item.index;
            }
    }
    EXPECT_TRUE(someOnWorkers);
    EXPECT_EQ(0, JobScheduler::GetCurrentThreadIndex());
}
