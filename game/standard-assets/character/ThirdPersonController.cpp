/*
 * Moves and animates a character in one pass per Update: input becomes a heading and a speed,
 * gravity and jumping set the vertical speed, and a single controller move applies their sum.
 * IsGrounded reads the collision flags of the latest move, so the steps before the move see the
 * previous frame's ground and those after it see the new one. A jump starts in ApplyJumping, which
 * sets the speed and sends a message; DidJump receives it and sets the state that gravity,
 * animation and landing depend on.
 */
#include "game/standard-assets/character/ThirdPersonController.h"
#include <algorithm>
#include <cmath>
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/character/StandardAssetNames.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"

using namespace KyrelEngine;
using namespace StandardAssets;
using namespace StandardAssetNames;

namespace
{
constexpr int32_t kKeyLeftShift = 304;
constexpr int32_t kKeyRightShift = 303;
constexpr int32_t kWrapClampForever = 8;

using TpcUpdateSmoothedMovementDirectionCall = TalvexVirtual<ThirdPersonController, "UpdateSmoothedMovementDirection", void()>;
using TpcApplyGravityCall = TalvexVirtual<ThirdPersonController, "ApplyGravity", void()>;
using TpcApplyJumpingCall = TalvexVirtual<ThirdPersonController, "ApplyJumping", void()>;
using TpcCalculateJumpVerticalSpeedCall = TalvexVirtual<ThirdPersonController, "CalculateJumpVerticalSpeed", float(float)>;
using TpcIsGroundedCall = TalvexVirtual<ThirdPersonController, "IsGrounded", bool()>;

// Raw axes skip the engine's own smoothing, since speed and heading are smoothed here.
float VerticalAxis() { return Input::GetAxisRaw(kVerticalAxis); }
float HorizontalAxis() { return Input::GetAxisRaw(kHorizontalAxis); }

} // namespace

// Without a required receiver, a message no script handles is not an error.
void ThirdPersonController::SendToOwnObject(const char* message) { SendMessage(message, DontRequireReceiver); }

// A clip's state in the animation, by the clip's name.
AnimationState* ThirdPersonController::ClipState(AnimationClip* clip) { return _animation->Item(clip->name()); }

void ThirdPersonController::CrossFadeTo(AnimationClip* clip) { _animation->CrossFade(clip->name()); }

void ThirdPersonController::PlayWalkOrRun(AnimationClip* clip, float speed, float maxSpeed)
{
    // The clip plays at the movement speed up to its cap: at 0.4 units per second the rate is 0.4,
    // at 4 with a cap of 1 it is 1.
    ClipState(clip)->set_speed(Mathf::Clamp(speed, 0.0f, maxSpeed));
    CrossFadeTo(clip);
}

void ThirdPersonController::Animate(CharacterController* controller)
{
    // The jumping state lasts until the next grounded movement step picks another, so it is tested
    // before any speed.
    if (_characterState == CharacterState_Jumping)
    {
        AnimationState* state = ClipState(jumpPoseAnimation);
        // Past the apex the same clip runs backwards, so one pose serves both rise and fall.
        state->set_speed(jumpingReachedApex ? -landAnimationSpeed : jumpAnimationSpeed);
        state->set_wrapMode(kWrapClampForever);
        CrossFadeTo(jumpPoseAnimation);
        return;
    }
    const Vector3 velocity = controller->velocity();
    // This is a squared speed: idle plays below about 0.32 units per second.
    if (Vector3::SqrMagnitude(velocity) < 0.1f)
    {
        CrossFadeTo(idleAnimation);
        return;
    }
    const float speed = Vector3::Magnitude(velocity);
    if (_characterState == CharacterState_Running)
        PlayWalkOrRun(runAnimation, speed, runMaxAnimationSpeed);
    else if (_characterState == CharacterState_Trotting)
        PlayWalkOrRun(walkAnimation, speed, trotMaxAnimationSpeed);
    else if (_characterState == CharacterState_Walking)
        PlayWalkOrRun(walkAnimation, speed, walkMaxAnimationSpeed);
}

// Logs why animations are off and turns them off.
void ThirdPersonController::AnimationsOff(const char* why)
{
    _animation = nullptr;
    Debug::Log(why);
}

void ThirdPersonController::ctor()
{
    walkMaxAnimationSpeed = 0.75f;
    trotMaxAnimationSpeed = 1.0f;
    runMaxAnimationSpeed = 1.0f;
    jumpAnimationSpeed = 1.15f;
    landAnimationSpeed = 1.0f;
    walkSpeed = 2.0f;
    trotSpeed = 4.0f;
    runSpeed = 6.0f;
    inAirControlAcceleration = 3.0f;
    jumpHeight = 0.5f;
    gravity = 20.0f;
    speedSmoothing = 10.0f;
    rotateSpeed = 500.0f;
    trotAfterSeconds = 3.0f;
    canJump = true;
    jumpRepeatTime = 0.05f;
    jumpTimeout = 0.15f;
    groundedTimeout = 0.25f;
    // Far enough in the past that no press seems pending at time zero.
    lastJumpButtonTime = -10.0f;
    // Old enough that jumpRepeatTime does not block a jump at time zero.
    lastJumpTime = -1.0f;
    isControllable = true;
}

