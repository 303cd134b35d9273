// Invocation by name, exceptions in the out cell, constructors, static constructors,
// dispatch, delegates and internal calls.
#include <algorithm>
#include <thread>
#include <vector>
#include "tests/support/ConsoleCapture.h"
#include "talvex/corlib/Delegates.h"
#include "tests/talvex/TestClasses.h"

using TalvexInvokeTest = TalvexTest;

namespace
{
    // Null gives a readable text, so a check that expected an exception and got none fails with a
    // mismatch and does not read through null.
    std::string ClassNameOf(const TalvexObject* object)
    {
        return object != nullptr ? TalvexClassGetFullName(object->klass) : std::string("(none)");
    }
}

TEST_F(TalvexInvokeTest, MethodFoundByNameRunsWithBoxedArgumentsAndBoxesItsResult)
{
    TestActor* actor = Make<TestActor>();
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->health, 100);  // the constructor ran

    const TalvexMethod* heal = TalvexClassGetMethodFromName(TalvexObjectGetClass(actor), "Heal", 1);
    int32_t amount = 25;
    void* args[] = { &amount };
    // Starts as a non-null dummy address: finding null afterwards proves that a successful invoke
    // clears the cell itself.
    TalvexObject* exception = reinterpret_cast<TalvexObject*>(1);
    TalvexObject* result = TalvexRuntimeInvoke(heal, actor, args, &exception);
    EXPECT_EQ(exception, nullptr);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(TalvexObjectGetClass(result), TalvexGetPrimitiveClass(kTalvexTypeI4));
    // 100 from the constructor plus 25. The box is a separate object, so the field is checked on
    // its own as well.
    EXPECT_EQ(Unboxed<int32_t>(result), 125);
    EXPECT_EQ(actor->health, 125);

    // A value-type argument arrives through its address; a float result comes back boxed.
    TestVector3 delta = { 1.0f, 2.0f, 3.5f };
    void* moveArgs[] = { &delta };
    result = TalvexRuntimeInvoke(TalvexClassGetMethodFromName(actor->klass, "Move", 1), actor, moveArgs, &exception);
    // 1.0 + 2.0 + 3.5 = 6.5. All of these have exact float values, so a plain equality check is
    // enough.
    EXPECT_EQ(Unboxed<float>(result), 6.5f);

    // A reference argument is the object itself; a void method gives null.
    TalvexString* title = TalvexStringNew("Hero");
    void* renameArgs[] = { title };
    EXPECT_EQ(TalvexRuntimeInvoke(TalvexClassGetMethodFromName(actor->klass, "Rename", 1), actor, renameArgs, &exception), nullptr);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(actor->title, title);
    // A null reference argument is passed on (only value arguments must be present): the
    // method itself raises when it uses it.
    void* noTitle[] = { nullptr };
    TalvexRuntimeInvoke(TalvexClassGetMethodFromName(actor->klass, "Rename", 1), actor, noTitle, &exception);
    EXPECT_EQ(ClassNameOf(exception), "System.NullReferenceException");
    // A frame is written as class, method and parameter types, one per line, so changing that
    // format breaks the exact texts compared in these tests.
    EXPECT_EQ(TalvexExceptionGetStackTrace(exception), "Game.Actor:Rename (System.String)\n");

    // A static method needs no target.
    int32_t a = 2, b = 40;
    void* addArgs[] = { &a, &b };
    result = TalvexRuntimeInvoke(TalvexClassGetMethodFromName(actor->klass, "Add", 2), nullptr, addArgs, &exception);
    EXPECT_EQ(Unboxed<int32_t>(result), 42);
}

