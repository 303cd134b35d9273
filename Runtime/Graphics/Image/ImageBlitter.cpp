/*
 * Copies, converts and scales rectangles of pixels, one row at a time. BlitImagePixels compares
 * the two surfaces, turns the differences into kind flags and takes a plain copy, the float path
 * or the integer path. On the integer path BlitRowConverter::Init must run first: it picks one row
 * function and fills in the channel shifts that function reads. The driver then walks the
 * destination rows, setting source pointers and the vertical weight in a BlitRow. Positions are
 * 16.16 fixed point, with the pixel index in the high half and the filter weight in the low half.
 */
#include "Runtime/Graphics/Image/ImageBlitter.h"
#include <algorithm>
#include <bit>
#include <cstring>
#include "Runtime/Simd/SimdLevel.h"
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Compiles the SSSE3 routine in; whether it runs is still decided at run time by SimdLevelAtLeast.
#define KYREL_BLIT_SSSE3 1
#endif

namespace ImageBlitterDetail
{
// Grey level parts per byte value: 0.114, 0.587 and 0.299 of it, truncated in single precision.
struct GreyLevelTable
{
    // Column 0 is the blue part, 1 green, 2 red. Each part is truncated separately, so 255 gives
    // 29 + 149 + 76 = 254: white does not reach 255, and no sum overflows a byte.
    uint8_t entries[256][4];
    GreyLevelTable()
    {
        for (int i = 0; i < 256; ++i)
        {
            const float v = float(i);
            entries[i][0] = uint8_t(int(v * 0.114f));
            entries[i][1] = uint8_t(int(v * 0.587f));
            entries[i][2] = uint8_t(int(v * 0.299f));
            entries[i][3] = 0;
        }
    }
};

const GreyLevelTable& GetGreyTable()
{
    // A function-local static is built once on first use, and the language makes that
    // initialisation thread-safe.
    static const GreyLevelTable s_Table;
    return s_Table;
}

// The values index FastFormats::formats and are loop bounds in FindFastFormat, so kFastCount must
// stay right after the last real format and kFastNone outside the range.
enum FastFormat { kFastRGB332, kFastRGB565, kFastRGB888, kFastARGB1555, kFastARGB4444, kFastARGB8888, kFastCount, kFastNone = -1 };

struct FastFormats
{
    // FindFastFormat compares every slot, so a new enumerator also needs its descriptor assigned
    // in the constructor.
    PixelFormatDescriptor formats[kFastCount];
    FastFormats()
    {
        formats[kFastRGB332] = MakePixelFormatDescriptor(8, 0xE0, 0x1C, 0x03, 0, kPixelFlagInteger);
        formats[kFastRGB565] = MakePixelFormatDescriptor(16, 0xF800, 0x07E0, 0x001F, 0, kPixelFlagInteger);
        formats[kFastRGB888] = MakePixelFormatDescriptor(24, 0xFF0000, 0xFF00, 0xFF, 0, kPixelFlagInteger);
        formats[kFastARGB1555] = MakePixelFormatDescriptor(16, 0x7C00, 0x03E0, 0x001F, 0x8000, kPixelFlagInteger);
        formats[kFastARGB4444] = MakePixelFormatDescriptor(16, 0x0F00, 0x00F0, 0x000F, 0xF000, kPixelFlagInteger);
        formats[kFastARGB8888] = MakePixelFormatDescriptor(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, kPixelFlagInteger);
    }
};

int FindFastFormat(const PixelFormatDescriptor& d)
{
    // A layout that matches none of the six, such as one with red and blue exchanged, yields
    // kFastNone and is served by the generic routines.
    static const FastFormats s_Fast;
    for (int i = 0; i < kFastCount; ++i)
        if (s_Fast.formats[i].Equals(d))
            return i;
    return kFastNone;
}

// Loads go through memcpy because pixels need not be aligned for their word type. Three-byte
// pixels are put together byte by byte, so the read does not touch a fourth byte that may lie past
// the row.
template<int Bytes>
inline uint32_t ReadPixel(const uint8_t* p)
{
    if constexpr (Bytes == 1)
        return p[0];
    else if constexpr (Bytes == 2)
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    }
    else if constexpr (Bytes == 3)
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    else
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
}

// Bits above the pixel size are dropped. The three-byte case writes exactly three bytes; a whole
// word would overwrite the first byte of the next pixel.
template<int Bytes>
inline void WritePixel(uint8_t* p, uint32_t v)
{
    if constexpr (Bytes == 1)
        p[0] = uint8_t(v);
    else if constexpr (Bytes == 2)
    {
        const uint16_t w = uint16_t(v);
        std::memcpy(p, &w, 2);
    }
    else if constexpr (Bytes == 3)
    {
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
    }
    else
        std::memcpy(p, &v, 4);
}

