// The collected heap: GC handles, finalizers, attached threads, coroutine frames and the
// reachability walk.
#include <cstring>
#include <set>
#include <thread>
#include <vector>
#include "tests/support/ConsoleCapture.h"
#include "talvex/TalvexInternal.h"
#include "tests/talvex/TestClasses.h"

using TalvexCollectorTest = TalvexTest;

namespace
{
    const int kObjectCount = 64;
    std::atomic<bool> s_Finalized[kObjectCount];
    std::atomic<bool> s_FinalizedOffMainThread { false };

    void RecordFinalized(TalvexObject*, void* userData)
    {
        s_Finalized[reinterpret_cast<intptr_t>(userData)] = true;
        if (!TalvexIsMainThread())
            s_FinalizedOffMainThread = true;
    }

    // Objects made here are referenced from nowhere once it returns, unless handled.
    __attribute__((noinline)) void MakeObservedActors(std::vector<TalvexGCHandle>& handles, bool handleEven)
    {
        for (int i = 0; i < kObjectCount; ++i)
        {
            s_Finalized[i] = false;
            TestActor* actor = static_cast<TestActor*>(TalvexObjectNew(TalvexClassOf<TestActor>()));
            actor->health = i;
            actor->title = TalvexStringNew("kept by its actor");
            TalvexRegisterFinalizer(actor, &RecordFinalized, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
            handles.push_back(handleEven && i % 2 == 0 ? TalvexGCHandleNew(actor, true) : 0);
        }
    }


    void CollectFully()
    {
        ScrubStack();
        for (int i = 0; i < 3; ++i)
            TalvexGCCollect();
    }

    int CountFinalized(int parity)
    {
        int count = 0;
        for (int i = parity; i < kObjectCount; i += 2)
            count += s_Finalized[i] ? 1 : 0;
        return count;
    }

    __attribute__((noinline)) void MakeMortals(int count)
    {
        for (int i = 0; i < count; ++i)
            static_cast<TestMortal*>(TalvexObjectNew(TalvexClassOf<TestMortal>()))->id = i;
    }
}

TEST_F(TalvexCollectorTest, ObjectHeldByAHandleSurvivesACollectionAndOneWithoutIsCollected)
{
    std::vector<TalvexGCHandle> handles;
    MakeObservedActors(handles, true);
    CollectFully();
    RunPendingFinalizers();

    // Every handled object is alive and intact, with what it references.
    EXPECT_EQ(CountFinalized(0), 0);
    for (int i = 0; i < kObjectCount; i += 2)
    {
        TestActor* actor = static_cast<TestActor*>(TalvexGCHandleGetTarget(handles[i]));
        ASSERT_NE(actor, nullptr);
        EXPECT_EQ(actor->health, i);
        EXPECT_EQ(TalvexStringToUtf8(actor->title), "kept by its actor");
    }
    // The collector is conservative, so a stray word may keep one alive; most must go.
    EXPECT_GE(CountFinalized(1), kObjectCount / 4);

    // Freed handles hold nothing, and their objects go too.
    for (int i = 0; i < kObjectCount; i += 2)
    {
        TalvexGCHandleFree(handles[i]);
        EXPECT_EQ(TalvexGCHandleGetTarget(handles[i]), nullptr);
    }
    CollectFully();
    RunPendingFinalizers();
    EXPECT_GE(CountFinalized(0), kObjectCount / 4);
    EXPECT_FALSE(s_FinalizedOffMainThread);
}

TEST_F(TalvexCollectorTest, FreedHandlesStayDeadWhenTheirSlotIsReused)
{
    TalvexObject* first = Make<TestActor>();
    TalvexGCHandle handle = TalvexGCHandleNew(first, true);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(TalvexGCHandleGetTarget(handle), first);
    TalvexGCHandleFree(handle);
    TalvexGCHandle reused = TalvexGCHandleNew(Make<TestActor>(), false);
    EXPECT_NE(reused, handle);
    EXPECT_EQ(TalvexGCHandleGetTarget(handle), nullptr);
    EXPECT_NE(TalvexGCHandleGetTarget(reused), nullptr);

    ConsoleCapture capture;
    TalvexGCHandleFree(handle);  // a second free
    EXPECT_NE(TalvexGCHandleGetTarget(reused), nullptr);
    EXPECT_TRUE(capture.Contains("Talvex: freeing a GC handle that is not allocated"));
    EXPECT_EQ(TalvexGCHandleGetTarget(0), nullptr);
    EXPECT_EQ(TalvexGCHandleGetTarget(0x7fffffff), nullptr);
    TalvexGCHandleFree(reused);
}

TEST_F(TalvexCollectorTest, FinalizersRunOnlyOnTheMainThreadWhenAsked)
{
    g_MortalFinalized = 0;
    int ranOnWorker = -1;
    ConsoleCapture capture;
    std::thread worker([&]() {
        TalvexThread* thread = TalvexThreadAttach();
        ASSERT_NE(thread, nullptr);
        MakeMortals(kObjectCount);
        CollectFully();
        ranOnWorker = RunPendingFinalizers();  // refused off the main thread
        TalvexThreadDetach(thread);
    });
    worker.join();
    EXPECT_EQ(ranOnWorker, 0);
    EXPECT_TRUE(capture.Contains("Talvex: finalizers run only on the main thread"));

    CollectFully();
    EXPECT_EQ(g_MortalFinalized.load(), 0);  // queued, not run
    EXPECT_TRUE(TalvexHasPendingFinalizers());
    int ran = RunPendingFinalizers();
    EXPECT_GE(g_MortalFinalized.load(), kObjectCount / 4);
    EXPECT_LE(g_MortalFinalized.load(), ran);  // other objects' finalizers may be queued too
    EXPECT_FALSE(g_MortalFinalizedOffMainThread);
}

TEST_F(TalvexCollectorTest, ThreadsAttachAndDetach)
{
    std::thread([]() {
        EXPECT_EQ(TalvexThreadCurrent(), nullptr);
        {
            ConsoleCapture capture;
            EXPECT_EQ(TalvexObjectNew(TalvexClassOf<TestActor>()), nullptr);
            EXPECT_TRUE(capture.Contains("Talvex: managed objects can only be created on threads attached to the runtime"));
        }
        TalvexThread* thread = TalvexThreadAttach();
        ASSERT_NE(thread, nullptr);
        EXPECT_EQ(TalvexThreadAttach(), thread);
        EXPECT_EQ(TalvexThreadCurrent(), thread);
        EXPECT_FALSE(TalvexIsMainThread());
        TalvexObject* actor = TalvexObjectNew(TalvexClassOf<TestActor>());
        EXPECT_NE(actor, nullptr);
        TalvexGCCollect();  // a collection from another thread stops and scans the main thread too
        TalvexThreadDetach(thread);
        EXPECT_EQ(TalvexThreadCurrent(), nullptr);
    }).join();
    // Detaching the main thread keeps it attached.
    TalvexThreadDetach(TalvexThreadCurrent());
    EXPECT_NE(TalvexThreadCurrent(), nullptr);
}

namespace
{
    __attribute__((noinline)) void MakeGarbage()
    {
        for (int i = 0; i < 2000; ++i)
            TalvexStringNew("garbage garbage garbage garbage");
    }

