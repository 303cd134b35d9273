/*
 * Gives scripts a thin, stateless inline layer over the engine's 3D physics. Struct arguments
 * arrive by value and go on as the address of the local copy; struct results come back through a
 * local that the internal call fills. The single-hit ray casts all end in one internal call that
 * writes a caller-owned RaycastHit, and the collider in that record leads on to its rigidbody.
 * Since the engine writes the hit records by offset, compile-time checks pin their layout before
 * any function uses them.
 */
#pragma once
// KyrelEngine.Physics (ray casts), the hit records' members, Rigidbody, the joints, the colliders
// and CharacterController as compiled scripts use them; each member forwards to its internal
// call (Runtime/Physics/Module/Bindings/PhysicsCalls.h) or reads a record's field.
#include "scripting/engine/ScriptMemberLists.h"
#include <cmath>
#include <cstddef>
#include <type_traits>
#include "Runtime/Physics/Module/Bindings/PhysicsCalls.h"
#include "scripting/engine/ObjectModel.h"

namespace KyrelEngine
{
struct Rigidbody : Component { TALVEX_MEMBERS_Rigidbody TALVEX_OBJECT(Rigidbody); };
struct Joint : Component { TALVEX_MEMBERS_Joint TALVEX_OBJECT(Joint); };
// Deriving from Joint lets the Joint_ functions below take a SpringJoint pointer without a cast.
struct SpringJoint : Joint { TALVEX_MEMBERS_SpringJoint TALVEX_OBJECT(SpringJoint); };
struct BoxCollider : Collider { TALVEX_MEMBERS_BoxCollider TALVEX_OBJECT(BoxCollider); };
struct SphereCollider : Collider { TALVEX_MEMBERS_SphereCollider TALVEX_OBJECT(SphereCollider); };
struct MeshCollider : Collider { TALVEX_MEMBERS_MeshCollider TALVEX_OBJECT(MeshCollider); };
struct CapsuleCollider : Collider { TALVEX_MEMBERS_CapsuleCollider TALVEX_OBJECT(CapsuleCollider); };
struct WheelCollider : Collider { TALVEX_MEMBERS_WheelCollider TALVEX_OBJECT(WheelCollider); };
struct TerrainCollider : Collider { TALVEX_MEMBERS_TerrainCollider TALVEX_OBJECT(TerrainCollider); };
// A controller is itself a Collider, not just a Component, so its pointer can go straight to
// Collider functions such as Collider_get_bounds.
struct CharacterController : Collider { TALVEX_MEMBERS_CharacterController TALVEX_OBJECT(CharacterController); };
struct Physics : TalvexObject { TALVEX_MEMBERS_Physics TALVEX_OBJECT(Physics); };

// An unscoped enum, so a value converts by itself to the int32_t mode that Rigidbody_AddForce
// hands on unchanged. The numbers are therefore part of the call's contract: they run 0, 1, 2 and
// then jump to 5, and must not be renumbered to close the gap.
enum ForceMode : int32_t
{
    ForceMode_Force = 0,
    ForceMode_Impulse = 1,
    ForceMode_VelocityChange = 2,
    ForceMode_Acceleration = 5,
};
// Each named direction is a single bit, so values combine with OR and are tested with AND: Sides
// and Below together give 1 | 4 = 5, and 5 & 2 is 0, so Above is not set. Comparing a combined
// value with == would miss such cases.
enum CollisionFlags : int32_t
{
    CollisionFlags_None = 0,
    CollisionFlags_Sides = 1,
    CollisionFlags_Above = 2,
    CollisionFlags_Below = 4,
    // The Collided names are second names for the same three bits, so a switch cannot list both
    // CollisionFlags_Sides and CollisionFlags_CollidedSides as cases.
    CollisionFlags_CollidedSides = 1,
    CollisionFlags_CollidedAbove = 2,
    CollisionFlags_CollidedBelow = 4,
};

// The engine writes these records in place: the layout is the one the physics bindings fill.
static_assert(offsetof(RaycastHit, m_Point) == 0 && offsetof(RaycastHit, m_Normal) == 12 && offsetof(RaycastHit, m_FaceID) == 24 &&
              offsetof(RaycastHit, m_Distance) == 28 && offsetof(RaycastHit, m_UV) == 32 && offsetof(RaycastHit, m_Collider) == 40 &&
              sizeof(RaycastHit) == 48, "RaycastHit: the field order and widths the engine fills");
// Offsets alone would not notice a change between types of equal width: m_FaceID as a float would
// still sit at 24 and take 4 bytes, yet its bits would be misread. The widths add up as 12 + 12 +
// 4 + 4 + 8 + 8 = 48, which holds only with 8-byte pointers.
static_assert(std::is_same_v<decltype(RaycastHit::m_FaceID), int32_t> && std::is_same_v<decltype(RaycastHit::m_Distance), float> &&
              std::is_same_v<decltype(RaycastHit::m_UV), Vector2> && std::is_same_v<decltype(RaycastHit::m_Collider), Collider*>,
              "RaycastHit: field types");
// offsetof on a record with a base class (TalvexObject): GCC lays it out as for a plain struct,
// and warns only because the standard leaves it conditionally supported.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(ControllerColliderHit, m_Controller) == sizeof(TalvexObject) &&
              offsetof(ControllerColliderHit, m_Collider) == offsetof(ControllerColliderHit, m_Controller) + sizeof(void*) &&
              offsetof(ControllerColliderHit, m_Point) == offsetof(ControllerColliderHit, m_Collider) + sizeof(void*) &&
              offsetof(ControllerColliderHit, m_Normal) == offsetof(ControllerColliderHit, m_Point) + 12 &&
              offsetof(ControllerColliderHit, m_MoveDirection) == offsetof(ControllerColliderHit, m_Normal) + 12 &&
              offsetof(ControllerColliderHit, m_MoveLength) == offsetof(ControllerColliderHit, m_MoveDirection) + 12 &&
              offsetof(ControllerColliderHit, m_Push) == offsetof(ControllerColliderHit, m_MoveLength) + 4,
              "ControllerColliderHit: the field order and widths the engine fills");
