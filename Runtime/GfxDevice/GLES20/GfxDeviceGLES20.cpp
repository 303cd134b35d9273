/*
 * Runs the engine's rendering on an OpenGL ES 2.0 context while avoiding GL calls that would
 * change nothing. Engine state descriptions become cached device objects; the setters compare them
 * with what GL was last given and send only differences. InvalidateState puts GL and that
 * bookkeeping back in step, and must follow anything that changes GL behind the device's back,
 * such as a new context. Textures and combiners also feed the fixed-function record m_FF, while
 * programs are only recorded with a copy of their parameters. Creation needs the display, the GL
 * functions and the capabilities, in that order.
 */
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/GLES20/GLES2Headers.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/GfxDevice/GLES/FixedFunctionProgramGLES.h"
#include "Runtime/GfxDevice/GLES/GLESCapabilities.h"
#include "Runtime/GfxDevice/GLES/GLESDeviceShared.h"
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/GLES/GLESHost.h"
#include "Runtime/GfxDevice/GLES20/GLES2Extensions.h"
#include "Runtime/GfxDevice/GLES20/VBOGLES20.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/TexEnv.h"

namespace
{
// The device made last, which the constructor sets and the destructor clears. It is a plain
// pointer and owns nothing.
GfxDeviceGLES20* s_GLES20Device = nullptr;

GfxDevice* MakeGLES20DeviceForFactory()
{
    return CreateGfxDeviceGLES20();
}
// The comma expression runs the registration while statics are initialised and then yields true;
// the constant exists only to trigger that call.
const bool s_GLES20FactoryRegistered = (RegisterGfxDeviceFactory(kGfxRendererOpenGLES20, &MakeGLES20DeviceForFactory), true);

// The engine's blend factor value is the index here, so the order of entries must follow the
// engine's enum.
const GLenum kGLES2BlendFactors[] = {GL_ZERO, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
                                     GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_ALPHA};
const GLenum kGLES2BlendOps[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN_EXT, GL_MAX_EXT};
// Indexed by the engine's compare value, with nine entries ending at kFuncAlways. The first two
// both give GL_NEVER.
const GLenum kGLES2CompareFunctions[] = {GL_NEVER, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
const GLenum kGLES2AlphaTestQCOM = 0x0BC0; // the vendor alpha test's enable
const GLenum kGLES2StencilOps[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};

// A value outside the table gives GL_ONE instead of reading past its end.
GLenum GLES2BlendFactor(int factor)
{
    return factor >= 0 && factor < int(sizeof(kGLES2BlendFactors) / sizeof(GLenum)) ? kGLES2BlendFactors[factor] : GL_ONE;
}
// The operation table has five entries; anything beyond counts as add.
GLenum GLES2BlendOp(int op)
{
    return op >= 0 && op <= kBlendOpMax ? kGLES2BlendOps[op] : GL_FUNC_ADD;
}
// An unknown comparison becomes GL_ALWAYS, so the test passes and geometry stays visible.
GLenum GLES2Compare(int function)
{
    return function >= 0 && function <= kFuncAlways ? kGLES2CompareFunctions[function] : GL_ALWAYS;
}
// An unknown operation becomes GL_KEEP, which leaves the stencil buffer unchanged.
GLenum GLES2StencilOp(int op)
{
    return op >= 0 && op <= kStencilOpDecrWrap ? kGLES2StencilOps[op] : GL_KEEP;
}

// The record behind the engine's opaque TextureCombiners pointer. CreateTextureCombiners keeps
// stageCount equal to the size of stages, and the setters rely on that when they index.
struct GLES2Combiners
{
    int stageCount = 0;
    std::vector<Tintforge::CombinerStageDesc> stages;
};

// Marks a cached colour as unknown: real colours do not have components of -1.
const Vector4f kGLES2Unknown(-1.0f, -1.0f, -1.0f, -1.0f);
} // namespace

GfxDeviceGLES20* GetGfxDeviceGLES20()
{
    return s_GLES20Device;
}

GfxDevice* CreateGfxDeviceGLES20()
{
    // Each step needs the one before it: functions are loaded for the current display, and the
    // capability set-up calls them. A failure returns null before a device object exists.
    if (!InitializeMainDisplayGLES(2))
        return nullptr;
    if (!LoadGLESCoreFunctions())
        return nullptr;
    SetupGLES2Capabilities();
    return new GfxDeviceGLES20();
}

GfxDeviceGLES20::GfxDeviceGLES20()
{
    // Six 16-bit indices per quad, for two triangles. The array belongs to the device and is freed
    // in the destructor.
    m_QuadIndices = static_cast<uint16_t*>(KYREL_MALLOC(kMemGeometry, kGLES2QuadIndexArrayQuads * 6 * sizeof(uint16_t)));
    FillGLESQuadIndices(m_QuadIndices, kGLES2QuadIndexArrayQuads);
    PrintToConsole("Creating OpenGLES2.0 graphics device\n");
    OnCreate();
    // Describes GL with the depth test off and depth writes on, the state InvalidateState sets. It
    // gives SetDepthState a previous state to compare with before the engine has chosen one.
    m_InitialDepth.sourceState.depthFunc = kFuncDisabled;
    m_InitialDepth.sourceState.depthWrite = 1;
    m_InitialDepth.glFunc = GL_NEVER;
    s_GLES20Device = this;
    // A new device captures the screen's framebuffer afresh (the host's display is bound now).
    SetDefaultFramebufferGLES(-1);
    // Until the host hands over its display, the back buffer is whatever framebuffer was bound.
    m_DummyColor.colorSurface = 1;
    // The back buffer flag makes TargetHoldsColor answer true for this surface, and without
    // ownership its renderbuffer is not the device's to delete.
    m_DummyColor.backBuffer = 1;
    m_DummyColor.ownsRenderbuffer = false;
    m_DummyDepth.backBuffer = 1;
    m_DummyDepth.ownsRenderbuffer = false;
    m_BackColorSurface = m_DummyColor;
    m_BackDepthSurface = m_DummyDepth;
    m_CurrentSet = BackBufferSet();
    // The back buffer's set is entered as not owned, so neither the destructor nor a context
    // change treats the screen's framebuffer as one made here.
    m_Framebuffers[m_CurrentSet] = FramebufferEntry{0, false};
    m_BackBufferColor = m_BackColor;
    m_BackBufferDepth = m_BackDepth;
    // This must come after the surfaces and the current set are in place, because it ends by
    // applying the render targets.
    InvalidateState();
    m_Renderer = kGfxRendererOpenGLES20;
    m_UsesOpenGLTextureCoords = true;
    m_UsesHalfTexelOffset = false;
    m_IsThreadable = true;
    m_CurrentBlend = nullptr;
    m_CurrentStencil = nullptr;
    m_CurrentRaster = nullptr;
    // Programs made by CreateGpuProgram receive this context, so they reach the device and its
    // built-in parameters through it. The device must therefore outlive their use of it.
    m_ProgramContext.device = this;
    m_ProgramContext.builtins = &m_BuiltinParamValues;
}

GfxDeviceGLES20::~GfxDeviceGLES20()
{
    // GL objects are deleted while the context still exists; the platform's tear-down comes at the
    // very end for that reason.
    OnDelete();
    delete m_DynamicVBO;
    m_DynamicVBO = nullptr;
    if (m_QuadIndexBuffer != 0)
    {
        UnregisterGLES2Buffer(m_QuadIndexBuffer);
        gGL.DeleteBuffers(1, &m_QuadIndexBuffer);
    }
    KYREL_FREE(kMemGeometry, m_QuadIndices);
    // The device owns all state objects, so pointers handed out by the Create functions die here.
    // Equal descriptions share one object, and going through the maps deletes each exactly once.
    for (auto& entry : m_BlendStates)
        delete entry.second;
    for (auto& entry : m_DepthStates)
        delete entry.second;
    for (auto& entry : m_StencilStates)
        delete entry.second;
    for (auto& entry : m_RasterStates)
        delete entry.second;
    for (auto& entry : m_Framebuffers)
        if (entry.second.owned && entry.second.name != 0)
            gGL.DeleteFramebuffers(1, &entry.second.name);
    // If a newer device has already taken the global pointer, it is left alone.
    if (s_GLES20Device == this)
        s_GLES20Device = nullptr;
    PlatformDestroyGLESDevice();
}

// Sets cached values to ones no real setting has, so that the next setter finds a difference and
// calls GL. Where a cache needs a true value instead, GL is brought to that value here. It needs a
// current context.
void GfxDeviceGLES20::InvalidateState()
{
    m_MatrixDirty = 7;
    m_FF.Reset();
    for (TextureUnitState& unit : m_Units)
        ResetTextureUnitState(unit);
    m_CurrentProgram = nullptr;
    m_CurrentParams = nullptr;
    m_ParamBytes.resize(0);
    m_ProgramContext.currentProgram = 0xFFFFFFFFu;
    // The context's record says unknown until GL has really been given program 0, and only then
    // takes the value 0.
    gGL.UseProgram(0);
    m_ProgramContext.currentProgram = 0;
    for (int& type : m_FF.lightTypes)
        type = 1;
    m_FF.lightCount = 0;
    m_AlphaRef = -1.0f;
    m_FF.colorMaterial = -1;
    m_FF.lightingEnabled = false;
    m_FF.separateSpecular = false;
    m_FF.hasVertexColors = true;
    m_AlphaFunc = 255;
    m_BlendEnabled = -1;
    // No GL blend factor has this value, so the next enabled blend state fails the comparison in
    // ApplyBlendState and sends its factors.
    for (uint32_t& f : m_BlendFactors)
        f = 0xFFFFFFFFu;
    m_BlendOps[0] = m_BlendOps[1] = 0xFFFFFFFFu;
    m_CullMode = -1;
    // GL starts with counter-clockwise front faces; the engine's are clockwise, so the front
    // face is set again here, not only when the winding flips.
    m_InvertWinding = false;
    ApplyFrontFace();
    m_NormalizationMode = -1;
    m_ScissorEnabled = -1;
    m_MatDiffuse = m_MatAmbient = m_MatSpecular = m_MatEmissive = m_Ambient = kGLES2Unknown;
    m_Shininess = -1.0f;
    m_PolygonOffset[0] = m_PolygonOffset[1] = -1000.0f;
    m_ColorMask = -1;
    m_ColorValue = kGLES2Unknown;
    // No unit has the number -1, so the next texture call selects its unit explicitly.
    m_ActiveUnit = -1;
    m_TexGenPositionMask = m_TexGenNormalMask = 0;
    m_CurrentBlend = nullptr;
    // Not null, unlike the other current states: SetDepthState reads the previous state without a
    // check. The depth calls further down make GL match it.
    m_CurrentDepth = &m_InitialDepth;
    m_CurrentStencil = nullptr;
    m_CurrentRaster = nullptr;
    m_StencilRef = -1;
    m_Immediate.Reset();
    if (m_QuadIndexBuffer != 0)
    {
        // The buffer is unregistered while its name is still valid, then deleted and zeroed, so no
        // later code can delete the name twice.
        UnregisterGLES2Buffer(m_QuadIndexBuffer);
        gGL.DeleteBuffers(1, &m_QuadIndexBuffer);
        m_QuadIndexBuffer = 0;
    }
    m_FogMode = -1;
    m_FogColor = kGLES2Unknown;
    m_FogStart = m_FogEnd = m_FogDensity = -1.0f;
    m_AttributeMask = 0;
    // The cached framebuffer name becomes an impossible one before the targets are applied again
    // below, so it cannot pass for the current binding.
    m_BoundFramebuffer = 0xFFFFFFFFu;
    // GL itself goes to known values where the caches say "off".
    gGL.Disable(GL_DEPTH_TEST);
    gGL.DepthMask(GL_TRUE);
    ApplyRenderTargets();
}

void GfxDeviceGLES20::AcquireThreadOwnership()
{
    ApplyRenderTargets();
}

// ---- Render states ----

DeviceBlendState* GfxDeviceGLES20::CreateBlendState(const GfxBlendState& state)
{
    // Equal descriptions return the same object, so a device state can be compared by its address.
    // The GL values are translated once here instead of at every use.
    auto found = m_BlendStates.find(state);
    if (found != m_BlendStates.end())
        return found->second;
    GLES2BlendState* made = new GLES2BlendState();
    made->sourceState = state;
    made->srcRGB = GLES2BlendFactor(state.srcBlend);
    made->dstRGB = GLES2BlendFactor(state.dstBlend);
    made->srcAlpha = GLES2BlendFactor(state.srcBlendAlpha);
    made->dstAlpha = GLES2BlendFactor(state.dstBlendAlpha);
    made->opRGB = GLES2BlendOp(state.blendOp);
    made->opAlpha = GLES2BlendOp(state.blendOpAlpha);
    made->enabled = IsBlendingEnabled(state);
    m_BlendStates.emplace(state, made);
    return made;
}

DeviceDepthState* GfxDeviceGLES20::CreateDepthState(const GfxDepthState& state)
{
    auto found = m_DepthStates.find(state);
    if (found != m_DepthStates.end())
        return found->second;
    GLES2DepthState* made = new GLES2DepthState();
    made->sourceState = state;
    // The GL function is kept even for a disabled test; SetDepthState looks at the engine's value
    // to decide whether to use it.
    made->glFunc = GLES2Compare(state.depthFunc);
    m_DepthStates.emplace(state, made);
    return made;
}

DeviceStencilState* GfxDeviceGLES20::CreateStencilState(const GfxStencilState& state)
{
    // Front and back faces are translated separately; SetStencilState decides whether the back
    // values are used.
    auto found = m_StencilStates.find(state);
    if (found != m_StencilStates.end())
        return found->second;
    GLES2StencilState* made = new GLES2StencilState();
    made->sourceState = state;
    made->funcFront = GLES2Compare(state.stencilFuncFront);
    made->failFront = GLES2StencilOp(state.stencilFailOpFront);
    made->zFailFront = GLES2StencilOp(state.stencilZFailOpFront);
    made->passFront = GLES2StencilOp(state.stencilPassOpFront);
    made->funcBack = GLES2Compare(state.stencilFuncBack);
    made->failBack = GLES2StencilOp(state.stencilFailOpBack);
    made->zFailBack = GLES2StencilOp(state.stencilZFailOpBack);
    made->passBack = GLES2StencilOp(state.stencilPassOpBack);
    m_StencilStates.emplace(state, made);
    return made;
}

DeviceRasterState* GfxDeviceGLES20::CreateRasterState(const GfxRasterState& state)
{
    auto found = m_RasterStates.find(state);
    if (found != m_RasterStates.end())
        return found->second;
    GLES2RasterState* made = new GLES2RasterState();
    // Only the description is stored: the translation to GL happens in ApplyGLESRasterState when
    // the state is set.
    made->sourceState = state;
    m_RasterStates.emplace(state, made);
    return made;
}

// Tells whether colour writes make sense for the current target. A missing surface or the back
// buffer counts as colour; any other needs a colour surface and a format that is neither depth nor
// shadow map.
bool GfxDeviceGLES20::TargetHoldsColor() const
{
    const RenderSurfaceGLES20* color = m_CurrentSet.colors[0];
    if (color == nullptr || color->backBuffer)
        return true;
    return color->colorSurface != 0 && color->format != kRTFormatDepth && color->format != kRTFormatShadowMap;
}

void GfxDeviceGLES20::ApplyBlendState(const DeviceBlendState* state, float alphaRef)
{
    const GLES2BlendState* blend = static_cast<const GLES2BlendState*>(state);
    // The pointer is stored even when null. A null state makes no GL calls, so GL keeps its last
    // blend settings.
    m_CurrentBlend = blend;
    if (blend == nullptr)
        return;
    const GfxBlendState& desc = blend->sourceState;
    bool enabled = blend->enabled;
    uint32_t factors[4] = {blend->srcRGB, blend->dstRGB, blend->srcAlpha, blend->dstAlpha};
    uint32_t ops[2] = {blend->opRGB, blend->opAlpha};
    // The four low bits stand for the four colour channels; 15 writes them all.
    int mask = desc.renderTargetWriteMask & 15;
    // A target without colour gets no colour writes. (The partial-colour-mask workaround
    // belongs to one old tablet's system versions, never this platform: masks go as given.)
    if (!TargetHoldsColor())
        mask = 0;
    ApplyGLESColorMask(mask, m_ColorMask);
    // With blending off, the factors and equations are neither sent nor cached as sent, so the
    // caches still describe what GL holds when blending returns.
    if (!enabled)
        ApplyGLESBlendEnabled(false, m_BlendEnabled);
    else
    {
        // All four factors go to GL in one call, so a difference in a single one resends the set.
        if (std::memcmp(factors, m_BlendFactors, sizeof(factors)) != 0)
        {
            gGL.BlendFuncSeparate(factors[0], factors[1], factors[2], factors[3]);
            std::memcpy(m_BlendFactors, factors, sizeof(factors));
        }
        if (ops[0] != m_BlendOps[0] || ops[1] != m_BlendOps[1])
        {
            // Min and max equations need an extension. Without it the call and the cache update
            // are both skipped, so m_BlendOps still names the equation GL really has.
            const bool minMax = ops[0] == GL_MIN_EXT || ops[0] == GL_MAX_EXT || ops[1] == GL_MIN_EXT || ops[1] == GL_MAX_EXT;
            if (!minMax || GetGraphicsCaps().hasBlendMinMax)
            {
                gGL.BlendEquationSeparate(ops[0], ops[1]);
                m_BlendOps[0] = ops[0];
                m_BlendOps[1] = ops[1];
            }
        }
        ApplyGLESBlendEnabled(true, m_BlendEnabled);
    }
    // The alpha test: the GPU tests alpha itself only with the vendor extension; otherwise
    // the fixed-function key carries it. A "greater than almost nothing" test is dropped.
    int function = desc.alphaTest;
    // On PowerVR a "greater" test with a reference up to 0.01 is switched off: 0.005 drops the
    // test, 0.5 keeps it. Other GPUs keep both.
    if (GetGLESCaps().isPowerVR && function == kFuncGreater && alphaRef <= 0.01f)
        function = kFuncDisabled;
    typedef void (*AlphaFunc)(GLenum, GLclampf);
    // Null when the GPU has no such extension; the function is then only recorded below.
    auto alphaFunc = GetGLESCaps().hasAlphaTestExtension ? GLExtension<AlphaFunc>(kGLExtAlphaFunc) : nullptr;
    // With the test off the reference does not matter: no call for it alone.
    const bool changed = function != m_AlphaFunc || (function != kFuncDisabled && alphaRef != m_AlphaRef);
    if (alphaFunc != nullptr && changed)
    {
        if (function == kFuncDisabled)
            gGL.Disable(kGLES2AlphaTestQCOM);
        else
        {
            alphaFunc(GLES2Compare(function), alphaRef);
            gGL.Enable(kGLES2AlphaTestQCOM);
        }
    }
    // Recorded whether or not GL was called, as m_FF needs the function when no vendor extension
    // does the test.
    m_AlphaFunc = function;
    m_FF.alphaFunc = int8_t(function);
    m_AlphaRef = alphaRef;
}

void GfxDeviceGLES20::SetRasterState(const DeviceRasterState* state)
{
    const GLES2RasterState* raster = static_cast<const GLES2RasterState*>(state);
    m_CurrentRaster = raster;
    if (raster == nullptr)
        return;
    const GfxRasterState& desc = raster->sourceState;
    // The cached cull mode and polygon offset are passed along to the shared helper with the new
    // description. A null state returned earlier, so GL keeps the previous raster settings.
    ApplyGLESRasterState(desc, m_CullMode, m_PolygonOffset);
}

void GfxDeviceGLES20::SetDepthState(const DeviceDepthState* state)
{
    const GLES2DepthState* depth = static_cast<const GLES2DepthState*>(state);
    // Comparing addresses is enough because CreateDepthState gives equal descriptions one object.
    // Null is ignored, which keeps m_CurrentDepth valid for the next comparison.
    if (depth == m_CurrentDepth || depth == nullptr)
        return;
    const GLES2DepthState* previous = m_CurrentDepth;
    m_CurrentDepth = depth;
    // Going from "less" to "equal" costs one DepthFunc call; from disabled to "less" it also
    // enables the test; from "less" to disabled it only turns the test off.
    if (depth->sourceState.depthFunc != previous->sourceState.depthFunc)
    {
        if (depth->sourceState.depthFunc != kFuncDisabled)
        {
            if (previous->sourceState.depthFunc == kFuncDisabled)
                gGL.Enable(GL_DEPTH_TEST);
            gGL.DepthFunc(depth->glFunc);
        }
        else
            gGL.Disable(GL_DEPTH_TEST);
    }
    // Checked apart from the function, since depth writes can change while the comparison stays
    // the same.
    if (depth->sourceState.depthWrite != previous->sourceState.depthWrite)
        gGL.DepthMask(depth->sourceState.depthWrite != 0);
}

void GfxDeviceGLES20::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    const GLES2StencilState* stencil = static_cast<const GLES2StencilState*>(state);
    // The reference value is not part of the state object, so both must match before the calls are
    // skipped.
    if (stencil == m_CurrentStencil && stencilRef == m_StencilRef)
        return;
    m_CurrentStencil = stencil;
    if (stencil == nullptr)
        return;
    const GfxStencilState& desc = stencil->sourceState;
    if (desc.stencilEnable)
        gGL.Enable(GL_STENCIL_TEST);
    else
        gGL.Disable(GL_STENCIL_TEST);
    // With a stencil in render targets, each face gets its own function and operations. Otherwise
    // the front values serve both faces and the back ones go unused.
    if (GetGraphicsCaps().hasRenderTargetStencil)
    {
        gGL.StencilFuncSeparate(GL_FRONT, stencil->funcFront, stencilRef, desc.readMask);
        gGL.StencilOpSeparate(GL_FRONT, stencil->failFront, stencil->zFailFront, stencil->passFront);
        gGL.StencilFuncSeparate(GL_BACK, stencil->funcBack, stencilRef, desc.readMask);
        gGL.StencilOpSeparate(GL_BACK, stencil->failBack, stencil->zFailBack, stencil->passBack);
    }
    else
    {
        gGL.StencilFunc(stencil->funcFront, stencilRef, desc.readMask);
        gGL.StencilOp(stencil->failFront, stencil->zFailFront, stencil->passFront);
    }
    gGL.StencilMask(desc.writeMask);
    // Stored only after GL has the new reference; a null state returns earlier and leaves the old
    // value.
    m_StencilRef = stencilRef;
}

