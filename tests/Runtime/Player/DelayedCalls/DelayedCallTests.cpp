// Delayed calls over a real time manager on a fake clock: passes by mode mask, frames, due
// order, scheduling and cancelling from callbacks, repeats and clean-ups.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Player/DelayedCallManager.h"
#include "Runtime/Player/Interface/PlayerLoopHooks.h"
#include "Runtime/Player/RegisterCoreClasses.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Talvex/Coroutine.h"
#include "tests/support/ConsoleCapture.h"

namespace
{
double s_Clock = 0.0;
double FakeClock()
{
    return s_Clock;
}

std::vector<std::string> s_Ran;
std::vector<std::string> s_CleanedUp;

struct Note
{
    std::string name;
};

void Record(Object*, void* userData)
{
    s_Ran.push_back(static_cast<Note*>(userData)->name);
}

void RecordOther(Object* object, void* userData)
{
    Record(object, userData);
}

void Cleanup(void* userData)
{
    s_CleanedUp.push_back(static_cast<Note*>(userData)->name);
}

class DelayedCalls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            ConsoleCapture quiet;
            RegisterCoreClasses();
            BuildClassTables();
        }
        s_Ran.clear();
        s_CleanedUp.clear();
        s_Clock = 0.0;
        time = static_cast<TimeManager*>(CreateObjectByClassId(kClassID_TimeManager, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerByIndex(ManagerContext::kTimeManager, time);
        time->SetClock(&FakeClock);
        time->ResetTime();
        calls = static_cast<DelayedCallManager*>(CreateObjectByClassId(kClassID_DelayedCallManager, 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerByIndex(ManagerContext::kDelayedCallManager, calls);
        target = CreateObjectByClassId(kClassID_TagManager, 0, kMemBaseObject, kCreateObjectDefault);
        ASSERT_EQ(target, FindObjectById(target->GetInstanceID()));
    }

    void TearDown() override
    {
        if (calls != nullptr)
            DeleteObject(calls);
        SetManagerByIndex(ManagerContext::kDelayedCallManager, nullptr);
        if (target != nullptr)
            DeleteObject(target);
        time->SetClock(nullptr);
        SetManagerByIndex(ManagerContext::kTimeManager, nullptr);
        DeleteObject(time);
    }

    // A frame as the player loop runs it, with `update` standing in for the Update pass.
    template<class F>
    void Frame(F update)
    {
        s_Clock += 0.02;
        time->Update();
        calls->RunDelayedCalls(kRunStartupFrame);
        update();
        calls->RunDelayedCalls(kRunDynamicFrameRate);   // after Update
        calls->RunDelayedCalls(kRunDynamicFrameRate);   // after LateUpdate
        calls->RunDelayedCalls(kEndOfFrame);
    }
    void Frame()
    {
        Frame([] {});
    }

    void Schedule(Note& note, int mask, float delay = 0.0f, float repeat = 0.0f)
    {
        calls->ScheduleDelayedCall(&Record, target->GetInstanceID(), &note, &Cleanup, mask, delay, repeat);
    }

    TimeManager* time = nullptr;
    DelayedCallManager* calls = nullptr;
    Object* target = nullptr;
};

TEST_F(DelayedCalls, ZeroDelayRunsAfterThisUpdateOrNextFrameWithMask8)
{
    Note now{"now"}, next{"next"};
    Frame();
    Frame([&] {
        Schedule(now, kRunFixedFrameRate | kRunDynamicFrameRate);
        Schedule(next, kRunDynamicFrameRate | kWaitForNextFrame);
    });
    EXPECT_EQ((std::vector<std::string>{"now"}), s_Ran);
    Frame();
    EXPECT_EQ((std::vector<std::string>{"now", "next"}), s_Ran);
    // Each one-shot call's clean-up runs once, after it ran.
    EXPECT_EQ((std::vector<std::string>{"now", "next"}), s_CleanedUp);
    EXPECT_EQ(0, calls->GetCallCount());
}

namespace
{
DelayedCallManager* s_Manager;
int s_TargetID;
Note s_Later{"scheduled by a callback"};
Note s_Victim{"cancelled"};

void ScheduleAnother(Object*, void*)
{
    s_Ran.push_back("scheduler");
    s_Manager->ScheduleDelayedCall(&Record, s_TargetID, &s_Later, &Cleanup, kRunDynamicFrameRate, 0.0f, 0.0f);
}

void CancelVictim(Object*, void*)
{
    s_Ran.push_back("canceller");
    s_Manager->CancelDelayedCalls(s_TargetID, &Record, [](void* userData, void*) { return userData == &s_Victim; }, nullptr);
}
} // namespace

TEST_F(DelayedCalls, CallScheduledByACallbackWaitsForTheNextPass)
{
    s_Manager = calls;
    s_TargetID = target->GetInstanceID();
    Frame();
    calls->ScheduleDelayedCall(&ScheduleAnother, target->GetInstanceID(), nullptr, nullptr, kRunDynamicFrameRate, 0.0f, 0.0f);
    calls->RunDelayedCalls(kRunDynamicFrameRate);
    EXPECT_EQ((std::vector<std::string>{"scheduler"}), s_Ran);
    calls->RunDelayedCalls(kRunDynamicFrameRate);
    EXPECT_EQ((std::vector<std::string>{"scheduler", "scheduled by a callback"}), s_Ran);
}

TEST_F(DelayedCalls, EqualDueTimesKeepTheirOrderAndCancellingTheNextSkipsIt)
{
    s_Manager = calls;
    s_TargetID = target->GetInstanceID();
    Note a{"a"}, c{"c"};
    Frame();
    Schedule(a, kRunDynamicFrameRate, 0.5f);
    calls->ScheduleDelayedCall(&CancelVictim, target->GetInstanceID(), nullptr, nullptr, kRunDynamicFrameRate, 0.5f, 0.0f);
    Schedule(s_Victim, kRunDynamicFrameRate, 0.5f);
    Schedule(c, kRunDynamicFrameRate, 0.5f);
    for (int i = 0; i < 30; ++i)
        Frame();
    EXPECT_EQ((std::vector<std::string>{"a", "canceller", "c"}), s_Ran);
    // The cancelled call's clean-up ran (once), its callback never.
    EXPECT_EQ((std::vector<std::string>{"a", "cancelled", "c"}), s_CleanedUp);
}

TEST_F(DelayedCalls, CallsScheduledLaterTakeTheirPlacesAmongWaitingOnes)
{
    Note a{"a"}, b{"b"}, c{"c"}, d{"d"}, e{"e"};
    Frame();
    Schedule(a, kRunDynamicFrameRate, 0.10f);
    Schedule(b, kRunDynamicFrameRate, 0.50f);
    Frame();
    // Due before, between and before again the two waiting ones, scheduled out of due order.
    Schedule(c, kRunDynamicFrameRate, 0.04f);
    Schedule(d, kRunDynamicFrameRate, 0.30f);
    Schedule(e, kRunDynamicFrameRate, 0.02f);
    for (int i = 0; i < 30; ++i)
        Frame();
    EXPECT_EQ((std::vector<std::string>{"e", "c", "a", "d", "b"}), s_Ran);
    EXPECT_EQ(0, calls->GetCallCount());
}

TEST_F(DelayedCalls, RepeatingEveryFrameUntilTheObjectGoes)
{
    Note tick{"tick"};
    Frame();
    Schedule(tick, kRunDynamicFrameRate | kWaitForNextFrame, 0.0f, -1.0f);
    for (int i = 0; i < 4; ++i)
        Frame();
    EXPECT_EQ(4u, s_Ran.size());
    EXPECT_TRUE(s_CleanedUp.empty());

    DeleteObject(target);
    target = nullptr;
    Frame();
    Frame();
    EXPECT_EQ(4u, s_Ran.size());
    EXPECT_EQ((std::vector<std::string>{"tick"}), s_CleanedUp);
    EXPECT_EQ(0, calls->GetCallCount());
}

// Repeats that overtake each other, or one that moves past a call not yet due: the pass sees
// the order break and the list is put back in order, or the calls behind would wait for the
// slow repeat.
TEST_F(DelayedCalls, RepeatsThatOvertakeTheCallsBehindThemTakeTheirPlaces)
{
    struct Case
    {
        bool withFast;
        std::vector<std::string> ran;
    };
    const Case cases[] = {
        {true, {"slow", "fast", "later", "fast", "fast", "fast", "fast"}},
        {false, {"slow", "later"}},
    };
    for (const Case& c : cases)
    {
        Note slow{"slow"}, fast{"fast"}, later{"later"};
        s_Ran.clear();
        Frame();
        const double start = s_Clock;
        Schedule(slow, kRunDynamicFrameRate, 0.01f, 1.0f);
        if (c.withFast)
            Schedule(fast, kRunDynamicFrameRate, 0.01f, 0.1f);
        Schedule(later, kRunDynamicFrameRate, 0.05f);
        while (s_Clock < start + 0.48)
            Frame();
        EXPECT_EQ(c.ran, s_Ran) << (c.withFast ? "with" : "without") << " the fast repeat";
        calls->CancelDelayedCalls(target->GetInstanceID(), &Record, nullptr, nullptr);
        EXPECT_EQ(0, calls->GetCallCount());
    }
}

TEST_F(DelayedCalls, PassesRunOnlyTheirModesAndLaterCallsWait)
{
    Note fixed{"fixed"}, late{"late"}, end{"end"};
    Frame();
    Schedule(fixed, kRunFixedFrameRate);
    Schedule(late, kRunDynamicFrameRate, 1.0f);
    Schedule(end, kEndOfFrame);
    calls->RunDelayedCalls(kRunDynamicFrameRate);
    EXPECT_TRUE(s_Ran.empty());
    calls->RunDelayedCalls(kRunFixedFrameRate);
    calls->RunDelayedCalls(kEndOfFrame);
    EXPECT_EQ((std::vector<std::string>{"fixed", "end"}), s_Ran);
    for (int i = 0; i < 60; ++i)
        Frame();
    EXPECT_EQ((std::vector<std::string>{"fixed", "end", "late"}), s_Ran);
}

TEST_F(DelayedCalls, CancelForCallbacksAndDestroyRunEachCleanupOnce)
{
    Note a{"a"}, b{"b"}, other{"other"};
    Frame();
    Schedule(a, kRunDynamicFrameRate, 5.0f);
    calls->ScheduleDelayedCall(&ScheduleAnother, target->GetInstanceID(), &b, &Cleanup, kRunDynamicFrameRate, 5.0f, 0.0f);
    calls->ScheduleDelayedCall(&RecordOther, target->GetInstanceID(), &other, &Cleanup, kRunDynamicFrameRate, 9.0f, 0.0f);
    calls->CancelDelayedCallsForCallbacks(target->GetInstanceID(), &Record, &ScheduleAnother);
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), s_CleanedUp);
    EXPECT_EQ(1, calls->GetCallCount());
    // The rest are cleaned up when the manager goes, never run.
    DeleteObject(calls);
    calls = nullptr;
    EXPECT_EQ((std::vector<std::string>{"a", "b", "other"}), s_CleanedUp);
    EXPECT_TRUE(s_Ran.empty());
}
} // namespace

