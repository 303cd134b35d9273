#pragma once
// Loading and unloading levels: the record of the loaded level, the objects scripts keep
// across loads, the unload of the old scene, the lightmaps of additive levels and the
// "OnLevelWasLoaded" notice. Everything here runs on the main thread, when the main thread
// integrates a finished load; the level's objects have been read into the awake queue.
//
// Steps that belong to areas not built yet (the on-screen keyboard, input, unused assets,
// the text-generator cache, temporary render textures, the graphics device, particles,
// physics, quality settings, lightmaps) go through LevelLoadHooks; a null hook is skipped.
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Memory/STLAllocator.h"

class AwakeFromLoadQueue;
class Object;

struct LoadedLevelState
{
    // Build index of the loaded level; negative for a streamed scene or none.
    int index = -1;
    bool loadedByName = false;
    // Instance IDs passed to DontDestroyOnLoad.
    DynamicArray<int> keepAlive;
    EngineString levelName;
    EngineString pendingName;
};

LoadedLevelState& GetLoadedLevelState();

// The lightmaps of a level, as the lightmap settings answer.
struct LevelLightmapsInfo
{
    bool holdsLightmaps;
    int mode;            // 0 single, 1 dual, 2 directional, 3 RNM
    int lightmapCount;
};

struct LevelLoadHooks
{
    void (*hideKeyboard)() = nullptr;
    void (*resetInput)() = nullptr;
    void (*flushTextGeneratorCache)() = nullptr;
    void (*releaseTemporaryRenderTextures)() = nullptr;
    void (*invalidateGraphicsState)() = nullptr;
    void (*updateParticles)() = nullptr;
    void (*reapplyPhysicsSettings)() = nullptr;
    void (*applyQualitySettings)() = nullptr;
    // Lightmaps of additive loads: the loaded settings object's and the current settings'.
    bool (*getLightmaps)(Object* settings, LevelLightmapsInfo& info) = nullptr;
    // Shifts the loaded renderers' lightmap indices (and tells the terrains) by count.
    void (*shiftLoadedLightmapIndices)(AwakeFromLoadQueue& queue, int count) = nullptr;
    void (*appendLightmaps)(Object* loadedSettings) = nullptr;
};

LevelLoadHooks& GetLevelLoadHooks();

// Resolves a level by name (index -1) or index into its file and shared-assets file. False,
// after an error naming it, when the level is not in the build.
bool LoadPlayerLevel(const EngineString& name, int index, EngineString& path, EngineString& sharedAssets, int& outIndex);
// Single mode: keeps the keep-alive objects, unloads the current level, loads the queued one.
void PlayerLoadLevel(int index, const EngineString& path, AwakeFromLoadQueue& queue);
void PlayerLoadLevelAdditive(const EngineString& path, AwakeFromLoadQueue& queue);
void LoadMainDataLevel(AwakeFromLoadQueue& queue);
void UnloadCurrentLevel();
void DontDestroyOnLoad(Object& object);

int GetLoadedLevelIndex();
EngineString GetLoadedLevelName();
int GetLevelCount();
// No preload thread exists yet: nothing is ever queued.
bool IsLoadingLevel();
