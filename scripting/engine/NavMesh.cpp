/*
 * Records NavMeshAgent as a sealed script class, with its destination call and remaining distance
 * as public members.
 */
#include "scripting/engine/NavMesh.h"

namespace KyrelEngine
{
TALVEX_CLASS(NavMeshAgent, Behaviour, KYREL_ENGINE_IMAGE, "KyrelEngine", "NavMeshAgent", kSealedClass)
{
    TALVEX_METHOD("SetDestination", NavMeshAgent_SetDestination, kTalvexMethodPublic);
    TALVEX_METHOD("get_remainingDistance", NavMeshAgent_get_remainingDistance, kTalvexMethodPublic);
}
} // namespace KyrelEngine
