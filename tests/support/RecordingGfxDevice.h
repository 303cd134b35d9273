/*
 * Stands in for the graphics device in tests and keeps a record of what rendering code asked for.
 * Calls arrive through the null device's virtual interface, and the lines written with Log gather
 * in one list that tests read back, filter by name or clear. The two buffer classes each hold a
 * reference to the device, so buffer work lands in the same ordered log as device work. Larger
 * payloads such as vertices, indices and texture bytes are kept in public members beside the log.
 * Public flags work the other way: a test sets them to choose what the device and its buffers
 * answer.
 */
#pragma once
// A null device that writes one text line per device call into its log, for tests that
// check what rendering code asked of the device. Its CaptureScreenshot answers with an
// image a test sets. Draws through its buffers are logged with their counts, and the last
// dynamic chunk's data stays readable.
#include <string>
#include <vector>
#include "Runtime/GfxDevice/NullGfxDevice.h"

// Declared early because both buffer classes hold a reference to the device, while the device
// class below names the buffer classes in its own methods.
class RecordingGfxDevice;

class RecordingDynamicVBO : public NullDynamicVBO
{
public:
    // The device passed in must outlive this buffer, which keeps a reference and not a copy.
    explicit RecordingDynamicVBO(RecordingGfxDevice& device);
    // Vertices and indices of the last chunk drawn (what ReleaseChunk handed over).
    std::vector<uint8_t> lastDrawnVertices;
    // Indices are 16 bits wide, so a single one can name vertices 0 to 65535.
    std::vector<uint16_t> lastDrawnIndices;

protected:
    // The three chunk steps are protected, so a test reaches them through the base class's public
    // calls and not directly. This first one takes upper limits and hands back where to write
    // through the two out pointers.
    bool AllocateChunk(uint32_t maxVertices, uint32_t maxIndices, void** outVertices, void** outIndices) override;
    void SubmitChunk(uint32_t vertices, uint32_t indices) override;
    // Takes no counts, so what is drawn depends on the SubmitChunk call that came before it.
    void DrawSubmittedChunk(const ChannelAssigns& channels) override;

private:
    // A reference cannot be rebound, so a buffer reports to one device for its whole life and
    // cannot be copy-assigned.
    RecordingGfxDevice& m_Recorder;
};

class RecordingVBO : public NullVBO
{
public:
    explicit RecordingVBO(RecordingGfxDevice& device);
    // The start is a byte offset while the length is a number of indices. With 16-bit indices, a
    // draw of 30 indices that starts at index 6 passes 12 and 30.
    void DrawVBO(const ChannelAssigns& channels, uint32_t firstIndexByte, uint32_t indexCount, GfxPrimitiveType topology, uint32_t firstVertex,
                 uint32_t vertexCount) override;
    // Here the indices come from the caller's array and not from the buffer, and start at its
    // first element, so no byte offset is needed.
    void DrawCustomIndexed(const ChannelAssigns& channels, const uint16_t* indices, uint32_t indexCount, GfxPrimitiveType topology,
                           uint32_t vertexRangeBegin, uint32_t vertexRangeEnd, uint32_t drawVertexCount) override;
    // Uploads and usage hints are logged too; the last descriptions stay readable.
    void UpdateVertexData(const VertexBufferData& data) override;
    void UpdateIndexData(const IndexBufferData& data) override;
    void SetVertexStreamMode(unsigned stream, VertexStreamMode mode) override;
    void SetIndicesDynamic(bool dynamic) override;
    // The vector owns its elements, so a test can read them after the array given to
    // DrawCustomIndexed is gone.
    std::vector<uint16_t> lastCustomIndices;
    VertexBufferData lastVertexData;
    IndexBufferData lastIndexData;
    // Answered by IsVertexBufferLost (a dynamic buffer whose contents the device dropped).
    bool vertexBufferLost = false;
    // Answered by IsUsingCPUVertices / IsUsingCPUIndices.
    bool usesCPUVertices = false;
    // Separate from the vertex flag, so a test can have one kind of data on the CPU without the
    // other.
    bool usesCPUIndices = false;
    // The stream number is ignored: one flag answers for every stream, so a test cannot lose just
    // one of them.
    bool IsVertexBufferLost(uint32_t) const override { return vertexBufferLost; }
    // Read afresh at each call, so a test may flip the flag between two draws of the same buffer.
    bool IsUsingCPUVertices() const override { return usesCPUVertices; }
    bool IsUsingCPUIndices() const override { return usesCPUIndices; }
    void ReleaseSourceCopy() override;

private:
    RecordingGfxDevice& m_Recorder;
};

