/*
 * Implements the rendering device on top of Metal: most setters record state and mark it dirty,
 * while the encoder, the command buffer and the current targets live in one shared MetalContext.
 * Creation takes the mtl device from the host hooks, fills the global capabilities, and then
 * constructs the device object. What a call does often depends on ctx.encoderState: in
 * kMetalTargetsSet a Clear begins the pass, and in kMetalEncoding textures, viewport and scissor
 * also go straight to the encoder. A read-back ends the encoder, commits the command buffer and
 * waits, after which its callers open a new buffer. InvalidateState forgets remembered bindings
 * wherever an encoder's bindings can no longer be relied on, such as after a target change or a
 * present.
 */
#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/Metal/MetalFixedFunction.h"
#include "Runtime/GfxDevice/Metal/MetalFog.h"
#include "Runtime/GfxDevice/Metal/MetalImage.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Math/FloatToHalfConverter.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Strings/StringUtility.h"

namespace
{
// Set by the constructor. The destructor clears it only while it still points at the object being
// destroyed, so deleting an older device does not unhook a newer one.
GfxDeviceMetal* s_MetalGfxDevice = nullptr;

GfxDevice* MakeMetalDevice()
{
    return CreateGfxDeviceMetal();
}
// The comma expression throws away the result of the registration and yields true. The constant
// exists so that its initialisation runs the registration during static initialisation, without a
// call from elsewhere.
const bool s_MetalFactoryRegistered = (RegisterGfxDeviceFactory(kGfxRendererMetal, &MakeMetalDevice), true);

// The cast is unchecked, so a handle must be a surface of this device, either created by it or one
// of the two back-buffer records. A null handle gives null, which the callers test for.
RenderSurfaceMetal* AsMetal(RenderSurfaceHandle handle)
{
    return static_cast<RenderSurfaceMetal*>(handle);
}
} // namespace

// Null before a device is constructed and again after it is destroyed, so a caller must be ready
// for null.
GfxDeviceMetal* GetMetalGfxDevice()
{
    return s_MetalGfxDevice;
}

// ---- Creation ----

void InitMetalDeviceCaps(mtl::Device* device)
{
    PrintToConsole("Initializing Metal device caps\n");
    RendererCapabilities& caps = GetGraphicsCaps();
    caps.rendererString = device != nullptr ? device->name() : "";
    caps.vendorString = "Apple";
    caps.versionString = "Metal";
    caps.driverVersionString = "Metal";
    caps.driverLibraryString = "Metal";
    caps.shaderCaps = 30;
    caps.videoMemoryMB = 128.0f;
    caps.maxLights = 8;
    caps.maxAnisoLevel = 16;
    // Sixteen coordinate sets are reported, but the fixed-function unit records hold fewer.
    // SetTextureCombinersThreadable therefore limits its count by this value and by
    // kMetalMaxFixedFunctionUnits as well.
    caps.maxTexUnits = caps.maxTexImageUnits = caps.maxTexCoords = 16;
    // UploadTexture2D uses maxTextureSize to drop mip levels that are too large, so changing it
    // also changes which level of a big texture becomes its top one.
    caps.maxTextureSize = caps.maxCubeMapSize = caps.maxRenderTextureSize = 4096;
    caps.maxMRTs = 4;
    caps.hasAnisoFilter = caps.hasMipLevelBias = caps.hasMipMaxLevel = true;
    caps.hasMultiSample = true;
    caps.hasBlendMinMax = true;
    caps.hasSRGBReadWrite = true;
    caps.hasClearWithDeviceInPartialViewport = false;
    caps.supportsTextureFormat[9] = false;
    const int supported[] = {14, 30, 31, 32, 33, 41, 42, 43, 44, 45, 46, 47};
    for (int f : supported)
        caps.supportsTextureFormat[f] = true;
    // Of the render texture formats 0 to 19, this leaves 7, 9 and 10 unsupported. For example 8
    // passes the middle test, while 9 fails all three.
    for (int i = 0; i < 20; i++)
        caps.supportsRenderTextureFormat[i] = (i <= 6) || i == 8 || (i >= 11 && i <= 19);
    caps.npotTextures = caps.npotRenderTextures = kNPOTFull;
    caps.hasRenderToTexture = caps.hasRenderToCubemap = true;
    caps.hasStencil = caps.hasRenderTargetStencil = caps.hasNativeDepthTexture = caps.hasDepthTextures = true;
    caps.hasStencilInDepthTexture = caps.hasNativeShadowMap = caps.hasHalfVertexData = true;
}

GfxDevice* CreateGfxDeviceMetal()
{
    MetalHostHooks& host = GetMetalHostHooks();
    // A host that did not set up Metal has no display to render to: no device, no message
    // (the host reports the failure).
    if (host.initMainDisplayRendering == nullptr)
        return nullptr;
    int width = 0, height = 0;
    host.initMainDisplayRendering(&width, &height);
    PrintToConsole("Init: screen size %ix%i\n", width, height);
    // A missing hook and a hook that returns null end alike: creation gives null before the
    // capabilities are written, so a failed attempt leaves the global table as it was.
    mtl::Device* device = host.getMetalDevice != nullptr ? host.getMetalDevice() : nullptr;
    if (device == nullptr)
        return nullptr;
    InitMetalDeviceCaps(device);
    return new GfxDeviceMetal(device);
}

GfxDeviceMetal::GfxDeviceMetal(mtl::Device* device)
{
    OnCreate();
    m_ConstantRing.Clear();
    std::memset(m_BoundTextures, 0, sizeof(m_BoundTextures));
    MetalContext& ctx = GetMetalContext();
    LoadMetalDescriptorClasses();
    ctx.device = device;
    m_MetalDevice = device;
    s_MetalGfxDevice = this;

    // Both records are members of the context, not separately allocated. The backBuffer mark is
    // what makes DestroyRenderSurface leave them alone instead of freeing them.
    for (RenderSurfaceMetal* s : {&ctx.backBufferColor, &ctx.backBufferDepth})
    {
        *s = RenderSurfaceMetal();
        s->samples = 1;
        s->backBuffer = 1;
    }
    // ReadbackMetalSurface reads this flag to decide whether a surface's second texture holds
    // color; on a depth surface the second texture holds stencil.
    ctx.backBufferColor.colorSurface = 1;
    m_BackBufferColor = &ctx.backBufferColor;
    m_BackBufferDepth = &ctx.backBufferDepth;

    m_ConstantRing.StartFrame(0);
    InvalidateState();
    ResetFrameStats();

    m_Renderer = kGfxRendererMetal;
    m_UsesOpenGLTextureCoords = false;
    m_UsesHalfTexelOffset = false;
    m_IsThreadable = true;
    m_DeviceIntSetting = -1;
    m_FramebufferDepthFormat = 2;
    m_NormalizationMode = -1;
    m_Backface = m_UserBackface = m_Wireframe = false;
    m_World.SetIdentity();
    m_Projection.SetIdentity();
    m_WorldView.SetIdentity();

    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    m_WhiteColorBuffer = device->newBufferWithBytes(white, sizeof(white), 0);
    m_FogBuffer = device->newBufferWithLength(kMetalFogBufferSize, 0);
    if (m_FogBuffer)
        m_FogBuffer->label = "FogConstantBuffer";
    m_FogWriteOffset = 0;
    // The cache starts at -1 so that the first EnableFog differs from it and writes a buffer
    // entry: a density of zero or more can never produce -1 as the first value.
    for (float& v : m_CachedFog)
        v = -1.0f;
}

// The open pass is ended first, while the buffers, pipelines and samplers its encoder may use are
// still held. The context is reset after the caches are emptied, and the two back-buffer pointers
// are nulled because they point into it.
GfxDeviceMetal::~GfxDeviceMetal()
{
    EndMetalRenderPass();
    ReleaseMetalQuadIndexRing();
    delete m_DynamicVBO;
    m_DynamicVBO = nullptr;
    m_VertexLayouts.Clear();
    m_SamplerCache.Clear();
    m_ConstantRing.Clear();
    m_FogBuffer = nullptr;
    m_WhiteColorBuffer = nullptr;
    m_ImmediateVertices.clear_dealloc();
    m_CurrentPipeline = nullptr;
    m_PipelineCache.clear();
    m_DepthStencilCache.clear();
    // Generated programs hold functions of this Metal device; a later device makes its own.
    ClearMetalFixedFunctionPrograms();
    MetalTextureStore::ReleasePlaceholder();
    if (s_MetalGfxDevice == this)
        s_MetalGfxDevice = nullptr;
    ResetMetalContext();
    m_BackBufferColor = m_BackBufferDepth = nullptr;
    OnDelete();
}

