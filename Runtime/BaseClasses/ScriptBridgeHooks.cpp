/*
 * Routes the object model's questions about scripts and managed classes through two file-static
 * tables of function pointers, one of script hooks and one of class metadata. The setters copy a
 * caller's table in, and each forwarder in ScriptHooks tests its pointer before calling through
 * it. Failed tests generally end in a neutral value such as null, 0, false or an empty string, so
 * callers need no check of their own for an absent script side. The tables start out null, so
 * calls made before installation take that same path.
 */
#include "Runtime/BaseClasses/ScriptBridgeHooks.h"
#include "Runtime/BaseClasses/Object.h"

namespace
{
ScriptBridgeHooks s_Hooks;
ScriptingClassMetadata s_ClassMetadata;
} // namespace

void SetScriptingClassMetadata(const ScriptingClassMetadata* metadata)
{
    // The whole table is replaced, so a pointer left null in the new metadata turns that query off
    // even if the previous table had it.
    s_ClassMetadata = metadata != nullptr ? *metadata : ScriptingClassMetadata();
}

const ScriptBridgeHooks& GetScriptBridgeHooks()
{
    // This is the live table, not a snapshot: a later SetScriptBridgeHooks shows through a
    // reference obtained earlier.
    return s_Hooks;
}

void SetScriptBridgeHooks(const ScriptBridgeHooks* hooks)
{
    s_Hooks = hooks != nullptr ? *hooks : ScriptBridgeHooks();
}

namespace ScriptHooks
{
Object* FindScriptByClass(ScriptingClassPtr klass)
{
    // The && binds tighter than the ?:, so both tests must pass before the hook runs.
    return s_Hooks.findScriptByClass != nullptr && klass != nullptr ? s_Hooks.findScriptByClass(klass) : nullptr;
}

Object* FindScriptByClassName(const char* className)
{
    return s_Hooks.findScriptByClassName != nullptr && className != nullptr ? s_Hooks.findScriptByClassName(className) : nullptr;
}

Object* CreateScriptForClass(ScriptingClassPtr klass)
{
    return s_Hooks.createScriptForClass != nullptr && klass != nullptr ? s_Hooks.createScriptForClass(klass) : nullptr;
}

ScriptingClassPtr GetClassForClassId(int classID)
{
    return s_Hooks.getClassForClassId != nullptr ? s_Hooks.getClassForClassId(classID) : nullptr;
}

ScriptingClassPtr GetTalvexBehaviourClass()
{
    return s_Hooks.getTalvexBehaviourClass != nullptr ? s_Hooks.getTalvexBehaviourClass() : nullptr;
}

int GetScriptStatus(Object* script)
{
    // The fallback 0 is also the status of a usable script, so a 0 alone does not prove that a
    // script exists.
    return s_Hooks.getScriptStatus != nullptr && script != nullptr ? s_Hooks.getScriptStatus(script) : 0;
}

bool IsEditorScript(Object* script)
{
    return s_Hooks.isEditorScript != nullptr && script != nullptr && s_Hooks.isEditorScript(script);
}

const char* GetScriptClassName(Object* script)
{
    const char* name = s_Hooks.getScriptClassName != nullptr && script != nullptr ? s_Hooks.getScriptClassName(script) : nullptr;
    // A null from the hook itself is turned into "" as well, so the result can go straight to
    // string functions.
    return name != nullptr ? name : "";
}

ScriptingClassPtr GetScriptClass(Object* script)
{
    return s_Hooks.getScriptClass != nullptr && script != nullptr ? s_Hooks.getScriptClass(script) : nullptr;
}

void SetBehaviourScript(Component& behaviour, Object* script, ScriptingClassPtr klass)
{
    // A null script or klass is passed on unchecked, because the hook chooses between the two. The
    // behaviour may be destroyed during the call, so callers must check it before using it again.
    if (s_Hooks.setBehaviourScript != nullptr)
        s_Hooks.setBehaviourScript(behaviour, script, klass);
}

ScriptingClassPtr GetBehaviourClass(Component& behaviour)
{
    return s_Hooks.getBehaviourClass != nullptr ? s_Hooks.getBehaviourClass(behaviour) : nullptr;
}

const char* GetBehaviourScriptClassName(Component& behaviour)
{
    const char* name = s_Hooks.getBehaviourScriptClassName != nullptr ? s_Hooks.getBehaviourScriptClassName(behaviour) : nullptr;
    return name != nullptr ? name : "";
}

bool IsBehaviourBeingDestroyed(Component& behaviour)
{
    return s_Hooks.isBehaviourBeingDestroyed != nullptr && s_Hooks.isBehaviourBeingDestroyed(behaviour);
}

int GetScriptExecutionOrder(Object& behaviour)
{
    return s_Hooks.getScriptExecutionOrder != nullptr ? s_Hooks.getScriptExecutionOrder(behaviour) : 0;
}

void CopyScriptFrom(Object& newBehaviour, Object& sourceBehaviour)
{
    if (s_Hooks.copyScriptFrom != nullptr)
        s_Hooks.copyScriptFrom(newBehaviour, sourceBehaviour);
}

ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass)
{
    if (s_Hooks.getParentTypeDisallowingMultipleInclusion == nullptr || klass == nullptr)
        return nullptr;
    return s_Hooks.getParentTypeDisallowingMultipleInclusion(klass);
}

void GetRequiredComponents(ScriptingClassPtr klass, std::vector<ScriptingClassPtr>& out)
{
    // The vector is not cleared here: entries already in it stay, and without a hook or class it
    // comes back unchanged.
    if (s_Hooks.getRequiredComponents != nullptr && klass != nullptr)
        s_Hooks.getRequiredComponents(klass, out);
}

ScriptingClassPtr ClassFromSystemType(ScriptingObjectPtr type)
{
    return s_Hooks.classFromSystemType != nullptr && type != nullptr ? s_Hooks.classFromSystemType(type) : nullptr;
}

ScriptingObjectPtr ObjectToScriptingObject(Object* object)
{
    if (object == nullptr)
        return nullptr;
    // An installed hook takes full charge, and a null it returns is final. The cached twin is
    // consulted only when there is no hook.
    if (s_Hooks.objectToScriptingObject != nullptr)
        return s_Hooks.objectToScriptingObject(object);
    return object->GetCachedScriptingObject();
}

const char* ClassName(ScriptingClassPtr klass)
{
    const char* name = klass != nullptr && s_ClassMetadata.className != nullptr ? s_ClassMetadata.className(klass) : nullptr;
    return name != nullptr ? name : "";
}

const char* ClassNamespace(ScriptingClassPtr klass)
{
    const char* ns = klass != nullptr && s_ClassMetadata.classNamespace != nullptr ? s_ClassMetadata.classNamespace(klass) : nullptr;
    return ns != nullptr ? ns : "";
}

bool IsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base)
{
    // Without metadata the answer is false even when klass and base are the same class, since the
    // equality case is left to the callback.
    return klass != nullptr && base != nullptr && s_ClassMetadata.isSubclassOf != nullptr &&
           s_ClassMetadata.isSubclassOf(klass, base);
}

ScriptingClassPtr ObjectClass(ScriptingObjectPtr object)
{
    return object != nullptr && s_ClassMetadata.objectClass != nullptr ? s_ClassMetadata.objectClass(object) : nullptr;
}
} // namespace ScriptHooks
