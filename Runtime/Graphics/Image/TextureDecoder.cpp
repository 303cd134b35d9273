/*
 * Unpacks DXT, ETC2/EAC and PVRTC images into 8-bit RGBA. DecompressTextureImage picks the decoder
 * by format: DXT and ETC2 go through WalkBlocks, which decodes one 4x4 block at a time into 16
 * packed pixels and copies the part that fits the destination, while PVRTC is computed pixel by
 * pixel because each pixel blends four neighbouring blocks. Colour decoders write whole pixels
 * including alpha, so the separate alpha decoders must run after them and replace only the top
 * byte. The source must hold as many bytes as GetCompressedImageSourceSize reports. The
 * single-block functions reuse the same packed decoders and split the result into bytes.
 */
#include "Runtime/Graphics/Image/TextureDecoder.h"
#include <algorithm>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "Runtime/Graphics/Image/Image.h"
#include "Runtime/Graphics/TextureFormat.h"

namespace TextureDecoderDetail
{
inline uint8_t ClampByte(int v)
{
    return uint8_t(std::min(std::max(v, 0), 255));
}

inline bool IsPowerOfTwo(int v)
{
    return v > 0 && (v & (v - 1)) == 0;
}

// Pixels are handled packed: red | green << 8 | blue << 16 | alpha << 24, which in memory is
// the R, G, B, A byte order of the output.
inline uint32_t PackRGBA(int r, int g, int b, int a)
{
    // Nothing is masked here, so each component must already be 0..255; a larger one would spill
    // into the next channel. PackClamped is the variant for unbounded values.
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

// ---- DXT (S3TC) ----------------------------------------------------------------------------

void Expand565(uint16_t c, int out[3])
{
    const int r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    // The top bits are repeated in the low ones so that the full range is reached: 31 becomes 248
    // | 7 = 255 and 16 becomes 128 | 4 = 132.
    out[0] = (r << 3) | (r >> 2);
    out[1] = (g << 2) | (g >> 4);
    out[2] = (b << 3) | (b >> 2);
}

// The colour half of every DXT block; DXT3 and DXT5 always use the four-colour encoding.
void DecodeDXTColors(const uint8_t* block, bool allowThreeColor, uint32_t out[16])
{
    const uint16_t c0 = uint16_t(block[0] | block[1] << 8);
    const uint16_t c1 = uint16_t(block[2] | block[3] << 8);
    int e0[3], e1[3];
    Expand565(c0, e0);
    Expand565(c1, e1);
    uint32_t palette[4];
    palette[0] = PackRGBA(e0[0], e0[1], e0[2], 255);
    palette[1] = PackRGBA(e1[0], e1[1], e1[2], 255);
    // The order of the raw 16-bit endpoints selects the encoding, so they are compared before
    // expansion. Equal endpoints fall into the three-colour case when that is allowed.
    if (c0 > c1 || !allowThreeColor)
    {
        // Thirds between the endpoints, rounded down: red 255 and 0 give 170 and 85.
        palette[2] = PackRGBA((2 * e0[0] + e1[0]) / 3, (2 * e0[1] + e1[1]) / 3, (2 * e0[2] + e1[2]) / 3, 255);
        palette[3] = PackRGBA((e0[0] + 2 * e1[0]) / 3, (e0[1] + 2 * e1[1]) / 3, (e0[2] + 2 * e1[2]) / 3, 255);
    }
    else
    {
        palette[2] = PackRGBA((e0[0] + e1[0]) / 2, (e0[1] + e1[1]) / 2, (e0[2] + e1[2]) / 2, 255);
        palette[3] = 0; // transparent black
    }
    const uint32_t indices = uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 | uint32_t(block[7]) << 24;
    // Two bits per pixel in row-major order, starting at the lowest bits of byte 4.
    for (int i = 0; i < 16; ++i)
        out[i] = palette[(indices >> (2 * i)) & 3];
}

void DecodeDXT5Alpha(const uint8_t* block, uint32_t out[16])
{
    const int a0 = block[0], a1 = block[1];
    uint32_t alphas[8] = {uint32_t(a0), uint32_t(a1)};
    // As in the colour half, endpoint order picks the encoding. A larger first value gives six
    // steps in between: 255 and 0 yield 218 at index 2 and 36 at index 7. Otherwise there are four
    // steps, and indices 6 and 7 are fixed at 0 and 255.
    if (a0 > a1)
        for (int k = 2; k < 8; ++k)
            alphas[k] = uint32_t(((8 - k) * a0 + (k - 1) * a1) / 7);
    else
    {
        for (int k = 2; k < 6; ++k)
            alphas[k] = uint32_t(((6 - k) * a0 + (k - 1) * a1) / 5);
        alphas[6] = 0;
        alphas[7] = 255;
    }
    // The sixteen 3-bit indices are gathered into one 48-bit number because they cross byte
    // borders; pixel 2, for example, uses bits 6 to 8.
    uint64_t bits = 0;
    for (int k = 0; k < 6; ++k)
        bits |= uint64_t(block[2 + k]) << (8 * k);
    // Only the top byte is replaced, so out must already hold the decoded colours.
    for (int i = 0; i < 16; ++i)
        out[i] = (out[i] & 0x00FFFFFFu) | alphas[(bits >> (3 * i)) & 7] << 24;
}

void DecodeDXTPacked(int format, const uint8_t* block, uint32_t out[16])
{
    if (format == kTexFormatDXT1)
    {
        DecodeDXTColors(block, true, out);
        return;
    }
    // The first 8 bytes hold alpha and the last 8 the colours. Every format other than DXT1 and
    // DXT3 is taken as DXT5 here.
    DecodeDXTColors(block + 8, false, out);
    if (format == kTexFormatDXT3)
    {
        for (int i = 0; i < 16; ++i)
        {
            // Even pixels take the low nibble of their byte and odd pixels the high one.
            // Multiplying by 17 maps 15 to 255.
            const uint32_t nibble = (block[i / 2] >> (4 * (i & 1))) & 15;
            out[i] = (out[i] & 0x00FFFFFFu) | (nibble * 17) << 24;
        }
    }
    else
        DecodeDXT5Alpha(block, out);
}

// ---- ETC2 / EAC ----------------------------------------------------------------------------

const int kETCModifiers[8][2] = {{2, 8}, {5, 17}, {9, 29}, {13, 42}, {18, 60}, {24, 80}, {33, 106}, {47, 183}};
// Offsets added to and subtracted from the paint colours of T and H blocks.
const int kETCDistances[8] = {3, 6, 11, 16, 23, 32, 41, 64};
// The row comes from the low nibble of the block's second byte, the column from a pixel's 3-bit
// index. The first four columns lower alpha; the last four raise it or leave it alone.
const int kEACModifiers[16][8] = {
    {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12}, {-2, -4, -6, -13, 1, 3, 5, 12},
    {-3, -6, -8, -12, 2, 5, 7, 11}, {-3, -7, -9, -11, 2, 6, 8, 10},  {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},
    {-2, -6, -8, -10, 1, 5, 7, 9},  {-2, -5, -8, -10, 1, 4, 7, 9},   {-2, -4, -8, -10, 1, 3, 7, 9},  {-2, -5, -7, -10, 1, 4, 6, 9},
    {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},   {-4, -6, -8, -9, 3, 5, 7, 8},   {-3, -5, -7, -9, 2, 4, 6, 8},
};

// Extracts bits high down to low, both included, with bit 0 the least significant: (58, 56) shifts
// by 56 and masks with 7.
inline int Bits(uint64_t v, int high, int low)
{
    return int((v >> low) & ((uint64_t(1) << (high - low + 1)) - 1));
}
// Like Expand565, the Extend functions repeat the top bits below the value, so the largest input
// reaches 255: 15 * 17 here, and 127 gives 254 | 1 in Extend7.
inline int Extend4(int c)
{
    return c * 17;
}
inline int Extend5(int c)
{
    return (c << 3) | (c >> 2);
}
inline int Extend6(int c)
{
    return (c << 2) | (c >> 4);
}
inline int Extend7(int c)
{
    return (c << 1) | (c >> 6);
}
inline uint32_t PackClamped(int r, int g, int b)
{
    return PackRGBA(ClampByte(r), ClampByte(g), ClampByte(b), 255);
}

// For a nibble of the high index bits and one of the low bits, the four 2-bit indices.
struct IndexNibbleTable
{
    uint8_t entries[256][4];
    IndexNibbleTable()
    {
        // Bit y of each nibble belongs to row y. For high 1 and low 3, entry 0x13, the indices are
        // 3, 1, 0, 0.
        for (int high = 0; high < 16; ++high)
            for (int low = 0; low < 16; ++low)
                for (int y = 0; y < 4; ++y)
                    entries[high << 4 | low][y] = uint8_t(((high >> y) & 1) << 1 | ((low >> y) & 1));
    }
};

const IndexNibbleTable& GetIndexNibbleTable()
{
    static const IndexNibbleTable s_Table;
    return s_Table;
}

// Index (0..3) of every pixel, in row-major order: the block stores pixel i = 4x + y with its
// most significant bit at 16 + i.
void PixelIndices(uint64_t block, uint8_t indices[16])
{
    const uint32_t low = uint32_t(block & 0xFFFF), high = uint32_t((block >> 16) & 0xFFFF);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
        {
            const int i = 4 * x + y;
            // Swaps columns and rows: i = 6 is x 1, y 2 and lands in slot 9.
            indices[4 * y + x] = uint8_t(((high >> i) & 1) << 1 | ((low >> i) & 1));
        }
}

// T and H blocks pick one of four paint colours; with punch-through and the opaque flag clear,
// index 2 is transparent black.
void WritePaintColors(uint64_t block, const uint32_t paint[4], bool transparentIndex2, uint32_t out[16])
{
    uint8_t indices[16];
    PixelIndices(block, indices);
    for (int o = 0; o < 16; ++o)
        out[o] = (transparentIndex2 && indices[o] == 2) ? 0u : paint[indices[o]];
}

void DecodeTMode(uint64_t block, bool transparentIndex2, uint32_t out[16])
{
    // Red is split around bit 58 because that bit, with 63..61, is what makes the red sum overflow
    // and select this mode. These bits carry no colour.
    const int c1[3] = {Extend4(Bits(block, 60, 59) << 2 | Bits(block, 57, 56)), Extend4(Bits(block, 55, 52)), Extend4(Bits(block, 51, 48))};
    const int c2[3] = {Extend4(Bits(block, 47, 44)), Extend4(Bits(block, 43, 40)), Extend4(Bits(block, 39, 36))};
    // Bit 33 is skipped: it is the differential or opaque flag, not part of the distance index.
    const int d = kETCDistances[Bits(block, 35, 34) << 1 | Bits(block, 32, 32)];
    // The first colour is used as it is; only the second one is spread by the distance.
    const uint32_t paint[4] = {PackClamped(c1[0], c1[1], c1[2]), PackClamped(c2[0] + d, c2[1] + d, c2[2] + d), PackClamped(c2[0], c2[1], c2[2]),
                               PackClamped(c2[0] - d, c2[1] - d, c2[2] - d)};
    WritePaintColors(block, paint, transparentIndex2, out);
}

void DecodeHMode(uint64_t block, bool transparentIndex2, uint32_t out[16])
{
    // The gaps at bits 63, 55..53 and 50 carry no colour. They leave room to keep the red sum in
    // range and push the green one out, which selects this mode.
    const int r1 = Bits(block, 62, 59), g1 = Bits(block, 58, 56) << 1 | Bits(block, 52, 52),
              b1 = Bits(block, 51, 51) << 3 | Bits(block, 49, 47);
    const int r2 = Bits(block, 46, 43), g2 = Bits(block, 42, 39), b2 = Bits(block, 38, 35);
    const int c1[3] = {Extend4(r1), Extend4(g1), Extend4(b1)};
    const int c2[3] = {Extend4(r2), Extend4(g2), Extend4(b2)};
    const int v1 = c1[0] << 16 | c1[1] << 8 | c1[2];
    const int v2 = c2[0] << 16 | c2[1] << 8 | c2[2];
    // The lowest bit of the distance index is not stored but follows from the order of the two
    // colours, so swapping them changes the result. Stored bits 1 and 0 with v1 >= v2 give index
    // 5, distance 32.
    const int d = kETCDistances[Bits(block, 34, 34) << 2 | Bits(block, 32, 32) << 1 | (v1 >= v2 ? 1 : 0)];
    const uint32_t paint[4] = {PackClamped(c1[0] + d, c1[1] + d, c1[2] + d), PackClamped(c1[0] - d, c1[1] - d, c1[2] - d),
                               PackClamped(c2[0] + d, c2[1] + d, c2[2] + d), PackClamped(c2[0] - d, c2[1] - d, c2[2] - d)};
    WritePaintColors(block, paint, transparentIndex2, out);
}

void DecodePlanar(uint64_t block, uint32_t out[16])
{
    // Three colours span a plane: the origin at (0, 0), one at x = 4 and one at y = 4, the last
    // two just outside the block. Their fields are split around the bits that steer the mode
    // choice.
    const int ro = Extend6(Bits(block, 62, 57));
    const int go = Extend7(Bits(block, 56, 56) << 6 | Bits(block, 54, 49));
    const int bo = Extend6(Bits(block, 48, 48) << 5 | Bits(block, 44, 43) << 3 | Bits(block, 41, 39));
    const int rh = Extend6(Bits(block, 38, 34) << 1 | Bits(block, 32, 32));
    const int gh = Extend7(Bits(block, 31, 25));
    const int bh = Extend6(Bits(block, 24, 19));
    const int rv = Extend6(Bits(block, 18, 13));
    const int gv = Extend7(Bits(block, 12, 6));
    const int bv = Extend6(Bits(block, 5, 0));
    // Quarter steps with rounding. Origin 0 and horizontal 255 give (3 * 255 + 2) >> 2 = 191 at x
    // = 3. With vertical 255 too, the far corner reaches 383, hence the clamp.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            out[4 * y + x] = PackClamped((x * (rh - ro) + y * (rv - ro) + 4 * ro + 2) >> 2, (x * (gh - go) + y * (gv - go) + 4 * go + 2) >> 2,
                                         (x * (bh - bo) + y * (bv - bo) + 4 * bo + 2) >> 2);
}

void DecodeIndividualOrDifferential(uint64_t block, bool differential, bool punchThrough, bool opaque, uint32_t out[16])
{
    int base[2][3];
    if (differential)
    {
        const int r = Bits(block, 63, 59), g = Bits(block, 55, 51), b = Bits(block, 47, 43);
        // Sign-extends three bits: 3 stays 3, 4 becomes -4 and 7 becomes -1.
        const int dr = (Bits(block, 58, 56) ^ 4) - 4, dg = (Bits(block, 50, 48) ^ 4) - 4, db = (Bits(block, 42, 40) ^ 4) - 4;
        base[0][0] = Extend5(r);
        base[0][1] = Extend5(g);
        base[0][2] = Extend5(b);
        // The sums must lie in 0..31. DecodeETCColorPacked sends blocks where one does not to the
        // T, H and planar decoders.
        base[1][0] = Extend5(r + dr);
        base[1][1] = Extend5(g + dg);
        base[1][2] = Extend5(b + db);
    }
    else
    {
        base[0][0] = Extend4(Bits(block, 63, 60));
        base[1][0] = Extend4(Bits(block, 59, 56));
        base[0][1] = Extend4(Bits(block, 55, 52));
        base[1][1] = Extend4(Bits(block, 51, 48));
        base[0][2] = Extend4(Bits(block, 47, 44));
        base[1][2] = Extend4(Bits(block, 43, 40));
    }
    const int table[2] = {Bits(block, 39, 37), Bits(block, 36, 34)};
    // The four colours of each half, by pixel index: half h, index k at 4h + k. Base plus
    // modifier clamped to 0..255 is a saturating byte add (or subtract for negative modifiers).
    alignas(16) uint32_t colors[8];
    // With the opaque flag clear, index 0 becomes the plain base colour and index 2 becomes
    // transparent.
    const bool punchTransparent = punchThrough && !opaque;
    for (int sub = 0; sub < 2; ++sub)
    {
        // Indices 0 to 3 mean +a, +b, -a and -b.
        const uint32_t a = uint32_t(kETCModifiers[table[sub]][0]), b = uint32_t(kETCModifiers[table[sub]][1]);
        const uint32_t baseColor = PackRGBA(base[sub][0], base[sub][1], base[sub][2], 255);
        // Multiplying by this copies a modifier into the three colour bytes. The largest is 183,
        // so no byte carries into the next, and the alpha byte is 0, which leaves alpha at 255.
        const uint32_t rgb = 0x010101u;
#if defined(__SSE2__)
        // Built in registers: vectors loaded from just-written arrays stall on store forwarding.
        const __m128i add = _mm_setr_epi32(int(punchTransparent ? 0u : a * rgb), int(b * rgb), 0, 0);
        const __m128i subtract = _mm_setr_epi32(0, 0, int(a * rgb), int(b * rgb));
        // In each lane at least one of the two operands is zero, so saturating twice equals one
        // clamp of base plus modifier.
        const __m128i added = _mm_adds_epu8(_mm_set1_epi32(int(baseColor)), add);
        // The aligned store relies on the alignas(16) of colors; the second half starts 16 bytes
        // in and is aligned too.
        _mm_store_si128(reinterpret_cast<__m128i*>(colors + 4 * sub), _mm_subs_epu8(added, subtract));
#else
        const uint32_t add[4] = {punchTransparent ? 0u : a * rgb, b * rgb, 0, 0};
        const uint32_t subtract[4] = {0, 0, a * rgb, b * rgb};
        for (int index = 0; index < 4; ++index)
        {
            // The modifier is read back from the low byte, one copy being enough, so this branch
            // gives the same colours as the vector one.
            const int m = int(add[index] & 0xFF) - int(subtract[index] & 0xFF);
            colors[4 * sub + index] = PackClamped(base[sub][0] + m, base[sub][1] + m, base[sub][2] + m);
        }
#endif
        // Must come after the colours are stored, as the store fills all four entries of the half.
        if (punchTransparent)
            colors[4 * sub + 2] = 0;
    }
    // Column x holds pixels i = 4x .. 4x + 3 (y = 0..3): one nibble of each index half. The half
    // of the block is y / 2 when flipped, x / 2 otherwise.
    const auto& nibbles = GetIndexNibbleTable();
    const bool flip = Bits(block, 32, 32) != 0;
    const uint32_t low = uint32_t(block & 0xFFFF), high = uint32_t((block >> 16) & 0xFFFF);
    for (int x = 0; x < 4; ++x)
    {
        // The high nibble goes in the upper half of the table index, matching how the table was
        // filled.
        const uint8_t* indices = nibbles.entries[((high >> (4 * x)) & 15) << 4 | ((low >> (4 * x)) & 15)];
        const uint32_t* columnColors = flip ? colors : colors + 4 * (x >> 1);
        for (int y = 0; y < 4; ++y)
            out[4 * y + x] = (flip ? colors + 4 * (y >> 1) : columnColors)[indices[y]];
    }
}

// One colour block into packed pixels; alpha 255 but for punch-through transparent pixels.
void DecodeETCColorPacked(uint64_t block, bool punchThrough, uint32_t out[16])
{
    // Bit 33 has two meanings: the differential flag in plain blocks, the opaque flag in
    // punch-through blocks, which therefore have no individual mode.
    const bool diffBit = Bits(block, 33, 33) != 0;
    if (!punchThrough && !diffBit)
    {
        DecodeIndividualOrDifferential(block, false, false, true, out);
        return;
    }
    const bool opaque = punchThrough ? diffBit : true;
    const bool transparentIndex2 = punchThrough && !opaque;
    // A base plus delta outside 0..31 is a mode signal, not a colour: 30 + 3 = 33 in red selects
    // T. The tests must stay in the order red, green, blue, since the first overflow decides.
    const int r = Bits(block, 63, 59) + ((Bits(block, 58, 56) ^ 4) - 4);
    const int g = Bits(block, 55, 51) + ((Bits(block, 50, 48) ^ 4) - 4);
    const int b = Bits(block, 47, 43) + ((Bits(block, 42, 40) ^ 4) - 4);
    if (r < 0 || r > 31)
        DecodeTMode(block, transparentIndex2, out);
    else if (g < 0 || g > 31)
        DecodeHMode(block, transparentIndex2, out);
    else if (b < 0 || b > 31)
        DecodePlanar(block, out);
    else
        DecodeIndividualOrDifferential(block, true, punchThrough, opaque, out);
}

// Byte 0 ends up in bits 63..56, which is the numbering all the ETC and EAC bit positions rely on.
uint64_t ReadBigEndian64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = v << 8 | p[i];
    return v;
}

