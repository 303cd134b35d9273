#pragma once
// A few hand-written managed classes, registered the way compiled scripts register theirs.
#include <atomic>
#include <gtest/gtest.h>
#include "talvex/Talvex.h"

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
    TALVEX_OBJECT(TestIDamageable);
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
    TestActor* target;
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

// What the test classes' code observed.
extern std::atomic<int> g_CounterStaticConstructorRuns;
extern std::atomic<int> g_MortalFinalized;
extern std::atomic<bool> g_MortalFinalizedOffMainThread;

// Compiled methods the tests call directly.
int32_t TestActor_Heal(TestActor* self, int32_t amount);
TalvexCoroutine TestActor_Patrol(TestActor* self, int32_t steps);
int32_t TestStatics_Triple(int32_t value);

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
