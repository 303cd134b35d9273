/*
 * Turns a level name or index into file paths, tears down the running scene and wakes the next one
 * from the awake queue. A single-mode load marks the kept objects, unloads, clears those marks,
 * updates the level record, then loads the managers, the scene's objects and the finishing hooks
 * in that order. An additive load leaves the old scene and the record alone and joins the
 * lightmaps instead. For a streamed scene LoadPlayerLevel has to run before PlayerLoadLevel,
 * because it leaves the scene's name in the shared LoadedLevelState for the load to take.
 */
#include "Runtime/Player/LoadLevel.h"
#include <chrono>
#include <set>
#include <vector>
#include "Runtime/BaseClasses/AwakeFromLoadQueue.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/DestroyObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectQueries.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/PathNameUtility.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Player/DelayedCallManager.h"
#include "Runtime/Player/GarbageCollectSharedAssets.h"
#include "Runtime/Audio/Interface/AudioInterface.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Rendering/CameraManager.h"
#include "Runtime/Rendering/RendererScene.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Startup/InitCleanup.h"
#include "Runtime/Strings/StringUtility.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Made at start-up and freed at clean-up rather than a static object: its arrays and strings
// come from the memory manager, which must still exist when they are freed.
LoadedLevelState* s_LoadedLevelState = nullptr;
// Holds plain function pointers that start as null, so unlike the state above it needs no creation
// or clean-up.
LevelLoadHooks s_LevelHooks;

// Runs from the start-up callback and from GetLoadedLevelState; whichever comes first creates the
// record and the other call changes nothing.
void CreateLoadedLevelState()
{
    if (s_LoadedLevelState == nullptr)
        s_LoadedLevelState = new LoadedLevelState();
}

void DestroyLoadedLevelState()
{
    delete s_LoadedLevelState;
    // The null lets a later GetLoadedLevelState build a fresh record instead of returning the
    // freed one.
    s_LoadedLevelState = nullptr;
}

InitCleanupToken s_LoadedLevelStateCallbacks(CreateLoadedLevelState, DestroyLoadedLevelState);

// The hide-flag value that protects an object from the level unload.
const int kKeptHideFlag = 4;

// Indexed by LevelLightmapsInfo::mode, so the order must stay 0 single, 1 dual, 2 directional, 3
// RNM.
const char* const kLightmapModeNames[] = {"Single Lightmaps", "Dual Lightmaps", "Directional Lightmaps", "RNM"};

const char* LightmapModeName(int mode)
{
    // The bound 4 is the length of kLightmapModeNames and must change with it; a mode of -1 or 4
    // gives the empty text.
    return mode >= 0 && mode < 4 ? kLightmapModeNames[mode] : "";
}

void CallLevelHook(void (*hook)())
{
    if (hook != nullptr)
        hook();
}

bool HasKeptMark(const Object& object)
{
    // Tests one bit and ignores the others: flags 5 (binary 101) count as kept, flags 3 (binary
    // 011) do not.
    return (object.GetHideFlags() & kKeptHideFlag) != 0;
}

// Walks down recursively through the transforms, so the call depth equals the depth of the
// hierarchy. The set absorbs repeats, as when a kept parent and its kept child are both on the
// list.
void CollectGameObjectHierarchy(GameObject& gameObject, std::set<int>& ids)
{
    ids.insert(gameObject.GetInstanceID());
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (Component* component = gameObject.GetComponentAtIndex(i))
            ids.insert(component->GetInstanceID());
    }
    if (Transform* transform = gameObject.GetTransform())
    {
        for (int i = 0; i < transform->GetChildCount(); ++i)
        {
            Transform* child = transform->GetChild(i);
            if (child != nullptr && child->GetGameObject() != nullptr)
                CollectGameObjectHierarchy(*child->GetGameObject(), ids);
        }
    }
}

// A component stands for its whole game object and everything below it. Parents are not collected,
// and an object that belongs to no game object adds just its own ID.
void CollectHierarchy(Object& object, std::set<int>& ids)
{
    if (GameObject* gameObject = dynamic_cast<GameObject*>(&object))
        CollectGameObjectHierarchy(*gameObject, ids);
    else if (Component* component = dynamic_cast<Component*>(&object); component != nullptr && component->GetGameObject() != nullptr)
        CollectGameObjectHierarchy(*component->GetGameObject(), ids);
    else
        ids.insert(object.GetInstanceID());
}

