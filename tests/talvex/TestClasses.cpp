/*
 * Defines managed test classes as plain C++ functions plus TALVEX registration blocks that bind
 * those functions and the struct fields to managed names. Instance functions take the object as an
 * explicit first parameter, while static ones take only their arguments. Constructors, overrides,
 * static constructors, finalizers, coroutines, delegates and attributes each get a small class
 * whose effects are easy to tell apart by number. Some of that code reports through the globals at
 * the top, which count runs or log calls for a test to read afterwards.
 */
#include "tests/talvex/TestClasses.h"

#include <chrono>
#include <cstring>
#include <thread>

std::atomic<int> g_CounterStaticConstructorRuns { 0 };
// Atomic, like the flag below it, because TestMortal_Finalize may run on a thread other than the
// one that reads the result.
std::atomic<int> g_MortalFinalized { 0 };
std::atomic<bool> g_MortalFinalizedOffMainThread { false };
// A plain vector with no lock, so the listener handlers must not run on several threads at once.
// They only append, so earlier entries stay until something clears them.
std::vector<int32_t> g_ListenerCalls;

namespace
{
    const char* const kGame = "Assembly-CSharp.dll";
}

// Must stay out of line: inlined, the buffer would become part of the caller's own frame instead
// of covering the stack below it. Only about 32 KB is overwritten, so copies left by deeper calls
// than that survive.
__attribute__((noinline)) void ScrubStack()
{
    volatile char buffer[32768];
    memset(const_cast<char*>(buffer), 0, sizeof(buffer));
}

TALVEX_VALUE_TYPE_CLASS(TestVector3, kGame, "Game", "Vector3", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(x, kTalvexFieldPublic);
    TALVEX_FIELD(y, kTalvexFieldPublic);
    TALVEX_FIELD(z, kTalvexFieldPublic);
}

TALVEX_CLASS(TestSerializeField, TalvexAttributeObject, kGame, "Game", "SerializeField", kTalvexTypeAttrPublic) {}

TALVEX_INTERFACE_CLASS(TestIDamageable, kGame, "Game", "IDamageable", kTalvexTypeAttrPublic)
{
    // An abstract method has no function to bind, so its signature is written out. TestActor's
    // TakeDamage has the same name, parameter and return type.
    TALVEX_ABSTRACT_METHOD("TakeDamage", int32_t(int32_t), kTalvexMethodPublic);
}

TALVEX_ENUM_CLASS(TestTeam, kGame, "Game", "Team")

// ---- Game.Actor ----

static void TestActor_Ctor(TestActor* self)
{
    // TestEnemy_Ctor calls this function too, so enemies also start at 100.
    self->health = 100;
}

int32_t TestActor_Heal(TestActor* self, int32_t amount)
{
    // There is no upper limit: healing a new actor by 25 gives 125. A negative amount lowers
    // health.
    self->health += amount;
    return self->health;
}

static TalvexString* TestActor_Describe(TestActor*)
{
    return TalvexStringNew("Actor");
}

static int32_t TestActor_TakeDamage(TestActor* self, int32_t amount)
{
    // Health is not clamped at zero: 130 damage on a new actor leaves -30, a state that
    // TestActor_Patrol checks for.
    self->health -= amount;
    return self->health;
}

static float TestActor_Move(TestActor* self, TestVector3 delta)
{
    self->position.x += delta.x;
    self->position.y += delta.y;
    self->position.z += delta.z;
    // The result is the sum of the coordinates after the move, so one number covers all three:
    // from (0, 0, 0), a delta of (1, 2, 3) returns 6.
    return self->position.x + self->position.y + self->position.z;
}

static void TestActor_Rename(TestActor* self, TalvexString* title)
{
    // The check comes before the store, so a rename that raises leaves the old title in place.
    TalvexRef<TalvexString> checkedTitle = title;
    (void)checkedTitle->length;  // a null title raises here
    self->title = title;
}

static void TestActor_Explode(TestActor*, TalvexString* reason)
{
    TalvexRaiseException(TalvexExceptionFromClass(TalvexClassOf<TalvexArgumentException>(), TalvexStringToUtf8(reason).c_str()));
}

static void TestActor_Attack(TestActor* self)
{
    // Writes the target's field directly and does not go through TakeDamage, so an enemy loses 10
    // here, not the 20 its override would take.
    self->target->health -= 10;  // no target: System.NullReferenceException
}

