#include "game/standard-assets/character/CharacterMotor.h"
#include <algorithm>
#include <cmath>
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/character/StandardAssetNames.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"

using namespace KyrelEngine;
using namespace StandardAssets;
using namespace StandardAssetNames;

namespace
{
// A press this long before touching down still jumps on landing.
constexpr float kJumpPressWindow = 0.2f;
constexpr float kNoPress = -100.0f;

// The motor's calls of its replaceable operations go through the virtual table.
using GetMaxAccelerationCall = TalvexVirtualCall<CharacterMotor, "GetMaxAcceleration", float(CharacterMotor*, bool)>;
using CalculateJumpVerticalSpeedCall = TalvexVirtualCall<CharacterMotor, "CalculateJumpVerticalSpeed", float(CharacterMotor*, float)>;
using TooSteepCall = TalvexVirtualCall<CharacterMotor, "TooSteep", bool(CharacterMotor*)>;
using MaxSpeedInDirectionCall = TalvexVirtualCall<CharacterMotor, "MaxSpeedInDirection", float(CharacterMotor*, Vector3)>;


bool CarriesPlatformVelocity(CharacterMotorMovingPlatform& platform)
{
    return platform.enabled && (platform.movementTransfer == MovementTransferOnJump_InitTransfer ||
                                platform.movementTransfer == MovementTransferOnJump_PermaTransfer);
}

bool MoveWithPlatform(CharacterMotor* self)
{
    CharacterMotorMovingPlatform& platform = Checked(self->movingPlatform);
    return platform.enabled && (self->grounded || platform.movementTransfer == MovementTransferOnJump_PermaLocked) &&
           Object_op_Inequality(platform.activePlatform, nullptr);
}

Vector3 AdjustGroundVelocityToNormal(Vector3 hVelocity, Vector3 groundNormal)
{
    const Vector3 sideways = Vector3_Cross(Vector3_get_up(), hVelocity);
    return Vector3_Normalize(Vector3_Cross(sideways, groundNormal)) * Vector3_Magnitude(hVelocity);
}

Vector3 GetDesiredHorizontalVelocity(CharacterMotor* self)
{
    CharacterMotorMovement& movement = Checked(self->movement);
    const Vector3 local = Transform_InverseTransformDirection(self->tr, self->inputMoveDirection);
    float speed = MaxSpeedInDirectionCall::Call(self, local);
    if (self->grounded)
    {
        const float slopeAngle = std::asin(Vector3_Normalize(movement.velocity).y) * kRadiansToDegrees;
        speed *= AnimationCurve_Evaluate(movement.slopeSpeedMultiplier, slopeAngle);
    }
    return Transform_TransformDirection(self->tr, local * speed);
}

Vector3 ApplyInputVelocityChange(CharacterMotor* self, Vector3 v)
{
    CharacterMotorSliding& sliding = Checked(self->sliding);
    CharacterMotorMovingPlatform& platform = Checked(self->movingPlatform);
    if (!self->canControl)
        self->inputMoveDirection = Vector3_get_zero();
    Vector3 desired;
    if (self->grounded && TooSteepCall::Call(self))
    {
        // Downhill, steered a little along and across the slide by the input.
        desired = Vector3_Normalize(Vector3{self->groundNormal.x, 0.0f, self->groundNormal.z});
        const Vector3 along = Vector3_Project(self->inputMoveDirection, desired);
        desired = (desired + along * sliding.speedControl + (self->inputMoveDirection - along) * sliding.sidewaysControl) * sliding.slidingSpeed;
    }
    else
    {
        desired = GetDesiredHorizontalVelocity(self);
    }
    if (platform.enabled && platform.movementTransfer == MovementTransferOnJump_PermaTransfer)
    {
        desired += Checked(self->movement).frameVelocity;
        desired.y = 0.0f;
    }
    if (self->grounded)
        desired = AdjustGroundVelocityToNormal(desired, self->groundNormal);
    else
        v.y = 0.0f;
    const float maxChange = GetMaxAccelerationCall::Call(self, self->grounded) * DeltaTime();
    Vector3 change = desired - v;
    if (Vector3_SqrMagnitude(change) > maxChange * maxChange)
        change = Vector3_Normalize(change) * maxChange;
    if (self->grounded || self->canControl)
        v += change;
    if (self->grounded)
        v.y = std::min(v.y, 0.0f);
    return v;
}

Vector3 ApplyGravityAndJumping(CharacterMotor* self, Vector3 v)
{
    CharacterMotorMovement& movement = Checked(self->movement);
    CharacterMotorJumping& jumping = Checked(self->jumping);
    const float now = Now();
    const float dt = DeltaTime();
    if (!self->inputJump || !self->canControl)
    {
        jumping.holdingJumpButton = false;
        jumping.lastButtonDownTime = kNoPress;
    }
    if (self->inputJump && jumping.lastButtonDownTime < 0.0f && self->canControl)
        jumping.lastButtonDownTime = now;

    if (self->grounded)
    {
        v.y = std::min(0.0f, v.y) - movement.gravity * dt;
    }
    else
    {
        v.y = movement.velocity.y - movement.gravity * dt;
        // While held, gravity is cancelled along the jump for the extra lift's time.
        if (jumping.jumping && jumping.holdingJumpButton &&
            now < jumping.lastStartTime + jumping.extraHeight / CalculateJumpVerticalSpeedCall::Call(self, jumping.baseHeight))
            v += jumping.jumpDir * movement.gravity * dt;
        v.y = std::max(v.y, -movement.maxFallSpeed);
    }

    if (self->grounded)
    {
        if (jumping.enabled && self->canControl && now - jumping.lastButtonDownTime < kJumpPressWindow)
        {
            self->grounded = false;
            jumping.jumping = true;
            jumping.lastStartTime = now;
            jumping.lastButtonDownTime = kNoPress;
            jumping.holdingJumpButton = true;
            jumping.jumpDir = Vector3_Slerp(Vector3_get_up(), self->groundNormal, TooSteepCall::Call(self) ? jumping.steepPerpAmount : jumping.perpAmount);
            v.y = 0.0f;
            v += jumping.jumpDir * CalculateJumpVerticalSpeedCall::Call(self, jumping.baseHeight);
            CharacterMotorMovingPlatform& platform = Checked(self->movingPlatform);
            if (CarriesPlatformVelocity(platform))
            {
                movement.frameVelocity = platform.platformVelocity;
                v += platform.platformVelocity;
            }
            Component_SendMessage(self, Text(kJumpMessage), DontRequireReceiver);
        }
        else
        {
            jumping.holdingJumpButton = false;
        }
    }
    return v;
}

// The centre of the capsule's lower sphere.
Vector3 LowerSphereCentre(CharacterMotor* self)
{
    const float up = CharacterController_get_center(self->controller).y - CharacterController_get_height(self->controller) * 0.5f +
                     CharacterController_get_radius(self->controller);
    return Transform_get_position(self->tr) + Vector3_get_up() * up;
}
} // namespace

