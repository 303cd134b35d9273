/*
 * Owns the bodies, joints and contacts of a simulation and advances them in steps. Advance updates
 * contacts, solves groups of connected bodies in SolveIslands, refreshes sensor contacts and then
 * lets SolveImpacts handle bullets that would hit something partway through the step. While it
 * runs, the locked flag makes the calls that add or remove bodies and joints do nothing. Bodies
 * and joints are pool blocks linked into lists, so they must be removed through the world.
 * QueryBounds and CastRay read the broad phase tree that the solving passes bring up to date.
 */
#include "Runtime/Physics2D/Solver/k2World.h"
#include <new>
#include "Runtime/Physics2D/Solver/k2Distance.h"
#include "Runtime/Physics2D/Solver/k2ExtraJoints.h"

namespace
{
    const int kImpactIslandBodies = 64;
    const int kImpactIslandContacts = 32;
    // Bounds the sub-steps spent on one contact, which is skipped once its count is above this.
    const int kMaxImpactsPerContact = 8;
    const int kImpactPositionIterations = 20;
    // A little short of 1: an impact at the very end would leave a sub-step of next to no length.
    const float kImpactSearchEnd = 1.0f - 10.0f * k2Epsilon;
}

k2SimWorld::k2SimWorld(const Vector2f& gravity)
{
    m_Flags = kClearForcesFlag;
    m_BodyList = nullptr;
    m_JointList = nullptr;
    m_BodyCount = 0;
    m_JointCount = 0;
    m_Gravity = gravity;
    // Zero makes dtRatio zero in the first step, when there is no earlier impulse to scale.
    m_PreviousInverseStep = 0.0f;
    m_Contacts.m_Pool = &m_Pool;
}

k2SimWorld::~k2SimWorld()
{
    // Everything lives in the pool and the broad phase: release what owns heap memory of its own
    // (chain vertex arrays) and let the pool go as a whole.
    for (k2RigidBody* b = m_BodyList; b != nullptr; b = b->m_Next)
    {
        for (k2ShapeInstance* s = b->m_ShapeList; s != nullptr; s = s->m_Next)
        {
            s->m_ProxyCount = 0;
            s->ReleaseShape(m_Pool);
        }
    }
}

// Answers null while the world is locked. The new body goes to the head of the list.
k2RigidBody* k2SimWorld::AddBody(const k2BodySetup& setup)
{
    if (IsLocked())
        return nullptr;
    k2RigidBody* body = new (m_Pool.TakeBlock(sizeof(k2RigidBody))) k2RigidBody(setup, this);
    body->m_Prev = nullptr;
    body->m_Next = m_BodyList;
    if (m_BodyList != nullptr)
        m_BodyList->m_Prev = body;
    m_BodyList = body;
    m_BodyCount++;
    if (m_OnContentAdded != nullptr)
        m_OnContentAdded();
    return body;
}

// Takes down joints, contacts and shapes before the body itself, because joints and contacts are
// linked into the body's lists and contacts refer to its shapes. Does nothing for null or in a
// locked world. The pointer is dead afterwards, and so are the joints that were attached.
void k2SimWorld::RemoveBody(k2RigidBody* body)
{
    if (IsLocked() || body == nullptr)
        return;

    k2JointLink* jointLink = body->m_JointList;
    while (jointLink != nullptr)
    {
        // Read before RemoveJoint, which disposes of the joint that holds this link.
        k2JointLink* next = jointLink->next;
        RemoveJoint(jointLink->joint);
        jointLink = next;
    }
    body->m_JointList = nullptr;

    k2ContactLink* contactLink = body->m_ContactList;
    while (contactLink != nullptr)
    {
        k2ContactLink* next = contactLink->next;
        m_Contacts.DropContact(contactLink->contact);
        contactLink = next;
    }
    body->m_ContactList = nullptr;

    k2ShapeInstance* s = body->m_ShapeList;
    while (s != nullptr)
    {
        k2ShapeInstance* next = s->m_Next;
        s->CloseProxies(m_Contacts.m_BroadPhase);
        s->ReleaseShape(m_Pool);
        s->~k2ShapeInstance();
        m_Pool.GiveBlock(s, sizeof(k2ShapeInstance));
        s = next;
    }
    body->m_ShapeList = nullptr;
    body->m_ShapeCount = 0;

    if (body->m_Prev != nullptr)
        body->m_Prev->m_Next = body->m_Next;
    if (body->m_Next != nullptr)
        body->m_Next->m_Prev = body->m_Prev;
    if (body == m_BodyList)
        m_BodyList = body->m_Next;
    m_BodyCount--;
    body->~k2RigidBody();
    m_Pool.GiveBlock(body, sizeof(k2RigidBody));
}