// Moves whole pixels without looking at channels, so both surfaces must share a format. With start
// 0x10000 and step 0x20000 it reads columns 1, 3, 5 and so on.
template<int Bytes>
void PointCopyRow(const BlitRowConverter&, const BlitRow& row)
{
    uint8_t* d = row.destination;
    uint32_t x = row.columnStart;
    for (int i = 0; i < row.count; ++i, d += Bytes, x += row.columnStep)
        std::memcpy(d, row.source + size_t(x >> 16) * Bytes, Bytes);
}

// Alpha rules of the fast pairs whose alpha is widened rather than shifted.
enum AlphaRule { kAlphaShifted, kAlphaBitToFull4444, kAlphaBitToFull8888, kAlphaNibbleTimes17 };

template<int SrcBytes, int DstBytes, bool Scale, bool Luminance, int Rule>
void ConvertRow(const BlitRowConverter& c, const BlitRow& row)
{
    // Local copies, since a write through the byte pointer d could alias the converter's fields
    // and force them to be loaded again for each pixel.
    const ChannelShift r = c.red, g = c.green, b = c.blue, a = c.alpha, l = c.luminance;
    const uint32_t opaque = c.opaqueBits;
    const auto& grey = GetGreyTable().entries;
    uint8_t* d = row.destination;
    const uint8_t* s = row.source;
    uint32_t x = row.columnStart;
    for (int i = 0; i < row.count; ++i, d += DstBytes)
    {
        uint32_t p;
        // Scaled rows address the source from its start by the integer part of x; unscaled rows
        // simply advance the pointer. The template flag settles this at compile time, outside the
        // per-pixel cost.
        if constexpr (Scale)
        {
            p = ReadPixel<SrcBytes>(s + size_t(x >> 16) * SrcBytes);
            x += row.columnStep;
        }
        else
        {
            p = ReadPixel<SrcBytes>(s);
            s += SrcBytes;
        }
        uint32_t out;
        if constexpr (Luminance)
        {
            // Init has set the three shifts to deliver 8-bit values here, which are the table
            // indices. Red 200, green 100, blue 50 give 59 + 58 + 5 = 122.
            const uint32_t level = uint32_t(grey[r.Apply(p)][2]) + grey[g.Apply(p)][1] + grey[b.Apply(p)][0];
            out = l.Apply(level) | a.Apply(p) | opaque;
        }
        else
        {
            out = opaque | r.Apply(p) | g.Apply(p) | b.Apply(p);
            // Shifting alone would leave widened alpha short of full: one set bit would become
            // 0x80 and a nibble of 0xF would become 0xF0. The special rules give 0xFF instead, and
            // multiplying by 0x11 repeats the nibble, so 0xA turns into 0xAA.
            if constexpr (Rule == kAlphaShifted)
                out |= a.Apply(p);
            else if constexpr (Rule == kAlphaBitToFull4444)
                out |= (p & 0x8000) ? 0xF000u : 0u;
            else if constexpr (Rule == kAlphaBitToFull8888)
                out |= (p & 0x8000) ? 0xFF000000u : 0u;
            else
                out |= ((p >> 12) & 0xF) * 0x11u << 24;
        }
        WritePixel<DstBytes>(d, out);
    }
}

#if KYREL_BLIT_SSSE3
// Four 3-byte pixels widened to four words with one byte shuffle. The 16-byte load reads past
// the fourth pixel, so the caller keeps two more pixels of the row after the group.
__attribute__((target("ssse3"))) int WidenThreeToFourBytes(const uint8_t* s, uint8_t* d, int count, uint32_t keep, uint32_t opaque)
{
    // An index with its high bit set writes zero, which leaves the fourth byte of each output word
    // clear for the opaque bits.
    const __m128i shuffle = _mm_setr_epi8(0, 1, 2, -128, 3, 4, 5, -128, 6, 7, 8, -128, 9, 10, 11, -128);
    const __m128i keepMask = _mm_set1_epi32(int(keep));
    const __m128i opaqueBits = _mm_set1_epi32(int(opaque));
    int i = 0;
    // Each pass uses 12 bytes but loads 16, which reach into the sixth pixel. With 6 pixels left
    // there are 18 bytes and the load fits; with 5 there are 15 and the loop stops.
    for (; i + 6 <= count; i += 4, s += 12, d += 16)
    {
        const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
        const __m128i out = _mm_or_si128(_mm_and_si128(_mm_shuffle_epi8(in, shuffle), keepMask), opaqueBits);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), out);
    }
    // The count is a multiple of four; the caller moves both pointers by it and finishes the rest.
    return i;
}
#endif

