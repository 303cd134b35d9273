/*
 * Serves script requests on engine objects: pairs native objects with managed twins, delivers
 * messages by method name, finds components and objects by managed class, and destroys or creates
 * objects. Component queries turn a managed class into a native class id or a script class, gather
 * native components, and convert them to twins last. Messages, disabling and awakening can run
 * script code that destroys objects, so those paths keep instance ids and look objects up again.
 * Query matches are remembered per object until its component list version or the shared script
 * class epoch moves.
 */
#include "Runtime/Talvex/ScriptingObjects.h"
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Talvex/ScriptingExceptions.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/TalvexBehaviour.h"
#include "Runtime/Transform/Transform.h"
#include "talvex/TalvexContainers.h"
#include "talvex/TalvexRuntime.h"

namespace
{
Object* ResolveForWalk(int instanceID)
{
    // Zero names no object, so it is answered without a lookup.
    if (instanceID == 0)
        return nullptr;
    return PPtrBase::Resolve(instanceID);
}

GameObject* ResolveGameObject(int instanceID)
{
    Object* object = ResolveForWalk(instanceID);
    // The id may name an object of another class, so the class is compared before the static_cast;
    // a mismatch gives null like a missing object.
    return object != nullptr && object->GetClassID() == kClassID_GameObject ? static_cast<GameObject*>(object) : nullptr;
}

// A query class: the native class it stands for, or a script class.
struct ComponentQuery
{
    int classID;                  // -1 for a script class
    // Null whenever classID is 0 or more; ComponentMatches reads it only for a script class query.
    ScriptingClassPtr scriptClass;
};

ComponentQuery ClassifyQuery(ScriptingClassPtr klass)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    // A negative id means the class has no native class of its own. Without a manager the answer
    // is also -1, so the query is then treated as one for a script class.
    const int classID = manager != nullptr ? manager->GetClassIdForClass(klass) : -1;
    return ComponentQuery{classID, classID >= 0 ? nullptr : klass};
}

// A native query is decided from the class id stored in the component list, so it can match even
// when component is null. Only a script class query needs the component itself.
bool ComponentMatches(const ComponentQuery& query, int entryClassID, Component* component)
{
    if (query.classID >= 0)
    {
        if (entryClassID == query.classID)
            return true;
        // These two classes match exactly or not at all: an entry of a class derived from them is
        // refused before the derivation test.
        if (query.classID == kClassID_Camera || query.classID == kClassID_Animation)
            return false;
        return IsDerivedFrom(entryClassID, query.classID);
    }
    // Script classes live only on entries of this exact native class, and an entry that did not
    // resolve cannot be asked for its script class.
    if (entryClassID != kClassID_TalvexBehaviour || component == nullptr)
        return false;
    // The script class may be null, which matches nothing; otherwise subclasses of the queried
    // class match too.
    ScriptingClassPtr scriptClass = static_cast<TalvexBehaviour*>(component)->GetClass();
    return scriptClass != nullptr && IsScriptingClassSubclassOf(scriptClass, query.scriptClass);
}

// Counts the changes of any script component's class (its script instance made or let go):
// a remembered query match of a script class is good while it is unchanged.
std::atomic<uint32_t> s_ScriptClassEpoch{1};

