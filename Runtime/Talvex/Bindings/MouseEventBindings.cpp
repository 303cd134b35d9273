// What the mouse events' hit tests find while no 2D physics module is built: no rigid body. A module that implements one of these calls takes its entry out
// of this binding (the start-up check names a call bound twice).
#include "Runtime/Talvex/Bindings/Calls/MouseEventCalls.h"

namespace
{
int32_t KyrelEngine_Physics2D_INTERNAL_CALL_GetRayIntersectionNonAlloc(KyrelEngine::Ray*, TalvexArray*, float, int32_t)
{
    return 0;
}

TalvexObject* KyrelEngine_Collider2D_get_attachedRigidbody(TalvexObject*)
{
    return nullptr;
}
} // namespace

TALVEX_ICALL_BIND(KYRELENGINE_MOUSEEVENTS_INTERNAL_CALLS)
