#pragma once
// Copying live objects at run time (the script Instantiate) and destroying them after a
// delay (the script Destroy).
//
// A game object is copied with all its components and its whole transform subtree; any
// other object (an asset, a component without a game object) is copied alone. Every source
// is written into a memory stream and read back into a fresh object of its class with the
// same field lists that load scene files; then every reference that points into the copied
// set is redirected to the matching copy, while references to anything outside it (assets,
// other scene objects, the source's parent) keep their targets. The copies are awakened as
// if they had been loaded (mode kDidLoadFromSerializedCopy). Main thread only.
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Serialize/RemapReferencesTransfer.h"

class Object;
class GameObject;
class Component;

// Which copy belongs to which source, by instance ID: pairs in ascending order of the source
// ID, searched by bisection, or straight through an index when the sorted sources lie close, in
// temporary memory. Lives for one instantiate call.
class TempRemapTable
{
public:
    struct Pair
    {
        int32_t sourceID;
        int32_t copyID;
        // The two objects when they were known on insertion (null otherwise): copying the data
        // then needs no lookup by ID. Only valid until anything outside the copy runs.
        Object* source;
        Object* copy;
    };

    TempRemapTable();

    void Reserve(size_t count);
    // Inserts in order; a source already present keeps its first copy.
    void Insert(int sourceID, int copyID);
    // Adds at the end, for filling many pairs at once: Find is valid again after Sort.
    void Append(Object& source, Object& copy);
    // Puts the pairs in ascending order of source ID; of pairs with the same source only the
    // one added first stays.
    void Sort();
    // False when the source is not in the table.
    bool Find(int sourceID, int& copyID) const;
    // True when the registry's removal count (GetObjectRegistryRemovalCount) was removalCount
    // at the first pair appended with its objects: nothing has left the registry since, so the
    // pairs' pointers are still the objects their identifiers name.
    bool PointersHeldAt(uint32_t removalCount) const;

    size_t size() const { return m_Pairs.size(); }
    bool empty() const { return m_Pairs.empty(); }
    const Pair& operator[](size_t index) const { return m_Pairs[index]; }
    const Pair* begin() const { return m_Pairs.begin(); }
    const Pair* end() const { return m_Pairs.end(); }

private:
    // The first pair whose source ID is not below sourceID.
    const Pair* LowerBound(int sourceID) const;
    // Sort for sources whose identifiers lie in a narrow range; false (nothing done) otherwise.
    bool SortDenseSources();
    // The pair index of each identifier in the sorted sources' narrow range, for Find.
    void IndexDenseSources();

    DynamicArray<Pair> m_Pairs;
    // After Sort, when the sources lie close: the pair of source ID m_DenseLowest + (slot <<
    // m_DenseShift) at m_DenseSlots[slot] (UINT32_MAX: none). Empty otherwise, and emptied by
    // any change: Find bisects then.
    DynamicArray<uint32_t> m_DenseSlots;
    int32_t m_DenseLowest = 0;
    int m_DenseShift = 0;
    bool m_HasPointers = false;
    uint32_t m_PointerRemovalCount = 0; // at the first pair appended
};

// Redirects a reference to a copied source to its copy; any other reference is kept.
class RemapFunctorTempRemapTable : public GenerateIDFunctor
{
public:
    explicit RemapFunctorTempRemapTable(const TempRemapTable& table) : m_Table(table) {}
    int GenerateInstanceID(int instanceID, uint32_t metaFlags) override;

private:
    const TempRemapTable& m_Table;
};

// The copy of source, named "<name>(Clone)" and awakened; null when nothing could be copied.
// A component's whole game object is copied and that component's copy returned. The copy of a
// game object is always a root, at the source's local pose.
Object* CloneObject(Object& source);
// As CloneObject, with the copy's transform (when it has one) placed at the world position
// and rotation before anything is awakened; its scale stays the source's local scale.
Object* InstantiateObject(Object& source, const Vector3f& position, const Quaternionf& rotation);
// The steps of the two above, for callers that awaken the copies themselves: copied, named
// and placed, not awakened; table receives the pairs.
Object* CloneAndPlaceObject(Object& source, const Vector3f& position, const Quaternionf& rotation, TempRemapTable& table);
// Copied with data and redirected references; neither renamed nor awakened.
Object* CloneObjectHierarchy(Object& source, TempRemapTable& table);
// Clears the copies' hide flags and awakens them by class order (kDidLoadFromSerializedCopy).
void AwakeClonedObjects(const TempRemapTable& table);

// The inner steps: empty copies ("shells") of everything that will be copied, linked to each
// other the way their sources are, and the table that pairs them.
void CollectAndCreateCloneShells(Object& source, TempRemapTable& table);
// One game object level and, recursively, its children; the pairs are appended, so the table
// needs a Sort afterwards. Returns the copy's transform (null when transform is null); the
// transforms are the game objects' transform components.
Component* CloneGameObjectShells(GameObject& gameObject, Component* transform, TempRemapTable& table);
// An empty registered object of the source's class (null when it cannot be made).
Object* CreateCloneShell(Object& source);

// ---- Delayed destruction --------------------------------------------------------------------
// The delayed-call service: runs callback with the object (looked up by instance ID when the
// call is due; not at all when it no longer exists) in the passes of the mode mask. Installed
// by the module that owns delayed calls; without it delayed calls are dropped.
typedef void (*DelayedCallFunction)(Object* object, void* userData);
typedef void (*DelayedCallCleanupFunction)(void* userData);
typedef void (*ScheduleDelayedCallFunction)(DelayedCallFunction callback, int instanceID, void* userData,
                                            DelayedCallCleanupFunction cleanup, int modeMask, float delaySeconds,
                                            float repeatRate);
void SetScheduleDelayedCallFunction(ScheduleDelayedCallFunction schedule);

// Delayed-call passes: the fixed step and after Update or LateUpdate.
enum { kDestroyDelayedCallModeMask = 3 };

// Destroys the object (checked, as DestroyObjectChecked) once delaySeconds have passed, in the
// first fixed-step or after-update pass that follows; 0 or less is due at once. A null object
// schedules a call for instance ID 0, which never finds anything.
void DestroyObjectDelayed(Object* object, float delaySeconds);
// The call DestroyObjectDelayed schedules.
void DestroyObjectDelayedCallback(Object* object, void* userData);
