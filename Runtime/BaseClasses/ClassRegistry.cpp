/*
 * Holds what the engine knows about each class, keyed by class ID, and answers lookups by ID, name
 * or ancestry. Callbacks are collected first; BuildClassTables then runs the register callbacks,
 * whose records land in an ordered map, a direct array and a name map, and flattens the base
 * chains into a bit matrix. CreateClassRegistryTables has to come before any record is added, and
 * ancestry tests answer false until the matrix is published. All state is file-level and takes no
 * lock here.
 */
#include "Runtime/BaseClasses/ClassRegistry.h"
#include <cstring>
#include <map>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
struct ClassCallbacks
{
    ClassCallbackFunction registerClass;
    ClassCallbackFunction init;
    ClassCallbackFunction graphicsInit;
    ClassCallbackFunction cleanup;
};

// Orders names by their text. With plain pointer ordering, a lookup through the caller's own
// buffer would miss a name stored at another address.
struct CStringLess
{
    bool operator()(const char* a, const char* b) const { return strcmp(a, b) < 0; }
};

typedef std::map<int, ClassRecord, std::less<int>, STLAllocator<std::pair<const int, ClassRecord>, kMemBaseObject>> ClassRecordMap;
// Keys point at the names held by the records, which never move or change.
typedef std::map<const char*, int, CStringLess, STLAllocator<std::pair<const char* const, int>, kMemBaseObject>> ClassNameMap;
typedef std::vector<ClassCallbacks, STLAllocator<ClassCallbacks, kMemBaseObject>> ClassCallbackTable;

enum
{
    kDerivationBits = kClassIdCount * kClassIdCount,
    // Rounded up to whole words: 236 * 236 = 55696 bits fill 870.25 words, hence 871.
    kDerivationWords = (kDerivationBits + 63) / 64, // 871
    kRegisteredWords = (kClassIdCount + 63) / 64,
};

ClassRecordMap* s_Records = nullptr;
// The records by class ID, for the lookup of every object creation (the map's nodes never
// move); null where no class is registered.
const ClassRecord* s_RecordById[kClassIdCount] = {};
ClassNameMap* s_Names = nullptr;
// Indexed by class ID and only as long as the highest ID set so far; gaps hold four nulls.
ClassCallbackTable* s_Callbacks = nullptr;
uint64_t* s_DerivationMatrix = nullptr;
uint64_t* s_RegisteredSet = nullptr;

// The one empty name answered for every unregistered class.
static const EngineString s_EmptyName;

bool IsValidClassId(int classID)
{
    return classID >= 0 && classID < kClassIdCount;
}

void ReportClassIdOutOfRange(int classID)
{
    ErrorString(FormatString("ClassID: %d is outside the range of class identifiers (0 to %d)", classID, kClassIdCount - 1));
}

void SetBit(uint64_t* bits, unsigned index)
{
    // The upper part of the index picks the word and the low six bits the position: index 237 is
    // word 3, bit 45. The one is widened first because shifting an int that far is undefined.
    bits[index >> 6] |= uint64_t(1) << (index & 63);
}

uint64_t* AllocateClearedBits(int words)
{
    uint64_t* bits = static_cast<uint64_t*>(KYREL_MALLOC(kMemBaseObject, sizeof(uint64_t) * words));
    memset(bits, 0, sizeof(uint64_t) * words);
    return bits;
}

void RunCallbacksOfKind(ClassCallbackFunction ClassCallbacks::*kind)
{
    // Indexed and re-read every step: a callback may register further classes.
    for (size_t i = 0; s_Callbacks != nullptr && i < s_Callbacks->size(); ++i)
    {
        // Copied out before the call, since a callback that registers a class can grow the vector
        // and move its entries.
        ClassCallbackFunction callback = (*s_Callbacks)[i].*kind;
        if (callback != nullptr)
            callback();
    }
}
} // namespace

namespace ClassRegistryDetail
{
const uint64_t* derivationMatrix = nullptr;
}

void CreateClassRegistryTables()
{
    if (s_Records == nullptr)
        s_Records = KYREL_NEW(ClassRecordMap, kMemBaseObject)();
    if (s_Names == nullptr)
        s_Names = KYREL_NEW(ClassNameMap, kMemBaseObject)();
}

