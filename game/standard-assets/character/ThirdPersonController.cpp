#include "game/standard-assets/character/ThirdPersonController.h"
#include <algorithm>
#include <cmath>
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/character/StandardAssetNames.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"

using namespace KyrelEngine;
using namespace StandardAssets;
using namespace StandardAssetNames;

namespace
{
constexpr int32_t kKeyLeftShift = 304;
constexpr int32_t kKeyRightShift = 303;
constexpr int32_t kWrapClampForever = 8;

using TpcUpdateSmoothedMovementDirectionCall = TalvexVirtualCall<ThirdPersonController, "UpdateSmoothedMovementDirection", void(ThirdPersonController*)>;
using TpcApplyGravityCall = TalvexVirtualCall<ThirdPersonController, "ApplyGravity", void(ThirdPersonController*)>;
using TpcApplyJumpingCall = TalvexVirtualCall<ThirdPersonController, "ApplyJumping", void(ThirdPersonController*)>;
using TpcCalculateJumpVerticalSpeedCall = TalvexVirtualCall<ThirdPersonController, "CalculateJumpVerticalSpeed", float(ThirdPersonController*, float)>;
using TpcIsGroundedCall = TalvexVirtualCall<ThirdPersonController, "IsGrounded", bool(ThirdPersonController*)>;

float VerticalAxis() { return Input_GetAxisRaw(Text(kVerticalAxis)); }
float HorizontalAxis() { return Input_GetAxisRaw(Text(kHorizontalAxis)); }

void SendToOwnObject(ThirdPersonController* self, const char* message) { Component_SendMessage(self, Text(message), DontRequireReceiver); }

// A clip's state in the animation, by the clip's name.
AnimationState* ClipState(ThirdPersonController* self, AnimationClip* clip) { return Animation_get_Item(self->_animation, Object_get_name(clip)); }
void CrossFadeTo(ThirdPersonController* self, AnimationClip* clip) { Animation_CrossFade(self->_animation, Object_get_name(clip)); }

void PlayWalkOrRun(ThirdPersonController* self, AnimationClip* clip, float speed, float maxSpeed)
{
    AnimationState_set_speed(ClipState(self, clip), Mathf_Clamp(speed, 0.0f, maxSpeed));
    CrossFadeTo(self, clip);
}

void Animate(ThirdPersonController* self, CharacterController* controller)
{
    if (self->_characterState == CharacterState_Jumping)
    {
        AnimationState* state = ClipState(self, self->jumpPoseAnimation);
        AnimationState_set_speed(state, self->jumpingReachedApex ? -self->landAnimationSpeed : self->jumpAnimationSpeed);
        AnimationState_set_wrapMode(state, kWrapClampForever);
        CrossFadeTo(self, self->jumpPoseAnimation);
        return;
    }
    const Vector3 velocity = CharacterController_get_velocity(controller);
    if (Vector3_SqrMagnitude(velocity) < 0.1f)
    {
        CrossFadeTo(self, self->idleAnimation);
        return;
    }
    const float speed = Vector3_Magnitude(velocity);
    if (self->_characterState == CharacterState_Running)
        PlayWalkOrRun(self, self->runAnimation, speed, self->runMaxAnimationSpeed);
    else if (self->_characterState == CharacterState_Trotting)
        PlayWalkOrRun(self, self->walkAnimation, speed, self->trotMaxAnimationSpeed);
    else if (self->_characterState == CharacterState_Walking)
        PlayWalkOrRun(self, self->walkAnimation, speed, self->walkMaxAnimationSpeed);
}

// Logs why animations are off and turns them off.
void AnimationsOff(ThirdPersonController* self, const char* why)
{
    self->_animation = nullptr;
    Debug_Log(Text(why));
}
} // namespace

void ThirdPersonController_ctor(ThirdPersonController* self)
{
    self->walkMaxAnimationSpeed = 0.75f;
    self->trotMaxAnimationSpeed = 1.0f;
    self->runMaxAnimationSpeed = 1.0f;
    self->jumpAnimationSpeed = 1.15f;
    self->landAnimationSpeed = 1.0f;
    self->walkSpeed = 2.0f;
    self->trotSpeed = 4.0f;
    self->runSpeed = 6.0f;
    self->inAirControlAcceleration = 3.0f;
    self->jumpHeight = 0.5f;
    self->gravity = 20.0f;
    self->speedSmoothing = 10.0f;
    self->rotateSpeed = 500.0f;
    self->trotAfterSeconds = 3.0f;
    self->canJump = true;
    self->jumpRepeatTime = 0.05f;
    self->jumpTimeout = 0.15f;
    self->groundedTimeout = 0.25f;
    self->lastJumpButtonTime = -10.0f;
    self->lastJumpTime = -1.0f;
    self->isControllable = true;
}

