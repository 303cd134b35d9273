/*
 * Finds, adds, removes and enumerates entries in parallel arrays that belong to the owner struct,
 * so these functions keep no state of their own. Insert creates the arrays on first use, looks the
 * key up with Find, then takes a freed entry or the next unused one, calling Resize when the
 * arrays are full. Remove unlinks an entry from its chain and puts it on the free list that Insert
 * draws from first. Calls on one table must agree on Eq, K and V, because the arrays are
 * reinterpreted with those types.
 */
#pragma once
// The chained hash table under Dictionary`2 and Hashtable: the owner struct holds
// `_buckets` (1-based entry index per bucket, 0 for none), `_links` (per entry: its hash
// code, then the next entry of its chain; a free entry has hash -1), `_keys`, `_values`,
// `_count` (entries used, free ones included), `_freeList`, `_freeCount` and `_version`.
// Entries are filled in order, so a table without removals enumerates in insertion order.
#include <cstring>
#include "talvex/corlib/Collections.h"

namespace TalvexHashCore
{
    // Gives an odd prime of at least 3: 0 gives 3, and 8 is tried as 9, then 11.
    int32_t NextPrime(int32_t minimum);

    // Fetch this pointer again after Resize, which replaces the arrays.
    template<typename Owner>
    inline int32_t* Buckets(Owner* table) { return reinterpret_cast<int32_t*>(table->_buckets->Elements()); }
    // Entry i keeps its hash at 2 * i and the next entry's index at 2 * i + 1, with -1 ending the
    // chain.
    template<typename Owner>
    inline int32_t* Links(Owner* table) { return reinterpret_cast<int32_t*>(table->_links->Elements()); }

    template<typename Owner, typename K, typename V>
    void Initialize(Owner* table, int32_t capacity)
    {
        int32_t size = NextPrime(capacity);
        // The buckets must start out as zeros, since 0 marks an empty bucket.
        table->_buckets = TalvexArrayNewOf<int32_t>(size);
        table->_links = TalvexArrayNewOf<int32_t>(static_cast<intptr_t>(size) * 2);
        table->_keys = TalvexArrayNewOf<K>(size);
        table->_values = TalvexArrayNewOf<V>(size);
        table->_freeList = -1;
    }

    // The entry of a key, or -1. `Eq` is the key traits (Hash and Equals).
    template<typename Eq, typename Owner, typename K>
    inline int32_t Find(Owner* table, const K& key)
    {
        if (table->_buckets == nullptr)
            return -1;
        // Clearing the sign bit keeps a stored hash from equalling the -1 of a free entry. Insert
        // and Remove must mask in the same way.
        int32_t hash = Eq::Hash(key) & 0x7FFFFFFF;
        const int32_t* links = Links(table);
        const K* keys = reinterpret_cast<const K*>(table->_keys->Elements());
        uint32_t bucket = static_cast<uint32_t>(hash) % static_cast<uint32_t>(table->_buckets->length);
        // Subtracting 1 turns the 1-based bucket value into an index, so an empty bucket gives -1
        // and the loop does not run.
        for (int32_t i = Buckets(table)[bucket] - 1; i >= 0; i = links[2 * i + 1])
        {
            if (links[2 * i] == hash && Eq::Equals(keys[i], key))
                return i;
        }
        return -1;
    }

    // Doubles the used count and rounds up to a prime: 3 entries grow to 7, and 7 grow to 17.
    // Entries keep their indexes, so enumeration order is unchanged; only the chains are rebuilt,
    // because the bucket depends on the size.
    template<typename Eq, typename Owner, typename K, typename V>
    void Resize(Owner* table)
    {
        int32_t count = table->_count;
        int64_t wanted = static_cast<int64_t>(count) * 2;
        int32_t size = NextPrime(wanted > 0x7FEFFFFF ? 0x7FEFFFFF : static_cast<int32_t>(wanted));
        TalvexArrayOf<int32_t>* buckets = TalvexArrayNewOf<int32_t>(size);
        TalvexArrayOf<int32_t>* links = TalvexArrayNewOf<int32_t>(static_cast<intptr_t>(size) * 2);
        TalvexArrayOf<K>* keys = TalvexArrayNewOf<K>(size);
        TalvexArrayOf<V>* values = TalvexArrayNewOf<V>(size);
        // Two integers per entry, hence the factor of 2. The raw copies require K and V to be
        // types that can be moved as bytes.
        memcpy(links->Elements(), table->_links->Elements(), static_cast<size_t>(count) * 2 * sizeof(int32_t));
        memcpy(keys->Elements(), table->_keys->Elements(), static_cast<size_t>(count) * sizeof(K));
        memcpy(values->Elements(), table->_values->Elements(), static_cast<size_t>(count) * sizeof(V));
        int32_t* newBuckets = reinterpret_cast<int32_t*>(buckets->Elements());
        int32_t* newLinks = reinterpret_cast<int32_t*>(links->Elements());
        for (int32_t i = 0; i < count; ++i)
        {
            // A free entry belongs to no bucket, and its copied link still serves the free list.
            if (newLinks[2 * i] < 0)
                continue;
            uint32_t bucket = static_cast<uint32_t>(newLinks[2 * i]) % static_cast<uint32_t>(size);
            newLinks[2 * i + 1] = newBuckets[bucket] - 1;
            newBuckets[bucket] = i + 1;
        }
        // The table gets its new arrays only once they are complete.
        table->_buckets = buckets;
        table->_links = links;
        table->_keys = keys;
        table->_values = values;
    }

