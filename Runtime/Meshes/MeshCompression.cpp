#include "Runtime/Meshes/MeshCompression.h"
#include <cmath>
#include <array>
#include <cstring>
#include <limits>
#include <utility>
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
        if (bits == 0)
            return;
        const size_t byte = size_t(bitPosition >> 3);
        const int shift = int(bitPosition & 7);
        bitPosition += uint64_t(bits);
        const uint64_t mask = bits >= 32 ? 0xFFFFFFFFull : ((1ull << bits) - 1ull);
        uint64_t window = (uint64_t(value) & mask) << shift;
        // An item of up to 32 bits starting anywhere in a byte touches at most 5 bytes.
        for (size_t i = 0; i < 5 && window != 0; ++i, window >>= 8)
        {
            if (byte + i < byteCount)
                data[byte + i] |= uint8_t(window);
        }
    }
};

// Reads items; bits past the end of the array read as 0. Items are at most 32 bits, so one
// unaligned 8-byte load holds any item wherever it starts.
struct PackedBitReader
{
    const uint8_t* data;
    size_t byteCount;
    uint64_t bitPosition = 0;

    uint32_t Read(int bits)
    {
        if (bits == 0)
            return 0;
        const size_t byte = size_t(bitPosition >> 3);
        const int shift = int(bitPosition & 7);
        bitPosition += uint64_t(bits);
        uint64_t window = 0;
        if (byte + 8 <= byteCount)
        {
            memcpy(&window, data + byte, 8);
        }
        else if (byte < byteCount)
        {
            memcpy(&window, data + byte, byteCount - byte);
        }
        const uint64_t mask = bits >= 32 ? 0xFFFFFFFFull : ((1ull << bits) - 1ull);
        return uint32_t((window >> shift) & mask);
    }
};

// Eight items of Bits bits from a byte-aligned start: every offset and shift is a constant, so
// the loop has no variable shifts or address arithmetic. Groups of eight items take Bits bytes.
template<int Bits, class Out>
void ExtractAlignedGroups(const uint8_t* data, size_t groups, Out* out)
{
    const uint64_t mask = Bits >= 32 ? 0xFFFFFFFFull : ((1ull << Bits) - 1ull);
    for (size_t g = 0; g < groups; ++g, data += Bits, out += 8)
    {
        for (int j = 0; j < 8; ++j)
        {
            uint64_t window;
            memcpy(&window, data + ((j * Bits) >> 3), 8);
            out[j] = Out((window >> ((j * Bits) & 7)) & mask);
        }
    }
}

template<class Out> using ExtractGroupsFunction = void (*)(const uint8_t* data, size_t groups, Out* out);

template<class Out, int... Sizes>
constexpr std::array<ExtractGroupsFunction<Out>, sizeof...(Sizes)> MakeExtractGroupsTable(std::integer_sequence<int, Sizes...>)
{
    return {{&ExtractAlignedGroups<Sizes + 1, Out>...}};
}

// Indexed by bit size - 1.
template<class Out>
const std::array<ExtractGroupsFunction<Out>, 32> kExtractGroups = MakeExtractGroupsTable<Out>(std::make_integer_sequence<int, 32>());

// The same for the float form: each item mapped to q / denominator + start on the way.
template<int Bits>
void ExtractAlignedGroupsAsFloats(const uint8_t* data, size_t groups, float* out, float denominator, float start)
{
    const uint64_t mask = Bits >= 32 ? 0xFFFFFFFFull : ((1ull << Bits) - 1ull);
    for (size_t g = 0; g < groups; ++g, data += Bits, out += 8)
    {
        int32_t q[8];
        for (int j = 0; j < 8; ++j)
        {
            uint64_t window;
            memcpy(&window, data + ((j * Bits) >> 3), 8);
            q[j] = int32_t((window >> ((j * Bits) & 7)) & mask);
        }
        for (int j = 0; j < 8; ++j)
            out[j] = float(q[j]) / denominator + start;
    }
}

typedef void (*ExtractFloatGroupsFunction)(const uint8_t* data, size_t groups, float* out, float denominator, float start);

template<int... Sizes>
constexpr std::array<ExtractFloatGroupsFunction, sizeof...(Sizes)> MakeExtractFloatGroupsTable(std::integer_sequence<int, Sizes...>)
{
    return {{&ExtractAlignedGroupsAsFloats<Sizes + 1>...}};
}

// Indexed by bit size - 1, for sizes 1 to 31 (items of 32 bits do not fit the signed
// conversion and take the general path).
const std::array<ExtractFloatGroupsFunction, 31> kExtractFloatGroups = MakeExtractFloatGroupsTable(std::make_integer_sequence<int, 31>());

