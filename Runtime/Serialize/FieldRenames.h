#pragma once
// Old serialized field names of engine classes. A class records, from its class-init
// callback, that the field now called newName was once called oldName. The binary reader
// reads by layout, so nothing in the runtime looks the table up; tools may.
// Names are kept as the given pointers: pass texts that live for the whole process.
#include <set>
#include "Runtime/Memory/STLAllocator.h"

struct FieldRenameLess
{
    bool operator()(const char* a, const char* b) const;
};

typedef std::set<const char*, FieldRenameLess, STLAllocator<const char*, kMemSerialization>> FieldRenameSet;

void RegisterFieldRename(const char* className, const char* oldName, const char* newName);
// The old names of a class's field, or null when none were registered.
const FieldRenameSet* GetFieldRenames(const char* className, const char* newName);
