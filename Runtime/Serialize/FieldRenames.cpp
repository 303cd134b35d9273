/*
 * Keeps a process-wide table from a class and its current field name to the set of names that
 * field had before. Registration creates the table if start-up has not done so yet and adds to it;
 * lookup just reads it. Keys and names compare by text, so equal strings at different addresses
 * count as the same.
 */
#include "Runtime/Serialize/FieldRenames.h"
#include <cstring>
#include <map>
#include <utility>
#include "Runtime/Startup/InitCleanup.h"

bool FieldRenameLess::operator()(const char* a, const char* b) const
{
    return strcmp(a, b) < 0;
}

namespace
{
typedef std::pair<const char*, const char*> ClassAndField;

struct ClassAndFieldLess
{
    bool operator()(const ClassAndField& a, const ClassAndField& b) const
    {
        // The class decides first and the field breaks ties, which keeps the fields of one class
        // next to each other.
        int byClass = strcmp(a.first, b.first);
        if (byClass != 0)
            return byClass < 0;
        return strcmp(a.second, b.second) < 0;
    }
};

typedef std::map<ClassAndField, FieldRenameSet, ClassAndFieldLess,
                 STLAllocator<std::pair<const ClassAndField, FieldRenameSet>, kMemSerialization>> FieldRenameTable;

FieldRenameTable* s_FieldRenames = nullptr;

void CreateFieldRenames()
{
    // Both start-up and registration call this, so an existing table must be kept or its entries
    // would be lost.
    if (s_FieldRenames == nullptr)
        s_FieldRenames = KYREL_NEW(FieldRenameTable, kMemSerialization)();
}

void DestroyFieldRenames()
{
    KYREL_DELETE(s_FieldRenames, kMemSerialization);
}

InitCleanupToken s_FieldRenamesToken(CreateFieldRenames, DestroyFieldRenames);
}

void RegisterFieldRename(const char* className, const char* oldName, const char* newName)
{
    if (className == nullptr || oldName == nullptr || newName == nullptr)
        return;
    // Class-init callbacks run after start-up; creating the table here as well keeps a
    // registration made earlier from being lost.
    CreateFieldRenames();
    (*s_FieldRenames)[ClassAndField(className, newName)].insert(oldName);
}

const FieldRenameSet* GetFieldRenames(const char* className, const char* newName)
{
    if (s_FieldRenames == nullptr || className == nullptr || newName == nullptr)
        return nullptr;
    // Unlike the indexing used for registration, find adds no empty entry for an unknown field.
    // The returned set lives inside the table, so it shows later registrations and ends with the
    // table.
    FieldRenameTable::const_iterator found = s_FieldRenames->find(ClassAndField(className, newName));
    return found != s_FieldRenames->end() ? &found->second : nullptr;
}
