#pragma once
// What the current frame cost on the device: draws, batches, uploads, times and the memory
// taken by the screen and render textures. The device keeps a current and a saved record.
#include <cstdint>

class GfxDeviceStats
{
public:
    struct DrawStats
    {
        int32_t renderTargetChanges = 0;
        int32_t vertexBufferUploads = 0;
        int32_t vertexUploadBytes = 0;
        int32_t indexBufferUploads = 0;
        int32_t indexUploadBytes = 0;
        int32_t calls = 0;
        int32_t triangles = 0;
        int32_t primitives = 0;
        int32_t vertices = 0;
        int32_t batches = 0;
        int32_t batchedCalls = 0;
        int32_t batchedTriangles = 0;
        int32_t batchedVertices = 0;
        int64_t drawTicks = 0;
        int64_t batchTicks = 0;
        int64_t reservedDraw = 0; // kept zero
    };
    struct ClientStats
    {
        int32_t shadowCasters = 0;
        int32_t grabs = 0; // copies of the current target into a render texture
        int64_t reservedClient = 0; // kept zero
        int64_t clearTicks = 0;
        float clientFrameTime = 0.0f;
    };

    GfxDeviceStats();
    virtual ~GfxDeviceStats() {}

    // Stores width and height; each byte count and the sample count only when not negative.
    // Recomputes the screen memory from the stored values.
    virtual void SetScreenParams(int width, int height, int backBytesPerPixel, int frontBytesPerPixel, int depthBytesPerPixel, int samples);

    // One draw: +1 call, + primitives (as triangles and primitives), + vertices.
    void AddDrawCall(int primitives, int vertices)
    {
        m_Draw.calls += 1;
        m_Draw.triangles += primitives;
        m_Draw.primitives += primitives;
        m_Draw.vertices += vertices;
    }
    void AddBatch(int calls, int primitives, int vertices, int64_t ticks)
    {
        m_Draw.batches += 1;
        m_Draw.batchedCalls += calls;
        m_Draw.batchedTriangles += primitives;
        m_Draw.batchedVertices += vertices;
        m_Draw.batchTicks += ticks;
    }
    void AddRenderTargetChange() { m_Draw.renderTargetChanges++; }
    void AddUploadVBO(int bytes) { m_Draw.vertexBufferUploads++; m_Draw.vertexUploadBytes += bytes; }
    void AddUploadIB(int bytes) { m_Draw.indexBufferUploads++; m_Draw.indexUploadBytes += bytes; }
    void AddDrawTicks(int64_t ticks) { m_Draw.drawTicks += ticks; }
    void AddShadowCasters(int count) { m_Client.shadowCasters += count; }
    void AddGrab() { m_Client.grabs++; }
    void AddClearTicks(int64_t ticks) { m_Client.clearTicks += ticks; }
    void ChangeRenderTextureBytes(int64_t delta) { m_RenderTextureBytes += delta; }

    // Clears the counters; screen parameters, memory, frame times and the running flag stay.
    void ResetCounters();
    void BeginFrame(double now);
    void EndFrame(double now);
    bool IsRunning() const { return m_Running; }

    static void CopyDrawStats(GfxDeviceStats& destination, const GfxDeviceStats& source);
    static void CopyClientStats(GfxDeviceStats& destination, const GfxDeviceStats& source);
    static void ClearClientStats(GfxDeviceStats& record);

    const DrawStats& GetDrawStats() const { return m_Draw; }
    const ClientStats& GetClientStats() const { return m_Client; }
    int GetScreenWidth() const { return m_ScreenWidth; }
    int GetScreenHeight() const { return m_ScreenHeight; }
    int GetScreenBytes() const { return m_ScreenBytes; }
    int GetSamples() const { return m_Samples; }
    int GetBackBytesPerPixel() const { return m_BackBytesPerPixel; }
    int GetFrontBytesPerPixel() const { return m_FrontBytesPerPixel; }
    int GetDepthBytesPerPixel() const { return m_DepthBytesPerPixel; }
    int64_t GetRenderTextureBytes() const { return m_RenderTextureBytes; }
    double GetFrameStartTime() const { return m_FrameStartTime; }
    float GetRenderThreadFrameTime() const { return m_RenderThreadFrameTime; }
    void AddRenderThreadFrameTime(float seconds) { m_RenderThreadFrameTime += seconds; }

private:
    void RecomputeScreenBytes();

    DrawStats m_Draw;
    ClientStats m_Client;
    int32_t m_ScreenWidth = 64;
    int32_t m_ScreenHeight = 64;
    int32_t m_FrontBytesPerPixel = 4;
    int32_t m_BackBytesPerPixel = 4;
    int32_t m_DepthBytesPerPixel = 4;
    int32_t m_Samples = 0;
    int32_t m_ScreenBytes = 0;
    int64_t m_RenderTextureBytes = 0;
    double m_FrameStartTime = 0.0;
    float m_RenderThreadFrameTime = 0.0f;
    bool m_Running = false;
};

// The system's absolute time counter, in the ticks the statistics add up.
int64_t GetGfxStatsTicks();