namespace
{
Object* s_Vouched = nullptr;
Object* s_ReceivedBy = nullptr;

Object* VouchedObject(void*)
{
    return s_Vouched;
}

void RecordReceiver(Object* object, void* userData)
{
    s_ReceivedBy = object;
    Record(object, userData);
}
} // namespace

TEST_F(DelayedCalls, AVouchedLiveObjectStandsInForTheLookUpUntilItIsWithdrawn)
{
    // While the scheduler names the object, the call gets it as the look-up would have.
    Note named{"named"};
    s_Vouched = target;
    s_ReceivedBy = nullptr;
    calls->ScheduleDelayedCall(&RecordReceiver, target->GetInstanceID(), &named, &Cleanup, kRunDynamicFrameRate, 0.0f, 0.0f, &VouchedObject);
    Frame();
    EXPECT_EQ(target, s_ReceivedBy);
    EXPECT_EQ((std::vector<std::string>{"named"}), s_Ran);
    EXPECT_EQ((std::vector<std::string>{"named"}), s_CleanedUp);

    // Once it names none, the instance ID decides: a gone object gets only the clean-up.
    Note withdrawn{"withdrawn"};
    s_Vouched = nullptr;
    calls->ScheduleDelayedCall(&RecordReceiver, target->GetInstanceID(), &withdrawn, &Cleanup, kRunDynamicFrameRate, 0.0f, 0.0f, &VouchedObject);
    DeleteObject(target);
    target = nullptr;
    Frame();
    EXPECT_EQ((std::vector<std::string>{"named"}), s_Ran);
    EXPECT_EQ((std::vector<std::string>{"named", "withdrawn"}), s_CleanedUp);
    EXPECT_EQ(0, calls->GetCallCount());
}

