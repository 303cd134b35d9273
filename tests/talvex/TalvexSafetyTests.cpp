// Generic instances, multicast delegates, attribute arguments, collector-visible containers,
// the start-up check of reference fields, and the invocation boundary's exceptions.
#include <cstring>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include "tests/talvex/TestClasses.h"
#include "talvex/TalvexContainers.h"

using TalvexSafetyTest = TalvexTest;

namespace
{

    // Turns an exception into one comparable line. Null gives "none", so it can be used in a
    // failure message without first knowing whether something was raised.
    std::string Describe(TalvexObject* exception)
    {
        if (exception == nullptr)
            return "none";
        return TalvexClassGetFullName(exception->klass) + ": " + TalvexExceptionGetMessage(exception);
    }


    // The stack is scrubbed before the first collection because stale pointers in dead frames
    // could keep objects alive and hide a container the collector does not see.
    void CollectThreeTimes()
    {
        ScrubStack();
        for (int i = 0; i < 3; ++i)
            TalvexGCCollect();
    }

    // Garbage of the same size class, so freed blocks would be reused and overwritten.
    __attribute__((noinline)) void Churn()
    {
        // None of these strings is kept, so they are free to take over the memory of whatever was
        // collected before.
        for (int i = 0; i < 20000; ++i)
            TalvexStringNew("overwrite the freed blocks");
    }
}

TEST_F(TalvexSafetyTest, GenericInstancesAreClassesOfOneNameWithTheirOwnArgumentsFieldsAndStatics)
{
    TalvexClass* ofInt = TalvexClassOf<TestBox<int32_t>>();
    TalvexClass* ofActor = TalvexClassOf<TestBox<TestActor*>>();
    ASSERT_NE(ofInt, nullptr);
    ASSERT_NE(ofActor, nullptr);
    // Both instances carry the same name, so a name alone does not identify a generic class; its
    // arguments do.
    EXPECT_NE(ofInt, ofActor);
    EXPECT_STREQ(TalvexClassGetName(ofInt), "Box`1");
    EXPECT_STREQ(TalvexClassGetName(ofActor), "Box`1");
    EXPECT_TRUE(TalvexClassIsGeneric(ofInt));
    EXPECT_EQ(TalvexTypeGetName(TalvexClassGetType(ofInt)), "Game.Box`1[System.Int32]");
    EXPECT_EQ(TalvexTypeGetName(TalvexClassGetType(ofActor)), "Game.Box`1[Game.Actor]");
    EXPECT_EQ(TalvexTypeGetCode(TalvexClassGetType(ofInt)), kTalvexTypeGenericInst);
    // Whether the value field counts as a reference depends on the argument, an int in one class
    // and an object in the other. Both layouts have to pass the start-up check.
    EXPECT_FALSE(ofInt->layoutError);
    EXPECT_FALSE(ofActor->layoutError);

    // Each found by its arguments; the plain name finds one of them.
    TalvexImage* game = TalvexImageLoaded("Assembly-CSharp");
    TalvexClass* intArgument[] = { TalvexGetPrimitiveClass(kTalvexTypeI4) };
    TalvexClass* actorArgument[] = { TalvexClassOf<TestActor>() };
    EXPECT_EQ(TalvexGenericClassGet(game, "Game", "Box`1", intArgument, 1), ofInt);
    EXPECT_EQ(TalvexGenericClassGet(game, "Game", "Box`1", actorArgument, 1), ofActor);
    // The array still holds the right argument, but a count of 0 says there is none, so no
    // instance matches.
    EXPECT_EQ(TalvexGenericClassGet(game, "Game", "Box`1", intArgument, 0), nullptr);
    // Which instance the bare name yields is left open, and callers should not depend on either
    // one.
    TalvexClass* byName = TalvexClassFromName(game, "Game", "Box`1");
    EXPECT_TRUE(byName == ofInt || byName == ofActor);
    EXPECT_EQ(TalvexClassGetGenericArgument(ofActor, 0), TalvexClassOf<TestActor>());
    EXPECT_EQ(TalvexClassGetGenericArgumentCount(TalvexClassOf<TestActor>()), 0u);

    // Fields in declaration order, typed by the argument; the second right after the first.
    TalvexField* intValue = TalvexClassGetField(ofInt, 0);
    TalvexField* actorValue = TalvexClassGetField(ofActor, 0);
    EXPECT_STREQ(TalvexFieldGetName(intValue), "value");
    EXPECT_EQ(TalvexTypeGetCode(TalvexFieldGetType(intValue)), kTalvexTypeI4);
    EXPECT_EQ(TalvexTypeGetClass(TalvexFieldGetType(actorValue)), TalvexClassOf<TestActor>());
    // With a pointer as its first field, the second starts exactly one pointer size further on,
    // without padding between them.
    EXPECT_EQ(TalvexFieldGetOffset(TalvexClassGetField(ofActor, 1)), TalvexFieldGetOffset(actorValue) + sizeof(void*));

    // Statics per instance.
    TestBox<int32_t>* a = TestBox_Make<int32_t>(7);
    TestBox<int32_t>* b = TestBox_Make<int32_t>(8);
    TestBox<TestActor*>* c = TestBox_Make<TestActor*>(Make<TestActor>());
    EXPECT_EQ(a->count, 1);
    EXPECT_EQ(b->count, 2);
    EXPECT_EQ(c->count, 1);
    EXPECT_EQ(a->klass, ofInt);
    EXPECT_EQ(c->klass, ofActor);

    // Methods by name work on each instance with its own types.
    TalvexObject* exception = nullptr;
    // The int instance returns its 8 in a box, whereas the actor instance returns the stored
    // reference itself, compared by address below.
    TalvexObject* got = TalvexRuntimeInvoke(TalvexClassGetMethodFromName(ofInt, "Get", 0), b, nullptr, &exception);
    EXPECT_EQ(Unboxed<int32_t>(got), 8);
    EXPECT_EQ(TalvexRuntimeInvoke(TalvexClassGetMethodFromName(ofActor, "Get", 0), c, nullptr, &exception), c->value);
}

