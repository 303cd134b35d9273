/*
 * Sorts managed field and element classes into serializer value kinds and gives transfer code the
 * means to read and write such values in managed memory. Classification compares a type code
 * first, then known engine classes, enums and object references; the resulting kind indexes a
 * constant table of stream names and sizes. Array and list fields share one accessor: Setup must
 * run first, Get yields a view, ResizeScriptArrayView may replace its array, and only Set puts the
 * view back into the field. The remaining helpers construct missing objects, filter resolved
 * references by class, convert strings and reach native values behind wrapper objects.
 */
#include "Runtime/Talvex/Serialization/ScriptFieldKinds.h"
#include <cstring>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Talvex/MethodSearchFlags.h"
#include "Runtime/Talvex/ScriptingInvocation.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "talvex/TalvexMetadata.h"
#include "talvex/TalvexRuntime.h"

namespace
{
// Type-tree name, managed size, bit copy, holds references, fewest stream bytes of one element.
const ScriptKindInfo kScriptKindInfos[kScriptKindCount] = {
    {"UInt8", 1, 1, 0, 1},           // Bool
    {"SInt8", 1, 1, 0, 1},           // SByte
    {"UInt8", 1, 1, 0, 1},           // Byte
    {"SInt16", 2, 1, 0, 2},          // Int16
    {"UInt16", 2, 1, 0, 2},          // UInt16 (and Char)
    {"int", 4, 1, 0, 4},             // Int32
    {"unsigned int", 4, 1, 0, 4},    // UInt32
    {"SInt64", 8, 1, 0, 8},          // Int64
    {"UInt64", 8, 1, 0, 8},          // UInt64
    {"float", 4, 1, 0, 4},           // Float
    {"double", 8, 1, 0, 8},          // Double
    {"string", 0, 0, 0, 4},          // String
    {"Vector2f", 8, 1, 0, 8},        // Vector2
    {"Vector3f", 12, 1, 0, 12},      // Vector3
    {"Vector4f", 16, 1, 0, 16},      // Vector4
    {"Rectf", 16, 1, 0, 16},         // Rect
    {"Quaternionf", 16, 1, 0, 16},   // Quaternion
    {"Matrix4x4f", 64, 1, 0, 64},    // Matrix4x4 (transposed in the stream)
    {"AABB", 24, 1, 0, 24},          // Bounds
    {"ColorRGBA", 16, 1, 0, 16},     // Color
    {"ColorRGBA", 4, 1, 0, 4},       // Color32
    {"BitField", 4, 1, 0, 4},        // LayerMask
    {"AnimationCurve", 0, 0, 0, 12}, // count, two wrap modes
    {"GradientNEW", 0, 0, 0, 68},
    {"RectOffset", 0, 0, 0, 16},
    {"GUIStyle", 0, 0, 1, 268},      // name count, eight states, four offsets, font
    {"PPtr", 0, 0, 1, 8},            // ObjectReference
};
} // namespace

const ScriptKindInfo& GetScriptKindInfo(int kind)
{
    // The kind is used as a bare index with no range check, so kScriptKindNone (0xff) must be
    // filtered out before the call. Rows must stay in the order of ScriptValueKind.
    return kScriptKindInfos[kind];
}

int GetScriptingClassTypeCode(ScriptingClassPtr klass)
{
    return klass != nullptr ? GetScriptingTypeCode(GetScriptingClassType(klass)) : 0;
}

ScriptingClassPtr GetScriptingTypeClassOrElementClass(ScriptingClassPtr klass)
{
    return klass != nullptr ? TalvexClassGetElementClass(klass) : nullptr;
}

