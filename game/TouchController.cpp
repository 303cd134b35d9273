/*
 * Steers a character controller straight from the first touch or the left mouse button. Update
 * compares the present press position with the one stored on the first pressed frame and turns the
 * offset into movement and rotation, so a finger held away from its start keeps moving the
 * character. Scaling, set by Update after a long still press and cleared by the next press,
 * switches the movement and turns on the label in OnGUI. Start must have filled con before Move or
 * Update uses it.
 */
#include "game/TouchController.h"
#include <cmath>
#include "scripting/engine/ScriptMembers.h"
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

// A touch wins over the mouse; without one, the mouse position serves with its z dropped.
KE::Vector2 Touch_Position()
{
    if (KE::Input::touchCount() > 0)
        return KE::Input::GetTouch(0).m_Position;
    const KE::Vector3 mouse = KE::Input::mousePosition();
    return KE::Vector2{mouse.x, mouse.y};
}

} // namespace

void TouchController::Move(KE::Vector3 motion)
{
    TalvexPtr(con)->Move(motion);
}

void TouchController::Start()
{
    KE::Application::set_targetFrameRate(kTouchFrameRate);
    con = gameObject()->GetComponent<KE::CharacterController>();
}

void TouchController::Update()
{
    if (KE::Input::touchCount() < 1 && !KE::Input::GetMouseButton(0))
    {
        // Released: the walk stops, its mark stays until the next press.
        StartTouch = false;
        return;
    }
    KE::Debug::Log("TouchController: pressed");
    // The first pressed frame merely sets the origin, so nothing moves until the next one.
    if (!StartTouch)
    {
        StartTouch = true;
        Scaling = false;
        StartPos = Touch_Position();
        PressingTime = 0.0f;
        return;
    }
    NowPos = Touch_Position();
    const float dx = NowPos.x - StartPos.x;
    const float dy = NowPos.y - StartPos.y;
    const float dt = KE::Time::deltaTime();
    KE::Transform* transform = TalvexPtr(con)->transform();
    if (Scaling)
    {
        // While walking, the drag's height lifts along up instead of driving forward: 100 pixels
        // give 100 x 0.01 = 1 unit a second.
        Move(transform->up() * (dy * dt * kTouchDrag));
        Move(transform->forward() * (kTouchWalkSpeed * dt));
    }
    else
        Move(transform->forward() * (dy * dt * kTouchDrag));
    transform->Rotate(KE::Vector3{0.0f, dx * dt * kTouchTurn, 0.0f});
    PressingTime += dt;
    if (PressingTime > kTouchWalkAfter && std::fabs(dx) + std::fabs(dy) < kTouchWalkSlack && !Scaling)
    {
        Scaling = true;
        KE::Debug::Log("TouchController: walking");
    }
}

void TouchController::OnGUI()
{
    if (!Scaling)
        return;
    KE::GUISkin* skin = KE::GUI::skin();
    KE::GUIContent* text = KE::GUIContent::Temp("Walking");
    const KE::Rect rect = KE::GUILayoutUtility::GetRect(text, skin->label());
    if (KE::Event::current()->type() == KE::EventType_Repaint)
        skin->label()->Draw(rect, text, false, false, false, false);
}

void playerController::OnControllerColliderHit(KE::ControllerColliderHit* hit)
{
    KE::Debug::Log(TalvexStr("playerController: hit ", hit->gameObject()->name()));
}

#include "TouchController.talvex.h"
