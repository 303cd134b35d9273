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

void TransformVerticesStrided(const VertexBufferData& data, int firstVertex, int count, const Matrix4x4f& matrix,
                              uint32_t channelMask, uint8_t* dst)
{
    const uint8_t* sources[kShaderChannelCount] = {};
    int strides[kShaderChannelCount] = {};
    int dstOffsets[kShaderChannelCount] = {};
    int dstOffset = 0;
    for (int c = 0; c < kShaderChannelCount; c++)
    {
        if (!(channelMask & (1u << c)))
            continue;
        dstOffsets[c] = dstOffset;
        dstOffset += GetDefaultChannelByteSize(c);
        const ChannelInfo& channel = data.channels[c];
        if (channel.IsValid() && channel.stream < kMaxVertexStreams && data.buffer != nullptr)
        {
            const StreamInfo& stream = data.streams[channel.stream];
            strides[c] = stream.stride;
            sources[c] = data.buffer + stream.offset + channel.offset + size_t(firstVertex) * stream.stride;
        }
    }
    const int dstStride = dstOffset;
    for (int i = 0; i < count; i++)
    {
        uint8_t* out = dst + size_t(i) * dstStride;
        for (int c = 0; c < kShaderChannelCount; c++)
        {
            if (!(channelMask & (1u << c)))
                continue;
            uint8_t* o = out + dstOffsets[c];
            const int size = GetDefaultChannelByteSize(c);
            if (sources[c] == nullptr)
            {
                std::memset(o, 0, size);
                continue;
            }
            const uint8_t* in = sources[c] + size_t(i) * strides[c];
            float in4[4];
            float out4[4];
            switch (c)
            {
            case kShaderChannelVertex:
                std::memcpy(in4, in, 12);
                TransformPoint(matrix, in4, out4);
                std::memcpy(o, out4, 12);
                break;
            case kShaderChannelNormal:
                std::memcpy(in4, in, 12);
                TransformDirection(matrix, in4, out4);
                std::memcpy(o, out4, 12);
                break;
            case kShaderChannelTangent:
                std::memcpy(in4, in, 16);
                TransformDirection(matrix, in4, out4);
                out4[3] = in4[3];
                std::memcpy(o, out4, 16);
                break;
            default:
                std::memcpy(o, in, size);
                break;
            }
        }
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
