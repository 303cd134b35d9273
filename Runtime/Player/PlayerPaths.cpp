/*
 * Makes given folders absolute, hands the non-empty ones to the platform and locks the documents
 * folder, so ApplyPlayerFolders must come before LockPlayerDocuments for a given folder to be the
 * one locked.
 */
#include "Runtime/Player/PlayerPaths.h"
#include <unistd.h>
#include "Runtime/Files/Atomic/FolderLock.h"
#include "Runtime/Log/LogAssert.h"
#include "platform/ios/PlatformInfo.h"
#include "platform/ios/PlatformPaths.h"

std::string AbsolutePlayerFolder(const std::string& folder)
{
    if (folder.empty())
        return folder;
    std::string path = folder;
    if (path[0] != '/')
    {
        char workingDirectory[4096];
        // If getcwd fails the path stays relative. In /work, both ./save and save become
        // /work/save.
        if (getcwd(workingDirectory, sizeof(workingDirectory)) != nullptr)
        {
            std::string base(workingDirectory);
            if (path == ".")
                path = base;
            else
                path = (base == "/" ? base : base + "/") + (path.compare(0, 2, "./") == 0 ? path.substr(2) : path);
        }
    }
    // The size test keeps the root: /data// becomes /data, but / stays.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

PlayerPaths ResolvePlayerPaths(const std::string& data, const std::string& documents, const std::string& caches,
                               const std::string& library)
{
    PlayerPaths paths;
    paths.data = AbsolutePlayerFolder(data);
    const size_t slash = paths.data.find_last_of('/');
    // /app/Data gives /app; an empty data folder has no slash and leaves application empty.
    if (slash != std::string::npos)
        paths.application = paths.data.substr(0, slash);
    paths.documents = AbsolutePlayerFolder(documents);
    paths.caches = AbsolutePlayerFolder(caches);
    paths.library = AbsolutePlayerFolder(library);
    return paths;
}

void ApplyPlayerFolders(const PlayerPaths& paths)
{
    if (!paths.documents.empty())
        SetDocumentsPath(paths.documents);
    if (!paths.caches.empty())
        SetCachesPath(paths.caches);
    if (!paths.library.empty())
        SetLibraryPath(paths.library);
}

bool LockPlayerDocuments()
{
    std::string message;
    const FolderLockResult result = LockFolderForWriting(GetDocumentsPath(), &message);
    if (!message.empty())
        WarningString(message);
    // Only a lock held elsewhere gives false; any other result, with or without a message, gives
    // true.
    return result != FolderLockResult::kHeldElsewhere;
}
