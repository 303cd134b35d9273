/*
 * Implements the render device on OpenGL ES 3.0, turning engine state, textures, clears and
 * programs into GL calls. Many setters compare with a cached copy of what GL holds and call GL
 * only on a difference, so code that changes GL behind them must reset the matching cache. State
 * objects are shared per description and compared by pointer. BeginFrame may leave a clear
 * pending; Clear can absorb it, and EndFrame flushes it and advances the buffer pool's frame.
 * After a context loss RecreateContextObjects drops old buffer names before rebuilding and resets
 * the caches last.
 */
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include "Runtime/GfxDevice/GLES/FixedFunctionProgramGLES.h"
#include "Runtime/GfxDevice/GLES/GLESCapabilities.h"
#include "Runtime/GfxDevice/GLES/GLESDeviceShared.h"
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/GLES/GLESHost.h"
#include "Runtime/GfxDevice/GLES/ProgramBinaryCache.h"
#include "Runtime/GfxDevice/GLES30/DataBufferGLES30.h"
#include "Runtime/GfxDevice/GLES30/RenderSurfaceGLES30.h"
#include "Runtime/GfxDevice/GLES30/TextureUploadGLES30.h"
#include "Runtime/GfxDevice/GLES30/TransformFeedbackSkinningGLES30.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/GfxDevice/GLES30/VBOGLES30.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Log/LogAssert.h"

namespace
{
// The engine's enum values index this table and the three below directly, so their order is bound
// to those enums and no entry may be moved.
const GLenum kCompareFunctionsGLES3[] = {GL_NEVER, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
const GLenum kStencilOpsGLES3[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
const GLenum kBlendFactorsGLES3[] = {GL_ZERO,      GL_ONE,       GL_DST_COLOR,          GL_SRC_COLOR,           GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
                                     GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_ALPHA};
const GLenum kBlendOpsGLES3[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
const GLenum kAlphaTestQCOM = 0x0BC0;

template <typename T, size_t N>
GLenum LookupGLES3(const T (&table)[N], int index)
{
    // An index outside the table gives the first entry, for example GL_ZERO for a blend factor and
    // GL_FUNC_ADD for a blend operation, so a bad value cannot read past the end.
    return index >= 0 && size_t(index) < N ? table[index] : table[0];
}

GLenum TextureTargetGLES3(int dimension)
{
    switch (dimension)
    {
    case kTexDimension3D: return GL_TEXTURE_3D;
    case kTexDimensionCube: return GL_TEXTURE_CUBE_MAP;
    default: return GL_TEXTURE_2D;
    }
}

// Capability values of this API (after the shared GL layer filled its part).
void FillGLES3Capabilities(RendererCapabilities& caps)
{
    GLESCapabilities& gles = GetGLESCaps();
    caps.shaderCaps = 30;
    caps.maxLights = kGLES3MaxLights;
    caps.hasAnisoFilter = IsGLExtensionSupported("GL_EXT_texture_filter_anisotropic");
    GLint value = 1;
    if (caps.hasAnisoFilter)
    {
        GLfloat aniso = 1.0f;
        gGL.GetIntegerv(0x84FF /* GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT */, &value);
        aniso = float(value);
        caps.maxAnisoLevel = int(aniso);
    }
    else
        caps.maxAnisoLevel = 1;
    value = 32;
    gGL.GetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &value);
    // The device keeps one record and one bit of a 32-bit mask per texture unit, hence the
    // ceiling: a GPU that reports 96 units is used as if it had 32.
    value = value < 1 ? 1 : (value > 32 ? 32 : value);
    caps.maxTexUnits = caps.maxTexImageUnits = caps.maxTexCoords = value;
    value = 1;
    gGL.GetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &value);
    // CurrentTargetHasColor looks at four colour slots at most, so a GPU with eight attachments is
    // still used with four.
    caps.maxMRTs = value > 4 ? 4 : value;
    gGL.GetIntegerv(GL_MAX_TEXTURE_SIZE, &caps.maxTextureSize);
    gGL.GetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &caps.maxCubeMapSize);
    gGL.GetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &caps.maxRenderTextureSize);
    caps.hasMipLevelBias = caps.hasMipMaxLevel = caps.hasBlendMinMax = true;
    caps.hasRenderTextureMipMaps = false;
    caps.npotTextures = caps.npotRenderTextures = kNPOTFull;
    caps.hasRenderToTexture = caps.hasRenderToCubemap = true;
    // Volume textures are core in OpenGL ES 3.0 (glTexImage3D); rendering into them is not offered.
    caps.supports3DTextures = true;
    const bool floatTargets = IsGLExtensionSupported("GL_EXT_color_buffer_float");
    const bool halfTargets = IsGLExtensionSupported("GL_EXT_color_buffer_half_float");
    for (int format : {0, 1, 3, 4, 5, 6, 7, 8, 16, 17, 18, 19})
        caps.supportsRenderTextureFormat[format] = true;
    caps.supportsRenderTextureFormat[10] = false;
    // With the half-float extension alone, only formats 2, 13 and 15 of this list are offered; 9,
    // 11, 12 and 14 need GL_EXT_color_buffer_float.
    for (int format : {2, 9, 11, 12, 13, 14, 15})
        caps.supportsRenderTextureFormat[format] = floatTargets || (halfTargets && (format == 2 || format == 13 || format == 15));
    caps.hasDepthTextures = caps.hasStencilInDepthTexture = caps.hasNativeDepthTexture = caps.hasRenderTargetStencil = true;
    caps.hasStencil = caps.hasNativeShadowMap = caps.hasHalfVertexData = true;
    caps.hasSRGBReadWrite = false;
    caps.hasMultiSampleRenderTextures = gles.maxSamples > 1;
    // Lightmapped vertex-lit shaders draw their RGBM-decoding pass on this API.
    caps.useRGBMLightmapPasses = true;

