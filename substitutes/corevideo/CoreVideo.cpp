/*
 * Keeps images in reference-counted memory buffers and copies them into GL or Metal textures
 * through a texture cache. The C-style functions check their arguments and pass the work to
 * CVPixelBuffer, CVTexture and CVTextureCache; both kinds of cache end up in CreateTexture. Each
 * texture it hands out holds a reference to its cache and goes back through ReturnTexture on its
 * last release. GL names then wait in a released list until Flush moves them to the free list,
 * from which later uploads of the same size take them. GL work, including destroying a GL cache,
 * needs a current context.
 */
#include "substitutes/corevideo/CoreVideo.h"
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <GLES3/gl3.h>
#include <cstring>

namespace
{
// Process-wide counts behind CVLivePixelBufferCount and CVLiveTextureCount.
std::atomic<int> s_LivePixelBuffers{0};
std::atomic<int> s_LiveTextures{0};

struct GLUploadCaps
{
    bool known = false;
    bool bgra = false;      // BGRA textures can be uploaded as they are
    bool rowLength = false; // padded rows can be read in place
};
// Shared by the GL caches: the first context that answers decides the upload path for the rest of
// the process.
GLUploadCaps s_GLCaps;

void QueryGLCaps()
{
    if (s_GLCaps.known)
        return;
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (ext == nullptr || version == nullptr)
        return; // no current context: ask again next time
    s_GLCaps.bgra = std::strstr(ext, "GL_EXT_texture_format_BGRA8888") != nullptr;
    // ES 3 has the row length setting in its core, while ES 2 needs the extension for it. The 11
    // compared characters cover the major version, so 3.0, 3.1 and 3.2 all match.
    s_GLCaps.rowLength = std::strncmp(version, "OpenGL ES 3", 11) == 0 || std::strstr(ext, "GL_EXT_unpack_subimage") != nullptr;
    s_GLCaps.known = true;
}
} // namespace

// The storage includes the row padding, so row y starts at y * rowBytes.
CVPixelBuffer::CVPixelBuffer(int w, int h, size_t rowBytes) : width(w), height(h), bytesPerRow(rowBytes), bytes(rowBytes * size_t(h))
{
    s_LivePixelBuffers++;
}

void CVPixelBuffer::Release()
{
    // fetch_sub answers the count before the subtraction, so 1 means this was the last reference.
    // Nothing may touch the buffer after that.
    if (m_RefCount.fetch_sub(1) == 1)
    {
        s_LivePixelBuffers--;
        delete this;
    }
}

CVReturn CVPixelBufferCreate(int width, int height, uint32_t pixelFormat, const CVPixelBufferAttributes* attributes, CVPixelBufferRef* out)
{
    if (out == nullptr)
        return kCVReturnInvalidArgument;
    *out = nullptr;
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return kCVReturnInvalidArgument;
    if (pixelFormat != kCVPixelFormatType_32BGRA)
        return kCVReturnInvalidPixelFormat;
    // Rows are rounded up to a multiple of 64 bytes: a width of 100 needs 400 and gets 448, a
    // width of 16 needs 64 and keeps it. Readers must step by bytesPerRow, not by width * 4.
    const size_t rowBytes = (size_t(width) * 4 + 63) & ~size_t(63);
    *out = new CVPixelBuffer(width, height, rowBytes);
    if (attributes != nullptr)
        (*out)->attributes = *attributes;
    return kCVReturnSuccess;
}

CVPixelBufferRef CVPixelBufferCreateWithRowBytes(int width, int height, size_t bytesPerRow)
{
    // The row length is taken as given, without rounding, and only has to hold the pixels. It need
    // not be a multiple of 4, which CreateTexture handles by copying the rows.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || bytesPerRow < size_t(width) * 4)
        return nullptr;
    return new CVPixelBuffer(width, height, bytesPerRow);
}

CVPixelBufferRef CVPixelBufferRetain(CVPixelBufferRef buffer)
{
    if (buffer != nullptr)
        buffer->Retain();
    return buffer;
}

void CVPixelBufferRelease(CVPixelBufferRef buffer)
{
    if (buffer != nullptr)
        buffer->Release();
}

