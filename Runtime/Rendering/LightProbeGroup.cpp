/*
 * Registers the class and serializes just what Behaviour transfers, since Transfer forwards to the
 * base and adds no field of its own.
 */
#include "Runtime/Rendering/LightProbeGroup.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ObjectSerialize.h"

IMPLEMENT_CLASS(LightProbeGroup)
KYREL_REGISTER_BUILT_CLASS(LightProbeGroup)

LightProbeGroup::LightProbeGroup(MemLabel label, ObjectCreationMode mode) : Behaviour(label, mode)
{
}

template<class TransferFunction>
void LightProbeGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_OBJECT_SERIALIZE(LightProbeGroup)
