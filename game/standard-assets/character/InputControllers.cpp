#include "game/standard-assets/character/InputControllers.h"
#include <algorithm>
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/character/StandardAssetNames.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/ObjectModel.h"

using namespace KyrelEngine;
using namespace StandardAssets;
using namespace StandardAssetNames;

namespace
{
using ProjectOntoPlaneCall = TalvexVirtualCall<PlatformInputController, "ProjectOntoPlane", Vector3(PlatformInputController*, Vector3, Vector3)>;
using ConstantSlerpCall = TalvexVirtualCall<PlatformInputController, "ConstantSlerp", Vector3(PlatformInputController*, Vector3, Vector3, float)>;

CharacterMotor* FindMotor(Component* self)
{
    return TalvexCast<CharacterMotor>(Component_GetComponent(self, TypeOf<CharacterMotor>()));
}
} // namespace

Vector3 ShapeMoveInput(Vector3 direction)
{
    if (direction == Vector3_get_zero())
        return direction;
    float length = Vector3_Magnitude(direction);
    direction = direction / length;
    length = std::min(1.0f, length);
    length = length * length;
    return direction * length;
}

void FPSInputController_Awake(FPSInputController* self) { self->motor = FindMotor(self); }

void FPSInputController_Update(FPSInputController* self)
{
    const Vector3 direction = ShapeMoveInput(Vector3{Input_GetAxis(Text(kHorizontalAxis)), 0.0f, Input_GetAxis(Text(kVerticalAxis))});
    CharacterMotor& motor = Checked(self->motor);
    motor.inputMoveDirection = Transform_get_rotation(Component_get_transform(self)) * direction;
    motor.inputJump = Input_GetButton(Text(kJumpButton));
}

void PlatformInputController_ctor(PlatformInputController* self)
{
    self->autoRotate = true;
    self->maxRotationSpeed = 360.0f;
}

void PlatformInputController_Awake(PlatformInputController* self) { self->motor = FindMotor(self); }

void PlatformInputController_Update(PlatformInputController* self)
{
    // The stick's up is the screen's up.
    Vector3 direction = ShapeMoveInput(Vector3{Input_GetAxis(Text(kHorizontalAxis)), Input_GetAxis(Text(kVerticalAxis)), 0.0f});
    Transform* camera = Component_get_transform(Required(Camera_get_main()));
    Transform* transform = Component_get_transform(self);
    direction = Transform_get_rotation(camera) * direction;
    // The view plane tilted onto the ground plane of the character.
    direction = Quaternion_FromToRotation(-Transform_get_forward(camera), Transform_get_up(transform)) * direction;
    CharacterMotor& motor = Checked(self->motor);
    motor.inputMoveDirection = direction;
    motor.inputJump = Input_GetButton(Text(kJumpButton));

    if (self->autoRotate && Vector3_SqrMagnitude(direction) > 0.01f)
    {
        Vector3 forward = ConstantSlerpCall::Call(self, Transform_get_forward(transform), direction,
                                                  self->maxRotationSpeed * TalvexICall::KyrelEngine_Time::get_deltaTime());
        forward = ProjectOntoPlaneCall::Call(self, forward, Transform_get_up(transform));
        Transform_set_rotation(transform, Quaternion_LookRotation(forward, Transform_get_up(transform)));
    }
}

Vector3 PlatformInputController_ProjectOntoPlane(PlatformInputController*, Vector3 v, Vector3 normal)
{
    return v - Vector3_Project(v, normal);
}

Vector3 PlatformInputController_ConstantSlerp(PlatformInputController*, Vector3 from, Vector3 to, float angle)
{
    // Turns by at most `angle` degrees, landing exactly on `to` when less is left.
    const float value = std::min(1.0f, angle / Vector3_Angle(from, to));
    return Vector3_Slerp(from, to, value);
}

TALVEX_CLASS(FPSInputController, TalvexBehaviour, KYREL_SCRIPT_IMAGE, "", "FPSInputController", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(motor, kTalvexFieldPrivate);
    TALVEX_VIRTUAL_METHOD("Awake", FPSInputController_Awake, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Update", FPSInputController_Update, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<FPSInputController>, kTalvexMethodPublic);
}

TALVEX_CLASS(PlatformInputController, TalvexBehaviour, KYREL_SCRIPT_IMAGE, "", "PlatformInputController", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(autoRotate, kTalvexFieldPublic);
    TALVEX_FIELD(maxRotationSpeed, kTalvexFieldPublic);
    TALVEX_FIELD(motor, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(PlatformInputController_ctor);
    TALVEX_VIRTUAL_METHOD("Awake", PlatformInputController_Awake, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Update", PlatformInputController_Update, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ProjectOntoPlane", PlatformInputController_ProjectOntoPlane, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("ConstantSlerp", PlatformInputController_ConstantSlerp, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<PlatformInputController>, kTalvexMethodPublic);
}
