#pragma once
// Checked destruction: the one way to destroy an object at once. It refuses what would break
// a game object (removing a component another one needs, removing its transform, destroying
// during activation or during callbacks that forbid it), reporting each refusal as an error,
// and takes a game object down together with its whole hierarchy in one pass.
#include "Runtime/Memory/STLAllocator.h"

class Object;
class Component;
class GameObject;

// Options of DestroyObjectChecked.
enum DestroyObjectOptions
{
    kDestroyObjectDefault = 0,
    // Skips the check that no other component of the game object depends on this one. A
    // game object's Transform or RectTransform is still refused.
    kDestroyObjectSkipDependencyCheck = 1,
};

// Destroys the object now, or reports why not and leaves everything as it was. Null is ignored.
void DestroyObjectChecked(Object* object, int options = kDestroyObjectDefault);

// Whether the component may leave its game object. When not, and errorText is given, it
// receives the reason (empty for a component that is not on a game object); on success it is
// emptied.
bool CanRemoveComponent(Component& component, EngineString* errorText);

// Destroys the game object with all its components and all its children, without the checks
// of DestroyObjectChecked. A game object found being activated inside the hierarchy is
// reported and cut out, with its subtree, and survives.
void DestroyGameObjectHierarchy(GameObject& root);

// While one lives (scopes nest), many objects go at once (a level unloaded, the shut-down):
// the object registry's table and the active game objects' name index keep their size
// through the removals and shrink once, when the last scope ends (the registry's not at all
// while the objects' blocks are left to the exit). Main thread only.
class BatchDestructionScope
{
public:
    BatchDestructionScope();
    ~BatchDestructionScope();
    BatchDestructionScope(const BatchDestructionScope&) = delete;
    BatchDestructionScope& operator=(const BatchDestructionScope&) = delete;
};

// Deletes every listed object that is registered, in list order, under one registry lock.
// Identifiers that name no object are skipped.
void DeleteObjectsByInstanceId(const int* instanceIDs, int count);

// The class name, or for a script component its script's class name followed by " (Script)".
EngineString ComponentDisplayName(Component& component);
