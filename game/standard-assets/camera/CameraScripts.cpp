/*
 * Turns or places the object that each script sits on, from the mouse axes or from a target's
 * transform. MouseLook and MouseOrbit keep angles in their own fields between frames, while
 * SmoothFollow and SmoothLookAt ease from the transform's current pose, so there the transform
 * itself is the state. The scripts with a target work in LateUpdate, so that a target moved in
 * Update is already in its place for the frame, and they do nothing while the target is not alive.
 * The ctor bodies hold the starting settings, and the tables at the end add a Main method to three
 * of the classes.
 */
#include "game/standard-assets/camera/CameraScripts.h"
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/character/StandardAssetNames.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/Physics.h"
#include "scripting/engine/ScriptMembers.h"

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
    Rigidbody* body = self->rigidbody();
    if (Alive(body))
        body->set_freezeRotation(true);
}

float MouseX() { return Input::GetAxis(kMouseXAxis); }
float MouseY() { return Input::GetAxis(kMouseYAxis); }
} // namespace

// ---- MouseLook ---------------------------------------------------------------------------------

void MouseLook::ctor()
{
    sensitivityX = 15.0f;
    sensitivityY = 15.0f;
    minimumX = -360.0f;
    maximumX = 360.0f;
    minimumY = -60.0f;
    maximumY = 60.0f;
}

void MouseLook::Start() { FreezeRigidbodyRotation(this); }

void MouseLook::Update()
{
    // The pitch is accumulated here and written negated (mouse up looks up); the yaw is read
    // back each frame, so that other scripts may turn the object too.
    Transform* transform = this->transform();
    // This mode turns relative to the current rotation, so rotationY and its limits play no part
    // in it.
    if (axes == MouseLookRotationAxes_MouseX)
    {
        transform->Rotate(0.0f, MouseX() * sensitivityX, 0.0f);
        return;
    }
    // Writing localEulerAngles replaces all three angles at once, so the mode that only pitches
    // must pass the current yaw back unchanged.
    const float yaw = axes == MouseLookRotationAxes_MouseXAndY
                          ? transform->localEulerAngles().y + MouseX() * sensitivityX
                          : transform->localEulerAngles().y;
    // The running sum is clamped, not an angle read back from the transform: a pitch of -10 can
    // read back as 350, which the clamp would turn into maximumY.
    rotationY = Mathf::Clamp(rotationY + MouseY() * sensitivityY, minimumY, maximumY);
    transform->set_localEulerAngles(Vector3{-rotationY, yaw, 0.0f});
}

// ---- MouseOrbit --------------------------------------------------------------------------------

void MouseOrbit::ctor()
{
    distance = 10.0f;
    xSpeed = 250.0f;
    ySpeed = 120.0f;
    yMinLimit = -20;
    yMaxLimit = 80;
}

void MouseOrbit::Start()
{
    const Vector3 angles = transform()->eulerAngles();
    // The fields follow the mouse axes, not the rotation axes: x holds the yaw, a turn about the
    // vertical, and y holds the pitch.
    x = angles.y;
    y = angles.x;
    FreezeRigidbodyRotation(this);
}

void MouseOrbit::LateUpdate()
{
    if (!Alive(target))
        return;
    // With an xSpeed of 250 one unit of the mouse axis turns the orbit by 250 * 0.02 = 5 degrees.
    x += MouseX() * xSpeed * kOrbitStep;
    y -= MouseY() * ySpeed * kOrbitStep;
    y = ClampAngle(y, float(yMinLimit), float(yMaxLimit));
    const Quaternion rotation = Quaternion::Euler(y, x, 0.0f);
    // The same rotation places and aims the object, which is why it faces the target. At a pitch
    // of 30 and a distance of 10 it sits 5 above the target and about 8.66 behind.
    const Vector3 position = rotation * Vector3{0.0f, 0.0f, -distance} + target->position();
    Transform* transform = this->transform();
    transform->set_rotation(rotation);
    transform->set_position(position);
}

float MouseOrbit::ClampAngle(float angle, float min, float max)
{
    // One turn is added or removed at most: 370 becomes 10, but 800 becomes 440 and is left to the
    // clamp.
    if (angle < -360.0f)
        angle += 360.0f;
    if (angle > 360.0f)
        angle -= 360.0f;
    return Mathf::Clamp(angle, min, max);
}

// ---- SmoothFollow ------------------------------------------------------------------------------

void SmoothFollow::ctor()
{
    distance = 10.0f;
    height = 5.0f;
    heightDamping = 2.0f;
    rotationDamping = 3.0f;
}

void SmoothFollow::LateUpdate()
{
    if (!Alive(target))
        return;
    Transform* transform = this->transform();
    const float wantedAngle = target->eulerAngles().y;
    const float wantedHeight = target->position().y + height;
    // LerpAngle takes the short way across 0, so 350 to 10 is a turn of 20 degrees. A frame of
    // 0.02 s at a damping of 3 covers 6 percent of what remains. Angle and height are both read
    // here, before the position is overwritten below.
    const float angle = Mathf::LerpAngle(transform->eulerAngles().y, wantedAngle, rotationDamping * DeltaTime());
    const float currentHeight = Mathf::Lerp(transform->position().y, wantedHeight, heightDamping * DeltaTime());
    const Quaternion rotation = Quaternion::Euler(0.0f, angle, 0.0f);
    // Only heading and height are eased; the horizontal distance is exact in each frame. LookAt
    // comes last because it aims from the final position.
    transform->set_position(target->position());
    transform->set_position(transform->position() - rotation * Vector3::forward() * distance);
    Vector3 position = transform->position();
    position.y = currentHeight;
    transform->set_position(position);
    transform->LookAt(target);
}

// ---- SmoothLookAt ------------------------------------------------------------------------------

void SmoothLookAt::ctor()
{
    damping = 6.0f;
    smooth = true;
}

void SmoothLookAt::LateUpdate()
{
    if (!Alive(target))
        return;
    Transform* transform = this->transform();
    if (smooth)
    {
        // Each frame covers a share of the remaining turn, 12 percent for 0.02 s at a damping of
        // 6, so the turn slows as it nears the target.
        const Quaternion rotation = Quaternion::LookRotation(target->position() - transform->position());
        transform->set_rotation(Quaternion::Slerp(transform->rotation(), rotation, DeltaTime() * damping));
    }
    else
    {
        transform->LookAt(target);
    }
}

void SmoothLookAt::Start() { FreezeRigidbodyRotation(this); }

// The plus sign is the .NET notation for a nested type, though the C++ enum stands at the top
// level.
TALVEX_ENUM_CLASS(MouseLookRotationAxes, KYREL_MAIN_SCRIPT_IMAGE, "", "MouseLook+RotationAxes")

#include "CameraScripts.talvex.h"

TALVEX_MORE_OF(MouseOrbit)
{
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<MouseOrbit>, kTalvexMethodPublic);
}

TALVEX_MORE_OF(SmoothFollow)
{
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<SmoothFollow>, kTalvexMethodPublic);
}

TALVEX_MORE_OF(SmoothLookAt)
{
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<SmoothLookAt>, kTalvexMethodPublic);
}
