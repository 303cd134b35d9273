#pragma once
// The graphics device: the one interface through which rendering code talks to the graphics
// API. GfxDevice holds the members and base bodies every device shares (built-in shader
// values, statistics, batching, skinning, texture IDs, the registry of live buffers); each
// device (the GL ES devices, Metal, the null device) supplies the pure operations.
// Everything runs on the main thread except the skinning jobs and texture-ID issue.
#include <atomic>
#include <cstdint>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/ShaderPropertySeams.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/DynamicArray.h"

struct SkinMeshInfo;
namespace Tintforge
{
struct FloatVal;
struct VectorVal;
} // namespace Tintforge
class JobScheduler;
class TextureCombiners;
class GPUSkinningInfo;
struct ImageReference;

// The values shaders read through built-in property names, by table and row.
struct BuiltinShaderParamValues
{
    BuiltinShaderParamValues();

    Vector4f vectors[kBuiltinVectorParamCount];
    Matrix4x4f matrices[kBuiltinMatrixParamCount];
    Tintforge::TexEnv* texEnvs[kBuiltinTexEnvParamCount];
    Vector4f scale; // kyrel_Scale

    const Vector4f& GetVectorParam(int index) const { return vectors[index]; }
    Vector4f& GetWritableVectorParam(int index) { return vectors[index]; }
    void SetVectorParam(int index, const Vector4f& v) { vectors[index] = v; }
    const Matrix4x4f& GetMatrixParam(int index) const { return matrices[index]; }
    Matrix4x4f& GetWritableMatrixParam(int index) { return matrices[index]; }
    void SetMatrixParam(int index, const Matrix4x4f& m) { matrices[index] = m; }
};

// A material's property copy (SetMaterialProperties).
struct MaterialPropertyRecord
{
    int32_t nameID;
    int32_t rows;
    int32_t cols;
    int32_t arraySize;
    int32_t offset; // into the float values
    int32_t texDim; // a texture's dimension (its ID in the one value's bits); 0: a value
};
struct MaterialPropertyBlockData
{
    const MaterialPropertyRecord* properties = nullptr;
    int propertyCount = 0;
    const float* values = nullptr;
    int valueCount = 0;
};

enum DebugShape
{
    kDebugShapeCube = 0,
    kDebugShapeDodecahedron = 1,
};

