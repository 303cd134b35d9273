/*
 * Wraps the engine's 2D physics queries for scripts, with vectors passed on as addresses of local
 * copies. The short overloads fill in an unbounded depth range and then join the same path as the
 * full ones. A single ray cast returns its hit record by value, so a caller looks at the record's
 * collider to tell whether anything was struck, and from there reaches the body or transform. The
 * layout checks come first because the engine writes these records by offset.
 */
#pragma once
// KyrelEngine.Physics2D (ray casts and point overlaps over a depth range), the 2D hit record's
// members, Rigidbody2D, Collider2D and BoxCollider2D as compiled scripts use them; each member
// forwards to its internal call (Runtime/Physics2D/Bindings/Physics2DCalls.h, and the mouse
// events' two in Runtime/Talvex/Bindings/Calls/MouseEventCalls.h).
#include "scripting/engine/ScriptMemberLists.h"
#include <cmath>
#include <cstddef>
#include "Runtime/Physics2D/Bindings/Physics2DCalls.h"
#include "Runtime/Talvex/Bindings/Calls/MouseEventCalls.h"
#include "scripting/engine/ObjectModel.h"

namespace KyrelEngine
{
// Unlike its neighbours, this type takes no member list; it adds only the object macro to
// Component.
struct Rigidbody2D : Component { TALVEX_OBJECT(Rigidbody2D); };
struct BoxCollider2D : Collider2D { TALVEX_MEMBERS_BoxCollider2D TALVEX_OBJECT(BoxCollider2D); };
struct Physics2D : TalvexObject { TALVEX_MEMBERS_Physics2D TALVEX_OBJECT(Physics2D); };

// Holds the static fields of Physics2D apart from its instances. The list pointer is filled by
// Physics2D_cctor, so code that reads it depends on that having run.
struct Physics2DStatics
{
    TalvexList<Rigidbody2D*>* m_LastDisabledRigidbody2D;
};
void Physics2D_cctor();

// The three vectors take 8 bytes each, the two floats 4 each and the pointer 8: 24 + 8 + 8 = 40.
// Adding or reordering a field breaks the build here before the engine can write to the wrong
// place.
static_assert(offsetof(RaycastHit2D, m_Centroid) == 0 && offsetof(RaycastHit2D, m_Point) == 8 && offsetof(RaycastHit2D, m_Normal) == 16 &&
              offsetof(RaycastHit2D, m_Distance) == 24 && offsetof(RaycastHit2D, m_Fraction) == 28 && offsetof(RaycastHit2D, m_Collider) == 32 &&
              sizeof(RaycastHit2D) == 40, "RaycastHit2D: the field order and widths the engine fills");
// Pins just the two collider pointers and the total size; a reordering within the first 16 bytes
// would pass unnoticed.
static_assert(offsetof(ContactPoint2D, m_Collider) == 16 && offsetof(ContactPoint2D, m_OtherCollider) == 24 && sizeof(ContactPoint2D) == 32,
              "ContactPoint2D: the field order and widths the engine fills");

// ---- Physics2D -------------------------------------------------------------------------------
KYRELENGINE_PHYSICS2D_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
inline void Physics2D_Internal_Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth, float maxDepth,
                                       RaycastHit2D& raycastHit)
{
    TalvexICall::KyrelEngine_Physics2D::INTERNAL_CALL_Internal_Raycast(&origin, &direction, distance, layerMask, minDepth, maxDepth, &raycastHit);
}
// There is no bool to report a miss, so the record starts value-initialised: if the call leaves it
// untouched, m_Collider is still null and the accessors below give null for the body. Dropping the
// braces could leave a stray pointer there.
inline RaycastHit2D Physics2D_Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask, float minDepth, float maxDepth)
{
    RaycastHit2D hit{};
    Physics2D_Internal_Raycast(origin, direction, distance, layerMask, minDepth, maxDepth, hit);
    return hit;
}
// The range from -INFINITY to INFINITY shuts out no finite depth. Passing 0 and 0 instead would
// narrow the range to a single depth.
inline RaycastHit2D Physics2D_Raycast(Vector2 origin, Vector2 direction, float distance, int32_t layerMask)
{
    return Physics2D_Raycast(origin, direction, distance, layerMask, -INFINITY, INFINITY);
}
inline TalvexArrayOf<RaycastHit2D>* Physics2D_INTERNAL_CALL_RaycastAll(Vector2* origin, Vector2* direction, float distance, int32_t layerMask,
                                                                      float minDepth, float maxDepth)
{
    return TalvexArrayCast<RaycastHit2D>(
        TalvexICall::KyrelEngine_Physics2D::INTERNAL_CALL_RaycastAll(origin, direction, distance, layerMask, minDepth, maxDepth));
}
// Uses the same unbounded depth range, but returns an array of records where Physics2D_Raycast
// returns one.
inline TalvexArrayOf<RaycastHit2D>* Physics2D_RaycastAll(Vector2 origin, Vector2 direction, float distance, int32_t layerMask)
{
    return Physics2D_INTERNAL_CALL_RaycastAll(&origin, &direction, distance, layerMask, -INFINITY, INFINITY);
}
// The caller supplies the results array, and the int32_t from the internal call comes back
// unchanged. The ray goes over whole, by a single address, instead of as separate origin and
// direction.
inline int32_t Physics2D_INTERNAL_CALL_GetRayIntersectionNonAlloc(Ray* ray, TalvexArrayOf<RaycastHit2D>* results, float distance, int32_t layerMask)
{
    return TalvexICall::KyrelEngine_Physics2D::INTERNAL_CALL_GetRayIntersectionNonAlloc(ray, results, distance, layerMask);
}
inline int32_t Physics2D_GetRayIntersectionNonAlloc(Ray ray, TalvexArrayOf<RaycastHit2D>* results, float distance, int32_t layerMask)
{
    return Physics2D_INTERNAL_CALL_GetRayIntersectionNonAlloc(&ray, results, distance, layerMask);
}
// The result is narrowed to Collider2D by an unchecked static_cast, which keeps null as null.
inline Collider2D* Physics2D_INTERNAL_CALL_OverlapPoint(Vector2* point, int32_t layerMask, float minDepth, float maxDepth)
{
    return static_cast<Collider2D*>(TalvexICall::KyrelEngine_Physics2D::INTERNAL_CALL_OverlapPoint(point, layerMask, minDepth, maxDepth));
}
inline Collider2D* Physics2D_OverlapPoint(Vector2 point, int32_t layerMask)
{
    return Physics2D_INTERNAL_CALL_OverlapPoint(&point, layerMask, -INFINITY, INFINITY);
}
// The elements are collider pointers, not hit records, so this array has a different element size
// from that of Physics2D_RaycastAll.
inline TalvexArrayOf<Collider2D*>* Physics2D_INTERNAL_CALL_OverlapPointAll(Vector2* point, int32_t layerMask, float minDepth, float maxDepth)
{
    return TalvexArrayCast<Collider2D*>(TalvexICall::KyrelEngine_Physics2D::INTERNAL_CALL_OverlapPointAll(point, layerMask, minDepth, maxDepth));
}
inline TalvexArrayOf<Collider2D*>* Physics2D_OverlapPointAll(Vector2 point, int32_t layerMask)
{
    return Physics2D_INTERNAL_CALL_OverlapPointAll(&point, layerMask, -INFINITY, INFINITY);
}