void GfxDeviceGLES20::Clear(uint32_t clearFlags, const float color[4], float depth, int stencil)
{
    CaptureDefaultFramebuffer();
    // The targets must be applied before clearing, or the clear would hit the framebuffer bound
    // before.
    ApplyRenderTargets();
    // A depth or shadow map target has no colour to clear, so that flag is removed and the steps
    // below see only what is really cleared.
    if (!TargetHoldsColor())
        clearFlags &= ~uint32_t(kGfxClearColor);
    // The clear leaves GL in states of its own: drop the cached ones it overrides.
    if ((clearFlags & kGfxClearColor) && m_ColorMask != 15)
        m_CurrentBlend = nullptr;
    if (clearFlags & kGfxClearDepth)
    {
        // After a depth clear GL has depth writes on and the test off. Recording a real state
        // object for this, not null, lets SetDepthState work out the right calls from there.
        GfxDepthState writeOnly;
        writeOnly.depthWrite = 1;
        writeOnly.depthFunc = kFuncDisabled;
        m_CurrentDepth = static_cast<const GLES2DepthState*>(CreateDepthState(writeOnly));
    }
    if (clearFlags & kGfxClearStencil)
    {
        // With no current state and a reference of -1, the next real stencil state is sent in
        // full.
        m_CurrentStencil = nullptr;
        m_StencilRef = -1;
    }
    ClearGLESBuffers(clearFlags, color, depth, stencil, m_ColorMask);
}

