/*
 * Maintains a dense entry array and two index tables that must agree: each entry's index sits in
 * one slot of each table. Both tables share one size and mask and are probed linearly until a
 * match or an empty slot. New pairs are added by LocalIdentifierToInstanceID, which grows storage
 * before it writes, and RemoveInstanceID closes the gaps it leaves in the tables and the array. A
 * preallocated block is checked before the tables in both directions.
 */
#include "Runtime/Persistence/InstanceIdRemapper.h"
#include <cstring>
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// Must be a power of two, because doubling keeps it one and the slot mask is the count minus 1.
const size_t kRemapperMinimumSlots = 32;
const size_t kRemapperMinimumEntries = 16;
} // namespace

InstanceIdRemapper::InstanceIdRemapper()
    : m_HighestID(0)
    , m_BlockFirstID(0)
    , m_BlockLastID(0)
    , m_BlockFileIndex(-1)
{
}

InstanceIdRemapper::~InstanceIdRemapper()
{
    if (m_Entries != nullptr)
        FreeWithLabel(m_Entries, kMemSTL);
    if (m_PairSlots != nullptr)
        FreeWithLabel(m_PairSlots, kMemSTL);
    if (m_IdentifierSlots != nullptr)
        FreeWithLabel(m_IdentifierSlots, kMemSTL);
}

size_t InstanceIdRemapper::PairSlot(int32_t fileIndex, int32_t pathID) const
{
    // The loop has no other end than a match or an empty slot, so the tables must exist and never
    // be full. The mask wraps the last slot round to slot 0.
    for (size_t i = PairHash(fileIndex, pathID) & m_SlotMask;; i = (i + 1) & m_SlotMask)
    {
        const uint32_t index = m_PairSlots[i];
        if (index == kNoEntry)
            return i;
        const Entry& entry = m_Entries[index];
        if (entry.pathID == pathID && entry.fileIndex == fileIndex)
            return i;
    }
}

size_t InstanceIdRemapper::IdentifierSlot(int32_t instanceID) const
{
    for (size_t i = IdentifierHash(instanceID) & m_SlotMask;; i = (i + 1) & m_SlotMask)
    {
        const uint32_t index = m_IdentifierSlots[i];
        if (index == kNoEntry || m_Entries[index].instanceID == instanceID)
            return i;
    }
}

// byPair has to match the table passed in, since it selects the hash that gives each entry's home.
void InstanceIdRemapper::EraseSlot(uint32_t* slots, size_t hole, bool byPair)
{
    for (size_t next = (hole + 1) & m_SlotMask; slots[next] != kNoEntry; next = (next + 1) & m_SlotMask)
    {
        const Entry& entry = m_Entries[slots[next]];
        const size_t home = (byPair ? PairHash(entry.fileIndex, entry.pathID) : IdentifierHash(entry.instanceID)) & m_SlotMask;
        // An entry stays if its home lies after the hole, up to its own slot, as its probe then
        // never crosses the hole. With hole 5 and next 7, home 6 stays, while home 4 moves to slot
        // 5 and leaves 7 as the hole. The second form covers wrapping: with hole 30 and next 1,
        // home 31 stays.
        const bool stays = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
        if (stays)
            continue;
        slots[hole] = slots[next];
        hole = next;
    }
    // Marked empty only after the last move, so that probes for the entries behind the hole are
    // not cut short.
    slots[hole] = kNoEntry;
}

