/*
 * Works out image sizes and sorts formats into families from the format number alone. Uncompressed
 * sizes come from a bytes-per-pixel table, while block formats are matched by number range and
 * counted in blocks. CalculateImageSize is the base, and the mip functions call it for each level
 * and add up the results. The sums start at level 0, so the size of the first n levels is also the
 * byte offset of level n, which the atlas packer relies on.
 */
#include "Runtime/Graphics/TextureFormat.h"
#include <algorithm>

namespace
{
const int32_t kTextureFormatBytesPerPixel[kTexFormatCount] = {
    0, 1, 2, 3, 4, 4, 16, 2, 3, 2, // 0-9
    0, 0, 0, 2, 4, 0, 0, 8, 0, 0,  // 10-19
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 20-29
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 30-39
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 40-49
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // 50-59
};

bool InTable(int format)
{
    return format >= 0 && format < kTexFormatCount;
}

bool IsASTCFormat(int format)
{
    return format >= kTexFormatASTC_RGB_4x4 && format <= kTexFormatASTC_RGBA_12x12;
}

// Block side of an ASTC format: 4, 5, 6, 8, 10 or 12.
int ASTCBlockSide(int format)
{
    static const int kSides[6] = {4, 5, 6, 8, 10, 12};
    // Both ASTC ranges run through the six sides in the same order, so the remainder folds them
    // together: 56 - 48 = 8, 8 % 6 = 2, side 6. The format must already be known to be ASTC, since
    // a number below 48 would give a negative index.
    return kSides[(format - kTexFormatASTC_RGB_4x4) % 6];
}

bool IsFourByFourBlockFormat(int format)
{
    return (format >= kTexFormatDXT1 && format <= kTexFormatDXT5) || (format >= kTexFormatETC_RGB4 && format <= kTexFormatATC_RGBA8) ||
           (format >= kTexFormatEAC_R && format <= kTexFormatETC2_RGBA8);
}

// floor(log2(v)) of an unsigned value, -1 for 0.
int FloorLog2(uint32_t v)
{
    int result = -1;
    while (v != 0)
    {
        v >>= 1;
        result++;
    }
    return result;
}

uint32_t NextPowerOfTwo(uint32_t v)
{
    if (v == 0)
        return 0;
    uint32_t p = 1;
    // Stopping at the top bit keeps the shift from turning p into 0, which would loop forever. 5
    // gives 8, and anything above 0x80000000 gives 0x80000000.
    while (p < v && p != 0x80000000u)
        p <<= 1;
    return p < v ? 0x80000000u : p;
}
} // namespace

int GetBytesPerPixel(int format)
{
    return InTable(format) ? kTextureFormatBytesPerPixel[format] : 0;
}

int GetRowBytesFromWidthAndFormat(int width, int format)
{
    return width * GetBytesPerPixel(format);
}

bool IsValidTextureFormat(int format)
{
    return (format >= 1 && format <= 14) || format == kTexFormatRGBAHalf || (format >= 30 && format <= 36) || (format >= 38 && format <= 59);
}

bool IsCompressedTextureFormat(int format)
{
    return (format >= kTexFormatDXT1 && format <= kTexFormatDXT5) || (format >= 30 && format <= 36) || (format >= 38 && format <= 59);
}

bool IsCPUImageFormat(int format)
{
    return (format >= 1 && format <= 8) || format == kTexFormatRGBA4444 || format == kTexFormatBGRA32 || format == kTexFormatRGBAHalf;
}

int GetTextureFormatBlockSize(int format)
{
    return IsFourByFourBlockFormat(format) ? 4 : 1;
}

int GetMinimumTextureSize(int format)
{
    if (format == kTexFormatPVRTC_RGB2 || format == kTexFormatPVRTC_RGBA2)
        return 16;
    if (format == kTexFormatPVRTC_RGB4 || format == kTexFormatPVRTC_RGBA4)
        return 8;
    return IsFourByFourBlockFormat(format) ? 4 : 1;
}

bool IsEightByteBlockFormat(int format)
{
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatETC_RGB4:
    case kTexFormatATC_RGB4:
    case kTexFormatEAC_R:
    case kTexFormatEAC_R_SIGNED:
    case kTexFormatETC2_RGB:
    case kTexFormatETC2_RGBA1:
        return true;
    default:
        return false;
    }
}

bool IsDepthRenderTextureFormat(int rtFormat)
{
    return rtFormat == 1 || rtFormat == 3;
}

