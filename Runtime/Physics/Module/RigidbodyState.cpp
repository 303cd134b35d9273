/*
 * Exchanges a body's pose and velocities with a plain RigidbodyState record by forwarding to the
 * Rigidbody's own setters and getters; both functions first narrow the Component with
 * dynamic_cast, which yields null for another class and ends the call early.
 */
#include "Runtime/Physics/Module/RigidbodyState.h"
#include "Runtime/Physics/Module/Rigidbody.h"

void SetPhysicsRigidbodyState(Component& rigidbody, const RigidbodyState& state)
{
    Rigidbody* body = dynamic_cast<Rigidbody*>(&rigidbody);
    if (body == nullptr)
        return;
    body->SetPosition(state.position);
    body->SetRotation(state.rotation);
    body->SetVelocity(state.velocity);
    body->SetAngularVelocity(state.angularVelocity);
}

bool GetPhysicsRigidbodyState(Component& rigidbody, RigidbodyState& state)
{
    Rigidbody* body = dynamic_cast<Rigidbody*>(&rigidbody);
    if (body == nullptr)
        return false;
    state.position = body->GetPosition();
    state.rotation = body->GetRotation();
    state.velocity = body->GetVelocity();
    state.angularVelocity = body->GetAngularVelocity();
    return true;
}