void CharacterMotor_UpdateFunction(CharacterMotor* self)
{
    const float dt = DeltaTime();
    // A step without time (time scale 0 outside the fixed step) would divide by zero below and
    // leave the velocity NaN for good: it moves nothing and keeps the velocity.
    if (!(dt > 0.0f))
        return;
    CharacterMotorMovement& movement = Checked(self->movement);
    CharacterMotorMovingPlatform& platform = Checked(self->movingPlatform);
    Vector3 v = movement.velocity;
    v = ApplyInputVelocityChange(self, v);
    v = ApplyGravityAndJumping(self, v);

    if (MoveWithPlatform(self))
    {
        const Vector3 newGlobalPoint = Transform_TransformPoint(platform.activePlatform, platform.activeLocalPoint);
        const Vector3 moveDistance = newGlobalPoint - platform.activeGlobalPoint;
        if (moveDistance != Vector3_get_zero())
            CharacterController_Move(self->controller, moveDistance);
        // Only the platform's turn about the vertical axis is followed.
        Quaternion rotationDiff = Transform_get_rotation(platform.activePlatform) * platform.activeLocalRotation *
                                  Quaternion_Inverse(platform.activeGlobalRotation);
        const float yaw = Quaternion_get_eulerAngles(&rotationDiff).y;
        if (yaw != 0.0f)
            Transform_Rotate(self->tr, 0.0f, yaw, 0.0f);
    }

    const Vector3 lastPosition = Transform_get_position(self->tr);
    Vector3 offset = v * dt;
    // Pushed down each step so that it keeps to the ground walking down steps and slopes.
    const float pushDown = std::max(CharacterController_get_stepOffset(self->controller), Vector3_Magnitude(Vector3{offset.x, 0.0f, offset.z}));
    if (self->grounded)
        offset -= pushDown * Vector3_get_up();

    platform.hitPlatform = nullptr;
    self->groundNormal = Vector3_get_zero();
    movement.collisionFlags = CharacterController_Move(self->controller, offset);
    movement.lastHitPoint = movement.hitPoint;
    self->lastGroundNormal = self->groundNormal;

    if (platform.enabled && Object_op_Inequality(platform.activePlatform, platform.hitPlatform) && Object_op_Inequality(platform.hitPlatform, nullptr))
    {
        platform.activePlatform = platform.hitPlatform;
        platform.lastMatrix = Transform_get_localToWorldMatrix(platform.hitPlatform);
        platform.newPlatform = true;
    }

    // The velocity from the actual displacement; collisions only shorten the horizontal
    // velocity aimed for, never turn it.
    const Vector3 oldH{v.x, 0.0f, v.z};
    movement.velocity = (Transform_get_position(self->tr) - lastPosition) / dt;
    const Vector3 newH{movement.velocity.x, 0.0f, movement.velocity.z};
    if (oldH == Vector3_get_zero())
        movement.velocity = Vector3{0.0f, movement.velocity.y, 0.0f};
    else
        movement.velocity = oldH * Mathf_Clamp01(Vector3_Dot(newH, oldH) / Vector3_SqrMagnitude(oldH)) + movement.velocity.y * Vector3_get_up();

    if (movement.velocity.y < v.y - 0.001f)
    {
        if (movement.velocity.y < 0.0f)
            movement.velocity.y = v.y;  // pushed down faster than computed
        else
            Checked(self->jumping).holdingJumpButton = false;  // the rise was blocked: a ceiling
    }

    const bool groundFound = self->groundNormal.y > 0.01f;
    if (self->grounded && !groundFound)
    {
        self->grounded = false;
        if (CarriesPlatformVelocity(platform))
        {
            movement.frameVelocity = platform.platformVelocity;
            movement.velocity += platform.platformVelocity;
        }
        Component_SendMessage(self, Text(kFallMessage), DontRequireReceiver);
        // Cancels this step's push-down: the fall starts where the ground ended.
        Transform_set_position(self->tr, Transform_get_position(self->tr) + pushDown * Vector3_get_up());
    }
    else if (!self->grounded && groundFound)
    {
        self->grounded = true;
        Checked(self->jumping).jumping = false;
        TalvexBehaviour_StartCoroutine_Auto(self, CharacterMotor_SubtractNewPlatformVelocity(self).GetEnumerator());
        Component_SendMessage(self, Text(kLandMessage), DontRequireReceiver);
    }

    if (MoveWithPlatform(self))
    {
        platform.activeGlobalPoint = LowerSphereCentre(self);
        platform.activeLocalPoint = Transform_InverseTransformPoint(platform.activePlatform, platform.activeGlobalPoint);
        platform.activeGlobalRotation = Transform_get_rotation(self->tr);
        platform.activeLocalRotation = Quaternion_Inverse(Transform_get_rotation(platform.activePlatform)) * platform.activeGlobalRotation;
    }
}

