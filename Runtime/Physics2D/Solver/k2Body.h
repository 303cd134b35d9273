/*
 * Declares the rigid body, the shape instances hanging on it and the plain setup records both are
 * built from. A setup is read once, by the body constructor or by AddShape, and its values are
 * copied into the members. Bodies, instances, joints and contacts are tied together by raw
 * pointers and intrusive lists, so whatever removes one must unlink it first. A body's pose
 * follows from its sweep, which tracks the centre of mass and not the body origin.
 */
#pragma once
// Bodies of the 2D solver and the shape instances that attach shapes to them.
#include <cstdint>
#include "Runtime/Physics2D/Solver/k2Shapes.h"

class k2SimWorld;
class k2Joint;
class k2Contact;
class k2AabbBroadPhase;
class k2RigidBody;
class k2ShapeInstance;

// Only the dynamic kind receives mass and inertia in RecomputeMass.
enum k2BodyKind : int32_t
{
    k2Body_Static = 0,
    k2Body_Kinematic = 1,
    k2Body_Dynamic = 2
};

// What the solver needs to know of the components that own its bodies and shape instances: the
// body's mass and whether a collider is a trigger. The 2D module fills it; without it a body
// takes the mass of its shapes and no shape is a trigger.
struct k2OwnerAccess
{
    // Either callback may be null. RecomputeMass tests each one, and also the owner pointer,
    // before calling.
    float (*bodyMass)(const void* bodyOwner) = nullptr;
    bool (*isTrigger)(const void* shapeOwner) = nullptr;
};
void k2SetOwnerAccess(const k2OwnerAccess& access);
const k2OwnerAccess& k2GetOwnerAccess();

// Entry in one body's list of joints, with the body at the far end in other. MayCollideWith
// searches the list by that field.
struct k2JointLink
{
    k2RigidBody* other;
    k2Joint* joint;
    k2JointLink* prev;
    k2JointLink* next;
};

// Entry in one body's list of contacts. Code that drops contacts while walking the list must read
// next beforehand.
struct k2ContactLink
{
    k2RigidBody* other;
    k2Contact* contact;
    k2ContactLink* prev;
    k2ContactLink* next;
};

// The defaults describe an active, awake static body at the origin that may sleep.
struct k2BodySetup
{
    k2BodyKind kind = k2Body_Static;
    Vector2f position = Vector2f(0.0f, 0.0f);
    float angle = 0.0f;
    Vector2f linearVelocity = Vector2f(0.0f, 0.0f);
    float angularVelocity = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool maySleep = true;
    bool awake = true;
    bool fixedRotation = false;
    bool bullet = false;
    bool active = true;
    void* owner = nullptr;
    float gravityScale = 1.0f;
};

// The defaults put a shape in the lowest category with every mask bit set. After changing the
// filter of a live instance, RequestRefilter makes existing contacts and nearby pairs be looked at
// again.
struct k2CollisionFilter
{
    uint16_t categoryBits = 0x0001;
    uint16_t maskBits = 0xFFFF;
    int16_t groupIndex = 0;
};

// Broad-phase entry for one child of a shape. Its address is the payload in the tree.
struct k2ShapeProxy
{
    // The tight box, without the margin the tree adds.
    k2Bounds bounds;
    k2ShapeInstance* owner;
    int32_t childIndex;
    // Tree node index, or -1 while the proxy is not in the broad phase.
    int32_t proxyId;
};

struct k2ShapeInstanceSetup
{
    // Must be set, or AddShape returns null.
    const k2Shape* shape = nullptr;
    void* owner = nullptr;
    float friction = 0.2f;
    float restitution = 0.0f;
    // Zero keeps the shape out of the mass, centre and inertia sums.
    float density = 0.0f;
    bool sensor = false;
    k2CollisionFilter filter;
};

class k2ShapeInstance
{
public:
    float m_Density = 0.0f;
    k2ShapeInstance* m_Next = nullptr;
    k2RigidBody* m_Body = nullptr;
    k2Shape* m_Shape = nullptr;
    float m_Friction = 0.0f;
    float m_Restitution = 0.0f;
    k2ShapeProxy* m_Proxies = nullptr;
    // Number of proxies in the broad phase, not the array length: it is 0 before OpenProxies and
    // after CloseProxies.
    int32_t m_ProxyCount = 0;
    k2CollisionFilter m_Filter;
    bool m_Sensor = false;
    void* m_Owner = nullptr;

    k2Shape* GetShape() const { return m_Shape; }
    k2RigidBody* GetBody() const { return m_Body; }
    bool IsSensor() const { return m_Sensor; }

