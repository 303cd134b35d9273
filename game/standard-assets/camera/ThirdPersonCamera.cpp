/*
 * Keeps a camera behind the character and tilts it towards the body. Awake picks the camera,
 * measures where the body's centre and top lie relative to the character's origin, and calls Cut
 * for the first placement. After that LateUpdate runs Apply, which eases heading and height,
 * writes the camera's position and then calls SetUpRotation, which reads that position back to
 * aim. The damping velocities live in fields because each frame continues the motion of the last.
 * Calls between these steps go through the virtual wrappers declared below, so an override takes
 * part in them; Apply and Cut ignore their arguments.
 */
#include "game/standard-assets/camera/ThirdPersonCamera.h"
#include <cmath>
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/character/StandardAssetNames.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"

using namespace KyrelEngine;
using namespace StandardAssets;
using namespace StandardAssetNames;

namespace
{
using CameraApplyCall = TalvexVirtual<ThirdPersonCamera, "Apply", void(Transform*, Vector3)>;
using CameraCutCall = TalvexVirtual<ThirdPersonCamera, "Cut", void(Transform*, Vector3)>;
using CameraSetUpRotationCall = TalvexVirtual<ThirdPersonCamera, "SetUpRotation", void(Vector3, Vector3)>;
using CameraAngleDistanceCall = TalvexVirtual<ThirdPersonCamera, "AngleDistance", float(float, float)>;
} // namespace

void ThirdPersonCamera::ctor()
{
    distance = 7.0f;
    height = 3.0f;
    angularSmoothLag = 0.3f;
    angularMaxSpeed = 15.0f;
    heightSmoothLag = 0.3f;
    snapSmoothLag = 0.2f;
    snapMaxSpeed = 720.0f;
    clampHeadPositionScreenSpace = 0.75f;
    lockCameraTimeout = 0.2f;
    // Far above ordinary heights, so that the first Apply finds a lower height and takes it over
    // even if the character is in a jump.
    targetHeight = 100000.0f;
}

void ThirdPersonCamera::Awake()
{
    if (!Alive(cameraTransform) && Alive(Camera::main()))
        cameraTransform = Camera::main()->transform();
    if (!Alive(cameraTransform))
    {
        Debug::Log("Please assign a camera to the ThirdPersonCamera script.");
        set_enabled(false);
    }
    _target = transform();
    if (Alive(_target))
        controller = _target->GetComponent<ThirdPersonController>();
    if (Alive(controller))
    {
        CharacterController* characterController = TalvexCast<CharacterController>(_target->collider());
        Bounds bounds = characterController->bounds();
        const Vector3 position = _target->position();
        // Bounds are in world space, so the position is subtracted to leave offsets that can be
        // added wherever the character stands later. With the origin at height 0, a centre at 1
        // and a top at 2, the offsets are 1 and 2 high. They are measured once, so a later change
        // of the capsule's size is not followed.
        centerOffset = bounds.center() - position;
        headOffset = centerOffset;
        headOffset.y = bounds.max().y - position.y;
    }
    else
    {
        Debug::Log("Please assign a target to the camera that has a ThirdPersonController script attached.");
    }
    // Without a controller Apply returns at once, so this places the camera only when one was
    // found above.
    CameraCutCall::Call(this, _target, centerOffset);
}

float ThirdPersonCamera::AngleDistance(float a, float b)
{
    // Both taken modulo 360, the difference not wrapped: 350 and 10 are 340 apart.
    return std::fabs(Mathf::Repeat(b, 360.0f) - Mathf::Repeat(a, 360.0f));
}

void ThirdPersonCamera::Apply(Transform*, Vector3)
{
    if (!Alive(controller))
        return;
    const Vector3 targetPosition = _target->position();
    const Vector3 center = targetPosition + centerOffset;
    const Vector3 head = targetPosition + headOffset;
    const float headingAngle = _target->eulerAngles().y;
    float currentAngle = cameraTransform->eulerAngles().y;
    float targetAngle = headingAngle;

    // The flag outlasts the button: once set, snapping goes on in later frames until the angle is
    // close enough, and a held button sets it again each frame.
    if (Input::GetButton(kSnapButton))
        snap = true;
    if (snap)
    {
        // Within 3 degrees of the heading: the last snapping frame.
        if (CameraAngleDistanceCall::Call(this, currentAngle, headingAngle) < 3.0f)
            snap = false;
        currentAngle = Mathf::SmoothDampAngle(currentAngle, targetAngle, angleVelocity, snapSmoothLag, snapMaxSpeed);
    }
    else
    {
        // Held still just after a start or stop; no half-turn when walking backwards.
        if (controller->GetLockCameraTimer() < lockCameraTimeout)
            targetAngle = currentAngle;
        // When the lock above has set the target to the current angle, the difference is 0 and
        // this cannot apply. With the camera at 0 and the character backing towards it at a
        // heading of 180, the target becomes 360, the same direction as 0, and the camera stays
        // where it is.
        if (CameraAngleDistanceCall::Call(this, currentAngle, targetAngle) > 160.0f && controller->IsMovingBackwards())
            targetAngle += 180.0f;
        // Shares angleVelocity with the snapping branch, so a change between the two carries the
        // turning speed over. At 15 degrees per second a quarter turn takes at least 6 seconds.
        currentAngle = Mathf::SmoothDampAngle(currentAngle, targetAngle, angleVelocity, angularSmoothLag, angularMaxSpeed);
    }

    // Follows a jump down at once, up only when it is more than 5 units above.
    if (controller->IsJumping())
    {
        // With a height of 3 and the centre at 1 on the ground, the target is 4. A jump that lifts
        // the centre to 3 asks for 6, only 2 more, so 4 is kept; a centre above 6 asks for more
        // than 9 and is followed.
        const float newTargetHeight = center.y + height;
        if (newTargetHeight < targetHeight || newTargetHeight - targetHeight > 5.0f)
            targetHeight = newTargetHeight;
    }
    else
    {
        targetHeight = center.y + height;
    }
    // Must be read before the camera's position is overwritten below, since the easing starts from
    // its present height.
    const float currentHeight = Mathf::SmoothDamp(cameraTransform->position().y, targetHeight, heightVelocity, heightSmoothLag);

    const Quaternion currentRotation = Quaternion::Euler(0.0f, currentAngle, 0.0f);
    cameraTransform->set_position(center);
    // The rotation holds yaw only, so distance is measured horizontally; the camera's height above
    // the centre comes on top of it.
    cameraTransform->set_position(cameraTransform->position() + currentRotation * Vector3::back() * distance);
    Vector3 position = cameraTransform->position();
    position.y = currentHeight;
    cameraTransform->set_position(position);
    CameraSetUpRotationCall::Call(this, center, head);
}

