// Animation events performed on the scripts of a live player: the argument chosen by the
// handler's parameter, the refused signatures, component order, inactive objects, coroutines
// started from a handler's result, and immediate destruction refused while a handler runs.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Animation/Clip/AnimationEventFiring.h"
#include "Runtime/Animation/Clip/AnimationState.h"
#include "Runtime/Animation/Clip/LegacyAnimation.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "scripting/engine/Events.h"
#include "scripting/engine/ObjectModel.h"
#include "talvex/TalvexCoroutine.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LiveEngine.h"

namespace eventtest
{
// Fires events at script classes registered from native code and checks which handlers ran and
// with what. The handlers write to s_Notes, which the tests compare in order; the other globals
// carry expected addresses into a handler, or a kept view and an object ID between handler, test
// and TearDown. The fixture starts the engine and builds one active object with both scripts. The
// last two tests fire no event: they check a state's script wrapper and the player loop's walk
// over the legacy lists.
std::vector<std::string> s_Notes;
// Set by a test before firing, so the handler can tell by address whether it sees the caller's
// record or a copy.
const AnimationEvent* s_ExpectedRecord = nullptr;
AnimationState* s_ExpectedState = nullptr;
// A handle that TearDown must free.
TalvexGCHandle s_KeptView = 0;
// An ID rather than a pointer, because it can still be looked up after the object is destroyed.
// TearDown destroys whatever it names.
int s_VictimID = 0;

void Note(const std::string& text)
{
    s_Notes.push_back(text);
}

struct EventTaker : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(EventTaker); };
struct SecondTaker : KyrelEngine::TalvexBehaviour { TALVEX_OBJECT(SecondTaker); };
// A script object that is not an engine Object, so a handler taking it has to be refused.
struct PlainArgument : TalvexObject { TALVEX_OBJECT(PlainArgument); };

void EventTaker_Bare(EventTaker*) { Note("bare"); }
void EventTaker_Float(EventTaker*, float value) { Note("float " + std::to_string(value)); }
void EventTaker_Int(EventTaker*, int32_t value) { Note("int " + std::to_string(value)); }
void EventTaker_Text(EventTaker*, TalvexString* text) { Note("text " + std::string(ScriptingStringToUtf8(text).c_str())); }
void EventTaker_Mode(EventTaker*, KyrelEngine::Events::PersistentListenerMode mode) { Note("enum " + std::to_string(int(mode))); }
void EventTaker_Thing(EventTaker*, KyrelEngine::Object* object)
{
    Note(object != nullptr ? "object " + std::to_string(GetScriptingObjectInstanceId(object)) : "object null");
}
// The view reaches the native record through m_Ptr, and a zero m_OwnsData marks it as lent. The
// note puts address, ownership, state and data into one string for the test to compare.
void EventTaker_Whole(EventTaker*, KyrelEngine::AnimationEvent* view)
{
    const auto* record = static_cast<const AnimationEvent*>(view->m_Ptr);
    Note(std::string("view ") + (record == s_ExpectedRecord ? "of the record" : "elsewhere") + (view->m_OwnsData == 0 ? ", lent" : ", owned") +
         (record->stateSender == s_ExpectedState ? ", its state" : ", another state") + ", " + record->data.c_str());
    // Keeps the view alive past the call, so the test can look at its pointer afterwards.
    s_KeptView = CreateGCHandle(view);
}
// This handler and the next two have signatures that are refused; their notes would appear only if
// a call got through.
void EventTaker_Plain(EventTaker*, PlainArgument*) { Note("plain"); }
void EventTaker_Vector(EventTaker*, KyrelEngine::Vector3) { Note("vector"); }
void EventTaker_Two(EventTaker*, int32_t, int32_t) { Note("two"); }
// The yield splits the notes, so the second one shows that something resumed the routine later.
TalvexCoroutine EventTaker_Routine(EventTaker*)
{
    Note("routine 0");
    co_yield nullptr;
    Note("routine 1");
}
// Looks the victim up again after the call, so the note tells whether it was really destroyed. The
// script argument is unused, which lets a test call this directly with null.
void EventTaker_DestroyVictim(EventTaker*)
{
    KyrelEngine::Object_DestroyImmediate(static_cast<KyrelEngine::Object*>(ResolveInstanceIdToScriptingObject(s_VictimID)));
    Note(FindObjectById(s_VictimID) != nullptr ? "victim kept" : "victim gone");
}
void SecondTaker_Bare(SecondTaker*) { Note("second bare"); }
void SecondTaker_Plain(SecondTaker*) { Note("second plain"); }

