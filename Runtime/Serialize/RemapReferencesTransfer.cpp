/*
 * Accumulates the meta flags of nested fields on a stack, so that each reference reaches the
 * functor with the flags of all the fields around it.
 */
#include "Runtime/Serialize/RemapReferencesTransfer.h"

RemapReferencesTransfer::RemapReferencesTransfer(uint32_t flags, bool writeBack)
    : TransferBase(flags)
    , m_Functor(nullptr)
    , m_MetaFlagStack(kMemTempAlloc)
    , m_CurrentMetaFlags(0)
    , m_WriteBack(writeBack)
{
    m_MetaFlagStack.reserve(4);
    m_MetaFlagStack.push_back(0);
}

void RemapReferencesTransfer::PushMetaFlags(uint32_t flags)
{
    m_CurrentMetaFlags |= flags;
    // The combined value is stored, not the added bits: pushing 0x40 inside 0x1 stores 0x41, and
    // the pop finds 0x1 on top again.
    m_MetaFlagStack.push_back(m_CurrentMetaFlags);
}

void RemapReferencesTransfer::PopMetaFlags()
{
    // The bottom entry 0 stays: an unmatched pop must not leave the stack empty.
    if (m_MetaFlagStack.size() > 1)
        m_MetaFlagStack.pop_back();
    m_CurrentMetaFlags = m_MetaFlagStack.back();
}

int RemapReferencesTransfer::GenerateInstanceID(int instanceID)
{
    if (m_Functor == nullptr)
        return instanceID;
    return m_Functor->GenerateInstanceID(instanceID, m_CurrentMetaFlags);
}
