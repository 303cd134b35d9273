#pragma once
// Pixel buffers and texture caches. A pixel buffer is 32-bit BGRA in host memory with rows
// of `bytesPerRow` (at least width x 4). A texture cache turns a pixel buffer into a texture
// of its kind: a GL texture name (uploaded into the context current at the call; GL textures
// are kept per size and reused, so a stream of frames costs one sub-image upload each) or a
// Metal stand-in texture. Cache textures are reference counted; a released one goes back to
// its cache at the next flush. Main thread only, except Retain/Release of pixel buffers.
#include <atomic>
#include <cstdint>
#include <vector>
#include "substitutes/metal/Metal.h"

typedef int32_t CVReturn;
enum : CVReturn
{
    kCVReturnSuccess = 0,
    kCVReturnError = -6660,
    kCVReturnInvalidArgument = -6661,
    kCVReturnAllocationFailed = -6662,
    kCVReturnInvalidPixelFormat = -6680,
};

// 'BGRA'
constexpr uint32_t kCVPixelFormatType_32BGRA = 0x42475241u;

enum CVPixelBufferLockFlags : uint32_t
{
    kCVPixelBufferLock_ReadOnly = 1,
};

struct CVPixelBufferAttributes
{
    uint32_t pixelFormat = kCVPixelFormatType_32BGRA;
    int width = 0;
    int height = 0;
    bool metalCompatible = false;
    bool openGLESCompatible = false;
    bool ioSurfaceProperties = false; // an (empty) IOSurface dictionary was given
};

class CVPixelBuffer
{
public:
    CVPixelBuffer(int width, int height, size_t bytesPerRow);
    void Retain() { m_RefCount.fetch_add(1); }
    void Release();

    int width;
    int height;
    size_t bytesPerRow;
    uint32_t pixelFormat = kCVPixelFormatType_32BGRA;
    CVPixelBufferAttributes attributes;
    std::vector<uint8_t> bytes;
    int lockCount = 0;

private:
    std::atomic<int> m_RefCount{1};
};
typedef CVPixelBuffer* CVPixelBufferRef;
typedef CVPixelBuffer* CVImageBufferRef;

// A new buffer (one reference) with rows aligned to 64 bytes; null size or an unknown format fails.
CVReturn CVPixelBufferCreate(int width, int height, uint32_t pixelFormat, const CVPixelBufferAttributes* attributes, CVPixelBufferRef* out);
// A buffer with the given row length (tests and the capture stand-in use odd ones).
CVPixelBufferRef CVPixelBufferCreateWithRowBytes(int width, int height, size_t bytesPerRow);
CVPixelBufferRef CVPixelBufferRetain(CVPixelBufferRef buffer);
void CVPixelBufferRelease(CVPixelBufferRef buffer);
int CVPixelBufferGetWidth(CVPixelBufferRef buffer);
int CVPixelBufferGetHeight(CVPixelBufferRef buffer);
size_t CVPixelBufferGetBytesPerRow(CVPixelBufferRef buffer);
CVReturn CVPixelBufferLockBaseAddress(CVPixelBufferRef buffer, uint32_t flags);
CVReturn CVPixelBufferUnlockBaseAddress(CVPixelBufferRef buffer, uint32_t flags);
// Null unless locked.
uint8_t* CVPixelBufferGetBaseAddress(CVPixelBufferRef buffer);

// Texture caches and their textures.
class CVTextureCache;
class CVTexture
{
public:
    void Retain() { m_RefCount++; }
    void Release();

    bool isMetal = false;
    uint32_t glName = 0;                 // GL caches
    mtl::Ref<mtl::Texture> metalTexture; // Metal caches
    int width = 0, height = 0;
    bool flipped = false;

private:
    friend class CVTextureCache;
    CVTextureCache* m_Cache = nullptr;
    int m_RefCount = 1;
};
typedef CVTexture* CVOpenGLESTextureRef;
typedef CVTexture* CVMetalTextureRef;
typedef CVTextureCache* CVOpenGLESTextureCacheRef;
typedef CVTextureCache* CVMetalTextureCacheRef;

class CVTextureCache
{
public:
    CVTextureCache(bool metal, void* glContext, mtl::Device* device);
    ~CVTextureCache();
    void Retain() { m_RefCount++; }
    void Release();

    CVReturn CreateTexture(CVImageBufferRef image, int width, int height, CVTexture** out);
    void Flush();
    void ReturnTexture(CVTexture* texture);

    bool isMetal;
    void* glContext;
    mtl::Ref<mtl::Device> device;
    // Textures given out and not yet released; released ones waiting for the flush.
    int liveTextures = 0;
    int pendingRecycle = 0;
    uint64_t uploads = 0;

private:
    struct FreeGLTexture
    {
        uint32_t name;
        int width, height;
    };
    std::vector<FreeGLTexture> m_FreeGL;
    std::vector<FreeGLTexture> m_Released;
    int m_RefCount = 1;
};

CVReturn CVOpenGLESTextureCacheCreate(const void* allocator, const void* attributes, void* eaglContext, const void* textureAttributes,
                                      CVOpenGLESTextureCacheRef* out);
CVReturn CVMetalTextureCacheCreate(const void* allocator, const void* attributes, mtl::Device* device, const void* textureAttributes,
                                   CVMetalTextureCacheRef* out);
// GL: target GL_TEXTURE_2D, internal format GL_RGBA, format GL_BGRA_EXT, GL_UNSIGNED_BYTE.
CVReturn CVOpenGLESTextureCacheCreateTextureFromImage(const void* allocator, CVOpenGLESTextureCacheRef cache, CVImageBufferRef image,
                                                      const void* attributes, uint32_t target, int internalFormat, int width, int height,
                                                      uint32_t format, uint32_t type, size_t plane, CVOpenGLESTextureRef* out);
CVReturn CVMetalTextureCacheCreateTextureFromImage(const void* allocator, CVMetalTextureCacheRef cache, CVImageBufferRef image,
                                                   const void* attributes, mtl::PixelFormat format, int width, int height, size_t plane,
                                                   CVMetalTextureRef* out);
void CVOpenGLESTextureCacheFlush(CVOpenGLESTextureCacheRef cache, uint64_t options);
void CVMetalTextureCacheFlush(CVMetalTextureCacheRef cache, uint64_t options);
uint32_t CVOpenGLESTextureGetName(CVOpenGLESTextureRef texture);
mtl::Texture* CVMetalTextureGetTexture(CVMetalTextureRef texture);
bool CVOpenGLESTextureIsFlipped(CVOpenGLESTextureRef texture);
bool CVMetalTextureIsFlipped(CVMetalTextureRef texture);
// CFRelease of any of these objects.
void CVTextureRelease(CVTexture* texture);
void CVTextureCacheRelease(CVTextureCache* cache);

// Live pixel buffers and cache textures (tests check that nothing leaks).
int CVLivePixelBufferCount();
int CVLiveTextureCount();