int CVPixelBufferGetWidth(CVPixelBufferRef buffer)
{
    return buffer != nullptr ? buffer->width : 0;
}

int CVPixelBufferGetHeight(CVPixelBufferRef buffer)
{
    return buffer != nullptr ? buffer->height : 0;
}

size_t CVPixelBufferGetBytesPerRow(CVPixelBufferRef buffer)
{
    return buffer != nullptr ? buffer->bytesPerRow : 0;
}

CVReturn CVPixelBufferLockBaseAddress(CVPixelBufferRef buffer, uint32_t)
{
    if (buffer == nullptr)
        return kCVReturnInvalidArgument;
    // Locks nest: the base address stays available until each lock has been matched by an unlock.
    buffer->lockCount++;
    return kCVReturnSuccess;
}

CVReturn CVPixelBufferUnlockBaseAddress(CVPixelBufferRef buffer, uint32_t)
{
    // An unlock without a lock is refused, so the count does not drop below zero.
    if (buffer == nullptr || buffer->lockCount == 0)
        return kCVReturnInvalidArgument;
    buffer->lockCount--;
    return kCVReturnSuccess;
}

uint8_t* CVPixelBufferGetBaseAddress(CVPixelBufferRef buffer)
{
    // Null while the buffer is unlocked, so callers must lock before asking.
    return buffer != nullptr && buffer->lockCount > 0 ? buffer->bytes.data() : nullptr;
}

void CVTexture::Release()
{
    if (--m_RefCount > 0)
        return;
    // Must come before the delete, because the cache reads the texture's name and size. It may
    // also destroy the cache, if this texture held the last reference to it.
    if (m_Cache != nullptr)
        m_Cache->ReturnTexture(this);
    s_LiveTextures--;
    delete this;
}

CVTextureCache::CVTextureCache(bool metal, void* context, mtl::Device* dev) : isMetal(metal), glContext(context), device(dev) {}

CVTextureCache::~CVTextureCache()
{
    // Live textures hold references to the cache, so by now their names have come back and the two
    // lists cover them all. For a Metal cache both lists are empty.
    for (const FreeGLTexture& t : m_FreeGL)
        glDeleteTextures(1, &t.name);
    for (const FreeGLTexture& t : m_Released)
        glDeleteTextures(1, &t.name);
}

void CVTextureCache::Release()
{
    if (--m_RefCount == 0)
        delete this;
}

void CVTextureCache::ReturnTexture(CVTexture* texture)
{
    liveTextures--;
    texture->m_Cache = nullptr;
    if (!isMetal && texture->glName != 0)
    {
        // Kept apart from the free names, so the next upload cannot overwrite this texture before
        // a Flush. The size goes along because reuse depends on it.
        m_Released.push_back({texture->glName, texture->width, texture->height});
        pendingRecycle++;
    }
    // Textures outliving their cache keep it alive until they go.
    Release();
}

void CVTextureCache::Flush()
{
    // Only here do released names become reusable. Without flushes each upload generates a new
    // name once the free list is used up, and the released list keeps growing.
    m_FreeGL.insert(m_FreeGL.end(), m_Released.begin(), m_Released.end());
    m_Released.clear();
    pendingRecycle = 0;
}

