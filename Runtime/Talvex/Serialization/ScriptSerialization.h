#pragma once
// Script field serialization: the serialized fields of a script object (a script component's or
// scriptable object's managed instance, and the serializable classes and structs nested in it)
// are moved by a flat command program per script class and transfer backend, built once on
// first use and kept on the class's TalvexScriptCache. A transfer just runs the program: one
// pass over equal-size command records, no reflection.
//
// The program of a class: [OnBeforeSerialize] [fields of the base-most script class] ...
// [fields of the class itself] [OnAfterDeserialize]. A nested class or an array of nested
// classes is a group header followed by its group's commands, flattened into the same list.
#include <cstdint>
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Talvex/ScriptingTypes.h"

struct TalvexScriptCache;
struct CommonScriptingClasses;
class BinaryWriteTransfer;
class BinaryReadTransfer;
class RemapReferencesTransfer;
class TypeTreeBuilder;

// Names a backend's program. The high byte is the reference-only flag: the remap program keeps
// only the commands of fields that can hold engine-object references.
typedef uint16_t TransferBackendKey;
enum : TransferBackendKey
{
    kTransferBackendRead = 1,
    kTransferBackendWrite = 3,
    kTransferBackendTypeTree = 6,
    kTransferBackendRemap = 263,
};
inline bool IsReferenceOnlyKey(TransferBackendKey key)
{
    return (key >> 8) != 0;
}

struct ScriptFieldInfo;
struct ScriptTransferContext;
typedef void (*ScriptCommandFunction)(const ScriptFieldInfo& data, ScriptTransferContext& context);

// The data of every command. Field commands fill the field part; group headers add the group
// size; array commands the element command; callback commands only the method and flags.
struct ScriptFieldInfo
{
    ScriptingFieldPtr field;
    const char* name;
    const char* className;
    ScriptingClassPtr klass;
    int32_t typeCode;
    int32_t offset;            // from the object's start, header included
    uint32_t metaFlags;        // 0x800, plus 0x100 for a boolean value
    ScriptingClassPtr valueClass;
    int32_t valueTypeCode;
    const char* elementClassName;
    ScriptCommandFunction elementCommand;
    uint32_t groupSize;
    // The fewest stream bytes one element of an array takes: a count read from a file is
    // checked against it before anything is allocated.
    uint32_t elementStreamBytes;
    // The fewest stream bytes the whole command takes (a group header: its group's).
    uint32_t commandStreamBytes;
    uint8_t kind;              // ScriptValueKind of the value (or element)
    // Write and read programs: a run of 4- and 8-byte values lying back to back in memory
    // moves as one block of this many bytes from the first field's offset.
    uint32_t blockBytes;
    // Bit i set: a field of the block starts at byte 4 * i (a block holds at most 64 words'
    // worth of field starts), so a short stream keeps the fields lying wholly inside it.
    uint64_t blockFieldStarts;
    // Array path: the field holds a generic list, whose backing array lies at this offset.
    uint8_t isList;
    int32_t listItemsOffset;
    // Callback commands.
    ScriptingMethod callback;
    uint8_t isBefore;
    uint8_t isAfter;
};

struct ScriptSerializationCommand
{
    ScriptCommandFunction function;
    ScriptFieldInfo data;
};

struct ScriptSerializationCommandList
{
    DynamicArray<ScriptSerializationCommand> commands;
    // Set once the depth-limit error was reported during this build of a class's lists.
    uint8_t depthLimitReported = 0;
    // While building: the index of the last command when it is a block a following field may
    // join, else -1.
    int32_t blockTail = -1;
};

// Where a run stands. The runner moves next on before calling a command, so a group header
// takes its group by moving next on over it.
struct ScriptCommandCursor
{
    const ScriptSerializationCommand* first;
    const ScriptSerializationCommand* next;
    const ScriptSerializationCommand* end;
    uint32_t remaining;
    uint32_t total;
};

// An array or list field while one command runs: the managed array (a list's backing array)
// and the element count (a list's size); count -1 when there is no array.
struct ScriptArrayView
{
    ScriptingArrayPtr array;
    int32_t count;
};

