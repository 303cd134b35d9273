#pragma once
// The process-wide table of manager singletons: seventeen global managers loaded once from
// the global data file at start-up, five level managers stored with each scene.
#include <cstdint>
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Memory/STLAllocator.h"

class Object;
class AwakeFromLoadQueue;

struct ManagerContext
{
    enum
    {
        // Global managers
        kPlayerSettings = 0,
        kInputManager,
        kTagManager,
        kAudioManager,
        kScriptMapper,
        kTalvexManager,
        kGraphicsSettings,
        kTimeManager,
        kDelayedCallManager,
        kPhysicsManager,
        kBuildSettings,
        kQualitySettings,
        kResourceManager,
        kNetworkManager,
        kMasterServerInterface,
        kNavMeshLayers,
        kPhysics2DSettings,
        kGlobalManagerCount,
        // Level managers
        kSceneSettings = kGlobalManagerCount,
        kRenderSettings,
        kHaloManager,
        kLightmapSettings,
        kNavMeshSettings,
        kManagerCount
    };

    Object* m_Managers[kManagerCount];
    int32_t m_ManagerClassIDs[kManagerCount];
};

// index must be 0..kManagerCount-1; no range test is made.
Object* GetManagerByIndex(int index);
void SetManagerByIndex(int index, Object* manager);
bool HasManagerByIndex(int index);
ManagerContext& GetManagerContext();

// The slot's class name ("PlayerSettings", ...).
const char* GetManagerSlotClassName(int index);

void InitializeManagerContext();
void LookUpManagerClassIds(ManagerContext& context);

// Empty text on success, else the error.
EngineString PreloadGlobalManagers(const char* path);
EngineString PlayerLoadGlobalManagers(const char* path);
EngineString CollectManagerErrors();

void LoadLevelManagers(AwakeFromLoadQueue& queue);
void CollectLevelGameManagerIds(DynamicArray<int>& ids);
void DestroyLevelGameManagers();

// Always true in the player; lets subsystems skip editor-only work.
bool IsPlayMode();
