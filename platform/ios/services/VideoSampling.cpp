/*
 * Wraps CoreVideo image buffers as Metal or OpenGL ES textures without the callers having to know
 * which API runs. The host's callbacks sit in one shared table, which has to be installed first
 * because the routines ask it for the API, the device or the context at the moment of each call. A
 * sampling session runs from StartVideoSampling, which makes a texture cache, through
 * SampleVideoFrame for each decoded or captured frame, to StopVideoSampling. The API must stay the
 * same while a cache or texture lives, since the branch taken later has to match the one that
 * created it.
 */
#include "platform/ios/services/VideoSampling.h"
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include "Runtime/Log/LogAssert.h"
#include "substitutes/uikit/UIKitAssert.h"

namespace
{
const char* const kCVTextureSource = "Classes/Kyrel/CVTextureCache";
// The values selectedRenderingAPI returns. Without a host callback the value is 0, which equals
// none of these: the cache routines then take their OpenGL ES branch, but SampleVideoFrame skips
// its texture parameters.
enum
{
    kAPIGLES2 = 2,
    kAPIGLES3 = 3,
    kAPIMetal = 4,
};
VideoHostGraphics s_VideoHost;

CVTexture* AsTexture(void* t)
{
    return static_cast<CVTexture*>(t);
}
} // namespace

// Copies the function pointers, so the caller's struct may be a temporary. A callback left null
// selects the default in the routine that would call it.
void SetVideoHostGraphics(const VideoHostGraphics& host)
{
    s_VideoHost = host;
}

const VideoHostGraphics& GetVideoHostGraphics()
{
    return s_VideoHost;
}

int VideoSelectedRenderingAPI()
{
    return s_VideoHost.selectedRenderingAPI != nullptr ? s_VideoHost.selectedRenderingAPI() : 0;
}

// With no callback installed the answer is true, so texture caches are on unless the host turns
// them off.
bool CanUseCVTextureCache()
{
    return s_VideoHost.canUseTextureCache != nullptr ? s_VideoHost.canUseTextureCache() : true;
}

// The caller owns the cache and ends it with CVTextureCacheRelease. A null result can be handed
// on: the flush and texture routines check for it.
void* CreateCVTextureCache()
{
    if (!CanUseCVTextureCache())
        return nullptr;
    CVTextureCache* cache = nullptr;
    CVReturn err;
    if (VideoSelectedRenderingAPI() == kAPIMetal)
        err = CVMetalTextureCacheCreate(nullptr, nullptr, s_VideoHost.metalDevice != nullptr ? s_VideoHost.metalDevice() : nullptr, nullptr, &cache);
    else
        err = CVOpenGLESTextureCacheCreate(nullptr, nullptr, s_VideoHost.mainDisplayEAGLContext != nullptr ? s_VideoHost.mainDisplayEAGLContext() : nullptr,
                                           nullptr, &cache);
    if (err != kCVReturnSuccess)
    {
        PrintToConsole("Error at CVOpenGLESTextureCacheCreate: %d", int(err));
        return nullptr;
    }
    return cache;
}

void FlushCVTextureCache(void* cache)
{
    if (!CanUseCVTextureCache() || cache == nullptr)
        return;
    if (VideoSelectedRenderingAPI() == kAPIMetal)
        CVMetalTextureCacheFlush(static_cast<CVTextureCache*>(cache), 0);
    else
        CVOpenGLESTextureCacheFlush(static_cast<CVTextureCache*>(cache), 0);
}

// Wraps the image's memory instead of copying pixels, so the image must hold 32-bit BGRA, as
// CreatePixelBufferForCVTextureCache makes it. The caller owns the returned texture and releases
// it with CVTextureRelease.
void* CreateTextureFromCVTextureCache(void* cache, void* image, int width, int height)
{
    if (!CanUseCVTextureCache() || cache == nullptr || image == nullptr)
        return nullptr;
    CVTexture* texture = nullptr;
    CVReturn err;
    CVTextureCache* c = static_cast<CVTextureCache*>(cache);
    CVImageBufferRef img = static_cast<CVImageBufferRef>(image);
    if (VideoSelectedRenderingAPI() == kAPIMetal)
        err = CVMetalTextureCacheCreateTextureFromImage(nullptr, c, img, nullptr, mtl::PixelFormatBGRA8Unorm, width, height, 0, &texture);
    else
        err = CVOpenGLESTextureCacheCreateTextureFromImage(nullptr, c, img, nullptr, GL_TEXTURE_2D, GL_RGBA, width, height, GL_BGRA_EXT,
                                                           GL_UNSIGNED_BYTE, 0, &texture);
    if (err != kCVReturnSuccess)
    {
        PrintToConsole("Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d", int(err));
        return nullptr;
    }
    return texture;
}

uint32_t GetGLTextureFromCVTextureCache(void* texture)
{
    if (VideoSelectedRenderingAPI() == kAPIMetal)
    {
        ReportAssertionFailure(kCVTextureSource, __LINE__, "KyrelSelectedRenderingAPI() != apiMetal");
        return 0;
    }
    return CVOpenGLESTextureGetName(AsTexture(texture));
}

mtl::Texture* GetMetalTextureFromCVTextureCache(void* texture)
{
    if (VideoSelectedRenderingAPI() != kAPIMetal)
    {
        ReportAssertionFailure(kCVTextureSource, __LINE__, "KyrelSelectedRenderingAPI() == apiMetal");
        return nullptr;
    }
    return CVMetalTextureGetTexture(AsTexture(texture));
}

