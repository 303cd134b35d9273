/*
 * Moves the mascot and keeps its capsule, gravity and animator flags in step with the animation.
 * The animator's state is sampled once per fixed step and compared with name hashes made by the
 * class constructor, so a flag set during a step affects the branch taken in a later one. Jump and
 * rest are each requested by a bool in one state and cleared in the state it leads to. The
 * capsule's original shape, saved by Start, is what resetCollider returns to, so Start has to come
 * before the first step.
 */
#include "game/standard-assets/mascot/MascotControl.h"
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/mascot/MascotNames.h"
#include "scripting/engine/GUIControls.h"
#include "scripting/engine/Graphics.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"

using namespace KyrelEngine;
using namespace StandardAssets;
using namespace MascotNames;

namespace
{
inline constexpr const char* kKeyHelpTitle = "Interaction";
inline constexpr const char* kKeyHelpLines[] = {
    "Up/Down arrows: walk",
    "Left/Right arrows: turn",
    "Space while moving: jump",
    "Space while standing: rest",
    "Left Ctrl held: front view",
    "Left Alt held: jump view",
};

} // namespace

// During a blend the animator still reports the state it is leaving, so the state hash alone
// cannot tell a settled state from one on its way out; callers pair the two tests.
bool MascotControlScriptWithRgidBody::MascotInTransition() { return Required(anim)->IsInTransition(0); }

// The capsule's size and place while the jump clip's curves drive it.
void MascotControlScriptWithRgidBody::MascotFollowJumpCurves()
{
    const float jumpHeight = Required(anim)->GetFloat(Literal<kJumpHeightParameter>());
    const float gravityControl = anim->GetFloat(Literal<kGravityControlParameter>());
    // Needs no matching call here: FixedUpdate turns gravity on again at the start of each step,
    // so it stays off only while this curve is positive in the jump state.
    if (gravityControl > 0.0f)
        Required(rb)->set_useGravity(false);
    Transform* transform = this->transform();
    // The ray starts one unit above the object's position, and hit.distance() counts from there.
    // With nothing below, the capsule keeps its last shape.
    Ray ray{transform->position() + Vector3::up(), -Vector3::up()};
    RaycastHit hit{};
    if (!Physics::Raycast(ray, hit))
        return;
    if (hit.distance() > useCurvesHeight)
    {
        // Shrinking by the curve's value while raising the centre by it lifts the bottom most:
        // height 1.5, centre 0.75 and a curve of 0.4 give height 1.1 and centre 1.15, so the
        // bottom goes from 0 to 0.6 and the top from 1.5 to 1.7.
        Required(col)->set_height(orgColHight - jumpHeight);
        col->set_center(Vector3{0.0f, orgVectColCenter.y + jumpHeight, 0.0f});
    }
    else
    {
        resetCollider();
    }
}

MascotControlStatics* MascotControlScriptWithRgidBody::Statics() { return TalvexStaticsOf<MascotControlStatics, MascotControlScriptWithRgidBody>(); }

void MascotControlScriptWithRgidBody::ctor()
{
    animSpeed = 1.5f;
    lookSmoother = 3.0f;
    useCurves = true;
    useCurvesHeight = 0.5f;
    forwardSpeed = 7.0f;
    backwardSpeed = 2.0f;
    rotateSpeed = 2.0f;
    jumpPower = 3.0f;
}

void MascotControlScriptWithRgidBody::cctor()
{
    MascotControlStatics* statics = Statics();
    // These are full-path names because nameHash() hashes the full path; the short names would
    // match no state.
    statics->idleState = Animator::StringToHash(Literal<kIdleState>());
    statics->locoState = Animator::StringToHash(Literal<kLocomotionState>());
    statics->jumpState = Animator::StringToHash(Literal<kJumpState>());
    statics->restState = Animator::StringToHash(Literal<kRestState>());
}

