// The object model reads managed class names and derivation through ScriptingClassMetadata
// (ScriptBridgeHooks.h); here the managed runtime answers them, from start-up on.
#include "Runtime/BaseClasses/ScriptBridgeHooks.h"
#include "Runtime/Startup/InitCleanup.h"
#include "talvex/TalvexMetadata.h"
#include "talvex/TalvexRuntime.h"

namespace
{
void InstallTalvexClassMetadata()
{
    ScriptingClassMetadata metadata;
    metadata.className = [](ScriptingClassPtr klass) { return TalvexClassGetName(klass); };
    metadata.classNamespace = [](ScriptingClassPtr klass) { return TalvexClassGetNamespace(klass); };
    // Derivation by classes only: the object model asks about script classes, never interfaces.
    metadata.isSubclassOf = [](ScriptingClassPtr klass, ScriptingClassPtr base) { return TalvexClassIsSubclassOf(klass, base, false); };
    metadata.objectClass = [](ScriptingObjectPtr object) { return TalvexObjectGetClass(object); };
    SetScriptingClassMetadata(&metadata);
}

void RemoveTalvexClassMetadata()
{
    SetScriptingClassMetadata(nullptr);
}

InitCleanupToken s_TalvexClassMetadata(InstallTalvexClassMetadata, RemoveTalvexClassMetadata);
} // namespace