namespace
{
    // Walking one list is enough, as a contact between the two bodies is linked into both.
    void FlagContactsBetween(k2RigidBody* bodyA, k2RigidBody* bodyB)
    {
        for (k2ContactLink* link = bodyB->m_ContactList; link != nullptr; link = link->next)
        {
            if (link->other == bodyA)
                link->contact->FlagForFiltering();
        }
    }
}

// Answers null when the world is locked, the definition is missing or unusable, or no joint could
// be made. On success the joint is in the world's list and in the lists of both its bodies.
k2Joint* k2SimWorld::CreateJoint(const k2JointDefBase* def)
{
    if (IsLocked() || def == nullptr)
        return nullptr;
    // A gear takes its bodies from the two joints it ties; every other kind names its own.
    const bool usable = def->kind == k2Joint_Gear ? k2GearJointDefIsUsable(*static_cast<const k2GearJointDef*>(def))
                                                  : def->bodyA != nullptr && def->bodyB != nullptr;
    if (!usable)
        return nullptr;
    k2Joint* joint = k2Joint::SpawnJoint(def, m_Pool);
    if (joint == nullptr)
        return nullptr;

    joint->m_Prev = nullptr;
    joint->m_Next = m_JointList;
    if (m_JointList != nullptr)
        m_JointList->m_Prev = joint;
    m_JointList = joint;
    m_JointCount++;
    if (m_OnContentAdded != nullptr)
        m_OnContentAdded();

    // Taken from the finished joint and not from def, since a gear's definition does not have to
    // name its bodies itself.
    k2RigidBody* bodyA = joint->m_BodyA;
    k2RigidBody* bodyB = joint->m_BodyB;
    joint->m_LinkA = k2JointLink{bodyB, joint, nullptr, bodyA->m_JointList};
    if (bodyA->m_JointList != nullptr)
        bodyA->m_JointList->prev = &joint->m_LinkA;
    bodyA->m_JointList = &joint->m_LinkA;
    joint->m_LinkB = k2JointLink{bodyA, joint, nullptr, bodyB->m_JointList};
    if (bodyB->m_JointList != nullptr)
        bodyB->m_JointList->prev = &joint->m_LinkB;
    bodyB->m_JointList = &joint->m_LinkB;

    // Contacts that already exist between the two bodies have to be filtered again, now that the
    // joint forbids them.
    if (!def->collideConnected)
        FlagContactsBetween(bodyA, bodyB);
    return joint;
}

void k2SimWorld::RemoveJoint(k2Joint* joint)
{
    if (IsLocked() || joint == nullptr)
        return;
    // Saved now because the joint is gone by the time the value is needed.
    const bool collideConnected = joint->m_CollideConnected;

    if (joint->m_Prev != nullptr)
        joint->m_Prev->m_Next = joint->m_Next;
    if (joint->m_Next != nullptr)
        joint->m_Next->m_Prev = joint->m_Prev;
    if (joint == m_JointList)
        m_JointList = joint->m_Next;

    k2RigidBody* bodyA = joint->m_BodyA;
    k2RigidBody* bodyB = joint->m_BodyB;
    // Sleeping bodies held by the joint have to react to its loss.
    bodyA->Wake();
    bodyB->Wake();

    if (joint->m_LinkA.prev != nullptr)
        joint->m_LinkA.prev->next = joint->m_LinkA.next;
    if (joint->m_LinkA.next != nullptr)
        joint->m_LinkA.next->prev = joint->m_LinkA.prev;
    if (&joint->m_LinkA == bodyA->m_JointList)
        bodyA->m_JointList = joint->m_LinkA.next;
    if (joint->m_LinkB.prev != nullptr)
        joint->m_LinkB.prev->next = joint->m_LinkB.next;
    if (joint->m_LinkB.next != nullptr)
        joint->m_LinkB.next->prev = joint->m_LinkB.prev;
    if (&joint->m_LinkB == bodyB->m_JointList)
        bodyB->m_JointList = joint->m_LinkB.next;

    k2Joint::DisposeJoint(joint, m_Pool);
    m_JointCount--;

    // The joint may have been what kept this pair from colliding, so the filter has to decide
    // anew.
    if (!collideConnected)
        FlagContactsBetween(bodyA, bodyB);
}