class GfxDevice
{
public:
    GfxDevice();
    virtual ~GfxDevice();
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    // State and ownership.
    virtual void InvalidateState() = 0;
    virtual void AcquireThreadOwnership() { InvalidateState(); }
    virtual void ReleaseThreadOwnership() { InvalidateState(); }
    virtual void SetDeviceIntSetting(int value) { m_DeviceIntSetting = value; }
    virtual void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) = 0;
    virtual void SetInvertProjectionMatrix(bool enable);

    // Render states: one device object per distinct description, kept for the device's life.
    virtual DeviceBlendState* CreateBlendState(const GfxBlendState& state) = 0;
    virtual DeviceDepthState* CreateDepthState(const GfxDepthState& state) = 0;
    virtual DeviceStencilState* CreateStencilState(const GfxStencilState& state) = 0;
    virtual DeviceRasterState* CreateRasterState(const GfxRasterState& state) = 0;
    // The Record forms are used while a display list records: they take the unevaluated
    // render-state values, so a recording device can note which of them a replay refreshes.
    virtual void RecordSetBlendState(const DeviceBlendState* state, const Tintforge::FloatVal& alphaRef, const Tintforge::PropertySheet* sheet);
    virtual void SetBlendState(const DeviceBlendState* state, float alphaRef) = 0;
    virtual void SetRasterState(const DeviceRasterState* state) = 0;
    virtual void SetDepthState(const DeviceDepthState* state) = 0;
    virtual void SetStencilState(const DeviceStencilState* state, int stencilRef) = 0;
    virtual void SetSRGBWrite(bool enable) = 0;
    virtual bool GetSRGBWrite() = 0;
    virtual void SetUserBackfaceMode(bool enable) = 0;
    virtual void SetWireframe(bool wire) = 0;
    virtual bool GetWireframe() const = 0;

    // Transforms.
    virtual void SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType);
    virtual void SetWorldMatrix(const Matrix4x4f& matrix) = 0;
    virtual void SetViewMatrix(const Matrix4x4f& matrix) = 0;
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix) = 0;
    virtual void GetWorldViewMatrix(Matrix4x4f& outMatrix) const = 0;
    virtual const Matrix4x4f& GetWorldMatrix() const = 0;
    virtual const Matrix4x4f& GetViewMatrix() const = 0;
    virtual const Matrix4x4f& GetProjectionMatrix() const = 0;
    virtual const Matrix4x4f& GetDeviceProjectionMatrix() const = 0;
    virtual void SetInverseScale(float invScale);
    virtual void SetNormalizationBackface(int mode, bool backface) = 0;

    // Fixed function.
    virtual void SetFFLighting(bool on, bool separateSpecular, int colorMaterial) = 0;
    virtual void RecordSetMaterial(const Tintforge::VectorVal& ambient, const Tintforge::VectorVal& diffuse, const Tintforge::VectorVal& specular,
                                   const Tintforge::VectorVal& emissive, const Tintforge::FloatVal& shininess, const Tintforge::PropertySheet* sheet);
    virtual void SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4], const float emissive[4], float shininess) = 0;
    virtual void RecordSetColor(const Tintforge::VectorVal& color, const Tintforge::PropertySheet* sheet);
    virtual void SetColor(const float color[4]) = 0;
    virtual void SetViewport(int x, int y, int width, int height) = 0;
    virtual void GetViewport(int* values) const = 0;
    virtual void SetScissorRect(int x, int y, int width, int height) = 0;
    virtual void DisableScissor() = 0;
    virtual bool IsScissorEnabled() const = 0;
    virtual void GetScissorRect(int values[4]) const = 0;
    virtual TextureCombiners* CreateTextureCombiners(int count, const void* stages, const Tintforge::PropertySheet* sheet) = 0;
    virtual void DeleteTextureCombiners(TextureCombiners*& combiners) = 0;
    virtual void SetTextureCombiners(TextureCombiners* combiners, const Tintforge::PropertySheet* sheet) = 0;
    virtual void SetTexture(int stage, int unit, int samplerUnit, TextureID texture, int dimension, float bias) = 0;
    virtual void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel, bool hasMipMap, bool flag) = 0;
    virtual void SetTextureTransform(int unit, int dimension, int texGen, bool identity, const float matrix[16]) = 0;
    virtual void SetTextureName(TextureID texture, const char* name) = 0;
    virtual void SetMaterialProperties(const MaterialPropertyBlockData& block);

    // GPU programs.
    virtual GpuProgram* CreateGpuProgram(const char* source, CreateGpuProgramOutput& output);
    virtual void SetShadersMainThread(GpuProgram* const programs[kShaderProgramStageCount], const Tintforge::PropertySheet* sheet);
    virtual bool IsShaderActive(int stage) const = 0;
    virtual void DestroyGpuProgramParameters(GpuProgramParameters* params) = 0;
    virtual void DestroyGpuProgram(GpuProgram* program);
    virtual void AddConstantBuffer(int id, int size) { (void)id; (void)size; }

    // Lights and fog.
    virtual void DisableLights(int startLight) = 0;
    virtual void SetLight(int light, const GfxVertexLight& data) = 0;
    virtual void SetAmbient(const float ambient[4]) = 0;
    virtual void RecordEnableFog(int fogMode, const Tintforge::VectorVal& color, const Tintforge::FloatVal& start, const Tintforge::FloatVal& end,
                                 const Tintforge::FloatVal& density, const Tintforge::PropertySheet* sheet);
    virtual void EnableFog(const GfxFogParams& fog) = 0;
    virtual void DisableFog() = 0;

    // Vertex buffers.
    virtual VBO* CreateVBO() = 0;
    virtual void DeleteVBO(VBO* vbo) = 0;
    virtual DynamicVBO& GetDynamicVBO() = 0;

    // CPU fences over data the device may still read (mesh vertices after a batched draw):
    // the number the next inserted fence carries, inserting it, waiting until the device has
    // passed it. The devices here draw directly, so there is nothing to wait for.
    virtual uint32_t GetNextCPUFence() { return 0; }
    virtual uint32_t InsertCPUFence() { return 0; }
    virtual void WaitCPUFence(uint32_t) {}

    // CPU skinning: BeginSkinning(count), SkinMesh per renderer, EndSkinning. The pass takes over
    // the record's bone buffer (freed at EndSkinning, or at once when the mesh is refused).
    virtual void BeginSkinning(int maxSkinCount);
    virtual bool SkinMesh(SkinMeshInfo& skin, VBO* vbo);
    virtual void EndSkinning();

    // Static batching: meshes of one shared buffer drawn with one call.
    virtual void BeginStaticBatching(const ChannelAssigns& channels, GfxPrimitiveType topology);
    // False (after an error) when the indices would not fit the batch buffer.
    virtual bool StaticBatchMesh(uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices, uint32_t firstIndexByte, uint32_t indexCount);
    virtual void EndStaticBatching(VBO& vbo, const Matrix4x4f& matrix, int transformType, int sourceChannels);

    // Dynamic batching: meshes transformed on the CPU into one dynamic chunk.
    virtual bool BeginDynamicBatching(const ChannelAssigns& channels, uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType topology);
    // False when the mesh was not added (no open batch, or it does not fit): the caller
    // draws it on its own.
    virtual bool DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices, uint32_t firstVertex, uint32_t vertexCount,
                                  const uint16_t* indices, uint32_t firstIndexByte, uint32_t indexCount);
    virtual void EndDynamicBatching(int transformType);
    // Vertices already in the chunk's layout (sprites); same refusal rules as DynamicBatchMesh.
    virtual bool DynamicBatchVertices(const Matrix4x4f& matrix, const uint8_t* vertices, uint32_t vertexCount, const uint16_t* indices, uint32_t indexCount);
    // Sprite vertices (20 bytes: position, uv) to world space with one colour word for all;
    // same refusal rules as DynamicBatchMesh.
    virtual bool DynamicBatchSprite(const Matrix4x4f& matrix, const uint8_t* spriteVertices, uint32_t vertexCount, const uint16_t* indices,
                                    uint32_t indexCount, uint32_t color);
    virtual void AddBatchingStats(int batchedTris, int batchedVerts, int batchedCalls);

    // GPU skinning (null: not available).
    virtual GPUSkinningInfo* CreateGPUSkinningInfo() = 0;
    virtual void DeleteGPUSkinningInfo(GPUSkinningInfo* info) = 0;
    virtual void SkinOnGPU(GPUSkinningInfo* info, bool lastThisFrame) = 0;
    virtual void UpdateSkinSourceData(GPUSkinningInfo* info, const void* vertData, const void* skinData, bool dirty) = 0;
    virtual void UpdateSkinBonePoses(GPUSkinningInfo* info, int boneCount, const Matrix4x4f* poses) = 0;

    // Render surfaces.
    virtual RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth, int dimension, int format, uint32_t flags) = 0;
    virtual RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int dimension, int depthFormat, uint32_t flags) = 0;
    virtual void DestroyRenderSurface(RenderSurfaceHandle& handle) = 0;
    virtual void SetRenderTargets(int count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int mipLevel, int face) = 0;
    virtual void SetRenderTargetsWithFlags(int count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int mipLevel, int face, uint32_t flags)
    {
        (void)flags;
        SetRenderTargets(count, colors, depth, mipLevel, face);
    }
    virtual void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) = 0;
    virtual void DiscardContents(RenderSurfaceHandle& handle) = 0;
    virtual void NotifyTargetNotCleared() {}
    virtual void NotifySurfaceRestored(RenderSurfaceHandle) {}
    virtual void ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle) {}
    virtual RenderSurfaceHandle GetActiveRenderColorSurface(int index) = 0;
    virtual RenderSurfaceHandle GetActiveRenderDepthSurface() = 0;
    virtual RenderSurfaceHandle GetBackBufferColorSurface() { return m_BackBufferColor; }
    virtual RenderSurfaceHandle GetBackBufferDepthSurface() { return m_BackBufferDepth; }
    virtual void SetBackBufferColorSurface(RenderSurfaceHandle handle) { m_BackBufferColor = handle; }
    virtual void SetBackBufferDepthSurface(RenderSurfaceHandle handle) { m_BackBufferDepth = handle; }
    virtual bool IsRenderTargetSizeSupported(int width, int height) const;
    virtual void SetSurfaceFlags(RenderSurfaceHandle handle, uint32_t flags, uint32_t keepFlags) = 0;

    // Textures.
    virtual TextureID CreateTextureID();
    virtual void FreeTextureID(TextureID) {}
    virtual intptr_t WrapNativeTexture(intptr_t nativeTexture) { return nativeTexture; }
    virtual void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture);
    virtual void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height, int format,
                                 int mipCount, uint32_t uploadFlags, int skipMipLevels, int colorSpace) = 0;
    virtual void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width, int height,
                                        int format, int colorSpace) = 0;
    virtual void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, int format, int mipCount,
                                   uint32_t uploadFlags, int colorSpace) = 0;
    virtual void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount,
                                 uint32_t uploadFlags) = 0;
    virtual void DeleteTexture(TextureID texture) = 0;
    virtual void GetTextureFormatCaps(int format, bool& outSupported, bool& outFilterable) { (void)format; outSupported = true; outFilterable = true; }
    virtual void UpdateTextureFromBuffer() {}

    // Frames.
    virtual bool IsReadyToBeginFrame() = 0;
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    virtual void PresentToScreen() = 0;
    virtual void PresentFrame() { PresentToScreen(); }
    virtual bool IsValidState() = 0;
    virtual bool HandleInvalidState() { return true; }
    virtual void ResetDynamicResources() {}
    virtual void FinishRendering() = 0;
    virtual void EndCpuBatchHook() {}
    virtual int BeginCpuBatchHook() { return 0; }
    virtual void SetActiveContext(void*) {}
    virtual void MakeContextCurrent() {}
    virtual void ClearCurrentContext() {}

    // Immediate mode.
    virtual void DrawDebugShape(int shape, float x, float y, float z, float size, const float color[4]);
    virtual void ImmediateVertex(float x, float y, float z) = 0;
    virtual void ImmediateNormal(float x, float y, float z) = 0;
    virtual void ImmediateColor(float r, float g, float b, float a) = 0;
    virtual void ImmediateTexCoordAll(float x, float y, float z) = 0;
    virtual void ImmediateTexCoord(int unit, float x, float y, float z) = 0;
    virtual void ImmediateBegin(GfxPrimitiveType type) = 0;
    virtual void ImmediateEnd() = 0;

    // Read-back.
    virtual bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) = 0;
    virtual bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) = 0;
    virtual void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height) = 0;

    // Draw calls.
    virtual void BeforeDrawCall(bool immediateMode) = 0;
    virtual void AfterDrawCall() {}
    virtual bool IsPositionRequiredForTexGen(int unit) const = 0;
    virtual bool IsNormalRequiredForTexGen(int unit) const = 0;
    virtual bool IsPositionRequiredForTexGenAny() const = 0;
    virtual bool IsNormalRequiredForTexGenAny() const = 0;

    // Statistics and profiling.
    virtual void BeginProfileEvent(const char*) {}
    virtual void ResetFrameStats() { m_Stats.ResetCounters(); }
    virtual void BeginFrameStats();
    virtual void EndFrameStats();
    virtual GfxDeviceStats& GetFrameStats();
    virtual GfxDeviceStats& RestoreFrameStats();
    virtual void EndProfileEvent() {}
    virtual int GetFramebufferWidth() const { return 0; }
    virtual int GetFramebufferHeight() const { return 0; }
    virtual void BeginTimerQueries() {}
    virtual void EndTimerQueries() {}
    virtual void RecreateContextObjects() = 0;
    virtual int GetDefaultRTFormat() const { return kRTFormatARGB32; }
    virtual int GetDefaultHDRRTFormat() const { return kRTFormatARGBHalf; }
    virtual void* GetNativeGfxDevice() { return nullptr; }
    virtual void* GetNativeTexturePointer(TextureID) { return nullptr; }
    virtual uint32_t GetNativeTextureName(TextureID texture);
    virtual void SendPluginRenderEvent(int eventID);
    virtual int CreateComputeBufferID();
    virtual void FreeComputeBufferID(int) {}
    // Compute programs and buffers: no device here runs compute work, so these answer no
    // program and drop what they are given.
    virtual void* CreateComputeProgram(const uint8_t* code, size_t codeSize) { (void)code; (void)codeSize; return nullptr; }
    virtual void DestroyComputeProgram(void*& program) { (void)program; }
    virtual void CreateComputeConstantBuffers(int count, const int* sizes, uint64_t* outHandles) { (void)count; (void)sizes; (void)outHandles; }
    virtual void DestroyComputeConstantBuffers(int count, uint64_t* handles) { (void)count; (void)handles; }
    virtual void CreateComputeBuffer(int handle, int64_t count, int64_t stride, uint32_t type) { (void)handle; (void)count; (void)stride; (void)type; }
    virtual void DestroyComputeBuffer(int handle) { (void)handle; }
    virtual void SetComputeBufferData(int handle, const void* data, size_t byteCount) { (void)handle; (void)data; (void)byteCount; }
    virtual void CopyComputeBufferCount(int source, int destination, uint32_t offset) { (void)source; (void)destination; (void)offset; }
    // Compute, random-write and procedural operations: no device here implements them.
    virtual void DrawProceduralIndirect(GfxPrimitiveType, uint64_t, uint32_t) {}

    // Identity fields read directly by hot code.
    int GetRenderer() const { return m_Renderer; }
    bool UsesOpenGLTextureCoords() const { return m_UsesOpenGLTextureCoords; }
    bool UsesHalfTexelOffset() const { return m_UsesHalfTexelOffset; }
    bool IsThreadable() const { return m_IsThreadable; }
    bool IsInsideFrame() const { return m_InsideFrame; }
    void SetInsideFrame(bool inside) { m_InsideFrame = inside; }
    bool IsRecording() const { return m_IsRecording; }
    bool GetInvertProjectionMatrix() const { return m_InvertProjectionMatrix; }
    int GetFramebufferDepthFormat() const { return m_FramebufferDepthFormat; }
    int GetDeviceIntSetting() const { return m_DeviceIntSetting; }

    BuiltinShaderParamValues& GetBuiltinParamValues() { return m_BuiltinParamValues; }
    const BuiltinShaderParamValues& GetBuiltinParamValues() const { return m_BuiltinParamValues; }
    GfxDeviceStats& GetStats() { return m_Stats; }
    const BuiltinShaderParamIndices& GetBuiltinParamIndices(int stage) const { return *m_BuiltinParamIndices[stage]; }
    const DynamicArray<MaterialPropertyRecord>& GetMaterialProperties() const { return m_MaterialProperties; }
    const DynamicArray<float>& GetMaterialPropertyValues() const { return m_MaterialPropertyValues; }

    // The render textures that are active (the first null when the back buffer is).
    void* m_ActiveRenderTexture[4] = {nullptr, nullptr, nullptr, nullptr};
    int m_ActiveRenderTextureCount = 0;

    // The registry of live buffers, newest first (RegisterVBO / UnregisterVBO).
    VBOListNode* GetVBOList() { return m_VBOList; }

    // Skinning jobs go to this scheduler (null: the process's). Tests set one.
    static void SetSkinningJobScheduler(JobScheduler* scheduler);