struct ScriptTransferContext
{
    // 1: data is a whole managed object, so field offsets apply as they are; 0: data is a
    // value type's raw data, so offsets are reduced by the object header.
    uint8_t isObject;
    uint8_t* data;             // null when there is no instance (some type-tree paths)
    ScriptingClassPtr klass;
    ScriptCommandCursor* cursor;
    void* transfer;
    ScriptArrayView* view;     // element commands only
};

// The four programs of a class, in the order read, write, type tree, remap.
struct ScriptSerializationCommandCache
{
    enum { kMaxEntries = 7 };
    struct Entry
    {
        TransferBackendKey key;
        ScriptSerializationCommandList* list;
    };
    int32_t reserved;
    int32_t count;
    Entry entries[kMaxEntries];
};

// What the field selection reads of one declared field.
struct ScriptFieldCandidate
{
    ScriptingFieldPtr field;
    ScriptingClassPtr klass;        // class of the field's type (an array class for arrays)
    ScriptingTypePtr type;
    int32_t typeCode;
    uint32_t attributes;
    const char* name;
    TransferBackendKey key;
    uint32_t metaFlags;
    int32_t depth;
    const CommonScriptingClasses* common;
    // Array path only.
    ScriptingClassPtr elementClass;
    int32_t elementTypeCode;
};

// Whether a declared field takes part; sets the candidate's meta flags. At the depth limit it
// reports one error per build (the list's flag).
bool ShouldSerializeScriptField(ScriptSerializationCommandList& list, ScriptingClassPtr scannedClass, int depth,
                                ScriptFieldCandidate& candidate, const CommonScriptingClasses& common);
// A one-dimensional zero-based array class, or the core library's generic list.
bool IsScriptArrayOrList(ScriptingClassPtr klass);
// Serializable, concrete, not an interface, and from one of the scripting manager's assemblies.
bool IsSerializableScriptClass(ScriptingClassPtr klass);

// The class's program for the key, building the four programs on first use; null without a
// cache. reported carries the depth-limit flag in and out.
const ScriptSerializationCommandList* GetScriptSerializationCommands(TalvexScriptCache* cache, TransferBackendKey key,
                                                                     uint8_t& reported);

// The entries the behaviour's transfers call after their own fields, with a managed object.
// Without a cache a temporary program is built for the call.
void TransferScriptFieldsWrite(BinaryWriteTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                               TalvexScriptCache* cache);
void TransferScriptFieldsRead(BinaryReadTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                              TalvexScriptCache* cache);
void TransferScriptFieldsRemap(RemapReferencesTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                               TalvexScriptCache* cache);
void TransferScriptFieldsTypeTree(TypeTreeBuilder& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                                  TalvexScriptCache* cache);

// The entry of the backend, for transfer templates.
inline void TransferScriptFields(BinaryWriteTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, TalvexScriptCache* cache)
{
    TransferScriptFieldsWrite(transfer, object, klass, cache);
}
inline void TransferScriptFields(BinaryReadTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, TalvexScriptCache* cache)
{
    TransferScriptFieldsRead(transfer, object, klass, cache);
}
inline void TransferScriptFields(RemapReferencesTransfer& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass,
                                 TalvexScriptCache* cache)
{
    TransferScriptFieldsRemap(transfer, object, klass, cache);
}
inline void TransferScriptFields(TypeTreeBuilder& transfer, ScriptingObjectPtr object, ScriptingClassPtr klass, TalvexScriptCache* cache)
{
    TransferScriptFieldsTypeTree(transfer, object, klass, cache);
}

// Runs a program (or the group under a cursor) over one object.
void RunScriptSerializationCommands(const ScriptSerializationCommandList& list, void* transfer, ScriptTransferContext& context);
void RunScriptSerializationGroup(ScriptCommandCursor& cursor, ScriptTransferContext& context);

// Frees a cache and its lists (the TalvexScriptCache's deleter).
void FreeScriptSerializationCommandCache(void* cache);
