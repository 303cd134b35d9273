// The legacy Animation component on a live player (beside the event tests, which share it): its state list, starts, cross-fades, the
// queue, culling and update lists, adding clips, the network records; the curve bindings by
// attribute; and the blend's weight rules.
#include <gtest/gtest.h>
#include <climits>
#include <cmath>
#include <string>
#include <vector>
#include "Runtime/Animation/Clip/Animation.h"
#include "Runtime/Animation/Interface/AnimationInterface.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Persistence/MemoryStream.h"
#include "Runtime/Player/Interface/PlayerLoopHooks.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/RendererAnimationBindings.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "Runtime/Transform/Transform.h"
#include "scripting/engine/ObjectModel.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LiveEngine.h"
#include "tools/lib/ClipWriter.h"

namespace legacytest
{
// A script component with one float and one bool field, so that a single clip can check both
// conversions from a curve's float value. ScriptFieldsAreWrittenIntoTheCurrentInstance adds it to
// the animated object and reads the two fields back through the behaviour's instance.
struct AnimatedFields : KyrelEngine::TalvexBehaviour
{
    TALVEX_OBJECT(AnimatedFields);
    float speed;
    bool lit;
};
} // namespace legacytest

// The namespace and class name here must match the strings the script test looks up and writes
// into its TalvexScript. The assembly is registered without an extension, while that test asks for
// "Assembly-CSharp.dll".
TALVEX_CLASS(legacytest::AnimatedFields, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "Tests", "AnimatedFields", kTalvexTypeAttrPublic)
{
    // Curves address a field by its registered name, so renaming one here means renaming the
    // attribute in the script test too.
    TALVEX_FIELD(speed, kTalvexFieldPublic);
    TALVEX_FIELD(lit, kTalvexFieldPublic);
}

namespace
{
// The suite's event tests add the live player's clean-up environment.

const char* const kNotFound = "The animation state %s could not be played because it couldn't be found!\nPlease attach an animation clip with the name '%s' or call this "
                              "function only for existing animations.";

// Fills the two placeholders one after the other: the second search finds the second "%s" because
// the first has already been replaced. A name that itself held "%s" would break this, so tests
// pass plain names such as "walk".
std::string NotFoundText(const std::string& name)
{
    std::string text = kNotFound;
    text.replace(text.find("%s"), 2, name);
    text.replace(text.find("%s"), 2, name);
    return text;
}

// Gives each test a fresh object with a Transform and an Animation. Objects made along the way are
// remembered by instance id rather than by pointer, since a test may destroy one itself before the
// clean-up runs.
class LegacyAnimation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string startText;
        ASSERT_TRUE(liveengine::Start(&startText)) << startText;
        m_Object = CreateGameObjectWithComponents("Animated", true, 0, "Transform", "Animation", nullptr);
        m_Animation = static_cast<Animation*>(m_Object->FindComponentExact(kClassID_Animation));
        // The base for all times in a test: Step adds its seconds to this value, so results don't
        // depend on how long the player has been running.
        m_Now = GetLegacyAnimationTime();
    }
    void TearDown() override
    {
        // Child objects go first, then the animated object, and the clips last, so that the
        // component is gone before the clips it lists. Each id is looked up again because
        // DestroyingAnAnimatedChildRebindsAtTheNextSample has already destroyed its child by now.
        for (int id : m_Objects)
            if (Object* object = FindObjectById(id))
                DestroyObjectChecked(object);
        if (Object* object = FindObjectById(m_Object->GetInstanceID()))
            DestroyObjectChecked(object);
        // This list holds more than clips: tests also push the script, mesh, shader and material
        // objects they create, all of which are deleted the same way.
        for (int id : m_Clips)
            if (Object* clip = FindObjectById(id))
                DeleteObject(clip);
    }

    // A legacy clip moving the root's x from 0 to length over length seconds.
    AnimationClip* Clip(const char* name, float length = 2.0f, int wrapMode = 0, const char* path = "")
    {
        AnimationClip* clip = clipwriter::NewClip(name);
        // Recorded at once, so the clip is deleted even when a later assertion ends the test
        // early.
        m_Clips.push_back(clip->GetInstanceID());
        clipwriter::AddPositionCurve(*clip, path, clipwriter::MoveKeys(3, length, Vector3f(0, 0, 0), Vector3f(length, 0, 0)));
        clip->SetWrapMode(wrapMode);
        // Comes after the curve and the wrap mode are in place, so the notification covers the
        // finished clip.
        clip->NotifyModified(false);
        return clip;
    }
    // Appends straight to the component's clip list instead of going through AddClip. No state is
    // built at this point; that happens in the first call that needs the states, such as
    // GetStateCount, GetState or Play.
    void List(std::initializer_list<AnimationClip*> clips)
    {
        for (AnimationClip* clip : clips)
            m_Animation->GetClips().push_back(clip);
    }
    // Without a parent the new object hangs directly under the animated one, so its name alone is
    // its curve path. With a parent the path grows, as in "Arm/Hand".
    GameObject* Child(const char* name, Transform* parent = nullptr)
    {
        GameObject* child = CreateGameObjectWithComponents(name, true, 0, "Transform", nullptr);
        child->GetTransform()->SetParent(parent != nullptr ? parent : m_Object->GetTransform());
        m_Objects.push_back(child->GetInstanceID());
        return child;
    }
    // The argument is the time since the test's start, not a step length: Step(0.5) followed by
    // Step(1.9) moves the clock on by 1.4 seconds.
    void Step(double seconds) { m_Animation->UpdateAnimation(m_Now + seconds); }
    float X() const { return m_Object->GetTransform()->GetLocalPosition().x; }

    GameObject* m_Object = nullptr;
    Animation* m_Animation = nullptr;
    // Animation time read once in SetUp and left unchanged afterwards.
    double m_Now = 0.0;
    // Ids of the assets that TearDown passes to DeleteObject, including copies the engine made
    // during a test.
    std::vector<int> m_Clips;
    // Ids of the game objects created under the animated one, which TearDown destroys through
    // DestroyObjectChecked.
    std::vector<int> m_Objects;
};