// Forgets the remembered bindings so that later setters and draws bind again instead of skipping
// as unchanged. A new Metal encoder starts with nothing bound, so a remembered texture or buffer
// carried over from the last one would leave a draw without it. Matrices, fog, lights and material
// are not touched here.
void GfxDeviceMetal::InvalidateState()
{
    m_ImmediateVertices.clear_dealloc();
    std::memset(&m_CurrentVertex, 0, sizeof(m_CurrentVertex));
    m_ImmediateColorGiven = false;
    m_CurrentBlend = nullptr;
    m_CurrentRaster = nullptr;
    m_CurrentDepth = nullptr;
    m_CurrentStencil = nullptr;
    m_RasterDirty = m_DepthStencilDirty = true;
    for (int kind = 0; kind < kShaderProgramStageCount; kind++)
    {
        m_ActivePrograms[kind] = nullptr;
        m_ActiveParams[kind] = nullptr;
        m_ShaderActivePrograms[kind] = nullptr;
        // All bits set rather than 0, because SetTexture returns early when the remembered ID
        // equals the new one. With 0 here, a call that sets texture 0 would be skipped as already
        // bound.
        for (int unit = 0; unit < 32; unit++)
            m_BoundTextures[kind][unit] = ~uint64_t(0);
    }
    for (int s = 0; s < kMaxVertexStreams; s++)
    {
        m_BoundVertexBuffers[s] = nullptr;
        m_BoundVertexOffsets[s] = 0xFFFFFFFFu;
    }
    m_CurrentPipeline = nullptr;
    m_WhiteBound = false;
    // Textures waiting for an encoder are dropped too. SetRenderTargets calls this method when the
    // set changes, so textures set before such a change have to be set again after it.
    for (uint32_t& mask : m_PendingTextureMask)
        mask = 0;
    m_StencilRef = -1;
    m_FFUnitCount = 0;
    for (MetalTextureUnit& unit : m_TextureUnits)
        ResetMetalTextureUnit(unit);
    m_TexGenPositionMask = m_TexGenNormalMask = 0;
    m_FixedFunctionChosen = false;
}

// ---- Render states ----

DeviceBlendState* GfxDeviceMetal::CreateBlendState(const GfxBlendState& state)
{
    // The record lives in the device's map under the state's value, so asking twice for an equal
    // state gives the same record and the caller does not own it. The depth, stencil and raster
    // versions work the same way, which is why their setters can compare pointers instead of
    // contents.
    MetalBlendState& record = m_BlendStates[state];
    record.sourceState = state;
    return &record;
}

DeviceDepthState* GfxDeviceMetal::CreateDepthState(const GfxDepthState& state)
{
    MetalDepthState& record = m_DepthStates[state];
    record.sourceState = state;
    return &record;
}

DeviceStencilState* GfxDeviceMetal::CreateStencilState(const GfxStencilState& state)
{
    MetalStencilState& record = m_StencilStates[state];
    record.sourceState = state;
    return &record;
}

DeviceRasterState* GfxDeviceMetal::CreateRasterState(const GfxRasterState& state)
{
    MetalRasterState& record = m_RasterStates[state];
    record.sourceState = state;
    return &record;
}

void GfxDeviceMetal::SetBlendState(const DeviceBlendState* state, float alphaRef)
{
    // There is no early return for an unchanged state, because alphaRef may differ while the state
    // pointer is the same. The reference is spread over all four components of the shader vector.
    m_CurrentBlend = static_cast<const MetalBlendState*>(state);
    m_BuiltinParamValues.vectors[kShaderVecFFAlphaTestRef] = Vector4f(alphaRef, alphaRef, alphaRef, alphaRef);
}

void GfxDeviceMetal::SetRasterState(const DeviceRasterState* state)
{
    if (state == m_CurrentRaster)
        return;
    m_CurrentRaster = static_cast<const MetalRasterState*>(state);
    m_RasterDirty = true;
}

void GfxDeviceMetal::SetDepthState(const DeviceDepthState* state)
{
    if (state == m_CurrentDepth)
        return;
    m_CurrentDepth = static_cast<const MetalDepthState*>(state);
    m_DepthStencilDirty = true;
}

void GfxDeviceMetal::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    // The reference value is part of the test: the same state with another reference must still
    // mark the depth-stencil state dirty, since both belong to what the draw sets.
    if (state == m_CurrentStencil && stencilRef == m_StencilRef)
        return;
    m_CurrentStencil = static_cast<const MetalStencilState*>(state);
    m_StencilRef = stencilRef;
    m_DepthStencilDirty = true;
}

void GfxDeviceMetal::SetUserBackfaceMode(bool enable)
{
    // The comparison has to come before the store. After it the two values would be equal and the
    // raster state would never be marked. SetWireframe and SetNormalizationBackface follow the
    // same order.
    if (enable != m_UserBackface)
        m_RasterDirty = true;
    m_UserBackface = enable;
}

void GfxDeviceMetal::SetWireframe(bool wire)
{
    if (wire != m_Wireframe)
        m_RasterDirty = true;
    m_Wireframe = wire;
}

void GfxDeviceMetal::SetInvertProjectionMatrix(bool enable)
{
    if (enable == m_InvertProjectionMatrix)
        return;
    // The base class method runs only after the comparison, since m_InvertProjectionMatrix must
    // still hold the old value there. The flag is an input to the conversion in
    // SetProjectionMatrix.
    GfxDevice::SetInvertProjectionMatrix(enable);
    m_MatrixDirty |= 4;
    m_RasterDirty = m_DepthStencilDirty = true;
}

// ---- Transforms and fixed-function lighting ----

void GfxDeviceMetal::SetWorldMatrix(const Matrix4x4f& matrix)
{
    m_World = matrix;
    // m_MatrixDirty is a bit set: a new world matrix sets 1, a new view sets 1 and 2 together, and
    // a new projection sets 4.
    m_MatrixDirty |= 1;
}

void GfxDeviceMetal::SetViewMatrix(const Matrix4x4f& matrix)
{
    m_MatrixDirty |= 3;
    m_BuiltinParamValues.matrices[kShaderMatView] = matrix;
    // The product uses the converted projection as it stands now, and SetProjectionMatrix does not
    // remake it. Setting the projection first and the view second gives a product of the current
    // two.
    MultiplyMatrices4x4(m_BuiltinParamValues.matrices[kShaderMatProj], matrix, m_BuiltinParamValues.matrices[kShaderMatViewProj]);
    // A new view resets the world matrix, so an object's world matrix must be set after the view;
    // one set earlier is lost.
    m_World.SetIdentity();
}

void GfxDeviceMetal::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_Projection = matrix;
    Matrix4x4f converted;
    // m_Projection keeps the matrix as the caller gave it, while the shader values receive the
    // converted one. The conversion depends on the invert flag at the time of this call.
    GetGPUProjectionMatrix(matrix, m_UsesOpenGLTextureCoords, m_InvertProjectionMatrix, converted);
    m_BuiltinParamValues.matrices[kShaderMatProj] = converted;
    m_MatrixDirty |= 4;
}

void GfxDeviceMetal::GetWorldViewMatrix(Matrix4x4f& outMatrix) const
{
    // The product is made on demand, which is why a const method updates the cached matrix. Many
    // world changes between two queries cost one multiplication. Clearing with ~3 keeps the
    // projection bit: a mask of 7 becomes 4.
    if (m_MatrixDirty & 3)
    {
        MultiplyMatrices4x4(m_BuiltinParamValues.matrices[kShaderMatView], m_World, m_WorldView);
        m_MatrixDirty &= ~3u;
    }
    outMatrix = m_WorldView;
}

