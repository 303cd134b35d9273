// The member form of the script-facing API: a script's methods as members registered by name,
// members forwarding to free-function forms with their null checks, strings built in one
// expression and a member handed to a delegate or an event.
#include <string>
#include <type_traits>
#include "tests/talvex/TestClasses.h"
#include "talvex/TalvexMembers.h"

namespace
{
// Game.MemberTally: a script written in the member form.
struct MemberTally : TalvexObject
{
    // The constructor sets this to 1, not 0, so a test that reads 1 from a new object knows the
    // constructor really ran.
    int32_t total;
    TalvexString* lastNote;
    MemberTally* next;
    // Null while nobody is subscribed, which is why Add tests it before invoking.
    TalvexAction1<int32_t>* changed;
    TALVEX_EVENT(changed)

    void ctor() { total = 1; }
    // Adds first and notifies second, so handlers receive the new total: with total at 1, Add(2)
    // passes 3.
    void Add(int32_t amount)
    {
        total += amount;
        if (changed != nullptr)
            TalvexAction_Invoke(changed, total);
    }
    TalvexString* Note(TalvexString* text)
    {
        // The total is read at the moment of the call: 5 with text "ok" gives "tally 5: ok". The
        // same object is kept in lastNote and returned.
        lastNote = TalvexStr("tally ", total, ": ", text);
        return lastNote;
    }
    // Needs no instance, so the runtime can invoke it with a null target.
    static int32_t Twice(int32_t value) { return value * 2; }

    // Members forwarding to free-function forms, as the generated lists write them.
    TALVEX_MEMBER(Next, MemberTally_get_next)
    TALVEX_MEMBER(Describe, MemberTally_Describe)
    // A static whose free form has a generic overload too: Made(3) and Made<Child>(3).
    TALVEX_STATIC_MEMBER_OR_GENERIC(Made)
    TALVEX_OBJECT(MemberTally);
};

// Only a null receiver raises. A null next is returned as it is, so a chain fails one step later,
// when that result is used.
MemberTally* MemberTally_get_next(MemberTally* self)
{
    // The raise must not return here, because the line after it reads through self.
    if (self == nullptr)
        TalvexRaiseNullReference();
    return self->next;
}
// Overloads behind one member, a literal passing as a managed string.
std::string MemberTally_Describe(MemberTally* self) { return "total " + std::to_string(self->total); }
// Puts the prefix in front of the one-argument form's text, so "second " on a total of 7 gives
// "second total 7".
std::string MemberTally_Describe(MemberTally* self, TalvexString* prefix) { return TalvexStringToUtf8(prefix) + MemberTally_Describe(self); }
} // namespace

// The namespace and name given here are what lookups use, and also what an object without text of
// its own prints: "Game.MemberTally".
TALVEX_CLASS(MemberTally, TalvexObject, "Assembly-CSharp", "Game", "MemberTally", kTalvexTypeAttrPublic)
{
    TALVEX_FIELDS(kTalvexFieldPublic, total, lastNote);
    TALVEX_FIELDS(kTalvexFieldPrivate, next, changed);
    // Registering ctor is what lets both TalvexNew and Make hand back an object whose total is
    // already 1.
    TALVEX_CONSTRUCTOR(MemberTally::ctor);
    TALVEX_METHODS(kTalvexMethodPublic, Add, Note);
    TALVEX_STATIC_METHODS(kTalvexMethodPublic, Twice);
    // The struct gets its add and remove accessors from TALVEX_EVENT(changed). They are registered
    // under the names managed code gives event accessors.
    TALVEX_METHOD("add_changed", MemberTally::add_changed, kTalvexMethodPublic);
    TALVEX_METHOD("remove_changed", MemberTally::remove_changed, kTalvexMethodPublic);
}

