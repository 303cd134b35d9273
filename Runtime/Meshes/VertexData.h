#pragma once
// A mesh's vertex storage: one block holding up to six channels interleaved into up to four
// streams. The layout (which stream holds a channel, its offset, each stream's stride and
// start) is always computed here from a channel mask, a stream layout and a channel format
// set, never taken from outside; resizing moves the surviving channels into the new layout
// and widens half and byte channels to floats.
#include <cstddef>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

enum VertexChannelFormat
{
    kChannelFormatFloat = 0,
    kChannelFormatHalf = 1,
    kChannelFormatColor = 2,
    kChannelFormatByte = 3,
    kChannelFormatCount = 4,
};

enum ShaderChannelMask
{
    kVertexChannelBit = 1 << kShaderChannelVertex,
    kNormalChannelBit = 1 << kShaderChannelNormal,
    kColorChannelBit = 1 << kShaderChannelColor,
    kUVChannelBit = 1 << kShaderChannelTexCoord0,
    kUV2ChannelBit = 1 << kShaderChannelTexCoord1,
    kTangentChannelBit = 1 << kShaderChannelTangent,
    kAllShaderChannelBits = 63,
};

// Bytes of one component of the format; 0 for an unknown code.
int GetVertexFormatSize(int format);

struct ChannelFormat
{
    uint8_t format;
    uint8_t dimension;
};

// Six (format, dimension) pairs in channel order.
struct ChannelFormatSet
{
    ChannelFormat channels[kShaderChannelCount];
};

// One channel mask per stream.
struct StreamLayout
{
    uint32_t masks[kMaxVertexStreams];
};

extern const ChannelFormatSet FloatChannelFormats;
extern const ChannelFormatSet HalfChannelFormats;
extern const ChannelFormatSet ByteNormalChannelFormats;
extern const StreamLayout DefaultStreamLayout;
extern const StreamLayout SplitStreamLayout;

// A typed pointer to vertex 0 of a channel and the stride of its stream.
template<class T>
struct StrideIterator
{
    T* pointer;
    int stride;
    T& operator[](size_t i) const { return *reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(pointer) + i * stride); }
};

// Half-float to float by the IEEE 754 rules (denormals normalised, infinities and NaNs kept).
float HalfToFloat(uint16_t half);
// A signed normalised byte to a float in -1..1 (b / 127, at least -1).
float SignedByteToFloat(int8_t value);

class VertexData
{
public:
    VertexData();
    ~VertexData();
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    void BuildLayout(uint32_t channelMask, uint32_t vertexCount, const StreamLayout& streams, const ChannelFormatSet& formats);
    void Resize(uint32_t vertexCount, uint32_t channelMask, const StreamLayout& streams, const ChannelFormatSet& formats);
    // A new layout in a new block whose channel bytes the caller overwrites in full (the
    // decompressor): only the gaps between streams and the padding are zeroed, and nothing
    // of the old block is kept.
    void ResizeForOverwrite(uint32_t vertexCount, uint32_t channelMask, const StreamLayout& streams, const ChannelFormatSet& formats);
    // Copies and converts the masked channels of count vertices from one layout to another.
    static void CopyChannels(uint32_t vertexCount, uint32_t channelMask, const StreamInfo* sourceStreams, const ChannelInfo* sourceChannels,
                             const uint8_t* sourceBytes, const StreamInfo* destStreams, const ChannelInfo* destChannels, uint8_t* destBytes);

    ChannelFormatSet GetChannelFormats() const;
    bool ConformsToStreamLayout(const StreamLayout& layout) const;
    bool ConformsToChannelFormats(const ChannelFormatSet& formats) const;
    void Swap(VertexData& other);
    // Frees the block; records, counts and the size stay.
    void Deallocate();

    bool HasChannel(int channel) const { return m_Channels[channel].dimension != 0; }
    const ChannelInfo& GetChannel(int channel) const { return m_Channels[channel]; }
    const ChannelInfo* GetChannels() const { return m_Channels; }
    const StreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    const StreamInfo* GetStreams() const { return m_Streams; }
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint32_t GetDataSize() const { return m_DataSize; }
    size_t GetVertexSize() const { return m_VertexSize; }
    uint8_t* GetDataPtr() const { return m_Data; }
    int GetChannelStride(int channel) const { return m_Streams[m_Channels[channel].stream].stride; }
    // Address of vertex 0 of the channel; null when it is absent or there is no block.
    uint8_t* GetChannelPointer(int channel) const;

    StrideIterator<Vector3f> GetVector3ChannelIterator(int channel) const { return {reinterpret_cast<Vector3f*>(GetChannelPointer(channel)), GetChannelStride(channel)}; }
    StrideIterator<Vector2f> GetVector2ChannelIterator(int channel) const { return {reinterpret_cast<Vector2f*>(GetChannelPointer(channel)), GetChannelStride(channel)}; }
    StrideIterator<Vector4f> GetVector4ChannelIterator(int channel) const { return {reinterpret_cast<Vector4f*>(GetChannelPointer(channel)), GetChannelStride(channel)}; }
    StrideIterator<ColorRGBA32> GetColorChannelIterator(int channel) const { return {reinterpret_cast<ColorRGBA32*>(GetChannelPointer(channel)), GetChannelStride(channel)}; }
    // One past the last vertex of the channel; null when it is absent.
    uint8_t* GetChannelEnd(int channel) const;

    // Replaces the stored size after reading (the file's count); used by the read path only.
    template<class TransferFunction> void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "VertexData"; }

private:
    void AllocateBlock(uint32_t dataSize);

    ChannelInfo m_Channels[kShaderChannelCount];
    StreamInfo m_Streams[kMaxVertexStreams];
    size_t m_VertexSize;
    uint8_t* m_Data;
    uint32_t m_CurrentChannels;
    uint32_t m_VertexCount;
    uint32_t m_DataSize;
};