TEST_F(TalvexInvokeTest, ExceptionRaisedInsideTheMethodLandsInTheOutCellWithItsCallStack)
{
    TestActor* actor = Make<TestActor>();
    TalvexString* reason = TalvexStringNew("boom");
    void* args[] = { reason };
    TalvexObject* exception = nullptr;
    TalvexObject* result = TalvexRuntimeInvoke(TalvexClassGetMethodFromName(actor->klass, "Explode", 1), actor, args, &exception);
    EXPECT_EQ(result, nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(ClassNameOf(exception), "System.ArgumentException");
    EXPECT_EQ(TalvexExceptionGetMessage(exception), "boom");
    EXPECT_EQ(TalvexExceptionGetStackTrace(exception), "Game.Actor:Explode (System.String)\n");
    // A frame left behind here would appear in every later stack trace of this thread.
    EXPECT_EQ(TalvexGetFrameDepth(), 0u);  // the frames were popped while unwinding

    // Member access through null inside managed code.
    EXPECT_EQ(TalvexRuntimeInvoke(TalvexClassGetMethodFromName(actor->klass, "Attack", 0), actor, nullptr, &exception), nullptr);
    EXPECT_EQ(ClassNameOf(exception), "System.NullReferenceException");
    EXPECT_EQ(TalvexExceptionGetStackTrace(exception), "Game.Actor:Attack ()\n");

    // An instance method without a target, a missing value argument.
    TalvexRuntimeInvoke(TalvexClassGetMethodFromName(actor->klass, "Heal", 1), nullptr, args, &exception);
    EXPECT_EQ(ClassNameOf(exception), "System.NullReferenceException");
    void* missing[] = { nullptr };
    TalvexRuntimeInvoke(TalvexClassGetMethodFromName(actor->klass, "Heal", 1), actor, missing, &exception);
    EXPECT_EQ(ClassNameOf(exception), "System.ArgumentNullException");
    // A missing vector is a different error from a null cell inside one: ArgumentException here,
    // ArgumentNullException above.
    TalvexRuntimeInvoke(TalvexClassGetMethodFromName(actor->klass, "Heal", 1), actor, nullptr, &exception);
    EXPECT_EQ(ClassNameOf(exception), "System.ArgumentException");

    // Without an out cell the exception is logged, not thrown into the engine.
    ConsoleCapture capture;
    EXPECT_EQ(TalvexRuntimeInvoke(TalvexClassGetMethodFromName(actor->klass, "Explode", 1), actor, args, nullptr), nullptr);
    EXPECT_TRUE(capture.Contains("Talvex: unhandled managed exception System.ArgumentException: boom")) << capture.Text();
}

TEST_F(TalvexInvokeTest, MethodsProvedByAFirstCallKeepEveryCheckOfTheLaterOnes)
{
    TestActor* actor = Make<TestActor>();
    const TalvexMethod* heal = TalvexClassGetMethodFromName(actor->klass, "Heal", 1);
    const TalvexMethod* add = TalvexClassGetMethodFromName(actor->klass, "Add", 2);
    int32_t amount = 5, a = 2, b = 3;
    void* healArgs[] = { &amount };
    void* addArgs[] = { &a, &b };
    TalvexObject* exception = nullptr;
    // The first pass is each method's first call, the second runs it once already proved. Heal
    // adds 5 each time to the same actor, giving 105 and then 110.
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(Unboxed<int32_t>(TalvexRuntimeInvoke(heal, actor, healArgs, &exception)), 105 + 5 * i);
        EXPECT_EQ(Unboxed<int32_t>(TalvexRuntimeInvoke(add, actor, addArgs, &exception)), 5);  // a static method's target is dropped
    }

    struct Case
    {
        const char* what;
        const TalvexMethod* method;
        void* target;
        void** args;
        const char* raised;
    };
    // Only the first cell is null. Heal has one parameter and Add has two, so one vector gives
    // both methods a missing first value.
    void* missing[] = { nullptr, &b };
    // Neighbouring rows expect different exception classes, so an exception left in the cell by
    // one row cannot satisfy the next. Keep that when adding rows.
    const Case cases[] = {
        { "no target", heal, nullptr, healArgs, "System.NullReferenceException" },
        { "a null value cell", heal, actor, missing, "System.ArgumentNullException" },
        { "no vector", heal, actor, nullptr, "System.ArgumentException" },
        { "a static method's null value cell", add, nullptr, missing, "System.ArgumentNullException" },
        { "a static method without its vector", add, nullptr, nullptr, "System.ArgumentException" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TalvexRuntimeInvoke(c.method, c.target, c.args, &exception), nullptr);
        EXPECT_EQ(ClassNameOf(exception), c.raised);
    }
    // Still 100 + 5 + 5: none of the refused calls reached the body of Heal.
    EXPECT_EQ(actor->health, 110);

    // A copy of a proved record (as a generic instance's methods are made) proves itself again,
    // and runs the invoker it holds.
    TalvexMethod copy = *heal;
    // The ready mark must not travel with a copy, because the copy may be given another invoker or
    // other types, and the proof made for the original would not cover them.
    EXPECT_EQ(copy.invokeReady.word.load(), 0u);
    // A lambda without captures converts to a plain function pointer, as the invoker field needs.
    // It sets health to a fixed 1, where the original Heal would have given 115.
    copy.invoker = [](void* self, void**) -> TalvexObject* {
        static_cast<TestActor*>(self)->health = 1;
        return nullptr;
    };
    EXPECT_EQ(TalvexRuntimeInvoke(&copy, actor, healArgs, &exception), nullptr);
    EXPECT_EQ(actor->health, 1);
}

