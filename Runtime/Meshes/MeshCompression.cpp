#include "Runtime/Meshes/MeshCompression.h"
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Math/FloatToHalfConverter.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Serialize/TransferFunctions.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
// Appends items to a zeroed byte array, least significant bit first.
struct PackedBitWriter
{
    uint8_t* data;
    size_t byteCount;
    uint64_t bitPosition = 0;

    void Write(uint32_t value, int bits)
    {
        for (int done = 0; done < bits;)
        {
            const size_t byte = size_t(bitPosition >> 3);
            const int shift = int(bitPosition & 7);
            const int take = (8 - shift) < (bits - done) ? (8 - shift) : (bits - done);
            if (byte < byteCount)
                data[byte] |= uint8_t(((value >> done) & ((1u << take) - 1u)) << shift);
            done += take;
            bitPosition += uint64_t(take);
        }
    }
};

// Reads items; bits past the end of the array read as 0.
struct PackedBitReader
{
    const uint8_t* data;
    size_t byteCount;
    uint64_t bitPosition = 0;

    uint32_t Read(int bits)
    {
        uint32_t value = 0;
        for (int done = 0; done < bits;)
        {
            const size_t byte = size_t(bitPosition >> 3);
            const int shift = int(bitPosition & 7);
            const int take = (8 - shift) < (bits - done) ? (8 - shift) : (bits - done);
            if (byte < byteCount)
                value |= uint32_t((data[byte] >> shift) & ((1u << take) - 1u)) << done;
            done += take;
            bitPosition += uint64_t(take);
        }
        return value;
    }
};

int BitsForValue(uint32_t maxValue)
{
    int bits = 0;
    while (bits < 32 && (maxValue >> bits) != 0)
        bits++;
    return bits;
}

size_t PackedByteCount(uint32_t items, int bits)
{
    return size_t((uint64_t(items) * uint64_t(bits) + 7) / 8);
}

// The floats of a channel, dims per vertex, whatever its stored format.
std::vector<float> ReadChannelAsFloats(const VertexData& data, int channel, int dims)
{
    const uint32_t count = data.GetVertexCount();
    std::vector<float> out(size_t(count) * dims, 0.0f);
    const uint8_t* in = data.GetChannelPointer(channel);
    if (in == nullptr)
        return out;
    const ChannelInfo& info = data.GetChannel(channel);
    const int stride = data.GetChannelStride(channel);
    const int n = info.dimension < dims ? info.dimension : dims;
    for (uint32_t v = 0; v < count; ++v)
    {
        const uint8_t* p = in + size_t(v) * stride;
        for (int i = 0; i < n; ++i)
        {
            float value = 0.0f;
            if (info.format == kChannelFormatFloat)
                memcpy(&value, p + 4 * i, 4);
            else if (info.format == kChannelFormatHalf)
            {
                uint16_t h;
                memcpy(&h, p + 2 * i, 2);
                value = HalfToFloat(h);
            }
            else if (info.format == kChannelFormatByte)
                value = SignedByteToFloat(int8_t(p[i]));
            out[size_t(v) * dims + i] = value;
        }
    }
    return out;
}

// Writes dims floats per vertex into a channel of float, half or byte format.
void WriteFloatsToChannel(VertexData& data, int channel, const float* values, int dims)
{
    uint8_t* base = data.GetChannelPointer(channel);
    if (base == nullptr)
        return;
    static FloatToHalfConverter s_HalfConverter;
    const ChannelInfo& info = data.GetChannel(channel);
    const int stride = data.GetChannelStride(channel);
    const int n = info.dimension < dims ? info.dimension : dims;
    for (uint32_t v = 0; v < data.GetVertexCount(); ++v)
    {
        uint8_t* p = base + size_t(v) * stride;
        for (int i = 0; i < n; ++i)
        {
            const float value = values[size_t(v) * dims + i];
            if (info.format == kChannelFormatFloat)
                memcpy(p + 4 * i, &value, 4);
            else if (info.format == kChannelFormatHalf)
            {
                const uint16_t h = s_HalfConverter.Convert(value);
                memcpy(p + 2 * i, &h, 2);
            }
            else if (info.format == kChannelFormatByte)
            {
                const float clamped = value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value);
                p[i] = uint8_t(int8_t(std::lround(clamped * 127.0f)));
            }
        }
    }
}
} // namespace

