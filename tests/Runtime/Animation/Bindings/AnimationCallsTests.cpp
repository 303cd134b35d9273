// The clip-based animation calls as compiled scripts reach them on a live player: events and
// curves over their native records, clips and the legacy component through their twins, and the
// wrappers of the component's states. One table of cases, each answering a text.
#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/Animation/Clip/Animation.h"
#include "Runtime/Animation/Clip/AnimationEventFiring.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "scripting/engine/Animation.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LiveEngine.h"
#include "tools/lib/ClipWriter.h"

namespace animationcallstest
{
namespace KE = KyrelEngine;

// Keeps the event a handler was handed, and what it read during the call.
struct EventKeeper : KE::TalvexBehaviour { TALVEX_OBJECT(EventKeeper); };
// The handler is a free function called through the engine, so it leaves its results in these
// statics for the case to read. The handle is 0 while no event is kept, and TearDown relies on
// that to know whether there is one to free.
TalvexGCHandle s_Kept = 0;
std::string s_ReadInCall;
// Used for its address alone, which the case compares with the wrapper it fetched itself.
TalvexObject* s_StateInCall = nullptr;

// Reads the event during the call because that is the only time it can be read: once firing
// returns, the same getters raise. The handle keeps the managed event reachable, so the case can
// prove exactly that afterwards.
void EventKeeper_Keep(EventKeeper*, KE::AnimationEvent* event)
{
    s_Kept = CreateGCHandle(event);
    s_ReadInCall = TalvexStringToUtf8(KE::AnimationEvent_get_functionName(event)) + " " + std::to_string(KE::AnimationEvent_get_intParameter(event));
    s_StateInCall = KE::AnimationEvent_get_animationState(event);
}

// The class is found by the strings given here, not by its C++ name: the case that uses it asks
// for "AnimationCallsEventKeeper" in "Tests".
TALVEX_CLASS(EventKeeper, KE::TalvexBehaviour, "Assembly-CSharp", "Tests", "AnimationCallsEventKeeper", kTalvexTypeAttrPublic)
{
    // An event calls its handler by name, so this text has to equal the functionName set in the
    // case.
    TALVEX_METHOD("Keep", EventKeeper_Keep, kTalvexMethodPublic);
}

namespace
{
::testing::Environment* const s_Unload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

// Turns a null string into the word null, so that in an expected text it differs from an empty
// string.
std::string Text(TalvexString* text)
{
    return text == nullptr ? "null" : TalvexStringToUtf8(text);
}

// Builds keys in the order given, without sorting, so cases can pass them shuffled. Each value is
// ten times its time, which lets a value identify its key: 20 can only be the key at time 2.
TalvexArrayOf<KE::Keyframe>* Keys(std::initializer_list<float> times)
{
    TalvexArrayOf<KE::Keyframe>* keys = TalvexArrayNewOf<KE::Keyframe>(intptr_t(times.size()));
    int i = 0;
    for (float time : times)
        KE::Keyframe_ctor(&TalvexArrayAt(keys, i++), time, 10.0f * time);
    return keys;
}

std::string Times(TalvexArrayOf<KE::Keyframe>* keys)
{
    std::string text;
    for (uintptr_t i = 0; i < TalvexArrayLength(keys); ++i)
    {
        char number[32];
        // The %g format keeps whole times short, so 0, 1 and 2 print without decimals and a NaN
        // prints as nan. The separator goes before each number but the first, which leaves no
        // space at either end of the text.
        snprintf(number, sizeof(number), "%s%g", i == 0 ? "" : " ", TalvexArrayGet(keys, intptr_t(i)).m_Time);
        text += number;
    }
    return text;
}

// Gives every case its own object with an animation component. The test runs SetUp and TearDown by
// hand between cases, so both have to work repeatedly on one fixture object; members that are not
// reset here carry over from case to case.
class AnimationCalls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string startText;
        ASSERT_TRUE(liveengine::Start(&startText)) << startText;
        // The nullptr ends the list of component names.
        m_Object = CreateGameObjectWithComponents("Animated", true, 0, "Transform", "Animation", nullptr);
        m_Animation = static_cast<Animation*>(m_Object->FindComponentExact(kClassID_Animation));
        // The base for Step. Taking it once per case makes the times in a case relative to its own
        // start, however long the player has been running.
        m_Now = GetLegacyAnimationTime();
        // The handler's statics outlive a case, so they are emptied here; otherwise a handler that
        // never ran could pass on old results.
        s_ReadInCall.clear();
        s_StateInCall = nullptr;
    }
    void TearDown() override
    {
        if (s_Kept != 0)
            FreeGCHandle(s_Kept);
        // Zeroed after the free because TearDown runs again after the next case, which may keep no
        // event; the same handle must not be freed twice.
        s_Kept = 0;
        // Holds ids and not pointers, because an object may already be gone by now; the lookup
        // then finds nothing and the id is skipped. The list is never emptied, so ids of earlier
        // cases pass through here again in the same way.
        for (int id : m_Made)
            if (Object* object = FindObjectById(id))
                DestroyObjectChecked(object);
        // Asks the object for its id, so a case may destroy the component but must leave m_Object
        // itself alive.
        if (Object* object = FindObjectById(m_Object->GetInstanceID()))
            DestroyObjectChecked(object);
    }

