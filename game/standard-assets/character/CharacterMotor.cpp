/*
 * Drives a CharacterController from a desired direction and a jump flag. UpdateFunction is one
 * step, run from FixedUpdate or Update as useFixedUpdate says: input, then gravity and jumping,
 * turn the stored velocity into a new one, the controller moves, and the velocity is derived again
 * from the distance really covered. During that move OnControllerColliderHit records the ground's
 * normal and the platform underfoot, and the step then decides from them whether the character
 * fell or landed. Carrying by a platform rests on a contact point saved in the platform's space at
 * the end of the step. The settings records also hold running state, such as velocity and jump
 * times.
 */
#include "game/standard-assets/character/CharacterMotor.h"
#include <algorithm>
#include <cmath>
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/character/StandardAssetNames.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"

using namespace KyrelEngine;
using namespace StandardAssets;
using namespace StandardAssetNames;

namespace
{
// A press this long before touching down still jumps on landing.
constexpr float kJumpPressWindow = 0.2f;
// Negative, so it reads as no press recorded, and so far back that it cannot fall within the press
// window.
constexpr float kNoPress = -100.0f;

// The motor's calls of its replaceable operations go through the virtual table.
using GetMaxAccelerationCall = TalvexVirtual<CharacterMotor, "GetMaxAcceleration", float(bool)>;
using CalculateJumpVerticalSpeedCall = TalvexVirtual<CharacterMotor, "CalculateJumpVerticalSpeed", float(float)>;
using TooSteepCall = TalvexVirtual<CharacterMotor, "TooSteep", bool()>;
using MaxSpeedInDirectionCall = TalvexVirtual<CharacterMotor, "MaxSpeedInDirection", float(Vector3)>;

// The permanently locked mode is left out because MoveWithPlatform goes on carrying the character
// in the air there; adding the velocity as well would count the platform's motion twice.
bool CarriesPlatformVelocity(CharacterMotorMovingPlatform& platform)
{
    return platform.enabled && (platform.movementTransfer == MovementTransferOnJump_InitTransfer ||
                                platform.movementTransfer == MovementTransferOnJump_PermaTransfer);
}

Vector3 AdjustGroundVelocityToNormal(Vector3 hVelocity, Vector3 groundNormal)
{
    // The two cross products tilt the direction into the ground plane without turning it sideways,
    // and the old length is put back, so the speed along a slope equals the speed asked for. A
    // velocity of (0, 0, 5) on a slope with the normal (0, 0.8, -0.6) becomes (0, 3, 4).
    const Vector3 sideways = Vector3::Cross(Vector3::up(), hVelocity);
    return Vector3_Normalize(Vector3::Cross(sideways, groundNormal)) * Vector3::Magnitude(hVelocity);
}

} // namespace

bool CharacterMotor::MoveWithPlatform()
{
    CharacterMotorMovingPlatform& platform = Checked(movingPlatform);
    return platform.enabled && (grounded || platform.movementTransfer == MovementTransferOnJump_PermaLocked) &&
           Alive(platform.activePlatform);
}

Vector3 CharacterMotor::GetDesiredHorizontalVelocity()
{
    CharacterMotorMovement& movement = Checked(this->movement);
    // The speed limits are set for forward, backwards and sideways, so the direction is brought
    // into the character's own space and the result is turned back into world space.
    const Vector3 local = tr->InverseTransformDirection(inputMoveDirection);
    float speed = MaxSpeedInDirectionCall::Call(this, local);
    if (grounded)
    {
        // The climbing angle of the last step's motion, positive uphill. The curve set in the
        // movement record's ctor leaves level and downhill speed alone and lowers uphill speed
        // towards 0 at 90 degrees.
        const float slopeAngle = std::asin(Vector3_Normalize(movement.velocity).y) * kRadiansToDegrees;
        speed *= movement.slopeSpeedMultiplier->Evaluate(slopeAngle);
    }
    return tr->TransformDirection(local * speed);
}

