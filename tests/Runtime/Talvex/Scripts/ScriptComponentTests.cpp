// Script components over the real managed runtime and player loop: the method table of script
// classes, the life cycle of script behaviours, messages and calls by name, coroutines, and the
// core internal calls as compiled scripts reach them.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>
#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Talvex/AsyncOperation.h"
#include "Runtime/Talvex/Coroutine.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Talvex/TalvexScript.h"
#include "Runtime/Persistence/MemoryStream.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/MurmurHash.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "talvex/TalvexFrames.h"
#include "talvex/TalvexRecords.h"
#include "talvex/TalvexRegistration.h"
#include "talvex/corlib/List.h"
#include "talvex/TalvexRuntime.h"
#include "tests/Runtime/Talvex/Scripts/ScriptsFixture.h"
#include "tests/Runtime/Talvex/Scripts/TestScripts.h"
#include "tests/support/ConsoleCapture.h"
#include "tests/support/RecordingScriptSeams.h"
#include "Runtime/Talvex/ScriptingInvocation.h"

namespace scripttest
{
namespace
{
typedef std::vector<std::string> Strings;

// The events from the first "frame <n>" marker on, without the markers and without the
// fixed-step calls (how many fixed steps a frame takes is the time manager's business).
Strings WithoutFrames(const Strings& events)
{
    Strings out;
    for (const std::string& event : events)
    {
        if (event.rfind("frame ", 0) != 0 && event != "FixedUpdate")
            out.push_back(event);
    }
    return out;
}

int Count(const Strings& events, const std::string& event)
{
    return int(std::count(events.begin(), events.end(), event));
}

size_t IndexOf(const Strings& events, const std::string& event)
{
    return size_t(std::find(events.begin(), events.end(), event) - events.begin());
}

TalvexScriptCache* RetainedTable(const char* className)
{
    TalvexScriptCache* cache = BuildScriptMethodTable(TestClass(className), false, nullptr);
    TalvexScriptCache::Retain(cache);
    return cache;
}

TalvexObject* Boxed(int32_t value)
{
    return TalvexValueBox(g_TalvexInt32Class.klass, &value);
}

TalvexObject* Boxed(float value)
{
    return TalvexValueBox(g_TalvexSingleClass.klass, &value);
}

TalvexObject* StartByName(TalvexBehaviour* behaviour, const char* name)
{
    return TalvexICall::KyrelEngine_TalvexBehaviour::StartCoroutine(behaviour->GetInstance(), TalvexStringNew(name), nullptr);
}
} // namespace

// ---- Script classes and the method table -------------------------------------------------------

TEST_F(LiveScripts, MethodTableChecksSignatures)
{
    {
        ConsoleCapture capture;
        TalvexScriptCache* cache = RetainedTable("StartCoroutineScript");
        EXPECT_FALSE(cache->GetMethod(kScriptCoroutineStart).IsNull());
        EXPECT_TRUE(cache->GetMethod(kScriptStart).IsNull());
        EXPECT_EQ("", capture.Text());
        TalvexScriptCache::Release(cache);
    }
    {
        ConsoleCapture capture;
        TalvexScriptCache* cache = RetainedTable("RenderImageTextures");
        EXPECT_FALSE(cache->GetMethod(kScriptOnRenderImage).IsNull()) << "RenderTexture derives from Texture";
        EXPECT_EQ("", capture.Text());
        TalvexScriptCache::Release(cache);
    }
    struct Case
    {
        const char* className;
        int slot;
        const char* text;
    };
    const Case cases[] = {
        {"UpdateCoroutine", kScriptUpdate, "Script error (UpdateCoroutine): Update() can not be a coroutine."},
        {"UpdateWithInt", kScriptUpdate, "Script error (UpdateWithInt): Update() can not take parameters."},
        {"RenderImageOne", kScriptOnRenderImage,
         "Script error (RenderImageOne): OnRenderImage.\nThe function must have exactly 2 parameters.\nThe function will be ignored."},
        // The derived Update(int) hides the base's Update().
        {"DerivedUpdateInt", kScriptUpdate, "Script error (DerivedUpdateInt): Update() can not take parameters."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.className);
        ConsoleCapture capture;
        TalvexScriptCache* cache = RetainedTable(c.className);
        EXPECT_EQ(kScriptKindBehaviour, cache->scriptKind);
        EXPECT_TRUE(cache->GetMethod(c.slot).IsNull());
        EXPECT_TRUE(capture.Contains(c.text)) << capture.Text();
        TalvexScriptCache::Release(cache);
    }
    TalvexScriptCache* base = RetainedTable("BaseUpdater");
    EXPECT_FALSE(base->GetMethod(kScriptUpdate).IsNull());
    TalvexScriptCache::Release(base);

    TalvexScriptCache* plain = RetainedTable("PlainHelper");
    EXPECT_EQ(kScriptKindNotDerived, plain->scriptKind);
    EXPECT_TRUE(plain->methods.empty());
    TalvexScriptCache::Release(plain);
    EXPECT_EQ("The class named 'Unknown' is abstract. The script class can't be abstract!", ScriptClassErrorText(-4, ""));
}

// A script asset's serialized layout: the name, then its own fields, none of the text asset's.
TEST_F(LiveScripts, ScriptAssetTypeTree)
{
    TalvexScript* script = static_cast<TalvexScript*>(CreateObjectByClassId(kClassID_TalvexScript, 0, kMemBaseObject, kCreateObjectDefault));
    TypeTree root;
    TypeTreeBuilder builder(root, 0, script, int32_t(sizeof(TalvexScript)));
    script->BuildObjectTypeTree(builder);
    EXPECT_EQ("TalvexScript", std::string(root.m_Type.c_str()));
    EXPECT_EQ(4, root.m_Version);
    Strings fields;
    for (const TypeTree& child : root.m_Children)
        fields.push_back(std::string(child.m_Name.c_str()) + " " + child.m_Type.c_str() + " " + std::to_string(child.m_MetaFlag & 0x11));
    const Strings expected = {"m_Name string 1",          "m_ExecutionOrder int 16", "m_PropertiesHash unsigned int 16",
                              "m_ClassName string 16",    "m_Namespace string 16",   "m_AssemblyName string 16",
                              "m_IsEditorScript bool 1"};
    EXPECT_EQ(expected, fields);
    DeleteObject(script);
}

// Network handlers and engine-message handlers: parameter counts and types.
TEST_F(LiveScripts, MethodTableChecksHandlerParameters)
{
    ConsoleCapture capture;
    TalvexScriptCache* cache = RetainedTable("Handlers");
    const MessageHandler& messages = GetMessageHandler();
    auto slotOf = [&](const MessageIdentifier& message) { return cache->GetMethod(kScriptMethodCount + messages.GetMessageIdForName(message.messageName)); };
    EXPECT_TRUE(cache->GetMethod(kScriptOnSerializeNetworkView).IsNull());
    EXPECT_TRUE(capture.Contains("Script error(Handlers): OnSerializeNetworkView.\nThe function parameters have to be of type: "
                                 "BitStream and NetworkMessageInfo.\nThe function will be ignored."))
        << capture.Text();
    // System.Object takes any message parameter.
    EXPECT_FALSE(slotOf(kOnLevelWasLoaded).IsNull());
    // A bool message handled with a bool; a string for it, two parameters, or a parameter for a
    // message without one, are refused.
    EXPECT_FALSE(slotOf(kOnApplicationFocus).IsNull());
    EXPECT_TRUE(slotOf(kOnApplicationPause).IsNull());
    EXPECT_TRUE(capture.Contains("Script error: OnApplicationPause\nThis message parameter has to be of type: \nThe message will be ignored."))
        << capture.Text();
    EXPECT_TRUE(slotOf(kOnApplicationQuit).IsNull());
    EXPECT_TRUE(capture.Contains("Script error: OnApplicationQuit\nThe message must have 0 or 1 parameters.\nThe message will be ignored."));
    TalvexScriptCache::Release(cache);

    // The int payload reaches the object parameter boxed.
    GameObject& gameObject = MakeGameObject("Handlers");
    AddScript(gameObject, TestClass("Handlers"));
    gameObject.SendMessageToComponents(kOnLevelWasLoaded, MessagePayload::Int(3));
    EXPECT_EQ((Strings{"level"}), Events());
}

TEST_F(LiveScripts, BehavioursOfOneClassShareOneCacheFreedWithTheLast)
{
    ScriptingManager& manager = GetScriptingManager();
    GameObject& holder = MakeGameObject("Shared");
    TalvexBehaviour* a = AddScript(holder, TestClass("StartOnly"));
    TalvexBehaviour* b = AddScript(holder, TestClass("StartOnly"));
    ASSERT_NE(nullptr, a);
    ASSERT_NE(nullptr, b);
    TalvexScriptCache* cache = a->GetScriptCache();
    EXPECT_EQ(cache, b->GetScriptCache());
    const std::string key = cache->key;
    EXPECT_EQ("Assembly-CSharp:Tests:StartOnly", key);
    EXPECT_EQ(cache, manager.FindScriptCache(key));
    EXPECT_EQ(3, TalvexScriptCache::GetReferenceCount(cache)) << "two behaviours and the registry";

    DestroyObjectChecked(a);
    EXPECT_EQ(cache, manager.FindScriptCache(key));
    DestroyObjectChecked(b);
    EXPECT_EQ(nullptr, manager.FindScriptCache(key));
}

// With no scripting manager (a level read before it exists) nobody holds the reference a cache
// is built with: the first holder takes it, so the last release frees the cache.
TEST_F(LiveScripts, ACacheBuiltWithoutAScriptingManagerGoesWithItsHolders)
{
    ScriptingManager& manager = GetScriptingManager();
    SetManagerByIndex(ManagerContext::kTalvexManager, nullptr);
    TalvexScriptCache* cache = RetainedTable("StartOnly");
    EXPECT_EQ(1, TalvexScriptCache::GetReferenceCount(cache));
    TalvexScriptCache::Retain(cache);
    EXPECT_EQ(2, TalvexScriptCache::GetReferenceCount(cache));
    SetManagerByIndex(ManagerContext::kTalvexManager, &manager);
    // A manager arriving later never takes a reference it was not given.
    TalvexScriptCache::Retain(cache);
    EXPECT_EQ(3, TalvexScriptCache::GetReferenceCount(cache));
    EXPECT_NE(cache, manager.FindScriptCache(cache->key));
    for (int i = 0; i < 3; ++i)
        TalvexScriptCache::Release(cache); // the last frees it: the leak check sees to the rest
}

TEST_F(LiveScripts, ScriptsOfMissingClassesShareTheClassNotFoundCache)
{
    ConsoleCapture quiet;
    TalvexScript* scripts[2];
    const char* names[2] = {"Nowhere", "Elsewhere"};
    for (int i = 0; i < 2; ++i)
    {
        scripts[i] = static_cast<TalvexScript*>(CreateObjectByClassId(kClassID_TalvexScript, 0, kMemBaseObject, kCreateObjectDefault));
        scripts[i]->m_ClassName = names[i];
        scripts[i]->m_AssemblyName = "Assembly-CSharp.dll";
        scripts[i]->ResolveScriptClass();
    }
    EXPECT_EQ(scripts[0]->GetScriptCache(), scripts[1]->GetScriptCache());
    EXPECT_EQ(kScriptKindClassNotFound, scripts[0]->GetScriptKind());
    EXPECT_EQ("ClassNotFound", scripts[0]->GetScriptCache()->key);
    for (TalvexScript* script : scripts)
        DeleteObject(script);
    EXPECT_EQ(nullptr, GetScriptingManager().FindScriptCache("ClassNotFound"));
}

// Two keys of equal hash must not share a cache: the registry is keyed by the whole text.
TEST_F(LiveScripts, KeysOfEqualHashKeepCachesOfTheirOwn)
{
    std::unordered_map<uint32_t, std::string> seen;
    std::string first, second;
    for (int i = 0; second.empty(); ++i)
    {
        const std::string key = "Assembly-CSharp:Tests:C" + std::to_string(i);
        const uint32_t hash = MurmurHash2A(key.data(), uint32_t(key.size()), 0xD00DD00D);
        auto found = seen.emplace(hash, key);
        if (!found.second)
        {
            first = found.first->second;
            second = key;
        }
    }
    ScriptingManager& manager = GetScriptingManager();
    TalvexScriptCache* a = new TalvexScriptCache();
    a->key = first;
    manager.RegisterScriptCache(a);
    EXPECT_EQ(a, manager.FindScriptCache(first));
    EXPECT_EQ(nullptr, manager.FindScriptCache(second)) << first << " and " << second << " hash alike";
    TalvexScriptCache* b = new TalvexScriptCache();
    b->key = second;
    manager.RegisterScriptCache(b);
    EXPECT_EQ(b, manager.FindScriptCache(second));
    EXPECT_EQ(a, manager.FindScriptCache(first));
    // Only the registry holds them: each release lets go of its own entry only.
    manager.ReleaseScriptCache(a);
    EXPECT_EQ(nullptr, manager.FindScriptCache(first));
    EXPECT_EQ(b, manager.FindScriptCache(second));
    manager.ReleaseScriptCache(b);
    EXPECT_EQ(nullptr, manager.FindScriptCache(second));
}

// ---- Life cycle ----------------------------------------------------------------------------------

TEST_F(LiveScripts, LifeCycleRunsInOrder)
{
    GameObject& gameObject = MakeGameObject("Life");
    ASSERT_NE(nullptr, AddScript(gameObject, TestClass("LifeCycle")));
    RunFrames(3);
    gameObject.SetActive(false);
    DestroyObjectChecked(&gameObject);
    const Strings expected = {"Awake", "OnEnable", "Main", "Start", "Update", "LateUpdate", "Update", "LateUpdate",
                              "Update", "LateUpdate", "OnDisable", "OnDestroy"};
    EXPECT_EQ(expected, WithoutFrames(Events()));
    // The fixed steps of a frame (how many the clock gives) come after Main and Start and
    // before the frame's Update.
    const Strings& events = Events();
    ASSERT_LT(IndexOf(events, "FixedUpdate"), events.size());
    EXPECT_LT(IndexOf(events, "Start"), IndexOf(events, "FixedUpdate"));
    bool updatedThisFrame = false;
    for (const std::string& event : events)
    {
        if (event.rfind("frame ", 0) == 0)
            updatedThisFrame = false;
        else if (event == "Update")
            updatedThisFrame = true;
        else if (event == "FixedUpdate")
        {
            EXPECT_FALSE(updatedThisFrame);
        }
    }
}

TEST_F(LiveScripts, StartWithoutUpdateRunsAtTheNextPass)
{
    GameObject& gameObject = MakeGameObject("StartOnly");
    ASSERT_NE(nullptr, AddScript(gameObject, TestClass("StartOnly")));
    EXPECT_TRUE(Events().empty());
    RunFrames(1);
    EXPECT_EQ((Strings{"frame " + Events()[0].substr(6), "Main", "Start"}), Events());
}

TEST_F(LiveScripts, AwakeThatDestroysOrDisablesGetsNoOnEnableOrStart)
{
    for (int variant = 0; variant < 2; ++variant)
    {
        SCOPED_TRACE(variant == 0 ? "destroy" : "disable");
        Events().clear();
        Switches() = LifeCycleSwitches();
        Switches().destroyInAwake = variant == 0;
        Switches().disableInAwake = variant == 1;
        GameObject& gameObject = MakeGameObject("Short");
        TalvexBehaviour* behaviour = AddScript(gameObject, TestClass("LifeCycle"));
        if (variant == 0)
            EXPECT_EQ(nullptr, behaviour);
        else
            EXPECT_FALSE(behaviour->GetEnabled());
        RunFrames(2);
        const Strings events = WithoutFrames(Events());
        EXPECT_EQ(1, Count(events, "Awake"));
        EXPECT_EQ(0, Count(events, "OnEnable"));
        EXPECT_EQ(0, Count(events, "Start"));
        EXPECT_EQ(0, Count(events, "Update"));
    }
}

TEST_F(LiveScripts, DisablingBeforeStartCancelsItAndEnablingSchedulesItOnce)
{
    GameObject& gameObject = MakeGameObject("Toggle");
    TalvexBehaviour* behaviour = AddScript(gameObject, TestClass("LifeCycle"));
    behaviour->SetEnabled(false);
    RunFrames(1);
    EXPECT_EQ(0, Count(Events(), "Start"));
    behaviour->SetEnabled(true);
    RunFrames(2);
    behaviour->SetEnabled(false);
    behaviour->SetEnabled(true);
    RunFrames(1);
    const Strings events = Events();
    EXPECT_EQ(1, Count(events, "Main"));
    EXPECT_EQ(1, Count(events, "Start"));
    EXPECT_EQ(3, Count(events, "OnEnable"));
    EXPECT_EQ(2, Count(events, "OnDisable"));
}

TEST_F(LiveScripts, NoOnDisableOrOnDestroyWithoutAwake)
{
    GameObject& gameObject = MakeGameObject("Sleeping", false);
    TalvexBehaviour* behaviour = AddScript(gameObject, TestClass("LifeCycle"));
    ASSERT_NE(nullptr, behaviour);
    behaviour->SetEnabled(false);
    DestroyObjectChecked(&gameObject);
    EXPECT_TRUE(Events().empty()) << Events().front();
}

TEST_F(LiveScripts, AnExceptionInAwakeDisablesTheBehaviour)
{
    Switches().throwInAwake = true;
    GameObject& gameObject = MakeGameObject("Failing");
    TalvexBehaviour* behaviour = AddScript(gameObject, TestClass("LifeCycle"));
    ASSERT_NE(nullptr, behaviour);
    EXPECT_FALSE(behaviour->GetEnabled());
    ASSERT_EQ(1u, Exceptions().size());
    EXPECT_NE(std::string::npos, Exceptions()[0].message.find("awake failed"));
    RunFrames(1);
    // Disabled after Awake: OnDisable, but no OnEnable and no Start.
    EXPECT_EQ((Strings{"Awake", "OnDisable"}), WithoutFrames(Events()));
}

// ---- Messages and calls by name --------------------------------------------------------------------

TEST_F(LiveScripts, DisabledBehavioursGetMessagesUnlessTheMessageSkipsThem)
{
    GameObject& gameObject = MakeGameObject("Listener");
    TalvexBehaviour* behaviour = AddScript(gameObject, TestClass("Receiver"));
    behaviour->SetEnabled(false);
    gameObject.SendMessageToComponents(kOnBecameVisible, MessagePayload::None());
    gameObject.SendMessageToComponents(kOnWillRenderObject, MessagePayload::None());
    EXPECT_EQ((Strings{"OnBecameVisible"}), Events());
    behaviour->SetEnabled(true);
    gameObject.SendMessageToComponents(kOnWillRenderObject, MessagePayload::None());
    EXPECT_EQ((Strings{"OnBecameVisible", "OnWillRenderObject"}), Events());
}

TEST_F(LiveScripts, CallsByNameConvertTheArgument)
{
    ConsoleCapture quiet;
    GameObject& gameObject = MakeGameObject("Convert");
    AddScript(gameObject, TestClass("Receiver"));
    struct Case
    {
        const char* method;
        TalvexObject* argument;
        const char* noted;
    };
    const Case cases[] = {
        {"TakeFloat", Boxed(int32_t(7)), "float 7.000000"},
        {"TakeDouble", Boxed(int32_t(7)), "double 7.000000"},
        {"TakeInt", Boxed(int32_t(7)), "int 7"},
        {"TakeInt", Boxed(2.9f), "int 2"},
        // The engine cannot pass a string as an int; SetupCoroutine.InvokeMember converts it.
        {"TakeInt", TalvexStringNew("42"), "int 42"},
        // Out of the int range or NaN: saturated, NaN as 0.
        {"TakeInt", Boxed(std::numeric_limits<float>::quiet_NaN()), "int 0"},
        {"TakeInt", Boxed(1e20f), "int 2147483647"},
        {"TakeInt", Boxed(-1e20f), "int -2147483648"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.noted);
        Events().clear();
        EXPECT_TRUE(SendScriptMessage(gameObject, c.method, c.argument, 0));
        EXPECT_EQ((Strings{c.noted}), Events());
    }
}

TEST_F(LiveScripts, ScriptMessagesStopForInactiveOrDestroyedReceivers)
{
    GameObject& inactive = MakeGameObject("Asleep", false);
    AddScript(inactive, TestClass("Receiver"));
    EXPECT_FALSE(SendScriptMessage(inactive, "Ping", nullptr, 0));
    EXPECT_TRUE(Events().empty());

    GameObject& doomed = MakeGameObject("Doomed");
    AddScript(doomed, TestClass("Receiver"));
    AddScript(doomed, TestClass("Receiver"));
    EXPECT_TRUE(SendScriptMessage(doomed, "DestroyOwner", nullptr, 0));
    EXPECT_EQ((Strings{"DestroyOwner"}), Events());
}

TEST_F(LiveScripts, BroadcastSkipsChildrenAddedMeanwhile)
{
    GameObject& parent = MakeGameObject("Parent");
    AddScript(parent, TestClass("Receiver"));
    GameObject& child = MakeGameObject("Kid");
    AddScript(child, TestClass("Receiver"));
    child.GetTransform()->SetParent(parent.GetTransform());
    EXPECT_TRUE(BroadcastScriptMessage(parent, "AddChild", nullptr, 0));
    EXPECT_EQ((Strings{"AddChild Parent", "AddChild Kid"}), Events());
    EXPECT_EQ(2, parent.GetTransform()->GetChildCount());
}

// ---- Coroutines ------------------------------------------------------------------------------------

TEST_F(LiveScripts, CoroutineThatNeverYieldsGivesNoCoroutine)
{
    GameObject& gameObject = MakeGameObject("Never");
    TalvexBehaviour* runner = AddScript(gameObject, TestClass("Runner"));
    EXPECT_EQ(nullptr, StartByName(runner, "NeverYields"));
    EXPECT_EQ((Strings{"never"}), Events());
    EXPECT_EQ(nullptr, runner->GetFirstCoroutine());
}

TEST_F(LiveScripts, WaitsInStartResumeInLaterFramesAfterUpdate)
{
    GameObject& gameObject = MakeGameObject("Waiter");
    AddScript(gameObject, TestClass("StartCoroutineScript"));
    RunFrames(3);
    const Strings expected = {"S0", "Update", "Update", "S1", "Update", "S2"};
    EXPECT_EQ(expected, WithoutFrames(Events()));
}

TEST_F(LiveScripts, CoroutineWaitingOnAnotherResumesInsideItsLastStep)
{
    ConsoleCapture capture;
    GameObject& gameObject = MakeGameObject("Nested");
    TalvexBehaviour* runner = AddScript(gameObject, TestClass("Runner"));
    ASSERT_NE(nullptr, StartByName(runner, "Outer"));
    // Not resumed, and nothing else holds it: no Coroutine.
    EXPECT_EQ(nullptr, StartByName(runner, "SecondWaiter"));
    EXPECT_TRUE(capture.Contains("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!"))
        << capture.Text();
    RunFrames(3);
    const Strings expected = {"A0", "B0", "C0", "Update", "B1", "A1", "Update", "Update"};
    EXPECT_EQ(expected, WithoutFrames(Events()));
}

TEST_F(LiveScripts, StoppingByNameEndsTheParkedCoroutinesOfThatName)
{
    GameObject& gameObject = MakeGameObject("Loops");
    TalvexBehaviour* runner = AddScript(gameObject, TestClass("Runner"));
    StartByName(runner, "Looper");
    StartByName(runner, "Looper");
    StartByName(runner, "YieldNull");
    TalvexICall::KyrelEngine_TalvexBehaviour::StopCoroutine(runner->GetInstance(), TalvexStringNew("Looper"));
    RunFrames(2);
    const Strings expected = {"loop", "loop", "Y0", "Update", "Y1", "Update"};
    EXPECT_EQ(expected, WithoutFrames(Events()));
    EXPECT_EQ(nullptr, runner->GetFirstCoroutine());
    // A name no coroutine has changes nothing.
    TalvexICall::KyrelEngine_TalvexBehaviour::StopCoroutine(runner->GetInstance(), TalvexStringNew("Nothing"));
}

// A coroutine stopping others from inside the pass that resumes them: the one already resumed
// (waiting a frame again) and the one not yet reached both end, neither runs again, and each
// record goes.
TEST_F(LiveScripts, StoppingCoroutinesDuringTheirResumePassEndsThemWhereverThePassIs)
{
    GameObject& gameObject = MakeGameObject("Stops");
    TalvexBehaviour* runner = AddScript(gameObject, TestClass("Runner"));
    StartByName(runner, "Looper");
    StartByName(runner, "StopLoopers");
    StartByName(runner, "Looper");
    RunFrames(3);
    const Strings expected = {"loop", "stop0", "loop", "Update", "loop", "stop1", "Update", "Update"};
    EXPECT_EQ(expected, WithoutFrames(Events()));
    EXPECT_EQ(nullptr, runner->GetFirstCoroutine());
}

TEST_F(LiveScripts, DeactivationStopsEveryCoroutine)
{
    GameObject& gameObject = MakeGameObject("Paused");
    TalvexBehaviour* runner = AddScript(gameObject, TestClass("Runner"));
    StartByName(runner, "Looper");
    StartByName(runner, "Outer");
    gameObject.SetActive(false);
    EXPECT_EQ(nullptr, runner->GetFirstCoroutine());
    gameObject.SetActive(true);
    RunFrames(2);
    EXPECT_EQ((Strings{"loop", "A0", "B0", "Update", "Update"}), WithoutFrames(Events()));
}

// The managed Coroutine's finalizer lets go of the record; a record still running stays until
// its coroutine ends, and the wrapper no longer reaches it.
TEST_F(LiveScripts, ReleasingTheManagedCoroutineKeepsARunningRecord)
{
    GameObject& gameObject = MakeGameObject("Held");
    TalvexBehaviour* runner = AddScript(gameObject, TestClass("Runner"));
    TalvexObject* wrapper = StartByName(runner, "Looper");
    ASSERT_NE(nullptr, wrapper);
    Coroutine* record = static_cast<Coroutine*>(static_cast<KyrelEngine::Coroutine*>(wrapper)->m_Ptr);
    EXPECT_EQ(1, record->heldByManaged);
    TalvexICall::KyrelEngine_Coroutine::ReleaseCoroutine(wrapper);
    EXPECT_EQ(nullptr, static_cast<KyrelEngine::Coroutine*>(wrapper)->m_Ptr);
    EXPECT_EQ(record, runner->GetFirstCoroutine());
    EXPECT_EQ(0, record->heldByManaged);
    EXPECT_EQ("NullReferenceException: (null)",
              RaisedBy([&] { TalvexICall::KyrelEngine_TalvexBehaviour::StopCoroutine_Auto(runner->GetInstance(), wrapper); }));
    RunFrames(1);
    TalvexICall::KyrelEngine_TalvexBehaviour::StopCoroutine(runner->GetInstance(), TalvexStringNew("Looper"));
    EXPECT_EQ(nullptr, runner->GetFirstCoroutine());
    EXPECT_EQ(2, Count(Events(), "loop"));
}

TEST_F(LiveScripts, AnExceptionInMoveNextEndsOnlyThatCoroutine)
{
    GameObject& gameObject = MakeGameObject("Raising");
    TalvexBehaviour* runner = AddScript(gameObject, TestClass("Runner"));
    StartByName(runner, "Thrower");
    StartByName(runner, "Looper");
    RunFrames(3);
    ASSERT_EQ(1u, Exceptions().size());
    EXPECT_NE(std::string::npos, Exceptions()[0].message.find("thrown in MoveNext"));
    EXPECT_EQ(runner->GetInstanceID(), Exceptions()[0].instanceID);
    EXPECT_EQ(4, Count(Events(), "loop"));
}

namespace
{
class TestOperation : public AsyncOperation
{
public:
    bool done = false;
    bool IsDone() override { return done; }
};
} // namespace

TEST_F(LiveScripts, AnAsynchronousOperationResumesItsOneWaiterWhenDone)
{
    ConsoleCapture capture;
    GameObject& gameObject = MakeGameObject("Loading");
    TalvexBehaviour* runner = AddScript(gameObject, TestClass("Runner"));
    TestOperation* operation = new TestOperation();
    TalvexObject* wrapper = CreateScriptingObject(GetScriptingManager().GetCommonClasses().asyncOperation);
    static_cast<KyrelEngine::AsyncOperation*>(wrapper)->m_Ptr = operation;
    static_cast<Runner*>(runner->GetInstance())->shared = wrapper;

    ASSERT_NE(nullptr, StartByName(runner, "WaitOperation"));
    EXPECT_TRUE(operation->HasCoroutineCallback());
    EXPECT_EQ(2, operation->GetReferenceCount()) << "the waiting coroutine keeps it";
    // A second coroutine yielding it goes on next frame instead.
    StartByName(runner, "WaitOperation");
    EXPECT_TRUE(capture.Contains("This asynchronous operation is already being yielded from another coroutine. "
                                 "An asynchronous operation can only be yielded once."));
    RunFrames(1);
    EXPECT_EQ((Strings{"O0", "O0", "Update", "O1"}), WithoutFrames(Events()));

    operation->done = true;
    operation->InvokeCoroutine();
    EXPECT_EQ((Strings{"O0", "O0", "Update", "O1", "O1"}), WithoutFrames(Events()));
    EXPECT_FALSE(operation->HasCoroutineCallback());
    EXPECT_EQ(1, operation->GetReferenceCount());
    static_cast<KyrelEngine::AsyncOperation*>(wrapper)->m_Ptr = nullptr;
    operation->Release();
}

// ---- Engine hooks through their seams --------------------------------------------------------------

TEST_F(LiveScripts, OnGUIAndOnRenderObjectReachTheirListsAndRunFirstStart)
{
    RecordingScriptSeams seams;
    seams.currentEventType = 12;
    GuiRaises() = false;
    // As the GUI manager does before each event: the managed GUI reads the current event.
    ScriptingInvocation("KyrelEngine.dll", "KyrelEngine", "Event", "Internal_MakeMasterEventCurrent").Invoke();

    GameObject& gameObject = MakeGameObject("Gui");
    TalvexBehaviour* behaviour = AddScript(gameObject, TestClass("GuiScript"));
    ASSERT_NE(seams.guiList.next, &seams.guiList);
    EXPECT_EQ(behaviour, seams.guiList.next->owner);
    EXPECT_EQ(behaviour, seams.renderObjectList.next->owner);
    // Each hook runs Start first, once.
    EXPECT_TRUE(behaviour->DoGUI(0, 0));
    behaviour->CallRenderObject();
    EXPECT_EQ((Strings{"Start", "OnGUI", "OnRenderObject"}), Events());
    EXPECT_EQ((Strings{"addRenderObject", "addGUI", "beginOnGUI (new state)", "endOnGUI"}), seams.calls);

    GuiRaises() = true;
    Events().clear();
    EXPECT_FALSE(behaviour->DoGUI(0, 0));
    EXPECT_EQ((Strings{"OnGUI"}), Events());
    EXPECT_EQ("endOnGUI (exception)", seams.calls.back());
    ASSERT_EQ(1u, Exceptions().size());
    EXPECT_EQ(behaviour->GetInstanceID(), Exceptions()[0].instanceID);

    behaviour->SetEnabled(false);
    EXPECT_EQ(seams.guiList.next, &seams.guiList);
    EXPECT_EQ(seams.renderObjectList.next, &seams.renderObjectList);
    GuiRaises() = false;
}

// The audio filter is made only for a script with OnAudioFilterRead on an active game object.
TEST_F(LiveScripts, AudioFiltersOnlyForScriptsThatReadAudio)
{
    RecordingScriptSeams seams;
    GameObject& gameObject = MakeGameObject("Quiet");
    TalvexBehaviour* behaviour = AddScript(gameObject, TestClass("GuiScript"));
    EXPECT_EQ(nullptr, behaviour->GetAudioFilterDSP());
    EXPECT_EQ(nullptr, behaviour->GetExistingAudioFilterDSP());
    EXPECT_EQ(0, Count(seams.calls, "createAudioFilter"));

    // Enabled on an active game object: the filter is made and switched on; disabled: bypassed.
    seams.calls.clear();
    GameObject& loud = MakeGameObject("Loud");
    TalvexBehaviour* reader = AddScript(loud, TestClass("AudioReader"));
    EXPECT_NE(nullptr, reader->GetExistingAudioFilterDSP());
    reader->SetEnabled(false);
    EXPECT_EQ((Strings{"createAudioFilter", "setDSPBypass 0", "setDSPBypass 1"}), seams.calls);
}

// ---- Managed twins and object queries --------------------------------------------------------------

// A native record's wrapper is made once and kept through the record's handle; a wrapper
// without its record is refused with "GetRef".
TEST_F(LiveScripts, NativeRecordWrappers)
{
    struct Record
    {
        int value;
        TalvexGCHandle wrapperHandle;
    } record {7, 0};
    ScriptingClassPtr wrapperClass = GetScriptingManager().GetCommonClasses().asyncOperation;
    EXPECT_EQ(nullptr, ScriptingWrapperForNativeRecord(nullptr, record.wrapperHandle, wrapperClass));
    TalvexObject* wrapper = ScriptingWrapperForNativeRecord(&record, record.wrapperHandle, wrapperClass);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(wrapper, ScriptingWrapperForNativeRecord(&record, record.wrapperHandle, wrapperClass));
    EXPECT_EQ(&record, GetNativeRecordOrThrow(wrapper));
    EXPECT_EQ("NullReferenceException: GetRef", RaisedBy([] { GetNativeRecordOrThrow(nullptr); }));
    static_cast<KyrelEngine::AsyncOperation*>(wrapper)->m_Ptr = nullptr;
    EXPECT_EQ("NullReferenceException: GetRef", RaisedBy([&] { GetNativeRecordOrThrow(wrapper); }));
    FreeGCHandle(record.wrapperHandle);
}

TEST_F(LiveScripts, ScriptableObjectsAndQueriesByManagedType)
{
    ConsoleCapture capture;
    EXPECT_EQ(kClassID_TalvexBehaviour, ClassIdForScriptingClass(TestClass("Receiver")));
    EXPECT_EQ(kClassID_TalvexBehaviour, ClassIdForScriptingClass(TestClass("Settings")));
    EXPECT_EQ(kClassID_Transform, ClassIdForScriptingClass(FindScriptingClass("", "KyrelEngine", "Transform")));
    EXPECT_EQ(-1, ClassIdForScriptingClass(TestClass("PlainHelper")));

    TalvexObject* settings = CreateScriptableObjectOfType(TalvexClassGetTypeObject(TestClass("Settings")));
    ASSERT_NE(nullptr, settings);
    TalvexBehaviour* native = static_cast<TalvexBehaviour*>(GetCachedNativePtr(settings));
    EXPECT_EQ(kScriptKindScriptableObject, native->GetScriptKind());
    EXPECT_EQ((Strings{"Settings.Awake", "Settings.OnEnable"}), Events());

    GameObject& awake = MakeGameObject("Awake");
    AddScript(awake, TestClass("Receiver"));
    GameObject& asleep = MakeGameObject("Asleep", false);
    AddScript(asleep, TestClass("Receiver"));
    TalvexArray* receivers = FindAllObjectsOfType(TalvexClassGetTypeObject(TestClass("Receiver")), 1);
    ASSERT_NE(nullptr, receivers);
    ASSERT_EQ(1, GetScriptingArrayLength(receivers));
    EXPECT_EQ(awake.GetInstanceID(),
              static_cast<Component*>(GetCachedNativePtr(GetScriptingArrayObjectElement(receivers, 0)))->GetGameObject()->GetInstanceID());
    TalvexArray* found = FindAllObjectsOfType(TalvexClassGetTypeObject(TestClass("Settings")), 1);
    ASSERT_EQ(1, GetScriptingArrayLength(found));
    EXPECT_EQ(settings, GetScriptingArrayObjectElement(found, 0));

    Events().clear();
    DestroyObjectChecked(native);
    EXPECT_EQ((Strings{"Settings.OnDisable", "Settings.OnDestroy"}), Events());

    EXPECT_EQ(nullptr, CreateScriptableObjectByName("NoSuchScript"));
    EXPECT_TRUE(capture.Contains("Instance of NoSuchScript couldn't be created because there is no script with that name."));
}

// A script component or scriptable object made from a class that no script asset names is
// made all the same, with an error (of no object) that its script must compile first.
TEST_F(LiveScripts, AClassWithoutAScriptAssetIsMadeWithTheCompileFirstError)
{
    struct Case
    {
        const char* className;
        bool scriptable;
    };
    const Case cases[] = {{"StartOnly", false}, {"Settings", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.className);
        ASSERT_EQ(nullptr, FindScriptByClass(TestClass(c.className))) << "the fixture has no script assets";
        ConsoleCapture capture;
        TalvexObject* scriptable = nullptr;
        if (c.scriptable)
        {
            scriptable = CreateScriptableObjectOfType(TalvexClassGetTypeObject(TestClass(c.className)));
            EXPECT_NE(nullptr, scriptable);
        }
        else
        {
            EXPECT_NE(nullptr, AddScript(MakeGameObject("NoAsset"), TestClass(c.className)));
        }
        const std::string expected =
            std::string("Instance of ") + c.className + " couldn't be created. All script needs to successfully compile first!";
        int errors = 0;
        for (size_t i = 0; i < capture.Chunks().size(); ++i)
        {
            if (capture.Chunks()[i].find(expected) != std::string::npos)
            {
                ++errors;
                EXPECT_EQ(0, capture.Levels()[i]) << "printed as an error";
            }
        }
        EXPECT_EQ(1, errors) << capture.Text();
        if (scriptable != nullptr)
            DestroyObjectChecked(static_cast<TalvexBehaviour*>(GetCachedNativePtr(scriptable)));
    }
}

// Into a managed list: a backing array too short is replaced by one of the element type, the
// slots past the count are cleared, the count set and the version moved on.
TEST_F(LiveScripts, ComponentsGoIntoAManagedList)
{
    GameObject& parent = MakeGameObject("Parent");
    AddScript(parent, TestClass("Receiver"));
    GameObject& child = MakeGameObject("Child");
    AddScript(child, TestClass("Receiver"));
    AddScript(child, TestClass("Receiver"));
    child.GetTransform()->SetParent(parent.GetTransform());

    typedef TalvexList<KyrelEngine::Component*> ComponentList;
    ComponentList* list = TalvexNew<ComponentList>(TalvexClassOf<ComponentList>());
    list->_items = TalvexArrayNewOf<KyrelEngine::Component*>(1);
    TalvexObject* receiverType = TalvexClassGetTypeObject(TestClass("Receiver"));
    TalvexObject* componentType = TalvexClassGetTypeObject(TalvexClassOf<KyrelEngine::Component>());
    GetComponentsOfTypeIntoList(parent, receiverType, componentType, true, true, false, list);
    EXPECT_EQ(3, list->_size);
    EXPECT_EQ(1, list->_version);
    ASSERT_EQ(3, GetScriptingArrayLength(reinterpret_cast<ScriptingArrayPtr>(list->_items)));

    // Self only, into the longer array: the rest is cleared.
    GetComponentsOfTypeIntoList(child, receiverType, componentType, false, true, false, list);
    EXPECT_EQ(2, list->_size);
    EXPECT_EQ(2, list->_version);
    EXPECT_EQ(nullptr, GetScriptingArrayObjectElement(reinterpret_cast<ScriptingArrayPtr>(list->_items), 2));

    EXPECT_EQ("ArgumentException: The results list cannot be null",
              RaisedBy([&] { GetComponentsOfTypeIntoList(child, receiverType, componentType, false, true, false, nullptr); }));
    EXPECT_EQ("ArgumentException: Type cannot be null.", RaisedBy([&] { GetComponentByType(child, nullptr); }));
}

// Resources a behaviour lets go of before it is destroyed are released once, not again by
// the destructor.
// Queries by class are remembered per game object: each edit of the component list, and each
// change of a script component's class, is seen by the next query; enabling and activity are
// read live.
TEST_F(LiveScripts, RememberedComponentQueriesFollowEveryChange)
{
    ConsoleCapture capture;  // script classes without a script asset are reported
    typedef TalvexList<KyrelEngine::Component*> ComponentList;
    ComponentList* list = TalvexNew<ComponentList>(TalvexClassOf<ComponentList>());
    TalvexObject* componentType = TalvexClassGetTypeObject(TalvexClassOf<KyrelEngine::Component>());
    auto query = [&](GameObject& gameObject, ScriptingClassPtr klass, bool includeInactive = true) {
        GetComponentsOfTypeIntoList(gameObject, TalvexClassGetTypeObject(klass), componentType, false, includeInactive, false, list);
        std::vector<Component*> found;
        for (int i = 0; i < list->_size; ++i)
            found.push_back(static_cast<Component*>(GetCachedNativePtr(GetScriptingArrayObjectElement(reinterpret_cast<ScriptingArrayPtr>(list->_items), i))));
        return found;
    };
    ScriptingClassPtr receiver = TestClass("Receiver");
    ScriptingClassPtr component = TalvexClassOf<KyrelEngine::Component>();
    GameObject& owner = MakeGameObject("Owner");
    Component* transform = owner.GetTransformComponent();
    TalvexBehaviour* a = AddScript(owner, receiver);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(std::vector<Component*>{a}, query(owner, receiver));
    EXPECT_EQ(std::vector<Component*>{a}, query(owner, receiver));

    // Added.
    TalvexBehaviour* b = AddScript(owner, receiver);
    ASSERT_NE(nullptr, b);
    EXPECT_EQ((std::vector<Component*>{a, b}), query(owner, receiver));
    EXPECT_EQ((std::vector<Component*>{transform, a, b}), query(owner, component));

    // Enabled state and activity do not change what is remembered, only what is answered.
    a->SetEnabled(false);
    EXPECT_EQ((std::vector<Component*>{a, b}), query(owner, receiver));
    owner.Deactivate();
    EXPECT_EQ(std::vector<Component*>{}, query(owner, receiver, false));
    EXPECT_EQ((std::vector<Component*>{a, b}), query(owner, receiver, true));
    owner.Activate();
    EXPECT_EQ((std::vector<Component*>{a, b}), query(owner, receiver, false));

    // Reordered: removed and appended, then the transform put back first.
    owner.RemoveComponentAtIndex(owner.GetComponentIndex(a));
    EXPECT_EQ(std::vector<Component*>{b}, query(owner, receiver));
    owner.AddComponentInternal(*a);
    EXPECT_EQ((std::vector<Component*>{b, a}), query(owner, receiver));
    owner.RemoveComponentAtIndex(owner.GetComponentIndex(transform));
    owner.AddComponentInternal(*transform);
    ScriptingClassPtr transformClass = FindScriptingClass("", "KyrelEngine", "Transform");
    EXPECT_EQ((std::vector<Component*>{b, a, transform}), query(owner, component));
    EXPECT_EQ(std::vector<Component*>{transform}, query(owner, transformClass));
    owner.EnsureUniqueTransform(true);
    EXPECT_EQ((std::vector<Component*>{transform, a, b}), query(owner, component));
    EXPECT_EQ(std::vector<Component*>{transform}, query(owner, transformClass));

    // A script component whose script instance is let go no longer counts as its class.
    EXPECT_EQ((std::vector<Component*>{a, b}), query(owner, receiver));
    b->ReleaseScriptInstance();
    EXPECT_EQ(std::vector<Component*>{a}, query(owner, receiver));

    // More classes than the object remembers: each still answers right.
    ScriptingClassPtr others[] = {TestClass("LifeCycle"), TestClass("Runner"), TestClass("Handlers"), TestClass("Linked"), transformClass};
    for (ScriptingClassPtr other : others)
        query(owner, other);
    EXPECT_EQ(std::vector<Component*>{a}, query(owner, receiver));
    EXPECT_EQ(std::vector<Component*>{transform}, query(owner, others[4]));

    // Destroyed.
    DestroyObjectChecked(a);
    EXPECT_EQ(std::vector<Component*>{}, query(owner, receiver));

    // A list longer than the memo's bits is walked as before.
    GameObject& crowded = MakeGameObject("Crowded");
    std::vector<Component*> many;
    for (int i = 0; i < GameObject::ComponentQueryMemo::kMaxComponents + 2; ++i)
        many.push_back(AddScript(crowded, receiver));
    EXPECT_EQ(many, query(crowded, receiver));
    DestroyObjectChecked(static_cast<TalvexBehaviour*>(many.back()));
    many.pop_back();
    EXPECT_EQ(many, query(crowded, receiver));
}

TEST_F(LiveScripts, ReleasingMainThreadResourcesReleasesTheCacheOnce)
{
    GameObject& gameObject = MakeGameObject("Released");
    TalvexBehaviour* a = AddScript(gameObject, TestClass("StartOnly"));
    TalvexBehaviour* b = AddScript(gameObject, TestClass("StartOnly"));
    TalvexScriptCache* cache = a->GetScriptCache();
    ASSERT_EQ(3, TalvexScriptCache::GetReferenceCount(cache));
    a->ReleaseMainThreadResources();
    EXPECT_EQ(2, TalvexScriptCache::GetReferenceCount(cache));
    DestroyObjectChecked(a);
    EXPECT_EQ(2, TalvexScriptCache::GetReferenceCount(cache));
    EXPECT_EQ(cache, b->GetScriptCache());
}

// ---- Internal calls ----------------------------------------------------------------------------------

TEST_F(LiveScripts, ADestroyedObjectRaisesAnEmptyNullReferenceAndEqualsNull)
{
    GameObject& gameObject = MakeGameObject("Gone");
    TalvexObject* twin = ObjectToScriptingObject(&gameObject);
    EXPECT_EQ(twin, ObjectToScriptingObject(&gameObject));
    const int instanceID = gameObject.GetInstanceID();
    DestroyObjectChecked(&gameObject);
    EXPECT_EQ(instanceID, GetScriptingObjectInstanceId(twin));
    EXPECT_EQ("NullReferenceException: ", RaisedBy([&] { TalvexICall::KyrelEngine_Object::get_name(twin); }));
    EXPECT_TRUE(TalvexICall::KyrelEngine_Object::CompareBaseObjectsInternal(twin, nullptr));
    EXPECT_EQ("null", TalvexStringToUtf8(TalvexICall::KyrelEngine_Object::ToString(twin)));
    // Destroy of a dead object does nothing.
    EXPECT_EQ("", RaisedBy([&] { TalvexICall::KyrelEngine_Object::Destroy(twin, 0.0f); }));
}

TEST_F(LiveScripts, InstantiatingACloneAppendsCloneAgain)
{
    GameObject& ghost = MakeGameObject("Ghost");
    AddScript(ghost, TestClass("LifeCycle"));
    Events().clear();
    KyrelEngine::Vector3 position {1.0f, 2.0f, 3.0f};
    KyrelEngine::Quaternion rotation {0.0f, 0.0f, 0.0f, 1.0f};
    TalvexObject* first = TalvexICall::KyrelEngine_Object::INTERNAL_CALL_Internal_InstantiateSingle(ObjectToScriptingObject(&ghost), &position, &rotation);
    TalvexObject* second = TalvexICall::KyrelEngine_Object::INTERNAL_CALL_Internal_InstantiateSingle(first, &position, &rotation);
    EXPECT_EQ("Ghost(Clone)", TalvexStringToUtf8(TalvexICall::KyrelEngine_Object::get_name(first)));
    EXPECT_EQ("Ghost(Clone)(Clone)", TalvexStringToUtf8(TalvexICall::KyrelEngine_Object::get_name(second)));
    KyrelEngine::Vector3 placed {};
    TalvexICall::KyrelEngine_Transform::INTERNAL_get_position(TalvexICall::KyrelEngine_GameObject::get_transform(second), &placed);
    EXPECT_EQ(2.0f, placed.y);
    // Each copy got a script instance of its own, awakened once.
    EXPECT_EQ((Strings{"Awake", "OnEnable", "Awake", "OnEnable"}), Events());
    GameObject* copy = static_cast<GameObject*>(GetCachedNativePtr(second));
    TalvexBehaviour* copiedScript = static_cast<TalvexBehaviour*>(copy->FindComponentExact(kClassID_TalvexBehaviour));
    ASSERT_NE(nullptr, copiedScript);
    EXPECT_TRUE(copiedScript->IsAlive());
    EXPECT_EQ(TestClass("LifeCycle"), GetScriptingObjectClass(copiedScript->GetInstance()));
    for (TalvexObject* copy : {first, second})
        DestroyObjectChecked(GetCachedNativePtr(copy));
}

// A script behaviour keeps its game object's transform between calls; whatever changes the
// game object's components or the behaviour's owner is seen at the next call.
TEST_F(LiveScripts, AScriptsTransformFollowsItsGameObjectsComponents)
{
    GameObject& owner = MakeGameObject("Owner");
    TalvexBehaviour* script = AddScript(owner, TestClass("LifeCycle"));
    ASSERT_NE(nullptr, script);
    TalvexObject* twin = script->GetInstance();
    auto transformOf = [&] { return TalvexICall::KyrelEngine_Component::InternalGetTransform(twin); };
    EXPECT_EQ(ObjectToScriptingObject(owner.GetTransform()), transformOf());
    EXPECT_EQ(ObjectToScriptingObject(owner.GetTransform()), transformOf());

    // A RectTransform takes the place of the Transform, which is deleted.
    Component* rect = CreateComponentOfClass(owner, kClassID_RectTransform, nullptr, nullptr);
    ASSERT_NE(nullptr, rect);
    ASSERT_EQ(rect, owner.GetTransformComponent());
    EXPECT_EQ(ObjectToScriptingObject(rect), transformOf());

    // Moved to another game object, then detached.
    GameObject& other = MakeGameObject("Other");
    owner.RemoveComponentAtIndex(owner.GetComponentIndex(script));
    other.AddComponentInternal(*script);
    EXPECT_EQ(ObjectToScriptingObject(other.GetTransform()), transformOf());
    other.RemoveComponentAtIndex(other.GetComponentIndex(script));
    EXPECT_EQ("KyrelException: The component is not attached to any game object!", RaisedBy([&] { transformOf(); }));
    owner.AddComponentInternal(*script);
    EXPECT_EQ(ObjectToScriptingObject(rect), transformOf());

    // Gone with its game object.
    DestroyObjectChecked(&owner);
    EXPECT_EQ("NullReferenceException: ", RaisedBy([&] { transformOf(); }));
}

// The update pass calls a started script directly and keeps its owner's transform and twin for
// it: changes to the game object's components made in the call, or since the pass took its
// copy, are seen at once; other transforms answer for themselves.
namespace
{
// The three engine calls a script's Update makes on its transform, as the script reaches them.
TalvexObject* ScriptTransformOf(TalvexObject* self)
{
    return TalvexICall::KyrelEngine_Component::InternalGetTransform(self);
}

KyrelEngine::Vector3 ScriptPositionOf(TalvexObject* transform)
{
    KyrelEngine::Vector3 at {};
    TalvexICall::KyrelEngine_Transform::INTERNAL_get_position(transform, &at);
    return at;
}

void ScriptPlace(TalvexObject* transform, KyrelEngine::Vector3 at)
{
    TalvexICall::KyrelEngine_Transform::INTERNAL_set_position(transform, &at);
}
} // namespace

TEST_F(LiveScripts, AScriptsTransformInItsUpdateFollowsChangesMadeMeanwhile)
{
    GameObject& owner = MakeGameObject("Owner");
    GameObject& other = MakeGameObject("Other");
    other.GetTransform()->SetLocalPosition(Vector3f(7.0f, 8.0f, 9.0f));
    TalvexBehaviour* script = AddScript(owner, TestClass("UpdateHook"));
    ASSERT_NE(nullptr, script);
    TalvexObject* firstTwin = ObjectToScriptingObject(owner.GetTransform());
    TalvexObject* otherTwin = ObjectToScriptingObject(other.GetTransform());
    RunFrames(2);  // Start, then a pass copy with the direct call

    Component* rect = nullptr;
    int calls = 0;
    UpdateHookBody() = [&](UpdateHook* self) {
        ++calls;
        if (calls == 1)
        {
            EXPECT_EQ(firstTwin, KeptTransformTwinOfCalledScript(self));  // the kept answer is the one in use
            EXPECT_EQ(firstTwin, ScriptTransformOf(self));
            ScriptPlace(firstTwin, {1.0f, 2.0f, 3.0f});
            EXPECT_EQ(2.0f, ScriptPositionOf(firstTwin).y);
            EXPECT_EQ(8.0f, ScriptPositionOf(otherTwin).y);
            // A RectTransform takes the place of the Transform, which is deleted.
            rect = CreateComponentOfClass(owner, kClassID_RectTransform, nullptr, nullptr);
            ASSERT_NE(nullptr, rect);
            EXPECT_EQ(nullptr, KeptTransformTwinOfCalledScript(self));
            EXPECT_EQ(ObjectToScriptingObject(rect), ScriptTransformOf(self));
            EXPECT_EQ("NullReferenceException: ", RaisedBy([&] { ScriptPositionOf(firstTwin); }));
            EXPECT_EQ("NullReferenceException: ", RaisedBy([&] { ScriptPlace(firstTwin, {0.0f, 0.0f, 0.0f}); }));
            ScriptPlace(ScriptTransformOf(self), {4.0f, 5.0f, 6.0f});
        }
        else if (calls == 2)
        {
            // The next pass, on a copy taken before the change or after it.
            EXPECT_EQ(ObjectToScriptingObject(rect), ScriptTransformOf(self));
            EXPECT_EQ(5.0f, ScriptPositionOf(ScriptTransformOf(self)).y);
            // The script destroys itself: its transform is asked of a dead component.
            TalvexICall::KyrelEngine_Object::DestroyImmediate(self, false);
            EXPECT_EQ("NullReferenceException: ", RaisedBy([&] { ScriptTransformOf(self); }));
        }
    };
    RunFrames(3);
    UpdateHookBody() = nullptr;
    EXPECT_EQ(2, calls);
    EXPECT_EQ(5.0f, static_cast<Transform*>(rect)->GetPosition().y);
    EXPECT_EQ(nullptr, owner.FindComponentExact(kClassID_TalvexBehaviour));
}

// The fetch hints of a script's direct call: its instance, its transform's pose, then what its
// reference fields name (a list's own line, then its items' lines). Scripts of two classes
// asked in turn, as one copy asks them, each get what their own fields name.
TEST_F(LiveScripts, ADirectCallHintsWhatTheScriptsOwnFieldsName)
{
    GameObject& first = MakeGameObject("First");
    GameObject& second = MakeGameObject("Second");
    TalvexBehaviour* runner = AddScript(first, TestClass("Runner"));
    TalvexBehaviour* hook = AddScript(second, TestClass("UpdateHook"));
    ASSERT_NE(nullptr, runner);
    ASSERT_NE(nullptr, hook);
    ObjectToScriptingObject(first.GetTransform());
    ObjectToScriptingObject(second.GetTransform());
    RunFrames(1);  // Start
    TalvexList<KyrelEngine::Vector3>* list = TalvexList_New<KyrelEngine::Vector3>();
    for (int i = 0; i < 16; i++)
        TalvexList_Add(list, KyrelEngine::Vector3{});
    static_cast<Runner*>(runner->GetCachedScriptingObject())->shared = list;
    auto line = [](const void* start, int index) {
        return reinterpret_cast<const void*>((reinterpret_cast<uintptr_t>(start) & ~uintptr_t(63)) + 64 * uintptr_t(index));
    };
    for (int round = 0; round < 2; round++)
    {
        SCOPED_TRACE(round);
        BehaviourDirectCall call;
        ASSERT_TRUE(TalvexBehaviour::ProvideDirectPassCall(*runner, kBehaviourPassUpdate, call));
        EXPECT_EQ(runner->GetCachedScriptingObject(), call.warm[0]);
        EXPECT_EQ(&first.GetTransform()->GetLocalPosition(), call.warm[2]);
        EXPECT_EQ(line(list, 0), call.warm[4]);
        EXPECT_EQ(line(list->_items, 0), call.warm[5]);
        EXPECT_EQ(line(list->_items, 1), call.warm[6]);
        BehaviourDirectCall other;
        ASSERT_TRUE(TalvexBehaviour::ProvideDirectPassCall(*hook, kBehaviourPassUpdate, other));
        EXPECT_EQ(hook->GetCachedScriptingObject(), other.warm[0]);
        EXPECT_EQ(nullptr, other.warm[4]);
    }
}

// A behaviour that lets go of its script's instance during the script's Update: the instance
// is no longer the called script with a kept transform, and its transform is looked up in full
// (through the instance ID it still carries).
TEST_F(LiveScripts, AnInstanceReleasedDuringItsUpdateNoLongerAnswersFromThePass)
{
    GameObject& owner = MakeGameObject("Owner");
    TalvexBehaviour* script = AddScript(owner, TestClass("UpdateHook"));
    ASSERT_NE(nullptr, script);
    TalvexObject* twin = ObjectToScriptingObject(owner.GetTransform());
    RunFrames(2);  // Start, then a pass copy with the direct call
    int calls = 0;
    UpdateHookBody() = [&](UpdateHook* self) {
        ++calls;
        EXPECT_EQ(twin, ScriptTransformOf(self));
        script->ReleaseScriptInstance();
        EXPECT_EQ(nullptr, KeptTransformTwinOfCalledScript(self));
        EXPECT_EQ(twin, ScriptTransformOf(self));
    };
    RunFrames(2);
    UpdateHookBody() = nullptr;
    EXPECT_EQ(1, calls);
}

// In a pass's direct call, a null self raises whatever the entry kept; a script whose
// transform had no twin when the copy was taken, and a kept transform under a parent, take the
// full calls (world pose through the parent).
TEST_F(LiveScripts, TransformCallsInAnUpdateWithoutAKeptRootTakeTheFullPath)
{
    GameObject& parent = MakeGameObject("Parent");
    GameObject& child = MakeGameObject("Child");
    GameObject& bare = MakeGameObject("Bare");
    parent.GetTransform()->SetLocalPosition(Vector3f(10.0f, 0.0f, 0.0f));
    ASSERT_TRUE(child.GetTransform()->SetParent(parent.GetTransform()));
    child.GetTransform()->SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
    TalvexBehaviour* childScript = AddScript(child, TestClass("UpdateHook"));
    TalvexBehaviour* bareScript = AddScript(bare, TestClass("UpdateHook"));
    ASSERT_NE(nullptr, childScript);
    ASSERT_NE(nullptr, bareScript);
    const ScriptingObjectPtr childInstance = childScript->GetCachedScriptingObject();
    TalvexObject* childTwin = ObjectToScriptingObject(child.GetTransform());
    RunFrames(2);  // Start, then a pass copy with the direct calls
    ASSERT_EQ(nullptr, bare.GetTransform()->GetCachedScriptingObject());

    int calls = 0;
    UpdateHookBody() = [&](UpdateHook* self) {
        ++calls;
        EXPECT_EQ("NullReferenceException: ", RaisedBy([&] { ScriptPositionOf(nullptr); }));
        EXPECT_EQ("NullReferenceException: ", RaisedBy([&] { ScriptPlace(nullptr, {0.0f, 0.0f, 0.0f}); }));
        EXPECT_EQ("NullReferenceException: ", RaisedBy([&] { ScriptTransformOf(nullptr); }));
        if (self == childInstance)
        {
            EXPECT_EQ(childTwin, KeptTransformTwinOfCalledScript(self));
            EXPECT_EQ(11.0f, ScriptPositionOf(childTwin).x);
            ScriptPlace(childTwin, {20.0f, 0.0f, 0.0f});
            EXPECT_EQ(20.0f, ScriptPositionOf(ScriptTransformOf(self)).x);
        }
        else
        {
            EXPECT_EQ(nullptr, KeptTransformTwinOfCalledScript(self));
            TalvexObject* twin = ScriptTransformOf(self);
            EXPECT_EQ(ObjectToScriptingObject(bare.GetTransform()), twin);
            ScriptPlace(twin, {3.0f, 4.0f, 5.0f});
            EXPECT_EQ(4.0f, ScriptPositionOf(twin).y);
        }
    };
    RunFrames(1);
    UpdateHookBody() = nullptr;
    EXPECT_EQ(2, calls);
    EXPECT_EQ(10.0f, child.GetTransform()->GetLocalPosition().x);
    EXPECT_EQ(4.0f, bare.GetTransform()->GetLocalPosition().y);
}

// What escapes a script's Update in the pass's direct call, managed or native, is logged under
// the script's instance ID; the pass goes on with the next script, which finds its own kept
// transform and its own method as the innermost managed frame, and nothing is kept once the
// pass is over.
TEST_F(LiveScripts, WhatEscapesAnUpdateIsLoggedAndThePassGoesOn)
{
    GameObject& first = MakeGameObject("First");
    GameObject& second = MakeGameObject("Second");
    TalvexBehaviour* firstScript = AddScript(first, TestClass("UpdateHook"));
    TalvexBehaviour* secondScript = AddScript(second, TestClass("UpdateHook"));
    ASSERT_NE(nullptr, firstScript);
    ASSERT_NE(nullptr, secondScript);
    const ScriptingObjectPtr firstInstance = firstScript->GetCachedScriptingObject();
    const ScriptingObjectPtr secondInstance = secondScript->GetCachedScriptingObject();
    const ScriptingObjectPtr firstTwin = ObjectToScriptingObject(first.GetTransform());
    const ScriptingObjectPtr secondTwin = ObjectToScriptingObject(second.GetTransform());
    RunFrames(2);  // Start, then a pass copy with the direct calls and the twins
    Exceptions().clear();

    int frame = 0;
    std::vector<std::string> calls;
    const uint32_t depthOutside = TalvexGetFrameDepth();
    UpdateHookBody() = [&](UpdateHook* self) {
        const bool isFirst = self == firstInstance;
        calls.push_back(isFirst ? "first" : "second");
        EXPECT_EQ(isFirst ? firstTwin : secondTwin, KeptTransformTwinOfCalledScript(self));
        EXPECT_EQ(depthOutside + 1, TalvexGetFrameDepth());
        ASSERT_NE(nullptr, TalvexGetCurrentFrame());
        EXPECT_STREQ("Update", TalvexGetCurrentFrame()->name);
        if (isFirst && frame == 0)
            TalvexRaise<TalvexArgumentException>("update failed");
        if (isFirst && frame == 1)
            throw std::runtime_error("native failure");
    };
    for (; frame < 2; ++frame)
        RunFrames(1);
    UpdateHookBody() = nullptr;

    EXPECT_EQ((std::vector<std::string>{"first", "second", "first", "second"}), calls);
    ASSERT_EQ(2u, Exceptions().size());
    EXPECT_NE(std::string::npos, Exceptions()[0].message.find("update failed"));
    EXPECT_NE(std::string::npos, Exceptions()[1].message.find("A native exception escaped a managed method: native failure"));
    EXPECT_EQ(firstScript->GetInstanceID(), Exceptions()[0].instanceID);
    EXPECT_EQ(firstScript->GetInstanceID(), Exceptions()[1].instanceID);
    EXPECT_EQ(depthOutside, TalvexGetFrameDepth());
    EXPECT_EQ(nullptr, KeptTransformTwinOfCalledScript(firstInstance));
    EXPECT_EQ(nullptr, KeptTransformTwinOfCalledScript(secondInstance));
}

TEST_F(LiveScripts, TransformCallsCheckTheirArguments)
{
    GameObject& gameObject = MakeGameObject("Pose");
    TalvexObject* transform = ObjectToScriptingObject(gameObject.GetTransform());
    EXPECT_EQ("KyrelException: Transform child out of bounds",
              RaisedBy([&] { TalvexICall::KyrelEngine_Transform::GetChild(transform, -1); }));
    EXPECT_EQ("KyrelException: Transform child out of bounds",
              RaisedBy([&] { TalvexICall::KyrelEngine_Transform::GetChild(transform, 0); }));
    struct Case
    {
        KyrelEngine::Quaternion given;
        KyrelEngine::Quaternion stored;
    };
    const Case cases[] = {{{0, 0, 0, 0}, {0, 0, 0, 1}}, {{0, 0, 0, 2}, {0, 0, 0, 1}}};
    for (const Case& c : cases)
    {
        KyrelEngine::Quaternion given = c.given;
        KyrelEngine::Quaternion stored {};
        TalvexICall::KyrelEngine_Transform::INTERNAL_set_localRotation(transform, &given);
        TalvexICall::KyrelEngine_Transform::INTERNAL_get_localRotation(transform, &stored);
        EXPECT_EQ(c.stored.w, stored.w);
        EXPECT_EQ(0.0f, stored.x + stored.y + stored.z);
    }
}

TEST_F(LiveScripts, TagZeroFindsNothing)
{
    MakeGameObject("Untagged one");
    EXPECT_EQ(nullptr, TalvexICall::KyrelEngine_GameObject::FindGameObjectWithTag(TalvexStringNew("Untagged")));
    TalvexArray* all = TalvexICall::KyrelEngine_GameObject::FindGameObjectsWithTag(TalvexStringNew("Untagged"));
    ASSERT_NE(nullptr, all);
    EXPECT_EQ(0, GetScriptingArrayLength(all));
}

TEST_F(LiveScripts, CoroutineCallsCheckTheirArgumentsFirst)
{
    GameObject& gameObject = MakeGameObject("Runner");
    TalvexBehaviour* runner = AddScript(gameObject, TestClass("Runner"));
    TalvexObject* self = runner->GetInstance();
    DestroyObjectChecked(&gameObject);
    EXPECT_EQ("NullReferenceException: (null)",
              RaisedBy([&] { TalvexICall::KyrelEngine_TalvexBehaviour::StartCoroutine_Auto(self, nullptr); }));
    EXPECT_EQ("NullReferenceException: ", RaisedBy([&] {
                  TalvexICall::KyrelEngine_TalvexBehaviour::StartCoroutine(self, TalvexStringNew("Looper"), nullptr);
              }));
}

// A managed object whose cached native pointer is an object of another class than its own
// counts as missing: the call raises and never runs on the wrong object.
TEST_F(LiveScripts, ACachedPointerOfAnotherClassCountsAsMissing)
{
    GameObject& gameObject = MakeGameObject("Impostor");
    struct Case
    {
        int classID;
        std::function<void(TalvexObject*)> call;
    };
    const Case cases[] = {
        {kClassID_Transform, [](TalvexObject* self) {
             KyrelEngine::Vector3 out {};
             TalvexICall::KyrelEngine_Transform::INTERNAL_get_position(self, &out);
         }},
        {kClassID_TalvexBehaviour, [](TalvexObject* self) {
             TalvexICall::KyrelEngine_TalvexBehaviour::StopCoroutine(self, TalvexStringNew("Looper"));
         }},
        {kClassID_Behaviour, [](TalvexObject* self) { TalvexICall::KyrelEngine_Behaviour::set_enabled(self, false); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.classID);
        TalvexObject* impostor = CreateScriptingObject(GetScriptingManager().GetClassForClassId(c.classID));
        SetScriptingObjectInstanceId(impostor, gameObject.GetInstanceID());
        SetCachedNativePtr(impostor, &gameObject);
        EXPECT_EQ("NullReferenceException: ", RaisedBy([&] { c.call(impostor); }));
    }
}

// ---- The default data ----------------------------------------------------------------------------------

TEST_F(LiveScripts, TheSampleScriptMovesItsObject)
{
    Transform* mover = Transform::FindByRootPath("Mover");
    ASSERT_NE(nullptr, mover);
    const float before = mover->GetPosition().x;
    RunFrames(1);
    EXPECT_GT(mover->GetPosition().x, before);
}
} // namespace scripttest

namespace scripttest
{
namespace
{
// The sample script's serialized step, read through the field record.
const float* SampleStep(TalvexBehaviour& behaviour)
{
    ScriptingFieldPtr step = GetScriptingFieldByName(behaviour.GetClass(), "step");
    if (step == nullptr || behaviour.GetInstance() == nullptr)
        return nullptr;
    return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(behaviour.GetInstance()) + GetScriptingFieldOffset(step));
}
} // namespace

// The bundled level's script component carries the value of its serialized field.
TEST_F(LiveScripts, TheSampleScriptTakesItsFieldsFromTheLevel)
{
    Transform* mover = Transform::FindByRootPath("Mover");
    ASSERT_NE(nullptr, mover);
    TalvexBehaviour* behaviour = nullptr;
    GameObject& gameObject = *mover->GetGameObject();
    for (int i = 0; i < gameObject.GetComponentCount() && behaviour == nullptr; ++i)
        behaviour = dynamic_cast<TalvexBehaviour*>(gameObject.GetComponentAtIndex(i));
    ASSERT_NE(nullptr, behaviour);
    const float* step = SampleStep(*behaviour);
    ASSERT_NE(nullptr, step);
    // Doubled after the fourth Update, which other tests may have run.
    const float scale = step[0] == 0.5f ? 1.0f : 2.0f;
    EXPECT_EQ(0.5f * scale, step[0]);
    EXPECT_EQ(0.0f, step[1]);
    EXPECT_EQ(0.25f * scale, step[2]);
}

// A script component's own transfers carry its script's fields after its native ones.
TEST_F(LiveScripts, ScriptFieldsFollowTheBehavioursOwnFields)
{
    ScriptingClassPtr sample = FindScriptingClass("Assembly-CSharp.dll", "", "SampleMover");
    GameObject& first = MakeGameObject("first");
    GameObject& second = MakeGameObject("second");
    TalvexBehaviour* source = AddScript(first, sample);
    TalvexBehaviour* target = AddScript(second, sample);
    ASSERT_NE(nullptr, source);
    ASSERT_NE(nullptr, target);
    float* step = const_cast<float*>(SampleStep(*source));
    step[0] = 3.0f;
    step[1] = -1.0f;
    step[2] = 7.5f;
    DynamicArray<uint8_t> bytes;
    WriteObjectToArray(*source, bytes, 0);
    ReadObjectFromArray(*target, bytes, 0);
    EXPECT_EQ(3.0f, SampleStep(*target)[0]);
    EXPECT_EQ(-1.0f, SampleStep(*target)[1]);
    EXPECT_EQ(7.5f, SampleStep(*target)[2]);

    TypeTree tree;
    GenerateTypeTree(*source, tree, 0);
    const TypeTree* node = FindTypeTreeNodeByPath(tree, "step");
    ASSERT_NE(nullptr, node) << TypeTreeToText(tree).c_str();
    EXPECT_EQ("Vector3f", std::string(node->m_Type.c_str()));
    // The behaviour's own fields end with m_Name; the script's fields follow it, "step" first.
    auto name = std::find_if(tree.m_Children.begin(), tree.m_Children.end(),
                             [](const TypeTree& child) { return std::string(child.m_Name.c_str()) == "m_Name"; });
    ASSERT_NE(tree.m_Children.end(), name) << TypeTreeToText(tree).c_str();
    ASSERT_NE(tree.m_Children.end(), std::next(name));
    EXPECT_EQ("step", std::string(std::next(name)->m_Name.c_str()));
}
// A clone's script fields are copied, and a reference to the cloned game object now names the
// clone.
TEST_F(LiveScripts, CloningCopiesScriptFieldsAndRedirectsReferences)
{
    GameObject& original = MakeGameObject("original");
    GameObject& other = MakeGameObject("other");
    TalvexBehaviour* behaviour = AddScript(original, TestClass("Linked"));
    ASSERT_NE(nullptr, behaviour);
    Linked* linked = reinterpret_cast<Linked*>(behaviour->GetInstance());
    linked->target = reinterpret_cast<KyrelEngine::GameObject*>(ObjectToScriptingObject(&original));
    linked->count = 7;
    GameObject* clone = dynamic_cast<GameObject*>(CloneObject(original));
    ASSERT_NE(nullptr, clone);
    made.push_back(clone);
    madeIDs.push_back(clone->GetInstanceID());
    TalvexBehaviour* cloned = nullptr;
    for (int i = 0; i < clone->GetComponentCount() && cloned == nullptr; ++i)
        cloned = dynamic_cast<TalvexBehaviour*>(clone->GetComponentAtIndex(i));
    ASSERT_NE(nullptr, cloned);
    Linked* copy = reinterpret_cast<Linked*>(cloned->GetInstance());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(7, copy->count);
    EXPECT_EQ(ObjectToScriptingObject(clone), reinterpret_cast<TalvexObject*>(copy->target));

    // A reference outside the cloned hierarchy stays as it was.
    linked->target = reinterpret_cast<KyrelEngine::GameObject*>(ObjectToScriptingObject(&other));
    GameObject* second = dynamic_cast<GameObject*>(CloneObject(original));
    ASSERT_NE(nullptr, second);
    made.push_back(second);
    madeIDs.push_back(second->GetInstanceID());
    for (int i = 0; i < second->GetComponentCount(); ++i)
    {
        if (TalvexBehaviour* script = dynamic_cast<TalvexBehaviour*>(second->GetComponentAtIndex(i)))
        {
            EXPECT_EQ(ObjectToScriptingObject(&other), reinterpret_cast<Linked*>(script->GetInstance())->target);
        }
    }
}
} // namespace scripttest
