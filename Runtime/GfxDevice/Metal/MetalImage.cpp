/*
 * Answers size questions about texture images and converts pixels between uncompressed formats on
 * the CPU. Sizes and mip counts are passed on to the shared texture functions, while row sizes
 * come from a local bytes-per-pixel table. Between different formats, a conversion decodes each
 * pixel to four floats in RGBA order and encodes those into the target format. A new format
 * therefore needs an entry in the table and a decode case, an encode case or both.
 */
#include "Runtime/GfxDevice/Metal/MetalImage.h"
#include <cmath>
#include <cstring>
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Math/FloatToHalfConverter.h"

namespace
{
// Zero stands for a format with no pixel size here, compressed ones included; MetalRowBytes then
// yields 0 and ConvertMetalPixels refuses the format.
int MetalBytesPerPixel(int format)
{
    switch (format)
    {
    case kMetalTexAlpha8: return 1;
    case kMetalTexARGB4444:
    case kMetalTexRGBA4444:
    case kMetalTexRGB565:
    case kMetalTexR16: return 2;
    case kMetalTexRGB24:
    case kMetalTexBGR24: return 3;
    case kMetalTexRGBA32:
    case kMetalTexARGB32:
    case kMetalTexBGRA32: return 4;
    case kMetalTexRGBAHalf: return 8;
    case kMetalTexRGBAFloat: return 16;
    default: return 0;
    }
}

// Rebuilds the 32-bit float from a half's sign, 5-bit exponent and 10-bit mantissa. The exponent
// bias moves from 15 to 127, hence 112, and the mantissa widens by 13 bits. For example 0x3C00 has
// exponent 15, which becomes 127, and gives 1.0.
float HalfToFloatValue(uint16_t h)
{
    const uint32_t sign = uint32_t(h & 0x8000) << 16;
    const uint32_t exponent = (h >> 10) & 0x1F;
    const uint32_t mantissa = h & 0x3FF;
    uint32_t bits;
    if (exponent == 0)
    {
        // Zero and subnormal halves have no implicit leading one, so the value is the mantissa
        // times 2^-24.
        const float value = std::ldexp(float(mantissa), -24);
        return sign ? -value : value;
    }
    // Infinity and NaN keep an all-ones exponent, and the mantissa is carried over so that NaN
    // stays NaN.
    if (exponent == 31)
        bits = sign | 0x7F800000u | (mantissa << 13);
    else
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

float Nibble(uint16_t v, int shift)
{
    return float((v >> shift) & 0xF) / 15.0f;
}

uint8_t ToByte(float v)
{
    // Written as a negated test so that NaN also ends up as 0.
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 255;
    return uint8_t(std::lround(v * 255.0f));
}

// One pixel to RGBA floats; false for a format not converted here.
bool DecodePixel(const uint8_t* p, int format, float rgba[4])
{
    switch (format)
    {
    case kMetalTexRGB24: rgba[0] = p[0] / 255.0f; rgba[1] = p[1] / 255.0f; rgba[2] = p[2] / 255.0f; rgba[3] = 1.0f; return true;
    case kMetalTexBGR24: rgba[0] = p[2] / 255.0f; rgba[1] = p[1] / 255.0f; rgba[2] = p[0] / 255.0f; rgba[3] = 1.0f; return true;
    case kMetalTexRGBA32: for (int i = 0; i < 4; i++) rgba[i] = p[i] / 255.0f; return true;
    case kMetalTexARGB32: rgba[3] = p[0] / 255.0f; rgba[0] = p[1] / 255.0f; rgba[1] = p[2] / 255.0f; rgba[2] = p[3] / 255.0f; return true;
    case kMetalTexBGRA32: rgba[2] = p[0] / 255.0f; rgba[1] = p[1] / 255.0f; rgba[0] = p[2] / 255.0f; rgba[3] = p[3] / 255.0f; return true;
    case kMetalTexARGB4444:
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        rgba[3] = Nibble(v, 12); rgba[0] = Nibble(v, 8); rgba[1] = Nibble(v, 4); rgba[2] = Nibble(v, 0);
        return true;
    }
    case kMetalTexRGBA4444:
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        rgba[0] = Nibble(v, 12); rgba[1] = Nibble(v, 8); rgba[2] = Nibble(v, 4); rgba[3] = Nibble(v, 0);
        return true;
    }
    case kMetalTexRGBAHalf:
        for (int i = 0; i < 4; i++)
        {
            uint16_t h;
            std::memcpy(&h, p + 2 * i, 2);
            rgba[i] = HalfToFloatValue(h);
        }
        return true;
    default: return false;
    }
}

