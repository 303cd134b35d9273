// The clip-animation wrappers over recording doubles of the animation module's calls: the event's
// owned and lent records, the curve's keys, the legacy component's overload defaults and its
// enumerator.
#include <gtest/gtest.h>
#include <climits>
#include <deque>
#include <string>
#include <vector>
#include "Runtime/Math/AnimationCurve.h"
#include "scripting/engine/Animation.h"
#include "tests/support/InternalCallDoubles.h"
#include "tests/support/LiveEngine.h"

namespace animationwrappertest
{
namespace KE = KyrelEngine;

// The log that doubles append to and tests compare as a whole, so order and number of calls count
// as well as their arguments. SetUp empties it, which also drops what the previous test's
// finalizers wrote.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}

// ---- AnimationEvent: a native record as the module keeps it ----------------------------------
struct EventRecord
{
    float time = 0.0f;
    std::string functionName;
    std::string stringParameter;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    int32_t messageOptions = 0;
};
std::deque<EventRecord>& Records()
{
    // A deque, because events keep raw pointers to their records: appending to it does not move
    // the elements already there, as a vector might. Records are not removed, so a pointer stays
    // good after Destroy.
    static std::deque<EventRecord> s_Records;
    return s_Records;
}
// The accessors below go through here, so an event whose pointer was taken away raises instead of
// reading freed memory.
EventRecord& RecordOf(TalvexObject* self)
{
    void* record = static_cast<KE::AnimationEvent*>(self)->m_Ptr;
    if (record == nullptr)
        TalvexRaise<TalvexNullReferenceException>("Animation Event is out of scope");
    return *static_cast<EventRecord*>(record);
}
void EventCreate(TalvexObject* self)
{
    // Sets the pointer alone. The ownership flag is left to the wrapper's constructor, which is
    // what the first test checks.
    static_cast<KE::AnimationEvent*>(self)->m_Ptr = &Records().emplace_back();
}
// Logs and frees nothing, so a test can count the calls and a repeated one does no harm to the
// records.
void EventDestroy(TalvexObject*) { Calls().push_back("Destroy"); }
TalvexString* EventGetString(TalvexObject* self) { return TalvexStringNew(RecordOf(self).stringParameter.c_str()); }
void EventSetString(TalvexObject* self, TalvexString* value) { RecordOf(self).stringParameter = TalvexStringToUtf8(value); }
TalvexString* EventGetFunction(TalvexObject* self) { return TalvexStringNew(RecordOf(self).functionName.c_str()); }
float EventGetFloat(TalvexObject* self) { return RecordOf(self).floatParameter; }
int32_t EventGetInt(TalvexObject* self) { return RecordOf(self).intParameter; }
void EventSetInt(TalvexObject* self, int32_t value) { RecordOf(self).intParameter = value; }
float EventGetTime(TalvexObject* self) { return RecordOf(self).time; }
int32_t EventGetOptions(TalvexObject* self) { return RecordOf(self).messageOptions; }
TalvexObject* EventGetNoObject(TalvexObject* self)
{
    // Called for its check alone: an event out of scope must raise here too, although the answer
    // is null either way.
    RecordOf(self);
    return nullptr;
}

// ---- AnimationCurve: the engine's own curve as the native twin -------------------------------
std::deque<::AnimationCurve>& Curves()
{
    // A deque for the same reason as the event records: the wrappers hold pointers to the
    // elements.
    static std::deque<::AnimationCurve> s_Curves;
    return s_Curves;
}
::AnimationCurve& CurveOf(TalvexObject* self)
{
    void* curve = static_cast<KE::AnimationCurve*>(self)->m_Ptr;
    if (curve == nullptr)
        TalvexRaise<TalvexNullReferenceException>("GetRef");
    return *static_cast<::AnimationCurve*>(curve);
}
void CurveInit(TalvexObject* self, TalvexArray* keys)
{
    ::AnimationCurve& curve = Curves().emplace_back();
    // Stored before the test for null keys, so a curve made without keys still has a native twin
    // and can answer its length.
    static_cast<KE::AnimationCurve*>(self)->m_Ptr = &curve;
    Calls().push_back(keys == nullptr ? "Init null" : "Init " + std::to_string(TalvexArrayLength(keys)));
    if (keys == nullptr)
        return;
    auto* typed = static_cast<TalvexArrayOf<KE::Keyframe>*>(keys);
    for (uintptr_t i = 0; i < TalvexArrayLength(keys); ++i)
    {
        // Only time and value are carried over; the tangents of the script's key are dropped, and
        // the readers below fill in 0. Placing the keys in order is left to the engine's AddKey.
        const KE::Keyframe key = TalvexArrayGet(typed, intptr_t(i));
        curve.AddKey(::Keyframe(key.m_Time, key.m_Value));
    }
}
void CurveCleanup(TalvexObject*) { Calls().push_back("Cleanup"); }
TalvexArray* CurveGetKeys(TalvexObject* self)
{
    const ::AnimationCurve& curve = CurveOf(self);
    // Builds a new array on each call, so changing it does not change the curve.
    TalvexArrayOf<KE::Keyframe>* keys = TalvexArrayNewOf<KE::Keyframe>(curve.GetKeyCount());
    for (int i = 0; i < curve.GetKeyCount(); ++i)
        TalvexArrayAt(keys, i) = KE::Keyframe{curve.GetKey(i).time, curve.GetKey(i).value, 0.0f, 0.0f};
    return keys;
}
KE::Keyframe CurveGetKey(TalvexObject* self, int32_t index)
{
    const ::AnimationCurve& curve = CurveOf(self);
    // With three keys the indices 0 to 2 pass; 3 and -1 raise.
    if (index < 0 || index >= curve.GetKeyCount())
        TalvexRaise<TalvexIndexOutOfRangeException>("GetKey");
    return KE::Keyframe{curve.GetKey(index).time, curve.GetKey(index).value, 0.0f, 0.0f};
}
int32_t CurveLength(TalvexObject* self) { return CurveOf(self).GetKeyCount(); }

// ---- Animation: the calls as made -------------------------------------------------------------
int32_t g_StateCount = 0;
// A null string is logged as "null", which keeps it apart from an empty one.
std::string Utf8(TalvexString* text) { return text == nullptr ? "null" : TalvexStringToUtf8(text); }
bool AnimationPlayDefault(TalvexObject*, int32_t mode)
{
    // Logs its own name, so a test can tell the call without a clip name from Play below. The mode
    // is logged as the plain number the wrapper passed.
    Calls().push_back("PlayDefaultAnimation " + std::to_string(mode));
    return true;
}
bool AnimationPlay(TalvexObject*, TalvexString* name, int32_t mode)
{
    Calls().push_back("Play " + Utf8(name) + " " + std::to_string(mode));
    return true;
}
void AnimationCrossFade(TalvexObject*, TalvexString* name, float fade, int32_t mode)
{
    Calls().push_back("CrossFade " + Utf8(name) + " " + std::to_string(fade) + " " + std::to_string(mode));
}
void AnimationAddClip(TalvexObject*, TalvexObject*, TalvexString* name, int32_t first, int32_t last, bool loopFrame)
{
    // The clip object is not logged. The flag prints as 0 or 1, which is the last number in the
    // expected lines.
    Calls().push_back("AddClip " + Utf8(name) + " " + std::to_string(first) + " " + std::to_string(last) + " " + std::to_string(loopFrame));
}
int32_t AnimationStateCount(TalvexObject*)
{
    // Logged as well, because the enumerator test counts how often the wrapper asks.
    Calls().push_back("GetStateCount");
    return g_StateCount;
}
TalvexObject* AnimationStateAt(TalvexObject*, int32_t index)
{
    // Logged before the range check, so a call that raises leaves its line too. A valid index
    // gives null, since the tests look at the index asked for and not at a state.
    Calls().push_back("GetStateAtIndex " + std::to_string(index));
    if (index < 0 || index >= g_StateCount)
        TalvexRaise<KE::KyrelException>("Animation State out of bounds!");
    return nullptr;
}

class AnimationWrappers : public ::testing::Test
{
protected:
    // Starts the engine once before the first test. SetUp asks again in order to fail with the
    // reason as text, so Start has to bear repeated calls.
    static void SetUpTestSuite() { liveengine::Start(); }
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        Calls().clear();
        g_StateCount = 0;
        m_Doubles.Install<"KyrelEngine.AnimationEvent::Create">(&EventCreate);
        m_Doubles.Install<"KyrelEngine.AnimationEvent::Destroy">(&EventDestroy);
        // data and stringParameter are bound to the same pair of functions, which stands for a
        // single native field behind two names.
        m_Doubles.Install<"KyrelEngine.AnimationEvent::get_data">(&EventGetString);
        m_Doubles.Install<"KyrelEngine.AnimationEvent::set_data">(&EventSetString);
        m_Doubles.Install<"KyrelEngine.AnimationEvent::get_stringParameter">(&EventGetString);
        m_Doubles.Install<"KyrelEngine.AnimationEvent::set_stringParameter">(&EventSetString);
        m_Doubles.Install<"KyrelEngine.AnimationEvent::get_functionName">(&EventGetFunction);
        m_Doubles.Install<"KyrelEngine.AnimationEvent::get_floatParameter">(&EventGetFloat);
        m_Doubles.Install<"KyrelEngine.AnimationEvent::get_intParameter">(&EventGetInt);
        m_Doubles.Install<"KyrelEngine.AnimationEvent::set_intParameter">(&EventSetInt);
        m_Doubles.Install<"KyrelEngine.AnimationEvent::get_time">(&EventGetTime);
        m_Doubles.Install<"KyrelEngine.AnimationEvent::get_messageOptions">(&EventGetOptions);
        m_Doubles.Install<"KyrelEngine.AnimationEvent::get_objectReferenceParameter">(&EventGetNoObject);
        // Shares the double of the object reference, as both have nothing to hand out and need
        // just the scope check.
        m_Doubles.Install<"KyrelEngine.AnimationEvent::get_animationState">(&EventGetNoObject);
        m_Doubles.Install<"KyrelEngine.AnimationCurve::Init">(&CurveInit);
        m_Doubles.Install<"KyrelEngine.AnimationCurve::Cleanup">(&CurveCleanup);
        m_Doubles.Install<"KyrelEngine.AnimationCurve::GetKeys">(&CurveGetKeys);
        m_Doubles.Install<"KyrelEngine.AnimationCurve::GetKey_Internal">(&CurveGetKey);
        m_Doubles.Install<"KyrelEngine.AnimationCurve::get_length">(&CurveLength);
        m_Doubles.Install<"KyrelEngine.Animation::PlayDefaultAnimation">(&AnimationPlayDefault);
        m_Doubles.Install<"KyrelEngine.Animation::Play">(&AnimationPlay);
        m_Doubles.Install<"KyrelEngine.Animation::CrossFade">(&AnimationCrossFade);
        m_Doubles.Install<"KyrelEngine.Animation::AddClip">(&AnimationAddClip);
        m_Doubles.Install<"KyrelEngine.Animation::GetStateCount">(&AnimationStateCount);
        m_Doubles.Install<"KyrelEngine.Animation::GetStateAtIndex">(&AnimationStateAt);
    }
    // The events made here hold records of the doubles: they are finalized while the doubles
    // are still installed, or a later collection hands them to the engine's own Destroy.
    void TearDown() override
    {
        // The second round picks up objects that became collectable only when the first round's
        // finalizers had run.
        for (int i = 0; i < 2; i++)
        {
            TalvexGCCollect();
            RunPendingFinalizers();
        }
    }
    // A member of the fixture, so it is destroyed after TearDown and the finalizers there still
    // meet the doubles.
    InternalCallDoubles m_Doubles;
};