    void FillFromSetup(class k2SmallBlockPool& pool, k2RigidBody* body, const k2ShapeInstanceSetup& setup);
    void ReleaseShape(k2SmallBlockPool& pool);
    void OpenProxies(k2AabbBroadPhase& broadPhase, const k2Pose& pose);
    void CloseProxies(k2AabbBroadPhase& broadPhase);
    void MoveProxies(k2AabbBroadPhase& broadPhase, const k2Pose& pose1, const k2Pose& pose2);
    void RequestRefilter();
};

// Holds the motion state of one body and the heads of its shape, joint and contact lists. Fields
// are public, so code that writes them directly must keep the dependent ones in step, such as the
// pose with the sweep and each inverse with its mass.
class k2RigidBody
{
public:
    enum Flags : uint16_t
    {
        kIslandFlag = 0x0001,
        kAwakeFlag = 0x0002,
        kMaySleepFlag = 0x0004,
        kBulletFlag = 0x0008,
        kFixedRotationFlag = 0x0010,
        kActiveFlag = 0x0020
    };

    k2RigidBody(const k2BodySetup& setup, k2SimWorld* world);

    k2BodyKind m_Kind;
    uint16_t m_Flags;
    int32_t m_IslandIndex;
    k2Pose m_Pose;
    // Motion of the centre of mass over a step: c0 and a0 are the start, c and a the end.
    k2MotionSweep m_Sweep;
    Vector2f m_LinearVelocity;
    float m_AngularVelocity;
    Vector2f m_Force;
    float m_Torque;
    k2SimWorld* m_World;
    k2RigidBody* m_Prev;
    k2RigidBody* m_Next;
    k2ShapeInstance* m_ShapeList;
    int32_t m_ShapeCount;
    k2JointLink* m_JointList;
    k2ContactLink* m_ContactList;
    // An inverse of 0 means the body cannot be accelerated, and is also used where the value
    // itself is 0.
    float m_Mass, m_InvMass;
    float m_Inertia, m_InvInertia;
    float m_LinearDamping, m_AngularDamping;
    float m_GravityScale;
    float m_SleepTime;
    void* m_Owner;

    k2BodyKind GetKind() const { return m_Kind; }
    const k2Pose& GetPose() const { return m_Pose; }
    const Vector2f& GetPosition() const { return m_Pose.p; }
    float GetAngle() const { return m_Sweep.a; }
    const Vector2f& GetWorldCenter() const { return m_Sweep.c; }
    const Vector2f& GetLocalCenter() const { return m_Sweep.localCenter; }
    bool IsAwake() const { return (m_Flags & kAwakeFlag) != 0; }
    bool IsActive() const { return (m_Flags & kActiveFlag) != 0; }
    bool IsBullet() const { return (m_Flags & kBulletFlag) != 0; }
    // The casts are needed because the bit operators promote the 16-bit flags to int.
    void SetBullet(bool bullet) { m_Flags = bullet ? uint16_t(m_Flags | kBulletFlag) : uint16_t(m_Flags & ~kBulletFlag); }
    void SetMaySleep(bool maySleep);
    void SetLinearVelocity(const Vector2f& v) { m_LinearVelocity = v; }
    // Adds to the force gathered so far. It makes no torque and does not wake the body.
    void ApplyForceToCenter(const Vector2f& force) { m_Force += force; }

    void ChangeKind(k2BodyKind kind);
    void RecomputeMass();
    void SyncProxies();
    k2ShapeInstance* AddShape(const k2ShapeInstanceSetup& setup);
    void RemoveShape(k2ShapeInstance* instance);
    bool MayCollideWith(const k2RigidBody* other) const;
    void Teleport(const Vector2f& position, float angle);
    void ChangeFixedRotation(bool fixedRotation);
    // The sleep timer restarts only when the body was really asleep. On an awake body the call
    // changes nothing, so the time already counted is kept.
    void Wake()
    {
        if ((m_Flags & kAwakeFlag) == 0)
        {
            m_Flags |= kAwakeFlag;
            m_SleepTime = 0.0f;
        }
    }
    // Time of impact: moves the sweep start to this fraction of the step and the body with it.
    void AdvanceTo(float alpha);
    // Sets the rotation first, because the position is found by stepping back from the centre
    // along the rotated local centre.
    void PoseFromSweep()
    {
        m_Pose.q.Set(m_Sweep.a);
        m_Pose.p = m_Sweep.c - k2Rotate(m_Pose.q, m_Sweep.localCenter);
    }
};
