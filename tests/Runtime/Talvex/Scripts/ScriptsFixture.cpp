#include "tests/Runtime/Talvex/Scripts/ScriptsFixture.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "talvex/TalvexMetadata.h"
#include "talvex/TalvexRuntime.h"
#include "tests/Runtime/Talvex/Scripts/TestScripts.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/LevelUnload.h"

namespace scripttest
{
namespace
{
bool s_Started = false;
std::string s_StartText;
double s_Clock = 0.0;
int s_Frame = 0;
std::vector<ExceptionEntry> s_Exceptions;

const double kFrameStep = 0.02;

double FixedClock()
{
    return s_Clock;
}

void RecordException(const char* message, const std::string&, const std::string&, int, const char*, int, int, int instanceID)
{
    s_Exceptions.push_back(ExceptionEntry{message, instanceID});
}

// The level and the objects the tests leave are unloaded at the end, and the job scheduler's
// workers are stopped, so no thread of the player outlives the program's own clean-up.
class UnloadScriptLevelEnvironment : public ::testing::Environment
{
    void TearDown() override
    {
        if (!s_Started)
            return;
        UnloadLevelObjects();
        DestroyJobScheduler();
    }
};
::testing::Environment* const s_Unload = ::testing::AddGlobalTestEnvironment(new UnloadScriptLevelEnvironment);
} // namespace

void LiveScripts::SetUpTestSuite()
{
    static bool once = false;
    if (once)
        return;
    once = true;
    ConsoleCapture capture;
    const char* const arguments[] = {""};
    InitializeScriptingRuntime("Data", "Data", 1, arguments);
    s_Started = PlayerInitEngineNoGraphics("Data", ".") && PlayerInitEngineGraphics();
    if (s_Started)
    {
        GetTimeManager().SetClock(&FixedClock);
        GetTimeManager().SetFixedDeltaTime(float(kFrameStep));
        PlayerLoadFirstLevel();
    }
    s_StartText = capture.Text();
}

void LiveScripts::SetUp()
{
    ASSERT_TRUE(s_Started) << s_StartText;
    Events().clear();
    Switches() = LifeCycleSwitches();
    s_Exceptions.clear();
    SetScriptExceptionDispatch(&RecordException);
}

void LiveScripts::TearDown()
{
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
    EngineString error;
    Component* component = AddComponentToGameObject(gameObject, kClassID_TalvexBehaviour, klass, &error);
    return static_cast<TalvexBehaviour*>(component);
}

void LiveScripts::RunFrames(int count)
{
    for (int i = 0; i < count; ++i)
    {
        Note("frame " + std::to_string(++s_Frame));
        s_Clock += kFrameStep;
        PlayerLoop();
    }
}

std::vector<ExceptionEntry>& LiveScripts::Exceptions()
{
    return s_Exceptions;
}

std::string RaisedBy(const std::function<void()>& function)
{
    try
    {
        function();
    }
    catch (const TalvexExceptionWrapper& wrapper)
    {
        TalvexObject* exception = wrapper.GetException();
        return std::string(TalvexClassGetName(TalvexObjectGetClass(exception))) + ": " + TalvexExceptionGetMessage(exception);
    }
    return std::string();
}

ScriptingClassPtr TestClass(const char* name)
{
    return FindScriptingClass("Assembly-CSharp.dll", "Tests", name);
}
} // namespace scripttest