TEST_F(AnimationWrappers, AScriptsEventOwnsItsRecordAndReadsEmpty)
{
    KE::AnimationEvent* event = KE::AnimationEvent_New();
    // The flag marks the record as the event's own; it decides whether the finalizer calls
    // Destroy.
    EXPECT_EQ(1, event->m_OwnsData);
    ASSERT_NE(nullptr, event->m_Ptr);
    // These empty values are the defaults of a fresh EventRecord, read through the wrappers.
    EXPECT_EQ("", Utf8(KE::AnimationEvent_get_functionName(event)));
    EXPECT_EQ("", Utf8(KE::AnimationEvent_get_stringParameter(event)));
    EXPECT_EQ(0.0f, KE::AnimationEvent_get_floatParameter(event));
    EXPECT_EQ(0, KE::AnimationEvent_get_intParameter(event));
    EXPECT_EQ(0.0f, KE::AnimationEvent_get_time(event));
    EXPECT_EQ(0, KE::AnimationEvent_get_messageOptions(event));
    EXPECT_EQ(nullptr, KE::AnimationEvent_get_objectReferenceParameter(event));
    EXPECT_EQ(nullptr, KE::AnimationEvent_get_animationState(event));

    // data and stringParameter are one field, both ways.
    KE::AnimationEvent_set_data(event, TalvexStringNew("step"));
    EXPECT_EQ("step", Utf8(KE::AnimationEvent_get_stringParameter(event)));
    KE::AnimationEvent_set_stringParameter(event, TalvexStringNew("jump"));
    EXPECT_EQ("jump", Utf8(KE::AnimationEvent_get_data(event)));

    // Called directly so that the moment is known; the log must then hold exactly one Destroy.
    KE::AnimationEvent_Finalize(event);
    EXPECT_EQ(std::vector<std::string>{"Destroy"}, Calls());
}

