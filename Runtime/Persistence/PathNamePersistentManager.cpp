/*
 * Gives each distinct path, compared by its lower-cased form, a number that is also its slot index
 * in the base class. Both insert methods go through FindOrAddPath under the file lock, but only
 * InsertPathName marks the slot as named by the engine. The two index-to-path methods turn a
 * number back into the stored spelling.
 */
#include "Runtime/Persistence/PathNamePersistentManager.h"
#include "Runtime/Persistence/SerializedFile.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
// Paths up to this length are lower-cased on the stack, so looking one up allocates nothing.
const size_t kShortPathLength = 512;
}

PathNamePersistentManager::PathNamePersistentManager(int cacheBlockCount)
    : PersistentManager(cacheBlockCount)
    , m_LastIndex(-1)
{
}

PathNamePersistentManager::~PathNamePersistentManager()
{
}

int PathNamePersistentManager::FindOrAddPath(std::string_view path, bool create)
{
    // Compares the exact spelling, so the same path in another case misses here and is found
    // through the lower-cased key.
    if (m_LastIndex >= 0 && std::string_view(m_LastPath) == path)
        return m_LastIndex;

    char shortKey[kShortPathLength];
    // Declared outside the branch because key only views its characters.
    EngineString longKey;
    std::string_view key;
    if (path.size() <= kShortPathLength)
    {
        for (size_t i = 0; i < path.size(); ++i)
            shortKey[i] = ToLower(path[i]);
        key = std::string_view(shortKey, path.size());
    }
    else
    {
        longKey.resize(path.size());
        for (size_t i = 0; i < path.size(); ++i)
            longKey[i] = ToLower(path[i]);
        key = longKey;
    }

    int fileIndex = -1;
    PathToIndex::const_iterator found = m_PathToIndex.find(key);
    if (found != m_PathToIndex.end())
    {
        fileIndex = found->second;
    }
    else
    {
        // A miss without create leaves the remembered path as it was.
        if (!create)
            return -1;
        fileIndex = AddFileSlot();
        // The slot, the map entry and the stored path are added together; m_Paths is indexed by
        // slot number, so adding a slot alone would shift every later name.
        m_PathToIndex.insert(PathToIndex::value_type(EngineString(key), fileIndex));
        m_Paths.push_back(EngineString(path));
    }
    m_LastPath.assign(path.data(), path.size());
    m_LastIndex = fileIndex;
    return fileIndex;
}

int PathNamePersistentManager::InsertPathName(std::string_view path, bool create)
{
    LockFiles();
    const int fileIndex = FindOrAddPath(path, create);
    // Also marks a path that only file references had named until now.
    if (create)
        SetPathNamedByEngine(fileIndex, true);
    UnlockFiles();
    return fileIndex;
}

int PathNamePersistentManager::InsertFileReference(const FileReference& reference, bool create)
{
    // A reference whose path was dropped as unsafe when its file was read leads nowhere.
    if (reference.path.empty())
        return -1;
    LockFiles();
    const int fileIndex = FindOrAddPath(reference.path, create);
    UnlockFiles();
    return fileIndex;
}

EngineString PathNamePersistentManager::FileIndexToPathName(int fileIndex)
{
    LockFiles();
    EngineString path;
    if (fileIndex >= 0 && fileIndex < int(m_Paths.size()))
        path = m_Paths[fileIndex];
    UnlockFiles();
    return path;
}

FileReference PathNamePersistentManager::FileIndexToFileReference(int fileIndex)
{
    FileReference reference;
    reference.path = FileIndexToPathName(fileIndex);
    return reference;
}