TEST_F(LegacyAnimation, AnEmptyClipListHasNoStatesAndPlayReportsAndFails)
{
    ConsoleCapture console;
    EXPECT_FALSE(m_Animation->Play("walk", Animation::kStopSameLayer));
    // Queueing fails in the same way as an immediate start: an unknown name doesn't create a clone
    // that waits for a clip to turn up.
    EXPECT_FALSE(m_Animation->Play("walk", Animation::kQueueSameLayer));
    EXPECT_TRUE(console.Contains(NotFoundText("walk")));
    EXPECT_EQ(m_Animation->GetStateCount(), 0);
    EXPECT_FALSE(m_Animation->IsInUpdateList());
}

// Walks through three situations: no default clip fails silently, a default clip missing from the
// list fails with a message, and a listed one plays and puts the component in an update list.
TEST_F(LegacyAnimation, TheDefaultClipMustBeListed)
{
    List({Clip("walk")});
    {
        ConsoleCapture console;
        EXPECT_FALSE(m_Animation->PlayDefaultAnimation(Animation::kStopAll));
        EXPECT_EQ(console.Text(), "");
    }
    // This clip is set as the default but not passed to List, which is what triggers the message.
    m_Animation->SetClip(Clip("other"));
    ConsoleCapture console;
    EXPECT_FALSE(m_Animation->PlayDefaultAnimation(Animation::kStopAll));
    EXPECT_TRUE(console.Contains("Default clip could not be found in attached animations list."));
    m_Animation->SetClip(m_Animation->GetClips()[0]);
    EXPECT_TRUE(m_Animation->PlayDefaultAnimation(Animation::kStopAll));
    EXPECT_TRUE(m_Animation->IsInUpdateList());
}

// The limit is inclusive. A fade of 0.001 stops "a" and gives "b" full weight at once, while
// 0.0011 keeps both enabled states fading and "b" below full weight.
TEST_F(LegacyAnimation, CrossFadeSwitchesAtOnceUpToAThousandthOfASecond)
{
    List({Clip("a"), Clip("b")});
    for (float fade : {0.001f, 0.0011f})
    {
        SCOPED_TRACE(fade);
        // Stopping everything else undoes the previous round, in which "b" ended up playing with
        // full weight.
        m_Animation->Play("a", Animation::kStopAll);
        m_Animation->CrossFade("b", fade, Animation::kStopSameLayer);
        AnimationState& a = *m_Animation->GetState("a");
        AnimationState& b = *m_Animation->GetState("b");
        // Both sides are float, so 0.001f compares equal to the literal and counts as an instant
        // switch. Comparing with a double 0.001 could decide differently because of rounding.
        const bool fades = fade > 0.001f;
        EXPECT_EQ(a.GetEnabled(), fades);
        EXPECT_EQ(a.IsFading(), fades);
        EXPECT_EQ(b.IsFading(), fades);
        EXPECT_EQ(b.GetWeight() == 1.0f, !fades);
    }
}

// The first half queues behind a two-second clip that plays once and checks both sides of its end.
// The second half turns the same state into a loop, which has no end for the queue to wait for.
TEST_F(LegacyAnimation, AQueuedCloneWaitsForTheEndOfAOnceStateAndForeverBehindALoop)
{
    List({Clip("walk", 2.0f, kWrapOnce), Clip("run")});
    m_Animation->Play("walk", Animation::kStopSameLayer);
    Step(0.5);
    EXPECT_TRUE(m_Animation->Play("run", Animation::kQueueSameLayer));
    // Queueing plays a copy of the state under a derived name, so "run" itself stays free. The
    // clone keeps "run" as its parent name.
    AnimationState* clone = m_Animation->GetState("run - Queued Clone");
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetParentName(), "run");
    EXPECT_EQ(m_Animation->GetQueue().size(), 1u);
    // At 1.9 seconds "walk" still has 0.1 to go, so the clone must wait; by 2.05 it has ended, the
    // clone starts and the queue is empty.
    Step(1.9);
    EXPECT_FALSE(clone->GetEnabled());
    Step(2.05);
    EXPECT_TRUE(clone->GetEnabled());
    EXPECT_TRUE(m_Animation->GetQueue().empty());
    // Only the clone plays, and the parent's name answers for it.
    EXPECT_FALSE(m_Animation->GetState("run")->GetEnabled());
    EXPECT_TRUE(m_Animation->IsPlaying("run"));

    m_Animation->Stop();
    m_Animation->GetState("walk")->SetWrapMode(kWrapLoop);
    m_Animation->Play("walk", Animation::kStopSameLayer);
    // Held by pointer so that the checks below concern this very clone, whatever name it was
    // given.
    AnimationState* waiting = m_Animation->QueueCrossFade(*m_Animation->GetState("run"), false, Animation::kStopSameLayer, 0.0f);
    // Long enough for a two-second loop to pass its end many times, none of which may release the
    // clone.
    Step(30.0);
    EXPECT_FALSE(waiting->GetEnabled());
    // Stop empties the queue; the disabled clone stays listed.
    m_Animation->Stop();
    EXPECT_TRUE(m_Animation->GetQueue().empty());
    EXPECT_NE(std::find(m_Animation->GetStates().begin(), m_Animation->GetStates().end(), waiting), m_Animation->GetStates().end());
}

// The new state takes over the name of a clone that is still queued. The queue must drop its entry
// along with the replaced clone, or the next update would work on a state that is no longer
// listed.
TEST_F(LegacyAnimation, AddingAClipUnderTheNameOfAWaitingCloneTakesItOutOfTheQueue)
{
    // The loop keeps "walk" from ending, so the clone is sure to be waiting when its name is
    // taken.
    List({Clip("walk", 2.0f, kWrapLoop), Clip("run")});
    m_Animation->Play("walk", Animation::kStopSameLayer);
    m_Animation->Play("run", Animation::kQueueSameLayer);
    m_Animation->AddClip(Clip("jump"), "run - Queued Clone", INT_MIN, INT_MAX, false);
    EXPECT_TRUE(m_Animation->GetQueue().empty());
    // Runs an update over the queue after the replacement, and the state found under the clone's
    // name must outlive it.
    Step(1.0);
    EXPECT_NE(m_Animation->GetState("run - Queued Clone"), nullptr);
}

