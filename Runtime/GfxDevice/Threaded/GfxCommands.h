#pragma once
// The device command stream's vocabulary: identifiers, the fixed payload records both the
// client and the worker use, and the item helpers that write and read them. An item is aligned
// to its own alignment; records are copied whole, so their layout is the wire layout.
#include <cstddef>
#include <cstdint>
#include <atomic>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandList.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Serialize/StreamRingBuffer.h"

class VBO;
class TextureCombiners;
class GPUSkinningInfo;
struct ImageReference;
struct SkinMeshInfo;

enum GfxCommand : int32_t
{
#define KYREL_GFX_COMMAND_ENUM(name, id) kGfxCmd_##name = id,
    KYREL_GFX_COMMANDS(KYREL_GFX_COMMAND_ENUM)
#undef KYREL_GFX_COMMAND_ENUM
};

enum
{
    kGfxCommandFirst = 10001,
    kGfxCommandIndexCount = 163, // 10001 to 10163
    kGfxStreamChunkSize = 4096,
    kGfxDeviceCapsBytes = 288,
};

// The capability bytes a client without worker reads back: the plain values of the
// capability record after its texts (which cannot travel as bytes), at most 288 of them.
struct RendererCapabilities;
uint8_t* GetDeviceCapsBytes(RendererCapabilities& caps);
uint32_t GetDeviceCapsByteCount();

// True for identifiers that have a handler (and so may be written).
bool IsGfxCommandHandled(int32_t identifier);
// The command's name, or null for an identifier without a handler.
const char* GetGfxCommandName(int32_t identifier);
// The identifier of the last command the worker read (handled or not); 0 before any.
int32_t GetLastGfxCommand();
void SetLastGfxCommand(int32_t identifier);

// ---- Payload records ----
struct GfxCmdClear
{
    int32_t flags;
    float color[4];
    float depth;
    int32_t stencil;
};
struct GfxCmdMatrix
{
    float m[16];
};
struct GfxCmdNormalizationBackface
{
    int32_t mode;
    uint8_t backface;
    uint8_t padding[3];
};
struct GfxCmdFFLighting
{
    uint8_t on;
    uint8_t separateSpecular;
    uint8_t padding[2];
    int32_t colorMaterial;
};
struct GfxCmdMaterial
{
    float ambient[4];
    float diffuse[4];
    float specular[4];
    float emissive[4];
    float shininess;
};
struct GfxCmdColor
{
    float rgba[4];
};
struct GfxCmdRect
{
    int32_t x, y, width, height;
};
struct alignas(8) GfxCmdSetTexture
{
    int32_t stage, unit, samplerUnit;
    int32_t padding;
    uint64_t texture;
    int32_t dimension;
    float bias;
};
struct alignas(8) GfxCmdSetTextureParams
{
    uint64_t texture;
    int32_t dimension, filter, wrap, anisoLevel;
    uint8_t hasMipMap;
    uint8_t padding[3];
    int32_t flag;
};
struct GfxCmdTextureTransform
{
    int32_t unit, dimension, texGen;
    uint8_t identity;
    uint8_t padding[3];
    float matrix[16];
};
struct alignas(8) GfxCmdTextureName
{
    uint64_t texture;
    int32_t length; // text length plus one
    int32_t padding;
};
struct alignas(8) GfxCmdShadersThreadable
{
    GpuProgram* programs[kShaderProgramStageCount];
    const GpuProgramParameters* params[kShaderProgramStageCount];
    int32_t bufferSizes[kShaderProgramStageCount];
};
// What the client hands out for a render surface: the header callers read, then the real
// handle the worker fills in.
struct ClientRenderSurface : RenderSurfaceBase
{
    RenderSurfaceHandle real = nullptr;
};
struct alignas(8) GfxCmdRenderTargets
{
    ClientRenderSurface* colors[4];
    ClientRenderSurface* depth;
    int32_t count;
    int32_t mipLevel;
    int32_t face;
    int32_t padding;
};
struct alignas(8) GfxCmdUploadTexture2D
{
    uint64_t texture;
    int32_t dimension;
    int32_t dataSize;
    int32_t width, height, format, mipCount;
    int32_t uploadFlags, skipMipLevels, colorSpace, unused;
};
struct GfxCmdPresentFrame
{
    uint8_t signalPresent;
    uint8_t hasPresentRecord;
    uint8_t padding[2];
    int32_t frame;
};
struct GfxCmdVector3
{
    float x, y, z;
};
struct GfxCmdTexCoord
{
    int32_t unit;
    float x, y, z;
};