// Channels that already sit where the destination wants them (RGB24 to RGBA32, BGR24 to
// BGRA32, ...): the generic formula reduces to one mask and the opaque bits.
template<int SrcBytes, int DstBytes, bool Scale>
void InPlaceConvertRow(const BlitRowConverter& c, const BlitRow& row)
{
    // Valid only when no channel has to move, which Init checks with IsInPlaceShift. Source bits
    // that no destination channel takes are missing from this mask and so are cleared.
    const uint32_t keep = c.red.mask | c.green.mask | c.blue.mask | c.alpha.mask;
    const uint32_t opaque = c.opaqueBits;
    uint8_t* d = row.destination;
    const uint8_t* s = row.source;
    int i = 0;
    if constexpr (SrcBytes == 3 && DstBytes == 4 && !Scale)
    {
#if KYREL_BLIT_SSSE3
        if (SimdLevelAtLeast(SimdLevel::kSSSE3))
        {
            i = WidenThreeToFourBytes(s, d, row.count, keep, opaque);
            // s and d were passed by value, so they must be advanced here to match i before the
            // scalar loops go on.
            s += size_t(i) * 3;
            d += size_t(i) * 4;
        }
#endif
        // Four 3-byte pixels are three whole words.
        for (; i + 4 <= row.count; i += 4, s += 12, d += 16)
        {
            uint32_t w0, w1, w2;
            std::memcpy(&w0, s, 4);
            std::memcpy(&w1, s + 4, 4);
            std::memcpy(&w2, s + 8, 4);
            const uint32_t p0 = (w0 & keep) | opaque;
            // Pixel 1 is bytes 3 to 5: the top byte of w0 and the low two of w1. Each of these
            // words also carries a byte of a neighbouring pixel on top, or one left by the shift,
            // which keep has to clear before the opaque bits go in.
            const uint32_t p1 = (((w0 >> 24) | (w1 << 8)) & keep) | opaque;
            const uint32_t p2 = (((w1 >> 16) | (w2 << 16)) & keep) | opaque;
            const uint32_t p3 = ((w2 >> 8) & keep) | opaque;
            std::memcpy(d, &p0, 4);
            std::memcpy(d + 4, &p1, 4);
            std::memcpy(d + 8, &p2, 4);
            std::memcpy(d + 12, &p3, 4);
        }
    }
    // The scaled variant gets here with i at 0 and so starts at columnStart; the unscaled ones do
    // not use x.
    uint32_t x = row.columnStart + uint32_t(i) * row.columnStep;
    for (; i < row.count; ++i, d += DstBytes)
    {
        uint32_t p;
        if constexpr (Scale)
        {
            p = ReadPixel<SrcBytes>(row.source + size_t(x >> 16) * SrcBytes);
            x += row.columnStep;
        }
        else
        {
            p = ReadPixel<SrcBytes>(s);
            s += SrcBytes;
        }
        WritePixel<DstBytes>(d, (p & keep) | opaque);
    }
}

template<bool Scale>
BlitRowFunction PickInPlaceConvert(int srcBytes, int dstBytes)
{
    if (srcBytes == 3 && dstBytes == 4)
        return &InPlaceConvertRow<3, 4, Scale>;
    if (srcBytes == 4 && dstBytes == 4)
        return &InPlaceConvertRow<4, 4, Scale>;
    if (srcBytes == 4 && dstBytes == 3)
        return &InPlaceConvertRow<4, 3, Scale>;
    if (srcBytes == 3 && dstBytes == 3)
        return &InPlaceConvertRow<3, 3, Scale>;
    if (srcBytes == 2 && dstBytes == 2)
        return &InPlaceConvertRow<2, 2, Scale>;
    // No in-place routine exists for this pair of sizes. Init takes null as the sign to fall back
    // to ConvertRow.
    return nullptr;
}

bool IsInPlaceShift(const ChannelShift& shift)
{
    // Looks at distances only. Channels that lose bits are still fine, because their masks go into
    // the keep mask of InPlaceConvertRow.
    return shift.left == 0 && shift.right == 0;
}

template<int SrcBytes, int DstBytes, bool Scale, bool Luminance, int Rule>
constexpr BlitRowFunction ConvertFor()
{
    return &ConvertRow<SrcBytes, DstBytes, Scale, Luminance, Rule>;
}

template<int SrcBytes, bool Scale, bool Luminance, int Rule>
BlitRowFunction PickConvertDst(int dstBytes)
{
    switch (dstBytes)
    {
    case 1: return ConvertFor<SrcBytes, 1, Scale, Luminance, Rule>();
    case 2: return ConvertFor<SrcBytes, 2, Scale, Luminance, Rule>();
    case 3: return ConvertFor<SrcBytes, 3, Scale, Luminance, Rule>();
    case 4: return ConvertFor<SrcBytes, 4, Scale, Luminance, Rule>();
    default: return nullptr;
    }
}

