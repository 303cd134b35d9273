#pragma once
// The two-way map between an object's identity in a serialized file (file index, path ID)
// and its instance ID in memory. File objects get positive even identifiers: every new pair
// takes the highest identifier so far plus 2 (2, 4, 6, ...). While a preallocated block is
// set, the objects of its file are numbered first ID + 2 x path ID without touching the
// maps (whole-file loads give a file's objects one consecutive range).
//
// The pairs sit in one dense array; two tables of 4-byte entry indices, one hashed by pair
// and one by identifier, find them. Loading looks each object up here at least once, so the
// lookups must not allocate or chase tree nodes, and a file that opens reserves room for all
// its objects: index tables keep that reservation (which must be marked empty) a third of
// the size of tables holding the pairs themselves. Callers hold the persistent manager's file
// mutex.
#include <cstddef>
#include <cstdint>
#include "Runtime/BaseClasses/InstanceIdMap.h"

struct LocalIdentifier
{
    int32_t fileIndex;
    int32_t pathID;
};

class InstanceIdRemapper
{
public:
    InstanceIdRemapper();

    // 0 for file index -1; otherwise the pair's identifier, allocating one for a new pair.
    int LocalIdentifierToInstanceID(int fileIndex, int32_t pathID);
    // The pair of an identifier; false (and {-1, 0}) when it has none.
    bool InstanceIDToLocalIdentifier(int instanceID, LocalIdentifier& identifier) const;
    // Forgets the pair of the identifier, when it has one.
    void RemoveInstanceID(int instanceID);

    int GetHighestInstanceID() const { return m_HighestID; }
    void SetHighestInstanceID(int instanceID) { m_HighestID = instanceID; }

    // Room for this many more pairs without growing the tables (a file that opens announces
    // its objects).
    void Reserve(size_t additionalPairs);

    // Path ID p of the file gets first + 2 x p while the block is set.
    void SetPreallocatedBlock(int firstID, int lastID, int fileIndex);
    void ClearPreallocatedBlock();

    ~InstanceIdRemapper();
    InstanceIdRemapper(const InstanceIdRemapper&) = delete;
    InstanceIdRemapper& operator=(const InstanceIdRemapper&) = delete;

private:
    struct Entry
    {
        int32_t instanceID;
        int32_t fileIndex;
        int32_t pathID;
    };
    static constexpr uint32_t kNoEntry = ~0u;

    // Both hashes keep runs of 64 consecutive keys in consecutive slots and spread the runs:
    // a file's objects are numbered, read and referenced mostly in path ID order, so a
    // whole-file load walks the tables almost sequentially instead of missing the cache on
    // every lookup. The runs are spread by an odd multiplier, which sends consecutive runs to
    // distinct places of any power-of-two table; a scattering hash would pile some runs onto
    // others and make every key of both probe far.
    static size_t HashInRuns(uint32_t key, uint32_t salt)
    {
        return size_t(key & 63u) | (size_t(((key >> 6) ^ salt) * 0x9E3779B1u) << 6);
    }
    static size_t PairHash(int32_t fileIndex, int32_t pathID)
    {
        return HashInRuns(uint32_t(pathID), uint32_t(fileIndex) * 0x9E3779B9u);
    }
    // Identifiers step by 2.
    static size_t IdentifierHash(int32_t instanceID) { return HashInRuns(uint32_t(instanceID) >> 1, 0); }

    // Slot of the pair's (or identifier's) entry index, or the empty slot where it would go.
    size_t PairSlot(int32_t fileIndex, int32_t pathID) const;
    size_t IdentifierSlot(int32_t instanceID) const;
    // Empties a slot of either table; the indices that follow move back into the hole unless
    // that would put them before their home (linear probing without tombstones).
    void EraseSlot(uint32_t* slots, size_t hole, bool byPair);
    // Rebuilds both index tables at this many slots (a power of two, at least twice the pairs).
    void RebuildSlots(size_t slotCount);
    void GrowEntries(size_t capacity);
    // Slots for this many pairs at most half full.
    void ReserveSlots(size_t pairCount);

    Entry* m_Entries = nullptr;
    size_t m_EntryCount = 0;
    size_t m_EntryCapacity = 0;
    uint32_t* m_PairSlots = nullptr;
    uint32_t* m_IdentifierSlots = nullptr;
    size_t m_SlotCount = 0;
    size_t m_SlotMask = 0;
    int32_t m_HighestID;
    int32_t m_BlockFirstID;
    int32_t m_BlockLastID;
    int32_t m_BlockFileIndex; // -1 when no block is set
};
