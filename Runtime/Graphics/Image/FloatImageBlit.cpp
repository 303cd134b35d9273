/*
 * Copies and scales images where at least one side holds float or half pixels.
 * BlitFloatImagePixels picks the path from the two formats and from whether a scaling mode meets
 * different sizes. Integer layouts that cannot be addressed byte by byte pass through a scratch
 * image converted by BlitImagePixels, and scaling between integer and float goes through a scratch
 * image in the float format. Scaling itself handles just 128-bit pixels of one shared format;
 * other scaling requests report an error.
 */
#include <Imath/half.h>
#include <algorithm>
#include <cstring>
#include "Runtime/Graphics/Image/ImageBlitter.h"
#include "Runtime/Graphics/Image/PixelFormat.h"
#include "Runtime/Log/LogAssert.h"

namespace FloatImageBlitDetail
{
const char* const kNotSameFormat = "Bilinear floating-point blitter is not supported for different pixel formats";
const char* const kOnlyRGBAFloat = "Bilinear floating-point blitter is only supported for RGBA float formats";
const float kByteToFloat = 0.003921569f;

void ReportBlitError(const char* message, int line)
{
    ReportMessage(message, 0, "", line, kLogModeError, 0);
}
void ReportNotSameFormat()
{
    ReportBlitError(kNotSameFormat, 488);
}
void ReportOnlyRGBAFloat()
{
    ReportBlitError(kOnlyRGBAFloat, 493);
}

bool IsFloatOrHalf(const PixelFormatDescriptor& d)
{
    return d.IsFloat() || d.IsHalf();
}

// The byte formats read and written straight: BGRA32, ARGB32, BGR24 and RGB24.
bool IsDirectByteFormat(const PixelFormatDescriptor& d)
{
    // Each accepted mask covers one whole byte, which lets the converters reach a channel with a
    // byte offset and no shifting. A 32-bit layout with alpha mask 0 passes too: its alpha reads
    // as 255 and is not written.
    return d.IsInteger() && !d.IsLuminance() && (d.GetBitsPerPixel() == 32 || d.GetBitsPerPixel() == 24) &&
           ((d.redMask == 0xFF0000 && d.greenMask == 0xFF00 && d.blueMask == 0xFF && (d.alphaMask == 0xFF000000u || d.alphaMask == 0)) ||
            (d.redMask == 0xFF00 && d.greenMask == 0xFF0000 && d.blueMask == 0xFF000000u && d.alphaMask == 0xFF) ||
            (d.redMask == 0xFF && d.greenMask == 0xFF00 && d.blueMask == 0xFF0000 && d.alphaMask == 0));
}

// Element stride of a float or half surface: row bytes over width, whole elements.
int FloatPixelStride(const PixelBlitSurface& s)
{
    // Rounding down to whole elements drops row padding spread over the pixels. A half row of
    // width 3 and 28 bytes gives 28 / 3 = 9, then 8 bytes, or four halves. Width 0 gives stride 0
    // instead of a division by zero.
    const int element = s.format.IsFloat() ? 4 : 2;
    const int perPixel = s.width > 0 ? s.rowBytes / s.width : 0;
    return perPixel / element * element;
}

float ReadElement(const uint8_t* pixel, const PixelFormatDescriptor& d, uint8_t top)
{
    if (d.IsFloat())
    {
        float f;
        // Copied bytewise, since a pixel address need not be aligned for a float.
        std::memcpy(&f, pixel + top * 4, 4);
        return f;
    }
    uint16_t bits;
    std::memcpy(&bits, pixel + top * 2, 2);
    Imath::half h;
    h.setBits(bits);
    return float(h);
}

void WriteElement(uint8_t* pixel, const PixelFormatDescriptor& d, uint8_t top, float value)
{
    if (d.IsFloat())
        std::memcpy(pixel + top * 4, &value, 4);
    else
    {
        // Conversion to half loses precision, and values beyond the half range become infinity.
        const uint16_t bits = Imath::half(value).bits();
        std::memcpy(pixel + top * 2, &bits, 2);
    }
}

// Clamps before scaling, so values above 1 saturate at 255 instead of wrapping in the cast.
uint8_t FloatToByte(float v)
{
    if (v < 0.0f)
        return 0;
    if (v > 1.0f)
        return 255;
    return uint8_t(int(v * 255.0f + 0.5f));
}

// Channels in the order red, green, blue, alpha. A mask of 0 marks an absent channel. The meaning
// of top depends on the surface: an element index for float and half pixels, a bit position that
// is divided by 8 for integer ones.
struct ChannelSet
{
    uint32_t mask[4];
    uint8_t top[4];
};

// A luminance format keeps its one value in the blue slot, so red and green are pointed there too.
// Reading then spreads the value over three channels; writing stores to the same place three
// times, and blue, written last, stays.
ChannelSet ChannelsOf(const PixelFormatDescriptor& d)
{
    const bool lum = d.IsLuminance();
    return ChannelSet{{lum ? d.blueMask : d.redMask, lum ? d.blueMask : d.greenMask, d.blueMask, d.alphaMask},
                      {lum ? d.blueTop : d.redTop, lum ? d.blueTop : d.greenTop, d.blueTop, d.alphaTop}};
}

void ConvertIntegerToFloatImage(const PixelBlitSurface& dst, const PixelBlitSurface& srcIn)
{
    const PixelBlitSurface* src = &srcIn;
    BlitScratchImage* scratch = nullptr;
    // Other layouts are first converted to the clear colour format at the source's own size, so
    // the loop below has whole bytes to read.
    if (!IsDirectByteFormat(srcIn.format))
    {
        scratch = new BlitScratchImage(srcIn.width, srcIn.height, GetClearColorFormat());
        BlitImagePixels(*scratch, srcIn, kBlitCopy);
        src = scratch;
    }
    const ChannelSet in = ChannelsOf(src->format);
    const ChannelSet out = ChannelsOf(dst.format);
    const int srcStride = src->format.GetBytesPerPixel();
    const int dstStride = FloatPixelStride(dst);
    // Without scaling, just the area common to both images is converted.
    const int rows = std::min(src->height, dst.height);
    const int cols = std::min(src->width, dst.width);
    for (int y = 0; y < rows; ++y)
    {
        const uint8_t* s = src->data + ptrdiff_t(y) * src->rowBytes;
        uint8_t* d = dst.data + ptrdiff_t(y) * dst.rowBytes;
        for (int x = 0; x < cols; ++x, s += srcStride, d += dstStride)
        {
            float values[4];
            // An absent channel reads as 255 and so becomes about 1, which makes a source without
            // alpha opaque.
            for (int k = 0; k < 4; ++k)
                values[k] = float(in.mask[k] != 0 ? s[in.top[k] / 8] : 255) * kByteToFloat;
            // Weights the colour into one brightness and puts it in all three slots, because they
            // share one element in a luminance target. Pure red gives about 0.299; without this
            // step the blue value alone would remain.
            if (dst.format.IsLuminance())
                values[0] = values[1] = values[2] = 0.299f * values[0] + 0.587f * values[1] + 0.114f * values[2];
            for (int k = 0; k < 4; ++k)
                if (out.mask[k] != 0)
                    WriteElement(d, dst.format, out.top[k], values[k]);
        }
    }
    // Deleting null does nothing, so the direct path needs no test.
    delete scratch;
}

void ConvertFloatToIntegerImage(const PixelBlitSurface& dstIn, const PixelBlitSurface& src)
{
    const PixelBlitSurface* dst = &dstIn;
    BlitScratchImage* scratch = nullptr;
    // Here the scratch image stands in for the destination: floats are written to it as bytes, and
    // the blit at the end converts them to the real layout.
    if (!IsDirectByteFormat(dstIn.format))
    {
        scratch = new BlitScratchImage(dstIn.width, dstIn.height, GetClearColorFormat());
        dst = scratch;
    }
    const ChannelSet in = ChannelsOf(src.format);
    const ChannelSet out = ChannelsOf(dst->format);
    const int srcStride = FloatPixelStride(src);
    const int dstStride = dst->format.GetBytesPerPixel();
    const int rows = std::min(src.height, dst->height);
    const int cols = std::min(src.width, dst->width);
    for (int y = 0; y < rows; ++y)
    {
        const uint8_t* s = src.data + ptrdiff_t(y) * src.rowBytes;
        uint8_t* d = dst->data + ptrdiff_t(y) * dst->rowBytes;
        for (int x = 0; x < cols; ++x, s += srcStride, d += dstStride)
        {
            uint8_t bytes[4];
            // A channel absent from the source is written as 255, the byte counterpart of 1.
            for (int k = 0; k < 4; ++k)
                bytes[k] = in.mask[k] != 0 ? FloatToByte(ReadElement(s, src.format, in.top[k])) : 255;
            for (int k = 0; k < 4; ++k)
                if (out.mask[k] != 0)
                    d[out.top[k] / 8] = bytes[k];
        }
    }
    if (scratch != nullptr)
    {
        BlitImagePixels(dstIn, *scratch, kBlitCopy);
        delete scratch;
    }
}

// Copies between float and half surfaces channel by channel, so the two may differ in channel
// order and count. A target channel that the source lacks is set to 1, colour channels included.
void ConvertFloatPixelsChannelwise(const PixelBlitSurface& dst, const PixelBlitSurface& src)
{
    const ChannelSet in = ChannelsOf(src.format);
    const ChannelSet out = ChannelsOf(dst.format);
    const int srcStride = FloatPixelStride(src);
    const int dstStride = FloatPixelStride(dst);
    // Equal element types are copied as raw bits, which skips a needless conversion; mixed ones go
    // through float.
    const bool sameKind = src.format.IsFloat() == dst.format.IsFloat();
    const int element = dst.format.IsFloat() ? 4 : 2;
    const int rows = std::min(src.height, dst.height);
    const int cols = std::min(src.width, dst.width);
    for (int y = 0; y < rows; ++y)
    {
        const uint8_t* s = src.data + ptrdiff_t(y) * src.rowBytes;
        uint8_t* d = dst.data + ptrdiff_t(y) * dst.rowBytes;
        for (int x = 0; x < cols; ++x, s += srcStride, d += dstStride)
        {
            for (int k = 0; k < 4; ++k)
            {
                if (out.mask[k] == 0)
                    continue;
                if (in.mask[k] == 0)
                    WriteElement(d, dst.format, out.top[k], 1.0f);
                else if (sameKind)
                    std::memcpy(d + out.top[k] * element, s + in.top[k] * element, size_t(element)); // raw bits
                else
                    WriteElement(d, dst.format, out.top[k], ReadElement(s, src.format, in.top[k]));
            }
        }
    }
}

void ScaleFloatImageBilinear(const PixelBlitSurface& dst, const PixelBlitSurface& src)
{
    // Pixels are blended element by element without looking at the channel order, so both formats
    // have to match.
    if (!dst.format.Equals(src.format))
    {
        ReportNotSameFormat();
        return;
    }
    // The loops move 16 bytes per pixel, four floats, so any other pixel size has to be turned
    // away here.
    if (src.format.GetBitsPerPixel() != 128)
    {
        ReportOnlyRGBAFloat();
        return;
    }
    // Positions and steps are 16.16 fixed point: the high half is the source pixel and the low
    // half the blend fraction. A position of 0x18000 means pixel 1 with fraction 0.5.
    uint32_t xStart, xStep, yStart, yStep;
    ComputeFilteredBlitSteps(src.width, dst.width, xStart, xStep);
    ComputeFilteredBlitSteps(src.height, dst.height, yStart, yStep);
    const int srcStride = FloatPixelStride(src);
    uint32_t y = yStart;
    for (int r = 0; r < dst.height; ++r, y += yStep)
    {
        const int row = int(y >> 16);
        // On the last row the neighbour is the row itself, so the blend does not read past the
        // image; c1 does the same for columns.
        const int nextRow = row + 1 < src.height ? row + 1 : row;
        const float fy = float(y & 0xFFFF) * (1.0f / 65536.0f);
        const uint8_t* s0 = src.data + ptrdiff_t(row) * src.rowBytes;
        const uint8_t* s1 = src.data + ptrdiff_t(nextRow) * src.rowBytes;
        uint8_t* d = dst.data + ptrdiff_t(r) * dst.rowBytes;
        uint32_t x = xStart;
        for (int i = 0; i < dst.width; ++i, x += xStep, d += 16)
        {
            const int c = int(x >> 16);
            const int c1 = std::min(c + 1, src.width - 1);
            const float fx = float(x & 0xFFFF) * (1.0f / 65536.0f);
            float p00[4], p01[4], p10[4], p11[4], out[4];
            std::memcpy(p00, s0 + ptrdiff_t(c) * srcStride, 16);
            std::memcpy(p01, s0 + ptrdiff_t(c1) * srcStride, 16);
            std::memcpy(p10, s1 + ptrdiff_t(c) * srcStride, 16);
            std::memcpy(p11, s1 + ptrdiff_t(c1) * srcStride, 16);
            // The four weights add up to 1. With fx = 0.5 and fy = 0.25, the two upper pixels
            // count 0.375 each and the two lower ones 0.125 each.
            for (int k = 0; k < 4; ++k)
                out[k] = (1.0f - fy) * (p00[k] * (1.0f - fx) + p01[k] * fx) + fy * (p10[k] * (1.0f - fx) + p11[k] * fx);
            std::memcpy(d, out, 16);
        }
    }
}
} // namespace FloatImageBlitDetail