#pragma GCC diagnostic pop
// These catch what the offset checks let through, such as m_Push turning from int32_t into float
// with every offset unchanged. With 8-byte pointers the fields start at 0, 8, 16, 28, 40, 52 and
// 56 bytes past the TalvexObject base.
static_assert(std::is_same_v<decltype(ControllerColliderHit::m_MoveLength), float> && std::is_same_v<decltype(ControllerColliderHit::m_Push), int32_t> &&
              std::is_same_v<decltype(ControllerColliderHit::m_Point), Vector3>,
              "ControllerColliderHit: field types");

// ---- Physics ---------------------------------------------------------------------------------
// Every layer but 2 (ignore ray casts).
inline constexpr int32_t kPhysicsDefaultRaycastLayers = -5;

// The pointer form passes the caller's own addresses on, so all three must stay valid for the
// length of the call.
inline bool Physics_INTERNAL_CALL_Internal_Raycast(Vector3* origin, Vector3* direction, RaycastHit* hitInfo, float distance, int32_t layerMask)
{
    return TalvexICall::KyrelEngine_Physics::INTERNAL_CALL_Internal_Raycast(origin, direction, hitInfo, distance, layerMask);
}
// origin and direction are this function's own copies, so their addresses live until the call
// returns and the caller's vectors cannot change. hitInfo is the caller's storage and is not
// cleared here, so test the returned bool before reading it.
inline bool Physics_Internal_Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float distance, int32_t layerMask)
{
    return TalvexICall::KyrelEngine_Physics::INTERNAL_CALL_Internal_Raycast(&origin, &direction, &hitInfo, distance, layerMask);
}
// Goes directly to the internal call instead of through Physics_Internal_Raycast; the two bodies
// are the same, so a change to one usually belongs in both. The direction is passed on as given,
// without being normalised here.
inline bool Physics_Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float distance, int32_t layerMask)
{
    return TalvexICall::KyrelEngine_Physics::INTERNAL_CALL_Internal_Raycast(&origin, &direction, &hitInfo, distance, layerMask);
}
// ray is taken by value, so the two member addresses point into this function's copy and not into
// the caller's ray.
inline bool Physics_Raycast(Ray ray, RaycastHit& hitInfo, float distance, int32_t layerMask)
{
    return TalvexICall::KyrelEngine_Physics::INTERNAL_CALL_Internal_Raycast(&ray.m_Origin, &ray.m_Direction, &hitInfo, distance, layerMask);
}
// The default mask -5 is ~4 in two's complement: every bit is set except bit 2, whose value is 4.
// A mask of 1 << 2 would select just the layer that this default leaves out.
inline bool Physics_Raycast(Ray ray, RaycastHit& hitInfo, float distance) { return Physics_Raycast(ray, hitInfo, distance, kPhysicsDefaultRaycastLayers); }
// An infinite distance sets no limit on the length of the ray.
inline bool Physics_Raycast(Ray ray, RaycastHit& hitInfo) { return Physics_Raycast(ray, hitInfo, INFINITY, kPhysicsDefaultRaycastLayers); }

