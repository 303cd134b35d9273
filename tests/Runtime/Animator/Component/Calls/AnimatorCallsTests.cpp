// The animator's internal calls as compiled scripts reach them on a live player, over an animator
// of a built controller: one table of cases, each answering a text.
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>
#include "Runtime/Animation/Clip/AnimationClip.h"
#include "Runtime/Animator/Component/Animator.h"
#include "Runtime/Animator/Component/AnimatorController.h"
#include "Runtime/Animator/NameKeys.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "scripting/engine/Animator.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LiveEngine.h"
#include "tools/lib/AnimatorBuilders.h"
#include "tools/lib/ClipWriter.h"

namespace
{
namespace KE = KyrelEngine;
namespace ab = animatorbuilder;
namespace Calls = TalvexICall::KyrelEngine_Animator;

::testing::Environment* const s_Unload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

// The last argument of both CrossFade calls below; given this value, a fade into the state already
// playing starts no transition.
const float kMinusInfinity = -std::numeric_limits<float>::infinity();

// Computes the hashes the cases expect without going through the calls under test. It counts
// bytes, not characters: the four letters of "piña" are five bytes in UTF-8.
int32_t Hash(const std::string& name)
{
    // The scripting calls return signed hashes, so a CRC with its top bit set has to print as a
    // negative number: 0xFFFFFFFF becomes -1, not 4294967295.
    return int32_t(stridex::ComputeCRC32(name.data(), name.size()));
}

// The texts logged during the capture, one line each.
std::string Logged(const ConsoleCapture& capture)
{
    std::string messages;
    // Only the first line of each chunk is kept, so text after it does not affect the comparison.
    // A chunk without a line break is taken whole, since find then returns npos. Chunks "a\nb" and
    // "c" give "a;c;", and an empty capture gives an empty text.
    for (const std::string& chunk : capture.Chunks())
        messages += chunk.substr(0, chunk.find('\n')) + ";";
    return messages;
}

std::string Info(const KE::AnimatorStateInfo& info)
{
    // The order is name, path, normalized time, length, tag, loop. to_string prints floats with
    // six decimals, so 0.25 reads "0.250000", and a zeroed record reads "0 0 0.000000 0.000000 0
    // 0".
    return std::to_string(info.m_Name) + " " + std::to_string(info.m_Path) + " " + std::to_string(info.m_NormalizedTime) + " " +
           std::to_string(info.m_Length) + " " + std::to_string(info.m_Tag) + " " + std::to_string(info.m_Loop);
}

// One layer playing "idle" (the default) or "walk"; float, bool, trigger and int parameters.
ab::Controller Description()
{
    ab::Controller description;
    description.parameters = {{"speed", stridex::kFloatType}, {"grounded", stridex::kBoolType}, {"jump", stridex::kTriggerType},
                              {"count", stridex::kInt32Type}};
    description.layers = {ab::Layer()};
    ab::StateMachine machine;
    for (const char* name : {"idle", "walk"})
    {
        ab::State state;
        state.name = name;
        // Both states share one motion, so the cases tell them apart by name hash, not by length
        // or looping.
        state.motions = {ab::Motion::Clip(1)};
        machine.states.push_back(state);
    }
    description.stateMachines = {machine};
    return description;
}

// Fixture holding a still clip, a controller that uses it and a game object whose animator plays
// that controller. The members are public because the cases reach them through an AnimatorCalls
// reference, which a derived test class may not do with protected members. SetUp and TearDown must
// be able to run repeatedly, since the test below calls them around every case.
class AnimatorCalls : public ::testing::Test
{
public:
    void SetUp() override
    {
        std::string startText;
        ASSERT_TRUE(liveengine::Start(&startText)) << startText;
        m_Clip = clipwriter::MakeStillClip("still");
        m_Controller = static_cast<AnimatorController*>(CreateObjectByClassId(kClassID_AnimatorController, 0, kMemBaseObject, kCreateObjectDefault));
        m_Controller->SetController(ab::BuildController(Description(), m_Controller->GetAllocator()), 4096);
        // Both entries are the same clip, so it makes no difference which of them a state's motion
        // selects.
        m_Controller->GetClips() = {PPtr<AnimationClip>(m_Clip), PPtr<AnimationClip>(m_Clip)};
        // Runs once the controller data and the clip list are both in place.
        m_Controller->AwakeAfterLoad(kDidLoadFromDisk);
        m_Object = CreateGameObjectWithComponents("Animated", true, 0, "Transform", "Animator", nullptr);
        m_Animator = static_cast<Animator*>(m_Object->FindComponentExact(kClassID_Animator));
        m_Animator->SetRuntimeAnimatorController(m_Controller);
        // Called directly so that the animator has its memory before the first case step, without
        // waiting for an update. The case without a controller uses the same two calls to take
        // that memory away.
        m_Animator->CreateBindings();
        ASSERT_TRUE(m_Animator->HasMemory());
    }
    void TearDown() override
    {
        if (Object* object = FindObjectById(m_Object->GetInstanceID()))
            DestroyObjectChecked(object);
        // The game object, and with it the animator using the controller, goes first; the clip
        // goes last because the controller refers to it.
        DestroyObjectChecked(m_Controller);
        DestroyObjectChecked(m_Clip);
    }
    TalvexObject* Managed() const { return ObjectToScriptingObject(m_Animator); }

