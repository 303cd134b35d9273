/*
 * Makes a scripting manager, gives it the assembly names and awakes it; the fuller start first
 * brings up the runtime, the engine and the message tables, in that order, then ends in the same
 * awake.
 */
#include "bench/support/BenchScripting.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Player/PlayerStartup.h"
#include "Runtime/Talvex/ScriptingManager.h"

TalvexManager* AwakeBenchScripting(std::initializer_list<const char*> assemblies)
{
    TalvexManager* scripting =
        static_cast<TalvexManager*>(CreateObjectByClassId(kClassID_TalvexManager, 0, kMemBaseObject, kCreateObjectDefault));
    for (const char* assembly : assemblies)
        scripting->m_AssemblyNames.push_back(EngineString(assembly));
    // Comes after the loop so that the manager awakes with its name list complete.
    scripting->AwakeAfterLoad(kDidLoadFromDisk);
    return scripting;
}

TalvexManager* StartBenchScripting(std::initializer_list<const char*> assemblies)
{
    const char* const arguments[] = {""};
    InitializeScriptingRuntime(".", ".", 1, arguments);
    InitializeEngine();
    BuildMessageHandlerTables();
    return AwakeBenchScripting(assemblies);
}