    // Texture formats: compressed ones the GPU lacks are decompressed at upload.
    caps.supportsTextureFormat[kTexFormatARGB4444] = false;
    caps.supportsTextureFormat[kTexFormatBGRA32] = IsGLExtensionSupported("GL_APPLE_texture_format_BGRA8888") ||
                                                   IsGLExtensionSupported("GL_EXT_texture_format_BGRA8888") ||
                                                   IsGLExtensionSupported("GL_IMG_texture_format_BGRA8888");
    const bool s3tc = IsGLExtensionSupported("GL_EXT_texture_compression_s3tc");
    caps.supportsTextureFormat[kTexFormatDXT1] = s3tc || IsGLExtensionSupported("GL_EXT_texture_compression_dxt1");
    caps.supportsTextureFormat[kTexFormatDXT3] =
        s3tc || IsGLExtensionSupported("GL_CHROMIUM_texture_compression_dxt3") || IsGLExtensionSupported("GL_ANGLE_texture_compression_dxt3");
    caps.supportsTextureFormat[kTexFormatDXT5] =
        s3tc || IsGLExtensionSupported("GL_CHROMIUM_texture_compression_dxt5") || IsGLExtensionSupported("GL_ANGLE_texture_compression_dxt5");
    const bool pvrtc = IsGLExtensionSupported("GL_IMG_texture_compression_pvrtc");
    for (int format = kTexFormatPVRTC_RGB2; format <= kTexFormatPVRTC_RGBA4; format++)
        caps.supportsTextureFormat[format] = pvrtc;
    caps.supportsTextureFormat[kTexFormatETC_RGB4] = true;
    const bool atc = IsGLExtensionSupported("GL_AMD_compressed_ATC_texture") || IsGLExtensionSupported("GL_ATI_texture_compression_atitc");
    caps.supportsTextureFormat[kTexFormatATC_RGB4] = caps.supportsTextureFormat[kTexFormatATC_RGBA8] = atc;
    for (int format = kTexFormatEAC_R; format <= kTexFormatETC2_RGBA8; format++)
        caps.supportsTextureFormat[format] = true;
    const bool astc = IsGLExtensionSupported("GL_KHR_texture_compression_astc_ldr");
    for (int format = kTexFormatASTC_RGB_4x4; format <= kTexFormatASTC_RGBA_12x12; format++)
        caps.supportsTextureFormat[format] = astc;

    GLES3DeviceCaps& gles3 = GetGLES3DeviceCaps();
    // The struct is shared by the whole process, so it starts from its defaults again and nothing
    // carries over from an earlier device.
    gles3 = GLES3DeviceCaps();
    gGL.GetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &gles3.maxUniformBlockSize);
    gGL.GetIntegerv(GL_MAX_VERTEX_UNIFORM_COMPONENTS, &gles3.maxVertexUniformComponents);
    // The same condition as in UsesMappedStreams; the two have to change together.
    gles3.mapStreamedBuffers = !gles.isAdreno || gles.bufferUpdatesThroughMapRange;
    gles3.transformFeedbackSkinning = true;
    gles3.emulator = caps.rendererString.find("Mali OpenGL ES Emulator") != std::string::npos;
    gles3.notAdreno = !gles.isAdreno;
}
} // namespace

GLES3DeviceCaps& GetGLES3DeviceCaps()
{
    static GLES3DeviceCaps s_Caps;
    return s_Caps;
}

// ---- creation ----

namespace
{
GpuProgram* CreateGLES3Program(const char* source, CreateGpuProgramOutput& output)
{
    // A program is built against the device's program context, so none can be made before the
    // device exists or while another renderer is current.
    GfxDeviceGLES30* device = GetGfxDeviceGLES30();
    if (device == nullptr)
        return nullptr;
    return new GlslProgram(source, output, device->GetProgramContext());
}
} // namespace

GfxDevice* CreateGfxDeviceGLES30()
{
    // The host prepares its display with the code both GL devices pass.
    if (!InitializeMainDisplayGLES(2))
        return nullptr;
    // The GL entry points must be loaded before the device is made, because its constructor
    // already calls GL. A failure at either step returns null with no device created.
    if (!LoadGLESCoreFunctions())
        return nullptr;
    return new GfxDeviceGLES30();
}

GfxDeviceGLES30* GetGfxDeviceGLES30()
{
    if (!IsGfxDevice())
        return nullptr;
    GfxDevice& device = GetRealGfxDevice();
    // The renderer is checked before the cast, since the current device may belong to another API.
    return device.GetRenderer() == kGfxRendererOpenGLES30 ? static_cast<GfxDeviceGLES30*>(&device) : nullptr;
}

FramebufferCacheGLES30& GetFramebufferCacheGLES3()
{
    // Precondition: the current device is the OpenGL ES 3.0 one, for which GetGfxDeviceGLES30 is
    // not null.
    return GetGfxDeviceGLES30()->GetFramebufferCache();
}

GfxDeviceGLES30::GfxDeviceGLES30()
{
    RendererCapabilities& caps = GetGraphicsCaps();
    // The shared layer runs first; FillGLES3Capabilities then sets the values of this API and
    // reads what the shared layer found, such as isAdreno and maxSamples. The unit and attribute
    // counts below depend on both steps.
    SetupGLESCapabilities(3, caps, GetGLESCaps(), 0);
    caps.hasHalfVertexData = true;
    FillGLES3Capabilities(caps);
    m_TextureUnitCount = caps.maxTexUnits;
    m_MaxAttributes = GetGLESCaps().maxVertexAttribs > kGLES3MaxAttributes ? kGLES3MaxAttributes : GetGLESCaps().maxVertexAttribs;
    TextureIdMap::Initialize();

    OnCreate();
    PrintToConsole("Creating OpenGL ES 3.0 graphics device\n");
    m_Renderer = kGfxRendererOpenGLES30;
    m_IsThreadable = true;
    m_UsesOpenGLTextureCoords = true;
    m_UsesHalfTexelOffset = false;
    m_World.SetIdentity();
    m_Projection.SetIdentity();
    m_WorldView.SetIdentity();
    m_ProgramContext.device = this;
    m_ProgramContext.constantBuffers = &m_ConstantBuffers;
    m_BackBufferColorPlaceholder = new DummyRenderSurfaceGLES30(0, 0, true, true);
    m_BackBufferDepthPlaceholder = new DummyRenderSurfaceGLES30(0, 0, false, true);
    SetBackBufferColorSurface(m_BackBufferColorPlaceholder);
    SetBackBufferDepthSurface(m_BackBufferDepthPlaceholder);
    // Comes last because it calls GL and needs m_MaxAttributes. Afterwards GL and the caches agree
    // or the caches are marked unknown.
    InvalidateState();
}

GfxDeviceGLES30::~GfxDeviceGLES30()
{
    ReleaseTransformFeedbackSkinning();
    ClearFixedFunctionCaches();
    delete m_DynamicVBO;
    m_DynamicVBO = nullptr;
    // The pool frees this buffer, not the device: Release puts it in one of the pool's lists and
    // DeleteAll below destroys it with its GL name, so the two calls must keep this order.
    GetDataBufferPoolGLES30().Release(m_ImmediateQuadIndices);
    m_ImmediateQuadIndices = nullptr;
    delete m_FramebufferCache;
    m_FramebufferCache = nullptr;
    m_CurrentTarget = nullptr;
    m_BackBufferTarget = nullptr;
    SetBackBufferFramebufferGLES3(nullptr);
    // The pool's buffers belong to this context: delete them while it is current, so a later
    // device on another context never reuses a stale name.
    GetDataBufferPoolGLES30().DeleteAll();
    m_ConstantBuffers.Clear();
    // Last GL work done: the host may now release its display.
    PlatformDestroyGLESDevice();
    OnDelete();
    delete m_BackBufferColorPlaceholder;
    delete m_BackBufferDepthPlaceholder;
}

