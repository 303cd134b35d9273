/*
 * Sends texture data from memory to OpenGL ES 2, converting or decoding what the device cannot
 * take directly. An upload picks a GL-ready format from a table and the device's capabilities,
 * then walks the packed mip levels; each level is passed through, converted or decoded before GL
 * gets it. The GL name and the memory manager's size record both hang on the texture ID, so a full
 * upload drops the old record before adding a new one. Image hooks shared by the whole process
 * take precedence over the built-in conversion and decoding. Upload and delete calls need a
 * current GL context.
 */
#include "Runtime/GfxDevice/GLES20/TextureUploadGLES20.h"
#include "Runtime/GfxDevice/GLES20/GLES2Headers.h"
#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GLES/GLESDeviceShared.h"
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/GLES20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/GLES20/GLES2Extensions.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureDecoder.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Strings/StringUtility.h"

#ifndef GL_ETC1_RGB8_OES
// Extension tokens are defined here for GL headers that lack them; the guards keep a header's own
// definition when there is one.
#define GL_ETC1_RGB8_OES 0x8D64
#endif
#ifndef GL_ATC_RGB_AMD
#define GL_ATC_RGB_AMD 0x8C92
#endif
#ifndef GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD
#define GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD 0x87EE
#endif
#ifndef GL_COMPRESSED_SRGB_S3TC_DXT1_NV
// Only the first name is tested, so a header must supply all three tokens or none of them.
#define GL_COMPRESSED_SRGB_S3TC_DXT1_NV 0x8C4C
#define GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_NV 0x8C4E
#define GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_NV 0x8C4F
#endif
#ifndef GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
#define GL_COMPRESSED_RGBA_S3TC_DXT3_EXT 0x83F2
#define GL_COMPRESSED_RGBA_S3TC_DXT5_EXT 0x83F3
#endif

