#pragma once
// The character motor's input controllers. Each sits beside a CharacterMotor and writes only
// its two inputs from the movement axes and the jump button, once a frame: FPSInputController
// relative to the character's own facing, PlatformInputController relative to the main camera,
// turning the character towards its direction of travel. Their public operations are virtual.
#include "game/standard-assets/character/CharacterMotor.h"

struct FPSInputController : KyrelEngine::TalvexBehaviour
{
TALVEX_PRIVATE:
    CharacterMotor* motor;

TALVEX_PUBLIC:
    TALVEX_VIRTUAL void Awake();
    TALVEX_VIRTUAL void Update();
    TALVEX_MORE;

    TALVEX_OBJECT(FPSInputController);
};

struct PlatformInputController : KyrelEngine::TalvexBehaviour
{
    bool autoRotate;          // turn the character towards its input direction
    float maxRotationSpeed;   // degrees per second
TALVEX_PRIVATE:
    CharacterMotor* motor;

    void ctor();
TALVEX_PUBLIC:
    TALVEX_VIRTUAL void Awake();
    TALVEX_VIRTUAL void Update();
    TALVEX_VIRTUAL KyrelEngine::Vector3 ProjectOntoPlane(KyrelEngine::Vector3 v, KyrelEngine::Vector3 normal);
    TALVEX_VIRTUAL KyrelEngine::Vector3 ConstantSlerp(KyrelEngine::Vector3 from, KyrelEngine::Vector3 to, float angle);
    TALVEX_MORE;

    TALVEX_OBJECT(PlatformInputController);
};

// The two axes as a direction whose length is the squared deflection (at most 1): small stick
// deflections are finer and diagonal keys still give length 1.
KyrelEngine::Vector3 ShapeMoveInput(KyrelEngine::Vector3 direction);
