// Reading objects on a real loading thread and integrating them on the main thread.
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include <sched.h>
#include "Runtime/BaseClasses/AwakeFromLoadQueue.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Persistence/LoadProgress.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Threads/Thread.h"
#include "platform/ios/PlatformInfo.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/TestClassIDs.h"
#include "tools/lib/SerializedFileWriter.h"

namespace tltest
{
class TLItem;
// Runs inside AwakeAfterThreadedLoad (on the loading thread) when set.
typedef void (*ThreadedAwakeHook)(TLItem& item);
// Runs inside AwakeAfterLoad (on the main thread) when set.
typedef void (*AwakeHook)(Object& object);

std::atomic<int> s_Constructed{0};
ThreadedAwakeHook s_ThreadedAwakeHook = nullptr;
AwakeHook s_AwakeHook = nullptr;
// Instance IDs in the order AwakeAfterLoad ran (main thread only).
std::vector<int> s_AwakeOrder;
std::vector<AwakeMode> s_AwakeModes;

void RecordAwake(Object& object, AwakeMode mode)
{
    s_AwakeOrder.push_back(object.GetInstanceID());
    s_AwakeModes.push_back(mode);
    if (s_AwakeHook != nullptr)
        s_AwakeHook(object);
}

// A value and a reference; records where and how it was awakened.
class TLItem : public Object
{
    REGISTER_CLASS(TLItem, Object, kTestClassID_ThreadedLoadingItem);
    DECLARE_OBJECT_SERIALIZE()
public:
    TLItem(MemLabel label, ObjectCreationMode mode) : Object(label, mode) { ++s_Constructed; }
    void AwakeAfterThreadedLoad() override
    {
        threadedAwakeOnMainThread = CurrentThreadIsMainThread();
        ++threadedAwakeCount;
        if (s_ThreadedAwakeHook != nullptr)
            s_ThreadedAwakeHook(*this);
    }
    void AwakeAfterLoad(AwakeMode mode) override
    {
        ++awakeCount;
        RecordAwake(*this, mode);
    }

    int32_t m_Value = 0;
    PPtr<TLItem> m_Other;
    bool threadedAwakeOnMainThread = true;
    int threadedAwakeCount = 0;
    int awakeCount = 0;
    // What a threaded-awake hook found.
    Object* hookResult = nullptr;
    Object* hookSecondResult = nullptr;
};

template<class TransferFunction>
void TLItem::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Value);
    TRANSFER(m_Other);
}
IMPLEMENT_OBJECT_SERIALIZE(TLItem)
IMPLEMENT_CLASS(TLItem)

// A global manager: the awake queue wakes managers before assets.
class TLManager : public GlobalGameManager
{
    REGISTER_CLASS(TLManager, GlobalGameManager, kTestClassID_ThreadedLoadingManager);
public:
    TLManager(MemLabel label, ObjectCreationMode mode) : GlobalGameManager(label, mode) { ++s_Constructed; }
    void AwakeAfterLoad(AwakeMode mode) override { RecordAwake(*this, mode); }
};
IMPLEMENT_CLASS(TLManager)

void YieldUntil(const std::atomic<bool>& flag)
{
    while (!flag.load())
        sched_yield();
}

// Holds the threaded read of the item with value 77 until s_HeldReadMayFinish: the loading
// thread sits inside that read (s_HeldReadStarted) while the main thread acts.
std::atomic<bool> s_HeldReadStarted;
std::atomic<bool> s_HeldReadMayFinish;
void HoldTheReadOfValue77()
{
    s_HeldReadStarted = false;
    s_HeldReadMayFinish = false;
    s_ThreadedAwakeHook = [](TLItem& item) {
        if (item.m_Value != 77)
            return;
        s_HeldReadStarted.store(true);
        YieldUntil(s_HeldReadMayFinish);
    };
}

// Runs work on an engine thread, as the preload thread does.
class LoadingThread
{
public:
    explicit LoadingThread(std::function<void()> work) : m_Work(std::move(work))
    {
        m_Thread.Run(&Entry, this, 524288);
    }
    ~LoadingThread() { Join(); }
    void Join() { m_Thread.WaitForExit(); }
    bool Finished() const { return m_Finished.load(); }

private:
    static void* Entry(void* data)
    {
        LoadingThread* self = static_cast<LoadingThread*>(data);
        self->m_Work();
        self->m_Finished.store(true);
        return nullptr;
    }
    std::function<void()> m_Work;
    std::atomic<bool> m_Finished{false};
    Thread m_Thread;
};

