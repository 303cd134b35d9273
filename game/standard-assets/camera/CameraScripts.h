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
TALVEX_PRIVATE:
    float rotationY;      // the accumulated pitch

    TALVEX_IMAGE("Assembly-CSharp");
    TALVEX_OBJECT(MouseLook);

private:
TALVEX_PRIVATE:
    void ctor();
    void Update();
    void Start();
};

struct MouseOrbit : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::Transform* target;
    float distance;
    float xSpeed;
    float ySpeed;
    int32_t yMinLimit;
    int32_t yMaxLimit;
TALVEX_PRIVATE:
    float x;
    float y;
    void ctor();

TALVEX_PUBLIC:
    TALVEX_VIRTUAL void Start();
    TALVEX_VIRTUAL void LateUpdate();
    // The angle brought once into -360..360, then clamped.
    static float ClampAngle(float angle, float min, float max);
    TALVEX_MORE;

    TALVEX_OBJECT(MouseOrbit);

private:
};

struct SmoothFollow : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::Transform* target;
    float distance;
    float height;
    float heightDamping;
    float rotationDamping;

    TALVEX_OBJECT(SmoothFollow);

private:
TALVEX_PUBLIC:
    void ctor();
    TALVEX_VIRTUAL void LateUpdate();
    TALVEX_MORE;
};

struct SmoothLookAt : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::Transform* target;
    float damping;
    bool smooth;

    TALVEX_OBJECT(SmoothLookAt);

private:
TALVEX_PUBLIC:
    void ctor();
    TALVEX_VIRTUAL void LateUpdate();
    TALVEX_VIRTUAL void Start();
    TALVEX_MORE;
};