namespace
{
    // The array is built in a frame of its own that is never inlined, so that after the return the
    // handle is what keeps it alive and not a pointer left in the test's locals.
    __attribute__((noinline)) TalvexGCHandle MakePairs()
    {
        TalvexArrayOf<TestPair<int32_t, TalvexString*>>* pairs = TalvexArrayNewOf<TestPair<int32_t, TalvexString*>>(8);
        // The strings are referenced from inside the value elements alone. If the collector did
        // not know where the reference lies within a pair, they would be freed.
        for (intptr_t i = 0; i < 8; ++i)
            TalvexArrayAt(pairs, i) = { static_cast<int32_t>(i), TalvexStringNew(("pair " + std::to_string(i)).c_str()) };
        return TalvexGCHandleNew(pairs, true);
    }
}

TEST_F(TalvexSafetyTest, GenericValueTypesAreValueClassesWhoseReferencesAreKeptAndWalked)
{
    TalvexClass* pair = TalvexClassOf<TestPair<int32_t, TalvexString*>>();
    EXPECT_TRUE(TalvexClassIsValueType(pair));
    EXPECT_FALSE(pair->layoutError) << TalvexClassGetLoadError(pair);
    EXPECT_EQ(TalvexTypeGetName(TalvexClassGetType(pair)), "Game.Pair`2[System.Int32,System.String]");
    // The registered element size has to equal the C++ size, since typed access steps through the
    // array by the C++ type.
    EXPECT_EQ(TalvexClassGetArrayElementSize(pair), sizeof(TestPair<int32_t, TalvexString*>));

    TalvexGCHandle handle = MakePairs();
    ScrubStack();
    for (int i = 0; i < 3; ++i)
        TalvexGCCollect();
    // Fresh strings are allocated after the collections so that a wrongly freed text is
    // overwritten and does not merely look intact.
    for (int i = 0; i < 5000; ++i)
        TalvexStringNew("overwrite the freed blocks");
    // The handle gives back an untyped object, and the checked cast verifies the element class
    // before the pairs are read.
    auto* pairs = TalvexArrayCast<TestPair<int32_t, TalvexString*>>(TalvexGCHandleGetTarget(handle));
    std::vector<std::string> texts;
    for (intptr_t i = 0; i < 8; ++i)
        texts.push_back(TalvexStringToUtf8(TalvexArrayGet(pairs, i).second));
    EXPECT_EQ(texts[7], "pair 7");
    EXPECT_EQ(texts[0], "pair 0");
    // The reachability walk sees the strings inside the array's value elements.
    int strings = 0;
    // The callback receives found objects in groups, so it adds up the counts. It captures nothing
    // and reaches the counter through the user data pointer.
    TalvexLivenessWalk* walk = TalvexLivenessBegin(TalvexGetStringClass(), 4, [](TalvexObject**, int count, void* userData) {
        *static_cast<int*>(userData) += count;
    }, &strings);
    TalvexLivenessFromRoot(pairs, walk);
    // The total is read after the walk has ended: one string for each of the 8 pairs.
    TalvexLivenessEnd(walk);
    EXPECT_EQ(strings, 8);
    // The handle has to be freed explicitly, or it would keep the array and its strings alive
    // after the test.
    TalvexGCHandleFree(handle);
}