bool IsHalfFloatOrDepthRenderTextureFormat(int rtFormat)
{
    return rtFormat == 1 || rtFormat == 2 || rtFormat == 3 || rtFormat == 13 || rtFormat == 15;
}

int CalculateImageSize(int w, int h, int f)
{
    // Partial blocks count as whole ones: 5x5 texels take 2 * 2 = 4 blocks, so 32 bytes in DXT1
    // and 64 in DXT5.
    const int blocks4 = ((w + 3) / 4) * ((h + 3) / 4);
    switch (f)
    {
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    case kTexFormatATC_RGBA8:
        return blocks4 * 16;
    case kTexFormatDXT1:
    case kTexFormatATC_RGB4:
        return blocks4 * 8;
    case kTexFormatPVRTC_RGB2:
    case kTexFormatPVRTC_RGBA2:
        // Small levels are counted as at least 16x8 texels, so 4x4 gives 16 * 2 * 8 = 256 bits, or
        // 32 bytes.
        return (std::max(w, 16) * 2 * std::max(h, 8) + 7) / 8;
    case kTexFormatPVRTC_RGB4:
    case kTexFormatPVRTC_RGBA4:
        return (std::max(w, 8) * 4 * std::max(h, 8) + 7) / 8;
    case kTexFormatETC_RGB4:
    case kTexFormatEAC_R:
    case kTexFormatEAC_R_SIGNED:
    case kTexFormatETC2_RGB:
    case kTexFormatETC2_RGBA1:
        return (std::max(w, 4) * 4 * std::max(h, 4) + 7) / 8;
    case kTexFormatEAC_RG:
    case kTexFormatEAC_RG_SIGNED:
    case kTexFormatETC2_RGBA8:
        return (std::max(w, 4) * 8 * std::max(h, 4) + 7) / 8;
    case kTexFormatATF_RGB_DXT1:
    case kTexFormatATF_RGBA_JPG:
    case kTexFormatATF_RGB_JPG:
        return 0;
    default:
        break;
    }
    if (IsASTCFormat(f))
    {
        const int n = ASTCBlockSide(f);
        // A block takes 16 bytes whatever its side, so 10x10 texels in 6x6 blocks need 2 * 2 * 16
        // = 64 bytes.
        return ((w + n - 1) / n) * ((h + n - 1) / n) * 16;
    }
    return h * GetRowBytesFromWidthAndFormat(w, f);
}

int CalculateImageSizeNo24Bit(int width, int height, int format)
{
    if (format == kTexFormatRGB24 || format == kTexFormatBGR24)
        format = kTexFormatARGB32;
    return CalculateImageSize(width, height, format);
}

int CalculateMipMapCount(int width, int height, int depth)
{
    // A side of 0 counts as -1 and cannot win over a real side. 256x64x1 gives 8 + 1 = 9 levels,
    // and three zero sides give 0.
    const int largest = std::max(FloorLog2(uint32_t(width)), std::max(FloorLog2(uint32_t(height)), FloorLog2(uint32_t(depth))));
    return largest + 1;
}

uint32_t CalculateMipMapsSize(int width, int height, int format, int levelCount)
{
    if (width == 0 || height == 0 || levelCount <= 0)
        return 0;
    uint32_t total = 0;
    for (int i = 0; i < levelCount; i++)
    {
        // Shifting a 32-bit int by 32 or more is undefined, so from level 31 on the side is simply
        // 1. 4x4 ARGB32 with three levels adds up to 64 + 16 + 4 = 84 bytes.
        const int w = i < 31 ? std::max(width >> i, 1) : 1;
        const int h = i < 31 ? std::max(height >> i, 1) : 1;
        total += uint32_t(CalculateImageSize(w, h, format));
    }
    return total;
}

uint32_t CalculateFullMipMapsSize(int width, int height, int format)
{
    return CalculateMipMapsSize(width, height, format, CalculateMipMapCount(width, height, 1));
}

int CalculateMipLevelForSize(int width, int height, int wantedWidth, int wantedHeight)
{
    const int w = FloorLog2(NextPowerOfTwo(uint32_t(width)));
    const int h = FloorLog2(NextPowerOfTwo(uint32_t(height)));
    const int ww = FloorLog2(NextPowerOfTwo(uint32_t(wantedWidth)));
    const int wh = FloorLog2(NextPowerOfTwo(uint32_t(wantedHeight)));
    // Each difference is the number of halvings one side needs, and the larger one wins: 1024x1024
    // wanted at 200x200 gives 10 - 8 = 2. The floor of 0 covers a wanted size above the texture's
    // own.
    return std::max(std::max(w - ww, h - wh), 0);
}