// ---- Collider2D and BoxCollider2D ------------------------------------------------------------
inline Rigidbody2D* Collider2D_get_attachedRigidbody(Collider2D* self)
{
    return static_cast<Rigidbody2D*>(TalvexICall::KyrelEngine_Collider2D::get_attachedRigidbody(self));
}
KYRELENGINE_COLLIDER2D_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
KYRELENGINE_BOXCOLLIDER2D_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
inline void BoxCollider2D_set_center(BoxCollider2D* self, Vector2 value)
{
    // The internal call gets the address of this local, which holds just x and y and lasts until
    // the call returns.
    Vector2 local{value.x, value.y};
    TalvexICall::KyrelEngine_BoxCollider2D::INTERNAL_set_center(self, &local);
}
inline void BoxCollider2D_set_size(BoxCollider2D* self, Vector2 value)
{
    Vector2 local{value.x, value.y};
    TalvexICall::KyrelEngine_BoxCollider2D::INTERNAL_set_size(self, &local);
}

// ---- RaycastHit2D ----------------------------------------------------------------------------
inline Vector2 RaycastHit2D_get_point(RaycastHit2D* self) { return self->m_Point; }
inline Vector2 RaycastHit2D_get_normal(RaycastHit2D* self) { return self->m_Normal; }
inline float RaycastHit2D_get_fraction(RaycastHit2D* self) { return self->m_Fraction; }
inline Collider2D* RaycastHit2D_get_collider(RaycastHit2D* self) { return self->m_Collider; }
// Tests the collider first, so a record without one gives null and makes no internal call.
// RaycastHit2D_get_transform builds on this and can call it for any record.
inline Rigidbody2D* RaycastHit2D_get_rigidbody(RaycastHit2D* self)
{
    return Object_op_Inequality(self->m_Collider, nullptr) ? Collider2D_get_attachedRigidbody(self->m_Collider) : nullptr;
}
// The moving body's transform when the collider has a live one, else the collider's, else null.
Transform* RaycastHit2D_get_transform(RaycastHit2D* self);
} // namespace KyrelEngine