// The pickers turn run-time sizes into template arguments one at a time: scale, then source bytes,
// then destination bytes. Each luminance and rule pair instantiates 2 x 4 x 4 = 32 row functions,
// so a new rule adds as many. Sizes outside 1 to 4 give null.
template<bool Scale, bool Luminance, int Rule>
BlitRowFunction PickConvert(int srcBytes, int dstBytes)
{
    switch (srcBytes)
    {
    case 1: return PickConvertDst<1, Scale, Luminance, Rule>(dstBytes);
    case 2: return PickConvertDst<2, Scale, Luminance, Rule>(dstBytes);
    case 3: return PickConvertDst<3, Scale, Luminance, Rule>(dstBytes);
    case 4: return PickConvertDst<4, Scale, Luminance, Rule>(dstBytes);
    default: return nullptr;
    }
}

template<bool Luminance, int Rule>
BlitRowFunction PickConvertKind(bool scale, int srcBytes, int dstBytes)
{
    return scale ? PickConvert<true, Luminance, Rule>(srcBytes, dstBytes) : PickConvert<false, Luminance, Rule>(srcBytes, dstBytes);
}

// Generic filter: every channel as an 8-bit value, 16-bit weights.
template<int Bytes, bool Luminance>
void FilterRow(const BlitRowConverter& c, const BlitRow& row)
{
    // For luminance the grey shift takes the first slot; Init leaves the green and blue shifts at
    // their defaults in that case, and slots with a zero mask are skipped below.
    const ChannelShift channels[4] = {Luminance ? c.luminance : c.red, c.green, c.blue, c.alpha};
    const uint32_t fy = row.verticalFraction;
    uint8_t* d = row.destination;
    uint32_t x = row.columnStart;
    for (int i = 0; i < row.count; ++i, d += Bytes, x += row.columnStep)
    {
        const uint32_t col = x >> 16;
        const uint32_t fx = x & 0xFFFF;
        // The filtered steps keep a non-zero weight off the last column, so the right
        // neighbour is only read when it exists.
        const uint32_t colNext = fx != 0 ? col + 1 : col;
        const uint32_t p00 = ReadPixel<Bytes>(row.source + size_t(col) * Bytes);
        const uint32_t p01 = ReadPixel<Bytes>(row.source + size_t(colNext) * Bytes);
        const uint32_t p10 = ReadPixel<Bytes>(row.nextSource + size_t(col) * Bytes);
        const uint32_t p11 = ReadPixel<Bytes>(row.nextSource + size_t(colNext) * Bytes);
        uint32_t out = 0;
        for (int k = 0; k < 4; ++k)
        {
            const ChannelShift& ch = channels[k];
            if (ch.mask == 0)
                continue;
            // Brings the channel's top bit to bit 7, so channels of different widths are filtered
            // on one scale: a 5-bit 31 in the lowest bits becomes 0xF8.
            auto v = [&](uint32_t q) { return ((q >> ch.right) << ch.left) & 0xFF; };
            // A weight of 65536 times 255 still fits 32 bits. Both the horizontal and the vertical
            // steps truncate: 100 and 201 at half weight give 150.
            const uint32_t top = (v(p00) * (65536 - fx) + v(p01) * fx) >> 16;
            const uint32_t bottom = (v(p10) * (65536 - fx) + v(p11) * fx) >> 16;
            const uint32_t value = uint32_t((uint64_t(top) * (65536 - fy) + uint64_t(bottom) * fy) >> 16);
            // The reverse of v: back to the channel's own width and place, with the mask cutting
            // whatever falls outside.
            out |= ((value >> ch.left) << ch.right) & ch.mask;
        }
        WritePixel<Bytes>(d, out);
    }
}

// Fast filters: raw channel values with coarse weights. A channel is (mask, shift of its low bit).
struct RawChannel
{
    uint32_t mask;
    int low;
};

// Same bilinear scheme as FilterRow, but channels stay at their own width and weights are cut to
// WeightBits bits. Mask, shift and weights must suit each other so the products fit 32 bits; with
// 8-bit channels and 8-bit weights they need 16.
template<int Bytes, int WeightBits, int ChannelCount, bool AlphaFromFirst>
void FastFilterRowImpl(const BlitRow& row, const RawChannel* channels, uint32_t alphaMask)
{
    constexpr uint32_t one = 1u << WeightBits;
    const uint32_t fy = row.verticalFraction >> (16 - WeightBits);
    uint8_t* d = row.destination;
    uint32_t x = row.columnStart;
    for (int i = 0; i < row.count; ++i, d += Bytes, x += row.columnStep)
    {
        const uint32_t col = x >> 16;
        // Keeps the top bits of the fraction: with 5 weight bits 0xC000 becomes 24 of 32.
        const uint32_t fx = (x >> (16 - WeightBits)) & (one - 1);
        // A zero weight never reads the right neighbour, so the last column needs no clamp.
        const uint32_t colNext = (x & 0xFFFF) != 0 ? col + 1 : col;
        const uint32_t p00 = ReadPixel<Bytes>(row.source + size_t(col) * Bytes);
        const uint32_t p01 = ReadPixel<Bytes>(row.source + size_t(colNext) * Bytes);
        const uint32_t p10 = ReadPixel<Bytes>(row.nextSource + size_t(col) * Bytes);
        const uint32_t p11 = ReadPixel<Bytes>(row.nextSource + size_t(colNext) * Bytes);
        // A single alpha bit cannot hold a blend, so it is taken over from the pixel at col in
        // row.source.
        uint32_t out = AlphaFromFirst ? (p00 & alphaMask) : 0;
        for (int k = 0; k < ChannelCount; ++k)
        {
            const uint32_t m = channels[k].mask;
            const int low = channels[k].low;
            // Channels are moved down to bit 0 before weighting; multiplying the top channel of a
            // 32-bit pixel in place would overflow.
            const uint32_t a = (p00 & m) >> low, b = (p01 & m) >> low, c = (p10 & m) >> low, e = (p11 & m) >> low;
            const uint32_t top = (a * (one - fx) + b * fx) >> WeightBits;
            const uint32_t bottom = (c * (one - fx) + e * fx) >> WeightBits;
            const uint32_t value = (top * (one - fy) + bottom * fy) >> WeightBits;
            out |= (value << low) & m;
        }
        WritePixel<Bytes>(d, out);
    }
}