void InstanceIdRemapper::RebuildSlots(size_t slotCount)
{
    const size_t bytes = slotCount * sizeof(uint32_t);
    uint32_t* pairSlots = static_cast<uint32_t*>(AllocateWithLabel(bytes, alignof(uint32_t), kMemSTL, 0, __FILE__, __LINE__));
    uint32_t* identifierSlots = static_cast<uint32_t*>(AllocateWithLabel(bytes, alignof(uint32_t), kMemSTL, 0, __FILE__, __LINE__));
    // The empty mark is all one bits, so each table is marked empty in one fill.
    memset(pairSlots, 0xFF, bytes);
    memset(identifierSlots, 0xFF, bytes);
    // The old tables can go without being read, because the slots are recomputed from the entry
    // array; homes change with the mask.
    if (m_PairSlots != nullptr)
        FreeWithLabel(m_PairSlots, kMemSTL);
    if (m_IdentifierSlots != nullptr)
        FreeWithLabel(m_IdentifierSlots, kMemSTL);
    m_PairSlots = pairSlots;
    m_IdentifierSlots = identifierSlots;
    m_SlotCount = slotCount;
    m_SlotMask = slotCount - 1;
    // Every key is distinct, so each entry goes to the first empty slot from its home.
    for (size_t e = 0; e < m_EntryCount; ++e)
    {
        const Entry& entry = m_Entries[e];
        size_t i = PairHash(entry.fileIndex, entry.pathID) & m_SlotMask;
        while (m_PairSlots[i] != kNoEntry)
            i = (i + 1) & m_SlotMask;
        m_PairSlots[i] = uint32_t(e);
        i = IdentifierHash(entry.instanceID) & m_SlotMask;
        while (m_IdentifierSlots[i] != kNoEntry)
            i = (i + 1) & m_SlotMask;
        m_IdentifierSlots[i] = uint32_t(e);
    }
}

// The capacity must be at least m_EntryCount. Indices do not change, so the slot tables remain
// valid.
void InstanceIdRemapper::GrowEntries(size_t capacity)
{
    Entry* entries = static_cast<Entry*>(AllocateWithLabel(capacity * sizeof(Entry), alignof(Entry), kMemSTL, 0, __FILE__, __LINE__));
    // Before the first allocation m_Entries is null, and there is nothing to copy.
    if (m_EntryCount != 0)
        memcpy(static_cast<void*>(entries), m_Entries, m_EntryCount * sizeof(Entry));
    if (m_Entries != nullptr)
        FreeWithLabel(m_Entries, kMemSTL);
    m_Entries = entries;
    m_EntryCapacity = capacity;
}

void InstanceIdRemapper::ReserveSlots(size_t pairCount)
{
    size_t slots = m_SlotCount == 0 ? kRemapperMinimumSlots : m_SlotCount;
    // 16 pairs fit 32 slots, but 17 need 34 and double the tables to 64. The tables never shrink
    // here.
    while (pairCount * 2 > slots)
        slots *= 2;
    if (slots != m_SlotCount)
        RebuildSlots(slots);
}

int InstanceIdRemapper::LocalIdentifierToInstanceID(int fileIndex, int32_t pathID)
{
    if (fileIndex == -1)
        return 0;
    // The block's file bypasses the tables, and m_HighestID does not advance. With first ID 100,
    // path ID 3 gives 106.
    if (m_BlockFileIndex != -1 && fileIndex == m_BlockFileIndex)
    {
        // Path IDs come from files: wrap instead of overflowing on absurd values.
        return int32_t(uint32_t(m_BlockFirstID) + 2u * uint32_t(pathID));
    }

    size_t pairSlot = 0;
    if (m_SlotCount != 0)
    {
        // A miss returns the empty slot where the pair belongs, which is kept for the insertion
        // below.
        pairSlot = PairSlot(fileIndex, pathID);
        if (m_PairSlots[pairSlot] != kNoEntry)
            return m_Entries[m_PairSlots[pairSlot]].instanceID;
    }

    const int32_t instanceID = m_HighestID + 2;
    m_HighestID = instanceID;
    // Tells whether the slots found so far may still be used. Removing an entry shifts indices and
    // a rebuild changes the mask, so after either one both slots are searched for again.
    bool slotsValid = m_SlotCount != 0;
    const size_t identifierSlot = slotsValid ? IdentifierSlot(instanceID) : 0;
    if (slotsValid && m_IdentifierSlots[identifierSlot] != kNoEntry)
    {
        // Only after the highest identifier was lowered by hand: the new pair takes the
        // identifier over, so both directions keep naming the same pair.
        RemoveInstanceID(instanceID);
        slotsValid = false;
    }
    // Also creates the tables for the very first pair, when m_SlotCount is 0. Growing before the
    // insertion keeps them at most half full.
    if ((m_EntryCount + 1) * 2 > m_SlotCount)
    {
        ReserveSlots(m_EntryCount + 1);
        slotsValid = false;
    }
    if (m_EntryCount == m_EntryCapacity)
        GrowEntries(m_EntryCapacity == 0 ? kRemapperMinimumEntries : m_EntryCapacity * 2);

    // The new index is in neither table yet, so a repeated search ends at an empty slot instead of
    // finding this entry.
    const uint32_t index = uint32_t(m_EntryCount++);
    m_Entries[index] = Entry{instanceID, fileIndex, pathID};
    m_PairSlots[slotsValid ? pairSlot : PairSlot(fileIndex, pathID)] = index;
    m_IdentifierSlots[slotsValid ? identifierSlot : IdentifierSlot(instanceID)] = index;
    return instanceID;
}

