/*
 * Declares what a caller fills in and what it gets back: descriptors with writable public fields
 * go into Device, and resources or state objects come out as strong references. Device checks
 * texture and pipeline descriptors and answers null for bad ones; state objects keep their own
 * copies of the values they take, so a descriptor can be changed or dropped afterwards. Textures
 * are sized by PixelFormatLayout, libraries hand out functions, and functions go into pipeline
 * descriptors. Bundle and NewDescriptor offer a second way to make descriptors, by class name.
 */
#pragma once
// Resources of the Metal stand-in: the device, buffers, textures, libraries and functions,
// the descriptors (found by class name in the framework bundle) and the state objects made
// from them. Numbers of pixel formats and texture types are those the engine's tables use;
// other enumerations are numbered in the order the engine names them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "substitutes/metal/MetalObject.h"

namespace mtl
{
// A value added here also needs a case in GetPixelFormatLayout, or newTextureWithDescriptor
// refuses it. PixelFormatInvalid must stay 0, because the zero-initialised colorFormats of a
// pipeline state rely on it to mean no attachment.
enum PixelFormat : uint32_t
{
    PixelFormatInvalid = 0,
    PixelFormatA8Unorm = 1,
    PixelFormatR8Unorm = 10,
    PixelFormatR8Unorm_sRGB = 11,
    PixelFormatR16Unorm = 20,
    PixelFormatR16Float = 25,
    PixelFormatB5G6R5Unorm = 40,
    PixelFormatA1BGR5Unorm = 41,
    PixelFormatABGR4Unorm = 42,
    PixelFormatR32Uint = 53,
    PixelFormatR32Float = 55,
    PixelFormatRG16Float = 65,
    PixelFormatRGBA8Unorm = 70,
    PixelFormatRGBA8Unorm_sRGB = 71,
    PixelFormatBGRA8Unorm = 80,
    PixelFormatBGRA8Unorm_sRGB = 81,
    PixelFormatRGB10A2Unorm = 90,
    PixelFormatRG11B10Float = 92,
    PixelFormatRG32Uint = 103,
    PixelFormatRG32Float = 105,
    PixelFormatRGBA16Float = 115,
    PixelFormatRGBA32Uint = 123,
    PixelFormatRGBA32Float = 125,
    PixelFormatPVRTC_RGB_2BPP = 160,
    PixelFormatPVRTC_RGB_2BPP_sRGB = 161,
    PixelFormatPVRTC_RGB_4BPP = 162,
    PixelFormatPVRTC_RGB_4BPP_sRGB = 163,
    PixelFormatPVRTC_RGBA_2BPP = 164,
    PixelFormatPVRTC_RGBA_2BPP_sRGB = 165,
    PixelFormatPVRTC_RGBA_4BPP = 166,
    PixelFormatPVRTC_RGBA_4BPP_sRGB = 167,
    PixelFormatEAC_R11Unorm = 170,
    PixelFormatEAC_R11Snorm = 172,
    PixelFormatEAC_RG11Unorm = 174,
    PixelFormatEAC_RG11Snorm = 176,
    PixelFormatEAC_RGBA8 = 178,
    PixelFormatEAC_RGBA8_sRGB = 179,
    PixelFormatETC2_RGB8 = 180,
    PixelFormatETC2_RGB8_sRGB = 181,
    PixelFormatETC2_RGB8A1 = 182,
    PixelFormatETC2_RGB8A1_sRGB = 183,
    PixelFormatDepth32Float = 252,
    PixelFormatStencil8 = 253,
};

// Storage of one pixel format: bytes per block and the block's size in pixels (1 x 1 for
// uncompressed formats). False for formats the stand-in does not know.
struct PixelFormatLayout
{
    // 0 marks a format without a layout; CheckRegion tests for it.
    uint32_t blockBytes = 0;
    uint32_t blockWidth = 1;
    uint32_t blockHeight = 1;
    uint32_t minBlocksX = 1; // PVRTC needs at least 2 x 2 blocks per image
    uint32_t minBlocksY = 1;
};
bool GetPixelFormatLayout(PixelFormat format, PixelFormatLayout& out);
// Static text, never null. Formats without a case of their own, such as R32Float, give "other".
const char* PixelFormatName(PixelFormat format);

// The type decides how a texture's images are counted: a cube has 6 slices, a 3D texture uses its
// depth, and the 2D types have one image per level.
enum TextureType : uint32_t
{
    TextureType2D = 2,
    TextureType2DMultisample = 4,
    TextureTypeCube = 5,
    TextureType3D = 7,
};

enum PrimitiveType : uint32_t
{
    PrimitiveTypePoint = 0,
    PrimitiveTypeLine,
    PrimitiveTypeLineStrip,
    PrimitiveTypeTriangle,
    PrimitiveTypeTriangleStrip,
};
enum IndexType : uint32_t
{
    IndexTypeUInt16 = 0,
    IndexTypeUInt32,
};
enum BlendFactor : uint32_t
{
    BlendFactorZero = 0,
    BlendFactorOne,
    BlendFactorDestinationColor,
    BlendFactorSourceColor,
    BlendFactorOneMinusDestinationColor,
    BlendFactorSourceAlpha,
    BlendFactorOneMinusSourceColor,
    BlendFactorDestinationAlpha,
    BlendFactorOneMinusDestinationAlpha,
    BlendFactorSourceAlphaSaturated,
    BlendFactorOneMinusSourceAlpha,
};
enum BlendOperation : uint32_t
{
    BlendOperationAdd = 0,
    BlendOperationSubtract,
    BlendOperationReverseSubtract,
    BlendOperationMin,
    BlendOperationMax,
};
enum CompareFunction : uint32_t
{
    CompareFunctionNever = 0,
    CompareFunctionLess,
    CompareFunctionEqual,
    CompareFunctionLessEqual,
    CompareFunctionGreater,
    CompareFunctionNotEqual,
    CompareFunctionGreaterEqual,
    CompareFunctionAlways,
};
enum StencilOperation : uint32_t
{
    StencilOperationKeep = 0,
    StencilOperationZero,
    StencilOperationReplace,
    StencilOperationIncrementClamp,
    StencilOperationDecrementClamp,
    StencilOperationInvert,
    StencilOperationIncrementWrap,
    StencilOperationDecrementWrap,
};
enum CullMode : uint32_t
{
    CullModeNone = 0,
    CullModeFront,
    CullModeBack,
};
enum Winding : uint32_t
{
    WindingClockwise = 0,
    WindingCounterClockwise,
};
enum TriangleFillMode : uint32_t
{
    TriangleFillModeFill = 0,
    TriangleFillModeLines,
};
// Write-mask bits as the engine's colour mask: 8 red, 4 green, 2 blue, 1 alpha.
enum ColorWriteMask : uint32_t
{
    ColorWriteMaskNone = 0,
    ColorWriteMaskAlpha = 1,
    ColorWriteMaskBlue = 2,
    ColorWriteMaskGreen = 4,
    ColorWriteMaskRed = 8,
    ColorWriteMaskAll = 15,
};
enum LoadAction : uint32_t
{
    LoadActionDontCare = 0,
    LoadActionLoad,
    LoadActionClear,
};
enum StoreAction : uint32_t
{
    StoreActionDontCare = 0,
    StoreActionStore,
    StoreActionMultisampleResolve,
};
enum SamplerMinMagFilter : uint32_t
{
    SamplerMinMagFilterNearest = 0,
    SamplerMinMagFilterLinear,
};
enum SamplerMipFilter : uint32_t
{
    SamplerMipFilterNotMipmapped = 0,
    SamplerMipFilterNearest,
    SamplerMipFilterLinear,
};
enum SamplerAddressMode : uint32_t
{
    SamplerAddressModeClampToEdge = 0,
    SamplerAddressModeRepeat,
};
enum VertexFormat : uint32_t
{
    VertexFormatInvalid = 0,
    VertexFormatUChar2,
    VertexFormatUChar3,
    VertexFormatUChar4,
    VertexFormatUChar4Normalized,
    VertexFormatHalf2,
    VertexFormatHalf3,
    VertexFormatHalf4,
    VertexFormatFloat,
    VertexFormatFloat2,
    VertexFormatFloat3,
    VertexFormatFloat4,
};
uint32_t VertexFormatSize(VertexFormat format);
enum VertexStepFunction : uint32_t
{
    VertexStepFunctionConstant = 0,
    VertexStepFunctionPerVertex = 1,
};
enum FunctionType : uint32_t
{
    FunctionTypeVertex = 1,
    FunctionTypeFragment = 2,
};

struct Origin
{
    uint32_t x = 0, y = 0, z = 0;
};
// All zero by default, and CheckRegion refuses a depth of 0, so a region for a 2D texture has to
// set depth to 1.
struct Size
{
    uint32_t width = 0, height = 0, depth = 0;
};
struct Region
{
    Origin origin;
    Size size;
};
// Takes an origin and a size, not two corners: MakeRegion(2, 3, 0, 4, 5, 1) covers x 2 to 5 and y
// 3 to 7 of image 0.
inline Region MakeRegion(uint32_t x, uint32_t y, uint32_t z, uint32_t width, uint32_t height, uint32_t depth)
{
    return Region{Origin{x, y, z}, Size{width, height, depth}};
}

// Host memory of a fixed length. No method resizes the vector, so a pointer from contents() stays
// valid as long as the buffer lives.
class Buffer : public Object
{
public:
    explicit Buffer(size_t length);
    void* contents() { return m_Bytes.data(); }
    const void* contents() const { return m_Bytes.data(); }
    size_t length() const { return m_Bytes.size(); }

private:
    std::vector<uint8_t> m_Bytes;
};

// Descriptors: plain records; those with sub-descriptors hold them by strong reference.
class TextureDescriptor : public Object
{
public:
    TextureDescriptor() : Object("MTLTextureDescriptor") {}
    static Ref<TextureDescriptor> texture2DDescriptorWithPixelFormat(PixelFormat format, uint32_t width, uint32_t height, bool mipmapped);
    Ref<TextureDescriptor> Copy() const;
    TextureType textureType = TextureType2D;
    PixelFormat pixelFormat = PixelFormatRGBA8Unorm;
    // The defaults describe a valid 1 x 1 texture. Depth sizes only 3D textures, but
    // newTextureWithDescriptor refuses a 0 here for the other types too.
    uint32_t width = 1, height = 1, depth = 1;
    uint32_t mipmapLevelCount = 1;
    uint32_t sampleCount = 1;
    uint32_t arrayLength = 1;
};

// A set of mip levels in host memory, its shape and format fixed at construction. The constructor
// checks nothing itself; Device::newTextureWithDescriptor does that beforehand. Writes go through
// replaceRegion or straight into ImageBytes, whose pointers last as long as the texture because
// its level arrays are not resized afterwards.
class Texture : public Object
{
public:
    explicit Texture(const TextureDescriptor& descriptor);
    TextureType textureType() const { return m_Type; }
    PixelFormat pixelFormat() const { return m_Format; }
    uint32_t width() const { return m_Width; }
    uint32_t height() const { return m_Height; }
    uint32_t depth() const { return m_Depth; }
    uint32_t mipmapLevelCount() const { return m_Levels; }
    uint32_t sampleCount() const { return m_Samples; }
    uint32_t sliceCount() const { return m_Type == TextureTypeCube ? 6u : 1u; }

