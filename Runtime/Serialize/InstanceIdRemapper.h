#pragma once
// The two-way map between an object's identity in a serialized file (file index, path ID)
// and its instance ID in memory. File objects get positive even identifiers: every new pair
// takes the highest identifier so far plus 2 (2, 4, 6, ...). While a preallocated block is
// set, the objects of its file are numbered first ID + 2 x path ID without touching the
// maps (whole-file loads give a file's objects one consecutive range).
//
// Both maps are open-addressing hash maps: loading looks each object up here at least
// once, so the lookups must not allocate or chase tree nodes. Callers hold the persistent
// manager's file mutex.
#include <cstdint>
#include <sparsehash/dense_hash_map>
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

private:
    // Both hashes keep runs of 64 consecutive keys in consecutive buckets and spread the
    // runs: a file's objects are numbered, read and referenced mostly in path ID order, so a
    // whole-file load walks the tables almost sequentially instead of missing the cache on
    // every lookup. The runs are spread by an odd multiplier, which sends consecutive runs to
    // distinct places of any power-of-two table; a scattering hash would pile some runs onto
    // others and make every key of both probe far.
    static size_t HashInRuns(uint32_t key, uint32_t salt)
    {
        return size_t(key & 63u) | (size_t(((key >> 6) ^ salt) * 0x9E3779B1u) << 6);
    }
    struct PairHasher
    {
        size_t operator()(uint64_t key) const { return HashInRuns(uint32_t(key), uint32_t(key >> 32) * 0x9E3779B9u); }
    };
    // Identifiers step by 2.
    struct InstanceIDHasher
    {
        size_t operator()(int32_t key) const { return HashInRuns(uint32_t(key) >> 1, 0); }
    };
    typedef google::dense_hash_map<uint64_t, int32_t, PairHasher, std::equal_to<uint64_t>,
                                   STLAllocator<std::pair<const uint64_t, int32_t>, kMemSTL>> PairToInstanceID;
    typedef google::dense_hash_map<int32_t, LocalIdentifier, InstanceIDHasher, std::equal_to<int32_t>,
                                   STLAllocator<std::pair<const int32_t, LocalIdentifier>, kMemSTL>> InstanceIDToPair;

    static uint64_t MakeKey(int fileIndex, int32_t pathID)
    {
        return (uint64_t(uint32_t(fileIndex)) << 32) | uint64_t(uint32_t(pathID));
    }

    PairToInstanceID m_PairToInstanceID;
    InstanceIDToPair m_InstanceIDToPair;
    int32_t m_HighestID;
    int32_t m_BlockFirstID;
    int32_t m_BlockLastID;
    int32_t m_BlockFileIndex; // -1 when no block is set
};
