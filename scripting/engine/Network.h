#pragma once
// KyrelEngine.BitStream as compiled scripts use it inside OnSerializeNetworkView: each Serialize
// writes the value when the stream is writing and reads it into the variable when it is
// reading, through the engine's state packer (Runtime/Network/Bindings/NetworkCalls.h). Outside
// the state call the stream has no packer and every member raises NullReferenceException.
#include "Runtime/Network/Bindings/NetworkCalls.h"
#include "scripting/engine/KyrelEngine.h"

namespace KyrelEngine
{
namespace BitStreamCalls = TalvexICall::KyrelEngine_BitStream;

inline bool BitStream_get_isReading(BitStream* self) { return BitStreamCalls::get_isReading(self); }
inline bool BitStream_get_isWriting(BitStream* self) { return BitStreamCalls::get_isWriting(self); }

inline void BitStream_Serialize(BitStream* self, bool& value)
{
    int32_t bits = value ? 1 : 0;
    BitStreamCalls::Serializeb(self, &bits);
    value = bits != 0;
}
inline void BitStream_Serialize(BitStream* self, char16_t& value)
{
    uint16_t unit = uint16_t(value);
    BitStreamCalls::Serializec(self, &unit);
    value = char16_t(unit);
}
inline void BitStream_Serialize(BitStream* self, int32_t& value) { BitStreamCalls::Serializei(self, &value); }
inline void BitStream_Serialize(BitStream* self, float& value, float maxDelta = 0.00001f) { BitStreamCalls::Serializef(self, &value, maxDelta); }
inline void BitStream_Serialize(BitStream* self, Vector3& value, float maxDelta = 0.00001f)
{
    BitStreamCalls::INTERNAL_CALL_Serializev(self, &value, maxDelta);
}
inline void BitStream_Serialize(BitStream* self, Quaternion& value, float maxDelta = 0.00001f)
{
    BitStreamCalls::INTERNAL_CALL_Serializeq(self, &value, maxDelta);
}
inline void BitStream_Serialize(BitStream* self, NetworkViewID& value) { BitStreamCalls::INTERNAL_CALL_Serializen(self, &value); }
inline void BitStream_Serialize(BitStream* self, NetworkPlayer& value) { BitStreamCalls::Serializei(self, &value.index); }
} // namespace KyrelEngine
