#include "Runtime/BaseClasses/AwakeFromLoadQueue.h"
#include <algorithm>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/ScriptBridgeHooks.h"

namespace
{
int ExecutionOrderOf(int instanceID)
{
    Object* object = PPtrBase::Resolve(instanceID);
    if (object == nullptr || !IsDerivedFrom(object->GetClassID(), kClassID_TalvexBehaviour))
        return 0;
    return ScriptHooks::GetScriptExecutionOrder(*object);
}

struct OrderedItem
{
    AwakeFromLoadQueue::Item item;
    int executionOrder;
};
} // namespace

AwakeFromLoadQueue::AwakeFromLoadQueue(MemLabel label)
    : m_Buckets{DynamicArray<Item>(label), DynamicArray<Item>(label), DynamicArray<Item>(label), DynamicArray<Item>(label),
                DynamicArray<Item>(label), DynamicArray<Item>(label), DynamicArray<Item>(label), DynamicArray<Item>(label)}
{
    static_assert(kMaxQueues == 8, "one initialiser per bucket");
}

int AwakeFromLoadQueue::BucketForClass(int classID)
{
    // Classes that leave the common buckets are tested by value before any derivation test.
    if (classID == kClassID_Animator)
        return kAnimatorQueue;
    if (classID == kClassID_TalvexBehaviour)
        return kTalvexBehaviourQueue;
    if (classID == kClassID_TerrainData)
        return kTerrainsQueue;
    if (classID == kClassID_Rigidbody2D || classID == kClassID_Rigidbody)
        return kRigidbodyQueue;
    if (classID == kClassID_GameObject)
        return kGameObjectAndComponentQueue;
    if (classID == kClassID_Canvas)
        return kCanvasQueue;
    if (IsDerivedFrom(classID, kClassID_Component))
        return kGameObjectAndComponentQueue;
    if (IsDerivedFrom(classID, kClassID_GameManager))
        return kManagersQueue;
    return kAssetsQueue;
}

void AwakeFromLoadQueue::Reserve(size_t n)
{
    for (DynamicArray<Item>& bucket : m_Buckets)
        bucket.reserve(bucket.size() + n);
}

void AwakeFromLoadQueue::Add(Object& object)
{
    // The virtual answer rather than the cached bits: objects made on the loading thread are
    // queued before registration fills those bits.
    Add(object, object.GetClassID());
}

void AwakeFromLoadQueue::Add(Object& object, int classID)
{
    m_Buckets[BucketForClass(classID)].push_back(Item{&object, object.GetInstanceID(), classID});
    m_ObjectsRegistered = false;
}

void AwakeFromLoadQueue::SetObjectsRegisteredAt(uint32_t removalCount)
{
    m_ObjectsRegistered = true;
    m_RegisteredAtRemovalCount = removalCount;
}

void AwakeFromLoadQueue::RegisterObjects()
{
    LockObjectRegistry();
    for (const DynamicArray<Item>& bucket : m_Buckets)
    {
        for (const Item& item : bucket)
            RegisterLoadedObject(item.object);
    }
    UnlockObjectRegistry();
}

void AwakeFromLoadQueue::AwakeItems(int bucket, AwakeMode mode)
{
    // By identifier, and re-reading the size: an awake may destroy an object queued after it.
    // While nothing has left the registry, the lookup would give the queued object itself.
    DynamicArray<Item>& items = m_Buckets[bucket];
    for (size_t i = 0; i < items.size(); ++i)
    {
        Object* object;
        if (m_ObjectsRegistered && GetObjectRegistryRemovalCount() == m_RegisteredAtRemovalCount)
            object = items[i].object;
        else
            object = PPtrBase::Resolve(items[i].instanceID);
        if (object == nullptr)
            continue;
        // A component read from a file may dispatch on its game object's list as it awakes
        // (rigid bodies and canvases awake before any game object): the list is checked first.
        if ((mode == kDidLoadFromDisk || mode == kDidLoadThreaded) && IsDerivedFrom(items[i].classID, kClassID_Component))
        {
            const uint32_t removals = GetObjectRegistryRemovalCount();
            if (GameObject* gameObject = static_cast<Component*>(object)->GetGameObject())
                gameObject->CheckConsistencyAfterLoad();
            // A repair may have deleted a duplicate transform of the group.
            if (GetObjectRegistryRemovalCount() != removals && FindObjectById(items[i].instanceID) != object)
                continue;
        }
        object->AwakeAfterLoad(mode);
    }
}

void AwakeFromLoadQueue::AwakeBucket(int bucket, AwakeMode mode)
{
    DynamicArray<Item>& items = m_Buckets[bucket];
    if (items.empty())
        return;
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.instanceID < b.instanceID; });
    AwakeItems(bucket, mode);
}

void AwakeFromLoadQueue::AwakeFromLoad(AwakeMode mode)
{
    for (int bucket = 0; bucket < kMaxQueues; ++bucket)
        AwakeBucket(bucket, mode);
}

void AwakeFromLoadQueue::SortScriptsByExecutionOrder()
{
    DynamicArray<Item>& scripts = m_Buckets[kTalvexBehaviourQueue];
    if (scripts.size() < 2)
        return;
    // Each order is looked up once, not on every comparison.
    DynamicArray<OrderedItem> ordered(kMemTempAlloc);
    ordered.reserve(scripts.size());
    for (const Item& item : scripts)
        ordered.push_back(OrderedItem{item, ExecutionOrderOf(item.instanceID)});
    std::sort(ordered.begin(), ordered.end(), [](const OrderedItem& a, const OrderedItem& b) {
        if (a.executionOrder != b.executionOrder)
            return a.executionOrder < b.executionOrder;
        return a.item.instanceID > b.item.instanceID;
    });
    for (size_t i = 0; i < ordered.size(); ++i)
        scripts[i] = ordered[i].item;
}

void AwakeFromLoadQueue::AwakeInScriptOrder(AwakeMode mode)
{
    SortScriptsByExecutionOrder();
    for (int bucket = 0; bucket < kMaxQueues; ++bucket)
        AwakeItems(bucket, mode);
}

void AwakeFromLoadQueue::ClearBucket(int bucket)
{
    m_Buckets[bucket].clear_dealloc();
}

void AwakeFromLoadQueue::Clear()
{
    for (DynamicArray<Item>& bucket : m_Buckets)
        bucket.clear_dealloc();
}

void PersistentManagerAwakeFromLoad(AwakeFromLoadQueue& queue)
{
    queue.AwakeFromLoad(kDidLoadThreaded);
}
