/*
 * Destroys objects immediately, with or without checks. DestroyObjectChecked chooses by class:
 * components and game objects must pass tests whose refusals are reported as errors, asset bundles
 * are refused, and other objects are deleted directly. A game object goes with its whole subtree
 * in a fixed order: deactivate, tell and count, unlink the root from its parent, collect, then
 * free the list under one registry lock. Callbacks on the way may delete objects themselves, so
 * several steps look an object up again by the identifier saved beforehand.
 */
#include "Runtime/BaseClasses/DestroyObject.h"
#include <algorithm>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ScriptBridgeHooks.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/InstanceIdMap.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Persistence/Interface/ObjectPersistence.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Transform/Interface/TransformHierarchy.h"

namespace
{
enum
{
    // GameObject::Deactivate and Component::Deactivate modes of destruction.
    kDeactivateForHierarchyDestroy = 3,
    kDeactivateForComponentDestroy = 2,
    // PersistentManager::MakeObjectUnpersistent: also mark the object destroyed in its file.
    kUnpersistentMarkDestroyed = 1,
};

const char kDestroyedTwice[] = "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char kGameObjectActivating[] = "Cannot destroy GameObject while it is being activated or deactivated.";

void ReportDestroyError(const char* message, int instanceID)
{
    ReportMessage(message, 0, "", __LINE__, kLogModeError, instanceID);
}

// Shared by the two places that refuse to remove a transform: CanRemoveComponent, and the path
// that skips the dependency check.
EngineString TransformRemovalMessage(GameObject& gameObject)
{
    return FormatString("Can't destroy Transform component of '%s'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the transform component is not allowed.",
                        gameObject.GetName());
}

// The objects of one deletion, with the identifier each had when it was listed: an object
// that is no longer registered under it (already deleted) is skipped.
class ObjectDeletionList
{
public:
    // A negative capacity becomes 0. With 8 items the list stays in the inline array; with 9 it
    // allocates a block for all 9.
    explicit ObjectDeletionList(int capacity)
        : m_Capacity(capacity > 0 ? capacity : 0), m_Count(0), m_Items(m_Inline)
    {
        // A small hierarchy (a level's plain objects, one by one) needs no allocation.
        if (m_Capacity > kInlineItems)
            m_Items = static_cast<Item*>(KYREL_MALLOC(kMemGarbageCollector, sizeof(Item) * size_t(m_Capacity)));
    }
    // Only the item storage belongs to the list. Objects that were added but never deleted by
    // DeleteAll stay alive.
    ~ObjectDeletionList()
    {
        if (m_Items != m_Inline)
            KYREL_FREE(kMemGarbageCollector, m_Items);
    }
    // A copied m_Items would point into the other list's inline array, or lead to the same heap
    // block being freed twice.
    ObjectDeletionList(const ObjectDeletionList&) = delete;
    ObjectDeletionList& operator=(const ObjectDeletionList&) = delete;

    int GetCapacity() const { return m_Capacity; }
    int GetCount() const { return m_Count; }

    // False when full.
    bool Add(Object* object, int instanceID)
    {
        // An object refused here will not be deleted, so the capacity must cover everything that
        // is going to be added.
        if (m_Count >= m_Capacity)
            return false;
        m_Items[m_Count].object = object;
        m_Items[m_Count].instanceID = instanceID;
        ++m_Count;
        return true;
    }