void GfxDeviceGLES30::ClearFixedFunctionCaches()
{
    GetFixedFunctionProgramCache(3).Clear();
    // The remembered program may be one of those just deleted, and GL can give its name to a new
    // program, so the memory of it is dropped as well.
    m_ProgramContext.currentProgram = 0;
}

FramebufferCacheGLES30& GfxDeviceGLES30::GetFramebufferCache()
{
    if (m_FramebufferCache == nullptr)
        m_FramebufferCache = new FramebufferCacheGLES30();
    return *m_FramebufferCache;
}

bool GfxDeviceGLES30::UsesMappedStreams() const
{
    // Mapping is off only on GPUs whose vendor flag says so (none on this platform).
    return !GetGLESCaps().isAdreno || GetGLESCaps().bufferUpdatesThroughMapRange;
}

// ---- state ----

void GfxDeviceGLES30::InvalidateState()
{
    // Most caches get a value meant to match no real setting (-1, 255 or null), so the next setter
    // finds a difference and sends its state to GL. Depth is handled another way further down: GL
    // is put in a known state and the cache set to match.
    m_Fog = GfxFogParams();
    m_Fog.mode = -1;
    m_Fog.start = m_Fog.end = m_Fog.density = -1.0f;
    m_Fog.color = ColorRGBA(-1, -1, -1, -1);
    m_CurrentBlend = nullptr;
    m_AlphaRef = -1.0f;
    m_AlphaFunc = 255;
    m_BlendEnabled = -1;
    for (int& f : m_BlendFactors)
        f = -1;
    m_BlendEquations[0] = m_BlendEquations[1] = -1;
    m_CullMode = -1;
    m_CurrentRaster = nullptr;
    m_ScissorEnabled = -1;
    for (auto& row : m_Material)
        for (float& v : row)
            v = -1.0f;
    m_Shininess = -1.0f;
    m_PolygonOffset[0] = m_PolygonOffset[1] = -1000.0f;
    m_ColorMask = -1;
    m_CurrentStencil = nullptr;
    m_StencilRef = -1;
    for (float& c : m_CurrentColor)
        c = -1.0f;
    m_ActiveUnit = -1;
    for (TextureUnitState& unit : m_Units)
        ResetTextureUnitState(unit);
    m_FF.Reset();
    m_FF.boundUnitCount = 0;
    m_FF.lightCount = 0;
    for (int& type : m_FF.lightTypes)
        type = 1;
    m_FF.hasVertexColors = true;
    m_TexGenPositionMask = m_TexGenNormalMask = 0;
    m_InvertWinding = false;
    m_UserBackface = false;
    ApplyFrontFace();
    m_NormalizationMode = -1;
    m_CurrentProgram = nullptr;
    m_CurrentParams = nullptr;
    m_ParamBytes.clear();
    for (int& v : m_Viewport)
        v = 0;
    for (int& v : m_Scissor)
        v = 0;
    m_ProgramContext.currentProgram = uint32_t(-1);
    // The buffer goes back to the pool, which requires that its GL name is still valid.
    // RecreateContextObjects abandons the buffer and clears the pointer before it calls this
    // function, so a name of the lost context does not enter the pool here.
    if (m_ImmediateQuadIndices != nullptr)
    {
        GetDataBufferPoolGLES30().Release(m_ImmediateQuadIndices);
        m_ImmediateQuadIndices = nullptr;
    }
    m_Immediate.Reset();
    m_CurrentTarget = nullptr;
    // The arrays are really switched off in GL, which makes the zero stored in m_EnabledAttributes
    // below true.
    for (int i = 0; i < m_MaxAttributes; i++)
        gGL.DisableVertexAttribArray(GLuint(i));
    m_EnabledAttributes = 0;
    m_MatrixDirty = 7;

    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = kFuncDisabled;
    // SetDepthState works from the difference between two descriptions, so it needs a real state
    // here instead of null. The GL calls that follow make GL agree with it: test off and depth
    // writes off.
    m_CurrentDepth = CreateDepthState(depth);
    gGL.DepthFunc(GL_NEVER);
    gGL.Disable(GL_DEPTH_TEST);
    gGL.DepthMask(GL_FALSE);

    BuiltinShaderParamValues& values = m_BuiltinParamValues;
    values.vectors[kShaderVecFFColor] = Vector4f(1, 1, 1, 1);
    for (int i = 0; i < 8; i++)
        values.vectors[kShaderVecFFTextureEnvColor0 + i] = Vector4f(0, 0, 0, 0);
    for (int index : {kShaderVecFFMatEmission, kShaderVecFFMatAmbient, kShaderVecFFMatDiffuse, kShaderVecFFMatSpecular, kShaderVecFFMatShininess})
        values.vectors[index] = Vector4f(1, 1, 1, 1);
    values.vectors[kShaderVecFFAlphaTestRef] = Vector4f(0, 0, 0, 0);
    values.vectors[kShaderVecFFFogColor] = Vector4f(0, 0, 0, 0);
    values.vectors[kShaderVecFFFogParams] = Vector4f(0, 0, 0, 0);
}

DeviceBlendState* GfxDeviceGLES30::CreateBlendState(const GfxBlendState& state)
{
    // Equal descriptions yield the same object, which lets SetBlendState compare pointers instead
    // of fields. The cache owns the object, so a caller must not delete it. The depth, stencil and
    // raster versions work the same way.
    auto it = m_BlendStates.find(state);
    if (it == m_BlendStates.end())
    {
        DeviceBlendState object;
        object.sourceState = state;
        it = m_BlendStates.emplace(state, object).first;
    }
    return &it->second;
}

DeviceDepthState* GfxDeviceGLES30::CreateDepthState(const GfxDepthState& state)
{
    auto it = m_DepthStates.find(state);
    if (it == m_DepthStates.end())
    {
        DeviceDepthStateGLES3 object;
        object.sourceState = state;
        // The GL constant is looked up once, when the state is first seen, so SetDepthState has
        // nothing to translate.
        object.glFunc = LookupGLES3(kCompareFunctionsGLES3, state.depthFunc);
        it = m_DepthStates.emplace(state, object).first;
    }
    return &it->second;
}