// ---- PackedBitVector ----

void PackedBitVector::Clear()
{
    m_NumItems = 0;
    m_Range = 0.0f;
    m_Start = 0.0f;
    m_BitSize = 0;
    m_Data.clear_dealloc();
}

bool PackedBitVector::IsConsistent() const
{
    return m_BitSize <= 32 && m_Data.size() >= PackedByteCount(m_NumItems, m_BitSize);
}

void PackedBitVector::PackFloats(const float* data, int itemsPerChunk, int chunkStride, int chunkCount, int bitSize, bool adjustBitSize)
{
    const uint32_t items = uint32_t(itemsPerChunk) * uint32_t(chunkCount);
    float min = std::numeric_limits<float>::infinity();
    float max = -std::numeric_limits<float>::infinity();
    const uint8_t* chunk = reinterpret_cast<const uint8_t*>(data);
    for (int c = 0; c < chunkCount; ++c, chunk += chunkStride)
    {
        const float* values = reinterpret_cast<const float*>(chunk);
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            min = values[i] < min ? values[i] : min;
            max = values[i] > max ? values[i] : max;
        }
    }
    if (items == 0)
        min = max = 0.0f;
    m_Range = max - min;
    if (adjustBitSize && m_Range > 0.0f)
        bitSize += int(std::ceil(std::log2(m_Range)));
    // Sizes outside 1..31 give no usable quantisation (none at 0, overflow at 32).
    bitSize = bitSize < 1 ? 1 : (bitSize > 31 ? 31 : bitSize);
    m_Start = min;
    m_NumItems = items;
    m_BitSize = uint8_t(bitSize);
    m_Data.clear();
    m_Data.resize(PackedByteCount(items, bitSize), 0);
    if (!(m_Range > 0.0f))
        return; // every item 0: reads back as m_Start
    PackedBitWriter writer{m_Data.data(), m_Data.size()};
    const float scale = 1.0f / m_Range;
    const uint32_t maxValue = (1u << bitSize) - 1u;
    const float maxFloat = float(maxValue);
    chunk = reinterpret_cast<const uint8_t*>(data);
    for (int c = 0; c < chunkCount; ++c, chunk += chunkStride)
    {
        const float* values = reinterpret_cast<const float*>(chunk);
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            float f = (values[i] - m_Start) * scale;
            f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
            const float q = f * maxFloat;
            // maxValue as a float may round up past the largest item.
            const uint32_t item = q >= maxFloat ? maxValue : uint32_t(q);
            writer.Write(item, bitSize);
        }
    }
}

void PackedBitVector::UnpackFloats(float* out, int itemsPerChunk, int chunkStride, int firstItem, int chunkCount) const
{
    const int bits = m_BitSize > 32 ? 32 : m_BitSize;
    if (chunkCount < 0)
        chunkCount = itemsPerChunk > 0 ? int(m_NumItems / uint32_t(itemsPerChunk)) : 0;
    PackedBitReader reader{m_Data.data(), m_Data.size(), uint64_t(firstItem) * uint64_t(bits)};
    const float denominator = float((uint64_t(1) << bits) - 1) * (1.0f / m_Range);
    uint8_t* chunk = reinterpret_cast<uint8_t*>(out);
    for (int c = 0; c < chunkCount; ++c, chunk += chunkStride)
    {
        float* values = reinterpret_cast<float*>(chunk);
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            const uint32_t q = reader.Read(bits);
            values[i] = (q == 0 ? 0.0f : float(q) / denominator) + m_Start;
        }
    }
}

void PackedBitVector::PackInts(const uint32_t* values, uint32_t count)
{
    uint32_t max = 0;
    for (uint32_t i = 0; i < count; ++i)
        max = values[i] > max ? values[i] : max;
    const int bits = BitsForValue(max);
    m_NumItems = count;
    m_BitSize = uint8_t(bits);
    m_Data.clear();
    m_Data.resize(PackedByteCount(count, bits), 0);
    PackedBitWriter writer{m_Data.data(), m_Data.size()};
    for (uint32_t i = 0; i < count; ++i)
        writer.Write(values[i], bits);
}