void DecodeEACAlphaPacked(const uint8_t* block, uint32_t out[16])
{
    const uint64_t bits = ReadBigEndian64(block);
    const int base = block[0];
    // A multiplier of 0 makes the whole block's alpha equal to the base.
    const int multiplier = block[1] >> 4;
    const int* table = kEACModifiers[block[1] & 15];
    for (int i = 0; i < 16; ++i)
    {
        // Indices run from the top down: pixel 0 sits in bits 47..45 and pixel 15 in bits 2..0.
        const int index = int((bits >> (45 - 3 * i)) & 7);
        // Stored order is by columns, output by rows: i = 6 goes to slot 9.
        const int o = 4 * (i % 4) + i / 4;
        // Base 128, multiplier 2 and modifier 14 give 156; results beyond 0..255 are clamped.
        out[o] = (out[o] & 0x00FFFFFFu) | uint32_t(ClampByte(base + table[index] * multiplier)) << 24;
    }
}

// ---- PVRTC ---------------------------------------------------------------------------------

struct PVRTCColor
{
    int c[4]; // red, green, blue (5 bits), alpha (4 bits)
};

PVRTCColor UnpackPVRTCColor(uint32_t raw, bool isColorA)
{
    PVRTCColor out;
    // The top bit marks an opaque colour with 5-bit channels. Without it the channels are narrower
    // to make room for three alpha bits.
    if (raw & 0x8000)
    {
        out.c[0] = (raw >> 10) & 31;
        out.c[1] = (raw >> 5) & 31;
        out.c[2] = raw & 31;
        out.c[3] = 15;
        // Colour A has lost its lowest blue bit to the mode flag, so the top blue bit is copied
        // into its place.
        if (isColorA)
            out.c[2] |= out.c[2] >> 4;
    }
    else
    {
        out.c[0] = int(((raw >> 7) & 0x1E) | ((raw >> 11) & 1));
        out.c[1] = int(((raw >> 3) & 0x1E) | ((raw >> 7) & 1));
        out.c[2] = int((raw << 1) & 0x1E);
        // Three bits shifted up by one, so translucent colours reach at most 14; 15 comes only
        // from the opaque form.
        out.c[3] = int((raw >> 11) & 0xE);
        // Colour A has three blue bits here and needs two filled in, colour B has four and needs
        // one.
        out.c[2] |= out.c[2] >> (isColorA ? 3 : 4);
    }
    return out;
}