// Higher layers come first, and within a layer the names run backwards. With "a" on layer 2 and
// "b" and "c" on layer 1, the order is a, c, b.
TEST_F(LegacyAnimation, StatesSortByLayerThenNameDescending)
{
    List({Clip("a"), Clip("b"), Clip("c")});
    m_Animation->GetState("a")->SetLayer(2);
    m_Animation->GetState("b")->SetLayer(1);
    m_Animation->GetState("c")->SetLayer(1);
    m_Animation->Play("a", Animation::kStopAll);
    // Sample is what brings the state list into order, and this flag asks it to. The order is read
    // only after that call.
    m_Animation->SetDirty(Animation::kSortDirty);
    m_Animation->Sample();
    std::vector<std::string> order;
    for (AnimationState* state : m_Animation->GetStates())
        order.push_back(state->GetName().c_str());
    EXPECT_EQ(order, (std::vector<std::string>{"a", "c", "b"}));
}

// Covers two rules: a stored culling type of 3 is read as 1, and with type 1 a component that has
// no renderer counts as not visible, so playing doesn't put it in an update list.
TEST_F(LegacyAnimation, CullingTypeThreeLoadsAsOneAndWithoutRenderersNeverUpdates)
{
    List({Clip("walk")});
    m_Animation->SetCullingType(1);
    DynamicArray<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToArray(*m_Animation, bytes, 0);
    // The culling type is the last four bytes of the written record, so changing their first byte
    // turns the stored 1 into a 3. A field serialized after it would shift this position.
    bytes[bytes.size() - 4] = 3;
    ReadObjectFromArray(*m_Animation, bytes, 0);
    EXPECT_EQ(m_Animation->GetCullingType(), 1);
    m_Animation->Play("walk", Animation::kStopAll);
    EXPECT_FALSE(m_Animation->GetVisible());
    EXPECT_FALSE(m_Animation->IsInUpdateList());
}

TEST_F(LegacyAnimation, AnimatePhysicsUpdatesInTheFixedStep)
{
    List({Clip("walk")});
    m_Animation->SetAnimatePhysics(true);
    m_Animation->Play("walk", Animation::kStopAll);
    LegacyAnimationLists& lists = *GetLegacyAnimationLists();
    ASSERT_TRUE(m_Animation->IsInUpdateList());
    // The last argument selects the pass: false is the frame's, true the fixed step's. Although a
    // second has gone by, the frame's pass must leave this component's time at 0.
    UpdateLegacyAnimations(lists, m_Now + 1.0, false);
    EXPECT_EQ(m_Animation->GetState("walk")->GetTime(), 0.0);
    UpdateLegacyAnimations(lists, m_Now + 1.0, true);
    EXPECT_NEAR(m_Animation->GetState("walk")->GetTime(), 1.0, 1e-6);
    // Compared with the clip's own curve at one second rather than a fixed number, so the test
    // doesn't depend on the tangents between the keys.
    EXPECT_NEAR(X(), m_Animation->GetState("walk")->GetClip()->GetPositionCurves()[0].curve.EvaluateClamp(1.0f).x, 1e-5);
}

// The frame's legacy animation step marks itself idle while no animation is in a list; an
// animation joining one wakes it.
TEST_F(LegacyAnimation, TheFramesStepIsIdleWhileNoAnimationIsListed)
{
    // Kept in a constant because the idle table is compared with it: the table holds this same
    // function while the step is idle and null once it is awake.
    void (*const step)() = GetPlayerLoopHooks().legacyAnimationUpdate;
    ASSERT_NE(nullptr, step);
    // What the earlier tests left listed waits aside meanwhile.
    LegacyAnimationLists& lists = *GetLegacyAnimationLists();
    // Both lists must be empty for the step to go idle, so other entries are parked here and have
    // to be moved back before these locals go out of scope.
    LegacyAnimationList frame, fixed;
    lists.frame.MoveTo(frame);
    lists.fixed.MoveTo(fixed);
    step();
    EXPECT_EQ(step, GetIdlePlayerLoopHooks().legacyAnimationUpdate);
    List({Clip("walk")});
    m_Animation->Play("walk", Animation::kStopAll);
    EXPECT_TRUE(m_Animation->IsInUpdateList());
    // Joining the list clears the idle entry by itself, before the step runs again.
    EXPECT_EQ(nullptr, GetIdlePlayerLoopHooks().legacyAnimationUpdate);
    step();
    // A step that finds an animation listed must not mark itself idle again.
    EXPECT_EQ(nullptr, GetIdlePlayerLoopHooks().legacyAnimationUpdate);
    // Disabling takes the component off its list. Both lists are then empty, as checked next,
    // before the parked entries return.
    m_Animation->SetEnabled(false);
    ASSERT_TRUE(lists.frame.IsEmpty() && lists.fixed.IsEmpty());
    frame.MoveTo(lists.frame);
    fixed.MoveTo(lists.fixed);
}

TEST_F(LegacyAnimation, ANonLegacyClipIsRefusedWithAWarning)
{
    AnimationClip* clip = Clip("generic");
    // The shared helper makes a clip the component accepts, so the type is changed afterwards,
    // before any state is built from it.
    clip->SetAnimationType(AnimationClip::kGeneric);
    List({clip});
    // The capture can start after listing because the warning comes from building the states,
    // which GetStateCount sets off.
    ConsoleCapture console;
    EXPECT_EQ(m_Animation->GetStateCount(), 0);
    EXPECT_TRUE(console.Contains("The AnimationClip 'generic' used by the Animation component 'Animated' must be marked as Legacy."));
}