// dt may be 0: contacts are still updated but nothing is solved or moved, and
// m_PreviousInverseStep keeps its value for the next real step.
void k2SimWorld::Advance(float dt, int velocityIterations, int positionIterations)
{
    // Shapes added since the last step need their pairs before contacts are updated.
    if (m_Flags & kNewShapeFlag)
    {
        m_Contacts.FindNewPairs();
        m_Flags &= ~kNewShapeFlag;
    }
    m_Flags |= kLockedFlag;

    k2StepParams step;
    step.dt = dt;
    step.inv_dt = dt > 0.0f ? 1.0f / dt : 0.0f;
    // New step length over the old one: after a step of 0.02, a step of 0.01 gives 50 * 0.01 =
    // 0.5, and warm-started impulses are halved.
    step.dtRatio = m_PreviousInverseStep * dt;
    step.velocityIterations = velocityIterations;
    step.positionIterations = positionIterations;
    step.warmStarting = true;

    // Static bodies alone make no contact (two static bodies never pair) and nothing moves:
    // the step leaves only what its passes would have reset, without their scratch islands.
    if (m_Contacts.m_ContactCount == 0 && m_JointCount == 0 && OnlyStaticBodies())
    {
        AdvanceStaticWorld(step);
        return;
    }

    m_Contacts.UpdateContacts();
    if (dt > 0.0f)
        SolveIslands(step);

    // SolveIslands has moved the bodies but leaves sensor contacts out, so their overlap is
    // brought up to date here with the new poses.
    for (k2Contact* c = m_Contacts.m_ContactList; c != nullptr; c = c->m_Next)
    {
        if (c->IsEnabled() && (c->m_ShapeA->IsSensor() || c->m_ShapeB->IsSensor()))
            c->RefreshContact(m_Contacts.m_Listener);
    }

    if (dt > 0.0f)
    {
        SolveImpacts(step);
        m_PreviousInverseStep = step.inv_dt;
    }

    FinishStep();
}

// The end of every step: the forces cleared when the world asks for it, the world unlocked.
void k2SimWorld::FinishStep()
{
    // Without the flag, forces persist and act again in the next step.
    if (m_Flags & kClearForcesFlag)
    {
        for (k2RigidBody* b = m_BodyList; b != nullptr; b = b->m_Next)
        {
            b->m_Force = Vector2f(0.0f, 0.0f);
            b->m_Torque = 0.0f;
        }
    }
    m_Flags &= ~kLockedFlag;
}

bool k2SimWorld::OnlyStaticBodies() const
{
    for (const k2RigidBody* b = m_BodyList; b != nullptr; b = b->m_Next)
        if (b->m_Kind != k2Body_Static)
            return false;
    return true;
}

void k2SimWorld::AdvanceStaticWorld(const k2StepParams& step)
{
    if (step.dt > 0.0f)
    {
        for (k2RigidBody* b = m_BodyList; b != nullptr; b = b->m_Next)
        {
            b->m_Flags &= ~k2RigidBody::kIslandFlag;
            b->m_Sweep.alpha0 = 0.0f;
        }
        // The broad phase's moved proxies are used up as by a solved step (they pair with
        // nothing here).
        m_Contacts.FindNewPairs();
        m_PreviousInverseStep = step.inv_dt;
    }
    FinishStep();
}

