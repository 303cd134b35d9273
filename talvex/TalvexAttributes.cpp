// Every custom attribute a class carries, in registration order: a class may carry several
// of one attribute class (two RequireComponent, say), which the by-class lookup cannot show.
#include "talvex/TalvexMetadata.h"
#include "talvex/TalvexRecords.h"

uint32_t TalvexClassGetCustomAttributeCount(const TalvexClass* klass)
{
    return klass != nullptr ? static_cast<uint32_t>(klass->customAttributes.size()) : 0;
}

const TalvexCustomAttribute* TalvexClassGetCustomAttributeAt(const TalvexClass* klass, uint32_t index)
{
    if (klass == nullptr || index >= klass->customAttributes.size())
        return nullptr;
    return klass->customAttributes[index];
}

TalvexClass* TalvexCustomAttributeGetClass(const TalvexCustomAttribute* attribute)
{
    return attribute != nullptr ? attribute->klass : nullptr;
}
