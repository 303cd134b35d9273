/*
 * Builds and runs the flat command programs for one transfer backend. ScriptCommandBuilder walks a
 * class base-first, classifies each selected field and appends a command with its ScriptFieldInfo;
 * nested classes are built into a separate list and copied in behind a header. At run time a
 * command finds its field from the context's data pointer and streams it, while headers take their
 * group off the shared cursor and run it over the nested value or its elements. The write, read
 * and type-tree branches must agree on order, sizes and alignment, because a read takes its bytes
 * purely by position.
 */
#pragma once
// Internal to the script field serializer: the one generic routine set, instantiated once per
// transfer backend (one source file each). Per kind of value it gives the scalar command and
// the array element command; then the array wrapper, nested-class and callback commands, and
// the builder that chooses them. What differs by backend is chosen with if constexpr on the
// backend's kIsWriting, kIsReading, kIsRemapping and kIsTypeTreeBuilder.
#include <array>
#include <cstring>
#include <string>
#include <utility>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/AnimationCurveTransfer.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Talvex/ScriptingInvocation.h"
#include "Runtime/Talvex/ScriptingManager.h"
#include "Runtime/Talvex/ScriptingUtility.h"
#include "Runtime/Talvex/Serialization/ScriptFieldKinds.h"
#include "Runtime/Talvex/Serialization/ScriptSerializationBuilder.h"
#include "talvex/TalvexMetadata.h"
#include "talvex/TalvexRuntime.h"