// Flood fills from awake, non-static bodies across touching contacts and joints, and solves what a
// fill reaches as one island. The island flags keep contacts, joints and moving bodies from
// entering a second time. Proxies are synchronised after the last island, and then new pairs are
// sought once for the whole step.
void k2SimWorld::SolveIslands(const k2StepParams& step)
{
    k2SolverIsland island(m_BodyCount, m_Contacts.m_ContactCount, m_JointCount, &m_Scratch, m_Contacts.m_Listener);

    for (k2RigidBody* b = m_BodyList; b != nullptr; b = b->m_Next)
        b->m_Flags &= ~k2RigidBody::kIslandFlag;
    for (k2Contact* c = m_Contacts.m_ContactList; c != nullptr; c = c->m_Next)
        c->m_Flags &= ~k2Contact::kIslandFlag;
    for (k2Joint* j = m_JointList; j != nullptr; j = j->m_Next)
        j->m_IslandFlag = false;

    // A body is flagged as it is pushed, so it cannot be on the stack twice in one fill and
    // m_BodyCount entries are enough.
    const int stackSize = m_BodyCount;
    k2RigidBody** stack = static_cast<k2RigidBody**>(m_Scratch.PushBlock(stackSize * int(sizeof(k2RigidBody*))));
    for (k2RigidBody* seed = m_BodyList; seed != nullptr; seed = seed->m_Next)
    {
        if (seed->m_Flags & k2RigidBody::kIslandFlag)
            continue;
        // A sleeping body is no seed but can still be reached from an awake neighbour, and is then
        // woken.
        if (!seed->IsAwake() || seed->m_Kind == k2Body_Static)
            continue;

        island.Clear();
        int stackCount = 0;
        stack[stackCount++] = seed;
        seed->m_Flags |= k2RigidBody::kIslandFlag;

        while (stackCount > 0)
        {
            k2RigidBody* b = stack[--stackCount];
            island.Add(b);
            b->Wake();
            // The fill stops at static bodies; otherwise everything resting on one ground would
            // merge into a single island.
            if (b->m_Kind == k2Body_Static)
                continue;

            for (k2ContactLink* link = b->m_ContactList; link != nullptr; link = link->next)
            {
                k2Contact* contact = link->contact;
                // The contact is linked into both bodies' lists and would be added again from the
                // other end.
                if (contact->m_Flags & k2Contact::kIslandFlag)
                    continue;
                if (!contact->IsEnabled() || !contact->IsTouching())
                    continue;
                if (contact->m_ShapeA->IsSensor() || contact->m_ShapeB->IsSensor())
                    continue;
                island.Add(contact);
                contact->m_Flags |= k2Contact::kIslandFlag;
                k2RigidBody* other = link->other;
                if (other->m_Flags & k2RigidBody::kIslandFlag)
                    continue;
                stack[stackCount++] = other;
                other->m_Flags |= k2RigidBody::kIslandFlag;
            }

            for (k2JointLink* link = b->m_JointList; link != nullptr; link = link->next)
            {
                if (link->joint->m_IslandFlag)
                    continue;
                island.Add(link->joint);
                link->joint->m_IslandFlag = true;
                k2RigidBody* other = link->other;
                if (other->m_Flags & k2RigidBody::kIslandFlag)
                    continue;
                stack[stackCount++] = other;
                other->m_Flags |= k2RigidBody::kIslandFlag;
            }
        }

        island.SolveStep(step, m_Gravity, true);

        // A static body may touch several islands in one step.
        for (int i = 0; i < island.m_BodyCount; i++)
        {
            k2RigidBody* b = island.m_Bodies[i];
            if (b->m_Kind == k2Body_Static)
                b->m_Flags &= ~k2RigidBody::kIslandFlag;
        }
    }
    m_Scratch.PopBlock(stack);

    for (k2RigidBody* b = m_BodyList; b != nullptr; b = b->m_Next)
    {
        // The flag left over from the fills marks the bodies that were solved.
        if ((b->m_Flags & k2RigidBody::kIslandFlag) == 0 || b->m_Kind == k2Body_Static)
            continue;
        b->SyncProxies();
    }
    m_Contacts.FindNewPairs();
}

