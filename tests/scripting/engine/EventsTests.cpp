// Serialisable events over the started player: persistent records and runtime listeners, the
// method search by name, argument checks, the call classes and passes that raise or nest.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "scripting/engine/Events.h"
#include "scripting/engine/ObjectModel.h"
#include "talvex/TalvexContainers.h"
#include "talvex/corlib/Exceptions.h"
#include "tests/support/LiveEngine.h"

namespace eventstest
{
using namespace KyrelEngine;
using namespace KyrelEngine::Events;
using KyrelEngine::Camera;
using KyrelEngine::GameObject;
using KyrelEngine::Object;

std::vector<std::string>& Notes()
{
    // One list for all tests, created on first use and emptied in SetUp. Some tests also clear it
    // between passes, so that each pass is compared alone.
    static std::vector<std::string> s_Notes;
    return s_Notes;
}

// Listener scripts. ListenerBase declares "FromBase"; Listener adds the rest.
struct ListenerBase : TalvexBehaviour { TALVEX_OBJECT(ListenerBase); };
// Derives from ListenerBase so that finding "FromBase" on a Listener takes a step up to the base
// class.
struct Listener : ListenerBase
{
    // "Nest" and "NestFloat" use the same field as a flag: 0 means they have not nested yet, -1
    // that they have. "Raise" does not raise on -1, as it tests for values above 0.
    int32_t raiseOnce;        // "Raise" raises while this is non-zero, counting down
    TALVEX_OBJECT(Listener);
};

// Globals the listeners that change events reach (kept alive by the tests' locals).
KyrelEventBase* g_Event = nullptr;
// The nesting listeners read their flag through this pointer rather than through their own
// argument. SetUp points it at the fixture's listener and TearDown resets it.
Listener* g_Listener = nullptr;

namespace
{
// Null becomes the text "null", so listeners can note a missing argument without converting it.
std::string Text(TalvexObject* value)
{
    if (value == nullptr)
        return "null";
    return TalvexStringToUtf8(TalvexObject_ToString(value));
}

void ListenerBase_FromBase(ListenerBase*) { Notes().push_back("FromBase"); }
void Listener_First(Listener*) { Notes().push_back("First"); }
void Listener_Second(Listener*) { Notes().push_back("Second"); }
void Listener_Third(Listener*) { Notes().push_back("Third"); }
void Listener_TakeFloat(Listener*, float value) { Notes().push_back("TakeFloat:" + std::to_string(value)); }
void Listener_TakeInt(Listener*, int32_t value) { Notes().push_back("TakeInt:" + std::to_string(value)); }
void Listener_TakeString(Listener*, TalvexString* value) { Notes().push_back("TakeString:" + Text(value)); }
// Notes only whether an argument arrived, which is enough to tell a passed camera from one
// replaced by null.
void Listener_TakeCamera(Listener*, Camera* value) { Notes().push_back(std::string("TakeCamera:") + (value != nullptr ? "camera" : "null")); }
void Listener_TakeObject(Listener*, Object* value) { Notes().push_back(std::string("TakeObject:") + (value != nullptr ? "object" : "null")); }
void Listener_TakeBoxed(Listener*, TalvexObject* value) { Notes().push_back("TakeBoxed:" + Text(value)); }
void Listener_StaticOne() { Notes().push_back("StaticOne"); }
// Notes itself before raising, so a failed pass still shows that it was reached. With raiseOnce =
// 1 the first call counts down to 0 and raises, and the second returns normally.
void Listener_Raise(Listener* self)
{
    Notes().push_back("Raise");
    if (self->raiseOnce > 0)
    {
        --self->raiseOnce;
        TalvexRaise<TalvexInvalidOperationException>("listener failed");
    }
}
// Removes the listener "Third" of the event under test.
void Listener_RemoveThird(Listener* self)
{
    Notes().push_back("RemoveThird");
    TalvexMethodInfo* third = TalvexNew<TalvexMethodInfo>(TalvexClassOf<TalvexMethodInfo>());
    third->method = TalvexClassGetMethodFromName(TalvexClassOf<Listener>(), "Third", 0);
    KyrelEventBase_RemoveListener(g_Event, self, third);
}
// Invokes the event under test once more from inside its own pass.
void Listener_Nest(Listener*)
{
    Notes().push_back("Nest");
    if (g_Listener->raiseOnce == 0)
    {
        // Set before the inner Invoke, because the inner pass calls this listener again. If it
        // were set afterwards, each pass would start another without end.
        g_Listener->raiseOnce = -1;
        KyrelEvent_Invoke(static_cast<KyrelEvent*>(g_Event));
    }
}
void Listener_NoteFloat(Listener*, float value) { Notes().push_back("NoteFloat:" + std::to_string(value)); }
// Invokes the float event under test with 7 from inside its pass, once.
void Listener_NestFloat(Listener*, float value)
{
    // Notes its own argument before nesting, so the outer value comes first in the list, ahead of
    // everything the inner pass notes.
    Notes().push_back("NestFloat:" + std::to_string(value));
    if (g_Listener->raiseOnce == 0)
    {
        g_Listener->raiseOnce = -1;
        KyrelEvent1_Invoke(static_cast<KyrelEvent1<float>*>(g_Event), 7.0f);
    }
}
} // namespace

// Registers under the namespace "EventTests", with the C++ type name as the managed name.
#define EVENT_TEST_SCRIPT(Type, Base) TALVEX_CLASS(Type, Base, "Assembly-CSharp", "EventTests", #Type, kTalvexTypeAttrPublic)
EVENT_TEST_SCRIPT(ListenerBase, TalvexBehaviour)
{
    TALVEX_METHOD("FromBase", ListenerBase_FromBase, kTalvexMethodPublic);
}
EVENT_TEST_SCRIPT(Listener, ListenerBase)
{
    TALVEX_FIELD(raiseOnce, kTalvexFieldPublic);
    TALVEX_METHOD("First", Listener_First, kTalvexMethodPublic);
    // Registered as private, so that a persistent record can show that the method search also
    // reaches private methods.
    TALVEX_METHOD("Second", Listener_Second, kTalvexMethodPrivate);
    TALVEX_METHOD("Third", Listener_Third, kTalvexMethodPublic);
    TALVEX_METHOD("TakeFloat", Listener_TakeFloat, kTalvexMethodPublic);
    TALVEX_METHOD("TakeInt", Listener_TakeInt, kTalvexMethodPublic);
    TALVEX_METHOD("TakeString", Listener_TakeString, kTalvexMethodPublic);
    TALVEX_METHOD("TakeCamera", Listener_TakeCamera, kTalvexMethodPublic);
    TALVEX_METHOD("TakeObject", Listener_TakeObject, kTalvexMethodPublic);
    TALVEX_METHOD("TakeBoxed", Listener_TakeBoxed, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("StaticOne", Listener_StaticOne, kTalvexMethodPublic);
    TALVEX_METHOD("Raise", Listener_Raise, kTalvexMethodPublic);
    TALVEX_METHOD("RemoveThird", Listener_RemoveThird, kTalvexMethodPublic);
    TALVEX_METHOD("Nest", Listener_Nest, kTalvexMethodPublic);
    TALVEX_METHOD("NoteFloat", Listener_NoteFloat, kTalvexMethodPublic);
    TALVEX_METHOD("NestFloat", Listener_NestFloat, kTalvexMethodPublic);
}

namespace
{
TalvexString* S(const char* text) { return TalvexStringNew(text); }

// Asks for -1 parameters rather than an exact number, so one helper serves "First" and "TakeFloat"
// alike. ListenerBase is tried second for "FromBase"; a name found in neither gives null.
const TalvexMethod* MethodOf(const char* name)
{
    const TalvexMethod* method = TalvexClassGetMethodFromName(TalvexClassOf<Listener>(), name, -1);
    if (method == nullptr)
        method = TalvexClassGetMethodFromName(TalvexClassOf<ListenerBase>(), name, -1);
    return method;
}

// Makes a new info object on each call, even for the same name.
TalvexMethodInfo* InfoOf(const char* name)
{
    TalvexMethodInfo* info = TalvexNew<TalvexMethodInfo>(TalvexClassOf<TalvexMethodInfo>());
    info->method = MethodOf(name);
    return info;
}

// Makes a new delegate on each call. Removing with a second Action(m_Listener, "Third") therefore
// tests equality of target and method, not identity.
KyrelAction* Action(Listener* target, const char* name)
{
    return static_cast<KyrelAction*>(TalvexDelegateNew(TalvexClassOf<KyrelAction>(), target, MethodOf(name)));
}

// The one-argument counterpart of Action, typed for KyrelEvent1<float>. The method is not checked
// against float here, so the caller has to name one that takes a float.
TalvexDelegate* FloatAction(Listener* target, const char* name)
{
    return TalvexDelegateNew(TalvexClassOf<KyrelAction1<float>>(), target, MethodOf(name));
}

// Fills in target, name and mode only. The call state stays as PersistentCall_New left it, so a
// test that needs another state sets it on the returned record.
PersistentCall* Record(Object* target, const char* method, PersistentListenerMode mode)
{
    PersistentCall* record = PersistentCall_New();
    record->m_Target = target;
    record->m_MethodName = S(method);
    record->m_Mode = mode;
    return record;
}

// Writes straight into the record list without telling the event. Once an event has built its
// calls, a record added this way goes unnoticed until something marks the event as changed.
void AddRecord(KyrelEventBase* event, PersistentCall* record)
{
    TalvexList_Add(event->m_PersistentCalls->m_Calls, record);
}

// Builds the boxed argument array a call receives. Entries may be null, and Args({}) gives an
// array of length 0.
TalvexArrayOf<TalvexObject*>* Args(std::initializer_list<TalvexObject*> values)
{
    TalvexArrayOf<TalvexObject*>* array = TalvexArrayNewOf<TalvexObject*>(static_cast<intptr_t>(values.size()));
    intptr_t i = 0;
    for (TalvexObject* value : values)
        TalvexArraySet<TalvexObject*>(array, i++, value);
    return array;
}

TalvexTypeObject* TypeObject(TalvexClass* klass) { return static_cast<TalvexTypeObject*>(TalvexClassGetTypeObject(klass)); }
// Gives the managed class for a C++ value type, such as System.Int32 for int32_t.
template<typename T> TalvexClass* ValueClass() { return TalvexTypeRefOf<T>().klass->klass; }

// The managed exception a call raises, or null.
template<typename F>
TalvexException* Raised(F&& function)
{
    // Only the wrapper of managed exceptions is caught. Another C++ exception passes through and
    // fails the test in gtest.
    try
    {
        function();
    }
    catch (const TalvexExceptionWrapper& wrapper)
    {
        return wrapper.GetException();
    }
    return nullptr;
}

// Gives "none" for null, so a call that should have raised but didn't shows up as a plain text
// mismatch.
std::string ClassOf(TalvexException* exception) { return exception != nullptr ? TalvexClassGetFullName(exception->klass) : "none"; }
std::string MessageOf(TalvexException* exception) { return exception != nullptr ? TalvexExceptionGetMessage(exception) : ""; }
} // namespace

class Events : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string text;
        // A failed ASSERT leaves SetUp at once, so no game object is made without a running
        // player.
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        Notes().clear();
        m_Holder = GameObject_New(S("EventHolder"));
        m_Listener = GameObject_AddComponent<Listener>(m_Holder);
        ASSERT_NE(nullptr, m_Listener);
        g_Listener = m_Listener;
    }
    void TearDown() override
    {
        // The globals are reset before the holder is destroyed, so they never point at a destroyed
        // listener between tests.
        g_Event = nullptr;
        g_Listener = nullptr;
        Object_DestroyImmediate(m_Holder);
    }
    GameObject* m_Holder = nullptr;
    Listener* m_Listener = nullptr;
};

