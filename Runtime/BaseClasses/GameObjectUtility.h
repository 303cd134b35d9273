#pragma once
// The component rules and the one way to add a component to a game object.
//
// Three process-wide tables, built from class names on the first query, say which components
// a component needs on its game object, which may not share a game object with it, and which
// may appear more than once. AddComponentToGameObject checks them, works out the required
// components still missing (recursively, script attributes included), creates everything in
// dependency order and explains every refusal in a sentence. Removal, which reads the same
// tables, is in DestroyObject.h.
#include <cstdarg>
#include <vector>
#include "Runtime/BaseClasses/ScriptBridgeHooks.h"
#include "Runtime/Memory/STLAllocator.h"

class Component;
class GameObject;

typedef std::vector<int, STLAllocator<int, kMemBaseObject>> ComponentClassList;

// ---- Rule queries (each builds the tables first if needed) ----------------------------------

// Sorted, without duplicates: the classes a component of the class needs on its game object.
const ComponentClassList& GetRequiredComponentClasses(int classID);
// Sorted, without duplicates: the classes that may not share a game object with the class.
const ComponentClassList& GetConflictingComponentClasses(int classID);
bool AllowsMultipleComponents(int classID);
// No component derived from the class yet (or the class allows several), and no component
// derived from a class it conflicts with.
bool CanAddComponent(GameObject& gameObject, int classID);

// ---- Adding --------------------------------------------------------------------------------
// Every function that takes an error text builds its messages only when one is passed; a null
// error text refuses the same, silently.

// Adds the component and, first, every component it requires that the game object lacks.
// Returns the component asked for; null when a rule refused (nothing is created then) or its
// creation failed. scriptClass names the script of a TalvexBehaviour, null otherwise.
Component* AddComponentToGameObject(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass, EngineString* errorText);

// By an engine class name (a leading "KyrelEngine." is ignored) or, failing that, by the
// class name of a script.
Component* AddComponentByClassName(GameObject& gameObject, const char* className, EngineString* errorText);

// AddComponentByClassName for each name up to a null; each failure is logged as an error and
// the next name is still tried.
void AddComponentsByNames(GameObject& gameObject, const char* firstName, ...);
void AddComponentsByNamesV(GameObject& gameObject, const char* firstName, va_list names);

// Creates and attaches one component without consulting the rules; null when it cannot be
// made or it was destroyed while it was set up.
Component* CreateComponentOfClass(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass, EngineString* errorText);

// A new, active game object with the named components (names end with a null).
GameObject* CreateGameObjectWithComponents(const char* name, const char* firstComponent, ...);
// The same with hide flags, activated only when asked.
GameObject* CreateGameObjectWithComponents(const char* name, bool activate, int hideFlags, const char* firstComponent, ...);

// ---- For scripts ---------------------------------------------------------------------------
// Failures are logged as plain log entries and give null.

// A new active game object with a Transform, named "New Game Object" when the name is null.
GameObject* CreateGameObjectFromScript(const char* name);
// The managed object of the component added by class name, or null.
ScriptingObjectPtr AddComponentByNameFromScript(GameObject& gameObject, const char* className);
// The managed object of the component added for a managed type (an engine class by its
// simple name, or a script class), or null.
ScriptingObjectPtr AddComponentWithTypeFromScript(GameObject& gameObject, ScriptingObjectPtr systemType);