void ThirdPersonController_Awake(ThirdPersonController* self)
{
    self->moveDirection = Transform_TransformDirection(Component_get_transform(self), Vector3_get_forward());
    self->_animation = TalvexCast<Animation>(Component_GetComponent(self, TypeOf<Animation>()));
    if (!Object_op_Implicit(self->_animation))
        Debug_Log(Text("The character has no animation component: it moves without animations."));
    if (!Object_op_Implicit(self->idleAnimation))
        AnimationsOff(self, "No idle animation found. Turning off animations.");
    if (!Object_op_Implicit(self->walkAnimation))
        AnimationsOff(self, "No walk animation found. Turning off animations.");
    if (!Object_op_Implicit(self->runAnimation))
        AnimationsOff(self, "No run animation found. Turning off animations.");
    if (!Object_op_Implicit(self->jumpPoseAnimation) && self->canJump)
        AnimationsOff(self, "No jump animation found and the character has canJump set. Turning off animations.");
}

void ThirdPersonController_UpdateSmoothedMovementDirection(ThirdPersonController* self)
{
    const float dt = DeltaTime();
    const bool grounded = TpcIsGroundedCall::Call(self);
    Transform* camera = Component_get_transform(Required(Camera_get_main()));
    Vector3 forward = Transform_TransformDirection(camera, Vector3_get_forward());
    forward.y = 0.0f;
    forward = Vector3_Normalize(forward);
    const Vector3 right{forward.z, 0.0f, -forward.x};

    const float v = VerticalAxis();
    const float h = HorizontalAxis();
    self->movingBack = v < -0.2f;
    const bool wasMoving = self->isMoving;
    self->isMoving = std::fabs(h) > 0.1f || std::fabs(v) > 0.1f;
    const Vector3 target = h * right + v * forward;

    if (grounded)
    {
        // The camera waits a moment after each start and stop.
        self->lockCameraTimer = self->isMoving != wasMoving ? 0.0f : self->lockCameraTimer + dt;
        if (target != Vector3_get_zero())
        {
            // A slow character snaps to the input; a fast one turns towards it.
            if (self->moveSpeed < self->walkSpeed * 0.9f)
                self->moveDirection = Vector3_Normalize(target);
            else
                self->moveDirection = Vector3_Normalize(Vector3_RotateTowards(self->moveDirection, target, self->rotateSpeed * kDegreesToRadians * dt, 1000.0f));
        }
        float targetSpeed = std::min(Vector3_Magnitude(target), 1.0f);
        self->_characterState = CharacterState_Idle;
        if (Input_GetKey(kKeyLeftShift) || Input_GetKey(kKeyRightShift))
        {
            targetSpeed *= self->runSpeed;
            self->_characterState = CharacterState_Running;
        }
        else if (Now() - self->trotAfterSeconds > self->walkTimeStart)
        {
            targetSpeed *= self->trotSpeed;
            self->_characterState = CharacterState_Trotting;
        }
        else
        {
            targetSpeed *= self->walkSpeed;
            self->_characterState = CharacterState_Walking;
        }
        self->moveSpeed = Mathf_Lerp(self->moveSpeed, targetSpeed, self->speedSmoothing * dt);
        // Slowing down restarts the trot timer.
        if (self->moveSpeed < self->walkSpeed * 0.3f)
            self->walkTimeStart = Now();
    }
    else
    {
        if (self->jumping)
            self->lockCameraTimer = 0.0f;
        if (self->isMoving)
            self->inAirVelocity += Vector3_Normalize(target) * dt * self->inAirControlAcceleration;
    }
}

void ThirdPersonController_ApplyJumping(ThirdPersonController* self)
{
    if (self->lastJumpTime + self->jumpRepeatTime > Now())
        return;
    if (TpcIsGroundedCall::Call(self) && self->canJump && Now() < self->lastJumpButtonTime + self->jumpTimeout)
    {
        self->verticalSpeed = TpcCalculateJumpVerticalSpeedCall::Call(self, self->jumpHeight);
        SendToOwnObject(self, kDidJumpMessage);
    }
}

