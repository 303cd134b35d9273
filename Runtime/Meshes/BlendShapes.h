#pragma once
// Applying a mesh's blend shapes to a copy of its vertices before skinning: each active
// channel adds its interpolated frame offsets to positions, normals and tangents.
#include <cstdint>

struct SkinMeshInfo;
struct BlendShapeData;
struct MeshBlendShape;

// Copies inStride x vertexCount source bytes to out, then applies every channel whose weight
// is above 0.0001 (the first info.blendShapeCount channels, weights in full-weight units).
void ApplyBlendShapes(const SkinMeshInfo& info, uint8_t* out);
// Adds the frame's offsets scaled by weight (at most 1; nothing at or below 0.0001).
void ApplyBlendShapeFrame(const MeshBlendShape& frame, const BlendShapeData& data, const SkinMeshInfo& info, uint8_t* out, float weight);