DeviceStencilState* GfxDeviceGLES30::CreateStencilState(const GfxStencilState& state)
{
    auto it = m_StencilStates.find(state);
    if (it == m_StencilStates.end())
    {
        DeviceStencilStateGLES3 object;
        object.sourceState = state;
        object.glFuncFront = LookupGLES3(kCompareFunctionsGLES3, state.stencilFuncFront);
        object.glFailFront = LookupGLES3(kStencilOpsGLES3, state.stencilFailOpFront);
        object.glZFailFront = LookupGLES3(kStencilOpsGLES3, state.stencilZFailOpFront);
        object.glPassFront = LookupGLES3(kStencilOpsGLES3, state.stencilPassOpFront);
        object.glFuncBack = LookupGLES3(kCompareFunctionsGLES3, state.stencilFuncBack);
        object.glFailBack = LookupGLES3(kStencilOpsGLES3, state.stencilFailOpBack);
        object.glZFailBack = LookupGLES3(kStencilOpsGLES3, state.stencilZFailOpBack);
        object.glPassBack = LookupGLES3(kStencilOpsGLES3, state.stencilPassOpBack);
        it = m_StencilStates.emplace(state, object).first;
    }
    return &it->second;
}

DeviceRasterState* GfxDeviceGLES30::CreateRasterState(const GfxRasterState& state)
{
    auto it = m_RasterStates.find(state);
    if (it == m_RasterStates.end())
    {
        DeviceRasterState object;
        object.sourceState = state;
        it = m_RasterStates.emplace(state, object).first;
    }
    return &it->second;
}

bool GfxDeviceGLES30::CurrentTargetHasColor() const
{
    // InvalidateState leaves the target null. That counts as having colour, so colour writes and
    // clears are not suppressed before a target is bound.
    if (m_CurrentTarget == nullptr)
        return true;
    for (int i = 0; i < m_CurrentTarget->key.colorCount && i < 4; i++)
        if (m_CurrentTarget->key.colors[i] != nullptr)
            return true;
    return false;
}

void GfxDeviceGLES30::SetBlendState(const DeviceBlendState* state, float alphaRef)
{
    // The common case (nothing changes) stays a leaf: the work is out of line.
    if (state == m_CurrentBlend && alphaRef == m_AlphaRef)
        return;
    ApplyBlendState(state, alphaRef);
}

void GfxDeviceGLES30::ApplyBlendState(const DeviceBlendState* state, float alphaRef)
{
    // Null is remembered too. It causes no GL call, but the next real state then differs from the
    // cache and gets past the early return in SetBlendState.
    m_CurrentBlend = state;
    if (state == nullptr)
        return;
    const GfxBlendState& desc = state->sourceState;
    // A target without colour attachments gets mask 0 whatever the state asks for. Because the
    // mask depends on the target as well, m_CurrentBlend must be dropped before the same state can
    // give a new mask.
    const int mask = CurrentTargetHasColor() ? desc.renderTargetWriteMask : 0;
    ApplyGLESColorMask(mask, m_ColorMask);
    if (!IsBlendingEnabled(desc))
        ApplyGLESBlendEnabled(false, m_BlendEnabled);
    else
    {
        const int factors[4] = {int(LookupGLES3(kBlendFactorsGLES3, desc.srcBlend)), int(LookupGLES3(kBlendFactorsGLES3, desc.dstBlend)),
                                int(LookupGLES3(kBlendFactorsGLES3, desc.srcBlendAlpha)), int(LookupGLES3(kBlendFactorsGLES3, desc.dstBlendAlpha))};
        // Factors and equations are compared with the values last sent and are not touched while
        // blending is off. Switching between an opaque state and one blend mode therefore sends
        // neither again.
        if (std::memcmp(factors, m_BlendFactors, sizeof(factors)) != 0)
        {
            gGL.BlendFuncSeparate(GLenum(factors[0]), GLenum(factors[1]), GLenum(factors[2]), GLenum(factors[3]));
            std::memcpy(m_BlendFactors, factors, sizeof(factors));
        }
        const int equations[2] = {int(LookupGLES3(kBlendOpsGLES3, desc.blendOp)), int(LookupGLES3(kBlendOpsGLES3, desc.blendOpAlpha))};
        if (equations[0] != m_BlendEquations[0] || equations[1] != m_BlendEquations[1])
        {
            gGL.BlendEquationSeparate(GLenum(equations[0]), GLenum(equations[1]));
            m_BlendEquations[0] = equations[0];
            m_BlendEquations[1] = equations[1];
        }
        ApplyGLESBlendEnabled(true, m_BlendEnabled);
    }
    if (GetGLESCaps().hasAlphaTestExtension)
    {
        // m_AlphaFunc and m_AlphaRef are updated only after this block, because the comparison
        // needs the previous values.
        if (uint8_t(desc.alphaTest) != m_AlphaFunc || alphaRef != m_AlphaRef)
        {
            typedef void (*AlphaFuncQCOM)(GLenum, GLfloat);
            AlphaFuncQCOM alphaFunc = GLExtension<AlphaFuncQCOM>(kGLExtAlphaFunc);
            if (desc.alphaTest == kFuncDisabled)
                gGL.Disable(kAlphaTestQCOM);
            else if (alphaFunc != nullptr)
            {
                alphaFunc(LookupGLES3(kCompareFunctionsGLES3, desc.alphaTest), alphaRef);
                gGL.Enable(kAlphaTestQCOM);
            }
        }
    }
    m_AlphaFunc = uint8_t(desc.alphaTest);
    // Without the extension the generated fixed-function program does the test: its key
    // carries the function (the reference goes in with the built-in values at draw time).
    m_FF.alphaFunc = int8_t(desc.alphaTest);
    m_AlphaRef = alphaRef;
}

void GfxDeviceGLES30::SetRasterState(const DeviceRasterState* state)
{
    m_CurrentRaster = state;
    if (state == nullptr)
        return;
    const GfxRasterState& desc = state->sourceState;
    ApplyGLESRasterState(desc, m_CullMode, m_PolygonOffset);
}

void GfxDeviceGLES30::SetDepthState(const DeviceDepthState* state)
{
    // Null is ignored and the current state stays in force, unlike in the blend, raster and
    // stencil setters, which remember it.
    if (state == m_CurrentDepth || state == nullptr)
        return;
    const DeviceDepthState* previous = m_CurrentDepth;
    m_CurrentDepth = state;
    const GfxDepthState& desc = state->sourceState;
    const int previousFunc = previous != nullptr ? previous->sourceState.depthFunc : -1;
    const int previousWrite = previous != nullptr ? previous->sourceState.depthWrite : -1;
    // Only the parts that differ reach GL. Going from a disabled test to GL_LEQUAL enables the
    // test and sets the function; going from GL_LESS to GL_LEQUAL sets the function alone.
    if (desc.depthFunc != previousFunc)
    {
        if (desc.depthFunc != kFuncDisabled)
        {
            if (previousFunc == kFuncDisabled || previousFunc < 0)
                gGL.Enable(GL_DEPTH_TEST);
            gGL.DepthFunc(static_cast<const DeviceDepthStateGLES3*>(state)->glFunc);
        }
        else
            gGL.Disable(GL_DEPTH_TEST);
    }
    if (desc.depthWrite != previousWrite)
        gGL.DepthMask(desc.depthWrite ? GL_TRUE : GL_FALSE);
}

