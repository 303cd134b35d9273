// The class records of KyrelEngine.Physics2D, Rigidbody2D, BoxCollider2D and the members of
// Collider2D and RaycastHit2D, by name.
#include "scripting/engine/Physics2D.h"
#include "talvex/TalvexContainers.h"

namespace KyrelEngine
{
// Stores a new, empty list in the class's statics record. It is registered below as the static
// constructor; calling it again would replace the list and drop whatever the old one held.
void Physics2D_cctor()
{
    TalvexStaticsOf<Physics2DStatics, Physics2D>()->m_LastDisabledRigidbody2D = TalvexList_New<Rigidbody2D*>();
}

// Trying the body first matters: a collider attached to a body yields the body's transform even
// when the collider's own differs. For a record without a collider, RaycastHit2D_get_rigidbody
// already gives null, the second test fails too, and the result is null.
Transform* RaycastHit2D_get_transform(RaycastHit2D* self)
{
    Rigidbody2D* body = RaycastHit2D_get_rigidbody(self);
    if (Object_op_Inequality(body, nullptr))
        return Component_get_transform(body);
    if (Object_op_Inequality(self->m_Collider, nullptr))
        return Component_get_transform(self->m_Collider);
    return nullptr;
}

namespace
{
// The overloads by distinct names, for the class record.
RaycastHit2D Physics2DRaycastFour(Vector2 origin, Vector2 direction, float distance, int32_t mask)
{
    // Four arguments select the overload that leaves depth unlimited.
    return Physics2D_Raycast(origin, direction, distance, mask);
}
RaycastHit2D Physics2DRaycastSix(Vector2 origin, Vector2 direction, float distance, int32_t mask, float minDepth, float maxDepth)
{
    // Six arguments select the overload that takes its own depth range.
    return Physics2D_Raycast(origin, direction, distance, mask, minDepth, maxDepth);
}
} // namespace

TALVEX_CLASS(Physics2D, TalvexObject, KYREL_ENGINE_IMAGE, "KyrelEngine", "Physics2D", kPublicClass)
{
    TALVEX_STATIC_FIELDS(Physics2DStatics);
    TALVEX_STATIC_FIELD(Physics2DStatics, m_LastDisabledRigidbody2D, kTalvexFieldPrivate);
    TALVEX_STATIC_CONSTRUCTOR(Physics2D_cctor);
    // Both entries share the script name "Raycast" and differ only in their parameters, which is
    // why each needs its own C++ function.
    TALVEX_STATIC_METHOD("Raycast", Physics2DRaycastFour, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Raycast", Physics2DRaycastSix, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("Internal_Raycast", Physics2D_Internal_Raycast, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("RaycastAll", Physics2D_RaycastAll, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("GetRayIntersectionNonAlloc", Physics2D_GetRayIntersectionNonAlloc, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("OverlapPoint", Physics2D_OverlapPoint, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("OverlapPointAll", Physics2D_OverlapPointAll, kTalvexMethodPublic);
}
// The empty body registers no fields or methods for Rigidbody2D here.
TALVEX_CLASS(Rigidbody2D, Component, KYREL_ENGINE_IMAGE, "KyrelEngine", "Rigidbody2D", kSealedClass) {}
// Adds methods to Collider2D, a type that Physics2D.h uses but does not define; BoxCollider2D
// below derives from it.
TALVEX_CLASS_EXTENSION(Collider2D, Physics2D)
{
    TALVEX_METHOD("get_attachedRigidbody", Collider2D_get_attachedRigidbody, kTalvexMethodPublic);
    TALVEX_METHOD("set_isTrigger", Collider2D_set_isTrigger, kTalvexMethodPublic);
}
TALVEX_CLASS(BoxCollider2D, Collider2D, KYREL_ENGINE_IMAGE, "KyrelEngine", "BoxCollider2D", kSealedClass)
{
    TALVEX_METHOD("set_center", BoxCollider2D_set_center, kTalvexMethodPublic);
    TALVEX_METHOD("set_size", BoxCollider2D_set_size, kTalvexMethodPublic);
}
// The centroid and distance fields get no accessor entry here, although the record holds them.
TALVEX_CLASS_EXTENSION(RaycastHit2D, Physics2D)
{
    TALVEX_METHOD("get_point", RaycastHit2D_get_point, kTalvexMethodPublic);
    TALVEX_METHOD("get_normal", RaycastHit2D_get_normal, kTalvexMethodPublic);
    TALVEX_METHOD("get_fraction", RaycastHit2D_get_fraction, kTalvexMethodPublic);
    TALVEX_METHOD("get_transform", RaycastHit2D_get_transform, kTalvexMethodPublic);
    TALVEX_METHOD("get_collider", RaycastHit2D_get_collider, kTalvexMethodPublic);
    TALVEX_METHOD("get_rigidbody", RaycastHit2D_get_rigidbody, kTalvexMethodPublic);
}
} // namespace KyrelEngine