void GfxDeviceMetal::SetNormalizationBackface(int mode, bool backface)
{
    m_NormalizationMode = mode;
    if (backface != m_Backface)
        m_RasterDirty = true;
    m_Backface = backface;
}

void GfxDeviceMetal::SetFFLighting(bool on, bool separateSpecular, int colorMaterial)
{
    m_LightingOn = on;
    m_SeparateSpecular = separateSpecular;
    m_ColorMaterial = colorMaterial;
}

void GfxDeviceMetal::SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4], const float emissive[4], float shininess)
{
    for (int i = 0; i < 3; i++)
    {
        m_MaterialAmbient[i] = ambient[i];
        m_MaterialSpecular[i] = specular[i];
        m_MaterialEmission[i] = emissive[i];
    }
    // Only the diffuse color keeps the alpha it was given; the other three get a fixed alpha of 1.
    m_MaterialAmbient[3] = m_MaterialSpecular[3] = m_MaterialEmission[3] = 1.0f;
    std::memcpy(m_MaterialDiffuse, diffuse, sizeof(m_MaterialDiffuse));
    // Shininess is clamped to 0..1 and then scaled to 0..128. An input of 0.5 gives 64, 1.7 gives
    // 128 and -1 gives 0.
    float s = shininess < 0.0f ? 0.0f : shininess > 1.0f ? 1.0f : shininess;
    m_MaterialShininess = s * 128.0f;
}

void GfxDeviceMetal::SetColor(const float color[4])
{
    m_BuiltinParamValues.vectors[kShaderVecFFColor] = Vector4f(color[0], color[1], color[2], color[3]);
}

void GfxDeviceMetal::DisableLights(int startLight)
{
    // The clamped start index becomes the number of lights in use, and every slot from there up to
    // 7 is reset. With 3, lights 0 to 2 stay and 3 to 7 turn black; a negative value resets all
    // eight, and 8 or more resets none. The black color keeps an unused slot from adding light if
    // a shader reads it.
    m_FFLightCount = startLight < 8 ? (startLight < 0 ? 0 : startLight) : 8;
    for (int i = m_FFLightCount; i < 8; i++)
    {
        m_BuiltinParamValues.vectors[kShaderVecLightColor0 + i] = Vector4f(0, 0, 0, 0);
        m_BuiltinParamValues.vectors[kShaderVecLightPosition0 + i] = Vector4f(0, 0, 1, 0);
    }
}

void GfxDeviceMetal::SetLight(int light, const GfxVertexLight& data)
{
    // An index out of range is ignored, since it would write past m_LightTypes. This method does
    // not itself change m_FFLightCount, which DisableLights sets.
    if (light < 0 || light >= kMetalMaxLights)
        return;
    m_LightTypes[light] = data.type;
    SetupVertexLight(*this, light, data);
}

void GfxDeviceMetal::SetAmbient(const float ambient[4])
{
    m_BuiltinParamValues.vectors[kShaderVecLightModelAmbient] = Vector4f(ambient[0], ambient[1], ambient[2], ambient[3]);
}

// ---- Fog ----

void GfxDeviceMetal::EnableFog(const GfxFogParams& fog)
{
    m_FogMode = fog.mode;
    float params[4] = {fog.density * 1.2011224f, fog.density * 1.442695f, 0.0f, 0.0f};
    const float range = fog.end - fog.start;
    // For linear fog, z * distance + w falls from 1 at the start to 0 at the end. With start 10
    // and end 60 the range is 50, so z is -0.02 and w is 1.2: distance 10 gives 1 and distance 60
    // gives 0. A range near zero skips the division and leaves both at 0.
    if (fog.mode == kFogLinear && std::fabs(range) > 0.0001f)
    {
        params[2] = -1.0f / range;
        params[3] = fog.end / range;
    }
    m_BuiltinParamValues.vectors[kShaderVecFFFogColor] = Vector4f(fog.color.r, fog.color.g, fog.color.b, fog.color.a);
    m_BuiltinParamValues.vectors[kShaderVecFFFogParams] = Vector4f(params[0], params[1], params[2], params[3]);
    const float values[8] = {params[0], params[1], params[2], params[3], fog.color.r, fog.color.g, fog.color.b, fog.color.a};
    // The shader vectors above are written before this early return, so they are current even when
    // the buffer entry is not rewritten. Without a fog buffer they are all that gets updated.
    if (std::memcmp(values, m_CachedFog, sizeof(values)) == 0 || !m_FogBuffer)
        return;
    std::memcpy(m_CachedFog, values, sizeof(values));
    // Each change takes the next slot instead of overwriting the last one, which draws already
    // encoded may still refer to. The offset moves before the write, and it wraps to 0 when a
    // whole entry would no longer fit.
    m_FogWriteOffset += kMetalFogEntrySize;
    if (m_FogWriteOffset + kMetalFogEntrySize > kMetalFogBufferSize)
        m_FogWriteOffset = 0;
    // An entry is four 32-bit floats of parameters in bytes 0 to 15, followed by the color as four
    // 16-bit halves at offsets 16, 18, 20 and 22. Code that reads the buffer relies on this
    // layout.
    uint8_t* entry = static_cast<uint8_t*>(m_FogBuffer->contents()) + m_FogWriteOffset;
    std::memcpy(entry, params, 16);
    FloatToHalfConverter halves;
    for (int i = 0; i < 4; i++)
    {
        const uint16_t h = halves.Convert(values[4 + i]);
        std::memcpy(entry + 16 + 2 * i, &h, 2);
    }
}

void GfxDeviceMetal::DisableFog()
{
    m_FogMode = kFogDisabled;
    // The color, the linear terms and m_CachedFog stay as they were. Enabling the same fog again
    // puts the density back into the vector through EnableFog and takes no new buffer slot.
    m_BuiltinParamValues.vectors[kShaderVecFFFogParams].x = 0.0f; // density
}

// ---- Viewport and scissor ----

void GfxDeviceMetal::SetViewport(int x, int y, int width, int height)
{
    MetalContext& ctx = GetMetalContext();
    const int v[4] = {x, y, width, height};
    // Two copies are kept: the device's own answers GetViewport, and the context's remains for a
    // time when no encoder is open. The encoder itself is told only while a pass is running.
    std::memcpy(m_Viewport, v, sizeof(v));
    std::memcpy(ctx.viewport, v, sizeof(v));
    if (ctx.encoderState == kMetalEncoding && ctx.renderEncoder)
        ctx.renderEncoder->setViewport(x, y, width, height, 0.0, 1.0);
}

void GfxDeviceMetal::GetViewport(int* values) const
{
    std::memcpy(values, m_Viewport, sizeof(m_Viewport));
}

void GfxDeviceMetal::SetScissorRect(int x, int y, int width, int height)
{
    MetalContext& ctx = GetMetalContext();
    const int v[4] = {x, y, width, height};
    std::memcpy(m_Scissor, v, sizeof(v));
    std::memcpy(ctx.scissor, v, sizeof(v));
    // The encoder takes unsigned values, so negatives are raised to 0 first. Without that, an x of
    // -5 would turn into 4294967291.
    if (ctx.encoderState == kMetalEncoding && ctx.renderEncoder)
        ctx.renderEncoder->setScissorRect(uint32_t(x < 0 ? 0 : x), uint32_t(y < 0 ? 0 : y), uint32_t(width < 0 ? 0 : width),
                                          uint32_t(height < 0 ? 0 : height));
}

void GfxDeviceMetal::DisableScissor()
{
    MetalContext& ctx = GetMetalContext();
    // Metal has no switch that turns the scissor test off, so a rectangle the size of color target
    // 0 is used instead. m_Scissor is left alone, and GetScissorRect keeps returning the last
    // rectangle given to SetScissorRect.
    const int v[4] = {0, 0, GetFramebufferWidth(), GetFramebufferHeight()};
    std::memcpy(ctx.scissor, v, sizeof(v));
    if (ctx.encoderState == kMetalEncoding && ctx.renderEncoder)
        ctx.renderEncoder->setScissorRect(0, 0, uint32_t(v[2]), uint32_t(v[3]));
}

void GfxDeviceMetal::GetScissorRect(int values[4]) const
{
    std::memcpy(values, m_Scissor, sizeof(m_Scissor));
}