Vector3 CharacterMotor::ApplyInputVelocityChange(Vector3 v)
{
    CharacterMotorSliding& sliding = Checked(this->sliding);
    CharacterMotorMovingPlatform& platform = Checked(movingPlatform);
    // Clears the field itself, so GetDirection also reports no input until a new direction is set.
    if (!canControl)
        inputMoveDirection = Vector3::zero();
    Vector3 desired;
    if (grounded && TooSteepCall::Call(this))
    {
        // Downhill, steered a little along and across the slide by the input.
        desired = Vector3_Normalize(Vector3{groundNormal.x, 0.0f, groundNormal.z});
        // Splits the input into its part along the slide and the rest across it. At a slidingSpeed
        // of 15 and a speedControl of 0.4, full input downhill gives 1.4 * 15 = 21 and full input
        // uphill 0.6 * 15 = 9, so input alone cannot stop the slide.
        const Vector3 along = Vector3::Project(inputMoveDirection, desired);
        desired = (desired + along * sliding.speedControl + (inputMoveDirection - along) * sliding.sidewaysControl) * sliding.slidingSpeed;
    }
    else
    {
        desired = GetDesiredHorizontalVelocity();
    }
    if (platform.enabled && platform.movementTransfer == MovementTransferOnJump_PermaTransfer)
    {
        // The velocity inherited at take-off is part of the goal; without it the air acceleration
        // would brake the character back to its own speed. The vertical part is left to gravity.
        desired += Checked(movement).frameVelocity;
        desired.y = 0.0f;
    }
    // In the air the vertical speed is taken out here, so that it does not use up the allowed
    // change; ApplyGravityAndJumping restores it from the stored velocity.
    if (grounded)
        desired = AdjustGroundVelocityToNormal(desired, groundNormal);
    else
        v.y = 0.0f;
    // An acceleration of 30 allows a change of 0.6 in a step of 0.02 s, so reaching a speed of 10
    // from rest takes 17 steps.
    const float maxChange = GetMaxAccelerationCall::Call(this, grounded) * DeltaTime();
    Vector3 change = desired - v;
    if (Vector3::SqrMagnitude(change) > maxChange * maxChange)
        change = Vector3_Normalize(change) * maxChange;
    // Without control, a character in the air keeps its horizontal velocity, while one on the
    // ground is still braked towards the goal.
    if (grounded || canControl)
        v += change;
    // An upward part could lift the character off the ground, and the controller climbs by itself
    // when it moves into a slope. The downward part stays, to follow the ground downhill.
    if (grounded)
        v.y = std::min(v.y, 0.0f);
    return v;
}

Vector3 CharacterMotor::ApplyGravityAndJumping(Vector3 v)
{
    CharacterMotorMovement& movement = Checked(this->movement);
    CharacterMotorJumping& jumping = Checked(this->jumping);
    const float now = Now();
    const float dt = DeltaTime();
    if (!inputJump || !canControl)
    {
        jumping.holdingJumpButton = false;
        jumping.lastButtonDownTime = kNoPress;
    }
    // The time is taken only while none is recorded, so holding the button does not renew it. A
    // press in mid-air at 5.0 s still jumps from the ground at 5.1 s, but not at 5.3 s.
    if (inputJump && jumping.lastButtonDownTime < 0.0f && canControl)
        jumping.lastButtonDownTime = now;

    if (grounded)
    {
        // Starting from at most zero keeps some downward speed on the ground, so that the move
        // goes on touching it.
        v.y = std::min(0.0f, v.y) - movement.gravity * dt;
    }
    else
    {
        // Continues from the stored vertical speed, since the input step cleared the one in v.
        // With a baseHeight of 1, an extraHeight of 4.1 and a gravity of 10, a jump starts at
        // about 4.47 and the lift lasts 4.1 / 4.47, or about 0.92 s; rising at constant speed for
        // that time adds the 4.1 units.
        v.y = movement.velocity.y - movement.gravity * dt;
        // While held, gravity is cancelled along the jump for the extra lift's time.
        if (jumping.jumping && jumping.holdingJumpButton &&
            now < jumping.lastStartTime + jumping.extraHeight / CalculateJumpVerticalSpeedCall::Call(this, jumping.baseHeight))
            v += jumping.jumpDir * movement.gravity * dt;
        v.y = std::max(v.y, -movement.maxFallSpeed);
    }

    if (grounded)
    {
        if (jumping.enabled && canControl && now - jumping.lastButtonDownTime < kJumpPressWindow)
        {
            // Cleared before the move, so the rest of this step already treats the character as
            // airborne: no push-down is added, and only the locked mode still carries it with a
            // platform.
            grounded = false;
            jumping.jumping = true;
            jumping.lastStartTime = now;
            jumping.lastButtonDownTime = kNoPress;
            jumping.holdingJumpButton = true;
            // An amount of 0 jumps straight up and 1 along the ground's normal; the steep setting
            // of 0.5 goes halfway, away from the slope. The vertical speed is then cleared so that
            // the gravity added above does not weaken the jump.
            jumping.jumpDir = Vector3::Slerp(Vector3::up(), groundNormal, TooSteepCall::Call(this) ? jumping.steepPerpAmount : jumping.perpAmount);
            v.y = 0.0f;
            v += jumping.jumpDir * CalculateJumpVerticalSpeedCall::Call(this, jumping.baseHeight);
            CharacterMotorMovingPlatform& platform = Checked(movingPlatform);
            if (CarriesPlatformVelocity(platform))
            {
                // Kept as well as added, because the permanent transfer mode reads it again in
                // each step in the air.
                movement.frameVelocity = platform.platformVelocity;
                v += platform.platformVelocity;
            }
            SendMessage(kJumpMessage, DontRequireReceiver);
        }
        else
        {
            jumping.holdingJumpButton = false;
        }
    }
    return v;
}

