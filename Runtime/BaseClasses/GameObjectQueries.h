#pragma once
// Small services over game objects and their components for the script interface, the
// animation binding, the UI canvas and the engine's managers: finding game objects by tag,
// the main camera, components on a game object, in its children or in its parents, sending
// a message to every active game object in a stable order, describing an object as text and
// resetting a new object to its defaults. They keep no state; main thread only.
#include <cstdint>
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Memory/STLAllocator.h"

class Object;
class Component;
class Behaviour;
class GameObject;
class MessageIdentifier;
struct MessagePayload;

typedef DynamicArray<GameObject*> GameObjectArray;
typedef DynamicArray<Component*> ComponentArray;

// The tag of the main camera.
enum { kMainCameraTag = 5 };

// Delivers the message to the components of every active game object, in ascending
// instance ID (run-time objects, newest first, then objects loaded from files). A game
// object destroyed or deactivated by an earlier receiver is skipped.
void SendMessageToAllActiveGameObjects(const MessageIdentifier& message, const MessagePayload& payload);

// The first active game object with the tag, in active-list order; null when none. Tag 0
// finds nothing: untagged game objects are not in the tagged list.
GameObject* FindGameObjectWithTag(int tag);
// Appends every active game object with the tag, in list order.
void FindGameObjectsWithTag(int tag, GameObjectArray& out);
// The tag number of a tag name from a script. An unknown (or null) name logs the error
// "Tag: %s is not defined!" and gives -1.
int TagIndexFromName(const char* name);

// The enabled Camera (exactly that class) of the first game object tagged "MainCamera"
// that has one; null when none.
Behaviour* FindMainCamera();

// The first component derived from the class. For the script component class, the first
// script component whose managed object's class is the script's class or derives from it;
// null without a script or when the script has no compiled class.
Component* FindComponentOfType(const GameObject& gameObject, int classID, Object* script);

// Appends the game object's components derived from the class when it is active in the
// hierarchy (or includeInactive is set), then does the same for each child, recursively.
void GetComponentsInChildren(const GameObject& gameObject, bool includeInactive, int classID, ComponentArray& out);
// Appends the components of exactly the class on the game object and its descendants,
// active or not.
void GetComponentsOfExactClassInChildren(const GameObject& gameObject, int classID, ComponentArray& out);
// The first component of exactly the class on the game object, else on its parent, and so
// on up; null at the top or without a transform.
Component* FindComponentInParents(const GameObject& gameObject, int classID);

// The object when it is a script component, else null.
Behaviour* AsTalvexBehaviour(Object* object);
// "null", or "<name> (<type>)": the type is the script's full class name for a script
// component, "KyrelEngine.<class>" for anything else.
EngineString ObjectDescription(Object* object);
// ResetFields, ResetWithDefaults, then AwakeAfterLoad with mode 0.
void ResetObjectToDefaults(Object& object);
