#include "Runtime/BaseClasses/Object.h"
#include <algorithm>
#include <atomic>
#include "Runtime/BaseClasses/InstanceIdMap.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Persistence/Interface/ObjectPersistence.h"
#include "Runtime/Startup/InitCleanup.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

namespace ObjectRegistryDetail
{
// Counts the entries taken out of the map (and the map's replacement): see
// GetObjectRegistryRemovalCount.
std::atomic<uint32_t> g_RegistryRemovals{0};
}

namespace
{
// A leak checker would report the blocks an ending process leaves, and the plain-malloc
// build exists to show every block's life to one: both always free.
#if defined(KYREL_PLAIN_MALLOC) && KYREL_PLAIN_MALLOC
const bool kMayLeaveObjectBlocksToExit = false;
#elif defined(__SANITIZE_ADDRESS__)
const bool kMayLeaveObjectBlocksToExit = false;
#elif defined(__has_feature)
const bool kMayLeaveObjectBlocksToExit = !__has_feature(address_sanitizer);
#else
const bool kMayLeaveObjectBlocksToExit = true;
#endif
// Constructed with the program's static data, before any start-up callback runs.
Mutex s_ObjectMutex;
InstanceIdMap* s_InstanceIdMap = nullptr;
int s_RuntimeInstanceIdCounter = -10;
// How far ahead (in identifier units: 32 identifiers) registry buckets are fetched.
const int kRegistryPrefetchDistance = 64;
bool s_ImmediateDestroyForbidden = false;
ObjectDestroyedEventHandler s_DestroyedEventHandler = nullptr;
// Whether an ending process leaves its objects' blocks to the exit (SetObjectBlocksLeftToExit);
// set on the main thread, read by whichever thread destroys an object.
std::atomic<bool> s_ObjectBlocksLeftToExit{false};

void CreateObjectRegistry()
{
    CreateClassRegistryTables();
    s_InstanceIdMap = CreateInstanceIdMap();
}

void DestroyObjectRegistry()
{
    DestroyClassRegistryTables();
    DestroyInstanceIdMap(s_InstanceIdMap);
    s_InstanceIdMap = nullptr;
    ObjectRegistryDetail::g_RegistryRemovals.fetch_add(1, std::memory_order_relaxed);
}

InitCleanupToken s_ObjectRegistryCallbacks(CreateObjectRegistry, DestroyObjectRegistry, 0);

// The map reserves two keys, and odd values never name an object.
bool IsRegistrableInstanceId(int instanceID)
{
    return instanceID != 0 && (instanceID & 1) == 0 && instanceID != kInstanceIdMapDeletedKey;
}

void ReportInvalidInstanceId(int instanceID)
{
    ErrorString(FormatString("Cannot register an object under the invalid instance ID %d", instanceID));
}

// Counter minus 2; caller holds the mutex.
int TakeRuntimeInstanceId()
{
    s_RuntimeInstanceIdCounter -= 2;
    // Run-time identifiers are taken in order and each is registered at once: fetch the
    // registry bucket of one taken a little later, so that its registration finds it loaded.
    if (s_InstanceIdMap != nullptr)
        s_InstanceIdMap->Prefetch(s_RuntimeInstanceIdCounter - kRegistryPrefetchDistance);
    return s_RuntimeInstanceIdCounter;
}
} // namespace

// ---- Object ------------------------------------------------------------------------------

Object::Object(MemLabel label, ObjectCreationMode)
    : m_InstanceID(0)
    , m_Bits(uint32_t(label) & kMemLabelMask)
    , m_EventIndex(nullptr)
    , m_ScriptingGCHandle(0)
    , m_CachedScriptingObject(nullptr)
{
}

Object::~Object()
{
    if (m_CachedScriptingObject != nullptr)
        SetCachedScriptingObject(nullptr);
}

void Object::RegisterClass()
{
    AddClassRecord(kClassID, -1, GetClassStringStatic(), int(sizeof(Object)), nullptr, true);
}

void Object::RegisterClassCallbacks()
{
    SetClassCallbacks(kClassID, &Object::RegisterClass, nullptr, nullptr, nullptr);
}

IMPLEMENT_OBJECT_SERIALIZE(Object)