void MascotControlScriptWithRgidBody::Start()
{
    anim = GetComponent<Animator>();
    col = GetComponent<CapsuleCollider>();
    rb = GetComponent<Rigidbody>();
    cameraObject = GameObject::FindWithTag(Literal<kCameraTag>());
    // Saved before any jump can reshape the capsule.
    orgColHight = Required(col)->height();
    orgVectColCenter = col->center();
}

void MascotControlScriptWithRgidBody::FixedUpdate()
{
    const MascotControlStatics* statics = Statics();
    const float h = Input::GetAxis(Literal<kHorizontalAxis>());
    const float v = Input::GetAxis(Literal<kVerticalAxis>());
    Animator* anim = Required(this->anim);
    anim->SetFloat(Literal<kSpeedParameter>(), v);
    anim->SetFloat(Literal<kDirectionParameter>(), h);
    anim->set_speed(animSpeed);
    currentBaseState = anim->GetCurrentAnimatorStateInfo(0);
    Required(rb)->set_useGravity(true);

    Transform* transform = this->transform();
    // Local forward scaled by the axis, turned to world space. With the default speeds, v = 0.5
    // becomes 3.5 units per second and v = -0.5 becomes 1 unit per second backwards.
    velocity = transform->TransformDirection(Vector3{0.0f, 0.0f, v});
    // Between -0.1 and 0.1 the axis is the speed itself: a slow creep rather than a dead zone.
    if (v > 0.1f)
        velocity = velocity * forwardSpeed;
    else if (v < -0.1f)
        velocity = velocity * backwardSpeed;

    const int32_t state = currentBaseState.nameHash();
    const bool jumpPressed = Input::GetButtonDown(Literal<kJumpButton>());
    // The transition test stops a second push while the blend into the jump still reports
    // locomotion.
    if (jumpPressed && state == statics->locoState && !MascotInTransition())
    {
        // A velocity change ignores mass: the default power adds 3 units per second upwards to a
        // body of any weight.
        rb->AddForce(Vector3::up() * jumpPower, ForceMode_VelocityChange);
        anim->SetBool(Literal<kJumpParameter>(), true);
    }

    transform->set_localPosition(transform->localPosition() + velocity * Time::fixedDeltaTime());
    // Not scaled by the step's length, so changing the fixed step changes the turning rate: 2
    // degrees at 50 steps a second is 100 degrees a second.
    transform->Rotate(0.0f, h * rotateSpeed, 0.0f);

    if (state == statics->locoState)
    {
        // Undoes the shape the jump curves left; with useCurves off the capsule was never changed.
        if (useCurves)
            resetCollider();
    }
    else if (state == statics->jumpState)
    {
        Required(cameraObject)->SendMessage(Literal<kJumpViewMessage>());
        // Outside a blend the jump state is fully reached, so the request has been served and can
        // be cleared.
        if (!MascotInTransition())
        {
            if (useCurves)
                MascotFollowJumpCurves();
            anim->SetBool(Literal<kJumpParameter>(), false);
        }
    }
    else if (state == statics->idleState)
    {
        if (useCurves)
            resetCollider();
        // The same button that jumps in locomotion asks for rest here, with no push on the body.
        if (jumpPressed)
            anim->SetBool(Literal<kRestParameter>(), true);
    }
    else if (state == statics->restState)
    {
        if (!MascotInTransition())
            anim->SetBool(Literal<kRestParameter>(), false);
    }
}

void MascotControlScriptWithRgidBody::resetCollider()
{
    Required(col)->set_height(orgColHight);
    col->set_center(orgVectColCenter);
}

void MascotControlScriptWithRgidBody::OnGUI()
{
    const float width = float(Screen::width());
    GUI::Box(Rect{width - 260.0f, 10.0f, 250.0f, 150.0f}, Literal<kKeyHelpTitle>());
    float y = 30.0f;
    for (const char* line : kKeyHelpLines)
    {
        GUI::Label(Rect{width - 245.0f, y, 250.0f, 30.0f}, line);
        y += 20.0f;
    }
}

#include "MascotControl.talvex.h"
