#pragma once
// The handles the script bridge passes around: managed classes, types, fields, methods,
// objects, strings and arrays of the managed runtime. Null means none.
#include <cstdint>
#include "Runtime/BaseClasses/ScriptBridgeHooks.h"

struct TalvexImage;
struct TalvexType;
struct TalvexField;
struct TalvexMethod;
struct TalvexString;
struct TalvexArray;

typedef TalvexImage* ScriptingImagePtr;
typedef const TalvexType* ScriptingTypePtr;
typedef TalvexField* ScriptingFieldPtr;
typedef TalvexString* ScriptingStringPtr;
typedef TalvexArray* ScriptingArrayPtr;
typedef uint32_t TalvexGCHandle;

// A method: the runtime's method record and a flag byte that this runtime leaves 0. Callers
// test only the method pointer.
struct ScriptingMethod
{
    const TalvexMethod* method;
    uint8_t flags;

    bool IsNull() const { return method == nullptr; }
    bool operator==(const ScriptingMethod& other) const { return method == other.method; }
};

// The one null method every failed lookup returns a copy of.
extern const ScriptingMethod kNullScriptingMethod;