void RunOnLoadingThread(std::function<void()> work)
{
    LoadingThread thread(std::move(work));
    thread.Join();
}

class ThreadedLoadingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            TLItem::RegisterClass();
            TLManager::RegisterClass();
            BuildClassTables();
        }
        s_Constructed = 0;
        s_ThreadedAwakeHook = nullptr;
        s_AwakeHook = nullptr;
        s_AwakeOrder.clear();
        s_AwakeModes.clear();

        char folder[] = "/tmp/kyrel-threaded-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(folder));
        m_Folder = folder;
        SetCurrentDirectory(m_Folder);
        CreatePersistentManager();
        m_Manager = &GetPersistentManager();
    }

    void TearDown() override
    {
        // Whatever a failed test left waiting is registered, so it is deleted below.
        m_Manager->IntegrateAllThreadedObjects();
        DestroyPersistentManager();
        s_ThreadedAwakeHook = nullptr;
        s_AwakeHook = nullptr;
        std::vector<int> leftovers;
        FindAllObjectIdsOfClass(TLItem::kClassID, &leftovers, false);
        FindAllObjectIdsOfClass(TLManager::kClassID, &leftovers, false);
        for (int instanceID : leftovers)
            DeleteObject(FindObjectById(instanceID));
        ResetCurrentDirectory();
        DeleteFileOrDirectory(m_Folder);
    }

    struct ItemSpec
    {
        int32_t pathID;
        int32_t value;
        int32_t otherPathID; // a reference to an object of the same file; 0 for none
    };

    // A file of items (the bytes of each as its field list reads them) and optional
    // managers.
    void WriteFile(const std::string& name, const std::vector<ItemSpec>& items, const std::vector<int32_t>& managers = {})
    {
        SerializedFileWriter writer;
        for (const ItemSpec& item : items)
        {
            const int32_t words[3] = {item.value, 0, item.otherPathID};
            writer.AddRawObject(item.pathID, TLItem::kClassID, words, sizeof(words));
        }
        for (int32_t pathID : managers)
            writer.AddRawObject(pathID, TLManager::kClassID, nullptr, 0);
        ASSERT_TRUE(writer.WriteToFile(m_Folder + "/" + name));
    }

    int IdOf(const std::string& path, int32_t pathID) { return m_Manager->GetInstanceIdForPath(path, pathID); }
    TLItem* Waiting(int instanceID) { return static_cast<TLItem*>(m_Manager->FindThreadLoadedObject(instanceID)); }
    TLItem* Registered(int instanceID) { return static_cast<TLItem*>(FindObjectById(instanceID)); }

    std::string m_Folder;
    PersistentManager* m_Manager = nullptr;
};

TEST(LoadProgress, StepsClampAtTheTotalAndWriteTheWeightedFraction)
{
    const struct
    {
        float total;
        float doneBefore;
        float expectedDone;
        float expectedOutput;
    } cases[] = {
        {0.0f, 0.0f, 0.0f, 1.0f}, // nothing expected counts as finished
        {4.0f, 0.0f, 1.0f, 0.9f * 1.0f / 4.0f},
        {4.0f, 3.0f, 4.0f, 0.9f},
        {2.0f, 2.0f, 2.0f, 0.9f}, // more steps than expected
    };
    for (const auto& c : cases)
    {
        float output = -1.0f;
        LoadProgress progress;
        progress.output = &output;
        progress.weight = 0.9f;
        progress.total = c.total;
        progress.done = c.doneBefore;
        progress.Step();
        EXPECT_FLOAT_EQ(c.expectedDone, progress.done) << c.total << " " << c.doneBefore;
        EXPECT_FLOAT_EQ(c.expectedOutput, output) << c.total << " " << c.doneBefore;
    }
    LoadProgress silent;
    silent.total = 2.0f;
    silent.Step();
    EXPECT_FLOAT_EQ(1.0f, silent.done);
    StepLoadProgress(nullptr);
}

