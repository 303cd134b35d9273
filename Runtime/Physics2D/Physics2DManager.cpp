/*
 * Advances the 2D world once per fixed step, copies the results to the Transforms and smooths
 * interpolating bodies between steps. Bodies hang in circular linked lists, one per Transform
 * depth, so that a parent's pose is written before its children's. A change to those lists sets
 * m_ListsDirty, and the next step then rebuilds the interpolation list while it walks them.
 * Contact messages go out last, when the poses are in place. Once the world is empty the step
 * hands its hooks to the idle player loop.
 */
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Solver/k2World.h"
#include "Runtime/Player/Interface/PlayerLoopHooks.h"
#include "Runtime/Player/PlaceholderModules.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Transform/Transform.h"

// Both argument orders give the same key: IDs 40 and 12 become firstID 12 and secondID 40 either
// way. Lookups in the ignored set depend on this.
ColliderPair2D MakeColliderPair2D(const Object& a, const Object& b)
{
    if (b.GetInstanceID() < a.GetInstanceID())
        return ColliderPair2D{&b, &a, b.GetInstanceID(), a.GetInstanceID()};
    return ColliderPair2D{&a, &b, a.GetInstanceID(), b.GetInstanceID()};
}

Physics2DManager::Physics2DManager() : m_TransformMessagesEnabled(true), m_ListsDirty(true)
{
    // An empty list is a sentinel that points at itself, so linking and walking need no null
    // tests.
    for (Rigidbody2DLink& sentinel : m_DepthLists)
        sentinel.prev = sentinel.next = &sentinel;
    m_InterpolationList.prev = m_InterpolationList.next = &m_InterpolationList;
    // dense_hash_map needs its empty key before the first insertion and its deleted key before the
    // first erase. Neither key may ever be inserted as a real pair.
    m_IgnoredPairs.set_empty_key(SentinelColliderPair2D(0));
    m_IgnoredPairs.set_deleted_key(SentinelColliderPair2D(~uintptr_t(0)));
}

Physics2DManager::~Physics2DManager()
{
    // Bodies that outlive the module keep no links into it.
    for (Rigidbody2DLink& sentinel : m_DepthLists)
        while (sentinel.next != &sentinel)
            sentinel.next->Unlink();
    while (m_InterpolationList.next != &m_InterpolationList)
        m_InterpolationList.next->Unlink();
}

// Files the body under the number of its Transform's ancestors, capped at the last list: two
// ancestors give list 2, eighty give list 63. A body without a GameObject or Transform goes to
// list 0. The depth is worked out here and not tracked, so a changed hierarchy needs another call.
void Physics2DManager::UpdateRigidbodyDepth(Rigidbody2D& body)
{
    int depth = 0;
    GameObject* gameObject = body.GetGameObject();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr && depth < kDepthListCount - 1;
         parent = parent->GetParent())
        ++depth;
    // Tested before the Unlink below. Afterwards a body that merely moves between lists would look
    // new and be counted twice.
    if (!body.GetDepthLink().IsLinked())
        ++m_LinkedBodyCount;
    body.GetDepthLink().Unlink();
    body.GetDepthLink().InsertBefore(m_DepthLists[depth]);
    m_ListsDirty = true;
}

void Physics2DManager::RemoveRigidbody(Rigidbody2D& body)
{
    // Taken out here at once, because the next step walks the interpolation list before it
    // rebuilds it.
    body.GetInterpolationLink().Unlink();
    // The test keeps the count right when a body that was never linked, or was already removed,
    // comes through here.
    if (body.GetDepthLink().IsLinked())
        --m_LinkedBodyCount;
    body.GetDepthLink().Unlink();
    m_ListsDirty = true;
}

bool Physics2DManager::IsIgnoredPair(const Object* a, const Object* b) const
{
    // The emptiness test spares the key and the hash lookup in the common case of no ignored
    // pairs.
    if (a == nullptr || b == nullptr || a == b || m_IgnoredPairs.empty())
        return false;
    return m_IgnoredPairs.find(MakeColliderPair2D(*a, *b)) != m_IgnoredPairs.end();
}

void Physics2DManager::ForgetIgnoredPairs(const Object* collider)
{
    // Erasing inside the loop is allowed: dense_hash_map marks the bucket as deleted and moves
    // nothing, so the iterator can still be advanced. Keys are compared by address alone, so the
    // collider itself is not read.
    for (IgnoredPairs::iterator it = m_IgnoredPairs.begin(); it != m_IgnoredPairs.end(); ++it)
        if (it->first.first == collider || it->first.second == collider)
            m_IgnoredPairs.erase(it);
}

void Physics2DManager::InsertIgnoredPair(const Object& a, const Object& b)
{
    // The map serves as a set: the key matters and the stored 0 is never read.
    m_IgnoredPairs.insert(std::make_pair(MakeColliderPair2D(a, b), uint64_t(0)));
}