// The indices of the object's own components the query class matches, as bits; remembered in
// the object's memo until its list or a script class changes. False when the list is too long
// for the bits.
bool MatchMask(GameObject& gameObject, ScriptingClassPtr klass, uint32_t& mask)
{
    const int count = gameObject.GetComponentCount();
    GameObject::ComponentQueryMemo& memo = gameObject.GetComponentQueryMemo();
    // The mask is 32 bits wide with one bit for each list index, so a longer list is refused and
    // ForEachMatch walks it directly.
    if (count > GameObject::ComponentQueryMemo::kMaxComponents)
        return false;
    const uint32_t version = gameObject.GetComponentListVersion();
    // Relaxed order is enough because the value is only compared for equality; no other data is
    // read on the strength of it.
    const uint32_t epoch = s_ScriptClassEpoch.load(std::memory_order_relaxed);
    // All slots share one version and one epoch, so a change in either makes the whole memo stale,
    // not just one entry.
    if (memo.version == version && memo.epoch == epoch)
    {
        for (int slot = 0; slot < GameObject::ComponentQueryMemo::kSlots; ++slot)
        {
            // A null class never arrives here: CollectComponents and GetComponentsOfTypeIntoList
            // turn it away first.
            if (memo.keys[slot] == klass)
            {
                mask = memo.matches[slot];
                return true;
            }
        }
    }
    else
    {
        // The old matches are wiped together with the stamps; keeping any of them under the new
        // version would hand out indices into a list that has changed.
        memo = GameObject::ComponentQueryMemo();
        memo.version = version;
        memo.epoch = epoch;
    }
    const ComponentQuery query = ClassifyQuery(klass);
    mask = 0;
    bool unresolved = false;
    for (int i = 0; i < count; ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        // Sticky for the whole walk: one unresolved entry keeps this result out of the memo,
        // though the mask is still returned for the current call.
        unresolved = unresolved || component == nullptr;
        // Bit i stands for list index i: with matches at indices 0 and 2 the mask ends as binary
        // 101, which is 5.
        if (ComponentMatches(query, gameObject.GetComponentClassIdAtIndex(i), component))
            mask |= 1u << i;
    }
    // An entry that did not resolve is not remembered: what it matches may show later.
    if (!unresolved)
    {
        // Slots are filled in turn and wrap around, so once all are taken the oldest query is the
        // one overwritten.
        memo.keys[memo.next] = klass;
        memo.matches[memo.next] = mask;
        memo.next = uint8_t((memo.next + 1) % GameObject::ComponentQueryMemo::kSlots);
    }
    return true;
}

// Each of the object's own components the query class matches, handed to `add` in list order.
template<typename Add>
void ForEachMatch(GameObject& gameObject, ScriptingClassPtr klass, bool includeInactive, Add&& add)
{
    // Tested on every call and kept out of the memo, so one remembered mask serves queries with
    // and without inactive objects.
    if (!includeInactive && !gameObject.IsActive())
        return;
    uint32_t mask = 0;
    if (MatchMask(gameObject, klass, mask))
    {
        // Lowest bit first, which keeps list order. For mask 20 (binary 10100) the first pass adds
        // index 2 and leaves 16, the second adds index 4 and leaves 0. The callback must not
        // change the component list, as the bits are indices taken before it ran.
        for (; mask != 0; mask &= mask - 1)
            add(gameObject.GetComponentAtIndex(std::countr_zero(mask)));
        return;
    }
    // The list was too long for the memo, so every entry is tested again on each call and nothing
    // is remembered.
    const ComponentQuery query = ClassifyQuery(klass);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (ComponentMatches(query, gameObject.GetComponentClassIdAtIndex(i), component))
            add(component);
    }
}

void CollectMatches(GameObject& gameObject, ScriptingClassPtr query, bool includeInactive, DynamicArray<Component*>& out)
{
    ForEachMatch(gameObject, query, includeInactive, [&](Component* component) { out.push_back(component); });
}

void CollectDownward(GameObject& gameObject, ScriptingClassPtr query, bool includeInactive, DynamicArray<Component*>& out)
{
    // The object's own matches come before those of its children, so the result is in depth-first
    // order. An inactive object adds nothing when includeInactive is false, but its children are
    // still visited and tested on their own.
    CollectMatches(gameObject, query, includeInactive, out);
    Transform* transform = gameObject.GetTransform();
    if (transform == nullptr)
        return;
    for (int i = 0; i < transform->GetChildCount(); ++i)
    {
        Transform* child = transform->GetChild(i);
        if (child != nullptr && child->GetGameObject() != nullptr)
            CollectDownward(*child->GetGameObject(), query, includeInactive, out);
    }
}

