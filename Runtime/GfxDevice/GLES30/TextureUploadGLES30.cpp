/*
 * Turns engine texture data into GL levels for 2D, cube and 3D textures and for 2D sub-rectangles.
 * Each upload call checks its sizes, looks up the format's row in a table filled during static
 * initialisation, binds the texture and then writes. 2D and cube uploads share one level writer;
 * sub-rectangles and 3D textures make their own GL calls. Uploads of whole textures end by
 * limiting the texture to the levels written and recording its GPU bytes under the texture ID. The
 * table, the installed decoder and the byte records are file-wide state without locks.
 */
#include "Runtime/GfxDevice/GLES30/TextureUploadGLES30.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>
#include "Runtime/GfxDevice/GLES/GLESDeviceShared.h"
#include "Runtime/GfxDevice/GLES/GLESFunctions.h"
#include "Runtime/GfxDevice/GLES30/GfxDeviceGLES30.h"
#include "Runtime/GfxDevice/RendererCapabilities.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureDecoder.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Strings/StringUtility.h"

// Compressed and vendor formats ES 3 headers do not name.
namespace GLES3TextureEnums
{
const uint32_t kDXT1 = 0x83F0, kDXT3 = 0x83F2, kDXT5 = 0x83F3;
const uint32_t kSRGBDXT1 = 0x8C4C, kSRGBDXT3 = 0x8C4E, kSRGBDXT5 = 0x8C4F;
const uint32_t kPVRTCRGB4 = 0x8C00, kPVRTCRGB2 = 0x8C01, kPVRTCRGBA4 = 0x8C02, kPVRTCRGBA2 = 0x8C03;
const uint32_t kATCRGB = 0x8C92, kATCRGBA = 0x87EE;
const uint32_t kBGRA = 0x80E1;
const uint32_t kASTC[6] = {0x93B0, 0x93B2, 0x93B4, 0x93B7, 0x93BB, 0x93BD}; // 4x4, 5x5, 6x6, 8x8, 10x10, 12x12
} // namespace GLES3TextureEnums