void Physics2DManager::Physics2DFixedStep()
{
    if (const TimeManager* time = GetTimeManagerPtr())
        StepWorld(time->GetFixedDeltaTime());
}

void Physics2DManager::StepWorld(float fixedDeltaTime)
{
    k2SimWorld* world = GetPhysics2DWorld();
    const Physics2DSettings* settings = GetPhysics2DSettings();
    if (world == nullptr || settings == nullptr)
        return;
    // Runs before Advance moves the bodies. It uses the list as the last rebuild left it, so a
    // body that joins in this step has its pose saved from the next one on.
    for (Rigidbody2DLink* link = m_InterpolationList.next; link != &m_InterpolationList; link = link->next)
        link->owner->SavePreviousPose();
    world->Advance(fixedDeltaTime, settings->GetVelocityIterations(), settings->GetPositionIterations());
    // Stays off for the write-back only. It is on again before the messages are dispatched, so
    // that moves made by scripts in them count as ordinary moves.
    SetTransformMessagesEnabled(false);
    if (m_ListsDirty)
        while (m_InterpolationList.next != &m_InterpolationList)
            m_InterpolationList.next->Unlink();
    // With no body the lists' sentinels are not read: the step of an empty scene stays small.
    for (int depth = 0; depth < kDepthListCount && m_LinkedBodyCount != 0; ++depth)
        for (Rigidbody2DLink* link = m_DepthLists[depth].next; link != &m_DepthLists[depth]; link = link->next)
        {
            Rigidbody2D& body = *link->owner;
            // An inactive body gets no pose and, on a rebuild, no place in the interpolation list.
            if (!body.IsBodyActive())
                continue;
            body.RestoreAngularOverride();
            // Asleep or not, an interpolating body joins the rebuilt list.
            if (m_ListsDirty && body.GetInterpolate() != Rigidbody2D::kInterpolateNone)
                body.GetInterpolationLink().InsertBefore(m_InterpolationList);
            // A sleeping body keeps whatever pose its Transform has.
            if (!body.IsAsleep())
                body.WriteBodyPoseToTransform();
        }
    // Cleared after the walk because the loop above reads it for every body.
    m_ListsDirty = false;
    SetTransformMessagesEnabled(true);
    CollisionListener2D& listener = GetCollisionListener2D();
    if (!listener.HasWork())
    {
        // An empty world's steps change nothing until something is added to it (which wakes
        // them): the frame stops calling them.
        if (m_LinkedBodyCount == 0 && m_InterpolationList.next == &m_InterpolationList && world->GetContactCount() == 0 &&
            (world->m_Flags & k2SimWorld::kNewShapeFlag) == 0 && IsPhysics2DWorldEmpty())
        {
            // Both hooks go in together. WakePhysics2DSteps in the module takes them out when
            // content is added to the world.
            GetIdlePlayerLoopHooks().physics2DFixedStep = &Physics2DModuleFixedStep;
            GetIdlePlayerLoopHooks().physics2DInterpolate = &Physics2DModuleInterpolate;
        }
        return;
    }
    // Scripts that destroy objects from the messages get deferred destruction, so the pending
    // records never point at freed colliders or bodies.
    const bool wasForbidden = IsImmediateDestroyForbidden();
    // The earlier value is put back afterwards instead of a plain false, so a ban set by an outer
    // caller survives this step.
    SetImmediateDestroyForbidden(true);
    listener.DispatchMessages();
    SetImmediateDestroyForbidden(wasForbidden);
}

void Physics2DManager::Interpolate2DBodies()
{
    const TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr || m_InterpolationList.next == &m_InterpolationList)
        return;
    // Both clocks in single precision before the difference.
    const float elapsed = float(time->GetCurTime()) - float(time->GetFixedTime().time);
    InterpolateBodies(elapsed, time->GetFixedDeltaTime());
}

void Physics2DManager::InterpolateBodies(float elapsed, float fixedDeltaTime)
{
    if (m_InterpolationList.next == &m_InterpolationList)
        return;
    SetTransformMessagesEnabled(false);
    // The fraction of a step gone by: 0.015 s elapsed at a delta of 0.02 s gives 0.75. The clamp
    // turns 0.03 s into 1, so a late frame does not run past the last step. The unclamped elapsed
    // time is passed on as well.
    float t = elapsed / fixedDeltaTime;
    t = t > 1.0f ? 1.0f : (t < 0.0f ? 0.0f : t);
    for (Rigidbody2DLink* link = m_InterpolationList.next; link != &m_InterpolationList; link = link->next)
        link->owner->InterpolateTransform(t, elapsed);
    SetTransformMessagesEnabled(true);
}