// The component plays the very clip it was given only if the name matches, the range is unlimited
// and no loop frame is asked for. In each other case the state gets a clip of its own, named after
// the state.
TEST_F(LegacyAnimation, AddClipKeepsTheClipOnlyUnderItsOwnNameAndFullRange)
{
    AnimationClip* walk = Clip("walk");
    List({Clip("idle")});
    // Builds the state for "idle" first, so that AddClip is tested on a component whose states
    // already exist.
    m_Animation->GetStateCount();
    struct Case
    {
        // Each row after the first changes one thing: "walk2" only the name, "walk3" also the
        // range, "walk4" also the loop flag. The last column tells whether the original clip is
        // expected.
        const char* name;
        int first, last;
        bool loop;
        bool same;
    } cases[] = {
        {"walk", INT_MIN, INT_MAX, false, true},
        {"walk2", INT_MIN, INT_MAX, false, false},
        {"walk3", 0, 60, false, false},
        {"walk4", INT_MIN, INT_MAX, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Animation->AddClip(walk, c.name, c.first, c.last, c.loop);
        AnimationState* state = m_Animation->GetState(c.name);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->GetClip() == walk, c.same);
        EXPECT_STREQ(state->GetClip()->GetName(), c.name);
        // A separate clip is a new object that the fixture doesn't know about, so its id is handed
        // to TearDown.
        if (state->GetClip() != walk)
            m_Clips.push_back(state->GetClip()->GetInstanceID());
    }
}

TEST_F(LegacyAnimation, ReactivationPlaysTheDefaultClipAgain)
{
    AnimationClip* walk = Clip("walk");
    List({walk});
    m_Animation->SetClip(walk);
    m_Animation->PlayDefaultAnimation(Animation::kStopAll);
    Step(0.5);
    // Deactivation stops playback and leaves the update list. The later activation needs no call
    // to Play: the component starts its default clip by itself.
    m_Object->SetActive(false);
    EXPECT_FALSE(m_Animation->IsPlaying());
    EXPECT_FALSE(m_Animation->IsInUpdateList());
    m_Object->SetActive(true);
    EXPECT_TRUE(m_Animation->GetState("walk")->GetEnabled());
    EXPECT_TRUE(m_Animation->IsInUpdateList());
}

TEST_F(LegacyAnimation, TheNetworkProviderSetsNoMoreStatesThanExist)
{
    List({Clip("walk"), Clip("run")});
    IAnimationStateNetworkProvider* provider = GetAnimationStateNetworkProvider();
    ASSERT_NE(provider, nullptr);
    EXPECT_EQ(provider->GetStateCount(*m_Animation), 2);
    // The fields are enabled, weight and time. Five records are offered to a component with two
    // states, so the last three must be ignored and not written past the end of the state list.
    std::vector<AnimationStateNetworkRecord> records(5, AnimationStateNetworkRecord{true, 0.5f, 0.25f});
    provider->Deserialize(*m_Animation, records.data(), 5);
    EXPECT_TRUE(m_Animation->GetState("run")->GetEnabled());
    EXPECT_EQ(m_Animation->GetState("run")->GetWeight(), 0.5f);
    std::vector<AnimationStateNetworkRecord> out(2);
    // Reads the states back through the same provider, so the time has to survive the trip into
    // the state and out again.
    provider->Serialize(*m_Animation, out.data(), 2);
    EXPECT_NEAR(out[1].time, 0.25f, 1e-6);
}

// ---- bindings ----

TEST_F(LegacyAnimation, ElfHashesOfPaths)
{
    // A plain reference version of the ELF hash to compare the engine's with. Characters are taken
    // as signed, so bytes from 0x80 up are sign-extended before they are added. The first byte of
    // the accented path, 0xC3, gives 0xFFFFFFC3, then 0xFFFFFF33 after folding, and 0x0FFFFF33
    // after the mask.
    auto elf = [](const std::string& text) {
        uint32_t h = 0;
        for (char c : text)
        {
            h = (h << 4) + uint32_t(int32_t(static_cast<signed char>(c)));
            // The top four bits are folded back into bits 4 to 7 before they are cleared, so long
            // paths still influence the result.
            if (uint32_t g = h & 0xF0000000u)
                h ^= g >> 24;
            h &= 0x0FFFFFFFu;
        }
        return h;
    };
    for (const char* path : {"", "a", "Armature/Hips/Spine", "\xC3\xA9t\xC3\xA9", "a very long path/that overflows/the top bits of the hash"})
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(ElfHash(path), elf(path));
        // The curve hash is the path hash, the number 4 and the attribute hash combined by
        // exclusive or. Results of 0 and 1 are raised to 2, so no curve hash takes either value.
        const uint32_t combined = elf(path) ^ 4u ^ elf("m_LocalPosition");
        EXPECT_EQ(LegacyCurveHash(path, "m_LocalPosition"), combined < 2 ? 2u : combined);
    }
    EXPECT_EQ(LegacyCurveHash("", ""), 4u);
}