// How many whole groups of eight from a byte-aligned reader position lie inside the array.
size_t CountInsideGroups(const PackedBitReader& reader, int bits, size_t wanted)
{
    const size_t byte = size_t(reader.bitPosition >> 3);
    const size_t groupReach = size_t((7 * bits) >> 3) + 8;
    if (byte + groupReach > reader.byteCount)
        return 0;
    const size_t fitting = (reader.byteCount - byte - groupReach) / size_t(bits) + 1;
    return wanted < fitting ? wanted : fitting;
}

// Takes count items of bits each from the bit position on; the reader ends behind them. The
// bulk of the items is read without bounds tests (their 8-byte windows lie inside the array).
template<class Out>
void ExtractPackedItems(PackedBitReader& reader, int bits, size_t count, Out* out)
{
    if (bits == 0)
    {
        // An empty rotation curve has no items and no storage for them.
        if (count != 0)
            memset(out, 0, count * sizeof(Out));
        return;
    }
    // Item by item up to a byte boundary, then whole groups of eight while they lie inside.
    size_t done = 0;
    while (done < count && (reader.bitPosition & 7) != 0 && done < 8)
        out[done++] = Out(reader.Read(bits));
    if ((reader.bitPosition & 7) == 0 && done < count)
    {
        const size_t byte = size_t(reader.bitPosition >> 3);
        // The last load of a group starts at byte (7 * bits) / 8 and reads 8 bytes.
        const size_t groupReach = size_t((7 * bits) >> 3) + 8;
        size_t groups = (count - done) / 8;
        if (byte + groupReach > reader.byteCount)
            groups = 0;
        else
        {
            const size_t fitting = (reader.byteCount - byte - groupReach) / size_t(bits) + 1;
            groups = groups < fitting ? groups : fitting;
        }
        if (groups != 0)
        {
            kExtractGroups<Out>[size_t(bits - 1)](reader.data + byte, groups, out + done);
            done += groups * 8;
            reader.bitPosition += uint64_t(groups) * 8 * uint64_t(bits);
        }
    }
    out += done;
    count -= done;
    const uint64_t mask = bits >= 32 ? 0xFFFFFFFFull : ((1ull << bits) - 1ull);
    const uint8_t* data = reader.data;
    uint64_t position = reader.bitPosition;
    // Items whose window lies inside: those starting at or before bit (byteCount - 8) * 8.
    size_t safe = 0;
    if (reader.byteCount >= 8 && position <= uint64_t(reader.byteCount - 8) * 8)
        safe = size_t((uint64_t(reader.byteCount - 8) * 8 - position) / uint64_t(bits)) + 1;
    const size_t fast = safe < count ? safe : count;
    for (size_t k = 0; k < fast; ++k)
    {
        const uint64_t at = position + uint64_t(k) * uint64_t(bits);
        uint64_t window;
        memcpy(&window, data + (at >> 3), 8);
        out[k] = Out((window >> (at & 7)) & mask);
    }
    size_t i = fast;
    position += uint64_t(fast) * uint64_t(bits);
    reader.bitPosition = position;
    for (; i < count; ++i)
        out[i] = Out(reader.Read(bits));
}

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
    thread_local FloatToHalfConverter s_HalfConverter;
    const ChannelInfo& info = data.GetChannel(channel);
    const int stride = data.GetChannelStride(channel);
    const int n = info.dimension < dims ? info.dimension : dims;
    if (info.format == kChannelFormatFloat)
    {
        for (uint32_t v = 0; v < data.GetVertexCount(); ++v)
        {
            float* destination = reinterpret_cast<float*>(base + size_t(v) * stride);
            for (int i = 0; i < n; ++i)
                destination[i] = values[size_t(v) * dims + i];
        }
        return;
    }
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

// z from unit length and its stored sign; a pair longer than 1 is shortened to unit length
// with z 0.
void RebuildUnitVector(float x, float y, bool positiveZ, float* out)
{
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
    out[0] = x;
    out[1] = y;
    out[2] = positiveZ ? z : -z;
}