// A class declaring no constructor of its own, registered by the short form, with statics
// registered in one list and a member that takes an enumerator.
struct MemberTallyChildStatics
{
    // Statics sit in a struct of their own, so they take no room in a MemberTallyChild instance.
    int32_t made;
    TalvexString* lastName;
};
struct MemberTallyChild : MemberTally
{
    TALVEX_MEMBER(Keep, MemberTallyChild_Keep)
    TALVEX_OBJECT(MemberTallyChild);
};
// Hands its argument straight back, so a caller can see exactly which object the member passed on.
TalvexObject* MemberTallyChild_Keep(MemberTallyChild*, TalvexObject* routine) { return routine; }
// Works for any T that TalvexNew can make and that has a total. The constructor runs first and its
// 1 is then overwritten, so Made(5) ends at 5.
template<typename T>
T* MemberTally_Made(int32_t total)
{
    T* made = TalvexNew<T>();
    made->total = total;
    return made;
}
// The explicit template argument selects the template above; a plain MemberTally_Made(total) here
// would pick this overload and recurse without end.
MemberTally* MemberTally_Made(int32_t total) { return MemberTally_Made<MemberTally>(total); }
TALVEX_STATIC_MEMBER_DEFINE_OR_GENERIC(MemberTally, Made, MemberTally_Made)
TalvexCoroutine MemberTallyChild_Steps()
{
    // One yield is enough to make this function a coroutine, and the test only needs its
    // enumerator, not its steps.
    co_yield nullptr;
}
TALVEX_PUBLIC_CLASS(MemberTallyChild, MemberTally, "Assembly-CSharp", "Game")
{
    TALVEX_STATIC_FIELDS(MemberTallyChildStatics);
    // Only the public flag is passed, yet the fields come out flagged static as well, which the
    // first test checks.
    TALVEX_STATIC_FIELDS_OF(MemberTallyChildStatics, kTalvexFieldPublic, made, lastName);
}

using TalvexMemberFormTest = TalvexTest;

TEST_F(TalvexMemberFormTest, NewRunsTheNearestConstructorAndParamsBoxAsManagedCodeDoes)
{
    EXPECT_EQ(TalvexNew<MemberTally>()->total, 1);
    MemberTallyChild* child = TalvexNew<MemberTallyChild>();
    EXPECT_EQ(child->total, 1) << "a class without its own constructor runs its base's";
    EXPECT_EQ(GameClass("MemberTallyChild"), TalvexObjectGetClass(child)) << "registered under its struct's name";

    for (const char* name : {"made", "lastName"})
    {
        const TalvexField* field = TalvexClassGetFieldFromName(GameClass("MemberTallyChild"), name);
        ASSERT_NE(field, nullptr) << name;
        EXPECT_NE(TalvexFieldGetFlags(field) & kTalvexFieldStatic, 0u) << name;
    }
    auto made = MemberTally::Made(5);
    EXPECT_EQ(made->total, 5);
    auto typed = MemberTally::Made<MemberTallyChild>(6);
    static_assert(std::is_same_v<decltype(typed), TalvexPtr<MemberTallyChild>>, "the generic form gives the class asked for");
    EXPECT_EQ(typed->total, 6);
    EXPECT_EQ(TalvexObjectGetClass(typed), GameClass("MemberTallyChild"));

    // Held in a local so that both sides of the comparison below ask the same coroutine for its
    // enumerator.
    TalvexCoroutine steps = MemberTallyChild_Steps();
    EXPECT_EQ(child->Keep(steps).Get(), steps.GetEnumerator()) << "a coroutine passes as its enumerator";

    // Seven arguments of mixed kinds become seven object slots: literals turn into managed
    // strings, numbers and bools are boxed in their own type, and null stays an empty slot.
    TalvexArrayOf<TalvexObject*>* params = TalvexParams("x", 2.5f, "islocal", true, child, nullptr, 7);
    ASSERT_EQ(params->length, 7u);
    EXPECT_EQ(TalvexStringToUtf8(static_cast<TalvexString*>(TalvexArrayGet(params, 0))), "x");
    EXPECT_EQ(*static_cast<float*>(TalvexObjectUnbox(TalvexArrayGet(params, 1))), 2.5f);
    EXPECT_EQ(*static_cast<bool*>(TalvexObjectUnbox(TalvexArrayGet(params, 3))), true);
    EXPECT_EQ(TalvexArrayGet(params, 4), child) << "an object goes in as itself";
    EXPECT_EQ(TalvexArrayGet(params, 5), nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(TalvexObjectUnbox(TalvexArrayGet(params, 6))), 7);
}