TEST_F(Events, PersistentRecordsRunInRecordOrderThenRuntimeListeners)
{
    KyrelEvent* event = KyrelEvent_New();
    AddRecord(event, Record(m_Listener, "Second", PersistentListenerMode::Void));   // a private method is found
    AddRecord(event, Record(m_Listener, "First", PersistentListenerMode::EventDefined));
    // The only "Third" among the records is switched off, so a "Third" in the notes can come only
    // from the runtime listener added below.
    PersistentCall* off = Record(m_Listener, "Third", PersistentListenerMode::Void);
    off->m_CallState = KyrelEventCallState::Off;
    AddRecord(event, off);
    PersistentCall* editorAndRuntime = Record(m_Listener, "FromBase", PersistentListenerMode::Void);
    editorAndRuntime->m_CallState = KyrelEventCallState::EditorAndRuntime;
    AddRecord(event, editorAndRuntime);
    AddRecord(event, Record(m_Listener, "TakeFloat", PersistentListenerMode::Void));     // only with another parameter type
    AddRecord(event, Record(m_Listener, "StaticOne", PersistentListenerMode::Void));     // static: not a listener
    AddRecord(event, Record(m_Listener, "", PersistentListenerMode::Void));
    AddRecord(event, Record(nullptr, "First", PersistentListenerMode::Void));
    KyrelEvent_AddListener(event, Action(m_Listener, "Third"));

    KyrelEvent_Invoke(event);
    EXPECT_EQ((std::vector<std::string>{ "Second", "First", "FromBase", "Third" }), Notes());
    // Of the eight records only "Second", "First" and "FromBase" give a call. Those switched off,
    // without a fitting method, without a name or without a target are left out when the list is
    // built, not skipped at each pass.
    EXPECT_EQ(3, event->m_Calls->m_PersistentCalls->_size);

    // Built once: a record added now waits for the next read or dirtying.
    AddRecord(event, Record(m_Listener, "First", PersistentListenerMode::Void));
    Notes().clear();
    KyrelEvent_Invoke(event);
    EXPECT_EQ((std::vector<std::string>{ "Second", "First", "FromBase", "Third" }), Notes());
    // Marks the built calls as out of date, so the next Invoke reads the records again and picks
    // up the added "First". It joins the end of the persistent calls, still ahead of the runtime
    // listener "Third", which survives the rebuild.
    KyrelEventBase_OnAfterDeserialize(event);
    Notes().clear();
    KyrelEvent_Invoke(event);
    EXPECT_EQ((std::vector<std::string>{ "Second", "First", "FromBase", "First", "Third" }), Notes());
    // The stored type name has the form "full name, assembly".
    EXPECT_EQ("KyrelEngine.Events.KyrelEvent, KyrelEngine", TalvexStringToUtf8(event->m_TypeName));
}