// Marks the keep-alive objects and their hierarchies; returns those it marked.
std::vector<int> MarkKeptObjects()
{
    DynamicArray<int>& keepAlive = GetLoadedLevelState().keepAlive;
    std::set<int> ids;
    for (size_t i = 0; i < keepAlive.size();)
    {
        Object* object = FindObjectById(keepAlive[i]);
        if (object == nullptr)
        {
            // Destroyed meanwhile: the last ID takes its place, and this position is looked at again.
            keepAlive[i] = keepAlive.back();
            // If the dead entry is itself the last, the copy changes nothing and this removal is
            // enough. With 7 destroyed, the list 7, 9, 12 becomes 12, 9.
            keepAlive.pop_back();
            continue;
        }
        CollectHierarchy(*object, ids);
        ++i;
    }
    std::vector<int> marked;
    for (int id : ids)
    {
        Object* object = FindObjectById(id);
        // Objects that already carried the bit are left out of the result, so PlayerLoadLevel does
        // not later clear a mark that was not set here.
        if (object != nullptr && !HasKeptMark(*object))
        {
            marked.push_back(id);
            object->SetHideFlags(object->GetHideFlags() | kKeptHideFlag);
        }
    }
    return marked;
}

void IntegrateLevelFile(const EngineString& path, AwakeFromLoadQueue& queue)
{
    // The file's reader stays open only for streamed scenes; readers are the persistent
    // manager's own, which closes them itself when it drops the file.
    (void)path;
    queue.AwakeFromLoad(kDidLoadThreaded);
    // The loaded renderers enter the scene before the first frame culls it.
    if (GetRendererScenePtr() != nullptr)
        SyncParticlesAndUpdateRenderers();
}

// The end of the load that single-mode loads and the main data load share. The delayed calls run
// between the two hooks, with the physics settings already reapplied and the quality settings
// still to come.
void FinishLoadFromPhysics()
{
    CallLevelHook(s_LevelHooks.reapplyPhysicsSettings);
    if (DelayedCallManager* calls = GetDelayedCallManagerPtr())
        calls->RunDelayedCalls(kAfterLoadingCompleted);
    CallLevelHook(s_LevelHooks.applyQualitySettings);
}

// Runs after the new level's objects are awake, so the asset unload works on the new scene and not
// on the one just destroyed.
void FinishLoad()
{
    UnloadUnusedAssets(true);
    CallLevelHook(s_LevelHooks.flushTextGeneratorCache);
    CallLevelHook(s_LevelHooks.releaseTemporaryRenderTextures);
    CallLevelHook(s_LevelHooks.invalidateGraphicsState);
    CollectScriptingGarbage();
    CallLevelHook(s_LevelHooks.updateParticles);
    FinishLoadFromPhysics();
}
} // namespace

LoadedLevelState& GetLoadedLevelState()
{
    // Covers a caller that comes before the start-up callback. The returned reference is valid
    // until DestroyLoadedLevelState runs.
    CreateLoadedLevelState();
    return *s_LoadedLevelState;
}

LevelLoadHooks& GetLevelLoadHooks()
{
    return s_LevelHooks;
}

// With index -1 a loaded stream of that name is tried first and the build settings second; another
// index goes straight to the build settings. The outputs are reset first, so a failure leaves
// empty paths and -1.
bool LoadPlayerLevel(const EngineString& name, int index, EngineString& path, EngineString& sharedAssets, int& outIndex)
{
    path.clear();
    sharedAssets.clear();
    outIndex = -1;
    BuildSettings* buildSettings = GetBuildSettingsPtr();
    if (index == -1)
    {
        const EngineString stream = FormatString("BuildPlayer-%s", name.c_str());
        PersistentManager* persistentManager = GetPersistentManagerPtr();
        // A loaded stream wins over a build level of the same name. outIndex stays -1 here, and
        // that negative index later tells PlayerLoadLevel to take the pending name.
        if (persistentManager != nullptr && persistentManager->IsStreamLoaded(stream.c_str()))
        {
            path = stream;
            sharedAssets = FormatString("BuildPlayer-%s.sharedAssets", name.c_str());
            GetLoadedLevelState().pendingName = name;
            return true;
        }
        if (buildSettings != nullptr)
        {
            for (int i = 0; i < buildSettings->GetLevelCount(); ++i)
            {
                // Folder and extension are dropped before comparing, so the name "Intro" matches
                // "Levels/Intro.unity". With two such entries the first one wins.
                if (DeletePathNameExtension(GetLastPathNameComponent(buildSettings->levels[size_t(i)])) == name)
                {
                    index = i;
                    break;
                }
            }
        }
    }

    EngineString candidate;
    if (buildSettings != nullptr && index >= 0 && index < buildSettings->GetLevelCount())
        candidate = buildSettings->levels[size_t(index)];
    // A level's name is relative to the data folder, where the persistent manager opens it.
    PersistentManager* persistentManager = GetPersistentManagerPtr();
    // A name that matched nothing leaves the candidate empty and falls through to the error. The
    // remapped path serves just for this check; the caller receives the name as the build settings
    // hold it.
    if (!candidate.empty() && IsFileCreated(persistentManager != nullptr ? persistentManager->RemapPath(candidate) : candidate))
    {
        path = candidate;
        outIndex = index;
        sharedAssets = FormatString("sharedassets%d.assets", index);
        return true;
    }
    ErrorString(FormatString("Level '%s' (%d) couldn't be loaded because it has not been added to the build settings.\n"
                             "To add a level to the build settings use the menu File->Build Settings...",
                             name.c_str(), index));
    return false;
}