namespace
{
// Static storage starts zeroed and kGLES3FormatNoRow is 0, so a format that BuildGLES3FormatTable
// does not assign is refused without needing a row of its own.
GLES3TextureFormatEntry s_GLES3FormatTable[kTexFormatCount];
GLES3DecompressFunction s_GLES3Decompress = nullptr;
// Bytes recorded per texture ID (also entered in the memory manager's external registry).
std::map<uint32_t, size_t> s_GLES3TextureMemory;

bool BuildGLES3FormatTable()
{
    using namespace GLES3TextureEnums;
    // The three helpers each replace a whole row, so a field that a kind does not use is 0 and not
    // left over.
    auto plain = [](int f, uint32_t internal, uint32_t srgb, uint32_t format, uint32_t type) {
        s_GLES3FormatTable[f] = {kGLES3FormatPlain, internal, srgb, format, type, 0};
    };
    // A converted row has no GL formats of its own: callers must look up the row of the target.
    // Targets must be plain rows, because the conversion is done once and the result goes straight
    // to GL.
    auto converted = [](int f, int target) { s_GLES3FormatTable[f] = {kGLES3FormatConverted, 0, 0, 0, 0, uint32_t(target)}; };
    auto compressed = [](int f, uint32_t internal, uint32_t srgb) { s_GLES3FormatTable[f] = {kGLES3FormatCompressed, internal, srgb, 0, 0, 0}; };
    plain(kTexFormatAlpha8, GL_ALPHA, 0, GL_ALPHA, GL_UNSIGNED_BYTE);
    plain(kTexFormatARGB4444, GL_RGBA4, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4);
    plain(kTexFormatRGB24, GL_RGB8, GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE);
    plain(kTexFormatRGBA32, GL_RGBA8, GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE);
    converted(kTexFormatARGB32, kTexFormatRGBA32);
    // Format 6 stores 16 bytes per pixel, which no GL ES 3 upload of it reads: it has no row.
    plain(kTexFormatRGB565, GL_RGB565, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
    converted(kTexFormatBGR24, kTexFormatRGB24);
    plain(kTexFormatAlpha16, GL_LUMINANCE_ALPHA, 0, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE);
    compressed(kTexFormatDXT1, kDXT1, kSRGBDXT1);
    compressed(kTexFormatDXT3, kDXT3, kSRGBDXT3);
    compressed(kTexFormatDXT5, kDXT5, kSRGBDXT5);
    plain(kTexFormatRGBA4444, GL_RGBA4, 0, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4);
    compressed(kTexFormatPVRTC_RGB2, kPVRTCRGB2, 0);
    compressed(kTexFormatPVRTC_RGBA2, kPVRTCRGBA2, 0);
    compressed(kTexFormatPVRTC_RGB4, kPVRTCRGB4, 0);
    compressed(kTexFormatPVRTC_RGBA4, kPVRTCRGBA4, 0);
    // ETC2 decoders also read ETC1 data, so ETC1 textures go up under the ETC2 RGB format.
    compressed(kTexFormatETC_RGB4, GL_COMPRESSED_RGB8_ETC2, 0);
    compressed(kTexFormatATC_RGB4, kATCRGB, 0);
    compressed(kTexFormatATC_RGBA8, kATCRGBA, 0);
    plain(37, kBGRA, 0, kBGRA, GL_UNSIGNED_BYTE);
    compressed(kTexFormatEAC_R, GL_COMPRESSED_R11_EAC, 0);
    compressed(kTexFormatEAC_R_SIGNED, GL_COMPRESSED_SIGNED_R11_EAC, 0);
    compressed(kTexFormatEAC_RG, GL_COMPRESSED_RG11_EAC, 0);
    compressed(kTexFormatEAC_RG_SIGNED, GL_COMPRESSED_SIGNED_RG11_EAC, 0);
    compressed(kTexFormatETC2_RGB, GL_COMPRESSED_RGB8_ETC2, 0);
    compressed(kTexFormatETC2_RGBA1, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0);
    compressed(kTexFormatETC2_RGBA8, GL_COMPRESSED_RGBA8_ETC2_EAC, 0);
    // GL has one ASTC format per block size, with or without alpha, so the RGB and RGBA rows share
    // it. This relies on the engine's formats running consecutively in the same block size order
    // as kASTC.
    for (int i = 0; i < 6; i++)
    {
        compressed(kTexFormatASTC_RGB_4x4 + i, kASTC[i], 0);
        compressed(kTexFormatASTC_RGBA_4x4 + i, kASTC[i], 0);
    }
    return true;
}
// The initialiser exists for its side effect: it fills the table before main runs. Static
// initialisers in other source files must not depend on the rows, since their order relative to
// this one is not fixed.
const bool s_GLES3FormatTableBuilt = BuildGLES3FormatTable();

bool IsSRGBCapableGLES3(int format)
{
    return format == kTexFormatRGB24 || format == kTexFormatRGBA32 || (format >= kTexFormatDXT1 && format <= kTexFormatDXT5);
}

// Falls back to the linear format when the format is not sRGB capable or its row has no sRGB
// variant. With srgb set, RGBA32 gives GL_SRGB8_ALPHA8 but RGB565 still gives GL_RGB565. A
// converted format must be passed as its target, because its own row holds 0.
uint32_t InternalFormatGLES3(int format, bool srgb)
{
    const GLES3TextureFormatEntry& entry = GetGLES3TextureFormat(format);
    return srgb && IsSRGBCapableGLES3(format) && entry.srgbInternalFormat != 0 ? entry.srgbInternalFormat : entry.internalFormat;
}

// Chosen once per upload and then applied to every level, so a texture never mixes native and
// decompressed levels within one call.
enum GLES3UploadPath
{
    kGLES3PathRefused,
    kGLES3PathPlain,
    kGLES3PathCompressed,
    kGLES3PathConverted,
    kGLES3PathDecompressed,
};

// Refuses formats GL cannot take from this table, then chooses as the device always has:
// unsupported compressed formats decompress, formats 5 and 8 convert. Warnings on every call.
GLES3UploadPath ChooseUploadPathGLES3(int format)
{
    const GLES3TextureFormatEntry& entry = GetGLES3TextureFormat(format);
    if (entry.kind == kGLES3FormatNoRow)
    {
        ErrorString(FormatString("Texture format %d has no OpenGL ES 3.0 upload; the texture is not uploaded", format));
        return kGLES3PathRefused;
    }
    if (entry.kind == kGLES3FormatCompressed)
    {
        // The range test must come first because it guards the index into the caps array. A
        // compressed format beyond that array counts as unsupported and is decompressed.
        if (format < kTextureFormatSupportCount && GetGraphicsCaps().supportsTextureFormat[format])
            return kGLES3PathCompressed;
        PrintToConsole("WARNING: %s compressed texture format not supported, decompressing!\n", GetGLES3CompressedFamilyName(format));
        return kGLES3PathDecompressed;
    }
    if (entry.kind == kGLES3FormatConverted)
    {
        PrintToConsole("WARNING: no native support for texture format %d, converting to %d!\n", format, int(entry.convertedTo));
        return kGLES3PathConverted;
    }
    return kGLES3PathPlain;
}

// Creates the GL texture of the ID when it has none and makes it current on unit 0.
void BindTextureForUploadGLES3(TextureID texture, int dimension)
{
    // The GL name has to exist before SetTexture binds the ID.
    EnsureGLESTextureName(texture);
    GfxDeviceGLES30* device = GetGfxDeviceGLES30();
    if (device != nullptr)
    {
        device->SetTexture(kShaderFragment, 0, 0, texture, dimension, INFINITY);
        // The unit cache may answer without switching units: uploads must land on unit 0.
        device->SetActiveTextureUnitGLES3(0);
    }
    // Rows are packed without padding, while GL's default alignment is 4. An RGB24 row of 3 pixels
    // is 9 bytes, and with the default GL would step 12 bytes to the next row and shear the image.
    gGL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

void RecordTextureMemoryGLES3(TextureID texture, size_t bytes)
{
    // The texture ID itself, cast to a pointer, is the registry key; it is not an address and must
    // not be dereferenced. ForgetTextureMemoryGLES3 has to build the same key.
    const void* key = reinterpret_cast<const void*>(uintptr_t(texture.m_ID));
    auto found = s_GLES3TextureMemory.find(texture.m_ID);
    // A repeated upload replaces the earlier record, so the old entry leaves the registry before
    // the new one is added and a texture is not counted twice.
    if (found != s_GLES3TextureMemory.end())
        GetMemoryManager().UnregisterExternalAllocation(key, __FILE__, __LINE__);
    GetMemoryManager().RegisterExternalAllocation(key, bytes, key, __FILE__, __LINE__);
    s_GLES3TextureMemory[texture.m_ID] = bytes;
}

bool DecompressLevelGLES3(int format, int width, int height, const uint8_t* source, size_t available, int paddedWidth, int paddedHeight,
                          uint8_t* rgba)
{
    // An installed decoder has the final word: when it returns false, the built-in one is not
    // tried as a fallback.
    if (s_GLES3Decompress != nullptr)
        return s_GLES3Decompress(format, width, height, source, paddedWidth, paddedHeight, rgba);
    // The decoder reads its own block count: never let it past the caller's data.
    const uint32_t needed = GetCompressedImageSourceSize(format, width, height);
    // A needed size of 0 counts as failure too, as it gives no bound to check the data against.
    if (needed == 0 || needed > available)
        return false;
    return DecompressTextureImage(format, width, height, source, paddedWidth, paddedHeight, rgba);
}

// The decoder writes rows paddedWidth pixels apart; GL reads the level packed at its width.
void PackDecodedRowsGLES3(uint8_t* rgba, int width, int height, int paddedWidth)
{
    if (width == paddedWidth)
        return;
    // Row 0 is already in place. For width 6 padded to 8, row 1 moves from byte 32 to byte 24, so
    // its 24 bytes overlap their destination and memmove is required. Going upwards is needed as
    // well: each row moves towards the start, over bytes whose rows have already been moved.
    for (int y = 1; y < height; y++)
        std::memmove(rgba + size_t(y) * width * 4, rgba + size_t(y) * paddedWidth * 4, size_t(width) * 4);
}

bool ConvertImageGLES3(const uint8_t* source, int sourceFormat, int width, int height, uint8_t* destination, int destinationFormat)
{
    // The byte permutation is tried first, and the general image blit runs only for format pairs
    // it declines. A false result from this function means the destination cannot be relied on to
    // hold the converted image.
    if (PermuteGLESTextureBytes(source, sourceFormat, width, height, destination, destinationFormat))
        return true;
    ImageReference from;
    // The cast only satisfies Init's parameter type; the source serves purely as the input of the
    // blit.
    from.Init(width, height, GetRowBytesFromWidthAndFormat(width, sourceFormat), sourceFormat, const_cast<uint8_t*>(source));
    ImageReference to;
    to.Init(width, height, GetRowBytesFromWidthAndFormat(width, destinationFormat), destinationFormat, destination);
    if (from.GetImageData() == nullptr || to.GetImageData() == nullptr)
        return false;
    to.BlitImage(from, 0);
    return true;
}

// Rows of one conversion band: about 128 KB of converted pixels, at least one row.
int BandRowsGLES3(int width, int height, int format)
{
    // A width of 1024 in RGBA32 gives 4096 bytes per row and so 32 rows per band. The lower bound
    // of 1 on the row size avoids dividing by zero, and the bounds of the clamp keep a very wide
    // row from yielding a band of no rows.
    const int rowBytes = std::max(GetRowBytesFromWidthAndFormat(width, format), 1);
    return std::clamp((128 * 1024) / rowBytes, 1, std::max(height, 1));
}

int RoundUp4(int value)
{
    // Rounds up to a whole 4-pixel block: 1 becomes 4, 5 becomes 8 and 8 stays 8.
    return (value + 3) & ~3;
}

// Writes `levels` levels of the chosen path to `target` from data[0, available). Stops with
// an error at a level the data does not hold. Returns the levels written; adds GPU bytes.
struct LevelWriteGLES3
{
    GLenum target;
    int format;
    bool srgb;
    // Size of the first level to write, after any skipped levels. It becomes GL level 0, whatever
    // its place in the source chain.
    int width;
    int height;
    int levels;
    const uint8_t* data;
    // Counted from data, not from the start of the caller's buffer. A cube face passes only its
    // own share here, so it cannot run into the next face.
    size_t available;
};

int WriteLevelsGLES3(GLES3UploadPath path, const LevelWriteGLES3& job, size_t& bytesWritten)
{
    const GLES3TextureFormatEntry& entry = GetGLES3TextureFormat(job.format);
    // Source offsets use job.format, while the GL calls and sizes of converted pixels use this
    // format. The two differ only on the converted path.
    const int uploadFormat = path == kGLES3PathConverted ? int(entry.convertedTo) : job.format;
    const GLES3TextureFormatEntry& upload = GetGLES3TextureFormat(uploadFormat);
    // One buffer for the largest level, reused by every level. Converted levels overwrite
    // every byte they upload, so that buffer is not cleared first.
    std::vector<uint8_t> buffer;
    std::unique_ptr<uint8_t[]> converted;
    if (path == kGLES3PathConverted)
    {
        // A smaller level's band holds more rows, and with the rows rounded down it can hold
        // more bytes than the first level's: the buffer takes the largest band of any level.
        size_t largest = 0;
        for (int level = 0; level < job.levels; level++)
        {
            const int w = std::max(job.width >> level, 1), h = std::max(job.height >> level, 1);
            // At 1000 x 1000 in RGBA32 the first level takes 32 rows of 4000 bytes, 128000 in all,
            // but the 500-wide level takes 65 rows of 2000 bytes, 130000 in all.
            largest = std::max(largest, size_t(CalculateImageSize(w, BandRowsGLES3(w, h, uploadFormat), uploadFormat)));
        }
        converted.reset(new uint8_t[largest + size_t(GetImageBufferPadding())]);
    }
    else if (path == kGLES3PathDecompressed)
        buffer.resize(size_t(CalculateImageSize(RoundUp4(job.width), RoundUp4(job.height), kTexFormatRGBA32)));
    size_t offset = 0;
    int written = 0;
    for (int level = 0; level < job.levels; level++)
    {
        // Each side halves separately and stops at 1, so an 8 x 2 texture goes 4 x 1, 2 x 1, 1 x
        // 1.
        const int w = std::max(job.width >> level, 1), h = std::max(job.height >> level, 1);
        const size_t size = size_t(CalculateImageSize(w, h, job.format));
        // The offset only advances past levels that passed this test, so it stays within available
        // and the subtraction further down cannot wrap. A level that is cut short is dropped
        // whole.
        if (offset + size > job.available)
        {
            ErrorString(FormatString("Texture data ends inside mip level %d; it and the levels after it are not uploaded", level));
            break;
        }
        const uint8_t* source = job.data + offset;
        switch (path)
        {
        case kGLES3PathPlain:
            gGL.TexImage2D(job.target, level, GLint(InternalFormatGLES3(job.format, job.srgb)), w, h, 0, entry.format, entry.type, source);
            bytesWritten += size;
            break;
        case kGLES3PathCompressed:
            gGL.CompressedTexImage2D(job.target, level, InternalFormatGLES3(job.format, job.srgb), w, h, 0, GLsizei(size), source);
            bytesWritten += size;
            break;
        case kGLES3PathConverted:
        {
            // Large levels go in bands of rows small enough to stay in cache between the
            // conversion and GL's copy.
            const int bandRows = BandRowsGLES3(w, h, uploadFormat);
            // Taken from the target format, because the row of the source format has no GL
            // formats.
            const GLint internal = GLint(InternalFormatGLES3(uploadFormat, job.srgb));
            const size_t sourceRow = size_t(GetRowBytesFromWidthAndFormat(w, job.format));
            // TexSubImage2D can only fill a level that already has storage, so a level with
            // several bands is first allocated with null pixels. A level that fits in one band is
            // allocated and filled by a single TexImage2D below.
            if (bandRows < h)
                gGL.TexImage2D(job.target, level, internal, w, h, 0, upload.format, upload.type, nullptr);
            for (int y = 0; y < h; y += bandRows)
            {
                // The last band may be shorter: 100 rows in bands of 32 go up as 32, 32, 32 and 4.
                const int rows = std::min(bandRows, h - y);
                // After a failed conversion the buffer may hold uninitialised bytes or the
                // previous band, so zeros are uploaded instead. The level still counts as written.
                if (!ConvertImageGLES3(source + sourceRow * size_t(y), job.format, w, rows, converted.get(), uploadFormat))
                    std::memset(converted.get(), 0, size_t(CalculateImageSize(w, rows, uploadFormat)));
                if (bandRows < h)
                    gGL.TexSubImage2D(job.target, level, 0, y, w, rows, upload.format, upload.type, converted.get());
                else
                    gGL.TexImage2D(job.target, level, internal, w, h, 0, upload.format, upload.type, converted.get());
            }
            bytesWritten += size_t(CalculateImageSize(w, h, uploadFormat));
            break;
        }
        case kGLES3PathDecompressed:
        {
            // The decoder outputs whole 4 x 4 blocks, so a 6 x 6 level is decoded into an 8 x 8
            // image and packed back to 6 x 6 before GL reads it.
            const int pw = RoundUp4(w), ph = RoundUp4(h);
            // The buffer still holds the previous level, and pixels the decoder does not write
            // must not show it.
            std::fill(buffer.begin(), buffer.end(), 0);
            if (!DecompressLevelGLES3(job.format, w, h, source, job.available - offset, pw, ph, buffer.data()))
            {
                ErrorString(FormatString("Decompressing level %d failed!", level));
                // Cleared again because a decoder that fails may already have written part of the
                // image. The level goes up as zeros, which keeps the later levels at their right
                // index.
                std::fill(buffer.begin(), buffer.end(), 0);
            }
            PackDecodedRowsGLES3(buffer.data(), w, h, pw);
            gGL.TexImage2D(job.target, level, job.srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, buffer.data());
            bytesWritten += size_t(CalculateImageSize(pw, ph, kTexFormatRGBA32));
            break;
        }
        default: return written;
        }
        // Advances by the size in the source format, even when the pixels went to GL in another
        // one.
        offset += size;
        written++;
    }
    return written;
}

bool CheckUploadSizeGLES3(const char* what, const uint8_t* data, int dataSize, int width, int height, int depth, int mipCount)
{
    // Later code relies on these tests: the casts of dataSize to size_t need a positive value, and
    // clamping the skipped levels needs mipCount - 1 to be at least 0.
    if (data == nullptr || dataSize <= 0 || width <= 0 || height <= 0 || depth <= 0 || mipCount < 1)
    {
        ErrorString(FormatString("%s of %d x %d x %d with %d levels and %d bytes refused", what, width, height, depth, mipCount, dataSize));
        return false;
    }
    return true;
}
} // namespace

const GLES3TextureFormatEntry& GetGLES3TextureFormat(int format)
{
    // Being static, the fallback row can be returned by reference just like a table row, so
    // callers need no separate range check.
    static const GLES3TextureFormatEntry kNoRow = {kGLES3FormatNoRow, 0, 0, 0, 0, 0};
    return format >= 0 && format < kTexFormatCount ? s_GLES3FormatTable[format] : kNoRow;
}

const char* GetGLES3CompressedFamilyName(int format)
{
    // The range tests here depend on each family's formats being consecutive in the engine's enum.
    if (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4)
        return "PVRTC";
    if (format >= kTexFormatDXT1 && format <= kTexFormatDXT5)
        return "DXT";
    if (format == kTexFormatETC_RGB4)
        return "ETC1";
    if (format == kTexFormatATC_RGB4 || format == kTexFormatATC_RGBA8)
        return "ATC";
    if (format >= kTexFormatETC2_RGB && format <= kTexFormatETC2_RGBA8)
        return "ETC2";
    if (format >= kTexFormatEAC_R && format <= kTexFormatEAC_RG_SIGNED)
        return "EAC";
    return "UNKNOWN";
}

void SetGLES3DecompressFunction(GLES3DecompressFunction decompress)
{
    // Passing null brings back the built-in decoder.
    s_GLES3Decompress = decompress;
}

void UploadTextureGLES3(TextureID texture, int dimension, const uint8_t* data, int dataSize, int width, int height, int format, int mipCount,
                        int skipMipLevels, int colorSpace)
{
    if (!CheckUploadSizeGLES3("Texture upload", data, dataSize, width, height, 1, mipCount))
        return;
    // Decided before binding, so a refused format creates no GL texture and leaves the recorded
    // bytes alone.
    const GLES3UploadPath path = ChooseUploadPathGLES3(format);
    if (path == kGLES3PathRefused)
        return;
    BindTextureForUploadGLES3(texture, dimension == kTexDimensionAny ? int(kTexDimension2D) : dimension);
    // Skipping every level would leave nothing: the last level is always kept.
    const int skip = std::clamp(skipMipLevels, 0, mipCount - 1);
    size_t offset = 0;
    // Finds the first kept level by adding up the skipped ones. For 256 x 256 RGBA32 with 2
    // skipped, the offset is 262144 + 65536 = 327680, and the 64 x 64 level becomes GL level 0.
    for (int level = 0; level < skip; level++)
        offset += size_t(CalculateImageSize(std::max(width >> level, 1), std::max(height >> level, 1), format));
    size_t bytes = 0;
    int written = 0;
    // Without this test the remaining size, computed as an unsigned difference, would wrap to a
    // huge value when the skipped levels use up the data.
    if (offset < size_t(dataSize))
    {
        const LevelWriteGLES3 job = {GL_TEXTURE_2D,
                                     format,
                                     colorSpace == 1 || colorSpace == 2,
                                     std::max(width >> skip, 1),
                                     std::max(height >> skip, 1),
                                     mipCount - skip,
                                     data + offset,
                                     size_t(dataSize) - offset};
        written = WriteLevelsGLES3(path, job, bytes);
    }
    else
        ErrorString(FormatString("Texture data ends inside mip level %d; it and the levels after it are not uploaded", 0));
    // GL treats a mipmapped texture as incomplete when a level up to the maximum is missing. If
    // the data ended after 3 of 5 levels, the maximum becomes 2 and those 3 remain usable.
    gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, std::max(written - 1, 0));
    RecordTextureMemoryGLES3(texture, bytes);
}

// Replaces a region of a level that must already have storage, in a format compatible with the one
// chosen here. It allocates nothing on the GPU, so the recorded bytes do not change.
void UploadTextureSubDataGLES3(TextureID texture, const uint8_t* data, int dataSize, int mipLevel, int x, int y, int width, int height, int format)
{
    if (!CheckUploadSizeGLES3("Texture sub-rectangle upload", data, dataSize, width, height, 1, 1))
        return;
    const GLES3UploadPath path = ChooseUploadPathGLES3(format);
    if (path == kGLES3PathRefused)
        return;
    const size_t size = size_t(CalculateImageSize(width, height, format));
    // Checked before binding and on the whole region, so a short buffer changes nothing in the
    // texture.
    if (size > size_t(dataSize))
    {
        ErrorString(FormatString("Texture sub-rectangle data of %d bytes is shorter than its %d x %d region; not uploaded", dataSize, width, height));
        return;
    }
    BindTextureForUploadGLES3(texture, kTexDimension2D);
    const GLES3TextureFormatEntry& entry = GetGLES3TextureFormat(format);
    switch (path)
    {
    case kGLES3PathCompressed:
        gGL.CompressedTexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, entry.internalFormat, GLsizei(size), data);
        break;
    case kGLES3PathDecompressed:
    {
        const int pw = RoundUp4(width), ph = RoundUp4(height);
        std::vector<uint8_t> buffer(size_t(CalculateImageSize(pw, ph, kTexFormatRGBA32)), 0);
        if (!DecompressLevelGLES3(format, width, height, data, size_t(dataSize), pw, ph, buffer.data()))
        {
            ErrorString("Decompressing texture data failed!");
            std::fill(buffer.begin(), buffer.end(), 0);
        }
        PackDecodedRowsGLES3(buffer.data(), width, height, pw);
        gGL.TexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, buffer.data());
        break;
    }
    case kGLES3PathConverted:
    {
        const int target = int(entry.convertedTo);
        const GLES3TextureFormatEntry& upload = GetGLES3TextureFormat(target);
        // Starts zeroed because the result of the conversion is not checked: if it writes nothing,
        // the region becomes zeros rather than stray memory.
        std::vector<uint8_t> buffer(size_t(CalculateImageSize(width, height, target)) + size_t(GetImageBufferPadding()), 0);
        ConvertImageGLES3(data, format, width, height, buffer.data(), target);
        gGL.TexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, upload.format, upload.type, buffer.data());
        break;
    }
    default: gGL.TexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, entry.format, entry.type, data); break;
    }
}