void ThirdPersonController::Awake()
{
    // The heading starts as the current facing, so there is a direction to face before the first
    // input.
    moveDirection = transform()->TransformDirection(Vector3::forward());
    _animation = GetComponent<Animation>();
    if (!Alive(_animation))
        Debug::Log("The character has no animation component: it moves without animations.");
    if (!Alive(idleAnimation))
        AnimationsOff("No idle animation found. Turning off animations.");
    if (!Alive(walkAnimation))
        AnimationsOff("No walk animation found. Turning off animations.");
    if (!Alive(runAnimation))
        AnimationsOff("No run animation found. Turning off animations.");
    // The jump pose is required only of a character that can jump.
    if (!Alive(jumpPoseAnimation) && canJump)
        AnimationsOff("No jump animation found and the character has canJump set. Turning off animations.");
}

// On the ground this updates heading, speed and gait. In the air those stay as they were at
// take-off, and input only adds to inAirVelocity.
void ThirdPersonController::UpdateSmoothedMovementDirection()
{
    const float dt = DeltaTime();
    const bool grounded = TpcIsGroundedCall::Call(this);
    Transform* camera = Camera::main()->transform();
    Vector3 forward = camera->TransformDirection(Vector3::forward());
    // Dropping the height and normalizing again keeps the camera's pitch from slowing the
    // character.
    forward.y = 0.0f;
    forward = Vector3_Normalize(forward);
    const Vector3 right{forward.z, 0.0f, -forward.x};

    const float v = VerticalAxis();
    const float h = HorizontalAxis();
    movingBack = v < -0.2f;
    const bool wasMoving = isMoving;
    isMoving = std::fabs(h) > 0.1f || std::fabs(v) > 0.1f;
    const Vector3 target = h * right + v * forward;

    if (grounded)
    {
        // The camera waits a moment after each start and stop.
        lockCameraTimer = isMoving != wasMoving ? 0.0f : lockCameraTimer + dt;
        // Without input the old heading stays, so the character coasts to a stop along it. From
        // 1.8 units per second by default (0.9 of walkSpeed), turning is limited to rotateSpeed:
        // 10 degrees in a 0.02 s frame.
        if (target != Vector3::zero())
        {
            // A slow character snaps to the input; a fast one turns towards it.
            if (moveSpeed < walkSpeed * 0.9f)
                moveDirection = Vector3_Normalize(target);
            else
                moveDirection = Vector3_Normalize(Vector3::RotateTowards(moveDirection, target, rotateSpeed * kDegreesToRadians * dt, 1000.0f));
        }
        // Diagonal keys give a length of 1.41; the clamp keeps them no faster than one key.
        float targetSpeed = std::min(Vector3::Magnitude(target), 1.0f);
        _characterState = CharacterState_Idle;
        if (Input::GetKey(kKeyLeftShift) || Input::GetKey(kKeyRightShift))
        {
            targetSpeed *= runSpeed;
            _characterState = CharacterState_Running;
        }
        else if (Now() - trotAfterSeconds > walkTimeStart)
        {
            // walkTimeStart stands still once the speed passes 0.3 of walkSpeed, so the trot
            // begins trotAfterSeconds after setting off. Time spent running counts too.
            targetSpeed *= trotSpeed;
            _characterState = CharacterState_Trotting;
        }
        else
        {
            targetSpeed *= walkSpeed;
            _characterState = CharacterState_Walking;
        }
        // Covers a fraction of the gap each frame: at 0.02 s and a smoothing of 10 it is 0.2, so
        // from 0 towards 2 the speed goes 0.4, then 0.72.
        moveSpeed = Mathf::Lerp(moveSpeed, targetSpeed, speedSmoothing * dt);
        // Slowing down restarts the trot timer.
        if (moveSpeed < walkSpeed * 0.3f)
            walkTimeStart = Now();
    }
    else
    {
        if (jumping)
            lockCameraTimer = 0.0f;
        // Air control builds up frame by frame without a cap and is cleared on landing.
        if (isMoving)
            inAirVelocity += Vector3_Normalize(target) * dt * inAirControlAcceleration;
    }
}

void ThirdPersonController::ApplyJumping()
{
    if (lastJumpTime + jumpRepeatTime > Now())
        return;
    // The press is remembered for jumpTimeout rather than tested this frame, so one made just
    // before touching down still jumps.
    if (TpcIsGroundedCall::Call(this) && canJump && Now() < lastJumpButtonTime + jumpTimeout)
    {
        verticalSpeed = TpcCalculateJumpVerticalSpeedCall::Call(this, jumpHeight);
        SendToOwnObject(kDidJumpMessage);
    }
}