// The internal call's array is retyped to hold RaycastHit records by value, so indexing it steps
// by sizeof(RaycastHit). This is another reason why the asserted size of 48 has to match the
// engine's.
inline TalvexArrayOf<RaycastHit>* Physics_INTERNAL_CALL_RaycastAll(Vector3* origin, Vector3* direction, float distance, int32_t layerMask)
{
    return TalvexArrayCast<RaycastHit>(TalvexICall::KyrelEngine_Physics::INTERNAL_CALL_RaycastAll(origin, direction, distance, layerMask));
}
inline TalvexArrayOf<RaycastHit>* Physics_RaycastAll(Vector3 origin, Vector3 direction, float distance, int32_t layerMask)
{
    return Physics_INTERNAL_CALL_RaycastAll(&origin, &direction, distance, layerMask);
}
// The ray is split into two locals because the pointer form wants separate, writable Vector3
// addresses.
inline TalvexArrayOf<RaycastHit>* Physics_RaycastAll(Ray ray, float distance, int32_t layerMask)
{
    Vector3 origin = ray.m_Origin;
    Vector3 direction = ray.m_Direction;
    return Physics_INTERNAL_CALL_RaycastAll(&origin, &direction, distance, layerMask);
}

// ---- RaycastHit ------------------------------------------------------------------------------
inline Vector3 RaycastHit_get_point(RaycastHit* self) { return self->m_Point; }
inline Vector3 RaycastHit_get_normal(RaycastHit* self) { return self->m_Normal; }
// self is the address of a plain value record and is dereferenced directly, without the TalvexRef
// step that the ControllerColliderHit getters take, so it must not be null.
inline float RaycastHit_get_distance(RaycastHit* self) { return self->m_Distance; }
inline Collider* RaycastHit_get_collider(RaycastHit* self) { return self->m_Collider; }
// Stands ahead of the other collider functions because RaycastHit_get_rigidbody below calls it.
// The static_cast does no run-time check: it relies on the internal call returning a Rigidbody or
// null, and null stays null.
inline Rigidbody* Collider_get_attachedRigidbody(Collider* self)
{
    return static_cast<Rigidbody*>(TalvexICall::KyrelEngine_Collider::get_attachedRigidbody(self));
}
// A record without a collider gives null and never reaches the internal call. The test uses the
// engine objects' own inequality operator, so replacing it with a raw pointer comparison could
// change which colliders pass.
inline Rigidbody* RaycastHit_get_rigidbody(RaycastHit* self)
{
    return Object_op_Inequality(self->m_Collider, nullptr) ? Collider_get_attachedRigidbody(self->m_Collider) : nullptr;
}