TalvexCoroutine CharacterMotor_SubtractNewPlatformVelocity(CharacterMotor* self)
{
    CharacterMotorMovingPlatform& platform = Checked(self->movingPlatform);
    if (!CarriesPlatformVelocity(platform))
        co_return;
    // A platform just taken has its first velocity only after the next fixed updates.
    if (platform.newPlatform)
    {
        Transform* taken = platform.activePlatform;
        co_yield TalvexNew<WaitForFixedUpdate>(TalvexClassOf<WaitForFixedUpdate>());
        co_yield TalvexNew<WaitForFixedUpdate>(TalvexClassOf<WaitForFixedUpdate>());
        if (self->grounded && Object_op_Equality(taken, Checked(self->movingPlatform).activePlatform))
            co_yield TalvexBox<int32_t>(1);
    }
    CharacterMotorMovement& movement = Checked(self->movement);
    movement.velocity -= Checked(self->movingPlatform).platformVelocity;
}

void CharacterMotor_ctor(CharacterMotor* self)
{
    self->canControl = true;
    self->useFixedUpdate = true;
    self->movement = TalvexNew<CharacterMotorMovement>(TalvexClassOf<CharacterMotorMovement>());
    self->jumping = TalvexNew<CharacterMotorJumping>(TalvexClassOf<CharacterMotorJumping>());
    self->movingPlatform = TalvexNew<CharacterMotorMovingPlatform>(TalvexClassOf<CharacterMotorMovingPlatform>());
    self->sliding = TalvexNew<CharacterMotorSliding>(TalvexClassOf<CharacterMotorSliding>());
    CharacterMotorMovement_ctor(self->movement);
    CharacterMotorJumping_ctor(self->jumping);
    CharacterMotorMovingPlatform_ctor(self->movingPlatform);
    CharacterMotorSliding_ctor(self->sliding);
    self->grounded = true;
}

