#pragma once
// The 2D module's state: the solver world the components live in. Physics2DSettings' class init
// creates it and its class clean-up destroys it; everything else reaches it through here.
class k2SimWorld;

// The world, or null while the module is not started.
k2SimWorld* GetPhysics2DWorld();
void CreatePhysics2DModuleState();
void DestroyPhysics2DModuleState();
