#pragma once
// ThirdPersonCamera: sits on the character beside its ThirdPersonController and moves a camera
// so that it follows behind at a distance and height. It swings round behind with damped
// angular motion, but holds still briefly after each start or stop, never spins round when the
// character walks backwards, snaps behind while the snap button is held, rises only reluctantly
// in jumps, and tilts so that the head stays below a band of the screen.
#include "game/standard-assets/character/ThirdPersonController.h"
#include "scripting/engine/Camera.h"

struct ThirdPersonCamera : KyrelEngine::TalvexBehaviour
{
    KyrelEngine::Transform* cameraTransform;   // the main camera's when left empty
TALVEX_PRIVATE:
    KyrelEngine::Transform* _target;
TALVEX_PUBLIC:
    float distance;
    float height;
    float angularSmoothLag;
    float angularMaxSpeed;
    float heightSmoothLag;
    float snapSmoothLag;
    float snapMaxSpeed;
    float clampHeadPositionScreenSpace;  // highest viewport height of the head
    float lockCameraTimeout;
TALVEX_PRIVATE:
    KyrelEngine::Vector3 headOffset;
    KyrelEngine::Vector3 centerOffset;
    float heightVelocity;
    float angleVelocity;
    bool snap;
    ThirdPersonController* controller;
    float targetHeight;

    void ctor();
TALVEX_PUBLIC:
    TALVEX_VIRTUAL void Awake();
    TALVEX_VIRTUAL void DebugDrawStuff();
    TALVEX_VIRTUAL float AngleDistance(float a, float b);
    TALVEX_VIRTUAL void Apply(KyrelEngine::Transform* dummyTarget, KyrelEngine::Vector3 dummyCenter);
    TALVEX_VIRTUAL void LateUpdate();
    TALVEX_VIRTUAL void Cut(KyrelEngine::Transform* dummyTarget, KyrelEngine::Vector3 dummyCenter);
    TALVEX_VIRTUAL void SetUpRotation(KyrelEngine::Vector3 centerPos, KyrelEngine::Vector3 headPos);
    TALVEX_VIRTUAL KyrelEngine::Vector3 GetCenterOffset();
    TALVEX_MORE;

    TALVEX_OBJECT(ThirdPersonCamera);

private:
};
