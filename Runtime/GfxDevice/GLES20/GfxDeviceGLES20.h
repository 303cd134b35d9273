#pragma once
// The OpenGL ES 2.0 device: issues GL calls straight into the host's current context on the
// main thread. Every GL state it sets is cached, so a setter whose value GL already holds
// makes no call; "unknown" cache values force the next setter through.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>
#include "Runtime/GfxDevice/FixedFunctionKey.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"

struct GLES2BlendState : DeviceBlendState
{
    uint32_t srcRGB, dstRGB, srcAlpha, dstAlpha; // GL factors
    uint32_t opRGB, opAlpha;                     // GL equations
    bool enabled;
};
struct GLES2DepthState : DeviceDepthState
{
    uint32_t glFunc;
};
struct GLES2StencilState : DeviceStencilState
{
    uint32_t funcFront, failFront, zFailFront, passFront;
    uint32_t funcBack, failBack, zFailBack, passBack;
};
struct GLES2RasterState : DeviceRasterState
{
};

// A colour or depth target. Framebuffers are not owned by surfaces: the device makes one per
// distinct set of attached surfaces and keeps it.
struct RenderSurfaceGLES20 : RenderSurfaceBase
{
    uint32_t flags = 0;
    int format = 0;      // RenderTextureFormat of a colour surface, depth format of a depth one
    int dimension = kTexDimension2D;
    uint32_t renderbuffer = 0; // GL renderbuffer when no texture backs the surface
    bool ownsRenderbuffer = true;
    bool packedStencil = false;  // depth storage with stencil
    bool discardPending = false; // contents may be dropped when the surface is next unbound
    bool clearPending = false;   // cleared when next bound
};

enum
{
    kGLES2MaxColorTargets = 4,
};

// The surfaces one framebuffer is made of. Compared field by field (surfaces by address):
// colours 0-3, depth, count, mip level, face.
struct RenderTargetSetGLES20
{
    RenderSurfaceGLES20* colors[kGLES2MaxColorTargets] = {nullptr, nullptr, nullptr, nullptr};
    RenderSurfaceGLES20* depth = nullptr;
    int count = 1;     // 1..4
    int mipLevel = 0;
    int face = -1;     // cube face, -1 none
    bool operator==(const RenderTargetSetGLES20& o) const;
    bool operator!=(const RenderTargetSetGLES20& o) const { return !(*this == o); }
    bool operator<(const RenderTargetSetGLES20& o) const;
    // The surface is the depth or one of the first `count` colours.
    bool Holds(const RenderSurfaceGLES20* surface) const;
};

enum
{
    kGLES2MaxTextureUnits = kGLESMaxTextureUnits,
    kGLES2QuadIndexArrayQuads = 2048,
    kGLES2QuadIndexBufferQuads = 1024,
};

class DynamicGLES2VBO;

class GfxDeviceGLES20 : public GfxDeviceGLES
{
public:
    GfxDeviceGLES20();
    ~GfxDeviceGLES20() override;