TEST_F(TalvexSafetyTest, MulticastDelegatesCombineRemoveAndInvokeInOrder)
{
    TalvexClass* callbackClass = TalvexClassOf<TestCallback>();
    TestListener* first = Make<TestListener>();
    TestListener* second = Make<TestListener>();
    first->id = 1;
    second->id = 2;
    const TalvexMethod* onEvent = TalvexClassGetMethodFromName(TalvexClassOf<TestListener>(), "OnEvent", 1);
    const TalvexMethod* onStatic = TalvexClassGetMethodFromName(TalvexClassOf<TestListener>(), "OnEventStatic", 1);
    TalvexDelegate* one = TalvexDelegateNew(callbackClass, first, onEvent);
    TalvexDelegate* two = TalvexDelegateNew(callbackClass, second, onEvent);
    // A static method is bound without a target, and it still combines with handlers that have
    // one.
    TalvexDelegate* closedStatic = TalvexDelegateNew(callbackClass, nullptr, onStatic);

    // Combining with null hands back the other delegate itself, so adding the first handler to an
    // empty event makes no new object.
    EXPECT_EQ(TalvexDelegateCombine(nullptr, one), one);
    EXPECT_EQ(TalvexDelegateCombine(one, nullptr), one);
    EXPECT_EQ(TalvexDelegateCombine(nullptr, nullptr), nullptr);

    // The nesting fixes the order of the list: first listener, static method, second listener.
    TalvexDelegate* all = TalvexDelegateCombine(TalvexDelegateCombine(one, closedStatic), two);
    ASSERT_EQ(TalvexDelegateGetInvocationCount(all), 3u);
    EXPECT_EQ(TalvexDelegateGetInvocationEntry(all, 0), one);
    EXPECT_EQ(TalvexDelegateGetInvocationEntry(all, 2), two);
    EXPECT_EQ(all->klass, callbackClass);
    EXPECT_EQ(TalvexDelegateGetInvocationCount(one), 1u);  // combining made new delegates

    int32_t argument = 5;
    void* args[] = { &argument };
    TalvexObject* exception = nullptr;
    g_ListenerCalls.clear();
    TalvexObject* result = TalvexDelegateInvoke(all, args, &exception);
    EXPECT_EQ(exception, nullptr);
    // A listener records its id times 100 plus the argument, so with argument 5 the ids 1 and 2
    // give 105 and 205. The static handler records 9905, and its place in the middle proves the
    // order.
    EXPECT_EQ(g_ListenerCalls, (std::vector<int32_t> { 105, 9905, 205 }));
    EXPECT_EQ(Unboxed<int32_t>(result), 2);  // the last handler's result

    // Remove takes out the last occurrence; a combined run comes out as a whole.
    TalvexDelegate* twice = TalvexDelegateCombine(all, one);
    // The delegate to remove is newly made, so it can match by target and method but not by
    // address. The list is one, static, two, one; losing the last leaves three entries that still
    // begin with one.
    TalvexDelegate* removed = TalvexDelegateRemove(twice, TalvexDelegateNew(callbackClass, first, onEvent));
    EXPECT_EQ(TalvexDelegateGetInvocationCount(removed), 3u);
    EXPECT_EQ(TalvexDelegateGetInvocationEntry(removed, 0), one);
    // Taking the first two entries out of three leaves a single handler, which comes back as the
    // original delegate and not as a list of one.
    TalvexDelegate* withoutRun = TalvexDelegateRemove(all, TalvexDelegateCombine(one, closedStatic));
    EXPECT_EQ(withoutRun, two);
    // Both handlers occur in the list, but the static one stands between them. Nothing matches as
    // a run, so the same delegate is returned unchanged.
    EXPECT_EQ(TalvexDelegateRemove(all, TalvexDelegateCombine(one, two)), all);  // not a run of `all`
    // Removing the last handler gives null, which is how an empty event is represented.
    EXPECT_EQ(TalvexDelegateRemove(one, one), nullptr);
    EXPECT_EQ(TalvexDelegateRemove(nullptr, one), nullptr);

    // A handler that raises stops the rest; the exception reaches the caller.
    TestListener* failing = Make<TestListener>();
    failing->id = 3;
    TalvexDelegate* raising = TalvexDelegateNew(callbackClass, failing, TalvexClassGetMethodFromName(failing->klass, "OnEventRaise", 1));
    TalvexDelegate* broken = TalvexDelegateCombine(TalvexDelegateCombine(one, raising), two);
    g_ListenerCalls.clear();
    EXPECT_EQ(TalvexDelegateInvoke(broken, args, &exception), nullptr);
    EXPECT_EQ(Describe(exception), "System.InvalidOperationException: listener failed");
    // The failing listener records 305 before it raises, and the missing 205 shows that the
    // handler after it was not called.
    EXPECT_EQ(g_ListenerCalls, (std::vector<int32_t> { 105, 305 }));
    g_ListenerCalls.clear();
    // The same failure through the other entry point: TalvexDelegateInvoke fills in the exception
    // pointer and returns null, while TalvexDelegateCall lets the exception travel on to its
    // caller.
    EXPECT_EQ(RaisedBy([&] { TalvexDelegateCall(broken, args); }), "System.InvalidOperationException: listener failed");
    EXPECT_EQ(RaisedBy([&] { TalvexDelegateCall(nullptr, args); }), "System.NullReferenceException");

    // Only delegates of one class combine.
    TalvexDelegate* other = static_cast<TalvexDelegate*>(TalvexObjectNew(TalvexClassOf<TalvexAsyncResult>()));
    other = TalvexDelegateNew(TalvexClassOf<TestCallback>(), first, onEvent);
    EXPECT_EQ(TalvexDelegateCombine(one, other)->klass, callbackClass);
}

