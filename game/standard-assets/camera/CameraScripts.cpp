#include "game/standard-assets/camera/CameraScripts.h"
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/character/StandardAssetNames.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/Physics.h"

using namespace KyrelEngine;
using namespace StandardAssets;
using namespace StandardAssetNames;

namespace
{
// The orbit's speed factor, fixed whatever the frame time.
constexpr float kOrbitStep = 0.02f;

// So that physics does not turn the object.
void FreezeRigidbodyRotation(Component* self)
{
    Rigidbody* body = static_cast<Rigidbody*>(Component_get_rigidbody(self));
    if (Object_op_Implicit(body))
        Rigidbody_set_freezeRotation(body, true);
}

float MouseX() { return Input_GetAxis(Text(kMouseXAxis)); }
float MouseY() { return Input_GetAxis(Text(kMouseYAxis)); }
} // namespace

// ---- MouseLook ---------------------------------------------------------------------------------

void MouseLook_ctor(MouseLook* self)
{
    self->sensitivityX = 15.0f;
    self->sensitivityY = 15.0f;
    self->minimumX = -360.0f;
    self->maximumX = 360.0f;
    self->minimumY = -60.0f;
    self->maximumY = 60.0f;
}

void MouseLook_Start(MouseLook* self) { FreezeRigidbodyRotation(self); }

void MouseLook_Update(MouseLook* self)
{
    // The pitch is accumulated here and written negated (mouse up looks up); the yaw is read
    // back each frame, so that other scripts may turn the object too.
    Transform* transform = Component_get_transform(self);
    if (self->axes == MouseLookRotationAxes_MouseX)
    {
        Transform_Rotate(transform, 0.0f, MouseX() * self->sensitivityX, 0.0f);
        return;
    }
    const float yaw = self->axes == MouseLookRotationAxes_MouseXAndY
                          ? Transform_get_localEulerAngles(transform).y + MouseX() * self->sensitivityX
                          : Transform_get_localEulerAngles(transform).y;
    self->rotationY = Mathf_Clamp(self->rotationY + MouseY() * self->sensitivityY, self->minimumY, self->maximumY);
    Transform_set_localEulerAngles(transform, Vector3{-self->rotationY, yaw, 0.0f});
}

// ---- MouseOrbit --------------------------------------------------------------------------------

void MouseOrbit_ctor(MouseOrbit* self)
{
    self->distance = 10.0f;
    self->xSpeed = 250.0f;
    self->ySpeed = 120.0f;
    self->yMinLimit = -20;
    self->yMaxLimit = 80;
}

void MouseOrbit_Start(MouseOrbit* self)
{
    const Vector3 angles = Transform_get_eulerAngles(Component_get_transform(self));
    self->x = angles.y;
    self->y = angles.x;
    FreezeRigidbodyRotation(self);
}

void MouseOrbit_LateUpdate(MouseOrbit* self)
{
    if (!Object_op_Implicit(self->target))
        return;
    self->x += MouseX() * self->xSpeed * kOrbitStep;
    self->y -= MouseY() * self->ySpeed * kOrbitStep;
    self->y = MouseOrbit_ClampAngle(self->y, float(self->yMinLimit), float(self->yMaxLimit));
    const Quaternion rotation = Quaternion_Euler(self->y, self->x, 0.0f);
    const Vector3 position = rotation * Vector3{0.0f, 0.0f, -self->distance} + Transform_get_position(self->target);
    Transform* transform = Component_get_transform(self);
    Transform_set_rotation(transform, rotation);
    Transform_set_position(transform, position);
}

float MouseOrbit_ClampAngle(float angle, float min, float max)
{
    if (angle < -360.0f)
        angle += 360.0f;
    if (angle > 360.0f)
        angle -= 360.0f;
    return Mathf_Clamp(angle, min, max);
}

// ---- SmoothFollow ------------------------------------------------------------------------------

void SmoothFollow_ctor(SmoothFollow* self)
{
    self->distance = 10.0f;
    self->height = 5.0f;
    self->heightDamping = 2.0f;
    self->rotationDamping = 3.0f;
}

void SmoothFollow_LateUpdate(SmoothFollow* self)
{
    if (!Object_op_Implicit(self->target))
        return;
    Transform* transform = Component_get_transform(self);
    const float wantedAngle = Transform_get_eulerAngles(self->target).y;
    const float wantedHeight = Transform_get_position(self->target).y + self->height;
    const float angle = Mathf_LerpAngle(Transform_get_eulerAngles(transform).y, wantedAngle, self->rotationDamping * DeltaTime());
    const float currentHeight = Mathf_Lerp(Transform_get_position(transform).y, wantedHeight, self->heightDamping * DeltaTime());
    const Quaternion rotation = Quaternion_Euler(0.0f, angle, 0.0f);
    Transform_set_position(transform, Transform_get_position(self->target));
    Transform_set_position(transform, Transform_get_position(transform) - rotation * Vector3_get_forward() * self->distance);
    Vector3 position = Transform_get_position(transform);
    position.y = currentHeight;
    Transform_set_position(transform, position);
    Transform_LookAt(transform, self->target);
}