// The centre of the capsule's lower sphere.
Vector3 CharacterMotor::LowerSphereCentre()
{
    // For a centre at 1, a height of 2 and a radius of 0.4 this is 1 - 1 + 0.4 = 0.4 above the
    // character's origin.
    const float up = controller->center().y - controller->height() * 0.5f + controller->radius();
    return tr->position() + Vector3::up() * up;
}

void CharacterMotor::UpdateFunction()
{
    const float dt = DeltaTime();
    // A step without time (time scale 0 outside the fixed step) would divide by zero below and
    // leave the velocity NaN for good: it moves nothing and keeps the velocity.
    if (!(dt > 0.0f))
        return;
    CharacterMotorMovement& movement = Checked(this->movement);
    CharacterMotorMovingPlatform& platform = Checked(movingPlatform);
    Vector3 v = movement.velocity;
    v = ApplyInputVelocityChange(v);
    v = ApplyGravityAndJumping(v);

    if (MoveWithPlatform())
    {
        // Where the saved contact point has gone with the platform since the last step. Comparing
        // points rather than platform positions also carries the character round on a turning
        // platform.
        const Vector3 newGlobalPoint = platform.activePlatform->TransformPoint(platform.activeLocalPoint);
        const Vector3 moveDistance = newGlobalPoint - platform.activeGlobalPoint;
        if (moveDistance != Vector3::zero())
            controller->Move(moveDistance);
        // Only the platform's turn about the vertical axis is followed.
        Quaternion rotationDiff = platform.activePlatform->rotation() * platform.activeLocalRotation *
                                  Quaternion::Inverse(platform.activeGlobalRotation);
        const float yaw = rotationDiff.eulerAngles().y;
        if (yaw != 0.0f)
            tr->Rotate(0.0f, yaw, 0.0f);
    }

    // Taken after the platform has carried the character, so that this motion does not enter the
    // velocity computed below.
    const Vector3 lastPosition = tr->position();
    Vector3 offset = v * dt;
    // Pushed down each step so that it keeps to the ground walking down steps and slopes.
    const float pushDown = std::max(controller->stepOffset(), Vector3::Magnitude(Vector3{offset.x, 0.0f, offset.z}));
    // The push is at least as long as the horizontal move, which is enough to stay in contact on
    // downhill slopes of up to 45 degrees.
    if (grounded)
        offset -= pushDown * Vector3::up();

    // Both are filled in by the hit callback during Move. A value left from the last step would
    // pass for ground that is no longer there.
    platform.hitPlatform = nullptr;
    groundNormal = Vector3::zero();
    movement.collisionFlags = controller->Move(offset);
    // Copied only after the move, because the hit callback compares its contacts with the point
    // and normal of the step before.
    movement.lastHitPoint = movement.hitPoint;
    lastGroundNormal = groundNormal;

    // Finding no platform leaves the old one active, which the locked mode needs in the air. A new
    // one starts from its present matrix, so that its first velocity is not measured against
    // another platform's position.
    if (platform.enabled && !Same(platform.activePlatform, platform.hitPlatform) && Alive(platform.hitPlatform))
    {
        platform.activePlatform = platform.hitPlatform;
        platform.lastMatrix = platform.hitPlatform->localToWorldMatrix();
        platform.newPlatform = true;
    }

    // The velocity from the actual displacement; collisions only shorten the horizontal
    // velocity aimed for, never turn it.
    const Vector3 oldH{v.x, 0.0f, v.z};
    movement.velocity = (tr->position() - lastPosition) / dt;
    const Vector3 newH{movement.velocity.x, 0.0f, movement.velocity.z};
    // A zero goal cannot be divided by, and any sideways shove is dropped. Otherwise only the
    // share of the goal that was reached counts: with (10, 0, 0) asked for and (4, 0, 3) achieved
    // along a wall, the share is 40 / 100 and the result (4, 0, 0).
    if (oldH == Vector3::zero())
        movement.velocity = Vector3{0.0f, movement.velocity.y, 0.0f};
    else
        movement.velocity = oldH * Mathf::Clamp01(Vector3::Dot(newH, oldH) / Vector3::SqrMagnitude(oldH)) + movement.velocity.y * Vector3::up();

    // A push-down of 0.3 in 0.02 s shows up as a speed of about -15. Putting the computed value
    // back keeps it out of the next steps, where it would start a fall far too fast.
    if (movement.velocity.y < v.y - 0.001f)
    {
        if (movement.velocity.y < 0.0f)
            movement.velocity.y = v.y;  // pushed down faster than computed
        else
            Checked(jumping).holdingJumpButton = false;  // the rise was blocked: a ceiling
    }

    // Slopes that are too steep to stand on count as ground too; they lead to sliding, not
    // falling.
    const bool groundFound = groundNormal.y > 0.01f;
    if (grounded && !groundFound)
    {
        grounded = false;
        if (CarriesPlatformVelocity(platform))
        {
            movement.frameVelocity = platform.platformVelocity;
            movement.velocity += platform.platformVelocity;
        }
        SendMessage(kFallMessage, DontRequireReceiver);
        // Cancels this step's push-down: the fall starts where the ground ended.
        tr->set_position(tr->position() + pushDown * Vector3::up());
    }
    else if (!grounded && groundFound)
    {
        grounded = true;
        Checked(jumping).jumping = false;
        // Runs apart from this step because the velocity of a platform just landed on may not be
        // known yet.
        StartCoroutine(SubtractNewPlatformVelocity());
        SendMessage(kLandMessage, DontRequireReceiver);
    }

    if (MoveWithPlatform())
    {
        // Saved after the last change of position, so that the next step sees only the platform's
        // own motion. The rotation is kept both in world space and relative to the platform, so a
        // turn of the character itself between steps is not taken for one of the platform.
        platform.activeGlobalPoint = LowerSphereCentre();
        platform.activeLocalPoint = platform.activePlatform->InverseTransformPoint(platform.activeGlobalPoint);
        platform.activeGlobalRotation = tr->rotation();
        platform.activeLocalRotation = Quaternion::Inverse(platform.activePlatform->rotation()) * platform.activeGlobalRotation;
    }
}

