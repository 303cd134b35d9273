/*
 * Declares an abstract contact between one child of each of two shapes, and a set that holds a
 * broad phase, the head of a contact list, a count and a block pool. Concrete contact kinds supply
 * the manifold computation, while flag bits carry the state that the small accessors test.
 * Filtering and event handling go through virtual calls on replaceable objects, with shared static
 * instances declared as defaults.
 */
#pragma once
// Contacts between two shape children and the world's set of them with its broad phase.
#include <cstdint>
#include "Runtime/Physics2D/Solver/k2Body.h"
#include "Runtime/Physics2D/Solver/k2BroadPhase.h"
#include "Runtime/Physics2D/Solver/k2Collide.h"

class k2SmallBlockPool;
struct k2ImpulseReport;

class k2ContactListener
{
public:
    // Hooks have empty bodies rather than being pure, so a listener overrides just the events it
    // needs and the base class can be instantiated as it is.
    virtual ~k2ContactListener() {}
    virtual void ContactBegan(k2Contact*) {}
    virtual void ContactEnded(k2Contact*) {}
    virtual void BeforeSolve(k2Contact*, const k2ContactManifold*) {}
    virtual void AfterSolve(k2Contact*, const k2ImpulseReport*) {}
};

class k2ContactFilter
{
public:
    virtual ~k2ContactFilter() {}
    virtual bool AcceptsPair(k2ShapeInstance* a, k2ShapeInstance* b);
};

class k2Contact
{
public:
    enum Flags : uint32_t
    {
        kIslandFlag = 0x01,
        kTouchingFlag = 0x02,
        kEnabledFlag = 0x04,
        kFilterFlag = 0x08,
        kImpactFlag = 0x20
    };

    // Pure virtual, so k2Contact itself can't be instantiated; each concrete kind must turn the
    // two poses into a manifold.
    virtual void ComputeManifold(k2ContactManifold& manifold, const k2Pose& poseA, const k2Pose& poseB) = 0;
    virtual ~k2Contact() {}

    uint32_t m_Flags;
    k2Contact* m_Prev;
    k2Contact* m_Next;
    k2ContactLink m_LinkA;
    k2ContactLink m_LinkB;
    k2ShapeInstance* m_ShapeA;
    k2ShapeInstance* m_ShapeB;
    int32_t m_ChildA;
    int32_t m_ChildB;
    k2ContactManifold m_Manifold;
    int32_t m_ImpactCount;
    float m_ImpactFraction;
    float m_Friction;
    float m_Restitution;

    bool IsTouching() const { return (m_Flags & kTouchingFlag) != 0; }
    bool IsEnabled() const { return (m_Flags & kEnabledFlag) != 0; }
    k2ShapeInstance* GetShapeA() const { return m_ShapeA; }
    k2ShapeInstance* GetShapeB() const { return m_ShapeB; }
    const k2ContactManifold& GetManifold() const { return m_Manifold; }
    // Sets a bit and does no filtering itself, so the pair isn't re-examined within this call.
    void FlagForFiltering() { m_Flags |= kFilterFlag; }

    void RefreshContact(k2ContactListener* listener);

    static k2Contact* SpawnContact(k2ShapeInstance* a, int childA, k2ShapeInstance* b, int childB, k2SmallBlockPool& pool);
    static void DisposeContact(k2Contact* contact, k2SmallBlockPool& pool);

    // Base part of every concrete kind; contacts come only from SpawnContact.
    k2Contact(k2ShapeInstance* a, int childA, k2ShapeInstance* b, int childB);
};

class k2ContactSet
{
public:
    k2ContactSet();

    k2AabbBroadPhase m_BroadPhase;
    k2Contact* m_ContactList = nullptr;
    int32_t m_ContactCount = 0;
    k2ContactFilter* m_Filter;
    k2ContactListener* m_Listener;
    k2SmallBlockPool* m_Pool = nullptr;

    void UpdateContacts();
    void FindNewPairs();
    void OnPairFound(void* payloadA, void* payloadB);
    void DropContact(k2Contact* contact);

    static k2ContactFilter s_DefaultFilter;
    static k2ContactListener s_DefaultListener;
};