void UploadTextureCubeGLES3(TextureID texture, const uint8_t* data, int dataSize, int bytesPerFace, int size, int format, int mipCount,
                            int colorSpace)
{
    if (!CheckUploadSizeGLES3("Cube texture upload", data, dataSize, size, size, 1, mipCount))
        return;
    // Multiplied in 64 bits because six faces can exceed an int: 400000000 bytes per face gives
    // 2400000000. Passing this test also keeps every face's data pointer inside the buffer.
    if (bytesPerFace <= 0 || int64_t(bytesPerFace) * 6 > int64_t(dataSize))
    {
        ErrorString(FormatString("Cube texture data of %d bytes does not hold six faces of %d bytes; not uploaded", dataSize, bytesPerFace));
        return;
    }
    const GLES3UploadPath path = ChooseUploadPathGLES3(format);
    if (path == kGLES3PathRefused)
        return;
    BindTextureForUploadGLES3(texture, kTexDimensionCube);
    size_t bytes = 0;
    int written = mipCount;
    for (int face = 0; face < 6; face++)
    {
        // A face reads only its own bytes.
        const LevelWriteGLES3 job = {GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face),
                                     format,
                                     colorSpace == 1 || colorSpace == 2,
                                     size,
                                     size,
                                     mipCount,
                                     data + size_t(face) * size_t(bytesPerFace),
                                     size_t(bytesPerFace)};
        // A cube level is usable only when all six faces have it, so the lowest count wins. The
        // byte total, in contrast, adds up over the faces.
        written = std::min(written, WriteLevelsGLES3(path, job, bytes));
    }
    gGL.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, std::max(written - 1, 0));
    RecordTextureMemoryGLES3(texture, bytes);
}