void CollectComponents(GameObject& gameObject, ScriptingClassPtr klass, bool recursive, bool includeInactive, bool upward,
                       DynamicArray<Component*>& out)
{
    out.reserve(10);
    // A null class leaves the result empty instead of being taken for a script class.
    if (klass == nullptr)
        return;
    ScriptingClassPtr query = klass;
    // upward counts only together with recursive; without it just the object itself is searched.
    if (!recursive)
    {
        CollectMatches(gameObject, query, includeInactive, out);
    }
    else if (!upward)
    {
        CollectDownward(gameObject, query, includeInactive, out);
    }
    else
    {
        // Starts at the object itself and climbs, so nearer matches come first. The walk ends at
        // an object without a transform, a transform without a parent, or a parent without a game
        // object.
        for (GameObject* current = &gameObject; current != nullptr;)
        {
            CollectMatches(*current, query, includeInactive, out);
            Transform* transform = current->GetTransform();
            Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
            current = parent != nullptr ? parent->GetGameObject() : nullptr;
        }
    }
}

bool ClassDerivesFromBehaviourOrScriptable(ScriptingClassPtr klass, const CommonScriptingClasses& common)
{
    // Either common class may be null; a missing one counts as no match rather than being passed
    // on as a base class.
    return (common.talvexBehaviour != nullptr && IsScriptingClassSubclassOf(klass, common.talvexBehaviour)) ||
           (common.scriptableObject != nullptr && IsScriptingClassSubclassOf(klass, common.scriptableObject));
}

TalvexBehaviour* CreateScriptableBehaviour()
{
    // The object comes back unfinished: the caller must give it a class or a script and then call
    // ResetAndAwakeNewObject, in that order.
    Object* made = CreateObjectByClassId(kClassID_TalvexBehaviour, 0, kMemBaseObject, kCreateObjectDefault);
    return static_cast<TalvexBehaviour*>(made);
}
} // namespace

// ---- Twins ---------------------------------------------------------------------------------------------

ScriptingObjectPtr CreateTwinForObject(Object* object)
{
    if (object == nullptr)
        return nullptr;
    // Repeated calls for one object return the same twin, so managed references to it stay
    // identical.
    if (ScriptingObjectPtr twin = object->GetCachedScriptingObject())
        return twin;
    // The class id does not tell which script class the component has, so no twin can be made from
    // it here. Without an instance already cached the answer is null.
    if (IsDerivedFrom(object->GetClassID(), kClassID_TalvexBehaviour))
        return nullptr;
    ScriptingObjectPtr managed = CreateScriptingObjectForClassId(object->GetClassID());
    if (managed == nullptr)
        return nullptr;
    // The bound twin is returned, not managed: another thread may have bound one since the check
    // above, and then that one wins.
    return BindScriptingObject(managed, *object);
}

ScriptingObjectPtr ResolveInstanceIdToScriptingObject(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return ObjectToScriptingObject(PPtrBase::Resolve(instanceID));
}

ScriptingObjectPtr BindScriptingObject(ScriptingObjectPtr managed, Object& object)
{
    // The test and the three writes must happen under one lock, or two threads could each bind a
    // twin to the same object. The lock is released by hand, so each way out has to unlock.
    LockObjectRegistry();
    if (ScriptingObjectPtr existing = object.GetCachedScriptingObject())
    {
        // The object keeps its first twin; managed is left unbound, with neither pointer nor
        // identifier written to it.
        UnlockObjectRegistry();
        return existing;
    }
    // Both directions are set together: the twin gets its native pointer and identifier, then the
    // object gets its twin.
    SetCachedNativePtr(managed, &object);
    SetScriptingObjectInstanceId(managed, object.GetInstanceID());
    object.SetCachedScriptingObject(managed);
    UnlockObjectRegistry();
    return managed;
}

ScriptingObjectPtr ScriptingWrapperForNativeRecord(void* record, TalvexGCHandle& handleField, ScriptingClassPtr wrapperClass)
{
    if (record == nullptr)
        return nullptr;
    // The caller owns handleField and keeps it beside the record; zero means no wrapper has been
    // made yet.
    if (handleField != 0)
    {
        if (ScriptingObjectPtr alive = GetGCHandleTarget(handleField))
            return alive;
        // The wrapper behind this handle is gone. The handle is freed before the field is reused,
        // or it would leak, and the field is zeroed so that a failed creation below does not leave
        // a freed handle behind.
        FreeGCHandle(handleField);
        handleField = 0;
    }
    // wrapperClass must begin with a pointer-sized field, because the record is written there
    // without any check of the class.
    ScriptingObjectPtr wrapper = CreateScriptingObject(wrapperClass);
    if (wrapper == nullptr)
        return nullptr;
    // The record pointer is the wrapper's first field, right after the object header.
    *reinterpret_cast<void**>(reinterpret_cast<char*>(wrapper) + sizeof(TalvexObject)) = record;
    handleField = CreateGCHandle(wrapper);
    return wrapper;
}