// The engine lends a record for one script call to an object made without the constructor: the
// object reads the record during the call, raises once it is taken back, and never frees it.
TEST_F(AnimationWrappers, ALentEventIsOutOfScopeAfterTheCallAndNeverFreed)
{
    // Lives on the stack and not in Records(), like a record that belongs to somebody else.
    EventRecord clipEvent;
    clipEvent.functionName = "OnStep";
    clipEvent.intParameter = 7;
    // Allocated without running a constructor, so Create is not called and the ownership flag
    // stays 0. The pointer is then set by hand, as a lender would do it.
    KE::AnimationEvent* lent = TalvexNew<KE::AnimationEvent>(TalvexClassOf<KE::AnimationEvent>());
    EXPECT_EQ(0, lent->m_OwnsData);
    lent->m_Ptr = &clipEvent;
    EXPECT_EQ("OnStep", Utf8(KE::AnimationEvent_get_functionName(lent)));
    EXPECT_EQ(7, KE::AnimationEvent_get_intParameter(lent));
    // Ends the loan; from here on the accessors find null.
    lent->m_Ptr = nullptr;

    const std::string outOfScope = "NullReferenceException: Animation Event is out of scope";
    // One getter of a value, one setter and one getter of an object are tried, since each reaches
    // the scope check through a different double.
    EXPECT_EQ(outOfScope, liveengine::RaisedBy([&] { KE::AnimationEvent_get_functionName(lent); }));
    EXPECT_EQ(outOfScope, liveengine::RaisedBy([&] { KE::AnimationEvent_set_intParameter(lent, 1); }));
    EXPECT_EQ(outOfScope, liveengine::RaisedBy([&] { KE::AnimationEvent_get_animationState(lent); }));
    KE::AnimationEvent_Finalize(lent);
    // An empty log shows that the finalizer skipped Destroy for a record it does not own.
    EXPECT_TRUE(Calls().empty());
    // Still 7 and not 1: the setter raised before it wrote.
    EXPECT_EQ(7, clipEvent.intParameter);
}