void BeginObjectTypeTree(TypeTreeBuilder& transfer, Object& object)
{
    // Named after the most derived class, also when a class without fields of its own runs
    // its base's operation.
    transfer.BeginField("Base", ClassNameForId(object.GetClassID()).c_str(), &object, kNoMetaFlags);
}

void EndObjectTypeTree(TypeTreeBuilder& transfer)
{
    transfer.EndField();
}

void Object::SetHideFlags(int flags)
{
    m_Bits = (m_Bits & ~uint32_t(kHideFlagsMask)) | ((uint32_t(flags) & 0xFu) << kHideFlagsShift);
}

void Object::CacheClassID()
{
    m_Bits = (m_Bits & ~uint32_t(kClassIdMask)) | ((uint32_t(GetClassID()) & 0xFFFu) << kClassIdShift);
}

void Object::SetIsPersistent(bool persistent)
{
    m_Bits = persistent ? (m_Bits | kPersistentBit) : (m_Bits & ~uint32_t(kPersistentBit));
}

void Object::SetSpareFlag(bool value)
{
    m_Bits = value ? (m_Bits | kSpareFlagBit) : (m_Bits & ~uint32_t(kSpareFlagBit));
}

void Object::SetCachedScriptingObject(ScriptingObjectPtr twin)
{
    IScriptingObjectBridge& bridge = GetScriptingObjectBridge();
    // A twin bound before would otherwise keep its handle (and itself) alive forever.
    if (m_CachedScriptingObject != nullptr && m_CachedScriptingObject != twin)
    {
        bridge.SetCachedNativePtr(m_CachedScriptingObject, nullptr);
        bridge.FreeGCHandle(m_ScriptingGCHandle);
        m_ScriptingGCHandle = 0;
        m_CachedScriptingObject = nullptr;
    }
    if (twin != nullptr && m_CachedScriptingObject == nullptr)
    {
        m_ScriptingGCHandle = bridge.CreateGCHandle(twin);
        m_CachedScriptingObject = twin;
    }
}

// ---- Registry ----------------------------------------------------------------------------

InstanceIdMap* CreateInstanceIdMap()
{
    // 131072 buckets, so that loading a large scene does not rehash repeatedly.
    return KYREL_NEW(InstanceIdMap, kMemBaseObject)(kInstanceIdMapInitialBuckets);
}

void DestroyInstanceIdMap(InstanceIdMap* map)
{
    KYREL_DELETE(map, kMemBaseObject);
}

InstanceIdMap* GetInstanceIdMap()
{
    return s_InstanceIdMap;
}

void LockObjectRegistry()
{
    s_ObjectMutex.Lock();
}

void UnlockObjectRegistry()
{
    s_ObjectMutex.Unlock();
}

void RegisterObjectInstance(Object* object)
{
    if (object == nullptr)
        return;
    const int instanceID = object->GetInstanceID();
    if (!IsRegistrableInstanceId(instanceID))
    {
        ReportInvalidInstanceId(instanceID);
        return;
    }
    if (s_InstanceIdMap == nullptr)
    {
        ErrorString("Cannot register an object before the object registry exists");
        return;
    }
    s_InstanceIdMap->insert(InstanceIdMap::value_type(instanceID, object));
}

void RegisterObjectInstanceLocked(Object* object)
{
    Mutex::AutoLock lock(s_ObjectMutex);
    RegisterObjectInstance(object);
}

void RegisterLoadedObject(Object* object)
{
    if (object == nullptr)
        return;
    object->CacheClassID();
    RegisterObjectInstance(object);
}

Object* AssignNewInstanceId(Object* object)
{
    if (object == nullptr)
        return nullptr;
    Mutex::AutoLock lock(s_ObjectMutex);
    object->SetInstanceID(TakeRuntimeInstanceId());
    object->CacheClassID();
    RegisterObjectInstance(object);
    return object;
}

