/*
 * Prepares the process-wide engine state the bridge tests run on and undoes the part that belongs
 * to one test. The first SetUp registers the engine classes and starts the managed runtime; later
 * ones skip that. Each SetUp then empties the shared entry list and routes script exceptions into
 * it. TearDown removes the hooks before it deletes the manager a test made through MakeManager.
 */
#include "tests/Runtime/Talvex/Bridge/BridgeFixture.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Player/RegisterCoreClasses.h"
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "talvex/TalvexRuntime.h"
#include "tests/support/ConsoleCapture.h"

namespace bridgetest
{
namespace
{
std::vector<ExceptionEntry> s_Entries;

void RecordEntry(const char* message, const std::string& callbackTrace, const std::string& consoleTrace, int,
                 const char* file, int line, int mode, int instanceID)
{
    s_Entries.push_back(ExceptionEntry{message, callbackTrace, consoleTrace, file, line, mode, instanceID});
}

void RegisterEngineClassesOnce()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    ConsoleCapture quiet;
    RegisterCoreClasses();
    BuildClassTables();
    TalvexInitialize("TALVEX Root Domain");
}
} // namespace

void ScriptBridge::SetUp()
{
    RegisterEngineClassesOnce();
    s_Entries.clear();
    SetScriptExceptionDispatch(&RecordEntry);
}

void ScriptBridge::TearDown()
{
    SetScriptExceptionDispatch(nullptr);
    SetStackTraceHook(nullptr);
    // A test that deletes the manager itself must null this pointer, or it would be deleted twice.
    if (manager != nullptr)
        DeleteObject(manager);
    manager = nullptr;
}

TalvexManager* ScriptBridge::MakeManager(const std::vector<const char*>& assemblyNames)
{
    manager = static_cast<TalvexManager*>(CreateObjectByClassId(kClassID_TalvexManager, 0, kMemBaseObject, kCreateObjectDefault));
    for (const char* name : assemblyNames)
        manager->m_AssemblyNames.push_back(EngineString(name));
    // The names must be in the list before this call, which loads the assemblies from it.
    manager->AwakeAfterLoad(kDidLoadFromDisk);
    return manager;
}

std::vector<ExceptionEntry>& ScriptBridge::Entries()
{
    return s_Entries;
}
} // namespace bridgetest
