/*
 * Describes, allocates and resamples pixel memory on the CPU, leaving most per-pixel work to the
 * blitter. ImageReference carries a layout and a pointer; a null m_Image marks an image without
 * usable pixels, so the drawing methods test that one field before wrapping themselves in a
 * PixelBlitSurface. ImageBuffer adds ownership on top, pairing AllocateImage with FreeImage
 * whenever its layout changes. The free functions at the end work on bytes whose buffer sizes the
 * caller must have worked out beforehand.
 */
#include "Runtime/Graphics/Image/Image.h"
#include <algorithm>
#include <cstring>
#include <new>
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Memory/MemoryMacros.h"

void ImageReference::Init(int width, int height, int rowBytes, int format, void* data)
{
    m_Width = width;
    m_Height = height;
    m_RowBytes = rowBytes;
    m_ImageFormat = uint32_t(format);
    // The dimensions are stored even when the pointer is dropped, so a non-null m_Image, not a
    // positive width, tells that pixels can be reached.
    m_Image = IsCPUImageFormat(format) && width > 0 && height > 0 ? static_cast<uint8_t*>(data) : nullptr;
}

ImageReference ImageReference::ClipImage(int x, int y, int width, int height) const
{
    if (m_Image == nullptr)
        return ImageReference(0, 0, 0, int(m_ImageFormat), nullptr);
    x = std::clamp(x, 0, m_Width);
    y = std::clamp(y, 0, m_Height);
    // Summed in 64 bits because x + width may pass the int range. On an image 100 wide, x 90 and
    // width 20 give 10. A size of 0 makes Init drop the pointer, so an empty clip draws nothing.
    const int w = std::max(int(std::min<int64_t>(int64_t(x) + width, m_Width) - x), 0);
    const int h = std::max(int(std::min<int64_t>(int64_t(y) + height, m_Height) - y), 0);
    uint8_t* pixels = m_Image + ptrdiff_t(y) * m_RowBytes + ptrdiff_t(x) * GetBytesPerPixel(int(m_ImageFormat));
    // The stride stays that of the parent: the clip is a window on the same memory and must not
    // outlive it.
    return ImageReference(w, h, m_RowBytes, int(m_ImageFormat), pixels);
}

PixelBlitSurface ImageReference::MakeSurface() const
{
    PixelBlitSurface s;
    s.Init(m_Width, m_Height, m_RowBytes, GetPixelFormatDescriptor(int(m_ImageFormat)), m_Image);
    return s;
}

void ImageReference::BlitImage(const ImageReference& source, int mode)
{
    if (m_Image == nullptr || source.m_Image == nullptr)
        return;
    BlitImagePixels(MakeSurface(), source.MakeSurface(), mode);
}

void ImageReference::BlitImageAt(int x, int y, const ImageReference& source)
{
    if (m_Image == nullptr || source.m_Image == nullptr)
        return;
    BlitImagePixelsAt(MakeSurface(), x, y, source.MakeSurface());
}

void ImageReference::ClearImage(const uint8_t color[4], int clearFlags)
{
    if (m_Image == nullptr)
        return;
    // Blue goes into the lowest byte, then green, red and alpha: the bytes 0x11, 0x22, 0x33, 0x44
    // become 0x44112233.
    const uint32_t word = uint32_t(color[2]) | uint32_t(color[1]) << 8 | uint32_t(color[0]) << 16 | uint32_t(color[3]) << 24;
    ClearImagePixels(MakeSurface(), &word, clearFlags);
}

void ImageReference::FlipImageY()
{
    if (m_Image == nullptr)
        return;
    FlipImagePixelsVertically(MakeSurface());
}

uint8_t* ImageBuffer::AllocateImage(int width, int height, int format)
{
    if (!IsCPUImageFormat(format) || width <= 0 || height <= 0)
        return nullptr;
    // Both factors are widened before the product, so a large image does not overflow int.
    const size_t bytes = size_t(GetRowBytesFromWidthAndFormat(width, format)) * size_t(height) + size_t(GetImageBufferPadding());
    return static_cast<uint8_t*>(KYREL_MALLOC_ALIGNED(kMemNewDelete, bytes, 16));
}

void ImageBuffer::FreeImage(uint8_t* image)
{
    if (image != nullptr)
        KYREL_FREE(kMemNewDelete, image);
}

