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
    KyrelEngine::Animation* _animation;   // null while animations are off
    CharacterState _characterState;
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
    void Awake();
    void UpdateSmoothedMovementDirection();
    void ApplyJumping();
    void ApplyGravity();
    float CalculateJumpVerticalSpeed(float targetJumpHeight);
    void DidJump();
    void Update();
    float GetSpeed();
    bool IsJumping();
    bool IsGrounded();
    KyrelEngine::Vector3 GetDirection();
    bool IsMovingBackwards();
    float GetLockCameraTimer();
    bool IsMoving();
    bool HasJumpReachedApex();
    bool IsGroundedWithTimeout();
    void Reset();

    TALVEX_OBJECT(ThirdPersonController);

private:
    void SendToOwnObject(const char* message);
    KyrelEngine::AnimationState* ClipState(KyrelEngine::AnimationClip* clip);
    void CrossFadeTo(KyrelEngine::AnimationClip* clip);
    void PlayWalkOrRun(KyrelEngine::AnimationClip* clip, float speed, float maxSpeed);
    void Animate(KyrelEngine::CharacterController* controller);
    void AnimationsOff(const char* why);
    void OnControllerColliderHit(KyrelEngine::ControllerColliderHit*);
};