// Asks for the API first so that neither getter runs under the wrong one, where it would report an
// assertion and return 0 or null.
intptr_t GetNativeTextureFromCVTextureCache(void* texture)
{
    if (VideoSelectedRenderingAPI() == kAPIMetal)
        return reinterpret_cast<intptr_t>(GetMetalTextureFromCVTextureCache(texture));
    return intptr_t(GetGLTextureFromCVTextureCache(texture));
}

CVPixelBufferRef CreatePixelBufferForCVTextureCache(int width, int height)
{
    CVPixelBufferAttributes attributes;
    attributes.pixelFormat = kCVPixelFormatType_32BGRA;
    attributes.width = width;
    attributes.height = height;
    if (VideoSelectedRenderingAPI() == kAPIMetal)
        attributes.metalCompatible = true;
    else
        attributes.openGLESCompatible = true;
    // The texture caches can only wrap buffers backed by an IOSurface.
    attributes.ioSurfaceProperties = true;
    CVPixelBufferRef buffer = nullptr;
    // On failure buffer stays null, and null is what the caller gets.
    CVPixelBufferCreate(width, height, kCVPixelFormatType_32BGRA, &attributes, &buffer);
    return buffer;
}

// Hands out two objects to release: the pixel buffer through the pointer and the texture as the
// result. If no buffer could be made, the null image makes the texture null too.
void* CreateReadableRTFromCVTextureCache(void* cache, int width, int height, CVPixelBufferRef* pixelBuffer)
{
    *pixelBuffer = CreatePixelBufferForCVTextureCache(width, height);
    return CreateTextureFromCVTextureCache(cache, *pixelBuffer, width, height);
}

bool IsCVTextureFlipped(void* texture)
{
    if (VideoSelectedRenderingAPI() == kAPIMetal)
        return CVMetalTextureIsFlipped(AsTexture(texture));
    return CVOpenGLESTextureIsFlipped(AsTexture(texture));
}

void StartVideoSampling(CMVideoSampling* sampling)
{
    *sampling = CMVideoSampling();
    // May be null when caches are off or creation fails; SampleVideoFrame then returns 0 but still
    // reports sizes.
    sampling->cvTextureCache = CreateCVTextureCache();
}

// Clearing the fields makes a second stop harmless and lets CurrentVideoSamplingTexture return 0
// afterwards.
void StopVideoSampling(CMVideoSampling* sampling)
{
    if (sampling->cvImageBuffer != nullptr)
        CVPixelBufferRelease(static_cast<CVPixelBufferRef>(sampling->cvImageBuffer));
    if (sampling->cvTextureCacheTexture != nullptr)
        CVTextureRelease(AsTexture(sampling->cvTextureCacheTexture));
    if (sampling->cvTextureCache != nullptr)
        CVTextureCacheRelease(static_cast<CVTextureCache*>(sampling->cvTextureCache));
    sampling->cvImageBuffer = nullptr;
    sampling->cvTextureCacheTexture = nullptr;
    sampling->cvTextureCache = nullptr;
}

// The returned texture belongs to the sampling and holds until the next sample or the stop, so
// callers must not release it.
intptr_t SampleVideoFrame(CMVideoSampling* sampling, CMSampleBufferRef buffer, int* width, int* height)
{
    if (sampling->cvImageBuffer != nullptr)
        CVPixelBufferRelease(static_cast<CVPixelBufferRef>(sampling->cvImageBuffer));
    sampling->cvImageBuffer = nullptr;
    // Retained because the texture reads this image's memory, which has to outlive the caller's
    // sample buffer.
    CVImageBufferRef image = CVPixelBufferRetain(CMSampleBufferGetImageBuffer(buffer));
    *width = CVPixelBufferGetWidth(image);
    *height = CVPixelBufferGetHeight(image);
    if (sampling->cvTextureCacheTexture != nullptr)
    {
        CVTextureRelease(AsTexture(sampling->cvTextureCacheTexture));
        // The flush comes after the release because the cache can only recycle textures that
        // nobody holds any more.
        FlushCVTextureCache(sampling->cvTextureCache);
    }
    sampling->cvTextureCacheTexture = CreateTextureFromCVTextureCache(sampling->cvTextureCache, image, *width, *height);
    const intptr_t result = sampling->cvTextureCacheTexture != nullptr ? GetNativeTextureFromCVTextureCache(sampling->cvTextureCacheTexture) : 0;
    sampling->cvImageBuffer = image;
    const int api = VideoSelectedRenderingAPI();
    // A new GL texture's default minifying filter expects mipmaps, which a video frame lacks, and
    // ES 2 samples sizes that are not powers of two only with clamped edges. Without these
    // settings the frame could sample as black.
    if ((api == kAPIGLES2 || api == kAPIGLES3) && result != 0)
    {
        glBindTexture(GL_TEXTURE_2D, GLuint(result));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Leaves texture 0 bound on the active unit, not whatever was bound before the call.
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    return result;
}

intptr_t CurrentVideoSamplingTexture(CMVideoSampling* sampling)
{
    return sampling->cvTextureCacheTexture != nullptr ? GetNativeTextureFromCVTextureCache(sampling->cvTextureCacheTexture) : 0;
}