int GfxDeviceMetal::GetFramebufferWidth() const
{
    // Color target 0 alone decides the framebuffer size; with no such target both the width and
    // the height are 0.
    const RenderSurfaceMetal* c = GetMetalContext().targets.colors[0];
    return c != nullptr ? c->width : 0;
}

int GfxDeviceMetal::GetFramebufferHeight() const
{
    const RenderSurfaceMetal* c = GetMetalContext().targets.colors[0];
    return c != nullptr ? c->height : 0;
}

// ---- Texture combiners and textures ----

TextureCombiners* GfxDeviceMetal::CreateTextureCombiners(int count, const void* stages, const Tintforge::PropertySheet* sheet)
{
    MetalTextureStageRecord* record = KYREL_NEW(MetalTextureStageRecord, kMemGfxDevice)();
    // stageCount keeps the full count even when it exceeds kMetalMaxFixedFunctionUnits, although
    // the stages above that are not copied. Whoever walks the stages has to limit the count again,
    // as both SetTextureCombiners methods do.
    record->stageCount = count < 0 || stages == nullptr ? 0 : count;
    // The engine hands the shader's stage records, as to every device; the record keeps its own copy
    // so it never depends on the pass's storage.
    const Tintforge::PassTextureStage* source = static_cast<const Tintforge::PassTextureStage*>(stages);
    for (int i = 0; i < record->stageCount && i < kMetalMaxFixedFunctionUnits; i++)
        Tintforge::CopyCombinerStage(source[i], record->stages[i]);
    if (sheet != nullptr)
    {
        const ShaderPropertyHooks& hooks = GetShaderPropertyHooks();
        for (int i = 0; i < record->stageCount && i < kMetalMaxFixedFunctionUnits; i++)
        {
            // 15 means that no mode was found, and it stays when the sheet has no texture
            // environment for the stage's property.
            int mode = 15;
            int source = kPropertySourceNotFound;
            Tintforge::TexEnv* env = hooks.findTexEnv != nullptr ? hooks.findTexEnv(sheet, record->stages[i].texturePropertyID, kTexDimensionAny, source)
                                                                 : nullptr;
            if (env != nullptr && hooks.prepareTexEnvData != nullptr)
            {
                TextureBinding binding;
                hooks.prepareTexEnvData(env, record->stages[i].texturePropertyID, kTexDimensionAny, sheet, binding);
                mode = binding.GetTexGen() & 0xF;
            }
            // Each stage owns four bits of the mask, so stage 2 with mode 5 adds 0x500. Eight
            // stages fill the 32 bits exactly.
            record->genModeMask |= uint32_t(mode) << (4 * i);
        }
    }
    return reinterpret_cast<TextureCombiners*>(record);
}

// Takes the pointer by reference so that the caller's copy is nulled and a second call does
// nothing. The record must be released under the label it was allocated with, kMemGfxDevice.
void GfxDeviceMetal::DeleteTextureCombiners(TextureCombiners*& combiners)
{
    MetalTextureStageRecord* record = reinterpret_cast<MetalTextureStageRecord*>(combiners);
    if (record != nullptr)
        KyrelDeleteWithLabel(record, kMemGfxDevice);
    combiners = nullptr;
}

// Looks up each stage's texture and color in the sheet and gathers the results in two arrays. The
// threadable variant then applies them without needing the sheet, so the property lookups stay on
// this side of the call.
void GfxDeviceMetal::SetTextureCombiners(TextureCombiners* combiners, const Tintforge::PropertySheet* sheet)
{
    const MetalTextureStageRecord* record = reinterpret_cast<const MetalTextureStageRecord*>(combiners);
    if (record == nullptr)
        return;
    const ShaderPropertyHooks& hooks = GetShaderPropertyHooks();
    TextureBinding bindings[8];
    Vector4f colors[8];
    const int count = record->stageCount < 8 ? record->stageCount : 8;
    for (int i = 0; i < count; i++)
    {
        const Tintforge::CombinerStageDesc& stage = record->stages[i];
        int source = kPropertySourceNotFound;
        Tintforge::TexEnv* env = hooks.findTexEnv != nullptr ? hooks.findTexEnv(sheet, stage.texturePropertyID, kTexDimensionAny, source) : nullptr;
        if (env != nullptr && hooks.prepareTexEnvData != nullptr)
            hooks.prepareTexEnvData(env, stage.texturePropertyID, kTexDimensionAny, sheet, bindings[i]);
        const uint32_t mode = (record->genModeMask >> (4 * i)) & 0xF;
        // The mode stored at creation replaces bits 4 to 7 of the packed binding: 0x1234 with mode
        // 5 becomes 0x1254. A stored 15 leaves the mode that came with the binding.
        if (mode != 15)
            bindings[i].packed = uint16_t((bindings[i].packed & ~0xF0u) | (mode << 4));
        // The stage color has three sources. A vector property that is found replaces it whole;
        // otherwise each component may be replaced by its own float property, and a component
        // without one keeps the stage's constant. An ID of -1 means that no property is named.
        float c[4] = {stage.constantColor[0], stage.constantColor[1], stage.constantColor[2], stage.constantColor[3]};
        const Vector4f* v = stage.constantColorPropertyID != -1 && hooks.findVector != nullptr ? hooks.findVector(sheet, stage.constantColorPropertyID, source)
                                                                                               : nullptr;
        if (v != nullptr)
            colors[i] = *v;
        else
        {
            for (int k = 0; k < 4; k++)
                if (stage.constantColorFloatIDs[k] != -1 && hooks.findFloat != nullptr)
                    if (const float* f = hooks.findFloat(sheet, stage.constantColorFloatIDs[k], source))
                        c[k] = *f;
            colors[i] = Vector4f(c[0], c[1], c[2], c[3]);
        }
    }
    SetTextureCombinersThreadable(combiners, bindings, colors);
}

void GfxDeviceMetal::SetTextureCombinersThreadable(TextureCombiners* combiners, const TextureBinding* bindings, const Vector4f* texColors)
{
    const MetalTextureStageRecord* record = reinterpret_cast<const MetalTextureStageRecord*>(combiners);
    if (record == nullptr)
        return;
    // The unit records hold eight units: a count above that would index past them.
    int count = record->stageCount;
    if (count > GetGraphicsCaps().maxTexCoords)
        count = GetGraphicsCaps().maxTexCoords;
    if (count > kMetalMaxFixedFunctionUnits)
        count = kMetalMaxFixedFunctionUnits;
    if (count < 0)
        count = 0;
    m_FFUnitCount = count;
    m_FixedFunctionTextureNameCount = count;
    for (int i = 0; i < count; i++)
    {
        m_FixedFunctionTextureNames[i] = record->stages[i].texturePropertyID;
        ApplyTextureBinding(*this, i, i, bindings[i]);
        MetalTextureUnit& unit = m_TextureUnits[i];
        unit.envColor[0] = texColors[i].x;
        unit.envColor[1] = texColors[i].y;
        unit.envColor[2] = texColors[i].z;
        unit.envColor[3] = texColors[i].w;
        unit.colorCombiner = int32_t(record->stages[i].colorCombiner);
        unit.alphaCombiner = int32_t(record->stages[i].alphaCombiner);
        unit.dimension = uint8_t(bindings[i].GetDimension());
    }
    // With a count of 3 the mask is 7, so the bits of units 3 and up are dropped. Bits left over
    // from an earlier set with more units would make the IsPositionRequiredForTexGenAny and
    // IsNormalRequiredForTexGenAny checks report a need that no longer exists.
    const uint32_t keep = (1u << count) - 1u;
    m_TexGenPositionMask &= keep;
    m_TexGenNormalMask &= keep;
}

