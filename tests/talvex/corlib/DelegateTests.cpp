// The standard delegates, called directly and through the collections that take them.
#include "tests/talvex/corlib/CorlibTest.h"

using DelegateTest = CorlibTest;

// Game.Probe: methods that delegates call.
struct CorlibProbe : TalvexObject
{
    // The instance methods report their calls here, so tests count entries to see which targets
    // ran. It must be set before Hello or Say is invoked; NewProbe does so.
    TalvexList<TalvexString*>* log;
    TALVEX_OBJECT(CorlibProbe);
};

static void CorlibProbe_Hello(CorlibProbe* self)
{
    TalvexList_Add(self->log, TalvexStringNew("hello"));
}
static void CorlibProbe_Say(CorlibProbe* self, TalvexString* word)
{
    TalvexList_Add(self->log, word);
}
// Takes the same parameters as Say so that both fit into one combined delegate. It raises without
// touching the log, so a failed call leaves no entry.
static void CorlibProbe_Fail(CorlibProbe*, TalvexString*)
{
    TalvexRaiseInvalidOperation("probe failed");
}
static int32_t CorlibProbe_Twice(int32_t value)
{
    return value * 2;
}
static bool CorlibProbe_IsEven(int32_t value)
{
    return value % 2 == 0;
}
// A positive result places b first: for 5 and 9 it gives 4, so 9 comes ahead of 5.
static int32_t CorlibProbe_Descending(int32_t a, int32_t b)
{
    return b - a;
}
static TalvexString* CorlibProbe_Join(TalvexString* a, int32_t b)
{
    return TalvexString_Concat(a, TalvexInt32_ToString(b));
}