void PackedBitVector::PackInts(const uint16_t* values, uint32_t count)
{
    std::vector<uint32_t> wide(values, values + count);
    PackInts(wide.data(), count);
}

void PackedBitVector::UnpackInts(uint32_t* out) const
{
    const int bits = m_BitSize > 32 ? 32 : m_BitSize;
    PackedBitReader reader{m_Data.data(), m_Data.size()};
    for (uint32_t i = 0; i < m_NumItems; ++i)
        out[i] = reader.Read(bits);
}

void PackedBitVector::UnpackInts(uint16_t* out) const
{
    const int bits = m_BitSize > 32 ? 32 : m_BitSize;
    PackedBitReader reader{m_Data.data(), m_Data.size()};
    for (uint32_t i = 0; i < m_NumItems; ++i)
        out[i] = uint16_t(reader.Read(bits));
}

// ---- PackedQuatVector ----

void PackedQuatVector::PackQuats(const Quaternionf* quaternions, uint32_t count)
{
    m_NumItems = count;
    m_Data.clear();
    m_Data.resize(size_t(count) * 4, 0);
    PackedBitWriter writer{m_Data.data(), m_Data.size()};
    for (uint32_t n = 0; n < count; ++n)
    {
        const Quaternionf& q = quaternions[n];
        const float ax = std::fabs(q.x), ay = std::fabs(q.y), az = std::fabs(q.z), aw = std::fabs(q.w);
        int largest;
        if (aw > std::max(ax, std::max(ay, az)))
            largest = 3;
        else if (az > std::max(ax, ay))
            largest = 2;
        else if (ax >= ay)
            largest = 0;
        else
            largest = 1;
        const uint32_t header = uint32_t(largest) + (q[largest] < 0.0f ? 4u : 0u);
        writer.Write(header, 3);
        for (int j = 0; j < 4; ++j)
        {
            if (j == largest)
                continue;
            const int bits = j == (largest + 1) % 4 ? 9 : 10;
            float t = (q[j] + 1.0f) * 0.5f;
            t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
            writer.Write(uint32_t(float((1u << bits) - 1u) * t), bits);
        }
    }
}

void PackedQuatVector::UnpackQuats(Quaternionf* out) const
{
    PackedBitReader reader{m_Data.data(), m_Data.size()};
    for (uint32_t n = 0; n < m_NumItems; ++n)
    {
        const uint32_t header = reader.Read(3);
        const int largest = int(header & 3);
        Quaternionf& q = out[n];
        float sum = 0.0f;
        for (int j = 0; j < 4; ++j)
        {
            if (j == largest)
                continue;
            const int bits = j == (largest + 1) % 4 ? 9 : 10;
            const uint32_t value = reader.Read(bits);
            q[j] = float(double(value) / (double((1u << bits) - 1u) * 0.5) - 1.0);
            sum += q[j] * q[j];
        }
        // Rounding can make the sum pass 1; the largest component is then 0, not NaN.
        const float rest = 1.0f - sum;
        q[largest] = rest > 0.0f ? std::sqrt(rest) : 0.0f;
        if (header & 4)
            q[largest] = -q[largest];
    }
}

// ---- Meshes ----

MeshCompressionBits GetMeshCompressionBits(int level)
{
    switch (level)
    {
    case 1: return {20, 16, 8};
    case 2: return {16, 10, 8};
    case 3: return {10, 8, 6};
    default: return {0, 0, 0};
    }
}