void* GetNativeRecordOrThrow(ScriptingObjectPtr wrapper)
{
    // Reads the slot ScriptingWrapperForNativeRecord writes, so the wrapper must have that layout.
    // A null wrapper and a wrapper holding a null record end in the same exception.
    void* record = wrapper != nullptr ? *reinterpret_cast<void**>(reinterpret_cast<char*>(wrapper) + sizeof(TalvexObject)) : nullptr;
    if (record == nullptr)
        RaiseNullReferenceException("GetRef");
    return record;
}

// ---- Messages by name -----------------------------------------------------------------------------

bool SendScriptMessage(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument, int)
{
    if (!gameObject.IsActive())
        return false;
    // Taken before any script runs, because a receiver may destroy the object and its id could
    // then no longer be read from it.
    const int gameObjectID = gameObject.GetInstanceID();
    bool received = false;
    // The count is read again on each pass, since a receiver may add or remove components while
    // the message is being delivered.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (gameObject.GetComponentClassIdAtIndex(i) != kClassID_TalvexBehaviour)
            continue;
        TalvexBehaviour* behaviour = static_cast<TalvexBehaviour*>(gameObject.GetComponentAtIndex(i));
        // Without a managed instance there is nothing to call the method on, so the component is
        // passed over.
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr)
            continue;
        const ScriptingMethod method = behaviour->FindMethod(methodName);
        if (method.IsNull())
            continue;
        // Set once a method is found, whatever the call does, so the early return below reports
        // the same answer as the normal one.
        received = true;
        behaviour->CallMethodOrCoroutine(method, argument);
        // Must come before the loop reads gameObject again: if the receiver destroyed it, the
        // reference no longer names a live object.
        if (FindObjectById(gameObjectID) == nullptr)
            return true;
    }
    return received;
}

bool BroadcastScriptMessage(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument, int options)
{
    // The children are taken before any script runs: one added by a receiver is not visited.
    std::vector<int> children;
    if (Transform* transform = gameObject.GetTransform())
    {
        for (int i = 0; i < transform->GetChildCount(); ++i)
        {
            // Ids are kept instead of pointers, because a receiver may destroy a child before its
            // turn comes.
            Transform* child = transform->GetChild(i);
            if (child != nullptr && child->GetGameObject() != nullptr)
                children.push_back(child->GetGameObject()->GetInstanceID());
        }
    }
    // gameObject may be gone after this call; from here on only the ids are used.
    bool received = SendScriptMessage(gameObject, methodName, argument, options);
    for (int id : children)
    {
        // A child destroyed in the meantime no longer resolves and is skipped. The recursive call
        // stands left of the || so that it runs even when something has already received the
        // message.
        if (GameObject* child = ResolveGameObject(id))
            received = BroadcastScriptMessage(*child, methodName, argument, options) || received;
    }
    return received;
}

// ---- Component queries -------------------------------------------------------------------------------

void NoteScriptClassesChanged()
{
    // No memo is touched here: each object finds the mismatch at its next query in MatchMask and
    // resets its own memo then.
    s_ScriptClassEpoch.fetch_add(1, std::memory_order_relaxed);
}

Component* FindComponentOfScriptingClass(GameObject& gameObject, ScriptingClassPtr klass)
{
    if (klass == nullptr)
        return nullptr;
    // Stops at the first match in list order and does not ask whether the object is active. The
    // memo is not used, so each call tests the entries afresh.
    const ComponentQuery query = ClassifyQuery(klass);
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentAtIndex(i);
        if (ComponentMatches(query, gameObject.GetComponentClassIdAtIndex(i), component))
            return component;
    }
    return nullptr;
}

ScriptingObjectPtr GetComponentOfScriptingClass(GameObject& gameObject, ScriptingClassPtr klass)
{
    return ObjectToScriptingObject(FindComponentOfScriptingClass(gameObject, klass));
}