namespace
{
Note s_Again{"again"};

// As a coroutine yielding null: runs, then waits for the next frame again with the same data.
void WaitAgain(Object*, void* userData)
{
    Record(nullptr, userData);
    s_Manager->ScheduleDelayedCall(&WaitAgain, s_TargetID, userData, &Cleanup, kRunDynamicFrameRate | kWaitForNextFrame, 0.0f, 0.0f);
}
} // namespace

TEST_F(DelayedCalls, ACallWaitingAgainFromItsCallbackTakesItsPlaceByItsNewDueTime)
{
    s_Manager = calls;
    s_TargetID = target->GetInstanceID();
    Note fixed{"fixed"};
    Frame();
    calls->ScheduleDelayedCall(&WaitAgain, s_TargetID, &s_Again, &Cleanup, kRunDynamicFrameRate | kWaitForNextFrame, 0.0f, 0.0f);
    Schedule(fixed, kRunFixedFrameRate);
    // Waiting again, it runs once a frame, not in the frame's second pass.
    Frame();
    EXPECT_EQ((std::vector<std::string>{"again"}), s_Ran);
    EXPECT_EQ(2, calls->GetCallCount());
    // It is now due later than the call it ran before: a pass running both runs that one first.
    s_Clock += 0.02;
    time->Update();
    calls->RunDelayedCalls(kRunFixedFrameRate | kRunDynamicFrameRate);
    EXPECT_EQ((std::vector<std::string>{"again", "fixed", "again"}), s_Ran);
    // Every run dropped its own wait; cancelling drops the one left.
    EXPECT_EQ((std::vector<std::string>{"again", "fixed", "again"}), s_CleanedUp);
    calls->CancelDelayedCalls(s_TargetID, &WaitAgain, nullptr, nullptr);
    EXPECT_EQ((std::vector<std::string>{"again", "fixed", "again", "again"}), s_CleanedUp);
    EXPECT_EQ(0, calls->GetCallCount());
}

