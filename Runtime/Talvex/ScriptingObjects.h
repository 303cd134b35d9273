#pragma once
// The engine side of the object model that scripts see: managed twins of engine objects,
// wrappers of native records, messages sent by method name to the scripts of a game object,
// component and object queries by managed type, the scripted destroy and the creation of
// scriptable objects.
#include <cstdint>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Talvex/ScriptingTypes.h"

class GameObject;
class Component;

// Makes and binds the twin of an object that has none; null for null or when no managed class
// stands for it. A script component gets its twin with its script instance, never here.
ScriptingObjectPtr CreateTwinForObject(Object* object);

// The object's twin, created and bound on first use (above). Every internal call that hands an
// engine object to a script comes here: a bound twin is the object's own field, read inline.
inline ScriptingObjectPtr ObjectToScriptingObject(Object* object)
{
    if (object != nullptr)
    {
        if (ScriptingObjectPtr twin = object->GetCachedScriptingObject())
            return twin;
    }
    return CreateTwinForObject(object);
}
ScriptingObjectPtr ResolveInstanceIdToScriptingObject(int instanceID);
// Binds the new managed object to the object unless it already has a twin (which wins and is
// returned); under the object mutex.
ScriptingObjectPtr BindScriptingObject(ScriptingObjectPtr managed, Object& object);
// The wrapper a native record keeps through its handle field; made on first use (the record
// pointer in its first field).
ScriptingObjectPtr ScriptingWrapperForNativeRecord(void* record, TalvexGCHandle& handleField, ScriptingClassPtr wrapperClass);
// The record a wrapper holds in its first field; a null wrapper or record raises
// System.NullReferenceException "GetRef".
void* GetNativeRecordOrThrow(ScriptingObjectPtr wrapper);

// By method name to every script of the game object (disabled ones too); false for an inactive
// game object or when no script has the method. Stops as soon as a receiver destroyed the
// game object. The options are accepted and not used.
bool SendScriptMessage(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument, int options);
// The game object, then its children depth-first; children added meanwhile are not visited.
bool BroadcastScriptMessage(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument, int options);

// A script component's class changed (its script instance made or let go): the remembered
// component queries of every game object are dropped.
void NoteScriptClassesChanged();

Component* FindComponentOfScriptingClass(GameObject& gameObject, ScriptingClassPtr klass);
ScriptingObjectPtr GetComponentOfScriptingClass(GameObject& gameObject, ScriptingClassPtr klass);
// Null type raises System.ArgumentException "Type cannot be null.".
ScriptingObjectPtr GetComponentByType(GameObject& gameObject, ScriptingObjectPtr systemType);
ScriptingArrayPtr GetComponentsOfType(GameObject& gameObject, ScriptingObjectPtr systemType, bool useSearchedClass, bool recursive,
                                      bool includeInactive, bool upward);
void GetComponentsOfTypeIntoList(GameObject& gameObject, ScriptingObjectPtr systemType, ScriptingObjectPtr elementType, bool recursive,
                                 bool includeInactive, bool upward, ScriptingObjectPtr list);
ScriptingObjectPtr GetComponentByName(GameObject& gameObject, const char* name);
// The native class a managed class stands for (114 for script classes), or -1.
int ClassIdForScriptingClass(ScriptingClassPtr klass);
// Mode 1: scene objects; mode 2: all.
ScriptingArrayPtr FindAllObjectsOfType(ScriptingObjectPtr systemType, int mode);
void ScriptedDestroy(int instanceID, float delaySeconds);
void DestroyObjectNow(Object* object);
ScriptingObjectPtr CreateScriptableObjectOfType(ScriptingObjectPtr systemType);
ScriptingObjectPtr CreateScriptableObjectByName(const char* className);
int AdoptScriptableObject(ScriptingObjectPtr managed);