Object* CreateObjectByClassId(int classID, int instanceID, MemLabel label, ObjectCreationMode mode)
{
    const ClassRecord* record = ClassRecordForId(classID);
    if (record == nullptr || record->factory == nullptr)
        return nullptr;
    if (instanceID != 0 && !IsRegistrableInstanceId(instanceID))
    {
        ReportInvalidInstanceId(instanceID);
        return nullptr;
    }

    Object* object = record->factory(label, mode);
    if (object == nullptr)
        return nullptr;

    if (instanceID != 0)
    {
        object->SetInstanceID(instanceID);
        object->CacheClassID();
        if (mode == kCreateObjectDefault)
            RegisterObjectInstanceLocked(object);
        else if (mode == kCreateObjectDefaultNoLock)
            RegisterObjectInstance(object);
        // Objects made on the loading thread are registered when they are integrated.
    }
    else if (mode == kCreateObjectDefaultNoLock)
    {
        object->SetInstanceID(TakeRuntimeInstanceId());
        object->CacheClassID();
        RegisterObjectInstance(object);
    }
    else
    {
        AssignNewInstanceId(object);
    }
    return object;
}

void DeleteObject(Object* object)
{
    if (object == nullptr)
        return;
    // Before the object mutex: the persistent manager's file mutex comes first in lock order.
    if (object->IsPersistent())
        GetObjectPersistence().MakeObjectUnpersistent(object->GetInstanceID(), 1);
    Mutex::AutoLock lock(s_ObjectMutex);
    DeleteObjectInternal(object);
}

void DeleteObjectInternal(Object* object)
{
    if (object == nullptr)
        return;
    UnregisterObject(object);
    DestroyUnregisteredObject(object);
}

void UnregisterObject(Object* object)
{
    if (object == nullptr)
        return;
    if (object->GetEventIndex() != nullptr)
    {
        if (s_DestroyedEventHandler != nullptr)
            s_DestroyedEventHandler(object);
        object->SetEventIndex(nullptr);
    }
    const int instanceID = object->GetInstanceID();
    if (s_InstanceIdMap != nullptr && IsRegistrableInstanceId(instanceID))
    {
        // Only this object's own entry: an object that was never registered (made on the
        // loading thread) must not take another object's entry with it.
        InstanceIdMap::iterator it = s_InstanceIdMap->find(instanceID);
        if (it != s_InstanceIdMap->end() && it->second == object)
        {
            s_InstanceIdMap->erase(it);
            ObjectRegistryDetail::g_RegistryRemovals.fetch_add(1, std::memory_order_relaxed);
        }
    }
    object->SetInstanceID(0);
}

void SetObjectBlocksLeftToExit(bool leave)
{
    s_ObjectBlocksLeftToExit.store(leave && kMayLeaveObjectBlocksToExit, std::memory_order_relaxed);
}

bool AreObjectBlocksLeftToExit()
{
    return s_ObjectBlocksLeftToExit.load(std::memory_order_relaxed);
}

void DestroyUnregisteredObject(Object* object)
{
    if (object == nullptr)
        return;
    const MemLabel label = object->GetMemoryLabel();
    // The start of the allocation, whatever the class's layout.
    void* memory = dynamic_cast<void*>(object);
    object->~Object();
    if (label == kMemBaseObject && s_ObjectBlocksLeftToExit.load(std::memory_order_relaxed))
        return;
    FreeWithLabel(memory, label);
}

Object* FindObjectById(int instanceID)
{
    if (s_InstanceIdMap == nullptr || instanceID == kInstanceIdMapEmptyKey || instanceID == kInstanceIdMapDeletedKey)
        return nullptr;
    return s_InstanceIdMap->lookup(instanceID);
}

inline ObjectWithClass InstanceIdMap::lookupWithClass(int32_t key) const
{
    const Bucket* bucket = FindBucket(key);
    return bucket != nullptr ? ObjectWithClass{bucket->second, bucket->classID} : ObjectWithClass{nullptr, 0};
}

ObjectWithClass FindObjectWithClassById(int instanceID)
{
    if (s_InstanceIdMap == nullptr || instanceID == kInstanceIdMapEmptyKey || instanceID == kInstanceIdMapDeletedKey)
        return ObjectWithClass{nullptr, 0};
    return s_InstanceIdMap->lookupWithClass(instanceID);
}

Object* ObjectFromInstanceIdLocked(int instanceID)
{
    Mutex::AutoLock lock(s_ObjectMutex);
    return FindObjectById(instanceID);
}

