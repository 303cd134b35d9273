#include "Runtime/Serialize/InstanceIdRemapper.h"

namespace
{
// Keys the maps keep for themselves. File index -1 is never stored, so neither key can be a
// real pair; instance IDs -1 and -2 are odd or reserved by the object registry too.
const uint64_t kEmptyPairKey = ~uint64_t(0);
const uint64_t kDeletedPairKey = ~uint64_t(0) - 1;
}

InstanceIdRemapper::InstanceIdRemapper()
    : m_HighestID(0)
    , m_BlockFirstID(0)
    , m_BlockLastID(0)
    , m_BlockFileIndex(-1)
{
    m_PairToInstanceID.set_empty_key(kEmptyPairKey);
    m_PairToInstanceID.set_deleted_key(kDeletedPairKey);
    m_InstanceIDToPair.set_empty_key(kInstanceIdMapEmptyKey);
    m_InstanceIDToPair.set_deleted_key(kInstanceIdMapDeletedKey);
}

int InstanceIdRemapper::LocalIdentifierToInstanceID(int fileIndex, int32_t pathID)
{
    if (fileIndex == -1)
        return 0;
    if (m_BlockFileIndex != -1 && fileIndex == m_BlockFileIndex)
    {
        // Path IDs come from files: wrap instead of overflowing on absurd values.
        return int32_t(uint32_t(m_BlockFirstID) + 2u * uint32_t(pathID));
    }

    const uint64_t key = MakeKey(fileIndex, pathID);
    PairToInstanceID::const_iterator found = m_PairToInstanceID.find(key);
    if (found != m_PairToInstanceID.end())
        return found->second;

    m_HighestID += 2;
    m_PairToInstanceID.insert(PairToInstanceID::value_type(key, m_HighestID));
    m_InstanceIDToPair.insert(InstanceIDToPair::value_type(m_HighestID, LocalIdentifier{fileIndex, pathID}));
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
    if (instanceID != kInstanceIdMapEmptyKey && instanceID != kInstanceIdMapDeletedKey)
    {
        InstanceIDToPair::const_iterator found = m_InstanceIDToPair.find(instanceID);
        if (found != m_InstanceIDToPair.end())
        {
            identifier = found->second;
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
    InstanceIDToPair::iterator found = m_InstanceIDToPair.find(instanceID);
    if (found == m_InstanceIDToPair.end())
        return;
    m_PairToInstanceID.erase(MakeKey(found->second.fileIndex, found->second.pathID));
    m_InstanceIDToPair.erase(found);
}

void InstanceIdRemapper::Reserve(size_t additionalPairs)
{
    if (additionalPairs == 0)
        return;
    const size_t wanted = m_InstanceIDToPair.size() + additionalPairs;
    m_PairToInstanceID.resize(wanted);
    m_InstanceIDToPair.resize(wanted);
}

void InstanceIdRemapper::SetPreallocatedBlock(int firstID, int lastID, int fileIndex)
{
    m_BlockFirstID = firstID;
    m_BlockLastID = lastID;
    m_BlockFileIndex = fileIndex;
}

void InstanceIdRemapper::ClearPreallocatedBlock()
{
    SetPreallocatedBlock(0, 0, -1);
}
