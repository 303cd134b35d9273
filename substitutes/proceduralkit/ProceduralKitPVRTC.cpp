// PVRTC 4 bpp encoding: per block, colours A and B bound the block's pixels; each pixel then
// takes the modulation weight that comes closest to it between the colours the decoder
// interpolates from the four neighbouring blocks.
#include <algorithm>
#include <cstring>
#include <vector>
#include "substitutes/proceduralkit/ProceduralKit.h"

namespace
{
// Gives a block's place in the Morton order of the output: the low bits of by and bx are
// interleaved, by in the even bits, and what remains of the longer side goes above them. With 4 by
// 4 blocks, bx 1 and by 2 give 2 + 4 = 6.
uint32_t Twiddle(int bx, int by, int blocksX, int blocksY)
{
    const int smaller = std::min(blocksX, blocksY);
    uint32_t offset = 0;
    int k = 0;
    for (; (1 << k) < smaller; ++k)
    {
        offset |= uint32_t((by >> k) & 1) << (2 * k);
        offset |= uint32_t((bx >> k) & 1) << (2 * k + 1);
    }
    // k is now the log2 of the smaller side, so 2k bits are taken. With 8 by 4 blocks, bx 5 leaves
    // 1 here, which adds 16 and so lands in the second 4 by 4 square.
    offset |= uint32_t(blocksY >= blocksX ? (by >> k) : (bx >> k)) << (2 * k);
    return offset;
}

struct Endpoint
{
    int c[4]; // red, green, blue in 5 bits, alpha in 4 bits, as the decoder expands them
};

// Quantises an RGBA8 colour into a 16-bit colour word (opaque 555/554 or translucent 3444/3443)
// and returns what the decoder reads back from it.
uint16_t PackColour(const int rgba[4], bool isA, bool opaque, Endpoint& decoded)
{
    // Rounds to the nearest step: 128 in 5 bits is (128 * 31 + 127) / 255 = 16.
    auto q = [](int v, int bits) { return std::clamp((v * ((1 << bits) - 1) + 127) / 255, 0, (1 << bits) - 1); };
    uint16_t word;
    if (opaque)
    {
        const int r = q(rgba[0], 5), g = q(rgba[1], 5), b = isA ? q(rgba[2], 4) : q(rgba[2], 5);
        // Bit 15 marks an opaque colour. Colour A has one blue bit fewer, shifted up because bit 0
        // of its word is the mode flag.
        word = uint16_t(0x8000 | r << 10 | g << 5 | (isA ? b << 1 : b));
        decoded.c[0] = r, decoded.c[1] = g;
        // Widening repeats the top bits at the bottom: 4-bit blue 9 becomes 18 | 1 = 19.
        decoded.c[2] = isA ? ((b << 1) | (b >> 3)) : b;
        decoded.c[3] = 15;
    }
    else
    {
        const int a = q(rgba[3], 3), r = q(rgba[0], 4), g = q(rgba[1], 4), b = isA ? q(rgba[2], 3) : q(rgba[2], 4);
        word = uint16_t(a << 12 | r << 8 | g << 4 | (isA ? b << 1 : b));
        decoded.c[0] = (r << 1) | (r >> 3);
        decoded.c[1] = (g << 1) | (g >> 3);
        decoded.c[2] = isA ? ((b << 2) | (b >> 1)) : ((b << 1) | (b >> 3));
        // The low bit stays 0, so alpha in this form reaches 14 at most.
        decoded.c[3] = a << 1;
    }
    return word;
}
} // namespace

size_t SubstancePVRTC4Size(int width, int height)
{
    // There are at least 2 by 2 blocks of 8 bytes, so a 4 by 4 image still takes 32 bytes.
    return size_t(std::max(width / 4, 2)) * size_t(std::max(height / 4, 2)) * 8;
}

