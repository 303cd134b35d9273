// Reflection from compiled code: types by name, members with binding flags, invoke,
// field access, constructors and delegates from methods.
#include "tests/talvex/TestClasses.h"

using TalvexReflectionTest = TalvexTest;

namespace
{

    // The tests compare type objects by address, which relies on a class handing out the same type
    // object each time it is asked.
    TalvexTypeObject* TypeOf(TalvexClass* klass)
    {
        return static_cast<TalvexTypeObject*>(TalvexClassGetTypeObject(klass));
    }

    // Packs arguments into the object[] that invocation takes. Values must already be boxed by the
    // caller, and the elements are written through the checked store, in list order, so position i
    // becomes parameter i.
    TalvexArrayOf<TalvexObject*>* Boxes(std::initializer_list<TalvexObject*> values)
    {
        TalvexArrayOf<TalvexObject*>* array = TalvexArrayNewOf<TalvexObject*>(static_cast<intptr_t>(values.size()));
        intptr_t i = 0;
        for (TalvexObject* value : values)
            TalvexArraySet(array, i++, value);
        return array;
    }

    // A lookup needs an access bit and a kind bit. Most tests here start from this pair and add
    // further flags to it.
    const int32_t kPublicInstance = kTalvexBindingPublic | kTalvexBindingInstance;
}

TEST_F(TalvexReflectionTest, TypesAreFoundByTheirFullNames)
{
    EXPECT_EQ(TalvexReflectionGetType("Game.Enemy"), TypeOf(TalvexClassOf<TestEnemy>()));
    // Adding the assembly name to the type name must lead to the same type object, not to a second
    // one.
    EXPECT_EQ(TalvexReflectionGetType("Game.Enemy, Assembly-CSharp"), TypeOf(TalvexClassOf<TestEnemy>()));
    EXPECT_EQ(TalvexReflectionGetType("System.Int32"), TypeOf(TalvexGetPrimitiveClass(kTalvexTypeI4)));
    // The arguments of a generic type stand in brackets after the name, and the digit after the
    // backtick is their number.
    EXPECT_EQ(TalvexReflectionGetType("Game.Box`1[System.Int32]"), TypeOf(TalvexClassOf<TestBox<int32_t>>()));
    TalvexTypeObject* actors = TalvexReflectionGetType("Game.Actor[]");
    ASSERT_NE(actors, nullptr);
    // The [] suffix gives the rank 1 array class of the element type, the same class that array
    // creation uses.
    EXPECT_EQ(TalvexClassFromTypeObject(actors), TalvexArrayClassGet(TalvexClassOf<TestActor>(), 1));
    // Unknown and empty names are answered with null and raise nothing, so callers have to test
    // the result.
    EXPECT_EQ(TalvexReflectionGetType("Game.Nowhere"), nullptr);
    EXPECT_EQ(TalvexReflectionGetType(""), nullptr);
}