ImageBuffer::ImageBuffer(int width, int height, int format)
{
    // AllocateImage and Init refuse the same formats and sizes, so Init does not drop a block that
    // was just allocated.
    uint8_t* pixels = AllocateImage(width, height, format);
    Init(width, height, GetRowBytesFromWidthAndFormat(width, format), format, pixels);
}

ImageBuffer::~ImageBuffer()
{
    FreeImage(m_Image);
}

void ImageBuffer::ConstructInPlace(void* memory, int width, int height, int format)
{
    // The memory must be large enough and aligned for an ImageBuffer, and the destructor has to be
    // called explicitly to release the pixels.
    new (memory) ImageBuffer(width, height, format);
}

void ImageBuffer::SetDimensions(int width, int height, int format, bool exactSize)
{
    // Capacity is worked out from the current layout, not remembered from the allocation. Row
    // bytes 32, height 8 and 4-byte pixels give 260, so a need of 68 keeps the block unless
    // exactSize is set. After that shrink the known capacity is 68, and growing back allocates
    // again.
    const int64_t oldCapacity = int64_t(m_RowBytes) * m_Height + GetBytesPerPixel(int(m_ImageFormat));
    const int newRowBytes = GetRowBytesFromWidthAndFormat(width, format);
    const int64_t need = int64_t(newRowBytes) * height + GetBytesPerPixel(format);
    const bool keep = m_Image != nullptr && (exactSize ? oldCapacity == need : oldCapacity >= need);
    uint8_t* pixels = m_Image;
    if (!keep)
    {
        FreeImage(m_Image);
        pixels = AllocateImage(width, height, format);
    }
    // Pixels are not converted: kept memory holds its old bytes under the new layout. The local
    // pointer is still needed afterwards, since Init may have cleared m_Image.
    Init(width, height, newRowBytes, format, pixels);
    if (m_Image == nullptr && pixels != nullptr)
        FreeImage(pixels); // kept memory a zero size cannot own
}

void ImageBuffer::ReformatImage(int width, int height, int format, int mode)
{
    if (width == m_Width && height == m_Height && uint32_t(format) == m_ImageFormat)
        return;
    uint8_t* pixels = AllocateImage(width, height, format);
    ImageReference fresh(width, height, GetRowBytesFromWidthAndFormat(width, format), format, pixels);
    fresh.BlitImage(*this, mode);
    // The old pixels were the source of the blit, so they can go only now. The assignment is made
    // through the base because ImageBuffer forbids copying; fresh has no destructor that frees,
    // which leaves this object the sole owner.
    FreeImage(m_Image);
    *static_cast<ImageReference*>(this) = fresh;
}

void CreateMipMap(uint8_t* data, int width, int height, int depth, int format)
{
    const int b = GetBytesPerPixel(format);
    if (!IsCPUImageFormat(format) || b == 0 || width <= 0 || height <= 0 || depth <= 0)
        return;
    // The count includes level 0, hence one pass fewer below. An 8x4 image yields 4x2, 2x1 and
    // 1x1, each side stopping at 1.
    const int levels = CalculateMipMapCount(width, height, depth);
    const PixelFormatDescriptor descriptor = GetPixelFormatDescriptor(format);
    uint8_t* scratch = nullptr;
    uint8_t* level = data;
    int w = width, h = height, d = depth;
    for (int i = 0; i < levels - 1; ++i)
    {
        const int w2 = std::max(w / 2, 1), h2 = std::max(h / 2, 1), d2 = std::max(d / 2, 1);
        const size_t sliceBytes = size_t(w) * b * h;
        const size_t sliceBytes2 = size_t(w2) * b * h2;
        uint8_t* next = level + sliceBytes * size_t(d);
        PixelBlitSurface src, dst;
        if (d < 2)
        {
            src.Init(w, h, w * b, descriptor, level);
            dst.Init(w2, h2, w2 * b, descriptor, next);
            BlitImagePixels(dst, src, kBlitBilinearScale);
        }
        else
        {
            // Allocated once, for the first level that needs it; later levels are no larger, so
            // the block fits them too.
            if (scratch == nullptr)
                scratch = static_cast<uint8_t*>(KYREL_MALLOC(kMemTempAlloc, size_t(b) + sliceBytes2));
            for (int j = 0; j < d2; ++j)
            {
                uint8_t* out = next + sliceBytes2 * size_t(j);
                // Each output slice is the mean of input slices 2j and 2j + 1, both scaled down
                // first. A depth of 3 halves to 1, so slices 0 and 1 are used and slice 2 is not
                // read.
                src.Init(w, h, w * b, descriptor, level + sliceBytes * size_t(2 * j));
                dst.Init(w2, h2, w2 * b, descriptor, out);
                BlitImagePixels(dst, src, kBlitBilinearScale);
                src.Init(w, h, w * b, descriptor, level + sliceBytes * size_t(2 * j + 1));
                dst.Init(w2, h2, w2 * b, descriptor, scratch);
                BlitImagePixels(dst, src, kBlitBilinearScale);
                for (size_t k = 0; k < sliceBytes2; ++k)
                    out[k] = uint8_t((out[k] + scratch[k]) >> 1);
            }
        }
        level = next;
        w = w2;
        h = h2;
        d = d2;
    }
    if (scratch != nullptr)
        KYREL_FREE(kMemTempAlloc, scratch);
}

