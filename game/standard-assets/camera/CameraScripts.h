#pragma once
// Four small camera scripts that set their own object's transform: MouseLook turns it from the
// mouse axes with the pitch clamped (main script image); MouseOrbit orbits a target at a fixed
// distance; SmoothFollow keeps behind a target at a distance and height, following its heading
// and height with damping; SmoothLookAt turns towards a target. MouseLook, MouseOrbit and
// SmoothLookAt freeze their rigid body's rotation.
#include "scripting/engine/KyrelEngine.h"

enum MouseLookRotationAxes : int32_t
{
    MouseLookRotationAxes_MouseXAndY = 0,
    MouseLookRotationAxes_MouseX = 1,
    MouseLookRotationAxes_MouseY = 2,
};
TALVEX_DECLARE_ENUM(MouseLookRotationAxes);

struct MouseLook : KyrelEngine::TalvexBehaviour
{
    MouseLookRotationAxes axes;
    float sensitivityX;   // degrees of yaw per unit of the horizontal mouse axis
    float sensitivityY;
    float minimumX;       // yaw limits the update does not apply
    float maximumX;
    float minimumY;       // pitch limits
    float maximumY;
    float rotationY;      // the accumulated pitch
    TALVEX_OBJECT(MouseLook);
};

struct MouseOrbit : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::Transform* target;
    float distance;
    float xSpeed;
    float ySpeed;
    int32_t yMinLimit;
    int32_t yMaxLimit;
    float x;
    float y;
    TALVEX_OBJECT(MouseOrbit);
};

struct SmoothFollow : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::Transform* target;
    float distance;
    float height;
    float heightDamping;
    float rotationDamping;
    TALVEX_OBJECT(SmoothFollow);
};

struct SmoothLookAt : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::Transform* target;
    float damping;
    bool smooth;
    TALVEX_OBJECT(SmoothLookAt);
};

void MouseLook_Update(MouseLook* self);
void MouseOrbit_Start(MouseOrbit* self);
void MouseOrbit_LateUpdate(MouseOrbit* self);
// The angle brought once into -360..360, then clamped.
float MouseOrbit_ClampAngle(float angle, float min, float max);
void SmoothFollow_LateUpdate(SmoothFollow* self);
void SmoothLookAt_LateUpdate(SmoothLookAt* self);