    TalvexObject* Current(TalvexObject* enumerator)
    {
        const TalvexMethod* getCurrent = TalvexClassGetMethodFromName(TalvexClassOf<TalvexIEnumerator>(), "get_Current", 0);
        TalvexObject* exception = nullptr;
        TalvexObject* current = TalvexRuntimeInvoke(getCurrent, enumerator, nullptr, &exception);
        EXPECT_EQ(exception, nullptr);
        return current;
    }

    // MoveNext through the interface, as the engine's coroutine scheduler calls it.
    bool MoveNext(TalvexObject* enumerator, TalvexObject** exception)
    {
        const TalvexMethod* moveNext = TalvexClassGetMethodFromName(TalvexClassOf<TalvexIEnumerator>(), "MoveNext", 0);
        TalvexObject* result = TalvexRuntimeInvoke(moveNext, enumerator, nullptr, exception);
        return result != nullptr && *static_cast<bool*>(TalvexObjectUnbox(result));
    }
}

TEST_F(TalvexCollectorTest, CoroutineStepsThroughItsYieldsAndSurvivesCollections)
{
    TestActor* actor = Make<TestActor>();
    TalvexGCHandle actorHandle = TalvexGCHandleNew(actor, true);
    int32_t steps = 3;
    void* args[] = { &steps };
    TalvexObject* exception = nullptr;
    // Calling the method runs nothing yet: it gives the enumerator.
    TalvexObject* enumerator = TalvexRuntimeInvoke(TalvexClassGetMethodFromName(actor->klass, "Patrol", 1), actor, args, &exception);
    ASSERT_NE(enumerator, nullptr);
    EXPECT_TRUE(TalvexObjectIsInstance(enumerator, TalvexClassOf<TalvexIEnumerator>()) != nullptr);
    EXPECT_EQ(actor->position.x, 0.0f);
    TalvexGCHandle handle = TalvexGCHandleNew(enumerator, true);

    for (int32_t i = 0; i < steps; ++i)
    {
        MakeGarbage();
        CollectFully();
        TalvexObject* current = TalvexGCHandleGetTarget(handle);
        ASSERT_TRUE(MoveNext(current, &exception));
        EXPECT_EQ(*static_cast<int32_t*>(TalvexObjectUnbox(Current(current))), i);
        EXPECT_EQ(actor->position.x, static_cast<float>(i + 1));
    }
    MakeGarbage();
    CollectFully();
    // The string made before the first yield lived only in the coroutine frame.
    ASSERT_TRUE(MoveNext(TalvexGCHandleGetTarget(handle), &exception));
    EXPECT_EQ(TalvexStringToUtf8(static_cast<TalvexString*>(Current(TalvexGCHandleGetTarget(handle)))), "patrolling");
    EXPECT_FALSE(MoveNext(TalvexGCHandleGetTarget(handle), &exception));
    EXPECT_FALSE(MoveNext(TalvexGCHandleGetTarget(handle), &exception));
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(static_cast<TalvexCoroutineEnumerator*>(TalvexGCHandleGetTarget(handle))->frame, nullptr);

    const TalvexMethod* reset = TalvexClassGetMethodFromName(TalvexClassOf<TalvexIEnumerator>(), "Reset", 0);
    TalvexRuntimeInvoke(reset, TalvexGCHandleGetTarget(handle), nullptr, &exception);
    EXPECT_EQ(TalvexClassGetFullName(TalvexObjectGetClass(exception)), "System.NotSupportedException");
    TalvexGCHandleFree(handle);
    TalvexGCHandleFree(actorHandle);
}

TEST_F(TalvexCollectorTest, CoroutineThatRaisesFinishesAndPassesTheExceptionOn)
{
    TestActor* actor = Make<TestActor>();
    actor->health = -1;
    TalvexObject* enumerator = TestActor_Patrol(actor, 0).GetEnumerator();
    TalvexObject* exception = nullptr;
    EXPECT_TRUE(MoveNext(enumerator, &exception));  // yields its note
    EXPECT_FALSE(MoveNext(enumerator, &exception));
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(TalvexClassGetFullName(TalvexObjectGetClass(exception)), "System.NullReferenceException");
    EXPECT_FALSE(MoveNext(enumerator, &exception));
    EXPECT_EQ(exception, nullptr);
}

namespace
{
    struct Reported
    {
        std::vector<TalvexGCHandle> handles;  // what the walk reported, held safely
        std::vector<int> batchSizes;
    };

