#include "scripting/samples/FarSideWalker.h"
#include "scripting/engine/NavMesh.h"
#include "scripting/engine/ObjectModel.h"

namespace
{
void FarSideWalker_Start(FarSideWalker* self)
{
    auto* agent = KyrelEngine::GameObject_GetComponent<KyrelEngine::NavMeshAgent>(KyrelEngine::Component_get_gameObject(self));
    const KyrelEngine::Vector3 at = KyrelEngine::Transform_get_position(KyrelEngine::Component_get_transform(self));
    self->sent = agent != nullptr && KyrelEngine::NavMeshAgent_SetDestination(agent, KyrelEngine::Vector3{at.x, at.y, -at.z});
}
} // namespace

TALVEX_CLASS(FarSideWalker, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "FarSideWalker", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(sent, kTalvexFieldPrivate);
    TALVEX_METHOD("Start", FarSideWalker_Start, kTalvexMethodPrivate);
}
