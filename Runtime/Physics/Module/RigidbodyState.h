#pragma once
// A rigid body's state as the module interface exchanges it (networking): the pose and the
// velocities, read from and written to the body.
#include "Runtime/Physics/PhysicsModuleInterface.h"

class Component;

// Position and rotation through the body's setters, then the velocities; nothing for anything
// but a Rigidbody.
void SetPhysicsRigidbodyState(Component& rigidbody, const RigidbodyState& state);
// False, the state untouched, for anything but a Rigidbody.
bool GetPhysicsRigidbodyState(Component& rigidbody, RigidbodyState& state);