// An event finds its handler by the name given here, not by the C++ function's name.
TALVEX_CLASS(EventTaker, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "Tests", "EventTaker", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("Bare", EventTaker_Bare, kTalvexMethodPublic);
    TALVEX_METHOD("Float", EventTaker_Float, kTalvexMethodPublic);
    TALVEX_METHOD("Int", EventTaker_Int, kTalvexMethodPublic);
    TALVEX_METHOD("Text", EventTaker_Text, kTalvexMethodPublic);
    TALVEX_METHOD("Mode", EventTaker_Mode, kTalvexMethodPublic);
    TALVEX_METHOD("Thing", EventTaker_Thing, kTalvexMethodPublic);
    TALVEX_METHOD("Whole", EventTaker_Whole, kTalvexMethodPublic);
    TALVEX_METHOD("Plain", EventTaker_Plain, kTalvexMethodPublic);
    TALVEX_METHOD("Vector", EventTaker_Vector, kTalvexMethodPublic);
    TALVEX_METHOD("Two", EventTaker_Two, kTalvexMethodPublic);
    TALVEX_METHOD("Routine", EventTaker_Routine, kTalvexMethodPublic);
    TALVEX_METHOD("DestroyVictim", EventTaker_DestroyVictim, kTalvexMethodPublic);
}
// Shares the names Bare and Plain with EventTaker, so one event can address both scripts; here
// neither takes a parameter.
TALVEX_CLASS(SecondTaker, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "Tests", "SecondTaker", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("Bare", SecondTaker_Bare, kTalvexMethodPublic);
    TALVEX_METHOD("Plain", SecondTaker_Plain, kTalvexMethodPublic);
}
TALVEX_CLASS(PlainArgument, TalvexObject, "Assembly-CSharp", "Tests", "PlainArgument", kTalvexTypeAttrPublic) {}

namespace
{
::testing::Environment* const s_Unload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

class AnimationEventFiring : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string startText;
        ASSERT_TRUE(liveengine::Start(&startText)) << startText;
        s_Notes.clear();
        m_Object = CreateGameObjectWithComponents("Player", true, 0, "Transform", nullptr);
        // The classes have no script assets: the component says so and takes the class.
        ConsoleCapture quiet;
        // The order of adding matters: the tests expect EventTaker's note before SecondTaker's.
        AddScript(*m_Object, "EventTaker");
        AddScript(*m_Object, "SecondTaker");
    }
    void TearDown() override
    {
        // Goes through IDs because a test may already have destroyed its victim; the lookup then
        // gives null and the entry is skipped.
        for (int id : {m_ObjectID(), s_VictimID})
            if (Object* object = FindObjectById(id))
                DestroyObjectChecked(object);
        s_VictimID = 0;
        if (s_KeptView != 0)
            FreeGCHandle(s_KeptView);
        s_KeptView = 0;
    }
    // Gives 0 if SetUp stopped before making the object. Otherwise it reads through the pointer,
    // so a test must not destroy m_Object itself.
    int m_ObjectID() const { return m_Object != nullptr ? m_Object->GetInstanceID() : 0; }
    static void AddScript(GameObject& gameObject, const char* name)
    {
        EngineString error;
        AddComponentToGameObject(gameObject, kClassID_TalvexBehaviour, FindScriptingClass("Assembly-CSharp.dll", "Tests", name), &error);
    }
    // The Transform, the one component the object is created with, stands at index 0. Events are
    // fired from it, though the handlers sit on its sibling scripts.
    Component* Player() const { return m_Object->GetComponentAtIndex(0); }
    // Each parameter has its own recognisable value, and the object reference is left unset.
    static AnimationEvent Event(const char* function)
    {
        AnimationEvent event;
        event.time = 0.5f;
        event.functionName = function;
        event.data = "words";
        event.floatParameter = 2.5f;
        event.intParameter = 2;
        return event;
    }

    GameObject* m_Object = nullptr;
};