void GfxDeviceGLES20::SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4], const float emissive[4], float shininess)
{
    // Only the diffuse colour keeps its own alpha; the other three are stored with alpha 1.
    m_MatAmbient = Vector4f(ambient[0], ambient[1], ambient[2], 1.0f);
    m_MatDiffuse = Vector4f(diffuse[0], diffuse[1], diffuse[2], diffuse[3]);
    m_MatSpecular = Vector4f(specular[0], specular[1], specular[2], 1.0f);
    m_MatEmissive = Vector4f(emissive[0], emissive[1], emissive[2], 1.0f);
    // The engine's 0 to 1 range becomes 0 to 128: 0.5 gives 64, 2 is first cut to 1 and gives 128,
    // and a negative value gives 0.
    float s = std::min(shininess, 1.0f);
    m_Shininess = s < 0.0f ? 0.0f : s * 128.0f;
}

void GfxDeviceGLES20::SetColor(const float color[4])
{
    // The colour is kept for the device and also becomes the current colour of immediate drawing,
    // so both paths agree.
    m_ColorValue = Vector4f(color[0], color[1], color[2], color[3]);
    ImmediateColor(color[0], color[1], color[2], color[3]);
}

// ---- Lights and fog ----

void GfxDeviceGLES20::SetAmbient(const float ambient[4])
{
    m_Ambient = Vector4f(ambient[0], ambient[1], ambient[2], ambient[3]);
    // Shaders read the ambient colour from the built-in values, so both copies must change
    // together.
    m_BuiltinParamValues.vectors[kShaderVecLightModelAmbient] = m_Ambient;
}