    // Adds or (when `overwrite`) replaces; false when the key exists and may not be replaced.
    template<typename Eq, typename Owner, typename K, typename V>
    bool Insert(Owner* table, const K& key, const V& value, bool overwrite)
    {
        if (table->_buckets == nullptr)
            Initialize<Owner, K, V>(table, 0);
        int32_t existing = Find<Eq>(table, key);
        if (existing >= 0)
        {
            if (!overwrite)
                return false;
            reinterpret_cast<V*>(table->_values->Elements())[existing] = value;
            // Replacing a value counts as a change too, though the entry stays where it is.
            table->_version += 1;
            return true;
        }
        int32_t hash = Eq::Hash(key) & 0x7FFFFFFF;
        int32_t index;
        if (table->_freeCount > 0)
        {
            index = table->_freeList;
            // A free entry's link holds the next free index, so this pops the head of the list.
            table->_freeList = Links(table)[2 * index + 1];
            table->_freeCount -= 1;
        }
        else
        {
            if (table->_count == static_cast<int32_t>(table->_keys->length))
                Resize<Eq, Owner, K, V>(table);
            index = table->_count;
            table->_count += 1;
        }
        // Computed after a possible Resize, since the bucket count may have changed.
        uint32_t bucket = static_cast<uint32_t>(hash) % static_cast<uint32_t>(table->_buckets->length);
        int32_t* links = Links(table);
        links[2 * index] = hash;
        // The new entry goes to the front of its chain, so the old head must be saved before the
        // bucket is overwritten.
        links[2 * index + 1] = Buckets(table)[bucket] - 1;
        reinterpret_cast<K*>(table->_keys->Elements())[index] = key;
        reinterpret_cast<V*>(table->_values->Elements())[index] = value;
        Buckets(table)[bucket] = index + 1;
        table->_version += 1;
        return true;
    }

    template<typename Eq, typename Owner, typename K, typename V>
    bool Remove(Owner* table, const K& key)
    {
        if (table->_buckets == nullptr)
            return false;
        int32_t hash = Eq::Hash(key) & 0x7FFFFFFF;
        int32_t* links = Links(table);
        K* keys = reinterpret_cast<K*>(table->_keys->Elements());
        uint32_t bucket = static_cast<uint32_t>(hash) % static_cast<uint32_t>(table->_buckets->length);
        int32_t previous = -1;
        for (int32_t i = Buckets(table)[bucket] - 1; i >= 0; previous = i, i = links[2 * i + 1])
        {
            if (links[2 * i] != hash || !Eq::Equals(keys[i], key))
                continue;
            // Without a predecessor the entry is the head, so the bucket takes the next index plus
            // 1; a next of -1 becomes 0, an empty bucket. In a chain 5, 2, 0, removing 2 links 5
            // to 0.
            if (previous < 0)
                Buckets(table)[bucket] = links[2 * i + 1] + 1;
            else
                links[2 * previous + 1] = links[2 * i + 1];
            links[2 * i] = -1;
            links[2 * i + 1] = table->_freeList;
            // Drop the references the entry held.
            memset(static_cast<void*>(keys + i), 0, sizeof(K));
            memset(static_cast<void*>(reinterpret_cast<V*>(table->_values->Elements()) + i), 0, sizeof(V));
            table->_freeList = i;
            // _count stays as it is, because it marks how far entries have been used, free ones
            // included.
            table->_freeCount += 1;
            table->_version += 1;
            return true;
        }
        return false;
    }

    template<typename Owner, typename K, typename V>
    void Clear(Owner* table)
    {
        // The links need no clearing: empty buckets lead to no entry, and Insert writes both
        // integers before an entry is used again. The arrays keep their size.
        if (table->_count > 0 && table->_buckets != nullptr)
        {
            memset(table->_buckets->Elements(), 0, table->_buckets->length * sizeof(int32_t));
            memset(table->_keys->Elements(), 0, static_cast<size_t>(table->_count) * sizeof(K));
            memset(table->_values->Elements(), 0, static_cast<size_t>(table->_count) * sizeof(V));
            table->_count = 0;
            table->_freeList = -1;
            table->_freeCount = 0;
        }
        // Counts up even when the table was already empty.
        table->_version += 1;
    }

    // The next used entry from `index` on, or -1.
    template<typename Owner>
    inline int32_t NextEntry(Owner* table, int32_t index)
    {
        // Start with 0 and continue from the last result plus 1; passing the same index again
        // returns the same entry.
        for (; index < table->_count; ++index)
        {
            if (Links(table)[2 * index] >= 0)
                return index;
        }
        return -1;
    }
}