// Removes the unmarked, non-persistent game objects, then the level managers. It does not touch
// the level record, and the kept marks must be set before the call.
void UnloadCurrentLevel()
{
    const auto start = std::chrono::steady_clock::now();

    {
        // The level's game objects go together: the registry and the name index shrink once.
        BatchDestructionScope batch;
        std::vector<int> gameObjects;
        FindAllObjectIdsOfClass(kClassID_GameObject, &gameObjects, false);
        // Holds IDs instead of pointers, since destroying one object can take others with it; the
        // loops below look each ID up again and skip those that are gone.
        std::vector<int> collected;
        for (int id : gameObjects)
        {
            Object* object = FindObjectById(id);
            if (object != nullptr && !HasKeptMark(*object) && !object->IsPersistent())
                collected.push_back(id);
        }
        // Roots go first, so that a hierarchy is destroyed from its top.
        for (int id : collected)
        {
            GameObject* gameObject = dynamic_cast<GameObject*>(FindObjectById(id));
            if (gameObject == nullptr)
                continue;
            Transform* transform = gameObject->GetTransform();
            if (transform == nullptr || transform->GetParent() == nullptr)
                DestroyObjectChecked(gameObject);
        }
        // Takes the collected objects still alive after the roots, such as a child whose parent is
        // not being unloaded.
        for (int id : collected)
        {
            if (Object* object = FindObjectById(id))
                DestroyObjectChecked(object);
        }
    }

    // The managers go after the game objects, so they still exist while those are being destroyed.
    DynamicArray<int> managers(kMemTempAlloc);
    CollectLevelGameManagerIds(managers);
    for (int id : managers)
    {
        if (Object* manager = FindObjectById(id))
            DestroyObjectChecked(manager);
    }
    GetGlobalCallbacks().levelObjectsUnloaded.Invoke();

    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    // Nanoseconds become seconds, then milliseconds: 2500000 ns gives 0.0025 s and prints as 2.5
    // ms.
    PrintToConsole("UnloadTime: %f ms\n", double(float(double(nanoseconds) * 1e-9) * 1000.0f));
}

void PlayerLoadLevel(int index, const EngineString& path, AwakeFromLoadQueue& queue)
{
    CallLevelHook(s_LevelHooks.hideKeyboard);
    const std::vector<int> marked = MarkKeptObjects();
    if (IAudio* audio = GetAudioInterface())
        audio->OnLevelLoadVideoTextures();
    UnloadCurrentLevel();
    // The marks last for one unload. The IDs stay in keepAlive, so the next single-mode load marks
    // the same objects again.
    for (int id : marked)
    {
        if (Object* object = FindObjectById(id))
            object->SetHideFlags(object->GetHideFlags() & ~kKeptHideFlag);
    }

    GetLoadedLevelState().index = index;
    GetLoadedLevelState().loadedByName = false;
    if (index < 0)
    {
        // Moves the name left by LoadPlayerLevel into the record. For a load by index levelName
        // keeps its old text, which GetLoadedLevelName ignores because loadedByName is false.
        GetLoadedLevelState().loadedByName = true;
        GetLoadedLevelState().levelName = GetLoadedLevelState().pendingName;
        GetLoadedLevelState().pendingName.clear();
    }

    CallLevelHook(s_LevelHooks.resetInput);
    queue.RegisterObjects();
    LoadLevelManagers(queue);
    IntegrateLevelFile(path, queue);
    FinishLoad();

    // Sent after the finishing steps, so the handlers find the new level awake and its delayed
    // calls run. A streamed scene passes its negative index.
    SendMessageToAllActiveGameObjects(kOnLevelWasLoaded, MessagePayload::Int(index));
    GetGlobalCallbacks().levelLoaded.Invoke();
    if (TimeManager* time = GetTimeManagerPtr())
        time->OnLevelLoaded();
}

