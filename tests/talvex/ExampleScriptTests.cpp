// Game.Turret, the model script, used the way the engine will use scripts: found by name,
// its fields read from metadata, Update and the coroutine run through the runtime.
#include <cstring>
#include <string>
#include "tests/talvex/ExampleScript.h"

namespace
{
    // Fixture that reaches the script by class and method name through the runtime, so the tests
    // cover its registration as well as its code.
    class ExampleScriptTest : public TalvexTest
    {
    protected:
        static void SetUpTestSuite()
        {
            // This static function hides the base one, so the base set-up has to be called by
            // hand.
            TalvexTest::SetUpTestSuite();
            RegisterGameClockCalls();
        }

        static ExampleTurret* NewTurret()
        {
            TalvexClass* klass = GameClass("Turret");
            TalvexObject* exception = nullptr;
            TalvexObject* turret = TalvexObjectNew(klass);
            // Runs the registered constructor, which sets turnSpeed to 90; the frame counts in the
            // tests depend on it.
            TalvexRuntimeObjectInit(turret, &exception);
            EXPECT_EQ(exception, nullptr);
            return static_cast<ExampleTurret*>(turret);
        }

        // Looks the method up on the object's own class, passing -1 in place of a parameter count,
        // so one helper serves Fire and FireBurst alike. In args a value goes as a pointer to it
        // (&count), a reference as the object pointer itself (handler).
        static TalvexObject* Call(TalvexObject* self, const char* name, void** args = nullptr, TalvexObject** exception = nullptr)
        {
            const TalvexMethod* method = TalvexClassGetMethodFromName(self->klass, name, -1);
            EXPECT_NE(method, nullptr) << name;
            return TalvexRuntimeInvoke(method, self, args, exception);
        }
    };

}

TEST_F(ExampleScriptTest, FieldsAreRegisteredInDeclarationOrderWithTheirTypes)
{
    TalvexClass* turret = GameClass("Turret");
    ASSERT_NE(turret, nullptr);
    EXPECT_FALSE(turret->layoutError) << TalvexClassGetLoadError(turret);
    const char* names[] = { "turnSpeed", "angle", "shotsFired", "target", "label", "onFired" };
    // An ASSERT, because the loop below indexes exactly six fields.
    ASSERT_EQ(TalvexClassGetFieldCount(turret), 6u);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_STREQ(TalvexFieldGetName(TalvexClassGetField(turret, i)), names[i]);
    EXPECT_EQ(TalvexTypeGetName(TalvexFieldGetType(TalvexClassGetFieldFromName(turret, "target"))), "Game.Actor");
    EXPECT_EQ(TalvexTypeGetName(TalvexFieldGetType(TalvexClassGetFieldFromName(turret, "onFired"))), "Game.Callback");
    EXPECT_TRUE(TalvexClassHasAttribute(turret, TalvexClassOf<TestRequireComponent>()));
}

