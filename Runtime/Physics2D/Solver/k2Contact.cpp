/*
 * Creates, refreshes and destroys the contacts between shape children. The broad phase hands
 * overlapping pairs to OnPairFound, which filters them, spawns a contact of the class registered
 * for the two shape kinds, and links it into the set's list and the lists of both bodies.
 * UpdateContacts then walks the set's list, drops pairs that are filtered out or whose fat bounds
 * have parted, and refreshes the others. Contacts live in blocks of m_Pool, so they must be
 * released through DropContact, which also undoes the links.
 */
#include "Runtime/Physics2D/Solver/k2Contact.h"
#include <cmath>
#include <new>
#include "Runtime/Physics2D/Solver/k2Distance.h"
#include "Runtime/Physics2D/Solver/k2Memory.h"

// Static defaults that a new set points to; they are not heap objects and must not be deleted
// through the set.
k2ContactFilter k2ContactSet::s_DefaultFilter;
k2ContactListener k2ContactSet::s_DefaultListener;

// A shared non-zero group decides alone: 3 and 3 collide, -2 and -2 do not. Otherwise both masks
// must agree. Category 1 with mask 2 against category 2 with mask 3 passes, but changing the
// second mask to 2 fails, as 1 & 2 is zero.
bool k2ContactFilter::AcceptsPair(k2ShapeInstance* a, k2ShapeInstance* b)
{
    const k2CollisionFilter& fa = a->m_Filter;
    const k2CollisionFilter& fb = b->m_Filter;
    if (fa.groupIndex == fb.groupIndex && fa.groupIndex != 0)
        return fa.groupIndex > 0;
    return (fa.maskBits & fb.categoryBits) != 0 && (fa.categoryBits & fb.maskBits) != 0;
}

namespace k2ContactKinds
{
    // The contact classes cast their shapes without checking the kind. This relies on SpawnContact
    // passing the shapes in the order in which the class was registered.
    class CircleContact : public k2Contact
    {
    public:
        using k2Contact::k2Contact;
        void ComputeManifold(k2ContactManifold& m, const k2Pose& poseA, const k2Pose& poseB) override
        {
            k2CollideCirclePair(m, *static_cast<k2CircleShape*>(m_ShapeA->m_Shape), poseA, *static_cast<k2CircleShape*>(m_ShapeB->m_Shape), poseB);
        }
    };
    class PolygonAndCircleContact : public k2Contact
    {
    public:
        using k2Contact::k2Contact;
        void ComputeManifold(k2ContactManifold& m, const k2Pose& poseA, const k2Pose& poseB) override
        {
            k2CollidePolygonCircle(m, *static_cast<k2PolygonShape*>(m_ShapeA->m_Shape), poseA, *static_cast<k2CircleShape*>(m_ShapeB->m_Shape), poseB);
        }
    };
    class PolygonContact : public k2Contact
    {
    public:
        using k2Contact::k2Contact;
        void ComputeManifold(k2ContactManifold& m, const k2Pose& poseA, const k2Pose& poseB) override
        {
            k2CollidePolygonPair(m, *static_cast<k2PolygonShape*>(m_ShapeA->m_Shape), poseA, *static_cast<k2PolygonShape*>(m_ShapeB->m_Shape), poseB);
        }
    };
    class EdgeAndCircleContact : public k2Contact
    {
    public:
        using k2Contact::k2Contact;
        void ComputeManifold(k2ContactManifold& m, const k2Pose& poseA, const k2Pose& poseB) override
        {
            k2CollideEdgeCircle(m, *static_cast<k2EdgeShape*>(m_ShapeA->m_Shape), poseA, *static_cast<k2CircleShape*>(m_ShapeB->m_Shape), poseB);
        }
    };
    class EdgeAndPolygonContact : public k2Contact
    {
    public:
        using k2Contact::k2Contact;
        void ComputeManifold(k2ContactManifold& m, const k2Pose& poseA, const k2Pose& poseB) override
        {
            k2CollideEdgePolygon(m, *static_cast<k2EdgeShape*>(m_ShapeA->m_Shape), poseA, *static_cast<k2PolygonShape*>(m_ShapeB->m_Shape), poseB);
        }
    };
    // A chain has no stored edge to collide with, so the child's edge is built on the stack for
    // each call and then treated like a single edge shape.
    class ChainAndCircleContact : public k2Contact
    {
    public:
        using k2Contact::k2Contact;
        void ComputeManifold(k2ContactManifold& m, const k2Pose& poseA, const k2Pose& poseB) override
        {
            k2EdgeShape edge;
            static_cast<k2ChainShape*>(m_ShapeA->m_Shape)->ChildEdge(m_ChildA, edge);
            k2CollideEdgeCircle(m, edge, poseA, *static_cast<k2CircleShape*>(m_ShapeB->m_Shape), poseB);
        }
    };
    class ChainAndPolygonContact : public k2Contact
    {
    public:
        using k2Contact::k2Contact;
        void ComputeManifold(k2ContactManifold& m, const k2Pose& poseA, const k2Pose& poseB) override
        {
            k2EdgeShape edge;
            static_cast<k2ChainShape*>(m_ShapeA->m_Shape)->ChildEdge(m_ChildA, edge);
            k2CollideEdgePolygon(m, edge, poseA, *static_cast<k2PolygonShape*>(m_ShapeB->m_Shape), poseB);
        }
    };