// From landing on, the platform carries the character, so its velocity is taken off the
// character's own; otherwise the same motion would count twice.
TalvexCoroutine CharacterMotor::SubtractNewPlatformVelocity()
{
    CharacterMotorMovingPlatform& platform = Checked(movingPlatform);
    if (!CarriesPlatformVelocity(platform))
        co_return;
    // A platform just taken has its first velocity only after the next fixed updates.
    if (platform.newPlatform)
    {
        Transform* taken = platform.activePlatform;
        co_yield TalvexNew<WaitForFixedUpdate>();
        co_yield TalvexNew<WaitForFixedUpdate>();
        if (grounded && Same(taken, Checked(movingPlatform).activePlatform))
            co_yield TalvexBox<int32_t>(1);
    }
    CharacterMotorMovement& movement = Checked(this->movement);
    // Read only now, after the waits, since FixedUpdate fills in the platform's velocity in the
    // meantime.
    movement.velocity -= Checked(movingPlatform).platformVelocity;
}

void CharacterMotor::ctor()
{
    canControl = true;
    useFixedUpdate = true;
    movement = TalvexNew<CharacterMotorMovement>();
    jumping = TalvexNew<CharacterMotorJumping>();
    movingPlatform = TalvexNew<CharacterMotorMovingPlatform>();
    sliding = TalvexNew<CharacterMotorSliding>();
    // The first step therefore pushes down in search of a floor, and turns into a fall if there is
    // none.
    grounded = true;
}