    void CollectReported(TalvexObject** objects, int count, void* userData)
    {
        Reported* reported = static_cast<Reported*>(userData);
        reported->batchSizes.push_back(count);
        for (int i = 0; i < count; ++i)
            reported->handles.push_back(TalvexGCHandleNew(objects[i], true));
    }

    // managed-refs: allowed (addresses compared at once; the GC handles of Reported keep the objects)
    std::multiset<TalvexObject*> Targets(const Reported& reported)
    {
        // managed-refs: allowed (addresses compared at once; the GC handles of Reported keep the objects)
        std::multiset<TalvexObject*> targets;
        for (TalvexGCHandle handle : reported.handles)
        {
            targets.insert(TalvexGCHandleGetTarget(handle));
            TalvexGCHandleFree(handle);
        }
        return targets;
    }
}

TEST_F(TalvexCollectorTest, ReachabilityWalkReportsEachReachableObjectOfTheFilterClassOnce)
{
    TestActor* first = Make<TestActor>();
    TestEnemy* second = Make<TestEnemy>();
    TestActor* unreachable = Make<TestActor>();
    first->target = second;
    second->target = first;  // a cycle
    second->title = TalvexStringNew("second");
    unreachable->target = first;

    Reported actors;
    TalvexLivenessWalk* walk = TalvexLivenessBegin(TalvexClassOf<TestActor>(), 1, &CollectReported, &actors);
    ASSERT_NE(walk, nullptr);
    TalvexLivenessFromRoot(first, walk);
    TalvexLivenessFromRoot(second, walk);  // already seen
    TalvexLivenessEnd(walk);
    // managed-refs: allowed (addresses compared at once; the GC handles of Reported keep the objects)
    EXPECT_EQ(Targets(actors), (std::multiset<TalvexObject*> { first, second }));
    EXPECT_EQ(actors.batchSizes, (std::vector<int> { 1, 1 }));

    Reported everything;
    walk = TalvexLivenessBegin(nullptr, 100, &CollectReported, &everything);
    TalvexLivenessFromRoot(first, walk);
    // A scan reports what it found before it returns: the caller acts on it before the next.
    EXPECT_EQ(everything.batchSizes, (std::vector<int> { 3 }));
    TalvexLivenessEnd(walk);
    // managed-refs: allowed (addresses compared at once; the GC handles of Reported keep the objects)
    EXPECT_EQ(Targets(everything), (std::multiset<TalvexObject*> { first, second, second->title }));
    EXPECT_EQ(everything.batchSizes, (std::vector<int> { 3 }));

    // From the statics: the registry's actor and what it references.
    TestRegistryStatics* statics = TalvexStaticsOf<TestRegistryStatics, TestRegistry>();
    statics->instance = second;
    Reported fromStatics;
    walk = TalvexLivenessBegin(TalvexClassOf<TestEnemy>(), 16, &CollectReported, &fromStatics);
    TalvexLivenessFromStatics(walk);
    EXPECT_EQ(fromStatics.batchSizes.size(), 1u);
    TalvexLivenessEnd(walk);
    statics->instance = nullptr;
    // managed-refs: allowed (addresses compared at once; the GC handles of Reported keep the objects)
    EXPECT_EQ(Targets(fromStatics), (std::multiset<TalvexObject*> { second }));
}

TEST_F(TalvexCollectorTest, ArraysOfReferencesKeepTheirElementsAlive)
{
    TalvexGCHandle handle = TalvexGCHandleNew(TalvexArrayNewOf<TalvexString*>(100), true);
    for (int i = 0; i < 100; ++i)
        TalvexArraySet(TalvexArrayCast<TalvexString*>(TalvexGCHandleGetTarget(handle)), i, TalvexStringNew(std::to_string(i).c_str()));
    MakeGarbage();
    CollectFully();
    MakeGarbage();
    TalvexArrayOf<TalvexString*>* array = TalvexArrayCast<TalvexString*>(TalvexGCHandleGetTarget(handle));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(TalvexStringToUtf8(TalvexArrayGet(array, i)), std::to_string(i));
    TalvexGCHandleFree(handle);
}

TEST_F(TalvexCollectorTest, ReachabilityWalkFollowsTheLocalsOfASuspendedCoroutine)
{
    TestActor* actor = Make<TestActor>();
    TalvexCoroutineEnumerator* patrol = static_cast<TalvexCoroutineEnumerator*>(TestActor_Patrol(actor, 2).GetEnumerator());
    ASSERT_TRUE(TalvexCoroutineMoveNext(patrol));  // suspended with its "patrolling" local
    std::vector<std::string> texts;
    TalvexLivenessWalk* walk = TalvexLivenessBegin(TalvexGetStringClass(), 16, [](TalvexObject** objects, int count, void* userData) {
        for (int i = 0; i < count; ++i)
            static_cast<std::vector<std::string>*>(userData)->push_back(TalvexStringToUtf8(static_cast<TalvexString*>(objects[i])));
    }, &texts);
    TalvexLivenessFromRoot(patrol, walk);
    TalvexLivenessEnd(walk);
    EXPECT_EQ(texts, (std::vector<std::string> { "patrolling" }));
}

// ---- Small plain-value arrays carved from shared chunks --------------------------------------

namespace
{
    const int kPlainChunkArrays = 1500;   // 80-byte arrays: several chunks
    const int kPlainChunkKeepEvery = 7;

