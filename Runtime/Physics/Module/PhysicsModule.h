#pragma once
// The 3D physics module: the process-wide kit state (SDK, main scene, the scene that parks
// inactive bodies, the cloth scenes), its start-up and clean-up, and the module record that
// installs its classes, hooks, interfaces and internal calls.
//
// Every operation that needs the kit checks GetPhysicsSDK first and does nothing (or answers
// with no hit) without it.
#include "substitutes/physicskit/PhysicsKit.h"

struct ModuleInstallation;
class PhysicsManager;

physicskit::PhysicsSDK* GetPhysicsSDK();
physicskit::Scene* GetPhysicsScene();
physicskit::Scene* GetInactivePhysicsScene();
// The manager of context slot kPhysicsManager, or null.
PhysicsManager* GetPhysicsManagerPtr();

// Start-up: field rename, raycast service and module interface, SDK, scenes, hooks.
void InitializePhysicsModule();
void CleanupPhysicsModule();
// (Re)creates the main scene (and once the inactive one) and sizes the cloth-scene slots.
void CreatePhysicsScene();
// Releases the cloth scenes and the main scene and creates the main scene anew.
void RecreateMainPhysicsScene();
// Releases every cloth scene that holds no cloth.
void ReleaseIdleClothScenes();
// Whether the main scene or a cloth scene holds a kit cloth.
bool AnySceneHoldsCloth();

// The cloth-scene slots: 1 for one CPU, else four per CPU, at most 32.
int ClothSceneSlotCountForProcessors(int processorCount);
int GetClothSceneSlotCount();
// The scene of a slot (null when empty), and releasing it (the slot becomes empty).
physicskit::Scene* GetClothScene(int slot);
void ReleaseClothScene(int slot);
// The cloth scene a new cloth goes into (the least loaded); null without slots.
physicskit::Scene* AcquireClothScene();

// The kit's error stream as the module installs it: code 206 dropped, other errors to the log.
physicskit::ErrorStream& GetPhysicsErrorStream();
physicskit::UserAllocator& GetPhysicsAllocator();

// For tests: how the SDK is created (false makes start-up behave as if the kit could not load).
void SetPhysicsSDKCreationAllowed(bool allowed);
// For tests: the processor count the cloth slots are sized for (0: the machine's).
void SetPhysicsProcessorCountForTests(int count);

// The terrain collider lives in the terrain area above this one: its script setter of the
// terrain asset reaches it through the function that area installs (null: nothing happens).
class Collider;
typedef void (*TerrainColliderDataSetter)(Collider& collider, int terrainDataInstanceID);
void SetTerrainColliderDataSetter(TerrainColliderDataSetter setter);

// Registers the module's built classes in the engine's order (the module record's class list).
void RegisterBuiltPhysicsClasses();

void InstallPhysicsModule(ModuleInstallation& installation);
