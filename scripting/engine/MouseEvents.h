#pragma once
// KyrelEngine.SendMouseEvents: turns the mouse position and left button into OnMouseDown,
// OnMouseDrag, OnMouseUp, OnMouseUpAsButton, OnMouseEnter, OnMouseExit and OnMouseOver
// messages to the objects under the pointer, hit-tested through each camera's GUI layer, a
// 3D raycast and a 2D ray intersection. With the classes it reaches: GUILayer, GUIElement,
// Physics and Physics2D (Physics.h, Physics2D.h).
#include "scripting/engine/ScriptMemberLists.h"
#include "Runtime/Talvex/Bindings/Calls/MouseEventCalls.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/Physics.h"
#include "scripting/engine/Physics2D.h"

namespace KyrelEngine
{
struct GUIElement : Behaviour { TALVEX_MEMBERS_GUIElement TALVEX_OBJECT(GUIElement); };
struct GUILayer : Behaviour { TALVEX_MEMBERS_GUILayer TALVEX_OBJECT(GUILayer); };

// The object hit and the camera that saw it.
struct HitInfo
{
    GameObject* target;
    Camera* camera;
    TALVEX_MEMBERS_HitInfo TALVEX_VALUE_TYPE(HitInfo);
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
// HitInfo.
void HitInfo_SendMessage(HitInfo* self, TalvexString* name);
bool HitInfo_op_Implicit(HitInfo hit);
bool HitInfo_Compare(HitInfo a, HitInfo b);

// Once per frame from the player loop (arguments as 0 or 1).
void SendMouseEvents_DoSendMouseEvents(int32_t skipHitTests, int32_t skipCamerasWithTargetTexture);
void SendMouseEvents_SendEvents(int32_t index, HitInfo hit);
} // namespace KyrelEngine
