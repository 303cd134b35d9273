#pragma once
// The internal calls of KyrelEngine.NavMeshAgent, bound by Runtime/NavMesh/NavMeshBindings.cpp
// and called by the managed side (scripting/engine/NavMesh.h). Value types by address.
#include <cstdint>
#include "talvex/calls/TalvexCallLists.h"

namespace KyrelEngine
{
struct Vector3;
} // namespace KyrelEngine

#define KYRELENGINE_NAVMESHAGENT_INTERNAL_CALLS(CALL) \
    CALL(KyrelEngine_NavMeshAgent, "KyrelEngine.NavMeshAgent", INTERNAL_CALL_SetDestination, bool, (TalvexObject*, KyrelEngine::Vector3*)) \
    CALL(KyrelEngine_NavMeshAgent, "KyrelEngine.NavMeshAgent", get_remainingDistance, float, (TalvexObject*), NavMeshAgent)
TALVEX_ICALL_DECLARE(KYRELENGINE_NAVMESHAGENT_INTERNAL_CALLS)
