/*
 * Fills an image surface with one colour, or turns it upside down in place. Both operations look
 * at the pixel format once to pick a row function for the unit size, then walk the rows by the
 * surface's own stride, so bytes past the last pixel of a row stay as they are. Clearing takes
 * integer formats only and can be limited to colour or alpha; flipping also takes half and float
 * formats.
 */
#include <algorithm>
#include <cstring>
#include "Runtime/Graphics/Image/PixelFormat.h"
#include "Runtime/Log/LogAssert.h"

namespace ImageClearFlipDetail
{
// Writes value into the bits that keep leaves out and preserves the rest. The two must not
// overlap, because they are joined with OR and a kept bit could otherwise be changed.
template<int Bytes>
void FillRow(uint8_t* p, int count, uint32_t value, uint32_t keep)
{
    for (int i = 0; i < count; ++i, p += Bytes)
    {
        if constexpr (Bytes == 3)
        {
            const uint32_t old = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
            const uint32_t v = value | (old & keep);
            p[0] = uint8_t(v);
            p[1] = uint8_t(v >> 8);
            p[2] = uint8_t(v >> 16);
        }
        else
        {
            uint32_t old = 0;
            std::memcpy(&old, p, Bytes);
            const uint32_t v = value | (old & keep);
            std::memcpy(p, &v, Bytes); // little-endian: the low bytes are the pixel
        }
    }
}

// Exchanges two rows unit by unit through a small buffer, so no row-sized allocation is needed.
// The rows must not overlap.
template<int Unit>
void SwapRows(uint8_t* a, uint8_t* b, int count)
{
    uint8_t tmp[Unit];
    for (int i = 0; i < count; ++i, a += Unit, b += Unit)
    {
        std::memcpy(tmp, a, Unit);
        std::memcpy(a, b, Unit);
        std::memcpy(b, tmp, Unit);
    }
}
} // namespace ImageClearFlipDetail

void ClearImagePixels(const PixelBlitSurface& surface, const uint32_t* color, int clearFlags)
{
    using namespace ImageClearFlipDetail;
    const PixelFormatDescriptor& f = surface.format;
    if (!f.IsInteger())
    {
        ReportMessage("Clearing float images not supported in player", 0, "", 3984, kLogModeError, 0);
        return;
    }
    const uint32_t c = *color;
    uint32_t writeMask = 0;
    uint32_t value = 0;
    const PixelFormatDescriptor& cf = GetClearColorFormat();
    if (f.IsLuminance())
    {
        if (clearFlags & kClearColorChannels)
            writeMask |= f.blueMask;
        if (clearFlags & kClearAlphaChannel)
            writeMask |= f.alphaMask;
        const int grey = GetGreyLevel(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF));
        // The grey level is already 8 bits, hence the 0xFF source mask, while alpha still sits in
        // the top byte of the clear colour.
        value = MakeChannelShift(0xFF, f.blueMask).Apply(uint32_t(grey)) | MakeChannelShift(0xFF000000u, f.alphaMask).Apply(c);
    }
    else
    {
        if (clearFlags & kClearColorChannels)
            writeMask |= f.redMask | f.greenMask | f.blueMask;
        if (clearFlags & kClearAlphaChannel)
            writeMask |= f.alphaMask;
        value = MakeChannelShift(cf.redMask, f.redMask).Apply(c) | MakeChannelShift(cf.greenMask, f.greenMask).Apply(c) |
                MakeChannelShift(cf.blueMask, f.blueMask).Apply(c) | MakeChannelShift(cf.alphaMask, f.alphaMask).Apply(c);
    }
    // Dropping the unselected channels here is what keeps FillRow's OR correct. With alpha mask
    // 0xFF000000 and only colour selected, value 0xFF0000FF becomes fill 0x000000FF, and an old
    // pixel 0x80123456 ends as 0x800000FF.
    const uint32_t fill = value & writeMask;
    const uint32_t keep = ~writeMask;
    void (*fillRow)(uint8_t*, int, uint32_t, uint32_t) = nullptr;
    switch (f.GetBytesPerPixel())
    {
    case 1: fillRow = &FillRow<1>; break;
    case 2: fillRow = &FillRow<2>; break;
    case 3: fillRow = &FillRow<3>; break;
    case 4: fillRow = &FillRow<4>; break;
    default: return;
    }
    if (surface.data == nullptr)
        return;
    for (int y = 0; y < surface.height; ++y)
        fillRow(surface.data + ptrdiff_t(y) * surface.rowBytes, surface.width, fill, keep);
}

void FlipImagePixelsVertically(const PixelBlitSurface& surface)
{
    using namespace ImageClearFlipDetail;
    if (surface.width == 0 || surface.height == 0 || surface.data == nullptr)
        return;
    const PixelFormatDescriptor& f = surface.format;
    const int rowLength = surface.width * f.GetBytesPerPixel();
    void (*swap)(uint8_t*, uint8_t*, int) = nullptr;
    int count = 0;
    if (f.IsHalf())
    {
        swap = &SwapRows<2>;
        // Counted in channels, not pixels: 3 pixels of 8 bytes make 24 bytes, so 12 swaps of 2
        // bytes.
        count = rowLength / 2;
    }
    else if (f.IsFloat())
    {
        swap = &SwapRows<4>;
        count = rowLength / 4;
    }
    else if (f.IsInteger())
    {
        count = surface.width;
        switch (f.GetBytesPerPixel())
        {
        case 1: swap = &SwapRows<1>; break;
        case 2: swap = &SwapRows<2>; break;
        case 3: swap = &SwapRows<3>; break;
        case 4: swap = &SwapRows<4>; break;
        default: return;
        }
    }
    else
        return;
    uint8_t* top = surface.data;
    uint8_t* bottom = surface.data + ptrdiff_t(surface.rowBytes) * (surface.height - 1);
    // The pointers meet in the middle, so with 5 rows 0 swaps with 4, 1 with 3, and row 2 stays
    // put.
    while (top < bottom)
    {
        swap(top, bottom, count);
        top += surface.rowBytes;
        bottom -= surface.rowBytes;
    }
}