    // A legacy clip of the given length moving the root along x.
    AnimationClip* Clip(const char* name, float length, int wrapMode)
    {
        AnimationClip* clip = clipwriter::NewClip(name);
        // Noted at once, so that TearDown destroys the clip whatever the case does with it.
        m_Made.push_back(clip->GetInstanceID());
        // The empty path addresses the root. The last key lies at the given length, which is what
        // makes a clip made with 2.5 report a length of 2.5.
        clipwriter::AddPositionCurve(*clip, "", clipwriter::MoveKeys(3, length, Vector3f(0, 0, 0), Vector3f(length, 0, 0)));
        clip->SetWrapMode(wrapMode);
        clip->NotifyModified(false);
        // Goes straight into the component's own list, past the managed AddClip. A state with the
        // clip's name is there by the next state query: two clips made this way give a state count
        // of 2.
        m_Animation->GetClips().push_back(clip);
        return clip;
    }
    // Looks the twin up from the native component at each call, so it needs a live m_Animation. A
    // case that destroys the component has to fetch the twin beforehand.
    KE::Animation* Managed() const { return static_cast<KE::Animation*>(ObjectToScriptingObject(m_Animation)); }
    KE::AnimationState* State(const char* name) const { return KE::Animation_GetState(Managed(), TalvexStringNew(name)); }
    // The argument is measured from the start of the case, not from the previous step: Step(0.5)
    // followed by Step(2.05) moves the animation on by 1.55 seconds.
    void Step(double seconds) { m_Animation->UpdateAnimation(m_Now + seconds); }

    GameObject* m_Object = nullptr;
    Animation* m_Animation = nullptr;
    double m_Now = 0.0;
    std::vector<int> m_Made;
};

// A case runs some calls and puts all their answers into one text, so one comparison covers the
// lot and a failure shows every answer side by side. The function is a std::function because many
// of the lambdas capture the fixture.
struct Case
{
    const char* what;
    std::function<std::string()> run;
    std::string expected;
};