// ---- Rigidbody -------------------------------------------------------------------------------
KYRELENGINE_RIGIDBODY_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
inline void Rigidbody_AddForce(Rigidbody* self, Vector3 force, int32_t mode) { TalvexICall::KyrelEngine_Rigidbody::INTERNAL_CALL_AddForce(self, &force, mode); }
// Packs the three components into a Vector3 and reuses the overload above, so both forms treat
// mode alike.
inline void Rigidbody_AddForce(Rigidbody* self, float x, float y, float z, int32_t mode) { Rigidbody_AddForce(self, Vector3{x, y, z}, mode); }
// The pattern for struct getters here: a value-initialised local is filled through its address and
// returned as a copy. Changing the returned vector does not touch the body.
inline Vector3 Rigidbody_get_centerOfMass(Rigidbody* self)
{
    Vector3 value{};
    TalvexICall::KyrelEngine_Rigidbody::INTERNAL_get_centerOfMass(self, &value);
    return value;
}
// All four components come from the one internal call, so the result is a rotation only once that
// call has filled them; value{} is just a defined starting state, not a fallback rotation.
inline Quaternion Rigidbody_get_rotation(Rigidbody* self)
{
    Quaternion value{};
    TalvexICall::KyrelEngine_Rigidbody::INTERNAL_get_rotation(self, &value);
    return value;
}
// Sends the address of the parameter copy, which is gone once this returns, so it serves only for
// the duration of the call.
inline void Rigidbody_MovePosition(Rigidbody* self, Vector3 position) { TalvexICall::KyrelEngine_Rigidbody::INTERNAL_CALL_MovePosition(self, &position); }
inline void Rigidbody_MoveRotation(Rigidbody* self, Quaternion rotation) { TalvexICall::KyrelEngine_Rigidbody::INTERNAL_CALL_MoveRotation(self, &rotation); }

// ---- Joint and SpringJoint -------------------------------------------------------------------
KYRELENGINE_JOINT_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
KYRELENGINE_SPRINGJOINT_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
inline Rigidbody* Joint_get_connectedBody(Joint* self) { return static_cast<Rigidbody*>(TalvexICall::KyrelEngine_Joint::get_connectedBody(self)); }
// An object reference goes on as the pointer itself, null included, while the anchor below is a
// struct and goes by address.
inline void Joint_set_connectedBody(Joint* self, Rigidbody* body) { TalvexICall::KyrelEngine_Joint::set_connectedBody(self, body); }
inline void Joint_set_anchor(Joint* self, Vector3 value) { TalvexICall::KyrelEngine_Joint::INTERNAL_set_anchor(self, &value); }

// ---- Colliders -------------------------------------------------------------------------------
KYRELENGINE_COLLIDER_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
inline Bounds Collider_get_bounds(Collider* self)
{
    // The bounds are a copy taken at the time of the call; ask again after the collider has moved
    // or changed.
    Bounds value{};
    TalvexICall::KyrelEngine_Collider::INTERNAL_get_bounds(self, &value);
    return value;
}

// The list macro receives the wrapper macro as its argument, so the listed calls are wrapped in
// one go. The functions written out by hand after it are the ones that turn struct values into
// addresses and back.
KYRELENGINE_BOXCOLLIDER_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
inline Vector3 BoxCollider_get_center(BoxCollider* self)
{
    Vector3 value{};
    TalvexICall::KyrelEngine_BoxCollider::INTERNAL_get_center(self, &value);
    return value;
}
inline void BoxCollider_set_center(BoxCollider* self, Vector3 value) { TalvexICall::KyrelEngine_BoxCollider::INTERNAL_set_center(self, &value); }
// Centre and size travel in separate calls, so setting one does not send the other.
inline void BoxCollider_set_size(BoxCollider* self, Vector3 value) { TalvexICall::KyrelEngine_BoxCollider::INTERNAL_set_size(self, &value); }