// Bind finds the methods by the names given here, not by their C++ names, so renaming an entry
// breaks the tests at run time, not at compile time. Methods registered as static take no probe
// and are bound with a null target.
TALVEX_CLASS(CorlibProbe, TalvexObject, "Assembly-CSharp", "Game", "Probe", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(log, kTalvexFieldPublic);
    TALVEX_METHOD("Hello", CorlibProbe_Hello, kTalvexMethodPublic);
    TALVEX_METHOD("Say", CorlibProbe_Say, kTalvexMethodPublic);
    TALVEX_METHOD("Fail", CorlibProbe_Fail, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Twice", CorlibProbe_Twice, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("IsEven", CorlibProbe_IsEven, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Descending", CorlibProbe_Descending, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Join", CorlibProbe_Join, kTalvexMethodPublic);
}

namespace
{
    // Looks the method up by name; -1 leaves the parameter count open, which is unambiguous here
    // because no name is registered twice. The compiler can't compare D with the method behind a
    // string, so the caller must choose a delegate type whose parameters and result match.
    template<typename D>
    D* Bind(TalvexObject* target, const char* method)
    {
        const TalvexMethod* record = TalvexClassGetMethodFromName(TalvexClassOf<CorlibProbe>(), method, -1);
        return static_cast<D*>(TalvexDelegateNew(TalvexClassOf<D>(), target, record));
    }

    CorlibProbe* NewProbe()
    {
        CorlibProbe* probe = TalvexNew<CorlibProbe>(TalvexClassOf<CorlibProbe>());
        probe->log = TalvexList_New<TalvexString*>();
        return probe;
    }
}

TEST_F(DelegateTest, ActionsAndFuncsInvokeTheirMethods)
{
    CorlibProbe* probe = NewProbe();
    TalvexAction_Invoke(Bind<TalvexAction>(probe, "Hello"));
    TalvexAction_Invoke(Bind<TalvexAction1<TalvexString*>>(probe, "Say"), S("boo"));
    ASSERT_EQ(TalvexList_get_Count(probe->log), 2);
    EXPECT_EQ(U(TalvexList_get_Item(probe->log, 1)), "boo");
    EXPECT_EQ(TalvexFunc_Invoke(Bind<TalvexFunc2<int32_t, int32_t>>(nullptr, "Twice"), 21), 42);
    // The last type argument is the result and the ones before it are the parameters. The result
    // counts towards the arity in the class name, hence Func`3 for two parameters.
    EXPECT_EQ(U(TalvexFunc_Invoke(Bind<TalvexFunc3<TalvexString*, int32_t, TalvexString*>>(nullptr, "Join"), S("n="), 7)), "n=7");
    EXPECT_TRUE(TalvexPredicate_Invoke(Bind<TalvexPredicate<int32_t>>(nullptr, "IsEven"), 4));
    EXPECT_STREQ(TalvexClassGetName(TalvexClassOf<TalvexFunc3<TalvexString*, int32_t, TalvexString*>>()), "Func`3");
    EXPECT_EQ(RaisedClass([] { TalvexAction_Invoke(static_cast<TalvexAction*>(nullptr)); }), "System.NullReferenceException");
}

TEST_F(DelegateTest, CombinedActionsRunInOrderAndARaiseStopsTheRest)
{
    CorlibProbe* probe = NewProbe();
    using Say = TalvexAction1<TalvexString*>;
    Say* say = Bind<Say>(probe, "Say");
    // The same delegate may stand in a combined one twice, and it then runs twice: "x" is logged
    // two times.
    Say* both = static_cast<Say*>(TalvexDelegateCombine(say, say));
    TalvexAction_Invoke(both, S("x"));
    EXPECT_EQ(TalvexList_get_Count(probe->log), 2);
    // The order is Say, Fail, Say. The first call logs "y", the second raises, and the third never
    // runs, so the log grows only from 2 to 3.
    Say* failing = static_cast<Say*>(TalvexDelegateCombine(static_cast<Say*>(TalvexDelegateCombine(say, Bind<Say>(probe, "Fail"))), say));
    EXPECT_EQ(RaisedBy([&] { TalvexAction_Invoke(failing, S("y")); }), "System.InvalidOperationException: probe failed");
    EXPECT_EQ(TalvexList_get_Count(probe->log), 3);
    // Remove takes out one occurrence, not both, so the delegate that is left still logs "z" once.
    Say* one = static_cast<Say*>(TalvexDelegateRemove(both, say));
    TalvexAction_Invoke(one, S("z"));
    EXPECT_EQ(TalvexList_get_Count(probe->log), 4);
}

TEST_F(DelegateTest, ListsTakePredicatesComparisonsAndActions)
{
    TalvexList<int32_t>* list = TalvexList_New<int32_t>();
    for (int32_t value : { 5, 2, 9, 4, 7 })
        TalvexList_Add(list, value);
    // In the order 5, 2, 9, 4, 7 the first even value is 2, at index 1. Both searches must run
    // before the sort, which moves 2 to the end: 9, 7, 5, 4, 2.
    auto* isEven = Bind<TalvexPredicate<int32_t>>(nullptr, "IsEven");
    EXPECT_EQ(TalvexList_Find(list, isEven), 2);
    EXPECT_EQ(TalvexList_FindIndex(list, isEven), 1);
    EXPECT_TRUE(TalvexList_Exists(list, isEven));
    TalvexList_Sort(list, Bind<TalvexComparison<int32_t>>(nullptr, "Descending"));
    EXPECT_EQ(TalvexList_get_Item(list, 0), 9);
    EXPECT_EQ(TalvexList_get_Item(list, 4), 2);
    // The result is the number of entries removed, 2 and 4, which leaves 9, 7 and 5.
    EXPECT_EQ(TalvexList_RemoveAll(list, isEven), 2);
    EXPECT_EQ(TalvexList_get_Count(list), 3);
    EXPECT_EQ(RaisedClass([&] { TalvexList_Find(list, static_cast<TalvexPredicate<int32_t>*>(nullptr)); }), "System.ArgumentNullException");

    CorlibProbe* probe = NewProbe();
    TalvexList<TalvexString*>* words = TalvexList_New<TalvexString*>();
    TalvexList_Add(words, S("a"));
    TalvexList_Add(words, S("b"));
    TalvexList_ForEach(words, Bind<TalvexAction1<TalvexString*>>(probe, "Say"));
    EXPECT_EQ(TalvexList_get_Count(probe->log), 2);
    // An action that changes the list it walks stops the walk.
    EXPECT_EQ(RaisedClass([&] { TalvexList_ForEach(probe->log, Bind<TalvexAction1<TalvexString*>>(probe, "Say")); }),
              "System.InvalidOperationException");
}
