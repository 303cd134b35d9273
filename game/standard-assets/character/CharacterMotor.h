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
    TALVEX_NONSERIALIZED int32_t collisionFlags;            // of the last step's main move
    TALVEX_NONSERIALIZED KyrelEngine::Vector3 velocity;
    TALVEX_NONSERIALIZED KyrelEngine::Vector3 frameVelocity; // platform velocity carried into a jump or fall
    TALVEX_NONSERIALIZED KyrelEngine::Vector3 hitPoint;
    TALVEX_NONSERIALIZED KyrelEngine::Vector3 lastHitPoint;

    void ctor();
    TALVEX_MORE;

    TALVEX_SERIALIZABLE;
    TALVEX_OBJECT(CharacterMotorMovement);
};

struct CharacterMotorJumping : TalvexObject
{
    bool enabled;
    float baseHeight;   // reached by a tap
    float extraHeight;  // gained further while held
    float perpAmount;   // lean of the jump towards the ground normal (0..1)
    float steepPerpAmount;
    TALVEX_NONSERIALIZED bool jumping;
    TALVEX_NONSERIALIZED bool holdingJumpButton;
    TALVEX_NONSERIALIZED float lastStartTime;
    TALVEX_NONSERIALIZED float lastButtonDownTime;
    TALVEX_NONSERIALIZED KyrelEngine::Vector3 jumpDir;

    void ctor();
    TALVEX_MORE;

    TALVEX_SERIALIZABLE;
    TALVEX_OBJECT(CharacterMotorJumping);
};

struct CharacterMotorMovingPlatform : TalvexObject
{
    bool enabled;
    MovementTransferOnJump movementTransfer;
    TALVEX_NONSERIALIZED KyrelEngine::Transform* hitPlatform;
    TALVEX_NONSERIALIZED KyrelEngine::Transform* activePlatform;
    TALVEX_NONSERIALIZED KyrelEngine::Vector3 activeLocalPoint;
    TALVEX_NONSERIALIZED KyrelEngine::Vector3 activeGlobalPoint;
    TALVEX_NONSERIALIZED KyrelEngine::Quaternion activeLocalRotation;
    TALVEX_NONSERIALIZED KyrelEngine::Quaternion activeGlobalRotation;
    TALVEX_NONSERIALIZED KyrelEngine::Matrix4x4 lastMatrix;
    TALVEX_NONSERIALIZED KyrelEngine::Vector3 platformVelocity;
    TALVEX_NONSERIALIZED bool newPlatform;

    void ctor();
    TALVEX_MORE;

    TALVEX_SERIALIZABLE;
    TALVEX_OBJECT(CharacterMotorMovingPlatform);
};

struct CharacterMotorSliding : TalvexObject
{
    bool enabled;
    float slidingSpeed;
    float sidewaysControl;
    float speedControl;

    void ctor();
    TALVEX_MORE;

    TALVEX_SERIALIZABLE;
    TALVEX_OBJECT(CharacterMotorSliding);
};

struct CharacterMotor : KyrelEngine::TalvexBehaviour
{
    bool canControl;
    bool useFixedUpdate;
    TALVEX_NONSERIALIZED KyrelEngine::Vector3 inputMoveDirection;
    TALVEX_NONSERIALIZED bool inputJump;
    CharacterMotorMovement* movement;
    CharacterMotorJumping* jumping;
    CharacterMotorMovingPlatform* movingPlatform;
    CharacterMotorSliding* sliding;
    TALVEX_NONSERIALIZED bool grounded;
    TALVEX_NONSERIALIZED KyrelEngine::Vector3 groundNormal;
TALVEX_PRIVATE:
    KyrelEngine::Vector3 lastGroundNormal;
    KyrelEngine::Transform* tr;
    KyrelEngine::CharacterController* controller;

    void ctor();
TALVEX_PUBLIC:
    TALVEX_VIRTUAL void Awake();
    TALVEX_VIRTUAL void FixedUpdate();
    TALVEX_VIRTUAL void Update();
    TALVEX_VIRTUAL void OnControllerColliderHit(KyrelEngine::ControllerColliderHit* hit);
    TALVEX_VIRTUAL float GetMaxAcceleration(bool grounded);
    TALVEX_VIRTUAL float CalculateJumpVerticalSpeed(float targetJumpHeight);
    TALVEX_VIRTUAL bool IsJumping();
    TALVEX_VIRTUAL bool IsSliding();
    TALVEX_VIRTUAL bool IsTouchingCeiling();
    TALVEX_VIRTUAL bool IsGrounded();
    TALVEX_VIRTUAL bool TooSteep();
    TALVEX_VIRTUAL KyrelEngine::Vector3 GetDirection();
    TALVEX_VIRTUAL void SetControllable(bool controllable);
    TALVEX_VIRTUAL float MaxSpeedInDirection(KyrelEngine::Vector3 desiredMovementDirection);
    TALVEX_VIRTUAL void SetVelocity(KyrelEngine::Vector3 velocity);
    TALVEX_MORE;
TALVEX_PRIVATE:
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
