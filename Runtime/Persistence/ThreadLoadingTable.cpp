#include "Runtime/Persistence/ThreadLoadingTable.h"
#include <cstring>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/IntegerHash.h"

namespace
{
const size_t kThreadLoadingTableFirstSlots = 64;
// Loads of fewer objects keep to the hashed array.
const size_t kThreadLoadingTableWindowMinimum = 1024;

// The window starts a quarter of its slots below the first key; the rest holds the load's
// count and some room for identifiers the load skips. Every slot is a pointer and cleared, so
// a big load's window is sized to the load rather than to a power of two.
size_t WindowSlotsFor(size_t count)
{
    return (count + kThreadLoadingTableWindowMinimum) / 3 * 4;
}
}

size_t ThreadLoadingTable::HomeOf(int32_t key) const
{
    return size_t(JenkinsIntegerHash(uint32_t(key))) & m_Mask;
}

ThreadLoadedObject* ThreadLoadingTable::Find(int32_t key) const
{
    size_t index;
    if (InWindow(key, index))
        return m_Window[index];
    return FindHashed(key);
}

void ThreadLoadingTable::Set(int32_t key, ThreadLoadedObject* value)
{
    if (m_Size == 0 && m_Window != nullptr)
    {
        // Every slot is free: the window starts a quarter of its keys below this one, as a
        // load's identifiers rise from its first.
        m_WindowBase = int64_t(key) - 2 * int64_t(m_WindowSlots / 4);
        m_WindowPlaced = true;
    }
    size_t index;
    if (InWindow(key, index))
    {
        if (m_Window[index] == nullptr)
            ++m_Size;
        m_Window[index] = value;
        return;
    }
    SetHashed(key, value);
}

ThreadLoadedObject* ThreadLoadingTable::FindHashed(int32_t key) const
{
    if (m_Slots == nullptr)
        return nullptr;
    for (size_t index = HomeOf(key);; index = (index + 1) & m_Mask)
    {
        const Slot& slot = m_Slots[index];
        if (slot.value == nullptr)
            return nullptr;
        if (slot.key == key)
            return slot.value;
    }
}

void ThreadLoadingTable::SetHashed(int32_t key, ThreadLoadedObject* value)
{
    if (m_Slots == nullptr || 2 * (m_HashedSize + 1) > m_Mask + 1)
        Grow();
    for (size_t index = HomeOf(key);; index = (index + 1) & m_Mask)
    {
        Slot& slot = m_Slots[index];
        if (slot.value == nullptr)
        {
            slot.key = key;
            slot.value = value;
            ++m_HashedSize;
            ++m_Size;
            return;
        }
        if (slot.key == key)
        {
            slot.value = value;
            return;
        }
    }
}

bool ThreadLoadingTable::EraseIfValue(int32_t key, const ThreadLoadedObject* value)
{
    size_t windowIndex;
    if (InWindow(key, windowIndex))
    {
        if (m_Window[windowIndex] == nullptr || m_Window[windowIndex] != value)
            return false;
        m_Window[windowIndex] = nullptr;
        --m_Size;
        return true;
    }
    if (m_Slots == nullptr)
        return false;
    size_t index = HomeOf(key);
    for (;; index = (index + 1) & m_Mask)
    {
        const Slot& slot = m_Slots[index];
        if (slot.value == nullptr)
            return false;
        if (slot.key == key)
            break;
    }
    if (m_Slots[index].value != value)
        return false;

    // Shift later entries of the probe run back into the hole, so lookups need no tombstones.
    size_t hole = index;
    for (size_t next = (hole + 1) & m_Mask; m_Slots[next].value != nullptr; next = (next + 1) & m_Mask)
    {
        const size_t home = HomeOf(m_Slots[next].key);
        // The entry may move back only if its home does not lie cyclically in (hole, next].
        const bool homeAfterHole = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (homeAfterHole)
            continue;
        m_Slots[hole] = m_Slots[next];
        hole = next;
    }
    m_Slots[hole].value = nullptr;
    --m_HashedSize;
    --m_Size;
    return true;
}

void ThreadLoadingTable::Grow()
{
    Rebuild(m_Slots != nullptr ? 2 * (m_Mask + 1) : kThreadLoadingTableFirstSlots);
}

void ThreadLoadingTable::Reserve(size_t count)
{
    // A window takes the load's keys when it can still be placed (the table is empty) or
    // already has room; otherwise the hashed array is sized as before.
    if (count >= kThreadLoadingTableWindowMinimum && (m_Size == 0 || (m_WindowPlaced && m_WindowSlots >= WindowSlotsFor(count))))
        ReserveWindow(count);
    else
        ReserveHashed(count);
}

void ThreadLoadingTable::ReserveWindow(size_t count)
{
    const size_t slots = WindowSlotsFor(count);
    if (m_Window != nullptr && slots <= m_WindowSlots)
        return;
    // Only an empty table gets a new window: its keys have nowhere to go meanwhile.
    KYREL_FREE(kMemSerialization, m_Window);
    m_Window = static_cast<ThreadLoadedObject**>(KYREL_MALLOC(kMemSerialization, slots * sizeof(ThreadLoadedObject*)));
    memset(static_cast<void*>(m_Window), 0, slots * sizeof(ThreadLoadedObject*));
    m_WindowSlots = slots;
    m_WindowPlaced = false;
}

void ThreadLoadingTable::ReserveHashed(size_t count)
{
    // At most half full, as Set keeps it.
    size_t slots = kThreadLoadingTableFirstSlots;
    while (slots < 2 * count)
        slots *= 2;
    if (m_Slots == nullptr || slots > m_Mask + 1)
        Rebuild(slots);
}

void ThreadLoadingTable::Rebuild(size_t slotCount)
{
    Slot* old = m_Slots;
    const size_t oldCount = old != nullptr ? m_Mask + 1 : 0;
    m_Slots = static_cast<Slot*>(KYREL_MALLOC(kMemSerialization, slotCount * sizeof(Slot)));
    memset(static_cast<void*>(m_Slots), 0, slotCount * sizeof(Slot));
    m_Mask = slotCount - 1;
    m_Size -= m_HashedSize;
    m_HashedSize = 0;
    for (size_t i = 0; i < oldCount; ++i)
    {
        if (old[i].value != nullptr)
            SetHashed(old[i].key, old[i].value);
    }
    KYREL_FREE(kMemSerialization, old);
}

void ThreadLoadingTable::Clear()
{
    KYREL_FREE(kMemSerialization, m_Slots);
    m_Slots = nullptr;
    m_Mask = 0;
    m_HashedSize = 0;
    KYREL_FREE(kMemSerialization, m_Window);
    m_Window = nullptr;
    m_WindowSlots = 0;
    m_WindowPlaced = false;
    m_Size = 0;
}
