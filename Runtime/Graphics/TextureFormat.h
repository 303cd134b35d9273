#pragma once
// Texture formats by number, their per-format constants and the pure size functions. Nothing
// here keeps state or allocates. Every table answers 0 (or false) for a number outside
// 0..59, so a format read from a file can never index past a table.
#include <cstdint>

enum TextureFormat
{
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatBGR24 = 8,
    kTexFormatAlpha16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatRGBA4444 = 13,
    kTexFormatBGRA32 = 14,
    kTexFormatRGBAHalf = 17,
    kTexFormatPVRTC_RGB2 = 30,
    kTexFormatPVRTC_RGBA2 = 31,
    kTexFormatPVRTC_RGB4 = 32,
    kTexFormatPVRTC_RGBA4 = 33,
    kTexFormatETC_RGB4 = 34,
    kTexFormatATC_RGB4 = 35,
    kTexFormatATC_RGBA8 = 36,
    kTexFormatATF_RGB_DXT1 = 38,
    kTexFormatATF_RGBA_JPG = 39,
    kTexFormatATF_RGB_JPG = 40,
    kTexFormatEAC_R = 41,
    kTexFormatEAC_R_SIGNED = 42,
    kTexFormatEAC_RG = 43,
    kTexFormatEAC_RG_SIGNED = 44,
    kTexFormatETC2_RGB = 45,
    kTexFormatETC2_RGBA1 = 46,
    kTexFormatETC2_RGBA8 = 47,
    kTexFormatASTC_RGB_4x4 = 48,
    kTexFormatASTC_RGB_12x12 = 53,
    kTexFormatASTC_RGBA_4x4 = 54,
    kTexFormatASTC_RGBA_12x12 = 59,
    kTexFormatCount = 60,
};

// Bytes per pixel; 0 for block-compressed formats and for numbers no format has.
int GetBytesPerPixel(int format);
int GetRowBytesFromWidthAndFormat(int width, int format);

bool IsValidTextureFormat(int format);
bool IsCompressedTextureFormat(int format);
// The formats whose pixels the CPU image code reads and writes.
bool IsCPUImageFormat(int format);
// 4 for the 4x4 block families, 1 for everything else (PVRTC and ASTC included).
int GetTextureFormatBlockSize(int format);
// The smallest side a level of the format is counted with: 16, 8, 4 or 1.
int GetMinimumTextureSize(int format);
// Block copies of these formats move 8-byte blocks; other block formats 16-byte ones.
bool IsEightByteBlockFormat(int format);

// Render-texture format groups.
bool IsDepthRenderTextureFormat(int rtFormat);
bool IsHalfFloatOrDepthRenderTextureFormat(int rtFormat);

// Bytes of one image level.
int CalculateImageSize(int width, int height, int format);
// The same, with 24-bit formats counted as 32-bit (a device that stores them so).
int CalculateImageSizeNo24Bit(int width, int height, int format);
// Levels of a full mip chain: the largest floor(log2) of the three sides, plus one.
int CalculateMipMapCount(int width, int height, int depth);
// Bytes of the first levelCount levels (unsigned 32-bit sum).
uint32_t CalculateMipMapsSize(int width, int height, int format, int levelCount);
uint32_t CalculateFullMipMapsSize(int width, int height, int format);
// The level whose power-of-two size is at least the wanted size.
int CalculateMipLevelForSize(int width, int height, int wantedWidth, int wantedHeight);
