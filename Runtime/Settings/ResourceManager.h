#pragma once
// Two lookups of assets by name.
//
// The engine's own resources (internal shaders, the default font, primitive meshes, the GUI
// skin and a few textures and scripts) live in one built-in resources file. The built-in
// table maps (class, name) to the object's identifier in that file; a lookup loads the
// object on first use through the persistent manager.
//
// The game's resource-folder assets are listed by the global ResourceManager: lower-case path
// to object, and for each such asset the objects that must be loaded before it is handed out.
#include <cstdint>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Memory/STLAllocator.h"

class Object;

// One resource-folder asset and what it needs loaded first, in order.
struct ResourceManager_Dependency
{
    static const char* GetTypeString() { return "ResourceManager_Dependency"; }

    PPtr<Object> m_Object;
    std::vector<PPtr<Object>> m_Dependencies;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Object, "m_Object");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
    }
};

class ResourceManager : public GlobalGameManager
{
    REGISTER_CLASS(ResourceManager, GlobalGameManager, kClassID_ResourceManager);
    DECLARE_OBJECT_SERIALIZE();
public:
    // Byte-wise path order; equal paths keep the order they were read or inserted in.
    typedef std::multimap<EngineString, PPtr<Object>> Container;
    typedef std::pair<Container::const_iterator, Container::const_iterator> Range;
    typedef std::vector<ResourceManager_Dependency> DependencyList;

    ResourceManager(MemLabel label, ObjectCreationMode mode);

    // The entries whose path equals path byte for byte (callers lower-case first), through a
    // hashed index of the paths.
    Range GetPathRange(std::string_view path) const;
    Range GetAllEntries() const { return Range(m_Container.begin(), m_Container.end()); }
    const Container& GetContainer() const { return m_Container; }
    // After the entries of an equal path.
    void AddPath(const EngineString& path, PPtr<Object> object);
    // Removes one entry and returns the one after it; or every entry of a path, returning
    // how many there were.
    Container::const_iterator RemovePath(Container::const_iterator entry);
    size_t RemovePath(std::string_view path);

    // Loads the dependency closure of the asset: each recorded dependency in order, then
    // its own. An asset is expanded once per call, so cycles end; an asset without a record
    // loads nothing.
    void PreloadDependencies(int instanceID);

    // After a read: sorted by the m_Object identifier, ascending. Code that fills the list
    // by hand sorts it with SortDependentAssets.
    DependencyList m_DependentAssets;

    void SortDependentAssets();

private:
    void CollectDependencies(int instanceID, std::set<int>& visited);
    void RebuildPathIndex();

    // Only through the methods above, which keep the index in step: each path's first entry
    // and how many entries it has, keyed by a view of that first entry's own path.
    struct IndexedPath
    {
        Container::iterator first;
        size_t count;
    };
    Container m_Container;
    std::unordered_map<std::string_view, IndexedPath> m_PathIndex;
};

// The manager of slot 12; null while none is loaded (or the slot holds another class).
ResourceManager* GetResourceManagerFromContext();

// One row of the fixed list: where the object lies in the file, its name and its class.
struct BuiltinResourceRow
{
    int32_t localIdentifier;
    const char* name;
    const char* className;
};

// Every built-in resource in registration order. The data builder writes the rows it has
// sources for; the table registers all of them.
const BuiltinResourceRow* GetBuiltinResourceRows(int* count);

// The path under which the persistent manager knows the built-in resources file.
extern const char* const kBuiltinResourceFilePath;

class BuiltinResourceTable
{
public:
    struct Entry
    {
        const char* name;
        int32_t classID;
        int32_t localIdentifier;
        int32_t instanceID;
    };

    // Registers every row, then sorts by name (byte-wise) and class. Run again, it starts
    // from an empty table: the persistent manager may have been recreated since.
    void RegisterAll();
    void Clear() { m_Entries.clear(); }
    // The object of that class and name, or null: silently when the pair is not listed,
    // with an error when a listed resource cannot be loaded or is of another class.
    Object* GetResource(int classID, const EngineString& name) const;
    Object* GetResource(int classID, const char* name) const;
    const std::vector<Entry>& GetEntries() const { return m_Entries; }
    const EngineString& GetResourceFilePath() const { return m_ResourceFilePath; }

private:
    void Register(int32_t localIdentifier, const char* name, const char* className);

    std::vector<Entry> m_Entries;
    EngineString m_ResourceFilePath;
};

// Exists (empty) from runtime start-up until clean-up.
BuiltinResourceTable& GetBuiltinResourceTable();
// Fills the table; the engine's graphics start-up runs it.
void InitializeBuiltinResources();
