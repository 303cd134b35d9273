#pragma once
// Object: the root of every engine class, and the object registry that owns every object.
// Objects are created through their class's factory, carry an instance identifier and are
// destroyed only through the registry. They refer to each other by identifier (PPtr.h).
//
// Instance identifiers: 0 is no object; run-time objects get negative even values from a
// counter that starts at -10 and steps by -2; objects with a serialized-file identity get
// positive even values from the persistent manager; odd values never name an object (bit 0
// tags an unresolved LazyObjectPtr).
#include <atomic>
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/BaseClasses/ScriptingObjectBridge.h"
#include "Runtime/Memory/MemoryLabels.h"

// The four field-transfer backends (Runtime/Serialize/).
class BinaryWriteTransfer;
class BinaryReadTransfer;
class RemapReferencesTransfer;
class TypeTreeBuilder;

// A node of an object's event callback list; the event lists own its definition.
struct ObjectEventNode;

class Object
{
public:
    static constexpr int kClassID = 0;
    static const char* GetClassStringStatic() { return "Object"; }
    // Object has no base: its register callback adds the root record.
    static void RegisterClass();
    static void RegisterClassCallbacks();

    Object(MemLabel label, ObjectCreationMode mode);
    // Unbinds the managed twin, if any.
    virtual ~Object();

    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Frees what must be released on the main thread (device resources, engine lists) and
    // answers whether it did.
    virtual bool ReleaseMainThreadResources() { return false; }
    virtual void AwakeAfterLoad(AwakeMode) {}
    // The part of awakening that may run on the loading thread.
    virtual void AwakeAfterThreadedLoad() {}
    // Repairs inconsistent serialized state after loading.
    virtual void CheckConsistency() {}
    virtual void ResetFields() {}
    virtual void ResetWithDefaults() {}
    virtual const char* GetName() const { return ""; }
    virtual void SetName(const char*) {}
    // Keeps the low 4 bits.
    virtual void SetHideFlags(int flags);
    // Extra memory held by the object, in bytes.
    virtual int GetRuntimeMemorySize() const { return 0; }
    virtual int GetClassID() const { return kClassID; }
    // True when the serialized layout depends on the instance (scripts).
    virtual bool HasScriptDefinedLayout() const { return false; }

    // Run the class's field list on one backend. Object transfers no fields; the type tree
    // of any class is rooted at a "Base" node typed with the class name.
    virtual void WriteObject(BinaryWriteTransfer& transfer);
    virtual void ReadObject(BinaryReadTransfer& transfer);
    virtual void RemapObjectReferences(RemapReferencesTransfer& transfer);
    virtual void BuildObjectTypeTree(TypeTreeBuilder& transfer);

    // The field list of Object: empty. Every class's list runs its base's first.
    template<class TransferFunction> void Transfer(TransferFunction&) {}

    int GetInstanceID() const { return m_InstanceID; }
    // For the creators that hand out identifiers themselves (persistent manager, awake queue).
    void SetInstanceID(int instanceID) { m_InstanceID = instanceID; }

    // The ClassID kept in the object's bits; filled when the object is registered.
    int GetCachedClassID() const { return int(m_Bits >> kClassIdShift); }
    // Copies GetClassID into the object's bits.
    void CacheClassID();

    MemLabel GetMemoryLabel() const { return MemLabel(m_Bits & kMemLabelMask); }
    int GetHideFlags() const { return int((m_Bits >> kHideFlagsShift) & 0xFu); }
    bool IsPersistent() const { return (m_Bits & kPersistentBit) != 0; }
    void SetIsPersistent(bool persistent);
    // A flag other subsystems may use (the animation binding marks the transforms it drives).
    bool GetSpareFlag() const { return (m_Bits & kSpareFlagBit) != 0; }
    void SetSpareFlag(bool value);

    ObjectEventNode* GetEventIndex() const { return m_EventIndex; }
    void SetEventIndex(ObjectEventNode* first) { m_EventIndex = first; }

    ScriptingObjectPtr GetCachedScriptingObject() const { return m_CachedScriptingObject; }
    uint32_t GetScriptingGCHandle() const { return m_ScriptingGCHandle; }
    // Non-null: keeps the twin alive through a GC handle and caches it (a twin bound before
    // is released first). Null: cuts the twin's link to this object and frees the handle.
    void SetCachedScriptingObject(ScriptingObjectPtr twin);

private:
    enum : uint32_t
    {
        kMemLabelMask = 0x1FFFu,        // bits 0-12
        kSpareFlagBit = 1u << 14,
        kHideFlagsShift = 15,           // bits 15-18
        kHideFlagsMask = 0xFu << 15,
        kPersistentBit = 1u << 19,
        kClassIdShift = 20,             // bits 20-31
        kClassIdMask = 0xFFFu << 20,
    };

    int32_t m_InstanceID;
    uint32_t m_Bits;
    ObjectEventNode* m_EventIndex;
    uint32_t m_ScriptingGCHandle;
    ScriptingObjectPtr m_CachedScriptingObject;
};

