#pragma once
// The internal calls the mouse events' hit tests make: the GUI layer's hit test, the 3D raycast
// and the 3D collider's rigid body (Runtime/Physics/Module/Bindings/PhysicsCalls.h), the 2D ray
// intersection and the 2D collider's rigid body. Until the 2D physics module binds its calls,
// MouseEventBindings.cpp binds what the engine does without it.
// Conventions as in Runtime/Talvex/Bindings/Calls/CoreCalls.h; managed enums travel as int32_t.
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

namespace KyrelEngine
{
struct Vector3;
struct Ray;
struct RaycastHit;
} // namespace KyrelEngine

// Bound by the GUI elements (Runtime/IMGUI/Elements/Bindings/GUIElementBindings.cpp).
#define KYRELENGINE_GUILAYER_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_GUILayer, "KyrelEngine.GUILayer", INTERNAL_CALL_HitTest, TalvexObject*, (TalvexObject*, KyrelEngine::Vector3*))
TALVEX_ICALL_DECLARE(KYRELENGINE_GUILAYER_INTERNAL_CALLS)

#define KYRELENGINE_MOUSEEVENTS_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Physics2D, "KyrelEngine.Physics2D", INTERNAL_CALL_GetRayIntersectionNonAlloc, int32_t, (KyrelEngine::Ray*, TalvexArray*, float, int32_t)) \
    CALL(KyrelEngine_Collider2D, "KyrelEngine.Collider2D", get_attachedRigidbody, TalvexObject*, (TalvexObject*))
TALVEX_ICALL_DECLARE(KYRELENGINE_MOUSEEVENTS_INTERNAL_CALLS)

// Bound by the scripts' mouse pass (Runtime/Talvex/MouseEventDispatch.cpp): told by a pass that
// found no camera and no hit entered or pressed, after which the frame skips the pass until a
// camera is listed (nothing can begin or end before that).
#define KYRELENGINE_SENDMOUSEEVENTS_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_SendMouseEvents, "KyrelEngine.SendMouseEvents", INTERNAL_CALL_NothingToTrack, void, ())
TALVEX_ICALL_DECLARE(KYRELENGINE_SENDMOUSEEVENTS_INTERNAL_CALLS)
