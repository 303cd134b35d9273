#pragma once
// Awakens a group of objects that arrived together (a level read on the loading thread,
// the global managers, an instantiated hierarchy, the components of a game object that
// becomes active) in a fixed class order instead of the order they were read: managers,
// assets, rigid bodies, canvases, game objects and components, animators, terrain data,
// scripts.
#include <cstdint>
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"

class Object;

class AwakeFromLoadQueue
{
public:
    enum { kManagersQueue = 0, kAssetsQueue = 1, kRigidbodyQueue = 2, kCanvasQueue = 3,
           kGameObjectAndComponentQueue = 4, kAnimatorQueue = 5, kTerrainsQueue = 6,
           kTalvexBehaviourQueue = 7, kMaxQueues = 8 };

    struct Item
    {
        Object* object;
        int32_t instanceID;
        int32_t classID;
    };

    explicit AwakeFromLoadQueue(MemLabel label);

    // Room for n more items in every bucket.
    void Reserve(size_t n);
    // Room for n more items in one bucket.
    void ReserveBucket(int bucket, size_t n) { m_Buckets[bucket].reserve(m_Buckets[bucket].size() + n); }
    // Appends the object (never null) to its class's bucket.
    void Add(Object& object);
    // The same with the class the object's GetClassID answers, known to the caller.
    void Add(Object& object, int classID);
    // Registers every queued object in the instance-ID map, under the registry lock once.
    void RegisterObjects();
    // Tells the queue that every object queued so far was registered under its identifier
    // when the registry's removal count (GetObjectRegistryRemovalCount) was removalCount:
    // while the count stays there, awakening uses the queued pointers instead of looking
    // each identifier up. Cleared by anything queued afterwards.
    void SetObjectsRegisteredAt(uint32_t removalCount);

    // Every bucket in order, each sorted by instance ID. With a mode of objects read from a
    // file, a component's game object has its list checked (GameObject::
    // CheckConsistencyAfterLoad) before the component awakes.
    void AwakeFromLoad(AwakeMode mode);
    void AwakeBucket(int bucket, AwakeMode mode);
    // Every bucket in order; only the script bucket is sorted, by execution order.
    void AwakeInScriptOrder(AwakeMode mode);

    void ClearBucket(int bucket);
    void Clear();

    // The bucket a class goes to.
    static int BucketForClass(int classID);

    size_t GetBucketSize(int bucket) const { return m_Buckets[bucket].size(); }
    size_t GetBucketCapacity(int bucket) const { return m_Buckets[bucket].capacity(); }
    const Item& GetItem(int bucket, size_t index) const { return m_Buckets[bucket][index]; }

private:
    void AwakeItems(int bucket, AwakeMode mode);
    void SortScriptsByExecutionOrder();

    DynamicArray<Item> m_Buckets[kMaxQueues];
    bool m_ObjectsRegistered = false;
    uint32_t m_RegisteredAtRemovalCount = 0;
};

// Awakens objects integrated from the loading thread (mode 3).
void PersistentManagerAwakeFromLoad(AwakeFromLoadQueue& queue);
