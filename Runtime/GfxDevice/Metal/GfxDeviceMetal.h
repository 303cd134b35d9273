/*
 * Keeps the state the engine asks for apart from what is bound on the current encoder, so a draw
 * can work out what is left to set. State descriptors map to small records whose addresses,
 * together with programs, vertex layout and target formats, form the keys of the pipeline and
 * depth-stencil caches. Vertex buffers and textures requested outside a pass wait in pending
 * arrays, and a new encoder voids whatever was thought bound. The public fixed-function fields are
 * the input of the program generator.
 */
#pragma once
// The Metal device: encodes the engine's draws into one command buffer per frame that the
// host commits and presents. Render states become cached pipeline and depth-stencil states,
// constants go through a per-frame buffer ring, geometry through buffers and streaming rings,
// and draws without programs through generated fixed-function programs.
#include <cstdint>
#include <map>
#include <set>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/Metal/MetalContext.h"
#include "Runtime/GfxDevice/Metal/MetalTextureStore.h"
#include "Runtime/GfxDevice/Metal/MetalVBO.h"
#include "Runtime/GfxDevice/Metal/MetalVertexLayout.h"
#include "Runtime/Memory/DynamicArray.h"
#include "Runtime/Shaders/TexEnv.h"

// These size the fixed-function arrays below: texture units, recorded stages and light types have
// eight entries each. Indices therefore run from 0 to 7, and a larger count from a pass must be
// clamped before it drives a loop.
enum { kMetalMaxFixedFunctionUnits = 8, kMetalMaxLights = 8 };

// Adds nothing to the base record; it gives the pipeline key and m_BlendStates a Metal type of
// their own. A DeviceBlendState pointer must really point at one of these before it is cast down.
struct MetalBlendState : DeviceBlendState
{
};
struct MetalDepthState : DeviceDepthState
{
};
struct MetalStencilState : DeviceStencilState
{
};
// Raster state is in neither cache key: Metal sets culling, winding and depth bias on the encoder,
// so a change here needs no other pipeline.
struct MetalRasterState : DeviceRasterState
{
};

// The pipeline key, compared byte by byte (zero-filled before use).
struct MetalPipelineKey
{
    // Programs count by address, not by text, so two programs compiled from the same source give
    // two keys and two pipelines.
    const GpuProgramMetal* vertexProgram;
    const GpuProgramMetal* fragmentProgram;
    // Also compared by address: draws share a pipeline only when they use the same layout entry,
    // not merely an equal one.
    const MetalVertexLayoutEntry* layout;
    // Metal bakes blending and the colour write mask into the pipeline, which is why blend state
    // is part of this key while the depth test is not.
    const MetalBlendState* blend;
    // A Metal pipeline is valid only for passes whose attachment formats and sample count match
    // its own, so switching render targets can need another pipeline for the same programs.
    uint64_t colorFormats[4];
    uint64_t depthFormat;
    uint64_t stencilFormat;
    // MetalGetProgramFunction gives 1 to 3 their own variants and treats other values as no fog.
    // Since the key compares bytes, two different values outside that range would still make two
    // entries.
    int32_t fogMode;
    int32_t sampleCount;
    uint8_t depthWrite;
    uint8_t hasStencil;
    // The fields above take 32 + 32 + 16 + 8 + 2 = 90 bytes, and these six fill the struct up to
    // 96. Written out, they are ordinary members that zero-filling covers; a new field has to take
    // its bytes from here or extend the size in the assertion.
    uint8_t padding[6];
    bool operator<(const MetalPipelineKey& o) const;
};
// This also ties the build to 8-byte pointers: with 4-byte ones the four pointers would take 16
// bytes instead of 32 and the size would be 80.
static_assert(sizeof(MetalPipelineKey) == 96, "the pipeline key has no hidden padding");

// The engine sets depth and stencil state separately, but Metal holds both in one depth-stencil
// object, so the key pairs the two records.
struct MetalDepthStencilKey
{
    const MetalDepthState* depth;
    const MetalStencilState* stencil;
    // Eight bytes wide so that, with 8-byte pointers, the struct is 8 + 8 + 8 = 24 bytes with no
    // padding that could hold stray values.
    uint64_t flip;
    bool operator<(const MetalDepthStencilKey& o) const;
};