void DestroyClassRegistryTables()
{
    KYREL_DELETE(s_Records, kMemBaseObject);
    // These pointers lead into the map nodes just deleted; once cleared, ClassRecordForId answers
    // null.
    memset(s_RecordById, 0, sizeof(s_RecordById));
    KYREL_DELETE(s_Names, kMemBaseObject);
    // Withdrawn before the matrix is freed, so that IsDerivedFrom answers false instead of reading
    // released memory.
    ClassRegistryDetail::derivationMatrix = nullptr;
    KYREL_FREE(kMemBaseObject, s_DerivationMatrix);
    s_DerivationMatrix = nullptr;
    KYREL_FREE(kMemBaseObject, s_RegisteredSet);
    s_RegisteredSet = nullptr;
}

void SetClassCallbacks(int classID, ClassCallbackFunction registerClass, ClassCallbackFunction init,
                       ClassCallbackFunction graphicsInit, ClassCallbackFunction cleanup)
{
    if (!IsValidClassId(classID))
    {
        ReportClassIdOutOfRange(classID);
        return;
    }
    if (s_Callbacks == nullptr)
        s_Callbacks = KYREL_NEW(ClassCallbackTable, kMemBaseObject)();
    // Setting class 4 first makes five entries, with 0 to 3 empty. The reference below is taken
    // after this step because resizing may move the entries.
    if (s_Callbacks->size() <= size_t(classID))
        s_Callbacks->resize(size_t(classID) + 1, ClassCallbacks{nullptr, nullptr, nullptr, nullptr});

    ClassCallbacks& entry = (*s_Callbacks)[classID];
    // An entry whose four callbacks are all null counts as free, so replacing one is not reported.
    if (entry.registerClass != nullptr || entry.init != nullptr || entry.graphicsInit != nullptr || entry.cleanup != nullptr)
        ErrorString(FormatString("ClassID: %d is already registered. ClassID's have to be unique", classID));

    entry.registerClass = registerClass;
    entry.init = init;
    entry.graphicsInit = graphicsInit;
    entry.cleanup = cleanup;
}

ClassCallbackFunction GetClassRegisterCallback(int classID)
{
    if (s_Callbacks == nullptr || !IsValidClassId(classID) || size_t(classID) >= s_Callbacks->size())
        return nullptr;
    return (*s_Callbacks)[classID].registerClass;
}

// Filled by static initialisers, so it exists before any of them runs and is never freed.
static ClassCallbackFunction* GetBuiltClassTable()
{
    static ClassCallbackFunction table[kClassIdCount] = {};
    return table;
}

bool SetBuiltClassCallbacks(int classID, ClassCallbackFunction registerClassCallbacks)
{
    // Out of range stores nothing and logs nothing, unlike SetClassCallbacks.
    if (!IsValidClassId(classID))
        return false;
    GetBuiltClassTable()[classID] = registerClassCallbacks;
    return true;
}

ClassCallbackFunction GetBuiltClassCallbacks(int classID)
{
    return IsValidClassId(classID) ? GetBuiltClassTable()[classID] : nullptr;
}

void AddClassRecord(int classID, int baseClassID, const char* name, int instanceSize,
                    ObjectFactoryFunction factory, bool isAbstract)
{
    if (!IsValidClassId(classID))
    {
        ReportClassIdOutOfRange(classID);
        return;
    }
    if (s_Records == nullptr || s_Names == nullptr)
    {
        ErrorString(FormatString("ClassID: %d cannot be registered before the class registry exists", classID));
        return;
    }
    // Repeats are normal: a derived class may have registered its base early, before the base's
    // own callback is reached. The first record wins.
    if (s_Records->find(classID) != s_Records->end())
        return;

    ClassRecord& record = (*s_Records)[classID];
    // Resolved once and never relinked, so the base must be registered first. This class is not in
    // the array yet, so naming itself as base gives null and the chain cannot loop.
    record.base = ClassRecordForId(baseClassID);
    record.factory = factory;
    record.classID = classID;
    // Must be set before the name map takes its text as a key. If two classes share a name, the
    // later one's ID is answered.
    record.name = name != nullptr ? name : "";
    record.instanceSize = instanceSize;
    record.isAbstract = isAbstract;
    (*s_Names)[record.name.c_str()] = classID;
    s_RecordById[classID] = &record;
}

