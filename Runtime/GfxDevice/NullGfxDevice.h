/*
 * Implements the device interface in ordinary CPU memory and supplies the two buffer classes used
 * for mesh and streamed geometry. Calls that change state store it in members, which the getters
 * read back, while calls with no effect to keep are empty inline overrides. Both buffer classes
 * hold a plain reference to a device, so the device must outlive them. Draws reach the statistics
 * through CountDraw. Screen contents live in two byte arrays, one for the back buffer and one for
 * the frame last presented.
 */
#pragma once
// The null device (renderer code 4): a complete device that draws nothing. It keeps the
// state caches, matrices, texture IDs and CPU copies of buffers a real device keeps, counts
// draws in the statistics, and presents a frame whose pixels are the clear colour. It backs
// the player's "-api none" and the tests; the recording device extends it.
#include <map>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"

// Vertex data is held by the BufferedVBO base through StoreVertexData, and only the 16-bit indices
// are held here.
class NullVBO : public BufferedVBO
{
public:
    explicit NullVBO(GfxDevice& device) : m_Device(device) {}
    void UpdateVertexData(const VertexBufferData& data) override { StoreVertexData(data); }
    void UpdateIndexData(const IndexBufferData& data) override;
    void DrawVBO(const ChannelAssigns& channels, uint32_t firstIndexByte, uint32_t indexCount, GfxPrimitiveType topology, uint32_t firstVertex,
                 uint32_t vertexCount) override;
    void DrawCustomIndexed(const ChannelAssigns& channels, const uint16_t* indices, uint32_t indexCount, GfxPrimitiveType topology,
                           uint32_t vertexRangeBegin, uint32_t vertexRangeEnd, uint32_t drawVertexCount) override;
    // The data sits in ordinary memory, which no device reset can take away, so callers are never
    // asked to fill the buffer again.
    bool IsVertexBufferLost(uint32_t) const override { return false; }
    // Adds two bytes per stored index to the base figure, so 300 indices add 600 bytes. It counts
    // the vector's size, not its spare capacity.
    int GetRuntimeMemorySize() const override { return BufferedVBO::GetRuntimeMemorySize() + int(m_Indices.size() * 2); }
    // There is no device-side copy to give up. The CPU copies stay, so the buffer keeps its
    // contents after this call.
    void ReleaseDeviceStorage() override {}
    const std::vector<uint16_t>& GetIndices() const { return m_Indices; }

private:
    GfxDevice& m_Device;
    std::vector<uint16_t> m_Indices;
};

// Streams into CPU memory that grows as chunks ask for more.
class NullDynamicVBO : public DynamicVBO
{
public:
    explicit NullDynamicVBO(GfxDevice& device) : m_Device(device) {}
    // This and GetIndexData expose the live vectors, not snapshots. Growth can reallocate them, so
    // take data pointers afresh after another chunk is allocated.
    const std::vector<uint8_t>& GetVertexData() const { return m_Vertices; }
    const std::vector<uint16_t>& GetIndexData() const { return m_Indices; }
    // Refuse the next chunks (tests of the callers' fall-back).
    void SetFailChunks(bool fail) { m_FailChunks = fail; }

protected:
    // The write pointers come back through the two out parameters, and the result tells the caller
    // whether it may write. Callers must handle false, which SetFailChunks exists to provoke.
    bool AllocateChunk(uint32_t maxVertices, uint32_t maxIndices, void** outVertices, void** outIndices) override;
    // Nothing has to be unmapped or uploaded, so the counts are ignored here and the chunk's data
    // simply stays in the vectors.
    void SubmitChunk(uint32_t, uint32_t) override {}
    void DrawSubmittedChunk(const ChannelAssigns& channels) override;

    GfxDevice& m_Device;
    std::vector<uint8_t> m_Vertices;
    std::vector<uint16_t> m_Indices;
    bool m_FailChunks = false;
};

class NullGfxDevice : public GfxThreadableDevice
{
public:
    NullGfxDevice();
    ~NullGfxDevice() override;

