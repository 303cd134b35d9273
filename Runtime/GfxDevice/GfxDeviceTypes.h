#pragma once
// The small plain types that pass through the graphics device interface: renderer codes,
// primitive types, state descriptions and the device state objects made from them, texture
// IDs, render surfaces, and the vertex layout records meshes hand to device buffers.
#include <cstdint>
#include <cstring>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"

enum GfxDeviceRenderer
{
    kGfxRendererNone = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES30 = 11,
    kGfxRendererMetal = 16,
};

enum GfxPrimitiveType
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

// Primitives that `count` vertices or indices of a topology make, as the statistics count them.
int GetPrimitiveCount(int count, GfxPrimitiveType type);

enum GfxClearFlags
{
    kGfxClearColor = 1,
    kGfxClearDepth = 2,
    kGfxClearStencil = 4,
    kGfxClearAll = 7,
};

enum CompareFunction
{
    kFuncDisabled = 0,
    kFuncNever,
    kFuncLess,
    kFuncEqual,
    kFuncLEqual,
    kFuncGreater,
    kFuncNotEqual,
    kFuncGEqual,
    kFuncAlways,
};

enum StencilOp
{
    kStencilOpKeep = 0,
    kStencilOpZero,
    kStencilOpReplace,
    kStencilOpIncrSat,
    kStencilOpDecrSat,
    kStencilOpInvert,
    kStencilOpIncrWrap,
    kStencilOpDecrWrap,
};

enum BlendMode
{
    kBlendZero = 0,
    kBlendOne,
    kBlendDstColor,
    kBlendSrcColor,
    kBlendOneMinusDstColor,
    kBlendSrcAlpha,
    kBlendOneMinusSrcColor,
    kBlendDstAlpha,
    kBlendOneMinusDstAlpha,
    kBlendSrcAlphaSaturate,
    kBlendOneMinusSrcAlpha,
};

enum BlendOp
{
    kBlendOpAdd = 0,
    kBlendOpSub,
    kBlendOpRevSub,
    kBlendOpMin,
    kBlendOpMax,
};

enum CullMode
{
    kCullOff = 0,
    kCullFront,
    kCullBack,
};

enum TextureDimension
{
    kTexDimensionNone = 0,
    kTexDimensionAny = 1,
    kTexDimension2D = 2,
    kTexDimension3D = 3,
    kTexDimensionCube = 4,
};

enum FilterMode
{
    kTexFilterNearest = 0,
    kTexFilterBilinear,
    kTexFilterTrilinear,
};

enum TextureWrapMode
{
    kTexWrapRepeat = 0,
    kTexWrapClamp,
};

enum RenderTextureFormat
{
    kRTFormatARGB32 = 0,
    kRTFormatDepth = 1,
    kRTFormatARGBHalf = 2,
    kRTFormatShadowMap = 3,
    kRTFormatRGB565 = 4,
    kRTFormatARGB4444 = 5,
    kRTFormatARGB1555 = 6,
    kRTFormatDefault = 7,
    kRTFormatA2R10G10B10 = 8,
    kRTFormatDefaultHDR = 9,
    kRTFormatARGBFloat = 11,
    kRTFormatRGFloat = 12,
    kRTFormatRGHalf = 13,
    kRTFormatRFloat = 14,
    kRTFormatRHalf = 15,
    kRTFormatR8 = 16,
    kRTFormatARGBInt = 17,
    kRTFormatRGInt = 18,
    kRTFormatRInt = 19,
    kRTFormatBGRA32 = 20,
    kRTFormatCount = 21,
};

// How SetWorldMatrixAndType reads a transform type (the Transform area's TransformType bits):
// bits 0-1 the normalization mode, bit 2 an odd negative scale (front faces flip).
enum
{
    kGfxTransformNormalizationMask = 3,
    kGfxTransformOddNegativeScaleShift = 2,
};

enum { kShaderProgramStageCount = 6 };
enum ShaderProgramStage
{
    kShaderVertex = 1,
    kShaderFragment = 2,
};

// A device texture: issued by CreateTextureID, never reused.
struct TextureID
{
    uint32_t m_ID = 0;
    TextureID() = default;
    explicit TextureID(uint32_t id) : m_ID(id) {}
    bool operator==(const TextureID& o) const { return m_ID == o.m_ID; }
    bool operator!=(const TextureID& o) const { return m_ID != o.m_ID; }
    bool operator<(const TextureID& o) const { return m_ID < o.m_ID; }
};

// The device-independent part of a render surface; each device wraps it.
struct RenderSurfaceBase
{
    uint64_t textureID = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t samples = 1;
    uint8_t colorSurface = 0;
    uint8_t backBuffer = 0;
};
typedef RenderSurfaceBase* RenderSurfaceHandle;