TEST_F(ExampleScriptTest, UpdateTurnsByTheEngineClockAndFiresAtTheTargetRaisingTheEvent)
{
    ExampleTurret* turret = NewTurret();
    TestEnemy* enemy = Make<TestEnemy>();
    turret->target = enemy;
    TestListener* first = Make<TestListener>();
    TestListener* second = Make<TestListener>();
    first->id = 1;
    second->id = 2;
    // Two subscribers through the event's add method, then one removed again.
    TalvexClass* callback = TalvexClassOf<TestCallback>();
    // Both delegates share this method and differ only in their listener, whose id shows up in the
    // recorded calls.
    const TalvexMethod* onEvent = TalvexClassGetMethodFromName(TalvexClassOf<TestListener>(), "OnEvent", 1);
    TestCallback* handlers[] = { static_cast<TestCallback*>(TalvexDelegateNew(callback, first, onEvent)),
                                 static_cast<TestCallback*>(TalvexDelegateNew(callback, second, onEvent)) };
    for (TestCallback* handler : handlers)
    {
        void* args[] = { handler };
        Call(turret, "add_onFired", args);
    }

    g_ClockDeltaTime = 2.0f;  // 180 degrees a frame: a shot every second frame
    g_ListenerCalls.clear();
    TalvexObject* exception = nullptr;
    // The angle goes 180, 360 (wrapped to 0, first shot), 180, 360 (second shot).
    for (int frame = 0; frame < 4; ++frame)
        Call(turret, "Update", nullptr, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(turret->shotsFired, 2);
    EXPECT_EQ(enemy->health, 100 - 2 * 2 * 10);  // Enemy's override doubles the damage
    // Each entry is the listener's id times 100 plus the shot number, so 201 is listener 2 hearing
    // shot 1. Handlers run in the order they were added.
    EXPECT_EQ(g_ListenerCalls, (std::vector<int32_t> { 101, 201, 102, 202 }));

    void* args[] = { handlers[0] };
    Call(turret, "remove_onFired", args);
    g_ListenerCalls.clear();
    // The third shot, heard by the second listener alone: 203.
    Call(turret, "Fire");
    EXPECT_EQ(g_ListenerCalls, (std::vector<int32_t> { 203 }));
}

TEST_F(ExampleScriptTest, ARaiseInsideTheScriptCarriesItsFramesWithoutHandWrittenNames)
{
    ExampleTurret* turret = NewTurret();
    // One degree short of a full turn, so a clock step of either 0.5 (45 degrees) or 2.0 (180
    // degrees) makes the single Update fire.
    turret->angle = 359.0f;
    TalvexObject* exception = nullptr;
    Call(turret, "Update", nullptr, &exception);  // fires at no target
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(TalvexClassGetFullName(exception->klass), "System.NullReferenceException");
    // Innermost frame first. Fire is listed because Update calls it through its registered entry.
    EXPECT_EQ(TalvexExceptionGetStackTrace(exception), "Game.Turret:Fire ()\nGame.Turret:Update ()\n");
    EXPECT_EQ(TalvexGetFrameDepth(), 0u);

    // Inside a coroutine body too: the coroutine's own frame on each resume.
    int32_t count = 1;
    void* burstArgs[] = { &count };
    // Creating the enumerator runs none of the body, so the missing target raises only at the
    // first MoveNext below.
    TalvexObject* burst = Call(turret, "FireBurst", burstArgs);
    const TalvexMethod* moveNext = TalvexClassGetMethodFromName(TalvexClassOf<TalvexIEnumerator>(), "MoveNext", 0);
    TalvexRuntimeInvoke(moveNext, burst, nullptr, &exception);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(TalvexExceptionGetStackTrace(exception),
              "Game.Turret:Fire ()\nGame.Turret:FireBurst (System.Int32)\nTalvexInternal.CoroutineEnumerator:MoveNext ()\n");
}

// The engine resumes the runtime's own enumerators through MoveNext's entry without calling it:
// the same frames, the same raise, the same end.
TEST_F(ExampleScriptTest, AResumeThroughTheMoveNextEntryKeepsTheEntrysFrame)
{
    // Resumes a burst of one shot to its end, then a burst that raises, then a null enumerator,
    // checking after each that no frame is left on the stack.
    ExampleTurret* turret = NewTurret();
    turret->target = Make<TestEnemy>();
    int32_t count = 1;
    void* burstArgs[] = { &count };
    auto* burst = static_cast<TalvexCoroutineEnumerator*>(Call(turret, "FireBurst", burstArgs));
    ASSERT_NE(burst, nullptr);
    EXPECT_TRUE(TalvexCoroutineMoveNextEntry(burst));   // fired once, waits a frame
    EXPECT_EQ(TalvexGetFrameDepth(), 0u);
    // The only shot is already fired, so clearing the target cannot raise in the remaining
    // resumes; it prepares the raise in the second burst.
    turret->target = nullptr;
    EXPECT_TRUE(TalvexCoroutineMoveNextEntry(burst));   // the report
    EXPECT_FALSE(TalvexCoroutineMoveNextEntry(burst));  // finished
    // A finished coroutine has given up its frame, and resuming it again must still answer false.
    EXPECT_EQ(burst->frame, nullptr);
    EXPECT_FALSE(TalvexCoroutineMoveNextEntry(burst));
    EXPECT_EQ(TalvexGetFrameDepth(), 0u);

    // A raise inside the body: the body's frame over the entry's, and the body finished.
    burst = static_cast<TalvexCoroutineEnumerator*>(Call(turret, "FireBurst", burstArgs));
    std::string trace;
    try
    {
        // The target is null by now, so the first resume raises in Fire. Called directly, the
        // entry lets the exception out as a C++ throw, where TalvexRuntimeInvoke would hand it
        // back through its out parameter.
        TalvexCoroutineMoveNextEntry(burst);
    }
    catch (const TalvexExceptionWrapper& wrapper)
    {
        // Copied to a string while the wrapper is still alive. If nothing were thrown, trace would
        // stay empty and the comparison below would fail.
        trace = TalvexExceptionGetStackTrace(wrapper.GetException());
    }
    EXPECT_EQ(trace, "Game.Turret:Fire ()\nGame.Turret:FireBurst (System.Int32)\nTalvexInternal.CoroutineEnumerator:MoveNext ()\n");
    EXPECT_EQ(burst->frame, nullptr);
    EXPECT_EQ(TalvexGetFrameDepth(), 0u);

    // A null enumerator raises from inside the entry, as through the runtime.
    trace.clear();
    try
    {
        TalvexCoroutineMoveNextEntry(nullptr);
    }
    catch (const TalvexExceptionWrapper& wrapper)
    {
        trace = TalvexClassGetFullName(wrapper.GetException()->klass) + " at " + TalvexExceptionGetStackTrace(wrapper.GetException());
    }
    EXPECT_EQ(trace, "System.NullReferenceException at TalvexInternal.CoroutineEnumerator:MoveNext ()\n");
    EXPECT_EQ(TalvexGetFrameDepth(), 0u);
}

// Collects before every resume, so the report string, held only by the coroutine between its
// creation and its yield, would be lost if the collector missed the coroutine frame.
TEST_F(ExampleScriptTest, TheCoroutineKeepsItsLocalsAcrossYieldsAndFullCollections)
{
    ExampleTurret* turret = NewTurret();
    turret->target = Make<TestActor>();
    int32_t count = 3;
    void* burstArgs[] = { &count };
    // The enumerator goes straight into a handle and is kept in no local here, so the handle is
    // what holds it through the collections.
    TalvexGCHandle burst = TalvexGCHandleNew(Call(turret, "FireBurst", burstArgs), true);
    TalvexGCHandle kept = TalvexGCHandleNew(turret, true);
    int steps = 0;
    for (;;)
    {
        // The collector scans conservatively, so stale words on the stack could keep objects alive
        // and hide a missed reference.
        ScrubStack();
        for (int i = 0; i < 3; ++i)
            TalvexGCCollect();
        // Garbage reuses whatever the collections freed.
        for (int i = 0; i < 2000; ++i)
            TalvexStringNew("garbage garbage");
        // Fetched anew from the handle on each round, after the collections.
        auto* enumerator = static_cast<TalvexCoroutineEnumerator*>(TalvexGCHandleGetTarget(burst));
        if (!TalvexCoroutineMoveNext(enumerator))
            break;
        ++steps;
        // The yields after shots carry null; only the final one carries the report.
        if (enumerator->current != nullptr)
        {
            EXPECT_EQ(TalvexStringToUtf8(static_cast<TalvexString*>(enumerator->current)), "burst done");
        }
    }
    turret = static_cast<ExampleTurret*>(TalvexGCHandleGetTarget(kept));
    // Three shots with a yield each, plus the report. The resume that finishes the body returns
    // false and is not counted.
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(turret->shotsFired, 3);
    EXPECT_EQ(turret->angle, 6.0f);  // from the internal call's origin (1, 2, 3)
    // A plain actor takes the damage undoubled: 100 less three times 10.
    EXPECT_EQ(turret->target->health, 70);
    TalvexGCHandleFree(burst);
    TalvexGCHandleFree(kept);
}
