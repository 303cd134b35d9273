#pragma once
// The 2D module's state: the manager, the solver world and the world's static ground body.
// Physics2DSettings' class init creates it, its class clean-up destroys it; everything else
// reaches it through here (and Physics2DManager.h).
#include "Runtime/Math/Vector2.h"

class k2SimWorld;

// The world, or null while the module is not started.
k2SimWorld* GetPhysics2DWorld();
// The manager (registered as the frame's 2D interface) and a world with gravity (0, -9.81).
void CreatePhysics2DModule();
void DestroyPhysics2DModule();
// A world with its ground body at the origin.
void CreatePhysics2DWorld(const Vector2f& gravity);
void DestroyPhysics2DWorld();
// After a level load: a world that holds nothing but a bare ground body is made afresh with the
// settings' gravity; any other world stays.
void ResetPhysics2DWorldIfEmpty();
// The world holds nothing but the empty ground body: no body, shape or joint.
bool IsPhysics2DWorldEmpty();
