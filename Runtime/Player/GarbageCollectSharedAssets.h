#pragma once
// Unloading of unused assets: a stop-the-world mark-and-sweep over the object registry. Every
// loaded object goes into one table; scene components, asset bundles, objects hidden with flag
// 4 and the managers are the roots; references are followed by class (fast paths for the
// commonest scene classes, the reference-remapping transfer for the rest) and, when asked, through
// the managed heap; whatever stays unmarked is unloaded, then the serialized files that no longer
// hold loaded objects are released.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Serialize/RemapReferencesTransfer.h"

class Object;
class GarbageCollectorState;
struct TalvexLivenessWalk;

// Deletes every loaded object that nothing alive refers to and prints the two console lines
// (count and phase times). Main thread only.
void UnloadUnusedAssets(bool includeManagedReferences);

// The functor the reference transfer reports to: marks each referenced object and answers the
// same identifier, so references are never rewritten.
class GenericSlowGarbageCollector : public GenerateIDFunctor
{
public:
    explicit GenericSlowGarbageCollector(GarbageCollectorState* state) : m_State(state) {}
    int GenerateInstanceID(int instanceID, uint32_t metaFlags) override;

private:
    GarbageCollectorState* m_State;
};

// One collection. The phases run in order: FindLiveObjects, CreateObjectMapping, MarkObjects,
// DeleteObjects; UnloadUnusedAssets runs them and reports. Tests run them one by one.
class GarbageCollectorState
{
public:
    struct Entry
    {
        Object* object;
        uint32_t bits;   // class identifier in bits 0-28, marked bit 29, persistent bit 30
    };
    enum : uint32_t
    {
        kClassIDMask = (1u << 29) - 1u,
        kMarkedBit = 1u << 29,
        kPersistentBit = 1u << 30,
    };
    // Largest identifier the direct map may hold; from it on the hash map holds them all.
    static constexpr int kDirectMapLimit = 64000;
    // The flags of the sweep's reference transfer.
    static constexpr uint32_t kTransferFlags = 0x2002000u;

    explicit GarbageCollectorState(bool includeManagedReferences);
    ~GarbageCollectorState();
    GarbageCollectorState(const GarbageCollectorState&) = delete;
    GarbageCollectorState& operator=(const GarbageCollectorState&) = delete;

    void FindLiveObjects();
    void CreateObjectMapping();
    void MarkObjects();
    // Unloads the unmarked objects; answers how many objects left the registry since the start.
    int DeleteObjects();

    void MarkInstanceID(int instanceID);
    void MarkObject(Object* object);
    void VisitObject(int index);

    // What tests look at.
    size_t GetEntryCount() const { return m_Table.size(); }
    size_t GetDirectMapSize() const { return m_DirectMap.size(); }
    size_t GetHashMapCount() const { return m_HashCount; }
    int GetInitialObjectCount() const { return m_InitialObjectCount; }

private:
    void HashReserve(size_t count);
    void HashInsert(int32_t instanceID, int32_t index);
    int32_t HashFind(int32_t instanceID) const;
    void PushUnlessLeaf(int index);
    void VisitTalvexBehaviour(Object* object);
    void VisitGeneric(Object* object);

    DynamicArray<Entry> m_Table;
    DynamicArray<int32_t> m_DirectMap;
    // Open addressing, linear probing: keys -1 (empty) and -2 (deleted) name no object.
    DynamicArray<int32_t> m_HashKeys;
    DynamicArray<int32_t> m_HashValues;
    size_t m_HashMask;
    size_t m_HashCount;
    DynamicArray<int32_t> m_MarkStack;
    RemapReferencesTransfer m_Transfer;
    GenericSlowGarbageCollector m_Functor;
    bool m_IncludeManagedReferences;
    TalvexLivenessWalk* m_LivenessWalk;
    int m_InitialObjectCount;
};
