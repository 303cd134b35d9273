/*
 * Reads and writes little-endian 32-bit words, floats and byte strings, built by shifts so that
 * the host's byte order does not matter. A read that would pass the end returns false and leaves
 * the position where it was.
 */
#pragma once
// Little-endian reading and writing of the kit's packages and linked binaries.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct KitByteReader
{
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool U32(uint32_t& v)
    {
        // Subtracting instead of adding avoids overflow; the readers never move at beyond size.
        if (size - at < 4)
            return false;
        v = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24;
        at += 4;
        return true;
    }
    bool F32(float& v)
    {
        uint32_t bits;
        if (!U32(bits))
            return false;
        std::memcpy(&v, &bits, 4);
        return true;
    }
    bool Bytes(std::string& s, uint32_t n)
    {
        if (size - at < n)
            return false;
        s.assign(reinterpret_cast<const char*>(data + at), n);
        at += n;
        return true;
    }
};

inline void KitPutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        out.push_back(uint8_t(v >> (8 * i)));
}

inline void KitPutF32(std::vector<uint8_t>& out, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    KitPutU32(out, bits);
}