TEST_F(Events, ADestroyedTargetYieldsNoCall)
{
    KyrelEvent* event = KyrelEvent_New();
    GameObject* other = GameObject_New(S("Other"));
    Listener* doomed = GameObject_AddComponent<Listener>(other);
    AddRecord(event, Record(doomed, "First", PersistentListenerMode::Void));
    // Destroying the game object destroys its listener too. The test does not reset the record's
    // target, so the event itself has to notice that the target is gone.
    Object_DestroyImmediate(other);
    KyrelEvent_Invoke(event);
    EXPECT_TRUE(Notes().empty());
}

TEST_F(Events, RemovingALaterListenerDuringAPassTakesEffectFromTheNextPass)
{
    KyrelEvent* event = KyrelEvent_New();
    // "RemoveThird" removes from g_Event, so it has to be set before the event is invoked.
    g_Event = event;
    KyrelEvent_AddListener(event, Action(m_Listener, "RemoveThird"));
    KyrelEvent_AddListener(event, Action(m_Listener, "Third"));
    KyrelEvent_Invoke(event);
    // The pass walks the listeners as they stood when it began, so "Third" still runs although
    // "RemoveThird" has just removed it.
    EXPECT_EQ((std::vector<std::string>{ "RemoveThird", "Third" }), Notes());
    Notes().clear();
    KyrelEvent_Invoke(event);
    EXPECT_EQ((std::vector<std::string>{ "RemoveThird" }), Notes());
}