static_assert(sizeof(GfxCmdClear) == 28 && sizeof(GfxCmdMatrix) == 64 && sizeof(GfxCmdNormalizationBackface) == 8);
static_assert(sizeof(GfxCmdFFLighting) == 8 && sizeof(GfxCmdMaterial) == 68 && sizeof(GfxCmdColor) == 16 && sizeof(GfxCmdRect) == 16);
static_assert(sizeof(GfxCmdSetTexture) == 32 && sizeof(GfxCmdSetTextureParams) == 32 && sizeof(GfxCmdTextureTransform) == 80);
static_assert(sizeof(GfxCmdTextureName) == 16 && sizeof(GfxCmdShadersThreadable) == 120 && sizeof(GfxCmdRenderTargets) == 56);
static_assert(sizeof(GfxCmdUploadTexture2D) == 48 && sizeof(GfxCmdPresentFrame) == 8);
static_assert(sizeof(GfxCmdVector3) == 12 && sizeof(GfxCmdTexCoord) == 16);

// Client records of render states: the description, then the real state the worker fills in.
template<class Description, class Real> struct ClientRenderState
{
    Description description;
    const Real* real = nullptr;
};
typedef ClientRenderState<GfxBlendState, DeviceBlendState> ClientBlendState;
typedef ClientRenderState<GfxDepthState, DeviceDepthState> ClientDepthState;
typedef ClientRenderState<GfxStencilState, DeviceStencilState> ClientStencilState;
typedef ClientRenderState<GfxRasterState, DeviceRasterState> ClientRasterState;

// The cell that holds a buffer's real device buffer. The worker stores it when CreateVBO runs
// and the client may look at it from its own thread, so it is published with release and read
// with acquire.
struct ClientVBOHolder
{
    std::atomic<VBO*> real{nullptr};
    VBO* Get() const { return real.load(std::memory_order_acquire); }
    void Set(VBO* vbo) { real.store(vbo, std::memory_order_release); }
};

struct alignas(8) GfxCmdDrawVBO
{
    ClientVBOHolder* holder;
    ChannelAssigns channels;
    uint32_t firstIndexByte, indexCount;
    int32_t topology;
    uint32_t firstVertex, vertexCount;
};
struct alignas(8) GfxCmdIndexData
{
    ClientVBOHolder* holder;
    int32_t count;
    uint32_t topologyBits;
};
struct GfxCmdDynamicChunk
{
    uint32_t channelMask, stride, vertexCount, indexCount;
    int32_t renderMode;
};
struct GfxCmdLight
{
    int32_t index;
    GfxVertexLight light;
};

struct alignas(8) GfxCmdColorSurface
{
    uint64_t texture;
    int32_t width, height, samples, depth, dimension, format;
    uint32_t flags;
    int32_t padding;
};
struct alignas(8) GfxCmdDepthSurface
{
    uint64_t texture;
    int32_t width, height, samples, dimension, depthFormat;
    uint32_t flags;
};
struct alignas(8) GfxCmdSurfacePair
{
    ClientRenderSurface* color;
    ClientRenderSurface* depth;
};
struct alignas(8) GfxCmdSurfaceFlags
{
    ClientRenderSurface* surface;
    uint32_t flags, keepFlags;
};
struct alignas(8) GfxCmdUploadSubData2D
{
    uint64_t texture;
    int32_t dataSize;
    int32_t mipLevel, x, y, width, height, format, colorSpace;
};
// Cube: faceDataSize, size, format, mipCount, uploadFlags, colorSpace.
// 3D: width, height, depth, format, mipCount, uploadFlags.
struct alignas(8) GfxCmdUploadVolume
{
    uint64_t texture;
    int32_t dataSize;
    int32_t values[6];
    int32_t padding;
};
struct alignas(8) GfxCmdCaptureScreenshot
{
    int32_t left, bottom, width, height;
    uint8_t* pixels;
    uint8_t* result;
};
struct alignas(8) GfxCmdGrab
{
    ClientRenderSurface* color;
    ClientRenderSurface* depth;
    int32_t x, y, width, height;
};
struct alignas(8) GfxCmdCreateGpuProgram
{
    const char* source;
    CreateGpuProgramOutput* output;
    GpuProgram** result;
};
struct alignas(8) GfxCmdCustomIndexed
{
    ClientVBOHolder* holder;
    ChannelAssigns channels;
    uint32_t indexCount;
    int32_t topology;
    uint32_t vertexRangeBegin, vertexRangeEnd, drawVertexCount;
};
struct alignas(8) GfxCmdStreamWrite
{
    ClientVBOHolder* holder;
    uint32_t stream;
    uint32_t value; // byte count, stream mode or flag
};
struct alignas(8) GfxCmdStaticBatchMesh
{
    uint32_t firstVertex, vertexCount;
    const uint16_t* indices;
    uint32_t firstIndexByte, indexCount;
};
struct alignas(8) GfxCmdEndStaticBatching
{
    ClientVBOHolder* holder;
    float matrix[16];
    int32_t transformType, sourceChannels;
};