bool EncodePixel(const float rgba[4], int format, uint8_t* p, FloatToHalfConverter& halves)
{
    switch (format)
    {
    case kMetalTexRGBA32: for (int i = 0; i < 4; i++) p[i] = ToByte(rgba[i]); return true;
    case kMetalTexBGRA32: p[0] = ToByte(rgba[2]); p[1] = ToByte(rgba[1]); p[2] = ToByte(rgba[0]); p[3] = ToByte(rgba[3]); return true;
    case kMetalTexARGB32: p[0] = ToByte(rgba[3]); p[1] = ToByte(rgba[0]); p[2] = ToByte(rgba[1]); p[3] = ToByte(rgba[2]); return true;
    case kMetalTexRGBA4444:
    {
        // Red takes the top four bits. A channel of 128/255 scales to 7.53 and rounds to 8.
        const uint16_t v = uint16_t((std::lround(rgba[0] * 15.0f) << 12) | (std::lround(rgba[1] * 15.0f) << 8) | (std::lround(rgba[2] * 15.0f) << 4) |
                                    std::lround(rgba[3] * 15.0f));
        std::memcpy(p, &v, 2);
        return true;
    }
    case kMetalTexRGBAHalf:
        for (int i = 0; i < 4; i++)
        {
            const uint16_t h = halves.Convert(rgba[i]);
            std::memcpy(p + 2 * i, &h, 2);
        }
        return true;
    default: return false;
    }
}
} // namespace

bool IsMetalCompressedFormat(int format)
{
    return IsCompressedTextureFormat(format);
}

size_t MetalRowBytes(int width, int format)
{
    return size_t(width) * size_t(MetalBytesPerPixel(format));
}

size_t MetalImageSize(int width, int height, int format)
{
    if (width <= 0 || height <= 0)
        return 0;
    const int size = CalculateImageSize(width, height, format);
    return size > 0 ? size_t(size) : 0;
}

int MetalMinimumTextureSize(int format)
{
    return GetMinimumTextureSize(format);
}

int MetalMipMapCount(int width, int height)
{
    return CalculateMipMapCount(width, height, 1);
}

bool ConvertMetalPixels(const uint8_t* src, size_t srcRowBytes, int srcFormat, uint8_t* dst, size_t dstRowBytes, int dstFormat, int width, int height)
{
    const int srcSize = MetalBytesPerPixel(srcFormat);
    const int dstSize = MetalBytesPerPixel(dstFormat);
    if (srcSize == 0 || dstSize == 0)
        return false;
    FloatToHalfConverter halves;
    float rgba[4];
    for (int y = 0; y < height; y++)
    {
        const uint8_t* s = src + size_t(y) * srcRowBytes;
        uint8_t* d = dst + size_t(y) * dstRowBytes;
        // Equal formats are copied row by row, which also serves formats that DecodePixel lacks,
        // such as Alpha8; padding beyond the pixels in dst is left alone.
        if (srcFormat == dstFormat)
        {
            std::memcpy(d, s, size_t(width) * size_t(srcSize));
            continue;
        }
        // An unsupported pair is refused at the first pixel, before dst has been written.
        for (int x = 0; x < width; x++)
            if (!DecodePixel(s + size_t(x) * srcSize, srcFormat, rgba) || !EncodePixel(rgba, dstFormat, d + size_t(x) * dstSize, halves))
                return false;
    }
    return true;
}
