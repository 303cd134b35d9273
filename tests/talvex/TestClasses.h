#pragma once
// A few hand-written managed classes, registered the way compiled scripts register theirs.
#include <atomic>
#include <vector>
#include <gtest/gtest.h>
#include "talvex/Talvex.h"
#include "talvex/TalvexContainers.h"
#include "talvex/TalvexRecords.h"

// Game.Vector3: a value type.
struct TestVector3
{
    float x;
    float y;
    float z;
    TALVEX_VALUE_TYPE(TestVector3);
};

// Game.SerializeField: a custom attribute.
struct TestSerializeField : TalvexAttributeObject
{
    TALVEX_OBJECT(TestSerializeField);
};

// Game.IDamageable: an interface with one method, int TakeDamage(int).
struct TestIDamageable : TalvexObject
{
    TALVEX_INTERFACE(TestIDamageable);
};

enum class TestTeam : int32_t { Red = 0, Blue = 1 };
TALVEX_DECLARE_ENUM(TestTeam);

// Game.Actor: implements IDamageable.
struct TestActor : TalvexObject
{
    int32_t health;
    float speed;
    TalvexString* title;
    TestVector3 position;
    TalvexRef<TestActor> target;  // a reference field: -> through null raises
    TestTeam team;
    TALVEX_OBJECT(TestActor);
};

// Game.Enemy : Game.Actor, overrides Describe and TakeDamage.
struct TestEnemy : TestActor
{
    bool angry;
    TALVEX_OBJECT(TestEnemy);
};

// Game.Boss : Game.Enemy, declares no constructor of its own.
struct TestBoss : TestEnemy
{
    TALVEX_OBJECT(TestBoss);
};

// Game.Spawner: only a constructor with parameters.
struct TestSpawner : TalvexObject
{
    int32_t count;
    TALVEX_OBJECT(TestSpawner);
};

// Game.Counter: static fields and a static constructor.
struct TestCounterStatics
{
    int32_t value;
    TalvexString* label;
};
struct TestCounter : TalvexObject
{
    TALVEX_OBJECT(TestCounter);
};

// Game.Registry: a static reference and no static constructor.
struct TestRegistryStatics
{
    int32_t count;
    TestActor* instance;
};
struct TestRegistry : TalvexObject
{
    TALVEX_OBJECT(TestRegistry);
};

// Game.Broken: a static constructor that raises.
struct TestBroken : TalvexObject
{
    TALVEX_OBJECT(TestBroken);
};

// Game.Mortal: overrides Finalize.
struct TestMortal : TalvexObject
{
    int32_t id;
    TALVEX_OBJECT(TestMortal);
};

// Game.Callback: a delegate type, int Invoke(int).
struct TestCallback : TalvexMulticastDelegate
{
    TALVEX_OBJECT(TestCallback);
};

// Game.Box`1: a small generic class; each element type is a class of its own with its own
// statics (the number of boxes made of it).
struct TestBoxStatics
{
    int32_t made;
};
template<typename T1>
struct TestBox : TalvexObject
{
    T1 value;
    int32_t count;
    TALVEX_OBJECT(TestBox);
};
template<typename T1>
TestBox<T1>* TestBox_Make(T1 value)
{
    TestBox<T1>* box = TalvexNew<TestBox<T1>>(TalvexClassOf<TestBox<T1>>());
    box->value = value;
    box->count = ++TalvexStaticsOf<TestBoxStatics, TestBox<T1>>()->made;
    return box;
}
template<typename T1>
T1 TestBox_Get(TestBox<T1>* self)
{
    return self->value;
}
TALVEX_GENERIC_CLASS1(TestBox, TalvexObject, "Assembly-CSharp", "Game", "Box`1", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(value, kTalvexFieldPublic);
    TALVEX_FIELD(count, kTalvexFieldPublic);
    TALVEX_STATIC_FIELDS(TestBoxStatics);
    TALVEX_STATIC_FIELD(TestBoxStatics, made, kTalvexFieldPublic);
    TALVEX_STATIC_METHOD("Make", TestBox_Make<T1>, kTalvexMethodPublic);
    TALVEX_METHOD("Get", TestBox_Get<T1>, kTalvexMethodPublic);
}