    typedef k2Contact* (*CreateFn)(k2ShapeInstance*, int, k2ShapeInstance*, int, k2SmallBlockPool&);
    typedef void (*DestroyFn)(k2Contact*, k2SmallBlockPool&);

    // Constructs the contact in a pool block of exactly sizeof(T); Destroy<T> has to return the
    // same size.
    template <typename T>
    k2Contact* Create(k2ShapeInstance* a, int childA, k2ShapeInstance* b, int childB, k2SmallBlockPool& pool)
    {
        return new (pool.TakeBlock(sizeof(T))) T(a, childA, b, childB);
    }
    // The destructor is run by hand because the memory came from placement new, and the block goes
    // back to the pool afterwards.
    template <typename T>
    void Destroy(k2Contact* contact, k2SmallBlockPool& pool)
    {
        contact->~k2Contact();
        pool.GiveBlock(contact, sizeof(T));
    }

    struct Entry
    {
        CreateFn create;
        DestroyFn destroy;
        // False in the mirrored entry, which tells SpawnContact to swap the shapes.
        bool primary;
    };
    // Static storage starts out zeroed, so kind pairs that are never registered have a null create
    // function.
    Entry s_Registry[k2ShapeKind_Count][k2ShapeKind_Count];
    bool s_RegistryFilled = false;

    // Fills both orders of a pair, so a lookup works whichever shape comes first. The same T
    // serves create and destroy in both entries.
    template <typename T>
    void Register(k2ShapeKind a, k2ShapeKind b)
    {
        s_Registry[a][b] = Entry{&Create<T>, &Destroy<T>, true};
        if (a != b)
            s_Registry[b][a] = Entry{&Create<T>, &Destroy<T>, false};
    }

    // Edges and chains are registered against circles and polygons but not against each other, so
    // such pairs produce no contact.
    void FillRegistry()
    {
        Register<CircleContact>(k2ShapeKind_Circle, k2ShapeKind_Circle);
        Register<PolygonAndCircleContact>(k2ShapeKind_Polygon, k2ShapeKind_Circle);
        Register<PolygonContact>(k2ShapeKind_Polygon, k2ShapeKind_Polygon);
        Register<EdgeAndCircleContact>(k2ShapeKind_Edge, k2ShapeKind_Circle);
        Register<EdgeAndPolygonContact>(k2ShapeKind_Edge, k2ShapeKind_Polygon);
        Register<ChainAndCircleContact>(k2ShapeKind_Chain, k2ShapeKind_Circle);
        Register<ChainAndPolygonContact>(k2ShapeKind_Chain, k2ShapeKind_Polygon);
        s_RegistryFilled = true;
    }
}