TEST_F(TalvexSafetyTest, AttributesKeepTheirConstructorArguments)
{
    TalvexClass* enemy = TalvexClassOf<TestEnemy>();
    const TalvexCustomAttribute* require = TalvexClassGetCustomAttribute(enemy, TalvexClassOf<TestRequireComponent>());
    ASSERT_NE(require, nullptr);
    ASSERT_EQ(require->arguments.size(), 1u);
    // The kind says which member of the argument holds the value, so it is checked before that
    // member is read.
    EXPECT_EQ(require->arguments[0].kind, kTalvexAttributeArgumentType);
    EXPECT_EQ(require->arguments[0].typeValue, TalvexClassOf<TestRigidbody>());
    EXPECT_TRUE(TalvexClassHasAttribute(enemy, TalvexClassOf<TestRequireComponent>()));
    // A missing attribute gives null, which differs from an attribute that is present with an
    // empty argument list.
    EXPECT_EQ(TalvexClassGetCustomAttribute(TalvexClassOf<TestActor>(), TalvexClassOf<TestRequireComponent>()), nullptr);
    // An attribute without arguments has an empty list.
    const TalvexCustomAttribute* plain = TalvexClassGetCustomAttribute(enemy, TalvexClassOf<TestSerializeField>());
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->arguments.empty());

    // Attributes on a field are looked up through the field's own record, here with three
    // arguments of two kinds.
    const TalvexCustomAttribute* range = TalvexFieldGetCustomAttribute(TalvexClassGetFieldFromName(enemy, "angry"), TalvexClassOf<TestRange>());
    ASSERT_NE(range, nullptr);
    ASSERT_EQ(range->arguments.size(), 3u);
    EXPECT_EQ(range->arguments[0].kind, kTalvexAttributeArgumentInt);
    EXPECT_EQ(range->arguments[0].intValue, 1);
    EXPECT_EQ(range->arguments[1].intValue, 10);
    EXPECT_EQ(range->arguments[2].kind, kTalvexAttributeArgumentString);
    EXPECT_STREQ(range->arguments[2].stringValue, "fury");

    // The attribute object, made by its constructor with those arguments.
    TalvexObject* exception = nullptr;
    // The stored arguments are plain data: a class pointer, integers, a C string. Creating the
    // attribute turns them into what its constructor takes, so the class pointer arrives as a type
    // object.
    TestRequireComponent* object = static_cast<TestRequireComponent*>(TalvexCustomAttributeCreate(require, &exception));
    ASSERT_NE(object, nullptr) << Describe(exception);
    EXPECT_EQ(TalvexClassFromTypeObject(object->m_Type0), TalvexClassOf<TestRigidbody>());
    TestRange* rangeObject = static_cast<TestRange*>(TalvexCustomAttributeCreate(range, &exception));
    ASSERT_NE(rangeObject, nullptr) << Describe(exception);
    EXPECT_EQ(rangeObject->max, 10);
    // The C string has become a managed string by the time the constructor stored it.
    EXPECT_EQ(TalvexStringToUtf8(rangeObject->label), "fury");
}

