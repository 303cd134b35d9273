#include "scripting/samples/SampleMover.h"
#include "scripting/engine/ScriptMembers.h"

namespace KE = KyrelEngine;

// How long the mover stays shrunk to nothing before it goes, in seconds.
constexpr float kSampleMoverLingerSeconds = 0.1f;

SampleMoverStatics* SampleMover::Statics() { return TalvexStaticsOf<SampleMoverStatics, SampleMover>(); }

void SampleMover::Awake() { visited = TalvexList_New<KE::Vector3>(); }

void SampleMover::RememberVisit(KE::Vector3 position)
{
    if (visited == nullptr || maxVisited <= 0)
        return;
    if (visited->Count() >= maxVisited)
        visited->RemoveAt(0);
    visited->Add(position);
}

void SampleMover::Update()
{
    if (vanishing)
        return;
    const KE::Vector3 position = transform()->position() + step;
    transform()->set_position(position);
    RememberVisit(position);
    if (++updates == 4)
    {
        step.x *= 2.0f;
        step.z *= 2.0f;
    }
}

void SampleMover::OnMouseDown()
{
    if (vanishing)
        return;
    vanishing = true;
    StartCoroutine(Vanish());
}

// Shrinks the game object to nothing over fadeSeconds, one step a frame, waits, raises Vanished
// and destroys the game object. Its locals are plain values and managed references: they live in
// the collected coroutine frame across the yields.
TalvexCoroutine SampleMover::Vanish()
{
    auto shrinking = transform();
    const KE::Vector3 fullScale = shrinking->localScale();
    for (float left = fadeSeconds; left > 0.0f;)
    {
        left -= KE::Time::deltaTime();
        shrinking->set_localScale(fullScale * (left > 0.0f ? left / fadeSeconds : 0.0f));
        co_yield nullptr;
    }
    shrinking->set_localScale(fullScale * 0.0f);
    co_yield KE::WaitForSeconds::New(kSampleMoverLingerSeconds);
    if (SampleMoverVanishedHandler* vanished = Statics()->Vanished)
        TalvexAction_Invoke(vanished, this);
    KE::Object::Destroy(gameObject());
}

void SampleMover::add_Vanished(SampleMoverVanishedHandler* handler) { TalvexEventAdd(Statics()->Vanished, handler); }
void SampleMover::remove_Vanished(SampleMoverVanishedHandler* handler) { TalvexEventRemove(Statics()->Vanished, handler); }

#include "SampleMover.talvex.h"
