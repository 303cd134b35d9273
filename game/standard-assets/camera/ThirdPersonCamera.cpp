#include "game/standard-assets/camera/ThirdPersonCamera.h"
#include <cmath>
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/character/StandardAssetNames.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"

using namespace KyrelEngine;
using namespace StandardAssets;
using namespace StandardAssetNames;

namespace
{
using CameraApplyCall = TalvexVirtualCall<ThirdPersonCamera, "Apply", void(ThirdPersonCamera*, Transform*, Vector3)>;
using CameraCutCall = TalvexVirtualCall<ThirdPersonCamera, "Cut", void(ThirdPersonCamera*, Transform*, Vector3)>;
using CameraSetUpRotationCall = TalvexVirtualCall<ThirdPersonCamera, "SetUpRotation", void(ThirdPersonCamera*, Vector3, Vector3)>;
using CameraAngleDistanceCall = TalvexVirtualCall<ThirdPersonCamera, "AngleDistance", float(ThirdPersonCamera*, float, float)>;
} // namespace

void ThirdPersonCamera_ctor(ThirdPersonCamera* self)
{
    self->distance = 7.0f;
    self->height = 3.0f;
    self->angularSmoothLag = 0.3f;
    self->angularMaxSpeed = 15.0f;
    self->heightSmoothLag = 0.3f;
    self->snapSmoothLag = 0.2f;
    self->snapMaxSpeed = 720.0f;
    self->clampHeadPositionScreenSpace = 0.75f;
    self->lockCameraTimeout = 0.2f;
    self->targetHeight = 100000.0f;
}

void ThirdPersonCamera_Awake(ThirdPersonCamera* self)
{
    if (!Object_op_Implicit(self->cameraTransform) && Object_op_Implicit(Camera_get_main()))
        self->cameraTransform = Component_get_transform(Camera_get_main());
    if (!Object_op_Implicit(self->cameraTransform))
    {
        Debug_Log(Text("Please assign a camera to the ThirdPersonCamera script."));
        Behaviour_set_enabled(self, false);
    }
    self->_target = Component_get_transform(self);
    if (Object_op_Implicit(self->_target))
        self->controller = TalvexCast<ThirdPersonController>(Component_GetComponent(self->_target, TypeOf<ThirdPersonController>()));
    if (Object_op_Implicit(self->controller))
    {
        CharacterController* characterController = TalvexCast<CharacterController>(Component_get_collider(self->_target));
        Bounds bounds = Collider_get_bounds(characterController);
        const Vector3 position = Transform_get_position(self->_target);
        self->centerOffset = Bounds_get_center(&bounds) - position;
        self->headOffset = self->centerOffset;
        self->headOffset.y = Bounds_get_max(&bounds).y - position.y;
    }
    else
    {
        Debug_Log(Text("Please assign a target to the camera that has a ThirdPersonController script attached."));
    }
    CameraCutCall::Call(self, self->_target, self->centerOffset);
}

float ThirdPersonCamera_AngleDistance(ThirdPersonCamera*, float a, float b)
{
    // Both taken modulo 360, the difference not wrapped: 350 and 10 are 340 apart.
    return std::fabs(Mathf_Repeat(b, 360.0f) - Mathf_Repeat(a, 360.0f));
}

void ThirdPersonCamera_Apply(ThirdPersonCamera* self, Transform*, Vector3)
{
    if (!Object_op_Implicit(self->controller))
        return;
    const Vector3 targetPosition = Transform_get_position(self->_target);
    const Vector3 center = targetPosition + self->centerOffset;
    const Vector3 head = targetPosition + self->headOffset;
    const float headingAngle = Transform_get_eulerAngles(self->_target).y;
    float currentAngle = Transform_get_eulerAngles(self->cameraTransform).y;
    float targetAngle = headingAngle;

    if (Input_GetButton(Text(kSnapButton)))
        self->snap = true;
    if (self->snap)
    {
        // Within 3 degrees of the heading: the last snapping frame.
        if (CameraAngleDistanceCall::Call(self, currentAngle, headingAngle) < 3.0f)
            self->snap = false;
        currentAngle = Mathf_SmoothDampAngle(currentAngle, targetAngle, self->angleVelocity, self->snapSmoothLag, self->snapMaxSpeed);
    }
    else
    {
        // Held still just after a start or stop; no half-turn when walking backwards.
        if (ThirdPersonController_GetLockCameraTimer(self->controller) < self->lockCameraTimeout)
            targetAngle = currentAngle;
        if (CameraAngleDistanceCall::Call(self, currentAngle, targetAngle) > 160.0f && ThirdPersonController_IsMovingBackwards(self->controller))
            targetAngle += 180.0f;
        currentAngle = Mathf_SmoothDampAngle(currentAngle, targetAngle, self->angleVelocity, self->angularSmoothLag, self->angularMaxSpeed);
    }

    // Follows a jump down at once, up only when it is more than 5 units above.
    if (ThirdPersonController_IsJumping(self->controller))
    {
        const float newTargetHeight = center.y + self->height;
        if (newTargetHeight < self->targetHeight || newTargetHeight - self->targetHeight > 5.0f)
            self->targetHeight = newTargetHeight;
    }
    else
    {
        self->targetHeight = center.y + self->height;
    }
    const float currentHeight = Mathf_SmoothDamp(Transform_get_position(self->cameraTransform).y, self->targetHeight, self->heightVelocity, self->heightSmoothLag);

    const Quaternion currentRotation = Quaternion_Euler(0.0f, currentAngle, 0.0f);
    Transform_set_position(self->cameraTransform, center);
    Transform_set_position(self->cameraTransform, Transform_get_position(self->cameraTransform) + currentRotation * Vector3_get_back() * self->distance);
    Vector3 position = Transform_get_position(self->cameraTransform);
    position.y = currentHeight;
    Transform_set_position(self->cameraTransform, position);
    CameraSetUpRotationCall::Call(self, center, head);
}

