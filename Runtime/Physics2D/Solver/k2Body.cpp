/*
 * Attaches shapes to rigid bodies, derives mass from them and keeps their broad-phase proxies in
 * step with the body's motion. A body holds a singly linked list of shape instances taken from the
 * world's pool, and each instance holds its own duplicate of the shape plus one proxy per child.
 * Mass, centre and inertia come from RecomputeMass, which has to follow a change of kind, shapes
 * or the fixed-rotation flag. Changes of kind, shapes or position do nothing while the world is
 * locked. The owner callbacks sit in one table shared by the bodies.
 */
#include "Runtime/Physics2D/Solver/k2Body.h"
#include <new>
#include "Runtime/Physics2D/Solver/k2World.h"

namespace
{
    k2OwnerAccess s_OwnerAccess;
}

// Replaces the whole table by value. Masses already computed stay as they are until the next
// RecomputeMass of each body.
void k2SetOwnerAccess(const k2OwnerAccess& access)
{
    s_OwnerAccess = access;
}

const k2OwnerAccess& k2GetOwnerAccess()
{
    return s_OwnerAccess;
}

// ---- shape instance

void k2ShapeInstance::FillFromSetup(k2SmallBlockPool& pool, k2RigidBody* body, const k2ShapeInstanceSetup& setup)
{
    m_Owner = setup.owner;
    m_Friction = setup.friction;
    m_Restitution = setup.restitution;
    m_Next = nullptr;
    m_Body = body;
    m_Filter = setup.filter;
    m_Sensor = setup.sensor;
    // The instance works on the shape that Duplicate returns, so ReleaseShape later destroys that
    // one and not the shape in the setup.
    m_Shape = setup.shape->Duplicate(pool);
    const int childCount = m_Shape->ChildCount();
    m_Proxies = static_cast<k2ShapeProxy*>(pool.TakeBlock(int(sizeof(k2ShapeProxy)) * childCount));
    for (int i = 0; i < childCount; i++)
    {
        m_Proxies[i].owner = nullptr;
        m_Proxies[i].proxyId = -1;
        m_Proxies[i].childIndex = i;
    }
    // The array has room for every child, but the count stays 0 until OpenProxies, so loops over
    // proxies skip an instance that is not in the broad phase.
    m_ProxyCount = 0;
    m_Density = setup.density;
}

// Gives back the proxy array and the shape. The proxies must be closed first, because CloseProxies
// reads the ids from this array.
void k2ShapeInstance::ReleaseShape(k2SmallBlockPool& pool)
{
    // The pool wants the block size back, and m_ProxyCount is already 0 after CloseProxies, so the
    // size comes from the child count again.
    const int childCount = m_Shape->ChildCount();
    pool.GiveBlock(m_Proxies, int(sizeof(k2ShapeProxy)) * childCount);
    m_Proxies = nullptr;
    // The kind is read before the destructor runs, since it is needed afterwards to find the size
    // of the block.
    const k2ShapeKind kind = m_Shape->GetKind();
    m_Shape->~k2Shape();
    pool.GiveBlock(m_Shape, k2Shape::RecordSize(kind));
    m_Shape = nullptr;
}

void k2ShapeInstance::OpenProxies(k2AabbBroadPhase& broadPhase, const k2Pose& pose)
{
    m_ProxyCount = m_Shape->ChildCount();
    for (int i = 0; i < m_ProxyCount; i++)
    {
        k2ShapeProxy& proxy = m_Proxies[i];
        m_Shape->ComputeBounds(proxy.bounds, pose, i);
        // The address of the array element becomes the payload, so the array must stay where it is
        // while the proxies are open. The tree stores a fattened copy and proxy.bounds keeps the
        // tight box.
        proxy.proxyId = broadPhase.InsertProxy(proxy.bounds, &proxy);
        proxy.owner = this;
        proxy.childIndex = i;
    }
}

void k2ShapeInstance::CloseProxies(k2AabbBroadPhase& broadPhase)
{
    for (int i = 0; i < m_ProxyCount; i++)
    {
        broadPhase.EraseProxy(m_Proxies[i].proxyId);
        m_Proxies[i].proxyId = -1;
    }
    m_ProxyCount = 0;
}

// Covers the whole way from pose1 to pose2 with one box per child. A child spanning x 0 to 1 that
// moves by 3 gets bounds from 0 to 4, so things passed on the way are found too.
void k2ShapeInstance::MoveProxies(k2AabbBroadPhase& broadPhase, const k2Pose& pose1, const k2Pose& pose2)
{
    for (int i = 0; i < m_ProxyCount; i++)
    {
        k2ShapeProxy& proxy = m_Proxies[i];
        k2Bounds b1, b2;
        m_Shape->ComputeBounds(b1, pose1, proxy.childIndex);
        m_Shape->ComputeBounds(b2, pose2, proxy.childIndex);
        proxy.bounds = k2Union(b1, b2);
        broadPhase.ShiftProxy(proxy.proxyId, proxy.bounds, pose2.p - pose1.p);
    }
}