class RecordingGfxDevice : public NullGfxDevice
{
public:
    RecordingGfxDevice();
    ~RecordingGfxDevice() override;

    // Every call so far, one line each ("Name(arguments)").
    const std::vector<std::string>& Calls() const { return m_Calls; }
    // The lines that start with the name.
    std::vector<std::string> CallsNamed(const std::string& name) const;
    // The name is matched as a prefix, so "SetTexture" also counts lines that start with
    // "SetTextureTransform" or "SetTextureName". Pass "SetTexture(" with the bracket to count that
    // call alone.
    int CountCalls(const std::string& name) const { return int(CallsNamed(name).size()); }
    // Empties the lines only. The uploaded texture bytes and the last data held by the buffers
    // stay, so a test that checks those must reset them itself.
    void ClearCalls() { m_Calls.clear(); }
    // Logging costs time; benchmarks switch it off.
    void SetLogging(bool enabled) { m_Logging = enabled; }
    // Lets a caller skip the cost of formatting a line while logging is off.
    bool IsLogging() const { return m_Logging; }
    // Public because the buffer classes are not friends of the device and can add their lines in
    // no other way.
    void Log(const std::string& line);
    // The bytes of every UploadTexture2D, in order.
    std::vector<std::vector<uint8_t>> uploadedTexture2DData;

    // The image CaptureScreenshot copies from (RGBA32, bottom row first).
    void SetScreenshotImage(int width, int height, const std::vector<uint8_t>& rgba32);

    // Returns the recording type, so tests can read the last drawn vertices and indices. Rendering
    // code uses GetDynamicVBO, which gives the plain interface.
    RecordingDynamicVBO& GetRecordingDynamicVBO();
    // What buffers made from now on answer to IsUsingCPUVertices / IsUsingCPUIndices.
    bool newVBOsUseCPUVertices = false;
    // Changing this does not reach buffers that already exist; set usesCPUIndices on those.
    bool newVBOsUseCPUIndices = false;

