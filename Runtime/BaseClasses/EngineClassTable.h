#pragma once
// The one list of every native class of the engine: identifier, name, direct base and
// whether instances of exactly that class can exist. Classes whose area is built register
// their own records; the others get placeholder records made from this list
// (Runtime/Player/PlaceholderObject.h), so the registry knows every class a data file can name.

struct EngineClassInfo
{
    int classID;
    const char* name;
    int baseClassID; // -1 for Object
    bool isAbstract;
};

// The entries in ascending class ID.
const EngineClassInfo* GetEngineClassTable();
int GetEngineClassCount();
// Null for an identifier no engine class has.
const EngineClassInfo* FindEngineClassInfo(int classID);
