/*
 * Turns file index and path ID pairs into instance IDs and back through two hash tables that hold
 * the same pairs in opposite directions, so storing or removing a pair touches both. A
 * preallocated block, while set, is asked before the tables in either direction and answers by
 * arithmetic alone. Bucket counts are powers of two, so a mask wraps each probe around the table,
 * and erasing closes the gap it leaves, because a probe gives up at the first empty bucket.
 */
#include "Runtime/Serialize/InstanceIdRemapper.h"
#include <cstring>
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const size_t kMinimumBuckets = 32;
}

template<class Key, class Value, class Hasher>
void InstanceIdRemapper::Table<Key, Value, Hasher>::Insert(Key key, const Value& value)
{
    if (key == m_EmptyKey)
        return;
    // Growing before the probe leaves at least half of the buckets empty, which is what ends the
    // loop below. With 32 buckets, the 17th entry makes 34 exceed 32 and the table doubles to 64.
    if ((m_Size + 1) * 2 > m_BucketCount)
        Rehash(m_BucketCount == 0 ? kMinimumBuckets : m_BucketCount * 2);
    size_t i = Hasher()(key) & m_Mask;
    while (m_Buckets[i].key != m_EmptyKey)
    {
        if (m_Buckets[i].key == key)
            return;
        i = (i + 1) & m_Mask;
    }
    m_Buckets[i].key = key;
    m_Buckets[i].value = value;
    ++m_Size;
}

template<class Key, class Value, class Hasher>
bool InstanceIdRemapper::Table<Key, Value, Hasher>::Erase(Key key, Value* erased)
{
    if (m_Buckets == nullptr || key == m_EmptyKey)
        return false;
    size_t hole = Hasher()(key) & m_Mask;
    for (;; hole = (hole + 1) & m_Mask)
    {
        if (m_Buckets[hole].key == key)
            break;
        if (m_Buckets[hole].key == m_EmptyKey)
            return false;
    }
    // Copied out now, since the shift below may overwrite this bucket.
    if (erased != nullptr)
        *erased = m_Buckets[hole].value;
    // Entries after the hole move back into it unless their home lies cyclically after the
    // hole and at or before their own place (moving them would put them before their home).
    for (size_t next = (hole + 1) & m_Mask; m_Buckets[next].key != m_EmptyKey; next = (next + 1) & m_Mask)
    {
        const size_t home = Hasher()(m_Buckets[next].key) & m_Mask;
        // The second form covers a probe that has wrapped past the end of the table. In 32 buckets
        // with the hole at 30 and next at 1, an entry whose home is 31 stays, while one whose home
        // is 30 moves into the hole.
        const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (stays)
            continue;
        m_Buckets[hole] = m_Buckets[next];
        hole = next;
    }
    // Only the last hole is marked empty; the earlier ones were filled by the entries moved into
    // them.
    m_Buckets[hole].key = m_EmptyKey;
    --m_Size;
    return true;
}

template<class Key, class Value, class Hasher>
void InstanceIdRemapper::Table<Key, Value, Hasher>::Reserve(size_t count)
{
    size_t buckets = m_BucketCount == 0 ? kMinimumBuckets : m_BucketCount;
    // Uses the same half-full limit as Insert, so count entries fit without another rehash: 100
    // entries take 32 buckets to 256. The table never shrinks here.
    while (count * 2 > buckets)
        buckets *= 2;
    if (buckets != m_BucketCount)
        Rehash(buckets);
}

template<class Key, class Value, class Hasher>
void InstanceIdRemapper::Table<Key, Value, Hasher>::Rehash(size_t bucketCount)
{
    Bucket* old = m_Buckets;
    const size_t oldCount = m_BucketCount;
    m_Buckets = static_cast<Bucket*>(AllocateWithLabel(bucketCount * sizeof(Bucket), alignof(Bucket), kMemSTL, 0, __FILE__, __LINE__));
    // Both empty marks are all one bits, so a whole table is marked empty in one fill.
    Key allOnes;
    memset(&allOnes, 0xFF, sizeof(allOnes));
    if (m_EmptyKey == allOnes)
        memset(static_cast<void*>(m_Buckets), 0xFF, bucketCount * sizeof(Bucket));
    else
        for (size_t i = 0; i < bucketCount; ++i)
            m_Buckets[i].key = m_EmptyKey;
    m_BucketCount = bucketCount;
    m_Mask = bucketCount - 1;
    // The mask has changed, so every entry has to be placed again from its hash. Keys in the old
    // table are distinct, so the probe looks only for an empty bucket, and m_Size stays as it was.
    for (size_t b = 0; b < oldCount; ++b)
    {
        if (old[b].key == m_EmptyKey)
            continue;
        size_t i = Hasher()(old[b].key) & m_Mask;
        while (m_Buckets[i].key != m_EmptyKey)
            i = (i + 1) & m_Mask;
        m_Buckets[i] = old[b];
    }
    if (old != nullptr)
        FreeWithLabel(old, kMemSTL);
}