void RegisterClassAfterBase(int classID, int baseClassID, ClassCallbackFunction registerBase, const char* name,
                            int instanceSize, ObjectFactoryFunction factory, bool isAbstract)
{
    // For class 10 with base 50, the ascending run reaches 10 first, so 50 is registered from
    // here; its own turn later changes nothing.
    if (baseClassID >= 0 && registerBase != nullptr && ClassRecordForId(baseClassID) == nullptr)
        registerBase();
    AddClassRecord(classID, baseClassID, name, instanceSize, factory, isAbstract);
}

void BuildClassTables()
{
    // Has to finish first, as the matrix is derived from the records these callbacks add.
    RunCallbacksOfKind(&ClassCallbacks::registerClass);

    if (s_DerivationMatrix == nullptr)
        s_DerivationMatrix = AllocateClearedBits(kDerivationWords);
    else
        memset(s_DerivationMatrix, 0, sizeof(uint64_t) * kDerivationWords);
    if (s_RegisteredSet == nullptr)
        s_RegisteredSet = AllocateClearedBits(kRegisteredWords);
    else
        memset(s_RegisteredSet, 0, sizeof(uint64_t) * kRegisteredWords);

    if (s_Records != nullptr)
    {
        // Each class derives from itself and from every record on its chain of bases.
        for (const auto& entry : *s_Records)
        {
            // With 10 deriving from 4 and 4 from 1, row 10 starts at bit 2360 and gets bits 2370,
            // 2364 and 2361.
            const int derived = entry.first;
            SetBit(s_RegisteredSet, unsigned(derived));
            for (const ClassRecord* ancestor = &entry.second; ancestor != nullptr; ancestor = ancestor->base)
                SetBit(s_DerivationMatrix, unsigned(derived * kClassIdCount + ancestor->classID));
        }
    }
    ClassRegistryDetail::derivationMatrix = s_DerivationMatrix;
}

void RunClassInitCallbacks()
{
    RunCallbacksOfKind(&ClassCallbacks::init);
}

void RunClassGraphicsInitCallbacks()
{
    RunCallbacksOfKind(&ClassCallbacks::graphicsInit);
}

void RunClassCleanupCallbacks()
{
    RunCallbacksOfKind(&ClassCallbacks::cleanup);
    KYREL_DELETE(s_Callbacks, kMemBaseObject);
}

const ClassRecord* ClassRecordForId(int classID)
{
    return IsValidClassId(classID) ? s_RecordById[classID] : nullptr;
}

// The reference points into the record and holds until DestroyClassRegistryTables.
const EngineString& ClassNameForId(int classID)
{
    const ClassRecord* record = ClassRecordForId(classID);
    return record != nullptr ? record->name : s_EmptyName;
}

int ClassIdForName(const char* name)
{
    if (name == nullptr || s_Names == nullptr)
        return -1;
    ClassNameMap::const_iterator it = s_Names->find(name);
    return it != s_Names->end() ? it->second : -1;
}

int ClassIdForName(const EngineString& name)
{
    return ClassIdForName(name.c_str());
}

const EngineString& ClassNameOfObject(const Object* object)
{
    if (object == nullptr)
        return s_EmptyName;
    return ClassNameForId(object->GetCachedClassID());
}

int GetSuperClassId(int classID)
{
    const ClassRecord* record = ClassRecordForId(classID);
    // Since 0 is itself within the valid range, the result alone cannot tell a base with ID 0 from
    // no base.
    if (record == nullptr || record->base == nullptr)
        return 0;
    return record->base->classID;
}

void CollectDerivedClasses(int baseClassID, std::vector<int>* out, bool excludeAbstract)
{
    if (out == nullptr || s_Records == nullptr)
        return;
    for (const auto& entry : *s_Records)
    {
        // Reads the matrix, so records added since the last BuildClassTables are left out.
        if (!IsDerivedFrom(entry.first, baseClassID))
            continue;
        if (excludeAbstract && entry.second.isAbstract)
            continue;
        out->push_back(entry.first);
    }
}