// ---- The object registry -------------------------------------------------------------
// Writers hold the object mutex (recursive); the main thread reads without locking. Functions
// marked "caller holds the mutex" take no lock themselves.

void LockObjectRegistry();
void UnlockObjectRegistry();

// Inserts the object under its identifier; an identifier already present keeps its entry.
// Caller holds the mutex.
void RegisterObjectInstance(Object* object);
void RegisterObjectInstanceLocked(Object* object);
// Fills the ClassID bits and registers; caller holds the mutex.
void RegisterLoadedObject(Object* object);
// Gives the object the next run-time identifier and registers it, under the mutex.
Object* AssignNewInstanceId(Object* object);

// Creates an object through its class's factory; null for an unknown or abstract class or a
// factory that made nothing. A non-zero identifier is used as given (registered in mode 0
// and 2, left for integration in mode 1); 0 takes the next run-time identifier. The object is
// not awakened.
Object* CreateObjectByClassId(int classID, int instanceID, MemLabel label, ObjectCreationMode mode);

// Destroys a registered object at once: the persistent manager forgets it first, then under
// the mutex it is unregistered, destructed and freed. Null is ignored.
void DeleteObject(Object* object);
// The locked part of DeleteObject; caller holds the mutex.
void DeleteObjectInternal(Object* object);
// Sends the destroyed event, empties the event list, erases the identifier from the map and
// zeroes it. Caller holds the mutex.
void UnregisterObject(Object* object);
// Destructs and frees under the object's label, without touching the map.
void DestroyUnregisteredObject(Object* object);
// While set, DestroyUnregisteredObject still runs the destructor of an object on the object
// heap (kMemBaseObject) but leaves its block to the process's exit: a quitting player's last
// teardown need not free one by one what the system takes back whole. Set it only when nothing
// but the exit follows. Builds whose leak checker or plain heap must see every free ignore it.
void SetObjectBlocksLeftToExit(bool leave);
bool AreObjectBlocksLeftToExit();

// Map lookup only, no lock; null before the registry exists.
Object* FindObjectById(int instanceID);
// An object with the class identifier it was registered with (0 and null when none): returned
// by value, in two registers.
struct ObjectWithClass
{
    Object* object;
    int classID;
};
ObjectWithClass FindObjectWithClassById(int instanceID);
// Changes whenever an entry leaves the map (an identifier is never given another object
// without leaving first): while it stays the same, objects seen registered still are, under
// the same identifiers, and pointers to them need no new lookup.
namespace ObjectRegistryDetail
{
extern std::atomic<uint32_t> g_RegistryRemovals;
}
// Inline: every message delivery reads it after each receiver.
inline uint32_t GetObjectRegistryRemovalCount()
{
    return ObjectRegistryDetail::g_RegistryRemovals.load(std::memory_order_relaxed);
}
Object* ObjectFromInstanceIdLocked(int instanceID);
// Null for identifiers of 0 or less; otherwise whatever the persistent manager reads.
Object* LoadObjectByInstanceId(int instanceID);
// The main thread looks up without locking and loads on a miss; other threads look up under
// the mutex and read a missing object on their own thread (registered later, at integration).
Object* ObjectFromInstanceId(int instanceID);
bool IsObjectAvailable(int instanceID);
// Sets to 0 every identifier in the array whose object is in memory.
void ClearLoadedInstanceIds(int* instanceIDs, int count);

// Count the registered objects of the class or a class derived from it; with an output they
// are appended (map order, or ascending identifier with sort). No lock.
int FindAllObjectIdsOfClass(int classID, std::vector<int>* out, bool sort);
int FindAllObjectsOfClass(int classID, std::vector<Object*>* out, bool sort);

// A reference's identity in a serialized file: the file (0: the file being read or written,
// n: its n-th external reference) and the object's path identifier in it.
struct SerializedObjectIdentifier
{
    int32_t fileID;
    int32_t pathID;
};
// Both forward to the persistent manager; without one every identity is unknown ({0, 0}, 0).
void InstanceIdToFileAndPathId(int instanceID, SerializedObjectIdentifier& identifier);
void FileAndPathIdToInstanceId(const SerializedObjectIdentifier& identifier, int& instanceID);

MemLabel GetObjectMemoryLabel(const Object* object);

// Set around calls into scripts from physics callbacks and animation events; checked
// destruction refuses immediate destruction meanwhile. Main thread only.
void SetImmediateDestroyForbidden(bool forbidden);
bool IsImmediateDestroyForbidden();

// Moves run-time identifiers away from file identifiers once the global managers have
// loaded: the counter becomes -10000 if it is -9999 or higher.
void LowerRuntimeInstanceIdCounter();
// The last run-time identifier handed out (initially -10).
int GetRuntimeInstanceIdCounter();
// Tests only: restarts run-time identifiers from the given counter value.
void SetRuntimeInstanceIdCounterForTests(int counter);

// The event lists install this to deliver the destroyed event (kind 2) to an object's
// listeners and return its nodes; the registry calls it for objects whose list is not empty.
typedef void (*ObjectDestroyedEventHandler)(Object* object);
void SetObjectDestroyedEventHandler(ObjectDestroyedEventHandler handler);
