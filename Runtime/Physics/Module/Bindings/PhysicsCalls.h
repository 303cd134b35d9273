/*
 * Lists the internal calls as macros, one list per managed class, each applying a macro it is
 * given, CALL, to its rows. Whoever supplies CALL decides what a row turns into, so the signatures
 * are written once and every use draws on the same text. Calls on a component take the managed
 * object first and the value or its address after it; the two Physics queries take no object.
 * Getters of vectors, quaternions and bounds return void and fill storage the caller provides,
 * while floats, bools and object references are returned directly. Each list is followed by the
 * line that declares its calls.
 */
#pragma once
// The internal calls of the 3D physics classes, called by the managed side
// (scripting/engine/Physics.h). Arguments in the managed order; value types by address, managed
// enums as int32_t. Conventions as in Runtime/Talvex/Bindings/Calls/CoreCalls.h.
// Bound by Runtime/Physics/Module/PhysicsBindings.cpp (the queries, Rigidbody, the colliders, the
// joints) and CharacterControllerBindings.cpp. The terrain collider has no engine class yet: its
// list gives the callers only (TALVEX_ICALL_DECLARE_UNBUILT) until its module binds it.
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

namespace KyrelEngine
{
// Only pointers to these four types appear in the lists, so incomplete declarations are enough and
// the header need not include their definitions. Code that reads or writes through such a pointer
// has to include the full type itself.
struct Vector3;
// Crosses in both directions for Rigidbody: INTERNAL_get_rotation is given the address for its
// result, INTERNAL_CALL_MoveRotation the address of the rotation to move to.
struct Quaternion;
// Needed by a single row, INTERNAL_get_bounds of Collider, which returns void and passes the box
// back through the pointer.
struct Bounds;
// Used only by INTERNAL_CALL_Internal_Raycast, where the hit travels through the pointer beside
// the bool result. INTERNAL_CALL_RaycastAll has no such parameter and returns a managed array
// instead.
struct RaycastHit;
} // namespace KyrelEngine

// A row holds a class token, the managed class name, the method, the return type, the parameter
// types and, in many rows, a native class. The parameter types need their own parentheses: without
// them the preprocessor would split them at the commas, whereas (TalvexObject*, float) counts as
// one argument. Rows with a native class pass six arguments and rows without one, like the two
// here, pass five, so whatever is supplied as CALL must accept both. Lines are joined before
// comments are removed, so a // comment between rows would swallow the rows after it.
#define KYRELENGINE_PHYSICS_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Physics, "KyrelEngine.Physics", INTERNAL_CALL_Internal_Raycast, bool, \
         (KyrelEngine::Vector3*, KyrelEngine::Vector3*, KyrelEngine::RaycastHit*, float, int32_t)) \
    CALL(KyrelEngine_Physics, "KyrelEngine.Physics", INTERNAL_CALL_RaycastAll, TalvexArray*, \
         (KyrelEngine::Vector3*, KyrelEngine::Vector3*, float, int32_t))
// The list is passed by its bare name. A function-like macro without parentheses after it is not
// expanded, so the receiving macro can invoke it with a CALL of its own. A new list needs such a
// line too, or its calls stay undeclared.
TALVEX_ICALL_DECLARE(KYRELENGINE_PHYSICS_INTERNAL_CALLS)

