// The Animator wrappers over recording doubles of the animator module's calls, the name hash
// being the engine's own: names hashed on the managed side, the records' name tests and the
// clip look-up of AnimationInfo.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Runtime/Meshes/RendererAnimationBindings.h"
#include "scripting/engine/Animator.h"
#include "tests/support/InternalCallDoubles.h"
#include "tests/support/LiveEngine.h"

namespace animatorwrappertest
{
namespace KE = KyrelEngine;

// The doubles are plain functions without a fixture to write to, so they share this log. It
// outlives a single test, so SetUp empties it, and its entries stand in the order the calls were
// made.
std::vector<std::string>& Calls()
{
    static std::vector<std::string> s_Calls;
    return s_Calls;
}
// Counts calls of the StringToHash double only. Hashes that a test works out through EngineHash
// directly are left out, so the count shows how often the wrappers themselves asked for one.
int g_Hashes = 0;

// The expected hash of a name: the CRC of its bytes, with the empty name fixed at 0. The cast
// keeps all 32 bits, so a CRC with its top bit set comes out negative. The name must not be null,
// as its first character is read at once.
int32_t EngineHash(const char* name)
{
    return name[0] == '\0' ? 0 : int32_t(AnimationBindingCRC32(name));
}
int32_t StringToHash(TalvexString* name)
{
    // Counted before the null test, so a null name is a counted call too.
    ++g_Hashes;
    return name == nullptr ? 0 : EngineHash(TalvexStringToUtf8(name).c_str());
}
void Play(TalvexObject*, int32_t hash, int32_t layer, float time)
{
    Calls().push_back("Play " + std::to_string(hash) + " " + std::to_string(layer) + " " + std::to_string(time));
}
void CrossFade(TalvexObject*, int32_t hash, float duration, int32_t layer, float time)
{
    // The text std::to_string gives for an infinity may differ between C libraries, so negative
    // infinity is spelled out here to keep the expected string fixed.
    Calls().push_back("CrossFade " + std::to_string(hash) + " " + std::to_string(duration) + " " + std::to_string(layer) + " " +
                      (std::isinf(time) && time < 0.0f ? std::string("-inf") : std::to_string(time)));
}
void SetFloatString(TalvexObject*, TalvexString* name, float value)
{
    Calls().push_back("SetFloatString " + TalvexStringToUtf8(name) + " " + std::to_string(value));
}
float GetFloatString(TalvexObject*, TalvexString* name)
{
    Calls().push_back("GetFloatString " + TalvexStringToUtf8(name));
    // A value that a float holds exactly, so the test can compare the wrapper's result with
    // EXPECT_EQ.
    return 0.5f;
}
// Gives null whatever the ID, so only the log tells whether the call was made.
TalvexObject* ClipOf(int32_t instanceID)
{
    Calls().push_back("ClipInstanceToScriptingObject " + std::to_string(instanceID));
    return nullptr;
}

class AnimatorWrappers : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { liveengine::Start(); }
    void SetUp() override
    {
        std::string text;
        // A failed start ends SetUp here with its reason, and gtest then skips the test body, so
        // no test runs against a player that is not there.
        ASSERT_TRUE(liveengine::Start(&text)) << text;
        Calls().clear();
        g_Hashes = 0;
        m_Doubles.Install<"KyrelEngine.Animator::StringToHash">(&StringToHash);
        m_Doubles.Install<"KyrelEngine.Animator::Play">(&Play);
        m_Doubles.Install<"KyrelEngine.Animator::CrossFade">(&CrossFade);
        m_Doubles.Install<"KyrelEngine.Animator::SetFloatString">(&SetFloatString);
        m_Doubles.Install<"KyrelEngine.Animator::GetFloatString">(&GetFloatString);
        m_Doubles.Install<"KyrelEngine.AnimationInfo::ClipInstanceToScriptingObject">(&ClipOf);
        // A bare managed object without a game object is enough, because the doubles ignore their
        // object argument.
        m_Animator = TalvexNew<KE::Animator>(TalvexClassOf<KE::Animator>());
    }
    InternalCallDoubles m_Doubles;
    KE::Animator* m_Animator = nullptr;
};

TEST_F(AnimatorWrappers, NamesHashAsTheEngineStoresThem)
{
    EXPECT_EQ(0, KE::Animator_StringToHash(TalvexStringNew("")));
    // Null and the empty string share the hash 0.
    EXPECT_EQ(0, KE::Animator_StringToHash(nullptr));
    EXPECT_EQ(EngineHash("Base Layer.Idle"), KE::Animator_StringToHash(TalvexStringNew("Base Layer.Idle")));
    EXPECT_NE(KE::Animator_StringToHash(TalvexStringNew("Idle")), KE::Animator_StringToHash(TalvexStringNew("Run")));
}

