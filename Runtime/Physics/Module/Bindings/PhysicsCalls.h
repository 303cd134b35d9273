#pragma once
// The internal calls of KyrelEngine.Physics (the two raycasts), bound by
// Runtime/Physics/Module/PhysicsBindings.cpp and called by the managed side
// (scripting/engine/MouseEvents.h). Arguments in the managed order: origin, direction, then for
// the closest hit the hit record, the distance and the layer mask.
// Conventions as in Runtime/Talvex/Bindings/Calls/CoreCalls.h.
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

namespace KyrelEngine
{
struct Vector3;
struct RaycastHit;
} // namespace KyrelEngine

#define KYRELENGINE_PHYSICS_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Physics, "KyrelEngine.Physics", INTERNAL_CALL_Internal_Raycast, bool, \
         (KyrelEngine::Vector3*, KyrelEngine::Vector3*, KyrelEngine::RaycastHit*, float, int32_t)) \
    CALL(KyrelEngine_Physics, "KyrelEngine.Physics", INTERNAL_CALL_RaycastAll, TalvexArray*, \
         (KyrelEngine::Vector3*, KyrelEngine::Vector3*, float, int32_t))
TALVEX_ICALL_DECLARE(KYRELENGINE_PHYSICS_INTERNAL_CALLS)