// The record CreateTextureCombiners makes (the engine holds it as an opaque TextureCombiners).
struct MetalTextureStageRecord
{
    // This can be larger than the array below: a pass with ten stages gives 10 here while only
    // eight are stored, so loops over stages need the smaller of the two.
    int32_t stageCount = 0;             // as the pass gave it; units past the eighth are never set up
    Tintforge::CombinerStageDesc stages[kMetalMaxFixedFunctionUnits]; // the first stages, owned
    // Eight stages at 4 bits each use all 32 bits, so raising kMetalMaxFixedFunctionUnits also
    // needs a wider type here.
    uint32_t genModeMask = 0;           // 4 bits a stage; 15: not found
};

// Immediate-mode vertex: 76 bytes.
struct MetalImmediateVertex
{
    // The field order fixes the offsets: position at 0, normal at 12, colour at 24, texture
    // coordinates at 28 with 12 bytes a set, ending at 76. The vertex layout for immediate draws
    // has to agree with them.
    float position[3];
    float normal[3];
    ColorRGBA32 color;
    // There are four sets here but eight fixed-function units, so a unit number needs its own
    // range check before it indexes this array.
    float texCoords[4][3];
};
static_assert(sizeof(MetalImmediateVertex) == 76, "an immediate vertex is 76 bytes");

class GfxDeviceMetal : public GfxThreadableDevice
{
public:
    explicit GfxDeviceMetal(mtl::Device* device);
    ~GfxDeviceMetal() override;