void ThirdPersonController_ApplyGravity(ThirdPersonController* self)
{
    if (!self->isControllable)
        return;
    if (self->jumping && !self->jumpingReachedApex && self->verticalSpeed <= 0.0f)
    {
        self->jumpingReachedApex = true;
        SendToOwnObject(self, kJumpApexMessage);
    }
    if (TpcIsGroundedCall::Call(self))
        self->verticalSpeed = 0.0f;
    else
        self->verticalSpeed -= self->gravity * DeltaTime();
}

float ThirdPersonController_CalculateJumpVerticalSpeed(ThirdPersonController* self, float targetJumpHeight)
{
    return std::sqrt(2.0f * targetJumpHeight * self->gravity);
}

void ThirdPersonController_DidJump(ThirdPersonController* self)
{
    self->jumping = true;
    self->jumpingReachedApex = false;
    self->lastJumpTime = Now();
    self->lastJumpStartHeight = Transform_get_position(Component_get_transform(self)).y;
    self->lastJumpButtonTime = -10.0f;
    self->_characterState = CharacterState_Jumping;
}

void ThirdPersonController_Update(ThirdPersonController* self)
{
    if (!self->isControllable)
        Input_ResetInputAxes();
    if (Input_GetButtonDown(Text(kJumpButton)))
        self->lastJumpButtonTime = Now();
    TpcUpdateSmoothedMovementDirectionCall::Call(self);
    TpcApplyGravityCall::Call(self);
    TpcApplyJumpingCall::Call(self);

    const Vector3 movement = (self->moveDirection * self->moveSpeed + Vector3{0.0f, self->verticalSpeed, 0.0f} + self->inAirVelocity) * DeltaTime();
    CharacterController* controller = TalvexCast<CharacterController>(Component_GetComponent(self, TypeOf<CharacterController>()));
    self->collisionFlags = CharacterController_Move(controller, movement);

    if (Object_op_Implicit(self->_animation))
        Animate(self, controller);

    Transform* transform = Component_get_transform(self);
    if (TpcIsGroundedCall::Call(self))
    {
        Transform_set_rotation(transform, Quaternion_LookRotation(self->moveDirection));
    }
    else
    {
        const Vector3 flat{movement.x, 0.0f, movement.z};
        if (Vector3_SqrMagnitude(flat) > 0.001f)
            Transform_set_rotation(transform, Quaternion_LookRotation(flat));
    }

    if (TpcIsGroundedCall::Call(self))
    {
        self->lastGroundedTime = Now();
        self->inAirVelocity = Vector3_get_zero();
        if (self->jumping)
        {
            self->jumping = false;
            SendToOwnObject(self, kDidLandMessage);
        }
    }
}

void ThirdPersonController_OnControllerColliderHit(ThirdPersonController*, ControllerColliderHit*) {}

float ThirdPersonController_GetSpeed(ThirdPersonController* self) { return self->moveSpeed; }
bool ThirdPersonController_IsJumping(ThirdPersonController* self) { return self->jumping; }
bool ThirdPersonController_IsGrounded(ThirdPersonController* self) { return (self->collisionFlags & CollisionFlags_CollidedBelow) != 0; }
Vector3 ThirdPersonController_GetDirection(ThirdPersonController* self) { return self->moveDirection; }
bool ThirdPersonController_IsMovingBackwards(ThirdPersonController* self) { return self->movingBack; }
float ThirdPersonController_GetLockCameraTimer(ThirdPersonController* self) { return self->lockCameraTimer; }
bool ThirdPersonController_IsMoving(ThirdPersonController*) { return std::fabs(VerticalAxis()) + std::fabs(HorizontalAxis()) > 0.5f; }
bool ThirdPersonController_HasJumpReachedApex(ThirdPersonController* self) { return self->jumpingReachedApex; }
bool ThirdPersonController_IsGroundedWithTimeout(ThirdPersonController* self) { return self->lastGroundedTime + self->groundedTimeout > Now(); }
void ThirdPersonController_Reset(ThirdPersonController* self) { GameObject_set_tag(Component_get_gameObject(self), Text(kPlayerTag)); }

TALVEX_ENUM_CLASS(CharacterState, KYREL_SCRIPT_IMAGE, "", "CharacterState")

