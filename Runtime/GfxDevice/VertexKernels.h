#pragma once
// The bulk vertex arithmetic: matrix copies and products, skin matrices, whole-stream
// transforms for dynamic batching and sprite geometry, CPU skinning with 1, 2 or 4 bones per
// vertex, and face-normal summation. Leaf routines on raw pointers: no allocation, no state,
// no error reports; the caller guarantees layouts and sizes. Streams run from begin up to (not
// including) end; outputs are packed records in input order and nothing past the last record
// is written.
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"

struct SkinMeshInfo;

void CopyMatrix4x4(const float* source, float* destination);
// destination may be source.
void TransposeMatrix4x4(const float* source, float* destination);
// out[i] = m * bones[i] * bindPoses[i]; out may be bones (each bone is read before its result
// is stored).
void CalculateSkinMatrices(const Matrix4x4f& m, const Matrix4x4f* bones, const Matrix4x4f* bindPoses, Matrix4x4f* out, int count);

// Channel sets of the stream kernels: position; position and normal; position, normal and
// tangent.
enum VertexKernelChannels
{
    kKernelP = 0,
    kKernelPN = 1,
    kKernelPNT = 2,
};

// One member of the stream-transform family: (positions begin, positions end, copy source,
// matrix, out, input stride, tangent source). The normal is read from the 12 bytes after the
// position; all three sources advance by the input stride. Output record: position', then
// normal' (PN, PNT), then the copied words, then tangent' with its w kept (PNT).
typedef void (*TransformVerticesKernel)(const uint8_t* begin, const uint8_t* end, const uint8_t* copySource, const Matrix4x4f& matrix,
                                        uint8_t* out, int stride, const uint8_t* tangentSource);
// copyWords 0 to 5 (32-bit words copied after the normal).
TransformVerticesKernel GetTransformVerticesKernel(VertexKernelChannels channels, int copyWords);

// Sprite records in (20 bytes: position, uv) to: position', [normal = -M.c2], colour word, uv,
// [tangent = (M.c0, -1)].
enum TransformPointsVariant
{
    kTransformPointsPlain = 0,
    kTransformPointsWithNormal = 1,
    kTransformPointsWithNormalTangent = 2,
};
void TransformPointsKernel(TransformPointsVariant variant, const uint8_t* begin, const uint8_t* end, const Matrix4x4f& matrix, uint8_t* out,
                           uint32_t color);

// Packed records (12, 24 or 40 bytes by channel set), one influence record per vertex; the
// weights are used as stored. out is begin (skinning in place) or a buffer apart from the input.
// Bones per vertex other than 1, 2 and 4 write nothing.
void SkinKernel(int bonesPerVertex, VertexKernelChannels channels, const Matrix4x4f* bones, const uint8_t* begin, const uint8_t* end,
                const void* influences, uint8_t* out);

// The whole record through the packed kernels: false (nothing done) when tangents are skinned
// without normals; does nothing for a bones-per-vertex value other than 1, 2 and 4.
bool SkinVerticesNEON(const SkinMeshInfo& info);
// The strided fallback: positions only, the rest of each output record untouched.
void SkinVerticesGeneric(const SkinMeshInfo& info);

// Area-weighted vertex normals of a triangle list, normalised; unused vertices get zero.
void RecalculateNormalsKernel(const uint8_t* positions, int positionStride, const uint32_t* indices, int vertexCount, int triangleCount,
                              uint8_t* normals, int normalStride);