TEST_F(AnimatorWrappers, TheStateRecordKnowsItsShortNameAndFullPathByHash)
{
    // The first two hashes are the short name and the full path, and the fifth is the tag. The two
    // floats play no part in what is checked here.
    KE::AnimatorStateInfo state{EngineHash("Idle"), EngineHash("Base Layer.Idle"), 1.5f, 2.0f, EngineHash("Calm"), 0};
    EXPECT_TRUE(KE::AnimatorStateInfo_IsName(&state, TalvexStringNew("Idle")));
    EXPECT_TRUE(KE::AnimatorStateInfo_IsName(&state, TalvexStringNew("Base Layer.Idle")));
    EXPECT_FALSE(KE::AnimatorStateInfo_IsName(&state, TalvexStringNew("Run")));
    // The tag's hash does not count as a name, although it sits in the same record.
    EXPECT_FALSE(KE::AnimatorStateInfo_IsName(&state, TalvexStringNew("Calm")));
    EXPECT_TRUE(KE::AnimatorStateInfo_IsTag(&state, TalvexStringNew("Calm")));
    EXPECT_EQ(EngineHash("Base Layer.Idle"), KE::AnimatorStateInfo_get_nameHash(&state));
    // Four IsName calls and one IsTag call make five. A name is hashed once even though it may
    // match either of two fields, and get_nameHash only reads the stored full path.
    EXPECT_EQ(5, g_Hashes);   // every comparison hashed through the one call

    // Any non-zero value means looping: -1 and 2 rule out a comparison with 1 or a test for
    // positive numbers.
    for (const auto& c : {std::pair{0, false}, std::pair{1, true}, std::pair{-1, true}, std::pair{2, true}})
    {
        state.m_Loop = c.first;
        EXPECT_EQ(c.second, KE::AnimatorStateInfo_get_loop(&state)) << c.first;
    }

    KE::AnimatorTransitionInfo transition{EngineHash("Idle -> Run"), EngineHash("dash"), 0.25f};
    EXPECT_TRUE(KE::AnimatorTransitionInfo_IsName(&transition, TalvexStringNew("Idle -> Run")));
    EXPECT_FALSE(KE::AnimatorTransitionInfo_IsName(&transition, TalvexStringNew("dash")));
    EXPECT_TRUE(KE::AnimatorTransitionInfo_IsUserName(&transition, TalvexStringNew("dash")));
}

TEST_F(AnimatorWrappers, AClipOfIDZeroIsNullWithoutAskingTheEngine)
{
    KE::AnimationInfo none{0, 1.0f};
    EXPECT_EQ(nullptr, KE::AnimationInfo_get_clip(&none));
    // The double returns null as well, so the null result alone would prove nothing. The empty log
    // shows that the ID 0 was answered without a call.
    EXPECT_TRUE(Calls().empty());
    KE::AnimationInfo some{12, 0.5f};
    KE::AnimationInfo_get_clip(&some);
    EXPECT_EQ(std::vector<std::string>{"ClipInstanceToScriptingObject 12"}, Calls());
}

TEST_F(AnimatorWrappers, StringOverloadsHashHereAndParametersGoByName)
{
    TalvexString* idle = TalvexStringNew("Idle");
    const std::string hash = std::to_string(EngineHash("Idle"));
    KE::Animator_Play(m_Animator, idle, 0, 0.5f);
    // The overload taking a hash has to leave the same log line as the string overload before it.
    KE::Animator_Play(m_Animator, EngineHash("Idle"), 0, 0.5f);
    // The short form fills in layer -1 and a time of negative infinity. The longer call after it
    // passes 1 and 0 through unchanged.
    KE::Animator_CrossFade(m_Animator, idle, 0.25f);
    KE::Animator_CrossFade(m_Animator, idle, 0.25f, 1, 0.0f);
    KE::Animator_SetFloat(m_Animator, TalvexStringNew("Speed"), 2.0f);
    EXPECT_EQ(0.5f, KE::Animator_GetFloat(m_Animator, TalvexStringNew("Speed")));
    // The numbers are formatted with std::to_string just as in the doubles, so 0.25 reads
    // "0.250000" on both sides. The parameter calls carry the name "Speed" itself and no hash.
    const std::vector<std::string> expected = {
        "Play " + hash + " 0 " + std::to_string(0.5f),
        "Play " + hash + " 0 " + std::to_string(0.5f),
        "CrossFade " + hash + " " + std::to_string(0.25f) + " -1 -inf",
        "CrossFade " + hash + " " + std::to_string(0.25f) + " 1 " + std::to_string(0.0f),
        "SetFloatString Speed " + std::to_string(2.0f),
        "GetFloatString Speed",
    };
    EXPECT_EQ(expected, Calls());
}
} // namespace animatorwrappertest
