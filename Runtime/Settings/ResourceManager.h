#pragma once
// The engine's own resources (internal shaders, the default sprite material, and later fonts,
// meshes, textures, the GUI skin and a few scripts) live in one built-in resources file. The
// table maps (class, name) to the object's identifier in that file; a lookup loads the
// object on first use through the persistent manager.
#include <cstdint>
#include <vector>
#include "Runtime/Memory/STLAllocator.h"

class Object;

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