void GfxDeviceMetal::SetTexture(int stage, int unit, int samplerUnit, TextureID texture, int, float)
{
    // The unit indexes arrays of 32 entries and is also a shift count for a 32-bit mask, so 32 and
    // above must be refused before either use.
    if (stage < 0 || stage >= kShaderProgramStageCount || unit < 0 || unit >= 32)
        return;
    if (m_BoundTextures[stage][unit] == texture.m_ID)
        return;
    MetalContext& ctx = GetMetalContext();
    // Textures set before the pass begins are bound by the draw (the encoder does not exist yet).
    if (ctx.encoderState != kMetalEncoding || !ctx.renderEncoder)
    {
        m_PendingTextures[stage][unit] = texture.m_ID;
        m_PendingSamplers[stage][unit] = uint8_t(samplerUnit);
        m_PendingTextureMask[stage] |= 1u << unit;
        return;
    }
    SyncEncoder();
    // A texture bound directly replaces one that was still waiting for this unit; leaving the bit
    // set would let the next flush bind the older texture over it.
    m_PendingTextureMask[stage] &= ~(1u << unit);
    // The ID is remembered only when the bind succeeded, so after a failure the next call with the
    // same texture tries again.
    if (MetalTextureStore::BindMetalTexture(m_SamplerCache, ctx.renderEncoder.Get(), stage, unit, samplerUnit, texture.m_ID))
        m_BoundTextures[stage][unit] = texture.m_ID;
}

void GfxDeviceMetal::FlushPendingTextures()
{
    for (int stage = 0; stage < kShaderProgramStageCount; stage++)
    {
        uint32_t mask = m_PendingTextureMask[stage];
        // The mask is copied and cleared before the loop, because SetTexture sets bits again when
        // no encoder is open. Such textures then stay pending for a later flush; clearing after
        // the loop would lose them.
        m_PendingTextureMask[stage] = 0;
        for (int unit = 0; mask != 0; unit++, mask >>= 1)
            if (mask & 1)
                SetTexture(stage, unit, m_PendingSamplers[stage][unit], TextureID(uint32_t(m_PendingTextures[stage][unit])), 0, 0.0f);
    }
}

void GfxDeviceMetal::SetTextureParams(TextureID texture, int, int filter, int wrap, int anisoLevel, bool hasMipMap, bool)
{
    MetalTextureStore::SetTextureParams(texture.m_ID, filter, wrap, anisoLevel, hasMipMap);
}

void GfxDeviceMetal::SetTextureTransform(int unit, int dimension, int texGen, bool identity, const float matrix[16])
{
    if (unit < 0 || unit >= kMetalMaxFixedFunctionUnits)
        return;
    MetalTextureUnit& u = m_TextureUnits[unit];
    SetMetalTexGenMode(u, texGen);
    u.identityMatrix = identity ? 1 : 0;
    if (identity || matrix == nullptr)
        u.matrix.SetIdentity();
    else
        u.matrix.FromArray(matrix);
    // Elements 3, 7, 11 and 15 are compared with 0, 0, 0, 1, the case in which the transformed w
    // stays 1 and dividing by it changes nothing. A matrix with anything else there marks the unit
    // as projected.
    u.projected = dimension == 2 && !identity && !(u.matrix[3] == 0.0f && u.matrix[7] == 0.0f && u.matrix[11] == 0.0f && u.matrix[15] == 1.0f);
    const uint32_t bit = 1u << unit;
    // The bit is cleared as well as set, so switching a unit to a mode that needs no position
    // withdraws the earlier demand.
    m_TexGenPositionMask = u.texGenUsesPosition ? (m_TexGenPositionMask | bit) : (m_TexGenPositionMask & ~bit);
    m_TexGenNormalMask = u.texGenUsesNormal ? (m_TexGenNormalMask | bit) : (m_TexGenNormalMask & ~bit);
}

void GfxDeviceMetal::SetTextureName(TextureID texture, const char* name)
{
    if (mtl::Texture* t = MetalTextureStore::GetNativeTexture(texture.m_ID))
        t->label = name != nullptr ? name : "";
}

bool GfxDeviceMetal::IsShaderActive(int stage) const
{
    return stage >= 0 && stage < kShaderProgramStageCount && m_ShaderActivePrograms[stage] != nullptr;
}

bool GfxDeviceMetal::IsPositionRequiredForTexGen(int unit) const
{
    // Generated coordinates matter only in the fixed-function path: an active vertex program makes
    // the answer false, as does a unit at or above the current unit count.
    return unit >= 0 && unit < m_FFUnitCount && m_ActivePrograms[kShaderVertex] == nullptr && m_TextureUnits[unit].texGenUsesPosition;
}

bool GfxDeviceMetal::IsNormalRequiredForTexGen(int unit) const
{
    return unit >= 0 && unit < m_FFUnitCount && m_ActivePrograms[kShaderVertex] == nullptr && m_TextureUnits[unit].texGenUsesNormal;
}

bool GfxDeviceMetal::IsPositionRequiredForTexGenAny() const
{
    return m_TexGenPositionMask != 0 && m_ActivePrograms[kShaderVertex] == nullptr;
}

bool GfxDeviceMetal::IsNormalRequiredForTexGenAny() const
{
    return m_TexGenNormalMask != 0 && m_ActivePrograms[kShaderVertex] == nullptr;
}

GpuProgram* GfxDeviceMetal::CreateGpuProgram(const char* source, CreateGpuProgramOutput& output)
{
    // A lambda without captures converts to the plain function pointer that the factory parameter
    // asks for. It ignores the output argument, since CreateGpuProgramMetal takes just the text.
    return CreateGpuProgramForRenderer(source, m_Renderer, output,
                                       [](const char* text, CreateGpuProgramOutput&) -> GpuProgram* { return CreateGpuProgramMetal(text); });
}

GpuProgramParameters* GfxDeviceMetal::CreateShaderParameters(GpuProgramStage* stage, int fogMode)
{
    if (stage == nullptr || fogMode < 0 || fogMode >= kFogModeCount)
        return nullptr;
    // The layout is made on first request and kept in the stage, so later calls for the same fog
    // mode return the same object. MakeReady runs on every call, also for a layout filled by
    // someone else.
    if (stage->params[fogMode] == nullptr)
        stage->params[fogMode] = new GpuProgramParameters();
    stage->params[fogMode]->MakeReady();
    return stage->params[fogMode];
}

// ---- Native textures and uploads ----

intptr_t GfxDeviceMetal::WrapNativeTexture(intptr_t nativeTexture)
{
    return intptr_t(MetalTextureStore::WrapNativeTexture(reinterpret_cast<mtl::Texture*>(nativeTexture)));
}

void GfxDeviceMetal::RegisterNativeTextureThreadable(TextureID texture, intptr_t nativeTexture)
{
    MetalTextureStore::RegisterNativeTexture(texture.m_ID, reinterpret_cast<mtl::Texture*>(nativeTexture));
}

void* GfxDeviceMetal::GetNativeTexturePointer(TextureID texture)
{
    return MetalTextureStore::GetNativeTexture(texture.m_ID);
}

void GfxDeviceMetal::UnregisterNativeTexture(TextureID texture)
{
    MetalTextureStore::UnregisterNativeTexture(texture.m_ID);
}

void GfxDeviceMetal::UploadTexture2D(TextureID texture, int, const uint8_t* data, int dataSize, int width, int height, int format, int mipCount,
                                     uint32_t, int skipMipLevels, int colorSpace)
{
    if (data == nullptr || dataSize <= 0 || width <= 0 || height <= 0)
        return;
    if (mipCount < 1)
        mipCount = 1;
    size_t remaining = size_t(dataSize);
    // At least one level has to remain, so no more than mipCount - 1 levels can be skipped.
    int skip = skipMipLevels < mipCount - 1 ? skipMipLevels : mipCount - 1;
    // The skip is reduced until both sides of the first kept level are at least 8. For 64 x 16 and
    // a skip of 3, the results 8 x 2 and 16 x 4 are too small, so a skip of 1 is used and 32 x 8
    // remains.
    while (skip >= 1 && ((width >> skip) < 8 || (height >> skip) < 8))
        skip--;
    int skipped = 0;
    // Moves past one level: the data pointer and remaining byte count advance, and each side
    // halves but never drops below 1. It returns false and changes nothing when the data is
    // shorter than the level, which ends the loops below.
    auto stepLevel = [&]() -> bool {
        const size_t bytes = MetalImageSize(width, height, format);
        if (bytes > remaining)
            return false;
        data += bytes;
        remaining -= bytes;
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
        skipped++;
        return true;
    };
    while (skipped < skip)
        if (!stepLevel())
            break;
    const int maxSize = GetGraphicsCaps().maxTextureSize;
    // Further levels are dropped while the top one exceeds the device limit. An 8192 x 4096
    // texture with enough levels, at a limit of 4096, loses one more and starts at 4096 x 2048.
    while (skipped < mipCount - 1 && (width > maxSize || height > maxSize))
        if (!stepLevel())
            break;
    // Reached when the levels or the data ran out before the size fitted. A single 1 x 1 texel is
    // uploaded instead, so an upload is still made for the ID.
    if (width > maxSize || height > maxSize)
    {
        const uint8_t stand[4] = {0xFF, 0x80, 0x80, 0xFF};
        MetalTextureStore::UploadTexture2D(texture.m_ID, stand, sizeof(stand), 1, 1, kMetalTexARGB32, 1, colorSpace);
        return;
    }
    MetalTextureStore::UploadTexture2D(texture.m_ID, data, remaining, width, height, format, mipCount - skipped, colorSpace);
}

