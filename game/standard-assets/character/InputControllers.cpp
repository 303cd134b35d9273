/*
 * Feeds a CharacterMotor beside it with a world-space move direction and the jump button state on
 * every Update. Each controller finds its motor in Awake, and Checked raises the null-reference
 * exception if there is none. The axes are shaped by ShapeMoveInput first and rotated into the
 * world afterwards. The platform controller may then also turn its own transform, going through
 * virtual calls so that an override of either helper takes effect.
 */
#include "game/standard-assets/character/InputControllers.h"
#include <algorithm>
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/character/StandardAssetNames.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/ScriptMembers.h"

using namespace KyrelEngine;
using namespace StandardAssets;
using namespace StandardAssetNames;

namespace
{
using ProjectOntoPlaneCall = TalvexVirtual<PlatformInputController, "ProjectOntoPlane", Vector3(Vector3, Vector3)>;
using ConstantSlerpCall = TalvexVirtual<PlatformInputController, "ConstantSlerp", Vector3(Vector3, Vector3, float)>;

CharacterMotor* FindMotor(Component* self)
{
    return self->GetComponent<CharacterMotor>();
}
} // namespace

Vector3 ShapeMoveInput(Vector3 direction)
{
    // Zero has no direction, and dividing by its length would give NaN.
    if (direction == Vector3::zero())
        return direction;
    float length = Vector3::Magnitude(direction);
    direction = direction / length;
    // Clamping comes before squaring: (0.5, 0, 0) comes out with length 0.25, while (1, 0, 1), of
    // length 1.41, comes out with length 1.
    length = std::min(1.0f, length);
    length = length * length;
    return direction * length;
}

void FPSInputController::Awake() { motor = FindMotor(this); }

void FPSInputController::Update()
{
    const Vector3 direction = ShapeMoveInput(Vector3{Input::GetAxis(kHorizontalAxis), 0.0f, Input::GetAxis(kVerticalAxis)});
    CharacterMotor& motor = Checked(this->motor);
    motor.inputMoveDirection = transform()->rotation() * direction;
    motor.inputJump = Input::GetButton(kJumpButton);
}

void PlatformInputController::ctor()
{
    autoRotate = true;
    maxRotationSpeed = 360.0f;
}

void PlatformInputController::Awake() { motor = FindMotor(this); }

void PlatformInputController::Update()
{
    // The stick's up is the screen's up.
    Vector3 direction = ShapeMoveInput(Vector3{Input::GetAxis(kHorizontalAxis), Input::GetAxis(kVerticalAxis), 0.0f});
    Transform* camera = Camera::main()->transform();
    Transform* transform = this->transform();
    // With a level camera, stick up becomes world up here, and the next rotation tips it over to
    // point away from the camera.
    direction = camera->rotation() * direction;
    // The view plane tilted onto the ground plane of the character.
    direction = Quaternion::FromToRotation(-camera->forward(), transform->up()) * direction;
    CharacterMotor& motor = Checked(this->motor);
    motor.inputMoveDirection = direction;
    motor.inputJump = Input::GetButton(kJumpButton);

    // The length is already squared deflection, so this limit of 0.1 means a stick deflection of
    // about 0.32. Below it the character keeps its facing.
    if (autoRotate && Vector3::SqrMagnitude(direction) > 0.01f)
    {
        Vector3 forward = ConstantSlerpCall::Call(this, transform->forward(), direction, maxRotationSpeed * Time::deltaTime());
        // The turn may leave the ground plane when the input does; flattening it keeps the
        // character upright.
        forward = ProjectOntoPlaneCall::Call(this, forward, transform->up());
        transform->set_rotation(Quaternion::LookRotation(forward, transform->up()));
    }
}

Vector3 PlatformInputController::ProjectOntoPlane(Vector3 v, Vector3 normal)
{
    return v - Vector3::Project(v, normal);
}

Vector3 PlatformInputController::ConstantSlerp(Vector3 from, Vector3 to, float angle)
{
    // Turns by at most `angle` degrees, landing exactly on `to` when less is left.
    const float value = std::min(1.0f, angle / Vector3::Angle(from, to));
    // With 7.2 degrees allowed and 90 to go, the fraction is 0.08.
    return Vector3::Slerp(from, to, value);
}

#include "InputControllers.talvex.h"

TALVEX_MORE_OF(FPSInputController)
{
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<FPSInputController>, kTalvexMethodPublic);
}

TALVEX_MORE_OF(PlatformInputController)
{
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<PlatformInputController>, kTalvexMethodPublic);
}
