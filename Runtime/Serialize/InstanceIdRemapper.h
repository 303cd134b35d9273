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
    // A pair as two 32-bit words rather than one 64-bit key: the bucket then needs only
    // 4-byte alignment and takes 12 bytes instead of 16, so the table a file reserves when it
    // opens is a quarter smaller to mark empty and to touch.
    struct PairKey
    {
        uint32_t pathID;
        uint32_t fileIndex;
        bool operator==(const PairKey& other) const { return pathID == other.pathID && fileIndex == other.fileIndex; }
        bool operator!=(const PairKey& other) const { return !(*this == other); }
    };
    struct PairHasher
    {
        size_t operator()(const PairKey& key) const { return HashInRuns(key.pathID, key.fileIndex * 0x9E3779B9u); }
    };
    static_assert(sizeof(PairKey) == 8 && alignof(PairKey) == 4, "pair buckets are meant to take 12 bytes");
    // Identifiers step by 2.
    struct InstanceIDHasher
    {
        size_t operator()(int32_t key) const { return HashInRuns(uint32_t(key) >> 1, 0); }
    };
    // Open addressing with linear probing, one key reserved as the empty mark. Erasing
    // shifts the entries that follow back into place, so there are no tombstones and a
    // lookup stops at the first empty bucket. Grows when more than half full.
    template<class Key, class Value, class Hasher>
    class Table
    {
    public:
        explicit Table(Key emptyKey) : m_EmptyKey(emptyKey) {}
        ~Table() { Free(); }
        Table(const Table&) = delete;
        Table& operator=(const Table&) = delete;

        const Value* Find(Key key) const
        {
            if (m_Buckets == nullptr)
                return nullptr;
            for (size_t i = Hasher()(key) & m_Mask;; i = (i + 1) & m_Mask)
            {
                const Bucket& bucket = m_Buckets[i];
                if (bucket.key == key)
                    return &bucket.value;
                if (bucket.key == m_EmptyKey)
                    return nullptr;
            }
        }
        // Adds the entry unless the key is there already (or is the empty mark).
        void Insert(Key key, const Value& value);
        // The value of an erased key, when it was there.
        bool Erase(Key key, Value* erased);
        void Reserve(size_t count);
        size_t Size() const { return m_Size; }

    private:
        struct Bucket
        {
            Key key;
            Value value;
        };
        void Rehash(size_t bucketCount);
        void Free();

        Bucket* m_Buckets = nullptr;
        size_t m_BucketCount = 0;
        size_t m_Mask = 0;
        size_t m_Size = 0;
        Key m_EmptyKey;
    };
    typedef Table<PairKey, int32_t, PairHasher> PairToInstanceID;
    typedef Table<int32_t, LocalIdentifier, InstanceIDHasher> InstanceIDToPair;

    static PairKey MakeKey(int fileIndex, int32_t pathID)
    {
        return PairKey{uint32_t(pathID), uint32_t(fileIndex)};
    }

    PairToInstanceID m_PairToInstanceID;
    InstanceIDToPair m_InstanceIDToPair;
    int32_t m_HighestID;
    int32_t m_BlockFirstID;
    int32_t m_BlockLastID;
    int32_t m_BlockFileIndex; // -1 when no block is set
};
