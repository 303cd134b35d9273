// The engine side of the KyrelEngine.Physics internal calls (definition list in
// Runtime/Physics/Module/Bindings/PhysicsCalls.h). Each hit record gets its managed Collider at
// once: a native pointer never sits in a managed reference field.
#include <cmath>
#include "Runtime/Physics/Module/Bindings/PhysicsCalls.h"
#include "Runtime/Physics/Module/Collider.h"
#include "Runtime/Physics/Module/PhysicsManager.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "Runtime/Talvex/ScriptingObjects.h"
#include "scripting/engine/KyrelEngine.h"
#include "talvex/TalvexChecked.h"

namespace
{
void FillManagedRaycastHit(const PhysicsRaycastHit& hit, KyrelEngine::RaycastHit& out)
{
    out.m_Point.x = hit.point.x;
    out.m_Point.y = hit.point.y;
    out.m_Point.z = hit.point.z;
    out.m_Normal.x = hit.normal.x;
    out.m_Normal.y = hit.normal.y;
    out.m_Normal.z = hit.normal.z;
    out.m_FaceID = int32_t(hit.faceID);
    out.m_Distance = hit.distance;
    out.m_UV.x = hit.u;
    out.m_UV.y = hit.v;
    out.m_Collider = static_cast<KyrelEngine::Collider*>(ObjectToScriptingObject(hit.collider));
}

// The unit direction of a script's ray; false for a (near) zero one.
bool UnitScriptDirection(const KyrelEngine::Vector3& direction, Vector3f& out)
{
    const Vector3f value(direction.x, direction.y, direction.z);
    const float length = Magnitude(value);
    if (!(length > 1e-5f))
        return false;
    out = value / length;
    return true;
}

bool KyrelEngine_Physics_INTERNAL_CALL_Internal_Raycast(KyrelEngine::Vector3* origin, KyrelEngine::Vector3* direction,
                                                        KyrelEngine::RaycastHit* hitInfo, float distance, int32_t layerMask)
{
    hitInfo->m_Collider = nullptr;
    Vector3f unit;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (!UnitScriptDirection(*direction, unit) || manager == nullptr)
        return false;
    PhysicsRaycastHit hit;
    if (!manager->Raycast(Vector3f(origin->x, origin->y, origin->z), unit, hit, uint32_t(layerMask), distance))
        return false;
    FillManagedRaycastHit(hit, *hitInfo);
    return true;
}

TalvexArray* KyrelEngine_Physics_INTERNAL_CALL_RaycastAll(KyrelEngine::Vector3* origin, KyrelEngine::Vector3* direction, float distance,
                                                          int32_t layerMask)
{
    Vector3f unit;
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (!UnitScriptDirection(*direction, unit) || manager == nullptr)
        return TalvexArrayNewOf<KyrelEngine::RaycastHit>(0);
    const std::vector<PhysicsRaycastHit>& hits =
        manager->RaycastAll(Vector3f(origin->x, origin->y, origin->z), unit, distance, uint32_t(layerMask));
    TalvexArrayOf<KyrelEngine::RaycastHit>* array = TalvexArrayNewOf<KyrelEngine::RaycastHit>(intptr_t(hits.size()));
    for (size_t i = 0; i < hits.size(); ++i)
        FillManagedRaycastHit(hits[i], TalvexArrayAt(array, intptr_t(i)));
    return array;
}
} // namespace

TALVEX_ICALL_BIND(KYRELENGINE_PHYSICS_INTERNAL_CALLS)