void CharacterMotor::Awake()
{
    controller = GetComponent<CharacterController>();
    tr = transform();
}

void CharacterMotor::FixedUpdate()
{
    // The platform's velocity is measured here even when the motor steps in Update, and before
    // UpdateFunction, so that a jump in the same call inherits the current value. It is the
    // velocity of the contact point: 0.1 units in 0.02 s make 5 per second, and a turning platform
    // gives its speed at that point.
    CharacterMotorMovingPlatform& platform = Checked(movingPlatform);
    if (platform.enabled)
    {
        if (Alive(platform.activePlatform))
        {
            const float dt = DeltaTime();
            Matrix4x4 now = platform.activePlatform->localToWorldMatrix();
            // A newly taken platform gets its first velocity one fixed step later.
            if (!platform.newPlatform && dt > 0.0f)
                platform.platformVelocity = (now.MultiplyPoint3x4(platform.activeLocalPoint) -
                                             platform.lastMatrix.MultiplyPoint3x4(platform.activeLocalPoint)) / dt;
            platform.lastMatrix = now;
            platform.newPlatform = false;
        }
        else
        {
            platform.platformVelocity = Vector3::zero();
        }
    }
    if (useFixedUpdate)
        UpdateFunction();
}

void CharacterMotor::Update()
{
    if (!useFixedUpdate)
        UpdateFunction();
}

void CharacterMotor::OnControllerColliderHit(ControllerColliderHit* hit)
{
    const Vector3 normal = hit->normal();
    // A floor-like surface met while moving down, better than any found so far in this move.
    if (!(normal.y > 0.0f && normal.y > groundNormal.y && hit->moveDirection().y < 0.0f))
        return;
    CharacterMotorMovement& movement = Checked(this->movement);
    // The limit is on the squared distance, so a contact within about 0.03 units of the last one
    // keeps the earlier normal if there was one.
    const Vector3 point = hit->point();
    if (Vector3::SqrMagnitude(point - movement.lastHitPoint) > 0.001f || lastGroundNormal == Vector3::zero())
        groundNormal = normal;
    else
        groundNormal = lastGroundNormal;
    Checked(movingPlatform).hitPlatform = hit->collider()->transform();
    movement.hitPoint = point;
    // Touching a floor ends the velocity inherited from an earlier platform.
    movement.frameVelocity = Vector3::zero();
}

float CharacterMotor::GetMaxAcceleration(bool grounded)
{
    CharacterMotorMovement& movement = Checked(this->movement);
    return grounded ? movement.maxGroundAcceleration : movement.maxAirAcceleration;
}

float CharacterMotor::CalculateJumpVerticalSpeed(float targetJumpHeight)
{
    // The upward speed that reaches that height under gravity.
    return std::sqrt(2.0f * targetJumpHeight * Checked(movement).gravity);
}

bool CharacterMotor::IsJumping() { return Checked(jumping).jumping; }

bool CharacterMotor::IsSliding() { return grounded && Checked(sliding).enabled && TooSteepCall::Call(this); }

bool CharacterMotor::IsTouchingCeiling() { return (Checked(movement).collisionFlags & CollisionFlags_CollidedAbove) != 0; }

bool CharacterMotor::IsGrounded() { return grounded; }

bool CharacterMotor::TooSteep()
{
    // With a limit of 45 degrees the cosine is about 0.71, so a normal with a y of 0.6 is too
    // steep. With no ground the normal is zero and this is usually true as well, which is why
    // callers also check grounded.
    return groundNormal.y <= std::cos(controller->slopeLimit() * kDegreesToRadians);
}

Vector3 CharacterMotor::GetDirection() { return inputMoveDirection; }