TEST_F(AnimationWrappers, ACurveHandsItsKeysToTheEngineAndReadsThemBackInOrder)
{
    TalvexArrayOf<KE::Keyframe>* keys = TalvexArrayNewOf<KE::Keyframe>(3);
    // Deliberately out of order. The keys go in as (2, 20), (0, 0), (1, 10) and have to come back
    // by time as 0, 1, 2, so reading them in the order given would fail.
    const float times[] = {2.0f, 0.0f, 1.0f};
    for (int i = 0; i < 3; ++i)
        KE::Keyframe_ctor(&TalvexArrayAt(keys, i), times[i], 10.0f * times[i]);
    KE::AnimationCurve* curve = KE::AnimationCurve_New(keys);

    TalvexArrayOf<KE::Keyframe>* read = KE::AnimationCurve_get_keys(curve);
    ASSERT_EQ(3u, TalvexArrayLength(read));
    for (int i = 0; i < 3; ++i)
    {
        // Copied into a local because the accessor takes a pointer to the key.
        KE::Keyframe key = TalvexArrayGet(read, i);
        EXPECT_EQ(float(i), KE::Keyframe_get_time(&key));
        EXPECT_EQ(float(i), KE::AnimationCurve_get_Item(curve, i).m_Time);
    }
    EXPECT_EQ(3, KE::AnimationCurve_get_length(curve));
    // 3 is the first index past the end and -1 the first before the start.
    EXPECT_EQ("IndexOutOfRangeException: GetKey", liveengine::RaisedBy([&] { KE::AnimationCurve_get_Item(curve, 3); }));
    EXPECT_EQ("IndexOutOfRangeException: GetKey", liveengine::RaisedBy([&] { KE::AnimationCurve_get_Item(curve, -1); }));

    // Without keys the curve is made all the same; the finaliser always cleans up.
    KE::AnimationCurve* empty = TalvexNew<KE::AnimationCurve>(TalvexClassOf<KE::AnimationCurve>());
    // The constructor without keys hands null to Init, not an array of length 0; the log below
    // shows "Init null".
    KE::AnimationCurve_ctor(empty);
    EXPECT_EQ(0, KE::AnimationCurve_get_length(empty));
    KE::AnimationCurve_Finalize(empty);
    // The reads leave no line, and the single Cleanup belongs to empty, as the first curve is not
    // finalized inside this test.
    EXPECT_EQ((std::vector<std::string>{"Init 3", "Init null", "Cleanup"}), Calls());

    KE::Keyframe flat{};
    KE::Keyframe_ctor(&flat, 1.5f, 2.5f);
    EXPECT_EQ(0.0f, flat.m_InTangent);
    EXPECT_EQ(0.0f, flat.m_OutTangent);
}

