#pragma once
// CharacterMotor: moves a character through its CharacterController from two inputs other
// scripts set each frame (a world move direction and the jump button). It owns the velocity:
// accelerates within separate ground and air limits, applies its own gravity up to a terminal
// speed, slides down slopes steeper than the controller's limit, jumps a base height plus extra
// lift while the button is held, keeps to the ground walking down steps, and rides moving and
// turning platforms. It tells its object's scripts when it falls, lands and jumps. Its settings
// are four serializable records. Every public operation is virtual.
#include "scripting/engine/Animation.h"
#include "scripting/engine/Physics.h"
#include "talvex/TalvexCoroutine.h"

// How a platform's motion carries over into a jump or a fall.
enum MovementTransferOnJump : int32_t
{
    MovementTransferOnJump_None = 0,         // nothing from the platform
    MovementTransferOnJump_InitTransfer = 1, // the platform's velocity at the start, dying out in the air
    MovementTransferOnJump_PermaTransfer = 2, // the platform's velocity until landing
    MovementTransferOnJump_PermaLocked = 3,  // keeps moving with the last platform while airborne
};
TALVEX_DECLARE_ENUM(MovementTransferOnJump);

struct CharacterMotorMovement : TalvexObject
{
    float maxForwardSpeed;
    float maxSidewaysSpeed;
    float maxBackwardsSpeed;
    KyrelEngine::AnimationCurve* slopeSpeedMultiplier; // factor on the top speed by slope angle (degrees, negative downhill)
    float maxGroundAcceleration;
    float maxAirAcceleration;
    float gravity;
    float maxFallSpeed;
    int32_t collisionFlags;            // of the last step's main move
    KyrelEngine::Vector3 velocity;
    KyrelEngine::Vector3 frameVelocity; // platform velocity carried into a jump or fall
    KyrelEngine::Vector3 hitPoint;
    KyrelEngine::Vector3 lastHitPoint;

    void ctor();

    TALVEX_OBJECT(CharacterMotorMovement);
};

struct CharacterMotorJumping : TalvexObject
{
    bool enabled;
    float baseHeight;   // reached by a tap
    float extraHeight;  // gained further while held
    float perpAmount;   // lean of the jump towards the ground normal (0..1)
    float steepPerpAmount;
    bool jumping;
    bool holdingJumpButton;
    float lastStartTime;
    float lastButtonDownTime;
    KyrelEngine::Vector3 jumpDir;

    void ctor();

    TALVEX_OBJECT(CharacterMotorJumping);
};

struct CharacterMotorMovingPlatform : TalvexObject
{
    bool enabled;
    MovementTransferOnJump movementTransfer;
    KyrelEngine::Transform* hitPlatform;
    KyrelEngine::Transform* activePlatform;
    KyrelEngine::Vector3 activeLocalPoint;
    KyrelEngine::Vector3 activeGlobalPoint;
    KyrelEngine::Quaternion activeLocalRotation;
    KyrelEngine::Quaternion activeGlobalRotation;
    KyrelEngine::Matrix4x4 lastMatrix;
    KyrelEngine::Vector3 platformVelocity;
    bool newPlatform;

    void ctor();

    TALVEX_OBJECT(CharacterMotorMovingPlatform);
};

struct CharacterMotorSliding : TalvexObject
{
    bool enabled;
    float slidingSpeed;
    float sidewaysControl;
    float speedControl;

    void ctor();

    TALVEX_OBJECT(CharacterMotorSliding);
};

struct CharacterMotor : KyrelEngine::TalvexBehaviour
{
    bool canControl;
    bool useFixedUpdate;
    KyrelEngine::Vector3 inputMoveDirection;
    bool inputJump;
    CharacterMotorMovement* movement;
    CharacterMotorJumping* jumping;
    CharacterMotorMovingPlatform* movingPlatform;
    CharacterMotorSliding* sliding;
    bool grounded;
    KyrelEngine::Vector3 groundNormal;
    KyrelEngine::Vector3 lastGroundNormal;
    KyrelEngine::Transform* tr;
    KyrelEngine::CharacterController* controller;

    void ctor();
    void Awake();
    void FixedUpdate();
    void Update();
    void OnControllerColliderHit(KyrelEngine::ControllerColliderHit* hit);
    float GetMaxAcceleration(bool grounded);
    float CalculateJumpVerticalSpeed(float targetJumpHeight);
    bool IsJumping();
    bool IsSliding();
    bool IsTouchingCeiling();
    bool IsGrounded();
    bool TooSteep();
    KyrelEngine::Vector3 GetDirection();
    void SetControllable(bool controllable);
    float MaxSpeedInDirection(KyrelEngine::Vector3 desiredMovementDirection);
    void SetVelocity(KyrelEngine::Vector3 velocity);
    // One motor step: input, gravity and jumping, the platform's carry, the move, the new velocity
    // and the ground transitions.
    void UpdateFunction();
    TalvexCoroutine SubtractNewPlatformVelocity();

    TALVEX_OBJECT(CharacterMotor);

private:
    bool MoveWithPlatform();
    KyrelEngine::Vector3 GetDesiredHorizontalVelocity();
    KyrelEngine::Vector3 ApplyInputVelocityChange(KyrelEngine::Vector3 v);
    KyrelEngine::Vector3 ApplyGravityAndJumping(KyrelEngine::Vector3 v);
    KyrelEngine::Vector3 LowerSphereCentre();
};