void CompressedMesh::Compress(Mesh& mesh, int level)
{
    const MeshCompressionBits bits = GetMeshCompressionBits(level);
    const VertexData& data = mesh.GetVertexData();
    const uint32_t vc = data.GetDataPtr() != nullptr ? mesh.GetVertexCount() : 0;

    if (vc > 0 && data.HasChannel(kShaderChannelVertex))
    {
        std::vector<float> positions = ReadChannelAsFloats(data, kShaderChannelVertex, 3);
        m_Vertices.PackFloats(positions.data(), 3, 12, int(vc), bits.positions, false);
    }

    const DynamicArray<uint8_t>& indexBuffer = mesh.GetIndexBuffer();
    m_Triangles.PackInts(reinterpret_cast<const uint16_t*>(indexBuffer.data()), uint32_t(indexBuffer.size() / 2));

    const bool hasUV = vc > 0 && data.HasChannel(kShaderChannelTexCoord0);
    const bool hasUV2 = vc > 0 && data.HasChannel(kShaderChannelTexCoord1);
    if (hasUV)
    {
        std::vector<float> uvs = ReadChannelAsFloats(data, kShaderChannelTexCoord0, 2);
        if (hasUV2)
        {
            std::vector<float> uv2 = ReadChannelAsFloats(data, kShaderChannelTexCoord1, 2);
            uvs.insert(uvs.end(), uv2.begin(), uv2.end());
            m_UV.PackFloats(uvs.data(), 2, 8, int(2 * vc), bits.uvs, true);
        }
        else
        {
            m_UV.PackFloats(uvs.data(), 2, 8, int(vc), bits.uvs, true);
        }
    }
    else if (hasUV2)
    {
        ErrorStringObject("Mesh compression doesn't work on Meshes wich only have a UV1 channel but no UV0 channel. UVs will be dropped.",
                          mesh.GetInstanceID());
    }

    if (vc > 0 && data.HasChannel(kShaderChannelNormal))
    {
        std::vector<float> normals = ReadChannelAsFloats(data, kShaderChannelNormal, 3);
        std::vector<float> pairs(size_t(vc) * 2);
        std::vector<uint32_t> signs(vc);
        for (uint32_t v = 0; v < vc; ++v)
        {
            pairs[2 * v] = normals[3 * v];
            pairs[2 * v + 1] = normals[3 * v + 1];
            signs[v] = normals[3 * v + 2] > 0.0f ? 1 : 0;
        }
        m_Normals.PackFloats(pairs.data(), 2, 8, int(vc), bits.normals, false);
        m_NormalSigns.PackInts(signs.data(), vc);
    }

    if (vc > 0 && data.HasChannel(kShaderChannelTangent))
    {
        std::vector<float> tangents = ReadChannelAsFloats(data, kShaderChannelTangent, 4);
        std::vector<float> pairs(size_t(vc) * 2);
        std::vector<uint32_t> signs(size_t(vc) * 2);
        for (uint32_t v = 0; v < vc; ++v)
        {
            pairs[2 * v] = tangents[4 * v];
            pairs[2 * v + 1] = tangents[4 * v + 1];
            signs[2 * v] = tangents[4 * v + 2] > 0.0f ? 1 : 0;
            signs[2 * v + 1] = tangents[4 * v + 3] > 0.0f ? 1 : 0;
        }
        m_Tangents.PackFloats(pairs.data(), 2, 8, int(vc), bits.normals, false);
        m_TangentSigns.PackInts(signs.data(), 2 * vc);
    }

    if (vc > 0 && data.HasChannel(kShaderChannelColor) && data.GetChannel(kShaderChannelColor).format == kChannelFormatColor)
    {
        StrideIterator<ColorRGBA32> colors = data.GetColorChannelIterator(kShaderChannelColor);
        std::vector<uint32_t> words(vc);
        for (uint32_t v = 0; v < vc; ++v)
            memcpy(&words[v], &colors[v], 4);
        m_Colors.PackInts(words.data(), vc);
    }

    const DynamicArray<BoneInfluence>& skin = mesh.GetSkin();
    if (!skin.empty())
    {
        std::vector<uint32_t> weights;
        std::vector<uint32_t> boneIndices;
        for (const BoneInfluence& influence : skin)
        {
            int last = 3;
            while (last >= 1 && influence.weight[last] == 0.0f)
                last--;
            uint32_t sum = 0;
            for (int j = 0; j <= 2 && j <= last && sum <= 30; ++j)
            {
                const uint32_t q = uint32_t(influence.weight[j] * 31.0f);
                weights.push_back(q);
                boneIndices.push_back(uint32_t(influence.boneIndex[j]));
                sum += q;
            }
            if (last <= 2 && sum <= 30)
                weights.back() += 31 - sum;
            else if (last == 3 && sum <= 30)
                boneIndices.push_back(uint32_t(influence.boneIndex[3]));
        }
        m_Weights.PackInts(weights.data(), uint32_t(weights.size()));
        m_BoneIndices.PackInts(boneIndices.data(), uint32_t(boneIndices.size()));
    }
}

