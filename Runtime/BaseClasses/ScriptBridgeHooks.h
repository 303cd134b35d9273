#pragma once
// What the object model needs of the script side (script assets, the script manager, the
// managed attribute helpers, script exceptions): adding, destroying, cloning and awakening
// components, and the script-facing queries. The script bridge installs its implementation;
// every hook left null answers as if no script existed: no script assets, no script
// requirements, no single-instance attribute, no managed twins, execution order 0.
//
// Managed classes are the managed runtime's classes; their names and derivation come from the
// script bridge too (ScriptingClassMetadata), so the object model never includes the runtime.
// Script assets (TalvexScript) are engine objects.
#include <vector>
#include "Runtime/BaseClasses/ScriptingObjectBridge.h"

class Object;
class Component;
struct TalvexClass;

typedef TalvexClass* ScriptingClassPtr;

struct ScriptBridgeHooks
{
    // ---- The script manager ----------------------------------------------------------------
    // The script asset compiled to the class, or null (also for a null class).
    Object* (*findScriptByClass)(ScriptingClassPtr klass) = nullptr;
    // The first script asset whose class name is the name, or null.
    Object* (*findScriptByClassName)(const char* className) = nullptr;
    // A new script asset for the class: created, reset, initialised from the class and
    // awakened (mode 4). Null when it cannot be made.
    Object* (*createScriptForClass)(ScriptingClassPtr klass) = nullptr;
    // The managed class the engine registered for a native class, or null.
    ScriptingClassPtr (*getClassForClassId)(int classID) = nullptr;
    // The managed class of script components (the common TalvexBehaviour class).
    ScriptingClassPtr (*getTalvexBehaviourClass)() = nullptr;

    // ---- Script assets -----------------------------------------------------------------------
    // -1 while the script has no compiled cache, else the status the cache records (0 usable).
    int (*getScriptStatus)(Object* script) = nullptr;
    bool (*isEditorScript)(Object* script) = nullptr;
    // The script's m_ClassName.
    const char* (*getScriptClassName)(Object* script) = nullptr;
    // The compiled class; null without a compiled cache.
    ScriptingClassPtr (*getScriptClass)(Object* script) = nullptr;

    // ---- Script components -----------------------------------------------------------------
    // Gives a new script component its script: the asset when there is one, else the class.
    // The script's own code may destroy the component.
    void (*setBehaviourScript)(Component& behaviour, Object* script, ScriptingClassPtr klass) = nullptr;
    // The managed class of the component's script; null when the script is missing.
    ScriptingClassPtr (*getBehaviourClass)(Component& behaviour) = nullptr;
    // The script asset's class name, else the managed class's name, else "".
    const char* (*getBehaviourScriptClassName)(Component& behaviour) = nullptr;
    // Set while the component is being destroyed.
    bool (*isBehaviourBeingDestroyed)(Component& behaviour) = nullptr;
    // The execution order of the behaviour's script asset (0 without one).
    int (*getScriptExecutionOrder)(Object& behaviour) = nullptr;
    // Gives a copied script component the source's script before any data is read into it,
    // so that it can read the source's script fields.
    void (*copyScriptFrom)(Object& newBehaviour, Object& sourceBehaviour) = nullptr;

    // ---- Managed attribute helpers -----------------------------------------------------------
    // The class (the script's or a base of it) that carries the single-instance attribute, or null.
    ScriptingClassPtr (*getParentTypeDisallowingMultipleInclusion)(ScriptingClassPtr klass) = nullptr;
    // Appends the classes the script's required-component attributes name (nulls allowed).
    void (*getRequiredComponents)(ScriptingClassPtr klass, std::vector<ScriptingClassPtr>& out) = nullptr;

    // ---- Managed objects -------------------------------------------------------------------
    // The managed class a System.Type object stands for; null for null.
    ScriptingClassPtr (*classFromSystemType)(ScriptingObjectPtr type) = nullptr;
    // The object's managed twin, created and bound on first use; null for null.
    ScriptingObjectPtr (*objectToScriptingObject)(Object* object) = nullptr;
};

// What the object model reads of managed classes. The script bridge installs the managed
// runtime's answers at start-up; until then (or without a runtime) classes have no name and
// derive from nothing, and managed objects have no class.
struct ScriptingClassMetadata
{
    const char* (*className)(ScriptingClassPtr klass) = nullptr;
    const char* (*classNamespace)(ScriptingClassPtr klass) = nullptr;
    // The class is base or derives from it.
    bool (*isSubclassOf)(ScriptingClassPtr klass, ScriptingClassPtr base) = nullptr;
    // The managed object's class.
    ScriptingClassPtr (*objectClass)(ScriptingObjectPtr object) = nullptr;
};

// The metadata is copied; null restores the no-runtime answers.
void SetScriptingClassMetadata(const ScriptingClassMetadata* metadata);

// The installed hooks (an all-null set until the script bridge installs its own).
const ScriptBridgeHooks& GetScriptBridgeHooks();
// The hooks are copied; null restores the all-null set.
void SetScriptBridgeHooks(const ScriptBridgeHooks* hooks);

// ---- The calls, each with its no-script answer when its hook is null ---------------------------
namespace ScriptHooks
{
Object* FindScriptByClass(ScriptingClassPtr klass);
Object* FindScriptByClassName(const char* className);
Object* CreateScriptForClass(ScriptingClassPtr klass);
ScriptingClassPtr GetClassForClassId(int classID);
ScriptingClassPtr GetTalvexBehaviourClass();
int GetScriptStatus(Object* script);
bool IsEditorScript(Object* script);
const char* GetScriptClassName(Object* script);
ScriptingClassPtr GetScriptClass(Object* script);
void SetBehaviourScript(Component& behaviour, Object* script, ScriptingClassPtr klass);
ScriptingClassPtr GetBehaviourClass(Component& behaviour);
const char* GetBehaviourScriptClassName(Component& behaviour);
bool IsBehaviourBeingDestroyed(Component& behaviour);
int GetScriptExecutionOrder(Object& behaviour);
// Without a hook nothing happens.
void CopyScriptFrom(Object& newBehaviour, Object& sourceBehaviour);
ScriptingClassPtr GetParentTypeDisallowingMultipleInclusion(ScriptingClassPtr klass);
void GetRequiredComponents(ScriptingClassPtr klass, std::vector<ScriptingClassPtr>& out);
ScriptingClassPtr ClassFromSystemType(ScriptingObjectPtr type);
// Without a hook: the twin the object already has, if any.
ScriptingObjectPtr ObjectToScriptingObject(Object* object);

// Managed class metadata (ScriptingClassMetadata); null classes give "" and false.
const char* ClassName(ScriptingClassPtr klass);
const char* ClassNamespace(ScriptingClassPtr klass);
// The class is base or derives from it.
bool IsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr base);
// The managed object's class; null for null.
ScriptingClassPtr ObjectClass(ScriptingObjectPtr object);
} // namespace ScriptHooks
