// The engine side of the internal calls of KyrelEngine.Physics2D, Collider2D and BoxCollider2D
// (definition lists in Runtime/Physics2D/Bindings/Physics2DCalls.h), and of the mouse events'
// two 2D calls, registered over their stand-ins. Every hit gets its managed collider at once:
// a native pointer never sits in a managed reference field.
#include "Runtime/Physics2D/Bindings/Physics2DCalls.h"
#include "Runtime/Physics2D/Colliders2D.h"
#include "Runtime/Physics2D/Physics2DQueries.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "scripting/engine/KyrelEngine.h"
#include "talvex/TalvexChecked.h"

namespace
{
// Vectors come in by address and are read at once with no null test, so a caller must pass a valid
// pointer.
Vector2f FromScript(const KyrelEngine::Vector2* value)
{
    return Vector2f(value->x, value->y);
}

// Copies field by field because the two structs are not interchangeable: the native hit holds a
// Collider2D pointer, the script one a managed reference. Fields of out are overwritten whatever
// they held.
void ToScript(const RaycastHit2D& hit, KyrelEngine::RaycastHit2D& out)
{
    out.m_Centroid = KyrelEngine::Vector2{hit.m_Centroid.x, hit.m_Centroid.y};
    out.m_Point = KyrelEngine::Vector2{hit.m_Point.x, hit.m_Point.y};
    out.m_Normal = KyrelEngine::Vector2{hit.m_Normal.x, hit.m_Normal.y};
    out.m_Distance = hit.m_Distance;
    out.m_Fraction = hit.m_Fraction;
    // The cast is not checked at run time. It holds because a query fills m_Collider with a
    // Collider2D.
    out.m_Collider = static_cast<KyrelEngine::Collider2D*>(ObjectToScriptingObject(hit.m_Collider));
}

void KyrelEngine_Physics2D_INTERNAL_CALL_Internal_Raycast(KyrelEngine::Vector2* origin, KyrelEngine::Vector2* direction, float distance,
                                                          int32_t layerMask, float minDepth, float maxDepth, KyrelEngine::RaycastHit2D* raycastHit)
{
    // The query gathers and sorts the hits before it cuts them to the capacity, so a capacity of 1
    // yields the nearest hit, not the first one found. On a miss *raycastHit is not written and
    // keeps what the caller put there.
    RaycastHit2D hit;
    if (Physics2DRaycast(FromScript(origin), FromScript(direction), layerMask, &hit, 1, distance, minDepth, maxDepth) == 1)
        ToScript(hit, *raycastHit);
}

TalvexArray* KyrelEngine_Physics2D_INTERNAL_CALL_RaycastAll(KyrelEngine::Vector2* origin, KyrelEngine::Vector2* direction, float distance,
                                                            int32_t layerMask, float minDepth, float maxDepth)
{
    // The hits go to a temporary native list first because their number is unknown until the query
    // ends. The managed array is then made at exactly that length, so no hit gives an array of
    // length 0, not null.
    RaycastHits2D hits(kMemTempAlloc);
    Physics2DRaycastAll(FromScript(origin), FromScript(direction), layerMask, hits, distance, minDepth, maxDepth);
    TalvexArrayOf<KyrelEngine::RaycastHit2D>* array = TalvexArrayNewOf<KyrelEngine::RaycastHit2D>(intptr_t(hits.size()));
    for (size_t i = 0; i < hits.size(); ++i)
        ToScript(hits[i], TalvexArrayAt(array, intptr_t(i)));
    return array;
}

TalvexObject* KyrelEngine_Physics2D_INTERNAL_CALL_OverlapPoint(KyrelEngine::Vector2* point, int32_t layerMask, float minDepth, float maxDepth)
{
    // Of several colliders under the point, the native query picks the one with the smallest z.
    return ObjectToScriptingObject(Physics2DOverlapPoint(FromScript(point), layerMask, minDepth, maxDepth));
}

TalvexArray* KyrelEngine_Physics2D_INTERNAL_CALL_OverlapPointAll(KyrelEngine::Vector2* point, int32_t layerMask, float minDepth, float maxDepth)
{
    Colliders2D colliders(kMemTempAlloc);
    Physics2DOverlapPointAll(FromScript(point), layerMask, colliders, minDepth, maxDepth);
    // The elements are references here, so they are stored through TalvexArraySet, while the
    // RaycastHit2D elements of RaycastAll are structs filled in place.
    TalvexArrayOf<KyrelEngine::Collider2D*>* array = TalvexArrayNewOf<KyrelEngine::Collider2D*>(intptr_t(colliders.size()));
    for (size_t i = 0; i < colliders.size(); ++i)
        TalvexArraySet(array, intptr_t(i), static_cast<KyrelEngine::Collider2D*>(ObjectToScriptingObject(colliders[i])));
    return array;
}

// Fills the caller's array instead of making one. Slots from the returned count onwards keep their
// earlier contents, so script code must go by the count and not by the array's length.
int32_t KyrelEngine_Physics2D_INTERNAL_CALL_GetRayIntersectionNonAlloc(KyrelEngine::Ray* ray, TalvexArray* results, float distance, int32_t layerMask)
{
    // A null array reads as an empty one: nothing is asked of the world.
    const intptr_t capacity = results != nullptr ? intptr_t(TalvexArrayLength(results)) : 0;
    if (capacity == 0)
        return 0;
    RaycastHits2D hits(kMemTempAlloc);
    // The entries may stay uninitialized because the query writes the first count of them and the
    // loop below reads no further. With an array of 8 and 3 hits, entries 3 to 7 are neither
    // written nor read.
    hits.resize_uninitialized(size_t(capacity));
    const int count = Physics2DGetRayIntersectionInto(Vector3f(ray->m_Origin.x, ray->m_Origin.y, ray->m_Origin.z),
                                                      Vector3f(ray->m_Direction.x, ray->m_Direction.y, ray->m_Direction.z), layerMask, hits.data(),
                                                      int(capacity), distance);
    // The array arrives untyped. The cast relies on the script side having passed an array of
    // RaycastHit2D, since the element size used by the writes below follows from it.
    TalvexArrayOf<KyrelEngine::RaycastHit2D>* array = static_cast<TalvexArrayOf<KyrelEngine::RaycastHit2D>*>(results);
    for (int i = 0; i < count; ++i)
        ToScript(hits[size_t(i)], TalvexArrayAt(array, intptr_t(i)));
    return count;
}

void KyrelEngine_Collider2D_set_isTrigger(TalvexObject* self, bool value)
{
    // The converted pointer is used without a null test, here and in the calls below, so the
    // conversion has to yield a collider or not return at all.
    ScriptingObjectToObjectOrRaise<Collider2D>(self, false)->SetIsTrigger(value);
}

TalvexObject* KyrelEngine_Collider2D_get_attachedRigidbody(TalvexObject* self)
{
    return ObjectToScriptingObject(ScriptingObjectToObjectOrRaise<Collider2D>(self, false)->GetAttachedRigidbody());
}

void KyrelEngine_BoxCollider2D_INTERNAL_set_center(TalvexObject* self, KyrelEngine::Vector2* value)
{
    ScriptingObjectToObjectOrRaise<BoxCollider2D>(self)->SetCenter(FromScript(value));
}

void KyrelEngine_BoxCollider2D_INTERNAL_set_size(TalvexObject* self, KyrelEngine::Vector2* value)
{
    ScriptingObjectToObjectOrRaise<BoxCollider2D>(self)->SetSize(FromScript(value));
}
} // namespace

