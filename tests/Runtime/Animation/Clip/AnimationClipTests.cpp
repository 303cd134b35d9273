/*
 * Checks animation clips through their public calls: how time range and duration are derived,
 * which events an interval sends, how inconsistent data is repaired, and how other objects learn
 * of a change. Clips are built with the clipwriter helpers, usually woken with AwakeAfterLoad, and
 * then queried. Callbacks installed for events, messages and legacy states write into file-level
 * vectors, which the tests empty or refill before relying on them. Two notification routes are
 * covered: messages to registered users, and a notifier function that walks a linked list of state
 * nodes.
 */
#include <cmath>
#include <limits>
#include <functional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "tests/Runtime/Animation/Clip/ClipTestSupport.h"

namespace
{
// The braces in the loop zero every other field of a key, so curves built here differ only in
// their times, which is all the range tests depend on.
std::vector<KeyframeVec3> Keys(std::initializer_list<float> times)
{
    std::vector<KeyframeVec3> keys;
    for (float t : times)
    {
        KeyframeVec3 key{};
        key.time = t;
        keys.push_back(key);
    }
    return keys;
}

std::vector<float> gSent;
// Keeps just the time, in calling order, so comparing gSent with an expected list checks order as
// well as content. The state must be null because the tests pass nullptr to SendEventsInInterval.
void RecordEvent(const AnimationEvent& event, AnimationState* state, Component*)
{
    EXPECT_EQ(nullptr, state);
    gSent.push_back(event.time);
}
} // namespace

TEST_F(ClipTest, RangeAndDurationFollowCurvesEventsAndTheMuscleWindow)
{
    struct Case
    {
        const char* name;
        std::function<void(AnimationClip&)> build;
        // False reads the clip as created, giving 0 to 0. An equally empty clip that has been
        // awakened reports 0 to 1 instead.
        bool awaken;
        // Duration normally equals the stop time, not stop minus start: keys at 2 and 3 s give a
        // duration of 3. The muscle case is the exception.
        float start, stop, duration;
    };
    const Case cases[] = {
        {"new clip", [](AnimationClip&) {}, false, 0.0f, 0.0f, 0.0f},
        {"awakened empty clip", [](AnimationClip&) {}, true, 0.0f, 1.0f, 1.0f},
        {"keys 2 to 3 s", [](AnimationClip& c) { clipwriter::AddPositionCurve(c, "a", Keys({2.0f, 3.0f})); }, true, 2.0f, 3.0f, 3.0f},
        {"object references at 0 and 1 s, rate 30",
         [](AnimationClip& c) {
             // The rate affects the result, since an object-reference curve lasts one sample
             // beyond its last key: 1 + 1/30 s here.
             c.SetSampleRate(30.0f);
             clipwriter::AddPPtrCurve(c, "a", "m_Sprite", 212, {{0.0f, 0}, {1.0f, 0}});
         },
         true, 0.0f, 1.0f + 1.0f / 30.0f, 1.0f + 1.0f / 30.0f},
        {"events past the keys",
         [](AnimationClip& c) {
             clipwriter::AddScaleCurve(c, "a", Keys({0.0f, 1.0f}));
             clipwriter::AddEvent(c, 0.5f, "A");
             clipwriter::AddEvent(c, 1.5f, "B");
         },
         true, 0.0f, 1.5f, 1.5f},
        {"type 2 with a muscle window 0.25 to 1.25 s",
         [](AnimationClip& c) {
             // Range and duration come from different sources in this case. The keys still give
             // the range 0 to 5, while the duration is the window's length, 1.25 - 0.25 = 1.
             clipwriter::AddPositionCurve(c, "a", Keys({0.0f, 5.0f}));
             clipwriter::MuscleClipLayout layout;
             layout.startTime = 0.25f;
             layout.stopTime = 1.25f;
             clipwriter::SetMuscleClip(c, layout, 2);
         },
         true, 0.0f, 5.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AnimationClip* clip = NewClip();
        c.build(*clip);
        if (c.awaken)
            clip->AwakeAfterLoad(kDidLoadFromDisk);
        const AnimationClip::Range range = clip->ComputeTimeRange();
        EXPECT_FLOAT_EQ(c.start, range.first);
        EXPECT_FLOAT_EQ(c.stop, range.second);
        EXPECT_FLOAT_EQ(c.duration, clip->GetDuration());
    }
}

TEST_F(ClipTest, SendsTheEventsOfAnInterval)
{
    struct Case
    {
        std::vector<float> events;
        float from, to;
        std::vector<float> sent;
    };
    // The start of an interval is exclusive and its end inclusive, so an event at 0.5 is sent by
    // 0.2 to 0.5 but not again by 0.5 to 0.8. A start of 0 is special and includes an event at 0.
    // When from exceeds to, the interval wraps: 0.9 to 0.1 sends 0.95, then 0.05, and skips 0.5.
    const Case cases[] = {
        {{0.0f, 0.3f}, 0.0f, 0.5f, {0.0f, 0.3f}}, // the event at 0 once
        {{0.0f, 0.3f}, 0.2f, 0.5f, {0.3f}},
        {{0.5f}, 0.2f, 0.5f, {0.5f}},
        {{0.5f}, 0.5f, 0.8f, {}},
        {{0.05f, 0.5f, 0.95f}, 0.9f, 0.1f, {0.95f, 0.05f}}, // wrapping round the end
        {{0.5f}, 0.5f, 0.5f, {}},
        {{}, 0.0f, 1.0f, {}},
    };
    SetAnimationEventInvoker(&RecordEvent);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        AnimationClip* clip = NewClip();
        for (float t : c.events)
            clipwriter::AddEvent(*clip, t, "F");
        gSent.clear();
        clip->SendEventsInInterval(nullptr, c.from, c.to);
        EXPECT_EQ(c.sent, gSent);
        EXPECT_EQ(!c.events.empty(), clip->HasEvents());
    }
    // Without an invoker nothing is called.
    SetAnimationEventInvoker(nullptr);
    gSent.clear();
    AnimationClip* clip = NewClip();
    // This event falls inside 0 to 1, as the first case above shows, so an empty record can only
    // come from the missing invoker.
    clipwriter::AddEvent(*clip, 0.0f, "F");
    clip->SendEventsInInterval(nullptr, 0.0f, 1.0f);
    EXPECT_TRUE(gSent.empty());
}

