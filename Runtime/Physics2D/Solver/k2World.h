/*
 * Declares the interface through which a 2D physics world is filled, stepped and searched. Bodies
 * and joints enter and leave through the world's own calls, while contacts, with their filter and
 * listener, sit in m_Contacts, to which the attach calls and contact getters go directly. Searches
 * hand shapes to a caller's callback object, one per call, instead of returning a list. The list
 * getters return raw head pointers into the live world, not snapshots.
 */
#pragma once
// The 2D solver's world: owns its memory, bodies, contacts and joints and advances them a step
// at a time.
#include <cstdint>
#include "Runtime/Physics2D/Solver/k2Body.h"
#include "Runtime/Physics2D/Solver/k2Contact.h"
#include "Runtime/Physics2D/Solver/k2Island.h"
#include "Runtime/Physics2D/Solver/k2Joint.h"
#include "Runtime/Physics2D/Solver/k2Memory.h"

class k2QueryCallback
{
public:
    virtual ~k2QueryCallback() {}
    virtual bool OnShapeFound(k2ShapeInstance* shape) = 0;
};

class k2RayCastCallback
{
public:
    virtual ~k2RayCastCallback() {}
    virtual float OnRayHit(k2ShapeInstance* shape, const Vector2f& point, const Vector2f& normal, float fraction) = 0;
};

class k2SimWorld
{
public:
    // Each value is a separate bit, so several can be set in m_Flags at once.
    enum Flags : uint32_t
    {
        kNewShapeFlag = 0x0001,
        kLockedFlag = 0x0002,
        kClearForcesFlag = 0x0004
    };

    explicit k2SimWorld(const Vector2f& gravity);
    ~k2SimWorld();
    // A copy would hold the same raw list heads, leaving two worlds claiming the same bodies and
    // joints.
    k2SimWorld(const k2SimWorld&) = delete;
    k2SimWorld& operator=(const k2SimWorld&) = delete;

    void AttachContactFilter(k2ContactFilter* filter) { m_Contacts.m_Filter = filter; }
    void AttachContactListener(k2ContactListener* listener) { m_Contacts.m_Listener = listener; }

    k2RigidBody* AddBody(const k2BodySetup& setup);
    void RemoveBody(k2RigidBody* body);
    k2Joint* CreateJoint(const k2JointDefBase* def);
    void RemoveJoint(k2Joint* joint);

    void Advance(float dt, int velocityIterations, int positionIterations);
    void QueryBounds(k2QueryCallback* callback, const k2Bounds& box) const;
    void CastRay(k2RayCastCallback* callback, const Vector2f& point1, const Vector2f& point2) const;

    // Masks out the other bits: with m_Flags at 0x0006 the test gives 0x0002, so true; at 0x0005
    // it gives 0, so false.
    bool IsLocked() const { return (m_Flags & kLockedFlag) != 0; }
    k2RigidBody* GetBodyList() const { return m_BodyList; }
    k2Joint* GetJointList() const { return m_JointList; }
    k2Contact* GetContactList() const { return m_Contacts.m_ContactList; }
    int GetBodyCount() const { return m_BodyCount; }
    int GetJointCount() const { return m_JointCount; }
    int GetContactCount() const { return m_Contacts.m_ContactCount; }
    const Vector2f& GetGravity() const { return m_Gravity; }
    // Only stores the value; no body is touched here.
    void SetGravity(const Vector2f& gravity) { m_Gravity = gravity; }
    float GetPreviousInverseStep() const { return m_PreviousInverseStep; }

    // Declared ahead of m_Contacts, so it is constructed before the contact set and destroyed
    // after it; keep this order.
    k2SmallBlockPool m_Pool;
    k2FrameStack m_Scratch;
    uint32_t m_Flags;
    k2ContactSet m_Contacts;
    k2RigidBody* m_BodyList;
    k2Joint* m_JointList;
    int32_t m_BodyCount;
    int32_t m_JointCount;
    Vector2f m_Gravity;
    float m_PreviousInverseStep;
    // Called once a body, joint or shape is added: what owns the world then steps it again
    // when it stopped stepping an empty one.
    void (*m_OnContentAdded)() = nullptr;

private:
    bool OnlyStaticBodies() const;
    void AdvanceStaticWorld(const k2StepParams& step);
    void FinishStep();
    void SolveIslands(const k2StepParams& step);
    void SolveImpacts(const k2StepParams& step);
};