// State descriptions. Compared over every field, so equal descriptions share one device
// state object.
struct GfxBlendState
{
    int32_t srcBlend = kBlendOne;
    int32_t dstBlend = kBlendZero;
    int32_t srcBlendAlpha = kBlendOne;
    int32_t dstBlendAlpha = kBlendZero;
    int32_t blendOp = kBlendOpAdd;
    int32_t blendOpAlpha = kBlendOpAdd;
    int32_t renderTargetWriteMask = 15;
    int32_t alphaTest = kFuncDisabled;
    uint8_t alphaToMask = 0;
};

struct GfxDepthState
{
    uint8_t depthWrite = 1;
    int32_t depthFunc = kFuncLEqual;
};

struct GfxStencilState
{
    uint8_t stencilEnable = 0;
    uint8_t readMask = 255;
    uint8_t writeMask = 255;
    int32_t stencilFuncFront = kFuncAlways;
    int32_t stencilPassOpFront = kStencilOpKeep;
    int32_t stencilFailOpFront = kStencilOpKeep;
    int32_t stencilZFailOpFront = kStencilOpKeep;
    int32_t stencilFuncBack = kFuncAlways;
    int32_t stencilPassOpBack = kStencilOpKeep;
    int32_t stencilFailOpBack = kStencilOpKeep;
    int32_t stencilZFailOpBack = kStencilOpKeep;
};

struct GfxRasterState
{
    int32_t cullMode = kCullBack;
    int32_t depthBias = 0;
    float slopeScaledDepthBias = 0.0f;
};

bool operator<(const GfxBlendState& a, const GfxBlendState& b);
bool operator<(const GfxDepthState& a, const GfxDepthState& b);
bool operator<(const GfxStencilState& a, const GfxStencilState& b);
bool operator<(const GfxRasterState& a, const GfxRasterState& b);

// Blending is off exactly when the factors are one, zero, one, zero.
bool IsBlendingEnabled(const GfxBlendState& state);

// Device state objects start with their description; devices derive what their API needs.
struct DeviceBlendState
{
    GfxBlendState sourceState;
};
struct DeviceDepthState
{
    GfxDepthState sourceState;
};
struct DeviceStencilState
{
    GfxStencilState sourceState;
};
struct DeviceRasterState
{
    GfxRasterState sourceState;
};

// Vertex channels of meshes.
enum ShaderChannel
{
    kShaderChannelNone = -1,
    kShaderChannelVertex = 0,
    kShaderChannelNormal,
    kShaderChannelColor,
    kShaderChannelTexCoord0,
    kShaderChannelTexCoord1,
    kShaderChannelTangent,
    kShaderChannelCount,
};

enum
{
    kMaxVertexStreams = 4,
    kVertexChannelFormatFloat = 0,
    kVertexChannelFormatColor = 2,
};

// Where a channel lives in a mesh's vertex data (dimension 0: the channel is absent).
struct ChannelInfo
{
    uint8_t stream = 0;
    uint8_t offset = 0;
    uint8_t format = 0;
    uint8_t dimension = 0;
    bool IsValid() const { return dimension != 0; }
};

struct StreamInfo
{
    uint32_t channelMask = 0;
    uint32_t offset = 0;
    uint16_t frequency = 0;
    uint8_t stride = 0;
    uint8_t dividerOp = 0;
};

// What a mesh hands to a device buffer.
struct VertexBufferData
{
    ChannelInfo channels[kShaderChannelCount];
    StreamInfo streams[kMaxVertexStreams];
    uint8_t* buffer = nullptr;
    int bufferSize = 0;
    int vertexCount = 0;
};

// One sub-mesh of a mesh.
struct SubMesh
{
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    int32_t topology = kPrimitiveTriangles;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    AABB localAABB = AABB::zero; // bounds of the vertices the indices reference
};

// Light record for SetLight.
enum LightType
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
};
struct GfxVertexLight
{
    float position[3] = {0, 0, 0};       // position, or direction of a directional light
    float spotDirection[3] = {0, 0, 1};
    ColorRGBA color = ColorRGBA(0, 0, 0, 0);
    float range = 0.0f;
    float quadAtten = 0.0f;
    float spotAngle = 0.0f;              // degrees
    int32_t type = kLightPoint;
};

// Fog parameters for EnableFog.
enum FogMode
{
    kFogDisabled = 0,
    kFogLinear,
    kFogExp,
    kFogExp2,
};
struct GfxFogParams
{
    int32_t mode = kFogDisabled;
    ColorRGBA color = ColorRGBA(0, 0, 0, 0);
    float start = 0.0f;
    float end = 0.0f;
    float density = 0.0f;
};
