#pragma once
// Scratch render textures handed out for part of a frame and taken back. A returned texture
// keeps its device surfaces and waits in the free list; a later request with exactly the same
// description gets it again; one that nobody asks for during the maximum age (15 frames from
// the player loop) is destroyed. Textures are held by instance ID, so one destroyed elsewhere
// simply no longer resolves. Main thread only.
#include <cstdint>
#include "Runtime/Memory/DynamicArray.h"

class RenderTexture;

// Request flags.
enum
{
    kTempBufferCube = 1,
    kTempBufferFromScript = 2,   // reused textures are marked as script-owned and discarded
    kTempBufferDepthOption = 4,  // the depth-surface option, also a match key
};

// How the texture reads and writes colour: 0 as the project, 1 linear, 2 sRGB.
enum RenderTextureReadWrite
{
    kRTReadWriteDefault = 0,
    kRTReadWriteLinear = 1,
    kRTReadWriteSRGB = 2,
};

class TempRenderTexturePool
{
public:
    TempRenderTexturePool();
    // Frees the lists; destroys no texture.
    ~TempRenderTexturePool() = default;
    TempRenderTexturePool(const TempRenderTexturePool&) = delete;
    TempRenderTexturePool& operator=(const TempRenderTexturePool&) = delete;

    // Null for an invalid request (non-square or non-power-of-two cube, bad anti-aliasing,
    // camera-relative size without a current camera or for a cube). A size below 1 is relative
    // to the current camera: -n is the camera size divided by n, 0 the camera size.
    RenderTexture* GetTempBuffer(int width, int height, int depthFormat, int colorFormat, uint32_t flags, int readWrite, int antiAliasing);
    void ReleaseTempBuffer(RenderTexture* texture);
    // Advances the frame counter and destroys free textures older than maxAge frames.
    void ReleaseUnused(int maxAge);
    // Destroys every texture of the pool, in use or free.
    void DestroyAll();

    int GetCreatedCount() const { return m_CreatedCount; }
    int GetFreeCount() const { return int(m_Free.size()); }
    int GetInUseCount() const { return int(m_InUse.size()); }
    int GetFrameCounter() const { return m_FrameCounter; }
    // Tests: the counter's next values, to reach its wrap.
    void SetFrameCounter(int counter) { m_FrameCounter = counter; }

private:
    struct FreeEntry
    {
        int32_t frame;
        int32_t instanceID;
    };
    // Flat arrays: an effect's frame takes and releases a handful of textures many times over,
    // and after the first frames neither list allocates again. Both stay short (the textures
    // of one frame), so the walks cost less than a tree's or a linked list's nodes.
    DynamicArray<FreeEntry> m_Free; // oldest release first
    DynamicArray<int32_t> m_InUse;
    int32_t m_CreatedCount = 0;
    int32_t m_FrameCounter = 0;
};

// Null before the engine starts and after it shuts down.
TempRenderTexturePool* GetTempRenderTexturePool();
void CreateTempRenderTexturePool();
void DeleteTempRenderTexturePool();
// The player loop's per-frame ageing (null pool: nothing).
void ReleaseUnusedTempRenderTextures(TempRenderTexturePool* pool, int maxAge);