CVReturn CVTextureCache::CreateTexture(CVImageBufferRef image, int width, int height, CVTexture** out)
{
    *out = nullptr;
    // Only the whole image can be uploaded, so the size asked for must equal the image's. out
    // itself is not checked here; both callers have done that.
    if (image == nullptr || width != image->width || height != image->height || image->pixelFormat != kCVPixelFormatType_32BGRA)
        return kCVReturnInvalidArgument;
    CVTexture* texture = new CVTexture();
    texture->isMetal = isMetal;
    texture->width = width;
    texture->height = height;
    // Read directly, so the image need not be locked. The pixels are copied, so later changes to
    // the image do not reach the texture.
    const uint8_t* pixels = image->bytes.data();
    if (isMetal)
    {
        mtl::Ref<mtl::TextureDescriptor> desc = mtl::TextureDescriptor::texture2DDescriptorWithPixelFormat(mtl::PixelFormatBGRA8Unorm, uint32_t(width),
                                                                                                       uint32_t(height), false);
        texture->metalTexture = device ? device->newTextureWithDescriptor(*desc) : nullptr;
        if (!texture->metalTexture)
        {
            // Deleted directly, not released: the texture has not joined the cache or the live
            // counts yet.
            delete texture;
            return kCVReturnAllocationFailed;
        }
        texture->metalTexture->label = "CVMetalTexture";
        texture->metalTexture->replaceRegion(mtl::MakeRegion(0, 0, 0, uint32_t(width), uint32_t(height), 1), 0, pixels, image->bytesPerRow);
    }
    else
    {
        QueryGLCaps();
        // Errors left by earlier calls must not fail this upload (bounded: a missing context
        // may keep answering one).
        for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; i++)
        {
        }
        // Tested before a name is generated or taken from the free list, so there is no name to
        // give back.
        if (!s_GLCaps.known)
        {
            delete texture;
            return kCVReturnError;
        }
        bool fresh = true;
        // A free name of the same size already has storage in the right format, so its pixels can
        // be replaced without allocating again.
        for (size_t i = 0; i < m_FreeGL.size(); i++)
            if (m_FreeGL[i].width == width && m_FreeGL[i].height == height)
            {
                texture->glName = m_FreeGL[i].name;
                m_FreeGL.erase(m_FreeGL.begin() + long(i));
                fresh = false;
                break;
            }
        if (fresh)
            glGenTextures(1, &texture->glName);
        glBindTexture(GL_TEXTURE_2D, texture->glName);
        const size_t packed = size_t(width) * 4;
        std::vector<uint8_t> scratch;
        const uint8_t* source = pixels;
        bool rowLength = false;
        if (!s_GLCaps.bgra)
        {
            // Swizzled to RGBA (and packed) when the driver takes no BGRA textures.
            scratch.resize(packed * size_t(height));
            for (int y = 0; y < height; y++)
            {
                const uint8_t* s = pixels + size_t(y) * image->bytesPerRow;
                uint8_t* d = scratch.data() + size_t(y) * packed;
                for (int x = 0; x < width; x++, s += 4, d += 4)
                {
                    // Red and blue change places: the bytes 10, 20, 30, 255 become 30, 20, 10,
                    // 255.
                    d[0] = s[2];
                    d[1] = s[1];
                    d[2] = s[0];
                    d[3] = s[3];
                }
            }
            source = scratch.data();
        }
        else if (image->bytesPerRow != packed)
        {
            // GL counts the row length in pixels, so only rows of whole 4-byte pixels can be read
            // in place: 448 bytes give 112 for an image 100 wide. Other row lengths are packed
            // into scratch first.
            if (s_GLCaps.rowLength && image->bytesPerRow % 4 == 0)
            {
                glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(image->bytesPerRow / 4));
                rowLength = true;
            }
            else
            {
                scratch.resize(packed * size_t(height));
                for (int y = 0; y < height; y++)
                    std::memcpy(scratch.data() + size_t(y) * packed, pixels + size_t(y) * image->bytesPerRow, packed);
                source = scratch.data();
            }
        }
        // Serves as both internal and source format, since the BGRA extension wants the two to
        // match.
        const GLenum format = s_GLCaps.bgra ? GL_BGRA_EXT : GL_RGBA;
        // The caller may have left another alignment. With 8, the packed 12-byte rows of an image
        // 3 wide would be read as 16 bytes each.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        if (fresh)
            glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), width, height, 0, format, GL_UNSIGNED_BYTE, source);
        else
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, GL_UNSIGNED_BYTE, source);
        // The setting belongs to the context and would skew later uploads by other code.
        if (rowLength)
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        // The texture bound before the call is not restored; callers must bind their own again.
        glBindTexture(GL_TEXTURE_2D, 0);
        if (glGetError() != GL_NO_ERROR)
        {
            // A recycled name has already left the free list, so deleting it here cannot leave a
            // stale entry behind.
            glDeleteTextures(1, &texture->glName);
            delete texture;
            return kCVReturnError;
        }
    }
    uploads++;
    // Done only once the upload has succeeded. The Retain is matched by the Release in
    // ReturnTexture, which also lowers liveTextures.
    texture->m_Cache = this;
    Retain();
    liveTextures++;
    s_LiveTextures++;
    *out = texture;
    return kCVReturnSuccess;
}