KYRELENGINE_SPHERECOLLIDER_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
inline void SphereCollider_set_center(SphereCollider* self, Vector3 value) { TalvexICall::KyrelEngine_SphereCollider::INTERNAL_set_center(self, &value); }

// The mesh pointer is handed on without a null test here.
inline void MeshCollider_set_sharedMesh(MeshCollider* self, Mesh* mesh) { TalvexICall::KyrelEngine_MeshCollider::set_sharedMesh(self, mesh); }

KYRELENGINE_CAPSULECOLLIDER_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
inline Vector3 CapsuleCollider_get_center(CapsuleCollider* self)
{
    Vector3 value{};
    TalvexICall::KyrelEngine_CapsuleCollider::INTERNAL_get_center(self, &value);
    return value;
}
inline void CapsuleCollider_set_center(CapsuleCollider* self, Vector3 value) { TalvexICall::KyrelEngine_CapsuleCollider::INTERNAL_set_center(self, &value); }

KYRELENGINE_WHEELCOLLIDER_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
inline void WheelCollider_set_center(WheelCollider* self, Vector3 value) { TalvexICall::KyrelEngine_WheelCollider::INTERNAL_set_center(self, &value); }

// The terrain's data asset (KyrelEngine.TerrainData) as an engine object.
inline void TerrainCollider_set_terrainData(TerrainCollider* self, Object* data) { TalvexICall::KyrelEngine_TerrainCollider::set_terrainData(self, data); }

// ---- CharacterController ---------------------------------------------------------------------
KYRELENGINE_CHARACTERCONTROLLER_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
inline int32_t CharacterController_INTERNAL_CALL_Move(CharacterController* self, Vector3* motion)
{
    return TalvexICall::KyrelEngine_CharacterController::INTERNAL_CALL_Move(self, motion);
}
// The int32_t result is returned unchanged. motion is a copy, so anything written through its
// address is lost to the caller; the pointer form above exposes the caller's own vector instead.
inline int32_t CharacterController_Move(CharacterController* self, Vector3 motion)
{
    return TalvexICall::KyrelEngine_CharacterController::INTERNAL_CALL_Move(self, &motion);
}
// Reads the velocity through an out parameter into a local, so the result does not follow later
// moves.
inline Vector3 CharacterController_get_velocity(CharacterController* self)
{
    Vector3 value{};
    TalvexICall::KyrelEngine_CharacterController::INTERNAL_get_velocity(self, &value);
    return value;
}
inline Vector3 CharacterController_get_center(CharacterController* self)
{
    Vector3 value{};
    TalvexICall::KyrelEngine_CharacterController::INTERNAL_get_center(self, &value);
    return value;
}

// ---- ControllerColliderHit -------------------------------------------------------------------
inline Collider* ControllerColliderHit_get_collider(ControllerColliderHit* self)
{
    // Only the offset of m_Collider is asserted above, not its type; the static_cast gives scripts
    // a Collider pointer without checking the object at run time.
    return static_cast<Collider*>(TalvexRef<ControllerColliderHit>(self)->m_Collider);
}
// A hit without a collider raises the null-reference error.
GameObject* ControllerColliderHit_get_gameObject(ControllerColliderHit* self);
// This object carries a TalvexObject base, unlike RaycastHit, so the getters reach its fields
// through TalvexRef and not by a bare dereference. Keep new getters in the same form.
inline Vector3 ControllerColliderHit_get_point(ControllerColliderHit* self) { return TalvexRef<ControllerColliderHit>(self)->m_Point; }
inline Vector3 ControllerColliderHit_get_normal(ControllerColliderHit* self) { return TalvexRef<ControllerColliderHit>(self)->m_Normal; }
inline Vector3 ControllerColliderHit_get_moveDirection(ControllerColliderHit* self)
{
    return TalvexRef<ControllerColliderHit>(self)->m_MoveDirection;
}
} // namespace KyrelEngine