    void InvalidateState() override;
    void AcquireThreadOwnership() override;
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    // The unchanged case returns before anything else; the rest is out of line.
    void SetBlendState(const DeviceBlendState* state, float alphaRef) override
    {
        if (state == m_CurrentBlend && alphaRef == m_AlphaRef)
            return;
        ApplyBlendState(state, alphaRef);
    }
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4], const float emissive[4], float shininess) override;
    void SetColor(const float color[4]) override;
    TextureCombiners* CreateTextureCombiners(int count, const void* stages, const Tintforge::PropertySheet* sheet) override;
    void DeleteTextureCombiners(TextureCombiners*& combiners) override;
    void SetTextureCombiners(TextureCombiners* combiners, const Tintforge::PropertySheet* sheet) override;
    void SetTextureCombinersThreadable(TextureCombiners* combiners, const TextureBinding* bindings, const Vector4f* texColors) override;
    void SetTexture(int stage, int unit, int samplerUnit, TextureID texture, int dimension, float bias) override;
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel, bool hasMipMap, bool flag) override;
    void SetTextureTransform(int unit, int dimension, int texGen, bool identity, const float matrix[16]) override;
    void SetShadersThreadable(const ChannelAssigns* channels, GpuProgram* const programs[kShaderProgramStageCount],
                              const GpuProgramParameters* const params[kShaderProgramStageCount],
                              const uint8_t* const paramsBuffer[kShaderProgramStageCount]) override;
    GpuProgram* CreateGpuProgram(const char* source, CreateGpuProgramOutput& output) override;

    void SetAmbient(const float ambient[4]) override;
    void EnableFog(const GfxFogParams& fog) override;
    void DisableFog() override;

    VBO* CreateVBO() override;
    DynamicVBO& GetDynamicVBO() override;
    // The streaming buffer goes; the next request builds it with the buffer capabilities
    // then in force.
    void DropDynamicVBO();

    GPUSkinningInfo* CreateGPUSkinningInfo() override { return nullptr; }
    void DeleteGPUSkinningInfo(GPUSkinningInfo*) override {}
    void SkinOnGPU(GPUSkinningInfo*, bool) override {}
    void UpdateSkinSourceData(GPUSkinningInfo*, const void*, const void*, bool) override {}
    void UpdateSkinBonePoses(GPUSkinningInfo*, int, const Matrix4x4f*) override {}

    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth, int dimension, int format,
                                                 uint32_t flags) override;
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int dimension, int depthFormat,
                                                 uint32_t flags) override;
    void DestroyRenderSurface(RenderSurfaceHandle& handle) override;
    void SetRenderTargets(int count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int mipLevel, int face) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void DiscardContents(RenderSurfaceHandle& handle) override;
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
    int GetDefaultRTFormat() const override;
    int GetDefaultHDRRTFormat() const override;

    // The draw paths' shared steps.
    void DisableAllAttributes();
    void BindAttributes(const ChannelAssigns& channels, const uintptr_t pointers[kShaderChannelCount], const int strides[kShaderChannelCount],
                        const int counts[kShaderChannelCount], const uint32_t types[kShaderChannelCount], uint32_t missingChannels);
    void SetVertexColorFlag(bool on) { m_FF.hasVertexColors = on; }
    // Pending render targets reach GL (framebuffer, viewport, scissor).
    void ApplyRenderTargets();

    // The host's display: its records are copied over the back-buffer surfaces (which rendering
    // code keeps handles to), and its framebuffer becomes the back buffer's.
    RenderSurfaceGLES20* GetBackBufferColor() const { return m_BackColor; }
    RenderSurfaceGLES20* GetBackBufferDepth() const { return m_BackDepth; }
    void SetBackBufferSurfaces(const RenderSurfaceGLES20* color, const RenderSurfaceGLES20* depth);
    void BindBackBuffer(const RenderSurfaceGLES20* color, const RenderSurfaceGLES20* depth);
    // The surface stops being used (the host takes its display buffers back): no cached
    // framebuffer or target set refers to it afterwards.
    void DetachSurface(RenderSurfaceGLES20* surface);
    void RegisterFramebuffer(RenderSurfaceGLES20* color, RenderSurfaceGLES20* depth, uint32_t framebuffer, bool owned);

    // What tests and benchmarks look at.
    const FixedFunctionState& GetFixedFunctionState() const { return m_FF; }
    uint32_t GetQuadIndexBuffer() const { return m_QuadIndexBuffer; }
    size_t GetFramebufferCacheSize() const { return m_Framebuffers.size(); }
    uint32_t GetCurrentFramebuffer() const { return m_BoundFramebuffer; }
    const RenderTargetSetGLES20& GetCurrentTargetSet() const { return m_CurrentSet; }

protected:
    bool ViewportReachesGL() const override { return m_TargetsApplied; }
    void DrawImmediateBatch(int primitives) override;