uint32_t TwiddleOffset(int bx, int by, int blocksX, int blocksY)
{
    const int smaller = std::min(blocksX, blocksY);
    uint32_t offset = 0;
    int k = 0;
    // Interleaves the coordinate bits, y in the even places and x in the odd ones, for as many
    // bits as the smaller side has. The longer side's remaining bits go on top: in a 4 x 2 grid,
    // block (3, 1) gives 3 from the loop plus 4, so 7.
    for (; (1 << k) < smaller; ++k)
    {
        offset |= uint32_t((by >> k) & 1) << (2 * k);
        offset |= uint32_t((bx >> k) & 1) << (2 * k + 1);
    }
    if (blocksY >= blocksX)
        offset |= uint32_t(by >> k) << (2 * k);
    else
        offset |= uint32_t(bx >> k) << (2 * k);
    return offset;
}

// Share of colour B in eighths. Row 1 serves the 4-bit punch-through mode, where value 2 also
// clears alpha.
const int kPVRTCWeights[2][4] = {{0, 3, 5, 8}, {0, 4, 4, 8}};

bool DecodePVRTC(const uint8_t* source, int width, int height, bool twoBpp, int destinationWidth, int destinationHeight, uint8_t* destination)
{
    // The wrap-around below uses masks of size minus one, which work only for powers of two. Other
    // sizes fail before anything is written.
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))
        return false;
    const int W = twoBpp ? 8 : 4;
    // At least two blocks are stored each way, even for smaller images;
    // GetCompressedImageSourceSize applies the same minimum.
    const int blocksX = std::max(width / W, 2);
    const int blocksY = std::max(height / 4, 2);

    // Addresses of the four blocks now unpacked, so neighbouring pixels can share them. No real
    // address is -1, so the first pixel always loads.
    int cached[4] = {-1, -1, -1, -1};
    PVRTCColor colorA[4], colorB[4]; // P, Q, R, S
    uint8_t grid[8][16];
    uint8_t modes[8][16];

    // Like the block formats, nothing is written outside the destination rectangle.
    const int rows = std::min(height, destinationHeight);
    const int columns = std::min(width, destinationWidth);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
        {
            // Colours are blended between block centres, hence the shift by half a block; the mask
            // wraps at the image edge. For W = 4 and width 16, x = 1 becomes 15, so block 3 is
            // blended with block 0.
            const int x0 = ((x - W / 2) & (width - 1)) / W;
            const int y0 = ((y - 2) & (height - 1)) / 4;
            const int x1 = (x0 + 1) & (blocksX - 1);
            const int y1 = (y0 + 1) & (blocksY - 1);
            const int addresses[4] = {int(TwiddleOffset(x0, y0, blocksX, blocksY)), int(TwiddleOffset(x1, y0, blocksX, blocksY)),
                                      int(TwiddleOffset(x0, y1, blocksX, blocksY)), int(TwiddleOffset(x1, y1, blocksX, blocksY))};
            if (std::memcmp(addresses, cached, sizeof(cached)) != 0)
            {
                std::memcpy(cached, addresses, sizeof(cached));
                for (int n = 0; n < 4; ++n)
                {
                    const uint8_t* b = source + size_t(addresses[n]) * 8;
                    const uint32_t modulation = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
                    const uint32_t word1 = uint32_t(b[4]) | uint32_t(b[5]) << 8 | uint32_t(b[6]) << 16 | uint32_t(b[7]) << 24;
                    const int mode = int(word1 & 1);
                    // The mask removes the mode flag, which would otherwise be read as the lowest
                    // blue bit.
                    colorA[n] = UnpackPVRTCColor(word1 & 0xFFFE, true);
                    colorB[n] = UnpackPVRTCColor(word1 >> 16, false);
                    // The four blocks are laid out as one 2 x 2 patch, so a pixel's neighbours can
                    // be read across block borders.
                    const int col0 = W * (n & 1);
                    const int row0 = 4 * (n >> 1);
                    if (!twoBpp)
                    {
                        for (int r = 0; r < 4; ++r)
                            for (int c = 0; c < 4; ++c)
                            {
                                grid[row0 + r][col0 + c] = uint8_t((modulation >> (2 * (4 * r + c))) & 3);
                                modes[row0 + r][col0 + c] = uint8_t(mode);
                            }
                    }
                    else if (mode == 0)
                    {
                        for (int r = 0; r < 4; ++r)
                            for (int c = 0; c < 8; ++c)
                            {
                                // One bit per pixel: 0 or 3, which are weights 0 and 8, so pure
                                // colour A or pure colour B.
                                grid[row0 + r][col0 + c] = ((modulation >> (8 * r + c)) & 1) ? 3 : 0;
                                modes[row0 + r][col0 + c] = 0;
                            }
                    }
                    else
                    {
                        int bit = 0;
                        for (int r = 0; r < 4; ++r)
                            for (int c = 0; c < 8; ++c)
                            {
                                modes[row0 + r][col0 + c] = 1;
                                // Only every other pixel, in a checkerboard, has a stored 2-bit
                                // value. The rest are averaged from their neighbours when the
                                // pixel is drawn.
                                if (((r + c) & 1) == 0)
                                {
                                    grid[row0 + r][col0 + c] = uint8_t((modulation >> bit) & 3);
                                    bit += 2;
                                }
                                else
                                    grid[row0 + r][col0 + c] = 0;
                            }
                    }
                }
            }
            // Distance from the centre of the left block, which is (x + W / 2) modulo W: for W =
            // 4, x = 0..3 gives 2, 3, 0, 1. The next line does the same for y.
            const int u = ((x & (W - 1)) | ((~x & (W / 2)) << 1)) - W / 2;
            const int v = ((y & 3) | ((~y & 2) << 1)) - 2;
            // Rows stay in 2..5 and, for 8-wide blocks, columns in 4..11, so the neighbour reads
            // below remain inside the patch.
            const int gridRow = v + 2;
            const int gridCol = u + W / 2;

            int a[4], b[4];
            for (int k = 0; k < 4; ++k)
            {
                int values[2];
                for (int which = 0; which < 2; ++which)
                {
                    const PVRTCColor* set = which == 0 ? colorA : colorB;
                    const int p = set[0].c[k], q = set[1].c[k], r = set[2].c[k], s = set[3].c[k];
                    int value;
                    if (!twoBpp)
                    {
                        const int top = 4 * p + u * (q - p);
                        const int bottom = 4 * r + u * (s - r);
                        // The two blends scale the value by 16 here and by 32 in the other branch;
                        // the shifts reduce both to the same range.
                        value = 4 * top + v * (bottom - top);
                        if (k < 3)
                            value >>= 1;
                    }
                    else
                    {
                        const int top = 8 * p + u * (q - p);
                        const int bottom = 8 * r + u * (s - r);
                        value = 4 * top + v * (bottom - top);
                        value >>= (k < 3 ? 2 : 1);
                    }
                    // Stretches to 8 bits by repeating the top bits: colour 31 arrives as 248 and
                    // gains 7, alpha 15 arrives as 240 and gains 15, both making 255.
                    value += k < 3 ? (value >> 5) : (value >> 4);
                    values[which] = value;
                }
                a[k] = values[0];
                b[k] = values[1];
            }

            const int mode = modes[gridRow][gridCol];
            const int value = grid[gridRow][gridCol];
            int w;
            if (!twoBpp)
                w = kPVRTCWeights[mode][value];
            else if (mode == 1 && ((x + y) & 1) != 0)
            {
                // Pixels without a stored value take the rounded mean of the weights above, below,
                // left and right: 8, 8, 3 and 0 give (19 + 2) / 4 = 5.
                const int sum = kPVRTCWeights[0][grid[gridRow - 1][gridCol]] + kPVRTCWeights[0][grid[gridRow + 1][gridCol]] +
                                kPVRTCWeights[0][grid[gridRow][gridCol - 1]] + kPVRTCWeights[0][grid[gridRow][gridCol + 1]];
                w = (sum + 2) / 4;
            }
            else
                w = kPVRTCWeights[0][value];

            uint8_t* out = destination + (size_t(y) * size_t(destinationWidth) + size_t(x)) * 4;
            // Weight 0 gives colour A and 8 gives colour B exactly; 0 and 255 at weight 3 give 765
            // >> 3 = 95.
            for (int k = 0; k < 4; ++k)
                out[k] = uint8_t((8 * a[k] + (b[k] - a[k]) * w) >> 3);
            // Overrides the alpha just blended, so it has to follow the loop.
            if (!twoBpp && mode == 1 && value == 2)
                out[3] = 0;
        }
    return true;
}