// The checks run from cheapest and most exact to broadest, and the first match wins. Primitive and
// string codes are settled before the class is looked at, so those work even with a null class.
ScriptValueKind ClassifyScriptValue(ScriptingClassPtr klass, int typeCode, const CommonScriptingClasses& common,
                                    ScriptingFieldPtr field)
{
    switch (typeCode)
    {
    case kTalvexTypeBoolean: return kScriptKindBool;
    // Char shares the UInt16 kind: both are two bytes wide and are written under the same stream
    // type name.
    case kTalvexTypeChar: return kScriptKindUInt16;
    case kTalvexTypeI1: return kScriptKindSByte;
    case kTalvexTypeU1: return kScriptKindByte;
    case kTalvexTypeI2: return kScriptKindInt16;
    case kTalvexTypeU2: return kScriptKindUInt16;
    case kTalvexTypeI4: return kScriptKindInt32;
    case kTalvexTypeU4: return kScriptKindUInt32;
    case kTalvexTypeI8: return kScriptKindInt64;
    case kTalvexTypeU8: return kScriptKindUInt64;
    case kTalvexTypeR4: return kScriptKindFloat;
    case kTalvexTypeR8: return kScriptKindDouble;
    case kTalvexTypeString: return kScriptKindString;
    default: break;
    }
    if (klass == nullptr)
        return kScriptKindNone;
    struct ClassKind
    {
        ScriptingClassPtr klass;
        ScriptValueKind kind;
    };
    const ClassKind valueKinds[] = {
        {common.vector3, kScriptKindVector3}, {common.vector2, kScriptKindVector2},
        {common.vector4, kScriptKindVector4}, {common.rect, kScriptKindRect},
        {common.quaternion, kScriptKindQuaternion}, {common.matrix4x4, kScriptKindMatrix4x4},
        {common.bounds, kScriptKindBounds}, {common.color, kScriptKindColor},
        {common.color32, kScriptKindColor32}, {common.layerMask, kScriptKindLayerMask},
    };
    for (const ClassKind& entry : valueKinds)
    {
        if (entry.klass != nullptr && entry.klass == klass)
            return entry.kind;
    }
    if (IsScriptingClassEnum(klass))
    {
        // For an enum the element class is its underlying integer type. An enum over byte gives U1
        // and moves as one byte; one over long matches neither test, so it is logged and left out.
        const int underlying = GetScriptingClassTypeCode(TalvexClassGetElementClass(klass));
        if (underlying == kTalvexTypeI4)
            return kScriptKindInt32;
        if (underlying == kTalvexTypeU1)
            return kScriptKindByte;
        ErrorString(UnsupportedEnumFieldMessage(field));
        return kScriptKindNone;
    }
    const ClassKind specialKinds[] = {
        {common.animationCurve, kScriptKindAnimationCurve}, {common.gradient, kScriptKindGradient},
        {common.rectOffset, kScriptKindRectOffset}, {common.guiStyle, kScriptKindGUIStyle},
    };
    for (const ClassKind& entry : specialKinds)
    {
        if (entry.klass != nullptr && entry.klass == klass)
            return entry.kind;
    }
    // The engine object class itself passes too, since the subclass test accepts equality. The
    // exact matches come earlier, so this broad test sees only what they left.
    if (typeCode == kTalvexTypeClass && common.engineObject != nullptr && IsScriptingClassSubclassOf(klass, common.engineObject))
        return kScriptKindObjectReference;
    return kScriptKindNone;
}

std::string ScriptObjectReferenceTypeName(ScriptingClassPtr klass)
{
    // A class Light gives "PPtr<$Light>". The namespace is not part of the name, so equally named
    // classes in two namespaces yield the same text.
    std::string name = "PPtr<$";
    name += GetScriptingClassName(klass);
    name += '>';
    return name;
}

ScriptingObjectPtr NewScriptObjectConstructed(ScriptingClassPtr klass)
{
    // Creation alone runs no constructor, hence the second step. If the runtime refuses the
    // object, that step does nothing and null is returned; if the constructor throws, the object
    // is still returned.
    ScriptingObjectPtr object = CreateScriptingObject(klass);
    RunDefaultConstructorLogged(object);
    return object;
}