    void InvalidateState() override;
    void Clear(uint32_t clearFlags, const float color[4], float depth, int stencil) override;
    DeviceBlendState* CreateBlendState(const GfxBlendState& state) override;
    DeviceDepthState* CreateDepthState(const GfxDepthState& state) override;
    DeviceStencilState* CreateStencilState(const GfxStencilState& state) override;
    DeviceRasterState* CreateRasterState(const GfxRasterState& state) override;
    void SetBlendState(const DeviceBlendState* state, float alphaRef) override;
    void SetRasterState(const DeviceRasterState* state) override;
    void SetDepthState(const DeviceDepthState* state) override;
    void SetStencilState(const DeviceStencilState* state, int stencilRef) override;
    void SetSRGBWrite(bool enable) override { m_SRGBWrite = enable; }
    bool GetSRGBWrite() override { return m_SRGBWrite; }
    void SetUserBackfaceMode(bool enable) override { m_UserBackfaceMode = enable; }
    // The request is dropped, so GetWireframe still answers false after SetWireframe(true).
    void SetWireframe(bool) override {}
    bool GetWireframe() const override { return false; }
    void SetWorldMatrix(const Matrix4x4f& matrix) override;
    void SetViewMatrix(const Matrix4x4f& matrix) override;
    void SetProjectionMatrix(const Matrix4x4f& matrix) override;
    // The product is written to the caller's matrix because only the separate world and view
    // matrices are members. The getters below can return references for the same reason.
    void GetWorldViewMatrix(Matrix4x4f& outMatrix) const override;
    const Matrix4x4f& GetWorldMatrix() const override { return m_World; }
    const Matrix4x4f& GetViewMatrix() const override { return m_View; }
    const Matrix4x4f& GetProjectionMatrix() const override { return m_Projection; }
    // Returns the same object as GetProjectionMatrix, because no graphics API here needs the
    // projection converted to its own clip space.
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return m_Projection; }
    void SetNormalizationBackface(int mode, bool backface) override;
    void SetFFLighting(bool, bool, int) override {}
    void SetMaterial(const float*, const float*, const float*, const float*, float) override {}
    void SetColor(const float color[4]) override;
    void SetViewport(int x, int y, int width, int height) override;
    void GetViewport(int* values) const override;
    void SetScissorRect(int x, int y, int width, int height) override;
    // Only the flag is cleared. The rectangle in m_Scissor keeps its last values.
    void DisableScissor() override { m_ScissorEnabled = false; }
    bool IsScissorEnabled() const override { return m_ScissorEnabled; }
    void GetScissorRect(int values[4]) const override;
    // Draws nothing, so any stages are fine: one shared token stands for every set, which
    // keeps passes without programs supported here as on the drawing devices.
    TextureCombiners* CreateTextureCombiners(int, const void*, const Tintforge::PropertySheet*) override
    {
        // A static's address is non-null and lasts for the whole process. It points at a single
        // char, so the result may be compared or passed back but never dereferenced as a
        // TextureCombiners.
        static char s_Token;
        return reinterpret_cast<TextureCombiners*>(&s_Token);
    }
    // Nothing is freed, since every set is the same static token. Only the caller's pointer is
    // cleared, and other holders of the token are unaffected.
    void DeleteTextureCombiners(TextureCombiners*& combiners) override { combiners = nullptr; }
    void SetTextureCombiners(TextureCombiners*, const Tintforge::PropertySheet*) override {}
    void SetTexture(int, int, int, TextureID, int, float) override {}
    void SetTextureParams(TextureID, int, int, int, int, bool, bool) override {}
    void SetTextureTransform(int, int, int, bool, const float*) override {}
    void SetTextureName(TextureID, const char*) override {}
    // Answers false for each stage, whatever programs were passed to SetShadersThreadable.
    bool IsShaderActive(int) const override { return false; }
    // Takes ownership and frees with plain delete, so the object must come from new. Null is
    // harmless, and the caller's pointer dangles afterwards.
    void DestroyGpuProgramParameters(GpuProgramParameters* params) override { delete params; }
    void DisableLights(int) override {}
    void SetLight(int light, const GfxVertexLight& data) override;
    void SetAmbient(const float ambient[4]) override;
    void EnableFog(const GfxFogParams& fog) override { m_Fog = fog; }
    // Only the mode changes. The other fog values remain in m_Fog until the next EnableFog
    // overwrites the whole record.
    void DisableFog() override { m_Fog.mode = kFogDisabled; }
    VBO* CreateVBO() override;
    void DeleteVBO(VBO* vbo) override;
    DynamicVBO& GetDynamicVBO() override;
    // Null tells callers that no GPU skinning record exists, which is why the related overrides
    // below have nothing to update or free.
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
    void ResolveColorSurface(RenderSurfaceHandle, RenderSurfaceHandle) override {}
    void DiscardContents(RenderSurfaceHandle&) override {}
    // A single colour target is remembered, so index 1 and above give null even if
    // SetRenderTargets was passed a larger count.
    RenderSurfaceHandle GetActiveRenderColorSurface(int index) override { return index == 0 ? m_ActiveColor : nullptr; }
    RenderSurfaceHandle GetActiveRenderDepthSurface() override { return m_ActiveDepth; }
    void SetSurfaceFlags(RenderSurfaceHandle, uint32_t, uint32_t) override {}
    void UploadTexture2D(TextureID texture, int, const uint8_t*, int dataSize, int, int, int, int, uint32_t, int, int) override;
    // A partial update leaves the size recorded for the texture in m_TextureSizes untouched.
    void UploadTextureSubData2D(TextureID, const uint8_t*, int, int, int, int, int, int, int, int) override {}
    void UploadTextureCube(TextureID texture, const uint8_t*, int dataSize, int, int, int, int, uint32_t, int) override;
    void UploadTexture3D(TextureID texture, const uint8_t*, int dataSize, int, int, int, int, int, uint32_t) override;
    void DeleteTexture(TextureID texture) override;
    bool IsReadyToBeginFrame() override { return true; }
    // The flag is set without checking its old value, so calls do not nest: after two BeginFrame
    // calls one EndFrame already marks the frame as finished.
    void BeginFrame() override { m_InsideFrame = true; }
    void EndFrame() override { m_InsideFrame = false; }
    void PresentToScreen() override;
    bool IsValidState() override { return true; }
    void FinishRendering() override {}
    void ImmediateVertex(float x, float y, float z) override;
    void ImmediateNormal(float, float, float) override {}
    void ImmediateColor(float, float, float, float) override {}
    void ImmediateTexCoordAll(float, float, float) override {}
    void ImmediateTexCoord(int unit, float x, float y, float z) override;
    void ImmediateBegin(GfxPrimitiveType type) override;
    void ImmediateEnd() override;
    // The rectangle starts at the bottom-left corner. The caller supplies width * height * 4
    // bytes, for example 1024 for 16 x 16 pixels, and must check the result, as WriteScreenshotPNG
    // does.
    bool CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32) override;
    // Reports failure and leaves the image alone, so callers need a path for devices without
    // readback.
    bool ReadbackImage(ImageReference&, int, int, int, int, int, int) override { return false; }
    void GrabIntoRenderTexture(RenderSurfaceHandle, RenderSurfaceHandle, int, int, int, int) override {}
    void BeforeDrawCall(bool) override {}
    bool IsPositionRequiredForTexGen(int) const override { return false; }
    bool IsNormalRequiredForTexGen(int) const override { return false; }
    bool IsPositionRequiredForTexGenAny() const override { return false; }
    bool IsNormalRequiredForTexGenAny() const override { return false; }
    void RecreateContextObjects() override;
    // The framebuffer size is the screen size: 640 x 480 until the host sets another.
    int GetFramebufferWidth() const override { return m_ScreenWidth; }
    int GetFramebufferHeight() const override { return m_ScreenHeight; }

    // Answering true commits the class to the threadable overrides below, which receive bindings
    // and parameter buffers already gathered instead of property sheets.
    bool IsThreadableDevice() const override { return true; }
    void SetTextureCombinersThreadable(TextureCombiners*, const TextureBinding* bindings, const Vector4f*) override;
    void SetShadersThreadable(const ChannelAssigns*, GpuProgram* const programs[kShaderProgramStageCount],
                              const GpuProgramParameters* const params[kShaderProgramStageCount],
                              const uint8_t* const buffers[kShaderProgramStageCount]) override;
    GpuProgramParameters* CreateShaderParameters(GpuProgramStage* stage, int fogMode) override;

    // The screen the host gave the device; the presented frame has this size.
    void SetScreenSize(int width, int height);
    int GetNormalizationMode() const { return m_NormalizationMode; }
    bool GetOddNegativeScale() const { return m_OddNegativeScale; }
    // Null until a blend state is set. The pointer is borrowed from the device, so it must not be
    // deleted or kept beyond the device's life.
    const DeviceBlendState* GetCurrentBlendState() const { return m_CurrentBlend; }
    const DeviceDepthState* GetCurrentDepthState() const { return m_CurrentDepth; }
    const float* GetClearColor() const { return m_ClearColor; }
    int GetDepthFuncApplied() const { return m_DepthFuncApplied; }