TEST_F(AnimationEventFiring, TheParameterChoosesTheArgument)
{
    GameObject* other = CreateGameObjectWithComponents("Other", true, 0, "Transform", nullptr);
    // Stored here so that TearDown destroys the second object as well.
    s_VictimID = other->GetInstanceID();
    // All cases carry the same values, so the handler's parameter type alone decides what arrives.
    // Int and Mode both draw on the integer 2. A name that no script has calls nothing, yet firing
    // still returns 1.
    struct Case
    {
        const char* function;
        std::vector<std::string> notes;
    } cases[] = {
        {"Bare", {"bare", "second bare"}},
        {"Float", {"float 2.500000"}},
        {"Int", {"int 2"}},
        {"Text", {"text words"}},
        {"Mode", {"enum 2"}},
        {"Thing", {"object " + std::to_string(s_VictimID)}},
        {"Missing", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.function);
        s_Notes.clear();
        AnimationEvent event = Event(c.function);
        event.objectReferenceParameter.SetInstanceID(s_VictimID);
        EXPECT_EQ(FireAnimationEvent(event, nullptr, Player()), 1);
        EXPECT_EQ(s_Notes, c.notes);
    }
    s_Notes.clear();
    EXPECT_EQ(FireAnimationEvent(Event("Thing"), nullptr, Player()), 1);
    // A handler that takes an object is still called when the reference is unset, and gets null.
    EXPECT_EQ(s_Notes, std::vector<std::string>({"object null"}));
}

TEST_F(AnimationEventFiring, AnEventViewIsLentForTheCallOnly)
{
    AnimationState state;
    const AnimationEvent event = Event("Whole");
    s_ExpectedRecord = &event;
    s_ExpectedState = &state;
    FireAnimationEvent(event, &state, Player());
    // The handler saw the state through this very record, so the sender is set for the call and
    // taken back before it returns.
    EXPECT_EQ(event.stateSender, nullptr);
    // Without a state the sender is null, which again matches the expected one, so both notes read
    // the same.
    s_ExpectedState = nullptr;
    FireAnimationEvent(event, nullptr, Player());
    EXPECT_EQ(s_Notes, std::vector<std::string>({"view of the record, lent, its state, words", "view of the record, lent, its state, words"}));
    // The view a script kept no longer reaches the record.
    auto* kept = static_cast<KyrelEngine::AnimationEvent*>(GetGCHandleTarget(s_KeptView));
    ASSERT_NE(kept, nullptr);
    // The script's view outlives the call, but its pointer is cleared, so it can't lead to a
    // record that is gone.
    EXPECT_EQ(kept->m_Ptr, nullptr);
}

TEST_F(AnimationEventFiring, RefusedSignaturesAreReportedAndTheNextScriptStillRuns)
{
    for (const char* function : {"Plain", "Vector", "Two"})
    {
        SCOPED_TRACE(function);
        s_Notes.clear();
        ConsoleCapture console;
        FireAnimationEvent(Event(function), nullptr, Player());
        EXPECT_TRUE(console.Contains(std::string("Failed to call AnimationEvent ") + function + " of class EventTaker.\nThe function must have "
                                     "either 0 or 1 parameters and the parameter can only be: string, float, int, enum, Object and AnimationEvent."))
            << console.Text();
        // SecondTaker's Plain takes no parameter and still runs after EventTaker's was refused.
        // Nobody else has Vector or Two, so those leave no notes.
        EXPECT_EQ(s_Notes, std::string(function) == "Plain" ? std::vector<std::string>({"second plain"}) : std::vector<std::string>());
    }
}

TEST_F(AnimationEventFiring, AnInactiveObjectCallsNothing)
{
    m_Object->Deactivate();
    // An active object gives 1 even when no handler has the name, so 0 means the scripts were not
    // tried.
    EXPECT_EQ(FireAnimationEvent(Event("Bare"), nullptr, Player()), 0);
    EXPECT_TRUE(s_Notes.empty());
}

