// The engine side of the KyrelEngine.NavMeshAgent internal calls (definition list in
// Runtime/NavMesh/Bindings/NavMeshCalls.h).
#include "Runtime/NavMesh/NavMeshAgent.h"
#include "Runtime/NavMesh/NavMeshBindings.h"
#include "Runtime/Talvex/ScriptingObjectConversion.h"
#include "scripting/engine/NavMesh.h"

namespace
{
// The result is dereferenced at once, so the conversion has to raise rather than return null.
NavMeshAgent& ScriptAgent(TalvexObject* self)
{
    return *static_cast<NavMeshAgent*>(ScriptingObjectToObjectOrRaise(self, NavMeshAgent::kClassID));
}

bool KyrelEngine_NavMeshAgent_INTERNAL_CALL_SetDestination(TalvexObject* self, KyrelEngine::Vector3* target)
{
    // Copies the script vector's components into the engine's type; the script's own vector is not
    // changed.
    return ScriptAgent(self).SetDestination(Vector3f(target->x, target->y, target->z));
}

float KyrelEngine_NavMeshAgent_get_remainingDistance(TalvexObject* self)
{
    return ScriptAgent(self).GetRemainingDistance();
}
} // namespace

// Binds the definitions above to the call list that RegisterNavigationInternalCalls registers
// below.
TALVEX_ICALL_BIND(KYRELENGINE_NAVMESHAGENT_INTERNAL_CALLS)

void RegisterNavigationInternalCalls()
{
    TalvexRegisterCallList(TALVEX_ICALL_BOUND(KYRELENGINE_NAVMESHAGENT_INTERNAL_CALLS));
}