void FastFilterRGB565(const BlitRowConverter&, const BlitRow& row)
{
    static const RawChannel ch[3] = {{0xF800, 11}, {0x07E0, 5}, {0x001F, 0}};
    // Five-bit weights serve the six-bit green as well, giving 32 steps between two neighbouring
    // pixels.
    FastFilterRowImpl<2, 5, 3, false>(row, ch, 0);
}
void FastFilterRGB888(const BlitRowConverter&, const BlitRow& row)
{
    static const RawChannel ch[3] = {{0xFF0000, 16}, {0xFF00, 8}, {0xFF, 0}};
    FastFilterRowImpl<3, 8, 3, false>(row, ch, 0);
}
void FastFilterARGB8888(const BlitRowConverter&, const BlitRow& row)
{
    static const RawChannel ch[4] = {{0xFF000000u, 24}, {0xFF0000, 16}, {0xFF00, 8}, {0xFF, 0}};
    FastFilterRowImpl<4, 8, 4, false>(row, ch, 0);
}
void FastFilterARGB4444(const BlitRowConverter&, const BlitRow& row)
{
    static const RawChannel ch[4] = {{0xF000, 12}, {0x0F00, 8}, {0x00F0, 4}, {0x000F, 0}};
    // Four weight bits allow 16 steps between neighbours, matching the 16 levels of a channel.
    FastFilterRowImpl<2, 4, 4, false>(row, ch, 0);
}
void FastFilterARGB1555(const BlitRowConverter&, const BlitRow& row)
{
    // Alpha is missing from the list on purpose of the call below: it goes in as alphaMask and is
    // copied, not filtered.
    static const RawChannel ch[3] = {{0x7C00, 10}, {0x03E0, 5}, {0x001F, 0}};
    FastFilterRowImpl<2, 5, 3, true>(row, ch, 0x8000);
}

// Four channels of one full byte each (RGBA32, ARGB32, BGRA32).
bool HasFourByteChannels(const PixelFormatDescriptor& d)
{
    if (d.GetBitsPerPixel() != 32 || d.IsLuminance())
        return false;
    const uint32_t masks[4] = {d.redMask, d.greenMask, d.blueMask, d.alphaMask};
    uint32_t all = 0;
    for (uint32_t m : masks)
    {
        if (m != 0xFFu && m != 0xFF00u && m != 0xFF0000u && m != 0xFF000000u)
            return false;
        all |= m;
    }
    // Four single-byte masks cover the whole word only if they are all different, so this also
    // rejects a byte used twice. An absent alpha has already failed the loop above.
    return all == 0xFFFFFFFFu;
}

// Per byte floor((a + b) / 2) of two packed words.
inline uint32_t AverageBytes(uint32_t a, uint32_t b)
{
    // Shared bits plus half of the differing ones, which cannot carry into the next byte. Clearing
    // each byte's low bit before the shift stops it from sliding into the byte below. For 7 and 4:
    // 4 + 1 = 5.
    return (a & b) + (((a ^ b) & 0xFEFEFEFEu) >> 1);
}