    // Unregisters and frees every listed object under one registry lock.
    void DeleteAll()
    {
        LockObjectRegistry();
        for (int i = 0; i < m_Count; ++i)
        {
            Object* object = m_Items[i].object;
            // The stored pointer is only compared, not followed, until the lookup confirms it.
            // This also skips null entries and the second entry of an object listed twice, since
            // the first one has already unregistered it.
            if (object == nullptr || FindObjectById(m_Items[i].instanceID) != object)
                continue;
            // Unregistering comes before freeing, so a lookup by identifier cannot return the
            // freed object; the test above relies on that for later entries.
            UnregisterObject(object);
            DestroyUnregisteredObject(object);
        }
        UnlockObjectRegistry();
    }

private:
    struct Item
    {
        Object* object;
        int instanceID;
    };
    // A game object with a transform and two other components takes 4 items, so a pair of such
    // objects still fits.
    static const int kInlineItems = 8;
    int m_Capacity;
    int m_Count;
    Item* m_Items;
    Item m_Inline[kInlineItems];
};

GameObject* GameObjectOfTransform(Component* transform)
{
    return transform != nullptr ? transform->GetGameObject() : nullptr;
}

// Tells every game object of the hierarchy that it is going away and counts the objects to
// delete. Game objects being activated are reported and skipped with their subtree.
void CountHierarchy(GameObject& gameObject, int& count)
{
    if (gameObject.IsActivating())
    {
        ReportDestroyError(kGameObjectActivating, gameObject.GetInstanceID());
        return;
    }
    gameObject.WillDestroyGameObject();
    // One is added for the game object itself: a parent with 3 components and a child with 2 give
    // 4 + 3 = 7. The component count is read after the callback above, so changes it made to this
    // object's list are included.
    count += gameObject.GetComponentCount() + 1;
    Component* transform = gameObject.GetTransformComponent();
    if (transform == nullptr)
        return;
    ITransformHierarchy& hierarchy = GetTransformHierarchy();
    for (int i = 0; i < hierarchy.GetChildCount(*transform); ++i)
    {
        GameObject* child = GameObjectOfTransform(hierarchy.GetChild(*transform, i));
        if (child != nullptr)
            CountHierarchy(*child, count);
    }
}

void AddToDeletion(ObjectDeletionList& list, Object& object)
{
    // Done while collecting, when the object is still registered and alive; DeleteAll itself does
    // nothing about files.
    if (object.IsPersistent())
        GetObjectPersistence().MakeObjectUnpersistent(object.GetInstanceID(), kUnpersistentMarkDestroyed);
    list.Add(&object, object.GetInstanceID());
}

// Children first, then the components in list order, then the game object itself.
void CollectHierarchy(GameObject& gameObject, ObjectDeletionList& list)
{
    Component* transform = gameObject.GetTransformComponent();
    ITransformHierarchy& hierarchy = GetTransformHierarchy();
    // Must be the same test as in CountHierarchy, so that a subtree left out of the count is also
    // left out of the list.
    if (gameObject.IsActivating())
    {
        // Cut out with its subtree: it survives as a root, so it must not keep pointing at a
        // parent that is about to be freed.
        if (transform != nullptr)
            hierarchy.DetachAsRoot(*transform);
        ReportDestroyError(kGameObjectActivating, gameObject.GetInstanceID());
        return;
    }
    if (transform != nullptr)
    {
        // The child count is read on each pass because a cut-out child shortens the list. With
        // children A, B, C and B activating, B is detached at index 1, C moves into index 1, and
        // stepping back makes the loop visit that index again.
        for (int i = 0; i < hierarchy.GetChildCount(*transform); ++i)
        {
            Component* childTransform = hierarchy.GetChild(*transform, i);
            GameObject* child = GameObjectOfTransform(childTransform);
            if (child == nullptr)
                continue;
            CollectHierarchy(*child, list);
            // A cut-out child has left the list: the same index now holds its next sibling.
            if (hierarchy.GetChild(*transform, i) != childTransform)
                --i;
        }
    }
    // Empty slots are skipped although CountHierarchy counted them, so the list may end up shorter
    // than its capacity.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (component != nullptr)
            AddToDeletion(list, *component);
    }
    // DeleteAll frees in list order, so a game object goes after its components and after its
    // collected children.
    AddToDeletion(list, gameObject);
}