    // Each method below is marked override, so a changed signature in the base class stops the
    // build. Without the mark it would become a new overload, and calls through the base interface
    // would silently miss the log.
    void InvalidateState() override;
    // The array bound on color is not enforced by the language; the caller must supply four
    // floats.
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    void SetInvertProjectionMatrix(bool enable) override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    // The alpha reference comes with the call and not with the state object, so one blend state
    // can be set with different references. SetStencilState takes its reference value in the same
    // way.
    void SetBlendState(const DeviceBlendState* state, float alphaRef) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetWireframe(bool wire) override;
    void SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType) override;
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    void SetNormalizationBackface(int mode, bool backface) override;
    void SetMaterial(const float* ambient, const float* diffuse, const float* specular, const float* emissive, float shininess) override;
    void SetColor(const float color[4]) override;
    void SetViewport(int x, int y, int width, int height) override;
    void SetScissorRect(int x, int y, int width, int height) override;
    void DisableScissor() override;
    void SetTexture(int stage, int unit, int samplerUnit, TextureID texture, int dimension, float bias) override;
    void SetTextureTransform(int unit, int dimension, int texGen, bool identity, const float* matrix) override;
    void SetLight(int light, const GfxVertexLight& data) override;
    void DisableLights(int startLight) override;
    void SetAmbient(const float ambient[4]) override;
    void EnableFog(const GfxFogParams& fog) override;
    void DisableFog() override;
    // The newVBOsUseCPU flags matter at this point, so a test must set them before the code under
    // test creates its buffers.
    VBO* CreateVBO() override;
    void DeleteVBO(VBO* vbo) override;
    DynamicVBO& GetDynamicVBO() override;
    void BeginSkinning(int maxSkinCount) override;
    bool SkinMesh(SkinMeshInfo& skin, VBO* vbo) override;
    void EndSkinning() override;
    // Channels and topology are fixed here, while the buffer and matrix arrive only in
    // EndStaticBatching. The meshes between the two calls give nothing but index and vertex
    // ranges, so everything in one static batch shares those four things.
    void BeginStaticBatching(const ChannelAssigns& channels, GfxPrimitiveType topology) override;
    bool StaticBatchMesh(uint32_t firstVertex, uint32_t vertexCount, const uint16_t* indices, uint32_t firstIndexByte, uint32_t indexCount) override;
    void EndStaticBatching(VBO& vbo, const Matrix4x4f& matrix, int transformType, int sourceChannels) override;
    // Sets the limits on vertices and indices for the whole batch. Unlike static batching, each
    // mesh added afterwards brings its own matrix, so EndDynamicBatching takes none.
    bool BeginDynamicBatching(const ChannelAssigns& channels, uint32_t channelMask, uint32_t maxVertices, uint32_t maxIndices,
                              GfxPrimitiveType topology) override;
    bool DynamicBatchMesh(const Matrix4x4f& matrix, const VertexBufferData& vertices, uint32_t firstVertex, uint32_t vertexCount,
                          const uint16_t* indices, uint32_t firstIndexByte, uint32_t indexCount) override;
    void EndDynamicBatching(int transformType) override;
    // Takes raw bytes with a vertex count but no stride or layout, so their meaning has to come
    // from the channels given when the batch began.
    bool DynamicBatchVertices(const Matrix4x4f& matrix, const uint8_t* vertices, uint32_t vertexCount, const uint16_t* indices,
                              uint32_t indexCount) override;
    RenderSurfaceHandle CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth, int dimension, int format,
                                                 uint32_t flags) override;
    void DestroyRenderSurface(RenderSurfaceHandle& handle) override;
    // The count covers the colors array alone; the one mip level and face apply to the call as a
    // whole.
    void SetRenderTargets(int count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int mipLevel, int face) override;
    TextureID CreateTextureID() override;
    // Each upload adds an entry to uploadedTexture2DData. The entry carries no texture ID, so
    // tests match it by upload order: the third upload is at index 2.
    void UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height, int format, int mipCount,
                         uint32_t uploadFlags, int skipMipLevels, int colorSpace) override;
    void DeleteTexture(TextureID texture) override;
    void BeginFrame() override;
    void EndFrame() override;
    void PresentToScreen() override;
    void ImmediateBegin(GfxPrimitiveType type) override;
    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateColor(float r, float g, float b, float a) override;
    void ImmediateEnd() override;
    // The caller's buffer comes without a size and must hold width * height * 4 bytes, so a 2 by 3
    // capture needs 24.
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    void BeforeDrawCall(bool immediateMode) override;
    // This and the next query answer straight from a flag and add no line to the log.
    bool IsPositionRequiredForTexGenAny() const override { return positionForTexGen; }
    bool IsNormalRequiredForTexGenAny() const override { return normalForTexGen; }
    // The three arrays run in parallel, one entry per shader stage. They decay to pointers, so the
    // caller must supply kShaderProgramStageCount entries in each.
    void SetShadersThreadable(const ChannelAssigns* channels, GpuProgram* const programs[kShaderProgramStageCount],
                              const GpuProgramParameters* const params[kShaderProgramStageCount],
                              const uint8_t* const buffers[kShaderProgramStageCount]) override;

    // Further operations, each logged and passed on.
    void AcquireThreadOwnership() override;
    void ReleaseThreadOwnership() override;
    void SetDeviceIntSetting(int value) override;
    void SetSRGBWrite(bool enable) override;
    void SetUserBackfaceMode(bool enable) override;
    void SetInverseScale(float invScale) override;
    void SetFFLighting(bool on, bool separateSpecular, int colorMaterial) override;
    TextureCombiners* CreateTextureCombiners(int count, const void* stages, const Tintforge::PropertySheet* sheet) override;
    // The pointer is taken by reference, which lets the call change the caller's own variable.
    void DeleteTextureCombiners(TextureCombiners*& combiners) override;
    void SetTextureCombiners(TextureCombiners* combiners, const Tintforge::PropertySheet* sheet) override;
    void SetTextureParams(TextureID texture, int dimension, int filter, int wrap, int anisoLevel, bool hasMipMap, bool flag) override;
    void SetTextureName(TextureID texture, const char* name) override;
    void SetMaterialProperties(const MaterialPropertyBlockData& block) override;
    GpuProgram* CreateGpuProgram(const char* source, CreateGpuProgramOutput& output) override;
    void SetShadersMainThread(GpuProgram* const programs[kShaderProgramStageCount], const Tintforge::PropertySheet* sheet) override;
    void DestroyGpuProgramParameters(GpuProgramParameters* params) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void AddConstantBuffer(int id, int size) override;
    void AddBatchingStats(int batchedTris, int batchedVerts, int batchedCalls) override;
    RenderSurfaceHandle CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int dimension, int depthFormat,
                                                 uint32_t flags) override;
    void SetRenderTargetsWithFlags(int count, RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int mipLevel, int face, uint32_t flags) override;
    void ResolveColorSurface(RenderSurfaceHandle source, RenderSurfaceHandle destination) override;
    void DiscardContents(RenderSurfaceHandle& handle) override;
    void SetBackBufferColorSurface(RenderSurfaceHandle handle) override;
    void SetBackBufferDepthSurface(RenderSurfaceHandle handle) override;
    void SetSurfaceFlags(RenderSurfaceHandle handle, uint32_t flags, uint32_t keepFlags) override;
    void FreeTextureID(TextureID texture) override;
    void RegisterNativeTexture(TextureID texture, intptr_t nativeTexture) override;
    void UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width, int height, int format,
                                int colorSpace) override;
    // Takes both the total byte count and the byte count of one face, and a single size because
    // cube faces are square.
    void UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, int format, int mipCount,
                           uint32_t uploadFlags, int colorSpace) override;
    void UploadTexture3D(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount,
                         uint32_t uploadFlags) override;
    void PresentFrame() override;
    void FinishRendering() override;
    void ImmediateNormal(float x, float y, float z) override;
    void ImmediateTexCoordAll(float x, float y, float z) override;
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    bool ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY) override;
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle depth, int x, int y, int width, int height) override;
    void AfterDrawCall() override;
    void ResetFrameStats() override;
    void BeginFrameStats() override;
    void EndFrameStats() override;
    void RecreateContextObjects() override;
    void SendPluginRenderEvent(int eventID) override;
    int CreateComputeBufferID() override;
    void* CreateComputeProgram(const uint8_t* code, size_t codeSize) override;
    // Both arrays are described by the one count: sizes is read and outHandles written, so each
    // needs that many elements.
    void CreateComputeConstantBuffers(int count, const int* sizes, uint64_t* outHandles) override;
    void DestroyComputeConstantBuffers(int count, uint64_t* handles) override;
    void CreateComputeBuffer(int handle, int64_t count, int64_t stride, uint32_t type) override;
    void DestroyComputeBuffer(int handle) override;
    void SetComputeBufferData(int handle, const void* data, size_t byteCount) override;
    void CopyComputeBufferCount(int source, int destination, uint32_t offset) override;
    void DrawProceduralIndirect(GfxPrimitiveType topology, uint64_t buffer, uint32_t offset) override;
    void SetWorkerThreadFlag(bool worker) override;
    void SetTextureCombinersThreadable(TextureCombiners* combiners, const TextureBinding* bindings, const Vector4f* texColors) override;
    GpuProgramParameters* CreateShaderParameters(GpuProgramStage* stage, int fogMode) override;

    // Answers as the device of another renderer (program-source checks).
    void SetRendererForTest(int renderer) { m_Renderer = renderer; }

    // What the fixed-function texture-coordinate generation needs (batch renderer tests).
    bool positionForTexGen = false;
    // Independent of the position flag, so tests can cover all four combinations.
    bool normalForTexGen = false;

private:
    // Calls() returns a reference to this list, so a held reference sees later lines too. A
    // reference to a single line can dangle once the list grows.
    std::vector<std::string> m_Calls;
    bool m_Logging = true;
    int m_ScreenshotWidth = 0;
    int m_ScreenshotHeight = 0;
    // Four bytes per pixel with the bottom row first. In an image 4 pixels wide, the pixel at x 1,
    // y 2 starts at byte (2 * 4 + 1) * 4 = 36.
    std::vector<uint8_t> m_ScreenshotImage;
};

// Formats like printf into a std::string.
std::string RecordingFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