TEST_F(Events, RemoveListenerTakesEveryEqualRuntimeListenerButNoPersistentOne)
{
    KyrelEvent* event = KyrelEvent_New();
    AddRecord(event, Record(m_Listener, "First", PersistentListenerMode::Void));
    KyrelEvent_AddListener(event, Action(m_Listener, "Third"));
    KyrelEvent_AddListener(event, Action(m_Listener, "Second"));
    // "Third" is added on both sides of "Second", so a removal that stopped at the first match
    // would leave one behind.
    KyrelEvent_AddListener(event, Action(m_Listener, "Third"));
    KyrelEvent_RemoveListener(event, Action(m_Listener, "Third"));
    KyrelEvent_RemoveListener(event, Action(m_Listener, "First"));   // only a persistent listener
    KyrelEvent_Invoke(event);
    // "First" survives its removal because it comes from a record, while both "Third" listeners
    // are gone after a single call.
    EXPECT_EQ((std::vector<std::string>{ "First", "Second" }), Notes());
}

TEST_F(Events, AListenerThatRaisesStopsItsPassAndLeavesNoSnapshotBehind)
{
    KyrelEvent* event = KyrelEvent_New();
    // Enough for one failure: the first pass raises and brings the count to 0, so the second pass
    // runs to its end.
    m_Listener->raiseOnce = 1;
    KyrelEvent_AddListener(event, Action(m_Listener, "First"));
    KyrelEvent_AddListener(event, Action(m_Listener, "Raise"));
    KyrelEvent_AddListener(event, Action(m_Listener, "Third"));
    TalvexException* raised = Raised([&] { KyrelEvent_Invoke(event); });
    EXPECT_EQ("System.InvalidOperationException", ClassOf(raised));
    EXPECT_EQ((std::vector<std::string>{ "First", "Raise" }), Notes());
    // The working list of the pass has to be emptied on the way out of the exception as well, or
    // its leftover calls would join the next pass.
    EXPECT_EQ(0, event->m_Calls->m_ExecutingCalls->_size);

    // The next pass walks its own listeners once, not the failed pass's snapshot again.
    Notes().clear();
    KyrelEvent_Invoke(event);
    EXPECT_EQ((std::vector<std::string>{ "First", "Raise", "Third" }), Notes());
}