// Checked destruction of a component; see DestroyObjectChecked.
void DestroyComponentChecked(Component& component, int options)
{
    // Both values are saved now because the component may no longer exist once the callbacks below
    // have run.
    const int instanceID = component.GetInstanceID();
    const int classID = component.GetClassID();
    if (IsDerivedFrom(classID, kClassID_TalvexBehaviour) && ScriptHooks::IsBehaviourBeingDestroyed(component))
    {
        ReportDestroyError(kDestroyedTwice, 0);
        return;
    }

    GameObject* gameObject = component.GetGameObject();
    // A detached component has no owner that could depend on it or list it, so the remaining
    // checks do not apply. It is told and then deleted, unless the callback has already done so.
    if (gameObject == nullptr)
    {
        component.WillDestroyComponent();
        if (FindObjectById(instanceID) == &component)
            DeleteObject(&component);
        return;
    }

    if (IsImmediateDestroyForbidden())
    {
        ReportDestroyError("Destroying components immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.",
                           instanceID);
        return;
    }
    if (gameObject->IsDestroying())
    {
        ReportDestroyError(kDestroyedTwice, 0);
        return;
    }
    if (gameObject->IsActivating())
    {
        ReportDestroyError("Cannot destroy Component while GameObject is being activated or deactivated.", gameObject->GetInstanceID());
        return;
    }
    // On the normal path CanRemoveComponent refuses a plain transform itself, so the branch below
    // needs to repeat that refusal only when the check is skipped.
    if ((options & kDestroyObjectSkipDependencyCheck) == 0)
    {
        EngineString error;
        if (!CanRemoveComponent(component, &error))
        {
            ReportDestroyError(error.c_str(), instanceID);
            return;
        }
    }
    else if (classID == kClassID_Transform)
    {
        // Skipping the dependency check never lets a game object lose its transform: its
        // children would keep a parent that no longer exists.
        ReportDestroyError(TransformRemovalMessage(*gameObject).c_str(), instanceID);
        return;
    }
    // Tested separately because CanRemoveComponent compares only with the plain transform class;
    // this refusal holds whichever options were given.
    if (classID == kClassID_RectTransform)
    {
        ReportDestroyError(FormatString("Can't destroy RectTransform component of '%s'. If you want to destroy the game object, please call 'Destroy' on the game object instead. Destroying the RectTransform component is not allowed.",
                                        gameObject->GetName()).c_str(),
                           instanceID);
        return;
    }

    // The callbacks below may destroy the component themselves; then there is nothing left to do.
    if (gameObject->IsActive())
    {
        component.Deactivate(kDeactivateForComponentDestroy);
        if (FindObjectById(instanceID) != &component)
            return;
    }
    component.WillDestroyComponent();
    if (FindObjectById(instanceID) != &component)
        return;

    // Read again: the callbacks may have moved the component.
    gameObject = component.GetGameObject();
    // The index is looked up only now, since the callbacks may also have added or removed other
    // components and shifted the positions.
    const int index = gameObject != nullptr ? gameObject->GetComponentIndex(&component) : -1;
    // Taking the component out of the list comes before deleting it, so the owner does not go on
    // listing a freed object. When no owner lists it any more, that is reported and the component
    // is still deleted.
    if (index < 0)
        ReportDestroyError("Component Removing internal failure", 0);
    else
        gameObject->RemoveComponentAtIndex(index);
    DeleteObject(&component);
}

void DestroyGameObjectChecked(GameObject& gameObject)
{
    const int instanceID = gameObject.GetInstanceID();
    if (IsImmediateDestroyForbidden())
    {
        ReportDestroyError("Destroying GameObjects immediately is not permitted during physics trigger/contact, animation event callbacks or OnValidate. You must use Destroy instead.",
                           instanceID);
        return;
    }
    if (gameObject.IsDestroying())
    {
        ReportDestroyError(kDestroyedTwice, 0);
        return;
    }
    Component* transform = gameObject.GetTransformComponent();
    GameObject* parentObject = GameObjectOfTransform(transform != nullptr ? GetTransformHierarchy().GetParent(*transform) : nullptr);
    // The parent matters as well, because destroying the hierarchy takes this object out of its
    // parent. Descendants that are activating do not stop the call; the hierarchy walks cut them
    // out one by one.
    if (gameObject.IsActivating() || (parentObject != nullptr && parentObject->IsActivating()))
    {
        ReportDestroyError(kGameObjectActivating, instanceID);
        return;
    }
    DestroyGameObjectHierarchy(gameObject);
}
} // namespace

// A behaviour shows its script class, so a script class Door reads "Door (Script)"; any other
// component shows its engine class name.
EngineString ComponentDisplayName(Component& component)
{
    if (IsDerivedFrom(component.GetClassID(), kClassID_TalvexBehaviour))
        return EngineString(ScriptHooks::GetBehaviourScriptClassName(component)) + " (Script)";
    return ClassNameForId(component.GetClassID());
}

bool CanRemoveComponent(Component& component, EngineString* errorText)
{
    // Cleared first, so a false result with an empty text means the component is detached or its
    // game object does not list it.
    if (errorText != nullptr)
        errorText->clear();
    GameObject* gameObject = component.GetGameObject();
    if (gameObject == nullptr || gameObject->GetComponentIndex(&component) < 0)
        return false;

    const int classID = component.GetClassID();
    if (classID == kClassID_Transform)
    {
        if (errorText != nullptr)
            *errorText = TransformRemovalMessage(*gameObject);
        return false;
    }

    const bool isScript = IsDerivedFrom(classID, kClassID_TalvexBehaviour);
    // Scripts are told apart by their script class, because different scripts can share one engine
    // class ID.
    ScriptingClassPtr scriptClass = isScript ? ScriptHooks::GetBehaviourClass(component) : nullptr;
    EngineString dependants;
    // The loop also meets the component itself, so a count of 1 means it is the only one of its
    // kind.
    int sameKind = 0;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        const int otherClassID = gameObject->GetComponentClassIdAtIndex(i);
        if (isScript)
        {
            // A script without a class matches nothing, not even itself, so its count stays 0 and
            // it is treated as having no substitute.
            Component* other = IsDerivedFrom(otherClassID, kClassID_TalvexBehaviour) ? gameObject->GetComponentAtIndex(i) : nullptr;
            if (scriptClass != nullptr && other != nullptr && ScriptHooks::GetBehaviourClass(*other) == scriptClass)
                ++sameKind;
        }
        else if (otherClassID == classID)
        {
            ++sameKind;
        }

        // Only the engine's table counts, and only a requirement of exactly this class.
        const ComponentClassList& required = GetRequiredComponentClasses(otherClassID);
        // The bisection needs each class's requirement list to be in ascending order of class ID.
        if (std::binary_search(required.begin(), required.end(), classID))
        {
            if (!dependants.empty())
                dependants += ", ";
            dependants += ClassNameForId(otherClassID);
        }
    }

    // With two components of the kind, removing one leaves the other to meet the requirement, so
    // dependants block the removal only when sameKind is below 2. Without dependants the count
    // does not matter.
    if (sameKind < 2 && !dependants.empty())
    {
        if (errorText != nullptr)
            *errorText = FormatString("Can't remove %s because %s depends on it", ComponentDisplayName(component).c_str(), dependants.c_str());
        return false;
    }
    return true;
}

