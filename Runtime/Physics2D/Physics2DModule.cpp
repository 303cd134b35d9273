/*
 * Owns the single 2D world, its manager and its ground body, and ties the solver to the engine.
 * The ties are function pointers through which the solver asks for masses and trigger flags,
 * script behaviours get their collision objects, and the world reports new content. Creation
 * installs them before the world exists; destruction clears the listener, then the world, then the
 * manager. The world can be replaced on its own while the manager stays.
 */
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/Interface/Physics2DInterface.h"
#include "Runtime/Physics2D/Physics2DQueries.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/k2Body.h"
#include "Runtime/Physics2D/Solver/k2World.h"
#include "Runtime/Player/Interface/PlayerLoopHooks.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Talvex/TalvexBehaviour.h"

namespace
{
// All three are null until the module is created. The world and the ground body are set and
// cleared together. ResetPhysics2DWorldIfEmpty may swap them, so fetch them through the getters
// instead of keeping the pointers.
struct Physics2DModuleState
{
    Physics2DManager* manager = nullptr;
    k2SimWorld* world = nullptr;
    k2RigidBody* groundBody = nullptr;
};
Physics2DModuleState s_Module;

// A body's mass is its Rigidbody2D's; the shapes only place the centre and spread the inertia.
float Rigidbody2DMass(const void* owner)
{
    return static_cast<const Rigidbody2D*>(owner)->GetMass();
}

// Trigger shapes add nothing to their body's centre of mass or inertia.
bool Collider2DIsTrigger(const void* owner)
{
    return static_cast<const Collider2D*>(owner)->GetIsTrigger();
}

// The first body, shape or joint of a world the frame stopped stepping: its steps come back.
// The empty steps skipped meanwhile would each have left the inverse of their time step,
// which the next step's warm starting reads.
void WakePhysics2DSteps()
{
    PlayerLoopHooks& idle = GetIdlePlayerLoopHooks();
    // Both hooks null means that the steps are running, so content added to a live world costs
    // just this test.
    if (idle.physics2DFixedStep == nullptr && idle.physics2DInterpolate == nullptr)
        return;
    idle.physics2DFixedStep = nullptr;
    idle.physics2DInterpolate = nullptr;
    const TimeManager* time = GetTimeManagerPtr();
    const float fixedDeltaTime = time != nullptr ? time->GetFixedDeltaTime() : 0.0f;
    // A fixed delta of 0.02 s gives 50. Without a time manager, or with a delta of zero, the old
    // value stays and nothing is divided by zero.
    if (fixedDeltaTime > 0.0f && s_Module.world != nullptr)
        s_Module.world->m_PreviousInverseStep = 1.0f / fixedDeltaTime;
}

ScriptingObjectPtr MakeCollision2DFromRecord(const void* record)
{
    return record != nullptr ? ContactRecordToCollision2D(*static_cast<const ContactRecord2D*>(record)) : nullptr;
}
} // namespace

k2SimWorld* GetPhysics2DWorld()
{
    return s_Module.world;
}

Physics2DManager* GetPhysics2DManager()
{
    return s_Module.manager;
}

k2RigidBody* GetGroundBody()
{
    return s_Module.groundBody;
}

// Expects that no world exists, since the state's pointers are simply overwritten. Callers destroy
// the old world first.
void CreatePhysics2DWorld(const Vector2f& gravity)
{
    s_Module.world = new k2SimWorld(gravity);
    s_Module.world->AttachContactListener(&GetCollisionListener2D());
    s_Module.world->AttachContactFilter(&GetContactFilter2D());
    k2BodySetup ground;
    ground.kind = k2Body_Static;
    s_Module.groundBody = s_Module.world->AddBody(ground);
    // Set after the ground body is added, so that the world's own ground does not count as new
    // content and wake the steps.
    s_Module.world->m_OnContentAdded = &WakePhysics2DSteps;
}

void DestroyPhysics2DWorld()
{
    if (s_Module.world == nullptr)
        return;
    // The ground body goes first, while the world that made it still exists.
    s_Module.world->RemoveBody(s_Module.groundBody);
    delete s_Module.world;
    s_Module.world = nullptr;
    s_Module.groundBody = nullptr;
}

void CreatePhysics2DModule()
{
    // A second call changes nothing, so the running world and its contents survive it.
    if (s_Module.manager != nullptr)
        return;
    // The current table is read, changed and set again, so entries other than these two keep their
    // values. The behaviour seams below are handled the same way.
    k2OwnerAccess access = k2GetOwnerAccess();
    access.bodyMass = &Rigidbody2DMass;
    access.isTrigger = &Collider2DIsTrigger;
    k2SetOwnerAccess(access);
    TalvexBehaviourSeams seams = GetTalvexBehaviourSeams();
    seams.makeCollision2D = &MakeCollision2DFromRecord;
    SetTalvexBehaviourSeams(&seams);
    RegisterPhysics2DInternalCalls();
    s_Module.manager = new Physics2DManager();
    SetPhysics2DInterface(s_Module.manager);
    CreatePhysics2DWorld(Vector2f(0.0f, -9.81f));
}

void DestroyPhysics2DModule()
{
    TalvexBehaviourSeams seams = GetTalvexBehaviourSeams();
    // Cleared only if it is still this module's function; a replacement installed by someone else
    // is left alone.
    if (seams.makeCollision2D == &MakeCollision2DFromRecord)
    {
        seams.makeCollision2D = nullptr;
        SetTalvexBehaviourSeams(&seams);
    }
    // Done before the world goes, because the listener's records refer to contacts from it.
    GetCollisionListener2D().Clear();
    DestroyPhysics2DWorld();
    // The interface is withdrawn before the manager is deleted, so the player loop cannot reach a
    // freed object.
    if (GetPhysics2DInterface() == s_Module.manager)
        SetPhysics2DInterface(nullptr);
    delete s_Module.manager;
    s_Module.manager = nullptr;
}

bool IsPhysics2DWorldEmpty()
{
    const k2SimWorld* world = s_Module.world;
    // The ground body counts as one, hence more than 1. No world at all answers false, which keeps
    // ResetPhysics2DWorldIfEmpty from creating one while the module is not started.
    if (world == nullptr || world->GetBodyCount() > 1 || world->GetJointCount() > 0)
        return false;
    const k2RigidBody* ground = s_Module.groundBody;
    // A shape attached to the ground raises no body count, so the ground's own lists have to be
    // looked at too.
    return ground == nullptr || (ground->m_ShapeList == nullptr && ground->m_JointList == nullptr);
}

void ResetPhysics2DWorldIfEmpty()
{
    if (!IsPhysics2DWorldEmpty())
        return;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    // Copied by value before the old world is destroyed. The fallback equals the gravity of the
    // first world.
    const Vector2f gravity = settings != nullptr ? settings->GetGravity() : Vector2f(0.0f, -9.81f);
    DestroyPhysics2DWorld();
    CreatePhysics2DWorld(gravity);
}