void GfxDeviceGLES30::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    if (state == m_CurrentStencil && stencilRef == m_StencilRef)
        return;
    m_CurrentStencil = state;
    if (state == nullptr)
        return;
    // The cast relies on the object coming from CreateStencilState. The reference is not part of
    // that object, which is why it is cached beside it; a change of either one sends the settings
    // of both faces again.
    const DeviceStencilStateGLES3& s = *static_cast<const DeviceStencilStateGLES3*>(state);
    const GfxStencilState& desc = s.sourceState;
    if (desc.stencilEnable)
        gGL.Enable(GL_STENCIL_TEST);
    else
        gGL.Disable(GL_STENCIL_TEST);
    // Two-sided stencil is always there on this API.
    gGL.StencilFuncSeparate(GL_FRONT, s.glFuncFront, stencilRef, desc.readMask);
    gGL.StencilOpSeparate(GL_FRONT, s.glFailFront, s.glZFailFront, s.glPassFront);
    gGL.StencilFuncSeparate(GL_BACK, s.glFuncBack, stencilRef, desc.readMask);
    gGL.StencilOpSeparate(GL_BACK, s.glFailBack, s.glZFailBack, s.glPassBack);
    gGL.StencilMask(desc.writeMask);
    m_StencilRef = stencilRef;
}

void GfxDeviceGLES30::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    // Dropped first, so the steps below do not treat a target without colour attachments as having
    // its colour cleared.
    if (!CurrentTargetHasColor())
        clearFlags &= ~uint32_t(kGfxClearColor);
    // Declared out here because color may point to it until the ClearGLESBuffers call at the end.
    const float frameColor[4] = {0, 0, 0, 1};
    if (m_FrameClearPending)
    {
        // Say the first call of a frame clears only depth, to 0.5. If it covers the back buffer,
        // it becomes a single clear of colour to 0, 0, 0, 1, depth to 0.5 and stencil to 0. If a
        // small scissor box is active, the frame's clear runs by itself first and this one follows
        // with its own flags.
        if (ClearCoversBackBuffer())
        {
            // One clear of every buffer: this one's values where it clears, the frame start's
            // elsewhere.
            m_FrameClearPending = false;
            PrepareWholeClear();
            if ((clearFlags & kGfxClearColor) == 0)
                color = frameColor;
            if ((clearFlags & kGfxClearDepth) == 0)
                depth = 1.0f;
            if ((clearFlags & kGfxClearStencil) == 0)
                stencil = 0;
            clearFlags |= kGfxClearAll;
        }
        else
            FlushFrameClear();
    }
    // The clear leaves GL in states of its own: drop the cached ones it overrides.
    if ((clearFlags & kGfxClearColor) && m_ColorMask != 15)
        m_CurrentBlend = nullptr;
    if (clearFlags & kGfxClearDepth)
    {
        GfxDepthState clearDepth;
        clearDepth.depthWrite = 1;
        clearDepth.depthFunc = kFuncDisabled;
        // Records the state the clear leaves behind, depth writes on and test off, so that the
        // next SetDepthState works out its difference from that.
        m_CurrentDepth = CreateDepthState(clearDepth);
    }
    if (clearFlags & kGfxClearStencil)
    {
        m_CurrentStencil = nullptr;
        m_StencilRef = -1;
    }
    ClearGLESBuffers(clearFlags, color, depth, stencil, m_ColorMask);
}

// ---- fixed function ----

void GfxDeviceGLES30::SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4], const float emissive[4], float shininess)
{
    const float* sources[4] = {ambient, diffuse, specular, emissive};
    for (int i = 0; i < 4; i++)
    {
        for (int c = 0; c < 4; c++)
            m_Material[i][c] = sources[i][c];
        // Only diffuse (index 1) keeps the caller's alpha; ambient, specular and emissive are
        // stored with alpha 1.
        if (i != 1)
            m_Material[i][3] = 1.0f;
    }
    if (shininess > 1.0f)
        shininess = 1.0f;
    // The 0 to 1 input is stored as 0 to 128: 0.5 gives 64, a negative value gives 0, and 3 is
    // first cut to 1 and gives 128.
    m_Shininess = shininess < 0.0f ? 0.0f : shininess * 128.0f;
}

void GfxDeviceGLES30::SetColor(const float color[4])
{
    for (int c = 0; c < 4; c++)
        m_CurrentColor[c] = color[c];
    ImmediateColor(color[0], color[1], color[2], color[3]);
}

namespace
{
// The device's combiners object: the stage count and the caller's stage array.
struct TextureCombinersGLES3
{
    int count = 0;
    // Borrowed, not copied: the stage array must outlive this object, because both setters read it
    // later.
    const void* stages = nullptr;
};
} // namespace

TextureCombiners* GfxDeviceGLES30::CreateTextureCombiners(int count, const void* stages, const Tintforge::PropertySheet*)
{
    // With m_MaxAttributes at 16, 12 stages pass (12 + 3 is 15) and 13 are refused. The caller
    // gets null then, which both setters accept and ignore.
    if (count + 3 >= m_MaxAttributes)
        return nullptr;
    TextureCombinersGLES3* combiners = new TextureCombinersGLES3();
    combiners->count = count;
    combiners->stages = stages;
    return reinterpret_cast<TextureCombiners*>(combiners);
}

void GfxDeviceGLES30::DeleteTextureCombiners(TextureCombiners*& combiners)
{
    // TextureCombiners is only an opaque handle, so the cast must name the type that
    // CreateTextureCombiners allocated. A null handle is fine here.
    delete reinterpret_cast<TextureCombinersGLES3*>(combiners);
    combiners = nullptr;
}