// Repeatedly finds the earliest impact left in the step, moves the two bodies to it and solves a
// small island around them for the time that remains. A round can change later impacts, so the
// search starts over until nothing hits before the end. Fractions run from 0 at the start of the
// step to 1 at its end.
void k2SimWorld::SolveImpacts(const k2StepParams& step)
{
    k2SolverIsland island(kImpactIslandBodies, kImpactIslandContacts, 0, &m_Scratch, m_Contacts.m_Listener);

    for (k2RigidBody* b = m_BodyList; b != nullptr; b = b->m_Next)
    {
        b->m_Flags &= ~k2RigidBody::kIslandFlag;
        b->m_Sweep.alpha0 = 0.0f;
    }
    for (k2Contact* c = m_Contacts.m_ContactList; c != nullptr; c = c->m_Next)
    {
        c->m_Flags &= ~(k2Contact::kIslandFlag | k2Contact::kImpactFlag);
        c->m_ImpactCount = 0;
        c->m_ImpactFraction = 1.0f;
    }

    for (;;)
    {
        k2Contact* minContact = nullptr;
        float minAlpha = 1.0f;
        for (k2Contact* c = m_Contacts.m_ContactList; c != nullptr; c = c->m_Next)
        {
            if (!c->IsEnabled())
                continue;
            if (c->m_ImpactCount > kMaxImpactsPerContact)
                continue;

            float alpha = 1.0f;
            // The fraction was worked out in an earlier round and is reused until a sub-step moves
            // one of the bodies, which clears the flag further down.
            if (c->m_Flags & k2Contact::kImpactFlag)
            {
                alpha = c->m_ImpactFraction;
            }
            else
            {
                k2ShapeInstance* sA = c->m_ShapeA;
                k2ShapeInstance* sB = c->m_ShapeB;
                if (sA->IsSensor() || sB->IsSensor())
                    continue;
                k2RigidBody* bA = sA->m_Body;
                k2RigidBody* bB = sB->m_Body;
                const bool activeA = bA->IsAwake() && bA->m_Kind != k2Body_Static;
                const bool activeB = bB->IsAwake() && bB->m_Kind != k2Body_Static;
                if (!activeA && !activeB)
                    continue;
                // At least one side has to be a bullet; other pairs rely on the ordinary solve.
                if (!bA->IsBullet() && !bB->IsBullet())
                    continue;

                float alpha0 = bA->m_Sweep.alpha0;
                // The sweeps may start at different fractions after earlier sub-steps; the one
                // behind is advanced so that both cover the same time span.
                if (bA->m_Sweep.alpha0 < bB->m_Sweep.alpha0)
                {
                    alpha0 = bB->m_Sweep.alpha0;
                    bA->m_Sweep.AdvanceTo(alpha0);
                }
                else if (bB->m_Sweep.alpha0 < bA->m_Sweep.alpha0)
                {
                    alpha0 = bA->m_Sweep.alpha0;
                    bB->m_Sweep.AdvanceTo(alpha0);
                }

                k2ImpactQuery query;
                query.proxyA.Set(sA->m_Shape, c->m_ChildA);
                query.proxyB.Set(sB->m_Shape, c->m_ChildB);
                query.sweepA = bA->m_Sweep;
                query.sweepB = bB->m_Sweep;
                query.tMax = 1.0f;
                k2ImpactResult result;
                k2ComputeImpactTime(result, query);

                // result.t is a fraction of what is left of the sweep: with alpha0 = 0.5 and t =
                // 0.5 the impact lies at 0.5 + 0.5 * 0.5 = 0.75 of the step.
                if (result.state == k2Impact_Touching)
                    alpha = std::min(alpha0 + (1.0f - alpha0) * result.t, 1.0f);
                else
                    alpha = 1.0f;
                c->m_ImpactFraction = alpha;
                c->m_Flags |= k2Contact::kImpactFlag;
            }
            if (alpha < minAlpha)
            {
                minContact = c;
                minAlpha = alpha;
            }
        }

        if (minContact == nullptr || minAlpha > kImpactSearchEnd)
            break;

        k2RigidBody* bA = minContact->m_ShapeA->m_Body;
        k2RigidBody* bB = minContact->m_ShapeB->m_Body;
        // Kept to undo the move if the refreshed contact turns out not to touch.
        const k2MotionSweep backupA = bA->m_Sweep;
        const k2MotionSweep backupB = bB->m_Sweep;
        bA->AdvanceTo(minAlpha);
        bB->AdvanceTo(minAlpha);

        minContact->RefreshContact(m_Contacts.m_Listener);
        minContact->m_Flags &= ~k2Contact::kImpactFlag;
        minContact->m_ImpactCount++;

        if (!minContact->IsEnabled() || !minContact->IsTouching())
        {
            // Disabled so that the search passes over this contact from now on; otherwise the same
            // impact could be found again and again.
            minContact->m_Flags &= ~k2Contact::kEnabledFlag;
            bA->m_Sweep = backupA;
            bB->m_Sweep = backupB;
            bA->PoseFromSweep();
            bB->PoseFromSweep();
            continue;
        }

        bA->Wake();
        bB->Wake();
        island.Clear();
        island.Add(bA);
        island.Add(bB);
        island.Add(minContact);
        bA->m_Flags |= k2RigidBody::kIslandFlag;
        bB->m_Flags |= k2RigidBody::kIslandFlag;
        minContact->m_Flags |= k2Contact::kIslandFlag;

        k2RigidBody* pair[2] = {bA, bB};
        for (k2RigidBody* body : pair)
        {
            if (body->m_Kind != k2Body_Dynamic)
                continue;
            for (k2ContactLink* link = body->m_ContactList; link != nullptr; link = link->next)
            {
                // The island has a fixed capacity here, so further neighbours are left out once it
                // is full.
                if (island.m_BodyCount == island.m_BodyCapacity || island.m_ContactCount == island.m_ContactCapacity)
                    break;
                k2Contact* contact = link->contact;
                if (contact->m_Flags & k2Contact::kIslandFlag)
                    continue;
                k2RigidBody* other = link->other;
                if (other->m_Kind == k2Body_Dynamic && !body->IsBullet() && !other->IsBullet())
                    continue;
                if (contact->m_ShapeA->IsSensor() || contact->m_ShapeB->IsSensor())
                    continue;

                const k2MotionSweep backup = other->m_Sweep;
                // A body already in the island stands at minAlpha; backup then equals its current
                // sweep, so the restore below leaves it in place.
                if ((other->m_Flags & k2RigidBody::kIslandFlag) == 0)
                    other->AdvanceTo(minAlpha);
                contact->RefreshContact(m_Contacts.m_Listener);
                if (!contact->IsEnabled() || !contact->IsTouching())
                {
                    other->m_Sweep = backup;
                    other->PoseFromSweep();
                    continue;
                }
                contact->m_Flags |= k2Contact::kIslandFlag;
                island.Add(contact);
                if (other->m_Flags & k2RigidBody::kIslandFlag)
                    continue;
                other->m_Flags |= k2RigidBody::kIslandFlag;
                if (other->m_Kind != k2Body_Static)
                    other->Wake();
                island.Add(other);
            }
        }

        k2StepParams subStep;
        // The time left after the impact: minAlpha 0.75 in a step of 0.02 leaves 0.005.
        subStep.dt = (1.0f - minAlpha) * step.dt;
        subStep.inv_dt = subStep.dt > 0.0f ? 1.0f / subStep.dt : 0.0f;
        subStep.dtRatio = 1.0f;
        subStep.positionIterations = kImpactPositionIterations;
        subStep.velocityIterations = step.velocityIterations;
        // Stored impulses belong to the full step, so this shorter one does not start from them.
        subStep.warmStarting = false;
        island.SolveImpact(subStep, bA->m_IslandIndex, bB->m_IslandIndex);

        for (int i = 0; i < island.m_BodyCount; i++)
        {
            k2RigidBody* body = island.m_Bodies[i];
            body->m_Flags &= ~k2RigidBody::kIslandFlag;
            if (body->m_Kind != k2Body_Dynamic)
                continue;
            body->SyncProxies();
            // These bodies have moved, so impact fractions cached on their contacts no longer hold
            // and must be worked out again.
            for (k2ContactLink* link = body->m_ContactList; link != nullptr; link = link->next)
                link->contact->m_Flags &= ~(k2Contact::kIslandFlag | k2Contact::kImpactFlag);
        }
        // The moved proxies may overlap new shapes, and the next round has to see those contacts.
        m_Contacts.FindNewPairs();
    }
}