void ThirdPersonCamera::LateUpdate() { CameraApplyCall::Call(this, transform(), Vector3::zero()); }

void ThirdPersonCamera::Cut(Transform*, Vector3)
{
    // Placed at once: near-zero smoothing and a high speed limit for one update.
    const float oldHeightSmooth = heightSmoothLag;
    // Apply reads its settings from the fields, so they are replaced for the one call and put back
    // afterwards. If the camera is still more than a few degrees off, snap stays set and the
    // following frames finish the turn with the ordinary settings.
    const float oldSnapMaxSpeed = snapMaxSpeed;
    const float oldSnapSmooth = snapSmoothLag;
    snapMaxSpeed = 10000.0f;
    snapSmoothLag = 0.001f;
    heightSmoothLag = 0.001f;
    snap = true;
    CameraApplyCall::Call(this, transform(), Vector3::zero());
    heightSmoothLag = oldHeightSmooth;
    snapMaxSpeed = oldSnapMaxSpeed;
    snapSmoothLag = oldSnapSmooth;
}

void ThirdPersonCamera::SetUpRotation(Vector3 centerPos, Vector3)
{
    const Vector3 cameraPos = cameraTransform->position();
    const Vector3 offsetToCenter = centerPos - cameraPos;
    const Quaternion yRotation = Quaternion::LookRotation(Vector3{offsetToCenter.x, 0.0f, offsetToCenter.z});
    // Looking down at the angle of the standard offset.
    const Vector3 relativeOffset = Vector3::forward() * distance + Vector3::down() * height;
    // With a distance of 7 and a height of 3 the camera looks down by about 23 degrees. The
    // rotation must be set before the rays are taken, because they depend on where the camera
    // points.
    cameraTransform->set_rotation(yRotation * Quaternion::LookRotation(relativeOffset));

    Camera* camera = cameraTransform->camera();
    Ray centerRay = camera->ViewportPointToRay(Vector3{0.5f, 0.5f, 1.0f});
    Ray topRay = camera->ViewportPointToRay(Vector3{0.5f, clampHeadPositionScreenSpace, 1.0f});
    const Vector3 centerRayPos = centerRay.GetPoint(distance);
    const Vector3 topRayPos = topRay.GetPoint(distance);
    const float centerToTopAngle = Vector3::Angle(centerRay.m_Direction, topRay.m_Direction);
    // Degrees per unit of height, negative because the upper ray ends higher than the middle one.
    // If the rays are 15 degrees and 2 units apart, this is -7.5; a centerPos 3 units above the
    // middle ray then gives 22.5, and the camera tilts up by the excess of 7.5. The band must not
    // be 0.5, where both rays coincide and this divides 0 by 0.
    const float heightToAngle = centerToTopAngle / (centerRayPos.y - topRayPos.y);
    const float extraLookAngle = heightToAngle * (centerRayPos.y - centerPos.y);
    // The head would leave the band: tilt up by the excess.
    if (extraLookAngle >= centerToTopAngle)
        cameraTransform->set_rotation(cameraTransform->rotation() * Quaternion::Euler(-(extraLookAngle - centerToTopAngle), 0.0f, 0.0f));
}

Vector3 ThirdPersonCamera::GetCenterOffset() { return centerOffset; }

void ThirdPersonCamera::DebugDrawStuff()
{
    const Vector3 position = _target->position();
    Debug::DrawLine(position, position + headOffset);
}

#include "ThirdPersonCamera.talvex.h"

TALVEX_MORE_OF(ThirdPersonCamera)
{
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<ThirdPersonCamera>, kTalvexMethodPublic);
}