TEST_F(AnimationCalls, EachCallAnswersAsItsCaseSays)
{
    // RaisedBy answers with the exception's type, a colon, a space and the message. An exception
    // with an empty message therefore still ends in ": ", as some expected texts below do.
    const std::string outOfScope = "NullReferenceException: Animation Event is out of scope";
    const std::string outOfBounds = "KyrelException: Animation State out of bounds!";
    const Case cases[] = {
        {"a new event reads zeros and empty strings",
         [] {
             KE::AnimationEvent* event = KE::AnimationEvent_New();
             // The text starts with m_OwnsData, which is 1 for an event made by New. Floats go
             // through std::to_string, hence the six decimals in the expected text.
             const std::string text = std::to_string(event->m_OwnsData) + " " + std::to_string(KE::AnimationEvent_get_time(event)) + " '" +
                                      Text(KE::AnimationEvent_get_functionName(event)) + "' '" + Text(KE::AnimationEvent_get_data(event)) + "' '" +
                                      Text(KE::AnimationEvent_get_stringParameter(event)) + "' " +
                                      std::to_string(KE::AnimationEvent_get_floatParameter(event)) + " " +
                                      std::to_string(KE::AnimationEvent_get_intParameter(event)) + " " +
                                      std::to_string(KE::AnimationEvent_get_messageOptions(event)) + " " +
                                      (KE::AnimationEvent_get_objectReferenceParameter(event) == nullptr ? "null" : "object") + " " +
                                      (KE::AnimationEvent_get_animationState(event) == nullptr ? "null" : "state");
             KE::AnimationEvent_Finalize(event);
             return text;
         },
         "1 0.000000 '' '' '' 0.000000 0 0 null null"},
        {"data and stringParameter are one string, both ways",
         [] {
             KE::AnimationEvent* event = KE::AnimationEvent_New();
             KE::AnimationEvent_set_data(event, TalvexStringNew("step"));
             // Written under one name and read under the other, then the reverse. Two separate
             // fields would give an empty string in either half.
             std::string text = Text(KE::AnimationEvent_get_stringParameter(event));
             KE::AnimationEvent_set_stringParameter(event, TalvexStringNew("jump"));
             text += " " + Text(KE::AnimationEvent_get_data(event));
             KE::AnimationEvent_Finalize(event);
             return text;
         },
         "step jump"},
        {"an event's fields and object reference round-trip; a destroyed object reads as none",
         [] {
             KE::AnimationEvent* event = KE::AnimationEvent_New();
             KE::AnimationEvent_set_functionName(event, TalvexStringNew("OnStep"));
             KE::AnimationEvent_set_time(event, 1.5f);
             KE::AnimationEvent_set_floatParameter(event, 2.5f);
             KE::AnimationEvent_set_intParameter(event, -3);
             KE::AnimationEvent_set_messageOptions(event, 1);
             GameObject* target = CreateGameObjectWithComponents("Target", true, 0, "Transform", nullptr);
             KE::AnimationEvent_set_objectReferenceParameter(event, static_cast<KE::Object*>(ObjectToScriptingObject(target)));
             std::string text = Text(KE::AnimationEvent_get_functionName(event)) + " " + std::to_string(KE::AnimationEvent_get_time(event)) + " " +
                                std::to_string(KE::AnimationEvent_get_floatParameter(event)) + " " +
                                std::to_string(KE::AnimationEvent_get_intParameter(event)) + " " +
                                std::to_string(KE::AnimationEvent_get_messageOptions(event)) + " " +
                                (KE::AnimationEvent_get_objectReferenceParameter(event) == ObjectToScriptingObject(target) ? "target" : "other");
             // The twin is fetched while the native object still exists, since target must not be
             // used after the destroy.
             KE::Object* twin = static_cast<KE::Object*>(ObjectToScriptingObject(target));
             DestroyObjectChecked(target);
             // The managed twin is still a valid reference, but nothing native stands behind it
             // any more. The event must take it as no object, so the getter answers null.
             KE::AnimationEvent_set_objectReferenceParameter(event, twin);
             text += KE::AnimationEvent_get_objectReferenceParameter(event) == nullptr ? " none" : " kept";
             KE::AnimationEvent_Finalize(event);
             return text;
         },
         "OnStep 1.500000 2.500000 -3 1 target none"},
        {"a handler's event reads the clip's record and its state during the call, and is out of scope after it",
         [this] {
             Clip("walk", 2.0f, kWrapLoop);
             EngineString error;
             ConsoleCapture quiet;
             // The script has to be on the same object as the animation component, for it is this
             // object's scripts that the event is sent to.
             AddComponentToGameObject(*m_Object, kClassID_TalvexBehaviour, FindScriptingClass("Assembly-CSharp.dll", "Tests", "AnimationCallsEventKeeper"), &error);
             AnimationEvent clipEvent;
             clipEvent.functionName = "Keep";
             clipEvent.intParameter = 7;
             // Fetched before the event fires, so the wrapper the handler saw can be compared with
             // it by address.
             KE::AnimationState* walk = State("walk");
             FireAnimationEvent(clipEvent, m_Animation->GetState("walk"), m_Animation);
             auto* kept = static_cast<KE::AnimationEvent*>(GetGCHandleTarget(s_Kept));
             // Without a kept event the handler never ran; a text of its own tells this apart from
             // a wrong answer.
             if (kept == nullptr)
                 return std::string("no event");
             // Getter and setter must both raise once firing is over, because the kept event no
             // longer stands for the clip's record. The record is checked last, so a write that
             // got through in spite of the exception would show as "record changed".
             return s_ReadInCall + (s_StateInCall == walk ? ", its state" : ", another state") + "; " +
                    liveengine::RaisedBy([&] { KE::AnimationEvent_get_functionName(kept); }) + "; " +
                    liveengine::RaisedBy([&] { KE::AnimationEvent_set_time(kept, 1.0f); }) + "; " +
                    (clipEvent.functionName == "Keep" && clipEvent.intParameter == 7 ? "record kept" : "record changed");
         },
         "Keep 7, its state; " + outOfScope + "; " + outOfScope + "; record kept"},
        {"a finalised event is out of scope and a second Destroy frees nothing",
         [] {
             KE::AnimationEvent* event = KE::AnimationEvent_New();
             KE::AnimationEvent_Finalize(event);
             // Finalize has already released the native record, so Destroy must notice that and do
             // nothing. Reading then raises the same message as an event kept past its handler.
             KE::AnimationEvent_Destroy(event);
             return liveengine::RaisedBy([&] { KE::AnimationEvent_get_intParameter(event); });
         },
         outOfScope},
        {"a clip's length is its range's end",
         [this] { return std::to_string(KE::AnimationClip_get_length(static_cast<KE::AnimationClip*>(ObjectToScriptingObject(Clip("walk", 2.5f, 0))))); },
         "2.500000"},
        {"keys given out of order come back sorted, each by index too",
         [] {
             // The values travel with their times: 2, 0, 1 carry 20, 0, 10, so after sorting index
             // 2 must answer 20. A sort of the times alone would leave 10 there.
             KE::AnimationCurve* curve = KE::AnimationCurve_New(Keys({2.0f, 0.0f, 1.0f}));
             const std::string text = Times(KE::AnimationCurve_get_keys(curve)) + " | " + std::to_string(KE::AnimationCurve_get_length(curve)) + " " +
                                      std::to_string(KE::AnimationCurve_get_Item(curve, 2).m_Value);
             KE::AnimationCurve_Finalize(curve);
             return text;
         },
         "0 1 2 | 3 20.000000"},
        {"a NaN key time sorts last and the curve stays usable",
         [] {
             // Every comparison with NaN is false, so a plain "less than" gives a sort no
             // consistent order to work with. The curve has to place such keys explicitly: all
             // five come back, the three real times first.
             KE::AnimationCurve* curve = KE::AnimationCurve_New(Keys({1.0f, NAN, 0.0f, NAN, 2.0f}));
             const std::string text = Times(KE::AnimationCurve_get_keys(curve));
             KE::AnimationCurve_Finalize(curve);
             return text;
         },
         "0 1 2 nan nan"},
        {"a curve evaluates between its keys and clamps past them",
         [] {
             // The keys are 0 at time 0 and 10 at time 1. Time 5 lies past the last key and still
             // gives 10, so the curve holds its end value instead of extrapolating.
             KE::AnimationCurve* curve = KE::AnimationCurve_New(Keys({0.0f, 1.0f}));
             char text[64];
             snprintf(text, sizeof(text), "%g %g %g", KE::AnimationCurve_Evaluate(curve, 0.0f), KE::AnimationCurve_Evaluate(curve, 1.0f),
                      KE::AnimationCurve_Evaluate(curve, 5.0f));
             KE::AnimationCurve_Finalize(curve);
             return std::string(text);
         },
         "0 10 10"},
        {"GetKey_Internal at the key count and below 0 raise GetKey",
         [] {
             // With two keys the valid indices are 0 and 1. The length, 2, and -1 are the nearest
             // values outside on either side, which catches a bound that is off by one.
             KE::AnimationCurve* curve = KE::AnimationCurve_New(Keys({0.0f, 1.0f}));
             const std::string text = liveengine::RaisedBy([&] { KE::AnimationCurve_GetKey_Internal(curve, KE::AnimationCurve_get_length(curve)); }) + "; " +
                                      liveengine::RaisedBy([&] { KE::AnimationCurve_GetKey_Internal(curve, -1); });
             KE::AnimationCurve_Finalize(curve);
             return text;
         },
         "IndexOutOfRangeException: GetKey; IndexOutOfRangeException: GetKey"},
        {"GetKeys of an empty curve is an empty array",
         [] {
             // A null array of keys is accepted and makes a curve without keys. Its key array must
             // have length 0 and not be null, so scripts can loop over it unchecked.
             KE::AnimationCurve* curve = KE::AnimationCurve_New(nullptr);
             TalvexArrayOf<KE::Keyframe>* keys = KE::AnimationCurve_GetKeys(curve);
             const std::string text = keys == nullptr ? "null" : std::to_string(TalvexArrayLength(keys));
             KE::AnimationCurve_Finalize(curve);
             return text;
         },
         "0"},
        {"a cleaned-up curve raises GetRef",
         [] {
             KE::AnimationCurve* curve = KE::AnimationCurve_New(Keys({0.0f}));
             KE::AnimationCurve_Finalize(curve);
             // The second release must find nothing left to free. The curve object itself still
             // exists, and using it raises instead of touching the freed native curve.
             KE::AnimationCurve_Cleanup(curve);
             return liveengine::RaisedBy([&] { KE::AnimationCurve_Evaluate(curve, 0.0f); });
         },
         "NullReferenceException: GetRef"},
        {"GetStateAtIndex of -1 and of the state count raise",
         [this] {
             Clip("walk", 2.0f, 0);
             Clip("run", 2.0f, 0);
             KE::Animation* animation = Managed();
             const int count = KE::Animation_GetStateCount(animation);
             // Two clips give indices 0 and 1, so -1 and 2 are just outside. The last valid index
             // answers "run", which shows that the states follow the order in which the clips were
             // added.
             return std::to_string(count) + "; " + liveengine::RaisedBy([&] { KE::Animation_GetStateAtIndex(animation, -1); }) + "; " +
                    liveengine::RaisedBy([&] { KE::Animation_GetStateAtIndex(animation, count); }) + "; " +
                    Text(KE::AnimationState_get_name(KE::Animation_GetStateAtIndex(animation, count - 1)));
         },
         "2; " + outOfBounds + "; " + outOfBounds + "; run"},
        {"Play of a name no state has is false and reported; of a listed one true",
         [this] {
             Clip("walk", 2.0f, 0);
             // Has to exist before the first Play, whose message it is meant to catch.
             ConsoleCapture console;
             // The unknown name goes first, so the successful Play after it also shows that a
             // failed one leaves the component usable.
             const bool unknown = KE::Animation_Play(Managed(), TalvexStringNew("swim"));
             const bool known = KE::Animation_Play(Managed(), TalvexStringNew("walk"));
             return std::string(unknown ? "true" : "false") + " " + (known ? "true" : "false") + " " +
                    (console.Contains("The animation state swim could not be played") ? "reported" : "silent") + " " +
                    (KE::Animation_get_isPlaying(Managed()) ? "playing" : "still") + " " +
                    (KE::Animation_IsPlaying(Managed(), TalvexStringNew("walk")) ? "walk" : "-");
         },
         "false true reported playing walk"},
        {"Stop, the wrap mode and the default clip",
         [this] {
             AnimationClip* walk = Clip("walk", 2.0f, 0);
             // Play without a name needs a default clip, and this sets it.
             m_Animation->SetClip(walk);
             const bool played = KE::Animation_Play(Managed());
             KE::Animation_set_wrapMode(Managed(), KE::WrapMode_PingPong);
             // Read from the native state before Stop, to show that the mode set on the component
             // reached a state that already existed: the 4 in the expected text is ping-pong.
             const int stateMode = m_Animation->GetState("walk")->GetWrapMode();
             KE::Animation_Stop(Managed());
             return std::string(played ? "played " : "not played ") + std::to_string(stateMode) + " " +
                    (KE::Animation_get_isPlaying(Managed()) ? "playing" : "stopped");
         },
         "played 4 stopped"},
        {"AddClip of a frame range adds a state of the new name",
         [this] {
             AnimationClip* walk = Clip("walk", 2.0f, 0);
             walk->SetSampleRate(10.0f);
             KE::Animation_GetStateCount(Managed());
             // Frames become seconds through the sample rate set above: frames 0 to 5 at 10 per
             // second make a state 5 / 10 = 0.5 seconds long.
             KE::Animation_AddClip(Managed(), static_cast<KE::AnimationClip*>(ObjectToScriptingObject(walk)), TalvexStringNew("walk start"), 0, 5);
             KE::AnimationState* added = State("walk start");
             // AddClip makes a clip of its own for the range, which the Clip helper knows nothing
             // about. Its id is noted here so that TearDown destroys it too.
             if (AnimationState* native = m_Animation->GetState("walk start"))
                 if (AnimationClip* copy = native->GetClip())
                     m_Made.push_back(copy->GetInstanceID());
             return std::to_string(KE::Animation_GetStateCount(Managed())) + " " + (added != nullptr ? Text(KE::AnimationState_get_name(added)) : "none") +
                    " " + std::to_string(added != nullptr ? KE::AnimationState_get_length(added) : -1.0f) + "; " +
                    liveengine::RaisedBy([&] { KE::Animation_AddClip(Managed(), nullptr, TalvexStringNew("none")); });
         },
         "2 walk start 0.500000; NullReferenceException: "},
        {"a state's time, speed, layer, clip and name",
         [this] {
             AnimationClip* walk = Clip("walk", 2.0f, 0);
             KE::AnimationState* state = State("walk");
             KE::AnimationState_set_time(state, 0.75f);
             KE::AnimationState_set_speed(state, 2.0f);
             KE::AnimationState_set_wrapMode(state, KE::WrapMode_Loop);
             // Clears what the setters above may have marked, so the mask read below shows the
             // effect of the layer change alone.
             m_Animation->GetState("walk")->ClearDirtyMask();
             KE::AnimationState_set_layer(state, 3);
             const AnimationState& native = *m_Animation->GetState("walk");
             // In the expected text the layer is 3, the 2 after it is the dirty mask and the next
             // 2 is the loop wrap mode; the length follows as 2.000000.
             return std::to_string(KE::AnimationState_get_time(state)) + " " + std::to_string(KE::AnimationState_get_speed(state)) + " " +
                    std::to_string(native.GetLayer()) + " " + std::to_string(native.GetDirtyMask()) + " " + std::to_string(native.GetWrapMode()) +
                    " " + std::to_string(KE::AnimationState_get_length(state)) + " " +
                    (KE::AnimationState_get_clip(state) == ObjectToScriptingObject(walk) ? "its clip" : "another clip") + " " +
                    Text(KE::AnimationState_get_name(state));
         },
         "0.750000 2.000000 3 2 2 2.000000 its clip walk"},
        {"GetState of a name no state has is null",
         [this] {
             Clip("walk", 2.0f, 0);
             return std::string(State("swim") == nullptr ? "null" : "state");
         },
         "null"},
        {"one wrapper per state while it lives; a finished queued clone's raises GetRef",
         [this] {
             Clip("walk", 2.0f, kWrapOnce);
             Clip("run", 1.0f, kWrapOnce);
             KE::Animation* animation = Managed();
             // Compares addresses: two lookups by name and one by index must all give the same
             // wrapper, so scripts can compare states by reference.
             const bool same = State("walk") == State("walk") && State("walk") == KE::Animation_GetStateAtIndex(animation, 0);
             KE::Animation_Play(animation, TalvexStringNew("walk"));
             Step(0.5);
             // Queued behind walk, so run does not start now. A separate state named "run - Queued
             // Clone" is made for it, beside the two states of the clips.
             KE::Animation_Play(animation, TalvexStringNew("run"), KE::PlayMode_QueueSameLayer);
             KE::AnimationState* clone = State("run - Queued Clone");
             if (clone == nullptr)
                 return std::string("no clone");
             // Walk lasts 2 seconds, so at 2.05 it is over and the clone has taken its turn.
             // IsPlaying is asked for "run" and says yes, so a clone counts under the name of its
             // source.
             Step(2.05);
             const std::string playing = KE::Animation_IsPlaying(animation, TalvexStringNew("run")) ? "run plays" : "run waits";
             // Run lasts 1 second and is finished by 3.2. The steps past its end let the component
             // drop the clone, which brings the count back to the two states of the clips.
             Step(3.2);
             Step(3.3);
             // The wrapper is still held here although its state is gone, so reading it must raise
             // instead of reaching freed memory.
             return std::string(same ? "same" : "different") + ", " + playing + ", " + std::to_string(KE::Animation_GetStateCount(animation)) + ", " +
                    liveengine::RaisedBy([&] { KE::AnimationState_get_time(clone); });
         },
         "same, run plays, 2, NullReferenceException: GetRef"},
        {"a destroyed component raises with an empty message",
         [this] {
             // The twin has to be taken before the destroy, because Managed() goes through
             // m_Animation, which is not valid afterwards.
             KE::Animation* animation = Managed();
             DestroyObjectChecked(m_Animation);
             return liveengine::RaisedBy([&] { KE::Animation_GetStateCount(animation); }) + "; " +
                    liveengine::RaisedBy([&] { KE::Animation_Play(animation, TalvexStringNew("walk")); });
         },
         "NullReferenceException: ; NullReferenceException: "},
    };
    bool first = true;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // GoogleTest has already run SetUp for the first case and will run TearDown after the last
        // one. Only the changes between cases are done by hand, so each case gets a new object and
        // the calls stay paired.
        if (!first)
        {
            TearDown();
            SetUp();
        }
        first = false;
        std::string answer;
        // An exception that a case does not catch itself ends up in raised, so it is reported
        // under that case's name. The answer then stays empty, and the loop goes on with the next
        // case.
        const std::string raised = liveengine::RaisedBy([&] { answer = c.run(); });
        EXPECT_EQ(raised, "");
        EXPECT_EQ(answer, c.expected);
    }
}
} // namespace
} // namespace animationcallstest
