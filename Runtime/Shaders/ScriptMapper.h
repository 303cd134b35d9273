#pragma once
// The global manager through which shaders are found by name: a map from shader references
// to names, read with the global data, and an index by name rebuilt after every read. Also
// the byte-wise string order of the sorted name tables.
#include <map>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Memory/STLAllocator.h"

class Shader;

// memcmp over the common length, then the longer text is greater.
int CompareStringsForSort(const EngineString& a, const EngineString& b);

struct SortedStringLess
{
    bool operator()(const EngineString& a, const EngineString& b) const { return CompareStringsForSort(a, b) < 0; }
};

class NameToObjectMap
{
public:
    typedef std::map<int, EngineString> ObjectToName; // by instance ID
    typedef std::multimap<EngineString, int, SortedStringLess> NameIndex;

    void Add(int instanceID, const EngineString& name);
    void RebuildNameIndex();
    // The last live visible shader of the name; when every live one is hidden (flags 13),
    // the first of them; null when none is live.
    Shader* Find(const EngineString& name) const;
    ObjectToName& GetObjectToName() { return m_ObjectToName; }
    const ObjectToName& GetObjectToName() const { return m_ObjectToName; }

private:
    ObjectToName m_ObjectToName;
    NameIndex m_NameIndex;
};

class ScriptMapper : public GlobalGameManager
{
    REGISTER_CLASS(ScriptMapper, GlobalGameManager, kClassID_ScriptMapper);
    DECLARE_OBJECT_SERIALIZE();
public:
    ScriptMapper(MemLabel label, ObjectCreationMode mode);

    Shader* FindShader(const EngineString& name) const;
    // The current name of a former built-in shader name, or null.
    static const char* GetCurrentShaderName(const char* oldName);
    NameToObjectMap& GetShaders() { return m_Shaders; }

private:
    NameToObjectMap m_Shaders;
};

ScriptMapper& GetScriptMapper();
// Null when the manager context has no name map.
ScriptMapper* GetScriptMapperPtr();
