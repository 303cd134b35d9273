#pragma once
// KyrelEngine.SendMouseEvents: turns the mouse position and left button into OnMouseDown,
// OnMouseDrag, OnMouseUp, OnMouseUpAsButton, OnMouseEnter, OnMouseExit and OnMouseOver
// messages to the objects under the pointer, hit-tested through each camera's GUI layer, a
// 3D raycast and a 2D ray intersection. With the classes it reaches: GUILayer, GUIElement,
// Physics, Physics2D, the rigid bodies and the hit records' members.
#include "Runtime/Physics/Module/Bindings/PhysicsCalls.h"
#include "Runtime/Talvex/Bindings/Calls/MouseEventCalls.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/ObjectModel.h"

namespace KyrelEngine
{
struct GUIElement : Behaviour { TALVEX_OBJECT(GUIElement); };
struct GUILayer : Behaviour { TALVEX_OBJECT(GUILayer); };
struct Rigidbody : Component { TALVEX_OBJECT(Rigidbody); };
struct Rigidbody2D : Component { TALVEX_OBJECT(Rigidbody2D); };
struct Physics : TalvexObject { TALVEX_OBJECT(Physics); };
struct Physics2D : TalvexObject { TALVEX_OBJECT(Physics2D); };

// The object hit and the camera that saw it.
struct HitInfo
{
    GameObject* target;
    Camera* camera;
    TALVEX_VALUE_TYPE(HitInfo);
};

struct SendMouseEventsStatics
{
    TalvexArrayOf<HitInfo>* m_LastHit;
    TalvexArrayOf<HitInfo>* m_MouseDownHit;
    TalvexArrayOf<HitInfo>* m_CurrentHit;
    TalvexArrayOf<RaycastHit2D>* m_MouseRayHits2D;
    TalvexArrayOf<Camera*>* m_Cameras;
};
} // namespace KyrelEngine


namespace KyrelEngine
{
inline GUIElement* GUILayer_HitTest(GUILayer* self, Vector3 screenPosition)
{
    return static_cast<GUIElement*>(TalvexICall::KyrelEngine_GUILayer::INTERNAL_CALL_HitTest(self, &screenPosition));
}
inline bool Physics_Raycast(Ray ray, RaycastHit& hitInfo, float distance, int32_t layerMask)
{
    return TalvexICall::KyrelEngine_Physics::INTERNAL_CALL_Internal_Raycast(&ray.m_Origin, &ray.m_Direction, &hitInfo, distance, layerMask);
}
inline int32_t Physics2D_GetRayIntersectionNonAlloc(Ray ray, TalvexArrayOf<RaycastHit2D>* results, float distance, int32_t layerMask)
{
    return TalvexICall::KyrelEngine_Physics2D::INTERNAL_CALL_GetRayIntersectionNonAlloc(&ray, results, distance, layerMask);
}
inline Rigidbody* Collider_get_attachedRigidbody(Collider* self)
{
    return static_cast<Rigidbody*>(TalvexICall::KyrelEngine_Collider::get_attachedRigidbody(self));
}
inline Rigidbody2D* Collider2D_get_attachedRigidbody(Collider2D* self)
{
    return static_cast<Rigidbody2D*>(TalvexICall::KyrelEngine_Collider2D::get_attachedRigidbody(self));
}
inline Collider* RaycastHit_get_collider(RaycastHit* self) { return self->m_Collider; }
inline Rigidbody* RaycastHit_get_rigidbody(RaycastHit* self)
{
    return Object_op_Inequality(self->m_Collider, nullptr) ? Collider_get_attachedRigidbody(self->m_Collider) : nullptr;
}
inline Collider2D* RaycastHit2D_get_collider(RaycastHit2D* self) { return self->m_Collider; }
inline Rigidbody2D* RaycastHit2D_get_rigidbody(RaycastHit2D* self)
{
    return Object_op_Inequality(self->m_Collider, nullptr) ? Collider2D_get_attachedRigidbody(self->m_Collider) : nullptr;
}

// HitInfo.
void HitInfo_SendMessage(HitInfo* self, TalvexString* name);
bool HitInfo_op_Implicit(HitInfo hit);
bool HitInfo_Compare(HitInfo a, HitInfo b);

// Once per frame from the player loop (arguments as 0 or 1).
void SendMouseEvents_DoSendMouseEvents(int32_t skipHitTests, int32_t skipCamerasWithTargetTexture);
void SendMouseEvents_SendEvents(int32_t index, HitInfo hit);
} // namespace KyrelEngine