ScriptingObjectPtr GetComponentByType(GameObject& gameObject, ScriptingObjectPtr systemType)
{
    // A null type is a script error and raises; a type that merely matches nothing gives null.
    if (systemType == nullptr)
        RaiseArgumentException("Type cannot be null.");
    return GetComponentOfScriptingClass(gameObject, GetScriptingClassFromSystemType(systemType));
}

ScriptingArrayPtr GetComponentsOfType(GameObject& gameObject, ScriptingObjectPtr systemType, bool useSearchedClass, bool recursive,
                                      bool includeInactive, bool upward)
{
    ScriptingClassPtr klass = GetScriptingClassFromSystemType(systemType);
    DynamicArray<Component*> found(kMemTempAlloc);
    CollectComponents(gameObject, klass, recursive, includeInactive, upward, found);
    ScriptingManager* manager = GetScriptingManagerPtr();
    // The array's element type is the searched class if asked for, otherwise the managed Component
    // class; the searched class steps in again when that one is unavailable.
    ScriptingClassPtr elementClass = useSearchedClass && klass != nullptr ? klass
                                     : manager != nullptr                  ? manager->GetClassForClassId(kClassID_Component)
                                                                           : nullptr;
    if (elementClass == nullptr)
        elementClass = klass;
    // Reached only when neither class is known, as an array cannot be made without an element
    // class.
    if (elementClass == nullptr)
        return nullptr;
    // An empty result still gives an array, of length 0, not null.
    ScriptingArrayPtr array = CreateScriptingArray(elementClass, sizeof(void*), int(found.size()));
    for (size_t i = 0; i < found.size(); ++i)
        SetScriptingArrayObjectElement(array, int(i), ObjectToScriptingObject(found[i]));
    return array;
}

void GetComponentsOfTypeIntoList(GameObject& gameObject, ScriptingObjectPtr systemType, ScriptingObjectPtr elementType, bool recursive,
                                 bool includeInactive, bool upward, ScriptingObjectPtr list)
{
    if (list == nullptr)
        RaiseArgumentException("The results list cannot be null");
    ScriptingClassPtr queryClass = GetScriptingClassFromSystemType(systemType);
    // A query of one object's own components, the common one, gathers on the stack.
    Component* local[32];
    // Points at the stack buffer until the general path below switches it to the gathered array.
    Component* const* matches = local;
    int count = 0;
    DynamicArray<Component*> found(kMemTempAlloc);
    // One object adds at most one match for each component, so 32 components or fewer cannot
    // overrun the buffer. A null class takes the other branch, finds nothing, and so leads to an
    // emptied list.
    if (!recursive && queryClass != nullptr && gameObject.GetComponentCount() <= int(sizeof(local) / sizeof(local[0])))
        ForEachMatch(gameObject, queryClass, includeInactive, [&](Component* component) { local[count++] = component; });
    else
    {
        CollectComponents(gameObject, queryClass, recursive, includeInactive, upward, found);
        matches = found.data();
        count = int(found.size());
    }

    // The list's fields are reached by offsets looked up for its own class; a list whose layout is
    // not valid is left untouched.
    const ScriptingListLayout& offsets = GetScriptingListLayout(GetScriptingObjectClass(list));
    if (!offsets.valid)
        return;
    char* base = reinterpret_cast<char*>(list);
    // A reference to the field inside the list, so assigning to it below replaces the list's own
    // array.
    ScriptingArrayPtr& items = *reinterpret_cast<ScriptingArrayPtr*>(base + offsets.items);
    // A new array is made only if the old one is missing or too short. The old elements need no
    // copying, since the result replaces them all.
    if (items == nullptr || GetScriptingArrayLength(items) < count)
    {
        ScriptingClassPtr elementClass = GetScriptingClassFromSystemType(elementType);
        items = CreateScriptingArray(elementClass, sizeof(void*), count);
    }
    for (int i = 0; i < count; ++i)
        SetScriptingArrayObjectElement(items, i, ObjectToScriptingObject(matches[i]));
    // Slots past the list's old size are empty already: only those it held before are cleared.
    int32_t& size = *reinterpret_cast<int32_t*>(base + offsets.size);
    // With an old size of 5, 2 matches and an array of 8, held is 5 and slots 2 to 4 are cleared.
    // With a new array of 3 for 3 matches, held is 3 and nothing is cleared.
    const int held = std::min(std::max(int(size), count), GetScriptingArrayLength(items));
    // Left in place, these references would keep objects reachable that the list no longer
    // contains.
    for (int i = count; i < held; ++i)
        SetScriptingArrayObjectElement(items, i, nullptr);
    // The size is written once the elements are in place; moving the version as well lets an
    // enumeration begun earlier notice the change.
    size = count;
    *reinterpret_cast<int32_t*>(base + offsets.version) += 1;
}