TEST_F(ClipTest, MotionIsAbstractAndTheClipDerivesFromIt)
{
    EXPECT_EQ(nullptr, CreateObjectByClassId(kClassID_Motion, 0, kMemBaseObject, kCreateObjectDefault));
    const ClassRecord* clip = ClassRecordForId(kClassID_AnimationClip);
    ASSERT_NE(nullptr, clip);
    EXPECT_EQ(std::string("AnimationClip"), ClassNameForId(kClassID_AnimationClip).c_str());
    EXPECT_TRUE(IsDerivedFrom(kClassID_AnimationClip, kClassID_Motion));
    EXPECT_TRUE(IsDerivedFrom(kClassID_Motion, kClassID_NamedObject));
    AnimationClip* made = NewClip();
    EXPECT_EQ(60.0f, made->GetSampleRate());
    EXPECT_TRUE(made->GetUseHighQualityCurve());
    EXPECT_FALSE(made->GetCompressed());
    EXPECT_EQ(1, made->GetAnimationType());
    EXPECT_FALSE(made->UsesMuscleClip());
    // No muscle data has been set on this clip, so the answer changes with the type alone.
    made->SetAnimationType(3);
    EXPECT_TRUE(made->UsesMuscleClip());
}

TEST_F(ClipTest, AnUnknownAnimationTypeBecomesLegacyWithoutMuscleData)
{
    AnimationClip* clip = NewClip();
    clipwriter::MuscleClipLayout layout;
    layout.bindings = {{1, 2, 3, 4}};
    clipwriter::SetMuscleClip(*clip, layout, 3);
    ASSERT_NE(nullptr, clip->GetMuscleClip());
    // Only the type changes here; the muscle data and bindings set with type 3 are what
    // CheckConsistency has to discard.
    clip->SetAnimationType(5);
    ConsoleCapture console;
    clip->CheckConsistency();
    EXPECT_EQ("", console.Text());
    EXPECT_EQ(1, clip->GetAnimationType());
    EXPECT_EQ(nullptr, clip->GetMuscleClip());
    EXPECT_EQ(0u, clip->GetMuscleClipSize());
    // A block count and a capacity of zero show that the memory itself was released, not just that
    // the contents were cleared.
    EXPECT_EQ(0u, clip->GetMuscleAllocator().GetBlockCount());
    EXPECT_EQ(0u, clip->GetGenericBindings().size());
    EXPECT_EQ(0u, clip->GetGenericBindings().capacity());
}

