#pragma once
// The character motor's input controllers. Each sits beside a CharacterMotor and writes only
// its two inputs from the movement axes and the jump button, once a frame: FPSInputController
// relative to the character's own facing, PlatformInputController relative to the main camera,
// turning the character towards its direction of travel. Their public operations are virtual.
#include "game/standard-assets/character/CharacterMotor.h"

struct FPSInputController : KyrelEngine::TalvexBehaviour
{
    CharacterMotor* motor;
    TALVEX_OBJECT(FPSInputController);
};

struct PlatformInputController : KyrelEngine::TalvexBehaviour
{
    bool autoRotate;          // turn the character towards its input direction
    float maxRotationSpeed;   // degrees per second
    CharacterMotor* motor;
    TALVEX_OBJECT(PlatformInputController);
};

// The two axes as a direction whose length is the squared deflection (at most 1): small stick
// deflections are finer and diagonal keys still give length 1.
KyrelEngine::Vector3 ShapeMoveInput(KyrelEngine::Vector3 direction);

void FPSInputController_Awake(FPSInputController* self);
void FPSInputController_Update(FPSInputController* self);
void PlatformInputController_ctor(PlatformInputController* self);
void PlatformInputController_Awake(PlatformInputController* self);
void PlatformInputController_Update(PlatformInputController* self);
KyrelEngine::Vector3 PlatformInputController_ProjectOntoPlane(PlatformInputController* self, KyrelEngine::Vector3 v, KyrelEngine::Vector3 normal);
KyrelEngine::Vector3 PlatformInputController_ConstantSlerp(PlatformInputController* self, KyrelEngine::Vector3 from, KyrelEngine::Vector3 to, float angle);
