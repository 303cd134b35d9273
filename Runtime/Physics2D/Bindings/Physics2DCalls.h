#pragma once
// The internal calls of KyrelEngine.Physics2D, Collider2D and BoxCollider2D that the managed
// side (scripting/engine/Physics2D.h) makes, beyond the mouse events' two
// (Runtime/Talvex/Bindings/Calls/MouseEventCalls.h), which the 2D module registers over the mouse
// events' stand-ins. Bound by Runtime/Physics2D/Physics2DBindings.cpp. Value types by address;
// depths in world z.
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

namespace KyrelEngine
{
struct Vector2;
struct RaycastHit2D;
} // namespace KyrelEngine

#define KYRELENGINE_PHYSICS2D_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Physics2D, "KyrelEngine.Physics2D", INTERNAL_CALL_Internal_Raycast, void, \
         (KyrelEngine::Vector2*, KyrelEngine::Vector2*, float, int32_t, float, float, KyrelEngine::RaycastHit2D*), Physics2D) \
    CALL(KyrelEngine_Physics2D, "KyrelEngine.Physics2D", INTERNAL_CALL_RaycastAll, TalvexArray*, \
         (KyrelEngine::Vector2*, KyrelEngine::Vector2*, float, int32_t, float, float)) \
    CALL(KyrelEngine_Physics2D, "KyrelEngine.Physics2D", INTERNAL_CALL_OverlapPoint, TalvexObject*, (KyrelEngine::Vector2*, int32_t, float, float)) \
    CALL(KyrelEngine_Physics2D, "KyrelEngine.Physics2D", INTERNAL_CALL_OverlapPointAll, TalvexArray*, (KyrelEngine::Vector2*, int32_t, float, float))
TALVEX_ICALL_DECLARE(KYRELENGINE_PHYSICS2D_INTERNAL_CALLS)

#define KYRELENGINE_COLLIDER2D_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Collider2D, "KyrelEngine.Collider2D", set_isTrigger, void, (TalvexObject*, bool), Collider2D)
TALVEX_ICALL_DECLARE(KYRELENGINE_COLLIDER2D_INTERNAL_CALLS)

#define KYRELENGINE_BOXCOLLIDER2D_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_BoxCollider2D, "KyrelEngine.BoxCollider2D", INTERNAL_set_center, void, (TalvexObject*, KyrelEngine::Vector2*), BoxCollider2D) \
    CALL(KyrelEngine_BoxCollider2D, "KyrelEngine.BoxCollider2D", INTERNAL_set_size, void, (TalvexObject*, KyrelEngine::Vector2*), BoxCollider2D)
TALVEX_ICALL_DECLARE(KYRELENGINE_BOXCOLLIDER2D_INTERNAL_CALLS)