namespace
{
void RunNestedPass(Object*, void*)
{
    s_Ran.push_back("nested");
    s_Manager->RunDelayedCalls(kRunDynamicFrameRate);
}
} // namespace

TEST_F(DelayedCalls, ARepeatMovedByANestedPassTakesItsPlaceWhenTheOuterPassEnds)
{
    s_Manager = calls;
    s_TargetID = target->GetInstanceID();
    Note repeat{"repeat"}, between{"between"};
    auto step = [&](int mask) {
        s_Clock += 0.02;
        time->Update();
        calls->RunDelayedCalls(mask);
    };
    step(0);
    // Both due at once; the repeat then moves past the one-shot call due between.
    Schedule(repeat, kRunDynamicFrameRate, 0.1f, 0.4f);
    calls->ScheduleDelayedCall(&RunNestedPass, s_TargetID, nullptr, nullptr, kEndOfFrame, 0.1f, 0.0f);
    Schedule(between, kRunDynamicFrameRate, 0.2f);
    for (int i = 0; i < 7; ++i)
        step(kEndOfFrame);
    EXPECT_EQ((std::vector<std::string>{"nested", "repeat"}), s_Ran);
    for (int i = 0; i < 8; ++i)
        step(kRunDynamicFrameRate);
    EXPECT_EQ((std::vector<std::string>{"nested", "repeat", "between"}), s_Ran);
    calls->CancelDelayedCalls(s_TargetID, &Record, nullptr, nullptr);
}

