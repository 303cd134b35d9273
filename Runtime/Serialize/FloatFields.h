#pragma once
// Small structures of floats (vectors, colours, rectangles) in the serialized form: a node with
// float children in the type tree, the plain floats in the stream, nothing to remap. Also the
// packed colour, a "ColorRGBA" node of version 2 holding one word.
#include <cstdint>
#include <type_traits>

namespace FloatFieldNames
{
inline constexpr const char* kXYZW[] = {"x", "y", "z", "w"};
inline constexpr const char* kRGBA[] = {"r", "g", "b", "a"};
inline constexpr const char* kRect[] = {"x", "y", "width", "height"};
} // namespace FloatFieldNames

// Meta flag the vector types carry in type trees.
inline constexpr uint32_t kVectorFieldMetaFlag = 0x200000;

template<class TransferFunction>
void TransferFloatFields(TransferFunction& transfer, const char* name, const char* type, float* values,
                         const char* const* childNames, int count, uint32_t metaFlags, int version = 1)
{
    if constexpr (TransferFunction::kIsRemapping)
        return;
    else if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        transfer.BeginField(name, type, values, metaFlags);
        if (version > 1)
            transfer.SetVersion(version);
        for (int i = 0; i < count; i++)
            transfer.Transfer(values[i], childNames[i]);
        transfer.EndField();
    }
    else
    {
        for (int i = 0; i < count; i++)
            transfer.Transfer(values[i], childNames[i]);
    }
}

// "Vector2f", "Vector3f" or "Vector4f" by the count of floats.
template<class TransferFunction>
void TransferVectorField(TransferFunction& transfer, const char* name, float* values, int count,
                         uint32_t metaFlags = kVectorFieldMetaFlag)
{
    static constexpr const char* kTypes[] = {"", "", "Vector2f", "Vector3f", "Vector4f"};
    TransferFloatFields(transfer, name, kTypes[count], values, FloatFieldNames::kXYZW, count, metaFlags);
}

template<class TransferFunction>
void TransferColorField(TransferFunction& transfer, const char* name, float* rgba, uint32_t metaFlags = 0)
{
    TransferFloatFields(transfer, name, "ColorRGBA", rgba, FloatFieldNames::kRGBA, 4, metaFlags);
}

template<class TransferFunction>
void TransferRectField(TransferFunction& transfer, const char* name, float* xywh, uint32_t metaFlags = 0)
{
    TransferFloatFields(transfer, name, "Rectf", xywh, FloatFieldNames::kRect, 4, metaFlags, 2);
}

// The same for a whole record of floats (Vector3f, ColorRGBAf, Rectf, Quaternionf, ...), the
// count from its size. Prefer these to a pointer at the first member: the floats are reached
// through the record they belong to, not past the end of its first member.
template<class Record>
float* FloatsOf(Record& record)
{
    static_assert(std::is_standard_layout_v<Record> && std::is_trivially_copyable_v<Record> &&
                  sizeof(Record) % sizeof(float) == 0, "a record of floats only");
    return reinterpret_cast<float*>(&record);
}

template<class TransferFunction, class Vector>
    requires std::is_class_v<Vector>
void TransferVectorField(TransferFunction& transfer, const char* name, Vector& vector, uint32_t metaFlags = kVectorFieldMetaFlag)
{
    constexpr int kCount = int(sizeof(Vector) / sizeof(float));
    static_assert(kCount >= 2 && kCount <= 4, "Vector2f, Vector3f or Vector4f");
    TransferVectorField(transfer, name, FloatsOf(vector), kCount, metaFlags);
}

template<class TransferFunction, class Color>
    requires std::is_class_v<Color>
void TransferColorField(TransferFunction& transfer, const char* name, Color& rgba, uint32_t metaFlags = 0)
{
    static_assert(sizeof(Color) == 4 * sizeof(float), "four float channels");
    TransferColorField(transfer, name, FloatsOf(rgba), metaFlags);
}

template<class TransferFunction, class Rect>
    requires std::is_class_v<Rect>
void TransferRectField(TransferFunction& transfer, const char* name, Rect& xywh, uint32_t metaFlags = 0)
{
    static_assert(sizeof(Rect) == 4 * sizeof(float), "x, y, width and height");
    TransferRectField(transfer, name, FloatsOf(xywh), metaFlags);
}

// "ColorRGBA" of type version 2: the colour packed in one word named "rgba" (any colour type
// with GetUInt32() and a constructor from the word).
template<class TransferFunction, class PackedColor>
void TransferPackedColorField(TransferFunction& transfer, const char* name, PackedColor& color, uint32_t metaFlags = 0,
                              uint32_t wordFlags = 0)
{
    uint32_t word = color.GetUInt32();
    if constexpr (TransferFunction::kIsTypeTreeBuilder)
    {
        transfer.BeginField(name, "ColorRGBA", &color, metaFlags);
        transfer.SetVersion(2);
        transfer.Transfer(word, "rgba", wordFlags);
        transfer.EndField();
    }
    else if constexpr (!TransferFunction::kIsRemapping)
    {
        transfer.Transfer(word, "rgba", wordFlags);
        color = PackedColor(word);
    }
}