// The client's texture-combiner record: the worker fills in the real combiners.
struct ClientTextureCombiners
{
    TextureCombiners* real = nullptr;
    const void* stages = nullptr; // the texture environments, the client's
    int32_t count = 0;
};
struct GfxCmdCombinerCount
{
    int32_t count;
    uint8_t flags[2];
    uint8_t padding[2];
};
// Compute holders: a program, or a constant buffer's handle and size.
struct ClientComputeProgram
{
    void* program = nullptr;
};
struct ClientConstantBuffer
{
    uint64_t handle = 0;
    int32_t size = 0;
};
enum { kMaxComputeEntries = 16 };

struct GfxCmdMaterialCounts
{
    int32_t propertyCount, valueCount;
};
struct alignas(8) GfxCmdCreateShaderParameters
{
    GpuProgramStage* stage;
    int32_t fogMode;
    int32_t padding;
    GpuProgramParameters** result;
};
struct alignas(8) GfxCmdTextureFormatCaps
{
    int32_t format;
    int32_t padding;
    uint8_t* supported;
    uint8_t* filterable;
};
struct alignas(8) GfxCmdReadbackImage
{
    ImageReference* image;
    int32_t left, bottom, width, height, destX, destY;
    uint8_t* result;
};
struct alignas(8) GfxCmdBeginDynamicBatching
{
    ChannelAssigns channels;
    uint32_t channelMask;
    uint32_t maxVertices, maxIndices;
    int32_t topology;
};
struct alignas(8) GfxCmdDynamicBatchMesh
{
    float matrix[16];
    VertexBufferData vertices;
    uint32_t firstVertex, vertexCount;
    const uint16_t* indices;
    uint32_t firstIndexByte, indexCount;
};
struct alignas(8) GfxCmdDynamicBatchVertices
{
    float matrix[16];
    const uint8_t* vertices;
    uint32_t vertexCount;
    const uint16_t* indices;
    uint32_t indexCount;
};
struct alignas(8) GfxCmdSkinMesh
{
    SkinMeshInfo* info; // the client's record, kept until EndSkinning
    ClientVBOHolder* destination;
};

// ---- Items ----
namespace GfxStream
{
inline void WriteCommand(StreamRingBuffer& stream, int32_t identifier) { stream.WriteValue<int32_t>(identifier, 4); }
inline int32_t ReadCommand(StreamRingBuffer& stream) { return stream.ReadValue<int32_t>(4); }

// Integers, floats and booleans travel as 4 bytes, pointers and 64-bit values as 8, records
// at their own alignment.
template<class T> void Write(StreamRingBuffer& stream, const T& value)
{
    stream.WriteValue(&value, sizeof(T), alignof(T) >= 8 ? 8 : 4);
}
inline void WriteBool(StreamRingBuffer& stream, bool value) { stream.WriteValue<int32_t>(value ? 1 : 0, 4); }
// A record read in place: valid until the reader next releases.
template<class T> const T& Read(StreamRingBuffer& stream)
{
    return *static_cast<const T*>(stream.GetReadDataPointer(sizeof(T), alignof(T) >= 8 ? 8 : 4));
}
template<class T> T ReadValue(StreamRingBuffer& stream) { return stream.ReadValue<T>(alignof(T) >= 8 ? 8 : 4); }

// Bytes taken at the current position, with no rounding.
inline void WriteUnaligned(StreamRingBuffer& stream, const void* data, uint32_t size)
{
    if (size > 0)
        stream.WriteValue(data, size, 1);
}
inline const uint8_t* ReadUnaligned(StreamRingBuffer& stream, uint32_t size)
{
    return size > 0 ? static_cast<const uint8_t*>(stream.GetReadDataPointer(size, 1)) : nullptr;
}

// A block of texture or buffer data: streamed when it is larger than half the main stream,
// else in place. mainStream is false while a display list is being recorded.
bool InlineDataIsStreamed(const StreamRingBuffer& stream, uint32_t size, bool mainStream);
void WriteInlineData(StreamRingBuffer& stream, const void* data, uint32_t size, bool mainStream);
// The block's address: in the ring, or in temporary (grown as needed, never shrunk).
const uint8_t* ReadInlineData(StreamRingBuffer& stream, uint32_t size, bool mainStream, DynamicArray<uint8_t>& temporary);

// A block always sent as streamed data in 4096-byte chunks; a null destination skips it.
inline void WriteStreamedBlock(StreamRingBuffer& stream, const void* data, uint32_t size)
{
    stream.WriteStreamingData(data, size, 4, kGfxStreamChunkSize);
}
inline void ReadStreamedBlock(StreamRingBuffer& stream, void* destination, uint32_t size)
{
    stream.ReadStreamingData(destination, size, 4, kGfxStreamChunkSize);
}
} // namespace GfxStream
