#pragma once
// The OpenGL ES 3.0 device. Runs on the main thread with the host's GL context current and
// keeps a cache of GL state so that every setter reaches GL only on a change (-1, or 255 for
// bytes, marks a cached value unknown; InvalidateState makes everything unknown). Buffers come
// from the pool of DataBufferGLES30.h, render targets from the framebuffer cache of
// RenderSurfaceGLES30.h, fixed-function programs from the shared GL layer's caches.
#include <cstdint>
#include <map>
#include <vector>
#include "Runtime/GfxDevice/FixedFunctionKey.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GLSLUniforms.h"

class DataBufferGLES30;
class DynamicGLES3VBO;
class FramebufferCacheGLES30;
struct FramebufferGLES30;
class RenderSurfaceGLES30;

enum
{
    kGLES3TextureUnits = kGLESMaxTextureUnits,
    kGLES3MaxAttributes = 11,
    kGLES3MaxLights = kGLESMaxLights,
};

// Vertex-attribute setup of one draw (attribute slots: 0 position, 1 colour, 2 normal, 3-10
// texture coordinates 0-7). Type codes: 0 float, 1 half float, 2 unsigned byte, 3 byte.
struct VertexAttributeSetupGLES3
{
    uint32_t enabledMask = 0;
    uint32_t buffers[kGLES3MaxAttributes] = {};
    struct Attribute
    {
        uint64_t pointer = 0;
        uint8_t type = 0;
        uint8_t components = 0;
        uint16_t stride = 0;
    } attributes[kGLES3MaxAttributes];
};

struct DeviceDepthStateGLES3 : DeviceDepthState
{
    uint32_t glFunc = 0;
};
struct DeviceStencilStateGLES3 : DeviceStencilState
{
    uint32_t glFuncFront, glFailFront, glZFailFront, glPassFront;
    uint32_t glFuncBack, glFailBack, glZFailBack, glPassBack;
};

// Limits and flags of this API that only the OpenGL ES 3.0 device reads (texture upload and
// transform-feedback skinning); filled when the device is built. Tests replace values to force
// a path.
struct GLES3DeviceCaps
{
    int maxVertexUniformComponents = 0;
    int maxUniformBlockSize = 0;
    bool mapStreamedBuffers = true;
    bool transformFeedbackSkinning = false;
    bool emulator = false;
    bool notAdreno = true;
};
GLES3DeviceCaps& GetGLES3DeviceCaps();

class GfxDeviceGLES30 : public GfxDeviceGLES
{
public:
    GfxDeviceGLES30();
    ~GfxDeviceGLES30() override;

