#include "game/standard-assets/utility/DragRigidbody.h"
#include "game/standard-assets/character/ScriptVectors.h"
#include "game/standard-assets/character/StandardAssetNames.h"
#include "scripting/engine/Input.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"

using namespace KyrelEngine;
using namespace StandardAssets;
using namespace StandardAssetNames;

namespace
{
// Rays reach this far.
constexpr float kDragReach = 100.0f;
using FindCameraCall = TalvexVirtualCall<DragRigidbody, "FindCamera", Camera*(DragRigidbody*)>;

Ray MouseRay(Camera* camera) { return Camera_ScreenPointToRay(Required(camera), Input_get_mousePosition()); }
} // namespace

void DragRigidbody_ctor(DragRigidbody* self)
{
    self->spring = 50.0f;
    self->damper = 5.0f;
    self->drag = 10.0f;
    self->angularDrag = 5.0f;
    self->distance = 0.2f;
}

void DragRigidbody_Update(DragRigidbody* self)
{
    if (!Input_GetMouseButtonDown(0))
        return;
    RaycastHit hit{};
    if (!Physics_Raycast(MouseRay(FindCameraCall::Call(self)), hit, kDragReach))
        return;
    Rigidbody* body = RaycastHit_get_rigidbody(&hit);
    if (!Object_op_Implicit(body) || Rigidbody_get_isKinematic(body))
        return;
    // A destroyed anchor is made again.
    if (!Object_op_Implicit(self->springJoint))
    {
        GameObject* anchor = GameObject_New(Text(kDragAnchorName));
        Rigidbody* anchorBody = static_cast<Rigidbody*>(GameObject_AddComponent(anchor, Text(kRigidbodyClass)));
        self->springJoint = static_cast<SpringJoint*>(GameObject_AddComponent(anchor, Text(kSpringJointClass)));
        Rigidbody_set_isKinematic(anchorBody, true);
    }
    Transform* anchorTransform = Component_get_transform(self->springJoint);
    Transform_set_position(anchorTransform, RaycastHit_get_point(&hit));
    if (self->attachToCenterOfMass)
    {
        const Vector3 centre = Transform_TransformDirection(Component_get_transform(self), Rigidbody_get_centerOfMass(body)) +
                               Transform_get_position(Component_get_transform(body));
        Joint_set_anchor(self->springJoint, Transform_InverseTransformPoint(anchorTransform, centre));
    }
    else
    {
        Joint_set_anchor(self->springJoint, Vector3_get_zero());
    }
    SpringJoint_set_spring(self->springJoint, self->spring);
    SpringJoint_set_damper(self->springJoint, self->damper);
    SpringJoint_set_maxDistance(self->springJoint, self->distance);
    Joint_set_connectedBody(self->springJoint, body);
    TalvexBehaviour_StartCoroutine(self, Text(kDragCoroutine), TalvexBox<float>(RaycastHit_get_distance(&hit)));
}

TalvexCoroutine DragRigidbody_DragObject(DragRigidbody* self, float distance)
{
    Rigidbody* body = Joint_get_connectedBody(self->springJoint);
    const float oldDrag = Rigidbody_get_drag(body);
    const float oldAngularDrag = Rigidbody_get_angularDrag(body);
    Rigidbody_set_drag(body, self->drag);
    Rigidbody_set_angularDrag(body, self->angularDrag);
    Camera* camera = FindCameraCall::Call(self);
    while (Input_GetMouseButton(0))
    {
        Ray ray = MouseRay(camera);
        Transform_set_position(Component_get_transform(self->springJoint), Ray_GetPoint(&ray, distance));
        co_yield nullptr;
    }
    // The anchor stays for the next drag.
    Rigidbody* connected = Joint_get_connectedBody(self->springJoint);
    if (Object_op_Implicit(connected))
    {
        Rigidbody_set_drag(connected, oldDrag);
        Rigidbody_set_angularDrag(connected, oldAngularDrag);
        Joint_set_connectedBody(self->springJoint, nullptr);
    }
}

Camera* DragRigidbody_FindCamera(DragRigidbody* self)
{
    Camera* own = Component_get_camera(self);
    return Object_op_Implicit(own) ? own : Camera_get_main();
}

TALVEX_CLASS(DragRigidbody, TalvexBehaviour, KYREL_SCRIPT_IMAGE, "", "DragRigidbody", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(spring, kTalvexFieldPublic);
    TALVEX_FIELD(damper, kTalvexFieldPublic);
    TALVEX_FIELD(drag, kTalvexFieldPublic);
    TALVEX_FIELD(angularDrag, kTalvexFieldPublic);
    TALVEX_FIELD(distance, kTalvexFieldPublic);
    TALVEX_FIELD(attachToCenterOfMass, kTalvexFieldPublic);
    TALVEX_FIELD(springJoint, kTalvexFieldPrivate);
    TALVEX_CONSTRUCTOR(DragRigidbody_ctor);
    TALVEX_VIRTUAL_METHOD("Update", DragRigidbody_Update, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("DragObject", DragRigidbody_DragObject, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("FindCamera", DragRigidbody_FindCamera, kTalvexMethodPublic);
    TALVEX_VIRTUAL_METHOD("Main", ScriptMain<DragRigidbody>, kTalvexMethodPublic);
}