TEST_F(ThreadedLoadingTest, AFileReadOnTheLoadingThreadWaitsUnregisteredUntilIntegration)
{
    WriteFile("level.bytes", {{1, 10, 0}, {2, 20, 0}, {3, 30, 0}});
    std::vector<int32_t> pathIDs;
    std::vector<int32_t> instanceIDs;
    LoadProgress progress;
    int result = -1;
    RunOnLoadingThread([&] { result = m_Manager->LoadFileCompletely("level.bytes", pathIDs, instanceIDs, -1, false, &progress); });

    EXPECT_EQ(0, result);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), pathIDs);
    EXPECT_FLOAT_EQ(3.0f, progress.total);
    EXPECT_FLOAT_EQ(3.0f, progress.done);
    ASSERT_EQ(3u, instanceIDs.size());
    for (int i = 0; i < 3; ++i)
    {
        const int instanceID = instanceIDs[i];
        EXPECT_EQ(IdOf("level.bytes", pathIDs[i]), instanceID);
        EXPECT_EQ(nullptr, FindObjectById(instanceID));
        TLItem* item = Waiting(instanceID);
        ASSERT_NE(nullptr, item);
        EXPECT_EQ(10 * (i + 1), item->m_Value);
        EXPECT_EQ(instanceID, item->GetInstanceID());
        EXPECT_TRUE(item->IsPersistent());
        EXPECT_EQ(1, item->threadedAwakeCount);
        EXPECT_FALSE(item->threadedAwakeOnMainThread);
        EXPECT_EQ(0, item->awakeCount);
        EXPECT_TRUE(m_Manager->IsBeingThreadLoaded(instanceID));
    }
    EXPECT_TRUE(m_Manager->HasObjectsToIntegrate());
    // Integration is allowed only while a loading operation waits for it.
    m_Manager->IntegrateThreadedObjects(10.0);
    EXPECT_TRUE(s_AwakeOrder.empty());
    EXPECT_EQ(nullptr, FindObjectById(instanceIDs[0]));

    m_Manager->IntegrateAllThreadedObjects();
    EXPECT_FALSE(m_Manager->HasObjectsToIntegrate());
    for (int instanceID : instanceIDs)
    {
        ASSERT_NE(nullptr, Registered(instanceID));
        EXPECT_EQ(1, Registered(instanceID)->awakeCount);
        EXPECT_FALSE(m_Manager->IsBeingThreadLoaded(instanceID));
    }
    EXPECT_EQ((std::vector<AwakeMode>{kDidLoadThreaded, kDidLoadThreaded, kDidLoadThreaded}), s_AwakeModes);
    EXPECT_EQ(3, s_Constructed.load());
}

// The loading thread reads a batch and waits in AllowIntegrationAndWait; the main thread
// integrates with the given budget, one frame after another.
struct SliceRun
{
    std::vector<int> order;       // awake order seen by the main thread
    int largestSlice = 0;         // most objects integrated by one call
    int callsWithWork = 0;        // calls that integrated something
    bool returnedEarly = false;   // the loading thread returned while objects still waited
};

SliceRun IntegrateInSlices(PersistentManager& manager, const std::vector<int>& ids, double budget)
{
    SliceRun run;
    std::atomic<bool> loaded{false};
    std::atomic<bool> go{false};
    std::atomic<bool> returned{false};
    LoadingThread thread([&] {
        manager.LoadObjectsThreaded(ids.data(), int(ids.size()), nullptr);
        loaded.store(true);
        YieldUntil(go);
        manager.AllowIntegrationAndWait();
        returned.store(true);
    });
    YieldUntil(loaded);
    // Not allowed yet: nothing happens although objects wait.
    manager.IntegrateThreadedObjects(10.0);
    EXPECT_TRUE(s_AwakeOrder.empty());
    go.store(true);
    while (!manager.IsIntegrationAllowed())
        sched_yield();

    const double deadline = GetTimeSinceStartup() + 20.0;
    while (!returned.load() && GetTimeSinceStartup() < deadline)
    {
        const size_t before = s_AwakeOrder.size();
        manager.IntegrateThreadedObjects(budget);
        const int integrated = int(s_AwakeOrder.size() - before);
        run.largestSlice = std::max(run.largestSlice, integrated);
        run.callsWithWork += integrated != 0 ? 1 : 0;
        // Only this thread empties the list, so the loading thread cannot be gone yet.
        if (manager.HasObjectsToIntegrate() && returned.load())
            run.returnedEarly = true;
    }
    thread.Join();
    EXPECT_TRUE(returned.load()) << "the loading thread never saw the list emptied";
    EXPECT_FALSE(manager.IsIntegrationAllowed());
    run.order = s_AwakeOrder;
    return run;
}