// A coroutine's one-frame wait (yield null) as the step parks it: due after the next frame's
// Update, not in this frame's passes; cancelled with ContinueCoroutine as every coroutine wait
// is, dropping the wait's reference; with no manager loaded the reference is dropped at once.
TEST_F(DelayedCalls, ACoroutinesOneFrameWaitHoldsItsReferenceUntilDroppedAndWithoutAManagerDropsItAtOnce)
{
    Coroutine record{};
    record.heldByManaged = 1;   // the test owns the record: a release to zero does not free it
    record.referenceCount = 2;  // the creator's and the wait's
    const int id = target->GetInstanceID();
    Frame();
    DelayedCallManager::ScheduleCoroutineNextFrame(id, &record);
    calls->RunDelayedCalls(kRunDynamicFrameRate);
    EXPECT_EQ(1, calls->GetCallCount());
    EXPECT_EQ(2, record.referenceCount);
    calls->CancelDelayedCalls(id, &ContinueCoroutine, nullptr, nullptr);
    EXPECT_EQ(0, calls->GetCallCount());
    EXPECT_EQ(1, record.referenceCount);

    record.referenceCount = 2;
    SetManagerByIndex(ManagerContext::kDelayedCallManager, nullptr);
    DelayedCallManager::ScheduleCoroutineNextFrame(id, &record);
    SetManagerByIndex(ManagerContext::kDelayedCallManager, calls);
    EXPECT_EQ(1, record.referenceCount);
    EXPECT_EQ(0, calls->GetCallCount());
}

namespace
{
bool DelayedCallPassesIdle()
{
    return GetIdlePlayerLoopHooks().runDelayedCalls != nullptr;
}
} // namespace

// The frame skips its delayed-call passes while no manager holds a call: the mark comes with
// the first pass that finds none, goes with the first call of any manager, and comes back
// once the last call has run, been cancelled or gone with its manager.
TEST_F(DelayedCalls, PassesAreMarkedIdleWhileNoManagerHoldsACall)
{
    Frame();
    EXPECT_TRUE(DelayedCallPassesIdle());
    Note once{"once"}, elsewhere{"elsewhere"}, cancelled{"cancelled"}, orphan{"orphan"};
    Schedule(once, kRunDynamicFrameRate);
    EXPECT_FALSE(DelayedCallPassesIdle());

    // Another manager emptied by its pass leaves the passes busy while this one holds a call.
    DelayedCallManager* other = static_cast<DelayedCallManager*>(CreateObjectByClassId(kClassID_DelayedCallManager, 0, kMemBaseObject, kCreateObjectDefault));
    other->ScheduleDelayedCall(&Record, target->GetInstanceID(), &elsewhere, &Cleanup, kRunDynamicFrameRate, 0.0f, 0.0f);
    other->RunDelayedCalls(kRunDynamicFrameRate);
    EXPECT_EQ((std::vector<std::string>{"elsewhere"}), s_Ran);
    EXPECT_FALSE(DelayedCallPassesIdle());

    Frame();
    EXPECT_EQ((std::vector<std::string>{"elsewhere", "once"}), s_Ran);
    EXPECT_TRUE(DelayedCallPassesIdle());

    Schedule(cancelled, kRunDynamicFrameRate, 5.0f);
    EXPECT_FALSE(DelayedCallPassesIdle());
    calls->CancelDelayedCalls(target->GetInstanceID(), &Record, nullptr, nullptr);
    EXPECT_TRUE(DelayedCallPassesIdle());

    // A manager destroyed with a call waiting counts off too.
    other->ScheduleDelayedCall(&Record, target->GetInstanceID(), &orphan, &Cleanup, kRunDynamicFrameRate, 5.0f, 0.0f);
    EXPECT_FALSE(DelayedCallPassesIdle());
    DeleteObject(other);
    EXPECT_TRUE(DelayedCallPassesIdle());
    EXPECT_EQ((std::vector<std::string>{"elsewhere", "once", "cancelled", "orphan"}), s_CleanedUp);
}