TEST_F(AnimationEventFiring, AnEnumeratorResultRunsAsACoroutine)
{
    FireAnimationEvent(Event("Routine"), nullptr, Player());
    // The part before the yield runs inside the firing call itself, with no frame needed.
    EXPECT_EQ(s_Notes, std::vector<std::string>({"routine 0"}));
    // Two frames are enough for the routine to resume and write its second note.
    liveengine::RunFrames(2);
    EXPECT_EQ(s_Notes, std::vector<std::string>({"routine 0", "routine 1"}));
}

TEST_F(AnimationEventFiring, ImmediateDestructionIsRefusedDuringTheHandlerOnly)
{
    GameObject* victim = CreateGameObjectWithComponents("Victim", true, 0, "Transform", nullptr);
    s_VictimID = victim->GetInstanceID();
    {
        ConsoleCapture console;
        FireAnimationEvent(Event("DestroyVictim"), nullptr, Player());
    }
    EXPECT_EQ(s_Notes, std::vector<std::string>({"victim kept"}));
    // The ban must be lifted again once the handler returns, or later code could not destroy at
    // once.
    EXPECT_FALSE(IsImmediateDestroyForbidden());
    // The same function on the same victim, now outside an event, succeeds, so the earlier refusal
    // came from the firing.
    EventTaker_DestroyVictim(nullptr);
    EXPECT_EQ(s_Notes.back(), "victim gone");
}
// A script that kept a state's wrapper reaches nothing once the state is gone.
TEST_F(AnimationEventFiring, ADestroyedStateLetsGoOfItsWrapper)
{
    ScriptingClassPtr klass = FindScriptingClass("KyrelEngine.dll", "KyrelEngine", "AnimationState");
    ASSERT_NE(klass, nullptr);
    auto* wrapper = static_cast<KyrelEngine::TrackedReference*>(CreateScriptingObject(klass));
    // A second handle, separate from the state's own, keeps the wrapper reachable after the state
    // has gone.
    const TalvexGCHandle kept = CreateGCHandle(wrapper);
    {
        // The inner scope ends the state's life before the check; its destructor has to clear the
        // wrapper's pointer, found through the handle stored below.
        AnimationState state;
        wrapper->m_Ptr = &state;
        state.GetScriptingHandle() = CreateGCHandle(wrapper);
    }
    EXPECT_EQ(static_cast<KyrelEngine::TrackedReference*>(GetGCHandleTarget(kept))->m_Ptr, nullptr);
    FreeGCHandle(kept);
}

struct CountingPlayer : LegacyAnimationPlayer
{
    void UpdateAnimation(double time) override
    {
        ++updates;
        last = time;
    }
    int updates = 0;
    // Starts below any real time, so a player that was never updated can't pass for one updated at
    // 0.
    double last = -1.0;
    LegacyAnimationNode node{this};
};

// The player loop reaches both lists: the frame list once a frame, the animate-physics list in
// each fixed step, and a state enabled now counts its time from the player's clock.
TEST_F(AnimationEventFiring, ThePlayerLoopWalksTheLegacyAnimationLists)
{
    ASSERT_NE(GetLegacyAnimationLists(), nullptr);
    CountingPlayer frame, fixed;
    GetLegacyAnimationLists()->frame.PushBack(frame.node);
    GetLegacyAnimationLists()->fixed.PushBack(fixed.node);
    liveengine::RunFrames(3);
    EXPECT_EQ(frame.updates, 3);
    // A frame may run more than one fixed step, so just the lower bound is certain.
    EXPECT_GE(fixed.updates, 3);
    // The time handed to the last update is the clock's current value, so a state enabled now
    // starts from the same time.
    EXPECT_EQ(frame.last, GetLegacyAnimationTime());
    // Both nodes are locals, so they leave the lists before the function ends.
    frame.node.Unlink();
    fixed.node.Unlink();
}
} // namespace
} // namespace eventtest