void GfxDeviceGLES20::EnableFog(const GfxFogParams& fog)
{
    // Fog makes no GL calls here; the values are only stored.
    m_FogMode = fog.mode;
    m_FogColor = Vector4f(fog.color.r, fog.color.g, fog.color.b, fog.color.a);
    m_FogStart = fog.start;
    m_FogEnd = fog.end;
    m_FogDensity = fog.density;
}

void GfxDeviceGLES20::DisableFog()
{
    // A mode of -1, left by InvalidateState, also enters here and becomes a definite "off".
    if (m_FogMode != 0)
    {
        m_FogMode = 0;
        m_FogDensity = 0.0f;
    }
}

// ---- Textures ----

TextureCombiners* GfxDeviceGLES20::CreateTextureCombiners(int count, const void* stages, const Tintforge::PropertySheet*)
{
    // Room is kept for other vertex attributes besides the texture coordinates: with 8 attributes,
    // 4 stages pass (7 is below 8) and 5 are refused. The caller gets null for a refused or
    // negative count.
    if (count + 3 >= GetGLESCaps().maxVertexAttribs || count < 0)
        return nullptr;
    GLES2Combiners* combiners = new GLES2Combiners();
    combiners->stageCount = count;
    // The engine hands the shader's stage records, as to every device; keep a copy in this device's form.
    const Tintforge::PassTextureStage* source = static_cast<const Tintforge::PassTextureStage*>(stages);
    // The stages get their default values here, which they keep when no source records were given.
    combiners->stages.resize(size_t(count));
    for (int i = 0; source != nullptr && i < count; i++)
        Tintforge::CopyCombinerStage(source[i], combiners->stages[size_t(i)]);
    return reinterpret_cast<TextureCombiners*>(combiners);
}