namespace ScriptSerializationDetail
{
template<class Backend>
inline Backend& BackendOf(const ScriptTransferContext& context)
{
    // The pointer is untyped, so Backend has to be the one the program was built for; another
    // transfer would be cast to the wrong type.
    return *static_cast<Backend*>(context.transfer);
}

constexpr bool IsBitCopyKind(int kind)
{
    // Relies on the order of the kind enumeration: the kinds up to kScriptKindLayerMask are plain
    // bytes in managed memory, with the string as the one exception. A kind added on the wrong
    // side of that mark would be copied as raw bytes, or treated as a reference slot.
    return kind <= kScriptKindLayerMask && kind != kScriptKindString;
}
constexpr int BitCopySize(int kind)
{
    // Indexed by kind, so the entries have to stay in enumeration order. A size serves both as
    // stream size and as managed array stride. Kinds past kScriptKindLayerMask get 0 without
    // touching the table.
    constexpr uint8_t kSizes[] = {1, 1, 1, 2, 2, 4, 4, 8, 8, 4, 8, 0, 8, 12, 16, 16, 16, 64, 24, 16, 4, 4};
    return kind <= kScriptKindLayerMask ? kSizes[kind] : 0;
}
// 1- and 2-byte values are followed by padding to 4.
constexpr bool IsSmallKind(int kind)
{
    return IsBitCopyKind(kind) && BitCopySize(kind) < 4;
}
constexpr bool IsReferenceSlotKind(int kind)
{
    return !IsBitCopyKind(kind);
}

// ---- Native values of the engine classes that wrap one ------------------------------------------
template<int K> struct SpecialNative;
// The primary template has no definition, so using SpecialNative with a kind that is not mapped
// here fails to compile.
template<> struct SpecialNative<kScriptKindAnimationCurve> { typedef AnimationCurve Type; };
template<> struct SpecialNative<kScriptKindGradient> { typedef Gradient Type; };
template<> struct SpecialNative<kScriptKindRectOffset> { typedef RectOffset Type; };
template<> struct SpecialNative<kScriptKindGUIStyle> { typedef GUIStyle Type; };

// The native value behind the object. A null field is replaced by a throwaway default object;
// a null array element (isElement) leaves the native default as it is.
template<class Native>
void CopyManagedToNative(ScriptingObjectPtr object, ScriptingClassPtr klass, Native& native, bool isElement)
{
    if (object == nullptr && isElement)
        return;
    // The two null cases differ in what gets written: a field writes the state of a newly
    // constructed managed object, an element the default of the native type.
    if (object == nullptr)
        object = NewScriptObjectConstructed(klass);
    if (const Native* source = static_cast<const Native*>(GetScriptNativePointer(object)))
        native = *source;
}

// Copies the value into the object in the slot (made and stored when the slot is null).
template<class Native>
ScriptingObjectPtr CopyNativeToManaged(const Native& native, void* slot, ScriptingClassPtr klass)
{
    // The object already in the slot is passed in so that it can be kept. The result is stored
    // back in either case and also returned, because GUI styles need a managed call on it
    // afterwards.
    ScriptingObjectPtr object = GetOrCreateSpecialObject(LoadScriptReference(slot), klass);
    StoreScriptReference(slot, object);
    if (Native* target = static_cast<Native*>(GetScriptNativePointer(object)))
        *target = native;
    return object;
}

inline void EmitLeaf(TypeTreeBuilder& builder, const char* name, const char* type, const void* address, int32_t size, uint32_t metaFlags)
{
    builder.BeginField(name, type, address, metaFlags);
    builder.SetByteSize(size);
    builder.EndField();
}

inline const uint8_t* OffsetOrNull(const uint8_t* address, size_t offset)
{
    // Adding an offset to null would give a small non-null pointer that looks like an address, so
    // a missing instance stays null for each leaf.
    return address != nullptr ? address + offset : nullptr;
}

// Elements that put nothing in the stream (a class without serialized fields) need no bytes
// left for any count. Up to this many are read as the stream says; past it no data holds them
// and the count is held to the bytes left as if each took one, so no managed array grows past
// the data.
constexpr int32_t kMostElementsWithoutStreamData = 1 << 16;

// An array's element count from the stream, refused (0, one corruption report for the file)
// when negative or when count elements cannot fit in the object's remaining bytes. A pending
// resource-image request is consumed and gives -1: the elements are not in the stream.
inline int32_t ReadScriptArrayCount(BinaryReadTransfer& transfer, size_t elementBytes, int32_t currentCount = -1)
{
    CachedReader& reader = transfer.GetCachedReader();
    // Two words stand in the stream here, the size and then the offset. The request is cleared
    // before returning so that the next array is read as an ordinary one.
    if (reader.IsResourceImageActive())
    {
        const int32_t size = int32_t(transfer.ReadUInt32());
        const uint32_t offset = transfer.ReadUInt32();
        // Through uint32_t first: a size with its top bit set would otherwise sign-extend into a
        // huge size_t.
        reader.GetResourceImageData(offset, size_t(uint32_t(size)));
        reader.ClearActiveResourceImage();
        return -1;
    }
    const int32_t count = int32_t(transfer.ReadUInt32());
    // The count of the array the field holds already allocates nothing: elements past the
    // object's data read as zeros (and report the file once).
    if (count >= 0 && count == currentCount)
        return count;
    // With a minimum of 0, a count of 65536 passes as it is, while 65537 is checked as if each
    // element took one byte and so needs that many bytes left.
    if (elementBytes == 0)
    {
        if (count >= 0 && count <= kMostElementsWithoutStreamData)
            return count;
        elementBytes = 1;
    }
    return reader.CheckCount(count, elementBytes) ? count : 0;
}

// The curve's serialized form: m_Curve (count and keys), m_PreInfinity, m_PostInfinity.
template<class Backend>
void TransferScriptCurve(Backend& transfer, AnimationCurve& curve, const char* name, uint32_t metaFlags)
{
    TransferAnimationCurve(transfer, curve, name, metaFlags);
}

// The string form of a managed string: its UTF-8 text up to the first NUL, then alignment.
// Short ASCII text is converted on the stack.
inline void WriteScriptString(BinaryWriteTransfer& transfer, ScriptingStringPtr string)
{
    const int32_t length = string != nullptr ? TalvexStringLength(string) : 0;
    char small[256];
    // The length is in UTF-16 units, and each unit accepted below becomes exactly one byte, so 256
    // units are the most the buffer can take.
    if (size_t(length) <= sizeof(small))
    {
        // A null string takes this path with length 0 and is written like an empty one, so the
        // stream does not tell the two apart.
        const char16_t* characters = length != 0 ? TalvexStringChars(string) : nullptr;
        int32_t written = 0;
        for (; written < length; ++written)
        {
            const char16_t c = characters[written];
            if (c == 0 || c >= 0x80)
                break;
            small[written] = char(c);
        }
        // The length is tested first, since at written == length there is no character to look at,
        // and characters is null for an empty string. The text "ab", NUL, "cd" stops at 2 and
        // writes two bytes. A character of 0x80 or above fails both tests, and the whole string is
        // converted from its start below.
        if (written == length || characters[written] == 0)
        {
            transfer.WriteString(small, size_t(written));
            transfer.Align();
            return;
        }
    }
    TempString text;
    ScriptStringToEngineString(string, text);
    transfer.WriteString(text.data(), text.size());
    transfer.Align();
}

// A string's count and bytes, then alignment; the text up to its first NUL becomes the slot's
// managed string. A slot that already holds the same text keeps its string (strings never
// change), so reading unchanged data allocates nothing.
inline void ReadScriptString(BinaryReadTransfer& transfer, uint8_t* slot)
{
    char small[256];
    int32_t count = int32_t(transfer.ReadUInt32());
    // A count that fits the stack buffer allocates nothing: bytes past the object's data read as
    // zeros (and report the file once). Any other count is checked before it is allocated.
    if ((count < 0 || size_t(count) > sizeof(small)) && !transfer.GetCachedReader().CheckCount(count, 1))
        count = 0;
    TempString large;
    char* text = small;
    if (size_t(count) > sizeof(small))
    {
        large.resize(size_t(count));
        text = large.data();
    }
    if (count != 0)
        transfer.ReadDirect(text, size_t(count));
    transfer.Align();
    // The full count is consumed before the text is cut, so the stream position does not depend on
    // a NUL. A count of 5 over "ab", NUL, "cd" reads five bytes plus alignment and keeps a length
    // of 2.
    const void* nul = count != 0 ? memchr(text, 0, size_t(count)) : nullptr;
    const size_t length = nul != nullptr ? size_t(static_cast<const char*>(nul) - text) : size_t(count);
    ScriptingStringPtr existing = reinterpret_cast<ScriptingStringPtr>(LoadScriptReference(slot));
    if (ScriptStringEqualsUtf8(existing, text, length))
        return;
    StoreScriptReference(slot, reinterpret_cast<ScriptingObjectPtr>(CreateScriptingStringWithLength(text, int(length))));
}

// ---- Type-tree nodes of one value -------------------------------------------------------------------
template<int K>
void EmitValueNode(TypeTreeBuilder& builder, const char* name, const uint8_t* address, uint32_t metaFlags, ScriptingClassPtr valueClass)
{
    static const char* const kXYZW[] = {"x", "y", "z", "w"};
    const ScriptKindInfo& kind = GetScriptKindInfo(K);
    // Nodes carry an address only for values that lie in place in managed memory. Strings and
    // references get null, because their slot holds a pointer and not the value.
    if constexpr (K <= kScriptKindDouble)
    {
        EmitLeaf(builder, name, kind.typeName, address, BitCopySize(K), metaFlags);
    }
    else if constexpr (K == kScriptKindString)
    {
        builder.BeginField(name, "string", nullptr, metaFlags);
        builder.BeginArrayField("Array", "Array", nullptr, kHideInEditorMask);
        EmitLeaf(builder, "data", "char", nullptr, 1, 0);
        builder.EndVariableSizeField();
        // The alignment is made while the string node is open, so the commands do not add another
        // for it: IsSmallKind is false for strings.
        builder.Align();
        builder.EndField();
    }
    else if constexpr (K == kScriptKindVector2 || K == kScriptKindVector3 || K == kScriptKindVector4 || K == kScriptKindQuaternion)
    {
        builder.BeginField(name, kind.typeName, address, metaFlags | 0x200000);
        // One leaf for each four bytes of the value: a size of 12 gives x, y and z at offsets 0, 4
        // and 8.
        for (int i = 0; i < BitCopySize(K) / 4; ++i)
            EmitLeaf(builder, kXYZW[i], "float", OffsetOrNull(address, 4 * i), 4, 0);
        builder.EndField();
    }
    else if constexpr (K == kScriptKindRect)
    {
        static const char* const kNames[] = {"x", "y", "width", "height"};
        builder.BeginField(name, kind.typeName, address, metaFlags);
        builder.SetVersion(2);
        for (int i = 0; i < 4; ++i)
            EmitLeaf(builder, kNames[i], "float", OffsetOrNull(address, 4 * i), 4, 0);
        builder.EndField();
    }
    else if constexpr (K == kScriptKindMatrix4x4)
    {
        static const char* const kNames[] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                             "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        builder.BeginField(name, kind.typeName, address, metaFlags);
        // Leaves are emitted by rows while the managed matrix is stored by columns. Row 1, column
        // 2 takes name 6, e12, and its address lies 4 * (2 * 4 + 1) = 36 bytes in. WriteValue and
        // ReadValue use the same stream order.
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                EmitLeaf(builder, kNames[row * 4 + column], "float", OffsetOrNull(address, 4 * (column * 4 + row)), 4, 0);
        builder.EndField();
    }
    else if constexpr (K == kScriptKindBounds)
    {
        builder.BeginField(name, kind.typeName, address, metaFlags);
        // The value is two vectors of three floats, the center at byte 0 and the extent at byte
        // 12.
        for (int half = 0; half < 2; ++half)
        {
            const uint8_t* part = OffsetOrNull(address, 12 * half);
            builder.BeginField(half == 0 ? "m_Center" : "m_Extent", "Vector3f", part, 0x200000);
            for (int i = 0; i < 3; ++i)
                EmitLeaf(builder, kXYZW[i], "float", OffsetOrNull(part, 4 * i), 4, 0);
            builder.EndField();
        }
        builder.EndField();
    }
    else if constexpr (K == kScriptKindColor)
    {
        static const char* const kNames[] = {"r", "g", "b", "a"};
        builder.BeginField(name, kind.typeName, address, metaFlags | 0x200000);
        for (int i = 0; i < 4; ++i)
            EmitLeaf(builder, kNames[i], "float", OffsetOrNull(address, 4 * i), 4, kHideInEditorMask);
        builder.EndField();
    }
    else if constexpr (K == kScriptKindColor32)
    {
        builder.BeginField(name, kind.typeName, address, metaFlags);
        builder.SetVersion(2);
        // The channels are one 4-byte leaf, matching the raw copy that WriteValue and ReadValue
        // make of the value.
        EmitLeaf(builder, "rgba", "unsigned int", address, 4, kHideInEditorMask);
        builder.EndField();
    }
    else if constexpr (K == kScriptKindLayerMask)
    {
        builder.BeginField(name, kind.typeName, address, metaFlags);
        builder.SetVersion(2);
        EmitLeaf(builder, "m_Bits", "unsigned int", address, 4, 0x400001);
        builder.EndField();
    }
    else if constexpr (K == kScriptKindAnimationCurve)
    {
        // A default value is enough, since the tree describes a layout and not contents; the
        // curve's own transfer emits the child nodes.
        AnimationCurve curve;
        TransferScriptCurve(builder, curve, name, metaFlags);
    }
    else if constexpr (K == kScriptKindGradient || K == kScriptKindRectOffset || K == kScriptKindGUIStyle)
    {
        typename SpecialNative<K>::Type value{};
        builder.Transfer(value, name, metaFlags);
    }
    else
    {
        // A kind added without a branch of its own ends up here and stops the build, instead of
        // passing as an object reference.
        static_assert(K == kScriptKindObjectReference, "every kind has its nodes");
        const std::string typeName = ScriptObjectReferenceTypeName(valueClass);
        builder.BeginField(name, typeName.c_str(), nullptr, metaFlags);
        EmitLeaf(builder, "m_FileID", "int", nullptr, 4, kHideInEditorMask);
        EmitLeaf(builder, "m_PathID", "int", nullptr, 4, kHideInEditorMask);
        builder.EndField();
    }
}

// ---- One value in managed memory (a field, or an element of an array) ---------------------------
// For the bit-copy kinds slot is the value itself; for the others the reference slot.
template<int K>
void WriteValue(BinaryWriteTransfer& transfer, const uint8_t* slot, ScriptingClassPtr valueClass, bool isElement)
{
    if constexpr (K == kScriptKindMatrix4x4)
    {
        float stored[16];
        float rows[16];
        memcpy(stored, slot, sizeof(stored));
        // The transposed copy is made on the stack, so the managed matrix stays untouched. Row 1,
        // column 2 moves stored[9] to rows[6].
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                rows[row * 4 + column] = stored[column * 4 + row];
        transfer.WriteDirect(rows, sizeof(rows));
    }
    else if constexpr (IsBitCopyKind(K))
    {
        // Small kinds are written at their real size of 1 or 2 bytes. Padding is left to the
        // caller, because a scalar pads its one value while an array pads once after the last
        // element.
        transfer.WriteDirect(slot, size_t(BitCopySize(K)));
    }
    else if constexpr (K == kScriptKindString)
    {
        WriteScriptString(transfer, reinterpret_cast<ScriptingStringPtr>(LoadScriptReference(slot)));
    }
    else if constexpr (K == kScriptKindObjectReference)
    {
        int instanceID = GetScriptingObjectInstanceId(LoadScriptReference(slot));
        PPtrDetail::TransferReferenceWords(transfer, instanceID, nullptr);
    }
    else
    {
        typename SpecialNative<K>::Type value{};
        CopyManagedToNative(LoadScriptReference(slot), valueClass, value, isElement);
        if constexpr (K == kScriptKindAnimationCurve)
            TransferScriptCurve(transfer, value, "data", 0);
        else
            transfer.Transfer(value, "data");
    }
}

// Returns the object now in the slot for the special kinds (null otherwise).
template<int K>
ScriptingObjectPtr ReadValue(BinaryReadTransfer& transfer, uint8_t* slot, ScriptingClassPtr valueClass)
{
    if constexpr (K == kScriptKindMatrix4x4)
    {
        float rows[16];
        float stored[16];
        transfer.ReadDirect(rows, sizeof(rows));
        // The inverse of the loop in WriteValue: rows[6] goes back to stored[9].
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                stored[column * 4 + row] = rows[row * 4 + column];
        memcpy(slot, stored, sizeof(stored));
    }
    else if constexpr (K == kScriptKindBool)
    {
        // A C++ bool holds 0 or 1 only: any other stored byte reads as true.
        transfer.ReadDirect(slot, 1);
        *slot = *slot != 0 ? 1 : 0;
    }
    else if constexpr (IsBitCopyKind(K))
    {
        // The bool branch has to stay ahead of this one: a bool is a bit-copy kind too and would
        // be stored here without being brought to 0 or 1.
        transfer.ReadDirect(slot, size_t(BitCopySize(K)));
    }
    else if constexpr (K == kScriptKindString)
    {
        ReadScriptString(transfer, slot);
    }
    else if constexpr (K == kScriptKindObjectReference)
    {
        int instanceID = 0;
        PPtrDetail::TransferReferenceWords(transfer, instanceID, nullptr);
        StoreScriptReference(slot, ScriptReferenceOfClass(instanceID, valueClass, int(transfer.GetFlags())));
    }
    else
    {
        typename SpecialNative<K>::Type value{};
        if constexpr (K == kScriptKindAnimationCurve)
            TransferScriptCurve(transfer, value, "data", 0);
        else
            transfer.Transfer(value, "data");
        return CopyNativeToManaged(value, slot, valueClass);
    }
    return nullptr;
}

// Only references and styles hold references; the caller pushes the meta flags.
template<int K>
void RemapValue(RemapReferencesTransfer& transfer, uint8_t* slot, ScriptingClassPtr valueClass, bool isElement)
{
    // The builder keeps kinds without references out of the remap program, so the empty branch at
    // the end exists for the command tables, which name each kind.
    if constexpr (K == kScriptKindObjectReference)
    {
        int instanceID = GetScriptingObjectInstanceId(LoadScriptReference(slot));
        // Asked whether or not the transfer writes back, so a pass that only looks at references
        // sees this one too. The answer is used on write-back alone.
        const int answer = transfer.GenerateInstanceID(instanceID);
        if (transfer.IsWriteBack())
            instanceID = answer;
        // Stored in both modes; without write-back the ID is the one just taken from the slot.
        StoreScriptReference(slot, ScriptReferenceOfClass(instanceID, valueClass, int(transfer.GetFlags())));
    }
    else if constexpr (K == kScriptKindGUIStyle)
    {
        GUIStyle style;
        CopyManagedToNative(LoadScriptReference(slot), valueClass, style, isElement);
        // A style holds one background reference for each state and one font reference, and both
        // sorts are remapped in the native copy.
        for (int i = 0; i < GUIStyle::kStateCount; ++i)
        {
            int32_t& background = style.GetState(i).m_Background.instanceID;
            const int answer = transfer.GenerateInstanceID(background);
            if (transfer.IsWriteBack())
                background = answer;
        }
        const int answer = transfer.GenerateInstanceID(style.m_Font.instanceID);
        if (transfer.IsWriteBack())
            style.m_Font.instanceID = answer;
        // Runs in both modes, so a null style slot is filled with an object even when the transfer
        // does not write back.
        CallGUIStyleInternalOnAfterDeserialize(CopyNativeToManaged(style, slot, valueClass));
    }
    else
    {
        (void)transfer;
        (void)slot;
        (void)valueClass;
        (void)isElement;
    }
}

// ---- Commands ---------------------------------------------------------------------------------
template<class Backend, int K>
void ScalarCommand(const ScriptFieldInfo& info, ScriptTransferContext& context)
{
    Backend& transfer = BackendOf<Backend>(context);
    // data may be null for a type tree built without an instance, and the nodes then carry no
    // address. The other backends use the slot unchecked, so they need a real object here.
    uint8_t* slot = context.data != nullptr ? ScriptFieldAddress(info, context) : nullptr;
    if constexpr (Backend::kIsTypeTreeBuilder)
    {
        EmitValueNode<K>(transfer, info.name, IsBitCopyKind(K) ? slot : nullptr, info.metaFlags, info.valueClass);
        // The same test follows in the write and read branches and has to stay in step with them:
        // a bool takes 1 byte and 3 of padding in each.
        if constexpr (IsSmallKind(K))
            transfer.Align();
    }
    else if constexpr (Backend::kIsWriting)
    {
        WriteValue<K>(transfer, slot, info.valueClass, false);
        if constexpr (IsSmallKind(K))
            transfer.Align();
    }
    else if constexpr (Backend::kIsReading)
    {
        ScriptingObjectPtr object = ReadValue<K>(transfer, slot, info.valueClass);
        if constexpr (IsSmallKind(K))
            transfer.Align();
        if constexpr (K == kScriptKindGUIStyle)
            CallGUIStyleInternalOnAfterDeserialize(object);
        (void)object;
    }
    else
    {
        // Push and pop test the same flags, so the flag stack is level again afterwards.
        if (info.metaFlags != 0)
            transfer.PushMetaFlags(info.metaFlags);
        RemapValue<K>(transfer, slot, info.valueClass, false);
        if (info.metaFlags != 0)
            transfer.PopMetaFlags();
    }
}

template<int K>
uint8_t* ElementSlot(ScriptingArrayPtr array, int index)
{
    // A reference array holds one pointer per element, a bit-copy array the values themselves with
    // BitCopySize as the stride: element 3 of a 12-byte kind lies 36 bytes after element 0.
    if constexpr (IsReferenceSlotKind(K))
        return reinterpret_cast<uint8_t*>(GetScriptingArrayObjectElementAddress(array, index));
    else
        return static_cast<uint8_t*>(GetScriptingArrayElementAddress(array, index, BitCopySize(K)));
}

// The element command of an array or list of one kind, over the wrapper's view.
template<class Backend, int K>
void ElementCommand(const ScriptFieldInfo& info, ScriptTransferContext& context)
{
    Backend& transfer = BackendOf<Backend>(context);
    // ArrayFieldCommand points this at its own local view, so a change made here, such as a resize
    // on read, reaches the wrapper through it.
    ScriptArrayView& view = *context.view;
    if constexpr (Backend::kIsTypeTreeBuilder)
    {
        transfer.BeginField(info.name, "vector", nullptr, info.metaFlags);
        transfer.BeginArrayField("Array", "Array", nullptr, 0);
        // One sample element describes them all. It has no address, as the array may be empty or
        // missing.
        EmitValueNode<K>(transfer, "data", nullptr, 0, info.valueClass);
        transfer.EndVariableSizeField();
        // This call comes while the vector node is open, the one below after it is closed;
        // one-byte kinds other than kScriptKindSByte make both. Moving either changes which node
        // is open when the alignment is recorded.
        if constexpr (IsSmallKind(K) && BitCopySize(K) == 1 && K != kScriptKindSByte)
            transfer.Align();
        transfer.EndField();
        if constexpr (IsSmallKind(K))
            transfer.Align();
    }
    else if constexpr (Backend::kIsWriting)
    {
        const int count = view.count > 0 ? view.count : 0;
        transfer.WriteUInt32(uint32_t(count));
        if constexpr (IsBitCopyKind(K) && K != kScriptKindMatrix4x4)
        {
            // The elements go out as one run with nothing between them, which works only where
            // managed and stream bytes are equal; matrices go one by one to be transposed. The
            // count test also keeps ElementSlot away from the null array the wrapper passes for a
            // missing one.
            if (count != 0)
                transfer.WriteDirect(ElementSlot<K>(view.array, 0), size_t(count) * size_t(BitCopySize(K)));
        }
        else
        {
            for (int i = 0; i < count; ++i)
                WriteValue<K>(transfer, ElementSlot<K>(view.array, i), info.valueClass, true);
        }
        // Once for the whole array: three 2-byte elements take 4 bytes of count, 6 of data and 2
        // of padding.
        if constexpr (IsSmallKind(K))
            transfer.Align();
    }
    else if constexpr (Backend::kIsReading)
    {
        // The present count is passed only when there is an array, so that an unchanged length
        // needs no check against the bytes left. A resource-image answer of -1 is turned into 0,
        // which gives the field an empty array.
        int count = ReadScriptArrayCount(transfer, info.elementStreamBytes, view.array != nullptr ? view.count : -1);
        if (count < 0)
            count = 0;
        // Must come before an element address is taken, because the resize may put another array
        // into the view.
        ResizeScriptArrayView(view, info.valueClass, count);
        if constexpr (IsBitCopyKind(K) && K != kScriptKindMatrix4x4)
        {
            if (count != 0)
            {
                uint8_t* elements = ElementSlot<K>(view.array, 0);
                transfer.ReadDirect(elements, size_t(count) * size_t(BitCopySize(K)));
                if constexpr (K == kScriptKindBool)
                {
                    // The bulk copy does not go through ReadValue, so the rule that a bool is
                    // stored as 0 or 1 is applied here in a second pass.
                    for (int i = 0; i < count; ++i)
                        elements[i] = elements[i] != 0 ? 1 : 0;
                }
            }
        }
        else
        {
            for (int i = 0; i < count; ++i)
                ReadValue<K>(transfer, ElementSlot<K>(view.array, i), info.valueClass);
        }
        if constexpr (IsSmallKind(K))
            transfer.Align();
        if constexpr (K == kScriptKindGUIStyle)
        {
            // A separate pass, so no style callback runs while the stream still stands in the
            // middle of the array.
            for (int i = 0; i < count; ++i)
                CallGUIStyleInternalOnAfterDeserialize(LoadScriptReference(ElementSlot<K>(view.array, i)));
        }
    }
    else
    {
        if constexpr (K == kScriptKindObjectReference || K == kScriptKindGUIStyle)
        {
            if (info.metaFlags != 0)
                transfer.PushMetaFlags(info.metaFlags);
            for (int i = 0; i < view.count; ++i)
                RemapValue<K>(transfer, ElementSlot<K>(view.array, i), info.valueClass, true);
            if (info.metaFlags != 0)
                transfer.PopMetaFlags();
        }
    }
}

// Values whose managed bytes are their stream bytes and need no padding: consecutive fields
// of these kinds lying back to back in memory are one block in the write and read programs.
constexpr bool IsBlockKind(int kind)
{
    // Small kinds are out because padding follows them in the stream, matrices because they are
    // transposed. A 12-byte kind qualifies, a 2-byte one does not.
    return IsBitCopyKind(kind) && BitCopySize(kind) % 4 == 0 && kind != kScriptKindMatrix4x4;
}

// A block read that ran past the end of a damaged stream read nothing: reads again, from the
// stream itself, the block's fields that lie wholly inside it, as reading field by field keeps
// them. The reader still stands at the block's start.
void ReadScriptBlockFieldsInsideStream(CachedReader& reader, uint8_t* address, const ScriptFieldInfo& info);

template<class Backend>
void BlockCommand(const ScriptFieldInfo& info, ScriptTransferContext& context)
{
    Backend& transfer = BackendOf<Backend>(context);
    uint8_t* address = ScriptFieldAddress(info, context);
    if constexpr (Backend::kIsWriting)
        transfer.WriteDirect(address, info.blockBytes);
    else if constexpr (Backend::kIsReading)
    {
        CachedReader& reader = transfer.GetCachedReader();
        // Remembered before the read, so that the retry happens just when this block is the one
        // that crossed the end. A reader that was already past it is left alone.
        const bool wasOutOfBounds = reader.IsOutOfBounds();
        transfer.ReadDirect(address, info.blockBytes);
        if (!wasOutOfBounds && reader.IsOutOfBounds()) [[unlikely]]
            ReadScriptBlockFieldsInsideStream(reader, address, info);
    }
    else
        (void)transfer;
}

// Takes the group a header owns off the running cursor.
inline ScriptCommandCursor TakeScriptGroup(ScriptCommandCursor& outer, uint32_t groupSize)
{
    ScriptCommandCursor group;
    // The runner has already moved next past the header, so the group starts right there. With a
    // header at index 4 and a size of 3, the group is 5 to 7 and the outer run goes on at 8. next
    // and remaining must move by the same number, or they would disagree about what is left.
    group.first = outer.next;
    group.next = outer.next;
    group.end = outer.next + groupSize;
    group.total = groupSize;
    group.remaining = groupSize;
    outer.next = group.end;
    outer.remaining -= groupSize;
    return group;
}

inline void RunScriptGroupOver(const ScriptCommandCursor& group, ScriptTransferContext& context)
{
    // Works on a copy, so the same group can be run again for the next element. The context still
    // points at this local cursor after the return, so callers pass a context made for the one
    // value and not the outer one.
    ScriptCommandCursor cursor = group;
    context.cursor = &cursor;
    RunScriptSerializationGroup(cursor, context);
}

// A nested serializable class or struct field: its group runs over the nested value.
template<class Backend>
void NestedClassCommand(const ScriptFieldInfo& info, ScriptTransferContext& context)
{
    Backend& transfer = BackendOf<Backend>(context);
    // Taken before anything else: commands left on the outer cursor would run over the enclosing
    // object instead of the nested one.
    const ScriptCommandCursor group = TakeScriptGroup(*context.cursor, info.groupSize);
    ScriptTransferContext nested = context;
    nested.klass = info.klass;
    nested.view = nullptr;
    if (info.typeCode == kTalvexTypeClass)
    {
        nested.isObject = 1;
        ScriptingObjectPtr object = nullptr;
        // Without enclosing data the type-tree builder makes an instance for the nested commands
        // to work on; the other backends go on with null.
        if (context.data != nullptr)
            object = GetScriptFieldValueObject(info, context, true);
        else if constexpr (Backend::kIsTypeTreeBuilder)
            object = CreateScriptingObject(info.klass);
        nested.data = reinterpret_cast<uint8_t*>(object);
    }
    else
    {
        // A struct lies inside its owner without an object header. If the header is 16 bytes, a
        // field of the struct with offset 24 is found 8 bytes into this data.
        nested.isObject = 0;
        nested.data = context.data != nullptr ? ScriptFieldAddress(info, context) : nullptr;
    }
    if constexpr (Backend::kIsTypeTreeBuilder)
    {
        transfer.BeginField(info.name, info.className, nullptr, info.metaFlags);
        RunScriptGroupOver(group, nested);
        transfer.EndField();
    }
    else if constexpr (Backend::kIsRemapping)
    {
        // The flags stay pushed while the group runs, so they also cover references found deeper
        // inside it.
        if (info.metaFlags != 0)
            transfer.PushMetaFlags(info.metaFlags);
        RunScriptGroupOver(group, nested);
        if (info.metaFlags != 0)
            transfer.PopMetaFlags();
    }
    else
    {
        (void)transfer;
        RunScriptGroupOver(group, nested);
    }
}

// One element of an array of nested classes: a struct in place, a class object (a null one
// replaced by a new constructed instance, stored into the array).
inline ScriptTransferContext NestedElementContext(const ScriptTransferContext& context, ScriptArrayView& view,
                                                  ScriptingClassPtr elementClass, int index)
{
    ScriptTransferContext element = context;
    element.klass = elementClass;
    element.view = nullptr;
    if (IsScriptingClassValueType(elementClass))
    {
        element.isObject = 0;
        // Struct elements lie in the array itself, so the stride is the class's array element size
        // and not that of a pointer.
        element.data = static_cast<uint8_t*>(
            GetScriptingArrayElementAddress(view.array, index, int(TalvexClassGetArrayElementSize(elementClass))));
    }
    else
    {
        ScriptingObjectPtr* slot = GetScriptingArrayObjectElementAddress(view.array, index);
        // Writing and remapping come through here too, so they also change the managed array. The
        // stream has no mark for a null element: it is written as a constructed instance and comes
        // back as one.
        if (*slot == nullptr)
            *slot = NewScriptObjectConstructed(elementClass);
        element.isObject = 1;
        element.data = reinterpret_cast<uint8_t*>(*slot);
    }
    return element;
}

template<class Backend>
void NestedClassArrayCommand(const ScriptFieldInfo& info, ScriptTransferContext& context)
{
    Backend& transfer = BackendOf<Backend>(context);
    ScriptArrayView& view = *context.view;
    // Has to come before the early return in the read branch, or the group's commands would stay
    // on the cursor and run over the enclosing object.
    const ScriptCommandCursor group = TakeScriptGroup(*context.cursor, info.groupSize);
    if constexpr (Backend::kIsTypeTreeBuilder)
    {
        transfer.BeginField(info.name, info.elementClassName, nullptr, info.metaFlags);
        transfer.BeginArrayField("Array", "Array", nullptr, 0);
        transfer.BeginField("data", "Generic Talvex", nullptr, 0);
        ScriptTransferContext element = context;
        element.isObject = IsScriptingClassValueType(info.valueClass) ? 0 : 1;
        // Null data marks a sample element without an instance: its leaves get no address, and
        // CallbackCommand returns at once.
        element.data = nullptr;
        element.klass = info.valueClass;
        element.view = nullptr;
        RunScriptGroupOver(group, element);
        transfer.EndField();
        transfer.EndVariableSizeField();
        transfer.EndField();
        return;
    }
    else if constexpr (Backend::kIsWriting)
    {
        transfer.WriteUInt32(uint32_t(view.count > 0 ? view.count : 0));
    }
    else if constexpr (Backend::kIsReading)
    {
        // The minimum is that of one whole element. At 8 bytes each, a count of 100 needs 800
        // bytes left, unless the field's array already has 100 elements.
        const int32_t count = ReadScriptArrayCount(transfer, info.elementStreamBytes, view.array != nullptr ? view.count : -1);
        if (count < 0)
            return; // a resource-image array: the field keeps its array
        ResizeScriptArrayView(view, info.valueClass, count);
    }
    if constexpr (Backend::kIsRemapping)
    {
        if (info.metaFlags != 0)
            transfer.PushMetaFlags(info.metaFlags);
    }
    // Each element runs the same group from its start. When writing, a missing array arrives with
    // count 0 and puts nothing but that count in the stream.
    for (int i = 0; i < view.count; ++i)
    {
        ScriptTransferContext element = NestedElementContext(context, view, info.valueClass, i);
        RunScriptGroupOver(group, element);
    }
    if constexpr (Backend::kIsRemapping)
    {
        if (info.metaFlags != 0)
            transfer.PopMetaFlags();
    }
}

// The wrapper of every array or list field: builds the view, runs the element command and
// stores the view back where the backend changes it.
template<class Backend>
void ArrayFieldCommand(const ScriptFieldInfo& info, ScriptTransferContext& context)
{
    ScriptArrayFieldAccess access;
    access.Setup(info, context);
    ScriptArrayView view = access.Get();
    if constexpr (Backend::kIsWriting)
    {
        // A missing array is written like an empty one.
        if (view.count < 0)
            view = ScriptArrayView{nullptr, 0};
    }
    else if constexpr (Backend::kIsRemapping)
    {
        // A missing array becomes an empty one, and on write-back it is stored below, so a null
        // field ends up non-null.
        if (view.count < 0)
            view = ScriptArrayView{NewScriptArray(access.elementClass, 0), 0};
    }
    // The copy shares the cursor pointer, so a nested-class element command can take its group off
    // the very run this wrapper stands in.
    ScriptTransferContext element = context;
    element.view = &view;
    info.elementCommand(info, element);
    if constexpr (Backend::kIsReading)
    {
        // A count still at -1 means the read produced no array, as when NestedClassArrayCommand
        // returns early for a field that had none; the field is then left as it was.
        if (view.count != -1)
            access.Set(view);
    }
    else if constexpr (Backend::kIsRemapping)
    {
        if (BackendOf<Backend>(context).IsWriteBack() && view.count != -1)
            access.Set(view);
    }
}

template<class Backend>
void CallbackCommand(const ScriptFieldInfo& info, ScriptTransferContext& context)
{
    // Struct values are left out: their data has no object header and cannot be the target of an
    // invocation. With isObject set, data is the start of the object itself, which is what the
    // cast below relies on.
    if (context.data == nullptr || !context.isObject)
        return;
    // Writing runs the before callback, reading the after one, and a type tree neither. A remap
    // runs the before callback each time but the after one only on write-back.
    bool run = false;
    if constexpr (Backend::kIsWriting)
        run = info.isBefore != 0;
    else if constexpr (Backend::kIsReading)
        run = info.isAfter != 0;
    else if constexpr (Backend::kIsRemapping)
        run = info.isBefore != 0 || (info.isAfter != 0 && BackendOf<Backend>(context).IsWriteBack());
    if (!run)
        return;
    ScriptingInvocationNoArgs invocation(info.callback);
    invocation.object = reinterpret_cast<ScriptingObjectPtr>(context.data);
    invocation.Invoke();
}

// ---- Building -----------------------------------------------------------------------------------
template<class Backend, size_t... I>
constexpr std::array<ScriptCommandFunction, sizeof...(I)> MakeScalarCommandTable(std::index_sequence<I...>)
{
    // Entry i is the command for kind i, so the builder can index the table with the classified
    // kind. Filling it instantiates the template for each kind, so the branches must compile even
    // for kinds a backend does not run.
    return {{&ScalarCommand<Backend, int(I)>...}};
}
template<class Backend, size_t... I>
constexpr std::array<ScriptCommandFunction, sizeof...(I)> MakeElementCommandTable(std::index_sequence<I...>)
{
    return {{&ElementCommand<Backend, int(I)>...}};
}

inline uint32_t ScalarStreamBytes(int kind)
{
    // Rounded up to take in the padding: sizes 1 and 2 both give 4, and 12 stays 12.
    if (IsBitCopyKind(kind))
        return (uint32_t(BitCopySize(kind)) + 3) & ~3u;
    return GetScriptKindInfo(kind).minimumStreamBytes;
}

// The fewest stream bytes of a group: its top-level commands' (a header counts its group).
inline uint32_t GroupStreamBytes(const ScriptSerializationCommandList& group)
{
    uint32_t bytes = 0;
    const size_t count = group.commands.size();
    // Steps over each header's group, whose bytes the header has already counted. A 4-byte value,
    // an 8-byte header with two commands and another 4-byte value sit at 0, 1 and 4 and add up to
    // 16.
    for (size_t i = 0; i < count; i += 1 + group.commands[i].data.groupSize)
        bytes += group.commands[i].data.commandStreamBytes;
    return bytes;
}

inline void FillScriptFieldInfo(ScriptFieldInfo& info, ScriptingFieldPtr field)
{
    // The zeros carry meaning: a groupSize of 0 marks a command without a group for
    // GroupStreamBytes, and isList stays 0 for arrays.
    memset(&info, 0, sizeof(info));
    info.field = field;
    info.name = GetScriptingFieldName(field);
    ScriptingTypePtr type = GetScriptingFieldType(field);
    info.klass = GetScriptingClassFromType(type);
    info.className = info.klass != nullptr ? GetScriptingClassName(info.klass) : "";
    info.typeCode = GetScriptingTypeCode(type);
    info.offset = GetScriptingFieldOffset(field);
}

inline void AppendScriptCommand(ScriptSerializationCommandList& list, ScriptCommandFunction function, const ScriptFieldInfo& info)
{
    ScriptSerializationCommand& command = list.commands.emplace_back();
    command.function = function;
    command.data = info;
    // An appended command ends the current block, so a field after an array or a nested group
    // cannot join a block from before it.
    list.blockTail = -1;
}

template<class Backend>
struct ScriptCommandBuilder
{
    static void Build(const ScriptBuilderInput& input, ScriptSerializationCommandList& list, bool nested)
    {
        const CommonScriptingClasses& common = *input.common;
        // In this builder nested is true for the recursive base-class call, while the group of a
        // nested class passes false. Callbacks are thus added once per object, around the fields
        // of the whole inheritance chain, and resolved on the most derived class.
        if (!nested)
            AddCallbackCommand(input.klass, common, list, true);
        ScriptingClassPtr base = GetScriptingClassParent(input.klass);
        // The walk up ends at the engine's script base classes and the root class, whose own
        // fields stay out of the program.
        if (base != nullptr && base != common.talvexBehaviour && base != common.scriptableObject && base != common.systemObject)
        {
            ScriptBuilderInput baseInput = input;
            baseInput.klass = base;
            // Base fields go into the same list ahead of the class's own, at the same depth, as
            // inheritance does not count toward the limit. The first field of this class may
            // therefore join a block that a base field started.
            Build(baseInput, list, true);
        }
        std::vector<ScriptingFieldPtr> fields;
        CollectScriptingClassFields(input.klass, fields);
        for (ScriptingFieldPtr field : fields)
        {
            ScriptFieldCandidate candidate;
            memset(&candidate, 0, sizeof(candidate));
            candidate.field = field;
            candidate.type = GetScriptingFieldType(field);
            candidate.klass = GetScriptingClassFromType(candidate.type);
            candidate.typeCode = GetScriptingTypeCode(candidate.type);
            candidate.attributes = GetScriptingFieldFlags(field);
            candidate.name = GetScriptingFieldName(field);
            candidate.key = input.key;
            candidate.depth = input.depth;
            candidate.common = input.common;
            // This call also sets candidate.metaFlags, which MakeFieldCommand then copies into the
            // command.
            if (ShouldSerializeScriptField(list, input.klass, input.depth, candidate, common))
                MakeFieldCommand(candidate, list);
        }
        if (!nested)
            AddCallbackCommand(input.klass, common, list, false);
    }