void CharacterMotor::SetControllable(bool controllable) { canControl = controllable; }

float CharacterMotor::MaxSpeedInDirection(Vector3 desiredMovementDirection)
{
    if (desiredMovementDirection == Vector3::zero())
        return 0.0f;
    // An ellipse in the horizontal plane: sideways speed across, forward ahead, backwards behind.
    CharacterMotorMovement& movement = Checked(this->movement);
    // Squeezing z by this ratio turns the ellipse into a circle, where normalizing finds the edge,
    // and stretching it back gives the speed. With 10 forward and 5 sideways the ratio is 2, and
    // the diagonal (1, 0, 1) gives about 6.3. The length of the direction has no effect. The
    // sideways speed must not be 0, nor the speed of the direction moved in.
    const float zAxisEllipseMultiplier =
        (desiredMovementDirection.z > 0.0f ? movement.maxForwardSpeed : movement.maxBackwardsSpeed) / movement.maxSidewaysSpeed;
    const Vector3 temp = Vector3_Normalize(Vector3{desiredMovementDirection.x, 0.0f, desiredMovementDirection.z / zAxisEllipseMultiplier});
    return Vector3::Magnitude(Vector3{temp.x, 0.0f, temp.z * zAxisEllipseMultiplier}) * movement.maxSidewaysSpeed;
}

void CharacterMotor::SetVelocity(Vector3 velocity)
{
    CharacterMotorMovement& movement = Checked(this->movement);
    // The next step then applies neither the push-down nor the bending to the ground, which would
    // hold back an upward velocity. Landing later takes the ordinary path.
    grounded = false;
    movement.velocity = velocity;
    movement.frameVelocity = Vector3::zero();
    SendMessage(kExternalVelocityMessage);
}

// ---- The settings records ------------------------------------------------------------------

void CharacterMotorMovement::ctor()
{
    maxForwardSpeed = 10.0f;
    maxSidewaysSpeed = 10.0f;
    maxBackwardsSpeed = 10.0f;
    TalvexArrayOf<Keyframe>* keys = TalvexArrayNewOf<Keyframe>(3);
    const float times[3] = {-90.0f, 0.0f, 90.0f};
    const float values[3] = {1.0f, 1.0f, 0.0f};
    for (int i = 0; i < 3; ++i)
        Keyframe_ctor(&TalvexArrayAt(keys, i), times[i], values[i]);
    slopeSpeedMultiplier = AnimationCurve::New(keys);
    maxGroundAcceleration = 30.0f;
    maxAirAcceleration = 20.0f;
    gravity = 10.0f;
    maxFallSpeed = 20.0f;
    // Infinitely far from any contact, so the first one counts as moved and its own normal is
    // used.
    lastHitPoint = Vector3{INFINITY, 0.0f, 0.0f};
}

void CharacterMotorJumping::ctor()
{
    enabled = true;
    baseHeight = 1.0f;
    extraHeight = 4.1f;
    steepPerpAmount = 0.5f;
    lastButtonDownTime = kNoPress;
    jumpDir = Vector3::up();
}

void CharacterMotorMovingPlatform::ctor()
{
    enabled = true;
    // A jump then starts with the platform's velocity and is also steered relative to it until the
    // next floor contact.
    movementTransfer = MovementTransferOnJump_PermaTransfer;
}

void CharacterMotorSliding::ctor()
{
    enabled = true;
    slidingSpeed = 15.0f;
    sidewaysControl = 1.0f;
    speedControl = 0.4f;
}

#include "CharacterMotor.talvex.h"

TALVEX_MORE_OF(CharacterMotorMovement)
{
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<CharacterMotorMovement>, kTalvexMethodPublic);
}

TALVEX_MORE_OF(CharacterMotorJumping)
{
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<CharacterMotorJumping>, kTalvexMethodPublic);
}

TALVEX_MORE_OF(CharacterMotorMovingPlatform)
{
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<CharacterMotorMovingPlatform>, kTalvexMethodPublic);
}

TALVEX_MORE_OF(CharacterMotorSliding)
{
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<CharacterMotorSliding>, kTalvexMethodPublic);
}

TALVEX_MORE_OF(CharacterMotor)
{
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<CharacterMotor>, kTalvexMethodPublic);
}