protected:
    // The device constructor calls it after the base constructor, then sets its identity.
    void OnCreate();
    // Devices call it from their destructor while their state is still alive.
    void OnDelete();

    // Pending texture properties (records with texDim set) replace the pass's binding of the
    // same name for the next draw; a record with no texture (ID 0) leaves the pass's own.
    // Binds one where the program samples a texture of that name and dimension; returns
    // whether the record is a texture's.
    bool ApplyPendingProgramTexture(int stage, const GpuProgramParameters& params, const MaterialPropertyRecord& record);
    // Binds each pending texture at the fixed-function units that sample its name.
    void ApplyPendingFixedFunctionTextures();
    // The texture property each fixed-function unit samples; the devices set it with the
    // texture combiners.
    enum { kMaxFixedFunctionTextureNames = 32 };
    int m_FixedFunctionTextureNames[kMaxFixedFunctionTextureNames] = {};
    int m_FixedFunctionTextureNameCount = 0;

    BuiltinShaderParamValues m_BuiltinParamValues;
    GfxDeviceStats m_Stats;
    GfxDeviceStats m_SavedStats;
    bool m_InsideFrame = false;
    bool m_IsRecording = false;
    bool m_IsThreadable = false;
    const BuiltinShaderParamIndices* m_BuiltinParamIndices[kShaderProgramStageCount];
    BuiltinShaderParamIndices m_DefaultBuiltinParamIndices;
    DynamicArray<MaterialPropertyRecord> m_MaterialProperties;
    DynamicArray<float> m_MaterialPropertyValues;
    bool m_InvertProjectionMatrix = false;
    int m_Renderer = kGfxRendererNone;
    bool m_UsesOpenGLTextureCoords = false;
    bool m_UsesHalfTexelOffset = false;
    int m_DeviceIntSetting = 0;
    int m_FramebufferDepthFormat = 0;
    RenderSurfaceHandle m_BackBufferColor = nullptr;
    RenderSurfaceHandle m_BackBufferDepth = nullptr;
    VBOListNode* m_VBOList = nullptr;
};