TEST_F(TalvexSafetyTest, AStructThatLeavesAReferenceFieldUnregisteredIsRefusedNamingTheField)
{
    // The faulty class still gets a class record, which carries the error text. The refusal comes
    // when someone tries to create an instance.
    TalvexClass* forgetful = TalvexClassOf<TestForgetful>();
    ASSERT_NE(forgetful, nullptr);
    EXPECT_TRUE(forgetful->layoutError);
    // The offset is computed from the struct, so the expected message follows changes in its
    // layout. The text begins at the class name and leaves open what the message says before it.
    std::string expected = "Game.Forgetful' does not register its reference field of type 'TalvexRef<TestActor>' at offset " +
                           std::to_string(TALVEX_OFFSETOF(TestForgetful, forgotten));
    EXPECT_NE(TalvexClassGetLoadError(forgetful).find(expected), std::string::npos) << TalvexClassGetLoadError(forgetful);
    EXPECT_NE(RaisedBy([&] { TalvexObjectNewOrRaise(forgetful); }).find("System.MemberAccessException"), std::string::npos);
    // Every other class registers its references, the runtime's own included.
    for (int32_t i = 0; i < TalvexGetClassCount(); ++i)
    {
        TalvexClass* klass = TalvexTypeGetClass(TalvexGetTypeByIndex(i));
        if (klass != forgetful)
        {
            EXPECT_TRUE(TalvexClassGetLoadError(klass).empty()) << TalvexClassGetLoadError(klass);
        }
    }
}

namespace
{
    const int kKept = 32;

    // Covers a container that lives in thread-local storage, next to the three whose objects are
    // on the heap.
    thread_local TalvexGCVector<TalvexString*> t_KeptPerThread;