void BlitFloatImagePixels(const PixelBlitSurface& dst, const PixelBlitSurface& src, int mode)
{
    using namespace FloatImageBlitDetail;
    // Different sizes alone do not cause scaling: in any other mode the overlap is copied. Point
    // scaling is also done with the bilinear filter here.
    const bool rescale = (dst.width != src.width || dst.height != src.height) && (mode == kBlitPointScale || mode == kBlitBilinearScale);
    const bool srcInt = src.format.IsInteger();
    const bool dstInt = dst.format.IsInteger();
    if (srcInt && IsFloatOrHalf(dst.format))
    {
        if (!rescale)
        {
            ConvertIntegerToFloatImage(dst, src);
            return;
        }
        // The scratch image below takes the destination's format, and the scaler cannot blend
        // halves, so a half target is refused before any work.
        if (!dst.format.IsFloat())
        {
            ReportOnlyRGBAFloat();
            return;
        }
        // Converts at source size and then scales, so the blending runs on floats and not on
        // rounded bytes.
        BlitScratchImage scratch(src.width, src.height, dst.format);
        ConvertIntegerToFloatImage(scratch, src);
        ScaleFloatImageBilinear(dst, scratch);
        return;
    }
    if (dstInt && IsFloatOrHalf(src.format))
    {
        if (!rescale)
        {
            ConvertFloatToIntegerImage(dst, src);
            return;
        }
        if (!src.format.IsFloat())
        {
            ReportOnlyRGBAFloat();
            return;
        }
        // The reverse order for the same reason: scale in float first, then round to bytes once at
        // the end.
        BlitScratchImage scratch(dst.width, dst.height, src.format);
        ScaleFloatImageBilinear(scratch, src);
        ConvertFloatToIntegerImage(dst, scratch);
        return;
    }
    // Two integer formats match none of the branches, so such a call does nothing. When scaling,
    // two half images and a mix of half and float each report their own error.
    if (IsFloatOrHalf(src.format) && IsFloatOrHalf(dst.format))
    {
        if (!rescale)
            ConvertFloatPixelsChannelwise(dst, src);
        else if (src.format.IsHalf() && dst.format.IsHalf())
            ReportOnlyRGBAFloat();
        else if (src.format.IsHalf() != dst.format.IsHalf())
            ReportNotSameFormat();
        else
            ScaleFloatImageBilinear(dst, src);
    }
}