const char* CompressedMesh::FindInconsistency() const
{
    const PackedBitVector* all[] = {&m_Vertices, &m_UV, &m_BindPoses, &m_Normals, &m_Tangents, &m_Weights,
                                    &m_NormalSigns, &m_TangentSigns, &m_BoneIndices, &m_Triangles, &m_Colors};
    for (const PackedBitVector* vector : all)
    {
        if (vector->m_BitSize > 32)
            return "a compressed array has a bit size above 32";
        if (!vector->IsConsistent())
            return "a compressed array holds fewer bytes than its items need";
    }
    // Counts are bounded before anything is sized for them: a vector of 0-bit items holds any
    // count in no bytes at all.
    const uint32_t kMaxItems = 1u << 24;
    for (const PackedBitVector* vector : all)
    {
        if (vector->m_NumItems > kMaxItems)
            return "a compressed array has more items than a mesh can hold";
    }
    if (m_Vertices.m_NumItems % 3 != 0)
        return "the compressed positions are not three per vertex";
    const uint32_t vc = m_Vertices.m_NumItems / 3;
    if (vc > 65535)
        return "the compressed mesh has more than 65535 vertices";
    if (m_UV.m_NumItems != 0 && m_UV.m_NumItems != 2 * vc && m_UV.m_NumItems != 4 * vc)
        return "the compressed uvs do not match the vertex count";
    if (m_Normals.m_NumItems != 0 && (m_Normals.m_NumItems != 2 * vc || m_NormalSigns.m_NumItems != vc))
        return "the compressed normals do not match the vertex count";
    if (m_Tangents.m_NumItems != 0 && (m_Tangents.m_NumItems != 2 * vc || m_TangentSigns.m_NumItems != 2 * vc))
        return "the compressed tangents do not match the vertex count";
    if (m_Colors.m_NumItems != 0 && m_Colors.m_NumItems != vc)
        return "the compressed colours do not match the vertex count";
    if (m_BindPoses.m_NumItems % 16 != 0)
        return "the compressed bind poses are not 16 values per matrix";
    if (m_Weights.m_NumItems > 3 * vc || m_BoneIndices.m_NumItems > 4 * vc)
        return "the compressed skin has more entries than the vertices can use";
    if (m_Weights.m_NumItems != 0)
    {
        // Walk the weights as the decompressor does, counting vertices and bone indices.
        std::vector<uint32_t> weights(m_Weights.m_NumItems);
        m_Weights.UnpackInts(weights.data());
        uint32_t vertex = 0;
        uint32_t usedIndices = 0;
        int slot = 0;
        uint32_t sum = 0;
        for (uint32_t w : weights)
        {
            if (vertex >= vc)
                return "the compressed bone weights run past the last vertex";
            usedIndices++;
            sum += w;
            slot++;
            if (sum < 31 && slot == 3)
            {
                usedIndices++;
                vertex++;
                slot = 0;
                sum = 0;
            }
            else if (sum >= 31)
            {
                vertex++;
                slot = 0;
                sum = 0;
            }
        }
        if (usedIndices > m_BoneIndices.m_NumItems)
            return "the compressed bone weights need more bone indices than are stored";
    }
    return nullptr;
}