    static void MakeFieldCommand(ScriptFieldCandidate& candidate, ScriptSerializationCommandList& list)
    {
        // Arrays and lists branch off before classification, since for them it is the element that
        // is classified.
        if (IsScriptArrayOrList(candidate.klass))
        {
            MakeArrayFieldCommand(candidate, list);
            return;
        }
        ScriptFieldInfo info;
        FillScriptFieldInfo(info, candidate.field);
        info.metaFlags = candidate.metaFlags;
        info.valueClass = info.klass;
        info.valueTypeCode = info.typeCode;
        const ScriptValueKind kind = ClassifyScriptValue(candidate.klass, candidate.typeCode, *candidate.common, candidate.field);
        if (kind != kScriptKindNone)
        {
            if (kind == kScriptKindBool)
                info.metaFlags |= kToggleMask;
            if (IsReferenceOnlyKey(candidate.key) && !GetScriptKindInfo(kind).holdsReferences)
                return;
            static constexpr std::array<ScriptCommandFunction, kScriptKindCount> kScalar =
                MakeScalarCommandTable<Backend>(std::make_index_sequence<kScriptKindCount>());
            info.kind = kind;
            info.commandStreamBytes = ScalarStreamBytes(kind);
            // Only these two move raw bytes. A type tree needs a node for each field, so there
            // each field keeps a command of its own.
            if constexpr (Backend::kIsWriting || Backend::kIsReading)
            {
                if (IsBlockKind(kind))
                {
                    AppendBlockField(list, info, uint32_t(BitCopySize(kind)));
                    return;
                }
            }
            AppendScriptCommand(list, kScalar[kind], info);
            return;
        }
        // A value without a kind is expanded if it is a struct or class. A field of another type,
        // or an enum that got no kind, is left out without a message.
        if ((candidate.typeCode == kTalvexTypeValueType || candidate.typeCode == kTalvexTypeClass) && !IsScriptingClassEnum(candidate.klass))
            MakeNestedClassCommands(candidate, info, list);
    }

