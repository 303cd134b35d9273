/*
 * Computes CRC-32 values byte by byte through a lookup table that is filled on first use. The
 * append functions take and return the unfinished state, so a parent's state can be extended for
 * several children; the final inversion happens only in ComputeCRC32 or FinishPathHash.
 */
#include "Runtime/Animation/AnimationPathHash.h"
#include <atomic>
#include <cstring>

namespace
{
uint32_t s_CRC32Table[256];
std::atomic<bool> s_CRC32TableReady{false};

void BuildCRC32Table()
{
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t c = i;
        // Eight shifts, one per bit of the index; the polynomial is mixed in when the bit shifted
        // out is 1.
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        s_CRC32Table[i] = c;
    }
}

uint32_t AppendSeparatedHash(uint32_t running, char separator, const char* name, size_t length)
{
    // "a" then "b" hashes as "a/b". An empty first name leaves the start state, so the next name
    // gets no separator either.
    if (running != kPathHashStart)
        running = UpdateCRC32(running, &separator, 1);
    return UpdateCRC32(running, name, length);
}
} // namespace

void InitializeCRC32Table()
{
    // Filling the table twice writes the same words, so a race on first use is harmless.
    if (s_CRC32TableReady.load(std::memory_order_acquire))
        return;
    BuildCRC32Table();
    s_CRC32TableReady.store(true, std::memory_order_release);
}

const uint32_t* GetCRC32Table()
{
    InitializeCRC32Table();
    return s_CRC32Table;
}

uint32_t UpdateCRC32(uint32_t running, const char* bytes, size_t length)
{
    const uint32_t* table = GetCRC32Table();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < length; ++i)
        running = table[(running ^ p[i]) & 0xFFu] ^ (running >> 8);
    return running;
}

uint32_t ComputeCRC32(const char* bytes, size_t length)
{
    return ~UpdateCRC32(kPathHashStart, bytes, length);
}

// Null counts as empty text, giving ~0xFFFFFFFF = 0.
uint32_t ComputeCRC32(const char* text)
{
    return ComputeCRC32(text, text != nullptr ? std::strlen(text) : 0);
}

uint32_t AppendPathHash(uint32_t running, const char* name, size_t length)
{
    return AppendSeparatedHash(running, '/', name, length);
}

uint32_t AppendPathHash(uint32_t running, const char* name)
{
    return AppendPathHash(running, name, name != nullptr ? std::strlen(name) : 0);
}

uint32_t AppendFieldHash(uint32_t running, const char* name)
{
    return AppendSeparatedHash(running, '.', name, name != nullptr ? std::strlen(name) : 0);
}