void PlayerLoadLevelAdditive(const EngineString& path, AwakeFromLoadQueue& queue)
{
    queue.RegisterObjects();
    IntegrateLevelFile(path, queue);

    Object* loadedSettings = nullptr;
    const int bucket = AwakeFromLoadQueue::BucketForClass(kClassID_LightmapSettings);
    // The bucket is chosen per class but may hold other classes too, hence the class ID check; the
    // first match ends the search.
    for (size_t i = 0; i < queue.GetBucketSize(bucket) && loadedSettings == nullptr; ++i)
    {
        Object* object = queue.GetItem(bucket, i).object;
        if (object != nullptr && object->GetClassID() == kClassID_LightmapSettings)
            loadedSettings = object;
    }
    if (loadedSettings == nullptr)
        return;

    LevelLightmapsInfo loaded = {false, 0, 0};
    LevelLightmapsInfo current = {false, 0, 0};
    // The order of the tests matters: the current settings are asked only once the loaded ones are
    // known to hold lightmaps, and a null hook skips the whole merge.
    if (s_LevelHooks.getLightmaps != nullptr && s_LevelHooks.getLightmaps(loadedSettings, loaded) && loaded.holdsLightmaps &&
        s_LevelHooks.getLightmaps(GetManagerByIndex(ManagerContext::kLightmapSettings), current))
    {
        if (loaded.mode != current.mode)
            WarningString(FormatString("The loaded level has a different lightmaps mode than the current one. Current: %s. Loaded: %s. Will use: %s.",
                                       LightmapModeName(current.mode), LightmapModeName(loaded.mode), LightmapModeName(current.mode)));
        // The shift uses the count from before the append. With 3 current lightmaps, a loaded
        // renderer's index 0 becomes 3, the place its lightmap takes once appended.
        if (current.holdsLightmaps && s_LevelHooks.shiftLoadedLightmapIndices != nullptr)
            s_LevelHooks.shiftLoadedLightmapIndices(queue, current.lightmapCount);
        if (s_LevelHooks.appendLightmaps != nullptr)
            s_LevelHooks.appendLightmaps(loadedSettings);
    }
    // Destroyed whether or not its lightmaps were merged, so that the current settings object
    // stays the one in use.
    DestroyObjectChecked(loadedSettings);
}

// Replaces the level managers but unloads no game objects, leaves the level record as it is and
// runs just the last part of the finishing steps.
void LoadMainDataLevel(AwakeFromLoadQueue& queue)
{
    CallLevelHook(s_LevelHooks.resetInput);
    DestroyLevelGameManagers();
    queue.RegisterObjects();
    LoadLevelManagers(queue);
    IntegrateLevelFile("mainData", queue);
    FinishLoadFromPhysics();
}

void DontDestroyOnLoad(Object& object)
{
    // Stores an ID and nothing more; the hierarchy that survives is the one found below the object
    // at the next single-mode load. Adding an object twice is harmless, as MarkKeptObjects gathers
    // into a set.
    GetLoadedLevelState().keepAlive.push_back(object.GetInstanceID());
}

int GetLoadedLevelIndex()
{
    return GetLoadedLevelState().index;
}

// For a build level this is the entry as the build settings list it, with no folder or extension
// removed; for a streamed scene it is the name it was requested by. An index past the list, or no
// loaded level, gives an empty string.
EngineString GetLoadedLevelName()
{
    if (GetLoadedLevelState().index >= 0)
    {
        BuildSettings* buildSettings = GetBuildSettingsPtr();
        if (buildSettings != nullptr && GetLoadedLevelState().index < buildSettings->GetLevelCount())
            return buildSettings->levels[size_t(GetLoadedLevelState().index)];
        return EngineString();
    }
    return GetLoadedLevelState().loadedByName ? GetLoadedLevelState().levelName : EngineString();
}

int GetLevelCount()
{
    BuildSettings* buildSettings = GetBuildSettingsPtr();
    return buildSettings != nullptr ? buildSettings->GetLevelCount() : 0;
}

bool IsLoadingLevel()
{
    return false;
}