void CompressedMesh::Decompress(Mesh& mesh) const
{
    DynamicArray<uint8_t>& indexBuffer = mesh.GetIndexBufferForWrite();
    indexBuffer.clear();
    indexBuffer.resize(size_t(m_Triangles.m_NumItems) * 2, 0);
    if (m_Triangles.m_NumItems != 0)
        m_Triangles.UnpackInts(reinterpret_cast<uint16_t*>(indexBuffer.data()));

    const uint32_t vc = m_Vertices.m_NumItems / 3;
    uint32_t mask = 0;
    if (m_Vertices.m_NumItems != 0)
        mask |= kVertexChannelBit;
    if (m_Normals.m_NumItems != 0)
        mask |= kNormalChannelBit;
    if (m_Colors.m_NumItems != 0)
        mask |= kColorChannelBit;
    if (m_UV.m_NumItems != 0)
        mask |= kUVChannelBit;
    if (vc != 0 && m_UV.m_NumItems == 4 * vc)
        mask |= kUV2ChannelBit;
    if (m_Tangents.m_NumItems != 0)
        mask |= kTangentChannelBit;
    mesh.ResizeVertices(vc, mask, mesh.GetStreamLayout(), mesh.GetChannelFormats());
    VertexData& data = mesh.GetVertexDataForWrite();

    if (vc != 0)
    {
        std::vector<float> values(size_t(vc) * 3);
        m_Vertices.UnpackFloats(values.data(), 3, 12, 0, int(vc));
        WriteFloatsToChannel(data, kShaderChannelVertex, values.data(), 3);
    }
    if (m_UV.m_NumItems != 0)
    {
        std::vector<float> values(size_t(vc) * 2);
        m_UV.UnpackFloats(values.data(), 2, 8, 0, int(vc));
        WriteFloatsToChannel(data, kShaderChannelTexCoord0, values.data(), 2);
        if (m_UV.m_NumItems == 4 * vc)
        {
            m_UV.UnpackFloats(values.data(), 2, 8, int(2 * vc), int(vc));
            WriteFloatsToChannel(data, kShaderChannelTexCoord1, values.data(), 2);
        }
    }
    if (m_BindPoses.m_NumItems != 0)
    {
        DynamicArray<Matrix4x4f>& bindPoses = mesh.GetBindPosesForWrite();
        bindPoses.resize(m_BindPoses.m_NumItems / 16);
        m_BindPoses.UnpackFloats(bindPoses.data()->m_Data, 16, 64, 0, -1);
    }
    if (m_Normals.m_NumItems != 0)
    {
        std::vector<float> pairs(size_t(vc) * 2);
        std::vector<uint32_t> signs(vc);
        m_Normals.UnpackFloats(pairs.data(), 2, 8, 0, int(vc));
        m_NormalSigns.UnpackInts(signs.data());
        std::vector<float> normals(size_t(vc) * 3);
        for (uint32_t v = 0; v < vc; ++v)
        {
            float x = pairs[2 * v], y = pairs[2 * v + 1];
            const float zz = 1.0f - x * x - y * y;
            float z;
            if (zz >= 0.0f)
            {
                z = std::sqrt(zz);
            }
            else
            {
                const float length = std::sqrt(x * x + y * y);
                x /= length;
                y /= length;
                z = 0.0f;
            }
            if (signs[v] == 0)
                z = -z;
            normals[3 * v] = x;
            normals[3 * v + 1] = y;
            normals[3 * v + 2] = z;
        }
        WriteFloatsToChannel(data, kShaderChannelNormal, normals.data(), 3);
    }
    if (m_Tangents.m_NumItems != 0)
    {
        std::vector<float> pairs(size_t(vc) * 2);
        std::vector<uint32_t> signs(size_t(vc) * 2);
        m_Tangents.UnpackFloats(pairs.data(), 2, 8, 0, int(vc));
        m_TangentSigns.UnpackInts(signs.data());
        std::vector<float> tangents(size_t(vc) * 4);
        for (uint32_t v = 0; v < vc; ++v)
        {
            float x = pairs[2 * v], y = pairs[2 * v + 1];
            const float zz = 1.0f - x * x - y * y;
            float z;
            if (zz >= 0.0f)
            {
                z = std::sqrt(zz);
            }
            else
            {
                const float length = std::sqrt(x * x + y * y);
                x /= length;
                y /= length;
                z = 0.0f;
            }
            if (signs[2 * v] == 0)
                z = -z;
            tangents[4 * v] = x;
            tangents[4 * v + 1] = y;
            tangents[4 * v + 2] = z;
            tangents[4 * v + 3] = signs[2 * v + 1] != 0 ? 1.0f : -1.0f;
        }
        WriteFloatsToChannel(data, kShaderChannelTangent, tangents.data(), 4);
    }
    if (m_Colors.m_NumItems != 0)
    {
        std::vector<uint32_t> words(vc);
        m_Colors.UnpackInts(words.data());
        StrideIterator<ColorRGBA32> colors = data.GetColorChannelIterator(kShaderChannelColor);
        if (colors.pointer != nullptr)
            for (uint32_t v = 0; v < vc; ++v)
                memcpy(&colors[v], &words[v], 4);
    }
    if (m_Weights.m_NumItems != 0)
    {
        std::vector<uint32_t> weights(m_Weights.m_NumItems);
        std::vector<uint32_t> boneIndices(m_BoneIndices.m_NumItems);
        m_Weights.UnpackInts(weights.data());
        m_BoneIndices.UnpackInts(boneIndices.data());
        DynamicArray<BoneInfluence>& skin = mesh.GetSkinForWrite();
        BoneInfluence zero;
        memset(&zero, 0, sizeof(zero));
        skin.clear();
        skin.resize(vc, zero);
        uint32_t vertex = 0;
        uint32_t nextIndex = 0;
        int slot = 0;
        uint32_t sum = 0;
        for (uint32_t w : weights)
        {
            if (vertex >= vc || nextIndex >= boneIndices.size())
                break; // refused before decompression; never reached for checked records
            BoneInfluence& influence = skin[vertex];
            influence.weight[slot] = float(w) / 31.0f;
            influence.boneIndex[slot] = int32_t(boneIndices[nextIndex++]);
            sum += w;
            slot++;
            if (sum < 31 && slot == 3)
            {
                influence.weight[3] = float(31 - sum) / 31.0f;
                influence.boneIndex[3] = nextIndex < boneIndices.size() ? int32_t(boneIndices[nextIndex++]) : 0;
                vertex++;
                slot = 0;
                sum = 0;
            }
            else if (sum >= 31)
            {
                for (int k = slot; k < 4; ++k)
                {
                    influence.weight[k] = 0.0f;
                    influence.boneIndex[k] = 0;
                }
                vertex++;
                slot = 0;
                sum = 0;
            }
        }
    }
}