    void InvalidateState() override;
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    void SetInvertProjectionMatrix(bool enable) override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state, float alphaRef) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    // Switching sRGB writes is not offered: the request is dropped, and the getter below reports
    // false whatever was asked.
    void SetSRGBWrite(bool) override {}
    bool GetSRGBWrite() override { return false; }
    void SetUserBackfaceMode(bool enable) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() const override { return m_Wireframe; }
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void GetWorldViewMatrix(Matrix4x4f& outMatrix) const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
    // The view matrix has no member of its own; it lives in the built-in shader values, so a write
    // to that slot changes what this returns.
    const Matrix4x4f& GetViewMatrix() const override { return m_BuiltinParamValues.matrices[kShaderMatView]; }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Projection; }
    // This is the copy that shaders receive, held separately from m_Projection, which
    // GetProjectionMatrix returns. The two need not be equal, so callers must pick the one they
    // mean.
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_BuiltinParamValues.matrices[kShaderMatProj]; }
    void SetNormalizationBackface(int mode, bool backface) override;
    void SetFFLighting(bool on, bool separateSpecular, int colorMaterial) override;
    void SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4], const float emissive[4], float shininess) override;
    void SetColor(const float color[4]) override;
    void SetViewport(int x, int y, int width, int height) override;
    void GetViewport(int* values) const override;
    void SetScissorRect(int x, int y, int width, int height) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return false; }
    void GetScissorRect(int values[4]) const override;
    // The record keeps its own copies of the stage descriptions, so the caller's array need not
    // outlive the call.
    TextureCombiners* CreateTextureCombiners(int count, const void* stages, const Tintforge::PropertySheet* sheet) override;
    void DeleteTextureCombiners(TextureCombiners*& combiners) override;
    void SetTextureCombiners(TextureCombiners* combiners, const Tintforge::PropertySheet* sheet) override;
    void SetTexture(int stage, int unit, int samplerUnit, TextureID texture, int dimension, float bias) override;
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel, bool hasMipMap, bool flag) override;
    void SetTextureTransform(int unit, int dimension, int texGen, bool identity, const float matrix[16]) override;
    void SetTextureName(TextureID texture, const char* name) override;
    bool IsShaderActive(int stage) const override;
    // The pointer comes by value, so the caller's copy still holds the old address afterwards and
    // must not be used again.
    void DestroyGpuProgramParameters(GpuProgramParameters* params) override { delete params; }
    GpuProgram* CreateGpuProgram(const char* source, CreateGpuProgramOutput& output) override;
    void DisableLights(int startLight) override;
    void SetLight(int light, const GfxVertexLight& data) override;
    void SetAmbient(const float ambient[4]) override;
    void EnableFog(const GfxFogParams& fog) override;
    void DisableFog() override;
    VBO* CreateVBO() override;
    void DeleteVBO(VBO* vbo) override;
    DynamicVBO& GetDynamicVBO() override;
    // Null tells the engine that there is no GPU skinning here; the four functions that follow are
    // therefore empty.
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
    void SetSurfaceFlags(RenderSurfaceHandle, uint32_t, uint32_t) override {}
    intptr_t WrapNativeTexture(intptr_t nativeTexture) override;
    // Both entry points share one body, so native textures are registered the same way whichever
    // one is called.
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture) override { RegisterNativeTextureThreadable(texture, nativeTexture); }
    void RegisterNativeTextureThreadable(TextureID texture, intptr_t nativeTexture) override;
    void* GetNativeTexturePointer(TextureID texture) override;
    void UnregisterNativeTexture(TextureID texture);
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height, int format, int mipCount,
                         uint32_t uploadFlags, int skipMipLevels, int colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width, int height, int format,
                                int colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, int format, int mipCount,
                           uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount,
                         uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    bool IsReadyToBeginFrame() override { return true; }
    void BeginFrame() override;
    // Submits nothing and only leaves the frame; presenting is a separate call, PresentToScreen.
    void EndFrame() override { m_InsideFrame = false; }
    void PresentToScreen() override;
    bool IsValidState() override { return true; }
    // Empty, so it does not wait for the GPU and cannot serve as a synchronisation point.
    void FinishRendering() override {}
    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    void ImmediateBegin(GfxPrimitiveType type) override;
    void ImmediateEnd() override;
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height) override;
    void BeforeDrawCall(bool immediateMode) override;
    bool IsPositionRequiredForTexGen(int unit) const override;
    bool IsNormalRequiredForTexGen(int unit) const override;
    bool IsPositionRequiredForTexGenAny() const override;
    bool IsNormalRequiredForTexGenAny() const override;
    void RecreateContextObjects() override {}
    int GetFramebufferWidth() const override;
    int GetFramebufferHeight() const override;
    // The pointer is borrowed: the device keeps its own reference, and a caller that stores the
    // pointer longer needs one too.
    void* GetNativeGfxDevice() override { return m_MetalDevice.Get(); }
    bool IsThreadableDevice() const override { return true; }
    // Takes plain arrays of bindings and colours in place of the property sheet that
    // SetTextureCombiners receives, so this path works from values already looked up.
    void SetTextureCombinersThreadable(TextureCombiners* combiners, const TextureBinding* bindings, const Vector4f* texColors) override;
    void SetShadersThreadable(const ChannelAssigns* channels, GpuProgram* const programs[kShaderProgramStageCount],
                              const GpuProgramParameters* const params[kShaderProgramStageCount],
                              const uint8_t* const paramsBuffer[kShaderProgramStageCount]) override;
    GpuProgramParameters* CreateShaderParameters(GpuProgramStage* stage, int fogMode) override;

    // Read-back into caller pixels (the body of ReadbackImage): the region of colour target 0,
    // flipped so y counts from the bottom, converted into `format` at (destX, destY).
    bool ReadbackIntoPixels(uint8_t* pixels, int imageWidth, int imageHeight, size_t rowBytes, int format, int left, int bottom, int width, int height,
                            int destX, int destY);

    // Used by the other Metal parts.
    bool PrepareMetalDraw(const MetalVertexLayoutEntry* layout, const ChannelAssigns& channels);
    // Writes a program's values from a parameter value stream into the current constant block.
    void WriteProgramValues(int kind, const GpuProgramParameters& params, const uint8_t* stream);
    // The arrays that remember vertex bindings hold plain pointers, so the buffer must stay alive
    // until the draw that uses it has been encoded.
    void SetMetalVertexBuffer(int stream, mtl::Buffer* buffer, uint32_t offset);
    void BindWhiteColorStream();
    // Frame numbers passed here and to the completion hook below must come from one rising count,
    // because the constant ring decides whether a buffer can be reused by comparing started with
    // completed frames.
    void FrameStarted(int frameIndex);
    void MetalFrameCompletedHook(int frameIndex);
    MetalVertexLayoutCache& GetVertexLayoutCache() { return m_VertexLayouts; }
    const ChannelAssigns& GetImmediateChannels() const { return m_ImmediateChannels; }
    uint32_t GetTexGenPositionMask() const { return m_TexGenPositionMask; }
    uint32_t GetTexGenNormalMask() const { return m_TexGenNormalMask; }
    void CountDraw(int primitives, int vertices);
    mtl::Device* GetMetalDevice() const { return m_MetalDevice.Get(); }
    MetalConstantBufferRing& GetConstantRing() { return m_ConstantRing; }
    // The index is not checked; it must be from 0 to 7.
    const MetalTextureUnit& GetTextureUnit(int unit) const { return m_TextureUnits[unit]; }
    int GetFixedFunctionUnitCount() const { return m_FFUnitCount; }
    size_t GetPipelineCacheSize() const { return m_PipelineCache.size(); }
    size_t GetDepthStencilCacheSize() const { return m_DepthStencilCache.size(); }
    mtl::Buffer* GetFogBuffer() const { return m_FogBuffer.Get(); }
    uint64_t GetFogWriteOffset() const { return m_FogWriteOffset; }
    GpuProgram* GetActiveProgram(int kind) const { return m_ActivePrograms[kind]; }
    mtl::RenderPipelineState* GetCurrentPipelineState() const { return m_CurrentPipeline.Get(); }
    MetalSamplerCache& GetSamplerCache() { return m_SamplerCache; }
    DynamicMetalVBO* GetDynamicMetalVBO() const { return m_DynamicVBO; }

    // Fixed-function state the generator reads.
    bool m_LightingOn = false;
    bool m_SeparateSpecular = false;
    bool m_VertexColorPresent = false;
    int m_ColorMaterial = 0;
    int m_FFLightCount = 0;
    int m_LightTypes[kMetalMaxLights] = {};
    int m_FFUnitCount = 0;
    MetalTextureUnit m_TextureUnits[kMetalMaxFixedFunctionUnits];
    const MetalBlendState* m_CurrentBlend = nullptr;
    int m_FogMode = 0; // the fog mode in force (the base keeps no fog record)
    float m_MaterialAmbient[4] = {0, 0, 0, 1};
    float m_MaterialDiffuse[4] = {0, 0, 0, 1};
    float m_MaterialSpecular[4] = {0, 0, 0, 1};
    float m_MaterialEmission[4] = {0, 0, 0, 1};
    float m_MaterialShininess = 0.0f;