TEST_F(Events, ANestedInvokeOfTheSameEventGetsItsOwnPass)
{
    KyrelEvent* event = KyrelEvent_New();
    g_Event = event;
    KyrelEvent_AddListener(event, Action(m_Listener, "Nest"));
    KyrelEvent_AddListener(event, Action(m_Listener, "Third"));
    KyrelEvent_Invoke(event);
    // The outer "Nest" starts the inner pass, which notes "Nest" and "Third" and ends. Only then
    // does the outer pass go on to its own "Third".
    EXPECT_EQ((std::vector<std::string>{ "Nest", "Nest", "Third", "Third" }), Notes());
    EXPECT_EQ(0, event->m_Calls->m_ExecutingCalls->_size);

    // A nested pass of a one-argument event keeps the outer pass's value for the outer listeners.
    KyrelEventBase* floats = KyrelEventN_New(TalvexClassOf<KyrelEvent1<float>>());
    g_Event = floats;
    // The first half left the flag at -1, with which "NestFloat" would not nest.
    m_Listener->raiseOnce = 0;
    Notes().clear();
    KyrelEvent1_AddListener(floats, FloatAction(m_Listener, "NestFloat"));
    KyrelEvent1_AddListener(floats, FloatAction(m_Listener, "NoteFloat"));
    KyrelEvent1_Invoke(static_cast<KyrelEvent1<float>*>(floats), 2.0f);
    // The outer pass notes 2 and starts the inner one, which notes 7 twice. The outer "NoteFloat"
    // then still gets 2, so the inner Invoke must not overwrite the argument the outer pass is
    // using.
    EXPECT_EQ((std::vector<std::string>{ "NestFloat:2.000000", "NestFloat:7.000000", "NoteFloat:7.000000", "NoteFloat:2.000000" }), Notes());
}

