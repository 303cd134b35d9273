#pragma once
// How the blitter sees a pixel: its width, the kind of numbers it holds and where each channel
// sits. The blitter never looks at a texture format number, only at these descriptors.
#include <cstddef>
#include <cstdint>
#include "Runtime/Math/PixelRect.h"

enum PixelFormatFlags : uint32_t
{
    kPixelFlagLuminance = 0x08000000u,
    kPixelFlagColor = 0x10000000u,
    kPixelFlagFloat = 0x20000000u,
    kPixelFlagHalf = 0x40000000u,
    kPixelFlagInteger = 0x80000000u,
};

struct PixelFormatDescriptor
{
    uint32_t flags;
    uint32_t redMask;
    uint32_t greenMask;
    uint32_t blueMask; // the luminance mask in a luminance layout
    uint32_t alphaMask;
    uint8_t blueBits;
    uint8_t greenBits;
    uint8_t redBits;
    uint8_t alphaBits;
    uint8_t blueTop;
    uint8_t greenTop;
    uint8_t redTop;
    uint8_t alphaTop;

    int GetBitsPerPixel() const { return int(flags & 0xFFFF); }
    int GetBytesPerPixel() const { return int((flags >> 3) & 0x1FFF); }
    bool IsInteger() const { return (flags & kPixelFlagInteger) != 0; }
    bool IsLuminance() const { return (flags & kPixelFlagLuminance) != 0; }
    bool IsFloat() const { return (flags & kPixelFlagFloat) != 0; }
    bool IsHalf() const { return (flags & kPixelFlagHalf) != 0; }
    // Masks and flags only; counts and top bits follow from them.
    bool Equals(const PixelFormatDescriptor& other) const
    {
        return redMask == other.redMask && greenMask == other.greenMask && blueMask == other.blueMask && alphaMask == other.alphaMask &&
               flags == other.flags;
    }
};

// Count 0 and top bit 255 for an empty mask.
void AnalyzeChannelMask(uint32_t mask, uint8_t& outBitCount, uint8_t& outTopBit);
PixelFormatDescriptor MakePixelFormatDescriptor(int bitsPerPixel, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha, uint32_t kindBit);
// All zero for a format the CPU image code does not handle.
PixelFormatDescriptor GetPixelFormatDescriptor(int textureFormat);
// The layout of a clear colour word: BGRA32.
const PixelFormatDescriptor& GetClearColorFormat();

struct PixelBlitSurface
{
    int width = 0;
    int height = 0;
    int rowBytes = 0;
    PixelFormatDescriptor format{};
    uint8_t* data = nullptr;

    void Init(int w, int h, int pitch, const PixelFormatDescriptor& descriptor, void* pixels)
    {
        width = w;
        height = h;
        rowBytes = pitch;
        format = descriptor;
        data = static_cast<uint8_t*>(pixels);
    }
};

// A surface that owns its (uncleared) pixels, one spare pixel after the last row.
class BlitScratchImage : public PixelBlitSurface
{
public:
    BlitScratchImage(int w, int h, const PixelFormatDescriptor& descriptor);
    ~BlitScratchImage();
    BlitScratchImage(const BlitScratchImage&) = delete;
    BlitScratchImage& operator=(const BlitScratchImage&) = delete;
};


bool IntersectPixelRects(const PixelRect& a, const PixelRect& b, PixelRect& out);

// Blit modes.
enum { kBlitCopy = 0, kBlitPointScale = 1, kBlitBilinearScale = 2 };

// Copies, converts and rescales src into dst.
void BlitImagePixels(const PixelBlitSurface& dst, const PixelBlitSurface& src, int mode);
// The whole of src into dst with src's first pixel at (x, y), clipped to dst; no scaling.
void BlitImagePixelsAt(const PixelBlitSurface& dst, int x, int y, const PixelBlitSurface& src);
// Float and half images (either side); BlitImagePixels hands them here.
void BlitFloatImagePixels(const PixelBlitSurface& dst, const PixelBlitSurface& src, int mode);

// Clear flags: bit 0 the colour channels, bit 1 alpha. The colour word is BGRA32.
enum { kClearColorChannels = 1, kClearAlphaChannel = 2 };
void ClearImagePixels(const PixelBlitSurface& surface, const uint32_t* color, int clearFlags);
void FlipImagePixelsVertically(const PixelBlitSurface& surface);

// The grey level of an 8-bit colour, from the shared table (white gives 254).
int GetGreyLevel(int red, int green, int blue);

// channel(S, D): moves a source channel so that its top bit lines up with the destination's.
struct ChannelShift
{
    uint32_t left = 0;
    uint32_t right = 0;
    uint32_t mask = 0;
    uint32_t Apply(uint32_t pixel) const { return ((pixel >> right) << left) & mask; }
};
ChannelShift MakeChannelShift(uint32_t sourceMask, uint32_t destinationMask);
