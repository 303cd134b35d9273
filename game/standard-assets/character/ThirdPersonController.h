#pragma once
// ThirdPersonController: a self-contained character script. It reads the movement axes and the
// jump button, moves its CharacterController relative to the main camera with its own gravity
// and jump, turns to face its motion, plays idle, walk, trot, run and jump clips on its legacy
// Animation, and tells its object when a jump starts, peaks and lands. Speed is smoothed towards
// a target and the direction turned towards the input at a fixed rate. The third-person camera
// steers itself by its queries. Every public operation is virtual.
#include "scripting/engine/Animation.h"
#include "scripting/engine/Physics.h"

enum CharacterState : int32_t
{
    CharacterState_Idle = 0,
    CharacterState_Walking = 1,
    CharacterState_Trotting = 2,
    CharacterState_Running = 3,
    CharacterState_Jumping = 4,
};
TALVEX_DECLARE_ENUM(CharacterState);

struct ThirdPersonController : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::AnimationClip* idleAnimation;
    KyrelEngine::AnimationClip* walkAnimation;
    KyrelEngine::AnimationClip* runAnimation;
    KyrelEngine::AnimationClip* jumpPoseAnimation;
    float walkMaxAnimationSpeed;
    float trotMaxAnimationSpeed;
    float runMaxAnimationSpeed;
    float jumpAnimationSpeed;
    float landAnimationSpeed;
TALVEX_PRIVATE:
    KyrelEngine::Animation* _animation;   // null while animations are off
    CharacterState _characterState;
TALVEX_PUBLIC:
    float walkSpeed;
    float trotSpeed;
    float runSpeed;
    float inAirControlAcceleration;
    float jumpHeight;
    float gravity;
    float speedSmoothing;
    float rotateSpeed;       // degrees per second
    float trotAfterSeconds;
    bool canJump;
TALVEX_PRIVATE:
    float jumpRepeatTime;    // least time between the starts of two jumps
    float jumpTimeout;       // how long before landing a press still counts
    float groundedTimeout;
    float lockCameraTimer;   // since the character last started or stopped moving on the ground
    KyrelEngine::Vector3 moveDirection;
    float verticalSpeed;
    float moveSpeed;
    int32_t collisionFlags;
    bool jumping;
    bool jumpingReachedApex;
    bool movingBack;
    bool isMoving;
    float walkTimeStart;
    float lastJumpButtonTime;
    float lastJumpTime;
    float lastJumpStartHeight;
    KyrelEngine::Vector3 inAirVelocity;
    float lastGroundedTime;
    bool isControllable;

    void ctor();
TALVEX_PUBLIC:
    TALVEX_VIRTUAL void Awake();
    TALVEX_VIRTUAL void UpdateSmoothedMovementDirection();
    TALVEX_VIRTUAL void ApplyJumping();
    TALVEX_VIRTUAL void ApplyGravity();
    TALVEX_VIRTUAL float CalculateJumpVerticalSpeed(float targetJumpHeight);
    TALVEX_VIRTUAL void DidJump();
    TALVEX_VIRTUAL void Update();
    TALVEX_VIRTUAL void OnControllerColliderHit(KyrelEngine::ControllerColliderHit*);
    TALVEX_VIRTUAL float GetSpeed();
    TALVEX_VIRTUAL bool IsJumping();
    TALVEX_VIRTUAL bool IsGrounded();
    TALVEX_VIRTUAL KyrelEngine::Vector3 GetDirection();
    TALVEX_VIRTUAL bool IsMovingBackwards();
    TALVEX_VIRTUAL float GetLockCameraTimer();
    TALVEX_VIRTUAL bool IsMoving();
    TALVEX_VIRTUAL bool HasJumpReachedApex();
    TALVEX_VIRTUAL bool IsGroundedWithTimeout();
    TALVEX_VIRTUAL void Reset();
    TALVEX_MORE;

    TALVEX_OBJECT(ThirdPersonController);

private:
    void SendToOwnObject(const char* message);
    KyrelEngine::AnimationState* ClipState(KyrelEngine::AnimationClip* clip);
    void CrossFadeTo(KyrelEngine::AnimationClip* clip);
    void PlayWalkOrRun(KyrelEngine::AnimationClip* clip, float speed, float maxSpeed);
    void Animate(KyrelEngine::CharacterController* controller);
    void AnimationsOff(const char* why);
};