// A device that could be driven from a worker thread; programs are bound with their values
// gathered up front (GraphicsHelper::SetShaders).
class GfxThreadableDevice : public GfxDevice
{
public:
    virtual void SetWorkerThreadFlag(bool) {}
    virtual bool IsThreadableDevice() const = 0;
    virtual void SetTextureCombinersThreadable(TextureCombiners* combiners, const TextureBinding* bindings, const Vector4f* texColors) = 0;
    virtual void SetShadersThreadable(const ChannelAssigns* channels, GpuProgram* const programs[kShaderProgramStageCount],
                                      const GpuProgramParameters* const params[kShaderProgramStageCount],
                                      const uint8_t* const paramsBuffer[kShaderProgramStageCount]) = 0;
    virtual GpuProgramParameters* CreateShaderParameters(GpuProgramStage* stage, int fogMode) = 0;
    virtual void RegisterNativeTextureThreadable(TextureID, intptr_t) {}
    void SetShadersMainThread(GpuProgram* const programs[kShaderProgramStageCount], const Tintforge::PropertySheet* sheet) override;
};

// Device creation and access.
enum GfxThreadingMode
{
    kGfxThreadingModeDirect = 0,
    kGfxThreadingModeThreaded = 1,
    kGfxThreadingModeNonThreaded = 2,
};
enum
{
    kGfxCreateThreaded = 1,
    kGfxCreateDirect = 4,
    kGfxCreateNoWorker = 8,             // a client without worker and without real device
    kGfxCreateWorkerWithoutThread = 16, // the worker runs on the caller's thread
};