protected:
    // Adds one draw to the statistics.
    void CountDraw(int primitives, int vertices) { m_Stats.AddDrawCall(primitives, vertices); }

    // The state description is the key, so equal descriptions share one entry. A std::map never
    // moves its elements on insertion, so pointers to cached states survive later additions; a
    // container that relocates its elements would break them.
    std::map<GfxBlendState, DeviceBlendState> m_BlendStates;
    std::map<GfxDepthState, DeviceDepthState> m_DepthStates;
    std::map<GfxStencilState, DeviceStencilState> m_StencilStates;
    std::map<GfxRasterState, DeviceRasterState> m_RasterStates;
    const DeviceBlendState* m_CurrentBlend = nullptr;
    // Like m_CurrentStencilRef, this starts at -1, which differs from every non-negative reference
    // and so cannot pass for one already applied.
    float m_CurrentAlphaRef = -1.0f;
    const DeviceDepthState* m_CurrentDepth = nullptr;
    const DeviceStencilState* m_CurrentStencil = nullptr;
    int m_CurrentStencilRef = -1;
    const DeviceRasterState* m_CurrentRaster = nullptr;
    int m_DepthFuncApplied = -1;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
    int m_NormalizationMode = 0;
    bool m_OddNegativeScale = false;
    bool m_UserBackfaceMode = false;
    bool m_SRGBWrite = false;
    int m_Viewport[4] = {0, 0, 0, 0};
    int m_Scissor[4] = {0, 0, 0, 0};
    bool m_ScissorEnabled = false;
    float m_ClearColor[4] = {0, 0, 0, 0};
    float m_CurrentColor[4] = {1, 1, 1, 1};
    GfxFogParams m_Fog;
    int m_ScreenWidth = 640;
    int m_ScreenHeight = 480;
    // Starts null, yet GetDynamicVBO returns a reference, so the object has to exist before that
    // call can return.
    NullDynamicVBO* m_DynamicVBO = nullptr;
    // Both back buffer surfaces are members, so a handle to one must not be freed and is valid
    // only while the device lives.
    RenderSurfaceBase m_BackBufferColorSurface;
    RenderSurfaceBase m_BackBufferDepthSurface;
    RenderSurfaceHandle m_ActiveColor = nullptr;
    RenderSurfaceHandle m_ActiveDepth = nullptr;
    GfxPrimitiveType m_ImmediateType = kPrimitiveTriangles;
    // Immediate geometry is reduced to a type, a vertex count and an open flag; no positions are
    // stored.
    int m_ImmediateVertices = 0;
    bool m_ImmediateOpen = false;
    // Four bytes per pixel, so a 640 x 480 screen takes 1,228,800 bytes.
    std::vector<uint8_t> m_BackBuffer;     // RGBA32, bottom row first
    // Held apart from m_BackBuffer so that a clear made after a present does not alter the frame
    // already presented.
    std::vector<uint8_t> m_PresentedFrame; // the back buffer at the last present
    // The back buffer was written since the last present: a present copies it only then.
    bool m_BackBufferChanged = true;
    std::map<uint32_t, int> m_TextureSizes;
};