// ---- Block walk shared by DXT and ETC2 -------------------------------------------------------

template<class DecodeBlock>
void WalkBlocks(const uint8_t* source, int blockBytes, int width, int height, int destinationWidth, int destinationHeight, uint8_t* destination,
                DecodeBlock decode)
{
    // Partly filled blocks at the edges are stored whole, so 5 pixels need 2 blocks.
    const int blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    const size_t rowBytes = size_t(destinationWidth) * 4;
    uint32_t pixels[16];
    for (int by = 0; by < blocksY; ++by)
        for (int bx = 0; bx < blocksX; ++bx, source += blockBytes)
        {
            // Clipping is against the destination, not the image size: the padding pixels of an
            // edge block are copied if the destination has room for them.
            const int rows = std::min(4, destinationHeight - 4 * by);
            const int cols = std::min(4, destinationWidth - 4 * bx);
            // Skipped blocks still advance source in the loop header, which keeps the later ones
            // in step.
            if (rows <= 0 || cols <= 0)
                continue;
            decode(source, pixels);
            uint8_t* out = destination + size_t(4 * by) * rowBytes + size_t(4 * bx) * 4;
            if (rows == 4 && cols == 4)
            {
                // Whole blocks: fixed-size row copies the compiler turns into plain stores.
                std::memcpy(out, pixels, 16);
                std::memcpy(out + rowBytes, pixels + 4, 16);
                std::memcpy(out + 2 * rowBytes, pixels + 8, 16);
                std::memcpy(out + 3 * rowBytes, pixels + 12, 16);
                continue;
            }
            for (int r = 0; r < rows; ++r, out += rowBytes)
                std::memcpy(out, pixels + 4 * r, size_t(cols) * 4);
        }
}
} // namespace TextureDecoderDetail