    void InvalidateState() override;
    void AcquireThreadOwnership() override {}
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;

    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state, float alphaRef) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;

    void SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4], const float emissive[4], float shininess) override;
    void SetColor(const float color[4]) override;
    TextureCombiners* CreateTextureCombiners(int count, const void* stages, const Tintforge::PropertySheet* sheet) override;
    void DeleteTextureCombiners(TextureCombiners*& combiners) override;
    void SetTextureCombiners(TextureCombiners* combiners, const Tintforge::PropertySheet* sheet) override;
    void SetTexture(int stage, int unit, int samplerUnit, TextureID texture, int dimension, float bias) override;
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel, bool hasMipMap, bool flag) override;
    void SetTextureTransform(int unit, int dimension, int texGen, bool identity, const float matrix[16]) override;

    void AddConstantBuffer(int id, int size) override { m_ConstantBuffers.Add(id, size); }

    void SetAmbient(const float ambient[4]) override;
    void EnableFog(const GfxFogParams& fog) override;
    void DisableFog() override;

    VBO* CreateVBO() override;
    DynamicVBO& GetDynamicVBO() override;

    GPUSkinningInfo* CreateGPUSkinningInfo() override;
    void DeleteGPUSkinningInfo(GPUSkinningInfo* info) override;
    void SkinOnGPU(GPUSkinningInfo* info, bool lastThisFrame) override;
    void UpdateSkinSourceData(GPUSkinningInfo* info, const void* vertData, const void* skinData, bool dirty) override;
    void UpdateSkinBonePoses(GPUSkinningInfo* info, int boneCount, const Matrix4x4f* poses) override;

    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth, int dimension, int format,
                                                 uint32_t flags) override;
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int dimension, int depthFormat,
                                                 uint32_t flags) override;
    void DestroyRenderSurface(RenderSurfaceHandle& handle) override;
    void SetRenderTargets(int count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int mipLevel, int face) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void DiscardContents(RenderSurfaceHandle& handle) override;
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override;

    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height, int format, int mipCount,
                         uint32_t uploadFlags, int skipMipLevels, int colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width, int height, int format,
                                int colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, int format, int mipCount,
                           uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount,
                         uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;

    void BeginFrame() override;
    void EndFrame() override;
    void PresentToScreen() override;

    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height) override;

    void BeforeDrawCall(bool immediateMode) override;
    void RecreateContextObjects() override;
    // Whether the frame-start clear still waits for the back buffer's first use.
    bool IsFrameClearPending() const { return m_FrameClearPending; }

    void SetTextureCombinersThreadable(TextureCombiners* combiners, const TextureBinding* bindings, const Vector4f* texColors) override;
    void SetShadersThreadable(const ChannelAssigns* channels, GpuProgram* const programs[kShaderProgramStageCount],
                              const GpuProgramParameters* const params[kShaderProgramStageCount],
                              const uint8_t* const paramsBuffer[kShaderProgramStageCount]) override;
    GpuProgram* CreateGpuProgram(const char* source, CreateGpuProgramOutput& output) override;

    // Small operations the surfaces and buffers use.
    void SetActiveTextureUnitGLES3(int unit);
    void UseProgramGLES3(uint32_t program);
    // Something bound another texture on the unit behind the cache's back.
    void ForgetTextureUnitGLES3(int unit);
    void SetBackBufferTargetGLES3(FramebufferGLES30* framebuffer, RenderSurfaceHandle color, RenderSurfaceHandle depth);
    FramebufferCacheGLES30& GetFramebufferCache();
    // Before a surface is destroyed: switch away from a target holding it, forget its framebuffers.
    void ForgetSurfaceGLES3(RenderSurfaceGLES30* surface);
    // A cached framebuffer record is being freed: the device lets go of it.
    void ForgetFramebufferGLES3(const FramebufferGLES30* record)
    {
        if (m_CurrentTarget == record)
            m_CurrentTarget = nullptr;
        if (m_BackBufferTarget == record)
        {
            // Its waiting frame-start clear goes with it.
            m_BackBufferTarget = nullptr;
            m_FrameClearPending = false;
        }
    }
    void BindVertexAttributes(const VertexAttributeSetupGLES3& setup);
    void SetVertexColorsPresent(bool present) { m_FF.hasVertexColors = present; }
    // Whether the draw about to happen may run (false: its fixed-function program failed).
    bool IsDrawUsable() const { return m_DrawUsable; }
    // Streamed vertex data goes through mapped buffers (the capability of this API).
    bool UsesMappedStreams() const;
    bool IsDynamicMappingOff() const { return false; }

    FramebufferGLES30* GetCurrentTarget() const { return m_CurrentTarget; }
    FramebufferGLES30* GetBackBufferTarget() const { return m_BackBufferTarget; }
    const TextureUnitState& GetTextureUnit(int unit) const { return m_Units[unit]; }
    int GetBoundUnitCount() const { return m_FF.boundUnitCount; }
    int GetTextureUnitCount() const { return m_TextureUnitCount; }
    int GetMaxVertexAttributes() const { return m_MaxAttributes; }
    const Vector4f& GetFogParamsForTests() const { return m_BuiltinParamValues.vectors[kShaderVecFFFogParams]; }

protected:
    void DrawImmediateBatch(int primitives) override;