// Normals or tangents from their packed (x, y) pairs and signs: one sign per vertex for
// normals (z), two for tangents (z, then w = +1 or -1).
void RebuildUnitVectors(const PackedBitVector& pairsVector, const PackedBitVector& signsVector, VertexData& data, int channel, uint32_t vertexCount)
{
    const bool tangents = channel == kShaderChannelTangent;
    const int dims = tangents ? 4 : 3;
    thread_local std::vector<float> pairs;
    thread_local std::vector<uint32_t> signs;
    thread_local std::vector<float> converted;
    pairs.resize(size_t(vertexCount) * 2);
    signs.resize(size_t(vertexCount) * (tangents ? 2 : 1));
    pairsVector.UnpackFloats(pairs.data(), 2, 8, 0, int(vertexCount));
    signsVector.UnpackInts(signs.data());
    uint8_t* base = data.GetChannelPointer(channel);
    if (base == nullptr)
        return;
    const ChannelInfo& info = data.GetChannel(channel);
    const bool direct = info.format == kChannelFormatFloat && info.dimension == dims;
    const int stride = direct ? data.GetChannelStride(channel) : dims * int(sizeof(float));
    if (!direct)
    {
        converted.resize(size_t(vertexCount) * dims);
        base = reinterpret_cast<uint8_t*>(converted.data());
    }
    const size_t signStep = tangents ? 2 : 1;
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        float* out = reinterpret_cast<float*>(base + size_t(v) * stride);
        RebuildUnitVector(pairs[2 * v], pairs[2 * v + 1], signs[v * signStep] != 0, out);
        if (tangents)
            out[3] = signs[v * signStep + 1] != 0 ? 1.0f : -1.0f;
    }
    if (!direct)
        WriteFloatsToChannel(data, channel, converted.data(), dims);
}

void UnpackIntoChannel(const PackedBitVector& vector, VertexData& data, int channel, int dims, int firstItem, uint32_t vertexCount)
{
    uint8_t* base = data.GetChannelPointer(channel);
    if (base == nullptr)
        return;
    const ChannelInfo& info = data.GetChannel(channel);
    if (info.format == kChannelFormatFloat && info.dimension == dims)
    {
        // Straight into the channel, as the stream's stride lays it out.
        vector.UnpackFloats(reinterpret_cast<float*>(base), dims, data.GetChannelStride(channel), firstItem, int(vertexCount));
        return;
    }
    std::vector<float> values(size_t(vertexCount) * dims);
    vector.UnpackFloats(values.data(), dims, dims * 4, firstItem, int(vertexCount));
    WriteFloatsToChannel(data, channel, values.data(), dims);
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
    if (itemsPerChunk <= 0)
        return;
    if (chunkCount < 0)
        chunkCount = int(m_NumItems / uint32_t(itemsPerChunk));
    PackedBitReader reader{m_Data.data(), m_Data.size(), uint64_t(firstItem) * uint64_t(bits)};
    const float denominator = float((uint64_t(1) << bits) - 1) * (1.0f / m_Range);
    const float start = m_Start;
    // Items are taken out of the bit stream first and mapped to floats in a separate pass,
    // which the compiler turns into vector divisions. A batch holds whole chunks.
    enum { kBatchItems = 384 };
    uint32_t items[kBatchItems];
    float values[kBatchItems];
    const size_t chunksPerBatch = size_t(kBatchItems) / size_t(itemsPerChunk) > 0 ? size_t(kBatchItems) / size_t(itemsPerChunk) : 1;
    uint8_t* chunk = reinterpret_cast<uint8_t*>(out);
    for (size_t chunkDone = 0; chunkDone < size_t(chunkCount);)
    {
        const size_t chunks = size_t(chunkCount) - chunkDone < chunksPerBatch ? size_t(chunkCount) - chunkDone : chunksPerBatch;
        const size_t count = chunks * size_t(itemsPerChunk);
        if (count > size_t(kBatchItems))
        {
            // Chunks wider than a batch: one item at a time.
            for (size_t i = 0; i < count; ++i)
            {
                const uint32_t q = reader.Read(bits);
                reinterpret_cast<float*>(chunk)[i] = bits == 0 ? start : float(q) / denominator + start;
            }
            chunk += chunkStride;
            chunkDone += 1;
            continue;
        }
        size_t mapped = 0;
        if (bits > 0 && bits < 32 && (reader.bitPosition & 7) == 0)
        {
            const size_t groups = CountInsideGroups(reader, bits, count / 8);
            if (groups != 0)
            {
                kExtractFloatGroups[size_t(bits - 1)](reader.data + (reader.bitPosition >> 3), groups, values, denominator, start);
                mapped = groups * 8;
                reader.bitPosition += uint64_t(mapped) * uint64_t(bits);
            }
        }
        const size_t rest = count - mapped;
        ExtractPackedItems(reader, bits, rest, items);
        if (bits == 0)
        {
            for (size_t i = 0; i < rest; ++i)
                values[mapped + i] = start;
        }
        else if (bits < 32)
        {
            for (size_t i = 0; i < rest; ++i)
                values[mapped + i] = float(int32_t(items[i])) / denominator + start;
        }
        else
        {
            for (size_t i = 0; i < rest; ++i)
                values[mapped + i] = float(items[i]) / denominator + start;
        }
        if (chunkStride == itemsPerChunk * int(sizeof(float)))
        {
            memcpy(chunk, values, count * sizeof(float));
            chunk += count * sizeof(float);
        }
        else
        {
            for (size_t c = 0; c < chunks; ++c, chunk += chunkStride)
            {
                float* destination = reinterpret_cast<float*>(chunk);
                const float* source = values + c * size_t(itemsPerChunk);
                for (int k = 0; k < itemsPerChunk; ++k)
                    destination[k] = source[k];
            }
        }
        chunkDone += chunks;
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
    ExtractPackedItems(reader, bits, m_NumItems, out);
}

void PackedBitVector::UnpackInts(uint16_t* out) const
{
    const int bits = m_BitSize > 32 ? 32 : m_BitSize;
    PackedBitReader reader{m_Data.data(), m_Data.size()};
    ExtractPackedItems(reader, bits, m_NumItems, out);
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
    {
        std::vector<uint16_t> indices(m_Triangles.m_NumItems);
        if (!indices.empty())
            m_Triangles.UnpackInts(indices.data());
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(indices.data());
        indexBuffer.assign(bytes, bytes + indices.size() * 2);
    }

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
    // Every byte of every channel is written below, so the block needs no zeroing first.
    VertexData& data = mesh.GetVertexDataForWrite();
    data.ResizeForOverwrite(vc, mask, mesh.GetStreamLayout(), mesh.GetChannelFormats());

    if (vc != 0)
        UnpackIntoChannel(m_Vertices, data, kShaderChannelVertex, 3, 0, vc);
    if (m_UV.m_NumItems != 0)
    {
        UnpackIntoChannel(m_UV, data, kShaderChannelTexCoord0, 2, 0, vc);
        if (m_UV.m_NumItems == 4 * vc)
            UnpackIntoChannel(m_UV, data, kShaderChannelTexCoord1, 2, int(2 * vc), vc);
    }
    if (m_BindPoses.m_NumItems != 0)
    {
        DynamicArray<Matrix4x4f>& bindPoses = mesh.GetBindPosesForWrite();
        bindPoses.resize(m_BindPoses.m_NumItems / 16);
        m_BindPoses.UnpackFloats(bindPoses.data()->m_Data, 16, 64, 0, -1);
    }
    if (m_Normals.m_NumItems != 0)
        RebuildUnitVectors(m_Normals, m_NormalSigns, data, kShaderChannelNormal, vc);
    if (m_Tangents.m_NumItems != 0)
        RebuildUnitVectors(m_Tangents, m_TangentSigns, data, kShaderChannelTangent, vc);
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
    // Packed items of 0 bits take no bytes, so a count alone says nothing of the data: the
    // slopes must be exactly 4 or 8 per key (the values' 4 bytes each bound the key count).
    const uint64_t slopeCount = m_Slopes.m_NumItems;
    if (m_Values.m_NumItems < n || (slopeCount != 4 * uint64_t(n) && slopeCount != 8 * uint64_t(n)) || !m_Times.IsConsistent() ||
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
        TransferMeshBytes(transfer, vector.m_Data, "m_Data", 0);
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
        TransferMeshBytes(transfer, vector.m_Data, "m_Data", 0);
        transfer.Align();
        transfer.Transfer(vector.m_BitSize, "m_BitSize");
        transfer.Align();
    }
};
} // namespace