    static void MakeArrayFieldCommand(ScriptFieldCandidate& candidate, ScriptSerializationCommandList& list)
    {
        // A copy, so the caller's candidate keeps its own depth. The level added here is that of
        // the elements, and MakeNestedClassArrayCommands passes it on unchanged, while
        // MakeNestedClassCommands adds its level itself.
        ScriptFieldCandidate arrayCandidate = candidate;
        arrayCandidate.elementClass = GetScriptArrayFieldElementClass(candidate.klass);
        arrayCandidate.elementTypeCode = GetScriptingClassTypeCode(arrayCandidate.elementClass);
        arrayCandidate.depth = candidate.depth + 1;
        if (arrayCandidate.elementClass == nullptr)
            return;
        ScriptFieldInfo info;
        FillScriptFieldInfo(info, candidate.field);
        info.metaFlags = candidate.metaFlags;
        info.valueClass = arrayCandidate.elementClass;
        info.valueTypeCode = arrayCandidate.elementTypeCode;
        // The count word alone: an empty array is the shortest form, whatever its elements would
        // take.
        info.commandStreamBytes = 4;
        if (IsScriptingGenericListClass(candidate.klass))
        {
            // A list is streamed through its backing array, so a list class whose items field is
            // not found gets no command.
            ScriptingFieldPtr items = GetScriptingListItemsField(candidate.klass);
            if (items == nullptr)
                return;
            info.isList = 1;
            info.listItemsOffset = GetScriptingFieldOffset(items);
        }
        const ScriptValueKind kind =
            ClassifyScriptValue(arrayCandidate.elementClass, arrayCandidate.elementTypeCode, *candidate.common, candidate.field);
        if (kind != kScriptKindNone)
        {
            if (kind == kScriptKindBool)
                info.metaFlags |= kToggleMask;
            if (IsReferenceOnlyKey(candidate.key) && !GetScriptKindInfo(kind).holdsReferences)
                return;
            static constexpr std::array<ScriptCommandFunction, kScriptKindCount> kElement =
                MakeElementCommandTable<Backend>(std::make_index_sequence<kScriptKindCount>());
            info.kind = kind;
            info.elementCommand = kElement[kind];
            // ScalarStreamBytes would be wrong here because it rounds up. Five 1-byte elements are
            // packed into 5 bytes with 3 of padding at the end; a rounded minimum would demand 20
            // and refuse a valid count.
            info.elementStreamBytes = GetScriptKindInfo(kind).minimumStreamBytes;
            AppendScriptCommand(list, &ArrayFieldCommand<Backend>, info);
            return;
        }
        if ((arrayCandidate.elementTypeCode == kTalvexTypeValueType || arrayCandidate.elementTypeCode == kTalvexTypeClass) &&
            !IsScriptingClassEnum(arrayCandidate.elementClass))
            MakeNestedClassArrayCommands(arrayCandidate, info, list);
    }

