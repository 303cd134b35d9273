#include "scripting/samples/SampleMover.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "talvex/TalvexCoroutine.h"

namespace
{
void SampleMover_Awake(SampleMover* self)
{
    self->step = KyrelEngine::Vector3{0.5f, 0.0f, 0.25f};
}

TalvexCoroutine SampleMover_Start(SampleMover* self)
{
    // Three frames at the first step, then twice as fast.
    for (int i = 0; i < 3; ++i)
        co_yield nullptr;
    self->step.x *= 2.0f;
    self->step.z *= 2.0f;
}

void SampleMover_Update(SampleMover* self)
{
    TalvexObject* transform = TalvexICall::KyrelEngine_Component::InternalGetTransform(self);
    KyrelEngine::Vector3 position {};
    TalvexICall::KyrelEngine_Transform::INTERNAL_get_position(transform, &position);
    position.x += self->step.x;
    position.y += self->step.y;
    position.z += self->step.z;
    TalvexICall::KyrelEngine_Transform::INTERNAL_set_position(transform, &position);
    self->updates += 1;
}
} // namespace

TALVEX_CLASS(SampleMover, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "SampleMover", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(step, kTalvexFieldPublic);
    TALVEX_FIELD(updates, kTalvexFieldPrivate);
    TALVEX_METHOD("Awake", SampleMover_Awake, kTalvexMethodPrivate);
    TALVEX_METHOD("Start", SampleMover_Start, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", SampleMover_Update, kTalvexMethodPrivate);
}
