#pragma once
// The physics programs' start: the engine's classes and message tables, and the physics module
// started with a PhysicsManager of default settings in its context slot.
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Physics/Module/PhysicsManager.h"
#include "Runtime/Physics/Module/PhysicsModule.h"
#include "Runtime/Player/RegisterCoreClasses.h"
#include "bench/support/BenchObjects.h"

inline void StartBenchPhysics()
{
    StartBenchEngineClasses();
    InitializePhysicsModule();
    Object* manager = CreateObjectByClassId(PhysicsManager::kClassID, 0, kMemBaseObject, kCreateObjectDefault);
    manager->ResetFields();
    SetManagerByIndex(ManagerContext::kPhysicsManager, manager);
    manager->AwakeAfterLoad(kDefaultAwake);
}