// An exact halving samples every pixel pair at weight one half in both directions: each filter
// (16-bit or 8-bit weights) then reduces to two truncated averages per row and one between rows.
void HalveFourByteImage(const PixelBlitSurface& dst, const PixelBlitSurface& src)
{
    for (int r = 0; r < dst.height; ++r)
    {
        // Reads source rows 2r and 2r + 1 with no bounds test, so the source must be exactly twice
        // as large both ways, as BlitImagePixels checks.
        const uint8_t* s0 = src.data + ptrdiff_t(2 * r) * src.rowBytes;
        const uint8_t* s1 = s0 + src.rowBytes;
        uint8_t* d = dst.data + ptrdiff_t(r) * dst.rowBytes;
        for (int i = 0; i < dst.width; ++i, s0 += 8, s1 += 8, d += 4)
        {
            uint32_t a[2], b[2];
            std::memcpy(a, s0, 8);
            std::memcpy(b, s1, 8);
            // Averaging within the rows first and then between them keeps the filter's truncation.
            // Pairs 0, 1 and 1, 2 give 0 and 1, then 0, while dividing the full sum by four would
            // give 1.
            const uint32_t v = AverageBytes(AverageBytes(a[0], a[1]), AverageBytes(b[0], b[1]));
            std::memcpy(d, &v, 4);
        }
    }
}

ChannelShift MakeFilterShift(uint32_t mask)
{
    ChannelShift shift;
    if (mask == 0)
        return shift;
    // The distance from the channel's highest bit to bit 7. Mask 0x001F ends at bit 4, so it
    // shifts left by 3; 0xF800 ends at bit 15, so it shifts right by 8.
    const int n = 7 - (31 - std::countl_zero(mask));
    if (n >= 1)
        shift.left = uint32_t(n);
    else
        shift.right = uint32_t(-n);
    // A channel wider than 8 bits keeps its top 8: 0x3FF shifts right by 2 and its mask shrinks to
    // 0x3FC.
    shift.mask = mask & ((0xFFu >> shift.left) << shift.right);
    return shift;
}
} // namespace ImageBlitterDetail

int GetGreyLevel(int red, int green, int blue)
{
    // The index is masked to a byte, so values outside 0 to 255 wrap round instead of clamping:
    // 256 counts as 0.
    const auto& g = ImageBlitterDetail::GetGreyTable().entries;
    return g[red & 0xFF][2] + g[green & 0xFF][1] + g[blue & 0xFF][0];
}