private:
    [[gnu::noinline]] void ApplyBlendState(const DeviceBlendState* state, float alphaRef);
    void BindTarget(FramebufferGLES30* target);
    // The frame-start clear, when it still waits: made now, on the back buffer.
    void FlushFrameClear()
    {
        if (m_FrameClearPending)
            ClearWholeBackBuffer();
    }
    void ClearWholeBackBuffer();
    // Opens the write masks and forgets the states a clear of every buffer overrides.
    void PrepareWholeClear();
    // Whether a clear now would reach every pixel of the back buffer.
    bool ClearCoversBackBuffer() const;
    bool CurrentTargetHasColor() const;
    RenderSurfaceGLES30* FirstColorAttachment(int* slot) const;
    void UploadBuiltinMatrices(const GpuProgramParameters& layout);
    void UploadBuiltinMatrix(const GpuProgramParameters& layout, const BuiltinShaderParamIndex& entry, const float* values, int floats);
    void ApplyPendingValues(const GpuProgramParameters& layout);
    void ClearFixedFunctionCaches();
    void EnsureImmediateQuadIndices();

    // Matrices.

    // Fixed function.
    int m_TextureUnitCount = 8;
    int m_MaxAttributes = kGLES3MaxAttributes;

    // Programs.
    std::vector<uint8_t> m_ParamBytes;
    ConstantBufferSet m_ConstantBuffers;
    bool m_DrawUsable = true;

    // Cached GL state.
    int m_ActiveUnit = -1;
    float m_AlphaRef = -1.0f;
    uint8_t m_AlphaFunc = 255;
    int m_BlendEnabled = -1;
    int m_BlendFactors[4] = {-1, -1, -1, -1};
    int m_BlendEquations[2] = {-1, -1};
    int m_CullMode = -1;
    float m_PolygonOffset[2] = {-1000.0f, -1000.0f};
    int m_ColorMask = -1;
    float m_CurrentColor[4] = {-1, -1, -1, -1};
    const DeviceBlendState* m_CurrentBlend = nullptr;
    const DeviceDepthState* m_CurrentDepth = nullptr;
    const DeviceStencilState* m_CurrentStencil = nullptr;
    const DeviceRasterState* m_CurrentRaster = nullptr;
    int m_StencilRef = -1;
    uint32_t m_EnabledAttributes = 0;
    GfxFogParams m_Fog;
    float m_Material[5][4];
    float m_Shininess = -1.0f;

    std::map<GfxBlendState, DeviceBlendState> m_BlendStates;
    std::map<GfxDepthState, DeviceDepthStateGLES3> m_DepthStates;
    std::map<GfxStencilState, DeviceStencilStateGLES3> m_StencilStates;
    std::map<GfxRasterState, DeviceRasterState> m_RasterStates;

    // Buffers and targets.
    DynamicGLES3VBO* m_DynamicVBO = nullptr;
    FramebufferCacheGLES30* m_FramebufferCache = nullptr;
    FramebufferGLES30* m_CurrentTarget = nullptr;
    FramebufferGLES30* m_BackBufferTarget = nullptr;
    // The frame-start clear is made at the back buffer's first use: a clear of the whole
    // buffer there (a camera's) takes it in, so the frame is filled once instead of twice.
    bool m_FrameClearPending = false;
    RenderSurfaceGLES30* m_BackBufferColorPlaceholder = nullptr;
    RenderSurfaceGLES30* m_BackBufferDepthPlaceholder = nullptr;

    // Immediate mode.
    DataBufferGLES30* m_ImmediateQuadIndices = nullptr;
};

// The OpenGL ES 3.0 device that executes commands, null when another (or none) does.
GfxDeviceGLES30* GetGfxDeviceGLES30();
FramebufferCacheGLES30& GetFramebufferCacheGLES3();
// Makes the device (the host's main display must be ready to prepare); null when GL fails.
GfxDevice* CreateGfxDeviceGLES30();