void ThirdPersonCamera_LateUpdate(ThirdPersonCamera* self) { CameraApplyCall::Call(self, Component_get_transform(self), Vector3_get_zero()); }

void ThirdPersonCamera_Cut(ThirdPersonCamera* self, Transform*, Vector3)
{
    // Placed at once: near-zero smoothing and a high speed limit for one update.
    const float oldHeightSmooth = self->heightSmoothLag;
    const float oldSnapMaxSpeed = self->snapMaxSpeed;
    const float oldSnapSmooth = self->snapSmoothLag;
    self->snapMaxSpeed = 10000.0f;
    self->snapSmoothLag = 0.001f;
    self->heightSmoothLag = 0.001f;
    self->snap = true;
    CameraApplyCall::Call(self, Component_get_transform(self), Vector3_get_zero());
    self->heightSmoothLag = oldHeightSmooth;
    self->snapMaxSpeed = oldSnapMaxSpeed;
    self->snapSmoothLag = oldSnapSmooth;
}

void ThirdPersonCamera_SetUpRotation(ThirdPersonCamera* self, Vector3 centerPos, Vector3)
{
    const Vector3 cameraPos = Transform_get_position(self->cameraTransform);
    const Vector3 offsetToCenter = centerPos - cameraPos;
    const Quaternion yRotation = Quaternion_LookRotation(Vector3{offsetToCenter.x, 0.0f, offsetToCenter.z});
    // Looking down at the angle of the standard offset.
    const Vector3 relativeOffset = Vector3_get_forward() * self->distance + Vector3_get_down() * self->height;
    Transform_set_rotation(self->cameraTransform, yRotation * Quaternion_LookRotation(relativeOffset));

    Camera* camera = Component_get_camera(self->cameraTransform);
    Ray centerRay = Camera_ViewportPointToRay(camera, Vector3{0.5f, 0.5f, 1.0f});
    Ray topRay = Camera_ViewportPointToRay(camera, Vector3{0.5f, self->clampHeadPositionScreenSpace, 1.0f});
    const Vector3 centerRayPos = Ray_GetPoint(&centerRay, self->distance);
    const Vector3 topRayPos = Ray_GetPoint(&topRay, self->distance);
    const float centerToTopAngle = Vector3_Angle(centerRay.m_Direction, topRay.m_Direction);
    const float heightToAngle = centerToTopAngle / (centerRayPos.y - topRayPos.y);
    const float extraLookAngle = heightToAngle * (centerRayPos.y - centerPos.y);
    // The head would leave the band: tilt up by the excess.
    if (extraLookAngle >= centerToTopAngle)
        Transform_set_rotation(self->cameraTransform,
                               Transform_get_rotation(self->cameraTransform) * Quaternion_Euler(-(extraLookAngle - centerToTopAngle), 0.0f, 0.0f));
}

Vector3 ThirdPersonCamera_GetCenterOffset(ThirdPersonCamera* self) { return self->centerOffset; }

void ThirdPersonCamera_DebugDrawStuff(ThirdPersonCamera* self)
{
    const Vector3 position = Transform_get_position(self->_target);
    Debug_DrawLine(position, position + self->headOffset);
}

TALVEX_CLASS(ThirdPersonCamera, TalvexBehaviour, KYREL_SCRIPT_IMAGE, "", "ThirdPersonCamera", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(cameraTransform, kTalvexFieldPublic);
    TALVEX_FIELD(_target, kTalvexFieldPrivate);
    TALVEX_FIELD(distance, kTalvexFieldPublic);
    TALVEX_FIELD(height, kTalvexFieldPublic);
    TALVEX_FIELD(angularSmoothLag, kTalvexFieldPublic);
    TALVEX_FIELD(angularMaxSpeed, kTalvexFieldPublic);
    TALVEX_FIELD(heightSmoothLag, kTalvexFieldPublic);
    TALVEX_FIELD(snapSmoothLag, kTalvexFieldPublic);
    TALVEX_FIELD(snapMaxSpeed, kTalvexFieldPublic);
    TALVEX_FIELD(clampHeadPositionScreenSpace, kTalvexFieldPublic);
    TALVEX_FIELD(lockCameraTimeout, kTalvexFieldPublic);
    TALVEX_FIELD(headOffset, kTalvexFieldPrivate);
    TALVEX_FIELD(centerOffset, kTalvexFieldPrivate);
    TALVEX_FIELD(heightVelocity, kTalvexFieldPrivate);
    TALVEX_FIELD(angleVelocity, kTalvexFieldPrivate);
    TALVEX_FIELD(snap, kTalvexFieldPrivate);
    TALVEX_FIELD(controller, kTalvexFieldPrivate);
    TALVEX_FIELD(targetHeight, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(ThirdPersonCamera_ctor);
    TALVEX_VIRTUAL_METHOD("Awake", ThirdPersonCamera_Awake, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("DebugDrawStuff", ThirdPersonCamera_DebugDrawStuff, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("AngleDistance", ThirdPersonCamera_AngleDistance, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Apply", ThirdPersonCamera_Apply, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("LateUpdate", ThirdPersonCamera_LateUpdate, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Cut", ThirdPersonCamera_Cut, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("SetUpRotation", ThirdPersonCamera_SetUpRotation, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("GetCenterOffset", ThirdPersonCamera_GetCenterOffset, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<ThirdPersonCamera>, kTalvexMethodPublic);
}
