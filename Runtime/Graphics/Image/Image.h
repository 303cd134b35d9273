#pragma once
// CPU images: a reference to pixels in memory (rows bottom-up, row 0 is the bottom of the
// picture) and a buffer that owns them; mip generation and the raw block and border routines
// used when textures are padded for upload.
#include <cstdint>
#include "Runtime/Graphics/Image/PixelFormat.h"

struct ImageReference
{
    uint32_t m_ImageFormat = 0;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_RowBytes = 0;
    uint8_t* m_Image = nullptr;

    ImageReference() = default;
    ImageReference(int width, int height, int rowBytes, int format, void* data) { Init(width, height, rowBytes, format, data); }

    // Keeps the pixels only for a CPU image format and a positive size.
    void Init(int width, int height, int rowBytes, int format, void* data);
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetRowBytes() const { return m_RowBytes; }
    int GetFormat() const { return int(m_ImageFormat); }
    uint8_t* GetImageData() const { return m_Image; }

    ImageReference ClipImage(int x, int y, int width, int height) const;
    // Modes: 0 convert the overlap, 1 scale by point sampling, 2 scale bilinearly.
    void BlitImage(const ImageReference& source, int mode);
    // Source's lower-left corner at (x, y), clipped.
    void BlitImageAt(int x, int y, const ImageReference& source);
    // colour is red, green, blue, alpha bytes.
    void ClearImage(const uint8_t color[4], int clearFlags);
    void FlipImageY();

    PixelBlitSurface MakeSurface() const;
};

// Spare bytes after every buffer: the row converters may touch a word past the last pixel.
inline int GetImageBufferPadding()
{
    return 16;
}

class ImageBuffer : public ImageReference
{
public:
    ImageBuffer() = default;
    ImageBuffer(int width, int height, int format);
    ~ImageBuffer();
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;

    static void ConstructInPlace(void* memory, int width, int height, int format);
    void SetDimensions(int width, int height, int format, bool exactSize);
    void ReformatImage(int width, int height, int format, int mode);

private:
    static uint8_t* AllocateImage(int width, int height, int format);
    static void FreeImage(uint8_t* image);
};

// Levels 1..n-1 of an uncompressed mip chain stored contiguously at data, made from level 0.
void CreateMipMap(uint8_t* data, int width, int height, int depth, int format);
// A block-compressed image copied into a larger block grid (the rest zeroed when asked).
void CopyCompressedImageBlocks(int format, const uint8_t* source, int width, int height, uint8_t* destination, int destinationWidth,
                               int destinationHeight, bool zeroFill);
// 8-byte blocks widened to 16-byte blocks with an opaque alpha half.
void ExpandEightByteBlocks(const uint8_t* source, int width, int height, uint8_t* destination, int destinationWidth);
// Repeats the last used column and row over the rest of the image.
void PadImageBorder(ImageReference& image, int usedWidth, int usedHeight);