    // Copies pixels in; the region (and for compressed formats the row bytes) must lie inside.
    void replaceRegion(const Region& region, uint32_t level, uint32_t slice, const void* bytes, size_t bytesPerRow, size_t bytesPerImage);
    // For slice 0. The 0 passed as bytesPerImage has no effect, since the full version does not
    // read it.
    void replaceRegion(const Region& region, uint32_t level, const void* bytes, size_t bytesPerRow)
    {
        replaceRegion(region, level, 0, bytes, bytesPerRow, 0);
    }
    // Copies pixels out (uncompressed formats only).
    void getBytes(void* bytes, size_t bytesPerRow, const Region& region, uint32_t level) const;

    // Host access for the executed commands (clears, blits, resolves) and for tests.
    uint32_t LevelWidth(uint32_t level) const;
    uint32_t LevelHeight(uint32_t level) const;
    uint32_t LevelDepth(uint32_t level) const;
    uint8_t* ImageBytes(uint32_t level, uint32_t slice, uint32_t z);
    const uint8_t* ImageBytes(uint32_t level, uint32_t slice, uint32_t z) const;
    // For compressed formats this is a row of blocks, not of pixels: 16 pixels of ETC2_RGB8 are 4
    // blocks of 8 bytes, so 32 bytes that cover 4 pixel rows.
    size_t ImageRowBytes(uint32_t level) const;
    size_t ImageSize(uint32_t level) const;
    // The width alone is enough: the compressed formats have blocks 4 or 8 wide, the others 1.
    bool IsCompressed() const { return m_Layout.blockWidth > 1; }
    uint32_t BytesPerPixel() const { return IsCompressed() ? 0 : m_Layout.blockBytes; }
    // Whether a region lies inside a level and slice (reports a validation error when not).
    bool CheckRegion(const char* call, const Region& region, uint32_t level, uint32_t slice) const;

private:
    TextureType m_Type;
    PixelFormat m_Format;
    uint32_t m_Width, m_Height, m_Depth, m_Levels, m_Samples;
    PixelFormatLayout m_Layout;
    std::vector<std::vector<uint8_t>> m_LevelBytes; // per level: slices x depth images
};

class Library;
// One entry point of a library. It holds a strong reference to the library, while the library
// holds names and no Function objects, so no reference cycle arises.
class Function : public Object
{
public:
    Function(Library* library, const std::string& name, FunctionType type);
    ~Function() override;
    const std::string& name() const { return m_Name; }
    FunctionType functionType() const { return m_Type; }
    Library* library() const { return m_Library; }

private:
    // Retained and released by hand in the constructor and destructor, so library() stays valid as
    // long as the function does.
    Library* m_Library;
    std::string m_Name;
    FunctionType m_Type;
};

// A library keeps its source and the names of the functions declared `vertex` or `fragment`.
class Library : public Object
{
public:
    Library(const std::string& source, std::vector<std::pair<std::string, FunctionType>> functions);
    const std::string& source() const { return m_Source; }
    const std::vector<std::pair<std::string, FunctionType>>& functionNames() const { return m_Functions; }
    // Null when the library declares no such entry point.
    Ref<Function> newFunctionWithName(const std::string& name);

private:
    std::string m_Source;
    std::vector<std::pair<std::string, FunctionType>> m_Functions;
};

// Scans shading-language source: the names of functions declared `vertex` or `fragment`.
// False with a description when the braces, brackets or parentheses do not balance, or when
// the source is empty.
bool ScanShaderSource(const std::string& source, std::vector<std::pair<std::string, FunctionType>>& out, std::string& error);

// Settings for one face. The defaults let each pixel pass and keep the stored value. Only
// stencilCompareFunction reaches the DepthStencilState; the operations and masks stay on the
// descriptor.
class StencilDescriptor : public Object
{
public:
    StencilDescriptor() : Object("MTLStencilDescriptor") {}
    CompareFunction stencilCompareFunction = CompareFunctionAlways;
    StencilOperation stencilFailureOperation = StencilOperationKeep;
    StencilOperation depthFailureOperation = StencilOperationKeep;
    StencilOperation depthStencilPassOperation = StencilOperationKeep;
    uint32_t readMask = 0xFF;
    uint32_t writeMask = 0xFF;
};

class DepthStencilDescriptor : public Object
{
public:
    DepthStencilDescriptor() : Object("MTLDepthStencilDescriptor") {}
    CompareFunction depthCompareFunction = CompareFunctionAlways;
    bool depthWriteEnabled = false;
    Ref<StencilDescriptor> frontFaceStencil;
    Ref<StencilDescriptor> backFaceStencil;
};

class SamplerDescriptor : public Object
{
public:
    SamplerDescriptor() : Object("MTLSamplerDescriptor") {}
    SamplerMinMagFilter minFilter = SamplerMinMagFilterNearest;
    SamplerMinMagFilter magFilter = SamplerMinMagFilterNearest;
    SamplerMipFilter mipFilter = SamplerMipFilterNotMipmapped;
    uint32_t maxAnisotropy = 1;
    SamplerAddressMode sAddressMode = SamplerAddressModeClampToEdge;
    SamplerAddressMode tAddressMode = SamplerAddressModeClampToEdge;
    SamplerAddressMode rAddressMode = SamplerAddressModeClampToEdge;
};

class VertexAttributeDescriptor : public Object
{
public:
    VertexAttributeDescriptor() : Object("MTLVertexAttributeDescriptor") {}
    VertexFormat format = VertexFormatInvalid;
    uint32_t offset = 0;
    // Index into VertexDescriptor::layouts, whose entry gives the stride for that buffer.
    uint32_t bufferIndex = 0;
};

class VertexBufferLayoutDescriptor : public Object
{
public:
    VertexBufferLayoutDescriptor() : Object("MTLVertexBufferLayoutDescriptor") {}
    uint32_t stride = 0;
    VertexStepFunction stepFunction = VertexStepFunctionPerVertex;
    uint32_t stepRate = 1;
};

// The first three size the slot arrays below and bound the loops that copy them. Plain arrays do
// not check an index, so callers must keep theirs below these limits.
enum { kMaxVertexAttributes = 31, kMaxBufferArguments = 31, kMaxColorAttachments = 8, kMaxTextureArguments = 31 };

class VertexDescriptor : public Object
{
public:
    VertexDescriptor() : Object("MTLVertexDescriptor") {}
    static Ref<VertexDescriptor> vertexDescriptor() { return Ref<VertexDescriptor>::Adopt(new VertexDescriptor()); }
    Ref<VertexAttributeDescriptor> attributes[kMaxVertexAttributes];
    Ref<VertexBufferLayoutDescriptor> layouts[kMaxBufferArguments];
};

// Blending starts off, and the default factors compute source x 1 + destination x 0, which is a
// plain overwrite. The format starts as invalid, so a used slot needs its pixelFormat set.
class RenderPipelineColorAttachmentDescriptor : public Object
{
public:
    RenderPipelineColorAttachmentDescriptor() : Object("MTLRenderPipelineColorAttachmentDescriptor") {}
    PixelFormat pixelFormat = PixelFormatInvalid;
    bool blendingEnabled = false;
    BlendFactor sourceRGBBlendFactor = BlendFactorOne;
    BlendFactor destinationRGBBlendFactor = BlendFactorZero;
    BlendOperation rgbBlendOperation = BlendOperationAdd;
    BlendFactor sourceAlphaBlendFactor = BlendFactorOne;
    BlendFactor destinationAlphaBlendFactor = BlendFactorZero;
    BlendOperation alphaBlendOperation = BlendOperationAdd;
    uint32_t writeMask = ColorWriteMaskAll;
};

// Only vertexFunction is mandatory; a null fragmentFunction is accepted, but one of the wrong
// stage is not. Null colour slots and Invalid depth or stencil formats mean no such attachment.
class RenderPipelineDescriptor : public Object
{
public:
    RenderPipelineDescriptor() : Object("MTLRenderPipelineDescriptor") {}
    Ref<Function> vertexFunction;
    Ref<Function> fragmentFunction;
    Ref<VertexDescriptor> vertexDescriptor;
    Ref<RenderPipelineColorAttachmentDescriptor> colorAttachments[kMaxColorAttachments];
    PixelFormat depthAttachmentPixelFormat = PixelFormatInvalid;
    PixelFormat stencilAttachmentPixelFormat = PixelFormatInvalid;
    uint32_t sampleCount = 1;
};

class RenderPassAttachmentDescriptor : public Object
{
public:
    // Derived classes pass their own name so that the live counters tell them apart; the pointer
    // is stored, so it should be a string literal.
    explicit RenderPassAttachmentDescriptor(const char* className = "MTLRenderPassAttachmentDescriptor") : Object(className) {}
    Ref<class Texture> texture;
    uint32_t level = 0;
    uint32_t slice = 0;
    LoadAction loadAction = LoadActionDontCare;
    StoreAction storeAction = StoreActionDontCare;
    Ref<class Texture> resolveTexture;
};
class RenderPassColorAttachmentDescriptor : public RenderPassAttachmentDescriptor
{
public:
    RenderPassColorAttachmentDescriptor() : RenderPassAttachmentDescriptor("MTLRenderPassColorAttachmentDescriptor") {}
    double clearColor[4] = {0, 0, 0, 1};
};
class RenderPassDepthAttachmentDescriptor : public RenderPassAttachmentDescriptor
{
public:
    RenderPassDepthAttachmentDescriptor() : RenderPassAttachmentDescriptor("MTLRenderPassDepthAttachmentDescriptor") {}
    double clearDepth = 1.0;
};
class RenderPassStencilAttachmentDescriptor : public RenderPassAttachmentDescriptor
{
public:
    RenderPassStencilAttachmentDescriptor() : RenderPassAttachmentDescriptor("MTLRenderPassStencilAttachmentDescriptor") {}
    uint32_t clearStencil = 0;
};

class RenderPassDescriptor : public Object
{
public:
    RenderPassDescriptor() : Object("MTLRenderPassDescriptor") {}
    Ref<RenderPassColorAttachmentDescriptor> colorAttachments[kMaxColorAttachments];
    Ref<RenderPassDepthAttachmentDescriptor> depthAttachment;
    Ref<RenderPassStencilAttachmentDescriptor> stencilAttachment;
};

// State objects keep what they were made from.
class RenderPipelineState : public Object
{
public:
    RenderPipelineState() : Object("MTLRenderPipelineState") {}
    Ref<Function> vertexFunction;
    Ref<Function> fragmentFunction;
    Ref<VertexDescriptor> vertexDescriptor; // a copy
    // Zero-initialised slots read as PixelFormatInvalid, and the masks below as
    // ColorWriteMaskNone, whereas an attachment descriptor's mask starts as All.
    PixelFormat colorFormats[kMaxColorAttachments] = {};
    bool blendingEnabled[kMaxColorAttachments] = {};
    uint32_t writeMasks[kMaxColorAttachments] = {};
    PixelFormat depthFormat = PixelFormatInvalid;
    PixelFormat stencilFormat = PixelFormatInvalid;
    uint32_t sampleCount = 1;
};

class DepthStencilState : public Object
{
public:
    DepthStencilState() : Object("MTLDepthStencilState") {}
    CompareFunction depthCompareFunction = CompareFunctionAlways;
    bool depthWriteEnabled = false;
    bool hasFrontStencil = false;
    bool hasBackStencil = false;
    // Meaningful only with the matching flag above: without a stencil descriptor this keeps
    // Always.
    CompareFunction frontCompare = CompareFunctionAlways;
    CompareFunction backCompare = CompareFunctionAlways;
};

// The fields mirror SamplerDescriptor with the same defaults; a setting added there needs its twin
// here and a line in newSamplerStateWithDescriptor to be carried over.
class SamplerState : public Object
{
public:
    SamplerState() : Object("MTLSamplerState") {}
    SamplerMinMagFilter minFilter = SamplerMinMagFilterNearest;
    SamplerMinMagFilter magFilter = SamplerMinMagFilterNearest;
    SamplerMipFilter mipFilter = SamplerMipFilterNotMipmapped;
    uint32_t maxAnisotropy = 1;
    SamplerAddressMode sAddressMode = SamplerAddressModeClampToEdge;
    SamplerAddressMode tAddressMode = SamplerAddressModeClampToEdge;
    SamplerAddressMode rAddressMode = SamplerAddressModeClampToEdge;
};

// Enough to declare newCommandQueue; code that calls it needs the full class, because Ref's
// destructor calls Release on it.
class CommandQueue;

// Makes the resources and state objects. What it returns has one reference, held by the Ref, and
// the device keeps no list of it, so results live and die independently of the device.
class Device : public Object
{
public:
    explicit Device(const std::string& name);
    const std::string& name() const { return m_Name; }

