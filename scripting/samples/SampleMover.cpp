#include "scripting/samples/SampleMover.h"
#include "scripting/engine/KyrelEngineCalls.h"
#include "scripting/engine/ObjectModel.h"
#include "scripting/engine/RuntimeServices.h"

namespace
{
// How long the mover stays shrunk to nothing before it goes, in seconds.
constexpr float kSampleMoverLingerSeconds = 0.1f;

SampleMoverStatics* SampleMoverStaticsOf()
{
    return TalvexStaticsOf<SampleMoverStatics, SampleMover>();
}

void SampleMover_Awake(SampleMover* self)
{
    self->visited = TalvexList_New<KyrelEngine::Vector3>();
}

void SampleMover_RememberVisit(SampleMover* self, KyrelEngine::Vector3 position)
{
    if (self->visited == nullptr || self->maxVisited <= 0)
        return;
    if (TalvexList_get_Count(self->visited) >= self->maxVisited)
        TalvexList_RemoveAt(self->visited, 0);
    TalvexList_Add(self->visited, position);
}

void SampleMover_Update(SampleMover* self)
{
    if (self->vanishing)
        return;
    KyrelEngine::Transform* transform = KyrelEngine::Component_get_transform(self);
    const KyrelEngine::Vector3 position = KyrelEngine::Vector3_op_Addition(KyrelEngine::Transform_get_position(transform), self->step);
    KyrelEngine::Transform_set_position(transform, position);
    SampleMover_RememberVisit(self, position);
    self->updates += 1;
    if (self->updates == 4)
    {
        self->step.x *= 2.0f;
        self->step.z *= 2.0f;
    }
}

void SampleMover_OnMouseDown(SampleMover* self)
{
    if (self->vanishing)
        return;
    self->vanishing = true;
    KyrelEngine::TalvexBehaviour_StartCoroutine_Auto(self, SampleMover_Vanish(self).GetEnumerator());
}
} // namespace

// Shrinks the game object to nothing over fadeSeconds, one step a frame, waits, raises
// Vanished and destroys the game object. Its locals are plain values and managed references:
// they live in the collected coroutine frame across the yields.
TalvexCoroutine SampleMover_Vanish(SampleMover* self)
{
    KyrelEngine::Transform* transform = KyrelEngine::Component_get_transform(self);
    const KyrelEngine::Vector3 fullScale = KyrelEngine::Transform_get_localScale(transform);
    float left = self->fadeSeconds;
    while (left > 0.0f)
    {
        left -= TalvexICall::KyrelEngine_Time::get_deltaTime();
        const float share = left > 0.0f ? left / self->fadeSeconds : 0.0f;
        KyrelEngine::Transform_set_localScale(transform, KyrelEngine::Vector3_op_Multiply(fullScale, share));
        co_yield nullptr;
    }
    KyrelEngine::Transform_set_localScale(transform, KyrelEngine::Vector3_op_Multiply(fullScale, 0.0f));
    co_yield KyrelEngine::WaitForSeconds_New(kSampleMoverLingerSeconds);
    if (SampleMoverVanishedHandler* vanished = SampleMoverStaticsOf()->Vanished)
        TalvexAction_Invoke(vanished, self);
    KyrelEngine::Object_Destroy(KyrelEngine::Component_get_gameObject(self));
}

void SampleMover_add_Vanished(SampleMoverVanishedHandler* handler)
{
    SampleMoverStatics* statics = SampleMoverStaticsOf();
    statics->Vanished = TalvexCast<SampleMoverVanishedHandler>(TalvexDelegateCombine(statics->Vanished, handler));
}

void SampleMover_remove_Vanished(SampleMoverVanishedHandler* handler)
{
    SampleMoverStatics* statics = SampleMoverStaticsOf();
    statics->Vanished = TalvexCast<SampleMoverVanishedHandler>(TalvexDelegateRemove(statics->Vanished, handler));
}

TALVEX_CLASS(SampleMover, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "SampleMover", kTalvexTypeAttrPublic)
{
    TALVEX_FIELD(step, kTalvexFieldPublic);
    TALVEX_FIELD(fadeSeconds, kTalvexFieldPublic);
    TALVEX_FIELD(maxVisited, kTalvexFieldPublic);
    TALVEX_FIELD(updates, kTalvexFieldPrivate);
    TALVEX_FIELD(vanishing, kTalvexFieldPrivate);
    TALVEX_FIELD(visited, kTalvexFieldPrivate | kTalvexFieldNotSerialized);
    TALVEX_STATIC_FIELDS(SampleMoverStatics);
    TALVEX_STATIC_FIELD(SampleMoverStatics, Vanished, kTalvexFieldPrivate);
    TALVEX_METHOD("Awake", SampleMover_Awake, kTalvexMethodPrivate);
    TALVEX_METHOD("Update", SampleMover_Update, kTalvexMethodPrivate);
    TALVEX_METHOD("OnMouseDown", SampleMover_OnMouseDown, kTalvexMethodPrivate);
    TALVEX_METHOD("Vanish", SampleMover_Vanish, kTalvexMethodPrivate);
    TALVEX_STATIC_METHOD("add_Vanished", SampleMover_add_Vanished, kTalvexMethodPublic);
    TALVEX_STATIC_METHOD("remove_Vanished", SampleMover_remove_Vanished, kTalvexMethodPublic);
}
