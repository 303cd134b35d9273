/*
 * Gathers what one solve of an island works on: the step settings, flat position and velocity
 * arrays, and per-contact terms. Joints do not write to bodies while solving; they load state from
 * the shared arrays by body index and store it back. Contacts get the same two array types, split
 * into terms for the velocity stage and terms for the position stage. An island is emptied with
 * Clear, filled through the Add overloads, then solved.
 */
#pragma once
// Islands of connected bodies, solved together by sequential impulses.
#include <cstdint>
#include "Runtime/Physics2D/Solver/k2Collide.h"

class k2RigidBody;
class k2Contact;
class k2Joint;
class k2ContactListener;
class k2FrameStack;

struct k2StepParams
{
    float dt;
    float inv_dt;
    // Scales the impulse a joint kept from its last solve before it is applied again: a kept
    // impulse of 10 with a ratio of 0.5 starts this step at 5.
    float dtRatio;
    int32_t velocityIterations;
    int32_t positionIterations;
    // When false, the distance and rope joints zero their kept impulse in PrepareSolve, so each
    // solve starts from nothing.
    bool warmStarting;
};

struct k2SolverPosition
{
    Vector2f c;
    float a;
};

struct k2SolverVelocity
{
    Vector2f v;
    float w;
};

struct k2JointSolverData
{
    k2StepParams step;
    // Both arrays are reached through pointers, so a joint given this struct as const still
    // changes the shared state.
    k2SolverPosition* positions;
    k2SolverVelocity* velocities;
};

struct k2ImpulseReport
{
    float normalImpulses[2];
    float tangentImpulses[2];
    int32_t count;
};

struct k2ContactVelocityPoint
{
    Vector2f rA, rB;
    float normalImpulse;
    float tangentImpulse;
    float normalMass;
    float tangentMass;
    float velocityBias;
    // rA × n, rB × n, rA × t, rB × t: the arms' moments, fixed for the step, so the iterations
    // need no cross products.
    float rnA, rnB, rtA, rtB;
};

struct k2ContactVelocityTerm
{
    k2ContactVelocityPoint points[2];
    Vector2f normal;
    k2Mat22 normalMass;
    k2Mat22 K;
    int32_t indexA, indexB;
    float invMassA, invMassB;
    float invIA, invIB;
    float friction;
    float restitution;
    int32_t pointCount;
    int32_t contactIndex;
};

struct k2ContactPositionTerm
{
    Vector2f localPoints[2];
    Vector2f localNormal;
    Vector2f localPoint;
    int32_t indexA, indexB;
    float invMassA, invMassB;
    Vector2f localCenterA, localCenterB;
    float invIA, invIB;
    int32_t kind;
    float radiusA, radiusB;
    int32_t pointCount;
};

class k2ContactImpulseSolver
{
public:
    k2ContactImpulseSolver(const k2StepParams& step, k2Contact** contacts, int count, k2SolverPosition* positions,
                           k2SolverVelocity* velocities, k2FrameStack* stack);
    ~k2ContactImpulseSolver();
    // A member-wise copy would leave two solvers holding the same raw term pointers, so copying is
    // disabled.
    k2ContactImpulseSolver(const k2ContactImpulseSolver&) = delete;
    k2ContactImpulseSolver& operator=(const k2ContactImpulseSolver&) = delete;

    void PrepareVelocityTerms();
    void ApplyWarmStart();
    void SolveVelocityTerms();
    void StoreImpulsesBack();
    bool SolvePositionTerms();
    bool SolveImpactPositionTerms(int indexA, int indexB);

    k2StepParams m_Step;
    k2SolverPosition* m_Positions;
    k2SolverVelocity* m_Velocities;
    k2FrameStack* m_Stack;
    k2ContactPositionTerm* m_PositionTerms;
    k2ContactVelocityTerm* m_VelocityTerms;
    k2Contact** m_Contacts;
    int32_t m_Count;
};

class k2SolverIsland
{
public:
    k2SolverIsland(int bodyCapacity, int contactCapacity, int jointCapacity, k2FrameStack* stack, k2ContactListener* listener);
    ~k2SolverIsland();
    k2SolverIsland(const k2SolverIsland&) = delete;
    k2SolverIsland& operator=(const k2SolverIsland&) = delete;

    // Only the counts go back to zero. The arrays and capacities stay, so the island can be
    // refilled in place.
    void Clear()
    {
        m_BodyCount = 0;
        m_ContactCount = 0;
        m_JointCount = 0;
    }
    void Add(k2RigidBody* body);
    // The pointer goes into the slot at the current count, so joints and contacts keep the order
    // they were added in.
    void Add(k2Contact* contact) { m_Contacts[m_ContactCount++] = contact; }
    void Add(k2Joint* joint) { m_Joints[m_JointCount++] = joint; }

    void SolveStep(const k2StepParams& step, const Vector2f& gravity, bool maySleep);
    void SolveImpact(const k2StepParams& subStep, int indexA, int indexB);
    void ReportImpulses(const k2ContactVelocityTerm* terms);

    k2FrameStack* m_Stack;
    k2ContactListener* m_Listener;
    k2RigidBody** m_Bodies;
    k2Contact** m_Contacts;
    k2Joint** m_Joints;
    k2SolverPosition* m_Positions;
    k2SolverVelocity* m_Velocities;
    int32_t m_BodyCount;
    int32_t m_JointCount;
    int32_t m_ContactCount;
    int32_t m_BodyCapacity;
    int32_t m_ContactCapacity;
    int32_t m_JointCapacity;
};
