#include "Runtime/GfxDevice/TransformVertices.h"
#include <cstring>
#include "Runtime/GfxDevice/VBO.h"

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

void TransformVerticesStrided(const VertexBufferData& data, int firstVertex, int count, const Matrix4x4f& matrix,
                              uint32_t channelMask, uint8_t* dst)
{
    const int dstStride = int(GetDefaultVertexStride(channelMask));
    int dstOffset = 0;
    for (int c = 0; c < kShaderChannelCount; c++)
    {
        if (!(channelMask & (1u << c)))
            continue;
        const int size = GetDefaultChannelByteSize(c);
        const ChannelInfo& channel = data.channels[c];
        const uint8_t* src = nullptr;
        int srcStride = 0;
        if (channel.IsValid() && channel.stream < kMaxVertexStreams && data.buffer != nullptr)
        {
            const StreamInfo& stream = data.streams[channel.stream];
            srcStride = stream.stride;
            src = data.buffer + stream.offset + channel.offset + size_t(firstVertex) * stream.stride;
        }
        ChannelTransform kind = kCopyChannel;
        if (src == nullptr)
            kind = kZeroChannel;
        else if (c == kShaderChannelVertex)
            kind = kTransformAsPoint;
        else if (c == kShaderChannelNormal)
            kind = kTransformAsDirection;
        else if (c == kShaderChannelTangent)
            kind = kTransformAsDirectionKeepW;
        TransformChannel(kind, matrix, src, srcStride, dst + dstOffset, dstStride, size, count);
        dstOffset += size;
    }
}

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