void GfxDeviceGLES20::DeleteTextureCombiners(TextureCombiners*& combiners)
{
    // The cast back to the real type is needed for the stage vector to be freed. The caller's
    // pointer is nulled so that it cannot be used again.
    delete reinterpret_cast<GLES2Combiners*>(combiners);
    combiners = nullptr;
}

// Looks up the textures and colours in the property sheet, then passes plain values to
// SetTextureCombinersThreadable, which needs no sheet.
void GfxDeviceGLES20::SetTextureCombiners(TextureCombiners* combiners, const Tintforge::PropertySheet* sheet)
{
    GLES2Combiners* record = reinterpret_cast<GLES2Combiners*>(combiners);
    if (record == nullptr)
        return;
    const ShaderPropertyHooks& hooks = GetShaderPropertyHooks();
    const int n = std::min(record->stageCount, GetGraphicsCaps().maxTexUnits);
    // Bindings cover only the stages that fit the texture units, while colours are worked out for
    // all stages.
    std::vector<TextureBinding> bindings(size_t(std::max(n, 0)));
    std::vector<Vector4f> colors(record->stages.size());
    for (int i = 0; i < n; i++)
    {
        // When the texture is not found or a hook is missing, the stage keeps its default binding.
        int source = kPropertySourceNotFound;
        Tintforge::TexEnv* env = hooks.findTexEnv != nullptr ? hooks.findTexEnv(sheet, record->stages[i].texturePropertyID, kTexDimensionAny, source)
                                                             : nullptr;
        if (env != nullptr && hooks.prepareTexEnvData != nullptr)
            hooks.prepareTexEnvData(env, record->stages[i].texturePropertyID, kTexDimensionAny, sheet, bindings[size_t(i)]);
    }
    for (size_t i = 0; i < record->stages.size(); i++)
    {
        const Tintforge::CombinerStageDesc& stage = record->stages[i];
        // A vector property found in the sheet gives the whole colour and ends the work for this
        // stage; otherwise the colour is built component by component.
        int source = kPropertySourceNotFound;
        const Vector4f* vector = stage.constantColorPropertyID != -1 && hooks.findVector != nullptr
                                     ? hooks.findVector(sheet, stage.constantColorPropertyID, source)
                                     : nullptr;
        if (vector != nullptr)
        {
            colors[i] = *vector;
            continue;
        }
        float c[4];
        for (int k = 0; k < 4; k++)
        {
            // Each component starts at the stage's constant and is replaced only if its own float
            // property exists. With a property for the third component alone, the other three keep
            // their constants.
            c[k] = stage.constantColor[k];
            const float* value = stage.constantColorFloatIDs[k] != -1 && hooks.findFloat != nullptr
                                     ? hooks.findFloat(sheet, stage.constantColorFloatIDs[k], source)
                                     : nullptr;
            if (value != nullptr)
                c[k] = *value;
        }
        colors[i] = Vector4f(c[0], c[1], c[2], c[3]);
    }
    // The arrays are local and end with this call, so the receiver has to finish with them before
    // it returns.
    SetTextureCombinersThreadable(combiners, bindings.data(), colors.data());
}

