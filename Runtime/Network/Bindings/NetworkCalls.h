#pragma once
// The internal calls of KyrelEngine.BitStream: each reads or writes one value through the state
// packer of the running OnSerializeNetworkView call (the object's native field). Value types by
// address. Bound by Runtime/Network/NetworkBindings.cpp.
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

namespace KyrelEngine
{
struct Vector3;
struct Quaternion;
struct NetworkViewID;
struct NetworkPlayer;
} // namespace KyrelEngine

#define KYRELENGINE_BITSTREAM_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_BitStream, "KyrelEngine.BitStream", Serializeb, void, (TalvexObject*, int32_t*)) \
    CALL(KyrelEngine_BitStream, "KyrelEngine.BitStream", Serializec, void, (TalvexObject*, uint16_t*)) \
    CALL(KyrelEngine_BitStream, "KyrelEngine.BitStream", Serializei, void, (TalvexObject*, int32_t*)) \
    CALL(KyrelEngine_BitStream, "KyrelEngine.BitStream", Serializef, void, (TalvexObject*, float*, float)) \
    CALL(KyrelEngine_BitStream, "KyrelEngine.BitStream", INTERNAL_CALL_Serializev, void, (TalvexObject*, KyrelEngine::Vector3*, float)) \
    CALL(KyrelEngine_BitStream, "KyrelEngine.BitStream", INTERNAL_CALL_Serializeq, void, \
         (TalvexObject*, KyrelEngine::Quaternion*, float)) \
    CALL(KyrelEngine_BitStream, "KyrelEngine.BitStream", INTERNAL_CALL_Serializen, void, (TalvexObject*, KyrelEngine::NetworkViewID*)) \
    CALL(KyrelEngine_BitStream, "KyrelEngine.BitStream", get_isReading, bool, (TalvexObject*)) \
    CALL(KyrelEngine_BitStream, "KyrelEngine.BitStream", get_isWriting, bool, (TalvexObject*))
TALVEX_ICALL_DECLARE(KYRELENGINE_BITSTREAM_INTERNAL_CALLS)