// Works on the bounds held in the tree, so a reported shape need not truly overlap the box, and a
// chain can be reported several times, once per child found.
void k2SimWorld::QueryBounds(k2QueryCallback* callback, const k2Bounds& box) const
{
    const k2AabbTree& tree = m_Contacts.m_BroadPhase.GetTree();
    tree.Query(box, [&](int32_t id) {
        const k2ShapeProxy* proxy = static_cast<const k2ShapeProxy*>(tree.GetPayload(id));
        return callback->OnShapeFound(proxy->owner);
    });
}

// The callback steers the cast by its answer: 0 ends it, a positive value becomes the new
// maxFraction, and a negative one leaves the ray as it was. Hits come in tree order, not by
// distance, so a caller wanting the nearest returns the hit's fraction.
void k2SimWorld::CastRay(k2RayCastCallback* callback, const Vector2f& p1, const Vector2f& p2) const
{
    const k2AabbTree& tree = m_Contacts.m_BroadPhase.GetTree();
    Vector2f r = p2 - p1;
    k2Normalize(r);
    const Vector2f v = k2Cross(1.0f, r);
    const Vector2f absV = k2Abs(v);

    float maxFraction = 1.0f;
    auto segmentBox = [&]() {
        const Vector2f t = p1 + maxFraction * (p2 - p1);
        k2Bounds box;
        box.lower = k2Min(p1, t);
        box.upper = k2Max(p1, t);
        return box;
    };
    k2Bounds box = segmentBox();

    k2NodeStack stack;
    stack.Push(tree.GetRoot());
    while (!stack.Empty())
    {
        const int32_t id = stack.Pop();
        if (id == -1)
            continue;
        const k2AabbTreeNode& node = tree.Node(id);
        if (!k2Overlap(node.bounds, box))
            continue;
        const Vector2f c = node.bounds.Center();
        const Vector2f h = node.bounds.Extents();
        // Separating axis test on the ray's perpendicular, for nodes that overlap the ray's box
        // but not its line. For a ray from (0, 0) to (10, 10) and a node centred at (8, 2) with
        // half extents 1, 4.24 - 1.41 is above 0 and the node is skipped.
        if (std::fabs(Dot(v, p1 - c)) - Dot(absV, h) > 0.0f)
            continue;

        if (node.IsLeaf())
        {
            const k2ShapeProxy* proxy = static_cast<const k2ShapeProxy*>(node.payload);
            k2ShapeInstance* instance = proxy->owner;
            // p1 and p2 stay those of the whole ray, so fractions from different shapes are
            // comparable while maxFraction shrinks.
            k2RaySegment segment{p1, p2, maxFraction};
            k2RayHitInfo hit;
            // A miss keeps this value, which then writes maxFraction back unchanged.
            float value = maxFraction;
            if (instance->m_Shape->IntersectRay(hit, segment, instance->m_Body->m_Pose, proxy->childIndex))
            {
                const Vector2f point = (1.0f - hit.fraction) * p1 + hit.fraction * p2;
                value = callback->OnRayHit(instance, point, hit.normal, hit.fraction);
            }
            if (value == 0.0f)
                return;
            if (value > 0.0f)
            {
                maxFraction = value;
                box = segmentBox();
            }
        }
        else
        {
            stack.Push(node.child1);
            stack.Push(node.child2);
        }
    }
}