void GfxDeviceGLES20::SetTextureCombinersThreadable(TextureCombiners* combiners, const TextureBinding* bindings, const Vector4f* texColors)
{
    GLES2Combiners* record = reinterpret_cast<GLES2Combiners*>(combiners);
    if (record == nullptr)
        return;
    // The hardware limit and the size of the device's own unit table both apply; the smaller one
    // bounds every index below.
    const int unitCount = std::min(GetGraphicsCaps().maxTexUnits, int(kGLES2MaxTextureUnits));
    const int n = std::min(record->stageCount, unitCount);
    m_FF.boundUnitCount = n;
    m_FixedFunctionTextureNameCount = std::min(n, int(kMaxFixedFunctionTextureNames));
    for (int i = 0; i < m_FixedFunctionTextureNameCount; i++)
        m_FixedFunctionTextureNames[i] = record->stages[size_t(i)].texturePropertyID;
    for (int i = 0; i < n && bindings != nullptr && texColors != nullptr; i++)
    {
        // Stage, texture unit and table slot share one index. The binding is applied before the
        // combiners are stored, and the finished unit is then copied to m_FF.
        ApplyTextureBinding(*this, i, i, bindings[i]);
        m_TexEnvColors[i] = texColors[i];
        m_Units[i].colorCombiner = record->stages[size_t(i)].colorCombiner;
        m_Units[i].alphaCombiner = record->stages[size_t(i)].alphaCombiner;
        if (i < kFixedFunctionStateUnits)
            m_FF.texUnits[i] = m_Units[i];
    }
    for (int i = n; i < unitCount; i++)
    {
        // Units past the last stage no longer take part in texture generation. With 2 stages, bits
        // 2 and up are cleared as far as unitCount, and bits 0 and 1 stay.
        m_TexGenPositionMask &= ~(1u << i);
        m_TexGenNormalMask &= ~(1u << i);
    }
    // Combiners replace a shader program, so a program set earlier must not stay current along
    // with them.
    m_CurrentProgram = nullptr;
    m_CurrentParams = nullptr;
    if (m_ActiveUnit != 0)
    {
        gGL.ActiveTexture(GL_TEXTURE0);
        m_ActiveUnit = 0;
    }
}