k2Contact::k2Contact(k2ShapeInstance* a, int childA, k2ShapeInstance* b, int childB)
{
    m_Flags = kEnabledFlag;
    m_Prev = m_Next = nullptr;
    m_LinkA = k2ContactLink{nullptr, nullptr, nullptr, nullptr};
    m_LinkB = k2ContactLink{nullptr, nullptr, nullptr, nullptr};
    m_ShapeA = a;
    m_ShapeB = b;
    m_ChildA = childA;
    m_ChildB = childB;
    m_Manifold.pointCount = 0;
    m_Manifold.kind = k2Manifold_Circles;
    m_Manifold.localNormal = m_Manifold.localPoint = Vector2f(0.0f, 0.0f);
    m_ImpactCount = 0;
    m_ImpactFraction = 1.0f;
    // The geometric mean lets a frictionless shape win: 0.25 with 1 gives 0.5, and 0 with anything
    // gives 0. Restitution takes the larger value, so one bouncy shape is enough. Both are
    // computed here once, when the contact is created.
    m_Friction = std::sqrt(a->m_Friction * b->m_Friction);
    m_Restitution = std::max(a->m_Restitution, b->m_Restitution);
}

// May store the shapes in the opposite order to the arguments, and returns null for unregistered
// kinds. Callers have to read the shapes back from the contact.
k2Contact* k2Contact::SpawnContact(k2ShapeInstance* a, int childA, k2ShapeInstance* b, int childB, k2SmallBlockPool& pool)
{
    if (!k2ContactKinds::s_RegistryFilled)
        k2ContactKinds::FillRegistry();
    const k2ContactKinds::Entry& entry = k2ContactKinds::s_Registry[a->m_Shape->GetKind()][b->m_Shape->GetKind()];
    if (entry.create == nullptr)
        return nullptr;
    if (entry.primary)
        return entry.create(a, childA, b, childB, pool);
    return entry.create(b, childB, a, childA, pool);
}

void k2Contact::DisposeContact(k2Contact* contact, k2SmallBlockPool& pool)
{
    // Bodies that were resting on each other are woken, since losing the contact may remove what
    // held them up.
    if (contact->m_Manifold.pointCount > 0 && !contact->m_ShapeA->IsSensor() && !contact->m_ShapeB->IsSensor())
    {
        contact->m_ShapeA->GetBody()->Wake();
        contact->m_ShapeB->GetBody()->Wake();
    }
    const k2ContactKinds::Entry& entry = k2ContactKinds::s_Registry[contact->m_ShapeA->m_Shape->GetKind()][contact->m_ShapeB->m_Shape->GetKind()];
    entry.destroy(contact, pool);
}

// Recomputes the manifold for the current poses, carries impulses over from the last one, updates
// the touching flag and then tells the listener.
void k2Contact::RefreshContact(k2ContactListener* listener)
{
    // Copied before ComputeManifold overwrites it; both the impulse matching and BeforeSolve need
    // the previous state.
    const k2ContactManifold oldManifold = m_Manifold;
    // Re-enabled on each refresh, so a contact that was disabled stays so only until the next one.
    m_Flags |= kEnabledFlag;
    const bool wasTouching = (m_Flags & kTouchingFlag) != 0;
    const bool sensor = m_ShapeA->IsSensor() || m_ShapeB->IsSensor();
    k2RigidBody* bodyA = m_ShapeA->GetBody();
    k2RigidBody* bodyB = m_ShapeB->GetBody();
    const k2Pose& poseA = bodyA->GetPose();
    const k2Pose& poseB = bodyB->GetPose();

    bool touching;
    if (sensor)
    {
        touching = k2ShapesOverlap(m_ShapeA->m_Shape, m_ChildA, m_ShapeB->m_Shape, m_ChildB, poseA, poseB);
        // A sensor reports touching but keeps no points, so there is nothing to push the bodies
        // apart.
        m_Manifold.pointCount = 0;
    }
    else
    {
        ComputeManifold(m_Manifold, poseA, poseB);
        touching = m_Manifold.pointCount > 0;
        // Points with the same feature id inherit the old impulses, which gives the solver a start
        // close to the last answer. A point with a new id starts from zero.
        for (int i = 0; i < m_Manifold.pointCount; i++)
        {
            k2ContactManifoldPoint& point = m_Manifold.points[i];
            point.normalImpulse = 0.0f;
            point.tangentImpulse = 0.0f;
            for (int j = 0; j < oldManifold.pointCount; j++)
            {
                if (oldManifold.points[j].id.key == point.id.key)
                {
                    point.normalImpulse = oldManifold.points[j].normalImpulse;
                    point.tangentImpulse = oldManifold.points[j].tangentImpulse;
                    break;
                }
            }
        }
        // Wakes the bodies only when touching begins or ends. Doing so on each refresh would keep
        // a resting pile from falling asleep.
        if (touching != wasTouching)
        {
            bodyA->Wake();
            bodyB->Wake();
        }
    }

    // The flag is updated before the callbacks, so a listener that asks the contact sees the new
    // state.
    if (touching)
        m_Flags |= kTouchingFlag;
    else
        m_Flags &= ~kTouchingFlag;

    if (listener != nullptr)
    {
        if (!wasTouching && touching)
            listener->ContactBegan(this);
        if (wasTouching && !touching)
            listener->ContactEnded(this);
        // oldManifold is a local, so the pointer is valid only during the call.
        if (!sensor && touching)
            listener->BeforeSolve(this, &oldManifold);
    }
}