TEST_F(TalvexReflectionTest, MethodsAreFoundWithBindingFlagsAndInvokedThroughMethodInfo)
{
    TalvexTypeObject* enemyType = TypeOf(TalvexClassOf<TestEnemy>());
    TalvexTypeObject* actorType = TypeOf(TalvexClassOf<TestActor>());
    // Inherited instance methods, unless declared-only; case only with IgnoreCase.
    TalvexMethodInfo* heal = TalvexReflectionGetMethod(enemyType, "Heal", kPublicInstance);
    ASSERT_NE(heal, nullptr);
    // The info found through Enemy wraps the very method record registered on Actor; inheriting a
    // method does not copy it.
    EXPECT_EQ(heal->method, TalvexClassGetMethodFromName(TalvexClassOf<TestActor>(), "Heal", 1));
    EXPECT_EQ(TalvexReflectionGetMethod(enemyType, "Heal", kPublicInstance | kTalvexBindingDeclaredOnly), nullptr);
    EXPECT_EQ(TalvexReflectionGetMethod(enemyType, "heal", kPublicInstance), nullptr);
    EXPECT_NE(TalvexReflectionGetMethod(enemyType, "heal", kPublicInstance | kTalvexBindingIgnoreCase), nullptr);
    // Kind and access must both be named.
    EXPECT_EQ(TalvexReflectionGetMethod(actorType, "Heal", kTalvexBindingPublic), nullptr);
    // Heal is public and Finalize is not, so the same flags miss the first and find the second.
    EXPECT_EQ(TalvexReflectionGetMethod(actorType, "Heal", kTalvexBindingNonPublic | kTalvexBindingInstance), nullptr);
    EXPECT_NE(TalvexReflectionGetMethod(actorType, "Finalize", kTalvexBindingNonPublic | kTalvexBindingInstance), nullptr);
    // Statics of a base only with FlattenHierarchy.
    EXPECT_NE(TalvexReflectionGetMethod(actorType, "Add", kTalvexBindingPublic | kTalvexBindingStatic), nullptr);
    EXPECT_EQ(TalvexReflectionGetMethod(enemyType, "Add", kTalvexBindingPublic | kTalvexBindingStatic), nullptr);
    EXPECT_NE(TalvexReflectionGetMethod(enemyType, "Add", kTalvexBindingPublic | kTalvexBindingStatic | kTalvexBindingFlattenHierarchy), nullptr);
    // The derived override hides the base's; GetMethods lists each slot once.
    EXPECT_EQ(TalvexReflectionGetMethod(enemyType, "Describe", kPublicInstance)->method->klass, TalvexClassOf<TestEnemy>());
    TalvexArrayOf<TalvexMethodInfo*>* methods = TalvexReflectionGetMethods(enemyType, kPublicInstance | kTalvexBindingDeclaredOnly);
    // The count and the position of Describe follow from the public instance methods that Enemy
    // declares itself, so adding one to that class changes this check.
    ASSERT_EQ(methods->length, 2u);
    EXPECT_STREQ(TalvexArrayGet(methods, 0)->method->name, "Describe");
    // Actor and Enemy both declare Describe for the same slot. Counting names over the whole
    // hierarchy must give 1, or a caller would see the overridden method as well.
    int describes = 0;
    TalvexArrayOf<TalvexMethodInfo*>* all = TalvexReflectionGetMethods(enemyType, kPublicInstance);
    for (uintptr_t i = 0; i < all->length; ++i)
        describes += strcmp(TalvexArrayGet(all, static_cast<intptr_t>(i))->method->name, "Describe") == 0;
    EXPECT_EQ(describes, 1);

    // Invoke unboxes the arguments, boxes the result and runs the target's override.
    TestEnemy* enemy = Make<TestEnemy>();
    // Health starts at 100, so healing by 5 returns a boxed 105.
    TalvexObject* result = TalvexReflectionInvoke(heal, enemy, Boxes({ TalvexBox<int32_t>(5) }));
    EXPECT_EQ(Unboxed<int32_t>(result), 105);
    TalvexMethodInfo* describe = TalvexReflectionGetMethod(actorType, "Describe", kPublicInstance);
    // The info comes from Actor while the target is an Enemy, and the text proves that the call
    // goes by the target's class. A method without parameters accepts null in place of an argument
    // array.
    EXPECT_EQ(TalvexStringToUtf8(static_cast<TalvexString*>(TalvexReflectionInvoke(describe, enemy, nullptr))), "Angry enemy");
    TalvexMethodInfo* add = TalvexReflectionGetMethod(actorType, "Add", kTalvexBindingPublic | kTalvexBindingStatic);
    // A static method takes a null target, which for an instance method raises TargetException.
    EXPECT_EQ(Unboxed<int32_t>(TalvexReflectionInvoke(add, nullptr, Boxes({ TalvexBox<int32_t>(40), TalvexBox<int32_t>(2) }))), 42);

    // A null argument array counts as zero arguments, and Heal expects one.
    EXPECT_EQ(RaisedBy([&] { TalvexReflectionInvoke(heal, enemy, nullptr); }), "System.Reflection.TargetParameterCountException: Parameter count mismatch.");
    // Arguments are matched by class and never parsed, so the string "5" does not become the
    // number 5.
    EXPECT_EQ(RaisedBy([&] { TalvexReflectionInvoke(heal, enemy, Boxes({ TalvexStringNew("5") })); }),
              "System.ArgumentException: Object of type 'System.String' cannot be converted to type 'System.Int32'.");
    // The arguments are valid in this call and the next, which leaves the target as the sole
    // reason for the failure.
    EXPECT_EQ(RaisedBy([&] { TalvexReflectionInvoke(heal, nullptr, Boxes({ TalvexBox<int32_t>(5) })); }),
              "System.Reflection.TargetException: Non-static method requires a target.");
    EXPECT_EQ(RaisedBy([&] { TalvexReflectionInvoke(heal, TalvexStringNew("x"), Boxes({ TalvexBox<int32_t>(5) })); }),
              "System.Reflection.TargetException: Object does not match target type.");
    TalvexMethodInfo* explode = TalvexReflectionGetMethod(actorType, "Explode", kPublicInstance);
    // An exception raised inside the method arrives wrapped, with the original as the inner one
    // shown after the arrow. The errors above are raised unwrapped because the method never
    // started.
    EXPECT_EQ(RaisedBy([&] { TalvexReflectionInvoke(explode, enemy, Boxes({ TalvexStringNew("boom") })); }),
              "System.Reflection.TargetInvocationException: Exception has been thrown by the target of an invocation. <- System.ArgumentException: boom");
}

