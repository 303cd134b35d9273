/*
 * Sends a NavMesh agent to the point opposite its start, with z negated, then compares the
 * position with that target on each update and logs one arrival message. Start stores the agent
 * and target that Update reads; without an agent nothing moves or is logged.
 */
#include "scripting/samples/FarSideWalker.h"
#include "scripting/engine/NavMesh.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"
#include "talvex/corlib/String.h"

namespace
{
void FarSideWalker_Start(FarSideWalker* self)
{
    self->agent = KyrelEngine::GameObject_GetComponent<KyrelEngine::NavMeshAgent>(KyrelEngine::Component_get_gameObject(self));
    const KyrelEngine::Vector3 at = KyrelEngine::Transform_get_position(KyrelEngine::Component_get_transform(self));
    self->targetX = at.x;
    self->targetZ = -at.z;
    if (self->agent != nullptr)
        KyrelEngine::NavMeshAgent_SetDestination(self->agent, KyrelEngine::Vector3{at.x, at.y, -at.z});
}

void FarSideWalker_Update(FarSideWalker* self)
{
    if (self->arrived || self->agent == nullptr)
        return;
    const KyrelEngine::Vector3 at = KyrelEngine::Transform_get_position(KyrelEngine::Component_get_transform(self));
    const float dx = at.x - self->targetX, dz = at.z - self->targetZ;
    // Compares squared distances, which saves a square root, and ignores height. Offsets of 0.2
    // and 0.2 give 0.08, below 0.09, so that counts as arrived.
    if (dx * dx + dz * dz >= 0.3f * 0.3f)
        return;
    self->arrived = true;
    KyrelEngine::Debug_Log(TalvexString_Concat(KyrelEngine::Object_get_name(KyrelEngine::Component_get_gameObject(self)), TalvexStringNew(" arrived")));
}
} // namespace

#include "FarSideWalker.talvex.h"

TALVEX_MORE_OF(FarSideWalker)
{
    TALVEX_METHOD("Start", FarSideWalker_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", FarSideWalker_Update, kTalvexMethodPrivate);
}