void GfxDeviceGLES20::SetTexture(int, int unit, int, TextureID texture, int dimension, float)
{
    // Units beyond what the table holds are refused.
    if (unit < 0 || unit >= kGLES2MaxTextureUnits)
        return;
    // The engine's texture id is turned into a GL name before the comparison, because the unit
    // records hold GL names.
    const GLuint name = GLuint(TextureIdMap::Query(texture.m_ID));
    // The unit is selected even if the bind below turns out to be unnecessary; SetTextureParams
    // counts on it being active afterwards.
    if (unit != m_ActiveUnit)
    {
        gGL.ActiveTexture(GL_TEXTURE0 + unit);
        m_ActiveUnit = unit;
    }
    TextureUnitState& record = m_Units[unit];
    // The recorded name is trusted only for units within boundUnitCount; beyond that it may be
    // left over from earlier use, so the texture is bound again.
    if (unit < m_FF.boundUnitCount && record.textureName == int(name))
        return;
    if (dimension == kTexDimensionCube)
        gGL.BindTexture(GL_TEXTURE_CUBE_MAP, name);
    else if (dimension == kTexDimension2D)
        gGL.BindTexture(GL_TEXTURE_2D, name);
    // The count covers all units up to the highest one set: setting unit 3 raises a count of 1 to
    // 4, and it is never lowered here.
    m_FF.boundUnitCount = std::max(m_FF.boundUnitCount, unit + 1);
    record.textureName = int(name);
    record.dimension = dimension;
    if (record.texGen == -1)
        record.texGen = 0;
    // Each mask holds one bit per unit and must mirror the unit's record, so the bit is cleared as
    // well as set.
    if (record.texGenUsesPosition)
        m_TexGenPositionMask |= 1u << unit;
    else
        m_TexGenPositionMask &= ~(1u << unit);
    if (record.texGenUsesNormal)
        m_TexGenNormalMask |= 1u << unit;
    else
        m_TexGenNormalMask &= ~(1u << unit);
    // m_FF has room for fewer units than the device table may have, hence the check before
    // copying.
    if (unit < kFixedFunctionStateUnits)
        m_FF.texUnits[unit] = record;
}

void GfxDeviceGLES20::SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel, bool hasMipMap, bool)
{
    // The texture needs a GL name before SetTexture looks it up.
    EnsureGLESTextureName(texture);
    SetTexture(0, 0, 0, texture, dimension, INFINITY);
    const GLenum target = dimension == kTexDimensionCube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
    // The sampling calls act on whatever is bound to the active unit, so the texture has to be on
    // unit 0 first. Afterwards texture id 0 replaces it there.
    SetGLESTextureSampling(target, filter, wrap, anisoLevel, hasMipMap);
    SetTexture(0, 0, 0, TextureID(0), kTexDimension2D, 0.0f);
}

void GfxDeviceGLES20::SetTextureTransform(int unit, int dimension, int texGen, bool identity, const float matrix[16])
{
    if (unit < 0 || unit >= kGLES2MaxTextureUnits)
        return;
    TextureUnitState& record = m_Units[unit];
    ApplyTextureTransform(record, unit, dimension, texGen, identity, matrix);
    // The copy keeps the fixed-function record in step with the unit; without it m_FF would go on
    // with the old transform.
    if (unit < kFixedFunctionStateUnits)
        m_FF.texUnits[unit] = record;
}

// ---- Programs ----

GpuProgram* GfxDeviceGLES20::CreateGpuProgram(const char* source, CreateGpuProgramOutput& output)
{
    // Only "!!GLES" texts are this device's; the prefix is gone when the factory runs.
    return CreateGpuProgramForRenderer(source, m_Renderer, output, [](const char* text, CreateGpuProgramOutput& out) -> GpuProgram* {
        // The lambda captures nothing, so it finds the device through the global pointer. Without
        // a device no program is made and the result is null.
        GfxDeviceGLES20* device = GetGfxDeviceGLES20();
        return device != nullptr ? new GlslProgram(text, out, device->GetProgramContext()) : nullptr;
    });
}

