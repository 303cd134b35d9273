/*
 * Hashes byte strings by folding whole words into a running value, then the leftover bytes, then
 * shifting and multiplying so that the last input spreads through the result. The 64-bit hash
 * reads 8 bytes at a time and puts the length into its starting value; the 32-bit hash reads 4 at
 * a time through Mix32 and mixes the length in at the end.
 */
#include "Runtime/Utilities/MurmurHash.h"
#include <bit>
#include <cstring>
#include "Runtime/Log/LogAssert.h"

// The words are read as little-endian; on a little-endian host a plain (unaligned-safe) copy
// does that.
static_assert(std::endian::native == std::endian::little, "MurmurHash reads little-endian words");

static inline uint64_t ReadWord64(const unsigned char* p)
{
    uint64_t k;
    memcpy(&k, p, sizeof(k));
    return k;
}

static inline uint32_t ReadWord32(const unsigned char* p)
{
    uint32_t k;
    memcpy(&k, p, sizeof(k));
    return k;
}

uint64_t MurmurHash64A(const void* bytes, int32_t length, uint64_t seed)
{
    if (length < 0)
    {
        ErrorString("MurmurHash64A: negative length; hashing an empty input instead");
        length = 0;
    }

    const uint64_t m = 0xc6a4a7935bd1e995ULL;
    const int r = 47;
    const unsigned char* data = static_cast<const unsigned char*>(bytes);
    // Relies on the check above: a negative length would widen to a huge unsigned value here.
    uint64_t h = seed ^ (uint64_t(length) * m);

    // A length of 21 gives 21 / 8 * 8 = 16, so two words are read and 5 bytes are left for the
    // switch.
    const unsigned char* end = data + (length / 8) * 8;
    for (; data != end; data += 8)
    {
        uint64_t k = ReadWord64(data);
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }

    // The cases fall through, so 3 leftover bytes fill bits 16 to 23, 8 to 15 and 0 to 7 before
    // the one multiply in case 1. With nothing left over, that multiply is skipped.
    switch (length & 7)
    {
        case 7: h ^= uint64_t(data[6]) << 48; [[fallthrough]];
        case 6: h ^= uint64_t(data[5]) << 40; [[fallthrough]];
        case 5: h ^= uint64_t(data[4]) << 32; [[fallthrough]];
        case 4: h ^= uint64_t(data[3]) << 24; [[fallthrough]];
        case 3: h ^= uint64_t(data[2]) << 16; [[fallthrough]];
        case 2: h ^= uint64_t(data[1]) << 8; [[fallthrough]];
        case 1:
            h ^= uint64_t(data[0]);
            h *= m;
            break;
        default:
            break;
    }

    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}

static inline void Mix32(uint32_t& h, uint32_t k)
{
    const uint32_t m = 0x5bd1e995;
    const int r = 24;
    k *= m;
    k ^= k >> r;
    k *= m;
    h *= m;
    h ^= k;
}

uint32_t MurmurHash2A(const void* bytes, uint32_t length, uint32_t seed)
{
    const unsigned char* data = static_cast<const unsigned char*>(bytes);
    uint32_t h = seed;
    uint32_t remaining = length;

    while (remaining >= 4)
    {
        Mix32(h, ReadWord32(data));
        data += 4;
        remaining -= 4;
    }

    uint32_t tail = 0;
    switch (remaining)
    {
        case 3: tail ^= uint32_t(data[2]) << 16; [[fallthrough]];
        case 2: tail ^= uint32_t(data[1]) << 8; [[fallthrough]];
        case 1: tail ^= uint32_t(data[0]); break;
        default: break;
    }

    // The tail is mixed in even when it is 0. The length follows, so inputs that differ only in
    // zero bytes at the end are still mixed differently.
    Mix32(h, tail);
    Mix32(h, length);

    const uint32_t m = 0x5bd1e995;
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}