    void PlainChunkFill(TalvexArrayOf<TestVector3>* array, float seed)
    {
        for (intptr_t i = 0; i < 4; ++i)
            TalvexArrayAt(array, i) = TestVector3 { seed, seed + float(i), -seed };
    }

    bool PlainChunkIntact(TalvexArrayOf<TestVector3>* array, float seed)
    {
        if (TalvexArrayLength(array) != 4u || TalvexObjectGetClass(array) != TalvexArrayClassGet(TalvexClassOf<TestVector3>(), 1))
            return false;
        for (intptr_t i = 0; i < 4; ++i)
        {
            TestVector3 value = TalvexArrayGet(array, i);
            if (value.x != seed || value.y != seed + float(i) || value.z != -seed)
                return false;
        }
        return true;
    }

    // Only every seventh array stays referenced (by a handle) once this returns.
    __attribute__((noinline)) void PlainChunkMake(std::vector<TalvexGCHandle>& kept, float base)
    {
        for (int i = 0; i < kPlainChunkArrays; ++i)
        {
            TalvexArrayOf<TestVector3>* array = TalvexArrayNewPlainOf<TestVector3>(4);
            PlainChunkFill(array, base + float(i));
            if (i % kPlainChunkKeepEvery == 0)
                kept.push_back(TalvexGCHandleNew(array, true));
        }
    }