void GfxDeviceMetal::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width, int height,
                                            int format, int colorSpace)
{
    // A negative size is turned into 0 before the conversion, because as size_t it would become an
    // enormous length. The cube and 3D uploads do the same.
    MetalTextureStore::UploadTextureSubData2D(texture.m_ID, data, size_t(dataSize < 0 ? 0 : dataSize), mipLevel, x, y, width, height, format, colorSpace);
}

void GfxDeviceMetal::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, int format, int mipCount,
                                       uint32_t, int colorSpace)
{
    MetalTextureStore::UploadTextureCube(texture.m_ID, data, size_t(dataSize < 0 ? 0 : dataSize), size_t(faceDataSize < 0 ? 0 : faceDataSize), size,
                                         format, mipCount, colorSpace);
}

void GfxDeviceMetal::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount,
                                     uint32_t)
{
    MetalTextureStore::UploadTexture3D(texture.m_ID, data, size_t(dataSize < 0 ? 0 : dataSize), width, height, depth, format, mipCount);
}

void GfxDeviceMetal::DeleteTexture(TextureID texture)
{
    MetalTextureStore::DeleteTexture(texture.m_ID);
}

// ---- Frames ----

void GfxDeviceMetal::FrameStarted(int frameIndex)
{
    m_FrameIndex = frameIndex;
    // The quad index ring and the dynamic vertex buffer are told both the new frame and the last
    // completed one, so they can tell which of their memory the GPU has finished with.
    const int completed = GetMetalContext().completedFrame;
    m_ConstantRing.StartFrame(frameIndex);
    MetalQuadIndexRing& quads = GetMetalQuadIndexRing();
    MetalRingStartFrame(quads.entries, quads.current, frameIndex, completed);
    if (m_DynamicVBO != nullptr)
        m_DynamicVBO->StartFrame(frameIndex, completed);
    m_ReportedEndedPass = false;
}

void GfxDeviceMetal::MetalFrameCompletedHook(int frameIndex)
{
    // Only the constant ring is told here; the other two rings learn of the completed frame from
    // the context at the next FrameStarted.
    m_ConstantRing.FrameCompleted(frameIndex);
}

void GfxDeviceMetal::BeginFrame()
{
    // BeginFrame may run more than once for the same frame index, but the host's start hook must
    // run once per frame. FrameStarted supplies the index, so it has to be called first.
    if (m_FrameIndex != m_BeginFrameIndex)
    {
        if (GetMetalHostHooks().startFrameRendering != nullptr)
            GetMetalHostHooks().startFrameRendering();
        m_BeginFrameIndex = m_FrameIndex;
    }
    m_InsideFrame = true;
    EnsureMetalCommandBuffer();
}

void GfxDeviceMetal::PresentToScreen()
{
    // The pass has to be ended before the host presents, since a command buffer cannot be
    // committed while an encoder on it is still open.
    EndMetalRenderPass();
    if (GetMetalHostHooks().callHostPresent != nullptr)
        GetMetalHostHooks().callHostPresent();
    GetMetalContext().frameOpen = false;
    InvalidateState();
}

void GfxDeviceMetal::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    MetalContext& ctx = GetMetalContext();
    // With targets set but no pass begun, the clear values go into the start of the pass, so no
    // clearing quad has to be drawn.
    if (ctx.encoderState == kMetalTargetsSet)
        BeginMetalRenderPass(clearFlags, color, depth, stencil);
    else if (ctx.encoderState == kMetalEncoding)
    {
        // Inside a pass the clear is drawn: the clearing quad covers the viewport.
        DrawClearQuad(clearFlags, color, depth);
        return;
    }
    // The state is tested again because the pass begun above may have failed to reach
    // kMetalEncoding, in which case nothing was cleared either.
    if (ctx.encoderState != kMetalEncoding)
    {
        // Between present and the next frame, or after the pass ended, there is nothing to clear.
        if (!m_ReportedEndedPass)
            ErrorString("Metal: Clear outside a render pass (no render target is set); nothing is cleared");
        // Limits the message to one per frame, since FrameStarted resets the flag.
        m_ReportedEndedPass = true;
    }
}

// ---- Render surfaces ----

RenderSurfaceMetal* GfxDeviceMetal::CreateMetalSurface(bool color, TextureID texture, int width, int height, int samples, int dimension, int format,
                                                       uint32_t flags)
{
    MetalSurfaceDescription desc;
    desc.width = width;
    desc.height = height;
    desc.samples = samples;
    // The record is made before any texture. Later failures, such as an invalid pixel format or a
    // zero size, return this record without a texture rather than null, so users of a surface must
    // test its texture.
    RenderSurfaceMetal* s = InitMetalRenderSurface(nullptr, color ? 1 : 0, texture.m_ID, desc, flags);
    if (flags & kMetalSurfaceDescriptionOnly)
        return s;
    const mtl::PixelFormat pixel = color ? MetalPixelFormatForRenderTexture(format, (flags & kMetalSurfaceSRGB) != 0) : MetalDepthPixelFormat(format);
    mtl::Ref<mtl::TextureDescriptor> d = mtl::NewDescriptor<mtl::TextureDescriptor>(GetMetalContext().descriptorClasses[kMTLTextureDescriptor]);
    if (!d || pixel == mtl::PixelFormatInvalid || width <= 0 || height <= 0)
        return s;
    d->textureType = dimension == kTexDimensionCube ? mtl::TextureTypeCube : s->samples == 1 ? mtl::TextureType2D : mtl::TextureType2DMultisample;
    d->width = uint32_t(width);
    d->height = uint32_t(height);
    d->depth = 1;
    d->pixelFormat = pixel;
    d->arrayLength = 1;
    d->mipmapLevelCount = (flags & kMetalSurfaceMipMaps) ? uint32_t(MetalMipMapCount(width, height)) : 1u;
    d->sampleCount = uint32_t(s->samples);
    // Cube textures cannot be multisampled in Metal, so the count is forced to 1 whatever the
    // record says.
    if (d->textureType == mtl::TextureTypeCube)
        d->sampleCount = 1;
    s->texture = m_MetalDevice->newTextureWithDescriptor(*d);
    if (s->texture && s->textureID != 0)
        MetalTextureStore::RegisterNativeTexture(s->textureID, s->texture.Get());
    // A multisampled color surface also gets a single-sample texture of the same size.
    // ResolveColorSurface and ReadbackMetalSurface use that one, because multisampled texels
    // cannot be copied out to the CPU directly.
    if (color && s->samples > 1)
    {
        mtl::Ref<mtl::TextureDescriptor> single = d->Copy();
        single->sampleCount = 1;
        single->textureType = mtl::TextureType2D;
        s->secondTexture = m_MetalDevice->newTextureWithDescriptor(*single);
    }
    // On a depth surface secondTexture has another meaning: it holds the stencil values, in a
    // texture that copies the size and sample count of the depth one.
    if (!color && MetalStencilPixelFormat(format) == mtl::PixelFormatStencil8)
    {
        mtl::Ref<mtl::TextureDescriptor> stencil = d->Copy();
        stencil->pixelFormat = mtl::PixelFormatStencil8;
        s->secondTexture = m_MetalDevice->newTextureWithDescriptor(*stencil);
    }
    return s;
}