// Flags the contacts this instance already has, then marks its proxies as moved so that
// GatherPairs also looks again at pairs that have no contact yet.
void k2ShapeInstance::RequestRefilter()
{
    if (m_Body == nullptr)
        return;
    for (k2ContactLink* link = m_Body->m_ContactList; link != nullptr; link = link->next)
    {
        k2Contact* contact = link->contact;
        if (contact->m_ShapeA == this || contact->m_ShapeB == this)
            contact->FlagForFiltering();
    }
    k2AabbBroadPhase& broadPhase = m_Body->m_World->m_Contacts.m_BroadPhase;
    for (int i = 0; i < m_ProxyCount; i++)
        broadPhase.MarkMoved(m_Proxies[i].proxyId);
}

// ---- body

k2RigidBody::k2RigidBody(const k2BodySetup& setup, k2SimWorld* world)
{
    m_Flags = 0;
    if (setup.bullet)
        m_Flags |= kBulletFlag;
    if (setup.fixedRotation)
        m_Flags |= kFixedRotationFlag;
    if (setup.maySleep)
        m_Flags |= kMaySleepFlag;
    if (setup.awake)
        m_Flags |= kAwakeFlag;
    if (setup.active)
        m_Flags |= kActiveFlag;
    m_IslandIndex = 0;
    m_World = world;
    m_Pose = k2Pose(setup.position, setup.angle);
    m_Sweep.localCenter = Vector2f(0.0f, 0.0f);
    // The local centre is still zero, so the centre of mass coincides with the body position until
    // RecomputeMass places it.
    m_Sweep.c0 = m_Sweep.c = setup.position;
    m_Sweep.a0 = m_Sweep.a = setup.angle;
    m_Sweep.alpha0 = 0.0f;
    m_Prev = m_Next = nullptr;
    m_JointList = nullptr;
    m_ContactList = nullptr;
    m_LinearVelocity = setup.linearVelocity;
    m_AngularVelocity = setup.angularVelocity;
    m_LinearDamping = setup.linearDamping;
    m_AngularDamping = setup.angularDamping;
    m_GravityScale = setup.gravityScale;
    m_Force = Vector2f(0.0f, 0.0f);
    m_Torque = 0.0f;
    m_SleepTime = 0.0f;
    m_Kind = setup.kind;
    // A dynamic body without shapes gets mass 1, so its inverse mass is not zero and forces can
    // act on it. Other kinds have inverse mass 0.
    m_Mass = m_InvMass = m_Kind == k2Body_Dynamic ? 1.0f : 0.0f;
    m_Inertia = m_InvInertia = 0.0f;
    m_Owner = setup.owner;
    m_ShapeList = nullptr;
    m_ShapeCount = 0;
}

void k2RigidBody::SetMaySleep(bool maySleep)
{
    if (maySleep)
        m_Flags |= kMaySleepFlag;
    else
    {
        m_Flags &= ~kMaySleepFlag;
        // A body that is asleep now would otherwise remain so although sleeping is no longer
        // allowed.
        Wake();
    }
}

void k2RigidBody::ChangeKind(k2BodyKind kind)
{
    if (m_World->IsLocked() || m_Kind == kind)
        return;
    m_Kind = kind;
    // Depends on the new m_Kind, so it comes after the assignment.
    RecomputeMass();
    if (m_Kind == k2Body_Static)
    {
        m_LinearVelocity = Vector2f(0.0f, 0.0f);
        m_AngularVelocity = 0.0f;
        // With start and end of the sweep equal, SyncProxies builds bounds for the resting place
        // only and not for motion that has been cancelled.
        m_Sweep.a0 = m_Sweep.a;
        m_Sweep.c0 = m_Sweep.c;
        SyncProxies();
    }
    Wake();
    m_Force = Vector2f(0.0f, 0.0f);
    m_Torque = 0.0f;

    k2ContactLink* link = m_ContactList;
    while (link != nullptr)
    {
        // The next link is read before the contact is dropped, because the link goes away with the
        // contact.
        k2ContactLink* next = link->next;
        m_World->m_Contacts.DropContact(link->contact);
        link = next;
    }
    m_ContactList = nullptr;

    // The contacts are gone, so the proxies are marked as moved to let the next GatherPairs find
    // the pairs again under the new kind.
    k2AabbBroadPhase& broadPhase = m_World->m_Contacts.m_BroadPhase;
    for (k2ShapeInstance* s = m_ShapeList; s != nullptr; s = s->m_Next)
    {
        for (int i = 0; i < s->m_ProxyCount; i++)
            broadPhase.MarkMoved(s->m_Proxies[i].proxyId);
    }
}