// The host's API choice (2 GLES2, 3 GLES3, 4 Metal; anything else none) to a renderer code.
int RendererFromRenderingAPI(int api);
// Creates the device of the host's chosen API and makes it the main device; false when none
// could be made (the host reports it).
bool InitializeGfxDevice(int renderingAPI);
GfxDevice* CreateRealGfxDevice(int renderer);
GfxDevice* CreateGfxDevice(int renderer, int flags, int commandBufferSize, void* options);
// A backend registers its constructor for its renderer code; until it does, that renderer
// gives no device.
typedef GfxDevice* (*GfxDeviceFactory)();
void RegisterGfxDeviceFactory(int renderer, GfxDeviceFactory factory);
// The recording client's constructor (renderer, flags, command buffer size, memory block);
// until one is registered, requests for a client give the direct device.
typedef GfxDevice* (*GfxDeviceClientFactory)(int renderer, int flags, int commandBufferSize, void* memory);
void RegisterGfxDeviceClientFactory(GfxDeviceClientFactory factory);

GfxDevice& GetGfxDevice();
GfxDevice* GetGfxDevicePtr();
bool IsGfxDevice();
// A built-in vector or matrix set by its shader name on the current device; an unknown name,
// or no device, does nothing.
void SetBuiltinVectorByName(const char* name, const Vector4f& value);
void SetBuiltinMatrixByName(const char* name, const Matrix4x4f& value);
// The device that executes commands, as the calling thread may use it: the real device on
// the thread that owns it; elsewhere (the main thread behind a threaded client) the main device.
GfxDevice& GetRealGfxDevice();
void SetGfxDevice(GfxDevice* device);
void SetRealGfxDevice(GfxDevice* device);
void SetRealGfxDeviceThreadOwnership();
void DestroyGfxDevice();
void DestroyRealGfxDevice();
void SetGfxThreadingMode(int mode);
int GetGfxThreadingMode();