// ---- contact set

k2ContactSet::k2ContactSet() : m_Filter(&s_DefaultFilter), m_Listener(&s_DefaultListener) {}

void k2ContactSet::FindNewPairs()
{
    m_BroadPhase.CollectPairs(*this);
}

// Called back by CollectPairs for each overlapping proxy pair. The broad phase may report a pair
// that already has a contact, so duplicates are rejected here.
void k2ContactSet::OnPairFound(void* payloadA, void* payloadB)
{
    k2ShapeProxy* proxyA = static_cast<k2ShapeProxy*>(payloadA);
    k2ShapeProxy* proxyB = static_cast<k2ShapeProxy*>(payloadB);
    k2ShapeInstance* shapeA = proxyA->owner;
    k2ShapeInstance* shapeB = proxyB->owner;
    const int childA = proxyA->childIndex;
    const int childB = proxyB->childIndex;
    k2RigidBody* bodyA = shapeA->GetBody();
    k2RigidBody* bodyB = shapeB->GetBody();
    // Shapes of one body do not collide with each other.
    if (bodyA == bodyB)
        return;

    for (k2ContactLink* link = bodyB->m_ContactList; link != nullptr; link = link->next)
    {
        if (link->other != bodyA)
            continue;
        const k2Contact* c = link->contact;
        if (c->m_ShapeA == shapeA && c->m_ShapeB == shapeB && c->m_ChildA == childA && c->m_ChildB == childB)
            return;
        // The reversed order counts as the same pair, because SpawnContact may have swapped the
        // shapes when it made the contact.
        if (c->m_ShapeA == shapeB && c->m_ShapeB == shapeA && c->m_ChildA == childB && c->m_ChildB == childA)
            return;
    }

    if (!bodyB->MayCollideWith(bodyA))
        return;
    if (m_Filter != nullptr && !m_Filter->AcceptsPair(shapeA, shapeB))
        return;

    k2Contact* c = k2Contact::SpawnContact(shapeA, childA, shapeB, childB, *m_Pool);
    if (c == nullptr)
        return;

    // Read back after the possible swap; otherwise m_LinkA could be put into the list of the wrong
    // body.
    shapeA = c->m_ShapeA;
    shapeB = c->m_ShapeB;
    bodyA = shapeA->GetBody();
    bodyB = shapeB->GetBody();

    c->m_Prev = nullptr;
    c->m_Next = m_ContactList;
    if (m_ContactList != nullptr)
        m_ContactList->m_Prev = c;
    m_ContactList = c;

    // The links are members of the contact, so joining a body's list allocates nothing. Each
    // contact goes to the head of both lists and names the body on the far side.
    c->m_LinkA.contact = c;
    c->m_LinkA.other = bodyB;
    c->m_LinkA.prev = nullptr;
    c->m_LinkA.next = bodyA->m_ContactList;
    if (bodyA->m_ContactList != nullptr)
        bodyA->m_ContactList->prev = &c->m_LinkA;
    bodyA->m_ContactList = &c->m_LinkA;

    c->m_LinkB.contact = c;
    c->m_LinkB.other = bodyA;
    c->m_LinkB.prev = nullptr;
    c->m_LinkB.next = bodyB->m_ContactList;
    if (bodyB->m_ContactList != nullptr)
        bodyB->m_ContactList->prev = &c->m_LinkB;
    bodyB->m_ContactList = &c->m_LinkB;

    if (!shapeA->IsSensor() && !shapeB->IsSensor())
    {
        bodyA->Wake();
        bodyB->Wake();
    }
    m_ContactCount++;
}