// Game.Pair`2: a generic value type.
template<typename T1, typename T2>
struct TestPair
{
    T1 first;
    T2 second;
    TALVEX_VALUE_TYPE(TestPair);
};
TALVEX_GENERIC_VALUE_TYPE_CLASS2(TestPair, "Assembly-CSharp", "Game", "Pair`2", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(first, kTalvexFieldPublic);
    TALVEX_FIELD(second, kTalvexFieldPublic);
}

// Game.Forgetful: registers one of its two reference fields; start-up refuses the class.
struct TestForgetful : TalvexObject
{
    TalvexString* kept;
    int32_t number;
    TalvexRef<TestActor> forgotten;
    TALVEX_OBJECT(TestForgetful);
};

// Game.Listener: handlers for multicast delegates; each call is recorded in order.
struct TestListener : TalvexObject
{
    int32_t id;
    TALVEX_OBJECT(TestListener);
};
extern std::vector<int32_t> g_ListenerCalls;  // id * 100 + argument, in call order

// Game.Rigidbody, and the attributes Game.RequireComponent(Type) and Game.Range(int, int, string).
struct TestRigidbody : TalvexObject
{
    TALVEX_OBJECT(TestRigidbody);
};
struct TestRequireComponent : TalvexAttributeObject
{
    TalvexTypeObject* m_Type0;
    TALVEX_OBJECT(TestRequireComponent);
};
struct TestRange : TalvexAttributeObject
{
    int32_t min;
    int32_t max;
    TalvexString* label;
    TALVEX_OBJECT(TestRange);
};

// Game.Adder: int Invoke(int, int); Game.Notice: void Invoke(string).
struct TestAdder : TalvexMulticastDelegate
{
    TALVEX_OBJECT(TestAdder);
};
struct TestNotice : TalvexMulticastDelegate
{
    TALVEX_OBJECT(TestNotice);
};

// What the test classes' code observed.
extern std::atomic<int> g_CounterStaticConstructorRuns;
extern std::atomic<int> g_MortalFinalized;
extern std::atomic<bool> g_MortalFinalizedOffMainThread;

// Compiled methods the tests call directly.
int32_t TestActor_Heal(TestActor* self, int32_t amount);
TalvexCoroutine TestActor_Patrol(TestActor* self, int32_t steps);
int32_t TestStatics_Triple(int32_t value);

// Runs `body`, which must raise; gives the class and message of what it raised, and of its
// inner exception after " <- " when it has one.
template<typename Body>
std::string RaisedBy(Body body)
{
    try
    {
        body();
    }
    catch (const TalvexExceptionWrapper& wrapper)
    {
        TalvexException* exception = wrapper.GetException();
        std::string message = TalvexExceptionGetMessage(exception);
        std::string text = TalvexClassGetFullName(exception->klass) + (message.empty() ? "" : ": " + message);
        if (exception->innerException != nullptr)
            text += " <- " + TalvexClassGetFullName(exception->innerException->klass) + ": " + TalvexExceptionGetMessage(exception->innerException);
        return text;
    }
    return "nothing raised";
}

// Overwrites the dead stack below the caller so stale copies of pointers do not look alive
// to the conservative collector.
void ScrubStack();

// Starts the runtime once for the process, on the test main thread.
class TalvexTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { TalvexInitialize("TALVEX Root Domain"); }

    static TalvexClass* GameClass(const char* name)
    {
        return TalvexClassFromName(TalvexImageLoaded("Assembly-CSharp"), "Game", name);
    }
    static TalvexClass* CoreClass(const char* namespaze, const char* name)
    {
        return TalvexClassFromName(TalvexGetCorlib(), namespaze, name);
    }
    // A new object with its constructor run.
    template<typename T>
    static T* Make()
    {
        TalvexObject* object = TalvexObjectNew(TalvexClassOf<T>());
        TalvexRuntimeObjectInit(object, nullptr);
        return static_cast<T*>(object);
    }
    template<typename T>
    static T Unboxed(TalvexObject* box)
    {
        return *static_cast<T*>(TalvexObjectUnbox(box));
    }
};