// ---- SmoothLookAt ------------------------------------------------------------------------------

void SmoothLookAt_ctor(SmoothLookAt* self)
{
    self->damping = 6.0f;
    self->smooth = true;
}

void SmoothLookAt_LateUpdate(SmoothLookAt* self)
{
    if (!Object_op_Implicit(self->target))
        return;
    Transform* transform = Component_get_transform(self);
    if (self->smooth)
    {
        const Quaternion rotation = Quaternion_LookRotation(Transform_get_position(self->target) - Transform_get_position(transform));
        Transform_set_rotation(transform, Quaternion_Slerp(Transform_get_rotation(transform), rotation, DeltaTime() * self->damping));
    }
    else
    {
        Transform_LookAt(transform, self->target);
    }
}

void SmoothLookAt_Start(SmoothLookAt* self) { FreezeRigidbodyRotation(self); }

TALVEX_ENUM_CLASS(MouseLookRotationAxes, KYREL_MAIN_SCRIPT_IMAGE, "", "MouseLook+RotationAxes")

TALVEX_CLASS(MouseLook, TalvexBehaviour, KYREL_MAIN_SCRIPT_IMAGE, "", "MouseLook", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(axes, kTalvexFieldPublic);
    TALVEX_FIELD(sensitivityX, kTalvexFieldPublic);
    TALVEX_FIELD(sensitivityY, kTalvexFieldPublic);
    TALVEX_FIELD(minimumX, kTalvexFieldPublic);
    TALVEX_FIELD(maximumX, kTalvexFieldPublic);
    TALVEX_FIELD(minimumY, kTalvexFieldPublic);
    TALVEX_FIELD(maximumY, kTalvexFieldPublic);
    TALVEX_FIELD(rotationY, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(MouseLook_ctor);
    TALVEX_METHOD("Update", MouseLook_Update, kTalvexMethodPrivate);
    TALVEX_METHOD("Start", MouseLook_Start, kTalvexMethodPrivate);
}

TALVEX_CLASS(MouseOrbit, TalvexBehaviour, KYREL_SCRIPT_IMAGE, "", "MouseOrbit", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(target, kTalvexFieldPublic);
    TALVEX_FIELD(distance, kTalvexFieldPublic);
    TALVEX_FIELD(xSpeed, kTalvexFieldPublic);
    TALVEX_FIELD(ySpeed, kTalvexFieldPublic);
    TALVEX_FIELD(yMinLimit, kTalvexFieldPublic);
    TALVEX_FIELD(yMaxLimit, kTalvexFieldPublic);
    TALVEX_FIELD(x, kTalvexFieldPrivate);
    TALVEX_FIELD(y, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(MouseOrbit_ctor);
    TALVEX_VIRTUAL_METHOD("Start", MouseOrbit_Start, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("LateUpdate", MouseOrbit_LateUpdate, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("ClampAngle", MouseOrbit_ClampAngle, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<MouseOrbit>, kTalvexMethodPublic);
}

TALVEX_CLASS(SmoothFollow, TalvexBehaviour, KYREL_SCRIPT_IMAGE, "", "SmoothFollow", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(target, kTalvexFieldPublic);
    TALVEX_FIELD(distance, kTalvexFieldPublic);
    TALVEX_FIELD(height, kTalvexFieldPublic);
    TALVEX_FIELD(heightDamping, kTalvexFieldPublic);
    TALVEX_FIELD(rotationDamping, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(SmoothFollow_ctor);
    TALVEX_VIRTUAL_METHOD("LateUpdate", SmoothFollow_LateUpdate, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<SmoothFollow>, kTalvexMethodPublic);
}

TALVEX_CLASS(SmoothLookAt, TalvexBehaviour, KYREL_SCRIPT_IMAGE, "", "SmoothLookAt", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(target, kTalvexFieldPublic);
    TALVEX_FIELD(damping, kTalvexFieldPublic);
    TALVEX_FIELD(smooth, kTalvexFieldPublic);
    TALVEX_CONSTRUCTOR(SmoothLookAt_ctor);
    TALVEX_VIRTUAL_METHOD("LateUpdate", SmoothLookAt_LateUpdate, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Start", SmoothLookAt_Start, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<SmoothLookAt>, kTalvexMethodPublic);
}
