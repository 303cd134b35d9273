/*
 * Writes level files of plain objects and loads serialized files as additive levels, both through
 * the persistent manager. Its files stay locked while objects are created or read. Loading
 * collects the awake queue under the lock and integrates the level only after unlocking. Writing
 * finishes the file from the writer's own data, after the objects are gone.
 */
#include "bench/support/BenchLevels.h"
#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/AwakeFromLoadQueue.h"
#include "Runtime/Player/LoadLevel.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Transform/Transform.h"
#include "tools/lib/SerializedFileWriter.h"

size_t LoadLevelFileOnMainThread(const std::string& path)
{
    PersistentManager& manager = GetPersistentManager();
    std::vector<int32_t> pathIDs;
    manager.LockFiles();
    // If no serialized file is found for the path, the list stays empty and the function answers
    // 0.
    if (ObjectFile* file = manager.GetSerializedFileForPath(path))
        file->GetAllPathIDs(pathIDs);
    std::vector<int32_t> instanceIDs(pathIDs.size(), 0);
    manager.LoadFileCompletely(path, pathIDs, instanceIDs, int(pathIDs.size()), true, nullptr);
    AwakeFromLoadQueue queue(kMemTempAlloc);
    manager.ExtractAwakeQueue(queue);
    manager.UnlockFiles();
    PlayerLoadLevelAdditive(EngineString(path.c_str()), queue);
    return pathIDs.size();
}

bool WritePlainObjectsLevel(const std::string& path, int gameObjects, std::string* bytes)
{
    PersistentManager& persistent = GetPersistentManager();
    persistent.LockFiles();
    persistent.PushActiveFile(persistent.InsertPathName(path, true));
    SerializedFileWriter writer;
    for (int i = 0; i < gameObjects; i++)
    {
        // Pair 0 gets path IDs 1 and 2, pair 3 gets 7 and 8, so no ID is 0 and none repeats.
        const int32_t gameObjectPath = 2 * i + 1, transformPath = 2 * i + 2;
        GameObject* gameObject = static_cast<GameObject*>(
            CreateObjectByClassId(GameObject::kClassID, persistent.GetInstanceIdForPath(path, gameObjectPath), kMemBaseObject, kCreateObjectDefault));
        Transform* transform = static_cast<Transform*>(
            CreateObjectByClassId(Transform::kClassID, persistent.GetInstanceIdForPath(path, transformPath), kMemBaseObject, kCreateObjectDefault));
        gameObject->ResetFields();
        transform->ResetFields();
        gameObject->SetName(("Item " + std::to_string(i)).c_str());
        // The link is set in both directions, and before either object is handed to the writer.
        gameObject->AddComponentInternal(*transform);
        transform->SetGameObjectInternal(gameObject);
        gameObject->SetActive(true);
        writer.AddObject(gameObjectPath, *gameObject);
        writer.AddObject(transformPath, *transform);
        // Deleted as soon as both are written, so only one pair is alive at a time.
        DeleteObject(transform);
        DeleteObject(gameObject);
    }
    persistent.PopActiveFile();
    persistent.UnlockFiles();
    if (!writer.WriteToFile(path))
        return false;
    std::ifstream file(path, std::ios::binary);
    std::ostringstream read;
    read << file.rdbuf();
    *bytes = read.str();
    // A file that reads back empty counts as a failure too.
    return !bytes->empty();
}