TEST_F(Events, ObjectModeFindsTheMethodThroughTheTypeNameInTheArguments)
{
    GameObject* cameraHolder = GameObject_New(S("CameraHolder"));
    Camera* camera = GameObject_AddComponent<Camera>(cameraHolder);
    ASSERT_NE(nullptr, camera);
    // One row per type name and argument. An empty expected list means that no method is found and
    // nothing runs.
    struct Case
    {
        const char* method;
        const char* typeName;
        Object* argument;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { "TakeCamera", "KyrelEngine.Camera, KyrelEngine", camera, { "TakeCamera:camera" } },
        { "TakeCamera", "KyrelEngine.Camera", m_Holder, { "TakeCamera:null" } },          // an unsuitable argument becomes null
        { "TakeObject", "No.Such.Type, Nowhere", camera, { "TakeObject:object" } },       // falls back to KyrelEngine.Object
        { "TakeObject", "", m_Holder, { "TakeObject:object" } },
        { "TakeCamera", "No.Such.Type", camera, {} },                                       // Object is not Camera: no method
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.method) + " / " + c.typeName);
        // A new event for each row, so the records of earlier rows don't run again.
        KyrelEvent* event = KyrelEvent_New();
        PersistentCall* record = Record(m_Listener, c.method, PersistentListenerMode::Object);
        record->m_Arguments->m_ObjectArgument = c.argument;
        record->m_Arguments->m_ObjectArgumentAssemblyTypeName = S(c.typeName);
        AddRecord(event, record);
        Notes().clear();
        KyrelEvent_Invoke(event);
        EXPECT_EQ(c.expected, Notes());
    }
    // This holder is not the fixture's, so TearDown would leave it in the scene.
    Object_DestroyImmediate(cameraHolder);
}

TEST_F(Events, CachedArgumentModesCallWithTheirStoredArgument)
{
    KyrelEvent* event = KyrelEvent_New();
    PersistentCall* ints = Record(m_Listener, "TakeInt", PersistentListenerMode::Int);
    ints->m_Arguments->m_IntArgument = 42;
    PersistentCall* floats = Record(m_Listener, "TakeFloat", PersistentListenerMode::Float);
    floats->m_Arguments->m_FloatArgument = 2.5f;
    PersistentCall* strings = Record(m_Listener, "TakeString", PersistentListenerMode::String);
    strings->m_Arguments->m_StringArgument = S("hello");
    // Float mode looks for a "TakeInt" with a float parameter. There is none, so the record adds
    // no call and the event still runs the other three.
    PersistentCall* wrongMode = Record(m_Listener, "TakeInt", PersistentListenerMode::Float);
    AddRecord(event, ints);
    AddRecord(event, floats);
    AddRecord(event, strings);
    AddRecord(event, wrongMode);
    KyrelEvent_Invoke(event);
    // std::to_string writes six decimals, hence "2.500000" for 2.5.
    EXPECT_EQ((std::vector<std::string>{ "TakeInt:42", "TakeFloat:2.500000", "TakeString:hello" }), Notes());

    // Built by hand, a cached call ignores the array it is given.
    BaseInvokableCall* cached = CachedInvokableCall_New(ValueClass<float>(), m_Listener, InfoOf("TakeFloat"), TalvexBox(2.5f));
    Notes().clear();
    // Neither zero nor three arguments fit a one-parameter method, yet both calls succeed with the
    // stored 2.5, so the array is not even checked for its length.
    BaseInvokableCall_Invoke(cached, Args({}));
    BaseInvokableCall_Invoke(cached, Args({ TalvexBox(int32_t(1)), nullptr, S("x") }));
    EXPECT_EQ((std::vector<std::string>{ "TakeFloat:2.500000", "TakeFloat:2.500000" }), Notes());
}

