#pragma once
// LightProbeGroup: marks where light probes were placed when baking. In the player it carries
// only its Behaviour fields and joins no update list, enabled or not.
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassIDs.h"

class LightProbeGroup : public Behaviour
{
    REGISTER_CLASS(LightProbeGroup, Behaviour, kClassID_LightProbeGroup);
    DECLARE_OBJECT_SERIALIZE();
public:
    LightProbeGroup(MemLabel label, ObjectCreationMode mode);

protected:
    void AddToManager() override {}
    void RemoveFromManager() override {}
};