RenderSurfaceHandle GfxDeviceMetal::CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int, int dimension, int format,
                                                             uint32_t flags)
{
    return CreateMetalSurface(true, texture, width, height, samples, dimension, format, flags);
}

RenderSurfaceHandle GfxDeviceMetal::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int dimension, int depthFormat,
                                                             uint32_t flags)
{
    return CreateMetalSurface(false, texture, width, height, samples, dimension, depthFormat, flags);
}

void GfxDeviceMetal::DestroyRenderSurface(RenderSurfaceHandle& handle)
{
    RenderSurfaceMetal* s = AsMetal(handle);
    // Back-buffer handles are left unchanged, not even nulled, because their records belong to the
    // context.
    if (s == nullptr || s->backBuffer)
        return;
    MetalContext& ctx = GetMetalContext();
    // A destroyed surface must not stay a target of the current set.
    for (RenderSurfaceMetal*& c : ctx.targets.colors)
        if (c == s)
            c = nullptr;
    if (ctx.targets.depth == s)
        ctx.targets.depth = nullptr;
    if (s->textureID != 0)
    {
        DeleteTexture(TextureID(uint32_t(s->textureID)));
        MetalTextureStore::UnregisterNativeTexture(s->textureID);
    }
    FreeMetalSurfaceRecord(s);
    handle = nullptr;
}

void GfxDeviceMetal::SetRenderTargets(int count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int mipLevel, int face)
{
    MetalRenderTargetSet set;
    // The count is limited to the four color slots of the set, and the face further down to 0..5.
    // A count of 6 uses the first four surfaces, and a face of -1 becomes 0.
    if (count < 0)
        count = 0;
    if (count > 4)
        count = 4;
    for (int i = 0; i < count; i++)
        set.colors[i] = colors != nullptr ? AsMetal(colors[i]) : nullptr;
    set.depth = AsMetal(depth);
    set.colorCount = count;
    set.mipLevel = mipLevel;
    set.face = face < 0 ? 0 : face > 5 ? 5 : face;
    // Setting the same targets again leaves the running pass and its bindings untouched. Without
    // this return each repeated call would count as a target change and force everything to be
    // bound again.
    if (set == GetMetalContext().targets)
        return;
    m_Stats.AddRenderTargetChange();
    InvalidateState();
    SetMetalRenderTargets(set);
}

void GfxDeviceMetal::ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination)
{
    RenderSurfaceMetal* src = AsMetal(source);
    RenderSurfaceMetal* dst = AsMetal(destination);
    if (src == nullptr || dst == nullptr || !src->secondTexture)
        return;
    // No pixels are copied: the destination takes a reference to the source's single-sample
    // texture, and both surfaces share it from then on. Its ID must be registered again, or
    // lookups by ID would still find the earlier texture.
    dst->texture = src->secondTexture;
    if (dst->textureID != 0)
        MetalTextureStore::RegisterNativeTexture(dst->textureID, dst->texture.Get());
}

void GfxDeviceMetal::DiscardContents(RenderSurfaceHandle& handle)
{
    if (RenderSurfaceMetal* s = AsMetal(handle))
        s->loadMode = 2;
}

RenderSurfaceHandle GfxDeviceMetal::GetActiveRenderColorSurface(int index)
{
    return index >= 0 && index < 4 ? GetMetalContext().targets.colors[index] : nullptr;
}

RenderSurfaceHandle GfxDeviceMetal::GetActiveRenderDepthSurface()
{
    return GetMetalContext().targets.depth;
}

// ---- Read-back ----

void GfxDeviceMetal::NewFrameCommandBuffer()
{
    // Only after a read-back committed the frame's buffer: an open one keeps recording.
    MetalContext& ctx = GetMetalContext();
    if (!ctx.frameCommandBuffer && ctx.commandQueue)
        ctx.frameCommandBuffer = ctx.commandQueue->commandBuffer();
}

// Reads a rectangle, with y counted from the bottom, into a new array that the caller must free
// with delete[]; its rows run from top to bottom. Past the region check, the encoder and the
// command buffer are gone on return, whether it succeeds or fails. Callers therefore call
// NewFrameCommandBuffer either way and set encoderState themselves.
bool GfxDeviceMetal::ReadbackMetalSurface(RenderSurfaceMetal* surface, int x, int y, int width, int height, uint8_t*& outPixels, int& outFormat,
                                          size_t& outRowBytes)
{
    MetalContext& ctx = GetMetalContext();
    outPixels = nullptr;
    if (surface == nullptr)
        return false;
    mtl::Texture* source = surface->secondTexture && surface->colorSurface ? surface->secondTexture.Get() : surface->texture.Get();
    if (source == nullptr)
    {
        ErrorString("Metal: read-back of a surface without a texture");
        return false;
    }
    // The sums are made in 64 bits so that a large offset plus width cannot overflow and slip
    // through. A region that sticks out is refused, not clipped.
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || int64_t(x) + width > int64_t(source->width()) || int64_t(y) + height > int64_t(source->height()))
    {
        ErrorString(FormatString("Metal: read-back region (%d, %d, %d x %d) does not fit the %u x %u surface", x, y, width, height, source->width(),
                                 source->height()));
        return false;
    }
    for (RenderSurfaceMetal* s : {ctx.targets.colors[0], ctx.targets.depth})
        if (s != nullptr)
            s->loadMode = s->storeMode = 0;
    if (ctx.renderEncoder)
    {
        ctx.renderEncoder->endEncoding();
        ctx.renderEncoder = nullptr;
        RenderSurfaceMetal* c0 = ctx.targets.colors[0];
        // The comparison with 0x82 requires both bits, not just one of them. The mipmaps are
        // generated here because a blit encoder can open only after the render encoder has ended,
        // and the work must be recorded before the commit below.
        if (c0 != nullptr && c0->texture && (c0->createFlags & 0x82) == 0x82 && ctx.frameCommandBuffer)
        {
            mtl::Ref<mtl::BlitCommandEncoder> blit = ctx.frameCommandBuffer->blitCommandEncoder();
            if (blit)
            {
                blit->generateMipmapsForTexture(c0->texture.Get());
                blit->endEncoding();
            }
        }
    }
    if (ctx.frameCommandBuffer)
    {
        ctx.frameCommandBuffer->commit();
        // getBytes reads the texture from the CPU, so the GPU must have finished writing it. This
        // stalls the calling thread until the whole command buffer is done.
        ctx.frameCommandBuffer->waitUntilCompleted();
        ctx.frameCommandBuffer = nullptr;
    }
    outFormat = MetalReadbackFormat(source->pixelFormat());
    outRowBytes = MetalRowBytes(width, outFormat);
    // A row size of 0 means the format has no usable read-back layout. The command buffer has
    // already been committed by this point, so this failure too leaves the frame without one.
    if (outRowBytes == 0)
        return false;
    outPixels = new uint8_t[outRowBytes * size_t(height)];
    // The region is converted from a bottom to a top origin. On a surface 100 rows high, y 10 with
    // height 20 starts at row 100 - 10 - 20 = 70 and ends at row 89.
    source->getBytes(outPixels, outRowBytes, mtl::MakeRegion(uint32_t(x), uint32_t(int(source->height()) - y - height), 0, uint32_t(width),
                                                             uint32_t(height), 1),
                     0);
    return true;
}

bool GfxDeviceMetal::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    MetalContext& ctx = GetMetalContext();
    uint8_t* pixels = nullptr;
    int format = 0;
    size_t rowBytes = 0;
    // A null destination stops the test before the read-back runs, so the frame's work is not
    // committed for nothing.
    if (rgba32 == nullptr || !ReadbackMetalSurface(&ctx.backBufferColor, left, bottom, width, height, pixels, format, rowBytes))
    {
        NewFrameCommandBuffer();
        return false;
    }
    // Rows bottom first, as engine images are.
    for (int y = 0; y < height; y++)
        ConvertMetalPixels(pixels + size_t(height - 1 - y) * rowBytes, rowBytes, format, rgba32 + size_t(y) * width * 4, size_t(width) * 4,
                           kMetalTexRGBA32, width, 1);
    delete[] pixels;
    NewFrameCommandBuffer();
    // The encoder was ended: the next draw must begin a new pass.
    if (ctx.encoderState == kMetalEncoding)
        ctx.encoderState = kMetalTargetsSet;
    return true;
}