CVReturn CVOpenGLESTextureCacheCreate(const void*, const void*, void* eaglContext, const void*, CVOpenGLESTextureCacheRef* out)
{
    if (out == nullptr)
        return kCVReturnInvalidArgument;
    *out = eaglContext != nullptr ? new CVTextureCache(false, eaglContext, nullptr) : nullptr;
    // A missing context gives both a null cache and an error code.
    return *out != nullptr ? kCVReturnSuccess : kCVReturnInvalidArgument;
}

CVReturn CVMetalTextureCacheCreate(const void*, const void*, mtl::Device* device, const void*, CVMetalTextureCacheRef* out)
{
    if (out == nullptr)
        return kCVReturnInvalidArgument;
    *out = device != nullptr ? new CVTextureCache(true, nullptr, device) : nullptr;
    return *out != nullptr ? kCVReturnSuccess : kCVReturnInvalidArgument;
}

CVReturn CVOpenGLESTextureCacheCreateTextureFromImage(const void*, CVOpenGLESTextureCacheRef cache, CVImageBufferRef image, const void*,
                                                      uint32_t target, int, int width, int height, uint32_t format, uint32_t type, size_t plane,
                                                      CVOpenGLESTextureRef* out)
{
    if (out == nullptr)
        return kCVReturnInvalidArgument;
    *out = nullptr;
    // Both kinds of cache are the same class, so isMetal is what keeps a Metal cache out of the GL
    // path.
    if (cache == nullptr || cache->isMetal || target != GL_TEXTURE_2D || format != GL_BGRA_EXT || type != GL_UNSIGNED_BYTE || plane != 0)
        return kCVReturnInvalidArgument;
    return cache->CreateTexture(image, width, height, out);
}

CVReturn CVMetalTextureCacheCreateTextureFromImage(const void*, CVMetalTextureCacheRef cache, CVImageBufferRef image, const void*,
                                                   mtl::PixelFormat format, int width, int height, size_t plane, CVMetalTextureRef* out)
{
    if (out == nullptr)
        return kCVReturnInvalidArgument;
    *out = nullptr;
    if (cache == nullptr || !cache->isMetal || format != mtl::PixelFormatBGRA8Unorm || plane != 0)
        return kCVReturnInvalidArgument;
    return cache->CreateTexture(image, width, height, out);
}

void CVOpenGLESTextureCacheFlush(CVOpenGLESTextureCacheRef cache, uint64_t)
{
    if (cache != nullptr)
        cache->Flush();
}

void CVMetalTextureCacheFlush(CVMetalTextureCacheRef cache, uint64_t)
{
    if (cache != nullptr)
        cache->Flush();
}

uint32_t CVOpenGLESTextureGetName(CVOpenGLESTextureRef texture)
{
    // The name still belongs to the texture object: after its release and a Flush, the cache may
    // fill it with another image.
    return texture != nullptr ? texture->glName : 0;
}

mtl::Texture* CVMetalTextureGetTexture(CVMetalTextureRef texture)
{
    return texture != nullptr ? texture->metalTexture.Get() : nullptr;
}

bool CVOpenGLESTextureIsFlipped(CVOpenGLESTextureRef texture)
{
    return texture != nullptr && texture->flipped;
}

bool CVMetalTextureIsFlipped(CVMetalTextureRef texture)
{
    return texture != nullptr && texture->flipped;
}

void CVTextureRelease(CVTexture* texture)
{
    if (texture != nullptr)
        texture->Release();
}

void CVTextureCacheRelease(CVTextureCache* cache)
{
    if (cache != nullptr)
        cache->Release();
}

int CVLivePixelBufferCount()
{
    // Counts buffers from construction to their last release, so a count that stays raised points
    // to a reference still held.
    return s_LivePixelBuffers.load();
}

int CVLiveTextureCount()
{
    // Counts from a successful CreateTexture to the last release. Failed uploads and recycled GL
    // names waiting in a cache are not included.
    return s_LiveTextures.load();
}