TEST_F(TalvexInvokeTest, StackTraceIsTakenOnTheFirstRaiseOnly)
{
    // The two methods only label the frames below; neither is run.
    const TalvexMethod* outer = TalvexClassGetMethodFromName(TalvexClassOf<TestActor>(), "Heal", 1);
    const TalvexMethod* inner = TalvexClassGetMethodFromName(TalvexClassOf<TestEnemy>(), "TakeDamage", 1);
    TalvexException* exception = TalvexExceptionFromClass(TalvexClassOf<TalvexInvalidCastException>(), "first");
    // The handle keeps the exception alive across both raises, until it is freed at the end of the
    // test.
    TalvexGCHandle handle = TalvexGCHandleNew(exception, true);
    {
        // A frame is pushed by its constructor and popped when the block ends. The trace lists the
        // innermost first, so frame2's method comes before frame1's.
        TalvexStackFrame frame1(outer);
        TalvexStackFrame frame2(inner);
        EXPECT_EQ(TalvexCaptureStackTrace(), "Game.Enemy:TakeDamage (System.Int32)\nGame.Actor:Heal (System.Int32)\n");
        try
        {
            // The first raise: the trace is recorded here, while both frames are still on the
            // stack.
            TalvexRaiseException(exception);
        }
        catch (const TalvexExceptionWrapper& wrapper)
        {
            EXPECT_EQ(wrapper.GetException(), exception);
        }
    }
    // Raised again from elsewhere: the recorded stack stays.
    try
    {
        // Both frames are gone by now, so a trace taken afresh would lack them. Finding the old
        // text shows that the raise kept what was recorded.
        TalvexRaiseException(exception);
    }
    catch (const TalvexExceptionWrapper& wrapper)
    {
        EXPECT_EQ(TalvexExceptionGetStackTrace(wrapper.GetException()), "Game.Enemy:TakeDamage (System.Int32)\nGame.Actor:Heal (System.Int32)\n");
    }
    TalvexGCHandleFree(handle);
}

TEST_F(TalvexInvokeTest, ExceptionsAreCreatedByName)
{
    TalvexException* exception = TalvexExceptionFromName(TalvexGetCorlib(), "System", "IndexOutOfRangeException", "too far");
    EXPECT_EQ(ClassNameOf(exception), "System.IndexOutOfRangeException");
    EXPECT_EQ(TalvexExceptionGetMessage(exception), "too far");

    ConsoleCapture capture;
    // An unknown name still yields an exception to raise: the class falls back to
    // System.Exception, the message is kept and a log line names the class that was asked for.
    exception = TalvexExceptionFromName(TalvexGetCorlib(), "System", "NoSuchException", "still raised");
    EXPECT_EQ(ClassNameOf(exception), "System.Exception");
    EXPECT_EQ(TalvexExceptionGetMessage(exception), "still raised");
    EXPECT_TRUE(capture.Contains("Talvex: no exception class 'System.NoSuchException'; raising System.Exception instead"));
}