bool GfxDeviceMetal::ReadbackIntoPixels(uint8_t* image, int imageWidth, int imageHeight, size_t imageRowBytes, int imageFormat, int left, int bottom,
                                        int width, int height, int destX, int destY)
{
    MetalContext& ctx = GetMetalContext();
    if (image == nullptr || destX < 0 || destY < 0 || int64_t(destX) + width > imageWidth || int64_t(destY) + height > imageHeight)
    {
        ErrorString(FormatString("Metal: read-back of %d x %d at (%d, %d) does not fit the %d x %d image", width, height, destX, destY, imageWidth,
                                 imageHeight));
        return false;
    }
    uint8_t* pixels = nullptr;
    int format = 0;
    size_t rowBytes = 0;
    // Reads from color target 0 of the current set, which may be a render texture;
    // CaptureScreenshot reads the back buffer instead.
    const bool ok = ReadbackMetalSurface(ctx.targets.colors[0], left, bottom, width, height, pixels, format, rowBytes);
    if (ok)
    {
        const size_t pixelBytes = MetalRowBytes(1, imageFormat);
        for (int y = 0; y < height; y++)
            ConvertMetalPixels(pixels + size_t(height - 1 - y) * rowBytes, rowBytes, format,
                               image + size_t(destY + y) * imageRowBytes + size_t(destX) * pixelBytes, imageRowBytes, imageFormat, width, 1);
    }
    // On failure pixels may still be null, which delete[] accepts, so the success and failure
    // paths share this cleanup.
    delete[] pixels;
    NewFrameCommandBuffer();
    if (!ok)
        return false;
    // The read-back ended the encoder, so the next draw or clear has to begin a new pass, and the
    // bindings of the old encoder must be forgotten along with it.
    ctx.encoderState = kMetalTargetsSet;
    InvalidateState();
    return true;
}

bool GfxDeviceMetal::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    const int format = image.GetFormat();
    const int64_t pixelBytes = GetPixelFormatDescriptor(format).GetBytesPerPixel();
    // Besides missing data and empty sizes, this refuses a format that reports 0 bytes per pixel
    // and an image whose rows are shorter than its width needs, since row offsets into it would be
    // wrong.
    if (image.GetImageData() == nullptr || pixelBytes == 0 || width <= 0 || height <= 0 ||
        int64_t(image.GetRowBytes()) < int64_t(image.GetWidth()) * pixelBytes)
    {
        ErrorString(FormatString("Metal: ReadbackImage into an unusable %d x %d image of format %d refused", image.GetWidth(), image.GetHeight(), format));
        return false;
    }
    // Formats the device's own converter writes are read straight into the image; the others
    // (RGB24, Alpha8, ...) go through an RGBA copy and the image blitter.
    switch (format)
    {
    case kMetalTexRGBA32:
    case kMetalTexARGB32:
    case kMetalTexBGRA32:
    case kMetalTexRGBA4444:
    case kMetalTexRGBAHalf:
        return ReadbackIntoPixels(image.GetImageData(), image.GetWidth(), image.GetHeight(), size_t(image.GetRowBytes()), format, left, bottom, width,
                                  height, destX, destY);
    default: break;
    }
    // The destination has to be checked here as well: the call below only sees the temporary copy,
    // which is always as large as the region. Checking first also avoids a GPU stall for a request
    // that cannot be stored.
    if (destX < 0 || destY < 0 || int64_t(destX) + width > image.GetWidth() || int64_t(destY) + height > image.GetHeight())
    {
        ErrorString(FormatString("Metal: read-back of %d x %d at (%d, %d) does not fit the %d x %d image", width, height, destX, destY, image.GetWidth(),
                                 image.GetHeight()));
        return false;
    }
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4, 0);
    // The copy has tightly packed rows of width * 4 bytes and receives the region at 0, 0; destX
    // and destY are applied by the blit into the image afterwards.
    if (!ReadbackIntoPixels(rgba.data(), width, height, size_t(width) * 4, kMetalTexRGBA32, left, bottom, width, height, 0, 0))
        return false;
    const ImageReference source(width, height, width * 4, kMetalTexRGBA32, rgba.data());
    image.BlitImageAt(destX, destY, source);
    return true;
}

void GfxDeviceMetal::GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int x, int y, int width, int height)
{
    MetalContext& ctx = GetMetalContext();
    RenderSurfaceMetal* dst = AsMetal(color);
    RenderSurfaceMetal* c0 = ctx.targets.colors[0];
    // A grab needs an open pass to copy from; without one, or without a destination texture, the
    // call returns silently.
    if (!ctx.renderEncoder || dst == nullptr || !dst->texture || c0 == nullptr)
        return;
    mtl::Texture* source = c0->secondTexture ? c0->secondTexture.Get() : c0->texture.Get();
    if (source == nullptr || x < 0 || y < 0 || width <= 0 || height <= 0 || uint32_t(x + width) > source->width() ||
        uint32_t(y + height) > source->height() || uint32_t(width) > dst->texture->width() || uint32_t(height) > dst->texture->height())
    {
        ErrorString("Metal: grab region does not fit the source or the destination");
        return;
    }
    const mtl::PixelFormat dstFormat = dst->texture->pixelFormat();
    // A Metal texture copy does not convert pixels, so the fast GPU path needs equal formats on
    // both sides. Different formats take the slower route through CPU memory.
    if (source->pixelFormat() == dstFormat)
    {
        c0->loadMode = c0->storeMode = 0;
        if (ctx.targets.depth != nullptr)
            ctx.targets.depth->loadMode = ctx.targets.depth->storeMode = 0;
        // The render encoder must end first, because a command buffer allows one open encoder at a
        // time and the copy needs a blit encoder.
        ctx.renderEncoder->endEncoding();
        ctx.renderEncoder = nullptr;
        mtl::Ref<mtl::BlitCommandEncoder> blit = ctx.frameCommandBuffer ? ctx.frameCommandBuffer->blitCommandEncoder() : nullptr;
        if (blit)
        {
            blit->copyFromTexture(source, 0, 0, mtl::Origin{uint32_t(x), uint32_t(y), 0}, mtl::Size{uint32_t(width), uint32_t(height), 1},
                                  dst->texture.Get(), 0, 0, mtl::Origin{0, 0, 0});
            blit->endEncoding();
        }
    }
    else
    {
        // The converted pixels are written in the destination's own format; one the device
        // cannot convert to is refused rather than filled with pixels of another layout.
        const bool convertible = dstFormat == mtl::PixelFormatRGBA16Float || dstFormat == mtl::PixelFormatRGBA8Unorm ||
                                 dstFormat == mtl::PixelFormatRGBA8Unorm_sRGB || dstFormat == mtl::PixelFormatBGRA8Unorm ||
                                 dstFormat == mtl::PixelFormatBGRA8Unorm_sRGB;
        // This check comes before the read-back, so a refused grab leaves the encoder and its
        // bindings as they were and drawing goes on in the same pass.
        if (!convertible)
        {
            ErrorString("Metal: grab into a render texture of a format the device cannot convert to");
            return;
        }
        uint8_t* pixels = nullptr;
        int format = 0;
        size_t rowBytes = 0;
        if (ReadbackMetalSurface(c0, x, y, width, height, pixels, format, rowBytes))
        {
            const int target = MetalReadbackFormat(dstFormat);
            const size_t row = MetalRowBytes(width, target);
            std::vector<uint8_t> converted(row * size_t(height));
            // The texture is replaced only when the conversion succeeded; otherwise the
            // destination keeps its earlier contents.
            if (ConvertMetalPixels(pixels, rowBytes, format, converted.data(), row, target, width, height))
                dst->texture->replaceRegion(mtl::MakeRegion(0, 0, 0, uint32_t(width), uint32_t(height), 1), 0, 0, converted.data(), row,
                                            row * size_t(height));
        }
        delete[] pixels;
        NewFrameCommandBuffer();
    }
    // Both routes have ended the encoder, so the next draw must begin a pass on the same targets
    // and bind everything again.
    ctx.encoderState = kMetalTargetsSet;
    InvalidateState();
}
