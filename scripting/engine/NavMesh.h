#pragma once
// KyrelEngine.NavMeshAgent as compiled scripts use it: its members forward to their internal
// calls (Runtime/NavMesh/Bindings/NavMeshCalls.h).
#include "scripting/engine/ScriptMemberLists.h"
#include "Runtime/NavMesh/Bindings/NavMeshCalls.h"
#include "scripting/engine/KyrelEngine.h"
#include "scripting/engine/ObjectModel.h"

namespace KyrelEngine
{
struct NavMeshAgent : Behaviour { TALVEX_MEMBERS_NavMeshAgent TALVEX_OBJECT(NavMeshAgent); };

KYRELENGINE_NAVMESHAGENT_INTERNAL_CALLS(TALVEX_ICALL_WRAPPER)
inline bool NavMeshAgent_INTERNAL_CALL_SetDestination(NavMeshAgent* self, Vector3* target)
{
    return TalvexICall::KyrelEngine_NavMeshAgent::INTERNAL_CALL_SetDestination(self, target);
}
inline bool NavMeshAgent_SetDestination(NavMeshAgent* self, Vector3 target) { return NavMeshAgent_INTERNAL_CALL_SetDestination(self, &target); }
} // namespace KyrelEngine
