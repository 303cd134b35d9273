/*
 * Reads and writes pixels of one raw image level, singly, as rectangles, or as a bilinear blend of
 * four neighbours. Single-pixel and bilinear access wrap coordinates into the image, whereas
 * rectangles must lie fully inside it or the call fails. Uncompressed reads go through ReadPixel
 * and a packed 32-bit value before becoming float colours; DXT data is decoded by whole 4x4 blocks
 * first, and can only be read. Failures are reported through ErrorString, and the caller gets
 * opaque white, false, or an untouched destination. Functions taking a bare data pointer assume
 * rows packed without padding, while SetImagePixel uses the row stride of its image.
 */
#include "Runtime/Graphics/Image/ImagePixels.h"
#include <cmath>
#include <cstring>
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/Image/TextureDecoder.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Log/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Strings/StringUtility.h"

namespace ImagePixelsDetail
{
const char* const kReadFormats = "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8 or DXT";
const char* const kWriteFormats = "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24 or Alpha8";
const uint32_t kOpaqueWhite = 0xFFFFFFFFu;

bool IsDXT(int format)
{
    return format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5;
}

// Each argument must already be in 0..255: nothing is masked, so a larger or negative value would
// spill into the neighbouring channels.
uint32_t Pack(int r, int g, int b, int a)
{
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

ColorRGBAf Unpack(uint32_t c)
{
    return ColorRGBA32(c).ToColorRGBA();
}

uint16_t ReadWord(const uint8_t* p)
{
    // Copied bytewise because p need not be aligned for a 16-bit load.
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// One uncompressed pixel; false for a format the readers do not take.
bool ReadPixel(const uint8_t* p, int format, bool allowNibbleFormats, uint32_t& out)
{
    switch (format)
    {
    case kTexFormatAlpha8: out = Pack(255, 255, 255, p[0]); return true;
    case kTexFormatRGB24: out = Pack(p[0], p[1], p[2], 255); return true;
    case kTexFormatRGBA32: out = Pack(p[0], p[1], p[2], p[3]); return true;
    case kTexFormatARGB32: out = Pack(p[1], p[2], p[3], p[0]); return true;
    case kTexFormatBGRA32: out = Pack(p[2], p[1], p[0], p[3]); return true;
    case kTexFormatRGB565:
    {
        const uint16_t w = ReadWord(p);
        const int r = (w >> 11) & 31, g = (w >> 5) & 63, b = w & 31;
        // The top bits are repeated in the low ones so that full scale maps to 255: for 5 bits, 31
        // gives 248 | 7 = 255, 16 gives 128 | 4 = 132, and 0 stays 0.
        out = Pack((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2), 255);
        return true;
    }
    case kTexFormatARGB4444:
    {
        // Only GetImagePixel allows the 4-bit formats; the rectangle and bilinear readers pass
        // false.
        if (!allowNibbleFormats)
            return false;
        const uint16_t w = ReadWord(p);
        out = Pack(((w >> 8) & 15) * 17, ((w >> 4) & 15) * 16, (w & 15) * 17, ((w >> 12) & 15) * 16);
        return true;
    }
    case kTexFormatRGBA4444:
    {
        if (!allowNibbleFormats)
            return false;
        const uint16_t w = ReadWord(p);
        out = Pack(((w >> 12) & 15) * 16, ((w >> 8) & 15) * 17, ((w >> 4) & 15) * 16, (w & 15) * 17);
        return true;
    }
    default: return false;
    }
}

uint8_t ToByte(float v)
{
    return ColorRGBA32::FloatToByte(v); // NaN gives 0
}

// Scales a 0..1 channel to 0..full with rounding to nearest: 0.5 with full 31 gives int(15.5 +
// 0.5) = 16.
int ToBits(float v, int full)
{
    // Written as a negated test so that NaN also lands here; converting NaN to int would be
    // undefined.
    if (!(v >= 0.0f))
        return 0;
    if (v > 1.0f)
        return full;
    return int(v * float(full) + 0.5f);
}

// Stores one colour in the given format and returns false, with nothing written, for a format it
// has no case for. BGRA32 is one of those, although ReadPixel accepts it.
bool WritePixel(uint8_t* p, int format, const ColorRGBAf& c)
{
    switch (format)
    {
    case kTexFormatAlpha8: p[0] = ToByte(c.a); return true;
    case kTexFormatRGB24:
        p[0] = ToByte(c.r);
        p[1] = ToByte(c.g);
        p[2] = ToByte(c.b);
        return true;
    case kTexFormatRGBA32:
        p[0] = ToByte(c.r);
        p[1] = ToByte(c.g);
        p[2] = ToByte(c.b);
        p[3] = ToByte(c.a);
        return true;
    case kTexFormatARGB32:
        p[0] = ToByte(c.a);
        p[1] = ToByte(c.r);
        p[2] = ToByte(c.g);
        p[3] = ToByte(c.b);
        return true;
    case kTexFormatRGB565:
    {
        const uint16_t w = uint16_t(ToBits(c.r, 31) << 11 | ToBits(c.g, 63) << 5 | ToBits(c.b, 31));
        std::memcpy(p, &w, 2);
        return true;
    }
    default: return false;
    }
}

// Blocks per row of a DXT level as it is stored: partial blocks count.
int DXTBlocksPerRow(int width)
{
    // Width 10 gives 13 / 4 = 3 blocks. Rounding down to 2 would put every block row after the
    // first at the wrong offset.
    return (width + 3) / 4;
}

int DXTBlockBytes(int format)
{
    return format == kTexFormatDXT1 ? 8 : 16;
}

// Tests that the rectangle lies inside the image and reports an error if not. The sums are done in
// 64 bits, since x + blockWidth could overflow an int and appear to fit.
bool CheckRectangle(int width, int height, int x, int y, int blockWidth, int blockHeight, bool detailed)
{
    if (x >= 0 && y >= 0 && int64_t(x) + blockWidth <= width && int64_t(y) + blockHeight <= height)
        return true;
    if (!detailed)
    {
        ErrorString("Texture rectangle is out of bounds");
        return false;
    }
    // Each failing test replaces the text, so only the last one is reported: for x = -1 and y = -2
    // the message names -2, unless the far edge in x or y is exceeded too.
    std::string text;
    if (x < 0)
        text = FormatString("Texture rectangle is out of bounds (%d < 0)", x);
    if (y < 0)
        text = FormatString("Texture rectangle is out of bounds (%d < 0)", y);
    if (int64_t(x) + blockWidth > width)
        text = FormatString("Texture rectangle is out of bounds (%d + %d > %d)", x, blockWidth, width);
    if (int64_t(y) + blockHeight > height)
        text = FormatString("Texture rectangle is out of bounds (%d + %d > %d)", y, blockHeight, height);
    ErrorString(text);
    return false;
}

// Floor that keeps the integer part of negative values minus almost one, as the sampler does.
int FloorCoordinate(float value)
{
    // The int cast truncates towards zero, so negatives are shifted down first: -0.25 becomes
    // about -1.25 and then -1, where a plain cast would give 0.
    return value >= 0.0f ? int(value) : int(value - 0.99999994f);
}
} // namespace ImagePixelsDetail

// Maps a coordinate to a valid index for a size of at least 1. An empty axis gives 0, which is no
// valid index, so callers must not read pixels from an empty image.
int WrapImageCoordinate(int coordinate, int size, int wrapMode)
{
    if (size < 1)
        return 0;
    if (coordinate >= 0 && coordinate < size)
        return coordinate;
    if (wrapMode == 1)
        return coordinate < 0 ? 0 : size - 1;
    // The remainder keeps the sign of the coordinate, so negatives need one more size added: -1
    // with size 4 gives -1, then 3.
    const int m = coordinate % size;
    return m < 0 ? m + size : m;
}

uint32_t GetImagePixel(const uint8_t* data, int width, int height, int format, int wrapMode, int x, int y)
{
    using namespace ImagePixelsDetail;
    x = WrapImageCoordinate(x, width, wrapMode);
    y = WrapImageCoordinate(y, height, wrapMode);
    if (IsDXT(format))
    {
        // Finds the block by whole blocks, then the pixel within it. In a DXT level 10 wide, pixel
        // (5, 6) is in block 1 + 1 * 3 = 4, at entry 2 * 4 + 1 = 9 of the decoded 16. Both
        // coordinates are non-negative after wrapping, which the divisions and remainders rely on.
        const uint8_t* block = data + (size_t(x / 4) + size_t(y / 4) * size_t(DXTBlocksPerRow(width))) * size_t(DXTBlockBytes(format));
        uint8_t pixels[16][4];
        DecodeDXTBlock(format, block, pixels);
        const uint8_t* p = pixels[(y % 4) * 4 + (x % 4)];
        return Pack(p[0], p[1], p[2], p[3]);
    }
    uint32_t out;
    // The compressed test comes first so that the bytes-per-pixel offset is computed only for
    // formats that have one.
    if (IsCompressedTextureFormat(format) || !ReadPixel(data + (size_t(y) * size_t(width) + size_t(x)) * size_t(GetBytesPerPixel(format)), format, true, out))
    {
        ErrorString(kReadFormats);
        return kOpaqueWhite;
    }
    return out;
}

// Samples at u * width and v * height with no half-texel shift, so u = 0.5 on a width of 4 gives
// 2.0 and returns texel column 2 unblended.
ColorRGBAf GetImagePixelBilinear(const uint8_t* data, int width, int height, int format, int wrapMode, float u, float v)
{
    using namespace ImagePixelsDetail;
    const ColorRGBAf failure(1.0f, 1.0f, 1.0f, 1.0f);
    float fx = float(width) * u;
    float fy = float(height) * v;
    // A NaN or infinite coordinate has no texel; a huge one is reduced before it becomes an int.
    if (!std::isfinite(fx) || !std::isfinite(fy) || width < 1 || height < 1)
        return failure;
    // Brings a coordinate into a range that converts safely to int without changing the sample.
    // Clamping needs only -1..size, since beyond either end both neighbours are the same edge
    // texel. Repeating subtracts whole sizes: -0.25 with size 4 becomes 3.75, which blends texel 3
    // with texel 0.
    auto reduce = [wrapMode](float f, int size) {
        if (wrapMode == 1)
            return f < -1.0f ? -1.0f : (f > float(size) ? float(size) : f);
        if (f >= 0.0f && f < float(size))
            return f;
        const float r = f - std::floor(f / float(size)) * float(size);
        // Rounding can push a tiny negative input up to exactly size, which is the same position
        // as 0 when repeating.
        return r >= 0.0f && r < float(size) ? r : 0.0f;
    };
    fx = reduce(fx, width);
    fy = reduce(fy, height);
    const int x0 = FloorCoordinate(fx), y0 = FloorCoordinate(fy);
    const float tx = fx - float(x0), ty = fy - float(y0);

    ColorRGBAf c[4]; // (x0, y0), (x0 + 1, y0), (x0, y0 + 1), (x0 + 1, y0 + 1)
    if (IsDXT(format))
    {
        // When the 2x2 square is inside the image it is fetched in one call, which decodes each
        // touched block once. Otherwise each texel is wrapped separately, because GetImagePixels
        // refuses rectangles that cross an edge.
        if (x0 >= 0 && y0 >= 0 && x0 + 2 <= width && y0 + 2 <= height)
        {
            ColorRGBAf block[4];
            GetImagePixels(data, width, height, format, x0, y0, 2, 2, block);
            for (int k = 0; k < 4; ++k)
                c[k] = block[k];
        }
        else
            for (int k = 0; k < 4; ++k)
                c[k] = Unpack(GetImagePixel(data, width, height, format, wrapMode, x0 + (k & 1), y0 + (k >> 1)));
    }
    else
    {
        // This list must stay within what ReadPixel accepts, as its result is ignored below and a
        // refused format would read as zero.
        if (format != kTexFormatAlpha8 && format != kTexFormatRGB24 && format != kTexFormatRGBA32 && format != kTexFormatARGB32 &&
            format != kTexFormatBGRA32)
        {
            ErrorString(kReadFormats);
            return failure;
        }
        const int bpp = GetBytesPerPixel(format);
        for (int k = 0; k < 4; ++k)
        {
            const int x = WrapImageCoordinate(x0 + (k & 1), width, wrapMode);
            const int y = WrapImageCoordinate(y0 + (k >> 1), height, wrapMode);
            uint32_t packed = 0;
            ReadPixel(data + (size_t(y) * size_t(width) + size_t(x)) * size_t(bpp), format, false, packed);
            c[k] = Unpack(packed);
        }
    }
    const ColorRGBAf bottom = c[0] * (1.0f - tx) + c[1] * tx;
    const ColorRGBAf top = c[2] * (1.0f - tx) + c[3] * tx;
    return bottom * (1.0f - ty) + top * ty;
}

// Fills colors row by row, starting with row y; it must have room for blockWidth * blockHeight
// entries. On failure it is left unwritten.
bool GetImagePixels(const uint8_t* data, int width, int height, int format, int x, int y, int blockWidth, int blockHeight, ColorRGBAf* colors)
{
    using namespace ImagePixelsDetail;
    if (blockWidth <= 0 || blockHeight <= 0)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    if (!CheckRectangle(width, height, x, y, blockWidth, blockHeight, true))
        return false;
    if (IsDXT(format))
    {
        const int left = (x / 4) * 4, bottom = (y / 4) * 4;
        // The scratch image covers whole blocks from the one holding x: for x = 5 and blockWidth =
        // 6, left is 4 and the width is 10 / 4 * 4 = 8, covering columns 4 to 11.
        const int scratchWidth = (x + blockWidth - left + 3) / 4 * 4;
        const int scratchHeight = (y + blockHeight - bottom + 3) / 4 * 4;
        const size_t bytes = size_t(scratchWidth) * size_t(scratchHeight) * 4 + 15;
        alignas(16) uint8_t stackScratch[2000];
        // Small requests avoid the allocator. A block decodes to 64 bytes, so 31 blocks need 1999
        // bytes and fit on the stack, while 32 need 2063 and are allocated.
        uint8_t* scratch = bytes > 1999 ? static_cast<uint8_t*>(KYREL_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16)) : stackScratch;
        const size_t blockBytes = size_t(DXTBlockBytes(format));
        // One block row is decoded per pass, because the wanted blocks of successive rows are a
        // full image row of blocks apart in data. Each pass fills 4 scratch rows of 4-byte pixels,
        // hence the step of scratchWidth * 16.
        for (int k = 0; k < scratchHeight / 4; ++k)
        {
            const uint8_t* row = data + (size_t(x / 4) + size_t((y + 4 * k) / 4) * size_t(DXTBlocksPerRow(width))) * blockBytes;
            DecompressTextureImage(format, scratchWidth, 4, row, scratchWidth, 4, scratch + size_t(scratchWidth) * 16 * size_t(k));
        }
        for (int r = 0; r < blockHeight; ++r)
            for (int c = 0; c < blockWidth; ++c)
            {
                // The scratch image starts at a block corner, so the rectangle begins x % 4
                // columns and y % 4 rows into it.
                const uint8_t* p = scratch + (size_t(y % 4 + r) * size_t(scratchWidth) + size_t(x % 4 + c)) * 4;
                colors[r * blockWidth + c] = Unpack(Pack(p[0], p[1], p[2], p[3]));
            }
        if (scratch != stackScratch)
            KYREL_FREE(kMemTempAlloc, scratch);
        return true;
    }
    if (format != kTexFormatAlpha8 && format != kTexFormatRGB24 && format != kTexFormatRGBA32 && format != kTexFormatARGB32 &&
        format != kTexFormatRGB565 && format != kTexFormatBGRA32)
    {
        ErrorString(kReadFormats);
        return false;
    }
    const size_t bpp = size_t(GetBytesPerPixel(format));
    for (int r = 0; r < blockHeight; ++r)
    {
        const uint8_t* row = data + (size_t(y + r) * size_t(width) + size_t(x)) * bpp;
        for (int c = 0; c < blockWidth; ++c)
        {
            uint32_t packed = 0;
            ReadPixel(row + size_t(c) * bpp, format, false, packed);
            colors[r * blockWidth + c] = Unpack(packed);
        }
    }
    return true;
}

// Writes one pixel after wrapping its coordinates; a missing image or an unsupported format only
// reports an error.
void SetImagePixel(const ImageReference& level, int x, int y, int wrapMode, const ColorRGBAf& color)
{
    using namespace ImagePixelsDetail;
    const int format = level.GetFormat();
    const int width = level.GetWidth(), height = level.GetHeight();
    if (level.GetImageData() == nullptr || IsCompressedTextureFormat(format))
    {
        ErrorString(kWriteFormats);
        return;
    }
    x = WrapImageCoordinate(x, width, wrapMode);
    y = WrapImageCoordinate(y, height, wrapMode);
    uint8_t* p = level.GetImageData() + ptrdiff_t(y) * level.GetRowBytes() + ptrdiff_t(x) * GetBytesPerPixel(format);
    if (format == kTexFormatBGRA32 || !WritePixel(p, format, color))
        ErrorString(kWriteFormats);
}

// Writes a rectangle from colors, taken row by row starting with row y. All checks come before the
// first write, so a false result means the image is unchanged.
bool SetImagePixels(uint8_t* data, int width, int height, int format, int x, int y, int blockWidth, int blockHeight, int colorCount,
                    const ColorRGBAf* colors)
{
    using namespace ImagePixelsDetail;
    if (IsCompressedTextureFormat(format))
    {
        ErrorString(kWriteFormats);
        return false;
    }
    if (blockWidth <= 0 || blockHeight <= 0)
    {
        ErrorString("Width and height must be positive");
        return false;
    }
    // The product is taken in 64 bits, as 65536 * 65536 would overflow an int. Surplus colours are
    // ignored.
    if (int64_t(colorCount) < int64_t(blockWidth) * blockHeight)
    {
        ErrorString("Array size must be at least width*height");
        return false;
    }
    if (!CheckRectangle(width, height, x, y, blockWidth, blockHeight, false))
        return false;
    if (format != kTexFormatAlpha8 && format != kTexFormatRGB24 && format != kTexFormatRGBA32 && format != kTexFormatARGB32 &&
        format != kTexFormatRGB565)
    {
        ErrorString(kWriteFormats);
        return false;
    }
    const size_t bpp = size_t(GetBytesPerPixel(format));
    for (int r = 0; r < blockHeight; ++r)
    {
        uint8_t* row = data + (size_t(y + r) * size_t(width) + size_t(x)) * bpp;
        // The result can be ignored because every format let through above has a case in
        // WritePixel; a format added to one must be added to the other.
        for (int c = 0; c < blockWidth; ++c)
            WritePixel(row + size_t(c) * bpp, format, colors[r * blockWidth + c]);
    }
    return true;
}
