#pragma once
// The integer blitter's per-call set-up: which row function runs and with which shifts.
// Exposed for the tests and for callers that convert rows themselves.
#include "Runtime/Graphics/Image/PixelFormat.h"

// Conversion kinds (bit set): rescale, convert between formats, filter.
enum { kBlitKindRescale = 1, kBlitKindConvert = 2, kBlitKindFilter = 4 };

struct BlitRowConverter;

struct BlitRow
{
    uint8_t* destination;
    const uint8_t* source;
    const uint8_t* nextSource; // the row below; the source row itself on the last row
    int count;
    uint32_t columnStart; // 16.16
    uint32_t columnStep;  // 16.16
    uint32_t verticalFraction; // 0..65535, weight of the next row
};

typedef void (*BlitRowFunction)(const BlitRowConverter& converter, const BlitRow& row);

struct BlitRowConverter
{
    ChannelShift red, green, blue, alpha;
    ChannelShift luminance;
    uint32_t opaqueBits = 0;
    PixelFormatDescriptor destinationFormat{};
    PixelFormatDescriptor sourceFormat{};
    int kind = 0;
    BlitRowFunction rowFunction = nullptr;

    void Init(const PixelFormatDescriptor& destination, const PixelFormatDescriptor& source, int conversionKind);
};

// 16.16 start and step of one axis for the filtered (enlarging aligns the end pixels, shrinking
// samples centres) and the point-sampled rescale.
void ComputeFilteredBlitSteps(int sourceSize, int destinationSize, uint32_t& outStart, uint32_t& outStep);
void ComputePointBlitSteps(int sourceSize, int destinationSize, uint32_t& outStart, uint32_t& outStep);