    Ref<Buffer> newBufferWithLength(size_t length, uint32_t options);
    Ref<Buffer> newBufferWithBytes(const void* bytes, size_t length, uint32_t options);
    // Null (after a validation error) for an invalid descriptor.
    Ref<Texture> newTextureWithDescriptor(const TextureDescriptor& descriptor);
    // Null with an error for source that does not scan (see ScanShaderSource).
    Ref<Library> newLibraryWithSource(const std::string& source, const void* options, Error* error);
    // Null when the vertex function is missing or a function is of the wrong stage; `error` may be
    // null. On success the state shares the functions and copies the vertex descriptor.
    Ref<RenderPipelineState> newRenderPipelineStateWithDescriptor(const RenderPipelineDescriptor& descriptor, Error* error);
    Ref<DepthStencilState> newDepthStencilStateWithDescriptor(const DepthStencilDescriptor& descriptor);
    Ref<SamplerState> newSamplerStateWithDescriptor(const SamplerDescriptor& descriptor);
    Ref<CommandQueue> newCommandQueue();

private:
    std::string m_Name;
};

// Descriptor classes by name, as the framework bundle hands them out.
class DescriptorClass
{
public:
    // Returns Object because one table holds different descriptor types; NewDescriptor casts back
    // to the wanted one.
    typedef Object* (*Factory)();
    // The name is kept as a pointer, so it must outlive this object, as a string literal does.
    DescriptorClass(const char* name, Factory factory) : m_Name(name), m_Factory(factory) {}
    const char* name() const { return m_Name; }
    // A new instance (one reference, owned by the caller).
    Object* alloc() const { return m_Factory(); }

private:
    const char* m_Name;
    Factory m_Factory;
};

// Holds no state: lookups go to a static table in MetalResources.cpp.
class Bundle
{
public:
    // Null for a class the bundle does not hold.
    const DescriptorClass* classNamed(const char* name) const;
};
const Bundle& GetFrameworkBundle();

// A new descriptor of class `T` from a class found in the bundle; null when the class is
// missing or is not a `T`.
template <class T>
Ref<T> NewDescriptor(const DescriptorClass* cls)
{
    // Lets the result of classNamed be passed in unchecked.
    if (cls == nullptr)
        return nullptr;
    Object* object = cls->alloc();
    // Checked at run time, which works because Object has a virtual destructor. Asking for a base
    // class succeeds: the colour attachment class can give a Ref to
    // RenderPassAttachmentDescriptor.
    T* typed = dynamic_cast<T*>(object);
    if (typed == nullptr)
    {
        // The reference from alloc is ours, so without this the object would leak and stay in the
        // live count.
        object->Release();
        return nullptr;
    }
    // Adopt, not Ref(typed): the latter would retain once more, leaving a count of 2 that drops
    // only to 1 when the Ref goes.
    return Ref<T>::Adopt(typed);
}
} // namespace mtl