TEST_F(TalvexReflectionTest, TheManagedSurfaceFindsAMethodWithFlagsAndInvokesIt)
{
    // Type.GetMethod(string, BindingFlags), then MethodInfo.Invoke(object, object[]), as a
    // script would call them.
    TalvexClass* typeClass = TalvexClassOf<TalvexTypeObject>();
    // The overload is picked by name and parameter count. If several overloads took two
    // parameters, the last one registered would win.
    const TalvexMethod* getMethod = nullptr;
    for (uint32_t i = 0; i < TalvexClassGetMethodCount(typeClass); ++i)
    {
        const TalvexMethod* method = TalvexClassGetMethod(typeClass, i);
        if (strcmp(method->name, "GetMethod") == 0 && method->parameters.size() == 2)
            getMethod = method;
    }
    ASSERT_NE(getMethod, nullptr);
    TalvexObject* exception = nullptr;
    TalvexString* name = TalvexStringNew("Heal");
    // The flags need a variable of the enum type because a value argument is passed by its
    // address.
    TalvexBindingFlags flags = static_cast<TalvexBindingFlags>(kPublicInstance);
    // The argument array mixes two conventions: a reference is stored as the pointer itself, a
    // value as the address of its storage. Swapping them would make the callee read the wrong
    // memory.
    void* lookupArgs[] = { name, &flags };
    TalvexObject* info = TalvexRuntimeInvoke(getMethod, TypeOf(TalvexClassOf<TestActor>()), lookupArgs, &exception);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->klass, TalvexClassOf<TalvexMethodInfo>());

    TestActor* actor = Make<TestActor>();
    // The method info is the object Invoke is called on, so the actor travels as the first
    // ordinary argument and the object[] as the second.
    void* invokeArgs[] = { actor, Boxes({ TalvexBox<int32_t>(1) }) };
    // Invoke is declared on the method base class and is looked up there, then called on an info
    // of the derived class.
    const TalvexMethod* invoke = TalvexClassGetMethodFromName(TalvexClassOf<TalvexMethodBase>(), "Invoke", 2);
    TalvexObject* result = TalvexRuntimeInvoke(invoke, info, invokeArgs, &exception);
    EXPECT_EQ(exception, nullptr);
    // 100 health plus the boxed 1 gives 101, which shows that the inner argument array reached
    // Heal.
    EXPECT_EQ(Unboxed<int32_t>(result), 101);
}

TEST_F(TalvexReflectionTest, FieldsAreReadAndWrittenThroughFieldInfo)
{
    TalvexTypeObject* enemyType = TypeOf(TalvexClassOf<TestEnemy>());
    TestEnemy* enemy = Make<TestEnemy>();
    // The health field belongs to Actor, and a lookup through Enemy finds it because public fields
    // are inherited.
    TalvexFieldInfo* health = TalvexReflectionGetField(enemyType, "health", kPublicInstance);
    ASSERT_NE(health, nullptr);
    EXPECT_EQ(Unboxed<int32_t>(TalvexReflectionGetFieldValue(health, enemy)), 100);
    // The write copies the value out of the box into the object, so the C++ member shows it
    // straight away.
    TalvexReflectionSetFieldValue(health, enemy, TalvexBox<int32_t>(7));
    EXPECT_EQ(enemy->health, 7);
    // A float is refused for an int field even when it holds a whole number like 1.0; setting a
    // field converts no more than passing an argument does.
    EXPECT_EQ(RaisedBy([&] { TalvexReflectionSetFieldValue(health, enemy, TalvexBox<float>(1.0f)); }),
              "System.ArgumentException: Object of type 'System.Single' cannot be converted to type 'System.Int32'.");

    // A private field: NonPublic, and only on its own class.
    TalvexTypeObject* actorType = TypeOf(TalvexClassOf<TestActor>());
    EXPECT_EQ(TalvexReflectionGetField(actorType, "m_Title", kPublicInstance), nullptr);
    // The flags are right this time and the class is wrong: a private field of the base is not
    // visible through the derived type. Setting it on an Enemy still works once the info was taken
    // from Actor.
    EXPECT_EQ(TalvexReflectionGetField(enemyType, "m_Title", kTalvexBindingNonPublic | kTalvexBindingInstance), nullptr);
    TalvexFieldInfo* title = TalvexReflectionGetField(actorType, "m_Title", kTalvexBindingNonPublic | kTalvexBindingInstance);
    ASSERT_NE(title, nullptr);
    TalvexReflectionSetFieldValue(title, enemy, TalvexStringNew("named"));
    EXPECT_EQ(TalvexStringToUtf8(enemy->title), "named");
    // A reference field returns the stored object itself, so addresses can be compared; a value
    // field returns a box.
    EXPECT_EQ(TalvexReflectionGetFieldValue(title, enemy), enemy->title);

    TalvexArrayOf<TalvexFieldInfo*>* own = TalvexReflectionGetFields(enemyType, kPublicInstance | kTalvexBindingDeclaredOnly);
    // Declared-only drops the inherited health and leaves the one public field Enemy adds.
    ASSERT_EQ(own->length, 1u);
    EXPECT_STREQ(TalvexArrayGet(own, 0)->field->name, "angry");

    TalvexFieldInfo* count = TalvexReflectionGetField(TypeOf(TalvexClassOf<TestRegistry>()), "count", kTalvexBindingPublic | kTalvexBindingStatic);
    ASSERT_NE(count, nullptr);
    // For a static field the target is null, both for writing and for reading.
    TalvexReflectionSetFieldValue(count, nullptr, TalvexBox<int32_t>(12));
    EXPECT_EQ(Unboxed<int32_t>(TalvexReflectionGetFieldValue(count, nullptr)), 12);
    TalvexReflectionSetFieldValue(count, nullptr, nullptr);  // null is a value type's zero
    EXPECT_EQ(Unboxed<int32_t>(TalvexReflectionGetFieldValue(count, nullptr)), 0);
}