void DestroyObjectChecked(Object* object, int options)
{
    if (object == nullptr)
        return;
    const int classID = object->GetClassID();
    // The class test has to come before each cast. Only the component path uses the options; the
    // other paths ignore them.
    if (IsDerivedFrom(classID, Component::kClassID))
        DestroyComponentChecked(*static_cast<Component*>(object), options);
    else if (IsDerivedFrom(classID, GameObject::kClassID))
        DestroyGameObjectChecked(*static_cast<GameObject*>(object));
    else if (IsDerivedFrom(classID, kClassID_AssetBundle))
        ReportDestroyError("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an asset bundle.",
                           object->GetInstanceID());
    else
        DeleteObject(object);
}

void DestroyGameObjectHierarchy(GameObject& root)
{
    // Saved before deactivation, because the root must not be touched afterwards until the lookup
    // has shown that it still exists.
    const int rootID = root.GetInstanceID();
    root.Deactivate(kDeactivateForHierarchyDestroy);
    // Deactivation runs script code, which may have destroyed the root already.
    if (FindObjectById(rootID) != &root)
        return;

    // Everything is told before anything is deleted.
    int count = 0;
    CountHierarchy(root, count);

    Component* rootTransform = root.GetTransformComponent();
    // A parent that survives must not keep a child that is about to be freed. Only the root needs
    // this here, since the parents of collected descendants are deleted along with them.
    if (rootTransform != nullptr)
        GetTransformHierarchy().RemoveFromParent(*rootTransform, true);

    // Sized from the first walk, so the storage is allocated at most once and Add never has to
    // grow it.
    ObjectDeletionList list(count);
    CollectHierarchy(root, list);
    list.DeleteAll();
}

// While the scope lives, the instance ID map and the name table of active game objects are kept
// from shrinking, so a long run of deletions does not resize them again and again. Either may be
// absent and is then passed over.
BatchDestructionScope::BatchDestructionScope()
{
    // The registry lock guards the instance ID map only; the name table is handled outside it.
    LockObjectRegistry();
    if (InstanceIdMap* map = GetInstanceIdMap())
        map->HoldShrinking();
    UnlockObjectRegistry();
    if (ActiveGameObjectLists* lists = GetActiveGameObjectLists())
        lists->names.HoldShrinking();
}

// Lets both tables shrink again, in the reverse order of the constructor.
BatchDestructionScope::~BatchDestructionScope()
{
    if (ActiveGameObjectLists* lists = GetActiveGameObjectLists())
        lists->names.ReleaseShrinking();
    LockObjectRegistry();
    if (InstanceIdMap* map = GetInstanceIdMap())
        map->ReleaseShrinking(!AreObjectBlocksLeftToExit());
    UnlockObjectRegistry();
}

// Deletes exactly the objects named, without callbacks, dependency checks or detaching from game
// objects and parents; files are not marked either, unlike in AddToDeletion.
void DeleteObjectsByInstanceId(const int* instanceIDs, int count)
{
    if (instanceIDs == nullptr || count <= 0)
        return;
    ObjectDeletionList list(count);
    // An identifier that finds nothing still takes a place in the list, as a null entry that
    // DeleteAll skips. For 5, 9, 5 the first entry deletes object 5 and the third then finds
    // nothing.
    for (int i = 0; i < count; ++i)
        list.Add(FindObjectById(instanceIDs[i]), instanceIDs[i]);
    list.DeleteAll();
}