// Free functions of the base.
void GetGPUProjectionMatrix(const Matrix4x4f& in, bool usesGLConventions, bool renderIntoTexture, Matrix4x4f& out);
void SetupVertexLight(GfxDevice& device, int lightIndex, const GfxVertexLight& light);
void RegisterVBO(GfxDevice& device, VBO& vbo);
void UnregisterVBO(GfxDevice& device, VBO& vbo);
void RecreateVBOs(GfxDevice& device);
void ReleaseVBOs(GfxDevice& device);
void ApplyTextureBinding(GfxDevice& device, int unit, int samplerUnit, const TextureBinding& binding);
enum { kMaxStaticBatchIndices = 49152 };
inline int GetMaxStaticBatchIndices() { return kMaxStaticBatchIndices; }
// Dynamic batches raise indices by up to the vertices written; a raised index must stay 16 bits.
enum { kMaxDynamicBatchVertices = 65536 };

// ReloadDeviceResources flags and the hooks of the areas it reloads.
enum
{
    kReloadRenderTextures = 1,
    kReloadShaders = 2,
    kReloadTextures = 4,
};
struct DeviceResourceHooks
{
    void (*reloadAllTextures)(bool unload, bool upload) = nullptr;
    void (*rebuildAllShaders)() = nullptr;
    void (*releaseAllRenderTextures)() = nullptr;
    // Native render plugins' event callbacks, called by SendPluginRenderEvent.
    void (*dispatchPluginRenderEvent)(int eventID) = nullptr;
};
DeviceResourceHooks& GetDeviceResourceHooks();
void ReloadDeviceResources(int flags);

// Reset the texture and compute buffer ID counters (tests only: IDs are never reused).
uint32_t GetLastIssuedTextureID();