    // A block field joins the block before it when its bytes follow that block's in memory.
    static void AppendBlockField(ScriptSerializationCommandList& list, ScriptFieldInfo& info, uint32_t size)
    {
        // The tail must still be the last command, since only then do the two fields also follow
        // each other in the stream.
        if (list.blockTail >= 0 && size_t(list.blockTail) + 1 == list.commands.size())
        {
            ScriptFieldInfo& block = list.commands[size_t(list.blockTail)].data;
            // Say a 4-byte field at offset 16 started the block and a 12-byte field follows at 20:
            // 16 + 4 matches, bit 1 is set and the block grows to 16 bytes. The limit is on where
            // a field starts, so the last one may reach past byte 256.
            if (uint32_t(block.offset) + block.blockBytes == uint32_t(info.offset) && block.blockBytes / 4 < 64)
            {
                block.blockFieldStarts |= uint64_t(1) << (block.blockBytes / 4);
                block.blockBytes += size;
                block.commandStreamBytes += size;
                return;
            }
        }
        info.blockBytes = size;
        info.blockFieldStarts = 1;
        AppendScriptCommand(list, &BlockCommand<Backend>, info);
        // Set after the append, which has just cleared it.
        list.blockTail = int32_t(list.commands.size()) - 1;
    }

    // The group of a nested class, built with its own callbacks at the given depth.
    static bool BuildGroup(ScriptingClassPtr klass, const ScriptFieldCandidate& candidate, int depth,
                           ScriptSerializationCommandList& list, ScriptSerializationCommandList& group)
    {
        // A false result leaves the field out altogether, header included.
        if (!IsSerializableScriptClass(klass))
            return false;
        // The flag goes in and comes back out, so a build reports the depth limit once, however
        // many groups reach it.
        group.depthLimitReported = list.depthLimitReported;
        ScriptBuilderInput input{klass, candidate.common, depth, candidate.key};
        Build(input, group, false);
        list.depthLimitReported |= group.depthLimitReported;
        // The remap program drops groups with nothing in them. The others keep an empty group,
        // because its header still has work to do, such as moving an array's count. A group of
        // callbacks alone is not empty and stays in the remap program too.
        return !(IsReferenceOnlyKey(candidate.key) && group.commands.empty());
    }