template<class TransferFunction>
void TransferMeshBytes(TransferFunction& transfer, DynamicArray<uint8_t>& bytes, const char* name, uint32_t metaFlags)
{
    if constexpr (TransferFunction::kIsReading)
    {
        if (!transfer.GetCachedReader().IsResourceImageActive())
        {
            uint32_t byteCount = 0;
            transfer.TransferTypelessData(byteCount, name);
            // Meshes are read on the loading thread and on the main thread.
            thread_local std::vector<uint8_t> scratch;
            scratch.resize(byteCount);
            if (byteCount != 0)
                transfer.ReadDirect(scratch.data(), byteCount);
            bytes.assign(scratch.data(), scratch.data() + byteCount);
            return;
        }
    }
    transfer.Transfer(bytes, name, metaFlags);
}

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
    template void TransferPackedInts<Backend>(Backend&, PackedBitVector&, const char*);             \
    template void TransferMeshBytes<Backend>(Backend&, DynamicArray<uint8_t>&, const char*, uint32_t);
KYREL_INSTANTIATE_PACKED(TypeTreeBuilder)
KYREL_INSTANTIATE_PACKED(BinaryReadTransfer)
KYREL_INSTANTIATE_PACKED(BinaryWriteTransfer)
KYREL_INSTANTIATE_PACKED(RemapReferencesTransfer)
#undef KYREL_INSTANTIATE_PACKED