void GfxDeviceGLES30::SetTextureCombiners(TextureCombiners* combiners, const Tintforge::PropertySheet* sheet)
{
    if (combiners == nullptr)
        return;
    const TextureCombinersGLES3* c = reinterpret_cast<const TextureCombinersGLES3*>(combiners);
    const Tintforge::PassTextureStage* stages = static_cast<const Tintforge::PassTextureStage*>(c->stages);
    const int count = c->count;
    // Textures are resolved only for units that exist, colours for every stage: 10 stages on 8
    // units give 8 bindings and 10 colours.
    const int n = count < m_TextureUnitCount ? count : m_TextureUnitCount;
    // Small passes keep both arrays on the stack.
    TextureBinding stackBindings[22];
    Vector4f stackColors[22];
    std::vector<TextureBinding> heapBindings;
    std::vector<Vector4f> heapColors;
    TextureBinding* bindings = stackBindings;
    Vector4f* colors = stackColors;
    // The arrays are sized by count and not by n, because the colour loop runs to count.
    if (count > 22)
    {
        heapBindings.resize(size_t(count));
        heapColors.resize(size_t(count));
        bindings = heapBindings.data();
        colors = heapColors.data();
    }
    const ShaderPropertyHooks& hooks = GetShaderPropertyHooks();
    for (int i = 0; i < n && stages != nullptr; i++)
    {
        int source = kPropertySourceNotFound;
        Tintforge::TexEnv* env =
            hooks.findTexEnv != nullptr ? hooks.findTexEnv(sheet, stages[i].textureName, kTexDimensionAny, source) : nullptr;
        // This default binding stays in place when the sheet has no such texture or a hook is not
        // installed.
        bindings[i] = TextureBinding();
        if (env != nullptr && hooks.prepareTexEnvData != nullptr)
            hooks.prepareTexEnvData(env, stages[i].textureName, kTexDimensionAny, sheet, bindings[i]);
    }
    for (int i = 0; i < count && stages != nullptr; i++)
    {
        const Tintforge::VectorVal& value = stages[i].constantColor;
        int source = kPropertySourceNotFound;
        // A property that supplies the whole vector wins. Without one, each component is settled
        // by itself: a literal as it stands, a named one from the sheet, or its stored value when
        // the sheet has no such float.
        const Vector4f* vector = value.nameID != -1 && hooks.findVector != nullptr ? hooks.findVector(sheet, value.nameID, source) : nullptr;
        if (vector != nullptr)
        {
            colors[i] = *vector;
            continue;
        }
        float components[4];
        for (int k = 0; k < 4; k++)
        {
            components[k] = value.val[k].val;
            if (!value.val[k].IsLiteral() && hooks.findFloat != nullptr)
                if (const float* f = hooks.findFloat(sheet, value.val[k].nameID, source))
                    components[k] = *f;
        }
        colors[i] = Vector4f(components[0], components[1], components[2], components[3]);
    }
    SetTextureCombinersThreadable(combiners, bindings, colors);
}

void GfxDeviceGLES30::SetTextureCombinersThreadable(TextureCombiners* combiners, const TextureBinding* bindings, const Vector4f* texColors)
{
    // Works on values that are already resolved, so it needs no property sheet. Either array may
    // be null; the bindings or colours of the units are then left as they were.
    if (combiners == nullptr)
        return;
    const TextureCombinersGLES3* c = reinterpret_cast<const TextureCombinersGLES3*>(combiners);
    const int n = c->count < m_TextureUnitCount ? c->count : m_TextureUnitCount;
    m_FF.boundUnitCount = n;
    const Tintforge::PassTextureStage* stages = static_cast<const Tintforge::PassTextureStage*>(c->stages);
    // Stages past kMaxFixedFunctionTextureNames are still bound, but their property names are not
    // recorded.
    m_FixedFunctionTextureNameCount = stages != nullptr ? std::min(n, int(kMaxFixedFunctionTextureNames)) : 0;
    for (int i = 0; i < n; i++)
    {
        if (i < m_FixedFunctionTextureNameCount)
            m_FixedFunctionTextureNames[i] = stages[i].textureName;
        if (bindings != nullptr)
            ApplyTextureBinding(*this, i, i, bindings[i]);
        if (texColors != nullptr)
            std::memcpy(m_Units[i].extra, &texColors[i].x, sizeof(float) * 4);
        if (stages != nullptr)
        {
            m_Units[i].colorCombiner = stages[i].colorCombiner;
            m_Units[i].alphaCombiner = stages[i].alphaCombiner;
        }
    }
    // Units beyond the last stage must stop asking for generated coordinates; bits left over from
    // an earlier pass would otherwise still be set.
    for (int i = n; i < kGLES3TextureUnits; i++)
    {
        m_TexGenPositionMask &= ~(1u << i);
        m_TexGenNormalMask &= ~(1u << i);
    }
    // Setting combiners drops the program and parameters that SetShadersThreadable stored, so the
    // later of the two calls decides.
    m_CurrentProgram = nullptr;
    m_CurrentParams = nullptr;
    SetActiveTextureUnitGLES3(0);
}

void GfxDeviceGLES30::SetActiveTextureUnitGLES3(int unit)
{
    // The cache is trusted, so the active unit has to be changed through this function. After
    // InvalidateState it holds -1 and the GL call is made.
    if (unit == m_ActiveUnit)
        return;
    gGL.ActiveTexture(GL_TEXTURE0 + GLenum(unit));
    m_ActiveUnit = unit;
}

void GfxDeviceGLES30::UseProgramGLES3(uint32_t program)
{
    UseProgramGLES(m_ProgramContext, program);
}

void GfxDeviceGLES30::ForgetTextureUnitGLES3(int unit)
{
    // No texture name equals -1, so the next SetTexture on this unit binds again even for the same
    // texture.
    if (unit >= 0 && unit < kGLES3TextureUnits)
        m_Units[unit].textureName = -1;
}

void GfxDeviceGLES30::SetTexture(int, int unit, int, TextureID texture, int dimension, float)
{
    // Only 32 unit records exist: a higher unit would write past them.
    if (unit < 0 || unit >= kGLES3TextureUnits)
    {
        ErrorString("SetTexture: texture unit out of range refused");
        return;
    }
    const uint32_t name = uint32_t(TextureIdMap::Query(texture.m_ID));
    // A texture without a GL name leaves the unit as it was; the previous texture is not unbound.
    if (dimension == kTexDimensionAny || name == 0)
        return;
    TextureUnitState& record = m_Units[unit];
    // A record counts only below boundUnitCount. Above it the bind is made even when the names
    // match.
    if (unit < m_FF.boundUnitCount && record.textureName == int(name))
        return;
    SetActiveTextureUnitGLES3(unit);
    gGL.BindTexture(TextureTargetGLES3(dimension), name);
    // Binding unit 3 while the count is 2 raises it to 4, so unit 2 is counted as bound too, with
    // whatever its record holds.
    if (m_FF.boundUnitCount < unit + 1)
        m_FF.boundUnitCount = unit + 1;
    record.textureName = int(name);
    record.dimension = dimension;
    if (record.texGen == -1)
        record.texGen = 0;
    const uint32_t bit = 1u << unit;
    // The masks repeat per-unit flags of the record, one bit for each unit, so they have to be
    // refreshed whenever a unit comes into use.
    m_TexGenPositionMask = record.texGenUsesPosition ? (m_TexGenPositionMask | bit) : (m_TexGenPositionMask & ~bit);
    m_TexGenNormalMask = record.texGenUsesNormal ? (m_TexGenNormalMask | bit) : (m_TexGenNormalMask & ~bit);
}

