/*
 * Transforms vertices on the CPU by a matrix into packed output: ranges of a mesh, sprite records
 * of 20 bytes, or vertices that are already packed. For a mesh, TransformVerticesStrided resolves
 * each channel to a source pointer and stride, KernelsFit decides whether the layout suits a
 * specialised kernel, and TransformVerticesGeneric handles other layouts one channel at a time.
 * Where a channel mask is given, it alone fixes the output layout: the chosen channels in index
 * order at their default sizes. The destination must have room for count vertices of that stride.
 */
#include "Runtime/GfxDevice/TransformVertices.h"
#include <cmath>
#include <cstring>
#include <initializer_list>
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/GfxDevice/VertexKernels.h"

namespace
{
void TransformPoint(const Matrix4x4f& m, const float* in, float* out)
{
    const Vector3f v = m.MultiplyPoint3(Vector3f(in[0], in[1], in[2]));
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

void TransformDirection(const Matrix4x4f& m, const float* in, float* out)
{
    const Vector3f v = m.MultiplyVector3(Vector3f(in[0], in[1], in[2]));
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
} // namespace

namespace
{
// The three transform kinds read and write a fixed 12 or 16 bytes of floats; only the copy and
// zero kinds look at the channel's size.
enum ChannelTransform
{
    kTransformAsPoint,
    kTransformAsDirection,
    kTransformAsDirectionKeepW,
    kCopyChannel,
    kZeroChannel,
};

// One channel's walk over all vertices: a single kind of work per loop keeps the loops tight.
void TransformChannel(ChannelTransform kind, const Matrix4x4f& matrix, const uint8_t* src, int srcStride, uint8_t* dst, int dstStride, int size,
                      int count)
{
    // The matrix is stored by columns, with the translation in elements 12 to 14. With a
    // translation of (10, 0, 0) and no rotation or scale the point (1, 2, 3) becomes (11, 2, 3),
    // while as a direction it stays (1, 2, 3).
    const float* m = matrix.m_Data;
    switch (kind)
    {
    case kTransformAsPoint:
        for (int i = 0; i < count; i++, src += srcStride, dst += dstStride)
        {
            float v[3];
            std::memcpy(v, src, 12);
            const float r[3] = {m[0] * v[0] + m[4] * v[1] + m[8] * v[2] + m[12], m[1] * v[0] + m[5] * v[1] + m[9] * v[2] + m[13],
                                m[2] * v[0] + m[6] * v[1] + m[10] * v[2] + m[14]};
            std::memcpy(dst, r, 12);
        }
        break;
    case kTransformAsDirection:
        for (int i = 0; i < count; i++, src += srcStride, dst += dstStride)
        {
            float v[3];
            std::memcpy(v, src, 12);
            const float r[3] = {m[0] * v[0] + m[4] * v[1] + m[8] * v[2], m[1] * v[0] + m[5] * v[1] + m[9] * v[2],
                                m[2] * v[0] + m[6] * v[1] + m[10] * v[2]};
            std::memcpy(dst, r, 12);
        }
        break;
    case kTransformAsDirectionKeepW:
        for (int i = 0; i < count; i++, src += srcStride, dst += dstStride)
        {
            float v[4];
            std::memcpy(v, src, 16);
            // The fourth float is passed on untouched, so a tangent's w survives the transform.
            const float r[4] = {m[0] * v[0] + m[4] * v[1] + m[8] * v[2], m[1] * v[0] + m[5] * v[1] + m[9] * v[2],
                                m[2] * v[0] + m[6] * v[1] + m[10] * v[2], v[3]};
            std::memcpy(dst, r, 16);
        }
        break;
    case kCopyChannel:
        if (size == 4)
        {
            for (int i = 0; i < count; i++, src += srcStride, dst += dstStride)
                std::memcpy(dst, src, 4);
        }
        else
        {
            for (int i = 0; i < count; i++, src += srcStride, dst += dstStride)
                std::memcpy(dst, src, size);
        }
        break;
    case kZeroChannel:
        for (int i = 0; i < count; i++, dst += dstStride)
            std::memset(dst, 0, size);
        break;
    }
}
} // namespace

namespace
{
// Source of one channel of a batch: vertex 0 of the range and its stream's stride; null when
// the mesh lacks the channel.
struct ChannelSource
{
    const uint8_t* pointer = nullptr;
    int stride = 0;
    int stream = -1;
    int offset = 0;
    bool defaultSize = false;
};

// The stream kernels read the normal right after the position and copy colour, uv and uv2 as
// one run at the position's stride: only a single-stream layout of default-sized channels in
// channel order qualifies.
bool KernelsFit(const ChannelSource* sources, uint32_t channelMask, int& copyWords, const uint8_t*& copySource)
{
    auto has = [&](int c) { return (channelMask & (1u << c)) != 0; };
    const ChannelSource& position = sources[kShaderChannelVertex];
    if (!has(kShaderChannelVertex) || position.pointer == nullptr || !position.defaultSize)
        return false;
    // The caller's kernels take position, position and normal, or all three, so a tangent without
    // a normal has no kernel to go to.
    if (has(kShaderChannelTangent) && !has(kShaderChannelNormal))
        return false;
    if (has(kShaderChannelColor) && has(kShaderChannelTexCoord1) && !has(kShaderChannelTexCoord0))
        return false;
    for (int c = 0; c < kShaderChannelCount; c++)
    {
        if (!has(c))
            continue;
        if (sources[c].pointer == nullptr || !sources[c].defaultSize || sources[c].stream != position.stream)
            return false;
    }
    if (has(kShaderChannelNormal) && sources[kShaderChannelNormal].offset != position.offset + 12)
        return false;
    copyWords = 0;
    copySource = nullptr;
    int expectedOffset = -1;
    // Each channel must start where the last one ended. A 4-byte colour at offset 24 and an 8-byte
    // uv need the uv at 28, and copyWords reaches 1 + 2 = 3. The first channel found only sets
    // copySource, so the initial -1 is never compared.
    for (int c : {int(kShaderChannelColor), int(kShaderChannelTexCoord0), int(kShaderChannelTexCoord1)})
    {
        if (!has(c))
            continue;
        if (copySource == nullptr)
            copySource = sources[c].pointer;
        else if (sources[c].offset != expectedOffset)
            return false;
        const int words = GetDefaultChannelByteSize(c) / 4;
        expectedOffset = sources[c].offset + words * 4;
        copyWords += words;
    }
    return true;
}

// The plain per-vertex loop for every other layout. Normals and tangents go through the 3x3
// part divided by the length of the first column, so a uniform scale leaves their length.
void TransformVerticesGeneric(const ChannelSource* sources, uint32_t channelMask, int count, const Matrix4x4f& matrix, uint8_t* dst)
{
    Matrix4x4f normalMatrix = matrix;
    const float* m = matrix.m_Data;
    const float length = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    // Dividing by a first column of almost no length would blow the values up, so the matrix is
    // then used as it is.
    if (length > 1e-6f)
    {
        const float inv = 1.0f / length;
        // With a uniform scale of 2 the first column is (2, 0, 0), inv is 0.5 and a unit normal
        // keeps length 1. A scale of 2 on x alone halves a normal along y, since only the first
        // column is measured.
        for (int col = 0; col < 3; col++)
            for (int r = 0; r < 3; r++)
                normalMatrix.m_Data[col * 4 + r] *= inv;
    }
    const int dstStride = int(GetDefaultVertexStride(channelMask));
    int dstOffset = 0;
    for (int c = 0; c < kShaderChannelCount; c++)
    {
        if (!(channelMask & (1u << c)))
            continue;
        const int size = GetDefaultChannelByteSize(c);
        const ChannelSource& source = sources[c];
        ChannelTransform kind = kCopyChannel;
        const Matrix4x4f* use = &matrix;
        // A requested channel the mesh lacks still takes its place, filled with zeros, so the
        // offsets after it match the mask.
        if (source.pointer == nullptr)
            kind = kZeroChannel;
        else if (c == kShaderChannelVertex)
            kind = kTransformAsPoint;
        else if (c == kShaderChannelNormal)
            kind = kTransformAsDirection, use = &normalMatrix;
        else if (c == kShaderChannelTangent)
            kind = kTransformAsDirectionKeepW, use = &normalMatrix;
        TransformChannel(kind, *use, source.pointer, source.stride, dst + dstOffset, dstStride, size, count);
        dstOffset += size;
    }
}
} // namespace

void TransformVerticesStrided(const VertexBufferData& data, int firstVertex, int count, const Matrix4x4f& matrix,
                              uint32_t channelMask, uint8_t* dst)
{
    if (count <= 0)
        return;
    ChannelSource sources[kShaderChannelCount];
    for (int c = 0; c < kShaderChannelCount; c++)
    {
        const ChannelInfo& channel = data.channels[c];
        // A channel that cannot be read keeps its null pointer: if the mask asks for it,
        // KernelsFit refuses the layout and the generic loop writes zeros.
        if (!channel.IsValid() || channel.stream >= kMaxVertexStreams || data.buffer == nullptr)
            continue;
        const StreamInfo& stream = data.streams[channel.stream];
        ChannelSource& source = sources[c];
        source.stride = stream.stride;
        source.stream = channel.stream;
        source.offset = channel.offset;
        // The pointer is already at the first vertex of the range, so the loops count from 0.
        // Vertex 10 at stride 32, with a channel offset of 12 and a stream offset of 0, is at byte
        // 332.
        source.pointer = data.buffer + stream.offset + channel.offset + size_t(firstVertex) * stream.stride;
        // Floats at their default size, the colour as one packed word.
        source.defaultSize = c == kShaderChannelColor ? (channel.format == 2 && channel.dimension == 1)
                                                      : (channel.format == 0 && int(channel.dimension) * 4 == GetDefaultChannelByteSize(c));
    }
    int copyWords = 0;
    const uint8_t* copySource = nullptr;
    if (KernelsFit(sources, channelMask, copyWords, copySource))
    {
        const bool normals = (channelMask & (1u << kShaderChannelNormal)) != 0;
        const bool tangents = (channelMask & (1u << kShaderChannelTangent)) != 0;
        const VertexKernelChannels set = tangents ? kKernelPNT : (normals ? kKernelPN : kKernelP);
        const ChannelSource& position = sources[kShaderChannelVertex];
        // Without a tangent or copied channels the position pointer is passed instead, so the
        // kernel gets no null pointer.
        const uint8_t* tangentSource = tangents ? sources[kShaderChannelTangent].pointer : position.pointer;
        GetTransformVerticesKernel(set, copyWords)(position.pointer, position.pointer + size_t(position.stride) * count,
                                                   copySource != nullptr ? copySource : position.pointer, matrix, dst, position.stride,
                                                   tangentSource);
        return;
    }
    TransformVerticesGeneric(sources, channelMask, count, matrix, dst);
}

void TransformPointsStrided(uint8_t* out, const Matrix4x4f& matrix, int inputBytes, const uint8_t* spriteVertices, uint32_t color, bool wantNormal,
                            bool wantTangent)
{
    // Only whole 20-byte records count: 50 bytes give 40, so two records are transformed and the
    // last 10 bytes are left out.
    const uint8_t* end = spriteVertices + (inputBytes / 20) * 20;
    if (wantNormal && wantTangent)
        TransformPointsKernel(kTransformPointsWithNormalTangent, spriteVertices, end, matrix, out, color);
    else if (wantNormal)
        TransformPointsKernel(kTransformPointsWithNormal, spriteVertices, end, matrix, out, color);
    else if (!wantTangent)
        TransformPointsKernel(kTransformPointsPlain, spriteVertices, end, matrix, out, color);
    else
    {
        // The device reserved a tangent after uv: fill it with the matrix's x axis, as the
        // records with a normal carry it.
        const float tangent[4] = {matrix.m_Data[0], matrix.m_Data[1], matrix.m_Data[2], -1.0f};
        // The plain kernel runs on one record at a time so that the output can advance by 40
        // bytes: 24 up to the end of uv and 16 of tangent.
        for (const uint8_t* in = spriteVertices; in < end; in += 20, out += 40)
        {
            TransformPointsKernel(kTransformPointsPlain, in, in + 20, matrix, out, color);
            std::memcpy(out + 24, tangent, 16);
        }
    }
}

// Source and destination share one packed layout, so the same offsets serve both, and dst may
// equal src for work in place. Unlike in TransformVerticesGeneric, the matrix is not rescaled for
// directions, so a scale changes their length.
void TransformPointsStrided(const uint8_t* src, int count, const Matrix4x4f& matrix, uint32_t channelMask, uint8_t* dst)
{
    const int stride = int(GetDefaultVertexStride(channelMask));
    int normalOffset = -1;
    int tangentOffset = -1;
    int offset = 0;
    for (int c = 0; c < kShaderChannelCount; c++)
    {
        if (!(channelMask & (1u << c)))
            continue;
        if (c == kShaderChannelNormal)
            normalOffset = offset;
        if (c == kShaderChannelTangent)
            tangentOffset = offset;
        offset += GetDefaultChannelByteSize(c);
    }
    for (int i = 0; i < count; i++)
    {
        const uint8_t* in = src + size_t(i) * stride;
        uint8_t* out = dst + size_t(i) * stride;
        // The full copy carries over colour, uv and the tangent's w; the steps below then
        // overwrite only what is transformed.
        if (out != in)
            std::memcpy(out, in, stride);
        float v[4];
        float r[4];
        if (channelMask & 1u)
        {
            std::memcpy(v, in, 12);
            TransformPoint(matrix, v, r);
            std::memcpy(out, r, 12);
        }
        if (normalOffset >= 0)
        {
            std::memcpy(v, in + normalOffset, 12);
            TransformDirection(matrix, v, r);
            std::memcpy(out + normalOffset, r, 12);
        }
        if (tangentOffset >= 0)
        {
            std::memcpy(v, in + tangentOffset, 12);
            TransformDirection(matrix, v, r);
            std::memcpy(out + tangentOffset, r, 12);
        }
    }
}
