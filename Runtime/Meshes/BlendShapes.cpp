/*
 * Adds weighted vertex offsets to a fresh copy of a mesh's vertices. ApplyBlendShapes makes the
 * copy, then picks for each active channel the one or two frames around its weight, and
 * ApplyBlendShapeFrame adds their scaled offsets. Contributions add up, so several channels can
 * move the same vertex. The source is only read, and out must have room for all copied vertices.
 */
#include "Runtime/Meshes/BlendShapes.h"
#include <cstring>
#include "Runtime/GfxDevice/SkinMeshInfo.h"
#include "Runtime/Meshes/Mesh.h"

namespace
{
const float kBlendShapeEpsilon = 0.0001f;

// Copies the three floats in and out because a byte address inside a vertex promises no alignment.
inline void AddScaled(uint8_t* target, const Vector3f& offset, float weight)
{
    float v[3];
    std::memcpy(v, target, 12);
    v[0] += offset.x * weight;
    v[1] += offset.y * weight;
    v[2] += offset.z * weight;
    std::memcpy(target, v, 12);
}
} // namespace

const char* BlendShapeData::GetChannelName(int index) const
{
    if (index < 0 || size_t(index) >= channels.size())
        return "";
    return channels[size_t(index)].name.c_str();
}

// The first match wins, and -1 means none. The name must not be null, as strcmp reads it.
int BlendShapeData::GetChannelIndexByName(const char* name) const
{
    for (size_t i = 0; i < channels.size(); i++)
        if (std::strcmp(channels[i].name.c_str(), name) == 0)
            return int(i);
    return -1;
}

int BlendShapeData::GetChannelIndexByHash(uint32_t hash) const
{
    for (size_t i = 0; i < channels.size(); i++)
        if (channels[i].nameHash == hash)
            return int(i);
    return -1;
}

void ApplyBlendShapeFrame(const MeshBlendShape& frame, const BlendShapeData& data, const SkinMeshInfo& info, uint8_t* out, float weight)
{
    if (weight <= kBlendShapeEpsilon)
        return;
    // Caps overshoot: a single frame full at 100 and driven to 150 arrives as 1.5 and applies as
    // 1.
    if (weight > 1.0f)
        weight = 1.0f;
    const bool normals = info.skinNormals && frame.hasNormals;
    // Tangents are blended only together with normals.
    const bool tangents = normals && info.skinTangents && frame.hasTangents;
    const size_t vertexCount = size_t(info.vertexCount > 0 ? info.vertexCount : 0);
    // Summed as size_t so that a large first vertex plus count does not wrap in 32 bits.
    const size_t end = size_t(frame.firstVertex) + frame.vertexCount;
    if (end > data.vertices.size())
        return; // a damaged frame table: the loader should have refused it
    for (size_t i = frame.firstVertex; i < end; i++)
    {
        // Frames are sparse: each record names the vertex it moves, and an index outside the mesh
        // is skipped.
        const BlendShapeVertex& v = data.vertices[i];
        if (v.index >= vertexCount)
            continue;
        uint8_t* target = out + size_t(info.inStride) * v.index;
        AddScaled(target, v.vertex, weight);
        if (normals)
            AddScaled(target + info.normalOffset, v.normal, weight);
        if (tangents)
            AddScaled(target + info.tangentOffset, v.tangent, weight);
    }
}

void ApplyBlendShapes(const SkinMeshInfo& info, uint8_t* out)
{
    // Runs even without blend shapes, so out always holds the vertices.
    std::memcpy(out, info.inVertices, size_t(info.inStride) * size_t(info.vertexCount > 0 ? info.vertexCount : 0));
    const BlendShapeData* data = info.blendShapes;
    if (data == nullptr || info.blendShapeWeights == nullptr)
        return;
    // The smaller count keeps both the weights and the channels in range.
    const int channelCount = info.blendShapeCount < int(data->channels.size()) ? info.blendShapeCount : int(data->channels.size());
    for (int c = 0; c < channelCount; c++)
    {
        const float w = info.blendShapeWeights[c];
        // Written as a negation so that a NaN weight is skipped too.
        if (!(w > kBlendShapeEpsilon))
            continue;
        const MeshBlendShapeChannel& channel = data->channels[size_t(c)];
        const int f = channel.frameIndex;
        const int n = channel.frameCount;
        if (n <= 0 || f < 0 || size_t(f) + size_t(n) > data->shapes.size() || size_t(f) + size_t(n) > data->fullWeights.size())
            continue;
        const float* full = data->fullWeights.data();
        // Below the first frame its offsets fade in from zero: weight 25 against a full weight of
        // 50 gives 0.5.
        if (w < full[f] || n == 1)
        {
            ApplyBlendShapeFrame(data->shapes[size_t(f)], *data, info, out, w / full[f]);
            continue;
        }
        const int last = f + n - 1;
        if (w > full[last])
        {
            // Beyond the last frame's full weight there is no frame to interpolate towards:
            // the last frame applies fully.
            ApplyBlendShapeFrame(data->shapes[size_t(last)], *data, info, out, 1.0f);
            continue;
        }
        // Stops at last - 1 so that upper stays a valid frame. With full weights 50, 80, 100 and w
        // = 90, lower ends on 80, and t is 10 / 20 = 0.5.
        int lower = f;
        while (lower + 1 < last && full[lower + 1] < w)
            lower++;
        const int upper = lower + 1;
        const float span = full[upper] - full[lower];
        if (!(span > 0.0f))
        {
            // Two frames at the same full weight: the upper one holds.
            ApplyBlendShapeFrame(data->shapes[size_t(upper)], *data, info, out, 1.0f);
            continue;
        }
        const float t = (w - full[lower]) / span;
        ApplyBlendShapeFrame(data->shapes[size_t(lower)], *data, info, out, 1.0f - t);
        ApplyBlendShapeFrame(data->shapes[size_t(upper)], *data, info, out, t);
    }
}