TEST_F(ThreadedLoadingTest, IntegrationInSlicesFollowsReadOrderAndReleasesTheLoadingThread)
{
    WriteFile("batch.bytes", {{1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 0}});
    // Not in path order: the list keeps the order of reading.
    const std::vector<int> ids = {IdOf("batch.bytes", 3), IdOf("batch.bytes", 1), IdOf("batch.bytes", 4), IdOf("batch.bytes", 2)};

    // Budget 0: one object per call, as soon as any time has passed.
    SliceRun run = IntegrateInSlices(*m_Manager, ids, 0.0);
    EXPECT_EQ(ids, run.order);
    EXPECT_EQ(1, run.largestSlice);
    EXPECT_EQ(4, run.callsWithWork);
    EXPECT_FALSE(run.returnedEarly);
    for (int instanceID : ids)
    {
        ASSERT_NE(nullptr, Registered(instanceID));
        EXPECT_EQ(1, Registered(instanceID)->awakeCount);
    }
    EXPECT_EQ((std::vector<AwakeMode>(4, kDidLoadThreaded)), s_AwakeModes);
}

TEST_F(ThreadedLoadingTest, ALargeBudgetIntegratesEverythingInOneCall)
{
    WriteFile("batch.bytes", {{1, 1, 0}, {2, 2, 0}, {3, 3, 0}});
    const std::vector<int> ids = {IdOf("batch.bytes", 2), IdOf("batch.bytes", 3), IdOf("batch.bytes", 1)};
    // Large enough for a slow sanitizer build on a loaded machine.
    SliceRun run = IntegrateInSlices(*m_Manager, ids, 1000.0);
    EXPECT_EQ(ids, run.order);
    EXPECT_EQ(3, run.largestSlice);
    EXPECT_EQ(1, run.callsWithWork);
}

TEST_F(ThreadedLoadingTest, IntegrationReturnsAtOnceWhileAnotherThreadHoldsTheIntegrationLock)
{
    WriteFile("batch.bytes", {{1, 1, 0}, {2, 2, 0}});
    const std::vector<int> ids = {IdOf("batch.bytes", 1), IdOf("batch.bytes", 2)};
    std::atomic<bool> returned{false};
    LoadingThread loader([&] {
        m_Manager->LoadObjectsThreaded(ids.data(), int(ids.size()), nullptr);
        m_Manager->AllowIntegrationAndWait();
        returned.store(true);
    });
    while (!m_Manager->IsIntegrationAllowed())
        sched_yield();

    std::atomic<bool> held{false};
    std::atomic<bool> release{false};
    LoadingThread holder([&] {
        Mutex& mutex = m_Manager->GetIntegrationMutexForTests();
        mutex.Lock();
        held.store(true);
        // Let go after a while even if the main thread waited for the lock, so a fault
        // shows as a failure rather than a hang.
        const double until = GetTimeSinceStartup() + 3.0;
        while (!release.load() && GetTimeSinceStartup() < until)
            sched_yield();
        mutex.Unlock();
    });
    YieldUntil(held);
    m_Manager->IntegrateThreadedObjects(10.0);
    EXPECT_TRUE(s_AwakeOrder.empty());
    release.store(true);
    holder.Join();

    while (!returned.load())
        m_Manager->IntegrateThreadedObjects(10.0);
    loader.Join();
    EXPECT_EQ(ids, s_AwakeOrder);
}

TEST_F(ThreadedLoadingTest, IntegrationStallsWhileTheFirstObjectIsStillBeingRead)
{
    WriteFile("slow.bytes", {{1, 77, 0}, {2, 2, 0}});
    const std::vector<int> ids = {IdOf("slow.bytes", 1), IdOf("slow.bytes", 2)};
    HoldTheReadOfValue77();

    LoadingThread loader([&] { m_Manager->LoadObjectsThreaded(ids.data(), int(ids.size()), nullptr); });
    YieldUntil(s_HeldReadStarted);
    // A second thread lets the main thread integrate while the read goes on.
    std::atomic<bool> waited{false};
    LoadingThread waiter([&] {
        m_Manager->AllowIntegrationAndWait();
        waited.store(true);
    });
    while (!m_Manager->IsIntegrationAllowed())
        sched_yield();
    {
        ConsoleCapture capture;
        m_Manager->IntegrateThreadedObjects(10.0);
        EXPECT_TRUE(capture.Contains("Stalling Integration because ThreadAwake for object is not completed"));
    }
    EXPECT_TRUE(s_AwakeOrder.empty());
    EXPECT_EQ(nullptr, FindObjectById(ids[0]));

    s_HeldReadMayFinish.store(true);
    loader.Join();
    while (!waited.load())
        m_Manager->IntegrateThreadedObjects(10.0);
    waiter.Join();
    EXPECT_EQ(ids, s_AwakeOrder);
}