#define KYRELENGINE_RIGIDBODY_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Rigidbody, "KyrelEngine.Rigidbody", get_drag, float, (TalvexObject*), Rigidbody) \
    CALL(KyrelEngine_Rigidbody, "KyrelEngine.Rigidbody", set_drag, void, (TalvexObject*, float), Rigidbody) \
    CALL(KyrelEngine_Rigidbody, "KyrelEngine.Rigidbody", get_angularDrag, float, (TalvexObject*), Rigidbody) \
    CALL(KyrelEngine_Rigidbody, "KyrelEngine.Rigidbody", set_angularDrag, void, (TalvexObject*, float), Rigidbody) \
    CALL(KyrelEngine_Rigidbody, "KyrelEngine.Rigidbody", set_useGravity, void, (TalvexObject*, bool), Rigidbody) \
    CALL(KyrelEngine_Rigidbody, "KyrelEngine.Rigidbody", get_isKinematic, bool, (TalvexObject*), Rigidbody) \
    CALL(KyrelEngine_Rigidbody, "KyrelEngine.Rigidbody", set_isKinematic, void, (TalvexObject*, bool), Rigidbody) \
    CALL(KyrelEngine_Rigidbody, "KyrelEngine.Rigidbody", set_freezeRotation, void, (TalvexObject*, bool), Rigidbody) \
    CALL(KyrelEngine_Rigidbody, "KyrelEngine.Rigidbody", INTERNAL_CALL_AddForce, void, (TalvexObject*, KyrelEngine::Vector3*, int32_t), Rigidbody) \
    CALL(KyrelEngine_Rigidbody, "KyrelEngine.Rigidbody", INTERNAL_get_centerOfMass, void, (TalvexObject*, KyrelEngine::Vector3*), Rigidbody) \
    CALL(KyrelEngine_Rigidbody, "KyrelEngine.Rigidbody", INTERNAL_get_rotation, void, (TalvexObject*, KyrelEngine::Quaternion*), Rigidbody) \
    CALL(KyrelEngine_Rigidbody, "KyrelEngine.Rigidbody", INTERNAL_CALL_MovePosition, void, (TalvexObject*, KyrelEngine::Vector3*), Rigidbody) \
    CALL(KyrelEngine_Rigidbody, "KyrelEngine.Rigidbody", INTERNAL_CALL_MoveRotation, void, (TalvexObject*, KyrelEngine::Quaternion*), Rigidbody)
TALVEX_ICALL_DECLARE(KYRELENGINE_RIGIDBODY_INTERNAL_CALLS)

#define KYRELENGINE_COLLIDER_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Collider, "KyrelEngine.Collider", get_enabled, bool, (TalvexObject*), Collider) \
    CALL(KyrelEngine_Collider, "KyrelEngine.Collider", set_enabled, void, (TalvexObject*, bool), Collider) \
    CALL(KyrelEngine_Collider, "KyrelEngine.Collider", get_attachedRigidbody, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_Collider, "KyrelEngine.Collider", set_isTrigger, void, (TalvexObject*, bool), Collider) \
    CALL(KyrelEngine_Collider, "KyrelEngine.Collider", INTERNAL_get_bounds, void, (TalvexObject*, KyrelEngine::Bounds*), Collider)
TALVEX_ICALL_DECLARE(KYRELENGINE_COLLIDER_INTERNAL_CALLS)

#define KYRELENGINE_BOXCOLLIDER_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_BoxCollider, "KyrelEngine.BoxCollider", INTERNAL_get_center, void, (TalvexObject*, KyrelEngine::Vector3*), BoxCollider) \
    CALL(KyrelEngine_BoxCollider, "KyrelEngine.BoxCollider", INTERNAL_set_center, void, (TalvexObject*, KyrelEngine::Vector3*), BoxCollider) \
    CALL(KyrelEngine_BoxCollider, "KyrelEngine.BoxCollider", INTERNAL_set_size, void, (TalvexObject*, KyrelEngine::Vector3*), BoxCollider)
TALVEX_ICALL_DECLARE(KYRELENGINE_BOXCOLLIDER_INTERNAL_CALLS)

#define KYRELENGINE_SPHERECOLLIDER_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_SphereCollider, "KyrelEngine.SphereCollider", INTERNAL_set_center, void, (TalvexObject*, KyrelEngine::Vector3*), SphereCollider) \
    CALL(KyrelEngine_SphereCollider, "KyrelEngine.SphereCollider", set_radius, void, (TalvexObject*, float), SphereCollider)
TALVEX_ICALL_DECLARE(KYRELENGINE_SPHERECOLLIDER_INTERNAL_CALLS)

#define KYRELENGINE_CAPSULECOLLIDER_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_CapsuleCollider, "KyrelEngine.CapsuleCollider", INTERNAL_get_center, void, (TalvexObject*, KyrelEngine::Vector3*), CapsuleCollider) \
    CALL(KyrelEngine_CapsuleCollider, "KyrelEngine.CapsuleCollider", INTERNAL_set_center, void, (TalvexObject*, KyrelEngine::Vector3*), CapsuleCollider) \
    CALL(KyrelEngine_CapsuleCollider, "KyrelEngine.CapsuleCollider", set_radius, void, (TalvexObject*, float), CapsuleCollider) \
    CALL(KyrelEngine_CapsuleCollider, "KyrelEngine.CapsuleCollider", get_height, float, (TalvexObject*), CapsuleCollider) \
    CALL(KyrelEngine_CapsuleCollider, "KyrelEngine.CapsuleCollider", set_height, void, (TalvexObject*, float), CapsuleCollider)
