#pragma once
// The recording client: stands in front of the real device and answers the whole device
// interface on the calling thread. Threaded, it turns each call into a command of the main
// stream, which the worker replays on the real device on its own thread; not threaded, it
// calls the real device directly. Either way it keeps its own copy of the state callers read
// back, so queries never wait, and while a display list is recorded it writes into a second,
// growable stream.
#include <map>
#include "Runtime/GfxDevice/DisplayListPatches.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Threaded/GfxCommands.h"
#include "Runtime/Serialize/StreamRingBuffer.h"

class GfxDeviceWorker;
class ThreadedDynamicVBO;
class ThreadedDisplayList;
class GfxDisplayList;

// One of the client's two command streams: slot 0 carries the main stream to the worker,
// slot 1 records display lists.
struct ClientStreamSlot
{
    StreamRingBuffer stream;
    DisplayListPatchRecorder recorder; // its uncacheable flag is the slot's
    bool shadersSet = false;
    bool activeShaders[kShaderProgramStageCount] = {};
    int32_t fogOffset = -1; // -1 no fog command, -2 fog disabled, else the fog record's offset

    // After a recording became a list: empty again, memory kept.
    void Reset();
};

enum { kGfxDefaultCommandBufferSize = 8 * 1024 * 1024, kGfxDisplayListNestingLimit = 4 };

class GfxDeviceClient : public GfxThreadableDevice, public GfxShaderStageSink
{
public:
    // Made by the factory: threaded serializes into the main stream; noWorker makes a client
    // without worker and real device; memory (or null) holds the main stream.
    GfxDeviceClient(bool threaded, bool noWorker, int bufferSize, void* memory);
    ~GfxDeviceClient() override;

    // The factory's steps after construction: the real device the worker made.
    void LinkRealDevice(GfxDevice* real);
    void SetupWithoutWorker();
    GfxDeviceWorker* GetWorker() const { return m_Worker; }
    GfxDevice* GetRealDevice() const { return m_Real; }
    bool IsThreadedClient() const { return m_Threaded; }
    bool IsSerializing() const { return m_Serializing; }
    StreamRingBuffer& GetMainStream() { return m_Slots[0].stream; }
    StreamRingBuffer& GetCurrentStream() { return *m_CurrentStream; }
    ClientStreamSlot& GetCurrentSlot() { return *m_CurrentSlot; }
    // Reads the capability bytes back through the stream (a client without worker).
    void ReadDeviceCaps();
    const DynamicArray<uint8_t>& GetReadBack() const { return m_ReadBack; }
    int GetPresentCounter() const { return m_PresentCounter; }

    // Display lists (one level): while recording, every recorded operation goes into the
    // recording stream. EndRecording plays the list once; false and null when it cannot be
    // kept.
    bool BeginRecording();
    bool EndRecording(GfxDisplayList** outList);
    // What a played list tells the client, so its caches match the real device.
    void RestoreFogDisabled() { m_Fog.mode = kFogDisabled; }
    void RestoreFogParams(const GfxFogParams& fog) { m_Fog = fog; }
    void RestoreActiveShaderFlags(const bool flags[kShaderProgramStageCount]);
    const GfxFogParams& GetFogParams() const { return m_Fog; }