namespace
{
// Process-wide and read without a lock. A null member selects the built-in path for that
// operation.
GLES2ImageHooks s_GLES2ImageHooks;

// Indexed by texture format. A zero linear value means GL cannot take the format directly, and a
// zero srgb value makes an upload in colour space 1 or 2 fail with an error. A zero fallback
// stands for RGBA32. Formats that get no row stay all zero and so count as unsupported.
GLES2TextureFormatEntry s_GLES2FormatTable[kTexFormatCount];

// Where linear and srgb hold the same value, the colour space makes no difference to the upload.
// ARGBFloat has both a GL format and a fallback, because its fallback matters only when the
// capabilities report it as unsupported.
bool BuildGLES2FormatTable()
{
    auto set = [](int f, uint32_t linear, uint32_t srgb, uint32_t type, int fallback) { s_GLES2FormatTable[f] = {linear, srgb, type, fallback}; };
    set(kTexFormatAlpha8, GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 0);
    set(kTexFormatARGB4444, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 0);
    set(kTexFormatRGB24, GL_RGB, GL_SRGB_EXT, GL_UNSIGNED_BYTE, 0);
    set(kTexFormatRGBA32, GL_RGBA, GL_SRGB_ALPHA_EXT, GL_UNSIGNED_BYTE, 0);
    set(kTexFormatARGB32, 0, 0, 0, kTexFormatRGBA32);
    set(kTexFormatARGBFloat, GL_RGBA, GL_SRGB_ALPHA_EXT, GL_HALF_FLOAT_OES, kTexFormatRGBA32);
    set(kTexFormatRGB565, GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0);
    set(kTexFormatBGR24, 0, 0, 0, kTexFormatRGB24);
    set(kTexFormatAlpha16, 0, 0, 0, kTexFormatAlpha8);
    set(kTexFormatDXT1, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_S3TC_DXT1_NV, 0, 0);
    set(kTexFormatDXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_NV, 0, 0);
    set(kTexFormatDXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_NV, 0, 0);
    set(kTexFormatRGBA4444, GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 0);
    set(kTexFormatBGRA32, GL_BGRA_EXT, GL_BGRA_EXT, GL_UNSIGNED_BYTE, 0);
    set(kTexFormatPVRTC_RGB2, GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0, 0, 0);
    set(kTexFormatPVRTC_RGBA2, GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0, 0);
    set(kTexFormatPVRTC_RGB4, GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0, 0, 0);
    set(kTexFormatPVRTC_RGBA4, GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0, 0);
    set(kTexFormatETC_RGB4, GL_ETC1_RGB8_OES, 0, 0, 0);
    set(kTexFormatATC_RGB4, GL_ATC_RGB_AMD, 0, 0, 0);
    set(kTexFormatATC_RGBA8, GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, 0, 0, 0);
    return true;
}
// The initialiser is there for its side effect: it fills the table during static initialisation,
// so no explicit setup call is needed. A static initialiser in another source file may run earlier
// and would still see empty rows.
const bool s_GLES2FormatTableBuilt = BuildGLES2FormatTable();

bool IsGLES2BlockFormat(int format)
{
    // These range tests depend on the order of the format enum. A value inserted inside one of the
    // ranges becomes a block format here, and is then decoded rather than converted when
    // unsupported.
    return (format >= kTexFormatDXT1 && format <= kTexFormatDXT5) || (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatATC_RGBA8) ||
           (format >= kTexFormatATF_RGB_DXT1 && format < kTexFormatCount);
}

// The conversions the device can do itself when the textures area has not installed its blitter.
bool BuiltinGLES2Blit(const uint8_t* src, int srcFormat, int width, int height, uint8_t* dst, int dstFormat)
{
    if (PermuteGLESTextureBytes(src, srcFormat, width, height, dst, dstFormat))
        return true;
    const size_t pixels = size_t(width) * size_t(height);
    if (srcFormat == kTexFormatAlpha16 && dstFormat == kTexFormatAlpha8)
    {
        // Keeps the second byte of each 16-bit pixel, which is the high byte in little-endian
        // data: 0xAB12 is stored as 12 AB and yields AB.
        for (size_t i = 0; i < pixels; i++)
            dst[i] = src[i * 2 + 1];
        return true;
    }
    return false;
}

bool BlitGLES2(const uint8_t* src, int srcFormat, int width, int height, uint8_t* dst, int dstFormat)
{
    // An installed hook has the final word. If it returns false, the built-in conversions are not
    // tried.
    if (s_GLES2ImageHooks.blit != nullptr)
        return s_GLES2ImageHooks.blit(src, srcFormat, width, height, dst, dstFormat);
    if (BuiltinGLES2Blit(src, srcFormat, width, height, dst, dstFormat))
        return true;
    // Everything else through the image code's converting blit.
    if (!IsCPUImageFormat(srcFormat) || !IsCPUImageFormat(dstFormat))
        return false;
    // Both images have the same width and height and tightly packed rows, so the blit changes the
    // format and not the size. The cast is needed because ImageReference takes a writable pointer.
    ImageReference source(width, height, GetRowBytesFromWidthAndFormat(width, srcFormat), srcFormat, const_cast<uint8_t*>(src));
    ImageReference destination(width, height, GetRowBytesFromWidthAndFormat(width, dstFormat), dstFormat, dst);
    destination.BlitImage(source, 0);
    return true;
}

// Decodes into RGBA32 w x h (repacked from the decoder's 4-pixel minimum). Without a decoder
// the level becomes an opaque magenta placeholder, reported once per upload.
void DecodeGLES2Level(const uint8_t* src, int format, int width, int height, std::vector<uint8_t>& scratch, uint8_t* out, bool& reported)
{
    // A 2 x 1 level is decoded into a 4 x 4 scratch image of 64 bytes, although the result needs
    // only 8. Block decoders write whole 4 x 4 blocks, which would overrun a buffer of the level's
    // own size.
    const int bw = std::max(width, 4), bh = std::max(height, 4);
    scratch.assign(size_t(bw) * size_t(bh) * 4, 0);
    // The hook receives only the level's real size, yet the copy below reads rows of bw pixels. A
    // hook must therefore lay out levels narrower than four pixels with four pixels per row.
    const bool decoded = s_GLES2ImageHooks.decompress != nullptr ? s_GLES2ImageHooks.decompress(src, format, width, height, scratch.data())
                                                                 : DecompressTextureImage(format, width, height, src, bw, bh, scratch.data());
    if (!decoded)
    {
        if (!reported)
            ErrorString(FormatString("No decoder for texture format %d; a placeholder is uploaded", format));
        reported = true;
        // The whole scratch image is overwritten, including anything a failed decoder left behind.
        for (size_t i = 0; i < scratch.size(); i += 4)
        {
            scratch[i + 0] = 255;
            scratch[i + 1] = 0;
            scratch[i + 2] = 255;
            scratch[i + 3] = 255;
        }
    }
    // Source rows are bw pixels apart and output rows width pixels apart. For a 2 x 2 level, row 1
    // is read from byte 16 and written to byte 8.
    for (int y = 0; y < height; y++)
        std::memcpy(out + size_t(y) * width * 4, scratch.data() + size_t(y) * bw * 4, size_t(width) * 4);
}
} // namespace