ScriptingObjectPtr GetScriptFieldValueObject(const ScriptFieldInfo& info, const ScriptTransferContext& context, bool store)
{
    if (context.data == nullptr)
        return nullptr;
    uint8_t* address = ScriptFieldAddress(info, context);
    ScriptingObjectPtr object = LoadScriptReference(address);
    if (object == nullptr)
    {
        // With store clear the field stays null and the new instance serves this call alone, so a
        // later call builds another one.
        object = NewScriptObjectConstructed(info.klass);
        if (store)
            StoreScriptReference(address, object);
    }
    return object;
}

ScriptingObjectPtr ScriptReferenceOfClass(int instanceID, ScriptingClassPtr expected, int transferFlags)
{
    // The look-up ignores the class passed to it, so the check below is what enforces the field's
    // type. A null expected class skips that check.
    ScriptingObjectPtr object = InstanceIdToScriptingObject(instanceID, expected, transferFlags);
    if (object != nullptr && expected != nullptr && !IsScriptingClassSubclassOf(GetScriptingObjectClass(object), expected))
        return nullptr;
    return object;
}

ScriptingClassPtr GetScriptArrayFieldElementClass(ScriptingClassPtr fieldClass)
{
    if (IsScriptingGenericListClass(fieldClass))
    {
        ScriptingFieldPtr items = GetScriptingListItemsField(fieldClass);
        // The list's backing field has an array type, so one more step reaches the element: a list
        // of int has an int[] field, which gives int.
        return items != nullptr ? GetScriptingTypeClassOrElementClass(GetScriptingClassFromType(GetScriptingFieldType(items))) : nullptr;
    }
    return GetScriptingTypeClassOrElementClass(fieldClass);
}

void ScriptArrayFieldAccess::Setup(const ScriptFieldInfo& info, const ScriptTransferContext& context)
{
    // The element class and the list's layout were found when the command was made.
    isArray = info.isList ? 0 : 1;
    elementClass = info.valueClass;
    owner = nullptr;
    ownerData = nullptr;
    // A list's backing array lives in the list object itself, so its offset counts from the object
    // start and no header is taken off. The array branch below replaces this with the context's
    // own setting.
    ownerIsObject = 1;
    listFieldAddress = nullptr;
    if (isArray)
    {
        arrayField = info.field;
        arrayOffset = info.offset;
        ownerData = context.data;
        ownerIsObject = context.isObject;
        return;
    }
    arrayField = nullptr;
    arrayOffset = info.listItemsOffset;
    if (context.data == nullptr)
        return;
    // A null list field is read through a new list, stored only when the array is set.
    listFieldAddress = ScriptFieldAddress(info, context);
    owner = LoadScriptReference(listFieldAddress);
    if (owner == nullptr)
        owner = NewScriptObjectConstructed(info.klass);
    // If the list could not be created, ownerData stays null, and Get then reports a null array
    // while Set does nothing.
    ownerData = reinterpret_cast<uint8_t*>(owner);
}

ScriptArrayView ScriptArrayFieldAccess::Get() const
{
    if (ownerData == nullptr)
        return ScriptArrayView{nullptr, -1};
    // Offsets include the object header, but data of an embedded struct starts at its first field.
    // With 8-byte pointers the header is 16 bytes, so a field at offset 24 lies 8 bytes into such
    // data.
    const uint8_t* address = ownerData + arrayOffset - (ownerIsObject ? 0 : int(kScriptObjectHeaderSize));
    ScriptingArrayPtr array = reinterpret_cast<ScriptingArrayPtr>(LoadScriptReference(address));
    // A count of -1 marks a null array and keeps it distinct from an empty one, whose count is 0.
    if (array == nullptr)
        return ScriptArrayView{nullptr, -1};
    if (isArray)
        return ScriptArrayView{array, GetScriptingArrayLength(array)};
    // The list's size follows its backing-array reference.
    int32_t size;
    memcpy(&size, address + sizeof(void*), sizeof(size));
    // This count is the number of items in use; the backing array may be longer, so its own length
    // must not be taken for the list's size.
    return ScriptArrayView{array, size};
}