void DecodeColorBlock64(uint64_t block, uint8_t rgbOut[16][3], uint8_t alphaOut[16], bool punchThrough)
{
    uint32_t packed[16];
    TextureDecoderDetail::DecodeETCColorPacked(block, punchThrough, packed);
    for (int i = 0; i < 16; ++i)
    {
        rgbOut[i][0] = uint8_t(packed[i]);
        rgbOut[i][1] = uint8_t(packed[i] >> 8);
        rgbOut[i][2] = uint8_t(packed[i] >> 16);
        // alphaOut is left untouched for blocks without punch-through.
        if (punchThrough)
            alphaOut[i] = uint8_t(packed[i] >> 24);
    }
}

void DecodeEACAlphaBlock(const uint8_t block[8], uint8_t alphaOut[16])
{
    // Zeroed because the alpha decoder reads each pixel to keep its colour bytes.
    uint32_t packed[16] = {};
    TextureDecoderDetail::DecodeEACAlphaPacked(block, packed);
    for (int i = 0; i < 16; ++i)
        alphaOut[i] = uint8_t(packed[i] >> 24);
}

void DecodeDXTBlock(int format, const uint8_t* block, uint8_t rgbaOut[16][4])
{
    uint32_t packed[16];
    TextureDecoderDetail::DecodeDXTPacked(format, block, packed);
    for (int i = 0; i < 16; ++i)
    {
        rgbaOut[i][0] = uint8_t(packed[i]);
        rgbaOut[i][1] = uint8_t(packed[i] >> 8);
        rgbaOut[i][2] = uint8_t(packed[i] >> 16);
        rgbaOut[i][3] = uint8_t(packed[i] >> 24);
    }
}

