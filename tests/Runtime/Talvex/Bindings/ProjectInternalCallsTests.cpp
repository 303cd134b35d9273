// The internal-call binding: the start-up registration and check derived from the definition
// lists, a call added by its declaration and its body alone, name lookup with and without the
// argument list, and calls to names nobody registered.
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Talvex/Bindings/ProjectInternalCalls.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/ObjectModel.h"
#include "talvex/TalvexRuntime.h"
#include "talvex/calls/TalvexCallLists.h"
#include "tests/support/LiveEngine.h"

#define BINDING_TEST_UNBUILT_CALLS(CALL) CALL(Tests_Unbuilt, "KyrelEngine.Unbuilt", Missing, int32_t, (int32_t))
BINDING_TEST_UNBUILT_CALLS(TALVEX_ICALL_CALLER)

// A script-facing property added as an area adds one: its declaration ...
#define BINDING_TEST_GAUGE_INTERNAL_CALLS(CALL) \
    CALL(Tests_Gauge, "KyrelEngine.Tests.Gauge", get_level, int32_t, (TalvexObject*), Gauge) \
    CALL(Tests_Gauge, "KyrelEngine.Tests.Gauge", get_limit, float, (), Gauge)
TALVEX_ICALL_DECLARE(BINDING_TEST_GAUGE_INTERNAL_CALLS)

// ... and its native body.
int32_t Tests_Gauge_get_level(TalvexObject* self)
{
    return self == nullptr ? -1 : 7;
}
float Tests_Gauge_get_limit()
{
    return 2.5f;
}
TALVEX_ICALL_BIND(BINDING_TEST_GAUGE_INTERNAL_CALLS)

// The script class's plain forwards come from the same list.
namespace bindingtest
{
struct Gauge : TalvexObject
{
};
BINDING_TEST_GAUGE_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
} // namespace bindingtest

namespace
{
::testing::Environment* const s_LiveEngine = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);

class InternalCallBinding : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { liveengine::Start(); }
    void SetUp() override
    {
        std::string text;
        ASSERT_TRUE(liveengine::Start(&text)) << text;
    }
};

// Every declared call of this program (the whole engine, the host and the fixtures above) has
// exactly one native body, and start-up registered each under its declared name.
TEST_F(InternalCallBinding, EveryDeclaredCallHasOneBodyAndIsRegistered)
{
    for (const std::string& problem : FindInternalCallListProblems())
        ADD_FAILURE() << problem;
    std::set<std::string> declared;
    for (const TalvexCallListRecord* record = TalvexDeclaredCallLists(); record != nullptr; record = record->next)
    {
        for (size_t i = 0; i < record->count; ++i)
        {
            const char* name = record->entries[i].name;
            EXPECT_EQ(std::string(name).find('('), std::string::npos) << name;
            EXPECT_TRUE(declared.insert(name).second) << "declared twice: " << name;
            EXPECT_NE(TalvexLookupInternalCall(name), nullptr) << "declared and bound but not registered: " << name;
        }
    }
    // Lists of every kind of area are among them: core, maths, an area's own, the host's.
    for (const char* name : {"KyrelEngine.Transform::INTERNAL_get_position", "KyrelEngine.Vector3::INTERNAL_CALL_Slerp",
                             "KyrelEngine.Camera::get_fieldOfView", "KyrelEngine.TouchScreenKeyboard::get_text",
                             "KyrelEngine.TalvexBehaviour::.ctor", "KyrelEngine.Tests.Gauge::get_level",
                             "KyrelEngine.Canvas::get_renderMode", "KyrelEngine.RectTransformUtility::PixelAdjustRect"})
        EXPECT_EQ(declared.count(name), 1u) << name;
}

TEST_F(InternalCallBinding, APropertyFromItsDeclarationAndBodyAloneIsCallable)
{
    EXPECT_EQ(TalvexLookupInternalCall("KyrelEngine.Tests.Gauge::get_level"), reinterpret_cast<const void*>(&Tests_Gauge_get_level));
    EXPECT_EQ(-1, TalvexICall::Tests_Gauge::get_level(nullptr));
    EXPECT_EQ(-1, bindingtest::Gauge_get_level(nullptr));
    bindingtest::Gauge gauge{};
    EXPECT_EQ(7, bindingtest::Gauge_get_level(&gauge));
    EXPECT_EQ(2.5f, bindingtest::Gauge_get_limit());
}