// An out-of-range format yields an all-zero entry instead of a bad index, so callers handle it
// like an unsupported one. The reference points to static storage and stays valid.
const GLES2TextureFormatEntry& GetGLES2TextureFormat(int format)
{
    static const GLES2TextureFormatEntry kNone = {0, 0, 0, 0};
    return format >= 0 && format < kTexFormatCount ? s_GLES2FormatTable[format] : kNone;
}

// Replaces the whole set at once, so a member left null in the argument brings back the built-in
// path for that operation.
void SetGLES2ImageHooks(const GLES2ImageHooks& hooks)
{
    s_GLES2ImageHooks = hooks;
}

// Returns the live hooks, not a copy: a change made through the reference takes effect from the
// next level converted or decoded.
GLES2ImageHooks& GetGLES2ImageHooks()
{
    return s_GLES2ImageHooks;
}

// Converts one row of packed pixels. An unsupported format returns false at the first pixel with
// nothing written, while a width of zero returns true for any format.
bool ConvertRGBA32RowGLES2(const uint8_t* rgba, int width, int format, uint8_t* out)
{
    for (int x = 0; x < width; x++)
    {
        const uint8_t* p = rgba + x * 4;
        switch (format)
        {
        case kTexFormatAlpha8: out[x] = p[3]; break;
        case kTexFormatRGB24: std::memcpy(out + x * 3, p, 3); break;
        case kTexFormatRGBA32: std::memcpy(out + x * 4, p, 4); break;
        case kTexFormatARGB32:
            out[x * 4 + 0] = p[3];
            out[x * 4 + 1] = p[0];
            out[x * 4 + 2] = p[1];
            out[x * 4 + 3] = p[2];
            break;
        case kTexFormatRGB565:
        {
            // Keeps the top 5, 6 and 5 bits: (255, 128, 0) gives 31 << 11 | 32 << 5 | 0, which is
            // 0xFC00. The value is stored with memcpy because the output pointer need not be
            // 2-byte aligned.
            const uint16_t v = uint16_t(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
            std::memcpy(out + x * 2, &v, 2);
            break;
        }
        default: return false;
        }
    }
    return true;
}

// Gives the byte size of one level in its source format. Uploads use it both to step through the
// packed data and as the size passed to GL for compressed levels, so a wrong result would shift
// every later level.
int GLES2LevelSize(int width, int height, int format)
{
    // Partial blocks count as whole ones. A 10 x 5 level has 3 x 2 blocks, so DXT1 takes 48 bytes,
    // and a 1 x 1 level still takes 8.
    const int bw = (width + 3) / 4, bh = (height + 3) / 4;
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatATC_RGB4:
    case kTexFormatETC_RGB4: return bw * bh * 8;
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    case kTexFormatATC_RGBA8: return bw * bh * 16;
    case kTexFormatPVRTC_RGB2:
    // PVRTC has a minimum stored size: 16 x 8 pixels at 2 bits, or 8 x 8 at 4 bits. A 1 x 1 level
    // therefore takes 32 bytes in either case.
    case kTexFormatPVRTC_RGBA2: return (std::max(width, 16) * 2 * std::max(height, 8) + 7) / 8;
    case kTexFormatPVRTC_RGB4:
    case kTexFormatPVRTC_RGBA4: return (std::max(width, 8) * 4 * std::max(height, 8) + 7) / 8;
    default: return CalculateImageSize(width, height, format);
    }
}