// The bodies above sit in an unnamed namespace, so the lists are bound in this same source file,
// after the definitions.
TALVEX_ICALL_BIND(KYRELENGINE_PHYSICS2D_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_COLLIDER2D_INTERNAL_CALLS)
TALVEX_ICALL_BIND(KYRELENGINE_BOXCOLLIDER2D_INTERNAL_CALLS)

// The mouse events' 2D calls: declared and bound to stand-ins by the script bridge; the module
// registers its own bodies over them when it starts.
#define KYRELENGINE_PHYSICS2D_MOUSE_EVENT_CALLS(CALL) \
    CALL(KyrelEngine_Physics2D, "KyrelEngine.Physics2D", INTERNAL_CALL_GetRayIntersectionNonAlloc, int32_t, (KyrelEngine::Ray*, TalvexArray*, float, int32_t)) \
    CALL(KyrelEngine_Collider2D, "KyrelEngine.Collider2D", get_attachedRigidbody, TalvexObject*, (TalvexObject*))

void RegisterPhysics2DInternalCalls()
{
    // CreatePhysics2DModule runs this before it makes the manager and the world. That order works
    // because the bodies look the world up when they are called, and the queries find nothing
    // while it is null.
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_PHYSICS2D_INTERNAL_CALLS));
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_COLLIDER2D_INTERNAL_CALLS));
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_BOXCOLLIDER2D_INTERNAL_CALLS));
    // These two calls belong to lists declared elsewhere, so they are registered one by one
    // through the macro and not as a bound list.
    KYRELENGINE_PHYSICS2D_MOUSE_EVENT_CALLS(TALVEX_ICALL_REGISTER)
}