void GfxDeviceGLES30::SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel, bool hasMipMap, bool)
{
    // SetTexture does nothing for a texture that has no GL name, so the name must exist first.
    // Otherwise the parameters below would go to whatever unit 0 had bound before.
    EnsureGLESTextureName(texture);
    SetTexture(kShaderFragment, 0, 0, texture, dimension, INFINITY);
    // The unit cache may answer without switching units: the parameters must reach unit 0's
    // texture, not the one of whichever unit was active last.
    SetActiveTextureUnitGLES3(0);
    const GLenum target = TextureTargetGLES3(dimension);
    SetGLESTextureSampling(target, filter, wrap, anisoLevel, hasMipMap);
}

void GfxDeviceGLES30::SetTextureTransform(int unit, int dimension, int texGen, bool identity, const float matrix[16])
{
    if (unit < 0 || unit >= kGLES3TextureUnits)
        return;
    ApplyTextureTransform(m_Units[unit], unit, dimension, texGen, identity, matrix);
}

// ---- lights and fog ----

void GfxDeviceGLES30::SetAmbient(const float ambient[4])
{
    // Row 4 comes after the four rows that SetMaterial writes, so setting a material does not
    // overwrite the ambient light.
    for (int c = 0; c < 4; c++)
        m_Material[4][c] = ambient[c];
    m_BuiltinParamValues.vectors[kShaderVecLightModelAmbient] = Vector4f(ambient[0], ambient[1], ambient[2], ambient[3]);
}

void GfxDeviceGLES30::EnableFog(const GfxFogParams& fog)
{
    m_Fog = fog;
}

void GfxDeviceGLES30::DisableFog()
{
    // Start, end and colour keep their last values; only the mode and density are reset.
    if (m_Fog.mode != kFogDisabled)
    {
        m_Fog.mode = kFogDisabled;
        m_Fog.density = 0.0f;
    }
}

// ---- buffers ----

VBO* GfxDeviceGLES30::CreateVBO()
{
    GLES3VBO* vbo = new GLES3VBO(*this);
    RegisterVBO(*this, *vbo);
    return vbo;
}

DynamicVBO& GfxDeviceGLES30::GetDynamicVBO()
{
    if (m_DynamicVBO == nullptr)
        m_DynamicVBO = new DynamicGLES3VBO(*this);
    return *m_DynamicVBO;
}

// ---- textures ----

void GfxDeviceGLES30::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height, int format,
                                      int mipCount, uint32_t, int skipMipLevels, int colorSpace)
{
    UploadTextureGLES3(texture, dimension, data, dataSize, width, height, format, mipCount, skipMipLevels, colorSpace);
}

void GfxDeviceGLES30::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width,
                                             int height, int format, int)
{
    UploadTextureSubDataGLES3(texture, data, dataSize, mipLevel, x, y, width, height, format);
}

void GfxDeviceGLES30::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, int format,
                                        int mipCount, uint32_t, int colorSpace)
{
    UploadTextureCubeGLES3(texture, data, dataSize, faceDataSize, size, format, mipCount, colorSpace);
}

void GfxDeviceGLES30::UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth, int format,
                                      int mipCount, uint32_t)
{
    UploadTexture3DGLES3(texture, data, dataSize, width, height, depth, format, mipCount);
}

// ---- GPU skinning ----

GPUSkinningInfo* GfxDeviceGLES30::CreateGPUSkinningInfo()
{
    return CreateTransformFeedbackSkinningInfo();
}

void GfxDeviceGLES30::DeleteGPUSkinningInfo(GPUSkinningInfo* info)
{
    delete info;
}

void GfxDeviceGLES30::SkinOnGPU(GPUSkinningInfo* info, bool lastThisFrame)
{
    // A null info is ignored, here and in the two update calls that follow.
    if (info != nullptr)
        info->QueueSkinning(lastThisFrame);
}

void GfxDeviceGLES30::UpdateSkinSourceData(GPUSkinningInfo* info, const void* vertData, const void* skinData, bool dirty)
{
    if (info != nullptr)
        info->UpdateSourceData(vertData, skinData, dirty);
}

void GfxDeviceGLES30::UpdateSkinBonePoses(GPUSkinningInfo* info, int boneCount, const Matrix4x4f* poses)
{
    if (info != nullptr)
        info->UpdateSourceBones(boneCount, poses);
}

void GfxDeviceGLES30::DeleteTexture(TextureID texture)
{
    GLuint name = GLuint(TextureIdMap::Query(texture.m_ID));
    if (name == 0)
        return;
    // The id's entry in TextureIdMap is removed only at the end of the function, so it still leads
    // to the GL name during this call.
    ForgetTextureMemoryGLES3(texture);
    gGL.DeleteTextures(1, &name);
    if (GetGLES3DeviceCaps().emulator)
    {
        // The emulator wants a name generated after each delete: take one and drop it.
        GLuint dropped = 0;
        gGL.GenTextures(1, &dropped);
    }
    // GL may give the deleted name to a new texture. A unit that still recorded it would make
    // SetTexture skip the bind that texture needs.
    for (int i = 0; i < m_TextureUnitCount && i < kGLES3TextureUnits; i++)
        if (m_Units[i].textureName == int(name))
            ResetTextureUnitState(m_Units[i]);
    TextureIdMap::Remove(texture.m_ID);
}

// ---- frames ----

void GfxDeviceGLES30::BeginFrame()
{
    m_InsideFrame = true;
    if (!GetGLESCaps().clearTargetsBeforeFirstUse)
        return;
    // The back buffer is bound at once, but its clear is only marked as pending. A Clear that
    // covers the whole buffer can then take it over, which saves clearing the same pixels twice.
    if (m_CurrentTarget != m_BackBufferTarget)
    {
        BindTarget(m_BackBufferTarget);
        m_CurrentTarget = m_BackBufferTarget;
    }
    m_FrameClearPending = true;
}

void GfxDeviceGLES30::PrepareWholeClear()
{
    // The clear reaches every channel and depth only with the write masks open.
    gGL.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gGL.DepthMask(GL_TRUE);
    gGL.StencilMask(255);
    // The cached mask follows the one just opened, and the null blend and stencil states make the
    // next setters send theirs again. The depth state is left to the callers: Clear records a new
    // one, while ClearWholeBackBuffer closes the mask again if needed.
    m_ColorMask = 15;
    m_CurrentBlend = nullptr;
    m_CurrentStencil = nullptr;
    m_StencilRef = -1;
}