// ---- Rotation curves ----

void CompressedAnimationCurve::CompressQuaternionCurve(const QuaternionCurve& curve)
{
    const DynamicArray<KeyframeQuat>& keys = curve.curve.m_Curve;
    const uint32_t n = uint32_t(keys.size());
    float minTime = 0.0f;
    for (const KeyframeQuat& key : keys)
        minTime = key.time < minTime ? key.time : minTime;
    std::vector<uint32_t> differences(n);
    uint32_t previous = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t q = uint32_t((keys[i].time - minTime) * 100.0f);
        differences[i] = i == 0 ? q : q - previous;
        previous = q;
    }
    m_Times.PackInts(differences.data(), n);

    std::vector<Quaternionf> values(n);
    bool sameSlopes = true;
    std::vector<float> slopes(size_t(n) * 8);
    for (uint32_t i = 0; i < n; ++i)
    {
        values[i] = keys[i].value;
        for (int c = 0; c < 4; ++c)
        {
            slopes[4 * i + c] = keys[i].inSlope[c];
            slopes[4 * n + 4 * i + c] = keys[i].outSlope[c];
        }
        sameSlopes = sameSlopes && keys[i].inSlope == keys[i].outSlope;
    }
    m_Values.PackQuats(values.data(), n);
    const int slopeCount = int(sameSlopes ? 4 * n : 8 * n);
    m_Slopes.PackFloats(slopes.data(), 1, 4, slopeCount, 6, false);
    m_PreInfinity = curve.curve.m_PreInfinity;
    m_PostInfinity = curve.curve.m_PostInfinity;
    m_Path = curve.path;
}