// The waiting loading thread is woken by the integration that empties the list instead of
// sleeping out its look-again period; a wait that starts with the list empty never sleeps.
TEST_F(ThreadedLoadingTest, AllowIntegrationAndWaitIsWokenWhenTheListEmpties)
{
    WriteFile("batch.bytes", {{1, 1, 0}, {2, 2, 0}});
    const std::vector<int> ids = {IdOf("batch.bytes", 1), IdOf("batch.bytes", 2)};
    std::atomic<bool> returned{false};
    LoadingThread loader([&] {
        m_Manager->LoadObjectsThreaded(ids.data(), int(ids.size()), nullptr);
        m_Manager->AllowIntegrationAndWait();
        returned.store(true);
    });
    // Integrate only once the loading thread sleeps, so it is the emptying that ends the sleep.
    while (m_Manager->GetIntegrationWaitsForTests() == 0)
        sched_yield();
    while (m_Manager->HasObjectsToIntegrate())
        m_Manager->IntegrateThreadedObjects(1000.0);
    loader.Join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(ids, s_AwakeOrder);
    EXPECT_EQ(1, m_Manager->GetIntegrationWakeupsForTests());

    const int waitsBefore = m_Manager->GetIntegrationWaitsForTests();
    RunOnLoadingThread([&] { m_Manager->AllowIntegrationAndWait(); });
    EXPECT_EQ(waitsBefore, m_Manager->GetIntegrationWaitsForTests());
    EXPECT_FALSE(m_Manager->IsIntegrationAllowed());
}

TEST_F(ThreadedLoadingTest, ReadObjectIntegratesTheWaitingObjectOnce)
{
    WriteFile("level.bytes", {{1, 10, 0}, {2, 20, 0}});
    std::vector<int32_t> pathIDs;
    std::vector<int32_t> instanceIDs;
    RunOnLoadingThread([&] { m_Manager->LoadFileCompletely("level.bytes", pathIDs, instanceIDs, -1, false, nullptr); });
    const int second = IdOf("level.bytes", 2);
    TLItem* waiting = Waiting(second);
    ASSERT_NE(nullptr, waiting);

    // Main-thread code dereferences it before its turn.
    PPtr<TLItem> reference;
    reference.SetInstanceID(second);
    EXPECT_EQ(waiting, reference.Get());
    EXPECT_EQ(waiting, Registered(second));
    EXPECT_EQ(1, waiting->awakeCount);
    EXPECT_EQ((std::vector<AwakeMode>{kDidLoadThreaded}), s_AwakeModes);
    EXPECT_EQ(waiting, m_Manager->ReadObject(second));
    EXPECT_EQ(1, waiting->awakeCount);
    EXPECT_FALSE(m_Manager->IsBeingThreadLoaded(second));

    // The other one still waits; integrating everything leaves the first one alone.
    EXPECT_TRUE(m_Manager->HasObjectsToIntegrate());
    m_Manager->IntegrateAllThreadedObjects();
    EXPECT_EQ((std::vector<int>{second, IdOf("level.bytes", 1)}), s_AwakeOrder);
    EXPECT_EQ(1, waiting->awakeCount);
    EXPECT_EQ(2, s_Constructed.load());
}

TEST_F(ThreadedLoadingTest, ReadObjectDuringTheObjectsOwnThreadedReadReportsAndMakesNoSecondObject)
{
    WriteFile("self.bytes", {{1, 99, 0}});
    s_ThreadedAwakeHook = [](TLItem& item) {
        // Dereferences itself the main-thread way while its threaded awake runs.
        item.hookResult = GetPersistentManager().ReadObject(item.GetInstanceID());
    };
    const int instanceID = IdOf("self.bytes", 1);
    ConsoleCapture capture;
    RunOnLoadingThread([&] { m_Manager->LoadObjectsThreaded(&instanceID, 1, nullptr); });

    EXPECT_TRUE(capture.Contains("Internal thread activation error. Activating object that has not been fully thread loaded."));
    TLItem* item = Waiting(instanceID);
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(nullptr, item->hookResult);
    EXPECT_EQ(1, s_Constructed.load());
    EXPECT_EQ(nullptr, FindObjectById(instanceID));

    m_Manager->IntegrateAllThreadedObjects();
    EXPECT_EQ(item, Registered(instanceID));
    EXPECT_EQ(1, item->awakeCount);
}

