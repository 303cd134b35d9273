#pragma once
// CPU transforms of vertex data into the interleaved default layout of dynamic geometry.
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"

// Transforms vertices [firstVertex, firstVertex + count) of the mesh data into dst, which
// holds the channels of channelMask interleaved in channel order with their default sizes:
// positions as points, normals and tangents as directions (tangent w kept), other channels
// copied. A channel of the mask that the mesh lacks is written as zeros. Single-stream float
// layouts in channel order go through the stream kernels (normals and tangents by the matrix as
// it is); every other layout through a plain loop whose normals and tangents are divided by the
// length of the matrix's first column.
void TransformVerticesStrided(const VertexBufferData& data, int firstVertex, int count, const Matrix4x4f& matrix,
                              uint32_t channelMask, uint8_t* dst);

// Transforms `count` vertices laid out as dst is (interleaved channels of channelMask) from
// src to dst: positions as points; normals and tangents as directions when the mask has them.
void TransformPointsStrided(const uint8_t* src, int count, const Matrix4x4f& matrix, uint32_t channelMask, uint8_t* dst);

// Sprite vertices (20 bytes each: position, uv; inputBytes / 20 of them) to dynamic-batch
// records: position by the full matrix, [normal = -z axis], the colour word, uv, [tangent =
// (x axis, -1)].
void TransformPointsStrided(uint8_t* out, const Matrix4x4f& matrix, int inputBytes, const uint8_t* spriteVertices, uint32_t color, bool wantNormal,
                            bool wantTangent);