void CharacterMotor_Awake(CharacterMotor* self)
{
    self->controller = TalvexCast<CharacterController>(Component_GetComponent(self, TypeOf<CharacterController>()));
    self->tr = Component_get_transform(self);
}

void CharacterMotor_FixedUpdate(CharacterMotor* self)
{
    CharacterMotorMovingPlatform& platform = Checked(self->movingPlatform);
    if (platform.enabled)
    {
        if (Object_op_Inequality(platform.activePlatform, nullptr))
        {
            const float dt = DeltaTime();
            Matrix4x4 now = Transform_get_localToWorldMatrix(platform.activePlatform);
            // A newly taken platform gets its first velocity one fixed step later.
            if (!platform.newPlatform && dt > 0.0f)
                platform.platformVelocity = (Matrix4x4_MultiplyPoint3x4(&now, platform.activeLocalPoint) -
                                             Matrix4x4_MultiplyPoint3x4(&platform.lastMatrix, platform.activeLocalPoint)) / dt;
            platform.lastMatrix = now;
            platform.newPlatform = false;
        }
        else
        {
            platform.platformVelocity = Vector3_get_zero();
        }
    }
    if (self->useFixedUpdate)
        CharacterMotor_UpdateFunction(self);
}

void CharacterMotor_Update(CharacterMotor* self)
{
    if (!self->useFixedUpdate)
        CharacterMotor_UpdateFunction(self);
}

void CharacterMotor_OnControllerColliderHit(CharacterMotor* self, ControllerColliderHit* hit)
{
    const Vector3 normal = ControllerColliderHit_get_normal(hit);
    // A floor-like surface met while moving down, better than any found so far in this move.
    if (!(normal.y > 0.0f && normal.y > self->groundNormal.y && ControllerColliderHit_get_moveDirection(hit).y < 0.0f))
        return;
    CharacterMotorMovement& movement = Checked(self->movement);
    const Vector3 point = ControllerColliderHit_get_point(hit);
    if (Vector3_SqrMagnitude(point - movement.lastHitPoint) > 0.001f || self->lastGroundNormal == Vector3_get_zero())
        self->groundNormal = normal;
    else
        self->groundNormal = self->lastGroundNormal;
    Checked(self->movingPlatform).hitPlatform = Component_get_transform(ControllerColliderHit_get_collider(hit));
    movement.hitPoint = point;
    movement.frameVelocity = Vector3_get_zero();
}