void CopyCompressedImageBlocks(int format, const uint8_t* source, int width, int height, uint8_t* destination, int destinationWidth,
                               int destinationHeight, bool zeroFill)
{
    const size_t blockBytes = IsEightByteBlockFormat(format) ? 8 : 16;
    // Sizes round up to whole 4x4 blocks: width 10 takes 3 blocks, or 24 bytes with 8-byte blocks.
    const size_t srcRow = size_t((width + 3) / 4) * blockBytes;
    const size_t dstRow = size_t((destinationWidth + 3) / 4) * blockBytes;
    const int srcRows = (height + 3) / 4;
    const int dstRows = (destinationHeight + 3) / 4;
    // Only the row length is limited to the destination. The loop runs over all source block rows,
    // so the destination must have at least as many.
    const size_t copy = std::min(srcRow, dstRow);
    for (int r = 0; r < srcRows; ++r)
    {
        uint8_t* d = destination + dstRow * size_t(r);
        std::memcpy(d, source + srcRow * size_t(r), copy);
        if (zeroFill && dstRow > copy)
            std::memset(d + copy, 0, dstRow - copy);
    }
    if (zeroFill)
        for (int r = srcRows; r < dstRows; ++r)
            std::memset(destination + dstRow * size_t(r), 0, dstRow);
}

void ExpandEightByteBlocks(const uint8_t* source, int width, int height, uint8_t* destination, int destinationWidth)
{
    const int blocksX = (width + 3) / 4;
    const size_t dstRow = size_t((destinationWidth + 3) / 4) * 16;
    for (int r = 0; r < (height + 3) / 4; ++r)
    {
        uint8_t* d = destination + dstRow * size_t(r);
        for (int bx = 0; bx < blocksX; ++bx, d += 16, source += 8)
        {
            // The first half of each output block becomes sixteen 4-bit values of 15; the source
            // block moves unchanged into the second half.
            std::memset(d, 0xFF, 8);
            std::memcpy(d + 8, source, 8);
        }
    }
}

void PadImageBorder(ImageReference& image, int usedWidth, int usedHeight)
{
    uint8_t* pixels = image.GetImageData();
    const int b = GetBytesPerPixel(image.GetFormat());
    if (pixels == nullptr || usedWidth < 1 || usedHeight < 1 || b == 0)
        return;
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    const int rowBytes = image.GetRowBytes();
    for (int r = 0; r < std::min(usedHeight, height); ++r)
    {
        uint8_t* row = pixels + ptrdiff_t(r) * rowBytes;
        for (int x = usedWidth; x < width; ++x)
            std::memcpy(row + ptrdiff_t(x) * b, row + ptrdiff_t(usedWidth - 1) * b, size_t(b));
    }
    // Rows above the used area are rebuilt from this row, including its repeated last pixel, which
    // also fills the corner. usedWidth must not exceed the image width, because that many pixels
    // are copied per row.
    const uint8_t* lastRow = pixels + ptrdiff_t(usedHeight - 1) * rowBytes;
    for (int r = usedHeight; r < height; ++r)
    {
        uint8_t* row = pixels + ptrdiff_t(r) * rowBytes;
        std::memcpy(row, lastRow, size_t(usedWidth) * size_t(b));
        for (int x = usedWidth; x < width; ++x)
            std::memcpy(row + ptrdiff_t(x) * b, lastRow + ptrdiff_t(usedWidth - 1) * b, size_t(b));
    }
}
