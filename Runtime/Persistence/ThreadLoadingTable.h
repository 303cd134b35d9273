#pragma once
// The threaded loads' lookups by instance ID (the waiting records, the identifiers read by the
// current load): one flat array for a whole load instead of a tree node per object. Open
// addressing with linear probing; a null value marks a free slot, so every key is allowed.
// The array doubles when more than half full and is given back by Clear, once the load is over.
//
// A load sized ahead (Reserve) also gets a window: the identifiers a load is given come two
// apart in one rising run, so from the first key set into the empty table on, keys of its
// parity near it each have a slot of a direct array, neighbours side by side. Hashing alone
// scattered every look-up of a large load over the whole array, a cache miss each. Keys
// outside the window are hashed as before.
#include <cstddef>
#include <cstdint>

struct ThreadLoadedObject;

class ThreadLoadingTable
{
public:
    ThreadLoadingTable() = default;
    ~ThreadLoadingTable() { Clear(); }
    ThreadLoadingTable(const ThreadLoadingTable&) = delete;
    ThreadLoadingTable& operator=(const ThreadLoadingTable&) = delete;

    // The value of the key, or null.
    ThreadLoadedObject* Find(int32_t key) const;
    bool Contains(int32_t key) const { return Find(key) != nullptr; }
    // Adds the key or replaces its value; value must not be null.
    void Set(int32_t key, ThreadLoadedObject* value);
    // Removes the key when it maps to value; true when it did.
    bool EraseIfValue(int32_t key, const ThreadLoadedObject* value);
    size_t Size() const { return m_Size; }
    // Room for count entries in all without growing (a load knows how many it reads).
    void Reserve(size_t count);
    // Removes every entry and frees the array.
    void Clear();

private:
    struct Slot
    {
        int32_t key;
        ThreadLoadedObject* value;
    };
    // The key's slot in the placed window.
    bool InWindow(int32_t key, size_t& index) const
    {
        const int64_t offset = int64_t(key) - m_WindowBase;
        if (!m_WindowPlaced || offset < 0 || (offset & 1) != 0 || offset >= 2 * int64_t(m_WindowSlots))
            return false;
        index = size_t(offset >> 1);
        return true;
    }
    void ReserveWindow(size_t count);
    size_t HomeOf(int32_t key) const;
    void Grow();
    void Rebuild(size_t slotCount);
    void ReserveHashed(size_t count);
    ThreadLoadedObject* FindHashed(int32_t key) const;
    void SetHashed(int32_t key, ThreadLoadedObject* value);

    Slot* m_Slots = nullptr;
    size_t m_Mask = 0; // slot count - 1; 0 while there is no array
    size_t m_HashedSize = 0;
    // Keys base, base + 2, ... one slot each; placed by the first key set into the empty table.
    ThreadLoadedObject** m_Window = nullptr;
    size_t m_WindowSlots = 0;
    int64_t m_WindowBase = 0;
    bool m_WindowPlaced = false;
    size_t m_Size = 0; // hashed and windowed
};
