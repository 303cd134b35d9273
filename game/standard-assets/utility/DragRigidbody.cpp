/*
 * Lets the left mouse button drag physics bodies by a spring. A press casts a ray, places a
 * reusable anchor at the hit point and joins the body to it; a coroutine then moves the anchor
 * with the pointer until release, when the body is let go and its damping restored.
 */
#include "game/standard-assets/utility/DragRigidbody.h"
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/character/StandardAssetNames.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "scripting/engine/ScriptMembers.h"

using namespace KyrelEngine;
using namespace StandardAssets;
using namespace StandardAssetNames;

namespace
{
// Rays reach this far.
constexpr float kDragReach = 100.0f;
using FindCameraCall = TalvexVirtual<DragRigidbody, "FindCamera", Camera*()>;

Ray MouseRay(Camera* camera) { return Required(camera)->ScreenPointToRay(Input::mousePosition()); }
} // namespace

void DragRigidbody::ctor()
{
    spring = 50.0f;
    damper = 5.0f;
    drag = 10.0f;
    angularDrag = 5.0f;
    distance = 0.2f;
}

// Acts only on the frame of the press; DragObject handles the rest of the drag.
void DragRigidbody::Update()
{
    if (!Input::GetMouseButtonDown(0))
        return;
    RaycastHit hit{};
    if (!Physics::Raycast(MouseRay(FindCameraCall::Call(this)), hit, kDragReach))
        return;
    Rigidbody* body = hit.rigidbody();
    // A kinematic body does not answer to spring forces, so it is not picked up.
    if (!Alive(body) || body->isKinematic())
        return;
    // A destroyed anchor is made again.
    if (!Alive(springJoint))
    {
        GameObject* anchor = GameObject::New(kDragAnchorName);
        Rigidbody* anchorBody = static_cast<Rigidbody*>(anchor->AddComponent(kRigidbodyClass));
        springJoint = static_cast<SpringJoint*>(anchor->AddComponent(kSpringJointClass));
        // Kinematic, so the spring pulls the body towards the anchor and not the anchor towards
        // the body.
        anchorBody->set_isKinematic(true);
    }
    Transform* anchorTransform = springJoint->transform();
    anchorTransform->set_position(hit.point());
    if (attachToCenterOfMass)
    {
        const Vector3 centre = transform()->TransformDirection(body->centerOfMass()) + body->transform()->position();
        springJoint->set_anchor(anchorTransform->InverseTransformPoint(centre));
    }
    else
    {
        springJoint->set_anchor(Vector3::zero());
    }
    springJoint->set_spring(spring);
    springJoint->set_damper(damper);
    springJoint->set_maxDistance(distance);
    // Joined once the anchor stands at the hit point and the spring is set up.
    springJoint->set_connectedBody(body);
    StartCoroutine(kDragCoroutine, TalvexBox<float>(hit.distance()));
}

// The parameter hides the field of the same name: here it is the hit's distance along the ray,
// kept for the whole drag, not the joint's slack.
TalvexCoroutine DragRigidbody::DragObject(float distance)
{
    Rigidbody* body = springJoint->connectedBody();
    // Read before the drag values overwrite them, to be put back on release.
    const float oldDrag = body->drag();
    const float oldAngularDrag = body->angularDrag();
    body->set_drag(drag);
    body->set_angularDrag(angularDrag);
    Camera* camera = FindCameraCall::Call(this);
    while (Input::GetMouseButton(0))
    {
        Ray ray = MouseRay(camera);
        springJoint->transform()->set_position(ray.GetPoint(distance));
        co_yield nullptr;
    }
    // The anchor stays for the next drag.
    Rigidbody* connected = springJoint->connectedBody();
    // A body destroyed in mid-drag has nothing to restore.
    if (Alive(connected))
    {
        connected->set_drag(oldDrag);
        connected->set_angularDrag(oldAngularDrag);
        springJoint->set_connectedBody(nullptr);
    }
}

Camera* DragRigidbody::FindCamera()
{
    // A live camera on this object takes precedence over the main one.
    auto own = camera();
    return Alive(own) ? own : Camera::main();
}

#include "DragRigidbody.talvex.h"

TALVEX_MORE_OF(DragRigidbody)
{
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<DragRigidbody>, kTalvexMethodPublic);
}