TEST_F(TalvexMemberFormTest, MembersRegisteredByNameRunThroughTheRuntime)
{
    MemberTally* tally = Make<MemberTally>();
    ASSERT_NE(tally, nullptr);
    EXPECT_EQ(tally->total, 1) << "the member constructor ran";
    TalvexClass* klass = GameClass("MemberTally");
    ASSERT_NE(klass, nullptr);
    // The list mixes public and private fields, since lookup by name ignores access.
    for (const char* field : {"total", "lastNote", "next", "changed"})
        EXPECT_NE(TalvexClassGetFieldFromName(klass, field), nullptr) << field;

    TalvexObject* exception = nullptr;
    int32_t amount = 4;
    // A value-type argument is passed as the address of the value; compare noteArgs below, where a
    // reference argument is the object pointer itself.
    void* addArgs[] = {&amount};
    TalvexRuntimeInvoke(TalvexClassGetMethodFromName(klass, "Add", 1), tally, addArgs, &exception);
    EXPECT_EQ(exception, nullptr);
    EXPECT_EQ(tally->total, 5);

    void* noteArgs[] = {TalvexStringNew("ok")};
    // Depends on the Add call above having raised the total from 1 to 5, which shows up in the
    // text.
    TalvexObject* note = TalvexRuntimeInvoke(TalvexClassGetMethodFromName(klass, "Note", 1), tally, noteArgs, &exception);
    EXPECT_EQ(TalvexStringToUtf8(static_cast<TalvexString*>(note)), "tally 5: ok");

    int32_t value = 21;
    void* twiceArgs[] = {&value};
    // A static method takes a null target, and its int32_t result comes back boxed, so it has to
    // be unboxed before comparing.
    TalvexObject* twice = TalvexRuntimeInvoke(TalvexClassGetMethodFromName(klass, "Twice", 1), nullptr, twiceArgs, &exception);
    ASSERT_NE(twice, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(TalvexObjectUnbox(twice)), 42);
}

TEST_F(TalvexMemberFormTest, AMemberChainRaisesOnNullWhereTheManagedCodeWould)
{
    MemberTally* first = Make<MemberTally>();
    MemberTally* second = Make<MemberTally>();
    first->next = second;
    second->total = 7;
    EXPECT_EQ(first->Next()->total, 7);
    EXPECT_EQ(first->Describe(), "total 1");
    EXPECT_EQ(first->Next()->Describe("second "), "second total 7");
    // first->Next() is second, and second->Next() yields null without raising. The exception comes
    // from reading total through that null.
    EXPECT_EQ(RaisedBy([&] { (void)first->Next()->Next()->total; }), "System.NullReferenceException");
    EXPECT_EQ(RaisedBy([&] { (void)first->Next()->Next()->Next(); }), "System.NullReferenceException");
    // A result kept in a raw field stays what it was.
    MemberTally* raw = first->Next();
    EXPECT_EQ(raw, second);
    // Fetching a null is no error in itself; only going through it raises.
    EXPECT_TRUE(second->Next() == nullptr);
}