// The order matters: the listener runs while the contact is still linked and intact, then it
// leaves the set's list and both body lists, and the memory goes last. After this call c must not
// be used.
void k2ContactSet::DropContact(k2Contact* c)
{
    k2RigidBody* bodyA = c->m_ShapeA->GetBody();
    k2RigidBody* bodyB = c->m_ShapeB->GetBody();
    if (m_Listener != nullptr && c->IsTouching())
        m_Listener->ContactEnded(c);

    if (c->m_Prev != nullptr)
        c->m_Prev->m_Next = c->m_Next;
    if (c->m_Next != nullptr)
        c->m_Next->m_Prev = c->m_Prev;
    if (c == m_ContactList)
        m_ContactList = c->m_Next;

    if (c->m_LinkA.prev != nullptr)
        c->m_LinkA.prev->next = c->m_LinkA.next;
    if (c->m_LinkA.next != nullptr)
        c->m_LinkA.next->prev = c->m_LinkA.prev;
    // A first link has no prev to update, so the body's head pointer has to move on instead.
    if (&c->m_LinkA == bodyA->m_ContactList)
        bodyA->m_ContactList = c->m_LinkA.next;

    if (c->m_LinkB.prev != nullptr)
        c->m_LinkB.prev->next = c->m_LinkB.next;
    if (c->m_LinkB.next != nullptr)
        c->m_LinkB.next->prev = c->m_LinkB.prev;
    if (&c->m_LinkB == bodyB->m_ContactList)
        bodyB->m_ContactList = c->m_LinkB.next;

    k2Contact::DisposeContact(c, *m_Pool);
    m_ContactCount--;
}

void k2ContactSet::UpdateContacts()
{
    k2Contact* c = m_ContactList;
    while (c != nullptr)
    {
        // Saved up front because DropContact may free c, and with it c->m_Next.
        k2Contact* next = c->m_Next;
        k2ShapeInstance* shapeA = c->m_ShapeA;
        k2ShapeInstance* shapeB = c->m_ShapeB;
        k2RigidBody* bodyA = shapeA->GetBody();
        k2RigidBody* bodyB = shapeB->GetBody();

        // The filters are asked again only for contacts marked with this flag, and the mark is
        // cleared once the pair passes.
        if (c->m_Flags & k2Contact::kFilterFlag)
        {
            if (!bodyB->MayCollideWith(bodyA) || (m_Filter != nullptr && !m_Filter->AcceptsPair(shapeA, shapeB)))
            {
                DropContact(c);
                c = next;
                continue;
            }
            c->m_Flags &= ~k2Contact::kFilterFlag;
        }

        // A static body does not count as active, so a sleeping box on static ground is skipped
        // and keeps its manifold and impulses.
        const bool activeA = bodyA->IsAwake() && bodyA->m_Kind != k2Body_Static;
        const bool activeB = bodyB->IsAwake() && bodyB->m_Kind != k2Body_Static;
        if (!activeA && !activeB)
        {
            c = next;
            continue;
        }

        const int32_t proxyIdA = shapeA->m_Proxies[c->m_ChildA].proxyId;
        const int32_t proxyIdB = shapeB->m_Proxies[c->m_ChildB].proxyId;
        // Tests the fattened bounds, so a contact survives small gaps without touching and is not
        // created and destroyed again at each little movement.
        if (!m_BroadPhase.ProxiesOverlap(proxyIdA, proxyIdB))
        {
            DropContact(c);
            c = next;
            continue;
        }

        c->RefreshContact(m_Listener);
        c = next;
    }
}
