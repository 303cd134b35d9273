#pragma once
// The serialized form of a curve, the same for every owner (audio sources, filters, clips,
// script fields): m_Curve (a u32 key count, then each key's floats: time, value, in slope, out
// slope, no padding), m_PreInfinity and m_PostInfinity (int32). Float keys are 16 bytes,
// Vector3f keys 40, Quaternionf keys 52. Keys are read in stream order, neither sorted nor
// checked. A key count that cannot fit in the object's remaining bytes is a corruption report
// and an empty curve; keys from a resource image are taken only from inside it.
//
// The backends are the serialization's four (type tree, binary write, binary read, remap);
// this header relies on their member functions only.
#include <cstdint>
#include <cstring>
#include "Runtime/Math/AnimationCurve.h"

namespace AnimationCurveTransferDetail
{
template<class T> struct KeyValueNodes;
template<> struct KeyValueNodes<float>
{
    static constexpr const char* kType = "float";
    static constexpr int kComponents = 1;
};
template<> struct KeyValueNodes<Vector3f>
{
    static constexpr const char* kType = "Vector3f";
    static constexpr int kComponents = 3;
};
template<> struct KeyValueNodes<Quaternionf>
{
    static constexpr const char* kType = "Quaternionf";
    static constexpr int kComponents = 4;
};

template<class Builder>
void EmitCurveLeaf(Builder& builder, const char* name, const char* type, int32_t size, uint32_t metaFlags)
{
    builder.BeginField(name, type, nullptr, metaFlags);
    builder.SetByteSize(size);
    builder.EndField();
}

template<class Builder, class T>
void EmitKeyValueNode(Builder& builder, const char* name)
{
    typedef KeyValueNodes<T> Nodes;
    if constexpr (Nodes::kComponents == 1)
        EmitCurveLeaf(builder, name, "float", 4, 0);
    else
    {
        static const char* const kComponentNames[] = {"x", "y", "z", "w"};
        builder.BeginField(name, Nodes::kType, nullptr, 0x200000);
        for (int i = 0; i < Nodes::kComponents; ++i)
            EmitCurveLeaf(builder, kComponentNames[i], "float", 4, 0);
        builder.SetByteSize(int32_t(4 * Nodes::kComponents));
        builder.EndField();
    }
}
} // namespace AnimationCurveTransferDetail

template<class Backend, class T>
void TransferAnimationCurve(Backend& transfer, AnimationCurveTpl<T>& curve, const char* name, uint32_t metaFlags = 0)
{
    typedef KeyframeTpl<T> Key;
    constexpr size_t kKeyBytes = sizeof(float) * (1 + 3 * AnimationCurveTransferDetail::KeyValueNodes<T>::kComponents);
    static_assert(sizeof(Key) == kKeyBytes, "a key is its floats, without padding");
    if constexpr (Backend::kIsRemapping)
        return; // a curve holds no references
    else if constexpr (Backend::kIsTypeTreeBuilder)
    {
        using namespace AnimationCurveTransferDetail;
        transfer.BeginField(name, "AnimationCurve", &curve, metaFlags);
        transfer.SetVersion(2);
        transfer.BeginField("m_Curve", "vector", &curve.m_Curve, 1);
        transfer.BeginArrayField("Array", "Array", nullptr, 0);
        transfer.BeginField("data", "Keyframe", nullptr, 0);
        EmitCurveLeaf(transfer, "time", "float", 4, 0);
        EmitKeyValueNode<Backend, T>(transfer, "value");
        EmitKeyValueNode<Backend, T>(transfer, "inSlope");
        EmitKeyValueNode<Backend, T>(transfer, "outSlope");
        transfer.SetByteSize(int32_t(kKeyBytes));
        transfer.EndField();
        transfer.EndVariableSizeField();
        transfer.EndField();
        EmitCurveLeaf(transfer, "m_PreInfinity", "int", 4, 1);
        EmitCurveLeaf(transfer, "m_PostInfinity", "int", 4, 1);
        transfer.EndField();
    }
    else if constexpr (Backend::kIsWriting)
    {
        transfer.WriteUInt32(uint32_t(curve.m_Curve.size()));
        if (!curve.m_Curve.empty())
            transfer.WriteDirect(curve.m_Curve.data(), curve.m_Curve.size() * kKeyBytes);
        transfer.WriteDirect(&curve.m_PreInfinity, 4);
        transfer.WriteDirect(&curve.m_PostInfinity, 4);
    }
    else
    {
        static_assert(Backend::kIsReading, "every backend has its branch");
        auto& reader = transfer.GetCachedReader();
        if (reader.IsResourceImageActive())
        {
            // Count and offset in the stream, the keys in the image.
            const uint32_t count = transfer.ReadUInt32();
            const uint32_t offset = transfer.ReadUInt32();
            const uint64_t bytes = uint64_t(count) * kKeyBytes;
            const uint8_t* source = bytes <= SIZE_MAX / 2 ? reader.GetResourceImageData(offset, size_t(bytes)) : nullptr;
            reader.ClearActiveResourceImage();
            curve.m_Curve.resize(source != nullptr ? count : 0);
            if (source != nullptr && count != 0)
                std::memcpy(static_cast<void*>(curve.m_Curve.data()), source, size_t(bytes));
        }
        else
        {
            const uint32_t count = transfer.ReadUInt32();
            const bool fits = reader.CheckCount(int64_t(count), kKeyBytes);
            curve.m_Curve.resize(fits ? count : 0);
            if (fits && count != 0)
                transfer.ReadDirect(curve.m_Curve.data(), size_t(count) * kKeyBytes);
        }
        transfer.ReadDirect(&curve.m_PreInfinity, 4);
        transfer.ReadDirect(&curve.m_PostInfinity, 4);
        curve.InvalidateCache();
    }
}
