#pragma once
// A world with the default tunables and helpers to put boxes and circles in it.
#include <memory>
#include <vector>
#include "Runtime/Physics2D/Solver/k2World.h"

struct SolverTestWorld
{
    std::unique_ptr<k2SimWorld> world;

    explicit SolverTestWorld(Vector2f gravity = Vector2f(0.0f, -9.81f)) : world(new k2SimWorld(gravity)) {}

    k2RigidBody* Body(k2BodyKind kind, Vector2f position, float angle = 0.0f)
    {
        k2BodySetup setup;
        setup.kind = kind;
        setup.position = position;
        setup.angle = angle;
        return world->AddBody(setup);
    }

    k2ShapeInstance* AddShape(k2RigidBody* body, const k2Shape& shape, float friction = 0.4f, float restitution = 0.0f,
                              bool sensor = false)
    {
        k2ShapeInstanceSetup setup;
        setup.shape = &shape;
        setup.friction = friction;
        setup.restitution = restitution;
        setup.density = 1.0f;
        setup.sensor = sensor;
        return body->AddShape(setup);
    }

    k2RigidBody* Box(k2BodyKind kind, Vector2f position, float hx, float hy, float friction = 0.4f)
    {
        k2RigidBody* body = Body(kind, position);
        k2PolygonShape box;
        box.SetAsBox(hx, hy);
        AddShape(body, box, friction);
        return body;
    }

    k2RigidBody* Circle(k2BodyKind kind, Vector2f position, float radius, float restitution = 0.0f)
    {
        k2RigidBody* body = Body(kind, position);
        k2CircleShape circle;
        circle.m_Radius = radius;
        AddShape(body, circle, 0.4f, restitution);
        return body;
    }

    void Step(int count = 1, float dt = 0.02f)
    {
        for (int i = 0; i < count; i++)
            world->Advance(dt, 8, 3);
    }
};

// The distance and rope joints between two bodies, as most joint tests make them; a test sets
// the rest of the definition itself.
inline k2DistanceJointDef DistanceJointDef(k2RigidBody* a, k2RigidBody* b, float length)
{
    k2DistanceJointDef def;
    def.bodyA = a;
    def.bodyB = b;
    def.length = length;
    return def;
}

inline k2RopeJointDef RopeJointDef(k2RigidBody* a, k2RigidBody* b, float maxLength)
{
    k2RopeJointDef def;
    def.bodyA = a;
    def.bodyB = b;
    def.maxLength = maxLength;
    return def;
}

// The island arrays of two bodies at their current state, for calling a joint's solve steps
// directly: body a at index 0, body b at index 1.
struct TwoBodySolve
{
    k2SolverPosition positions[2];
    k2SolverVelocity velocities[2];
    k2JointSolverData data;

    TwoBodySolve(k2RigidBody* a, k2RigidBody* b, float dt, float dtRatio, bool warmStarting)
    {
        k2RigidBody* bodies[2] = {a, b};
        for (int i = 0; i < 2; i++)
        {
            bodies[i]->m_IslandIndex = i;
            positions[i] = {bodies[i]->m_Sweep.c, bodies[i]->m_Sweep.a};
            velocities[i] = {bodies[i]->m_LinearVelocity, bodies[i]->m_AngularVelocity};
        }
        data.step = k2StepParams{dt, 1.0f / dt, dtRatio, 8, 3, warmStarting};
        data.positions = positions;
        data.velocities = velocities;
    }
};

// Records listener events in order.
struct RecordingListener : k2ContactListener
{
    struct Event
    {
        char kind; // 'B'egan, 'E'nded, 'P're-solve, 'A'fter-solve
        k2Contact* contact;
        int reportCount;
    };
    std::vector<Event> events;

    void ContactBegan(k2Contact* c) override { events.push_back({'B', c, 0}); }
    void ContactEnded(k2Contact* c) override { events.push_back({'E', c, 0}); }
    void BeforeSolve(k2Contact* c, const k2ContactManifold*) override { events.push_back({'P', c, 0}); }
    void AfterSolve(k2Contact* c, const k2ImpulseReport* r) override { events.push_back({'A', c, r->count}); }
    int Count(char kind) const
    {
        int n = 0;
        for (const Event& e : events)
            n += e.kind == kind;
        return n;
    }
};