    // ---- The device interface ----
    void InvalidateState() override;
    void AcquireThreadOwnership() override {}
    void ReleaseThreadOwnership() override {}
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    void SetInvertProjectionMatrix(bool enable) override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void RecordSetBlendState(const DeviceBlendState* state, const Tintforge::FloatVal& alphaRef, const Tintforge::PropertySheet* sheet) override;
    void SetBlendState(const DeviceBlendState* state, float alphaRef) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override;
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetUserBackfaceMode(bool enable) override;
    void SetWireframe(bool wire) override;
    bool GetWireframe() const override { return m_Wireframe; }

    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void GetWorldViewMatrix(Matrix4x4f& outMatrix) const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
    const Matrix4x4f& GetViewMatrix() const override { return m_BuiltinParamValues.matrices[kShaderMatView]; }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Projection; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_BuiltinParamValues.matrices[kShaderMatProj]; }
    void SetInverseScale(float invScale) override;
    void SetNormalizationBackface(int mode, bool backface) override;

    void SetFFLighting(bool on, bool separateSpecular, int colorMaterial) override;
    void RecordSetMaterial(const Tintforge::VectorVal& ambient, const Tintforge::VectorVal& diffuse, const Tintforge::VectorVal& specular,
                           const Tintforge::VectorVal& emissive, const Tintforge::FloatVal& shininess, const Tintforge::PropertySheet* sheet) override;
    void SetMaterial(const float ambient[4], const float diffuse[4], const float specular[4], const float emissive[4], float shininess) override;
    void RecordSetColor(const Tintforge::VectorVal& color, const Tintforge::PropertySheet* sheet) override;
    void SetColor(const float color[4]) override;
    void SetViewport(int x, int y, int width, int height) override;
    void GetViewport(int* values) const override;
    void SetScissorRect(int x, int y, int width, int height) override;
    void DisableScissor() override;
    bool IsScissorEnabled() const override { return m_ScissorEnabled == 1; }
    void GetScissorRect(int values[4]) const override;
    TextureCombiners* CreateTextureCombiners(int count, const void* stages, const Tintforge::PropertySheet* sheet) override;
    void DeleteTextureCombiners(TextureCombiners*& combiners) override;
    void SetTextureCombiners(TextureCombiners* combiners, const Tintforge::PropertySheet* sheet) override;
    void SetTexture(int stage, int unit, int samplerUnit, TextureID texture, int dimension, float bias) override;
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel, bool hasMipMap, bool flag) override;
    void SetTextureTransform(int unit, int dimension, int texGen, bool identity, const float matrix[16]) override;
    void SetTextureName(TextureID texture, const char* name) override;
    void SetMaterialProperties(const MaterialPropertyBlockData& block) override;

    GpuProgram* CreateGpuProgram(const char* source, CreateGpuProgramOutput& output) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    bool IsShaderActive(int stage) const override;
    void DestroyGpuProgramParameters(GpuProgramParameters* params) override;
    void AddConstantBuffer(int id, int size) override;

    void DisableLights(int startLight) override;
    void SetLight(int light, const GfxVertexLight& data) override;
    void SetAmbient(const float ambient[4]) override;
    void RecordEnableFog(int fogMode, const Tintforge::VectorVal& color, const Tintforge::FloatVal& start, const Tintforge::FloatVal& end,
                         const Tintforge::FloatVal& density, const Tintforge::PropertySheet* sheet) override;
    void EnableFog(const GfxFogParams& fog) override;
    void DisableFog() override;

    VBO* CreateVBO() override;
    void DeleteVBO(VBO* vbo) override;
    DynamicVBO& GetDynamicVBO() override;

    uint32_t GetNextCPUFence() override { return m_Threaded ? m_LastFence + 1 : 0; }
    uint32_t InsertCPUFence() override;
    void WaitCPUFence(uint32_t fence) override;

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
    void SetRenderTargetsWithFlags(int count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int mipLevel, int face, uint32_t flags) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void DiscardContents(RenderSurfaceHandle& handle) override;
    void NotifyTargetNotCleared() override {}
    void NotifySurfaceRestored(RenderSurfaceHandle) override {}
    void ResolveDepthIntoTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth) override;
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override;
    RenderSurfaceHandle GetActiveRenderDepthSurface() override { return m_ActiveDepth; }
    bool IsRenderTargetSizeSupported(int width, int height) const override;
    void SetSurfaceFlags(RenderSurfaceHandle handle, uint32_t flags, uint32_t keepFlags) override;

    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture) override;
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height, int format, int mipCount,
                         uint32_t uploadFlags, int skipMipLevels, int colorSpace) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width, int height, int format,
                                int colorSpace) override;
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, int format, int mipCount,
                           uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount,
                         uint32_t uploadFlags) override;
    void DeleteTexture(TextureID texture) override;
    void GetTextureFormatCaps(int format, bool& outSupported, bool& outFilterable) override;
    void UpdateTextureFromBuffer() override;

    bool IsReadyToBeginFrame() override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentToScreen() override { PresentFrame(); }
    void PresentFrame() override;
    bool IsValidState() override;
    bool HandleInvalidState() override;
    void ResetDynamicResources() override;
    void FinishRendering() override;
    void MakeContextCurrent() override;
    void ClearCurrentContext() override;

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

    void BeforeDrawCall(bool) override {}
    bool IsPositionRequiredForTexGen(int unit) const override;
    bool IsNormalRequiredForTexGen(int unit) const override;
    bool IsPositionRequiredForTexGenAny() const override;
    bool IsNormalRequiredForTexGenAny() const override;

    void BeginProfileEvent(const char* name) override;
    void ResetFrameStats() override;
    void BeginFrameStats() override;
    void EndFrameStats() override;
    GfxDeviceStats& GetFrameStats() override;
    GfxDeviceStats& RestoreFrameStats() override;
    // The worker's draw counters into the live statistics.
    void SynchronizeStats();
    void RecreateContextObjects() override;
    int GetDefaultRTFormat() const override;
    int GetDefaultHDRRTFormat() const override;
    void* GetNativeTexturePointer(TextureID texture) override;

    void* CreateComputeProgram(const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(void*& program) override;
    void CreateComputeConstantBuffers(int count, const int* sizes, uint64_t* outHandles) override;
    void DestroyComputeConstantBuffers(int count, uint64_t* handles) override;
    void CreateComputeBuffer(int handle, int64_t count, int64_t stride, uint32_t type) override;
    void DestroyComputeBuffer(int handle) override;
    void SetComputeBufferData(int handle, const void* data, size_t byteCount) override;
    void CopyComputeBufferCount(int source, int destination, uint32_t offset) override;
    void DrawProceduralIndirect(GfxPrimitiveType topology, uint64_t buffer, uint32_t offset) override;

    // Threadable side: a pass's programs with their gathered values.
    bool IsThreadableDevice() const override { return true; }
    void SetTextureCombinersThreadable(TextureCombiners* combiners, const TextureBinding* bindings, const Vector4f* texColors) override;
    void SetShadersThreadable(const ChannelAssigns* channels, GpuProgram* const programs[kShaderProgramStageCount],
                              const GpuProgramParameters* const params[kShaderProgramStageCount],
                              const uint8_t* const buffers[kShaderProgramStageCount]) override;
    GpuProgramParameters* CreateShaderParameters(GpuProgramStage* stage, int fogMode) override;
    // While recording: the values go straight into the recording, noted as patches.
    void SetShadersFromStages(GpuProgramStage* const stages[kShaderProgramStageCount], const Tintforge::PropertySheet* sheet) override;

    // ---- Writing ----
    void WriteCommand(GfxCommand command) { GfxStream::WriteCommand(*m_CurrentStream, command); }
    template<class T> void Write(const T& value) { GfxStream::Write(*m_CurrentStream, value); }
    void Publish() { m_CurrentStream->WriteSubmitData(); }
    // Texture and buffer data: in place, or streamed when large on the main stream.
    void WriteInlineData(const void* data, uint32_t size);
    // Publishes and waits for the worker's answer (nothing to wait for without one).
    void SubmitAndWait();
    // Marks the recording uncacheable when something that cannot be replayed is written.
    void MarkUncacheable()
    {
        if (m_RecordingDepth > 0)
            m_CurrentSlot->recorder.uncacheable = true;
    }
    bool IsRecordingList() const { return m_RecordingDepth > 0; }
    // The open recording's patch recorder, or null when nothing records.
    DisplayListPatchRecorder* RecordingPatches();

private:
    template<class Payload>
    Payload* RecordPayload(GfxCommand command, const DisplayListPatchRecorder* recorder, Payload& local, const void*& streamStart);
    // The recorded operations' other side: not serializing, the real device (if any) is
    // called with the same arguments and true is answered.
    template<class Call> bool CallsRealDevice(Call&& call)
    {
        if (m_Serializing)
            return false;
        if (m_Real != nullptr)
            call(*m_Real);
        return true;
    }
    template<class Record, class Direct, class... Values> void WriteSetState(GfxCommand command, const Record* record, Direct direct, Values... values);
    template<class Map, class Record> Record* FindOrCreateState(Map& map, const typename Map::key_type& description, GfxCommand command);
    void WriteRenderTargets(GfxCommand command, int count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int mipLevel, int face,
                            uint32_t flags);
    void UpdateTexGenMask(int unit, int texGen);
    void NoteActiveShaders(GpuProgram* const programs[kShaderProgramStageCount]);
    void WriteMatrix(GfxCommand command, const Matrix4x4f& matrix);

    GfxDeviceWorker* m_Worker = nullptr;
    GfxDevice* m_Real = nullptr;
    GfxThreadableDevice* m_RealThreadable = nullptr;
    bool m_Threaded;
    bool m_Serializing;
    int m_RecordingDepth = 0;
    ClientStreamSlot m_Slots[2];
    ClientStreamSlot* m_CurrentSlot;
    StreamRingBuffer* m_CurrentStream;
    ThreadedDynamicVBO* m_DynamicVBO = nullptr;

    std::map<GfxBlendState, ClientBlendState> m_BlendStates;
    std::map<GfxDepthState, ClientDepthState> m_DepthStates;
    std::map<GfxStencilState, ClientStencilState> m_StencilStates;
    std::map<GfxRasterState, ClientRasterState> m_RasterStates;

    Matrix4x4f m_World;
    Matrix4x4f m_Projection;
    mutable Matrix4x4f m_WorldView;
    mutable int m_MatrixDirty = 7;
    int m_Viewport[4] = {0, 0, 0, 0};
    int m_Scissor[4] = {0, 0, 0, 0};
    int m_ScissorEnabled = -1;
    GfxFogParams m_Fog;

    ClientRenderSurface* m_ActiveColor[4] = {nullptr, nullptr, nullptr, nullptr};
    ClientRenderSurface* m_ActiveDepth = nullptr;
    ClientRenderSurface m_BackBufferColorRecord;
    ClientRenderSurface m_BackBufferDepthRecord;

    int m_HandOverCount = 0;
    uint32_t m_LastFence = 0;
    int m_PresentCounter = 0;
    bool m_PresentPending = false;
    bool m_Wireframe = false;
    bool m_SRGBWrite = false;
    double m_WriterWaitAtFrameStart = 0.0;
    DynamicArray<uint8_t> m_ReadBack;
    uint32_t m_TexGenPositionMask = 0;
    uint32_t m_TexGenNormalMask = 0;
};

// Makes CreateGfxDevice's client path available (tests and the host harness ask for it).
void InstallGfxDeviceClient();
// The client path's second half for a client with worker (the client's threading mode set):
// starts the worker and its real device and links them; on failure deletes the client and
// answers null.
GfxDevice* StartGfxDeviceClient(GfxDeviceClient* client, int renderer, int flags);