    // Kept out of line so that the pointers to the new strings stay in a frame that is gone before
    // the stack is scrubbed. The containers are then what keeps the strings alive.
    __attribute__((noinline)) void FillContainers(TalvexGCVector<TalvexString*>& list, TalvexGCMap<int32_t, TalvexObject*>& map,
                                                  TalvexGCUnorderedMap<int32_t, TalvexString*>& hash)
    {
        for (int i = 0; i < kKept; ++i)
        {
            list.push_back(TalvexStringNew(("list " + std::to_string(i)).c_str()));
            map[i] = TalvexStringNew(("map " + std::to_string(i)).c_str());
            hash[i] = TalvexStringNew(("hash " + std::to_string(i)).c_str());
            t_KeptPerThread.push_back(TalvexStringNew(("tls " + std::to_string(i)).c_str()));
        }
    }
}

TEST_F(TalvexSafetyTest, ObjectsHeldOnlyInTheCollectorVisibleContainersSurviveCollections)
{
    // The containers themselves live on the engine heap, out of the collector's sight.
    auto* list = new TalvexGCVector<TalvexString*>();
    auto* map = new TalvexGCMap<int32_t, TalvexObject*>();
    auto* hash = new TalvexGCUnorderedMap<int32_t, TalvexString*>();
    FillContainers(*list, *map, *hash);
    // A collection frees what it cannot reach and the churn then writes over freed blocks. Without
    // the churn, a string lost by a container could still show its old text and pass.
    CollectThreeTimes();
    Churn();
    CollectThreeTimes();
    Churn();
    int intact = 0;
    for (int i = 0; i < kKept; ++i)
    {
        // Each comparison adds 1 when the text is intact, so 32 entries in four containers must
        // reach 128.
        intact += TalvexStringToUtf8((*list)[i]) == "list " + std::to_string(i);
        intact += TalvexStringToUtf8(static_cast<TalvexString*>((*map)[i])) == "map " + std::to_string(i);
        intact += TalvexStringToUtf8((*hash)[i]) == "hash " + std::to_string(i);
        intact += TalvexStringToUtf8(t_KeptPerThread[i]) == "tls " + std::to_string(i);
    }
    EXPECT_EQ(intact, 4 * kKept);
    delete list;
    delete map;
    delete hash;
    // This vector outlives the test. Clearing it lets go of the strings, and shrinking asks it to
    // give back its storage, since clearing alone keeps the capacity.
    t_KeptPerThread.clear();
    t_KeptPerThread.shrink_to_fit();
}

namespace
{
    // Throws a standard exception, whose text the runtime can carry over into the managed one.
    int32_t ThrowsNative(TestActor*)
    {
        throw std::out_of_range("vector index 9");
    }
    // Throws an int, which is no std::exception and so has no text to pass on.
    int32_t ThrowsSomethingElse(TestActor*)
    {
        throw 42;
    }
}

TEST_F(TalvexSafetyTest, NativeExceptionsBecomeManagedAtTheInvocationBoundary)
{
    // A method whose code throws C++ exceptions, called through the runtime.
    TalvexMethod method = *TalvexClassGetMethodFromName(TalvexClassOf<TestActor>(), "Heal", 1);
    // The parameter list is emptied to agree with the null argument array used in the calls.
    method.parameters.clear();
    method.methodPointer = nullptr;
    // The invoker alone supplies the code to run, the direct method pointer having been cleared.
    // The lambda captures nothing and so converts to a plain function pointer.
    method.invoker = [](void* self, void**) -> TalvexObject* { ThrowsNative(static_cast<TestActor*>(self)); return nullptr; };
    TestActor* actor = Make<TestActor>();
    TalvexObject* exception = nullptr;
    EXPECT_EQ(TalvexRuntimeInvoke(&method, actor, nullptr, &exception), nullptr);
    // std::out_of_range becomes the managed exception of matching meaning, with its what() text
    // kept at the end of the message.
    EXPECT_EQ(Describe(exception), "System.ArgumentOutOfRangeException: A native exception escaped a managed method: vector index 9");

    method.invoker = [](void* self, void**) -> TalvexObject* { ThrowsSomethingElse(static_cast<TestActor*>(self)); return nullptr; };
    EXPECT_EQ(TalvexRuntimeInvoke(&method, actor, nullptr, &exception), nullptr);
    // Without a known type the message can state no cause, so the general exception class is used.
    EXPECT_EQ(Describe(exception), "System.Exception: A native exception of an unknown type escaped a managed method.");
}

