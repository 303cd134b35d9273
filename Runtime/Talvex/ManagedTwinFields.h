#pragma once
// The fields every managed KyrelEngine.Object carries right after its object header: the
// instance identifier of its native twin and the cached native pointer. Read here directly so
// the hot conversions of internal calls need no call through the object-model seam.
#include <cstdint>
#include "talvex/TalvexObject.h"

class Object;

struct ManagedTwinFields
{
    TalvexObject header;
    int32_t instanceID;
    Object* cachedPtr;
};

inline ManagedTwinFields* TwinFields(TalvexObject* object)
{
    return reinterpret_cast<ManagedTwinFields*>(object);
}