// Works in three passes: colours for each block, a weight for each pixel, then the output in
// twiddled order. A pixel's weight depends on the colours of neighbouring blocks, so the first
// pass must be complete before the second starts. Width and height must be powers of two, since
// coordinates wrap by masks, and out must hold SubstancePVRTC4Size bytes.
void SubstanceEncodePVRTC4(const uint8_t* rgba, int width, int height, uint8_t* out)
{
    const int blocksX = std::max(width / 4, 2), blocksY = std::max(height / 4, 2);
    auto pixel = [&](int x, int y) { return rgba + (size_t(y & (height - 1)) * size_t(width) + size_t(x & (width - 1))) * 4; };
    // Decided for the whole image: a single alpha below 255 gives every block the form with alpha
    // and fewer colour bits.
    bool opaque = true;
    for (size_t i = 0; i < size_t(width) * size_t(height); i++)
        opaque = opaque && rgba[i * 4 + 3] == 255;

    std::vector<Endpoint> a(size_t(blocksX) * blocksY), b(a.size());
    std::vector<uint32_t> words(a.size());
    for (int by = 0; by < blocksY; by++)
        for (int bx = 0; bx < blocksX; bx++)
        {
            // The bounds are taken per channel, so they need not occur in the block: pure red and
            // pure blue give black and magenta.
            int lo[4] = {255, 255, 255, 255}, hi[4] = {0, 0, 0, 0};
            for (int y = 0; y < 4; y++)
                for (int x = 0; x < 4; x++)
                {
                    const uint8_t* p = pixel(bx * 4 + x, by * 4 + y);
                    for (int k = 0; k < 4; k++)
                        lo[k] = std::min(lo[k], int(p[k])), hi[k] = std::max(hi[k], int(p[k]));
                }
            const size_t i = size_t(by) * blocksX + bx;
            const uint16_t wordA = PackColour(lo, true, opaque, a[i]);
            const uint16_t wordB = PackColour(hi, false, opaque, b[i]);
            words[i] = uint32_t(wordA & 0xFFFE) | uint32_t(wordB) << 16; // mode 0
        }

    std::vector<uint32_t> modulation(a.size(), 0);
    static const int kWeights[4] = {0, 3, 5, 8};
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
        {
            // The four blocks whose centres surround the pixel, and its place between them.
            const int x0 = ((x - 2) & (width - 1)) / 4, y0 = ((y - 2) & (height - 1)) / 4;
            const int x1 = (x0 + 1) % blocksX, y1 = (y0 + 1) % blocksY;
            const size_t n[4] = {size_t(y0) * blocksX + x0, size_t(y0) * blocksX + x1, size_t(y1) * blocksX + x0, size_t(y1) * blocksX + x1};
            // Distance from the centre of block x0, which lies at its pixel 2: x & 3 of 0, 1, 2, 3
            // gives u of 2, 3, 0, 1.
            const int u = ((x & 3) | ((~x & 2) << 1)) - 2;
            const int v = ((y & 3) | ((~y & 2) << 1)) - 2;
            int ca[4], cb[4];
            for (int k = 0; k < 4; k++)
            {
                auto lerp = [&](const std::vector<Endpoint>& e) {
                    const int top = 4 * e[n[0]].c[k] + u * (e[n[1]].c[k] - e[n[0]].c[k]);
                    const int bottom = 4 * e[n[2]].c[k] + u * (e[n[3]].c[k] - e[n[2]].c[k]);
                    int value = 4 * top + v * (bottom - top);
                    // The sum is 16 times the endpoint. A 5-bit colour is halved and its top bits
                    // added to reach 8 bits: 31 gives 496, 248, then 248 + 7 = 255. Alpha has 4
                    // bits and needs no halving: 15 gives 240 + 15 = 255.
                    if (k < 3)
                        value >>= 1;
                    return value + (k < 3 ? (value >> 5) : (value >> 4));
                };
                ca[k] = lerp(a), cb[k] = lerp(b);
            }
            const uint8_t* p = pixel(x, y);
            int best = 0, bestError = 1 << 30;
            for (int m = 0; m < 4; m++)
            {
                int error = 0;
                for (int k = 0; k < 4; k++)
                {
                    // Weights count eighths of the way from A to B: between 0 and 255 they give 0,
                    // 95, 159 and 255.
                    const int d = ((8 * ca[k] + (cb[k] - ca[k]) * kWeights[m]) >> 3) - int(p[k]);
                    error += d * d;
                }
                if (error < bestError)
                    bestError = error, best = m;
            }
            // The pixel's own block holds its modulation.
            const int bx = std::min(x / 4, blocksX - 1), by = std::min(y / 4, blocksY - 1);
            // Two bits per pixel, row by row from the low end: column 1 of row 2 takes bits 18 and
            // 19.
            modulation[size_t(by) * blocksX + bx] |= uint32_t(best) << (2 * (4 * (y & 3) + (x & 3)));
        }

    for (int by = 0; by < blocksY; by++)
        for (int bx = 0; bx < blocksX; bx++)
        {
            const size_t i = size_t(by) * blocksX + bx;
            uint8_t* block = out + size_t(Twiddle(bx, by, blocksX, blocksY)) * 8;
            for (int k = 0; k < 4; k++)
            {
                block[k] = uint8_t(modulation[i] >> (8 * k));
                block[4 + k] = uint8_t(words[i] >> (8 * k));
            }
        }
}
