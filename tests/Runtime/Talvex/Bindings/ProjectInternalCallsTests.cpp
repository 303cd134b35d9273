// The internal-call binding: the checked-in list of names, what start-up registers from it,
// name lookup with and without the argument list, and calls to names nobody registered.
#include <gtest/gtest.h>
#include <iostream>
#include <set>
#include <string>
#include <vector>
#include "Runtime/Talvex/Bindings/ProjectInternalCalls.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/ObjectModel.h"
#include "talvex/TalvexRuntime.h"
#include "talvex/calls/KyrelEngineCameraCalls.h"
#include "talvex/calls/KyrelEngineCoreCalls.h"
#include "talvex/calls/KyrelEngineMathsCalls.h"
#include "talvex/calls/KyrelEngineServicesCalls.h"
#include "tests/support/LiveEngine.h"

#define BINDING_TEST_UNBUILT_CALLS(CALL) CALL(Tests_Unbuilt, "KyrelEngine.Unbuilt", Missing, int32_t, (int32_t))
BINDING_TEST_UNBUILT_CALLS(TALVEX_ICALL_CALLER)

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

#define BINDING_TEST_NAME(ClassToken, className, Method, R, Parameters) className "::" #Method,
// Every call the engine implements so far, from the definition lists.
const char* const kImplemented[] = {
    KYRELENGINE_OBJECT_INTERNAL_CALLS(BINDING_TEST_NAME) KYRELENGINE_COMPONENT_INTERNAL_CALLS(BINDING_TEST_NAME)
    KYRELENGINE_GAMEOBJECT_INTERNAL_CALLS(BINDING_TEST_NAME) KYRELENGINE_TRANSFORM_INTERNAL_CALLS(BINDING_TEST_NAME)
    KYRELENGINE_BEHAVIOUR_INTERNAL_CALLS(BINDING_TEST_NAME) KYRELENGINE_TALVEXBEHAVIOUR_INTERNAL_CALLS(BINDING_TEST_NAME)
    KYRELENGINE_COROUTINE_INTERNAL_CALLS(BINDING_TEST_NAME) KYRELENGINE_VECTOR3_INTERNAL_CALLS(BINDING_TEST_NAME)
    KYRELENGINE_QUATERNION_INTERNAL_CALLS(BINDING_TEST_NAME) KYRELENGINE_MATRIX4X4_INTERNAL_CALLS(BINDING_TEST_NAME)
    KYRELENGINE_BOUNDS_INTERNAL_CALLS(BINDING_TEST_NAME) KYRELENGINE_MATHF_INTERNAL_CALLS(BINDING_TEST_NAME)
    KYRELENGINE_TIME_DELTA_INTERNAL_CALLS(BINDING_TEST_NAME) KYRELENGINE_APPLICATION_INTERNAL_CALLS(BINDING_TEST_NAME)
    KYRELENGINE_DEBUG_INTERNAL_CALLS(BINDING_TEST_NAME) KYRELENGINE_DISPLAY_INTERNAL_CALLS(BINDING_TEST_NAME)
    KYRELENGINE_TIME_INTERNAL_CALLS(BINDING_TEST_NAME) KYRELENGINE_RANDOM_INTERNAL_CALLS(BINDING_TEST_NAME)
    KYRELENGINE_PLAYERPREFS_INTERNAL_CALLS(BINDING_TEST_NAME) KYRELENGINE_LAYERMASK_INTERNAL_CALLS(BINDING_TEST_NAME)
    KYRELENGINE_TEXTASSET_INTERNAL_CALLS(BINDING_TEST_NAME) KYRELENGINE_SYSTEMINFO_INTERNAL_CALLS(BINDING_TEST_NAME)
    KYRELENGINE_SMALLSERVICES_INTERNAL_CALLS(BINDING_TEST_NAME) KYRELENGINE_SCRIPTABLEOBJECT_INTERNAL_CALLS(BINDING_TEST_NAME)
    KYRELENGINE_RESOURCES_INTERNAL_CALLS(BINDING_TEST_NAME) KYRELENGINE_WWW_INTERNAL_CALLS(BINDING_TEST_NAME)
    KYRELENGINE_ASSETBUNDLE_INTERNAL_CALLS(BINDING_TEST_NAME)
    KYRELENGINE_CAMERA_INTERNAL_CALLS(BINDING_TEST_NAME) KYRELENGINE_RENDERER_INTERNAL_CALLS(BINDING_TEST_NAME)
    KYRELENGINE_SHADER_INTERNAL_CALLS(BINDING_TEST_NAME)
    KYRELENGINE_TEXTURE3D_INTERNAL_CALLS(BINDING_TEST_NAME) KYRELENGINE_COMPUTEBUFFER_INTERNAL_CALLS(BINDING_TEST_NAME)
    KYRELENGINE_TALVEXBEHAVIOUR_CTOR_NAME,
};

TEST_F(InternalCallBinding, TheListHoldsEachNameOnceAndEveryImplementedCall)
{
    size_t count = 0;
    const char* const* names = GetProjectInternalCallNames(count);
    ASSERT_EQ(count, 826u);
    std::set<std::string> listed;
    for (size_t i = 0; i < count; ++i)
    {
        EXPECT_EQ(std::string(names[i]).find('('), std::string::npos) << names[i];
        EXPECT_TRUE(listed.insert(names[i]).second) << "listed twice: " << names[i];
    }
    for (const char* name : kImplemented)
    {
        EXPECT_EQ(listed.count(name), 1u) << "implemented but not listed: " << name;
        EXPECT_NE(TalvexLookupInternalCall(name), nullptr) << "listed and implemented but not registered: " << name;
    }

    const std::vector<std::string> pending = GetPendingProjectInternalCalls();
    EXPECT_LE(pending.size(), count - std::size(kImplemented));
    std::cout << pending.size() << " of " << count << " internal calls wait for their areas:\n";
    for (const std::string& name : pending)
        std::cout << "  " << name << "\n";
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
    DestroyCall::slot.function = nullptr;
    KyrelEngine::Object_Destroy(nullptr);
    const void* filled = DestroyCall::slot.function;
    EXPECT_EQ(filled, TalvexLookupInternalCall("KyrelEngine.Object::Destroy"));
    DestroyCall::slot.function = nullptr;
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
