#include "Runtime/Physics/PhysicsModuleInterface.h"

namespace
{
// Written at module start-up and shut-down on the main thread; read from the loading thread
// only while a module is registered.
IPhysics* s_PhysicsModule = nullptr;
} // namespace

IPhysics* GetPhysicsModuleInterface()
{
    return s_PhysicsModule;
}

void SetPhysicsModuleInterface(IPhysics* physics)
{
    s_PhysicsModule = physics;
}