void GfxDeviceGLES20::SetShadersThreadable(const ChannelAssigns* channels, GpuProgram* const programs[kShaderProgramStageCount],
                                           const GpuProgramParameters* const params[kShaderProgramStageCount],
                                           const uint8_t* const paramsBuffer[kShaderProgramStageCount])
{
    (void)channels;
    // Only the vertex slot is read. The cast gives null for a program of another kind, which then
    // counts as no program.
    GlslProgram* program = programs[kShaderVertex] != nullptr ? dynamic_cast<GlslProgram*>(programs[kShaderVertex]) : nullptr;
    m_CurrentProgram = program;
    m_CurrentParams = program != nullptr ? params[kShaderVertex] : nullptr;
    m_ParamBytes.resize(0);
    if (program != nullptr && m_CurrentParams != nullptr && paramsBuffer[kShaderVertex] != nullptr)
    {
        // The parameter bytes are copied, so the caller's buffer may be reused once this returns.
        // The size comes from the parameter description, and the buffer must hold at least that
        // many bytes.
        const size_t size = m_CurrentParams->GetValuesSize();
        m_ParamBytes.resize(size);
        std::memcpy(m_ParamBytes.data(), paramsBuffer[kShaderVertex], size);
    }
}

// ---- Buffers ----

VBO* GfxDeviceGLES20::CreateVBO()
{
    VBO* vbo = new GLES2VBO();
    // Registration is what lets ReleaseVBOs reach this buffer when the context is lost.
    RegisterVBO(*this, *vbo);
    return vbo;
}

void GfxDeviceGLES20::DropDynamicVBO()
{
    delete m_DynamicVBO;
    m_DynamicVBO = nullptr;
}

DynamicVBO& GfxDeviceGLES20::GetDynamicVBO()
{
    // Made on first use, and again after DropDynamicVBO, so references from before a drop must not
    // be kept.
    if (m_DynamicVBO == nullptr)
        m_DynamicVBO = new DynamicGLES2VBO(*this);
    return *m_DynamicVBO;
}

// ---- Frames and context ----

void GfxDeviceGLES20::BeginFrame()
{
    m_InsideFrame = true;
    // The frame starts on the screen, cleared when it is first used.
    m_BackColor->clearPending = true;
    m_BackDepth->clearPending = true;
    if (m_CurrentSet != BackBufferSet())
    {
        // The blend state is forgotten because its colour mask depends on the target: one set for
        // a depth target wrote no colour, and the screen needs it applied again.
        m_CurrentSet = BackBufferSet();
        m_CurrentBlend = nullptr;
    }
    m_TargetsApplied = false;
}

void GfxDeviceGLES20::EndFrame()
{
    // The screen's depth and stencil are not needed past the frame: tiled GPUs need not store them.
    if (m_AppliedSet.depth != nullptr && m_AppliedSet.depth == m_BackDepth && GLES2HasDiscardFramebuffer())
    {
        // Discarding applies only if the screen's own depth surface was the one last applied; a
        // render texture's depth may still be read later. The extension must be there as well.
        m_BackDepth->discardPending = true;
        FlushPending(true);
    }
    m_FinishedThisFrame = false;
    m_InsideFrame = false;
}

void GfxDeviceGLES20::PresentToScreen()
{
    const GLESHostHooks& hooks = GetGLESHostHooks();
    if (hooks.present != nullptr)
        hooks.present();
}

void GfxDeviceGLES20::RecreateContextObjects()
{
    // Every buffer forgets its names and reports itself lost; its owner uploads again.
    ReleaseVBOs(*this);
    // The name is dropped without a delete, since it belonged to the lost context and could now
    // name another buffer. Zeroing it also keeps InvalidateState from deleting it.
    UnregisterGLES2Buffer(m_QuadIndexBuffer);
    m_QuadIndexBuffer = 0;
    if (m_DynamicVBO != nullptr)
        m_DynamicVBO->Recreate();
    ReloadDeviceResources(kReloadRenderTextures | kReloadShaders | kReloadTextures);
    // The old context's programs and shaders are gone with it.
    GetFixedFunctionProgramCache(2).Clear();
    // No program has this number, so a program of the old context cannot pass for the one in use.
    m_ProgramContext.currentProgram = uint32_t(-1);
    // Framebuffers of the old context are gone; the host's own one is registered again.
    for (auto it = m_Framebuffers.begin(); it != m_Framebuffers.end();)
        it = it->second.owned ? m_Framebuffers.erase(it) : std::next(it);
    // The owned framebuffers were only erased from the map, without GL deletes, because their
    // names mean nothing in the new context.
    m_BoundFramebuffer = 0xFFFFFFFFu;
    m_TargetsApplied = false;
    // This comes last because it calls GL and applies the targets, which needs the old names gone.
    InvalidateState();
}

int GfxDeviceGLES20::GetDefaultRTFormat() const
{
    const RenderSurfaceGLES20* color = m_CurrentSet.colors[0];
    const int format = color != nullptr ? color->format : kRTFormatARGB32;
    // The range is checked before the format indexes the support table. A format that is out of
    // range or unsupported falls back to ARGB32, which the capability set-up marks as supported.
    return format >= 0 && format < 21 && GetGraphicsCaps().supportsRenderTextureFormat[format] ? format : kRTFormatARGB32;
}

int GfxDeviceGLES20::GetDefaultHDRRTFormat() const
{
    // Half-float is preferred for its wider range; without it, HDR targets use the ordinary
    // default format.
    return GetGraphicsCaps().supportsRenderTextureFormat[kRTFormatARGBHalf] ? int(kRTFormatARGBHalf) : GetDefaultRTFormat();
}