private:
    mtl::RenderPipelineState* GetMetalPipelineState(const MetalPipelineKey& key);
    mtl::DepthStencilState* GetMetalDepthStencilState(const MetalDepthStencilKey& key);
    bool ChooseFixedFunctionPrograms(const ChannelAssigns& channels);
    void WriteBuiltinMatrices(int kind);
    void ApplyMetalProgramTextures(int kind);
    RenderSurfaceMetal* CreateMetalSurface(bool color, TextureID texture, int width, int height, int samples, int dimension, int format, uint32_t flags);
    bool ReadbackMetalSurface(RenderSurfaceMetal* surface, int x, int y, int width, int height, uint8_t*& outPixels, int& outFormat, size_t& outRowBytes);
    void NewFrameCommandBuffer();
    void FlushPendingTextures();
    void FlushVertexBuffers();
    // Metal's own clears are load actions, which happen only when a pass starts and cover the
    // whole attachment, so any other clear has to be drawn. Unlike Clear, this takes no stencil
    // value.
    void DrawClearQuad(uint32_t clearFlags, const float color[4], float depth);
    void ForgetEncoderState();
    // Forgets what the device thought bound when the render encoder is a new one.
    void SyncEncoder();

    // Members are destroyed in reverse order, so standing before the ring, caches and buffers
    // makes this reference go after theirs.
    mtl::Ref<mtl::Device> m_MetalDevice;
    Matrix4x4f m_World;
    Matrix4x4f m_Projection;
    // Mutable, like the dirty bits below, so that const getters such as GetWorldViewMatrix can
    // bring it up to date when asked.
    mutable Matrix4x4f m_WorldView;
    mutable uint32_t m_MatrixDirty = 0;
    MetalConstantBufferRing m_ConstantRing;
    GpuProgram* m_ActivePrograms[kShaderProgramStageCount] = {};
    const GpuProgramParameters* m_ActiveParams[kShaderProgramStageCount] = {};
    GpuProgram* m_ShaderActivePrograms[kShaderProgramStageCount] = {};
    // Creating a pipeline state is slow in Metal, so results are kept by key. Each entry owns a
    // reference, so a pipeline stays alive while no draw uses it.
    std::map<MetalPipelineKey, mtl::Ref<mtl::RenderPipelineState>> m_PipelineCache;
    std::map<MetalDepthStencilKey, mtl::Ref<mtl::DepthStencilState>> m_DepthStencilCache;
    // Holding whole keys lets a failure be told apart from an earlier one, so a pipeline that
    // fails on each draw need not fill the log.
    std::set<MetalPipelineKey> m_ReportedPipelineFailures;
    const MetalRasterState* m_CurrentRaster = nullptr;
    const MetalDepthState* m_CurrentDepth = nullptr;
    const MetalStencilState* m_CurrentStencil = nullptr;
    // Starts true, as does the depth-stencil flag, because a new encoder has none of the device's
    // state set.
    bool m_RasterDirty = true;
    bool m_DepthStencilDirty = true;
    int m_StencilRef = -1;
    // These are plain pointers used to recognise a repeated binding. They describe one encoder
    // only and mean nothing once another begins.
    mtl::Buffer* m_BoundVertexBuffers[kMaxVertexStreams] = {};
    uint32_t m_BoundVertexOffsets[kMaxVertexStreams] = {};
    // Holds numbers, not references, so an entry does not keep a texture alive. It has no
    // initialiser, unlike the vertex arrays above, and must be filled before it is first compared.
    uint64_t m_BoundTextures[kShaderProgramStageCount][32];
    mtl::Ref<mtl::RenderPipelineState> m_CurrentPipeline;
    // A std::map never moves its elements, so the address of a record stays valid while others are
    // added. The cache keys depend on that, since they store these addresses.
    std::map<GfxBlendState, MetalBlendState> m_BlendStates;
    std::map<GfxDepthState, MetalDepthState> m_DepthStates;
    std::map<GfxStencilState, MetalStencilState> m_StencilStates;
    std::map<GfxRasterState, MetalRasterState> m_RasterStates;
    MetalVertexLayoutCache m_VertexLayouts;
    int m_Viewport[4] = {0, 0, 0, 0};
    int m_Scissor[4] = {0, 0, 0, 0};
    MetalSamplerCache m_SamplerCache;
    DynamicMetalVBO* m_DynamicVBO = nullptr;
    DynamicArray<MetalImmediateVertex> m_ImmediateVertices{kMemDynamicArray};
    MetalImmediateVertex m_CurrentVertex;
    int m_ImmediateMode = 0;
    bool m_ImmediateColorGiven = false;
    ChannelAssigns m_ImmediateChannels;
    ChannelAssigns m_Channels;
    mtl::Ref<mtl::Buffer> m_WhiteColorBuffer;
    mtl::Ref<mtl::Buffer> m_FogBuffer;
    uint64_t m_FogWriteOffset = 0;
    // Has no initialiser, so it must be filled before anything is compared with it.
    float m_CachedFog[8];
    int m_FrameIndex = 0;
    // Starts at -1 while m_FrameIndex starts at 0, so the two differ before the first frame.
    int m_BeginFrameIndex = -1;
    int m_NormalizationMode = -1;
    bool m_Backface = false;
    bool m_UserBackface = false;
    bool m_Wireframe = false;
    uint32_t m_TexGenPositionMask = 0;
    uint32_t m_TexGenNormalMask = 0;
    // Bindings asked for before the pass exists, applied by the next draw.
    uint64_t m_PendingTextures[kShaderProgramStageCount][32];
    // One byte an entry, so sampler numbers must stay below 256.
    uint8_t m_PendingSamplers[kShaderProgramStageCount][32];
    // A 32-bit mask has one bit for each of the 32 slots of a stage. The texture and sampler
    // arrays above have no initialisers, so a slot has meaning only once it has been written and
    // marked here.
    uint32_t m_PendingTextureMask[kShaderProgramStageCount] = {};
    // Two entries longer than m_BoundVertexBuffers, so an index that is valid here can lie past
    // the end of the bound arrays.
    mtl::Buffer* m_WantedVertexBuffers[kMaxVertexStreams + 2] = {};
    uint32_t m_WantedVertexOffsets[kMaxVertexStreams + 2] = {};
    // The request and the binding are separate flags because the stream can be asked for before
    // there is an encoder to bind it on.
    bool m_WantWhiteStream = false;
    bool m_WhiteBound = false;
    // Compared with the serial of the current encoder, this shows that a new one has begun even
    // when it happens to have the same address.
    uint32_t m_LastEncoderSerial = 0;
    bool m_ReportedEndedPass = false;
    bool m_FixedFunctionChosen = false;
};

mtl::PrimitiveType MetalPrimitiveType(int topology);
uint32_t MetalPrimitiveCount(int topology, uint32_t count);

// Capability values (prints one console line); false when there is no Metal device.
void InitMetalDeviceCaps(mtl::Device* device);
// The device for the host's Metal choice: null when the host has no Metal device.
GfxDevice* CreateGfxDeviceMetal();
GfxDeviceMetal* GetMetalGfxDevice(); // null unless the current device is the Metal one
