/*
 * Runs script tests against a live engine. SetUp empties the recorded events and exceptions and
 * routes script exceptions into s_Exceptions; a test then builds objects with MakeGameObject and
 * AddScript and steps them with RunFrames, whose frame markers land in the same Events list as the
 * scripts' own notes. TearDown destroys what was made and unhooks the dispatch.
 */
#include "tests/Runtime/Talvex/Scripts/ScriptsFixture.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "tests/Runtime/Talvex/Scripts/TestScripts.h"
#include "tests/support/LiveEngine.h"

namespace scripttest
{
namespace
{
// Counts on for the whole process and is not reset by SetUp: if the first test runs 2 frames, the
// next one's first marker is "frame 3".
int s_Frame = 0;
std::vector<ExceptionEntry> s_Exceptions;

void RecordException(const char* message, const std::string&, const std::string&, int, const char*, int, int, int instanceID)
{
    s_Exceptions.push_back(ExceptionEntry{message, instanceID});
}

::testing::Environment* const s_Unload = ::testing::AddGlobalTestEnvironment(new liveengine::Environment);
} // namespace

void LiveScripts::SetUpTestSuite()
{
    liveengine::Start();
}

void LiveScripts::SetUp()
{
    std::string startText;
    ASSERT_TRUE(liveengine::Start(&startText)) << startText;
    Events().clear();
    Switches() = LifeCycleSwitches();
    s_Exceptions.clear();
    SetScriptExceptionDispatch(&RecordException);
}

void LiveScripts::TearDown()
{
    // MakeGameObject fills made and madeIDs in step, so one index fits both.
    for (size_t i = 0; i < made.size(); ++i)
    {
        // Kept by instance ID: a test may have destroyed it already.
        if (Object* object = FindObjectById(madeIDs[i]))
            DestroyObjectChecked(object);
    }
    made.clear();
    madeIDs.clear();
    SetScriptExceptionDispatch(nullptr);
}

GameObject& LiveScripts::MakeGameObject(const char* name, bool active)
{
    GameObject* gameObject = CreateGameObjectWithComponents(name, active, 0, "Transform", nullptr);
    made.push_back(gameObject);
    madeIDs.push_back(gameObject->GetInstanceID());
    return *gameObject;
}

TalvexBehaviour* LiveScripts::AddScript(GameObject& gameObject, ScriptingClassPtr klass)
{
    // The error text is dropped here; a null component stays null through the cast.
    EngineString error;
    Component* component = AddComponentToGameObject(gameObject, kClassID_TalvexBehaviour, klass, &error);
    return static_cast<TalvexBehaviour*>(component);
}

void LiveScripts::RunFrames(int count)
{
    for (int i = 0; i < count; ++i)
    {
        Note("frame " + std::to_string(++s_Frame));
        liveengine::RunFrames(1);
    }
}

std::vector<ExceptionEntry>& LiveScripts::Exceptions()
{
    return s_Exceptions;
}

ScriptingClassPtr TestClass(const char* name)
{
    return FindScriptingClass("Assembly-CSharp.dll", "Tests", name);
}
} // namespace scripttest