float CharacterMotor_GetMaxAcceleration(CharacterMotor* self, bool grounded)
{
    CharacterMotorMovement& movement = Checked(self->movement);
    return grounded ? movement.maxGroundAcceleration : movement.maxAirAcceleration;
}

float CharacterMotor_CalculateJumpVerticalSpeed(CharacterMotor* self, float targetJumpHeight)
{
    // The upward speed that reaches that height under gravity.
    return std::sqrt(2.0f * targetJumpHeight * Checked(self->movement).gravity);
}

bool CharacterMotor_IsJumping(CharacterMotor* self) { return Checked(self->jumping).jumping; }

bool CharacterMotor_IsSliding(CharacterMotor* self) { return self->grounded && Checked(self->sliding).enabled && TooSteepCall::Call(self); }

bool CharacterMotor_IsTouchingCeiling(CharacterMotor* self) { return (Checked(self->movement).collisionFlags & CollisionFlags_CollidedAbove) != 0; }

bool CharacterMotor_IsGrounded(CharacterMotor* self) { return self->grounded; }

bool CharacterMotor_TooSteep(CharacterMotor* self)
{
    return self->groundNormal.y <= std::cos(CharacterController_get_slopeLimit(self->controller) * kDegreesToRadians);
}

Vector3 CharacterMotor_GetDirection(CharacterMotor* self) { return self->inputMoveDirection; }

void CharacterMotor_SetControllable(CharacterMotor* self, bool controllable) { self->canControl = controllable; }

float CharacterMotor_MaxSpeedInDirection(CharacterMotor* self, Vector3 desiredMovementDirection)
{
    if (desiredMovementDirection == Vector3_get_zero())
        return 0.0f;
    // An ellipse in the horizontal plane: sideways speed across, forward ahead, backwards behind.
    CharacterMotorMovement& movement = Checked(self->movement);
    const float zAxisEllipseMultiplier =
        (desiredMovementDirection.z > 0.0f ? movement.maxForwardSpeed : movement.maxBackwardsSpeed) / movement.maxSidewaysSpeed;
    const Vector3 temp = Vector3_Normalize(Vector3{desiredMovementDirection.x, 0.0f, desiredMovementDirection.z / zAxisEllipseMultiplier});
    return Vector3_Magnitude(Vector3{temp.x, 0.0f, temp.z * zAxisEllipseMultiplier}) * movement.maxSidewaysSpeed;
}

void CharacterMotor_SetVelocity(CharacterMotor* self, Vector3 velocity)
{
    CharacterMotorMovement& movement = Checked(self->movement);
    self->grounded = false;
    movement.velocity = velocity;
    movement.frameVelocity = Vector3_get_zero();
    Component_SendMessage(self, Text(kExternalVelocityMessage));
}

// ---- The settings records ------------------------------------------------------------------

void CharacterMotorMovement_ctor(CharacterMotorMovement* self)
{
    self->maxForwardSpeed = 10.0f;
    self->maxSidewaysSpeed = 10.0f;
    self->maxBackwardsSpeed = 10.0f;
    TalvexArrayOf<Keyframe>* keys = TalvexArrayNewOf<Keyframe>(3);
    const float times[3] = {-90.0f, 0.0f, 90.0f};
    const float values[3] = {1.0f, 1.0f, 0.0f};
    for (int i = 0; i < 3; ++i)
        Keyframe_ctor(&TalvexArrayAt(keys, i), times[i], values[i]);
    self->slopeSpeedMultiplier = AnimationCurve_New(keys);
    self->maxGroundAcceleration = 30.0f;
    self->maxAirAcceleration = 20.0f;
    self->gravity = 10.0f;
    self->maxFallSpeed = 20.0f;
    self->lastHitPoint = Vector3{INFINITY, 0.0f, 0.0f};
}