    // The address of a new carved array, hidden from the conservative scan.
    __attribute__((noinline)) uintptr_t PlainChunkHiddenAddress()
    {
        return ~reinterpret_cast<uintptr_t>(TalvexArrayNewPlainOf<TestVector3>(4));
    }
}

TEST_F(TalvexCollectorTest, SmallPlainArraysShareChunksAndLiveWhileAnyIsReferenced)
{
    // Small arrays sit side by side in a shared block; large ones get their own.
    TalvexArrayOf<TestVector3>* first = TalvexArrayNewPlainOf<TestVector3>(4);
    TalvexArrayOf<TestVector3>* second = TalvexArrayNewPlainOf<TestVector3>(4);
    EXPECT_FALSE(TalvexStartsOwnBlock(first) && TalvexStartsOwnBlock(second));
    EXPECT_TRUE(TalvexStartsOwnBlock(TalvexArrayNewPlainOf<TestVector3>(100)));

    // Most arrays die; the kept ones hold their chunks, whose free room is not handed out
    // again while the collector and other allocations reuse what died.
    std::vector<TalvexGCHandle> kept;
    PlainChunkMake(kept, 0.0f);
    CollectFully();
    MakeGarbage();
    std::vector<TalvexGCHandle> later;
    PlainChunkMake(later, 10000.0f);
    CollectFully();
    for (size_t k = 0; k < kept.size(); ++k)
        ASSERT_TRUE(PlainChunkIntact(TalvexArrayCast<TestVector3>(TalvexGCHandleGetTarget(kept[k])), float(k * kPlainChunkKeepEvery))) << k;
    for (size_t k = 0; k < later.size(); ++k)
        ASSERT_TRUE(PlainChunkIntact(TalvexArrayCast<TestVector3>(TalvexGCHandleGetTarget(later[k])), 10000.0f + float(k * kPlainChunkKeepEvery))) << k;
    for (TalvexGCHandle handle : kept)
        TalvexGCHandleFree(handle);
    for (TalvexGCHandle handle : later)
        TalvexGCHandleFree(handle);
}

TEST_F(TalvexCollectorTest, ChunkBeingCarvedSurvivesACollectionThatFindsNoArrayInIt)
{
    // The chunk's only reference is the thread's own; the collection must not take it while
    // the next array still comes from it.
    uintptr_t previous = ~PlainChunkHiddenAddress();
    CollectFully();
    MakeGarbage();
    TalvexArrayOf<TestVector3>* next = TalvexArrayNewPlainOf<TestVector3>(4);
    if (reinterpret_cast<uintptr_t>(next) == previous + 80)
    {
        void* chunk = GC_base(next);
        ASSERT_NE(chunk, nullptr);
        EXPECT_LE(reinterpret_cast<uintptr_t>(chunk), previous);
        EXPECT_GE(GC_size(chunk), size_t(8 * 1024));   // still the chunk, not a block reused for small objects
    }
    else
    {
        EXPECT_TRUE(TalvexStartsOwnBlock(next));   // the old chunk was full: a new one starts
    }
}

TEST_F(TalvexCollectorTest, ArraysCarvedOnADetachedThreadOutliveItsChunk)
{
    TalvexGCHandle handed = 0;
    std::thread([&handed]() {
        for (int round = 0; round < 2; ++round)   // a second attach starts with a fresh chunk
        {
            TalvexThread* thread = TalvexThreadAttach();
            ASSERT_NE(thread, nullptr);
            TalvexArrayOf<TestVector3>* array = TalvexArrayNewPlainOf<TestVector3>(4);
            PlainChunkFill(array, 7.0f + float(round));
            if (round == 1)
                handed = TalvexGCHandleNew(array, true);
            TalvexThreadDetach(thread);
        }
    }).join();
    CollectFully();
    MakeGarbage();
    std::vector<TalvexGCHandle> more;
    PlainChunkMake(more, 500.0f);
    EXPECT_TRUE(PlainChunkIntact(TalvexArrayCast<TestVector3>(TalvexGCHandleGetTarget(handed)), 8.0f));
    TalvexGCHandleFree(handed);
    for (TalvexGCHandle handle : more)
        TalvexGCHandleFree(handle);
}

TEST_F(TalvexCollectorTest, FinalizerOnACarvedArrayIsRefused)
{
    // The first array of a chunk starts the chunk's block; the next one is inside it.
    TalvexArrayOf<TestVector3>* array = TalvexArrayNewPlainOf<TestVector3>(4);
    if (TalvexStartsOwnBlock(array))
        array = TalvexArrayNewPlainOf<TestVector3>(4);
    ASSERT_FALSE(TalvexStartsOwnBlock(array));
    ConsoleCapture capture;
    TalvexRegisterFinalizer(array, &RecordFinalized, nullptr);
    EXPECT_TRUE(capture.Contains("Talvex: cannot register a finalizer on an array of 'Game.Vector3' carved from a shared block"));
}