TEST_F(Events, MethodSearchWalksBasesSkipsStaticsAndHoldsPrimitivesApart)
{
    struct Case
    {
        const char* name;
        TalvexClass* argument;   // null: no parameters
        bool found;
    };
    const Case cases[] = {
        { "FromBase", nullptr, true },
        { "StaticOne", nullptr, false },
        { "TakeInt", ValueClass<int32_t>(), true },
        { "TakeBoxed", ValueClass<int32_t>(), false },              // the binder boxes, the primitive check refuses
        { "TakeInt", TalvexClassOf<TalvexEnumObject>(), false },
        { "TakeInt", nullptr, false },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Null in the table means a search for no parameters, which is passed on as an array of
        // length 0, not as null.
        TalvexArrayOf<TalvexTypeObject*>* types = TalvexArrayNewOf<TalvexTypeObject*>(c.argument != nullptr ? 1 : 0);
        if (c.argument != nullptr)
            TalvexArraySet<TalvexTypeObject*>(types, 0, TypeObject(c.argument));
        TalvexMethodInfo* method = KyrelEventBase_GetValidMethodInfo(m_Listener, S(c.name), types);
        EXPECT_EQ(c.found, method != nullptr);
    }
    // An enum argument reaches an int parameter through the binder but is not a primitive.
    TalvexArrayOf<TalvexTypeObject*>* enumType = TalvexArrayNewOf<TalvexTypeObject*>(1);
    TalvexClass* modeClass = TalvexClassFromName(TalvexImageLoaded("KyrelEngine"), "KyrelEngine.Events", "PersistentListenerMode");
    ASSERT_NE(nullptr, modeClass);
    TalvexArraySet<TalvexTypeObject*>(enumType, 0, TypeObject(modeClass));
    TalvexClass* intClass = ValueClass<int32_t>();
    // The control for the next check: the binder alone accepts the enum for the int parameter, so
    // the null from GetValidMethodInfo has to come from its own primitive check.
    EXPECT_NE(nullptr, TalvexReflectionGetMethodWithTypes(TypeObject(TalvexClassOf<Listener>()), "TakeInt",
                                                          kTalvexBindingInstance | kTalvexBindingPublic, &modeClass, 1));
    EXPECT_EQ(nullptr, KyrelEventBase_GetValidMethodInfo(m_Listener, S("TakeInt"), enumType));
    EXPECT_NE(nullptr, TalvexReflectionGetMethodWithTypes(TypeObject(TalvexClassOf<Listener>()), "TakeInt",
                                                          kTalvexBindingInstance | kTalvexBindingPublic, &intClass, 1));
}