TEST_F(ThreadedLoadingTest, AnObjectReadEarlierInTheOperationIsNotReadAgain)
{
    // Item 1 refers to item 2; its threaded awake follows the reference before the file's
    // loop reaches item 2.
    WriteFile("refs.bytes", {{1, 1, 2}, {2, 2, 0}});
    s_ThreadedAwakeHook = [](TLItem& item) {
        if (item.m_Value != 1)
            return;
        item.hookResult = ObjectFromInstanceId(item.m_Other.GetInstanceID());
        item.hookSecondResult = GetPersistentManager().ReadObjectThreaded(item.m_Other.GetInstanceID());
    };
    std::vector<int32_t> pathIDs;
    std::vector<int32_t> instanceIDs;
    RunOnLoadingThread([&] { m_Manager->LoadFileCompletely("refs.bytes", pathIDs, instanceIDs, -1, false, nullptr); });

    const int second = IdOf("refs.bytes", 2);
    TLItem* first = Waiting(IdOf("refs.bytes", 1));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(second, first->m_Other.GetInstanceID());
    ASSERT_NE(nullptr, first->hookResult);
    EXPECT_EQ(first->hookResult, first->hookSecondResult);
    EXPECT_EQ(first->hookResult, Waiting(second));
    EXPECT_EQ(2, s_Constructed.load());
    EXPECT_EQ(1, Waiting(second)->threadedAwakeCount);

    m_Manager->IntegrateAllThreadedObjects();
    EXPECT_EQ(first->hookResult, Registered(second));
}

TEST_F(ThreadedLoadingTest, PreallocatedIdentifiersFollowTheHighestIdentifier)
{
    // Item 1 refers to item 50 of the same file.
    WriteFile("level.bytes", {{1, 1, 50}, {7, 7, 0}, {50, 50, 0}});
    m_Manager->RaiseInstanceIDFloors(); // highest identifier 10000
    std::vector<int32_t> pathIDs;
    std::vector<int32_t> instanceIDs;
    int result = -1;
    RunOnLoadingThread([&] { result = m_Manager->LoadFileCompletely("level.bytes", pathIDs, instanceIDs, -1, true, nullptr); });

    EXPECT_EQ(0, result);
    // First identifier 10002 (path ID 0), last 10102 (path ID 50).
    EXPECT_EQ((std::vector<int32_t>{10004, 10016, 10102}), instanceIDs);
    EXPECT_EQ(10104, IdOf("other.bytes", 1));
    TLItem* first = Waiting(10004);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(10102, first->m_Other.GetInstanceID());
    EXPECT_FALSE(first->IsPersistent());
    // Without a file identity once the block is gone, but still on its way in.
    EXPECT_TRUE(m_Manager->IsObjectAvailable(10016));
    EXPECT_NE(10016, IdOf("level.bytes", 7));

    m_Manager->IntegrateAllThreadedObjects();
    ASSERT_NE(nullptr, Registered(10016));
    EXPECT_EQ(7, Registered(10016)->m_Value);
    EXPECT_EQ(Registered(10102), first->m_Other.Get());
}

TEST_F(ThreadedLoadingTest, PathIDsThatDoNotFitABlockAreNumberedOneByOne)
{
    WriteFile("odd.bytes", {{-4, 1, 0}, {3, 3, 0}});
    std::vector<int32_t> pathIDs;
    std::vector<int32_t> instanceIDs;
    ConsoleCapture capture;
    RunOnLoadingThread([&] { m_Manager->LoadFileCompletely("odd.bytes", pathIDs, instanceIDs, -1, true, nullptr); });

    EXPECT_TRUE(capture.Contains("The path IDs of 'odd.bytes' do not fit one block of instance IDs"));
    ASSERT_EQ(2u, instanceIDs.size());
    EXPECT_EQ(IdOf("odd.bytes", -4), instanceIDs[0]);
    EXPECT_EQ(IdOf("odd.bytes", 3), instanceIDs[1]);
    ASSERT_NE(nullptr, Waiting(instanceIDs[0]));
    EXPECT_TRUE(Waiting(instanceIDs[0])->IsPersistent());
}

