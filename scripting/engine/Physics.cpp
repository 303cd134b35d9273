// The class records of KyrelEngine.Physics, Rigidbody, the joints, the colliders,
// CharacterController and the members of RaycastHit and ControllerColliderHit, by name.
#include "scripting/engine/Physics.h"

namespace KyrelEngine
{
GameObject* ControllerColliderHit_get_gameObject(ControllerColliderHit* self)
{
    Collider* collider = ControllerColliderHit_get_collider(self);
    // A plain pointer test: a hit without a collider raises the managed exception here, before the
    // collider is used. A destroyed collider has a non-null pointer and passes on to
    // Component_get_gameObject.
    if (collider == nullptr)
        TalvexRaiseNullReference();
    // Returned as the engine gives it, with no further null check, unlike the Component functions
    // that go through ComponentGameObjectOrRaise.
    return Component_get_gameObject(collider);
}

namespace
{
// The overloads by distinct names, for the class records.
bool PhysicsRaycastOriginDirection(Vector3 origin, Vector3 direction, RaycastHit& hit, float distance, int32_t mask)
{
    return Physics_Raycast(origin, direction, hit, distance, mask);
}
// hit is a reference to the caller's variable, so the result travels back through it while the
// return value is a plain bool.
bool PhysicsRaycastRay(Ray ray, RaycastHit& hit, float distance, int32_t mask) { return Physics_Raycast(ray, hit, distance, mask); }
// Takes no mask, so the one used is whatever the matching Physics_Raycast overload supplies. The
// next function leaves out the distance as well.
bool PhysicsRaycastRayDistance(Ray ray, RaycastHit& hit, float distance) { return Physics_Raycast(ray, hit, distance); }
bool PhysicsRaycastRayOnly(Ray ray, RaycastHit& hit) { return Physics_Raycast(ray, hit); }
// Returns the hits as an array and so has no hit parameter. It is separate from the Raycast group
// for its return type as well as its name.
TalvexArrayOf<RaycastHit>* PhysicsRaycastAllRay(Ray ray, float distance, int32_t mask) { return Physics_RaycastAll(ray, distance, mask); }
TalvexArrayOf<RaycastHit>* PhysicsRaycastAllOriginDirection(Vector3 origin, Vector3 direction, float distance, int32_t mask)
{
    return Physics_RaycastAll(origin, direction, distance, mask);
}
// mode is an int32_t rather than the enum, the same way the engine object functions take their
// options.
void RigidbodyAddForceVector(Rigidbody* self, Vector3 force, int32_t mode) { Rigidbody_AddForce(self, force, mode); }
void RigidbodyAddForceXYZ(Rigidbody* self, float x, float y, float z, int32_t mode) { Rigidbody_AddForce(self, x, y, z, mode); }
} // namespace

// Gives the two enums a class record, so they can be found by name as types.
TALVEX_ENUM_CLASS(ForceMode, KYREL_ENGINE_IMAGE, "KyrelEngine", "ForceMode");
TALVEX_ENUM_CLASS(CollisionFlags, KYREL_ENGINE_IMAGE, "KyrelEngine", "CollisionFlags");

// Four entries share the name Raycast and two share RaycastAll. Their parameters are what tells
// them apart, so a new overload needs its own forwarding function above and an entry here.
TALVEX_CLASS(Physics, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "Physics", kPublicClass)
{
    TALVEX_STATIC_METHOD("Raycast", PhysicsRaycastOriginDirection, kTalvexMethodPublic);
    // Recorded as private, unlike the other entries: it is the step the public overloads are built
    // on, not one of them.
    TALVEX_STATIC_METHOD("Internal_Raycast", Physics_Internal_Raycast, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("Raycast", PhysicsRaycastRayDistance, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Raycast", PhysicsRaycastRayOnly, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Raycast", PhysicsRaycastRay, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("RaycastAll", PhysicsRaycastAllRay, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("RaycastAll", PhysicsRaycastAllOriginDirection, kTalvexMethodPublic);
}

// Adds methods to a class whose own record is made elsewhere. The five entries are getters, so a
// script can read a hit by name but gets no setter from this list.
TALVEX_CLASS_EXTENSION(RaycastHit, Physics)
{
    TALVEX_METHOD("get_point", RaycastHit_get_point, kTalvexMethodPublic);
    TALVEX_METHOD("get_normal", RaycastHit_get_normal, kTalvexMethodPublic);
    TALVEX_METHOD("get_distance", RaycastHit_get_distance, kTalvexMethodPublic);
    TALVEX_METHOD("get_collider", RaycastHit_get_collider, kTalvexMethodPublic);
    TALVEX_METHOD("get_rigidbody", RaycastHit_get_rigidbody, kTalvexMethodPublic);
}

// Holds the members that can be looked up by name through this record. useGravity and
// freezeRotation have a setter entry and no getter, while centerOfMass and rotation have a getter
// and no setter.
TALVEX_CLASS(Rigidbody, Component, KYREL_ENGINE_IMAGE, "KyrelEngine", "Rigidbody", kSealedClass)
{
    TALVEX_METHOD("get_drag", Rigidbody_get_drag, kTalvexMethodPublic);
    TALVEX_METHOD("set_drag", Rigidbody_set_drag, kTalvexMethodPublic);
    TALVEX_METHOD("get_angularDrag", Rigidbody_get_angularDrag, kTalvexMethodPublic);
    TALVEX_METHOD("set_angularDrag", Rigidbody_set_angularDrag, kTalvexMethodPublic);
    TALVEX_METHOD("set_useGravity", Rigidbody_set_useGravity, kTalvexMethodPublic);
    TALVEX_METHOD("get_isKinematic", Rigidbody_get_isKinematic, kTalvexMethodPublic);
    TALVEX_METHOD("set_isKinematic", Rigidbody_set_isKinematic, kTalvexMethodPublic);
    TALVEX_METHOD("set_freezeRotation", Rigidbody_set_freezeRotation, kTalvexMethodPublic);
    // The vector and the three-float form under one managed name; both take the mode as their last
    // argument.
    TALVEX_METHOD("AddForce", RigidbodyAddForceVector, kTalvexMethodPublic);
    TALVEX_METHOD("AddForce", RigidbodyAddForceXYZ, kTalvexMethodPublic);
    TALVEX_METHOD("get_centerOfMass", Rigidbody_get_centerOfMass, kTalvexMethodPublic);
    TALVEX_METHOD("get_rotation", Rigidbody_get_rotation, kTalvexMethodPublic);
    TALVEX_METHOD("MovePosition", Rigidbody_MovePosition, kTalvexMethodPublic);
    TALVEX_METHOD("MoveRotation", Rigidbody_MoveRotation, kTalvexMethodPublic);
}

// Recorded as public and not sealed because SpringJoint derives from it. connectedBody and anchor
// are listed here once and reach SpringJoint by inheritance.
TALVEX_CLASS(Joint, Component, KYREL_ENGINE_IMAGE, "KyrelEngine", "Joint", kPublicClass)
{
    TALVEX_METHOD("get_connectedBody", Joint_get_connectedBody, kTalvexMethodPublic);
    TALVEX_METHOD("set_connectedBody", Joint_set_connectedBody, kTalvexMethodPublic);
    TALVEX_METHOD("set_anchor", Joint_set_anchor, kTalvexMethodPublic);
}
// Adds the spring's own values, as setters without getters.
TALVEX_CLASS(SpringJoint, Joint, KYREL_ENGINE_IMAGE, "KyrelEngine", "SpringJoint", kSealedClass)
{
    TALVEX_METHOD("set_spring", SpringJoint_set_spring, kTalvexMethodPublic);
    TALVEX_METHOD("set_damper", SpringJoint_set_damper, kTalvexMethodPublic);
    TALVEX_METHOD("set_maxDistance", SpringJoint_set_maxDistance, kTalvexMethodPublic);
}

// Extends the record that Object.cpp creates with an empty body. The collider classes below derive
// from Collider, so enabled, isTrigger, bounds and attachedRigidbody are not repeated in their
// records.
TALVEX_CLASS_EXTENSION(Collider, Physics)
{
    TALVEX_METHOD("get_enabled", Collider_get_enabled, kTalvexMethodPublic);
    TALVEX_METHOD("set_enabled", Collider_set_enabled, kTalvexMethodPublic);
    TALVEX_METHOD("get_attachedRigidbody", Collider_get_attachedRigidbody, kTalvexMethodPublic);
    TALVEX_METHOD("set_isTrigger", Collider_set_isTrigger, kTalvexMethodPublic);
    TALVEX_METHOD("get_bounds", Collider_get_bounds, kTalvexMethodPublic);
}
// center can be read and set by name, size just set.
TALVEX_CLASS(BoxCollider, Collider, KYREL_ENGINE_IMAGE, "KyrelEngine", "BoxCollider", kSealedClass)
{
    TALVEX_METHOD("get_center", BoxCollider_get_center, kTalvexMethodPublic);
    TALVEX_METHOD("set_center", BoxCollider_set_center, kTalvexMethodPublic);
    TALVEX_METHOD("set_size", BoxCollider_set_size, kTalvexMethodPublic);
}
// Has a setter for center but no getter, unlike the box and the capsule.
TALVEX_CLASS(SphereCollider, Collider, KYREL_ENGINE_IMAGE, "KyrelEngine", "SphereCollider", kSealedClass)
{
    TALVEX_METHOD("set_center", SphereCollider_set_center, kTalvexMethodPublic);
    TALVEX_METHOD("set_radius", SphereCollider_set_radius, kTalvexMethodPublic);
}
TALVEX_CLASS(MeshCollider, Collider, KYREL_ENGINE_IMAGE, "KyrelEngine", "MeshCollider", kSealedClass)
{
    TALVEX_METHOD("set_sharedMesh", MeshCollider_set_sharedMesh, kTalvexMethodPublic);
}
// Radius has a setter and no getter here, while center and height have both.
TALVEX_CLASS(CapsuleCollider, Collider, KYREL_ENGINE_IMAGE, "KyrelEngine", "CapsuleCollider", kSealedClass)
{
    TALVEX_METHOD("get_center", CapsuleCollider_get_center, kTalvexMethodPublic);
    TALVEX_METHOD("set_center", CapsuleCollider_set_center, kTalvexMethodPublic);
    TALVEX_METHOD("set_radius", CapsuleCollider_set_radius, kTalvexMethodPublic);
    TALVEX_METHOD("get_height", CapsuleCollider_get_height, kTalvexMethodPublic);
    TALVEX_METHOD("set_height", CapsuleCollider_set_height, kTalvexMethodPublic);
}
TALVEX_CLASS(WheelCollider, Collider, KYREL_ENGINE_IMAGE, "KyrelEngine", "WheelCollider", kSealedClass)
{
    TALVEX_METHOD("set_center", WheelCollider_set_center, kTalvexMethodPublic);
    TALVEX_METHOD("set_radius", WheelCollider_set_radius, kTalvexMethodPublic);
}
TALVEX_CLASS(TerrainCollider, Collider, KYREL_ENGINE_IMAGE, "KyrelEngine", "TerrainCollider", kSealedClass)
{
    TALVEX_METHOD("set_terrainData", TerrainCollider_set_terrainData, kTalvexMethodPublic);
}
// Derives from Collider and not from Component directly, so it also has the members of the
// Collider extension. Apart from Move the entries are getters: its radius, height and center
// cannot be set through this list.
TALVEX_CLASS(CharacterController, Collider, KYREL_ENGINE_IMAGE, "KyrelEngine", "CharacterController", kSealedClass)
{
    TALVEX_METHOD("Move", CharacterController_Move, kTalvexMethodPublic);
    TALVEX_METHOD("get_velocity", CharacterController_get_velocity, kTalvexMethodPublic);
    TALVEX_METHOD("get_radius", CharacterController_get_radius, kTalvexMethodPublic);
    TALVEX_METHOD("get_height", CharacterController_get_height, kTalvexMethodPublic);
    TALVEX_METHOD("get_center", CharacterController_get_center, kTalvexMethodPublic);
    TALVEX_METHOD("get_slopeLimit", CharacterController_get_slopeLimit, kTalvexMethodPublic);
    TALVEX_METHOD("get_stepOffset", CharacterController_get_stepOffset, kTalvexMethodPublic);
}

// Extends a record made elsewhere, like RaycastHit above.
TALVEX_CLASS_EXTENSION(ControllerColliderHit, Physics)
{
    TALVEX_METHOD("get_collider", ControllerColliderHit_get_collider, kTalvexMethodPublic);
    // The function at the top of this file, which goes through the collider, so reading gameObject
    // by name raises when the hit has none.
    TALVEX_METHOD("get_gameObject", ControllerColliderHit_get_gameObject, kTalvexMethodPublic);
    TALVEX_METHOD("get_point", ControllerColliderHit_get_point, kTalvexMethodPublic);
    TALVEX_METHOD("get_normal", ControllerColliderHit_get_normal, kTalvexMethodPublic);
    TALVEX_METHOD("get_moveDirection", ControllerColliderHit_get_moveDirection, kTalvexMethodPublic);
}
} // namespace KyrelEngine
