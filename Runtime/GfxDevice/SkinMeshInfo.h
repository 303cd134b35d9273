#pragma once
// The CPU skinning record of a renderer (built by the mesh area) as the device's skinning
// pass hands it to a skinning job.
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"

struct BoneInfluence4
{
    float weight[4];
    int32_t boneIndex[4];
};

struct BlendShapeData;
class GPUSkinningInfo;

struct SkinMeshInfo
{
    const uint8_t* inVertices = nullptr; // position first in each vertex, then normal when skinNormals
    int inStride = 0;
    int vertexCount = 0;
    // Four-bone influences; `influences` (when set) takes precedence and follows bonesPerVertex.
    const BoneInfluence4* boneWeights = nullptr;
    const Matrix4x4f* cachedPose = nullptr; // bone matrices
    int boneCount = 0;
    bool skinNormals = false;
    void* outVertices = nullptr; // replaced by the mapped buffer when a destination VBO is given
    int outStride = 0;
    // Owned bone-matrix buffer (label Skinning); freed once the pass is done with the record.
    void* allocatedBuffer = nullptr;

    // 1, 2 or 4; the influence records: a u32 index, two weights and two u32 indices, or a
    // BoneInfluence4.
    int bonesPerVertex = 4;
    const void* influences = nullptr;
    bool skinTangents = false;
    int normalOffset = 12;
    int tangentOffset = 24;
    // Leading blend-shape channels to apply before skinning, their weights (inside the bone
    // buffer) and the mesh's shapes.
    int blendShapeCount = 0;
    const float* blendShapeWeights = nullptr;
    const BlendShapeData* blendShapes = nullptr;
    bool gpuSkinning = false;
    GPUSkinningInfo* gpuSkinningInfo = nullptr;

    // One 64-byte aligned block for boneCount matrices followed by blendShapeCount weights;
    // nothing when both are 0.
    void AllocateBoneBuffer();
    void FreeBoneBuffer();
    const void* GetInfluences() const { return influences != nullptr ? influences : boneWeights; }
};

// The skinning job of the mesh area: skins the record's vertices into its output. Null until
// that area installs it (skinning then writes nothing).
typedef void (*SkinMeshJobFunction)(SkinMeshInfo& info);
void SetSkinMeshJob(SkinMeshJobFunction job);
SkinMeshJobFunction GetSkinMeshJob();
