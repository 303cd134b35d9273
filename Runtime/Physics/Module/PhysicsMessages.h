#pragma once
// What the kit reports during a step, recorded by the sinks on the main scene, and its delivery
// afterwards as engine messages ("OnTriggerEnter", "OnCollisionStay", ...) to the game objects
// involved. Nothing reaches game objects from inside the kit.
#include <cstdint>
#include <vector>
#include "Runtime/Math/Vector3.h"
#include "Runtime/BaseClasses/ScriptingObjectBridge.h"
#include "substitutes/physicskit/PhysicsKit.h"

class Collider;
class Rigidbody;

struct ContactRecord
{
    Collider* collider0;
    Collider* collider1;
    Vector3f point;
    Vector3f normal; // from side B towards side A
};

// The record a collision message carries (payload class 100004).
struct Collision
{
    uint32_t events;      // 2 touch started, 4 touch ended, 8 touching
    uint8_t receiverSide; // 0 while side A's message is sent, 1 while side B's
    Rigidbody* bodyA;
    Rigidbody* bodyB;
    Collider* colliderA;
    Collider* colliderB;
    Vector3f normalForce;
    Vector3f frictionForce;
    Vector3f relativeVelocity; // A's velocity minus B's
    std::vector<ContactRecord> contacts;
};

struct TriggerReport
{
    int status; // 1 enter, 2 leave, 4 stay
    Collider* trigger;
    Collider* other;
};

// A joint the kit broke: the impulse it reported and the engine joint's instance ID (0 when the
// kit joint had none).
struct JointBreakReport
{
    float impulse;
    int jointInstanceID;
};

// The joint-break sink: records a break for the next dispatch, which sends "OnJointBreak" to
// the joint's active game object and then destroys the joint.
void RecordJointBreak(float impulse, int jointInstanceID);
// Reports recorded and not dispatched yet.
bool HasPendingPhysicsMessages();
const std::vector<JointBreakReport>& GetPendingJointBreakReports();

// Installs the sinks on the scene (the main one; again whenever it is re-created).
void AttachReportSinks(physicskit::Scene& scene);
// Sends the recorded messages and empties the records.
void DispatchPhysicsMessages();
// What is recorded and not yet dispatched (for tests).
const std::vector<TriggerReport>& GetPendingTriggerReports();
const std::vector<Collision>& GetPendingCollisionReports();
// Drops the records that name the collider or the body (they are going away).
void ForgetPhysicsReportsOf(const void* colliderOrBody);

// The managed Collision for the side that is receiving the message.
ScriptingObjectPtr MakeScriptCollision(const Collision& record);