TEST_F(AnimationWrappers, ShortOverloadsPassTheirDefaults)
{
    // Made without constructors and with no native part behind them, which is enough because the
    // doubles ignore the objects they are given.
    KE::Animation* animation = TalvexNew<KE::Animation>(TalvexClassOf<KE::Animation>());
    KE::AnimationClip* clip = TalvexNew<KE::AnimationClip>(TalvexClassOf<KE::AnimationClip>());
    TalvexString* walk = TalvexStringNew("walk");
    // Leaving out the mode must give the same call as naming PlayMode_StopSameLayer, so the first
    // two expected lines are equal.
    EXPECT_TRUE(KE::Animation_Play(animation, walk));
    EXPECT_TRUE(KE::Animation_Play(animation, walk, KE::PlayMode_StopSameLayer));
    EXPECT_TRUE(KE::Animation_Play(animation));
    EXPECT_TRUE(KE::Animation_Play(animation, KE::PlayMode_StopAll));
    KE::Animation_CrossFade(animation, walk);
    // Without a range the wrapper passes the smallest and the largest integer as first and last
    // frame; the next call replaces them with 2 and 9 and still leaves the loop flag at 0.
    KE::Animation_AddClip(animation, clip, walk);
    KE::Animation_AddClip(animation, clip, walk, 2, 9);
    // The fade text is built with std::to_string as in the double, so both sides read "0.300000"
    // and no digits have to be typed by hand.
    const std::vector<std::string> expected = {
        "Play walk 0",
        "Play walk 0",
        "PlayDefaultAnimation 0",
        "PlayDefaultAnimation 4",
        "CrossFade walk " + std::to_string(0.3f) + " 0",
        "AddClip walk " + std::to_string(INT32_MIN) + " " + std::to_string(INT32_MAX) + " 0",
        "AddClip walk 2 9 0",
    };
    EXPECT_EQ(expected, Calls());
}

// The count is asked for before every step, so the loop follows a list that changes under it.
TEST_F(AnimationWrappers, TheEnumeratorStepsThroughTheStatesAskingForTheCountEachTime)
{
    KE::Animation* animation = TalvexNew<KE::Animation>(TalvexClassOf<KE::Animation>());
    g_StateCount = 3;
    KE::AnimationEnumerator* states = KE::Animation_GetEnumerator(animation);
    // The enumerator starts before the first state, so Current is out of range until MoveNext has
    // run; the double is asked for index -1 and raises.
    EXPECT_EQ(-1, states->m_CurrentIndex);
    EXPECT_EQ("KyrelException: Animation State out of bounds!", liveengine::RaisedBy([&] { KE::AnimationEnumerator_get_Current(states); }));
    // Drops the line that the failed Current left, so the expected list starts with the loop.
    Calls().clear();
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(KE::AnimationEnumerator_MoveNext(states));
        KE::AnimationEnumerator_get_Current(states);
    }
    // This step asks for the count too, which is the seventh and last expected line. The index
    // still moves from 2 to 3 although the answer is false.
    EXPECT_FALSE(KE::AnimationEnumerator_MoveNext(states));
    EXPECT_EQ(3, states->m_CurrentIndex);
    const std::vector<std::string> expected = {"GetStateCount", "GetStateAtIndex 0", "GetStateCount", "GetStateAtIndex 1",
                                               "GetStateCount", "GetStateAtIndex 2", "GetStateCount"};
    EXPECT_EQ(expected, Calls());

    // States added meanwhile are reached; Reset starts over.
    g_StateCount = 5;
    // The failed step had already moved the index to 3, so this one goes to 4, which is below the
    // new count of 5.
    EXPECT_TRUE(KE::AnimationEnumerator_MoveNext(states));
    EXPECT_EQ(4, states->m_CurrentIndex);
    KE::AnimationEnumerator_Reset(states);
    EXPECT_EQ(-1, states->m_CurrentIndex);

    // Made without its constructor, so it has no Animation to ask and MoveNext must raise.
    // Searching backwards from position 0 matches only at the start, so the kind of exception is
    // checked and the rest of its text left open.
    KE::AnimationEnumerator* orphan = TalvexNew<KE::AnimationEnumerator>(TalvexClassOf<KE::AnimationEnumerator>());
    EXPECT_EQ(0u, liveengine::RaisedBy([&] { KE::AnimationEnumerator_MoveNext(orphan); }).rfind("NullReferenceException", 0));
}
} // namespace animationwrappertest