bool InstanceIdRemapper::InstanceIDToLocalIdentifier(int instanceID, LocalIdentifier& identifier) const
{
    // Both ends of the range are inclusive. With first ID 100, identifier 106 gives back path ID
    // 3.
    if (m_BlockFileIndex != -1 && instanceID >= m_BlockFirstID && instanceID <= m_BlockLastID)
    {
        identifier.fileIndex = m_BlockFileIndex;
        identifier.pathID = (instanceID - m_BlockFirstID) / 2;
        return true;
    }
    if (m_SlotCount != 0)
    {
        const uint32_t index = m_IdentifierSlots[IdentifierSlot(instanceID)];
        if (index != kNoEntry)
        {
            identifier.fileIndex = m_Entries[index].fileIndex;
            identifier.pathID = m_Entries[index].pathID;
            return true;
        }
    }
    identifier.fileIndex = -1;
    identifier.pathID = 0;
    return false;
}

// Affects table entries only, not the block's numbering. m_HighestID is left alone, so the removed
// number is not the next one handed out.
void InstanceIdRemapper::RemoveInstanceID(int instanceID)
{
    if (m_SlotCount == 0)
        return;
    const size_t identifierSlot = IdentifierSlot(instanceID);
    const uint32_t index = m_IdentifierSlots[identifierSlot];
    if (index == kNoEntry)
        return;
    // Both holes are closed while the entry still holds its keys (closing reads them).
    EraseSlot(m_IdentifierSlots, identifierSlot, false);
    EraseSlot(m_PairSlots, PairSlot(m_Entries[index].fileIndex, m_Entries[index].pathID), true);

    // The last entry moves into the freed place, so the array stays dense.
    const uint32_t last = uint32_t(--m_EntryCount);
    // Removing index 2 of five entries moves entry 4 to place 2 and redirects both of its slots.
    // If the removed entry was the last, nothing has to move.
    if (index != last)
    {
        const Entry moved = m_Entries[last];
        // Both slots are searched for through the old index, which works because m_Entries[last]
        // still holds its keys beyond the reduced count.
        m_PairSlots[PairSlot(moved.fileIndex, moved.pathID)] = index;
        m_IdentifierSlots[IdentifierSlot(moved.instanceID)] = index;
        m_Entries[index] = moved;
    }
}

void InstanceIdRemapper::Reserve(size_t additionalPairs)
{
    if (additionalPairs == 0)
        return;
    const size_t wanted = m_EntryCount + additionalPairs;
    // Sizes everything once for the total: 20 pairs on an empty map give 64 slots and exactly 20
    // entries, so adding them triggers no further growth.
    ReserveSlots(wanted);
    if (wanted > m_EntryCapacity)
        GrowEntries(wanted);
}

// m_BlockLastID matters only to the lookup by identifier; numbering by path ID uses the first ID.
void InstanceIdRemapper::SetPreallocatedBlock(int firstID, int lastID, int fileIndex)
{
    m_BlockFirstID = firstID;
    m_BlockLastID = lastID;
    m_BlockFileIndex = fileIndex;
}

void InstanceIdRemapper::ClearPreallocatedBlock()
{
    // File index -1 is what switches the block off in both lookups. Its pairs were not stored, so
    // the block's range no longer resolves them afterwards.
    SetPreallocatedBlock(0, 0, -1);
}