    AnimationClip* m_Clip = nullptr;
    AnimatorController* m_Controller = nullptr;
    GameObject* m_Object = nullptr;
    // A component of m_Object, so it is destroyed together with it, except in the last case, which
    // destroys it earlier.
    Animator* m_Animator = nullptr;
};

TEST_F(AnimatorCalls, EachCallForwardsToTheAnimator)
{
    struct Case
    {
        const char* what;
        // Takes the fixture as an argument and reads its fields when run, because the objects are
        // replaced before each case.
        std::function<std::string(AnimatorCalls&)> run;
        std::string expected;
    };
    const Case cases[] = {
        {"names hash to the signed CRC-32 of their UTF-8 bytes, null and empty to 0",
         [](AnimatorCalls&) {
             // The literals are split after the escapes because a hex escape takes in every hex
             // digit that follows: the "a" after \xb1 and the "b" after \x9c would otherwise
             // become part of it.
             return std::to_string(Calls::StringToHash(nullptr)) + " " + std::to_string(Calls::StringToHash(TalvexStringNew(""))) + " " +
                    std::to_string(Calls::StringToHash(TalvexStringNew("spin"))) + " " +
                    std::to_string(Calls::StringToHash(TalvexStringNew("Base Layer.idle"))) + " " +
                    std::to_string(Calls::StringToHash(TalvexStringNew("pi\xc3\xb1" "a"))) + " " +
                    std::to_string(Calls::StringToHash(TalvexStringNew("\xc3\x9c" "bergangszeit")));
         },
         "0 0 " + std::to_string(Hash("spin")) + " " + std::to_string(Hash("Base Layer.idle")) + " " + std::to_string(Hash("pi\xc3\xb1" "a")) +
             " " + std::to_string(Hash("\xc3\x9c" "bergangszeit"))},
        {"a string asked again, and other characters or another length at its address, hash by what it holds",
         [](AnimatorCalls&) {
             TalvexString* name = TalvexStringNew("speed");
             const int32_t first = Calls::StringToHash(name);
             const int32_t again = Calls::StringToHash(name);
             // Overwrites the fifth character in place, turning "speed" into "speey" at the same
             // address. A result remembered by address alone would still give the old hash.
             name->Chars()[4] = u'y';
             const int32_t changed = Calls::StringToHash(name);
             // Shortens the same string to "spe"; address and leading characters stay, so only the
             // length tells it from the previous one.
             name->length = 3;
             const int32_t shorter = Calls::StringToHash(name);
             return std::to_string(first) + " " + std::to_string(again) + " " + std::to_string(changed) + " " + std::to_string(shorter) + " " +
                    std::to_string(Calls::StringToHash(TalvexStringNew("a parameter name of many characters")));
         },
         std::to_string(Hash("speed")) + " " + std::to_string(Hash("speed")) + " " + std::to_string(Hash("speey")) + " " + std::to_string(Hash("spe")) +
             " " + std::to_string(Hash("a parameter name of many characters"))},
        {"floats and bools by name; a getter of the wrong type gives 0",
         [](AnimatorCalls& t) {
             Calls::SetFloatString(t.Managed(), TalvexStringNew("speed"), 2.5f);
             Calls::SetBoolString(t.Managed(), TalvexStringNew("grounded"), true);
             // Values are not converted between types: the bool that is true reads as 0 when asked
             // for as a float, and the float 2.5 reads as false when asked for as a bool.
             return std::to_string(Calls::GetFloatString(t.Managed(), TalvexStringNew("speed"))) + " " +
                    std::to_string(Calls::GetBoolString(t.Managed(), TalvexStringNew("grounded"))) + " " +
                    std::to_string(Calls::GetFloatString(t.Managed(), TalvexStringNew("grounded"))) + " " +
                    std::to_string(Calls::GetFloatString(t.Managed(), TalvexStringNew("count"))) + " " +
                    std::to_string(Calls::GetBoolString(t.Managed(), TalvexStringNew("speed")));
         },
         "2.500000 1 0.000000 0.000000 0"},
        {"a trigger set and reset; SetBool works on it too",
         [](AnimatorCalls& t) {
             // The trigger is read back through the bool getter. No update runs between the steps,
             // so each reading shows only the call before it: 1, 0, then 1.
             Calls::SetTriggerString(t.Managed(), TalvexStringNew("jump"));
             const bool set = Calls::GetBoolString(t.Managed(), TalvexStringNew("jump"));
             Calls::ResetTriggerString(t.Managed(), TalvexStringNew("jump"));
             const bool reset = Calls::GetBoolString(t.Managed(), TalvexStringNew("jump"));
             Calls::SetBoolString(t.Managed(), TalvexStringNew("jump"), true);
             return std::to_string(set) + std::to_string(reset) + std::to_string(Calls::GetBoolString(t.Managed(), TalvexStringNew("jump")));
         },
         "101"},
        {"a name that is no parameter does nothing and logs nothing",
         [](AnimatorCalls& t) {
             ConsoleCapture capture;
             Calls::SetFloatString(t.Managed(), TalvexStringNew("missing"), 1.0f);
             // A null name is ignored just as quietly as an unknown one.
             Calls::SetTriggerString(t.Managed(), nullptr);
             const float missing = Calls::GetFloatString(t.Managed(), TalvexStringNew("missing"));
             return std::to_string(missing) + " [" + Logged(capture) + "]";
         },
         "0.000000 []"},
        {"the current state after an update, and a bad layer's zeros with its message",
         [](AnimatorCalls& t) {
             // A quarter second into a clip of length 1 gives the expected normalized time 0.25.
             Calls::Update(t.Managed(), 0.25f);
             ConsoleCapture capture;
             // Each call is its own statement: the operands of + are evaluated in no set order,
             // and the log must be read after both.
             const std::string first = Info(Calls::GetCurrentAnimatorStateInfo(t.Managed(), 0));
             // The controller has one layer, so index 1 is out of range: the record comes back
             // zeroed and one message is logged.
             const std::string second = Info(Calls::GetCurrentAnimatorStateInfo(t.Managed(), 1));
             return first + " | " + second + " [" + Logged(capture) + "]";
         },
         std::to_string(Hash("idle")) + " " + std::to_string(Hash("Base Layer.idle")) +
             " 0.250000 1.000000 0 1 | 0 0 0.000000 0.000000 0 0 [Invalid Layer Index;]"},
        {"Play on layer -1 finds the state's layer; the next update plays it",
         [](AnimatorCalls& t) {
             Calls::Play(t.Managed(), Hash("walk"), -1, 0.5f);
             // Play only files a request, which takes effect in this update. Zero elapsed time
             // keeps the normalized time at exactly the 0.5 asked for.
             Calls::Update(t.Managed(), 0.0f);
             const KE::AnimatorStateInfo info = Calls::GetCurrentAnimatorStateInfo(t.Managed(), 0);
             return std::to_string(info.m_Name == Hash("walk")) + " " + std::to_string(info.m_NormalizedTime);
         },
         "1 0.500000"},
        {"a cross-fade from minus infinity into the playing state changes nothing; into another it blends",
         [](AnimatorCalls& t) {
             Calls::CrossFade(t.Managed(), Hash("idle"), 0.5f, 0, kMinusInfinity);
             Calls::Update(t.Managed(), 0.1f);
             const bool first = Calls::IsInTransition(t.Managed(), 0);
             Calls::CrossFade(t.Managed(), Hash("walk"), 0.5f, 0, kMinusInfinity);
             // The step of 0.1 is shorter than the fade of 0.5, so the transition is still running
             // when it is queried.
             Calls::Update(t.Managed(), 0.1f);
             return std::to_string(first) + std::to_string(Calls::IsInTransition(t.Managed(), 0));
         },
         "01"},
        {"layer weight, speed and the controller",
         [](AnimatorCalls& t) {
             ConsoleCapture capture;
             // Layer 1 does not exist: this call accounts for the single logged message, and the
             // weight of layer 0 comes from the next call alone.
             Calls::SetLayerWeight(t.Managed(), 1, 0.5f);
             Calls::SetLayerWeight(t.Managed(), 0, 0.25f);
             Calls::set_speed(t.Managed(), -2.0f);
             const bool controller = ScriptingObjectToObject<RuntimeAnimatorController>(Calls::get_runtimeAnimatorController(t.Managed())) == t.m_Controller;
             return std::to_string(t.m_Animator->GetEvaluationData().m_AvatarMemory->m_ControllerMemory->m_LayerWeights[0]) + " " +
                    std::to_string(t.m_Animator->GetSpeed()) + " " + std::to_string(controller) + " [" + Logged(capture) + "]";
         },
         "0.250000 -2.000000 1 [Invalid Layer Index;]"},
        {"a clip by its instance identifier; 0 is none",
         [](AnimatorCalls& t) {
             // The identifier is turned into a managed object and back, and must lead to the very
             // same native clip.
             TalvexObject* clip = TalvexICall::KyrelEngine_AnimationInfo::ClipInstanceToScriptingObject(t.m_Clip->GetInstanceID());
             return std::to_string(ScriptingObjectToObject<AnimationClip>(clip) == t.m_Clip) + " " +
                    std::to_string(TalvexICall::KyrelEngine_AnimationInfo::ClipInstanceToScriptingObject(0) == nullptr);
         },
         "1 1"},
        {"without a controller the animator has no records: requests do nothing",
         [](AnimatorCalls& t) {
             t.m_Animator->SetRuntimeAnimatorController(nullptr);
             t.m_Animator->CreateBindings();
             // Starts after the rebinding, so only messages from the requests themselves would
             // count. Layer 0 gives zeros here without the invalid layer message.
             ConsoleCapture capture;
             Calls::Play(t.Managed(), Hash("walk"), -1, 0.0f);
             Calls::SetFloatString(t.Managed(), TalvexStringNew("speed"), 1.0f);
             const std::string info = Info(Calls::GetCurrentAnimatorStateInfo(t.Managed(), 0));
             const bool none = Calls::get_runtimeAnimatorController(t.Managed()) == nullptr;
             return info + " " + std::to_string(none) + " [" + Logged(capture) + "]";
         },
         "0 0 0.000000 0.000000 0 0 1 []"},
        {"a destroyed animator raises the null-reference exception",
         [](AnimatorCalls& t) {
             // The managed object is fetched while the animator still exists, since Managed()
             // converts from the native pointer.
             TalvexObject* managed = t.Managed();
             DestroyObjectChecked(t.m_Animator);
             std::string raised = liveengine::RaisedBy([&] { Calls::SetFloatString(managed, TalvexStringNew("speed"), 1.0f); });
             // Keeps the exception's type name and drops the message after the colon. The second
             // text is cut to the same length, 22 characters for "NullReferenceException".
             raised = raised.substr(0, raised.find(':'));
             return raised + " " + liveengine::RaisedBy([&] { Calls::IsInTransition(managed, 0); }).substr(0, raised.size());
         },
         "NullReferenceException NullReferenceException"},
    };
    for (const Case& c : cases)
    {
        // The framework has already run SetUp before the test body, so each round first discards
        // the existing objects and then builds new ones. Parameters, speed or a destroyed animator
        // therefore never carry over, and the framework's own TearDown clears up after the last
        // case.
        TearDown();
        SetUp();
        EXPECT_EQ(c.expected, c.run(*this)) << c.what;
    }
}
} // namespace