// Has three outcomes: the format unchanged, a fallback to convert to, or a fallback to decode to.
// BGR24 becomes RGB24 by conversion, while DXT5 on a device without it becomes RGBA32 with
// decompress set.
GLES2UploadFormat ChooseUploadFormatGLES2(int format)
{
    GLES2UploadFormat out = {format, IsGLES2BlockFormat(format), false};
    const GLES2TextureFormatEntry& entry = GetGLES2TextureFormat(format);
    // The index is checked at both ends before the capability array is read, since that array has
    // its own length.
    const bool supported = format >= 0 && format < kTextureFormatSupportCount && GetGraphicsCaps().supportsTextureFormat[format];
    if (entry.linear != 0 && supported)
        return out;
    // The fallback is used without a support check of its own, so a table row should name only
    // formats that GL ES 2 accepts everywhere.
    out.format = entry.fallback != 0 ? entry.fallback : int(kTexFormatRGBA32);
    if (out.compressed)
    {
        out.compressed = false;
        out.decompress = true;
        if (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4)
            PrintToConsole("WARNING: PVRTC texture format is not supported, decompressing texture\n");
        else if (format >= kTexFormatDXT1 && format <= kTexFormatDXT5)
            PrintToConsole("WARNING: DXT texture format is not supported, decompressing texture\n");
        else if (format == kTexFormatETC_RGB4)
            PrintToConsole("WARNING: ETC texture format is not supported, decompressing texture\n");
        else if (format == kTexFormatATC_RGB4 || format == kTexFormatATC_RGBA8)
            PrintToConsole("WARNING: ATC texture format is not supported, decompressing texture\n");
    }
    return out;
}

namespace
{
// Uploads one level (already decoded or converted as needed) to `target`; false after
// reporting a format GL ES cannot take.
bool UploadGLES2Level(GLenum target, int level, const GLES2UploadFormat& upload, int colorSpace, int width, int height, const uint8_t* pixels,
                      int compressedSize)
{
    const GLES2TextureFormatEntry& entry = GetGLES2TextureFormat(upload.format);
    // Colour spaces 1 and 2 select the sRGB variant; any other value selects the linear one.
    const uint32_t glFormat = colorSpace == 1 || colorSpace == 2 ? entry.srgb : entry.linear;
    if (glFormat == 0)
    {
        ErrorString(FormatString("Format not supported: %u!", unsigned(upload.format)));
        return false;
    }
    if (upload.compressed)
        glCompressedTexImage2D(target, level, glFormat, width, height, 0, compressedSize, pixels);
    else
    {
        // GL ES 2 normally wants the internal format equal to the pixel format. BGRA32 is the
        // exception: it is stored as GL_RGBA while the pixels are described as BGRA.
        const GLint internal = upload.format == kTexFormatBGRA32 ? GL_RGBA : GLint(glFormat);
        gGL.TexImage2D(target, level, internal, width, height, 0, glFormat, entry.type, pixels);
    }
    return true;
}

// The source pixels of one level in the upload format: the source itself, a conversion or a
// decode into `buffer`.
const uint8_t* PrepareGLES2Level(const uint8_t* source, int format, const GLES2UploadFormat& upload, int width, int height,
                                 std::vector<uint8_t>& buffer, std::vector<uint8_t>& scratch, bool& reported)
{
    // The returned pointer refers either to the caller's data or to buffer, so it is valid only
    // until buffer is next changed. GL copies the pixels during the upload call, which lets one
    // buffer serve all levels.
    if (upload.decompress)
    {
        // Four bytes per pixel matches the upload format because the block formats have no
        // fallback in the table and so end up as RGBA32. A compressed row with another fallback
        // would break this.
        buffer.resize(size_t(width) * size_t(height) * 4);
        DecodeGLES2Level(source, format, width, height, scratch, buffer.data(), reported);
        if (format == kTexFormatDXT3 || format == kTexFormatDXT5)
        {
            PrintToConsole("swapping DXT channels\n");
            for (size_t i = 0; i + 3 < buffer.size(); i += 4)
            {
                std::swap(buffer[i + 0], buffer[i + 3]);
                std::swap(buffer[i + 1], buffer[i + 2]);
            }
        }
        return buffer.data();
    }
    if (upload.format != format)
    {
        // The buffer is zeroed first, so a failed conversion uploads a blank level rather than
        // leftovers of the previous one. The blit comes first in the condition below because it
        // must run for each level, even after an error was reported.
        buffer.assign(size_t(CalculateImageSize(width, height, upload.format)), 0);
        if (!BlitGLES2(source, format, width, height, buffer.data(), upload.format) && !reported)
        {
            ErrorString(FormatString("No conversion from texture format %d to %d; a blank level is uploaded", format, upload.format));
            reported = true;
        }
        return buffer.data();
    }
    return source;
}
} // namespace