bool CompressedAnimationCurve::DecompressQuaternionCurve(QuaternionCurve& curve) const
{
    DynamicArray<KeyframeQuat>& keys = curve.curve.m_Curve;
    const uint32_t n = m_Times.m_NumItems;
    if (m_Values.m_NumItems < n || m_Slopes.m_NumItems < 4 * n || !m_Times.IsConsistent() ||
        !m_Values.IsConsistent() || !m_Slopes.IsConsistent())
    {
        ErrorString(FormatString("Compressed rotation curve '%s' is damaged: %u key times need as many values and 4 or 8 slope values per key",
                                 m_Path.c_str(), n));
        keys.clear_dealloc();
        curve.curve.InvalidateCache();
        return false;
    }
    keys.resize(n);
    std::vector<uint32_t> differences(n);
    m_Times.UnpackInts(differences.data());
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        sum += differences[i];
        keys[i].time = float(sum) * 0.01f;
    }
    std::vector<Quaternionf> values(m_Values.m_NumItems);
    m_Values.UnpackQuats(values.data());
    std::vector<float> slopes(m_Slopes.m_NumItems);
    m_Slopes.UnpackFloats(slopes.data(), 1, 4, 0, -1);
    const bool separateOut = m_Slopes.m_NumItems == 8 * n;
    for (uint32_t i = 0; i < n; ++i)
    {
        keys[i].value = values[i];
        for (int c = 0; c < 4; ++c)
        {
            keys[i].inSlope[c] = slopes[4 * i + c];
            keys[i].outSlope[c] = separateOut ? slopes[4 * n + 4 * i + c] : slopes[4 * i + c];
        }
    }
    curve.curve.m_PreInfinity = m_PreInfinity;
    curve.curve.InvalidateCache();
    curve.curve.m_PostInfinity = m_PostInfinity;
    curve.curve.InvalidateCache();
    curve.path = m_Path;
    return true;
}

// ---- Transfers ----

namespace
{
struct PackedFloatsField
{
    PackedBitVector& vector;
    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vector.m_NumItems, "m_NumItems");
        transfer.Transfer(vector.m_Range, "m_Range");
        transfer.Transfer(vector.m_Start, "m_Start");
        transfer.Transfer(vector.m_Data, "m_Data");
        transfer.Align();
        transfer.Transfer(vector.m_BitSize, "m_BitSize");
        transfer.Align();
    }
};

struct PackedIntsField
{
    PackedBitVector& vector;
    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(vector.m_NumItems, "m_NumItems");
        transfer.Transfer(vector.m_Data, "m_Data");
        transfer.Align();
        transfer.Transfer(vector.m_BitSize, "m_BitSize");
        transfer.Align();
    }
};
} // namespace

template<class TransferFunction>
void TransferPackedFloats(TransferFunction& transfer, PackedBitVector& vector, const char* name)
{
    PackedFloatsField field{vector};
    transfer.Transfer(field, name);
}

template<class TransferFunction>
void TransferPackedInts(TransferFunction& transfer, PackedBitVector& vector, const char* name)
{
    PackedIntsField field{vector};
    transfer.Transfer(field, name);
}

template<class TransferFunction>
void CompressedMesh::Transfer(TransferFunction& transfer)
{
    TransferPackedFloats(transfer, m_Vertices, "m_Vertices");
    TransferPackedFloats(transfer, m_UV, "m_UV");
    TransferPackedFloats(transfer, m_BindPoses, "m_BindPoses");
    TransferPackedFloats(transfer, m_Normals, "m_Normals");
    TransferPackedFloats(transfer, m_Tangents, "m_Tangents");
    TransferPackedInts(transfer, m_Weights, "m_Weights");
    TransferPackedInts(transfer, m_NormalSigns, "m_NormalSigns");
    TransferPackedInts(transfer, m_TangentSigns, "m_TangentSigns");
    TransferPackedInts(transfer, m_BoneIndices, "m_BoneIndices");
    TransferPackedInts(transfer, m_Triangles, "m_Triangles");
    TransferPackedInts(transfer, m_Colors, "m_Colors");
}

INSTANTIATE_TEMPLATE_TRANSFER(CompressedMesh)
#define KYREL_INSTANTIATE_PACKED(Backend)                                                              \
    template void TransferPackedFloats<Backend>(Backend&, PackedBitVector&, const char*);              \
    template void TransferPackedInts<Backend>(Backend&, PackedBitVector&, const char*);
KYREL_INSTANTIATE_PACKED(TypeTreeBuilder)
KYREL_INSTANTIATE_PACKED(BinaryReadTransfer)
KYREL_INSTANTIATE_PACKED(BinaryWriteTransfer)
KYREL_INSTANTIATE_PACKED(RemapReferencesTransfer)
#undef KYREL_INSTANTIATE_PACKED