TEST_F(Events, ArgumentChecksRaiseBeforeTheListenerRuns)
{
    // The temporary array lives only until the end of this statement, so the pointer to its
    // classes is good only while InvokableCallN_New runs.
    BaseInvokableCall* ints = InvokableCallN_New(std::array<TalvexClass*, 1>{ ValueClass<int32_t>() }.data(), 1, m_Listener, InfoOf("TakeInt"));
    TalvexException* wrongType = Raised([&] { BaseInvokableCall_Invoke(ints, Args({ TalvexBox(1.5f) })); });
    EXPECT_EQ("System.ArgumentException", ClassOf(wrongType));
    // Only this part of the message is compared: the type that was passed, then the one that was
    // expected.
    EXPECT_NE(std::string::npos, MessageOf(wrongType).find("Type:System.Single Expected:System.Int32"));
    // The count is checked first: a wrong count with a wrong type names the count.
    TalvexException* wrongCount = Raised([&] { BaseInvokableCall_Invoke(ints, Args({ TalvexBox(1.5f), TalvexBox(2.5f) })); });
    EXPECT_EQ("System.ArgumentException", ClassOf(wrongCount));
    EXPECT_NE(std::string::npos, MessageOf(wrongCount).find("wrong number of arguments"));
    // A null cannot fill an int parameter, and it is reported differently from a value of the
    // wrong type.
    EXPECT_EQ("System.NullReferenceException", ClassOf(Raised([&] { BaseInvokableCall_Invoke(ints, Args({ nullptr })); })));
    EXPECT_EQ("System.ArgumentNullException", ClassOf(Raised([&] { InvokableCall_New(nullptr, InfoOf("First")); })));
    EXPECT_EQ("System.ArgumentNullException", ClassOf(Raised([&] { InvokableCall_New(m_Listener, nullptr); })));
    // None of the failed calls above got as far as the listener.
    EXPECT_TRUE(Notes().empty());

    // Invoke(2.5) on an event of single: a single listener gets it, an int listener raises.
    KyrelEventBase* floats = KyrelEventN_New(TalvexClassOf<KyrelEvent1<float>>());
    KyrelEvent1_AddListener(floats, FloatAction(m_Listener, "TakeFloat"));
    KyrelEvent1_Invoke(static_cast<KyrelEvent1<float>*>(floats), 2.5f);
    EXPECT_EQ((std::vector<std::string>{ "TakeFloat:2.500000" }), Notes());
    // After the pass, slot 0 of the event's argument array still holds the boxed 2.5. The cast
    // reads m_InvokeArray at the place KyrelEvent has it, so it depends on both event classes
    // laying that field out alike.
    EXPECT_FLOAT_EQ(2.5f, *static_cast<float*>(TalvexObjectUnbox(TalvexArrayGet(reinterpret_cast<KyrelEvent*>(floats)->m_InvokeArray, 0))));
    // Adds the int call behind the float listener. The argument is checked call by call, so
    // "TakeFloat" has already run when the int call raises, and the notes hold exactly that one
    // entry.
    KyrelEventBase_AddCall(floats, ints);
    Notes().clear();
    EXPECT_EQ("System.ArgumentException", ClassOf(Raised([&] { KyrelEvent1_Invoke(static_cast<KyrelEvent1<float>*>(floats), 2.5f); })));
    EXPECT_EQ((std::vector<std::string>{ "TakeFloat:2.500000" }), Notes());
}

TEST_F(Events, ReferenceTypeEventsShareOneBody)
{
    // KyrelEvent<string>: a class made from the shared body on first use, once.
    TalvexClass* stringClass = TalvexGetStringClass();
    // TalvexCanon stands in for a reference type in the shared body, and the string class supplies
    // the real argument. Asking again with the same argument has to give the same class, as the
    // check below shows.
    TalvexClass* eventClass = TalvexGenericClassMake(TalvexClassOf<KyrelEvent1<TalvexCanon*>>(), &stringClass, 1);
    ASSERT_NE(nullptr, eventClass);
    EXPECT_EQ(eventClass, TalvexGenericClassMake(TalvexClassOf<KyrelEvent1<TalvexCanon*>>(), &stringClass, 1));
    EXPECT_EQ("KyrelEngine.Events.KyrelEvent`1[System.String]", TalvexTypeGetName(TalvexClassGetType(eventClass)));
    KyrelEventBase* strings = KyrelEventN_New(eventClass);
    AddRecord(strings, Record(m_Listener, "TakeString", PersistentListenerMode::EventDefined));
    // The shared body has no C++ type for string, so the argument goes in as a plain object. The
    // record's EventDefined mode passes it on to "TakeString".
    KyrelEvent1_InvokeBoxed(strings, S("shared"));
    EXPECT_EQ((std::vector<std::string>{ "TakeString:shared" }), Notes());
    // The shared body would accept any object, so the boxed 3 has to be refused at run time
    // against the class's real argument, string.
    EXPECT_EQ("System.ArgumentException", ClassOf(Raised([&] { KyrelEvent1_InvokeBoxed(strings, TalvexBox(3)); })));
}
} // namespace eventstest