// A damaged rate would make an object-reference curve's range endless (1 / rate).
TEST_F(ClipTest, ABadSampleRateIsReportedAndBecomes60)
{
    // NaN and infinity need their own cases because a plain "rate <= 0" comparison is false for
    // both.
    const float bad[] = {0.0f, -30.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
    for (float rate : bad)
    {
        SCOPED_TRACE(rate);
        AnimationClip* clip = NewClip("walk");
        clipwriter::AddPPtrCurve(*clip, "a", "m_Sprite", 212, {{0.0f, 0}, {1.0f, 0}});
        clip->SetSampleRate(rate);
        ConsoleCapture console;
        clip->CheckConsistency();
        EXPECT_TRUE(console.Contains("AnimationClip 'walk' has an invalid sample rate")) << console.Text();
        EXPECT_EQ(60.0f, clip->GetSampleRate());
        // Waking follows the repair, so the range is built with the corrected rate: 1 + 1/60 s.
        clip->AwakeAfterLoad(kDidLoadFromDisk);
        EXPECT_FLOAT_EQ(1.0f + 1.0f / 60.0f, clip->ComputeTimeRange().second);
    }
    AnimationClip* good = NewClip();
    ConsoleCapture console;
    good->CheckConsistency();
    EXPECT_EQ("", console.Text());
}

TEST_F(ClipTest, RemovingAllCurvesKeepsEventsAndDropsTheMuscleData)
{
    AnimationClip* clip = Keep(clipwriter::MakeSampleClip("plain"));
    clipwriter::MuscleClipLayout layout;
    clipwriter::SetMuscleClip(*clip, layout, 2);
    clip->AwakeAfterLoad(kDidLoadFromDisk);
    clip->RemoveAllCurves();
    EXPECT_TRUE(clip->GetRotationCurves().empty());
    EXPECT_TRUE(clip->GetPPtrCurves().empty());
    EXPECT_EQ(2u, clip->GetEvents().size());
    EXPECT_EQ(nullptr, clip->GetMuscleClip());
    // The range is recomputed from what is left: the events at 0 and 0.75 s.
    EXPECT_FLOAT_EQ(0.75f, clip->ComputeTimeRange().second);
    // Curves appended after the emptying count again.
    clipwriter::AddPositionCurve(*clip, "a", Keys({0.0f, 2.0f}));
    // Announces the appended curve before the range is read again. The stop then moves from the
    // last event at 0.75 to the key at 2.
    clip->NotifyModified(false);
    EXPECT_FLOAT_EQ(2.0f, clip->ComputeTimeRange().second);
}

namespace
{
// A user of clips (an animator controller, say) that records what it hears.
class ClipUser : public Object
{
    REGISTER_CLASS(ClipUser, Object, 203);
public:
    ClipUser(MemLabel label, ObjectCreationMode mode) : Object(label, mode), users(this) {}
    std::string name;
    UserList users;
    // Runs inside the delivery of a message, which lets a test change the user links while the
    // clip is still walking them.
    std::function<void()> onNotified;
};
IMPLEMENT_CLASS(ClipUser)

std::vector<std::string> gHeard;
// The cast relies on SetUp registering this handler for ClipUser's class ID only. The message is
// recorded before the callback runs, so gHeard keeps the delivery order whatever the callback
// does.
void RecordMotionMessage(Object* receiver, int messageID, const MessagePayload&)
{
    ClipUser& user = *static_cast<ClipUser*>(receiver);
    gHeard.push_back(user.name + ":" + GetMessageHandler().GetMessageName(messageID));
    if (user.onNotified)
        user.onNotified();
}

} // namespace

// ClipUser sits in an unnamed namespace, so other source files can reach its registration only
// through this function. NewUser creates users by class ID and depends on it.
void RegisterClipTestClasses()
{
    ClipUser::RegisterClassCallbacks();
}

namespace
{
class ClipUsers : public ClipTest
{
protected:
    void SetUp() override
    {
        InitializeMessageHandler();
        // The handler is registered between initialising the message system and building its
        // tables, so that the tables take it in.
        RegisterMessageHandler(ClipUser::kClassID, kOnDidModifyMotion, &RecordMotionMessage, 0);
        BuildMessageHandlerTables();
        gHeard.clear();
    }
    void TearDown() override
    {
        ClipTest::TearDown();
        for (ClipUser* user : m_Users)
            DeleteObject(user);
        m_Users.clear();
        // Comes last so that the message system outlives the users deleted above.
        CleanupMessageHandler();
    }
    ClipUser* NewUser(const char* name)
    {
        ClipUser* user = static_cast<ClipUser*>(CreateObjectByClassId(ClipUser::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        user->name = name;
        m_Users.push_back(user);
        return user;
    }
    // Owns the users made by NewUser; TearDown deletes them, so tests must not.
    std::vector<ClipUser*> m_Users;
};
} // namespace

TEST_F(ClipUsers, HearOfLoadsChangesAndDestructionLastToFirst)
{
    AnimationClip* clip = NewClip();
    std::vector<ClipUser*> users;
    for (const char* name : {"A", "B", "C"})
    {
        users.push_back(NewUser(name));
        clip->RegisterUser(users.back()->users);
    }
    clip->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ((std::vector<std::string>{"C:OnDidModifyMotion", "B:OnDidModifyMotion", "A:OnDidModifyMotion"}), gHeard);

    // B unlinks itself and A while it is told: the walk goes on at the smaller of the count and
    // the next lower index, where C (moved into the gap) is told again.
    gHeard.clear();
    // Starting from A, B, C, unlinking B leaves A, C and unlinking A leaves C alone at index 0.
    // The walk was due to visit index 0 next, so it reaches C a second time and A never.
    users[1]->onNotified = [&] {
        users[1]->users.Clear();
        users[0]->users.Clear();
    };
    clip->NotifyModified(false);
    EXPECT_EQ((std::vector<std::string>{"C:OnDidModifyMotion", "B:OnDidModifyMotion", "C:OnDidModifyMotion"}), gHeard);
    EXPECT_EQ(1u, clip->GetUserList().GetSize());

    // The callback refers to the local vector, while B lives until TearDown; dropping it leaves no
    // reference behind when the test body ends.
    users[1]->onNotified = nullptr;
    gHeard.clear();
    // Destruction sends the same message as a change, and it also breaks the link from the user's
    // side.
    Destroy(clip);
    EXPECT_EQ((std::vector<std::string>{"C:OnDidModifyMotion"}), gHeard);
    EXPECT_EQ(0u, users[2]->users.GetSize());
}

namespace
{
// A legacy state as the state notifier sees it.
struct TestState
{
    // The notifier receives nodes only, and FindState maps them back by address, so a state must
    // stay where it is while it is linked.
    AnimationClipStateNode node{nullptr};
    AnimationClip* clip = nullptr;
    bool rebind = false;
    // Negative until the notifier stores a real stop time, so a state that was never refreshed
    // stands out.
    float length = -1.0f;
};
std::vector<TestState*> gStates;

TestState* FindState(AnimationClipStateNode* node)
{
    for (TestState* state : gStates)
        if (&state->node == node)
            return state;
    return nullptr;
}

// What the legacy animation installs: refresh every state, or detach them all.
void TestNotifier(AnimationClip* clip, AnimationClipStateList& states)
{
    // A null clip means the clip is going away: states are still marked for rebinding, but they
    // lose their clip and keep their last length.
    for (AnimationClipStateNode* node = states.Begin(); node != states.End(); node = node->GetNext())
    {
        TestState* state = FindState(node);
        ASSERT_NE(nullptr, state);
        state->rebind = true;
        state->clip = clip;
        if (clip != nullptr)
            state->length = clip->ComputeTimeRange().second;
    }
    // Clearing waits until the loop is over, because GetNext needs the links intact.
    if (clip == nullptr)
        states.Clear();
}
} // namespace

TEST_F(ClipTest, LegacyStatesAreRefreshedAndDetachedThroughTheNotifier)
{
    AnimationClip::SetStateNotifier(&TestNotifier);
    AnimationClip* clip = NewClip();
    clipwriter::AddPositionCurve(*clip, "a", Keys({0.0f, 2.0f}));
    TestState first, second;
    gStates = {&first, &second};
    for (TestState* state : gStates)
    {
        state->clip = clip;
        clip->GetStateList().PushBack(state->node);
    }
    EXPECT_EQ(2u, clip->GetStateList().GetSize());
    clip->AwakeAfterLoad(kDidLoadFromDisk);
    EXPECT_EQ(2.0f, first.length);
    EXPECT_TRUE(second.rebind);

    // Resetting the flags makes the later check prove that destruction set them, rather than the
    // earlier load.
    first.rebind = second.rebind = false;
    Destroy(clip);
    for (TestState* state : gStates)
    {
        EXPECT_EQ(nullptr, state->clip);
        EXPECT_TRUE(state->rebind);
        EXPECT_FALSE(state->node.IsLinked());
    }
    // The pointers refer to locals of this test and must not outlast them.
    gStates.clear();
}

TEST_F(ClipTest, AStateListUnlinksNodesFromEitherSide)
{
    AnimationClip* clip = NewClip();
    AnimationClipStateList& list = clip->GetStateList();
    EXPECT_TRUE(list.IsEmpty());
    {
        AnimationClipStateNode a, b, c;
        list.PushBack(a);
        list.PushBack(b);
        list.PushBack(c);
        // Taking out the middle node makes both neighbours relink: a must now lead straight to c.
        b.Unlink();
        EXPECT_EQ(2u, list.GetSize());
        EXPECT_EQ(&a, list.Begin());
        EXPECT_EQ(&c, a.GetNext());
    } // nodes leave the list as they go
    EXPECT_TRUE(list.IsEmpty());
}
