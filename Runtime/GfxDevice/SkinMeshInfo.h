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

struct SkinMeshInfo
{
    const uint8_t* inVertices = nullptr; // position first in each vertex, then normal when skinNormals
    int inStride = 0;
    int vertexCount = 0;
    const BoneInfluence4* boneWeights = nullptr;
    const Matrix4x4f* cachedPose = nullptr; // bone matrices
    int boneCount = 0;
    bool skinNormals = false;
    void* outVertices = nullptr; // replaced by the mapped buffer when a destination VBO is given
    int outStride = 0;
    // Owned bone-matrix buffer (label Skinning); freed once the pass is done with the record.
    void* allocatedBuffer = nullptr;

    void FreeBoneBuffer();
};

// The skinning job of the mesh area: skins the record's vertices into its output. Null until
// that area installs it (skinning then writes nothing).
typedef void (*SkinMeshJobFunction)(SkinMeshInfo& info);
void SetSkinMeshJob(SkinMeshJobFunction job);
SkinMeshJobFunction GetSkinMeshJob();
