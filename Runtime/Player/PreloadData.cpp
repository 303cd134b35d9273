/*
 * Serializes the asset list behind the base class's own data.
 */
#include "Runtime/Player/PreloadData.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"

IMPLEMENT_CLASS(PreloadData)

PreloadData::PreloadData(MemLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode)
{
}

template<class TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    // The base goes first; swapping these calls changes the transfer order.
    Super::Transfer(transfer);
    transfer.Transfer(m_Assets, "m_Assets");
}

IMPLEMENT_OBJECT_SERIALIZE(PreloadData)
