// No C++ coroutine here: every area is linked into the fuzzing build, whose compiler (clang 14
// with coverage and UndefinedBehaviorSanitizer) cannot assemble coroutine bodies.
#include "scripting/samples/SampleMover.h"
#include "scripting/engine/KyrelEngineCalls.h"

namespace
{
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
    if (self->updates == 4)
    {
        self->step.x *= 2.0f;
        self->step.z *= 2.0f;
    }
}
} // namespace

TALVEX_CLASS(SampleMover, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "SampleMover", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(step, kTalvexFieldPublic);
    TALVEX_FIELD(updates, kTalvexFieldPrivate);
    TALVEX_METHOD("Update", SampleMover_Update, kTalvexMethodPrivate);
}
