/*
 * Turns texture format numbers into pixel layout descriptors and prepares the clipping and bit
 * moves a blit needs. Bit counts and top bits are derived from the channel masks. An unscaled blit
 * at an offset intersects the two rectangles in destination coordinates, then hands two equally
 * sized sub-surfaces to BlitImagePixels.
 */
#include "Runtime/Graphics/Image/PixelFormat.h"
#include <algorithm>
#include <bit>
#include "Runtime/Graphics/TextureFormat.h"

void AnalyzeChannelMask(uint32_t mask, uint8_t& outBitCount, uint8_t& outTopBit)
{
    // Both zero counts give 32 for an empty mask, which would make the top bit -1, so it is
    // handled first.
    if (mask == 0)
    {
        outBitCount = 0;
        outTopBit = 255;
        return;
    }
    const int top = 31 - std::countl_zero(mask);
    const int low = std::countr_zero(mask);
    outTopBit = uint8_t(top);
    // Measures the span from lowest to highest set bit, so the mask must be contiguous: 0x07E0 has
    // top 10 and low 5, giving 6 bits.
    outBitCount = uint8_t(top - low + 1);
}

PixelFormatDescriptor MakePixelFormatDescriptor(int bitsPerPixel, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha, uint32_t kindBit)
{
    PixelFormatDescriptor d{};
    d.flags = uint32_t(bitsPerPixel) | kindBit | kPixelFlagColor;
    d.redMask = red;
    d.greenMask = green;
    d.blueMask = blue;
    d.alphaMask = alpha;
    AnalyzeChannelMask(red, d.redBits, d.redTop);
    AnalyzeChannelMask(green, d.greenBits, d.greenTop);
    AnalyzeChannelMask(blue, d.blueBits, d.blueTop);
    AnalyzeChannelMask(alpha, d.alphaBits, d.alphaTop);
    return d;
}

PixelFormatDescriptor GetPixelFormatDescriptor(int textureFormat)
{
    switch (textureFormat)
    {
    case kTexFormatAlpha8:
    {
        PixelFormatDescriptor d{};
        // Integer and luminance flags with 8 bits per pixel; the colour flag stays off.
        d.flags = 0x88000008u;
        d.alphaMask = 0xFF;
        AnalyzeChannelMask(0, d.blueBits, d.blueTop);
        AnalyzeChannelMask(0xFF, d.alphaBits, d.alphaTop);
        return d;
    }
    case kTexFormatARGB4444: return MakePixelFormatDescriptor(16, 0x0F00, 0x00F0, 0x000F, 0xF000, kPixelFlagInteger);
    case kTexFormatRGB24: return MakePixelFormatDescriptor(24, 0xFF, 0xFF00, 0xFF0000, 0, kPixelFlagInteger);
    case kTexFormatRGBA32: return MakePixelFormatDescriptor(32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000u, kPixelFlagInteger);
    case kTexFormatARGB32: return MakePixelFormatDescriptor(32, 0xFF00, 0xFF0000, 0xFF000000u, 0xFF, kPixelFlagInteger);
    // In the float and half formats a mask bit stands for a component by position, not for pixel
    // bits: alpha 0x1 is component 0, and the derived top bit equals that index.
    case kTexFormatARGBFloat: return MakePixelFormatDescriptor(128, 0x2, 0x4, 0x8, 0x1, kPixelFlagFloat);
    case kTexFormatRGB565: return MakePixelFormatDescriptor(16, 0xF800, 0x07E0, 0x001F, 0, kPixelFlagInteger);
    case kTexFormatBGR24: return MakePixelFormatDescriptor(24, 0xFF0000, 0xFF00, 0xFF, 0, kPixelFlagInteger);
    case kTexFormatRGBA4444: return MakePixelFormatDescriptor(16, 0xF000, 0x0F00, 0x00F0, 0x000F, kPixelFlagInteger);
    case kTexFormatBGRA32: return MakePixelFormatDescriptor(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, kPixelFlagInteger);
    case kTexFormatRGBAHalf: return MakePixelFormatDescriptor(64, 0x1, 0x2, 0x4, 0x8, kPixelFlagHalf);
    default: return PixelFormatDescriptor{};
    }
}

const PixelFormatDescriptor& GetClearColorFormat()
{
    static const PixelFormatDescriptor s_Format = GetPixelFormatDescriptor(kTexFormatBGRA32);
    return s_Format;
}

BlitScratchImage::BlitScratchImage(int w, int h, const PixelFormatDescriptor& descriptor)
{
    width = w;
    height = h;
    const int bytes = descriptor.GetBytesPerPixel();
    rowBytes = w * bytes;
    format = descriptor;
    // 3 x 2 pixels of BGRA32 take 12 * 2 + 4 = 28 bytes.
    data = new uint8_t[size_t(rowBytes) * size_t(h) + size_t(bytes)];
}

BlitScratchImage::~BlitScratchImage()
{
    delete[] data;
}

bool IntersectPixelRects(const PixelRect& a, const PixelRect& b, PixelRect& out)
{
    if (!(a.x + a.width > b.x && a.y + a.height > b.y && a.x <= b.x + b.width - 1 && a.y <= b.y + b.height - 1))
        return false;
    // Written before a and b are read again, so out must be a separate object from both.
    out.x = std::max(a.x, b.x);
    out.y = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width - 1, b.x + b.width - 1);
    const int bottom = std::min(a.y + a.height - 1, b.y + b.height - 1);
    // An empty rectangle inside the other passes the first test: x 5 with width 0 gives right 4,
    // below out.x.
    if (right < out.x || bottom < out.y)
        return false;
    out.width = right + 1 - out.x;
    out.height = bottom + 1 - out.y;
    return true;
}

void BlitImagePixelsAt(const PixelBlitSurface& dst, int x, int y, const PixelBlitSurface& src)
{
    PixelRect clipped;
    if (!IntersectPixelRects(PixelRect{0, 0, dst.width, dst.height}, PixelRect{x, y, src.width, src.height}, clipped))
        return;
    PixelBlitSurface dstPart;
    dstPart.Init(clipped.width, clipped.height, dst.rowBytes, dst.format,
                 dst.data + ptrdiff_t(clipped.y) * dst.rowBytes + ptrdiff_t(clipped.x) * dst.format.GetBytesPerPixel());
    // With x = -3 the clip starts at 0, so the source starts at column 3. Both parts keep the
    // pitch of their full surface.
    PixelBlitSurface srcPart;
    srcPart.Init(clipped.width, clipped.height, src.rowBytes, src.format,
                 src.data + ptrdiff_t(clipped.y - y) * src.rowBytes + ptrdiff_t(clipped.x - x) * src.format.GetBytesPerPixel());
    BlitImagePixels(dstPart, srcPart, kBlitCopy);
}

ChannelShift MakeChannelShift(uint32_t sourceMask, uint32_t destinationMask)
{
    ChannelShift shift;
    if (sourceMask == 0 || destinationMask == 0)
        return shift;
    // Distance between the top bits. From 0xF800 to 0xFF0000 it is 23 - 15 = 8, a left shift, and
    // the mask becomes 0xF80000: low destination bits the source cannot fill stay 0.
    const int d = (31 - std::countl_zero(destinationMask)) - (31 - std::countl_zero(sourceMask));
    if (d >= 1)
        shift.left = uint32_t(d);
    else
        shift.right = uint32_t(-d);
    shift.mask = destinationMask & ((sourceMask >> shift.right) << shift.left);
    return shift;
}
