/*
 * Answers questions about live game objects by walking three structures: a game object's component
 * list, the transform hierarchy above or below it, and the list of active tagged game objects.
 * Component entries carry a class ID, so a walk can reject most of them before it resolves the
 * component itself. Script components share one native class, and telling them apart takes the
 * managed class reached through ScriptHooks. The broadcast is the one walk that runs foreign code
 * while it goes, so it works from a list of instance IDs instead of pointers.
 */
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include <algorithm>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ScriptBridgeHooks.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Transform/Interface/TransformHierarchy.h"

namespace
{
// Whether the component's managed object is of the script's class or a class derived from it.
bool IsScriptComponentOfClass(Component& component, ScriptingClassPtr scriptClass)
{
    // A component whose cached managed object is null does not match, whatever class its script
    // has.
    ScriptingObjectPtr managed = component.GetCachedScriptingObject();
    if (managed == nullptr)
        return false;
    return ScriptHooks::IsSubclassOf(ScriptHooks::ObjectClass(managed), scriptClass);
}

// Components of the class (or, with exactClass, of exactly that class) on the game object and
// all its descendants, depth first. Without includeInactive an inactive game object adds none
// of its own; its children are inactive too, but visited all the same.
void AppendComponentsInChildren(const GameObject& gameObject, bool includeInactive, int classID, bool exactClass,
                                ComponentArray& out)
{
    if (includeInactive || gameObject.IsActive())
    {
        const GameObject::ComponentList& components = gameObject.GetComponentList();
        for (size_t i = 0; i < components.size(); ++i)
        {
            // The class ID stored in the entry decides first, so Get is called for matching
            // entries only. An entry whose component resolves to null is left out of the result.
            const int componentClass = components[i].classID;
            if (exactClass ? componentClass != classID : !IsDerivedFrom(componentClass, classID))
                continue;
            if (Component* component = components[i].component.Get())
                out.push_back(component);
        }
    }
    // Children are reached through the transform alone, so a game object without one ends this
    // branch after its own components.
    Component* transform = gameObject.GetTransformComponent();
    if (transform == nullptr)
        return;
    ITransformHierarchy& hierarchy = GetTransformHierarchy();
    for (int i = 0; i < hierarchy.GetChildCount(*transform); ++i)
    {
        Component* child = hierarchy.GetChild(*transform, i);
        // A null child, or one with no game object, is passed over together with everything below
        // it.
        GameObject* childObject = child != nullptr ? child->GetGameObject() : nullptr;
        if (childObject != nullptr)
            AppendComponentsInChildren(*childObject, includeInactive, classID, exactClass, out);
    }
}
} // namespace

// ---- Messages to all --------------------------------------------------------------------------

void SendMessageToAllActiveGameObjects(const MessageIdentifier& message, const MessagePayload& payload)
{
    // Works in two passes: the first collects the IDs of the active game objects and finds out
    // whether any of them could react, the second delivers. Game objects created or activated by a
    // receiver are not in the collected list and do not get this message.
    std::vector<Object*> gameObjects;
    FindAllObjectsOfClass(GameObject::kClassID, &gameObjects, false);

    // A game object none of whose components' classes has a callback for the message gets
    // nothing from the walk below; when that holds for every active one, nothing would run,
    // and a big level of such objects is spared the sort and the second look-ups.
    const MessageHandler& handler = GetMessageHandler();
    bool anyReceiver = false;
    std::vector<int> receivers;
    receivers.reserve(gameObjects.size());
    // With 20 game objects, index 0 prefetches number 8 and index 11 prefetches number 19; from
    // index 12 on nothing is left to prefetch.
    const size_t kLookAhead = 8;
    for (size_t index = 0; index < gameObjects.size(); ++index)
    {
        // The game objects a few steps ahead are fetched while this one is looked at.
        if (index + kLookAhead < gameObjects.size())
            static_cast<const GameObject*>(gameObjects[index + kLookAhead])->PrefetchActivityAndComponents();
        Object* object = gameObjects[index];
        const GameObject* gameObject = static_cast<GameObject*>(object);
        if (!gameObject->IsActive())
            continue;
        // Recorded before the early continue below, because the list must hold every active game
        // object even after the first receiver has been found. IDs are kept since a pointer could
        // dangle once receivers start to run.
        receivers.push_back(object->GetInstanceID());
        if (anyReceiver)
            continue;
        // Runs until one component class with a callback turns up; after that the component lists
        // are no longer read.
        const GameObject::ComponentList& components = gameObject->GetComponentList();
        for (size_t i = 0; i < components.size() && !anyReceiver; ++i)
            anyReceiver = handler.HasMessageCallback(components[i].classID, message.messageID);
    }
    if (!anyReceiver)
        return;
    // Signed order puts negative IDs first: 12, -4, 6, -10 becomes -10, -4, 6, 12.
    std::sort(receivers.begin(), receivers.end());

    // Receivers may destroy or deactivate game objects: look each one up again.
    for (int instanceID : receivers)
    {
        // The class is tested as well as null, since the static cast below is valid only for a
        // game object.
        Object* object = FindObjectById(instanceID);
        if (object == nullptr || !IsDerivedFrom(object->GetClassID(), GameObject::kClassID))
            continue;
        GameObject* gameObject = static_cast<GameObject*>(object);
        if (gameObject->IsActive())
            gameObject->SendMessageToComponents(message, payload);
    }
}

// ---- Tags and the main camera -----------------------------------------------------------------