TALVEX_CLASS(ThirdPersonController, TalvexBehaviour, KYREL_SCRIPT_IMAGE, "", "ThirdPersonController", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(idleAnimation, kTalvexFieldPublic);
    TALVEX_FIELD(walkAnimation, kTalvexFieldPublic);
    TALVEX_FIELD(runAnimation, kTalvexFieldPublic);
    TALVEX_FIELD(jumpPoseAnimation, kTalvexFieldPublic);
    TALVEX_FIELD(walkMaxAnimationSpeed, kTalvexFieldPublic);
    TALVEX_FIELD(trotMaxAnimationSpeed, kTalvexFieldPublic);
    TALVEX_FIELD(runMaxAnimationSpeed, kTalvexFieldPublic);
    TALVEX_FIELD(jumpAnimationSpeed, kTalvexFieldPublic);
    TALVEX_FIELD(landAnimationSpeed, kTalvexFieldPublic);
    TALVEX_FIELD(_animation, kTalvexFieldPrivate);
    TALVEX_FIELD(_characterState, kTalvexFieldPrivate);
    TALVEX_FIELD(walkSpeed, kTalvexFieldPublic);
    TALVEX_FIELD(trotSpeed, kTalvexFieldPublic);
    TALVEX_FIELD(runSpeed, kTalvexFieldPublic);
    TALVEX_FIELD(inAirControlAcceleration, kTalvexFieldPublic);
    TALVEX_FIELD(jumpHeight, kTalvexFieldPublic);
    TALVEX_FIELD(gravity, kTalvexFieldPublic);
    TALVEX_FIELD(speedSmoothing, kTalvexFieldPublic);
    TALVEX_FIELD(rotateSpeed, kTalvexFieldPublic);
    TALVEX_FIELD(trotAfterSeconds, kTalvexFieldPublic);
    TALVEX_FIELD(canJump, kTalvexFieldPublic);
    TALVEX_FIELD(jumpRepeatTime, kTalvexFieldPrivate);
    TALVEX_FIELD(jumpTimeout, kTalvexFieldPrivate);
    TALVEX_FIELD(groundedTimeout, kTalvexFieldPrivate);
    TALVEX_FIELD(lockCameraTimer, kTalvexFieldPrivate);
    TALVEX_FIELD(moveDirection, kTalvexFieldPrivate);
    TALVEX_FIELD(verticalSpeed, kTalvexFieldPrivate);
    TALVEX_FIELD(moveSpeed, kTalvexFieldPrivate);
    TALVEX_FIELD(collisionFlags, kTalvexFieldPrivate);
    TALVEX_FIELD(jumping, kTalvexFieldPrivate);
    TALVEX_FIELD(jumpingReachedApex, kTalvexFieldPrivate);
    TALVEX_FIELD(movingBack, kTalvexFieldPrivate);
    TALVEX_FIELD(isMoving, kTalvexFieldPrivate);
    TALVEX_FIELD(walkTimeStart, kTalvexFieldPrivate);
    TALVEX_FIELD(lastJumpButtonTime, kTalvexFieldPrivate);
    TALVEX_FIELD(lastJumpTime, kTalvexFieldPrivate);
    TALVEX_FIELD(lastJumpStartHeight, kTalvexFieldPrivate);
    TALVEX_FIELD(inAirVelocity, kTalvexFieldPrivate);
    TALVEX_FIELD(lastGroundedTime, kTalvexFieldPrivate);
    TALVEX_FIELD(isControllable, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(ThirdPersonController_ctor);
    TALVEX_VIRTUAL_METHOD("Awake", ThirdPersonController_Awake, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("UpdateSmoothedMovementDirection", ThirdPersonController_UpdateSmoothedMovementDirection, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ApplyJumping", ThirdPersonController_ApplyJumping, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ApplyGravity", ThirdPersonController_ApplyGravity, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("CalculateJumpVerticalSpeed", ThirdPersonController_CalculateJumpVerticalSpeed, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("DidJump", ThirdPersonController_DidJump, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Update", ThirdPersonController_Update, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnControllerColliderHit", ThirdPersonController_OnControllerColliderHit, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("GetSpeed", ThirdPersonController_GetSpeed, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("IsJumping", ThirdPersonController_IsJumping, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("IsGrounded", ThirdPersonController_IsGrounded, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("GetDirection", ThirdPersonController_GetDirection, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("IsMovingBackwards", ThirdPersonController_IsMovingBackwards, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("GetLockCameraTimer", ThirdPersonController_GetLockCameraTimer, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("IsMoving", ThirdPersonController_IsMoving, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("HasJumpReachedApex", ThirdPersonController_HasJumpReachedApex, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("IsGroundedWithTimeout", ThirdPersonController_IsGroundedWithTimeout, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Reset", ThirdPersonController_Reset, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<ThirdPersonController>, kTalvexMethodPublic);
}
