#pragma once
// The persistent manager the engine uses: it numbers path names. Lookups ignore ASCII case
// (the key is the lower-cased path); the path keeps the spelling it was first given with.
#include <map>
#include <string_view>
#include "Runtime/Persistence/PersistentManager.h"

class PathNamePersistentManager : public PersistentManager
{
public:
    explicit PathNamePersistentManager(int cacheBlockCount);
    ~PathNamePersistentManager() override;

    int InsertFileReference(const FileReference& reference, bool create) override;
    // A new index when create is set counts as named by the engine: its file may be opened
    // from disk wherever it lies.
    int InsertPathName(std::string_view path, bool create) override;
    EngineString FileIndexToPathName(int fileIndex) override;
    FileReference FileIndexToFileReference(int fileIndex) override;

private:
    struct PathLess
    {
        typedef void is_transparent;
        bool operator()(std::string_view a, std::string_view b) const { return a < b; }
    };
    typedef std::map<EngineString, int, PathLess, STLAllocator<std::pair<const EngineString, int>, kMemSerialization>> PathToIndex;

    int FindOrAddPath(std::string_view path, bool create);

    PathToIndex m_PathToIndex;
    EngineVector<EngineString, kMemSerialization> m_Paths;
    // The last path looked up, exactly as given: loading a file asks for its path once per
    // object.
    EngineString m_LastPath;
    int m_LastIndex;
};