private:
    struct FramebufferEntry
    {
        uint32_t name;
        bool owned;
    };

    // glFinish once a frame before writing a texture GL already holds, where the GPU needs it.
    void FinishBeforeReupload(TextureID texture);
    void ApplyBlendState(const DeviceBlendState* state, float alphaRef);
    bool TargetHoldsColor() const;
    // The framebuffer of a set, made (and left bound) on first use.
    uint32_t FramebufferFor(const RenderTargetSetGLES20& set);
    RenderTargetSetGLES20 BackBufferSet() const;
    void BindFramebuffer(uint32_t framebuffer);
    void CaptureDefaultFramebuffer();
    // Resolves the multisampled framebuffer `source` into the destination's framebuffer.
    void ResolveMultisampled(uint32_t source, RenderSurfaceGLES20* destination);
    // A single-sampled copy of a multisampled current colour target, bound; null when the
    // target needs none. DestroyResolvedCopy binds `previous` again and frees the copy.
    RenderSurfaceGLES20* MakeResolvedCopy();
    void DestroyResolvedCopy(RenderSurfaceGLES20* copy, uint32_t previous);
    void DiscardBuffers(bool color, bool depth);
    void DestroySurfaceObjects(RenderSurfaceGLES20* surface);
    // The pending per-draw material values, for the current GLSL program.
    void ApplyPendingValues(const GpuProgramParameters& params, UniformValueCache& cache);
    void UploadBuiltinMatrices(const BuiltinShaderParamIndices& indices, GlslProgram* program);
    void ForgetSurface(RenderSurfaceGLES20* surface);
    // Takes the discard (or clear) requests of the applied surfaces and carries them out.
    void FlushPending(bool discard);
    bool ReadPixelsOf(int left, int bottom, int width, int height, uint8_t* rgba32);

    // Transforms.

    // Fixed-function state.
    Vector4f m_TexEnvColors[kGLES2MaxTextureUnits];
    float m_AlphaRef = -1.0f;
    int m_AlphaFunc = 255;
    Vector4f m_MatDiffuse, m_MatAmbient, m_MatSpecular, m_MatEmissive, m_Ambient;
    float m_Shininess = -1.0f;
    Vector4f m_ColorValue;
    int m_FogMode = -1;
    Vector4f m_FogColor;
    float m_FogStart = -1.0f, m_FogEnd = -1.0f, m_FogDensity = -1.0f;
    float m_InverseScaleCache = 1.0f;

    // GLSL program of the draw.
    DynamicArray<uint8_t> m_ParamBytes;
    ChannelAssigns* m_CurrentChannels = nullptr;

    // GL state caches.
    int m_BlendEnabled = -1;
    uint32_t m_BlendFactors[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    uint32_t m_BlendOps[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    int m_ColorMask = -1;
    int m_CullMode = -1;
    float m_PolygonOffset[2] = {-1000.0f, -1000.0f};
    int m_ActiveUnit = -1;
    int m_StencilRef = -1;
    uint32_t m_AttributeMask = 0;
    const GLES2BlendState* m_CurrentBlend = nullptr;
    const GLES2DepthState* m_CurrentDepth = nullptr;
    const GLES2StencilState* m_CurrentStencil = nullptr;
    const GLES2RasterState* m_CurrentRaster = nullptr;
    GLES2DepthState m_InitialDepth;
    std::map<GfxBlendState, GLES2BlendState*> m_BlendStates;
    std::map<GfxDepthState, GLES2DepthState*> m_DepthStates;
    std::map<GfxStencilState, GLES2StencilState*> m_StencilStates;
    std::map<GfxRasterState, GLES2RasterState*> m_RasterStates;

    // Immediate mode's quad indices (the vertices are the common base's).
    uint16_t* m_QuadIndices = nullptr; // 2048 quads
    uint32_t m_QuadIndexBuffer = 0;
    DynamicGLES2VBO* m_DynamicVBO = nullptr;
    bool m_FinishedThisFrame = false;

    // Render targets: the set asked for, the set GL has bound, and the framebuffers made.
    RenderTargetSetGLES20 m_CurrentSet;
    RenderTargetSetGLES20 m_AppliedSet;
    bool m_TargetsApplied = false;
    uint32_t m_BoundFramebuffer = 0xFFFFFFFFu;
    // The back-buffer surfaces (copies of the host's records) and the dummies that stand in
    // for a missing colour or depth surface of a host framebuffer.
    RenderSurfaceGLES20 m_BackColorSurface;
    RenderSurfaceGLES20 m_BackDepthSurface;
    RenderSurfaceGLES20 m_DummyColor;
    RenderSurfaceGLES20 m_DummyDepth;
    RenderSurfaceGLES20* m_BackColor = &m_BackColorSurface;
    RenderSurfaceGLES20* m_BackDepth = &m_BackDepthSurface;
    std::map<RenderTargetSetGLES20, FramebufferEntry> m_Framebuffers;
};

// The device object, when one exists.
GfxDeviceGLES20* GetGfxDeviceGLES20();
// Builds the device (InitializeMainDisplayGLES(2) first); null when the host has no display.
GfxDevice* CreateGfxDeviceGLES20();
// Fills the capability records for OpenGL ES 2.0 (the GL context must be current).
void SetupGLES2Capabilities();

// The host's display buffers, handed to the device. The records wrap existing GL objects (the
// device never deletes them): a texture name (0 none) and a renderbuffer. `record` is filled
// when given, else allocated; the flag says 32-bit colour (else 16-bit) or 24-bit depth (else 16).
RenderSurfaceGLES20* CreateColorSurfaceFromNativeGLES2(RenderSurfaceGLES20* record, uint32_t textureName, uint32_t renderbuffer, int width,
                                                       int height, bool color32, int samples, bool backBuffer);
RenderSurfaceGLES20* CreateDepthSurfaceFromNativeGLES2(RenderSurfaceGLES20* record, uint32_t textureName, uint32_t renderbuffer, int width,
                                                       int height, bool depth24, int samples, bool backBuffer);
// Frees a record; the device first forgets every framebuffer and target set that used it.
void DestroyColorSurfaceGLES2(RenderSurfaceGLES20* record);
void DestroyDepthSurfaceGLES2(RenderSurfaceGLES20* record);
// The framebuffer the host made of these surfaces (null: the dummies).
void RegisterNativeFramebufferGLES2(RenderSurfaceGLES20* color, RenderSurfaceGLES20* depth, uint32_t framebuffer);
// The records become the back buffer's; Bind also makes the back buffer the target, cleared
// when first used.
void SetBackBufferSurfacesGLES2(RenderSurfaceGLES20* color, RenderSurfaceGLES20* depth);
void BindBackBufferGLES2(RenderSurfaceGLES20* color, RenderSurfaceGLES20* depth);