TEST_F(ThreadedLoadingTest, ABatchSkipsWhatIsLoadedUnknownOrListedTwiceWithOneStepEach)
{
    SerializedFileWriter writer;
    const int32_t words[3] = {2, 0, 0};
    writer.AddRawObject(1, TLItem::kClassID, words, sizeof(words));
    writer.AddRawObject(2, TLItem::kClassID, words, sizeof(words));
    writer.AddRawObject(3, 199, words, 4); // a class nobody registered
    ASSERT_TRUE(writer.WriteToFile(m_Folder + "/batch.bytes"));
    const int inMemory = IdOf("batch.bytes", 1);
    const int second = IdOf("batch.bytes", 2);
    const int unknownClass = IdOf("batch.bytes", 3);
    ASSERT_NE(nullptr, m_Manager->ReadObject(inMemory));
    s_Constructed = 0;
    s_AwakeOrder.clear();

    const std::vector<int> ids = {inMemory, 0, 123456, second, second, unknownClass};
    float output = 0.0f;
    LoadProgress progress;
    progress.output = &output;
    progress.weight = 0.9f;
    progress.total = float(ids.size());
    ConsoleCapture capture;
    RunOnLoadingThread([&] { m_Manager->LoadObjectsThreaded(ids.data(), int(ids.size()), &progress); });

    EXPECT_FLOAT_EQ(6.0f, progress.done);
    EXPECT_FLOAT_EQ(0.9f, output);
    EXPECT_EQ(1, s_Constructed.load());
    EXPECT_TRUE(capture.Contains("Could not produce class with ID 199"));
    EXPECT_TRUE(m_Manager->IsBeingThreadLoaded(unknownClass)) << "a failed read waits to be dropped";

    // A second batch leaves the waiting object alone.
    RunOnLoadingThread([&] { m_Manager->LoadObjectsThreaded(&second, 1, nullptr); });
    EXPECT_EQ(1, s_Constructed.load());

    m_Manager->IntegrateAllThreadedObjects();
    EXPECT_FALSE(m_Manager->HasObjectsToIntegrate());
    EXPECT_FALSE(m_Manager->IsBeingThreadLoaded(unknownClass));
    EXPECT_EQ((std::vector<int>{second}), s_AwakeOrder);
}

TEST_F(ThreadedLoadingTest, IntegrateAllRegistersEverythingThenAwakensInQueueOrder)
{
    WriteFile("level.bytes", {{1, 1, 0}, {2, 2, 0}}, {3});
    std::vector<int32_t> pathIDs;
    std::vector<int32_t> instanceIDs;
    RunOnLoadingThread([&] { m_Manager->LoadFileCompletely("level.bytes", pathIDs, instanceIDs, -1, false, nullptr); });
    ASSERT_EQ(3u, instanceIDs.size());

    static std::vector<int> s_Expected;
    static bool s_AllRegisteredAtFirstAwake;
    s_Expected.assign(instanceIDs.begin(), instanceIDs.end());
    s_AllRegisteredAtFirstAwake = false;
    s_AwakeHook = [](Object&) {
        if (s_AwakeOrder.size() != 1)
            return;
        s_AllRegisteredAtFirstAwake = true;
        for (int instanceID : s_Expected)
            s_AllRegisteredAtFirstAwake = s_AllRegisteredAtFirstAwake && FindObjectById(instanceID) != nullptr;
    };
    m_Manager->IntegrateAllThreadedObjects();

    // The manager (read last) first, then the assets by instance ID.
    EXPECT_EQ((std::vector<int>{instanceIDs[2], instanceIDs[0], instanceIDs[1]}), s_AwakeOrder);
    EXPECT_EQ((std::vector<AwakeMode>(3, kDidLoadThreaded)), s_AwakeModes);
    EXPECT_TRUE(s_AllRegisteredAtFirstAwake);
    EXPECT_FALSE(m_Manager->HasObjectsToIntegrate());
}

TEST_F(ThreadedLoadingTest, ExtractionGivesEachBucketRoomForItsOwnObjectsOnly)
{
    WriteFile("level.bytes", {{1, 1, 0}, {2, 2, 0}, {4, 4, 0}}, {3});
    std::vector<int32_t> pathIDs;
    std::vector<int32_t> instanceIDs;
    RunOnLoadingThread([&] { m_Manager->LoadFileCompletely("level.bytes", pathIDs, instanceIDs, -1, false, nullptr); });
    AwakeFromLoadQueue queue(kMemTempAlloc);
    m_Manager->ExtractAwakeQueue(queue);
    for (int bucket = 0; bucket < AwakeFromLoadQueue::kMaxQueues; ++bucket)
        EXPECT_EQ(queue.GetBucketSize(bucket), queue.GetBucketCapacity(bucket)) << bucket;
    EXPECT_EQ(3u, queue.GetBucketSize(AwakeFromLoadQueue::kAssetsQueue));
    EXPECT_EQ(1u, queue.GetBucketSize(AwakeFromLoadQueue::kManagersQueue));
    queue.RegisterObjects();
    queue.AwakeFromLoad(kDidLoadThreaded);
    EXPECT_EQ((std::vector<int>{instanceIDs[2], instanceIDs[0], instanceIDs[1], instanceIDs[3]}), s_AwakeOrder);
}