void GfxDeviceGLES20::UploadTexture2D(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height, int format,
                                      int mipCount, uint32_t, int skipMipLevels, int colorSpace)
{
    if (dimension != kTexDimension2D)
    {
        ErrorString(FormatString("Incorrect texture dimension! (dimension = %d)", dimension));
        return;
    }
    const GLES2UploadFormat upload = ChooseUploadFormatGLES2(format);
    // The order matters. The finish test looks for an existing GL name, so it has to come before
    // EnsureGLESTextureName; otherwise a brand-new texture would look like a re-upload and could
    // stall for nothing.
    FinishBeforeReupload(texture);
    UnregisterGLES2Texture(texture);
    EnsureGLESTextureName(texture);
    SetTexture(0, 0, 0, texture, kTexDimension2D, 0.0f);
    // Rows are tightly packed. An RGB24 row of 3 pixels is 9 bytes, and GL's default alignment of
    // 4 would step 12 bytes and skew the image.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Without data the texture still gets its GL name and a record of zero bytes, but no storage.
    if (mipCount < 1 || data == nullptr)
    {
        RegisterGLES2Texture(texture, 0);
        return;
    }
    if (width <= 0 || height <= 0 || dataSize < 0)
    {
        ErrorString(FormatString("Texture upload of %d x %d with %d bytes refused", width, height, dataSize));
        return;
    }
    const int maxSize = GetGraphicsCaps().maxTextureSize;
    // Capped at mipCount - 1 so that the smallest level is never skipped; a negative request
    // counts as zero.
    const int skip = std::min(mipCount - 1, std::max(skipMipLevels, 0));
    int oversize = 0;
    int written = 0;
    size_t offset = 0;
    std::vector<uint8_t> buffer, scratch;
    bool reported = false;
    int w = width, h = height;
    // Each side halves on its own and stops at 1: 8 x 2 is followed by 4 x 1, 2 x 1 and 1 x 1.
    for (int level = 0; level < mipCount; level++, w = std::max(w / 2, 1), h = std::max(h / 2, 1))
    {
        const size_t levelSize = size_t(GLES2LevelSize(w, h, format));
        // Never read past the data the caller gave.
        if (offset + levelSize > size_t(dataSize))
        {
            ErrorString(FormatString("Texture data ends inside mip level %d; the remaining levels are not uploaded", level));
            break;
        }
        const uint8_t* source = data + offset;
        // The offset moves on before the skip and size tests, because levels that are not uploaded
        // still occupy space in the data.
        offset += levelSize;
        if (level < skip)
            continue;
        if (w > maxSize || h > maxSize)
        {
            oversize++;
            continue;
        }
        const uint8_t* pixels = PrepareGLES2Level(source, format, upload, w, h, buffer, scratch, reported);
        // GL level numbers must start at 0, so dropped levels are subtracted. With a 2048 limit
        // and no skip, a 4096 texture has its level 0 dropped, and source level 1 becomes GL level
        // 0.
        if (!UploadGLES2Level(GL_TEXTURE_2D, level - skip - oversize, upload, colorSpace, w, h, pixels, int(levelSize)))
            break;
        // Counts the GL levels present. Limiting GL to written - 1 keeps a chain that was cut
        // short usable with mipmap filtering, which would otherwise treat the texture as
        // incomplete.
        written = level - skip - oversize + 1;
    }
    // The last level GL holds follows what was written, after skipped and oversize ones.
    if (GetGraphicsCaps().hasMipMaxLevel && written > 0)
        gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL_APPLE, written - 1);
    // The recorded size is the source data walked, including skipped and oversize levels, not the
    // memory GL uses.
    RegisterGLES2Texture(texture, offset);
}