void ThirdPersonController::ApplyGravity()
{
    if (!isControllable)
        return;
    // Tests the speed left by the previous frame. The flag is set before the message, so the apex
    // is reported once per jump.
    if (jumping && !jumpingReachedApex && verticalSpeed <= 0.0f)
    {
        jumpingReachedApex = true;
        SendToOwnObject(kJumpApexMessage);
    }
    if (TpcIsGroundedCall::Call(this))
        verticalSpeed = 0.0f;
    else
        verticalSpeed -= gravity * DeltaTime();
}

float ThirdPersonController::CalculateJumpVerticalSpeed(float targetJumpHeight)
{
    // The launch speed whose rise gravity uses up at the target height: 0.5 high under gravity 20
    // gives the root of 20, about 4.47.
    return std::sqrt(2.0f * targetJumpHeight * gravity);
}

void ThirdPersonController::DidJump()
{
    jumping = true;
    jumpingReachedApex = false;
    lastJumpTime = Now();
    lastJumpStartHeight = transform()->position().y;
    // Uses up the press, so that it cannot start a second jump.
    lastJumpButtonTime = -10.0f;
    _characterState = CharacterState_Jumping;
}

void ThirdPersonController::Update()
{
    // Must come before any input is read: it zeroes axes and buttons for the rest of the frame,
    // for other scripts as well.
    if (!isControllable)
        Input::ResetInputAxes();
    if (Input::GetButtonDown(kJumpButton))
        lastJumpButtonTime = Now();
    TpcUpdateSmoothedMovementDirectionCall::Call(this);
    // Gravity comes before jumping because it zeroes the vertical speed on the ground; the other
    // way round it would wipe out a new jump.
    TpcApplyGravityCall::Call(this);
    TpcApplyJumpingCall::Call(this);

    // The parts are speeds; the frame time turns their sum into this frame's displacement.
    const Vector3 movement = (moveDirection * moveSpeed + Vector3{0.0f, verticalSpeed, 0.0f} + inAirVelocity) * DeltaTime();
    CharacterController* controller = GetComponent<CharacterController>();
    collisionFlags = controller->Move(movement);

    // Runs after the move because it reads the controller's resulting velocity.
    if (Alive(_animation))
        Animate(controller);

    Transform* transform = this->transform();
    if (TpcIsGroundedCall::Call(this))
    {
        transform->set_rotation(Quaternion::LookRotation(moveDirection));
    }
    else
    {
        const Vector3 flat{movement.x, 0.0f, movement.z};
        // This is a squared distance per frame, about 0.03 units. Below it the facing stays, as a
        // nearly vertical path gives no useful direction.
        if (Vector3::SqrMagnitude(flat) > 0.001f)
            transform->set_rotation(Quaternion::LookRotation(flat));
    }

    if (TpcIsGroundedCall::Call(this))
    {
        lastGroundedTime = Now();
        inAirVelocity = Vector3::zero();
        if (jumping)
        {
            // Cleared before the message, so a receiver that asks IsJumping already gets false.
            // Landing after a fall without a jump sends nothing.
            jumping = false;
            SendToOwnObject(kDidLandMessage);
        }
    }
}

void ThirdPersonController::OnControllerColliderHit(ControllerColliderHit*) {}

float ThirdPersonController::GetSpeed() { return moveSpeed; }
bool ThirdPersonController::IsJumping() { return jumping; }
bool ThirdPersonController::IsGrounded() { return (collisionFlags & CollisionFlags_CollidedBelow) != 0; }
Vector3 ThirdPersonController::GetDirection() { return moveDirection; }
bool ThirdPersonController::IsMovingBackwards() { return movingBack; }
float ThirdPersonController::GetLockCameraTimer() { return lockCameraTimer; }
// Reads the axes afresh and needs a combined deflection above 0.5, which is stricter than the
// isMoving field's 0.1 on either axis.
bool ThirdPersonController::IsMoving() { return std::fabs(VerticalAxis()) + std::fabs(HorizontalAxis()) > 0.5f; }
bool ThirdPersonController::HasJumpReachedApex() { return jumpingReachedApex; }
// Stays true for groundedTimeout after the last grounded frame, which bridges short losses of
// contact.
bool ThirdPersonController::IsGroundedWithTimeout() { return lastGroundedTime + groundedTimeout > Now(); }
void ThirdPersonController::Reset() { gameObject()->set_tag(kPlayerTag); }

#include "ThirdPersonController.talvex.h"

TALVEX_MORE_OF(ThirdPersonController)
{
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<ThirdPersonController>, kTalvexMethodPublic);
}