// Sums mass, weighted centre and inertia over the shapes, then scales the result to the owner's
// mass if there is one. Two shapes of mass 2 centred at (0,0) and (2,0) sum to mass 4 and centre
// (1,0). If their inertia sums to 10 and the owner says 8, the inertia becomes (8 / 4) * (10 - 4 *
// 1) = 12.
void k2RigidBody::RecomputeMass()
{
    m_Mass = m_InvMass = 0.0f;
    m_Inertia = m_InvInertia = 0.0f;
    m_Sweep.localCenter = Vector2f(0.0f, 0.0f);

    if (m_Kind != k2Body_Dynamic)
    {
        // Without a dynamic kind the centre of mass is the body origin, and the mass and inertia
        // stay zero.
        m_Sweep.c0 = m_Pose.p;
        m_Sweep.c = m_Pose.p;
        m_Sweep.a0 = m_Sweep.a;
        return;
    }

    const k2OwnerAccess& access = k2GetOwnerAccess();
    float shapeMass = 0.0f;
    float shapeInertia = 0.0f;
    Vector2f localCenter(0.0f, 0.0f);
    for (k2ShapeInstance* s = m_ShapeList; s != nullptr; s = s->m_Next)
    {
        if (s->m_Density == 0.0f)
            continue;
        if (access.isTrigger != nullptr && s->m_Owner != nullptr && access.isTrigger(s->m_Owner))
            continue;
        k2MassInfo info;
        s->m_Shape->ComputeMassInfo(info, s->m_Density);
        shapeMass += info.mass;
        localCenter += info.mass * info.center;
        shapeInertia += info.inertia;
    }

    // Without any shape mass the centre stays at the origin, and 1 stands in so that the division
    // by shapeMass below is defined.
    if (shapeMass > 0.0f)
        localCenter *= 1.0f / shapeMass;
    else
        shapeMass = 1.0f;

    // The owner's mass is the body's mass; the shapes only place the centre and spread the
    // inertia. Without an owner the shapes' own mass stands.
    if (access.bodyMass != nullptr && m_Owner != nullptr)
        m_Mass = access.bodyMass(m_Owner);
    else
        m_Mass = shapeMass;
    m_InvMass = m_Mass > 0.0f ? 1.0f / m_Mass : 0.0f;

    // With fixed rotation both inertia values keep the zeros set at the top, so torque cannot turn
    // the body.
    if ((m_Flags & kFixedRotationFlag) == 0)
    {
        // The shape inertia is taken about the body origin. Subtracting mass times squared
        // distance moves it to the centre of mass.
        if (shapeInertia > 0.0f)
            m_Inertia = (m_Mass / shapeMass) * (shapeInertia - shapeMass * Dot(localCenter, localCenter));
        else
            m_Inertia = 1.0f;
        m_InvInertia = m_Inertia > 0.0f ? 1.0f / m_Inertia : 0.0f;
    }

    const Vector2f oldCenter = m_Sweep.c;
    m_Sweep.localCenter = localCenter;
    m_Sweep.c0 = m_Sweep.c = k2Apply(m_Pose, localCenter);
    // The stored velocity is that of the centre of mass. When the centre shifts on a spinning
    // body, the new point moves at a different speed: a shift of 1 at angular velocity 2 adds a
    // velocity of length 2.
    m_LinearVelocity += k2Cross(m_AngularVelocity, m_Sweep.c - oldCenter);
}

// Rebuilds the pose at the start of the sweep from its centre and angle, then spans each proxy
// from there to the current pose. With c0 at (5,0), local centre (1,0) and angle 0, the start
// position is (4,0).
void k2RigidBody::SyncProxies()
{
    k2Pose start;
    start.q.Set(m_Sweep.a0);
    start.p = m_Sweep.c0 - k2Rotate(start.q, m_Sweep.localCenter);
    k2AabbBroadPhase& broadPhase = m_World->m_Contacts.m_BroadPhase;
    for (k2ShapeInstance* s = m_ShapeList; s != nullptr; s = s->m_Next)
        s->MoveProxies(broadPhase, start, m_Pose);
}