void GfxDeviceGLES20::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width, int height,
                                             int format, int colorSpace)
{
    const GLES2UploadFormat upload = ChooseUploadFormatGLES2(format);
    // A texture that has no GL name yet is ignored without a message, since there is no storage to
    // update.
    if (TextureIdMap::Query(texture.m_ID) == 0 || data == nullptr)
        return;
    FinishBeforeReupload(texture);
    if (width <= 0 || height <= 0 || dataSize < 0)
    {
        ErrorString(FormatString("Texture sub-rectangle upload of %d x %d with %d bytes refused", width, height, dataSize));
        return;
    }
    // Tests the source format, so block data is refused even on devices where a full upload would
    // decode it.
    if (IsGLES2BlockFormat(format))
    {
        ErrorString("Sub-rectangle uploads of compressed textures are not supported by OpenGLES");
        return;
    }
    if (size_t(GLES2LevelSize(width, height, format)) > size_t(dataSize))
    {
        ErrorString("Texture sub-rectangle data is smaller than the rectangle; not uploaded");
        return;
    }
    SetTexture(0, 0, 0, texture, kTexDimension2D, 0.0f);
    // glTexSubImage2D writes to the texture bound on the active unit, so unit 0 must be active
    // here. m_ActiveUnit mirrors GL's state and has to change together with it.
    if (m_ActiveUnit != 0)
    {
        gGL.ActiveTexture(GL_TEXTURE0);
        m_ActiveUnit = 0;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<uint8_t> buffer, scratch;
    bool reported = false;
    const uint8_t* pixels = PrepareGLES2Level(data, format, upload, width, height, buffer, scratch, reported);
    const GLES2TextureFormatEntry& entry = GetGLES2TextureFormat(upload.format);
    const uint32_t glFormat = colorSpace == 1 || colorSpace == 2 ? entry.srgb : entry.linear;
    // mipLevel is a GL level. If the full upload dropped levels, 0 means the first level that was
    // kept.
    glTexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, glFormat, entry.type, pixels);
}