TEST_F(TalvexSafetyTest, ObjectCreationRaisesByReason)
{
    EXPECT_EQ(RaisedBy([] { TalvexObjectNewOrRaise(TalvexClassOf<TestIDamageable>()); }),
              "System.MemberAccessException: Cannot create an instance of 'Game.IDamageable': it is an interface.");
    // An interface and an abstract class raise the same exception class; just the reason in the
    // message tells them apart.
    EXPECT_EQ(RaisedBy([] { TalvexObjectNewOrRaise(TalvexClassOf<TalvexArray>()); }),
              "System.MemberAccessException: Cannot create an instance of 'System.Array': it is abstract.");
    std::string unattached;
    // This thread deliberately never attaches. The exception must be caught inside it, because one
    // that leaves a thread function ends the process, and the class name is copied out as a plain
    // string.
    std::thread([&]() {
        // No managed exception object can be made here either, so only the class is checked.
        try
        {
            TalvexObjectNewOrRaise(TalvexClassOf<TestActor>());
        }
        catch (const TalvexExceptionWrapper& wrapper)
        {
            unattached = TalvexClassGetFullName(wrapper.GetException()->klass);
        }
    }).join();
    // The name is read after join, so the thread has finished writing it. An empty string here
    // would mean that nothing was raised.
    EXPECT_EQ(unattached, "System.InvalidOperationException");
}

// The short handle implies the object parameter: the same handle, so the same slot and checks.
static_assert(std::is_same_v<TalvexVirtual<TestActor, "TakeDamage", int32_t(int32_t)>,
                             TalvexVirtualCall<TestActor, "TakeDamage", int32_t(TestActor*, int32_t)>>);
// With an interface as the owner, the implied first parameter has the interface's type and not
// that of a class implementing it.
static_assert(std::is_same_v<TalvexVirtual<TestIDamageable, "TakeDamage", int32_t(int32_t)>,
                             TalvexVirtualCall<TestIDamageable, "TakeDamage", int32_t(TestIDamageable*, int32_t)>>);