TEST_F(LegacyAnimation, AttributesBindToTheirKinds)
{
    // For colours the letter picks the component: r and x give 0, a gives 3, and "xyz" counts as
    // its first letter while "red" doesn't bind. Texture scale takes components 0 and 1 and offset
    // starts at 2. A bracketed index needs a dot after it and must fit the number range.
    struct Case
    {
        int classID;
        const char* attribute;
        int kind;
        int component;
    } cases[] = {
        {kClassID_Transform, "m_LocalPosition", LegacyBoundCurve::kPosition, 0},
        {kClassID_Transform, "m_LocalRotation", LegacyBoundCurve::kRotation, 0},
        {kClassID_Transform, "m_LocalScale", LegacyBoundCurve::kScale, 0},
        {kClassID_Transform, "m_LocalPosition.x", LegacyBoundCurve::kFloat, 0},
        {kClassID_Transform, "m_Nothing", LegacyBoundCurve::kUnbound, 0},
        {kClassID_GameObject, "m_IsActive", LegacyBoundCurve::kActive, 0},
        {kClassID_Material, "_Glow", LegacyBoundCurve::kMaterialFloat, 0},
        {kClassID_Material, "_Color.x", LegacyBoundCurve::kMaterialComponent, 0},
        {kClassID_Material, "_Color.xyz", LegacyBoundCurve::kMaterialComponent, 0},
        {kClassID_Material, "_Color.r", LegacyBoundCurve::kMaterialComponent, 0},
        {kClassID_Material, "_Color.a", LegacyBoundCurve::kMaterialComponent, 3},
        {kClassID_Material, "_Color.red", LegacyBoundCurve::kUnbound, 0},
        {kClassID_Material, "_MainTex_ST.scale.y", LegacyBoundCurve::kMaterialScaleOffset, 1},
        {kClassID_Material, "_MainTex_ST.offset.x", LegacyBoundCurve::kMaterialScaleOffset, 2},
        {kClassID_Material, "[2]name", LegacyBoundCurve::kUnbound, 0},
        {kClassID_Material, "[2]._Glow", LegacyBoundCurve::kMaterialFloat, 0},
        {kClassID_Material, "[99999999999]._Glow", LegacyBoundCurve::kUnbound, 0},
    };
    // Created directly instead of through Child because the material curves need a renderer on the
    // object they animate.
    GameObject* rendered = CreateGameObjectWithComponents("Rendered", true, 0, "Transform", "MeshRenderer", nullptr);
    rendered->GetTransform()->SetParent(m_Object->GetTransform());
    m_Objects.push_back(rendered->GetInstanceID());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.attribute);
        AnimationClip* clip = clipwriter::NewClip("bind");
        m_Clips.push_back(clip->GetInstanceID());
        clipwriter::AddFloatCurve(*clip, "Rendered", c.attribute, c.classID, {Keyframe(0, 0), Keyframe(1, 1)});
        // Stopping, emptying the clip list and adding under the same name "bind" gives each row a
        // single state with one curve, which the size check below relies on.
        m_Animation->Stop();
        m_Animation->GetClips().clear();
        m_Animation->AddClip(clip, "bind", INT_MIN, INT_MAX, false);
        if (m_Animation->GetStateCount() == 0)
            m_Animation->BuildAnimationStates();
        // Marks the bindings as out of date, so that RebuildStateBindings looks at the current
        // row's curve.
        m_Animation->SetDirty(Animation::kRebindDirty);
        RebuildStateBindings(*m_Animation);
        ASSERT_EQ(m_Animation->GetBoundCurves().size(), 1u);
        const LegacyBoundCurve& bound = m_Animation->GetBoundCurves()[0];
        EXPECT_EQ(bound.GetKind(), c.kind);
        // Relies on the enum order: the material kinds start at kMaterialFloat. For kinds before
        // it the component column isn't checked.
        if (c.kind >= LegacyBoundCurve::kMaterialFloat)
        {
            // The component index sits in the top four bits of bindType. The conversion to
            // unsigned keeps the shift from spreading the sign bit for an index of 8 or more.
            EXPECT_EQ(int(uint32_t(bound.bindType) >> 28), c.component);
        }
        if (c.classID == kClassID_Transform && c.kind != 0)
        {
            // Bit 0 of the change mask stands for a position change. The whole position curve sets
            // it, and so does the single float "m_LocalPosition.x"; rotation and scale leave it
            // clear.
            EXPECT_EQ(m_Animation->GetTransformChangeMask() & 1, c.kind == LegacyBoundCurve::kRotation || c.kind == LegacyBoundCurve::kScale ? 0 : 1);
        }
    }
}