void GfxDeviceGLES20::UploadTextureCube(TextureID texture, const uint8_t* data, int dataSize, int faceDataSize, int size, int format, int mipCount,
                                        uint32_t, int colorSpace)
{
    const GLES2UploadFormat upload = ChooseUploadFormatGLES2(format);
    FinishBeforeReupload(texture);
    UnregisterGLES2Texture(texture);
    EnsureGLESTextureName(texture);
    SetTexture(0, 0, 0, texture, kTexDimensionCube, 0.0f);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (data == nullptr)
    {
        RegisterGLES2Texture(texture, 0);
        return;
    }
    if (size <= 0 || dataSize < 0 || faceDataSize < 0)
    {
        ErrorString(FormatString("Cube texture upload of size %d with %d bytes refused", size, dataSize));
        return;
    }
    std::vector<uint8_t> buffer, scratch;
    bool reported = false;
    size_t total = 0;
    for (int face = 0; face < 6; face++)
    {
        // Faces start at fixed strides while the levels inside a face are packed. With a
        // faceDataSize of 1000, face 2 starts at byte 2000 however many bytes its levels use.
        size_t offset = size_t(face) * size_t(std::max(faceDataSize, 0));
        int m = size;
        for (int level = 0; level < mipCount; level++, m = std::max(m / 2, 1))
        {
            const size_t levelSize = size_t(GLES2LevelSize(m, m, format));
            if (offset + levelSize > size_t(dataSize))
            {
                ErrorString("Cube texture data ends inside a face; the rest is not uploaded");
                // The faces and levels already sent stay in GL, so the bytes consumed so far are
                // still recorded.
                RegisterGLES2Texture(texture, total);
                return;
            }
            const uint8_t* pixels = PrepareGLES2Level(data + offset, format, upload, m, m, buffer, scratch, reported);
            offset += levelSize;
            total += levelSize;
            // The six face targets are consecutive GL values starting at positive X, so adding the
            // face index selects the target.
            if (!UploadGLES2Level(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, upload, colorSpace, m, m, pixels, int(levelSize)))
            {
                RegisterGLES2Texture(texture, total);
                return;
            }
        }
    }
    RegisterGLES2Texture(texture, total);
}

// Only reports an error; no GL name or memory record is created.
void GfxDeviceGLES20::UploadTexture3D(TextureID, const uint8_t*, int, int, int, int, int, int, uint32_t)
{
    ErrorString("3D textures are not supported by OpenGLES!");
}

void GfxDeviceGLES20::DeleteTexture(TextureID texture)
{
    const GLuint name = GLuint(TextureIdMap::Query(texture.m_ID));
    if (name == 0)
        return;
    // Units holding the texture forget it, so a later name reuse is bound again.
    for (int unit = 0; unit < kGLES2MaxTextureUnits; unit++)
        if (m_Units[unit].textureName == int(name))
        {
            // -1 marks the unit's cached binding as unknown. The fixed-function state covers only
            // the first kFixedFunctionStateUnits units, hence the bound on the second write.
            m_Units[unit].textureName = -1;
            if (unit < kFixedFunctionStateUnits)
                m_FF.texUnits[unit].textureName = -1;
        }
    UnregisterGLES2Texture(texture);
    gGL.DeleteTextures(1, &name);
    // The mapping goes last because the GL name was looked up through it.
    TextureIdMap::Remove(texture.m_ID);
}

// Waits for the GPU at most once while m_FinishedThisFrame stays set, as a finish is costly. A
// texture with no GL name cannot be in use by a draw, so it needs no wait.
void GfxDeviceGLES20::FinishBeforeReupload(TextureID texture)
{
    // Some drivers corrupt a texture written while a draw of this frame still reads it.
    if (!GetGLES2DeviceCaps().finishBeforeReupload || m_FinishedThisFrame || TextureIdMap::Query(texture.m_ID) == 0)
        return;
    gGL.Finish();
    m_FinishedThisFrame = true;
}

// The ID cast to a pointer is just a key for the memory manager, not an address to read. ID 0 is
// ignored.
void RegisterGLES2Texture(TextureID texture, size_t bytes)
{
    if (texture.m_ID != 0)
        GetMemoryManager().RegisterExternalAllocation(reinterpret_cast<const void*>(uintptr_t(texture.m_ID)), bytes, nullptr, "", __LINE__);
}

// Must build the key exactly as RegisterGLES2Texture does, or the record would not be found.
void UnregisterGLES2Texture(TextureID texture)
{
    if (texture.m_ID != 0)
        GetMemoryManager().UnregisterExternalAllocation(reinterpret_cast<const void*>(uintptr_t(texture.m_ID)), "", __LINE__);
}