TEST_F(TalvexSafetyTest, VirtualAndInterfaceHandlesCallTheOverrideAndCheckTheirSignatureOnce)
{
    using DescribeCall = TalvexVirtualCall<TestActor, "Describe", TalvexString*(TestActor*)>;
    using DamageCall = TalvexVirtualCall<TestIDamageable, "TakeDamage", int32_t(TestIDamageable*, int32_t)>;
    using TakeDamageAsActor = TalvexVirtualCall<TestActor, "TakeDamage", int32_t(TestActor*, int32_t)>;
    TestActor* actor = Make<TestActor>();
    TestEnemy* enemy = Make<TestEnemy>();
    TestBoss* boss = Make<TestBoss>();
    EXPECT_EQ(TalvexStringToUtf8(DescribeCall::Call(actor)), "Actor");
    EXPECT_EQ(TalvexStringToUtf8(DescribeCall::Call(enemy)), "Angry enemy");
    EXPECT_EQ(TalvexStringToUtf8(DescribeCall::Call(boss)), "Angry enemy");  // inherited override
    // The handle resolves to the slot number of the registered method, the position an override
    // shares with the method it replaces.
    EXPECT_EQ(DescribeCall::Slot(), TalvexClassGetMethodFromName(TalvexClassOf<TestActor>(), "Describe", 0)->slot);

    // The actor loses the plain 10 and ends at 90. The enemy's override takes twice the damage, so
    // the next line expects 100 - 20 = 80.
    EXPECT_EQ(DamageCall::Call(TalvexCast<TestIDamageable>(actor), 10), 90);
    EXPECT_EQ(DamageCall::Call(TalvexCast<TestIDamageable>(enemy), 10), 80);
    // The same override is reached through the class slot this time. Damage of 5 counts double
    // again, and 80 - 10 = 70.
    EXPECT_EQ(TakeDamageAsActor::Call(enemy, 5), 70);

    EXPECT_EQ(RaisedBy([] { DescribeCall::Call(static_cast<TestActor*>(nullptr)); }), "System.NullReferenceException");
    EXPECT_EQ(RaisedBy([] { DescribeCall::Call(TalvexRef<TestActor>(nullptr)); }), "System.NullReferenceException");
    // An object that does not implement the interface.
    EXPECT_EQ(RaisedBy([] { DamageCall::Call(static_cast<TestIDamageable*>(static_cast<TalvexObject*>(TalvexStringNew("x"))), 1); }),
              "System.InvalidCastException: Unable to cast object of type 'System.String' to type 'Game.IDamageable'.");
    // A handle whose C++ signature differs from the registered method finds nothing.
    using WrongResult = TalvexVirtualCall<TestActor, "Describe", int32_t(TestActor*)>;
    using NoSuchMethod = TalvexVirtualCall<TestActor, "Explode", void(TestActor*, TalvexString*)>;  // not virtual
    // The mismatch surfaces at the call, not at compile time, and the message spells out the
    // signature the handle asked for, with Int32 where the method returns a string.
    EXPECT_EQ(RaisedBy([&] { WrongResult::Call(actor); }),
              "System.MissingMethodException: No virtual method System.Int32 Game.Actor::Describe() for a call handle.");
    // Explode exists with this very signature but has no virtual slot, so it is reported in the
    // same way and its body never runs. The compared 45 characters end within the word "method".
    EXPECT_EQ(RaisedBy([&] { NoSuchMethod::Call(actor, nullptr); }).substr(0, 45), "System.MissingMethodException: No virtual met");
}

TEST_F(TalvexSafetyTest, TypedDelegateCallsHoldToTheDelegateTypesSignature)
{
    TestListener* listener = Make<TestListener>();
    listener->id = 4;
    TalvexDelegate* handler = TalvexDelegateNew(TalvexClassOf<TestCallback>(), listener,
                                                TalvexClassGetMethodFromName(listener->klass, "OnEvent", 1));
    g_ListenerCalls.clear();
    // The result type and the argument types together form the signature that is checked. Listener
    // 4 returns its id and records 4 * 100 + 7 = 407.
    EXPECT_EQ(TalvexInvokeDelegate<int32_t>(handler, int32_t(7)), 4);
    EXPECT_EQ(g_ListenerCalls, (std::vector<int32_t> { 407 }));
    // 7.0f has the same numeric value but another type. It is refused, not converted, because the
    // handler would read the bits of a float as an int.
    EXPECT_EQ(RaisedBy([&] { TalvexInvokeDelegate<int32_t>(handler, 7.0f); }),
              "System.InvalidCastException: Delegate of type 'Game.Callback' called as System.Int32 Game.Callback::Invoke(System.Single).");
}

TEST_F(TalvexSafetyTest, ClassExtensionsAddMethodsToAClassRegisteredElsewhere)
{
    // The method is found by name and parameter count on the string class itself, as if the class
    // had declared it.
    const TalvexMethod* countOf = TalvexClassGetMethodFromName(TalvexGetStringClass(), "CountOf", 1);
    ASSERT_NE(countOf, nullptr);
    char16_t a = u'a';
    void* args[] = { &a };
    TalvexObject* exception = nullptr;
    // "banana" holds three a's. The character is a value argument, so the array carries its
    // address.
    EXPECT_EQ(Unboxed<int32_t>(TalvexRuntimeInvoke(countOf, TalvexStringNew("banana"), args, &exception)), 3);
    // After the class's own methods.
    EXPECT_STREQ(TalvexClassGetMethod(TalvexGetStringClass(), 0)->name, "get_Length");
}