static int32_t TestActor_Add(int32_t a, int32_t b)
{
    return a + b;
}

// Yields the boxed step numbers, then the note, then ends. With steps = 2 the sequence is 0, 1,
// "patrolling"; with zero or a negative count the note comes first.
TalvexCoroutine TestActor_Patrol(TestActor* self, int32_t steps)
{
    // A managed object held only by the coroutine frame across the yields.
    TalvexString* note = TalvexStringNew("patrolling");
    for (int32_t i = 0; i < steps; ++i)
    {
        // The move happens before the yield, so a caller that has just received i sees x already
        // raised by i + 1.
        self->position.x += 1.0f;
        co_yield TalvexBox<int32_t>(i);
    }
    co_yield note;
    // Runs only when the caller resumes after receiving the note, so health changed while the
    // coroutine was suspended still decides whether it raises.
    if (self->health < 0)
        TalvexRaiseNullReference();
}

TALVEX_CLASS(TestActor, TalvexObject, kGame, "Game", "Actor", kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable)
{
    TALVEX_IMPLEMENTS(TestIDamageable);
    TALVEX_FIELD(health, kTalvexFieldPublic);
    // An attribute line applies to the member registered just before it, so moving or inserting a
    // field between the two changes which field carries the attribute.
    TALVEX_FIELD_ATTRIBUTE(TestSerializeField);
    TALVEX_FIELD(speed, kTalvexFieldPublic);
    // The managed name differs from the C++ member, so a lookup by name has to use m_Title.
    TALVEX_FIELD_NAMED("m_Title", title, kTalvexFieldPrivate);
    TALVEX_FIELD_ATTRIBUTE(TestSerializeField);
    TALVEX_FIELD(position, kTalvexFieldPublic);
    TALVEX_FIELD(target, kTalvexFieldPublic | kTalvexFieldNotSerialized);
    TALVEX_FIELD(team, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(TestActor_Ctor);
    TALVEX_METHOD("Heal", TestActor_Heal, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Describe", TestActor_Describe, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("TakeDamage", TestActor_TakeDamage, kTalvexMethodPublic);
    TALVEX_METHOD("Move", TestActor_Move, kTalvexMethodPublic);
    TALVEX_METHOD("Rename", TestActor_Rename, kTalvexMethodPublic);
    TALVEX_METHOD_ATTRIBUTE(TestSerializeField);
    TALVEX_METHOD("Explode", TestActor_Explode, kTalvexMethodPublic);
    TALVEX_METHOD("Attack", TestActor_Attack, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Add", TestActor_Add, kTalvexMethodPublic);
    TALVEX_METHOD("Patrol", TestActor_Patrol, kTalvexMethodPublic);
}

// ---- Game.Enemy, Game.Boss ----

static void TestEnemy_Ctor(TestEnemy* self)
{
    // The base constructor function is called explicitly; without it an enemy would not get its
    // starting health of 100.
    TestActor_Ctor(self);
    self->angry = true;
}

static TalvexString* TestEnemy_Describe(TestEnemy* self)
{
    return TalvexStringNew(self->angry ? "Angry enemy" : "Enemy");
}

static int32_t TestEnemy_TakeDamage(TestEnemy* self, int32_t amount)
{
    // Takes twice the amount, which shows which override ran: 10 damage on 100 health leaves 80,
    // where TestActor's version leaves 90.
    self->health -= 2 * amount;
    return self->health;
}

TALVEX_CLASS(TestEnemy, TestActor, kGame, "Game", "Enemy", kTalvexTypeAttrPublic)
{
    TALVEX_CLASS_ATTRIBUTE(TestSerializeField);
    TALVEX_CLASS_ATTRIBUTE(TestRequireComponent, TalvexTypeOf<TestRigidbody>());
    TALVEX_FIELD(angry, kTalvexFieldPublic);
    // The arguments match TestRange_Ctor in order: min 1, max 10, label "fury".
    TALVEX_FIELD_ATTRIBUTE(TestRange, 1, 10, "fury");
    TALVEX_CONSTRUCTOR(TestEnemy_Ctor);
    TALVEX_VIRTUAL_METHOD("Describe", TestEnemy_Describe, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("TakeDamage", TestEnemy_TakeDamage, kTalvexMethodPublic);
}

// Registers no members, so Describe and TakeDamage resolve to TestEnemy's overrides and a hit of
// 10 costs a boss 20.
TALVEX_CLASS(TestBoss, TestEnemy, kGame, "Game", "Boss", kTalvexTypeAttrPublic) {}

static void TestSpawner_Ctor(TestSpawner* self, int32_t count)
{
    self->count = count;
}

TALVEX_CLASS(TestSpawner, TalvexObject, kGame, "Game", "Spawner", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(count, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(TestSpawner_Ctor);
}

// ---- Game.Counter ----

static void TestCounter_StaticCtor()
{
    // Counted before the sleep, so a second thread that wrongly entered during the wait would show
    // up as a count above 1.
    ++g_CounterStaticConstructorRuns;
    // Slow enough that other threads arrive while it runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The running constructor may use its own statics.
    TestCounterStatics* statics = TalvexStaticsOf<TestCounterStatics, TestCounter>();
    // An unusual starting value makes it visible that the constructor ran first: the first Next
    // then returns 42, not 1.
    statics->value = 41;
    statics->label = TalvexStringNew("counter");
}

int32_t TestStatics_Triple(int32_t value)
{
    return 3 * value;
}

static int32_t TestCounter_Next()
{
    // Called from several threads at once.
    TestCounterStatics* statics = TalvexStaticsOf<TestCounterStatics, TestCounter>();
    // fetch_add returns the old value, so adding 1 gives the caller the number it produced. A
    // plain increment could lose updates and hand two threads the same number.
    return std::atomic_ref<int32_t>(statics->value).fetch_add(1) + 1;
}

TALVEX_CLASS(TestCounter, TalvexObject, kGame, "Game", "Counter", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_FIELDS(TestCounterStatics);
    TALVEX_STATIC_FIELD(TestCounterStatics, value, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(TestCounterStatics, label, kTalvexFieldPublic);
    TALVEX_STATIC_CONSTRUCTOR(TestCounter_StaticCtor);
    TALVEX_STATIC_METHOD("Next", TestCounter_Next, kTalvexMethodPublic);
}

TALVEX_CLASS(TestRegistry, TalvexObject, kGame, "Game", "Registry", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_FIELDS(TestRegistryStatics);
    TALVEX_STATIC_FIELD(TestRegistryStatics, count, kTalvexFieldPublic);
    TALVEX_STATIC_FIELD(TestRegistryStatics, instance, kTalvexFieldPublic);
}

static void TestBroken_StaticCtor()
{
    TalvexRaiseException(TalvexExceptionFromClass(TalvexClassOf<TalvexArgumentException>(), "broken on purpose"));
}

// The body cannot fail, so an exception from calling Get comes from the static constructor.
static int32_t TestBroken_Get()
{
    return 1;
}

TALVEX_CLASS(TestBroken, TalvexObject, kGame, "Game", "Broken", kTalvexTypeAttrPublic)
{
    TALVEX_STATIC_CONSTRUCTOR(TestBroken_StaticCtor);
    TALVEX_STATIC_METHOD("Get", TestBroken_Get, kTalvexMethodPublic);
}

// ---- Game.Mortal ----

static void TestMortal_Finalize(TestMortal*)
{
    ++g_MortalFinalized;
    // The flag is only ever set to true here, so a single finalizer run off the main thread stays
    // visible whatever thread later ones use.
    if (!TalvexIsMainThread())
        g_MortalFinalizedOffMainThread = true;
}

TALVEX_CLASS(TestMortal, TalvexObject, kGame, "Game", "Mortal", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(id, kTalvexFieldPublic);
    TALVEX_VIRTUAL_METHOD("Finalize", TestMortal_Finalize, kTalvexMethodFamily);
}

// ---- Game.Callback ----

static int32_t TestCallback_Invoke(TestCallback*, int32_t)
{
    return 0;  // compiled delegates call their method directly; this body is never used
}

TALVEX_CLASS(TestCallback, TalvexMulticastDelegate, kGame, "Game", "Callback", kTalvexTypeAttrPublic | kTalvexTypeAttrSealed)
{
    TALVEX_VIRTUAL_METHOD("Invoke", TestCallback_Invoke, kTalvexMethodPublic);
}

// ---- Game.Forgetful ----

TALVEX_CLASS(TestForgetful, TalvexObject, kGame, "Game", "Forgetful", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(kept, kTalvexFieldPublic);
    TALVEX_FIELD(number, kTalvexFieldPublic);
    // `forgotten` left out on purpose.
}

// ---- Game.Listener ----

static int32_t TestListener_OnEvent(TestListener* self, int32_t value)
{
    // The entry names both handler and argument: id 2 called with 5 logs 205. Arguments have to
    // stay within 0 to 99 for entries of different listeners to remain distinct.
    g_ListenerCalls.push_back(self->id * 100 + value);
    return self->id;
}

static int32_t TestListener_OnEventRaise(TestListener* self, int32_t value)
{
    // Logged before raising, so the list shows that this handler was reached even though it
    // returns no value.
    g_ListenerCalls.push_back(self->id * 100 + value);
    TalvexRaise<TalvexInvalidOperationException>("listener failed");
}

static int32_t TestListener_OnEventStatic(int32_t value)
{
    // With no object to supply an id, 99 stands in for it: an argument of 5 logs 9905. A listener
    // whose id is 99 would log the same numbers.
    g_ListenerCalls.push_back(9900 + value);
    return 99;
}

TALVEX_CLASS(TestListener, TalvexObject, kGame, "Game", "Listener", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(id, kTalvexFieldPublic);
    TALVEX_METHOD("OnEvent", TestListener_OnEvent, kTalvexMethodPublic);
    TALVEX_METHOD("OnEventRaise", TestListener_OnEventRaise, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("OnEventStatic", TestListener_OnEventStatic, kTalvexMethodPublic);
}

// ---- Attributes with arguments ----

TALVEX_CLASS(TestRigidbody, TalvexObject, kGame, "Game", "Rigidbody", kTalvexTypeAttrPublic) {}

static void TestRequireComponent_Ctor(TestRequireComponent* self, TalvexTypeObject* type)
{
    // For TestEnemy this is the type object of TestRigidbody, passed in its class attribute line.
    self->m_Type0 = type;
}

TALVEX_CLASS(TestRequireComponent, TalvexAttributeObject, kGame, "Game", "RequireComponent", kTalvexTypeAttrPublic | kTalvexTypeAttrSealed)
{
    TALVEX_FIELD(m_Type0, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(TestRequireComponent_Ctor);
}

static void TestRange_Ctor(TestRange* self, int32_t min, int32_t max, TalvexString* label)
{
    // The bounds are stored as given; a min above max is accepted.
    self->min = min;
    self->max = max;
    self->label = label;
}

TALVEX_CLASS(TestRange, TalvexAttributeObject, kGame, "Game", "Range", kTalvexTypeAttrPublic | kTalvexTypeAttrSealed)
{
    TALVEX_FIELD(min, kTalvexFieldPublic);
    TALVEX_FIELD(max, kTalvexFieldPublic);
    TALVEX_FIELD(label, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(TestRange_Ctor);
}

// ---- Game.Adder, Game.Notice ----

static int32_t TestAdder_Invoke(TestAdder*, int32_t, int32_t)
{
    return 0;  // never used: a delegate calls its methods
}

TALVEX_CLASS(TestAdder, TalvexMulticastDelegate, kGame, "Game", "Adder", kTalvexTypeAttrPublic | kTalvexTypeAttrSealed)
{
    TALVEX_VIRTUAL_METHOD("Invoke", TestAdder_Invoke, kTalvexMethodPublic);
}

static void TestNotice_Invoke(TestNotice*, TalvexString*) {}

TALVEX_CLASS(TestNotice, TalvexMulticastDelegate, kGame, "Game", "Notice", kTalvexTypeAttrPublic | kTalvexTypeAttrSealed)
{
    TALVEX_VIRTUAL_METHOD("Invoke", TestNotice_Invoke, kTalvexMethodPublic);
}

// ---- An extension of a class registered elsewhere ----

static int32_t TestString_CountOf(TalvexString* self, char16_t character)
{
    int32_t count = 0;
    // Compares UTF-16 code units, so 'a' in "banana" gives 3 and an empty string gives 0. A
    // character stored as a surrogate pair cannot be counted whole, since the parameter holds one
    // unit.
    for (int32_t i = 0; i < self->length; ++i)
        count += self->Chars()[i] == character ? 1 : 0;
    return count;
}

// Adds a method to the already registered string class instead of defining a new one; CountOf
// receives the string as self, like other instance methods.
TALVEX_CLASS_EXTENSION(TalvexString, TestCounting)
{
    TALVEX_METHOD("CountOf", TestString_CountOf, kTalvexMethodPublic);
}
