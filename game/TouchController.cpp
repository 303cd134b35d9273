#include "game/TouchController.h"
#include <cmath>
#include "scripting/engine/GUIFrame.h"
#include "scripting/engine/GUILayout.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/Physics.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/String.h"

namespace
{
namespace KE = KyrelEngine;

constexpr int32_t kTouchFrameRate = 30;
// A press held this long within this many pixels of its start becomes a walk.
constexpr float kTouchWalkAfter = 0.5f;
constexpr float kTouchWalkSlack = 10.0f;
constexpr float kTouchDrag = 0.01f;
constexpr float kTouchTurn = 0.1f;
// The walk's forward speed: 100 x 0.005, half a unit a second.
constexpr float kTouchWalkSpeed = 100.0f * 0.005f;

KE::Vector2 Touch_Position()
{
    if (KE::Input_get_touchCount() > 0)
        return KE::Input_GetTouch(0).m_Position;
    const KE::Vector3 mouse = KE::Input_get_mousePosition();
    return KE::Vector2{mouse.x, mouse.y};
}

void Touch_Move(TouchController* self, KE::Vector3 motion)
{
    KE::CharacterController_Move(TalvexRef<KE::CharacterController>(self->con).Get(), motion);
}
} // namespace

void TouchController_Start(TouchController* self)
{
    TalvexICall::KyrelEngine_Application::set_targetFrameRate(kTouchFrameRate);
    self->con = KE::GameObject_GetComponent<KE::CharacterController>(KE::Component_get_gameObject(self));
}

void TouchController_Update(TouchController* self)
{
    if (KE::Input_get_touchCount() < 1 && !KE::Input_GetMouseButton(0))
    {
        // Released: the walk stops, its mark stays until the next press.
        self->StartTouch = false;
        return;
    }
    KE::Debug_Log(TalvexStringNew("TouchController: pressed"));
    if (!self->StartTouch)
    {
        self->StartTouch = true;
        self->Scaling = false;
        self->StartPos = Touch_Position();
        self->PressingTime = 0.0f;
        return;
    }
    self->NowPos = Touch_Position();
    const float dx = self->NowPos.x - self->StartPos.x;
    const float dy = self->NowPos.y - self->StartPos.y;
    const float dt = TalvexICall::KyrelEngine_Time::get_deltaTime();
    KE::Transform* transform = KE::Component_get_transform(TalvexRef<KE::CharacterController>(self->con).Get());
    if (self->Scaling)
    {
        Touch_Move(self, KE::Vector3_op_Multiply(KE::Transform_get_up(transform), dy * dt * kTouchDrag));
        Touch_Move(self, KE::Vector3_op_Multiply(KE::Transform_get_forward(transform), kTouchWalkSpeed * dt));
    }
    else
        Touch_Move(self, KE::Vector3_op_Multiply(KE::Transform_get_forward(transform), dy * dt * kTouchDrag));
    KE::Transform_Rotate(transform, KE::Vector3{0.0f, dx * dt * kTouchTurn, 0.0f});
    self->PressingTime += dt;
    if (self->PressingTime > kTouchWalkAfter && std::fabs(dx) + std::fabs(dy) < kTouchWalkSlack && !self->Scaling)
    {
        self->Scaling = true;
        KE::Debug_Log(TalvexStringNew("TouchController: walking"));
    }
}

void TouchController_OnGUI(TouchController* self)
{
    if (!self->Scaling)
        return;
    KE::GUISkin* skin = KE::GUI_get_skin();
    KE::GUIContent* text = KE::GUIContent_Temp(TalvexStringNew("Walking"));
    const KE::Rect rect = KE::GUILayoutUtility_GetRect(text, KE::GUISkin_get_label(skin));
    if (KE::Event_get_type(KE::Event_get_current()) == KE::EventType_Repaint)
        KE::GUIStyle_Draw(KE::GUISkin_get_label(skin), rect, text, false, false, false, false);
}

void playerController_OnControllerColliderHit(playerController*, KE::ControllerColliderHit* hit)
{
    KE::Debug_Log(TalvexString_Concat(TalvexStringNew("playerController: hit "), KE::Object_get_name(KE::ControllerColliderHit_get_gameObject(hit))));
}

TALVEX_CLASS(TouchController, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "TouchController", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(StartTouch, kTalvexFieldPublic);
    TALVEX_FIELD(Scaling, kTalvexFieldPublic);
    TALVEX_FIELD(StartPos, kTalvexFieldPublic);
    TALVEX_FIELD(NowPos, kTalvexFieldPublic);
    TALVEX_FIELD(PressingTime, kTalvexFieldPublic);
    TALVEX_FIELD(con, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_METHOD("Start", TouchController_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", TouchController_Update, kTalvexMethodPrivate);
    TALVEX_METHOD("OnGUI", TouchController_OnGUI, kTalvexMethodPrivate);
}

TALVEX_CLASS(playerController, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "playerController", kTalvexTypeAttrPublic)
{
    TALVEX_METHOD("OnControllerColliderHit", playerController_OnControllerColliderHit, kTalvexMethodPrivate);
}

TALVEX_CLASS(ObjectTapTest, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "ObjectTapTest", kTalvexTypeAttrPublic)
{
}
