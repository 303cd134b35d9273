#pragma once
// The internal calls of KyrelEngine.CharacterController, bound by
// Runtime/Physics/Module/CharacterControllerBindings.cpp. Arguments in the managed order; a
// Vector3 travels by pointer (in for the motion, out for the getters).
// Conventions as in Runtime/Talvex/Bindings/Calls/CoreCalls.h.
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

namespace KyrelEngine
{
struct Vector3;
} // namespace KyrelEngine

#define KYRELENGINE_CHARACTERCONTROLLER_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_CharacterController, "KyrelEngine.CharacterController", INTERNAL_CALL_Move, int32_t, \
         (TalvexObject*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_CharacterController, "KyrelEngine.CharacterController", INTERNAL_get_velocity, void, \
         (TalvexObject*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_CharacterController, "KyrelEngine.CharacterController", get_radius, float, (TalvexObject*)) \
    CALL(KyrelEngine_CharacterController, "KyrelEngine.CharacterController", get_height, float, (TalvexObject*)) \
    CALL(KyrelEngine_CharacterController, "KyrelEngine.CharacterController", INTERNAL_get_center, void, \
         (TalvexObject*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_CharacterController, "KyrelEngine.CharacterController", get_slopeLimit, float, (TalvexObject*)) \
    CALL(KyrelEngine_CharacterController, "KyrelEngine.CharacterController", get_stepOffset, float, (TalvexObject*))
TALVEX_ICALL_DECLARE(KYRELENGINE_CHARACTERCONTROLLER_INTERNAL_CALLS)