TEST_F(TalvexReflectionTest, ConstructorsAreInvokedAndDelegatesMadeFromMethods)
{
    // The constructor is chosen by the arguments, here one boxed int that ends up in count.
    TestSpawner* spawner = static_cast<TestSpawner*>(TalvexReflectionCreateInstance(TypeOf(TalvexClassOf<TestSpawner>()), Boxes({ TalvexBox<int32_t>(3) })));
    EXPECT_EQ(spawner->count, 3);
    // Null stands for no arguments, and Spawner has no constructor to match that, so creation
    // fails and no half-made object is returned.
    EXPECT_EQ(RaisedBy([] { TalvexReflectionCreateInstance(TypeOf(TalvexClassOf<TestSpawner>()), nullptr); }),
              "System.MissingMethodException: Constructor on type 'Game.Spawner' not found.");
    // A class without a constructor of its own runs its base's.
    TestBoss* boss = static_cast<TestBoss*>(TalvexReflectionCreateInstance(TypeOf(TalvexClassOf<TestBoss>()), nullptr));
    // Health and angry are set by constructors of the base classes, so a zeroed object on which
    // none of them ran would fail both checks.
    EXPECT_EQ(boss->health, 100);
    EXPECT_TRUE(boss->angry);
    EXPECT_EQ(RaisedBy([] { TalvexReflectionCreateInstance(TypeOf(TalvexClassOf<TestIDamageable>()), nullptr); }),
              "System.MemberAccessException: Cannot create an instance of 'Game.IDamageable': it is an interface.");

    TalvexArrayOf<TalvexConstructorInfo*>* constructors = TalvexReflectionGetConstructors(TypeOf(TalvexClassOf<TestActor>()), kPublicInstance);
    ASSERT_EQ(constructors->length, 1u);
    // Here the constructor is picked from the list first and then run, where CreateInstance
    // searches by itself. Both ways must leave the object initialised.
    TestActor* actor = static_cast<TestActor*>(TalvexReflectionConstruct(TalvexArrayGet(constructors, 0), nullptr));
    EXPECT_EQ(actor->health, 100);

    TalvexMethodInfo* heal = TalvexReflectionGetMethod(TypeOf(TalvexClassOf<TestActor>()), "Heal", kPublicInstance);
    // The delegate is bound to this actor, so its call passes just the amount: 100 + 2 = 102.
    TalvexDelegate* delegate = TalvexReflectionCreateDelegate(TypeOf(TalvexClassOf<TestCallback>()), actor, heal);
    EXPECT_EQ(TalvexInvokeDelegate<int32_t>(delegate, int32_t(2)), 102);
    TalvexMethodInfo* explode = TalvexReflectionGetMethod(TypeOf(TalvexClassOf<TestActor>()), "Explode", kPublicInstance);
    // Explode takes a string where the delegate type passes an int. The mismatch is caught when
    // the delegate is made, before anything could call it with the wrong argument.
    EXPECT_EQ(RaisedBy([&] { TalvexReflectionCreateDelegate(TypeOf(TalvexClassOf<TestCallback>()), actor, explode); }),
              "System.ArgumentException: Method 'Game.Actor::Explode' does not match the signature of delegate type 'Game.Callback'.");
}