    static void AppendGroup(ScriptSerializationCommandList& list, ScriptCommandFunction header, ScriptFieldInfo& info,
                            const ScriptSerializationCommandList& group)
    {
        // Counts the flattened commands, inner groups included: two fields and a nested header
        // with three commands give 6. TakeScriptGroup skips exactly this many.
        info.groupSize = uint32_t(group.commands.size());
        AppendScriptCommand(list, header, info);
        for (const ScriptSerializationCommand& command : group.commands)
            list.commands.push_back(command);
    }

    static void MakeNestedClassCommands(const ScriptFieldCandidate& candidate, ScriptFieldInfo& info, ScriptSerializationCommandList& list)
    {
        ScriptSerializationCommandList group;
        if (!BuildGroup(candidate.klass, candidate, candidate.depth + 1, list, group))
            return;
        // Must be set before AppendGroup, which copies info into the list.
        info.commandStreamBytes = GroupStreamBytes(group);
        AppendGroup(list, &NestedClassCommand<Backend>, info, group);
    }

    static void MakeNestedClassArrayCommands(const ScriptFieldCandidate& arrayCandidate, ScriptFieldInfo& info,
                                             ScriptSerializationCommandList& list)
    {
        ScriptSerializationCommandList group;
        if (!BuildGroup(arrayCandidate.elementClass, arrayCandidate, arrayCandidate.depth, list, group))
            return;
        // ArrayFieldCommand stands in the list as the header and calls this command, which takes
        // the group placed behind it. commandStreamBytes keeps the 4 set in MakeArrayFieldCommand,
        // since the array may be empty.
        info.elementCommand = &NestedClassArrayCommand<Backend>;
        info.elementClassName = GetScriptingClassName(arrayCandidate.elementClass);
        // 0 for a class without stream data: its elements need no bytes (ReadScriptArrayCount).
        info.elementStreamBytes = GroupStreamBytes(group);
        AppendGroup(list, &ArrayFieldCommand<Backend>, info, group);
    }