// Chooses the row function for one blit and prepares the fields it reads. Everything is reset
// first, so a converter can be initialised again for other formats. Combinations without a routine
// leave rowFunction unset, and callers must test it before use.
void BlitRowConverter::Init(const PixelFormatDescriptor& destination, const PixelFormatDescriptor& source, int conversionKind)
{
    using namespace ImageBlitterDetail;
    *this = BlitRowConverter();
    // The row routines hold a pixel in one 32-bit word, so larger pixels cannot pass through them.
    if (destination.GetBitsPerPixel() > 32 || source.GetBitsPerPixel() > 32)
        return;
    kind = conversionKind;
    destinationFormat = destination;
    sourceFormat = source;
    const int fastDst = FindFastFormat(destination);
    const int fastSrc = FindFastFormat(source);
    const int srcBytes = source.GetBytesPerPixel();
    const int dstBytes = destination.GetBytesPerPixel();

    if (kind == kBlitKindRescale)
    {
        switch (srcBytes)
        {
        case 1: rowFunction = &PointCopyRow<1>; break;
        case 2: rowFunction = &PointCopyRow<2>; break;
        case 3: rowFunction = &PointCopyRow<3>; break;
        case 4: rowFunction = &PointCopyRow<4>; break;
        default: break;
        }
        return;
    }
    if (kind == kBlitKindConvert || kind == (kBlitKindConvert | kBlitKindRescale))
    {
        const bool scale = (kind & kBlitKindRescale) != 0;
        // A luminance format describes its grey level in blueMask, so all three colours are read
        // from there and a grey pixel spreads evenly over red, green and blue.
        const uint32_t sr = source.IsLuminance() ? source.blueMask : source.redMask;
        const uint32_t sg = source.IsLuminance() ? source.blueMask : source.greenMask;
        const uint32_t sb = source.blueMask;
        // A source without alpha counts as opaque: all alpha bits of the destination are set in
        // each pixel.
        opaqueBits = source.alphaMask == 0 ? destination.alphaMask : 0;
        if (destination.IsLuminance())
        {
            // Conversion to grey takes two stages: colours go to 8 bits for the table lookup, then
            // the summed level is moved into the destination's grey bits.
            red = MakeChannelShift(sr, 0xFF);
            green = MakeChannelShift(sg, 0xFF);
            blue = MakeChannelShift(sb, 0xFF);
            alpha = MakeChannelShift(source.alphaMask, destination.alphaMask);
            luminance = MakeChannelShift(0xFF, destination.blueMask);
            rowFunction = PickConvertKind<true, kAlphaShifted>(scale, srcBytes, dstBytes);
            return;
        }
        red = MakeChannelShift(sr, destination.redMask);
        green = MakeChannelShift(sg, destination.greenMask);
        blue = MakeChannelShift(sb, destination.blueMask);
        alpha = MakeChannelShift(source.alphaMask, destination.alphaMask);
        int rule = kAlphaShifted;
        // Just the three exact pairs below widen alpha by a special rule; any other pair keeps the
        // plain shift.
        if (fastSrc != kFastNone && fastDst != kFastNone && fastSrc != fastDst)
        {
            if (fastSrc == kFastARGB1555 && fastDst == kFastARGB4444)
                rule = kAlphaBitToFull4444;
            else if (fastSrc == kFastARGB1555 && fastDst == kFastARGB8888)
                rule = kAlphaBitToFull8888;
            else if (fastSrc == kFastARGB4444 && fastDst == kFastARGB8888)
                rule = kAlphaNibbleTimes17;
        }
        // The special alpha rules change bits beyond masking, so they rule out the in-place
        // routine even where the colours line up.
        if (rule == kAlphaShifted && IsInPlaceShift(red) && IsInPlaceShift(green) && IsInPlaceShift(blue) && IsInPlaceShift(alpha))
        {
            rowFunction = scale ? PickInPlaceConvert<true>(srcBytes, dstBytes) : PickInPlaceConvert<false>(srcBytes, dstBytes);
            if (rowFunction != nullptr)
                return;
        }
        switch (rule)
        {
        case kAlphaBitToFull4444: rowFunction = PickConvertKind<false, kAlphaBitToFull4444>(scale, srcBytes, dstBytes); break;
        case kAlphaBitToFull8888: rowFunction = PickConvertKind<false, kAlphaBitToFull8888>(scale, srcBytes, dstBytes); break;
        case kAlphaNibbleTimes17: rowFunction = PickConvertKind<false, kAlphaNibbleTimes17>(scale, srcBytes, dstBytes); break;
        default: rowFunction = PickConvertKind<false, kAlphaShifted>(scale, srcBytes, dstBytes); break;
        }
        return;
    }
    if (kind == (kBlitKindRescale | kBlitKindFilter))
    {
        // RGB332 has no fast filter and drops to the generic one with the unlisted formats.
        // Filtering goes with equal formats on both sides, so looking at the source is enough.
        switch (fastSrc)
        {
        case kFastRGB565: rowFunction = &FastFilterRGB565; return;
        case kFastRGB888: rowFunction = &FastFilterRGB888; return;
        case kFastARGB1555: rowFunction = &FastFilterARGB1555; return;
        case kFastARGB4444: rowFunction = &FastFilterARGB4444; return;
        case kFastARGB8888: rowFunction = &FastFilterARGB8888; return;
        default: break;
        }
        const bool lum = source.IsLuminance();
        if (lum)
            luminance = MakeFilterShift(source.blueMask);
        else
        {
            red = MakeFilterShift(source.redMask);
            green = MakeFilterShift(source.greenMask);
            blue = MakeFilterShift(source.blueMask);
        }
        alpha = MakeFilterShift(source.alphaMask);
        switch (srcBytes)
        {
        case 1: rowFunction = lum ? &FilterRow<1, true> : &FilterRow<1, false>; break;
        case 2: rowFunction = lum ? &FilterRow<2, true> : &FilterRow<2, false>; break;
        case 3: rowFunction = lum ? &FilterRow<3, true> : &FilterRow<3, false>; break;
        case 4: rowFunction = lum ? &FilterRow<4, true> : &FilterRow<4, false>; break;
        default: break;
        }
    }
}

// Shrinking samples at the centre of each destination pixel: 8 to 4 gives step 0x20000 and start
// 0x8000, so positions 0.5, 2.5, 4.5 and 6.5 average pairs. Enlarging pins both ends instead: 2 to
// 5 steps by 0x4000 from 0 to exactly 1.0, where the zero fraction keeps the filter off a missing
// neighbour. The destination size must not be 0.
void ComputeFilteredBlitSteps(int sourceSize, int destinationSize, uint32_t& outStart, uint32_t& outStep)
{
    if (destinationSize < sourceSize)
    {
        // Computed in 64 bits, since a size of 32768 times 65536 already exceeds int32_t.
        const int32_t step = int32_t((int64_t(sourceSize) * 65536) / destinationSize);
        outStep = uint32_t(step);
        outStart = uint32_t((step >> 1) - 32768);
    }
    else
    {
        // Avoids dividing by zero for a single destination pixel; the source is then one pixel too
        // and the step comes out as 0.
        const int32_t divisor = destinationSize > 1 ? destinationSize - 1 : 1;
        outStart = 0;
        outStep = uint32_t(int32_t((int64_t(sourceSize) * 65536 - 65536) / divisor));
    }
}

// Starting half a step in picks the middle of each span: 8 to 4 reads columns 1, 3, 5, 7, and 2 to
// 4 sits at 0.25, 0.75, 1.25, 1.75 and reads 0, 0, 1, 1.
void ComputePointBlitSteps(int sourceSize, int destinationSize, uint32_t& outStart, uint32_t& outStep)
{
    outStep = uint32_t(int32_t((int64_t(sourceSize) * 65536) / destinationSize));
    outStart = outStep >> 1;
}

