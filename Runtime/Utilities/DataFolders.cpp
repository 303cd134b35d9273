#include "Runtime/Utilities/DataFolders.h"
#include "Runtime/Files/FileUtilities.h"
#include "platform/ios/PlatformInfo.h"

bool CreateDirectoryRecursive(std::string_view path)
{
    // The parent is the text before the last "/"; for "/name" it is the root itself, so that
    // absolute paths do not depend on the current directory.
    size_t slash = path.rfind('/');
    std::string_view parent;
    if (slash == 0)
        parent = path.substr(0, 1);
    else if (slash != std::string_view::npos)
        parent = path.substr(0, slash);

    if (IsDirectoryCreated(parent))
    {
        if (IsDirectoryCreated(path))
            return true;
        if (IsFileCreated(path))
            return false;
        return CreateDirectory(path);
    }

    // No parent to make ("name" with a missing current directory), or the root is missing.
    if (slash == std::string_view::npos || parent.size() >= path.size())
        return false;
    if (!CreateDirectoryRecursive(parent))
        return false;
    return CreateDirectoryRecursive(path);
}

static std::string CreatedOrEmpty(const std::string& folder)
{
    if (folder.empty())
        return std::string();
    return CreateDirectoryRecursive(folder) ? folder : std::string();
}

std::string GetPersistentDataPath()
{
    return CreatedOrEmpty(GetDocumentsPath());
}

std::string GetCachesDataPath()
{
    return CreatedOrEmpty(PlatformGetCachesPath());
}