TALVEX_ICALL_DECLARE(KYRELENGINE_CAPSULECOLLIDER_INTERNAL_CALLS)

#define KYRELENGINE_JOINT_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_Joint, "KyrelEngine.Joint", get_connectedBody, TalvexObject*, (TalvexObject*)) \
    CALL(KyrelEngine_Joint, "KyrelEngine.Joint", set_connectedBody, void, (TalvexObject*, TalvexObject*)) \
    CALL(KyrelEngine_Joint, "KyrelEngine.Joint", INTERNAL_set_anchor, void, (TalvexObject*, KyrelEngine::Vector3*), Joint)
TALVEX_ICALL_DECLARE(KYRELENGINE_JOINT_INTERNAL_CALLS)

#define KYRELENGINE_SPRINGJOINT_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_SpringJoint, "KyrelEngine.SpringJoint", set_spring, void, (TalvexObject*, float), SpringJoint) \
    CALL(KyrelEngine_SpringJoint, "KyrelEngine.SpringJoint", set_damper, void, (TalvexObject*, float), SpringJoint) \
    CALL(KyrelEngine_SpringJoint, "KyrelEngine.SpringJoint", set_maxDistance, void, (TalvexObject*, float), SpringJoint)
TALVEX_ICALL_DECLARE(KYRELENGINE_SPRINGJOINT_INTERNAL_CALLS)

#define KYRELENGINE_MESHCOLLIDER_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_MeshCollider, "KyrelEngine.MeshCollider", set_sharedMesh, void, (TalvexObject*, TalvexObject*))
TALVEX_ICALL_DECLARE(KYRELENGINE_MESHCOLLIDER_INTERNAL_CALLS)

#define KYRELENGINE_WHEELCOLLIDER_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_WheelCollider, "KyrelEngine.WheelCollider", INTERNAL_set_center, void, (TalvexObject*, KyrelEngine::Vector3*), WheelCollider) \
    CALL(KyrelEngine_WheelCollider, "KyrelEngine.WheelCollider", set_radius, void, (TalvexObject*, float), WheelCollider)
TALVEX_ICALL_DECLARE(KYRELENGINE_WHEELCOLLIDER_INTERNAL_CALLS)

#define KYRELENGINE_TERRAINCOLLIDER_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_TerrainCollider, "KyrelEngine.TerrainCollider", set_terrainData, void, (TalvexObject*, TalvexObject*))
TALVEX_ICALL_DECLARE(KYRELENGINE_TERRAINCOLLIDER_INTERNAL_CALLS)

#define KYRELENGINE_CHARACTERCONTROLLER_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_CharacterController, "KyrelEngine.CharacterController", INTERNAL_CALL_Move, int32_t, (TalvexObject*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_CharacterController, "KyrelEngine.CharacterController", INTERNAL_get_velocity, void, (TalvexObject*, KyrelEngine::Vector3*), CharacterController) \
    CALL(KyrelEngine_CharacterController, "KyrelEngine.CharacterController", get_radius, float, (TalvexObject*), CharacterController) \
    CALL(KyrelEngine_CharacterController, "KyrelEngine.CharacterController", get_height, float, (TalvexObject*), CharacterController) \
    CALL(KyrelEngine_CharacterController, "KyrelEngine.CharacterController", INTERNAL_get_center, void, (TalvexObject*, KyrelEngine::Vector3*), CharacterController) \
    CALL(KyrelEngine_CharacterController, "KyrelEngine.CharacterController", get_slopeLimit, float, (TalvexObject*), CharacterController) \
    CALL(KyrelEngine_CharacterController, "KyrelEngine.CharacterController", get_stepOffset, float, (TalvexObject*), CharacterController)
TALVEX_ICALL_DECLARE(KYRELENGINE_CHARACTERCONTROLLER_INTERNAL_CALLS)