void UploadTexture3DGLES3(TextureID texture, const uint8_t* data, int dataSize, int width, int height, int depth, int format, int mipCount)
{
    if (!CheckUploadSizeGLES3("3D texture upload", data, dataSize, width, height, depth, mipCount))
        return;
    const GLES3TextureFormatEntry& entry = GetGLES3TextureFormat(format);
    if (entry.kind == kGLES3FormatNoRow)
    {
        ErrorString(FormatString("Texture format %d has no OpenGL ES 3.0 upload; the texture is not uploaded", format));
        return;
    }
    const bool convert = entry.kind == kGLES3FormatConverted;
    if (convert)
        PrintToConsole("WARNING: no native support for texture format %d, converting to %d!\n", format, int(entry.convertedTo));
    BindTextureForUploadGLES3(texture, kTexDimension3D);
    // Block formats are turned away here, so the rest of the function can treat a slice as plain
    // rows of pixels.
    if (entry.kind == kGLES3FormatCompressed)
    {
        ErrorString("Compressed 3D textures are not supported!");
        return;
    }
    const int uploadFormat = convert ? int(entry.convertedTo) : format;
    const GLES3TextureFormatEntry& upload = GetGLES3TextureFormat(uploadFormat);
    std::vector<uint8_t> buffer;
    // Holds all slices of the first level in the target format. Later levels are no larger in any
    // dimension, so they reuse it.
    if (convert)
        buffer.resize(size_t(CalculateImageSize(width, height, uploadFormat)) * size_t(depth) + size_t(GetImageBufferPadding()));
    size_t offset = 0, bytes = 0;
    int written = 0;
    for (int level = 0; level < mipCount; level++)
    {
        // Depth halves along with width and height, so 16 x 16 x 4 is followed by 8 x 8 x 2 and
        // then 4 x 4 x 1.
        const int w = std::max(width >> level, 1), h = std::max(height >> level, 1), d = std::max(depth >> level, 1);
        const size_t slice = size_t(GetRowBytesFromWidthAndFormat(w, format)) * size_t(h);
        if (offset + slice * size_t(d) > size_t(dataSize))
        {
            ErrorString(FormatString("Texture data ends inside mip level %d; it and the levels after it are not uploaded", level));
            break;
        }
        const uint8_t* source = data + offset;
        if (convert)
        {
            const size_t uploadSlice = size_t(CalculateImageSize(w, h, uploadFormat));
            // The conversion handles one 2D image at a time, so slices are converted separately
            // and laid end to end, which lets a single TexImage3D call read the whole level.
            for (int z = 0; z < d; z++)
                ConvertImageGLES3(source + slice * size_t(z), format, w, h, buffer.data() + uploadSlice * size_t(z), uploadFormat);
            gGL.TexImage3D(GL_TEXTURE_3D, level, GLint(upload.internalFormat), w, h, d, 0, upload.format, upload.type, buffer.data());
            bytes += uploadSlice * size_t(d);
        }
        else
        {
            // The linear format is used directly, as 3D uploads take no colour space.
            gGL.TexImage3D(GL_TEXTURE_3D, level, GLint(entry.internalFormat), w, h, d, 0, entry.format, entry.type, source);
            bytes += slice * size_t(d);
        }
        offset += slice * size_t(d);
        written++;
    }
    gGL.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, std::max(written - 1, 0));
    RecordTextureMemoryGLES3(texture, bytes);
}

size_t GetTextureMemoryGLES3(TextureID texture)
{
    auto found = s_GLES3TextureMemory.find(texture.m_ID);
    // A texture without a record and one whose upload wrote no level both give 0.
    return found != s_GLES3TextureMemory.end() ? found->second : 0;
}

void ForgetTextureMemoryGLES3(TextureID texture)
{
    auto found = s_GLES3TextureMemory.find(texture.m_ID);
    // Forgetting a texture that was never recorded, or forgetting it twice, does nothing, so the
    // registry only sees keys that were registered.
    if (found == s_GLES3TextureMemory.end())
        return;
    GetMemoryManager().UnregisterExternalAllocation(reinterpret_cast<const void*>(uintptr_t(texture.m_ID)), __FILE__, __LINE__);
    s_GLES3TextureMemory.erase(found);
}