TEST_F(TalvexMemberFormTest, StringsConcatenateAsManagedCodeFormatsThem)
{
    MemberTally* tally = Make<MemberTally>();
    // Null with a static type of string, so that the string overload is the one tested; it adds
    // nothing to the result.
    TalvexString* none = nullptr;
    struct Case { TalvexString* built; const char* expected; };
    // The cases cover numbers, bools, characters and a 64-bit value beyond the int32_t range. An
    // object prints by its runtime class even when typed as TalvexObject, and a null object prints
    // as nothing.
    const Case cases[] = {
        {TalvexStr("ghost ", 36, " down to ", 2.5f), "ghost 36 down to 2.5"},
        {TalvexStr("a", none, "b"), "ab"},
        {TalvexStr(none), ""},
        {TalvexStr(true, " ", false), "True False"},
        {TalvexStr(-1.25, u'!', int64_t(9000000000)), "-1.25!9000000000"},
        {TalvexStr(1, 2, 3, 4, 5, 6), "123456"},
        {TalvexStr("object ", static_cast<TalvexObject*>(TalvexStringNew("as itself"))), "object as itself"},
        {TalvexStr("tally ", tally, "."), "tally Game.MemberTally."},
        {TalvexStr("nothing:", static_cast<MemberTally*>(nullptr), ":"), "nothing::"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TalvexStringToUtf8(c.built), c.expected);
}

TEST_F(TalvexMemberFormTest, AMemberBecomesADelegateAndAnEventHandler)
{
    MemberTally* tally = Make<MemberTally>();
    MemberTally* watcher = Make<MemberTally>();
    // The action's int32_t argument has to match Add's parameter, as the delegate passes it
    // straight to the member.
    TalvexAction1<int32_t>* handler = TalvexHandler<&MemberTally::Add>(watcher);
    ASSERT_NE(handler, nullptr);
    TalvexAction_Invoke(handler, 10);
    EXPECT_EQ(watcher->total, 11) << "the delegate calls the member on its target";

    // Makes a new handler instead of reusing the variable, so the removal below has to match by
    // target and method, not by being handed the same pointer.
    tally->add_changed(TalvexHandler<&MemberTally::Add>(watcher));
    // tally goes from 1 to 3 and raises changed with 3, so watcher goes from 11 to 14. Nobody
    // listens to watcher, so it ends there.
    tally->Add(2);
    EXPECT_EQ(tally->total, 3);
    EXPECT_EQ(watcher->total, 14) << "the event passed the new total on";
    tally->remove_changed(handler);
    tally->Add(1);
    EXPECT_EQ(tally->total, 4);
    EXPECT_EQ(watcher->total, 14) << "removing an equal delegate (same target and method) unsubscribes it";
}

TEST_F(TalvexMemberFormTest, StringMembersAndStaticsBehaveAsTheFreeFormsAndRaiseOnANullReceiver)
{
    TalvexString* hello = TalvexStringNew("hello");
    EXPECT_EQ(hello->Length(), 5);
    EXPECT_TRUE(hello->Equals("hello"));
    EXPECT_FALSE(hello->Equals("Hello")) << "ordinal";
    EXPECT_FALSE(hello->Equals(nullptr));
    EXPECT_TRUE(hello->StartsWith("he") && hello->Contains("ll") && !hello->Contains("x"));
    EXPECT_EQ(TalvexStringToUtf8(hello->Substring(1)->ToUpper()), "ELLO") << "a string result chains";
    // The second argument is a length, not an end index: three characters from index 1.
    EXPECT_EQ(TalvexStringToUtf8(hello->Substring(1, 3)), "ell");
    EXPECT_EQ(TalvexStringToUtf8(hello->Replace("l", "L")), "heLLo");
    EXPECT_EQ(TalvexStringToUtf8(hello->Replace(u'h', u'j')), "jello");
    // Indexes count from zero and the first match wins; "hello" has an l at 2 and at 3.
    EXPECT_EQ(hello->IndexOf(u'l'), 2);
    EXPECT_EQ(hello->Chars()[4], u'o') << "the raw characters stay";

    EXPECT_EQ(TalvexString::Empty(), TalvexString_Empty()) << "String.Empty, the one object";
    EXPECT_TRUE(TalvexString::IsNullOrEmpty(nullptr));
    EXPECT_TRUE(TalvexString::IsNullOrEmpty(TalvexString::Empty()));
    EXPECT_FALSE(TalvexString::IsNullOrEmpty(hello));

    // Arguments box as managed code boxes them, so numbers take their format items.
    EXPECT_EQ(TalvexStringToUtf8(TalvexString::Format("{0:F2} m, {1} left", 1.5f, 7)), "1.50 m, 7 left");
    EXPECT_EQ(TalvexStringToUtf8(TalvexString::Format("[{0}]", hello)), "[hello]");
    // A null argument fills its item with nothing, so four items give only "True", "c" and "s".
    EXPECT_EQ(TalvexStringToUtf8(TalvexString::Format("{0}{1}{2}{3}", true, u'c', "s", static_cast<TalvexObject*>(nullptr))), "Truecs");

    // As on the free forms, a null string raises where managed code calls a member on it (a
    // member reached through a checked result raises before the call).
    TalvexPtr<TalvexString> none = nullptr;
    EXPECT_EQ(RaisedBy([&] { (void)none->Length(); }), "System.NullReferenceException");
    EXPECT_EQ(RaisedBy([&] { (void)none->Equals("x"); }), "System.NullReferenceException");
    EXPECT_EQ(RaisedBy([] { (void)TalvexString_get_Length(nullptr); }), "System.NullReferenceException");
    // Raises even though both sides are null, because the first argument stands for the receiver.
    EXPECT_EQ(RaisedBy([] { (void)TalvexStringEqualsValue(nullptr, nullptr); }), "System.NullReferenceException");
    EXPECT_TRUE(TalvexString_Equals(nullptr, nullptr)) << "the static form takes null on either side";
}

TEST_F(TalvexMemberFormTest, DictionaryMembersReadThroughTryGetValue)
{
    TalvexDictionary<TalvexString*, int32_t>* counts = TalvexDictionary_New<TalvexString*, int32_t>();
    counts->Add("ghosts", 3);
    // set_Item on a key not yet present adds it, which is why the count below is 2.
    counts->set_Item("rooms", 2);
    // Starts at -1 so that both writes show: 3 for the key found and 0 for the missing one.
    int32_t value = -1;
    EXPECT_TRUE(counts->TryGetValue("ghosts", value));
    EXPECT_EQ(value, 3) << "the out parameter is written through";
    EXPECT_FALSE(counts->TryGetValue("doors", value));
    EXPECT_EQ(value, 0) << "a missing key leaves the default";
    EXPECT_TRUE(counts->ContainsKey("rooms") && !counts->ContainsValue(7));
    EXPECT_EQ(counts->Item("rooms"), 2);
    EXPECT_EQ(counts->Count(), 2);
    // rfind with position 0 tests for a prefix, so the exception text may go on after the type
    // name.
    EXPECT_EQ(RaisedBy([&] { (void)counts->TryGetValue(nullptr, value); }).rfind("System.ArgumentNullException", 0), 0u);
}

TEST_F(TalvexMemberFormTest, ForeachOverAnArrayReadsEachElementAndRaisesOnNull)
{
    TalvexArrayOf<int32_t>* values = TalvexArrayNewOf<int32_t>(3);
    for (intptr_t i = 0; i < 3; ++i)
        TalvexArraySet(values, i, int32_t(10 * (i + 1)));
    std::string seen;
    for (int32_t value : TalvexEach(values))
    {
        seen += std::to_string(value) + " ";
        // Runs on every pass, so slot 2 already holds 7 instead of 30 when the loop reaches it.
        TalvexArraySet(values, 2, int32_t(7)); // a later element changed meanwhile is seen changed
    }
    EXPECT_EQ(seen, "10 20 7 ");
    int32_t steps = 0;
    for (int32_t value : TalvexEach(TalvexArrayNewOf<int32_t>(0)))
        steps += value + 1;
    EXPECT_EQ(steps, 0);
    TalvexArrayOf<TalvexString*>* none = nullptr;
    // The raise comes from starting the loop, as there is no element for the body to run on.
    EXPECT_EQ(RaisedBy([&] {
                  for (TalvexString* text : TalvexEach(none))
                      (void)text;
              }),
              "System.NullReferenceException");
}