void BlitImagePixels(const PixelBlitSurface& dst, const PixelBlitSurface& src, int mode)
{
    ImageBlitterDetail::GetGreyTable();
    // Zero sizes have to leave here, as the step computations divide by the destination size.
    if (dst.width == 0 || dst.height == 0 || dst.data == nullptr || src.width == 0 || src.height == 0 || src.data == nullptr)
        return;
    const bool formatsDiffer = !dst.format.Equals(src.format);
    const bool sizesDiffer = dst.width != src.width || dst.height != src.height;
    // Scaling flags are set only if the sizes differ, so a bilinear request between equal sizes
    // and formats ends up as the plain copy below.
    int kind = formatsDiffer ? kBlitKindConvert : 0;
    if (mode == kBlitPointScale && sizesDiffer)
        kind |= kBlitKindRescale;
    else if (mode == kBlitBilinearScale && sizesDiffer)
        kind |= kBlitKindRescale | kBlitKindFilter;

    if (kind == 0)
    {
        const int rows = std::min(src.height, dst.height);
        // Mode 0 with different sizes copies the common part from row 0, column 0. Stride padding
        // is left alone, and memcpy requires that the two surfaces do not overlap.
        const size_t bytes = size_t(std::min(src.width, dst.width)) * size_t(dst.format.GetBytesPerPixel());
        const uint8_t* s = src.data;
        uint8_t* d = dst.data;
        for (int y = 0; y < rows; ++y, s += src.rowBytes, d += dst.rowBytes)
            std::memcpy(d, s, bytes);
        return;
    }
    // Comes after the plain copy, so equal float formats of equal size do not get this far. The
    // callee receives the caller's mode, not the kind flags.
    if (!dst.format.IsInteger() || !src.format.IsInteger())
    {
        BlitFloatImagePixels(dst, src, mode);
        return;
    }
    // Init has no routine that converts and filters at once, so a bilinear scale between different
    // formats becomes a point-sampled one.
    if (kind & kBlitKindConvert)
        kind &= ~kBlitKindFilter;
    BlitRowConverter converter;
    converter.Init(dst.format, src.format, kind);
    // No routine for these formats: the destination keeps its old contents.
    if (converter.rowFunction == nullptr)
        return;

    BlitRow row{};
    if ((kind & kBlitKindRescale) == 0)
    {
        row.count = std::min(src.width, dst.width);
        // One whole source pixel per destination pixel, with columnStart left at zero by the
        // initialiser above.
        row.columnStep = 0x10000;
        const int rows = std::min(src.height, dst.height);
        const uint8_t* s = src.data;
        uint8_t* d = dst.data;
        for (int y = 0; y < rows; ++y, s += src.rowBytes, d += dst.rowBytes)
        {
            row.destination = d;
            row.source = s;
            row.nextSource = s;
            converter.rowFunction(converter, row);
        }
        return;
    }
    // At exactly half size the filter's positions all fall midway between two pixels, so averaging
    // gives the same result without weights. Checking the source format is enough, since a filter
    // kind implies equal formats.
    if (kind == (kBlitKindRescale | kBlitKindFilter) && dst.width * 2 == src.width && dst.height * 2 == src.height &&
        ImageBlitterDetail::HasFourByteChannels(src.format))
    {
        ImageBlitterDetail::HalveFourByteImage(dst, src);
        return;
    }
    uint32_t xStart, xStep, yStart, yStep;
    if (kind & kBlitKindFilter)
    {
        ComputeFilteredBlitSteps(src.width, dst.width, xStart, xStep);
        ComputeFilteredBlitSteps(src.height, dst.height, yStart, yStep);
    }
    else
    {
        ComputePointBlitSteps(src.width, dst.width, xStart, xStep);
        ComputePointBlitSteps(src.height, dst.height, yStart, yStep);
    }
    row.count = dst.width;
    row.columnStart = xStart;
    row.columnStep = xStep;
    const uint8_t* lastRow = src.data + ptrdiff_t(src.height - 1) * src.rowBytes;
    uint8_t* d = dst.data;
    uint32_t y = yStart;
    for (int r = 0; r < dst.height; ++r, y += yStep, d += dst.rowBytes)
    {
        const uint8_t* s = src.data + ptrdiff_t(src.rowBytes) * ptrdiff_t(y >> 16);
        const uint8_t* next = s + src.rowBytes;
        row.destination = d;
        row.source = s;
        // The topmost sample has no row after it and blends with itself, which keeps reads inside
        // the image. The comparison relies on rows following each other upwards in memory.
        row.nextSource = next > lastRow ? s : next;
        // The low half of y is the weight of nextSource; point sampling and conversion routines
        // ignore it.
        row.verticalFraction = y & 0xFFFF;
        converter.rowFunction(converter, row);
    }
}