GameObject* FindGameObjectWithTag(int tag)
{
    // Null lists count as no active game objects, so the search finds nothing instead of failing.
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (lists == nullptr)
        return nullptr;
    for (GameObjectListNode* node = lists->tagged.First(); node != lists->tagged.End(); node = node->next)
    {
        if (node->owner->GetTag() == tag)
            return node->owner;
    }
    return nullptr;
}

// Does not clear the array, so results of several calls can be gathered in one.
void FindGameObjectsWithTag(int tag, GameObjectArray& out)
{
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (lists == nullptr)
        return;
    for (GameObjectListNode* node = lists->tagged.First(); node != lists->tagged.End(); node = node->next)
    {
        if (node->owner->GetTag() == tag)
            out.push_back(node->owner);
    }
}

int TagIndexFromName(const char* name)
{
    // Both the look-up and the %s of the message need a real string, so null is replaced before
    // either.
    if (name == nullptr)
        name = "";
    const int tag = FindTagIndex(name);
    // Only logged: the script goes on with -1, a tag no game object can be found by.
    if (tag == -1)
        ErrorString(FormatString("Tag: %s is not defined!", name).c_str());
    return tag;
}

Behaviour* FindMainCamera()
{
    ActiveGameObjectLists* lists = GetActiveGameObjectLists();
    if (lists == nullptr)
        return nullptr;
    for (GameObjectListNode* node = lists->tagged.First(); node != lists->tagged.End(); node = node->next)
    {
        if (node->owner->GetTag() != kMainCameraTag)
            continue;
        // A tagged game object without a camera, or with a disabled one, does not end the search;
        // the next tagged one is tried.
        Behaviour* camera = static_cast<Behaviour*>(node->owner->FindComponentExact(kClassID_Camera));
        if (camera != nullptr && camera->GetEnabled())
            return camera;
    }
    return nullptr;
}

// ---- Component searches -----------------------------------------------------------------------

Component* FindComponentOfType(const GameObject& gameObject, int classID, Object* script)
{
    // The script argument matters only for the script component class itself; for any other class
    // ID it is ignored.
    if (classID != kClassID_TalvexBehaviour)
        return gameObject.FindComponentDerivedFrom(classID);

    if (script == nullptr)
        return nullptr;
    ScriptingClassPtr scriptClass = ScriptHooks::GetScriptClass(script);
    if (scriptClass == nullptr)
        return nullptr;
    const GameObject::ComponentList& components = gameObject.GetComponentList();
    for (size_t i = 0; i < components.size(); ++i)
    {
        // Tested before Get, so components that cannot carry a script are not resolved.
        if (!IsDerivedFrom(components[i].classID, kClassID_TalvexBehaviour))
            continue;
        Component* component = components[i].component.Get();
        if (component != nullptr && IsScriptComponentOfClass(*component, scriptClass))
            return component;
    }
    return nullptr;
}

void GetComponentsInChildren(const GameObject& gameObject, bool includeInactive, int classID, ComponentArray& out)
{
    AppendComponentsInChildren(gameObject, includeInactive, classID, false, out);
}

void GetComponentsOfExactClassInChildren(const GameObject& gameObject, int classID, ComponentArray& out)
{
    AppendComponentsInChildren(gameObject, true, classID, true, out);
}

Component* FindComponentInParents(const GameObject& gameObject, int classID)
{
    ITransformHierarchy& hierarchy = GetTransformHierarchy();
    // The continue below still runs the loop's GetParent step, so a transform without a game
    // object is climbed past and does not stop the search. Activity is not looked at on the way
    // up.
    for (Component* transform = gameObject.GetTransformComponent(); transform != nullptr; transform = hierarchy.GetParent(*transform))
    {
        GameObject* owner = transform->GetGameObject();
        if (owner == nullptr)
            continue;
        if (Component* component = owner->FindComponentExact(classID))
            return component;
    }
    return nullptr;
}

// ---- Objects as script values -----------------------------------------------------------------

Behaviour* AsTalvexBehaviour(Object* object)
{
    if (object == nullptr || !IsDerivedFrom(object->GetClassID(), kClassID_TalvexBehaviour))
        return nullptr;
    return static_cast<Behaviour*>(object);
}

// A script component named Boss of class Enemy in namespace Game gives "Boss (Game.Enemy)"; a
// Camera named Main gives "Main (KyrelEngine.Camera)".
EngineString ObjectDescription(Object* object)
{
    if (object == nullptr)
        return EngineString("null");

    EngineString typeName;
    if (AsTalvexBehaviour(object) != nullptr)
    {
        ScriptingClassPtr klass = ScriptHooks::GetBehaviourClass(*static_cast<Component*>(object));
        const char* namespaze = ScriptHooks::ClassNamespace(klass);
        // A class outside any namespace gets neither prefix nor dot.
        if (namespaze[0] != '\0')
        {
            typeName = namespaze;
            typeName += '.';
        }
        typeName += ScriptHooks::ClassName(klass);
    }
    else
    {
        typeName = "KyrelEngine.";
        typeName += ClassNameOfObject(object);
    }
    return FormatString("%s (%s)", object->GetName(), typeName.c_str());
}

void ResetObjectToDefaults(Object& object)
{
    // The order matters: AwakeAfterLoad comes last so that it sees the default values and not the
    // ones from before the reset.
    object.ResetFields();
    object.ResetWithDefaults();
    object.AwakeAfterLoad(kDefaultAwake);
}