    static void AddCallbackCommand(ScriptingClassPtr klass, const CommonScriptingClasses& common, ScriptSerializationCommandList& list,
                                   bool before)
    {
        if (common.iSerializationCallbackReceiver == nullptr || !IsScriptingClassSubclassOf(klass, common.iSerializationCallbackReceiver))
            return;
        const ScriptingMethod interfaceMethod = before ? common.onBeforeSerialize : common.onAfterDeserialize;
        if (interfaceMethod.IsNull())
            return;
        // Finding the class's own implementation of the interface method takes an object. This one
        // serves the lookup only and is not kept in the command.
        ScriptingObjectPtr probe = CreateScriptingObject(klass);
        if (probe == nullptr)
            return;
        const ScriptingMethod resolved = ResolveVirtualScriptingMethod(probe, interfaceMethod);
        if (resolved.IsNull())
            return;
        ScriptFieldInfo info;
        // With the rest zeroed, a callback has no group and no stream bytes, so it adds nothing to
        // the minimum size of the group it stands in.
        memset(&info, 0, sizeof(info));
        info.callback = resolved;
        info.isBefore = before ? 1 : 0;
        info.isAfter = before ? 0 : 1;
        AppendScriptCommand(list, &CallbackCommand<Backend>, info);
    }
};
} // namespace ScriptSerializationDetail

// Defines the ordinary function through which code outside the templates reaches one backend's
// builder. The nested argument is passed on as it is, so the caller decides whether the outer
// callbacks are added.
#define KYREL_INSTANTIATE_SCRIPT_SERIALIZATION(Backend, BuilderName) \
    void BuilderName(const ScriptBuilderInput& input, ScriptSerializationCommandList& list, bool nested) \
    { \
        ScriptSerializationDetail::ScriptCommandBuilder<Backend>::Build(input, list, nested); \
    }