void ScriptArrayFieldAccess::Set(const ScriptArrayView& view) const
{
    if (ownerData == nullptr)
        return;
    uint8_t* address = ownerData + arrayOffset - (ownerIsObject ? 0 : int(kScriptObjectHeaderSize));
    StoreScriptReference(address, reinterpret_cast<ScriptingObjectPtr>(view.array));
    if (!isArray)
    {
        memcpy(address + sizeof(void*), &view.count, sizeof(view.count));
        // Publishes the list in its field after its array and size are filled in. For a list that
        // was already there this rewrites the same reference.
        StoreScriptReference(listFieldAddress, owner);
    }
}

ScriptingArrayPtr NewScriptArray(ScriptingClassPtr elementClass, int count)
{
    return CreateScriptingArray(elementClass, int(TalvexClassGetArrayElementSize(elementClass)), count);
}

void ResizeScriptArrayView(ScriptArrayView& view, ScriptingClassPtr elementClass, int count)
{
    // A null view has count -1, so asking for 0 elements still makes an empty array. When the
    // count differs, the old elements are not carried over: going from 3 to 5 gives five zeroed
    // elements.
    if (view.count == count && view.array != nullptr)
        return;
    view.array = NewScriptArray(elementClass, count);
    view.count = count;
}

bool ScriptStringEqualsUtf8(ScriptingStringPtr string, const char* text, size_t length)
{
    // Comparing UTF-16 units with bytes is enough because one ASCII character takes one of each. A
    // null string never equals the text, not even an empty one.
    if (string == nullptr || size_t(TalvexStringLength(string)) != length)
        return false;
    // ASCII only: other text is never taken as equal, and gets a new string.
    const char16_t* characters = TalvexStringChars(string);
    for (size_t i = 0; i < length; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80 || characters[i] != char16_t(c))
            return false;
    }
    return true;
}

void ScriptStringToEngineString(ScriptingStringPtr string, TempString& text)
{
    text.clear();
    const int32_t length = string != nullptr ? TalvexStringLength(string) : 0;
    if (length == 0)
        return;
    // Plain ASCII is copied straight; anything else goes through the runtime's conversion.
    const char16_t* characters = TalvexStringChars(string);
    text.reserve(size_t(length));
    for (int32_t i = 0; i < length; ++i)
    {
        const char16_t c = characters[i];
        // The text gathered so far is kept as the result: "ab", NUL, "c" gives "ab".
        if (c == 0)
            return;
        if (c >= 0x80)
        {
            const std::string utf8 = TalvexStringToUtf8(string);
            // Assigning replaces the ASCII prefix already copied, so nothing is doubled, and
            // strnlen ends the text at the first NUL as the plain path does.
            text.assign(utf8.c_str(), strnlen(utf8.c_str(), utf8.size()));
            return;
        }
        text.push_back(char(c));
    }
}

void* GetScriptNativePointer(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return nullptr;
    void* native;
    // Reads the first field after the header, so the class must keep its native pointer there. An
    // engine object does not fit: its first field is the instance ID.
    memcpy(&native, reinterpret_cast<const uint8_t*>(object) + kScriptObjectHeaderSize, sizeof(native));
    return native;
}

ScriptingObjectPtr GetOrCreateSpecialObject(ScriptingObjectPtr existing, ScriptingClassPtr klass)
{
    // Nothing is written to a field here; a caller that passed null has to store the returned
    // object itself.
    return existing != nullptr ? existing : NewScriptObjectConstructed(klass);
}

void CallGUIStyleInternalOnAfterDeserialize(ScriptingObjectPtr style)
{
    if (style == nullptr)
        return;
    // The search goes by name and accepts any parameter count, while the call below passes no
    // arguments, so the managed method must stay parameterless.
    ScriptingMethod method = FindScriptingMethodWithFlags(GetScriptingObjectClass(style), "InternalOnAfterDeserialize",
                                                          kMethodSearchInstanceOnly);
    if (method.IsNull())
        return;
    ScriptingInvocationNoArgs invocation(method);
    invocation.object = style;
    invocation.Invoke();
}