ScriptingObjectPtr GetComponentByName(GameObject& gameObject, const char* name)
{
    const int classID = ClassIdForName(name);
    // A native component class wins over a script of the same name. A native class that is not a
    // component falls through to the script search.
    if (classID >= 0 && IsDerivedFrom(classID, kClassID_Component))
        return ObjectToScriptingObject(gameObject.FindComponentDerivedFrom(classID));

    ScriptingClassPtr klass = nullptr;
    if (TalvexScript* script = FindScriptByClassName(name))
        klass = script->GetClass();
    // No script gave a class, so the name is compared with the object's own script components. The
    // loop does not stop at a hit: if several carry the name, the last one decides the class.
    if (klass == nullptr && name[0] != '\0')
    {
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            if (gameObject.GetComponentClassIdAtIndex(i) != kClassID_TalvexBehaviour)
                continue;
            TalvexBehaviour* behaviour = static_cast<TalvexBehaviour*>(gameObject.GetComponentAtIndex(i));
            if (behaviour != nullptr && behaviour->GetScriptClassName() == name)
                klass = behaviour->GetClass();
        }
    }
    if (klass == nullptr)
        return nullptr;
    // The search goes by the class of the live instance, so subclasses count as well. The first in
    // list order is returned directly, and components without an instance are skipped.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (gameObject.GetComponentClassIdAtIndex(i) != kClassID_TalvexBehaviour)
            continue;
        TalvexBehaviour* behaviour = static_cast<TalvexBehaviour*>(gameObject.GetComponentAtIndex(i));
        ScriptingObjectPtr instance = behaviour != nullptr ? behaviour->GetInstance() : nullptr;
        if (instance != nullptr && IsScriptingClassSubclassOf(GetScriptingObjectClass(instance), klass))
            return instance;
    }
    return nullptr;
}

int ClassIdForScriptingClass(ScriptingClassPtr klass)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    if (manager == nullptr || klass == nullptr)
        return -1;
    const CommonScriptingClasses& common = manager->GetCommonClasses();
    if (common.engineObject == nullptr)
        return -1;
    // Worked out once for the starting class, then used as the side on which every native
    // candidate must lie.
    const bool scripted = ClassDerivesFromBehaviourOrScriptable(klass, common);
    // Climbs from the class to its parents until a name matches a suitable native class, and stops
    // on leaving the engine object hierarchy. A script class thus gets the id of its nearest
    // native ancestor.
    for (ScriptingClassPtr current = klass; current != nullptr && IsScriptingClassSubclassOf(current, common.engineObject);
         current = GetScriptingClassParent(current))
    {
        const char* name = GetScriptingClassName(current);
        // Scriptable objects are backed by the same native class as script components, so this
        // managed base is looked up under that class's name.
        if (strcmp(name, "ScriptableObject") == 0 && strcmp(GetScriptingClassNamespace(current), "KyrelEngine") == 0)
            name = "TalvexBehaviour";
        const int classID = ClassIdForName(name);
        // A name alone is not enough: a script class that shares its name with a native class
        // outside the TalvexBehaviour branch is passed over, and the climb goes on to its parent.
        if (classID >= 0 && IsDerivedFrom(classID, kClassID_TalvexBehaviour) == scripted)
            return classID;
    }
    return -1;
}