Object* LoadObjectByInstanceId(int instanceID)
{
    // A run-time object that has been destroyed stays gone.
    if (instanceID <= 0)
        return nullptr;
    return GetObjectPersistence().ReadObject(instanceID);
}

Object* ObjectFromInstanceId(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (CurrentThreadIsMainThread())
    {
        Object* object = FindObjectById(instanceID);
        return object != nullptr ? object : LoadObjectByInstanceId(instanceID);
    }

    Object* object = ObjectFromInstanceIdLocked(instanceID);
    if (object != nullptr || instanceID < 0)
        return object;
    // The object mutex is released here: the persistent manager locks its files first.
    return GetObjectPersistence().ReadObjectThreaded(instanceID);
}

bool IsObjectAvailable(int instanceID)
{
    if (FindObjectById(instanceID) != nullptr)
        return true;
    return GetObjectPersistence().IsObjectAvailable(instanceID);
}

void ClearLoadedInstanceIds(int* instanceIDs, int count)
{
    if (instanceIDs == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        if (FindObjectById(instanceIDs[i]) != nullptr)
            instanceIDs[i] = 0;
    }
}

int FindAllObjectIdsOfClass(int classID, std::vector<int>* out, bool sort)
{
    if (s_InstanceIdMap == nullptr)
        return 0;
    const size_t first = out != nullptr ? out->size() : 0;
    int count = 0;
    for (InstanceIdMap::const_iterator it = s_InstanceIdMap->begin(); it != s_InstanceIdMap->end(); ++it)
    {
        // The class as the bucket keeps it: the walk reads no object, so a big level costs a
        // pass over the table rather than a cache miss per object.
        if (it->second == nullptr || !IsDerivedFrom(it->classID, classID))
            continue;
        ++count;
        if (out != nullptr)
            out->push_back(it->first);
    }
    if (out != nullptr && sort)
        std::sort(out->begin() + first, out->end());
    return count;
}

int FindAllObjectsOfClass(int classID, std::vector<Object*>* out, bool sort)
{
    if (s_InstanceIdMap == nullptr)
        return 0;
    const size_t first = out != nullptr ? out->size() : 0;
    int count = 0;
    for (InstanceIdMap::const_iterator it = s_InstanceIdMap->begin(); it != s_InstanceIdMap->end(); ++it)
    {
        Object* object = it->second;
        if (object == nullptr || !IsDerivedFrom(it->classID, classID))
            continue;
        ++count;
        if (out != nullptr)
            out->push_back(object);
    }
    if (out != nullptr && sort)
    {
        std::sort(out->begin() + first, out->end(),
                  [](const Object* a, const Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    }
    return count;
}

void InstanceIdToFileAndPathId(int instanceID, SerializedObjectIdentifier& identifier)
{
    if (instanceID == 0)
    {
        identifier.fileID = 0;
        identifier.pathID = 0;
        return;
    }
    GetObjectPersistence().InstanceIdToFileAndPathId(instanceID, identifier.fileID, identifier.pathID);
}

void FileAndPathIdToInstanceId(const SerializedObjectIdentifier& identifier, int& instanceID)
{
    instanceID = GetObjectPersistence().FileAndPathIdToInstanceId(identifier.fileID, identifier.pathID);
}

MemLabel GetObjectMemoryLabel(const Object* object)
{
    return object != nullptr ? object->GetMemoryLabel() : kMemDefault;
}

void SetImmediateDestroyForbidden(bool forbidden)
{
    s_ImmediateDestroyForbidden = forbidden;
}

bool IsImmediateDestroyForbidden()
{
    return s_ImmediateDestroyForbidden;
}

void LowerRuntimeInstanceIdCounter()
{
    Mutex::AutoLock lock(s_ObjectMutex);
    if (s_RuntimeInstanceIdCounter >= -9999)
        s_RuntimeInstanceIdCounter = -10000;
}

int GetRuntimeInstanceIdCounter()
{
    return s_RuntimeInstanceIdCounter;
}

void SetRuntimeInstanceIdCounterForTests(int counter)
{
    Mutex::AutoLock lock(s_ObjectMutex);
    s_RuntimeInstanceIdCounter = counter;
}

void SetObjectDestroyedEventHandler(ObjectDestroyedEventHandler handler)
{
    s_DestroyedEventHandler = handler;
}