void CharacterMotorJumping_ctor(CharacterMotorJumping* self)
{
    self->enabled = true;
    self->baseHeight = 1.0f;
    self->extraHeight = 4.1f;
    self->steepPerpAmount = 0.5f;
    self->lastButtonDownTime = kNoPress;
    self->jumpDir = Vector3_get_up();
}

void CharacterMotorMovingPlatform_ctor(CharacterMotorMovingPlatform* self)
{
    self->enabled = true;
    self->movementTransfer = MovementTransferOnJump_PermaTransfer;
}

void CharacterMotorSliding_ctor(CharacterMotorSliding* self)
{
    self->enabled = true;
    self->slidingSpeed = 15.0f;
    self->sidewaysControl = 1.0f;
    self->speedControl = 0.4f;
}

TALVEX_ENUM_CLASS(MovementTransferOnJump, KYREL_SCRIPT_IMAGE, "", "MovementTransferOnJump")

constexpr uint32_t kRecordClass = kTalvexTypeAttrPublic | kTalvexTypeAttrSerializable;
constexpr uint32_t kStateField = kTalvexFieldPublic | kTalvexFieldNotSerialized;

TALVEX_CLASS(CharacterMotorMovement, TalvexObject, KYREL_SCRIPT_IMAGE, "", "CharacterMotorMovement", kRecordClass)
{
    TALVEX_FIELD(maxForwardSpeed, kTalvexFieldPublic);
    TALVEX_FIELD(maxSidewaysSpeed, kTalvexFieldPublic);
    TALVEX_FIELD(maxBackwardsSpeed, kTalvexFieldPublic);
    TALVEX_FIELD(slopeSpeedMultiplier, kTalvexFieldPublic);
    TALVEX_FIELD(maxGroundAcceleration, kTalvexFieldPublic);
    TALVEX_FIELD(maxAirAcceleration, kTalvexFieldPublic);
    TALVEX_FIELD(gravity, kTalvexFieldPublic);
    TALVEX_FIELD(maxFallSpeed, kTalvexFieldPublic);
    TALVEX_FIELD(collisionFlags, kStateField);
    TALVEX_FIELD(velocity, kStateField);
    TALVEX_FIELD(frameVelocity, kStateField);
    TALVEX_FIELD(hitPoint, kStateField);
    TALVEX_FIELD(lastHitPoint, kStateField);
    TALVEX_CONSTRUCTOR(CharacterMotorMovement_ctor);
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<CharacterMotorMovement>, kTalvexMethodPublic);
}

TALVEX_CLASS(CharacterMotorJumping, TalvexObject, KYREL_SCRIPT_IMAGE, "", "CharacterMotorJumping", kRecordClass)
{
    TALVEX_FIELD(enabled, kTalvexFieldPublic);
    TALVEX_FIELD(baseHeight, kTalvexFieldPublic);
    TALVEX_FIELD(extraHeight, kTalvexFieldPublic);
    TALVEX_FIELD(perpAmount, kTalvexFieldPublic);
    TALVEX_FIELD(steepPerpAmount, kTalvexFieldPublic);
    TALVEX_FIELD(jumping, kStateField);
    TALVEX_FIELD(holdingJumpButton, kStateField);
    TALVEX_FIELD(lastStartTime, kStateField);
    TALVEX_FIELD(lastButtonDownTime, kStateField);
    TALVEX_FIELD(jumpDir, kStateField);
    TALVEX_CONSTRUCTOR(CharacterMotorJumping_ctor);
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<CharacterMotorJumping>, kTalvexMethodPublic);
}

