#pragma once
// The image services the Metal device uses: sizes and mip counts come from the texture area;
// the pixel conversions its uploads and read-backs do are kept here, in this one place, until
// that area offers a blitter.
#include <cstddef>
#include <cstdint>

enum MetalTextureFormat
{
    kMetalTexAlpha8 = 1,
    kMetalTexARGB4444 = 2,
    kMetalTexRGB24 = 3,
    kMetalTexRGBA32 = 4,
    kMetalTexARGB32 = 5,
    kMetalTexRGBAFloat = 6,
    kMetalTexRGB565 = 7,
    kMetalTexBGR24 = 8,
    kMetalTexR16 = 9,
    kMetalTexRGBA4444 = 13,
    kMetalTexBGRA32 = 14,
    kMetalTexRGBAHalf = 17,
    kMetalTexPVRTC_RGB2 = 30,
    kMetalTexPVRTC_RGBA2 = 31,
    kMetalTexPVRTC_RGB4 = 32,
    kMetalTexPVRTC_RGBA4 = 33,
    kMetalTexEAC_R = 41,
    kMetalTexEAC_R_SIGNED = 42,
    kMetalTexEAC_RG = 43,
    kMetalTexEAC_RG_SIGNED = 44,
    kMetalTexETC2_RGB = 45,
    kMetalTexETC2_RGBA1 = 46,
    kMetalTexETC2_RGBA8 = 47,
};

// Bytes of one image (0 for an unknown format).
size_t MetalImageSize(int width, int height, int format);
// Bytes of one row of an uncompressed format (0 otherwise).
size_t MetalRowBytes(int width, int format);
bool IsMetalCompressedFormat(int format);
int MetalMinimumTextureSize(int format);
int MetalMipMapCount(int width, int height);
// Converts pixels between the uncompressed formats the device converts (RGB24, BGR24, ARGB32,
// RGBA32, BGRA32, ARGB4444, RGBA4444, RGBAHalf); false for a pair it does not know.
bool ConvertMetalPixels(const uint8_t* src, size_t srcRowBytes, int srcFormat, uint8_t* dst, size_t dstRowBytes, int dstFormat, int width, int height);
