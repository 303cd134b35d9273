#pragma once
// CoreVideo image buffers into native GPU textures (a Metal texture object or a GL texture
// name), shared by camera capture and the video player; and the CoreVideo texture cache
// routines the display surfaces use for render targets that can be read back.
#include <cstdint>
#include "substitutes/avfoundation/AVCapture.h"
#include "substitutes/corevideo/CoreVideo.h"

// What these routines need of the host, installed when graphics start (tests install their own).
struct VideoHostGraphics
{
    int (*selectedRenderingAPI)() = nullptr; // 2, 3 OpenGL ES; 4 Metal
    void* (*mainDisplayEAGLContext)() = nullptr;
    mtl::Device* (*metalDevice)() = nullptr;
    bool (*canUseTextureCache)() = nullptr;
    int (*currentOrientation)() = nullptr; // the engine orientation of the main view
};
void SetVideoHostGraphics(const VideoHostGraphics& host);
const VideoHostGraphics& GetVideoHostGraphics();
int VideoSelectedRenderingAPI();

// Texture caches (null when the flag is off or creation fails, with a message).
bool CanUseCVTextureCache();
void* CreateCVTextureCache();
void FlushCVTextureCache(void* cache);
void* CreateTextureFromCVTextureCache(void* cache, void* image, int width, int height);

uint32_t GetGLTextureFromCVTextureCache(void* texture);
mtl::Texture* GetMetalTextureFromCVTextureCache(void* texture);
// The Metal texture object's address under Metal, else the GL texture name.
intptr_t GetNativeTextureFromCVTextureCache(void* texture);
CVPixelBufferRef CreatePixelBufferForCVTextureCache(int width, int height);
void* CreateReadableRTFromCVTextureCache(void* cache, int width, int height, CVPixelBufferRef* pixelBuffer);
bool IsCVTextureFlipped(void* texture);

struct CMVideoSampling
{
    void* cvTextureCache = nullptr;
    void* cvTextureCacheTexture = nullptr;
    void* cvImageBuffer = nullptr;
    int32_t glTex[2] = {0, 0};
};
void StartVideoSampling(CMVideoSampling* sampling);
void StopVideoSampling(CMVideoSampling* sampling);
// The native texture of the sample's image (0 when none could be made); the size goes out.
intptr_t SampleVideoFrame(CMVideoSampling* sampling, CMSampleBufferRef buffer, int* width, int* height);
intptr_t CurrentVideoSamplingTexture(CMVideoSampling* sampling);