ScriptingArrayPtr FindAllObjectsOfType(ScriptingObjectPtr systemType, int mode)
{
    ScriptingClassPtr klass = GetScriptingClassFromSystemType(systemType);
    if (klass == nullptr)
    {
        ErrorString("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    const int classID = ClassIdForScriptingClass(klass);
    // Covers classes outside the engine object hierarchy, and also the case where the manager is
    // not there to ask.
    if (classID < 0)
    {
        ErrorString(FormatString("FindAllObjectsOfType: The type has to be derived from KyrelEngine.Object. Type is %s.",
                                 GetScriptingClassName(klass)));
        return nullptr;
    }
    std::vector<int> ids;
    FindAllObjectIdsOfClass(classID, &ids, true);
    // Twins are gathered before the array is made, because its length is known only after the
    // filters below.
    TalvexGCVector<ScriptingObjectPtr> kept;
    kept.reserve(ids.size());
    for (int id : ids)
    {
        Object* object = FindObjectById(id);
        if (object == nullptr)
            continue;
        // Objects with this flag are returned in mode 2 only.
        if ((object->GetHideFlags() & 4) != 0 && mode != 2)
            continue;
        // Mode 1 narrows the result to objects that are not persistent and, for game objects and
        // components, are active.
        if (mode == 1)
        {
            if (object->IsPersistent())
                continue;
            if (object->GetClassID() == kClassID_GameObject && !static_cast<GameObject*>(object)->IsActive())
                continue;
            if (IsDerivedFrom(object->GetClassID(), kClassID_Component))
            {
                // A scriptable object shares the script component's native class but needs no game
                // object, so it is exempt from the test below, which would otherwise drop it.
                const bool scriptable = IsDerivedFrom(object->GetClassID(), kClassID_TalvexBehaviour) &&
                                        static_cast<TalvexBehaviour*>(object)->GetScriptKind() == kScriptKindScriptableObject;
                GameObject* gameObject = static_cast<Component*>(object)->GetGameObject();
                if (!scriptable && (gameObject == nullptr || !gameObject->IsActive()))
                    continue;
            }
        }
        ScriptingObjectPtr twin = ObjectToScriptingObject(object);
        // The ids were collected by native class, which for a script class takes in objects of
        // unrelated scripts; the twin's managed class narrows them to the requested type. Objects
        // without a twin drop out here.
        if (twin != nullptr && IsScriptingClassSubclassOf(GetScriptingObjectClass(twin), klass))
            kept.push_back(twin);
    }
    ScriptingArrayPtr array = CreateScriptingArray(klass, sizeof(void*), int(kept.size()));
    for (size_t i = 0; i < kept.size(); ++i)
        SetScriptingArrayObjectElement(array, int(i), kept[i]);
    return array;
}

// ---- Destruction and creation ----------------------------------------------------------------------

void ScriptedDestroy(int instanceID, float delaySeconds)
{
    Object* object = ResolveForWalk(instanceID);
    if (object == nullptr)
        return;
    // Only an immediate destroy disables behaviours first; with a delay above zero the object is
    // left enabled here.
    if (delaySeconds <= 0.0f)
    {
        if (IsDerivedFrom(object->GetClassID(), kClassID_Behaviour))
        {
            static_cast<Behaviour*>(object)->SetEnabled(false);
        }
        else if (object->GetClassID() == kClassID_GameObject)
        {
            // Kept because disabling can run script code, after which the pointer may not be used
            // without a new lookup.
            const int gameObjectID = object->GetInstanceID();
            auto disableBehaviours = [](GameObject& gameObject) {
                for (int i = 0; i < gameObject.GetComponentCount(); ++i)
                {
                    // The stored class id is tested first, so only behaviours are fetched and
                    // cast.
                    if (IsDerivedFrom(gameObject.GetComponentClassIdAtIndex(i), kClassID_Behaviour))
                    {
                        if (Component* component = gameObject.GetComponentAtIndex(i))
                            static_cast<Behaviour*>(component)->SetEnabled(false);
                    }
                }
            };
            GameObject& gameObject = *static_cast<GameObject*>(object);
            disableBehaviours(gameObject);
            std::vector<int> children;
            if (Transform* transform = gameObject.GetTransform())
            {
                for (int i = 0; i < transform->GetChildCount(); ++i)
                {
                    Transform* child = transform->GetChild(i);
                    if (child != nullptr && child->GetGameObject() != nullptr)
                        children.push_back(child->GetGameObject()->GetInstanceID());
                }
            }
            // Direct children only; deeper descendants are not disabled here. Going by id skips a
            // child that an earlier callback destroyed.
            for (int id : children)
            {
                if (GameObject* child = ResolveGameObject(id))
                    disableBehaviours(*child);
            }
            // OnDisable may have destroyed the object already.
            object = FindObjectById(gameObjectID);
            if (object == nullptr)
                return;
        }
        // Serves the single behaviour as well, whose own disabling may have destroyed it. Without
        // a fresh lookup a dead pointer could reach DestroyObjectDelayed.
        object = FindObjectById(instanceID);
        if (object == nullptr)
            return;
    }
    DestroyObjectDelayed(object, delaySeconds);
}

void DestroyObjectNow(Object* object)
{
    DestroyObjectChecked(object);
}

ScriptingObjectPtr CreateScriptableObjectOfType(ScriptingObjectPtr systemType)
{
    ScriptingClassPtr klass = GetScriptingClassFromSystemType(systemType);
    if (klass == nullptr)
        return nullptr;
    TalvexBehaviour* behaviour = CreateScriptableBehaviour();
    if (behaviour == nullptr)
        return nullptr;
    // Read before awakening, since script code run there may destroy the object.
    const int id = behaviour->GetInstanceID();
    // The class must be set before ResetAndAwakeNewObject, which would otherwise awaken an object
    // with no script class.
    behaviour->SetScriptClass(klass);
    ResetAndAwakeNewObject(*behaviour);
    Object* alive = FindObjectById(id);
    // Null if the object did not survive its awakening; otherwise the instance it already holds,
    // with no twin made here.
    return alive != nullptr ? alive->GetCachedScriptingObject() : nullptr;
}

ScriptingObjectPtr CreateScriptableObjectByName(const char* className)
{
    TalvexScript* script = FindScriptByClassName(className);
    if (script == nullptr)
    {
        ErrorString(FormatString("Instance of %s couldn't be created because there is no script with that name.", className));
        return nullptr;
    }
    // Both conditions are needed: the right kind of script can still lack a class, and that case
    // gets its own message below.
    if (script->GetScriptKind() == kScriptKindScriptableObject && script->GetClass() != nullptr)
    {
        TalvexBehaviour* behaviour = CreateScriptableBehaviour();
        if (behaviour == nullptr)
            return nullptr;
        const int id = behaviour->GetInstanceID();
        // Bound through the script's id, unlike CreateScriptableObjectOfType, which has only the
        // class to go by.
        behaviour->SetScript(script->GetInstanceID());
        ResetAndAwakeNewObject(*behaviour);
        Object* alive = FindObjectById(id);
        return alive != nullptr ? alive->GetCachedScriptingObject() : nullptr;
    }
    // The kind is right here, so the class must be what is missing; the other branch reports a
    // script of the wrong kind.
    if (script->GetScriptKind() == kScriptKindScriptableObject)
        ErrorString(FormatString("Instance of %s couldn't be created. All script needs to successfully compile first!", className));
    else
        ErrorString(FormatString("Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.",
                                 className));
    return nullptr;
}

int AdoptScriptableObject(ScriptingObjectPtr managed)
{
    // A non-zero identifier means the object already has a native side, so it is returned with no
    // warning and nothing is created.
    if (const int existing = GetScriptingObjectInstanceId(managed))
        return existing;
    ScriptingClassPtr klass = GetScriptingObjectClass(managed);
    const char* namespaze = GetScriptingClassNamespace(klass);
    const char* name = GetScriptingClassName(klass);
    // The dot is added only when there is a namespace: namespace Game and class Item give
    // "Game.Item must be instantiated", while without a namespace it reads "Item must be
    // instantiated".
    WarningString(FormatString("%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.",
                               namespaze, namespaze[0] != '\0' ? "." : "", name, name));
    TalvexBehaviour* behaviour = CreateScriptableBehaviour();
    if (behaviour == nullptr)
        return 0;
    const int id = behaviour->GetInstanceID();
    // The managed object exists already, so it is handed over along with its class.
    behaviour->SetScriptClass(klass, managed);
    ResetAndAwakeNewObject(*behaviour);
    // The id is returned without a check that the object survived awakening, so a caller has to
    // resolve it before use.
    return id;
}
