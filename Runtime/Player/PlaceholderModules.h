#pragma once
// The records of the modules not built yet: each registers its classes as placeholders
// (PlaceholderObject.h), so data holding them still loads, and installs nothing else. A module's
// own record in its area replaces its placeholder record here when the module is built.
struct ModuleInstallation;

void InstallNavigationModule(ModuleInstallation& installation);
void InstallAnimationModule(ModuleInstallation& installation);
// The physics module's classes: the built ones and, for the others, placeholders, in the order
// the engine always registered them.
void RegisterPhysicsClassesWithPlaceholders();
void InstallTerrainModule(ModuleInstallation& installation);
void InstallPhysics2DModule(ModuleInstallation& installation);
// The frame's 2D hooks, which forward to the module's interface: the module marks them idle
// while its world is empty (GetIdlePlayerLoopHooks()).
void Physics2DModuleFixedStep();
void Physics2DModuleInterpolate();
// The frame's navigation hook, which forwards to the navigation manager's step: marked idle
// while no nav mesh is loaded.
void NavigationModuleUpdate();