TEST_F(TalvexInvokeTest, ParameterlessConstructorRules)
{
    // A class that declares no constructor runs its nearest base's.
    TalvexObject* boss = TalvexObjectNew(TalvexClassOf<TestBoss>());
    ASSERT_NE(boss, nullptr);
    EXPECT_EQ(static_cast<TestBoss*>(boss)->health, 0);  // allocated zeroed
    TalvexObject* exception = nullptr;
    // Allocation and construction are separate steps. Health is 0 after TalvexObjectNew and
    // becomes 100 only when this call runs the inherited constructor.
    TalvexRuntimeObjectInit(boss, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(static_cast<TestBoss*>(boss)->health, 100);
    EXPECT_TRUE(static_cast<TestBoss*>(boss)->angry);

    // A class with only constructors that take parameters has no parameterless one.
    TalvexObject* spawner = TalvexObjectNew(TalvexClassOf<TestSpawner>());
    // Allocating the object works; the missing constructor is reported only here, through the out
    // cell.
    TalvexRuntimeObjectInit(spawner, &exception);
    EXPECT_EQ(ClassNameOf(exception), "System.MissingMethodException");
    EXPECT_EQ(TalvexExceptionGetMessage(exception), "No parameterless constructor defined for 'Game.Spawner'.");
}

TEST_F(TalvexInvokeTest, ObjectsOfInterfacesAbstractOrVariableSizeClassesAreRefused)
{
    ConsoleCapture capture;
    // A refusal is a null result, not an exception, so callers of TalvexObjectNew must check for
    // null. The same holds for a null class.
    EXPECT_EQ(TalvexObjectNew(TalvexClassOf<TestIDamageable>()), nullptr);
    EXPECT_EQ(TalvexObjectNew(TalvexClassOf<TalvexArray>()), nullptr);
    // A string's size depends on its text, which a bare class does not tell; strings come from
    // TalvexStringNew.
    EXPECT_EQ(TalvexObjectNew(TalvexGetStringClass()), nullptr);
    EXPECT_EQ(TalvexObjectNew(nullptr), nullptr);
    EXPECT_TRUE(capture.Contains("Talvex: cannot create an object of class 'Game.IDamageable': it is an interface"));
    EXPECT_TRUE(capture.Contains("Talvex: cannot create an object of class 'System.Array': it is abstract"));
}

TEST_F(TalvexInvokeTest, StaticConstructorRunsOnceBeforeFirstStaticUseAcrossThreads)
{
    // The count must start at zero, so nothing that runs earlier in this process may use the
    // statics of Counter.
    ASSERT_EQ(g_CounterStaticConstructorRuns.load(), 0);
    TalvexClass* counter = TalvexClassOf<TestCounter>();
    const TalvexMethod* next = TalvexClassGetMethodFromName(counter, "Next", 0);

    // Sized in advance, and each thread writes only its own element, so the results need no lock;
    // they are read after every thread is joined.
    std::vector<int32_t> results(4, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
    {
        threads.emplace_back([&, i]() {
            // A new thread is unknown to the runtime until it attaches. It has to do so before its
            // first managed call and detach after its last.
            TalvexThread* thread = TalvexThreadAttach();
            TalvexObject* exception = nullptr;
            TalvexObject* result = TalvexRuntimeInvoke(next, nullptr, nullptr, &exception);
            // -1 marks a call that raised. It would sort to the front and fail the comparison, so
            // no assertion is needed inside the thread.
            results[i] = exception == nullptr ? Unboxed<int32_t>(result) : -1;
            TalvexThreadDetach(thread);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(g_CounterStaticConstructorRuns.load(), 1);
    // The threads finish in any order, hence the sort. Four different consecutive numbers show
    // that no call saw the class half initialised and no increment was lost.
    std::sort(results.begin(), results.end());
    EXPECT_EQ(results, (std::vector<int32_t> { 42, 43, 44, 45 }));

    int32_t value = 0;
    // Reading a static field counts as a use too, but the constructor has already run: the value
    // is where the four calls left it, and the run count checked at the end stays 1.
    TalvexFieldStaticGetValue(TalvexClassGetFieldFromName(counter, "value"), &value);
    EXPECT_EQ(value, 45);
    TalvexString* label = nullptr;
    TalvexFieldStaticGetValue(TalvexClassGetFieldFromName(counter, "label"), &label);
    EXPECT_EQ(TalvexStringToUtf8(label), "counter");
    EXPECT_EQ(g_CounterStaticConstructorRuns.load(), 1);
}

TEST_F(TalvexInvokeTest, StaticConstructorThatRaisesFailsEveryLaterUse)
{
    const TalvexMethod* get = TalvexClassGetMethodFromName(TalvexClassOf<TestBroken>(), "Get", 0);
    TalvexObject* exception = nullptr;
    EXPECT_EQ(TalvexRuntimeInvoke(get, nullptr, nullptr, &exception), nullptr);
    EXPECT_EQ(ClassNameOf(exception), "System.ArgumentException");
    EXPECT_EQ(TalvexExceptionGetMessage(exception), "broken on purpose");

    // The first use got the constructor's own exception. The failure is remembered on the class,
    // so this second use raises TypeInitializationException, naming the type and not the original
    // cause.
    EXPECT_EQ(TalvexRuntimeInvoke(get, nullptr, nullptr, &exception), nullptr);
    EXPECT_EQ(ClassNameOf(exception), "System.TypeInitializationException");
    EXPECT_EQ(TalvexExceptionGetMessage(exception), "The type initializer for 'Game.Broken' threw an exception.");
}

TEST_F(TalvexInvokeTest, VirtualAndInterfaceMethodsDispatchToTheOverride)
{
    TestActor* actor = Make<TestActor>();
    TestEnemy* enemy = Make<TestEnemy>();
    TalvexObject* boss = Make<TestBoss>();
    TalvexClass* actorClass = TalvexClassOf<TestActor>();
    const TalvexMethod* describe = TalvexClassGetMethodFromName(actorClass, "Describe", 0);
    // A negative slot would mean that the method is not virtual; the check is fatal because the
    // slot is used as a table index below.
    ASSERT_GE(describe->slot, 0);
    // An override takes over the slot of the method it overrides, so the slot read from the base
    // class is valid for every derived object.
    EXPECT_EQ(TalvexClassGetMethodFromName(TalvexClassOf<TestEnemy>(), "Describe", 0)->slot, describe->slot);

    EXPECT_EQ(TalvexGetVirtualMethod(actor, describe->slot), describe);
    const TalvexMethod* enemyDescribe = TalvexGetVirtualMethod(enemy, describe->slot);
    EXPECT_EQ(TalvexMethodGetClass(enemyDescribe), TalvexClassOf<TestEnemy>());
    // The boss class inherits its table entry from Enemy, so the lookup gives the same method
    // record as for an enemy.
    EXPECT_EQ(TalvexObjectGetVirtualMethod(boss, describe), enemyDescribe);
    // The code of the slot, called directly as compiled code does.
    auto code = reinterpret_cast<TalvexString* (*)(TalvexObject*)>(enemyDescribe->methodPointer);
    EXPECT_EQ(TalvexStringToUtf8(code(enemy)), "Angry enemy");

    TalvexClass* damageable = TalvexClassOf<TestIDamageable>();
    const TalvexMethod* takeDamage = TalvexClassGetMethodFromName(damageable, "TakeDamage", 1);
    int32_t amount = 10;
    void* args[] = { &amount };
    TalvexObject* exception = nullptr;
    // Invoking the interface method runs each object's implementation.
    EXPECT_EQ(Unboxed<int32_t>(TalvexRuntimeInvoke(takeDamage, actor, args, &exception)), 90);
    EXPECT_EQ(Unboxed<int32_t>(TalvexRuntimeInvoke(takeDamage, enemy, args, &exception)), 80);
    EXPECT_EQ(TalvexMethodGetClass(TalvexGetInterfaceMethod(boss, damageable, takeDamage->slot)), TalvexClassOf<TestEnemy>());

    // Errors: null object, an object that does not implement the interface.
    try
    {
        // A string has no entry for this interface, so the lookup raises an invalid cast and never
        // returns null. ADD_FAILURE catches the case where nothing is raised.
        TalvexGetInterfaceMethod(TalvexStringNew("text"), damageable, 0);
        ADD_FAILURE() << "no exception";
    }
    catch (const TalvexExceptionWrapper& wrapper)
    {
        EXPECT_EQ(ClassNameOf(wrapper.GetException()), "System.InvalidCastException");
    }
    EXPECT_THROW(TalvexGetVirtualMethod(nullptr, 0), TalvexExceptionWrapper);

    // Object's own virtuals through the core class.
    const TalvexMethod* toString = TalvexClassGetMethodFromName(TalvexGetObjectClass(), "ToString", 0);
    // Actor is reached through Object's ToString, whose default result is the full name of the
    // object's class.
    EXPECT_EQ(TalvexStringToUtf8(static_cast<TalvexString*>(TalvexRuntimeInvoke(TalvexObjectGetVirtualMethod(actor, toString), actor, nullptr, &exception))),
              "Game.Actor");
}

TEST_F(TalvexInvokeTest, DelegatesInvokeOnTheirTargetOrStatically)
{
    TestActor* actor = Make<TestActor>();
    TalvexClass* callbackClass = TalvexClassOf<TestCallback>();
    TalvexDelegate* heal = TalvexDelegateNew(callbackClass, actor, TalvexClassGetMethodFromName(actor->klass, "Heal", 1));
    int32_t amount = 5;
    void* args[] = { &amount };
    TalvexObject* exception = nullptr;
    EXPECT_EQ(Unboxed<int32_t>(TalvexDelegateInvoke(heal, args, &exception)), 105);
    EXPECT_EQ(heal->target, actor);
    // Heal is bound directly, so the delegate holds the address of the compiled function itself.
    EXPECT_EQ(heal->methodPointer, reinterpret_cast<void*>(TALVEX_CALL(TestActor_Heal)));

    // A delegate to a virtual method binds the target's override.
    TestEnemy* enemy = Make<TestEnemy>();
    // The method is looked up on Actor but the target is an enemy. With an amount of 5 the
    // override gives 100 - 10 = 90; Actor's own TakeDamage would have given 95.
    TalvexDelegate* damage = TalvexDelegateNew(callbackClass, enemy, TalvexClassGetMethodFromName(actor->klass, "TakeDamage", 1));
    EXPECT_EQ(Unboxed<int32_t>(TalvexDelegateInvoke(damage, args, &exception)), 90);

    int32_t two[] = { 20, 22 };
    void* addArgs[] = { &two[0], &two[1] };
    // Add already matches the two parameters of the delegate type, so the actor passed as target
    // has no place in the call and is dropped, as the next check shows.
    TalvexDelegate* add = TalvexDelegateNew(TalvexClassOf<TestAdder>(), actor, TalvexClassGetMethodFromName(actor->klass, "Add", 2));
    EXPECT_EQ(add->target, nullptr);
    EXPECT_EQ(Unboxed<int32_t>(TalvexDelegateInvoke(add, addArgs, &exception)), 42);

    // Begin runs the call at once; End hands over its result or raises its exception.
    TalvexAsyncResult* pending = TalvexDelegateBeginInvoke(add, addArgs, nullptr, nullptr);
    EXPECT_TRUE(pending->completed);
    EXPECT_EQ(Unboxed<int32_t>(TalvexDelegateEndInvoke(pending)), 42);
    TalvexDelegate* explode = TalvexDelegateNew(TalvexClassOf<TestNotice>(), actor, TalvexClassGetMethodFromName(actor->klass, "Explode", 1));
    void* explodeArgs[] = { TalvexStringNew("later") };
    // Begin itself does not throw here: the exception is kept in the record and surfaces only in
    // End, so a caller that skips End never sees it.
    pending = TalvexDelegateBeginInvoke(explode, explodeArgs, nullptr, nullptr);
    EXPECT_THROW(TalvexDelegateEndInvoke(pending), TalvexExceptionWrapper);

    // An instance method needs a target of its class, and the method must fit the delegate type.
    EXPECT_THROW(TalvexDelegateNew(callbackClass, nullptr, TalvexClassGetMethodFromName(actor->klass, "Heal", 1)), TalvexExceptionWrapper);
    EXPECT_THROW(TalvexDelegateNew(callbackClass, TalvexStringNew("not an actor"), TalvexClassGetMethodFromName(actor->klass, "Heal", 1)),
                 TalvexExceptionWrapper);
    EXPECT_THROW(TalvexDelegateNew(callbackClass, actor, TalvexClassGetMethodFromName(actor->klass, "Add", 2)), TalvexExceptionWrapper);
    // The parameter count fits this time, but Explode takes a string where the delegate type
    // passes an int32.
    EXPECT_THROW(TalvexDelegateNew(callbackClass, actor, TalvexClassGetMethodFromName(actor->klass, "Explode", 1)), TalvexExceptionWrapper);
}

namespace
{
    // These functions are never called here, only their addresses are compared. The two layer
    // functions return different numbers, so even a linker that merges identical functions keeps
    // their addresses apart.
    int32_t NativeGetLayer(TalvexObject*) { return 7; }
    int32_t NativeGetLayerReplaced(TalvexObject*) { return 8; }
    float NativeGetPosition(TalvexObject*, TestVector3* out) { out->x = 1.0f; return 1.0f; }
}

TEST_F(TalvexInvokeTest, InternalCallsAreFoundByWholeSignatureThenByNameBeforeTheBracket)
{
    // Registered without a bracket, this entry answers for any signature of the name. The next one
    // includes its parameter list and answers only for that exact text.
    TalvexAddInternalCall("KyrelEngine.GameObject::get_layer", reinterpret_cast<const void*>(&NativeGetLayer));
    TalvexAddInternalCall("KyrelEngine.Transform::INTERNAL_get_position(KyrelEngine.Vector3&)", reinterpret_cast<const void*>(&NativeGetPosition));

    EXPECT_EQ(TalvexLookupInternalCall("KyrelEngine.GameObject::get_layer()"), reinterpret_cast<const void*>(&NativeGetLayer));
    EXPECT_EQ(TalvexLookupInternalCall("KyrelEngine.GameObject::get_layer"), reinterpret_cast<const void*>(&NativeGetLayer));
    EXPECT_EQ(TalvexLookupInternalCall("KyrelEngine.Transform::INTERNAL_get_position(KyrelEngine.Vector3&)"),
              reinterpret_cast<const void*>(&NativeGetPosition));
    // The fallback goes one way: a full signature may fall back to its bare name, but a bare name
    // does not find an entry registered with a signature.
    EXPECT_EQ(TalvexLookupInternalCall("KyrelEngine.Transform::INTERNAL_get_position"), nullptr);
    // The name must match as a whole; a prefix of a registered name finds nothing.
    EXPECT_EQ(TalvexLookupInternalCall("KyrelEngine.GameObject::get_lay"), nullptr);
    EXPECT_EQ(TalvexLookupInternalCall(nullptr), nullptr);
    EXPECT_NE(TalvexLookupInternalCall("System.GC::Collect()"), nullptr);  // the runtime's own

    // A later add of a name replaces the earlier function.
    TalvexAddInternalCall("KyrelEngine.GameObject::get_layer", reinterpret_cast<const void*>(&NativeGetLayerReplaced));
    EXPECT_EQ(TalvexLookupInternalCall("KyrelEngine.GameObject::get_layer(int)"), reinterpret_cast<const void*>(&NativeGetLayerReplaced));
}

TEST_F(TalvexInvokeTest, InternalCallSlotFillsOnceAndAnUnknownCallRaisesNamingIt)
{
    TalvexAddInternalCall("KyrelEngine.Object::get_name", reinterpret_cast<const void*>(&NativeGetLayer));
    // An empty slot has a null function, which means not resolved yet.
    static TalvexInternalCallSlot slot {};
    EXPECT_EQ(TalvexResolveInternalCall(slot, "KyrelEngine.Object::get_name()"), reinterpret_cast<const void*>(&NativeGetLayer));
    EXPECT_EQ(slot.function, reinterpret_cast<const void*>(&NativeGetLayer));
    // Once written the slot is used as it is.
    TalvexAddInternalCall("KyrelEngine.Object::get_name", reinterpret_cast<const void*>(&NativeGetLayerReplaced));
    // A filled slot skips the table, so replacing a registration has no effect on calls already
    // resolved. A replacement must be added before the first call through the slot.
    EXPECT_EQ(TalvexResolveInternalCall(slot, "KyrelEngine.Object::get_name()"), reinterpret_cast<const void*>(&NativeGetLayer));

    static TalvexInternalCallSlot missing {};
    try
    {
        TalvexResolveInternalCall(missing, "KyrelEngine.Physics::Internal_Raycast(KyrelEngine.Vector3&)");
        ADD_FAILURE() << "no exception";
    }
    catch (const TalvexExceptionWrapper& wrapper)
    {
        EXPECT_EQ(ClassNameOf(wrapper.GetException()), "System.MissingMethodException");
        EXPECT_EQ(TalvexExceptionGetMessage(wrapper.GetException()),
                  "Internal call not registered: KyrelEngine.Physics::Internal_Raycast(KyrelEngine.Vector3&)");
    }
    // A failed lookup leaves the slot empty, so the call can still be resolved once the function
    // has been registered.
    EXPECT_EQ(missing.function, nullptr);
}

TEST_F(TalvexInvokeTest, StartUpKeepsTheRootDomainAndSettings)
{
    EXPECT_TRUE(TalvexIsInitialized());
    EXPECT_STREQ(TalvexDomainGetName(TalvexGetRootDomain()), "TALVEX Root Domain");
    // A second start returns the existing domain and ignores the new name, which lets the tests
    // share one runtime.
    EXPECT_EQ(TalvexInitialize("Another"), TalvexGetRootDomain());  // only the first start counts
    TalvexSetDirectories("/data/Managed", "/data/Managed");
    EXPECT_STREQ(TalvexGetDataDirectory(), "/data/Managed");
    EXPECT_TRUE(TalvexIsMainThread());
    EXPECT_NE(TalvexThreadCurrent(), nullptr);
    // A thread that never attached has no runtime thread object. The join is needed at once,
    // because destroying a std::thread that is still joinable ends the process.
    std::thread([]() { EXPECT_EQ(TalvexThreadCurrent(), nullptr); }).join();
}

// ---- Delegate members: a delegate type with Invoke, BeginInvoke and EndInvoke of its own ----
struct TestTally : TalvexMulticastDelegate
{
    TALVEX_OBJECT(TestTally);
};

namespace
{
    // One log shared by all the static methods below, so a test must clear it before each sequence
    // it wants to check.
    std::vector<int32_t>& TallyCalls()
    {
        static std::vector<int32_t> s_Calls;
        return s_Calls;
    }
    // Static methods: the first is bound to an actor, the second to no target.
    int32_t TestTally_Boost(TestActor* actor, int32_t amount)
    {
        TallyCalls().push_back(actor->health);
        return actor->health + amount;
    }
    int32_t TestTally_Twice(int32_t amount)
    {
        // The minus sign sets these entries apart from the positive health values that Boost logs.
        TallyCalls().push_back(-amount);
        return 2 * amount;
    }
    struct TestTallyMethods : TalvexObject
    {
        TALVEX_OBJECT(TestTallyMethods);
    };
}

using TestTallyMembers = TalvexDelegateMembers<TestTally, int32_t, int32_t>;
TALVEX_CLASS(TestTally, TalvexMulticastDelegate, "Assembly-CSharp.dll", "Game", "Tally", kTalvexTypeAttrPublic | kTalvexTypeAttrSealed)
{
    // Registers Invoke, BeginInvoke and EndInvoke under those names, which lets the test below
    // reach them by lookup as well as directly through TestTallyMembers.
    TALVEX_DELEGATE_MEMBERS(TestTallyMembers);
}
TALVEX_CLASS(TestTallyMethods, TalvexObject, "Assembly-CSharp.dll", "Game", "TallyMethods", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_METHOD("Boost", TestTally_Boost, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Twice", TestTally_Twice, kTalvexMethodPublic);
}

TEST_F(TalvexInvokeTest, DelegateMembersRunTheListInCombineOrderAndBindAStaticMethodsFirstArgument)
{
    TalvexClass* tally = TalvexClassOf<TestTally>();
    TalvexClass* methods = TalvexClassOf<TestTallyMethods>();
    TestActor* first = Make<TestActor>();
    first->health = 10;
    TestActor* second = Make<TestActor>();
    second->health = 20;
    // Boost has two parameters while a Tally passes one: the target becomes the first argument and
    // the caller's amount the second.
    TalvexDelegate* boostFirst = TalvexDelegateNew(tally, first, TalvexClassGetMethodFromName(methods, "Boost", 2));
    TalvexDelegate* boostSecond = TalvexDelegateNew(tally, second, TalvexClassGetMethodFromName(methods, "Boost", 2));
    TalvexDelegate* twice = TalvexDelegateNew(tally, nullptr, TalvexClassGetMethodFromName(methods, "Twice", 1));
    EXPECT_EQ(boostFirst->target, first);
    EXPECT_EQ(twice->target, nullptr);

    // The one combined first runs first; the result is the last one's.
    TestTally* all = static_cast<TestTally*>(TalvexDelegateCombine(TalvexDelegateCombine(boostSecond, twice), boostFirst));
    TallyCalls().clear();
    // With 3, the second actor logs 20 and gives 23, Twice logs -3 and gives 6, and the first
    // actor logs 10 and gives 13. Only the 13 is returned.
    EXPECT_EQ(TestTallyMembers::Invoke(all, 3), 13);
    EXPECT_EQ(TallyCalls(), (std::vector<int32_t>{20, -3, 10}));

    // The registered members, by name: Invoke, then BeginInvoke's record handed to EndInvoke.
    int32_t five = 5;
    void* args[] = { &five };
    TalvexObject* exception = nullptr;
    TallyCalls().clear();
    // The same list with 5: the results are 25, 10 and 15, and the last one is returned in a box.
    EXPECT_EQ(Unboxed<int32_t>(TalvexRuntimeInvoke(TalvexClassGetMethodFromName(tally, "Invoke", 1), all, args, &exception)), 15);
    EXPECT_EQ(exception, nullptr);
    void* beginArgs[] = { &five, nullptr, nullptr };
    // BeginInvoke takes the delegate's own argument followed by two more, both null here. It runs
    // Twice at once, which logs the final -5.
    TalvexObject* pending = TalvexRuntimeInvoke(TalvexClassGetMethodFromName(tally, "BeginInvoke", 3), twice, beginArgs, &exception);
    ASSERT_NE(pending, nullptr);
    void* endArgs[] = { pending };
    // EndInvoke hands over the stored 2 * 5 = 10 without running the method again, so the log
    // below has one entry from this pair and not two.
    EXPECT_EQ(Unboxed<int32_t>(TalvexRuntimeInvoke(TalvexClassGetMethodFromName(tally, "EndInvoke", 1), twice, endArgs, &exception)), 10);
    EXPECT_EQ(TallyCalls(), (std::vector<int32_t>{20, -5, 10, -5}));

    // A static method whose first parameter cannot take the target does not fit the type.
    EXPECT_THROW(TalvexDelegateNew(tally, TalvexStringNew("no actor"), TalvexClassGetMethodFromName(methods, "Boost", 2)), TalvexExceptionWrapper);
}
