#include "bench/support/BenchLevels.h"
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/AwakeFromLoadQueue.h"
#include "Runtime/Player/LoadLevel.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/Persistence/SerializedFile.h"

size_t LoadLevelFileOnMainThread(const std::string& path)
{
    PersistentManager& manager = GetPersistentManager();
    std::vector<int32_t> pathIDs;
    manager.LockFiles();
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