uint32_t GetCompressedImageSourceSize(int format, int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    // 5 x 5 pixels make 4 blocks, so 32 bytes in the 8-byte formats and 64 in the 16-byte ones.
    const uint32_t blocks = uint32_t((width + 3) / 4) * uint32_t((height + 3) / 4);
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatETC2_RGB:
    case kTexFormatETC2_RGBA1: return blocks * 8;
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    case kTexFormatETC2_RGBA8: return blocks * 16;
    // The 2-bit formats use 8 x 4 blocks and the 4-bit ones 4 x 4, 8 bytes each; a 4 x 4 image
    // still takes 2 * 2 * 8 = 32 bytes.
    case kTexFormatPVRTC_RGB2:
    case kTexFormatPVRTC_RGBA2: return uint32_t(std::max(width / 8, 2)) * uint32_t(std::max(height / 4, 2)) * 8;
    case kTexFormatPVRTC_RGB4:
    case kTexFormatPVRTC_RGBA4: return uint32_t(std::max(width / 4, 2)) * uint32_t(std::max(height / 4, 2)) * 8;
    default: return 0;
    }
}

bool DecompressTextureImage(int format, int width, int height, const uint8_t* source, int destinationWidth, int destinationHeight,
                            uint8_t* destination)
{
    using namespace TextureDecoderDetail;
    if (width <= 0 || height <= 0 || source == nullptr || destination == nullptr)
        return false;
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatDXT3:
    case kTexFormatDXT5:
        WalkBlocks(source, format == kTexFormatDXT1 ? 8 : 16, width, height, destinationWidth, destinationHeight, destination,
                   [format](const uint8_t* block, uint32_t pixels[16]) { DecodeDXTPacked(format, block, pixels); });
        return true;
    case kTexFormatPVRTC_RGB2:
    // RGB and RGBA share one path, as each block colour carries its own opaque flag.
    case kTexFormatPVRTC_RGBA2: return DecodePVRTC(source, width, height, true, destinationWidth, destinationHeight, destination);
    case kTexFormatPVRTC_RGB4:
    case kTexFormatPVRTC_RGBA4: return DecodePVRTC(source, width, height, false, destinationWidth, destinationHeight, destination);
    case kTexFormatETC2_RGB:
    case kTexFormatETC2_RGBA1:
    case kTexFormatETC2_RGBA8:
    {
        const bool punch = format == kTexFormatETC2_RGBA1;
        const bool eac = format == kTexFormatETC2_RGBA8;
        WalkBlocks(source, eac ? 16 : 8, width, height, destinationWidth, destinationHeight, destination,
                   [punch, eac](const uint8_t* block, uint32_t pixels[16]) {
                       // With EAC the alpha block comes first and the colour block 8 bytes later,
                       // yet colour is decoded first because it sets alpha to 255.
                       DecodeETCColorPacked(ReadBigEndian64(eac ? block + 8 : block), punch, pixels);
                       if (eac)
                           DecodeEACAlphaPacked(block, pixels);
                   });
        return true;
    }
    default: return false;
    }
}

bool DecompressTextureImage(int format, int width, int height, const ImageReference& source, int destinationWidth, int destinationHeight,
                            uint8_t* destination)
{
    // Only the pixel pointer is taken from the image; format and size come from the arguments.
    return DecompressTextureImage(format, width, height, source.GetImageData(), destinationWidth, destinationHeight, destination);
}