template<class Key, class Value, class Hasher>
void InstanceIdRemapper::Table<Key, Value, Hasher>::Free()
{
    if (m_Buckets != nullptr)
        FreeWithLabel(m_Buckets, kMemSTL);
    m_Buckets = nullptr;
    m_BucketCount = 0;
    m_Mask = 0;
    m_Size = 0;
}

// The two tables the remapper holds, made here: their members live in this file, and the
// inline destructor is called from every file that destroys a remapper.
template class InstanceIdRemapper::Table<InstanceIdRemapper::PairKey, int32_t, InstanceIdRemapper::PairHasher>;
template class InstanceIdRemapper::Table<int32_t, LocalIdentifier, InstanceIdRemapper::InstanceIDHasher>;

InstanceIdRemapper::InstanceIdRemapper()
    // File index -1 is never stored, so this key is no real pair; instance ID -1 is odd.
    : m_PairToInstanceID(PairKey{~0u, ~0u})
    , m_InstanceIDToPair(kInstanceIdMapEmptyKey)
    , m_HighestID(0)
    , m_BlockFirstID(0)
    , m_BlockLastID(0)
    , m_BlockFileIndex(-1)
{
}

int InstanceIdRemapper::LocalIdentifierToInstanceID(int fileIndex, int32_t pathID)
{
    if (fileIndex == -1)
        return 0;
    // The block takes precedence over a pair already in the tables, and m_HighestID does not move.
    // With a first ID of 1000, path ID 3 gives 1006.
    if (m_BlockFileIndex != -1 && fileIndex == m_BlockFileIndex)
    {
        // Path IDs come from files: wrap instead of overflowing on absurd values.
        return int32_t(uint32_t(m_BlockFirstID) + 2u * uint32_t(pathID));
    }

    const PairKey key = MakeKey(fileIndex, pathID);
    if (const int32_t* found = m_PairToInstanceID.Find(key))
        return *found;

    m_HighestID += 2;
    m_PairToInstanceID.Insert(key, m_HighestID);
    m_InstanceIDToPair.Insert(m_HighestID, LocalIdentifier{fileIndex, pathID});
    return m_HighestID;
}

bool InstanceIdRemapper::InstanceIDToLocalIdentifier(int instanceID, LocalIdentifier& identifier) const
{
    if (m_BlockFileIndex != -1 && instanceID >= m_BlockFirstID && instanceID <= m_BlockLastID)
    {
        identifier.fileIndex = m_BlockFileIndex;
        identifier.pathID = (instanceID - m_BlockFirstID) / 2;
        return true;
    }
    // Find compares a bucket with the key before testing for the empty mark, so searching for the
    // empty key would match an unused bucket and return its meaningless value.
    if (instanceID != kInstanceIdMapEmptyKey && instanceID != kInstanceIdMapDeletedKey)
    {
        if (const LocalIdentifier* found = m_InstanceIDToPair.Find(instanceID))
        {
            identifier = *found;
            return true;
        }
    }
    identifier.fileIndex = -1;
    identifier.pathID = 0;
    return false;
}

void InstanceIdRemapper::RemoveInstanceID(int instanceID)
{
    if (instanceID == kInstanceIdMapEmptyKey || instanceID == kInstanceIdMapDeletedKey)
        return;
    LocalIdentifier pair;
    // The erased pair is the key of the other table, so both directions are forgotten together.
    if (m_InstanceIDToPair.Erase(instanceID, &pair))
        m_PairToInstanceID.Erase(MakeKey(pair.fileIndex, pair.pathID), nullptr);
}

void InstanceIdRemapper::Reserve(size_t additionalPairs)
{
    if (additionalPairs == 0)
        return;
    // Both tables hold the same pairs, so the size of one serves for both.
    const size_t wanted = m_InstanceIDToPair.Size() + additionalPairs;
    m_PairToInstanceID.Reserve(wanted);
    m_InstanceIDToPair.Reserve(wanted);
}

void InstanceIdRemapper::SetPreallocatedBlock(int firstID, int lastID, int fileIndex)
{
    m_BlockFirstID = firstID;
    m_BlockLastID = lastID;
    m_BlockFileIndex = fileIndex;
}

void InstanceIdRemapper::ClearPreallocatedBlock()
{
    // File index -1 is what switches the block off; the range 0 to 0 alone would still contain ID
    // 0.
    SetPreallocatedBlock(0, 0, -1);
}
