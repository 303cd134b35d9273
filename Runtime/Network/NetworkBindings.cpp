// KyrelEngine.BitStream's internal calls: the packer of the running state call, reached through
// the object's native field (null outside the call, which raises NullReferenceException).
#include <bit>
#include "Runtime/Network/Bindings/NetworkCalls.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Network/StatePacker.h"
#include "scripting/engine/KyrelEngine.h"

namespace
{
// Hands script variables to the state packer that runs the current state call. Each binding finds
// the packer behind the managed stream and passes the caller's variable by reference, so one call
// serves both directions: the packer either sends the value or replaces it. The two getters report
// that direction from one flag.
StatePacker& PackerOf(TalvexObject* self)
{
    auto* stream = reinterpret_cast<KyrelEngine::BitStream*>(self);
    if (stream == nullptr || stream->m_Ptr == nullptr)
        TalvexRaiseNullReference();
    return *static_cast<StatePacker*>(stream->m_Ptr);
}

void KyrelEngine_BitStream_Serializeb(TalvexObject* self, int32_t* value)
{
    // A nonzero number counts as true and is written back as 1, so a 5 that stays true returns as
    // 1.
    bool flag = *value != 0;
    PackerOf(self).SerializeBool(flag);
    *value = flag ? 1 : 0;
}

// A managed char travels as its low byte.
void KyrelEngine_BitStream_Serializec(TalvexObject* self, uint16_t* value)
{
    // 0x0141 goes in as 0x41, and the upper byte is lost in the caller's variable too.
    uint8_t byte = uint8_t(*value);
    PackerOf(self).SerializeByte(byte);
    *value = byte;
}

void KyrelEngine_BitStream_Serializei(TalvexObject* self, int32_t* value)
{
    PackerOf(self).SerializeInt(*value);
}

void KyrelEngine_BitStream_Serializef(TalvexObject* self, float* value, float maxDelta)
{
    PackerOf(self).SerializeFloat(*value, maxDelta);
}

void KyrelEngine_BitStream_INTERNAL_CALL_Serializev(TalvexObject* self, KyrelEngine::Vector3* value, float maxDelta)
{
    // The packer reaches the other components from the address of x, so they must follow it
    // directly and in order.
    PackerOf(self).SerializeVector3(&value->x, maxDelta);
}

void KyrelEngine_BitStream_INTERNAL_CALL_Serializeq(TalvexObject* self, KyrelEngine::Quaternion* value, float maxDelta)
{
    PackerOf(self).SerializeQuaternion(&value->x, maxDelta);
}

void KyrelEngine_BitStream_INTERNAL_CALL_Serializen(TalvexObject* self, KyrelEngine::NetworkViewID* value)
{
    static_assert(sizeof(KyrelEngine::NetworkViewID) == sizeof(NetworkViewID), "the managed identifier has the native layout");
    NetworkViewID id = std::bit_cast<NetworkViewID>(*value);
    PackerOf(self).SerializeViewID(id);
    *value = std::bit_cast<KyrelEngine::NetworkViewID>(id);
}

bool KyrelEngine_BitStream_get_isReading(TalvexObject* self)
{
    return PackerOf(self).IsReading();
}

bool KyrelEngine_BitStream_get_isWriting(TalvexObject* self)
{
    return !PackerOf(self).IsReading();
}
} // namespace

TALVEX_ICALL_BIND(KYRELENGINE_BITSTREAM_INTERNAL_CALLS)

void RegisterNetworkInternalCalls()
{
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_BITSTREAM_INTERNAL_CALLS));
}