// One clip binds each path to what the transform's own path lookup finds: same-named siblings
// (the first lacking the child), paths that are prefixes of others and come after them, and
// paths the lookup reads its own way (rooted, "..", empty segments, missing names).
TEST_F(LegacyAnimation, CurvePathsBindToWhatThePathLookupFinds)
{
    // The tree is a{x}, a{b{c}} and d{e}. A search that settled on the first "a" would miss
    // "a/b/c", which exists only under the second.
    GameObject* first = Child("a");
    Child("x", first->GetTransform());
    GameObject* second = Child("a");
    GameObject* b = Child("b", second->GetTransform());
    Child("c", b->GetTransform());
    GameObject* d = Child("d");
    Child("e", d->GetTransform());
    // The order matters: "a/b/c" precedes its own prefixes "a/b" and "a", so the binder can't
    // count on having met a parent path before its children.
    const char* const paths[] = {"a/b/c", "a/b", "a", "a/x", "a/b/c/zz", "d/e", "q/b", "a/b/", "a//b", "a/../d/e", "../Animated/d", "/Animated/a/b", "b"};
    AnimationClip* clip = clipwriter::NewClip("paths");
    m_Clips.push_back(clip->GetInstanceID());
    for (const char* path : paths)
        clipwriter::AddPositionCurve(*clip, path, clipwriter::MoveKeys(2, 1.0f, Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    clip->NotifyModified(false);
    List({clip});
    m_Animation->Play("paths", Animation::kStopAll);
    RebuildStateBindings(*m_Animation);
    const std::vector<LegacyBoundCurve>& bound = m_Animation->GetBoundCurves();
    ASSERT_EQ(bound.size(), std::size(paths));
    for (size_t i = 0; i < std::size(paths); ++i)
    {
        SCOPED_TRACE(paths[i]);
        // Bound curves are compared by index, which requires one per path, in the order the paths
        // were added. The expected target comes from the transform's lookup, so the two can't
        // drift apart.
        EXPECT_EQ(bound[i].targetObject, m_Object->GetTransform()->FindDescendantByPath(paths[i]));
    }
    // Guards against both sides agreeing on null. The next check pins the first path to the "c"
    // below the second "a".
    EXPECT_NE(bound[0].targetObject, nullptr);
    EXPECT_EQ(bound[0].targetObject, b->GetTransform()->GetChild(0));
}

TEST_F(LegacyAnimation, ActiveFlagsAndTwoStatesSharingACurve)
{
    GameObject* child = Child("Child");
    AnimationClip* blink = clipwriter::NewClip("blink");
    m_Clips.push_back(blink->GetInstanceID());
    // The flag is off for values close to zero on either side: 0.0005 and -0.0005 both deactivate
    // the child, while 0.002 activates it.
    clipwriter::AddFloatCurve(*blink, "Child", "m_IsActive", kClassID_GameObject, {Keyframe(0, 0.0005f), Keyframe(1, -0.0005f), Keyframe(2, 0.002f)});
    // Has a single key at x = 5. The child's x staying 0 at the end shows that this value isn't
    // applied.
    clipwriter::AddPositionCurve(*blink, "Child", {KeyframeVec3(0, Vector3f(5, 0, 0))});
    List({blink, Clip("move", 2.0f, 0, "Child")});
    m_Animation->Play("blink", Animation::kStopAll);
    for (const auto& [time, active] : std::vector<std::pair<double, bool>>{{0.0, false}, {1.0, false}, {2.0, true}})
    {
        SCOPED_TRACE(time);
        m_Animation->GetState("blink")->SetTime(float(time));
        m_Animation->Sample();
        EXPECT_EQ(child->IsSelfActive(), active);
    }
    // Both clips' position curves of Child share one bound curve; the one-key curve is bound
    // but drives nothing.
    int positions = 0;
    // Adds 1 for each position binding, since the comparison's bool converts to a number.
    for (const LegacyBoundCurve& bound : m_Animation->GetBoundCurves())
        positions += bound.GetKind() == LegacyBoundCurve::kPosition;
    EXPECT_EQ(positions, 1);
    EXPECT_EQ(child->GetTransform()->GetLocalPosition().x, 0.0f);
    // The child is listed once, although two clips have curves for it.
    EXPECT_EQ(m_Animation->GetAffectedTransforms(), std::vector<Transform*>{child->GetTransform()});
}

TEST_F(LegacyAnimation, DestroyingAnAnimatedChildRebindsAtTheNextSample)
{
    GameObject* child = Child("Child");
    List({Clip("move", 2.0f, 0, "Child")});
    m_Animation->Play("move", Animation::kStopAll);
    Step(1.0);
    EXPECT_EQ(m_Animation->GetBoundCurves()[0].GetKind(), LegacyBoundCurve::kPosition);
    // The binding still refers to the child's transform at this moment. The next update has to
    // look the path up again instead of writing through the old target.
    DestroyObjectChecked(child);
    Step(1.5);
    // The curve keeps its entry when its target is gone; only its kind changes to unbound.
    ASSERT_EQ(m_Animation->GetBoundCurves().size(), 1u);
    EXPECT_EQ(m_Animation->GetBoundCurves()[0].GetKind(), LegacyBoundCurve::kUnbound);
}

TEST_F(LegacyAnimation, ScriptFieldsAreWrittenIntoTheCurrentInstance)
{
    TalvexScript* script = static_cast<TalvexScript*>(CreateObjectByClassId(kClassID_TalvexScript, 0, kMemBaseObject, kCreateObjectDefault));
    // A script isn't a clip, but it needs the same deletion in TearDown.
    m_Clips.push_back(script->GetInstanceID());
    script->m_ClassName = "AnimatedFields";
    script->m_Namespace = "Tests";
    script->m_AssemblyName = "Assembly-CSharp.dll";
    EngineString error;
    ScriptingClassPtr klass = FindScriptingClass("Assembly-CSharp.dll", "Tests", "AnimatedFields");
    ASSERT_NE(klass, nullptr);
    ConsoleCapture quiet;
    auto* behaviour = static_cast<TalvexBehaviour*>(AddComponentToGameObject(*m_Object, kClassID_TalvexBehaviour, klass, &error));
    ASSERT_NE(behaviour, nullptr) << error.c_str();
    // Ties the hand-made script to the same class as the component. The curves name this script,
    // and it is how the behaviour they animate is recognised.
    script->RebuildScriptCache(klass);
    ASSERT_EQ(script->GetClass(), klass);
    AnimationClip* clip = clipwriter::NewClip("fields");
    m_Clips.push_back(clip->GetInstanceID());
    clipwriter::AddFloatCurve(*clip, "", "speed", kClassID_TalvexBehaviour, {Keyframe(0, 1), Keyframe(1, 3)});
    clipwriter::AddFloatCurve(*clip, "", "lit", kClassID_TalvexBehaviour, {Keyframe(0, 0), Keyframe(1, 1)});
    // No such field is registered, so this third curve must end up unbound without disturbing the
    // two before it.
    clipwriter::AddFloatCurve(*clip, "", "missing", kClassID_TalvexBehaviour, {Keyframe(0, 0), Keyframe(1, 1)});
    // The clip writer is given no script, so it is set on each curve before the clip is listed and
    // bound.
    for (FloatCurve& curve : clip->GetFloatCurves())
        curve.script = script;
    List({clip});
    m_Animation->Play("fields", Animation::kStopAll);
    // Time 1 is the last key of each curve, so the expected values are the key values themselves:
    // 3 for the speed and 1, read as true, for the bool.
    m_Animation->GetState("fields")->SetTime(1.0f);
    m_Animation->Sample();
    auto* fields = static_cast<legacytest::AnimatedFields*>(behaviour->GetInstance());
    EXPECT_NEAR(fields->speed, 3.0f, 1e-5);
    EXPECT_TRUE(fields->lit);
    EXPECT_EQ(m_Animation->GetBoundCurves()[2].GetKind(), LegacyBoundCurve::kUnbound);
}

// With culling type 1 a playing component stays off the update list until one of its renderers
// becomes visible. That event alone must list it and build its bindings, without waiting for a
// frame, and the opposite event takes it off again.
TEST_F(LegacyAnimation, ACulledComponentTurnedIntoViewUpdatesAtOnce)
{
    GameObject* shown = Child("Shown");
    auto* renderer = static_cast<Renderer*>(AddComponentToGameObject(*shown, kClassID_MeshRenderer, nullptr, nullptr));
    ASSERT_NE(renderer, nullptr);
    List({Clip("walk", 2.0f, kWrapLoop)});
    m_Animation->SetCullingType(1);
    m_Animation->Play("walk", Animation::kStopAll);
    // Shows that the renderer on the child was collected, so the empty update list below is due to
    // visibility and not to a lack of renderers.
    ASSERT_EQ(m_Animation->GetCullingRenderers().size(), 1u);
    EXPECT_FALSE(m_Animation->IsInUpdateList());
    renderer->RendererBecameVisible();
    EXPECT_TRUE(m_Animation->IsInUpdateList());
    EXPECT_NE(m_Animation->GetBoundCurves().size(), 0u);
    renderer->RendererBecameInvisible();
    EXPECT_FALSE(m_Animation->IsInUpdateList());
}

TEST_F(LegacyAnimation, OneClipDrivesTransformsABlendShapeAndAMaterial)
{
    GameObject* arm = Child("Arm");
    GameObject* hand = Child("Hand", arm->GetTransform());
    GameObject* skin = Child("Skin");
    GameObject* painted = Child("Painted");
    Mesh* mesh = static_cast<Mesh*>(CreateObjectByClassId(kClassID_Mesh, 0, kMemBaseObject, kCreateObjectDefault));
    m_Clips.push_back(mesh->GetInstanceID());
    // The order fixes the channel indices: "Frown" is 0 and "Smile" is 1, so the weight read back
    // later is number 1. A clip that drove the first channel by mistake would be noticed.
    for (const char* name : {"Frown", "Smile"})
    {
        MeshBlendShapeChannel channel;
        channel.name.SetText(name, kMemDefault);
        // The channel is pushed into the mesh data by hand, so its name hash has to be filled in
        // here as well.
        channel.nameHash = AnimationBindingCRC32(name);
        mesh->GetBlendShapesForWrite().channels.push_back(channel);
    }
    auto* skinned = static_cast<SkinnedMeshRenderer*>(AddComponentToGameObject(*skin, kClassID_SkinnedMeshRenderer, nullptr, nullptr));
    ASSERT_NE(skinned, nullptr);
    skinned->SetMesh(PPtr<Mesh>(mesh));
    Shader* shader = static_cast<Shader*>(CreateObjectByClassId(kClassID_Shader, 0, kMemBaseObject, kCreateObjectDefault));
    m_Clips.push_back(shader->GetInstanceID());
    ConsoleCapture quiet;
    Material* material = Material::CreateMaterial(*shader, 0);
    m_Clips.push_back(material->GetInstanceID());

    auto* renderer = static_cast<Renderer*>(AddComponentToGameObject(*painted, kClassID_MeshRenderer, nullptr, nullptr));
    // The slot has to exist before a material is put into it.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(material), 0);

    AnimationClip* clip = clipwriter::NewClip("all");
    m_Clips.push_back(clip->GetInstanceID());
    clipwriter::AddPositionCurve(*clip, "", clipwriter::MoveKeys(3, 2.0f, Vector3f(0, 0, 0), Vector3f(2, 1, 0)));
    clipwriter::AddRotationCurve(*clip, "Arm", clipwriter::TurnKeys(3, 2.0f, 1.5f));
    clipwriter::AddScaleCurve(*clip, "Arm/Hand", clipwriter::MoveKeys(3, 2.0f, Vector3f(1, 1, 1), Vector3f(3, 2, 1)));
    clipwriter::AddFloatCurve(*clip, "Skin", "blendShape.Smile", kClassID_SkinnedMeshRenderer, {Keyframe(0, 0), Keyframe(2, 80)});
    clipwriter::AddFloatCurve(*clip, "Painted", "_Color.g", kClassID_Material, {Keyframe(0, 0), Keyframe(2, 1)});
    List({clip});
    m_Animation->Play("all", Animation::kStopAll);
    for (float time : {0.5f, 1.0f, 1.75f})
    {
        SCOPED_TRACE(time);
        m_Animation->GetState("all")->SetTime(time);
        m_Animation->Sample();
        const Vector3f position = clip->GetPositionCurves()[0].curve.EvaluateClamp(time);
        EXPECT_NEAR(m_Object->GetTransform()->GetLocalPosition().x, position.x, 1e-5);
        EXPECT_NEAR(m_Object->GetTransform()->GetLocalPosition().y, position.y, 1e-5);
        // Interpolating quaternion keys doesn't keep unit length, so the curve's value is
        // normalized before it is compared with the transform's rotation.
        const Quaternionf rotation = Normalize(clip->GetRotationCurves()[0].curve.EvaluateClamp(time));
        // A quaternion and its negative describe the same rotation, so the absolute value of the
        // dot product is compared with 1.
        EXPECT_NEAR(std::fabs(Dot(arm->GetTransform()->GetLocalRotation(), rotation)), 1.0f, 1e-5);
        EXPECT_NEAR(hand->GetTransform()->GetLocalScale().x, clip->GetScaleCurves()[0].curve.EvaluateClamp(time).x, 1e-5);
        EXPECT_NEAR(skinned->GetBlendShapeWeight(1), clip->GetFloatCurves()[0].curve.Evaluate(time), 1e-4);
    }
    // The colour went to the renderer's own copy, not to the shared material. (Without a
    // device the shader falls back to the default one, whose sheet has no _Color to read
    // back.)
    EXPECT_EQ(m_Animation->GetBoundCurves().back().GetKind(), LegacyBoundCurve::kMaterialComponent);
    Material* own = renderer->GetInstantiatedMaterial(0, true);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, material);
    // The renderer's copy is a separate object from the shared material and needs its own
    // deletion.
    m_Clips.push_back(own->GetInstanceID());
}

// ---- blending ----

struct WeightCase
{
    const char* name;
    std::vector<std::pair<int, float>> states; // layer, weight
    std::vector<bool> participation;
    std::vector<float> expected;
};

TEST(LegacyAnimationBlend, LayerWeights)
{
    const WeightCase cases[] = {
        {"one state of 0.3", {{0, 0.3f}}, {true}, {1.0f}},
        {"upper half", {{1, 0.5f}, {0, 1.0f}}, {true, true}, {0.5f, 0.5f}},
        {"upper whole", {{1, 1.0f}, {0, 1.0f}}, {true, true}, {1.0f, 0.0f}},
        {"two of one", {{0, 1.0f}, {0, 1.0f}}, {true, true}, {0.5f, 0.5f}},
        {"a c b grouping", {{2, 1.0f}, {1, 1.0f}, {1, 1.0f}}, {true, false, true}, {0.5f, 0.0f, 0.5f}},
        {"near-zero sum", {{0, 0.00001f}}, {true}, {0.0f}},
    };
    for (const WeightCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Created at full size so that the addresses collected in the loop stay valid.
        std::vector<AnimationState> states(c.states.size());
        std::vector<AnimationState*> pointers;
        for (size_t i = 0; i < states.size(); ++i)
        {
            states[i].SetLayer(c.states[i].first);
            states[i].SetWeight(false, c.states[i].second);
            pointers.push_back(&states[i]);
        }
        // A vector of bool is packed and has no bool array to point to, so the flags are copied
        // into a real one.
        std::unique_ptr<bool[]> participation(new bool[c.participation.size()]);
        for (size_t i = 0; i < c.participation.size(); ++i)
            participation[i] = c.participation[i];
        std::vector<float> weights(states.size());
        ComputeLayerWeights(pointers.data(), participation.get(), int(states.size()), weights.data());
        for (size_t i = 0; i < weights.size(); ++i)
            EXPECT_NEAR(weights[i], c.expected[i], 1e-6) << i;
    }
}

TEST_F(LegacyAnimation, OppositeRotationsBlendToTheFirstAndTheCachePathMatchesTheFullList)
{
    const Quaternionf q = Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    const Quaternionf minus(-q.x, -q.y, -q.z, -q.w);
    std::vector<AnimationClip*> clips;
    for (int i = 0; i < 33; ++i)
    {
        // Starting at 100 gives each name three digits, so sorting by name is the same as sorting
        // by number.
        const std::string name = "s" + std::to_string(100 + i);
        AnimationClip* clip = clipwriter::NewClip(name.c_str());
        m_Clips.push_back(clip->GetInstanceID());
        // Neighbouring states hold opposite signs of the same rotation, which would cancel out if
        // they were simply added.
        const Quaternionf& r = i % 2 == 0 ? q : minus;
        // Two equal keys make a constant curve that still counts, since a curve with only one key
        // drives nothing.
        clipwriter::AddRotationCurve(*clip, "", {KeyframeQuat(0, r), KeyframeQuat(1, r)});
        clipwriter::AddPositionCurve(*clip, "", {KeyframeVec3(0, Vector3f(float(i), 0, 0)), KeyframeVec3(1, Vector3f(float(i), 0, 0))});
        m_Animation->GetClips().push_back(clip);
    }
    // Enables the first count states in list order, which runs from s132 downwards, and gives all
    // of them full weight so that the result is a plain mean.
    auto play = [this](int count) {
        for (int i = 0; i < 33; ++i)
        {
            AnimationState& state = *m_Animation->GetStateAtIndex(i);
            state.SetEnabled(i < count);
            state.SetWeight(false, 1.0f);
        }
        m_Animation->Sample();
    };
    play(2);
    // The two enabled states, s132 and s131, hold q and its negative. The result must still be q's
    // rotation and not a collapsed sum.
    const Quaternionf r = m_Object->GetTransform()->GetLocalRotation();
    EXPECT_NEAR(std::fabs(Dot(r, q)), 1.0f, 1e-5);
    // 32 states fit the cache (the list is sorted by name, s132 first), 33 take the full
    // list: the same rules give the mean.
    play(32);
    // States s132 to s101 hold x from 32 down to 1, and their mean is (32 + 1) / 2 = 16.5.
    EXPECT_NEAR(X(), 16.5f, 1e-4);
    // The last state, s100, adds x = 0, so the mean of 0 to 32 is 16.
    play(33);
    EXPECT_NEAR(X(), 16.0f, 1e-4);
    EXPECT_NEAR(std::fabs(Dot(m_Object->GetTransform()->GetLocalRotation(), q)), 1.0f, 1e-5);
}

TEST_F(LegacyAnimation, AdditiveStatesAddTheirChangeFromTheFirstKey)
{
    AnimationClip* base = Clip("base");
    AnimationClip* add = clipwriter::NewClip("add");
    m_Clips.push_back(add->GetInstanceID());
    // The first key is the reference: at time 1 the change is (0, 3, 0), so the constant x of 1
    // contributes nothing.
    clipwriter::AddPositionCurve(*add, "", {KeyframeVec3(0, Vector3f(1, 0, 0)), KeyframeVec3(1, Vector3f(1, 3, 0))});
    const Quaternionf turn = Normalize(Quaternionf(0, 0.3f, 0, 0.95f));
    clipwriter::AddRotationCurve(*add, "", {KeyframeQuat(0, turn), KeyframeQuat(1, turn)});
    List({base, add});
    // The weight is capped at 1, so 2.0 lifts by 3 and not 6, and 0.5 lifts by 1.5. At 0.0001 the
    // state is left out altogether: a lift of 0.0003 would exceed the tolerance of the check.
    for (const auto& [weight, lift] : std::vector<std::pair<float, float>>{{2.0f, 3.0f}, {0.5f, 1.5f}, {0.0001f, 0.0f}})
    {
        SCOPED_TRACE(weight);
        m_Animation->Play("base", Animation::kStopAll);
        AnimationState& state = *m_Animation->GetState("add");
        state.SetEnabled(true);
        state.SetBlendMode(1);
        state.SetWeight(false, weight);
        state.SetTime(1.0f);
        // The base clip has no rotation curve, so the rotation is reset by hand. Otherwise a
        // leftover from an earlier round could hide or imitate an additive turn.
        m_Object->GetTransform()->SetLocalRotation(Quaternionf(0, 0, 0, 1));
        m_Animation->Sample();
        EXPECT_NEAR(m_Object->GetTransform()->GetLocalPosition().y, lift, 1e-5);
        // The rotation curve equals its first key: it adds nothing.
        EXPECT_NEAR(m_Object->GetTransform()->GetLocalRotation().w, 1.0f, 1e-6);
    }
}
} // namespace
