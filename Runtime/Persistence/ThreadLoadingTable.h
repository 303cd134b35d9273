#pragma once
// The threaded loads' lookups by instance ID (the waiting records, the identifiers read by the
// current load): one flat array for a whole load instead of a tree node per object. Open
// addressing with linear probing; a null value marks a free slot, so every key is allowed.
// The array doubles when more than half full and is given back by Clear, once the load is over.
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
    size_t HomeOf(int32_t key) const;
    void Grow();
    void Rebuild(size_t slotCount);

    Slot* m_Slots = nullptr;
    size_t m_Mask = 0; // slot count - 1; 0 while there is no array
    size_t m_Size = 0;
};
