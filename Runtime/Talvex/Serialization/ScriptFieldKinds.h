#pragma once
// The kinds of script field values the serializer moves, how a field's (or element's) class is
// classified into one, and the managed-side helpers every backend shares: field addresses,
// nested objects, arrays and lists, strings, and the native values behind the engine classes
// that wrap one (AnimationCurve, Gradient, RectOffset, GUIStyle).
#include <cstdint>
#include <string>
#include "Runtime/Memory/STLAllocator.h"
#include "Runtime/Talvex/ScriptingTypes.h"
#include "Runtime/Talvex/Serialization/ScriptSerialization.h"

enum ScriptValueKind : uint8_t
{
    kScriptKindBool,
    kScriptKindSByte,
    kScriptKindByte,
    kScriptKindInt16,
    kScriptKindUInt16,
    kScriptKindInt32,
    kScriptKindUInt32,
    kScriptKindInt64,
    kScriptKindUInt64,
    kScriptKindFloat,
    kScriptKindDouble,
    kScriptKindString,
    kScriptKindVector2,
    kScriptKindVector3,
    kScriptKindVector4,
    kScriptKindRect,
    kScriptKindQuaternion,
    kScriptKindMatrix4x4,
    kScriptKindBounds,
    kScriptKindColor,
    kScriptKindColor32,
    kScriptKindLayerMask,
    kScriptKindAnimationCurve,
    kScriptKindGradient,
    kScriptKindRectOffset,
    kScriptKindGUIStyle,
    kScriptKindObjectReference,
    kScriptKindCount,
    kScriptKindNone = 0xff,
};

struct ScriptKindInfo
{
    const char* typeName;      // type-tree type name (references build theirs)
    uint8_t managedSize;       // bytes of one value in managed memory; 0 for reference kinds
    uint8_t bitCopy;           // managed and stream bytes are the same
    uint8_t holdsReferences;
    uint16_t minimumStreamBytes;
};
const ScriptKindInfo& GetScriptKindInfo(int kind);

// The kind of a value of the class (type code: that of the class's type), kScriptKindNone when
// no kind handles it. An enum over a type other than Int32 or Byte reports the unsupported-enum
// error for the field and gives none.
ScriptValueKind ClassifyScriptValue(ScriptingClassPtr klass, int typeCode, const CommonScriptingClasses& common,
                                    ScriptingFieldPtr field);

// The type code of a class's own (by-value) type.
int GetScriptingClassTypeCode(ScriptingClassPtr klass);
// The element class of an array class; the class itself otherwise.
ScriptingClassPtr GetScriptingTypeClassOrElementClass(ScriptingClassPtr klass);

// "PPtr<$" + simple class name + ">", any length.
std::string ScriptObjectReferenceTypeName(ScriptingClassPtr klass);

// ---- Managed memory ---------------------------------------------------------------------------
enum { kScriptObjectHeaderSize = 2 * sizeof(void*) };

inline uint8_t* ScriptFieldAddress(const ScriptFieldInfo& info, const ScriptTransferContext& context)
{
    return context.data + info.offset - (context.isObject ? 0 : int(kScriptObjectHeaderSize));
}
inline ScriptingObjectPtr LoadScriptReference(const void* address)
{
    return *static_cast<ScriptingObjectPtr const*>(address);
}
inline void StoreScriptReference(void* address, ScriptingObjectPtr object)
{
    *static_cast<ScriptingObjectPtr*>(address) = object;
}

// A new instance of the class with its parameterless constructor run (exceptions logged).
ScriptingObjectPtr NewScriptObjectConstructed(ScriptingClassPtr klass);

// The object in a class-typed field: a null field gets a new constructed instance, stored when
// store is set. Without data: null.
ScriptingObjectPtr GetScriptFieldValueObject(const ScriptFieldInfo& info, const ScriptTransferContext& context, bool store);

// The object the reference resolves to when its class derives from the expected class; null
// otherwise, so compiled code never reads an object of the wrong type from a typed field.
ScriptingObjectPtr ScriptReferenceOfClass(int instanceID, ScriptingClassPtr expected, int transferFlags);

// An array or list field of one object.
struct ScriptArrayFieldAccess
{
    ScriptingFieldPtr arrayField;
    int32_t arrayOffset;       // of the array field, in its owner
    ScriptingObjectPtr owner;  // the list object for a list (null: none)
    uint8_t* ownerData;        // where the array field lives (owner context)
    uint8_t ownerIsObject;
    ScriptingClassPtr elementClass;
    uint8_t isArray;
    uint8_t* listFieldAddress; // the script field holding the list (lists only)

    // Sets up over the field; without data only the element class is learned.
    void Setup(const ScriptFieldInfo& info, const ScriptTransferContext& context);
    ScriptArrayView Get() const;
    void Set(const ScriptArrayView& view) const;
};
ScriptingClassPtr GetScriptArrayFieldElementClass(ScriptingClassPtr fieldClass);

// The view's array made of exactly count elements of the element class, unless it holds count.
void ResizeScriptArrayView(ScriptArrayView& view, ScriptingClassPtr elementClass, int count);
// A new managed array of the element class.
ScriptingArrayPtr NewScriptArray(ScriptingClassPtr elementClass, int count);

// Whether the managed string holds exactly this (ASCII) text.
bool ScriptStringEqualsUtf8(ScriptingStringPtr string, const char* text, size_t length);
// UTF-8 up to the first NUL byte; null or empty clears the text.
void ScriptStringToEngineString(ScriptingStringPtr string, TempString& text);

// The native value behind a special-class object (null when the object has none).
void* GetScriptNativePointer(ScriptingObjectPtr object);
// The object to copy into: the existing one, or a new constructed instance of the class.
ScriptingObjectPtr GetOrCreateSpecialObject(ScriptingObjectPtr existing, ScriptingClassPtr klass);
// Runs the style's InternalOnAfterDeserialize when the GUIStyle class has one.
void CallGUIStyleInternalOnAfterDeserialize(ScriptingObjectPtr style);
