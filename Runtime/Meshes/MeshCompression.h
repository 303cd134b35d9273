#pragma once
// Bit-packed storage of meshes and rotation curves. Items are written one after another,
// least significant bit first, filling each byte from its low bit up; an item may straddle
// bytes. The float form maps each value onto m_Start + q / (2^bits - 1) * m_Range; the integer
// form stores unsigned values of m_BitSize bits; the quaternion form stores each rotation in
// 32 bits (a 3-bit header naming the largest component and its sign, then the other three).
#include <cstdint>
#include "Runtime/Animation/QuaternionCurve.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Memory/STLAllocator.h"

class Mesh;

struct PackedBitVector
{
    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    uint8_t m_BitSize = 0;
    DynamicArray<uint8_t> m_Data;

    // Packs chunkCount chunks of itemsPerChunk floats, the source advancing chunkStride bytes
    // from chunk to chunk. With adjustBitSize the size grows or shrinks by ceil(log2(range)).
    // Sizes are kept within 1..31 (a range of 0 packs zeros that read back as m_Start).
    void PackFloats(const float* data, int itemsPerChunk, int chunkStride, int chunkCount, int bitSize, bool adjustBitSize);
    // Unpacks from item firstItem; chunkCount -1 means m_NumItems / itemsPerChunk chunks.
    void UnpackFloats(float* out, int itemsPerChunk, int chunkStride, int firstItem, int chunkCount) const;
    // Bit size: the fewest bits that hold the largest value.
    void PackInts(const uint32_t* values, uint32_t count);
    void PackInts(const uint16_t* values, uint32_t count);
    void UnpackInts(uint32_t* out) const;
    void UnpackInts(uint16_t* out) const;

    // Whether m_Data holds every item the count and bit size need, the size at most 32.
    bool IsConsistent() const;
    void Clear();
};

struct PackedQuatVector
{
    uint32_t m_NumItems = 0;
    DynamicArray<uint8_t> m_Data;

    void PackQuats(const Quaternionf* quaternions, uint32_t count);
    void UnpackQuats(Quaternionf* out) const;
    bool IsConsistent() const { return m_Data.size() >= size_t(m_NumItems) * 4; }
};

// Compression levels of meshes: base bit sizes of positions, uvs and normals/tangents.
struct MeshCompressionBits
{
    int positions;
    int uvs;
    int normals;
};
MeshCompressionBits GetMeshCompressionBits(int level);

struct CompressedMesh
{
    PackedBitVector m_Vertices;
    PackedBitVector m_UV;
    PackedBitVector m_BindPoses;
    PackedBitVector m_Normals;
    PackedBitVector m_Tangents;
    PackedBitVector m_Weights;      // integer form
    PackedBitVector m_NormalSigns;  // integer form
    PackedBitVector m_TangentSigns; // integer form
    PackedBitVector m_BoneIndices;  // integer form
    PackedBitVector m_Triangles;    // integer form
    PackedBitVector m_Colors;       // integer form

    void Compress(Mesh& mesh, int level);
    // Rebuilds the mesh's indices, vertices, bind poses and skin. Check first with
    // FindInconsistency: this trusts the record.
    void Decompress(Mesh& mesh) const;
    // Null when the record can be decompressed safely, else the broken rule.
    const char* FindInconsistency() const;

    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "CompressedMesh"; }
};

// The animation clip's compressed rotation curve.
struct CompressedAnimationCurve
{
    EngineString m_Path;
    PackedBitVector m_Times;  // integer form: differences of hundredths of a second
    PackedQuatVector m_Values;
    PackedBitVector m_Slopes; // float form, 6 bits
    int32_t m_PreInfinity = 0;
    int32_t m_PostInfinity = 0;

    void CompressQuaternionCurve(const QuaternionCurve& curve);
    // A record whose values or slopes do not match its times gives an error and an empty
    // curve; answers whether the curve was filled.
    bool DecompressQuaternionCurve(QuaternionCurve& curve) const;
};

// Transfers of the two packed forms, for every field list that stores them.
template<class TransferFunction> void TransferPackedFloats(TransferFunction& transfer, PackedBitVector& vector, const char* name);
template<class TransferFunction> void TransferPackedInts(TransferFunction& transfer, PackedBitVector& vector, const char* name);
// A byte array (count, bytes, alignment); read in one block rather than byte by byte.
template<class TransferFunction>
void TransferMeshBytes(TransferFunction& transfer, DynamicArray<uint8_t>& bytes, const char* name, uint32_t metaFlags);