TEST_F(ThreadedLoadingTest, LoadFileCompletelyFailsWithoutAFile)
{
    WriteFile("level.bytes", {{1, 1, 0}});
    std::vector<int32_t> pathIDs;
    std::vector<int32_t> instanceIDs;
    EXPECT_EQ(1, m_Manager->LoadFileCompletely("missing.bytes", pathIDs, instanceIDs, -1, false, nullptr));
    EXPECT_TRUE(instanceIDs.empty());

    // A count beyond the path IDs given is refused rather than read past the array.
    pathIDs = {1};
    ConsoleCapture capture;
    EXPECT_EQ(1, m_Manager->LoadFileCompletely("level.bytes", pathIDs, instanceIDs, 2, false, nullptr));
    EXPECT_TRUE(capture.Contains("Cannot load 2 objects of 'level.bytes' when 1 path IDs are given"));
    EXPECT_FALSE(m_Manager->HasObjectsToIntegrate());
}

// Extracting while an object is still being read takes the completed ones and leaves that one
// waiting and known as being loaded; once the read ends the next extraction takes the rest,
// and nothing is left waiting or marked.
TEST_F(ThreadedLoadingTest, ExtractionDuringAReadTakesOnlyTheCompletedObjects)
{
    WriteFile("partial.bytes", {{1, 1, 0}, {2, 77, 0}, {3, 3, 0}});
    const std::vector<int> ids = {IdOf("partial.bytes", 1), IdOf("partial.bytes", 2), IdOf("partial.bytes", 3)};
    HoldTheReadOfValue77();
    auto queuedIds = [](const AwakeFromLoadQueue& queue) {
        std::vector<int> queued;
        for (int bucket = 0; bucket < AwakeFromLoadQueue::kMaxQueues; ++bucket)
        {
            for (size_t i = 0; i < queue.GetBucketSize(bucket); ++i)
                queued.push_back(queue.GetItem(bucket, i).instanceID);
        }
        std::sort(queued.begin(), queued.end());
        return queued;
    };

    LoadingThread loader([&] { m_Manager->LoadObjectsThreaded(ids.data(), int(ids.size()), nullptr); });
    YieldUntil(s_HeldReadStarted);
    AwakeFromLoadQueue first(kMemTempAlloc);
    m_Manager->ExtractAwakeQueue(first);
    EXPECT_EQ(std::vector<int>({ids[0]}), queuedIds(first));
    EXPECT_EQ(nullptr, Waiting(ids[0]));
    EXPECT_NE(nullptr, Waiting(ids[1]));
    EXPECT_TRUE(m_Manager->IsBeingThreadLoaded(ids[1]));

    s_HeldReadMayFinish.store(true);
    loader.Join();
    AwakeFromLoadQueue rest(kMemTempAlloc);
    m_Manager->ExtractAwakeQueue(rest);
    EXPECT_EQ(std::vector<int>({ids[1], ids[2]}), queuedIds(rest));
    EXPECT_FALSE(m_Manager->HasObjectsToIntegrate());
    for (int instanceID : ids)
        EXPECT_FALSE(m_Manager->IsBeingThreadLoaded(instanceID)) << instanceID;

    first.RegisterObjects();
    first.AwakeFromLoad(kDidLoadThreaded);
    rest.RegisterObjects();
    rest.AwakeFromLoad(kDidLoadThreaded);

    // After the list emptied, a load works afresh: the object in memory is skipped, a new one read.
    WriteFile("more.bytes", {{1, 5, 0}});
    const std::vector<int> next = {ids[0], IdOf("more.bytes", 1)};
    RunOnLoadingThread([&] { m_Manager->LoadObjectsThreaded(next.data(), int(next.size()), nullptr); });
    EXPECT_EQ(nullptr, Waiting(next[0]));
    ASSERT_NE(nullptr, Waiting(next[1]));
    EXPECT_EQ(5, Waiting(next[1])->m_Value);
}
} // namespace tltest