// The check over lists made by hand: each kind of mismatch is named with its call.
TEST(InternalCallListCheck, NamesEachMismatch)
{
    const TalvexCallListEntry declaredEntries[] = {{"Game.Door::Open", nullptr}, {"Game.Door::get_locked", nullptr}, {"Game.Door::Close", nullptr}};
    const TalvexCallListEntry otherDeclared[] = {{"Game.Door::Close", nullptr}};
    const TalvexCallListEntry bodies[] = {{"Game.Door::Open", nullptr}, {"Game.Door::Close", nullptr}, {"Game.Door::Slam", nullptr}};
    const TalvexCallListEntry moreBodies[] = {{"Game.Door::Open", nullptr}};
    const TalvexCallListRecord other{"OTHER_DOOR_CALLS", otherDeclared, 1, nullptr};
    const TalvexCallListRecord declared{"GAME_DOOR_CALLS", declaredEntries, 3, &other};
    const TalvexCallListRecord moreBound{"MORE_DOOR_BODIES", moreBodies, 1, nullptr};
    const TalvexCallListRecord bound{"GAME_DOOR_CALLS", bodies, 3, &moreBound};

    const std::vector<std::string> problems = FindInternalCallListProblems(&declared, &bound);
    const std::vector<std::string> expected = {
        "internal call Game.Door::Close is declared by more than one list: GAME_DOOR_CALLS, OTHER_DOOR_CALLS",
        "internal call Game.Door::Open has more than one native body: GAME_DOOR_CALLS, MORE_DOOR_BODIES",
        "internal call Game.Door::Slam is bound but no definition list declares it (bound by GAME_DOOR_CALLS)",
        "internal call Game.Door::get_locked is declared (GAME_DOOR_CALLS) but no area binds a native body",
    };
    EXPECT_EQ(problems, expected);
    EXPECT_TRUE(FindInternalCallListProblems(&other, &moreBound).size() == 2u);
    EXPECT_TRUE(FindInternalCallListProblems(nullptr, nullptr).empty());
}

TEST_F(InternalCallBinding, SignatureLookupFallsBackToTheBareName)
{
    const void* bare = TalvexLookupInternalCall("KyrelEngine.Transform::INTERNAL_get_position");
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(TalvexLookupInternalCall("KyrelEngine.Transform::INTERNAL_get_position(KyrelEngine.Vector3&)"), bare);
    EXPECT_EQ(TalvexLookupInternalCall("KyrelEngine.Transform::INTERNAL_get_nothing(KyrelEngine.Vector3&)"), nullptr);
}

int32_t FirstRegistration(int32_t) { return 1; }
int32_t SecondRegistration(int32_t) { return 2; }

TEST_F(InternalCallBinding, ALaterRegistrationReplacesTheFunction)
{
    TalvexAddInternalCall("KyrelEngine.Twice::Registered", reinterpret_cast<const void*>(&FirstRegistration));
    TalvexAddInternalCall("KyrelEngine.Twice::Registered", reinterpret_cast<const void*>(&SecondRegistration));
    EXPECT_EQ(TalvexLookupInternalCall("KyrelEngine.Twice::Registered(System.Int32)"), reinterpret_cast<const void*>(&SecondRegistration));
}

TEST_F(InternalCallBinding, BothDestroyOverloadsShareOneSlot)
{
    using DestroyCall = TalvexInternalCall<"KyrelEngine.Object::Destroy", void(TalvexObject*, float)>;
    DestroyCall::Forget();
    KyrelEngine::Object_Destroy(nullptr);
    const void* filled = DestroyCall::slot.function;
    EXPECT_EQ(filled, TalvexLookupInternalCall("KyrelEngine.Object::Destroy"));
    DestroyCall::Forget();
    KyrelEngine::Object_Destroy(nullptr, 2.0f);
    EXPECT_EQ(DestroyCall::slot.function, filled);
}

// What a script's Shader.PropertyToID reaches: null is no property, a name its interned ID.
TEST_F(InternalCallBinding, ShaderPropertyToIDInternsTheScriptsName)
{
    EXPECT_NE(nullptr, TalvexClassGetMethodFromName(TalvexClassOf<KyrelEngine::Shader>(), "PropertyToID", 1));
    EXPECT_EQ(-1, KyrelEngine::Shader_PropertyToID(nullptr));
    const int32_t id = KyrelEngine::Shader_PropertyToID(CreateScriptingString("_BindingTint"));
    EXPECT_EQ(FastPropertyName().Init("_BindingTint"), id);
    EXPECT_EQ(id, KyrelEngine::Shader_PropertyToID(CreateScriptingString("_BindingTint")));
}

// Calling through an empty slot would jump to null; the runtime raises naming the call instead.
TEST_F(InternalCallBinding, AnUnregisteredCallRaisesNamingIt)
{
    const std::string raised = liveengine::RaisedBy([] { TalvexICall::Tests_Unbuilt::Missing(3); });
    EXPECT_EQ(raised.rfind("MissingMethodException: ", 0), 0u) << raised;
    EXPECT_NE(raised.find("KyrelEngine.Unbuilt::Missing"), std::string::npos) << raised;
}
} // namespace