void GfxDeviceGLES30::ClearWholeBackBuffer()
{
    m_FrameClearPending = false;
    // A render texture may be current when the pending clear has to run, so the target is
    // remembered and bound again at the end.
    FramebufferGLES30* const current = m_CurrentTarget;
    if (current != m_BackBufferTarget)
        BindTarget(m_BackBufferTarget);
    // glClear respects the scissor box, so the test has to be off for the clear to reach every
    // pixel. It is switched on again only if it was on before.
    const bool scissor = m_ScissorEnabled == 1;
    if (scissor)
        gGL.Disable(GL_SCISSOR_TEST);
    gGL.Viewport(0, 0, 4096, 4096);
    gGL.ClearColor(0, 0, 0, 1);
    gGL.ClearStencil(0);
    gGL.ClearDepthf(1.0f);
    PrepareWholeClear();
    const DeviceDepthState* depth = m_CurrentDepth;
    gGL.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // PrepareWholeClear opened the depth mask without changing m_CurrentDepth. If that state has
    // writes off, the mask must be closed here: SetDepthState compares with m_CurrentDepth and
    // would see no difference to send.
    if (depth != nullptr && !depth->sourceState.depthWrite)
        gGL.DepthMask(GL_FALSE);
    // m_Viewport was not touched by the temporary viewport above, so it still holds the values to
    // put back.
    gGL.Viewport(m_Viewport[0], m_Viewport[1], m_Viewport[2], m_Viewport[3]);
    if (scissor)
        gGL.Enable(GL_SCISSOR_TEST);
    if (current != m_BackBufferTarget)
        BindTarget(current);
}

bool GfxDeviceGLES30::ClearCoversBackBuffer() const
{
    if (m_CurrentTarget != m_BackBufferTarget || m_BackBufferColorPlaceholder == nullptr)
        return false;
    if (m_ScissorEnabled != 1)
        return true;
    // The size comes from the placeholder surface; while it is still 0, a scissored clear does not
    // count as covering. On a 1280 by 720 back buffer a box of 0, 0, 1280, 720 covers it, but 0,
    // 0, 640, 720 does not, since 640 is less than 1280.
    const int width = m_BackBufferColorPlaceholder->width, height = m_BackBufferColorPlaceholder->height;
    return width > 0 && height > 0 && m_Scissor[0] <= 0 && m_Scissor[1] <= 0 && m_Scissor[0] + m_Scissor[2] >= width &&
           m_Scissor[1] + m_Scissor[3] >= height;
}

void GfxDeviceGLES30::EndFrame()
{
    // A frame that never used the back buffer still shows the cleared frame.
    FlushFrameClear();
    if (m_CurrentTarget == nullptr)
    {
        const GLenum attachment = GL_DEPTH_ATTACHMENT;
        gGL.InvalidateFramebuffer(GL_FRAMEBUFFER, 1, &attachment);
    }
    // This step moves released buffers from pending to free. It follows the frame's GL work, and
    // without it the pool's frame would stand still and buffers in flight would stay pending.
    GetDataBufferPoolGLES30().OnFrameEnd();
    m_InsideFrame = false;
}

void GfxDeviceGLES30::PresentToScreen()
{
    // A clear that is still pending must reach the back buffer before the host shows it.
    FlushFrameClear();
    CallGLESHostPresent();
}

void GfxDeviceGLES30::RecreateContextObjects()
{
    // Old buffer names are dropped before anything is uploaded again. Otherwise the pool could
    // hand out a name of the lost context, or delete a number that the new context uses for
    // another buffer.
    GetDataBufferPoolGLES30().ReleaseAll();
    if (m_ImmediateQuadIndices != nullptr)
    {
        // The device itself holds this buffer, so it is in neither of the pool's lists and
        // ReleaseAll does not reach it. Abandon has to precede the delete to keep the destructor
        // away from GL.
        m_ImmediateQuadIndices->Abandon();
        delete m_ImmediateQuadIndices;
        m_ImmediateQuadIndices = nullptr;
    }
    // The list is circular and its head carries no buffer to recreate: the walk starts behind the
    // head and ends on meeting it again.
    if (VBOListNode* list = GetVBOList())
        for (VBOListNode* node = list->next; node != nullptr && node != list; node = node->next)
            if (node->owner != nullptr)
                node->owner->Recreate();
    if (m_DynamicVBO != nullptr)
        m_DynamicVBO->Recreate();
    ReloadDeviceResources(kReloadRenderTextures | kReloadShaders | kReloadTextures);
    // The old context's programs and shaders are gone with it.
    GetFixedFunctionProgramCache(3).Clear();
    m_ProgramContext.currentProgram = uint32_t(-1);
    // Uniform blocks are GL buffers of the old context too; programs register them again.
    m_ConstantBuffers.Clear();
    if (m_FramebufferCache != nullptr)
        m_FramebufferCache->ForgetContext();
    m_BackBufferTarget = nullptr;
    // Runs last, on the new context: it issues GL calls and resets the cached target, program and
    // units that still described the lost one.
    InvalidateState();
}

// ---- programs ----

GpuProgram* GfxDeviceGLES30::CreateGpuProgram(const char* source, CreateGpuProgramOutput& output)
{
    return CreateGpuProgramForRenderer(source, m_Renderer, output, &CreateGLES3Program);
}

void GfxDeviceGLES30::SetShadersThreadable(const ChannelAssigns*, GpuProgram* const programs[kShaderProgramStageCount],
                                           const GpuProgramParameters* const params[kShaderProgramStageCount],
                                           const uint8_t* const paramsBuffer[kShaderProgramStageCount])
{
    GpuProgram* program = programs[kShaderVertex];
    // Only the vertex entries of the three arrays are read. The type test guards the cast to
    // GlslProgram below, and a program without parameters is treated like no program.
    if (program != nullptr && program->GetType() == kShaderProgramGLSLES && params[kShaderVertex] != nullptr)
    {
        m_CurrentProgram = static_cast<GlslProgram*>(program);
        m_CurrentParams = params[kShaderVertex];
        const size_t size = size_t(m_CurrentParams->GetValuesSize());
        // The device keeps its own copy, so the values do not depend on the caller's buffer after
        // this call. That buffer must hold at least GetValuesSize() bytes.
        m_ParamBytes.resize(size);
        if (size > 0 && paramsBuffer[kShaderVertex] != nullptr)
            std::memcpy(m_ParamBytes.data(), paramsBuffer[kShaderVertex], size);
    }
    else
    {
        // The three members are cleared together, so parameters of an earlier program never remain
        // beside a null one.
        m_CurrentProgram = nullptr;
        m_CurrentParams = nullptr;
        m_ParamBytes.clear();
    }
}