// Returns null for a locked world or a missing shape. The new instance goes to the head of the
// list, so the list runs from the newest shape to the oldest.
k2ShapeInstance* k2RigidBody::AddShape(const k2ShapeInstanceSetup& setup)
{
    if (m_World->IsLocked() || setup.shape == nullptr)
        return nullptr;
    k2SmallBlockPool& pool = m_World->m_Pool;
    k2ShapeInstance* instance = new (pool.TakeBlock(sizeof(k2ShapeInstance))) k2ShapeInstance;
    instance->FillFromSetup(pool, this, setup);
    // Needs the shape and the proxy array from FillFromSetup. Inserting also marks the proxies as
    // moved, so the shape takes part in the next GatherPairs.
    instance->OpenProxies(m_World->m_Contacts.m_BroadPhase, m_Pose);
    instance->m_Next = m_ShapeList;
    m_ShapeList = instance;
    m_ShapeCount++;
    instance->m_Body = this;
    // A shape without density adds no mass, so the current values can stand.
    if (instance->m_Density > 0.0f)
        RecomputeMass();
    m_World->m_Flags |= k2SimWorld::kNewShapeFlag;
    if (m_World->m_OnContentAdded != nullptr)
        m_World->m_OnContentAdded();
    return instance;
}

// Takes the instance apart in dependency order: list, contacts, proxies, shape, then its own
// block. An instance of another body is ignored.
void k2RigidBody::RemoveShape(k2ShapeInstance* instance)
{
    if (m_World->IsLocked() || instance == nullptr || instance->m_Body != this)
        return;

    // Walking the address of each next pointer lets the head and inner entries be unlinked in the
    // same way.
    k2ShapeInstance** node = &m_ShapeList;
    while (*node != nullptr)
    {
        if (*node == instance)
        {
            *node = instance->m_Next;
            break;
        }
        node = &(*node)->m_Next;
    }

    k2ContactLink* link = m_ContactList;
    while (link != nullptr)
    {
        k2Contact* contact = link->contact;
        // Advances before DropContact, which invalidates the link just read.
        link = link->next;
        if (contact->m_ShapeA == instance || contact->m_ShapeB == instance)
            m_World->m_Contacts.DropContact(contact);
    }

    k2SmallBlockPool& pool = m_World->m_Pool;
    instance->CloseProxies(m_World->m_Contacts.m_BroadPhase);
    instance->ReleaseShape(pool);
    instance->m_Next = nullptr;
    instance->m_Body = nullptr;
    instance->~k2ShapeInstance();
    pool.GiveBlock(instance, sizeof(k2ShapeInstance));
    m_ShapeCount--;
    // The instance has left the list by now, so the sums no longer include it.
    RecomputeMass();
}

// Two static bodies are refused, and so is a pair joined by at least one joint that has
// m_CollideConnected off, whatever other joints allow. Shape filters are not consulted here.
bool k2RigidBody::MayCollideWith(const k2RigidBody* other) const
{
    if (m_Kind == k2Body_Static && other->m_Kind == k2Body_Static)
        return false;
    for (k2JointLink* link = m_JointList; link != nullptr; link = link->next)
    {
        if (link->other == other && !link->joint->m_CollideConnected)
            return false;
    }
    return true;
}

// Moves start and end of the sweep together and passes the same pose twice, so the bounds do not
// stretch from the old place to the new. Velocities and the awake flag are left alone.
void k2RigidBody::Teleport(const Vector2f& position, float angle)
{
    if (m_World->IsLocked())
        return;
    m_Pose = k2Pose(position, angle);
    m_Sweep.c = k2Apply(m_Pose, m_Sweep.localCenter);
    m_Sweep.a = angle;
    m_Sweep.c0 = m_Sweep.c;
    m_Sweep.a0 = angle;
    k2AabbBroadPhase& broadPhase = m_World->m_Contacts.m_BroadPhase;
    for (k2ShapeInstance* s = m_ShapeList; s != nullptr; s = s->m_Next)
        s->MoveProxies(broadPhase, m_Pose, m_Pose);
}

void k2RigidBody::ChangeFixedRotation(bool fixedRotation)
{
    const bool current = (m_Flags & kFixedRotationFlag) != 0;
    if (current == fixedRotation)
        return;
    if (fixedRotation)
        m_Flags |= kFixedRotationFlag;
    else
        m_Flags &= ~kFixedRotationFlag;
    // Cleared in both directions and before RecomputeMass, so the velocity correction there adds
    // nothing.
    m_AngularVelocity = 0.0f;
    RecomputeMass();
}

// Collapses the sweep onto its advanced start and takes the pose from it. The proxies are not
// touched, so SyncProxies has to follow before the broad phase sees the new place.
void k2RigidBody::AdvanceTo(float alpha)
{
    m_Sweep.AdvanceTo(alpha);
    m_Sweep.c = m_Sweep.c0;
    m_Sweep.a = m_Sweep.a0;
    PoseFromSweep();
}