TALVEX_CLASS(CharacterMotorMovingPlatform, TalvexObject, KYREL_SCRIPT_IMAGE, "", "CharacterMotorMovingPlatform", kRecordClass)
{
    TALVEX_FIELD(enabled, kTalvexFieldPublic);
    TALVEX_FIELD(movementTransfer, kTalvexFieldPublic);
    TALVEX_FIELD(hitPlatform, kStateField);
    TALVEX_FIELD(activePlatform, kStateField);
    TALVEX_FIELD(activeLocalPoint, kStateField);
    TALVEX_FIELD(activeGlobalPoint, kStateField);
    TALVEX_FIELD(activeLocalRotation, kStateField);
    TALVEX_FIELD(activeGlobalRotation, kStateField);
    TALVEX_FIELD(lastMatrix, kStateField);
    TALVEX_FIELD(platformVelocity, kStateField);
    TALVEX_FIELD(newPlatform, kStateField);
    TALVEX_CONSTRUCTOR(CharacterMotorMovingPlatform_ctor);
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<CharacterMotorMovingPlatform>, kTalvexMethodPublic);
}

TALVEX_CLASS(CharacterMotorSliding, TalvexObject, KYREL_SCRIPT_IMAGE, "", "CharacterMotorSliding", kRecordClass)
{
    TALVEX_FIELD(enabled, kTalvexFieldPublic);
    TALVEX_FIELD(slidingSpeed, kTalvexFieldPublic);
    TALVEX_FIELD(sidewaysControl, kTalvexFieldPublic);
    TALVEX_FIELD(speedControl, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(CharacterMotorSliding_ctor);
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<CharacterMotorSliding>, kTalvexMethodPublic);
}

TALVEX_CLASS(CharacterMotor, TalvexBehaviour, KYREL_SCRIPT_IMAGE, "", "CharacterMotor", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(canControl, kTalvexFieldPublic);
    TALVEX_FIELD(useFixedUpdate, kTalvexFieldPublic);
    TALVEX_FIELD(inputMoveDirection, kStateField);
    TALVEX_FIELD(inputJump, kStateField);
    TALVEX_FIELD(movement, kTalvexFieldPublic);
    TALVEX_FIELD(jumping, kTalvexFieldPublic);
    TALVEX_FIELD(movingPlatform, kTalvexFieldPublic);
    TALVEX_FIELD(sliding, kTalvexFieldPublic);
    TALVEX_FIELD(grounded, kStateField);
    TALVEX_FIELD(groundNormal, kStateField);
    TALVEX_FIELD(lastGroundNormal, kTalvexFieldPrivate);
    TALVEX_FIELD(tr, kTalvexFieldPrivate);
    TALVEX_FIELD(controller, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(CharacterMotor_ctor);
    TALVEX_VIRTUAL_METHOD("Awake", CharacterMotor_Awake, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("FixedUpdate", CharacterMotor_FixedUpdate, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Update", CharacterMotor_Update, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("OnControllerColliderHit", CharacterMotor_OnControllerColliderHit, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("GetMaxAcceleration", CharacterMotor_GetMaxAcceleration, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("CalculateJumpVerticalSpeed", CharacterMotor_CalculateJumpVerticalSpeed, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("IsJumping", CharacterMotor_IsJumping, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("IsSliding", CharacterMotor_IsSliding, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("IsTouchingCeiling", CharacterMotor_IsTouchingCeiling, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("IsGrounded", CharacterMotor_IsGrounded, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("TooSteep", CharacterMotor_TooSteep, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("GetDirection", CharacterMotor_GetDirection, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetControllable", CharacterMotor_SetControllable, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("MaxSpeedInDirection", CharacterMotor_MaxSpeedInDirection, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetVelocity", CharacterMotor_SetVelocity, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<CharacterMotor>, kTalvexMethodPublic);
    TALVEX_METHOD("UpdateFunction", CharacterMotor_UpdateFunction, kTalvexMethodPrivate);
    TALVEX_METHOD("SubtractNewPlatformVelocity", CharacterMotor_SubtractNewPlatformVelocity, kTalvexMethodPrivate);
}
